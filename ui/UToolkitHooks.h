#pragma once
// The toolkit's start-up: installs the graphics layer's hooks (UGraphicsHooks::Install), then its own
// parts of the window system's hooks (UWindowHooks): the keyboard's shortcut rule and the palette of
// collapsed windows, the error alert and the debug notice (the window system's error and debug
// displays once it runs); and the menus' record in the core (UMenu::InstallMenuOps). The program calls
// it before the window system starts; idempotent.
namespace UToolkitHooks {
void Install();
}  // namespace UToolkitHooks
