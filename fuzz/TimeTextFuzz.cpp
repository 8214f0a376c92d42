// Date, time and duration texts typed by users parse and format back without faults.
#include <cstring>

#include "core/UTime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    u32 flags;
    std::memcpy(&flags, data, 4);
    const u8* text = data + 4;
    u32 length = u32(size - 4);
    SDateTime date;
    UTime::ParseDate(text, length, flags, &date);
    u8 out[96];
    UTime::FormatDate(&date, out, flags % sizeof out, flags);
    STime t = UTime::ParseTime(text, length, flags);
    UTime::FormatTime(t, out, sizeof out, flags | 0x1000);
    UTime::AddInterval(t, i32(flags), (flags >> 8) & 7);
    u32 seconds = UTime::ParseDuration(text, length);
    UTime::FormatDuration(seconds, out, flags % sizeof out);
    return 0;
}
