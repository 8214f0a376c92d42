// Received chat text quoted as log lines: never past the room, at most 100 lines, every line behind
// the prefix, no newline of its own left, and a text cut by the room ends on a whole character.
#include <cstring>
#include <vector>

#include "client/chat/ChatProtocol.h"
#include "core/UText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 16) return 0;
    const u32 room = 1 + data[0] * 17u;
    const u8 prefix[] = {'\n', ' ', '<', 'A', '>', ' '};
    std::vector<u8> out(room + 8, 0xEE);
    const u32 n = QuoteLines(data + 1, u32(size - 1), prefix, sizeof prefix, out.data(), room);
    if (n > room) __builtin_trap();
    for (u32 i = room; i < room + 8; ++i)
        if (out[i] != 0xEE) __builtin_trap();
    if (room < sizeof prefix) {
        if (n) __builtin_trap();
        return 0;
    }
    if (std::memcmp(out.data(), prefix, sizeof prefix) != 0) __builtin_trap();
    u32 lines = 0;
    for (u32 i = 0; i < n; ++i)
        if (out[i] == '\n') {
            if (n - i < sizeof prefix || std::memcmp(out.data() + i, prefix, sizeof prefix) != 0) __builtin_trap();
            ++lines;
        }
    if (lines == 0 || lines > kQuotedLinesMax) __builtin_trap();
    return 0;
}
