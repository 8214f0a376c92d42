#pragma once
// Connection records: one per open connection (a server, another client, a tracker, a remote
// console), in the application's connection list from ConnectTo until FreeConnection. A record
// starts as "connecting" and turns, in place, into the kind the peer's hello announces. Windows
// and menus name a record by its id and find it again here, so a record that went meanwhile is
// simply not found.
//
// This module handles records only and includes no window module, so it works without a display:
// the Connecting window, the main window's counters and every message window come through
// ConnectionWindowHooks(), which the application installs at construction and which do nothing
// (null windows) until then.
#include "client/core/Users.h"
#include "core/Types.h"
#include "core/UList.h"
#include "ui/view/UViewWindow.h"

struct SClientApp;
struct SError;
struct SMessageDesc;
struct SMessageWindow;
struct SPixmap;
struct SSocket;
struct STimer;
struct STransportConn;
struct SChatListEntry;
struct SAccountClass;
struct SServerNews;
struct SVarArray;

namespace ConnectionKind {
constexpr u32 Connecting = 1235;   // the hello has not arrived
constexpr u32 Server = 1236;
constexpr u32 Direct = 1237;       // another client
constexpr u32 Tracker = 1238;
constexpr u32 Console = 1239;      // a remote console
constexpr u32 Freed = 0;           // written just before the record is freed
}  // namespace ConnectionKind

// The connect types: the Connect window's "Type:" menu and ConnectTo's type. The type only picks
// the default port; what the record becomes is the peer's hello's affair.
namespace ConnectType {
constexpr u8 AutoDetect = 0;   // the address must carry a port
constexpr u8 Server = 1;       // 10700
constexpr u8 Client = 2;       // 10600
constexpr u8 Tracker = 3;      // 10800
constexpr u8 Console = 4;      // 10900
}  // namespace ConnectType

struct SConnRecord;

// The Connecting window (client/core/ConnectWindow.h makes it): its record points back here.
struct SConnectingWindow {
    SWindow window;
    SView* nameLabel;              // "name"
    SView* addressLabel;           // "addr"
    SView* statusLabel;            // "stat"
    SConnRecord* record;
};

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
    SConnectingWindow* connectingWindow;   // null once closed
    SLinkedList sendWindows;       // the send-message windows of this connection
    SClientApp* app;               // the owner, for the socket's callbacks
    u32 transportChanges;          // flags that changed while connecting, for the server's dispatcher
};

constexpr u32 kConnectionNameMax = 63;
constexpr u32 kConnectionAddressMax = 255;
constexpr u32 kLoginMax = 31;
constexpr u32 kMaxServerMessage = 0x100000;

