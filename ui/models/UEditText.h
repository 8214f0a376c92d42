#pragma once
// The text edit engine: the model behind every piece of editable or selectable text. It owns no
// window and no pixels: the host gives it a bounds rectangle, forwards input to it, asks it to draw
// into an image port and installs callbacks through which the engine asks for redraws and reports
// changes. The text is UTF-8 bytes wrapped into lines at the bounds width; one selection (a byte
// range; an empty range is the caret).
#include "core/Types.h"
#include "core/UArray.h"
#include "core/UMemory.h"
#include "core/URect.h"
#include "core/UTime.h"
#include "graphics/UColor.h"
#include "graphics/UFontDesc.h"

struct SImagePort;
struct SInputEvent;
struct SMenu;
struct SCharPalette;
struct SViewMessage;
struct SEditText;

using EditInvalidateProc = void (*)(void* context, const SRect* area);
using EditGetOriginProc = void (*)(void* context, i32* dx, i32* dy);   // engine to screen offset
using EditChangedProc = void (*)(void* context, bool byUser, bool selectionOnly);
using EditSelectionChangedProc = void (*)(void* context, u32 start, u32 end);

template <class Proc>
struct SEditCallback {
    Proc proc = nullptr;
    void* context = nullptr;
};

// Line starts are byte offsets: lineCount + 1 entries, entry 0 is 0, the last is the text length.
struct SLineTable {
    u32* data = nullptr;
    u32 count = 0;
    u32 capacity = 0;   // entries
};

constexpr u32 kEditTextMagic = 0x83af6f92;

// State bits.
namespace EditState {
constexpr u16 SelRectsValid = 0x0001;
constexpr u16 CaretRectValid = 0x0002;
constexpr u16 Focused = 0x0004;
constexpr u16 Tracking = 0x0008;
constexpr u16 PointerInside = 0x0010;
constexpr u16 CaretShown = 0x0020;
constexpr u16 PressInSelection = 0x0040;
constexpr u16 DragHover = 0x0080;
constexpr u16 Modified = 0x0100;
constexpr u16 MaskInForce = 0x0200;
constexpr u16 UrlClick = 0x0400;
constexpr u16 CursorSet = 0x0800;
}  // namespace EditState

// Option bits.
namespace EditOption {
constexpr u8 ReadOnly = 0x01;
constexpr u8 NotSelectable = 0x02;   // always with ReadOnly
constexpr u8 EscapeClears = 0x04;
}  // namespace EditOption

struct SEditText {
    u32 magic;
    SRect bounds;
    SRect caretRect;
    SRect selRects[3];
    SFontDesc font;
    u32 selStart;
    u32 selEnd;
    u32 dragAnchor;
    u32 anchorUnitStart;
    u32 anchorUnitEnd;
    u32 lastClickTime;
    u32 lastClickOffset;
    u32 clickCount;
    SCharPalette* palette;
    SPoint pressPoint;
    u32 ownDragRef;          // the engine starts no drag, so this stays 0
    SMenu* contextMenu;
    SEditCallback<EditInvalidateProc> invalidate;
    SEditCallback<EditGetOriginProc> getOrigin;
    SEditCallback<EditChangedProc> changed;
    SEditCallback<EditSelectionChangedProc> selectionChanged;
    SByteArray text;
    SLineTable lineStarts;
    u32 lineCount;
    SColor textColor;
    u16 state;
    u16 lineHeight;
    u16 savedCursor;
    u8 options;
    u8 textColorIndex;
    u8 charMask[32];         // bit set = character refused; c is bit 0x80 >> (c % 8) of byte c / 8
    SCallCount calls;        // operations running: one whose callback disposed it frees it
};

