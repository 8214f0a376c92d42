#pragma once
// The toolkit's start-up: installs the graphics layer's hooks (UGraphicsHooks::Install), then its own
// parts of the window system's hooks (UWindowHooks): the keyboard's shortcut rule and the palette of
// collapsed windows; and the menus' record in the core (UMenu::InstallMenuOps). The program calls
// it before the window system starts; idempotent.
namespace UToolkitHooks {
void Install();
}  // namespace UToolkitHooks
