#pragma once
// Chat windows: a bar of tabs ("Chat List" first, then one per joined chat) over the current tab's
// view. The first of the application's chat windows is the main one ("ZQW Chat"), made on first
// use and only hidden when closed; further ones hold the chats moved to them and go when their
// last chat does. A chat tab's window is titled "Chat: " and the tab's title.
#include "client/chat/ChatRecords.h"
#include "core/Types.h"

struct SClientApp;
struct SViewMessage;

constexpr u32 kChatWindowWidth = 550, kChatWindowHeight = 330;

// A new chat window (title null: "ZQW Chat"), at the saved place, appended to the application's
// chat windows; shown when asked.
SChatWindow* CreateChatWindow(SClientApp* app, const SPString* title, bool show);
// Command 1401: the main chat window shown (raised and given the keyboard when shown already);
// with Option (0x2), or when there is none, a new one.
void ShowChatWindow(SClientApp* app, u32 modifiers);
// The chat window a message reached, or null.
SChatWindow* ChatWindowOfMessage(SClientApp* app, const SViewMessage* message);
void LayoutChatWindow(SChatWindow* window);
// The tab bar's current tab changed: the old tab's view hides, the new one's shows with the focus,
// the window is titled after it and a chat's tab is read (data 6).
void HandleChatTabChanged(SChatWindow* window, u32 oldId, u32 newId);
// The blink timer: every tab with new text (data 8) goes to 7.
void HandleChatBlinkTimer(SChatWindow* window);
// Command 1408: the main window hides; another without chats goes; one with chats asks "Leave All?".
void CloseChatWindow(SClientApp* app, SChatWindow* window);
// Commands 1428 ("Leave": "Leave Chat" for each connected chat, then the window goes) and 1429.
void LeaveAllChatsInWindow(SClientApp* app, SChatWindow* window, u32 command);
// The chat's tab and panes go to the target, which comes forward; a secondary window left without
// chats goes.
void MoveChatToWindow(SClientApp* app, SChatRecord* chat, SChatWindow* target);
void MoveChatToNewWindow(SClientApp* app, SChatWindow* window);    // command 1426
void MoveChatToMainWindow(SClientApp* app, SChatWindow* window);   // command 1427
void ClearChatText(SChatWindow* window);                       // command 1412
void ToggleChatAlerts(SChatWindow* window);                    // command 1431
void SaveChatPaneSizes(SClientApp* app, SChatWindow* window);  // command 1430

// The commands and the records' window hooks, added by client/Features.cpp.
void AddChatWindowCommands();
