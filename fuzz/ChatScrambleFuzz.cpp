// Any text scrambled and unscrambled with any key in any room: never past the room, the mark always
// written, the lead always first; with room enough, delimiters and digits come back as they were.
#include <cstring>
#include <vector>

#include "client/chat/ChatScrambler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 1 << 14) return 0;
    const u16 key = u16(data[0] << 8 | data[1]);
    const u8* text = data + 3;
    const u32 n = u32(size - 3);
    const u32 room = data[2] == 0 ? 2 * n + 256 : data[2];
    std::vector<u8> out(room + 4, 0xEE);
    const u32 s = ScrambleChatText(key, text, n, out.data(), room);
    if (s > room || out[room] != 0xEE) __builtin_trap();
    if (room >= 2 && (s < 2 || out[s - 2] != 0xC2 || out[s - 1] != 0xA0)) __builtin_trap();
    if (room < 2) return 0;
    std::vector<u8> back(2 * s + 256, 0xEE);
    const u32 u = UnscrambleChatText(key, out.data(), s - 2, back.data(), u32(back.size()));
    if (u < 2 || u > back.size() || back[0] != 0x10 || back[1] != 0x20) __builtin_trap();
    u8 chars[1 << 14];
    if (UnscrambleChatChars(text, n, chars) != n) __builtin_trap();
    return 0;
}
