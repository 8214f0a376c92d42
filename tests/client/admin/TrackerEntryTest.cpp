/*
 * Checks the binary form of a tracker entry and the sorted list that holds the entries. A record
 * has 32 fixed bytes, the last twelve being field lengths, followed by the texts and padding to a
 * multiple of 4. Entry builds such records by hand, ReadTrackerEntry inserts them into a
 * TrackerList at their sorted place, and WriteTrackerEntry must produce the same bytes again. An
 * item's groups are kept as one text with a line feed after each name, which is split only for
 * writing. The last tests change entries through resorting and through saved edits.
 */
#include "client/admin/TrackerEntry.h"

#include <gtest/gtest.h>

#include "ErrorCode.h"
#include "client/admin/AdminRecords.h"
#include "core/UMemory.h"
#include "core/UString.h"

namespace {

constexpr SPString kLineFeed = UString::Literal("\n");

struct TrackerList : ListFixture {
    // The list is given the routine that frees its items; items that a test makes without
    // inserting them are held by UMemory::Owned instead.
    TrackerList() : ListFixture(nullptr, 0, 18, FreeTrackerListItem) {}
    STrackerEntryItem* At(u32 row) const { return Item<STrackerEntryItem>(row); }
};

// A record as a server writes it: the twelve lengths and their fields.
struct EntrySpec {
    // `skipped` is the sixth field, whose length a reader has to count although the item keeps
    // nothing of it.
    std::string name, comments, address, login, key, skipped;
    std::vector<std::string> groups;
};

// Give at most six groups, as a seventh would add text that no length accounts for. Every length
// is one byte, so no field may exceed 255.
std::vector<u8> Entry(const EntrySpec& e) {
    Bytes r;
    r.Zeros(20).U8(u32(e.name.size())).U8(u32(e.comments.size())).U8(u32(e.address.size())).U8(u32(e.login.size()));
    r.U8(u32(e.key.size())).U8(u32(e.skipped.size()));
    for (u32 g = 0; g < 6; ++g) r.U8(g < e.groups.size() ? u32(e.groups[g].size()) : 0);
    r.Text(e.name).Text(e.comments).Text(e.address).Text(e.login).Text(e.key).Text(e.skipped);
    for (const std::string& g : e.groups) r.Text(g);
    return r.Pad4();
}

std::string Groups(const STrackerEntryItem* item) { return Str(item->groups, item->groupsLength); }
// Turns the key into its 32 raw bytes, so that two keys can be compared as strings.
std::string KeyOf(const SPassphraseKey& key) { return Str(reinterpret_cast<const u8*>(&key), 32); }
std::string KeyOf(const char* password) {
    SPassphraseKey key;
    UEncrypt::MakePassphraseKey(reinterpret_cast<const u8*>(password), u32(std::strlen(password)), &key);
    return KeyOf(key);
}

}  // namespace

