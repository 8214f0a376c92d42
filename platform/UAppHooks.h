#pragma once
// Application-wide hooks: name, quit flag and quit handler, default command handler.
#include "core/Types.h"

struct SInputEvent;

using QuitHandlerProc = u32 (*)(void* context, u32, u32);
using CommandHandlerProc = u32 (*)(void* context, const SInputEvent* event);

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
void ForwardCommand(const SInputEvent* event);
void ResetQuitState();            // for tests that run the loop more than once
}  // namespace UAppHooks
