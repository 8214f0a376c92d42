/*
 * Runs a text field: UTF-8 bytes, a table of line start offsets, a selection, and cached caret and
 * selection rectangles. Keys, clicks, pastes and menu choices become byte offsets; typed and
 * pasted text goes through ReplaceText to DeleteText and InsertText, which change the bytes, shift
 * the line starts, re-wrap from just before the edit, snap the selection, ask for a redraw and
 * report the change. Replacing the whole text or the font builds a new line table beside the old
 * one and swaps it in. Drawing and hit testing read the same table, so its last entry must equal
 * the text length. Owner callbacks may dispose the engine, so code that goes on after one looks at
 * the magic first.
 */
#include "ui/models/UEditText.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UDragDrop.h"
#include "platform/USound.h"
#include "platform/UTimer.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "platform/net/UNetAddress.h"
#include "platform/net/USocket.h"
#include "platform/UAppHooks.h"
#include "ui/dialogs/UCharPalette.h"
#include "ui/menus/UMenu.h"
#include "ui/dialogs/UEditTextClipping.h"
#include "ui/models/UKeyboard.h"

namespace {

constexpr u32 kTag = ModuleTag("ET");
constexpr u8 kLF = 10;

// Dispose sets the magic to 0 while a running operation may still hold the memory, so an engine
// disposed in the middle of a call is refused here just like a null one.
SEditText* Checked(SEditText* e) {
    if (!e || e->magic != kEditTextMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return e;
}

// For pointers the caller must supply. Functions that may have nothing to copy call it only once
// they know there are bytes to move, so a null buffer passes there with a zero count.
void Need(const void* p) {
    if (!p) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
}

// Lengths and offsets are counted in bytes, not characters: "é" has length 2.
u32 Length(const SEditText* e) { return e->text.length; }
const u8* Bytes(const SEditText* e) { return e->text.data; }
// Tests ReadOnly alone. That suffices because New, SetOptions and SetSelectable set ReadOnly
// whenever they set NotSelectable, so a field that cannot be selected is not editable either.
bool Editable(const SEditText* e) { return !(e->options & EditOption::ReadOnly); }
bool Selectable(const SEditText* e) { return !(e->options & EditOption::NotSelectable); }
// The table has one entry more than there are lines. The extra one is the text length, so Start(e,
// line + 1) is the end of the last line as well.
u32 Start(const SEditText* e, u32 line) { return e->lineStarts.data[line]; }

// Right and bottom edges are outside, so two rectangles that touch do not both claim a point.
bool Contains(const SRect& r, i32 x, i32 y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// An empty r leaves the area alone, so callers can pass a caret or range rectangle without testing
// it first.
void AddRect(SRect* area, const SRect& r) {
    if (!URect::IsEmpty(r)) URect::Union(area, *area, r);
}

// The length a lead byte promises: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4. ASCII and
// continuation bytes count as 1.
u32 SequenceLength(u8 lead) { return lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1; }

// The start of the character that holds offset; the end stays the end. Only a lead byte whose
// sequence reaches over offset moves it back, so the result is its own start (malformed bytes
// each count as a character).
u32 CharStart(const SEditText* e, u32 offset) {
    const u32 n = Length(e);
    if (offset >= n) return n;
    const u8* t = Bytes(e);
    for (u32 k = 0; k <= 3 && k <= offset; ++k) {
        const u8 b = t[offset - k];
        // With E2 82 AC at 10, offset 12 looks back two bytes to the lead E2, whose 3 bytes reach
        // past k = 2, so the answer is 10. A stray continuation byte at 13 finds the same lead at
        // k = 3, which does not reach it, and stays 13.
        if ((b & 0xC0) != 0x80) return k > 0 && b >= 0xC0 && SequenceLength(b) > k ? offset - k : offset;
    }
    return offset;
}

// 0 at the text's end, otherwise at least 1 and never past the end, so a caller stepping by it
// moves on even over malformed bytes.
u32 CharLengthAt(const SEditText* e, u32 offset) {
    if (offset >= Length(e)) return 0;
    u32 consumed = 0;
    UText::DecodeUtf8(Bytes(e) + offset, Length(e) - offset, &consumed);
    return std::max<u32>(1, std::min(consumed, Length(e) - offset));
}

// ---- the line table ------------------------------------------------------------------------------

struct LineTableFree {
    // Made for a table that lives on the stack: only its data is freed. After Swap that data is
    // the engine's former table; if wrapping threw before the swap, it is the unfinished new one.
    void operator()(SLineTable* t) const {
        if (t) UMemory::Free(&t->data);
    }
};

// Makes room for more entries beyond count, not beyond capacity. It may move the data, so pointers
// into the table must be read again afterwards.
void ReserveLines(SLineTable* t, u32 more) {
    const u64 need = u64(t->count) + more;
    if (need <= t->capacity) return;
    // 0x3FFFFFFF entries of 4 bytes are 0xFFFFFFFC bytes, the largest table size a u32 can
    // express.
    if (need > 0x3FFFFFFF) UError::ThrowAt(ErrCode::OutOfMemory, kTag, __LINE__);
    // Grows by at least 256 entries so that a run of single inserts does not resize each time: a
    // full table of 300 that needs one more gets 556.
    u64 cap = std::max<u64>(need, u64(t->capacity) + 256);
    // Pointer and capacity are stored only after Resize has returned, so an error thrown by it
    // leaves the table usable.
    void* block = UMemory::Resize(t->data, u32(cap * sizeof(u32)));
    t->data = static_cast<u32*>(block);
    t->capacity = u32(cap);
}

// More than 32 spare entries: shrink to (entries + 7) rounded down to a multiple of 4.
void CompactLines(SLineTable* t) {
    if (t->capacity - t->count <= 32) return;
    // Leaves 4 to 7 spare entries: a count of 10 gets room for 16, a count of 13 gets 20.
    const u32 cap = (t->count + 7) & ~3u;
    t->data = static_cast<u32*>(UMemory::Resize(t->data, cap * u32(sizeof(u32))));
    t->capacity = cap;
}

// at may equal count, which appends. Room is made first because that can move the data the memmove
// works on.
void InsertLine(SLineTable* t, u32 at, u32 value) {
    ReserveLines(t, 1);
    std::memmove(t->data + at + 1, t->data + at, (t->count - at) * sizeof(u32));
    t->data[at] = value;
    ++t->count;
}

// at + n must not pass count: the number of bytes to move is unsigned and would wrap. Capacity
// stays as it is.
void RemoveLines(SLineTable* t, u32 at, u32 n) {
    if (n == 0) return;
    std::memmove(t->data + at, t->data + at + n, (t->count - at - n) * sizeof(u32));
    t->count -= n;
}

// The table of an empty text is {0, 0}: one line, from 0 to 0. The line count is thus 1 and not 0,
// which LineOfOffset relies on when it answers lineCount - 1.
void ResetLines(SEditText* e) {
    if (e->lineStarts.capacity < 2) ReserveLines(&e->lineStarts, 2 - e->lineStarts.count);
    e->lineStarts.data[0] = 0;
    e->lineStarts.data[1] = 0;
    e->lineStarts.count = 2;
    e->lineCount = 1;
}

// At least 1 pixel even for an empty or reversed rectangle, and computed in 64 bits so that far
// apart edges do not overflow.
i32 WrapWidth(const SEditText* e) {
    const i64 w = i64(e->bounds.right) - e->bounds.left;
    return w < 1 ? 1 : w > 0x7FFFFFFF ? 0x7FFFFFFF : i32(w);
}

// The number of bytes in the line that starts at p, which must lie before the text's end. The
// minimum of 1 makes the wrapping loops advance even when not one character fits the width.
u32 Break(const SEditText* e, u32 p) {
    const u32 n = UFontDesc::BreakLine(e->font, Bytes(e) + p, Length(e) - p, WrapWidth(e));
    return std::max<u32>(1, std::min(n, Length(e) - p));
}

// The whole text wrapped into a new table; the engine's table changes only once it is complete.
void WrapInto(const SEditText* e, SLineTable* t) {
    const u32 n = Length(e);
    // Guesses a line per 50 bytes, with at least 32 entries; a wrong guess only costs a resize in
    // the loop.
    ReserveLines(t, std::max<u32>(n / 50, 32));
    t->data[t->count++] = 0;
    // An empty text still gets a start and an end, so it has one line like the table ResetLines
    // makes.
    if (n == 0) {
        t->data[t->count++] = 0;
        return;
    }
    // The entry pushed last is n itself and closes the table: 120 bytes breaking at 50 and 100
    // give 0, 50, 100, 120, three lines. The empty line after a final line feed gets no entry;
    // PointOfOffset and GetContentHeight add it themselves.
    for (u32 p = 0; p < n;) {
        p += Break(e, p);
        ReserveLines(t, 1);
        t->data[t->count++] = p;
    }
    CompactLines(t);
}

// Cannot fail, which is why callers do all the work that can throw before it. The former table
// ends up in t, for the caller's guard to free.
void Swap(SEditText* e, SLineTable* t) {
    std::swap(e->lineStarts, *t);
    e->lineCount = e->lineStarts.count - 1;
}

// Re-wraps after an edit already applied to the table; first and last are the touched lines.
void RewrapLines(SEditText* e, u32* first, u32* last) {
    SLineTable* t = &e->lineStarts;
    const u32 n = Length(e);
    // A table needs at least one start and the closing length; with fewer there is no line to
    // begin from.
    if (t->count < 2) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    if (n == 0) {
        ResetLines(e);
        *first = std::min(*first, *last);
        return;
    }
    *last = std::min(*last, t->count - 2);
    *first = std::min(*first, *last);
    // The end of the last touched line. Beyond it the text is unchanged, so the first break that
    // again meets an old start there proves that the remaining starts are right.
    const u32 stop = *last + 1 < t->count ? t->data[*last + 1] : n;
    // Two lines back: an edit at the text's end counts in the empty last line, and a line's break
    // can depend on the next line's text. In a field narrower than a character every line holds one,
    // and a break looks up to a whole character (4 bytes) past its line: so also back to the line
    // holding the byte 4 before the touched line.
    u32 i = *first >= 2 ? *first - 2 : 0;
    // With a touched line starting at 20, reach is 16, and the loop goes back until it stands on a
    // line that starts at 16 or before.
    const u32 reach = t->data[*first] >= 4 ? t->data[*first] - 4 : 0;
    while (i > 0 && t->data[i] > reach) --i;
    if (i + 1 >= t->count) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    u32 p = t->data[i];
    // Say lines hold 10 bytes, the starts were 0, 10, 20, 30, 40, and 5 bytes went in at 12, so
    // the shifted table is 0, 10, 25, 35, 45. Breaks at 10 and 20 come first: 10 agrees, 20 is
    // inserted before 25. Then 25 becomes 30, 35 becomes 40, and 45 agrees, which ends the loop
    // with 0, 10, 20, 30, 40, 45.
    while (p < n) {
        p += Break(e, p);
        ++i;
        // The new break lies before the old start, or the table has run out: a new line begins
        // here, and the old start is compared again with the next break.
        if (i >= t->count || p < t->data[i]) {
            InsertLine(t, i, p);
            // Line i - 1 has got a new end, so first drops to it and the redraw begins there.
            if (i <= *first) *first = std::min(*first, i - 1);
            continue;
        }
        // Must be taken before the entry is overwritten. It tells a start that was already right
        // from one that was corrected.
        const bool moved = t->data[i] != p;
        t->data[i] = p;
        u32 j = i + 1;
        while (j < t->count && t->data[j] <= p) ++j;
        // Old starts at or before the new break now lie inside the line just made, so they go.
        // That is how joined lines disappear.
        RemoveLines(t, i + 1, j - i - 1);
        if (moved && i <= *first) *first = std::min(*first, i - 1);
        // Stopping needs both conditions: a start may agree before the edited part has been
        // reached, and past it the starts may still be shifted.
        if (!moved && p >= stop) break;
    }
    if (p >= n) t->count = i + 1;   // the text's end closes the table
    t->data[t->count - 1] = std::min(t->data[t->count - 1], n);
    e->lineCount = t->count - 1;
    *last = i == 0 ? 0 : i - 1;
    *first = std::min(*first, *last);
}

// The single way out to the owner's redraw callback; without one, or for an empty area, nothing is
// called.
void InvalidateArea(SEditText* e, const SRect& area) {
    if (e->invalidate.proc && !URect::IsEmpty(area)) e->invalidate.proc(e->invalidate.context, &area);
}

void InvalidateBounds(SEditText* e) { InvalidateArea(e, e->bounds); }

// The full-width band of lines from first to end.
void InvalidateBand(SEditText* e, u32 first, u32 end) {
    SRect r = e->bounds;
    r.top = i32(std::clamp<i64>(i64(e->bounds.top) + i64(first) * e->lineHeight, INT32_MIN, INT32_MAX));
    r.bottom = i32(std::clamp<i64>(i64(e->bounds.top) + i64(end) * e->lineHeight, INT32_MIN, INT32_MAX));
    InvalidateArea(e, r);
}

// Every operation holds the engine while it runs: an owner's callback may dispose it, and the
// operation then reads its magic to learn so.
using Hold = UMemory::CallHold<SEditText>;

// Arguments are (by user, selection only). The owner may dispose the engine inside this call, so
// whoever continues after it has to look at the magic.
void CallChanged(SEditText* e, bool byUser, bool selectionOnly) {
    if (e->changed.proc) e->changed.proc(e->changed.context, byUser, selectionOnly);
}

// Holds the Changed callback back for one compound operation, also when an error leaves it.
class HoldChanged {
public:
    // Takes the callback out, so that CallChanged finds none. Holders nest: an inner one saves
    // null and puts null back, and only the outermost restores the real callback. UserReplace
    // around ReplaceText works that way.
    explicit HoldChanged(SEditText* e) : e_(e), proc_(e->changed.proc) { e->changed.proc = nullptr; }
    ~HoldChanged() {
        // An engine disposed meanwhile is left alone. Reading its magic is possible because the
        // operation that made this object still holds the memory.
        if (e_->magic == kEditTextMagic) e_->changed.proc = proc_;
    }
    HoldChanged(const HoldChanged&) = delete;
    HoldChanged& operator=(const HoldChanged&) = delete;

private:
    SEditText* e_;
    EditChangedProc proc_;
};

// Needed after whatever moves text on screen: bounds, font, alignment, wrapping or the text
// itself. The rectangles are worked out again on their next use.
void MarkStale(SEditText* e) { e->state &= u16(~(EditState::SelRectsValid | EditState::CaretRectValid)); }

// After a change of the text: the selection clamped and on character starts.
void SnapSelection(SEditText* e) {
    e->selStart = CharStart(e, std::min(e->selStart, Length(e)));
    e->selEnd = CharStart(e, std::min(e->selEnd, Length(e)));
    // Keeps the order start <= end that the unsigned subtractions elsewhere depend on.
    if (e->selStart > e->selEnd) e->selStart = e->selEnd;
    MarkStale(e);
}

// The text replaced as a whole: full wrap, selection clamped, bounds redrawn, Changed.
void TextReplaced(SEditText* e) {
    // The caller has already put the new bytes in place. Changed gets false for by user, so an
    // owner can tell its own SetText from typing.
    e->state |= EditState::Modified;
    SLineTable fresh;
    // The guard frees whatever fresh holds on leaving: the new table if wrapping fails, the old
    // one after the swap.
    std::unique_ptr<SLineTable, LineTableFree> guard(&fresh);
    WrapInto(e, &fresh);
    Swap(e, &fresh);
    SnapSelection(e);
    InvalidateBounds(e);
    CallChanged(e, false, false);
}

void CloseContextMenu(SEditText* e) { UMenu::Dispose(&e->contextMenu); }

// ---- geometry ---------------------------------------------------------------------------------------

u16 Alignment(const SEditText* e) {
    // A font below 256 is a plain id and not a descriptor, so it cannot be asked for its
    // alignment: id 3 answers 4 and the others 1. LineLeft treats 4 as flush right, 16 as centred
    // and other values as flush left.
    if (e->font < 256) return e->font == 3 ? 4 : 1;
    return UFontDesc::GetAlignment(e->font);
}

// Pins a coordinate at the 32-bit limits. A text far longer than the field would otherwise wrap
// round and appear above it.
i32 Sat(i64 v) { return i32(std::clamp<i64>(v, INT32_MIN, INT32_MAX)); }

// The line's left edge by the alignment; trailing blanks do not count.
i64 LineLeft(const SEditText* e, u32 line) {
    const u16 align = Alignment(e);
    if (align != 4 && align != 16) return e->bounds.left;
    const u32 s = Start(e, line), end = Start(e, line + 1);
    const u32 w = UFontDesc::MeasureText(e->font, Bytes(e) + s, UText::GetTrimmedLength(Bytes(e) + s, end - s));
    if (align == 4) return i64(e->bounds.right) - w;
    return i64(e->bounds.left) + (i64(e->bounds.right) - e->bounds.left - i64(w)) / 2;
}

// A final line feed opens one more, empty line that the line table does not hold. Height, caret
// and point computations ask here whether to add it.
bool EndsWithLF(const SEditText* e) { return Length(e) && Bytes(e)[Length(e) - 1] == kLF; }

struct LineKey {
    const u32* starts;
    u32 offset;
};

// The order for the binary search in LineOfOffset: negative when the offset lies before the start
// at index, 0 on an exact start.
int CompareLineStart(void* context, u32 index) {
    auto* k = static_cast<LineKey*>(context);
    return k->offset < k->starts[index] ? -1 : k->offset > k->starts[index] ? 1 : 0;
}

// Fills the cached caret rectangle if it is stale. With a range selected it becomes empty, and
// that counts as valid too.
void ComputeCaretRect(SEditText* e) {
    if (e->state & EditState::CaretRectValid) return;
    e->state |= EditState::CaretRectValid;
    e->caretRect = {};
    if (e->selStart != e->selEnd) return;
    SPoint pt = UEditText::PointOfOffset(e, e->selStart);
    const bool afterLF = Length(e) && e->selStart >= Length(e) && EndsWithLF(e);
    // One pixel to the left makes the 2-pixel bar straddle the character position: x = 50 gives 49
    // to 51. At the left edge it stays put, so as not to leave the field.
    if (Length(e) && !afterLF && pt.x > e->bounds.left) --pt.x;
    e->caretRect = {pt.x, pt.y, Sat(i64(pt.x) + 2), Sat(i64(pt.y) + e->lineHeight)};
}

// Splits the selection into at most three parts: its first line to the right edge, the full-width
// block between, and its last line from the left edge. Unused parts stay zero.
void ComputeSelectionRects(SEditText* e) {
    if (e->state & EditState::SelRectsValid) return;
    e->state |= EditState::SelRectsValid;
    for (SRect& r : e->selRects) r = {};
    if (e->selStart == e->selEnd) return;
    const SPoint p1 = UEditText::PointOfOffset(e, e->selStart);
    const SPoint p2 = UEditText::PointOfOffset(e, std::min(e->selEnd, Length(e)));
    const i32 lh = e->lineHeight;
    if (p1.y == p2.y) {
        e->selRects[0] = {p1.x, p1.y, p2.x, Sat(i64(p1.y) + lh)};
        return;
    }
    e->selRects[0] = {p1.x, p1.y, e->bounds.right, Sat(i64(p1.y) + lh)};
    SRect mid = {e->bounds.left, Sat(i64(p1.y) + lh), e->bounds.right, p2.y};
    if (!URect::IsEmpty(mid)) e->selRects[1] = mid;
    // When the end is the start of a flush-left line, this part has no width: the selection then
    // closes with the line above.
    e->selRects[2] = {e->bounds.left, p2.y, p2.x, Sat(i64(p2.y) + lh)};
}

// All zero when nothing is selected, so InvalidateArea ignores the result.
SRect SelectionBounds(SEditText* e) {
    ComputeSelectionRects(e);
    SRect u = {};
    for (const SRect& r : e->selRects) AddRect(&u, r);
    return u;
}

// Tests the real parts and not their common box, so a point left of the start on the first line is
// outside the selection.
bool InSelectionRects(SEditText* e, i32 x, i32 y) {
    ComputeSelectionRects(e);
    for (const SRect& r : e->selRects)
        if (Contains(r, x, y)) return true;
    return false;
}

// ---- font changes ---------------------------------------------------------------------------------

// Installs a new font; on an error the old font, line height and lines stay and the new one goes.
void InstallFont(SEditText* e, SFontDesc font) {
    const SFontDesc oldFont = e->font;
    const u16 oldHeight = e->lineHeight;
    SLineTable fresh;
    std::unique_ptr<SLineTable, LineTableFree> guard(&fresh);
    {
        // Runs unless dismissed, so an error in the metrics or the wrap puts font and height back
        // and drops the reference that came with the new font.
        UMemory::Guard restore([&] {
            e->font = oldFont;
            e->lineHeight = oldHeight;
            SFontDesc dropped = font;
            UFontDesc::Release(&dropped);
        });
        // The font has to be in place before WrapInto, because Break measures with the engine's
        // font.
        e->font = font;
        e->lineHeight = u16(std::min<u32>(UFontDesc::GetLineHeight(font), 0xFFFF));
        WrapInto(e, &fresh);
        restore.Dismiss();
    }
    Swap(e, &fresh);
    SFontDesc old = oldFont;
    // The old font is released only now, when nothing can ask for it back.
    UFontDesc::Release(&old);
    MarkStale(e);
    InvalidateBounds(e);
    CallChanged(e, false, false);
}

// A size change of the font in place: lines and height rebuilt, or put back on an error.
void FontMetricsChanged(SEditText* e) {
    SLineTable fresh;
    std::unique_ptr<SLineTable, LineTableFree> guard(&fresh);
    // Measures with the font whose size SetFontSize has already changed. Line height and table are
    // untouched until this has succeeded, so SetFontSize only has to restore the size.
    WrapInto(e, &fresh);
    e->lineHeight = u16(std::min<u32>(UFontDesc::GetLineHeight(e->font), 0xFFFF));
    Swap(e, &fresh);
    MarkStale(e);
    InvalidateBounds(e);
    CallChanged(e, false, false);
}

// ---- user edits ------------------------------------------------------------------------------------

void Beep() { USound::Beep(); }

// Replaces S..E with bytes, caret after; one Changed(true, false) when the text changed.
void UserReplace(SEditText* e, u32 s, u32 end, const u8* bytes, u32 count) {
    // The caller must hold the engine: its magic is read after ReplaceText, whose callbacks may
    // have disposed it. ReplaceText's own report is held back because it would say the change did
    // not come from the user.
    bool did;
    {
        HoldChanged quiet(e);
        did = UEditText::ReplaceText(e, s, end - s, bytes, count, true);
    }
    if (did && e->magic == kEditTextMagic) CallChanged(e, true, false);
}

// Reports (true, true), and only if the selection really changed. The mouse and the context menu
// call SetSelection directly and so cause no Changed.
void SelectionMoved(SEditText* e, u32 s, u32 end) {
    if (UEditText::SetSelection(e, s, end)) CallChanged(e, true, true);
}

// An empty range returns early, so the clipboard keeps what it had.
void CopyRange(SEditText* e, u32 s, u32 end) {
    end = std::min(end, Length(e));
    if (s >= end) return;
    UWindow::SetClipboardText(Bytes(e) + s, end - s);
}

// start and length mean something only when this returns true; an address of no length counts as
// none.
bool UrlAround(SEditText* e, u32 offset, u32* start, u32* length) {
    if (!Length(e)) return false;
    return UNetAddress::FindUrlBounds(offset, Bytes(e), Length(e), start, length) && *length > 0;
}

// Both callers select the address first and then open exactly what is selected. An empty selection
// or one past the text is an error here and not a silent return.
void OpenSelection(SEditText* e) {
    if (e->selStart >= e->selEnd || e->selEnd > Length(e)) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    USocket::OpenUrl(Bytes(e) + e->selStart, e->selEnd - e->selStart);
}

// The first number is the command HandleKey switches on; 101, 103, 105, 106 and 116 mean the same
// in HandleContextCommand. 100 is accepted without an effect, and 107 goes on to be typed as a
// character.
constexpr SKeyShortcut kShortcuts[] = {
    {103, 'c', kModHotKey},
    {101, 'x', kModHotKey},
    {105, 'v', kModHotKey},
    {106, 'a', kModHotKey},
    {100, 'z', kModHotKey},
    {107, 10, kModHotKey},
    {116, 'u', kModHotKey | kModShift},
    {108, 0x55, kModHotKey | kShortcutKeyCode},
};

void SetCursor(u32 shape) { UWindow::UpdateCursor(shape); }

// Does nothing unless the pointer is inside. Over selected text the arrow shows, but not while a
// selection is being dragged, when the pointer is over selected text much of the time.
void UpdatePointer(SEditText* e, const SInputEvent* ev) {
    if (!(e->state & EditState::PointerInside)) return;
    const bool arrow = !Selectable(e) || (!(e->state & EditState::Tracking) && InSelectionRects(e, ev->x, ev->y));
    SetCursor(arrow ? 1 : 2);
}

// The word (clickCount 1) or the wrapped line (2 and more) holding offset.
void UnitAt(SEditText* e, u32 offset, u32* s, u32* end) {
    const u32 n = Length(e);
    // MouseDown sets the count to 0 on a first click and raises it on each repeat, so 1 is a
    // double click. Where there is no word, the unit is empty and sits at the offset itself.
    if (e->clickCount == 1) {
        u32 run = 0;
        if (UText::FindWordBounds(Bytes(e), n, offset, s, &run)) {
            *end = *s + run;
        } else {
            *s = offset;
            *end = offset;
        }
        return;
    }
    // The unit ends at the next line's start, so a line feed or blank at the line's end belongs to
    // it.
    const u32 line = UEditText::LineOfOffset(e, offset);
    *s = Start(e, line);
    *end = Start(e, line + 1);
}

// True for no bytes at all; ToggleHexCode has ruled out an empty selection before asking.
bool IsHexText(const u8* p, u32 n) {
    for (u32 i = 0; i < n; ++i)
        if (!UText::IsHexDigitChar(p[i])) return false;
    return true;
}

}  // namespace

namespace UEditText {

// ---- creation and geometry ----------------------------------------------------------------------

SEditText* New(const SRect* bounds, u32 options) {
    Need(bounds);
    auto* e = static_cast<SEditText*>(UMemory::AllocClear(sizeof(SEditText)));
    // Takes effect only if something below throws: it frees the lines and the record, after which
    // the caller has nothing to dispose.
    std::unique_ptr<SEditText, void (*)(SEditText*)> owner(e, [](SEditText* p) {
        UMemory::Free(&p->lineStarts.data);
        UMemory::Free(&p);
    });
    e->bounds = *bounds;
    e->options = u8(options & 0xFF);
    // Sets up the rule Editable relies on: not selectable means read-only as well.
    if (e->options & EditOption::NotSelectable) e->options |= EditOption::ReadOnly;
    e->state = Editable(e) ? 0x25 : 0x05;
    // A nonzero index makes Draw take a theme colour; SetTextColor sets it to 0 to put a plain
    // colour in force.
    e->textColorIndex = 11;
    // The record is cleared, so the font is id 0, and its height is the one to start with.
    e->lineHeight = u16(std::min<u32>(UFontDesc::GetLineHeight(0), 0xFFFF));
    SLineTable fresh;
    std::unique_ptr<SLineTable, LineTableFree> guard(&fresh);
    WrapInto(e, &fresh);
    Swap(e, &fresh);
    // Set last: only a complete engine passes Checked.
    e->magic = kEditTextMagic;
    return owner.release();
}

// A null reference, a null engine or one already disposed is ignored. The owner's pointer is
// cleared before anything else, so a callback cannot reach the engine through it.
void Dispose(SEditText** ref) {
    if (!ref) return;
    SEditText* e = *ref;
    *ref = nullptr;
    if (!e || e->magic != kEditTextMagic) return;
    // Comes before the clean-up so that operations still on the stack, and callbacks run from
    // here, find the engine gone.
    e->magic = 0;
    // Gives back the pointer shape saved by MouseEnter, since no MouseLeave can do it any more.
    if (e->state & EditState::CursorSet) SetCursor(e->savedCursor);
    CloseContextMenu(e);
    UCharPalette::Dispose(&e->palette);
    UFontDesc::Release(&e->font);
    UMemory::Free(&e->lineStarts.data);
    UArray::Free(&e->text);
    // The record stays until the last running operation has let go of it, because they still read
    // its magic. Text and lines are freed at once, so those operations must not touch them.
    UMemory::FreeWhenIdle(e);
}

void SetBounds(SEditText* edit, const SRect* bounds) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    Need(bounds);
    // Breaks depend on the width alone; a move or a new height needs only new rectangles. WrapInto
    // reads the bounds stored on the next line, so they must be set before it.
    const bool widthChanged = i64(bounds->right) - bounds->left != i64(e->bounds.right) - e->bounds.left;
    e->bounds = *bounds;
    // Neither a redraw nor Changed comes from here; an owner that moves the field repaints it.
    MarkStale(e);
    if (widthChanged) {
        SLineTable fresh;
        std::unique_ptr<SLineTable, LineTableFree> guard(&fresh);
        WrapInto(e, &fresh);
        Swap(e, &fresh);
    }
}

void GetBounds(SEditText* edit, SRect* out) {
    Need(out);
    *out = Checked(edit)->bounds;
}

u32 GetContentHeight(SEditText* edit) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    // "a" with a line feed wraps to one line but shows two, the second empty for the caret: at 16
    // pixels a line the height is 32.
    const u64 lines = u64(std::max<u32>(e->lineCount, 1)) + (EndsWithLF(e) ? 1 : 0);
    return u32(std::min<u64>(lines * e->lineHeight, 0xFFFFFFFF));
}

u32 GetLineOfOffset(SEditText* edit, u32 offset, u32* lineStart) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    const u32 line = LineOfOffset(e, offset);
    if (lineStart) *lineStart = Start(e, line);
    return line;
}

