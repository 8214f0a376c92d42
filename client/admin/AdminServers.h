#pragma once
// What the server administration windows share about their server: finding it again by its id,
// sending it a request, and the order of their windows in the server's teardown (step 13 of
// client/core/Connections.h, after the user info windows).
#include "core/Types.h"

struct SClientApp;
struct SServerConn;

// The server connection of the id, or null when it went (or is another kind).
SServerConn* FindServer(SClientApp* app, u32 connectionId);
// Sends a request with its data (none: null, 0) on the server's transaction connection.
void SendToServer(SServerConn* server, u32 type, const void* data, u32 length);

namespace AdminTeardown {
constexpr u32 ServerSettings = 1310;
constexpr u32 History = 1340;
constexpr u32 Monitor = 1345;
constexpr u32 Shutdown = 1350;
constexpr u32 Upgrade = 1351;
constexpr u32 ServerInfo = 1352;
constexpr u32 Greeting = 1353;
constexpr u32 ProcessMonitor = 1355;
}  // namespace AdminTeardown
