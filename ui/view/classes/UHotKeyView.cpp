/*
 * Wraps a hot-key control in a view: the view's slots pass bounds, drawing, keys, clicks and state
 * on to the control, and the control calls back for redrawing, its origin and edits. The control
 * is made in InitFromData, which has to run before the other slots since they use the control
 * untested. An edit by the user comes back through Edited, which marks the view and tells the
 * owner.
 */
#include "ui/view/classes/UHotKeyView.h"

#include "core/UError.h"
#include "ui/models/UHotKeyControl.h"
#include "ui/view/UViewRelay.h"

namespace {

constexpr u32 kTag = ModuleTag("VHK");

SHotKeyView* Fields(SView* view) { return reinterpret_cast<SHotKeyView*>(view); }

// Translates view state into the control's own bits, where 0x02 means not enabled. An enabled,
// focused view gives 0x04; a disabled one without the focus gives 0x02.
u8 DrawBits(u16 state) { return u8(((state & kViewEnabled) ? 0 : 0x02) | ((state & kViewFocused) ? 0x04 : 0)); }

// A change the user made marks the field and, with a command, sends code 3, as the other fields do.
void Edited(void* context) {
    SView* view = static_cast<SView*>(context);
    // The context is an untyped pointer, so the magic is compared before anything in the view is
    // changed.
    if (view->magic != kViewMagic) return;
    view->state |= kViewChanged;
    if (view->command) UView::SendMessage(view, view->command, UHotKeyView::kMessageChanged, 0, 0, 0, 0);
}

void InitFromData(SView* view, const u8*, u32, u8) {
    view->state |= kViewFocusable;
    SHotKeyView* f = Fields(view);
    // A second call keeps the control already there, with its recorded key and callbacks, and
    // doesn't leak it by making another.
    if (f->control) return;
    f->control = UHotKeyControl::New(&view->bounds);
    UHotKeyControl::SetChangedCallback(f->control, &UViewRelay::Invalidate, view);
    UHotKeyControl::SetGetOriginCallback(f->control, &UViewRelay::GetOrigin, view);
    UHotKeyControl::SetEditedCallback(f->control, &Edited, view);
    // The control doesn't watch the view, so it is given the current state once here and later
    // through StateChanged.
    UHotKeyControl::SetState(f->control, DrawBits(view->state));
}

void Dispose(SView* view) { UHotKeyControl::Dispose(&Fields(view)->control); }   // its menu with it

void BoundsChanged(SView* view, const SRect*, const SRect* now) { UHotKeyControl::SetBounds(Fields(view)->control, now); }

void Draw(SView* view, SImagePort* image, const SRect*, uptr) { UHotKeyControl::Draw(Fields(view)->control, image); }

void KeyDown(SView* view, const SInputEvent* event) { UHotKeyControl::HandleKey(Fields(view)->control, event); }

// The control opens its menu for a context click only.
void MouseDown(SView* view, const SInputEvent* event) {
    UView::DefaultMouseDown(view, event);
    UHotKeyControl::ShowMenu(Fields(view)->control, event);
}

void StateChanged(SView* view, u16, u16 now) { UHotKeyControl::SetState(Fields(view)->control, DrawBits(now)); }

constexpr SViewClass MakeHotKeyClass() {
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), UHotKeyView::kCode, sizeof(SHotKeyView));
    c.InitFromData = &InitFromData;
    c.Dispose = &Dispose;
    c.BoundsChanged = &BoundsChanged;
    c.Draw = &Draw;
    c.MouseDown = &MouseDown;
    c.KeyDown = &KeyDown;
    c.StateChanged = &StateChanged;
    c.flags = kClassTakesEveryKey;
    return c;
}

constexpr SViewClass kHotKeyClass = MakeHotKeyClass();

}  // namespace

namespace UHotKeyView {

const SViewClass* GetClass() { return &kHotKeyClass; }

SHotKeyControl* ControlOf(SView* view) {
    UView::Check(view, kTag);
    // The class is recognised by its Dispose slot, which is this file's own function. The control
    // is tested too, because a view whose InitFromData hasn't run has none to return.
    if (!view->viewClass || view->viewClass->Dispose != &Dispose || !Fields(view)->control)
        UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return Fields(view)->control;
}

}  // namespace UHotKeyView

namespace UView {

void RegisterHotKeyView() { RegisterClass(&kHotKeyClass); }

SView* NewHotKeyView(SView* parent, const SRect* rect, u32 options) {
    return NewViewOfClass(&kHotKeyClass, parent, rect, options, kTag);
}

}  // namespace UView
