#pragma once
// Callbacks that run once on the next pass of the main event loop, or on every pass while they
// stay scheduled (repeating).
#include "core/Types.h"

struct SDeferredTask;
using DeferredTaskProc = void (*)(void* context, SDeferredTask* task);

constexpr u32 kDeferredRepeat = 0x1;  // flag of New: stays scheduled after it has run

namespace UDeferredTask {
SDeferredTask* New(DeferredTaskProc proc, void* context, u32 flags);
SDeferredTask* NewScheduled(DeferredTaskProc proc, void* context, u32 flags);
void Schedule(SDeferredTask* task);          // no-op when already scheduled
void Cancel(SDeferredTask* task);            // unscheduled and out of the pass being run
bool IsScheduled(SDeferredTask* task);
void Dispose(SDeferredTask** ref);           // null-safe; may be called from the task's own proc
bool RunPending();                           // one pass; true when tasks wait for the next
bool HasPending();
}  // namespace UDeferredTask
