#pragma once
// "BOX!", the group box: a titled frame drawn by the theme in one of its box styles. Class data:
// 10 reserved bytes, the style byte, the length-prefixed title.
#include "ui/view/classes/UTitledView.h"

struct SGroupBoxView {
    SView header;
    SPString* title;
    SFontDesc font;
    u8 style;
};

namespace UGroupBoxView {
constexpr u32 kCode = FourCC("BOX!");
const SViewClass* GetClass();
}  // namespace UGroupBoxView

namespace UView {
void RegisterGroupBox();
SView* NewGroupBox(SView* parent, const SRect* rect, u32 options, u8 style, const SPString* title, SFontDesc font);
}  // namespace UView
