#pragma once
// The window of a chat invitation a server sent ("Chat Invitation", layout "civn"): who invites,
// to which chat of which server, how many are in it and invited, when, and the message. "Join"
// joins the chat with the invitation's join word; "Cancel" and the close box drop it. At most one
// per chat and one per inviting user on a connection; the connection's end closes them. Shown
// without taking the keyboard, so what the user is typing stays where it goes.
#include "client/chat/ChatRecords.h"
#include "ui/view/UViewWindow.h"

struct SChatInvitationWindow {
    SWindow window;
    SView* userHolder;             // "user"
    SView* chatName;               // "chnm"
    SView* serverName;             // "svrn"
    SView* userCount;              // "usrc"
    SView* invitedCount;           // "usri"
    SView* time;                   // "time"
    SView* message;                // "mesg"
    SView* userIcon;               // the inviting user ("MyUs") in the holder
    u32 inviterId;
    u32 chatId;
    u32 joinWord;
    SServerConn* connection;
    SChatInvitationWindow* next;   // the connection's invitation windows
};

// Opens the window unless one of the connection shows the chat or the inviter already.
bool OpenChatInvitation(SClientApp* app, SServerConn* server, const SChatInvitationRecord* invitation,
                        SUserRecord* inviter, const u8* text, u32 length);
void AcceptChatInvitation(SClientApp* app, SChatInvitationWindow* window);   // command 1405
void DismissChatInvitation(SChatInvitationWindow* window);                  // command 1406
void CloseChatInvitations(SServerConn* server);                            // the connection's end

// Commands 1405 and 1406 and the records' hooks, added by client/Features.cpp.
void AddChatInvitationCommands();
