#pragma once
// Shared body of the sound-file fuzz targets: a reader and the conversion behind it accept or refuse
// any bytes without reading outside them.
#include <vector>

#include "core/UError.h"
#include "core/UMemory.h"
#include "graphics/USoundData.h"

using SoundDecoder = decltype(&USoundData::DecodeWav);

inline int FuzzSoundFile(SoundDecoder decode, const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    // A copy of the exact size, so that any read past the end is caught.
    std::vector<u8> bytes(data, data + size);
    u8 header[1024];
    u32 offset = 0, length = 0, flags = 0;
    try {
        u32 n = decode(bytes.data(), u32(size), u32(size), header, sizeof header, &offset, &length, &flags);
        if (n > sizeof header || offset > size || length > size - offset) __builtin_trap();
        u32 out = 0;
        u8* block = USoundData::ConvertFile(bytes.data(), u32(size), 0, &out);
        USoundData::ReadHeader(block, out, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        UMemory::Free(&block);
    } catch (const SError&) {
    }
    return 0;
}
