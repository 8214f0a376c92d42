#pragma once
// The one main event loop and its event sources: registered file descriptors, each of a kind
// whose dispatcher the loop calls when the descriptor is ready.
#include "core/Types.h"

using SEventSourceId = u32;  // serial << 14 | descriptor; 0 is never valid

constexpr u32 kSourceConsole = 1;
constexpr u32 kSourceSocket = 2;
constexpr u32 kSourceFolderWatch = 3;
constexpr u32 kSourceDisplay = 4;
constexpr u32 kSourceChildOutput = 5;   // the reading end of a child's output pipe

constexpr u32 kEventReadable = 1;
constexpr u32 kEventWritable = 2;
constexpr u32 kEventException = 4;
constexpr u32 kEventForced = 8;

// The handle keeps 14 bits for the descriptor number.
constexpr u32 kMaxDescriptors = 16384;

using EventDispatchProc = void (*)(SEventSourceId id, u32 refcon, u32 flags);

namespace UEventLoop {
void SetDispatcher(u32 kind, EventDispatchProc proc);
SEventSourceId RegisterSource(u32 descriptor, u32 kind, u32 refcon);
void UnregisterSource(SEventSourceId id);     // stale or null handles are ignored
bool IsSourceValid(SEventSourceId id);
// Wanted-event and forced bits are one-shot: the loop clears each when it reports it.
void WantReadable(SEventSourceId id);
void WantWritable(SEventSourceId id);
void WantException(SEventSourceId id);
void ForceSource(SEventSourceId id);          // dispatched with kEventForced on the next pass
void Run();                                   // returns when the quit flag ends it
// The signal handlers wake a waiting loop through a pipe, so a signal that comes just before the
// wait is not left until some other event. Start-up prepares it before installing the handlers.
void PrepareSignalWake();
void WakeFromSignal();                        // async-signal-safe
}  // namespace UEventLoop
