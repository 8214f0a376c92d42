#pragma once
// The identity window of a first run ("name"): the program asks for the user's name before
// anything else, and shows the main window once it has one.
#include "ui/view/UViewWindow.h"

struct SClientApp;

struct SIdentityWindow {
    SWindow window;
    SView* nameField;              // "name"
};

// Built hidden.
SIdentityWindow* CreateIdentityWindow();
// Command 460, the window's "OK": an empty field only beeps and the window stays; a name (cut to
// 63 bytes on a character) becomes the user's, the window goes, and the address book window and
// then the main window show.
void SetIdentityFromWindow(SClientApp* app, SIdentityWindow* window);

// The window's command (460), added by client/Features.cpp.
void AddIdentityWindowCommands();
