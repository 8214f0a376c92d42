#pragma once
// "%IKN" icon data: several images of one icon at different sizes and depths; validation, choosing
// the entry that fits a rectangle, and decoding an entry's pixels.
//
// Layout (big-endian): "%IKN", u16 version 1, u8 0, u8 entry count, then count 12-byte entries
// {u16 width, u16 height, u8 flags, u8 bits, u8 palette count - 1, u8 transparent index, u32 data
// offset}. An entry's data is its palette (00 RR GG BB words; for 24 bits only with flag bit 0), a
// mask plane when the low five flag bits are exactly 2, 4 or 8, then the pixel rows, top first,
// each padded to 32 bits. Reading never raises: bad data answers false or null; decoding reports
// bad entries through its flag and drawing skips them. Only writing raises.
#include "core/Types.h"
#include "core/URect.h"
#include "graphics/UImage.h"

// One entry in its stored form, read in place.
struct SIconEntry {
    u8 width[2];
    u8 height[2];
    u8 flags;             // bit 0: a transparent colour is given
    u8 bits;              // 1, 2, 4, 8 or 24
    u8 paletteLast;       // palette entry count - 1
    u8 transparentIndex;
    u8 offset[4];         // of the entry's data, from the start of the file
};
static_assert(sizeof(SIconEntry) == 12);

// What decoding reports besides the pixels.
struct SIconImage {
    u32 width, height;
    bool hasTransparent;
    u8 transparentColor[4];  // A, R, G, B, as the pixels
};

namespace UIconFile {
constexpr u32 kMagic = FourCC("%IKN");
constexpr u32 kMaxSide = 16384;
// Icons come from servers: decoding stops at 16 M pixels (64 MiB of colours), well above any icon.
constexpr u64 kMaxDecodePixels = u64(4096) * 4096;
constexpr u32 kMaxEntries = 255;

// Drawing flags, shared with theme pictures: the low 16 bits align the entry in the rect.
// The alignment bits are those of URect::Align.
constexpr u32 kAlignLeft = 0x01, kAlignTop = 0x02, kAlignRight = 0x04, kAlignBottom = 0x08;
constexpr u32 kAlignCenterH = 0x10, kAlignCenterV = 0x20, kAlignInsideH = 0x40, kAlignInsideV = 0x80;
constexpr u32 kDrawFade = 0x10000;
constexpr u32 kDrawDim = 0x20000;
constexpr u32 kDrawMix = 0x40000;      // with the effect colour
constexpr u32 kDrawTint = 0x80000;     // with the effect colour
constexpr u32 kDrawShape = 0x100000;   // a white-then-black entry: its black pixels in the tint colour

// Header and every entry valid; *total (when given) = 8 + 12 × count + the entries' data sizes, or 0.
bool Validate(const void* data, u32 size, u64* total);
const SIconEntry* GetEntry(const void* data, u32 size, u32 index);  // null past the count or for a bad header
bool IsEntryValid(const SIconEntry* entry, const void* data, u32 size);
const SIconEntry* FindBestEntry(const void* data, u32 size, const SRect* rect);  // null when none
bool GetBestSize(const void* data, u32 size, const SRect* rect, u32* width, u32* height);

// Bytes DecodeColors needs for the entry (4 per pixel, computed in 64 bits), 0 for an invalid
// entry or one above kMaxDecodePixels.
u64 GetDecodedSize(const SIconEntry* entry, const void* data, u32 size);
// Writes width × height colours, rows top first, each pixel the four bytes A, R, G, B (an index
// past the palette reads as colour 0). False, with *badEntry set, for an entry GetDecodedSize
// refuses or a buffer too small; a transparent index outside the palette sets *badEntry but still
// decodes.
bool DecodeColors(const SIconEntry* entry, const void* data, u32 size, u8* out, u64 capacity, SIconImage* info,
                  bool* badEntry);

// A new port holding the entry's pixels (A = 0), its transparent colour set from flag bit 0; null
// with *badEntry set for an invalid or oversized entry. A transparent index outside the palette
// sets *badEntry but still gives the port.
SImagePort* DecodeEntry(const SIconEntry* entry, const void* data, u32 size, bool* badEntry);
// Decodes the first (at most maximum) entries in order into ports[]; returns how many were made.
u32 DecodeAll(const void* data, u32 size, u32 unused, SImagePort** ports, u32 maximum, bool* badEntry);
// Entry index, or -1 for the best entry for the rect; a null port or rect draws nothing.
void Draw(const void* data, u32 size, i32 index, SImagePort* port, const SRect* rect, u32 flags, SColor effect,
          SColor tint);
// Pixels stored plainly (no blending) inside the port's clip; with flag bit 0 the transparent
// index (24 bits: the colour of the first palette word) is left out.
void DrawEntry(const SIconEntry* entry, const void* data, u32 size, SImagePort* port, const SRect* rect, u32 flags,
               SColor effect, SColor tint);
// New "%IKN" data (one UMemory block, the caller frees it) of the ports, each at the smallest
// depth its colours allow; more than 255 ports or a side above 16384 raise 0x1000e.
u8* Write(SImagePort* const* ports, u32 count, u32 unused, u32* size);
}  // namespace UIconFile
