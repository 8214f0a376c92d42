/*
 * Exercises the deferred-task queue: the order of running, and cancelling, disposing, rescheduling
 * and throwing, both from outside a pass and from inside a running proc. RunProbe adds a letter to
 * a log string and then carries out the action set in its Probe, while the long-queue test records
 * numbers through gRan instead. RunPending runs one pass and returns whether work is left for
 * another. The queue outlives a single test, so the fixture drains it afterwards, and a test has
 * to dispose of its tasks and stop a repeating one before its local contexts go away.
 */
#include "core/UDeferredTask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/UError.h"

namespace {

// Each task appends its letter to the log when it runs.
struct Probe {
    std::string* log;
    char letter;
    // Handle for DisposeSelf. Dispose clears the pointer it is given, so the proc passes this
    // field rather than its own task parameter, and the test can then see it become null.
    SDeferredTask* self = nullptr;
    SDeferredTask** other = nullptr;   // what the proc acts on
    enum Action { None, RescheduleSelf, CancelOther, DisposeOther, DisposeSelf, Throw } action = None;
};

void RunProbe(void* context, SDeferredTask* task) {
    auto* p = static_cast<Probe*>(context);
    *p->log += p->letter;
    switch (p->action) {
        case Probe::RescheduleSelf: UDeferredTask::Schedule(task); break;
        case Probe::CancelOther: UDeferredTask::Cancel(*p->other); break;
        case Probe::DisposeOther: UDeferredTask::Dispose(p->other); break;
        case Probe::DisposeSelf: UDeferredTask::Dispose(&p->self); break;
        // Leaves by exception, so it needs no break.
        case Probe::Throw: UError::Throw(ErrCode::Unknown);
        case Probe::None: break;
    }
}

class DeferredTaskTest : public ::testing::Test {
protected:
    std::string log;
    void TearDown() override {
        // Runs whatever a test left queued. A repeating task that is still scheduled makes
        // RunPending return true on each pass, so with one left over this loop would not end.
        while (UDeferredTask::RunPending()) {
        }
        EXPECT_FALSE(UDeferredTask::HasPending());
    }
    // Takes a plain function pointer, so callers can pass only lambdas without captures. A call
    // that returns normally counts as a failure, and the error must carry both the InvalidObject
    // code and the DT tag.
    static void ExpectInvalid(void (*call)()) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const SError& e) {
            EXPECT_EQ(e.code, ErrCode::InvalidObject);
            EXPECT_EQ(e.tag, ModuleTag("DT"));
        }
    }
};

TEST_F(DeferredTaskTest, ScheduledTwiceRunsOnceInOrder) {
    Probe a{&log, 'a'}, b{&log, 'b'};
    SDeferredTask* ta = UDeferredTask::New(&RunProbe, &a, 0);
    // NewScheduled queues b at once, while New leaves a out of the queue, so b comes first
    // although a was created first.
    SDeferredTask* tb = UDeferredTask::NewScheduled(&RunProbe, &b, 0);
    EXPECT_FALSE(UDeferredTask::IsScheduled(ta));
    UDeferredTask::Schedule(ta);
    UDeferredTask::Schedule(ta);
    // b is already queued and keeps its place, so the log reads "ba" and not "ab".
    UDeferredTask::Schedule(tb);
    EXPECT_TRUE(UDeferredTask::HasPending());
    EXPECT_FALSE(UDeferredTask::RunPending());
    EXPECT_EQ(log, "ba");
    EXPECT_FALSE(UDeferredTask::IsScheduled(ta));
    EXPECT_FALSE(UDeferredTask::RunPending());
    EXPECT_EQ(log, "ba");
    UDeferredTask::Dispose(&ta);
    UDeferredTask::Dispose(&tb);
    EXPECT_EQ(ta, nullptr);
    UDeferredTask::Dispose(&ta);   // null handle: nothing
}

TEST_F(DeferredTaskTest, SelfRescheduleRunsOnTheNextPass) {
    Probe a{&log, 'a'};
    a.action = Probe::RescheduleSelf;
    SDeferredTask* t = UDeferredTask::NewScheduled(&RunProbe, &a, 0);
    // True because the task put itself back in the queue. It is not run again within this pass, or
    // the log would hold more than one letter.
    EXPECT_TRUE(UDeferredTask::RunPending());
    EXPECT_EQ(log, "a");
    EXPECT_TRUE(UDeferredTask::IsScheduled(t));
    a.action = Probe::None;
    EXPECT_FALSE(UDeferredTask::RunPending());
    EXPECT_EQ(log, "aa");
    UDeferredTask::Dispose(&t);
}

