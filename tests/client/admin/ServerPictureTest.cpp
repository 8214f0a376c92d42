/*
 * Checks the server picture format in both directions: ports drawn in memory are encoded and
 * decoded again, and hand-laid bytes go to the decoder and to the icon block. A picture is a
 * 6-byte head, a palette of three bytes per colour, then rows of 4-bit or 8-bit indices, with the
 * palette part and each row padded to a multiple of 4. The caller lends the decoder a colour
 * array, while an icon block carries its own palette.
 */
#include "client/admin/ServerPicture.h"

#include <gtest/gtest.h>

#include "client/admin/AdminRecords.h"
#include "graphics/UColor.h"
#include "graphics/UImage.h"

namespace {

// A port of the given size in `colours` distinct colours, in vertical stripes.
struct Picture {
    SImagePort* port;
    Picture(i32 width, i32 height, u32 colours) : port(UImage::New(width, height)) {
        for (i32 y = 0; y < height; ++y)
            for (i32 x = 0; x < width; ++x) UImage::PutPixel(port, x, y, Colour(Index(x, y, width, colours)));
    }
    ~Picture() { UImage::Dispose(&port); }
    // Counts pixels in reading order, so every colour occurs once width * height reaches
    // `colours`: 8 x 4 gives 32 pixels for 30 colours.
    static u32 Index(i32 x, i32 y, i32 width, u32 colours) { return u32(x + y * width) % colours; }
    static SColor Colour(u32 i) { return UColor::Make(u8(i * 7), u8(255 - i), u8(i * 3 + 1)); }
};

// Alpha here counts transparency, so 0 means opaque; pixels read from a port are brought to it
// before they are compared.
SColor Opaque(u32 word) { return UColor::WithAlpha(word, 0); }

}  // namespace

TEST(ServerPicture, EncodesFourOrEightBitsByColourCount) {
    // Rows are padded too: 5 pixels at 4 bits need 3 bytes and take 4.
    struct Case {
        i32 width, height;
        u32 colours, depth, paletteEnd, rowBytes;
    } cases[] = {
        {152, 40, 16, 4, 56, 76},     // 6 + 48 = 54, padded to 56
        {152, 40, 17, 8, 60, 152},    // 6 + 51 = 57, padded to 60
        {5, 3, 2, 4, 12, 4},
        {8, 4, 30, 8, 96, 8},
        {400, 100, 3, 4, 16, 76},     // cut to the top-left 152 x 40
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.colours);
        Picture picture(c.width, c.height, c.colours);
        u32 length = 0;
        UMemory::Owned<u8> bytes = EncodeServerPicture(picture.port, &length);
        ASSERT_TRUE(bytes);
        const u8* b = bytes.get();
        const i32 w = std::min(c.width, kServerPictureMaxWidth), h = std::min(c.height, kServerPictureMaxHeight);
        EXPECT_EQ(b[0], 1);
        EXPECT_EQ(b[1], w);
        EXPECT_EQ(b[2], h);
        EXPECT_EQ(b[3], c.depth);
        EXPECT_EQ(b[4], 0);
        // The colour count is stored less one, which lets a single byte express 1 to 256.
        EXPECT_EQ(b[5] + 1u, c.colours);
        EXPECT_EQ(length, c.paletteEnd + u32(h) * c.rowBytes);
        EXPECT_EQ(GetServerPictureRowBytes(u32(w), c.depth), c.rowBytes);

        // Decoded, every pixel is the original's colour.
        SColor palette[kServerPicturePalette];
        SPixmap decoded{};
        decoded.colors = palette;
        ASSERT_TRUE(DecodeServerPicture(&decoded, b, length));
        SImagePort* back = NewServerPicturePort(&decoded);
        // The expected index uses the uncut width, since the stripes were drawn with it: in the
        // 400-wide picture pixel (0, 7) is 2800 % 3 = 1, where 152 would give 1064 % 3 = 2.
        for (i32 y = 0; y < h; y += 7)
            for (i32 x = 0; x < w; ++x) ASSERT_EQ(Opaque(UImage::GetPixel(back, x, y)), Picture::Colour(Picture::Index(x, y, c.width, c.colours)));
        UImage::Dispose(&back);
    }
}

TEST(ServerPicture, ClearsTheTransparencyItEncodes) {
    Picture picture(10, 10, 2);
    const SRect all{0, 0, 10, 10};
    UImage::SetRectTransparency(picture.port, &all, 200);
    u32 length = 0;
    UMemory::Owned<u8> bytes = EncodeServerPicture(picture.port, &length);
    ASSERT_TRUE(bytes);
    // The encoder clears the transparency in the caller's own port, not just in the bytes it
    // returns.
    EXPECT_EQ(UColor::Alpha(UImage::GetPixel(picture.port, 3, 3)), 0);
    EXPECT_EQ(bytes.get()[5], 1);   // two colours, not two per transparency
    EXPECT_FALSE(EncodeServerPicture(nullptr, &length));
    EXPECT_EQ(length, 0u);
}

