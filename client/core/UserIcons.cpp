/*
 * Converts between the packed icon bytes and an indexed pixmap, in both directions. Decoding
 * checks kind and length before it touches the pixmap, then reads palette and pixels in order.
 * Encoding works on a 32 by 32 copy of the image, builds a palette from it, and picks the pixel
 * depth from the number of colours found. Both directions take the pixel byte count from the same
 * helper, so they agree on the layout.
 */
#include "client/core/UserIcons.h"

#include <cstring>

#include "core/UMemory.h"
#include "core/UWire.h"
#include "graphics/UColor.h"
#include "graphics/UImage.h"

namespace {

constexpr u32 kSide = 32;
constexpr u32 kMaxColours = 256;

u32 PixelBytesOf(u8 kind) { return kind <= 2 ? 512 : 1024; }

}  // namespace

bool DecodeUserIcon(SPixmap* pixmap, const u8* bytes, u32 length) {
    if (!pixmap || !pixmap->colors || !bytes || length < 2) return false;
    const u8 kind = bytes[0];
    if (kind < 1 || kind > 4) return false;
    const u32 colours = u32(bytes[1]) + 1;
    const u32 pixelBytes = PixelBytesOf(kind);
    // The full size is known from the first two bytes, so one test covers the reads below: kind 1
    // with 16 colours needs 2 + 48 + 512 = 562 bytes.
    if (length < 2 + 3 * colours + pixelBytes) return false;
    UWire::Reader in(bytes, length);
    in.Skip(2);
    for (u32 i = 0; i < kMaxColours; ++i) {
        if (i < colours) {
            const u8* rgb = in.Bytes(3);
            pixmap->colors[i] = UColor::Make(rgb[0], rgb[1], rgb[2]);
        } else {
            pixmap->colors[i] = 0;
        }
    }
    const u8* pixels = in.Bytes(pixelBytes);
    // With no store of its own the pixmap borrows from bytes, which must then outlive it.
    if (pixmap->pixels) std::memcpy(pixmap->pixels, pixels, pixelBytes);
    else pixmap->pixels = const_cast<u8*>(pixels);
    pixmap->width = kSide;
    pixmap->height = kSide;
    pixmap->depth = kind <= 2 ? 4 : 8;
    pixmap->rowBytes = pixelBytes / kSide;
    pixmap->colorCount = colours;
    pixmap->flags = 0;
    return true;
}

u32 EncodeUserIcon(const SImagePort* image, u8* out, u32 capacity) {
    if (!image || !out) return 0;
    // Always a copy: the caller's image keeps its size and transparency.
    SImagePort* icon = UImage::New(kSide, kSide);
    UMemory::Guard dispose([&] { UImage::Dispose(&icon); });
    UImage::FillAll(icon, UColor::kWhite);
    i32 width = 0, height = 0;
    UImage::GetSize(image, &width, &height);
    const SPoint origin = {0, 0};
    UImage::CopyImage(icon, &origin, image, &origin, width < i32(kSide) ? width : i32(kSide),
                      height < i32(kSide) ? height : i32(kSide));
    const SRect all = {0, 0, i32(kSide), i32(kSide)};
    UImage::SetRectTransparency(icon, &all, 0);

    SColor palette[kMaxColours];
    const u32 colours = UImage::BuildPalette(icon, &all, palette, kMaxColours);
    if (!colours) return 0;
    const u8 kind = colours <= 16 ? 1 : 3;
    const u32 pixelBytes = PixelBytesOf(kind);
    const u32 total = 2 + 3 * colours + pixelBytes;
    // Nothing has been written to out before this test.
    if (total > capacity) return 0;
    UWire::Writer w(out, capacity);
    w.U8(kind);
    w.U8(u8(colours - 1));
    for (u32 i = 0; i < colours; ++i) {
        w.U8(UColor::Red(palette[i]));
        w.U8(UColor::Green(palette[i]));
        w.U8(UColor::Blue(palette[i]));
    }
    // The pixmap points into out just behind the palette, so the pixels are written in place.
    SPixmap indexed = {i32(kSide), i32(kSide), kind == 1 ? 4u : 8u, pixelBytes / kSide, colours, 0, w.Here(), palette};
    std::memset(indexed.pixels, 0, pixelBytes);
    UImage::CopyToIndexedPixmap(&indexed, &origin, icon, &origin, kSide, kSide);
    return total;
}
