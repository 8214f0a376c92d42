#pragma once
// "PBBR", the button bar view: hosts a button bar (a row of titled buttons, one of them current,
// as the tabs of a window) and routes its bounds, drawing, mouse and drags to it. The bar's
// messages (its item menu's choices) go up with word 1 the view and word 2 its id. Owners add
// items and read the current one through the bar. No class data: the bar is made in InitFromData,
// so a layout record works as well as the creator.
#include "ui/view/UView.h"

struct SButtonBar;

struct SButtonBarView {
    SView header;
    SButtonBar* bar;               // owned; its bounds follow the view's
};

namespace UButtonBarView {
constexpr u32 kCode = FourCC("PBBR");
const SViewClass* GetClass();
SButtonBar* ButtonBarOf(SView* view);   // 0x10019 unless a live button bar view
}  // namespace UButtonBarView

namespace UView {
void RegisterButtonBarView();
SView* NewButtonBarView(SView* parent, const SRect* rect, u32 options);
}  // namespace UView
