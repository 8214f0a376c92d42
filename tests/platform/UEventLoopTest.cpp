/*
 * Runs the real event loop with the pump hook, the socket dispatcher, the error report hook and
 * sometimes the clock replaced by the tests' own. Those callbacks are plain function pointers, so
 * they reach the running test's Log through gLog, which SetUp sets and TearDown clears. A typical
 * test registers descriptors, asks for readiness, sets quitAfterPasses and calls Run. The pump
 * hook counts passes and raises the quit flag, and once Run returns the test reads what Record and
 * the report hook collected. Signal tests fork a child or raise the signal from a hook, and rely
 * on a quit handler or a timer to end Run.
 */
#include "platform/UEventLoop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/UDeferredTask.h"
#include "core/UError.h"
#include "platform/UAppHooks.h"
#include "platform/USystem.h"
#include "platform/UTimer.h"
#include "ErrorCode.h"

namespace {

struct Call {
    u32 descriptor;
    u32 refcon;
    u32 flags;
};

// Everything a test's callbacks see; reset for every test.
struct Log {
    std::vector<Call> calls;
    std::vector<u32> reported;
    int passes = 0;
    // Zero sets no limit: the test must then raise the quit flag in some other way, or Run does
    // not return.
    int quitAfterPasses = 0;
    u64 clockUs = 0;
    u64 clockStepUs = 0;
};
// Null outside a test, so no callback that reads it may stay in use after TearDown.
Log* gLog = nullptr;

u64 FakeClock() { return gLog->clockUs; }

// The pump runs before the pass's deferred tasks and dispatches, so they see the number of their
// own pass. Raising the quit flag here does not cut the pass short: with quitAfterPasses at 1, the
// sources ready in pass 1 are still dispatched.
void CountPass() {
    ++gLog->passes;
    gLog->clockUs += gLog->clockStepUs;
    if (gLog->quitAfterPasses && gLog->passes >= gLog->quitAfterPasses) UAppHooks::SetQuitFlag();
}

// A source id holds the descriptor in its low 14 bits and a serial above them. The id (5 << 14) +
// 900, for example, is recorded as descriptor 900.
void Record(SEventSourceId id, u32 refcon, u32 flags) { gLog->calls.push_back({id & 0x3FFF, refcon, flags}); }

// The tests register fd[0] and write through fd[1]. A test that closes fd[0] itself sets it to -1,
// or the destructor would close a number that may by then belong to something else.
struct Pair {
    int fd[2] = {-1, -1};
    Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
    ~Pair() {
        if (fd[0] >= 0) close(fd[0]);
        if (fd[1] >= 0) close(fd[1]);
    }
    // The tests never read this byte, so fd[0] stays readable for as long as the Pair lives.
    void Send() { EXPECT_EQ(write(fd[1], "x", 1), 1); }
};

class EventLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        gLog = &log_;
        UEventLoop::PrepareSignalWake();   // as start-up does, before any descriptor of a test
        UAppHooks::ResetQuitState();
        UAppHooks::SetQuitHandler(nullptr, nullptr);
        gPlatformHooks.PumpEvents = &CountPass;
        // Set here for the next test's sake: one test puts in a hook of its own, and TearDown
        // restores only PumpEvents.
        gPlatformHooks.EventsPending = &USystem::DefaultEventsPending;
        // Many tests replace this dispatcher and leave theirs in place, so Record has to be put
        // back before the next one.
        UEventLoop::SetDispatcher(kSourceSocket, &Record);
        UError::SetReportHook(+[](void*, SError* e) { gLog->reported.push_back(e->code); }, nullptr);
    }
    void TearDown() override {
        // The test's Pair objects are already destroyed here, so their descriptors are closed.
        // Some ids may also be stale, because the test or the loop dropped the source;
        // unregistering those does nothing.
        for (SEventSourceId id : ids_) UEventLoop::UnregisterSource(id);
        for (STimer*& t : timers_) UTimer::Dispose(&t);
        // FakeClock and the report hook read through gLog, so both are taken out before it is
        // cleared.
        UTimer::SetClockSource(nullptr);
        UError::SetReportHook(nullptr, nullptr);
        UAppHooks::ResetQuitState();
        gPlatformHooks.PumpEvents = &USystem::DefaultPumpEvents;
        gLog = nullptr;
    }
    SEventSourceId Register(int fd, u32 refcon = 0) {
        SEventSourceId id = UEventLoop::RegisterSource(u32(fd), kSourceSocket, refcon);
        ids_.push_back(id);
        return id;
    }
    // The period is in milliseconds. The timer is kept in timers_ and TearDown disposes of it, so
    // a test must not dispose of it as well.
    STimer* Timer(TimerProc proc, u32 period, u8 repeat) {
        STimer* t = UTimer::NewStarted(proc, nullptr, period, repeat);
        timers_.push_back(t);
        return t;
    }
    // With a step of 0 time stands still unless the test moves clockUs itself; otherwise CountPass
    // moves it on by stepUs in each pass. Tests call this before they start timers, so that start
    // and due time are read from the same clock.
    void UseFakeClock(u64 stepUs) {
        log_.clockUs = 4000000000ULL * 1000000ULL;
        log_.clockStepUs = stepUs;
        UTimer::SetClockSource(&FakeClock);
    }
    Log log_;
    std::vector<SEventSourceId> ids_;
    std::vector<STimer*> timers_;
};

