// The user events on a server record made by hand, without a display: what each event does to the
// user array, what it asks of the windows and the chats (recorded), the purge on the test's clock,
// the colour animation and the exact departure line on a fixed clock and zone.
#include "client/core/UserEvents.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "UserWire.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/ColourCycle.h"
#include "client/core/Connections.h"
#include "client/core/Users.h"
#include "core/UList.h"
#include "core/UMemory.h"
#include "core/UTime.h"
#include "graphics/UColor.h"
#include "platform/UTimer.h"

namespace {

using ZqwUserTest::UserList;
using ZqwUserTest::Wire;
using ZqwUserTest::WireUser;

// The meaning of flag depends on what: whether to open windows for "list", whether to remeasure
// for "change", whether the user departed for "follow". It is a plain false for "join" and
// "purge", and userId is 0 for "list" and "purge", which concern no single user.
struct ViewCall {
    std::string what;
    u32 userId;
    bool flag;
};
struct ChatCall {
    std::string what;
    u32 userId;
    std::string line;   // "-" for none
};
std::vector<ViewCall> gViews;
std::vector<ChatCall> gChats;
// Flattened pairs, the error code and then the report type, so one report adds two entries.
std::vector<u32> gReports;
// The answer ChatUpdate gives its caller. SetUp resets it to false, and a test sets it before the
// event.
bool gChatsList = false;

void Arrived(SClientApp*, SConnRecord*, bool open) { gViews.push_back({"list", 0, open}); }
void Joined(SClientApp*, SConnRecord*, SUserRecord* u) { gViews.push_back({"join", u->userId, false}); }
void Changed(SClientApp*, SConnRecord*, SUserRecord* u, bool remeasure) { gViews.push_back({"change", u->userId, remeasure}); }
void Purged(SClientApp*, SConnRecord*) { gViews.push_back({"purge", 0, false}); }
// Kept apart from gViews because one change produces both a "change" and a "follow", and the tests
// count the two separately.
std::vector<ViewCall> gFollows;
void Follow(SClientApp*, SConnRecord*, SUserRecord* u, bool departed) { gFollows.push_back({"follow", u->userId, departed}); }

// A null line becomes "-" while a non-null line of zero length becomes an empty string, so a test
// can tell no line at all from an empty one.
std::string LineOf(const u8* line, u32 length) {
    return line ? std::string(reinterpret_cast<const char*>(line), length) : "-";
}
bool ChatUpdate(SClientApp*, SConnRecord*, SUserRecord* u, bool, const u8* line, u32 length) {
    gChats.push_back({"update", u->userId, LineOf(line, length)});
    return gChatsList;
}
void ChatRemove(SClientApp*, SConnRecord*, SUserRecord* u, const u8* line, u32 length) {
    gChats.push_back({"remove", u->userId, LineOf(line, length)});
}
void RecordReport(SClientApp*, const SError* e, u32 type, const SPString*, const SPString*, u32) {
    gReports.push_back(e->code);
    gReports.push_back(type);
}

// Microseconds, as Advance multiplies its milliseconds by 1000. It is not reset between tests, so
// time only moves forward over the whole run.
u64 gNow = 1000000000000ULL;
u64 Now() { return gNow; }
// Milliseconds counted from 1900: 3298374245 s less the 2208988800 s between 1900 and 1970 is Unix
// time 1089385445.
STime FixedWall() { return 3298374245000ULL; }   // 2004-07-09 15:04:05 UTC, a Friday
i32 ZoneMinusTwo() { return -2 * 3600; }

u32 Blocks() {
    u32 n = 0;
    UMemory::GetBlockCount(&n);
    return n;
}

class UserEvents : public ::testing::Test {
protected:
    void SetUp() override {
        UTimer::SetClockSource(&Now);
        // The timers' queue grows once, for the whole program.
        STimer* warm = UTimer::NewStarted(&PurgeDepartedUsers, nullptr, 1000, 0);
        UTimer::Dispose(&warm);
        // The baseline is taken after the warm-up timer is gone, so the queue's one lasting
        // allocation is part of it, and before the app and server exist, so whatever they leave
        // behind shows up in TearDown.
        blocks_ = Blocks();
        gViews.clear();
        gFollows.clear();
        gChats.clear();
        gReports.clear();
        gChatsList = false;
        // These tables are shared by the whole program, so they are copied before being
        // overwritten and TearDown puts them back for the next test.
        savedHooks_ = UserViewHooks();
        savedServices_ = AppTables::Services();
        savedWindows_ = ConnectionWindowHooks();
        // The initialisers are positional and must follow the member order of SUserViewHooks.
        UserViewHooks() = {&Arrived, &Joined, &Changed, &Purged, &Follow};
        AppTables::Services().UpdateUserInChats = &ChatUpdate;
        AppTables::Services().RemoveUserFromChats = &ChatRemove;
        // Every window hook is cleared first, so the report hook is the only one set during a
        // test.
        ConnectionWindowHooks() = {};
        ConnectionWindowHooks().ReportLocalError = &RecordReport;
        app = std::make_unique<SClientApp>();
        // The list links records through a pointer inside them and needs its offset before the
        // Append below can use it.
        app->connections.linkOffset = u32(offsetof(SConnRecord, next));
        // The callback receives the app alone, not a server, so it belongs to the app and TearDown
        // disposes of it before the app.
        app->purgeTimer = UTimer::New(&PurgeDepartedUsers, app.get());
        server = std::make_unique<SServerConn>();
        server->head.kind = ConnectionKind::Server;
        server->head.id = 7;
        server->head.app = app.get();
        std::memcpy(server->head.name.text, "Alpha", 5);
        server->head.name.len = 5;
        UList::Append(&app->connections, &server->head);
    }
    void TearDown() override {
        // The link lives inside the server record, so the record must leave the list before
        // server.reset() frees it.
        UList::Remove(&app->connections, &server->head);
        ReleaseServerUsers(&server->users, nullptr);
        DisposeServerUsers(&server->users);
        UTimer::Dispose(&app->purgeTimer);
        server.reset();
        app.reset();
        UserViewHooks() = savedHooks_;
        AppTables::Services() = savedServices_;
        ConnectionWindowHooks() = savedWindows_;
        UTimer::SetClockSource(nullptr);
        // Checked last, once users, timers, server and app are gone. A test that retains a user
        // record must release it itself or this fails.
        EXPECT_EQ(Blocks(), blocks_) << "every record and timer freed";
    }

