// The address book's records and store without a display: the record form and its limits, both
// stored forms, the default entry, a successful connect, the find filter, the columns' orders and
// the Connections menu's entries.
#include <cstring>
#include <string>
#include <vector>

#include "ErrorCode.h"
#include "client/core/AddressBook.h"
#include "core/TransportConstants.h"
#include "core/UTime.h"
#include "peers/SettingsFilePeer.h"
#include "support/ClientTestEnvironment.h"
#include "tests/client/core/SettingsFixture.h"
#include "ui/menus/UMenu.h"

namespace {

using ZqwSettingsTest::TestApp;

// Both forms only point at the caller's bytes, so the string must outlive the entry that uses it.
// S makes a copy.
SEntryText T(const char* s) { return {reinterpret_cast<const u8*>(s), u32(std::strlen(s))}; }
SEntryText T(const std::string& s) { return {reinterpret_cast<const u8*>(s.data()), u32(s.size())}; }
std::string S(const SEntryText& t) { return std::string(reinterpret_cast<const char*>(t.text), t.length); }

struct Row {
    const char* name;
    const char* description;
    u8 type;
    u32 flags;
    u32 connects;
    u64 lastConnect;
};

// Stores a row as a new entry and returns its id; the id 0 passed here asks for a new one. The
// address and key are the same for every row, so tests can tell entries apart by the other fields
// alone.
u32 Add(SClientApp* app, const Row& r) {
    SAddressBookEntry e = {};
    e.name = T(r.name);
    e.description = T(r.description);
    e.address = T("127.0.0.1");
    e.key = TransportConstants::kEmptyPassphraseKey;
    e.type = r.type;
    e.flags = r.flags;
    e.connectCount = r.connects;
    e.lastConnect = r.lastConnect;
    return EncodeAddressBookRecord(app, 0, &e);
}

// A record that does not decode fails the test here but does not stop it; the caller then gets a
// zeroed entry.
SAddressBookEntry Entry(SClientApp* app, u32 id) {
    u32 size = 0;
    const u8* record = UIdStore::GetData(GetAddressBookStore(app, nullptr), id, &size, nullptr);
    SAddressBookEntry e;
    EXPECT_TRUE(DecodeAddressBookRecord(record, size, &e));
    return e;
}

// Lists the names in the order the book gives the ids. An empty find text lets every valid entry
// through, and a null comparator leaves the ids in store order. Since each id goes through Entry,
// a broken record that slipped into the list would also fail the test.
std::vector<std::string> Names(SClientApp* app, const char* find, EntryCompareProc compare) {
    u32 count = 0;
    UMemory::Owned<u32> ids(ListAddressBookIds(GetAddressBookStore(app, nullptr), reinterpret_cast<const u8*>(find),
                                               u32(std::strlen(find)), compare, &count));
    std::vector<std::string> names;
    for (u32 i = 0; i < count; ++i) names.push_back(S(Entry(app, ids.get()[i]).name));
    return names;
}

TEST(AddressBookRecord, SizeTextsAndValidity) {
    SAddressBookEntry e = {};
    e.name = T("A");
    e.address = T("h");
    e.login = T("x");
    // Room for the largest record: 132 bytes of header and five texts of 255 make 1407, rounded up
    // to 1408.
    u8 record[1408];
    EXPECT_EQ(BuildAddressBookRecord(&e, record, sizeof record), 136u);   // 132 + 3, rounded to 4
    EXPECT_EQ(AddressBookRecordSize(1, 0, 0, 1, 1), 136u);
    SAddressBookEntry d;
    ASSERT_TRUE(DecodeAddressBookRecord(record, 136, &d));
    EXPECT_EQ(S(d.name), "A");
    EXPECT_EQ(S(d.address), "h");
    EXPECT_EQ(S(d.login), "x");
    EXPECT_EQ(d.description.length + d.comment.length, 0u);
    const u8 zeros[32] = {};
    EXPECT_EQ(std::memcmp(d.key, zeros, 32), 0);   // no key given: none known

    // Shorter than the header, or texts past the end: invalid, and the entry is zeroed.
    EXPECT_FALSE(DecodeAddressBookRecord(record, 131, &d));
    EXPECT_EQ(d.name.text, nullptr);
    EXPECT_FALSE(DecodeAddressBookRecord(record, 134, &d));
    EXPECT_TRUE(DecodeAddressBookRecord(record, 135, &d));
    EXPECT_FALSE(DecodeAddressBookRecord(nullptr, 136, &d));

    // Texts are cut to 255 bytes, on a character.
    std::string longName(254, 'n');
    // The first two-byte character takes bytes 255 and 256. A plain cut at 255 would keep half of
    // it, so the whole character goes and 254 bytes remain. The description has one-byte
    // characters and keeps all 255.
    longName += "\xC3\xA9\xC3\xA9";   // a two-byte character across byte 255
    std::string description(300, 'd');
    e.name = T(longName);
    e.description = T(description);
    const u32 size = BuildAddressBookRecord(&e, record, sizeof record);
    ASSERT_TRUE(DecodeAddressBookRecord(record, size, &d));
    EXPECT_EQ(d.name.length, 254u);
    EXPECT_EQ(d.description.length, 255u);
    // The arguments are the lengths of name, description, comment, address and login: 132 + 254 +
    // 255 + 0 + 1 + 1 is 643, rounded up to 644.
    EXPECT_EQ(size, AddressBookRecordSize(254, 255, 0, 1, 1));
}

TEST(AddressBookStore, BothStoredFormsAndTheDefaultEntry) {
    TestApp app;
    // Format 1: records of the older 84-byte header, added under new ids; a cut record ends it.
    std::vector<stgpeer::Record> old(3);
    old[0].name = "Old Server";
    old[0].description = "d";
    old[0].comment = "c";
    old[0].address = "10.1.2.3";
    old[0].login = "joe";
    old[0].flags = 0x9;
    stgpeer::PasswordKey("pw", old[0].key);
    old[1].name = "Old Tracker";
    old[1].type = 3;   // written with kind 2
    old[1].address = "t.example.net";
    old[2].name = "Cut";
    stgpeer::Bytes bytes = stgpeer::OldBook(old);
    // Three bytes off the end damage the last record alone, so the two before it must still load.
    bytes.resize(bytes.size() - 3);
    // Stored before the load, to show that format 1 adds to the book: this entry and the two whole
    // old records make three.
    const u32 kept = Add(app.get(), {"Kept", "", 1, 0, 0, 0});
    LoadAddressBook(app.get(), bytes.data(), u32(bytes.size()), 1);
    SIdStore* store = GetAddressBookStore(app.get(), nullptr);
    ASSERT_EQ(UIdStore::GetCount(store), 3u);
    EXPECT_EQ(S(Entry(app.get(), kept).name), "Kept");
    const SAddressBookEntry s = Entry(app.get(), UIdStore::GetIdAt(store, 1));
    EXPECT_EQ(S(s.name), "Old Server");
    EXPECT_EQ(S(s.description), "d");
    EXPECT_EQ(S(s.comment), "c");
    EXPECT_EQ(S(s.address), "10.1.2.3");
    EXPECT_EQ(S(s.login), "joe");
    EXPECT_EQ(s.type, AddressType::Server);
    EXPECT_EQ(s.flags, 0x9u);
    EXPECT_EQ(std::memcmp(s.key, old[0].key, 32), 0);
    // The older form brings no connect history or label, so these come out as zero.
    EXPECT_EQ(s.lastConnect, 0u);
    EXPECT_EQ(s.connectCount, 0u);
    EXPECT_EQ(s.label, 0);
    EXPECT_EQ(Entry(app.get(), UIdStore::GetIdAt(store, 2)).type, AddressType::Tracker);

    // Format 2 replaces the store; a malformed one raises and changes nothing.
    stgpeer::Book book;
    stgpeer::Record r;
    r.name = "Flat";
    r.connects = 4;
    book.entries.emplace_back(7, r);
    // Higher than the one id in use, 7, so the check below shows that the last id is read from the
    // file and not worked out from the entries.
    book.lastId = 9;
    const stgpeer::Bytes flat = stgpeer::FlatBook(book);
    LoadAddressBook(app.get(), flat.data(), u32(flat.size()), 2);
    // Asked for again, because the format 2 load replaced the store and the earlier pointer need
    // not be the book's any more.
    store = GetAddressBookStore(app.get(), nullptr);
    ASSERT_EQ(UIdStore::GetCount(store), 1u);
    EXPECT_EQ(S(Entry(app.get(), 7).name), "Flat");
    EXPECT_EQ(UIdStore::GetLastId(store), 9u);
    stgpeer::Bytes bad = flat;
    // One flipped bit in the first byte and a length cut to 12 are told apart by their error
    // codes. Both loads must leave the entry "Flat" in the book.
    bad[0] ^= 1;
    EXPECT_EQ(ErrorCodeOf([&] { LoadAddressBook(app.get(), bad.data(), u32(bad.size()), 2); }), 0x10009u);
    EXPECT_EQ(ErrorCodeOf([&] { LoadAddressBook(app.get(), flat.data(), 12, 2); }), 0x1000au);
    EXPECT_EQ(UIdStore::GetCount(GetAddressBookStore(app.get(), nullptr)), 1u);

    // The default entry goes only into an empty book.
    AddDefaultAddressBookEntry(app.get());
    EXPECT_EQ(UIdStore::GetCount(GetAddressBookStore(app.get(), nullptr)), 1u);
    UIdStore::RemoveAll(app->addressBook);
    SetDefaultServerAddress(reinterpret_cast<const u8*>("server.example.org"), 18);
    AddDefaultAddressBookEntry(app.get());
    // Changed after the entry was made: the entry must keep the address that was set when it was
    // added. The setting takes no app, so it is not tied to this test's TestApp.
    SetDefaultServerAddress(reinterpret_cast<const u8*>("zqw.example.net"), 15);
    ASSERT_EQ(UIdStore::GetCount(app->addressBook), 1u);
    const SAddressBookEntry d = Entry(app.get(), UIdStore::GetIdAt(app->addressBook, 0));
    EXPECT_EQ(S(d.name), "Official Telvor Server");
    EXPECT_EQ(S(d.comment), "Telvor's official ZQW server.");
    EXPECT_EQ(S(d.address), "server.example.org");
    EXPECT_EQ(d.description.length + d.login.length, 0u);
    EXPECT_EQ(d.type, AddressType::Server);
    // The bit 0x80, which puts an entry in the Connections menu, is not among these flags.
    EXPECT_EQ(d.flags, 0x16u);
    // The default entry has the key of the empty passphrase, which is not the same as the 32 zeros
    // of a record whose key is unknown.
    EXPECT_EQ(std::memcmp(d.key, TransportConstants::kEmptyPassphraseKey, 32), 0);
}

// The clock hooks are plain function pointers and can't capture anything, so the time they return
// is kept in a global.
STime gNow = 0;
STime Now() { return gNow; }
i32 NoZone() { return 0; }

TEST(AddressBookStore, ASuccessfulConnectCountsInPlace) {
    TestApp app;
    const u32 id = Add(app.get(), {"Server", "", 1, 0, 41, 5});
    u32 sizeBefore = 0;
    UIdStore::GetData(app->addressBook, id, &sizeBefore, nullptr);
    const SClockHooks* saved = UTime::GetClockHooks();
    // A copy of the hooks in use, with just the time and zone replaced, so the other hooks keep
    // working. The copy lives on this test's stack and must be taken out again before the test
    // ends; that is why no ASSERT, which would return early, stands between the two SetClockHooks
    // calls.
    SClockHooks clock = *saved;
    clock.WallTime = &Now;
    clock.TimeZoneOffset = &NoZone;
    UTime::SetClockHooks(&clock);
    // Milliseconds counted from 1900: 2208988800 seconds up to 1970 and 1577836800 more up to
    // 2020.
    gNow = 3786825600000ULL;   // 2020-01-01
    NoteSuccessfulConnect(app.get(), id);
    NoteSuccessfulConnect(app.get(), id + 1);   // no such entry: nothing
    NoteSuccessfulConnect(app.get(), 0);
    UTime::SetClockHooks(saved);
    const SAddressBookEntry e = Entry(app.get(), id);
    EXPECT_EQ(e.connectCount, 42u);
    EXPECT_EQ(e.lastConnect, 3786825600000ULL);
    // Counting a connect does not mark the settings as changed.
    EXPECT_EQ(app->settingsChanged, 0);
    EXPECT_EQ(UIdStore::GetCount(app->addressBook), 1u);
}

TEST(AddressBookStore, TheFindFilterAndTheColumnsOrders) {
    TestApp app;
    // Chosen so that each column gives a different order and has ties to break: two names differ
    // only in case, three entries share type 1, two have no description, and the connect counts 5
    // and 0 each occur twice.
    const Row rows[] = {
        {"beta", "Telnet gateway", 3, 0x80, 5, 3000},
        {"Alpha", "", 1, 0x80, 5, 4000},
        {"alpha", "second", 2, 0, 9, 1000},
        {"Official Telvor Server", "", 1, 0x80, 0, 0},
        {"gamma", "zeta", 1, 0, 0, 2000},
    };
    for (const Row& r : rows) Add(app.get(), r);
    // An invalid record is listed by no column and passes no filter.
    const u8 broken[140] = {};
    u8 bad[140];
    std::memcpy(bad, broken, sizeof bad);
    // The header's 132 bytes and a name of 200 would need 332, far more than the 140 there are.
    bad[124] = 200;   // a name running past the record
    // Put straight into the store, since the encoder used by Add builds its records from an entry
    // and would not write such a length.
    UIdStore::Put(app->addressBook, 0, bad, sizeof bad, nullptr, nullptr);

    using V = std::vector<std::string>;
    // The filter ignores case and looks at descriptions too: "TEL" is in the description of "beta"
    // and in the name of the official server.
    EXPECT_EQ(Names(app.get(), "TEL", &CompareEntryNames), (V{"beta", "Official Telvor Server"}));
    EXPECT_EQ(Names(app.get(), "ZETA", &CompareEntryNames), (V{"gamma"}));
    EXPECT_EQ(Names(app.get(), "nothing", &CompareEntryNames), V{});
    // Name in text order, ties by code point ("A" before "a"); type then name; description; newest
    // first; connects, then newest.
    EXPECT_EQ(Names(app.get(), "", &CompareEntryNames), (V{"Alpha", "alpha", "beta", "gamma", "Official Telvor Server"}));
    EXPECT_EQ(Names(app.get(), "", &CompareEntryTypes), (V{"Alpha", "gamma", "Official Telvor Server", "alpha", "beta"}));
    // The two entries without a description come first, in name order. Then "second", "Telnet
    // gateway" and "zeta" follow, again without regard to case.
    EXPECT_EQ(Names(app.get(), "", &CompareEntryDescriptions), (V{"Alpha", "Official Telvor Server", "alpha", "beta", "gamma"}));
    EXPECT_EQ(Names(app.get(), "", &CompareEntryLastConnects), (V{"Alpha", "beta", "gamma", "alpha", "Official Telvor Server"}));
    // 9 connects come first. The two entries with 5 are ordered by their times, 4000 before 3000,
    // and the two with 0 likewise, 2000 before 0.
    EXPECT_EQ(Names(app.get(), "", &CompareEntryConnects), (V{"alpha", "Alpha", "beta", "gamma", "Official Telvor Server"}));
    // Without a comparator: id order.
    EXPECT_EQ(Names(app.get(), "", nullptr)[0], "beta");
}

TEST(AddressBookStore, TheConnectionsMenuListsTheMarkedEntriesByName) {
    TestApp app;
    SMenu* menu = UMenu::New(nullptr, nullptr, 0);
    FillConnectMenuWithEntries(app.get(), menu);
    ASSERT_EQ(UMenu::GetItemCount(menu), 1u);
    u8 text[64];
    // GetItemText fills the buffer and returns the length. Both arguments are evaluated before the
    // string is built, so it reads the filled buffer.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), UMenu::GetItemText(menu, 0, text, sizeof text)), "(none)");
    EXPECT_TRUE(UMenu::GetItemFlags(menu, 0) & kMenuItemDisabled);
    // Takes "(none)" out again, so that the count checked after the second fill covers the entries
    // alone.
    UMenu::RemoveAllItems(menu);

    // Only the bit 0x80 matters here: 0x81 is listed, 0x01 is not. "Ann" is added last but must
    // come first, which shows the sorting by name.
    const u32 zed = Add(app.get(), {"Zed", "", 1, 0x81, 0, 0});
    Add(app.get(), {"Hidden", "", 1, 0x01, 0, 0});
    const u32 ann = Add(app.get(), {"Ann", "", 3, 0x80, 0, 0});
    FillConnectMenuWithEntries(app.get(), menu);
    ASSERT_EQ(UMenu::GetItemCount(menu), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), UMenu::GetItemText(menu, 0, text, sizeof text)), "Ann");
    EXPECT_EQ(UMenu::GetItemCommand(menu, 0), 612u);
    // The item's value is the id of its entry, which ties a chosen item to the book whatever its
    // place in the menu.
    EXPECT_EQ(UMenu::GetItemValue(menu, 0), ann);
    EXPECT_EQ(UMenu::GetItemValue(menu, 1), zed);
    EXPECT_FALSE(UMenu::GetItemFlags(menu, 1) & kMenuItemDisabled);
    UMenu::Dispose(&menu);
}

}  // namespace
