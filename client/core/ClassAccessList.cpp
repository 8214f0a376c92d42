/*
 * Builds a two-column list of account classes and routes its drawing, menus and choices through a
 * table of functions, the kind, so that one list can serve different sorts of access. The level
 * kind here keeps its state in the view's own maps, which the drawing reads and a menu choice
 * changes. A new list has no rows until SetAccessListClasses supplies a class array; that array
 * stays the caller's and is read again at each draw.
 */
#include "client/core/ClassAccessList.h"

#include <algorithm>

#include "client/core/AccountClasses.h"
#include "client/core/ClientListRows.h"
#include "core/UError.h"
#include "core/UString.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UListModel.h"
#include "ui/models/UScrollPane.h"

namespace {
constexpr u32 kTag = ModuleTag("CAL");
constexpr u32 kPaneFlags = 2;
constexpr u32 kListFlags = 0x214;
constexpr i32 kSwatchFrom = 1, kSwatchTo = 8, kNameInset = 13;

// A bare cast without any check, for views already known to be class access lists; Live is the
// checked way in.
SClassAccessList* Field(const void* view) { return static_cast<SClassAccessList*>(const_cast<void*>(view)); }

SClassAccessList* Live(const void* view) {
    SView* v = UView::Check(view, kTag);
    SClassAccessList* l = Field(v);
    // The view class is shared by all column lists, so the draw callback set by NewClassAccessList
    // is what marks a list as this kind of record. Replacing that callback would make every
    // function that goes through Live raise InvalidObject.
    if (v->viewClass != UColumnListView::GetClass() || !l->columns.list.list ||
        l->columns.list.list->callbacks.drawRow.proc != &DrawClassAccessRow)
        UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return l;
}

SListModel* ListOf(SClassAccessList* l) { return l->columns.list.list; }

// The class index of a row, or -1 for the owner row.
i32 ClassOfRow(const SClassAccessList* l, u32 row) { return l->kind->ownerRow ? i32(row) - 1 : i32(row); }

// ---- the level kind ----

void FormatLevel(SView* view, u32 row, SPString* out) {
    // The row serves directly as the class index, which holds because this kind has no owner row.
    SClassAccessList* l = Field(view);
    FormatClassAccess(*l->scheme, l->maps, row, out);
}

void BuildLevelMenu(SView* view, u32 row, SMenu* menu) {
    SClassAccessList* l = Field(view);
    if (row >= l->classCount) return;
    const u32 current = GetClassAccessLevel(*l->scheme, l->maps, row);
    // Items are appended in level order because ChooseLevel takes the chosen item's index as the
    // level number.
    for (u32 i = 0; i < l->scheme->levelCount; ++i) {
        const char* title = l->scheme->levels[i].title;
        UMenu::AppendItemText(menu, 0, reinterpret_cast<const u8*>(title), u32(std::char_traits<char>::length(title)),
                              0, i, 0);
    }
    // For a class of 32 or more the level reads as 0, so the first item is the one checked.
    UMenu::CheckItem(menu, current, true);
}

bool ChooseLevel(SView* view, u32 row, u32 itemIndex, u32) {
    SClassAccessList* l = Field(view);
    // The row is tested first, so a choice for a row past the classes leaves the maps alone and
    // reports no change.
    return row < l->classCount && SetClassAccessLevel(*l->scheme, l->maps, row, itemIndex);
}
}  // namespace

const SClassAccessKind kAccessLevelKind = {0, kMaxAccountClasses, &FormatLevel, &BuildLevelMenu, &ChooseLevel};

SView* NewClassAccessList(u32 instanceSize, SView* parent, const SRect* rect, u32 options, u16 accessWidth,
                          const SClassAccessKind* kind, const SAccessScheme* scheme) {
    if (!kind) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    static constexpr SPString kClassTitle = UString::Literal("Account Class");
    static constexpr SPString kAccessTitle = UString::Literal("Access");
    const SColumnSpec specs[2] = {
        {&kClassTitle, 6, 190, 190, 140, 800, 0, 0, 0},
        {&kAccessTitle, 6, accessWidth, accessWidth, 100, 800, 0, 0, 0},
    };
    // The larger of the two sizes is taken, so 0 gives the plain record and a bigger instance has
    // room for its own fields after it.
    SView* view = UView::NewColumnListView(std::max<u32>(instanceSize, sizeof(SClassAccessList)), parent, rect,
                                           options, 0, kPaneFlags, kListFlags, specs, 2);
    SClassAccessList* l = Field(view);
    l->kind = kind;
    l->scheme = scheme;
    SListModel* list = ListOf(l);
    // From here on Live accepts the view; the kind and scheme are stored before that, since the
    // callbacks rely on them.
    UListModel::SetDrawRowCallback(list, &DrawClassAccessRow, view);
    UListModel::SetRowMenuCallback(list, &BuildClassAccessMenu, view);
    UListModel::SetNotifyCallback(list, &HandleClassAccessNotify, view);
    UScrollPane::SetPartMouseCallback(l->columns.list.scroller.pane, &HandleClassAccessMouse, view);
    return view;
}

