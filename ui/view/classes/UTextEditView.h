#pragma once
// "TXTS", the text field: a scroller view whose content is one text-edit object. It serves entry
// fields, comment boxes and read-only text panes. Fields built from a layout carry validation rules
// the window checks before it accepts a form; a failed rule shows one alert naming the field. The
// class has no SetText or GetText slot: the text is reached through the edit object.
//
// Class data (version 1, big-endian): 4 reserved, 4 edit options (low 16 bits to UEditText::New),
// 4 pane flags (0x1400 added), 4 reserved, i32 minimum, i32 maximum, u16 validation flags, u16 text
// length n, n bytes of text, the field name and the forbidden characters as length-prefixed texts.
// A record shorter than 28 bytes or whose texts run past it reads as 28 zero bytes (no rules).
#include "ui/view/classes/UScrollerView.h"

struct SEditText;
struct SInputEvent;

// A key the field's owner may take before the field does: true when it took it.
using TextKeyRelayProc = bool (*)(void* context, const SInputEvent* event);

struct STextEditView {
    SScrollerView scroller;
    SEditText* edit;               // owned
    u32 minContentWidth;           // the text is never laid out narrower; 0 at creation
    u32 validationFlags;           // kValidate*
    i32 minimum;                   // bytes, or the integer value with kValidateInteger
    i32 maximum;                   // 0: none (length rule)
    SPString* fieldName;           // owned copy; null none
    SPString* forbidden;           // owned copy; null none
    TextKeyRelayProc keyRelay;     // offered every key first; null none
    void* keyRelayContext;
};

// Validation flags.
constexpr u32 kValidateTrim = 0x01;           // blanks at both ends are removed from the field first
constexpr u32 kValidateNoWhiteSpace = 0x02;
constexpr u32 kValidateSingleLine = 0x04;     // no line feed or carriage return
constexpr u32 kValidateIgnoreCase = 0x20;     // the forbidden characters match either case
constexpr u32 kValidateInteger = 0x40;        // a decimal integer; minimum and maximum bound its value
constexpr u32 kValidateEmail = 0x80;          // an e-mail address (also trims and forbids white space)

// Edit options the field reads (beside the engine's own).
constexpr u8 kTextSendsChanges = 0x08;        // a change by the user sends code 3
constexpr u8 kTextReturnSends = 0x10;         // Return and keypad Enter send code 7
constexpr u8 kTextEnterSends = 0x20;          // keypad Enter sends code 7

constexpr u32 kTextPaneFlags = 0x1400;        // added to every field's pane flags
constexpr u32 kMessageTextChanged = 3;
constexpr u32 kMessageReturn = 7;

namespace UTextEditView {
constexpr u32 kCode = FourCC("TXTS");
const SViewClass* GetClass();
SEditText* EditOf(SView* view);               // 0x10019 unless a live text field
// The checks of ValidateTextEdit without the alert: true when valid, else the alert's text (cut at
// 255 bytes on a character boundary). Blanks are trimmed in the field as the rules say.
bool CheckText(SView* view, SPString* alert);
// The content sized to the text (at least the visible width); the edit object follows a change.
void FitContent(SView* view);
void RevealCaret(SView* view);                 // when there is a caret (no selection)
// A list's find field hands the list its navigation keys so.
void SetKeyRelay(SView* view, TextKeyRelayProc proc, void* context);
}  // namespace UTextEditView

namespace UView {
SView* NewTextEditView(SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags, u32 editOptions);
void SetTextEditMinWidth(SView* view, u32 width);
// The class's Validate slot: the checks in order; the first failure shows "Validation Error".
bool ValidateTextEdit(SView* view);
// The edit object's Changed callback: keeps the content size, reveals the caret after user changes,
// sets state bit 0x1000 and, with option 0x8, sends code 3.
void TextEditChanged(void* view, bool byUser, bool selectionOnly);
void DrawTextEditPart(void* view, u32 part, u8 drawState, SImagePort* port, const SRect* partBounds,
                      const SRect* update, void* argument);
void TextEditPartMouse(void* view, u32 part, u32 kind, SInputEvent* event);
}  // namespace UView
