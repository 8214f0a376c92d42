/*
 * Makes a window the host of one root view. Views call upwards through the slots of kWindowClass,
 * which pass on to the platform window or the owner's handler. Downwards, the platform calls the
 * slots of kHandlers with the window record as refcon, and the handlers route to the root.
 * NewWindow joins record and platform window; the Destroyed handler takes them apart, and
 * DisposeWindow only sets it off. A callback may close the window, so code that goes on afterwards
 * holds the record and asks Alive again.
 */
#include "ui/view/UViewWindow.h"

#include <cstring>
#include <memory>

#include "core/UError.h"
#include "core/UMemory.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/palette/UWindowPalette.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UScrollPane.h"
#include "ui/models/UKeyboard.h"
#include "ui/view/UContainerView.h"
#include "ui/view/classes/UViewScrollerView.h"

namespace {

constexpr u32 kTag = ModuleTag("V");
constexpr u32 kUpdateRects = 8;

// The cast works because a window record carries magic and viewClass where an SView has them;
// hosts are reached through those two fields without asking whether they are windows.
SWindow* AsWindow(SView* host) { return reinterpret_cast<SWindow*>(host); }

bool Alive(const SWindow* w) { return w->magic == kViewMagic; }

// Held by every handler and operation that calls out: the owner may dispose the window from any
// callback, and the handler then still reads that it is gone.
using WindowHold = UMemory::CallHold<SWindow>;

u16 PlatformBits(SWindow* w) { return UView::ActivationBits(UWindow::GetState(w->platformWindow)); }

// To the owner's message handler, or to the application's command handler without one.
void Deliver(SWindow* w, SViewMessage* message) {
    void* context = nullptr;
    if (WindowMessageProc proc = UWindow::GetMessageHandler(w->platformWindow, &context)) proc(context, message);
    else UAppHooks::ForwardCommand(message);
}

// ---- host slots of "WIND"

u32 AddChild(SView* host, SView* view) {
    SWindow* w = AsWindow(host);
    if (!view) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (view == w->root) return 0;
    UView::SetStateBits(view, kViewActivation, PlatformBits(w));
    if (SView* old = w->root) UView::DisposeView(&old);
    w->root = view;
    UWindow::InvalidateAll(w->platformWindow);
    return 0;
}

// Only forgets the root and disposes nothing; a view that is not the root is ignored.
void RemoveChild(SView* host, SView* view) {
    SWindow* w = AsWindow(host);
    if (view == w->root) w->root = nullptr;
}

// Nothing to do: the root's size follows the window's content, not the other way round.
void ChildBoundsChanged(SView*, SView*, const SRect*, const SRect*) {}

void InvalidateChildRect(SView* host, SView*, const SRect* rect) {
    UWindow::InvalidateRect(AsWindow(host)->platformWindow, rect);
}

void RedrawChildRect(SView* host, SView*, const SRect* rect) {
    UWindow::RequestUpdate(AsWindow(host)->platformWindow, rect);
}

// An owner's error stops here, reported: it never reaches the view that sent the message.
void ChildMessage(SView* host, SView*, SViewMessage* record) {
    SWindow* w = AsWindow(host);
    // The copy lets the context become the window while the sending view's record stays as it was.
    SViewMessage copy = *record;
    copy.context = uptr(w);
    try {
        Deliver(w, &copy);
    } catch (const SError& e) {
        UError::Report(&e);
    }
}

void GetChildOrigin(SView* host, SView*, i32* x, i32* y) {
    SRect content;
    UWindow::GetContentRect(AsWindow(host)->platformWindow, &content, nullptr, nullptr);
    if (x) *x = content.left;
    if (y) *y = content.top;
}

bool GetChildVisibleRect(SView*, SView* view, SRect* rect) {
    *rect = view->bounds;
    return false;
}

void ScrollChildRectIntoView(SView*, SView*, const SRect*, u32) {}
void SetFocusChild(SView*, SView*, bool) {}

// The root itself is compared first; deeper views are found by the root's child host, if its class
// has a search slot. An empty window, or a root without a host, gives null.
SView* FindChildById(SView* host, u32 id) {
    SView* root = AsWindow(host)->root;
    if (!root) return nullptr;
    if (root->viewId == id) return root;
    if (SView* h = UView::GetChildHost(root); h && h->viewClass && h->viewClass->FindChildById)
        return h->viewClass->FindChildById(h, id);
    return nullptr;
}

constexpr SViewClass MakeWindowClass() {
    SViewClass c = UView::MakeClass(SViewClass{}, UView::kWindowCode, sizeof(SWindow));
    c.AddChild = &AddChild;
    c.RemoveChild = &RemoveChild;
    c.ChildBoundsChanged = &ChildBoundsChanged;
    c.InvalidateChildRect = &InvalidateChildRect;
    c.RedrawChildRect = &RedrawChildRect;
    c.ChildMessage = &ChildMessage;
    c.GetChildOrigin = &GetChildOrigin;
    c.GetChildVisibleRect = &GetChildVisibleRect;
    c.ScrollChildRectIntoView = &ScrollChildRectIntoView;
    c.SetFocusChild = &SetFocusChild;
    c.FindChildById = &FindChildById;
    return c;
}

// The address of this one table is also the type test: views share the window's magic, so
// CheckWindow and DisposeWindow tell a window by this pointer.
constexpr SViewClass kWindowClass = MakeWindowClass();

// ---- the platform's handler slots: the refcon is the window record

SWindow* Refcon(void* refcon) { return static_cast<SWindow*>(refcon); }
void OnUpdate(void* r) { UView::HandleWindowUpdate(Refcon(r)); }
void OnKey(void* r, const SInputEvent* e) { UView::HandleWindowKey(Refcon(r), e); }
// Asks the same search that HandleWindowKey uses, so a key is claimed exactly when a view would
// take it ahead of the shortcuts.
bool OnClaimsKey(void* r, const SInputEvent*) { return UView::FindEveryKeyTaker(Refcon(r)) != nullptr; }
void OnMouse(void* r, const SInputEvent* e) { UView::HandleWindowMouse(Refcon(r), e); }
void OnDrag(void* r, const SInputEvent* e) { UView::HandleWindowDrag(Refcon(r), e); }
void OnCloseBox(void* r, const SInputEvent* e) { UView::HandleWindowCloseBox(Refcon(r), e); }
void OnMenuClick(void* r, const SInputEvent* e) { UView::HandleWindowMenuClick(Refcon(r), e); }
void OnActivate(void* r, u32) { UView::HandleWindowActivated(Refcon(r)); }
void OnMoved(void* r) { UView::HandleWindowMoved(Refcon(r)); }
void OnDestroyed(void* r) { UView::HandleWindowDestroyed(Refcon(r)); }

constexpr SPlatformWindowHandlers MakeHandlers() {
    SPlatformWindowHandlers h{};
    h.Update = &OnUpdate;
    h.Key = &OnKey;
    h.Mouse = &OnMouse;
    h.Drag = &OnDrag;
    h.CloseBox = &OnCloseBox;
    h.MenuClick = &OnMenuClick;
    h.Activate = &OnActivate;
    h.BoundsChanged = &OnMoved;
    h.Destroyed = &OnDestroyed;
    h.ClaimsKey = &OnClaimsKey;
    return h;
}
constexpr SPlatformWindowHandlers kHandlers = MakeHandlers();

struct FreeRecord {
    void operator()(u8* p) const { UMemory::Free(&p); }
};

// Holds an image until it is pushed, which disposes it.
struct ImageGuard {
    SImagePort* port;
    ~ImageGuard() {
        if (port) UImage::Dispose(&port);
    }
};

// The root lies in window coordinates, so its corner is 0,0 wherever the window stands: content
// from (100, 50) to (500, 350) gives the root {0, 0, 400, 300}.
void FitRootToContent(SWindow* w) {
    if (!w->root) return;
    SRect content;
    UWindow::GetContentRect(w->platformWindow, &content, nullptr, nullptr);
    const SRect r = {0, 0, content.right - content.left, content.bottom - content.top};
    UView::SetBounds(w->root, &r);
}

}  // namespace

