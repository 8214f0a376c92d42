/*
 * Tests the UPixmap functions by running them on small pixmaps built in memory and comparing
 * pixels, bytes, spans or plotted points with values worked out by hand or by a simpler reference.
 * Pix supplies storage and a header for the copy and raster tests: a test fills a source, runs the
 * function and reads the result back through Get or straight from the bytes. Lines, polygons and
 * flood fills report through callbacks instead, so small collectors record what they are handed.
 * The decoding test takes its expected pixels from ImageMagick and is skipped where that program
 * is not installed. Apart from gOrder, which its users must clear, tests share no changing state.
 */
#include "graphics/UPixmap.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/UError.h"
#include "ErrorCode.h"

namespace {
using UColor::Make;

// A pixmap with its own zeroed bytes and colour table.
struct Pix {
    // pm holds raw pointers into these two vectors, so neither may be resized after construction,
    // and a copied Pix would still point at the storage of the one it came from.
    std::vector<u8> bytes;
    std::vector<SColor> table;
    SPixmap pm{};
    Pix(i32 w, i32 h, u32 depth, std::vector<SColor> colors = {}, u32 extraRowBytes = 0) : table(std::move(colors)) {
        // Bytes per row are rounded up to whole bytes only, with no padding to 4: 11 pixels take 2
        // bytes at depth 1, 3 bytes at depth 2 and 6 bytes at depth 4. extraRowBytes adds a gap
        // after each row for tests that need an unusual row length.
        u32 rb = 0;
        switch (depth) {
            case 1: rb = (w + 7) / 8; break;
            case 2: rb = (w + 3) / 4; break;
            case 4: rb = (w + 1) / 2; break;
            default: rb = u32(w) * depth / 8; break;
        }
        rb += extraRowBytes;
        // Four spare zero bytes follow the last row. They belong to the vector, so tests that
        // compare whole bytes vectors compare them too.
        bytes.assign(size_t(rb) * h + 4, 0);
        pm = SPixmap{w, h, depth, rb, u32(table.size()), 0, bytes.data(), table.empty() ? nullptr : table.data()};
    }
    u32 Get(i32 x, i32 y) const { return UPixmap::GetPixelValue(&pm, x, y); }
    void Set(i32 x, i32 y, u32 v) {
        if (pm.depth < 8) {   // SetPixel leaves packed depths to the raster rules; write bits here
            u8* row = bytes.data() + size_t(y) * pm.rowBytes;
            // The leftmost pixel sits in the highest bits. At depth 2, x = 1 gives per = 4, shift
            // = (3 - 1) * 2 = 4 and mask = 3, so the pixel occupies bits 5 and 4 of byte 0, and
            // the other bits of that byte are kept.
            u32 per = 8 / pm.depth, shift = (per - 1 - x % per) * pm.depth, mask = (1u << pm.depth) - 1;
            row[x / per] = u8((row[x / per] & ~(mask << shift)) | ((v & mask) << shift));
        } else {
            UPixmap::SetPixel(&pm, x, y, v);
        }
    }
};

const SColor kRed = Make(255, 0, 0), kGreen = Make(0, 255, 0), kBlue = Make(0, 0, 255);
}  // namespace

// ----- conversion --------------------------------------------------------------------------------

TEST(PixmapConvert, IndexedToColourPadsMissingEntries) {
    // Four bits can name 16 entries but the table has 3, so source indices 3 to 15 point past its
    // end and have to come out as 0 instead of whatever follows the table in memory.
    Pix src(16, 1, 4, {kRed, kGreen, kBlue});
    for (i32 x = 0; x < 16; ++x) src.Set(x, 0, u32(x));
    Pix dst(16, 1, 32);
    UPixmap::CopyPixels(&dst.pm, nullptr, &src.pm, nullptr, 16, 1, nullptr);
    EXPECT_EQ(dst.Get(0, 0), kRed);
    EXPECT_EQ(dst.Get(1, 0), kGreen);
    EXPECT_EQ(dst.Get(2, 0), kBlue);
    for (i32 x = 3; x < 16; ++x) EXPECT_EQ(dst.Get(x, 0), 0u) << x;
}

// Sends each indexed depth to 32, 16 and 8 bits. The width of 11 leaves the last byte of a packed
// row partly used, and the second row starts one step further into the pattern, so a wrong row
// length or a missed partial byte shows up.
TEST(PixmapConvert, EveryIndexedDepthToEveryTarget) {
    const std::vector<SColor> colors = {Make(0, 0, 0), Make(255, 255, 255), Make(200, 10, 10), Make(10, 200, 10)};
    for (u32 depth : {1u, 2u, 4u, 8u}) {
        SCOPED_TRACE(depth);
        // Depth 1 can only name two entries, so it uses the first two colours; the deeper ones use
        // all four.
        const u32 n = std::min<u32>(4, 1u << depth);
        Pix src(11, 2, depth, std::vector<SColor>(colors.begin(), colors.begin() + n));
        for (i32 y = 0; y < 2; ++y)
            for (i32 x = 0; x < 11; ++x) src.Set(x, y, u32(x + y) % n);
        // d8 holds the same colours in reverse order, so a copy that merely moved indices would
        // fail: source index 0 must become 3, index 1 must become 2, and so on.
        Pix d32(11, 2, 32), d16(11, 2, 16), d8(11, 2, 8, {colors[3], colors[2], colors[1], colors[0]});
        UPixmap::CopyPixels(&d32.pm, nullptr, &src.pm, nullptr, 11, 2, nullptr);
        UPixmap::CopyPixels(&d16.pm, nullptr, &src.pm, nullptr, 11, 2, nullptr);
        UPixmap::CopyPixels(&d8.pm, nullptr, &src.pm, nullptr, 11, 2, nullptr);
        for (i32 y = 0; y < 2; ++y)
            for (i32 x = 0; x < 11; ++x) {
                const u32 i = u32(x + y) % n;
                ASSERT_EQ(d32.Get(x, y), colors[i]);
                ASSERT_EQ(d16.Get(x, y), UColor::To555(colors[i]));
                ASSERT_EQ(d8.Get(x, y), 3 - i);   // the reversed table's nearest entry
            }
    }
}

TEST(PixmapConvert, OneBitSourceStartsAtItsBit) {
    Pix src(16, 1, 1, {Make(0, 0, 0), Make(255, 255, 255)});
    src.bytes[0] = 0b00010110;   // bits 4..0 = 1, 0, 1, 1, 0
    Pix dst(8, 1, 8, {Make(0, 0, 0), Make(255, 255, 255)});
    // Filling with 9, which is no index in the source, makes a write outside the five target
    // columns visible.
    std::memset(dst.bytes.data(), 9, 8);
    // Five pixels are read from source x = 3, in the middle of a byte, and written from
    // destination x = 1. Columns 0, 6 and 7 must therefore still hold 9.
    SPoint sp{3, 0}, dp{1, 0};
    UPixmap::CopyPixels(&dst.pm, &dp, &src.pm, &sp, 5, 1, nullptr);
    const u8 expected[8] = {9, 1, 0, 1, 1, 0, 9, 9};
    EXPECT_EQ(0, std::memcmp(dst.bytes.data(), expected, 8));
}

TEST(PixmapConvert, EightToEightWithIdenticalTablesCopiesIndices) {
    const std::vector<SColor> t = {kRed, kGreen};
    Pix src(4, 1, 8, t), dst(4, 1, 8, t);
    // 7 and 200 lie beyond the two-entry table. With equal tables they must arrive unchanged,
    // which shows that the indices are copied without being looked up.
    const u8 idx[4] = {0, 1, 7, 200};
    std::memcpy(src.bytes.data(), idx, 4);
    UPixmap::CopyPixels(&dst.pm, nullptr, &src.pm, nullptr, 4, 1, nullptr);
    EXPECT_EQ(0, std::memcmp(dst.bytes.data(), idx, 4));
    // Different tables translate, and missing source entries go to index 0.
    Pix other(4, 1, 8, {kGreen, kRed});
    UPixmap::CopyPixels(&other.pm, nullptr, &src.pm, nullptr, 4, 1, nullptr);
    const u8 translated[4] = {1, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(other.bytes.data(), translated, 4));
}