    void Event(void (*handler)(SClientApp*, SServerConn*, u32, const u8*, u32), const std::vector<u8>& b) {
        handler(app.get(), server.get(), 0, b.data(), u32(b.size()));
    }
    void List(const std::vector<WireUser>& users) { Event(&HandleUserList, UserList(users)); }
    void Join(const WireUser& u) { Event(&HandleUserJoined, Wire(u)); }
    void Change(const WireUser& u) { Event(&HandleUserChanged, Wire(u)); }
    // Builds the eight-byte payload: the id in four bytes, high byte first, then the reason and
    // three zero bytes. Depart(1) sends 0, 0, 0, 1, 0, 0, 0, 0.
    void Depart(u32 id, u8 reason = 0) {
        Event(&HandleUserDeparted, {u8(id >> 24), u8(id >> 16), u8(id >> 8), u8(id), reason, 0, 0, 0});
    }
    // Moves the clock in one jump and then runs timers until none is due. RunDue reports the wait
    // until the next timer; a zero wait means more work now, so the loop goes on. The wait is read
    // only after RunDue returns true.
    void Advance(u64 ms) {
        gNow += ms * 1000;
        timeval wait;
        while (UTimer::RunDue(&wait, 1) && wait.tv_sec == 0 && wait.tv_usec == 0) {}
    }
    SServerUsers* Users() { return &server->users; }
    SUserRecord* User(u32 id) { return FindUser(&server->head, id); }
    // Goes through FindUser, so a departed user gives "(none)" even while the record is still in
    // the array.
    std::string Name(u32 id) {
        SUserRecord* u = User(id);
        return u ? std::string(reinterpret_cast<const char*>(u->name.text), u->name.len) : "(none)";
    }

