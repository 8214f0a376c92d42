/*
 * Keeps a menu as an array of item records beside a list model with one row per item, and shows it
 * as a pop-up window. Edits change both and mark the layout stale; PopUp lays the rows out and
 * opens the window, whose handlers pass keys, mouse and drags to the list and do the scrolling
 * themselves. A chosen row returns from the list to HandleRowNotify, which updates the selection
 * or check mark and calls the menu's handler. Callbacks may dispose a menu, so code that goes on
 * after one holds the record and tests its magic. A menu can also be written to and read from a
 * flat "%MNU" block.
 */
#include "ui/menus/UMenu.h"

#include <cstring>
#include <memory>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UMenuOps.h"
#include "core/UResource.h"
#include "core/UText.h"
#include "core/UWire.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UDragDrop.h"
#include "platform/UTimer.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/models/UListModel.h"

namespace {
constexpr u32 kTag = ModuleTag("PM");
constexpr u32 kFlatMagic = FourCC("%MNU");
constexpr u32 kFlatVersion = 1;
// 4 bytes of magic, 2 of version, 2 text lengths, 20 bytes that are skipped, then flags, selection
// and item count.
constexpr u32 kFlatHeader = 40;
// The fixed part of an item's record, ahead of its texts; its last four bytes are the text
// lengths.
constexpr u32 kFlatRecord = 56;
// The most slots Unflatten reserves on the strength of the stored count; past it the array grows
// as records are actually read.
constexpr u32 kReserveLimit = 1024;

struct SFreeBlock {
    void operator()(void* p) const { UMemory::FreeBlock(&p); }
};
using OwnedItem = std::unique_ptr<SMenuItem, SFreeBlock>;
struct SDisposeMenu {
    void operator()(SMenu* menu) const { UMenu::Dispose(&menu); }
};
using OwnedMenu = std::unique_ptr<SMenu, SDisposeMenu>;
struct SDisposePort {
    void operator()(SImagePort* port) const { UImage::Dispose(&port); }
};

// Row flags the drawing adds to an item's own 24 bits.
constexpr u32 kMenuRowHighlighted = 0x1000000;
constexpr u32 kMenuRowFirst = 0x2000000;
constexpr u32 kMenuRowLast = 0x4000000;

// Head of the chain through nextLive: New links a menu in, Dispose takes it out and IsMenu
// searches it.
SMenu* gLiveMenus = nullptr;

void Check(const SMenu* menu) {
    if (!menu || menu->magic != kMenuMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
}

// Operations that call out (handlers, notices, providers) hold the menu: the callee may dispose
// it, and the operation reads the magic to learn so.
using Hold = UMemory::CallHold<SMenu>;
// Reads the record without a null test. After a callback this needs a Hold, because Dispose may
// already have run.
bool Alive(const SMenu* menu) { return menu->magic == kMenuMagic; }

// Takes the caller's line, so the error points at the operation and not at this helper.
[[noreturn]] void Missing(u32 line) { UError::ThrowAt(ErrCode::NoSuchItem, kTag, line); }

// No range check: the caller has compared the index with the count.
SMenuItem* At(const SMenu* menu, u32 index) { return reinterpret_cast<SMenuItem*>(menu->items.data[index]); }

// An index of -1 turned into u32 is past any count, so a selection of none gives null here.
SMenuItem* Find(const SMenu* menu, u32 index) { return index < menu->items.count ? At(menu, index) : nullptr; }

SMenuItem* Need(const SMenu* menu, u32 index, u32 line) {
    if (index >= menu->items.count) Missing(line);
    return At(menu, index);
}

// Texts are cut to 255 bytes and never inside a character.
void SetText(SPString* out, const u8* text, u32 length) {
    if (!text) length = 0;
    // The length byte can say at most 255; backing up to a character boundary may leave a few
    // bytes less.
    if (length > UMenu::kMaxTextLength) length = UText::CutToCharBoundary(text, UMenu::kMaxTextLength);
    out->len = u8(length);
    if (length) std::memcpy(out->text, text, length);
}

// A change that can alter an item's width or the rows: the next layout measures again.
void MarkStale(SMenu* menu) {
    menu->widthCache = UMenu::kWidthStale;
    // This matters to an open window, where HandleUpdate lays out again; PopUp lays out in any
    // case.
    menu->layoutStale = 1;
}

// The callback may dispose the menu, so callers make this their last step or test Alive after it.
void CallChanged(SMenu* menu) {
    if (menu->changed) menu->changed(menu->changedContext);
}

// ---- the row list: one row per item, without items of its own (DrawRow finds the item by row)

void RowsInsert(SMenu* menu, u32 at, u32 count) {
    if (count) UListModel::InsertRows(menu->rows, at, nullptr, count, menu->itemHeight);
}
void RowsDelete(SMenu* menu, u32 at, u32 count) {
    if (count) UListModel::DeleteRows(menu->rows, at, count);
}
void RowsMove(SMenu* menu, u32 to, u32 from, u32 count) { UListModel::MoveRows(menu->rows, to, from, count); }
void RowsSetHeight(SMenu* menu) { UListModel::SetRowHeight(menu->rows, menu->itemHeight); }
void InvalidateRow(SMenu* menu, u32 row) { UListModel::InvalidateRow(menu->rows, row); }
void InvalidateRows(SMenu* menu, u32 first, u32 count) { UListModel::InvalidateRows(menu->rows, first, count); }
void DisposeRows(SMenu* menu) { UListModel::Dispose(&menu->rows); }

// The pointer leaves the rows: no row stays highlighted for the next opening.
void LeaveRows(SMenu* menu) {
    if (!UListModel::IsMouseInside(menu->rows)) return;
    // The list is told by a made-up leave event at (-1, -1), a point outside the rows.
    SInputEvent leave{};
    leave.kind = kEventMouseLeave;
    leave.x = leave.y = -1;
    UListModel::MouseLeave(menu->rows, &leave);
}

// The timer carries the menu as its context, so it must be gone before the menu's record is.
void StopRepeat(SMenu* menu) { UTimer::Dispose(&menu->repeatTimer); }

void CloseWindow(SMenu* menu) {
    StopRepeat(menu);
    menu->hotPart = 0;
    if (!menu->window) return;
    UWindow::Dispose(&menu->window);
    LeaveRows(menu);
}
// Indexes that follow their items through a reordering.
struct SKeptItems {
    SMenuItem* selected;
    SMenuItem* submenu;
};

// Remembers the items by address, since their indexes are about to change; none gives null.
SKeptItems Keep(const SMenu* menu) {
    return {Find(menu, u32(menu->selected)), Find(menu, u32(menu->submenuItem))};
}

// Looks up where the remembered items have landed. A null leaves the index as it was, that is -1.
void Restore(SMenu* menu, const SKeptItems& kept) {
    if (kept.selected) menu->selected = UArray::IndexOfWord(&menu->items, uptr(kept.selected));
    if (kept.submenu) menu->submenuItem = UArray::IndexOfWord(&menu->items, uptr(kept.submenu));
}

// The result belongs to the caller until it is released into an items array. The flags are cut to
// an item's own 24 bits, so the row flags of the drawing cannot be stored.
OwnedItem NewItem(u32 command, const u8* text, u32 length, u32 flags, u32 value, u16 key) {
    OwnedItem item(static_cast<SMenuItem*>(UMemory::AllocClear(sizeof(SMenuItem))));
    item->command = command;
    item->value = value;
    item->flags = flags & kMenuItemFlagMask;
    item->shortcutKey = key;
    SetText(&item->text, text, length);
    return item;
}

// Puts an item in at the index (clamped); the selection and the open submenu shift past it.
u32 PutItem(SMenu* menu, u32 index, OwnedItem item) {
    if (index > menu->items.count) index = menu->items.count;
    // Room is made before the rows change, so running out of memory here leaves rows and items in
    // step; the item is still owned and is freed.
    UArray::ReserveWords(&menu->items, 1);
    RowsInsert(menu, index, 1);
    UArray::InsertWord(&menu->items, index, uptr(item.release()));
    // With item 3 selected, an insertion at 3 makes it 4 and one at 4 leaves it. A selection of -1
    // is below any index and stays.
    if (menu->selected >= i32(index)) ++menu->selected;
    if (menu->submenuItem >= i32(index)) ++menu->submenuItem;
    MarkStale(menu);
    return index;
}

// Frees the items but leaves the row list alone; a caller that keeps the menu must delete the rows
// too.
void FreeItems(SMenu* menu) {
    for (u32 i = 0; i < menu->items.count; ++i) {
        SMenuItem* item = At(menu, i);
        UMemory::Free(&item);
    }
    UArray::FreeWords(&menu->items);
}

void DisposeSubmenu(SMenu* menu) {
    if (!menu->submenu) return;
    UMenu::Dispose(&menu->submenu);
    i32 item = menu->submenuItem;
    // Cleared before the row is invalidated, because DrawRow highlights the row that submenuItem
    // names.
    menu->submenuItem = -1;
    if (item >= 0) InvalidateRow(menu, u32(item));
}

// ---- "%MNU"

u32 HeaderSize(u32 t, u32 s) { return (kFlatHeader + t + s + 3) & ~3u; }

// The title points into the data being read and must be copied while that data is there.
struct SFlatHeader {
    u32 flags;
    u32 selected;
    u32 count;
    const u8* title;
    u32 titleLength;
};

// The size is tested twice: for the fixed part before the lengths are read, then with the lengths
// before the texts are touched. The reader is left on the first record. A title of 5 bytes with no
// second text makes a header of 45, rounded up to 48.
SFlatHeader ReadHeader(UWire::Reader& in, u32 size) {
    if (size < kFlatHeader) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    if (in.U32() != kFlatMagic) UError::ThrowAt(ErrCode::BadFormat, kTag, __LINE__);
    if (in.U16() != kFlatVersion) UError::ThrowAt(ErrCode::BadVersion, kTag, __LINE__);
    SFlatHeader h;
    h.titleLength = in.U8();
    u32 s = in.U8();
    if (size < HeaderSize(h.titleLength, s)) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    in.Skip(20);
    h.flags = in.U32();
    h.selected = in.U32();
    h.count = in.U32();
    h.title = in.Bytes(h.titleLength);
    in.Seek(HeaderSize(h.titleLength, s));
    return h;
}

// One record → a new item; the reader stands on the next record.
OwnedItem ReadItem(UWire::Reader& in) {
    if (in.Remaining() < kFlatRecord) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    const u8* r = in.Here();
    // Lengths of four texts. The first is the item's text and the second its subtext; the other
    // two count only towards the record's length.
    u32 a = r[52], b = r[53], c = r[54], d = r[55];
    // Records are padded to a multiple of 4: a single text of 5 bytes gives 61, so the next record
    // starts at 64.
    u32 length = (kFlatRecord + a + b + c + d + 3) & ~3u;
    if (in.Remaining() < length) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    // The 24 flag bits are stored apart: bits 16 to 23 in byte 9 and the low 16 in the word at 26.
    // Byte 9 of 0x02 with a word of 0x0100 gives 0x020100.
    u32 flags = (u32(r[9]) << 16) | UWire::GetU16(r + 26);
    OwnedItem item = NewItem(UWire::GetU32(r), r + kFlatRecord, a, flags, UWire::GetU32(r + 4), UWire::GetU16(r + 24));
    item->icon = UWire::GetU32(r + 12);
    item->extra1 = r[33];
    item->extra2 = r[35];
    SetText(&item->subtext, r + kFlatRecord + a, b);
    in.Skip(length);
    return item;
}

// ---- the operations the lower layers use
u32 OpsGetItemCount(SMenu* menu) { return UMenu::GetItemCount(menu); }
u32 OpsFindItemByText(SMenu* menu, const u8* text, u32 length) { return UMenu::FindItemByText(menu, text, length); }
bool OpsSetSelection(SMenu* menu, u32 index) { return UMenu::SetSelection(menu, index); }
u32 OpsAppendSeparator(SMenu* menu) { return UMenu::AppendSeparator(menu); }
void OpsSetItemColor(SMenu* menu, u32 index, u32 color) { UMenu::SetItemColor(menu, index, color); }

// Filled by position, so the entries must stay in the order of the fields of SMenuOps.
constexpr SMenuOps kMenuOps = {
    &OpsGetItemCount, &UMenu::InsertItemText, &OpsAppendSeparator, &OpsFindItemByText, &OpsSetSelection,
    &OpsSetItemColor,
};
}  // namespace

namespace UMenu {

// ---- life and display

SMenu* New(MenuHandlerProc handler, void* context, u32 flags) {
    SMenu* menu = static_cast<SMenu*>(UMemory::AllocClear(sizeof(SMenu)));
    menu->handler = handler;
    menu->handlerContext = context;
    menu->flags = flags;
    menu->itemHeight = flags & kMenuTallRows ? 18 : 16;
    // The cleared 0 would name the first item, so both indexes are set to none.
    menu->selected = -1;
    menu->submenuItem = -1;
    menu->widthCache = kWidthStale;
    // These bounds hold until LayOut sets the real ones.
    const SRect bounds = {0, 0, 100, 100};
    menu->rows = UListModel::New(&bounds, ListFlag::Single | ListFlag::Hover);
    UListModel::SetInvalidateCallback(menu->rows, &InvalidateRect, menu);
    UListModel::SetDrawRowCallback(menu->rows, &DrawRow, menu);
    UListModel::SetNotifyCallback(menu->rows, &HandleRowNotify, menu);
    // Linked in once the row list exists, so IsMenu does not find a half-built menu.
    menu->nextLive = gLiveMenus;
    gLiveMenus = menu;
    menu->magic = kMenuMagic;
    return menu;
}

// Unlike Close, this sends no closing notice through the pop-up callback.
void Dispose(SMenu** ref) {
    if (!ref || !*ref) return;
    SMenu* menu = *ref;
    *ref = nullptr;
    if (menu->magic != kMenuMagic) return;
    // Cleared first: operations still on the stack see a dead menu, and InvalidateRect does
    // nothing if the list calls it during the steps below.
    menu->magic = 0;
    // Walking the links by their address treats the head of the chain and a later entry alike.
    for (SMenu** p = &gLiveMenus; *p; p = &(*p)->nextLive)
        if (*p == menu) {
            *p = menu->nextLive;
            break;
        }
    if (menu->submenu) Dispose(&menu->submenu);
    CloseWindow(menu);
    DisposeRows(menu);
    UMemory::Free(&menu->title);
    FreeItems(menu);
    // If an operation holds the menu, the block outlives this call, so that operation can still
    // read the cleared magic.
    UMemory::FreeWhenIdle(menu);
}

// Compares addresses and reads only menus in the chain, so a pointer to a disposed menu may be
// passed.
bool IsMenu(const void* pointer) {
    if (!pointer) return false;
    for (const SMenu* m = gLiveMenus; m; m = m->nextLive)
        if (m == pointer) return m->magic == kMenuMagic;
    return false;
}

void PopUp(SMenu* menu, const SInputEvent* event, const SRect* anchor, u32 mode) {
    Check(menu);
    Hold hold(menu);
    SInputEvent now{};
    const bool shown = UWindow::IsStarted();
    if (!event) {
        SPoint p = {};
        if (shown) UWindow::GetMouseLocation(&p);
        now.x = p.x;
        now.y = p.y;
        now.time = UTimer::GetMilliseconds();
        event = &now;
    }
    const SInputEvent ev = *event;   // the notices may change what the caller's record says
    // Without an anchor an empty rectangle at the event's point takes its place, so the menu opens
    // at the pointer. It is copied here because the notices below may change the caller's
    // rectangle.
    const SRect a = anchor ? *anchor : SRect{ev.x, ev.y, ev.x, ev.y};
    // An open menu is closed first, which sends its closing notice before the new opening one.
    if (menu->window) {
        Close(menu);
        if (!Alive(menu)) return;
    }
    // The notice comes before LayOut, so items that it adds are measured and get room.
    if (menu->popUpNotice) {
        menu->popUpNotice(menu->popUpContext, menu, ev.modifiers, true);   // it may still change the items
        if (!Alive(menu)) return;
    }
    SRect screen = {0, 0, 1024, 768};
    if (shown) UWindow::GetScreenBounds(0, 0, 0, &screen);
    i32 width = 0, height = 0;
    LayOut(menu, &screen, &width, &height);
    menu->popTime = u32(ev.time);
    // MouseUp compares the release with this point to recognise the end of the opening click.
    menu->popPoint = {ev.x, ev.y};
    menu->pressSeen = 0;
    if (!shown) return;   // no window system (a model's tests): laid out, never shown
    u8 ml = 0, mt = 0, mr = 0, mb = 0;
    UThemeDraw::GetWindowFrameMargins(kFrameKind, &ml, &mt, &mr, &mb);
    // The modes place the window with its frame, so the margins are added here and taken off again
    // for the content rectangle.
    const i32 W = width + ml + mr, H = height + mt + mb;
    i32 left, top;
    // With an anchor {100, 50, 160, 70} and a window of 120 by 40, mode 7 puts the corner at (100,
    // 70), mode 4 at (40, 10) and mode 5 at (160, 50).
    switch (mode) {
    case 1: left = a.left - W, top = a.top; break;
    case 2: left = a.left - W, top = a.bottom - H; break;
    case 3: left = a.left, top = a.top - H; break;
    case 4: left = a.right - W, top = a.top - H; break;
    case 5: left = a.right, top = a.top; break;
    case 6: left = a.right, top = a.bottom - H; break;
    case 8: left = a.right - W, top = a.bottom; break;
    case 9: left = (screen.left + screen.right - W) / 2, top = (screen.top + screen.bottom - H) / 2; break;
    default: left = a.left, top = a.bottom; break;   // 0, 7 and above 9
    }
    const SRect content = {left + ml, top + mt, left + ml + width, top + mt + height};
    menu->window = UWindow::New(menu, &content, kWindowStyle, 0, nullptr);
    SPlatformWindowHandlers handlers{};
    handlers.Update = &HandleUpdate;
    handlers.Key = &HandleKey;
    handlers.Mouse = &HandleMouse;
    handlers.Drag = &HandleDrag;
    handlers.ClickOutside = &HandleClickOutside;
    UWindow::SetHandlers(menu->window, &handlers);
    // The window was just laid out, so its first update need not do it again.
    menu->layoutStale = 0;
}

// The window goes and the menu stays, so it can be popped up again.
void Close(SMenu* menu) {
    Check(menu);
    Hold hold(menu);
    DisposeSubmenu(menu);
    // Noted before the window goes: closing a menu that is not open sends no notice.
    bool wasOpen = menu->window != nullptr;
    CloseWindow(menu);
    menu->layoutStale = 0;
    if (wasOpen && menu->popUpNotice) menu->popUpNotice(menu->popUpContext, menu, 0, false);
}

bool IsOpen(SMenu* menu) {
    Check(menu);
    Hold hold(menu);
    return menu->window && UWindow::IsVisible(menu->window);
}

SPlatformWindow* GetPopUpWindow(SMenu* menu) {
    if (!menu) return nullptr;
    Check(menu);
    Hold hold(menu);
    return menu->window;
}

void ChooseItem(SMenu* menu, u32 index, u32 modifiers) {
    Check(menu);
    Hold hold(menu);
    Need(menu, index, __LINE__);
    // Builds the message that the list would send for a click, so choices by key and by mouse take
    // the same path.
    SViewMessage notice{};
    notice.context = uptr(menu);
    notice.sender = uptr(menu->rows);
    notice.code = 1;
    notice.word5 = index;
    notice.modifiers = modifiers;
    HandleRowNotify(menu, &notice);
}

// Does not close the window: that is left to the handler. Disabled items and those with a submenu
// choose nothing.
void HandleRowNotify(void* context, SViewMessage* message) {
    SMenu* menu = static_cast<SMenu*>(context);
    Check(menu);
    Hold hold(menu);
    if (!message || (message->code != 1 && message->code != 7)) return;
    u32 index = message->word5;
    u32 modifiers = message->modifiers;
    SMenuItem* item = Find(menu, index);
    if (!item || (item->flags & (kMenuItemDisabled | kMenuItemSubmenu))) return;
    if (menu->flags & kMenuChoice) {
        SetSelection(menu, index);
        if (!Alive(menu)) return;   // the change callback disposed it
        // The change callback may have removed or reordered items, so the old pointer cannot be
        // used and the index is looked up again.
        item = Find(menu, index);
        if (!item) return;
    } else if (menu->flags & kMenuToggle) {
        // Runs no change callback, so the item pointer stays good.
        ToggleItemCheck(menu, index);
    }
    if (!menu->handler) return;
    SViewMessage out{};
    out.context = uptr(menu->handlerContext);
    out.sender = uptr(menu);
    out.command = item->command;
    out.code = kMenuChosen;
    out.word5 = index;
    out.modifiers = modifiers;
    out.word7 = item->value;
    out.itemIndex = index;
    out.itemValue = item->value;
    // The handler may close or dispose the menu: nothing of it is touched afterwards.
    menu->handler(menu->handlerContext, &out);
}

// ---- items

u32 InsertItemText(SMenu* menu, u32 index, u32 command, const u8* text, u32 length, u32 flags, u32 value,
                   u16 shortcutKey) {
    Check(menu);
    Hold hold(menu);
    return PutItem(menu, index, NewItem(command, text, length, flags, value, shortcutKey));
}

u32 InsertItem(SMenu* menu, u32 index, u32 command, const SPString* text, u32 flags, u32 value, u16 shortcutKey) {
    // A null text makes an item with an empty one.
    return InsertItemText(menu, index, command, text ? text->text : nullptr, text ? text->len : 0, flags, value,
                          shortcutKey);
}

u32 AppendItemText(SMenu* menu, u32 command, const u8* text, u32 length, u32 flags, u32 value, u16 shortcutKey) {
    // An index of u32(-1) is clamped to the count by PutItem, which appends.
    return InsertItemText(menu, u32(-1), command, text, length, flags, value, shortcutKey);
}

u32 AppendItem(SMenu* menu, u32 command, const SPString* text, u32 flags, u32 value, u16 shortcutKey) {
    return InsertItem(menu, u32(-1), command, text, flags, value, shortcutKey);
}

u32 InsertSeparator(SMenu* menu, u32 index) {
    return InsertItemText(menu, index, 0, nullptr, 0, kMenuSeparatorFlags, 0, 0);
}

u32 AppendSeparator(SMenu* menu) { return InsertSeparator(menu, u32(-1)); }

bool RemoveItem(SMenu* menu, u32 index) {
    // A missing menu or index gives false here, where most of the other edits raise an error.
    if (!menu || menu->magic != kMenuMagic || index >= menu->items.count) return false;
    // Done while submenuItem still names the right row; after the removal the wrong row would be
    // redrawn.
    if (menu->submenuItem == i32(index)) DisposeSubmenu(menu);
    SMenuItem* item = reinterpret_cast<SMenuItem*>(UArray::RemoveWordAt(&menu->items, index));
    UMemory::Free(&item);
    RowsDelete(menu, index, 1);
    MarkStale(menu);
    // Indexes past the removed item move down: with item 4 selected, removing item 2 leaves 3.
    if (menu->submenuItem > i32(index)) --menu->submenuItem;
    bool lostSelection = menu->selected == i32(index);
    if (lostSelection) menu->selected = -1;
    else if (menu->selected > i32(index)) --menu->selected;
    // Called last, when items, rows and indexes agree again and nothing of the menu is needed any
    // more.
    if (lostSelection && (menu->flags & kMenuChoice)) CallChanged(menu);
    return true;
}

void RemoveAllItems(SMenu* menu) {
    if (!menu || menu->magic != kMenuMagic) return;
    DisposeSubmenu(menu);
    // Taken now because freeing the items also empties the array that holds the count.
    u32 count = menu->items.count;
    FreeItems(menu);
    RowsDelete(menu, 0, count);
    MarkStale(menu);
    bool hadSelection = menu->selected >= 0;
    menu->selected = -1;
    if (hadSelection && (menu->flags & kMenuChoice)) CallChanged(menu);
}

void MoveItems(SMenu* menu, u32 from, u32 count, u32 to) {
    Check(menu);
    Hold hold(menu);
    // Written as a subtraction because from + count could wrap: a huge count must fail here, not
    // pass as a small sum.
    if (from > menu->items.count || count > menu->items.count - from) Missing(__LINE__);
    if (count == 0) return;
    SKeptItems kept = Keep(menu);
    // The array's answer is where the block really starts, and the redraw range is worked out from
    // it.
    u32 final = UArray::MoveWords(&menu->items, to, from, count);
    if (final == from) return;
    RowsMove(menu, final, from, count);
    Restore(menu, kept);
    // Covers the old place, the new one and what was shifted between: 2 items moved from 5 to 1
    // redraw rows 1 to 6.
    u32 low = final < from ? final : from, high = (final < from ? from : final) + count;
    InvalidateRows(menu, low, high - low);
}

// A start past the items does nothing and a count past the end is cut, so a count of u32(-1) sorts
// from first to the end.
void SortItems(SMenu* menu, u32 first, u32 count) {
    Check(menu);
    Hold hold(menu);
    u32 total = menu->items.count;
    if (first >= total) return;
    if (count > total - first) count = total - first;
    if (count < 2) return;
    SKeptItems kept = Keep(menu);
    // A heap sort is not stable: items with equal texts may change places.
    UArray::HeapSort(
        menu->items.data + first, count,
        [](void*, uptr a, uptr b) {
            const SMenuItem* x = reinterpret_cast<const SMenuItem*>(a);
            const SMenuItem* y = reinterpret_cast<const SMenuItem*>(b);
            return UText::Compare(x->text.text, x->text.len, y->text.text, y->text.len, 0);
        },
        nullptr);
    Restore(menu, kept);
    // The rows are not moved. They hold no item of their own, so drawing them again shows the new
    // order.
    InvalidateRows(menu, first, count);
}

u32 GetItemCount(SMenu* menu) {
    Check(menu);
    Hold hold(menu);
    return menu->items.count;
}

bool IsValidIndex(SMenu* menu, u32 index) {
    Check(menu);
    Hold hold(menu);
    return index < menu->items.count;
}

// ---- item fields

void SetItemText(SMenu* menu, u32 index, const u8* text, u32 length) {
    Check(menu);
    Hold hold(menu);
    SetText(&Need(menu, index, __LINE__)->text, text, length);
    MarkStale(menu);
    InvalidateRow(menu, index);
    // A choice menu shows its selected item's text as its display text, so changing that text
    // counts as a change.
    if ((menu->flags & kMenuChoice) && menu->selected == i32(index)) CallChanged(menu);
}

u32 GetItemText(SMenu* menu, u32 index, u8* buffer, u32 max) {
    Check(menu);
    Hold hold(menu);
    const SMenuItem* item = Find(menu, index);
    if (!item || !buffer) return 0;
    // The text is cut to max bytes and gets no terminator; the result is the number of bytes
    // copied.
    u32 n = item->text.len < max ? item->text.len : max;
    std::memcpy(buffer, item->text.text, n);
    return n;
}

u8 GetItemTextLength(SMenu* menu, u32 index) {
    Check(menu);
    Hold hold(menu);
    const SMenuItem* item = Find(menu, index);
    return item ? item->text.len : 0;
}

void SetItemCommand(SMenu* menu, u32 index, u32 command) {
    Check(menu);
    Hold hold(menu);
    Need(menu, index, __LINE__)->command = command;
}

u32 GetItemCommand(SMenu* menu, u32 index) {
    Check(menu);
    Hold hold(menu);
    const SMenuItem* item = Find(menu, index);
    // A missing item reads as 0, where SetItemCommand raises an error.
    return item ? item->command : 0;
}

void SetItemFlags(SMenu* menu, u32 index, u32 flags) {
    Check(menu);
    Hold hold(menu);
    Need(menu, index, __LINE__)->flags = flags & kMenuItemFlagMask;
    MarkStale(menu);   // a submenu arrow, an icon kind or a shortcut modifier changes the width
}

u32 GetItemFlags(SMenu* menu, u32 index) {
    Check(menu);
    Hold hold(menu);
    const SMenuItem* item = Find(menu, index);
    return item ? item->flags : 0;
}

void SetItemShortcut(SMenu* menu, u32 index, u16 key, u16 modifiers) {
    Check(menu);
    Hold hold(menu);
    SMenuItem* item = Need(menu, index, __LINE__);
    item->shortcutKey = key;
    // The shortcut's modifiers share the flags word with the item's other flags, so just their
    // bits are replaced.
    item->flags = (item->flags & ~kMenuItemModifierMask) | modifiers;
    MarkStale(menu);
    InvalidateRow(menu, index);
}

u16 GetItemShortcut(SMenu* menu, u32 index, u32* modifiers) {
    Check(menu);
    Hold hold(menu);
    const SMenuItem* item = Need(menu, index, __LINE__);
    if (modifiers) *modifiers = item->flags & kMenuItemModifierMask;
    return item->shortcutKey;
}

void SetItemIcon(SMenu* menu, u32 index, u32 picture) {
    Check(menu);
    Hold hold(menu);
    SMenuItem* item = Need(menu, index, __LINE__);
    item->icon = picture;
    // The icon field holds either a picture number or a colour, and this flag says which.
    // SetItemColor clears it, so the later of the two calls wins.
    item->flags |= kMenuItemIconPicture;
    MarkStale(menu);
    InvalidateRow(menu, index);
}

void SetItemColor(SMenu* menu, u32 index, SColor color) {
    Check(menu);
    Hold hold(menu);
    SMenuItem* item = Need(menu, index, __LINE__);
    item->icon = color;
    item->flags &= ~kMenuItemIconPicture;
    MarkStale(menu);
    InvalidateRow(menu, index);
}

u32 GetItemIcon(SMenu* menu, u32 index, bool* isPicture) {
    Check(menu);
    Hold hold(menu);
    const SMenuItem* item = Need(menu, index, __LINE__);
    if (isPicture) *isPicture = (item->flags & kMenuItemIconPicture) != 0;
    return item->icon;
}

void SetItemTag(SMenu* menu, u32 index, u32 tag) {
    Check(menu);
    Hold hold(menu);
    Need(menu, index, __LINE__)->tag = tag;
}

u32 GetItemTag(SMenu* menu, u32 index) {
    Check(menu);
    Hold hold(menu);
    const SMenuItem* item = Find(menu, index);
    return item ? item->tag : 0;
}

// Gives the first match or u32(-1). New items have tag 0, so looking for 0 finds the first item
// without a tag.
u32 FindItemByTag(SMenu* menu, u32 tag) {
    Check(menu);
    Hold hold(menu);
    for (u32 i = 0; i < menu->items.count; ++i)
        if (At(menu, i)->tag == tag) return i;
    return u32(-1);
}

void SetItemValue(SMenu* menu, u32 index, u32 value) {
    Check(menu);
    Hold hold(menu);
    Need(menu, index, __LINE__)->value = value;
}

u32 GetItemValue(SMenu* menu, u32 index) {
    Check(menu);
    Hold hold(menu);
    const SMenuItem* item = Find(menu, index);
    return item ? item->value : 0;
}

u32 FindItemByValue(SMenu* menu, u32 value) {
    Check(menu);
    Hold hold(menu);
    for (u32 i = 0; i < menu->items.count; ++i)
        if (At(menu, i)->value == value) return i;
    return u32(-1);
}

void SetItemValues(SMenu* menu, u32 first, u32 count, u32 value) {
    Check(menu);
    Hold hold(menu);
    // Added in 64 bits so that the sum cannot wrap. The range is checked as a whole, so an error
    // leaves the values untouched.
    if (u64(first) + count > menu->items.count) Missing(__LINE__);
    for (u32 i = 0; i < count; ++i) At(menu, first + i)->value = value;
}

// The result says whether anything changed; without a change the row is not redrawn.
bool EnableItem(SMenu* menu, u32 index, bool enable) {
    Check(menu);
    Hold hold(menu);
    SMenuItem* item = Need(menu, index, __LINE__);
    u32 flags = enable ? item->flags & ~kMenuItemDisabled : item->flags | kMenuItemDisabled;
    if (flags == item->flags) return false;
    item->flags = flags;
    InvalidateRow(menu, index);
    return true;
}

bool IsItemEnabled(SMenu* menu, u32 index) {
    Check(menu);
    Hold hold(menu);
    const SMenuItem* item = Find(menu, index);
    return item && !(item->flags & kMenuItemDisabled);
}

bool IsSeparator(SMenu* menu, u32 index) {
    Check(menu);
    Hold hold(menu);
    const SMenuItem* item = Find(menu, index);
    return item && (item->flags & kMenuItemSeparator);
}

bool CheckItem(SMenu* menu, u32 index, bool check) {
    Check(menu);
    Hold hold(menu);
    SMenuItem* item = Need(menu, index, __LINE__);
    u32 flags = check ? item->flags | kMenuItemChecked : item->flags & ~kMenuItemChecked;
    if (flags == item->flags) return false;
    item->flags = flags;
    InvalidateRow(menu, index);
    return true;
}

bool CheckOnlyItem(SMenu* menu, u32 index) {
    Check(menu);
    Hold hold(menu);
    // Checked before the loop, since an index that matches no item would clear all the check
    // marks.
    Need(menu, index, __LINE__);
    bool changed = false;
    // With |= the call is made for each item; a short-circuit or would stop at the first change
    // and leave later items as they were.
    for (u32 i = 0; i < menu->items.count; ++i) changed |= CheckItem(menu, i, i == index);
    return changed;
}

bool ToggleItemCheck(SMenu* menu, u32 index) {
    Check(menu);
    Hold hold(menu);
    bool now = !(Need(menu, index, __LINE__)->flags & kMenuItemChecked);
    CheckItem(menu, index, now);
    return now;
}

bool IsItemChecked(SMenu* menu, u32 index) {
    Check(menu);
    Hold hold(menu);
    const SMenuItem* item = Find(menu, index);
    return item && (item->flags & kMenuItemChecked);
}

bool UncheckAllItems(SMenu* menu) {
    Check(menu);
    Hold hold(menu);
    bool changed = false;
    for (u32 i = 0; i < menu->items.count; ++i) changed |= CheckItem(menu, i, false);
    return changed;
}

// Compares whole texts byte by byte, so case counts. A length of 0 finds the first item with an
// empty text, such as a separator, and text may then be null.
u32 FindItemByText(SMenu* menu, const u8* text, u32 length) {
    Check(menu);
    Hold hold(menu);
    for (u32 i = 0; i < menu->items.count; ++i) {
        const SMenuItem* item = At(menu, i);
        if (item->text.len == length && (length == 0 || std::memcmp(item->text.text, text, length) == 0)) return i;
    }
    return u32(-1);
}

// The first matching item wins, even a disabled one; HandleRowNotify then chooses nothing and the
// key goes no further.
u32 FindItemByShortcut(SMenu* menu, const SInputEvent* event) {
    Check(menu);
    Hold hold(menu);
    if (!event) return u32(-1);
    u32 character = UWindow::GetKeyCharacter(event->keyCode, 0);
    for (u32 i = 0; i < menu->items.count; ++i) {
        const SMenuItem* item = At(menu, i);
        if (!item->shortcutKey) continue;
        // The modifiers named by the item must be held, but others may be too: a Control shortcut
        // also answers to Control with Shift.
        u32 needed = item->flags & kMenuItemModifierMask & ~kMenuItemKeyCode;
        if ((event->modifiers & needed) != needed) continue;
        // A key code is compared as it stands. A character is lowered first, so a shortcut stored
        // as S matches the key that gives s.
        bool match = item->flags & kMenuItemKeyCode ? item->shortcutKey == event->keyCode
                                                    : UText::ToLowerChar(item->shortcutKey) == character;
        if (match) return i;
    }
    return u32(-1);
}

// The search starts after the index passed in, with u32(-1) standing for before the first item. On
// failure the index becomes the count, so a loop over the items ends there.
bool FindNextEnabledItem(SMenu* menu, u32* index) {
    Check(menu);
    Hold hold(menu);
    if (!index) UError::Throw(ErrCode::InvalidValue);
    u32 count = menu->items.count;
    for (u32 i = *index == u32(-1) ? 0 : *index + 1; i < count; ++i)
        if (!(At(menu, i)->flags & kMenuItemDisabled)) return *index = i, true;
    *index = count;
    return false;
}

bool FindPreviousEnabledItem(SMenu* menu, u32* index) {
    Check(menu);
    Hold hold(menu);
    if (!index) UError::Throw(ErrCode::InvalidValue);
    u32 count = menu->items.count;
    // The test comes before the decrement, so the search starts one below the index: 3 tries 2, 1
    // and 0. An index past the count starts at the last item.
    for (u32 i = *index > count ? count : *index; i-- > 0;)
        if (!(At(menu, i)->flags & kMenuItemDisabled)) return *index = i, true;
    *index = 0;
    return false;
}

// ---- selection, title, flags and callbacks

bool SetSelection(SMenu* menu, u32 index) {
    Check(menu);
    Hold hold(menu);
    if (index < menu->items.count) {
        if (menu->selected == i32(index)) return false;
        menu->selected = i32(index);
        // The check mark follows the selection, so the selected item becomes the one checked item.
        CheckOnlyItem(menu, index);
    } else {
        if (GetSelection(menu) < 0) return false;
        menu->selected = -1;
        UncheckAllItems(menu);
    }
    if (menu->flags & kMenuChoice) CallChanged(menu);
    return true;
}

// A value that no item has gives u32(-1), which clears the selection.
bool SelectItemByValue(SMenu* menu, u32 value) { return SetSelection(menu, FindItemByValue(menu, value)); }

i32 GetSelection(SMenu* menu) {
    Check(menu);
    Hold hold(menu);
    // The range is tested as well as the sign, because Unflatten sets the selection before the
    // items are in.
    return menu->selected >= 0 && u32(menu->selected) < menu->items.count ? menu->selected : -1;
}

u32 GetSelectedValue(SMenu* menu) {
    i32 s = GetSelection(menu);
    return s < 0 ? 0 : At(menu, u32(s))->value;
}

u32 GetSelectedTag(SMenu* menu) {
    i32 s = GetSelection(menu);
    return s < 0 ? 0 : At(menu, u32(s))->tag;
}

void SetTitleText(SMenu* menu, const u8* text, u32 length) {
    Check(menu);
    Hold hold(menu);
    if (!text) length = 0;
    if (length == 0) {
        // An empty title is kept as null; GetDisplayText and Flatten take null as no title.
        UMemory::Free(&menu->title);
    } else {
        if (!menu->title) menu->title = static_cast<SPString*>(UMemory::AllocClear(sizeof(SPString)));
        SetText(menu->title, text, length);
    }
    CallChanged(menu);
}

void SetTitle(SMenu* menu, const SPString* title) {
    SetTitleText(menu, title ? title->text : nullptr, title ? title->len : 0);
}

u32 GetDisplayText(SMenu* menu, u8* buffer, u32 max) {
    Check(menu);
    Hold hold(menu);
    if (!buffer) return 0;
    const SPString* text = menu->title;
    i32 s = GetSelection(menu);
    // A choice menu shows its selected item; without a selection, or in another kind of menu, the
    // title is shown.
    if ((menu->flags & kMenuChoice) && s >= 0) text = &At(menu, u32(s))->text;
    if (!text) return 0;
    u32 n = text->len < max ? text->len : max;
    std::memcpy(buffer, text->text, n);
    return n;
}

void SetFlags(SMenu* menu, u32 flags) {
    Check(menu);
    Hold hold(menu);
    menu->flags = flags;
    u8 height = flags & kMenuTallRows ? 18 : 16;
    // Of the flags, kMenuTallRows is the one that changes the row height, so other changes end
    // here without a new layout.
    if (height == menu->itemHeight) return;
    menu->itemHeight = height;
    menu->layoutStale = 1;
    RowsSetHeight(menu);
}

u32 GetFlags(SMenu* menu) {
    Check(menu);
    Hold hold(menu);
    return menu->flags;
}

void SetSelectionHandler(SMenu* menu, MenuHandlerProc handler, void* context) {
    Check(menu);
    Hold hold(menu);
    menu->handler = handler;
    menu->handlerContext = context;
}

MenuHandlerProc GetSelectionHandler(SMenu* menu, void** context) {
    Check(menu);
    Hold hold(menu);
    if (context) *context = menu->handlerContext;
    return menu->handler;
}

void SetChangeCallback(SMenu* menu, MenuChangedProc proc, void* context) {
    Check(menu);
    Hold hold(menu);
    menu->changed = proc;
    menu->changedContext = context;
}

void SetSubmenuCallback(SMenu* menu, MenuSubmenuProc proc, void* context) {
    Check(menu);
    Hold hold(menu);
    menu->submenuProvider = proc;
    menu->submenuContext = context;
}

void SetPopUpCallback(SMenu* menu, MenuPopUpProc proc, void* context) {
    Check(menu);
    Hold hold(menu);
    menu->popUpNotice = proc;
    menu->popUpContext = context;
}

void SetTrackRowCallback(SMenu* menu, MenuTrackRowProc proc, void* context) {
    Check(menu);
    Hold hold(menu);
    UListModel::SetTrackRowCallback(menu->rows, proc, context);
}

void SetChooseRowCallback(SMenu* menu, MenuChooseRowProc proc, void* context) {
    Check(menu);
    Hold hold(menu);
    UListModel::SetChooseRowCallback(menu->rows, proc, context);
}

// ---- "%MNU"

u32 GetFlatSize(SMenu* menu) {
    Check(menu);
    Hold hold(menu);
    u64 size = HeaderSize(menu->title ? menu->title->len : 0, 0);
    // Each record is 56 bytes plus the text, rounded up to 4; the 59 is 56 + 3. A text of 5 bytes
    // takes 64 and an empty one 56. Flatten must come to the same sizes.
    for (u32 i = 0; i < menu->items.count; ++i) size += (At(menu, i)->text.len + 59u) & ~3u;
    if (size > 0xFFFFFFFFu) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
    return u32(size);
}

// Writes what ReadHeader and ReadItem read back. Tags and subtexts are not stored: a record
// carries the item's text alone.
u32 Flatten(SMenu* menu, u8* buffer, u32 capacity) {
    Check(menu);
    Hold hold(menu);
    UWire::Writer out(buffer, capacity, kTag);
    u32 t = menu->title ? menu->title->len : 0;
    u32 header = HeaderSize(t, 0);
    if (capacity < header) UError::ThrowAt(ErrCode::BufferTooSmall, kTag, __LINE__);
    out.U32(kFlatMagic);
    out.U16(kFlatVersion);
    out.U8(u8(t));
    out.U8(0);
    out.Zeros(20);
    out.U32(menu->flags);
    // No selection is written as 0xFFFFFFFF, which no count exceeds, so Unflatten reads it back as
    // none.
    out.U32(u32(menu->selected));
    out.U32(menu->items.count);
    if (t) out.Bytes(menu->title->text, t);
    // Pads the title to a multiple of 4: one of 5 bytes is followed by 3 zeros.
    out.Zeros(header - kFlatHeader - t);
    for (u32 i = 0; i < menu->items.count; ++i) {
        const SMenuItem* item = At(menu, i);
        u32 a = item->text.len;
        u32 record = (a + 59) & ~3u;
        // Tested for the whole record, so a buffer that is too small fails before the record is
        // begun.
        if (out.Remaining() < record) UError::ThrowAt(ErrCode::BufferTooSmall, kTag, __LINE__);
        // ReadItem finds the fields by their byte offsets, so the order and the zero runs between
        // them must stay: the icon lands at 12, the shortcut at 24, the low flags at 26 and the
        // text length at 52.
        out.U32(item->command);
        out.U32(item->value);
        out.U8(0);
        out.U8(u8(item->flags >> 16));
        out.U16(0);
        out.U32(item->icon);
        out.Zeros(8);
        out.U16(item->shortcutKey);
        out.U16(u16(item->flags));
        out.Zeros(5);
        out.U8(item->extra1);
        out.U8(0);
        out.U8(item->extra2);
        out.Zeros(16);
        out.U8(u8(a));
        out.Zeros(3);
        out.Bytes(item->text.text, a);
        out.Zeros(record - kFlatRecord - a);
    }
    return u32(out.Length());
}

u8* NewFlat(SMenu* menu, u32* size) {
    u32 n = GetFlatSize(menu);
    // The guard frees the block if writing fails; afterwards the block is the caller's.
    std::unique_ptr<u8, SFreeBlock> block(static_cast<u8*>(UMemory::Alloc(n)));
    Flatten(menu, block.get(), n);
    if (size) *size = n;
    return block.release();
}

SMenu* Unflatten(const u8* data, u32 size) {
    UWire::Reader in(data, size, kTag);
    SFlatHeader h = ReadHeader(in, size);
    OwnedMenu menu(New(nullptr, nullptr, h.flags));   // a partly built menu goes with an error
    menu->layoutStale = 1;
    // A stored selection that names no item reads as none.
    menu->selected = h.selected < h.count ? i32(h.selected) : -1;
    if (h.titleLength) SetTitleText(menu.get(), h.title, h.titleLength);
    UArray::ReserveWords(&menu->items, h.count < kReserveLimit ? h.count : kReserveLimit);
    for (u32 i = 0; i < h.count; ++i) {
        OwnedItem item = ReadItem(in);
        // Room is made while the item still has an owner, so a failure to grow the array does not
        // lose it.
        UArray::ReserveWords(&menu->items, 1);
        UArray::AppendWord(&menu->items, uptr(item.release()));
    }
    // The rows are added in one go after the items, one for each, as the two must match.
    RowsInsert(menu.get(), 0, menu->items.count);
    return menu.release();
}

SMenu* NewFromResource(MenuHandlerProc handler, void* context, u32 resourceId) {
    u32 size = 0;
    const u8* data = static_cast<const u8*>(UResource::Get(FourCC("MENU"), resourceId, &size));
    SMenu* menu = Unflatten(data, size);
    menu->handler = handler;
    menu->handlerContext = context;
    return menu;
}

// Takes just the records: the title, flags and selection stored with them are ignored. An error in
// a later record leaves the earlier ones in the menu.
u32 InsertItemsFromData(SMenu* menu, u32 index, const u8* data, u32 size, u32* count) {
    Check(menu);
    Hold hold(menu);
    if (index > menu->items.count) index = menu->items.count;
    UWire::Reader in(data, size, kTag);
    SFlatHeader h = ReadHeader(in, size);
    // The stored count, given before the items are read.
    if (count) *count = h.count;
    menu->layoutStale = 1;
    for (u32 i = 0; i < h.count; ++i) PutItem(menu, index + i, ReadItem(in));
    return index;
}

u32 InsertItemsFromResource(SMenu* menu, u32 index, u32 resourceId, u32* count) {
    Check(menu);
    Hold hold(menu);
    u32 size = 0;
    const u8* data = static_cast<const u8*>(UResource::Get(FourCC("MENU"), resourceId, &size));
    return InsertItemsFromData(menu, index, data, size, count);
}


// ---- menu windows

void InvalidateRect(void* context, const SRect* rect) {
    SMenu* menu = static_cast<SMenu*>(context);
    if (!menu || menu->magic != kMenuMagic || !rect || !menu->window || !UWindow::IsVisible(menu->window)) return;
    // The list can reach above and below the window when the menu scrolls, so the rectangle is cut
    // to the part that shows.
    const SRect content = {0, 0, menu->shownWidth, menu->shownHeight};
    SRect r;
    if (URect::Intersect(&r, *rect, content)) UWindow::InvalidateRect(menu->window, &r);
}

// The row number is the item's index, which is why items and rows must change together.
void DrawRow(void* context, void*, u32 row, u32 state, SImagePort* port, const SRect* rowRect, const SRect*) {
    SMenu* menu = static_cast<SMenu*>(context);
    Check(menu);
    Hold hold(menu);
    const SMenuItem* item = Find(menu, row);
    if (!item) return;
    SThemeMenuItemInfo info{};
    info.text = item->text.text;
    info.length = item->text.len;
    info.flags = item->flags & kMenuItemFlagMask;
    // The row whose submenu is open stays highlighted while the pointer is elsewhere.
    if ((state & kRowSelected) || menu->submenuItem == i32(row)) info.flags |= kMenuRowHighlighted;
    // A menu of one item gets both the first and the last flag.
    if (row == 0) info.flags |= kMenuRowFirst;
    if (row + 1 == menu->items.count) info.flags |= kMenuRowLast;
    info.menuFlags = menu->flags;
    info.icon = item->icon;
    info.shortcut = item->shortcutKey;
    UThemeDraw::DrawMenuItem(port, rowRect, &info);
}

u32 GetContentWidth(SMenu* menu) {
    Check(menu);
    Hold hold(menu);
    auto measure = [menu](u32 i) {
        const SMenuItem* item = At(menu, i);
        SThemeMenuItemInfo info{};
        info.text = item->text.text;
        info.length = item->text.len;
        info.flags = item->flags & kMenuItemFlagMask;
        info.menuFlags = menu->flags;
        info.icon = item->icon;
        info.shortcut = item->shortcutKey;
        u32 w = UThemeDraw::GetMenuItemWidth(&info);
        return w < kMinWidth ? kMinWidth : w;
    };
    // The cached width is used if the item that set it still exists and still measures the same,
    // which costs one measurement instead of one per item.
    if (menu->widthCache != kWidthStale && menu->widestItem < menu->items.count &&
        measure(menu->widestItem) == menu->widthCache)
        return menu->widthCache;
    u32 widest = kMinWidth, at = 0;
    for (u32 i = 0; i < menu->items.count; ++i) {
        u32 w = measure(i);
        if (w > widest) widest = w, at = i;
    }
    menu->widthCache = widest;
    menu->widestItem = at;
    return widest;
}

// Works out the window's size and the scrolling state and sets the list's bounds. It starts again
// from scroll position 0 each time.
void LayOut(SMenu* menu, const SRect* screen, i32* widthOut, i32* heightOut) {
    Check(menu);
    Hold hold(menu);
    u32 width = GetContentWidth(menu);
    // The limit applies to the rows; a scroll bar is added on top of it below.
    if (width > kMaxWidth) width = kMaxWidth;
    const u64 total = u64(menu->items.count) * menu->itemHeight;
    u64 height = total < kMinHeight ? kMinHeight : total;
    // Leaves 16 pixels of the screen's height free: a screen of 768 gives 752.
    const i64 room = i64(screen->bottom) - screen->top - 16;
    menu->scrolls = 0;
    menu->scrollValue = 0;
    menu->hotPart = 0;
    menu->contentHeight = u32(total > 0xFFFFFFFFu ? 0xFFFFFFFFu : total);
    menu->listWidth = width;
    if (i64(height) > room) {
        // The height is cut to a multiple of 16, so a room of 750 gives 736; without room it is 0
        // and the test below raises it to one row.
        u64 h = room > 0 ? u64(room) / 16 * 16 : 0;
        // The largest height of a scrolling window, rounded down to whole rows.
        u64 cap = kMaxScrollHeight / menu->itemHeight * menu->itemHeight;
        height = h < cap ? h : cap;
        if (height < menu->itemHeight) height = menu->itemHeight;
        width += kScrollBarWidth;
        menu->scrolls = 1;
        menu->scrollEnabled = 1;
        // Reaches one pixel past the content at the top, right and bottom.
        menu->scrollBar = {i32(width - kScrollBarWidth), -1, i32(width + 1), i32(height + 1)};
        menu->pageSize = u32(height);
        // The furthest scroll position, at which the last row ends at the window's bottom: 800
        // pixels of rows in a window of 640 give 160.
        menu->scrollMax = menu->contentHeight - u32(height);
        menu->listWidth = width - kScrollBarWidth;
    }
    const SRect bounds = {0, 0, i32(menu->listWidth), i32(height)};
    UListModel::SetBounds(menu->rows, &bounds);
    LeaveRows(menu);
    UListModel::SetRowsSelected(menu->rows, 0, u32(-1), false);   // nothing is highlighted at the opening
    menu->shownWidth = u16(width);
    menu->shownHeight = u16(height);
    if (widthOut) *widthOut = i32(width);
    if (heightOut) *heightOut = i32(height);
}

void UpdateLayout(SMenu* menu) {
    Check(menu);
    Hold hold(menu);
    // Does nothing for a closed menu, whose stale mark stays until the menu is next laid out.
    if (!menu->layoutStale || !menu->window) return;
    menu->layoutStale = 0;
    SRect screen, content;
    UWindow::GetScreenBounds(0, 0, 0, &screen);
    i32 width = 0, height = 0;
    LayOut(menu, &screen, &width, &height);
    UWindow::GetContentRect(menu->window, &content, nullptr, nullptr);
    // The top left corner stays where it is and the window changes size from there.
    const SRect r = {content.left, content.top, content.left + width, content.top + height};
    UWindow::SetContentRect(menu->window, &r, 0x08000000, nullptr);
    UWindow::InvalidateAll(menu->window);
}

SThemeScrollInfo ScrollInfo(const SMenu* menu) {
    SThemeScrollInfo info{};
    info.state = menu->scrollEnabled ? 0 : 0x02;
    info.pressedPart = menu->hotPart;
    info.value = menu->scrollValue;
    info.maximum = menu->scrollMax;
    info.visible = menu->pageSize;
    info.total = menu->contentHeight;
    return info;
}

// Draws in the window's coordinates. The list draws the rows by calling DrawRow for them.
void DrawContent(SMenu* menu, SImagePort* port, const SRect* update) {
    Check(menu);
    Hold hold(menu);
    if (menu->items.count == 0) {
        const SRect all = {0, 0, 1000, 1000};
        UThemeDraw::FillThemeColor(port, &all, 105);
        return;
    }
    const SRect background = {0, 0, i32(menu->listWidth), menu->shownHeight};
    UThemeDraw::DrawMenuBackground(port, &background);
    UListModel::Draw(menu->rows, port, update);
    // Without an update rectangle the whole content is drawn, the scroll bar included.
    if (menu->scrolls && (!update || URect::Overlaps(*update, menu->scrollBar))) {
        const SThemeScrollInfo info = ScrollInfo(menu);
        UThemeDraw::DrawScrollBar(port, &menu->scrollBar, &info);
    }
}

void HandleUpdate(void* refcon) {
    SMenu* menu = static_cast<SMenu*>(refcon);
    Check(menu);
    Hold hold(menu);
    // Must come before the update area is taken: it may resize the window and invalidates all of
    // it, and that is then drawn in this same pass.
    UpdateLayout(menu);
    SRect rects[8];
    u32 n = UWindow::TakeUpdateRect(menu->window, rects, 8, nullptr, nullptr);
    for (u32 i = 0; i < n; ++i) {
        const SRect& r = rects[i];
        if (URect::IsEmpty(r)) continue;
        std::unique_ptr<SImagePort, SDisposePort> port(UImage::New(r.right - r.left, r.bottom - r.top));
        // The image is just as large as the rectangle, so its origin is shifted to let the drawing
        // keep to window coordinates. For a rectangle at (20, 30) the origin is (-20, -30).
        UImage::SetOrigin(port.get(), -r.left, -r.top);
        DrawContent(menu, port.get(), &r);
        const SPoint at = {r.left, r.top};
        // The window's call disposes the image, so the guard has to give it up first.
        SImagePort* drawn = port.release();
        UWindow::DrawImageAndDispose(menu->window, &at, &drawn);
    }
}

// Reports the cancel and leaves the window open; closing it is the handler's part.
void Cancel(SMenu* menu) {
    if (!menu->handler) return;
    SViewMessage out{};
    out.context = uptr(menu->handlerContext);
    out.sender = uptr(menu);
    out.code = kMenuCancelled;
    out.word5 = u32(-1);
    out.itemIndex = u32(-1);
    menu->handler(menu->handlerContext, &out);   // it may dispose the menu
}

void HandleClickOutside(void* refcon) {
    SMenu* menu = static_cast<SMenu*>(refcon);
    Check(menu);
    Hold hold(menu);
    Cancel(menu);
}

// Keeps a row that the keys highlighted inside a scrolling window.
void RevealItem(SMenu* menu, u32 row) {
    if (!menu->scrolls) return;
    u32 top = row * menu->itemHeight, bottom = top + menu->itemHeight;
    // Scrolls by the least that shows the row. With rows of 16, a page of 160 and position 0, row
    // 12 ends at 208 and the position becomes 48.
    if (top < menu->scrollValue) SetScrollValue(menu, top);
    else if (bottom > menu->scrollValue + menu->pageSize) SetScrollValue(menu, bottom - menu->pageSize);
}

// Left goes to the first enabled item and Right to the last; Up and Down step over disabled items
// and wrap at the ends. The result is true for an arrow key even if no item is enabled, so the key
// is not tried as a shortcut.
bool MoveHighlightByKey(SMenu* menu, u32 keyCode) {
    Check(menu);
    Hold hold(menu);
    if (keyCode != kKeyLeft && keyCode != kKeyRight && keyCode != kKeyUp && keyCode != kKeyDown) return false;
    const u32 count = menu->items.count;
    const u32 current = UListModel::GetFirstSelectedRow(menu->rows);
    u32 i = 0;
    bool found = false;
    switch (keyCode) {
    case kKeyLeft: i = u32(-1), found = FindNextEnabledItem(menu, &i); break;
    case kKeyRight: i = count, found = FindPreviousEnabledItem(menu, &i); break;
    case kKeyDown:
        i = current;
        found = FindNextEnabledItem(menu, &i);
        // Past the last enabled item the search starts again from the top.
        if (!found) i = u32(-1), found = FindNextEnabledItem(menu, &i);
        break;
    default:
        // Without a highlighted row, Up starts from the end and so finds the last enabled item.
        i = current == kNoRow ? count : current;
        found = FindPreviousEnabledItem(menu, &i);
        if (!found) i = count, found = FindPreviousEnabledItem(menu, &i);
        break;
    }
    if (found) {
        UListModel::SelectOnlyRow(menu->rows, i);
        RevealItem(menu, i);
    }
    return true;
}

// The order matters: arrow keys and Escape are taken before the shortcuts, and the list gets what
// is left.
void HandleKey(void* refcon, const SInputEvent* event) {
    SMenu* menu = static_cast<SMenu*>(refcon);
    Check(menu);
    Hold hold(menu);
    if (!event || event->kind != kEventKeyDown) return;
    if (MoveHighlightByKey(menu, event->keyCode)) return;
    if (event->keyCode == kKeyEscape) return Cancel(menu);
    u32 shortcut = FindItemByShortcut(menu, event);
    // The modifiers belonged to the shortcut, so the choice is reported without any.
    if (shortcut != u32(-1)) return ChooseItem(menu, shortcut, 0);
    UListModel::HandleKey(menu->rows, event);   // Return and keypad Enter choose the highlighted row
}

void SetScrollValue(SMenu* menu, u32 value) {
    Check(menu);
    Hold hold(menu);
    if (!menu->scrolls) return;
    u32 limit = menu->scrollEnabled ? menu->scrollMax : 0;
    if (value > limit) value = limit;
    if (value == menu->scrollValue) return;
    // Scrolling moves the list itself up behind the window: at position 48 its bounds start at
    // -48, and the rows drawn and hit follow from that.
    const SRect bounds = {0, -i32(value), i32(menu->listWidth), i32(menu->contentHeight) - i32(value)};
    UListModel::SetBounds(menu->rows, &bounds);
    menu->scrollValue = value;
    if (menu->window) UWindow::InvalidateAll(menu->window);
}

// Parts 1, 3 and 5 scroll up and the others down, by a page or a row as BarDown decided.
void ScrollStep(SMenu* menu) {
    u32 step = menu->pageStep ? menu->pageSize : menu->itemHeight;
    bool up = menu->hotPart == 1 || menu->hotPart == 3 || menu->hotPart == 5;
    u32 v = menu->scrollValue;
    // The distance left is compared before the step is taken, because the values are unsigned: at
    // position 10 a step of 16 must give 0 and not wrap.
    SetScrollValue(menu, up ? (v > step ? v - step : 0) : (menu->scrollMax - v > step ? v + step : menu->scrollMax));
}

void ScrollRepeat(void* refcon, STimer* timer) {
    SMenu* menu = static_cast<SMenu*>(refcon);
    Check(menu);
    Hold hold(menu);
    // A released bar has no part, and part 7 is the thumb, which follows the mouse instead.
    if (!menu->hotPart || menu->hotPart == 7) return;
    ScrollStep(menu);
    // The first firing comes after kRepeatDelay; from then on the timer runs at kRepeatInterval.
    if (!menu->repeating) {
        menu->repeating = 1;
        UTimer::Start(timer, kRepeatInterval, 1);
    }
}

bool InBar(const SMenu* menu, const SInputEvent* event) {
    const SRect& b = menu->scrollBar;
    // scrollBar keeps its old rectangle when a later layout needs no bar, so scrolls is tested
    // first.
    return menu->scrolls && event->x >= b.left && event->x < b.right && event->y >= b.top && event->y < b.bottom;
}

void InvalidateBar(SMenu* menu) {
    if (menu->window && UWindow::IsVisible(menu->window)) UWindow::InvalidateRect(menu->window, &menu->scrollBar);
}

void BarDown(SMenu* menu, const SInputEvent* event) {
    if (!menu->scrollEnabled) return;
    const SPoint point = {event->x, event->y};
    SThemeScrollInfo info = ScrollInfo(menu);
    u32 part = UThemeDraw::HitTestScrollBar(&menu->scrollBar, &info, &point);
    if (part == menu->hotPart) return;
    // Control, the right button or button 2 turns a step into a whole page.
    const bool page = (event->modifiers & (kModControl | kModRightButton)) || event->button == 2;
    menu->hotPart = u8(part);
    // Without those, a press on part 5 or 6 is handled as a grab of the thumb.
    if ((part == 5 || part == 6) && !page) part = 7;
    if (part >= 1 && part <= 6) {
        menu->pageStep = page || part >= 5;
        menu->repeating = 0;
        // The first step is taken at once and the timer does the repeats.
        ScrollStep(menu);
        if (!menu->repeatTimer) menu->repeatTimer = UTimer::New(&ScrollRepeat, menu);
        UTimer::Start(menu->repeatTimer, kRepeatDelay, 1);
        UThemeDraw::TrackingHook();   // 0x13 up, 0x14 down
    } else if (part == 7) {
        menu->hotPart = 7;
        // Read again because the pressed part has become 7.
        info = ScrollInfo(menu);
        u32 value = menu->scrollValue;
        // This can change value as well, and the bar then scrolls to it before the drag begins.
        // The grab is kept for MouseMove.
        menu->thumbGrab = UThemeDraw::GetScrollThumbGrab(&menu->scrollBar, &info, &point, &value);
        SetScrollValue(menu, value);
        UThemeDraw::TrackingHook();   // 0x12
    }
    InvalidateBar(menu);
}

void ReleaseBar(SMenu* menu) {
    // MouseUp calls this for each release, so one that did not start in the bar ends here.
    if (!menu->hotPart) return;
    menu->hotPart = 0;
    menu->repeating = 0;
    StopRepeat(menu);
    InvalidateBar(menu);
}

void MouseDown(SMenu* menu, const SInputEvent* event) {
    // From now on a release chooses even at the point where the menu opened.
    menu->pressSeen = 1;
    if (InBar(menu, event)) return BarDown(menu, event);
    UListModel::MouseDown(menu->rows, event);
    if (!Alive(menu)) return;
    u32 row = UListModel::GetFirstSelectedRow(menu->rows);
    const SMenuItem* item = Find(menu, row);
    // An ordinary item waits for the release; a row with a submenu acts on the press.
    if (!item || (item->flags & kMenuItemDisabled) || !(item->flags & kMenuItemSubmenu)) return;
    // A second press on the row closes its submenu again.
    if (menu->submenuItem == i32(row)) DisposeSubmenu(menu);
    else OpenSubmenu(menu, row, event->modifiers);
}

void MouseUp(SMenu* menu, const SInputEvent* event) {
    UThemeDraw::SliderTrackingHook();
    ReleaseBar(menu);
    SRect content = {};
    if (menu->window) UWindow::GetContentRect(menu->window, &content, nullptr, nullptr);
    // The event is relative to the content and popPoint to the screen, so the content's corner is
    // added. Opened at (200, 100), a release at (202, 103) is ignored, and one at (204, 100)
    // counts.
    const i32 dx = content.left + event->x - menu->popPoint.x, dy = content.top + event->y - menu->popPoint.y;
    // The end of the click that opened the menu chooses nothing; a later click there does.
    if (!menu->pressSeen && dx > -4 && dx < 4 && dy > -4 && dy < 4) return;
    UListModel::MouseUp(menu->rows, event);   // chooses the highlighted row; the menu may be gone after
}

void MouseMove(SMenu* menu, const SInputEvent* event) {
    // A drag of the thumb goes on even when the pointer leaves the bar.
    if (menu->hotPart == 7) {
        const SPoint point = {event->x, event->y};
        const SThemeScrollInfo info = ScrollInfo(menu);
        SetScrollValue(menu, UThemeDraw::GetScrollValueAtPoint(&menu->scrollBar, &info, &point, menu->thumbGrab));
        return;
    }
    // Over the scroll bar no row may be highlighted, as a release there would choose it.
    if (InBar(menu, event)) return LeaveRows(menu);
    // The list has to be entered before it can follow moves.
    if (UListModel::IsMouseInside(menu->rows)) UListModel::MouseMove(menu->rows, event);
    else UListModel::MouseEnter(menu->rows, event);
}

void HandleMouse(void* refcon, const SInputEvent* event) {
    SMenu* menu = static_cast<SMenu*>(refcon);
    Check(menu);
    Hold hold(menu);
    if (!event) return;
    switch (event->kind) {
    case kEventMouseDown: return MouseDown(menu, event);
    case kEventMouseUp: return MouseUp(menu, event);
    case kEventMouseEnter:
    case kEventMouseMove: return MouseMove(menu, event);
    case kEventMouseLeave: return LeaveRows(menu);
    case kEventWheel:
        // A scrolling menu follows the wheel a row per step.
        if (menu->scrolls && event->wheelDelta) {
            // With rows of 16, a delta of 120 scrolls up by 16 and one of -240 down by 32; less
            // than 120 is cut to no step. It is reckoned in i64, so going above the top gives a
            // negative number and not a wrapped one.
            i64 v = i64(menu->scrollValue) - i64(event->wheelDelta) / 120 * menu->itemHeight;
            SetScrollValue(menu, v < 0 ? 0 : u32(v > i64(menu->scrollMax) ? menu->scrollMax : v));
        }
        return;
    default: return;
    }
}

void HandleDrag(void* refcon, const SInputEvent* event) {
    SMenu* menu = static_cast<SMenu*>(refcon);
    Check(menu);
    Hold hold(menu);
    if (!event) return;
    auto showActive = [menu](bool on) {
        if (menu->window) UWindow::ShowAsActive(menu->window, on ? 1 : 0);
    };
    switch (event->kind) {
    case kEventDragEnter: showActive(UListModel::StartHoverTracking(menu->rows, event)); break;
    case kEventDragOver: showActive(UListModel::TrackMouse(menu->rows, event)); break;
    case kEventDragLeave:
        UListModel::ClearHover(menu->rows);
        showActive(false);
        break;
    case kEventDrop: {
        // Copied because the drop may choose an item, whose handler may dispose the menu; the
        // window is then tested on its own too.
        SPlatformWindow* window = menu->window;
        bool taken = UListModel::ReleaseHover(menu->rows, event);   // may choose a row, and the menu may go
        if (taken) UDragDrop::AcceptDrop(nullptr);
        else UDragDrop::RefuseDrop(nullptr);
        if (Alive(menu) && UWindow::IsWindow(window)) UWindow::ShowAsActive(window, 0);
        break;
    }
    default: break;
    }
}

// An index past the items just closes the open submenu, and the item whose submenu is already open
// is left alone.
void OpenSubmenu(SMenu* menu, u32 item, u32 modifiers) {
    Check(menu);
    Hold hold(menu);
    if (item >= menu->items.count) item = u32(-1);
    if (i32(item) == menu->submenuItem && menu->submenu) return;
    DisposeSubmenu(menu);
    if (item == u32(-1) || !menu->submenuProvider || !menu->window) return;
    SRect row, content, screen;
    UListModel::GetRowRect(menu->rows, item, &row);
    UWindow::GetContentRect(menu->window, &content, nullptr, nullptr);
    // The row's rectangle is moved from the content to the screen, where PopUp expects its anchor.
    URect::MoveTo(&row, row, row.left + content.left, row.top + content.top);
    // Mode 5 puts the submenu's left edge at the anchor's right, so it overlaps the row by
    // kSubmenuInset.
    row.right -= kSubmenuInset;
    // The submenu shares the parent's handler, so a choice in it is reported to the same place,
    // with the submenu as the sender.
    SMenu* submenu = New(menu->handler, menu->handlerContext, 0);
    std::unique_ptr<SMenu, SDisposeMenu> owned(submenu);
    {
        // Keeps the submenu's record readable after the provider, so that Alive can tell whether
        // it was disposed. If it was, the guard lets go of the pointer.
        Hold holdSubmenu(submenu);
        menu->submenuProvider(menu->submenuContext, menu, item, submenu, modifiers);
        if (!Alive(submenu)) owned.release();
    }
    if (!Alive(menu) || !owned) return;   // the provider disposed one of them
    UWindow::GetScreenBounds(0, 0, 0, &screen);
    // The submenu opens to the right if kSubmenuRoom pixels are free there, else to the left of
    // the row.
    const bool roomRight = screen.right - menu->window->bounds.right >= i32(kSubmenuRoom);
    PopUp(submenu, nullptr, &row, roomRight ? 5 : 1);
    // A notice run by PopUp may have disposed the parent; the guard then disposes the submenu.
    if (!Alive(menu)) return;
    menu->submenu = owned.release();
    menu->submenuItem = i32(item);
    InvalidateRow(menu, item);
}

// The table is constant and static, so it stays valid for as long as the program runs.
void InstallMenuOps() { UMenuOps::Install(&kMenuOps); }

}  // namespace UMenu
