/*
 * Converts between milliseconds since 1900 and calendar fields, writes and reads dates and
 * durations as English text, and measures elapsed time. Both calendar directions start at an
 * anchor year and step through whole years, then use a table of month starts. FormatTime breaks a
 * time down and hands the fields to FormatDate, while ParseTime goes the other way, from tokens to
 * fields to a time. The present time, zone offset and monotonic clock are read through the shared
 * table gClock, which SetClockHooks replaces, so hooks must be installed before results are to
 * depend on them.
 */
#include "core/UTime.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/time.h>

#include "core/UError.h"
#include "core/UFormat.h"

namespace {

constexpr u64 kMsPerDay = 86400000ULL;
// 70 years of 365 days plus 17 leap days are 25567 days, times 86400 seconds. 1900 itself is no
// leap year.
constexpr u64 kSeconds1900To1970 = 2208988800ULL;

// Falls back to time(), with whole seconds only, when gettimeofday fails.
u64 WallMicroseconds() {
    timeval tv;
    if (gettimeofday(&tv, nullptr) == 0) return u64(tv.tv_sec) * 1000000ULL + u64(tv.tv_usec);
    return u64(time(nullptr)) * 1000000ULL;
}

// The epoch shift is added in seconds before scaling to milliseconds. The microseconds below a
// millisecond are cut off, not rounded.
STime DefaultCurrentTime() {
    const u64 us = WallMicroseconds();
    return (us / 1000000ULL + kSeconds1900To1970) * 1000ULL + (us % 1000000ULL) / 1000ULL;
}

// tm_gmtoff already includes daylight saving in force now. A failed conversion counts as UTC.
i32 DefaultTimeZoneOffset() {
    time_t now = time(nullptr);
    tm local;
    if (!localtime_r(&now, &local)) return 0;
    return i32(local.tm_gmtoff);
}

// Counts from an arbitrary start, so only differences between two readings mean anything. A failed
// read gives 0, which the 64-bit elapsed functions turn into an elapsed time of 0.
u64 DefaultMicroseconds() {
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    return u64(ts.tv_sec) * 1000000ULL + u64(ts.tv_nsec) / 1000ULL;
}

u32 DefaultMicrosecondFraction() { return u32(WallMicroseconds() % 1000000ULL); }

constexpr SClockHooks kDefaultClock = {&DefaultCurrentTime, &DefaultTimeZoneOffset, &DefaultMicroseconds,
                                       &DefaultMicrosecondFraction};
// No entry is ever null: SetClockHooks starts from the defaults and copies only hooks that are
// set. Callers therefore call through it without a check.
SClockHooks gClock = kDefaultClock;

// The start of a year: its time in milliseconds and the weekday of its 1 January, 1 for Monday.
// The table must run from latest to earliest and end with 1900 at time 0, because the searches
// take the first entry that fits and have no other stop.
struct YearAnchor {
    u16 year;
    STime time;
    u8 weekday;
};
// Both conversions start from the greatest anchor not past their value.
constexpr YearAnchor kAnchors[] = {
    {3000, 34712668800000ULL, 3},
    {2100, 6311433600000ULL, 5},
    {2000, 3155673600000ULL, 6},
    {1990, 2840140800000ULL, 1},
    {1900, 0, 1},
};

// February has its common length here; GetDaysInMonth handles the leap day.
constexpr u8 kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Seconds from the start of the year to the start of each month, and the year's length last.
constexpr u32 kMonthStart[2][13] = {
    {0, 2678400, 5097600, 7776000, 10368000, 13046400, 15638400, 18316800, 20995200, 23587200, 26265600,
     28857600, 31536000},
    {0, 2678400, 5184000, 7862400, 10454400, 13132800, 15724800, 18403200, 21081600, 23673600, 26352000,
     28944000, 31622400},
};

constexpr const char* kWeekdayNames[7] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                          "Friday", "Saturday", "Sunday"};
constexpr const char* kShortWeekdayNames[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr const char* kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kMeridiem[2] = {"AM", "PM"};

using UFormat::SPrintf;

u32 Clamp(u32 v, u32 low, u32 high) { return v < low ? low : v > high ? high : v; }

u64 YearMs(u32 year) { return (UTime::IsLeapYear(year) ? 366 : 365) * kMsPerDay; }

// Moves a time by a signed amount, stopping at 0 rather than wrapping.
STime Shift(STime time, i64 delta) {
    if (delta < 0) {
        // Adding 1 before negating and again afterwards keeps the smallest i64 from overflowing,
        // since its positive counterpart does not fit in an i64.
        u64 back = u64(-(delta + 1)) + 1;
        return back > time ? 0 : time - back;
    }
    // Forward moves stop at the largest u64 in the same way.
    u64 ahead = u64(delta);
    return ahead > ~u64(0) - time ? ~u64(0) : time + ahead;
}

// The offset is that of the present moment, whatever date it is then applied to. It is widened
// before the multiplication so that the product cannot overflow 32 bits.
i64 ZoneMs() { return i64(gClock.TimeZoneOffset()) * 1000; }

// Folds ASCII letters only. The length test comes first, so the loop stays inside both strings,
// and an abbreviation matches only as a whole word.
bool EqualNoCase(const u8* a, u32 length, const char* b) {
    if (std::strlen(b) != length) return false;
    for (u32 i = 0; i < length; ++i) {
        u8 x = a[i], y = u8(b[i]);
        if (x >= 'a' && x <= 'z') x = u8(x - 32);
        if (y >= 'a' && y <= 'z') y = u8(y - 32);
        if (x != y) return false;
    }
    return true;
}

bool IsDigit(u8 c) { return c >= '0' && c <= '9'; }
// Bytes from 0x80 up count as letters, so a word starting with a UTF-8 character is treated like
// an ASCII one.
bool IsLetter(u8 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80; }

// Date parsing works on classified tokens.
enum class Tok : u8 { Number, Slash, Colon, Month, Meridiem, Word };
// For Slash, Colon and Word the value is 0 and carries nothing.
struct Token {
    Tok kind;
    u32 value;   // number, month 1..12, meridiem 0 AM / 1 PM
};
constexpr u32 kMaxTokens = 32;

bool IsDateDelimiter(u8 c) { return c == '/' || c == ':' || c == ' ' || c == ','; }

// Splits text at blanks, commas, slashes and colons, and also between digits and letters, so
// "9Jul2004" gives the number 9, month 7 and the number 2004. Blanks and commas leave no token.
// The caller's array must hold kMaxTokens entries; text beyond that many tokens is ignored.
u32 Tokenize(const u8* text, u32 length, Token* tokens) {
    u32 n = 0, pos = 0;
    while (pos < length && n < kMaxTokens) {
        u8 c = text[pos];
        if (c == ' ' || c == ',') {
            ++pos;
            continue;
        }
        if (c == '/' || c == ':') {
            tokens[n++] = {c == '/' ? Tok::Slash : Tok::Colon, 0};
            ++pos;
            continue;
        }
        u32 end = pos;
        while (end < length && !IsDateDelimiter(text[end])) ++end;
        if (IsDigit(c)) {
            u32 value = 0;
            while (pos < end && IsDigit(text[pos])) {
                // Saturates at 999999999, so a long run of digits cannot wrap round into a
                // plausible small number.
                value = value > 99999999 ? 999999999 : value * 10 + u32(text[pos] - '0');
                ++pos;
            }
            tokens[n++] = {Tok::Number, value};
            continue;   // the rest of the run is read again as the next token
        }
        // A run starting with some other sign stays one Word up to the next delimiter. One
        // starting with a letter gives its trailing digits back for the next token, but keeps at
        // least one byte so that the scan moves on.
        u32 wordEnd = end;
        if (IsLetter(c))
            while (wordEnd > pos + 1 && IsDigit(text[wordEnd - 1])) --wordEnd;
        Token t{Tok::Word, 0};
        // The loop ends at the first match, because the token is then no longer a Word.
        for (u32 m = 0; m < 12 && t.kind == Tok::Word; ++m)
            if (EqualNoCase(text + pos, wordEnd - pos, kMonthNames[m]) ||
                EqualNoCase(text + pos, wordEnd - pos, kShortMonthNames[m]))
                t = {Tok::Month, m + 1};
        for (u32 m = 0; m < 2 && t.kind == Tok::Word; ++m)
            if (EqualNoCase(text + pos, wordEnd - pos, kMeridiem[m])) t = {Tok::Meridiem, m};
        tokens[n++] = t;
        pos = wordEnd;
    }
    return n;
}

// Saturates instead of cutting off high bits, so 65540 becomes 65535 and not 4.
u16 Field(u32 v) { return u16(v > 0xFFFF ? 0xFFFF : v); }

}  // namespace

