// Text clippings without a server: the proposed name, the URL search, the shortcut bytes and the
// files written into "Clippings", read back byte for byte and by outside readers.
#include "ui/dialogs/UEditTextClipping.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/UText.h"
#include "platform/UFileSys.h"
#include "platform/USystem.h"
#include "platform/TempFolder.h"
#include "support/UiTestSupport.h"
#include "core/HexHelp.h"

namespace {

// Takes an explicit length, so zero bytes in the data survive.
std::string Bytes(const u8* p, u32 n) { return std::string(reinterpret_cast<const char*>(p), n); }
// The pointer is good only as long as the string it came from lives and stays unchanged.
const u8* U(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }
// Without a given name a null pointer is passed, which makes the proposal come from the text. The
// stem receives the number of bytes before the extension.
std::string Name(const std::string& text, const std::string* given = nullptr, u32* stem = nullptr) {
    u8 out[255];
    SPString n = given ? P(*given) : SPString{};
    const u32 len = UEditText::ProposeClippingName(U(text), u32(text.size()), given ? &n : nullptr, out, sizeof out, stem);
    return Bytes(out, len);
}
std::string ReadFile(const std::string& path) { return TempFolder::ReadPath(path); }
// Returns what the command printed, final line break included, or an empty string if it could not
// be started. Callers put single quotes around paths because the command goes through a shell.
std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

struct NameCase {
    const char* text;
    const char* name;
    u32 stem;
};
// Leading spaces and line breaks are dropped, a slash becomes a dash, and the stem is cut to 50
// bytes. In the second case the control byte stays and counts, which makes the stem six bytes. A
// text with nothing usable leaves only the extension, with a stem of 0.
constexpr NameCase kNames[] = {
    {"  Hello\r\nworld", "Helloworld.txt", 10},
    {"a/b\x01 c", "a-b\x01 c.txt", 6},
    {"   ", ".txt", 0},
    {"\r\n\r\n", ".txt", 0},
    {"..", "-..txt", 2},   // "..": the file layer's safe form "-."
    {"0123456789012345678901234567890123456789012345678901234567890", "01234567890123456789012345678901234567890123456789.txt", 50},
    // The 50-byte cut would split the euro sign at byte 49: the whole sign goes.
    {"0123456789012345678901234567890123456789012345678\xE2\x82\xAC tail", "0123456789012345678901234567890123456789012345678.txt", 49},
};

TEST(Clipping, ProposedNameFromText) {
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.text);
        // No case expects 99, so an output left unwritten shows up.
        u32 stem = 99;
        EXPECT_EQ(Name(c.text, nullptr, &stem), c.name);
        EXPECT_EQ(stem, c.stem);
    }
}

// A given name goes through the same steps; 250 bytes with a three-byte character over byte 200
// are cut before that character.
TEST(Clipping, ProposedNameCutOnACharacterBoundary) {
    std::string given(199, 'n');
    given += "\xE2\x82\xAC";   // bytes 199..201
    given += std::string(250 - given.size(), 'm');
    ASSERT_EQ(given.size(), 250u);
    u32 stem = 0;
    const std::string name = Name("ignored", &given, &stem);
    // A given name may have 200 bytes, against 50 for one taken from the text. The cut at 200
    // would keep only the first byte of the sign at 199, so the stem ends at 199.
    EXPECT_EQ(stem, 199u);
    EXPECT_EQ(name, std::string(199, 'n') + ".txt");
    EXPECT_TRUE(UText::AnalyseText(U(name), u32(name.size())) & UText::kTextValid);

    std::string exact(197, 'x');
    exact += "\xE2\x82\xAC";   // ends at byte 200 exactly: kept
    exact += "yyy";
    EXPECT_EQ(Name("", &exact, &stem), std::string(197, 'x') + "\xE2\x82\xAC.txt");
    EXPECT_EQ(stem, 200u);
}

struct UrlCase {
    const char* text;
    bool found;
    const char* url;
};
constexpr UrlCase kUrls[] = {
    {"http://example.com/a?b=c", true, "http://example.com/a?b=c"},
    {"Look at http://example.org/x today", true, "http://example.org/x"},
    {"Hello world", false, ""},
    {"Go to www.example.com.", true, "www.example.com"},
    {"Stop. Then see ftp://files.example.net/f", true, "ftp://files.example.net/f"},
    {"line one\nhttps://a.example/z\nline three", true, "https://a.example/z"},
    {"...", false, ""},
    {"", false, ""},
};

TEST(Clipping, UrlFoundAnywhereInTheText) {
    for (const UrlCase& c : kUrls) {
        SCOPED_TRACE(c.text);
        const std::string t = c.text;
        // Both outputs must be written even when nothing is found. These texts are shorter than 77
        // bytes, so a start left at 77 would make substr throw.
        u32 start = 77, len = 77;
        EXPECT_EQ(UEditText::FindClippingUrl(U(t), u32(t.size()), &start, &len), c.found);
        EXPECT_EQ(t.substr(start, len), c.url);
    }
}

