/*
 * Checks how a server's account class list is parsed, looked up by index and installed on a
 * connection. Replies are built with AdminWire, then go either straight to the parser or through
 * the handler, which swaps the connection's array and runs the registered steps. The steps leave
 * their trace in one global vector, so a test clears it before each handler call it checks. Dates
 * depend on process-wide clock hooks, which a fixture sets and resets.
 */
#include "client/core/AccountClasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ErrorCode.h"
#include "client/admin/AdminWire.h"
#include "client/core/AppTables.h"
#include "client/core/Connections.h"
#include "core/UTime.h"
#include "graphics/UColor.h"

namespace {

using AdminWire::Bytes;
using AdminWire::Str;
using AdminWire::Text;

// A fixed zone one hour east of UTC, so the shown dates are pinned.
struct FixedZone : ::testing::Test {
    static STime Wall() { return 0; }
    static i32 Zone() { return 3600; }
    static u64 Micros() { return 0; }
    static u32 Fraction() { return 0; }
    // Static, because UTime is given a pointer to it and not a temporary that ends with the
    // constructor.
    static constexpr SClockHooks kHooks = {Wall, Zone, Micros, Fraction};
    FixedZone() { UTime::SetClockHooks(&kHooks); }
    ~FixedZone() override { UTime::SetClockHooks(nullptr); }
};

// 12:34:56 before the zone is applied; the fixture's 3600 seconds make it 01:34:56 PM in the shown
// text.
STime July9th2004() {
    SDateTime d{};
    d.year = 2004;
    d.month = 7;
    d.day = 9;
    d.hour = 12;
    d.minute = 34;
    d.second = 56;
    return UTime::DateToTime(&d);
}

TEST_F(FixedZone, ClassListEntriesGiveMapColourNameAndShownDate) {
    // The first and last bytes are set, so a map copied short or shifted fails the comparison.
    u8 map[16] = {0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
    const std::string seventy(70, 'n');
    const Bytes reply = AdminWire::List(
        3, {AdminWire::ClassEntry(map, July9th2004(), 10, 20, 30, "Admin", "ignored"),
            AdminWire::ClassEntry(map, 0, 0, 0, 0, seventy), AdminWire::ClassEntry(map, 0, 1, 2, 3, "")});
    u32 count = 0;
    auto classes = ParseAccountClassList(reply.data(), u32(reply.size()), &count);
    ASSERT_EQ(count, 3u);
    const SAccountClass& c = classes.get()[0];
    EXPECT_EQ(std::memcmp(c.privileges.bytes, map, 16), 0);
    EXPECT_EQ(c.color, UColor::Make(10, 20, 30));
    EXPECT_EQ(Str(c.name), "Admin");
    EXPECT_EQ(Str(c.dateText), "09 Jul 2004, 01:34:56 PM");   // flags 0x3020: local, short date, seconds
    EXPECT_EQ(classes.get()[1].name.len, 63);              // a 70-byte name is cut to 63
    // A time of 0 is shown as a dash, not as the date the clock counts from.
    EXPECT_EQ(Str(classes.get()[1].dateText), "-");
    EXPECT_EQ(classes.get()[2].name.len, 0);
    EXPECT_EQ(GetAccountClass(classes.get(), count, 2), &classes.get()[2]);
    // Indexes start at 0, so with three classes index 3 is the first one outside and gives null.
    EXPECT_EQ(GetAccountClass(classes.get(), count, 3), nullptr);
    EXPECT_EQ(GetAccountClass(nullptr, 0, 0), nullptr);
}

// A reply of just the 4-byte count is an empty list whatever the count says, here 9. A count of 0
// also gives an empty list, even with an entry behind it.
TEST(AccountClassList, EmptyRepliesAndRepliesThatDoNotFit) {
    u8 map[16] = {};
    const Bytes one = AdminWire::ClassEntry(map, 0, 0, 0, 0, "Guest");
    Bytes cut = AdminWire::List(1, {one});
    cut.resize(cut.size() - 1);
    Bytes shortHeader = AdminWire::List(2, {one});
    // The count promises two entries, but after the first whole one there are just 47 zero bytes.
    shortHeader.Zeros(47);
    std::vector<Bytes> forty;
    for (int i = 0; i < 40; ++i) forty.push_back(AdminWire::ClassEntry(map, 0, 0, 0, 0, "Class" + std::to_string(i)));
    struct Case {
        const char* what;
        Bytes reply;
        u32 code, count;
    };
    const Case cases[] = {
        {"4 bytes", AdminWire::List(9, {}), 0, 0},
        {"count 0", AdminWire::List(0, {one}), 0, 0},
        {"40 classes", AdminWire::List(40, forty), 0, 40},
        {"count 256", AdminWire::List(256, {one}), ErrCode::Corrupt, 0},
        {"an entry past the end", cut, ErrCode::Corrupt, 0},
        {"a short header", shortHeader, ErrCode::Corrupt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A marker value: a refused reply must leave the caller's count at 77, while an empty list
        // must set it to 0.
        u32 count = 77;
        UMemory::Owned<SAccountClass> classes;
        EXPECT_EQ(ErrorCodeOf([&] { classes = ParseAccountClassList(c.reply.data(), u32(c.reply.size()), &count); }),
                  c.code);
        EXPECT_EQ(count, c.code ? 77u : c.count);
        // Null stands for both failure and an empty list; the error code tells them apart. When
        // the parser throws, the assignment never happens and the owner stays empty.
        EXPECT_EQ(classes.get() == nullptr, c.code || c.count == 0);
    }
}

// What the class list steps saw: their order number and the count of the array they were given.
std::vector<std::pair<u32, u32>> gSteps;
// The order is a template argument, so each order number gets its own plain function to put in a
// step table, with no state to pass.
template <u32 kOrder>
void RecordStep(SClientApp*, SServerConn* server, u32 replyTo) {
    EXPECT_EQ(replyTo, 42u);
    // Recorded before step 2 throws, so that step shows up in the trace as well.
    gSteps.push_back({kOrder, server->accountClassCount});
    if (kOrder == 2) UError::ThrowAt(ErrCode::InvalidValue, 0, __LINE__);   // the others still run
}
// Numbers no feature uses: the features' own steps run too, on a server with no windows.
constexpr SClassListStep kLateSteps[] = {{3, &RecordStep<3>}, {4, &RecordStep<4>}};
constexpr SClassListStep kEarlySteps[] = {{1, &RecordStep<1>}, {2, &RecordStep<2>}};

TEST(AccountClassList, AReplyReplacesTheServersArrayThenEveryStepRunsInOrder) {
    // The late steps are added first on purpose: the order 1, 2, 3, 4 expected below can then come
    // from the order numbers and not from the order of adding.
    AppTables::Add(kLateSteps);
    AppTables::Add(kEarlySteps);
    AppTables::ClassListSteps().Assemble();
    SServerConn server{};
    u8 map[16] = {};
    const Bytes two = AdminWire::List(
        2, {AdminWire::ClassEntry(map, 0, 0, 0, 0, "Guest"), AdminWire::ClassEntry(map, 0, 0, 0, 0, "Admin")});
    gSteps.clear();
    HandleAccountClassList(nullptr, &server, 42, two.data(), u32(two.size()));
    ASSERT_EQ(server.accountClassCount, 2u);
    EXPECT_EQ(Str(server.accountClasses[1].name), "Admin");
    // Every pair has the count 2, which shows that the new array was in place before the first
    // step ran. Steps 3 and 4 appear although step 2 threw.
    const std::vector<std::pair<u32, u32>> all = {{1, 2}, {2, 2}, {3, 2}, {4, 2}};
    EXPECT_EQ(gSteps, all);

    // A list that does not fit keeps the old array and refreshes nothing.
    Bytes cut = two;
    cut.resize(cut.size() - 2);
    gSteps.clear();
    // An error in the reply itself reaches the caller, unlike the error of step 2 above, which the
    // handler kept to itself.
    EXPECT_EQ(ErrorCodeOf([&] { HandleAccountClassList(nullptr, &server, 42, cut.data(), u32(cut.size())); }),
              ErrCode::Corrupt);
    EXPECT_EQ(server.accountClassCount, 2u);
    EXPECT_EQ(Str(server.accountClasses[0].name), "Guest");
    EXPECT_TRUE(gSteps.empty());

    // Four bytes leave the server with no classes, and the steps are told.
    const Bytes none = AdminWire::List(0, {});
    HandleAccountClassList(nullptr, &server, 42, none.data(), 4);
    EXPECT_EQ(server.accountClasses, nullptr);
    EXPECT_EQ(server.accountClassCount, 0u);
    EXPECT_EQ(gSteps.size(), 4u);
    FreeAccountClasses(&server);
}

}  // namespace
