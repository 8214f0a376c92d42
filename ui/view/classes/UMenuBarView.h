#pragma once
// "MBAR", the menu bar view: hosts a menu bar engine and routes its bounds, drawing and mouse to it.
// A chosen item goes up as the engine gave it, with word 0 = 0, word 1 the view and word 2 its id
// (word 5 the title's index). Owners give the titles and the BuildMenu callback to the engine. No
// class data: the engine is made in InitFromData, so a layout record works as well as the creator.
#include "ui/view/UView.h"

struct SMenuBar;

struct SMenuBarView {
    SView header;
    SMenuBar* bar;                 // owned; its bounds follow the view's
    u32 unused;
};

namespace UMenuBarView {
constexpr u32 kCode = FourCC("MBAR");
const SViewClass* GetClass();
SMenuBar* MenuBarOf(SView* view);  // 0x10019 unless a live menu bar view
}  // namespace UMenuBarView

namespace UView {
void RegisterMenuBarView();
SView* NewMenuBarView(SView* parent, const SRect* rect, u32 options);
}  // namespace UView
