/*
 * Keeps the entries of a file list in an array owned by the view and shows a filtered, sorted
 * selection of them as rows of a list model. Adding an item only extends the array; the rows
 * appear when RebuildListRows runs, which narrows the items by the find text and orders them by
 * name. Rows point at the same item blocks the array owns, so rows have to go before the items are
 * freed. The drawing and menu callbacks work from those row items and the view itself.
 */
#include "ui/dialogs/UFileListView.h"

#include <cstring>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UText.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UEditText.h"
#include "ui/models/UListModel.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kTag = ModuleTag("FC");

using UString::Literal;
constexpr SPString kGetInfo = Literal("Get Info");
constexpr SPString kChoose = Literal("Choose");

SFileListView* Of(void* view) { return static_cast<SFileListView*>(view); }
SFileListItem* ItemOf(uptr word) { return reinterpret_cast<SFileListItem*>(word); }

// The name lies in the same block as its item, so one free releases both. The item's value is left
// alone: whatever it refers to stays the caller's business.
void FreeItems(SFileListView* v) {
    for (u32 i = 0; i < v->items.count; ++i) {
        SFileListItem* item = ItemOf(v->items.data[i]);
        UMemory::Free(&item);
    }
    UArray::FreeWords(&v->items);
}

// The find text, or none when the field is missing or empty.
const u8* FindText(SFileListView* v, u32* length) {
    *length = 0;
    SView* field = v->list.findField;
    if (!field || field->magic != kViewMagic) return nullptr;
    const u8* text = UEditText::GetTextPtr(UTextEditView::EditOf(field), length, nullptr);
    // Empty text gives null, so callers need to test only the pointer.
    return *length ? text : nullptr;
}

}  // namespace

