// Item information: the 410 reader's cases, the texts the window shows, the 411 it sends, and its
// layout against what the window binds.
#include "client/files/FileInfoWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ErrorCode.h"
#include "client/files/FileRequests.h"
#include "core/UMemory.h"
#include "core/UResource.h"
#include "core/UString.h"
#include "support/LayoutBindingCheck.h"

namespace {

using Bytes = std::vector<u8>;

// Feeds the reader replies assembled by Info, then checks the outgoing record in the other
// direction, byte by byte. The text test runs a table of item kinds through the size, kind and
// title functions, which need no window or connection. The layout test does the same for the
// stored window, comparing its items with a table of ids and classes.
std::string Str(const SPString& s) { return std::string(reinterpret_cast<const char*>(s.text), s.len); }

// Builds 64 fixed bytes and then the three texts end to end, with their lengths in bytes 61 to 63.
// "notes.txt", "TXT File" and "hi" add 9 + 8 + 2, giving 83 bytes. Each text must stay within 255
// bytes to fit its length byte.
Bytes Info(u32 a, u32 b, u64 size, u32 kind, u16 count, const std::string& name, const std::string& type,
           const std::string& comment) {
    Bytes r(64);
    // Writes v big-endian in n bytes: 2500 in two bytes becomes 9, 196.
    auto put = [&](size_t at, u64 v, int n) {
        for (int i = 0; i < n; ++i) r[at + i] = u8(v >> (8 * (n - 1 - i)));
    };
    put(0, a, 4);
    put(4, b, 4);
    put(8, size, 8);
    put(16, 3900000000000ULL, 8);
    put(24, 3800000000000ULL, 8);
    put(40, kind, 4);
    put(54, count, 2);
    r[61] = u8(name.size());
    r[62] = u8(type.size());
    r[63] = u8(comment.size());
    for (const std::string* t : {&name, &type, &comment}) r.insert(r.end(), t->begin(), t->end());
    return r;
}

TEST(FileInfo, RepliesAreReadWholeOrNotAtAll) {
    SFileInfoReply r{};
    // The first two words differ on purpose: rights must come from the second (0x03), so a reader
    // taking the first (0x83) fails.
    const Bytes good = Info(0x83, 0x03, 2500, 0x30000001, 0, "notes.txt", "TXT File", "hi");
    ReadFileInfo(good.data(), u32(good.size()), &r);
    EXPECT_EQ(r.rights, 0x03u);
    EXPECT_EQ(r.size, 2500u);
    EXPECT_EQ(r.kind, 0x30000001u);
    EXPECT_EQ(Str(r.name), "notes.txt");
    EXPECT_EQ(Str(r.typeName), "TXT File");
    EXPECT_EQ(Str(r.comment), "hi");
    Bytes cut = good;
    // Now 82 bytes remain while the lengths still promise 83. The 77 set below shows whether a
    // failed read touched the caller's reply.
    cut.pop_back();
    SFileInfoReply untouched{};
    untouched.size = 77;
    EXPECT_EQ(ErrorCodeOf([&] { ReadFileInfo(cut.data(), u32(cut.size()), &untouched); }), 0x1000au);
    EXPECT_EQ(untouched.size, 77u) << "nothing written";
    EXPECT_EQ(ErrorCodeOf([&] { ReadFileInfo(good.data(), 63, &untouched); }), 0x1000au);
}

TEST(FileInfo, SizeKindAndTitleTexts) {
    struct Case {
        u32 kind;
        u16 count;
        u64 size;
        const char* text;
        const char* kindText;
    };
    // Folders and folder aliases show the count, and 65535 means it is unknown; the other kinds
    // show the size, short form first. 2500 / 1024 is 2.44, hence "2.4K (2,500)".
    const Case cases[] = {
        {0x02, 1, 0, "1 item", "Folder"},
        {0x02, 2500, 0, "2,500 items", "Folder"},
        {0x02, 65535, 0, "n/a", "Folder"},
        {0x44, 0, 0, "0 items", "Folder Alias"},
        {0x01, 0, 2500, "2.4K (2,500)", "File"},
        {0x24, 0, 0, "0 (0)", "Unattached Alias"},
        {0x04, 0, 10, "10 (10)", "File Alias"},
        {0x08, 0, 1, "1 (1)", "Volume"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SPString s;
        FormatInfoSize(c.kind, c.count, c.size, &s);
        EXPECT_EQ(Str(s), c.text);
        EXPECT_STREQ(InfoKindText(c.kind), c.kindText);
    }
    SPString name, title;
    UString::FromCString(&name, "Docs", 255);
    FormatInfoTitle(0x02, &name, &title);
    EXPECT_EQ(Str(title), "Folder Info: Docs");
    FormatInfoTitle(0x04, &name, &title);
    EXPECT_EQ(Str(title), "Alias Info: Docs");
    FormatInfoTitle(0x01, &name, &title);
    EXPECT_EQ(Str(title), "File Info: Docs");
}

TEST(FileInfo, OnlyWhatChangedIsSent) {
    const u8 path[] = {0, 1, 0, 0, 1, 'a'};
    SPString comment;
    UString::FromCString(&comment, "xy", 255);
    u32 size = 0;
    // A null text or a label of -1 leaves that property out, so this record carries the comment
    // alone: 52 fixed bytes, 6 of path and 2 of comment.
    UMemory::Owned<u8> r(BuildSetFileInfo(path, sizeof path, nullptr, nullptr, &comment, -1, &size));
    ASSERT_EQ(size, 52u + sizeof path + 2);
    Bytes expect(52, 0);
    // Byte 43 marks what is being changed: 0x02 for the comment here, 0x80 for the label below.
    // Bytes 47 and 51 hold the lengths of the path and comment.
    expect[43] = 0x02;
    expect[47] = sizeof path;
    expect[51] = 2;
    expect.insert(expect.end(), path, path + sizeof path);
    expect.push_back('x');
    expect.push_back('y');
    EXPECT_EQ(Bytes(r.get(), r.get() + size), expect);
    UMemory::Owned<u8> label(BuildSetFileInfo(path, sizeof path, nullptr, nullptr, nullptr, 3, &size));
    ASSERT_EQ(size, 52u + sizeof path);
    // 3 << 28 is 0x30000000, whose first byte in big-endian order is 0x30.
    EXPECT_EQ(label.get()[24], 0x30) << "label 3 in bits 28-31";
    EXPECT_EQ(label.get()[43], 0x80);
    // With nothing changed there is no record to send: the result is null, and size is reset from
    // the 58 of the previous call.
    EXPECT_EQ(BuildSetFileInfo(path, sizeof path, nullptr, nullptr, nullptr, -1, &size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(FileInfo, LayoutBindsWhatTheWindowExpects) {
    using ZqwLayoutCheck::SBoundClass;
    constexpr SBoundClass kInfo[] = {
        {FourCC("icon"), FourCC("SIKN")}, {FourCC("kind"), FourCC("LABL")}, {FourCC("size"), FourCC("LABL")},
        {FourCC("crea"), FourCC("LABL")}, {FourCC("modi"), FourCC("LABL")}, {FourCC("path"), FourCC("BPMN")},
        {FourCC("kolr"), FourCC("BPMN")}, {FourCC("name"), FourCC("TXTS")}, {FourCC("type"), FourCC("TXTS")},
        {FourCC("cmnt"), FourCC("TXTS")},
    };
    u32 size = 0;
    const void* data = UResource::Get(FourCC("VWIN"), FourCC("finf"), &size);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(ZqwLayoutCheck::CheckBindings(data, size, kInfo, 10));
}

}  // namespace
