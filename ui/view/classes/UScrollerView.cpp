/*
 * Connects a view's class slots to the scroll pane it owns. Window events come in through the
 * slots, which update the view's own state bits where needed and pass the event on; the pane
 * answers through ScrollerPaneInvalidated with the view as its context. Handlers do nothing
 * further when the view has no pane. The functions at the end let models work in content
 * coordinates without knowing the pane.
 */
#include "ui/view/classes/UScrollerView.h"

#include "core/UError.h"
#include "core/UMemory.h"
#include "platform/UWindowInput.h"
#include "ui/models/UScrollPane.h"

namespace {

constexpr u32 kTag = ModuleTag("VSK");

constexpr SViewClass kScrollerClass = UScrollerView::ClassTable();

SScrollerView* AsScroller(void* view) { return reinterpret_cast<SScrollerView*>(UView::Check(view, kTag)); }

// A null event or any other button number gives 0, so setting or clearing the result leaves the
// view state as it was.
u16 ButtonBit(const SInputEvent* event) {
    switch (event ? event->button : 0) {
    case 1: return kViewButton1;
    case 2: return kViewButton2;
    case 3: return kViewButton3;
    default: return 0;
    }
}

}  // namespace

namespace UScrollerView {

// The two parts are independent: a shown, enabled and focused view gives 4, while a focused but
// disabled one gives 2 | 4 = 6.
u8 DrawStateOf(u16 state) {
    const bool live = (state & kViewWindowShown) && (state & kViewEnabled);
    return u8((live ? 0 : kPaneInactive) | (state & kViewFocused ? kPaneFocused : 0));
}

SScrollPane* PaneOf(SView* view) { return AsScroller(view)->pane; }

void Dispose(SView* view) { UScrollPane::Dispose(&AsScroller(view)->pane); }

void BoundsChanged(SView* view, const SRect*, const SRect* now) {
    if (SScrollPane* pane = PaneOf(view)) UScrollPane::SetBounds(pane, now);
}

void Draw(SView* view, SImagePort* image, const SRect* clip, uptr argument) {
    if (SScrollPane* pane = PaneOf(view)) UScrollPane::Draw(pane, image, clip, reinterpret_cast<void*>(argument));
}

void MouseDown(SView* view, const SInputEvent* event) {
    // The bit is set before the pane runs, so code the pane calls back already sees the button as
    // down. It is set even when there is no pane.
    view->state |= ButtonBit(event);
    if (SScrollPane* pane = PaneOf(view)) UScrollPane::MouseDown(pane, event);
}

void MouseUp(SView* view, const SInputEvent* event) {
    view->state &= u16(~ButtonBit(event));
    if (SScrollPane* pane = PaneOf(view)) UScrollPane::MouseUp(pane, event);
}

void MouseEnter(SView* view, const SInputEvent* event) {
    view->state |= kViewMouseOver;
    if (SScrollPane* pane = PaneOf(view)) UScrollPane::MouseEnter(pane, event);
}

void MouseMove(SView* view, const SInputEvent* event) {
    if (SScrollPane* pane = PaneOf(view)) UScrollPane::MouseMove(pane, event);
}

void MouseLeave(SView* view, const SInputEvent* event) {
    view->state &= u16(~kViewMouseOver);
    if (SScrollPane* pane = PaneOf(view)) UScrollPane::MouseLeave(pane, event);
}

void MouseWheel(SView* view, const SInputEvent* event) {
    if (SScrollPane* pane = PaneOf(view)) UScrollPane::HandleWheel(pane, event);
}

void KeyDown(SView* view, const SInputEvent* event) {
    if (SScrollPane* pane = PaneOf(view)) UScrollPane::HandleKey(pane, event);
}

void StateChanged(SView* view, u16, u16 now) {
    // Uses the new state handed in, not the one stored in the view, so the result does not depend
    // on when the caller stores it.
    if (SScrollPane* pane = PaneOf(view)) UScrollPane::SetDrawState(pane, DrawStateOf(now));
}

}  // namespace UScrollerView

namespace UView {

const SViewClass* GetScrollerViewClass() { return &kScrollerClass; }

SView* NewScrollerView(u32 instanceSize, SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags,
                       u8 paneBorder, u32 paneBackground) {
    if (instanceSize < sizeof(SScrollerView)) instanceSize = sizeof(SScrollerView);
    SView* view = BeginView(instanceSize, parent, rect, options, kTag);
    // Until it is dismissed, the guard disposes the half-made view if a later step, such as making
    // the pane, throws.
    UMemory::Guard undo([&view] { UView::DisposeView(&view); });
    view->state |= kViewFocusable;
    view->command = command;
    // The pane gets the view's address as its callback context, so the view must stay at this
    // address while the pane lives.
    reinterpret_cast<SScrollerView*>(view)->pane =
        UScrollPane::New(rect, paneFlags, paneBorder, paneBackground, &ScrollerPaneInvalidated, view);
    view->viewClass = &kScrollerClass;
    // The state bits were written directly above, without a StateChanged call, so the pane is
    // given its first draw state here.
    UScrollPane::SetDrawState(reinterpret_cast<SScrollerView*>(view)->pane, UScrollerView::DrawStateOf(view->state));
    undo.Dismiss();
    return view;
}

void ScrollerPaneInvalidated(void* view, const SRect* rect) { InvalidateRect(static_cast<SView*>(view), rect); }

void InvalidateScrollerContent(void* view, const SRect* rect) {
    if (SScrollPane* pane = AsScroller(view)->pane) UScrollPane::InvalidateContent(pane, rect);
}

// Adds the pane's content offset to the view's origin: a view at (100, 50) with content at (5,
// -200) gives (105, -150). Without a pane the result is the view's origin. Either output pointer
// may be null.
void GetScrollerContentOrigin(void* view, i32* x, i32* y) {
    SScrollerView* s = AsScroller(view);
    i32 vx = 0, vy = 0, cx = 0, cy = 0;
    GetOrigin(&s->header, &vx, &vy);
    if (s->pane) UScrollPane::GetContentOrigin(s->pane, &cx, &cy);
    if (x) *x = vx + cx;
    if (y) *y = vy + cy;
}

// The same sum for the top header strip, which has its own origin in the pane.
void GetScrollerHeaderOrigin(void* view, i32* x, i32* y) {
    SScrollerView* s = AsScroller(view);
    i32 vx = 0, vy = 0, hx = 0, hy = 0;
    GetOrigin(&s->header, &vx, &vy);
    if (s->pane) UScrollPane::GetPartOrigin(s->pane, kPartTopHeader, &hx, &hy);
    if (x) *x = vx + hx;
    if (y) *y = vy + hy;
}

void RevealScrollerRect(void* view, const SRect* rect, u32 flags) {
    if (SScrollPane* pane = AsScroller(view)->pane) UScrollPane::RevealRect(pane, rect, flags);
}

}  // namespace UView
