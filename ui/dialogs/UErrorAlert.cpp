/*
 * Turns a reported error into a message window and ends the program when the error is fatal.
 * ShowErrorAlert composes the text with BuildAlertText, then picks the window's handler: one that
 * closes the alert, or one that exits. When composing or opening raises, the error code goes to
 * the debug output instead and a fatal error still exits.
 */
#include "ui/dialogs/UErrorAlert.h"

#include "core/UDebug.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UText.h"
#include "platform/UAppHooks.h"
#include "platform/USystem.h"
#include "ui/dialogs/UMessageWindow.h"

namespace {
constexpr u32 kErrorIcon = 1;
}  // namespace

namespace UError {

u32 BuildAlertText(const SError* error, const SPString* prefix, u8* out, u32 capacity) {
    if (!error || !out || capacity == 0) return 0;
    u32 n = 0;
    if (prefix && prefix->len) {
        n = UText::CutToCharBoundary(prefix->text, prefix->len < capacity ? prefix->len : capacity);
        UMemory::Copy(out, prefix->text, n);
    }
    // With a 4-byte prefix the search below starts at byte 5, so byte 4, the first of the error's
    // text, is the earliest blank that can become a line feed.
    const u32 prefixLength = n;
    n += FormatMessage(error, 0, out + n, capacity - n);
    // The search reads out up to n, so n is held within the capacity whatever length FormatMessage
    // reports.
    if (n > capacity) n = capacity;
    // The ID goes on a line of its own: the break replaces a blank of the error's text, never a byte
    // of the prefix.
    for (u32 i = prefixLength + 1; i < n; ++i)
        if (out[i] == '(' && out[i - 1] == ' ') {
            out[i - 1] = '\n';
            break;
        }
    return n;
}

void CloseErrorAlert(void*, SViewMessage* message) {
    if (!message) return;
    SMessageWindow* mw = reinterpret_cast<SMessageWindow*>(message->sender);
    UMessageWindow::Dispose(&mw);
}

void ExitAfterFatalError(void*, SViewMessage*) { USystem::ExitAfterFatalError(); }

void ShowErrorAlert(const SError* error, const SPString* prefix) {
    // The silent flag is tested first: a fatal error that is also silent returns here without
    // exiting.
    if (!error || (error->flags & kErrorSilent)) return;
    const bool fatal = (error->flags & kErrorFatal) != 0;
    try {
        u8 text[kAlertTextCapacity];
        const u32 length = BuildAlertText(error, prefix, text, sizeof text);
        SPString title = {}, exitLabel = {};
        UString::FromCString(&title, "Error", 255);
        UString::FromCString(&exitLabel, "Exit", 255);
        SMessageDesc desc = {};
        desc.icon = kErrorIcon;
        desc.beep = 1;
        desc.title = &title;
        desc.messageText = text;
        desc.messageLength = length;
        desc.commands[0] = kAlertCommand;
        if (fatal) desc.labels[0] = &exitLabel;
        UMessageWindow::New(fatal ? &ExitAfterFatalError : &CloseErrorAlert, nullptr, &desc);
        return;
    } catch (...) {
    }
    UDebug::WriteFormat("Error 0x%8.8lX", static_cast<unsigned long>(error->code));
    // Nobody is left to press Exit: a fatal error still ends the program.
    if (fatal) USystem::ExitAfterFatalError();
}

void InitAlertHooks() {}

}  // namespace UError
