#include "core/URandom.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>

#include "ClockFixture.h"

namespace {

TEST(Random, GetInRangeSequence) {
    struct Step {
        i32 low, high;
        u32 seedAfter;
        i32 value;
    };
    const Step steps[] = {
        {0, 99, 1103527590u, 90}, {-10, 10, 2524885223u, 4}, {1, 6, 662824084u, 5}, {1000, 1000, 3295386429u, 1000}};
    u32 seed = 1;
    for (const Step& s : steps) {
        EXPECT_EQ(URandom::GetInRange(&seed, s.low, s.high), s.value);
        EXPECT_EQ(seed, s.seedAfter);
    }
    u32 before = seed;
    EXPECT_EQ(URandom::GetInRange(&seed, 5, 4), 0);
    EXPECT_EQ(seed, before);
    // The whole i32 range has a span of 2^32, which must not divide by zero.
    seed = 1;
    EXPECT_EQ(URandom::GetInRange(&seed, INT32_MIN, INT32_MAX), i32(1103527590u + 0x80000000u));
}

TEST(Random, BytesFillExactlyAndDiffer) {
    std::set<std::string> seen;
    for (u32 count : {1u, 31u, 32u, 33u, 64u, 100u}) {
        SCOPED_TRACE(count);
        u8 buffer[128];
        std::memset(buffer, 0xEE, sizeof buffer);
        URandom::GetBytes(buffer, count);
        for (u32 i = count; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0xEE) << i;
        seen.insert(std::string(reinterpret_cast<char*>(buffer), count));
        if (count >= 32) {
            // Consecutive 32-byte blocks come from a stirred pool, not a repeat.
            if (count >= 64) {
                EXPECT_NE(0, std::memcmp(buffer, buffer + 32, 32));
            }
            std::set<u8> distinct(buffer, buffer + count);
            EXPECT_GT(distinct.size(), count / 4);
        }
    }
    EXPECT_EQ(seen.size(), 6u);
    u8 untouched = 0x5A;
    URandom::GetBytes(&untouched, 0);
    EXPECT_EQ(untouched, 0x5A);
}

TEST(Random, QuickValuesMove) {
    std::set<u32> values;
    for (int i = 0; i < 100; ++i) values.insert(URandom::GetUInt32());
    EXPECT_GT(values.size(), 95u);
    URandom::AddEntropy(0x12345678);   // stirring never faults, whatever the value
    URandom::AddEntropy(0xFFFFFFFF);
}

// A forked child starts with the parent's pool, clock and buffer address; only the operating
// system's randomness tells their key material apart.
TEST(Random, SystemRandomnessSeparatesIdenticalPools) {
    FakeClock::now = 1000000ULL * 1000000;
    FakeClock::Install();
    URandom::GetUInt32();
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    static u8 buffer[32];
    URandom::GetBytes(buffer, sizeof buffer);
    if (child == 0) {
        ssize_t w = write(pipeEnds[1], buffer, sizeof buffer);
        _exit(w == ssize_t(sizeof buffer) ? 0 : 1);
    }
    u8 theirs[32];
    ASSERT_EQ(read(pipeEnds[0], theirs, sizeof theirs), ssize_t(sizeof theirs));
    int status = 0;
    waitpid(child, &status, 0);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    UTime::SetClockHooks(nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_NE(0, std::memcmp(buffer, theirs, sizeof buffer));
}

}  // namespace
