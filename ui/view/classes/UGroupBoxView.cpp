/*
 * Draws a titled frame through the theme and supplies the class table that tells the view system
 * how. Title, font and disposal go to UTitledView's slots, which leaves record parsing and drawing
 * to this code. A view is filled either from a class-data record or by the creator, and Draw then
 * passes its fields to the theme.
 */
#include "ui/view/classes/UGroupBoxView.h"

#include "core/UMemory.h"
#include "graphics/appearance/UThemeDraw.h"

namespace {

constexpr u32 kTag = ModuleTag("VL");

void InitFromData(SView* view, const u8* data, u32 length, u8) {
    // The title's length byte sits at offset 11, so the shortest usable record is 12 bytes. If the
    // title can't be read, the style stays as it was.
    if (!data || length < 12 || !UTitledView::ReadTitle(view, data, length, 11)) return;
    reinterpret_cast<SGroupBoxView*>(view)->style = data[10];
}

void Draw(SView* view, SImagePort* image, const SRect*, uptr) {
    auto* g = reinterpret_cast<SGroupBoxView*>(view);
    SThemeLabelInfo info = {};
    info.state = g->style;
    info.font = g->font;
    info.text = UTitledView::TitleText(view, &info.length);
    UThemeDraw::DrawGroupBox(image, &view->bounds, &info);
}

constexpr SViewClass MakeGroupBoxClass() {
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), UGroupBoxView::kCode, sizeof(SGroupBoxView));
    c.InitFromData = &InitFromData;
    c.Dispose = &UTitledView::Dispose;
    c.Draw = &Draw;
    c.SetFont = &UTitledView::SetFont;
    c.GetFont = &UTitledView::GetFont;
    c.SetText = &UTitledView::SetText;
    c.GetText = &UTitledView::GetText;
    return c;
}

constexpr SViewClass kGroupBoxClass = MakeGroupBoxClass();

}  // namespace

namespace UGroupBoxView {
const SViewClass* GetClass() { return &kGroupBoxClass; }
}  // namespace UGroupBoxView

namespace UView {

void RegisterGroupBox() { RegisterClass(&kGroupBoxClass); }

SView* NewGroupBox(SView* parent, const SRect* rect, u32 options, u8 style, const SPString* title, SFontDesc font) {
    SView* view = BeginView(sizeof(SGroupBoxView), parent, rect, options, kTag);
    reinterpret_cast<SGroupBoxView*>(view)->style = style;
    view->viewClass = &kGroupBoxClass;
    // Armed after the class is set, so a failure in Adopt disposes a view that already has its
    // Dispose slot.
    UMemory::Guard drop([&view] { DisposeView(&view); });
    UTitledView::Adopt(view, title, font);
    drop.Dismiss();
    return view;
}

}  // namespace UView
