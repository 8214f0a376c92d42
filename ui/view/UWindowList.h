#pragma once
// The window-list menu: pops up at the pointer (F1, Control-Shift-W) and lists the application's
// windows, shown and collapsed ones by title, sorted; choosing one brings it to the front (a
// collapsed one comes back from the palette). The window system reaches it through its hook
// (UToolkitHooks::Install), as UWindow::PopUpWindowListMenu.
#include "core/Types.h"

struct SMenu;
struct SViewMessage;

extern SMenu* gWindowListMenu;   // while the menu exists

namespace UWindowList {
void PopUp();
void HandleChoice(void* context, SViewMessage* message);   // the menu's handler
}  // namespace UWindowList
