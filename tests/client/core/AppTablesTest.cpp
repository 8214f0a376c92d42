// The client's tables: parts merged into one sorted table, a number claimed twice refused, and
// the command handler that dispatches through the assembled command table.
#include "client/core/AppTables.h"

#include <gtest/gtest.h>

#include <vector>

#include "ErrorCode.h"
#include "client/core/AppCommands.h"
#include "platform/UAppHooks.h"
#include "support/ClientTestEnvironment.h"

namespace {

std::vector<u32> gRan;
void Record(SClientApp*, const SViewMessage* m) { gRan.push_back(m->command); }
void RecordStep(SClientApp*) { gRan.push_back(0); }

constexpr SCommandEntry kFiles[] = {{1500, &Record}, {1501, &Record}, {1521, &Record}};
constexpr SCommandEntry kChat[] = {{1401, &Record}, {1400, &Record}, {1407, &Record}};
constexpr SCommandEntry kClash[] = {{1501, &Record}};

using Table = TAssembledTable<SCommandEntry, &SCommandEntry::command, 8, 4>;

TEST(AppTables, PartsMergeIntoOneSortedTable) {
    Table t;
    t.Add(kFiles, 3);
    t.Add(kChat, 3);
    t.Add(kFiles, 3);   // the same part again counts once
    t.Assemble();
    std::vector<u32> numbers;
    for (const SCommandEntry& e : t) numbers.push_back(e.command);
    EXPECT_EQ(numbers, (std::vector<u32>{1400, 1401, 1407, 1500, 1501, 1521}));
    ASSERT_NE(t.Find(1407), nullptr);
    EXPECT_EQ(t.Find(1407)->command, 1407u);
    for (u32 absent : {0u, 1399u, 1402u, 1522u, 0xFFFFFFFFu}) EXPECT_EQ(t.Find(absent), nullptr) << absent;
    EXPECT_EQ(t.LowerBound(1402), 2u);
    EXPECT_EQ(t.LowerBound(1400), 0u);
    EXPECT_EQ(t.LowerBound(2000), 6u);
}

TEST(AppTables, ANumberTwoPartsClaimIsRefusedAndLeavesTheTableEmpty) {
    Table t;
    t.Add(kFiles, 3);
    t.Add(kClash, 1);
    EXPECT_EQ(ErrorCodeOf([&] { t.Assemble(); }), 0x1000du);
    EXPECT_EQ(t.Count(), 0u);
    EXPECT_EQ(t.Find(1500), nullptr);
}

TEST(AppTables, CapacityAndPartCountAreLimits) {
    Table t;
    t.Add(kFiles, 3);
    t.Add(kChat, 3);
    constexpr SCommandEntry kMore[] = {{1, &Record}, {2, &Record}, {3, &Record}};
    t.Add(kMore, 3);
    EXPECT_EQ(ErrorCodeOf([&] { t.Assemble(); }), 0x1000eu);   // 9 entries, room for 8
    Table parts;
    constexpr SCommandEntry kOne[] = {{1, &Record}}, kTwo[] = {{2, &Record}}, kThree[] = {{3, &Record}},
                            kFour[] = {{4, &Record}}, kFive[] = {{5, &Record}};
    parts.Add(kOne, 1);
    parts.Add(kTwo, 1);
    parts.Add(kThree, 1);
    parts.Add(kFour, 1);
    EXPECT_EQ(ErrorCodeOf([&] { parts.Add(kFive, 1); }), 0x1000eu);
}

TEST(AppTables, StartupStepsRunInOrderInsideTheirStep) {
    TStartupTable steps;
    constexpr SStartupStep kLate[] = {{ConstructionStep(7) + 5, &RecordStep}, {ConstructionStep(8), &RecordStep}};
    constexpr SStartupStep kEarly[] = {{ConstructionStep(7) + 1, &RecordStep}, {InitialisationStep(2), &RecordStep}};
    steps.Add(kLate, 2);
    steps.Add(kEarly, 2);
    steps.Assemble();
    ASSERT_EQ(steps.Count(), 4u);
    EXPECT_EQ(steps[0].step, 701u);
    EXPECT_EQ(steps[1].step, 705u);
    EXPECT_EQ(steps[2].step, 800u);
    EXPECT_EQ(steps[3].step, 10200u);
    EXPECT_EQ(steps.LowerBound(ConstructionStep(7)), 0u);
    EXPECT_EQ(steps.LowerBound(ConstructionStep(8)), 2u);
    EXPECT_EQ(steps.LowerBound(ConstructionStep(9)), 3u);
}

// The program's own table: assembled from every module's part at the start, in order, each
// number once, all within 1..2110.
TEST(AppTables, TheProgramsCommandTableIsSortedAndInRange) {
    const TCommandTable& t = AppTables::Commands();
    ASSERT_GT(t.Count(), 0u);
    for (u32 i = 0; i < t.Count(); ++i) {
        EXPECT_GE(t[i].command, 1u);
        EXPECT_LE(t[i].command, kLastAppCommand);
        EXPECT_NE(t[i].run, nullptr);
        if (i) {
            EXPECT_LT(t[i - 1].command, t[i].command);
        }
    }
    for (u32 built : {200u, 201u, 202u, 203u, 240u, 241u, 242u, 300u, 460u}) EXPECT_NE(AppTables::FindCommand(built), nullptr) << built;
}

// Numbers without an entry, above 2110 or 0 do nothing and answer 0; so does a missing message.
TEST(AppCommands, NumbersWithoutAnEntryDoNothing) {
    for (u32 command : {0u, 22u, 205u, 2111u, 5000u, 0xFFFFFFFFu}) {
        SViewMessage m = {};
        m.command = command;
        EXPECT_EQ(HandleAppCommand(nullptr, &m), 0u) << command;
    }
    EXPECT_EQ(HandleAppCommand(nullptr, nullptr), 0u);
}

// A command that names a window that is none (a stale pointer's place, a null) does nothing.
TEST(AppCommands, DisposeAndHideIgnoreAMessageWithoutALiveWindow) {
    SClientApp* app = nullptr;
    u32 notAWindow[64] = {};
    for (u32 command : {202u, 203u})
        for (uptr context : {uptr(0), uptr(notAWindow)}) {
            SViewMessage m = {};
            m.command = command;
            m.context = context;
            EXPECT_EQ(HandleAppCommand(app, &m), 1u);
        }
}

}  // namespace
