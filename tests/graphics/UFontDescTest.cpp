/*
 * Checks the font descriptor calls over the two kinds of handle they take: small ids with fixed
 * answers, and counted objects behind a pointer. The tests follow a font from creation by name,
 * id, file or caller data through sizes, text measuring and flat records to its release, and
 * several compare live block counts to find leaks. Those that need font files run in a fixture
 * that points the global program folder at a temporary one. The default font is global too, so the
 * test that changes it sets id 100 again at its end.
 */
#include "graphics/UFontDesc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/UError.h"
#include "core/UMemory.h"
#include "platform/USystem.h"
#include "ErrorCode.h"
#include "core/HexHelp.h"

namespace {

const u8* B(const char* s) { return reinterpret_cast<const u8*>(s); }

// Live allocations as UMemory counts them. Equal numbers before and after a step mean that it left
// nothing allocated, also when it ended in an error.
u32 Blocks() {
    u32 n = 0;
    UMemory::GetBlockCount(&n);
    return n;
}

// A program folder of its own with a "Fonts" folder, for the file tests.
class FontFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zqw-fontdesc-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        ASSERT_EQ(mkdir((root_ + "/Fonts").c_str(), 0755), 0);
        // The program folder is global, so the old value is kept for TearDown. The new path points
        // into root_'s own characters, so root_ must not be changed while a test runs.
        saved_ = gProgramFolder;
        gProgramFolder.path = root_.data();
        gProgramFolder.length = u32(root_.size());
    }
    void TearDown() override {
        gProgramFolder = saved_;
        std::string command = "rm -rf '" + root_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    void Write(const std::string& relative, const u8* data, size_t size) {
        std::ofstream(root_ + "/" + relative, std::ios::binary).write(reinterpret_cast<const char*>(data), long(size));
    }
    void WriteFont(const std::string& relative, const u8* font) { Write(relative, font, UBuiltinFont::DataSize(font)); }
    std::string root_;
    SProgramFolder saved_{};
};

TEST(FontDesc, IdsAnswerFixedValuesAndRefuseSetters) {
    EXPECT_EQ(UFontDesc::GetAlignment(3), 4);
    EXPECT_EQ(UFontDesc::GetAlignment(100), 1);
    EXPECT_EQ(UFontDesc::GetThemeColorIndex(6), 5);
    EXPECT_EQ(UFontDesc::GetFlags(5), 0u);
    EXPECT_EQ(UFontDesc::GetColor(5), 0u);
    EXPECT_EQ(UFontDesc::GetSize(6), 12);
    EXPECT_EQ(UFontDesc::GetSize(0), 15);          // the default: Quillenta's first strike
    EXPECT_EQ(UFontDesc::GetLineHeight(104), 13u);
    EXPECT_EQ(UFontDesc::GetTextHeight(5), 15u);
    // An id owns nothing: Retain and Copy hand back the same number, and Release only clears the
    // caller's variable to 0.
    EXPECT_EQ(UFontDesc::Retain(100), 100u);
    EXPECT_EQ(UFontDesc::Copy(100), 100u);
    SFontDesc id = 100;
    UFontDesc::Release(&id);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(ErrorCodeOf([] { UFontDesc::SetSize(100, 12); }), 0x10002u);
    EXPECT_EQ(ErrorCodeOf([] { UFontDesc::SetColor(5, 1); }), 0x10002u);
    EXPECT_EQ(ErrorCodeOf([] { UFontDesc::New(nullptr); }), 0x10002u);
    // A handle that is not an id is taken as a pointer and its magic compared. With a foreign
    // magic GetSize and MeasureText fail with 0x10019, while Release raises nothing and still
    // clears the handle.
    SFontObject fake{};
    fake.magic = 0x12345678;
    SFontDesc bad = reinterpret_cast<SFontDesc>(&fake);
    EXPECT_EQ(ErrorCodeOf([&] { UFontDesc::GetSize(bad); }), 0x10019u);
    EXPECT_EQ(ErrorCodeOf([&] { UFontDesc::MeasureText(bad, B("a"), 1); }), 0x10019u);
    UFontDesc::Release(&bad);                        // not a font object: ignored
    EXPECT_EQ(bad, 0u);
    u8 name[64];
    u16 size = 0;
    u32 n = UFontDesc::GetFamilyName(5, name, sizeof name, &size);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name), n), "Hollow Tide");
    EXPECT_EQ(size, 15);
    // With room for 4 bytes the result is 4, not the full 11 of the name, and the size pointer may
    // be null.
    EXPECT_EQ(UFontDesc::GetFamilyName(5, name, 4, nullptr), 4u);
}

