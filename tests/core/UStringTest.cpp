/*
 * Checks the string helpers for SPString, which keeps its length in len and holds at most 255
 * bytes in text. The helpers work in place on a caller's string, except for those that return a
 * newly allocated one to be released with UMemory::Free. Text that does not fit is cut without an
 * error, and the length returned shows how much was kept. Several helpers also accept a null
 * string and treat it as empty.
 */
#include "core/UString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/UMemory.h"
#include "core/UText.h"
#include "core/HexHelp.h"

namespace {

TEST(String, AppendsCutAt255) {
    SPString s = P(std::string(250, 'x'));
    SPString ten = P("0123456789");
    EXPECT_EQ(UString::Append(&s, &ten), 255u);
    // Only five places were left, so half of the ten digits arrive. The two appends that follow
    // find the string full and change nothing.
    EXPECT_EQ(S(s).substr(250), "01234");
    EXPECT_EQ(UString::AppendChar(&s, '!'), 255u);
    EXPECT_EQ(S(s).back(), '4');
    EXPECT_EQ(UString::AppendBytes(&s, "zz", 2), 255u);

    SPString e = P(std::string(253, 'e'));
    EXPECT_EQ(UString::AppendCodePoint(&e, 0x20AC), 253u);   // three bytes do not fit in two
    // U+00E9 takes two bytes in UTF-8 and fills the space that the three-byte character was
    // refused.
    EXPECT_EQ(UString::AppendCodePoint(&e, 0xE9), 255u);

    SPString n = P("n=");
    UString::AppendUnsigned(&n, 1234567, NumFlag::Group);
    UString::AppendSigned(&n, -5, 0);
    UString::AppendUnsigned64(&n, 1ull << 40, 0);
    UString::AppendSigned64(&n, -1, 0);
    UString::AppendByteSize(&n, 1536);
    UString::AppendDuration(&n, 61, 0);
    UString::AppendFourCharCode(&n, FourCC("TEXT"), 0x1);
    // The pieces run together without separators: 1,234,567 then -5, 2^40, -1, 1536 bytes as 1.5K,
    // 61 seconds as 1:01 and the quoted code.
    EXPECT_EQ(S(n), "n=1,234,567-51099511627776-11.5K1:01'TEXT'");
    // A number that needs more room than is left writes its leading part.
    SPString full = P(std::string(252, 'f'));
    UString::AppendUnsigned(&full, 98765, 0);
    EXPECT_EQ(S(full).substr(252), "987");
    EXPECT_EQ(UString::AppendMax(&n, &ten, 3), n.len);
    EXPECT_EQ(S(n).substr(n.len - 3), "012");
    EXPECT_EQ(UString::Append(nullptr, &ten), 0u);
    SPString t = P("");
    UString::AppendTime(&t, 0, 0x1000);
    EXPECT_EQ(S(t), "-");
}

TEST(String, AppendTruncated) {
    struct Case { const char* text; u32 max; const char* want; };
    // The limit counts characters, not bytes, and the ellipsis comes on top of it. In the fourth
    // row two characters, three bytes long, are kept before it. Text that exactly meets the limit
    // gets no ellipsis.
    constexpr Case kCases[] = {
        {"abcdef", 3, "abc\xE2\x80\xA6"}, {"abcdef", 6, "abcdef"}, {"abcdef", 9, "abcdef"},
        {"\xC3\xA9t\xC3\xA9", 2, "\xC3\xA9t\xE2\x80\xA6"}, {"", 0, ""},
    };
    for (const Case& c : kCases) {
        SPString s{};
        UString::AppendTruncated(&s, reinterpret_cast<const u8*>(c.text), u32(std::strlen(c.text)), c.max);
        EXPECT_EQ(S(s), c.want) << c.text << " " << c.max;
    }
}

TEST(String, Comparisons) {
    SPString empty{}, ab = P("ab"), abc = P("abc"), z = P("z"), e = P("\xC3\xA9"), AB = P("AB");
    EXPECT_TRUE(UString::Equal(nullptr, &empty));
    EXPECT_FALSE(UString::Equal(&ab, &abc));
    EXPECT_TRUE(UString::EqualText(&ab, &AB, true));
    EXPECT_FALSE(UString::EqualText(&ab, &AB, false));
    // When one string is the beginning of the other, the shorter sorts first.
    EXPECT_EQ(UString::Compare(&ab, &abc), -1);
    EXPECT_EQ(UString::Compare(&abc, &ab), 1);
    EXPECT_EQ(UString::Compare(&e, &z), 1);   // unsigned bytes: é after z
    EXPECT_EQ(UString::Compare(nullptr, &empty), 0);
    // Only the first two bytes count, and they are equal.
    EXPECT_EQ(UString::CompareMax(&ab, &abc, 2), 0);
    EXPECT_EQ(UString::CompareForSort(&e, &z), -1);   // in sort order é goes with e
    EXPECT_TRUE(UString::StartsWith(&abc, &ab));
    EXPECT_TRUE(UString::StartsWith(&abc, nullptr));
    EXPECT_FALSE(UString::StartsWith(&ab, &abc));
    SPString bc = P("bc");
    EXPECT_TRUE(UString::EndsWith(&abc, &bc));
    EXPECT_TRUE(UString::EndsWith(&abc, &empty));
    EXPECT_FALSE(UString::EndsWith(&bc, &abc));
    SPString dots = P("a.b.c");
    // The result points into the searched string itself, here at offsets 1 and 3, or is null when
    // the character is absent.
    EXPECT_EQ(UString::FindChar(&dots, '.'), dots.text + 1);
    EXPECT_EQ(UString::FindLastChar(&dots, '.'), dots.text + 3);
    EXPECT_EQ(UString::FindChar(&dots, 'x'), nullptr);
    EXPECT_EQ(UString::FindChar(nullptr, 'x'), nullptr);
}

TEST(String, CopiesAndConversions) {
    SPString s = P("hello world"), d = P("junk");
    EXPECT_EQ(UString::Copy(&d, &s), 11u);
    EXPECT_EQ(UString::CopyMax(&d, &s, 5), 5u);
    EXPECT_EQ(S(d), "hello");
    EXPECT_EQ(UString::Copy(&d, nullptr), 0u);
    EXPECT_EQ(UString::CopyFromBuffer(&d, std::string(300, 'q').data(), 300), 255u);
    UString::Reverse(&s);
    EXPECT_EQ(S(s), "dlrow olleh");

    // Room for the longest string, 255 bytes, plus the terminator.
    char c[256];
    SPString full = P(std::string(255, 'w'));
    EXPECT_EQ(std::strlen(UString::ToCString(c, &full, 255)), 255u);
    // The limit of 4 does not include the terminator, so five bytes are written.
    EXPECT_STREQ(UString::ToCString(c, &s, 4), "dlro");
    // Exactly four bytes of room, so the raw copy must not add a terminator.
    u8 raw[4];
    EXPECT_EQ(UString::CopyToBuffer(&s, raw, 4), 4u);
    UString::FromCString(&d, "abcdef", 3);
    EXPECT_EQ(S(d), "abc");
    UString::FromCString(&d, nullptr, 3);
    EXPECT_EQ(d.len, 0);

    u32 before = 0, after = 0;
    // Comparing the number of live blocks before and after shows that both copies were released
    // and that the two empty requests below left nothing allocated.
    UMemory::GetBlockCount(&before);
    SPString* n = UString::NewFromBuffer("xyz", 3);
    SPString* dup = UString::Duplicate(n);
    EXPECT_EQ(S(*dup), "xyz");
    EXPECT_EQ(UString::NewFromBuffer("x", 0), nullptr);
    SPString empty{};
    EXPECT_EQ(UString::Duplicate(&empty), nullptr);
    UMemory::Free(&n);
    UMemory::Free(&dup);
    UMemory::GetBlockCount(&after);
    EXPECT_EQ(before, after);

    SPString mixed = P("  \tMixed \xC3\x89t\xC3\xA9\n ");
    UString::Trim(&mixed);
    EXPECT_EQ(S(mixed), "Mixed \xC3\x89t\xC3\xA9");
    UString::ToLower(&mixed);
    // Case mapping reaches beyond ASCII: É is C3 89 and é is C3 A9, so the length in bytes stays
    // the same.
    EXPECT_EQ(S(mixed), "mixed \xC3\xA9t\xC3\xA9");
    UString::ToUpper(&mixed);
    EXPECT_EQ(S(mixed), "MIXED \xC3\x89T\xC3\x89");
    // With nothing but blanks, trimming from both ends must stop at length 0.
    SPString blanks = P("   ");
    UString::Trim(&blanks);
    EXPECT_EQ(blanks.len, 0);
}

}  // namespace
