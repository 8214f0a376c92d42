/*
 * Keeps a running log of one-line records in a single fixed block, giving up the oldest as room
 * runs out, and draws, hit-tests, selects and copies them. AppendLine writes records round a ring
 * of bytes and notes their offsets in a table, oldest first; the place in that table is the line
 * number the other functions use. Dropping lines renumbers the rest, so stored positions are
 * shifted with them. A position is a line and a byte offset, and line count with offset 0 means
 * the end. Changes to the lines or the selection ask the owner for a redraw through its callback.
 */
#include "ui/view/classes/UJournalView.h"

#include <cstring>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "core/UTime.h"
#include "core/UWire.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UTimer.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/models/UKeyboard.h"

namespace {

constexpr u32 kTag = ModuleTag("JV");
// The block is reckoned with a header of this size, whatever ours takes, so that every build keeps
// the same text area and drops old lines at the same moment.
constexpr u64 kReckonedHeader = 128;
constexpr u64 kBlockUnit = 4096;
// The record limit includes the two-byte length word, so the line itself gets two bytes less.
constexpr u32 kLineTextLimit = kJournalRecordLimit - 2;
constexpr u32 kHeadTimeLimit = 32;
constexpr u32 kTextColor = 11;
constexpr u32 kSelectionBackground = 12;
constexpr u32 kSelectionText = 13;
constexpr u32 kTextBeam = 2;
constexpr u32 kTextFlags = 3;

SJournalView* Live(SJournalView* j) {
    if (!j || j->magic != kJournalMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return j;
}

// The first `limit` bytes, pulled back so that no character is split. Bytes that are no characters
// at all have no boundary to keep: they are cut where the limit falls.
u32 CutAt(const u8* bytes, u32 length, u32 limit) {
    if (length <= limit) return length;
    const u32 cut = UText::CutToCharBoundary(bytes, limit);
    // A UTF-8 character has at most 4 bytes, so a true boundary lies no more than 3 back. With a
    // limit of 10, a cut at 8 is taken, while a cut at 5 means the bytes are no text and 10 is
    // used.
    return limit - cut > 3 ? limit : cut;
}

bool Before(const SJournalPos& a, const SJournalPos& b) {
    return a.line < b.line || (a.line == b.line && a.offset < b.offset);
}
bool Same(const SJournalPos& a, const SJournalPos& b) { return a.line == b.line && a.offset == b.offset; }

// A record is a 16-bit length followed by that many bytes, with no terminator. The line is not
// checked here; callers must pass one below the line count.
const u8* Text(const SJournalView* j, u32 line, u32* length) {
    const u8* record = j->textStart + j->lineTable[line];
    *length = UWire::GetU16(record);
    return record + 2;
}
// Unlike Text this accepts a line past the last, with length 0, because the end position names
// such a line.
u32 Length(const SJournalView* j, u32 line) {
    if (line >= j->lineCount) return 0;
    return UWire::GetU16(j->textStart + j->lineTable[line]);
}

// Reckoned in 64 bits, and the line is wide too, so asking for the row after the last one cannot
// wrap.
i64 RowTop(const SJournalView* j, u64 line) { return i64(j->bounds.top) + i64(line) * j->lineHeight; }
i32 Clamp32(i64 v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : i32(v); }

// The end position and the start of a line both give the left edge without measuring; offsets past
// the text count as its end.
i32 XOf(const SJournalView* j, u32 line, u32 offset) {
    if (line >= j->lineCount || offset == 0) return j->bounds.left;
    u32 n = 0;
    const u8* t = Text(j, line, &n);
    return Clamp32(i64(j->bounds.left) + UFontDesc::MeasureText(j->font, t, offset < n ? offset : n));
}

// The owner's errors stop here: by the time of the call the journal has already changed, and its
// caller should not see that as a failure.
void CallRedraw(SJournalView* j, const SRect& r) {
    if (!j->redraw || URect::IsEmpty(r)) return;
    UError::RunCaught([&] { j->redraw(j->redrawContext, &r); }, UError::kSwallowErrors);
}

// A position on a line that lost `dropped` lines before it; one on a dropped line goes to the start.
void Shift(SJournalPos* p, u32 dropped) {
    if (p->line >= dropped) p->line -= dropped;
    else *p = {0, 0};
}

// Brings any numbers into a valid position: lines past the last become the end, offsets past the
// text become its length.
SJournalPos Clamped(const SJournalView* j, u32 line, u32 offset) {
    if (line >= j->lineCount) return {j->lineCount, 0};
    const u32 n = Length(j, line);
    return {line, offset < n ? offset : n};
}

SJournalRange WordAt(const SJournalView* j, const SJournalPos& p) {
    u32 n = 0, start = 0, run = 0;
    const u8* t = Text(j, p.line, &n);
    UText::FindWordBounds(t, n, p.offset, &start, &run);
    return {{p.line, start}, {p.line, start + run}};
}
// Ends at the start of the next line rather than at the end of this one, so the line feed belongs
// to the selection. For the last line that is the end position.
SJournalRange LineAt(const SJournalPos& p) { return {{p.line, 0}, {p.line + 1, 0}}; }

void SelectTo(SJournalView* j, const SJournalPos& a, const SJournalPos& b) {
    UJournalView::SetSelection(j, a.line, a.offset, b.line, b.offset);
}

// The selection follows the pointer while the button is held.
void Track(SJournalView* j, const SInputEvent* event) {
    if (!j->tracking || !event) return;
    const SPoint at = {event->x, event->y};
    SJournalPos p;
    p.offset = UJournalView::PositionAtPoint(j, &at, &p.line);
    if (j->clickCount == 0) {
        SelectTo(j, j->anchor, p);
        return;
    }
    const SJournalRange widened = j->clickCount == 1 ? WordAt(j, p) : LineAt(p);
    if (Before(p, j->anchorRange.start)) SelectTo(j, widened.start, j->anchorRange.end);
    else SelectTo(j, j->anchorRange.start, widened.end);
}

}  // namespace

namespace UJournalView {

// Rounds the reckoned header, line table and text up to whole 4096-byte units and gives the spare
// bytes to the text. For 65536 the table takes 8192, the sum 73856 rounds up to 77824, and 69504
// bytes are left for text.
u32 TextAreaSize(u32 textSize) {
    const u64 s = textSize ? textSize : kJournalDefaultSize;
    const u64 table = 4 * (s / 32);
    const u64 block = (kReckonedHeader + table + s + kBlockUnit - 1) / kBlockUnit * kBlockUnit;
    const u64 text = block - kReckonedHeader - table;
    return text > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(text);
}

// Header, line table and text area share one cleared allocation, so a single free releases them
// and all counts and positions start at zero.
SJournalView* New(const SRect* bounds, u32 textSize, JournalRedrawProc redraw, void* context) {
    if (textSize == 0) textSize = kJournalDefaultSize;
    if (!bounds || textSize < kJournalLeastSize) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // One table slot for every 32 bytes asked for. Many short lines can therefore fill the table
    // before the text area is full.
    const u32 capacity = textSize / 32;
    const u64 text = TextAreaSize(textSize);
    const u64 size = sizeof(SJournalView) + 4ull * capacity + text;
    if (size > 0x7FFFFFFFull) UError::ThrowAt(ErrCode::OutOfMemory, kTag, __LINE__);
    auto* j = static_cast<SJournalView*>(UMemory::AllocClear(u32(size)));
    j->bounds = *bounds;
    j->lineTable = reinterpret_cast<u32*>(reinterpret_cast<u8*>(j) + sizeof(SJournalView));
    j->lineCapacity = capacity;
    j->textStart = reinterpret_cast<u8*>(j->lineTable + capacity);
    j->textSize = u32(text);
    j->redraw = redraw;
    j->redrawContext = context;
    j->font = kJournalFont;
    j->lineHeight = u16(UFontDesc::GetLineHeight(kJournalFont));
    j->magic = kJournalMagic;
    return j;
}

void Dispose(SJournalView** ref) {
    if (!ref || !*ref) return;
    SJournalView* j = *ref;
    *ref = nullptr;
    // A block without the mark is not freed, though the caller's pointer is cleared all the same.
    // The mark is wiped before the free.
    if (j->magic != kJournalMagic) return;
    j->magic = 0;
    UMemory::Free(&j);
}

// Only stores the rectangle; no redraw is asked for, so that is left to the caller.
void SetBounds(SJournalView* journal, const SRect* bounds) {
    SJournalView* j = Live(journal);
    if (!bounds) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    j->bounds = *bounds;
}

void GetBounds(SJournalView* journal, SRect* bounds) {
    SJournalView* j = Live(journal);
    if (bounds) *bounds = j->bounds;
}

u32 GetContentHeight(SJournalView* journal) {
    SJournalView* j = Live(journal);
    // An empty journal still counts as one row high.
    const u64 h = u64(j->lineCount ? j->lineCount : 1) * j->lineHeight;
    return h > 0x7FFFFFFFull ? 0x7FFFFFFFu : u32(h);
}

u32 GetLineCount(SJournalView* journal) { return Live(journal)->lineCount; }

// The result points into the ring, so it holds only until a later AppendLine overwrites those
// bytes or the journal is disposed. It has no terminator; a line out of range gives null and
// length 0.
const u8* GetLineText(SJournalView* journal, u32 line, u32* length) {
    SJournalView* j = Live(journal);
    u32 n = 0;
    const u8* t = line < j->lineCount ? Text(j, line, &n) : nullptr;
    if (length) *length = n;
    return t;
}

void GetSelection(SJournalView* journal, SJournalRange* range) {
    SJournalView* j = Live(journal);
    if (range) *range = j->selection;
}

void AppendLine(SJournalView* journal, const u8* source, u32 sourceLength, const u8* text, u32 textLength) {
    // A bad journal or an empty text is ignored here instead of raising, so logging cannot fail
    // its caller on that account.
    if (!journal || journal->magic != kJournalMagic || !text || !textLength) return;
    SJournalView* j = journal;

    // Room for the time, the space and opening bracket, the source at its longest, and the closing
    // bracket and space.
    u8 head[kHeadTimeLimit + 2 + kJournalSourceLimit + 2];
    u32 h = UTime::FormatCurrentTime(head, kHeadTimeLimit, kJournalTimeFlags);
    if (h > kHeadTimeLimit) h = kHeadTimeLimit;
    head[h++] = ' ';
    head[h++] = '[';
    if (source && sourceLength) {
        const u32 s = CutAt(source, sourceLength, kJournalSourceLimit);
        std::memcpy(head + h, source, s);
        h += s;
    }
    head[h++] = ']';
    head[h++] = ' ';
    // The text gets what the head has left of the line limit, so the record never exceeds the
    // record limit and its length fits the length word.
    const u32 t = CutAt(text, textLength, kLineTextLimit - h);
    const u32 n = h + t;
    const u32 record = 2 + n;

    // The record goes at the write position, or at the start when it would run past the end; the
    // tail after the old write position is then given up.
    const u32 tail = j->writePosition;
    const bool wrapped = u64(tail) + record > j->textSize;
    const u32 at = wrapped ? 0 : tail;
    u32 dropped = 0;
    // The table runs from oldest to newest, so the search ends at the first line that may stay.
    // Take 1000 bytes, a write position of 950 and a record of 80: it goes to 0, the lines
    // starting at 950 or later are dropped with the tail, then those starting below 80. A line at
    // 80 stays.
    while (dropped < j->lineCount) {
        const u32 off = j->lineTable[dropped];
        const u32 end = off + 2 + UWire::GetU16(j->textStart + off);
        const bool overlaps = off < at + record && at < end;
        if (!overlaps && !(wrapped && off >= tail)) break;
        ++dropped;
    }
    // The bytes may be free while the table has no slot left; then the oldest line makes way.
    if (dropped == 0 && j->lineCount == j->lineCapacity) dropped = 1;
    if (dropped) {
        j->lineCount -= dropped;
        std::memmove(j->lineTable, j->lineTable + dropped, sizeof(u32) * j->lineCount);
        // All stored positions move together. One left behind would name another line, or one past
        // the table, and a drag in progress would jump.
        Shift(&j->selection.start, dropped);
        Shift(&j->selection.end, dropped);
        Shift(&j->lastClick, dropped);
        Shift(&j->anchor, dropped);
        Shift(&j->anchorRange.start, dropped);
        Shift(&j->anchorRange.end, dropped);
    }

    u8* r = j->textStart + at;
    UWire::PutU16(r, u16(n));
    std::memcpy(r + 2, head, h);
    std::memcpy(r + 2 + h, text, t);
    // Line breaks would break the one-line rows; the length word is left alone, whatever its bytes.
    for (u8* p = r + 2; p < r + record; ++p)
        if (*p == '\r' || *p == '\n') *p = ' ';
    // The line enters the table only after its bytes are complete.
    j->lineTable[j->lineCount++] = at;
    j->writePosition = at + record;
    // The whole area is redrawn, since dropped lines move every remaining row up.
    CallRedraw(j, j->bounds);
}

void Clear(SJournalView* journal) {
    SJournalView* j = Live(journal);
    if (!j->lineCount) return;
    j->lineCount = 0;
    j->writePosition = 0;
    j->tracking = 0;
    // Positions are reset along with the lines they named, and a held button stops tracking. The
    // old bytes stay in the block but no table entry reaches them.
    j->selection = {};
    j->lastClick = {};
    j->lastClickTime = 0;
    j->clicked = 0;
    j->clickCount = 0;
    j->anchor = {};
    j->anchorRange = {};
    CallRedraw(j, j->bounds);
}

void Draw(SJournalView* journal, SImagePort* image, const SRect* clip) {
    SJournalView* j = Live(journal);
    if (!image || !j->lineCount || !j->lineHeight) return;
    const SRect c = clip ? *clip : j->bounds;
    const i64 lh = j->lineHeight;
    const i64 top = i64(c.top) - j->bounds.top;
    // The clip's bottom edge is exclusive. With rows 12 high, a clip ending 24 below the top gives
    // 23 / 12 = 1, so rows 0 and 1 are drawn and row 2 is not.
    const i64 bottom = i64(c.bottom) - 1 - j->bounds.top;
    if (bottom < 0) return;
    const u64 first = top < 0 ? 0 : u64(top / lh);
    u64 last = u64(bottom / lh);
    if (first >= j->lineCount) return;
    if (last >= j->lineCount) last = j->lineCount - 1;
    const SJournalRange& s = j->selection;
    const bool selecting = !Same(s.start, s.end);
    for (u64 i = first; i <= last; ++i) {
        const u32 line = u32(i);
        u32 n = 0;
        const u8* t = Text(j, line, &n);
        const i32 y = Clamp32(RowTop(j, line));
        SRect row = {j->bounds.left, y, j->bounds.right, Clamp32(i64(y) + lh)};
        u32 from = 0, to = 0;
        bool toEdge = false;
        if (selecting && line >= s.start.line && line <= s.end.line) {
            from = line == s.start.line ? s.start.offset : 0;
            to = line == s.end.line ? s.end.offset : n;
            // A line whose line feed is selected is highlighted to the right edge, which also
            // makes a selected empty line visible.
            toEdge = line < s.end.line;
            if (from > n) from = n;
            if (to > n) to = n;
        }
        if (from >= to && !toEdge) {
            UImage::SetPenThemeColor(image, kTextColor);
            UImage::DrawText(image, j->font, &row, t, n, kTextFlags);
            continue;
        }
        const i32 x0 = Clamp32(i64(row.left) + UFontDesc::MeasureText(j->font, t, from));
        const i32 x1 = Clamp32(i64(x0) + UFontDesc::MeasureText(j->font, t + from, to - from));
        const SRect band = {x0, row.top, toEdge ? row.right : x1, row.bottom};
        UThemeDraw::FillThemeColor(image, &band, kSelectionBackground);
        UImage::SetPenThemeColor(image, kTextColor);
        // A partly selected line is drawn in three pieces over the band: before, after and inside
        // the selection. The last two start at measured positions, and the selected piece comes
        // last because it needs another pen colour.
        UImage::DrawText(image, j->font, &row, t, from, kTextFlags);
        SRect piece = row;
        piece.left = x1;
        UImage::DrawText(image, j->font, &piece, t + to, n - to, kTextFlags);
        UImage::SetPenThemeColor(image, kSelectionText);
        piece.left = x0;
        UImage::DrawText(image, j->font, &piece, t + from, to - from, kTextFlags);
    }
}

u32 PositionAtPoint(SJournalView* journal, const SPoint* point, u32* line) {
    SJournalView* j = Live(journal);
    if (!point) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (!j->lineCount || !j->lineHeight) {
        if (line) *line = 0;
        return 0;
    }
    const i64 dy = i64(point->y) - j->bounds.top;
    u64 l = dy < 0 ? 0 : u64(dy / j->lineHeight);
    if (l >= j->lineCount) l = j->lineCount - 1;
    if (line) *line = u32(l);
    u32 n = 0;
    const u8* t = Text(j, u32(l), &n);
    const i64 dx = i64(point->x) - j->bounds.left;
    return UFontDesc::GetOffsetAtX(j->font, t, n, dx < 0 ? 0 : Clamp32(dx));
}

// Gives one rectangle enclosing the range: the exact stretch within a single line, the full width
// across several. An empty or reversed range gives an empty rectangle.
void GetRangeRect(SJournalView* journal, const SJournalRange* range, SRect* rect) {
    SJournalView* j = Live(journal);
    if (!range || !rect) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    *rect = {};
    const SJournalPos& a = range->start;
    const SJournalPos& b = range->end;
    if (!Before(a, b)) return;
    SRect r;
    if (a.line == b.line) {
        r = {XOf(j, a.line, a.offset), Clamp32(RowTop(j, a.line)), XOf(j, b.line, b.offset),
             Clamp32(RowTop(j, u64(a.line) + 1))};
    } else {
        const u32 last = b.offset == 0 ? b.line - 1 : b.line;
        r = {j->bounds.left, Clamp32(RowTop(j, a.line)), j->bounds.right, Clamp32(RowTop(j, u64(last) + 1))};
    }
    if (r.bottom > j->bounds.bottom) r.bottom = j->bounds.bottom;
    if (!URect::IsEmpty(r)) *rect = r;
}

// Takes the ends in either order and returns whether anything changed. The redraw covers the old
// and the new range together, so highlights that vanish are painted over too.
bool SetSelection(SJournalView* journal, u32 line1, u32 offset1, u32 line2, u32 offset2) {
    SJournalView* j = Live(journal);
    SJournalPos a = Clamped(j, line1, offset1), b = Clamped(j, line2, offset2);
    if (Before(b, a)) std::swap(a, b);
    if (Same(a, j->selection.start) && Same(b, j->selection.end)) return false;
    const SJournalRange old = j->selection;
    j->selection = {a, b};
    SRect was, now, both;
    GetRangeRect(j, &old, &was);
    GetRangeRect(j, &j->selection, &now);
    URect::Union(&both, was, now);
    CallRedraw(j, both);
    return true;
}

void MouseDown(SJournalView* journal, const SInputEvent* event) {
    SJournalView* j = Live(journal);
    if (!event) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (!j->lineCount) return;
    const SPoint at = {event->x, event->y};
    SJournalPos p;
    p.offset = PositionAtPoint(j, &at, &p.line);
    const u64 now = UTimer::GetMilliseconds();
    // A repeat must hit the same character position in time. The test that the clock has not run
    // backwards protects the unsigned subtraction.
    const bool repeated = j->clicked && now >= j->lastClickTime &&
                          now - j->lastClickTime < UWindow::GetDoubleClickTime() && Same(p, j->lastClick);
    j->lastClickTime = now;
    j->lastClick = p;
    j->clicked = 1;
    if (event->modifiers & kModShift) {
        // Shift extends the selection: the anchor is its start when the click lies after that,
        // otherwise its end, so the far end stays put.
        j->anchor = Before(j->selection.start, p) ? j->selection.start : j->selection.end;
    } else if (repeated) {
        // The second click makes this 1 and selects a word, the third makes it 2 and selects a
        // line; further clicks stay at lines.
        if (j->clickCount < 2) ++j->clickCount;
        j->anchorRange = j->clickCount == 1 ? WordAt(j, p) : LineAt(p);
    } else {
        j->clickCount = 0;
        j->anchor = p;
    }
    j->tracking = 1;
    // Run at once, so the press already selects its word or line, or collapses the selection to
    // the point, before the mouse moves.
    Track(j, event);
}

void MouseUp(SJournalView* journal, const SInputEvent*) { Live(journal)->tracking = 0; }

void MouseMove(SJournalView* journal, const SInputEvent* event) { Track(Live(journal), event); }

void MouseEnter(SJournalView* journal, const SInputEvent* event) {
    SJournalView* j = Live(journal);
    // The old shape is saved once only; a second enter without a leave would otherwise save the
    // beam as the shape to restore.
    if (!j->cursorSet) {
        j->savedCursor = u16(UWindow::GetCursorShape());
        j->cursorSet = 1;
        UWindow::UpdateCursor(kTextBeam);
    }
    Track(j, event);
}

void MouseLeave(SJournalView* journal, const SInputEvent* event) {
    SJournalView* j = Live(journal);
    if (j->cursorSet) {
        j->cursorSet = 0;
        UWindow::UpdateCursor(j->savedCursor);
    }
    Track(j, event);
}

// Measures first, then fills a buffer of exactly that size, which the caller owns. Lines "abc" and
// "de" selected whole give 7 bytes, each with its line feed; from offset 1 of the first to offset
// 2 of the second gives "bc", a line feed and "de", 5 bytes. No selection gives null and length 0.
u8* CopySelection(SJournalView* journal, u32* length) {
    SJournalView* j = Live(journal);
    if (length) *length = 0;
    const SJournalRange s = j->selection;
    if (!Before(s.start, s.end)) return nullptr;
    const u32 lastLine = s.end.line < j->lineCount ? s.end.line : j->lineCount;
    // Each line's part and its line feed; the end line adds nothing when the end is at its start.
    auto part = [&](u32 line, u32* from) {
        const u32 n = Length(j, line);
        u32 a = line == s.start.line ? s.start.offset : 0;
        u32 b = line == s.end.line ? s.end.offset : n;
        if (a > n) a = n;
        if (b > n) b = n;
        *from = a;
        return b > a ? b - a : 0;
    };
    u64 size = 0;
    for (u32 line = s.start.line; line <= lastLine && line < j->lineCount; ++line) {
        if (line == s.end.line && s.end.offset == 0) break;
        u32 from = 0;
        size += part(line, &from) + 1;
    }
    // An end inside a line takes no line feed from it, so the one counted for that line is taken
    // off again.
    if (s.end.offset != 0 && size) --size;
    if (!size) return nullptr;
    if (size > 0x7FFFFFFFull) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    UMemory::Owned<u8> out = UMemory::AllocOwned<u8>(u32(size));
    u64 w = 0;
    for (u32 line = s.start.line; line <= lastLine && line < j->lineCount; ++line) {
        if (line == s.end.line && s.end.offset == 0) break;
        u32 from = 0, n = 0;
        const u32 k = part(line, &from);
        const u8* t = Text(j, line, &n);
        if (w + k > size) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
        std::memcpy(out.get() + w, t + from, k);
        w += k;
        if (w < size) out.get()[w++] = '\n';
    }
    // Both passes must agree to the byte; a difference means the records are damaged, and the
    // buffer is freed as the error is raised.
    if (w != size) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    if (length) *length = u32(size);
    return out.release();
}

bool HandleKey(SJournalView* journal, const SInputEvent* event) {
    SJournalView* j = Live(journal);
    if (!event) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (UKeyboard::IsKeyShortcut(event, 'c', kModHotKey)) {
        u32 n = 0;
        UMemory::Owned<u8> text(CopySelection(j, &n));
        if (n) UWindow::SetClipboardText(text.get(), n);
        // The copy key counts as handled even with nothing selected; the clipboard then keeps its
        // contents.
        return true;
    }
    if (UKeyboard::IsKeyShortcut(event, 'a', kModHotKey)) {
        // Line count with offset 0 is the end position, so the last line feed is included.
        SetSelection(j, 0, 0, j->lineCount, 0);
        return true;
    }
    return false;
}

void Deactivate(SJournalView* journal) {
    SJournalView* j = Live(journal);
    if (!SetSelection(j, 0, 0, 0, 0)) return;
    // Once the selection has been taken away, the click memory goes too, so the next press starts
    // afresh by characters instead of counting as a repeat.
    j->clicked = 0;
    j->lastClickTime = 0;
    j->lastClick = {};
    j->clickCount = 0;
    j->anchor = {};
    j->anchorRange = {};
}

}  // namespace UJournalView