u32 GetLineCount(SEditText* edit) { return Checked(edit)->lineCount; }

// Hands out the engine's own table of line count + 1 entries. The next edit, wrap or new width may
// move or free it, so it must not be kept.
const u32* GetLineStarts(SEditText* edit, u32* entries) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    if (entries) *entries = e->lineStarts.count;
    return e->lineStarts.data;
}

// ---- font and colour -----------------------------------------------------------------------------

void SetFont(SEditText* edit, SFontDesc font, bool retain) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    if (font == e->font) return;
    // Retain shares the given font and Copy makes one for this field alone. InstallFont takes over
    // the reference in both cases and releases it itself on an error.
    InstallFont(e, retain ? UFontDesc::Retain(font) : UFontDesc::Copy(font));
}

// Values from 256 on would be taken for descriptors, so they fall back to font 0.
void SetFontId(SEditText* edit, u32 id) { SetFont(edit, id < 256 ? SFontDesc(id) : 0, false); }

void SetFontFromFields(SEditText* edit, const SPString* family, const SPString* style, u16 size, u32 flags,
                       u16 alignment, SColor color) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    InstallFont(e, UFontDesc::NewFromFields(family, style, size, flags, alignment, color));
}

void SetFontSize(SEditText* edit, u32 size) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    const u16 oldSize = UFontDesc::GetSize(e->font);
    // False from SetSize ends it here: no re-wrap, no redraw and no Changed.
    if (!UFontDesc::SetSize(e->font, u16(std::min<u32>(size, 0xFFFF)))) return;
    // Puts the old size back when re-wrapping fails, so that size, line height and breaks keep
    // matching.
    UMemory::Guard restore([e, oldSize] { UFontDesc::SetSize(e->font, oldSize); });
    FontMetricsChanged(e);
    restore.Dismiss();
}

