/*
 * Shows one owned child through a scroll pane and stands between the two. Pane callbacks carry
 * drawing and mouse events down to the child, while keys go to the pane first and drags are
 * shifted into content coordinates here. The host slots carry the child's size, redraw and scroll
 * requests back up to the pane. Most slots test for a pane and a live child, because either can be
 * missing while the view is built, emptied or disposed.
 */
#include "ui/view/classes/UViewScrollerView.h"

#include <cstring>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UWire.h"
#include "platform/UWindowInput.h"
#include "ui/models/UScrollPane.h"

namespace {

constexpr u32 kTag = ModuleTag("VSV");
// Runs from the content origin to the largest i32, so it covers the content whatever its size.
constexpr SRect kAllContent = {0, 0, 0x7fffffff, 0x7fffffff};

SViewScrollerView* AsViewScroller(void* view) {
    return reinterpret_cast<SViewScrollerView*>(UView::Check(view, kTag));
}

i32 Width(const SRect& r) { return r.right - r.left; }
i32 Height(const SRect& r) { return r.bottom - r.top; }
// A reversed rectangle counts as empty: left 50 and right 20 give -30, which becomes 0 instead of
// a huge unsigned size.
u32 Extent(i32 v) { return v > 0 ? u32(v) : 0; }

// The child, when it is still a live view.
SView* LiveChild(SViewScrollerView* s) { return s->child && s->child->magic == kViewMagic ? s->child : nullptr; }

void MakePane(SView* view, u32 paneFlags) {
    auto* s = reinterpret_cast<SViewScrollerView*>(view);
    // The view is passed as context to every pane callback, so the pane must not outlive it. Flags
    // of 0 still give 0x1d00.
    s->scroller.pane = UScrollPane::New(&view->bounds, paneFlags | UViewScrollerView::kPaneFlagsAdded, 0, 2,
                                        &UView::ScrollerPaneInvalidated, view);
    UScrollPane::SetDrawPartCallback(s->scroller.pane, &UView::DrawViewScrollerPart, view);
    UScrollPane::SetPartMouseCallback(s->scroller.pane, &UView::ViewScrollerPartMouse, view);
    // StateChanged reports only later changes, so the pane is given the current state once here.
    UScrollPane::SetDrawState(s->scroller.pane, UScrollerView::DrawStateOf(view->state));
}

// A drag event moved into content coordinates.
SInputEvent Translated(SViewScrollerView* s, const SInputEvent* event) {
    SInputEvent e;
    // Works on a copy, so the caller's event keeps its own coordinates.
    std::memcpy(&e, event, sizeof e);
    i32 cx = 0, cy = 0;
    if (s->scroller.pane) UScrollPane::GetContentOrigin(s->scroller.pane, &cx, &cy);
    // With the content scrolled to origin -30, an event at x 100 lands at 130 in the child's
    // content.
    e.x -= cx;
    e.y -= cy;
    return e;
}

// ---- operation slots

void InitFromData(SView* view, const u8* data, u32 length, u8) {
    view->state |= kViewFocusable;
    // Only the first four bytes are used, yet 15 bytes of data still count as too short and give
    // 0.
    const u32 paneFlags = data && length >= 16 ? UWire::GetU32(data) : 0;
    MakePane(view, paneFlags);
}

void Dispose(SView* view) {
    auto* s = AsViewScroller(view);
    SView* child = s->child;
    // Detached before disposal, so if the child reports back through RemoveChild it no longer
    // matches and the call returns at once.
    s->child = nullptr;
    UView::DisposeView(&child);
    // The pane goes after the child, so a host slot reached during the child's disposal still
    // finds a valid pane.
    UScrollPane::Dispose(&s->scroller.pane);
}

void KeyDown(SView* view, const SInputEvent* event) {
    auto* s = AsViewScroller(view);
    // The pane has first claim on a key; the child sees only what the pane declines.
    if (s->scroller.pane && UScrollPane::HandleKey(s->scroller.pane, event)) return;
    // The child is looked up after the pane has run, not before, so a child replaced meanwhile is
    // not used.
    if (SView* child = LiveChild(AsViewScroller(view))) UView::KeyDown(child, event);
}

void KeyRepeat(SView* view, const SInputEvent* event) {
    auto* s = AsViewScroller(view);
    if (s->scroller.pane && UScrollPane::HandleKey(s->scroller.pane, event)) return;
    if (SView* child = LiveChild(AsViewScroller(view))) UView::KeyRepeat(child, event);
}

void KeyUp(SView* view, const SInputEvent* event) {
    // Not offered to the pane, so the child can get a key up for a key whose press the pane
    // consumed.
    if (SView* child = LiveChild(AsViewScroller(view))) UView::KeyUp(child, event);
}

bool IsOwnDrag(SView* view, const void* drag) {
    SView* child = LiveChild(AsViewScroller(view));
    return child && child->viewClass && child->viewClass->IsOwnDrag && child->viewClass->IsOwnDrag(child, drag);
}

bool DragEnter(SView* view, const SInputEvent* event) {
    auto* s = AsViewScroller(view);
    // Set even when there is no child to accept the drag; DragLeave and Drop clear it again under
    // the same condition.
    view->state |= kViewDragOver;
    SView* child = LiveChild(s);
    if (!child) return false;
    const SInputEvent e = Translated(s, event);
    return UView::DragEnter(child, &e);
}

bool DragOver(SView* view, const SInputEvent* event) {
    auto* s = AsViewScroller(view);
    SView* child = LiveChild(s);
    if (!child) return false;
    const SInputEvent e = Translated(s, event);
    return UView::DragOver(child, &e);
}

void DragLeave(SView* view, const SInputEvent* event) {
    auto* s = AsViewScroller(view);
    view->state &= u16(~kViewDragOver);
    SView* child = LiveChild(s);
    if (!child) return;
    const SInputEvent e = Translated(s, event);
    UView::DragLeave(child, &e);
}

bool Drop(SView* view, const SInputEvent* event) {
    auto* s = AsViewScroller(view);
    view->state &= u16(~kViewDragOver);
    SView* child = LiveChild(s);
    if (!child) return false;
    const SInputEvent e = Translated(s, event);
    return UView::Drop(child, &e);
}

void StateChanged(SView* view, u16 old, u16 now) {
    UScrollerView::StateChanged(view, old, now);
    // Only the activation bits are passed on; the child's other state bits are left as they are.
    if (SView* child = LiveChild(AsViewScroller(view))) UView::SetStateBits(child, kViewActivation, now & kViewActivation);
}

bool Validate(SView* view) {
    SView* child = LiveChild(AsViewScroller(view));
    // An empty scroller counts as valid, so it does not block validation.
    return child ? UView::Validate(child) : true;
}

// ---- host slots

u32 AddChild(SView* host, SView* child) {
    auto* s = AsViewScroller(host);
    if (!child) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // Without this, adding the current child again would dispose it below and then store the dead
    // pointer.
    if (child == s->child) return 0;
    // The new child starts with the host's activation, since StateChanged forwards only later
    // changes.
    UView::SetStateBits(child, kViewActivation, host->state & kViewActivation);
    SView* previous = s->child;
    // The slot is empty while the previous child is disposed, so calls coming back meanwhile find
    // no child.
    s->child = nullptr;
    UView::DisposeView(&previous);
    s->child = child;
    if (s->scroller.pane) {
        // Only the size counts: bounds from 10, 10 to 410, 910 make the content 400 by 900.
        UScrollPane::SetContentSize(s->scroller.pane, Extent(Width(child->bounds)), Extent(Height(child->bounds)), 1);
        UScrollPane::InvalidateContent(s->scroller.pane, &kAllContent);
    }
    return 0;
}

void RemoveChild(SView* host, SView* child) {
    auto* s = AsViewScroller(host);
    if (!child || child != s->child) return;
    // The child is let go, not disposed; from here on its lifetime is the caller's concern.
    s->child = nullptr;
    if (s->scroller.pane) {
        UScrollPane::SetContentSize(s->scroller.pane, 0, 0, 1);
        UScrollPane::InvalidateContent(s->scroller.pane, &kAllContent);
    }
}

void ChildBoundsChanged(SView* host, SView*, const SRect*, const SRect* now) {
    auto* s = AsViewScroller(host);
    // Uses the new size only, so a child that moves without resizing reports the same content size
    // as before.
    if (s->scroller.pane) UScrollPane::SetContentSize(s->scroller.pane, Extent(Width(*now)), Extent(Height(*now)), 0);
}

void InvalidateChildRect(SView* host, SView*, const SRect* rect) {
    auto* s = AsViewScroller(host);
    // The rectangle is already in content coordinates, so it goes to the pane unshifted.
    if (s->scroller.pane) UScrollPane::InvalidateContent(s->scroller.pane, rect);
}

void RedrawChildRect(SView* host, SView*, const SRect* rect) {
    auto* s = AsViewScroller(host);
    if (!s->scroller.pane || !rect) return;
    i32 cx = 0, cy = 0;
    UScrollPane::GetContentOrigin(s->scroller.pane, &cx, &cy);
    SRect content;
    UScrollPane::GetContentRect(s->scroller.pane, &content);
    // Content to host coordinates: with cy -50, a rectangle from 100 to 200 moves to 50 to 150. If
    // the content area ends at 110, only 50 to 110 is redrawn.
    const SRect moved = {rect->left + cx, rect->top + cy, rect->right + cx, rect->bottom + cy};
    SRect cut;
    if (URect::Intersect(&cut, moved, content)) UView::RedrawRectNow(host, &cut);
}

void ChildMessage(SView* host, SView* child, SViewMessage* message) {
    SView* parent = host->parent;
    // The parent receives the child itself as sender, not the scroller. Without a live parent that
    // has this slot, the message is dropped.
    if (parent && parent->magic == kViewMagic && parent->viewClass && parent->viewClass->ChildMessage)
        parent->viewClass->ChildMessage(parent, child, message);
}

void GetChildOrigin(SView* host, SView*, i32* x, i32* y) { UView::GetScrollerContentOrigin(host, x, y); }

bool GetChildVisibleRect(SView* host, SView* child, SRect* rect) {
    auto* s = AsViewScroller(host);
    i32 cx = 0, cy = 0;
    SRect content = {};
    if (s->scroller.pane) {
        UScrollPane::GetContentOrigin(s->scroller.pane, &cx, &cy);
        UScrollPane::GetContentRect(s->scroller.pane, &content);
    }
    const SRect moved = {child->bounds.left + cx, child->bounds.top + cy, child->bounds.right + cx,
                         child->bounds.bottom + cy};
    // A child scrolled wholly out of view gives an empty rectangle, and so does a missing pane,
    // whose content area stays zero. The return value is false in each case, so the answer is in
    // rect.
    if (!URect::Intersect(rect, moved, content)) *rect = {};
    return false;
}

void ScrollChildRectIntoView(SView* host, SView*, const SRect* rect, u32 flags) {
    UView::RevealScrollerRect(host, rect, flags);
}

void SetFocusChild(SView*, SView*, bool) {}

SView* FindChildById(SView* host, u32 viewId) {
    SView* child = LiveChild(AsViewScroller(host));
    if (!child) return nullptr;
    if (child->viewId == viewId) return child;
    // The child's own id is tried first; then the search goes down through the child's host, if it
    // has one.
    SView* inner = UView::GetChildHost(child);
    if (inner && inner->viewClass && inner->viewClass->FindChildById) return inner->viewClass->FindChildById(inner, viewId);
    return nullptr;
}

SView* GetChildHost(SView* view) { return view; }

constexpr SViewClass MakeViewScrollerClass() {
    // Starts from the plain scroller's table, then replaces the slots that must know about the
    // child or the pane.
    SViewClass c = UView::MakeClass(UScrollerView::ClassTable(), UViewScrollerView::kCode, sizeof(SViewScrollerView));
    c.InitFromData = &InitFromData;
    c.Dispose = &Dispose;
    c.GetChildHost = &GetChildHost;
    c.KeyDown = &KeyDown;
    c.KeyRepeat = &KeyRepeat;
    c.KeyUp = &KeyUp;
    c.IsOwnDrag = &IsOwnDrag;
    c.DragEnter = &DragEnter;
    c.DragOver = &DragOver;
    c.DragLeave = &DragLeave;
    c.Drop = &Drop;
    c.StateChanged = &StateChanged;
    c.Validate = &Validate;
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

constexpr SViewClass kViewScrollerClass = MakeViewScrollerClass();

}  // namespace

namespace UViewScrollerView {
const SViewClass* GetClass() { return &kViewScrollerClass; }
}  // namespace UViewScrollerView

namespace UView {

void RegisterViewScroller() { RegisterClass(&kViewScrollerClass); }
const SViewClass* GetViewScrollerClass() { return &kViewScrollerClass; }

SView* NewViewScroller(u32 instanceSize, SView* parent, const SRect* rect, u32 options, u32 paneFlags) {
    // A smaller request would leave the child field outside the allocation; a larger one leaves
    // room for a derived record.
    if (instanceSize < sizeof(SViewScrollerView)) instanceSize = sizeof(SViewScrollerView);
    SView* view = BeginView(instanceSize, parent, rect, options, kTag);
    // If building the pane throws, this disposes the pane and then the view. The pane is handled
    // here because the class table with this file's Dispose is installed only after MakePane
    // succeeds.
    UMemory::Guard undo([&view] {
        UScrollPane::Dispose(&reinterpret_cast<SViewScrollerView*>(view)->scroller.pane);
        UView::DisposeView(&view);
    });
    view->state |= kViewFocusable;
    MakePane(view, paneFlags);
    view->viewClass = &kViewScrollerClass;
    undo.Dismiss();
    return view;
}

void DrawViewScrollerPart(void* view, u32 part, u8, SImagePort* port, const SRect*, const SRect* update,
                          void* argument) {
    // Other parts belong to the pane itself, so the child draws nothing for them.
    if (part != kPartContent) return;
    if (SView* child = LiveChild(AsViewScroller(view)))
        UView::Draw(child, port, update, reinterpret_cast<uptr>(argument));
}

void ViewScrollerPartMouse(void* view, u32 part, u32 kind, SInputEvent* event) {
    if (part != kPartContent) return;
    SView* child = LiveChild(AsViewScroller(view));
    if (!child) return;
    switch (kind) {
    // The event is passed on as the pane delivers it; unlike drags, it is not shifted here.
    case kEventMouseDown: UView::MouseDown(child, event); break;
    case kEventMouseUp: UView::MouseUp(child, event); break;
    case kEventMouseEnter: UView::MouseEnter(child, event); break;
    case kEventMouseLeave: UView::MouseLeave(child, event); break;
    case kEventMouseMove: UView::MouseMove(child, event); break;
    default: break;
    }
}

}  // namespace UView
