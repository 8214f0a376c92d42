// The transaction types' display names: one table in number order, each number once.
#include "client/core/TransactionNames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The string is built from the text pointer and the length together, so it relies on no terminator
// after the name.
std::string Name(u32 type) {
    const SPString s = TransactionName(type);
    return std::string(reinterpret_cast<const char*>(s.text), s.len);
}

TEST(TransactionNames, TheTableIsInNumberOrderWithEachNumberOnceAndEachNameSet) {
    // The literal count makes adding or removing a table entry a deliberate change here too. It is
    // fatal because the loop below indexes by this count.
    ASSERT_EQ(kTransactionNameCount, 164u);
    for (u32 i = 0; i < kTransactionNameCount; ++i) {
        ASSERT_NE(kTransactionNames[i].name, nullptr);
        EXPECT_NE(kTransactionNames[i].name[0], '\0') << kTransactionNames[i].type;
        // The first entry has no predecessor. Strictly rising neighbours prove the order and that
        // no number occurs twice.
        if (i) {
            EXPECT_LT(kTransactionNames[i - 1].type, kTransactionNames[i].type) << i;
        }
    }
}

TEST(TransactionNames, NamesAndTheNumbersWithoutOne) {
    struct Case {
        u32 type;
        const char* name;
    };
    // The unnamed numbers sit beside named ones (1107 and 1108, 109 and 112) and at the top of the
    // u32 range, where a lookup that takes the nearest entry would show.
    constexpr Case kCases[] = {
        {0, "None"},          {1, "Unknown!"},        {100, "Set Identity"},           {108, "Ping"},
        {109, "Pong"},        {112, "Unknown!"},      {117, "SKPK"},                   {184, "Login"},
        {191, "Login Failed"}, {216, "Create Private Chat (R)"}, {414, "Download File (D)"},
        {999, "Unknown!"},    {1107, "Folder Access List"}, {1108, "Unknown!"},      {4000, "Unknown!"},
        {4001, "Unknown!"},   {4200, "Unknown!"},     {4201, "Unknown!"},              {0xFFFFFFFF, "Unknown!"},
    };
    for (const Case& c : kCases) EXPECT_EQ(Name(c.type), c.name) << c.type;
    // History record kinds have names though no connection carries them.
    for (u32 t = 184; t <= 191; ++t) EXPECT_NE(Name(t), "Unknown!") << t;
}

}  // namespace
