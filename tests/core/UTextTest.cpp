/*
 * Checks the UText routines, which mostly take a byte pointer with a length and write into a
 * caller's buffer of a stated size. Expected answers come from three places: tables of literal
 * cases, slow rewrites of a rule kept here (SlowFind, SlowWildcard), and the output of iconv,
 * python3 and numfmt. RunTool feeds those programs through temporary files, and a test skips when
 * its program is missing. Text results mostly pass through Out, which also catches writes beyond
 * the stated size. Malformed UTF-8 recurs throughout, because decoding, searching, case mapping
 * and comparing each have a fixed answer for it.
 */
#include "core/UText.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/UError.h"
#include "core/UString.h"
#include "core/HexHelp.h"

namespace {

// Borrows the string's own bytes, so the string must outlive the pointer. A literal passed to B
// makes a temporary string that lives until the end of the full expression, which is long enough
// for a call but not for a stored pointer.
const u8* B(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }
// Bytes, not characters: L("\xC3\xA9") is 2.
u32 L(const std::string& s) { return u32(s.size()); }

// Calls f with a buffer and its size and returns the n bytes f reports. The buffer is really one
// byte longer than f is told, and that last byte holds 0xEE as a guard, so a write one past the
// end shows up even when the returned length looks right. A small size is how the tests probe
// truncation.
template <class F>
std::string Out(F f, u32 size = 512) {
    std::vector<u8> buf(size + 1, 0xEE);
    u32 n = f(buf.data(), size);
    // EXPECT rather than ASSERT, because the fatal form can only be used in a function that
    // returns void.
    EXPECT_LE(n, size);
    EXPECT_EQ(buf[size], 0xEE) << "wrote past the size";
    return std::string(reinterpret_cast<char*>(buf.data()), n);
}

// Runs an outside tool on the given input inside a private temporary folder.
struct SToolResult {
    // True only when the command could be started, ended normally and returned 0. For a program
    // that refuses its input this is the answer itself, not just an error flag.
    bool ok;
    // Standard output as raw bytes, filled even when ok is false because of the exit status.
    std::string out;
};
// The command goes through the shell with the redirections added at its end, so it must be a form
// where trailing redirections apply to the whole of it. Error output is discarded; a failure is
// seen only through ok.
SToolResult RunTool(const std::string& command, const std::string& input) {
    // mkdtemp overwrites the six X characters in place, so this has to be a writable array and not
    // a pointer to a literal.
    char dir[] = "/tmp/zqw-text-XXXXXX";
    if (!mkdtemp(dir)) return {false, ""};
    std::string in = std::string(dir) + "/in", out = std::string(dir) + "/out";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the shell opens it.
    std::ofstream(in, std::ios::binary) << input;
    int rc = std::system((command + " < " + in + " > " + out + " 2>/dev/null").c_str());
    std::ifstream f(out, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    // Both files must go before rmdir, which removes only empty folders.
    unlink(in.c_str());
    unlink(out.c_str());
    rmdir(dir);
    // system gives -1 when no child could be made, otherwise a wait status that must be unpacked.
    // A command the shell can't find ends with status 127 and so counts as not ok.
    return {rc != -1 && WIFEXITED(rc) && WEXITSTATUS(rc) == 0, ss.str()};
}

// ---- decoding and encoding ----

struct SDecodeCase {
    std::string bytes;
    u32 codePoint;
    // Bytes the decoder reports as used, which a caller adds to its position to reach the next
    // character.
    u32 consumed;
};

// A malformed form gives U+FFFD, and the lead byte decides how much is consumed: the length it
// announces, capped by what is left. So C3 28 uses 2 bytes, F0 9F 98 uses the 3 that remain, while
// a stray 80 or an F8 uses 1. The genuine U+FFFD (EF BF BD) decodes to the same value, so the
// value alone doesn't reveal an error.
TEST(Text, DecodeUtf8FollowsTheMalformedInputRules) {
    const SDecodeCase cases[] = {
        {"", 0, 0},
        {"A", 0x41, 1},
        {"\x80", 0xFFFD, 1},
        {"\xBF" "A", 0xFFFD, 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xC3\x28", 0xFFFD, 2},            // the parenthesis goes with the bad pair
        {"\xC0\x80", 0xFFFD, 2},            // overlong
        {"\xC1\xBF", 0xFFFD, 2},
        {"\xC2\x80", 0x80, 2},
        {"\xDF\xBF", 0x7FF, 2},
        {"\xE2\x82", 0xFFFD, 2},            // cut: consumes the rest
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xE0\x80\x80", 0xFFFD, 3},
        {"\xE0\x9F\xBF", 0xFFFD, 3},
        {"\xE0\xA0\x80", 0x800, 3},
        {"\xED\x9F\xBF", 0xD7FF, 3},
        {"\xED\xA0\x80", 0xFFFD, 3},        // surrogates never decode
        {"\xED\xBF\xBF", 0xFFFD, 3},
        {"\xEE\x80\x80", 0xE000, 3},
        {"\xEF\xBF\xBD", 0xFFFD, 3},
        {"\xEF\xBF\xBF", 0xFFFF, 3},
        {"\xF0\x80\x80\x80", 0xFFFD, 4},
        {"\xF0\x8F\xBF\xBF", 0xFFFD, 4},
        {"\xF0\x90\x80\x80", 0x10000, 4},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\xF4\x90\x80\x80", 0xFFFD, 4},    // beyond Unicode
        {"\xF7\xBF\xBF\xBF", 0xFFFD, 4},
        {"\xF0\x9F\x98", 0xFFFD, 3},
        {"\xF8\x88\x80\x80\x80", 0xFFFD, 1},
        {"\xFF", 0xFFFD, 1},
    };
    for (const SDecodeCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        // A value no row expects, so a decoder that leaves the count unwritten fails, including in
        // the empty case, where 0 must be stored.
        u32 consumed = 99;
        EXPECT_EQ(UText::DecodeUtf8(B(c.bytes), L(c.bytes), &consumed), c.codePoint);
        EXPECT_EQ(consumed, c.consumed);
    }
    // The count is optional: a null pointer is accepted.
    EXPECT_EQ(UText::DecodeUtf8(B("A"), 1, nullptr), 0x41u);
}

TEST(Text, EncodeUtf8RoundTripsEveryScalarValue) {
    u8 buf[4];
    for (u32 c = 0; c < 0x110000; ++c) {
        // Surrogates are no scalar values and can't round-trip; the loop further down covers them.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        u32 n = UText::EncodeUtf8(c, buf, 4);
        // The length steps up at 0x80, 0x800 and 0x10000: 0x7FF takes 2 bytes and 0x800 takes 3.
        ASSERT_EQ(n, c < 0x80 ? 1u : c < 0x800 ? 2u : c < 0x10000 ? 3u : 4u);
        u32 consumed;
        ASSERT_EQ(UText::DecodeUtf8(buf, n, &consumed), c);
        ASSERT_EQ(consumed, n);
    }
    // Nothing outside the scalar values encodes as another valid character.
    for (u32 c : {0xD800u, 0xDFFFu, 0x110000u, 0x1FFFFFu, 0x200000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(c);
        // Surrogates and values above 0x10FFFF are written as U+FFFD, whose UTF-8 form is the 3
        // bytes EF BF BD.
        ASSERT_EQ(UText::EncodeUtf8(c, buf, 4), 3u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "\xEF\xBF\xBD");
    }
    // A character that needs more room than given yields 0 rather than a partial sequence: U+1F600
    // needs 4 bytes and has 3.
    EXPECT_EQ(UText::EncodeUtf8(0x1F600, buf, 3), 0u);
    EXPECT_EQ(UText::EncodeUtf8(0xE9, buf, 1), 0u);
}

// CutToCharBoundary returns how many bytes to keep so that the text doesn't end in a broken
// sequence. In "a\xE2\x82" the lead byte announces 3 bytes but 2 are there, so 1 is kept. Only the
// tail matters: "\xFF" before an "a" stays, whereas "\xFF" at the end is dropped.
TEST(Text, CutToCharBoundaryAndCounting) {
    const std::tuple<std::string, u32> cuts[] = {
        {"", 0}, {"abc", 3}, {"a\xE2\x82", 1}, {"\xE2\x82\xAC", 3}, {"a\xE2", 1}, {"a\xC3\xA9", 3},
        {"\x82\xAC", 0}, {"a\x82\x82\x82", 1}, {"a\x82\x82\x82\x82", 1}, {"\xF0\x9F\x98\x80", 4},
        {"\xF0\x9F\x98", 0}, {"ab\xC3", 2},
    };
    for (const auto& [text, expected] : cuts) {
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_EQ(UText::CutToCharBoundary(B(text), L(text)), expected);
    }
    // Malformed tails: every cut keeps the whole characters before them, wherever the cut falls.
    const std::tuple<std::string, u32> malformed[] = {
        {"ab\xE2\x82\xAC\xA9", 5},             // a stray continuation after a whole sequence
        {"ab\xE2\x82\xAC\xA9\xF0", 5},         // and a lead cut short after it
        {"\xE2\x82\xAC\xA9\xF0", 3},
        {"\xC3\xA9\x82\x82", 2},                // two strays after a two-byte sequence
        {"\xC3\xA9\x82\x82\x82\x82\x82", 2},    // more strays than a sequence can hold
        {"a\x82\x82\x82\x82\x82", 1},
        {"\xF0\x9F\x98\x80\x80", 4},            // a four-byte sequence and one stray
        {"a\xFF", 1}, {"a\xFF\x82", 1}, {"\xFF" "a", 2},   // no sequence starts with 0xFF
        {"a\xE2\x41", 3},                          // a lead broken by the next character
        {"a\xF8\x82\x82\x82", 1},
    };
    for (const auto& [text, expected] : malformed) {
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_EQ(UText::CutToCharBoundary(B(text), L(text)), expected);
    }
    std::string mixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x80\xFF";
    // The six are a, é, €, the four-byte emoji, the stray 0x80 and the 0xFF: each malformed byte
    // here counts as one character. In bytes that is 1 + 2 + 3 + 4 + 1 + 1 = 12.
    EXPECT_EQ(UText::CountChars(B(mixed), L(mixed)), 6u);
    u32 counted;
    // Returns the byte length of the first 3 characters, 1 + 2 + 3 = 6. Asking for more than the
    // text has gives its whole length, and counted then holds the number really found.
    EXPECT_EQ(UText::MeasureChars(B(mixed), L(mixed), 3, &counted), 6u);
    EXPECT_EQ(counted, 3u);
    EXPECT_EQ(UText::MeasureChars(B(mixed), L(mixed), 100, &counted), L(mixed));
    EXPECT_EQ(counted, 6u);
    // A sequence cut short by the end counts as one character, in line with the decoder consuming
    // the rest in one step.
    EXPECT_EQ(UText::CountChars(B("\xE2\x82"), 2), 1u);
}

// The result is a set of bits. In these rows 0x01 goes with well-formed text and 0x02 with
// malformed, 0x04 with non-empty pure ASCII, 0x08 with a sequence cut off at the end, 0x10 with a
// CR and 0x20 with a CR LF pair. "a\r\nb" therefore gives 0x01 + 0x04 + 0x10 + 0x20 = 0x35.
TEST(Text, AnalyseText) {
    const std::tuple<std::string, u32> cases[] = {
        {"", 0x01},
        {"plain", 0x05},
        {"a\r\nb", 0x35},
        {"a\rb", 0x15},
        {"caf\xC3\xA9", 0x01},
        {"caf\xC3", 0x0A},
        {"caf\xE2\x82", 0x0A},
        {"\r\n\xC3(x", 0x32},
        {"a\xED\xA0\x80", 0x02},
        {"a\x80", 0x02},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_EQ(UText::AnalyseText(B(text), L(text)), expected);
    }
}

// ---- conversions against iconv ----

std::string ToUtf16BE(const std::string& utf8) {
    // Four bytes for each input byte is more than enough: one UTF-8 byte leads to at most one
    // 16-bit unit. The extra 4 keep the buffer non-empty for empty input.
    std::string out(utf8.size() * 4 + 4, '\0');
    u32 n = UText::Utf8ToUtf16BE(B(utf8), L(utf8), out.data(), u32(out.size()));
    out.resize(n);
    return out;
}

// Decodes big-endian UTF-16 bytes to UTF-8, joining base letters with following marks when
// composed is set. One 2-byte unit becomes at most 3 UTF-8 bytes, so twice the input size is
// enough.
std::string FromUtf16BE(const std::string& utf16, bool composed = false) {
    std::string out(utf16.size() * 2 + 4, '\0');
    auto* o = reinterpret_cast<u8*>(out.data());
    u32 n = composed ? UText::Utf16BEToUtf8Composed(utf16.data(), L(utf16), o, u32(out.size()))
                     : UText::Utf16BEToUtf8(utf16.data(), L(utf16), o, u32(out.size()));
    out.resize(n);
    return out;
}

// iconv decides which branch each text takes. If it accepts the text, the bytes must agree both
// ways; if it refuses, our conversion must still finish and show U+FFFD, and AnalyseText must call
// the text malformed.
TEST(TextTool, Utf8AndUtf16AgreeWithIconv) {
    if (std::system("command -v iconv >/dev/null 2>&1") != 0) GTEST_SKIP() << "iconv missing";
    const std::string edges[] = {
        "plain ASCII \x7F", "\xC2\x80\xDF\xBF", "\xE0\xA0\x80\xEF\xBF\xBF", "\xED\x9F\xBF\xEE\x80\x80",
        "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", "mixed \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
        // rejected by iconv: each must give U+FFFD here, never another character
        "\xC0\x80", "\xC1\xBF", "\xE0\x80\xAF", "\xF0\x80\x80\xAF", "\xED\xA0\x80", "\xED\xBF\xBF",
        "\xF4\x90\x80\x80", "\xF7\xBF\xBF\xBF", "\xF8\x88\x80\x80\x80", "\x80", "\xFE", "\xC3", "x\xE2\x82",
        "\xF0\x9F\x98",
    };
    for (const std::string& text : edges) {
        SCOPED_TRACE(::testing::PrintToString(text));
        SToolResult ref = RunTool("iconv -f UTF-8 -t UTF-16BE", text);
        std::string ours = ToUtf16BE(text);
        if (ref.ok) {
            EXPECT_EQ(ours, ref.out);
            EXPECT_EQ(FromUtf16BE(ref.out), text);
            // Only the two validity bits are compared, since the ASCII bit differs between these
            // texts.
            EXPECT_EQ(UText::AnalyseText(B(text), L(text)) & 0x03, 0x01u);
        } else {
            EXPECT_NE(ours.find(std::string("\xFF\xFD", 2)), std::string::npos);
            for (size_t i = 0; i + 1 < ours.size(); i += 2) {
                // The first byte of a big-endian unit is the high one. Going through u8 keeps a
                // byte such as 0xD8 from being sign-extended.
                u32 unit = (u8(ours[i]) << 8) | u8(ours[i + 1]);
                if (unit >= 0xD800 && unit <= 0xDFFF) {
                    // Only a whole pair from a valid 4-byte form may appear.
                    ASSERT_LT(unit, 0xDC00u);
                    // Together with the loop's own step this jumps over the low half of the pair.
                    // A low surrogate that does reach the check above therefore stands alone and
                    // fails it.
                    i += 2;
                }
            }
            EXPECT_EQ(UText::AnalyseText(B(text), L(text)) & 0x03, 0x02u);
        }
    }
    // Lone and reversed surrogates in UTF-16 are refused by iconv and become U+FFFD here.
    const std::string badUtf16[] = {std::string("\xD8\x00\x00\x41", 4), std::string("\xDC\x00", 2),
                                    std::string("\xDC\x00\xD8\x00", 4)};
    // D8 00 followed by 00 41 is a high surrogate with a plain "A" where its partner belongs; DC
    // 00 D8 00 holds both halves in the wrong order.
    for (const std::string& u : badUtf16) {
        EXPECT_FALSE(RunTool("iconv -f UTF-16BE -t UTF-8", u).ok);
        EXPECT_NE(FromUtf16BE(u).find("\xEF\xBF\xBD"), std::string::npos);
    }
    // The machine-order forms match the big-endian ones after swapping.
    std::string text = "x\xF0\x9F\x98\x80y";
    // Room for 8 units, which is the 16 bytes passed below: these calls measure UTF-16 in bytes,
    // not in units.
    std::vector<u16> native(8);
    u32 n = UText::Utf8ToUtf16(B(text), L(text), native.data(), 16);
    // "x", a surrogate pair and "y" make 4 units, or 8 bytes.
    ASSERT_EQ(n, 8u);
    // 0x1F600 - 0x10000 = 0xF600. Its upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200,
    // give 0xDE00.
    EXPECT_EQ(native[1], 0xD83D);
    EXPECT_EQ(native[2], 0xDE00);
    u8 back[16];
    // The conversion is itself the length argument, so back is filled before the string
    // constructor reads it.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), UText::Utf16ToUtf8(native.data(), n, back, 16)), text);
}

TEST(TextTool, Latin1AgreesWithIconv) {
    if (std::system("command -v iconv >/dev/null 2>&1") != 0) GTEST_SKIP() << "iconv missing";
    std::string all;
    // CR is left out because Latin1ToUtf8 folds line ends while iconv keeps them; every other byte
    // value must agree.
    for (int c = 0; c < 256; ++c)
        if (c != '\r') all += char(c);
    SToolResult ref = RunTool("iconv -f ISO-8859-1 -t UTF-8", all);
    ASSERT_TRUE(ref.ok);
    // A Latin-1 byte becomes one or two UTF-8 bytes, so twice the size is enough. The conversion
    // runs as the argument of resize and still sees the full size.
    std::string ours(all.size() * 2, '\0');
    ours.resize(UText::Latin1ToUtf8(B(all), L(all), reinterpret_cast<u8*>(ours.data()), u32(ours.size())));
    EXPECT_EQ(ours, ref.out);
    SToolResult back = RunTool("iconv -f UTF-8 -t ISO-8859-1", ref.out);
    ASSERT_TRUE(back.ok);
    std::string latin(all.size(), '\0');
    latin.resize(UText::Utf8ToLatin1(B(ref.out), L(ref.out), reinterpret_cast<u8*>(latin.data()), u32(latin.size())));
    EXPECT_EQ(latin, back.out);
    // Our own differences: line ends fold, characters above 255 become "*".
    EXPECT_EQ(Out([](u8* o, u32 s) { return UText::Latin1ToUtf8(B("a\r\nb\rc\xE9"), 7, o, s); }), "a\nb\nc\xC3\xA9");
    // One "*" stands for the whole character, not for each of its three bytes.
    EXPECT_EQ(Out([](u8* o, u32 s) { return UText::Utf8ToLatin1(B("\xE2\x82\xAC\xC3\xA9"), 5, o, s); }), "*\xE9");
    // The first CR stands alone and becomes a line feed; the second joins the LF after it. The six
    // bytes thus give two line ends after "a".
    EXPECT_EQ(Out([](u8* o, u32 s) { return UText::ConvertLineEnds(B("a\r\r\nb\n"), 6, o, s); }), "a\n\nb\n");
    // A character that does not fit whole is not started.
    EXPECT_EQ(Out([](u8* o, u32 s) { return UText::Latin1ToUtf8(B("a\xE9"), 2, o, s); }, 2), "a");
}

// The units contain two pairs that compose (é and Å) and one, q with U+0300, that doesn't. CR LF
// comes out as a single line feed before any mark is considered.
TEST(Text, ComposedConversion) {
    // e + U+0301, CR LF, A + U+030A, a mark first, a pair with no composition, a mark after a line end.
    const u16 units[] = {'e', 0x301, '\r', '\n', 'A', 0x30A, '\r', 0x301, 'x', 'q', 0x300};
    std::string be;
    // Writes each unit high byte first, so the result doesn't depend on the machine's byte order.
    for (u16 u : units) {
        be += char(u >> 8);
        be += char(u & 0xFF);
    }
    // The mark after the line end replaces it: a pair without composition leaves "¿".
    EXPECT_EQ(FromUtf16BE(be, true), "\xC3\xA9\n\xC3\x85\xC2\xBFx\xC2\xBF");
    // A mark at the very start has no base to join, so U+FFFD takes its place and the "a" after it
    // is kept.
    EXPECT_EQ(FromUtf16BE(std::string("\x03\x01\x00\x61", 4), true), "\xEF\xBF\xBD" "a");
    // Without composition the mark stays a character of its own: U+0301 is CC 81.
    EXPECT_EQ(FromUtf16BE(be, false).substr(0, 3), "e\xCC\x81");
    u8 out[2];
    // The 4 is a byte count, so only "e" and U+0301 are read. They join into a two-byte é, which
    // fills the output exactly.
    EXPECT_EQ(UText::Utf16ToUtf8Composed(units, 4, out, 2), 2u);   // é just fits
}

// ---- tables against Python's unicodedata ----

class TextUnicodeData : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so Python starts a single time and the tests
    // share its results through the static members.
    static void SetUpTestSuite() {
        // The script is passed to the shell between double quotes, so it may hold only single
        // quotes and nothing the shell expands there. It prints "L code mapped" and "U code
        // mapped", with -1 where the mapping isn't one character below 256 (ß becomes "SS"). It
        // prints "C base mark result" where the pair composes to one character that decomposes to
        // exactly that pair.
        const char* script =
            "import unicodedata as u\n"
            "for c in range(256):\n"
            "  for tag, s in (('L', chr(c).lower()), ('U', chr(c).upper())):\n"
            "    print(tag, c, ord(s) if len(s) == 1 and ord(s) < 256 else -1)\n"
            "for b in [c for c in range(65, 91)] + [c for c in range(97, 123)]:\n"
            "  for m in range(0x300, 0x370):\n"
            "    s = u.normalize('NFC', chr(b) + chr(m))\n"
            "    if len(s) == 1 and u.normalize('NFD', s) == chr(b) + chr(m): print('C', b, m, ord(s))\n";
        SToolResult r = RunTool(std::string("python3 -c \"") + script + "\"", "");
        available_ = r.ok;
        std::istringstream in(r.out);
        std::string tag;
        // The tag decides how many numbers must be read next: three after C, two after L or U.
        // Reading the wrong count would shift every later record.
        while (in >> tag) {
            if (tag == "C") {
                u32 b, m, c;
                in >> b >> m >> c;
                compositions_[{b, m}] = c;
            } else {
                int c, mapped;
                in >> c >> mapped;
                (tag == "L" ? lower_ : upper_)[c] = mapped;
            }
        }
    }
    // Stays false when python3 can't run or fails; the tests then skip instead of comparing
    // against empty maps.
    static inline bool available_ = false;
    // Keyed by base letter and combining mark, giving the composed code point.
    static inline std::map<std::pair<u32, u32>, u32> compositions_;
    // From a code 0 to 255 to its mapped code, or -1 when that lies outside the range.
    static inline std::map<int, int> lower_, upper_;
};

// Compares all 256 codes with Python's case rules, after putting in the deliberate differences.
// The upper-case exceptions must include every code for which Python printed -1 (0xB5, 0xDF and
// 0xFF), because a -1 could not match.
TEST_F(TextUnicodeData, CaseTablesMatchExceptTheListedLetters) {
    if (!available_) GTEST_SKIP() << "python3 missing";
    // Also shows that the script's output was complete. The check must come first, because
    // operator[] below would quietly add a 0 for a missing code.
    ASSERT_EQ(lower_.size(), 256u);
    // Our own pairs in 0x80-0x9F, and letters whose other case lies outside 0..255.
    const std::map<int, int> lowerDiffers = {{0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF}};
    const std::map<int, int> upperDiffers = {{0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F},
                                             {0xB5, 0xB5}, {0xDF, 0xDF}};
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        // A listed exception wins over Python's answer: 0x8A is expected to become 0x9A, though
        // Python leaves it alone.
        int wantLower = lowerDiffers.count(c) ? lowerDiffers.at(c) : lower_[c];
        int wantUpper = upperDiffers.count(c) ? upperDiffers.at(c) : upper_[c];
        EXPECT_EQ(int(UText::ToLowerChar(u32(c))), wantLower);
        EXPECT_EQ(int(UText::ToUpperChar(u32(c))), wantUpper);
        EXPECT_EQ(UText::LowerCaseTable()[c], wantLower);
        // A character classed as upper case must change when lowered, which ties the class table
        // to the case table.
        if (UText::IsUpperChar(u32(c))) {
            EXPECT_NE(UText::ToLowerChar(u32(c)), u32(c));
        }
    }
    // Codes beyond the table come back unchanged.
    EXPECT_EQ(UText::ToLowerChar(0x100), 0x100u);
}

TEST_F(TextUnicodeData, CompositionTableMatchesCanonicalCompositions) {
    if (!available_) GTEST_SKIP() << "python3 missing";
    ASSERT_EQ(compositions_.size(), 374u);
    u32 composed = 0;
    for (u32 b = 'A'; b <= 'z'; ++b) {
        // The range from "A" to "z" also holds the six signs between "Z" and "a", which are
        // skipped here.
        if (!UText::IsLetterChar(b)) continue;
        for (u32 m = 0x300; m < 0x370; ++m) {
            u32 c = UText::ComposeChar(b, m);
            auto it = compositions_.find({b, m});
            if (it != compositions_.end()) {
                EXPECT_EQ(c, it->second) << b << "+" << m;
            }
            // 0xBF, the inverted question mark, is what ComposeChar returns when a pair has no
            // composition, so any other result counts as composed. The total below catches extra
            // entries that a lookup of Python's pairs alone would miss.
            if (c != 0xBF) ++composed;
        }
    }
    EXPECT_EQ(composed, 374u + 48u);   // the canonical ones and the hooked and stroked letters
    EXPECT_EQ(UText::ComposeChar('D', 0x335), 0x110u);
    EXPECT_EQ(UText::ComposeChar('z', 0x335), 0x1B6u);
    EXPECT_EQ(UText::ComposeChar('Y', 0x309), 0x1EF6u);   // canonical, not the hooked letter
    EXPECT_EQ(UText::ComposeChar('1', 0x301), 0xBFu);
    // The low 16 bits of 0x10041 are 0x41, the letter "A". A table lookup that dropped the high
    // bits would wrongly compose it with the acute accent.
    EXPECT_EQ(UText::ComposeChar(0x10041, 0x301), 0xBFu);
}

TEST(Text, ClassTableCoversEveryCodePointWithOneClass) {
    for (u32 c = 0; c < 256; ++c) {
        u8 k = UText::GetCharClass(c);
        // k & (k - 1) clears the lowest set bit, so the result is zero only when a single bit is
        // set; k = 6 would leave 4 and fail. The first k rules out a code with no class.
        EXPECT_TRUE(k && !(k & (k - 1))) << c;
    }
    // Past the table the class is 0, so such a code belongs to no class.
    EXPECT_EQ(UText::GetCharClass(0x100), 0);
    // Blanks are tab, LF, VT, CR and space; form feed is a control.
    std::string blanks;
    for (u32 c = 0; c < 33; ++c)
        if (UText::IsBlankChar(c)) blanks += char(c);
    EXPECT_EQ(blanks, "\t\n\v\r ");
    EXPECT_TRUE(UText::IsControlChar(0x0C));
    EXPECT_TRUE(UText::IsBlankChar(0xA0));
    EXPECT_TRUE(UText::IsUpperChar(0x8A));
    EXPECT_TRUE(UText::IsLowerChar(0xDF));
    // 0xD7, the multiplication sign, sits among the accented letters but is not one.
    EXPECT_FALSE(UText::IsLetterChar(0xD7));
    EXPECT_TRUE(UText::IsHexDigitChar('f'));
    EXPECT_FALSE(UText::IsHexDigitChar('g'));
    EXPECT_TRUE(UText::IsAlphanumericChar('7'));
    EXPECT_TRUE(UText::IsPunctuationChar('!'));
    EXPECT_TRUE(UText::IsSymbolChar('$'));
}

// Changes case only for code points below 256. U+0160 (C5 A0) therefore stays as it is, while ÿ
// (C3 BF) becomes U+009F (C2 9F), the counterpart the case table gives it.
TEST(Text, MapCharsCasesCodePointsBelow256) {
    std::string text = "Émile \xC5\xA0 \x80 Z\xC3\xBF";
    // A malformed byte passes through as it is.
    EXPECT_EQ(Out([&](u8* o, u32 s) { return UText::ToLower(B(text), L(text), o, s); }),
              "\xC3\xA9mile \xC5\xA0 \x80 z\xC3\xBF");
    EXPECT_EQ(Out([&](u8* o, u32 s) { return UText::ToUpper(B(text), L(text), o, s); }),
              "\xC3\x89MILE \xC5\xA0 \x80 Z\xC2\x9F");
    // After "AB" one byte is left, so the two-byte É is not started.
    EXPECT_EQ(Out([&](u8* o, u32 s) { return UText::ToUpper(B("ab\xC3\xA9"), 4, o, s); }, 3), "AB");
}

// ---- comparison and search ----

TEST(Text, CompareInSortOrder) {
    // Each row holds two texts, the flags and the expected sign; flag 1 makes "ABC" and "abc"
    // equal. Letters are ranked before case and accents: "Zebra" follows "apple" although its
    // first byte is smaller. Case and accents then settle ties, as in "Apple" before "apple" and
    // "resume" before "résumé".
    const std::tuple<std::string, std::string, u32, int> cases[] = {
        {"Zebra", "apple", 0, 1},
        {"r\xC3\xA9sum\xC3\xA9", "resume", 0, 1},
        {"Apple", "apple", 0, -1},
        {"emile", "\xC3\x89mile", 0, -1},
        {"ABC", "abc", 1, 0},
        {"ABC", "abc", 0, -1},
        {"abc", "abcd", 0, -1},
        {"abcd", "abc", 0, 1},
        {"", "", 0, 0},
        {"\xC3\x89", "e", 1, 1},     // accents fold in weights; the lower-case forms still differ
        {"\xC3/", "\xC3" "A", 0, -1},   // a bad lead byte hides neither following byte
        {"\xC3/", "\xC3/", 0, 0},
        {"\xC3\xA9", "\xC3", 0, -1},
    };
    for (const auto& [a, b, flags, expected] : cases) {
        SCOPED_TRACE(::testing::PrintToString(a) + " vs " + ::testing::PrintToString(b));
        EXPECT_EQ(UText::Compare(B(a), L(a), B(b), L(b), flags), expected);
        // Swapping the texts must flip the sign; a sort built on an order without this would give
        // unpredictable results.
        EXPECT_EQ(UText::Compare(B(b), L(b), B(a), L(a), flags), -expected);
    }
}

TEST(Text, EqualIgnoringCase) {
    EXPECT_TRUE(UText::Equal(B("Caf\xC3\x89"), 5, B("cAf\xC3\xA9"), 5, true));
    EXPECT_FALSE(UText::Equal(B("Caf\xC3\x89"), 5, B("cAf\xC3\xA9"), 5, false));
    // A difference in length is enough to make texts unequal, even when one begins with the other.
    EXPECT_FALSE(UText::Equal(B("ab"), 2, B("abc"), 3, true));
    // U+0160 lies beyond the case tables but must still equal itself.
    EXPECT_TRUE(UText::Equal(B("\xC5\xA0"), 2, B("\xC5\xA0"), 2, true));
    // Malformed names compare byte for byte: "\xC3/" is not "\xC3" "A".
    EXPECT_FALSE(UText::Equal(B("\xC3/"), 2, B("\xC3" "A"), 2, true));
    EXPECT_FALSE(UText::Equal(B("\xC3/"), 2, B("\xC4/"), 2, true));
    EXPECT_TRUE(UText::Equal(B("\xC3/"), 2, B("\xC3/"), 2, true));
}

// The character sought is a code point, and n receives the byte length of the match: 1 for "/", 2
// for É. In the text "/" is at byte 4, "C" at 5 and É at 8, so the last "/" is at 10 and must not
// be the one returned.
TEST(Text, FindCharAndFindAnyChar) {
    std::string text = "Path/Caf\xC3\x89/x";
    u32 n = 0;
    EXPECT_EQ(UText::FindChar('/', B(text), L(text), false, &n), B(text) + 4);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(UText::FindChar('c', B(text), L(text), true, &n), B(text) + 5);
    EXPECT_EQ(UText::FindChar(0xE9, B(text), L(text), true, &n), B(text) + 8);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(UText::FindChar(0xE9, B(text), L(text), false, &n), nullptr);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(UText::FindChar(0xC9, B(text), L(text), false, &n), B(text) + 8);
    SPString set = P(":/");
    EXPECT_EQ(UText::FindAnyChar(&set, B(text), L(text), 0), B(text) + 4);
    SPString letters = P("ZC");
    EXPECT_EQ(UText::FindAnyChar(&letters, B(text), L(text), 0), B(text) + 5);
    SPString lowerSet = P("zc");
    EXPECT_EQ(UText::FindAnyChar(&lowerSet, B(text), L(text), 0), nullptr);
    // The last argument is a flag here: with 1, "c" in the set also finds "C".
    EXPECT_EQ(UText::FindAnyChar(&lowerSet, B(text), L(text), 1), B(text) + 5);
    SPString accented = P("\xC3\xA9q");
    EXPECT_EQ(UText::FindAnyChar(&accented, B(text), L(text), 1), B(text) + 8);
    EXPECT_EQ(UText::FindAnyChar(&accented, B(text), L(text), 0), nullptr);
    SPString empty = P("");
    // An empty set and a null set both find nothing.
    EXPECT_EQ(UText::FindAnyChar(&empty, B(text), L(text), 0), nullptr);
    EXPECT_EQ(UText::FindAnyChar(nullptr, B(text), L(text), 0), nullptr);
}

// DecodeUtf8 consumes C3 and a following "/" together as one bad pair, so a search that simply
// stepped by decoded characters would jump over the separator. These cases demand that the "/" is
// still found.
TEST(Text, SearchesGuardingNamesSeeEveryAsciiByte) {
    // A bad lead byte directly before a separator must not hide it.
    std::string name = "a\xC3/b\xE2/c";
    SPString mixed = P("/\xC3\xA9");
    // The é in the set matters: it makes the set more than plain ASCII, and the "/" must be found
    // in that situation too.
    EXPECT_EQ(UText::FindAnyChar(&mixed, B(name), L(name), 0), B(name) + 2);
    EXPECT_EQ(UText::FindAnyChar(&mixed, B(name), L(name), 1), B(name) + 2);
    EXPECT_EQ(UText::FindChar('/', B(name), L(name), true, nullptr), B(name) + 2);
    std::string accented = "\xC3/\xC3\xA9";
    // The first C3 is a bad lead and the "/" is at byte 1; the real é starts at byte 2.
    EXPECT_EQ(UText::FindChar(0xE9, B(accented), 4, true, nullptr), B(accented) + 2);
    std::string path = "x\xC3..\xC3/..";
    EXPECT_EQ(UText::Find(B(".."), 2, B(path), L(path), true), B(path) + 2);
    EXPECT_EQ(UText::Find(B("/.."), 3, B(path), L(path), true), B(path) + 5);
}

// The reference: the first position where the pattern equals the window ignoring case.
const u8* SlowFind(const std::string& pattern, const std::string& text) {
    // An empty pattern finds nothing, the same answer the tests below demand of UText::Find.
    if (pattern.empty() || pattern.size() > text.size()) return nullptr;
    // The window has the pattern's byte length. That works because the case pairs used here have
    // equal lengths, such as É and é with 2 bytes each.
    for (size_t s = 0; s + pattern.size() <= text.size(); ++s)
        if (UText::Equal(B(pattern), L(pattern), B(text) + s, L(pattern), true)) return B(text) + s;
    return nullptr;
}

TEST(Text, FindIgnoringCaseAgreesWithTheSlowSearch) {
    const char* pieces[] = {"a", "A", "b", "B", "\xC3\xA9", "\xC3\x89", "\xC5\xA0", "\xC2\x9F", "\xC3\xBF", "/", " "};
    // A fixed seed gives the same cases on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    auto make = [&](size_t chars) {
        std::string s;
        for (size_t i = 0; i < chars; ++i) s += pieces[rng() % std::size(pieces)];
        return s;
    };
    for (int round = 0; round < 300; ++round) {
        // The first 150 rounds use 40 pieces and the later ones 1500 to 2299. A piece averages
        // 16/11 bytes, so the long texts usually pass the 2048 bytes from which the quick search
        // may be used.
        std::string text = make(round < 150 ? 40 : 1500 + rng() % 800);
        std::string pattern;
        // About half the patterns are cut out of the text, as random ones alone would seldom match
        // in an interesting place.
        if (rng() % 2) {
            // A random byte offset may fall inside a character, so the loop below moves on past
            // continuation bytes. The end needs the same care, which CutToCharBoundary provides.
            // If nothing is left, both searches return null for the empty pattern.
            size_t start = rng() % text.size();
            while (start < text.size() && (u8(text[start]) & 0xC0) == 0x80) ++start;
            pattern = text.substr(start, 1 + rng() % 12);
            pattern.resize(UText::CutToCharBoundary(B(pattern), L(pattern)));
            // Raises some letters to upper case, so that the match depends on ignoring case.
            for (char& c : pattern)
                if (c >= 'a' && c <= 'b' && rng() % 2) c = char(c - 32);
        } else {
            pattern = make(1 + rng() % 6);
        }
        SCOPED_TRACE(::testing::PrintToString(pattern));
        EXPECT_EQ(UText::Find(B(pattern), L(pattern), B(text), L(text), true), SlowFind(pattern, text));
    }
    std::string text = "xxabcx";
    EXPECT_EQ(UText::Find(B("abc"), 3, B(text), 6, false), B(text) + 2);
    EXPECT_EQ(UText::Find(B("ABC"), 3, B(text), 6, false), nullptr);
    EXPECT_EQ(UText::Find(B("ABC"), 3, B(text), 6, true), B(text) + 2);
    EXPECT_EQ(UText::Find(B("abcd"), 4, B("abc"), 3, true), nullptr);
    // An empty pattern is not found, rather than matching at the start.
    EXPECT_EQ(UText::Find(B(""), 0, B(text), 6, true), nullptr);
}

TEST(Text, TrimWordsAndFields) {
    std::string padded = " \t ab c\r\n";
    const u8* p = B(padded);
    u32 n = L(padded);
    // Trim moves the pointer and shortens the length in place, and returns whether anything was
    // removed. The second call has nothing left to remove and gives false.
    EXPECT_TRUE(UText::Trim(&p, &n));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), n), "ab c");
    EXPECT_FALSE(UText::Trim(&p, &n));
    const u8* none = nullptr;
    u32 zero = 0, one = 1;
    // A null pointer is accepted with length 0; with any bytes claimed behind it, Trim throws.
    EXPECT_FALSE(UText::Trim(&none, &zero));
    EXPECT_THROW(UText::Trim(&none, &one), SError);
    EXPECT_EQ(UText::GetTrimmedLength(B("ab \f"), 4), 4u);   // form feed is no blank
    EXPECT_EQ(UText::GetTrimmedLength(B("ab \n"), 4), 2u);
    std::string nbsp = "ab\xC2\xA0" "c d";
    // The no-break space is the two bytes C2 A0, and the result must point to the first of them.
    // The plain space at byte 5 comes later.
    EXPECT_EQ(UText::FindBlank(B(nbsp), 6), B(nbsp) + 2);

    std::string words = "one  two";
    u32 start, length;
    EXPECT_TRUE(UText::FindWordBounds(B(words), L(words), 5, &start, &length));
    EXPECT_EQ(start, 5u);
    EXPECT_EQ(length, 3u);
    // Position 3 lies in the gap, so the run of two blanks is returned as a unit of its own.
    EXPECT_TRUE(UText::FindWordBounds(B(words), L(words), 3, &start, &length));
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(length, 2u);
    // A position at the end has no word: the result is false, with the position as start and a
    // length of 0.
    EXPECT_FALSE(UText::FindWordBounds(B(words), L(words), 8, &start, &length));
    EXPECT_EQ(start, 8u);
    EXPECT_EQ(length, 0u);

    std::string lines = "a\tb\tc\r\nd\n\te\tf\tg";
    const u8* t = B(lines);
    u32 left = L(lines);
    STextField f[3];
    std::vector<std::vector<std::string>> got;
    // Each call takes one line, fills the three fields and moves t and left past the line end,
    // with CR LF counting as one. Fields the line doesn't have get a null text, and surplus ones,
    // such as the "g", are dropped.
    while (UText::SplitTabFields(&t, &left, f, 3)) {
        got.emplace_back();
        // A null text is written as "<null>" to tell a missing field from an empty one, like the
        // one before the tab on the third line.
        for (const STextField& x : f) got.back().push_back(x.text ? std::string(reinterpret_cast<const char*>(x.text), x.length) : "<null>");
    }
    std::vector<std::vector<std::string>> want = {{"a", "b", "c"}, {"d", "<null>", "<null>"}, {"", "e", "f"}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(left, 0u);
}

