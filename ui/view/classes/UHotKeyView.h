#pragma once
// "HTKY", the hot-key field: a hot-key control that records the key combination pressed while it
// has the focus (modifier keys alone change nothing) and offers the keys and modifiers in a menu on
// a context click. Focused, it takes every key before the window list, the global key table and the
// window's own keys (Control-Q is recorded, not the quit command). A change the user makes sets
// state 0x1000 and, when the field has a command, sends code 3; owners read the control when they
// save. No class data: the control is made in InitFromData, so a layout record works as well as
// the creator.
#include "ui/view/UView.h"

struct SHotKeyControl;

struct SHotKeyView {
    SView header;
    SHotKeyControl* control;       // owned; its bounds follow the view's
    u32 unused;
};

namespace UHotKeyView {
constexpr u32 kCode = FourCC("HTKY");
constexpr u32 kMessageChanged = 3;
const SViewClass* GetClass();
SHotKeyControl* ControlOf(SView* view);   // 0x10019 unless a live hot-key field
}  // namespace UHotKeyView

namespace UView {
void RegisterHotKeyView();
SView* NewHotKeyView(SView* parent, const SRect* rect, u32 options);
}  // namespace UView
