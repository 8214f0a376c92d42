#pragma once
// A server's history window: one sortable list of the events the server records, joined with
// "Server History Join" (180, command 1750), filled by its reply (181) and kept current by "Server
// History Added" (183) events until the window closes ("Server History Leave", 182, command 1751).
// One window per connection. Its window menu keeps its place and columns (1752).
#include "ui/view/UViewWindow.h"

struct SClientApp;
struct SServerConn;

struct SServerHistoryWindow {
    SWindow window;
    SView* list;                 // the column list ("CLST") of SHistoryRow rows
    u32 connectionId;
};

constexpr i32 kHistoryDefaultWidth = 600, kHistoryDefaultHeight = 394;
constexpr u32 kHistoryStyle = 0x10f;

// The window at the saved content rectangle (none saved: its bottom is 0), hidden.
SServerHistoryWindow* CreateServerHistoryWindow(const SRect* saved, const SPString* title);

void JoinServerHistory(SClientApp* app, u32 connectionId);                                           // 1750
void ShowServerHistory(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);      // 181
void HandleServerHistoryAdded(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);  // 183

// Command 1750, the handlers of 181 and 183 and the window's teardown, added by client/Features.cpp.
void AddServerHistoryParts();