// The tokenizer as the groups text is split: runs of line feeds are one delimiter and come back as
// no token of their own.
TEST(TrackerEntry, TokenizerSplitsGroupLinesSkippingRuns) {
    struct Case {
        std::string text;
        std::vector<std::string> names;
    } cases[] = {
        {"a\n\n\nb", {"a", "b"}},
        {"one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\n", {"one", "two", "three", "four", "five", "six", "seven", "eight"}},
        {"\n\nx\n", {"x"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        STokenizer tokens;
        UMemory::InitTokenizer(&tokens, c.text.data(), u32(c.text.size()), &kLineFeed, kTokenSkipRuns);
        std::vector<std::string> got;
        // Both start at 99 so that a call that failed to set them would be noticed. The delimiter
        // is checked even for a last token with no line feed after it, such as "b" in the first
        // case.
        u32 length = 99;
        u8 delimiter = 99;
        while (const u8* t = UMemory::NextToken(&tokens, &length, &delimiter)) {
            EXPECT_EQ(delimiter, 0);
            got.push_back(Str(t, length));
        }
        EXPECT_EQ(got, c.names);
    }
}

TEST(TrackerEntry, ReadsEveryFieldAndKeepsRowsSortedByDisplayName) {
    TrackerList list;
    const std::string key(32, '\x5a');
    // The lengths add up to 100 bytes, padding included. "skip" lies between the key and the
    // groups, so a reader that did not step over it would take its letters for the first group.
    const auto b = Entry({"Zed", "notes", "z.example:10800", "bob", key, "skip", {"One", "", "Two"}});
    EXPECT_EQ(ReadTrackerEntry(list.list, b.data(), u32(b.size())), b.size());
    const auto a = Entry({"", "", "a.example", "", "", "", {}});
    // The result is the number of bytes used, padding included: 32 + 9 = 41 becomes 44. A caller
    // adds it to reach the next record.
    EXPECT_EQ(ReadTrackerEntry(list.list, a.data(), u32(a.size())), a.size());
    const auto m = Entry({"mid", "", "m", "", "", "", {}});
    ReadTrackerEntry(list.list, m.data(), u32(m.size()));

    ASSERT_EQ(list.Rows(), 3u);
    // Without a name the entry is listed under its address.
    EXPECT_EQ(S(list.At(0)->displayName), "a.example");
    // Letters sort before case: "mid" before "Zed".
    EXPECT_EQ(S(list.At(1)->displayName), "mid");
    EXPECT_EQ(S(list.At(2)->displayName), "Zed");
    const STrackerEntryItem* z = list.At(2);
    EXPECT_EQ(S(z->comments), "notes");
    EXPECT_EQ(S(z->address), "z.example:10800");
    EXPECT_EQ(S(z->login), "bob");
    EXPECT_EQ(KeyOf(z->key), key);
    // The empty second group leaves no blank line, and each name kept ends in a line feed.
    EXPECT_EQ(Groups(z), "One\nTwo\n");
    // Without a 32-byte key the entry takes the empty passphrase's.
    EXPECT_TRUE(UEncrypt::IsEmptyPassphraseKey(&list.At(0)->key));
}

TEST(TrackerEntry, RefusesRecordsThatDoNotFit) {
    TrackerList list;
    // Its fields end at byte 35 and the padding at 36, so with 35 bytes remaining it is refused
    // for lack of padding alone.
    const auto good = Entry({"n", "", "a", "", "", "", {"g"}});
    struct Case {
        const char* what;
        std::vector<u8> bytes;
        u32 remaining;
    } cases[] = {
        {"fewer than 32 bytes", std::vector<u8>(31, 0), 31},
        {"a record past the bytes", good, u32(good.size()) - 1},
        {"a length that runs past", Entry({"n", "", "a", "", "", "", {}}), 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadTrackerEntry(list.list, c.bytes.data(), c.remaining), 0u);
    }
    // Each refusal returns 0 and must also leave no half-read row behind.
    EXPECT_EQ(list.Rows(), 0u);
}

TEST(TrackerEntry, CutsLongFieldsToTheirLimits) {
    TrackerList list;
    // Six groups of 100 bytes with their line feeds come to 606 bytes, more than the groups text
    // may hold.
    std::vector<std::string> groups(6, std::string(100, 'g'));
    const auto b = Entry({std::string(200, 'n'), std::string(255, 'c'), std::string(200, 'a'), std::string(100, 'l'),
                          std::string(32, 'k'), "", groups});
    ReadTrackerEntry(list.list, b.data(), u32(b.size()));
    const STrackerEntryItem* e = list.At(0);
    EXPECT_EQ(e->displayName.len, kTrackerDisplayNameMax);
    EXPECT_EQ(e->comments.len, 255);
    EXPECT_EQ(e->address.len, kTrackerAddressMax);
    EXPECT_EQ(e->login.len, kTrackerLoginMax);
    EXPECT_EQ(e->groupsLength, kTrackerGroupsMax);
    // A cut never leaves half a character: "é" is two bytes.
    std::string accented(62, 'x');
    accented += "\xc3\xa9";
    // The name is 64 bytes long, its last two forming one character. Both go, leaving 62 instead
    // of a stray first byte.
    const auto c = Entry({accented, "", "a", "", "", "", {}});
    ReadTrackerEntry(list.list, c.data(), u32(c.size()));
    EXPECT_EQ(S(list.At(1)->displayName), std::string(62, 'x'));
}

TEST(TrackerEntry, WritesTheDisplayNameKeyAndAtMostSixGroups) {
    TrackerList list;
    UMemory::Owned<STrackerEntryItem> item(NewTrackerEntryItem());
    item->displayName = UString::Literal("tracker.example");   // an entry without a name is written so
    item->address = UString::Literal("tracker.example");
    item->login = UString::Literal("me");
    UEncrypt::MakePassphraseKey(reinterpret_cast<const u8*>("pw"), 2, &item->key);
    // Eight names, with a run of line feeds after the first. The run must not use up any of the
    // six places, so "six" is the last name written.
    const std::string groups = "one\n\n\ntwo\nthree\nfour\nfive\nsix\nseven\neight\n";
    SetTrackerGroups(item.get(), reinterpret_cast<const u8*>(groups.data()), u32(groups.size()));

    u8 out[1024];
    // 32 fixed bytes, 15 of name, 15 of address, 2 of login, 32 of key and 22 of groups make 118,
    // padded to 120.
    const u32 size = WriteTrackerEntry(item.get(), out, sizeof out);
    EXPECT_EQ(size, GetTrackerEntrySize(item.get()));
    EXPECT_EQ(size % 4, 0u);
    const auto want = Entry({"tracker.example", "", "tracker.example", "me", KeyOf("pw"), "",
                             {"one", "two", "three", "four", "five", "six"}});
    EXPECT_EQ(std::vector<u8>(out, out + size), want);

    // Read back, it gives the same entry; written again, the same bytes.
    EXPECT_EQ(ReadTrackerEntry(list.list, out, size), size);
    EXPECT_EQ(Groups(list.At(0)), "one\ntwo\nthree\nfour\nfive\nsix\n");
    u8 again[1024];
    EXPECT_EQ(WriteTrackerEntry(list.At(0), again, sizeof again), size);
    EXPECT_EQ(std::vector<u8>(again, again + size), want);
    // Too little room is the writer's error, not an overrun.
    EXPECT_EQ(ErrorCodeOf([&] { WriteTrackerEntry(item.get(), out, size - 1); }), 0x1001au);
}

// An entry goes after those with an equal name, so trackers that share one keep the order of the
// record.
TEST(TrackerEntry, EqualNamesKeepTheirReadOrderAndRenamedEntriesMove) {
    TrackerList list;
    for (const char* address : {"first", "second", "third"}) {
        const auto b = Entry({"same", "", address, "", "", "", {}});
        ReadTrackerEntry(list.list, b.data(), u32(b.size()));
    }
    const auto z = Entry({"zz", "", "last", "", "", "", {}});
    ReadTrackerEntry(list.list, z.data(), u32(z.size()));
    EXPECT_EQ(S(list.At(0)->address), "first");
    EXPECT_EQ(S(list.At(2)->address), "third");

    STrackerEntryItem* last = list.At(3);
    // Changing the name does not move the row. ResortTrackerEntry has to be called afterwards; it
    // returns the new row, and the item itself stays the same object.
    last->displayName = UString::Literal("aa");
    EXPECT_EQ(ResortTrackerEntry(list.list, last), 0u);
    EXPECT_EQ(list.At(0), last);

    UMemory::Owned<STrackerEntryItem> stray(NewTrackerEntryItem());
    // An item that was never in the list has no row to move, which raises 0x1000c.
    EXPECT_EQ(ErrorCodeOf([&] { ResortTrackerEntry(list.list, stray.get()); }), 0x1000cu);
}

namespace {
// The field only points at the text, so the text must outlive the edit; string literals do.
STextField Field(const char* text) { return {reinterpret_cast<const u8*>(text), u32(std::strlen(text))}; }
}  // namespace

TEST(TrackerEntry, SavingAnEditAddsRenamesAndKeepsTheKeyUnlessTyped) {
    TrackerList list;
    STrackerEdit edit{};
    edit.address = Field("   ");
    STrackerEntryItem* saved = nullptr;
    // An address of blanks counts as empty: the save returns false and adds no row.
    EXPECT_FALSE(SaveTrackerEdit(list.list, nullptr, &edit, &saved));   // "You must enter an address."
    EXPECT_EQ(list.Rows(), 0u);

    edit.address = Field("  b.example  ");
    edit.login = Field("me");
    edit.groups = Field("G1\nG2\n");
    edit.passwordSet = true;
    edit.password = Field("pw");
    ASSERT_TRUE(SaveTrackerEdit(list.list, nullptr, &edit, &saved));
    EXPECT_EQ(S(saved->displayName), "b.example");   // no name: the address
    EXPECT_EQ(S(saved->address), "b.example");
    EXPECT_EQ(KeyOf(saved->key), KeyOf("pw"));
    STrackerEdit other{};
    other.name = Field("Alpha");
    other.address = Field("a.example");
    STrackerEntryItem* alpha = nullptr;
    ASSERT_TRUE(SaveTrackerEdit(list.list, nullptr, &other, &alpha));
    EXPECT_EQ(list.At(0), alpha);
    // A new entry saved without a typed password gets the key of the empty passphrase.
    EXPECT_TRUE(UEncrypt::IsEmptyPassphraseKey(&alpha->key));

    // Saved again without a typed password, renamed: the key stays, the row moves.
    edit.name = Field("Zulu");
    // `passwordSet` decides whether the key changes, so the empty password beside it is ignored
    // and the key made from "pw" remains.
    edit.passwordSet = false;
    edit.password = Field("");
    ASSERT_TRUE(SaveTrackerEdit(list.list, saved, &edit, &saved));
    EXPECT_EQ(list.At(1), saved);
    EXPECT_EQ(S(saved->displayName), "Zulu");
    EXPECT_EQ(KeyOf(saved->key), KeyOf("pw"));
    EXPECT_EQ(list.Rows(), 2u);

    UListModel::DeleteItem(list.list, alpha, nullptr);
    // Saving to an entry that was deleted meanwhile raises 0x1000c, whereas a missing address only
    // returns false.
    EXPECT_EQ(ErrorCodeOf([&] { SaveTrackerEdit(list.list, alpha, &other, &saved); }), 0x1000cu);
}
