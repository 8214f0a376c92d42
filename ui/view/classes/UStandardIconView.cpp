/*
 * Shows one numbered picture inside the view's bounds. The number comes from class data through
 * InitFromData or from NewStandardIconView, and Draw reads it again at each paint, so the view
 * holds nothing that needs releasing.
 */
#include "ui/view/classes/UStandardIconView.h"

#include "core/UWire.h"
#include "graphics/appearance/UThemeDraw.h"

namespace {

constexpr u32 kTag = ModuleTag("VI");

void InitFromData(SView* view, const u8* data, u32 length, u8) {
    // A null or shorter record leaves picture as it was and raises no error.
    if (data && length >= 4) reinterpret_cast<SStandardIconView*>(view)->picture = UWire::GetU32(data);
}

void Draw(SView* view, SImagePort* image, const SRect*, uptr) {
    UThemeDraw::DrawPicture(reinterpret_cast<SStandardIconView*>(view)->picture, image, &view->bounds,
                            UStandardIconView::kDrawFlags, 0, UThemeDraw::GetThemeColor(UStandardIconView::kTintColor));
}

constexpr SViewClass MakeStandardIconClass() {
    // The size must be that of the whole struct, because the slots cast the SView to it to reach
    // picture.
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), UStandardIconView::kCode, sizeof(SStandardIconView));
    c.InitFromData = &InitFromData;
    c.Draw = &Draw;
    return c;
}

constexpr SViewClass kStandardIconClass = MakeStandardIconClass();

}  // namespace

namespace UStandardIconView {
const SViewClass* GetClass() { return &kStandardIconClass; }
}  // namespace UStandardIconView

namespace UView {

SView* NewStandardIconView(SView* parent, const SRect* rect, u32 options, u32 picture) {
    SView* view = BeginView(sizeof(SStandardIconView), parent, rect, options, kTag);
    reinterpret_cast<SStandardIconView*>(view)->picture = picture;
    view->viewClass = &kStandardIconClass;
    return view;
}

}  // namespace UView
