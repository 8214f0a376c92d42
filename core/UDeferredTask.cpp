#include "core/UDeferredTask.h"

#include "core/UError.h"
#include "core/UMemory.h"

struct SDeferredTask {
    SDeferredTask* next;
    u32 magic;
    DeferredTaskProc proc;
    void* context;
    u8 scheduled;
    u8 repeating;
};

namespace {
constexpr u32 kTag = ModuleTag("DT");
constexpr u32 kMagic = 0x568d9814;
constexpr u32 kDeadPattern = 0xF0FDF0FD;

struct Queue {
    SDeferredTask* head = nullptr;
    SDeferredTask* tail = nullptr;

    bool Empty() const { return head == nullptr; }
    void Append(SDeferredTask* t) {
        t->next = nullptr;
        if (tail) tail->next = t;
        else head = t;
        tail = t;
    }
    SDeferredTask* TakeFirst() {
        SDeferredTask* t = head;
        if (t) {
            head = t->next;
            if (!head) tail = nullptr;
            t->next = nullptr;
        }
        return t;
    }
    bool Remove(SDeferredTask* t) {
        SDeferredTask* prev = nullptr;
        for (SDeferredTask* it = head; it; prev = it, it = it->next) {
            if (it != t) continue;
            if (prev) prev->next = it->next;
            else head = it->next;
            if (tail == it) tail = prev;
            it->next = nullptr;
            return true;
        }
        return false;
    }
};

Queue gQueue;     // scheduled for the next pass, in scheduling order
Queue gRunQueue;  // taken out for the pass being run; empty between passes
bool gPassRunning = false;  // the run queue is empty while its last task runs, so it cannot tell

SDeferredTask* Check(SDeferredTask* task) {
    if (!task || task->magic != kMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return task;
}

void Unschedule(SDeferredTask* task) {
    task->scheduled = 0;
    gQueue.Remove(task);
    gRunQueue.Remove(task);
}

}  // namespace

namespace UDeferredTask {

SDeferredTask* New(DeferredTaskProc proc, void* context, u32 flags) {
    if (!proc) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    auto* t = static_cast<SDeferredTask*>(UMemory::AllocClear(sizeof(SDeferredTask)));
    t->proc = proc;
    t->context = context;
    t->repeating = (flags & kDeferredRepeat) ? 1 : 0;
    t->magic = kMagic;
    return t;
}

SDeferredTask* NewScheduled(DeferredTaskProc proc, void* context, u32 flags) {
    SDeferredTask* t = New(proc, context, flags);
    Schedule(t);
    return t;
}

void Schedule(SDeferredTask* task) {
    Check(task);
    if (task->scheduled) return;
    task->scheduled = 1;
    gQueue.Append(task);
}

void Cancel(SDeferredTask* task) {
    Check(task);
    if (task->scheduled) Unschedule(task);
}

bool IsScheduled(SDeferredTask* task) { return Check(task)->scheduled != 0; }

void Dispose(SDeferredTask** ref) {
    if (!ref || !*ref) return;
    SDeferredTask* t = *ref;
    if (t->magic != kMagic) {
        *ref = nullptr;
        return;
    }
    Unschedule(t);
    u32* words = reinterpret_cast<u32*>(t);
    for (size_t i = 0; i < sizeof(SDeferredTask) / sizeof(u32); ++i) words[i] = kDeadPattern;
    UMemory::Free(ref);
}

bool RunPending() {
    if (gQueue.Empty() || !gRunQueue.Empty() || gPassRunning) return false;
    gRunQueue = gQueue;
    gQueue = Queue{};
    gPassRunning = true;
    while (SDeferredTask* t = gRunQueue.TakeFirst()) {
        if (t->repeating) gQueue.Append(t);
        else t->scheduled = 0;
        UError::RunCaught([t] { t->proc(t->context, t); });
    }
    gPassRunning = false;
    return !gQueue.Empty();
}

bool HasPending() { return !gQueue.Empty(); }

}  // namespace UDeferredTask
