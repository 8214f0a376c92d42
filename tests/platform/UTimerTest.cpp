/*
 * Drives the timer list by hand under a fake clock: a test sets gNow, runs one loop step and
 * checks which callback fired and how long the loop may wait. The shared callback logs its name
 * and the time, and can also restart, dispose or throw from inside its own firing. The fixture
 * puts the fake clock in place before a timer is started and removes it afterwards. The last test
 * plays random operations against a plain model of the list and compares the two after each pass.
 */
#include "platform/UTimer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include "core/UError.h"

namespace {

u64 gNow = 0;   // the fake wall clock, microseconds since 1970
u64 ReadFake() { return gNow; }
constexpr u64 kMs = 1000;
// 2208988800 seconds lie between the start of 1900 and the start of 1970, so an STime counts
// milliseconds from 1900.
constexpr STime kEpochShift = 2208988800000ULL;   // 1970 in our milliseconds

// Tells the callback what to do when its timer fires. The timer holds a plain pointer to it as
// refcon, so it must live as long as the timer can fire.
struct Fired {
    std::vector<std::string>* log;
    std::string name;
    // Needed by DisposeSelf alone: Dispose takes the address of a handle and clears it.
    STimer* self = nullptr;
    enum { None, Busy300, RestartOnce, DisposeSelf, Throw } action = None;
    u32 restartMs = 0;
};

void OnTimer(void* refcon, STimer* timer) {
    auto* f = static_cast<Fired*>(refcon);
    // The time is logged relative to 1970, so a firing at fake time 1000 ms reads "p@1000".
    f->log->push_back(f->name + "@" + std::to_string(UTimer::GetCurrentTime() - kEpochShift));
    switch (f->action) {
        case Fired::Busy300: gNow += 300 * kMs; break;
        case Fired::RestartOnce:
            // Cleared before the restart, or the second firing would start the timer yet again.
            f->action = Fired::None;
            UTimer::Start(timer, f->restartMs, 0);
            break;
        case Fired::DisposeSelf: UTimer::Dispose(&f->self); break;
        case Fired::Throw: UError::ThrowAt(ErrCode::Unknown, ModuleTag("TST"), __LINE__);
        case Fired::None: break;
    }
}

class TimerTest : public ::testing::Test {
protected:
    std::vector<std::string> log;
    timeval wait{};

    void SetUp() override {
        gNow = 0;
        UTimer::SetClockSource(&ReadFake);
        // Started after the fake source is in place, so that the monotonic clock takes its base
        // from gNow and not from the real time.
        UTimer::StartMonotonicClock();
    }
    void TearDown() override { UTimer::SetClockSource(nullptr); }

    // One loop pass's timer step at the fake time t (milliseconds since 1970).
    timeval* PassAt(u64 ms) {
        gNow = ms * kMs;
        // A null result means that no timer is active. Otherwise the time to the next due timer is
        // in wait, where WaitMs() reads it.
        return UTimer::RunDue(&wait, 1);
    }
    u64 WaitMs() const { return u64(wait.tv_sec) * 1000 + u64(wait.tv_usec) / 1000; }
};

TEST_F(TimerTest, PeriodCountsFromTheFiringMoment) {
    Fired f{&log, "p"};
    // The first firing at 1000 moves the clock to 1300, yet the next is expected at 2000 and not
    // 2300: the period counts from the time the pass began, not from the callback's end.
    f.action = Fired::Busy300;   // the callback takes 300 ms
    STimer* t = UTimer::NewStarted(&OnTimer, &f, 1000, 1);
    ASSERT_NE(PassAt(999), nullptr);
    EXPECT_EQ(WaitMs(), 1u);
    EXPECT_TRUE(log.empty());
    PassAt(1000);
    PassAt(1999);
    PassAt(2000);
    PassAt(3200);   // the loop was busy: 200 ms late
    PassAt(4199);
    PassAt(4200);   // later firings move with it; nothing is made up
    EXPECT_EQ(log, std::vector<std::string>({"p@1000", "p@2000", "p@3200", "p@4200"}));
    EXPECT_TRUE(UTimer::IsActive(t));
    UTimer::Dispose(&t);
}

TEST_F(TimerTest, EqualDueTimesFireInStartOrderOnePerPass) {
    Fired a{&log, "a"}, b{&log, "b"}, c{&log, "c"};
    // Started first but due at 600, so it must fire last; a and b share 500 and go by their start
    // order.
    STimer* tc = UTimer::NewStarted(&OnTimer, &c, 600, 0);
    STimer* ta = UTimer::NewStarted(&OnTimer, &a, 500, 0);
    STimer* tb = UTimer::NewStarted(&OnTimer, &b, 500, 0);
    // All three are due at 700, but one pass fires one timer: the loop takes a and b, the pass
    // after it takes c.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_NE(PassAt(700), nullptr);
        EXPECT_EQ(WaitMs(), 0u);   // more are due: the loop must not wait
    }
    EXPECT_EQ(PassAt(700), nullptr);   // all one-shots fired: nothing left to wait for
    EXPECT_EQ(log, std::vector<std::string>({"a@700", "b@700", "c@700"}));
    for (STimer** t : {&ta, &tb, &tc}) UTimer::Dispose(t);
}

