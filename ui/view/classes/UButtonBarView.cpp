/*
 * Wraps a button bar in a view by passing nearly every class slot straight to the bar.
 * InitFromData makes the bar and gives it three callbacks, all with the view as context, so calls
 * run both ways: events and bounds go down to the bar, while repaints, origin queries and messages
 * come back through UViewRelay. The slots use the bar without a null test, so InitFromData has to
 * run before them.
 */
#include "ui/view/classes/UButtonBarView.h"

#include "core/UError.h"
#include "ui/models/UButtonBar.h"
#include "ui/view/UViewRelay.h"

namespace {

constexpr u32 kTag = ModuleTag("VBB");

SButtonBarView* Fields(SView* view) { return reinterpret_cast<SButtonBarView*>(view); }
SButtonBar* Bar(SView* view) { return Fields(view)->bar; }

// The class data is ignored. A second call finds the bar in place and returns, so the first bar is
// not leaked and its callbacks stay as they were.
void InitFromData(SView* view, const u8*, u32, u8) {
    SButtonBarView* f = Fields(view);
    if (f->bar) return;
    f->bar = UButtonBar::New(&view->bounds);
    UButtonBar::SetInvalidateCallback(f->bar, &UViewRelay::Invalidate, view);
    UButtonBar::SetGetOriginCallback(f->bar, &UViewRelay::GetOrigin, view);
    UButtonBar::SetNotifyCallback(f->bar, &UViewRelay::Forward, view);
}

void Dispose(SView* view) { UButtonBar::Dispose(&Fields(view)->bar); }

// Only a new bottom keeps the layout; any other change lays the items out again.
void BoundsChanged(SView* view, const SRect*, const SRect* now) { UButtonBar::SetBounds(Bar(view), now); }

void Draw(SView* view, SImagePort* image, const SRect* clip, uptr) {
    // A null clip means the whole view is drawn.
    UButtonBar::Draw(Bar(view), image, clip ? clip : &view->bounds);
}

void MouseDown(SView* view, const SInputEvent* event) { UButtonBar::MouseDown(Bar(view), event); }
void MouseUp(SView* view, const SInputEvent* event) { UButtonBar::MouseUp(Bar(view), event); }
void MouseMove(SView* view, const SInputEvent* event) { UButtonBar::MouseMove(Bar(view), event); }
void MouseEnter(SView* view, const SInputEvent* event) { UButtonBar::MouseEnter(Bar(view), event); }
void MouseLeave(SView* view, const SInputEvent* event) { UButtonBar::MouseLeave(Bar(view), event); }
void MouseWheel(SView* view, const SInputEvent* event) { UButtonBar::MouseWheel(Bar(view), event); }

bool DragEnter(SView* view, const SInputEvent* event) {
    // The flag is set whatever the bar answers, so it stays on even when the bar returns false;
    // DragLeave clears it.
    view->state |= kViewDragOver;
    return UButtonBar::StartHoverTracking(Bar(view), event);
}

bool DragOver(SView* view, const SInputEvent* event) { return UButtonBar::TrackMouse(Bar(view), event); }

void DragLeave(SView* view, const SInputEvent*) {
    view->state &= u16(~kViewDragOver);
    UButtonBar::ClearHover(Bar(view));
}

bool Drop(SView* view, const SInputEvent* event) { return UButtonBar::ReleaseHover(Bar(view), event); }

constexpr SViewClass MakeButtonBarClass() {
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), UButtonBarView::kCode, sizeof(SButtonBarView));
    c.InitFromData = &InitFromData;
    c.Dispose = &Dispose;
    c.BoundsChanged = &BoundsChanged;
    c.Draw = &Draw;
    c.MouseDown = &MouseDown;
    c.MouseUp = &MouseUp;
    c.MouseEnter = &MouseEnter;
    c.MouseMove = &MouseMove;
    c.MouseLeave = &MouseLeave;
    c.MouseWheel = &MouseWheel;
    c.DragEnter = &DragEnter;
    c.DragOver = &DragOver;
    c.DragLeave = &DragLeave;
    c.Drop = &Drop;
    return c;
}

constexpr SViewClass kButtonBarClass = MakeButtonBarClass();

}  // namespace

namespace UButtonBarView {

const SViewClass* GetClass() { return &kButtonBarClass; }

// Recognizes the view by its Dispose slot and not by its class code, so a class with another code
// that keeps this Dispose is accepted too. A view whose bar has not been made yet raises the same
// error as one of a foreign class.
SButtonBar* ButtonBarOf(SView* view) {
    UView::Check(view, kTag);
    if (!view->viewClass || view->viewClass->Dispose != &Dispose || !Fields(view)->bar)
        UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return Fields(view)->bar;
}

}  // namespace UButtonBarView

namespace UView {

void RegisterButtonBarView() { RegisterClass(&kButtonBarClass); }

SView* NewButtonBarView(SView* parent, const SRect* rect, u32 options) {
    return NewViewOfClass(&kButtonBarClass, parent, rect, options, kTag);
}

}  // namespace UView
