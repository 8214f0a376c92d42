/*
 * Checks the built-in bitmap fonts against tables of expected values: records and coverage,
 * validation of damaged copies, lookup by id, name and character, measuring, drawing at several
 * pixel depths, and size lists for menus. Font data is one block of big-endian fields. A header
 * leads to a face record, that to strikes, one per size, and each strike to a table of 16-byte
 * glyph records. Measuring and drawing take the data with a strike's offset from its start, so an
 * offset belongs to the block it was read from. Menu operations are installed globally and must be
 * removed after use.
 */
#include "graphics/UBuiltinFont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UMenuOps.h"
#include "core/UWire.h"

namespace {

using UWire::GetU32;

// Both ends are part of the range.
struct Range {
    u32 first, last;
};

// The code points every built-in strike must cover, and the two families' additions.
constexpr Range kCommon[] = {
    {0x09, 0x09}, {0x10, 0x11}, {0x1A, 0x1A}, {0x20, 0x7E}, {0xA0, 0x17F}, {0x192, 0x192}, {0x2DB, 0x2DB},
    {0x2013, 0x2014}, {0x2018, 0x201A}, {0x201C, 0x201E}, {0x2020, 0x2022}, {0x2026, 0x2026}, {0x2030, 0x2030},
    {0x203E, 0x203E}, {0x20AC, 0x20AC}, {0x2122, 0x2122}, {0x2202, 0x2202}, {0x2206, 0x2206}, {0x221A, 0x221A},
    {0x221E, 0x221E}, {0x2248, 0x2248}, {0x2260, 0x2260}, {0x2264, 0x2265}, {0x25C6, 0x25C6}, {0x2713, 0x2713},
};
constexpr Range kPi[] = {{0x3C0, 0x3C0}};
// U+03C0 lies inside 0x3A3 to 0x3CE, so this family does not need kPi. The single code points left
// out, such as 0x38B and 0x3A2, are unassigned in Unicode.
constexpr Range kGreekCyrillic[] = {
    {0x374, 0x375}, {0x37A, 0x37A}, {0x37E, 0x37E}, {0x384, 0x38A}, {0x38C, 0x38C},
    {0x38E, 0x3A1}, {0x3A3, 0x3CE}, {0x400, 0x45F},
};

struct BuiltinCase {
    const char* family;
    const u8* (*data)();
    std::vector<std::pair<u8, u8>> strikes;   // size, extra spacing
    // Records in a strike's table: the 256 fixed ones plus the covered characters above U+00FF.
    // That is 256 + 156 + 172 = 584 with Greek and Cyrillic, and 256 + 156 + 1 = 413 with only pi.
    u32 glyphs;
    bool greek;
    // Advance of the tab in pixels; 0 leaves it unchecked.
    u32 tab;
};

const std::vector<BuiltinCase>& Builtins() {
    static const std::vector<BuiltinCase> cases = {
        {"Quillenta", UBuiltinFont::Quillenta, {{15, 1}}, 584, true, 16},
        {"Hollow Tide", UBuiltinFont::HollowTide, {{12, 1}, {15, 1}}, 413, false, 0},
        {"Vermoli", UBuiltinFont::Vermoli, {{12, 1}}, 413, false, 0},
        {"Brisket-lune", UBuiltinFont::BrisketLune, {{15, 1}}, 413, false, 0},
    };
    return cases;
}

bool Covered(u32 c, bool greek) {
    auto in = [c](const Range* r, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (c >= r[i].first && c <= r[i].last) return true;
        return false;
    };
    return in(kCommon, std::size(kCommon)) || (greek ? in(kGreekCyrillic, std::size(kGreekCyrillic)) : in(kPi, 1));
}

// Needs a font with at least one face; the result counts from the start of the data, not from the
// face record.
u32 FirstStrike(const u8* data) { return GetU32(data + UBuiltinFont::kHeaderSize + 12); }

// The pointer lasts as long as the string. A literal makes a temporary that lives until the end of
// the full expression, which is enough for an argument but not for a stored pointer.
const u8* B(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }

void CheckFont(const BuiltinCase& bc, const u8* d) {
        u32 size = UBuiltinFont::DataSize(d);
        // Starts at 1 so that the 0 expected on success has to be written.
        u32 error = 1;
        // The reads below follow offsets taken from the data, so they may run only after it
        // validates.
        ASSERT_TRUE(UBuiltinFont::Validate(d, size, &error));
        EXPECT_EQ(error, 0u);
        EXPECT_EQ(GetU32(d + 8), size);
        const SPString* family = UBuiltinFont::GetFamilyName(d);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(family->text), family->len), bc.family);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 89), d[88]), "Telvor");
        ASSERT_EQ(d[7], 1);                                  // one face
        const u8* face = d + UBuiltinFont::kHeaderSize;
        EXPECT_EQ(face[20], 0);                              // empty style name
        ASSERT_EQ(face[11], bc.strikes.size());
        for (size_t s = 0; s < bc.strikes.size(); ++s) {
            u32 strike = GetU32(face + 12) + u32(s) * UBuiltinFont::kStrikeSize;
            SCOPED_TRACE(int(d[strike]));
            EXPECT_EQ(d[strike], bc.strikes[s].first);
            EXPECT_EQ(UBuiltinFont::GetLineHeight(d, strike), u32(bc.strikes[s].first + bc.strikes[s].second));
            u32 count = GetU32(d + strike + 16);
            EXPECT_EQ(count, bc.glyphs);
            const u8* table = d + GetU32(d + strike + 20);
            u32 previous = 255;
            for (u32 i = 0; i < count; ++i) {
                const u8* g = table + i * 16;
                u32 c = GetU32(g);
                if (i < 256) {
                    // The first 256 records are indexed by code point directly; the rest are
                    // strictly ascending, without duplicates.
                    ASSERT_EQ(c, i);
                } else {
                    ASSERT_GT(c, previous);
                    previous = c;
                }
                bool want = Covered(c, bc.greek);
                // Byte 12 is the advance. An uncovered code point below 256 keeps its record with
                // advance 0, which is how it is told apart.
                ASSERT_EQ(g[12] != 0, want) << std::hex << c;
                if (g[8] && g[9]) {
                    // Rows are padded to whole bytes, so a glyph 9 pixels wide takes (9 + 7) / 8 =
                    // 2 bytes a row. The 64-bit sum cannot wrap on a large offset.
                    ASSERT_LE(u64(GetU32(g + 4)) + u64((g[8] + 7) / 8) * g[9], size);
                    ASSERT_LE(g[11] + g[9], d[strike]) << std::hex << c;   // ink stays inside the line
                }
            }
            EXPECT_EQ(table[9 * 16 + 8], 0);                 // the tab has no bitmap
            if (bc.tab) {
                EXPECT_EQ(table[9 * 16 + 12], bc.tab);
            }
            for (u32 c : {0x10u, 0x11u, 0x1Au}) EXPECT_GT(table[c * 16 + 8], 0) << c;   // our drawings have ink
        }
}

