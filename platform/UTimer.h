#pragma once
// The wall clock, the monotonic clock and timers fired by the main event loop.
#include <sys/time.h>

#include "core/Types.h"
#include "core/UTime.h"

struct STimer;
using TimerProc = void (*)(void* refcon, STimer* timer);

namespace UTimer {
// Clocks.
STime GetCurrentTime();
i32 GetTimeZoneOffset();              // seconds east of UTC
u64 GetMicroseconds();                // monotonic: never runs backwards
u64 GetMilliseconds();
u64 GetSeconds();
u32 GetMicrosecondFraction();
void Delay(u32 ms);                   // blocks the whole program
void StartMonotonicClock();           // start-up: the clock starts at the wall-clock time
void InstallCoreClock();              // the core's dates read these clocks; also done by StartMonotonicClock
                                      // and SetClockSource

// The wall clock's source: microseconds since 1970. Tests install their own.
using ClockSource = u64 (*)();
void SetClockSource(ClockSource source);   // null restores the system clock

// Timers.
STimer* New(TimerProc callback, void* refcon);
STimer* NewStarted(TimerProc callback, void* refcon, u32 periodMs, u8 repeat);
void Start(STimer* timer, u32 periodMs, u8 repeat);    // restarts a running timer
void Stop(STimer* timer);                               // no-op when inactive or invalid
void Dispose(STimer** ref);                             // null-safe; safe inside its callback
bool IsActive(const STimer* timer);
// The loop's timer step: fires at most one due timer, then gives the wait until the head is due,
// or null when no timer is active.
timeval* RunDue(timeval* wait, u8 fire);
}  // namespace UTimer
