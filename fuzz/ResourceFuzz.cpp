// Lookups in a container of arbitrary bytes stay inside it.
#include <cstring>
#include <vector>

#include "core/UError.h"
#include "core/UResource.h"
#include "core/UWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    u32 type = UWire::GetU32(data), id = UWire::GetU32(data + 4);
    // Words of u64 give the container 8-byte alignment. The rounding leaves 1 to 8 spare bytes, 13
    // bytes taking 16, where an overread goes unseen by the sanitizer; the range check below
    // covers those.
    std::vector<u64> store((size - 8) / 8 + 1);
    std::memcpy(store.data(), data + 8, size - 8);
    const u8* base = reinterpret_cast<const u8*>(store.data());
    UResource::SetContainer(base, u32(size - 8));
    try {
        u32 length = 0;
        const u8* p = static_cast<const u8*>(UResource::Get(type, id, &length));
        volatile u8 sink = 0;
        for (u32 k = 0; k < length; ++k) sink = sink ^ p[k];
        if (p < base || p + length > base + (size - 8)) __builtin_trap();
    } catch (const SError&) {
    }
    // The container points into store, which is freed on return.
    UResource::SetContainer(nullptr, 0);
    return 0;
}
