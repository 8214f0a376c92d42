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

void MouseDown(SView* view, const SInputEvent* event) { UViewPress::Press(view, event); }

void MouseUp(SView* view, const SInputEvent* event) {
    bool over = false;
    if (!UViewPress::Release(view, event, &over) || !over) return;
    const u32 code = (event->modifiers & kModAlt) ? 2 : 1;
    UView::SendMessage(view, view->command, code, 0, event->modifiers, event->button, 0);
}

void MouseEnter(SView* view, const SInputEvent*) { UViewPress::Enter(view); }
void MouseLeave(SView* view, const SInputEvent*) { UViewPress::Leave(view); }
void StateChanged(SView* view, u16, u16 now) { UViewPress::UpdateDimmed(view, now, false); }

constexpr SViewClass MakeButtonClass() {
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), UButtonView::kCode, sizeof(SButtonView));
    c.InitFromData = &UButtonView::InitFromData;
    c.Dispose = &UTitledView::Dispose;
    c.Draw = &Draw;
    c.MouseDown = &MouseDown;
    c.MouseUp = &MouseUp;
    c.MouseEnter = &MouseEnter;
    c.MouseLeave = &MouseLeave;
    c.StateChanged = &StateChanged;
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
    UViewPress::UpdateDimmed(view, view->state, false);
    if (!data || length < 12 || !UTitledView::ReadTitle(view, data, length, 11)) return;
    if (data[10] & 0x1) view->classFlags |= kViewFlagAlternate;
}

}  // namespace UButtonView

namespace UView {

SView* NewButton(SView* parent, const SRect* rect, u32 options, u32 command, const SPString* title, SFontDesc font) {
    SView* view = BeginView(sizeof(SButtonView), parent, rect, options, kTag);
    view->command = command;
    view->viewClass = &kButtonClass;
    UMemory::Guard drop([&view] { DisposeView(&view); });
    UTitledView::Adopt(view, title, font);
    drop.Dismiss();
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