    std::unique_ptr<SClientApp> app;
    std::unique_ptr<SServerConn> server;

private:
    u32 blocks_ = 0;
    SUserViewHooks savedHooks_{};
    SFeatureServices savedServices_{};
    SConnectionWindowHooks savedWindows_{};
};

WireUser U(u32 id, const std::string& name, const std::string& status = "", u8 flags = 0) {
    WireUser u;
    u.id = id;
    u.name = name;
    u.status = status;
    u.flags = flags;
    return u;
}

// A later list replaces the array and the views, but only the first opens windows.
TEST_F(UserEvents, AListReplacesTheArrayAndOnlyTheFirstOpensWindows) {
    server->head.addressBookFlags = OpenOnConnect::Users;
    List({U(1, "ann"), U(2, "bo", "here"), U(3, "cy")});
    ASSERT_EQ(CountServerUsers(Users()), 3u);
    // The extra reference keeps the old record alive after the second list drops it. That lets the
    // test read its connection, and since its address cannot be reused, the pointer comparison
    // below proves that id 2 has a new record.
    SUserRecord* held = RetainUserRecord(User(2));
    List({U(2, "bo2"), U(4, "di")});
    EXPECT_EQ(CountServerUsers(Users()), 2u);
    EXPECT_EQ(Name(2), "bo2");
    EXPECT_EQ(held->connection, nullptr) << "the old record is detached";
    EXPECT_NE(User(2), held);
    ReleaseUserRecord(&held);
    ASSERT_EQ(gViews.size(), 2u);
    EXPECT_TRUE(gViews[0].what == "list" && gViews[0].flag) << "the first list opens the users window";
    EXPECT_TRUE(gViews[1].what == "list" && !gViews[1].flag) << "a later one does not";
    EXPECT_EQ(Users()->listReceived, 1);

    // A bad record keeps the ones before it.
    std::vector<u8> bytes = UserList({U(5, "eve"), U(6, "fay")});
    // Cuts two bytes off the end, which damages only the last record, so eve is kept and fay is
    // dropped.
    bytes.resize(bytes.size() - 2);
    Event(&HandleUserList, bytes);
    EXPECT_EQ(CountServerUsers(Users()), 1u);
    EXPECT_EQ(Name(5), "eve");
    // An empty payload is a valid list of nobody: it clears the array rather than being ignored.
    Event(&HandleUserList, {});
    EXPECT_EQ(CountServerUsers(Users()), 0u);
}

// A join of a known id is a change: no second row, the rename line, the views told to remeasure.
TEST_F(UserEvents, AJoinOfAKnownIdChangesThatUser) {
    List({U(1, "ann")});
    gViews.clear();
    Join(U(2, "bo"));
    ASSERT_EQ(gViews.size(), 1u);
    EXPECT_EQ(gViews[0].what, "join");
    gViews.clear();
    // The first pass repeats the name "bo", so there is no line and no remeasure. The second
    // renames to "bob" and expects both. gChats is cleared in each pass, but gViews collects both
    // passes for the checks after the loop.
    for (bool listed : {false, true}) {
        gChatsList = listed;
        gChats.clear();
        Join(U(2, listed ? "bob" : "bo"));
        EXPECT_EQ(CountServerUsers(Users()), 2u);
        ASSERT_EQ(gChats.size(), 1u);
        EXPECT_EQ(gChats[0].line, listed ? "\n << \"bo\" is now known as \"bob\" >>" : "-");
    }
    ASSERT_EQ(gViews.size(), 2u);
    // gFollows has not been cleared since SetUp, so a count of 2 also shows that the list and the
    // first join of "bo" caused no follow.
    ASSERT_EQ(gFollows.size(), 2u) << "the conversations follow each change";
    EXPECT_FALSE(gFollows[1].flag);
    EXPECT_EQ(gViews[0].what, "change");
    EXPECT_FALSE(gViews[0].flag) << "nothing changed: no remeasure";
    EXPECT_TRUE(gViews[1].flag);
    // A status change alone remeasures without a line.
    gChats.clear();
    Change(U(2, "bob", "away"));
    EXPECT_TRUE(gViews.back().flag);
    EXPECT_EQ(gChats.at(0).line, "-");
    // Unknown ids and short or overrunning records change nothing.
    gViews.clear();
    // Unlike a join, a change for an unknown id must not add a row.
    Change(U(9, "zed"));
    std::vector<u8> over = Wire(U(1, "annette"));
    // One byte short, so the record claims more than the payload holds. Both handlers must refuse
    // it whole, leaving id 1 as "ann".
    over.resize(over.size() - 1);
    Event(&HandleUserChanged, over);
    Event(&HandleUserJoined, over);
    Event(&HandleUserJoined, std::vector<u8>(27, 0));
    EXPECT_TRUE(gViews.empty());
    EXPECT_EQ(Name(1), "ann");
    EXPECT_EQ(CountServerUsers(Users()), 2u);
}

TEST_F(UserEvents, ADepartureGreysTheUserAndTellsTheChats) {
    // Starts from the current hooks so that only the wall time and the zone are replaced.
    SClockHooks clock = *UTime::GetClockHooks();
    const SClockHooks saved = clock;
    clock.WallTime = &FixedWall;
    clock.TimeZoneOffset = &ZoneMinusTwo;
    UTime::SetClockHooks(&clock);
    List({U(1, "ann", "hi"), U(2, "bo")});
    gViews.clear();
    Depart(1);
    // Fetched by position because the id no longer finds it; the record stays in the array until
    // the purge.
    SUserRecord* ann = GetServerUser(Users(), 0);
    EXPECT_EQ(User(1), nullptr) << "the id finds nobody now";
    EXPECT_TRUE(ann->departed);
    EXPECT_EQ(ann->connection, nullptr);
    const std::string status(reinterpret_cast<const char*>(ann->status.text), ann->status.len);
    // Either wording is accepted, so the test does not depend on which one is chosen.
    EXPECT_TRUE(status == "(departed)" || status == "(descended)") << status;
    EXPECT_EQ(ann->textColour, UColor::Make(0x99, 0x99, 0x99));
    EXPECT_EQ(ann->miniIcon, 2);
    ASSERT_EQ(gViews.size(), 1u);
    EXPECT_TRUE(gViews[0].what == "change" && gViews[0].userId == 1 && !gViews[0].flag);
    ASSERT_EQ(gFollows.size(), 1u) << "the conversations follow the departure";
    EXPECT_TRUE(gFollows[0].userId == 1 && gFollows[0].flag);
    ASSERT_EQ(gChats.size(), 2u);
    EXPECT_EQ(gChats[1].what, "remove");
    // 15:04:05 UTC less two hours is 13:04:05, printed on a twelve-hour clock as 01:04:05 PM.
    EXPECT_EQ(gChats[1].line, "\n --- ann has disconnected, Fri, 01:04:05 PM");
    // Reason 9: out of the chats without a line.
    gChats.clear();
    Depart(2, kQuietDeparture);
    ASSERT_EQ(gChats.size(), 2u);
    EXPECT_EQ(gChats[1].line, "-");
    // Unknown ids and short payloads do nothing.
    gChats.clear();
    // User 2 has already departed, so a second departure finds nobody and the chats are not told
    // twice.
    Depart(2);
    Event(&HandleUserDeparted, {0, 0, 0, 3, 0, 0, 0});
    EXPECT_TRUE(gChats.empty());
    UTime::SetClockHooks(&saved);

    // A 63-byte name tests the length bound. The saved clock is back by now, so only the length is
    // checked and not the text.
    SUserRecord long_ = {};
    long_.name.len = 63;
    std::memset(long_.name.text, 'n', 63);
    u8 line[kDepartureLineMax];
    EXPECT_LE(BuildDepartureLine(&long_, line, sizeof line), kDepartureLineMax);
}

// Two departures 20 s apart are purged together 30 s after the second.
TEST_F(UserEvents, DeparturesArePurgedThirtySecondsAfterTheLast) {
    List({U(1, "ann"), U(2, "bo"), U(3, "cy")});
    Depart(1);
    Advance(20000);
    // The second departure restarts the countdown. Counting from the first, the purge would come
    // at 30 s; here all three rows are still there at 49 s and both departed ones go at 50 s, in a
    // single purge call.
    Depart(3);
    Advance(29000);
    EXPECT_EQ(CountServerUsers(Users()), 3u);
    gViews.clear();
    Advance(1000);
    EXPECT_EQ(CountServerUsers(Users()), 1u);
    EXPECT_EQ(Name(2), "bo");
    ASSERT_EQ(gViews.size(), 1u);
    EXPECT_EQ(gViews[0].what, "purge");
    EXPECT_EQ(Users()->holdsDeparted, 0);
    // One back before the purge is a user of his own.
    Join(U(2, "bo"));
    Depart(2);
    // The departed row no longer answers to id 2, so this join adds a new row instead of changing
    // the old one. Two rows exist until the purge takes the departed one.
    Join(U(2, "bo again"));
    EXPECT_EQ(CountServerUsers(Users()), 2u);
    Advance(30000);
    EXPECT_EQ(CountServerUsers(Users()), 1u);
    EXPECT_EQ(Name(2), "bo again");
}

TEST_F(UserEvents, TheAnimationWalksTheHuesAndStopsOnAnyClearFlag) {
    List({U(1, "ann"), U(2, "bo")});
    Change(U(1, "ann", "", UserFlag::Animated));
    ASSERT_NE(Users()->animationTimer, nullptr);
    // One tick moves the tint one step on from pure red, and the background and strip share it.
    // The expected text colour is the inverse of a tint with red 255 and blue 0: red 0, green 255
    // minus the tint's green, blue 255.
    Advance(100);
    const SColor c = NextTintColour(UColor::Make(255, 0, 0), kAnimationStep);
    EXPECT_EQ(User(1)->backColour, c);
    EXPECT_EQ(User(1)->stripColour, c);
    EXPECT_EQ(User(1)->textColour, UColor::Make(0, u8(255 - UColor::Green(c)), 255));
    // Another user with the flag set does not take the animation over.
    Change(U(2, "bo", "", UserFlag::Animated));
    Advance(100);
    // Exactly one further step from c shows that user 1 kept the animation and that the second
    // flagged user did not restart or speed it up.
    EXPECT_EQ(User(1)->backColour, NextTintColour(c, kAnimationStep));
    // B with the flag clear stops A's animation.
    Change(U(2, "bo"));
    EXPECT_EQ(Users()->animationTimer, nullptr);
    // The animated user leaving ends it at the next tick.
    Change(U(1, "ann", "", UserFlag::Animated));
    // The check comes after a tick because it is the timer's own callback that notices the user
    // has gone.
    Depart(1);
    Advance(100);
    EXPECT_EQ(Users()->animationTimer, nullptr);
}

TEST_F(UserEvents, MiniIconsChangeOnlyWhenTheyDiffer) {
    List({U(1, "ann")});
    gViews.clear();
    Event(&HandleMiniUserIconChanged, {0, 0, 0, 1, 5, 0, 0, 0});
    EXPECT_EQ(User(1)->miniIcon, 5);
    // Three events that must do nothing: the icon already set, a payload one byte short, and an
    // unknown id. The single view call counted below comes from the first event.
    Event(&HandleMiniUserIconChanged, {0, 0, 0, 1, 5, 0, 0, 0});
    Event(&HandleMiniUserIconChanged, {0, 0, 0, 1, 6, 0, 0});
    Event(&HandleMiniUserIconChanged, {0, 0, 0, 9, 6, 0, 0, 0});
    EXPECT_EQ(User(1)->miniIcon, 5);
    ASSERT_EQ(gViews.size(), 1u);
    EXPECT_FALSE(gViews[0].flag);
}

// Joins past the cap are ignored and reported once.
TEST_F(UserEvents, JoinsPastTheCapAreIgnoredAndReportedOnce) {
    // Two listed users leave room for one: id 3 is accepted, and ids 4, 5 and 6 are refused with a
    // single report between them.
    Users()->limit = 3;
    List({U(1, "a"), U(2, "b")});
    for (u32 id = 3; id <= 6; ++id) Join(U(id, "x"));
    EXPECT_EQ(CountServerUsers(Users()), 3u);
    EXPECT_EQ(gReports, (std::vector<u32>{0x1000e, 103}));
    // Works at the cap because changing a known user needs no new row.
    Join(U(1, "a2"));
    EXPECT_EQ(Name(1), "a2") << "a known id still changes";
}

}  // namespace
