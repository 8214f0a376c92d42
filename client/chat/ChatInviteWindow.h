#pragma once
// The invite window of a chat ("Invite To Chat"): the users of the chat's server who are not in it
// (nor the user), a message, "Invite". One per chat; it goes with the chat's server or the chat.
#include "client/chat/ChatRecords.h"
#include "ui/view/UViewWindow.h"

struct SUserRecord;

struct SChatInviteWindow {
    SWindow window;
    SView* nameLabel;
    SView* list;                   // an SUserListView
    SView* message;
    SChatRecord* chat;
};

// Command 8 (the tab and window menus, a member row's menu) and after "Create Private Chat":
// without a chat the window's current tab (no window: 0x10002; not a chat: nothing). A chat
// without its server beeps; an empty list says "Everyone on this server is already in this chat!".
void OpenChatInviteWindow(SClientApp* app, SChatWindow* window, SChatRecord* chat, SUserRecord* preselect);
// Command 1415: the selected users (at most 64) are invited; none selected beeps and keeps it.
void SendChatInvite(SChatInviteWindow* window);
void CloseChatInviteWindow(SChatInviteWindow* window);   // command 1416

// Commands 8, 1415 and 1416, added by client/Features.cpp.
void AddChatInviteCommands();