SClassAccessList* ClassAccessListOf(SView* view) { return Live(view); }

void SetAccessListClasses(SView* view, const SAccountClass* classes, u32 count) {
    SClassAccessList* l = Live(view);
    SListModel* list = ListOf(l);
    // The old rows go before the array and count change, so no row is left standing for a class
    // the new array lacks.
    UListModel::DeleteRows(list, 0, UListModel::GetRowCount(list));
    l->classes = classes;
    l->classCount = classes ? std::min<u32>(count, l->kind->maxClasses) : 0;
    // The owner row appears only together with classes: 10 classes give 11 rows with an owner row
    // and 10 without, while 0 classes give none either way.
    const u32 rows = l->classCount ? l->classCount + l->kind->ownerRow : 0;
    if (rows) UListModel::InsertRows(list, 0, nullptr, rows, kClassAccessRowHeight);
}

bool AccessListHasClasses(SView* view) { return Live(view)->classCount > 0; }

SClassAccessMap* ClassAccessMapsOf(SView* view) { return Live(view)->maps; }

// Needed after writing through ClassAccessMapsOf, since the maps are plain memory and changing
// them redraws nothing.
void RedrawClassAccessList(SView* view) {
    SListModel* list = ListOf(Live(view));
    UListModel::InvalidateRows(list, 0, UListModel::GetRowCount(list));
}

const SAccountClass* GetAccessListClass(SView* view, u32 row) {
    const SClassAccessList* l = Live(view);
    const i32 index = ClassOfRow(l, row);
    // The owner row's -1 must be caught before the cast, which would turn it into a huge unsigned
    // index.
    return index < 0 ? nullptr : GetAccountClass(l->classes, l->classCount, u32(index));
}

void DrawClassAccessRow(void* view, void*, u32 row, u32 state, SImagePort* port, const SRect* rowRect,
                        const SRect*) {
    SClassAccessList* l = Field(view);
    const SListRow r = BeginListRow(port, rowRect, state, GetColumnEdges(view), UView::GetFont(static_cast<SView*>(view)));
    const i32 index = ClassOfRow(l, row);
    if (index < 0) {
        static constexpr SPString kOwner = UString::Literal("[Owner]");
        // The owner has no swatch but uses the same inset, so its label lines up with the class
        // names.
        DrawRowText(r, 0, kOwner.text, kOwner.len, CellInset(kNameInset));
    } else if (const SAccountClass* c = GetAccountClass(l->classes, l->classCount, u32(index))) {
        FillRowStrip(r, 0, kSwatchFrom, kSwatchTo, c->color);
        DrawRowText(r, 0, c->name.text, c->name.len, CellInset(kNameInset));
    } else {
        return;
    }
    SPString access;
    // The kind gets the list row, not the class index: with an owner row, row 3 shows the name of
    // class 2 but format receives 3.
    l->kind->format(static_cast<SView*>(view), row, &access);
    DrawRowText(r, 1, access.text, access.len, 0);
}

void BuildClassAccessMenu(void* view, void*, u32 row, SMenu* menu, const SInputEvent*) {
    SClassAccessList* l = Live(view);
    // The kind's menu builder is reached only with a row that exists; a click below the rows
    // leaves the menu empty.
    if (row != kNoRow && row < UListModel::GetRowCount(ListOf(l))) l->kind->buildMenu(static_cast<SView*>(view), row, menu);
}

void HandleClassAccessNotify(void* view, SViewMessage* message) {
    SClassAccessList* l = Live(view);
    if (message->code != ListCode::MenuCommand) return UView::ForwardListMessage(view, message);
    const u32 row = message->word5;
    // The row count is tested before choose runs, so a choice for a row the list does not have is
    // dropped, and only a reported change causes a redraw.
    if (row < UListModel::GetRowCount(ListOf(l)) &&
        l->kind->choose(static_cast<SView*>(view), row, message->itemIndex, message->itemValue))
        UListModel::InvalidateRow(ListOf(l), row);
}

void HandleClassAccessMouse(void* view, u32 part, u32 kind, SInputEvent* event) {
    // Every click on a row is a context click: the row's menu is the only thing a row offers.
    if (part == kPartContent && kind == kEventMouseDown) event->modifiers |= kModRightButton;
    // The event is passed on after its modifiers were changed in place, so the column list already
    // sees a context click.
    UView::ColumnListPartMouse(view, part, kind, event);
}
