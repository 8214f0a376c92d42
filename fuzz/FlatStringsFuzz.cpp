// Flattened string lists from the wire (server paths) are read within their size whatever they say.
#include "core/UError.h"
#include "core/UFlatStrings.h"
#include "core/UMemory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    u32 n = u32(size);
    u32 length = 0;
    bool valid = UFlatStrings::Validate(data, n, &length);
    if (valid && (length > n || length < UFlatStrings::kMinSize)) __builtin_trap();
    if (valid && UFlatStrings::GetItemOffset(data, 0xFFFF) != length) __builtin_trap();
    u8 out[300];
    const u8* lengthByte = nullptr;
    UFlatStrings::GetLastItem(data, n, out, sizeof(out), &lengthByte);
    try {
        u8 joined[512];
        UFlatStrings::Join('/', data, n, joined, sizeof(joined));
    } catch (const SError&) {
    }
    try {
        u32 total = 0;
        u8* both = UFlatStrings::Concatenate(data, n, data, n / 2, nullptr, &total);
        UMemory::Free(&both);
        u8* pieces = UFlatStrings::Split('/', data, n, &total);
        if (pieces && !UFlatStrings::Validate(pieces, total, nullptr)) {
            // Only empty pieces or too many of them make a split list invalid.
            bool empty = (u32(pieces[0]) << 8 | pieces[1]) > UFlatStrings::kMaxItems;
            for (u32 i = 1; i < n; ++i) empty = empty || (data[i] == '/' && data[i - 1] == '/');
            if (!empty) __builtin_trap();
        }
        UMemory::Free(&pieces);
    } catch (const SError&) {
    }
    return 0;
}
