#pragma once
// The remote console: a connection whose hello announced a console host becomes a console record
// (kind 1239). The host's open record (4000) opens a bare platform window "Brevanel: <name>" of the
// size it asks for; its object streams (4001) build and draw layers that the window shows over
// the background; keys and mouse presses go back as 4200 and 4201. The window, its layers and the
// connection end together: by the close box, a connection error, or closing the record.
#include "client/core/Connections.h"
#include "client/peer/ConsoleProtocol.h"
#include "core/Types.h"

struct SClientApp;
struct SPlatformWindow;
struct SSocket;

struct SConsoleConn {
    SConnRecord head;              // kind 1239; the Connecting window until the console window opens
    SPlatformWindow* window;       // null before the open record
    SConsoleScene scene;           // the background, the layers, the pending redraw
};
static_assert(sizeof(SConsoleConn) <= kConnectionRecordSize, "a console record turns from a connecting one in place");

constexpr u32 kConsoleWindowStyle = 0x10000001;

// The record turns into a console connection; its socket's events come to the console's
// dispatcher, which runs at once for what already waits.
void BecomeConsoleConnection(SClientApp* app, SConnRecord* record);
// The socket handler of a console record (refcon: the record).
void DispatchConsoleMessages(void* refcon, SSocket* socket, u32 message);
// 4000: checks the record (ReadConsoleOpen's errors), opens and shows the window and closes the
// Connecting window.
void OpenConsoleWindow(SConsoleConn* console, const u8* data, u32 length);
// The window, every layer and the record.
void CloseConsoleConnection(SClientApp* app, SConnRecord* record);

// The console's slots of the connections' services, set by client/Features.cpp.
void AddConsoleWindow();
