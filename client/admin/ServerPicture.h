#pragma once
// The server icon's picture record, as the "Server Icon" event and the server settings carry it:
// kind 1, width, height, bits per pixel (4 or 8), 0, palette entries − 1; the palette as red,
// green, blue triples, padded to a multiple of 4; then the rows, top first, each a multiple of 4
// bytes at 8 bits and the width rounded up to 8, halved, at 4 bits.
#include "core/Types.h"
#include "core/UMemory.h"
#include "platform/PixelRecords.h"

constexpr u8 kServerPictureKind = 1;
constexpr u32 kServerPictureHead = 6;
constexpr i32 kServerPictureMaxWidth = 152;    // what the encoder writes at most
constexpr i32 kServerPictureMaxHeight = 40;
constexpr u32 kServerPicturePalette = 256;     // entries of a decoded palette

// A decoded icon as the server connection keeps it: one block of the header, a palette of 256
// entries (black past the picture's own) and the pixels, which the header points at.
struct SServerIconBlock {
    SPixmap pixmap;
    SColor palette[kServerPicturePalette];
    // the pixel rows follow
};

// Bytes of one row at 4 or 8 bits.
u32 GetServerPictureRowBytes(u32 width, u32 depth);

// False unless the data holds a whole picture (at least 6 bytes, kind 1, width and height above 0,
// 4 or 8 bits, the palette part and every row). Fills the header (no transparency), writes the
// palette into header->colors, which must hold 256 entries (those past the picture's own are black),
// and points header->pixels at the rows inside the data.
bool DecodeServerPicture(SPixmap* header, const u8* data, u32 length);

// The decoded picture as one owned block, or null when it does not decode.
SServerIconBlock* NewServerIconBlock(const u8* data, u32 length);

// A new image port of the picture's size with the picture drawn into it.
SImagePort* NewServerPicturePort(const SPixmap* picture);

// The record of the image's top-left part of at most 152 x 40 pixels, or null for no image or no
// colour. The image's transparency bytes over that part are cleared first (a server icon is opaque).
// Up to 16 colours are stored at 4 bits, more at 8.
UMemory::Owned<u8> EncodeServerPicture(SImagePort* image, u32* length);
