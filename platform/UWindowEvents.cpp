// The event pump: X events of the display connection become calls of the window handlers. Keys,
// buttons, the wheel, multiple clicks, pointer enter and leave, presses on the frame parts, focus
// and the application's activation.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstring>

#include "core/UDeferredTask.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/URandom.h"
#include "core/URect.h"
#include "core/UText.h"
#include "platform/UAppHooks.h"
#include "platform/USystem.h"
#include "platform/UTimer.h"
#include "platform/UWindow.h"
#include "platform/UWindowHooks.h"
#include "platform/UWindowInput.h"
#include "platform/UWindowState.h"

namespace {

using namespace UWindowState;

// What the handlers remember between events. A press that starts tracking fills trackedPart, and
// for the drag and grow parts trackOffset, together with g.trackedWindow; the moves read them and
// the release clears the window and the part.
struct SEventState {
    // Passed by address to the translation of each key press, so what one press leaves here
    // reaches the next. Key-ups do not touch it.
    u16 deadAccent = 0;
    u8 trackedPart = 0;
    // For a drag this is the press point from the window's top left; for the grow box it is the
    // distance from the press to the right and bottom edges.
    SPoint trackOffset = {};
    SMultiClick clicks = {};
    // Focus events write appHasFocus at once. CheckAppActivation derives inactive from it later,
    // and reportedInactive holds what the activation handler was last told.
    u8 appHasFocus = 0;
    u8 inactive = 1;
    u8 reportedInactive = 1;
    UWindow::ActivationProc activationProc = nullptr;
    void* activationContext = nullptr;
    const SKeyShortcut* keyTable = nullptr;
    u32 keyCount = 0;
    u8 keyTableEnabled = 0;
    u32 lockMask = LockMask;     // the lock modifiers a key-up's column ignores
    // While this is 0, modifierKeys must be looked up again before use; a changed keyboard mapping
    // resets it.
    u8 modifierKeysKnown = 0;
    KeyCode modifierKeys[9] = {};
};
SEventState e;

// Paired by index with kModifierKeyBits and SEventState::modifierKeys, so all three must keep the
// same length and order.
constexpr u32 kModifierKeysyms[9] = {XK_Control_L, XK_Control_R, XK_Shift_L, XK_Shift_R, XK_Alt_L,
                                     XK_Alt_R,     XK_Super_L,   XK_Super_R, XK_Caps_Lock};
// The left and right key of a pair give the same bits. Control (0x21) and Super (0x30) share the
// bit 0x20, so that bit alone does not tell them apart.
constexpr u32 kModifierKeyBits[9] = {0x21, 0x21, 0x08, 0x08, 0x02, 0x02, 0x30, 0x30, 0x04};

// The modifiers that hold Num Lock or Scroll Lock, found from the server's modifier map, join
// Caps Lock among the bits a key-up ignores: otherwise a key-up with Num Lock on would look in a
// column of its own and not match its key-down.
void LearnLockModifiers(Display* d) {
    // Starting again from Caps Lock drops the bits learned from an earlier mapping. If the server
    // gives no map, Caps Lock alone stays.
    e.lockMask = LockMask;
    XModifierKeymap* map = XGetModifierMapping(d);
    if (!map) return;
    const KeyCode numLock = XKeysymToKeycode(d, XK_Num_Lock), scrollLock = XKeysymToKeycode(d, XK_Scroll_Lock);
    for (int mod = 0; mod < 8; ++mod)
        for (int i = 0; i < map->max_keypermod; ++i) {
            // The map is eight rows of max_keypermod key codes. With 4 to a row, row 4 starts at
            // index 16, and Num Lock found there adds 1 << 4, which is Mod2Mask.
            KeyCode k = map->modifiermap[mod * map->max_keypermod + i];
            // Zero marks an empty slot, and is also the key code of a keysym that no key carries.
            // Without the test on k, a keyboard lacking Scroll Lock would match every empty slot
            // and ignore modifiers that are no locks.
            if (k && (k == numLock || k == scrollLock)) e.lockMask |= 1u << mod;
        }
    XFreeModifiermap(map);
}

// Takes coordinates from the window's outer corner. With margins of 4 and 20, (10, 50) becomes (6,
// 30); a point on the left or top margin comes out negative.
SPoint WindowToContent(const SPlatformWindow* w, i32 x, i32 y) { return {x - w->marginLeft, y - w->marginTop}; }

// The frame is described as a rectangle at 0, 0, so x and y must be relative to the window,
// neither screen nor content coordinates.
u32 HitTest(SPlatformWindow* w, i32 x, i32 y) {
    const SRect whole = {0, 0, Width(w), Height(w)};
    SThemeFrameInfo info = {};
    info.state = w->state == kWindowActive ? 4 : 0;
    info.style = w->style;
    const SPoint p = {x, y};
    return UWindowHooks::Get().HitTestFrame(&whole, &info, &p);
}

// The result is relative to the window's own corner, the same coordinates in which HitTest and the
// button events work.
SRect PartRect(SPlatformWindow* w, u32 part) {
    const SRect whole = {0, 0, Width(w), Height(w)};
    SThemeFrameInfo info = FrameInfo(w);
    SRect r = {};
    UWindowHooks::Get().GetFramePartRect(&whole, &info, part, &r);
    return r;
}

void Raise(SPlatformWindow* w) { XRaiseWindow(g.display, w->xWindow); }
void TakeFocusEvents();

// The handler may dispose of the window, so a caller that still needs w afterwards has to ask
// IsWindow first.
void CallMouse(SPlatformWindow* w, const SInputEvent& ev) {
    if (w->handlers.Mouse) UError::RunCaught([&] { w->handlers.Mouse(w->refcon, &ev); });
}

// ---- keys

void TranslateKeyEvent(XKeyEvent* ke) {
    // This is the server's clock, while ev.time below comes from the program's own timer; the two
    // must not be compared.
    g.lastInputTime = u32(ke->time);
    SInputEvent ev = {};
    ev.time = UTimer::GetMilliseconds();
    ev.modifiers = UWindow::TranslateModifiers(ke->state);
    const bool press = ke->type == KeyPress;
    if (press) {
        char text[63];
        KeySym keysym = NoSymbol;
        Status status = 0;
        int n;
        u8 utf8[4];
        const u8* bytes = reinterpret_cast<u8*>(text);
        if (g.inputContext) {
            n = Xutf8LookupString(g.inputContext, ke, text, sizeof text, &keysym, &status);
        } else {
            // Without an input method the lookup gives Latin-1; one byte is one code point.
            n = XLookupString(ke, text, sizeof text, &keysym, nullptr);
            // XLookupString reports no status, so one is made up here to let both branches share
            // the code below.
            status = n > 0 ? XLookupBoth : XLookupKeySym;
            if (n > 0) {
                // Only the first byte is used. For é, 0xE9 becomes the two bytes C3 A9 and n
                // becomes 2.
                n = int(UText::EncodeUtf8(u8(text[0]), utf8, sizeof utf8));
                bytes = utf8;
            }
        }
        // Xlib sets the keysym only with these two statuses; with any other its value means
        // nothing.
        if (status != XLookupKeySym && status != XLookupBoth) keysym = NoSymbol;
        // On XBufferOverflow n is the size Xlib would have needed and text was not filled, so the
        // overflow flag must go along with the count.
        const SKeyPress k = UWindow::TranslateKeyPress(bytes, n > 0 ? u32(n) : 0, status == XBufferOverflow,
                                                       u32(keysym), &e.deadAccent);
        ev.kind = kEventKeyDown;
        ev.character = k.character;
        ev.keyCode = k.keyCode;
    } else {
        // The input method lookup is defined for presses only, so a release finds its keysym from
        // the keyboard column, with the lock modifiers left out.
        const KeySym keysym = XLookupKeysym(ke, int(UWindow::KeyReleaseColumn(ke->state, e.lockMask)));
        ev.kind = kEventKeyUp;
        ev.keyCode = UWindow::KeysymToKeyCode(u32(keysym));
    }
    URandom::AddEntropy((ev.modifiers << 24) | (ev.keyCode << 16) | ev.character);

    SPlatformWindow* w = UWindow::FindByXWindow(ke->window);
    bool claimed = false;
    // The window is asked before the window list keys and the global table. A claimed press skips
    // them all and goes straight to its Key handler; if ClaimsKey throws, claimed stays false.
    if (press && w && w->handlers.ClaimsKey)
        UError::RunCaught([&] { claimed = w->handlers.ClaimsKey(w->refcon, &ev); });
    if (press && !claimed) {
        if (!(ev.modifiers & kModControl) && ev.keyCode == kKeyF1) {
            UWindow::PopUpWindowListMenu();
            return;
        }
        if ((ev.modifiers & kModControl) && UWindowHooks::Get().IsKeyShortcut(&ev, 'w', kModShift | kModHotKey)) {
            UWindow::PopUpWindowListMenu();
            return;
        }
        // This needs no window of ours, so the table also works when w is null. A match uses up
        // the press, but the later key-up still reaches the window's Key handler.
        if (e.keyTableEnabled && e.keyTable) {
            if (u32 command = UWindowHooks::Get().FindKeyShortcut(&ev, e.keyTable, e.keyCount)) {
                SViewMessage message = {};
                message.command = command;
                message.code = 11;
                UAppHooks::ForwardCommand(&message);
                return;
            }
        }
    }
    // Key-ups, claimed presses and presses that matched no shortcut arrive here.
    if (w && w->handlers.Key) UError::RunCaught([&] { w->handlers.Key(w->refcon, &ev); });
}

// ---- mouse

void NotifyClickOutside() {
    // All marks are cleared first, since those left by the previous click would make the walk skip
    // these pop-ups.
    for (SPlatformWindow* p = g.popups; p; p = p->nextPopup) p->clickOutsideNotified = 0;
    // A handler may hide or dispose pop-ups, so the walk starts again after every call.
    for (;;) {
        SPlatformWindow* p = g.popups;
        while (p && p->clickOutsideNotified) p = p->nextPopup;
        if (!p) return;
        // Marked before the call: a pop-up that stays open would otherwise be found again on every
        // restart and the loop would not end.
        p->clickOutsideNotified = 1;
        if (p->handlers.ClickOutside) UError::RunCaught([&] { p->handlers.ClickOutside(p->refcon); });
    }
}

// Part 0 means no highlight. The new part is stored before either rectangle is cleared, so a
// repaint that follows already sees it, and the early return spares redrawing on each move within
// the same part.
void HighlightFramePart(SPlatformWindow* w, u8 part) {
    const u8 old = w->highlightedPart;
    if (old == part) return;
    w->highlightedPart = part;
    if (old) ClearWithExposures(w, PartRect(w, old));
    if (part) ClearWithExposures(w, PartRect(w, part));
}

// The press only arms the part. HandleMouseUp carries out the action, and only if the part is
// still highlighted then.
void Track(SPlatformWindow* w, u8 part) {
    HighlightFramePart(w, part);
    e.trackedPart = part;
    g.trackedWindow = w;
}

// A press that has just dismissed pop-ups does not open the menu as well. The event is a copy, so
// moving it to screen coordinates leaves the caller's untouched.
void MenuAction(SPlatformWindow* w, SInputEvent ev) {
    if (ev.modifiers & kModDismissedPopups) return;
    ev.x += w->bounds.left;
    ev.y += w->bounds.top;
    if (w->handlers.MenuClick) UError::RunCaught([&] { w->handlers.MenuClick(w->refcon, &ev); });
}

// The collapse and zoom actions, run inside the given catch.
template <class Run>
void CollapseAction(SPlatformWindow* w, const SInputEvent& ev, Run run) {
    // A window's own handler replaces the default collapse entirely.
    if (w->handlers.CollapseBox) run([&] { w->handlers.CollapseBox(w->refcon, &ev); });
    else run([&] { UWindowHooks::Get().CollapseWindow(w, nullptr); });
}

template <class Run>
void ZoomAction(SPlatformWindow* w, const SInputEvent& ev, Run run) {
    // The right button or Control goes back to the saved rectangle instead of zooming.
    if (ev.button == 2 || (ev.modifiers & kModControl)) {
        // An empty rectangle such as {0, 0, 0, 0} means there is no place to go back to, and the
        // click does nothing.
        if (w->zoomRect.left < w->zoomRect.right && w->zoomRect.top < w->zoomRect.bottom) {
            // Both calls share one catch, so an error while setting the rectangle also skips the
            // notification.
            run([&] {
                UWindow::SetContentRect(w, &w->zoomRect, 0, nullptr);
                if (w->handlers.BoundsChanged) w->handlers.BoundsChanged(w->refcon);
            });
        }
        return;
    }
    // Saved before the handler changes the size, so that a later right click can bring this
    // rectangle back.
    UWindow::GetContentRect(w, &w->zoomRect, nullptr, nullptr);
    if (w->handlers.ZoomBox) run([&] { w->handlers.ZoomBox(w->refcon, &ev); });
}

auto kCaught = [](auto f) { UError::RunCaught(f); };   // handlers: an SError is reported

void HandleMouseDown(SPlatformWindow* w, SInputEvent ev) {
    // A press inside a pop-up dismisses nothing. Elsewhere the pop-ups are told first, and since
    // their handlers may dispose of w, it is checked before going on.
    if (g.popups && !(w->style & kWindowPopUp)) {
        ev.modifiers |= kModDismissedPopups;
        NotifyClickOutside();
        if (!UWindow::IsWindow(w)) return;
    }
    // Button 2 is the right button here, because HandleButtonEvent has already exchanged X's 2 and
    // 3.
    if (ev.button == 2) ev.modifiers |= kModRightButton;
    switch (HitTest(w, ev.x, ev.y)) {
    case kFramePartContent: {
        if (gRaiseOnContentClick) Raise(w);
        const SPoint p = WindowToContent(w, ev.x, ev.y);
        ev.x = p.x, ev.y = p.y;
        // If the pointer was not yet known to be in w, its enter event goes out before the press.
        // The leave and enter handlers may dispose of w, hence the check after it.
        UWindow::SetPointerWindow(w, &ev);
        if (!UWindow::IsWindow(w)) return;
        // From now until the release, moves and the mouse-up go to w even outside it. Set before
        // the call, so that a handler which pumps events itself already works with the capture.
        g.captureWindow = w;
        CallMouse(w, ev);
        break;
    }
    case kFramePartDrag:
        if (gRaiseOnFrameClick) Raise(w);
        // The order decides: a right press opens the menu if the window has a menu box, then a
        // double click collapses if the style allows it, and any other press starts a drag.
        if (ev.button == 2 && (w->style & kWindowMenuBox)) MenuAction(w, ev);
        else if ((ev.modifiers & kModDoubleClick) && !(w->style & kWindowNoCollapseBox)) CollapseAction(w, ev, kCaught);
        else {
            g.trackedWindow = w;
            e.trackedPart = kFramePartDrag;
            e.trackOffset = {ev.x, ev.y};
        }
        break;
    case kFramePartGrowBox:
        if (gRaiseOnFrameClick) Raise(w);
        e.trackedPart = kFramePartGrowBox;
        // Kept from the right and bottom edges, so the corner stays at the same distance from the
        // pointer. In a window 300 wide, a press at x = 290 stores 10.
        e.trackOffset = {Width(w) - ev.x, Height(w) - ev.y};
        g.trackedWindow = w;
        break;
    case kFramePartCloseBox:
        // If the hook reports the part for this style, the action waits for the release and can be
        // called off by moving away; otherwise it happens on the press.
        if (UWindowHooks::Get().HasFramePart(w->style, kFramePartCloseBox)) Track(w, kFramePartCloseBox);
        else if (w->handlers.CloseBox) UError::RunCaught([&] { w->handlers.CloseBox(w->refcon, &ev); });
        break;
    case kFramePartMenuBox:
        MenuAction(w, ev);
        break;
    case kFramePartZoomBox:
        if (gRaiseOnFrameClick) Raise(w);
        if (UWindowHooks::Get().HasFramePart(w->style, kFramePartZoomBox)) Track(w, kFramePartZoomBox);
        else ZoomAction(w, ev, kCaught);
        break;
    case kFramePartCollapseBox:
        if (UWindowHooks::Get().HasFramePart(w->style, kFramePartCollapseBox)) Track(w, kFramePartCollapseBox);
        else CollapseAction(w, ev, kCaught);
        break;
    default:
        break;
    }
}

// The handlers a mouse-up calls report their errors like every other callback: an error thrown
// by the close box or a captured content must not end the program. The release came in the
// coordinates of the window it was reported to, which a pop-up's grab may make another.
void HandleMouseUp(SPlatformWindow* from, SInputEvent ev) {
    // Tracking takes precedence over the capture and uses up the release, even when nothing is
    // triggered. Window and part are cleared before any handler runs, so a nested event does not
    // find the old tracking.
    if (SPlatformWindow* w = g.trackedWindow) {
        g.trackedWindow = nullptr;
        const u8 part = e.trackedPart;
        e.trackedPart = 0;
        // HandlePointerMove removes the highlight while the pointer is outside, so a part still
        // highlighted means the release fell on it.
        if ((part == kFramePartCloseBox || part == kFramePartZoomBox || part == kFramePartCollapseBox) &&
            w->highlightedPart == part) {
            // The highlight goes first, because the handler may dispose of w.
            HighlightFramePart(w, 0);
            if (part == kFramePartCloseBox) {
                if (w->handlers.CloseBox) UError::RunCaught([&] { w->handlers.CloseBox(w->refcon, &ev); });
            } else if (part == kFramePartZoomBox) {
                ZoomAction(w, ev, kCaught);
            } else {
                CollapseAction(w, ev, kCaught);
            }
        }
        return;
    }
    if (SPlatformWindow* target = g.captureWindow) {
        g.captureWindow = nullptr;
        // Goes from one window's coordinates to the other's by way of the screen. With from at
        // left 500 and target at left 100, x = 10 becomes 410, and the margins come off after
        // that.
        ev.x += from->bounds.left - target->bounds.left;
        ev.y += from->bounds.top - target->bounds.top;
        const SPoint p = WindowToContent(target, ev.x, ev.y);
        ev.x = p.x, ev.y = p.y;
        CallMouse(target, ev);
    }
}

void HandlePointerMove(SPlatformWindow* w, SInputEvent ev) {
    if (SPlatformWindow* t = g.trackedWindow) {
        // The coordinates are relative to w, so the offsets of the tracked window would not fit
        // them.
        if (t != w) return;
        switch (e.trackedPart) {
        case kFramePartDrag: {
            // Rounds down to an even place, below zero too. A window at 100 pressed at x = 30 with
            // the pointer now at 45 gives 115, so 114; -3 would give -4.
            const i32 left = (t->bounds.left + ev.x - e.trackOffset.x) & ~1;
            const i32 top = (t->bounds.top + ev.y - e.trackOffset.y) & ~1;
            if (left != t->bounds.left || top != t->bounds.top) {
                XMoveWindow(g.display, t->xWindow, left, top);
                // The bounds change at once, so the next move starts from the new place, and a
                // ConfigureNotify with the same rectangle causes no second notification.
                URect::MoveTo(&t->bounds, t->bounds, left, top);
                UWindow::NotifyBoundsChanged(t);
            }
            break;
        }
        case kFramePartGrowBox: {
            const i32 sideX = t->marginLeft + t->marginRight, sideY = t->marginTop + t->marginBottom;
            // The limits apply to the content, so the margins come off before clamping and go back
            // on after it. With offset 10, x = 331 and margins of 8 in all, 341 becomes 340, then
            // 332; a maximum of 300 makes the window 308 wide.
            i32 width = ((e.trackOffset.x + ev.x) & ~1) - sideX;
            i32 height = ((e.trackOffset.y + ev.y) & ~1) - sideY;
            width = (width < t->minWidth ? t->minWidth : width > t->maxWidth ? t->maxWidth : width) + sideX;
            height = (height < t->minHeight ? t->minHeight : height > t->maxHeight ? t->maxHeight : height) + sideY;
            if (width != Width(t) || height != Height(t)) {
                // The place stays: a window manager applying this late must not move the window back.
                XResizeWindow(g.display, t->xWindow, unsigned(width), unsigned(height));
                t->bounds.right = t->bounds.left + width;
                t->bounds.bottom = t->bounds.top + height;
                UWindow::NotifyBoundsChanged(t);
            }
            break;
        }
        case kFramePartCloseBox:
        case kFramePartZoomBox:
        case kFramePartCollapseBox: {
            const SRect r = PartRect(t, e.trackedPart);
            // The right and bottom edges lie outside the part. Coming back into it highlights it
            // again, so a press can still be completed after straying.
            const bool inside = ev.x >= r.left && ev.x < r.right && ev.y >= r.top && ev.y < r.bottom;
            HighlightFramePart(t, inside ? e.trackedPart : 0);
            break;
        }
        default:
            break;
        }
        return;
    }
    SPlatformWindow* target = w;
    // A capture skips the hit test, so its window keeps getting moves with coordinates beyond its
    // content, negative ones included.
    if (g.captureWindow) {
        target = g.captureWindow;
        // The capture window's own coordinates: the event came in w's.
        ev.x += w->bounds.left - target->bounds.left;
        ev.y += w->bounds.top - target->bounds.top;
    } else if (HitTest(w, ev.x, ev.y) != kFramePartContent) {
        // Over the frame no content holds the pointer, so the window that had it is sent a leave.
        UWindow::SetPointerWindow(nullptr, &ev);
        return;
    }
    const SPoint p = WindowToContent(target, ev.x, ev.y);
    ev.x = p.x, ev.y = p.y;
    // A true result means the enter event has already reported this position. It also means
    // handlers have run, so target may no longer exist.
    if (UWindow::SetPointerWindow(target, &ev)) return;
    CallMouse(target, ev);
}

void HandleButtonEvent(XButtonEvent* be) {
    SPlatformWindow* w = UWindow::FindByXWindow(be->window);
    if (!w) return;
    g.lastInputTime = u32(be->time);
    SInputEvent ev = {};
    ev.time = UTimer::GetMilliseconds();
    ev.modifiers = UWindow::TranslateModifiers(be->state);
    ev.x = be->x;
    ev.y = be->y;
    // X numbers the middle button 2 and the right 3; here the right is 2 and the middle 3.
    ev.button = u8(be->button == 2 ? 3 : be->button == 3 ? 2 : be->button);
    // X sends the wheel as button 4 for up and 5 for down, each with a press and a release, told
    // apart by wheelRelease. Returning here keeps wheel turns out of the click count and from
    // dismissing pop-ups.
    if (be->button == 4 || be->button == 5) {
        // A turn outside the pop-up reached it only through the grab and is dropped.
        if ((w->style & kWindowPopUp) && (be->x < 0 || be->y < 0 || be->x >= Width(w) || be->y >= Height(w))) return;
        ev.kind = kEventWheel;
        ev.button = u8(be->button);
        ev.wheelDelta = be->button == 4 ? 120 : -120;
        ev.wheelRelease = be->type == ButtonRelease;
        const SPoint p = WindowToContent(w, ev.x, ev.y);
        ev.x = p.x, ev.y = p.y;
        CallMouse(w, ev);
        return;
    }
    URandom::AddEntropy(u32(ev.x) << 16 | u32(ev.y & 0xFFFF));
    if (be->type == ButtonPress) {
        // The series runs on the program's own clock, like the events' times.
        ev.modifiers |= UWindow::CountClick(&e.clicks, ev.time, be->x_root, be->y_root);
        ev.kind = kEventMouseDown;
        // Outside a pop-up's own rectangle the press reached it through the grab: it fell on
        // another program or the desktop, where nothing of ours sees it, and closes the pop-ups.
        if ((w->style & kWindowPopUp) && (be->x < 0 || be->y < 0 || be->x >= Width(w) || be->y >= Height(w))) {
            NotifyClickOutside();
            return;
        }
        // A press in a window that can take the keyboard gives it the keyboard, with a manager
        // or without one; the press then finds it active, as when a manager focuses first.
        if (CanTakeFocus(w) && w->state != kWindowActive) {
            // With the press's own time the server ignores the request if the focus has changed
            // since, so a late press does not take the keyboard back.
            XSetInputFocus(g.display, w->xWindow, RevertToPointerRoot, be->time);
            TakeFocusEvents();
            if (!UWindow::IsWindow(w)) return;
        }
        // While one window holds the capture, a further button pressed in another window is
        // ignored.
        if (!g.captureWindow || g.captureWindow == w) HandleMouseDown(w, ev);
    } else {
        ev.kind = kEventMouseUp;
        HandleMouseUp(w, ev);
    }
}

void HandleMotion(XMotionEvent* me) {
    SPlatformWindow* w = UWindow::FindByXWindow(me->window);
    Window root, child;
    int rootX, rootY, x = me->x, y = me->y;
    unsigned int state = me->state;
    // The position is asked anew because a drag may have moved the window since the event was
    // queued. The query follows earlier move requests on the connection, so x and y are relative
    // to where the window is now.
    XQueryPointer(g.display, me->window, &root, &child, &rootX, &rootY, &x, &y, &state);
    SInputEvent ev = {};
    ev.time = UTimer::GetMilliseconds();
    ev.kind = kEventMouseMove;
    ev.modifiers = UWindow::TranslateModifiers(state);
    ev.x = x;
    ev.y = y;
    URandom::AddEntropy(u32(x) << 16 | u32(y & 0xFFFF));
    if (w) HandlePointerMove(w, ev);
}

// ---- focus

void HandleFocusChange(XFocusChangeEvent* fe) {
    SPlatformWindow* w = UWindow::FindByXWindow(fe->window);
    // With the focus on the pointer root the server also reports the window under the pointer,
    // even one just hidden; that window does not hold the focus and does not become active. A
    // pop-up's keyboard grab moves no focus: the window that has it stays active meanwhile.
    if (!w || fe->detail == NotifyPointer || fe->mode == NotifyGrab || fe->mode == NotifyUngrab) return;
    // Scheduled instead of run here, so that a FocusOut and the FocusIn following it are judged by
    // their outcome.
    if (g.activationTask) UDeferredTask::Schedule(g.activationTask);
    if (fe->type == FocusIn) {
        e.appHasFocus = 1;
        // The count only rises, so of two windows the one with the higher number got the focus
        // later.
        w->focusOrder = ++g.focusCount;
        UWindow::SetActivationState(w, kWindowActive);
        return;
    }
    e.appHasFocus = 0;
    UWindow::SetActivationState(w, w->visible ? kWindowInactive : kWindowHidden);
    // The window that opened the pop-ups lost the keyboard: they go, as on a click elsewhere.
    if (g.popups && !(w->style & kWindowPopUp)) {
        // Both the activation change and these handlers may dispose of windows, so w has to be
        // checked again before going on.
        NotifyClickOutside();
        if (!UWindow::IsWindow(w)) return;
    }
    // Focus moving between two of our windows: take the FocusIn now, so neither shows inactive.
    XEvent next;
    // Takes a FocusIn from behind other queued events without waiting for one. The nested call
    // returns in its FocusIn branch, so it goes no deeper.
    if (XCheckTypedEvent(g.display, FocusIn, &next)) HandleFocusChange(&next.xfocus);
}

// The focus changes the server has made by now are handled at once, in their order.
void TakeFocusEvents() {
    // The round trip brings the events caused by earlier requests into the queue; False keeps the
    // events already there.
    XSync(g.display, False);
    XEvent x;
    // Only focus events are taken out; all others stay queued in their order for PumpEvents.
    auto isFocus = [](Display*, XEvent* ev, XPointer) -> Bool { return ev->type == FocusIn || ev->type == FocusOut; };
    while (XCheckIfEvent(g.display, &x, isFocus, nullptr)) HandleFocusChange(&x.xfocus);
}

void Dispatch(XEvent* x) {
    SPlatformWindow* w;
    switch (x->type) {
    case KeyPress:
    case KeyRelease:
        TranslateKeyEvent(&x->xkey);
        break;
    case ButtonPress:
    case ButtonRelease:
        HandleButtonEvent(&x->xbutton);
        break;
    case MotionNotify:
        HandleMotion(&x->xmotion);
        break;
    case EnterNotify:
        // A window that appears under a resting pointer gets an enter but perhaps no motion, so
        // the enter is treated as a move.
        if ((w = UWindow::FindByXWindow(x->xcrossing.window))) {
            SInputEvent ev = {};
            ev.time = UTimer::GetMilliseconds();
            ev.kind = kEventMouseMove;
            ev.modifiers = UWindow::TranslateModifiers(x->xcrossing.state);
            ev.x = x->xcrossing.x;
            ev.y = x->xcrossing.y;
            HandlePointerMove(w, ev);
        }
        break;
    case LeaveNotify:
        // A leave that comes after another window has become the pointer window must not take that
        // from it.
        if ((w = UWindow::FindByXWindow(x->xcrossing.window)) && w == g.pointerWindow) {
            SInputEvent ev = {};
            ev.time = UTimer::GetMilliseconds();
            ev.modifiers = UWindow::TranslateModifiers(x->xcrossing.state);
            UWindow::SetPointerWindow(nullptr, &ev);
        }
        break;
    case FocusIn:
    case FocusOut:
        HandleFocusChange(&x->xfocus);
        break;
    case Expose:
        UWindow::HandleExpose(x->xexpose.window, x->xexpose.x, x->xexpose.y, x->xexpose.width, x->xexpose.height);
        break;
    case UnmapNotify:
        if ((w = UWindow::FindByXWindow(x->xunmap.window))) UWindow::SetActivationState(w, kWindowHidden);
        break;
    case MapNotify:
        if ((w = UWindow::FindByXWindow(x->xmap.window))) {
            // The focus waits for the map because the server refuses it to a window that is not
            // viewable. The flag is cleared so that this happens once per request.
            if (w->focusWhenMapped) {
                w->focusWhenMapped = 0;
                XSetInputFocus(g.display, w->xWindow, RevertToPointerRoot, CurrentTime);
            }
            // A pop-up holds the keyboard through its grab from the start.
            UWindow::SetActivationState(w, (w->style & kWindowPopUp) ? kWindowActive : kWindowInactive);
        }
        break;
    case ConfigureNotify:
        if ((w = UWindow::FindByXWindow(x->xconfigure.window))) {
            const XConfigureEvent& c = x->xconfigure;
            // A real notice gives the place in the parent, which a reparenting window manager's
            // frame makes differ from the screen; its synthetic notices give the screen's.
            int left = c.x, top = c.y;
            if (!c.send_event) {
                Window child;
                XTranslateCoordinates(g.display, c.window, DefaultRootWindow(g.display), 0, 0, &left, &top, &child);
            }
            const SRect r = {left, top, left + c.width, top + c.height};
            // A notice that only confirms bounds already stored, such as after a drag, ends here.
            if (std::memcmp(&r, &w->bounds, sizeof r) != 0) {
                w->bounds = r;
                UWindow::NotifyBoundsChanged(w);
            }
        }
        break;
    case ClientMessage:
        if (x->xclient.message_type != g.atoms[kWmProtocols] || x->xclient.format != 32 ||
            !(w = UWindow::FindByXWindow(x->xclient.window)))
            break;
        // The window manager's close (its close button, its close key, a close request) is a press
        // of the window's own close box: the owner may ask or refuse.
        if (Atom(x->xclient.data.l[0]) == g.atoms[kWmDeleteWindow] && w->handlers.CloseBox) {
            SInputEvent ev = {};
            ev.time = UTimer::GetMilliseconds();
            UError::RunCaught([&] { w->handlers.CloseBox(w->refcon, &ev); });
        } else if (Atom(x->xclient.data.l[0]) == g.atoms[kWmTakeFocus] && CanTakeFocus(w)) {
            // The message's own time lets the server ignore the request if the focus has changed
            // since.
            XSetInputFocus(g.display, w->xWindow, RevertToPointerRoot, Time(x->xclient.data.l[1]));
        }
        break;
    case SelectionRequest:
        UWindow::AnswerSelectionRequest(&x->xselectionrequest);
        break;
    case MappingNotify:
        if (x->xmapping.request == MappingKeyboard || x->xmapping.request == MappingModifier) {
            // Xlib's cached mapping must be renewed first, because the key codes
            // LearnLockModifiers looks up come from it.
            XRefreshKeyboardMapping(&x->xmapping);
            LearnLockModifiers(g.display);
            e.modifierKeysKnown = 0;
        }
        break;
    default:
        break;
    }
}

}  // namespace