TEST(Clipping, ShortcutBytes) {
    u8 out[kShortcutMax];
    const std::string url = "http://example.com/\npath";
    u32 n = UEditText::BuildShortcut(U(url), u32(url.size()), out, sizeof out);
    // The line break inside the address is dropped and the parts are joined, as it would otherwise
    // end the URL line early.
    EXPECT_EQ(Bytes(out, n), "[InternetShortcut]\r\nURL=http://example.com/path\r\n");
    // A buffer one byte under kShortcutMax is refused with 0 although this short result would fit:
    // the full size is required whatever the length.
    EXPECT_EQ(UEditText::BuildShortcut(U(url), u32(url.size()), out, sizeof out - 1), 0u);

    // 1984 bytes at most, and never half a character.
    std::string longUrl = "http://e.com/" + std::string(1970, 'p') + "\xE2\x82\xAC" + "zzz";
    // The address has 13 + 1970 = 1983 bytes before the three-byte sign. A cut at 1984 would keep
    // one byte of it, so the result stops at 1983.
    n = UEditText::BuildShortcut(U(longUrl), u32(longUrl.size()), out, sizeof out);
    const std::string got = Bytes(out, n);
    // 24 bytes come before the address, 20 for the section line with its line break and 4 for
    // "URL=", and the closing line break adds 2.
    EXPECT_EQ(got.size(), 24u + 1983u + 2u);
    EXPECT_EQ(got.substr(24, 1983), longUrl.substr(0, 1983));
    EXPECT_EQ(got.substr(got.size() - 2), "\r\n");
}

// The temporary program folder is a member, so it exists before SetUp starts the file layer. Write
// passes the bytes through unchanged, so a test that wants a byte order mark supplies it itself.
struct ClippingFiles : ::testing::Test {
    ZqwUiTest::ProgramFolderInTemp tmp;
    void SetUp() override {
        UFileSys::Init();
    }
    std::string In(const std::string& name) { return tmp / ("Clippings/" + name); }
    void Write(const std::string& name, const std::string& bytes, const char* type) {
        SPString n = P(name), t = P(type);
        UEditText::WriteClippingContents(&n, bytes.data(), u32(bytes.size()), &t);
    }
};

TEST_F(ClippingFiles, TextClippingReadBackAndRecognised) {
    // The literal is split after the mark because c, a and f are hexadecimal digits and would be
    // taken into the escape.
    const std::string bytes = "\xEF\xBB\xBF" "caf\xC3\xA9 notes\r\nsecond line";
    Write("notes.txt", bytes, "text/plain");
    EXPECT_EQ(ReadFile(In("notes.txt")), bytes);
    EXPECT_EQ(Shell("xxd -p -l 3 '" + In("notes.txt") + "'"), "efbbbf\n");
    const std::string kind = Shell("file -b '" + In("notes.txt") + "'");
    EXPECT_NE(kind.find("UTF-8"), std::string::npos) << kind;
    EXPECT_NE(kind.find("BOM"), std::string::npos) << kind;
}

TEST_F(ClippingFiles, ShortcutReadByConfigParser) {
    u8 out[kShortcutMax];
    const std::string url = "https://example.com/a?b=c&d=%20e";
    const u32 n = UEditText::BuildShortcut(U(url), u32(url.size()), out, sizeof out);
    Write("link.url", Bytes(out, n), "url");
    const std::string path = In("link.url");
    EXPECT_EQ(ReadFile(path), "[InternetShortcut]\r\nURL=" + url + "\r\n");
    const std::string kind = Shell("file -b '" + path + "'");
    // The first letter is left out so that either case of it matches.
    EXPECT_NE(kind.find("nternet shortcut"), std::string::npos) << kind;
    // The raw parser leaves the percent sign in the address alone, and the empty end keeps print
    // from adding a line break, so the output can be compared exactly.
    const std::string read = Shell("python3 -c \"import configparser,sys; c=configparser.RawConfigParser(); "
                                 "c.read(sys.argv[1]); print(c['InternetShortcut']['URL'], end='')\" '" + path + "'");
    EXPECT_EQ(read, url);
}

// One of the same name has its contents replaced whole (a new file put in its place), and a name
// taken by a folder is an error that leaves the folder.
TEST_F(ClippingFiles, SameNameReplacedAndFolderLeft) {
    // The first contents are longer than the second, so any remainder of them would be seen in the
    // comparison.
    Write("a.txt", "\xEF\xBB\xBF" "first, and longer", "text/plain");
    struct stat before {};
    ASSERT_EQ(stat(In("a.txt").c_str(), &before), 0);
    Write("a.txt", "\xEF\xBB\xBF" "second", "text/plain");
    EXPECT_EQ(ReadFile(In("a.txt")), "\xEF\xBB\xBF" "second");
    struct stat after {};
    ASSERT_EQ(stat(In("a.txt").c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);   // written beside and renamed over: never half old, half new

    ASSERT_EQ(mkdir(In("taken.txt").c_str(), 0700), 0);
    EXPECT_NE(ErrorCodeOf([&] { Write("taken.txt", "\xEF\xBB\xBF" "x", "text/plain"); }), 0u);
    struct stat st {};
    ASSERT_EQ(stat(In("taken.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // ls -A lists hidden files too, so a temporary file left behind by the failed write would
    // appear here.
    EXPECT_EQ(Shell("ls -A '" + tmp.Path() + "/Clippings'"), "a.txt\ntaken.txt\n");
}

}  // namespace