namespace UView {

// The result is meant for SetStateBits under the kViewActivation mask, which replaces the former
// activation. An active window is both shown and focused; a state other than the two named counts
// as hidden.
u16 ActivationBits(u8 platformState) {
    switch (platformState) {
    case kWindowInactive: return kViewWindowShown;
    case kWindowActive: return kViewWindowShown | kViewFocused;
    default: return kViewWindowHidden;
    }
}

SWindow* NewWindow(u32 recordSize, const SRect* content, u32 style, u32 argument, const SPString* title) {
    if (recordSize < sizeof(SWindow)) recordSize = sizeof(SWindow);
    // Cleared memory matters: the owner's fields after the header start as zero, and so do root,
    // windowMenu and the shortcut fields that the handlers test.
    std::unique_ptr<u8, FreeRecord> block(static_cast<u8*>(UMemory::AllocClear(recordSize)));
    auto* w = reinterpret_cast<SWindow*>(block.get());
    w->recordSize = recordSize;
    w->platformWindow = UWindow::New(w, content, style, argument, title);
    UWindow::SetHandlers(w->platformWindow, &kHandlers);
    // Set only after the platform window exists. Until then CheckWindow refuses the record and
    // HandleWindowDestroyed ignores it.
    w->magic = kViewMagic;
    w->viewClass = &kWindowClass;
    // From here the record belongs to the platform window's life: HandleWindowDestroyed frees it.
    return reinterpret_cast<SWindow*>(block.release());
}

// The caller's pointer is cleared before anything is called, so a callback that disposes through
// the same pointer does nothing. A record that is not a window is left alone.
void DisposeWindow(SWindow** ref) {
    if (!ref || !*ref) return;
    SWindow* w = *ref;
    *ref = nullptr;
    if (w->magic != kViewMagic || w->viewClass != &kWindowClass) return;
    SPlatformWindow* pw = w->platformWindow;
    UWindow::Dispose(&pw);   // its Destroyed handler frees the record and the views
}

SWindow* CheckWindow(const void* window) {
    auto* w = static_cast<SWindow*>(const_cast<void*>(window));
    if (!w || w->magic != kViewMagic || w->viewClass != &kWindowClass) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return w;
}

// The question without the exception. Passing the size of the owner's struct also tells whether
// the record is long enough to be read as that struct.
bool IsWindowRecord(const void* window, u32 size) {
    const auto* w = static_cast<const SWindow*>(window);
    return w && w->magic == kViewMagic && w->viewClass == &kWindowClass && w->recordSize >= size;
}

const SViewClass* GetWindowClass() { return &kWindowClass; }

SView* AsHost(SWindow* window) { return reinterpret_cast<SView*>(window); }

// Swaps the root; null empties the window. With disposeOld false the old view lives on, hidden and
// without a parent, and is the caller's to dispose.
void SetWindowRootView(SWindow* window, SView* view, bool disposeOld) {
    SWindow* w = CheckWindow(window);
    WindowHold hold(w);
    if (view == w->root) return;
    if (view) {
        Check(view);
        // Detached before the old root goes: a view taken from inside the old tree would otherwise
        // be disposed with it.
        if (view->parent) SetParent(view, nullptr);
        SetStateBits(view, kViewActivation, PlatformBits(w));
    }
    if (SView* old = w->root) {
        // The links are cut in both directions before the disposal, so code it calls finds neither
        // the old root in the window nor the window as its parent.
        w->root = nullptr;
        SetStateBits(old, kViewActivation, kViewWindowHidden);
        old->parent = nullptr;
        if (disposeOld) DisposeView(&old);
    }
    // The disposal may have closed the window; the new view then stays unattached.
    if (!Alive(w)) return;
    w->root = view;
    if (view) view->parent = AsHost(w);
    UWindow::InvalidateAll(w->platformWindow);
}

SView* FindViewById(SWindow* window, u32 viewId, bool required) {
    SWindow* w = CheckWindow(window);
    SView* found = FindChildById(AsHost(w), viewId);
    if (!found && required) UError::ThrowAt(0x10018, kTag, __LINE__);
    return found;
}

// A command of 0 means none and sends nothing. The window is both context and sender, and the
// command doubles as senderId. Unlike in ChildMessage, an owner's error is passed on to the
// caller.
void SendWindowCommand(SWindow* window, u32 command, u32 code, u32 modifiers) {
    SWindow* w = CheckWindow(window);
    if (!command) return;
    SViewMessage m = {};
    m.context = uptr(w);
    m.sender = uptr(w);
    m.senderId = command;
    m.command = command;
    m.code = code;
    m.modifiers = modifiers;
    Deliver(w, &m);
}

bool ValidateWindow(SWindow* window) {
    SWindow* w = CheckWindow(window);
    return w->root ? Validate(w->root) : true;
}

// The root is fitted to the content rect the window has after the call, not to the requested one,
// which the platform may have adjusted. finalOut may be null.
void SetWindowBounds(SWindow* window, const SRect* content, u32 placementFlags, SRect* finalOut) {
    SWindow* w = CheckWindow(window);
    SRect final;
    UWindow::SetContentRect(w->platformWindow, content, placementFlags, &final);
    if (finalOut) *finalOut = final;
    FitRootToContent(w);
}

void SetWindowSize(SWindow* window, i32 width, i32 height, u32 placementFlags, SRect* finalOut) {
    SWindow* w = CheckWindow(window);
    SRect final;
    UWindow::SetContentSize(w->platformWindow, width, height, placementFlags, &final);
    if (finalOut) *finalOut = final;
    FitRootToContent(w);
}

// Resizes the window so that the scroller can show its whole content, within the window's size
// limits. The scroller must be a view whose record begins with SScrollerViewHead, as the cast
// relies on it.
void FitWindowToScroller(SWindow* window, SView* scroller, u16 minWidth, u16 minHeight) {
    SWindow* w = CheckWindow(window);
    if (!scroller) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    SScrollPane* pane = reinterpret_cast<SScrollerViewHead*>(Check(scroller))->pane;
    u32 cw = 0, ch = 0;
    UScrollPane::GetContentSize(pane, &cw, &ch);
    if (cw < minWidth) cw = minWidth;
    if (ch < minHeight) ch = minHeight;
    i32 vw = 0, vh = 0;
    UScrollPane::GetVisibleSize(pane, &vw, &vh);
    SRect content;
    UWindow::GetContentRect(w->platformWindow, &content, nullptr, nullptr);
    u16 minW = 0, minH = 0, maxW = 0, maxH = 0;
    UWindow::GetSizeLimits(w->platformWindow, &minW, &minH, &maxW, &maxH);
    auto fit = [](i64 v, u16 lo, u16 hi) { return i32(v < lo ? lo : v > hi ? hi : v); };
    // What surrounds the pane keeps its size: with content 400 wide, 380 visible and 600 needed,
    // the width is 400 - 380 + 600 = 620, or 500 if that is the maximum. The 64-bit sum keeps
    // large contents from overflowing before the limits apply.
    const i32 width = fit(i64(content.right - content.left) - vw + cw, minW, maxW);
    const i32 height = fit(i64(content.bottom - content.top) - vh + ch, minH, maxH);
    SetWindowSize(w, width, height, 0x8000000, nullptr);
}

// ---- handlers

void HandleWindowUpdate(SWindow* window) {
    SWindow* w = CheckWindow(window);
    WindowHold hold(w);
    SRect rects[kUpdateRects];
    u32 state = 0, background = 0;
    const u32 n = UWindow::TakeUpdateRect(w->platformWindow, rects, kUpdateRects, &state, &background);
    // Activation comes first, so the views draw themselves in the state the platform reported with
    // these rects.
    if (w->root) SetStateBits(w->root, kViewActivation, ActivationBits(u8(state)));
    // Without a root the background alone: a window never shows what lay on the screen before it.
    for (u32 i = 0; i < n && Alive(w); ++i) {
        const SRect& r = rects[i];
        ImageGuard image = {UImage::New(r.right - r.left, r.bottom - r.top)};
        // Views draw in window coordinates into an image only as large as the rect. For (100, 40)
        // to (160, 80) the image is 60 by 40, and the origin (-100, -40) brings window point (100,
        // 40) to its first pixel.
        UImage::SetOrigin(image.port, -r.left, -r.top);
        if ((background & 0xFF) == 0) UImage::FillRectColor(image.port, &r, background);
        else UThemeDraw::FillThemeColor(image.port, &r, background & 0xFF);
        if (w->root) Draw(w->root, image.port, &r, 0);
        // Drawing runs view code that may close the window. The image is then dropped by its
        // guard, as there is nothing left to push it to.
        if (!Alive(w)) return;
        const SPoint at = {r.left, r.top};
        UWindow::DrawImageAndDispose(w->platformWindow, &at, &image.port);
    }
}

// Follows the focus from the root down through containers and scrollers to the first view whose
// class takes every key. Null when the chain ends, meets another class or passes 64 levels, which
// also stops a looping chain.
SView* FindEveryKeyTaker(SWindow* window) {
    SWindow* w = CheckWindow(window);
    SView* v = w->root;
    // Keys reach only an enabled view whose hosts all hold the focus, as the containers route them.
    for (int depth = 0; v && depth < 64; ++depth) {
        constexpr u16 kTakesKeys = kViewFocused | kViewEnabled;
        if (v->magic != kViewMagic || !v->viewClass || (v->state & kTakesKeys) != kTakesKeys) return nullptr;
        if (v->viewClass->flags & kClassTakesEveryKey) return v;
        if (v->viewClass->code == UContainerView::kCode) v = reinterpret_cast<SContainerView*>(v)->focusChild;
        else if (v->viewClass->code == UViewScrollerView::kCode) v = reinterpret_cast<SViewScrollerView*>(v)->child;
        else return nullptr;
    }
    return nullptr;
}

// A key press goes to the first that wants it: a view taking every key, the collapse key, the
// window's shortcuts, the close key, then the root. Releases and repeats go straight to the root.
void HandleWindowKey(SWindow* window, const SInputEvent* event) {
    SWindow* w = CheckWindow(window);
    WindowHold hold(w);
    if (!event) return;
    switch (event->kind) {
    case kEventKeyDown: {
        if (SView* taker = FindEveryKeyTaker(w)) {
            KeyDown(taker, event);
            return;
        }
        if ((event->modifiers & kModAlt) && event->keyCode == kKeyEscape &&
            !(UWindow::GetStyle(w->platformWindow) & kWindowNoCollapseBox)) {
            if (WindowEventProc collapse = UWindow::GetCollapseBoxHandler(w->platformWindow, nullptr)) {
                // The handler is made for the collapse box, so it gets only time and modifiers,
                // not the key that stood in for a click.
                SInputEvent cleared = {};
                cleared.time = event->time;
                cleared.modifiers = event->modifiers;
                collapse(UWindow::GetRefcon(w->platformWindow), &cleared);
            } else {
                UWindowPalette::CollapseWindow(w->platformWindow, nullptr);
            }
            return;
        }
        if (w->shortcutCount && w->keyShortcuts) {
            // A result of 0 is no match, and the key goes on. The window's own table comes before
            // the close key and can therefore claim that key for another command.
            if (u32 command = UKeyboard::FindKeyShortcut(event, w->keyShortcuts, w->shortcutCount)) {
                SendWindowCommand(w, command, 11, event->modifiers);
                return;
            }
        }
        if (w->closeCommand && UKeyboard::IsKeyShortcut(event, 'w', kModHotKey)) {
            SendWindowCommand(w, w->closeCommand, 11, event->modifiers);
            return;
        }
        if (w->root) KeyDown(w->root, event);
        return;
    }
    case kEventKeyUp:
        if (w->root) KeyUp(w->root, event);
        return;
    case kEventKeyRepeat:
        if (w->root) KeyRepeat(w->root, event);
        return;
    default:
        return;
    }
}

// Takes no hold because nothing of the window is read after the view's call returns.
void HandleWindowMouse(SWindow* window, const SInputEvent* event) {
    SWindow* w = CheckWindow(window);
    if (!event || !w->root) return;
    switch (event->kind) {
    case kEventMouseDown: MouseDown(w->root, event); return;
    case kEventMouseUp: MouseUp(w->root, event); return;
    case kEventMouseEnter: MouseEnter(w->root, event); return;
    case kEventMouseLeave: MouseLeave(w->root, event); return;
    case kEventMouseMove: MouseMove(w->root, event); return;
    case kEventWheel: MouseWheel(w->root, event); return;
    default: return;
    }
}

// The platform raises no drag events; the routing stands complete all the same.
void HandleWindowDrag(SWindow* window, const SInputEvent* event) {
    SWindow* w = CheckWindow(window);
    WindowHold hold(w);
    if (!event || !w->root) return;
    bool answer = false;
    switch (event->kind) {
    case kEventDragEnter: answer = DragEnter(w->root, event); break;
    case kEventDragMove: answer = DragOver(w->root, event); break;
    case kEventDragLeave: DragLeave(w->root, event); break;
    case kEventDrop: Drop(w->root, event); return;
    default: return;
    }
    // A leave arrives here with answer still false and so clears the mark; a drop has already
    // returned above.
    if (Alive(w)) UWindow::ShowAsActive(w->platformWindow, answer ? 1 : 0);
}

// Closes nothing itself: the owner gets closeCommand and decides. Code 1 marks the box, where the
// keyboard route sends 11. Without a closeCommand the click has no effect.
void HandleWindowCloseBox(SWindow* window, const SInputEvent* event) {
    SWindow* w = CheckWindow(window);
    if (w->closeCommand) SendWindowCommand(w, w->closeCommand, 1, event ? event->modifiers : 0);
}

namespace {
void OnMenuChoice(void* context, SViewMessage* message) { HandleWindowMenuChoice(static_cast<SWindow*>(context), message); }
}  // namespace

// A fresh menu per click: the owner's BuildMenu fills it. It opens under the menu box, or at the
// pointer for a context click.
void HandleWindowMenuClick(SWindow* window, const SInputEvent* event) {
    SWindow* w = CheckWindow(window);
    WindowHold hold(w);
    void* refcon = nullptr;
    WindowBuildMenuProc build = UWindow::GetBuildMenuHandler(w->platformWindow, &refcon);
    if (!build || !event) return;
    UMenu::Dispose(&w->windowMenu);
    w->windowMenu = UMenu::New(&OnMenuChoice, w, 0);
    build(refcon, w->windowMenu);
    // The owner's callback may have closed the window or disposed the menu, so both are tested
    // before the menu is used.
    if (!Alive(w) || !UMenu::IsMenu(w->windowMenu)) return;
    SMenu* menu = w->windowMenu;
    // A menu the owner left empty gets one disabled line, so the click still shows something.
    if (UMenu::GetItemCount(menu) == 0) {
        static const u8 kEmpty[] = "(empty)";
        UMenu::AppendItemText(menu, 0, kEmpty, sizeof kEmpty - 1, kMenuItemDisabled, 0, 0);
    }
    if (event->modifiers & kModRightButton) {
        UMenu::PopUp(menu, event, nullptr, 0);
        return;
    }
    SRect anchor;
    UWindow::GetMenuAnchorRect(w->platformWindow, &anchor);
    UMenu::PopUp(menu, event, &anchor, 0);
}

// The menu goes before the choice is handed on: the owner may open another or close the window.
void HandleWindowMenuChoice(SWindow* window, SViewMessage* message) {
    SWindow* w = CheckWindow(window);
    // Disposed before the cancel test, so a menu closed without a choice goes too.
    UMenu::Dispose(&w->windowMenu);
    if (!message || message->code == kMenuCancelled) return;
    message->context = uptr(w);
    Deliver(w, message);
}

void HandleWindowMoved(SWindow* window) {
    SWindow* w = CheckWindow(window);
    WindowHold hold(w);
    if (!w->root) return;
    SRect content;
    u32 state = 0;
    UWindow::GetContentRect(w->platformWindow, &content, nullptr, &state);
    const SRect r = {0, 0, content.right - content.left, content.bottom - content.top};
    SetBounds(w->root, &r);
    // SetBounds may run code that closes the window or changes the root, so both are read again.
    if (Alive(w) && w->root) SetStateBits(w->root, kViewActivation, ActivationBits(u8(state)));
}

// Activation takes the same path because that handler refreshes the root's activation bits along
// with its bounds.
void HandleWindowActivated(SWindow* window) { HandleWindowMoved(window); }

// The one place where the record ends. It returns quietly for a record without the magic, so a
// second call does nothing. The root is unhooked before its disposal, so views being torn down
// find no window above them.
void HandleWindowDestroyed(SWindow* window) {
    if (!window || window->magic != kViewMagic) return;
    SView* root = window->root;
    window->root = nullptr;
    if (root) {
        root->parent = nullptr;
        DisposeView(&root);
    }
    UMenu::Dispose(&window->windowMenu);
    window->platformWindow = nullptr;
    // The cleared magic is what Alive sees in handlers still running; the memory itself stays
    // until their holds end.
    window->magic = 0;
    UMemory::FreeWhenIdle(window);
}

}  // namespace UView