TEST(FontDesc, ObjectsShareAndRelease) {
    u32 before = Blocks();
    SPString family = P("Hollow Tide");
    // Hollow Tide has strikes of 12 and 15. A request for 13 gives 15 although 12 is nearer, and
    // the later request for 10 gives 12: both end at the next strike up.
    SFontDesc f = UFontDesc::NewFromFields(&family, nullptr, 13, 0x1000, 16, 0x00FF0000u);
    EXPECT_EQ(UFontDesc::GetSize(f), 15);           // the strike's own size
    EXPECT_EQ(UFontDesc::GetAlignment(f), 16);
    EXPECT_EQ(UFontDesc::GetColor(f), 0x00FF0000u);
    u32 strike = 0;
    EXPECT_EQ(UFontDesc::GetFontData(f, &strike), UBuiltinFont::HollowTide());
    EXPECT_EQ(UBuiltinFont::GetStrikeSize(UBuiltinFont::HollowTide(), strike), 15);
    EXPECT_FALSE(UFontDesc::SetSize(f, 15));
    EXPECT_TRUE(UFontDesc::SetSize(f, 10));
    EXPECT_EQ(UFontDesc::GetSize(f), 12);
    EXPECT_EQ(UFontDesc::GetLineHeight(f), 13u);
    // Copy makes a second object with its own block, while Retain returns the same handle with one
    // more reference. After f and copy are released one block is left, the object that second
    // still holds.
    SFontDesc copy = UFontDesc::Copy(f);
    EXPECT_NE(copy, f);
    EXPECT_EQ(UFontDesc::GetSize(copy), 12);
    SFontDesc second = UFontDesc::Retain(f);
    EXPECT_EQ(second, f);
    UFontDesc::Release(&f);
    EXPECT_EQ(f, 0u);
    EXPECT_EQ(UFontDesc::GetSize(second), 12);      // still alive through the second reference
    UFontDesc::Release(&copy);
    EXPECT_EQ(Blocks(), before + 1);
    UFontDesc::Release(&second);
    EXPECT_EQ(Blocks(), before);
    SPString unknown = P("No Such Font");
    SFontDesc fallback = UFontDesc::NewFromFields(&unknown, nullptr, 12, 0, 0, 0);
    EXPECT_EQ(UFontDesc::GetFontData(fallback, nullptr), gDefaultFontData);
    UFontDesc::Release(&fallback);
    SFontDesc byId = UFontDesc::NewFromFields(UFontDesc::FamilyId(104), nullptr, 0, 0, 0, 0);
    EXPECT_EQ(UFontDesc::GetFontData(byId, nullptr), UBuiltinFont::Vermoli());
    UFontDesc::Release(&byId);
}

