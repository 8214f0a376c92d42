// The user icon's bytes: what decodes and what does not, the palette store past the icon's own
// colours, and the encoder's kinds, sizes, crop, white padding and dropped transparency, checked
// by decoding what it wrote.
#include "client/core/UserIcons.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/UColor.h"
#include "graphics/UImage.h"

namespace {

// Lays the bytes out in the order the decoder reads them: the kind, the colour count less one,
// three bytes for each colour, then the pixels. Storing the count less one lets 256 fit in a byte,
// so colours must be from 1 to 256. Icon(1, 2, 512) gives 2 + 6 + 512 = 520 bytes.
std::vector<u8> Icon(u8 kind, u32 colours, u32 pixelBytes) {
    std::vector<u8> b = {kind, u8(colours - 1)};
    for (u32 i = 0; i < colours; ++i) b.insert(b.end(), {u8(i), u8(2 * i), u8(255 - i)});
    for (u32 i = 0; i < pixelBytes; ++i) b.push_back(u8(i * 7));
    return b;
}

// The pixmap points at the arrays of the same object, so a Decoded must stay where it is: a copy's
// pixmap would still write into the first one's arrays. 1024 bytes hold 32 x 32 pixels at one byte
// each.
struct Decoded {
    SColor colours[256];
    u8 pixels[1024];
    SPixmap pixmap = {};
    Decoded() {
        // A value that is neither zero nor a palette colour used here, so entries left alone can
        // be told from entries set to zero.
        for (SColor& c : colours) c = 0x11111111;
        pixmap.pixels = pixels;
        pixmap.colors = colours;
    }
};

TEST(UserIcon, DecodeAcceptsTheFourKindsAtTheirSizes) {
    struct Case {
        const char* what;
        u8 kind;
        u32 colours;
        u32 pixelBytes;   // given
        i32 cut;          // bytes taken off the end
        bool ok;
        u32 depth;
    };
    // At 32 x 32, four bits a pixel take 512 bytes and eight bits take 1024, which is why kind 3
    // with 512 is refused. Bytes beyond the needed size are accepted.
    const Case cases[] = {
        {"kind 1, one colour", 1, 1, 512, 0, true, 4},
        {"kind 1, one byte fewer", 1, 1, 512, 1, false, 0},
        {"kind 2", 2, 16, 512, 0, true, 4},
        {"kind 3", 3, 17, 1024, 0, true, 8},
        {"kind 4, 256 colours", 4, 256, 1024, 0, true, 8},
        {"kind 3 with 4-bit pixels", 3, 2, 512, 0, false, 0},
        {"kind 0", 0, 1, 1024, 0, false, 0},
        {"kind 5", 5, 1, 1024, 0, false, 0},
        {"kind 1 with bytes after it", 1, 3, 600, 0, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> b = Icon(c.kind, c.colours, c.pixelBytes);
        b.resize(b.size() - size_t(c.cut));
        Decoded d;
        ASSERT_EQ(DecodeUserIcon(&d.pixmap, b.data(), u32(b.size())), c.ok);
        // A refusal must leave the target as it was: no width set and the first colour still the
        // filler.
        if (!c.ok) {
            EXPECT_EQ(d.pixmap.width, 0);
            EXPECT_EQ(d.colours[0], 0x11111111u);
            continue;
        }
        EXPECT_EQ(d.pixmap.width, 32);
        EXPECT_EQ(d.pixmap.height, 32);
        EXPECT_EQ(d.pixmap.depth, c.depth);
        EXPECT_EQ(d.pixmap.rowBytes, c.depth == 4 ? 16u : 32u);
        EXPECT_EQ(d.pixmap.colorCount, c.colours);
        EXPECT_EQ(d.pixmap.pixels, d.pixels);
        const u32 last = c.colours - 1;
        // The last colour shows that the whole palette was read. With 17 colours it is number 16,
        // which is 16, 32, 239; with 256 the doubled value wraps from 510 to 254.
        EXPECT_EQ(d.colours[last], UColor::Make(u8(last), u8(2 * last), u8(255 - last)));
        // The store past the palette is zero, so a pixel value past it draws black.
        for (u32 i = c.colours; i < 256; ++i) ASSERT_EQ(d.colours[i], 0u) << i;
        EXPECT_EQ(d.pixels[5], u8(5 * 7));
    }
    Decoded d;
    EXPECT_FALSE(DecodeUserIcon(&d.pixmap, nullptr, 600));
    // A header alone: it announces one colour, but neither the colour nor the pixels follow.
    const u8 two[] = {1, 0};
    EXPECT_FALSE(DecodeUserIcon(&d.pixmap, two, 2));
}

TEST(UserIcon, WithoutPixelStoreThePixmapPointsIntoTheBytes) {
    const std::vector<u8> b = Icon(1, 2, 512);
    Decoded d;
    d.pixmap.pixels = nullptr;
    ASSERT_TRUE(DecodeUserIcon(&d.pixmap, b.data(), u32(b.size())));
    // The pixels begin after the 2 header bytes and the 2 x 3 palette bytes, at offset 8. The
    // bytes must therefore outlive the pixmap.
    EXPECT_EQ(d.pixmap.pixels, b.data() + 2 + 6);
}

// An image of w x h whose pixel (x, y) is colour((x + y * w) mod n), with the given A byte.
SImagePort* Pattern(i32 w, i32 h, u32 n, u8 alpha) {
    SImagePort* p = UImage::New(w, h);
    for (i32 y = 0; y < h; ++y)
        for (i32 x = 0; x < w; ++x) {
            const u32 k = u32(x + y * w) % n;
            // Red takes the low 8 bits of k and green the bits above, so values up to 1023 stay
            // distinct: 0 gives green 10, while 256 gives red 0 again but green 74.
            UImage::PutPixel(p, x, y, UColor::Make(u8(k), u8((k >> 8) * 64 + 10), 200, alpha));
        }
    return p;
}

SColor Pixel(const SPixmap& p, i32 x, i32 y) {
    const u8* row = p.pixels + size_t(y) * p.rowBytes;
    // Two pixels share a byte at depth 4, the even x in the high half: x = 5 reads the low half of
    // byte 2.
    const u32 v = p.depth == 4 ? (x & 1 ? row[x / 2] & 0xF : row[x / 2] >> 4) : row[x];
    return p.colors[v];
}

TEST(UserIcon, EncodeWritesTheKindItsColoursNeed) {
    struct Case {
        const char* what;
        i32 w, h;
        u32 colours;
        u8 alpha;
        u32 length;
        u8 kind;
    };
    // A length of 0 means that it is not checked. The others are header, palette and pixels: 17
    // colours need 2 + 51 + 1024 = 1077 bytes.
    const Case cases[] = {
        {"16 colours", 32, 32, 16, 0, 2 + 48 + 512, 1},
        {"17 colours", 32, 32, 17, 0, 2 + 51 + 1024, 3},
        {"one colour", 32, 32, 1, 0, 2 + 3 + 512, 1},
        {"transparency dropped", 32, 32, 4, 200, 2 + 12 + 512, 1},
        {"40 x 40 cropped", 40, 40, 3, 0, 0, 1},
        {"20 x 20 padded white", 20, 20, 3, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SImagePort* image = Pattern(c.w, c.h, c.colours, c.alpha);
        u8 out[kUserIconMaxBytes + 6];
        const u32 n = EncodeUserIcon(image, out, sizeof out);
        if (c.length) {
            EXPECT_EQ(n, c.length);
        }
        ASSERT_GT(n, 0u);
        EXPECT_EQ(out[0], c.kind);
        Decoded d;
        ASSERT_TRUE(DecodeUserIcon(&d.pixmap, out, n));
        for (i32 y = 0; y < 32; ++y)
            for (i32 x = 0; x < 32; ++x) {
                // Where the source has no pixel the icon must be white; elsewhere it is the
                // source's colour with its A byte set to 0.
                SColor want = UColor::kWhite;
                if (x < c.w && y < c.h) want = UColor::WithAlpha(UImage::GetPixel(image, x, y), 0);
                ASSERT_EQ(Pixel(d.pixmap, x, y), want) << x << "," << y;
            }
        // The source keeps its own size and transparency.
        i32 w = 0, h = 0;
        UImage::GetSize(image, &w, &h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(UColor::Alpha(UImage::GetPixel(image, 0, 0)), c.alpha);
        UImage::Dispose(&image);
    }
}

TEST(UserIcon, EncodeFailsWhenTheBufferIsTooSmall) {
    SImagePort* image = Pattern(32, 32, 17, 0);
    u8 out[kUserIconMaxBytes];
    // One byte short of the 1077 needed gives 0, and exactly 1077 succeeds.
    EXPECT_EQ(EncodeUserIcon(image, out, 2 + 51 + 1024 - 1), 0u);
    EXPECT_EQ(EncodeUserIcon(image, out, 2 + 51 + 1024), 2u + 51 + 1024);
    EXPECT_EQ(EncodeUserIcon(nullptr, out, sizeof out), 0u);
    UImage::Dispose(&image);
    // More colours than a palette holds still fit 256 entries.
    SImagePort* many = Pattern(32, 32, 1024, 0);
    const u32 n = EncodeUserIcon(many, out, sizeof out);
    EXPECT_EQ(out[0], 3);
    // The encoder chooses how many entries it keeps, so the expected length is worked out from the
    // count it stored in byte 1.
    EXPECT_EQ(n, 2u + 3 * (u32(out[1]) + 1) + 1024);
    UImage::Dispose(&many);
}

}  // namespace
