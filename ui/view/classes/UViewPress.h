#pragma once
// The pressed-and-dimmed machine shared by the clickable classes (push, icon and pop-up buttons,
// check boxes, sliders, colour and font buttons). The pressed and dimmed looks live in the view's
// class-flag byte; a press follows the mouse: it comes back when the pointer re-enters while a
// button is held, and a click counts only when the button is released over the view.
#include "ui/view/UView.h"

constexpr u8 kViewFlagPressed = 0x01;
constexpr u8 kViewFlagDimmed = 0x02;
constexpr u8 kViewFlagChecked = 0x08;
constexpr u8 kViewFlagMixed = 0x10;
constexpr u8 kViewFlagAlternate = 0x20;   // default-button ring, radio look
constexpr u16 kViewButtonBits = kViewButton1 | kViewButton2 | kViewButton3;

constexpr u32 kErrUnknownViewClass = 0x10017;   // "Unknown view class."

// Codes handed to the appearance's element-state hook.
constexpr u32 kElementPressed = 2;
constexpr u32 kElementRepressed = 3;
constexpr u32 kElementLeft = 4;
constexpr u32 kElementClicked = 5;
constexpr u32 kElementBoxPressed = 6;
constexpr u32 kElementBoxLeft = 8;
constexpr u32 kElementBoxReleased = 9;

namespace UViewPress {
bool IsLive(const SView* view);                   // enabled and its window shown or focused
u16 ButtonBit(const SInputEvent* event);          // 0x40, 0x80, 0x100 for buttons 1 to 3, else 0

// The dimmed rule of StateChanged: enabled and shown clears dimmed, anything else sets it and
// (unless keepPressed) clears pressed. True when the flags changed; the view is then invalidated.
bool UpdateDimmed(SView* view, u16 now, bool keepPressed);

// Mouse down: sets the button's state bit; when live and not yet pressed sets pressed and
// invalidates (the hook gets kElementPressed). True when it pressed.
bool Press(SView* view, const SInputEvent* event);
// Mouse up: clears the button's bit; when pressed, clears pressed and invalidates. True when it was
// pressed; *over (may be null) says whether the pointer is over the view, which makes it a click.
bool Release(SView* view, const SInputEvent* event, bool* over);
// Mouse enter: sets 0x200; re-presses when a button was held, the view is live and not pressed.
bool Enter(SView* view);
// Mouse leave: clears 0x200; when pressed clears it and invalidates. True when it was pressed.
bool Leave(SView* view);

// Release that makes a click: it was pressed and the pointer is over the view.
bool Clicked(SView* view, const SInputEvent* event);

// Slots for a class whose mouse does no more than press: Press, Enter, Leave, and UpdateDimmed
// clearing pressed.
void MouseDown(SView* view, const SInputEvent* event);
void MouseEnter(SView* view, const SInputEvent* event);
void MouseLeave(SView* view, const SInputEvent* event);
void StateChanged(SView* view, u16 old, u16 now);

void Invalidate(SView* view);                     // the whole view
void ElementState(u32 code);                      // the appearance's hook
u32 LastElementState();                           // the last code handed to the hook; for checks
}  // namespace UViewPress
