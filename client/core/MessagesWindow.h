#pragma once
// The private messages window ("ZQW Private Messages"): the users with conversations (a user list
// that marks unread ones red), the selected user's conversation, read only, and a reply field
// whose Return sends. It is made hidden at start-up and lives until the program ends; closing it
// hides it. Also the send-message windows ("Message To: " + name), one message to one user each,
// linked into their connection's list until Send or Cancel. The records are
// client/core/PrivateMessages.h.
#include "core/Types.h"
#include "ui/view/UViewWindow.h"

struct SClientApp;
struct SConnRecord;
struct SServerConn;
struct SUserRecord;
struct SViewMessage;

struct SPrivateMessagesWindow {
    SWindow window;
    SView* conversation;           // read-only text field
    SView* reply;                  // Return (code 7) sends
    SView* title;                  // "titl": the user and the server
    SView* replySplitter;          // between conversation and reply
    SView* sideSplitter;           // between the list and the right side
    SView* list;                   // an SUserListView with unread marks and "Delete Messages"
    SClientApp* app;
};

struct SSendMessageWindow {
    SWindow window;
    SView* atServer;               // "At Server:"
    SView* viaDcc;                 // "(Via DCC)", shown for a direct peer in its place
    SView* serverLabel;
    SView* body;                   // the message
    SView* sendButton;
    SView* userHolder;             // "myus": the user's row takes its place
    SView* userView;               // "MyUs"
    u32 connectionId;              // the connection it belongs to
    u32 userId;                    // the addressee; 0 once the user departed or the server went
    SSendMessageWindow* next;      // the connection's send windows
    SClientApp* app;
};

// Built hidden (the application's messagesWindow).
SPrivateMessagesWindow* CreateMessagesWindow(SClientApp* app);
SPrivateMessagesWindow* MessagesWindowOf(SClientApp* app);   // null when there is none
void ShowMessagesWindow(SClientApp* app);   // the Messages button (300): shown and raised, the light off

// A message joins the user's conversation: newline-only texts are ignored, incoming messages of
// ignored users dropped, a user without a row gets one (marked unread when incoming; the only row
// is selected and shown), the shown conversation grows and scrolls only when it was at its end,
// an unselected row of an incoming message is marked, and while the window is not active an
// incoming message starts the Messages light. Whether it was kept; a null connection raises 0x10002.
bool AppendPrivateMessage(SClientApp* app, SConnRecord* connection, u32 userId, bool outgoing, const u8* text,
                          u32 length, bool broadcast);
// The title label: name + " @ " + server, " (Via DCC)", or the kept server + " (disconnected)".
void UpdateConversationTitle(SPrivateMessagesWindow* w, SUserRecord* user);
// 305: the reply goes to the selected user ("*** name " first for an emote or with Alt).
void SendReplyFromMessagesWindow(SClientApp* app, u32 modifiers);
// 302 and the row menu's 11: the selected conversations are emptied and their rows go (every one
// without a selection).
void DeleteSelectedConversations(SClientApp* app);

// A user without connection beeps; else a new send window, shown and linked into its connection.
SSendMessageWindow* OpenSendMessageWindow(SClientApp* app, SUserRecord* user);
void SendPrivateMessage(SClientApp* app, SSendMessageWindow* w);   // 306
void CloseSendMessageWindow(SSendMessageWindow* w);                // 307: unlinked and disposed
// The user's send windows can no longer send (the user departed): Send is disabled.
void DisableSendToUser(SConnRecord* connection, u32 userId);
// 308: the clipboard's lines, each after a tab, in place of the selection, then a newline.
void PasteIndented(SSendMessageWindow* w, const u8* text, u32 length);

// "Incoming Private Message" (301).
void ReceivePrivateMessage(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
// "Rcv Broadcast Message" (155): an ignored sender's is dropped; with "Broadcasts Go To Messages
// Window" a known sender's joins his conversation; else a message window titled with the sender
// and the server (at most 20 open; later ones only sound).
void ReceiveBroadcast(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
u32 OpenBroadcastWindows();
void CloseBroadcastWindows();   // every open broadcast window is disposed

// The windows' commands (5, 11, 13, 301 to 308), the 155 and 301 handlers, the start-up step and the
// teardown step, added by client/Features.cpp.
void AddMessagesWindowCommands();