TEST(BuiltinFont, FourFontsHaveTheirFamiliesStrikesAndCoverage) {
    for (const BuiltinCase& bc : Builtins()) {
        SCOPED_TRACE(bc.family);
        const u8* d = bc.data();
        CheckFont(bc, d);
    }
}


TEST(BuiltinFont, IdsNamesAndStrikeChoice) {
    struct IdCase { u32 id; const u8* data; u8 asked; u8 strikeSize; };
    // The ids 0, 7 and 105 name no font: they yield Quillenta with an asked size of 0, and the
    // strike then chosen is its only one, 15.
    const IdCase cases[] = {
        {5, UBuiltinFont::HollowTide(), 15, 15}, {6, UBuiltinFont::HollowTide(), 12, 12},
        {100, UBuiltinFont::Quillenta(), 15, 15}, {101, UBuiltinFont::BrisketLune(), 15, 15},
        {102, UBuiltinFont::HollowTide(), 15, 15}, {103, UBuiltinFont::HollowTide(), 12, 12},
        {104, UBuiltinFont::Vermoli(), 12, 12},
        {0, UBuiltinFont::Quillenta(), 0, 15}, {7, UBuiltinFont::Quillenta(), 0, 15}, {105, UBuiltinFont::Quillenta(), 0, 15},
    };
    for (const IdCase& c : cases) {
        SCOPED_TRACE(c.id);
        u32 strike = 0;
        u8 size = 99;
        EXPECT_EQ(UBuiltinFont::FindById(c.id, &strike, &size), c.data);
        EXPECT_EQ(size, c.asked);
        EXPECT_EQ(UBuiltinFont::GetStrikeSize(c.data, strike), c.strikeSize);
    }
    struct StrikeCase { u32 asked; u8 got; };
    // Hollow Tide has strikes of 12 and 15. These results fit the smallest strike not below the
    // asked size, or else the largest: 13 gives 15 although 12 is nearer, and 20 gives 15.
    for (StrikeCase c : {StrikeCase{13, 15}, {20, 15}, {0, 12}, {12, 12}, {15, 15}}) {
        u8 got = 0;
        u32 strike = UBuiltinFont::FindStrike(UBuiltinFont::HollowTide(), nullptr, c.asked, &got);
        EXPECT_EQ(got, c.got) << c.asked;
        EXPECT_EQ(UBuiltinFont::GetStrikeSize(UBuiltinFont::HollowTide(), strike), c.got);
    }
    SPString name{};
    // Only len bounds the name. After "Brisket-lune" the 11 bytes of "Hollow Tide" leave an old e
    // behind them, which the lookup must not read.
    auto named = [&](const char* s) {
        name.len = u8(std::strlen(s));
        std::memcpy(name.text, s, name.len);
        return UBuiltinFont::FindByName(&name);
    };
    EXPECT_EQ(named("Brisket-lune"), UBuiltinFont::BrisketLune());
    EXPECT_EQ(named("Hollow Tide"), UBuiltinFont::HollowTide());
    // Names match byte for byte, so letter case and a trailing space count.
    EXPECT_EQ(named("quillenta"), nullptr);
    EXPECT_EQ(named("Vermoli "), nullptr);
    EXPECT_EQ(named(""), nullptr);
    EXPECT_EQ(UBuiltinFont::FindByName(nullptr), nullptr);
}

