#pragma once
// The chats a client has joined: one SChatRecord per chat, shown as a tab of a chat window with its
// panes (log, entry, members, topic), and the handlers of the server's chat messages. A record is
// made only by OpenChat and ends only in DisposeChatRecord; while its server is gone or the chat was
// deleted it keeps its tab and log ("disconnected", "deleted": no connection).
//
// This module works on views and records only and includes no window module: the chat window
// itself (ChatWindow.h) installs ChatWindowHooks() when it is added, and without them OpenChat
// finds no window to make and the small windows around a chat are not opened. Tests make their
// own SChatWindow under a host view.
#include "client/chat/ChatProtocol.h"
#include "core/Types.h"
#include "core/UList.h"
#include "core/UTime.h"
#include "ui/view/UViewWindow.h"

struct SClientApp;
struct SConnRecord;
struct SMessageWindow;
struct SServerConn;
struct STimer;
struct SUserRecord;

constexpr u32 kChatRecordKind = 1243;
constexpr u32 kChatListTab = 1;               // the "Chat List" tab's id
constexpr u32 kFirstChatTab = 2;              // chat tabs from here, never reused in a run
constexpr u32 kChatIrcServerMax = 127;
constexpr u32 kChatIrcChannelMax = 63;
constexpr u32 kChatTopicLineMax = 576;
constexpr u32 kChatLogLineMax = 255;
constexpr u32 kChatSenderMax = 20;
constexpr u32 kChatSetterMax = 48;
constexpr u64 kChatGapMs = 600000;            // a longer silence gets a line of both times
constexpr u32 kChatLogLimit = 4u << 20;       // past it the oldest lines go...
constexpr u32 kChatLogKeep = 2u << 20;        // ...down to this
constexpr u32 kChatTimeFlags = 0x3400;        // Tue, 03:04:05 PM
constexpr u32 kChatTopicTimeFlags = 0x2840;   // 07/09/04 03:04 PM
constexpr u32 kChatInvitationTimeFlags = 0x3040;

// Tab item data: "Chat List" 88 (state 1); a chat 6, 8 when text came while another tab showed,
// 7 once the blink timer ran (state 2).
namespace ChatTabData {
constexpr u32 ChatList = 88;
constexpr u32 Read = 6;
constexpr u32 Blinked = 7;
constexpr u32 Unread = 8;
}  // namespace ChatTabData

// Sound slots of chat events.
namespace ChatSound {
constexpr u32 Sent = 20;
constexpr u32 Received = 21;
constexpr u32 Emote = 22;
constexpr u32 Invitation = 23;
constexpr u32 Joined = 24;
constexpr u32 Departed = 25;
constexpr u32 TopicChanged = 27;
}  // namespace ChatSound

struct SChatRecord;

// A chat window: a bar of tabs ("Chat List", then one per chat) over the current tab's view.
struct SChatWindow {
    SWindow window;
    SView* root;                   // the container of the tab bar, the chat list and every chat's panes
    SView* tabBar;                 // "PBBR"
    SView* chatList;               // the outline of servers and chats
    SChatWindow* next;             // the application's chat windows; the first is the main one
    STimer* blinkTimer;            // 500 ms once: unread tabs go from 8 to 7
    SMessageWindow* leaveAllQuestion;
    u32 listRequestConnection, listRequestId;        // the last "Get Chat List" from this window
    u32 privateRequestConnection, privateRequestId;  // the last "Create Private Chat"
    SClientApp* app;
};

struct SChatRecord {
    u32 kind;                      // kChatRecordKind while it lives
    SChatRecord* next;             // the connection's chats
    SChatRecord* nextOfAll;        // every live record (connected or not)
    u32 chatId;
    u32 tabId;                     // its tab's item id
    SPString name;                 // at most 63 bytes
    STime lastLineTime;            // the last line's arrival; now when made
    u8 topicTimeLength;            // the time text's bytes at the end of the topic line; 0 none
    u8 alerts;                     // 1: events play sounds and feed the mini-monitor
    u16 flags;                     // kChatFlag*
    SView* panes;                  // the container of the views below, in the chat window's root
    SView* textView;               // the log, read-only
    SView* entryView;
    SView* userList;               // the members (client/core/UserLists.h)
    SView* topicLabel;
    SView* topicButton;
    SView* entrySplitter;
    SView* memberSplitter;
    SChatWindow* window;
    SWindow* topicWindow;          // or null
    SWindow* inviteWindow;         // or null
    SServerConn* connection;       // null once disconnected or deleted
    SPString ircServer;            // at most 127 bytes, lower case; empty: no gateway
    SPString ircChannel;           // at most 63 bytes, lower case
};

