/*
 * Checks UTime's calendar, text forms and clocks, where a time is a count of milliseconds from the
 * start of 1900. FromUnix and Make build expected times from Unix seconds or from date fields, and
 * Format turns the formatter's buffer and returned length into a string. The fixture supplies a
 * fake clock and a settable zone, so results that depend on the current moment or on local time
 * are fixed numbers. One sweep takes its expected values from the system's date command instead,
 * so it needs a POSIX shell and GNU date.
 */
#include "core/UTime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ClockFixture.h"
#include "core/UError.h"

namespace {

// Seconds from 1900-01-01 to 1970-01-01: 70 years with 17 leap days are 25567 days, times 86400.
constexpr i64 kUnixToOurs = 2208988800LL;

// The offset is added before the unsigned cast, so times before 1970 work: -2208988800 gives 0,
// and anything lower would wrap.
STime FromUnix(i64 seconds) { return STime((seconds + kUnixToOurs) * 1000); }

// size is the room the formatter is told it has; a smaller one tests clipping, and it must not
// exceed the 128 bytes really there. The string is built from the returned length, so no
// terminator is needed.
std::string Format(STime t, u32 flags, u32 size = 128) {
    u8 buffer[128];
    u32 n = UTime::FormatTime(t, buffer, size, flags);
    return std::string(reinterpret_cast<char*>(buffer), n);
}

// The last field, the weekday, stays 0, so the expected results hold only if the conversion works
// from the other fields.
STime Make(u16 year, u16 month, u16 day, u16 hour = 0, u16 minute = 0, u16 second = 0, i16 zone = 0) {
    SDateTime d = {0, zone, year, month, day, hour, minute, second, 0};
    return UTime::DateToTime(&d);
}

using TimeTest = ClockTest;

TEST_F(TimeTest, CalendarEdges) {
    SDateTime d;
    UTime::TimeToDate(0, 0, &d);
    EXPECT_EQ(std::vector<int>({d.year, d.month, d.day, d.hour, d.minute, d.second, d.weekday}),
              std::vector<int>({1900, 1, 1, 0, 0, 0, 1}));
    // The century from 1900 has 24 leap days, as 1900 itself is not a leap year: 36524 days *
    // 86400000 ms. Weekdays count from 1 for Monday to 7 for Sunday, so this Saturday is 6.
    UTime::TimeToDate(3155673600000ULL, 0, &d);
    EXPECT_EQ(std::vector<int>({d.year, d.month, d.day, d.weekday}), std::vector<int>({2000, 1, 1, 6}));
    // Times at or past the limit stay at midnight on 3000-01-01, up to the largest value the type
    // holds.
    for (STime t : {kTimeLimit, kTimeLimit + 1, ~STime(0)}) {
        UTime::TimeToDate(t, 0, &d);
        EXPECT_EQ(std::vector<int>({d.year, d.month, d.day, d.hour, d.weekday}),
                  std::vector<int>({3000, 1, 1, 0, 3}));
    }
    EXPECT_EQ(Make(1899, 12, 31), 0u);
    EXPECT_EQ(Make(3001, 1, 1), kTimeLimit);
    // zone is in minutes ahead of UTC and is subtracted: midnight at +60 is 23:00 UTC on the day
    // before, an hour short of midnight UTC.
    EXPECT_EQ(Make(2000, 3, 1, 0, 0, 0, 60) + 3600000, Make(2000, 3, 1));
    EXPECT_EQ(Make(2004, 1, 32), Make(2004, 2, 1));   // days run on into the next month
    EXPECT_EQ(Make(1900, 1, 1, 0, 0, 0, 60), 0u);      // before the calendar: no time, not a wrap
    EXPECT_EQ(UTime::DateToTime(nullptr), 0u);
    EXPECT_THROW(UTime::TimeToDate(0, 0, nullptr), SError);
}

TEST_F(TimeTest, LeapYearsMonthsAndWeekdays) {
    struct Year {
        u32 year;
        bool leap;
    };
    // The first element has to name Year, since the list's type is deduced from it and the bare
    // braces follow. Years outside the 1900 to 3000 calendar are accepted here too, and year 0
    // counts as common although 400 divides it.
    for (Year y : {Year{1900, false}, {2000, true}, {2100, false}, {2004, true}, {2003, false}, {2400, true},
                   {4, true}, {0, false}}) {
        SCOPED_TRACE(y.year);
        EXPECT_EQ(UTime::IsLeapYear(y.year), y.leap);
        EXPECT_EQ(UTime::GetDaysInMonth(2, y.year), y.leap ? 29u : 28u);
    }
    EXPECT_EQ(UTime::GetDaysInMonth(4, 2001), 30u);
    EXPECT_EQ(UTime::GetDaysInMonth(12, 2001), 31u);
    // A month or day out of range is answered with 0, not an exception; 0 cannot be mistaken for a
    // real month length or weekday.
    EXPECT_EQ(UTime::GetDaysInMonth(13, 2001), 0u);
    EXPECT_EQ(UTime::GetDaysInMonth(0, 2001), 0u);
    EXPECT_EQ(UTime::GetDayOfWeek(2004, 7, 9), 5u);
    EXPECT_EQ(UTime::GetDayOfWeek(1900, 1, 1), 1u);
    EXPECT_EQ(UTime::GetDayOfWeek(2000, 1, 2), 7u);
    EXPECT_EQ(UTime::GetDayOfWeek(2000, 13, 1), 0u);
    EXPECT_EQ(UTime::GetDayOfWeek(2000, 1, 32), 0u);
    EXPECT_EQ(UTime::GetDayOfWeek(2000, 1, 0), 0u);
}

// Conversion and every text form against GNU date, over the calendar's edges and a spread of times.
TEST_F(TimeTest, SweepMatchesDateTool) {
    std::vector<std::string> inputs = {
        "1900-01-01 00:00:00", "1900-02-28 23:59:59", "1900-03-01 00:00:00", "1900-12-31 23:59:59",
        "1989-12-31 23:59:59", "1990-01-01 00:00:00", "1999-12-31 23:59:59", "2000-01-01 00:00:00",
        "2000-02-29 12:00:00", "2000-03-01 00:00:00", "2000-12-31 23:59:59", "2004-07-09 15:04:05",
        "2099-12-31 23:59:59", "2100-01-01 00:00:00", "2100-02-28 23:59:59", "2100-03-01 00:00:00",
        "2400-02-29 00:00:00", "2999-12-31 23:59:59", "1970-01-01 00:00:00", "2038-01-19 03:14:08"};
    // A xorshift generator with a fixed seed gives the same 400 times on each run. Unix second
    // 32503680000 is 3000-01-01, so the modulus spans the whole calendar and the subtraction moves
    // the range to start at 1900. The "@" makes date read the number as Unix seconds.
    u64 x = 88172645463325252ULL;
    for (int i = 0; i < 400; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        i64 seconds = i64(x % u64(32503680000LL + kUnixToOurs)) - kUnixToOurs;
        inputs.push_back("@" + std::to_string(seconds));
    }
    // mkstemp writes the final name over the X characters, so this must be a writable array. With
    // the inputs in a file, one date process can answer them all.
    char name[] = "/tmp/zqw-dates-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    for (const std::string& line : inputs) {
        std::string l = line + "\n";
        ASSERT_EQ(write(fd, l.data(), l.size()), ssize_t(l.size()));
    }
    close(fd);
    struct Form {
        u32 flags;
        const char* pattern;
    };
    // Each row pairs format flags with the date pattern that must give the same text. Comparing
    // rows shows the bits at work: 0x8000 selects the 24-hour clock, 0x1000 prints seconds where
    // 0x800 stops at minutes, and 0x10 spells out the month and weekday that 0x20 shortens.
    const Form forms[] = {
        {0x20 | 0x400 | 0x1000 | 0x8000, "%a, %d %b %Y, %H:%M:%S"},
        {0x10 | 0x800, "%-d %B %Y, %I:%M %p"},
        {0x10 | 0x400, "%A, %-d %B %Y"},
        {0x100 | 0x800 | 0x8000, "%d/%m/%y %H:%M"},
        {0x200 | 0x400 | 0x1000, "%a %m/%d/%y %I:%M:%S %p"},
        {0x40 | 0x800 | 0x8000, "%y/%m/%d %H:%M"},
        {0x400 | 0x800, "%a, %I:%M %p"},
        {0x1000, "%I:%M:%S %p"},
    };
    // -u makes date read and print UTC, and LC_ALL=C keeps the names in English. Each output line
    // holds the Unix seconds, seven numbers and then one column per form; %u numbers weekdays 1 to
    // 7 from Monday, as UTime does.
    std::string command = std::string("LC_ALL=C date -u -f ") + name + " '+%s|%Y %m %d %H %M %S %u";
    for (const Form& f : forms) command += std::string("|") + f.pattern;
    command += "'";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[512];
    u32 lines = 0;
    while (std::fgets(line, sizeof line, p)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        std::vector<std::string> parts;
        // Splitting on the bar works because no pattern contains one. For the last part bar is
        // npos, and substr cuts the huge count down to the end of the text.
        for (size_t at = 0;;) {
            size_t bar = text.find('|', at);
            parts.push_back(text.substr(at, bar - at));
            if (bar == std::string::npos) break;
            at = bar + 1;
        }
        ASSERT_EQ(parts.size(), 2 + std::size(forms)) << text;
        SCOPED_TRACE(text);
        STime t = FromUnix(std::stoll(parts[0])) + 999;   // milliseconds never show
        SDateTime d;
        UTime::TimeToDate(t, 0, &d);
        int y, mo, da, h, mi, s, wd;
        ASSERT_EQ(std::sscanf(parts[1].c_str(), "%d %d %d %d %d %d %d", &y, &mo, &da, &h, &mi, &s, &wd), 7);
        EXPECT_EQ(std::vector<int>({d.year, d.month, d.day, d.hour, d.minute, d.second, d.weekday}),
                  std::vector<int>({y, mo, da, h, mi, s, wd}));
        EXPECT_EQ(UTime::GetDayOfWeek(d.year, d.month, d.day), u32(wd));
        // The trip through SDateTime drops the 999 ms, so it comes back to the whole second.
        EXPECT_EQ(UTime::DateToTime(&d), t - 999);
        for (size_t i = 0; i < std::size(forms); ++i) EXPECT_EQ(Format(t, forms[i].flags), parts[2 + i]);
        ++lines;
    }
    // pclose waits for date to finish, so the input file is removed only after it has been read. A
    // nonzero status means date rejected a line, and the line count below catches output that
    // stopped early.
    EXPECT_EQ(pclose(p), 0);
    unlink(name);
    EXPECT_EQ(lines, inputs.size());
}