u32 GetFontSize(SEditText* edit) { return UFontDesc::GetSize(Checked(edit)->font); }

// Alignment shifts lines sideways but does not change where they break, so the table stays and
// only the cached rectangles go.
void SetAlignment(SEditText* edit, u32 flags) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    UFontDesc::SetAlignment(e->font, u16(flags));
    MarkStale(e);
    InvalidateBounds(e);
    CallChanged(e, false, false);
}

u16 GetAlignment(SEditText* edit) { return Alignment(Checked(edit)); }
SFontDesc GetFont(SEditText* edit) { return Checked(edit)->font; }

void SetTextColor(SEditText* edit, SColor color) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    // An equal colour counts as unchanged only while the index is 0; with an index in force the
    // stored colour is not the one being drawn.
    if (e->textColor == color && e->textColorIndex == 0) return;
    e->textColor = color;
    e->textColorIndex = 0;
    InvalidateBounds(e);
}

SColor GetTextColor(SEditText* edit) { return Checked(edit)->textColor; }

// Index 0 brings back the colour stored by SetTextColor.
void SetTextColorIndex(SEditText* edit, u8 index) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    if (e->textColorIndex == index) return;
    e->textColorIndex = index;
    InvalidateBounds(e);
}

u8 GetTextColorIndex(SEditText* edit) { return Checked(edit)->textColorIndex; }

// ---- text ---------------------------------------------------------------------------------------------

void SetText(SEditText* edit, const u8* bytes, u32 length) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    // Clear does nothing for a text that is already empty, so setting nothing on an empty field
    // reports no change.
    if (!bytes || length == 0) {
        Clear(e);
        return;
    }
    // The new text is built completely before it is swapped in, so running out of memory leaves
    // the old one in place.
    SByteArray fresh;
    UArray::InitFromBytes(&fresh, bytes, length);
    std::swap(e->text, fresh);
    UArray::Free(&fresh);
    TextReplaced(e);
}

// Returns the number of bytes copied and adds no terminator. max counts bytes, so it can cut a
// character: "é" with max 1 yields its first byte alone.
u32 GetText(SEditText* edit, u8* buffer, u32 max) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    const u32 n = std::min(max, Length(e));
    if (n) {
        Need(buffer);
        std::memcpy(buffer, Bytes(e), n);
    }
    return n;
}

