#pragma once
// "SIKN", the standard icon view: one of the appearance's numbered pictures, centred, its
// one-colour pictures in the text colour (theme colour 5). Built in: layouts find it unregistered.
// Class data: the picture number (u32).
#include "ui/view/UView.h"

struct SStandardIconView {
    SView header;
    u32 picture;                   // 0 to 191
};

namespace UStandardIconView {
constexpr u32 kCode = FourCC("SIKN");
constexpr u32 kDrawFlags = 0x100030;   // centred, one-colour pictures in the tint
constexpr u32 kTintColor = 5;
const SViewClass* GetClass();
}  // namespace UStandardIconView

namespace UView {
SView* NewStandardIconView(SView* parent, const SRect* rect, u32 options, u32 picture);
}  // namespace UView
