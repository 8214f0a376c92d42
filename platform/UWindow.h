#pragma once
// The window system: the connection to the X display, and one top-level X window per program
// window, undecorated by the window manager; the program paints the frame itself. Windows are
// moved, sized, shown, titled and painted only through these operations and the 15 handler slots.
// Pop-ups are left alone by the manager and hold the pointer and keyboard while shown; the keyboard
// follows presses and comes back to the window that had it when a window goes (docs/architecture.md).
#include "core/Types.h"
#include "core/URect.h"
#include "platform/UEventLoop.h"

struct SInputEvent;
struct SMenu;
struct SPixmap;
struct SImagePort;
struct SViewMessage;
struct SDeferredTask;
struct SKeyShortcut;

using WindowUpdateProc = void (*)(void* refcon);
using WindowEventProc = void (*)(void* refcon, const SInputEvent* event);
using WindowBuildMenuProc = void (*)(void* refcon, SMenu* menu);
using WindowActivateProc = void (*)(void* refcon, u32 state);
using WindowNoticeProc = void (*)(void* refcon);
using WindowMessageProc = void (*)(void* context, SViewMessage* message);
using WindowClaimProc = bool (*)(void* refcon, const SInputEvent* event);

// Every handler gets the window's refcon first; a null slot is skipped.
struct SPlatformWindowHandlers {
    WindowUpdateProc Update;
    WindowEventProc Key;
    WindowEventProc Mouse;
    WindowEventProc Drag;              // never called on this platform
    WindowEventProc CloseBox;
    WindowEventProc MenuClick;
    WindowBuildMenuProc BuildMenu;     // called by the window object when its menu box is pressed
    WindowEventProc CollapseBox;
    WindowEventProc ZoomBox;
    WindowActivateProc Activate;
    WindowNoticeProc BoundsChanged;
    WindowNoticeProc ClickOutside;
    WindowNoticeProc WillDispose;
    WindowNoticeProc Destroyed;
    // Asked first of a key down: true takes it past F1, Control-Shift-W and the global key table
    // to the Key slot (a field that records key combinations takes every key).
    WindowClaimProc ClaimsKey;
};

// Window style bits; the frame kind (0x07C00000) and placement mode (0xF8000000) ride along.
constexpr u32 kWindowCloseBox = 0x1;
constexpr u32 kWindowZoomBox = 0x2;
constexpr u32 kWindowMenuBox = 0x4;
constexpr u32 kWindowResizable = 0x8;
constexpr u32 kWindowShowRaised = 0x10;
constexpr u32 kWindowShowBehind = 0x20;
constexpr u32 kWindowNoCollapseBox = 0x40;
constexpr u32 kWindowPopUp = 0x80;                 // override-redirect; grabs while shown
constexpr u32 kWindowNeverFocused = 0x200;
// A dialog of the window that has the keyboard when it is made (or had it last): the manager is
// told so (WM_TRANSIENT_FOR, a dialog's window type) and keeps it above that window, which gets
// the keyboard back when the dialog goes.
constexpr u32 kWindowDialog = 0x1000;
constexpr u32 kWindowChangeableStyle = 0xCF;

// Activation states.
constexpr u8 kWindowHidden = 1;
constexpr u8 kWindowInactive = 3;
constexpr u8 kWindowActive = 4;

constexpr u32 kPlatformWindowMagic = 0xF0168873;

struct SPlatformWindow {
    u32 magic;
    SPlatformWindow* next;             // gWindowList
    SPlatformWindow* nextPopup;        // shown pop-ups
    unsigned long xWindow;
    SRect bounds;                      // screen coordinates, frame included
    SPlatformWindowHandlers handlers;
    void* refcon;
    WindowMessageProc messageProc;     // the owner's message handler; the window object calls it
    void* messageContext;
    u32 style;
    i16 minWidth, minHeight, maxWidth, maxHeight;   // content size limits
    u32 background;                    // SColor with A = 0, or A = 1..220: that theme colour
    u32 extraWord;
    u8 state;
    u8 highlightedPart;
    u8 visible;
    u8 marginLeft, marginTop, marginRight, marginBottom;
    u8 updatePending;
    u8 clickOutsideNotified;
    u8 focusWhenMapped;
    SRect pendingUpdate;               // content coordinates
    SPString title;                    // at most 127 bytes
    SRect zoomRect;
    u32 focusOrder;                    // when it last took the keyboard (a rising count); 0 never
    unsigned long ownerXWindow;        // a dialog's owner (kWindowDialog); 0 none
};

// One entry of the window-list snapshot; the titles follow the entries in the same block.
struct SWindowListEntry {
    SPlatformWindow* window;
    SRect content;                     // screen coordinates
    u32 style;
    u8 reserved[14];
    u8 state;
    u8 collapsed;
    const SPString* title;
};

struct SWindowListHeader {
    u32 zero;
    u32 count;
};