namespace UFileChooser {

// A file list is recognised by its row drawing callback, with the view itself as context. Giving
// the list another callback or context makes each operation that starts with this check raise
// InvalidObject.
SFileListView* CheckFileList(const void* view) {
    SListModel* m = UListView::ListOf(UView::Check(view, kTag));
    // Only the file list draws its rows with DrawListRow over itself.
    if (!m || m->callbacks.drawRow.proc != &DrawListRow || m->callbacks.drawRow.context != view)
        UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return Of(const_cast<void*>(view));
}

SFileListView* NewFileListView(SView* parent, const SRect* rect, u32 options, u32 command) {
    SView* view = UView::NewListView(sizeof(SFileListView), parent, rect, options, command, kFileListPaneFlags,
                                     kFileListFlags);
    // Disposes the half-built view if a later step throws; dismissed once the callbacks are in
    // place.
    UMemory::Guard undo([&view] { UView::DisposeView(&view); });
    SFileListView* v = Of(view);
    UView::SetListContentWidth(view, kFileListIconWidth);
    SListModel* m = v->list.list;
    UListModel::SetRowHeight(m, kFileListRowHeight);
    UScrollPane::SetDrawPartCallback(v->list.scroller.pane, &DrawListBackground, view);
    UListModel::SetDrawRowCallback(m, &DrawListRow, view);
    UListModel::SetDisposedCallback(m, &FreeListItems, view);
    UListModel::SetRowMenuCallback(m, &BuildListRowMenu, view);
    undo.Dismiss();
    return v;
}

// Makes one block of the item, a length byte and the name's bytes, so "Docs" takes the struct size
// plus 5. A null name is stored as an empty one. No row appears until RebuildListRows is called.
void AddListItem(SView* view, u16 category, u32 kind, const SPString* name, uptr value) {
    SFileListView* v = CheckFileList(view);
    const u32 n = name ? name->len : 0;
    UMemory::Owned<SFileListItem> item(
        static_cast<SFileListItem*>(UMemory::AllocClear(u32(sizeof(SFileListItem)) + 1 + n)));
    if (!item) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    item->value = value;
    item->kind = kind;
    item->category = category;
    item->name = reinterpret_cast<SPString*>(item.get() + 1);
    item->name->len = u8(n);
    if (n) std::memcpy(item->name->text, name->text, n);
    UArray::AppendWord(&v->items, uptr(item.get()));
    // Ownership passes to the array only after the append succeeded; if that throws, the block is
    // still freed here.
    item.release();
}

void ClearListItems(SView* view) {
    SFileListView* v = CheckFileList(view);
    SListModel* m = v->list.list;
    UListModel::DeleteRows(m, 0, UListModel::GetRowCount(m));
    FreeItems(v);
}

// Replaces all rows with the matching items in name order: with "Notes", "Index" and "Book" and
// the find text "o", the rows become Book, Notes. A row number is thus a place in this order, not
// an index into the items array.
void RebuildListRows(SView* view) {
    SFileListView* v = CheckFileList(view);
    u32 length = 0;
    const bool filtered = FindText(v, &length) != nullptr;
    u32 count = 0;
    // The new order is made before the rows go, so a failure leaves the list as it was.
    UMemory::Owned<uptr> rows(UArray::FilterSortWords(&v->items, filtered ? &FilterListItem : nullptr,
                                                      &CompareListItems, view, &count));
    SListModel* m = v->list.list;
    UListModel::DeleteRows(m, 0, UListModel::GetRowCount(m));
    if (count) UListModel::InsertRows(m, 0, reinterpret_cast<void* const*>(rows.get()), count, kFileListRowHeight);
}

// Searches the rows shown, so an item the find text hides is not found and the selection stays as
// it was. With equal names the first row wins.
void SelectListItemByName(SView* view, const SPString* name) {
    SFileListView* v = CheckFileList(view);
    SListModel* m = v->list.list;
    const u32 rows = UListModel::GetRowCount(m);
    for (u32 row = 0; row < rows; ++row) {
        auto* item = static_cast<SFileListItem*>(UListModel::GetItem(m, row));
        if (!item || !UString::Equal(item->name, name)) continue;
        UListModel::SelectOnlyRow(m, row);
        UListModel::RevealRow(m, row, 0x21);
        return;
    }
}

// The item still belongs to the list and is gone after ClearListItems. A row out of range gives
// null.
SFileListItem* GetListItem(SView* view, u32 row) {
    SListModel* m = CheckFileList(view)->list.list;
    return UListModel::IsValidRow(m, row) ? static_cast<SFileListItem*>(UListModel::GetItem(m, row)) : nullptr;
}

// Needs only the items array, not the list model, so it can run while the list is being disposed.
void FreeListItems(void* view) {
    if (view) FreeItems(Of(view));
}

void DrawListBackground(void* view, u32 part, u8, SImagePort* port, const SRect* partBounds, const SRect* update,
                        void*) {
    if (part != kPartContent || !view) return;
    SFileListView* v = Of(view);
    i32 w = 0, h = 0;
    UScrollPane::GetVisibleSize(v->list.scroller.pane, &w, &h);
    // The columns cover the larger of the visible area and the content: 300 by 200 visible with
    // bounds reaching 280 and 500 paints 300 by 500. A short list therefore has no unpainted strip
    // below its rows.
    if (partBounds) {
        if (partBounds->right > w) w = partBounds->right;
        if (partBounds->bottom > h) h = partBounds->bottom;
    }
    const i32 icon = i32(kFileListIconWidth);
    const SRect names = {icon, 0, w, h};
    const SRect icons = {0, 0, icon, h};
    UThemeDraw::FillThemeColor(port, &names, kFileListNameColumnColor);
    UThemeDraw::FillThemeColor(port, &icons, kFileListIconColumnColor);
    // The rows come last, since the column fills would otherwise cover them.
    if (v->list.list) UListModel::Draw(v->list.list, port, update);
}

void DrawListRow(void*, void* item, u32, u32 state, SImagePort* port, const SRect* rowRect, const SRect*) {
    if (!item || !rowRect) return;
    const auto* it = static_cast<const SFileListItem*>(item);
    const SRect& r = *rowRect;
    const bool selected = state & kRowSelected;
    const bool active = state & kRowDrawActive;
    if (selected) {
        UImage::SetPenThemeColor(port, kFileListSelectedColor);
        // Inset on three sides to stay clear of the grid lines; the bottom needs none, as its line
        // lies just below the row.
        const SRect inner = {r.left + 1, r.top + 1, r.right - 1, r.bottom};
        if (active) UImage::FillRect(port, &inner);
        else UImage::FrameRect(port, &inner, 2);
    }
    // One pixel lower than the row: neighbours share the line between them.
    UImage::SetPenThemeColor(port, kFileListGridColor);
    const SRect grid = {r.left, r.top, r.right, r.bottom + 1};
    UImage::FrameRect(port, &grid, 1);
    const SRect picture = {r.left, r.top + 1, r.left + i32(kFileListIconWidth), r.bottom};
    UThemeDraw::DrawStatePicture(it->category, port, &picture, 0x30, state);
    // The selected text colour goes with the filled background only; an inactive selection is just
    // a frame and keeps the normal colour.
    UImage::SetPenThemeColor(port, selected && active ? kFileListSelectedTextColor : kFileListTextColor);
    const SRect text = {r.left + 44, r.top, r.right, r.bottom};
    UImage::DrawTextTruncated(port, 0, &text, it->name->text, it->name->len, UImage::kTextMiddle);
}

void BuildListRowMenu(void* view, void*, u32, SMenu* menu, const SInputEvent*) {
    if (!view || !menu) return;
    UMenu::AppendItem(menu, kFileListGetInfo, &kGetInfo, 0, 0, 0);
    // Returns before the separator, so a list without Choose doesn't end its menu with one.
    if (Of(view)->noChoose) return;
    UMenu::AppendSeparator(menu);
    UMenu::AppendItem(menu, kFileListChoose, &kChoose, 0, 0, 0);
}

int CompareListItems(void*, uptr a, uptr b) {
    const SPString* x = ItemOf(a)->name;
    const SPString* y = ItemOf(b)->name;
    return UText::Compare(x->text, x->len, y->text, y->len, 0);
}

bool FilterListItem(void* view, uptr item) {
    u32 length = 0;
    const u8* pattern = FindText(Of(view), &length);
    if (!pattern) return true;
    const SPString* name = ItemOf(item)->name;
    return UText::Find(pattern, length, name->text, name->len, true) != nullptr;
}

}  // namespace UFileChooser
