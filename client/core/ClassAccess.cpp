/*
 * Translates between the per-class bits spread over a scheme's maps and the single access level or
 * text a list shows. Reading gathers one class's bits into a mask and matches it against the
 * levels; writing spreads a level's mask back over the maps.
 */
#include "client/core/ClassAccess.h"

#include <cstring>

#include "client/core/AccountClasses.h"
#include "core/UString.h"

namespace {
bool Grants(const SClassAccessMap& map, u32 classIndex) { return TestMapBit(map.bytes, classIndex); }

void Append(SPString* out, const char* text) { UString::AppendBytes(out, text, u32(std::strlen(text))); }
}  // namespace

u32 GetClassAccessLevel(const SAccessScheme& scheme, const SClassAccessMap* maps, u32 classIndex) {
    if (classIndex >= kAccessMapClasses) return 0;
    u32 held = 0;
    for (u32 m = 0; m < scheme.mapCount; ++m)
        if (Grants(maps[m], classIndex)) held |= 1u << m;
    u32 level = 0;
    // Level 0 grants nothing and so matches any mask. With grants 0, 1, 3, 7 and maps 0 and 1 held
    // (mask 3), levels 0 to 2 match and 2 is kept.
    for (u32 l = 0; l < scheme.levelCount; ++l)
        if ((scheme.levels[l].grants & held) == scheme.levels[l].grants) level = l;
    return level;
}

bool SetClassAccessLevel(const SAccessScheme& scheme, SClassAccessMap* maps, u32 classIndex, u32 level) {
    if (classIndex >= kAccessMapClasses || level >= scheme.levelCount) return false;
    // Clears as well as sets, so no bit of the former level survives: grants 5 sets maps 0 and 2
    // and clears map 1.
    for (u32 m = 0; m < scheme.mapCount; ++m)
        SetMapBit(maps[m].bytes, classIndex, (scheme.levels[level].grants >> m) & 1);
    return true;
}

void FormatClassAccess(const SAccessScheme& scheme, const SClassAccessMap* maps, u32 classIndex, SPString* out) {
    out->len = 0;
    if (classIndex >= kAccessMapClasses) return Append(out, "Invalid!");
    for (u32 m = 0; m < scheme.mapCount; ++m)
        if (Grants(maps[m], classIndex)) Append(out, scheme.words[m]);
    if (out->len == 0) return Append(out, "(No Access)");
    // Drops the last word's ", ".
    out->len = u8(out->len >= 2 ? out->len - 2 : 0);
}
