/*
 * Checks two ways of writing text into a buffer of fixed size: templates whose ^ placeholders pick
 * typed parameters, and printf-style formats. Template tests go through a helper that also holds
 * every result against its room and against the size estimate, so each expansion tests both
 * bounds. Printf tests compare with the C library's snprintf where the rules agree and with fixed
 * texts where they differ. Clipping gets the most care: output must stay inside the room and must
 * not end in the middle of a UTF-8 character.
 */
#include "core/UFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/UError.h"
#include "core/UText.h"

namespace {

// Size is the room told to the formatter and must not exceed the 1024 bytes of out. The estimate
// takes no room, so it has to cover the whole expansion and therefore also a clipped one.
std::string Expand(const SFormatParam* params, u32 count, const char* t, u32 size = 256) {
    u8 out[1024];
    u32 n = UFormat::FormatTemplate(params, count, reinterpret_cast<const u8*>(t), u32(std::strlen(t)), out, size);
    EXPECT_LE(n, size);
    EXPECT_LE(n, UFormat::EstimateTemplateSize(params, count, reinterpret_cast<const u8*>(t), u32(std::strlen(t))));
    return std::string(reinterpret_cast<char*>(out), n);
}

SFormatParam U(u32 v, u32 flags = 0) { return {FormatType::Unsigned, flags, v, 0}; }
// A limit of 0 means no limit: the text then runs to its terminating zero.
SFormatParam CText(const char* s, u32 limit = 0) { return {FormatType::CString, reinterpret_cast<uptr>(s), limit, 0}; }
// The 64 bits travel as two 32-bit halves, low half first, so the parameter also fits where uptr
// has 32 bits. The 64-bit integer types use the same order: halves 0 and 1 print as 4294967296.
SFormatParam Dbl(f64 v) {
    u64 bits;
    std::memcpy(&bits, &v, 8);
    return {FormatType::Double, 0, uptr(u32(bits)), uptr(bits >> 32)};
}

TEST(Format, TemplatePlaceholders) {
    SPString ps{};
    ps.len = 5;
    std::memcpy(ps.text, "hello", 5);
    const char* utf8 = "caf\xC3\xA9";
    // One slot for each placeholder character: 0 to 9 pick 0 to 9, A to Z pick 10 to 35, a to z
    // pick 36 to 61. Slots 35, 36 and 61 below test the edges of these ranges.
    SFormatParam p[62] = {};
    p[0] = U(7);
    p[1] = {FormatType::Signed, 0, uptr(u32(-42)), 0};
    p[2] = {FormatType::PString, reinterpret_cast<uptr>(&ps), 3, 0};
    p[3] = {FormatType::Utf8, reinterpret_cast<uptr>(utf8), 5, 0};
    p[4] = {FormatType::CodePoint, 0x20AC, 0, 0};
    p[5] = {FormatType::Unsigned64, 0, 0, 1};
    p[6] = {FormatType::Signed64, 0, 0, 0x80000000};
    p[7] = {FormatType::ByteSize, 0, 1536, 0};
    p[8] = {FormatType::Duration, 0, 3725, 0};
    p[9] = {FormatType::FourCharCode, 2, FourCC("TEXT"), 0};
    p[10] = Dbl(-2.75);
    // A type the formatter does not know writes nothing, as the empty brackets for ^B show.
    p[11] = {99, 1, 2, 3};
    p[35] = CText("Z");
    p[36] = CText("a");
    p[61] = CText("z");
    EXPECT_EQ(Expand(p, 62, "^0|^1|^2|^3|^4"), "7|-42|hel|caf\xC3\xA9|\xE2\x82\xAC");
    EXPECT_EQ(Expand(p, 62, "^5 ^6 ^7 ^8 ^9 ^A"), "4294967296 -9223372036854775808 1.5K 1:02:05 TEXT -2.75");
    EXPECT_EQ(Expand(p, 62, "[^B][^Z^a^z]"), "[][Zaz]");
    // A doubled caret writes one caret and the 0 after it is plain text. A caret before another
    // sign, or at the very end, vanishes, which leaves the two spaces.
    EXPECT_EQ(Expand(p, 62, "^^0 ^! ^"), "^0  ");
    EXPECT_EQ(Expand(p, 2, "a^2b^zc"), "abc");   // missing parameters disappear
    EXPECT_EQ(Expand(nullptr, 0, "plain"), "plain");
}

TEST(Format, TemplateClipping) {
    const char* utf8 = "ab\xE2\x82\xAC";
    SFormatParam p[] = {{FormatType::Utf8, reinterpret_cast<uptr>(utf8), 5, 0}, {FormatType::CodePoint, 0x20AC, 0, 0},
                        U(123456), CText("abcdef", 4)};
    EXPECT_EQ(Expand(p, 4, "x^0", 5), "xab");              // never ends inside a character
    EXPECT_EQ(Expand(p, 4, "xy^1", 4), "xy");              // a code point fits whole or not at all
    EXPECT_EQ(Expand(p, 4, "x^2", 4), "x123");             // numbers write their leading part
    EXPECT_EQ(Expand(p, 4, "^3|"), "abcd|");
    EXPECT_EQ(Expand(p, 4, "abcdef", 3), "abc");
    EXPECT_EQ(Expand(p, 4, "abc", 0), "");
    // A UTF-8 text's own length that ends inside a character: the cut is on the boundary before it.
    const char* cafe = "ab\xC3\xA9";
    struct Case { u32 length; const char* want; };
    // The last character takes bytes 2 and 3, so a length of 3 cuts it and only "ab" remains. A
    // length of 0 means empty here, unlike the limit of 0 of a C text.
    for (const Case& c : {Case{3, "[ab]"}, Case{4, "[ab\xC3\xA9]"}, Case{1, "[a]"}, Case{0, "[]"}}) {
        SFormatParam t = {FormatType::Utf8, reinterpret_cast<uptr>(cafe), c.length, 0};
        EXPECT_EQ(Expand(&t, 1, "[^0]"), c.want) << c.length;
    }
}

TEST(Format, EstimateIsAnUpperBound) {
    // Doubles whose text outgrows the fixed 64, and wide or grouped numbers.
    for (f64 v : {1e-300, -1e-300, DBL_MIN, 4.9e-324, DBL_MAX, -DBL_MAX, 1.05, 0.1}) {
        SFormatParam p = Dbl(v);
        u8 big[2048];
        u32 n = UFormat::FormatTemplate(&p, 1, reinterpret_cast<const u8*>("^0"), 2, big, sizeof big);
        EXPECT_LE(n, UFormat::EstimateTemplateSize(&p, 1, reinterpret_cast<const u8*>("^0"), 2)) << v;
    }
    SFormatParam p[] = {U(4000000000u, 127 | NumFlag::Group), {FormatType::Unsigned64, NumFlag::Binary | NumFlag::Prefix | NumFlag::Group, 0xFFFFFFFF, 0xFFFFFFFF},
                        {FormatType::Time, 0x3C00 | 0x10, 0, 1}, {FormatType::FourCharCode, 1, 5, 0}};
    // The results are dropped because the check sits in Expand, which compares the written size
    // with the estimate.
    for (const char* t : {"^0", "^1", "^2", "^3", "^0^1^2^3 and more"}) Expand(p, 4, t, 1024);
    // Zero padding to width 127 with grouping writes more than the fixed 130.
    u8 big[1024];
    EXPECT_GT(UFormat::FormatTemplate(p, 1, reinterpret_cast<const u8*>("^0"), 2, big, sizeof big), 130u);
    SFormatParam plain = U(5);
    const u8 t[] = "a^^^0^x^9";
    // The letter counts 1, the doubled caret 1 and the unsigned parameter 35. ^x and ^9 name
    // parameters beyond the one given and add nothing. The size leaves out the literal's
    // terminating zero.
    EXPECT_EQ(UFormat::EstimateTemplateSize(&plain, 1, t, sizeof t - 1), 1 + 1 + 35u);
}

// The text is taken by the returned length, so the tests see exactly the bytes the formatter
// claims to have written.
std::string Ours(const char* format, ...) {
    u8 out[512];
    va_list args;
    va_start(args, format);
    u32 n = UFormat::VSPrintf(args, format, 32767, out, sizeof out);
    va_end(args);
    return std::string(reinterpret_cast<char*>(out), n);
}

// The arguments are evaluated twice, so they must have no side effects. snprintf returns the full
// length even when it clips, so the wanted text must stay below 512 bytes or the string would be
// read past the buffer.
#define SAME(...)                                                                \
    do {                                                                         \
        char want[512];                                                          \
        int wn = std::snprintf(want, sizeof want, __VA_ARGS__);                  \
        EXPECT_EQ(Ours(__VA_ARGS__), std::string(want, size_t(wn))) << #__VA_ARGS__; \
    } while (0)

TEST(Format, PrintfMatchesGlibc) {
    SAME("plain %% text");
    SAME("%d %i %u %o %x %X", 42, -42, 3000000000u, 8, 255, 255);
    SAME("[%5d] [%-5d] [%05d] [%+d] [% d] [%+05d] [%-+6d]", 42, 42, -42, 42, 42, 42, -7);
    // A precision of 0 with the value 0 writes no digits at all, so [%5.0d] is five spaces.
    SAME("[%.3d] [%8.3d] [%-8.3x] [%.0d] [%.0x] [%5.0d]", 7, -7, 10, 0, 0, 0);
    SAME("[%#o] [%#o] [%#.4o] [%#x] [%#X] [%#010x] [%#8x]", 8, 0, 8, 255, 255, 255, 1);
    // A negative width from an argument means left-aligned in its absolute value; a negative
    // precision counts as none given.
    SAME("[%*d] [%-*d] [%*d] [%.*d] [%.*d]", 6, 1, 6, 2, -6, 3, 4, 5, -1, 6);
    SAME("[%c%c] [%3c] [%-3c]", 'o', 'k', 'x', 'y');
    SAME("[%s] [%.2s] [%6s] [%-6s] [%6.2s]", "abc", "abc", "abc", "abc", "abc");
    // With h the value is cut to 16 bits before printing: 70000 becomes 4464 and -70000 becomes
    // -4464.
    SAME("%hd %hu %hx %hi", 70000, 70000, 0x12345, -70000);
    SAME("%ld %li %lu %lx %lld", LONG_MIN, 123456789012L, ULONG_MAX, 0xABCDEF0123L, -5LL);
    SAME("%li,%li,%li,%li", long(-1), long(2), long(-3), long(4));
    SAME("%d %d", INT_MIN, INT_MAX);
    SAME("%2.2i/%2.2i %u:%.2u", 4, 12, 61u, 5u);
    int a = 0, b = 0;
    short h = 0;
    // Each %n stores the count of characters written so far: 2 after "ab", 4 after "abcd", 7 at
    // the end. The h form must store a short, as h has no room for more.
    EXPECT_EQ(Ours("ab%ncd%hn%s%n", &a, &h, "xyz", &b), "abcdxyz");
    EXPECT_EQ(a, 2);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(b, 7);
}

TEST(Format, PrintfOwnRules) {
    // "#" with x puts the prefix in front of 0 too; "%p" is X with eight digits; "%#s" is an SPString.
    EXPECT_EQ(Ours("%#x %#X", 0, 0), "0x0 0X0");
    EXPECT_EQ(Ours("%p|%#p", reinterpret_cast<void*>(0xBEEF), reinterpret_cast<void*>(0x1234ABCD)), "0000BEEF|0p1234ABCD");
    SPString ps{};
    ps.len = 4;
    std::memcpy(ps.text, "name", 4);
    EXPECT_EQ(Ours("<%#s> <%#.2s> <%#6s>", &ps, &ps, &ps), "<name> <na> <  name>");
    EXPECT_EQ(Ours("[%s][%#s]", static_cast<char*>(nullptr), static_cast<SPString*>(nullptr)), "[][]");
    // Conversions outside the set end the output where they stand.
    EXPECT_EQ(Ours("a%db%fc%d", 1, 2.0, 3), "a1b");
    EXPECT_EQ(Ours("x%zu", size_t(4)), "x");
    // A format that ends inside a conversion writes nothing for it.
    EXPECT_EQ(Ours("tail %-5"), "tail ");
    EXPECT_EQ(Ours("%5%|%-%"), "%|%");
}

TEST(Format, PrintfNeverOverruns) {
    u8 out[16];
    // The filler makes a write past the given size visible: the ninth byte must still be '#'.
    std::memset(out, '#', sizeof out);
    // The return value is what was written, not the full length that snprintf would report. The
    // text may fill the whole room, with no terminating zero added behind it.
    EXPECT_EQ(UFormat::SPrintf(out, 8, "%.500d", 1), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 9), "00000000#");
    EXPECT_EQ(UFormat::SPrintf(out, 8, "%0700d", -1), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 9), "-0000000#");
    // Fourteen nines do not fit in 32 bits, so the width must not overflow into a wrong size; the
    // result still stops at the room of 5.
    std::string huge = "%" + std::string(14, '9') + "d";
    EXPECT_EQ(UFormat::SPrintf(out, 5, huge.c_str(), 1), 5u);
    EXPECT_EQ(UFormat::SPrintf(out, 3, "abcdef"), 3u);
    EXPECT_EQ(out[3], ' ');   // left from before: nothing written past the size
    EXPECT_EQ(UFormat::SPrintf(out, 0, "abc"), 0u);
    EXPECT_EQ(UFormat::SPrintf(out, 16, "%s", "12345678901234567890"), 16u);
}

