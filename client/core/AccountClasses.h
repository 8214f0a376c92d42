#pragma once
// A server's account classes as the client keeps them, the 128-bit privilege map they carry, and the
// per-class access maps of chats, newsgroups and folders. A class index anywhere in the client is a
// position in the connection's class array, in the order of the last "Account Class List" (506).
#include "core/Types.h"
#include "core/UMemory.h"
#include "platform/PixelRecords.h"

struct SClientApp;
struct SServerConn;

// Bit n of a most-significant-first bit map: byte n / 8 under 0x80 >> (n mod 8). The privilege map,
// the access maps and the folder rights words all number their bits so.
inline bool TestMapBit(const u8* map, u32 bit) { return (map[bit >> 3] & (0x80u >> (bit & 7))) != 0; }
inline void SetMapBit(u8* map, u32 bit, bool on) {
    const u8 mask = u8(0x80u >> (bit & 7));
    map[bit >> 3] = on ? u8(map[bit >> 3] | mask) : u8(map[bit >> 3] & ~mask);
}

// 128 privilege bits, copied byte for byte between the wire and memory.
struct SPrivilegeMap {
    u8 bytes[16];
};
constexpr u32 kPrivilegeBits = 128;

struct SAccountClass {
    SPrivilegeMap privileges;
    SColor color;        // transparency 0
    SPString name;       // at most 63 bytes
    SPString dateText;   // the date modified as shown, at most 39 bytes
};

constexpr u32 kMaxAccountClasses = 255;
constexpr u32 kAccessMapClasses = 32;   // an access map has room for classes 0..31
constexpr u32 kClassNameMax = 63;

// The record of one "Account Class List" entry, for the test server's counterpart and the fuzzers.
constexpr u32 kClassListEntryHeader = 48;

// Parses a 506 reply: a u32 count (none when the data holds 4 bytes or fewer) and its entries. A count
// above 255, or an entry that does not fit, raises 0x1000a before anything is made or *countOut
// changes. Null for none.
UMemory::Owned<SAccountClass> ParseAccountClassList(const u8* data, u32 length, u32* countOut);

// A class's name or null when the index lies outside the array.
const SAccountClass* GetAccountClass(const SAccountClass* classes, u32 count, u32 index);

// ---- the connection's class array (SServerConn::accountClasses, accountClassCount) ----

constexpr u32 kTypeGetAccountClassList = 505;
constexpr u32 kTypeAccountClassList = 506;

// What a feature refreshes when new classes arrive (AppTables::Add of SClassListStep parts), in
// this order: 100 the accounts window's lists, 200 the chat edit windows' access lists, 300 the
// newsgroup edit windows' access lists, 400 the folder access windows' class access lists, 500 the
// account windows' class maps.
namespace ClassListStep {
constexpr u32 AccountsWindow = 100;
constexpr u32 ChatAccessLists = 200;
constexpr u32 NewsAccessLists = 300;
constexpr u32 FolderAccessLists = 400;
constexpr u32 AccountWindows = 500;
}  // namespace ClassListStep

// Sends "Get Account Class List" (505, no data) on the server's connection; answers its id. A
// connection not yet established raises its transport's error.
u32 RequestAccountClasses(SServerConn* server);
// The 506 reply: the parsed classes replace the server's array (a reply that raises keeps the old
// one), then every refresh step runs, and the old array is freed after them.
void HandleAccountClassList(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
// Frees the array (the connection's teardown).
void FreeAccountClasses(SServerConn* server);