TEST(FontDesc, FlatRecords) {
    u8 buf[128];
    // An id takes the short form: the tag and then the id in two bytes, high byte first, so 100 is
    // 00 64.
    ASSERT_EQ(UFontDesc::Flatten(100, buf, sizeof buf), 4u);
    EXPECT_EQ(std::vector<u8>(buf, buf + 4), (std::vector<u8>{'F', 'D', 0x00, 0x64}));
    u32 used = 0;
    EXPECT_EQ(UFontDesc::Unflatten(buf, 4, &used), 100u);
    EXPECT_EQ(used, 4u);
    EXPECT_EQ(ErrorCodeOf([&] { UFontDesc::Flatten(100, buf, 3); }), 0x1001au);

    SPString family = P("Hollow Tide");
    SFontSpec spec{};
    spec.family = &family;
    spec.size = 13;
    spec.alignment = 4;
    spec.flags = 0x1000;
    spec.color = 0x00FF0000u;
    spec.color2 = 0x11223344u;
    spec.themeColorIndex = 7;
    // Only the low byte of styleA has a place in the record: 0x1AB is written as AB. The record
    // made from the second object still matches, since that object starts from AB.
    spec.styleA = 0x1AB;
    spec.styleB = 2;
    spec.extra = 0xDEADBEEF;
    SFontDesc f = UFontDesc::New(&spec);
    u32 size = UFontDesc::Flatten(f, buf, sizeof buf);
    ASSERT_EQ(size, 56u);                            // 44 + 11, rounded up to 4
    // Size, flags and extra are stored high byte first, so flags 0x1000 become 00 00 10 00, but
    // the two colours go low byte first, 0x11223344 as 44 33 22 11. The size is the strike's 15
    // and not the 13 asked for, and byte 42 is the length of the name behind the 44 fixed bytes.
    const u8 expected[] = {'F', 'D', 1, 0, 0, 15, 0, 4, 0, 0, 0x10, 0, 0x00, 0x00, 0xFF, 0x00, 0x44, 0x33, 0x22, 0x11,
                           0, 7, 0xAB, 2, 0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11, 0};
    EXPECT_EQ(std::vector<u8>(buf, buf + 44), std::vector<u8>(expected, expected + 44));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf + 44), 11), "Hollow Tide");
    EXPECT_EQ(buf[55], 0);
    EXPECT_EQ(ErrorCodeOf([&] { UFontDesc::Flatten(f, buf, 55); }), 0x1001au);
    SFontDesc g = UFontDesc::Unflatten(buf, size, &used);
    EXPECT_EQ(used, 56u);
    u8 again[128];
    ASSERT_EQ(UFontDesc::Flatten(g, again, sizeof again), 56u);
    EXPECT_EQ(std::vector<u8>(buf, buf + 56), std::vector<u8>(again, again + 56));
    EXPECT_EQ(UFontDesc::GetFontData(g, nullptr), UBuiltinFont::HollowTide());
    UFontDesc::Release(&f);
    UFontDesc::Release(&g);

    // An object made from an id flattens without a name and comes back to the same data.
    SFontDesc byId = UFontDesc::NewFromFields(UFontDesc::FamilyId(104), nullptr, 12, 0, 0, 0);
    ASSERT_EQ(UFontDesc::Flatten(byId, buf, sizeof buf), 44u);
    EXPECT_EQ(buf[41], 104);
    EXPECT_EQ(buf[42], 0);
    SFontDesc back = UFontDesc::Unflatten(buf, 44, nullptr);
    EXPECT_EQ(UFontDesc::GetFontData(back, nullptr), UBuiltinFont::Vermoli());
    UFontDesc::Release(&byId);
    UFontDesc::Release(&back);

    struct Bad { std::vector<u8> bytes; u32 code; };
    std::vector<u8> header(buf, buf + 44);
    std::vector<u8> v257 = header;
    v257[3] = 1;
    std::vector<u8> longName = header;
    longName[42] = 5;                                  // names past the end
    // Each record breaks one rule: three bytes are too few even for an id, FX is a wrong tag, 01
    // 01 in bytes 2 and 3 is version 257, 40 bytes cut the fixed part short, and a name length of
    // 5 has no bytes behind it in a 44-byte record.
    const Bad bad[] = {
        {{'F', 'D', 0}, 0x1000a},
        {{'F', 'X', 0, 1}, 0x10009},
        {v257, 0x10008},
        {std::vector<u8>(header.begin(), header.begin() + 40), 0x1000a},
        {longName, 0x1000a},
    };
    for (const Bad& b : bad) {
        u32 before = Blocks();
        EXPECT_EQ(ErrorCodeOf([&] { UFontDesc::Unflatten(b.bytes.data(), u32(b.bytes.size()), nullptr); }), b.code);
        EXPECT_EQ(Blocks(), before);
    }
}

// One call of BreakLine: width is in pixels, and bytes is the length of the first line in bytes,
// not characters. For naïve café at 63 pixels, seven cells reach up to the c; the break goes back
// behind the space, which is 7 bytes because ï takes two.
struct BreakCase {
    const char* text;
    i32 width;
    u32 bytes;
};

