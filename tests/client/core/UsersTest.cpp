// User records without a display: the wire record and its cuts, a "User List" read record by
// record, the server's user array with its id index (first match, duplicates, purging), reference
// counts, what departing does to a record, and the hue walk of the colour animation.
#include "client/core/Users.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ErrorCode.h"
#include "UserWire.h"
#include "client/core/ColourCycle.h"
#include "client/core/Connections.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "graphics/UColor.h"

namespace {

using ZqwUserTest::OneColourIcon;
using ZqwUserTest::UserList;
using ZqwUserTest::Wire;
using ZqwUserTest::WireUser;

// Follows user records through their life in memory: wire bytes are read into records, found by
// id, changed, marked as departed, purged and released. Most cases build their bytes with the
// helpers of UserWire.h and parse them into a Server, which pairs a connection with its user array
// and disposes of the array at the end. Two cases compare the global block count before and after,
// so everything they allocate must be released before the second count. The last case needs no
// records and steps a colour around the hue circle.
u32 Blocks() {
    u32 n = 0;
    UMemory::GetBlockCount(&n);
    return n;
}

// Goes by the stored length, so a wrong length shows up as a wrong string.
std::string Text(const SPString& s) { return std::string(reinterpret_cast<const char*>(s.text), s.len); }

// A server connection's users, taken apart at the end.
struct Server {
    SConnRecord record = {};
    SServerUsers users = {};
    Server() {
        record.kind = ConnectionKind::Server;
        record.id = 7;
    }
    ~Server() { DisposeServerUsers(&users); }
    // Sends the user through the real parser, so the record enters both the array and the id
    // index. The array holds the one reference; a caller who needs the record beyond its removal
    // must retain it, as ReleasingDetachesAndKeepsRecordsOthersHold does.
    SUserRecord* Add(u32 id, const std::string& name = "u") {
        WireUser w;
        w.id = id;
        w.name = name;
        const std::vector<u8> b = Wire(w);
        SUserRecord* user = nullptr;
        EXPECT_EQ(ParseUserRecord(&record, &users, b.data(), u32(b.size()), &user), b.size());
        return user;
    }
};

TEST(UserWire, RecordLengthsAndRefusals) {
    WireUser w;
    w.icon = {9, 9, 9};
    w.extra = {1, 2};
    w.name = "Alice";
    w.status = "here";
    const std::vector<u8> good = Wire(w);
    ASSERT_EQ(good.size(), 28u + 3 + 2 + 5 + 4);
    struct Case {
        const char* what;
        u32 length;            // of the bytes given
        int patch;             // header byte changed, -1 none
        u8 value;
        bool ok;
    };
    // The patched bytes are length fields of the header. The status length of 5 is the tightest
    // case: it claims 43 bytes where 42 are given.
    const Case cases[] = {
        {"whole", u32(good.size()), -1, 0, true},
        {"with bytes after it", u32(good.size()), -1, 0, true},
        {"one byte short", u32(good.size() - 1), -1, 0, false},
        {"header only", 27, -1, 0, false},
        {"icon length past the end", u32(good.size()), 13, 200, false},
        {"extra past the end", u32(good.size()), 24, 255, false},
        {"status past the end", u32(good.size()), 26, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> b = good;
        // The buffer goes on for 8 bytes beyond the record, so a refusal has to come from the
        // length passed in and not from where the memory ends.
        b.resize(good.size() + 8, 0xAA);
        if (c.patch >= 0) b[size_t(c.patch)] = c.value;
        SWireUser out = {};
        ASSERT_EQ(ReadWireUser(b.data(), c.length, &out), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(out.length, good.size());
        EXPECT_EQ(out.iconLength, 3);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.name), out.nameLength), "Alice");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.status), out.statusLength), "here");
    }
}

