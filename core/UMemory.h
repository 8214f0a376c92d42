#pragma once
// The counted allocator: every block the framework and the client take comes from here.
#include "core/Types.h"

namespace UMemory {
void* Alloc(u32 size);                              // size 0 raises 0x10002; not cleared
void* AllocCopy(const void* source, u32 size);
void* AllocClear(u32 size);
void  FreeBlock(void** ref);                        // clears *ref first; null *ref is left alone
void* Resize(void* block, u32 size);                // null+0 → null; p+0 frees; keeps contents
void  GetBlockCount(u32* out);                      // live blocks; null out is ignored

template <class T>
inline void Free(T** ref) { FreeBlock(reinterpret_cast<void**>(ref)); }
}  // namespace UMemory