// An offset at or past the end gives 0 and leaves the buffer alone; a count that runs over the end
// is shortened.
u32 GetTextRange(SEditText* edit, u32 offset, u8* buffer, u32 count) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    if (offset >= Length(e)) return 0;
    const u32 n = std::min(count, Length(e) - offset);
    if (n) {
        Need(buffer);
        std::memcpy(buffer, Bytes(e) + offset, n);
    }
    return n;
}

// Points into the engine's own buffer, which any change of the text may move or free.
const u8* GetTextPtr(SEditText* edit, u32* length, u32* capacity) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    if (length) *length = e->text.length;
    if (capacity) *capacity = e->text.capacity;
    return e->text.data;
}

u32 GetTextLength(SEditText* edit) { return Length(Checked(edit)); }
bool IsEmpty(SEditText* edit) { return Length(Checked(edit)) == 0; }

bool InsertText(SEditText* edit, u32 offset, const u8* bytes, u32 count, bool caretAfter) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    // Comes before the null check, so ReplaceText can pass null bytes with a count of 0 for a
    // plain deletion.
    if (count == 0) return false;
    Need(bytes);
    if (e->lineCount == 0) UError::ThrowAt(ErrCode::ProtocolBreach, kTag, __LINE__);
    if (u64(Length(e)) + count > 0x7FFFFFFF) UError::ThrowAt(ErrCode::OutOfMemory, kTag, __LINE__);
    offset = std::min(offset, Length(e));
    // Room first, so that nothing changes when memory runs out.
    ReserveLines(&e->lineStarts, std::clamp<u32>(count / 50, 2, 2048));
    UArray::Reserve(&e->text, count);
    const u32 oldCount = e->lineCount;
    // Must be looked up before the bytes go in, while the table still describes the old text.
    u32 first = LineOfOffset(e, offset);
    UArray::InsertBytes(&e->text, offset, bytes, count);
    // Lines after the edited one move along as they are: with starts 0, 10, 20, three bytes put in
    // at 12 give 0, 10, 23. RewrapLines then corrects the breaks.
    for (u32 i = first + 1; i < e->lineStarts.count; ++i) e->lineStarts.data[i] += count;
    // RewrapLines and Start need the closing entry to be exactly the text length.
    e->lineStarts.data[e->lineStarts.count - 1] = Length(e);
    e->state |= EditState::Modified;
    u32 last = first;
    while (last + 1 < e->lineCount && Start(e, last + 1) <= offset + count) ++last;
    RewrapLines(e, &first, &last);
    if (caretAfter) {
        // Without caretAfter the selection keeps its offsets and is not shifted along with the
        // text behind the insertion.
        e->selStart = e->selEnd = offset + count;
    }
    SnapSelection(e);
    // With the line count unchanged, lines past the last re-wrapped one did not move. Otherwise
    // everything below did, down to the larger of the two counts: going from 5 lines to 4 must
    // also repaint the fifth, now empty.
    InvalidateBand(e, first, e->lineCount == oldCount ? last + 1 : std::max(oldCount, e->lineCount));
    CallChanged(e, false, false);
    return true;
}

bool DeleteText(SEditText* edit, u32 offset, u32 count, bool caretAfter) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    const u32 n = Length(e);
    // Nothing to delete is no change: false, no redraw, no Changed. A count that runs past the end
    // is cut to the rest of the text.
    if (n == 0 || offset >= n) return false;
    count = std::min(count, n - offset);
    if (count == 0) return false;
    if (e->lineCount == 0) UError::ThrowAt(ErrCode::ProtocolBreach, kTag, __LINE__);
    const u32 oldCount = e->lineCount;
    u32 first = LineOfOffset(e, offset);
    UArray::DeleteBytes(&e->text, offset, count);
    SLineTable* t = &e->lineStarts;
    // Starts inside the deleted range go; those after it move back.
    u32 j = first + 1;
    while (j < t->count - 1 && t->data[j] <= offset + count) ++j;
    // With starts 0, 10, 20, 30, 40, deleting 15 bytes at 8 ends at 23: 10 and 20 go, and the rest
    // moves back by 15 to give 0, 15, 25. The closing entry is kept by the loop's bound.
    RemoveLines(t, first + 1, j - first - 1);
    for (u32 i = first + 1; i < t->count; ++i) t->data[i] -= count;
    if (t->count < 2) InsertLine(t, t->count, Length(e));
    t->data[t->count - 1] = Length(e);
    e->lineCount = t->count - 1;
    e->state |= EditState::Modified;
    u32 last = first;
    // The lines before and after the gap are now one entry, possibly too long; this breaks it
    // again.
    RewrapLines(e, &first, &last);
    // The deletion has already closed the gap, so offset itself is where the caret belongs.
    if (caretAfter) e->selStart = e->selEnd = offset;
    SnapSelection(e);
    InvalidateBand(e, first, e->lineCount == oldCount ? last + 1 : std::max(oldCount, e->lineCount));
    CallChanged(e, false, false);
    return true;
}

bool ReplaceText(SEditText* edit, u32 offset, u32 count, const u8* bytes, u32 newCount, bool caretAfter) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    bool did = false;
    {
        // Delete and insert would each report; held back, they give one Changed for the pair.
        HoldChanged quiet(e);
        did = DeleteText(e, offset, count, false);
        // InsertText stands on the left so that it runs whether or not something was deleted; with
        // did first, the operator would skip it.
        did = InsertText(e, offset, bytes, newCount, caretAfter) || did;
        // For a plain deletion InsertText returns early and moves no caret, so that is done here.
        if (did && caretAfter && newCount == 0) {
            e->selStart = e->selEnd = CharStart(e, std::min(offset, Length(e)));
            MarkStale(e);
        }
    }
    if (did) CallChanged(e, false, false);
    return did;
}

u32 MoveText(SEditText* edit, u32 from, u32 count, u32 to, bool caretAfter) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    const u32 n = Length(e);
    from = std::min(from, n);
    to = std::min(to, n);
    count = std::min(count, n - from);
    // Nothing to move, or already there: no edit and no Changed.
    if (count == 0 || from == to) return to;
    // A target inside the moved range has no meaning, so the text stays and its start is returned.
    if (to > from && to < from + count) return from;
    // A copy of the range, owned until it is back in the text.
    std::unique_ptr<u8, void (*)(u8*)> copy(static_cast<u8*>(UMemory::AllocCopy(Bytes(e) + from, count)),
                                           [](u8* p) { UMemory::Free(&p); });
    // Removing the range first shifts targets behind it: moving 5 bytes from 0 to 12 inserts them
    // at 7. That is also the answer, the new start of the moved text.
    const u32 at = to > from ? to - count : to;
    {
        HoldChanged quiet(e);
        // From here on the bytes exist only in the copy, which is why it had to be made first.
        DeleteText(e, from, count, false);
        InsertText(e, at, copy.get(), count, caretAfter);
    }
    CallChanged(e, false, false);
    return at;
}

// Takes one raw byte, not a character: above 0x7F it is not valid UTF-8 by itself.
void InsertByte(SEditText* edit, u32 offset, u8 byte, bool caretAfter) { InsertText(edit, offset, &byte, 1, caretAfter); }

bool Clear(SEditText* edit) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    // An empty text gives false and leaves the Modified flag as it is, so callers know whether to
    // report.
    if (Length(e) == 0) return false;
    // An open menu was built for the text that is about to go.
    CloseContextMenu(e);
    UArray::Free(&e->text);
    e->selStart = e->selEnd = 0;
    MarkStale(e);
    // A selection drag in progress ends too, since its anchors belong to the old text.
    e->state &= u16(~(EditState::Tracking | EditState::PressInSelection));
    e->state |= EditState::Modified;
    ResetLines(e);
    InvalidateBounds(e);
    CallChanged(e, false, false);
    return true;
}

// Gives the buffer away without copying it. The caller owns it from then on and can hand it back
// through SetTextBuffer.
u8* DetachText(SEditText* edit, u32* length, u32* capacity) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    u8* data = e->text.data;
    if (length) *length = e->text.length;
    if (capacity) *capacity = e->text.capacity;
    // Forgotten, not freed, as the caller now holds it.
    e->text = {};
    // With no buffer to give there is no change, so nothing is redrawn or reported.
    if (data) {
        e->selStart = e->selEnd = 0;
        MarkStale(e);
        e->state |= EditState::Modified;
        ResetLines(e);
        InvalidateBounds(e);
        CallChanged(e, false, false);
    }
    return data;
}

void AdoptText(SEditText* edit, u8* data, u32 length, u32 capacity) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    // The capacity must cover the length, and a null buffer must have capacity 0, which makes its
    // length 0 too. The engine takes ownership and frees the buffer later.
    if (capacity < length || (!data && capacity)) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    UArray::Adopt(&e->text, data, length, capacity);
    TextReplaced(e);
}

void SetTextBuffer(SEditText* edit, u8* data, u32 length, u32 capacity) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    if (capacity < length || (data && capacity == 0)) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    e->text = {};   // the old buffer belongs to whoever detached it
    UArray::Adopt(&e->text, data, length, capacity);
    TextReplaced(e);
}

void SetModified(SEditText* edit, bool modified) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    // Text edits only ever set this flag; clearing it, after a save for instance, is left to the
    // owner. No callback runs.
    if (modified) e->state |= EditState::Modified;
    else e->state &= u16(~EditState::Modified);
}

bool IsModified(SEditText* edit) { return Checked(edit)->state & EditState::Modified; }

// ---- numbers -------------------------------------------------------------------------------------------

u32 GetNumber(SEditText* edit, u32 flags) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    return UText::ParseInteger(Bytes(e), Length(e), flags);
}

void SetNumber(SEditText* edit, u32 value, u32 flags) {
    u8 buf[256];
    // Goes through SetText, so the whole text is replaced and the owner gets Changed as for any
    // change by program.
    SetText(edit, buf, UText::FormatUnsigned(value, buf, sizeof buf, flags));
}

i32 GetSignedNumber(SEditText* edit, u32 flags) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    return UText::ParseSigned(Bytes(e), Length(e), flags);
}

void SetSignedNumber(SEditText* edit, i32 value, u32 flags) {
    u8 buf[256];
    SetText(edit, buf, UText::FormatSigned(value, buf, sizeof buf, flags));
}

STime GetTime(SEditText* edit, u32 flags) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    return UTime::ParseTime(Bytes(e), Length(e), flags);
}

void SetTime(SEditText* edit, STime time, u32 flags) {
    u8 buf[256];
    SetText(edit, buf, UTime::FormatTime(time, buf, sizeof buf, flags));
}

u32 GetFourCharCode(SEditText* edit, u32) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    return UText::ParseFourCharCode(Bytes(e), Length(e));
}

void SetFourCharCode(SEditText* edit, u32 code, u32 flags) {
    u8 buf[256];
    SetText(edit, buf, UText::FormatFourCharCode(code, buf, sizeof buf, flags));
}

// ---- selection, focus, options ----------------------------------------------------------------------

bool SetSelection(SEditText* edit, u32 a, u32 b) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    SRect area = {};
    // ApplySelection changes the state and calls the owner; the redraw is left to this function.
    // The area is worked out for the caller only if there is a redraw callback.
    if (!ApplySelection(e, a, b, e->invalidate.proc ? &area : nullptr)) return false;
    // The selection callback may have disposed the engine. The result is still true, so callers
    // have to read the magic themselves before going on.
    if (e->magic == kEditTextMagic) InvalidateArea(e, area);
    return true;
}

void GetSelection(SEditText* edit, u32* start, u32* end) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    if (start) *start = e->selStart;
    if (end) *end = e->selEnd;
}

void GetSelectionBounds(SEditText* edit, SRect* out) {
    Need(out);
    *out = SelectionBounds(Checked(edit));
}