// A copy of a built-in font that a test may break.
std::vector<u8> CopyOf(const u8* d) { return std::vector<u8>(d, d + UBuiltinFont::DataSize(d)); }

TEST(BuiltinFont, ValidationRefusesEachMalformedField) {
    const std::vector<u8> good = CopyOf(UBuiltinFont::HollowTide());
    const u32 face = UBuiltinFont::kHeaderSize;
    const u32 strikes = GetU32(&good[face + 12]);
    // An edit is a plain function pointer, which a lambda converts to only without captures, so
    // the strike table's offset comes in as an argument.
    struct Case { const char* what; void (*edit)(std::vector<u8>&, u32 strikes); u32 code; };
    // Many values sit just past a limit. The family field spans bytes 24 to 87, a length and at
    // most 63 characters, so 64 fails. Two strikes of 24 bytes need 48, and the table is put 47
    // before the end; the glyph table of 413 records gets room for 412. An offset of 0xFFFFFF00
    // plus 413 * 16 wraps to 6352 in 32 bits, so a plain sum would look valid.
    const Case cases[] = {
        {"short", [](std::vector<u8>& v, u32) { v.resize(183); }, 0x1000a},
        {"magic", [](std::vector<u8>& v, u32) { v[0] = 'X'; }, 0x10009},
        {"version", [](std::vector<u8>& v, u32) { v[5] = 3; }, 0x10008},
        {"family length", [](std::vector<u8>& v, u32) { v[24] = 64; }, 0x1000a},
        {"maker length", [](std::vector<u8>& v, u32) { v[88] = 96; }, 0x1000a},
        {"total beyond data", [](std::vector<u8>& v, u32) { v.pop_back(); }, 0x1000a},
        {"no face", [](std::vector<u8>& v, u32) { v[7] = 0; }, 0x1000a},
        {"faces beyond", [](std::vector<u8>& v, u32) { UWire::PutU32(&v[8], 184 + 83); }, 0x1000a},
        {"no strike", [](std::vector<u8>& v, u32) { v[184 + 11] = 0; }, 0x1000a},
        {"strike table beyond", [](std::vector<u8>& v, u32) { UWire::PutU32(&v[184 + 12], u32(v.size()) - 47); }, 0x1000a},
        {"strike table far", [](std::vector<u8>& v, u32) { UWire::PutU32(&v[184 + 12], 0xFFFFFFF0u); }, 0x1000a},
        {"style length", [](std::vector<u8>& v, u32) { v[184 + 20] = 64; }, 0x1000a},
        {"255 glyphs", [](std::vector<u8>& v, u32 s) { UWire::PutU32(&v[s + 16], 255); }, 0x1000a},
        {"too many glyphs", [](std::vector<u8>& v, u32 s) { UWire::PutU32(&v[s + 24 + 16], 16777216); }, 0x1000a},
        {"glyph table beyond", [](std::vector<u8>& v, u32 s) { UWire::PutU32(&v[s + 20], u32(v.size()) - 16 * 412); }, 0x1000a},
        {"glyph table wraps", [](std::vector<u8>& v, u32 s) { UWire::PutU32(&v[s + 20], 0xFFFFFF00u); }, 0x1000a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> v = good;
        c.edit(v, strikes);
        u32 error = 0;
        EXPECT_FALSE(UBuiltinFont::Validate(v.data(), u32(v.size()), &error));
        EXPECT_EQ(error, c.code);
    }
    // Bytes beyond the total size field are ignored.
    std::vector<u8> longer = good;
    longer.resize(good.size() + 100, 0xEE);
    u32 error = 1;
    EXPECT_TRUE(UBuiltinFont::Validate(longer.data(), u32(longer.size()), &error));
    EXPECT_EQ(error, 0u);
    EXPECT_FALSE(UBuiltinFont::Validate(nullptr, 0, &error));
    EXPECT_EQ(error, 0x1000au);
}

TEST(BuiltinFont, LookUpFallsBackToTheMissingGlyphBox) {
    const u8* d = UBuiltinFont::Quillenta();
    u32 strike = FirstStrike(d);
    const u8* box = UBuiltinFont::LookUpGlyph(d, strike, 0x1A);
    EXPECT_EQ(UBuiltinFont::LookUpGlyph(d, strike, 0x4E2D), box);     // above 255, absent
    EXPECT_EQ(UBuiltinFont::LookUpGlyph(d, strike, 0x01), box);       // below 256, advance 0
    EXPECT_EQ(UBuiltinFont::LookUpGlyph(d, strike, 0x85), box);
    EXPECT_NE(UBuiltinFont::LookUpGlyph(d, strike, 0x416), box);      // Cyrillic Zhe
    // The line feed is the exception to the advance rule: it keeps its own record instead of the
    // box, which lets it measure 0.
    const u8* lf = UBuiltinFont::LookUpGlyph(d, strike, 10);
    EXPECT_NE(lf, box);
    EXPECT_EQ(lf[12], 0);
    EXPECT_EQ(UBuiltinFont::LookUpGlyph(UBuiltinFont::Vermoli(), FirstStrike(UBuiltinFont::Vermoli()), 0x416),
              UBuiltinFont::LookUpGlyph(UBuiltinFont::Vermoli(), FirstStrike(UBuiltinFont::Vermoli()), 0x1A));

    // A font of only 256 glyphs has nothing above U+00FF.
    std::vector<u8> small = CopyOf(UBuiltinFont::Vermoli());
    u32 s = FirstStrike(small.data());
    // 256 is the smallest count that validates. The later records are still in the data, but the
    // count hides them from the search.
    UWire::PutU32(&small[s + 16], 256);
    ASSERT_TRUE(UBuiltinFont::Validate(small.data(), u32(small.size()), nullptr));
    EXPECT_EQ(UBuiltinFont::LookUpGlyph(small.data(), s, 0x20AC), UBuiltinFont::LookUpGlyph(small.data(), s, 0x1A));
    // FindGlyph reports an absent character as null; the box comes from LookUpGlyph.
    EXPECT_EQ(UBuiltinFont::FindGlyph(0x20AC, small.data() + GetU32(&small[s + 20]), 256), nullptr);
}

// Widths follow characters, not bytes: naïve café is 12 bytes but 10 characters, hence 90 and 60.
struct MeasureCase {
    const char* text;
    u32 quillenta;   // 9 pixels a cell
    u32 vermoli;     // 6 pixels a cell
};

// ASCII, Latin-1 accents and the punctuation; each character one cell wide in these faces.
const MeasureCase kMeasures[] = {
    {"", 0, 0},
    {"Hello", 45, 30},
    {"na\xC3\xAFve caf\xC3\xA9", 90, 60},                                  // naïve café
    {"\xC3\x85ngstr\xC3\xB6m \xC3\x9F", 90, 60},                            // Ångström ß
    {"\xE2\x80\x9Cquote\xE2\x80\x9D \xE2\x80\x94 \xE2\x80\xA6", 99, 66},  // “quote” — …
    {"\xE2\x82\xAC" "5 \xE2\x80\xB0 \xE2\x84\xA2 \xE2\x9C\x93", 72, 48},    // €5 ‰ ™ ✓
    {"\n\n\n", 0, 0},                                                       // line feeds measure 0
    {"\x01", 9, 6},                                                         // no glyph: the box
    {"\xE4\xB8\xAD", 9, 6},                                                 // absent above 255: the box
    {"\xC3", 9, 6},                                                         // cut sequence: one box
};

TEST(BuiltinFont, MeasuringTable) {
    const u8* q = UBuiltinFont::Quillenta();
    const u8* v = UBuiltinFont::Vermoli();
    for (const MeasureCase& c : kMeasures) {
        SCOPED_TRACE(c.text);
        u32 n = u32(std::strlen(c.text));
        EXPECT_EQ(UBuiltinFont::MeasureText(q, FirstStrike(q), B(c.text), n), c.quillenta);
        EXPECT_EQ(UBuiltinFont::MeasureText(v, FirstStrike(v), B(c.text), n), c.vermoli);
    }
    EXPECT_EQ(UBuiltinFont::MeasureText(q, FirstStrike(q), B("\ta"), 2), 16u + 9u);
}

TEST(BuiltinFont, FittingTable) {
    const u8* q = UBuiltinFont::Quillenta();
    u32 strike = FirstStrike(q);
    // max is the room in pixels, bytes and width what the longest fitting run of whole characters
    // takes. At 35 pixels "caf" uses 27 and the accented letter would need 36, so 3 bytes fit; at
    // 36 it goes in with both its bytes, which gives 5.
    struct Case { const char* text; i32 max; u32 bytes; u32 width; };
    const Case cases[] = {
        {"Hello", 8, 0, 0},                          // not even the first character
        {"Hello", -5, 0, 0},
        {"Hello", 9, 1, 9},
        {"Hello", 44, 4, 36},
        {"Hello", 45, 5, 45},                        // fits whole
        {"Hello", 1000, 5, 45},
        {"caf\xC3\xA9!", 35, 3, 27},                 // stops before the two-byte é
        {"caf\xC3\xA9!", 36, 5, 36},
        {"a\xE2\x80\xA6" "b", 18, 4, 18},            // a…
        {"\n\nx", 0, 2, 0},                          // line feeds take no room
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.max));
        u32 width = 99;
        EXPECT_EQ(UBuiltinFont::FitText(q, strike, B(c.text), u32(std::strlen(c.text)), c.max, &width), c.bytes);
        EXPECT_EQ(width, c.width);
    }
}

