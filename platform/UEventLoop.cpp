#include "platform/UEventLoop.h"

#include <cerrno>
#include <cstring>
#include <sys/select.h>
#include <sys/wait.h>

#include "core/UDeferredTask.h"
#include "core/UError.h"
#include "platform/UAppHooks.h"
#include "platform/USystem.h"
#include "platform/UTimer.h"

namespace {
constexpr u32 kTag = ModuleTag("MSC");
constexpr u32 kKindCount = 5;
constexpr u32 kKindMask = 0x3FFF;
constexpr u32 kSerialShift = 14;
constexpr u32 kSerialLimit = 1u << 18;
constexpr u32 kWords = kMaxDescriptors / 32;

struct SEventSource {
    u32 word;    // kind | serial << 14; 0 when free
    u32 refcon;
};

struct BitSet {
    u32 words[kWords];
    bool Test(u32 d) const { return (words[d / 32] >> (d % 32)) & 1; }
    void Set(u32 d) { words[d / 32] |= 1u << (d % 32); }
    void Clear(u32 d) { words[d / 32] &= ~(1u << (d % 32)); }
};

enum { kWantRead, kWantWrite, kWantExcept, kResultRead, kResultWrite, kResultExcept, kForced, kSetCount };

SEventSource gSlots[kMaxDescriptors];
BitSet gSets[kSetCount];
u32 gSerial = 9854;
u32 gHighest = 0;
bool gForcedPending = false;
EventDispatchProc gDispatchers[kKindCount];
bool gLoopRunning = false;

u32 Descriptor(SEventSourceId id) { return id & kKindMask; }

bool Valid(SEventSourceId id) {
    if (id == 0) return false;
    u32 d = Descriptor(id);
    u32 word = gSlots[d].word;
    return word != 0 && ((word & ~kKindMask) | d) == id;
}

void ClearAllSets(u32 d) {
    for (BitSet& s : gSets) s.Clear(d);
}

// select's sets are laid out as whole 32-bit words of descriptor bits, as ours are, so the
// result sets are handed to it directly.
static_assert(sizeof(fd_set) == sizeof(BitSet) && FD_SETSIZE == kMaxDescriptors);
fd_set* AsFdSet(int set) { return reinterpret_cast<fd_set*>(gSets[set].words); }

void Dispatch(u32 d, u32 flags) {
    const SEventSource& slot = gSlots[d];
    if (flags == 0 || slot.word == 0) return;
    EventDispatchProc proc = gDispatchers[slot.word & kKindMask];
    if (!proc) return;
    UError::RunCaught([&] { proc((slot.word & ~kKindMask) | d, slot.refcon, flags); });
}

void ReapChildren() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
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
    gSerial = (gSerial + 1) % kSerialLimit;
    if (gSerial == 0) gSerial = 1;
    gSlots[descriptor] = {kind | gSerial << kSerialShift, refcon};
    ClearAllSets(descriptor);
    if (descriptor > gHighest) gHighest = descriptor;
    return gSerial << kSerialShift | descriptor;
}

void UnregisterSource(SEventSourceId id) {
    if (!Valid(id)) return;
    u32 d = Descriptor(id);
    gSlots[d] = {0, 0};
    ClearAllSets(d);
}

bool IsSourceValid(SEventSourceId id) { return Valid(id); }

void WantReadable(SEventSourceId id) {
    if (Valid(id)) gSets[kWantRead].Set(Descriptor(id));
}

void WantWritable(SEventSourceId id) {
    if (Valid(id)) gSets[kWantWrite].Set(Descriptor(id));
}

void WantException(SEventSourceId id) {
    if (Valid(id)) gSets[kWantExcept].Set(Descriptor(id));
}

void ForceSource(SEventSourceId id) {
    if (!Valid(id)) return;
    gSets[kForced].Set(Descriptor(id));
    gForcedPending = true;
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
    do {
        gPlatformHooks.PumpEvents();
        UDeferredTask::RunPending();
        timeval timerWait;
        timeval* wait = UTimer::RunDue(&timerWait, 1);

        timeval zero = {0, 0};
        if (UDeferredTask::HasPending() || gForcedPending || UAppHooks::GetQuitFlag() ||
            gPlatformHooks.EventsPending())
            wait = &zero;

        u32 top = gHighest < kMaxDescriptors ? gHighest : kMaxDescriptors - 1;
        size_t bytes = (top / 32 + 1) * sizeof(u32);
        for (int i = 0; i < 3; ++i) std::memcpy(gSets[kResultRead + i].words, gSets[kWantRead + i].words, bytes);
        int found = select(int(top + 1), AsFdSet(kResultRead), AsFdSet(kResultWrite), AsFdSet(kResultExcept), wait);
        if (gForcedPending && found <= 0) {
            for (int i = 0; i < 3; ++i) std::memset(gSets[kResultRead + i].words, 0, bytes);
            found = 1;
        }
        if (found > 0) {
            gForcedPending = false;
            for (u32 d = 0; d <= top; ++d) {
                u32 flags = 0;
                for (u32 i = 0; i < 3; ++i) {
                    if (gSets[kResultRead + i].Test(d) && gSets[kWantRead + i].Test(d)) {
                        gSets[kWantRead + i].Clear(d);
                        flags |= 1u << i;
                    }
                }
                if (gSets[kForced].Test(d)) {
                    gSets[kForced].Clear(d);
                    flags |= kEventForced;
                }
                Dispatch(d, flags);
            }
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