// Whatever clips a text parameter (its limit or the room), the cut falls on a character boundary.
TEST(Format, ClippedTextEndsOnACharacter) {
    const char* text = "abc\xE2\x82\xAC" "defg";   // abc€defg: € is bytes 3..5
    SPString ps{};
    ps.len = u8(std::strlen(text));
    std::memcpy(ps.text, text, ps.len);
    const struct {
        u32 limit, room;
        const char* want;
    } rows[] = {
        {3, 64, "abc"}, {4, 64, "abc"}, {5, 64, "abc"}, {6, 64, "abc\xE2\x82\xAC"}, {7, 64, "abc\xE2\x82\xAC" "d"},
        {0, 4, "abc"},  {0, 5, "abc"},  {0, 6, "abc\xE2\x82\xAC"}, {5, 4, "abc"}, {4, 5, "abc"},
        {0, 64, "abc\xE2\x82\xAC" "defg"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.limit) + " / " + std::to_string(row.room));
        SFormatParam pstring[] = {{FormatType::PString, reinterpret_cast<uptr>(&ps), row.limit, 0}};
        EXPECT_EQ(Expand(pstring, 1, "^0", row.room), row.want) << "SPString";
        // A limit is the text's own end and the template goes on; a text the room cuts ends it.
        const bool roomCuts = std::min(u32(ps.len), row.limit ? row.limit : 255u) > row.room;
        EXPECT_EQ(Expand(pstring, 1, "^0|", row.room), std::string(row.want) + (roomCuts ? "" : "|"));
        SFormatParam ctext[] = {CText(text, row.limit)};
        EXPECT_EQ(Expand(ctext, 1, "^0", row.room), row.want) << "C text";
        // A UTF-8 parameter has a length but no separate limit, so it can only be compared in the
        // rows without one.
        if (row.limit == 0) {
            SFormatParam utf8[] = {{FormatType::Utf8, reinterpret_cast<uptr>(text), u32(std::strlen(text)), 0}};
            EXPECT_EQ(Expand(utf8, 1, "^0", row.room), row.want) << "UTF-8 text";
        }
    }
}

// A clipped expansion is the start of the whole one, also where a four-character code is cut.
TEST(Format, ClippedExpansionIsAPrefix) {
    SFormatParam p[] = {{FormatType::FourCharCode, 0x2, ModuleTag("MSC"), 0}, U(7), Dbl(2.5), U(123456)};
    const char* templates[] = {"@ ^0^1", "^3 @ ^0 #^1", "^2^1", "[^0]^0^1"};
    for (const char* t : templates) {
        const std::string full = Expand(p, 4, t);
        // Tries every room from nothing to the full length. This works because the expansions can
        // be cut at every byte; a multi-byte character would leave the result shorter than the
        // room.
        for (u32 room = 0; room <= full.size(); ++room) EXPECT_EQ(Expand(p, 4, t, room), full.substr(0, room)) << t;
    }
}

}  // namespace
