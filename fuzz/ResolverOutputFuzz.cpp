// A resolver child's output: the reader finds at most the first dotted quad of a line, reads
// nothing past the text, and an address it gives is one it can find again on its own line.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/net/UResolver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    u8 address[4];
    const bool found = UResolver::ParseOutput(data, u32(size), address);
    if (found) {
        char line[24];
        const int n = std::snprintf(line, sizeof line, "%u.%u.%u.%u\n", address[0], address[1], address[2], address[3]);
        u8 again[4];
        if (!UResolver::ParseOutput(reinterpret_cast<const u8*>(line), u32(n), again)) std::abort();
        if (std::memcmp(again, address, 4) != 0) std::abort();
    }
    UResolver::IsHostName(data, u32(size));
    return 0;
}
