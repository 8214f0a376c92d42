/*
 * Converts server pictures between their byte record and pixmaps or image ports.
 * DecodeServerPicture checks a record and describes it without copying the pixels;
 * NewServerIconBlock turns that view into a block of its own, and NewServerPicturePort draws it
 * into a port. EncodeServerPicture goes the other way. Both directions take palette padding and
 * row length from the same two helpers, so they agree on where the pixels start.
 */
#include "client/admin/ServerPicture.h"

#include <algorithm>
#include <cstring>

#include "core/UWire.h"
#include "graphics/UColor.h"
#include "graphics/UImage.h"

namespace {

constexpr u32 kTag = ModuleTag("SPC");

u32 RoundUp4(u32 n) { return (n + 3u) & ~3u; }
// The offset of the first pixel row. For 16 entries, 6 + 48 = 54 is rounded up to 56.
u32 PaletteEnd(u32 entries) { return RoundUp4(kServerPictureHead + 3u * entries); }

}  // namespace

u32 GetServerPictureRowBytes(u32 width, u32 depth) {
    // A width of 10 takes 16 / 2 = 8 bytes at 4 bits and 12 bytes at 8 bits.
    return depth == 4 ? ((width + 7u) & ~7u) / 2u : RoundUp4(width);
}

bool DecodeServerPicture(SPixmap* header, const u8* data, u32 length) {
    if (!header || !header->colors || !data || length < kServerPictureHead) return false;
    const u8 kind = data[0], width = data[1], height = data[2], depth = data[3];
    // The byte holds one less than the count, so 0 to 255 stands for 1 to 256 entries.
    const u32 entries = u32(data[5]) + 1u;
    if (kind != kServerPictureKind || width == 0 || height == 0 || (depth != 4 && depth != 8)) return false;
    const u32 rowBytes = GetServerPictureRowBytes(width, depth);
    const u64 need = u64(PaletteEnd(entries)) + u64(height) * rowBytes;
    // Checked before anything is written to the header. A picture of 32 by 32 with 8 bits and 256
    // entries needs 776 + 1024 = 1800 bytes; longer data is accepted.
    if (need > length) return false;

    UWire::Reader in(data, length, kTag);
    in.Skip(kServerPictureHead);
    SColor* palette = header->colors;
    // Filling the rest with black gives each possible 8-bit pixel value a defined colour, even
    // when the record brings fewer entries.
    for (u32 i = 0; i < kServerPicturePalette; ++i) palette[i] = UColor::kBlack;
    for (u32 i = 0; i < entries; ++i) {
        const u8 r = in.U8(), g = in.U8(), b = in.U8();
        palette[i] = UColor::Make(r, g, b);
    }
    header->width = width;
    header->height = height;
    header->depth = depth;
    header->rowBytes = rowBytes;
    header->colorCount = entries;
    header->flags = 0;
    // The rows are not copied, so the data must outlive the header, and nobody may write through
    // this pointer.
    header->pixels = const_cast<u8*>(data + PaletteEnd(entries));
    return true;
}

SServerIconBlock* NewServerIconBlock(const u8* data, u32 length) {
    SColor palette[kServerPicturePalette];
    SPixmap picture{};
    picture.colors = palette;
    if (!DecodeServerPicture(&picture, data, length)) return nullptr;
    const u32 pixelBytes = u32(picture.height) * picture.rowBytes;
    // Header, palette and pixels share one allocation, so one free releases them. Height is at
    // most 255 and a row at most 256 bytes, so the pixels take no more than 65280.
    auto* block = static_cast<SServerIconBlock*>(UMemory::Alloc(u32(sizeof(SServerIconBlock)) + pixelBytes));
    u8* pixels = reinterpret_cast<u8*>(block + 1);
    std::memcpy(pixels, picture.pixels, pixelBytes);
    std::memcpy(block->palette, palette, sizeof palette);
    // This copies pointers to the local palette and the caller's data too; the next two lines must
    // redirect them into the block.
    block->pixmap = picture;
    block->pixmap.colors = block->palette;
    block->pixmap.pixels = pixels;
    return block;
}

SImagePort* NewServerPicturePort(const SPixmap* picture) {
    SImagePort* port = UImage::New(picture->width, picture->height);
    UImage::DrawPixmap(port, nullptr, picture, nullptr, picture->width, picture->height);
    return port;
}

UMemory::Owned<u8> EncodeServerPicture(SImagePort* image, u32* length) {
    // Set first, so that the early returns below report a length of 0.
    if (length) *length = 0;
    if (!image) return nullptr;
    i32 width = 0, height = 0;
    UImage::GetSize(image, &width, &height);
    width = std::min(width, kServerPictureMaxWidth);
    height = std::min(height, kServerPictureMaxHeight);
    if (width <= 0 || height <= 0) return nullptr;
    const SRect part{0, 0, width, height};
    UImage::SetRectTransparency(image, &part, 0);

    SColor palette[kServerPicturePalette];
    const u32 entries = UImage::BuildPalette(image, &part, palette, kServerPicturePalette);
    if (entries == 0) return nullptr;
    const u32 depth = entries <= 16 ? 4 : 8;
    const u32 rowBytes = GetServerPictureRowBytes(u32(width), depth);
    const u32 paletteEnd = PaletteEnd(entries);
    // An image of 152 by 40 with 16 colours takes 56 + 40 * 76 = 3096 bytes.
    const u32 size = paletteEnd + u32(height) * rowBytes;

    UMemory::Owned<u8> out(static_cast<u8*>(UMemory::AllocClear(size)));
    UWire::Writer w(out.get(), size, kTag);
    w.U8(kServerPictureKind);
    w.U8(u8(width));
    w.U8(u8(height));
    w.U8(u8(depth));
    w.U8(0);
    w.U8(u8(entries - 1));
    for (u32 i = 0; i < entries; ++i) {
        w.U8(UColor::Red(palette[i]));
        w.U8(UColor::Green(palette[i]));
        w.U8(UColor::Blue(palette[i]));
    }
    SPixmap indexed{width, height, depth, rowBytes, entries, 0, out.get() + paletteEnd, palette};
    // The rows go straight into the output behind the palette, past what the writer has written.
    // Palette padding stays zero because the buffer was cleared.
    UImage::CopyToIndexedPixmap(&indexed, nullptr, image, nullptr, width, height);
    if (length) *length = size;
    return out;
}