TEST(Text, RemoveCharsAndIsNumber) {
    SPString set = P(" -");
    EXPECT_EQ(Out([&](u8* o, u32 s) { return UText::RemoveChars(&set, B("nkp I-Beam"), 10, o, s); }), "nkpIBeam");
    // The space is removed and takes no room, so one byte is left after "a", too little for é.
    EXPECT_EQ(Out([&](u8* o, u32 s) { return UText::RemoveChars(&set, B("a \xC3\xA9"), 4, o, s); }, 2), "a");
    SPString empty = P("");
    EXPECT_EQ(Out([&](u8* o, u32 s) { return UText::RemoveChars(&empty, B("a b"), 3, o, s); }), "a b");
    SPString bad = P("\xC3\xA9");
    u8 out[8];
    // The set may hold only ASCII characters; é in it throws, whatever the text is.
    EXPECT_THROW(UText::RemoveChars(&bad, B("x"), 1, out, 8), SError);
    const std::tuple<std::string, bool> numbers[] = {
        {"  ", true}, {"", true}, {"+", false}, {"1.5e3", false}, {"-1,234.5", true}, {" 12 ", true}, {"+-1", false},
    };
    // Blank and empty texts count as numbers here, but a sign with no digits doesn't. Thousands
    // commas and a decimal point are allowed, an exponent is not.
    for (const auto& [text, expected] : numbers) EXPECT_EQ(UText::IsNumber(B(text), L(text)), expected) << text;
}