// A 32-bit buffer filled with a background word.
struct Canvas {
    i32 w, h;
    std::vector<u32> px;
    Canvas(i32 width, i32 height, u32 fill = 0x11223344u) : w(width), h(height), px(size_t(width * height), fill) {}
    // The pixmap points into px, so it must not outlive the canvas or a resize of px. A row is w *
    // 4 bytes.
    SPixmap Target() { return {w, h, 32, u32(w * 4), 0, 0, reinterpret_cast<u8*>(px.data()), nullptr}; }
    u32 At(i32 x, i32 y) const { return px[size_t(y * w + x)]; }
    u32 Ink(u32 color) const {
        u32 n = 0;
        for (u32 p : px) n += p == color;
        return n;
    }
};

constexpr u32 kInk = 0x00FF0000u;

TEST(BuiltinFont, DrawingClipsAndWritesOnlyInk) {
    const u8* q = UBuiltinFont::Quillenta();
    u32 strike = FirstStrike(q);
    const std::string text = "W\xC3\xA9";  // Wé
    Canvas whole(40, 16);
    SPixmap t = whole.Target();
    UBuiltinFont::DrawText(q, strike, &t, {0, 0}, nullptr, B(text), u32(text.size()), kInk);
    u32 ink = whole.Ink(kInk);
    ASSERT_GT(ink, 10u);
    EXPECT_EQ(ink + whole.Ink(0x11223344u), whole.px.size());   // nothing but ink was written

    // Partly left of the clip: only the visible columns, starting at the right bit.
    for (i32 shift : {1, 3, 7, 8, 10}) {
        // The text starts at -shift. Shifts of 1, 3 and 7 cut inside the first byte of a row, 8
        // falls on a byte boundary, and 10 drops the 9-pixel W and one column of the next letter.
        SCOPED_TRACE(shift);
        Canvas moved(40, 16);
        SPixmap m = moved.Target();
        SRect clip{0, 0, 40, 16};
        UBuiltinFont::DrawText(q, strike, &m, {-shift, 0}, &clip, B(text), u32(text.size()), kInk);
        for (i32 y = 0; y < 16; ++y)
            for (i32 x = 0; x + shift < 40; ++x) ASSERT_EQ(moved.At(x, y), whole.At(x + shift, y)) << x << "," << y;
    }
    // A clip rectangle inside the buffer keeps everything outside it.
    Canvas clipped(40, 16);
    SPixmap c = clipped.Target();
    // Right and bottom are exclusive. Columns 2 to 12 cut through both letters, since the second
    // starts at 9.
    SRect band{2, 5, 13, 9};
    UBuiltinFont::DrawText(q, strike, &c, {0, 0}, &band, B(text), u32(text.size()), kInk);
    for (i32 y = 0; y < 16; ++y)
        for (i32 x = 0; x < 40; ++x) {
            bool inside = x >= 2 && x < 13 && y >= 5 && y < 9;
            ASSERT_EQ(clipped.At(x, y), inside ? whole.At(x, y) : 0x11223344u) << x << "," << y;
        }
    // Nothing at all: empty clip, pen at or right of the clip's right edge, empty text, only line feeds.
    Canvas none(40, 16);
    SPixmap n = none.Target();
    SRect empty{5, 5, 5, 9};
    UBuiltinFont::DrawText(q, strike, &n, {0, 0}, &empty, B(text), u32(text.size()), kInk);
    UBuiltinFont::DrawText(q, strike, &n, {40, 0}, nullptr, B(text), u32(text.size()), kInk);
    UBuiltinFont::DrawText(q, strike, &n, {0, 0}, nullptr, B(text), 0, kInk);
    UBuiltinFont::DrawText(q, strike, &n, {0, 0}, nullptr, B("\n\n"), 2, kInk);
    // This offset lies far past the data, and adding the 24 bytes of a strike record would wrap to
    // 8, so a plain 32-bit sum would look valid.
    UBuiltinFont::DrawText(q, 0xFFFFFFF0u, &n, {0, 0}, nullptr, B(text), u32(text.size()), kInk);
    EXPECT_EQ(none.Ink(kInk), 0u);
}