void GetSelectionRects(SEditText* edit, SRect out[3]) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    Need(out);
    ComputeSelectionRects(e);
    for (int i = 0; i < 3; ++i) out[i] = e->selRects[i];
}

// Where the character palette is placed: the caret, or the box around the selection, kept within
// the field.
void GetInsertionBounds(SEditText* edit, SRect* out) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    Need(out);
    SRect r;
    if (e->selStart == e->selEnd) {
        ComputeCaretRect(e);
        r = e->caretRect;
    } else {
        r = SelectionBounds(e);
    }
    // Each edge is clamped by itself, so a part out of view shrinks onto the border: in a field 0
    // to 100 high, 160 to 176 becomes 100 to 100.
    r.left = std::clamp(r.left, e->bounds.left, e->bounds.right);
    r.right = std::clamp(r.right, e->bounds.left, e->bounds.right);
    r.top = std::clamp(r.top, e->bounds.top, e->bounds.bottom);
    r.bottom = std::clamp(r.bottom, e->bounds.top, e->bounds.bottom);
    *out = r;
}

bool GetCaretRect(SEditText* edit, SRect* out) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    Need(out);
    // With a range selected there is no caret, and out is left as it was.
    if (e->selStart != e->selEnd) return false;
    ComputeCaretRect(e);
    *out = e->caretRect;
    return true;
}

bool SetFocused(SEditText* edit, bool focused) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    if (bool(e->state & EditState::Focused) == focused) return false;
    e->state ^= EditState::Focused;
    if (e->selStart == e->selEnd) {
        // A read-only field gains no caret with the focus.
        ShowCaret(e, focused && Editable(e));
        // The caret shows only while focused: its area changes with the focus either way.
        ComputeCaretRect(e);
        InvalidateArea(e, e->caretRect);
    } else {
        // Draw fills the selection with focus and only outlines it without, so all of it has to be
        // repainted.
        InvalidateArea(e, SelectionBounds(e));
    }
    return true;
}

bool IsFocused(SEditText* edit) { return Checked(edit)->state & EditState::Focused; }

void SetEditable(SEditText* edit, bool editable) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    if (editable) {
        // Editing needs a selection, so NotSelectable goes along with ReadOnly.
        e->options &= u8(~(EditOption::ReadOnly | EditOption::NotSelectable));
        return;
    }
    e->options |= EditOption::ReadOnly;
    if (e->state & EditState::CaretShown) ShowCaret(e, false);
}

bool IsEditable(SEditText* edit) { return Editable(Checked(edit)); }

// Allowing selection again leaves ReadOnly set; only SetEditable or SetOptions can lift that.
void SetSelectable(SEditText* edit, bool selectable) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    if (selectable) e->options &= u8(~EditOption::NotSelectable);
    else e->options |= EditOption::ReadOnly | EditOption::NotSelectable;
}

bool IsSelectable(SEditText* edit) { return Selectable(Checked(edit)); }
u8 GetOptions(SEditText* edit) { return Checked(edit)->options; }

bool SetOptions(SEditText* edit, u8 options) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    // Added before the comparison, so asking for NotSelectable again on such a field counts as no
    // change.
    if (options & EditOption::NotSelectable) options |= EditOption::ReadOnly;
    if (options == e->options) return false;
    e->options = options;
    if (options & (EditOption::ReadOnly | EditOption::NotSelectable)) ShowCaret(e, false);
    return true;
}

u8 ChangeOptions(SEditText* edit, u8 mask, u8 values) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    // Bits in mask come from values and the others stay: 0101 with mask 0011 and values 0010 gives
    // 0110. The result is read back because SetOptions may add ReadOnly.
    SetOptions(e, u8((e->options & ~mask) | (values & mask)));
    return e->options;
}

void SetCharacterFilter(SEditText* edit, const SPString* set, bool refuse) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    // The set is read as characters; those from U+0100 on have no bit and are never refused.
    u8 members[32] = {};
    if (set) {
        for (u32 i = 0; i < set->len;) {
            u32 consumed = 0;
            const u32 c = UText::DecodeUtf8(set->text + i, set->len - i, &consumed);
            // One bit per character, the highest bit first: 'A' is 65, so byte 8, bit 0x40.
            // IsCharRefused uses the same order.
            if (c < 256) members[c >> 3] |= u8(0x80 >> (c & 7));
            i += std::max<u32>(1, consumed);
        }
    }
    // The stored mask names the refused characters, so a list of permitted ones is inverted.
    for (int i = 0; i < 32; ++i) e->charMask[i] = refuse ? members[i] : u8(~members[i]);
    // Refusing an empty set refuses nothing, so checks are switched off. Permitting an empty set
    // stays in force and refuses each character below U+0100.
    if (refuse && (!set || set->len == 0)) e->state &= u16(~EditState::MaskInForce);
    else e->state |= EditState::MaskInForce;
}

bool IsCharRefused(SEditText* edit, u32 c) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    return (e->state & EditState::MaskInForce) && c < 256 && (e->charMask[c >> 3] & (0x80 >> (c & 7)));
}

// Filters in place and returns the new length, which can only be shorter. Without a mask in force
// the text passes as it is, malformed bytes included.
u32 FilterText(SEditText* edit, u8* text, u32 length) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    if (!(e->state & EditState::MaskInForce) || !text) return length;
    u32 out = 0;
    for (u32 i = 0; i < length;) {
        u32 consumed = 0;
        const u32 c = UText::DecodeUtf8(text + i, length - i, &consumed);
        // At least one byte and no more than are left, so the loop ends and the move below stays
        // inside the text.
        consumed = std::max<u32>(1, std::min(consumed, length - i));
        // A malformed sequence is no character at all: a filtered text keeps only valid UTF-8.
        const bool malformed = c == UText::kReplacementChar &&
                               !(consumed == 3 && text[i] == 0xEF && text[i + 1] == 0xBF && text[i + 2] == 0xBD);
        if (malformed) consumed = 1;   // only the bad byte goes; what follows it is read again
        if (!malformed && !IsCharRefused(e, c)) {
            // out is at or behind i, and the two ranges may overlap, so memmove is needed.
            std::memmove(text + out, text + i, consumed);
            out += consumed;
        }
        i += consumed;
    }
    return out;
}

// ---- callbacks ------------------------------------------------------------------------------------------

void SetInvalidateCallback(SEditText* edit, EditInvalidateProc proc, void* context) {
    Checked(edit)->invalidate = {proc, context};
}
// Without this callback neither the context menu nor the character palette opens, as their place
// on the screen is unknown.
void SetGetOriginCallback(SEditText* edit, EditGetOriginProc proc, void* context) {
    Checked(edit)->getOrigin = {proc, context};
}
void SetChangedCallback(SEditText* edit, EditChangedProc proc, void* context) {
    Checked(edit)->changed = {proc, context};
}
void SetSelectionChangedCallback(SEditText* edit, EditSelectionChangedProc proc, void* context) {
    Checked(edit)->selectionChanged = {proc, context};
}

// ---- layout ---------------------------------------------------------------------------------------------

void WrapAllLines(SEditText* edit) {
    // Only the lines and the cached rectangles are renewed; nothing is redrawn or reported.
    SEditText* e = Checked(edit);
    Hold hold(e);
    SLineTable fresh;
    std::unique_ptr<SLineTable, LineTableFree> guard(&fresh);
    WrapInto(e, &fresh);
    Swap(e, &fresh);
    MarkStale(e);
}

u32 LineOfOffset(SEditText* edit, u32 offset) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    // The end of the text belongs to the last line, also after a final line feed, whose empty line
    // has no entry.
    if (offset >= Length(e)) return e->lineCount - 1;
    LineKey key{e->lineStarts.data, offset};
    u32 index = 0;
    if (UArray::Search(e->lineCount, CompareLineStart, &key, &index)) return index;
    return index == 0 ? 0 : index - 1;
}

SPoint PointOfOffset(SEditText* edit, u32 offset) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    const u32 n = Length(e);
    if (n == 0) return {e->bounds.left, e->bounds.top};
    if (offset >= n) {
        offset = n;
        // After a final line feed the caret stands one line below the last entry, at the left edge
        // whatever the alignment.
        if (EndsWithLF(e)) return {e->bounds.left, Sat(i64(e->bounds.top) + i64(e->lineCount) * e->lineHeight)};
    }
    const u32 line = LineOfOffset(e, offset);
    const u32 s = Start(e, line);
    // The top left corner of the character at offset. An offset where a line wraps gives the start
    // of the next line, not the end of the one before.
    const i64 x = LineLeft(e, line) + UFontDesc::MeasureText(e->font, Bytes(e) + s, offset - s);
    return {Sat(x), Sat(i64(e->bounds.top) + i64(line) * e->lineHeight)};
}

u32 OffsetAtPoint(SEditText* edit, const SPoint* point) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    Need(point);
    const u32 n = Length(e);
    if (n == 0) return 0;
    const i64 y = point->y;
    // Guards the division below against a line height of 0.
    const i64 h = std::max<u16>(e->lineHeight, 1);
    if (y >= i64(e->bounds.top) + i64(e->lineCount) * h) return n;
    // Points above the text count in the first line; the minimum keeps the index inside the table.
    u32 line = y < e->bounds.top ? 0 : u32(std::min<i64>((y - e->bounds.top) / h, e->lineCount - 1));
    const u32 s = Start(e, line);
    if (point->x < e->bounds.left) return s;
    u32 len = Start(e, line + 1) - s;
    if (len) {
        const u8 last = Bytes(e)[s + len - 1];
        const bool lastLine = line + 1 == e->lineCount;
        // A click right of the line must not land on the next line's start, which is where the
        // offset behind a line feed or a wrapping blank would show. In "ab", line feed, "cd", a
        // click far right of "ab" gives 2. Blanks at the end of the last line stay reachable.
        if (last == kLF || (!lastLine && (last == ' ' || last == '\t'))) --len;
    }
    const i64 dx = i64(point->x) - LineLeft(e, line);
    return s + UFontDesc::GetOffsetAtX(e->font, Bytes(e) + s, len, Sat(dx));
}

SRect RangeRect(SEditText* edit, u32 a, u32 b) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    if (a > b) std::swap(a, b);
    b = std::min(b, Length(e));
    if (a >= b) return {};
    const SPoint p1 = PointOfOffset(e, a), p2 = PointOfOffset(e, b);
    const i32 lh = e->lineHeight;
    if (p1.y == p2.y) return {p1.x, p1.y, p2.x, Sat(i64(p1.y) + lh)};
    // When the range ends at a line's start, nothing of that line is covered, so the rectangle
    // stops above it.
    const bool p2AtLineStart = p2.x == e->bounds.left;
    SRect r;
    r.right = e->bounds.right;
    r.top = p1.y;
    // If that leaves a single line, its left edge can stay at the start: with the left edge at 0,
    // from (30, 0) to (0, 16) only 30 to the right edge is needed. With more lines the whole width
    // is.
    r.left = p2AtLineStart && i64(p2.y) == i64(p1.y) + lh ? p1.x : e->bounds.left;
    r.bottom = p2AtLineStart ? p2.y : Sat(i64(p2.y) + lh);
    return r;
}