TEST(UserWire, FieldsBecomeTheRecord) {
    WireUser w;
    // The four bytes of the id differ, so a wrong byte order can't go unnoticed. The nine colour
    // bytes below are distinct for the same reason.
    w.id = 0x01020304;
    w.miniIcon = 5;
    w.flags = 0x86;
    w.text[0] = 1, w.text[1] = 2, w.text[2] = 3;
    w.back[0] = 4, w.back[1] = 5, w.back[2] = 6;
    w.strip[0] = 7, w.strip[1] = 8, w.strip[2] = 9;
    w.icon = OneColourIcon(10, 20, 30);
    w.name = "Bob";
    w.status = "busy";
    const std::vector<u8> b = Wire(w);
    Server s;
    SUserRecord* user = nullptr;
    ASSERT_EQ(ParseUserRecord(&s.record, &s.users, b.data(), u32(b.size()), &user), b.size());
    EXPECT_EQ(user->userId, 0x01020304u);
    EXPECT_EQ(user->connection, &s.record);
    EXPECT_EQ(user->references, 1u);
    EXPECT_EQ(user->miniIcon, 5);
    EXPECT_EQ(user->flags, 0x86);
    EXPECT_EQ(user->textColour, UColor::Make(1, 2, 3));
    EXPECT_EQ(user->backColour, UColor::Make(4, 5, 6));
    EXPECT_EQ(user->stripColour, UColor::Make(7, 8, 9));
    EXPECT_EQ(Text(user->name), "Bob");
    EXPECT_EQ(Text(user->status), "busy");
    ASSERT_TRUE(HasUserIcon(user));
    EXPECT_EQ(user->icon.colors[0], UColor::Make(10, 20, 30));
    // Parsing has also entered the record under its id; no separate step is needed before it can
    // be found.
    EXPECT_EQ(FindServerUser(&s.users, 0x01020304), user);
}

TEST(UserWire, TextsAreCutOnCharacters) {
    const std::string e = "\xC3\xA9";   // two bytes
    struct Case {
        std::string name, status;
        size_t nameKept, statusKept;
    };
    // The limits are 63 bytes for a name and 127 for a status, and a character that would straddle
    // the limit is dropped whole. 62 letters and a two-byte character make 64 bytes and keep 62,
    // while 61 letters and the same character make exactly 63 and lose nothing.
    const Case cases[] = {
        {std::string(70, 'n'), "", 63, 0},
        {std::string(62, 'n') + e, "", 62, 0},
        {std::string(61, 'n') + e, "", 63, 0},
        {"n", std::string(130, 's'), 1, 127},
        {"n", std::string(126, 's') + e, 1, 126},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        WireUser w;
        w.name = c.name;
        w.status = c.status;
        const std::vector<u8> b = Wire(w);
        Server s;
        SUserRecord* user = nullptr;
        // The parser answers the record's length on the wire even when it shortens a text,
        // otherwise the next record of a list would be looked for in the wrong place.
        ASSERT_EQ(ParseUserRecord(&s.record, &s.users, b.data(), u32(b.size()), &user), b.size());
        EXPECT_EQ(Text(user->name), c.name.substr(0, c.nameKept));
        EXPECT_EQ(Text(user->status), c.status.substr(0, c.statusKept));
    }
}

TEST(UserWire, AUserListIsReadAtPaddedOffsets) {
    // Records of 41, 44 and 30 bytes start at 0, 44 and 88.
    std::vector<WireUser> users(3);
    users[0].id = 1, users[0].name = "Alice", users[0].status = "12345678";   // 28 + 13
    users[1].id = 2, users[1].name = "Bobby", users[1].status = std::string(11, 'b');   // 28 + 16
    users[2].id = 3, users[2].name = "Cy";                                     // 28 + 2
    const std::vector<u8> list = UserList(users);
    ASSERT_EQ(Wire(users[0]).size(), 41u);
    ASSERT_EQ(Wire(users[1]).size(), 44u);
    ASSERT_EQ(Wire(users[2]).size(), 30u);
    ASSERT_EQ(list.size(), 44u + 44 + 32);
    // Byte 3 of a record is the low byte of its id, so these two lines confirm where the second
    // and third records start.
    EXPECT_EQ(list[44 + 3], 2);
    EXPECT_EQ(list[88 + 3], 3);
    Server s;
    EXPECT_EQ(ParseUserList(&s.record, &s.users, list.data(), u32(list.size())), 3u);
    ASSERT_EQ(CountServerUsers(&s.users), 3u);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(GetServerUser(&s.users, i)->userId, i + 1);
    // The last record needs no padding, and a bad record ends the list with the ones before it kept.
    Server t;
    std::vector<u8> cut = list;
    // The third record is 30 bytes long and gets 29 here, so it is refused. The call below gives
    // it exactly 30, without the two bytes of padding.
    cut.resize(88 + 29);
    EXPECT_EQ(ParseUserList(&t.record, &t.users, cut.data(), u32(cut.size())), 2u);
    Server u;
    EXPECT_EQ(ParseUserList(&u.record, &u.users, list.data(), 88 + 30), 3u);
}