TEST(BuiltinFont, DrawingIntoOtherDepths) {
    const u8* q = UBuiltinFont::Quillenta();
    u32 strike = FirstStrike(q);
    const std::string text = "Ag\xE2\x80\xA6";
    const SColor ink = UColor::Make(200, 100, 50);
    // The 32-bit drawing decides which pixels count as ink; the other depths use the same pen and
    // clip, so they must agree with it pixel by pixel.
    Canvas ref(30, 16);
    SPixmap rt = ref.Target();
    SRect clip{1, 2, 27, 14};
    UBuiltinFont::DrawText(q, strike, &rt, {-2, 0}, &clip, B(text), u32(text.size()), ink);

    // 16 bits: x1R5G5B5 at the same pixels; 8 bits: the table entry nearest the colour.
    std::vector<u16> p16(30 * 16, 0x1234);
    SPixmap m16{30, 16, 16, 60, 0, 0, reinterpret_cast<u8*>(p16.data()), nullptr};
    UBuiltinFont::DrawText(q, strike, &m16, {-2, 0}, &clip, B(text), u32(text.size()), ink);
    // Entry 3 equals the ink, yet entry 2 is expected. Both share the top five bits of each
    // channel, 25, 12 and 6, and rank as equally near, so the lower index wins.
    SColor table[] = {0, UColor::kWhite, UColor::Make(201, 101, 51), UColor::Make(200, 100, 50), UColor::Make(0, 0, 255)};
    std::vector<u8> p8(32 * 16, 4);
    SPixmap m8{30, 16, 8, 32, 5, 0, p8.data(), table};
    UBuiltinFont::DrawText(q, strike, &m8, {-2, 0}, &clip, B(text), u32(text.size()), ink);
    for (i32 y = 0; y < 16; ++y)
        for (i32 x = 0; x < 30; ++x) {
            bool inked = ref.At(x, y) == ink;
            ASSERT_EQ(p16[size_t(y * 30 + x)], inked ? UColor::To555(ink) : 0x1234) << x << "," << y;
            ASSERT_EQ(p8[size_t(y * 32 + x)], inked ? 2 : 4) << x << "," << y;   // the first of two equally near
        }
    EXPECT_GT(ref.Ink(ink), 20u);
    // Depths without a glyph copy, and headers that are not usable, get nothing.
    for (u32 depth : {1u, 4u, 24u}) {
        std::vector<u8> px(16 * 40, 0x5A);
        SPixmap pm{30, 16, depth, 40, 2, 0, px.data(), table};
        UBuiltinFont::DrawText(q, strike, &pm, {0, 0}, nullptr, B(text), u32(text.size()), ink);
        EXPECT_EQ(px, std::vector<u8>(16 * 40, 0x5A)) << depth;
    }
    std::vector<u8> px(16 * 40, 0x5A);
    // A row of 30 pixels at 32 bits needs 120 bytes, so a header that claims 100 is refused.
    SPixmap shortRows{30, 16, 32, 100, 0, 0, px.data(), nullptr};
    UBuiltinFont::DrawText(q, strike, &shortRows, {0, 0}, nullptr, B(text), u32(text.size()), ink);
    UBuiltinFont::DrawText(q, strike, nullptr, {0, 0}, nullptr, B(text), u32(text.size()), ink);
    EXPECT_EQ(px, std::vector<u8>(16 * 40, 0x5A));
}

