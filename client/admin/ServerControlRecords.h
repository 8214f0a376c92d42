#pragma once
// The small server-control records: the extra server information (114), the shutdown request
// (174) and the greeting event (107).
#include "core/Types.h"
#include "core/UTime.h"

constexpr u32 kExtraServerInfoHead = 48;
constexpr u32 kExtraInfoTextMax = 255;
constexpr u32 kStartTimeFlags = 0x3420;       // local time, weekday, day, short month, year, seconds
constexpr u32 kServerClockFlags = 0x1420;     // the same fields in the server's own zone

// Shutdown modes.
constexpr u16 kShutdownExitServer = 1;
constexpr u16 kShutdownRestart = 2;
constexpr u16 kShutdownPowerOff = 4;
constexpr u32 kShutdownMessageMax = 255;

struct SExtraServerInfo {
    STime startTime;
    STime serverClock;           // the server's own clock and zone
    u32 runningSeconds;
    const u8* system;            // the operating system text, inside the data
    u32 systemLength;
};

// The four texts of the info window's extra rows, each at most 255 bytes.
struct SExtraServerInfoTexts {
    SPString system;             // "osvr"
    SPString started;            // "stim"
    SPString serverClock;        // "ctim"
    SPString running;            // "etim"
};

// False when the data is shorter than 48 bytes and the operating system text.
bool ParseExtraServerInfo(const u8* data, u32 length, SExtraServerInfo* out);
void FormatExtraServerInfo(const SExtraServerInfo* info, SExtraServerInfoTexts* out);

// "Shutdown Server": u16 mode, u16 0, the message (at most 255 bytes, cut after a whole character),
// unpadded. Answers the length (at most 259).
u32 BuildShutdownRequest(u16 mode, const u8* message, u32 length, u8* out, u32 capacity);
// The mode of the three exclusive boxes: power off wins over restart, restart over exit.
u16 GetShutdownMode(bool restart, bool powerOff);

// The greeting's text: the bytes after the first 4; false (no window) for 4 bytes or fewer.
bool GetGreetingText(const u8* data, u32 length, const u8** text, u32* textLength);
