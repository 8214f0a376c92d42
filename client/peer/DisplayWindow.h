#pragma once
// The "View Display @ <server>" window: the screen of the machine that runs a server, live, and
// its mouse and keyboard when the server allows control. One window per server connection; it
// opens a transaction connection of its own to the server's address, logs in with the number and
// transfer key "Server Info" gave, asks for the display (900) and paints each update (903) into a
// 16-bit frame shown in a scroller view of class "MyVD". Input goes back as 904 and 905 records
// while control is allowed (902). The window closes with a connection error, its close box, or
// its server connection.
#include "client/peer/DisplayProtocol.h"
#include "core/Types.h"
#include "ui/view/UViewWindow.h"

struct SClientApp;
struct SServerConn;
struct SSocket;
struct STransportConn;
struct SViewMessage;

constexpr u32 kDisplayViewCode = FourCC("MyVD");
constexpr i32 kDisplayZoomMinWidth = 640, kDisplayZoomMinHeight = 480;
constexpr i32 kDisplayZoomMargin = 23;        // the bars and the grow box around the screen
constexpr i32 kDisplayZoomMaxSide = 4000;
constexpr u32 kDisplayMaxMessage = 0x1000000;

struct SDisplayWindow {
    SWindow window;
    SView* view;                   // "MyVD", the window's root
    SServerConn* server;           // points back here while the window lives
    SSocket* socket;
    STransportConn* transport;
    SPString serverName;           // for error reports, at most 63 bytes
    u8 established;                // "Open View Display" was sent
    u8 controlAllowed;             // from "View Display Params"
    SClientApp* app;
};

// "MyVD": the scroller's record, then the frame its pixels are drawn from.
struct SDisplayView {
    SScrollerViewHead scroller;
    SDisplayFrame frame;
};

// Command 1100 (the connection's id in the message's item value): brings the server's display
// window to the front, or opens one. Nothing for an id that names no server connection.
void OpenDisplayViewWindow(SClientApp* app, u32 serverId);
// The window, shown and connecting; raises on failure with nothing left behind.
SDisplayWindow* CreateDisplayViewWindow(SClientApp* app, SServerConn* server);
// The socket handler of the display connection (refcon: the window).
void DispatchDisplayMessages(void* refcon, SSocket* socket, u32 message);
// A 903 applied to the window's frame and the changed area redrawn.
void ApplyDisplayUpdate(SDisplayWindow* window, const u8* data, u32 length);
SDisplayFrame* DisplayFrameOf(SDisplayWindow* window);

// Command 1100 and the server's teardown step (the window goes with its server), added by
// client/Features.cpp.
void AddDisplayWindowCommands();