TEST(ServerUsers, FindAnswersTheFirstOfAnIdAsUsersComeAndGo) {
    // The index against a plain model of the array, through adds, takes and purges with duplicates.
    Server s;
    std::vector<SUserRecord*> model;
    // A fixed seed makes each run take the same steps, so a failure can be repeated.
    std::mt19937 random(5);
    u32 found = 0;
    // The rule the index has to reproduce: of several records with one id, the one added earliest
    // answers.
    const auto first = [&](u32 id) -> SUserRecord* {
        for (SUserRecord* u : model)
            if (u->userId == id) return u;
        return nullptr;
    };
    for (int step = 0; step < 3000; ++step) {
        const u32 action = random() % 10;
        // Six steps in ten add, three take and one purges. An empty model always adds, since the
        // other branches could not pick a record from it. 200 possible ids over 3000 steps make
        // duplicates common.
        if (action < 6 || model.empty()) {
            model.push_back(s.Add(random() % 200 + 1));
        } else if (action < 9) {
            SUserRecord* gone = model[random() % model.size()];
            model.erase(std::find(model.begin(), model.end(), gone));
            // Taking goes by the record and not by its id, so it can remove a later duplicate
            // while the first stays. The reference passes to the caller, who releases it on the
            // next line.
            ASSERT_TRUE(TakeServerUser(&s.users, gone));
            ReleaseUserRecord(&gone);
        } else {
            // The marks are set and purged within one step, so the lookups below never meet a
            // departed record in the model.
            for (SUserRecord* u : model) u->departed = random() % 3 == 0;
            std::vector<SUserRecord*> expected;
            for (auto it = model.rbegin(); it != model.rend(); ++it)
                if ((*it)->departed) expected.push_back(*it);
            std::vector<SUserRecord*> removed;
            PurgeDepartedServerUsers(
                &s.users, [](void* c, SUserRecord* u) { static_cast<std::vector<SUserRecord*>*>(c)->push_back(u); },
                &removed);
            ASSERT_EQ(removed, expected);   // last to first
            // Compares addresses and leaves the records alone, because the purge may already have
            // freed them.
            model.erase(std::remove_if(model.begin(), model.end(), [&](SUserRecord* u) {
                            return std::find(expected.begin(), expected.end(), u) != expected.end();
                        }),
                        model.end());
        }
        ASSERT_EQ(CountServerUsers(&s.users), model.size());
        // Every seventh id from 1 to 197 makes 29 lookups a step, enough to reach ids with no, one
        // or several records without trying all 200.
        for (u32 id = 1; id <= 200; id += 7) {
            ASSERT_EQ(FindServerUser(&s.users, id), first(id)) << "id " << id;
            found += first(id) != nullptr;
        }
    }
    for (u32 i = 0; i < model.size(); ++i) ASSERT_EQ(GetServerUser(&s.users, i), model[i]);
    // Without this the comparisons could all have been null against null and proved nothing.
    EXPECT_GT(found, 1000u);
}

TEST(ServerUsers, AUserBackBeforeThePurgeIsAUserOfItsOwn) {
    Server s;
    SUserRecord* twin = s.Add(5, "twin");
    SUserRecord* gone = s.Add(5, "gone");   // a duplicate id: the first record answers
    EXPECT_EQ(FindServerUser(&s.users, 5), twin);
    // Departing takes the record out of the id lookup but leaves it in the array, so the next
    // record with the same id answers.
    DepartServerUser(&s.users, twin, &s.record.name, false);
    EXPECT_EQ(s.users.holdsDeparted, 1);
    EXPECT_EQ(FindServerUser(&s.users, 5), gone);
    DepartServerUser(&s.users, gone, &s.record.name, false);
    EXPECT_EQ(FindServerUser(&s.users, 5), nullptr);
    SUserRecord* back = s.Add(5, "back");
    EXPECT_EQ(FindServerUser(&s.users, 5), back);
    // The two departed records still count until the purge; lookup and count differ in this.
    EXPECT_EQ(CountServerUsers(&s.users), 3u);
    EXPECT_EQ(PurgeDepartedServerUsers(&s.users, nullptr, nullptr), 2u);
    EXPECT_EQ(s.users.holdsDeparted, 0);
    EXPECT_EQ(FindServerUser(&s.users, 5), back);
    // The purge closes the gaps, so the survivor moves from index 2 to index 0.
    EXPECT_EQ(GetServerUser(&s.users, 0), back);
}

