/*
 * Keeps the program's clocks and a heap of one-shot and repeating timers. Start stamps a due time
 * and inserts the timer, Stop and Dispose take it out, and RunDue looks at the head alone, firing
 * it if due and giving the wait for the next. The dates, the monotonic count and the due times all
 * read one replaceable source, gClock, so a test's source moves them together. Due times are
 * wall-clock milliseconds since 1900, as GetCurrentTime returns them.
 */
#include "platform/UTimer.h"

#include <ctime>
#include <unistd.h>

#include "core/UError.h"
#include "core/UMemory.h"

struct STimer {
    u32 slot;        // place in the heap while active
    u32 magic;
    TimerProc callback;
    void* refcon;
    STime due;
    u64 order;       // insertion count: equal due times keep the order they were started in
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
// The monotonic count is the sum of the forward steps seen between readings, not a clock of its
// own; the next field holds the reading to measure from.
u64 gMonotonicAccumulated = 0;
u64 gMonotonicLastReading = 0;

// The active timers, a binary heap on (due, order): the head is the next to fire, and equal due
// times come out in the order they were inserted. Inactive timers belong to no structure.
// Each entry carries its timer's keys, so the heap's comparisons stay within the heap.
struct SHeapEntry {
    STime due;
    u64 order;
    STimer* timer;
};
SHeapEntry* gHeap = nullptr;
u32 gHeapCount = 0;
u32 gHeapCapacity = 0;
u64 gInsertions = 0;

bool Before(const SHeapEntry& a, const SHeapEntry& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; }

void Place(const SHeapEntry& e, u32 slot) {
    gHeap[slot] = e;
    e.timer->slot = slot;
}

void SiftUp(u32 slot) {
    // The moving entry is held aside while later-firing parents drop into its place, and is
    // written once at the end; Place keeps each moved timer's slot in step.
    const SHeapEntry e = gHeap[slot];
    while (slot > 0) {
        u32 parent = (slot - 1) / 2;
        if (!Before(e, gHeap[parent])) break;
        Place(gHeap[parent], slot);
        slot = parent;
    }
    Place(e, slot);
}

void SiftDown(u32 slot) {
    const SHeapEntry e = gHeap[slot];
    for (;;) {
        u32 child = 2 * slot + 1;
        if (child >= gHeapCount) break;
        if (child + 1 < gHeapCount && Before(gHeap[child + 1], gHeap[child])) ++child;
        if (!Before(gHeap[child], e)) break;
        Place(gHeap[child], slot);
        slot = child;
    }
    Place(e, slot);
}

// Takes an active timer out of the heap; it stays marked active.
void Unlink(STimer* t) {
    if (!t->active) return;
    u32 slot = t->slot;
    // The last entry fills the gap. When the last entry is the timer itself, lowering the count
    // has already removed it.
    const SHeapEntry last = gHeap[--gHeapCount];
    if (last.timer == t) return;
    Place(last, slot);
    SiftDown(slot);
    // The filler may belong lower or higher than the gap. The slot is read again because SiftDown
    // may have moved the entry; at most one of the two calls moves it.
    SiftUp(last.timer->slot);
}

void InsertByDue(STimer* t) {
    if (!t->active) return;
    if (gHeapCount == gHeapCapacity) {
        u32 capacity = gHeapCapacity ? gHeapCapacity * 2 : 64;
        gHeap = static_cast<SHeapEntry*>(UMemory::Resize(gHeap, u32(capacity * sizeof(SHeapEntry))));
        gHeapCapacity = capacity;
    }
    // A restart takes a new number too, so a restarted timer queues behind others with the same
    // due time.
    t->order = gInsertions++;
    Place({t->due, t->order, t}, gHeapCount++);
    SiftUp(t->slot);
}

STimer* Check(STimer* t) {
    if (!t || t->magic != kMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return t;
}

}  // namespace

namespace UTimer {

STime GetCurrentTime() {
    u64 us = gClock();
    // A reading of 1500000 us gives (1 + 2208988800) * 1000 + 500 = 2208988801500.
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
    // A backward step adds nothing but becomes the new base: readings 100, 150, 120, 130 add 50, 0
    // and 10.
    if (reading > gMonotonicLastReading) gMonotonicAccumulated += reading - gMonotonicLastReading;
    gMonotonicLastReading = reading;
    return gMonotonicAccumulated;
}

u64 GetMilliseconds() { return GetMicroseconds() / 1000; }
u64 GetSeconds() { return GetMicroseconds() / 1000000; }
u32 GetMicrosecondFraction() { return u32(gClock() % 1000000ULL); }

void Delay(u32 ms) {
    u64 us = u64(ms) * 1000;
    // Up to 4294967 ms the microseconds fit 32 bits and the process sleeps; a longer delay polls
    // the clock, and zero returns at once.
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
    return t;
}

STimer* NewStarted(TimerProc callback, void* refcon, u32 periodMs, u8 repeat) {
    STimer* t = New(callback, refcon);
    Start(t, periodMs, repeat);
    return t;
}

void Start(STimer* timer, u32 periodMs, u8 repeat) {
    Check(timer);
    Unlink(timer);
    timer->due = GetCurrentTime() + periodMs;
    timer->period = periodMs;
    timer->repeat = repeat ? 1 : 0;
    timer->active = 1;
    InsertByDue(timer);
}

void Stop(STimer* timer) {
    if (!timer || timer->magic != kMagic || !timer->active) return;
    Unlink(timer);
    timer->active = 0;
}

void Dispose(STimer** ref) {
    if (!ref || !*ref) return;
    STimer* t = *ref;
    if (t->magic != kMagic) {
        *ref = nullptr;
        return;
    }
    t->magic = 0;
    // Unlink ignores an inactive timer, so the active mark is cleared after it.
    Unlink(t);
    t->active = 0;
    UMemory::Free(ref);
}

bool IsActive(const STimer* timer) { return timer && timer->magic == kMagic && timer->active; }

timeval* RunDue(timeval* wait, u8 fire) {
    if (gHeapCount == 0) return nullptr;
    STime now = GetCurrentTime();
    STimer* head = gHeap[0].timer;
    if (fire && now >= head->due) {
        // The heap is updated before the call so the callback may restart, stop or dispose it.
        Unlink(head);
        if (head->repeat) {
            // The period counts from now, so missed periods are dropped: due 1000, period 100, run
            // at 1250 gives 1350.
            head->due = now + head->period;
            InsertByDue(head);
        } else {
            head->active = 0;
        }
        UError::RunCaught([head] { head->callback(head->refcon, head); });
    }
    if (gHeapCount == 0) return nullptr;
    // The callback may have changed the heap, so the head is read afresh; one already due gives a
    // zero wait.
    head = gHeap[0].timer;
    u64 ms = head->due > now ? head->due - now : 0;
    wait->tv_sec = time_t(ms / 1000);
    wait->tv_usec = suseconds_t((ms % 1000) * 1000);
    return wait;
}

}  // namespace UTimer
