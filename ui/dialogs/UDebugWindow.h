#pragma once
// Debug output on screen: the window system's debug display once the toolkit runs (each debug line
// as a notice, and to the debug journal), a window that lists debug lines, and a notice that
// disappears by itself. The toolkit's start-up installs the display (UToolkitHooks::Install).
#include "core/Types.h"
#include "ui/view/UViewWindow.h"

struct SMessageWindow;
struct STimer;

struct SDebugWindow {
    SWindow window;
    SView* journal;   // the journal view ("SMJS") filling the window
    u8 shown;
};

namespace UDebug {
constexpr u32 kDebugCloseCommand = 100;
constexpr u32 kDebugWindowStyle = 0x48000009;
constexpr u32 kDefaultNoticeMs = 2000;

// The text (cut to 255 bytes on a character) in a "Debug Message" notice, the debug journal and the
// debug window's list. Never raises: a failure only beeps.
void ShowDebugMessage(const u8* text, u32 length);

// Hidden; 550 x 240, a journal view filling it. The newest one lists the debug lines until it goes.
SDebugWindow* NewDebugWindow();
void HandleDebugWindowEvent(void* context, SViewMessage* message);   // command 100 hides it

// A "Debug Message" notice with the text that disposes itself after the time (0: 2000 ms). It
// returns at once: the loop goes on while it shows.
SMessageWindow* ShowTimedMessage(const SPString* text, u32 milliseconds);
}  // namespace UDebug
