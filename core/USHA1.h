#pragma once
// SHA-1: the standard 20-byte digest. A block that has just filled up is compressed lazily, at the
// start of the next Update or at Final.
#include "core/Types.h"

struct SSHA1Context {
    u32 state[5];
    u32 count;       // 64-byte blocks compressed so far
    u8 block[64];
    u32 held;        // bytes waiting in block, 0..64
};

namespace USHA1 {
void Init(SSHA1Context* context);
void Update(SSHA1Context* context, const u8* data, u32 length);
void Final(SSHA1Context* context, u8 digest[20]);   // wipes the context afterwards
void Digest(const u8* data, u32 length, u8 digest[20]);
}  // namespace USHA1