// A server connection: the head, then what the server's features keep. Windows that belong to the
// server are reached from here and closed or detached when it is torn down; the feature that owns
// each field is named.
struct SServerConn {
    SConnRecord head;
    SServerUsers users;                    // the users
    SWindow* disconnectDialog;             // the user commands
    SWindow* createFolderWindow;           // the file browser
    SWindow* deleteWindow;
    SWindow* serverSettingsWindow;         // server settings
    SWindow* broadcastDialog;              // user commands
    SWindow* catalogWindow;                // file search and catalog
    SWindow* fileSearchWindow;
    SWindow* searchResultsWindow;
    SWindow* historyWindow;                // server history
    SWindow* monitorWindow;                // connection monitor
    SWindow* shutdownWindow;               // server information
    SWindow* upgradeWindow;
    SWindow* serverInfoWindow;
    SWindow* processMonitorWindow;         // process monitor
    SWindow* launchFileWindow;             // file info
    SWindow* emptyTrashWindow;
    SWindow* remoteDisplayWindow;          // remote display
    SMessageWindow* disconnectConfirmation;   // "Disconnect anyway?"
    SChatListEntry* chatList;              // chat list
    u32 chatListCount;
    SLinkedList chats;                     // chats
    SLinkedList invitationWindows;         // chat windows
    SWindow* chatEditWindow;               // chat windows, chat list
    SMessageWindow* chatDeleteQuestion;
    void* chatAccessLists;
    SWindow* accountsWindow;               // accounts
    SWindow* deleteAccountQuestion;        // "aktd"
    SAccountClass* accountClasses;         // the last "Account Class List" (client/core/AccountClasses.h)
    u32 accountClassCount;
    SWindow* changePasswordWindow;
    SWindow* folderAccessQuestion;         // folder access: "fakd"
    SVarArray* folderAccessList;           // the last "Folder Access List"; null until one came
    u8 folderAccessRequested;              // "Get Folder Access List" was sent
    SServerNews* news;                     // news (client/news/NewsRecords.h): made at login
    SLinkedList detachedWindows;           // file browser
    void* uploadChooser;                   // file browser
    void* uploadPaths;
    u32 uploadPathCount;
    void* moveSelection;
    u32 moveSelectionCount;
    SLinkedList folderListings;            // file lists
    SLinkedList classWindows;              // accounts
    SLinkedList accountWindows;
    SLinkedList folderAccessWindows;       // folder access
    SLinkedList userInfoWindows;           // user commands
    SLinkedList fileInfoWindows;           // file info
    SLinkedList ircWindows;                // IRC
    u8 transferKey[32];                    // "Server Info": the key of file transfer logins
    u32 transferPort;                      // 0: none
    u8 quiet;                              // a "Disconnect Message" came: the socket error is not reported
    u8 versionWarned;                      // one version warning per connection
    SPixmap* serverIcon;                   // server information
    u32 pingSent;                          // seconds of the unanswered "Ping"; 0 none
    u8 queueState;                         // transfers
    u8 serverFlags;                        // "Server Info"
    u16 serverVersion;
    u32 usersWindowValue;                  // users window
    STimer* nickChangeTimer;               // users
    uptr nickChangeState[2];
    SPString serverName;                   // "Server Info": at most 63 bytes
    SPString serverDescription;            // at most 255
    SPString serverThirdText;              // at most 127
};

// Every record is made this large, so that it can turn into any kind in place. The other kinds'
// records (their features) must fit.
constexpr u32 kConnectionRecordSize = sizeof(SServerConn);

// The order numbers of the features' login steps (SLoginStep, client/core/AppTables.h), in the
// order the server joins their windows.
namespace LoginStep {
constexpr u32 NewsOutline = 100;
constexpr u32 UsersWindow = 200;
constexpr u32 FolderTrees = 300;
constexpr u32 ChatLists = 400;
}  // namespace LoginStep

// The order numbers of a server's teardown steps (STeardownStep, client/core/AppTables.h): step n
// of the teardown is n × 100, and a feature adds its step under its number. The record's own
// steps are built here; the rest are the features' entries (see Connections.cpp for each).
namespace TeardownStep {
constexpr u32 DetachChats = 100;
constexpr u32 DisconnectDialog = 200;         // and the create folder and delete windows
constexpr u32 FileBrowsers = 300;
constexpr u32 NewsWindow = 400;
constexpr u32 Newsgroups = 500;
constexpr u32 DetachedWindows = 600;
constexpr u32 PrivateMessages = 700;
constexpr u32 UsersWindow = 800;
constexpr u32 FileInfoAndIrcWindows = 900;
constexpr u32 FolderListings = 1000;
constexpr u32 Transfers = 1100;
constexpr u32 AccountWindows = 1200;          // and the upload chooser, paths and move selection
constexpr u32 ServerWindows = 1300;           // user info windows, then each server window
constexpr u32 DisconnectConfirmation = 1390;  // the last of step 13
constexpr u32 NickChangeTimer = 1400;
constexpr u32 ServerIcon = 1500;
}  // namespace TeardownStep