TEST(BuiltinFont, PaintedRunsCoverTheDrawnPixels) {
    const u8* q = UBuiltinFont::Quillenta();
    u32 strike = FirstStrike(q);
    const std::string text = "Run \xC3\xA9";
    Canvas drawn(50, 16), painted(50, 16);
    SPixmap d = drawn.Target();
    SRect area{3, 1, 47, 13};
    UBuiltinFont::DrawText(q, strike, &d, {-1, -2}, &area, B(text), u32(text.size()), kInk);
    // Takes one run on row y, from x0 up to but not including x1, and colours it in the canvas
    // passed as context. The check before each write works because the background differs from the
    // ink.
    auto paint = [](void* context, i32 x0, i32 y, i32 x1, u32 value) {
        auto* c = static_cast<Canvas*>(context);
        ASSERT_LT(x0, x1);
        for (i32 x = x0; x < x1; ++x) {
            ASSERT_NE(c->At(x, y), value) << "painted twice at " << x << "," << y;
            c->px[size_t(y * c->w + x)] = value;
        }
    };
    // The area comes before the pen here, whereas DrawText takes the pen first and the clip after
    // it.
    UBuiltinFont::PaintText(q, strike, &area, {-1, -2}, B(text), u32(text.size()), paint, &painted, kInk);
    EXPECT_EQ(painted.px, drawn.px);
}

