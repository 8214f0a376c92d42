#pragma once
// The pixel records shared by the window system and the graphics layer: a colour word, a pixel
// buffer's header and an image port. They live here, in the lowest layer that reads them (the
// window system pushes pixel buffers and keeps clipboard pictures); their operations are the
// graphics layer's (UColor, UPixmap, UImage).
#include "core/Types.h"
#include "core/URect.h"

using SColor = u32;   // bytes in memory A, R, G, B (see graphics/UColor.h)

// The header of a pixel buffer; filled in place by its users, owns neither pointer.
// 1, 2 and 4 bits are packed leftmost pixel in the most significant bits; 1..8 bits are indices
// into colors; 16 bits is x1R5G5B5 in native word order; 24 bits is R, G, B; 32 bits is SColor.
struct SPixmap {
    i32 width;
    i32 height;
    u32 depth;
    u32 rowBytes;
    u32 colorCount;
    u32 flags;        // kPixmapReversed
    u8* pixels;
    SColor* colors;
};

constexpr u32 kPixmapReversed = 0x1;   // 32-bit pixels stored B, G, R, A

struct SImagePort {
    SPixmap pixmap;              // depth 32
    i32 originX;
    i32 originY;
    SRect clip;                  // buffer coordinates, right and bottom exclusive
    SColor pen;
    SColor transparentColor;     // set by icon decoding, read by icon writing
    u8 hasTransparentColor;
    u8 keepTransparency;         // an opaque SetPixelColor keeps the pixel's old A byte
    u32 magic;
};

constexpr u32 kImagePortMagic = 0xf4da120b;
