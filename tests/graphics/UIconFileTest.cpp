/*
 * Builds icon files in memory from short specs and checks how entries are chosen, validated,
 * decoded, written and drawn. Icon lays out a header, a table of entries and each entry's palette,
 * mask and pixel rows, so a test can state exact sizes and then damage a chosen byte. Reading goes
 * from an entry record to colours or to an image port; the writing tests start from ports and read
 * their own output back. Ports held by a PortGuard are released by it, while written files are
 * freed by the test.
 */
#include "graphics/UIconFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/UError.h"
#include "core/UMemory.h"

#include "core/UResource.h"
#include "core/UWire.h"
#include "ErrorCode.h"

namespace {

using Bytes = std::vector<u8>;

struct SEntrySpec {
    // What one table record says, next to the data that follows it; the two need not agree, so a
    // test can describe a broken entry. paletteCount is stored less one in a byte, which lets 256
    // colours fit.
    u32 width, height, flags, bits, paletteCount, transparentIndex;
    Bytes palette;  // words 00 RR GG BB
    Bytes mask;     // mask rows when the flags ask for them
    Bytes pixels;   // padded rows
};

// Rows are padded to whole 32-bit words: 3 pixels of 8 bits make 24 bits and take 4 bytes, 2
// pixels of 24 bits make 48 and take 8.
u32 RowBytes(u32 width, u32 bits) { return (width * bits + 31) / 32 * 4; }

// An icon file from entry specs; entries without pixels get zero rows of the right size.
Bytes Icon(std::vector<SEntrySpec> entries) {
    Bytes b(8 + 12 * entries.size(), 0);
    UWire::PutU32(&b[0], FourCC("%IKN"));
    UWire::PutU16(&b[4], 1);
    b[7] = u8(entries.size());
    for (size_t k = 0; k < entries.size(); ++k) {
        SEntrySpec& e = entries[k];
        if (e.palette.empty()) e.palette.assign(4 * size_t(e.paletteCount), 0);
        if (e.pixels.empty()) e.pixels.assign(size_t(RowBytes(e.width, e.bits)) * e.height, 0);
        // r points into b, so the record has to be complete before the inserts below, which may
        // move the vector's storage.
        u8* r = &b[8 + 12 * k];
        UWire::PutU16(r, u16(e.width));
        UWire::PutU16(r + 2, u16(e.height));
        r[4] = u8(e.flags);
        r[5] = u8(e.bits);
        r[6] = u8(e.paletteCount - 1);
        r[7] = u8(e.transparentIndex);
        UWire::PutU32(r + 8, u32(b.size()));
        b.insert(b.end(), e.palette.begin(), e.palette.end());
        b.insert(b.end(), e.mask.begin(), e.mask.end());
        b.insert(b.end(), e.pixels.begin(), e.pixels.end());
    }
    return b;
}

SEntrySpec Plain(u32 w, u32 h) { return SEntrySpec{w, h, 0, 1, 2, 0, {}, {}, {}}; }

u32 Index(const Bytes& icon, const SIconEntry* e) {
    return e ? u32((reinterpret_cast<const u8*>(e) - icon.data() - 8) / 12) : 0xFFFFFFFF;
}

TEST(IconFile, BestEntryForARect) {
    // sizes holds the entries' widths and heights, best the expected index. The d in the notes
    // agrees with the difference between the sums of width and height: for a 20 × 10 rect, 30
    // against 32 gives 2 and 30 against 64 gives 34.
    struct Case { std::vector<std::pair<u32, u32>> sizes; SRect rect; u32 best; };
    const Case cases[] = {
        {{{16, 16}, {32, 32}, {48, 48}}, {0, 0, 32, 32}, 1},
        {{{16, 16}, {32, 32}, {48, 48}}, {5, 5, 45, 45}, 1},   // 40 × 40 takes the largest that fits
        {{{16, 16}, {32, 32}, {48, 48}}, {0, 0, 20, 10}, 0},   // nothing fits: d 2 beats d 34
        {{{10, 40}, {32, 32}}, {0, 0, 20, 20}, 0},              // d 10 beats d 24
        {{{32, 32}, {32, 32}}, {0, 0, 64, 64}, 0},              // the first on ties
        {{{48, 16}, {16, 48}, {24, 24}}, {0, 0, 32, 32}, 2},    // only 24 × 24 fits
        {{{16, 16}}, {10, 10, 10, 30}, 0xFFFFFFFF},             // an empty rect has none
        {{}, {0, 0, 32, 32}, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        std::vector<SEntrySpec> specs;
        for (auto [w, h] : c.sizes) specs.push_back(Plain(w, h));
        Bytes icon = Icon(specs);
        SCOPED_TRACE(testing::Message() << c.sizes.size() << " entries, rect " << c.rect.right - c.rect.left << "x"
                                        << c.rect.bottom - c.rect.top);
        EXPECT_EQ(Index(icon, UIconFile::FindBestEntry(icon.data(), u32(icon.size()), &c.rect)), c.best);
        u32 w = 99, h = 99;
        bool found = UIconFile::GetBestSize(icon.data(), u32(icon.size()), &c.rect, &w, &h);
        EXPECT_EQ(found, c.best != 0xFFFFFFFF);
        if (found) {
            EXPECT_EQ(w, c.sizes[c.best].first);
            EXPECT_EQ(h, c.sizes[c.best].second);
        } else {
            EXPECT_EQ(w, 0u);
            EXPECT_EQ(h, 0u);
        }
    }
    EXPECT_EQ(UIconFile::FindBestEntry(nullptr, 0, nullptr), nullptr);
}

TEST(IconFile, Validation) {
    // The second entry has a mask plane: two 4-byte rows between its five palette words and its
    // pixels. The sum below is 8 for the header, 24 for the table, then 72 bytes for the first
    // entry and 36 for the second, 140 in all.
    Bytes good = Icon({Plain(16, 16), SEntrySpec{3, 2, 0x4, 8, 5, 0, {}, Bytes(2 * 4, 0), {}}});
    u64 total = 0;
    ASSERT_TRUE(UIconFile::Validate(good.data(), u32(good.size()), &total));
    EXPECT_EQ(total, good.size());
    EXPECT_EQ(total, 8u + 24 + (8 + 16 * 4) + (20 + 8 + 8));

    Bytes empty = Icon({});
    EXPECT_TRUE(UIconFile::Validate(empty.data(), u32(empty.size()), &total));
    EXPECT_EQ(total, 8u);
    EXPECT_EQ(UIconFile::GetEntry(empty.data(), u32(empty.size()), 0), nullptr);

    // Puts value at byte at of a valid 92-byte icon. A cut of 0 keeps the length, 1 drops the last
    // byte and another number is the new length; the cases that only cut write back the % that is
    // there already.
    struct Case { const char* what; size_t at; u8 value; size_t cut; };
    // Several changes make the icon ask for more than its 92 bytes: 9 entries need a table up to
    // byte 116, a palette byte of FF means 256 colours or 1024 bytes, and flag 0x8 adds 64 bytes
    // of mask that push the pixels out.
    const Case cases[] = {
        {"magic", 0, 'X', 0},         {"version", 5, 2, 0},          {"count past the table", 7, 9, 0},
        {"width 0", 9, 0, 0},         {"width 16385", 8, 0x40, 0},   {"bits 3", 13, 3, 0},
        {"bits 32", 13, 32, 0},       {"offset past the end", 16, 0xFF, 0}, {"data cut short", 0, '%', 1},
        {"palette past the end", 14, 0xFF, 0}, {"mask plane past the end", 12, 0x8, 0}, {"short header", 0, '%', 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = Icon({Plain(16, 16)});
        bad[c.at] = c.value;
        if (c.at == 8 && c.value == 0x40) bad[9] = 1;  // 0x4001
        if (c.cut) bad.resize(c.cut == 1 ? bad.size() - 1 : c.cut);
        total = 1;
        EXPECT_FALSE(UIconFile::Validate(bad.data(), u32(bad.size()), &total));
        EXPECT_EQ(total, 0u);
    }
    // An offset that wraps a 32-bit sum with the data size.
    Bytes wrap = Icon({Plain(16, 16)});
    // The entry's palette and rows take 72 bytes, and 0xFFFFFFF0 + 72 comes out as 56 in 32 bits.
    // That lies inside the file, so a check on the wrapped sum would accept the entry.
    UWire::PutU32(&wrap[16], 0xFFFFFFF0);
    EXPECT_FALSE(UIconFile::Validate(wrap.data(), u32(wrap.size()), nullptr));
    EXPECT_FALSE(UIconFile::IsEntryValid(UIconFile::GetEntry(wrap.data(), u32(wrap.size()), 0), wrap.data(),
                                         u32(wrap.size())));
    // 24-bit entries carry a palette only with a transparent colour.
    Bytes deep = Icon({SEntrySpec{2, 1, 0, 24, 1, 0, Bytes{}, {}, {}}});
    // Icon wrote a 4-byte palette that this entry does not have. Cutting bytes 20 to 23 moves the
    // pixels to 20, where the offset already points.
    deep.erase(deep.begin() + 20, deep.begin() + 24);
    EXPECT_TRUE(UIconFile::Validate(deep.data(), u32(deep.size()), &total));
    EXPECT_EQ(total, 8u + 12 + 8);
}

// Gives each colour the four bytes 00 RR GG BB. Palettes and decoded pixels share this layout, so
// it serves for input and for expected output.
Bytes Colors(std::initializer_list<u32> words) {
    Bytes b;
    for (u32 w : words) b.insert(b.end(), {0, u8(w >> 16), u8(w >> 8), u8(w)});
    return b;
}

TEST(IconFile, DecodesEveryDepth) {
    struct Case { const char* what; SEntrySpec spec; Bytes expect; bool transparent; u32 transparentColor; bool bad; };
    // The leftmost pixel is in the highest bits: A0 is 1 0 1 at one bit and reads black, white,
    // black; 1B at two bits is 0 1 2 3. In the 4-bit case index 15 lies outside the two colours
    // and gives black. At 24 bits the palette holds only the transparent colour.
    const Case cases[] = {
        {"1 bit", {3, 2, 0, 1, 2, 0, Colors({0xFFFFFF, 0x000000}), {}, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}},
         Colors({0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF}), false, 0, false},
        {"2 bits", {4, 1, 0, 2, 4, 0, Colors({1, 2, 3, 4}), {}, {0x1B, 0, 0, 0}}, Colors({1, 2, 3, 4}), false, 0,
         false},
        {"4 bits past the palette", {3, 1, 1, 4, 2, 1, Colors({0x112233, 0x445566}), {}, {0x10, 0xF0, 0, 0}},
         Colors({0x445566, 0x112233, 0x000000}), true, 0x445566, false},
        {"8 bits with a mask plane", {2, 1, 0x8, 8, 3, 0, Colors({7, 8, 9}), {0xFF, 0xFF, 0, 0}, {2, 1, 0, 0}},
         Colors({9, 8}), false, 0, false},
        {"24 bits keyed", {2, 1, 1, 24, 1, 0, Colors({0x00FF00}), {}, {1, 2, 3, 4, 5, 6, 0, 0}},
         Colors({0x010203, 0x040506}), true, 0x00FF00, false},
        {"transparent index outside", {1, 1, 1, 8, 2, 7, Colors({5, 6}), {}, {1, 0, 0, 0}}, Colors({6}), false, 0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes icon = Icon({c.spec});
        const SIconEntry* e = UIconFile::GetEntry(icon.data(), u32(icon.size()), 0);
        ASSERT_NE(e, nullptr);
        u64 need = UIconFile::GetDecodedSize(e, icon.data(), u32(icon.size()));
        ASSERT_EQ(need, 4u * c.spec.width * c.spec.height);
        Bytes out(need);
        SIconImage info{};
        // Preset to true, so the cases expecting false show that the call wrote it. Decoding can
        // succeed and still set it: index 7 in a palette of two gives the colours, but no
        // transparent one.
        bool bad = true;
        ASSERT_TRUE(UIconFile::DecodeColors(e, icon.data(), u32(icon.size()), out.data(), need, &info, &bad));
        Bytes expect(c.expect.begin(), c.expect.begin() + long(need));
        EXPECT_EQ(out, expect);
        EXPECT_EQ(info.width, c.spec.width);
        EXPECT_EQ(info.hasTransparent, c.transparent);
        if (c.transparent) {
            Bytes key = Colors({c.transparentColor});
            EXPECT_EQ(Bytes(info.transparentColor, info.transparentColor + 4), key);
        }
        EXPECT_EQ(bad, c.bad);
    }
}

TEST(IconFile, DecodingRefusesBadEntriesAndSmallBuffers) {
    Bytes icon = Icon({Plain(4, 4)});
    const SIconEntry* e = UIconFile::GetEntry(icon.data(), u32(icon.size()), 0);
    Bytes out(64);
    bool bad = false;
    EXPECT_FALSE(UIconFile::DecodeColors(e, icon.data(), u32(icon.size()), out.data(), 63, nullptr, &bad));
    EXPECT_TRUE(bad);
    EXPECT_TRUE(UIconFile::DecodeColors(e, icon.data(), u32(icon.size()), out.data(), 64, nullptr, &bad));
    EXPECT_FALSE(bad);
    // Data running past the end of the file.
    Bytes cut(icon.begin(), icon.end() - 1);
    e = UIconFile::GetEntry(cut.data(), u32(cut.size()), 0);
    EXPECT_EQ(UIconFile::GetDecodedSize(e, cut.data(), u32(cut.size())), 0u);
    EXPECT_FALSE(UIconFile::DecodeColors(e, cut.data(), u32(cut.size()), out.data(), 64, nullptr, &bad));
    EXPECT_TRUE(bad);
    // An entry record from other data is not read against this one.
    EXPECT_FALSE(UIconFile::DecodeColors(UIconFile::GetEntry(icon.data(), u32(icon.size()), 0), cut.data(),
                                         u32(cut.size()), out.data(), 64, nullptr, &bad));
    // Above the decoding cap, even when the data is all there: a 1-bit 16384 × 1025 entry.
    Bytes huge = Icon({SEntrySpec{16384, 1025, 0, 1, 2, 0, {}, {}, {}}});
    // 16384 × 1025 is 16,793,600 pixels, while the 1-bit rows take only about 2 MB. The entry is
    // valid as stored, and a decoded size of 0 is how the cap is reported.
    e = UIconFile::GetEntry(huge.data(), u32(huge.size()), 0);
    EXPECT_TRUE(UIconFile::IsEntryValid(e, huge.data(), u32(huge.size())));
    EXPECT_EQ(UIconFile::GetDecodedSize(e, huge.data(), u32(huge.size())), 0u);
}

TEST(IconFile, BuiltInIconsAreValid) {
    struct Case { const char id[5]; u32 entries; };
    constexpr Case kCases[] = {{"abpu", 1}, {"abwt", 1}, {"smil", 2}, {"uxik", 20}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        u32 size = 0;
        const void* icon = UResource::Get(FourCC("IKON"), FourCC(c.id), &size);
        u64 total = 0;
        ASSERT_TRUE(UIconFile::Validate(icon, size, &total));
        EXPECT_EQ(total, size);
        EXPECT_EQ(static_cast<const u8*>(icon)[7], c.entries);
    }
    // The About picture fills its 400 × 100 place; mini icons are white-and-black shapes.
    u32 size = 0;
    const void* about = UResource::Get(FourCC("IKON"), FourCC("abwt"), &size);
    u32 w = 0, h = 0;
    SRect place{0, 0, 400, 100};
    EXPECT_TRUE(UIconFile::GetBestSize(about, size, &place, &w, &h));
    EXPECT_EQ(w, 400u);
    EXPECT_EQ(h, 100u);
    const u8* mini = static_cast<const u8*>(UResource::Get(FourCC("IKON"), FourCC("uxik"), &size));
    for (u32 k = 0; k < 20; ++k) {
        const SIconEntry* e = UIconFile::GetEntry(mini, size, k);
        ASSERT_EQ(e->bits, 1);
        ASSERT_EQ(e->paletteLast, 1);
        const u8* palette = mini + UWire::GetU32(e->offset);
        EXPECT_EQ(UWire::GetU32(palette), 0xFFFFFFu) << k;
        EXPECT_EQ(UWire::GetU32(palette + 4), 0x000000u) << k;
    }
}

}  // namespace

namespace {
// Owns one image port and disposes it when the scope ends, also after a failed ASSERT. It must not
// be copied, since both copies would dispose the same port. At goes through GetPixel and so counts
// from the port's origin.
struct PortGuard {
    SImagePort* p;
    explicit PortGuard(SImagePort* port) : p(port) {}
    PortGuard(i32 w, i32 h, SColor fill) : p(UImage::New(w, h)) {
        for (i32 y = 0; y < h; ++y)
            for (i32 x = 0; x < w; ++x) UImage::PutPixel(p, x, y, fill);
    }
    ~PortGuard() { UImage::Dispose(&p); }
    SColor At(i32 x, i32 y) const { return UImage::GetPixel(p, x, y); }
};

// Distinct for the 300 numbers used here: 37 is odd, so red differs for two numbers less than 256
// apart, and between i and i + 256 blue moves on by 36 or 37 steps of 19, which is no multiple of
// 256.
SColor ColorNumber(u32 i) { return UColor::Make(u8(i * 37), u8(i * 11 + 3), u8(i / 7 * 19)); }
}  // namespace

TEST(IconFile, WritesTheSmallestDepthAndReadsBack) {
    // The depth is the smallest that can index the colours: 2 fit in one bit, 4 in two, 16 in
    // four, 256 in eight, and 300 need 24 bits. An image of 23 × 17 has 391 pixels, enough to show
    // all 300.
    struct Case { u32 colours; bool blackWhite; u32 bits; };
    const Case cases[] = {{1, false, 1}, {2, true, 1}, {3, false, 2}, {4, false, 2}, {10, false, 4},
                          {16, false, 4}, {200, false, 8}, {256, false, 8}, {300, false, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colours);
        PortGuard img(23, 17, 0);
        for (i32 y = 0; y < 17; ++y)
            for (i32 x = 0; x < 23; ++x) {
                const u32 i = u32(y * 23 + x) % c.colours;
                UImage::PutPixel(img.p, x, y, c.blackWhite ? (i ? UColor::kWhite : UColor::kBlack) : ColorNumber(i));
            }
        UImage::SetOrigin(img.p, 4, -3);   // written whole, whatever the origin
        u32 size = 0;
        u8* data = UIconFile::Write(&img.p, 1, 0, &size);
        ASSERT_NE(data, nullptr);
        u64 total = 0;
        EXPECT_TRUE(UIconFile::Validate(data, size, &total));
        EXPECT_EQ(total, size);
        const SIconEntry* e = UIconFile::GetEntry(data, size, 0);
        EXPECT_EQ(e->bits, c.bits);
        EXPECT_EQ(e->flags, 0);
        if (c.blackWhite) {
            // The first pixel is black, yet white must come first in the palette: for these two
            // colours the order does not follow the pixels.
            const u8* palette = data + UWire::GetU32(e->offset);
            EXPECT_EQ(UWire::GetU32(palette), 0xFFFFFFu);
            EXPECT_EQ(UWire::GetU32(palette + 4), 0u);
        }
        SImagePort* ports[2] = {};
        bool bad = true;
        ASSERT_EQ(UIconFile::DecodeAll(data, size, 0, ports, 2, &bad), 1u);
        EXPECT_FALSE(bad);
        PortGuard back(ports[0]);
        // The decoded port counts from 0, 0, so the source's origin must be back there too before
        // pixels are compared by the same coordinates.
        UImage::ResetOrigin(img.p);
        for (i32 y = 0; y < 17; ++y)
            for (i32 x = 0; x < 23; ++x) ASSERT_EQ(back.At(x, y), img.At(x, y)) << x << "," << y;
        UMemory::Free(&data);
    }
}

TEST(IconFile, WritesTheTransparentColour) {
    struct Case { const char* what; u32 colours; SColor key; u32 bits, paletteCount; bool keyIsNew; };
    // The key takes a palette place: with 3 colours it becomes the fourth and 2 bits still do,
    // while with 4 the count stays 4 because one entry gives way. A fifth colour would need 4 bits
    // per pixel.
    const Case cases[] = {
        {"in the palette", 3, ColorNumber(1), 2, 3, false},
        {"appended while there is room", 3, UColor::Make(1, 2, 3), 2, 4, true},
        {"replacing the nearest when full", 4, UColor::Make(1, 2, 3), 2, 4, true},
        {"24 bits: a one-colour palette", 300, UColor::Make(9, 9, 9), 24, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PortGuard img(20, 20, 0);
        for (i32 y = 0; y < 20; ++y)
            for (i32 x = 0; x < 20; ++x) UImage::PutPixel(img.p, x, y, ColorNumber(u32(y * 20 + x) % c.colours));
        UImage::SetTransparentColor(img.p, c.key, 1);
        u32 size = 0;
        u8* data = UIconFile::Write(&img.p, 1, 0, &size);
        const SIconEntry* e = UIconFile::GetEntry(data, size, 0);
        EXPECT_EQ(e->flags & 1, 1);
        EXPECT_EQ(e->bits, c.bits);
        EXPECT_EQ(u32(e->paletteLast) + 1, c.paletteCount);
        const u8* palette = data + UWire::GetU32(e->offset);
        const u32 index = c.bits == 24 ? 0 : e->transparentIndex;
        EXPECT_EQ(UWire::GetU32(palette + 4 * index),
                  u32(UColor::Red(c.key)) << 16 | u32(UColor::Green(c.key)) << 8 | UColor::Blue(c.key));
        bool bad = true;
        PortGuard back(UIconFile::DecodeEntry(e, data, size, &bad));
        ASSERT_NE(back.p, nullptr);
        EXPECT_FALSE(bad);
        u8 flag = 0;
        EXPECT_EQ(UImage::GetTransparentColor(back.p, &flag), c.key);
        EXPECT_EQ(flag, 1);
        UMemory::Free(&data);
    }
}

TEST(IconFile, WriteLimits) {
    std::vector<SImagePort*> many(256, nullptr);
    PortGuard small(2, 2, 0);
    for (auto& p : many) p = small.p;
    EXPECT_EQ(ErrorCodeOf([&] { UIconFile::Write(many.data(), 256, 0, nullptr); }), ErrCode::LimitExceeded);
    u32 size = 0;
    u8* data = UIconFile::Write(many.data(), 255, 0, &size);
    // Each image has a single colour, so its data is one palette word and two rows of 4 bytes.
    EXPECT_EQ(size, 8u + 255 * 12 + 255 * (4 + 8));
    UMemory::Free(&data);
    PortGuard wide(UImage::New(16385, 1));
    u32 blocks = 0, after = 0;
    UMemory::GetBlockCount(&blocks);
    EXPECT_EQ(ErrorCodeOf([&] { UIconFile::Write(&wide.p, 1, 0, nullptr); }), ErrCode::LimitExceeded);
    UMemory::GetBlockCount(&after);
    EXPECT_EQ(after, blocks);   // nothing left behind
}

TEST(IconFile, DrawsWithAlignmentKeyAndEffects) {
    // A 3 × 2 8-bit entry: palette red, green, blue, white; index 3 is transparent.
    const SEntrySpec spec{3, 2, 1, 8, 4, 3, Colors({0xC80000, 0x00C800, 0x0000C8, 0xFFFFFF}), {},
                          {0, 1, 3, 0, 2, 2, 1, 0}};
    Bytes icon = Icon({spec});
    const SColor bg = UColor::Make(10, 10, 10);
    const SColor red = UColor::Make(200, 0, 0), green = UColor::Make(0, 200, 0), blue = UColor::Make(0, 0, 200);
    struct Case {
        const char* what;
        u32 flags;
        SColor effect;
        SColor row0[3], row1[3];
    };
    const SColor m = UColor::Make(100, 0, 100);   // effect colour
    // Worked on channels of 200 and 0: dim halves them to 100 and 0, fade halves and adds 128 for
    // 228 and 128, and mix averages with the effect colour, so red and m give 150, 0, 50. The
    // average with white would be 227, not the expected 228, which shows white going through fade.
    // Tint agrees with c × (256 + m) / 512: 200 gives 139 where m is 100, and 100 where it is 0.
    const Case cases[] = {
        {"plain", 0, 0, {red, green, bg}, {blue, blue, green}},
        {"dim", 0x20000, 0, {UColor::Make(100, 0, 0), UColor::Make(0, 100, 0), bg},
         {UColor::Make(0, 0, 100), UColor::Make(0, 0, 100), UColor::Make(0, 100, 0)}},
        {"fade", 0x10000, 0, {UColor::Make(228, 128, 128), UColor::Make(128, 228, 128), bg},
         {UColor::Make(128, 128, 228), UColor::Make(128, 128, 228), UColor::Make(128, 228, 128)}},
        {"mix", 0x40000, m, {UColor::Make(150, 0, 50), UColor::Make(50, 100, 50), bg},
         {UColor::Make(50, 0, 150), UColor::Make(50, 0, 150), UColor::Make(50, 100, 50)}},
        {"mix with white fades", 0x40000, UColor::kWhite, {UColor::Make(228, 128, 128), UColor::Make(128, 228, 128), bg},
         {UColor::Make(128, 128, 228), UColor::Make(128, 128, 228), UColor::Make(128, 228, 128)}},
        {"tint", 0x80000, m, {UColor::Make(139, 0, 0), UColor::Make(0, 100, 0), bg},
         {UColor::Make(0, 0, 139), UColor::Make(0, 0, 139), UColor::Make(0, 100, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PortGuard port(10, 8, bg);
        const SRect rect{1, 1, 8, 7};   // 7 × 6: centred at (3, 3)
        // The 3 × 2 entry leaves 4 spare columns and 4 spare rows in the rect; half of each puts
        // it at 1 + 2 = 3 both ways.
        UIconFile::Draw(icon.data(), u32(icon.size()), -1, port.p, &rect, c.flags | 0x10 | 0x20, c.effect, 0);
        for (i32 x = 0; x < 3; ++x) {
            EXPECT_EQ(port.At(3 + x, 3), c.row0[x]) << x;
            EXPECT_EQ(port.At(3 + x, 4), c.row1[x]) << x;
        }
        EXPECT_EQ(port.At(2, 3), bg);
        EXPECT_EQ(port.At(6, 4), bg);
    }

    // Placed at the rect's corner without alignment; the origin and the clip apply.
    PortGuard port(10, 8, bg);
    UImage::SetOrigin(port.p, 2, 0);
    // Given in the origin's coordinates: with the origin at 2, columns 0 and 1 are buffer columns
    // 2 and 3. The entry's third column is cut off, which is why At(2, 1) is not green.
    const SRect clip{0, 0, 2, 8};
    UImage::SetClip(port.p, &clip);   // buffer columns 2 and 3
    const SRect rect{0, 0, 3, 2};
    UIconFile::Draw(icon.data(), u32(icon.size()), 0, port.p, &rect, 0, 0, 0);
    EXPECT_EQ(port.At(-2, 0), bg);   // buffer column 0 is outside the clip
    EXPECT_EQ(port.At(0, 0), red);
    EXPECT_EQ(port.At(1, 1), blue);
    EXPECT_EQ(port.At(2, 1), bg);     // clipped
}

TEST(IconFile, DrawsWhiteAndBlackShapesInTheTint) {
    const SEntrySpec spec{4, 1, 0, 1, 2, 0, Colors({0xFFFFFF, 0x000000}), {}, {0x50, 0, 0, 0}};   // 0 1 0 1
    Bytes icon = Icon({spec});
    const SColor bg = UColor::Make(10, 20, 30), tint = UColor::Make(0, 90, 180);
    PortGuard port(4, 1, bg);
    const SRect rect{0, 0, 4, 1};
    // With the shape flag, index 0, white, leaves the background and black takes the tint. The dim
    // flag is set as well, but the tint arrives at full strength: green is 90 and not 45.
    UIconFile::Draw(icon.data(), u32(icon.size()), 0, port.p, &rect, 0x100000 | 0x20000, 0, tint);
    const SColor expect[4] = {bg, tint, bg, tint};
    for (i32 x = 0; x < 4; ++x) EXPECT_EQ(port.At(x, 0), expect[x]) << x;
    // Without the shape flag the same entry draws its own colours (dimmed here).
    UIconFile::Draw(icon.data(), u32(icon.size()), 0, port.p, &rect, 0x20000, 0, tint);
    EXPECT_EQ(port.At(0, 0), UColor::Make(127, 127, 127));
    EXPECT_EQ(port.At(1, 0), UColor::kBlack);
}

TEST(IconFile, BadEntriesAreSkippedAndCounted) {
    Bytes icon = Icon({Plain(2, 2), Plain(4, 4)});
    icon.resize(icon.size() - 1);   // the second entry's data runs past the end
    const SColor bg = UColor::Make(1, 2, 3);
    PortGuard port(8, 8, bg);
    const SRect rect{0, 0, 4, 4};
    UIconFile::Draw(icon.data(), u32(icon.size()), 1, port.p, &rect, 0, 0, 0);
    EXPECT_EQ(port.At(0, 0), bg);
    SImagePort* ports[4] = {};
    bool bad = false;
    // The bad entry takes no place in ports: the count is 1, the good image is in the first slot,
    // and bad tells that something was left out.
    EXPECT_EQ(UIconFile::DecodeAll(icon.data(), u32(icon.size()), 0, ports, 4, &bad), 1u);
    EXPECT_TRUE(bad);
    UImage::Dispose(&ports[0]);
    // The maximum stops decoding; null ports, rects and out-of-range indices are ignored.
    Bytes two = Icon({Plain(2, 2), Plain(3, 3)});
    EXPECT_EQ(UIconFile::DecodeAll(two.data(), u32(two.size()), 0, ports, 1, &bad), 1u);
    EXPECT_FALSE(bad);
    UImage::Dispose(&ports[0]);
    UIconFile::Draw(two.data(), u32(two.size()), 0, nullptr, &rect, 0, 0, 0);
    UIconFile::Draw(two.data(), u32(two.size()), 0, port.p, nullptr, 0, 0, 0);
    UIconFile::Draw(two.data(), u32(two.size()), 7, port.p, &rect, 0, 0, 0);
    EXPECT_EQ(port.At(0, 0), bg);
    // Server sizes: a complete 1-bit entry above the pixel cap gives no port.
    Bytes huge = Icon({SEntrySpec{16384, 1025, 0, 1, 2, 0, {}, {}, {}}});
    EXPECT_EQ(UIconFile::DecodeEntry(UIconFile::GetEntry(huge.data(), u32(huge.size()), 0), huge.data(),
                                     u32(huge.size()), &bad),
              nullptr);
    EXPECT_TRUE(bad);
    // A transparent index outside the palette: the port, and the flag.
    Bytes outside = Icon({SEntrySpec{1, 1, 1, 8, 2, 7, Colors({5, 6}), {}, {1, 0, 0, 0}}});
    // Index 7 concerns transparency only, so the pixel with index 1 still gets its colour, 00 00
    // 06.
    PortGuard p(UIconFile::DecodeEntry(UIconFile::GetEntry(outside.data(), u32(outside.size()), 0), outside.data(),
                                       u32(outside.size()), &bad));
    ASSERT_NE(p.p, nullptr);
    EXPECT_TRUE(bad);
    EXPECT_EQ(p.At(0, 0), UColor::Make(0, 0, 6));
}
