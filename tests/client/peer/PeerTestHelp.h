#pragma once
// Bytes of the remote display and console records, built in the tests as the peers would send them.
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "client/peer/DisplayProtocol.h"
#include "core/Types.h"
#include "graphics/UColor.h"
#include "platform/UWindowInput.h"

// Big-endian 16-bit words.
inline std::vector<u8> Words(std::initializer_list<u32> words) {
    std::vector<u8> out;
    for (u32 w : words) {
        out.push_back(u8(w >> 8));
        out.push_back(u8(w));
    }
    return out;
}

inline void Append(std::vector<u8>* out, const std::vector<u8>& more) { out->insert(out->end(), more.begin(), more.end()); }

inline SInputEvent MouseEvent(u32 kind, i32 x, i32 y, u8 button = 1, i16 wheel = 0, u8 release = 0) {
    SInputEvent e{};
    e.time = 0x123456789ull;
    e.kind = kind;
    e.modifiers = kModShift;
    e.x = x;
    e.y = y;
    e.button = button;
    e.wheelDelta = wheel;
    e.wheelRelease = release;
    return e;
}

inline SInputEvent KeyEvent(u32 kind, u32 character, u32 keyCode, u32 modifiers = 0) {
    SInputEvent e{};
    e.time = 0x100000042ull;
    e.kind = kind;
    e.modifiers = modifiers;
    e.character = character;
    e.keyCode = keyCode;
    return e;
}

// A binary PPM as the 555 pixels the display shows: each channel cut to five bits; the one value
// the protocol cannot carry (the marker) comes one lower, as the server sends it.
inline bool ReadPpm(const std::string& path, int* w, int* h, std::vector<u16>* pixels) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    if (!(in >> magic >> *w >> *h >> maxval) || magic != "P6" || maxval != 255) return false;
    in.get();
    std::vector<u8> rgb(size_t(*w) * size_t(*h) * 3);
    if (!in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()))) return false;
    pixels->resize(size_t(*w) * size_t(*h));
    for (size_t i = 0; i < pixels->size(); ++i) {
        const u16 p = UColor::To555(UColor::Make(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]));
        (*pixels)[i] = p == kDisplayUnchanged ? u16(p - 1) : p;
    }
    return true;
}
