#pragma once
// "KLRK", the colour swatch of the colour chooser: a black frame two pixels wide around a new and
// an old colour, the new one in the upper half when they differ. Made by the chooser only (no
// resource form, not registered).
#include "ui/view/UView.h"

struct SColorPickerView {
    SView header;
    SColor newColor;
    SColor oldColor;
};

namespace UColorPickerView {
constexpr u32 kCode = FourCC("KLRK");
const SViewClass* GetClass();
// Both colours; the view is redrawn only when one changed. Returns true when one changed.
bool SetColors(SView* view, SColor newColor, SColor oldColor);
}  // namespace UColorPickerView

namespace UColorChooser {
SView* NewPickerView(SView* parent, const SRect* rect, u32 options);   // both colours 0
void DrawPickerView(SView* view, SImagePort* image, const SRect* clip, uptr argument);
}  // namespace UColorChooser