TEST(PixmapConvert, PackedDestinationKeepsNeighbourBits) {
    Pix src(3, 1, 8, {Make(0, 0, 0), Make(255, 255, 255)});
    src.bytes[0] = 1;
    src.bytes[1] = 0;
    src.bytes[2] = 1;
    Pix dst(16, 1, 1, {Make(0, 0, 0), Make(255, 255, 255)});
    // One byte starts with all bits set and the other with all clear, so damage to neighbouring
    // pixels is seen in both directions as the three pixels cross the byte boundary.
    dst.bytes[0] = 0xFF;
    dst.bytes[1] = 0x00;
    SPoint dp{6, 0};
    UPixmap::CopyPixels(&dst.pm, &dp, &src.pm, nullptr, 3, 1, nullptr);
    EXPECT_EQ(dst.bytes[0], 0xFE);   // pixel 6 set, 7 cleared
    EXPECT_EQ(dst.bytes[1], 0x80);   // pixel 8 set
}

TEST(PixmapConvert, SixteenBitsRoundTripInOneOrder) {
    // One word order for 16-bit pixels everywhere: what SetPixel stores, GetPixelValue reads, and
    // the plain and keyed kernels agree on.
    Pix p16(4, 1, 16);
    const u16 words[4] = {0x7C00, 0x03E0, 0x001F, 0x1234};
    for (i32 x = 0; x < 4; ++x) UPixmap::SetPixel(&p16.pm, x, 0, words[x]);
    u16 native;
    // Pixel 3 starts at byte 6. Reading it with memcpy as a native u16 fixes the stored order to
    // the machine's own, which a round trip through SetPixel and GetPixelValue alone could not
    // show.
    std::memcpy(&native, p16.bytes.data() + 6, 2);
    EXPECT_EQ(native, 0x1234);
    for (i32 x = 0; x < 4; ++x) EXPECT_EQ(p16.Get(x, 0), words[x]);
    EXPECT_EQ(UPixmap::GetPixelColor(&p16.pm, 0, 0), Make(255, 0, 0));
    Pix plain(4, 1, 32), keyed(4, 1, 32);
    UPixmap::CopyPixels(&plain.pm, nullptr, &p16.pm, nullptr, 4, 1, nullptr);
    // The key's five-bit form matches none of the four words, so the keyed copy has to give the
    // same pixels as the plain one.
    UPixmap::CopyPixelsKeyed(&keyed.pm, nullptr, &p16.pm, nullptr, 4, 1, Make(1, 1, 1), nullptr);
    for (i32 x = 0; x < 4; ++x) {
        EXPECT_EQ(plain.Get(x, 0), UColor::From555(words[x]));
        EXPECT_EQ(keyed.Get(x, 0), plain.Get(x, 0));
        EXPECT_EQ(UPixmap::GetPixelColor(&p16.pm, x, 0), plain.Get(x, 0));
    }
    // Widening five-bit channels to eight bits and narrowing them again must lose nothing, so the
    // bytes have to equal the original ones exactly.
    Pix back(4, 1, 16);
    UPixmap::CopyPixels(&back.pm, nullptr, &plain.pm, nullptr, 4, 1, nullptr);
    EXPECT_EQ(back.bytes, p16.bytes);
    // A key skips its x1R5G5B5 form.
    Pix skip(4, 1, 32);
    UPixmap::CopyPixelsKeyed(&skip.pm, nullptr, &p16.pm, nullptr, 4, 1, Make(0, 255, 0), nullptr);
    EXPECT_EQ(skip.Get(1, 0), 0u);
    EXPECT_EQ(skip.Get(0, 0), Make(255, 0, 0));
}

// Source pixel x is made closest to table entry x, so the expected index is x itself; for example
// (200, 30, 20) is far nearer to (250, 0, 0) than to black. Depth 1 is left out because it could
// not name all four entries.
TEST(PixmapConvert, ColourToIndexedUsesTheNearestEntry) {
    const std::vector<SColor> table = {Make(0, 0, 0), Make(255, 255, 255), Make(250, 0, 0), Make(0, 0, 250)};
    Pix src(4, 1, 32);
    const SColor in[4] = {Make(10, 10, 10), Make(240, 250, 245), Make(200, 30, 20), Make(0, 20, 200)};
    for (i32 x = 0; x < 4; ++x) UPixmap::SetPixel(&src.pm, x, 0, in[x]);
    for (u32 depth : {2u, 4u, 8u}) {
        Pix dst(4, 1, depth, table);
        UPixmap::CopyPixels(&dst.pm, nullptr, &src.pm, nullptr, 4, 1, nullptr);
        for (i32 x = 0; x < 4; ++x) EXPECT_EQ(dst.Get(x, 0), u32(x)) << depth;
    }
}

TEST(PixmapConvert, KeysForIndexedSources) {
    const SColor key = Make(9, 9, 9);
    // 8 bits: the last entry equal to the key names it.
    Pix s8(3, 1, 8, {kRed, kGreen, key, kBlue, kBlue, kBlue, kBlue, key});
    s8.bytes[0] = 2;
    s8.bytes[1] = 7;
    s8.bytes[2] = 0;
    Pix d(3, 1, 32);
    UPixmap::FillAll(&d.pm, 0x55555555);
    UPixmap::CopyPixelsKeyed(&d.pm, nullptr, &s8.pm, nullptr, 3, 1, key, nullptr);
    EXPECT_EQ(d.Get(0, 0), key);
    EXPECT_EQ(d.Get(1, 0), 0x55555555u);
    EXPECT_EQ(d.Get(2, 0), kRed);
    // 2 bits: the first entry equal to the key.
    Pix s2(4, 1, 2, {kRed, key, kGreen, key});
    s2.bytes[0] = 0b00011011;   // 0, 1, 2, 3
    UPixmap::FillAll(&d.pm, 0x55555555);
    Pix d4(4, 1, 32);
    UPixmap::FillAll(&d4.pm, 0x55555555);
    UPixmap::CopyPixelsKeyed(&d4.pm, nullptr, &s2.pm, nullptr, 4, 1, key, nullptr);
    EXPECT_EQ(d4.Get(0, 0), kRed);
    EXPECT_EQ(d4.Get(1, 0), 0x55555555u);
    EXPECT_EQ(d4.Get(2, 0), kGreen);
    EXPECT_EQ(d4.Get(3, 0), key);
    // Bit 0 set: the top byte is the index.
    s8.bytes[0] = 5;
    s8.bytes[1] = 1;
    UPixmap::FillAll(&d.pm, 0x55555555);
    // The key names index 5 directly, whatever colour that entry has. Pixel 0 uses index 5 and
    // keeps the background; pixel 1 uses index 1 and becomes green.
    UPixmap::CopyPixelsKeyed(&d.pm, nullptr, &s8.pm, nullptr, 2, 1, (5u << 24) | 1, nullptr);
    EXPECT_EQ(d.Get(0, 0), 0x55555555u);
    EXPECT_EQ(d.Get(1, 0), kGreen);
    // A key that names nothing copies everything.
    UPixmap::CopyPixelsKeyed(&d.pm, nullptr, &s8.pm, nullptr, 1, 1, Make(1, 2, 3), nullptr);
    // This is the pixel with index 5 that the previous call left at the background value; now no
    // index matches, so its blue is written.
    EXPECT_EQ(d.Get(0, 0), kBlue);
}

TEST(PixmapConvert, KeyedIntoPackedDepthsIsUnimplemented) {
    Pix src(4, 4, 32), dst(4, 4, 4, {kRed});
    EXPECT_EQ(ErrorCodeOf([&] { UPixmap::CopyPixelsKeyed(&dst.pm, nullptr, &src.pm, nullptr, 4, 4, 0, nullptr); }),
              ErrCode::Unimplemented);
    // This point lies outside the 4 by 4 destination, so nothing is left to copy and the call ends
    // with code 0. The same unsupported depth raises Unimplemented only when there are pixels to
    // write.
    SPoint far{10, 10};
    EXPECT_EQ(ErrorCodeOf([&] { UPixmap::CopyPixelsKeyed(&dst.pm, &far, &src.pm, nullptr, 4, 4, 0, nullptr); }), 0u);
}