// ---- wildcards ----

// The rule as written, without memory: the reference for small cases.
bool SlowWildcard(const std::string& t, size_t ti, const std::string& p, size_t pi) {
    while (pi < p.size()) {
        char c = p[pi];
        if (c == '*') {
            // A star at the end takes whatever is left, even nothing.
            if (pi + 1 == p.size()) return true;
            // A star with more pattern after it needs at least one character left. That is why "a"
            // fails against "a**" although it matches "a*": the first star is not the last
            // element.
            if (ti == t.size()) return false;
            // Tries each place where the rest of the pattern could start, beginning with the star
            // taking nothing. Nested stars multiply the work, so this suits small inputs only.
            for (size_t i = ti; i < t.size(); ++i)
                if (SlowWildcard(t, i, p, pi + 1)) return true;
            return false;
        }
        if (ti == t.size()) return false;
        if (c == '?') {
            ++pi;
        } else if (c == '[') {
            size_t i = pi + 1;
            bool hit = false;
            while (true) {
                if (i >= p.size()) return false;
                // The first "]" closes the set even directly after the "[", so "[]]" is an empty
                // set followed by "]" and can't match.
                if (p[i] == ']') break;
                if (i + 1 < p.size() && p[i + 1] == '-') {
                    if (i + 2 >= p.size()) return false;
                    u8 lo = u8(p[i]), hi = u8(p[i + 2]);
                    // A range may be written backwards: "[f-a]" means a to f.
                    if (lo > hi) std::swap(lo, hi);
                    i += 3;
                    if (u8(t[ti]) >= lo && u8(t[ti]) <= hi) { hit = true; break; }
                } else if (p[i++] == t[ti]) { hit = true; break; }
            }
            if (!hit) return false;
            while (i < p.size() && p[i] != ']') ++i;
            // A set must be closed even when a member has already matched, so "[abc" fails against
            // "a" as well.
            if (i >= p.size()) return false;
            pi = i + 1;
        } else {
            // A backslash makes the next pattern character literal, and pi then stands on that
            // character. With nothing after it the match fails.
            if (c == '\\' && ++pi == p.size()) return false;
            if (p[pi] != t[ti]) return false;
            ++pi;
        }
        // Every element other than a star uses up exactly one character of the text.
        ++ti;
    }
    return ti == t.size();
}