TEST_F(EventLoopTest, RegistrationLimitsAndSerials) {
    // 16383 (0x3FFF) is the largest descriptor that 14 bits can hold; 16384 would run into the
    // serial.
    EXPECT_EQ(ErrorCodeOf([] { UEventLoop::RegisterSource(16384, kSourceSocket, 0); }), ErrCode::InvalidValue);
    // The test opens none of these descriptors: registering has to work on the number alone.
    SEventSourceId past = Register(1024);
    EXPECT_EQ(past & 0x3FFF, 1024u);
    SEventSourceId last = Register(16383);
    EXPECT_EQ(last & 0x3FFF, 16383u);
    EXPECT_EQ(ErrorCodeOf([] { UEventLoop::RegisterSource(3, 6, 0); }), ErrCode::InvalidValue);
    EXPECT_EQ(ErrorCodeOf([] { UEventLoop::SetDispatcher(6, &Record); }), ErrCode::InvalidValue);
    // Kind 0 never has a dispatcher.
    EXPECT_EQ(ErrorCodeOf([] { UEventLoop::RegisterSource(3, 0, 0); }), ErrCode::NotInitialized);

    SEventSourceId top = Register(1023);
    EXPECT_EQ(top & 0x3FFF, 1023u);
    EXPECT_TRUE(UEventLoop::IsSourceValid(top));

    SEventSourceId first = Register(900);
    EXPECT_EQ(ErrorCodeOf([] { UEventLoop::RegisterSource(900, kSourceSocket, 0); }), ErrCode::DuplicateItem);
    UEventLoop::UnregisterSource(first);
    EXPECT_FALSE(UEventLoop::IsSourceValid(first));
    SEventSourceId second = Register(900);
    EXPECT_NE(first, second);
    // The serial fills the upper 18 bits and goes up by one when a descriptor is registered again:
    // 7 becomes 8, and 262143 wraps to 0. This is what tells an old handle from the new
    // registration of the same number.
    EXPECT_EQ((second >> 14), ((first >> 14) + 1) % (1u << 18));
    // A stale handle is harmless everywhere.
    UEventLoop::WantReadable(first);
    UEventLoop::ForceSource(first);
    UEventLoop::UnregisterSource(first);
    EXPECT_TRUE(UEventLoop::IsSourceValid(second));
    EXPECT_FALSE(UEventLoop::IsSourceValid(0));
}

TEST_F(EventLoopTest, ReadySourcesAreDispatchedInAscendingOrderWithAllTheirFlags) {
    Pair a, b, c;
    c.Send();
    a.Send();
    b.Send();
    // Registered out of order; each wants reading, b also writing.
    SEventSourceId ic = Register(c.fd[0], 30), ia = Register(a.fd[0], 10), ib = Register(b.fd[0], 20);
    for (SEventSourceId id : {ic, ia, ib}) UEventLoop::WantReadable(id);
    // An empty socket buffer can be written at once, so b is ready both ways and must get one call
    // with both bits, not two calls.
    UEventLoop::WantWritable(ib);
    log_.quitAfterPasses = 1;
    UEventLoop::Run();

    ASSERT_EQ(log_.calls.size(), 3u);
    std::vector<u32> order;
    for (const Call& call : log_.calls) order.push_back(call.descriptor);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    for (const Call& call : log_.calls) {
        if (call.descriptor == u32(b.fd[0])) {
            EXPECT_EQ(call.flags, kEventReadable | kEventWritable);
            EXPECT_EQ(call.refcon, 20u);
        } else {
            EXPECT_EQ(call.flags, kEventReadable);
        }
    }
}

