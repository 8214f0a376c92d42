/*
 * Paints a framed swatch that compares two colours. The chooser makes the view with NewPickerView
 * and feeds it through SetColors, which asks for a repaint only on a real change; DrawPickerView,
 * reached through the class table, then paints from the two stored colours.
 */
#include "ui/view/classes/UColorPickerView.h"

#include "core/UError.h"
#include "graphics/UImage.h"

namespace {

constexpr u32 kTag = ModuleTag("VK");
constexpr i32 kFrameWidth = 2;

constexpr SViewClass MakePickerClass() {
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), UColorPickerView::kCode, sizeof(SColorPickerView));
    c.Draw = &UColorChooser::DrawPickerView;
    return c;
}

constexpr SViewClass kPickerClass = MakePickerClass();

SColorPickerView* Checked(SView* view) {
    UView::Check(view, kTag);
    if (view->viewClass != &kPickerClass) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return reinterpret_cast<SColorPickerView*>(view);
}

}  // namespace

namespace UColorPickerView {

const SViewClass* GetClass() { return &kPickerClass; }

bool SetColors(SView* view, SColor newColor, SColor oldColor) {
    SColorPickerView* p = Checked(view);
    if (p->newColor == newColor && p->oldColor == oldColor) return false;
    p->newColor = newColor;
    p->oldColor = oldColor;
    UView::InvalidateRect(view, &view->bounds);
    return true;
}

}  // namespace UColorPickerView

namespace UColorChooser {

SView* NewPickerView(SView* parent, const SRect* rect, u32 options) {
    SView* view = UView::BeginView(sizeof(SColorPickerView), parent, rect, options, kTag);
    // Neither colour is set here, so the initial zeros come from BeginView. Without this class
    // SetColors would raise InvalidObject.
    view->viewClass = &kPickerClass;
    return view;
}

void DrawPickerView(SView* view, SImagePort* image, const SRect*, uptr) {
    const SColorPickerView* p = reinterpret_cast<const SColorPickerView*>(view);
    const SRect& b = view->bounds;
    UImage::SetPenColor(image, UColor::kBlack);
    UImage::FrameBox(image, b.left, b.top, b.right, b.bottom, kFrameWidth);
    const i32 top = b.top + kFrameWidth, bottom = b.bottom - kFrameWidth;
    const i32 left = b.left + kFrameWidth, right = b.right - kFrameWidth;
    // A view up to four pixels wide or high has no room inside the frame: width 4 gives left 2 and
    // right 2.
    if (left >= right || top >= bottom) return;
    if (p->newColor == p->oldColor) {
        UImage::FillBoxColor(image, left, top, right, bottom, p->newColor);
        return;
    }
    // Bounds from 0 to 21 give top 2, bottom 19 and middle 10: eight rows of the new colour, nine
    // of the old. Both fills share the middle edge, so no gap shows.
    const i32 middle = (top + bottom) / 2;
    UImage::FillBoxColor(image, left, top, right, middle, p->newColor);
    UImage::FillBoxColor(image, left, middle, right, bottom, p->oldColor);
}

}  // namespace UColorChooser
