// The settings file against the independent reader and writer of tests/peers: every field of every
// block through both, one table of broken files, the stored keys' secret, failed saves and saves cut
// by kill -9.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "ErrorCode.h"
#include "client/core/AddressBook.h"
#include "client/core/SettingsConstants.h"
#include "client/core/SettingsFile.h"
#include "client/core/StoredKeys.h"
#include "core/TransportConstants.h"
#include "core/UEncrypt.h"
#include "core/UWire.h"
#include "graphics/UColor.h"
#include "peers/SettingsFilePeer.h"
#include "platform/UAppHooks.h"
#include "support/ClientTestEnvironment.h"
#include "tests/client/core/SettingsFixture.h"
#include "ui/palette/UWindowPalette.h"

namespace {

using namespace ZqwSettingsTest;
using stgpeer::Bytes;

// A file that cannot be opened gives an empty result, not an error, because the iterator pair is
// then at its end from the start. A test that expects contents has to notice the empty bytes
// itself.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// Truncates what was there, so a shorter image leaves no tail of a longer one behind. An empty
// vector makes a file of 0 bytes, which one of the broken cases needs.
void WriteBytes(const std::string& path, const Bytes& b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// The length is a single byte and no terminator is stored, so the text may have at most 255
// characters. The capacity of the field is not checked here; callers pass short texts.
void SetText(SPString* s, const char* text) {
    s->len = u8(std::strlen(text));
    std::memcpy(s->text, text, s->len);
}
std::string TextOf(const SPString& s) { return std::string(reinterpret_cast<const char*>(s.text), s.len); }
std::string TextOf(const SEntryText& t) { return std::string(reinterpret_cast<const char*>(t.text), t.length); }

// Byte i is seed + 7 * i modulo 256: seed 1 gives 1, 8, 15 and so on. Two blocks filled with
// different seeds differ at every index, so column blocks that change places on the way through
// the file are noticed.
void Fill(u8* p, u32 n, u8 seed) {
    for (u32 i = 0; i < n; ++i) p[i] = u8(seed + i * 7);
}

// One rectangle for each saved window place, no two alike, so that two places swapped by reader or
// writer cannot pass. The ninth has a negative left edge: it must come back as -18 through the
// 16-bit coordinates of the file.
constexpr SRect kPlaces[] = {{10, 20, 310, 220},  {11, 31, 411, 331}, {12, 42, 512, 442}, {13, 53, 613, 553},
                             {14, 64, 714, 664},  {15, 75, 815, 775}, {16, 86, 916, 886}, {17, 97, 1017, 997},
                             {-18, 108, 218, 408}, {19, 119, 319, 419}, {20, 130, 420, 430}, {21, 141, 521, 441}};

// A user icon of kind 3: three colours, 1024 pixel bytes.
Bytes TestIcon() {
    // The 11 bytes here and the 1024 pixels make 1035 bytes, the icon size that the identity
    // block's expected length counts on. Each pixel is i % 3, so 0 to 2, and stays within the
    // three colours.
    Bytes icon = {3, 2, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    for (u32 i = 0; i < 1024; ++i) icon.push_back(u8(i % 3));
    return icon;
}

// Gives the fields values of their own, so that one lost in the font record shows when the
// flattened bytes are compared. The caller owns the descriptor returned and has to release it.
SFontDesc TestFont(u8 builtin, u16 size) {
    SFontSpec spec{};
    spec.family = UFontDesc::FamilyId(builtin);
    spec.size = size;
    spec.alignment = 4;
    spec.flags = 0x30;
    spec.color = UColor::Make(10, 20, 30);
    spec.color2 = UColor::Make(40, 50, 60);
    spec.themeColorIndex = 7;
    spec.builtinId = builtin;
    spec.styleA = 1;
    spec.styleB = 2;
    spec.extra = 0x55;
    return UFontDesc::New(&spec);
}

// Fonts are compared by their flattened bytes, because two descriptors built separately from the
// same values need not be the same number. The record has to fit into 512 bytes.
Bytes Flat(SFontDesc f) {
    u8 b[512];
    const u32 n = UFontDesc::Flatten(f, b, sizeof b);
    return Bytes(b, b + n);
}

// One address book entry in plain C types, from which both the entry to save and the values
// expected after loading are made.
struct BookEntry {
    const char* name;
    const char* description;
    const char* comment;
    const char* address;
    const char* login;
    const char* password;   // null: the key of no known password (zeros)
    u8 type, label;
    u32 flags, connects;
    u64 lastConnect;
};
// The three entries cover the three kinds of key: one of a real password, one of the empty
// password, and one not known. The checks compare by position, so the order here has to be the
// order in the store.
constexpr BookEntry kBook[] = {
    {"Alpha", "first", "c1", "127.0.0.1:10700", "bob", "secret", 1, 3, 0x96, 12, 3800000000000ULL},
    {"Beta", "", "", "beta.example.net", "", "", 0, 0, 0x16, 0, 0},
    {"Gamma", "tracker", "", "tr.example.net:10800", "x", nullptr, 3, 15, 0x01, 2, 3700000000000ULL},
};

// A null password and an empty one are different things here: null leaves 32 zero bytes, while ""
// goes through the derivation and gives the key that TransportConstants holds as
// kEmptyPassphraseKey.
void KeyOf(const BookEntry& e, u8 key[32]) {
    std::memset(key, 0, 32);
    if (e.password) stgpeer::PasswordKey(e.password, key);
}

// Each call with id 0 adds a new record, so the store ends with three in the order of kBook. The
// entry only points at the texts and at a key that lives for one pass of the loop; the record must
// therefore be complete when the encoder returns.
void AddBook(SClientApp* app) {
    for (const BookEntry& b : kBook) {
        u8 key[32];
        KeyOf(b, key);
        SAddressBookEntry e = {};
        e.name = {reinterpret_cast<const u8*>(b.name), u32(std::strlen(b.name))};
        e.description = {reinterpret_cast<const u8*>(b.description), u32(std::strlen(b.description))};
        e.comment = {reinterpret_cast<const u8*>(b.comment), u32(std::strlen(b.comment))};
        e.address = {reinterpret_cast<const u8*>(b.address), u32(std::strlen(b.address))};
        e.login = {reinterpret_cast<const u8*>(b.login), u32(std::strlen(b.login))};
        e.key = key;
        e.type = b.type;
        e.label = b.label;
        e.flags = b.flags;
        e.connectCount = b.connects;
        e.lastConnect = b.lastConnect;
        EncodeAddressBookRecord(app, 0, &e);
    }
}

// Every field the file keeps, set to a value of its own.
void FillEveryField(SClientApp* app) {
    app->mainWindowLeft = 101;
    app->mainWindowTop = 102;
    // The order is the one of kPlaces. ExpectEveryField and the peer's rectangle list repeat it,
    // so a place added or moved here has to be moved in both of those too.
    SRect* rects[] = {&app->addressBookPlace, &app->transfersPlace,      &app->messagesPlace,
                      &app->newsPlace,        &app->usersPlace,          &app->windowPlaces[0],
                      &app->windowPlaces[1],  &app->windowPlaces[2],     &app->windowPlaces[3],
                      &app->historyWindowPlace, &app->monitorWindowPlace, &app->voiceWindowPlace};
    for (u32 i = 0; i < 12; ++i) *rects[i] = kPlaces[i];
    app->launcherKey = 0x2C;
    app->launcherModifiers = 0x9;
    app->dccPort = 12345;
    app->windowsAtStart = 0x1FF;
    app->newsPaneSize = 140;
    app->monitorRefreshPeriod = 30;
    // All bits of this value lie within the mask 0x003FFC90, the part of the word that the file
    // takes from here. A bit outside the mask would not come back and the equality check after
    // loading would fail.
    app->options = 0x002A4C90;
    // In the file these seven bytes become option bits 0, 1, 2, 3, 5, 6 and 8, so 1, 0, 1, 1, 0,
    // 1, 1 adds 0x1, 0x4, 0x8, 0x40 and 0x100. The mix of ones and zeros shows a byte that lands
    // on its neighbour's bit.
    const u8 bytes[7] = {1, 0, 1, 1, 0, 1, 1};
    std::memcpy(app->optionBytes, bytes, 7);
    app->monitorDetailsShown = 0;
    app->soundVolume = 2048;
    app->filesPaneSize = 150;
    app->trackerPaneSize = 160;
    app->chatPaneSizes[0] = 40;
    app->chatPaneSizes[1] = 120;
    app->messagesPaneSizes[0] = 80;
    app->messagesPaneSizes[1] = 200;
    app->identityFlags = 5;
    SetText(&app->soundListName, "Chimes");
    // The seeds run from 1 to 7 in the order of the columns list in ExpectEveryField, which
    // computes each seed as index + 1. The monitor's block is 64 bytes, the others 32.
    Fill(app->filesColumns, 32, 1);
    Fill(app->historyColumns, 32, 2);
    Fill(app->addressBookColumns, 32, 3);
    Fill(app->trackerColumns[0], 32, 4);
    Fill(app->trackerColumns[1], 32, 5);
    Fill(app->monitorColumns, 64, 6);
    Fill(app->newsColumns, 32, 7);
    app->voiceInputDevice = 7;
    app->voiceOutputDevice = 8;
    app->voiceRate = 22050;
    app->voiceLatency = 250;
    app->voiceSensitivity = 80;
    app->pushToTalkKey = 44;
    app->pushToTalkModifiers = 1;
    app->nameForeground = UColor::Make(1, 2, 3);
    app->nameBackground = UColor::Make(250, 251, 252);
    app->miniIcon = 9;
    const Bytes icon = TestIcon();
    // The bytes and iconLength belong together: only the first iconLength bytes of userIcon count
    // as the icon, so both are set from the same vector.
    std::memcpy(app->userIcon, icon.data(), icon.size());
    app->iconLength = u32(icon.size());
    SetText(&app->userName, "Bob Tester");
    SetText(&app->description, "Testing the settings");
    AddBook(app);
    // The checks look at two things only: the byte at index 16, which must still be 3 after saving
    // and loading, and the length of 116 bytes in the file.
    static const u8 kScheme[116] = {0xB7, 0x1A, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3};
    UAppearance::Restore(app->appearance, kScheme, sizeof kScheme);
    // The byte totals lie above 32 bits with different halves. A total cut to 32 bits on the way
    // would come back as 1, 2 or 3 instead of 0x100000001, 0x200000002 or 0x300000003.
    app->statistics = {11, 12, 13, 0, 0x100000001ULL, 0x200000002ULL, 0x300000003ULL, 0, 3600, 0x5, 0};
    // The application owns its title font, so the old descriptor is released before the field is
    // overwritten; otherwise it would leak.
    UFontDesc::Release(&app->titleFont);
    app->titleFont = TestFont(102, 12);
    app->chatFont = 101;
    app->fileListFont = 103;
    app->userListFont = 104;
    const SRect palette = {500, 40, 600, 60};
    // This position is held by the palette, not by the application object. The test of the saved
    // file therefore looks for it there (left 500, top 40), and ExpectEveryField does not check
    // it.
    UWindowPalette::SetSavedPosition(&palette);
}

// The loaded application holds what FillEveryField set (keys opened when opened is set).
void ExpectEveryField(SClientApp* a, bool opened = true) {
    // Reads the application field by field against the literals of FillEveryField, so a value
    // changed there has to be changed here. An ASSERT that fails ends only this function; the test
    // that called it goes on.
    EXPECT_EQ(a->mainWindowLeft, 101);
    EXPECT_EQ(a->mainWindowTop, 102);
    const SRect* rects[] = {&a->addressBookPlace, &a->transfersPlace,      &a->messagesPlace,
                            &a->newsPlace,        &a->usersPlace,          &a->windowPlaces[0],
                            &a->windowPlaces[1],  &a->windowPlaces[2],     &a->windowPlaces[3],
                            &a->historyWindowPlace, &a->monitorWindowPlace, &a->voiceWindowPlace};
    for (u32 i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rects[i]->left, kPlaces[i].left);
        EXPECT_EQ(rects[i]->top, kPlaces[i].top);
        EXPECT_EQ(rects[i]->right, kPlaces[i].right);
        EXPECT_EQ(rects[i]->bottom, kPlaces[i].bottom);
    }
    EXPECT_EQ(a->launcherKey, 0x2C);
    EXPECT_EQ(a->launcherModifiers, 0x9);
    EXPECT_EQ(a->dccPort, 12345u);
    EXPECT_EQ(a->windowsAtStart, 0x1FFu);
    EXPECT_EQ(a->newsPaneSize, 140);
    EXPECT_EQ(a->monitorRefreshPeriod, 30);
    EXPECT_EQ(a->options, 0x002A4C90u);
    const u8 bytes[7] = {1, 0, 1, 1, 0, 1, 1};
    EXPECT_EQ(std::memcmp(a->optionBytes, bytes, 7), 0);
    EXPECT_EQ(a->monitorDetailsShown, 0);
    EXPECT_EQ(a->soundVolume, 2048);
    EXPECT_EQ(a->filesPaneSize, 150);
    EXPECT_EQ(a->trackerPaneSize, 160);
    EXPECT_EQ(a->chatPaneSizes[0], 40);
    EXPECT_EQ(a->chatPaneSizes[1], 120);
    EXPECT_EQ(a->messagesPaneSizes[0], 80);
    EXPECT_EQ(a->messagesPaneSizes[1], 200);
    EXPECT_EQ(a->identityFlags, 5);
    EXPECT_EQ(TextOf(a->soundListName), "Chimes");
    // Large enough for the biggest block, the monitor's 64 bytes. Fill writes the expected pattern
    // anew for each block, with the block's own size and seed.
    u8 expect[64];
    const std::pair<const u8*, u32> columns[] = {{a->filesColumns, 32},      {a->historyColumns, 32},
                                                 {a->addressBookColumns, 32}, {a->trackerColumns[0], 32},
                                                 {a->trackerColumns[1], 32}, {a->monitorColumns, 64},
                                                 {a->newsColumns, 32}};
    for (u32 i = 0; i < 7; ++i) {
        Fill(expect, columns[i].second, u8(i + 1));
        EXPECT_EQ(std::memcmp(columns[i].first, expect, columns[i].second), 0) << "columns " << i;
    }
    EXPECT_EQ(a->voiceInputDevice, 7u);
    EXPECT_EQ(a->voiceOutputDevice, 8u);
    EXPECT_EQ(a->voiceRate, 22050);
    EXPECT_EQ(a->voiceLatency, 250);
    EXPECT_EQ(a->voiceSensitivity, 80);
    EXPECT_EQ(a->pushToTalkKey, 44);
    EXPECT_EQ(a->pushToTalkModifiers, 1);
    EXPECT_EQ(a->nameForeground, UColor::Make(1, 2, 3));
    EXPECT_EQ(a->nameBackground, UColor::Make(250, 251, 252));
    EXPECT_EQ(a->miniIcon, 9);
    // FillEveryField sets only miniIcon; loading has to set this second field from the same saved
    // value.
    EXPECT_EQ(a->savedMiniIcon, 9);
    const Bytes icon = TestIcon();
    // The length is asserted first, since the comparison below reads as many bytes as the expected
    // icon has.
    ASSERT_EQ(a->iconLength, icon.size());
    EXPECT_EQ(std::memcmp(a->userIcon, icon.data(), icon.size()), 0);
    EXPECT_EQ(TextOf(a->userName), "Bob Tester");
    EXPECT_EQ(TextOf(a->description), "Testing the settings");
    SIdStore* store = GetAddressBookStore(a, nullptr);
    ASSERT_EQ(UIdStore::GetCount(store), 3u);
    for (u32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(kBook[i].name);
        u32 size = 0, id = 0;
        const u8* record = UIdStore::GetDataAt(store, i, &size, &id);
        SAddressBookEntry e;
        ASSERT_TRUE(DecodeAddressBookRecord(record, size, &e));
        EXPECT_EQ(TextOf(e.name), kBook[i].name);
        EXPECT_EQ(TextOf(e.description), kBook[i].description);
        EXPECT_EQ(TextOf(e.comment), kBook[i].comment);
        EXPECT_EQ(TextOf(e.address), kBook[i].address);
        EXPECT_EQ(TextOf(e.login), kBook[i].login);
        EXPECT_EQ(e.type, kBook[i].type);
        EXPECT_EQ(e.label, kBook[i].label);
        EXPECT_EQ(e.flags, kBook[i].flags);
        EXPECT_EQ(e.connectCount, kBook[i].connects);
        EXPECT_EQ(e.lastConnect, kBook[i].lastConnect);
        u8 key[32];
        KeyOf(kBook[i], key);
        // Without the secret a sealed key is expected as 32 zeros, the form of a key not known. A
        // key that is kept plain, such as the one of the empty password, is expected unchanged in
        // both cases.
        if (!opened && !IsKeyKeptPlain(key)) std::memset(key, 0, 32);
        EXPECT_EQ(std::memcmp(e.key, key, 32), 0);
    }
    u32 size = 0;
    // The saved choice is a buffer handed to the caller, and the owner object frees it. Its size
    // is checked before index 16 is read.
    UMemory::Owned<u8> choice(UAppearance::Save(a->appearance, &size));
    ASSERT_GE(size, 17u);
    EXPECT_EQ(choice.get()[16], 3);
    EXPECT_EQ(a->statistics.messagesSent, 11u);
    EXPECT_EQ(a->statistics.filesDownloaded, 12u);
    EXPECT_EQ(a->statistics.filesUploaded, 13u);
    EXPECT_EQ(a->statistics.bytesSent, 0x100000001ULL);
    EXPECT_EQ(a->statistics.bytesDownloaded, 0x200000002ULL);
    EXPECT_EQ(a->statistics.bytesUploaded, 0x300000003ULL);
    EXPECT_EQ(a->statistics.secondsOnline, 3600u);
    EXPECT_EQ(a->statistics.extrasFound, 5u);
    // A second descriptor made from the same values as the saved one. It belongs to this function
    // and is released after the comparison.
    SFontDesc expectTitle = TestFont(102, 12);
    EXPECT_EQ(Flat(a->titleFont), Flat(expectTitle));
    UFontDesc::Release(&expectTitle);
    EXPECT_EQ(a->chatFont, 101u);
    EXPECT_EQ(a->fileListFont, 103u);
    EXPECT_EQ(a->userListFont, 104u);
}

// Two digits a byte, for failure messages. The small buffer holds the two digits and the
// terminator.
std::string Hex(const u8* p, u32 n) {
    std::string s;
    char b[4];
    for (u32 i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

// --- The scramble ---------------------------------------------------------------------------------

TEST(SettingsScramble, KnownAnswerAndTheTailStays) {
    // The first values of the generator from our constants: x1 = seed * multiplier + increment, ...
    u8 image[11] = {};
    // Eleven bytes are two whole words and a tail of three. The first eight start as zeros, so
    // after the exclusive-or they hold the generator's own values, which are compared with the
    // known numbers below.
    image[8] = 0xAB;
    image[10] = 0xCD;
    ScrambleSettings(image, sizeof image);
    EXPECT_EQ(UWire::GetU32(image), 0xE9D55D0Cu);
    EXPECT_EQ(UWire::GetU32(image + 4), 0x412AD735u);
    EXPECT_EQ(image[8], 0xAB);   // a tail shorter than 4 bytes is not changed
    EXPECT_EQ(image[10], 0xCD);
    Bytes peer(image, image + sizeof image);
    stgpeer::Scramble(peer);
    for (u8 b : {peer[0], peer[1], peer[2], peer[3], peer[4], peer[5], peer[6], peer[7]}) EXPECT_EQ(b, 0);
    // Applying the scramble twice restores the bytes, because each call starts the generator from
    // the same seed. Only eight bytes are passed now, and the result shows that the stream does
    // not depend on the image's length.
    ScrambleSettings(image, 8);
    EXPECT_EQ(UWire::GetU32(image), 0u);
}

// --- Round trips -----------------------------------------------------------------------------------

TEST_F(SettingsTest, EveryFieldThroughTheIndependentReaderAndBack) {
    TestApp a;
    FillEveryField(a.get());
    // SaveSettings writes only when this flag is set, and clears it once the file is written.
    a->settingsChanged = 1;
    SaveSettings(a.get());
    EXPECT_EQ(a->settingsChanged, 0);

    // The independent reader sees every field where the format puts it, and opens the keys.
    uint8_t secret[32];
    // Read after the save, because it is the save that seals keys and so needs a secret to exist.
    // The peer opens the keys with this secret.
    ASSERT_TRUE(stgpeer::ReadSecret(config.Path(), secret));
    stgpeer::File f;
    stgpeer::ReadResult r;
    std::string why;
    const Bytes file = ReadBytes(FilePath());
    ASSERT_TRUE(stgpeer::Read(file, &f, &r, &why, secret)) << why;
    // The message is evaluated only when the check fails, that is when the list has a first
    // element to show.
    EXPECT_TRUE(r.skipped.empty()) << r.skipped[0];
    EXPECT_TRUE(r.keysOpened);
    const std::string printed = stgpeer::Print(f);
    EXPECT_NE(printed.find("identity.name \"Bob Tester\""), std::string::npos) << printed;
    // The header takes 128 bytes and the first block 532, so the second begins at 128 + 532 = 660.
    const u32 expectOffsets[] = {128, 660};
    EXPECT_EQ(*f.entries[0].offset, expectOffsets[0]);
    EXPECT_EQ(*f.entries[0].length, 532u);
    EXPECT_EQ(*f.entries[1].offset, expectOffsets[1]);
    // 32 bytes of fixed part, the icon of 1035, a name of 10 and a description of 20 make 1097;
    // rounded up to a multiple of 4 that is 1100. The next block therefore starts at 660 + 1100 =
    // 1760.
    EXPECT_EQ(*f.entries[1].length, (32u + 1035 + 10 + 20 + 3) & ~3u);
    EXPECT_EQ(*f.entries[7].offset, 660 + *f.entries[1].length);
    EXPECT_EQ(*f.entries[8].offset, *f.entries[7].offset + *f.entries[7].length);
    // The blocks do not lie in the order of their numbers: 10 comes before 9. As block 10 is empty
    // here, both have the same offset. Block 11 is the last and has to end exactly at the end of
    // the file.
    EXPECT_EQ(*f.entries[10].offset, *f.entries[8].offset + *f.entries[8].length);
    EXPECT_EQ(*f.entries[10].length, 0u);
    EXPECT_EQ(*f.entries[9].offset, *f.entries[10].offset);
    EXPECT_EQ(*f.entries[9].length, 56u);
    EXPECT_EQ(*f.entries[11].offset, *f.entries[9].offset + 56);
    EXPECT_EQ(*f.entries[11].offset + *f.entries[11].length, file.size());
    const u8 versions[12] = {3, 1, 0, 0, 0, 0, 0, 2, 1, 1, 1, 1};
    for (u32 n = 0; n < 12; ++n) EXPECT_EQ(f.entries[n].version, versions[n]) << n;
    // The bitwise or is 0 only when offset and length are both 0, which is how the table shows a
    // block that is not there.
    for (u32 n = 2; n <= 6; ++n) EXPECT_EQ(*f.entries[n].offset | *f.entries[n].length, 0u) << n;

    const stgpeer::Fixed& x = f.fixed;
    EXPECT_EQ(x.mainLeft, 101);
    EXPECT_EQ(x.mainTop, 102);
    // The same order as kPlaces under the peer's own names. The four windowPlaces are files, chat,
    // tracker and miniMonitor here, so this also pins which index belongs to which window.
    const stgpeer::Rect* peerRects[] = {&x.addressBook, &x.transfers, &x.messages, &x.news, &x.users, &x.files,
                                        &x.chat, &x.tracker, &x.miniMonitor, &x.history, &x.monitor, &x.voice};
    for (u32 i = 0; i < 12; ++i)
        EXPECT_EQ(*peerRects[i], (stgpeer::Rect{i16(kPlaces[i].left), i16(kPlaces[i].top), i16(kPlaces[i].right),
                                                i16(kPlaces[i].bottom)}))
            << i;
    EXPECT_EQ(x.palette.left, 500);
    EXPECT_EQ(x.palette.top, 40);
    EXPECT_EQ(x.dccPort, 12345u);
    // Option bits: the word's masked bits with bits 0, 1, 2, 3, 5, 6, 8 from the bytes, 9 from the monitor.
    EXPECT_EQ(x.optionBits, (0x002A4C90u & 0x003FFC90u) | 0x1 | 0x4 | 0x8 | 0x40 | 0x100);
    EXPECT_EQ(x.messagesDividers[0], 80);
    EXPECT_EQ(x.messagesDividers[1], 200);
    EXPECT_EQ(x.soundList, "Chimes");
    // The first byte of a column block is its seed, and 3 is the seed given to the address book's
    // columns.
    EXPECT_EQ(x.bookColumns[0], 3);
    EXPECT_EQ(x.voiceRate, 22050);
    uint8_t mark[8];
    // The mark is computed from the secret and stored beside the keys. It tells a reader whether
    // the secret it holds is the one the keys were sealed with.
    stgpeer::SecretMark(secret, mark);
    EXPECT_EQ(std::memcmp(x.secretMark, mark, 8), 0);
    EXPECT_EQ(f.identity.name, "Bob Tester");
    EXPECT_EQ(f.identity.icon, TestIcon());
    EXPECT_EQ(f.identity.foreground[1], 1);   // A, R, G, B
    EXPECT_EQ(f.identity.background[3], 252);
    ASSERT_EQ(f.book.entries.size(), 3u);
    uint8_t key[32];
    stgpeer::PasswordKey("secret", key);
    EXPECT_EQ(std::memcmp(f.book.entries[0].second.key, key, 32), 0);
    EXPECT_EQ(f.book.entries[0].second.address, "127.0.0.1:10700");
    EXPECT_EQ(std::memcmp(f.book.entries[1].second.key, TransportConstants::kEmptyPassphraseKey, 32), 0);
    EXPECT_EQ(f.appearance.size(), 116u);
    EXPECT_EQ(f.appearance[16], 3);
    EXPECT_EQ(f.statistics.bytesUploaded, 0x300000003ULL);
    ASSERT_EQ(f.fonts.size(), 6u);
    EXPECT_EQ(f.fonts[4], stgpeer::BuiltinFont(0));
    EXPECT_EQ(f.fonts[1], stgpeer::BuiltinFont(101));

    // The stored key itself is not the key: a copy of the file alone opens nothing.
    stgpeer::File sealed;
    // The same bytes read without the secret: the file must still be readable as a whole, with
    // only the keys left closed.
    ASSERT_TRUE(stgpeer::Read(file, &sealed, &r, &why));
    EXPECT_FALSE(r.keysOpened);
    EXPECT_NE(std::memcmp(sealed.book.entries[0].second.key, key, 32), 0);

    // And the client reads back what it wrote.
    TestApp b;
    // Loaded into a fresh application, so that a field the loader forgets shows as its default and
    // not as a value left from the first one.
    LoadSettings(b.get());
    ExpectEveryField(b.get());
}


TEST_F(SettingsTest, TheIndependentWritersFileReadsBackEveryField) {
    TestApp a;
    // Here the peer produces the file that the client loads. A client that wrote and read a field
    // at the same wrong place would pass its own round trip, but not this one.
    FillEveryField(a.get());
    a->settingsChanged = 1;
    SaveSettings(a.get());
    uint8_t secret[32];
    ASSERT_TRUE(stgpeer::ReadSecret(config.Path(), secret));
    stgpeer::File f;
    stgpeer::ReadResult r;
    std::string why;
    ASSERT_TRUE(stgpeer::Read(ReadBytes(FilePath()), &f, &r, &why, secret)) << why;
    // Written anew by the independent writer from its own model, sealed under the same secret.
    unlink(FilePath().c_str());
    WriteBytes(FilePath(), stgpeer::Write(f, secret));
    TestApp b;
    LoadSettings(b.get());
    ExpectEveryField(b.get());
    // Plain keys (a zero mark) are read as they stand.
    stgpeer::File plain = f;
    // The model holds the keys already opened by the read above. With the mark at zero and no
    // secret given to the writer, the loader has to take them unchanged and not try to open them.
    std::memset(plain.fixed.secretMark, 0, 8);
    WriteBytes(FilePath(), stgpeer::Write(plain));
    TestApp c;
    LoadSettings(c.get());
    ExpectEveryField(c.get());
}

TEST_F(SettingsTest, WritesOnlyWhenChangedAndLoadingClearsTheFlag) {
    TestApp a;
    // Nothing has been marked as changed yet, so this call must not create a file.
    SaveSettings(a.get());
    EXPECT_NE(access(FilePath().c_str(), F_OK), 0);
    MarkSettingsChanged(a.get());
    SaveSettings(a.get());
    EXPECT_EQ(access(FilePath().c_str(), F_OK), 0);
    EXPECT_EQ(a->settingsChanged, 0);
    TestApp b;
    // The flag is set by hand to see that loading clears it. If it stayed set, the next save would
    // write a file though nothing had been changed.
    b->settingsChanged = 1;
    LoadSettings(b.get());
    EXPECT_EQ(b->settingsChanged, 0);
    // Without a file every default stays: a first run.
    unlink(FilePath().c_str());
    TestApp c;
    LoadSettings(c.get());
    EXPECT_EQ(c->userName.len, 0);
    EXPECT_EQ(c->dccPort, kDefaultDccPort);
    EXPECT_EQ(c->windowsAtStart, StartWindow::AddressBook);
}

// --- Broken files -------------------------------------------------------------------------------------

// The generator with other constants, as another program's files would be scrambled.
void ScrambleOther(Bytes& b) {
    u32 x = 12345;
    // The subtraction cannot wrap, since at moves on by 4 only while 4 bytes are left. With 10
    // bytes it stops at 8 and leaves the last two as they are.
    for (size_t at = 0; b.size() - at >= 4; at += 4) {
        x = x * 1103515245u + 12345u;
        UWire::PutU32(b.data() + at, UWire::GetU32(b.data() + at) ^ x);
    }
}

// What a broken file should still give. Each flag says whether that block is loaded or stays at
// its defaults; the numbers are checked only when they are not 0.
struct Expect {
    bool fixed, identity, book, statistics, fonts;
    u32 port = 0;          // 0: not checked
    u32 iconLength = 0;
    u32 nameLength = 0;
    bool keysUnknown = false;
};
constexpr Expect kNothing = {false, false, false, false, false};
constexpr Expect kAll = {true, true, true, true, true};
// For files in which all blocks load but single values are corrected. All(65534, 0, 0), for
// example, expects that port and makes no special demand on the lengths of icon and name.
constexpr Expect All(u32 port, u32 icon, u32 name, bool keysUnknown = false) {
    Expect e = kAll;
    e.port = port;
    e.iconLength = icon;
    e.nameLength = name;
    e.keysUnknown = keysUnknown;
    return e;
}
constexpr Expect Without(bool fixed, bool identity, bool book, bool statistics, bool fonts) {
    return {fixed, identity, book, statistics, fonts};
}

// One kind of damage, applied at one of three stages: to the model before it is built, to the
// built image while offsets and lengths can still be patched, or to the final bytes. Null leaves
// out a stage; without the last one the usual scramble is done.
struct BrokenCase {
    const char* what;
    void (*file)(stgpeer::File&);   // the model changed before writing
    void (*image)(Bytes&);          // the plain image changed before scrambling
    void (*scrambled)(Bytes&);      // the bytes changed instead of scrambling
    Expect expect;
};

void PatchU32(Bytes& b, size_t at, u32 v) { UWire::PutU32(b.data() + at, v); }
// The block table starts at byte 16 with 8 bytes an entry, offset first and length 4 bytes later.
// The length of block 9, for instance, is at 20 + 72 = 92 and its offset at 88.
u32 TableLength(const Bytes& b, u32 n) { return UWire::GetU32(b.data() + 20 + 8 * n); }

// Each case states the smallest loss that is allowed. Damage to the header loses everything,
// damage to one block only that block, and a bad value only itself: port 65534 is kept, while 0
// and 65535 become 10600.
const BrokenCase kBroken[] = {
    {"0 bytes", nullptr, nullptr, [](Bytes& b) { b.clear(); }, kNothing},
    {"127 bytes", nullptr, nullptr, [](Bytes& b) { b.resize(127); }, kNothing},
    {"128 bytes: the header alone", nullptr, nullptr, [](Bytes& b) { b.resize(128); }, kNothing},
    {"scrambled with other constants", nullptr, nullptr,
     [](Bytes& b) {
         // Two layers: the loader's own unscrambling takes off the first, and what remains is
         // still covered by the other generator's values, so the header does not match.
         stgpeer::Scramble(b);
         ScrambleOther(b);
     },
     kNothing},
    {"wrong magic", [](stgpeer::File& f) { f.magic = FourCC("%ZQX"); }, nullptr, nullptr, kNothing},
    {"wrong kind", [](stgpeer::File& f) { f.kind = FourCC("STNH"); }, nullptr, nullptr, kNothing},
    {"format version 1", [](stgpeer::File& f) { f.version = 1; }, nullptr, nullptr, kNothing},
    {"format version 3", [](stgpeer::File& f) { f.version = 3; }, nullptr, nullptr, kNothing},
    {"fixed block version 2", [](stgpeer::File& f) { f.entries[0].version = 2; }, nullptr, nullptr,
     Without(false, true, true, true, true)},
    {"the last block one byte past the end", nullptr, [](Bytes& b) { PatchU32(b, 20 + 8 * 11, TableLength(b, 11) + 1); },
     nullptr, Without(true, true, true, true, false)},
    {"statistics offset + length wrapping", nullptr,
     [](Bytes& b) {
         // In 32 bits 0xFFFFFFF0 + 0x20 is 0x10, which looks as if it were within the file. A
         // bounds check that simply adds the two would accept the block and read far outside the
         // image.
         PatchU32(b, 16 + 8 * 9, 0xFFFFFFF0u);
         PatchU32(b, 20 + 8 * 9, 0x20);
     },
     nullptr, Without(true, true, true, false, true)},
    {"statistics of another version", [](stgpeer::File& f) { f.entries[9].version = 2; }, nullptr, nullptr,
     Without(true, true, true, false, true)},
    {"port 0", [](stgpeer::File& f) { f.fixed.dccPort = 0; }, nullptr, nullptr, All(10600, 0, 0)},
    {"port 65535", [](stgpeer::File& f) { f.fixed.dccPort = 65535; }, nullptr, nullptr, All(10600, 0, 0)},
    {"port 65534", [](stgpeer::File& f) { f.fixed.dccPort = 65534; }, nullptr, nullptr, All(65534, 0, 0)},
    {"icon length 2000",
     [](stgpeer::File& f) {
         // The icon is stretched to 2000 bytes and 1800 of them are expected after loading. The
         // name must still be found with its 5 characters, so the texts are located by the length
         // in the file and not by the shortened one.
         f.identity.icon = TestIcon();
         f.identity.icon.resize(2000, 0x11);
     },
     nullptr, nullptr, All(0, 1800, 5)},
    {"an icon that does not decode", [](stgpeer::File& f) { f.identity.icon = Bytes(600, 9); }, nullptr, nullptr,
     All(0, kDefaultUserIconLength, 5)},
    {"a 70-byte name", [](stgpeer::File& f) { f.identity.name = std::string(70, 'n'); }, nullptr, nullptr,
     All(0, 0, 63)},
    {"identity texts past its end", nullptr, [](Bytes& b) { PatchU32(b, 20 + 8 * 1, 40); }, nullptr,
     Without(true, false, true, true, true)},
    {"a mark that matches no secret", [](stgpeer::File& f) { std::memset(f.fixed.secretMark, 0x5A, 8); }, nullptr,
     nullptr, All(0, 0, 0, true)},
    {"an address book that raises", [](stgpeer::File& f) { f.bookBytes = Bytes(64, 0xEE); }, nullptr, nullptr,
     Without(true, true, false, true, true)},
    {"a font record that raises", [](stgpeer::File& f) { f.fonts = {{'F', 'D', 1, 1, 0, 0, 0, 0}}; }, nullptr, nullptr,
     Without(true, true, true, true, false)},
};

TEST_F(SettingsTest, BrokenFilesLeaveTheirOwnFieldsAtTheDefaults) {
    // The secret the base file's keys are sealed with is the one the client finds.
    u8 secret[kKeySecretSize];
    // Made before the first file is built, because Build seals the keys with it and LoadSettings
    // later has to find the same one in the config home.
    ASSERT_TRUE(MakeKeySecret(secret));
    for (const BrokenCase& c : kBroken) {
        SCOPED_TRACE(c.what);
        // Every case starts from a new model with the same contents, so damage done in one cannot
        // reach the next. The values differ from the defaults, which lets one field stand for its
        // whole block below.
        stgpeer::File f;
        f.fixed.dccPort = 12345;
        f.fixed.volume = 1000;
        f.identity.name = "Carol";
        f.identity.icon = TestIcon();
        stgpeer::Record r;
        r.name = "Server";
        r.address = "127.0.0.1";
        stgpeer::PasswordKey("pw", r.key);
        // The list takes a copy, so the record can be reused for the second entry with another
        // name and key; the address stays the same.
        f.book.entries.emplace_back(1, r);
        r.name = "Open";
        stgpeer::PasswordKey("", r.key);
        f.book.entries.emplace_back(2, r);
        f.book.lastId = 2;
        f.statistics.messagesSent = 77;
        f.fonts[0] = stgpeer::BuiltinFont(101);
        if (c.file) c.file(f);
        // A case that sets a mark of its own is built without the secret, so that its keys carry a
        // mark the client's secret does not match. The others still have a zero mark here and are
        // sealed.
        const bool marked = std::memcmp(f.fixed.secretMark, "\0\0\0\0\0\0\0\0", 8) != 0;
        Bytes b = stgpeer::Build(f, marked ? nullptr : secret);
        if (c.image) c.image(b);
        if (c.scrambled) c.scrambled(b);
        else stgpeer::Scramble(b);
        WriteBytes(FilePath(), b);

        TestApp a;
        LoadSettings(a.get());
        const Expect& e = c.expect;
        // The volume is the witness for the fixed block. Comparing two truth values checks both
        // directions: a block that should load must have loaded, and a refused one must have left
        // no trace.
        EXPECT_EQ(a->soundVolume == 1000, e.fixed);
        if (e.fixed && !e.port) {
            EXPECT_EQ(a->dccPort, 12345u);
        }
        if (e.port) {
            EXPECT_EQ(a->dccPort, e.port);
        }
        if (!e.fixed) {
            EXPECT_EQ(a->dccPort, kDefaultDccPort);
        }
        EXPECT_EQ(a->userName.len != 0, e.identity);
        if (e.nameLength) {
            EXPECT_EQ(a->userName.len, e.nameLength);
        }
        if (e.iconLength) {
            EXPECT_EQ(a->iconLength, e.iconLength);
        }
        // Where the case says nothing about the icon, a loaded identity has to bring the whole
        // icon of the base file.
        if (e.identity && !e.iconLength) {
            EXPECT_EQ(a->iconLength, TestIcon().size());
        }
        if (!e.identity) {
            EXPECT_EQ(a->iconLength, kDefaultUserIconLength);
        }
        EXPECT_EQ(UIdStore::GetCount(GetAddressBookStore(a.get(), nullptr)), e.book ? 2u : 0u);
        if (e.book) {
            u32 size = 0;
            SAddressBookEntry first, second;
            const u8* firstRecord = UIdStore::GetData(a->addressBook, 1, &size, nullptr);
            ASSERT_TRUE(DecodeAddressBookRecord(firstRecord, size, &first));
            const u8* secondRecord = UIdStore::GetData(a->addressBook, 2, &size, nullptr);
            ASSERT_TRUE(DecodeAddressBookRecord(secondRecord, size, &second));
            u8 key[32];
            stgpeer::PasswordKey("pw", key);
            // With a mark that does not match, the key of "pw" is given up and reads as zeros. The
            // second entry's key, that of the empty password, has to survive in every case where
            // the book loads.
            if (e.keysUnknown) std::memset(key, 0, 32);
            EXPECT_EQ(std::memcmp(first.key, key, 32), 0) << Hex(first.key, 32);
            EXPECT_EQ(std::memcmp(second.key, TransportConstants::kEmptyPassphraseKey, 32), 0);
        }
        EXPECT_EQ(a->statistics.messagesSent == 77, e.statistics);
        // The base file has font 101 in the first slot and the default is 100, so the number tells
        // whether the font block was taken.
        EXPECT_EQ(a->titleFont == 101, e.fonts);
        if (!e.fonts) {
            EXPECT_EQ(a->titleFont, 100u);
        }
        // A damaged block is never a reason to lose the others: the start goes on, and an empty
        // book gets the default entry.
        AddDefaultAddressBookEntry(a.get());
        EXPECT_GE(UIdStore::GetCount(a->addressBook), 1u);
    }
}

// --- The stored keys' secret ----------------------------------------------------------------------------

TEST_F(SettingsTest, TheSecretLivesOutsideTheProgramFolderAndACopyAloneAsksForPasswords) {
    TestApp a;
    AddBook(a.get());
    mkdir(config.SecretFolder().c_str(), 0755);   // a folder others may read is closed to them
    MarkSettingsChanged(a.get());
    SaveSettings(a.get());
    EXPECT_EQ(ModeOf(FilePath()), 0600u);
    EXPECT_EQ(ModeOf(config.SecretFolder()), 0700u);
    EXPECT_EQ(ModeOf(stgpeer::SecretPath(config.Path())), 0600u);
    const Bytes file = ReadBytes(FilePath());
    // No byte of the key stands in the file, scrambled or not.
    u8 key[32];
    stgpeer::PasswordKey("secret", key);
    Bytes plain = file;
    // The scramble undoes itself, so this gives the plain image. Without this step the search
    // would only show that the scrambled bytes differ from the key.
    stgpeer::Scramble(plain);
    EXPECT_EQ(std::search(plain.begin(), plain.end(), key, key + 32), plain.end());
    // The first 8 bytes are searched for as well, so a key that stands in the file only in part is
    // found too.
    EXPECT_EQ(std::search(plain.begin(), plain.end(), key, key + 8), plain.end());

    // "ZQW.stg" alone, under another config home: the keys read as not known.
    ZqwUiTest::ProgramFolderInTemp elsewhere;
    // From here on the client looks for its file in the new program folder and for the secret
    // under the new config home. Only the settings file is carried over.
    ConfigHome other;
    WriteBytes(elsewhere / "ZQW.stg", file);
    TestApp b;
    LoadSettings(b.get());
    SIdStore* store = GetAddressBookStore(b.get(), nullptr);
    ASSERT_EQ(UIdStore::GetCount(store), 3u);
    for (u32 i = 0; i < 3; ++i) {
        u32 size = 0;
        SAddressBookEntry e;
        const u8* record = UIdStore::GetDataAt(store, i, &size, nullptr);
        ASSERT_TRUE(DecodeAddressBookRecord(record, size, &e));
        u8 expect[32];
        KeyOf(kBook[i], expect);
        // Only the key of "secret" changes here: it was sealed and turns to zeros. The empty
        // password's key is kept plain, and the unknown one was zeros before.
        if (!IsKeyKeptPlain(expect)) std::memset(expect, 0, 32);
        EXPECT_EQ(std::memcmp(e.key, expect, 32), 0) << kBook[i].name;
    }
    // Saved there, the unknown keys stay unknown and a secret of its own is made.
    MarkSettingsChanged(b.get());
    SaveSettings(b.get());
    EXPECT_EQ(ModeOf(stgpeer::SecretPath(other.Path())), 0600u);
}

TEST_F(SettingsTest, WithoutAPlaceForTheSecretKeysAreSavedAsNotKnown) {
    // A config home that is a file: no folder can be made there.
    const std::string blocked = config / "blocked";
    config.Write("blocked", "x");
    // A folder cannot be created beneath a plain file, so making the secret fails, for root as
    // well. The save itself must still succeed.
    setenv("XDG_CONFIG_HOME", blocked.c_str(), 1);
    TestApp a;
    AddBook(a.get());
    MarkSettingsChanged(a.get());
    SaveSettings(a.get());
    stgpeer::File f;
    stgpeer::ReadResult r;
    std::string why;
    ASSERT_TRUE(stgpeer::Read(ReadBytes(FilePath()), &f, &r, &why)) << why;
    const u8 zeros[32] = {};
    EXPECT_EQ(std::memcmp(f.book.entries[0].second.key, zeros, 32), 0);
    EXPECT_EQ(std::memcmp(f.book.entries[1].second.key, TransportConstants::kEmptyPassphraseKey, 32), 0);
    // No secret was used, so the mark stays zero. The key of "secret" was replaced by zeros above
    // and not written in the open.
    EXPECT_EQ(std::memcmp(f.fixed.secretMark, zeros, 8), 0);
}

// --- Failed and cut saves --------------------------------------------------------------------------------

// Runs body in a child that may not write the program folder (as root: the user nobody); its exit
// status, and what it wrote to standard error.
int AsUnprivilegedChild(const std::string& folder, std::string* errors, int (*body)()) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    // Root is not held back by permission bits, so a child of root changes its user instead. For
    // any other user the folder is made read-only until the child has ended.
    const bool root = geteuid() == 0;
    if (!root) chmod(folder.c_str(), 0500);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        dup2(pipeFds[1], 2);
        // The group has to go first: once the user has been given up, the process may no longer
        // change its group. Status 90 keeps this failure apart from the body's own results.
        if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
        // Leaves without the parent's exit handlers and destructors, which would otherwise run a
        // second time in the child and could remove the test's folders.
        _exit(body());
    }
    // The read loop ends only when no writer is left, so the parent's copy of the write end has to
    // be closed first. The child is waited for after that, so it cannot hang on a full pipe.
    close(pipeFds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) errors->append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!root) chmod(folder.c_str(), 0700);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Carries the application into the child's body. The fork gives the child its own copy of the
// memory, so what it changes there does not reach the parent.
SClientApp* gChildApp = nullptr;

TEST_F(SettingsTest, ASaveThatCannotWriteKeepsTheOldFileAndQuittingSaysSo) {
    TestApp a;
    SetText(&a->userName, "Old");
    MarkSettingsChanged(a.get());
    SaveSettings(a.get());
    const Bytes old = ReadBytes(FilePath());
    // Lets the other user enter and read the folder but not write to it, which is the failure
    // wanted in a run as root.
    chmod(folder.Path().c_str(), 0755);
    SetText(&a->userName, "New");
    gChildApp = a.get();
    std::string errors;
    // Each step has its own exit status: 1 for a wrong error code, 2 for a flag that was cleared
    // although nothing was saved, 3 when quitting did not go through. So the status alone tells
    // where the child stopped.
    const int code = AsUnprivilegedChild(folder.Path(), &errors, [] {
        MarkSettingsChanged(gChildApp);
        const u32 raised = ErrorCodeOf([] { SaveSettings(gChildApp); });
        if (raised != 0x10014) return 1;
        if (gChildApp->settingsChanged != 1) return 2;   // still to be written
        // The flag is still set, so quitting tries to save once more and fails again. That has to
        // give exactly one line on standard error and must not prevent the end of the program.
        QuitNow(gChildApp);
        return UAppHooks::GetQuitFlag() ? 0 : 3;
    });
    EXPECT_EQ(code, 0) << errors;
    EXPECT_EQ(ReadBytes(FilePath()), old);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find("The settings were not saved: "), std::string::npos) << errors;
}

// Saves without end, each image one generation: every record's count and the message statistic hold
// the generation number.
[[noreturn]] void SaveGenerations(SClientApp* app, u32 first) {
    // The count is written straight into the stored records, which avoids encoding 5000 entries
    // anew for each save. Since all counts and the statistic carry the same g, a file mixed from
    // two saves gives itself away. The loop ends only when the process is killed.
    for (u32 g = first;; ++g) {
        app->statistics.messagesSent = g;
        for (u32 i = 0, n = UIdStore::GetCount(app->addressBook); i < n; ++i) {
            u32 size = 0;
            u8* record = UIdStore::GetDataAt(app->addressBook, i, &size, nullptr);
            UWire::PutU32(record + AddressBookRecord::kConnectCount, g);
        }
        MarkSettingsChanged(app);
        SaveSettings(app);
    }
}

TEST_F(SettingsTest, KillNineDuringSavesOfABigBookLeavesTheOldOrTheNewFile) {
    TestApp a;
    SetText(&a->userName, "Killer");
    for (u32 i = 0; i < 5000; ++i) {
        const std::string name = "Entry " + std::to_string(i);
        u8 key[32];
        stgpeer::PasswordKey("pw" + std::to_string(i % 7), key);
        SAddressBookEntry e = {};
        e.name = {reinterpret_cast<const u8*>(name.data()), u32(name.size())};
        e.address = {reinterpret_cast<const u8*>("127.0.0.1"), 9};
        e.key = key;
        e.type = AddressType::Server;
        EncodeAddressBookRecord(a.get(), 0, &e);
    }
    // Kills land anywhere in up to three saves' time, however fast this machine saves.
    const auto started = std::chrono::steady_clock::now();
    // This first save is timed, and it also puts a complete file in place, so that even a kill
    // before the child's first save finds something to load.
    MarkSettingsChanged(a.get());
    SaveSettings(a.get());
    const auto once = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    // A save of 4000 microseconds gives a span of 12000, so the kill falls between 0 and 11999.
    // The lower limit of 3000 keeps the span useful when a save is very quick.
    const u32 span = u32(std::max<long>(3 * once.count(), 3000));
    // A fixed start value gives the same sequence of random numbers in every run; the delays still
    // follow the measured span.
    std::mt19937 random(20240607);
    u32 seen = 0;
    for (u32 round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const pid_t pid = fork();
        // The child counts on from the last generation found on disk, so the numbers only grow
        // from round to round. Its changes stay in its own copy of the application.
        if (pid == 0) SaveGenerations(a.get(), seen + 1);
        usleep(useconds_t(random() % span));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // The child must have been ended by the kill. A normal exit would mean that it stopped by
        // itself and the round proved nothing.
        ASSERT_TRUE(WIFSIGNALED(status));

        TestApp b;
        LoadSettings(b.get());
        ASSERT_EQ(TextOf(b->userName), "Killer");
        ASSERT_EQ(UIdStore::GetCount(GetAddressBookStore(b.get(), nullptr)), 5000u);
        const u32 generation = b->statistics.messagesSent;
        // Equal to seen when the kill came before a new file had replaced the old one, greater
        // when at least one save was completed. A smaller number would mean that an older file had
        // come back.
        EXPECT_GE(generation, seen);
        // Looks at the eleven records 0, 499 and so on up to 4990, which reach from the start of
        // the book to its end. A file whose later part belongs to another save would show a
        // different count there.
        for (u32 i = 0; i < 5000; i += 499) {
            u32 size = 0;
            SAddressBookEntry e;
            const u8* record = UIdStore::GetDataAt(b->addressBook, i, &size, nullptr);
            ASSERT_TRUE(DecodeAddressBookRecord(record, size, &e));
            EXPECT_EQ(e.connectCount, generation);
            u8 key[32];
            stgpeer::PasswordKey("pw" + std::to_string(i % 7), key);
            EXPECT_EQ(std::memcmp(e.key, key, 32), 0);
        }
        seen = generation;
        // The modes are checked after each kill, since a save that was cut short must not leave
        // the file, the secret or their folders open to others.
        EXPECT_EQ(ModeOf(FilePath()), 0600u);
        EXPECT_EQ(ModeOf(config.SecretFolder()), 0700u);
        EXPECT_EQ(ModeOf(stgpeer::SecretPath(config.Path())), 0600u);
        EXPECT_EQ(ModeOf(folder.Path()), 0700u);
    }
    // At least one of the 40 children has to have finished a save; otherwise only the first file
    // would have been read again and again.
    EXPECT_GT(seen, 0u);
}

}  // namespace
