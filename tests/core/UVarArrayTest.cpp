/*
 * Runs UVarArray, a list of byte items of varying size, through insertion, editing, sorting,
 * reordering, flattening and moves. Tests on the Arrays fixture are bracketed by two readings of
 * UMemory's block count, so each must dispose its arrays and free its index lists before it ends.
 * Items come back as strings through Item, and failures as numbers through ErrorCodeOf. The last
 * two tests stand outside that fixture: one compares moves with a std::vector model, the other
 * makes a move in a forked child under a memory limit.
 */
#include "core/UVarArray.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/UError.h"
#include "core/UMemory.h"
#include "ErrorCode.h"

namespace {

std::string Item(SVarArray* a, u32 i) {
    u32 size = 0;
    u8* p = UVarArray::GetItem(a, i, &size);
    return std::string(reinterpret_cast<char*>(p), size);
}

struct Arrays : ::testing::Test {
    u32 blocksBefore = 0;
    void SetUp() override { UMemory::GetBlockCount(&blocksBefore); }
    void TearDown() override {
        u32 after = 0;
        UMemory::GetBlockCount(&after);
        EXPECT_EQ(after, blocksBefore) << "blocks leaked";
    }
};

TEST_F(Arrays, InsertOffsetsAndEmptyItems) {
    SVarArray* a = UVarArray::New();
    UVarArray::InsertItem(a, 0, "abc", 3, nullptr);
    UVarArray::InsertItem(a, 1, nullptr, 0, nullptr);
    UVarArray::InsertItem(a, 99, "defgh", 5, nullptr);   // beyond the count appends
    u32* offsets = nullptr;
    u32 length = 0;
    UVarArray::GetData(a, &length, &offsets);
    EXPECT_EQ(length, 8u);
    // Offsets hold one entry more than there are items: item i runs from offsets[i] to offsets[i +
    // 1]. The pair 3, 3 is the empty item and the closing 8 is the data length.
    EXPECT_EQ(std::vector<u32>(offsets, offsets + 4), (std::vector<u32>{0, 3, 3, 8}));
    EXPECT_EQ(UVarArray::GetItemSize(a, 1), 0u);
    EXPECT_EQ(UVarArray::GetItem(a, 1, nullptr), UVarArray::GetItem(a, 2, nullptr));
    // Inserting in the middle moves the later items and their offsets.
    UVarArray::InsertItem(a, 1, "XY", 2, nullptr);
    EXPECT_EQ(Item(a, 0), "abc");
    EXPECT_EQ(Item(a, 1), "XY");
    EXPECT_EQ(Item(a, 2), "");
    EXPECT_EQ(Item(a, 3), "defgh");
    EXPECT_EQ(ErrorCodeOf([&] { UVarArray::GetItem(a, 4, nullptr); }), 0x1000cu);
    UVarArray::Dispose(&a);
    EXPECT_EQ(a, nullptr);
}

TEST_F(Arrays, EditItems) {
    SVarArray* a = UVarArray::New();
    for (const char* s : {"one", "two", "three", "four"}) UVarArray::InsertItem(a, 99, s, u32(strlen(s)), nullptr);
    UVarArray::SetItem(a, 1, "TWO!!", 5);
    EXPECT_EQ(Item(a, 1), "TWO!!");
    EXPECT_EQ(Item(a, 2), "three");
    UVarArray::ReplaceInItem(a, 2, 1, 3, "H", 1);   // "three" -> "tHe"
    EXPECT_EQ(Item(a, 2), "tHe");
    // The item has 3 bytes, so offset 50 becomes 3 and the length 9 shrinks to the 0 bytes left
    // there.
    UVarArray::ReplaceInItem(a, 2, 50, 9, "!", 1);   // clamped offset appends
    EXPECT_EQ(Item(a, 2), "tHe!");
    // The destination comes before the source. Position 10 is cut to the last index, 3, which is
    // returned, and the items after "one" each slide down by one.
    EXPECT_EQ(UVarArray::MoveItem(a, 10, 0), 3u);
    EXPECT_EQ(Item(a, 3), "one");
    EXPECT_EQ(Item(a, 0), "TWO!!");
    EXPECT_EQ(ErrorCodeOf([&] { UVarArray::MoveItem(a, 0, 4); }), 0x1000cu);
    EXPECT_TRUE(UVarArray::DeleteItems(a, 1, 99));
    EXPECT_EQ(UVarArray::GetCount(a), 1u);
    EXPECT_FALSE(UVarArray::DeleteItem(a, 5));
    EXPECT_FALSE(UVarArray::DeleteItem(nullptr, 0));
    UVarArray::SetUserValue(a, 77);
    UVarArray::Clear(a, true);
    EXPECT_EQ(UVarArray::GetCount(a), 0u);
    EXPECT_EQ(UVarArray::GetUserValue(a), 77u);
    // A large item moves through an allocated buffer rather than the stack one.
    std::string big(5000, 'b');
    UVarArray::InsertItem(a, 0, "s", 1, nullptr);
    UVarArray::InsertItem(a, 1, big.data(), u32(big.size()), nullptr);
    UVarArray::MoveItem(a, 0, 1);
    EXPECT_EQ(Item(a, 0), big);
    EXPECT_EQ(Item(a, 1), "s");
    UVarArray::Dispose(&a);
}

// Orders by unsigned bytes over the shared length, then by size, so a prefix sorts first: "fig"
// against "figs" gives 3 - 4 = -1.
int CompareBytes(void*, const u8* a, u32 an, const u8* b, u32 bn) {
    int c = memcmp(a, b, an < bn ? an : bn);
    return c ? c : int(an) - int(bn);
}

// Reads the first byte, so it needs non-empty items. 'a' is 97 and 'k' is 107, while 'p', 'f' and
// 'b' are even.
bool KeepOdd(void*, const u8* item, u32) { return item[0] % 2 == 1; }

TEST_F(Arrays, SortSearchFilterReorder) {
    SVarArray* a = UVarArray::New();
    for (const char* s : {"pear", "apple", "fig", "kiwi", "banana"}) UVarArray::InsertItem(a, 99, s, u32(strlen(s)), nullptr);
    u32 count = 0;
    // The result is a separate allocated list of indices in sorted order, here 1 and 3; the caller
    // frees it.
    u32* odd = UVarArray::FilterSortIndices(a, &KeepOdd, &CompareBytes, nullptr, &count);   // items starting with an odd byte
    ASSERT_NE(odd, nullptr);
    std::vector<std::string> kept;
    for (u32 i = 0; i < count; ++i) kept.push_back(Item(a, odd[i]));
    EXPECT_EQ(kept, (std::vector<std::string>{"apple", "kiwi"}));
    UMemory::Free(&odd);
    UVarArray::Sort(a, &CompareBytes, nullptr);
    std::vector<std::string> all;
    for (u32 i = 0; i < UVarArray::GetCount(a); ++i) all.push_back(Item(a, i));
    EXPECT_EQ(all, (std::vector<std::string>{"apple", "banana", "fig", "kiwi", "pear"}));
    u32 at = 0;
    EXPECT_TRUE(UVarArray::SearchItems(a, "kiwi", 4, &at, &CompareBytes, nullptr));
    EXPECT_EQ(at, 3u);
    // On a miss the position is where the key would be inserted: "grape" belongs after "fig" at 2
    // and before "kiwi" at 3.
    EXPECT_FALSE(UVarArray::SearchItems(a, "grape", 5, &at, &CompareBytes, nullptr));
    EXPECT_EQ(at, 3u);
    EXPECT_EQ(ErrorCodeOf([&] { UVarArray::Sort(a, nullptr, nullptr); }), 0x10002u);
    const u32 identity[] = {0, 1, 2, 3, 4};
    EXPECT_FALSE(UVarArray::Reorder(a, identity, 5));
    // New item i is a copy of old item list[i], so indices may repeat or be left out. The result
    // holds 4 + 4 + 5 = 13 bytes, less than the 22 before.
    const u32 list[] = {4, 4, 0};
    EXPECT_TRUE(UVarArray::Reorder(a, list, 3));
    EXPECT_EQ(Item(a, 0), "pear");
    EXPECT_EQ(Item(a, 1), "pear");
    EXPECT_EQ(Item(a, 2), "apple");
    const u32 tooMuch[] = {0, 0, 0, 0};   // 16 bytes out of 13
    EXPECT_EQ(ErrorCodeOf([&] { UVarArray::Reorder(a, tooMuch, 4); }), 0x1000au);
    EXPECT_EQ(UVarArray::GetCount(a), 3u);
    UVarArray::Dispose(&a);
}

TEST_F(Arrays, FlattenRoundTrip) {
    SVarArray* a = UVarArray::New();
    u8 flat[64];
    EXPECT_EQ(UVarArray::GetFlatSize(a), 12u);
    EXPECT_EQ(UVarArray::Flatten(a, flat, sizeof flat), 12u);
    const u8 empty[] = {0x47, 0xFD, 0xDB, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(flat, empty, 12), 0);
    UVarArray::InsertItem(a, 0, "hello", 5, nullptr);
    UVarArray::InsertItem(a, 1, "", 0, nullptr);
    UVarArray::InsertItem(a, 2, "xy", 2, nullptr);
    u32 size = UVarArray::GetFlatSize(a);
    // The empty form takes 12 bytes, three items add three 4-byte offsets, the data is 5 + 0 + 2 =
    // 7, and a closing zero byte makes 32.
    EXPECT_EQ(size, 12u + 12 + 7 + 1);
    EXPECT_EQ(ErrorCodeOf([&] { UVarArray::Flatten(a, flat, size - 1); }), 0x1001au);
    EXPECT_EQ(UVarArray::Flatten(a, flat, sizeof flat), size);
    const u8 expect[] = {0x47, 0xFD, 0xDB, 0x01, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 5, 0, 0, 0, 7,
                         'h', 'e', 'l', 'l', 'o', 'x', 'y', 0};
    EXPECT_EQ(memcmp(flat, expect, size), 0);
    SVarArray* b = UVarArray::Unflatten(flat, size);
    EXPECT_EQ(UVarArray::GetCount(b), 3u);
    EXPECT_EQ(Item(b, 0), "hello");
    EXPECT_EQ(Item(b, 1), "");
    EXPECT_EQ(Item(b, 2), "xy");
    UVarArray::Dispose(&b);
    UVarArray::Dispose(&a);
}

TEST_F(Arrays, UnflattenRejectsBadBlobs) {
    const u8 good[] = {0x47, 0xFD, 0xDB, 0x01, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 'a', 'b'};
    // Each case overwrites one byte and passes a length. The rows that write 0x47 at 0 leave the
    // blob as it was, so there only the length is wrong.
    struct Case { const char* what; u32 at; u8 value; u32 size; u32 code; };
    // With a count of 9 the table would need ten offsets, 8 + 40 = 48 bytes against 22. Writing 3
    // at byte 15 makes the offsets 0, 3, 2.
    const Case cases[] = {
        {"short", 0, 0x47, 7, 0x1000a},
        {"magic", 3, 0x02, sizeof good, 0x10009},
        {"count at the limit", 4, 0x30, sizeof good, 0x1000a},
        {"count beyond the table", 7, 9, sizeof good, 0x1000a},
        {"count that wraps 4n", 4, 0x2F, sizeof good, 0x1000a},
        {"data length past the end", 19, 3, sizeof good, 0x1000a},
        {"huge data length", 16, 0xFF, sizeof good, 0x1000a},
        {"decreasing offsets", 15, 3, sizeof good, 0x1000a},
        {"truncated data", 0, 0x47, sizeof good - 1, 0x1000a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        u8 blob[sizeof good];
        memcpy(blob, good, sizeof good);
        blob[c.at] = c.value;
        u32 before = 0, after = 0;
        UMemory::GetBlockCount(&before);
        EXPECT_EQ(ErrorCodeOf([&] { SVarArray* a = UVarArray::Unflatten(blob, c.size); UVarArray::Dispose(&a); }), c.code);
        UMemory::GetBlockCount(&after);
        EXPECT_EQ(before, after) << "nothing half-built";
    }
    SVarArray* a = UVarArray::Unflatten(good, sizeof good);
    EXPECT_EQ(Item(a, 1), "b");
    UVarArray::Dispose(&a);
}

TEST_F(Arrays, BadObjects) {
    EXPECT_EQ(ErrorCodeOf([] { UVarArray::GetCount(nullptr); }), 0x10019u);
    u32 fake[16] = {0x12345678};
    EXPECT_EQ(ErrorCodeOf([&] { UVarArray::GetCount(reinterpret_cast<SVarArray*>(fake)); }), 0x10019u);
    SVarArray* stale = reinterpret_cast<SVarArray*>(fake);
    // The first word does not mark an array, so Dispose must only clear the pointer: fake lives on
    // the stack and cannot be freed.
    UVarArray::Dispose(&stale);
    EXPECT_EQ(stale, nullptr);
    u32 offsets[] = {0, 4, 2};
    SVarArray* a = UVarArray::New();
    // The offsets fall from 4 to 2, so adoption fails and the caller keeps the buffer. Were it
    // taken over, Dispose would free a local array.
    EXPECT_EQ(ErrorCodeOf([&] { UVarArray::AdoptBuffers(a, nullptr, 2, offsets, sizeof offsets); }), 0x1000au);
    UVarArray::Dispose(&a);
}

// Every move of one item among items of different sizes keeps every item whole, against a model.
TEST(VarArray, EveryMoveKeepsTheItems) {
    const std::vector<std::string> start = {"", "a", "bb", std::string(1500, 'c'), "dddd", std::string(7, 'e'), "f"};
    const u32 count = u32(start.size());
    for (u32 from = 0; from < count; ++from)
        for (u32 to = 0; to < count + 2; ++to) {
            SVarArray* a = UVarArray::New();
            for (const std::string& s : start) UVarArray::InsertItem(a, 0xFFFFFFFF, s.data(), u32(s.size()), nullptr);
            std::vector<std::string> model = start;
            // The destination is an index in the list after removal, which is why the model erases
            // first and inserts at landed. Both positions past the end, 7 and 8, come out as 6.
            const u32 landed = to >= count ? count - 1 : to;
            std::string moving = model[from];
            model.erase(model.begin() + from);
            model.insert(model.begin() + landed, moving);
            EXPECT_EQ(UVarArray::MoveItem(a, to, from), landed);
            ASSERT_EQ(UVarArray::GetCount(a), count);
            for (u32 i = 0; i < count; ++i) EXPECT_EQ(Item(a, i), model[i]) << from << " -> " << to << " item " << i;
            EXPECT_EQ(UVarArray::GetDataLength(a), 1515u);
            UVarArray::Dispose(&a);
        }
}

// Where the process can take no more memory, a move still works (it needs none beyond the
// scratch copy, taken before anything changes).
TEST(VarArray, MoveNeedsNoMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit and the sanitizer's shadow do not mix";
#else
    // A lowered hard limit would cripple the tests that follow, so a child takes it and reports by
    // exit status alone.
    pid_t child = fork();
    if (child == 0) {
        SVarArray* a = UVarArray::New();
        // Data one byte past a page boundary: taking out a small item would shrink the buffer a page
        // and putting it back would need that page again.
        std::string big((1u << 20) - 1, 'b');
        UVarArray::InsertItem(a, 0, "ss", 2, nullptr);
        UVarArray::InsertItem(a, 1, big.data(), u32(big.size()), nullptr);
        // The array must be complete by now, since mappings already held stay but new ones fail.
        // With both items it has 2^20 + 1 bytes; without "ss" it would fit in 2^20.
        rlimit none = {1u << 20, 1u << 20};   // far below what the process holds
        if (setrlimit(RLIMIT_AS, &none) != 0) _exit(3);
        bool threw = false;
        try {
            UVarArray::MoveItem(a, 1, 0);
        } catch (const SError&) {
            threw = true;
        }
        if (threw) _exit(1);
        u32 n0 = 0, n1 = 0;
        u8* first = UVarArray::GetItem(a, 0, &n0);
        u8* second = UVarArray::GetItem(a, 1, &n1);
        bool whole = UVarArray::GetCount(a) == 2 && n0 == big.size() && n1 == 2 && first[0] == 'b' && second[0] == 's';
        _exit(whole ? 0 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot limit the address space";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the move failed, 2: items lost";
#endif
}

}  // namespace
