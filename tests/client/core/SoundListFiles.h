#pragma once
// Sound list files for tests: sox's PCM of a tone, wrapped as a "%SND" block, and sound lists of such
// blocks in chosen slots.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/UWire.h"
#include "platform/TempFolder.h"

namespace ZqwSoundListTest {

using Bytes = std::vector<u8>;

// Signed 16-bit big-endian mono PCM of a tone, made by sox.
inline Bytes SoxTone(const TempFolder& folder, u32 rate, u32 hertz, const char* seconds = "0.05") {
    const std::string raw = folder / ("tone" + std::to_string(hertz) + ".raw");
    const std::string command = "sox -q -n -r " + std::to_string(rate) +
                                " -b 16 -c 1 -e signed-integer -B -t raw '" + raw + "' synth " + seconds + " sine " +
                                std::to_string(hertz);
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(raw, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A "%SND" block around signed PCM: 48-byte header, no texts.
inline Bytes SndBlock(const Bytes& pcm, u32 rate, u8 channels = 1, u8 bits = 16) {
    Bytes b(48, 0);
    std::memcpy(b.data(), "%SND", 4);
    UWire::PutU16(b.data() + 4, 1);
    b[6] = channels;
    b[7] = bits;
    UWire::PutU32(b.data() + 8, rate);
    UWire::PutU32(b.data() + 12, u32(pcm.size() / (bits / 8)));
    UWire::PutU32(b.data() + 20, u32(pcm.size()));
    UWire::PutU16(b.data() + 40, 48);
    b.insert(b.end(), pcm.begin(), pcm.end());
    return b;
}

// A sound list: the 376-byte head and the blocks, each slot's offset set where its block lands.
inline Bytes SoundList(const std::vector<std::pair<u32, Bytes>>& sounds) {
    Bytes b(376, 0);
    std::memcpy(b.data(), "%ZQWSNDL", 8);
    UWire::PutU16(b.data() + 8, 1);
    for (const auto& s : sounds) {
        UWire::PutU32(b.data() + 184 + 4 * s.first, u32(b.size()));
        b.insert(b.end(), s.second.begin(), s.second.end());
    }
    return b;
}

inline void WriteFile(const std::string& path, const Bytes& b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

}  // namespace ZqwSoundListTest
