/*
 * Wraps a password box in a focusable view. InitFromData makes the box; the slots then pass it
 * bounds, keys and drawing, and translate the view's state into the box's own bits. A key goes to
 * the box first and is reported to the owner afterwards, so an owner that reads the box on the
 * message finds the key already handled.
 */
#include "ui/view/classes/UPasswordView.h"

#include "core/UError.h"
#include "ui/models/UPasswordBox.h"
#include "ui/view/UViewRelay.h"

namespace {

constexpr u32 kTag = ModuleTag("VPW");
constexpr u32 kMessageKey = 3;

SPasswordView* Fields(SView* view) { return reinterpret_cast<SPasswordView*>(view); }

// The enabled bit is inverted and the focused bit carried over: enabled with focus gives
// kPasswordFocused alone, disabled with focus gives both bits.
u8 DrawBits(u16 state) {
    return u8(((state & kViewEnabled) ? 0 : kPasswordDisabled) | ((state & kViewFocused) ? kPasswordFocused : 0));
}

void InitFromData(SView* view, const u8*, u32, u8) {
    view->state |= kViewFocusable;
    SPasswordView* f = Fields(view);
    if (f->box) return;
    f->box = UPasswordBox::New(&view->bounds, &UViewRelay::Invalidate, view);
    // The box starts with the view's present state, as StateChanged brings it only later changes.
    UPasswordBox::SetState(f->box, DrawBits(view->state));
}

void Dispose(SView* view) { UPasswordBox::Dispose(&Fields(view)->box); }   // wipes the secret

void BoundsChanged(SView* view, const SRect*, const SRect* now) { UPasswordBox::SetBounds(Fields(view)->box, now); }

void Draw(SView* view, SImagePort* image, const SRect*, uptr) { UPasswordBox::Draw(Fields(view)->box, image); }

void KeyDown(SView* view, const SInputEvent* event) {
    UPasswordBox::HandleKey(Fields(view)->box, event);
    // The view may have gone while the box handled the key; then nothing is marked or sent.
    if (view->magic != kViewMagic) return;
    // Every key counts, changed value or not: owners watching for typing see each one.
    view->state |= kViewChanged;
    // Sent last, since the receiver may dispose of the view. Without a command the key still marks
    // the view changed.
    if (view->command) UView::SendMessage(view, view->command, kMessageKey, 0, 0, 0, 0);
}

void StateChanged(SView* view, u16, u16 now) { UPasswordBox::SetState(Fields(view)->box, DrawBits(now)); }

constexpr SViewClass MakePasswordClass() {
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), UPasswordView::kCode, sizeof(SPasswordView));
    c.InitFromData = &InitFromData;
    c.Dispose = &Dispose;
    c.BoundsChanged = &BoundsChanged;
    c.Draw = &Draw;
    c.KeyDown = &KeyDown;
    c.StateChanged = &StateChanged;
    return c;
}

constexpr SViewClass kPasswordClass = MakePasswordClass();

}  // namespace

namespace UPasswordView {

const SViewClass* GetClass() { return &kPasswordClass; }

SPasswordBox* BoxOf(SView* view) {
    UView::Check(view, kTag);
    // Matching on the Dispose slot also admits other class tables that keep this Dispose; a view
    // whose box is not made yet is refused.
    if (!view->viewClass || view->viewClass->Dispose != &Dispose || !Fields(view)->box)
        UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return Fields(view)->box;
}

}  // namespace UPasswordView

namespace UView {

void RegisterPasswordView() { RegisterClass(&kPasswordClass); }

SView* NewPasswordView(SView* parent, const SRect* rect, u32 options) {
    return NewViewOfClass(&kPasswordClass, parent, rect, options, kTag);
}

}  // namespace UView
