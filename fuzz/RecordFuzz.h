#pragma once
// Checks the record fuzzers share: a reader fills its record whole or raises a reply error and leaves
// it as it was, and a row index names entries of the list, each once.
#include <cstring>
#include <vector>

#include "core/UError.h"

// True when parse filled *record; traps when it raised anything but 0x40074 or 0x1000a, or changed
// the record before raising.
template <class Record, class Parse>
bool ReadsWholeOrNot(Parse parse, Record* record) {
    std::memset(static_cast<void*>(record), 0xA5, sizeof *record);
    Record before;
    std::memcpy(static_cast<void*>(&before), record, sizeof before);
    try {
        parse(record);
        return true;
    } catch (const SError& e) {
        if ((e.code != 0x40074 && e.code != 0x1000a) || std::memcmp(&before, record, sizeof before) != 0)
            __builtin_trap();
        return false;
    }
}

// rows indices below count, none twice; all of them when nothing was filtered out.
inline void CheckRowIndex(const u32* index, u32 rows, u32 count, bool unfiltered) {
    std::vector<bool> seen(count);
    for (u32 r = 0; r < rows; ++r) {
        if (index[r] >= count || seen[index[r]]) __builtin_trap();
        seen[index[r]] = true;
    }
    if (rows > count || (unfiltered && rows != count)) __builtin_trap();
}
