/*
 * Turns mouse events over its area into command messages and paints nothing. One option bit
 * decides whether the button answers a single click on release or a double click on press, so a
 * button does one or the other. The enter and leave handlers keep the hover bit in the view's
 * state, and the release handler depends on it.
 */
#include "ui/view/classes/UInvisibleButtonView.h"

#include "core/UWire.h"
#include "platform/UWindowInput.h"

namespace {

constexpr u32 kTag = ModuleTag("VB");

u32 OptionsOf(const SView* view) { return reinterpret_cast<const SInvisibleButtonView*>(view)->options; }

void InitFromData(SView* view, const u8* data, u32 length, u8) {
    // Shorter data leaves the options untouched.
    if (data && length >= 8) reinterpret_cast<SInvisibleButtonView*>(view)->options = UWire::GetU32(data);
}

void Draw(SView*, SImagePort*, const SRect*, uptr) {}

void MouseDown(SView* view, const SInputEvent* event) {
    if ((OptionsOf(view) & kInvisibleDoubleClick) && (event->modifiers & kModDoubleClick))
        UView::SendMessage(view, view->command, 5, 0, event->modifiers, 0, 0);
}

void MouseUp(SView* view, const SInputEvent* event) {
    // The release counts only while the pointer is over the view, so dragging off before letting
    // go gives up the click.
    if (!(OptionsOf(view) & kInvisibleDoubleClick) && (view->state & kViewMouseOver))
        UView::SendMessage(view, view->command, 1, 0, event->modifiers, 0, 0);
}

void MouseEnter(SView* view, const SInputEvent* event) {
    // The bit is kept whether or not entering is reported; without it MouseUp would ignore every
    // click.
    view->state |= kViewMouseOver;
    if (OptionsOf(view) & kInvisibleReportEnter) UView::SendMessage(view, view->command, 13, 0, event->modifiers, 0, 0);
}

void MouseLeave(SView* view, const SInputEvent* event) {
    // Cleared before the report, so a handler sees the pointer as gone.
    view->state &= u16(~kViewMouseOver);
    if (OptionsOf(view) & kInvisibleReportLeave) UView::SendMessage(view, view->command, 14, 0, event->modifiers, 0, 0);
}

constexpr SViewClass MakeInvisibleClass() {
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), UInvisibleButtonView::kCode, sizeof(SInvisibleButtonView));
    c.InitFromData = &InitFromData;
    c.Draw = &Draw;
    c.MouseDown = &MouseDown;
    c.MouseUp = &MouseUp;
    c.MouseEnter = &MouseEnter;
    c.MouseLeave = &MouseLeave;
    return c;
}

constexpr SViewClass kInvisibleClass = MakeInvisibleClass();

}  // namespace

namespace UInvisibleButtonView {
const SViewClass* GetClass() { return &kInvisibleClass; }
}  // namespace UInvisibleButtonView

namespace UView {

void RegisterInvisibleButton() { RegisterClass(&kInvisibleClass); }

SView* NewInvisibleButton(SView* parent, const SRect* rect, u32 options, u32 command, u32 buttonOptions) {
    SView* view = BeginView(sizeof(SInvisibleButtonView), parent, rect, options, kTag);
    view->command = command;
    reinterpret_cast<SInvisibleButtonView*>(view)->options = buttonOptions;
    view->viewClass = &kInvisibleClass;
    return view;
}

}  // namespace UView