TEST(ServerPicture, DecodesOnlyWholePictures) {
    // Width 5, height 2, 8 bits, 2 entries: palette part 12, rows of 8.
    Bytes good;
    good.U8(1).U8(5).U8(2).U8(8).U8(0).U8(1).U8(255).U8(0).U8(0).U8(0).U8(0).U8(255).Zeros(16);
    // Each row overwrites the byte `at` with `value` and passes only `length` bytes. Index 5 set
    // to 255 claims 256 colours, so the palette would end at 6 + 768, far past 28. At 4 bits a row
    // shrinks to 4 bytes, so 12 + 2 * 4 = 20 is enough.
    struct Case {
        const char* what;
        size_t at;
        u8 value;
        u32 length;
        bool ok;
    } cases[] = {
        {"whole", 0, 1, 28, true},
        {"short rows", 0, 1, 27, false},
        {"under 6 bytes", 0, 1, 5, false},
        {"kind 2", 0, 2, 28, false},
        {"width 0", 1, 0, 28, false},
        {"height 0", 2, 0, 28, false},
        {"3 bits", 3, 3, 28, false},
        {"palette past the end", 5, 255, 28, false},
        {"4 bits needs fewer rows", 3, 4, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> b = good;
        b[c.at] = c.value;
        SColor palette[kServerPicturePalette];
        SPixmap p{};
        p.colors = palette;
        EXPECT_EQ(DecodeServerPicture(&p, b.data(), c.length), c.ok);
        SServerIconBlock* block = NewServerIconBlock(b.data(), c.length);
        EXPECT_EQ(block != nullptr, c.ok);
        UMemory::Free(&block);
    }
}

TEST(ServerPicture, IndicesPastThePaletteReadBlack) {
    // 4 x 1 at 8 bits with two entries (red, green); pixels 0, 1, 2, 200.
    Bytes b;
    b.U8(1).U8(4).U8(1).U8(8).U8(0).U8(1).U8(255).U8(0).U8(0).U8(0).U8(255).U8(0);
    b.U8(0).U8(1).U8(2).U8(200);
    SServerIconBlock* block = NewServerIconBlock(b.data(), b.size());
    ASSERT_TRUE(block);
    EXPECT_EQ(block->pixmap.colors, block->palette);
    EXPECT_EQ(block->pixmap.depth, 8u);
    EXPECT_EQ(block->pixmap.colorCount, 2u);
    // Entries beyond the two supplied must be filled with black, because an 8-bit pixel can hold
    // an index such as 200 that no supplied colour covers.
    for (u32 i = 2; i < kServerPicturePalette; ++i) ASSERT_EQ(block->palette[i], UColor::kBlack);
    SImagePort* port = NewServerPicturePort(&block->pixmap);
    EXPECT_EQ(Opaque(UImage::GetPixel(port, 0, 0)), UColor::Make(255, 0, 0));
    EXPECT_EQ(Opaque(UImage::GetPixel(port, 1, 0)), UColor::Make(0, 255, 0));
    EXPECT_EQ(Opaque(UImage::GetPixel(port, 2, 0)), UColor::kBlack);
    EXPECT_EQ(Opaque(UImage::GetPixel(port, 3, 0)), UColor::kBlack);
    UImage::Dispose(&port);
    UMemory::Free(&block);
}

TEST(ServerPicture, ReadsFourBitRowsLeftPixelHigh) {
    // Width 3 at 4 bits: rows of 4 bytes; pixels 1, 0, 1.
    Bytes b;
    b.U8(1).U8(3).U8(1).U8(4).U8(0).U8(1).U8(0).U8(0).U8(0).U8(9).U8(9).U8(9);
    // The high half of a byte is the left pixel: 0x10 gives 1 then 0, and the second 0x10 gives
    // pixel 2 while its low half is unused. With the halves swapped the row would read 0, 1, 0.
    b.U8(0x10).U8(0x10).U8(0).U8(0);
    SServerIconBlock* block = NewServerIconBlock(b.data(), b.size());
    ASSERT_TRUE(block);
    EXPECT_EQ(block->pixmap.rowBytes, 4u);
    SImagePort* port = NewServerPicturePort(&block->pixmap);
    EXPECT_EQ(Opaque(UImage::GetPixel(port, 0, 0)), UColor::Make(9, 9, 9));
    EXPECT_EQ(Opaque(UImage::GetPixel(port, 1, 0)), UColor::Make(0, 0, 0));
    EXPECT_EQ(Opaque(UImage::GetPixel(port, 2, 0)), UColor::Make(9, 9, 9));
    UImage::Dispose(&port);
    UMemory::Free(&block);
}
