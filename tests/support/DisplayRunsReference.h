#pragma once
// A plain decoder of the remote display's coded pixel stream, written apart from the client's to
// check it: it expands every form in full into a list of values (the marker kept as it is), then
// lays the list over the frame, leaving the marker's pixels alone.
#include <algorithm>
#include <vector>

#include "core/Types.h"

inline u32 ReferenceDecodeDisplayRuns(const u8* stream, u32 length, u16* pixels, u32 count) {
    std::vector<u16> words;
    for (u32 i = 0; i + 1 < length; i += 2) words.push_back(u16(stream[i] * 256 + stream[i + 1]));
    std::vector<u16> values;
    size_t i = 0;
    while (i < words.size() && values.size() < count) {
        const u16 w = words[i];
        if (w < 0x8000) {
            values.push_back(w);
            i += 1;
            continue;
        }
        if (i + 1 >= words.size()) break;
        const u16 n = words[i + 1];
        const u16 a = u16(w - 0x8000);
        if (n < 0x8000) {
            values.insert(values.end(), n, a);
            i += 2;
            continue;
        }
        if (i + 2 >= words.size()) break;
        const u16 q = words[i + 2];
        const u16 b = u16(q % 0x8000);
        const unsigned v = unsigned(n - 0x8000) + (q >= 0x8000 ? 0x8000u : 0u);
        const unsigned len = v / 4096, bits = v % 4096;
        if (len > 0) {
            for (unsigned k = 0; k < len; ++k) {
                const unsigned position = len - 1 - k;
                const bool second = position < 12 && ((bits >> position) & 1);
                values.push_back(second ? b : a);
            }
            i += 3;
            continue;
        }
        const size_t mapWords = (bits + 15) / 16;
        if (i + 3 + mapWords > words.size()) break;
        const u8* map = stream + 2 * (i + 3);
        for (unsigned k = 0; k < bits; ++k) values.push_back(((map[k / 8] >> (7 - k % 8)) & 1) ? b : a);
        i += 3 + mapWords;
    }
    const u32 passed = u32(std::min<size_t>(values.size(), count));
    for (u32 k = 0; k < passed; ++k)
        if (values[k] != 0x6C59) pixels[k] = values[k];
    return passed;
}