TEST_F(DeferredTaskTest, EarlierTaskCancelsOrDisposesALaterOne) {
    for (Probe::Action action : {Probe::CancelOther, Probe::DisposeOther}) {
        log.clear();
        Probe a{&log, 'a'}, b{&log, 'b'};
        SDeferredTask* tb = nullptr;
        a.action = action;
        // Points at the variable and not at the task, since tb is created later. Dispose also
        // clears tb through it.
        a.other = &tb;
        SDeferredTask* ta = UDeferredTask::NewScheduled(&RunProbe, &a, 0);
        tb = UDeferredTask::NewScheduled(&RunProbe, &b, 0);
        // a was queued first, so it acts on b while b still waits in the same pass, and b's letter
        // does not reach the log.
        EXPECT_FALSE(UDeferredTask::RunPending());
        EXPECT_EQ(log, "a");
        if (action == Probe::CancelOther) {
            EXPECT_FALSE(UDeferredTask::IsScheduled(tb));
            UDeferredTask::Dispose(&tb);
        } else {
            EXPECT_EQ(tb, nullptr);
        }
        UDeferredTask::Dispose(&ta);
    }
}

TEST_F(DeferredTaskTest, RepeatingTaskKeepsTheLoopBusyUntilCancelled) {
    Probe a{&log, 'a'};
    SDeferredTask* t = UDeferredTask::NewScheduled(&RunProbe, &a, kDeferredRepeat);
    // The task stays scheduled after each run but runs only once a pass, so three passes give
    // "aaa".
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_TRUE(UDeferredTask::RunPending());
        EXPECT_TRUE(UDeferredTask::HasPending());
    }
    EXPECT_EQ(log, "aaa");
    UDeferredTask::Cancel(t);
    EXPECT_FALSE(UDeferredTask::HasPending());
    UDeferredTask::Dispose(&t);
}

TEST_F(DeferredTaskTest, ProcMayDisposeItselfAndErrorsStayInThePass) {
    Probe a{&log, 'a'}, b{&log, 'b'}, c{&log, 'c'};
    a.action = Probe::DisposeSelf;
    b.action = Probe::Throw;
    a.self = UDeferredTask::NewScheduled(&RunProbe, &a, kDeferredRepeat);
    SDeferredTask* tb = UDeferredTask::NewScheduled(&RunProbe, &b, 0);
    SDeferredTask* tc = UDeferredTask::NewScheduled(&RunProbe, &c, 0);
    // The empty hook is wanted just for this pass, in which b throws. The hook is global, so it is
    // removed right afterwards.
    UError::SetReportHook([](void*, SError*) {}, nullptr);
    // a disposes of itself although it repeats, so it is not queued again. The error from b stops
    // neither the pass nor c, and nothing is left pending.
    EXPECT_FALSE(UDeferredTask::RunPending());
    UError::SetReportHook(nullptr, nullptr);
    EXPECT_EQ(log, "abc");
    EXPECT_EQ(a.self, nullptr);
    UDeferredTask::Dispose(&tb);
    UDeferredTask::Dispose(&tc);
}

TEST_F(DeferredTaskTest, PassesNeverNest) {
    // The last task of a pass schedules another and asks for a pass from inside its proc: the
    // other task waits for the real next pass.
    Probe a{&log, 'a'};
    SDeferredTask* ta = UDeferredTask::New(&RunProbe, &a, 0);
    struct Nester {
        std::string* log;
        SDeferredTask* other;
    } nester{&log, ta};
    SDeferredTask* tc = UDeferredTask::NewScheduled(
        [](void* context, SDeferredTask*) {
            auto* n = static_cast<Nester*>(context);
            *n->log += 'c';
            UDeferredTask::Schedule(n->other);
            // The nested call returns false and runs nothing, even though the other task was
            // queued just before. Had it run, its 'a' would stand between the 'c' and the full
            // stop.
            EXPECT_FALSE(UDeferredTask::RunPending());
            *n->log += '.';
        },
        &nester, 0);
    EXPECT_TRUE(UDeferredTask::RunPending());
    EXPECT_EQ(log, "c.");
    EXPECT_FALSE(UDeferredTask::RunPending());
    EXPECT_EQ(log, "c.a");
    UDeferredTask::Dispose(&ta);
    UDeferredTask::Dispose(&tc);
}

