/*
 * Draws the theme's separator line across the view's bounds; Draw is the one slot changed from the
 * plain class table, and registered and code-made separators share that table.
 */
#include "ui/view/classes/USeparatorView.h"

#include "graphics/appearance/UThemeDraw.h"

namespace {

constexpr u32 kTag = ModuleTag("VL");

void Draw(SView* view, SImagePort* image, const SRect*, uptr) { UThemeDraw::DrawSeparator(image, &view->bounds); }

constexpr SViewClass MakeSeparatorClass() {
    // The plain record is large enough, because drawing reads nothing but the bounds.
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), USeparatorView::kCode, sizeof(SPlainView));
    c.Draw = &Draw;
    return c;
}

constexpr SViewClass kSeparatorClass = MakeSeparatorClass();

}  // namespace

namespace USeparatorView {
const SViewClass* GetClass() { return &kSeparatorClass; }
}  // namespace USeparatorView

namespace UView {

void RegisterSeparator() { RegisterClass(&kSeparatorClass); }

SView* NewSeparator(SView* parent, const SRect* rect, u32 options) {
    SView* view = BeginView(sizeof(SPlainView), parent, rect, options, kTag);
    view->viewClass = &kSeparatorClass;
    return view;
}

}  // namespace UView
