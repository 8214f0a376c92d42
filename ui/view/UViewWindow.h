#pragma once
// The window object: owns one platform window and one root view (normally a container). It takes
// the platform window's handler calls (repaint, keys, mouse, close box, window menu, activation,
// moves and resizes, destruction) and turns them into view operations on the root, and it is the
// top host of the view tree ("WIND": host slots only): invalidations become platform repaints,
// view messages reach the owner's message handler, origins are screen coordinates.
// An application window is a larger record that begins with SWindow and goes on with its own
// fields (the view pointers the layout reader binds).
#include "ui/view/UView.h"

struct SPlatformWindow;
struct SScrollPane;
struct SMenu;
struct SKeyShortcut;
struct SInputEvent;

struct SWindow {
    u32 magic;                     // kViewMagic; 0 once destroyed
    const SViewClass* viewClass;   // "WIND"
    SView* root;                   // the root of the view tree, or null
    SPlatformWindow* platformWindow;   // null once disposing
    SMenu* windowMenu;             // the pop-up window menu while it exists
    const SKeyShortcut* keyShortcuts;  // set by the owner
    u32 closeCommand;              // the close box's and the close key's command; 0 none
    u32 unused[2];
    u8 shortcutCount;              // entries of keyShortcuts; 0 none
    u32 recordSize;                // the whole record's size: layouts bind views only inside it
    SCallCount calls;              // its handler calls running: a window disposed in one outlives it
};

// Every scroller view's record starts so: the header, then the scroll pane that manages its area.
struct SScrollerViewHead {
    SView header;
    SScrollPane* pane;
};

// The owner's fields start here in every window record.
constexpr u32 kWindowRecordHeader = sizeof(SWindow);

namespace UView {
constexpr u32 kWindowCode = FourCC("WIND");

// The record (size raised to the header) is the refcon of every handler of the new platform
// window; a failure frees it and passes on.
SWindow* NewWindow(u32 recordSize, const SRect* content, u32 style, u32 argument, const SPString* title);
void DisposeWindow(SWindow** ref);          // null or dead: only clears *ref
SWindow* CheckWindow(const void* window);   // 0x10019 unless a live window object
bool IsWindowRecord(const void* window, u32 size);   // a live window object whose record holds size bytes
const SViewClass* GetWindowClass();
SView* AsHost(SWindow* window);             // the window as its root's parent

void SetWindowRootView(SWindow* window, SView* view, bool disposeOld);
SView* FindViewById(SWindow* window, u32 viewId, bool required);   // missing and required: 0x10018
void SendWindowCommand(SWindow* window, u32 command, u32 code, u32 modifiers);
bool ValidateWindow(SWindow* window);
void SetWindowBounds(SWindow* window, const SRect* content, u32 placementFlags, SRect* finalOut);
void SetWindowSize(SWindow* window, i32 width, i32 height, u32 placementFlags, SRect* finalOut);
// Resizes the window so that the scroller's content (at least minWidth x minHeight) fits, within
// the window's size limits; a null scroller raises 0x10002.
void FitWindowToScroller(SWindow* window, SView* scroller, u16 minWidth, u16 minHeight);
u16 ActivationBits(u8 platformState);       // 1 -> 0x1, 3 -> 0x2, 4 -> 0x6

// The handlers installed on every platform window (public: the file chooser calls the mouse one).
void HandleWindowUpdate(SWindow* window);
void HandleWindowKey(SWindow* window, const SInputEvent* event);
// The end of the window's focus chain when its class takes every key (kClassTakesEveryKey); else
// null. The platform's ClaimsKey slot asks it.
SView* FindEveryKeyTaker(SWindow* window);
void HandleWindowMouse(SWindow* window, const SInputEvent* event);
void HandleWindowDrag(SWindow* window, const SInputEvent* event);
void HandleWindowCloseBox(SWindow* window, const SInputEvent* event);
void HandleWindowMenuClick(SWindow* window, const SInputEvent* event);
void HandleWindowMenuChoice(SWindow* window, SViewMessage* message);
void HandleWindowMoved(SWindow* window);     // also the activation handler
void HandleWindowActivated(SWindow* window);
void HandleWindowDestroyed(SWindow* window);
}  // namespace UView
