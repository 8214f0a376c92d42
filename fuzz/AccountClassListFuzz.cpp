// "Account Class List" (506) replies: a new class array or an error, never a partial one.
#include "client/core/AccountClasses.h"
#include "core/UError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    u32 count = 0xDEAD;
    try {
        UMemory::Owned<SAccountClass> classes = ParseAccountClassList(data, u32(size), &count);
        if (count > kMaxAccountClasses || (count == 0) != (classes == nullptr)) __builtin_trap();
        for (u32 i = 0; i < count; ++i) {
            const SAccountClass& c = classes.get()[i];
            if (c.name.len > kClassNameMax || c.dateText.len > 39 || (c.color & 0xFF) != 0) __builtin_trap();
        }
    } catch (const SError& e) {
        if (count != 0xDEAD || e.code != 0x1000a) __builtin_trap();
    }
    return 0;
}
