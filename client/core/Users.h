#pragma once
// Users: one SUserRecord per person the client can see, the users of each server connection (from
// its "User List", kept current by its user events) and the one peer of each direct connection.
// Records are reference counted: every list row, tree node, icon view and window that holds a user
// takes a reference and releases it when it lets go, and a server's user array owns one. Here are
// the record, the wire user record and the server's user array with its id index; the events that
// change users are client/core/UserEvents.h, the views that show them client/core/UserLists.h.
#include "core/Types.h"
#include "core/UArray.h"
#include "platform/PixelRecords.h"

struct SClientApp;
struct SConnRecord;
struct STimer;

constexpr u32 kUserRecordKind = 1241;
constexpr u32 kUserStatusMax = 127;
constexpr u32 kUserServerNameMax = 63;
constexpr u32 kUserIconColours = 256;
constexpr u32 kUserIconPixelBytes = 1024;
// A server connection lists at most this many users; a "User Joined" past it is ignored.
constexpr u32 kMaxUsersPerServer = 100000;

// The wire flags byte; other bits are kept as received.
namespace UserFlag {
constexpr u8 Animated = 0x02;      // the colours cycle (one user per server at a time)
constexpr u8 Gradient = 0x04;      // the row's background runs into the text colour
}  // namespace UserFlag

struct SUserRecord {
    u32 kind;                      // kUserRecordKind while the record lives; 0 once freed
    SConnRecord* connection;       // the owning server or direct connection; null once departed or closed
    SPixmap icon;                  // 32 x 32 once decoded; its pointers name the two stores below
    SColor iconColours[kUserIconColours];   // entries past the icon's count are zero (black)
    u8 iconPixels[kUserIconPixelBytes];
    u32 references;                // 1 when made
    u32 userId;                    // the server's id (a direct peer: the peer's connection id)
    SColor backColour;             // row background; start of the gradient
    SColor textColour;             // name and status; end of the gradient; the mini icon's tint
    SColor stripColour;            // the narrow strip at the row's left edge
    SPString name;                 // at most 63 bytes
    SPString status;               // at most 127 bytes: shown to the user as the description
    SPString serverName;           // at most 63 bytes: copied in when the user departs or the connection closes
    SByteArray messages;           // the private-message conversation with this user
    u8 unread;                     // 1 while the conversation holds messages not yet looked at
    u8 departed;                   // 1 after "User Departed": purged later
    u8 ignored;                    // 1 while the user is ignored
    u8 flags;                      // UserFlag bits and the others as received
    u8 miniIcon;                   // the mini icon after the name; 0 none (unless there is a status)
};

// A new record: references 1, zero-filled, the icon's pointers on its stores and no icon yet.
SUserRecord* NewUserRecord();
SUserRecord* RetainUserRecord(SUserRecord* user);   // one more reference; the user back
// One reference less; at zero the conversation and the record are freed. *ref is cleared; a null
// *ref is ignored, anything but a live record raises 0x10019.
void ReleaseUserRecord(SUserRecord** ref);
// 0x10019 unless a live user record; the record back.
SUserRecord* CheckUser(const void* user);
// The icon as it may be drawn: 32 x 32, 4 or 8 bits.
bool HasUserIcon(const SUserRecord* user);

// ---- the wire user record: a 28-byte header, then the icon, an extra field, the name and the status
constexpr u32 kWireUserHeader = 28;

// One record's fields, its texts and icon pointing into the bytes read.
struct SWireUser {
    u32 length;                    // of the whole record: 28 + icon + extra + name + status
    u32 userId;
    u8 miniIcon;
    u8 flags;
    SColor textColour, backColour, stripColour;
    const u8* icon;
    u16 iconLength;
    const u8* name;
    u8 nameLength;                 // as sent; cut where it is stored
    const u8* status;
    u8 statusLength;
};

