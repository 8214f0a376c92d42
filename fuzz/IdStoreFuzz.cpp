// Flattened id stores and variable-item arrays from arbitrary bytes: a blob either builds a whole
// store that flattens back to the same records, or raises.
#include <cstring>

#include "core/UIdStore.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UVarArray.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    try {
        SIdStore* s = UIdStore::Unflatten(data, u32(size));
        u32 flatSize = UIdStore::GetFlatSize(s);
        u8* flat = static_cast<u8*>(UMemory::Alloc(flatSize));
        UIdStore::Flatten(s, flat, flatSize);
        SIdStore* t = UIdStore::Unflatten(flat, flatSize);
        if (UIdStore::GetCount(t) != UIdStore::GetCount(s)) __builtin_trap();
        for (u32 i = 0; i < UIdStore::GetCount(s); ++i) {
            u32 a = 0, b = 0, ida = 0, idb = 0;
            u8* x = UIdStore::GetDataAt(s, i, &a, &ida);
            u8* y = UIdStore::GetDataAt(t, i, &b, &idb);
            if (a != b || ida != idb || (a && memcmp(x, y, a) != 0)) __builtin_trap();
        }
        UIdStore::Add(t, 0, "new", 3, nullptr, nullptr);
        UMemory::Free(&flat);
        UIdStore::Dispose(&t);
        UIdStore::Dispose(&s);
    } catch (const SError&) {
    }
    // The same bytes with the array magic in front.
    if (size >= 4) {
        u8* copy = static_cast<u8*>(UMemory::AllocCopy(data, u32(size)));
        copy[0] = 0x47, copy[1] = 0xFD, copy[2] = 0xDB, copy[3] = 0x01;
        try {
            SVarArray* a = UVarArray::Unflatten(copy, u32(size));
            for (u32 i = 0; i < UVarArray::GetCount(a); ++i) UVarArray::GetItemSize(a, i);
            UVarArray::Dispose(&a);
        } catch (const SError&) {
        }
        UMemory::Free(&copy);
    }
    return 0;
}