TEST_F(DeferredTaskTest, BadHandles) {
    ExpectInvalid([] { UDeferredTask::Schedule(nullptr); });
    ExpectInvalid([] { UDeferredTask::Cancel(nullptr); });
    ExpectInvalid([] { UDeferredTask::IsScheduled(nullptr); });
    // A null proc is refused when the task is made, not when it would run.
    EXPECT_THROW(UDeferredTask::New(nullptr, nullptr, 0), SError);
    // A handle to something without the magic is only cleared.
    alignas(8) u8 junk[64] = {};
    auto* fake = reinterpret_cast<SDeferredTask*>(junk);
    UDeferredTask::Dispose(&fake);
    EXPECT_EQ(fake, nullptr);
}

}  // namespace

namespace {
std::vector<int>* gRan = nullptr;
// The context is the task's number itself, cast to a pointer, and not an address to read from.
void RunNumbered(void* context, SDeferredTask*) { gRan->push_back(int(reinterpret_cast<uptr>(context))); }
}  // namespace

// Cancels and disposals anywhere in a long queue, before and during a pass, keep the order of
// the rest.
TEST_F(DeferredTaskTest, CancelAndDisposeAnywhereInALongQueueKeepTheRestInOrder) {
    struct Case {
        u32 count;
        u32 step;       // every step-th task is taken out
        bool dispose;
        bool duringPass;
    };
    // With step 3 the indexes 2, 5, 8 and so on are taken out. The two small cases empty a queue
    // of one before the pass, and remove the last of two tasks during it.
    const Case cases[] = {{1000, 2, false, false}, {1000, 3, true, false}, {1000, 7, false, true},
                          {1000, 5, true, true},   {1, 1, true, false},    {2, 2, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << "/" << c.step << (c.dispose ? " dispose" : " cancel")
                                        << (c.duringPass ? " in a pass" : ""));
        std::vector<int> ran;
        gRan = &ran;
        // Static so that the lambdas below can reach them without captures, which the one used as
        // a task proc needs to become a plain function pointer. They outlive a case, so both are
        // set afresh each time.
        static std::vector<SDeferredTask*> tasks;
        static const Case* current;
        current = &c;
        tasks.assign(c.count, nullptr);
        for (u32 i = 0; i < c.count; ++i)
            tasks[i] = UDeferredTask::NewScheduled(&RunNumbered, reinterpret_cast<void*>(uptr(i)), 0);
        auto takeOut = [] {
            for (u32 i = current->step - 1; i < current->count; i += current->step) {
                if (current->dispose) UDeferredTask::Dispose(&tasks[i]);
                else UDeferredTask::Cancel(tasks[i]);
            }
        };
        SDeferredTask* first = nullptr;
        if (c.duringPass) {
            // A task scheduled before all others does the taking out inside the pass.
            for (SDeferredTask* t : tasks) UDeferredTask::Cancel(t);
            // The other tasks were queued when they were created. They are cancelled first so that
            // this one heads the queue, and then scheduled again in index order; otherwise they
            // would have run before the removal.
            first = UDeferredTask::NewScheduled(+[](void*, SDeferredTask*) {
                for (u32 i = current->step - 1; i < current->count; i += current->step) {
                    if (current->dispose) UDeferredTask::Dispose(&tasks[i]);
                    else UDeferredTask::Cancel(tasks[i]);
                }
            }, nullptr, 0);
            for (SDeferredTask* t : tasks) UDeferredTask::Schedule(t);
        } else {
            takeOut();
        }
        UDeferredTask::RunPending();
        std::vector<int> expected;
        // Mirrors the removal: index i is gone when i + 1 is a multiple of step, so step 2 keeps
        // 0, 2, 4 and so on.
        for (u32 i = 0; i < c.count; ++i)
            if ((i + 1) % c.step != 0) expected.push_back(int(i));
        EXPECT_EQ(ran, expected);
        for (SDeferredTask*& t : tasks) {
            if (t) {
                EXPECT_FALSE(UDeferredTask::IsScheduled(t));
            }
            // A task that was taken out by disposal is null here, and disposing of a null handle
            // does nothing.
            UDeferredTask::Dispose(&t);
        }
        UDeferredTask::Dispose(&first);
        gRan = nullptr;
    }
}