// What the chat window module gives the records.
struct SChatWindowHooks {
    // A new chat window, shown and appended to the application's; null when none can be made.
    SChatWindow* (*CreateChatWindow)(SClientApp* app);
    // The chat's set-topic and invite windows are disposed (the record forgets them).
    void (*CloseChatWindows)(SChatRecord* chat);
    // The invite window of a chat just made by "Create Private Chat".
    void (*OpenInviteWindow)(SClientApp* app, SChatRecord* chat);
    // An invitation's window with its text, unless the connection shows one of the chat or of the
    // inviter already: whether it opened.
    bool (*OpenInvitation)(SClientApp* app, SServerConn* server, const SChatInvitationRecord* invitation,
                           SUserRecord* inviter, const u8* text, u32 length);
    void (*CloseInvitations)(SServerConn* server);   // the connection's invitation windows go
    // An event for the mini-monitor (client/core/MiniMonitor.h): kind 3 a chat line, 4 an invitation.
    void (*MiniMonitorEvent)(SClientApp* app, u32 kind, const SPString* source, const SPString* chat,
                             const SPString* server, const u8* text, u32 length);
};
SChatWindowHooks& ChatWindowHooks();

// 0x10001 unless a live chat record; the record back.
SChatRecord* CheckChat(const void* chat);
SChatRecord* FindChatRecord(const SServerConn* server, u32 chatId);
// The live record of a tab id, connected or not; null for the chat list and unknown ids.
SChatRecord* FindChatByTab(u32 tabId);
// The chat the window's current tab shows, or null.
SChatRecord* CurrentChat(SChatWindow* window);
SChatWindow* MainChatWindow(SClientApp* app);

// Finds or makes the record of a chat and shows its tab: an open chat only comes forward (nothing
// sent). A new one goes into the given window, else the main chat window, else a new one; with
// sendJoin, "Join Chat" (202) goes. A null connection or chat id 0 raises 0x10002.
SChatRecord* OpenChat(SClientApp* app, SServerConn* server, u32 chatId, u32 joinWord, const SPString* name,
                      SChatWindow* window, bool sendJoin);
// Command 1400: the public chat of the server connection of the id (none: nothing).
void JoinPublicChat(SClientApp* app, u32 connectionId);
// The panes of one chat, hidden, in the container given.
void BuildChatPanes(SClientApp* app, SView* parent, SChatRecord* chat);
// The tab's title: the server name for the public chat, else the name less " Chat" ("Private nn"
// as "Prvnn"), " @ " and the server name; at most 255 bytes, cut on a character.
void MakeChatTabTitle(u32 chatId, const SPString* name, const SPString* serverName, SPString* out);

// A line at the end of the log (its leading newline dropped in an empty log unless keepNewline),
// the oldest lines trimmed past 4 MiB, scrolled to the end unless the log has the focus.
void AddChatLogLine(SChatRecord* chat, const u8* text, u32 length, bool keepNewline = false);
void MarkChatUnread(SChatRecord* chat);

// Command 1407: the entry of the window's current chat is sent (or runs as a slash command).
void SendChatText(SClientApp* app, SChatWindow* window, bool emote);
// Command 1409: "Leave Chat" when connected, then the record goes.
void LeaveCurrentChat(SClientApp* app, SChatWindow* window);
// Takes a chat out of its connection, its tab, its panes and windows, and frees it; anything but
// a live record is ignored.
void DisposeChatRecord(SChatRecord** ref);
// The teardown of a server: deleteChats false keeps the tabs and logs ("(disconnected)").
void DetachChatsFromServer(SClientApp* app, SServerConn* server, bool deleteChats);
// The records of every chat, for taking apart at the end of a test.
void DisposeAllChats();

// The handlers (the dispatcher's tables).
void HandleChatWindowInfo(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
void HandleChatUserJoined(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
void HandleChatUserDeparted(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
void ReceiveChatText(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
void HandleChatTopicChanged(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
void HandleChatInvitation(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
void HandleMustJoinChat(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
void HandleCreatePrivateChatReply(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
void HandleChatDeleted(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);

// The handlers, the teardown step and the users' services, added by client/Features.cpp.
void AddChatRecords();
