#pragma once
// The user icon: 32 x 32 pixels of 4 or 8 bits over a palette of up to 256 colours, as it travels
// in wire user records, in the identity sent to servers and peers and in the settings.
//   offset 0  kind: 1 or 2 = 4 bits per pixel, 3 or 4 = 8 bits per pixel
//          1  palette entries minus 1
//          2  the palette, R, G, B per entry
//          2 + 3n  the pixels: 32 rows of 16 bytes (first pixel in the high nibble) or of 32 bytes
#include "core/Types.h"
#include "platform/PixelRecords.h"

constexpr u32 kUserIconMaxBytes = 2 + 3 * 256 + 1024;   // 1794

// The icon into a pixmap whose colour store holds 256 entries: the palette is copied there and the
// entries past it are zeroed, so a pixel value past the palette draws black. A null pixel pointer
// is pointed at the pixels inside bytes, else the pixels are copied to it (1024 bytes of room).
// False, the pixmap untouched, for fewer bytes than the kind needs or a kind other than 1 to 4.
bool DecodeUserIcon(SPixmap* pixmap, const u8* bytes, u32 length);
// The top-left 32 x 32 pixels of the image on white, opaque, as an icon of kind 1 (up to 16
// colours) or 3: the length written, 0 when it does not fit the buffer or the image has no colours.
// The image itself is left as it was.
u32 EncodeUserIcon(const SImagePort* image, u8* out, u32 capacity);
