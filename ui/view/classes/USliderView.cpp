/*
 * Turns pointer positions into a value by asking the theme, which also draws the slider from the
 * same InfoOf data. A press stores the grab offset, moves reuse it while the pressed flag is set,
 * and the release ends the drag. Press and move both go through Change, which stores the value,
 * repaints and reports.
 */
#include "ui/view/classes/USliderView.h"

#include "core/UWire.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UWindowInput.h"
#include "ui/view/classes/UViewPress.h"

namespace {

constexpr u32 kTag = ModuleTag("VSL");

SSliderView* AsSlider(SView* view) { return reinterpret_cast<SSliderView*>(view); }

SThemeSliderInfo InfoOf(SView* view) {
    const SSliderView* s = AsSlider(view);
    return {view->classFlags, s->value, s->maximum, 0};
}

// Stores a new value; the first change since the owner cleared 0x1000 is reported.
void Change(SView* view, u32 value, u32 modifiers) {
    SSliderView* s = AsSlider(view);
    if (value == s->value) return;
    s->value = value;
    UViewPress::Invalidate(view);
    // The value is already stored and repainted here, so only the message is held back. If a drag
    // goes 10, 11, 12, 13 and the owner has not cleared the bit, one message is sent and the owner
    // then reads 13.
    if (view->state & kViewChanged) return;
    // Set before sending, so that a handler which clears the bit while reading the value is not
    // overruled afterwards.
    view->state |= kViewChanged;
    UView::SendMessage(view, view->command, 3, 0, modifiers, 0, 0);
}

void InitFromData(SView* view, const u8* data, u32 length, u8) {
    // Comes before the length check, so it also runs for a slider without usable data.
    UViewPress::UpdateDimmed(view, view->state, false);
    if (!data || length < USliderView::kDataSize) return;
    UWire::Reader in(data, length, kTag);
    SSliderView* s = AsSlider(view);
    s->value = in.U32();
    s->maximum = in.U32();
    // Two 4-byte values and 3 skipped bytes put the flags at byte 11, the last of the 12 required.
    in.Skip(3);
    if (in.U8() & USliderView::kDataLargeThumb) view->classFlags |= kClassFlagAlternate;
}

void Draw(SView* view, SImagePort* image, const SRect*, uptr) {
    const SThemeSliderInfo info = InfoOf(view);
    UThemeDraw::DrawSlider(image, &view->bounds, &info);
}

void MouseDown(SView* view, const SInputEvent* event) {
    if (!UViewPress::Press(view, event)) return;
    const SThemeSliderInfo info = InfoOf(view);
    const SPoint p = {event->x, event->y};
    u32 value = 0;
    // One theme call gives both the grab offset and the value at the point, measured against the
    // value before the press.
    AsSlider(view)->grabOffset = UThemeDraw::GetSliderGrabOffset(&view->bounds, &info, &p, &value);
    Change(view, value, event->modifiers);
    if (view->magic != kViewMagic) return;   // the handler may have closed the window
    UThemeDraw::TrackingHook();               // 0x15
}

void MouseMove(SView* view, const SInputEvent* event) {
    if (!(view->classFlags & kViewFlagPressed)) return;
    const SThemeSliderInfo info = InfoOf(view);
    const SPoint p = {event->x, event->y};
    Change(view, UThemeDraw::GetSliderValueAtPoint(&view->bounds, &info, &p, AsSlider(view)->grabOffset),
           event->modifiers);
}

void MouseUp(SView* view, const SInputEvent* event) {
    if (UViewPress::Release(view, event, nullptr)) UThemeDraw::SliderTrackingHook();
}

constexpr SViewClass MakeSliderClass() {
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), USliderView::kCode, sizeof(SSliderView));
    c.InitFromData = &InitFromData;
    c.Draw = &Draw;
    c.MouseDown = &MouseDown;
    c.MouseMove = &MouseMove;
    c.MouseUp = &MouseUp;
    c.StateChanged = &UViewPress::StateChanged;
    return c;
}

constexpr SViewClass kSliderClass = MakeSliderClass();

}  // namespace

namespace USliderView {
const SViewClass* GetClass() { return &kSliderClass; }
}  // namespace USliderView

namespace UView {

void RegisterSlider() { RegisterClass(&kSliderClass); }

SView* NewSlider(SView* parent, const SRect* rect, u32 options, u32 command, u32 value, u32 maximum) {
    SView* view = BeginView(sizeof(SSliderView), parent, rect, options, kTag);
    view->command = command;
    SSliderView* s = AsSlider(view);
    // Written directly and not through Change, so the starting value sends no message.
    s->value = value;
    s->maximum = maximum;
    view->viewClass = &kSliderClass;
    UViewPress::UpdateDimmed(view, view->state, false);
    return view;
}

}  // namespace UView
