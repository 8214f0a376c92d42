// The header of a message built from any name, login and subject: two lines whatever they hold,
// within its buffer, the subject's line at most 128 bytes.
#include <cstring>

#include "client/news/MessageStack.h"
#include "core/UMemory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 4096) return 0;
    const u32 rest = u32(size - 3);
    const u32 a = data[0] % (rest + 1), b = data[1] % (rest - a + 1);
    const u8* text = data + 3;
    u8 out[kHeaderTextMax + 16];
    std::memset(out, 0xEE, sizeof out);
    const u32 n = BuildMessageHeader(u64(data[2]) << 40, text, a, text + a, b, text + a + b, rest - a - b, out);
    if (n > kHeaderTextMax || out[kHeaderTextMax] != 0xEE) __builtin_trap();
    if (UMemory::CountByte('\n', out, n) != 1 || UMemory::FindByte('\r', out, n)) __builtin_trap();
    if (UMemory::FindByte('\n', out, n) - out > i64(kHeaderSubjectMax)) __builtin_trap();
    return 0;
}
