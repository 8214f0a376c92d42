#pragma once
// "SEPR", the separator: the theme's separator line, vertical when the bounds are taller than wide.
// No class data.
#include "ui/view/UView.h"

namespace USeparatorView {
constexpr u32 kCode = FourCC("SEPR");
const SViewClass* GetClass();
}  // namespace USeparatorView

namespace UView {
void RegisterSeparator();
SView* NewSeparator(SView* parent, const SRect* rect, u32 options);
}  // namespace UView