bool Wild(const std::string& t, const std::string& p) { return UText::MatchWildcard(B(t), L(t), B(p), L(p)); }

TEST(Text, MatchWildcard) {
    const std::tuple<std::string, std::string, bool> cases[] = {
        {"file.txt", "*.txt", true}, {"f", "[f-a]", true}, {"f", "[e-a]", false}, {"a", "a**", false},
        {"a", "a*", true}, {"ab", "a**", true}, {"abc", "a?c", true}, {"ac", "a?c", false},
        {"a*", "a\\*", true}, {"ab", "a\\*", false}, {"x", "[abc", false}, {"x", "[a-", false},
        {"b", "[ab]", true}, {"FILE.TXT", "*.txt", false}, {"", "", true}, {"", "*", true},
        {"x", "", false}, {"abcabd", "*abd", true}, {"]", "[]]", false},
    };
    for (const auto& [text, pattern, expected] : cases) {
        SCOPED_TRACE(text + " ~ " + pattern);
        EXPECT_EQ(Wild(text, pattern), expected);
        EXPECT_EQ(SlowWildcard(text, 0, pattern, 0), expected);
    }
    std::string many(33, '*');
    // 33 stars are refused although SlowWildcard would accept them, while 32 still match. This
    // limit belongs to MatchWildcard alone, so cases compared with the slow version must stay
    // below it.
    EXPECT_FALSE(Wild("abc", many));
    EXPECT_TRUE(Wild("abc", many.substr(1)));
    // Memory of failed stars keeps pathological patterns quick.
    std::string text(20000, 'a');
    std::string pattern;
    for (int i = 0; i < 16; ++i) pattern += "*a";
    // The final "b" never occurs, so a plain backtracking search would try a huge number of ways
    // to spread 16 stars over 20000 characters before giving up.
    EXPECT_FALSE(Wild(text, pattern + "*b"));
    EXPECT_TRUE(Wild(text, pattern));
}

