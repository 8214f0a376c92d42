#pragma once
// Calendar conversion of STime, fixed English date/time/duration texts and their parsing, calendar
// arithmetic, and elapsed time on the monotonic clock.
#include "core/Types.h"

using STime = u64;  // milliseconds since 1900-01-01 00:00 UTC; 0 means no time

constexpr STime kTimeLimit = 34712668800000ULL;   // 3000-01-01 00:00, the end of the calendar

// A broken-down time; 18 bytes in this order.
struct SDateTime {
    u16 reserved;
    i16 zone;       // minutes east of UTC that were applied
    u16 year;
    u16 month;      // 1..12
    u16 day;        // 1..31
    u16 hour;
    u16 minute;
    u16 second;
    u16 weekday;    // 1..7 = Monday..Sunday
};

// Flags of TimeToDate and the formatters.
constexpr u32 kTimeLocal = 0x100;          // TimeToDate: apply the zone offset
constexpr u32 kDateLong = 0x10;            // 9 July 2004
constexpr u32 kDateShort = 0x20;           // 09 Jul 2004
constexpr u32 kDateYearFirst = 0x40;       // 04/07/09 (also 0x80)
constexpr u32 kDateDayFirst = 0x100;       // 09/07/04
constexpr u32 kDateMonthFirst = 0x200;     // 07/09/04
constexpr u32 kDateWeekday = 0x400;
constexpr u32 kTimeHoursMinutes = 0x800;
constexpr u32 kTimeSeconds = 0x1000;
constexpr u32 kTimeShowLocal = 0x2000;     // FormatTime, ParseTime: the text is local time
constexpr u32 kTimeFromLocal = 0x4000;     // ParseTime: subtract the zone offset
constexpr u32 kTime24Hour = 0x8000;
constexpr u32 kDateInPast = 0x20000;       // ParseDate: a date without a year lies in the past

// Units of AddInterval.
enum : u32 { kUnitSeconds = 1, kUnitMinutes, kUnitHours, kUnitDays, kUnitWeeks, kUnitMonths, kUnitYears };

// The clocks that dates, elapsed times and the random pool read. The core's own default reads the
// system clock (the wall clock, and CLOCK_MONOTONIC for elapsed time); the platform's start-up, and
// every change of its clock source, installs the platform's clocks (UTimer), which tests replace.
struct SClockHooks {
    STime (*WallTime)();              // the wall clock
    i32 (*TimeZoneOffset)();          // seconds east of UTC at the wall clock's present moment
    u64 (*Microseconds)();            // monotonic: never runs backwards
    u32 (*MicrosecondFraction)();     // the wall clock's microseconds within its second
};

namespace UTime {
void SetClockHooks(const SClockHooks* hooks);       // null restores the core's default
const SClockHooks* GetClockHooks();
STime GetClockTime();                               // the wall clock through the hook
u64 GetClockMicroseconds();                         // the monotonic clock through the hook
u32 GetClockMicrosecondFraction();

void TimeToDate(STime time, u32 flags, SDateTime* out);
STime DateToTime(const SDateTime* date);            // null gives 0
void GetCurrentDate(u32 flags, SDateTime* out);
bool IsLeapYear(u32 year);                          // below 100: 1900 + year
u32 GetDaysInMonth(u32 month, u32 year);            // 0 for a month outside 1..12
u32 GetDayOfWeek(u32 year, u32 month, u32 day);     // 1..7, 0 for a bad month or day

u32 FormatDate(const SDateTime* date, u8* buffer, u32 size, u32 flags);   // flags 0 mean 0x20
u32 FormatTime(STime time, u8* buffer, u32 size, u32 flags);              // 0 gives "-"
u32 FormatCurrentTime(u8* buffer, u32 size, u32 flags);
void ParseDate(const u8* text, u32 length, u32 flags, SDateTime* out);
STime ParseTime(const u8* text, u32 length, u32 flags);
u32 FormatDuration(u32 seconds, u8* buffer, u32 size);                    // m:ss, h:mm:ss, d:hh:mm:ss
u32 ParseDuration(const u8* text, u32 length);

i32 Compare(STime a, STime b);
STime AddInterval(STime time, i32 count, u32 unit);
STime UniversalToLocal(STime time);
STime LocalToUniversal(STime time);

u32 GetSecondsSince(u32 stamp);                     // stamp of UTimer::GetSeconds, 32-bit difference
u64 GetMillisecondsSince64(u64 stamp);              // 0 when the stamp lies in the future
u64 GetMicrosecondsSince64(u64 stamp);
u32 GetMillisecondsSince(u64 stamp);                // saturated at 2^32 - 1
u32 GetMicrosecondsSince(u64 stamp);
}  // namespace UTime