// False when the bytes are fewer than 28 or than the record's own length.
bool ReadWireUser(const u8* bytes, u32 length, SWireUser* out);
// The record's fields but the id into a user (texts cut to 63 and 127 bytes on characters; an icon that does
// not decode keeps the old one, an empty one too). The answers tell whether the name or the status
// changed, byte for byte.
void ApplyWireUser(SUserRecord* user, const SWireUser* wire, bool* nameChanged, bool* statusChanged);

// ---- a server connection's users
// An id's first record in the array and how many records carry the id.
struct SUserIndexSlot {
    u32 userId;
    u32 count;                     // 0: the slot is free
    SUserRecord* first;
};

struct SServerUsers {
    SWordArray users;              // SUserRecord*, in arrival order, one reference each
    SUserIndexSlot* index;         // open addressing by id; capacity a power of two, half full at most
    u32 indexCapacity;
    u32 indexCount;
    u8 holdsDeparted;              // some record waits to be purged
    u8 limitReported;              // the user cap was reported once
    u8 listReceived;               // the first "User List" came: the connect is done
    u32 limit;                     // the most users; 0: kMaxUsersPerServer
    STimer* animationTimer;        // the colour animation, while one user's colours cycle
    SColor animationColour;
    u32 animatedUserId;
    SClientApp* app;               // the animation's: where it redraws
    SConnRecord* connection;
    u32 listScrollTop;             // the users window's list position while another server shows
};

// Appends a record (the array takes over the reference the caller passes).
void AddServerUser(SServerUsers* users, SUserRecord* user);
// The first record of the id in arrival order that has not departed (DepartServerUser), or null; by
// the index, so it does not walk the array.
SUserRecord* FindServerUser(const SServerUsers* users, u32 userId);
u32 CountServerUsers(const SServerUsers* users);
bool IsServerUsersFull(const SServerUsers* users);   // at its limit
SUserRecord* GetServerUser(const SServerUsers* users, u32 index);   // null past the end
// Takes one record out (the reference goes to the caller): false when it is not listed.
bool TakeServerUser(SServerUsers* users, SUserRecord* user);
// Every record is detached (with the server's name when one is given) and released; the array empties.
void ReleaseServerUsers(SServerUsers* users, const SPString* serverName);
// Takes every departed record out, last to first: each goes to removed (which may be null) and is
// released after it. The departed mark is cleared. The number taken out.
u32 PurgeDepartedServerUsers(SServerUsers* users, void (*removed)(void* context, SUserRecord* user), void* context);
// The array, the index and the animation timer; the records are released as ReleaseServerUsers does.
void DisposeServerUsers(SServerUsers* users);

// Parses one wire record into a new user (references 1, its connection set) appended to the
// array: the bytes it used, or 0 with nothing made when they are short or inconsistent or the
// array is full. *out (when
// given) gets the user.
u32 ParseUserRecord(SConnRecord* connection, SServerUsers* users, const u8* bytes, u32 length, SUserRecord** out);

// A "User List": records back to back, each padded to a multiple of 4, read until the end or the
// first that does not parse (the ones before it stay). The number parsed.
u32 ParseUserList(SConnRecord* connection, SServerUsers* users, const u8* bytes, u32 length);

// What departing does to a record: the server's name, no gradient, detached, greys (0xEE
// background and strip, 0x99 text), mini icon 2, "(departed)" or, with descended, "(descended)",
// its icon's palette moved halfway to white twice, marked departed.
void MarkUserDeparted(SUserRecord* user, const SPString* serverName, bool descended);

// The peer of a direct connection once it identified itself; null otherwise.
SUserRecord* DirectPeerOf(SConnRecord* connection);
// A user of the array departs (MarkUserDeparted) and the array holds departed users: the user
// stays listed until the purge, but its id now finds a later record, so one who comes back before
// the purge is a user of its own.
void DepartServerUser(SServerUsers* users, SUserRecord* user, const SPString* serverName, bool descended);

// The users of a server connection; null for other kinds.
SServerUsers* ServerUsersOf(SConnRecord* connection);
// A server connection's first user of the id, a direct connection's peer when the id is the
// peer's; null for other kinds and unknown ids.
SUserRecord* FindUser(SConnRecord* connection, u32 userId);
