#pragma once
// The error alert: the window system's error display once the toolkit runs. An error the program
// reports (after its line on standard error) is shown in a message window: the prefix and the
// error's text, its parenthesised ID on a line of its own. A fatal error's only button is "Exit",
// which ends the program with status 1 after the at-exit hook; a fatal error whose alert cannot be
// shown ends it the same way at once. The toolkit's start-up installs it (UToolkitHooks::Install).
#include "core/Types.h"

struct SError;
struct SViewMessage;

namespace UError {
constexpr u32 kAlertTextCapacity = 1024;
constexpr u32 kAlertCommand = 1000;

// Nothing for a null error or one flagged 0x80. Never raises: a failure writes the debug line
// "Error 0x%8.8lX" with the code instead.
void ShowErrorAlert(const SError* error, const SPString* prefix);
void CloseErrorAlert(void* context, SViewMessage* message);        // disposes the alert
[[noreturn]] void ExitAfterFatalError(void* context, SViewMessage* message);
void InitAlertHooks();                                             // nothing to do

// The alert's text: the prefix (cut to 255 bytes on a character) and the error's full text, within
// the capacity; the blank before the first "(" after the prefix becomes a line feed. Returns the
// length.
u32 BuildAlertText(const SError* error, const SPString* prefix, u8* out, u32 capacity);
}  // namespace UError
