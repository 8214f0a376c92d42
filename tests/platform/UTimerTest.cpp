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
constexpr STime kEpochShift = 2208988800000ULL;   // 1970 in our milliseconds

struct Fired {
    std::vector<std::string>* log;
    std::string name;
    STimer* self = nullptr;
    enum { None, Busy300, RestartOnce, DisposeSelf, Throw } action = None;
    u32 restartMs = 0;
};

void OnTimer(void* refcon, STimer* timer) {
    auto* f = static_cast<Fired*>(refcon);
    f->log->push_back(f->name + "@" + std::to_string(UTimer::GetCurrentTime() - kEpochShift));
    switch (f->action) {
        case Fired::Busy300: gNow += 300 * kMs; break;
        case Fired::RestartOnce:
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
        UTimer::StartMonotonicClock();
    }
    void TearDown() override { UTimer::SetClockSource(nullptr); }

    // One loop pass's timer step at the fake time t (milliseconds since 1970).
    timeval* PassAt(u64 ms) {
        gNow = ms * kMs;
        return UTimer::RunDue(&wait, 1);
    }
    u64 WaitMs() const { return u64(wait.tv_sec) * 1000 + u64(wait.tv_usec) / 1000; }
};

TEST_F(TimerTest, PeriodCountsFromTheFiringMoment) {
    Fired f{&log, "p"};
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
    STimer* tc = UTimer::NewStarted(&OnTimer, &c, 600, 0);
    STimer* ta = UTimer::NewStarted(&OnTimer, &a, 500, 0);
    STimer* tb = UTimer::NewStarted(&OnTimer, &b, 500, 0);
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
    UTimer::Dispose(&t);
}

TEST_F(TimerTest, DisposeInsideItsOwnCallback) {
    Fired self{&log, "s"}, other{&log, "x"};
    self.action = Fired::DisposeSelf;
    self.self = UTimer::NewStarted(&OnTimer, &self, 10, 1);
    STimer* keep = UTimer::NewStarted(&OnTimer, &other, 50, 0);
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
    STimer* a = UTimer::New(&OnTimer, &f);
    STimer* b = UTimer::New(&OnTimer, &f);
    EXPECT_EQ(PassAt(2), nullptr);
    UTimer::Start(b, 2500, 0);
    ASSERT_NE(PassAt(2), nullptr);
    EXPECT_EQ(wait.tv_sec, 2);
    EXPECT_EQ(wait.tv_usec, 500000);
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
    reports = 0;
    UError::SetReportHook([](void*, SError*) { ++reports; }, nullptr);
    Fired f{&log, "e"};
    f.action = Fired::Throw;
    STimer* t = UTimer::NewStarted(&OnTimer, &f, 100, 1);
    PassAt(100);
    PassAt(200);
    UError::SetReportHook(nullptr, nullptr);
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
    alignas(8) u8 junk[64] = {};
    auto* fake = reinterpret_cast<STimer*>(junk);
    EXPECT_THROW(UTimer::Start(fake, 10, 0), SError);   // a record without the magic
    UTimer::Stop(fake);
    UTimer::Dispose(&fake);
    EXPECT_EQ(fake, nullptr);
    EXPECT_THROW(UTimer::New(nullptr, nullptr), SError);
}

TEST_F(TimerTest, ClocksFollowTheWallClockButNeverRunBackwards) {
    gNow = 1500000000 * 1000000ULL + 123456;
    EXPECT_EQ(UTimer::GetCurrentTime(), kEpochShift + 1500000000123ULL);
    EXPECT_EQ(UTimer::GetMicrosecondFraction(), 123456u);
    UTimer::StartMonotonicClock();
    u64 start = UTimer::GetMicroseconds();
    EXPECT_EQ(start, gNow);
    gNow += 5000;
    EXPECT_EQ(UTimer::GetMicroseconds(), start + 5000);
    gNow -= 3600 * 1000000ULL;   // the wall clock is set back an hour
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
        tzset();
        gNow = c.unixSeconds * 1000000ULL;
        EXPECT_EQ(UTimer::GetTimeZoneOffset(), c.offset);
    }
    unsetenv("TZ");
    tzset();
}

}  // namespace
