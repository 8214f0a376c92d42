#include "core/UMemory.h"

#include <cstdlib>
#include <cstring>

#include "core/UError.h"

namespace {
constexpr u32 kTag = ModuleTag("MSC");
u32 gLiveBlockCount = 0;
}  // namespace

namespace UMemory {

void* Alloc(u32 size) {
    if (size == 0) UError::Throw(0x10002);
    void* p = std::malloc(size);
    if (!p) UError::ThrowAt(0x20065, kTag, __LINE__);
    ++gLiveBlockCount;
    return p;
}

void* AllocCopy(const void* source, u32 size) {
    void* p = Alloc(size);
    if (source) std::memcpy(p, source, size);
    return p;
}

void* AllocClear(u32 size) {
    void* p = Alloc(size);
    std::memset(p, 0, size);
    return p;
}

void FreeBlock(void** ref) {
    if (!ref || !*ref) return;
    void* p = *ref;
    *ref = nullptr;
    std::free(p);
    --gLiveBlockCount;
}

void* Resize(void* block, u32 size) {
    if (!block) return size ? Alloc(size) : nullptr;
    if (size == 0) {
        FreeBlock(&block);
        return nullptr;
    }
    void* p = std::realloc(block, size);
    if (!p) UError::ThrowAt(0x20065, kTag, __LINE__);
    return p;
}

void GetBlockCount(u32* out) {
    if (out) *out = gLiveBlockCount;
}

}  // namespace UMemory
