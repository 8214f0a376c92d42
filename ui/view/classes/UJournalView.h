#pragma once
// The journal engine: a growing log of one-line entries, each stamped "time [source] ", kept in one
// bounded block (the header, a table of line offsets, a ring of line records). When the ring or the
// table is full the oldest lines go, never the new one. It draws its lines, lets the user select
// text by character, word or line with the mouse, copies the selection and selects everything.
// Positions are (line, byte offset in the line's text); lines count from the oldest one kept.
#include "core/Types.h"
#include "core/URect.h"
#include "graphics/UFontDesc.h"

struct SImagePort;
struct SInputEvent;

constexpr u32 kJournalMagic = 0x705c4bb4;
constexpr u32 kJournalDefaultSize = 16384;   // text size 0 means this
constexpr u32 kJournalLeastSize = 512;
constexpr u32 kJournalRecordLimit = 512;     // length word and text
constexpr u32 kJournalSourceLimit = 64;
constexpr u32 kJournalFont = 5;
constexpr u32 kJournalTimeFlags = 0x3040;    // yy/mm/dd hh:mm:ss AM, local time

struct SJournalPos {
    u32 line;
    u32 offset;
};

struct SJournalRange {
    SJournalPos start;
    SJournalPos end;               // ordered; equal to start: nothing
};

using JournalRedrawProc = void (*)(void* context, const SRect* rect);

// Followed in the same block by the line table (lineCapacity u32 offsets into the text area, oldest
// first) and the text area. A record is a big-endian u16 length n and n bytes of text, 2 + n <= 512.
struct SJournalView {
    u32 magic;                     // 0 after Dispose
    SRect bounds;                  // content coordinates
    u8* textStart;
    u32 textSize;
    u32 writePosition;             // offset in the text area where the next record goes
    u32* lineTable;
    u32 lineCount;
    u32 lineCapacity;
    SJournalRange selection;
    JournalRedrawProc redraw;
    void* redrawContext;
    u64 lastClickTime;             // monotonic ms
    u32 clickCount;                // 0 single, 1 word, 2 and more line
    SJournalPos lastClick;
    SJournalPos anchor;            // where a plain drag started
    SJournalRange anchorRange;     // the word or line a double or triple click took first
    SFontDesc font;
    u16 lineHeight;
    u16 savedCursor;
    u8 tracking;                   // the button is held after a press in the engine
    u8 clicked;                    // lastClickTime and lastClick hold a press
    u8 cursorSet;                  // the text beam is shown; savedCursor comes back on leaving
};

namespace UJournalView {
// Null bounds or a size below 512 (0 is the default) raise 0x10002.
SJournalView* New(const SRect* bounds, u32 textSize, JournalRedrawProc redraw, void* context);
// Clears the magic and frees; anything that is not an engine is only cleared from *ref.
void Dispose(SJournalView** ref);
// The text area's size for a requested size: the block, counted as a 128-byte header, the table and
// the text, ends on a multiple of 4096.
u32 TextAreaSize(u32 textSize);

void SetBounds(SJournalView* journal, const SRect* bounds);
void GetBounds(SJournalView* journal, SRect* bounds);
u32 GetContentHeight(SJournalView* journal);           // max(lines, 1) x line height
u32 GetLineCount(SJournalView* journal);
const u8* GetLineText(SJournalView* journal, u32 line, u32* length);   // null past the last line
void GetSelection(SJournalView* journal, SJournalRange* range);

// A dead engine or an empty text: nothing. A too long line is cut on a character, never refused.
void AppendLine(SJournalView* journal, const u8* source, u32 sourceLength, const u8* text, u32 textLength);
void Clear(SJournalView* journal);
void Draw(SJournalView* journal, SImagePort* image, const SRect* clip);   // null clip: the bounds

// Events in the engine's (content) coordinates.
void MouseDown(SJournalView* journal, const SInputEvent* event);
void MouseUp(SJournalView* journal, const SInputEvent* event);
void MouseEnter(SJournalView* journal, const SInputEvent* event);
void MouseLeave(SJournalView* journal, const SInputEvent* event);
void MouseMove(SJournalView* journal, const SInputEvent* event);
bool HandleKey(SJournalView* journal, const SInputEvent* event);   // Copy and Select All; true when taken
void Deactivate(SJournalView* journal);                             // drops the selection

bool SetSelection(SJournalView* journal, u32 line1, u32 offset1, u32 line2, u32 offset2);   // true: changed
u32 PositionAtPoint(SJournalView* journal, const SPoint* point, u32* line);
void GetRangeRect(SJournalView* journal, const SJournalRange* range, SRect* rect);
// The selection as Copy puts it on the clipboard: each line's selected part followed by a line
// feed, the last one dropped unless the selection ends at the start of a line. Null and 0 when
// nothing is selected; the caller frees the block.
u8* CopySelection(SJournalView* journal, u32* length);
}  // namespace UJournalView
