/*
 * Checks how server settings become a binary record and back, and how the address, allow/deny and
 * expiry helpers behind them behave. The record is a 112-byte header followed by sections; the
 * header holds an offset and length for each of six sections, then one presence byte per section
 * and, in its last byte, the tracker count. Record lays such bytes out by hand so that reading can
 * be tested apart from writing, and tests then damage single bytes of it. Settings holds the
 * values plus the tracker and allow/deny lists, which Read fills and Write turns into bytes. Round
 * trips compare whole byte vectors, so a field lost on either side shows up.
 */
#include "client/admin/ServerSettingsRecord.h"

#include <gtest/gtest.h>

#include "ErrorCode.h"
#include "client/admin/AdminRecords.h"
#include "client/admin/ServerPicture.h"
#include "client/admin/TrackerEntry.h"
#include "core/ClockFixture.h"
#include "core/UString.h"
#include "core/UWire.h"
#include "graphics/UColor.h"
#include "graphics/UImage.h"

namespace {

u32 At32(const std::vector<u8>& b, u32 offset) { return UWire::GetU32(b.data() + offset); }

// A record laid out as a server writes it, section by section; tests break it afterwards.
struct Record {
    Bytes general, trackers, allowDeny, greeting, icon;
    u8 trackerCount = 0;
    // One byte per section, in the order of the offset table; the fifth section is never supplied,
    // hence its 0.
    u8 presence[6] = {1, 1, 1, 1, 0, 1};

    static Bytes General(const std::string& name, const std::string& description, const std::string& address,
                         u32 port, u32 flags, u32 speed, u32 mask, u32 history, u32 altPort = 0, u32 filePort = 0) {
        Bytes g;
        // The fixed part is 92 bytes: transfer port at 16, alternate port at 20, history mask at
        // 24, history size at 28, flags at 32, port at 36 and speed at 56. The one-byte text
        // lengths start at 82, and the texts follow at 92 without separators.
        g.Zeros(16).U32(filePort).U32(altPort).U32(mask).U32(history).U32(flags).U32(port).Zeros(16).U32(speed);
        g.Zeros(22).U8(u32(name.size())).U8(u32(description.size())).U8(0).U8(u32(address.size())).Zeros(6);
        return g.Text(name).Text(description).Text(address).Pad4();
    }
    static Bytes AllowDeny(u64 expiry, u16 allow, u16 k1, const std::string& address, const std::string& name,
                           const std::string& comment, const std::string& fourth = "") {
        Bytes e;
        // The fixed part is 28 bytes, ending in the four text lengths. Each length is one byte, so
        // a text may have at most 255.
        e.U64(expiry).Zeros(8).U16(allow).U16(k1).U16(0).U16(0);
        e.U8(u32(address.size())).U8(u32(name.size())).U8(u32(comment.size())).U8(u32(fourth.size()));
        return e.Text(address).Text(name).Text(comment).Text(fourth).Pad4();
    }
    std::vector<u8> Build() const {
        ::Bytes out;
        out.Text("%ZQWSSTG").U16(1).U16(0);
        const ::Bytes* sections[6] = {&general, &trackers, &allowDeny, &greeting, nullptr, &icon};
        // Sections start right after the 112-byte header. The table records the unpadded length
        // while the offset advances by the padded one, so a 9-byte greeting at 224 is followed by
        // a section at 236.
        u32 offset = 112;
        for (const ::Bytes* s : sections) {
            const u32 length = s ? u32(s->size()) : 0;
            out.U32(s ? offset : 0).U32(length);
            offset += (length + 3) & ~3u;
        }
        // Brings the header from 60 to 100 bytes, where the presence bytes start; five more zeros
        // after those put the tracker count at 111.
        out.Zeros(40);
        for (u8 p : presence) out.U8(p);
        out.Zeros(5).U8(trackerCount);
        for (const ::Bytes* s : sections)
            if (s) out.Append(*s).Pad4();
        return out;
    }
};

}  // namespace