TEST_F(EventLoopTest, WantedBitsAreOneShot) {
    Pair p;
    p.Send();
    // Readability is asked for once and the byte is never read, so a second readable call could
    // only come from a wanted bit that was not cleared.
    UEventLoop::WantReadable(Register(p.fd[0]));
    Pair idle;
    SEventSourceId keepAwake = Register(idle.fd[0]);
    // A forced idle source keeps every pass from waiting.
    UEventLoop::SetDispatcher(kSourceSocket, +[](SEventSourceId id, u32 refcon, u32 flags) {
        Record(id, refcon, flags);
        // Forcing again from inside the dispatcher gives the next pass a forced source too.
        if (flags & kEventForced) UEventLoop::ForceSource(id);
    });
    UEventLoop::ForceSource(keepAwake);
    log_.quitAfterPasses = 5;
    UEventLoop::Run();
    int reads = 0;
    for (const Call& call : log_.calls) reads += (call.flags & kEventReadable) != 0;
    EXPECT_EQ(reads, 1);  // the data is still waiting, but no one asked again
    EXPECT_GE(log_.passes, 5);
}

TEST_F(EventLoopTest, ForcedSourceRunsWithoutWaiting) {
    Pair p;
    UEventLoop::ForceSource(Register(p.fd[0], 7));
    // Without the forced source this pass would wait forever: nothing is ready, no timer.
    UEventLoop::SetDispatcher(kSourceSocket, +[](SEventSourceId id, u32 refcon, u32 flags) {
        Record(id, refcon, flags);
        UAppHooks::SetQuitFlag();
    });
    UEventLoop::Run();
    ASSERT_EQ(log_.calls.size(), 1u);
    // Nothing was sent and nothing was asked for, so the forced bit must stand alone.
    EXPECT_EQ(log_.calls[0].flags, kEventForced);
    EXPECT_EQ(log_.calls[0].refcon, 7u);
}

TEST_F(EventLoopTest, DisposingSourcesInsideADispatcher) {
    Pair low, high;
    low.Send();
    high.Send();
    // Static because a lambda passed as a function pointer cannot capture; the tests below use
    // statics for the same reason.
    static SEventSourceId highId;
    // low is opened first and so gets the smaller descriptor. Dispatch goes in ascending order,
    // which makes its source the one that removes the other.
    SEventSourceId lowId = Register(low.fd[0], 1);
    highId = Register(high.fd[0], 2);
    UEventLoop::WantReadable(lowId);
    UEventLoop::WantReadable(highId);
    // The first dispatch unregisters itself and the ready higher source: neither is touched again.
    UEventLoop::SetDispatcher(kSourceSocket, +[](SEventSourceId id, u32 refcon, u32 flags) {
        Record(id, refcon, flags);
        UEventLoop::UnregisterSource(id);
        UEventLoop::UnregisterSource(highId);
    });
    log_.quitAfterPasses = 1;
    UEventLoop::Run();
    ASSERT_EQ(log_.calls.size(), 1u);
    EXPECT_EQ(log_.calls[0].refcon, 1u);
    EXPECT_FALSE(UEventLoop::IsSourceValid(lowId));
}

