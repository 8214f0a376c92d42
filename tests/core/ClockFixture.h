#pragma once
// Tests that read the wall clock run on a fake one, in a fixed zone.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "platform/UTimer.h"

struct FakeClock {
    static inline u64 now = 0;   // microseconds since 1970
    static u64 Read() { return now; }
};

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC0", 1);
        tzset();
        FakeClock::now = 1089385445ULL * 1000000;   // Fri 2004-07-09 15:04:05 UTC
        UTimer::SetClockSource(&FakeClock::Read);
    }
    void TearDown() override {
        UTimer::SetClockSource(nullptr);
        unsetenv("TZ");
        tzset();
    }
    static void SetZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
};
