/*
 * Draws a push button and turns a completed click into a command message. The press state lives in
 * classFlags, which UViewPress keeps through the mouse slots and Draw hands to the theme as it is,
 * while UTitledView looks after the title and font. A button comes either from layout data through
 * InitFromData or from code through NewButton, and both set the dimmed flag from the view's state.
 */
#include "ui/view/classes/UButtonView.h"

#include "core/UError.h"
#include "core/UMemory.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UWindowInput.h"
#include "ui/view/classes/UViewPress.h"

namespace {

constexpr u32 kTag = ModuleTag("VB");

void Draw(SView* view, SImagePort* image, const SRect*, uptr) {
    SThemeLabelInfo info = {};
    info.state = view->classFlags;
    info.font = reinterpret_cast<SButtonView*>(view)->font;
    info.text = UTitledView::TitleText(view, &info.length);
    UThemeDraw::DrawPushButton(image, &view->bounds, &info);
}

void MouseUp(SView* view, const SInputEvent* event) {
    if (!UViewPress::Clicked(view, event)) return;
    const u32 code = (event->modifiers & kModAlt) ? 2 : 1;
    UView::SendMessage(view, view->command, code, 0, event->modifiers, event->button, 0);
}

constexpr SViewClass MakeButtonClass() {
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), UButtonView::kCode, sizeof(SButtonView));
    c.InitFromData = &UButtonView::InitFromData;
    c.Dispose = &UTitledView::Dispose;
    c.Draw = &Draw;
    c.MouseDown = &UViewPress::MouseDown;
    c.MouseUp = &MouseUp;
    c.MouseEnter = &UViewPress::MouseEnter;
    c.MouseLeave = &UViewPress::MouseLeave;
    c.StateChanged = &UViewPress::StateChanged;
    c.SetFont = &UTitledView::SetFont;
    c.GetFont = &UTitledView::GetFont;
    c.SetText = &UTitledView::SetText;
    c.GetText = &UTitledView::GetText;
    return c;
}

constexpr SViewClass kButtonClass = MakeButtonClass();

}  // namespace

namespace UButtonView {

const SViewClass* GetClass() { return &kButtonClass; }

void InitFromData(SView* view, const u8* data, u32 length, u8) {
    // Runs before the data is looked at, so a button with missing or short data still gets the
    // right dimming.
    UViewPress::UpdateDimmed(view, view->state, false);
    // 12 bytes is the least that holds the flags byte at offset 10 and the title's length byte at
    // 11. If the title cannot be read, the flags byte is ignored as well.
    if (!data || length < 12 || !UTitledView::ReadTitle(view, data, length, 11)) return;
    if (data[10] & 0x1) view->classFlags |= kViewFlagAlternate;
}

}  // namespace UButtonView

namespace UView {

SView* NewButton(SView* parent, const SRect* rect, u32 options, u32 command, const SPString* title, SFontDesc font) {
    SView* view = BeginView(sizeof(SButtonView), parent, rect, options, kTag);
    view->command = command;
    // Set before the guard, so a throw in Adopt disposes a view that already has its class.
    view->viewClass = &kButtonClass;
    UMemory::Guard drop([&view] { DisposeView(&view); });
    UTitledView::Adopt(view, title, font);
    drop.Dismiss();
    // Both bits of 0x12 must be on for an undimmed button: state 0x13 passes, while 0x10 gives
    // 0x10 and is dimmed.
    if ((view->state & 0x12) != 0x12) view->classFlags |= kViewFlagDimmed;
    return view;
}

void SetButtonDefault(SView* view, bool ring) {
    Check(view, kTag);
    const u8 flags = ring ? u8(view->classFlags | kViewFlagAlternate) : u8(view->classFlags & ~kViewFlagAlternate);
    if (flags == view->classFlags) return;
    view->classFlags = flags;
    UViewPress::Invalidate(view);
}

}  // namespace UView
