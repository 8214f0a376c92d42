#pragma once
// The mini-monitor ("minm", "ZQW Mini-Monitor [messages, chats]"): a small window that collects
// the events that come while no window of the program is active (option "Show Messages/Chat In
// Mini-Monitor"): the last one's description and text, and how many messages and chats came. It
// never takes the keyboard; activating the program hides and empties it; a click on its top
// strip (321) hides it and brings forward what it showed; its close box (320) hides it.
#include "core/Types.h"
#include "ui/view/UViewWindow.h"

struct SClientApp;

namespace MiniMonitorKind {
constexpr u32 Message = 1;
constexpr u32 Broadcast = 2;
constexpr u32 Chat = 3;
constexpr u32 Invitation = 4;
constexpr u32 Warning = 5;
constexpr u32 Disconnected = 6;
}  // namespace MiniMonitorKind

struct SMiniMonitorWindow {
    SWindow window;
    SView* text;                   // "text"
    SView* desc;                   // "desc"
    u32 messages;                  // kinds 1, 2, 5 and 6
    u32 chats;                     // kinds 3 and 4
    u32 kinds;                     // 1 << kind of every event seen
    u32 lastKind;
    SClientApp* app;
};

SMiniMonitorWindow* MiniMonitorOf(SClientApp* app);   // null when none was made
// An event: the attention notice (option bit 0x100000), then, only with the option on and no
// window of the program active, the window (made on demand) counts it and shows it without
// taking the focus. Names may be null.
void AddMiniMonitorEvent(SClientApp* app, u32 kind, const SPString* source, const SPString* chat,
                         const SPString* server, const u8* text, u32 length);
// The description line as the window shows it: the kind's prefix, the name (15 characters at most,
// longer ones end in "…") and ">", " in " + the chat (not "Public Chat"), " @ " + server (40) + ":".
u32 FormatMiniMonitorLine(u32 kind, const SPString* source, const SPString* chat, const SPString* server, u8* out,
                          u32 size);
// Hidden, emptied and its counts reset.
void ResetMiniMonitor(SClientApp* app);

// 320 and 321, added by client/Features.cpp.
void AddMiniMonitorCommands();