TEST_F(EventLoopTest, ExceptionsInDispatchersAreReportedOrSwallowedAndTheLoopGoesOn) {
    Pair a, b, c;
    a.Send();
    b.Send();
    c.Send();
    // The refcons 1, 2 and 3 choose what the dispatcher does: throw an SError, throw a foreign
    // exception, or return normally.
    for (Pair* p : {&a, &b, &c}) UEventLoop::WantReadable(Register(p->fd[0], u32(p == &a ? 1 : p == &b ? 2 : 3)));
    UEventLoop::SetDispatcher(kSourceSocket, +[](SEventSourceId id, u32 refcon, u32 flags) {
        Record(id, refcon, flags);
        if (refcon == 1) UError::Throw(0x10006);
        if (refcon == 2) throw std::runtime_error("not ours");
    });
    log_.quitAfterPasses = 1;
    EXPECT_NO_THROW(UEventLoop::Run());
    EXPECT_EQ(log_.calls.size(), 3u);
    // Only the SError reaches the report hook. The runtime_error is swallowed, and the third
    // source is still served in the same pass.
    EXPECT_EQ(log_.reported, std::vector<u32>{0x10006});
}

TEST_F(EventLoopTest, NestedRunIsRefused) {
    Pair p;
    UEventLoop::ForceSource(Register(p.fd[0]));
    UEventLoop::SetDispatcher(kSourceSocket, +[](SEventSourceId, u32, u32) {
        // Raised before the nested Run, which throws ReEntry and leaves the dispatcher. Placed
        // after it, this line would not be reached and nothing would end the outer loop.
        UAppHooks::SetQuitFlag();
        UEventLoop::Run();
    });
    UEventLoop::Run();
    EXPECT_EQ(log_.reported, std::vector<u32>{ErrCode::ReEntry});
}

TEST_F(EventLoopTest, DeferredTasksRunAtTheStartOfTheNextPass) {
    struct State {
        std::vector<int> events;  // pass numbers at which the task ran
    };
    static State state;
    // Statics outlive the test, so the state is emptied by hand in case the test is repeated in
    // the same process.
    state = {};
    SDeferredTask* task = UDeferredTask::New(+[](void*, SDeferredTask*) { state.events.push_back(gLog->passes); },
                                             nullptr, 0);
    Pair p;
    static SDeferredTask* gTask;
    gTask = task;
    // A dispatcher schedules the task in pass 1; it runs in pass 2, which does not wait.
    UEventLoop::ForceSource(Register(p.fd[0]));
    UEventLoop::SetDispatcher(kSourceSocket, +[](SEventSourceId, u32, u32) { UDeferredTask::Schedule(gTask); });
    log_.quitAfterPasses = 2;
    UEventLoop::Run();
    // The task notes the pass it runs in: a single 2 means it did not run in pass 1, where it was
    // scheduled, and ran only once.
    EXPECT_EQ(state.events, std::vector<int>{2});
    UDeferredTask::Dispose(&task);
}

TEST_F(EventLoopTest, DueTimersFireOnePerPass) {
    UseFakeClock(0);
    static std::vector<int> fired;
    fired.clear();
    // An entry is the timer's number times 100 plus the pass, so 202 is the second timer firing in
    // pass 2.
    Timer(+[](void*, STimer*) { fired.push_back(1 * 100 + gLog->passes); }, 50, 0);
    Timer(+[](void*, STimer*) { fired.push_back(2 * 100 + gLog->passes); }, 50, 0);
    Timer(+[](void*, STimer*) { UAppHooks::SetQuitFlag(); }, 60, 0);
    log_.clockUs += 100 * 1000;  // all three are due
    UEventLoop::Run();
    // Consecutive passes, in start order, without waiting in between.
    EXPECT_EQ(fired, (std::vector<int>{101, 202}));
    // The third timer raises the quit flag in pass 3, which shows that it too had a pass to
    // itself.
    EXPECT_EQ(log_.passes, 3);
}

TEST_F(EventLoopTest, QuitFromATimerFinishesThePassWithItsDispatches) {
    UseFakeClock(0);
    Pair p;
    p.Send();
    UEventLoop::WantReadable(Register(p.fd[0], 5));
    // A period of 0 is due at once even though the clock stands still. The flag goes up before the
    // pass has dispatched, and the readable source must still get its call.
    Timer(+[](void*, STimer*) { UAppHooks::SetQuitFlag(); }, 0, 0);
    UEventLoop::Run();
    EXPECT_EQ(log_.passes, 1);
    ASSERT_EQ(log_.calls.size(), 1u);
    EXPECT_EQ(log_.calls[0].refcon, 5u);
}

TEST_F(EventLoopTest, QuitFlagSetBeforeRunMeansNoPass) {
    UAppHooks::SetQuitFlag();
    UEventLoop::Run();
    EXPECT_EQ(log_.passes, 0);
}

