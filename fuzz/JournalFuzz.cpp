// Any bytes appended to a journal (a server or a peer names the source and writes the text), mixed
// with selections by call and by mouse, copies, Select All and clears: the ring stays whole after
// every step. Records lie inside the text area, one after another with at most one wrap, never
// overlapping, the last one ending at the write position; no text holds a line break; the selection
// is ordered and inside the lines; a copy has exactly the selected bytes and its line feeds.
#include <cstring>
#include <string>

#include "core/UMemory.h"
#include "core/UTime.h"
#include "core/UWire.h"
#include "platform/UTimer.h"
#include "platform/UWindowInput.h"
#include "ui/view/classes/UJournalView.h"

namespace {

u64 gMicros = 1000000000ULL;
u64 Clock() { return gMicros; }
STime Wall() { return 40000000000000ULL; }
i32 Zone() { return 3600; }
u64 Micros() { return gMicros; }
u32 Fraction() { return 0; }

void Require(bool ok) {
    if (!ok) __builtin_trap();
}

std::string Expected(SJournalView* j) {
    const SJournalRange s = j->selection;
    std::string out;
    if (!(s.start.line < s.end.line || (s.start.line == s.end.line && s.start.offset < s.end.offset))) return out;
    for (u32 l = s.start.line; l < j->lineCount && l <= s.end.line; ++l) {
        if (l == s.end.line && s.end.offset == 0) break;
        u32 n = 0;
        const u8* t = UJournalView::GetLineText(j, l, &n);
        const u32 a = l == s.start.line ? s.start.offset : 0;
        const u32 b = l == s.end.line ? s.end.offset : n;
        out.append(reinterpret_cast<const char*>(t) + a, b - a);
        out += '\n';
    }
    if (s.end.offset != 0 && !out.empty()) out.pop_back();
    return out;
}

void Check(SJournalView* j, const std::string& head) {
    Require(j->lineCount <= j->lineCapacity);
    u32 wraps = 0;
    for (u32 i = 0; i < j->lineCount; ++i) {
        const u32 off = j->lineTable[i];
        Require(u64(off) + 2 <= j->textSize);
        const u32 n = UWire::GetU16(j->textStart + off);
        const u64 end = u64(off) + 2 + n;
        Require(end <= j->textSize && 2 + n <= kJournalRecordLimit);
        const u8* t = j->textStart + off + 2;
        Require(!std::memchr(t, '\n', n) && !std::memchr(t, '\r', n));
        Require(n >= head.size() && std::memcmp(t, head.data(), head.size()) == 0);
        if (i + 1 < j->lineCount) {
            const u32 next = j->lineTable[i + 1];
            if (next != end) {
                Require(next == 0);
                ++wraps;
            }
        } else {
            Require(end == j->writePosition);
        }
    }
    Require(wraps <= 1);
    if (wraps && j->lineCount) {
        // The newest lines, from the start of the area, end before the oldest one begins.
        Require(j->writePosition <= j->lineTable[0]);
    }
    const SJournalRange s = j->selection;
    Require(s.start.line < s.end.line || (s.start.line == s.end.line && s.start.offset <= s.end.offset));
    for (const SJournalPos& p : {s.start, s.end}) {
        Require(p.line <= j->lineCount);
        u32 n = 0;
        UJournalView::GetLineText(j, p.line, &n);
        Require(p.offset <= n);
    }
    u32 length = 0;
    UMemory::Owned<u8> copy(UJournalView::CopySelection(j, &length));
    const std::string want = Expected(j);
    Require(length == want.size() && (length == 0 || std::memcmp(copy.get(), want.data(), length) == 0));
}

}  // namespace

// Byte 0: the text size. Then commands: op, a, b, c and for appends a source and a text length
// followed by their bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    UTimer::SetClockSource(&Clock);
    static const SClockHooks kHooks = {&Wall, &Zone, &Micros, &Fraction};
    UTime::SetClockHooks(&kHooks);
    u8 time[40];
    const u32 tn = UTime::FormatCurrentTime(time, 32, kJournalTimeFlags);
    const std::string head = std::string(reinterpret_cast<const char*>(time), tn) + " [";

    const SRect bounds = {0, 0, 1536, 4000};
    SJournalView* j = UJournalView::New(&bounds, 512 + u32(data[0]) * 61, nullptr, nullptr);
    for (size_t i = 1; i + 4 <= size;) {
        const u8 op = data[i], a = data[i + 1], b = data[i + 2], c = data[i + 3];
        i += 4;
        const u32 n = j->lineCount;
        switch (op % 9) {
        case 0:
        case 1:
        case 2: {
            u32 sourceLength = a % 80;
            if (sourceLength > size - i) sourceLength = u32(size - i);
            const u8* source = data + i;
            i += sourceLength;
            // The text repeats the bytes that follow, so that short inputs make long lines and wraps.
            const u32 textLength = u32(b) * 3 + c % 3;
            const u32 taken = u32(size - i) < c ? u32(size - i) : c;
            u8 text[800];
            for (u32 k = 0; k < textLength; ++k) text[k] = taken ? data[i + k % taken] : u8('a' + k % 26);
            UJournalView::AppendLine(j, source, sourceLength, text, textLength);
            i += taken;
            break;
        }
        case 3: UJournalView::SetSelection(j, a % (n + 2), b * 3u, c % (n + 2), a * 5u); break;
        case 4: {
            SInputEvent e = {};
            e.kind = kEventMouseDown;
            e.x = i32(a) * 4 - 20;
            e.y = i32(b) * 3 - 10;
            e.modifiers = c & 1 ? kModShift : 0;
            gMicros += (c >> 1) * 7000ULL;
            UJournalView::MouseDown(j, &e);
            break;
        }
        case 5: {
            SInputEvent e = {};
            e.kind = kEventMouseMove;
            e.x = i32(a) * 8 - 40;
            e.y = i32(b) * 5 - 30;
            if (c % 4 == 0) UJournalView::MouseLeave(j, &e);
            else if (c % 4 == 1) UJournalView::MouseEnter(j, &e);
            else if (c % 4 == 2) UJournalView::MouseUp(j, &e);
            else UJournalView::MouseMove(j, &e);
            break;
        }
        case 6: {
            SInputEvent e = {};
            e.kind = kEventKeyDown;
            e.keyCode = 4;
            e.character = 'a';
            e.modifiers = kModControl | kModHotKey;
            UJournalView::HandleKey(j, &e);
            break;
        }
        case 7:
            if (a % 8 == 0) UJournalView::Clear(j);
            else UJournalView::Deactivate(j);
            break;
        default: {
            const SPoint p = {i32(a) * 8, i32(b) * 4};
            u32 line = 0;
            const u32 offset = UJournalView::PositionAtPoint(j, &p, &line);
            Require(n == 0 ? line == 0 && offset == 0 : line < n);
            SRect r;
            UJournalView::GetRangeRect(j, &j->selection, &r);
            Require(URect::IsEmpty(r) || (r.top >= bounds.top && r.bottom <= bounds.bottom));
            break;
        }
        }
        Check(j, head);
    }
    UJournalView::Dispose(&j);
    UTimer::SetClockSource(nullptr);
    return 0;
}
