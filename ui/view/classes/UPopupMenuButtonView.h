#pragma once
// "BPMN", the pop-up menu button: a bevelled box with an arrow that opens its menu under itself and
// shows the menu's title or, for a choice list (menu flags 2), the chosen item. A choice made in
// the menu comes to the window as the button's own message: word 1 the view, word 2 its id, word 3
// the item's command or, when that is 0, the button's; word 5 the item index, word 7 its value.
// Over a choice list the wheel steps the selection, one item per notch.
// Class data: "MENU" resource id (0: an empty menu), the empty menu's flags, 4 reserved bytes.
//
// The menu and font sit right after the header in both pop-up buttons, so the pop-up icon button
// shares the menu plumbing below.
#include "ui/view/UView.h"

struct SMenu;

struct SPopupMenuButtonView {
    SView header;
    SMenu* menu;                   // owned; owners add items and read the selection through it
    SFontDesc font;                // one reference owned
};

namespace UPopupMenuButtonView {
constexpr u32 kCode = FourCC("BPMN");
constexpr u32 kMissingMenuError = 0x10011;   // "A resource is missing."
const SViewClass* GetClass();

// The view's menu from a "MENU" resource, or empty with the flags when the id is 0; a missing
// resource gives a command menu with the one disabled item "Missing menu resource!". The menu
// reports choices to handler with the view as context and repaints the view on every change.
// Any earlier menu of the view is disposed first.
void MakeMenu(SView* view, u32 resourceId, u32 flags, void (*handler)(void*, SViewMessage*));
// Opens the menu under the anchor: the bounds in screen coordinates with one pixel taken off the
// sides named by shrink (URect-style bits kAnchorLeft / Top / Right / Bottom).
void OpenMenu(SView* view, const SInputEvent* event, u8 shrink, u32 placement);
// Sends the menu's choice as the view's message (state 0x1000 set); a cancel (word 5 = -1) sends
// nothing. code 0 keeps the menu's code.
void ForwardChoice(SView* view, const SViewMessage* message, u32 code);
void CloseMenu(SView* view);                        // when open
// Both classes' text slots: the title in, the display text out.
void SetText(SView* view, const u8* bytes, u32 length);
u32 GetText(SView* view, u8* buffer, u32 capacity);
u32 DisplayText(SView* view, u8 (&buffer)[256]);    // the length
void Dispose(SView* view);                          // the menu and the font
}  // namespace UPopupMenuButtonView

namespace UView {
void RegisterPopupMenuButton();
// An empty menu of the flags (0 gives 2, a choice list).
SView* NewPopupMenuButton(SView* parent, const SRect* rect, u32 options, u32 command, u32 menuFlags);
}  // namespace UView