// Copies a block onto itself at several offsets. A copy that walks rows or pixels in the wrong
// direction would read pixels it has already overwritten, so the result is compared with the same
// copy made from an untouched second pixmap.
TEST(PixmapConvert, OverlappingCopyWithinOnePixmapMatchesATemporary) {
    const SPoint shifts[] = {{1, 1}, {-1, -1}, {3, 0}, {-2, 0}, {0, 2}, {2, -1}};
    for (const SPoint& s : shifts) {
        SCOPED_TRACE(testing::Message() << s.x << "," << s.y);
        Pix p(9, 7, 32);
        // y * 100 + x + 1 gives each pixel its own nonzero value, so a misplaced pixel cannot pass
        // for the right one.
        for (i32 y = 0; y < 7; ++y)
            for (i32 x = 0; x < 9; ++x) UPixmap::SetPixel(&p.pm, x, y, u32(y * 100 + x + 1));
        Pix tmp(9, 7, 32);
        UPixmap::CopyPixels(&tmp.pm, nullptr, &p.pm, nullptr, 9, 7, nullptr);
        Pix expect(9, 7, 32);
        UPixmap::CopyPixels(&expect.pm, nullptr, &p.pm, nullptr, 9, 7, nullptr);
        // The block is 6 by 4. A shift of (3, 0) runs one column past the right edge and (-2, 0)
        // one column past the left, so those two cases also mix clipping with overlap.
        const SPoint from{1, 1}, to{1 + s.x, 1 + s.y};
        UPixmap::CopyPixels(&expect.pm, &to, &tmp.pm, &from, 6, 4, nullptr);
        UPixmap::CopyPixels(&p.pm, &to, &p.pm, &from, 6, 4, nullptr);
        EXPECT_EQ(p.bytes, expect.bytes);
    }
}

TEST(PixmapConvert, ReversedAndPackedColourForms) {
    Pix rev(2, 1, 32);
    // The flag says that the four bytes of a pixel lie as B, G, R, A. The test reads this form
    // into the plain one, goes through packed 24 bits and back, and finally writes the flagged
    // form again.
    rev.pm.flags = kPixmapReversed;
    const u8 bgra[8] = {3, 2, 1, 0, 30, 20, 10, 0};   // B, G, R, A
    std::memcpy(rev.bytes.data(), bgra, 8);
    Pix d(2, 1, 32);
    UPixmap::CopyPixels(&d.pm, nullptr, &rev.pm, nullptr, 2, 1, nullptr);
    EXPECT_EQ(d.Get(0, 0), Make(1, 2, 3));
    EXPECT_EQ(d.Get(1, 0), Make(10, 20, 30));
    Pix rgb(2, 1, 24);
    UPixmap::CopyPixels(&rgb.pm, nullptr, &d.pm, nullptr, 2, 1, nullptr);
    const u8 packed[6] = {1, 2, 3, 10, 20, 30};
    EXPECT_EQ(0, std::memcmp(rgb.bytes.data(), packed, 6));
    Pix back(2, 1, 32);
    UPixmap::CopyPixels(&back.pm, nullptr, &rgb.pm, nullptr, 2, 1, nullptr);
    // A 24-bit pixel has no fourth byte, so the copy back to 32 bits has to supply the same one
    // that the first conversion produced.
    EXPECT_EQ(back.bytes, d.bytes);
    Pix revOut(2, 1, 32);
    revOut.pm.flags = kPixmapReversed;
    UPixmap::CopyPixels(&revOut.pm, nullptr, &d.pm, nullptr, 2, 1, nullptr);
    EXPECT_EQ(0, std::memcmp(revOut.bytes.data(), bgra, 8));
}

TEST(PixmapConvert, MaskedCopy) {
    // The mask works by its bits alone, so its two table colours can be zero. The table still has
    // to be there, because an indexed pixmap without one is not valid, as
    // HeadersThatDoNotFitCopyNothing checks.
    Pix src(4, 1, 32), dst(4, 1, 32), mask(4, 1, 1, {0, 0});
    for (i32 x = 0; x < 4; ++x) UPixmap::SetPixel(&src.pm, x, 0, u32(x + 1));
    // The highest bit is pixel 0, so pixels 0 and 2 are let through and pixels 1 and 3 keep the
    // destination's zero.
    mask.bytes[0] = 0b10100000;
    UPixmap::CopyPixelsMasked(&dst.pm, nullptr, &src.pm, nullptr, &mask.pm, nullptr, 4, 1, nullptr);
    EXPECT_EQ(dst.Get(0, 0), 1u);
    EXPECT_EQ(dst.Get(1, 0), 0u);
    EXPECT_EQ(dst.Get(2, 0), 3u);
    EXPECT_EQ(dst.Get(3, 0), 0u);
}

TEST(PixmapConvert, HeadersThatDoNotFitCopyNothing) {
    Pix src(4, 4, 32), dst(4, 4, 32);
    UPixmap::FillAll(&src.pm, 7);
    // Copies only the header; bad still points at src's pixels. Since those hold 7, any pixel
    // copied despite the broken header would show up in dst.
    SPixmap bad = src.pm;
    bad.rowBytes = 3;   // shorter than a row
    UPixmap::CopyPixels(&dst.pm, nullptr, &bad, nullptr, 4, 4, nullptr);
    bad = src.pm;
    bad.depth = 5;
    UPixmap::CopyPixels(&dst.pm, nullptr, &bad, nullptr, 4, 4, nullptr);
    EXPECT_EQ(dst.Get(0, 0), 0u);
    EXPECT_FALSE(UPixmap::IsValid(&bad));
    Pix idx(4, 4, 8);
    EXPECT_FALSE(UPixmap::IsValid(&idx.pm));   // no colour table
    EXPECT_TRUE(UPixmap::IsValid(&src.pm));
}

// ----- raster primitives -------------------------------------------------------------------------

