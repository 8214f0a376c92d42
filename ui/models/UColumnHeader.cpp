/*
 * Keeps the title row of a multi-column list: widths, order, hidden columns, the sort column and a
 * note, with mouse handling and a saved layout. A column keeps its number for life, while its
 * place is its index in order, which lists the shown columns left to right and then fills up with
 * 255 for the hidden ones. Edges are found by walking order and adding widths, so a change of
 * width or order needs no second table updated. Operations change the record first and call the
 * invalidate callback last, since the owner may re-enter or dispose the header there. TrackMouse
 * turns a press into a sort, a resize drag or the column menu, whose choice comes back through
 * MoveColumn.
 */
#include "ui/models/UColumnHeader.h"

#include <cstring>
#include <memory>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UWire.h"
#include "graphics/UFontDesc.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"

namespace {
// Operations that call out hold the record: an owner may dispose it meanwhile.
using Hold = UMemory::CallHold<SColumnHeader>;
constexpr u32 kTag = ModuleTag("CH");
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u8 kLayoutMagic = 0xC7;
constexpr u8 kLayoutVersion = 0x01;
// Magic, version, column count, sort column and two zero bytes; the widths and the order follow.
constexpr u32 kLayoutHead = 6;
constexpr i32 kDefaultHeight = 20;
constexpr u32 kFillColor = 15, kNoteColor = 16, kSortColor = 19;
constexpr u32 kCursorArrow = 1, kCursorResize = 8;
constexpr u32 kMenuDismissed = 10;
// Larger than any possible place, so adding or subtracting it overshoots either end and the clamps
// in MoveColumn bring it back.
constexpr u32 kFarMove = 4096;

SColumnHeader* Check(SColumnHeader* h) {
    if (!h || h->magic != kColumnHeaderMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return h;
}

// Meaningful only while a Hold keeps the memory: Dispose clears the magic at once, but the block
// stays readable until the running operations end.
bool Alive(const SColumnHeader* h) { return h->magic == kColumnHeaderMagic; }

void NeedColumn(const SColumnHeader* h, u32 column, u32 line) {
    if (column >= h->count) UError::ThrowAt(ErrCode::NoSuchItem, kTag, line);
}

// Frees a menu under construction if appending an item throws, before the header has taken it
// over.
struct MenuDisposer {
    void operator()(SMenu* menu) const { UMenu::Dispose(&menu); }
};
using OwnedMenu = std::unique_ptr<SMenu, MenuDisposer>;

// Counts up to the first 255, which is enough because hidden markers are kept together at the end.
// HideColumn, ShowColumn and RestoreLayout must preserve that, or columns after a gap would
// vanish.
u32 Shown(const SColumnHeader* h) {
    u32 n = 0;
    while (n < h->count && h->order[n] != kNoColumn) ++n;
    return n;
}

// Gives -1 for a hidden column, and also for 255 itself, since the search stops before the
// markers.
u32 PlaceOf(const SColumnHeader* h, u32 column) {
    for (u32 p = 0, n = Shown(h); p < n; ++p)
        if (h->order[p] == column) return p;
    return kNone;
}

// A shown column's left edge in header coordinates (64 bits: 254 × 65535 stays far inside).
i64 LeftOf(const SColumnHeader* h, u32 place) {
    // Place 0 starts at the bounds' left. With left 10 and widths 100 and 80, place 1 starts at
    // 110 and place 2, the end of those two, at 190.
    i64 x = h->bounds.left;
    for (u32 p = 0; p < place; ++p) x += h->specs[h->order[p]].width;
    return x;
}

// Edges are summed in 64 bits and pinned to the i32 range here, so bounds near the limit give a
// cut-off rectangle and not one that wraps round.
i32 Sat(i64 v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : i32(v); }

// A hidden column gives an all-zero rectangle, which callers treat as nothing to draw or
// invalidate.
SRect CellOf(const SColumnHeader* h, u32 column) {
    const u32 p = PlaceOf(h, column);
    if (p == kNone) return {};
    const i64 left = LeftOf(h, p);
    return {Sat(left), h->bounds.top, Sat(left + h->specs[column].width), h->bounds.bottom};
}

i64 RightEnd(const SColumnHeader* h) { return LeftOf(h, Shown(h)); }

// The cells in [left, right) of the header and the same columns through every row of the list.
void InvalidateSpan(SColumnHeader* h, i64 left, i64 right) {
    if (!h->invalidate || right <= left) return;
    // The header rectangle is in the bounds' coordinates, the list one counts from the first
    // column's left edge. With bounds.left 10, a span of 60 to 110 becomes 50 to 100 in the list.
    const SRect header = {Sat(left), h->bounds.top, Sat(right), h->bounds.bottom};
    const SRect list = {Sat(left - h->bounds.left), 0, Sat(right - h->bounds.left), kColumnListAll};
    h->invalidate(h->invalidateContext, &header, &list);
}

// From a left edge to the header's right end (the bounds' or the columns', whichever is further).
void InvalidateFrom(SColumnHeader* h, i64 left, i64 oldEnd) {
    // The old end matters when columns shrink. With bounds 0 to 200 and columns that ended at 240
    // and now end at 190, the span must still reach 240 to erase what was drawn there.
    i64 right = h->bounds.right;
    if (oldEnd > right) right = oldEnd;
    if (RightEnd(h) > right) right = RightEnd(h);
    InvalidateSpan(h, left, right);
}

// The union also covers the columns between the two cells, which shift sideways when one column
// jumps over them.
void InvalidateCells(SColumnHeader* h, const SRect& a, const SRect& b) {
    SRect u;
    if (URect::Union(&u, a, b)) InvalidateSpan(h, u.left, u.right);
}

// The minimum is applied after the maximum and so wins if they conflict: limits of 50 and 40 hold
// every width at 50. The last two steps keep the result within a u16 whatever the limits are.
u16 Held(const SColumnSpec& s, i64 width) {
    if (width > s.maxWidth) width = s.maxWidth;
    if (width < s.minWidth) width = s.minWidth;
    if (width < 0) width = 0;
    if (width > 0xFFFF) width = 0xFFFF;
    return u16(width);
}

// The lowest place a column now at `place` may move to: right of the last fixed column before it.
u32 LowestPlace(const SColumnHeader* h, u32 place) {
    // The scan goes left from the place before the column's own, so the nearest fixed column
    // decides. With fixed columns at places 0 and 2, a column at 4 may go no lower than 3. For
    // place 0 the loop reads nothing.
    for (u32 p = place; p-- > 0;)
        if (h->specs[h->order[p]].flags & ColumnFlag::Fixed) return p + 1;
    return 0;
}

// The note's box in list coordinates, measured from the current text. It is empty when there is no
// note or its column is hidden, so a note survives hiding and shows again with its column.
SRect NoteRect(SColumnHeader* h) {
    if (h->noteColumn == kNoColumn || !h->note.len) return {};
    const SRect cell = CellOf(h, h->noteColumn);
    if (URect::IsEmpty(cell)) return {};
    const i64 left = i64(cell.left) - h->bounds.left + 6;
    const u32 width = UFontDesc::MeasureText(0, h->note.text, h->note.len);
    return {Sat(left), 10, Sat(left + width), 26};
}

// Passes a null header rectangle, because a note lies in the list alone; the callback must accept
// that.
void InvalidateList(SColumnHeader* h, const SRect& r) {
    if (h->invalidate && !URect::IsEmpty(r)) h->invalidate(h->invalidateContext, nullptr, &r);
}

// The menu and the column it was opened for go together, so that a late command can't act on a
// stale column.
void DisposeMenu(SColumnHeader* h) {
    UMenu::Dispose(&h->columnMenu);
    h->menuColumn = kNoColumn;
}

}  // namespace

namespace UColumnHeader {

SColumnHeader* New(const SRect* bounds, const SColumnSpec* specs, u32 count, ColumnInvalidateProc invalidate,
                   void* context) {
    if (!specs || count == 0 || count > kMaxColumns) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // Each title takes a length byte plus its text, and a missing title is stored as length 0.
    // Titles of 4 and 4 characters and a missing one need 5 + 5 + 1 = 11 bytes.
    u32 titleBytes = 0;
    for (u32 c = 0; c < count; ++c) titleBytes += 1 + (specs[c].title ? specs[c].title->len : 0);
    const u32 head = u32(sizeof(SColumnHeader)), specBytes = count * u32(sizeof(SColumnSpec));
    const u32 xBytes = count * 2 * u32(sizeof(i32));
    // One block holds the record, the specs, the x table, the order and the titles, so one free
    // releases all of it. The byte arrays come last to leave the wider types before them aligned.
    u8* block = static_cast<u8*>(UMemory::AllocClear(head + specBytes + xBytes + count + titleBytes));
    auto* h = reinterpret_cast<SColumnHeader*>(block);
    h->specs = reinterpret_cast<SColumnSpec*>(block + head);
    h->xTable = reinterpret_cast<i32*>(block + head + specBytes);
    h->order = block + head + specBytes + xBytes;
    u8* titles = h->order + count;
    u64 total = 0;
    h->sortColumn = kNoColumn;
    for (u32 c = 0; c < count; ++c) {
        h->specs[c] = specs[c];
        const u8 len = specs[c].title ? specs[c].title->len : 0;
        titles[0] = len;
        if (len) std::memcpy(titles + 1, specs[c].title->text, len);
        // The copied spec still points at the caller's title, so it is redirected to the copy in
        // the block; the caller may free its strings afterwards.
        h->specs[c].title = reinterpret_cast<const SPString*>(titles);
        titles += 1 + len;
        h->order[c] = u8(c);
        total += specs[c].width;
        // If several columns carry the flag, the last one wins.
        if (specs[c].flags & ColumnFlag::InitialSort) h->sortColumn = u8(c);
    }
    // Without bounds the header starts at 0, 0 and is exactly as wide as its columns.
    h->bounds = bounds ? *bounds : SRect{0, 0, Sat(i64(total)), kDefaultHeight};
    h->count = u8(count);
    h->resizeColumn = h->menuColumn = h->noteColumn = kNoColumn;
    h->invalidate = invalidate;
    h->invalidateContext = context;
    // Set last, so the record passes Check only once it is complete.
    h->magic = kColumnHeaderMagic;
    return h;
}

void Dispose(SColumnHeader** ref) {
    if (!ref || !*ref) return;
    SColumnHeader* h = *ref;
    *ref = nullptr;
    if (h->magic != kColumnHeaderMagic) return;
    // Cleared before anything is released: an operation still running sees through Alive that the
    // header is gone, and a second Dispose through another pointer does nothing while the block is
    // held.
    h->magic = 0;
    UMenu::Dispose(&h->columnMenu);
    // With operations still on the stack, the block outlives this call until the last Hold ends.
    UMemory::FreeWhenIdle(h);
}

void SetNotifyCallback(SColumnHeader* h, ColumnNotifyProc proc, void* context) {
    Check(h);
    Hold hold(h);
    h->notify = proc;
    h->notifyContext = context;
}

void SetGetOriginCallback(SColumnHeader* h, ColumnGetOriginProc proc, void* context) {
    Check(h);
    Hold hold(h);
    h->getOrigin = proc;
    h->getOriginContext = context;
}

// Only stores the rectangle. Nothing is invalidated and no column changes width, so the host
// redraws for itself.
void SetBounds(SColumnHeader* h, const SRect* bounds) {
    Check(h);
    Hold hold(h);
    if (!bounds) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    h->bounds = *bounds;
}

void GetBounds(SColumnHeader* h, SRect* out) {
    Check(h);
    Hold hold(h);
    if (out) *out = h->bounds;
}

u32 GetTotalWidth(SColumnHeader* h) {
    Check(h);
    Hold hold(h);
    // The sum of the shown widths; hidden columns keep a width but add nothing.
    return u32(RightEnd(h) - h->bounds.left);
}

u32 GetShownCount(SColumnHeader* h) { return Shown(Check(h)); }

u32 GetColumnAtX(SColumnHeader* h, i32 x) {
    Check(h);
    Hold hold(h);
    if (x < h->bounds.left) return kNone;
    i64 right = h->bounds.left;
    for (u32 p = 0, n = Shown(h); p < n; ++p) {
        right += h->specs[h->order[p]].width;
        // Left edges belong to a column and right edges to the next: with widths 100 and 80 from
        // 0, x 99 is in the first and x 100 in the second. A column of width 0 is never hit.
        if (right > x) return h->order[p];
    }
    return kNone;
}

u32 HitTestColumn(SColumnHeader* h, const SPoint* point, bool* onEdge) {
    Check(h);
    Hold hold(h);
    if (onEdge) *onEdge = false;
    if (!point || point->y < h->bounds.top || point->y >= h->bounds.bottom || point->x < h->bounds.left) return kNone;
    i64 right = h->bounds.left;
    for (u32 p = 0, n = Shown(h); p < n; ++p) {
        right += h->specs[h->order[p]].width;
        // A column's hit zone runs kColumnEdgeSlop pixels past its right edge, so both sides of a
        // border pick the column on its left, the one a drag resizes. The last column can
        // therefore be hit slightly beyond its end.
        if (point->x < right + kColumnEdgeSlop + 1) {
            if (onEdge) *onEdge = point->x >= right - i64(kColumnEdgeSlop);
            return h->order[p];
        }
    }
    return kNone;
}

bool GetColumnRect(SColumnHeader* h, u32 column, SRect* out) {
    Check(h);
    Hold hold(h);
    const SRect r = column < h->count ? CellOf(h, column) : SRect{};
    // Written even when the result is false; a hidden or unknown column then yields zeros.
    if (out) *out = r;
    return column < h->count && PlaceOf(h, column) != kNone;
}

u16 GetColumnWidth(SColumnHeader* h, u32 column) {
    Check(h);
    Hold hold(h);
    return column < h->count ? h->specs[column].width : 0;
}

bool ResizeColumn(SColumnHeader* h, u32 column, i32 width) {
    Check(h);
    Hold hold(h);
    NeedColumn(h, column, __LINE__);
    SColumnSpec& s = h->specs[column];
    const u16 w = Held(s, width);
    if (w == s.width) return false;
    // Taken before the width changes, since the old end can't be worked out afterwards.
    const i64 oldEnd = RightEnd(h);
    s.width = w;
    const u32 p = PlaceOf(h, column);
    // Columns to the left don't move, so the redraw starts at this column's own edge. A hidden
    // column just takes the new width for when it is shown again.
    if (p != kNone) InvalidateFrom(h, LeftOf(h, p), oldEnd);
    return true;
}

bool SetColumnWidth(SColumnHeader* h, u32 column, i32 width, u16 defaultWidth, u16 minWidth, u16 maxWidth) {
    Check(h);
    Hold hold(h);
    NeedColumn(h, column, __LINE__);
    SColumnSpec& s = h->specs[column];
    // The limits are stored first so that ResizeColumn holds the width to the new ones. The result
    // tells only whether the width changed, not the limits.
    s.defaultWidth = defaultWidth;
    s.minWidth = minWidth;
    s.maxWidth = maxWidth;
    return ResizeColumn(h, column, width);
}

u32 GetColumnPosition(SColumnHeader* h, u32 column) {
    Check(h);
    Hold hold(h);
    NeedColumn(h, column, __LINE__);
    return PlaceOf(h, column);
}

bool SetColumnPosition(SColumnHeader* h, u32 column, u32 place) {
    Check(h);
    Hold hold(h);
    NeedColumn(h, column, __LINE__);
    const u32 from = PlaceOf(h, column);
    if (from == kNone) return false;
    // Places count shown columns, so a column never lands among the hidden columns' markers.
    const u32 shown = Shown(h);
    // Can't wrap below zero: the column was found in the order, so at least one is shown.
    if (place > shown - 1) place = shown - 1;
    if (place < from) {
        const u32 lowest = LowestPlace(h, from);
        if (place < lowest) place = lowest;
    }
    if (place == from) return false;
    const SRect before = CellOf(h, column);
    // Closes the gap by sliding the columns in between one place toward it. Moving A from 0 to 2
    // in A B C D slides B and C left, then A is written at 2: B C A D.
    if (place > from) std::memmove(h->order + from, h->order + from + 1, place - from);
    else std::memmove(h->order + place + 1, h->order + place, from - place);
    h->order[place] = u8(column);
    InvalidateCells(h, before, CellOf(h, column));
    return true;
}

u32 MoveColumnBy(SColumnHeader* h, u32 column, i32 delta) {
    Check(h);
    Hold hold(h);
    NeedColumn(h, column, __LINE__);
    const u32 from = PlaceOf(h, column);
    const u32 shown = Shown(h);
    // Added in 64 bits so that an extreme delta can't overflow before clamping. From place 1 of 4
    // shown, a delta of 5 gives 6 and is held to 3.
    i64 place = i64(from == kNone ? 0 : from) + delta;
    if (place < 0) place = 0;
    if (place > i64(shown) - 1) place = shown ? shown - 1 : 0;
    SetColumnPosition(h, column, u32(place));
    return u32(place);
}

bool SetSortColumn(SColumnHeader* h, u32 column) {
    Check(h);
    Hold hold(h);
    // Any number out of range means no sort column, which is how a caller clears it.
    const u8 c = column < h->count ? u8(column) : kNoColumn;
    if (c == h->sortColumn) return false;
    const SRect before = h->sortColumn == kNoColumn ? SRect{} : CellOf(h, h->sortColumn);
    h->sortColumn = c;
    InvalidateCells(h, before, c == kNoColumn ? SRect{} : CellOf(h, c));
    return true;
}

u32 GetSortColumn(SColumnHeader* h) {
    Check(h);
    Hold hold(h);
    return h->sortColumn == kNoColumn ? kNone : h->sortColumn;
}

uptr GetSortColumnId(SColumnHeader* h) {
    Check(h);
    Hold hold(h);
    return h->sortColumn == kNoColumn ? 0 : h->specs[h->sortColumn].id;
}

bool HideColumn(SColumnHeader* h, u32 column) {
    Check(h);
    Hold hold(h);
    NeedColumn(h, column, __LINE__);
    const u32 p = PlaceOf(h, column);
    if (p == kNone) return false;
    // Both edges are read while the column still counts, as they describe the area that is about
    // to change.
    const i64 left = LeftOf(h, p), oldEnd = RightEnd(h);
    // Hiding 1 in 0 1 2 255 slides the tail to 0 2 255, and the last slot then gets its own
    // marker, which keeps the 255s together.
    std::memmove(h->order + p, h->order + p + 1, h->count - p - 1u);
    h->order[h->count - 1] = kNoColumn;
    // No sort, drag or menu may refer to a hidden column. They are reset before the invalidate
    // callback, which could otherwise see them half updated.
    if (h->sortColumn == column) h->sortColumn = kNoColumn;
    if (h->resizeColumn == column) h->resizeColumn = kNoColumn;
    if (h->menuColumn == column) DisposeMenu(h);
    InvalidateFrom(h, left, oldEnd);
    return true;
}

bool ShowColumn(SColumnHeader* h, u32 column, u32 place) {
    Check(h);
    Hold hold(h);
    NeedColumn(h, column, __LINE__);
    if (PlaceOf(h, column) != kNone) return false;
    // A place past the end, such as -1, asks for the column's own number as its place. It is then
    // limited to just after the last shown column, so no marker is left before it.
    if (place >= h->count) place = column;
    const u32 shown = Shown(h);
    if (place > shown) place = shown;
    // The trailing 255 that drops off is one of the hidden markers, the column's own.
    std::memmove(h->order + place + 1, h->order + place, h->count - place - 1u);
    h->order[place] = u8(column);
    // An old end of 0 is enough here: showing a column only lengthens the row, so the new end
    // covers the old.
    InvalidateFrom(h, LeftOf(h, place), 0);
    return true;
}

// Two bytes of width and one of order for each column: 4 columns need 6 + 12 = 18 bytes.
u32 GetLayoutSize(SColumnHeader* h) { return kLayoutHead + 3u * Check(h)->count; }

u32 SaveLayout(SColumnHeader* h, u8* buffer, u32 size) {
    const u32 need = GetLayoutSize(h);
    // All or nothing: a buffer that is too small is left untouched and 0 is returned.
    if (!buffer || size < need) return 0;
    UWire::Writer out(buffer, size, kTag);
    out.U8(kLayoutMagic);
    out.U8(kLayoutVersion);
    out.U8(h->count);
    out.U8(h->sortColumn);
    out.Zeros(2);
    for (u32 c = 0; c < h->count; ++c) out.U16(h->specs[c].width);
    out.Bytes(h->order, h->count);
    return need;
}

bool RestoreLayout(SColumnHeader* h, const u8* data, u32 size) {
    Check(h);
    Hold hold(h);
    if (!data || size < kLayoutHead) return false;
    UWire::Reader in(data, size, kTag);
    if (in.U8() != kLayoutMagic || in.U8() != kLayoutVersion) return false;
    const u8 count = in.U8();
    // After the three bytes just read there must remain the sort byte, two skipped bytes and three
    // per column. A layout for another number of columns is refused whole; extra bytes at the end
    // are ignored.
    if (count != h->count || in.Remaining() < 3u + 3u * count) return false;
    u8 sort = in.U8();
    in.Skip(2);
    u16 widths[kMaxColumns];
    // Held to the current limits, not those in force when the layout was saved. Everything is read
    // into locals first, so nothing is applied if the reading fails.
    for (u32 c = 0; c < count; ++c) widths[c] = Held(h->specs[c], in.U16());
    const u8* order = in.Bytes(count);
    // An order is taken only when it names each column at most once and shows none after a 255.
    bool orderOk = true, seen[kMaxColumns] = {}, hidden = false;
    // With four columns, 2 0 255 255 is accepted and leaves 1 and 3 hidden. 2 255 0 255 is refused
    // for showing a column after a marker, and 2 2 0 1 for the repeat. A refused order leaves the
    // present one, but widths and sort still apply.
    for (u32 i = 0; i < count && orderOk; ++i) {
        if (order[i] == kNoColumn) hidden = true;
        else if (order[i] >= count || seen[order[i]] || hidden) orderOk = false;
        else seen[order[i]] = true;
    }
    bool changed = false;
    for (u32 c = 0; c < count; ++c)
        if (h->specs[c].width != widths[c]) {
            h->specs[c].width = widths[c];
            changed = true;
        }
    if (orderOk && std::memcmp(order, h->order, count) != 0) {
        std::memcpy(h->order, order, count);
        changed = true;
    }
    // A saved 255 fails this test too, so a layout without a sort column keeps the present one.
    if (sort < count && sort != h->sortColumn) {
        h->sortColumn = sort;
        changed = true;
    }
    // A sort column the order hides has no stripe to show and no title to mark: none.
    if (h->sortColumn != kNoColumn && PlaceOf(h, h->sortColumn) == kNone) {
        h->sortColumn = kNoColumn;
        changed = true;
    }
    // The restored order may have hidden the column being dragged or the one whose menu is open;
    // both are dropped as in HideColumn.
    if (h->resizeColumn != kNoColumn && PlaceOf(h, h->resizeColumn) == kNone) h->resizeColumn = kNoColumn;
    if (h->menuColumn != kNoColumn && PlaceOf(h, h->menuColumn) == kNone) DisposeMenu(h);
    // One redraw of everything replaces a call per column, and comes after all the state is
    // consistent.
    if (changed && h->invalidate) {
        const SRect list = {0, 0, Sat(i64(h->bounds.right) - h->bounds.left), kColumnListAll};
        h->invalidate(h->invalidateContext, &h->bounds, &list);
    }
    return true;
}

void SetColumnNote(SColumnHeader* h, u32 column, const SPString* text) {
    Check(h);
    Hold hold(h);
    // Measured while the old text is still stored, or the old note would not be erased.
    const SRect before = NoteRect(h);
    if (!text || !text->len || column >= h->count) {
        if (!h->note.len && h->noteColumn == kNoColumn) return;
        h->note.len = 0;
        h->noteColumn = kNoColumn;
        InvalidateList(h, before);
        return;
    }
    const u8 len = text->len > kColumnNoteMax ? u8(kColumnNoteMax) : text->len;
    // The length is cut before comparing, so setting the same overlong text again counts as
    // unchanged and causes no redraw.
    if (h->noteColumn == column && h->note.len == len && std::memcmp(h->note.text, text->text, len) == 0) return;
    h->note.len = len;
    std::memcpy(h->note.text, text->text, len);
    h->noteColumn = u8(column);
    SRect u;
    if (URect::Union(&u, before, NoteRect(h))) InvalidateList(h, u);
}

void Draw(SColumnHeader* h, SImagePort* port, const SRect* update) {
    Check(h);
    Hold hold(h);
    if (!port) return;
    const SRect all = h->bounds;
    const SRect& u = update ? *update : all;
    i64 x = h->bounds.left;
    for (u32 p = 0, n = Shown(h); p < n; ++p) {
        const u8 c = h->order[p];
        const SColumnSpec& s = h->specs[c];
        // Each cell starts one pixel early and overlaps its neighbour: widths 100 and 80 from 0
        // are drawn as -1 to 100 and 99 to 180.
        const SRect cell = {Sat(x - 1), h->bounds.top, Sat(x + s.width), h->bounds.bottom};
        // Advanced before the overlap test, because a skipped cell must still push the next ones
        // right.
        x += s.width;
        if (!URect::Overlaps(cell, u)) continue;
        SThemeListHeaderInfo info = {};
        info.flags = c == h->sortColumn ? 8 : 0;
        info.offset = s.titlePosition > 0 ? s.titlePosition + 1 : s.titlePosition;
        info.text = s.title->text;
        info.length = s.title->len;
        UThemeDraw::DrawListHeader(port, &cell, &info);
    }
    // The space right of the last column gets an untitled cell, so the row fills its bounds.
    if (x < h->bounds.right) {
        const SRect rest = {Sat(x - 1), h->bounds.top, Sat(i64(h->bounds.right) + 1), h->bounds.bottom};
        if (URect::Overlaps(rest, u)) {
            const SThemeListHeaderInfo empty = {};
            UThemeDraw::DrawListHeader(port, &rest, &empty);
        }
    }
}

const i32* LayoutColumns(SColumnHeader* h, SImagePort* port, const SRect* listRect, const SRect* update) {
    Check(h);
    Hold hold(h);
    // Columns that are hidden or outside the update keep a 0, 0 pair, which tells the list drawing
    // to skip them. The table belongs to the header and the next call overwrites it.
    std::memset(h->xTable, 0, size_t(h->count) * 2 * sizeof(i32));
    if (!listRect || !update) return h->xTable;
    const SRect& r = *listRect;
    const i32 from = update->left > r.left ? update->left : r.left;
    const i32 to = update->right < r.right ? update->right : r.right;
    i64 x = r.left, sortLeft = 0, sortRight = 0;
    bool sortShown = false;
    for (u32 p = 0, n = Shown(h); p < n; ++p) {
        const u8 c = h->order[p];
        const i64 right = x + h->specs[c].width;
        // With the list at 0, widths 100, 80 and 60 and an update from 120 to 150, only the second
        // column overlaps and gets 100, 180. Pairs are indexed by column number, not by place.
        if (right > from && x < to) {
            h->xTable[2 * c] = Sat(x);
            h->xTable[2 * c + 1] = Sat(right);
            if (c == h->sortColumn) {
                sortShown = true;
                sortLeft = x;
                sortRight = right;
            }
        }
        x = right;
    }
    if (!port) return h->xTable;
    auto fill = [&](i64 left, i64 right, u32 color) {
        const SRect box = {Sat(left), r.top, Sat(right), r.bottom};
        // A band may be empty, as the left one is when the sort column comes first.
        if (!URect::IsEmpty(box)) UThemeDraw::FillThemeColor(port, &box, color);
    };
    if (sortShown) {
        fill(r.left, sortLeft, kFillColor);
        fill(sortLeft, sortRight, kSortColor);
        fill(sortRight, r.right, kFillColor);
    } else {
        fill(from, to, kFillColor);
    }
    // Drawn after the fills, which would otherwise paint over it. CellOf answers in header
    // coordinates, so the position is shifted from the bounds' left to the list's.
    if (h->noteColumn != kNoColumn && h->note.len) {
        const SRect cell = CellOf(h, h->noteColumn);
        if (!URect::IsEmpty(cell)) {
            const SRect at = {Sat(i64(r.left) + cell.left - h->bounds.left + 6), r.top + 10, r.right, r.top + 30};
            UImage::SetPenThemeColor(port, kNoteColor);
            UImage::DrawText(port, 0, &at, h->note.text, h->note.len, 0);
        }
    }
    return h->xTable;
}

const i32* GetColumnXTable(SColumnHeader* h) { return Check(h)->xTable; }

void TrackMouse(SColumnHeader* h, u32 eventType, const SInputEvent* event) {
    Check(h);
    Hold hold(h);
    if (!event) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    switch (eventType) {
    case kEventMouseDown: {
        const SPoint at = {event->x, event->y};
        bool edge = false;
        const u32 c = HitTestColumn(h, &at, &edge);
        if (c == kNone) return;
        // Tested before the edge, so a menu press on a border opens the menu and starts no resize.
        const bool menuPress = (event->modifiers & (kModControl | kModRightButton)) || event->button == 2;
        if (menuPress) {
            ShowColumnMenu(h, c, event);
        } else if (edge) {
            h->resizeColumn = u8(c);
            UWindow::UpdateCursor(kCursorResize);
        } else if (!(h->specs[c].flags & ColumnFlag::Unsortable) && SetSortColumn(h, c) && Alive(h) && h->notify) {
            SViewMessage m = {};
            m.context = reinterpret_cast<uptr>(h->notifyContext);
            m.sender = reinterpret_cast<uptr>(h);
            m.code = kColumnSortChanged;
            m.modifiers = event->modifiers;
            h->notify(h->notifyContext, &m);
        }
        return;
    }
    case kEventMouseUp:
        if (h->resizeColumn != kNoColumn) UWindow::UpdateCursor(kCursorArrow);
        h->resizeColumn = kNoColumn;
        return;
    // Entering counts as moving, so a drag goes on when the pointer comes back over the header.
    case kEventMouseEnter:
    case kEventMouseMove:
        if (h->resizeColumn != kNoColumn) {
            const SRect cell = CellOf(h, h->resizeColumn);
            // The new width is the distance from the column's left edge: at 100, a pointer at 175
            // gives 75. A pointer left of the edge gives a negative width, which ResizeColumn
            // holds to the minimum.
            ResizeColumn(h, h->resizeColumn, Sat(i64(event->x) - cell.left));
        }
        return;
    default: return;
    }
}

void ShowColumnMenu(SColumnHeader* h, u32 column, const SInputEvent* event) {
    Check(h);
    Hold hold(h);
    NeedColumn(h, column, __LINE__);
    if (!event) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (!h->getOrigin) return;
    i32 dx = 0, dy = 0;
    h->getOrigin(h->getOriginContext, &dx, &dy);
    // The origin callback may have disposed the header. The place is looked up only after it too,
    // since it may also have moved or hidden columns.
    if (!Alive(h)) return;
    SInputEvent moved = *event;
    moved.x += dx;
    moved.y += dy;
    DisposeMenu(h);
    const u32 place = PlaceOf(h, column), shown = Shown(h);
    if (place == kNone) return;
    bool left = true, right = true;
    if (h->specs[column].flags & ColumnFlag::Fixed) {
        left = right = false;
    } else {
        // Matches the limit in LowestPlace: directly right of a fixed column there is nowhere
        // further left to go.
        if (place == 0 || (h->specs[h->order[place - 1]].flags & ColumnFlag::Fixed)) left = false;
        if (place + 1 >= shown) right = false;
    }
    struct Item {
        u32 command;
        const char* text;
        bool enabled;
    };
    const Item items[] = {
        {ColumnMenu::FarLeft, "Move Column To Far Left", left},
        {ColumnMenu::Left, "Move Column Left", left},
        {ColumnMenu::Right, "Move Column Right", right},
        {ColumnMenu::FarRight, "Move Column To Far Right", right},
    };
    OwnedMenu menu(UMenu::New(&UColumnHeader::MoveColumn, h, 0));
    for (const Item& it : items)
        UMenu::AppendItemText(menu.get(), it.command, reinterpret_cast<const u8*>(it.text), u32(std::strlen(it.text)),
                              it.enabled ? 0 : kMenuItemDisabled, 0, 0);
    // Recorded before the menu opens, as MoveColumn learns the column only from menuColumn. The
    // header owns the menu from here, so the temporary owner lets go of it.
    h->columnMenu = menu.get();
    h->menuColumn = u8(column);
    SMenu* raw = menu.release();
    UMenu::PopUp(raw, &moved, nullptr, 0);
}

void MoveColumn(void* header, SViewMessage* message) {
    SColumnHeader* h = Check(static_cast<SColumnHeader*>(header));
    Hold hold(h);
    if (!message) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    UMenu::Dispose(&h->columnMenu);
    // Copied and cleared before any return, so a dismissed menu leaves no column behind. When none
    // is set, the value 255 fails the count test below.
    const u8 c = h->menuColumn;
    h->menuColumn = kNoColumn;
    if (message->code == kMenuDismissed || c >= h->count) return;
    const u32 p = PlaceOf(h, c);
    if (p == kNone) return;
    i64 target = p;
    switch (message->command) {
    case ColumnMenu::FarLeft: target -= kFarMove; break;
    case ColumnMenu::Left: target -= 1; break;
    case ColumnMenu::Right: target += 1; break;
    case ColumnMenu::FarRight: target += kFarMove; break;
    default: return;
    }
    if (target < 0) target = 0;
    // Only a coarse limit; SetColumnPosition narrows it to the shown columns and the fixed ones.
    // Far left from place 3 gives -4093, then 0, then 1 if place 0 holds a fixed column.
    if (target > h->count - 1) target = h->count - 1;
    SetColumnPosition(h, c, u32(target));
}

}  // namespace UColumnHeader
