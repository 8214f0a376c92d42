#pragma once
// Connection records: one per open connection (a server, another client, a tracker, a remote
// console), in the application's connection list from its making until it is freed. A record
// starts as "connecting" and turns, in place, into the kind the peer's hello announces. Windows
// and menus name a record by its id and find it again here, so a record that went meanwhile is
// simply not found.
#include "core/Types.h"
#include "core/UList.h"

struct SClientApp;
struct SSocket;
struct STransportConn;
struct SWindow;

namespace ConnectionKind {
constexpr u32 Connecting = 1235;   // the hello has not arrived
constexpr u32 Server = 1236;
constexpr u32 Direct = 1237;       // another client
constexpr u32 Tracker = 1238;
constexpr u32 Console = 1239;      // a remote console
constexpr u32 Freed = 0;           // written just before the record is freed
}  // namespace ConnectionKind

// The head every kind of record starts with.
struct SConnRecord {
    u32 kind;                      // ConnectionKind
    SConnRecord* next;             // the application's connection list
    u32 id;                        // unique while the program runs, never 0
    u32 serverNumber;              // servers: the number the server gave this connection
    SSocket* socket;
    STransportConn* transport;
    SPString name;                 // at most 63 bytes: the name given, or the address
    SPString address;              // at most 255 bytes, with the port
    u32 addressBookId;             // the entry the record was made from; 0 none
    u32 addressBookFlags;
    SWindow* connectingWindow;     // null once closed; it points back to the record
    SLinkedList sendWindows;       // the send-message windows of this connection
};

constexpr u32 kConnectionNameMax = 63;

// The record of the id (any kind), or null: the id of a record that went finds nothing.
SConnRecord* FindConnection(SClientApp* app, u32 id);
