#pragma once
// The names of the keys by keyboard usage number, and whether each is offered as a hot key or types
// a character. The keyboard layer above answers key names from this table; text formatting in the
// core names the keys of combinations from it too, which is why it lives down here.
#include "core/Types.h"

namespace UKeyNames {
constexpr u32 kUsageCount = 232;          // usages 0..231 have entries
constexpr u8 kClassHotKey = 0x01;         // offered as a hot key
constexpr u8 kClassCharacter = 0x02;      // produces a character

constexpr u32 kNameNoUnknown = 0x02;      // no name gives 0 rather than "Unknown"
constexpr u32 kNameCompact = 0x01;        // blanks and hyphens removed (so is 0x04)
constexpr u32 kNameHotKeysOnly = 0x08;    // keys not offered as hot keys count as unnamed

const char* GetName(u32 usage);           // null when the usage has none
u8 GetClass(u32 usage);                   // 0 from kUsageCount up
u32 GetKeyName(u32 usage, u8* buffer, u32 size, u32 flags);   // not terminated
bool IsCharacterKey(u32 usage);
}  // namespace UKeyNames
