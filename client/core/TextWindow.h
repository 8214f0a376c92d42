#pragma once
// The read-only text window that shows what a server or tracker tells the user (its greeting) and the
// client's own reports ("What Is My IP Address?", the UPnP journal). Return, Escape and the close box
// send the application's close command (202, which disposes the window); the zoom box keeps the
// width and fits the height to the text. A caller that keeps its window (the journal hides instead)
// sets its own closeCommand and keyShortcuts on the record.
#include "core/Types.h"
#include "ui/view/UViewWindow.h"

struct SServerTextWindow {
    SWindow window;
    SView* text;          // the read-only text view filling the window
};

// 416 x 280, hidden until the caller shows it (UWindow::ShowHide with kWindowShowRaised).
SServerTextWindow* OpenServerTextWindow(const SPString* title);
void SetServerTextWindowText(SServerTextWindow* window, const u8* text, u32 length);   // from the top
void AppendServerTextWindowText(SServerTextWindow* window, const u8* text, u32 length);   // scrolled to the end