TEST(ServerUsers, ReleasingDetachesAndKeepsRecordsOthersHold) {
    const u32 before = Blocks();
    {
        Server s;
        // Two references now exist, the array's and this one. Releasing the array's users drops
        // the first, which is why a single one is left below.
        SUserRecord* held = RetainUserRecord(s.Add(1));
        s.Add(2);
        s.Add(3);
        const SPString name = UString::Literal("Home");
        ReleaseServerUsers(&s.users, &name);
        EXPECT_EQ(CountServerUsers(&s.users), 0u);
        EXPECT_EQ(FindServerUser(&s.users, 1), nullptr);
        // The record may outlive its connection, so the pointer to it is cleared and the server's
        // name is kept in the record instead.
        EXPECT_EQ(held->connection, nullptr);
        EXPECT_EQ(Text(held->serverName), "Home");
        EXPECT_EQ(held->references, 1u);
        ReleaseUserRecord(&held);
        EXPECT_EQ(held, nullptr);
        // The emptied array can be used again, and this record is left for the destructor to free
        // before the blocks are counted.
        s.Add(4);
    }
    EXPECT_EQ(Blocks(), before);
}

TEST(UserRecord, ReferencesAndChecks) {
    const u32 before = Blocks();
    SUserRecord* user = NewUserRecord();
    EXPECT_EQ(user->kind, kUserRecordKind);
    // The icon points at arrays inside the record itself, so a plain copy of the struct would
    // still refer to the pixels and colours of the old one.
    EXPECT_EQ(user->icon.pixels, user->iconPixels);
    EXPECT_EQ(user->icon.colors, user->iconColours);
    EXPECT_FALSE(HasUserIcon(user));
    SUserRecord* second = RetainUserRecord(user);
    // Gives the record a block of its own, which the last release must free as well for the count
    // to come out even.
    UArray::AppendBytes(&user->messages, "hello", 5);
    ReleaseUserRecord(&second);
    EXPECT_EQ(user->references, 1u);
    ReleaseUserRecord(&user);
    EXPECT_EQ(Blocks(), before);
    // Releasing a null pointer does nothing, whereas retaining one raises InvalidObject, as the
    // last line of this case shows.
    SUserRecord* none = nullptr;
    ReleaseUserRecord(&none);
    u32 notAUser[4] = {1236, 1, 0, 0};
    EXPECT_EQ(ErrorCodeOf([&] { CheckUser(notAUser); }), ErrCode::InvalidObject);
    EXPECT_EQ(ErrorCodeOf([&] { RetainUserRecord(nullptr); }), ErrCode::InvalidObject);
}