namespace UTime {

// A century year is leap only when 400 divides it: 2000 is, 1900 and 2100 are not.
bool IsLeapYear(u32 year) {
    if (year < 100) year += 1900;
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

u32 GetDaysInMonth(u32 month, u32 year) {
    if (month < 1 || month > 12) return 0;
    if (month == 2 && IsLeapYear(year)) return 29;
    return kDaysInMonth[month - 1];
}

// The day is checked against 31 only, not against the month's real length. The year is taken as
// written, without the 1900 that IsLeapYear adds below 100.
u32 GetDayOfWeek(u32 year, u32 month, u32 day) {
    if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
    // Gregorian weekday with the year starting in March; 0 = Sunday.
    static constexpr u32 kShift[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February belong to the year before, which puts the leap day at the year's end.
    // Adding 400 changes nothing, as 400 Gregorian years are a whole number of weeks. For 9 July
    // 2004 the sum is 2404 + 601 - 24 + 6 + 5 + 9 = 3001, and 3001 % 7 = 5, Friday.
    u32 y = month < 3 ? year + 399 : year + 400;   // kept positive for year 0
    u32 w = (y + y / 4 - y / 100 + y / 400 + kShift[month - 1] + day) % 7;
    return w == 0 ? 7 : w;
}

// Works on whole seconds; the milliseconds are lost, so a caller that needs them must keep them
// itself. Only kTimeLocal is read from the flags.
void TimeToDate(STime time, u32 flags, SDateTime* out) {
    if (!out) UError::Throw(ErrCode::InvalidValue);
    std::memset(out, 0, sizeof *out);
    if (flags & kTimeLocal) {
        // Read once, so the shift and the recorded zone agree. DateToTime subtracts that zone
        // again, which leads back to the universal time.
        i32 offset = gClock.TimeZoneOffset();
        time = Shift(time, i64(offset) * 1000);
        out->zone = i16(offset / 60);
    }
    // Later times become 1 January 3000, which also bounds the year loop below.
    if (time > kTimeLimit) time = kTimeLimit;
    const YearAnchor* anchor = kAnchors;
    while (anchor->time > time) ++anchor;
    u32 year = anchor->year;
    u64 rest = time - anchor->time;
    u64 days = 0;
    // The length is worked out again after each step because leap years differ. The days passed
    // are summed for the weekday.
    for (u64 length = YearMs(year); rest >= length; length = YearMs(year)) {
        rest -= length;
        days += length / kMsPerDay;
        ++year;
    }
    u32 seconds = u32(rest / 1000);
    const u32* starts = kMonthStart[IsLeapYear(year) ? 1 : 0];
    // month counts from 1 but the table from 0, so starts[month] is the start of the following
    // month. Second 16416000 of 2004 passes July's start at 15724800 but not August's at 18403200:
    // month 7, with 691200 seconds left, which is day 9.
    u32 month = 1;
    while (month < 12 && starts[month] <= seconds) ++month;
    u32 inMonth = seconds - starts[month - 1];
    out->year = u16(year);
    out->month = u16(month);
    out->day = u16(inMonth / 86400 + 1);
    out->hour = u16(inMonth % 86400 / 3600);
    out->minute = u16(inMonth % 3600 / 60);
    out->second = u16(inMonth % 60);
    // Whole years since the anchor plus days into this year move the anchor's weekday on.
    // Remainder 0 is Sunday, stored as 7.
    u32 weekday = u32((anchor->weekday + days + seconds / 86400) % 7);
    out->weekday = u16(weekday == 0 ? 7 : weekday);
}

// The weekday field is not read. Years before 1900 give 0 and years after 3000 give kTimeLimit.
STime DateToTime(const SDateTime* date) {
    if (!date || date->year < 1900) return 0;
    if (date->year > 3000) return kTimeLimit;
    const YearAnchor* anchor = kAnchors;
    while (anchor->year > date->year) ++anchor;
    i64 ms = i64(anchor->time);
    for (u32 y = anchor->year; y < date->year; ++y) ms += i64(YearMs(y));
    // Only the month is clamped, as it indexes the table. Day, hour, minute and second may exceed
    // their ranges and carry over: 31 April becomes 1 May, and hour 24 is midnight of the next
    // day.
    u32 month = Clamp(date->month, 1, 12);
    i64 seconds = i64(kMonthStart[IsLeapYear(date->year) ? 1 : 0][month - 1]) + (i64(date->day) - 1) * 86400 +
                  i64(date->hour) * 3600 + i64(date->minute) * 60 + i64(date->second);
    ms += seconds * 1000 - i64(date->zone) * 60000;
    return ms < 0 ? 0 : STime(ms);   // a day 0 or an east zone on the first day would go before 1900
}

void GetCurrentDate(u32 flags, SDateTime* out) { TimeToDate(gClock.WallTime(), flags, out); }

// When several date styles are set, a numeric one wins over short, and short over long.
// kDateWeekday adds the day's name to any of them, or prints it alone.
u32 FormatDate(const SDateTime* date, u8* buffer, u32 size, u32 flags) {
    if (!date || !buffer) return 0;
    if (flags == 0) flags = kDateShort;
    // Weekday and month index the name tables, so they are forced into range; a zeroed record
    // prints as a Monday in January.
    int weekday = int(Clamp(date->weekday, 1, 7)) - 1;
    int month = int(Clamp(date->month, 1, 12));
    int day = int(Clamp(date->day, 1, 31));
    int year = date->year, yy = date->year % 100;
    bool withWeekday = flags & kDateWeekday;
    u32 n = 0;
    const char* separator = ", ";
    if (flags & (kDateDayFirst | kDateMonthFirst | kDateYearFirst | 0x80)) {
        // Year first is the default order, and day first wins when both other orders are set.
        int a = yy, b = month, c = day;
        if (flags & kDateDayFirst) a = day, b = month, c = yy;
        else if (flags & kDateMonthFirst) a = month, b = day, c = yy;
        if (withWeekday) n = SPrintf(buffer, size, "%s %2.2i/%2.2i/%2.2i", kShortWeekdayNames[weekday], a, b, c);
        else n = SPrintf(buffer, size, "%2.2i/%2.2i/%2.2i", a, b, c);
        separator = " ";
    } else if (flags & kDateShort) {
        if (withWeekday)
            n = SPrintf(buffer, size, "%s, %2.2i %s %i", kShortWeekdayNames[weekday], day,
                        kShortMonthNames[month - 1], year);
        else n = SPrintf(buffer, size, "%2.2i %s %i", day, kShortMonthNames[month - 1], year);
    } else if (flags & kDateLong) {
        if (withWeekday)
            n = SPrintf(buffer, size, "%s, %i %s %i", kWeekdayNames[weekday], day, kMonthNames[month - 1], year);
        else n = SPrintf(buffer, size, "%i %s %i", day, kMonthNames[month - 1], year);
    } else if (withWeekday) {
        n = SPrintf(buffer, size, "%s", kShortWeekdayNames[weekday]);
    } else {
        // With no date before it, the time needs no separator.
        separator = "";
    }
    // The time is dropped whole when 5 bytes or fewer remain. kTimeSeconds alone is enough to
    // print hours and minutes too.
    if ((flags & (kTimeHoursMinutes | kTimeSeconds)) && size - n > 5) {
        n += SPrintf(buffer + n, size - n, "%s", separator);
        int hour = date->hour, minute = date->minute, second = date->second;
        bool seconds = flags & kTimeSeconds;
        if (flags & kTime24Hour) {
            if (seconds) n += SPrintf(buffer + n, size - n, "%2.2i:%2.2i:%2.2i", hour, minute, second);
            else n += SPrintf(buffer + n, size - n, "%2.2i:%2.2i", hour, minute);
        } else {
            const char* meridiem = kMeridiem[hour >= 12 ? 1 : 0];
            // Hours 0 and 12 both show as 12, with AM and PM telling them apart; 13 shows as 01
            // PM.
            int h12 = hour % 12 == 0 ? 12 : hour % 12;
            if (seconds) n += SPrintf(buffer + n, size - n, "%2.2i:%2.2i:%2.2i %s", h12, minute, second, meridiem);
            else n += SPrintf(buffer + n, size - n, "%2.2i:%2.2i %s", h12, minute, meridiem);
        }
    }
    return n;
}

u32 FormatTime(STime time, u8* buffer, u32 size, u32 flags) {
    if (!buffer || size == 0) return 0;
    // Tested before the flags, so a missing time prints "-" whatever was asked for.
    if (time == 0) {
        buffer[0] = '-';
        return 1;
    }
    // Needs a date style or a time flag. Flags 0 write nothing here, while FormatDate takes them
    // as the short style.
    if (!(flags & 0x1BF0)) return 0;
    if (flags & kTimeShowLocal) time = UniversalToLocal(time);
    SDateTime date;
    // The flags must not be passed on: kDateDayFirst and kTimeLocal are the same bit, so a
    // day-first date would be shifted by the zone.
    TimeToDate(time, 0, &date);
    return FormatDate(&date, buffer, size, flags);
}

u32 FormatCurrentTime(u8* buffer, u32 size, u32 flags) {
    return FormatTime(gClock.WallTime(), buffer, size, flags);
}

// Reads at most one date and one time, in either order, and ignores what follows. Numbers are not
// checked against the calendar. The zone field stays 0, so DateToTime takes the result as
// universal time.
void ParseDate(const u8* text, u32 length, u32 flags, SDateTime* out) {
    if (!out) return;
    std::memset(out, 0, sizeof *out);
    if (!text) return;
    Token t[kMaxTokens];
    u32 n = Tokenize(text, length, t);
    // False past the last token, which lets the patterns below look ahead freely.
    auto is = [&](u32 i, Tok kind) { return i < n && t[i].kind == kind; };

    bool haveDate = false, haveTime = false, haveYear = false;
    u32 year = 0, month = 0, day = 0;
    u32 i = 0;
    for (u32 groups = 0; groups < 2 && i < n; ++groups) {
        // In "Fri, 09 Jul 2004" this skips the weekday, which is never compared with the date.
        if (is(i, Tok::Word)) ++i;   // one stray word (a weekday, say) before a group
        if (!haveDate && is(i, Tok::Number) && is(i + 1, Tok::Slash) && is(i + 2, Tok::Number) &&
            is(i + 3, Tok::Slash) && is(i + 4, Tok::Number)) {
            u32 a = t[i].value, b = t[i + 2].value, c = t[i + 4].value;
            if (flags & kDateDayFirst) day = a, month = b, year = c;
            else if (flags & kDateMonthFirst) month = a, day = b, year = c;
            else year = a, month = b, day = c;
            // Two-digit years split at 70: 69 becomes 2069 and 70 becomes 1970.
            if (year < 70) year += 2000;
            else if (year < 100) year += 1900;
            haveDate = haveYear = true;
            i += 5;
        } else if (!haveDate && is(i, Tok::Number) && is(i + 1, Tok::Month)) {
            day = t[i].value;
            month = t[i + 1].value;
            i += 2;
            // A number followed by a colon is the hour, not the year: in "9 Jul 14:30" the 14 is
            // left for the time group.
            if (is(i, Tok::Number) && !is(i + 1, Tok::Colon)) year = t[i++].value, haveYear = true;
            haveDate = true;
        } else if (!haveDate && is(i, Tok::Month) && is(i + 1, Tok::Number)) {
            month = t[i].value;
            day = t[i + 1].value;
            i += 2;
            if (is(i, Tok::Number) && !is(i + 1, Tok::Colon)) year = t[i++].value, haveYear = true;
            haveDate = true;
        } else if (!haveTime && is(i, Tok::Number) && is(i + 1, Tok::Colon) && is(i + 2, Tok::Number)) {
            u32 hour = t[i].value;
            out->minute = Field(t[i + 2].value);
            i += 3;
            if (is(i, Tok::Colon) && is(i + 1, Tok::Number)) {
                out->second = Field(t[i + 1].value);
                i += 2;
            }
            // 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15. Without AM or PM the hour is
            // kept as read.
            if (is(i, Tok::Meridiem)) hour = hour % 12 + 12 * t[i++].value;
            out->hour = Field(hour);
            haveTime = true;
        } else if (!haveTime && is(i, Tok::Number) && is(i + 1, Tok::Meridiem)) {
            out->hour = Field(t[i].value % 12 + 12 * t[i + 1].value);
            i += 2;
            haveTime = true;
        } else {
            // An unknown token ends the reading, but a group already read is kept.
            break;
        }
    }
    if (!haveDate && !haveTime) return;   // nothing readable: the fields stay zero
    if (!haveYear) {
        SDateTime today;
        // Local time, since whoever leaves out the year or the date means their own calendar day.
        GetCurrentDate(kTimeLocal, &today);
        if (haveDate) {
            year = today.year;
            // Later than today means last year: on 5 March, "9 Jul" is taken as July of the year
            // before. Today itself stays in this year.
            if ((flags & kDateInPast) && (month > today.month || (month == today.month && day > today.day))) --year;
        } else {
            year = today.year;
            month = today.month;
            day = today.day;
        }
    }
    out->year = Field(year);
    out->month = Field(month);
    out->day = Field(day);
    // Computed from the values before they were narrowed; 0 when the month or day is out of range.
    out->weekday = u16(GetDayOfWeek(year, month, day));
}

STime ParseTime(const u8* text, u32 length, u32 flags) {
    SDateTime date;
    ParseDate(text, length, flags, &date);
    STime time = DateToTime(&date);
    // Returned before any zone shift, which would turn "no time" into a real one.
    if (time == 0) return 0;
    // kTimeFromLocal wins when both zone flags are set.
    if (flags & kTimeFromLocal) return LocalToUniversal(time);
    if (flags & kTimeShowLocal) return UniversalToLocal(time);
    return time;
}

// The leading unit is not padded and the others have two digits: 59 gives "0:59", 3661 gives
// "1:01:01" and 90061 gives "1:01:01:01".
u32 FormatDuration(u32 seconds, u8* buffer, u32 size) {
    if (!buffer) return 0;
    u32 s = seconds % 60, m = seconds / 60 % 60, h = seconds / 3600 % 24, d = seconds / 86400;
    if (seconds < 3600) return SPrintf(buffer, size, "%u:%.2u", seconds / 60, s);
    if (seconds < 86400) return SPrintf(buffer, size, "%u:%.2u:%.2u", seconds / 3600, m, s);
    return SPrintf(buffer, size, "%u:%.2u:%.2u:%.2u", d, h, m, s);
}

// Units are assigned from the right, so "1:02:03" is 3 + 2 * 60 + 3600 = 3723 seconds. A part may
// exceed its usual range: "90:00" is 5400. Text that does not start with a digit after the blanks
// gives 0.
u32 ParseDuration(const u8* text, u32 length) {
    if (!text) return 0;
    u32 begin = 0, end = length;
    // Every ASCII blank: space, tab, line feed, vertical tab, form feed, carriage return.
    auto blank = [](u8 b) { return b == ' ' || (b >= '\t' && b <= '\r'); };
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    u64 numbers[8];
    u32 count = 0;
    for (u32 at = begin; at < end && count < 8;) {
        if (!IsDigit(text[at])) break;
        u64 v = 0;
        while (at < end && IsDigit(text[at])) {
            // Stops growing once past 32 bits. The value is then large enough to saturate the
            // total, yet small enough that the products below fit in 64 bits.
            v = v > 0xFFFFFFFFULL ? v : v * 10 + u64(text[at] - '0');
            ++at;
        }
        numbers[count++] = v;
        // Any other character ends the reading but keeps the numbers so far, so "1:30x" is 90.
        // Several colons in a row count as one.
        if (at < end && text[at] != ':') break;
        while (at < end && text[at] == ':') ++at;
    }
    // The fifth number from the right counts years of 365 days. Numbers further left are ignored.
    static constexpr u64 kUnit[5] = {1, 60, 3600, 86400, 31536000};
    u64 total = 0;
    for (u32 k = 0; k < 5 && k < count; ++k) total += numbers[count - 1 - k] * kUnit[k];
    return total > 0xFFFFFFFFULL ? 0xFFFFFFFFu : u32(total);
}

i32 Compare(STime a, STime b) { return a < b ? -1 : a > b ? 1 : 0; }

// Units up to weeks have a fixed length and are simply added. Months and years go through the
// calendar fields, because their length varies. An unknown unit leaves the time unchanged.
STime AddInterval(STime time, i32 count, u32 unit) {
    static constexpr i64 kUnitMs[6] = {0, 1000, 60000, 3600000, 86400000, 604800000};
    if (unit <= kUnitWeeks) return Shift(time, i64(count) * kUnitMs[unit]);
    if (unit != kUnitMonths && unit != kUnitYears) return time;
    SDateTime date;
    TimeToDate(time, 0, &date);
    i64 year = date.year;
    if (unit == kUnitMonths) {
        i64 months = i64(date.month - 1) + count;
        // Rounds down for negative counts too. January minus one month gives months -1 and carry
        // -1, so the month becomes -1 + 12 + 1 = 12 of the year before.
        i64 carry = months >= 0 ? months / 12 : -((11 - months) / 12);
        year += carry;
        date.month = u16(months - carry * 12 + 1);
    } else {
        year += count;
    }
    // Clamped before narrowing to 16 bits. Both bounds lie outside the calendar, so DateToTime
    // answers with 0 or kTimeLimit.
    if (year < 0) year = 0;
    if (year > 3001) year = 3001;
    date.year = u16(year);
    // A day the target month lacks becomes its last one: 31 January 2004 plus a month is 29
    // February, and 29 February plus a year is the 28th.
    u32 last = GetDaysInMonth(date.month, date.year);
    if (date.day > last) date.day = u16(last);
    // The broken-down record has no milliseconds; keep the ones the time had.
    STime moved = DateToTime(&date);
    // Results at either end of the calendar get no milliseconds, so 0 still means no time.
    return moved == 0 || moved >= kTimeLimit ? moved : moved + time % 1000;
}

STime UniversalToLocal(STime time) { return Shift(time, ZoneMs()); }
STime LocalToUniversal(STime time) { return Shift(time, -ZoneMs()); }

// The subtraction is modulo 2^32, so it stays right when the seconds counter wraps. Unlike the
// 64-bit versions, it does not return 0 for a stamp ahead of the clock.
u32 GetSecondsSince(u32 stamp) { return u32(gClock.Microseconds() / 1000000ULL) - stamp; }

// The stamp must come from the same monotonic clock, in milliseconds, not from an STime.
u64 GetMillisecondsSince64(u64 stamp) {
    u64 now = gClock.Microseconds() / 1000ULL;
    return now > stamp ? now - stamp : 0;
}

u64 GetMicrosecondsSince64(u64 stamp) {
    u64 now = gClock.Microseconds();
    return now > stamp ? now - stamp : 0;
}

// Saturates after about 49.7 days; the microsecond version below does so after about 71.6 minutes.
u32 GetMillisecondsSince(u64 stamp) {
    u64 d = GetMillisecondsSince64(stamp);
    return d > 0xFFFFFFFFULL ? 0xFFFFFFFFu : u32(d);
}

u32 GetMicrosecondsSince(u64 stamp) {
    u64 d = GetMicrosecondsSince64(stamp);
    return d > 0xFFFFFFFFULL ? 0xFFFFFFFFu : u32(d);
}

// Hooks are copied, so the caller's struct need not outlive the call. An entry left null gets the
// default, not the hook installed before.
void SetClockHooks(const SClockHooks* hooks) {
    gClock = kDefaultClock;
    if (!hooks) return;
    if (hooks->WallTime) gClock.WallTime = hooks->WallTime;
    if (hooks->TimeZoneOffset) gClock.TimeZoneOffset = hooks->TimeZoneOffset;
    if (hooks->Microseconds) gClock.Microseconds = hooks->Microseconds;
    if (hooks->MicrosecondFraction) gClock.MicrosecondFraction = hooks->MicrosecondFraction;
}

// Points at the live table, which SetClockHooks overwrites. To restore hooks later, copy the
// struct rather than keep this pointer.
const SClockHooks* GetClockHooks() { return &gClock; }
STime GetClockTime() { return gClock.WallTime(); }
u64 GetClockMicroseconds() { return gClock.Microseconds(); }
u32 GetClockMicrosecondFraction() { return gClock.MicrosecondFraction(); }

}  // namespace UTime