TEST(BuiltinFont, DrawingStopsAtAGlyphOutsideTheData) {
    std::vector<u8> font = CopyOf(UBuiltinFont::Quillenta());
    u32 strike = FirstStrike(font.data());
    // The records of the first 256 code points can be reached by multiplication, here 66 * 16 =
    // 1056 bytes into the table.
    u8* b = &font[GetU32(&font[strike + 20]) + 'B' * 16];
    UWire::PutU32(b + 4, u32(font.size()) - 1);   // its bitmap runs past the end
    Canvas c(60, 16), a(60, 16);
    SPixmap t = c.Target(), ta = a.Target();
    UBuiltinFont::DrawText(font.data(), strike, &t, {0, 0}, nullptr, B("ABA"), 3, kInk);
    UBuiltinFont::DrawText(font.data(), strike, &ta, {0, 0}, nullptr, B("A"), 1, kInk);
    EXPECT_EQ(c.px, a.px);   // only the first A
}

// Stand-in menu recording what the font module appends.
struct FakeMenu {
    std::vector<std::pair<std::string, u32>> items;
    i32 selected = -1;
};
// The pointer is not a real SMenu. It may go only to kFakeOps, whose functions turn it back with
// Fake before use.
SMenu* AsMenu(FakeMenu* m) { return reinterpret_cast<SMenu*>(m); }
FakeMenu* Fake(SMenu* m) { return reinterpret_cast<FakeMenu*>(m); }
// The functions are matched to the members of SMenuOps by position, so their order must follow its
// declaration.
const SMenuOps kFakeOps = {
    [](SMenu* m) { return u32(Fake(m)->items.size()); },
    [](SMenu* m, u32, u32, const u8* text, u32 length, u32, u32 value, u16) {
        Fake(m)->items.emplace_back(std::string(reinterpret_cast<const char*>(text), length), value);
        return u32(Fake(m)->items.size() - 1);
    },
    [](SMenu* m) { return Fake(m)->items.emplace_back("-", 0), u32(Fake(m)->items.size() - 1); },
    [](SMenu* m, const u8* text, u32 length) {
        for (size_t i = 0; i < Fake(m)->items.size(); ++i)
            if (Fake(m)->items[i].first == std::string(reinterpret_cast<const char*>(text), length)) return u32(i);
        // The largest index stands for not found.
        return u32(-1);
    },
    [](SMenu* m, u32 index) { return Fake(m)->selected = i32(index), true; },
    [](SMenu*, u32, u32) {},
};

