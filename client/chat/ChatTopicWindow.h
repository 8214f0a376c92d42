#pragma once
// The set-topic window of a chat ("Set topic for:"): one per chat, prefilled with the topic the
// chat shows less its time; "Set" sends it only when the user changed it.
#include "client/chat/ChatRecords.h"
#include "ui/view/UViewWindow.h"

struct SChatTopicWindow {
    SWindow window;
    SView* topic;                  // the field
    SView* nameLabel;
    SChatRecord* chat;
};

// Command 1410: for the current chat with a connection; an open one comes forward.
void OpenChatTopicWindow(SChatWindow* window);
// Command 1413: unchanged, only closed; else sent ("Set Chat Topic") when the chat is connected.
void SendTopicFromWindow(SChatTopicWindow* window);
void CloseChatTopicWindow(SChatTopicWindow* window);   // command 1414
// The chat's topic and invite windows go (a chat leaving, disconnected or deleted).
void CloseChatWindowsOf(SChatRecord* chat);

// Commands 1410, 1413 and 1414, added by client/Features.cpp.
void AddChatTopicWindowCommands();
