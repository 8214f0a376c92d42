#include "platform/UEventLoop.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/UArray.h"
#include "core/UDeferredTask.h"
#include "core/UError.h"
#include "platform/UAppHooks.h"
#include "platform/USystem.h"
#include "platform/UTimer.h"

namespace {
constexpr u32 kTag = ModuleTag("MSC");
constexpr u32 kKindCount = 6;
constexpr u32 kKindMask = 0x3FFF;
constexpr u32 kSerialShift = 14;
constexpr u32 kSerialLimit = 1u << 18;
constexpr u32 kReadyMask = kEventReadable | kEventWritable | kEventException;
constexpr u64 kWakeMark = ~u64(0);
static_assert(kMaxDescriptors - 1 <= kKindMask);

// A registration and its wait state. `armed` is what the kernel's interest list holds for the
// descriptor; it is brought in line with `want` just before the loop waits, so a dispatcher that
// asks again for what it just got costs no system call.
struct SEventSource {
    u32 word;       // kind | serial << 14; 0 when free
    u32 refcon;
    u8 want;        // one-shot wanted bits (readable, writable, exception)
    u8 armed;
    u8 forced;
    u8 parked;      // reported only what nobody wanted: left out until it is asked again
    u8 plain;       // a regular file: the kernel cannot wait on it, it is always ready
    u8 dirtyQueued; // these three mark membership of the lists below; they outlive registrations
    u8 forceQueued;
    u8 plainQueued;
};

SEventSource gSlots[kMaxDescriptors];
u32 gDirty[kMaxDescriptors];
u32 gDirtyCount = 0;
u32 gForcedList[kMaxDescriptors];
u32 gForcedCount = 0;
u32 gPlainList[kMaxDescriptors];
u32 gPlainCount = 0;
// One pass's candidates: descriptor << 36 | slot word << 4 | ready bits (8 = forced).
uptr gReady[2 * kMaxDescriptors];
epoll_event gEvents[kMaxDescriptors + 1];

u32 gSerial = 9854;
u32 gHighest = 0;           // the highest descriptor ever registered: the sweep's bound
u64 gLastSweepUs = 0;
constexpr u64 kSweepUs = 1000000;
bool gForcedPending = false;
EventDispatchProc gDispatchers[kKindCount];
bool gLoopRunning = false;
int gPoll = -1;
int gWake[2] = {-1, -1};

u32 Descriptor(SEventSourceId id) { return id & kKindMask; }

bool Valid(SEventSourceId id) {
    if (id == 0) return false;
    u32 d = Descriptor(id);
    u32 word = gSlots[d].word;
    return word != 0 && ((word & ~kKindMask) | d) == id;
}

void MarkDirty(u32 d) {
    if (gSlots[d].dirtyQueued) return;
    gSlots[d].dirtyQueued = 1;
    gDirty[gDirtyCount++] = d;
}

void Want(SEventSourceId id, u8 bit) {
    if (!Valid(id)) return;
    SEventSource& slot = gSlots[Descriptor(id)];
    slot.want |= bit;
    slot.parked = 0;
    MarkDirty(Descriptor(id));
}

// The registration's own state; the list marks stay with the descriptor number.
void ResetSlot(u32 d, u32 word, u32 refcon) {
    SEventSource& slot = gSlots[d];
    slot.word = word;
    slot.refcon = refcon;
    slot.want = 0;
    slot.forced = 0;
    slot.parked = 0;
    slot.plain = 0;
}

void OpenPoll() {
    if (gPoll >= 0) return;
    gPoll = epoll_create1(EPOLL_CLOEXEC);
    if (gPoll < 0) USystem::ThrowLastErrno(kTag, __LINE__);
}

u32 InterestOf(u8 want) {
    return ((want & kEventReadable) ? u32(EPOLLIN) : 0) | ((want & kEventWritable) ? u32(EPOLLOUT) : 0) |
           ((want & kEventException) ? u32(EPOLLPRI) : 0);
}

// What select would have reported for these kernel bits.
u32 ReadyOf(u32 events) {
    u32 flags = 0;
    if (events & (EPOLLIN | EPOLLRDNORM | EPOLLRDBAND | EPOLLHUP | EPOLLERR)) flags |= kEventReadable;
    if (events & (EPOLLOUT | EPOLLWRNORM | EPOLLWRBAND | EPOLLERR)) flags |= kEventWritable;
    if (events & EPOLLPRI) flags |= kEventException;
    return flags;
}

// A descriptor closed behind the loop's back: it leaves the loop, reported once.
void DropClosed(u32 d) {
    SError e;
    e.code = USystem::ErrnoToErrorCode(EBADF);
    e.osError = EBADF;
    e.tag = kTag;
    e.line = __LINE__;
    UEventLoop::UnregisterSource((gSlots[d].word & ~kKindMask) | d);
    UError::Report(&e);
}

void Arm(u32 d) {
    SEventSource& slot = gSlots[d];
    u8 desired = slot.word && !slot.parked && !slot.plain ? slot.want : 0;
    if (desired == slot.armed) return;
    epoll_event ev = {};
    ev.events = InterestOf(desired);
    ev.data.u64 = d;
    if (desired == 0) {
        epoll_ctl(gPoll, EPOLL_CTL_DEL, int(d), &ev);   // fails only when the kernel already forgot it
        slot.armed = 0;
        return;
    }
    int r = epoll_ctl(gPoll, slot.armed ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, int(d), &ev);
    // Closing a descriptor takes it off the kernel's list; a new one under that number is added.
    if (r != 0 && errno == ENOENT) r = epoll_ctl(gPoll, EPOLL_CTL_ADD, int(d), &ev);
    if (r == 0) {
        slot.armed = desired;
        return;
    }
    slot.armed = 0;
    if (errno == EPERM) {
        slot.plain = 1;
        if (!slot.plainQueued) {
            slot.plainQueued = 1;
            gPlainList[gPlainCount++] = d;
        }
    } else if (errno == EBADF) {
        DropClosed(d);
    }
}

// The kernel drops a descriptor closed while it waited on it, without a word: now and then every
// armed registration is asked about again, and one whose descriptor is gone leaves the loop.
void SweepClosed() {
    const u64 now = UTimer::GetMicroseconds();
    if (now - gLastSweepUs < kSweepUs) return;
    gLastSweepUs = now;
    for (u32 d = 0; d <= gHighest && d < kMaxDescriptors; ++d) {
        const SEventSource& slot = gSlots[d];
        if (!slot.word || !slot.armed) continue;
        epoll_event ev = {};
        ev.events = InterestOf(slot.armed);
        ev.data.u64 = d;
        // ENOENT: the number now names another file, the registered one was closed.
        if (epoll_ctl(gPoll, EPOLL_CTL_MOD, int(d), &ev) != 0 && (errno == EBADF || errno == ENOENT)) {
            gSlots[d].armed = 0;
            DropClosed(d);
        }
    }
}

void ArmDirty() {
    // Arm may unregister, which marks more slots dirty: the list is read to its live end.
    for (u32 i = 0; i < gDirtyCount; ++i) {
        u32 d = gDirty[i];
        gSlots[d].dirtyQueued = 0;
        Arm(d);
    }
    gDirtyCount = 0;
}

void DrainWake() {
    u8 bytes[64];
    while (read(gWake[0], bytes, sizeof bytes) > 0) {
    }
}

void Dispatch(u32 d, u32 flags) {
    const SEventSource& slot = gSlots[d];
    if (flags == 0 || slot.word == 0) return;
    EventDispatchProc proc = gDispatchers[slot.word & kKindMask];
    if (!proc) return;
    UError::RunCaught([&] { proc((slot.word & ~kKindMask) | d, slot.refcon, flags); });
}

int CompareWords(void*, uptr a, uptr b) { return a < b ? -1 : a > b ? 1 : 0; }

uptr Candidate(u32 d, u32 bits) { return uptr(d) << 36 | uptr(gSlots[d].word) << 4 | bits; }

// Waits at most `ms` (negative: without limit) and gathers the pass's candidates in ascending
// descriptor order, each once.
u32 Gather(int ms) {
    u32 count = 0;
    for (u32 i = 0; i < gPlainCount; ++i) {
        u32 d = gPlainList[i];
        const SEventSource& slot = gSlots[d];
        if (slot.word && slot.plain && (slot.want & (kEventReadable | kEventWritable)))
            gReady[count++] = Candidate(d, (kEventReadable | kEventWritable));
    }
    if (count) ms = 0;
    int found = epoll_wait(gPoll, gEvents, int(kMaxDescriptors + 1), ms);
    for (int i = 0; i < found; ++i) {
        if (gEvents[i].data.u64 == kWakeMark) {
            DrainWake();
            continue;
        }
        u32 d = u32(gEvents[i].data.u64);
        SEventSource& slot = gSlots[d];
        if (!slot.word) {
            epoll_ctl(gPoll, EPOLL_CTL_DEL, int(d), &gEvents[i]);
            continue;
        }
        u32 ready = ReadyOf(gEvents[i].events);
        if ((ready & slot.want) == 0) {
            // Level-triggered: a hang-up nobody waits for would be reported on every pass.
            slot.parked = 1;
            MarkDirty(d);
            continue;
        }
        gReady[count++] = Candidate(d, ready);
    }
    if (gForcedPending || found > 0 || count > 0) {
        gForcedPending = false;
        for (u32 i = 0; i < gForcedCount; ++i) {
            u32 d = gForcedList[i];
            gSlots[d].forceQueued = 0;
            if (gSlots[d].forced) gReady[count++] = Candidate(d, kEventForced);
        }
        gForcedCount = 0;
    }
    UArray::HeapSort(gReady, count, &CompareWords, nullptr);
    u32 merged = 0;
    for (u32 i = 0; i < count; ++i) {
        if (merged && gReady[merged - 1] >> 4 == gReady[i] >> 4) gReady[merged - 1] |= gReady[i];
        else gReady[merged++] = gReady[i];
    }
    return merged;
}

void ReapChildren() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

int WaitMilliseconds(const timeval* wait) {
    if (!wait) return -1;
    u64 ms = u64(wait->tv_sec) * 1000 + (u64(wait->tv_usec) + 999) / 1000;
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : int(ms);
}

}  // namespace

