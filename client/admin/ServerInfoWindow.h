#pragma once
// A server's information window ("svri"), its greeting and its icon. The window shows what the
// server said of itself at login (name, description, address, version), the socket's peer address
// and the own login; for a server that offers extra information it asks for it ("Get Extra Server
// Info", 113) and shows the operating system, start time, running time and the server's clock,
// else the window is cut to 286 pixels. One window per connection; opening it again brings it
// forward.
//
// A greeting ("Server Greeting", 107, after "Show Greeting" asks with 112) shows in one text window
// per connection: a later greeting replaces its text and brings it forward, so a server cannot open
// windows without end. A "Server Icon" (106) replaces the connection's icon, which the info window
// and the main window show.
#include "ui/view/UViewWindow.h"

struct SClientApp;
struct SServerConn;

struct SServerInfoWindow {
    SWindow window;
    SView* iconHolder;           // "ikon", where the icon view goes
    SView* icon;                 // the "MySI" view made in its place
    SView* name;                 // "naam"
    SView* description;          // "desk"
    SView* address;              // "dnsa"
    SView* peerAddress;          // "ipad"
    SView* login;                // "lgin"
    SView* version;              // "vers"
    SView* system;               // "osvr"
    SView* started;              // "stim"
    SView* running;              // "etim"
    SView* serverClock;          // "ctim"
    u32 connectionId;
};

constexpr i32 kServerInfoCutHeight = 286;

// Command 810.
void OpenServerInfoWindow(SClientApp* app, u32 connectionId);
// Replies and events.
void HandleExtraServerInfo(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);   // 114
void HandleServerGreeting(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);    // 107
void HandleServerIcon(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);        // 106

// Commands 810 and 815, the handlers of 106, 107 and 114, and the teardown of the windows and the
// icon; added by client/Features.cpp.
void AddServerInfoParts();