bool ApplySelection(SEditText* edit, u32 a, u32 b, SRect* redraw) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    if (redraw) *redraw = {};
    if (a > b) std::swap(a, b);
    // Both ends snap to character starts. HandleKey relies on this when it steps one byte to the
    // left.
    a = CharStart(e, a);
    b = CharStart(e, b);
    if (a == e->selStart && b == e->selEnd) return false;
    const u32 oldS = e->selStart, oldE = e->selEnd;
    // The old caret's place is kept before the caches are dropped, as afterwards there is no way
    // to erase it.
    const bool oldCaret = oldS == oldE && (e->state & EditState::CaretShown) && (e->state & EditState::CaretRectValid);
    const SRect oldCaretRect = e->caretRect;
    e->selStart = a;
    e->selEnd = b;
    e->state &= u16(~EditState::SelRectsValid);
    if (a == b) e->state &= u16(~EditState::CaretRectValid);
    SRect area = {};
    // A caret is involved before or after, so the old caret or range is repainted as a whole, and
    // the new one too.
    if (oldS == oldE || a == b) {
        if (oldS == oldE) {
            if (oldCaret) AddRect(&area, oldCaretRect);
        } else {
            AddRect(&area, RangeRect(e, oldS, oldE));
        }
        AddRect(&area, RangeRect(e, a, b));
        // A read-only field shows a caret only while the mouse is selecting in it; MouseUp takes
        // it away again.
        if (a == b && (Editable(e) || (e->state & EditState::Tracking))) {
            e->state |= EditState::CaretShown;
            ComputeCaretRect(e);
            AddRect(&area, e->caretRect);
        }
    } else if (e->state & EditState::Focused) {
        // The filled selection changes only between the old and new ends: from 5..20 to 5..30 just
        // 20..30 is repainted.
        AddRect(&area, RangeRect(e, oldS, a));
        AddRect(&area, RangeRect(e, oldE, b));
    } else {
        // Without focus the selection is an outline, and its shape can change all round, so both
        // ranges are repainted in full.
        AddRect(&area, RangeRect(e, oldS, oldE));
        AddRect(&area, RangeRect(e, a, b));
    }
    if (area.bottom > e->bounds.bottom) area.bottom = e->bounds.bottom;
    if (redraw) *redraw = area;
    // Called last, with the area already handed out: after it the engine may be disposed, and
    // nothing here reads it again.
    if (e->selectionChanged.proc) e->selectionChanged.proc(e->selectionChanged.context, e->selStart, e->selEnd);
    return true;
}

void ShowCaret(SEditText* edit, bool shown) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    if (bool(e->state & EditState::CaretShown) == shown) return;
    e->state ^= EditState::CaretShown;
    if (!e->invalidate.proc) return;
    // Hiding repaints always; showing does so only where a caret would be visible, although the
    // flag is set in both cases.
    if (!shown || Editable(e) || (e->state & EditState::Tracking)) {
        ComputeCaretRect(e);
        SRect area = e->caretRect;
        AddRect(&area, SelectionBounds(e));
        InvalidateArea(e, area);
    }
}

// ---- drawing -------------------------------------------------------------------------------------------

namespace {

// Bytes [from, to) in the pen's colour. Left-aligned text goes in one call; aligned lines are
// placed by their width without trailing blanks, as the caret is.
void DrawRange(SEditText* e, SImagePort* port, u32 from, u32 to) {
    if (from >= to) return;
    const u16 align = Alignment(e);
    // Flush-left lines begin at the bounds' edge, so the whole table can be drawn in one call.
    // Right-aligned and centred lines need a rectangle and a trimmed length each.
    if (align != 4 && align != 16) {
        UImage::DrawTextLines(port, e->font, &e->bounds, Bytes(e), Length(e), e->lineStarts.data, e->lineCount, from,
                              to - from, align);
        return;
    }
    SRect clip;
    UImage::GetClip(port, &clip);
    SPoint origin;
    UImage::GetOrigin(port, &origin);
    const i64 h = std::max<u16>(e->lineHeight, 1);
    // Takes the port's origin off the clip, so that it can be compared with the field's own line
    // positions.
    const i64 visTop = i64(clip.top) - origin.y, visBottom = i64(clip.bottom) - origin.y;
    const u32 firstLine = LineOfOffset(e, from), lastLine = LineOfOffset(e, to == 0 ? 0 : to - 1);
    for (u32 i = firstLine; i <= lastLine && i < e->lineCount; ++i) {
        const i64 top = i64(e->bounds.top) + i64(i) * h;
        if (top + h <= visTop) continue;
        // Lines only go further down from here, so the loop can end, while a line above the clip
        // is merely skipped.
        if (top >= visBottom) break;
        const u32 s = Start(e, i), end = Start(e, i + 1);
        const u32 trimmed = UText::GetTrimmedLength(Bytes(e) + s, end - s);
        // Turns the range into positions within this line. For a line at 10 with 8 bytes after
        // trimming, the range 12 to 30 gives 2 to 8. The second minimum keeps the difference from
        // going below 0.
        const u32 a = std::max(from, s) - s, b = std::min(to, s + trimmed) - std::min(to, s);
        if (trimmed == 0 || a >= b) continue;
        // A table of one line, so that this line is aligned by its own trimmed width.
        const u32 starts[2] = {0, trimmed};
        SRect line = {e->bounds.left, Sat(top), e->bounds.right, Sat(top + h)};
        UImage::DrawTextLines(port, e->font, &line, Bytes(e) + s, trimmed, starts, 1, a, b - a, align);
    }
}

void DrawSelection(SEditText* e, SImagePort* port, const SRect* shown) {
    if (e->selStart == e->selEnd) return;
    ComputeSelectionRects(e);
    const SColor color = UThemeDraw::GetThemeColor(12);
    if (e->state & EditState::Focused) {
        for (const SRect& part : e->selRects)
            if (!URect::IsEmpty(part)) UImage::FillRectColor(port, &part, color);
        return;
    }
    // The outline stays inside what the field shows, so every side of it is seen: a line taller
    // than a one-line field would lose its bottom edge.
    SRect cut[3];
    // Without shown the parts are used whole; with it, a part lying entirely outside becomes empty
    // and draws nothing.
    for (int i = 0; i < 3; ++i)
        if (!shown || !URect::Intersect(&cut[i], e->selRects[i], *shown)) cut[i] = shown ? SRect{} : e->selRects[i];
    const SRect* r = cut;
    UImage::SetPenColor(port, color);
    // A selection within one line has only the first part.
    if (URect::IsEmpty(r[2])) {
        UImage::FrameRect(port, &r[0], 2);
        return;
    }
    // Two neighbouring lines with nothing selected one above the other, such as 80 to 100 and then
    // 0 to 40, cannot form one outline, so each gets its own frame.
    if (URect::IsEmpty(r[1]) && r[0].left >= r[2].right) {
        UImage::FrameRect(port, &r[0], 2);
        UImage::FrameRect(port, &r[2], 2);
        return;
    }
    // The outline of the first line part, the block between and the last line part as one shape.
    const i32 L = e->bounds.left, R = e->bounds.right;
    // Eight bars 2 pixels thick go round the shape. With the field 0 to 100, a start at x1 = 40
    // and an end at x3 = 60, the corner from 0 to 40 is cut out at the top left and from 60 to 100
    // at the bottom right.
    const i32 top = r[0].top, firstBottom = r[0].bottom, lastTop = r[2].top, bottom = r[2].bottom;
    const i32 x1 = r[0].left, x3 = r[2].right;
    UImage::FillBox(port, x1, top, R, top + 2);                  // top of the first line part
    UImage::FillBox(port, R - 2, top, R, lastTop + 2);           // right side down to the last line
    UImage::FillBox(port, x3, lastTop, R, lastTop + 2);          // step in above the last line part
    UImage::FillBox(port, x3 - 2, lastTop, x3, bottom);          // right side of the last line part
    UImage::FillBox(port, L, bottom - 2, x3, bottom);            // bottom
    UImage::FillBox(port, L, firstBottom - 2, L + 2, bottom);    // left side from below the first line
    UImage::FillBox(port, L, firstBottom - 2, x1 + 2, firstBottom);   // step out below the first part
    UImage::FillBox(port, x1, top, x1 + 2, firstBottom);         // left side of the first line part
}

}  // namespace

// The order of painting matters: the caret and the selection's fill go under the text they belong
// to.
void Draw(SEditText* edit, SImagePort* port, const SRect* shown) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    Need(port);
    ComputeCaretRect(e);
    ComputeSelectionRects(e);
    const bool focused = e->state & EditState::Focused;
    const bool empty = e->selStart == e->selEnd;
    if (empty && focused && (e->state & EditState::CaretShown))
        UImage::FillRectColor(port, &e->caretRect, UThemeDraw::GetThemeColor(14));
    if (e->textColorIndex) UImage::SetPenThemeColor(port, e->textColorIndex);
    else UImage::SetPenColor(port, e->textColor);
    UImage::SetPenColorFromFont(port, e->font);
    // Read back after the font has had its say on the pen colour. DrawSelection changes the pen,
    // so the text colour has to be put back from here.
    const SColor textPen = UImage::GetPenColor(port);
    // Without a filled selection all text has one colour and is drawn in one pass over the
    // outline.
    if (!focused || empty) {
        DrawSelection(e, port, shown);
        UImage::SetPenColor(port, textPen);
        DrawRange(e, port, 0, Length(e));
        return;
    }
    // The text around the selection is drawn in the normal colour first. The selected text must
    // wait until the fill is painted, or the fill would cover it.
    DrawRange(e, port, 0, e->selStart);
    DrawRange(e, port, e->selEnd, Length(e));
    DrawSelection(e, port, shown);
    UImage::SetPenThemeColor(port, 13);
    DrawRange(e, port, e->selStart, std::min(e->selEnd, Length(e)));
}

// ---- keys ------------------------------------------------------------------------------------------------

