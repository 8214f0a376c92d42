// The colour chooser's texts: the decimal list read back, the field and label texts, and the
// tokenizer contract the list reader relies on.
#include "ui/dialogs/UColorChooser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/UMemory.h"

namespace {

SColor Parse(const std::string& s) {
    return UColorChooser::ParseNumberList(reinterpret_cast<const u8*>(s.data()), u32(s.size()));
}

struct ListCase {
    const char* text;
    u8 r, g, b;
};

TEST(ColorChooserText, TheDecimalListReadsThreeChannelsEachAtMost255) {
    const ListCase cases[] = {
        {"10.20/300", 10, 20, 255},
        {"1, 2", 1, 2, 0},
        {"255, 128, 0", 255, 128, 0},
        {"  7 - 8 - 9 ", 7, 8, 9},
        {"4,,,5", 4, 5, 0},
        {"1 2 3 4", 1, 2, 3},
        {"x, 9, y", 0, 9, 0},
        {"99999999999, 0, 0", 255, 0, 0},
        {"", 0, 0, 0},
        {",./ -", 0, 0, 0},
    };
    for (const ListCase& c : cases) {
        const SColor got = Parse(c.text);
        EXPECT_EQ(UColor::Red(got), c.r) << c.text;
        EXPECT_EQ(UColor::Green(got), c.g) << c.text;
        EXPECT_EQ(UColor::Blue(got), c.b) << c.text;
        EXPECT_EQ(UColor::Alpha(got), 0) << c.text;
    }
    EXPECT_EQ(UColorChooser::ParseNumberList(nullptr, 5), UColor::Make(0, 0, 0));
}

// The hexadecimal field read back: RRGGBB from the number's low 24 bits, unreadable text as 0.
TEST(ColorChooserText, TheHexadecimalFieldReadsTheLowSixDigits) {
    const ListCase cases[] = {
        {"ff8000", 255, 128, 0}, {"FF8000", 255, 128, 0}, {"1", 0, 0, 1},   {"ff", 0, 0, 255},
        {"0A14FF", 10, 20, 255}, {"zz", 0, 0, 0},         {"", 0, 0, 0},
    };
    for (const ListCase& c : cases) {
        const SColor got = UColorChooser::ParseHexColor(reinterpret_cast<const u8*>(c.text), u32(std::strlen(c.text)));
        EXPECT_EQ(got, UColor::Make(c.r, c.g, c.b)) << c.text;
    }
    EXPECT_EQ(UColorChooser::ParseHexColor(nullptr, 6), 0u);
}

// The tokenizer the list reader stands on: every token comes back, the separators as tokens of their
// own whose delimiter byte is set, and the delimiter output is written for every token.
TEST(ColorChooserText, TheTokenizerHandsBackSeparatorsAsMarkedTokens) {
    const std::string text = "10.20/300";
    SPString delimiters = {};
    delimiters.len = 5;
    UMemory::Copy(delimiters.text, ",. /-", 5);
    STokenizer t;
    UMemory::InitTokenizer(&t, text.data(), u32(text.size()), &delimiters, 0);
    std::vector<std::string> tokens;
    std::vector<u8> marks;
    for (;;) {
        u32 n = 0;
        u8 delimiter = 0xEE;   // proves it is written
        const u8* p = UMemory::NextToken(&t, &n, &delimiter);
        if (!p) break;
        tokens.emplace_back(reinterpret_cast<const char*>(p), n);
        marks.push_back(delimiter);
    }
    EXPECT_EQ(tokens, (std::vector<std::string>{"10", ".", "20", "/", "300"}));
    EXPECT_EQ(marks, (std::vector<u8>{0, '.', 0, '/', 0}));
}

std::string Hex(SColor c, u32 size = 16) {
    u8 out[16];
    return std::string(reinterpret_cast<char*>(out), UColorChooser::FormatHexColor(c, out, size));
}
std::string Decimal(SColor c, u32 size = 32) {
    u8 out[32];
    return std::string(reinterpret_cast<char*>(out), UColorChooser::FormatDecimalColor(c, out, size));
}
std::string Percent(u8 v) {
    u8 out[8];
    return std::string(reinterpret_cast<char*>(out), UColorChooser::FormatPercent(v, out, sizeof out));
}

TEST(ColorChooserText, FieldsAndLabelsShowTheColour) {
    EXPECT_EQ(Hex(UColor::Make(255, 128, 0)), "FF8000");
    EXPECT_EQ(Hex(UColor::Make(0, 0, 0)), "000000");
    EXPECT_EQ(Hex(UColor::Make(0x0a, 0xbc, 0x0d)), "0ABC0D");
    EXPECT_EQ(Decimal(UColor::Make(255, 128, 0)), "255, 128, 0");
    EXPECT_EQ(Decimal(UColor::Make(0, 0, 0)), "0, 0, 0");
    EXPECT_EQ(Percent(255), "100%");
    EXPECT_EQ(Percent(128), "50%");
    EXPECT_EQ(Percent(0), "0%");
    EXPECT_EQ(Percent(51), "20%");
    EXPECT_EQ(Percent(50), "19%");
    // Short buffers: never more than they hold.
    for (u32 size = 0; size < 13; ++size) EXPECT_LE(Decimal(UColor::Make(255, 255, 255), size).size(), size);
    EXPECT_LE(Hex(UColor::Make(1, 2, 3), 3).size(), 3u);
}

}  // namespace
