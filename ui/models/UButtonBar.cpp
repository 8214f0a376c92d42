/*
 * Keeps a row-wrapping bar of titled buttons, of which at most one is current, and works without a
 * window of its own: drawing, redraw requests, height changes and item menus go through a port or
 * callbacks given by the owner. Items live in one ordered array and are found by id or index;
 * adding or removing one runs Layout, which recomputes rectangles and content height. Clicks,
 * drags and the select calls meet in SetCurrentIndex. Since a callback may dispose the bar, code
 * that continues after one tests the magic again, while a Hold keeps the memory readable.
 */
#include "ui/models/UButtonBar.h"

#include <cstddef>
#include <memory>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "graphics/UFontDesc.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"

namespace {
// Operations that call out hold the record: an owner may dispose it meanwhile.
using Hold = UMemory::CallHold<SButtonBar>;

constexpr u32 kTag = ModuleTag("PBB");
constexpr u32 kDefaultMaxWidth = 200;
constexpr u32 kMinMaxWidth = 24;
constexpr u32 kMaxMaxWidth = 32768;
constexpr i32 kInset = 4;
constexpr i32 kRowHeight = 24;
// One row plus one inset, 24 + 4, so rows are 4 pixels apart like neighbouring items.
constexpr i32 kRowStep = 28;
constexpr i32 kMinItemWidth = 40;
// Added to the measured text width to give the button's full width.
constexpr i32 kTitleExtra = 34;
// The title is stored inside the item's own block, starting here, so an item is a single
// allocation of variable size.
constexpr u32 kTitleOffset = u32(offsetof(SButtonBarItem, titleText));

// Frees an item that never reached the array, for instance when InsertWord throws in AddItem.
struct SFreeBlock {
    void operator()(void* p) const { UMemory::FreeBlock(&p); }
};
using OwnedItem = std::unique_ptr<SButtonBarItem, SFreeBlock>;
// Disposes a menu that was built but not handed to the bar: the builder threw, disposed the bar or
// added no items.
struct SDisposeMenu {
    void operator()(SMenu* m) const { UMenu::Dispose(&m); }
};

SButtonBar* Check(SButtonBar* bar) {
    if (!bar || bar->magic != kButtonBarMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return bar;
}
// Reads the record itself, so after a callback it can be relied on only while a Hold keeps the
// block allocated.
bool Alive(const SButtonBar* b) { return b->magic == kButtonBarMagic; }

void Need(const void* p) {
    if (!p) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
}

u32 Count(const SButtonBar* b) { return b->items.count; }
// No range check: callers pass an index below Count, and the pointer lasts only until the item is
// removed or its title is resized.
SButtonBarItem* At(const SButtonBar* b, u32 i) { return reinterpret_cast<SButtonBarItem*>(b->items.data[i]); }

// Linear search; AddItem and SetItemId refuse duplicate ids, so the first match is the only one.
// On a miss the index becomes kButtonBarNone, which SelectItem and GetItemIndex pass on.
SButtonBarItem* FindItem(SButtonBar* b, u32 id, u32* index) {
    for (u32 i = 0; i < Count(b); ++i)
        if (At(b, i)->id == id) {
            if (index) *index = i;
            return At(b, i);
        }
    if (index) *index = kButtonBarNone;
    return nullptr;
}

SButtonBarItem* NeedItem(SButtonBar* b, u32 id, u32* index = nullptr) {
    SButtonBarItem* item = FindItem(b, id, index);
    if (!item) UError::ThrowAt(ErrCode::NoSuchItem, kTag, __LINE__);
    return item;
}

SButtonBarItem* NeedItemAt(SButtonBar* b, u32 index) {
    if (index >= Count(b)) UError::ThrowAt(ErrCode::NoSuchItem, kTag, __LINE__);
    return At(b, index);
}

// Right and bottom edges are exclusive, and the 4-pixel gaps belong to no item. Disabled items are
// found too; the callers decide what to do with them.
SButtonBarItem* GetItemAtPoint(SButtonBar* b, i32 x, i32 y, u32* index) {
    for (u32 i = 0; i < Count(b); ++i) {
        const SRect& r = At(b, i)->rect;
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            if (index) *index = i;
            return At(b, i);
        }
    }
    if (index) *index = kButtonBarNone;
    return nullptr;
}

void Invalidate(SButtonBar* b, const SRect& r) {
    if (b->invalidate.proc) b->invalidate.proc(b->invalidate.context, &r);
}

// Where each item goes; items that moved are redrawn as one union, a new height reported once.
void Layout(SButtonBar* b, bool redraw, bool report, const SRect* extra) {
    const SRect& bd = b->bounds;
    const i32 x0 = bd.left + kInset;
    i32 rowTop = bd.top + kInset, rowBottom = bd.top + kInset + kRowHeight;
    // Clamped to x0 so that a bar narrower than its two insets gives a width of 0, not a negative
    // one.
    const i32 limit = bd.right - kInset > x0 ? bd.right - kInset : x0;
    const i32 widest = i32(b->maxItemWidth) < limit - x0 ? i32(b->maxItemWidth) : limit - x0;
    SRect changed = extra ? *extra : SRect{0, 0, 0, 0};
    i32 x = x0;
    for (u32 i = 0; i < Count(b); ++i) {
        SButtonBarItem* item = At(b, i);
        // Example with bounds 0..300, top 0 and three texts 100 wide: each w is 134, limit is 296.
        // The items start at x 4 and 142; the third would end at 280 + 134 = 414, so it wraps to x
        // 4, top 32. The height becomes 56 + 4 = 60.
        i32 w = i32(UFontDesc::MeasureText(0, item->title->text, item->title->len)) + kTitleExtra;
        if (w < kMinItemWidth) w = kMinItemWidth;
        // Applied after the 40-pixel minimum, so the bar's own width wins: in a bar 30 wide an
        // item gets 22. An item at the start of a row therefore always fits and never leaves an
        // empty row above it.
        if (w > widest) w = widest;
        if (x + w > limit) {
            rowTop += kRowStep;
            rowBottom += kRowStep;
            x = x0;
        }
        const SRect r = {x, rowTop, x + w, rowBottom};
        if (r.left != item->rect.left || r.top != item->rect.top || r.right != item->rect.right ||
            r.bottom != item->rect.bottom) {
            // Both the old and the new place go into the union, since the old one must be erased.
            URect::Union(&changed, changed, item->rect);
            item->rect = r;
            URect::Union(&changed, changed, r);
        }
        x += w + kInset;
    }
    const u32 height = u32(rowBottom + kInset - bd.top);
    if (!report) {
        // The caller changed the bounds itself, so the height is only stored for GetContentHeight
        // to return.
        b->contentHeight = height;
    } else if (height != b->contentHeight) {
        // Stored before the call, so a layout started from inside the callback compares against
        // the new height and does not report it again.
        b->contentHeight = height;
        if (b->heightChanged.proc) b->heightChanged.proc(b->heightChanged.context, height);
        if (!Alive(b)) return;
    }
    if (redraw) Invalidate(b, changed);
}

// Makes the item at index current, or none if the index is out of range, and returns whether that
// was a change. byUser is 1 from the mouse handlers and 0 from the select calls, and is only
// passed on to the callback.
bool SetCurrentIndex(SButtonBar* b, u32 index, u8 byUser) {
    if (index >= Count(b)) index = kButtonBarNone;
    if (index == b->currentIndex) return false;
    SButtonBarItem* old = b->currentIndex != kButtonBarNone ? At(b, b->currentIndex) : nullptr;
    SButtonBarItem* now = index != kButtonBarNone ? At(b, index) : nullptr;
    // Rectangles and ids are copied now because the callbacks below may remove or reallocate the
    // items.
    const SRect oldRect = old ? old->rect : SRect{};
    const SRect newRect = now ? now->rect : SRect{};
    const u32 oldId = old ? old->id : 0, newId = now ? now->id : 0;
    b->currentIndex = index;
    // The item menu belongs to the item that was current, so it must not outlive the change.
    UMenu::Dispose(&b->itemMenu);
    if (b->invalidate.proc) {
        if (old) Invalidate(b, oldRect);
        // The change has already been made, so the answer stays true even if the bar was disposed
        // meanwhile.
        if (!Alive(b)) return true;
        if (now) Invalidate(b, newRect);
        if (!Alive(b)) return true;
    }
    if (b->currentChanged.proc) b->currentChanged.proc(b->currentChanged.context, oldId, newId, byUser);
    return true;
}

// Item header, one length byte and the text without a terminator: a 5-byte title needs
// kTitleOffset + 6.
u32 BlockSize(u32 titleLength) { return kTitleOffset + 1 + titleLength; }

void StoreData(SButtonBar* b, SButtonBarItem* item, u32 data, u32 state) {
    // Only the low two bits come from the caller; the others stay as AddItem set them. An old
    // state of 5 and a new one of 2 give 4 | 2 = 6.
    const u8 newState = u8((item->state & ~3u) | (state & 3u));
    if (item->data == data && item->state == newState) return;
    item->data = data;
    item->state = newState;
    Invalidate(b, item->rect);
}

}  // namespace