bool HandleKey(SEditText* edit, const SInputEvent* ev) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    Need(ev);
    const u32 m = ev->modifiers;
    const bool shift = m & kModShift, ctrl = m & (kModControl | kModCommand), alt = m & kModAlt;
    const u32 n = Length(e);
    // Left and Up move the start S, Right and Down the end E. Without Shift the other end follows
    // and the selection becomes a caret; with Shift it stays and the range grows.
    u32 S = e->selStart, E = e->selEnd;
    const bool collapsed = S == E;
    const u32 code = ev->keyCode & 0xFFFF;
    switch (code) {
    case kKeyLeft:
    case kKeyRight:
    case kKeyUp:
    case kKeyDown:
    case kKeyHome:
    case kKeyEnd:
    case kKeyKeypadEnter:
        // Navigation is pointless without a selection, so the key goes back to the caller as not
        // handled.
        if (!Selectable(e)) return false;
        break;
    default:
        break;
    }
    switch (code) {
    case kKeyLeft:
        if (ctrl) {
            S = Start(e, LineOfOffset(e, S));
        } else if (alt) {
            // At the very start there is no word before: the caret stays.
            if (S > 0) {
                u32 ws = 0;
                // Looks from the byte before the caret, so a caret at the start of a word goes to
                // the word before or the gap between them. The minimum keeps the move from going
                // forwards.
                UText::FindWordBounds(Bytes(e), n, S - 1, &ws, nullptr);
                S = std::min(ws, S);
            }
        } else if ((collapsed || shift) && S > 0) {
            // May land inside a character; ApplySelection snaps it to the start, so from 2 behind
            // "é" it goes to 1 and then 0. With a range and no Shift this is skipped, and the
            // caret just goes to the range's start.
            S = S - 1;
        }
        if (!shift) E = S;
        break;
    case kKeyRight:
        if (ctrl) {
            // A point well right of the field on the caret's line; OffsetAtPoint turns it into the
            // line's end, before a line feed or wrapping blank.
            const SPoint p = {Sat(i64(e->bounds.right) + 100), PointOfOffset(e, E).y};
            E = OffsetAtPoint(e, &p);
        } else if (alt) {
            u32 ws = 0, run = 0;
            if (UText::FindWordBounds(Bytes(e), n, E, &ws, &run)) E = ws + run;
            else E = n;
        } else if ((collapsed || shift) && E < n) {
            // Needs the full length of the character: a single byte more would be snapped back to
            // where it started.
            E += CharLengthAt(e, E);
        }
        if (!shift) S = E;
        break;
    case kKeyUp:
        if (ctrl) {
            S = 0;
        } else if (collapsed || shift) {
            SPoint p = PointOfOffset(e, S);
            // One pixel above the caret's line lies in the line before, at the same x.
            p.y = Sat(i64(p.y) - 1);
            const u32 o = OffsetAtPoint(e, &p);
            // The same offset again means there is no line above, so the caret goes to the start
            // of the text.
            S = o == S ? 0 : o;
        }
        if (!shift) E = S;
        break;
    case kKeyDown:
        if (ctrl) {
            E = n;
        } else if (collapsed || shift) {
            SPoint p = PointOfOffset(e, E);
            p.y = Sat(i64(p.y) + e->lineHeight);
            const u32 o = OffsetAtPoint(e, &p);
            // Likewise, no movement means the last line, and the caret goes to the end.
            E = o == E ? n : o;
        }
        if (!shift) S = E;
        break;
    case kKeyHome:
        S = E = 0;
        break;
    case kKeyEnd:
        S = E = n;
        break;
    case kKeyKeypadEnter:
        S = 0;
        E = n;
        break;
    case kKeyDelete:
        return DeleteChar(e, false);
    case kKeyForwardDelete:
    case 0x53:
        return DeleteChar(e, true);
    case kKeyEscape:
        if (Editable(e) && (e->options & EditOption::EscapeClears)) {
            ClearByUser(e);
            return true;
        }
        return false;
    case 0x39:
    case 0xE0:
    case 0xE1:
    case 0xE2:
    case 0xE4:
    case 0xE5:
    case 0xE6:
        return false;
    default: {
        if (m & kModHotKey) {
            // Control combinations are looked up before the character is typed, so a shortcut
            // leaves no letter in the text.
            const u32 command = UKeyboard::FindKeyShortcut(ev, kShortcuts, sizeof kShortcuts / sizeof kShortcuts[0]);
            switch (command) {
            case 100:
                return true;
            case 101:
                Cut(e);
                return true;
            case 103:
                Copy(e);
                return true;
            case 105:
                Paste(e);
                return true;
            case 106:
                if (Selectable(e)) SelectionMoved(e, 0, Length(e));
                return true;
            case 107:
                break;   // typed below
            case 108:
                OpenCharPalette(e);
                return true;
            case 116:
                ToggleHexCode(e);
                return true;
            default:
                // A character composed with Control and Alt is typed; other combinations are not ours.
                if ((m & (kModControl | kModAlt)) != (kModControl | kModAlt)) return false;
                break;
            }
        }
        // False tells the caller that the key was not used, so it can act on it elsewhere.
        if (!Editable(e) || ev->character == 0) return false;
        if (IsCharRefused(e, ev->character)) {
            Beep();
            return false;
        }
        u8 bytes[8];
        const u32 count = UText::EncodeUtf8(ev->character, bytes, sizeof bytes);
        if (count == 0) return false;
        // S and E are still the selection here, so typing replaces what is selected.
        UserReplace(e, S, E, bytes, count);
        return true;
    }
    }
    // Reached by the navigation keys only. They count as handled even when the caret could not
    // move.
    SelectionMoved(e, S, E);
    return true;
}

// With a range selected, both directions delete the range. With a caret, exactly one whole
// character goes.
bool DeleteChar(SEditText* edit, bool forwards) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    if (!Editable(e)) return false;
    const u32 n = Length(e);
    u32 s = e->selStart, end = e->selEnd;
    if (s == end) {
        if (forwards) {
            // At the text's edge there is nothing to delete, but the key still counts as handled.
            if (s >= n) return true;
            end = s + CharLengthAt(e, s);
        } else {
            if (s == 0) return true;
            // The byte before the caret may be the last of several, so the start is moved back to
            // the beginning of that character.
            s = UText::CutToCharBoundary(Bytes(e), s - 1);
        }
    }
    UserReplace(e, s, end, nullptr, 0);
    return true;
}

void Cut(SEditText* edit) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    if (!Editable(e)) return;
    const u32 s = e->selStart, end = std::min(e->selEnd, Length(e));
    if (s >= end) return;
    // The copy comes first; once the text has been replaced, these bytes are gone.
    CopyRange(e, s, end);
    UserReplace(e, s, end, nullptr, 0);
}

void CutAll(SEditText* edit) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    if (!Editable(e) || !Length(e)) return;
    CopyRange(e, 0, Length(e));
    bool did;
    {
        // Clear would report a change by program; held back, the user's change is reported once
        // below.
        HoldChanged quiet(e);
        did = Clear(e);
    }
    if (did) CallChanged(e, true, false);
}

// Works in a read-only field too, and an empty selection leaves the clipboard alone.
void Copy(SEditText* edit) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    if (e->selStart < e->selEnd && e->selStart < Length(e)) CopyRange(e, e->selStart, e->selEnd);
}

void CopyAll(SEditText* edit) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    CopyRange(e, 0, Length(e));
}

void Paste(SEditText* edit) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    if (!Editable(e)) return;
    u32 length = 0;
    std::unique_ptr<u8, void (*)(u8*)> clip(UWindow::GetClipboardText(0, &length), [](u8* p) { UMemory::Free(&p); });
    // The magic is read again after the clipboard call and before the engine's mask and text are
    // used.
    if (!clip || length == 0 || e->magic != kEditTextMagic) return;
    // Filtered before anything is deleted: if no character survives, the selection stays and only
    // a beep is heard.
    length = FilterText(e, clip.get(), length);
    if (length == 0) {
        Beep();
        return;
    }
    UserReplace(e, e->selStart, e->selEnd, clip.get(), length);
}

// Like Clear, but refused in a read-only field and reported as the user's doing.
void ClearByUser(SEditText* edit) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    if (!Editable(e)) return;
    bool did;
    {
        HoldChanged quiet(e);
        did = Clear(e);
    }
    if (did) CallChanged(e, true, false);
}

void ToggleHexCode(SEditText* edit) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    const u32 s = e->selStart, end = e->selEnd, count = end - s;
    // Eight bytes are the most that can hold a 32-bit number in hexadecimal; a single character in
    // UTF-8 needs no more than four.
    if (!Editable(e) || count < 1 || count > 8 || end > Length(e)) {
        Beep();
        return;
    }
    const u8* sel = Bytes(e) + s;
    u8 out[32];
    u32 outLength = 0;
    // Hex digits are read as a code first: "20AC" becomes the euro sign and "41" becomes "A". A
    // selected "A" is a digit too, so it turns into U+000A and not into "0041".
    if (IsHexText(sel, count)) {
        const u32 c = UText::ParseInteger(sel, count, NumFlag::Hex);
        // Only scalar values make a character: no 0, no surrogates, nothing past U+10FFFF.
        if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            Beep();
            return;
        }
        outLength = UText::EncodeUtf8(c, out, 31);
    } else {
        u32 consumed = 0;
        const u32 c = UText::DecodeUtf8(sel, count, &consumed);
        // The selection must be exactly one whole character. The replacement character passes only
        // if it is really in the text as three bytes, not as the sign of a decoding error.
        if (consumed != count || (c == UText::kReplacementChar && !(count == 3 && sel[0] == 0xEF))) {
            Beep();
            return;
        }
        // Four digits are asked for, and six from U+10000 on: the euro sign gives 20AC.
        outLength = UText::FormatUnsigned(c, out, sizeof out, NumFlag::Hex | (c >= 0x10000 ? 6 : 4));
    }
    // The result obeys the field's character filter like typed text; with nothing left, the
    // selection is kept.
    outLength = FilterText(e, out, outLength);
    if (outLength == 0) {
        Beep();
        return;
    }
    UserReplace(e, s, end, out, outLength);
}

void OpenCharPalette(SEditText* edit) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    // There is one palette at most, so asking again replaces the one that is open.
    UCharPalette::Dispose(&e->palette);
    if (!Editable(e) || !e->getOrigin.proc) return;
    SRect place;
    GetInsertionBounds(e, &place);
    i32 dx = 0, dy = 0;
    e->getOrigin.proc(e->getOrigin.context, &dx, &dy);
    if (e->magic != kEditTextMagic) return;   // disposed by the callback
    // The palette stands in screen coordinates, so the field's offset is added to all four edges.
    place = {place.left + dx, place.top + dy, place.right + dx, place.bottom + dy};
    SCharPalette* palette = UCharPalette::New(&UEditText::HandlePaletteChoice, e, e->font, e->charMask);
    // The engine records the palette only once it is open. If opening fails, the local pointer is
    // disposed here and the engine still holds none.
    try {
        UCharPalette::Open(palette, &place, 0);
    } catch (...) {
        UCharPalette::Dispose(&palette);
        throw;
    }
    e->palette = palette;
}

void HandlePaletteChoice(void* context, SViewMessage* message) {
    SEditText* e = Checked(static_cast<SEditText*>(context));
    Hold hold(e);
    Need(message);
    UCharPalette::Dispose(&e->palette);
    if (message->code != kCharPalettePicked || !Editable(e)) return;
    const u32 c = message->itemValue;
    // Without Alt the choice is passed on as a key press with only a character, so filter,
    // selection and reporting work as for typing.
    if (!(message->modifiers & kModAlt)) {
        SInputEvent key = {};
        key.character = c;
        HandleKey(e, &key);
        return;
    }
    u8 digits[8];
    // With Alt the code itself is written: the euro sign arrives as the four characters 20AC.
    const u32 n = UText::FormatUnsigned(c, digits, sizeof digits, NumFlag::Hex | 4);
    // Each digit is a key press of its own with its own Changed, during which the owner may
    // dispose the engine, so the loop checks before each one.
    for (u32 i = 0; i < n && e->magic == kEditTextMagic; ++i) {
        SInputEvent key = {};
        key.character = digits[i];
        HandleKey(e, &key);
    }
}

// ---- mouse -------------------------------------------------------------------------------------------------