namespace UEditText {
// ---- creation and geometry
SEditText* New(const SRect* bounds, u32 options);
void Dispose(SEditText** ref);
void SetBounds(SEditText* edit, const SRect* bounds);   // a width change re-wraps; no redraw
void GetBounds(SEditText* edit, SRect* out);
u32 GetContentHeight(SEditText* edit);
u32 GetLineOfOffset(SEditText* edit, u32 offset, u32* lineStart);
u32 GetLineCount(SEditText* edit);
const u32* GetLineStarts(SEditText* edit, u32* entries);

// ---- font and colour; a failed font change keeps the old font, line height and lines
void SetFont(SEditText* edit, SFontDesc font, bool retain);
void SetFontId(SEditText* edit, u32 id);                 // from 256 on: 0
void SetFontFromFields(SEditText* edit, const SPString* family, const SPString* style, u16 size, u32 flags,
                       u16 alignment, SColor color);
void SetFontSize(SEditText* edit, u32 size);
u32 GetFontSize(SEditText* edit);
void SetAlignment(SEditText* edit, u32 flags);           // 1 left, 4 right, 16 centre
u16 GetAlignment(SEditText* edit);
SFontDesc GetFont(SEditText* edit);
void SetTextColor(SEditText* edit, SColor color);
SColor GetTextColor(SEditText* edit);
void SetTextColorIndex(SEditText* edit, u8 index);
u8 GetTextColorIndex(SEditText* edit);

// ---- text (byte offsets and counts)
void SetText(SEditText* edit, const u8* bytes, u32 length);   // empty: Clear
u32 GetText(SEditText* edit, u8* buffer, u32 max);
u32 GetTextRange(SEditText* edit, u32 offset, u8* buffer, u32 count);
const u8* GetTextPtr(SEditText* edit, u32* length, u32* capacity);
u32 GetTextLength(SEditText* edit);
bool IsEmpty(SEditText* edit);
bool InsertText(SEditText* edit, u32 offset, const u8* bytes, u32 count, bool caretAfter);
bool DeleteText(SEditText* edit, u32 offset, u32 count, bool caretAfter);
bool ReplaceText(SEditText* edit, u32 offset, u32 count, const u8* bytes, u32 newCount, bool caretAfter);
u32 MoveText(SEditText* edit, u32 from, u32 count, u32 to, bool caretAfter);   // where the range now starts
void InsertByte(SEditText* edit, u32 offset, u8 byte, bool caretAfter);
bool Clear(SEditText* edit);
u8* DetachText(SEditText* edit, u32* length, u32* capacity);   // the caller owns the block (UMemory)
void AdoptText(SEditText* edit, u8* data, u32 length, u32 capacity);      // the engine owns it
void SetTextBuffer(SEditText* edit, u8* data, u32 length, u32 capacity);  // the old one is not freed
void SetModified(SEditText* edit, bool modified);
bool IsModified(SEditText* edit);

// ---- numbers in the text
u32 GetNumber(SEditText* edit, u32 flags);
void SetNumber(SEditText* edit, u32 value, u32 flags);
i32 GetSignedNumber(SEditText* edit, u32 flags);
void SetSignedNumber(SEditText* edit, i32 value, u32 flags);
STime GetTime(SEditText* edit, u32 flags);
void SetTime(SEditText* edit, STime time, u32 flags);    // flags without a date or time bit: empty text
u32 GetFourCharCode(SEditText* edit, u32 flags);
void SetFourCharCode(SEditText* edit, u32 code, u32 flags);

// ---- selection, focus and options
bool SetSelection(SEditText* edit, u32 a, u32 b);        // past the end means the end; never Changed
void GetSelection(SEditText* edit, u32* start, u32* end);
void GetSelectionBounds(SEditText* edit, SRect* out);
void GetInsertionBounds(SEditText* edit, SRect* out);
bool GetCaretRect(SEditText* edit, SRect* out);          // false with a selection
void GetSelectionRects(SEditText* edit, SRect out[3]);
bool SetFocused(SEditText* edit, bool focused);
bool IsFocused(SEditText* edit);
void SetEditable(SEditText* edit, bool editable);
bool IsEditable(SEditText* edit);
void SetSelectable(SEditText* edit, bool selectable);
bool IsSelectable(SEditText* edit);
u8 GetOptions(SEditText* edit);
bool SetOptions(SEditText* edit, u8 options);
u8 ChangeOptions(SEditText* edit, u8 mask, u8 values);
// refuse false: every character is refused except those of set; true: only those of set. The set
// is read as UTF-8 characters; code points from 256 on are never refused.
void SetCharacterFilter(SEditText* edit, const SPString* set, bool refuse);
// Removes the refused characters (whole UTF-8 characters) and malformed bytes in place while the
// mask is in force; returns the new length.
u32 FilterText(SEditText* edit, u8* text, u32 length);
bool IsCharRefused(SEditText* edit, u32 codePoint);

// ---- callbacks
void SetInvalidateCallback(SEditText* edit, EditInvalidateProc proc, void* context);
void SetGetOriginCallback(SEditText* edit, EditGetOriginProc proc, void* context);
void SetChangedCallback(SEditText* edit, EditChangedProc proc, void* context);
void SetSelectionChangedCallback(SEditText* edit, EditSelectionChangedProc proc, void* context);

// ---- layout and geometry (internal, open for tests)
void WrapAllLines(SEditText* edit);
u32 LineOfOffset(SEditText* edit, u32 offset);
SPoint PointOfOffset(SEditText* edit, u32 offset);
u32 OffsetAtPoint(SEditText* edit, const SPoint* point);
SRect RangeRect(SEditText* edit, u32 a, u32 b);
bool ApplySelection(SEditText* edit, u32 a, u32 b, SRect* redraw);   // redraw may be null
void ShowCaret(SEditText* edit, bool shown);

// ---- drawing: the host calls it with the port clipped to the area to draw
// shown: the part of the text its field shows (the engine's coordinates), or null for all of it;
// the outline of a selection without the focus is drawn whole inside it.
void Draw(SEditText* edit, SImagePort* port, const SRect* shown = nullptr);

// ---- input: events in the engine's coordinates
bool HandleKey(SEditText* edit, const SInputEvent* event);   // true: handled
void MouseDown(SEditText* edit, const SInputEvent* event);
void MouseUp(SEditText* edit, const SInputEvent* event);
void MouseMove(SEditText* edit, const SInputEvent* event);
void MouseEnter(SEditText* edit, const SInputEvent* event);
void MouseLeave(SEditText* edit, const SInputEvent* event);
bool DragEnter(SEditText* edit, const SInputEvent* event);
bool DragOver(SEditText* edit, const SInputEvent* event);
void DragLeave(SEditText* edit);
bool Drop(SEditText* edit, const SInputEvent* event);
bool IsOwnDrag(SEditText* edit, u32 dragRef);

// ---- user commands (the shortcut table and the context menu)
bool DeleteChar(SEditText* edit, bool forwards);
void Cut(SEditText* edit);
void CutAll(SEditText* edit);
void Copy(SEditText* edit);
void CopyAll(SEditText* edit);
void Paste(SEditText* edit);
void ClearByUser(SEditText* edit);
void ToggleHexCode(SEditText* edit);
void OpenCharPalette(SEditText* edit);   // kept as palette, placed at the insertion point
// The palette's choice (code 1, the code point in word 10; with Alt its four hexadecimal digits
// are typed instead) or cancel (code 10); the palette is closed either way.
void HandlePaletteChoice(void* edit, SViewMessage* message);
void ShowContextMenu(SEditText* edit, const SInputEvent* event, u32 offset);   // kept as contextMenu
void HandleContextCommand(void* edit, SViewMessage* message);   // the context menu's selection handler
}  // namespace UEditText
