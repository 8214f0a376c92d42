/*
 * Keeps callbacks in a queue and runs them in passes. Schedule appends a task to gQueue;
 * RunPending moves that whole queue to gRunQueue and runs it from the front, so whatever is
 * scheduled during a pass waits for the next one. Cancel and Dispose can take a task out of either
 * queue, even in the middle of a pass. The queues and the pass flag are shared without locking.
 */
#include "core/UDeferredTask.h"

#include "core/UError.h"
#include "core/UMemory.h"

struct SDeferredTask {
    SDeferredTask* next;
    SDeferredTask* prev;
    u32 magic;
    DeferredTaskProc proc;
    void* context;
    u8 scheduled;
    u8 repeating;
    u8 queue;       // which queue holds it: 0 none, else the queue's number
};

namespace {
constexpr u32 kTag = ModuleTag("DT");
constexpr u32 kMagic = 0x568d9814;
constexpr u32 kDeadPattern = 0xF0FDF0FD;

// Doubly linked, and each task knows its queue, so taking one out costs the same anywhere.
struct Queue {
    SDeferredTask* head = nullptr;
    SDeferredTask* tail = nullptr;
    u8 number = 0;

    bool Empty() const { return head == nullptr; }
    void Append(SDeferredTask* t) {
        t->next = nullptr;
        t->prev = tail;
        if (tail) tail->next = t;
        else head = t;
        tail = t;
        t->queue = number;
    }
    SDeferredTask* TakeFirst() {
        SDeferredTask* t = head;
        if (t) Remove(t);
        return t;
    }
    // The number check makes this a no-op for a task held elsewhere or nowhere, so Unschedule can
    // try both queues and at most one acts.
    void Remove(SDeferredTask* t) {
        if (t->queue != number) return;
        if (t->prev) t->prev->next = t->next;
        else head = t->next;
        if (t->next) t->next->prev = t->prev;
        else tail = t->prev;
        t->next = t->prev = nullptr;
        t->queue = 0;
    }
    // Takes over every task of another queue.
    void TakeAll(Queue* other) {
        head = other->head;
        tail = other->tail;
        for (SDeferredTask* t = head; t; t = t->next) t->queue = number;
        other->head = other->tail = nullptr;
    }
};

Queue gQueue{nullptr, nullptr, 1};     // scheduled for the next pass, in scheduling order
Queue gRunQueue{nullptr, nullptr, 2};  // taken out for the pass being run; empty between passes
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
    // Overwriting the block also destroys the magic, which Check and Dispose test.
    for (size_t i = 0; i < sizeof(SDeferredTask) / sizeof(u32); ++i) words[i] = kDeadPattern;
    UMemory::Free(ref);
}

bool RunPending() {
    // A nested call from a task's proc returns false even if tasks wait; HasPending still reports
    // them.
    if (gQueue.Empty() || !gRunQueue.Empty() || gPassRunning) return false;
    gRunQueue.TakeAll(&gQueue);
    gPassRunning = true;
    while (SDeferredTask* t = gRunQueue.TakeFirst()) {
        // The task's state is settled before its proc runs, because the proc may reschedule,
        // cancel or dispose it; the loop does not touch the task afterwards. With repeating A and
        // one-shot B queued, the pass runs A then B, leaves A in gQueue and returns true; the next
        // pass runs A alone.
        if (t->repeating) gQueue.Append(t);
        else t->scheduled = 0;
        UError::RunCaught([t] { t->proc(t->context, t); });
    }
    gPassRunning = false;
    return !gQueue.Empty();
}

bool HasPending() { return !gQueue.Empty(); }

}  // namespace UDeferredTask
