#include "platform/net/UNetAddress.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/UError.h"
#include "platform/UTimer.h"

namespace {

const u8* B(const char* s) { return reinterpret_cast<const u8*>(s); }
u32 L(const char* s) { return u32(std::strlen(s)); }
std::string S(const SUrlPart& p) { return p.text ? std::string(reinterpret_cast<const char*>(p.text), p.length) : ""; }

TEST(NetAddress, ParseIPv4) {
    struct Case {
        const char* text;
        bool ok;
        u8 a = 0, b = 0, c = 0, d = 0;
        u16 port = 0;
    };
    constexpr Case kCases[] = {
        {":2000", true, 127, 0, 0, 1, 2000},
        {"10.0.0.1", true, 10, 0, 0, 1, 0},
        {"1.2", true, 1, 2, 0, 0, 0},
        {"0", true, 127, 0, 0, 1, 0},
        {"", false},
        {"   ", false},
        {"a.b.c.d", false},
        {"host.example:80", false},
        {"  192.168.0.1:10700 ", true, 192, 168, 0, 1, 10700},
        {"300.1.1.1", true, 44, 1, 1, 1, 0},           // low 8 bits, no range check
        {"1.2.3.4.5.6", true, 1, 2, 3, 4, 0},          // only four bytes are kept
        {"1.2.3.4:70000", true, 1, 2, 3, 4, 4464},     // port cut to 16 bits
        {"1.2.3.4:", true, 1, 2, 3, 4, 0},
        {"1.2.3.4:80x9", true, 1, 2, 3, 4, 80},        // the port stops at the first other byte
        {"0.0", true, 0, 0, 0, 0, 0},                  // two numbers: not the loopback rule
        {"5", true, 5, 0, 0, 0, 0},
        {"1.2.3.4 :80", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        u8 out[6] = {9, 9, 9, 9, 9, 9};
        ASSERT_EQ(UNetAddress::ParseIPv4(B(c.text), L(c.text), out), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(out[0], c.a);
        EXPECT_EQ(out[1], c.b);
        EXPECT_EQ(out[2], c.c);
        EXPECT_EQ(out[3], c.d);
        EXPECT_EQ(u32(out[4]) << 8 | out[5], c.port);
    }
}

TEST(NetAddress, FormatIPv4RoundTripAndClip) {
    const u8 addr[6] = {192, 168, 0, 1, 0x29, 0xCC};
    u8 out[32];
    u32 n = UNetAddress::FormatIPv4(addr, out, sizeof out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "192.168.0.1:10700");
    u8 back[6];
    ASSERT_TRUE(UNetAddress::ParseIPv4(out, n, back));
    EXPECT_EQ(std::memcmp(addr, back, 6), 0);
    for (u32 cap = 0; cap < 17; ++cap) {
        u8 small[17];
        std::memset(small, '#', sizeof small);
        EXPECT_EQ(UNetAddress::FormatIPv4(addr, small, cap), cap);
        EXPECT_EQ(std::memcmp(small, out, cap), 0);
        EXPECT_EQ(small[cap], u8(0x23));
    }
    const u8 zero[6] = {};
    n = UNetAddress::FormatIPv4(zero, out, sizeof out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "0.0.0.0:0");
}

TEST(NetAddress, ParseUrl) {
    struct Case {
        const char* text;
        bool ok;
        const char *scheme = "", *user = "", *password = "", *host = "", *path = "";
    };
    const Case kCases[] = {
        {"zqw://bob:secret@files.example:10700/Uploads/new", true, "zqw", "bob", "secret", "files.example:10700",
         "Uploads/new"},
        {"http://example.org", true, "http", "", "", "example.org", ""},
        {"http://example.org/", true, "http", "", "", "example.org", ""},
        {"http://example.org:8080/a/b", true, "http", "", "", "example.org:8080", "a/b"},
        {" ftp://u:p@h ", true, "ftp", "u", "p", "h", ""},
        {"zqwserver:host.example", true, "zqwserver", "", "", "host.example", ""},
        {"mailto:someone@example.org", true, "mailto", "", "", "someone@example.org", ""},
        {"MAILTO:a@b", true, "MAILTO", "", "", "a@b", ""},
        {"mailto:a:b@c", false},
        {"mailto:a/b@c", false},
        {"mailto:nobody", false},
        {"example.org", false},
        {":http", false},
        {"/a:b", false},
        {"http://user@host", false},
        {"http://", false},
        {"http://a:1:2", false},
        {"http://u:p@", false},
        {"http://u:p@h:1@x", false},
        {"http://u:p@h:80/x", true, "http", "u", "p", "h:80", "x"},
        {"", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        SUrlParts p;
        std::memset(&p, 0x5A, sizeof p);
        ASSERT_EQ(UNetAddress::ParseUrl(B(c.text), L(c.text), 0, &p), c.ok);
        if (!c.ok) {
            SUrlParts zero = {};
            EXPECT_EQ(std::memcmp(&p, &zero, sizeof p), 0);
            continue;
        }
        std::string trimmed(c.text);
        trimmed.erase(0, trimmed.find_first_not_of(' '));
        trimmed.erase(trimmed.find_last_not_of(' ') + 1);
        EXPECT_EQ(S(p.whole), trimmed);
        EXPECT_EQ(S(p.scheme), c.scheme);
        EXPECT_EQ(S(p.user), c.user);
        EXPECT_EQ(S(p.password), c.password);
        EXPECT_EQ(S(p.host), c.host);
        EXPECT_EQ(S(p.path), c.path);
    }
}

TEST(NetAddress, LooksLikeWebAddress) {
    struct Case {
        const char* text;
        bool flagged;
        u8 parsed;
    };
    constexpr Case kCases[] = {
        {"http://www.bank:x@evil.example/", true, 1},
        {"http://my.bank.COM:x@evil.example/", true, 1},
        {"http://bank.net:x@evil.example/", true, 1},
        {"http://login.org.uk:x@evil.example/", true, 1},
        {"http://bob:secret@files.example/", false, 1},
        {"http://www.example.com/", false, 1},   // a host, not a user part
        {"nonsense", false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        u8 parsed = 9;
        EXPECT_EQ(UNetAddress::LooksLikeWebAddress(B(c.text), L(c.text), &parsed), c.flagged);
        EXPECT_EQ(parsed, c.parsed);
    }
}

TEST(NetAddress, FindUrlBounds) {
    struct Case {
        const char* text;
        u32 position;
        bool found;
        const char* url;
    };
    const Case kCases[] = {
        {"see http://a.example/x now", 8, true, "http://a.example/x"},
        {"see http://a.example/x now", 4, true, "http://a.example/x"},
        {"see http://a.example/x now", 1000, false, ""},      // clamped onto "now"
        {"(www.example.org)", 3, true, "www.example.org"},
        {"<a.b>", 2, true, "a.b"},
        {"x \"a.b\" y", 4, true, "a.b"},
        {"plainword here", 3, false, ""},
        {"", 0, false, ""},
        {"a.b", 0, true, "a.b"},
        // UTF-8: no-break space and curly quotes stop, other characters do not.
        {"go\xC2\xA0www.ex.org\xC2\xA0ok", 6, true, "www.ex.org"},
        {"\xE2\x80\x9Cwww.ex.org\xE2\x80\x9D", 5, true, "www.ex.org"},
        {"caf\xC3\xA0.example/\xC3\xA0 x", 2, true, "caf\xC3\xA0.example/\xC3\xA0"},
        {"caf\xC3\xA0.example", 4, true, "caf\xC3\xA0.example"},   // inside a character
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        u32 start = 99, length = 99;
        EXPECT_EQ(UNetAddress::FindUrlBounds(c.position, B(c.text), L(c.text), &start, &length), c.found);
        if (c.found) {
            EXPECT_EQ(std::string(c.text + start, length), c.url);
        } else {
            EXPECT_EQ(start, 0u);
            EXPECT_EQ(length, 0u);
        }
    }
    u32 start = 9, length = 9;
    EXPECT_FALSE(UNetAddress::FindUrlBounds(0, nullptr, 0, &start, &length));
    EXPECT_EQ(start + length, 0u);
}

TEST(NetAddress, PortsAndHosts) {
    EXPECT_EQ(UNetAddress::GetPort(0, B("host:10700"), 10), 10700u);
    EXPECT_EQ(UNetAddress::GetPort(0, B("a:1:22"), 6), 22u);
    EXPECT_EQ(UNetAddress::GetPort(0, B("host"), 4), 0u);
    EXPECT_EQ(UNetAddress::GetPort(0, B("host:"), 5), 0u);
    EXPECT_EQ(UNetAddress::GetPort(0, B("host:99999999999"), 16), 0xFFFFFFFFu);

    struct Case {
        const char* text;
        u32 port;
        u32 capacity;
        const char* out;
    };
    constexpr Case kCases[] = {
        {"host:10700", 2000, 64, "host:2000"},
        {"host", 2000, 64, "host:2000"},
        {"host:10700", 0, 64, "host"},
        {"host", 2000, 7, "host:20"},
        {"host:1", 5, 4, "host"},
        {"", 80, 64, ":80"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        u8 out[64];
        u32 n = UNetAddress::ReplacePort(0, c.port, B(c.text), L(c.text), out, c.capacity);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.out);
    }

    EXPECT_TRUE(UNetAddress::SameHost(0, B("h.example:1"), 11, B("h.example:2"), 11, 1));
    EXPECT_FALSE(UNetAddress::SameHost(0, B("h.example:1"), 11, B("h.example:2"), 11, 0));
    EXPECT_TRUE(UNetAddress::SameHost(0, B("h.example"), 9, B("h.example:2"), 11, 1));
    EXPECT_FALSE(UNetAddress::SameHost(0, B("H.example"), 9, B("h.example"), 9, 1));   // exact bytes

    u8 out[8];
    EXPECT_EQ(UNetAddress::CopyTrimmed(0, B("  abc \t"), 7, out, sizeof out), 3u);
    EXPECT_EQ(std::memcmp(out, "abc", 3), 0);
    EXPECT_EQ(UNetAddress::CopyTrimmed(0, B(" abcdefghij "), 12, out, 4), 4u);
}

// The monotonic clock follows whatever the clock source says, never backwards.
u64 gFakeMicros = 0;
u64 FakeClock() { return gFakeMicros; }

struct FloodReports {
    std::vector<std::string> details;
    u32 otherCodes = 0;
};
void RecordReport(void* context, SError* e) {
    auto* r = static_cast<FloodReports*>(context);
    if (e->code == kBannedForFlooding) r->details.emplace_back(reinterpret_cast<char*>(e->detail + 1), e->detail[0]);
    else ++r->otherCodes;
}

class FloodGuard : public testing::Test {
protected:
    void SetUp() override {
        gFakeMicros = 5000000000000ull;
        UTimer::SetClockSource(&FakeClock);
        UTimer::GetMicroseconds();
        UError::SetReportHook(&RecordReport, &reports);
        guard = UNetAddress::NewFloodGuard();
    }
    void TearDown() override {
        UNetAddress::DisposeFloodGuard(guard);
        UError::SetReportHook(nullptr, nullptr);
        UTimer::SetClockSource(nullptr);
    }
    void Advance(u32 seconds) { gFakeMicros += u64(seconds) * 1000000; }
    // Connections accepted before the first refusal, at most 100.
    u32 AcceptedRun(u32 address, u32 limit, u32 window) {
        for (u32 i = 0; i < 100; ++i)
            if (UNetAddress::CheckFlood(guard, address, limit, window)) return i;
        return 100;
    }
    SFloodGuard* guard = nullptr;
    FloodReports reports;
    const u32 a = inet_addr("10.1.2.3");
    const u32 b = inet_addr("10.9.9.9");
};

TEST_F(FloodGuard, ThirtyFirstRefusedAndBannedForAnHour) {
    EXPECT_EQ(AcceptedRun(a, 0, 0), 30u);
    ASSERT_EQ(reports.details.size(), 1u);
    EXPECT_EQ(reports.details[0], "10.1.2.3");
    EXPECT_FALSE(UNetAddress::CheckFlood(guard, b, 0, 0));   // another address is unaffected

    Advance(3599);
    EXPECT_TRUE(UNetAddress::CheckFlood(guard, a, 0, 0));
    EXPECT_EQ(reports.details.size(), 1u);                    // refused silently while banned
    Advance(1);
    EXPECT_FALSE(UNetAddress::CheckFlood(guard, a, 0, 0));   // the ban is over: counting anew
    EXPECT_EQ(AcceptedRun(a, 0, 0), 29u);
    EXPECT_EQ(reports.details.size(), 2u);
    EXPECT_EQ(reports.otherCodes, 0u);
}

TEST_F(FloodGuard, WindowBoundsAndQuietRestart) {
    for (int i = 0; i < 30; ++i) ASSERT_FALSE(UNetAddress::CheckFlood(guard, a, 0, 0));
    Advance(300);   // still inside: the window end is inclusive
    EXPECT_TRUE(UNetAddress::CheckFlood(guard, a, 0, 0));

    EXPECT_FALSE(UNetAddress::CheckFlood(guard, b, 0, 0));
    for (int i = 0; i < 10; ++i) ASSERT_FALSE(UNetAddress::CheckFlood(guard, b, 0, 0));
    Advance(301);
    // The first connection after a quiet window restarts the count at 0.
    EXPECT_EQ(AcceptedRun(b, 0, 0), 31u);
}

TEST_F(FloodGuard, LimitsAndDefaults) {
    struct Case {
        u32 limit, window, accepted, quietAfter;
    };
    constexpr Case kCases[] = {
        {5, 10, 5, 11},      // own limit and window
        {5, 0, 5, 301},      // window 0 takes the default window
        {0, 10, 30, 301},    // limit 0 takes both defaults
        {65535, 1, 100, 2},
    };
    u32 address = inet_addr("10.0.0.50");
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.limit << "/" << c.window);
        address += 1 << 24;
        EXPECT_EQ(AcceptedRun(address, c.limit, c.window), c.accepted);
        if (c.accepted < 100) {
            Advance(kFloodBanSeconds);
            continue;
        }
        // A window this short restarts before the ban would be reached.
        Advance(c.quietAfter);
        EXPECT_FALSE(UNetAddress::CheckFlood(guard, address, c.limit, c.window));
    }
    // Window 0 with limit 5: a connection 299 s after the first still counts, one 301 s later does not.
    u32 d = inet_addr("10.7.7.7");
    for (int i = 0; i < 5; ++i) ASSERT_FALSE(UNetAddress::CheckFlood(guard, d, 5, 0));
    Advance(299);
    EXPECT_TRUE(UNetAddress::CheckFlood(guard, d, 5, 0));
    EXPECT_TRUE(UNetAddress::CheckFlood(nullptr, d, 5, 0));   // no guard refuses
}

TEST_F(FloodGuard, ForgetsLeastRecentAddressWhenFull) {
    for (u32 i = 0; i < 29; ++i) ASSERT_FALSE(UNetAddress::CheckFlood(guard, a, 0, 0));
    for (u32 i = 0; i < 128; ++i) ASSERT_FALSE(UNetAddress::CheckFlood(guard, htonl(0x0B000000 + i), 0, 0));
    // a was pushed out of the hit cache, so it starts over.
    EXPECT_EQ(AcceptedRun(a, 0, 0), 30u);
}

}  // namespace