// Quillenta: every character one 9-pixel cell.
const BreakCase kBreaks[] = {
    {"", 100, 0},
    {"hello world", 9 * 8, 6},                      // the first word, the space and two letters fit
    {"a/b/cdefgh", 9 * 5, 4},                       // after the second slash
    {"abcdefghij", 9 * 4, 4},                       // no space or slash: what fits
    {"ab\ncd", 1000, 3},                            // through the line feed
    {"ab cd", 1000, 5},                             // fits whole
    {"x", 2, 1},                                    // nothing fits: one character
    {"\xC3\xA9t\xC3\xA9", 2, 2},                    // nothing fits: the whole é, never half of it
    {"\xE2\x82\xAC" "5", 1, 3},                     // nor of the euro sign
    {"na\xC3\xAFve caf\xC3\xA9", 9 * 7, 7},        // naïve café: after the space
    {"\xE2\x80\x9C" "ab\xE2\x80\x9D cd", 9 * 6, 9},   // “ab” cd: after the space
};

TEST(FontDesc, BreakingTable) {
    for (const BreakCase& c : kBreaks) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.width));
        EXPECT_EQ(UFontDesc::BreakLine(100, B(c.text), u32(std::strlen(c.text)), c.width), c.bytes);
    }
}

TEST(FontDesc, OffsetAtX) {
    // x is in pixels and offset in bytes. Cells are 9 wide, so x 13 lies 4 pixels into the second
    // cell and stays before it at 1, while 14 moves on to 2. An x past the text gives its end, and
    // é counts as two bytes.
    struct Case { const char* text; i32 x; u32 offset; };
    const Case cases[] = {
        {"abc", 0, 0}, {"abc", 4, 0}, {"abc", 5, 1},
        {"abc", 13, 1}, {"abc", 14, 2},                    // 9 + 4: exactly at the middle stays before
        {"abc", 22, 2}, {"abc", 23, 3}, {"abc", 500, 3},
        {"\xC3\xA9\xC3\xA9", 5, 2}, {"\xC3\xA9\xC3\xA9", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.x));
        EXPECT_EQ(UFontDesc::GetOffsetAtX(100, B(c.text), u32(std::strlen(c.text)), c.x), c.offset);
    }
}

TEST_F(FontFolder, FontFilesAreSharedAndFreed) {
    u32 before = Blocks();
    WriteFont("Fonts/My Font.fnt", UBuiltinFont::Vermoli());
    SPString name = P("My Font.fnt");
    SFontDesc a = UFontDesc::NewFromFields(&name, nullptr, 12, 0, 0, 0);
    // The record for a loaded file is found by its file name. Both objects use the data it holds,
    // so refCount is 2 and the second creation works with the file already gone.
    SFontFileRecord* record = UFontDesc::FindLoadedFile(&name);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(UFontDesc::GetFontData(a, nullptr), record->data);
    ASSERT_EQ(unlink((root_ + "/Fonts/My Font.fnt").c_str()), 0);   // the second one must not read it
    SFontDesc b = UFontDesc::NewFromFields(&name, nullptr, 12, 0, 0, 0);
    EXPECT_EQ(UFontDesc::GetFontData(b, nullptr), record->data);
    EXPECT_EQ(record->refCount, 2u);
    u8 text[64];
    u32 n = UFontDesc::GetFamilyName(b, text, sizeof text, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), n), "My Font.fnt");
    u8 flat[128];
    ASSERT_EQ(UFontDesc::Flatten(b, flat, sizeof flat), 56u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(flat + 44), 11), "My Font.fnt");
    UFontDesc::Release(&a);
    EXPECT_NE(UFontDesc::FindLoadedFile(&name), nullptr);
    UFontDesc::Release(&b);
    EXPECT_EQ(UFontDesc::FindLoadedFile(&name), nullptr);
    EXPECT_EQ(Blocks(), before);
}