TEST(BuiltinFont, SizeListsAndMenus) {
    u32 before = 0, after = 0;
    UMemory::GetBlockCount(&before);
    struct Case { const u8* data; u32 current; i32 selected; std::vector<u32> sizes; };
    // A current size that no strike has, such as 13, selects nothing, unlike FindStrike, which
    // would settle for 15.
    const Case cases[] = {
        {UBuiltinFont::HollowTide(), 15, 1, {12, 15}},
        {UBuiltinFont::HollowTide(), 12, 0, {12, 15}},
        {UBuiltinFont::HollowTide(), 13, -1, {12, 15}},
        {UBuiltinFont::Quillenta(), 15, 0, {15}},
    };
    for (const Case& c : cases) {
        u32 bytes = 0;
        SFontChoiceList* list = UBuiltinFont::ListSizes(c.data, nullptr, c.current, &bytes);
        ASSERT_EQ(list->count, c.sizes.size());
        EXPECT_EQ(list->selected, c.selected);
        // Rows and texts share the list's block: each text takes 3 bytes, a length and two digits,
        // so two sizes add 2 * (sizeof(SFontChoice) + 3), and one Free releases all of it.
        EXPECT_EQ(bytes, sizeof(SFontChoiceList) + c.sizes.size() * (sizeof(SFontChoice) + 3));
        for (u32 i = 0; i < list->count; ++i) {
            const SFontChoice& row = FontChoiceRows(list)[i];
            EXPECT_EQ(row.value, c.sizes[i]);
            EXPECT_EQ(row.flags, 0u);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(row.text->text), row.text->len), std::to_string(c.sizes[i]));
        }
        UMemory::Free(&list);
    }
    UMemory::GetBlockCount(&after);
    EXPECT_EQ(before, after);
    try {
        UBuiltinFont::ListSizes(nullptr, nullptr, 0, nullptr);
        ADD_FAILURE();
    } catch (const SError& e) {
        EXPECT_EQ(e.code, 0x10002u);
    }

    FakeMenu menu;
    UBuiltinFont::FillSizeMenu(AsMenu(&menu), UBuiltinFont::HollowTide(), nullptr, 15);   // no menu module: nothing
    EXPECT_TRUE(menu.items.empty());
    UMenuOps::Install(&kFakeOps);
    UBuiltinFont::FillSizeMenu(AsMenu(&menu), UBuiltinFont::HollowTide(), nullptr, 15);
    // Removed before the assertions, because a failed ASSERT returns at once and would leave the
    // fake operations installed for later tests.
    UMenuOps::Install(nullptr);
    ASSERT_EQ(menu.items.size(), 2u);
    EXPECT_EQ(menu.items[0], std::make_pair(std::string("12"), 12u));
    EXPECT_EQ(menu.items[1], std::make_pair(std::string("15"), 15u));
    EXPECT_EQ(menu.selected, 1);
}

}  // namespace
