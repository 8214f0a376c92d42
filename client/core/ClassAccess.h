#pragma once
// Per-class access maps (chats, newsgroups): 4 bytes each, bit n for class index n as TestMapBit
// numbers them, so only classes 0..31 can be represented. A scheme names a feature's maps and the
// access levels its menu offers; an access list shows and edits one set of maps by class.
#include "core/Types.h"

struct SClassAccessMap {
    u8 bytes[4];
};

constexpr u32 kMaxAccessMaps = 3;
constexpr u32 kMaxAccessLevels = 4;

struct SAccessLevel {
    const char* title;   // the menu item
    u8 grants;           // bit k set: the level sets map k, else clears it
};

struct SAccessScheme {
    u8 mapCount;                        // 1..kMaxAccessMaps
    const char* words[kMaxAccessMaps];  // the summary word of each map, with its ", " ("Read, ")
    u8 levelCount;                      // 1..kMaxAccessLevels; level 0 grants nothing
    SAccessLevel levels[kMaxAccessLevels];
};

// The level a class has: the last level whose maps are all set for it (0 for a class of 32 or more).
u32 GetClassAccessLevel(const SAccessScheme& scheme, const SClassAccessMap* maps, u32 classIndex);
// Sets or clears each map's bit as the level says. False (nothing changed) for a class of 32 or more
// or a level the scheme lacks.
bool SetClassAccessLevel(const SAccessScheme& scheme, SClassAccessMap* maps, u32 classIndex, u32 level);
// "Invalid!" for a class of 32 or more; else the words of the maps set, less the last ", ", or
// "(No Access)".
void FormatClassAccess(const SAccessScheme& scheme, const SClassAccessMap* maps, u32 classIndex, SPString* out);