TEST(PixmapRaster, ClipCopy) {
    // Each case gives the two points, the size and an optional clip, then the values expected
    // after clipping. For (-2, -1) the destination moves to (0, 0), the source moves by the same
    // amount to (2, 1), and the size shrinks from 5 by 5 to 3 by 4.
    struct Case {
        SPoint d, s;
        i32 w, h;
        bool withClip;
        SRect clip;
        bool ok;
        SPoint d2, s2;
        i32 w2, h2;
    };
    // Edges are half-open: a copy that starts at x = 10 of the destination, or covers source
    // columns -5 to 0, has nothing left. The clip from 7 to 9 likewise only touches a block that
    // ends at 7.
    const SRect dstB{0, 0, 10, 10}, srcB{0, 0, 5, 5};
    const Case cases[] = {
        {{2, 2}, {0, 0}, 5, 5, false, {}, true, {2, 2}, {0, 0}, 5, 5},
        {{-2, -1}, {0, 0}, 5, 5, false, {}, true, {0, 0}, {2, 1}, 3, 4},
        {{8, 8}, {1, 1}, 5, 5, false, {}, true, {8, 8}, {1, 1}, 2, 2},
        {{2, 2}, {3, 3}, 5, 5, false, {}, true, {2, 2}, {3, 3}, 2, 2},
        {{2, 2}, {0, 0}, 5, 5, true, {3, 0, 4, 10}, true, {3, 2}, {1, 0}, 1, 5},
        {{2, 2}, {0, 0}, 5, 5, true, {7, 7, 9, 9}, false, {}, {}, 0, 0},
        {{10, 0}, {0, 0}, 5, 5, false, {}, false, {}, {}, 0, 0},
        {{0, 0}, {-5, 0}, 5, 5, false, {}, false, {}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SPoint d = c.d, s = c.s;
        i32 w = c.w, h = c.h;
        // The points and the size are changed in place, which is why each case works on its own
        // copies.
        const bool ok = UPixmap::ClipCopy(&dstB, &srcB, nullptr, c.withClip ? &c.clip : nullptr, &d, &s, nullptr, &w, &h);
        ASSERT_EQ(ok, c.ok);
        if (!ok) continue;
        EXPECT_EQ(d.x, c.d2.x);
        EXPECT_EQ(d.y, c.d2.y);
        EXPECT_EQ(s.x, c.s2.x);
        EXPECT_EQ(s.y, c.s2.y);
        EXPECT_EQ(w, c.w2);
        EXPECT_EQ(h, c.h2);
    }
    // The clip is relative to the destination bounds' top-left corner.
    const SRect shifted{-3, -3, 7, 7}, clip{3, 3, 5, 5};
    SPoint d{-3, -3}, s{0, 0};
    i32 w = 10, h = 10;
    ASSERT_TRUE(UPixmap::ClipCopy(&shifted, &srcB, nullptr, &clip, &d, &s, nullptr, &w, &h));
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(s.x, 3);
    EXPECT_EQ(w, 2);
}

// At 2 and 4 bits FillRect raises Unimplemented while FillAll works by repeating the value through
// each byte: 2 is binary 10, which repeated four times gives 0xAA. The 1-bit, 16-bit and 32-bit
// cases check the value used and the clipping to the pixmap.
TEST(PixmapRaster, FillsByDepth) {
    Pix p4(5, 2, 4, {kRed});
    SRect r{0, 0, 2, 2};
    EXPECT_EQ(ErrorCodeOf([&] { UPixmap::FillRect(&p4.pm, &r, 1); }), ErrCode::Unimplemented);
    Pix p2(8, 2, 2, {kRed});
    EXPECT_EQ(ErrorCodeOf([&] { UPixmap::FillRect(&p2.pm, &r, 1); }), ErrCode::Unimplemented);
    UPixmap::FillAll(&p2.pm, 2);
    EXPECT_EQ(p2.bytes[0], 0xAA);
    EXPECT_EQ(p2.bytes[3], 0xAA);
    UPixmap::FillAll(&p4.pm, 0x3);
    EXPECT_EQ(p4.bytes[0], 0x33);
    Pix p1(12, 2, 1, {kRed});
    // Rows take 2 bytes, so row 1 is bytes 2 and 3. The rectangle's bottom of 5 lies below the two
    // rows and has to be cut to 2.
    SRect r1{3, 1, 10, 5};
    UPixmap::FillRect(&p1.pm, &r1, 0x100);   // low byte zero: clears
    EXPECT_EQ(p1.bytes[2], 0);
    UPixmap::FillRect(&p1.pm, &r1, 1);
    EXPECT_EQ(p1.bytes[2], 0x1F);   // pixels 3..7 of row 1
    EXPECT_EQ(p1.bytes[3], 0xC0);   // pixels 8..9
    Pix p16(3, 2, 16);
    UPixmap::FillAll(&p16.pm, 0x1234);
    EXPECT_EQ(p16.Get(2, 1), 0x1234u);
    Pix p32(4, 4, 32);
    // Left, top, right, bottom: clipped to the pixmap this leaves columns 0 and 1 of rows 1 to 3.
    SRect neg{-5, 1, 2, 100};
    UPixmap::FillRect(&p32.pm, &neg, 9);
    for (i32 y = 0; y < 4; ++y)
        for (i32 x = 0; x < 4; ++x) EXPECT_EQ(p32.Get(x, y), (y >= 1 && x < 2) ? 9u : 0u);
    Pix frame(6, 5, 8, {kRed});
    SRect fr{0, 0, 6, 5};
    // The first number is the thickness and the second the value. A frame of thickness 1 lies
    // inside the rectangle and leaves the interior as it was.
    UPixmap::FrameRect(&frame.pm, &fr, 1, 1);
    const char* rows[] = {"111111", "100001", "100001", "100001", "111111"};
    for (i32 y = 0; y < 5; ++y)
        for (i32 x = 0; x < 6; ++x) EXPECT_EQ(frame.Get(x, y), u32(rows[y][x] - '0'));
}

// A row length from a file need not be a multiple of 4: the second row's 32-bit pixels then start
// at an odd byte, and fills, frames and 16-bit copies store them there whole.
TEST(PixmapRaster, RowsOfAnyLengthTakeWholePixels) {
    // Five 32-bit pixels plus one extra byte make rows of 21 bytes, so row 1 starts at byte 21 and
    // row 2 at byte 42.
    Pix odd(5, 3, 32, {}, 1);
    ASSERT_EQ(odd.pm.rowBytes % 4, 1u);
    SRect all{0, 0, 5, 3};
    UPixmap::FillRect(&odd.pm, &all, 0x11223344);
    UPixmap::FrameRect(&odd.pm, &all, 1, 0xA0B0C0D0);
    for (i32 y = 0; y < 3; ++y)
        for (i32 x = 0; x < 5; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_EQ(odd.Get(x, y), (x == 0 || x == 4 || y == 0 || y == 2) ? 0xA0B0C0D0u : 0x11223344u);
        }
    Pix src(5, 3, 16);
    UPixmap::FillAll(&src.pm, 0x7FFF);
    const SPoint at{0, 0};
    UPixmap::CopyPixels(&odd.pm, &at, &src.pm, &at, 5, 3, nullptr);
    // Both pixels checked here held the frame colour before the copy, so the first check shows
    // that they were overwritten and the second that the odd row got the same value.
    EXPECT_NE(odd.Get(0, 0), 0xA0B0C0D0u);
    EXPECT_EQ(odd.Get(4, 1), odd.Get(0, 0));   // an odd row's pixel as the aligned row's
}

TEST(PixmapRaster, ColourTables) {
    const SColor t[] = {Make(10, 10, 10), Make(20, 20, 20), Make(20, 20, 20), Make(0, 0, 0), Make(0, 0, 0)};
    EXPECT_EQ(UPixmap::FindNearestColor(t, 5, Make(15, 15, 15), 0), 0u);   // tie: the first
    EXPECT_EQ(UPixmap::FindNearestColor(t, 5, Make(0, 0, 0), 0), 3u);      // exact stops the scan
    EXPECT_EQ(UPixmap::FindNearestColor(t, 0, Make(0, 0, 0), 0), 0u);
    // The entries differ only in their fourth component. Mode 0 finds both equally near and keeps
    // the first, while index mode picks the second, so only that mode lets the fourth component
    // decide.
    const SColor idx[] = {Make(0, 0, 0, 0), Make(0, 0, 0, 7)};
    EXPECT_EQ(UPixmap::FindNearestColor(idx, 2, Make(0, 0, 0, 3), UPixmap::kIndexMode), 1u);
    EXPECT_EQ(UPixmap::FindNearestColor(idx, 2, Make(0, 0, 0, 3), 0), 0u);
    // The value 99 makes the failing search visible: when nothing matches, FindColor returns false
    // and also sets the index to 0, so callers must test the result rather than the index.
    u32 i = 99;
    EXPECT_TRUE(UPixmap::FindColor(t, 5, Make(20, 20, 20), &i));
    EXPECT_EQ(i, 1u);
    EXPECT_FALSE(UPixmap::FindColor(t, 5, Make(1, 2, 3), &i));
    EXPECT_EQ(i, 0u);
    SColor m[] = {kRed, kGreen, kBlue, 0};
    u32 n = 4;
    // Returns the position removed and closes the gap: red, green, blue, 0 becomes red, blue, 0
    // with a count of 3. When the colour is absent the result is -1.
    EXPECT_EQ(UPixmap::RemoveColor(m, &n, kGreen), 1);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(m[1], kBlue);
    EXPECT_EQ(UPixmap::RemoveColor(m, &n, kGreen), -1);
    // A target position past the end means the last place, so red, blue, 0 becomes blue, 0, red.
    EXPECT_TRUE(UPixmap::MoveColor(m, 3, kRed, 99));
    EXPECT_EQ(m[0], kBlue);
    EXPECT_EQ(m[2], kRed);
    SColor out[2];
    const SColor bw[] = {Make(0, 0, 0), Make(255, 255, 255, 9)};
    // Fading goes halfway to white, so 0 becomes 128 and 255 stays. Dimming halves all four
    // components, rounding down: 255 becomes 127 and the fourth goes from 9 to 4.
    UPixmap::FadeColors(bw, 2, out);
    EXPECT_EQ(out[0], Make(128, 128, 128));
    EXPECT_EQ(out[1], Make(255, 255, 255));
    UPixmap::DimColors(bw, 2, out);
    EXPECT_EQ(out[1], Make(127, 127, 127, 4));
    UPixmap::MixColors(Make(100, 0, 50), bw, 2, out);
    EXPECT_EQ(out[1], Make(177, 127, 152));
    // The blue of 254 shows how the rounding goes: 255 is halved to 127 on each side before
    // adding, where halving the sum would give 255.
    UPixmap::TintColors(Make(128, 0, 255), bw, 2, out);
    EXPECT_EQ(out[1], Make(191, 127, 254));
    // Channels stop at the ends of their range instead of wrapping: 250 + 10 gives 255, and below
    // 10 - 20 gives 0.
    EXPECT_EQ(UPixmap::AddBrightness(Make(250, 10, 0, 5), 10), Make(255, 20, 10));
    EXPECT_EQ(UPixmap::SubtractBrightness(Make(250, 10, 0, 5), 20), Make(230, 0, 0));
}

// The map is indexed by a 15-bit colour and gives the nearest table entry for it. The test checks
// an empty table, some known corners and a sample of colours against a direct search, then the
// single lookup against the map. The last loop's bound stops one step short of the u32 maximum, so
// its counter cannot wrap around and start again.
TEST(PixmapRaster, InverseColourMap) {
    // 77 is no valid answer for these tables, so an entry that the build leaves unwritten would be
    // noticed.
    std::vector<u8> map(UPixmap::kInverseMapSize, 77);
    UPixmap::BuildInverseColorMap(nullptr, 0, map.data());
    EXPECT_EQ(std::count(map.begin(), map.end(), 0), 32768);
    const SColor t[] = {Make(0, 0, 0), Make(255, 0, 0), Make(255, 0, 0), Make(0, 0, 255)};
    UPixmap::BuildInverseColorMap(t, 4, map.data());
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[31 << 10], 1);   // tie with entry 2 keeps the earlier
    EXPECT_EQ(map[31], 3);
    EXPECT_EQ(std::count(map.begin(), map.end(), 2), 0);
    // Against a direct search with the same distance.
    for (u32 v = 0; v < 32768; v += 97) {
        const int R = v >> 10, G = (v >> 5) & 31, B = v & 31;
        int best = -1, bestD = 1000;
        for (int e = 0; e < 4; ++e) {
            const int dr = std::abs(R - (UColor::Red(t[e]) >> 3)), dg = std::abs(G - (UColor::Green(t[e]) >> 3)),
                      db = std::abs(B - (UColor::Blue(t[e]) >> 3));
            // The distance works on five-bit channels and adds the largest difference to the sum
            // of all three, at most 31 * 3 + 31 = 124, so 1000 is a starting value that the first
            // entry beats. The strict comparison below keeps the earlier entry on a tie.
            const int d = dr + dg + db + std::max({dr, dg, db});
            if (d < bestD) bestD = d, best = e;
        }
        ASSERT_EQ(map[v], best) << v;
    }
    // One entry without the map: the same answer for any colour.
    for (u32 c = 0; c < 0xFFFFFFFFu - 7919 * 4099; c += 7919 * 4099)
        ASSERT_EQ(UPixmap::InverseMapIndex(t, 4, c), map[UColor::To555(c)]) << c;
    // Without a table or with a count of 0 the answer is index 0; with the full table this blue
    // would have given 3.
    EXPECT_EQ(UPixmap::InverseMapIndex(nullptr, 4, 0), 0);
    EXPECT_EQ(UPixmap::InverseMapIndex(t, 0, Make(0, 0, 255)), 0);
}

