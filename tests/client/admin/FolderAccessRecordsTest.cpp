/*
 * Checks folder access rights from the single bit up to whole records. Maps built from bit numbers
 * go through the summary text and the menu choices, and the results are compared as four-byte
 * words. A hand-built reply is parsed into a record, and a record is written in the save layout
 * and checked by offset. The list tests share a fixture that owns the parsed entries: Load fills
 * them, then Names and Entry read them back.
 */
#include "client/admin/FolderAccessRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ErrorCode.h"
#include "client/admin/AdminWire.h"
#include "client/admin/ExpectBytes.h"
#include "client/core/AccountClasses.h"
#include "client/core/RecordLists.h"
#include "core/UVarArray.h"
#include "core/UWire.h"

namespace {

using AdminWire::Bytes;
using AdminWire::Str;
using AdminWire::Text;

// Bit 0 is the top bit of the first byte, so Rights({0}) reads as 0x80000000. Bits not listed stay
// zero.
SFolderAccessRights Rights(std::initializer_list<u32> bits) {
    SFolderAccessRights r{};
    for (u32 b : bits) SetMapBit(r.bytes, b, true);
    return r;
}
std::string Summary(const SFolderAccessRights& r) {
    SPString out;
    FormatFolderRights(r, &out);
    return std::string(reinterpret_cast<const char*>(out.text), out.len);
}

TEST(FolderRights, SummaryOfSeeAndTheFourGroups) {
    struct Case {
        SFolderAccessRights rights;
        const char* text;
    };
    // Bit 0 decides between See and Hide, and a group loses its "~" only when all its bits are
    // set. In the fourth case 3, 4, 5, 7 and 9 complete Add, while 1 and 8 are half of Read's 1,
    // 2, 8 and 10.
    const Case cases[] = {
        {Rights({}), "(No Access)"},
        {Rights({0}), "See"},
        {Rights({3}), "Hide, ~Add"},
        {Rights({0, 3, 4, 5, 7, 9, 1, 8}), "See, Add, ~Read"},
        {Rights({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}), "Full Access"},
        {Rights({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}), "Hide, Add, Remove, Read, Modify"},
        {Rights({0, 6, 13}), "See, ~Remove, ~Modify"},
        {Rights({20}), "Hide"},   // only a carried bit: not "(No Access)"
    };
    for (const Case& c : cases) EXPECT_EQ(Summary(c.rights), c.text);
}

TEST(FolderRights, GroupChoicesSetWithSeeAndClearWithoutIt) {
    SFolderAccessRights r{};
    // The empty map has no complete group, so choice 100 sets the five Add bits and bit 0 with
    // them. The second call gets the mask 8 and clears the five, but leaves bit 0.
    ASSERT_TRUE(ChooseFolderRight(&r, 100, GetCompleteFolderGroups(r)));
    EXPECT_EQ(UWire::GetU32(r.bytes), UWire::GetU32(Rights({0, 3, 4, 5, 7, 9}).bytes));
    EXPECT_EQ(GetCompleteFolderGroups(r), 8);
    ASSERT_TRUE(ChooseFolderRight(&r, 100, GetCompleteFolderGroups(r)));
    EXPECT_EQ(UWire::GetU32(r.bytes), UWire::GetU32(Rights({0}).bytes));
    // A partial group is completed; single rights toggle; carried bits stay.
    r = Rights({12, 25});
    ASSERT_TRUE(ChooseFolderRight(&r, 103, GetCompleteFolderGroups(r)));
    EXPECT_EQ(UWire::GetU32(r.bytes), UWire::GetU32(Rights({0, 12, 13, 14, 25}).bytes));
    ASSERT_TRUE(ChooseFolderRight(&r, 13, 0));
    ASSERT_TRUE(ChooseFolderRight(&r, 0, 0));
    EXPECT_EQ(UWire::GetU32(r.bytes), UWire::GetU32(Rights({12, 14, 25}).bytes));
    // Refused values must leave the map as it was. 32 is one past the word's last bit, and 99 and
    // 104 lie just outside the group choices 100 to 103.
    for (u32 value : {32u, 99u, 104u, 0xFFFFFFFFu}) EXPECT_FALSE(ChooseFolderRight(&r, value, 0)) << value;
    EXPECT_EQ(UWire::GetU32(r.bytes), UWire::GetU32(Rights({12, 14, 25}).bytes));
    EXPECT_EQ(GetCompleteFolderGroups(Rights({11, 6, 1, 2, 8, 10})), 4 | 2);
}

// Lays out an info reply: flags at offset 4, the icon at 8, the rights words from 12, then a
// length byte for each text and, after six more bytes, the texts in the same order. Each text must
// stay under 256 bytes to fit its length byte.
Bytes FolderRecord(u32 flags, u32 icon, const std::vector<std::string>& texts) {
    Bytes r;
    r.Zeros(4).U32(flags).U32(icon);
    // Each word carries its own index in its top and bottom byte, so a word read from the wrong
    // place shows up: word 5 is 0x05000005.
    for (u32 i = 0; i < kFolderRightsWords; ++i) r.U32(0x01000000u * i + i);
    r.Zeros(25);
    for (const std::string& t : texts) r.U8(u8(t.size()));
    r.Zeros(6);
    for (const std::string& t : texts) r.Text(t);
    return r;
}

TEST(FolderAccessRecord, ReadsTheInfoReplyAndRaisesOnShortOrOverrunningData) {
    const Bytes wire = FolderRecord(3, 43, {"Uploads", "bob", "For uploads", "four", "prev"});
    SFolderAccessRecord r{};
    ParseFolderAccessInfo(wire.data(), u32(wire.size()), &r);
    EXPECT_EQ(r.flags, 3u);
    EXPECT_EQ(r.icon, 43u);
    EXPECT_EQ(UWire::GetU32(r.rights[5].bytes), 0x05000005u);
    EXPECT_EQ(UWire::GetU32(r.rights[kFolderOwnerWord].bytes), 0x20000020u);
    EXPECT_EQ(Str(r.name.text, r.name.len), "Uploads");
    EXPECT_EQ(Str(r.owner.text, r.owner.len), "bob");
    EXPECT_EQ(Str(r.description.text, r.description.len), "For uploads");
    EXPECT_EQ(r.previousName.len, 0);   // counted, not read
    for (u32 length : {0u, 183u}) {
        SFolderAccessRecord none{};
        EXPECT_EQ(ErrorCodeOf([&] { ParseFolderAccessInfo(wire.data(), length, &none); }), kBadReply);
    }
    SFolderAccessRecord none{};
    // The missing byte is the last of "prev". That text is not copied into the record, yet its
    // length still has to fit.
    EXPECT_EQ(ErrorCodeOf([&] { ParseFolderAccessInfo(wire.data(), u32(wire.size()) - 1, &none); }), ErrCode::Corrupt);
    EXPECT_EQ(none.icon, 0u);
}

TEST(FolderAccessRecord, WritesTheSaveLayoutPaddedToFour) {
    SFolderAccessRecord r{};
    r.flags = kFolderOwnerInName | kFolderEntryDeleted;   // only the two record flags go out
    r.icon = kFolderIconNormal;
    r.rights[kFolderOwnerWord] = Rights({0, 3, 4, 5, 7, 9});
    r.rights[31] = Rights({14});
    r.name = Text("Drop");
    // 130 characters are more than the save layout carries: the owner goes out cut to 127.
    r.owner = Text(std::string(130, 'o'));
    r.description = Text("d");
    u8 out[kFolderRecordMax];
    u32 n = BuildFolderAccessRecord(r, out, sizeof out);
    EXPECT_EQ(FolderAccessRecordType(r), 1100u);
    EXPECT_EQ(n % 4, 0u);
    // 184 bytes before the texts plus 4 + 127 + 1 make 316, already a multiple of four, so
    // rounding up adds nothing here.
    EXPECT_EQ(n, (184u + 4 + 127 + 1 + 3) & ~3u);
    EXPECT_EQ(UWire::GetU32(out + 4), 2u);
    EXPECT_EQ(UWire::GetU32(out + 8), 40u);
    EXPECT_EQ(std::memcmp(out + 12 + 4 * 32, r.rights[kFolderOwnerWord].bytes, 4), 0);
    EXPECT_EQ(std::memcmp(out + 12 + 4 * 31, r.rights[31].bytes, 4), 0);
    ExpectBytes(out, {{173, 4}, {174, 127}, {175, 1}, {176, 0}, {177, 0}});
    EXPECT_EQ(Str(out + 184, 4), "Drop");
    r.previousName = Text("Drop");
    n = BuildFolderAccessRecord(r, out, sizeof out);
    EXPECT_EQ(FolderAccessRecordType(r), 1105u);
    EXPECT_EQ(out[177], 4);
    EXPECT_EQ(n % 4, 0u);
}

struct FolderList : ::testing::Test {
    SVarArray* entries = nullptr;
    ~FolderList() override { UVarArray::Dispose(&entries); }
    void Load(const Bytes& reply) {
        UVarArray::Dispose(&entries);
        entries = ParseFolderAccessList(reply.data(), u32(reply.size()));
    }
    SFolderAccessEntry Entry(u32 index) {
        u32 size;
        const u8* item = UVarArray::GetItem(entries, index, &size);
        SFolderAccessEntry e;
        ReadFolderAccessEntry(item, size, &e);
        return e;
    }
    // Rows are indexes into the entries, which keep their places whatever the order. A null find
    // text goes in with length 0 and keeps every row.
    std::vector<std::string> Names(u32 column, const char* find) {
        u32 n = 0;
        auto rows = BuildFolderAccessRows(entries, kFolderAccessOrders[column], reinterpret_cast<const u8*>(find),
                                          find ? u32(std::strlen(find)) : 0, &n);
        std::vector<std::string> out;
        for (u32 i = 0; i < n; ++i) {
            const SFolderAccessEntry e = Entry(rows.get()[i]);
            out.push_back(Str(e.name, e.nameLength));
        }
        return out;
    }
};

TEST_F(FolderList, CountsAndEntriesThatDoNotFitRaiseAndMakeNothing) {
    const Bytes one = AdminWire::FolderEntry(1, "Default", "", "");
    Bytes cut = AdminWire::List(1, {one});
    cut.resize(cut.size() - 1);
    struct Case {
        const char* what;
        Bytes reply;
        u32 code;
        u32 count;
    };
    // A reply of just the count is an empty list even when the count says 3, but once an entry
    // follows, a count above the entries raises.
    const Case cases[] = {
        {"4 bytes", AdminWire::List(3, {}), 0, 0},
        {"count 0", AdminWire::List(0, {one}), 0, 0},
        {"one", AdminWire::List(1, {one}), 0, 1},
        {"count 65536", AdminWire::List(65536, {one}), ErrCode::Corrupt, 0},
        {"past the end", cut, ErrCode::Corrupt, 0},
        {"count beyond the entries", AdminWire::List(2, {one}), ErrCode::Corrupt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SVarArray* made = nullptr;
        EXPECT_EQ(ErrorCodeOf([&] { made = ParseFolderAccessList(c.reply.data(), u32(c.reply.size())); }), c.code);
        if (c.code) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(UVarArray::GetCount(made), c.count);
        UVarArray::Dispose(&made);
    }
}

TEST_F(FolderList, OrdersByEachColumnFindsInEveryTextAndMarksDeletions) {
    Load(AdminWire::List(4, {AdminWire::FolderEntry(1, "Default", "", "Everything"),
                             AdminWire::FolderEntry(2, "Uploads", "", "drop files here"),
                             AdminWire::FolderEntry(0, "Pictures", "carol", "Photos"),
                             AdminWire::FolderEntry(0, "Audio", "bob", "Sound files")}));
    using V = std::vector<std::string>;
    EXPECT_EQ(Names(kFolderName, nullptr), (V{"Audio", "Default", "Pictures", "Uploads"}));
    EXPECT_EQ(Names(kFolderOwner, nullptr), (V{"Default", "Uploads", "Audio", "Pictures"}));
    // Case is ignored: "drop files here" sorts before "Everything", though a lower-case d has the
    // higher byte value.
    EXPECT_EQ(Names(kFolderDescription, nullptr), (V{"Uploads", "Default", "Pictures", "Audio"}));
    EXPECT_EQ(Names(kFolderName, "FILES"), (V{"Audio", "Uploads"}));
    EXPECT_EQ(Names(kFolderName, "car"), (V{"Pictures"}));
    // Only a whole name matches. The result is the entry's index in the list, 3 for Audio, not its
    // row 0 in name order.
    EXPECT_EQ(MarkFolderAccessEntryDeleted(entries, reinterpret_cast<const u8*>("Audi"), 4), -1);
    EXPECT_EQ(MarkFolderAccessEntryDeleted(entries, reinterpret_cast<const u8*>("Audio"), 5), 3);
    EXPECT_EQ(Entry(3).flags, kFolderEntryDeleted);
    EXPECT_EQ(Entry(1).flags, kFolderOwnerInName);
    SFolderAccessEntry e;
    // Entries too short for their texts read as empty.
    const Bytes whole = AdminWire::FolderEntry(2, "abc", "d", "e");
    // 24 bytes reach the flags but not the end of the texts, so the flags are still read.
    ReadFolderAccessEntry(whole.data(), 24, &e);
    EXPECT_FALSE(e.whole);
    EXPECT_EQ(e.flags, 2u);
    EXPECT_EQ(e.nameLength, 0u);
}

}  // namespace