TEST_F(FontFolder, NamesCannotLeaveTheFontsFolder) {
    WriteFont("outside.fnt", UBuiltinFont::Vermoli());
    ASSERT_EQ(mkdir((root_ + "/Fonts/sub").c_str(), 0755), 0);
    WriteFont("Fonts/sub/inner.fnt", UBuiltinFont::Vermoli());
    for (const char* refused : {"../outside.fnt", "sub/inner.fnt", "..", ".", "sub", ""}) {
        SCOPED_TRACE(refused);
        SPString name = P(refused);
        EXPECT_EQ(UFontDesc::LoadFontFile(&name), nullptr);
        SFontDesc f = UFontDesc::NewFromFields(&name, nullptr, 12, 0, 0, 0);
        EXPECT_EQ(UFontDesc::GetFontData(f, nullptr), gDefaultFontData);
        UFontDesc::Release(&f);
    }
    // The length is passed because the name has a zero byte inside, where a C string would end.
    // Leading dots alone are accepted: ..a is an ordinary name, unlike .. itself.
    EXPECT_FALSE(UFontDesc::IsAcceptableFileName(B("a\0b"), 3));
    EXPECT_TRUE(UFontDesc::IsAcceptableFileName(B("..a"), 3));
}

// A file with an acceptable name but bad data raises an error, unlike a refused or unknown name,
// which falls back to the default font.
TEST_F(FontFolder, MalformedFilesAreRefusedWithTheirError) {
    std::vector<u8> font(UBuiltinFont::Vermoli(), UBuiltinFont::Vermoli() + UBuiltinFont::DataSize(UBuiltinFont::Vermoli()));
    std::vector<u8> version = font;
    version[5] = 9;
    std::vector<u8> cut(font.begin(), font.end() - 1);
    struct Case { const char* name; std::vector<u8> bytes; u32 code; };
    const Case cases[] = {
        {"empty.fnt", {}, 0x1000a},
        {"text.fnt", {'h', 'e', 'l', 'l', 'o'}, 0x1000a},
        {"version.fnt", version, 0x10008},
        {"cut.fnt", cut, 0x1000a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(std::string("Fonts/") + c.name, c.bytes.data(), c.bytes.size());
        u32 before = Blocks();
        SPString name = P(c.name);
        SError error{};
        try {
            UFontDesc::NewFromFields(&name, nullptr, 12, 0, 0, 0);
            ADD_FAILURE();
        } catch (const SError& e) {
            error = e;
        }
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(error.detail + 1), error.detail[0]), std::string("While loading font file: ") + c.name);
        EXPECT_EQ(UFontDesc::FindLoadedFile(&name), nullptr);
        EXPECT_EQ(Blocks(), before);
    }
}

std::vector<std::string> Rows(const SFontChoiceList* list) {
    std::vector<std::string> out;
    for (u32 i = 0; i < list->count; ++i) {
        const SFontChoice& r = FontChoiceRows(list)[i];
        out.push_back(std::string(reinterpret_cast<const char*>(r.text->text), r.text->len) + "=" + std::to_string(r.value));
    }
    return out;
}

