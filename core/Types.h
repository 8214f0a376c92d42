#pragma once
// Fixed-width integer names used everywhere, and the few record types every module shares.
#include <cstddef>
#include <cstdint>

using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;
using u64 = uint64_t;
using i8 = int8_t;
using i16 = int16_t;
using i32 = int32_t;
using i64 = int64_t;
using f64 = double;
using uptr = uintptr_t;

// One length byte and at most 255 bytes of UTF-8 text, no terminator.
struct SPString {
    u8 len;
    u8 text[255];
};

// A four-character code: four ASCII letters packed big-endian into a word.
constexpr u32 FourCC(const char (&s)[5]) {
    return (u32(u8(s[0])) << 24) | (u32(u8(s[1])) << 16) | (u32(u8(s[2])) << 8) | u32(u8(s[3]));
}

// A module tag: one to three capital letters packed right-aligned, the first letter highest.
constexpr u32 ModuleTag(const char* s) {
    u32 v = 0;
    for (int i = 0; i < 3 && s[i]; ++i) v = (v << 8) | u8(s[i]);
    return v;
}