namespace UButtonBar {

SButtonBar* New(const SRect* bounds) {
    Need(bounds);
    auto* b = static_cast<SButtonBar*>(UMemory::AllocClear(sizeof(SButtonBar)));
    b->bounds = *bounds;
    b->currentIndex = kButtonBarNone;
    b->maxItemWidth = kDefaultMaxWidth;
    // 28 + 4 = 32, exactly what Layout computes for a single row, so adding the first item reports
    // no height change.
    b->contentHeight = kRowStep + kInset;
    b->magic = kButtonBarMagic;
    return b;
}

void Dispose(SButtonBar** ref) {
    if (!ref || !*ref) return;
    SButtonBar* b = *ref;
    *ref = nullptr;
    if (!Alive(b)) return;
    // Cleared before anything is freed, so a nested call finds the bar dead and a held caller sees
    // it through Alive.
    b->magic = 0;
    for (u32 i = 0; i < Count(b); ++i) {
        SButtonBarItem* item = At(b, i);
        UMemory::Free(&item);
    }
    UArray::FreeWords(&b->items);
    UMenu::Dispose(&b->itemMenu);
    // Operations still on the stack hold the record and will read its magic again, so the block
    // must last until they return.
    UMemory::FreeWhenIdle(b);
}

// Zero selects the default of 200; other widths are clamped, 10 to 24 and 40000 to 32768, which
// still fits the u16 field. Nothing moves here: the limit takes effect at the next Layout.
void SetMaxItemWidth(SButtonBar* bar, u32 width) {
    SButtonBar* b = Check(bar);
    Hold hold(b);
    if (width == 0) width = kDefaultMaxWidth;
    if (width > kMaxMaxWidth) width = kMaxMaxWidth;
    if (width < kMinMaxWidth) width = kMinMaxWidth;
    b->maxItemWidth = u16(width);
}

void GetBounds(SButtonBar* bar, SRect* out) {
    SButtonBar* b = Check(bar);
    Hold hold(b);
    Need(out);
    *out = b->bounds;
}

void SetBounds(SButtonBar* bar, const SRect* bounds) {
    SButtonBar* b = Check(bar);
    Hold hold(b);
    Need(bounds);
    // Layout never reads the bottom edge, so a change of height alone moves no item.
    if (bounds->left == b->bounds.left && bounds->top == b->bounds.top && bounds->right == b->bounds.right) {
        b->bounds.bottom = bounds->bottom;
        return;
    }
    b->bounds = *bounds;
    // Neither redraws nor reports: a caller that changes the width reads the new height with
    // GetContentHeight.
    Layout(b, false, false, nullptr);
}

u32 GetContentHeight(SButtonBar* bar) { return Check(bar)->contentHeight; }

void AddItem(SButtonBar* bar, u32 index, u32 id, const SPString* title, u32 data, u8 state) {
    SButtonBar* b = Check(bar);
    Hold hold(b);
    if (FindItem(b, id, nullptr)) UError::ThrowAt(ErrCode::DuplicateItem, kTag, __LINE__);
    const u32 length = title ? title->len : 0;
    // Owned until the array has the pointer, so an exception before that frees the block.
    OwnedItem owned(static_cast<SButtonBarItem*>(UMemory::AllocClear(BlockSize(length))));
    SButtonBarItem* item = owned.get();
    item->title = &item->titleText;
    item->id = id;
    item->data = data;
    item->state = state;
    item->enabled = 1;
    item->titleText.len = u8(length);
    if (length) UMemory::Copy(item->titleText.text, title->text, length);
    // Any index past the end appends.
    if (index > Count(b)) index = Count(b);
    const u32 savedCurrent = b->currentIndex;
    UArray::InsertWord(&b->items, index, reinterpret_cast<uptr>(item));
    owned.release();
    // Inserting at or before the current item pushes it one place on: with item 2 current, an
    // insert at 2 makes it item 3. The same item stays current, so currentChanged is not called.
    if (b->currentIndex != kButtonBarNone && index <= b->currentIndex) ++b->currentIndex;
    try {
        Layout(b, true, true, nullptr);
    } catch (...) {
        // The callback may have gone with the bar; a live bar gets its item back out and is laid
        // out again, as RemoveItem does, so that no gap and no stale height stay behind.
        if (!Alive(b)) throw;
        b->currentIndex = savedCurrent;
        const SRect gone = item->rect;
        // Removed by value because the callback may have shifted the item to another index.
        UArray::RemoveWordValue(&b->items, reinterpret_cast<uptr>(item));
        UMemory::Free(&item);
        UError::RunCaught([&] { Layout(b, true, true, &gone); }, UError::kSwallowErrors);
        throw;
    }
}

// Unlike most operations, ignores a null or disposed bar and answers false, as it does for an
// unknown id.
bool RemoveItem(SButtonBar* bar, u32 id) {
    if (!bar || !Alive(bar)) return false;
    SButtonBar* b = bar;
    u32 index;
    SButtonBarItem* item = FindItem(b, id, &index);
    if (!item) return false;
    // Copied before the item is freed; Layout adds it to the redraw area, which matters when the
    // last item goes and no other one moves.
    const SRect gone = item->rect;
    UArray::RemoveWordAt(&b->items, index);
    UMemory::Free(&item);
    if (b->currentIndex == index) {
        // The current item goes without a currentChanged call; its menu goes with it.
        b->currentIndex = kButtonBarNone;
        UMenu::Dispose(&b->itemMenu);
    } else if (b->currentIndex != kButtonBarNone && b->currentIndex > index) {
        --b->currentIndex;
    }
    // The item is already gone, so an error from a callback is dropped and the removal still
    // counts as done.
    UError::RunCaught([&] { Layout(b, true, true, &gone); }, UError::kSwallowErrors);
    return true;
}

u32 GetItemCount(SButtonBar* bar) { return Count(Check(bar)); }

void SetItemData(SButtonBar* bar, u32 id, u32 data, u32 state) {
    SButtonBar* b = Check(bar);
    Hold hold(b);
    StoreData(b, NeedItem(b, id), data, state);
}

void SetItemDataAt(SButtonBar* bar, u32 index, u32 data, u32 state) {
    SButtonBar* b = Check(bar);
    Hold hold(b);
    StoreData(b, NeedItemAt(b, index), data, state);
}

u32 GetItemData(SButtonBar* bar, u32 id, u32* state) {
    SButtonBar* b = Check(bar);
    Hold hold(b);
    SButtonBarItem* item = NeedItem(b, id);
    if (state) *state = item->state;
    return item->data;
}

u32 GetItemDataAt(SButtonBar* bar, u32 index, u32* state) {
    SButtonBar* b = Check(bar);
    Hold hold(b);
    SButtonBarItem* item = NeedItemAt(b, index);
    if (state) *state = item->state;
    return item->data;
}

void SetItemTitle(SButtonBar* bar, u32 id, const SPString* title) {
    SButtonBar* b = Check(bar);
    Hold hold(b);
    u32 index;
    SButtonBarItem* item = NeedItem(b, id, &index);
    const u32 length = title ? title->len : 0;
    if (length != item->titleText.len) {
        item = static_cast<SButtonBarItem*>(UMemory::Resize(item, BlockSize(length)));
        item->title = &item->titleText;   // the block may have moved
        // The array must get the new address at once, or it would keep pointing at the old block.
        b->items.data[index] = reinterpret_cast<uptr>(item);
    }
    item->titleText.len = u8(length);
    if (length) UMemory::Copy(item->titleText.text, title->text, length);
    Invalidate(b, item->rect);
}

u32 GetItemTitle(SButtonBar* bar, u32 id, u8* buffer, u32 size) {
    SButtonBar* b = Check(bar);
    Hold hold(b);
    return UString::CopyToBuffer(NeedItem(b, id)->title, buffer, size);
}

void SetItemId(SButtonBar* bar, u32 id, u32 newId) {
    SButtonBar* b = Check(bar);
    Hold hold(b);
    SButtonBarItem* item = NeedItem(b, id);
    // Tested before the duplicate search, which would otherwise find the item itself. An unknown
    // id has already raised an error by now.
    if (id == newId) return;
    if (FindItem(b, newId, nullptr)) UError::ThrowAt(ErrCode::DuplicateItem, kTag, __LINE__);
    item->id = newId;
}

u32 GetItemIdAt(SButtonBar* bar, u32 index) {
    SButtonBar* b = Check(bar);
    Hold hold(b);
    return NeedItemAt(b, index)->id;
}

u32 GetItemIndex(SButtonBar* bar, u32 id) {
    u32 index;
    FindItem(Check(bar), id, &index);
    return index;
}

bool HasItem(SButtonBar* bar, u32 id) { return FindItem(Check(bar), id, nullptr) != nullptr; }

bool EnableItem(SButtonBar* bar, u32 id, bool enable) {
    SButtonBar* b = Check(bar);
    Hold hold(b);
    SButtonBarItem* item = NeedItem(b, id);
    if ((item->enabled != 0) == enable) return false;
    item->enabled = enable ? 1 : 0;
    Invalidate(b, item->rect);
    return true;
}

// An unknown id gives kButtonBarNone and so clears the selection instead of raising an error.
bool SelectItem(SButtonBar* bar, u32 id) {
    SButtonBar* b = Check(bar);
    Hold hold(b);
    u32 index;
    FindItem(b, id, &index);
    return SetCurrentIndex(b, index, 0);
}

bool SelectItemAt(SButtonBar* bar, u32 index) { return SetCurrentIndex(Check(bar), index, 0); }

u32 GetCurrentId(SButtonBar* bar) {
    SButtonBar* b = Check(bar);
    Hold hold(b);
    return b->currentIndex != kButtonBarNone ? At(b, b->currentIndex)->id : 0;
}

// False for every id when nothing is current, even for 0, which GetCurrentId returns in that case.
bool IsCurrentId(SButtonBar* bar, u32 id) {
    SButtonBar* b = Check(bar);
    Hold hold(b);
    return b->currentIndex != kButtonBarNone && At(b, b->currentIndex)->id == id;
}

void Draw(SButtonBar* bar, SImagePort* port, const SRect* update) {
    SButtonBar* b = Check(bar);
    Hold hold(b);
    Need(port);
    Need(update);
    for (u32 i = 0; i < Count(b); ++i) {
        SButtonBarItem* item = At(b, i);
        if (!URect::Overlaps(item->rect, *update)) continue;
        SThemeIconButtonInfo info = {};
        // Being current outranks being disabled: a disabled current item is drawn with state 1.
        info.state = i == b->currentIndex ? 1 : item->enabled ? 0 : 2;
        info.icon = item->data;
        info.font = 0;
        info.text = item->title->text;
        info.length = item->title->len;
        // The picture bit is tested first and wins if both bits are set.
        info.style = (item->state & kBarItemPicture) ? 0x2A : (item->state & kBarItemStatusLight) ? 0x40A : 0x0A;
        UThemeDraw::DrawIconButton(port, &item->rect, &info);
    }
}

// Makes the enabled item under the pointer current, then either opens its menu for the right
// button or starts a drag selection. A disabled item swallows the click; a click on no item leaves
// the selection alone.
void MouseDown(SButtonBar* bar, const SInputEvent* event) {
    SButtonBar* b = Check(bar);
    Hold hold(b);
    Need(event);
    u32 index;
    SButtonBarItem* item = GetItemAtPoint(b, event->x, event->y, &index);
    if (item && !item->enabled) return;
    if (item) {
        SetCurrentIndex(b, index, 1);
        if (!Alive(b)) return;
    }
    if ((event->modifiers & kModRightButton) && b->buildItemMenu.proc) {
        // A currentChanged callback may have chosen another item. On empty space index is
        // kButtonBarNone, so the menu is built, with id 0, only if nothing is current.
        if (b->currentIndex != index || !b->getOrigin.proc) return;
        i32 dx = 0, dy = 0;
        b->getOrigin.proc(b->getOrigin.context, &dx, &dy);
        if (!Alive(b)) return;
        // PopUp wants screen coordinates, so the origin is added to a copy; the builder below
        // still gets the event in the bar's own coordinates.
        SInputEvent moved = *event;
        moved.x += dx;
        moved.y += dy;
        // A second right click on the current item changes no selection, so SetCurrentIndex has
        // not disposed the earlier menu.
        UMenu::Dispose(&b->itemMenu);
        std::unique_ptr<SMenu, SDisposeMenu> menu(UMenu::New(&UButtonBar::HandleItemMenu, b, 0));
        const u32 id = index != kButtonBarNone ? At(b, index)->id : 0;
        b->buildItemMenu.proc(b->buildItemMenu.context, id, menu.get(), event);
        if (!Alive(b)) return;
        if (UMenu::GetItemCount(menu.get()) == 0) return;   // an empty menu is never shown
        // Stored before PopUp, because HandleItemMenu disposes the menu through this field.
        b->itemMenu = menu.release();
        UMenu::PopUp(b->itemMenu, &moved, nullptr, 0);
        return;
    }
    // Set even when the press hit no item, so a drag may begin in a gap; it lasts until MouseUp.
    b->pressed = 1;
}

void MouseUp(SButtonBar* bar, const SInputEvent*) { Check(bar)->pressed = 0; }

void MouseMove(SButtonBar* bar, const SInputEvent* event) {
    SButtonBar* b = Check(bar);
    Hold hold(b);
    Need(event);
    // Selection follows the pointer only during a press, and not while an item menu exists, since
    // changing the current item would dispose that menu.
    if (!b->pressed || b->itemMenu || (event->modifiers & kModRightButton)) return;
    u32 index;
    SButtonBarItem* item = GetItemAtPoint(b, event->x, event->y, &index);
    if (item && item->enabled) SetCurrentIndex(b, index, 1);
}

void MouseEnter(SButtonBar*, const SInputEvent*) {}
void MouseLeave(SButtonBar*, const SInputEvent*) {}
void MouseWheel(SButtonBar*, const SInputEvent*) {}

bool StartHoverTracking(SButtonBar* bar, const SInputEvent* drag) { return TrackMouse(bar, drag); }

// Does no hit test: the callback gets kButtonBarNone, an empty rectangle and the drag event, and
// its answer is returned unchanged. Without a callback the answer is false.
bool TrackMouse(SButtonBar* bar, const SInputEvent* drag) {
    SButtonBar* b = Check(bar);
    Hold hold(b);
    if (!b->trackItem.proc) return false;
    const SRect none = {0, 0, 0, 0};
    return b->trackItem.proc(b->trackItem.context, kButtonBarNone, &none, drag);
}

void ClearHover(SButtonBar* bar) { Check(bar); }

bool ReleaseHover(SButtonBar* bar, const SInputEvent* drag) {
    SButtonBar* b = Check(bar);
    Hold hold(b);
    if (!b->chooseItem.proc) return false;
    return b->chooseItem.proc(b->chooseItem.context, kButtonBarNone, drag, 0);
}

// In this and the following setters a null proc turns the callback off, as each use tests it
// first. Without a getOrigin proc no item menu is opened.
void SetInvalidateCallback(SButtonBar* bar, BarInvalidateProc proc, void* context) {
    Check(bar)->invalidate = {proc, context};
}
void SetGetOriginCallback(SButtonBar* bar, BarGetOriginProc proc, void* context) {
    Check(bar)->getOrigin = {proc, context};
}
void SetCurrentChangedCallback(SButtonBar* bar, BarCurrentChangedProc proc, void* context) {
    Check(bar)->currentChanged = {proc, context};
}
void SetHeightChangedCallback(SButtonBar* bar, BarHeightChangedProc proc, void* context) {
    Check(bar)->heightChanged = {proc, context};
}
void SetItemMenuCallback(SButtonBar* bar, BarBuildItemMenuProc proc, void* context) {
    Check(bar)->buildItemMenu = {proc, context};
}
void SetNotifyCallback(SButtonBar* bar, BarNotifyProc proc, void* context) { Check(bar)->notify = {proc, context}; }
void SetTrackItemCallback(SButtonBar* bar, BarTrackItemProc proc, void* context) {
    Check(bar)->trackItem = {proc, context};
}
void SetChooseItemCallback(SButtonBar* bar, BarChooseItemProc proc, void* context) {
    Check(bar)->chooseItem = {proc, context};
}

// Handler of the item menu: turns the menu's message into one from the bar, with the current
// item's id as context and its index in word5. A change of the current item disposes an open menu,
// so these still name the item that was current when it opened.
void HandleItemMenu(void* context, SViewMessage* message) {
    SButtonBar* b = Check(static_cast<SButtonBar*>(context));
    Need(message);
    // Disposed before notify, whose receiver may dispose the bar; nothing touches the bar after
    // that call. The menu allows being disposed from its handler.
    UMenu::Dispose(&b->itemMenu);
    // Code 10 is the menu's cancel message: the menu is gone and the owner hears nothing.
    if (message->code == 10 || !b->notify.proc) return;
    SViewMessage m = {};
    m.context = b->currentIndex != kButtonBarNone ? At(b, b->currentIndex)->id : 0;
    m.sender = reinterpret_cast<uptr>(b);
    m.command = message->command;
    m.code = kButtonBarMenuCode;
    m.word5 = b->currentIndex;
    m.modifiers = message->modifiers;
    m.itemIndex = message->itemIndex;
    m.itemValue = message->itemValue;
    b->notify.proc(b->notify.context, &m);
}

}  // namespace UButtonBar