TEST(Text, MatchWildcardAgreesWithTheRuleOnRandomCases) {
    std::mt19937 rng(11);
    const char textBytes[] = "ab-]";
    // The star is listed twice to make it more frequent. Tokens are put in whole, so sets are
    // closed and escapes complete, while the lone "]" and "-" act as ordinary characters.
    const char* tokens[] = {"a", "b", "?", "*", "*", "[ab]", "[b-a]", "\\*", "\\a", "]", "-"};
    for (int round = 0; round < 20000; ++round) {
        std::string t, p;
        for (u32 i = rng() % 8; i > 0; --i) t += textBytes[rng() % 4];
        // At most six tokens, which keeps the slow reference quick and the number of stars far
        // below the limit.
        for (u32 i = rng() % 7; i > 0; --i) p += tokens[rng() % std::size(tokens)];
        ASSERT_EQ(Wild(t, p), SlowWildcard(t, 0, p, 0)) << t << " ~ " << p;
    }
}

// ---- numbers ----

struct SFormatCase {
    // Run through both the 32-bit and the 64-bit routine, so the value must fit in 32 bits.
    u64 value;
    // The low seven bits give a width. In the rows 0x100 pads with blanks instead of zeros, 0x200
    // adds commas, 0x400 selects binary, 0x1000 hexadecimal, 0x2000 a prefix and 0x4000 a plus
    // sign.
    u32 flags;
    const char* text;
};