TEST_F(TimeTest, FormatRules) {
    STime t = FromUnix(1089385440);   // 2004-07-09 15:04 UTC
    // Time 0 stands for "no time" and prints as a dash, not as 1 January 1900.
    EXPECT_EQ(Format(0, 0x20), "-");
    EXPECT_EQ(Format(t, 0x20 | 0x800), "09 Jul 2004, 03:04 PM");
    EXPECT_EQ(Format(t, 0x400), "");          // no date or time bit: nothing
    EXPECT_EQ(Format(t, 0x8000), "");
    EXPECT_EQ(Format(t, 0x400 | 0x800 | 0x2000 | 0x8000), "Fri, 15:04");
    EXPECT_EQ(Format(FromUnix(0) + 12 * 3600000, 0x800), "12:00 PM");
    EXPECT_EQ(Format(FromUnix(0), 0x800), "12:00 AM");
    // Clipped output, and the time only when more than five bytes are left after the date.
    EXPECT_EQ(Format(t, 0x20, 5), "09 Ju");
    // The date takes 11 bytes. A size of 16 leaves five, so the time is dropped whole; 17 leaves
    // six, which hold ", 03:0".
    EXPECT_EQ(Format(t, 0x20 | 0x800, 16), "09 Jul 2004");
    EXPECT_EQ(Format(t, 0x20 | 0x800, 17), "09 Jul 2004, 03:0");

    // Month 0 becomes 1, day 40 becomes 31 and weekday 9 becomes 7. The real 31 January 2004 was a
    // Saturday, so "Sun" shows that the weekday field is used as given, not worked out from the
    // date.
    SDateTime odd = {0, 0, 2004, 0, 40, 1, 2, 3, 9};   // out-of-range fields are clamped
    u8 buffer[64];
    u32 n = UTime::FormatDate(&odd, buffer, sizeof buffer, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), n), "31 Jan 2004");
    n = UTime::FormatDate(&odd, buffer, sizeof buffer, 0x400);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), n), "Sun");

    // Local display adds the zone offset in force.
    SetZone("UTC-2");
    // The zone string follows the POSIX sign, so UTC-2 is two hours ahead of UTC. Only the flag
    // 0x2000 applies it, as the next line shows without it.
    EXPECT_EQ(Format(t, 0x800 | 0x8000 | 0x2000), "17:04");
    EXPECT_EQ(Format(t, 0x800 | 0x8000), "15:04");
    u8 now[64];
    n = UTime::FormatCurrentTime(now, sizeof now, 0x1000 | 0x8000 | 0x2000);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(now), n), "17:04:05");
}

