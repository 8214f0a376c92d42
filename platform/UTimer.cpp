#include "platform/UTimer.h"

#include <ctime>
#include <unistd.h>

#include "core/UError.h"
#include "core/UMemory.h"

struct STimer {
    STimer* next;
    u32 magic;
    TimerProc callback;
    void* refcon;
    STime due;
    u32 period;
    u8 repeat;
    u8 active;
};

namespace {
constexpr u32 kTag = ModuleTag("MSC");
constexpr u32 kMagic = 0x1f0d2b21;
constexpr u64 kSeconds1900To1970 = 2208988800ULL;

u64 SystemClock() {
    timeval tv;
    if (gettimeofday(&tv, nullptr) == 0) return u64(tv.tv_sec) * 1000000ULL + u64(tv.tv_usec);
    return u64(time(nullptr)) * 1000000ULL;
}

UTimer::ClockSource gClock = SystemClock;
u64 gMonotonicAccumulated = 0;
u64 gMonotonicLastReading = 0;

// Active timers first, ascending by due time (ties in insertion order), then the inactive ones.
STimer* gTimerList = nullptr;

void Unlink(STimer* t) {
    for (STimer** at = &gTimerList; *at; at = &(*at)->next) {
        if (*at == t) {
            *at = t->next;
            t->next = nullptr;
            return;
        }
    }
}

void InsertByDue(STimer* t) {
    STimer** at = &gTimerList;
    if (t->active) {
        while (*at && (*at)->active && (*at)->due <= t->due) at = &(*at)->next;
    } else {
        while (*at) at = &(*at)->next;
    }
    t->next = *at;
    *at = t;
}

STimer* Check(STimer* t) {
    if (!t || t->magic != kMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return t;
}

}  // namespace

namespace UTimer {

STime GetCurrentTime() {
    u64 us = gClock();
    return (us / 1000000ULL + kSeconds1900To1970) * 1000ULL + (us % 1000000ULL) / 1000ULL;
}

// The zone offset in force at the wall clock's present moment (daylight saving included).
i32 GetTimeZoneOffset() {
    time_t now = time_t(gClock() / 1000000ULL);
    tm local;
    if (!localtime_r(&now, &local)) return 0;
    return i32(local.tm_gmtoff);
}

u64 GetMicroseconds() {
    u64 reading = gClock();
    if (reading > gMonotonicLastReading) gMonotonicAccumulated += reading - gMonotonicLastReading;
    gMonotonicLastReading = reading;
    return gMonotonicAccumulated;
}

u64 GetMilliseconds() { return GetMicroseconds() / 1000; }
u64 GetSeconds() { return GetMicroseconds() / 1000000; }
u32 GetMicrosecondFraction() { return u32(gClock() % 1000000ULL); }

void Delay(u32 ms) {
    u64 us = u64(ms) * 1000;
    if (ms != 0 && us <= 0xFFFFFFFFULL) {
        usleep(useconds_t(us));
        return;
    }
    u64 start = GetMilliseconds();
    while (GetMilliseconds() - start < ms) {
    }
}

void InstallCoreClock() {
    static const SClockHooks kHooks = {&GetCurrentTime, &GetTimeZoneOffset, &GetMicroseconds, &GetMicrosecondFraction};
    UTime::SetClockHooks(&kHooks);
}

void StartMonotonicClock() {
    InstallCoreClock();
    u64 now = gClock();
    gMonotonicAccumulated = now;
    gMonotonicLastReading = now;
}

void SetClockSource(ClockSource source) {
    gClock = source ? source : SystemClock;
    InstallCoreClock();
}

STimer* New(TimerProc callback, void* refcon) {
    if (!callback) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    auto* t = static_cast<STimer*>(UMemory::AllocClear(sizeof(STimer)));
    t->callback = callback;
    t->refcon = refcon;
    t->magic = kMagic;
    InsertByDue(t);
    return t;
}

STimer* NewStarted(TimerProc callback, void* refcon, u32 periodMs, u8 repeat) {
    STimer* t = New(callback, refcon);
    Start(t, periodMs, repeat);
    return t;
}

void Start(STimer* timer, u32 periodMs, u8 repeat) {
    Check(timer);
    timer->due = GetCurrentTime() + periodMs;
    timer->period = periodMs;
    timer->repeat = repeat ? 1 : 0;
    timer->active = 1;
    Unlink(timer);
    InsertByDue(timer);
}

void Stop(STimer* timer) {
    if (!timer || timer->magic != kMagic || !timer->active) return;
    timer->active = 0;
    Unlink(timer);
    InsertByDue(timer);
}

void Dispose(STimer** ref) {
    if (!ref || !*ref) return;
    STimer* t = *ref;
    if (t->magic != kMagic) {
        *ref = nullptr;
        return;
    }
    t->magic = 0;
    Unlink(t);
    UMemory::Free(ref);
}

bool IsActive(const STimer* timer) { return timer && timer->magic == kMagic && timer->active; }

timeval* RunDue(timeval* wait, u8 fire) {
    if (!gTimerList || !gTimerList->active) return nullptr;
    STime now = GetCurrentTime();
    STimer* head = gTimerList;
    if (fire && now >= head->due) {
        // The list is updated before the call so the callback may restart, stop or dispose it.
        Unlink(head);
        if (head->repeat) head->due = now + head->period;
        else head->active = 0;
        InsertByDue(head);
        try {
            head->callback(head->refcon, head);
        } catch (const SError& e) {
            UError::Report(&e);
        } catch (...) {
        }
    }
    head = gTimerList;
    if (!head || !head->active) return nullptr;
    u64 ms = head->due > now ? head->due - now : 0;
    wait->tv_sec = time_t(ms / 1000);
    wait->tv_usec = suseconds_t((ms % 1000) * 1000);
    return wait;
}

}  // namespace UTimer