TEST_F(TimerTest, OneShotRestartsItselfAndStopRules) {
    Fired f{&log, "o"};
    f.action = Fired::RestartOnce;
    f.restartMs = 250;
    STimer* t = UTimer::NewStarted(&OnTimer, &f, 100, 0);
    PassAt(100);
    ASSERT_NE(PassAt(200), nullptr);
    // The restart at 100 asked for 250 ms, so the timer is due at 350 and 150 ms remain at 200.
    EXPECT_EQ(WaitMs(), 150u);
    PassAt(350);
    EXPECT_EQ(log, std::vector<std::string>({"o@100", "o@350"}));
    EXPECT_FALSE(UTimer::IsActive(t));
    UTimer::Stop(t);   // stopped already: nothing
    UTimer::Start(t, 1000, 7);   // any non-zero repeat counts as periodic
    UTimer::Stop(t);
    EXPECT_EQ(PassAt(5000), nullptr);
    EXPECT_EQ(log.size(), 2u);
    UTimer::Dispose(&t);
    EXPECT_EQ(t, nullptr);
    // The first call cleared the handle, so this one gets a null timer and must do nothing.
    UTimer::Dispose(&t);
}

TEST_F(TimerTest, DisposeInsideItsOwnCallback) {
    Fired self{&log, "s"}, other{&log, "x"};
    self.action = Fired::DisposeSelf;
    self.self = UTimer::NewStarted(&OnTimer, &self, 10, 1);
    STimer* keep = UTimer::NewStarted(&OnTimer, &other, 50, 0);
    // The timer is repeating but is gone when its callback returns, so the pass must neither touch
    // it nor queue it again. The wait then counts to the other timer: 50 - 10 = 40.
    ASSERT_NE(PassAt(10), nullptr);
    EXPECT_EQ(self.self, nullptr);
    EXPECT_EQ(WaitMs(), 40u);
    PassAt(50);
    EXPECT_EQ(log, std::vector<std::string>({"s@10", "x@50"}));
    UTimer::Dispose(&keep);
}

TEST_F(TimerTest, OnlyInactiveTimersMeanNoWait) {
    EXPECT_EQ(PassAt(1), nullptr);
    Fired f{&log, "i"};
    // New leaves a timer inactive; until Start it must not count towards the wait.
    STimer* a = UTimer::New(&OnTimer, &f);
    STimer* b = UTimer::New(&OnTimer, &f);
    EXPECT_EQ(PassAt(2), nullptr);
    UTimer::Start(b, 2500, 0);
    ASSERT_NE(PassAt(2), nullptr);
    EXPECT_EQ(wait.tv_sec, 2);
    EXPECT_EQ(wait.tv_usec, 500000);
    // The timer has been due since 2502. Passing 0 to RunDue holds the callback back, but the wait
    // is still worked out.
    gNow = 4000 * kMs;
    ASSERT_NE(UTimer::RunDue(&wait, 0), nullptr);   // due but not fired: wait 0
    EXPECT_EQ(WaitMs(), 0u);
    EXPECT_TRUE(log.empty());
    UTimer::Stop(b);
    EXPECT_EQ(PassAt(5000), nullptr);
    UTimer::Dispose(&a);
    UTimer::Dispose(&b);
}

TEST_F(TimerTest, CallbackErrorsAreReportedAndTheTimerKeepsItsState) {
    static int reports;
    // Reset by hand, because a static keeps its count when the test is repeated in one process.
    reports = 0;
    UError::SetReportHook([](void*, SError*) { ++reports; }, nullptr);
    Fired f{&log, "e"};
    f.action = Fired::Throw;
    STimer* t = UTimer::NewStarted(&OnTimer, &f, 100, 1);
    PassAt(100);
    PassAt(200);
    UError::SetReportHook(nullptr, nullptr);
    // Two reports show that the throw at 100 left the period intact and the timer fired again at
    // 200.
    EXPECT_EQ(reports, 2);
    EXPECT_TRUE(UTimer::IsActive(t));
    UTimer::Dispose(&t);
}