TEST_F(EventLoopTest, SigTermDuringALongWaitReachesTheQuitHandler) {
    static int quitCalls = 0;
    quitCalls = 0;
    // Nothing else ends this Run: the signal has to travel from the handler through the loop to
    // this callback, which raises the flag.
    UAppHooks::SetQuitHandler(+[](void*, u32, u32) -> u32 {
        ++quitCalls;
        UAppHooks::SetQuitFlag();
        return 0;
    }, nullptr);
    ASSERT_EQ(USystem::InstallSignalHandler(SIGTERM, &USystem::HandleSigTerm), 0);
    pid_t parent = getpid();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Gives the parent time to enter its wait before the signal comes.
        usleep(200 * 1000);
        kill(parent, SIGTERM);
        // _exit skips the exit handlers and buffered output that the child copied from the test
        // process.
        _exit(0);
    }
    UEventLoop::Run();  // waits without limit until the signal interrupts select
    waitpid(child, nullptr, 0);
    signal(SIGTERM, SIG_DFL);
    EXPECT_EQ(quitCalls, 1);
    EXPECT_TRUE(UAppHooks::IsQuitRequested());
}

// A SIGTERM that came before the loop's first wait, with nothing else to wake it (its handler ran
// while the wake pipe did not exist yet, so only the flag tells): Run serves it at once. In a
// child, which a lost signal leaves waiting until its alarm ends it.
TEST_F(EventLoopTest, ASigTermBeforeTheFirstWaitIsNotLost) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The default action of SIGALRM kills the child, so a loop that never wakes shows in the
        // parent as an end by signal and not as a hang.
        alarm(5);
        static int quitCalls = 0;
        UAppHooks::SetQuitHandler(+[](void*, u32, u32) -> u32 {
            ++quitCalls;
            UAppHooks::SetQuitFlag();
            return 0;
        }, nullptr);
        gSigTermReceived = 1;   // as the handler leaves it without a pipe to write to
        UEventLoop::Run();
        // A failed expectation in the child would not reach the parent's results, so the exit
        // status carries the verdict: 0 if the handler ran exactly once, else 3.
        _exit(quitCalls == 1 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the loop waited for ever (ended by signal " << WTERMSIG(status) << ")";
    if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// A signal that comes after the pass has looked at its flags and before the loop waits: the
// platform's pending hook is the last thing a pass runs before waiting.
struct SignalCase {
    int signal;
    const char* name;
};

// Shared by the two hooks below and reset for each round. raised counts the calls of the pending
// hook, not only the one that sends the signal; child stays 0 until a child is forked.
struct SignalState {
    int signal = 0;
    int raised = 0;
    pid_t child = 0;
    bool lost = false;
};
SignalState gSignal;

// Sends the signal on the first call only. It returns false so that the loop sees no pending work
// and goes on to its wait.
bool RaiseBeforeTheWait() {
    if (gSignal.raised++ == 0) {
        if (gSignal.signal == SIGCHLD) {
            gSignal.child = fork();
            if (gSignal.child == 0) _exit(0);
            siginfo_t info;
            // WNOWAIT waits for the child's end but leaves it unreaped, so there is still a child
            // for the loop's SIGCHLD handling to collect.
            waitid(P_PID, id_t(gSignal.child), &info, WEXITED | WNOWAIT);   // the signal has come
        } else {
            raise(gSignal.signal);
        }
    }
    return false;
}

void QuitOnceReaped() {
    CountPass();
    // waitpid returns 0 while the child runs and fails with ECHILD once it has been reaped. In the
    // first pass child is still 0, so the check is skipped.
    if (gSignal.child > 0 && waitpid(gSignal.child, nullptr, WNOHANG) < 0 && errno == ECHILD)
        UAppHooks::SetQuitFlag();
}

TEST_F(EventLoopTest, SignalJustBeforeTheWaitIsServedInThatPass) {
    const SignalCase cases[] = {{SIGTERM, "term"}, {SIGCHLD, "chld"}};
    UAppHooks::SetQuitHandler(+[](void*, u32, u32) -> u32 {
        UAppHooks::SetQuitFlag();
        return 0;
    }, nullptr);
    ASSERT_EQ(USystem::InstallSignalHandler(SIGTERM, &USystem::HandleSigTerm), 0);
    ASSERT_EQ(USystem::InstallSignalHandler(SIGCHLD, &USystem::HandleSigChld), 0);
    for (const SignalCase& c : cases) {
        for (int round = 0; round < 100; ++round) {
            SCOPED_TRACE(testing::Message() << c.name << " round " << round);
            UAppHooks::ResetQuitState();
            gSignal = {};
            gSignal.signal = c.signal;
            gPlatformHooks.EventsPending = &RaiseBeforeTheWait;
            gPlatformHooks.PumpEvents = c.signal == SIGCHLD ? &QuitOnceReaped : &CountPass;
            // A lost signal waits out this timer's whole period.
            STimer* watchdog = UTimer::NewStarted(+[](void*, STimer*) { UAppHooks::SetQuitFlag(); }, nullptr, 2000, 0);
            u64 start = UTimer::GetMilliseconds();
            UEventLoop::Run();
            // A served signal ends Run almost at once and a lost one only after the 2000 ms timer,
            // so 1000 ms tells the two apart with room for a slow machine.
            gSignal.lost = UTimer::GetMilliseconds() - start >= 1000;
            UTimer::Dispose(&watchdog);
            if (gSignal.child > 0) waitpid(gSignal.child, nullptr, WNOHANG);
            // Stops at the first loss: 200 rounds of 2 s each would otherwise take over six
            // minutes.
            ASSERT_FALSE(gSignal.lost);
            // A count of 1 means that the loop did not come to a second wait.
            EXPECT_EQ(gSignal.raised, 1);
        }
    }
    signal(SIGTERM, SIG_DFL);
    signal(SIGCHLD, SIG_DFL);
}

TEST_F(EventLoopTest, ADescriptorClosedWhileRegisteredLeavesTheLoopReportedOnce) {
    static std::vector<i32> osErrors;
    osErrors.clear();
    // Collects the system error instead of the code, since EBADF is what marks a closed
    // descriptor.
    UError::SetReportHook(+[](void*, SError* e) { osErrors.push_back(e->osError); }, nullptr);
    Pair closed, live;
    SEventSourceId gone = Register(closed.fd[0], 1);
    SEventSourceId ready = Register(live.fd[0], 2);
    UEventLoop::WantReadable(gone);
    UEventLoop::WantReadable(ready);
    // Closed after readiness was asked for but before Run, so the loop first meets the descriptor
    // when it is already invalid.
    close(closed.fd[0]);
    closed.fd[0] = -1;
    live.Send();
    // The closed one also asks again every pass, as a socket owner would.
    UEventLoop::SetDispatcher(kSourceSocket, +[](SEventSourceId id, u32 refcon, u32 flags) {
        Record(id, refcon, flags);
        UEventLoop::WantReadable(id);
    });
    log_.quitAfterPasses = 3;
    UEventLoop::Run();
    ASSERT_FALSE(log_.calls.empty());
    for (const Call& call : log_.calls) EXPECT_EQ(call.refcon, 2u);
    // One entry for three passes: the source is dropped with the first report, so the error does
    // not come back.
    EXPECT_EQ(osErrors, std::vector<i32>{EBADF});
    EXPECT_FALSE(UEventLoop::IsSourceValid(gone));
    EXPECT_TRUE(UEventLoop::IsSourceValid(ready));
}

// Closed after the loop began to wait on it: the kernel forgets it silently, the loop's next
// sweep finds it gone.
TEST_F(EventLoopTest, ADescriptorClosedWhileWaitedOnLeavesAtTheNextSweep) {
    static std::vector<i32> osErrors;
    osErrors.clear();
    UError::SetReportHook(+[](void*, SError* e) { osErrors.push_back(e->osError); }, nullptr);
    UseFakeClock(400 * 1000);   // each pass moves the clock on 0.4 s
    Pair watched, idle;
    static int closeFd;
    static SEventSourceId watchedId;
    closeFd = watched.fd[0];
    // closeFd now owns the descriptor and the dispatcher closes it; the -1 keeps the Pair from
    // closing it a second time.
    watched.fd[0] = -1;
    watchedId = Register(closeFd, 1);
    UEventLoop::WantReadable(watchedId);
    SEventSourceId keepAwake = Register(idle.fd[0], 2);
    // The forced source closes the watched descriptor in the second pass, behind the loop's back.
    UEventLoop::SetDispatcher(kSourceSocket, +[](SEventSourceId id, u32 refcon, u32 flags) {
        Record(id, refcon, flags);
        // Pass 1 has by then already waited on the descriptor. Passes 3 to 8 remain for the sweep,
        // 6 times 0.4 s or 2.4 s on the fake clock.
        if (refcon == 2 && gLog->passes == 2) close(closeFd);
        if (flags & kEventForced) UEventLoop::ForceSource(id);
    });
    UEventLoop::ForceSource(keepAwake);
    log_.quitAfterPasses = 8;
    UEventLoop::Run();
    EXPECT_EQ(osErrors, std::vector<i32>{EBADF});
    EXPECT_FALSE(UEventLoop::IsSourceValid(watchedId));
    for (const Call& call : log_.calls) EXPECT_EQ(call.refcon, 2u);
}

TEST_F(EventLoopTest, DescriptorsFrom1024OnAreServed) {
    rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max < 3001) GTEST_SKIP() << "descriptor limit below 3001";
    if (limit.rlim_cur < 3001) {
        // The limit is one above the highest usable number, so descriptor 3000 needs 3001.
        limit.rlim_cur = 3001;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    // The first number is 1024 because a select fd_set ends at 1023.
    const int numbers[] = {1024, 1500, 3000};
    // Built at its full size, because growing the vector would copy Pairs, and the destroyed
    // originals would close descriptors that the copies still hold.
    std::vector<Pair> pairs(3);
    for (int i = 0; i < 3; ++i) {
        // Moves the reading end to the chosen number; the Pair then owns that number and closes
        // it.
        ASSERT_EQ(dup2(pairs[i].fd[0], numbers[i]), numbers[i]);
        close(pairs[i].fd[0]);
        pairs[i].fd[0] = numbers[i];
        UEventLoop::WantReadable(Register(numbers[i], u32(i)));
        pairs[i].Send();
    }
    log_.quitAfterPasses = 1;
    UEventLoop::Run();
    ASSERT_EQ(log_.calls.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Dispatch is in ascending order and so are the numbers, so call i belongs to numbers[i].
        EXPECT_EQ(log_.calls[i].descriptor, u32(numbers[i]));
        EXPECT_EQ(log_.calls[i].flags, kEventReadable);
    }
}

TEST_F(EventLoopTest, AHangUpNobodyWaitsForDoesNotSpinTheLoop) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // With its writing end closed, the pipe reports a hang-up on fds[0] for good, whether or not
    // anyone asked for it.
    close(fds[1]);
    // Only an exceptional condition is wanted; the hang-up is not one.
    UEventLoop::WantException(Register(fds[0], 9));
    Timer(+[](void*, STimer*) { UAppHooks::SetQuitFlag(); }, 100, 0);
    UEventLoop::Run();
    EXPECT_TRUE(log_.calls.empty());
    // The timer ends Run after 100 ms. A loop that woke for the hang-up each time would make far
    // more passes than 4 by then.
    EXPECT_LE(log_.passes, 4);
    // Unregistered before the close, so that the loop holds no source for a closed number.
    // TearDown meets the id again as a stale one.
    UEventLoop::UnregisterSource(ids_.back());
    close(fds[0]);
}

TEST_F(EventLoopTest, AWantedBitAskedAgainByItsDispatcherIsServedAgain) {
    Pair p;
    p.Send();
    UEventLoop::WantReadable(Register(p.fd[0], 4));
    UEventLoop::SetDispatcher(kSourceSocket, +[](SEventSourceId id, u32 refcon, u32 flags) {
        Record(id, refcon, flags);
        // This request must outlive the dispatch. If the loop cleared the wanted bits after the
        // call instead of before it, the request would be lost and pass 2 would have nothing to
        // wake it.
        UEventLoop::WantReadable(id);
    });
    log_.quitAfterPasses = 4;
    UEventLoop::Run();
    // The byte is never read, so four passes give four calls.
    EXPECT_EQ(log_.calls.size(), 4u);
}

}  // namespace
