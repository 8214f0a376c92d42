/*
 * Builds server replies byte by byte, passes them to the account parsers, and compares what the
 * builders write with expected offsets and values. The class and account record helpers make the
 * wire images for the reading tests, which then cut them short to separate a bad header from a bad
 * text. The login, save-check and password tests work on plain buffers. The list tests share a
 * fixture holding one array of raw entries: a load must fill it before rows, single entries or
 * deletion marks can be asked for, and rows come back as indices into that array.
 */
#include "client/admin/AccountRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ErrorCode.h"
#include "client/admin/AdminWire.h"
#include "client/admin/ExpectBytes.h"
#include "client/core/RecordLists.h"
#include "core/UString.h"
#include "core/UVarArray.h"
#include "graphics/UColor.h"

namespace {

using AdminWire::AccountEntry;
using AdminWire::Bytes;
using AdminWire::Str;
using AdminWire::Text;

// ---- account class record ----

Bytes ClassRecord(const std::string& name, const std::string& comments, const std::string& by) {
    // The fixed part is 56 bytes: privileges at 0, the modified time at 16, flood at 37, the speed
    // limit at 38, the class index at 48, the colour at 49 to 51 and the text lengths from 52. The
    // texts follow without separators, so the length bytes alone tell where one ends. Each length
    // is one byte, so a text passed here must stay under 256 bytes.
    Bytes r;
    // Sixteen different values, 0x10 to 0x1F, so that checking the first and the last byte would
    // show a shifted copy.
    for (int i = 0; i < 16; ++i) r.U8(0x10 + i);
    r.U64(0x0000012345678900ULL).Zeros(13).U8(60).U16(1234).Zeros(8).U8(2).U8(0xAA).U8(0xBB).U8(0xCC);
    r.U8(u8(name.size())).U8(u8(comments.size())).U8(u8(by.size())).U8(0);
    return r.Text(name).Text(comments).Text(by);
}

TEST(AccountClassRecord, ReadsEveryFieldAtItsOffset) {
    const Bytes wire = ClassRecord("Admin", "all rights", "root");
    SAccountClassRecord r{};
    ParseAccountClassInfo(wire.data(), u32(wire.size()), &r);
    EXPECT_EQ(r.privileges.bytes[0], 0x10);
    EXPECT_EQ(r.privileges.bytes[15], 0x1F);
    EXPECT_EQ(r.modified, 0x0000012345678900ULL);
    EXPECT_EQ(r.flood, 60);
    EXPECT_EQ(r.speedLimit, 1234);
    EXPECT_EQ(r.classIndex, 2);
    EXPECT_EQ(r.color, UColor::Make(0xAA, 0xBB, 0xCC));
    EXPECT_EQ(Str(r.name), "Admin");
    EXPECT_EQ(Str(r.comments), "all rights");
    EXPECT_EQ(Str(r.modifiedBy), "root");
}

TEST(AccountClassRecord, ShortHeaderAndTextsPastTheEndRaiseBeforeFilling) {
    const Bytes wire = ClassRecord("Admin", "x", "root");
    struct Case {
        u32 length;
        u32 code;
    };
    // The record is 56 + 5 + 1 + 4 = 66 bytes. At 55 the header is incomplete, which is a bad
    // reply; at 56 the header is whole but its lengths point past the end, which is corrupt, and
    // so is 65, where just the last text byte is lacking.
    const Case cases[] = {
        {0, kBadReply}, {55, kBadReply}, {56, ErrCode::Corrupt}, {u32(wire.size()) - 1, ErrCode::Corrupt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        SAccountClassRecord r{};
        // The wire carries 60 here, so a surviving 99 shows that the lengths were checked before
        // the record was touched.
        r.flood = 99;
        EXPECT_EQ(ErrorCodeOf([&] { ParseAccountClassInfo(wire.data(), c.length, &r); }), c.code);
        EXPECT_EQ(r.flood, 99);
    }
}

TEST(AccountClassRecord, WritesTheSaveLayoutWithZerosWhereTheServerFills) {
    SAccountClassRecord r{};
    for (int i = 0; i < 16; ++i) r.privileges.bytes[i] = u8(0xF0 | i);
    r.modified = 777;   // read only: never sent
    r.flood = 200;
    r.speedLimit = 65535;
    r.classIndex = 2;
    r.color = UColor::Make(1, 2, 3);
    // The name is cut to 127 bytes on writing, and the length byte at 52 must give the cut length;
    // otherwise the comments, which start at 56 + 127 = 183, would be read from the wrong place.
    r.name = Text(std::string(130, 'n'));
    r.comments = Text("c");
    r.modifiedBy = Text("someone");
    u8 out[kClassRecordMax];
    const u32 n = BuildAccountClassRecord(r, out, sizeof out);
    // The last-changed-by text is not sent: the total has room for the header, the cut name and
    // one comment byte, and its length at 54 is 0.
    ASSERT_EQ(n, 56u + 127 + 1);
    EXPECT_EQ(std::memcmp(out, r.privileges.bytes, 16), 0);
    // The end offset is exclusive: 37 already holds the flood value and 48 the class index.
    ExpectZeros(out, 16, 37);
    ExpectZeros(out, 40, 48);
    ExpectBytes(out, {{37, 200}, {38, 0xFF}, {39, 0xFF}, {48, 2}, {49, 1}, {51, 3}, {52, 127}, {53, 1}, {54, 0},
                      {55, 0}, {56 + 127, 'c'}});
}

// ---- account record ----

Bytes AccountRecord(bool password, const std::string& login, const std::string& name, const std::string& comments,
                    const std::string& by) {
    // The fixed part is 128 bytes: two privilege sets of 16, 32 bytes of password digest, three
    // 8-byte times from 64, the class index at 118, the colour at 119 to 121, four text lengths at
    // 122 to 125 and two zeros. The texts start at 128 in the order of their lengths.
    Bytes r;
    r.Zeros(15).U8(0x01).Zeros(15).U8(0x02);   // own bit 127, override bit 127
    // A single nonzero byte among the 32 has to be enough for the record to report a password; all
    // zeros mean there is none.
    r.U8(password ? 0x5A : 0).Zeros(31);
    r.U64(1000).U64(2000).U64(0).Zeros(30).U8(3).U8(9).U8(8).U8(7);
    r.U8(u8(login.size())).U8(u8(name.size())).U8(u8(comments.size())).U8(u8(by.size())).Zeros(2);
    return r.Text(login).Text(name).Text(comments).Text(by);
}

TEST(AccountRecordRead, FieldsPasswordFlagAndErrors) {
    for (bool password : {true, false}) {
        const Bytes wire = AccountRecord(password, "bob", "Bob B", "hi", "");
        SAccountRecord r{};
        ParseAccountInfo(wire.data(), u32(wire.size()), &r);
        EXPECT_EQ(r.hasPassword, password);
        EXPECT_EQ(r.own.bytes[15], 0x01);
        EXPECT_EQ(r.override.bytes[15], 0x02);
        EXPECT_EQ(r.created, 1000u);
        EXPECT_EQ(r.modified, 2000u);
        EXPECT_EQ(r.lastLogin, 0u);
        EXPECT_EQ(r.classIndex, 3);
        EXPECT_EQ(r.color, UColor::Make(9, 8, 7));
        EXPECT_EQ(Str(r.login), "bob");
        EXPECT_EQ(Str(r.name), "Bob B");
        EXPECT_EQ(Str(r.comments), "hi");
        EXPECT_EQ(r.fourth.len, 0);
    }
    const Bytes wire = AccountRecord(true, "bob", "", "", "admin");
    // 127 is one byte short of the fixed part, so it fails in the same way as no data at all.
    for (u32 length : {0u, 127u}) {
        SAccountRecord r{};
        EXPECT_EQ(ErrorCodeOf([&] { ParseAccountInfo(wire.data(), length, &r); }), kBadReply);
    }
    SAccountRecord r{};
    // The header is whole and the login lies fully inside the data, but the last text is one byte
    // short. The login must still be empty afterwards, so all the lengths are checked before a
    // text is stored.
    EXPECT_EQ(ErrorCodeOf([&] { ParseAccountInfo(wire.data(), u32(wire.size()) - 1, &r); }), ErrCode::Corrupt);
    EXPECT_EQ(r.login.len, 0);
}

TEST(AccountRecordWrite, NewAndOpenedAccountsDifferInTheFourthTextAndType) {
    SAccountRecord r{};
    r.own.bytes[1] = 0x20;
    r.override.bytes[1] = 0x20;
    // Each word is made of four equal bytes, 0x01010101 up to 0x08080808, so the memory compare
    // below gives the same result in either byte order.
    for (u32 i = 0; i < 8; ++i) r.digest.words[i] = 0x01010101u * (i + 1);
    r.classIndex = kNoClass;
    r.color = UColor::Make(4, 5, 6);
    r.login = Text("mixed");
    r.name = Text("Mixed Case");
    r.comments = Text(std::string(255, 'c'));
    u8 out[kAccountRecordMax];
    u32 n = BuildAccountRecord(r, out, sizeof out);
    EXPECT_EQ(AccountRecordType(r), 507u);
    ASSERT_EQ(n, 128u + 5 + 10 + 255);
    EXPECT_EQ(std::memcmp(out + 32, r.digest.words, 32), 0);
    // The three times and the gap after them go out as zeros, as the server's own values are not
    // sent back.
    ExpectZeros(out, 64, 118);
    ExpectBytes(out,
                {{1, 0x20}, {17, 0x20}, {118, 255}, {119, 4}, {121, 6}, {122, 5}, {123, 10}, {124, 255}, {125, 0}});
    EXPECT_EQ(Str(out + 128, 5), "mixed");

    // The fourth text is what tells the two saves apart: empty gives type 507, filled gives 511.
    // It is also appended last, so the final eight bytes of the record are the old login.
    r.fourth = Text("oldlogin");
    n = BuildAccountRecord(r, out, sizeof out);
    EXPECT_EQ(AccountRecordType(r), 511u);
    EXPECT_EQ(out[125], 8);
    EXPECT_EQ(Str(out + n - 8, 8), "oldlogin");
}

TEST(AccountLogin, CleanedOfControlsLowerCasedTrimmedAndCut) {
    struct Case {
        const char* typed;
        const char* sent;
    };
    // Control characters are dropped even in the middle of a word, while a space is removed at the
    // ends and kept inside. The last row shows that lower-casing covers accented letters in UTF-8,
    // not just ASCII.
    const Case cases[] = {
        {" MiXed\t", "mixed"},
        {"\r\nAd\tMin\r\n", "admin"},
        {"  two words  ", "two words"},
        {" \t\r\n ", ""},
        {"", ""},
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        u8 out[kAccountLoginMax];
        const u32 n = CleanAccountLogin(reinterpret_cast<const u8*>(c.typed), u32(std::strlen(c.typed)), out);
        EXPECT_EQ(Str(out, n), c.sent);
    }
    // A long login is cut to 63 bytes, never inside a character.
    std::string longLogin(62, 'a');
    // 62 letters and two 2-byte characters make 66 bytes. A plain cut at 63 would keep half of the
    // first accented character, so the result steps back to 62.
    longLogin += "\xC3\xA9\xC3\xA9";
    u8 out[kAccountLoginMax];
    EXPECT_EQ(CleanAccountLogin(reinterpret_cast<const u8*>(longLogin.data()), u32(longLogin.size()), out), 62u);
}

TEST(AccountSave, ChecksInOrderAndTheFirstFailureSpeaks) {
    const u8 login[] = " Bob ";
    // Blank but not of zero length: the login check must look at the cleaned text, since the
    // length of 2 alone would let it pass.
    const u8 blank[] = " \t";
    struct Case {
        bool equal, empty, firstEmpty, isNew;
        const u8* login;
        u32 loginLength, comments;
        const char* message;
    };
    // Each row mends the failure reported by the one before, so the next check in line speaks. The
    // missing-password message needs a new account, an empty first box and the empty flag off;
    // turning any one of these around passes on to the login check. 255 bytes of comments are
    // accepted and 256 refused; null means the save may go ahead.
    const Case cases[] = {
        // Every check fails: the mismatch speaks first.
        {false, false, true, true, blank, 2, 256, "Passwords do not match.  Type the same password in both boxes."},
        {true, false, true, true, blank, 2, 256, "You must enter a password."},
        {true, true, true, true, blank, 2, 256, "You must enter a login."},
        {true, false, true, false, blank, 2, 256, "You must enter a login."},   // opened: keeps its password
        {true, false, false, true, login, 5, 256, "Comments too big. Maximum is 255 characters."},
        {true, false, false, true, login, 5, 255, nullptr},
        {true, true, true, true, login, 5, 0, nullptr},
        {true, false, true, false, login, 5, 0, nullptr},
    };
    for (const Case& c : cases) {
        const SAccountSaveCheck check = {c.equal, c.empty, c.firstEmpty, c.isNew, c.login, c.loginLength, c.comments};
        const char* message = CheckAccountSave(check);
        EXPECT_STREQ(message, c.message);
    }
}

TEST(RandomPassword, EighteenToTwentyTwoCharactersOfTheAlphabet) {
    const std::string all =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789~!?@#$%^&*-=+()[]{}<>\\|/;:,.";
    ASSERT_EQ(all.size(), 90u);
    for (bool alt : {false, true}) {
        // The alt form leaves out the punctuation: the first 62 characters are the letters and
        // digits.
        const std::string alphabet = alt ? all.substr(0, 62) : all;
        std::set<u32> lengths;
        std::set<char> seen;
        for (int i = 0; i < 400; ++i) {
            u8 out[kRandomPasswordMax + 1];
            // A guard byte just past the longest password; a write beyond the limit would change
            // it.
            out[kRandomPasswordMax] = 0xEE;
            const u32 n = MakeRandomPassword(out, alt);
            ASSERT_GE(n, 18u);
            ASSERT_LE(n, 22u);
            EXPECT_EQ(out[kRandomPasswordMax], 0xEE);
            lengths.insert(n);
            for (u32 k = 0; k < n; ++k) {
                ASSERT_NE(alphabet.find(char(out[k])), std::string::npos) << out[k];
                seen.insert(char(out[k]));
            }
        }
        // All five lengths from 18 to 22 must turn up. With 400 passwords of at least 18
        // characters there are 7200 draws or more, so an evenly used alphabet passes both limits
        // by a wide margin: more than 81 of 90 characters, or more than 55 of 62.
        EXPECT_EQ(lengths.size(), 5u);
        EXPECT_GT(seen.size(), alphabet.size() * 9 / 10);   // the whole alphabet is in use
    }
}

// ---- account list ----

struct AccountList : ::testing::Test {
    // The test framework builds a new fixture for each test, so every list test starts with its
    // own array, and the destructor frees it even after a failed assertion.
    SVarArray* entries = UVarArray::New();
    ~AccountList() override { UVarArray::Dispose(&entries); }

    SAccountEntry Entry(u32 index) {
        u32 size;
        const u8* item = UVarArray::GetItem(entries, index, &size);
        SAccountEntry e;
        ReadAccountEntry(item, size, &e);
        return e;
    }
    std::vector<std::string> Logins(u32 column, const char* find, const SAccountClass* classes, u32 classCount) {
        u32 n = 0;
        // The rows are indices into the entries, already filtered and sorted, so the array itself
        // keeps the server's order. A null search text gets length 0 without being measured,
        // because strlen must not be given null.
        auto rows = BuildAccountRows(entries, classes, classCount, kAccountOrders[column],
                                     reinterpret_cast<const u8*>(find), find ? u32(std::strlen(find)) : 0, &n);
        std::vector<std::string> out;
        for (u32 i = 0; i < n; ++i) {
            const SAccountEntry e = Entry(rows.get()[i]);
            out.push_back(Str(e.login, e.loginLength));
        }
        return out;
    }
};

TEST_F(AccountList, RepliesThatLeaveTheListEmptyOrRaise) {
    const Bytes one = AccountEntry(5, 6, 3, 200, "bob", "Bob");
    struct Case {
        const char* what;
        Bytes reply;
        u32 code;
    };
    Bytes cut = AdminWire::List(2, {one, one});
    // The count promises two entries and both are there, but the second lacks its last byte.
    cut.resize(cut.size() - 1);
    Bytes shortHeader = AdminWire::List(2, {one});
    // The second promised entry has 39 bytes, too few for its fixed part.
    shortHeader.Zeros(39);
    const Case cases[] = {
        {"4 bytes", AdminWire::List(7, {}), 0},
        {"count 0", AdminWire::List(0, {one}), 0},
        {"count 65536", AdminWire::List(65536, {one}), ErrCode::Corrupt},
        {"an entry past the end", cut, ErrCode::Corrupt},
        {"a short header", shortHeader, ErrCode::Corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes before = AdminWire::List(1, {one});
        // The list is filled first so that the count of 0 at the end proves it was emptied, both
        // by the replies that return normally and by those that raise.
        LoadAccountEntries(entries, before.data(), u32(before.size()));   // a full list before
        ASSERT_EQ(UVarArray::GetCount(entries), 1u);
        EXPECT_EQ(ErrorCodeOf([&] { LoadAccountEntries(entries, c.reply.data(), u32(c.reply.size())); }), c.code);
        EXPECT_EQ(UVarArray::GetCount(entries), 0u);
    }
}

TEST_F(AccountList, EntriesAreKeptAsReceivedAndReadBack) {
    const Bytes reply = AdminWire::List(3, {AccountEntry(5, 6, 3, 200, "bob", "Bob", 1, 2, 3),
                                            AccountEntry(7, 0, 0, 1, "al", ""), AccountEntry(0, 0, 4, 0, "", "x")});
    Bytes extra = reply;
    extra.Zeros(9);   // bytes after the last entry are ignored
    LoadAccountEntries(entries, extra.data(), u32(extra.size()));
    ASSERT_EQ(UVarArray::GetCount(entries), 3u);
    // The stored bytes equal the reply without its 4-byte count, so entries are kept as they came
    // and the nine extra bytes are not stored.
    EXPECT_EQ(UVarArray::GetDataLength(entries), reply.size() - 4);
    u32 size;
    const u8* item = UVarArray::GetItem(entries, 0, &size);
    EXPECT_EQ(size, 48u);
    SAccountEntry e;
    ReadAccountEntry(item, size, &e);
    EXPECT_TRUE(e.whole);
    EXPECT_EQ(e.modified, 5u);
    EXPECT_EQ(e.lastLogin, 6u);
    EXPECT_EQ(e.flags, 3u);
    EXPECT_EQ(e.classIndex, 200);
    EXPECT_EQ(e.color, UColor::Make(1, 2, 3));
    EXPECT_EQ(Str(e.login, e.loginLength), "bob");
    EXPECT_EQ(Str(e.name, e.nameLength), "Bob");
    // Flag 1 gives a plus, flag 2 a minus, and both together, as in this entry's 3, the plus-minus
    // sign in UTF-8. Other bits add no mark.
    EXPECT_STREQ(AccountPrivilegeMark(e.flags), "\xC2\xB1");
    EXPECT_STREQ(AccountPrivilegeMark(1), "+");
    EXPECT_STREQ(AccountPrivilegeMark(2), "-");
    EXPECT_STREQ(AccountPrivilegeMark(4), "");
    // Entries too short for their header or texts read as empty.
    const Bytes whole = AccountEntry(5, 6, 3, 200, "bob", "Bob");
    // 42 bytes cover the fixed fields but not the texts, so the times are still read while the
    // login length is 0. With 39 even the fixed part is incomplete and the modified time reads as
    // 0, replacing the 5 left in the reused struct.
    ReadAccountEntry(whole.data(), 42, &e);
    EXPECT_FALSE(e.whole);
    EXPECT_EQ(e.loginLength, 0u);
    EXPECT_EQ(e.modified, 5u);
    ReadAccountEntry(whole.data(), 39, &e);
    EXPECT_EQ(e.modified, 0u);
}

TEST_F(AccountList, OrdersByEachColumnAndFindsInLoginNameAndClassName) {
    SAccountClass classes[2] = {};
    classes[0].name = Text("Guest");
    classes[1].name = Text("Admin");
    const Bytes reply = AdminWire::List(
        5, {AccountEntry(300, 0, 0, 0, "carol", "Carol C"), AccountEntry(100, 900, 0, 1, "root", "Zed"),
            AccountEntry(200, 500, 0, 0, "admiral", "Ann"), AccountEntry(400, 0, 0, 200, "bob", "Bob"),
            AccountEntry(500, 700, 0, 0, "dave", "Madman")});
    LoadAccountEntries(entries, reply.data(), u32(reply.size()));
    using V = std::vector<std::string>;
    // The expected lists stand in parentheses because the preprocessor would otherwise split the
    // macro's arguments at the commas inside the braces.
    EXPECT_EQ(Logins(kAccountLogin, nullptr, classes, 2), (V{"admiral", "bob", "carol", "dave", "root"}));
    // Class names: an index outside the array compares as empty; ties keep the server's order.
    EXPECT_EQ(Logins(kAccountClassColumn, nullptr, classes, 2), (V{"bob", "root", "carol", "admiral", "dave"}));
    EXPECT_EQ(Logins(kAccountName, nullptr, classes, 2), (V{"admiral", "bob", "carol", "dave", "root"}));
    // Dates: newest first, so never-logged-in accounts come last.
    EXPECT_EQ(Logins(kAccountLastLogin, nullptr, classes, 2), (V{"root", "dave", "admiral", "carol", "bob"}));
    EXPECT_EQ(Logins(kAccountModified, nullptr, classes, 2), (V{"dave", "bob", "carol", "admiral", "root"}));
    // "adm" holds in a login, an account name ("Madman") and the class name "Admin" of root.
    EXPECT_EQ(Logins(kAccountLogin, "adm", classes, 2), (V{"admiral", "dave", "root"}));
    EXPECT_EQ(Logins(kAccountLogin, "ADM", classes, 2), (V{"admiral", "dave", "root"}));
    EXPECT_EQ(Logins(kAccountLogin, "nobody", classes, 2), V{});
    // Without classes root loses its match through the class name.
    EXPECT_EQ(Logins(kAccountLogin, "adm", nullptr, 0), (V{"admiral", "dave"}));
}

TEST_F(AccountList, AnAccountDeletedIsMarkedByItsExactLogin) {
    const Bytes reply = AdminWire::List(3, {AccountEntry(0, 0, 1, 0, "bobby", ""), AccountEntry(0, 0, 2, 0, "bob", ""),
                                            AccountEntry(0, 0, 0, 0, "bob", "")});
    LoadAccountEntries(entries, reply.data(), u32(reply.size()));
    EXPECT_EQ(MarkAccountEntryDeleted(entries, reinterpret_cast<const u8*>("bo"), 2), -1);
    // "bobby" at index 0 shares the prefix but does not match, so the first exact "bob", index 1,
    // is returned. The mark is added to the flags already there, and the second "bob" stays
    // unmarked.
    EXPECT_EQ(MarkAccountEntryDeleted(entries, reinterpret_cast<const u8*>("bob"), 3), 1);
    EXPECT_EQ(Entry(1).flags, 2u | kAccountDeleted);
    EXPECT_EQ(Entry(2).flags, 0u);
}

}  // namespace
