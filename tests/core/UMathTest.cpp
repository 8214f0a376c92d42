#include "core/UMath.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>

#include "core/UError.h"

namespace {

// Digits as printed by `bc -l` with scale=60 (4*a(1) and e(1)), point removed.
constexpr char kPi60[] = "3141592653589793238462643383279502884197169399375105820974944";
constexpr char kE60[] = "2718281828459045235360287471352662497757247093699959574966967";

TEST(Math, RoundingModes) {
    struct Case { f64 x, round, trunc, floor, ceil; };
    constexpr Case kCases[] = {
        {2.5, 2, 2, 2, 3},   {3.5, 4, 3, 3, 4},     {-2.5, -2, -2, -3, -2},
        {0.5, 0, 0, 0, 1},   {-0.4, -0.0, -0.0, -1, -0.0}, {1e300, 1e300, 1e300, 1e300, 1e300},
        {2.4999999999999996, 2, 2, 2, 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(UMath::Round(c.x), c.round);
        EXPECT_EQ(UMath::Truncate(c.x), c.trunc);
        EXPECT_EQ(UMath::Floor(c.x), c.floor);
        EXPECT_EQ(UMath::Ceiling(c.x), c.ceil);
    }
    // The caller's rounding mode is left as it was.
    std::fesetround(FE_UPWARD);
    EXPECT_EQ(UMath::Round(2.5), 2);
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    std::fesetround(FE_TONEAREST);
}

TEST(Math, SaturatingConversions) {
    const f64 nan = std::numeric_limits<f64>::quiet_NaN();
    EXPECT_EQ(UMath::RoundToInt32(1e12), 2147483647);
    EXPECT_EQ(UMath::RoundToInt32(-1e12), INT32_MIN);
    EXPECT_EQ(UMath::RoundToInt32(-2.5), -2);
    EXPECT_EQ(UMath::RoundToInt32(2147483646.5), 2147483646);
    EXPECT_EQ(UMath::RoundToInt32(nan), 0);
    EXPECT_EQ(UMath::RoundToUInt32(-3.7), 0u);
    EXPECT_EQ(UMath::RoundToUInt32(4294967294.6), 4294967295u);
    EXPECT_EQ(UMath::RoundToUInt32(1e20), 4294967295u);
    EXPECT_EQ(UMath::RoundToInt64(1e19), INT64_MAX);
    EXPECT_EQ(UMath::RoundToInt64(-1e19), INT64_MIN);
    EXPECT_EQ(UMath::RoundToInt64(-4.5), -4);
    EXPECT_EQ(UMath::RoundToUInt64(18446744073709551616.0), UINT64_MAX);
    EXPECT_EQ(UMath::RoundToUInt64(9007199254740993.0), 9007199254740992u);
    EXPECT_EQ(UMath::RoundToUInt64(-1), 0u);
    EXPECT_EQ(UMath::RoundToUInt64(nan), 0u);
}

TEST(Math, Trigonometry) {
    EXPECT_DOUBLE_EQ(UMath::Pi(), M_PI);
    EXPECT_DOUBLE_EQ(UMath::ArcTangent(1) * 4, UMath::Pi());
    EXPECT_NEAR(UMath::Sine(UMath::Pi() / 6), 0.5, 1e-15);
    EXPECT_NEAR(UMath::Cosine(UMath::Pi() / 3), 0.5, 1e-15);
    EXPECT_NEAR(UMath::Tangent(UMath::Pi() / 4), 1, 1e-15);
    EXPECT_EQ(UMath::SquareRoot(2.25), 1.5);
}

TEST(Math, IntegerRoutines) {
    EXPECT_EQ(UMath::GetGreatestCommonDivisor(12, 18), 6u);
    EXPECT_EQ(UMath::GetGreatestCommonDivisor(7, 0), 7u);
    EXPECT_EQ(UMath::GetGreatestCommonDivisor(0, 9), 9u);
    EXPECT_EQ(UMath::GetGreatestCommonDivisor(4294967295u, 65535), 65535u);

    EXPECT_EQ(UMath::PowerOfInteger(2, 64), UINT64_MAX);
    EXPECT_EQ(UMath::PowerOfInteger(2, 63), u64(1) << 63);
    EXPECT_EQ(UMath::PowerOfInteger(0, 0), 0u);
    EXPECT_EQ(UMath::PowerOfInteger(7, 0), 1u);
    EXPECT_EQ(UMath::PowerOfInteger(3, 40), 12157665459056928801u);   // 3^40 fits, 3^41 does not
    EXPECT_EQ(UMath::PowerOfInteger(3, 41), UINT64_MAX);
    EXPECT_EQ(UMath::PowerOfInteger(4294967295u, 2), 18446744065119617025u);

    EXPECT_EQ(UMath::PowerOfDouble(2, 10), 1024);
    EXPECT_EQ(UMath::PowerOfDouble(2, -2), 0.25);
    EXPECT_EQ(UMath::PowerOfDouble(0, 0), 0);
    EXPECT_EQ(UMath::PowerOfDouble(5, 0), 1);
    EXPECT_EQ(UMath::PowerOfDouble(1, INT32_MIN), 1);

    EXPECT_EQ(UMath::ModularPower(4, 13, 497), 445u);
    EXPECT_EQ(UMath::ModularPower(9, 0, 5), 1u);
    EXPECT_EQ(UMath::ModularPower(2, 100, 0), 0u);
    EXPECT_EQ(UMath::ModularPower(4000000000u, 3, 4294967291u),
              u32(u64(4000000000u) * 4000000000u % 4294967291u * 4000000000u % 4294967291u));

    for (u32 x : {0u, 1u, 3u, 4u, 15u, 16u, 65535u, 4294836225u, 4294836224u, 4294967295u}) {
        u32 r = UMath::IntegerSquareRoot(x);
        EXPECT_LE(u64(r) * r, x) << x;
        EXPECT_GT(u64(r + 1) * (r + 1), x) << x;
    }
    EXPECT_EQ(UMath::IntegerSquareRoot(4294967295u), 65535u);
}

TEST(Math, Logarithm) {
    EXPECT_DOUBLE_EQ(UMath::Logarithm(1024, 2), 10);
    EXPECT_DOUBLE_EQ(UMath::Logarithm(0.001, 10), -3);
    EXPECT_NEAR(UMath::NaturalLogarithm(std::exp(2.5)), 2.5, 1e-15);
    // Outside the domain: a defined 0, never a loop or a division by zero.
    const f64 nan = std::numeric_limits<f64>::quiet_NaN();
    for (auto [x, base] : {std::pair{0.0, 10.0}, {-5.0, 10.0}, {5.0, 1.0}, {5.0, 0.5}, {5.0, -2.0}, {nan, 2.0}, {2.0, nan}})
        EXPECT_EQ(UMath::Logarithm(x, base), 0) << x << " " << base;
    EXPECT_EQ(UMath::Logarithm(std::numeric_limits<f64>::infinity(), 2), std::numeric_limits<f64>::infinity());
}

TEST(Math, DigitsAgainstBc) {
    for (u32 n : {1u, 2u, 5u, 33u, 60u}) {
        std::string pi(n, '?'), e(n, '?');
        UMath::GetPiDigits(reinterpret_cast<u8*>(pi.data()), n);
        UMath::GetEDigits(reinterpret_cast<u8*>(e.data()), n);
        EXPECT_EQ(pi, std::string(kPi60, n));
        EXPECT_EQ(e, std::string(kE60, n));
    }
    // The run of six 9s at digit 762 of π exercises the held digits.
    std::string pi(800, '?');
    UMath::GetPiDigits(reinterpret_cast<u8*>(pi.data()), 800);
    EXPECT_EQ(pi.substr(760, 12), "349999998372");
    EXPECT_EQ(pi.substr(790, 10), "8160963185");
    std::string e(1000, '?');
    UMath::GetEDigits(reinterpret_cast<u8*>(e.data()), 1000);
    EXPECT_EQ(e.substr(990, 10), "8957035035");   // bc -l, scale=1010: digits 991..1000
}

// The first n digits of pi for every n from 1 to 2000, against bc; the lengths are cut into
// shards of about equal work (the spigot costs about n squared) so that they run side by side.
std::string PiFromBc() {
    static std::string digits;
    if (!digits.empty()) return digits;
    FILE* bc = popen("echo 'scale=2010; 4*a(1)' | BC_LINE_LENGTH=0 bc -l 2>/dev/null", "r");
    if (!bc) return digits;
    for (int c; (c = fgetc(bc)) != EOF;)
        if (c >= '0' && c <= '9') digits += char(c);
    pclose(bc);
    return digits;
}

constexpr u32 kPiShardEnds[] = {1000, 1260, 1442, 1587, 1710, 1817, 1913, 2000};

class EveryPiLength : public ::testing::TestWithParam<u32> {};

TEST_P(EveryPiLength, AgainstBc) {
    const std::string digits = PiFromBc();
    if (digits.size() < 2000) GTEST_SKIP() << "bc is missing";
    const u32 shard = GetParam();
    const u32 first = shard == 0 ? 1 : kPiShardEnds[shard - 1] + 1, last = kPiShardEnds[shard];
    std::string pi(last, '?');
    u32 wrong = 0;
    for (u32 n = first; n <= last; ++n) {
        UMath::GetPiDigits(reinterpret_cast<u8*>(pi.data()), n);
        if (pi.compare(0, n, digits, 0, n) != 0) {
            ++wrong;
            const u32 from = n > 6 ? n - 6 : 0;
            ADD_FAILURE() << "n = " << n << " ends " << pi.substr(from, n - from) << ", bc " << digits.substr(from, n - from);
            if (wrong > 5) break;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(Math, EveryPiLength, ::testing::Range(0u, u32(std::size(kPiShardEnds))));

}  // namespace
