/*
 * Tests how an appearance, a byte block with a section table, is validated and then installed as
 * the current look. Bytes come from fixture files, from patched copies of one fixture or from the
 * program's resources; they go to the validator for its error code or to SetAppearanceData, whose
 * effect is read back through UThemeDraw as colours, margins and drawn pixels. The installed look
 * is shared state that outlives a single call, so each test that installs one holds a
 * RestoreBuiltin to put the built-in look back.
 */
#include "graphics/appearance/UInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/UError.h"
#include "core/UResource.h"
#include "core/UWire.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"

namespace {

using Bytes = std::vector<u8>;

// A file that cannot be opened records a failure and yields an empty vector. The check is EXPECT
// because gtest's ASSERT macros return without a value and do not compile in a function that
// returns one.
Bytes ReadAppearance(const char* name) {
    std::ifstream in(std::string(ZQW_APPEARANCE_DIR) + "/" + name + ".vum", std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The code raised by validation (0 when it passes); every refusal carries the tag "UI".
u32 Validate(const Bytes& data) {
    try {
        // An empty vector's data() may or may not be null, so null is passed explicitly to make
        // the "no data" case the same everywhere.
        UInterface::ValidateAppearanceData(data.empty() ? nullptr : data.data(), u32(data.size()));
        return 0;
    } catch (const SError& e) {
        EXPECT_EQ(e.tag, ModuleTag("UI"));
        return e.code;
    }
}

// The section table starts at byte 44 with 8 bytes per section: field 0 is the offset from the
// start of the data, field 1 the length. Section 1's length is thus at 44 + 8 + 4 = 56.
u32 Section(const Bytes& d, u32 i, u32 field) { return UWire::GetU32(d.data() + 44 + 8 * i + 4 * field); }
// Section 1 holds 64 bytes, then 512 four-byte record offsets counted from the section's start.
// Adding the section offset gives a position in the whole block.
u32 ElementOffset(const Bytes& d, u32 n) { return Section(d, 1, 0) + UWire::GetU32(d.data() + Section(d, 1, 0) + 64 + 4 * n); }
// The element whose record comes last in the section, so that nothing follows it.
u32 LastElement(const Bytes& d) {
    // Starting best at 0 keeps zero entries from winning, and the strict comparison keeps the
    // lowest index when two entries share an offset. A table of zeros gives 0.
    u32 last = 0, best = 0;
    for (u32 n = 0; n < 512; ++n) {
        const u32 offset = UWire::GetU32(d.data() + Section(d, 1, 0) + 64 + 4 * n);
        if (offset > best) best = offset, last = n;
    }
    return last;
}

// Gives the last record a one-row 1-bit image of the width and the section room for its row.
void Widen(Bytes& d, u32 record, u32 sectionLength, u16 width) {
    // The block and the section grow by the same 4096 bytes, so a section that was inside the
    // block stays inside. A 1-bit row of 16384 pixels takes 2048 bytes and one of 16385 only
    // slightly more, so both have room and the width limit alone separates them.
    d.resize(d.size() + 4096, 0);
    UWire::PutU32(d.data() + 48 + 8 * 1, sectionLength + 4096);
    UWire::PutU16(d.data() + record, width), UWire::PutU16(d.data() + record + 2, 1);
    d[record + 4] = 0, d[record + 5] = 1;
}

// The destructor also runs when a failed ASSERT leaves the test early, so a failure does not carry
// its look into the next test.
struct RestoreBuiltin {
    ~RestoreBuiltin() { UInterface::SetAppearanceData(nullptr, 0); }
};

}  // namespace

// The sizes in the names sit on either side of a limit. The element section needs 64 + 4 * 512 =
// 2112 bytes, so 2108 is one entry short; the colour section needs 4 * 204 = 816, so 812 is one
// colour short.
TEST(ValidateAppearanceData, FixturesFromTheirSources) {
    const struct {
        const char* name;
        u32 code;
    } cases[] = {
        {"Empty136", 0},        {"Colors812", 0x1000a}, {"Colors816", 0},  {"Elements2108", 0x1000a},
        {"Elements2112", 0},    {"Slate", 0},           {"Ember", 0},      {"Macx", 0},
        {"Code0", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Validate(ReadAppearance(c.name)), c.code) << c.name;
}

// Near-copies of a valid appearance, one field broken each; the first failing check decides.
TEST(ValidateAppearanceData, EachCheckInItsOrder) {
    const Bytes slate = ReadAppearance("Slate");
    ASSERT_EQ(Validate(slate), 0u);
    // Positions are taken from the intact block, before a case can overwrite the tables they are
    // read from.
    const u32 last = ElementOffset(slate, LastElement(slate));
    const u32 elements = Section(slate, 1, 0), elementLength = Section(slate, 1, 1);
    struct Case {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so the positions a case
        // needs arrive as arguments. The first is the last record's position in the whole block,
        // the second the element section's start.
        void (*mend)(Bytes&, u32 last, u32 elements, u32 elementLength);
        u32 code;
    };
    // Cases that break two fields fix the order: magic, then version, then sections. Others
    // isolate one limit: offset 8 with length size - 4 fits in each part but ends 4 bytes too far,
    // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, and a record at len - 19 leaves 19 bytes for a
    // 20-byte header.
    const Case cases[] = {
        {"135 bytes", [](Bytes& d, u32, u32, u32) { d.resize(135); }, 0x1000a},
        {"no data", [](Bytes& d, u32, u32, u32) { d.clear(); }, 0x1000a},
        {"magic", [](Bytes& d, u32, u32, u32) { d[3] = 'X'; }, 0x10009},
        {"magic before version", [](Bytes& d, u32, u32, u32) { d[0] = 0, UWire::PutU16(d.data() + 4, 2); }, 0x10009},
        {"version 2", [](Bytes& d, u32, u32, u32) { UWire::PutU16(d.data() + 4, 2); }, 0x10008},
        {"version before sections", [](Bytes& d, u32, u32, u32) { UWire::PutU16(d.data() + 4, 0), UWire::PutU32(d.data() + 44, 3); }, 0x10008},
        {"offset not a multiple of 4", [](Bytes& d, u32, u32, u32) { UWire::PutU32(d.data() + 44 + 8 * 3, 2); }, 0x1000a},
        {"offset past the end", [](Bytes& d, u32, u32, u32) { UWire::PutU32(d.data() + 44 + 8 * 4, u32(d.size() + 4)); }, 0x1000a},
        {"length past the end", [](Bytes& d, u32, u32, u32) { UWire::PutU32(d.data() + 48 + 8 * 4, u32(d.size() + 1)); }, 0x1000a},
        {"sum past the end", [](Bytes& d, u32, u32, u32) { UWire::PutU32(d.data() + 44 + 8 * 4, 8), UWire::PutU32(d.data() + 48 + 8 * 4, u32(d.size() - 4)); }, 0x1000a},
        {"sum wraps in 32 bits", [](Bytes& d, u32, u32, u32) { UWire::PutU32(d.data() + 44 + 8 * 4, 0xFFFFFFF0), UWire::PutU32(d.data() + 48 + 8 * 4, 0x20); }, 0x1000a},
        {"offset 0 length = size", [](Bytes& d, u32, u32, u32) { UWire::PutU32(d.data() + 44 + 8 * 4, 0), UWire::PutU32(d.data() + 48 + 8 * 4, u32(d.size())); }, 0},
        {"width 0", [](Bytes& d, u32 e, u32, u32) { UWire::PutU16(d.data() + e, 0); }, 0x1000a},
        {"width 16384 with room", [](Bytes& d, u32 e, u32, u32 len) { Widen(d, e, len, 16384); }, 0},
        {"width 16385 with room", [](Bytes& d, u32 e, u32, u32 len) { Widen(d, e, len, 16385); }, 0x1000a},
        {"height 0", [](Bytes& d, u32 e, u32, u32) { UWire::PutU16(d.data() + e + 2, 0); }, 0x1000a},
        {"height 1 fits", [](Bytes& d, u32 e, u32, u32) { UWire::PutU16(d.data() + e + 2, 1); }, 0},
        {"depth 3", [](Bytes& d, u32 e, u32, u32) { d[e + 5] = 3; }, 0x1000a},
        {"depth 16", [](Bytes& d, u32 e, u32, u32) { d[e + 5] = 16; }, 0x1000a},
        {"depth 1 fits", [](Bytes& d, u32 e, u32, u32) { d[e + 5] = 1; }, 0},
        {"mode 3", [](Bytes& d, u32 e, u32, u32) { d[e + 4] = 3; }, 0x1000a},
        {"mode 0xF1: high bits not read", [](Bytes& d, u32 e, u32, u32) { d[e + 4] = 0xF1; }, 0},
        {"mode 8 needs mask rows", [](Bytes& d, u32 e, u32, u32) { d[e + 4] = 8; }, 0x1000a},
        {"palette past the section", [](Bytes& d, u32 e, u32, u32) { d[e + 6] = 255; }, 0x1000a},
        {"header past the section", [](Bytes& d, u32, u32 s, u32 len) { UWire::PutU32(d.data() + s + 64 + 4 * 204, len - 19); }, 0x1000a},
        {"record at the section's end", [](Bytes& d, u32, u32 s, u32 len) { UWire::PutU32(d.data() + s + 64 + 4 * 204, len); }, 0x1000a},
        {"unaligned record offset", [](Bytes& d, u32, u32 s, u32) { UWire::PutU32(d.data() + s + 64 + 4 * 300, UWire::GetU32(d.data() + s + 64 + 4 * 1)); }, 0},
        {"element section 2108", [](Bytes& d, u32, u32, u32) { UWire::PutU32(d.data() + 48 + 8 * 1, 2108); }, 0x1000a},
        {"colour section 812", [](Bytes& d, u32, u32, u32) { UWire::PutU32(d.data() + 44 + 8 * 2, 136), UWire::PutU32(d.data() + 48 + 8 * 2, 812); }, 0x1000a},
        {"colour section 816", [](Bytes& d, u32, u32, u32) { UWire::PutU32(d.data() + 44 + 8 * 2, 136), UWire::PutU32(d.data() + 48 + 8 * 2, 816); }, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so changes never add up and the code belongs to that
        // one change.
        Bytes copy = slate;
        c.mend(copy, last, elements, elementLength);
        EXPECT_EQ(Validate(copy), c.code) << c.what;
    }
}

// A record offset that is not a multiple of 4 is valid; the fixture places every record so.
TEST(ValidateAppearanceData, RecordsNeedNoAlignment) {
    const Bytes ember = ReadAppearance("Ember");
    u32 unaligned = 0;
    // Each comparison adds 0 or 1. Entries of 0 count as aligned, so only elements with a real
    // offset raise the sum.
    for (u32 n = 0; n < 512; ++n) unaligned += UWire::GetU32(ember.data() + Section(ember, 1, 0) + 64 + 4 * n) % 4 != 0;
    // Guards the fixture itself: if its records became aligned, the validation below would still
    // pass but prove nothing about alignment.
    EXPECT_GT(unaligned, 20u);
    EXPECT_EQ(Validate(ember), 0u);
}

TEST(SetAppearanceData, ColoursFromTheSectionOrTheBuiltinTable) {
    RestoreBuiltin restore;
    u32 count = 0;
    const Bytes c816 = ReadAppearance("Colors816");
    UInterface::SetAppearanceData(c816.data(), u32(c816.size()));
    UThemeDraw::GetColorTable(&count);
    // 816 bytes / 4 = 204 colours come from the section; indexes from 204 up fall back to the
    // built-in table, as the loop below checks.
    EXPECT_EQ(count, 204u);
    EXPECT_EQ(UThemeDraw::GetThemeColor(0), ThemeRgb(0x112233));
    EXPECT_EQ(UThemeDraw::GetThemeColor(2), ThemeRgb(0x445566));
    EXPECT_EQ(UThemeDraw::GetThemeColor(203), ThemeRgb(0x778899));
    for (u32 k = 204; k < kThemeColorCount; ++k) EXPECT_EQ(UThemeDraw::GetThemeColor(k), ThemeRgb(UThemeDraw::kBuiltinColors[k])) << k;

    const Bytes empty = ReadAppearance("Empty136");
    ASSERT_EQ(empty.size(), 136u);
    // Installed straight over the 204-colour look. Colour 2 was 0x445566 there, so finding the
    // built-in value shows that nothing of the earlier table remains.
    UInterface::SetAppearanceData(empty.data(), u32(empty.size()));
    UThemeDraw::GetColorTable(&count);
    EXPECT_EQ(count, kThemeColorCount);
    EXPECT_EQ(UThemeDraw::GetThemeColor(2), ThemeRgb(UThemeDraw::kBuiltinColors[2]));

    // Puts the coloured look back first, so that the null call has something to remove.
    UInterface::SetAppearanceData(c816.data(), u32(c816.size()));
    UInterface::SetAppearanceData(nullptr, 0);
    UThemeDraw::GetColorTable(&count);
    EXPECT_EQ(count, kThemeColorCount);
    EXPECT_EQ(UThemeDraw::GetThemeColor(0), ThemeRgb(UThemeDraw::kBuiltinColors[0]));
    // Starts at a nonzero value so that the 0 expected below must have been written by the call.
    u32 length = 1;
    EXPECT_EQ(UThemeDraw::GetPictureSection(&length), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST(SetAppearanceData, AFailureLeavesThePreviousLook) {
    RestoreBuiltin restore;
    const Bytes slate = ReadAppearance("Slate");
    UInterface::SetAppearanceData(slate.data(), u32(slate.size()));
    u8 l = 0, t = 0, r = 0, b = 0;
    UThemeDraw::GetWindowFrameMargins(0xF, &l, &t, &r, &b);
    // Slate's margins differ from the built-in 6, 22, 6, 6, so the same check after a refused
    // install tells a kept look from a fall back to the built-in one.
    EXPECT_EQ((std::vector<u32>{l, t, r, b}), (std::vector<u32>{8, 30, 8, 8}));
    for (const char* bad : {"Colors812", "Elements2108"}) {
        const Bytes data = ReadAppearance(bad);
        try {
            UInterface::SetAppearanceData(data.data(), u32(data.size()));
            // Reached only if the bad data was accepted without an exception.
            ADD_FAILURE() << bad;
        } catch (const SError& e) {
            EXPECT_EQ(e.code, 0x1000au);
        }
        UThemeDraw::GetWindowFrameMargins(0xF, &l, &t, &r, &b);
        EXPECT_EQ((std::vector<u32>{l, t, r, b}), (std::vector<u32>{8, 30, 8, 8})) << bad;
    }
    // An unaligned colour section (data at an odd address) is read as well as an aligned one.
    const Bytes code0 = ReadAppearance("Code0");
    // The allocation starts at an even address, so the one spare byte in front moves the data to
    // an odd one.
    std::vector<u8> shifted(code0.size() + 1);
    std::copy(code0.begin(), code0.end(), shifted.begin() + 1);
    UInterface::SetAppearanceData(shifted.data() + 1, u32(code0.size()));
    EXPECT_EQ(UThemeDraw::GetThemeColor(2), ThemeRgb(0x00AA00));
    UInterface::SetAppearanceData(nullptr, 0);
    UThemeDraw::GetWindowFrameMargins(0xF, &l, &t, &r, &b);
    EXPECT_EQ((std::vector<u32>{l, t, r, b}), (std::vector<u32>{6, 22, 6, 6}));
}

namespace {

// The built-in appearance block compiled into the program's resources.
Bytes BuiltinBlock() {
    u32 size = 0;
    const u8* data = static_cast<const u8*>(UResource::Get(FourCC("VUMA"), 0, &size));
    EXPECT_NE(data, nullptr);
    // An empty result makes the caller's size check stop the test before it reads section fields.
    return data ? Bytes(data, data + size) : Bytes();
}

// A frame, a push button, a check box and two pictures drawn off screen in the installed look.
Bytes DrawSample() {
    SImagePort* port = UImage::New(240, 120);
    const SRect all = {0, 0, 240, 120}, button = {110, 30, 190, 52}, box = {110, 60, 200, 76};
    const SRect pic1 = {20, 40, 36, 56}, pic2 = {40, 40, 72, 72};
    // Covers the whole port before anything else is drawn, so the bytes compared later do not
    // depend on what a new image holds.
    UThemeDraw::FillThemeColor(port, &all, 2);
    // The title goes in as a pointer and a length, 7 for "Builtin"; the label below does the same
    // with 2 for "OK".
    SThemeFrameInfo frame = {4, 0, nullptr, reinterpret_cast<const u8*>("Builtin"), 7, 0xF};
    UThemeDraw::DrawWindowFrame(&port->pixmap, &all, &frame);
    SThemeLabelInfo label = {0, {}, reinterpret_cast<const u8*>("OK"), 2, 0};
    UThemeDraw::DrawPushButton(port, &button, &label);
    label.state = 1;
    UThemeDraw::DrawCheckBox(port, &box, &label);
    UThemeDraw::DrawPicture(10, port, &pic1, 0, 0, 0);
    UThemeDraw::DrawPicture(11, port, &pic2, 0, 0, 0);
    const u8* px = port->pixmap.pixels;
    // The pixels belong to the port, so they are copied out before Dispose.
    Bytes out(px, px + size_t(port->pixmap.rowBytes) * u32(port->pixmap.height));
    UImage::Dispose(&port);
    return out;
}

}  // namespace

TEST(BuiltinAppearance, PassesTheValidatorAndLooksLikeTheBuiltinLook) {
    RestoreBuiltin restore;
    const Bytes block = BuiltinBlock();
    // ASSERT, because the checks below read fixed header positions up to byte 127 and the section
    // table.
    ASSERT_GE(block.size(), 136u);
    EXPECT_EQ(Validate(block), 0u);
    EXPECT_EQ(UWire::GetU32(block.data()), FourCC("%VUM"));
    EXPECT_EQ((std::vector<u8>(block.begin() + 124, block.begin() + 128)), (std::vector<u8>{1, 1, 1, 1}));
    EXPECT_GT(Section(block, 0, 1), 0u);                    // information
    EXPECT_EQ(Section(block, 1, 1), 0u);                    // no element images
    EXPECT_EQ(Section(block, 2, 1), 4 * kThemeColorCount);  // the 221 colours
    u32 builtinLength = 0;
    const u8* builtinPics = UThemeDraw::GetBuiltinPictureSection(&builtinLength);
    ASSERT_NE(builtinPics, nullptr);
    // ASSERT, because the comparison below reads builtinLength bytes from the block and could run
    // past a shorter section.
    ASSERT_EQ(Section(block, 3, 1), builtinLength);
    EXPECT_TRUE(std::equal(builtinPics, builtinPics + builtinLength, block.begin() + Section(block, 3, 0)));

    UInterface::SetAppearanceData(nullptr, 0);
    // The reference look is drawn with no appearance installed. The block has no element images
    // and repeats the built-in colours and pictures, so the second drawing must match it byte for
    // byte.
    const Bytes builtinLook = DrawSample();
    UInterface::SetAppearanceData(block.data(), u32(block.size()));
    u32 count = 0;
    UThemeDraw::GetColorTable(&count);
    EXPECT_EQ(count, kThemeColorCount);
    for (u32 k = 0; k < kThemeColorCount; ++k) EXPECT_EQ(UThemeDraw::GetThemeColor(k), ThemeRgb(UThemeDraw::kBuiltinColors[k])) << k;
    u32 length = 0;
    // The returned pointer lies inside the caller's buffer, so the picture section is not copied
    // and the buffer has to stay alive while its look is used.
    EXPECT_EQ(UThemeDraw::GetPictureSection(&length), block.data() + Section(block, 3, 0));
    EXPECT_EQ(length, builtinLength);
    const Bytes blockLook = DrawSample();
    ASSERT_EQ(blockLook.size(), builtinLook.size());
    EXPECT_TRUE(blockLook == builtinLook);
    // The sample really draws: more than the background colour shows.
    EXPECT_NE(std::count(blockLook.begin(), blockLook.end(), blockLook[0]), std::ptrdiff_t(blockLook.size()));
}
