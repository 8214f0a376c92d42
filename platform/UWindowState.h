#pragma once
// Inside the window system: the module state that its files (windows, events, clipboard) share,
// and the few helpers they all use. Nothing outside platform/UWindow*.cpp includes this.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "core/UError.h"
#include "platform/UWindow.h"
#include "platform/UWindowHooks.h"

struct SImagePort;

namespace UWindowState {

enum AtomIndex : u32 {
    kMotifHints, kClipboard, kClipboardProperty, kUtf8String, kNetWmState, kNetWmStateAbove, kNetWmName,
    kWmProtocols, kWmDeleteWindow, kNetWmPid, kWmClientLeader, kWmTakeFocus, kNetWmWindowType,
    kNetWmWindowTypeNormal, kNetWmWindowTypeDialog, kNetWmWindowTypePopupMenu
};
constexpr u32 kAtomCount = 16;

struct SWindowState {
    u8 started = 0;
    Display* display = nullptr;
    XVisualInfo visualInfo = {};
    GC gc = nullptr;
    u32 lastError = 0;
    Atom atoms[kAtomCount] = {};
    Window leader = 0;
    XIM inputMethod = nullptr;
    XIC inputContext = nullptr;
    u32 filterMask = 0;
    SDeferredTask* activationTask = nullptr;
    SEventSourceId source = 0;
    SPlatformWindow* windows = nullptr;
    SPlatformWindow* popups = nullptr;
    SPlatformWindow* pointerWindow = nullptr;
    SPlatformWindow* captureWindow = nullptr;
    SPlatformWindow* trackedWindow = nullptr;
    SPlatformWindow* shownActive = nullptr;
    u8 shownActiveSavedState = 0;
    u8* scratch = nullptr;
    u32 scratchSize = 0;
    u32 lastInputTime = 0;             // X server time of the last key or button event
    u32 focusCount = 0;                // stamps SPlatformWindow::focusOrder
    SPlatformWindow* grabWindow = nullptr;   // the pop-up that holds the pointer and keyboard grabs
    u8 grabWanted = 0;                 // a grab the server refused is asked for again
    u8 displayGone = 0;                // the connection broke: nothing more goes to the server
};
extern SWindowState g;


// The connection can still carry requests; once it broke, window operations do nothing.
inline bool Live() { return g.display && !g.displayGone; }

inline i32 Width(const SPlatformWindow* w) { return w->bounds.right - w->bounds.left; }
inline i32 Height(const SPlatformWindow* w) { return w->bounds.bottom - w->bounds.top; }
SThemeFrameInfo FrameInfo(const SPlatformWindow* w);
void ClearWithExposures(const SPlatformWindow* w, const SRect& r);   // window coordinates
void StartEvents();                                                   // after the display opens
bool CanTakeFocus(const SPlatformWindow* w);                          // shown, focusable, not a pop-up
// Shown pop-ups hold the pointer and the keyboard through the newest of them; none, no grab.
void UpdatePopupGrab();

}  // namespace UWindowState