TEST(ServerSettingsRecord, WritesTheHeaderAndEverySectionAtItsOffset) {
    Settings s;
    s.values.port = 10701;
    s.values.alternatePort = 0;
    s.values.transferPort = 10702;
    s.values.flags = kSettingsRegisterWithTrackers | kSettingsGreetingEnabled;
    s.values.historyMask = 0x405;
    s.values.historySizeKB = 100;
    s.values.speedLimitOn = 1;
    s.values.speedLimitKB = 5;
    s.values.name = P("Name");
    s.values.description = P("Desc");
    s.values.address = P("  host  ");
    SetServerGreeting(&s.values, reinterpret_cast<const u8*>("Hello"), 5);

    const std::vector<u8> b = s.Write();
    ASSERT_GE(b.size(), 112u);
    EXPECT_EQ(Str(b.data(), 8), "%ZQWSSTG");
    EXPECT_EQ(UWire::GetU16(b.data() + 8), 1);
    EXPECT_EQ(At32(b, 12), 112u);
    // General: 92 + 4 + 4 + "host:10701" = 110, padded to 112.
    EXPECT_EQ(At32(b, 16), 112u);
    EXPECT_EQ(At32(b, 20), 224u);   // trackers and allow/deny are empty, each where the last ended
    EXPECT_EQ(At32(b, 24), 0u);
    EXPECT_EQ(At32(b, 28), 224u);
    EXPECT_EQ(At32(b, 32), 0u);
    EXPECT_EQ(At32(b, 36), 224u);
    // Four zero bytes come before the greeting's text, so "Hello" makes a section of 9 bytes.
    EXPECT_EQ(At32(b, 40), 9u);
    EXPECT_EQ(At32(b, 44), 0u);
    EXPECT_EQ(At32(b, 48), 0u);
    EXPECT_EQ(At32(b, 52), 236u);   // the greeting padded to 4; no icon: an empty section at the end
    EXPECT_EQ(At32(b, 56), 0u);
    EXPECT_EQ(b.size(), 236u);
    EXPECT_EQ(std::vector<u8>(b.begin() + 60, b.begin() + 100), std::vector<u8>(40, 0));
    EXPECT_EQ(std::vector<u8>(b.begin() + 100, b.begin() + 112), (std::vector<u8>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));

    const u8* g = b.data() + 112;
    EXPECT_EQ(UWire::GetU32(g + 16), 10702u);
    EXPECT_EQ(UWire::GetU32(g + 20), 0u);
    EXPECT_EQ(UWire::GetU32(g + 24), 0x405u);
    // Sizes are held in kilobytes but written in bytes: 100 * 1024 here, and 5 * 1024 for the
    // speed limit at 56.
    EXPECT_EQ(UWire::GetU32(g + 28), 102400u);
    EXPECT_EQ(UWire::GetU32(g + 32), 3u);
    EXPECT_EQ(UWire::GetU32(g + 36), 10701u);
    EXPECT_EQ(UWire::GetU32(g + 56), 5120u);
    EXPECT_EQ((std::vector<u8>(g + 82, g + 86)), (std::vector<u8>{4, 4, 0, 10}));
    EXPECT_EQ(Str(g + 92, 18), "NameDeschost:10701");
    EXPECT_EQ(UWire::GetU32(b.data() + 224), 0u);
    EXPECT_EQ(Str(b.data() + 228, 5), "Hello");
}

