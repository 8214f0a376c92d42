#pragma once
// Tests that read the wall clock run on a fake one, in a fixed zone.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "core/UTime.h"

// The core's clocks read a fake wall clock; the monotonic clock is the same reading.
struct FakeClock {
    static inline u64 now = 0;   // microseconds since 1970
    static STime CurrentTime() { return (now / 1000000 + 2208988800ULL) * 1000 + (now % 1000000) / 1000; }
    static i32 TimeZoneOffset() {
        time_t t = time_t(now / 1000000);
        tm local;
        return localtime_r(&t, &local) ? i32(local.tm_gmtoff) : 0;
    }
    static u64 Microseconds() { return now; }
    static u32 MicrosecondFraction() { return u32(now % 1000000); }
    static void Install() {
        static const SClockHooks kHooks = {&CurrentTime, &TimeZoneOffset, &Microseconds, &MicrosecondFraction};
        UTime::SetClockHooks(&kHooks);
    }
};

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC0", 1);
        tzset();
        FakeClock::now = 1089385445ULL * 1000000;   // Fri 2004-07-09 15:04:05 UTC
        FakeClock::Install();
    }
    void TearDown() override {
        UTime::SetClockHooks(nullptr);
        unsetenv("TZ");
        tzset();
    }
    static void SetZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
};