// What the records and the dispatcher ask of the windows they cannot include (the Connecting
// window, the main window's counters, message windows, the error window). Null slots (the
// default) do nothing: no window, no count, no report.
struct SConnectionWindowHooks {
    SConnectingWindow* (*CreateConnectingWindow)(SConnRecord* record);   // shown by the caller
    void (*UpdateActivityCounts)(SClientApp* app);
    // A message window. Owner null: one OK that closes it, or buttons whose commands reach the
    // command handler with the message window as sender; else the owner is the messages' word 0.
    SMessageWindow* (*ShowMessage)(void* owner, const SMessageDesc* desc);
    void (*ReportLocalError)(SClientApp* app, const SError* error, u32 type, const SPString* serverName,
                             const SPString* label, u32 soundSlot);
    void (*ReportServerError)(SClientApp* app, const SError* error, const SPString* serverName);
};
SConnectionWindowHooks& ConnectionWindowHooks();

// Makes a record of kind 1235 and starts connecting: the address trimmed (empty: 0x40067) and given
// the type's default port when it has none (type 0: "Port Required", then 0x10002 marked already
// shown), a login of at most 31 bytes (else 0x1000e, nothing made), the Connecting window, the
// socket and the transaction connection ("%ZQW", our kind 0x10), the warnings for a second record
// of the same address and a LAN address. An error after the record is made frees it and goes on.
// The key is read, not kept: the caller wipes it.
SConnRecord* ConnectTo(SClientApp* app, const u8* name, u32 nameLength, const u8* address, u32 addressLength,
                       u8 type, const u8* login, u32 loginLength, const u8 key[32], u32 addressBookId,
                       u32 addressBookFlags);
// A transaction connection of ours over a socket: "%ZQW" with our kind, the built-in key text, the
// header scrambler, the peer's check (its context), the largest message, the login and its key
// (read, not kept); client side.
STransportConn* NewClientTransport(SSocket* socket, u32 (*check)(void*, STransportConn*, u32, u8), void* context,
                                   u32 maxMessage, const u8* login, u32 loginLength, const u8 key[32]);
// The socket handler of every record ConnectTo makes.
void ConnectionSocketEvent(void* refcon, SSocket* socket, u32 message);
void BecomeServerConnection(SClientApp* app, SConnRecord* record);
// The teardown steps in order, then FreeConnection and UpdatePingTimer. Also for a dropped
// connection and a failed login.
void TearDownServerConnection(SClientApp* app, SServerConn* server, u8 deleteChats);
void FreeConnection(SClientApp* app, SConnRecord* record);   // the common end of every record
void CloseConnection(SClientApp* app, SConnRecord* record);  // any kind
// The record of the id, or null: the id of a record that went finds nothing. Kind 0 takes any
// kind, else the record must be of that kind.
SConnRecord* FindConnection(SClientApp* app, u32 id, u32 kind = 0);
// Reports through the hooks (nothing without them).
void ReportConnectionError(SClientApp* app, const SError* error, u32 type, const SPString* serverName,
                           const SPString* label, u32 soundSlot = 0);
void ReportErrorFromServer(SClientApp* app, const SError* error, const SPString* serverName);
// A message window through the hooks (owner as ShowMessage takes it); null without them.
// escapeIsSecond: Escape presses the second button (a "Cancel").
SMessageWindow* ShowConnectionMessage(void* owner, u32 icon, const SPString* title, const char* text,
                                      const SPString* first = nullptr, u32 firstCommand = 0,
                                      const SPString* second = nullptr, u32 secondCommand = 0,
                                      bool escapeIsSecond = false);
// How many records were freed so far: a caller that held a record across a call that might free
// it looks the record up again only when this moved.
u32 ConnectionsFreed();
// A record still in the list (a message window's owner is a pointer, which may be stale).
bool IsListedConnection(SClientApp* app, const void* record);
// Command 354: a server without active transfers is torn down at once, else asked about.
void ConfirmDisconnect(SClientApp* app, u32 id);
// The default port of a connect type; 0 for Auto-Detect and unknown types.
u32 DefaultPortOf(u8 type);

// Commands 1 and 353 to 357, added by client/Features.cpp.
void AddConnectionCommands();
