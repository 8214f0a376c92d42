#include "graphics/UIconFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/UResource.h"
#include "core/UWire.h"

namespace {

using Bytes = std::vector<u8>;

struct SEntrySpec {
    u32 width, height, flags, bits, paletteCount, transparentIndex;
    Bytes palette;  // words 00 RR GG BB
    Bytes mask;     // mask rows when the flags ask for them
    Bytes pixels;   // padded rows
};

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
    Bytes good = Icon({Plain(16, 16), SEntrySpec{3, 2, 0x4, 8, 5, 0, {}, Bytes(2 * 4, 0), {}}});
    u64 total = 0;
    ASSERT_TRUE(UIconFile::Validate(good.data(), u32(good.size()), &total));
    EXPECT_EQ(total, good.size());
    EXPECT_EQ(total, 8u + 24 + (8 + 16 * 4) + (20 + 8 + 8));

    Bytes empty = Icon({});
    EXPECT_TRUE(UIconFile::Validate(empty.data(), u32(empty.size()), &total));
    EXPECT_EQ(total, 8u);
    EXPECT_EQ(UIconFile::GetEntry(empty.data(), u32(empty.size()), 0), nullptr);

    struct Case { const char* what; size_t at; u8 value; size_t cut; };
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
    UWire::PutU32(&wrap[16], 0xFFFFFFF0);
    EXPECT_FALSE(UIconFile::Validate(wrap.data(), u32(wrap.size()), nullptr));
    EXPECT_FALSE(UIconFile::IsEntryValid(UIconFile::GetEntry(wrap.data(), u32(wrap.size()), 0), wrap.data(),
                                         u32(wrap.size())));
    // 24-bit entries carry a palette only with a transparent colour.
    Bytes deep = Icon({SEntrySpec{2, 1, 0, 24, 1, 0, Bytes{}, {}, {}}});
    deep.erase(deep.begin() + 20, deep.begin() + 24);
    EXPECT_TRUE(UIconFile::Validate(deep.data(), u32(deep.size()), &total));
    EXPECT_EQ(total, 8u + 12 + 8);
}

Bytes Colors(std::initializer_list<u32> words) {
    Bytes b;
    for (u32 w : words) b.insert(b.end(), {0, u8(w >> 16), u8(w >> 8), u8(w)});
    return b;
}

TEST(IconFile, DecodesEveryDepth) {
    struct Case { const char* what; SEntrySpec spec; Bytes expect; bool transparent; u32 transparentColor; bool bad; };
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