namespace UEventLoop {

void SetDispatcher(u32 kind, EventDispatchProc proc) {
    if (kind >= kKindCount) UError::Throw(ErrCode::InvalidValue);
    gDispatchers[kind] = proc;
}

SEventSourceId RegisterSource(u32 descriptor, u32 kind, u32 refcon) {
    if (descriptor >= kMaxDescriptors || kind >= kKindCount) UError::Throw(ErrCode::InvalidValue);
    if (!gDispatchers[kind]) UError::ThrowAt(ErrCode::NotInitialized, kTag, __LINE__);
    if (gSlots[descriptor].word != 0) UError::ThrowAt(ErrCode::DuplicateItem, kTag, __LINE__);
    OpenPoll();
    gSerial = (gSerial + 1) % kSerialLimit;
    if (gSerial == 0) gSerial = 1;
    ResetSlot(descriptor, kind | gSerial << kSerialShift, refcon);
    if (descriptor > gHighest) gHighest = descriptor;
    return gSerial << kSerialShift | descriptor;
}

void UnregisterSource(SEventSourceId id) {
    if (!Valid(id)) return;
    u32 d = Descriptor(id);
    ResetSlot(d, 0, 0);
    // The owner closes the descriptor next: it leaves the kernel's list now, while it is open.
    Arm(d);
}

bool IsSourceValid(SEventSourceId id) { return Valid(id); }

void WantReadable(SEventSourceId id) { Want(id, kEventReadable); }
void WantWritable(SEventSourceId id) { Want(id, kEventWritable); }
void WantException(SEventSourceId id) { Want(id, kEventException); }

void ForceSource(SEventSourceId id) {
    if (!Valid(id)) return;
    u32 d = Descriptor(id);
    SEventSource& slot = gSlots[d];
    slot.forced = 1;
    if (!slot.forceQueued) {
        slot.forceQueued = 1;
        gForcedList[gForcedCount++] = d;
    }
    gForcedPending = true;
}

void PrepareSignalWake() {
    if (gWake[0] >= 0) return;
    if (pipe2(gWake, O_CLOEXEC | O_NONBLOCK) != 0) USystem::ThrowLastErrno(kTag, __LINE__);
    OpenPoll();
    epoll_event ev = {};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeMark;
    if (epoll_ctl(gPoll, EPOLL_CTL_ADD, gWake[0], &ev) != 0) USystem::ThrowLastErrno(kTag, __LINE__);
}

void WakeFromSignal() {
    if (gWake[1] < 0) return;
    int saved = errno;
    ssize_t ignored = write(gWake[1], "", 1);   // a full pipe already wakes the loop
    (void)ignored;
    errno = saved;
}

void Run() {
    if (gLoopRunning) UError::ThrowAt(ErrCode::ReEntry, kTag, __LINE__);
    gLoopRunning = true;
    if (!gPlatformHooks.PumpEvents) gPlatformHooks.PumpEvents = &USystem::DefaultPumpEvents;
    if (!gPlatformHooks.EventsPending) gPlatformHooks.EventsPending = &USystem::DefaultEventsPending;
    if (UAppHooks::GetQuitFlag()) {
        gLoopRunning = false;
        return;
    }
    PrepareSignalWake();
    do {
        gPlatformHooks.PumpEvents();
        UDeferredTask::RunPending();
        timeval timerWait;
        timeval* wait = UTimer::RunDue(&timerWait, 1);

        timeval zero = {0, 0};
        if (UDeferredTask::HasPending() || gForcedPending || UAppHooks::GetQuitFlag() ||
            gPlatformHooks.EventsPending())
            wait = &zero;
        // A signal that came before the wake pipe existed (before Run, with a handler installed
        // early) left only its flag: it is served without waiting.
        if (gSigTermReceived || gSigChldReceived) wait = &zero;

        // A signal that came since the last pass's check left a byte in the wake pipe, so this
        // wait returns at once.
        SweepClosed();
        ArmDirty();
        u32 count = Gather(WaitMilliseconds(wait));
        for (u32 i = 0; i < count; ++i) {
            u32 d = u32(gReady[i] >> 36);
            SEventSource& slot = gSlots[d];
            if (slot.word != u32(gReady[i] >> 4)) continue;   // unregistered or registered anew
            u32 flags = u32(gReady[i]) & slot.want & kReadyMask;
            if (flags) {
                slot.want &= u8(~flags);
                MarkDirty(d);
            }
            if (slot.forced) {
                slot.forced = 0;
                flags |= kEventForced;
            }
            Dispatch(d, flags);
        }
        if (gSigTermReceived) {
            gSigTermReceived = 0;
            UAppHooks::RequestQuit();
        }
        if (gSigChldReceived) {
            gSigChldReceived = 0;
            ReapChildren();
        }
    } while (!UAppHooks::GetQuitFlag());
    gLoopRunning = false;
}

}  // namespace UEventLoop
