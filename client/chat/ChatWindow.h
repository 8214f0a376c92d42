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
// Command 1408: the main window hides; another without chats goes.
void CloseChatWindow(SClientApp* app, SChatWindow* window);
void ClearChatText(SChatWindow* window);                       // command 1412
void ToggleChatAlerts(SChatWindow* window);                    // command 1431
void SaveChatPaneSizes(SClientApp* app, SChatWindow* window);  // command 1430

// The commands and the records' window hooks, added by client/Features.cpp.
void AddChatWindowCommands();
