#pragma once
// The users window ("usrl", "ZQW User List"): one server's users, every server as a tree ("Show
// All Servers"), or the peers of direct connections ("DCC Users"), chosen in its server pop-up.
// Opening a user (a click, a double-click with "Lists Require Double-Click", Return) sends the
// row menu's "Send Message..." command (5 from the list, 13 from the tree). Each server keeps the
// list's scroll position while another shows. The window is made hidden at start-up and lives
// until the program ends; closing it hides it.
#include "core/Types.h"
#include "graphics/UFontDesc.h"
#include "ui/view/UViewWindow.h"

struct SClientApp;
struct SConnRecord;
struct SViewMessage;

constexpr u32 kUsersAllServersItem = 0;
constexpr u32 kUsersDccItem = 1;
constexpr u32 kUsersFirstServerItem = 3;   // after the separator

struct SUsersWindow {
    SWindow window;
    SView* serverMenu;             // "svrm"
    SView* countLabel;             // "kwnt"
    SView* listHolder;             // "list": the list and the tree take its parent and rectangle
    SView* frame;                  // "box!"
    SView* list;                   // an SUserListView
    SView* tree;                   // an SUserTreeView
    u32 shownConnection;           // the server shown; 0 for the tree or the direct peers
    SClientApp* app;
};

// Built hidden (the application's usersWindow), with the settings' font and icon size.
SUsersWindow* CreateUsersWindow(SClientApp* app);
SUsersWindow* UsersWindowOf(SClientApp* app);   // null when there is none
bool UsersWindowShows(SClientApp* app, const SConnRecord* connection);
bool UsersWindowShowsPeers(SClientApp* app);    // "DCC Users" is chosen

// 1200: shows the direct peers when only they are there, else all servers when nothing was
// chosen; shown, raised and given the keyboard.
void OpenUsersWindow(SClientApp* app);
// 1203 (index: the pop-up's item) and everything that switches: a connection (or the item's) shows
// its users, index 0 the tree, index 1 the direct peers. A server already shown only scrolls to
// the end when asked.
void ShowUsersOf(SClientApp* app, SConnRecord* connection, u32 index, bool scrollToEnd);
// 1205: the server of the id shows, and the window is shown and raised.
void ShowUsersWindowFor(SClientApp* app, u32 connectionId);
void HandleUserListNotify(SClientApp* app, const SViewMessage* message);   // 1202
void HandleUserTreeNotify(SClientApp* app, const SViewMessage* message);   // 1204
// At login: the server's pop-up item and its tree node.
void AddServerToUsersWindow(SClientApp* app, SConnRecord* connection);
// At disconnect: the server's users are detached and released; its item and node go, and a window
// that showed it shows all servers.
void RemoveServerFromUsersWindow(SClientApp* app, SConnRecord* connection);
// A server shown is filled again from its array (a new "User List"), keeping its position.
void RefillUsersWindow(SClientApp* app, SConnRecord* connection);
// The window switches to the server when the option "Auto-Switch User List Window" is on, its list
// or tree is visible and no row menu of the list is open (a "User List" or a join); with scrollToEnd
// the list then shows its last row.
void AutoSwitchUsersWindow(SClientApp* app, SConnRecord* connection, bool scrollToEnd);

// The user list font and the icon size applied to every user list: the users window's list and
// tree, the private messages window's list and every chat's.
void ApplyUserListStyle(SClientApp* app);

// 7 and 15: the row's status text to the clipboard. 9 and 16: the row's user is ignored or no more.
void CopyUserName(SClientApp* app, const SViewMessage* message);
void ToggleUserIgnored(SClientApp* app, const SViewMessage* message);

// The window's and the user rows' commands (7, 9, 15, 16, 1200 to 1205), added by client/Features.cpp.
void AddUsersWindowCommands();