TEST_F(TimerTest, BadHandles) {
    try {
        UTimer::Start(nullptr, 10, 0);
        ADD_FAILURE();
    } catch (const SError& e) {
        EXPECT_EQ(e.code, ErrCode::InvalidObject);
        EXPECT_EQ(e.tag, ModuleTag("MSC"));
    }
    // Zeroed and aligned, so that the handle check can read it as a timer record and find no
    // magic.
    alignas(8) u8 junk[64] = {};
    auto* fake = reinterpret_cast<STimer*>(junk);
    EXPECT_THROW(UTimer::Start(fake, 10, 0), SError);   // a record without the magic
    // Stop and Dispose put up with a bad handle where Start throws, and Dispose still clears it.
    UTimer::Stop(fake);
    UTimer::Dispose(&fake);
    EXPECT_EQ(fake, nullptr);
    EXPECT_THROW(UTimer::New(nullptr, nullptr), SError);
}

TEST_F(TimerTest, ClocksFollowTheWallClockButNeverRunBackwards) {
    gNow = 1500000000 * 1000000ULL + 123456;
    // The 123456 microseconds are cut to 123 whole milliseconds; the fraction getter returns them
    // in full.
    EXPECT_EQ(UTimer::GetCurrentTime(), kEpochShift + 1500000000123ULL);
    EXPECT_EQ(UTimer::GetMicrosecondFraction(), 123456u);
    UTimer::StartMonotonicClock();
    u64 start = UTimer::GetMicroseconds();
    EXPECT_EQ(start, gNow);
    gNow += 5000;
    EXPECT_EQ(UTimer::GetMicroseconds(), start + 5000);
    gNow -= 3600 * 1000000ULL;   // the wall clock is set back an hour
    // A step back counts as no time passed. The reading stays at start + 5000 and the lower wall
    // time becomes the new base, so the next 700 microseconds give start + 5700.
    EXPECT_EQ(UTimer::GetMicroseconds(), start + 5000);
    gNow += 700;
    EXPECT_EQ(UTimer::GetMicroseconds(), start + 5700);   // counts on from the new reading
    EXPECT_EQ(UTimer::GetMilliseconds(), (start + 5700) / 1000);
    EXPECT_EQ(UTimer::GetSeconds(), (start + 5700) / 1000000);

    // Set forward: a due timer fires at once and the monotonic clock jumps with it.
    Fired f{&log, "f"};
    STimer* t = UTimer::NewStarted(&OnTimer, &f, 60000, 0);
    u64 before = UTimer::GetMicroseconds();
    gNow += 24 * 3600 * 1000000ULL;
    UTimer::RunDue(&wait, 1);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(UTimer::GetMicroseconds(), before + 24 * 3600 * 1000000ULL);
    UTimer::Dispose(&t);
}

// The zone offset comes from the zone rules in force at the wall clock's moment.
TEST_F(TimerTest, ZoneOffsetFromLocalRules) {
    struct Case {
        const char* zone;
        u64 unixSeconds;
        i32 offset;
    };
    // In POSIX zone strings the sign counts westwards, so "UTC-2" lies two hours east and gives
    // +7200. M3.2.0 and M11.1.0 are the second Sunday of March and the first of November. The
    // Berlin rows need the zone database on the machine.
    const Case cases[] = {
        {"UTC0", 1089385445, 0},
        {"UTC-2", 1089385445, 7200},
        {"EST5EDT,M3.2.0,M11.1.0", 1089385445, -4 * 3600},   // July: daylight time
        {"EST5EDT,M3.2.0,M11.1.0", 1073779200, -5 * 3600},   // January
        {"Europe/Berlin", 1089385445, 7200},
        {"Europe/Berlin", 1073779200, 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.unixSeconds));
        setenv("TZ", c.zone, 1);
        // Makes the C library take up the changed TZ; without it the zone of the row before could
        // stay in force.
        tzset();
        gNow = c.unixSeconds * 1000000ULL;
        EXPECT_EQ(UTimer::GetTimeZoneOffset(), c.offset);
    }
    unsetenv("TZ");
    tzset();
}

}  // namespace