TEST(ServerSettingsRecord, AppendsThePortToAnAddressWithoutOne) {
    // Port 10700 is the one left off. A colon already in the text keeps the address as it is,
    // blanks around it are trimmed, and an address that is empty after trimming gets no port.
    struct Case {
        const char* text;
        u32 port;
        const char* written;
    } cases[] = {
        {"host", 10700, "host"},
        {"host", 10701, "host:10701"},
        {"  host\t", 10701, "host:10701"},
        {"host:99", 10701, "host:99"},
        {"", 10701, ""},
        {"   ", 10701, ""},
        {"1.2.3.4", 0, "1.2.3.4:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        u8 out[255];
        const u32 n = FormatServerAddress(reinterpret_cast<const u8*>(c.text), u32(std::strlen(c.text)), c.port, out,
                                          sizeof out);
        EXPECT_EQ(Str(out, n), c.written);
    }
    // At most 255 bytes: the port goes whole or not at all.
    const std::string longest(250, 'a');
    u8 out[255];
    // ":10701" would make 256 bytes, one more than fits, so the address comes back alone.
    EXPECT_EQ(FormatServerAddress(reinterpret_cast<const u8*>(longest.data()), 250, 10701, out, sizeof out), 250u);
}

TEST(ServerSettingsRecord, ReadsWhatAServerWrites) {
    Record r;
    // Bit 0x800 lies outside the mask the reader keeps, so 0xFFF is read back as 0x7FF. The speed
    // and the history size are in bytes here and come back divided by 1024.
    r.general = Record::General("Srv", "About", "srv.example:10701", 10701, 2, 5120, 0x7FF | 0x800, 1048576, 0, 10705);
    SPassphraseKey key;
    UEncrypt::MakePassphraseKey(reinterpret_cast<const u8*>("pw"), 2, &key);
    Bytes t;
    // The lengths say one byte of name, one of address, a 32-byte key and one group, so "Tt"
    // splits into the name "T" and the address "t".
    t.Zeros(20).U8(1).U8(0).U8(1).U8(0).U8(32).U8(0).U8(1).Zeros(5).Text("Tt");
    t.Raw(&key, 32).Text("G").Pad4();
    r.trackers = t;
    r.trackerCount = 1;
    // The fourth text "xx" has no counterpart among the values checked below, but its length must
    // still be counted, or the second entry would be read from the wrong place.
    r.allowDeny.Append(Record::AllowDeny(0, 1, 7, "10.0.0.1", "lan", "ok", "xx"))
        .Append(Record::AllowDeny(3300000000000ULL, 0, 0, "1.2.3.4", "", ""));
    r.greeting.U32(0).Text("Welcome");

    Settings s;
    s.Read(r.Build());
    EXPECT_EQ(s.values.flags, kSettingsGreetingEnabled);
    EXPECT_EQ(s.values.port, 10701u);
    EXPECT_EQ(s.values.alternatePort, 0u);
    EXPECT_EQ(s.values.transferPort, 10705u);
    EXPECT_EQ(S(s.values.name), "Srv");
    EXPECT_EQ(S(s.values.description), "About");
    EXPECT_EQ(S(s.values.address), "srv.example:10701");
    EXPECT_TRUE(s.values.speedLimitOn);
    EXPECT_EQ(s.values.speedLimitKB, 5u);
    EXPECT_EQ(s.values.historyMask, 0x7FFu);
    EXPECT_EQ(s.values.historySizeKB, 1024u);
    ASSERT_EQ(s.trackers.Rows(), 1u);
    EXPECT_EQ(S(s.Tracker(0)->displayName), "T");
    EXPECT_EQ(std::memcmp(&s.Tracker(0)->key, &key, 32), 0);
    ASSERT_EQ(s.allowDeny.Rows(), 2u);
    EXPECT_EQ(S(s.Entry(0)->address), "10.0.0.1");
    EXPECT_EQ(S(s.Entry(0)->name), "lan");
    EXPECT_EQ(S(s.Entry(0)->comment), "ok");
    EXPECT_EQ(s.Entry(0)->allow, 1);
    EXPECT_EQ(s.Entry(0)->kept[0], 7);
    EXPECT_EQ(S(s.Entry(0)->expiryText), "-");
    EXPECT_EQ(s.Entry(1)->expiry, 3300000000000ULL);
    EXPECT_EQ(Str(s.values.greeting, s.values.greetingLength), "Welcome");
    // The icon's presence byte is 1 but its section is empty, which must leave no icon rather than
    // fail.
    EXPECT_EQ(s.values.icon, nullptr);
}

TEST(ServerSettingsRecord, RefusesABadHeaderBeforeChangingAnything) {
    Record r;
    r.general = Record::General("Srv", "", "", 10700, 0, 0, 0, 0);
    r.allowDeny = Record::AllowDeny(0, 0, 0, "1.1.1.1", "", "");
    const std::vector<u8> good = r.Build();
    // A record one byte shorter than the header has its own code, 0x1000a; a wrong magic, in
    // either half, or a wrong version gives 0x10008.
    struct Case {
        const char* what;
        size_t at;
        u8 value;
        size_t length;
        u32 code;
    } cases[] = {
        {"111 bytes", 0, '%', 111, 0x1000a},
        {"magic", 0, '#', good.size(), 0x10008},
        {"kind", 4, 'X', good.size(), 0x10008},
        {"version", 9, 2, good.size(), 0x10008},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> b = good;
        b[c.at] = c.value;
        Settings s;
        EXPECT_EQ(ErrorCodeOf([&] { ReadServerSettings(&s.values, b.data(), u32(c.length)); }), c.code);
        // The record holds a name and an allow/deny entry, so anything stored before the header
        // was refused would show here.
        EXPECT_EQ(s.allowDeny.Rows(), 0u);
        EXPECT_EQ(s.values.name.len, 0);
    }
}

TEST(ServerSettingsRecord, SkipsSectionsThatAreAbsentOrOutOfBounds) {
    Record base;
    base.general = Record::General("Srv", "", "", 10700, 0, 0, 0, 0);
    base.allowDeny = Record::AllowDeny(0, 0, 0, "1.1.1.1", "", "");
    base.greeting.U32(0).Text("Hi");
    // Each row damages one place and states which sections must still be read, since a bad section
    // may not take its neighbours with it. A presence byte counts only when it is 1, not merely
    // nonzero. In the wrapping row 112 + 0xFFFFFFF0 comes to 96 in 32 bits, which would pass a
    // plain comparison of the sum with the record's size.
    struct Case {
        const char* what;
        void (*Break)(std::vector<u8>&);
        bool general, allowDeny, greeting;
    } cases[] = {
        {"intact", [](std::vector<u8>&) {}, true, true, true},
        {"presence 2", [](std::vector<u8>& b) { b[100] = 2; }, false, true, true},
        {"presence 0", [](std::vector<u8>& b) { b[102] = 0; }, true, false, true},
        {"offset past the end", [](std::vector<u8>& b) { UWire::PutU32(&b[28], 100000); }, true, false, true},
        {"length past the end", [](std::vector<u8>& b) { UWire::PutU32(&b[40], 100000); }, true, true, false},
        {"offset + length wraps", [](std::vector<u8>& b) { UWire::PutU32(&b[16], 0xFFFFFFF0); }, false, true, true},
        {"general under 92", [](std::vector<u8>& b) { UWire::PutU32(&b[16], 91); }, false, true, true},
        {"texts past the general", [](std::vector<u8>& b) { b[112 + 82] = 200; }, false, true, true},
        {"greeting of 4 bytes", [](std::vector<u8>& b) { UWire::PutU32(&b[40], 4); }, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> b = base.Build();
        c.Break(b);
        Settings s;
        s.Read(b);
        EXPECT_EQ(s.values.name.len != 0, c.general);
        EXPECT_EQ(s.allowDeny.Rows() != 0, c.allowDeny);
        EXPECT_EQ(s.values.greetingLength != 0, c.greeting);
    }
}

TEST(ServerSettingsRecord, EntriesPastTheirSectionEndItQuietly) {
    Record r;
    r.general = Record::General("S", "", "", 10700, 0, 0, 0, 0);
    // Each tracker takes 36 bytes: 32 fixed, one of name and three of padding. After the third the
    // section is used up, so the count of 5 cannot make the reader run on into the next section.
    Bytes t;
    for (const char* name : {"a", "b", "c"}) t.Zeros(20).U8(1).Zeros(11).Text(name).Pad4();
    r.trackers = t;
    r.trackerCount = 5;   // more than there are
    // 27 bytes are one fewer than an entry's fixed part, so the tail cannot be an entry.
    r.allowDeny.Append(Record::AllowDeny(0, 0, 0, "1.1.1.1", "", "")).Zeros(27);   // a short tail
    std::vector<u8> b = r.Build();
    Settings s;
    s.Read(b);
    EXPECT_EQ(s.trackers.Rows(), 3u);
    EXPECT_EQ(s.allowDeny.Rows(), 1u);

    // A count below the entries present reads only that many.
    b[111] = 2;
    Settings fewer;
    fewer.Read(b);
    EXPECT_EQ(fewer.trackers.Rows(), 2u);
}

TEST(ServerSettingsRecord, KilobyteFieldsRoundTripAndRefuseWhatWouldWrap) {
    // A code of 0 means that the write succeeds. The speed is checked only while its limit is on,
    // but the history size is always checked.
    struct Case {
        u8 on;
        u32 speedKB, historyKB;
        u32 code;
    } cases[] = {
        {1, 5, 0, 0},
        {0, 5, 7, 0},
        {1, kMaxSettingsKilobytes, kMaxSettingsKilobytes, 0},
        {1, kMaxSettingsKilobytes + 1, 0, 0x1000b},
        {0, kMaxSettingsKilobytes + 1, 0, 0},   // an unchecked limit is not written
        {0, 0, kMaxSettingsKilobytes + 1, 0x1000b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speedKB << " " << c.historyKB);
        Settings s;
        s.values.speedLimitOn = c.on;
        s.values.speedLimitKB = c.speedKB;
        s.values.historySizeKB = c.historyKB;
        std::vector<u8> b;
        EXPECT_EQ(ErrorCodeOf([&] { b = s.Write(); }), c.code);
        if (c.code) continue;
        // With the limit off, the field is written as 0, so the number of kilobytes is lost and
        // reads back as 0.
        EXPECT_EQ(At32(b, 112 + 56), c.on ? c.speedKB * 1024 : 0);
        Settings back;
        back.Read(b);
        EXPECT_EQ(back.values.speedLimitOn, c.on);
        EXPECT_EQ(back.values.speedLimitKB, c.on ? c.speedKB : 0);
        EXPECT_EQ(back.values.historySizeKB, c.historyKB);
    }
}

TEST(ServerSettingsRecord, ReadBackAndWrittenAgainGivesTheSameBytes) {
    Settings s;
    s.values.port = 10701;
    s.values.alternatePort = 10710;
    s.values.name = P("Name");
    s.values.address = P("host");
    s.values.historyMask = 0x3;
    SetServerGreeting(&s.values, reinterpret_cast<const u8*>("Greeting\rtext"), 13);
    // Added out of order on purpose, as the sorted insert has to place them. The unnamed one shows
    // its address, so the list reads "a", "addr-", "b".
    for (const char* name : {"b", "", "a"}) {
        STrackerEntryItem* t = NewTrackerEntryItem();
        t->address = P(std::string("addr-") + name);
        t->displayName = P(*name ? name : "addr-");
        UEncrypt::MakePassphraseKey(reinterpret_cast<const u8*>(name), u32(std::strlen(name)), &t->key);
        SetTrackerGroups(t, reinterpret_cast<const u8*>("G1\nG2\n"), 6);
        InsertTrackerEntrySorted(s.trackers.list, t);
    }
    // The kept words have to survive the round trip, so one gets a value that would be missed if
    // it were dropped.
    s.AddEntry("one", "1.1.1.1", 1)->kept[2] = 9;
    SetAllowDenyExpiry(s.AddEntry("two", "2.2.2.2", 0), 3300000000000ULL);
    s.AddEntry("three", "3.3.3.3", 0);
    // The user's order: three to the top.
    UListModel::MoveRows(s.allowDeny.list, 0, 2, 1);
    SImagePort* icon = UImage::New(20, 10);
    UImage::FillAll(icon, UColor::Make(10, 20, 30));
    UImage::FillBoxColor(icon, 0, 0, 5, 5, UColor::Make(200, 0, 0));
    SetServerIcon(&s.values, icon);

    const std::vector<u8> first = s.Write();
    // Byte 105 is the icon's presence byte, the sixth from 100.
    EXPECT_EQ(first[105], 1);
    EXPECT_EQ(first[111], 3);
    Settings back;
    back.Read(first);
    ASSERT_EQ(back.allowDeny.Rows(), 3u);
    EXPECT_EQ(S(back.Entry(0)->name), "three");
    EXPECT_EQ(S(back.Entry(1)->name), "one");
    EXPECT_EQ(back.Entry(1)->kept[2], 9);
    EXPECT_EQ(S(back.Entry(2)->name), "two");
    ASSERT_NE(back.values.icon, nullptr);
    EXPECT_EQ(UColor::WithAlpha(UImage::GetPixel(back.values.icon, 1, 1), 0), UColor::Make(200, 0, 0));
    EXPECT_EQ(UColor::WithAlpha(UImage::GetPixel(back.values.icon, 19, 9), 0), UColor::Make(10, 20, 30));
    // Covers what the checks above leave out, such as the tracker keys, groups and order, the
    // expiry and the alternate port.
    EXPECT_EQ(back.Write(), first);
}

TEST(ServerSettingsRecord, GrowsForManyEntriesAndCapsTheTrackerCount) {
    Settings s;
    // The tracker count is a single byte, so only the first 255 of these 300 can be written. All
    // have texts of equal length, which lets the section be checked as 255 times the size of one.
    for (u32 i = 0; i < 300; ++i) {
        STrackerEntryItem* t = NewTrackerEntryItem();
        t->displayName = P(std::string(60, 'a') + std::to_string(1000 + i));
        t->comments = P(std::string(255, 'c'));
        t->address = P(std::string(120, 'h'));
        SetTrackerGroups(t, reinterpret_cast<const u8*>(std::string(300, 'g').data()), 300);
        InsertTrackerEntrySorted(s.trackers.list, t);
    }
    // Allow/deny entries have no count in the header; the section's length alone bounds them, so
    // all 2000 come back.
    for (u32 i = 0; i < 2000; ++i) s.AddEntry("entry", "9.9.9.9", i & 1);
    std::string greeting(70000, 'w');
    SetServerGreeting(&s.values, reinterpret_cast<const u8*>(greeting.data()), u32(greeting.size()));
    EXPECT_EQ(s.values.greetingLength, kServerGreetingMax);

    const std::vector<u8> b = s.Write();
    EXPECT_EQ(b[111], 255);
    EXPECT_EQ(At32(b, 24) , 255 * GetTrackerEntrySize(s.Tracker(0)));
    EXPECT_EQ(At32(b, 32), 2000 * GetAllowDenyEntrySize(s.Entry(0)));
    EXPECT_EQ(At32(b, 40), 4 + kServerGreetingMax);
    // Without an icon its section is empty and starts at the very end, so its offset equals the
    // record's size.
    EXPECT_EQ(At32(b, 52), b.size());
    Settings back;
    back.Read(b);
    EXPECT_EQ(back.trackers.Rows(), 255u);
    EXPECT_EQ(back.allowDeny.Rows(), 2000u);
    EXPECT_EQ(back.values.greetingLength, kServerGreetingMax);
}

TEST(ServerSettingsRecord, RefusesAllowDenyAddressesThatAreNotNumerical) {
    // A null problem means that the address is accepted; an asterisk may stand in for a number.
    struct Case {
        const char* address;
        const char* problem;
    } cases[] = {
        {"135.10.200.14", nullptr},
        {"10.0.*.*", nullptr},
        {"", "You must enter an address."},
        {"  ", "You must enter an address."},
        {"host.example", "Invalid IP address, should be numerical like this:  135.10.200.14"},
        {"1.2.3.\xc3\xa9", "Invalid IP address, should be numerical like this:  135.10.200.14"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const char* got = GetAllowDenyAddressProblem(reinterpret_cast<const u8*>(c.address), u32(std::strlen(c.address)));
        EXPECT_EQ(got ? std::string(got) : "", c.problem ? std::string(c.problem) : "");
    }
}

class AllowDenyExpiry : public ClockTest {};

TEST_F(AllowDenyExpiry, ShowsTheLocalTimeOrADash) {
    // In this POSIX form a negative offset lies east of Greenwich, so local time is UTC plus one
    // hour, without daylight saving.
    SetZone("CET-1");
    // An expiry is in milliseconds since 1900; 2208988800 is the number of seconds from then to
    // 1970.
    SAllowDenyItem* e = NewAllowDenyItem();
    EXPECT_EQ(S(e->expiryText), "-");
    // 2004-07-09 15:04:05 UTC is 16:04 in the zone.
    SetAllowDenyExpiry(e, (1089385445ULL + 2208988800ULL) * 1000);
    EXPECT_EQ(S(e->expiryText), "Fri, 09 Jul 2004, 04:04 PM");
    // This item never joins a list, so the test has to free it.
    FreeAllowDenyItem(&e);
}

TEST_F(AllowDenyExpiry, SavingAnEditAppendsOrUpdatesTheEntry) {
    SetZone("CET-1");
    Settings s;
    auto field = [](const char* t) { return STextField{reinterpret_cast<const u8*>(t), u32(std::strlen(t))}; };
    SAllowDenyEdit edit{};
    edit.address = field(" 10.0.0.9 ");
    edit.comment = field("lab");
    // A null item asks for a new entry. The address is trimmed, and with no name given it serves
    // as the name as well.
    SAllowDenyItem* first = SaveAllowDenyEdit(s.allowDeny.list, nullptr, &edit);
    EXPECT_EQ(S(first->name), "10.0.0.9");
    EXPECT_EQ(S(first->address), "10.0.0.9");
    EXPECT_EQ(first->allow, 0);
    EXPECT_EQ(first->expiry, 0u);
    EXPECT_EQ(S(first->expiryText), "-");

    edit.name = field("second");
    SAllowDenyItem* second = SaveAllowDenyEdit(s.allowDeny.list, nullptr, &edit);
    EXPECT_EQ(s.Entry(1), second);   // new entries go at the end

    edit.allow = true;
    edit.expires = true;
    edit.expiry = field("09 Jul 2004, 04:04 PM");
    EXPECT_EQ(SaveAllowDenyEdit(s.allowDeny.list, first, &edit), first);
    EXPECT_EQ(first->allow, 1);
    // The typed time is local and has no seconds: 16:04 in the zone is 15:04:00 UTC, five seconds
    // less than the time in the test above.
    EXPECT_EQ(first->expiry, (1089385440ULL + 2208988800ULL) * 1000);
    EXPECT_EQ(S(first->expiryText), "Fri, 09 Jul 2004, 04:04 PM");
    EXPECT_EQ(s.allowDeny.Rows(), 2u);

    UListModel::DeleteItem(s.allowDeny.list, first, nullptr);
    // Once the item has left the list, saving to it raises 0x1000c.
    EXPECT_EQ(ErrorCodeOf([&] { SaveAllowDenyEdit(s.allowDeny.list, first, &edit); }), 0x1000cu);
}
