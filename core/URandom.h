#pragma once
// Random numbers: a caller-seeded generator for games and animations, a quick 32-bit value, and
// bytes for key material hashed from an entropy pool that input events keep stirring.
#include "core/Types.h"

struct SEntropyPool {
    u32 words[64];   // 256 bytes
    u32 state;       // of the quick generator
    u8 position;     // 0..63, where the next AddEntropy lands
};

namespace URandom {
// seed = seed × 1103515245 + 12345, folded into low..high; 0 (seed untouched) when low > high.
i32 GetInRange(u32* seed, i32 low, i32 high);
u32 GetUInt32();
void GetBytes(void* buffer, u32 count);   // key material, nonces, generated passwords
void AddEntropy(u32 value);
}  // namespace URandom
