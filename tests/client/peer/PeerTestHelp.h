#pragma once
// Bytes of the remote display and console records, built in the tests as the peers would send them.
#include <initializer_list>
#include <vector>

#include "core/Types.h"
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