namespace {
using Pixels = std::set<std::pair<i32, i32>>;
// A set forgets order and repeats, so this collector only shows which pixels were plotted.
// CollectOrdered keeps both, for tests where the walking direction matters.
void Collect(void* ctx, i32 x, i32 y, u32) { static_cast<Pixels*>(ctx)->insert({x, y}); }
// Shared by the tests that use CollectOrdered, which ignores its ctx. It has to be cleared before
// each line whose points are checked.
std::vector<std::pair<i32, i32>> gOrder;
void CollectOrdered(void*, i32 x, i32 y, u32) { gOrder.push_back({x, y}); }

// The unclipped walk, one step at a time, for comparison.
Pixels Reference(i64 x0, i64 y0, i64 x1, i64 y1, const SRect& c) {
    Pixels out;
    i64 dx = std::abs(x1 - x0), dy = std::abs(y1 - y0), sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
    bool xm = dx >= dy;
    // The extra -1 settles exact ties: a line that is halfway between two pixels stays on the one
    // nearer its start.
    i64 M = xm ? dx : dy, m = xm ? dy : dx, d = 2 * m - M - 1, x = x0, y = y0;
    for (i64 t = 0; t < M; ++t) {
        if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) out.insert({i32(x), i32(y)});
        if (xm) x += sx; else y += sy;
        if (d >= 0) {
            if (xm) y += sy; else x += sx;
            d += 2 * m - 2 * M;
        } else {
            d += 2 * m;
        }
    }
    return out;
}
}  // namespace