// The width counts differently for the two kinds of padding. With zeros it counts digits only:
// width 5 turns 12 into "00,012", and width 3 turns 7 into "+007". With blanks it covers the whole
// text, so 1,000 at width 8 gets three blanks in front.
TEST(Text, FormatUnsignedAndSigned) {
    const SFormatCase cases[] = {
        {1234567, 0x200, "1,234,567"},  {255, 0x1000 | 0x2000 | 4, "0x00FF"}, {5, 0x100 | 4, "   5"},
        {12, 0x200 | 5, "00,012"},      {0, 0, "0"},                            {0, 0x1000, "0"},
        {0, 0x400, "0"},                {5, 0x400 | 0x2000, "0b101"},           {7, 0x4000, "+7"},
        {7, 0x4000 | 0x100 | 4, "  +7"}, {7, 0x4000 | 3, "+007"},               {1000, 0x200 | 0x100 | 8, "   1,000"},
        {0xDEADBEEF, 0x1000, "DEADBEEF"}, {4294967295u, 0x200, "4,294,967,295"}, {123, 0x200, "123"},
    };
    for (const SFormatCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Out([&](u8* o, u32 s) { return UText::FormatUnsigned(u32(c.value), o, s, c.flags); }), c.text);
        EXPECT_EQ(Out([&](u8* o, u32 s) { return UText::FormatUnsigned64(c.value, o, s, c.flags); }), c.text);
    }
    // Output that is too long is cut at the end, so the leading digits remain.
    EXPECT_EQ(Out([](u8* o, u32 s) { return UText::FormatUnsigned(123456, o, s, 0); }, 3), "123");
    EXPECT_EQ(Out([](u8* o, u32 s) { return UText::FormatUnsigned(5, o, s, 0x100 | 4); }, 2), "  ");
    // In hexadecimal a negative number shows its two's complement bits without a minus sign.
    EXPECT_EQ(Out([](u8* o, u32 s) { return UText::FormatSigned(-1, o, s, 0x1000); }), "FFFFFFFF");
    EXPECT_EQ(Out([](u8* o, u32 s) { return UText::FormatSigned(-42, o, s, 4); }), "-0042");
    EXPECT_EQ(Out([](u8* o, u32 s) { return UText::FormatSigned(-42, o, s, 0x100 | 5); }), "  -42");
    // The smallest value has no positive counterpart in its own type, so simply negating it before
    // formatting would overflow.
    EXPECT_EQ(Out([](u8* o, u32 s) { return UText::FormatSigned(INT32_MIN, o, s, 0x200); }), "-2,147,483,648");
    EXPECT_EQ(Out([](u8* o, u32 s) { return UText::FormatSigned64(INT64_MIN, o, s, 0); }), "-9223372036854775808");
    EXPECT_EQ(Out([](u8* o, u32 s) { return UText::FormatSigned64(-1, o, s, 0x1000); }), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(Out([](u8* o, u32 s) { return UText::FormatUnsigned64(~0ull, o, s, 0x400); }), std::string(64, '1'));
    // 127 digits is the largest width the seven bits can hold. With commas that adds (127 - 1) / 3
    // = 42 characters, which makes this the long case a working buffer has to allow for.
    EXPECT_EQ(Out([](u8* o, u32 s) { return UText::FormatUnsigned(1, o, s, 0x7F | 0x200); }).size(), 127u + 42u);
}

