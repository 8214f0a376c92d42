#pragma once
// The server connection's dispatcher: every socket event of a server record comes here. It
// advances the transaction connection, follows the login (the Connecting window's texts, the
// identity sent, the login steps of the features), reports connection errors, and hands each
// complete message to the handler of its type: the reply table for answers to the client's own
// requests, the event table for what the server sends on its own (client/core/AppTables.h; each
// feature adds its part). Also the identity record ("Set Identity" 100), "Server Info" (105), the
// error reply (type 1) and the ping (108, 109) that finds dead servers.
//
// Handlers never dispose the server; the dispatcher tears it down only on its own error paths,
// and returns at once after.
#include "client/core/AppTables.h"
#include "core/Types.h"

struct SConnRecord;
struct SServerConn;
struct SSocket;
struct STimer;

constexpr u32 kPingPeriodMs = 300000;
constexpr u32 kPingLimitSeconds = 298;        // a ping unanswered this long drops the server
constexpr u32 kServerInfoFixed = 76;
constexpr u16 kOwnServerVersion = 1620;       // the version this client speaks
constexpr u16 kNoVersionCheck = 2;            // "Server Info"'s switch: do not compare versions
constexpr u32 kIdentityFixed = 28;
constexpr u32 kServerNameMax = 63;
constexpr u32 kServerDescriptionMax = 255;
constexpr u32 kServerThirdTextMax = 127;
constexpr u32 kErrorPingTimeout = 0x640002;

// The Connecting window of a record while it connects: the second label's text, and the address
// the socket reached (at most 40 bytes) in the first with "Connected.\nLogging in..." in the second.
void SetConnectingStatus(SConnRecord* record, const char* text);
void ShowConnectedAddress(SConnRecord* record);
// Advances the record's transaction connection; the transport flags that have just been set since
// the last look (the changes kept while connecting included).
u32 PollConnectionRecord(SConnRecord* record);

// The socket handler of every server record (refcon: the record).
void DispatchServerMessages(void* refcon, SSocket* socket, u32 message);

// "Set Identity": mini icon, direct-connection port, icon (or none), name colours, flags, name and
// description, not padded. Its length; 0 when it does not fit.
u32 BuildIdentity(const SClientApp* app, u8 includeIcon, u8* out, u32 capacity);
// Sends it as a new request (no answer is awaited): at login with the icon, when the identity
// changes, and on direct connections.
void SendIdentity(SClientApp* app, SConnRecord* record, u8 includeIcon);

// The ping: a repeating 300000 ms timer while "Regularly Ping Servers" is on and a connection
// exists. Each tick pings every established server with no ping outstanding and drops a server
// whose ping is older than 298 s (0x640002, type 108, the disconnect sound).
void UpdatePingTimer(SClientApp* app);
void PingServers(void* context, STimer* timer);

// The dispatcher's own handlers.
void HandlePing(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
void HandlePong(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
// An error reply: 0x40074 when it is not one; the failed request's feature has its say (its
// SFailedRequest entry), then a non-zero code is reported as the server's.
void HandleErrorReply(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
// While a failed request's entry runs: the id of the request the error reply answers; 0 else.
u32 FailedRequestId();
// Ignored when shorter than 76 bytes or than 76 plus its texts' lengths. A version other than ours
// warns once per connection, unless the switch says not to compare.
void HandleServerInfo(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);

// The dispatcher's table parts, added by client/Features.cpp.
void AddServerDispatcherHandlers();