TEST_F(TimeTest, Durations) {
    struct Case {
        u32 seconds;
        const char* text;
    };
    // Leading units that are zero are left out, but minutes stay: 59 gives "0:59". 90061 is 86400
    // + 3600 + 60 + 1, one of each unit. The largest u32 is 49710 days and 23295 seconds, and it
    // too must survive the trip back through ParseDuration.
    for (Case c : {Case{0, "0:00"}, {59, "0:59"}, {3599, "59:59"}, {3600, "1:00:00"}, {86399, "23:59:59"},
                   {90061, "1:01:01:01"}, {0xFFFFFFFFu, "49710:06:28:15"}}) {
        u8 buffer[32];
        u32 n = UTime::FormatDuration(c.seconds, buffer, sizeof buffer);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), n), c.text);
        EXPECT_EQ(UTime::ParseDuration(buffer, n), c.seconds) << c.text;
    }
    struct Parse {
        const char* text;
        u32 seconds;
    };
    // Units count from the right: seconds, minutes, hours, days, then years of 365 days, so
    // 1:0:0:0:0 is 31536000. A sixth field, the 9, is ignored. An empty field takes no place,
    // which makes "1::30" 90 and not 3630, and a number too large for u32 saturates.
    for (Parse c : {Parse{"1:30", 90}, {"2:00:00:00", 172800}, {"  45 ", 45}, {"1::30", 90}, {"", 0},
                    {"abc", 0}, {"1:0:0:0:0", 31536000}, {"9:1:0:0:0:0", 31536000}, {"99999999999", 0xFFFFFFFFu}}) {
        EXPECT_EQ(UTime::ParseDuration(reinterpret_cast<const u8*>(c.text), u32(std::strlen(c.text))), c.seconds)
            << c.text;
    }
}