TEST(UserRecord, ChangingKeepsAnIconThatIsEmptyOrBad) {
    Server s;
    SUserRecord* user = s.Add(1, "Old");
    WireUser w;
    w.id = 1;
    w.name = "Old";
    w.status = "";
    w.icon = OneColourIcon(1, 2, 3);
    std::vector<u8> b = Wire(w);
    SWireUser wire;
    ASSERT_TRUE(ReadWireUser(b.data(), u32(b.size()), &wire));
    // Both start as true, so the false expected below must have been written by the call.
    bool nameChanged = true, statusChanged = true;
    ApplyWireUser(user, &wire, &nameChanged, &statusChanged);
    EXPECT_FALSE(nameChanged);
    EXPECT_FALSE(statusChanged);
    EXPECT_EQ(user->iconColours[0], UColor::Make(1, 2, 3));
    struct Case {
        const char* what;
        std::vector<u8> icon;
        std::string name, status;
        bool nameChanged, statusChanged;
    };
    // The cases run in order on one record, so each flag compares with what the case before left
    // behind. The second reports no new name because the first already set "New", and the third no
    // new status because "away" is already there.
    const Case cases[] = {
        {"no icon", {}, "New", "", true, false},
        {"kind 5", {5, 0, 9, 9, 9}, "New", "away", false, true},
        {"short icon", std::vector<u8>(100, 1), "Newer", "away", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.icon = c.icon;
        w.name = c.name;
        w.status = c.status;
        b = Wire(w);
        ASSERT_TRUE(ReadWireUser(b.data(), u32(b.size()), &wire));
        ApplyWireUser(user, &wire, &nameChanged, &statusChanged);
        EXPECT_EQ(nameChanged, c.nameChanged);
        EXPECT_EQ(statusChanged, c.statusChanged);
        // The colour from the first good icon survives a missing icon, an unknown kind and one
        // that is too short, while the texts of the same update are still taken over.
        EXPECT_EQ(user->iconColours[0], UColor::Make(1, 2, 3));
        EXPECT_TRUE(HasUserIcon(user));
    }
}

TEST(UserRecord, DepartingGreysTheRecord) {
    for (const bool descended : {false, true}) {
        Server s;
        SUserRecord* user = s.Add(1, "Dee");
        WireUser w;
        w.icon = OneColourIcon(0, 64, 255);
        w.flags = 0x06;
        w.status = "working";
        w.miniIcon = 7;
        const std::vector<u8> b = Wire(w);
        SWireUser wire;
        ASSERT_TRUE(ReadWireUser(b.data(), u32(b.size()), &wire));
        // Null is accepted for both flags when the caller has no use for them.
        ApplyWireUser(user, &wire, nullptr, nullptr);
        const SPString server = UString::Literal("The Server");
        MarkUserDeparted(user, &server, descended);
        EXPECT_EQ(user->connection, nullptr);
        EXPECT_EQ(Text(user->serverName), "The Server");
        EXPECT_EQ(user->flags, 0x02);
        EXPECT_EQ(user->backColour, UColor::Make(0xEE, 0xEE, 0xEE));
        EXPECT_EQ(user->stripColour, UColor::Make(0xEE, 0xEE, 0xEE));
        EXPECT_EQ(user->textColour, UColor::Make(0x99, 0x99, 0x99));
        EXPECT_EQ(user->miniIcon, 2);
        EXPECT_EQ(Text(user->status), descended ? "(descended)" : "(departed)");
        EXPECT_EQ(user->departed, 1);
        // Halfway to white twice: 0 -> 128 -> 192, 64 -> 160 -> 208, 255 stays.
        EXPECT_EQ(user->iconColours[0], UColor::Make(192, 208, 255));
        // The icon uses one colour, and the fading stops there. If this unused entry were faded
        // too, it would read 192, 192, 192.
        EXPECT_EQ(user->iconColours[1], 0u);
    }
}

TEST(ColourCycle, TheWalkFromRedVisitsEveryCornerAndComesBack) {
    const SColor corners[] = {UColor::Make(255, 255, 0), UColor::Make(0, 255, 0), UColor::Make(0, 255, 255),
                              UColor::Make(0, 0, 255),   UColor::Make(255, 0, 255), UColor::Make(255, 0, 0)};
    SColor c = UColor::Make(255, 0, 0);
    u32 next = 0, steps = 0;
    // The limit on steps ends the loop if the walk misses a corner; the two checks after it then
    // fail instead of the test hanging.
    while (next < 6 && steps < 1000) {
        // A step that would pass 255 stops there: seven steps of 32 reach 224 and the eighth gives
        // 255, not 256. The corners are therefore hit exactly, which the comparison below relies
        // on.
        c = NextTintColour(c, 32);
        ++steps;
        ASSERT_EQ(UColor::Alpha(c), 0);
        if (c == corners[next]) ++next;
        // On the walk at least one channel is 0, which keeps the colours fully saturated.
        const bool onEdge = UColor::Red(c) == 0 || UColor::Green(c) == 0 || UColor::Blue(c) == 0;
        ASSERT_TRUE(onEdge) << steps;
    }
    EXPECT_EQ(next, 6u);
    EXPECT_EQ(steps, 6u * 8);   // eight steps of 32 per edge
    struct Case {
        SColor from, to;
        u32 step;
    };
    // The rows cover a plain step, one cut short at 255 (240 + 32), a falling channel (255 - 4 =
    // 251) and the step out of blue. The last row shows that alpha is dropped even when the colour
    // stays.
    const Case cases[] = {
        {UColor::Make(255, 0, 0), UColor::Make(255, 32, 0), 32},
        {UColor::Make(255, 240, 0), UColor::Make(255, 255, 0), 32},
        {UColor::Make(255, 255, 0), UColor::Make(251, 255, 0), 4},
        {UColor::Make(0, 0, 255), UColor::Make(4, 0, 255), 4},
        {UColor::Make(100, 100, 100), UColor::Make(100, 100, 100), 32},   // on no edge: stays
        {UColor::Make(100, 100, 100, 9), UColor::Make(100, 100, 100), 32},
    };
    for (const Case& k : cases) EXPECT_EQ(NextTintColour(k.from, k.step), k.to) << std::hex << k.from;
}

}  // namespace
