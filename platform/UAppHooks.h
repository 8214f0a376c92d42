#pragma once
// Application-wide hooks: name, quit flag and quit handler, default command handler.
#include "core/Types.h"

// The record a view, a menu or a dialog sends to its owner's handler: eleven words, zero-filled
// except where the sender says. Words 0 and 1 hold pointers, so they are pointer-wide.
struct SViewMessage {
    uptr context;      // word 0: the window the message reached, or the handler's context
    uptr sender;       // word 1: the sending view, menu or dialog (window commands: the window)
    u32 senderId;      // word 2: the sender's view id (window commands: the command)
    u32 command;       // word 3
    u32 code;          // word 4: 1 click or choice, 2 with Option, 3 value changed, 10 menu closed, 11 key
    u32 word5;         // word 5: a row, node, item index or button number, by code
    u32 modifiers;     // word 6: the modifier bits of the causing event
    u32 word7;         // word 7: a new value, a colour or a mouse button, by code
    u32 word8;         // word 8
    u32 itemIndex;     // word 9: menus: the chosen item's index
    u32 itemValue;     // word 10: menus: the chosen item's value
};

using QuitHandlerProc = u32 (*)(void* context, u32, u32);
using CommandHandlerProc = u32 (*)(void* context, const SViewMessage* message);

extern SPString gAppName;        // at most 31 bytes
extern SPString gAppShortName;   // at most 31 bytes

namespace USystem {
void SetApplicationName(const SPString* name, const SPString* shortName);
}

namespace UAppHooks {
u32 GetAppName(u8* buffer, u32 capacity);
void SetQuitFlag();
u8 GetQuitFlag();
void RequestQuit();               // the quit handler decides; without one the quit flag is set
u8 IsQuitRequested();
void SetQuitHandler(QuitHandlerProc proc, void* context);
void SetCommandHandler(CommandHandlerProc proc, void* context);
void ForwardCommand(const SViewMessage* message);   // to the command handler; null or none: nothing
void ResetQuitState();            // for tests that run the loop more than once
}  // namespace UAppHooks