TEST_F(TimeTest, ParseDates) {
    // Today is Friday 2004-07-09 on the fake clock.
    struct Case {
        const char* text;
        u32 flags;
        int year, month, day, hour, minute, second;
    };
    // Without an order flag, numbers read as year, month, day. Two-digit years fall in either
    // century: 04 and 12 become 2004 and 2012, while 70 becomes 1970. Text with only a time takes
    // today's date, and a missing year is the current one. kDateInPast steps back a year only for
    // a day after today, so 10 Jul moves to 2003 and 9 Jul stays. Unreadable text leaves the
    // fields zero.
    const Case cases[] = {
        {"12/05/04", 0x100, 2004, 5, 12, 0, 0, 0},
        {"12/05/04", 0x200, 2004, 12, 5, 0, 0, 0},
        {"12/05/04", 0, 2012, 5, 4, 0, 0, 0},
        {"70/1/2", 0, 1970, 1, 2, 0, 0, 0},
        {"3:15 PM", 0, 2004, 7, 9, 15, 15, 0},
        {"12:30 am", 0, 2004, 7, 9, 0, 30, 0},
        {"7 pm", 0, 2004, 7, 9, 19, 0, 0},
        {"Fri, 09 Jul 2004, 03:04:05 PM", 0, 2004, 7, 9, 15, 4, 5},
        {"July 4 1999 10:20", 0, 1999, 7, 4, 10, 20, 0},
        {"23:59:58 31 dec 2003", 0, 2003, 12, 31, 23, 59, 58},
        {"May2004", 0, 0, 0, 0, 0, 0, 0},    // month then a number that is the day: 2004
        {"9 Jul", 0, 2004, 7, 9, 0, 0, 0},
        {"10 Jul", kDateInPast, 2003, 7, 10, 0, 0, 0},
        {"9 Jul", kDateInPast, 2004, 7, 9, 0, 0, 0},
        {"Dec 25", 0, 2004, 12, 25, 0, 0, 0},
        {"hello", 0, 0, 0, 0, 0, 0, 0},
        {"", 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SDateTime d;
        UTime::ParseDate(reinterpret_cast<const u8*>(c.text), u32(std::strlen(c.text)), c.flags, &d);
        // This row's zeros in the table are placeholders that are not compared; only month and day
        // are checked, with the day left at 2004 unclamped.
        if (std::strcmp(c.text, "May2004") == 0) {
            EXPECT_EQ(std::vector<int>({d.month, d.day}), std::vector<int>({5, 2004}));
            continue;
        }
        EXPECT_EQ(std::vector<int>({d.year, d.month, d.day, d.hour, d.minute, d.second}),
                  std::vector<int>({c.year, c.month, c.day, c.hour, c.minute, c.second}));
        EXPECT_EQ(d.zone, 0);
    }
    const char kText[] = "09 Jul 2004, 15:04:05";
    EXPECT_EQ(UTime::ParseTime(reinterpret_cast<const u8*>(kText), sizeof kText - 1, 0), FromUnix(1089385445));
    SetZone("UTC-2");
    // kTimeFromLocal takes the text as local time and subtracts the two hours to reach UTC;
    // kTimeShowLocal takes it as UTC and adds them.
    EXPECT_EQ(UTime::ParseTime(reinterpret_cast<const u8*>(kText), sizeof kText - 1, kTimeFromLocal),
              FromUnix(1089385445 - 7200));
    EXPECT_EQ(UTime::ParseTime(reinterpret_cast<const u8*>(kText), sizeof kText - 1, kTimeShowLocal),
              FromUnix(1089385445 + 7200));
    // A failed parse stays 0 here, although taking two hours from 0 would wrap.
    EXPECT_EQ(UTime::ParseTime(reinterpret_cast<const u8*>("junk"), 4, kTimeFromLocal), 0u);
}

TEST_F(TimeTest, CalendarArithmetic) {
    STime jan31 = Make(2004, 1, 31, 10, 0, 0) + 123;
    // A day that the target month lacks is pulled back to its last day, 29 in February 2004 and 28
    // in 2005, while the time of day and the 123 ms are kept.
    EXPECT_EQ(UTime::AddInterval(jan31, 1, kUnitMonths), Make(2004, 2, 29, 10, 0, 0) + 123);
    EXPECT_EQ(UTime::AddInterval(Make(2005, 1, 31), 1, kUnitMonths), Make(2005, 2, 28));
    EXPECT_EQ(UTime::AddInterval(Make(2004, 1, 15), -1, kUnitMonths), Make(2003, 12, 15));
    EXPECT_EQ(UTime::AddInterval(Make(2004, 1, 15), -13, kUnitMonths), Make(2002, 12, 15));
    EXPECT_EQ(UTime::AddInterval(Make(2004, 11, 15), 14, kUnitMonths), Make(2006, 1, 15));
    EXPECT_EQ(UTime::AddInterval(Make(2004, 2, 29), 1, kUnitYears), Make(2005, 2, 28));
    EXPECT_EQ(UTime::AddInterval(Make(2004, 2, 29), 4, kUnitYears), Make(2008, 2, 29));
    STime t = Make(2004, 7, 9);
    // The index is the unit number and the value its length in milliseconds. Unit 0 has length 0,
    // so it leaves the time unchanged, as does the unknown unit 8 below.
    const i64 steps[] = {0, 1000, 60000, 3600000, 86400000, 604800000};
    for (u32 unit = 0; unit <= 5; ++unit) {
        EXPECT_EQ(UTime::AddInterval(t, 3, unit), t + 3 * steps[unit]) << unit;
        EXPECT_EQ(UTime::AddInterval(t, -3, unit), t - 3 * steps[unit]) << unit;
    }
    EXPECT_EQ(UTime::AddInterval(t, 5, 8), t);
    EXPECT_EQ(UTime::AddInterval(1000, -2, kUnitSeconds), 0u);   // stops at the start, no wrap
    EXPECT_EQ(UTime::Compare(1, 2), -1);
    EXPECT_EQ(UTime::Compare(2, 2), 0);
    EXPECT_EQ(UTime::Compare(3, 2), 1);

    SetZone("UTC-2");
    EXPECT_EQ(UTime::UniversalToLocal(t), t + 7200000);
    EXPECT_EQ(UTime::LocalToUniversal(t), t - 7200000);
    SDateTime d;
    UTime::TimeToDate(Make(2004, 7, 9, 23), kTimeLocal, &d);
    // 23:00 UTC plus 120 minutes crosses midnight, so the day and weekday must move along with the
    // hour.
    EXPECT_EQ(std::vector<int>({d.zone, d.month, d.day, d.hour, d.weekday}), std::vector<int>({120, 7, 10, 1, 6}));
    SetZone("UTC+5");
    UTime::GetCurrentDate(kTimeLocal, &d);
    EXPECT_EQ(std::vector<int>({d.zone, d.day, d.hour}), std::vector<int>({-300, 9, 10}));
}

TEST_F(TimeTest, ElapsedOnTheMonotonicClock) {
    u64 start = UTime::GetClockMicroseconds();   // the fake clock's whole second
    u64 startMs = start / 1000;
    // Dividing loses nothing because the clock starts on a whole second. With a fraction in start,
    // the coarser stamps would be rounded down and the differences below could come out larger.
    u32 startS = u32(start / 1000000);
    FakeClock::now += 2500000;
    EXPECT_EQ(UTime::GetMicrosecondsSince64(start), 2500000u);
    EXPECT_EQ(UTime::GetMillisecondsSince64(startMs), 2500u);
    EXPECT_EQ(UTime::GetSecondsSince(startS), 2u);
    EXPECT_EQ(UTime::GetMillisecondsSince64(startMs + 10000), 0u);   // a stamp in the future
    EXPECT_EQ(UTime::GetMicrosecondsSince(start + 1), 2499999u);
    FakeClock::now += 5000000000ULL;
    // 5002.5 seconds are 5002500000 microseconds, more than 32 bits hold, so the result stops at
    // the maximum. The same span in milliseconds still fits.
    EXPECT_EQ(UTime::GetMicrosecondsSince(start), 0xFFFFFFFFu);     // saturated
    EXPECT_EQ(UTime::GetMillisecondsSince(startMs), 5002500u);
}

TEST_F(TimeTest, DurationsTrimLineBreaks) {
    // Blanks are dropped at both ends, but one inside ends the reading: "1:30\nx" is 90, and
    // "\n1\n:30" is just 1 second because ":30" is not reached.
    const struct {
        const char* text;
        u32 seconds;
    } rows[] = {
        {"1:30\n", 90},         {"1:30\r\n", 90},     {"\n1:30", 90},      {"\r\n\t 2:00:00:00 \r\n", 172800},
        {" 45\t", 45},          {"\n\n", 0},          {"1:30\nx", 90},     {"\n1\n:30", 1},
        // Vertical tab and form feed are blanks too, at either end.
        {"\v1:30\f", 90},       {"\f\v 2:00 \v", 120}, {"\v\f", 0},          {"1\v:30", 1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(UTime::ParseDuration(reinterpret_cast<const u8*>(r.text), u32(std::strlen(r.text))), r.seconds)
            << ::testing::PrintToString(std::string(r.text));
}

}  // namespace