TEST(PixmapRaster, PlotLineCases) {
    const SRect clip{0, 0, 8, 8};
    gOrder.clear();
    UPixmap::PlotLine(-10, 5, 10, 5, &clip, CollectOrdered, nullptr, 0);
    ASSERT_EQ(gOrder.size(), 8u);
    EXPECT_EQ(gOrder.front(), std::make_pair(0, 5));
    EXPECT_EQ(gOrder.back(), std::make_pair(7, 5));
    gOrder.clear();
    UPixmap::PlotLine(0, 0, 4, 2, &clip, CollectOrdered, nullptr, 0);
    EXPECT_EQ(gOrder, (std::vector<std::pair<i32, i32>>{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
    gOrder.clear();
    // Swapping the ends does not give the same pixels in reverse. The walk includes its own start
    // and leaves out its end, and ties fall toward whichever point it started from.
    UPixmap::PlotLine(4, 2, 0, 0, &clip, CollectOrdered, nullptr, 0);
    EXPECT_EQ(gOrder, (std::vector<std::pair<i32, i32>>{{4, 2}, {3, 2}, {2, 1}, {1, 1}}));
    gOrder.clear();
    // This and the next two calls must plot nothing: a line left of the clip, a line whose ends
    // coincide and therefore has no steps, and a clip of zero width.
    UPixmap::PlotLine(-5, 0, -1, 7, &clip, CollectOrdered, nullptr, 0);
    UPixmap::PlotLine(3, 3, 3, 3, &clip, CollectOrdered, nullptr, 0);
    const SRect empty{4, 4, 4, 9};
    UPixmap::PlotLine(0, 0, 7, 7, &empty, CollectOrdered, nullptr, 0);
    EXPECT_TRUE(gOrder.empty());
}

TEST(PixmapRaster, PlotLineEqualsTheClippedWalk) {
    // A fixed seed makes each run test the same 3000 lines, so a failure can be repeated.
    u32 seed = 99;
    auto rnd = [&](i32 lo, i32 hi) {
        seed = seed * 1664525 + 1013904223;
        // Returns a number from lo to hi, both included. The lowest 8 bits are dropped because the
        // low bits of such a generator repeat after short cycles.
        return lo + i32((seed >> 8) % u32(hi - lo + 1));
    };
    for (int i = 0; i < 3000; ++i) {
        const SRect c{rnd(-20, 10), rnd(-20, 10), 0, 0};
        const SRect clip{c.left, c.top, c.left + rnd(1, 30), c.top + rnd(1, 30)};
        const i32 x0 = rnd(-60, 60), y0 = rnd(-60, 60), x1 = rnd(-60, 60), y1 = rnd(-60, 60);
        Pixels got;
        UPixmap::PlotLine(x0, y0, x1, y1, &clip, Collect, &got, 0);
        ASSERT_EQ(got, Reference(x0, y0, x1, y1, clip)) << x0 << "," << y0 << " " << x1 << "," << y1;
    }
    // Far-away ends are walked arithmetically, not step by step.
    const SRect clip{0, 0, 16, 16};
    Pixels got;
    // The ends differ by 4,000,000,000 in each direction, which no 32-bit signed number holds. The
    // line is y = x + 10, so only x = 0 to 5 falls inside the 16 by 16 clip.
    UPixmap::PlotLine(-2000000000, -1999999990, 2000000000, 2000000010, &clip, Collect, &got, 0);
    EXPECT_EQ(got, (Pixels{{0, 10}, {1, 11}, {2, 12}, {3, 13}, {4, 14}, {5, 15}}));
    got.clear();
    UPixmap::PlotLine(-3000000, -1000003, 3000001, 1000000, &clip, Collect, &got, 0);
    // Reference walks about six million steps for this line, so it is still usable; for the lines
    // before and after, the expected pixels are stated directly.
    EXPECT_EQ(got, Reference(-3000000, -1000003, 3000001, 1000000, clip));
    EXPECT_FALSE(got.empty());
    got.clear();
    UPixmap::PlotLine(7, -2000000000, 9, 2000000000, &clip, Collect, &got, 0);
    // A steep line has one pixel in each row, so the 16 rows of the clip give 16 pixels.
    EXPECT_EQ(got.size(), 16u);
}

TEST(PixmapRaster, ClipSegment) {
    const SRect clip{0, 0, 10, 10};   // inclusive right and bottom
    // Clipping both ends hands the second's role to the first, so the ends come back exchanged.
    SPoint a{-10, 5}, b{20, 5};
    ASSERT_TRUE(UPixmap::ClipSegment(&a, &b, &clip));
    EXPECT_TRUE(a.x == 10 && a.y == 5 && b.x == 0 && b.y == 5);
    // The exchange also happens when only the second end lies outside: the cut point (5, 10) comes
    // back in c and the untouched start in d. Callers must not rely on the ends keeping their
    // roles.
    SPoint c{5, 5}, d{5, 30};
    ASSERT_TRUE(UPixmap::ClipSegment(&c, &d, &clip));
    EXPECT_TRUE(c.x == 5 && c.y == 10 && d.x == 5 && d.y == 5);
    SPoint e{-5, -5}, f{-1, 20};
    EXPECT_FALSE(UPixmap::ClipSegment(&e, &f, &clip));
    SPoint g{-4, 0}, h{6, 10};   // y = x + 4 clipped to x = 0 gives y = 4
    ASSERT_TRUE(UPixmap::ClipSegment(&g, &h, &clip));
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 4);
    // Although the right and bottom edges are inclusive, a rectangle whose left equals its right
    // counts as empty, so a segment lying exactly on x = 3 is refused.
    const SRect none{3, 3, 3, 8};
    SPoint i{3, 4}, j{3, 5};
    EXPECT_FALSE(UPixmap::ClipSegment(&i, &j, &none));
}

namespace {
struct Weighted {
    std::vector<std::tuple<i32, i32, u32>> plots;
};
// The weight measures how far a pixel is from the line: 0 for a pixel exactly on it, rising toward
// 255, as the checks in SmoothLine show.
void CollectWeighted(void* ctx, i32 x, i32 y, u32, u32 w) { static_cast<Weighted*>(ctx)->plots.push_back({x, y, w}); }
}  // namespace

TEST(PixmapRaster, SmoothLine) {
    const SRect clip{0, 0, 20, 20};
    Weighted h;
    // Unlike PlotLine, this one includes the end point, so going from x = 5 to x = 1 gives 5
    // plots.
    UPixmap::PlotSmoothLine(5, 2, 1, 2, &clip, CollectWeighted, &h, 0);
    ASSERT_EQ(h.plots.size(), 5u);   // both ends
    for (auto& [x, y, w] : h.plots) EXPECT_EQ(w, 0u);
    Weighted s;
    UPixmap::PlotSmoothLine(0, 0, 2, 8, &clip, CollectWeighted, &s, 0);
    // The two ends are plotted once each and the seven rows between them as a pair of neighbours,
    // which makes 16.
    ASSERT_EQ(s.plots.size(), 1u + 2 * 7 + 1);
    EXPECT_EQ(s.plots.front(), std::make_tuple(0, 0, 0u));
    EXPECT_EQ(s.plots.back(), std::make_tuple(2, 8, 0u));
    // Index 0 is the start point, so pairs begin at odd positions: row r has its left pixel at 1 +
    // 2 * (r - 1). The two weights of a pair share out 255 between them.
    for (size_t k = 1; k + 1 < s.plots.size(); k += 2) {
        auto [xa, ya, wa] = s.plots[k];
        auto [xb, yb, wb] = s.plots[k + 1];
        EXPECT_EQ(ya, yb);
        EXPECT_EQ(xb, xa + 1);
        EXPECT_EQ(wa + wb, 255u);
    }
    // Row 4 is the middle: x 1 with weight 0 (step 2^30, four steps wrap once).
    EXPECT_EQ(s.plots[7], std::make_tuple(1, 4, 0u));
    Weighted clipped;
    // The line runs along row 1 from -5 to 10; with the right edge exclusive only x = 0, 1 and 2
    // remain.
    const SRect small{0, 0, 3, 3};
    UPixmap::PlotSmoothLine(-5, 1, 10, 1, &small, CollectWeighted, &clipped, 0);
    EXPECT_EQ(clipped.plots.size(), 3u);
}

TEST(PixmapRaster, WideLineOutline) {
    SPoint p[4];
    // The outline is cut square at both ends. An odd width cannot be split evenly, so width 3
    // reaches from y = -1 to y = 2 around the line at 0.
    UPixmap::MakeWideLinePolygon(0, 0, 10, 0, 3, p);
    const SPoint h[4] = {{0, -1}, {10, -1}, {10, 2}, {0, 2}};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(p[i].x == h[i].x && p[i].y == h[i].y) << i;
    // Width 1 produces no outline. The four points still held the previous polygon, so the zeros
    // show that they are written and not just left alone.
    UPixmap::MakeWideLinePolygon(0, 0, 10, 0, 1, p);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(p[i].x == 0 && p[i].y == 0);
    UPixmap::MakeWideLinePolygon(2, 1, 2, 9, 4, p);
    const SPoint v[4] = {{0, 1}, {4, 1}, {4, 9}, {0, 9}};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(p[i].x == v[i].x && p[i].y == v[i].y) << i;
    // A 3-4-5 slope: c = 0.6, s = 0.8, a = 1, b = 1.
    UPixmap::MakeWideLinePolygon(0, 0, 3, 4, 2, p);
    // Each corner is an end point plus or minus (-0.8, 0.6), rounded: (3, 4) gives (2.2, 4.6), so
    // (2, 5), and (3.8, 3.4), so (4, 3); (0, 0) gives (-1, 1) and (1, -1).
    const SPoint d[4] = {{2, 5}, {-1, 1}, {1, -1}, {4, 3}};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(p[i].x == d[i].x && p[i].y == d[i].y) << i << ": " << p[i].x << "," << p[i].y;
}

// ----- region fills ------------------------------------------------------------------------------

namespace {
using Spans = std::vector<std::tuple<i32, i32, i32>>;   // y, x0, x1
// The callback receives x0, y, x1 in that order, with x1 exclusive; the row is stored first so
// that expected lists read row by row.
void CollectSpan(void* ctx, i32 x0, i32 y, i32 x1, u32) { static_cast<Spans*>(ctx)->push_back({y, x0, x1}); }

// Paints spans into a character grid.
struct Grid {
    i32 w, h;
    std::vector<std::string> rows;
    // The members are initialized in the order they are declared, so both sizes are read from r
    // before it is moved away. The grid needs at least one row.
    Grid(std::vector<std::string> r) : w(i32(r[0].size())), h(i32(r.size())), rows(std::move(r)) {}
    // Positions outside the grid count as not belonging to the region, which is what stops a flood
    // fill at the border.
    static bool Inside(void* ctx, i32 x, i32 y, u32 v) {
        auto* g = static_cast<Grid*>(ctx);
        return x >= 0 && y >= 0 && x < g->w && y < g->h && g->rows[y][x] == char(v);
    }
    // Paint does not check its range, unlike Inside, so the shapes used with it must fit the grid.
    static void Paint(void* ctx, i32 x0, i32 y, i32 x1, u32 v) {
        auto* g = static_cast<Grid*>(ctx);
        for (i32 x = x0; x < x1; ++x) g->rows[y][x] = char(v);
    }
};
}  // namespace

TEST(PixmapFill, PolygonSpans) {
    Spans s;
    const SPoint two[] = {{0, 0}, {4, 4}};
    // Fewer than three points, or no callback, makes the call fail. A flat polygon succeeds but
    // covers no rows, so after these three calls no span may have been recorded.
    EXPECT_FALSE(UPixmap::FillPolygonSpans(0, 0, two, 2, CollectSpan, &s, 0));
    const SPoint flat[] = {{0, 0}, {4, 0}, {9, 0}};
    EXPECT_TRUE(UPixmap::FillPolygonSpans(0, 0, flat, 3, CollectSpan, &s, 0));
    EXPECT_FALSE(UPixmap::FillPolygonSpans(0, 0, flat, 3, nullptr, &s, 0));
    EXPECT_TRUE(s.empty());
    const SPoint square[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    EXPECT_TRUE(UPixmap::FillPolygonSpans(0, 0, square, 4, CollectSpan, &s, 0));
    // The right edge and the bottom row are left out, so polygons that share an edge do not paint
    // it twice.
    EXPECT_EQ(s, (Spans{{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}}));
    s.clear();
    const SPoint tri[] = {{0, 0}, {3, 3}, {0, 3}};
    UPixmap::FillPolygonSpans(0, 0, tri, 3, CollectSpan, &s, 0);
    // Row 0 yields a span from 0 to 0. Callbacks must therefore accept empty spans, which a loop
    // of the form x < x1 does.
    EXPECT_EQ(s, (Spans{{0, 0, 0}, {1, 0, 1}, {2, 0, 2}}));
    s.clear();
    UPixmap::FillPolygonSpans(-10, 5, square, 4, CollectSpan, &s, 0);
    // The first two arguments shift the polygon: the row becomes 0 + 5, and the span from 0 to 4
    // becomes -10 to -6.
    EXPECT_EQ(s.front(), std::make_tuple(5, -10, -6));
}

TEST(PixmapFill, PolygonEvenOdd) {
    Grid g({std::string(11, '.'), std::string(11, '.'), std::string(11, '.'), std::string(11, '.'),
            std::string(11, '.'), std::string(11, '.'), std::string(11, '.'), std::string(11, '.'),
            std::string(11, '.'), std::string(11, '.'), std::string(11, '.')});
    // A bow tie: two triangles meeting in the middle.
    const SPoint bow[] = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    // Each row is painted between its first and second crossing and between its third and fourth.
    // Row 8 is crossed at 0, 2, 8 and 10, which paints columns 0 to 1 and 8 to 9. Column 10 stays
    // empty because spans leave out their right end.
    UPixmap::FillPolygonSpans(0, 0, bow, 4, Grid::Paint, &g, '#');
    EXPECT_EQ(g.rows[0], "...........");
    EXPECT_EQ(g.rows[1], "#........#.");
    EXPECT_EQ(g.rows[5], "##########.");   // the two edges cross here
    EXPECT_EQ(g.rows[8], "##......##.");
    // A pentagram keeps its centre empty.
    Grid star(std::vector<std::string>(40, std::string(40, '.')));
    // The points are joined by skipping over a corner each time, so the centre is surrounded
    // twice. An even count is outside under this rule, while the tips are surrounded once and get
    // painted.
    const SPoint p[] = {{20, 0}, {32, 38}, {1, 14}, {39, 14}, {8, 38}};
    UPixmap::FillPolygonSpans(0, 0, p, 5, Grid::Paint, &star, '#');
    EXPECT_EQ(star.rows[20][20], '.');
    EXPECT_EQ(star.rows[5][20], '#');
    EXPECT_EQ(star.rows[15][3], '#');
}

TEST(PixmapFill, FloodFillRegions) {
    Grid g({
        "#########",
        "#.......#",
        "#...#...#",
        "#.......#",
        "#########",
    });
    SRect b;
    // The seed stands on a wall, so nothing is filled and the call returns false. The bounding box
    // is still written, as the zero right edge shows.
    EXPECT_FALSE(UPixmap::FloodFillSpans(0, 0, Grid::Inside, Grid::Paint, &g, '.', 'o', &b));
    EXPECT_EQ(b.right, 0);
    EXPECT_TRUE(UPixmap::FloodFillSpans(2, 1, Grid::Inside, Grid::Paint, &g, '.', 'o', &b));
    EXPECT_EQ(g.rows[1], "#ooooooo#");
    EXPECT_EQ(g.rows[2], "#ooo#ooo#");
    EXPECT_EQ(g.rows[3], "#ooooooo#");
    // The box is half-open like the spans: painted columns 1 to 7 and rows 1 to 3 give right = 8
    // and bottom = 4.
    EXPECT_TRUE(b.left == 1 && b.top == 1 && b.right == 8 && b.bottom == 4);
    // A hole stays unpainted whichever side the seed is on; diagonal contacts do not leak.
    for (SPoint seed : {SPoint{3, 2}, SPoint{3, 4}, SPoint{4, 3}, SPoint{2, 3}}) {
        Grid h({
            "..........",
            ".######...",
            ".#....#...",
            ".#.#..#.#.",
            ".#....##..",
            ".######...",
        });
        Spans spans;
        ASSERT_TRUE(UPixmap::FloodFillSpans(seed.x, seed.y, Grid::Inside, Grid::Paint, &h, '.', 'o', &b));
        EXPECT_EQ(h.rows[3], ".#o#oo#.#.");
        EXPECT_EQ(h.rows[0], "..........");
        EXPECT_EQ(h.rows[4], ".#oooo##..");
        EXPECT_TRUE(b.left == 2 && b.top == 2 && b.right == 6 && b.bottom == 5);
    }
}

TEST(PixmapFill, FloodFillPaintsOnePerRun) {
    Grid g({"....", "....", "...."});
    Spans spans;
    struct Ctx {
        Grid* g;
        Spans* s;
    } c{&g, &spans};
    // A lambda without captures converts to a plain function pointer, so all state has to travel
    // through ctx, which here carries both the grid and the list.
    auto inside = [](void* ctx, i32 x, i32 y, u32 v) { return Grid::Inside(static_cast<Ctx*>(ctx)->g, x, y, v); };
    // Only records and paints nothing, so Inside keeps accepting cells that are already covered.
    // The fill must remember by itself where it has been, or it would report runs twice or not
    // finish.
    auto span = [](void* ctx, i32 x0, i32 y, i32 x1, u32) { static_cast<Ctx*>(ctx)->s->push_back({y, x0, x1}); };
    ASSERT_TRUE(UPixmap::FloodFillSpans(1, 1, inside, span, &c, '.', 'o', nullptr));
    // The seed is in the middle row, yet the spans come out from top to bottom, one for each row.
    // The null last argument shows that the bounding box is optional.
    EXPECT_EQ(spans, (Spans{{0, 0, 4}, {1, 0, 4}, {2, 0, 4}}));
}

TEST(PixmapRaster, BitmapInColour) {
    Pix bits(8, 1, 1, {0, 0});
    bits.bytes[0] = 0b11000011;
    Pix dst(8, 1, 32);
    UPixmap::FillAll(&dst.pm, kBlue);
    // Set bits take the colour and clear bits leave the destination alone; the last argument swaps
    // the two roles.
    UPixmap::DrawBitmapInColor(&dst.pm, nullptr, &bits.pm, nullptr, kRed, false);
    EXPECT_EQ(dst.Get(0, 0), kRed);
    EXPECT_EQ(dst.Get(2, 0), kBlue);
    EXPECT_EQ(dst.Get(7, 0), kRed);
    UPixmap::FillAll(&dst.pm, kBlue);
    // Takes source columns 2 to 7. Inverted, the clear pixels 2 to 5 paint destination columns 0
    // to 3, and the set pixels 6 and 7 leave columns 4 and 5 unchanged.
    const SRect part{2, 0, 8, 1};
    const SPoint at{0, 0};
    UPixmap::DrawBitmapInColor(&dst.pm, &at, &bits.pm, &part, kGreen, true);
    EXPECT_EQ(dst.Get(0, 0), kGreen);   // source pixel 2
    EXPECT_EQ(dst.Get(4, 0), kBlue);    // source pixel 6 is set: left alone
    // Exact red is not in this table, so the nearest entry, index 1, is written instead; untouched
    // pixels keep index 0.
    Pix d8(8, 1, 8, {kBlue, Make(250, 0, 0)});
    UPixmap::DrawBitmapInColor(&d8.pm, nullptr, &bits.pm, nullptr, kRed, false);
    EXPECT_EQ(d8.Get(0, 0), 1u);
    EXPECT_EQ(d8.Get(3, 0), 0u);
}

// ----- against files made by ImageMagick ---------------------------------------------------------

namespace {
// A file that cannot be opened gives an empty vector, which ReadBmp turns into false and
// ReadPpmPixels into an empty result.
std::vector<u8> ReadFile(const std::string& path) {
    std::vector<u8> out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        u8 buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
        std::fclose(f);
    }
    return out;
}

// The caller must make sure that four bytes exist at this position. The top byte is widened to u32
// before the shift, because shifting a value of 128 or more by 24 would overflow an int.
u32 Le32(const std::vector<u8>& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | u32(b[at + 3]) << 24; }

// Just enough of a BMP reader: the header, the palette and the rows put top-down, bytes untouched.
struct Bmp {
    std::vector<u8> rows;
    std::vector<SColor> palette;
    SPixmap pm{};
};

bool ReadBmp(const std::string& path, Bmp* out) {
    const std::vector<u8> b = ReadFile(path);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
    const u32 dataAt = Le32(b, 10), headerSize = Le32(b, 14);
    const i32 w = i32(Le32(b, 18)), h = i32(Le32(b, 22));
    const u32 bpp = b[28] | b[29] << 8;
    // Rows in the file are padded to a multiple of 4 bytes: 17 pixels of 4 bits are 68 bits, which
    // gives (68 + 31) / 32 * 4 = 12 bytes.
    const u32 stride = (u32(w) * bpp + 31) / 32 * 4;
    // A height of zero or below is refused, because the loop further down assumes rows stored from
    // the bottom up.
    if (h <= 0 || b.size() < dataAt + size_t(stride) * h) return false;
    if (bpp <= 8) {
        // A stored count of 0 stands for the full palette of the depth.
        u32 n = Le32(b, 46);
        if (n == 0) n = 1u << bpp;
        for (u32 i = 0; i < n; ++i) {
            const size_t at = 14 + headerSize + 4 * i;
            out->palette.push_back(UColor::Make(b[at + 2], b[at + 1], b[at]));
        }
    }
    // Counts down to 0 inclusive, which needs the signed y. The row stored last is the top one and
    // is appended first.
    for (i32 y = h - 1; y >= 0; --y)
        out->rows.insert(out->rows.end(), b.begin() + dataAt + size_t(y) * stride,
                         b.begin() + dataAt + size_t(y + 1) * stride);
    // Set only after both vectors have stopped growing, because pm keeps pointers into them. For
    // the same reason out must outlive any copy of pm.
    out->pm = SPixmap{w, h, bpp, stride, u32(out->palette.size()), bpp == 32 ? kPixmapReversed : 0,
                      out->rows.data(), out->palette.empty() ? nullptr : out->palette.data()};
    return true;
}

// The R, G, B bytes of a binary PPM.
std::vector<u8> ReadPpmPixels(const std::string& path, i32* w, i32* h) {
    const std::vector<u8> b = ReadFile(path);
    size_t at = 0;
    auto token = [&] {
        while (at < b.size() && std::isspace(b[at])) ++at;
        std::string t;
        while (at < b.size() && !std::isspace(b[at])) t += char(b[at++]);
        return t;
    };
    if (token() != "P6") return {};
    *w = std::stoi(token());
    *h = std::stoi(token());
    token();
    // Exactly one whitespace byte separates the header from the pixels. Skipping more would be
    // wrong, because a pixel byte may itself have the value of a space or line break.
    ++at;
    return std::vector<u8>(b.begin() + at, b.end());
}

void WritePpm(const std::string& path, i32 w, i32 h, u32 colours) {
    std::string s = "P6 " + std::to_string(w) + " " + std::to_string(h) + " 255\n";
    for (i32 y = 0; y < h; ++y)
        for (i32 x = 0; x < w; ++x) {
            // Picks one of a limited number of colours, so that the image fits the palette of the
            // depth under test. With 12 colours, x = 1 and y = 1 give c = 8, and so the bytes 168,
            // 38 and 191; two colours give pure black and white.
            const u32 c = u32(x * 3 + y * 5) % colours;
            s += char(colours == 2 ? c * 255 : (c * 53) % 256);
            s += char(colours == 2 ? c * 255 : (c * 97 + 30) % 256);
            s += char(colours == 2 ? c * 255 : (c * 151 + 7) % 256);
        }
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(s.data(), 1, s.size(), f);
    std::fclose(f);
}
}  // namespace

TEST(PixmapImageMagick, DecodesEveryDepthLikeConvert) {
    if (access("/usr/bin/convert", X_OK) != 0) GTEST_SKIP() << "ImageMagick's convert is not installed";
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dirTemplate[] = "/tmp/zqw-pixmap-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    // A failing ASSERT returns from the test at once; the destructor removes the directory on that
    // path too.
    struct Cleanup {
        std::string dir;
        ~Cleanup() { std::system(("rm -rf '" + dir + "'").c_str()); }
    } cleanup{dir};
    struct Case {
        u32 depth, colours;
        const char* args;
    };
    const Case cases[] = {
        {1, 2, "-type Bilevel BMP3:"},
        {4, 12, "-type Palette BMP3:"},
        {8, 40, "-type Palette BMP3:"},
        {16, 40, "-define bmp:subtype=RGB555 BMP:"},
        {24, 40, ""},   // 24-bit R, G, B is the PPM itself
        {32, 40, "-alpha on -define bmp:format=bmp4 BMP:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        const std::string src = dir + "/src" + std::to_string(c.depth) + ".ppm";
        const std::string bmp = dir + "/p" + std::to_string(c.depth) + ".bmp";
        const std::string ref = dir + "/ref" + std::to_string(c.depth) + ".ppm";
        WritePpm(src, 17, 6, c.colours);
        SPixmap pm{};
        // pm only borrows the pixels and the palette, so b and raw are declared outside the
        // branches to stay alive until the copy below has finished.
        Bmp b;
        std::vector<u8> raw;
        i32 w = 0, h = 0;
        if (c.depth == 24) {
            raw = ReadPpmPixels(src, &w, &h);
            pm = SPixmap{w, h, 24, u32(w) * 3, 0, 0, raw.data(), nullptr};
            ASSERT_EQ(0, std::system(("/usr/bin/convert " + src + " -depth 8 ppm:" + ref).c_str()));
        } else {
            ASSERT_EQ(0, std::system(("/usr/bin/convert " + src + " -compress None " + c.args + bmp).c_str()));
            ASSERT_EQ(0, std::system(("/usr/bin/convert " + bmp + " -depth 8 ppm:" + ref).c_str()));
            ASSERT_TRUE(ReadBmp(bmp, &b));
        const u32 compression = Le32(ReadFile(bmp), 30);
        ASSERT_TRUE(compression == 0 || compression == 3);   // plain rows or bit fields
            ASSERT_EQ(b.pm.depth, c.depth);
            pm = b.pm;
        }
        const std::vector<u8> expect = ReadPpmPixels(ref, &w, &h);
        ASSERT_EQ(w, 17);
        ASSERT_EQ(expect.size(), size_t(17 * 6 * 3));
        Pix out(17, 6, 32);
        UPixmap::CopyPixels(&out.pm, nullptr, &pm, nullptr, 17, 6, nullptr);
        int distinct = 0;
        std::set<u32> seen;
        for (i32 y = 0; y < 6; ++y)
            for (i32 x = 0; x < 17; ++x) {
                const SColor got = out.Get(x, y);
                const u8* e = &expect[size_t(y * 17 + x) * 3];
                // ImageMagick widens five-bit channels by repeating bits, we round c * 255 / 31:
                // the two agree to within one step.
                const int slack = c.depth == 16 ? 1 : 0;
                ASSERT_LE(std::abs(UColor::Red(got) - e[0]), slack) << x << "," << y;
                ASSERT_LE(std::abs(UColor::Green(got) - e[1]), slack) << x << "," << y;
                ASSERT_LE(std::abs(UColor::Blue(got) - e[2]), slack) << x << "," << y;
                // The fourth byte is cleared so that only differences in colour are counted.
                // Requiring two or more colours keeps a blank picture from passing.
                seen.insert(UColor::WithAlpha(got, 0));
            }
        distinct = int(seen.size());
        EXPECT_GE(distinct, 2);
    }
}

// Copies of whole rows, within one buffer or between two, equal a copy through a temporary.
TEST(PixmapCopy, RowsCopiedAsOneBlockOrRowByRowEqualACopyThroughATemporary) {
    // Row lengths are in bytes, while srcX, dstX and w are in 32-bit pixels. A width of 16 fills a
    // 64-byte row completely, so its rows lie end to end; in an 80-byte row it leaves 16 bytes at
    // the end that must stay untouched.
    struct Case {
        u32 srcRB, dstRB;
        i32 srcX, dstX, w, h;
        i32 shiftRows;   // within one buffer: the destination starts this many source rows later
        bool same;
    };
    const Case cases[] = {
        {64, 64, 0, 0, 16, 10, 0, false},  {64, 64, 0, 0, 16, 10, 3, true},  {64, 64, 0, 0, 16, 10, -3, true},
        {64, 64, 0, 0, 16, 1, 0, false},   {64, 64, 1, 0, 15, 10, 2, true},  {64, 128, 0, 0, 16, 8, 0, false},
        {80, 80, 0, 0, 16, 9, 4, true},    {80, 80, 0, 0, 20, 9, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcRB << "/" << c.dstRB << " w" << c.w << " h" << c.h << " shift "
                                        << c.shiftRows);
        // Both start points lie 1024 bytes in, which leaves room for negative shifts and lets the
        // final comparison catch writes before or after the target rows.
        std::vector<u8> buffer(4096), other(4096, 0xEE);
        // The pattern repeats only every 256 bytes, and none of the shifts within one buffer moves
        // data by a multiple of that, so stale data cannot look like a correct copy.
        for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = u8(i * 7 + 3);
        const u8* src = buffer.data() + 1024;
        // The row length is cast to i32 so that a negative shift stays negative in the
        // multiplication.
        u8* dst = c.same ? buffer.data() + 1024 + c.shiftRows * i32(c.srcRB) : other.data() + 1024;
        // The expected result: every row read first, then written.
        std::vector<u8> expectBuffer = c.same ? buffer : other;
        // Finds the place in the copy at the same offset that dst has in its own buffer.
        u8* expectDst = expectBuffer.data() + (dst - (c.same ? buffer.data() : other.data()));
        std::vector<u8> rows;
        for (i32 y = 0; y < c.h; ++y)
            rows.insert(rows.end(), src + size_t(y) * c.srcRB + 4 * size_t(c.srcX),
                        src + size_t(y) * c.srcRB + 4 * size_t(c.srcX + c.w));
        for (i32 y = 0; y < c.h; ++y)
            std::memcpy(expectDst + size_t(y) * c.dstRB + 4 * size_t(c.dstX), rows.data() + size_t(y) * 4 * c.w,
                        4 * size_t(c.w));
        UPixmap::CopyRows32To32(dst, c.dstRB, c.dstX, src, c.srcRB, c.srcX, c.w, c.h);
        // Compares the whole buffer and not only the copied rows, so that row gaps and
        // surroundings are checked as well.
        EXPECT_EQ(c.same ? buffer : other, expectBuffer);
    }
}
