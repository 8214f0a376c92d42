#pragma once
// The server events that change users: "User List" (101), "User Changed" (102), "User Joined"
// (103), "User Departed" (104) and "Mini User Icon Changed" (111), the lines they add to chats,
// the sounds they play, the purge of departed users and the colour animation. Short or
// inconsistent payloads and unknown ids change nothing and report nothing.
//
// This module handles records only: the users window, its list and tree and the icon views are
// reached through UserViewHooks(), which client/core/UsersWindow installs at construction; the
// chats through the features' services (client/core/AppTables.h).
#include "core/Types.h"

struct SClientApp;
struct SConnRecord;
struct SServerConn;
struct STimer;
struct SUserRecord;

constexpr u32 kPurgeDelayMs = 30000;       // after the latest departure
constexpr u32 kAnimationPeriodMs = 100;
constexpr u32 kAnimationStep = 32;
constexpr u32 kUserEventMin = 28;          // 102 and 103: one wire record's header
constexpr u32 kShortUserEventMin = 8;      // 104 and 111: the id, a byte, three unread
constexpr u8 kQuietDeparture = 9;          // a departure without a line or a sound
constexpr u32 kDepartureLineMax = 255;
constexpr u32 kDepartureTimeFlags = 0x3400;   // short weekday, 12-hour time with seconds

// The address book entry's open-on-connect flags, done at a connection's first "User List".
namespace OpenOnConnect {
constexpr u32 News = 0x02;
constexpr u32 Chat = 0x04;
constexpr u32 Files = 0x08;
constexpr u32 Users = 0x10;
constexpr u32 Monitor = 0x20;
}  // namespace OpenOnConnect

// What the events ask of the windows that show users. Null slots (the default) do nothing.
struct SUserViewHooks {
    // A "User List" came: a users window showing the server fills again from the array (keeping
    // its position) and an expanded tree node is listed again; otherwise the window may switch to
    // it (the "Auto-Switch User List Window" rule). With open, the window first shows the server,
    // raised and with the keyboard (open-on-connect).
    void (*UserListArrived)(SClientApp* app, SConnRecord* connection, bool open);
    // A new user: its row in a window showing the server (and the count), its node under an
    // expanded server node; then the auto-switch rule, scrolled to the end.
    void (*UserJoined)(SClientApp* app, SConnRecord* connection, SUserRecord* user);
    // The user redrawn in the window's list (when it shows the server), the tree and every icon
    // view and the private messages window's list; widths measured again with remeasure.
    void (*UserChanged)(SClientApp* app, SConnRecord* connection, SUserRecord* user, bool remeasure);
    // The departed users of the connection leave the window's list and the server's tree node.
    void (*DepartedPurged)(SClientApp* app, SConnRecord* connection);
    // After a change or a departure: the conversation title of the user when it is the private
    // messages window's selected row; a departed user's send windows can no longer send.
    void (*ConversationsFollow)(SClientApp* app, SConnRecord* connection, SUserRecord* user, bool departed);
};
SUserViewHooks& UserViewHooks();

// The dispatcher's handlers (client/core/AppTables.h's TransactionHandler).
void HandleUserList(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
void HandleUserChanged(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
void HandleUserJoined(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
void HandleUserDeparted(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
void HandleMiniUserIconChanged(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);

// The user redrawn everywhere it shows (the views above, then the connection's chats); the line,
// when given, goes to the chats that list it. Whether any chat of the connection lists it.
bool UpdateUserInViews(SClientApp* app, SConnRecord* connection, SUserRecord* user, bool remeasure,
                       const u8* line, u32 length);

// The departure line: "\n --- name has disconnected, " and the time as flags 0x3400 format the
// clock now, at most 255 bytes (cut on a character). Its length.
u32 BuildDepartureLine(const SUserRecord* user, u8* out, u32 capacity);
// The rename line "\n << \"old\" is now known as \"new\" >>" (at most capacity). Its length.
u32 BuildRenameLine(const u8* oldName, u32 oldLength, const u8* newName, u32 newLength, u8* out, u32 capacity);

// The application's purge timer (context: the application): every server holding departed users
// takes them out of its array, its users window list and its tree node, last to first.
void PurgeDepartedUsers(void* context, STimer* timer);
// A server's 100 ms colour timer (context: its SServerUsers): the animated user's background and
// strip walk the hue cube by 32 and its text takes their inverse; the timer ends once the id
// finds nobody.
void AnimateUserColours(void* context, STimer* timer);

// The handlers of 101 to 104 and 111, added by client/Features.cpp.
void AddUserEventHandlers();