void MouseDown(SEditText* edit, const SInputEvent* ev) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    Need(ev);
    if (!Selectable(e)) return;
    e->state &= u16(~EditState::PressInSelection);
    const SPoint pt = {ev->x, ev->y};
    u32 offset = OffsetAtPoint(e, &pt);
    // The right button leaves the click count and tracking alone. The menu gets the offset to
    // decide whether the click was on the selection.
    if (ev->modifiers & kModRightButton) {
        ShowContextMenu(e, ev, offset);
        return;
    }
    const u32 n = Length(e);
    // In an empty text there is nothing to select, so no tracking begins.
    if (n == 0) return;
    if (ev->modifiers & (kModControl | kModCommand)) {
        u32 start = 0, length = 0;
        if (UrlAround(e, offset, &start, &length)) {
            // The press only selects the address. MouseUp opens it if the pointer is still on it,
            // so moving away before release cancels.
            SetSelection(e, start, start + length);
            if (e->magic != kEditTextMagic) return;
            e->state |= EditState::UrlClick;
            e->state &= u16(~EditState::Tracking);
            SetCursor(1);
        } else {
            Beep();
        }
        return;
    }
    const u32 now = u32(UTimer::GetMilliseconds());
    // The unsigned difference stays right when the millisecond counter wraps: 5 after 0xFFFFFFFB
    // is 10. The click must also hit the same offset to count as a repeat.
    const bool multiple = now - e->lastClickTime < UWindow::GetDoubleClickTime() && offset == e->lastClickOffset;
    e->lastClickTime = now;
    e->lastClickOffset = offset;
    if (ev->modifiers & kModShift) {
        // The selection grows from its far end, in the unit of the last multiple click.
        e->dragAnchor = offset <= e->selStart ? e->selEnd : e->selStart;
    } else if (multiple) {
        // The unit under this click is remembered, so that a following drag extends by words or
        // lines and keeps it selected.
        ++e->clickCount;
        UnitAt(e, offset, &e->anchorUnitStart, &e->anchorUnitEnd);
    } else if (e->selStart <= offset && offset < e->selEnd) {
        // A press on the selection changes nothing yet. If the button comes up without a move,
        // MouseUp puts the caret there.
        e->pressPoint = pt;
        e->state |= EditState::Tracking | EditState::PressInSelection;
        return;
    } else {
        e->clickCount = 0;
        e->dragAnchor = offset;
    }
    e->state |= EditState::Tracking;
    // Runs the drag code once at the press point, which sets the caret for a single click and
    // selects the unit for a repeated one.
    MouseMove(e, ev);
}

void MouseMove(SEditText* edit, const SInputEvent* ev) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    Need(ev);
    if (e->state & EditState::Tracking) {
        if (e->state & EditState::PressInSelection) {
            // No drag of the selection starts here: a move only ends the press.
            e->state &= u16(~(EditState::Tracking | EditState::PressInSelection));
        } else {
            const u32 n = Length(e);
            // The text may have become shorter since the press, so the anchors are held within it.
            e->dragAnchor = std::min(e->dragAnchor, n);
            e->anchorUnitStart = std::min(e->anchorUnitStart, n);
            e->anchorUnitEnd = std::min(e->anchorUnitEnd, n);
            const SPoint pt = {ev->x, ev->y};
            u32 offset = OffsetAtPoint(e, &pt);
            if (e->clickCount > 0) {
                u32 us = 0, ue = 0;
                UnitAt(e, offset, &us, &ue);
                // The anchor is the far side of the first unit, so that unit stays selected. With
                // the word 10..15 as anchor, a pointer in the word 20..25 selects 10 to 25, and
                // one in 0..5 selects 0 to 15.
                if (offset > e->anchorUnitStart) {
                    e->dragAnchor = e->anchorUnitStart;
                    offset = ue;
                } else {
                    e->dragAnchor = e->anchorUnitEnd;
                    offset = us;
                }
            }
            // The two ends may come in either order; ApplySelection sorts them.
            SetSelection(e, e->dragAnchor, offset);
            if (e->magic != kEditTextMagic) return;
        }
    }
    UpdatePointer(e, ev);
}

void MouseUp(SEditText* edit, const SInputEvent* ev) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    Need(ev);
    if (e->state & EditState::UrlClick) {
        e->state &= u16(~(EditState::UrlClick | EditState::Tracking));
        // The selection is still the address chosen at the press, so releasing elsewhere opens
        // nothing.
        if (InSelectionRects(e, ev->x, ev->y)) OpenSelection(e);
        return;
    }
    e->state &= u16(~EditState::Tracking);
    // A read-only field shows a caret only while selecting, and that ends here.
    if (!Editable(e)) ShowCaret(e, false);
    if (!Selectable(e)) return;
    // Still set only if no move came since the press: it was a plain click on the selection, which
    // becomes a caret.
    if (e->state & EditState::PressInSelection) {
        e->state &= u16(~(EditState::Tracking | EditState::PressInSelection));
        const SPoint pt = {ev->x, ev->y};
        const u32 o = OffsetAtPoint(e, &pt);
        SetSelection(e, o, o);
        if (e->magic != kEditTextMagic) return;
    }
    UpdatePointer(e, ev);
}

void MouseEnter(SEditText* edit, const SInputEvent* ev) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    // CursorSet keeps a second enter without a leave from saving the field's own shape as the one
    // to restore.
    if (Selectable(e) && !(e->state & EditState::CursorSet)) {
        e->state |= EditState::CursorSet;
        e->savedCursor = u16(UWindow::GetCursorShape());
        SetCursor(2);
    }
    // Must be set before MouseMove, whose pointer update does nothing for a pointer outside.
    e->state |= EditState::PointerInside;
    MouseMove(e, ev);
}

void MouseLeave(SEditText* edit, const SInputEvent* ev) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    // Cleared before MouseMove, or the pointer update would replace the shape just restored. A
    // selection drag still goes on outside the field.
    e->state &= u16(~EditState::PointerInside);
    if (e->state & EditState::CursorSet) {
        e->state &= u16(~EditState::CursorSet);
        SetCursor(e->savedCursor);
    }
    MouseMove(e, ev);
}

// ---- drag and drop: this platform delivers no drags and its queries raise 0x10004 -------------------------

bool DragEnter(SEditText* edit, const SInputEvent* ev) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    e->state |= EditState::DragHover;
    // The old caret goes first; DragOver then shows a caret where the text would drop.
    ShowCaret(e, false);
    return DragOver(e, ev);
}

bool DragOver(SEditText* edit, const SInputEvent* ev) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    Need(ev);
    if (!Editable(e) || !UDragDrop::DragHasText(nullptr)) return false;
    const SPoint pt = {ev->x, ev->y};
    const u32 o = OffsetAtPoint(e, &pt);
    // A caret follows the pointer, and Drop inserts at its place.
    SetSelection(e, o, o);
    return true;
}

void DragLeave(SEditText* edit) { Checked(edit)->state &= u16(~EditState::DragHover); }

bool Drop(SEditText* edit, const SInputEvent* ev) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    Need(ev);
    e->state &= u16(~EditState::DragHover);
    if (!Editable(e)) return false;
    const SDragText dropped = UDragDrop::GetDroppedText(nullptr);
    if (!dropped.text || dropped.length == 0 || e->magic != kEditTextMagic) return false;
    // The filter works in place, so it needs a copy that belongs to this function.
    std::unique_ptr<u8, void (*)(u8*)> copy(static_cast<u8*>(UMemory::AllocCopy(dropped.text, dropped.length)),
                                           [](u8* p) { UMemory::Free(&p); });
    const u32 length = FilterText(e, copy.get(), dropped.length);
    if (length == 0) return false;
    // The place the last DragOver left. A selected range is not replaced; the text goes in at its
    // start.
    const u32 at = e->selStart;
    bool did;
    {
        HoldChanged quiet(e);
        did = InsertText(e, at, copy.get(), length, false);
        // The dropped text ends up selected, within the same held-back report as the insertion.
        if (did) SetSelection(e, at, at + length);
    }
    if (did && e->magic == kEditTextMagic) CallChanged(e, true, false);
    return did;
}

bool IsOwnDrag(SEditText* edit, u32 dragRef) { return Checked(edit)->ownDragRef == dragRef; }

// ---- context menu ------------------------------------------------------------------------------------------

void ShowContextMenu(SEditText* edit, const SInputEvent* ev, u32 offset) {
    SEditText* e = Checked(edit);
    Hold hold(e);
    Need(ev);
    CloseContextMenu(e);
    if (!e->getOrigin.proc) return;
    // The menu opens in screen coordinates, so a copy of the event is shifted and the caller's
    // stays unchanged.
    SInputEvent at = *ev;
    i32 dx = 0, dy = 0;
    e->getOrigin.proc(e->getOrigin.context, &dx, &dy);
    if (e->magic != kEditTextMagic) return;
    at.x = Sat(i64(at.x) + dx);
    at.y = Sat(i64(at.y) + dy);
    // A click on the selection keeps it and offers Cut and Copy for it. Elsewhere the caret moves
    // to the click and the first two items act on the whole text.
    const bool inside = e->selStart <= offset && offset < e->selEnd;
    if (!inside) {
        SetSelection(e, offset, offset);
        if (e->magic != kEditTextMagic) return;
    }
    const bool readOnly = !Editable(e), empty = Length(e) == 0;
    u32 us = 0, ul = 0;
    // Looked up at the click, so the address item can be disabled when there is none. The caret
    // now stands there too, where HandleContextCommand looks again.
    const bool url = UrlAround(e, offset, &us, &ul);
    struct Item {
        u32 command;
        const char* text;
        bool disabled;
        u16 key;
    };
    const Item items[] = {
        inside ? Item{101, "Cut", readOnly, 'X'} : Item{102, "Cut All", readOnly || empty, 0},
        inside ? Item{103, "Copy", false, 'C'} : Item{104, "Copy All", empty, 0},
        {105, "Paste", readOnly, 'V'},
        {106, "Select All", empty, 'A'},
        {0, nullptr, false, 0},
        {109, "Open URL", !url, 0},
        {110, "Save Text Clipping...", empty, 0},
        {0, nullptr, false, 0},
        {115, "Clear", readOnly || empty, 0},
    };
    SMenu* menu = UMenu::New(HandleContextCommand, e, kMenuCommands);
    // Frees the half-built menu if adding an item throws.
    std::unique_ptr<SMenu, void (*)(SMenu*)> owner(menu, [](SMenu* m) { UMenu::Dispose(&m); });
    for (const Item& item : items) {
        if (!item.text) {
            UMenu::AppendSeparator(menu);
            continue;
        }
        const u32 flags = (item.disabled ? kMenuItemDisabled : 0) | (item.key ? kModHotKey | kModControl : 0);
        UMenu::AppendItemText(menu, item.command, reinterpret_cast<const u8*>(item.text),
                              u32(std::strlen(item.text)), flags, 0, item.key);
    }
    // Stored before the menu opens, so that the handler and Dispose can close it from then on.
    e->contextMenu = owner.release();
    UMenu::PopUp(menu, &at, nullptr, 0);
}

void HandleContextCommand(void* context, SViewMessage* message) {
    SEditText* e = Checked(static_cast<SEditText*>(context));
    Hold hold(e);
    Need(message);
    // The menu is disposed for each message, also when nothing was chosen.
    CloseContextMenu(e);
    if (message->code != kMenuChosen) return;
    switch (message->command) {
    case 101: Cut(e); break;
    case 102: CutAll(e); break;
    case 103: Copy(e); break;
    case 104: CopyAll(e); break;
    case 105: Paste(e); break;
    // Sets the selection directly, so unlike the keyboard command it reports no Changed.
    case 106: SetSelection(e, 0, Length(e)); break;
    case 109: {
        u32 s = 0, l = 0;
        if (UrlAround(e, e->selStart, &s, &l)) {
            // OpenSelection opens what is selected, so the address has to be selected first; the
            // callback for that may dispose the engine, hence the check.
            SetSelection(e, s, s + l);
            if (e->magic == kEditTextMagic) OpenSelection(e);
        } else {
            Beep();
        }
        break;
    }
    case 110: {
        const u32 end = std::min(e->selEnd, Length(e));
        // Saves the selected part if there is one, otherwise the whole text.
        if (e->selStart < end) ShowSaveClippingDialog(Bytes(e) + e->selStart, end - e->selStart, nullptr);
        else ShowSaveClippingDialog(Bytes(e), Length(e), nullptr);
        break;
    }
    case 115: ClearByUser(e); break;
    case 116: ToggleHexCode(e); break;
    default: break;
    }
}

}  // namespace UEditText