TEST(Text, FormatDouble) {
    const std::tuple<f64, std::string> cases[] = {
        {3.0, "3.0"}, {0.5, "0.5"}, {-2.75, "-2.75"}, {0.0, "0"}, {-0.0, "0"}, {1e20, "100000000000000000000.0"},
        {1.0 / 0.0, "+INF"}, {-1.0 / 0.0, "-INF"}, {std::numeric_limits<f64>::quiet_NaN(), "+QNaN"},
        {0.125, "0.125"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(Out([&](u8* o, u32 s) { return UText::FormatDouble(v, o, s); }), text);
    // 1.05 has no exact binary form and its further digits are printed, hence the check on the
    // beginning and a minimum length only. The rows above can be compared in full because their
    // values are exact.
    std::string v = Out([](u8* o, u32 s) { return UText::FormatDouble(1.05, o, s); });
    EXPECT_EQ(v.substr(0, 4), "1.05");
    EXPECT_GT(v.size(), 10u);
    EXPECT_EQ(Out([](u8* o, u32 s) { return UText::FormatDouble(-2.75, o, s); }, 3), "-2.");
    EXPECT_EQ(Out([](u8* o, u32 s) { return UText::FormatDouble(std::numeric_limits<f64>::infinity(), o, s); }, 2), "+I");
    // 5e-324 gives the smallest positive double, whose first significant digit comes after more
    // than 300 zeros, so the default buffer would be too small for it.
    std::string tiny = Out([](u8* o, u32 s) { return UText::FormatDouble(5e-324, o, s); }, 1000);
    EXPECT_EQ(tiny.substr(0, 6), "0.0000");
    // 1e300 has 301 digits before the point, and ".0" makes 303.
    EXPECT_EQ(Out([](u8* o, u32 s) { return UText::FormatDouble(1e300, o, s); }, 1000).size(), 303u);
}

// Rounds down to one decimal, as numfmt is told to do: 2047 is 1.999 times 1024 and must give
// "1.9K", not "2.0K".
TEST(TextTool, FormatByteSizeAgreesWithNumfmt) {
    if (std::system("command -v numfmt >/dev/null 2>&1") != 0) GTEST_SKIP() << "numfmt missing";
    const u64 values[] = {1024, 1536, 2047, 10240, 15000, 1048575, 1048576, 1000000000, 1ull << 40,
                          (1ull << 50) + 12345, 1152921504606846975ull, 1ull << 60, ~0ull, 123456789012ull};
    std::string input;
    for (u64 v : values) input += std::to_string(v) + "\n";
    SToolResult ref = RunTool("numfmt --to=iec --round=down --format=%.1f", input);
    ASSERT_TRUE(ref.ok);
    std::istringstream lines(ref.out);
    // numfmt answers line by line, so the values must be walked in the order in which they were
    // written.
    for (u64 v : values) {
        std::string want;
        std::getline(lines, want);
        EXPECT_EQ(Out([&](u8* o, u32 s) { return UText::FormatByteSize(v, o, s); }), want) << v;
    }
    // Where our form differs: small counts carry no tenths.
    const std::tuple<u64, std::string> ours[] = {{0, "0"}, {1, "1"}, {1023, "1023"}};
    for (const auto& [v, text] : ours) EXPECT_EQ(Out([&](u8* o, u32 s) { return UText::FormatByteSize(v, o, s); }), text);
    // The full form is "1023.9K"; four bytes keep its beginning.
    EXPECT_EQ(Out([](u8* o, u32 s) { return UText::FormatByteSize(1048575, o, s); }, 4), "1023");
}

// Reading stops at the first character that doesn't fit, so "+12ab" gives 12, and with 0x800
// "0x10" gives 0 because the prefix isn't recognised. Values that are too large stick at the
// maximum instead of wrapping. A negative number gives 0 unless 0x10000 asks for a signed result,
// which is limited to the 32-bit signed range and returned as its bit pattern.
TEST(Text, ParseInteger) {
    const std::tuple<std::string, u32, u32> cases[] = {
        {" 1,000", 0, 1000},         {"-5", 0, 0},             {"0x1F", 0, 31},         {"99999999999", 0, 0xFFFFFFFF},
        {"", 0, 0},                  {"  ", 0, 0},             {"+12ab", 0, 12},        {"0b101", 0, 5},
        {"1F", 0x1000, 31},          {"0x1F", 0x1000, 31},     {"123456789", 0x1000, 0xFFFFFFFF},
        {"00000000FF", 0x1000, 255}, {"0x10", 0x800, 0},       {"101", 0x400, 5},       {"4294967295", 0, 0xFFFFFFFF},
        {"4294967296", 0, 0xFFFFFFFF}, {",5", 0, 0},           {"-5", 0x10000, u32(-5)}, {"3000000000", 0x10000, 0x7FFFFFFF},
        {"-3000000000", 0x10000, 0x80000000}, {"-2147483648", 0x10000, 0x80000000},
    };
    for (const auto& [text, flags, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(UText::ParseInteger(B(text), L(text), flags), expected);
    }
    EXPECT_EQ(UText::ParseSigned(B("-3000000000"), 11, 0), INT32_MIN);
    // 33 binary ones overflow and stick at the maximum, while 32 ones are exactly that maximum.
    // Both sides of the limit give the same number.
    EXPECT_EQ(UText::ParseInteger(B(std::string(33, '1')), 33, 0x400), 0xFFFFFFFFu);
    EXPECT_EQ(UText::ParseInteger(B(std::string(32, '1')), 32, 0x400), 0xFFFFFFFFu);
}

TEST(Text, RectsAndPoints) {
    SRect r;
    // The numbers are read as 10, 20, 5 and -4, with the doubled comma acting as one separator.
    // They describe two corners, and the smaller value of each pair becomes left or top, so 10 and
    // 5 give left 5 and right 10.
    UText::ParseRect(B("10, 20,,5 -4"), 12, &r);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, -4);
    EXPECT_EQ(r.right, 10);
    EXPECT_EQ(r.bottom, 20);
    // Missing numbers count as 0, so the corners are 7,0 and 0,0; ordering them puts the 7 on the
    // right.
    UText::ParseRect(B("7"), 1, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 7);
    EXPECT_EQ(Out([&](u8* o, u32 s) { return UText::FormatRect(SRect{1, -2, 3, 4}, o, s); }), "1,-2,3,4");
    SPoint p;
    UText::ParsePoint(B(" -3 , 9"), 7, &p);
    EXPECT_EQ(p.x, -3);
    EXPECT_EQ(p.y, 9);
    EXPECT_EQ(Out([&](u8* o, u32 s) { return UText::FormatPoint(p, o, s); }), "-3,9");
}

TEST(Text, FourCharCodes) {
    u32 code = FourCC("TEXT");
    // 42 is shown as a decimal number here, whereas a code made of four letters is shown as text.
    EXPECT_EQ(Out([&](u8* o, u32 s) { return UText::FormatFourCharCode(42, o, s, 0); }), "42");
    EXPECT_EQ(Out([&](u8* o, u32 s) { return UText::FormatFourCharCode(code, o, s, 1); }), "'TEXT'");
    EXPECT_EQ(Out([&](u8* o, u32 s) { return UText::FormatFourCharCode(code, o, s, 0); }), "TEXT");
    EXPECT_EQ(Out([&](u8* o, u32 s) { return UText::FormatFourCharCode(0x4142, o, s, 2); }), "AB");
    EXPECT_EQ(Out([&](u8* o, u32 s) { return UText::FormatFourCharCode(0, o, s, 3); }), "''");
    // Nothing is written when the room is judged too small, unlike the number routines, which cut.
    // Three bytes are refused even though "AB" would take two.
    EXPECT_EQ(Out([&](u8* o, u32 s) { return UText::FormatFourCharCode(0x4142, o, s, 2); }, 3), "");
    EXPECT_EQ(Out([&](u8* o, u32 s) { return UText::FormatFourCharCode(code, o, s, 1); }, 5), "");
    // A short code is filled up with blanks on the right to four characters.
    EXPECT_EQ(UText::ParseFourCharCode(B("'ab'"), 4), FourCC("ab  "));
    EXPECT_EQ(UText::ParseFourCharCode(B("42"), 2), 42u);
    // The leading blank and the quote are skipped, the closing quote may be missing, and
    // characters after the fourth are ignored.
    EXPECT_EQ(UText::ParseFourCharCode(B(" \"TEXTS"), 7), code);
    EXPECT_EQ(UText::ParseFourCharCode(B("''"), 2), 0u);
    EXPECT_EQ(UText::ParseFourCharCode(B("TEXT"), 4), code);
}

TEST(Text, Hex) {
    const u8 bytes[] = {0x01, 0xAB, 0x02, 0xCD, 0xEF};
    // Output is made of whole pieces. A size of 5 gives "01AB" with no half byte after it, and a
    // size of 9 gives "01AB " because the next group with its blank would need 10. With 0x200 the
    // bytes go in pairs, so the fifth byte, EF, has no partner and is left out.
    const std::tuple<u32, u32, std::string> cases[] = {
        {0, 64, "01AB02CDEF"},
        {0, 5, "01AB"},
        {0x1000, 64, "01ab02cdef"},
        {0x200, 64, "01AB 02CD "},
        {0x200 | 0x2000, 64, "0x01AB,0x02CD,"},
        {0x200 | 0x4000, 64, "AB01 CD02 "},
        {0x100 | 2, 64, "01 AB \n02 CD \nEF "},
        {0x200, 9, "01AB "},
        {0x100 | 1, 6, "01 \n"},
    };
    for (const auto& [flags, size, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Out([&](u8* o, u32 s) { return UText::FormatHex(bytes, 5, o, s, flags); }, size), text);
    }
    u8 out[8];
    // Blanks and the colon are skipped and both letter cases accepted. The single "e" at the end
    // makes no full byte, so the count is 3.
    EXPECT_EQ(UText::ParseHex(B("01 ab:Cd e"), 10, out, 8), 3u);
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[1], 0xAB);
    EXPECT_EQ(out[2], 0xCD);
    // Stops when the output is full, with input still left.
    EXPECT_EQ(UText::ParseHex(B("0102030405"), 10, out, 2), 2u);
}

// The row fields are character, key, modifiers and flags. A named key stands in for characters
// that would be unclear, such as "Plus" beside the joining hyphens. 0x20 shows as "HotKey" only
// when it is the sole modifier: 0x21 gives "Control-s". Flag 1 shortens the modifier names, and
// flag 2 gives an empty text instead of "Unknown". Modifiers with neither character nor key give
// nothing.
TEST(Text, FormatKeyCombo) {
    const std::tuple<u32, u32, u32, u32, std::string> cases[] = {
        {'s', 0, 0x09, 0, "Control-Shift-s"},
        {'s', 0, 0x21, 0, "Control-s"},
        {'s', 0, 0x20, 0, "HotKey-s"},
        {'s', 0, 0x3F, 0, "Command-Control-Alt-Shift-CapsLock-s"},
        {'s', 0, 0x3F, 1, "Cmd-Ctl-Alt-Shft-Caps-s"},
        {9, 0, 0x08, 0, "Shift-Tab"},
        {13, 0, 0, 0, "Return"},
        {'+', 0, 0x01, 0, "Control-Plus"},
        {'-', 0, 0, 0, "Minus"},
        {' ', 0, 0, 0, "Space"},
        {0, 0x29, 0x02, 0, "Alt-Escape"},
        {0, 0x4B, 0, 0, "PageUp"},
        {0, 0x3F, 0x10, 0, "Command-F6"},
        {0x1B, 0x29, 0, 0, "Escape"},      // a control character takes the key's name
        {'a', 0x4F, 0, 0, "RightArrow"},   // the key produces no character: its name wins
        {'a', 0x04, 0, 0, "a"},
        {0, 0xA7, 0x01, 0, "Control-Unknown"},
        {0, 0xA7, 0x01, 2, ""},
        {0, 0, 0x01, 0, ""},
        {0xE9, 0, 0, 0, "\xC3\xA9"},
    };
    for (const auto& [ch, key, mods, flags, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Out([&](u8* o, u32 s) { return UText::FormatKeyCombo(ch, key, mods, o, s, flags); }), text);
    }
    // The text is cut at the size, even in the middle of a modifier name.
    EXPECT_EQ(Out([](u8* o, u32 s) { return UText::FormatKeyCombo('s', 0, 0x09, o, s, 0); }, 10), "Control-Sh");
}

// A pattern whose first character is not ASCII, matched at or near the end of the text, on the
// simple path (short pattern or short text) and on the quick-search path (long both).
TEST(Text, FindIgnoringCaseWithANonAsciiFirstCharacter) {
    const struct {
        std::string pattern, text;
        int at;   // -1: no match
    } rows[] = {
        {"\xC3\x89mile", "\xC3\xA9mile", 0},                   // Émile in émile
        {"\xC3\x89" "COLE", "l'\xC3\xA9" "cole", 2},           // ÉCOLE in l'école
        {"\xE2\x82\xAC" "x", "ab\xE2\x82\xAC" "xc", 2},        // €x in ab€xc
        {"\xE2\x82\xAC" "x", "ab\xE2\x82\xAC" "x", 2},         // at the very end
        {"\xE2\x82\xAC" "X", "\xE2\x82\xAC" "x", 0},           // the whole text
        {"\xC3\xA9t\xC3\xA9", "un \xC3\x89T\xC3\x89", 3},      // été in un ÉTÉ
        {"\xC3\x89mile", "\xC3\xA9mil", -1},                   // one byte short
        {"\xC3\x89milf", "\xC3\xA9mile", -1},                  // near-copy
        {"\xE2\x82\xAC" "y", "ab\xE2\x82\xAC" "xc", -1},
        {"\xC3\xBF" "ab", "xx\xC3\xBF" "AB", 2},
    };
    // Long enough to lift any row's text over the 2048 bytes the quick search asks for, and it
    // moves an expected position on by 2100.
    const std::string pad(2100, 'x');
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.pattern) + " in " + ::testing::PrintToString(row.text));
        const u8* hit = UText::Find(B(row.pattern), L(row.pattern), B(row.text), L(row.text), true);
        EXPECT_EQ(hit ? int(hit - B(row.text)) : -1, row.at) << "simple path";
        // The quick search needs a pattern of 5 bytes or more and a text of 2048 or more.
        if (row.pattern.size() >= 5) {
            std::string text = pad + row.text;
            hit = UText::Find(B(row.pattern), L(row.pattern), B(text), L(text), true);
            EXPECT_EQ(hit ? int(hit - B(text)) : -1, row.at < 0 ? -1 : int(pad.size()) + row.at) << "quick search";
        }
        // A pattern such as "€x" has only 4 bytes, so this is its only run against a long text;
        // longer patterns simply repeat the search above.
        std::string text = row.text;   // a short pattern reaches the quick path only through a long text
        text = pad + text;
        hit = UText::Find(B(row.pattern), L(row.pattern), B(text), L(text), true);
        EXPECT_EQ(hit ? int(hit - B(text)) : -1, row.at < 0 ? -1 : int(pad.size()) + row.at) << "long text";
    }
}

