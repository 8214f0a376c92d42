#pragma once
// SColor: one 32-bit colour whose bytes in memory are A, R, G, B. A is a transparency amount:
// 0 opaque, 255 invisible, between them a blend. Colours are built and taken apart only here, so
// the byte layout lives in one place.
#include <bit>

#include "core/Types.h"
#include "platform/PixelRecords.h"

static_assert(std::endian::native == std::endian::little,
              "SColor words assume a little-endian target (A in the low byte)");

namespace UColor {
constexpr SColor Make(u8 r, u8 g, u8 b, u8 a = 0) {
    return u32(a) | (u32(r) << 8) | (u32(g) << 16) | (u32(b) << 24);
}
constexpr u8 Alpha(SColor c) { return u8(c); }
constexpr u8 Red(SColor c) { return u8(c >> 8); }
constexpr u8 Green(SColor c) { return u8(c >> 16); }
constexpr u8 Blue(SColor c) { return u8(c >> 24); }
constexpr SColor WithAlpha(SColor c, u8 a) { return (c & ~u32(0xFF)) | a; }
constexpr SColor Reversed(SColor c) { return __builtin_bswap32(c); }  // B, G, R, A in memory

// x1R5G5B5: bit 15 unused, R in bits 10-14, G in 5-9, B in 0-4.
constexpr u16 To555(SColor c) {
    return u16(((Red(c) >> 3) << 10) | ((Green(c) >> 3) << 5) | (Blue(c) >> 3));
}
constexpr u8 Expand5(u32 c5) { return u8((c5 * 255 + 15) / 31); }
constexpr SColor From555(u32 v) {
    return Make(Expand5((v >> 10) & 31), Expand5((v >> 5) & 31), Expand5(v & 31));
}

constexpr SColor kBlack = Make(0, 0, 0);
constexpr SColor kWhite = Make(255, 255, 255);
}  // namespace UColor
