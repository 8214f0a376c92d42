#pragma once
// Text clippings: any text the user sees kept as a file. The "Save Text Clipping" dialog proposes a
// name made from the start of the text and saves either a UTF-8 text file with a byte order mark or,
// when the text holds a URL, an Internet shortcut, into the folder "Clippings" beside the program.
// The name pipeline and the shortcut builder are open for tests and the fuzzer.
#include "core/Types.h"
#include "ui/view/UViewWindow.h"

struct SEditText;
struct SViewMessage;
struct SFileDialog;

// Dialog commands.
constexpr u32 kClippingSave = 111;      // the "Save" button, Return
constexpr u32 kClippingSaveUrl = 112;   // the "Save URL" button
constexpr u32 kClippingCancel = 113;    // "Cancel", Escape, the close box
constexpr u32 kClippingChosen = 114;    // the save dialog finished

constexpr u32 kClippingUrlLimit = 1984;
constexpr u32 kClippingNameCut = 200;          // bytes before ".txt", on a character boundary
constexpr u32 kClippingNameSource = 50;        // bytes of the text a name is made from
constexpr u32 kShortcutOverhead = 26;          // "[InternetShortcut]\r\nURL=" and "\r\n"
constexpr u32 kShortcutMax = kClippingUrlLimit + kShortcutOverhead;

// The dialog: a window object with its fields after the header.
struct SClippingDialog {
    SWindow window;
    SView* nameField;       // the name's text field
    SView* textView;        // the clipping text's view
    SFileDialog* chooser;   // the open save dialog, or null
    u8 chooserIsUrl;        // the save dialog saves the shortcut: no byte order mark
};

namespace UEditText {
// Opens the dialog over a copy of the text; name null: one is made from the text.
SClippingDialog* SaveClippingDialog(const u8* text, u32 length, const SPString* name);
SClippingDialog* ShowSaveClippingDialog(const u8* text, u32 length, const SPString* name);   // the same
// The dialog's message handler: the command in word 3, the modifiers in word 6.
void WriteClippingFile(void* dialog, SViewMessage* message);

// The dialog's two texts (name and clipping) through their text engines.
SEditText* GetClippingNameEdit(SClippingDialog* dialog);
SEditText* GetClippingTextEdit(SClippingDialog* dialog);

// The proposed name: the name or the first 50 bytes of the text, trimmed, without CR and LF, cut
// to 200 bytes on a character boundary, made safe for the file system, then ".txt". At most 255
// bytes written; *stemLength (may be null) gets the length before ".txt".
u32 ProposeClippingName(const u8* text, u32 length, const SPString* name, u8* out, u32 capacity,
                        u32* stemLength);
// The URL in the text: each word start is tried in turn; trailing sentence punctuation is not kept.
bool FindClippingUrl(const u8* text, u32 length, u32* start, u32* urlLength);
// "[InternetShortcut]\r\nURL=", the URL without line feeds cut to 1984 bytes on a character
// boundary, "\r\n". 0 when capacity is below kShortcutMax.
u32 BuildShortcut(const u8* url, u32 length, u8* out, u32 capacity);
// Writes the bytes as "Clippings"/name beside the program; an existing file of that name has its
// contents replaced so that a failed write leaves the old ones. Errors of the file layer pass on.
void WriteClippingContents(const SPString* name, const void* data, u32 length, const SPString* type);
}  // namespace UEditText