// Case mapping keeps the byte length: malformed bytes pass through unchanged.
TEST(Text, CaseMappingKeepsMalformedBytes) {
    const struct {
        std::string text, upper, lower;
    } rows[] = {
        {"a\xFF" "b", "A\xFF" "B", "a\xFF" "b"},
        {"\xC3\x89" "a\xC3", "\xC3\x89" "A\xC3", "\xC3\xA9" "a\xC3"},         // a cut sequence at the end
        {"x\xE2\x82", "X\xE2\x82", "x\xE2\x82"},
        {"\xC0\xAF" "q", "\xC0\xAF" "Q", "\xC0\xAF" "q"},                     // an overlong form
        {"\x80\x80z", "\x80\x80Z", "\x80\x80z"},
        {"\xE2\x82\xAC" "e", "\xE2\x82\xAC" "E", "\xE2\x82\xAC" "e"},         // beyond the tables
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.text));
        const u32 n = L(row.text);
        // The output size is exactly the input length, so a mapping that grew the text by a single
        // byte would be cut and fail the comparison.
        EXPECT_EQ(Out([&](u8* o, u32 s) { return UText::ToUpper(B(row.text), n, o, s); }, n), row.upper);
        EXPECT_EQ(Out([&](u8* o, u32 s) { return UText::ToLower(B(row.text), n, o, s); }, n), row.lower);
        // The counted string keeps its length in a single byte, so a row's text must stay within
        // 255 bytes.
        SPString s{};
        s.len = u8(n);
        std::memcpy(s.text, row.text.data(), n);
        // UString works in place on the counted string and must agree with UText on the same
        // malformed bytes.
        UString::ToUpper(&s);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(s.text), s.len), row.upper);
        // Starts from the text already put in upper case, so only the unchanged length is checked.
        UString::ToLower(&s);
        EXPECT_EQ(s.len, n);
    }
}

}  // namespace

// The word-at-a-time path over ASCII runs gives what the byte table gives, at every alignment and
// length, with non-ASCII bytes breaking the runs.
TEST(Text, CaseInsensitiveEqualAgreesByteForByteOnRandomCases) {
    std::mt19937 random(77);
    // Besides letters this holds their neighbours in the code table. "@" and "`", like "[" and
    // "{", differ only in the bit 0x20 that separates upper and lower case, so a shortcut that
    // just masks that bit would wrongly call them equal.
    const char alphabet[] = "aAbBzZ@[`{09 _\x7f\x01mMqQ";
    for (int round = 0; round < 20000; ++round) {
        u32 length = random() % 40;
        std::string a(length, 'x'), b;
        // The -1 leaves out the terminating zero of the array.
        for (char& c : a) c = alphabet[random() % (sizeof alphabet - 1)];
        b = a;
        // Swap the case of some letters; sometimes change a byte or put in a non-ASCII one.
        for (char& c : b)
            if (random() % 3 == 0 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c ^= 0x20;
        if (length && random() % 3 == 0) b[random() % length] = alphabet[random() % (sizeof alphabet - 1)];
        if (length && random() % 8 == 0) {
            u32 at = random() % length;
            // The same byte goes to the same place on both sides, so it breaks the ASCII run
            // without making the texts differ.
            a[at] = char(0xC3), b[at] = char(0xC3);
        }
        // Starts the compared bytes 0, 1 or 2 places into the buffers, so that word-sized reads
        // meet different alignments.
        const u32 offset = random() % 3;
        std::string pa = std::string(offset, '.') + a, pb = std::string(offset, '.') + b;
        // The expected answer is worked out one byte at a time, folding only A to Z, independently
        // of any table or word trick.
        bool expected = true;
        for (u32 i = 0; i < length; ++i) {
            const u8 ca = u8(a[i]), cb = u8(b[i]);
            if (ca == cb) continue;
            if (ca >= 0x80 || cb >= 0x80) {
                expected = false;
                break;
            }
            const u8 la = (ca >= 'A' && ca <= 'Z') ? u8(ca + 32) : ca, lb = (cb >= 'A' && cb <= 'Z') ? u8(cb + 32) : cb;
            if (la != lb) {
                expected = false;
                break;
            }
        }
        // A lone 0xC3 is malformed the same way on both sides, so it matches itself.
        ASSERT_EQ(UText::Equal(reinterpret_cast<const u8*>(pa.data()) + offset, length,
                               reinterpret_cast<const u8*>(pb.data()) + offset, length, true),
                  expected)
            << a << " / " << b;
    }
}
