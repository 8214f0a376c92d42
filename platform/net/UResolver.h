#pragma once
// Host names looked up without holding the loop: each look-up runs in a resolver child (the
// outside program Resolver, by default "getent ahostsv4 NAME") whose output the loop reads
// through a pipe. No threads, and nothing waits: the answer, or its absence, comes back through
// a callback from the loop. A child that says nothing usable, fails or takes longer than
// kResolveLimitMs is a failed look-up.
#include "core/Types.h"
#include "platform/UEventLoop.h"

struct SResolve;
// address: the first IPv4 address found, four bytes in network order; null when the look-up
// failed. The look-up is over and its record freed when this runs: the owner forgets its pointer.
using ResolveProc = void (*)(void* context, const u8* address);

constexpr u32 kResolveLimitMs = 30000;
constexpr u32 kResolveOutputLimit = 4096;   // the answer comes from the first lines; the rest is not read
constexpr u32 kResolveNameLimit = 253;

namespace UResolver {
// Starts a look-up of the name (no port). A text that cannot be a host name raises 0x40067 and
// starts nothing; a resolver that cannot be started fails through the callback on a later pass.
// The callback never runs inside Start.
SResolve* Start(const u8* name, u32 length, ResolveProc proc, void* context);
// Ends a look-up: the child is killed and reaped, and the callback does not run. Null-safe.
void Cancel(SResolve** ref);
void CancelAll();                                    // at exit
u32 GetCount();                                      // look-ups running

// Letters, digits, "-", "_" and "." only, 1 to 253 bytes, not starting with "-" or "."; so a name
// never passes for an option of the resolver.
bool IsHostName(const u8* name, u32 length);
// The first line of the output whose first field is a dotted quad a.b.c.d (each part 0..255).
bool ParseOutput(const u8* text, u32 length, u8 address[4]);
i32 GetChildId(const SResolve* resolve);             // the child's process id, 0 when none

// The dispatcher of kSourceChildOutput.
void HandleEvent(SEventSourceId id, u32 refcon, u32 flags);
}  // namespace UResolver
