/*
 * Keeps the rows of a list, with a state byte per row and optional item pointers, and turns mouse,
 * key and drag input into selection changes. SetRowSelected and SetSpan flip the selected bits,
 * keep selectedCount in step with them and lead to an invalidate call. MouseDown picks a
 * trackMode, TrackPressedRow applies it while the pointer moves, and MouseUp ends it; the owner
 * hears of the results through notify. Drawing, menu contents and item disposal are left to owner
 * callbacks, and since these may dispose the model, the mouse and key handlers hold it with Busy.
 */
#include "ui/models/UListModel.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "core/UError.h"
#include "core/UMemory.h"
#include "platform/UAppHooks.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UKeyboard.h"

namespace {
constexpr u32 kTag = ModuleTag("L");
constexpr i32 kNone = -1;
// Rows are named by i32 in the interaction fields, and -1 is "none".
constexpr u64 kMaxRows = 0x7FFFFFFF;
constexpr u32 kMenuDismissed = 10;
constexpr u32 kModControlOrCommand = kModControl | kModCommand;
constexpr u32 kModControlAltOrCommand = kModControl | kModAlt | kModCommand;

SListModel* Check(SListModel* m) {
    if (!m || m->magic != kListModelMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return m;
}

void Need(const void* p) {
    if (!p) UError::Throw(ErrCode::InvalidValue);
}

[[noreturn]] void NoSuchRow(u32 line) { UError::ThrowAt(ErrCode::NoSuchItem, kTag, line); }

// Reads the record, so it is meaningful only while a Busy hold keeps a disposed model's memory
// from being freed.
bool Alive(const SListModel* m) { return m->magic == kListModelMagic; }

// Owner callbacks whose failure must not leave the model half-updated: the exception is dropped.
template <class F>
void Dropping(F&& f) {
    UError::RunCaught(f, UError::kSwallowErrors);
}

// Passed both to CallHold and to FreeWhenIdle, so the same cleanup runs whether Dispose or the
// last running operation is the one to let go of the record.
void FreeRecord(SListModel* m) {
    UArray::Free(&m->rowStates);
    UMemory::Free(&m);
}

// Held by every operation that calls out to an owner who may dispose the model meanwhile.
using Busy = UMemory::CallHold<SListModel, &FreeRecord>;

struct MenuDisposer {
    void operator()(SMenu* menu) const { UMenu::Dispose(&menu); }
};
using OwnedMenu = std::unique_ptr<SMenu, MenuDisposer>;

// The state bytes define how many rows there are. Items are optional: items.count is either 0 or
// equal to this, a rule InsertRows enforces and DeleteRows, MoveRows and SwapRows keep by treating
// both arrays alike.
u32 Rows(const SListModel* m) { return m->rowStates.length; }
bool HasItems(const SListModel* m) { return m->items.count != 0; }
// Takes the signed row of an interaction field; kNone fails the first test and a row past the end
// the second.
bool Exists(const SListModel* m, i32 row) { return row >= 0 && u32(row) < Rows(m); }
u8* States(SListModel* m) { return m->rowStates.data; }

i32 Saturate(i64 v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return i32(v);
}

// The 64-bit row keeps the product from wrapping and lets callers ask for the top of the row after
// the last, which is the bottom of a run. With bounds.top 10 and height 20, row 3 starts at 70.
i64 RowTop(const SListModel* m, u64 row) { return i64(m->bounds.top) + i64(row * m->rowHeight); }

SRect RowRect(const SListModel* m, u32 row) {
    const i64 top = RowTop(m, row);
    return {m->bounds.left, Saturate(top), m->bounds.right, Saturate(top + m->rowHeight)};
}

// Rows × height can pass 32 bits only in theory (2^31 rows of 2^20 pixels); it saturates.
u32 ContentHeight(const SListModel* m) {
    // Five rows of 20 pixels give 100, or 101 with the closing line below the last row.
    u64 h = u64(Rows(m)) * m->rowHeight + ((m->flags & ListFlag::ClosingLine) ? 1 : 0);
    return h > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(h);
}

void Invalidate(SListModel* m, const SRect& r) {
    if (m->callbacks.invalidate.proc) m->callbacks.invalidate.proc(m->callbacks.invalidate.context, &r);
}

void* ItemAt(const SListModel* m, u32 row) {
    return row < m->items.count ? reinterpret_cast<void*>(m->items.data[row]) : nullptr;
}

// Invalidate from the top of row to the bottom of the bounds, then report the new content height.
void AfterRowCountChange(SListModel* m, u32 row) {
    const i64 top = RowTop(m, row);
    if (top < m->bounds.bottom) {
        const SRect r = {m->bounds.left, Saturate(top), m->bounds.right, m->bounds.bottom};
        Dropping([&] { Invalidate(m, r); });
    }
    if (m->callbacks.contentHeight.proc) {
        const u32 height = ContentHeight(m);
        Dropping([&] { m->callbacks.contentHeight.proc(m->callbacks.contentHeight.context, height); });
    }
}

// Bit 0 of every state byte in [first, end) set to selected where it differs; the changed span
// widens [*lo, *hi]. The first and the last differing rows are found from both ends, so a change of
// a few rows touches little more; no pass at all when `possible` (how many could differ) is 0.
// Eight bytes per step.
void SetSpan(SListModel* m, u32 first, u32 end, bool selected, u32 possible, u32* lo, u32* hi) {
    static_assert(std::endian::native == std::endian::little, "state bytes are read as little-endian words");
    constexpr u64 kBit0 = 0x0101010101010101ull;
    if (!possible || first >= end) return;
    u8* s = States(m);
    const u64 want = selected ? kBit0 : 0;
    const u8 wantByte = selected ? kRowSelected : 0;
    auto differs = [&](u32 r) { return (s[r] & kRowSelected) != wantByte; };
    u32 low = first;
    for (; low + 8 <= end; low += 8) {
        u64 w;
        std::memcpy(&w, s + low, 8);
        // A word in which no bit 0 differs is skipped; the byte loop below then finds the exact
        // row within the word that stopped the scan, or among the last rows that do not fill a
        // word.
        if ((w ^ want) & kBit0) break;
    }
    while (low < end && !differs(low)) ++low;
    // Nothing to change: selectedCount and the caller's lo and hi stay untouched, which is how
    // InvalidateSpan later knows that no redraw is due.
    if (low == end) return;
    u32 high = end;   // exclusive
    // Row low is known to differ, so the byte loop after this one needs no lower limit of its own:
    // it stops there at the latest.
    for (; high >= low + 8; high -= 8) {
        u64 w;
        std::memcpy(&w, s + high - 8, 8);
        if ((w ^ want) & kBit0) break;
    }
    while (!differs(high - 1)) --high;
    u32 changed = 0, r = low;
    while (r + 8 <= high) {
        // Each byte lane counts its changes; before a lane can overflow the lanes are summed.
        const u32 steps = std::min<u32>(255, (high - r) / 8);
        u8* p = s + r;
        u64 lanes = 0;
        for (u32 i = 0; i < steps; ++i) {
            u64 w;
            std::memcpy(&w, p + 8 * i, 8);
            // Each byte that must change gives a 1 in bit 0, and the XOR below flips just that
            // bit. Wanting selected, 0x02 gives diff 1 and becomes 0x03, while 0x03 gives 0 and
            // stays.
            const u64 diff = (w ^ want) & kBit0;
            lanes += diff;
            w ^= diff;
            std::memcpy(p + 8 * i, &w, 8);
        }
        r += 8 * steps;
        // Adds the eight lanes: neighbours pair up into four 16-bit sums of at most 510, and the
        // multiplication gathers their total in the top 16 bits. The largest, 8 × 255 = 2040,
        // fits.
        changed += u32(((lanes & 0x00FF00FF00FF00FFull) + ((lanes >> 8) & 0x00FF00FF00FF00FFull)) * 0x0001000100010001ull >> 48);
    }
    for (; r < high; ++r)
        if (differs(r)) {
            s[r] ^= kRowSelected;
            ++changed;
        }
    m->selectedCount = selected ? m->selectedCount + changed : m->selectedCount - changed;
    // high is exclusive but *hi names the last changed row, hence the 1. Both only widen, so
    // several SetSpan calls can share one rectangle.
    if (*lo == kNoRow || low < *lo) *lo = low;
    if (*hi == kNoRow || high - 1 > *hi) *hi = high - 1;
}

bool InvalidateSpan(SListModel* m, u32 lo, u32 hi) {
    // kNoRow here means that SetSpan changed nothing, so false also serves callers as "selection
    // unchanged". Otherwise one rectangle covers lo to hi, unchanged rows between them included:
    // rows 2 and 5 of height 20 redraw 80 pixels.
    if (lo == kNoRow) return false;
    const SRect r = {m->bounds.left, Saturate(RowTop(m, lo)), m->bounds.right, Saturate(RowTop(m, u64(hi) + 1))};
    Invalidate(m, r);
    return true;
}

// Selects [first, first + count) and deselects every other row; one rectangle redrawn.
bool SelectOnly(SListModel* m, u32 first, u32 count) {
    const u32 rows = Rows(m);
    u32 lo = kNoRow, hi = kNoRow;
    // The run is selected first, so anything selectedCount holds beyond count lies outside it, and
    // that surplus tells the two passes below how much is left to clear. With rows 1 and 7
    // selected, selecting 7 alone changes nothing here, leaves a surplus of 1, clears row 1 in the
    // first pass and skips the second.
    SetSpan(m, first, first + count, true, count, &lo, &hi);
    // Rows outside the run are visited only while selected ones remain there.
    if (m->selectedCount > count) SetSpan(m, 0, first, false, m->selectedCount - count, &lo, &hi);
    if (m->selectedCount > count) SetSpan(m, first + count, rows, false, m->selectedCount - count, &lo, &hi);
    return InvalidateSpan(m, lo, hi);
}

u32 Clamp(const SListModel* m, u32 first, u32 count) {
    // first must not lie past the last row, or the subtraction wraps. Comparing with what is left
    // avoids adding first and count, so kNoRow works as "to the end": 10 rows and first 7 give 3.
    const u32 left = Rows(m) - first;
    return count > left ? left : count;
}

u32 FirstSelected(const SListModel* m) {
    // The count saves scanning a whole list in which nothing is selected.
    if (!m->selectedCount) return kNoRow;
    const u8* s = m->rowStates.data;
    for (u32 r = 0, n = Rows(m); r < n; ++r)
        if (s[r] & kRowSelected) return r;
    return kNoRow;
}

u32 LastSelected(const SListModel* m) {
    if (!m->selectedCount) return kNoRow;
    const u8* s = m->rowStates.data;
    for (u32 r = Rows(m); r-- > 0;)
        if (s[r] & kRowSelected) return r;
    return kNoRow;
}

// Rows at or after `at` move by delta; rows inside a deleted run are gone.
void ShiftRow(i32* row, u32 at, u32 count, bool inserted) {
    // With at 3 and count 2: on insertion row 3 becomes 5; on deletion row 4 becomes kNone and row
    // 6 becomes 4. Row 2 stays in both cases.
    if (*row < 0 || u32(*row) < at) return;
    if (inserted) *row += i32(count);
    else if (u32(*row) < at + count) *row = kNone;
    else *row -= i32(count);
}

void ShiftInteractionRows(SListModel* m, u32 at, u32 count, bool inserted) {
    ShiftRow(&m->pressRow, at, count, inserted);
    ShiftRow(&m->hoverRow, at, count, inserted);
    ShiftRow(&m->trackRow, at, count, inserted);
    ShiftRow(&m->anchorRow, at, count, inserted);
    const i32 menuRow = m->rowMenuRow;
    ShiftRow(&m->rowMenuRow, at, count, inserted);
    // The row the menu was opened for is gone, so a choice from it would have no target; the menu
    // is closed. A menu opened on empty space has row kNone already and stays.
    if (menuRow >= 0 && m->rowMenuRow < 0) UMenu::Dispose(&m->rowMenu);
}

void Notify(SListModel* m, u32 code, u32 row, u32 modifiers) {
    if (!m->callbacks.notify.proc) return;
    SViewMessage message = {};
    message.context = reinterpret_cast<uptr>(m->callbacks.notify.context);
    message.sender = reinterpret_cast<uptr>(m);
    message.code = code;
    message.word5 = row;
    message.modifiers = modifiers;
    m->callbacks.notify.proc(m->callbacks.notify.context, &message);
}

bool DeselectAll(SListModel* m) { return UListModel::SetRowsSelected(m, 0, kNoRow, false); }

// The pointer is no longer on hoverRow. True when that counts as a selection change.
bool LeaveHoverRow(SListModel* m) {
    m->hoverRow = kNone;
    // In a hover list the selection is the hover, so leaving the row clears it. In push-button
    // mode the pressed row only pops up until the pointer returns, which is not reported as a
    // change.
    if (m->flags & ListFlag::Hover) return DeselectAll(m);
    if (m->trackMode == ListTrack::PushButton && Exists(m, m->pressRow))
        UListModel::SetRowSelected(m, u32(m->pressRow), false);
    return false;
}

// Stretches or shrinks the selection to reach row and makes the opposite end the anchor for a
// following drag. With rows 3 to 5 selected, row 8 gives 3 to 8 (anchor 3), row 1 gives 1 to 5
// (anchor 5), and row 4 gives 3 to 4 (anchor 3). Gaps between the new ends are filled.
bool Extend(SListModel* m, u32 row) {
    const u32 first = FirstSelected(m), last = LastSelected(m);
    bool changed;
    if (first == kNoRow) {
        changed = UListModel::SetRowSelected(m, row, true);
        m->anchorRow = i32(row);
    } else if (row > last) {
        changed = UListModel::SetRangeSelected(m, first, row, true);
        m->anchorRow = i32(first);
    } else if (row < first) {
        changed = UListModel::SetRangeSelected(m, row, last, true);
        m->anchorRow = i32(last);
    } else {
        changed = UListModel::SetRangeSelected(m, first, row, true);
        if (row < last) changed |= UListModel::SetRangeSelected(m, row + 1, last, false);
        m->anchorRow = i32(first);
    }
    m->trackMode = ListTrack::Extend;
    return changed;
}

bool Toggle(SListModel* m, u32 row) {
    const bool selected = UListModel::IsRowSelected(m, row);
    // The first row decides for the whole drag: rows the pointer reaches next are all added or all
    // removed, whatever their own state.
    m->trackMode = selected ? ListTrack::Remove : ListTrack::Add;
    return UListModel::SetRowSelected(m, row, !selected);
}

// Double-click report: the change of step 2 first, then the row; the press changes nothing more.
void ReportDoubleClick(SListModel* m, u32 row, bool changed, u32 modifiers) {
    if ((m->flags & ListFlag::ReportChanges) && changed && m->callbacks.notify.proc) {
        Notify(m, ListCode::SelectionChanged, kNoRow, modifiers);
        // The owner may dispose the model on the first message; the hold taken in MouseDown makes
        // this test possible.
        if (!Alive(m)) return;
    }
    Notify(m, ListCode::DoubleClicked, row, modifiers);
}

// False when an empty menu was thrown away: the mouse-down then ends without a report.
bool OpenRowMenu(SListModel* m, u32 row, const SInputEvent* event) {
    i32 dx = 0, dy = 0;
    m->callbacks.getOrigin.proc(m->callbacks.getOrigin.context, &dx, &dy);
    if (!Alive(m)) return false;
    SInputEvent moved = *event;
    moved.x += dx;
    moved.y += dy;
    UMenu::Dispose(&m->rowMenu);
    m->rowMenuRow = kNone;
    // From here the menu belongs to this function, and an early return or an exception in the
    // owner's callback disposes it.
    OwnedMenu menu(UMenu::New(&UListModel::HandleRowMenu, m, 0));
    m->callbacks.buildRowMenu.proc(m->callbacks.buildRowMenu.context, row == kNoRow ? nullptr : ItemAt(m, row), row,
                                   menu.get(), event);
    if (!Alive(m) || UMenu::GetItemCount(menu.get()) == 0) return false;
    UMenu::PopUp(menu.get(), &moved, nullptr, 0);
    if (!Alive(m)) return false;
    // Only a menu that was shown passes to the model, where Dispose, HandleRowMenu or the deletion
    // of its row closes it.
    m->rowMenu = menu.release();
    m->rowMenuRow = i32(row);
    return true;
}

}  // namespace

namespace UListModel {

// ---- life cycle, geometry and flags ----

SListModel* New(const SRect* bounds, u32 flags) {
    Need(bounds);
    auto* m = static_cast<SListModel*>(UMemory::AllocClear(sizeof(SListModel)));
    m->bounds = *bounds;
    m->flags = flags;
    m->active = 1;
    // The cleared block would make these 0, which names the first row, so they are set to kNone
    // explicitly.
    m->pressRow = m->hoverRow = m->trackRow = m->anchorRow = m->rowMenuRow = kNone;
    m->magic = kListModelMagic;
    return m;
}

void Dispose(SListModel** ref) {
    if (!ref || !*ref) return;
    SListModel* m = *ref;
    *ref = nullptr;
    if (m->magic != kListModelMagic) return;
    // Items are handed back first, from an array the model no longer holds.
    SWordArray items = m->items;
    // The model drops its items before the callbacks run, so an owner that looks at the model from
    // one finds no item that is already handed back.
    m->items = SWordArray{};
    std::unique_ptr<SWordArray, void (*)(SWordArray*)> owned(&items, &UArray::FreeWords);
    if (m->callbacks.disposeItem.proc)
        for (u32 i = 0; i < items.count; ++i) {
            void* item = reinterpret_cast<void*>(items.data[i]);
            // One failing callback does not keep the remaining items from being handed back; empty
            // slots are passed over.
            if (item) Dropping([&] { m->callbacks.disposeItem.proc(m->callbacks.disposeItem.context, item, i); });
        }
    owned.reset();
    if (m->callbacks.disposed.proc) Dropping([&] { m->callbacks.disposed.proc(m->callbacks.disposed.context); });
    // Magic stays valid through the callbacks above, so they can still call the model; from here
    // on Check rejects it, and running operations see it as gone.
    m->magic = 0;
    UMenu::Dispose(&m->rowMenu);
    UArray::Free(&m->rowStates);
    UMemory::FreeWhenIdle<SListModel, &FreeRecord>(m);
}

void SetBounds(SListModel* m, const SRect* bounds) {
    Check(m);
    Need(bounds);
    m->bounds = *bounds;
}

void GetBounds(SListModel* m, SRect* out) {
    Check(m);
    Need(out);
    *out = m->bounds;
}

i32 GetWidth(SListModel* m) { return Saturate(i64(Check(m)->bounds.right) - m->bounds.left); }
u32 GetContentHeight(SListModel* m) { return ContentHeight(Check(m)); }
void SetFlags(SListModel* m, u32 flags) { Check(m)->flags = flags; }
u32 GetFlags(SListModel* m) { return Check(m)->flags; }

bool SetRowHeight(SListModel* m, u32 height) {
    Check(m);
    if (height == m->rowHeight) return false;
    if (height > kMaxRowHeight) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
    m->rowHeight = height;
    if (Rows(m)) {
        Invalidate(m, m->bounds);
        if (m->callbacks.contentHeight.proc) m->callbacks.contentHeight.proc(m->callbacks.contentHeight.context, ContentHeight(m));
    }
    return true;
}

u32 GetRowHeight(SListModel* m) { return Check(m)->rowHeight; }

bool SetActive(SListModel* m, bool active) {
    Check(m);
    if (bool(m->active) == active) return false;
    m->active = active ? 1 : 0;
    // The active flag reaches drawRow with each row, but a redraw is asked for just the span from
    // the first to the last selected row.
    if (m->callbacks.invalidate.proc && m->selectedCount) InvalidateSpan(m, FirstSelected(m), LastSelected(m));
    return true;
}

bool IsActive(SListModel* m) { return Check(m)->active != 0; }

// ---- rows and items ----

u32 InsertRows(SListModel* m, u32 row, void* const* items, u32 count, u32 height) {
    Check(m);
    const u32 rows = Rows(m);
    // A row past the end appends, so the returned row may differ from the one asked for.
    if (row > rows) row = rows;
    if (count == 0) return row;
    if (height > kMaxRowHeight) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
    // One height serves the whole list: an empty list takes over the given height further down, a
    // filled one accepts no other. This and the checks around it come before the first change, so
    // a refused call leaves the model untouched.
    if (rows && height != m->rowHeight) UError::ThrowAt(ErrCode::Unimplemented, kTag, __LINE__);
    if (u64(rows) + count > kMaxRows) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
    // Items are all or nothing: a list that has them needs them for new rows, and rows without
    // items cannot be joined by rows with them.
    if (!items && HasItems(m)) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (items && rows && !HasItems(m)) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // State 0 means neither selected nor disabled, so selectedCount stays right without a change.
    UArray::InsertByteRun(&m->rowStates, row, count, 0);
    if (items) {
        // A failed item insertion takes its state bytes out again.
        struct Undo {
            SByteArray* states;
            u32 row, count;
            bool armed = true;
            ~Undo() {
                if (armed) UArray::DeleteBytes(states, row, count);
            }
        } undo{&m->rowStates, row, count};
        UArray::InsertWords(&m->items, row, reinterpret_cast<const uptr*>(items), count);
        undo.armed = false;
    }
    m->rowHeight = height;
    // Rows remembered from the interaction are moved before the owner is called, so code reached
    // from its callbacks finds hover, press and menu rows that fit the new count.
    ShiftInteractionRows(m, row, count, true);
    AfterRowCountChange(m, row);
    return row;
}

bool DeleteRows(SListModel* m, u32 row, u32 count) {
    Check(m);
    if (row >= Rows(m)) return false;
    count = Clamp(m, row, count);
    if (count == 0) return false;
    if (m->callbacks.disposeItem.proc && HasItems(m))
        for (u32 r = row; r < row + count; ++r) {
            void* item = ItemAt(m, r);
            if (item) Dropping([&] { m->callbacks.disposeItem.proc(m->callbacks.disposeItem.context, item, r); });
        }
    u32 gone = 0;
    // Counted before the bytes go, since selectedCount would otherwise include rows that no longer
    // exist. kRowSelected is bit 0, so each selected row adds 1.
    for (u32 r = row; r < row + count; ++r) gone += States(m)[r] & kRowSelected;
    m->selectedCount -= gone;
    UArray::DeleteBytes(&m->rowStates, row, count);
    if (HasItems(m)) UArray::RemoveWords(&m->items, row, count);
    ShiftInteractionRows(m, row, count, false);
    AfterRowCountChange(m, row);
    return true;
}

bool DeleteRow(SListModel* m, u32 row, void** itemOut) {
    Check(m);
    // Read first, because the deletion takes the item out of the list; a disposeItem callback
    // still receives it.
    if (itemOut) *itemOut = ItemAt(m, row);
    return DeleteRows(m, row, 1);
}

bool DeleteItem(SListModel* m, void* item, u32* rowOut) {
    Check(m);
    const i32 at = UArray::IndexOfWord(&m->items, reinterpret_cast<uptr>(item));
    if (rowOut) *rowOut = at < 0 ? kNoRow : u32(at);
    return at >= 0 && DeleteRows(m, u32(at), 1);
}

void MoveRows(SListModel* m, u32 to, u32 from, u32 count) {
    Check(m);
    if (count == 0) return;
    const u32 final = UArray::MoveBytes(&m->rowStates, to, from, count);
    if (final == from) return;
    if (HasItems(m)) UArray::MoveWords(&m->items, final, from, count);
    // The redraw spans the old and the new place and what was pushed aside between them: two rows
    // moved from 2 to 6 redraw rows 2 to 7.
    const u32 lo = final < from ? final : from, hi = final < from ? from : final;
    InvalidateRows(m, lo, hi - lo + count);
}

void SwapRows(SListModel* m, u32 a, u32 b, u32 count) {
    Check(m);
    if (count == 0) return;
    UArray::SwapBytes(&m->rowStates, a, b, count);
    if (HasItems(m)) UArray::SwapWords(&m->items, a, b, count);
    const u32 lo = a < b ? a : b, hi = a < b ? b : a;
    InvalidateRows(m, lo, hi - lo + count);
}

bool SortItems(SListModel* m, ListItemCompare compare, void* context) {
    Check(m);
    Need(reinterpret_cast<const void*>(compare));
    if (!HasItems(m)) return false;
    UArray::SortWords(&m->items, compare, context);
    InvalidateRows(m, 0, kNoRow);
    return true;
}

bool SearchItems(SListModel* m, void* key, u32* indexOut, ListItemCompare compare, void* context) {
    Check(m);
    Need(reinterpret_cast<const void*>(compare));
    u32 index = 0;
    const bool found = UArray::SearchWords(&m->items, reinterpret_cast<uptr>(key), &index, compare, context);
    if (indexOut) *indexOut = index;
    return found;
}

u32 ResortRow(SListModel* m, u32 row, ListItemCompare compare, void* context) {
    Check(m);
    Need(reinterpret_cast<const void*>(compare));
    if (row >= m->items.count) NoSuchRow(__LINE__);
    const u32 to = UArray::ResortWord(&m->items, row, compare, context);
    // The state byte travels with its item, so selection and flags stay on the same item. For a
    // move from row 7 to 2, rows 2 to 7 are redrawn.
    UArray::MoveBytes(&m->rowStates, to, row, 1);
    InvalidateRange(m, row, to);
    return to;
}

u32 GetRowCount(SListModel* m) { return Rows(Check(m)); }
bool IsValidRow(SListModel* m, u32 row) { return row < Rows(Check(m)); }

bool FindItem(SListModel* m, void* item, u32* rowOut) {
    Check(m);
    const i32 at = UArray::IndexOfWord(&m->items, reinterpret_cast<uptr>(item));
    if (rowOut) *rowOut = at < 0 ? kNoRow : u32(at);
    return at >= 0;
}

void SetItem(SListModel* m, u32 row, void* item) {
    Check(m);
    if (row >= m->items.count) NoSuchRow(__LINE__);
    // Replaces the pointer alone: the old item is not given to disposeItem and no redraw is asked
    // for.
    m->items.data[row] = reinterpret_cast<uptr>(item);
}

void* GetItemChecked(SListModel* m, u32 row) {
    Check(m);
    if (row >= m->items.count) NoSuchRow(__LINE__);
    return ItemAt(m, row);
}

void* GetItem(SListModel* m, u32 row) { return ItemAt(Check(m), row); }

u32 GetItemRow(SListModel* m, void* item) {
    Check(m);
    const i32 at = UArray::IndexOfWord(&m->items, reinterpret_cast<uptr>(item));
    if (at < 0) NoSuchRow(__LINE__);
    return u32(at);
}

void* const* GetItems(SListModel* m, u32* countOut) {
    Check(m);
    if (countOut) *countOut = m->items.count;
    // Points into the model's own array, so inserting or deleting rows can leave the pointer
    // stale.
    return reinterpret_cast<void* const*>(m->items.data);
}

// ---- row state and selection ----

bool SetRowSelected(SListModel* m, u32 row, bool selected) {
    Check(m);
    if (row >= Rows(m)) NoSuchRow(__LINE__);
    u8& s = States(m)[row];
    if (bool(s & kRowSelected) == selected) return false;
    s ^= kRowSelected;
    // Adding u32(-1) subtracts 1 by unsigned wraparound.
    m->selectedCount += selected ? 1 : u32(-1);
    InvalidateRow(m, row);
    return true;
}

bool IsRowSelected(SListModel* m, u32 row) {
    Check(m);
    return row < Rows(m) && (States(m)[row] & kRowSelected);
}

bool IsItemSelected(SListModel* m, void* item) {
    Check(m);
    const i32 at = UArray::IndexOfWord(&m->items, reinterpret_cast<uptr>(item));
    return at >= 0 && IsRowSelected(m, u32(at));
}

bool SelectOnlyRow(SListModel* m, u32 row) {
    Check(m);
    if (row >= Rows(m)) NoSuchRow(__LINE__);
    return SelectOnly(m, row, 1);
}

bool SelectOnlyRows(SListModel* m, u32 first, u32 count) {
    Check(m);
    if (first >= Rows(m)) return false;
    return SelectOnly(m, first, Clamp(m, first, count));
}

bool SelectOnlyRange(SListModel* m, u32 a, u32 b) {
    const u32 lo = a < b ? a : b, hi = a < b ? b : a;
    return SelectOnlyRows(m, lo, hi - lo + 1);
}

bool SetRowsSelected(SListModel* m, u32 first, u32 count, bool selected) {
    Check(m);
    if (first >= Rows(m)) return false;
    count = Clamp(m, first, count);
    u32 lo = kNoRow, hi = kNoRow;
    // The bound on possible changes lets SetSpan return at once: selecting in a fully selected
    // list gives 0, as does deselecting in one with no selection.
    SetSpan(m, first, first + count, selected, selected ? Rows(m) - m->selectedCount : m->selectedCount, &lo, &hi);
    return InvalidateSpan(m, lo, hi);
}

bool SetRangeSelected(SListModel* m, u32 a, u32 b, bool selected) {
    const u32 lo = a < b ? a : b, hi = a < b ? b : a;
    return SetRowsSelected(m, lo, hi - lo + 1, selected);
}

u32 GetFirstSelectedRow(SListModel* m) { return FirstSelected(Check(m)); }
u32 GetLastSelectedRow(SListModel* m) { return LastSelected(Check(m)); }

void* GetFirstSelectedItem(SListModel* m) {
    const u32 r = FirstSelected(Check(m));
    return r == kNoRow ? nullptr : ItemAt(m, r);
}

void* GetLastSelectedItem(SListModel* m) {
    const u32 r = LastSelected(Check(m));
    return r == kNoRow ? nullptr : ItemAt(m, r);
}

u32 GetSelectedCount(SListModel* m) { return Check(m)->selectedCount; }

bool GetNextRow(SListModel* m, u32* row, void** itemOut, u8* selectedOut) {
    Check(m);
    Need(row);
    *row = *row == kNoRow ? 0 : *row + 1;
    // The row is a cursor: kNoRow starts at row 0, and at the end it is left at the row count,
    // with a null item.
    const bool found = *row < Rows(m);
    if (itemOut) *itemOut = found ? ItemAt(m, *row) : nullptr;
    if (selectedOut) *selectedOut = found ? (States(m)[*row] & kRowSelected) : 0;
    return found;
}

bool GetPrevRow(SListModel* m, u32* row, void** itemOut, u8* selectedOut) {
    Check(m);
    Need(row);
    // Going backwards, kNoRow or another row past the end starts at the last row: with 5 rows the
    // calls give 4, 3, 2, 1, 0 and then false.
    const u32 r = *row < Rows(m) ? *row : Rows(m);
    if (r == 0) {
        *row = 0;
        if (itemOut) *itemOut = nullptr;
        if (selectedOut) *selectedOut = 0;
        return false;
    }
    *row = r - 1;
    if (itemOut) *itemOut = ItemAt(m, *row);
    if (selectedOut) *selectedOut = States(m)[*row] & kRowSelected;
    return true;
}

bool GetNextSelectedRow(SListModel* m, u32* row, void** itemOut) {
    Check(m);
    Need(row);
    const u32 rows = Rows(m);
    bool found = false;
    // The search starts after the cursor, so each call moves on; without a match the cursor
    // becomes the row count, for which ItemAt gives null.
    u32 r = *row == kNoRow ? 0 : *row + 1;
    if (m->selectedCount)
        for (; r < rows; ++r)
            if (States(m)[r] & kRowSelected) {
                found = true;
                break;
            }
    *row = found ? r : rows;
    if (itemOut) *itemOut = ItemAt(m, *row);
    return found;
}

bool GetPrevSelectedRow(SListModel* m, u32* row, void** itemOut) {
    Check(m);
    Need(row);
    u32 r = *row < Rows(m) ? *row : Rows(m);
    bool found = false;
    // The loop tests before it decrements, so the row at the cursor is itself skipped and row 0 is
    // still visited.
    if (m->selectedCount)
        while (r-- > 0)
            if (States(m)[r] & kRowSelected) {
                found = true;
                break;
            }
    *row = found ? r : 0;
    if (itemOut) *itemOut = ItemAt(m, *row);
    return found;
}

bool GetNextSelectedOrGivenRow(SListModel* m, u32 given, u32* row, void** itemOut) {
    Check(m);
    if (m->selectedCount) return GetNextSelectedRow(m, row, itemOut);
    Need(row);
    // With nothing selected the given row is delivered once: the cursor starts as kNoRow, then
    // holds given, so the next call fails this test and ends the loop.
    if (*row == kNoRow && given < Rows(m)) {
        *row = given;
        if (itemOut) *itemOut = ItemAt(m, given);
        return true;
    }
    if (itemOut) *itemOut = nullptr;
    return false;
}

bool GetPrevSelectedOrGivenRow(SListModel* m, u32 given, u32* row, void** itemOut) {
    Check(m);
    if (m->selectedCount) return GetPrevSelectedRow(m, row, itemOut);
    Need(row);
    if (*row == kNoRow && given < Rows(m)) {
        *row = given;
        if (itemOut) *itemOut = ItemAt(m, given);
        return true;
    }
    if (itemOut) *itemOut = nullptr;
    return false;
}

bool GetSelectionBounds(SListModel* m, SRect* out) {
    Check(m);
    Need(out);
    *out = {};
    if (!m->selectedCount) return false;
    const u32 first = FirstSelected(m), last = LastSelected(m);
    *out = {m->bounds.left, Saturate(RowTop(m, first)), m->bounds.right, Saturate(RowTop(m, u64(last) + 1))};
    return true;
}

u32 GetSelectedRowRects(SListModel* m, SRect* rects, u32 max, SRect* unionOut) {
    Check(m);
    if (max) Need(rects);
    u32 written = 0;
    // Kept unsaturated, so that runs far down whose edges saturate to the same coordinate are not
    // taken for neighbours.
    i64 runBottom = 0;
    const u32 rows = Rows(m);
    for (u32 r = 0; r < rows && m->selectedCount; ++r) {
        if (!(States(m)[r] & kRowSelected)) continue;
        const i64 top = RowTop(m, r);
        // A row that starts where the last rectangle ends extends it. With height 20 and
        // bounds.top 0, selected rows 1, 2 and 5 give 20 to 60 and 100 to 120.
        if (written && top <= runBottom) {
            runBottom = top + m->rowHeight;
            rects[written - 1].bottom = Saturate(runBottom);
            continue;
        }
        // Tested only when a new run begins, so the last rectangle that fits still grows to its
        // full run.
        if (written == max) break;
        runBottom = top + m->rowHeight;
        rects[written++] = {m->bounds.left, Saturate(top), m->bounds.right, Saturate(runBottom)};
    }
    if (unionOut) {
        *unionOut = {};
        if (written) *unionOut = {rects[0].left, rects[0].top, rects[0].right, rects[written - 1].bottom};
    }
    return written;
}

bool SetRowEnabled(SListModel* m, u32 row, bool enabled) {
    Check(m);
    if (row >= Rows(m)) NoSuchRow(__LINE__);
    u8& s = States(m)[row];
    const u8 now = enabled ? u8(s & ~kRowDisabled) : u8(s | kRowDisabled);
    if (now == s) return false;
    s = now;
    InvalidateRow(m, row);
    return true;
}

bool IsRowEnabled(SListModel* m, u32 row) {
    Check(m);
    // A row that does not exist counts as enabled.
    return row >= Rows(m) || !(States(m)[row] & kRowDisabled);
}

bool SetRowFlags(SListModel* m, u32 row, u32 flags, u32 redraw) {
    Check(m);
    if (row >= Rows(m)) NoSuchRow(__LINE__);
    u8& s = States(m)[row];
    // Replaces all client bits at once but keeps selected and disabled: changing bit 0 here would
    // put selectedCount out of step.
    const u8 now = u8((flags & kRowClientFlags) | (s & (kRowSelected | kRowDisabled)));
    if (now == s) return false;
    s = now;
    if (redraw & 1) InvalidateRow(m, row);
    return true;
}

bool ChangeRowFlags(SListModel* m, u32 row, u32 mask, u32 values, u32 redraw) {
    Check(m);
    if (row >= Rows(m)) NoSuchRow(__LINE__);
    u8& s = States(m)[row];
    const u32 bits = mask & kRowClientFlags;
    // Bits in mask but not in values are cleared; client bits outside mask stay.
    const u8 now = u8((s & ~bits) | (values & bits));
    if (now == s) return false;
    s = now;
    if (redraw & 1) InvalidateRow(m, row);
    return true;
}

u8 GetRowState(SListModel* m, u32 row) {
    Check(m);
    return row < Rows(m) ? States(m)[row] : 0;
}

// ---- geometry, invalidation and drawing ----

void GetRowRect(SListModel* m, u32 row, SRect* out) {
    Check(m);
    Need(out);
    if (row >= Rows(m)) NoSuchRow(__LINE__);
    *out = RowRect(m, row);
}

u32 GetRowAtPoint(SListModel* m, const SPoint* point) {
    Check(m);
    Need(point);
    // The right edge is exclusive. The bottom of the bounds is not tested; a point below the rows
    // fails at the row count.
    if (point->x < m->bounds.left || point->x >= m->bounds.right || point->y < m->bounds.top) return kNoRow;
    // A zero row height holds no pixel: nothing is hit.
    if (!Rows(m) || !m->rowHeight) return kNoRow;
    // With top 10 and height 20, y 69 gives 59 / 20 = row 2 and y 70 gives row 3.
    const u64 row = u64(i64(point->y) - m->bounds.top) / m->rowHeight;
    return row < Rows(m) ? u32(row) : kNoRow;
}

bool InvalidateRow(SListModel* m, u32 row) {
    Check(m);
    if (row >= Rows(m)) return false;
    Invalidate(m, RowRect(m, row));
    return true;
}

bool InvalidateItem(SListModel* m, void* item) {
    u32 row;
    return FindItem(m, item, &row) && InvalidateRow(m, row);
}

bool InvalidateRows(SListModel* m, u32 first, u32 count) {
    Check(m);
    if (first >= Rows(m)) return false;
    count = Clamp(m, first, count);
    if (!count) return false;
    InvalidateSpan(m, first, first + count - 1);
    return true;
}

bool InvalidateRange(SListModel* m, u32 a, u32 b) {
    const u32 lo = a < b ? a : b, hi = a < b ? b : a;
    return InvalidateRows(m, lo, hi - lo + 1);
}

bool InvalidateRowPart(SListModel* m, u32 row, const SRect* part) {
    Check(m);
    Need(part);
    if (row >= Rows(m)) return false;
    const SRect rr = RowRect(m, row);
    // The part is relative to the row's top left corner. For a row at 40 to 60, a part from 5 to
    // 30 becomes 45 to 70 and is clipped to 60; a part wholly outside redraws nothing but still
    // returns true.
    const SRect moved = {Saturate(i64(part->left) + rr.left), Saturate(i64(part->top) + rr.top),
                         Saturate(i64(part->right) + rr.left), Saturate(i64(part->bottom) + rr.top)};
    SRect r;
    if (URect::Intersect(&r, moved, rr)) Invalidate(m, r);
    return true;
}

bool InvalidateItemPart(SListModel* m, void* item, const SRect* part) {
    u32 row;
    return FindItem(m, item, &row) && InvalidateRowPart(m, row, part);
}

void RevealRow(SListModel* m, u32 row, u32 alignFlags) {
    Check(m);
    if (row >= Rows(m) || !m->callbacks.revealRect.proc) return;
    const SRect r = RowRect(m, row);
    m->callbacks.revealRect.proc(m->callbacks.revealRect.context, &r, alignFlags);
}

void Draw(SListModel* m, SImagePort* port, const SRect* updateRect) {
    Check(m);
    const u32 rows = Rows(m);
    if (!port || !updateRect || !m->callbacks.drawRow.proc || !rows || !m->rowHeight) return;
    const i64 top = m->bounds.top, h = m->rowHeight;
    i64 y = updateRect->top;
    // The closing line under the last row belongs to the last row.
    if ((m->flags & ListFlag::ClosingLine) && y == top + i64(rows) * h) --y;
    const i64 first = y > top ? (y - top) / h : 0;
    if (first >= rows) return;
    const i64 bottom = updateRect->bottom < m->bounds.bottom ? updateRect->bottom : m->bounds.bottom;
    // Stops an update that ends above the rows; a slightly negative difference would divide to 0
    // and draw row 0 needlessly.
    if (bottom - 1 < top) return;
    // The bottom edge is exclusive, hence the 1: an update ending at 40 with top 0 and height 20
    // gives 39 / 20 = row 1, not row 2.
    i64 last = (bottom - 1 - top) / h;
    if (last >= rows) last = rows - 1;
    const u32 active = m->active ? kRowDrawActive : 0;
    for (i64 r = first; r <= last; ++r) {
        const SRect rr = RowRect(m, u32(r));
        m->callbacks.drawRow.proc(m->callbacks.drawRow.context, ItemAt(m, u32(r)), u32(r), States(m)[r] | active, port,
                                  &rr, updateRect);
    }
}

void DrawRowNow(SListModel* m, u32 row, SImagePort* port, const SRect* rowRect, const SRect* updateRect) {
    Check(m);
    if (!port || row >= Rows(m) || !m->callbacks.drawRow.proc) return;
    const u32 state = States(m)[row] | (m->active ? kRowDrawActive : 0);
    m->callbacks.drawRow.proc(m->callbacks.drawRow.context, ItemAt(m, row), row, state, port, rowRect, updateRect);
}

bool IsPopupMenuOpen(SListModel* m) { return Check(m)->rowMenu != nullptr; }

// ---- callbacks ----

#define ZQW_LIST_SETTER(Name, field, Proc)                   \
    void Name(SListModel* m, Proc proc, void* context) {     \
        Check(m)->callbacks.field = {proc, context};         \
    }
// Each setter replaces procedure and context together. A null procedure switches the callback off,
// since the code tests proc before it calls.
ZQW_LIST_SETTER(SetInvalidateCallback, invalidate, ListInvalidateProc)
ZQW_LIST_SETTER(SetDrawRowCallback, drawRow, ListDrawRowProc)
ZQW_LIST_SETTER(SetNotifyCallback, notify, ListNotifyProc)
ZQW_LIST_SETTER(SetRevealRectCallback, revealRect, ListRevealRectProc)
ZQW_LIST_SETTER(SetRowMenuCallback, buildRowMenu, ListBuildRowMenuProc)
ZQW_LIST_SETTER(SetGetOriginCallback, getOrigin, ListGetOriginProc)
ZQW_LIST_SETTER(SetDisposedCallback, disposed, ListDisposedProc)
ZQW_LIST_SETTER(SetDisposeItemCallback, disposeItem, ListDisposeItemProc)
ZQW_LIST_SETTER(SetTrackRowCallback, trackRow, ListTrackRowProc)
ZQW_LIST_SETTER(SetChooseRowCallback, chooseRow, ListChooseRowProc)
ZQW_LIST_SETTER(SetReservedCallback, reserved, ListReservedProc)
ZQW_LIST_SETTER(SetUnhandledKeyCallback, unhandledKey, ListUnhandledKeyProc)
ZQW_LIST_SETTER(SetContentHeightCallback, contentHeight, ListContentHeightProc)
#undef ZQW_LIST_SETTER

// ---- input ----

void HandleMouse(SListModel* m, u32 eventType, const SInputEvent* event) {
    Check(m);
    switch (eventType) {
    case kEventMouseDown: MouseDown(m, event); break;
    case kEventMouseUp: MouseUp(m, event); break;
    case kEventMouseEnter: MouseEnter(m, event); break;
    case kEventMouseLeave: MouseLeave(m, event); break;
    case kEventMouseMove: MouseMove(m, event); break;
    default: break;
    }
}

bool TrackPressedRow(SListModel* m, u32 row, const SInputEvent* event) {
    Check(m);
    const u32 f = m->flags;
    if (f & ListFlag::NoSelection) return false;
    const bool exists = row < Rows(m);
    // A hover list follows the pointer without a pressed button, which is why this comes before
    // the mousePressed test.
    if (f & ListFlag::Hover) return exists && SelectOnlyRow(m, row);
    if (!m->mousePressed) return false;
    switch (m->trackMode) {
    case ListTrack::SelectOnly: return exists && SelectOnlyRow(m, row);
    case ListTrack::Add: return exists && SetRowSelected(m, row, true);
    case ListTrack::Remove: return exists && SetRowSelected(m, row, false);
    case ListTrack::Extend:
        // The selection becomes exactly the rows between the anchor and the pointer, so it shrinks
        // again when the pointer turns back; if the anchor row was deleted meanwhile, nothing
        // changes.
        if (!exists || !Exists(m, m->anchorRow)) return false;
        return SelectOnlyRange(m, u32(m->anchorRow), row);
    case ListTrack::DragReady:
        Need(event);
        // More than 3 pixels from the press point on either axis ends this mode: from x 10, x 13
        // still waits and x 14 leaves it. The selection is not touched.
        if (Exists(m, m->pressRow) && (i64(event->x) - m->pressPoint.x > 3 || i64(m->pressPoint.x) - event->x > 3 ||
                                       i64(event->y) - m->pressPoint.y > 3 || i64(m->pressPoint.y) - event->y > 3))
            m->trackMode = ListTrack::None;
        return false;
    case ListTrack::PushButton:
        // The pressed row alone is affected: selected while the pointer is on it, deselected while
        // it is over another row.
        return Exists(m, m->pressRow) && SetRowSelected(m, u32(m->pressRow), i32(row) == m->pressRow);
    default: return false;
    }
}

void MouseDown(SListModel* m, const SInputEvent* event) {
    Check(m);
    Need(event);
    Busy busy(m);
    const u32 f = m->flags, mods = event->modifiers;
    bool changed = false;
    m->mousePressed = 1;
    const SPoint at = {event->x, event->y};
    const u32 row = GetRowAtPoint(m, &at);
    // A press can come without a move before it, so the hover row is first brought up to the
    // event's position, as MouseMove does. The comparison counts on i32(kNoRow) being kNone.
    if (i32(row) != m->hoverRow) {
        if (m->hoverRow != kNone) changed |= LeaveHoverRow(m);
        if (row != kNoRow) {
            changed |= TrackPressedRow(m, row, event);
            m->hoverRow = i32(row);
        }
    }
    m->pressRow = i32(row);
    const bool doubleClick = (mods & kModDoubleClick) && (f & ListFlag::ReportDouble);

    if ((f & ListFlag::RowMenu) && (mods & kModRightButton)) {
        m->trackMode = ListTrack::RowMenu;
        if (row == kNoRow) changed |= DeselectAll(m);
        else if (!IsRowSelected(m, row)) changed |= SelectOnlyRow(m, row);
        if (m->callbacks.getOrigin.proc && m->callbacks.buildRowMenu.proc && !OpenRowMenu(m, row, event)) return;
    } else if (f & ListFlag::NoSelection) {
    } else if (row == kNoRow) {
        m->trackMode = ListTrack::None;
        changed |= DeselectAll(m);
    } else if (f & ListFlag::Hover) {
        m->trackMode = ListTrack::None;
        changed |= SelectOnlyRow(m, row);
    } else if (f & ListFlag::PushButton) {
        if (doubleClick) return ReportDoubleClick(m, row, changed, mods);
        if ((f & ListFlag::Single) || (!(mods & kModShift) && !(mods & kModControlOrCommand))) {
            // Shown as pressed without a report: MouseUp sends Clicked, and the early return skips
            // SelectionChanged.
            SelectOnlyRow(m, row);
            m->trackMode = ListTrack::PushButton;
            return;
        }
        changed |= (mods & kModShift) ? Extend(m, row) : Toggle(m, row);
    } else if (f & ListFlag::Single) {
        if (doubleClick) return ReportDoubleClick(m, row, changed, mods);
        if ((mods & kModControlAltOrCommand) && IsRowSelected(m, row)) {
            m->trackMode = ListTrack::Remove;
            changed |= SetRowSelected(m, row, false);
        } else {
            if (f & ListFlag::KeepSelection) {
                m->trackMode = ListTrack::DragReady;
                m->pressPoint = at;
            } else {
                m->trackMode = ListTrack::SelectOnly;
            }
            changed |= SelectOnlyRow(m, row);
        }
    } else {
        if (doubleClick) return ReportDoubleClick(m, row, changed, mods);
        if (mods & kModShift) {
            changed |= Extend(m, row);
        } else if ((f & ListFlag::Toggle) || (mods & kModControlAltOrCommand)) {
            changed |= Toggle(m, row);
        } else if (f & ListFlag::KeepSelection) {
            m->trackMode = ListTrack::DragReady;
            m->pressPoint = at;
            // A press on a selected row keeps the whole selection, and DragReady keeps pointer
            // moves from changing it.
            if (!IsRowSelected(m, row)) changed |= SelectOnlyRow(m, row);
        } else {
            m->trackMode = ListTrack::SelectOnly;
            changed |= SelectOnlyRow(m, row);
        }
    }
    // Sent last and once, after the fields are settled, because the owner may change or dispose
    // the model in it.
    if ((f & ListFlag::ReportChanges) && changed) Notify(m, ListCode::SelectionChanged, kNoRow, mods);
}

void MouseUp(SListModel* m, const SInputEvent* event) {
    Check(m);
    Need(event);
    Busy busy(m);
    // The press state is saved and reset before Notify, so an owner that calls back finds no press
    // in progress.
    const i32 pr = m->pressRow;
    m->mousePressed = 0;
    m->pressRow = kNone;
    if (!(m->flags & ListFlag::Hover)) {
        m->anchorRow = kNone;
        const u8 mode = m->trackMode;
        m->trackMode = ListTrack::None;
        // SetRowSelected returns false if the row is not selected any more, which is the case when
        // the pointer was moved off it; so a release elsewhere sends no Clicked.
        if (mode == ListTrack::PushButton && Exists(m, pr) && SetRowSelected(m, u32(pr), false) &&
            (m->flags & ListFlag::PushButton))
            Notify(m, ListCode::Clicked, u32(pr), event->modifiers);
    } else if (Exists(m, m->hoverRow)) {
        Notify(m, ListCode::Clicked, u32(m->hoverRow), event->modifiers);
    }
}

void MouseEnter(SListModel* m, const SInputEvent* event) {
    Check(m)->mouseInside = 1;
    MouseMove(m, event);
}

void MouseMove(SListModel* m, const SInputEvent* event) {
    Check(m);
    Need(event);
    Busy busy(m);
    const SPoint at = {event->x, event->y};
    const u32 row = GetRowAtPoint(m, &at);
    bool changed = false;
    if (i32(row) == m->hoverRow) {
        // The row is the same, but DragReady still has to measure the distance moved within it.
        if (row != kNoRow) changed = TrackPressedRow(m, row, event);
    } else {
        // Leaving comes before entering: LeaveHoverRow sets hoverRow to kNone, and it keeps that
        // value if the pointer is now on no row.
        if (m->hoverRow != kNone) changed |= LeaveHoverRow(m);
        if (row != kNoRow) {
            changed |= TrackPressedRow(m, row, event);
            m->hoverRow = i32(row);
        }
    }
    if ((m->flags & ListFlag::ReportChanges) && changed)
        Notify(m, ListCode::SelectionChanged, kNoRow, event->modifiers);
}

void MouseLeave(SListModel* m, const SInputEvent* event) {
    Check(m);
    Need(event);
    Busy busy(m);
    m->mouseInside = 0;
    if (m->hoverRow == kNone) return;
    if (LeaveHoverRow(m) && (m->flags & ListFlag::ReportChanges))
        Notify(m, ListCode::SelectionChanged, kNoRow, event->modifiers);
}

void HandleKey(SListModel* m, const SInputEvent* event) {
    Check(m);
    Need(event);
    Busy busy(m);
    const u32 f = m->flags, mods = event->modifiers, key = event->keyCode;
    if (f & ListFlag::NoSelection) return;
    if (key == kKeyReturn || key == kKeyKeypadEnter) {
        if (f & (ListFlag::PushButton | ListFlag::Hover | ListFlag::ReportDouble)) {
            // Single and push-button lists name their first selected row in the report; the others
            // send kNoRow.
            const u32 row = (f & (ListFlag::Single | ListFlag::PushButton)) ? FirstSelected(m) : kNoRow;
            Notify(m, ListCode::Return, row, mods);
        }
        return;
    }
    const bool isMove = key == kKeyHome || key == kKeyEnd || key == kKeyDown || key == kKeyRight || key == kKeyUp ||
                        key == kKeyLeft;
    if (isMove) {
        const u32 rows = Rows(m);
        if (!rows) return;
        // Movement starts from the first selected row even in a multiple selection: with rows 3 to
        // 6 selected, Down selects row 4 alone and Up row 2.
        const u32 first = FirstSelected(m);
        u32 target;
        if (key == kKeyHome) {
            target = 0;
        } else if (key == kKeyEnd) {
            target = rows - 1;
        } else if (key == kKeyDown || key == kKeyRight) {
            if (mods & kModControlOrCommand) target = rows - 1;
            else if (first == kNoRow) target = 0;
            else if (first == rows - 1) return;
            else target = first + 1;
        } else {
            if ((mods & kModControlOrCommand) || first == kNoRow) target = 0;
            else if (first == 0) return;
            else target = first - 1;
        }
        // No change means no reveal and no report, as with Home when row 0 is already the only one
        // selected.
        if (!SelectOnlyRow(m, target)) return;
        RevealRow(m, target, AlignFlag::InsideH | AlignFlag::InsideV);
        if (Alive(m) && (f & ListFlag::ReportChanges)) Notify(m, ListCode::SelectionChanged, kNoRow, mods);
        return;
    }
    if (!(f & ListFlag::Single) && UKeyboard::IsKeyShortcut(event, 'a', kModHotKey)) {
        if (SetRowsSelected(m, 0, kNoRow, true) && (f & ListFlag::ReportChanges))
            Notify(m, ListCode::SelectionChanged, kNoRow, mods);
        return;
    }
    if (m->callbacks.unhandledKey.proc) m->callbacks.unhandledKey.proc(m->callbacks.unhandledKey.context, event);
}

bool StartHoverTracking(SListModel* m, const SInputEvent* drag) {
    Check(m);
    m->trackMode = ListTrack::None;
    // Reset so that TrackMouse does not take a row left from an earlier drag for the previous one
    // and deselect it.
    m->trackRow = kNone;
    return TrackMouse(m, drag);
}

bool TrackMouse(SListModel* m, const SInputEvent* drag) {
    Check(m);
    Need(drag);
    if (!m->callbacks.trackRow.proc) return false;
    Busy busy(m);
    const SPoint at = {drag->x, drag->y};
    const u32 row = GetRowAtPoint(m, &at);
    const i32 previous = m->trackRow;
    m->trackRow = i32(row);
    if (previous != i32(row) && Exists(m, previous)) SetRowSelected(m, u32(previous), false);
    if (row != kNoRow) {
        const SRect rr = RowRect(m, row);
        const bool taken = m->callbacks.trackRow.proc(m->callbacks.trackRow.context, row, &rr, drag);
        if (!Alive(m)) return taken;
        // The owner's answer shows as selection on the row under the drag. Exists is asked again
        // because the callback may have deleted rows.
        if (Exists(m, i32(row))) SetRowSelected(m, row, taken);
        if (taken) return true;
    }
    // A refused row or a point outside the rows is offered once more as the list itself, with
    // kNoRow and an empty rectangle.
    m->trackRow = kNone;
    const SRect none = {};
    return m->callbacks.trackRow.proc(m->callbacks.trackRow.context, kNoRow, &none, drag);
}

void ClearHover(SListModel* m) {
    Check(m);
    if (Exists(m, m->trackRow)) SetRowSelected(m, u32(m->trackRow), false);
    m->trackRow = kNone;
}

bool ReleaseHover(SListModel* m, const SInputEvent* drag) {
    Check(m);
    u32 r = m->trackRow < 0 ? kNoRow : u32(m->trackRow);
    m->trackRow = kNone;
    // A row that no longer exists is turned into kNoRow, so chooseRow does not get a row that is
    // gone; the highlight is removed before that callback runs.
    if (r < Rows(m)) SetRowSelected(m, r, false);
    else r = kNoRow;
    if (!m->callbacks.chooseRow.proc) return false;
    return m->callbacks.chooseRow.proc(m->callbacks.chooseRow.context, r, drag, 0);
}

bool IsMousePressed(SListModel* m) { return Check(m)->mousePressed != 0; }
bool IsMouseInside(SListModel* m) { return Check(m)->mouseInside != 0; }
bool IsOwnDrag(SListModel* m, u32 dragRef) { return Check(m)->ownDragRef == dragRef; }

void HandleRowMenu(void* model, SViewMessage* message) {
    SListModel* m = Check(static_cast<SListModel*>(model));
    Need(message);
    Busy busy(m);
    UMenu::Dispose(&m->rowMenu);
    // Taken out of the model before notify runs below, so the row of a menu opened from there is
    // not overwritten afterwards.
    const i32 r = m->rowMenuRow;
    m->rowMenuRow = kNone;
    // The selection MouseDown made for the menu is taken back in a push-button list, also when the
    // menu was dismissed; a multiple selection stays.
    if ((m->flags & ListFlag::PushButton) && Exists(m, r) && m->selectedCount == 1) SetRowSelected(m, u32(r), false);
    if (message->code == kMenuDismissed || !m->callbacks.notify.proc) return;
    SViewMessage out = {};
    out.context = reinterpret_cast<uptr>(m->callbacks.notify.context);
    out.sender = reinterpret_cast<uptr>(m);
    out.command = message->command;
    out.code = ListCode::MenuCommand;
    // Carries the row the menu was opened for; kNoRow stands for a menu opened on empty space.
    out.word5 = r < 0 ? kNoRow : u32(r);
    out.modifiers = message->modifiers;
    out.word7 = message->itemIndex;
    out.itemIndex = message->itemIndex;
    out.itemValue = message->itemValue;
    m->callbacks.notify.proc(m->callbacks.notify.context, &out);
}

}  // namespace UListModel