TEST_F(FontFolder, FamilyAndSizeLists) {
    WriteFont("Fonts/Extra.fnt", UBuiltinFont::Vermoli());
    ASSERT_EQ(mkdir((root_ + "/Fonts/folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink("Extra.fnt", (root_ + "/Fonts/Link.fnt").c_str()), 0);

    u32 bytes = 0;
    SPString family = P("Hollow Tide");
    SFontDesc ht = UFontDesc::NewFromFields(&family, nullptr, 15, 0, 0, 0);
    SFontChoiceList* list = UFontDesc::ListFamilies(ht, 0, &bytes);
    std::vector<std::string> rows = Rows(list);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 5),
              (std::vector<std::string>{"Quillenta=100", "Brisket-lune=101", "Hollow Tide=102", "Vermoli=104", "=0"}));
    EXPECT_EQ(list->selected, 2);
    // Files come in the order the folder is read, which is not fixed, so their two rows are sorted
    // before comparing.
    std::sort(rows.begin() + 5, rows.end());
    EXPECT_EQ(rows[5], "Extra.fnt=0");
    EXPECT_EQ(rows[6], "Link.fnt=0");
    u32 names = 9 + 12 + 11 + 7 + 0 + 9 + 8;
    // The list, its rows and their texts are one block: each of the 7 rows takes its SFontChoice,
    // one extra byte and its name, and the names add up to 56 bytes. One Free therefore releases
    // it all.
    EXPECT_EQ(bytes, sizeof(SFontChoiceList) + 7 * (sizeof(SFontChoice) + 1) + names);
    UMemory::Free(&list);

    SPString extra = P("Link.fnt");
    SFontDesc file = UFontDesc::NewFromFields(&extra, nullptr, 12, 0, 0, 0);
    list = UFontDesc::ListFamilies(file, 0, nullptr);
    ASSERT_GE(list->selected, 5);
    EXPECT_EQ(Rows(list)[size_t(list->selected)], "Link.fnt=0");
    UMemory::Free(&list);
    list = UFontDesc::ListFamilies(0, 0, nullptr);
    EXPECT_EQ(list->selected, -1);
    UMemory::Free(&list);

    list = UFontDesc::ListSizes(ht, 0, &bytes);
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"12=12", "15=15"}));
    EXPECT_EQ(list->selected, 1);
    UMemory::Free(&list);
    // Sizes belong to a font, so handle 0 is refused here, where ListFamilies accepts it and
    // answers with a selected row of -1.
    EXPECT_EQ(ErrorCodeOf([] { UFontDesc::ListSizes(0, 0, nullptr); }), 0x10002u);

    // Without a "Fonts" folder only the built-in families, and no separator.
    std::string command = "rm -rf '" + root_ + "/Fonts'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    list = UFontDesc::ListFamilies(ht, 0, nullptr);
    EXPECT_EQ(list->count, 4u);
    UMemory::Free(&list);
    UFontDesc::Release(&ht);
    UFontDesc::Release(&file);
}

TEST_F(FontFolder, DefaultFontKeepsItsFileLoaded) {
    WriteFont("Fonts/Default.fnt", UBuiltinFont::BrisketLune());
    SPString name = P("Default.fnt");
    SFontDesc f = UFontDesc::NewFromFields(&name, nullptr, 15, 0, 0, 0);
    const u8* data = UFontDesc::GetFontData(f, nullptr);
    UFontDesc::SetDefaultFont(f);
    // f was the only object on this file, so what keeps the data loaded from here on is the
    // default font's own hold on it.
    UFontDesc::Release(&f);
    EXPECT_EQ(gDefaultFontData, data);
    EXPECT_EQ(UFontDesc::GetFontData(0, nullptr), data);
    EXPECT_NE(UFontDesc::FindLoadedFile(&name), nullptr);
    EXPECT_EQ(UFontDesc::MeasureText(7, B("ab"), 2), 18u);
    // Going back to id 100 drops the last hold on the file and restores the global default that
    // other tests read, such as the one expecting GetSize(0) to be 15.
    UFontDesc::SetDefaultFont(100);
    EXPECT_EQ(UFontDesc::FindLoadedFile(&name), nullptr);
    EXPECT_EQ(gDefaultFontData, UBuiltinFont::Quillenta());
    EXPECT_EQ(gDefaultFontSize, 15);
}

TEST(FontDesc, FontsOverCallerData) {
    std::vector<u8> data(UBuiltinFont::HollowTide(), UBuiltinFont::HollowTide() + UBuiltinFont::DataSize(UBuiltinFont::HollowTide()));
    SFontSpec spec{};
    spec.size = 13;
    u32 before = Blocks();
    SFontDesc f = UFontDesc::NewFromData(data.data(), u32(data.size()), &spec);
    EXPECT_EQ(UFontDesc::GetSize(f), 13);             // the size asked is kept
    EXPECT_EQ(UFontDesc::GetTextHeight(f), 15u);
    UFontDesc::Release(&f);
    EXPECT_EQ(Blocks(), before);
    // The first byte belongs to the tag, so the data is refused with 0x10009. It is still broken
    // for the last call, whose 0x10002 shows that the null spec is noticed before the data is
    // judged.
    data[0] = 'x';
    EXPECT_EQ(ErrorCodeOf([&] { UFontDesc::NewFromData(data.data(), u32(data.size()), &spec); }), 0x10009u);
    EXPECT_EQ(ErrorCodeOf([&] { UFontDesc::NewFromData(data.data(), u32(data.size()), nullptr); }), 0x10002u);
}

}  // namespace
