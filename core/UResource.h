#pragma once
// The "%REZ" container of typed resources built into the program, found by type and id.
//
// Layout (big-endian): "%REZ", version 00 01 00 00, u32 total size, 8 zero bytes, u32 entry count,
// then count 20-byte entries {type, id, flags, data size, data offset} sorted by type then id as
// unsigned words, then the data, each resource at a multiple of 8.
#include "core/Types.h"

namespace UResource {
constexpr u32 kHeaderSize = 24;
constexpr u32 kEntrySize = 20;
constexpr u32 kMagic = FourCC("%REZ");
constexpr u32 kVersion = 0x00010000;

// A pointer to the resource's data inside the container, its size written when asked.
// A missing resource raises 0x10011; a container that breaks its own layout raises 0x1000a.
const void* Get(u32 type, u32 id, u32* size);

// The search order of the directory: below 0 when (type, id) sorts before the 20-byte entry.
int CompareEntry(u32 type, u32 id, const u8* entry);

// Points lookups at another container (tests, fuzzing); null goes back to the built-in one.
void SetContainer(const void* data, u32 size);
}  // namespace UResource
