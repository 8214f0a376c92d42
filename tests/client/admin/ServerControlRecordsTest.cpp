/*
 * Checks the helpers that turn server control messages into texts and back: parsing and formatting
 * the extra server information, building a shutdown request and finding a greeting's text.
 * ExtraInfo packs the reply by hand and Time formats one fixed instant, so the results can be
 * compared with literal strings. The time tests set the zone before they format anything, because
 * the local texts depend on it.
 */
#include "client/admin/ServerControlRecords.h"

#include <gtest/gtest.h>

#include "client/admin/AdminRecords.h"
#include "core/ClockFixture.h"

namespace {

// Milliseconds since 1900: the Unix seconds plus the 2208988800 seconds from 1900 to 1970.
constexpr STime kJuly9 = (1089385445ULL + 2208988800ULL) * 1000;   // Fri 2004-07-09 15:04:05 UTC

std::string Time(STime t, u32 flags) {
    u8 out[128];
    return Str(out, UTime::FormatTime(t, out, sizeof out, flags));
}

// The length byte lands at offset 44 and the text at 48, so "Linux 6.1" makes 57 bytes.
std::vector<u8> ExtraInfo(STime started, STime clock, u32 running, const std::string& system) {
    Bytes b;
    b.Zeros(16).U64(started).U64(clock).U32(running).Zeros(8).U8(u32(system.size())).Zeros(3).Text(system);
    return b;
}

class TimeTexts : public ClockTest {};

}  // namespace

// The administration windows' time texts, as the landed formatter writes them in a zone east of UTC.
TEST_F(TimeTexts, LocalAndServerClockTextsDifferByTheZone) {
    // In POSIX notation CET-1 is one hour ahead of UTC, here without summer time, so 15:04:05 UTC
    // reads 04:04:05 PM even in July.
    SetZone("CET-1");
    EXPECT_EQ(Time(kJuly9, kStartTimeFlags), "Fri, 09 Jul 2004, 04:04:05 PM");
    EXPECT_EQ(Time(kJuly9, kServerClockFlags), "Fri, 09 Jul 2004, 03:04:05 PM");
    EXPECT_EQ(Time(kJuly9, 0x3440), "Fri 04/07/09 04:04:05 PM");
    EXPECT_EQ(Time(kJuly9, 0x3040), "04/07/09 04:04:05 PM");
    EXPECT_EQ(Time(kJuly9, 0x2c20), "Fri, 09 Jul 2004, 04:04 PM");
    EXPECT_EQ(Time(0, 0x2c20), "-");
    // The allow/deny editor shows 0x2820 and reads it back as local time.
    const std::string shown = Time(kJuly9, 0x2820);
    EXPECT_EQ(shown, "09 Jul 2004, 04:04 PM");
    // The shown text carries no seconds, so 15:04:05 comes back as 15:04:00, 5000 ms earlier.
    EXPECT_EQ(UTime::ParseTime(reinterpret_cast<const u8*>(shown.data()), u32(shown.size()), 0x4000), kJuly9 - 5000);
}

TEST_F(TimeTexts, ExtraServerInfoParsesAndFormats) {
    SetZone("CET-1");
    const std::vector<u8> good = ExtraInfo(kJuly9, kJuly9, 93784, "Linux 6.1");
    SExtraServerInfo info{};
    ASSERT_TRUE(ParseExtraServerInfo(good.data(), u32(good.size()), &info));
    SExtraServerInfoTexts texts{};
    FormatExtraServerInfo(&info, &texts);
    EXPECT_EQ(S(texts.system), "Linux 6.1");
    EXPECT_EQ(S(texts.started), "Fri, 09 Jul 2004, 04:04:05 PM");
    EXPECT_EQ(S(texts.serverClock), "Fri, 09 Jul 2004, 03:04:05 PM");
    // 93784 s = 86400 + 2 * 3600 + 3 * 60 + 4.
    EXPECT_EQ(S(texts.running), "1:02:03:04");

    // 47 bytes, and a text past the end, are ignored.
    EXPECT_FALSE(ParseExtraServerInfo(good.data(), 47, &info));
    // The length byte still claims 9 characters, but only 8 are left.
    EXPECT_FALSE(ParseExtraServerInfo(good.data(), u32(good.size()) - 1, &info));
    EXPECT_TRUE(ParseExtraServerInfo(good.data(), 48 + 9, &info));
}

TEST(ServerControl, ShutdownRequestCarriesTheModeAndMessage) {
    struct Case {
        bool restart, powerOff;
        u16 mode;
    } modes[] = {{false, false, 1}, {true, false, 2}, {false, true, 4}, {true, true, 4}};
    // Power off wins when both flags are set.
    for (const Case& c : modes) EXPECT_EQ(GetShutdownMode(c.restart, c.powerOff), c.mode);

    u8 out[300];
    u32 n = BuildShutdownRequest(2, reinterpret_cast<const u8*>("bye"), 3, out, sizeof out);
    // The mode goes out high byte first, then two zero bytes and the message without a terminator.
    EXPECT_EQ(std::vector<u8>(out, out + n), (std::vector<u8>{0, 2, 0, 0, 'b', 'y', 'e'}));
    const std::string longest(300, 'm');
    n = BuildShutdownRequest(1, reinterpret_cast<const u8*>(longest.data()), 300, out, sizeof out);
    EXPECT_EQ(n, 4u + kShutdownMessageMax);
    EXPECT_EQ(BuildShutdownRequest(4, nullptr, 0, out, sizeof out), 4u);
}

TEST(ServerControl, GreetingNeedsMoreThanFourBytes) {
    const u8 data[] = {0, 0, 0, 0, 'H', 'i'};
    const u8* text = nullptr;
    u32 length = 0;
    EXPECT_FALSE(GetGreetingText(data, 4, &text, &length));
    ASSERT_TRUE(GetGreetingText(data, 6, &text, &length));
    EXPECT_EQ(Str(text, length), "Hi");
}