namespace UWindowState {
// Needs an open display. Until it runs, only Caps Lock is left out of the key-up column.
void StartEvents() { LearnLockModifiers(g.display); }
}  // namespace UWindowState

namespace UWindow {

void PumpEvents() {
    Display* d = g.display;
    if (!Live()) return;
    if (g.grabWanted) UWindowState::UpdatePopupGrab();
    // XQLength counts only events Xlib has already read, so XNextEvent does not block here. Events
    // read in by a handler's round trip are handled in the same loop.
    while (XQLength(d) >= 1) {
        XEvent x;
        XNextEvent(d, &x);
        // The input method sees each event first. What it keeps must not be dispatched, or a key
        // used for composing would also act as an ordinary one.
        if (XFilterEvent(&x, None)) continue;
        Dispatch(&x);
    }
    // The loop does not send the requests the handlers have buffered, so without this they could
    // wait for a later call.
    XFlush(d);
}

// Returns whether the pointer window changed, not whether a handler was called. The event must
// already be in w's content coordinates, since the enter event copies them.
bool SetPointerWindow(SPlatformWindow* w, const SInputEvent* event) {
    if (w == g.pointerWindow) return false;
    if (SPlatformWindow* old = g.pointerWindow) {
        // Cleared before the call, so a nested change made by the leave handler does not send a
        // second leave to the same window.
        g.pointerWindow = nullptr;
        SInputEvent leave = {};
        leave.time = event->time;
        leave.kind = kEventMouseLeave;
        leave.modifiers = event->modifiers;
        leave.x = leave.y = -1;
        CallMouse(old, leave);
    }
    // The leave handler may have disposed of w, in which case no window holds the pointer.
    if (w && IsWindow(w)) {
        g.pointerWindow = w;
        SInputEvent enter = *event;
        enter.kind = kEventMouseEnter;
        CallMouse(w, enter);
    }
    return true;
}

// Only the pointer is kept, so the table must outlive its use. Setting a table also switches it
// on, undoing an earlier EnableGlobalKeyTable(0).
void SetGlobalKeyTable(const SKeyShortcut* table, u32 count) {
    e.keyTable = table;
    e.keyCount = table ? count : 0;
    e.keyTableEnabled = 1;
}

void EnableGlobalKeyTable(u8 on) { e.keyTableEnabled = on ? 1 : 0; }

void SetActivationHandler(ActivationProc proc, void* context) {
    e.activationProc = proc;
    e.activationContext = context;
    // The new handler counts as knowing the present state and is first called when that changes.
    e.reportedInactive = e.inactive;
}

// Follows the last CheckAppActivation, so it can lag behind focus events already handled.
bool IsApplicationActive() { return !e.inactive; }

void CheckAppActivation(void*, SDeferredTask*) {
    e.inactive = !e.appHasFocus;
    // The flag is brought up to date even without a handler. The server is asked only when there
    // is a change to report, which saves a round trip otherwise.
    if (!e.activationProc || e.inactive == e.reportedInactive || !g.display) return;
    Window focus = None;
    int revert = 0;
    // The focus may have gone to another of our windows whose FocusIn is not handled yet. The
    // server's answer replaces the one derived from events, so such a switch is not reported as
    // leaving the application.
    XGetInputFocus(g.display, &focus, &revert);
    e.appHasFocus = focus != None && FindByXWindow(focus) != nullptr;
    e.inactive = !e.appHasFocus;
    if (e.inactive != e.reportedInactive) {
        // Stored before the call, so a check made from within the handler does not report the same
        // change again.
        e.reportedInactive = e.inactive;
        UError::RunCaught([&] { e.activationProc(e.activationContext, e.appHasFocus); });
    }
}

void GetMouseLocation(SPoint* out) {
    if (!out) UError::ThrowAt(ErrCode::InvalidValue, ModuleTag("W"), __LINE__);
    *out = {0, 0};
    if (!g.display) return;
    Window root, child;
    int rootX = 0, rootY = 0, x, y;
    unsigned int state;
    XQueryPointer(g.display, DefaultRootWindow(g.display), &root, &child, &rootX, &rootY, &x, &y, &state);
    *out = {rootX, rootY};
}

// Asks the server for the state at this moment, which may be ahead of the events still in the
// queue.
u32 GetModifierKeys() {
    if (!g.display) return 0;
    Window root, child;
    int rootX, rootY, x, y;
    unsigned int state = 0;
    XQueryPointer(g.display, DefaultRootWindow(g.display), &root, &child, &rootX, &rootY, &x, &y, &state);
    return TranslateModifiers(state);
}

// The 32 bytes hold one bit for each of 256 key codes, as XQueryKeymap fills them. The key codes
// are looked up once and kept until the mapping changes.
u32 ModifiersFromKeymap(const char keys[32]) {
    if (!e.modifierKeysKnown) {
        for (u32 i = 0; i < 9; ++i) e.modifierKeys[i] = XKeysymToKeycode(g.display, kModifierKeysyms[i]);
        e.modifierKeysKnown = 1;
    }
    u32 m = 0;
    for (u32 i = 0; i < 9; ++i) {
        const KeyCode k = e.modifierKeys[i];
        // Key code 37 is bit 5 of byte 4, since 37 >> 3 is 4 and 37 & 7 is 5. A code of 0 means
        // the keyboard has no such key.
        if (k && (keys[k >> 3] & (1 << (k & 7)))) m |= kModifierKeyBits[i];
    }
    return m;
}

// The modifiers are optional and come out as 0 without a display. They are filled in before the
// key is looked up, so they hold even when the result is false.
bool GetKeysDown(u32 keyCode, u32* modifiersOut) {
    if (modifiersOut) *modifiersOut = 0;
    if (!g.display) return false;
    char keys[32] = {};
    XQueryKeymap(g.display, keys);
    if (modifiersOut) *modifiersOut = ModifiersFromKeymap(keys);
    u32 keysyms[2];
    const u32 n = KeysymsOfKeyCode(keyCode, keysyms);
    // A key code may stand for more than one keysym, and any one of their keys being down is
    // enough.
    for (u32 i = 0; i < n; ++i) {
        const KeyCode k = XKeysymToKeycode(g.display, keysyms[i]);
        if (k && (keys[k >> 3] & (1 << (k & 7)))) return true;
    }
    return false;
}

// The menu is the toolkit's (UWindowList): it reaches the window system through its hook.
void PopUpWindowListMenu() { UWindowHooks::Get().PopUpWindowList(); }

}  // namespace UWindow
