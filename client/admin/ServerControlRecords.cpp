/*
 * Converts between the bytes of the server-control records and the values and texts the windows
 * use. Parsing copies no text: the results point into the caller's data, which has to outlive
 * them.
 */
#include "client/admin/ServerControlRecords.h"

#include "client/core/RecordLists.h"
#include "core/UWire.h"

namespace {
constexpr u32 kTag = ModuleTag("SCR");
}

bool ParseExtraServerInfo(const u8* data, u32 length, SExtraServerInfo* out) {
    if (!data || length < kExtraServerInfoHead) return false;
    UWire::Reader in(data, length, kTag);
    // The reads and skips up to the text add up to the 48-byte head: 16 + 8 + 8 + 4 + 8 + 1 + 3.
    in.Skip(16);
    const STime started = in.U64();
    const STime clock = in.U64();
    const u32 running = in.U32();
    in.Skip(8);
    const u8 n = in.U8();
    in.Skip(3);
    if (n > in.Remaining()) return false;
    *out = {started, clock, running, in.Bytes(n), n};
    return true;
}

void FormatExtraServerInfo(const SExtraServerInfo* info, SExtraServerInfoTexts* out) {
    SetCutText(&out->system, info->system, info->systemLength, kExtraInfoTextMax);
    out->started.len = u8(UTime::FormatTime(info->startTime, out->started.text, kExtraInfoTextMax, kStartTimeFlags));
    out->serverClock.len =
        u8(UTime::FormatTime(info->serverClock, out->serverClock.text, kExtraInfoTextMax, kServerClockFlags));
    out->running.len = u8(UTime::FormatDuration(info->runningSeconds, out->running.text, kExtraInfoTextMax));
}

u32 BuildShutdownRequest(u16 mode, const u8* message, u32 length, u8* out, u32 capacity) {
    // A null message counts as empty and gives a 4-byte request; "Hi" with mode 2 gives 6 bytes.
    const u32 n = message ? CutTextLength(message, length, kShutdownMessageMax) : 0;
    UWire::Writer w(out, capacity, kTag);
    w.U16(mode);
    w.U16(0);
    w.Bytes(message, n);
    return u32(w.Length());
}

u16 GetShutdownMode(bool restart, bool powerOff) {
    return powerOff ? kShutdownPowerOff : restart ? kShutdownRestart : kShutdownExitServer;
}

bool GetGreetingText(const u8* data, u32 length, const u8** text, u32* textLength) {
    // Exactly 4 bytes is refused too, so a true answer comes with at least one byte of text.
    if (!data || length <= 4) return false;
    *text = data + 4;
    *textLength = length - 4;
    return true;
}