namespace UWindow {
// ---- start-up and the loop
void Startup();                        // once; needs DISPLAY with a 24-bit DirectColor visual
bool IsStarted();
void PumpEvents();
bool AreEventsPending();
void HandleDisplayEvent(SEventSourceId source, u32 refcon, u32 flags);
void UpdateLeaderTitle();
void HandleExpose(unsigned long xWindow, i32 x, i32 y, i32 width, i32 height);
void CheckAppActivation(void* context, SDeferredTask* task);
void* GetDisplay();                    // the Xlib Display*, for the event and clipboard layers
unsigned long GetAtom(u32 index);      // the six atoms in their order; 6 is _NET_WM_NAME

// ---- windows
SPlatformWindow* New(void* owner, const SRect* content, u32 style, u32 reserved, const SPString* title);
void Dispose(SPlatformWindow** ref);
bool IsWindow(const void* pointer);
SPlatformWindow* FindByXWindow(unsigned long xWindow);

void SetUpdateHandler(SPlatformWindow* w, WindowUpdateProc proc);
void SetKeyHandler(SPlatformWindow* w, WindowEventProc proc);
void SetMouseHandler(SPlatformWindow* w, WindowEventProc proc);
void SetDragHandler(SPlatformWindow* w, WindowEventProc proc);
void SetCloseBoxHandler(SPlatformWindow* w, WindowEventProc proc);
void SetMenuClickHandler(SPlatformWindow* w, WindowEventProc proc);
void SetBuildMenuHandler(SPlatformWindow* w, WindowBuildMenuProc proc);
void SetCollapseBoxHandler(SPlatformWindow* w, WindowEventProc proc);
void SetZoomBoxHandler(SPlatformWindow* w, WindowEventProc proc);
void SetActivateHandler(SPlatformWindow* w, WindowActivateProc proc);
void SetBoundsChangedHandler(SPlatformWindow* w, WindowNoticeProc proc);
void SetClickOutsideHandler(SPlatformWindow* w, WindowNoticeProc proc);
void SetWillDisposeHandler(SPlatformWindow* w, WindowNoticeProc proc);
void SetDestroyedHandler(SPlatformWindow* w, WindowNoticeProc proc);
WindowUpdateProc GetUpdateHandler(SPlatformWindow* w, void** refcon);      // refcon out may be null
WindowEventProc GetKeyHandler(SPlatformWindow* w, void** refcon);
WindowEventProc GetMouseHandler(SPlatformWindow* w, void** refcon);
WindowEventProc GetDragHandler(SPlatformWindow* w, void** refcon);
WindowEventProc GetCloseBoxHandler(SPlatformWindow* w, void** refcon);
WindowEventProc GetMenuClickHandler(SPlatformWindow* w, void** refcon);
WindowBuildMenuProc GetBuildMenuHandler(SPlatformWindow* w, void** refcon);
WindowEventProc GetCollapseBoxHandler(SPlatformWindow* w, void** refcon);
WindowEventProc GetZoomBoxHandler(SPlatformWindow* w, void** refcon);
WindowActivateProc GetActivateHandler(SPlatformWindow* w, void** refcon);
WindowNoticeProc GetBoundsChangedHandler(SPlatformWindow* w, void** refcon);
WindowNoticeProc GetClickOutsideHandler(SPlatformWindow* w, void** refcon);
WindowNoticeProc GetWillDisposeHandler(SPlatformWindow* w, void** refcon);
WindowNoticeProc GetDestroyedHandler(SPlatformWindow* w, void** refcon);
void SetHandlers(SPlatformWindow* w, const SPlatformWindowHandlers* handlers);
void SetRefcon(SPlatformWindow* w, void* refcon);
void* GetRefcon(SPlatformWindow* w);
void SetMessageHandler(SPlatformWindow* w, WindowMessageProc proc, void* context);
WindowMessageProc GetMessageHandler(SPlatformWindow* w, void** context);

void SetTitleText(SPlatformWindow* w, const u8* text, u32 length);   // cut to 127 bytes
void SetTitle(SPlatformWindow* w, const SPString* title);
void ClearTitle(SPlatformWindow* w);
u32 GetTitle(SPlatformWindow* w, u8* buffer, u32 capacity);

// 0 hides; 0x10 shows raised with the focus; 0x20 shows behind; any other mode shows in place, and a
// hidden window so shown takes the focus too. Only 0x10 raises a shown window and gives it the focus.
void ShowHide(SPlatformWindow* w, u32 mode);
bool IsVisible(SPlatformWindow* w);
u8 GetState(SPlatformWindow* w);
bool BringToFront(SPlatformWindow* w);
void GetContentRect(SPlatformWindow* w, SRect* out, u32* zeroOut, u32* stateOut);
void SetContentRect(SPlatformWindow* w, const SRect* content, u32 placementFlags, SRect* finalOut);
void SetContentSize(SPlatformWindow* w, i32 width, i32 height, u32 placementFlags, SRect* finalOut);
void MoveContentTo(SPlatformWindow* w, const SPoint* topLeft, u32 placementFlags, SRect* finalOut);
SRect ComputeFrameBounds(SPlatformWindow* w, const SRect* content, u32 flags);
void SetSizeLimits(SPlatformWindow* w, i32 minWidth, i32 minHeight, i32 maxWidth, i32 maxHeight);
void GetSizeLimits(SPlatformWindow* w, u16* minWidth, u16* minHeight, u16* maxWidth, u16* maxHeight);
void SetBackgroundColor(SPlatformWindow* w, u32 color);
void SetBackgroundThemeColor(SPlatformWindow* w, u32 index);   // 0..220
u32 GetBackgroundColor(SPlatformWindow* w);
u32 GetBackground(SPlatformWindow* w);
u32 GetStyle(SPlatformWindow* w);
bool SetStyle(SPlatformWindow* w, u32 style);                   // only the bits under 0xCF change
u32 ChangeStyle(SPlatformWindow* w, u32 mask, u32 bits);
void SetExtraWord(SPlatformWindow* w, u32 word);
u32 GetExtraWord(SPlatformWindow* w);
SPlatformWindow* GetFocusWindow();
void SetActivationState(SPlatformWindow* w, u8 state);
void ShowAsActive(SPlatformWindow* w, u8 on);
void NotifyBoundsChanged(SPlatformWindow* w);

// ---- painting (areas in content coordinates unless said otherwise)
void InvalidateRect(SPlatformWindow* w, const SRect* area);
void InvalidateAll(SPlatformWindow* w);
void InvalidateAllWindows();
void RequestUpdate(SPlatformWindow* w, const SRect* area);    // null: the whole content
u32 TakeUpdateRect(SPlatformWindow* w, SRect* rects, u32 capacity, u32* stateOut, u32* backgroundOut);
bool RepaintFrame(SPlatformWindow* w, const SRect* area, SRect* contentPart);   // window coordinates
void DrawPixmap(SPlatformWindow* w, const SPoint* at, SPixmap* pixels);
void DrawPixmapAndFree(SPlatformWindow* w, const SPoint* at, SPixmap* pixels);
void DrawImageAndDispose(SPlatformWindow* w, const SPoint* at, SImagePort** port);
void RefreshFrames();

// ---- screen, menus, lists
void GetScreenBounds(uptr, uptr, uptr, SRect* out);
void GetMenuAnchorRect(SPlatformWindow* w, SRect* out);
SWindowListHeader* GetWindowList(uptr, u32* sizeOut);          // one block, freed by the caller
u32 GetCursorShape();
void UpdateCursor(u32 shape);
void InstallSystemHotKey();                                    // raises 0x10004
void RemoveSystemHotKey(uptr* handle);

// ---- input (keys, mouse, frame parts, focus); the record and the key tables are UWindowInput.h
bool SetPointerWindow(SPlatformWindow* w, const SInputEvent* event);   // true when it changed
void SetGlobalKeyTable(const SKeyShortcut* table, u32 count);          // installs and enables
void EnableGlobalKeyTable(u8 on);
using ActivationProc = void (*)(void* context, u8 active);
void SetActivationHandler(ActivationProc proc, void* context);
bool IsApplicationActive();
void GetMouseLocation(SPoint* out);                                    // screen coordinates
u32 GetModifierKeys();
bool GetKeysDown(u32 keyCode, u32* modifiersOut);
void PopUpWindowListMenu();

// ---- clipboard: the CLIPBOARD selection, owned by the leader window
void SetClipboardText(const u8* text, u32 length);                     // length 0: nothing
// Gives up text set here: when the copy holds exactly these bytes it is wiped and freed, and a
// clipboard the leader still owns (without a picture) is left to no owner. Other text stays.
void ReleaseClipboardText(const u8* text, u32 length);
u8* GetClipboardText(uptr, u32* lengthOut);                            // the caller frees it
void SetClipboardPicture(const SImagePort* port, const SRect* area);
SImagePort* GetClipboardPicture(uptr, SRect* boundsOut);               // the caller disposes it
void* GetClipboardSound(uptr, u32* lengthOut);                         // always null
void* RequestSelection(unsigned long target, u32* lengthOut);          // Xlib's block: XFree
void AnswerSelectionRequest(const void* request);                      // an XSelectionRequestEvent

// Fits a frame to the screen: size limits, the 10-pixel reach rule, then the placement mode in
// style >> 27. margins holds the four frame margins.
void PlaceNewWindow(u32 style, const SRect* screen, const SRect* frame, const SRect* margins,
                    const SPoint* corners, u32 cornerCount, SRect* frameOut, SRect* contentOut);
}  // namespace UWindow