// Random starts, stops, disposals and passes against the list the timers are described by:
// active ones ascending by due time, equal due times in insertion order, one firing per pass.
namespace {
// What one timer should be doing. due is an absolute STime, and order grows with each insertion,
// so due and then order give the place in the list.
struct ModelTimer {
    STimer* timer = nullptr;
    u64 due = 0;
    u32 period = 0;
    bool repeat = false;
    bool active = false;
    u64 order = 0;
    u32 fired = 0;
};

std::vector<ModelTimer>* gModel = nullptr;
// -1 stands for a pass in which nothing fired.
int gFiredIndex = -1;

void OnModelTimer(void* refcon, STimer*) { gFiredIndex = int(reinterpret_cast<uptr>(refcon)); }
}  // namespace

TEST_F(TimerTest, RandomOperationsKeepTheDueOrderOfTheList) {
    const u32 seeds[] = {1, 7, 42, 1234, 99991};
    for (u32 seed : seeds) {
        SCOPED_TRACE(seed);
        u32 state = seed;
        // A fixed generator, so a failing seed replays the same steps. The lowest 8 bits are
        // dropped because they repeat after short cycles.
        auto next = [&state](u32 n) {
            state = state * 1103515245u + 12345u;
            return (state >> 8) % n;
        };
        std::vector<ModelTimer> model(200);
        gModel = &model;
        u64 order = 0;
        u64 nowMs = 1000000;
        gNow = nowMs * kMs;
        // The STime that belongs to nowMs = 1000000; adding nowMs - 1000000 turns a later model
        // time into an STime.
        STime base = UTimer::GetCurrentTime();
        for (u32 i = 0; i < model.size(); ++i)
            model[i].timer = UTimer::New(&OnModelTimer, reinterpret_cast<void*>(uptr(i)));
        for (int step = 0; step < 20000; ++step) {
            u32 op = next(10);
            u32 i = next(u32(model.size()));
            ModelTimer& m = model[i];
            if (op < 3 && m.timer) {
                m.period = next(4) * 5;   // few distinct periods: many equal due times
                m.repeat = next(2) != 0;
                UTimer::Start(m.timer, m.period, m.repeat);
                // gNow is set whenever nowMs changes, so Start sees the same moment: at nowMs =
                // 1000040 a period of 15 gives base + 55.
                m.due = base + (nowMs - 1000000) + m.period;
                m.active = true;
                // Starting an active timer again also takes a new number, which puts it behind
                // others with the same due time.
                m.order = order++;
            } else if (op == 3 && m.timer) {
                UTimer::Stop(m.timer);
                m.active = false;
            } else if (op == 4 && next(20) == 0 && m.timer) {
                // Reached in about one step of 200, as op 4 must also draw 0 out of 20. The handle
                // is null afterwards, and later steps that pick this timer run a pass instead.
                UTimer::Dispose(&m.timer);
                m.active = false;
            } else {
                // Time moves on op 5 alone, by 0 to 7 ms. Other passes run at an unchanged time
                // and so drain the timers that fell due together one by one.
                if (op == 5) nowMs += next(8);
                gNow = nowMs * kMs;
                STime now = base + (nowMs - 1000000);
                int expected = -1;
                for (u32 k = 0; k < model.size(); ++k) {
                    const ModelTimer& c = model[k];
                    if (!c.active || c.due > now) continue;
                    if (expected < 0 || c.due < model[expected].due ||
                        (c.due == model[expected].due && c.order < model[expected].order))
                        expected = int(k);
                }
                gFiredIndex = -1;
                timeval* w = UTimer::RunDue(&wait, 1);
                ASSERT_EQ(gFiredIndex, expected) << "step " << step;
                if (expected >= 0) {
                    ModelTimer& f = model[expected];
                    if (f.repeat) {
                        // Counted from the pass and not from the old due time, and with a new
                        // order number, as the timer goes back in behind its equals.
                        f.due = now + f.period;
                        f.order = order++;
                    } else {
                        f.active = false;
                    }
                }
                // The wait is counted to the earliest active timer.
                bool any = false;
                u64 earliest = 0;
                for (const ModelTimer& c : model) {
                    if (c.active && (!any || c.due < earliest)) earliest = c.due, any = true;
                }
                ASSERT_EQ(w != nullptr, any);
                if (any) {
                    ASSERT_EQ(WaitMs(), earliest > now ? earliest - now : 0);
                }
            }
        }
        // Handles already disposed of are null here, which Dispose accepts.
        for (ModelTimer& m : model) UTimer::Dispose(&m.timer);
        EXPECT_EQ(UTimer::RunDue(&wait, 1), nullptr);
        gModel = nullptr;
    }
}
