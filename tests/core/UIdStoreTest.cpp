/*
 * Checks a store of byte records keyed by non-zero ids and kept in ascending id order. The tests
 * follow a record through adding, replacing, renaming and removal, then through the flat form and
 * back. Two ways of adding matter throughout: Add with id 0 draws a fresh id from a counter, while
 * Put writes under a given id and leaves the counter alone. The fixture compares the number of
 * memory blocks before and after, so a test must dispose its stores and free the id arrays it
 * receives.
 */
#include "core/UIdStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UWire.h"
#include "ErrorCode.h"

namespace {

// GetData fails with an error for an id that is not there, so a missing record shows as an error
// rather than as an empty string.
std::string Record(SIdStore* s, u32 id) {
    u32 size = 0;
    u8* p = UIdStore::GetData(s, id, &size, nullptr);
    return std::string(reinterpret_cast<char*>(p), size);
}

// Reads by position, so the result also shows the order in which the store keeps its ids.
std::vector<u32> Ids(SIdStore* s) {
    std::vector<u32> v;
    for (u32 i = 0; i < UIdStore::GetCount(s); ++i) v.push_back(UIdStore::GetIdAt(s, i));
    return v;
}

// The count is taken before the test body and compared after it, so stores must be disposed inside
// the body.
struct IdStores : ::testing::Test {
    u32 blocksBefore = 0;
    void SetUp() override { UMemory::GetBlockCount(&blocksBefore); }
    void TearDown() override {
        u32 after = 0;
        UMemory::GetBlockCount(&after);
        EXPECT_EQ(after, blocksBefore) << "blocks leaked";
    }
};

TEST_F(IdStores, FreshIdsSkipTakenOnes) {
    SIdStore* s = UIdStore::New();
    // Counter 5 via five adds, then id 6 put by hand: the next fresh id is 7.
    for (int i = 0; i < 5; ++i) UIdStore::Add(s, 0, "r", 1, nullptr, nullptr);
    UIdStore::Put(s, 6, "six", 3, nullptr, nullptr);
    EXPECT_EQ(UIdStore::GetLastId(s), 5u);
    // The counter stands at 5 and would give 6, but that id is taken, so it moves on to 7 and
    // stays there.
    EXPECT_EQ(UIdStore::Add(s, 0, "seven", 5, nullptr, nullptr), 7u);
    EXPECT_EQ(UIdStore::GetLastId(s), 7u);
    // Add refuses an id in use, whereas Put, further down, replaces the record under it.
    EXPECT_EQ(ErrorCodeOf([&] { UIdStore::Add(s, 6, "x", 1, nullptr, nullptr); }), 0x1000du);
    EXPECT_EQ(Ids(s), (std::vector<u32>{1, 2, 3, 4, 5, 6, 7}));
    UIdStore::Dispose(&s);

    s = UIdStore::New();
    UIdStore::Put(s, 10, "ten", 3, nullptr, nullptr);
    EXPECT_EQ(UIdStore::Add(s, 0, "one", 3, nullptr, nullptr), 1u);   // Put did not move the counter
    UIdStore::Put(s, 10, "TEN!", 4, nullptr, nullptr);
    EXPECT_EQ(Record(s, 10), "TEN!");
    UIdStore::Dispose(&s);
}

TEST_F(IdStores, CounterWrapsToOne) {
    u8 flat[64];
    UWire::Writer w(flat, sizeof flat);
    // The words are the mark, the record count, the counter and a zero; then come the id, the
    // start offset 0 and the end offset 1, and one data byte. Loading a blob is a quick way to put
    // the counter at its highest value.
    w.U32(0x38FDDB01); w.U32(1); w.U32(0xFFFFFFFF); w.U32(0);
    w.U32(0xFFFFFFFF); w.U32(0); w.U32(1); w.U8('z');
    SIdStore* s = UIdStore::Unflatten(flat, u32(w.Length()));
    // After 0xFFFFFFFF the counter must skip 0, which is no valid id because it asks Add for a
    // fresh one.
    EXPECT_EQ(UIdStore::Add(s, 0, "a", 1, nullptr, nullptr), 1u);
    EXPECT_EQ(Ids(s), (std::vector<u32>{1, 0xFFFFFFFF}));
    UIdStore::Dispose(&s);
}

TEST_F(IdStores, ChangeRemoveAndData) {
    SIdStore* s = UIdStore::New();
    // Each record holds its own id as text, so after a rename the content still tells where it
    // came from.
    for (u32 id : {10u, 20u, 30u, 40u}) UIdStore::Put(s, id, std::to_string(id).c_str(), 2, nullptr, nullptr);
    // A new id already in use is refused, and the unchanged list proves that the record was not
    // taken out first and lost.
    EXPECT_EQ(ErrorCodeOf([&] { UIdStore::ChangeId(s, 10, 30); }), 0x1000du);
    EXPECT_EQ(Ids(s), (std::vector<u32>{10, 20, 30, 40}));
    EXPECT_EQ(ErrorCodeOf([&] { UIdStore::ChangeId(s, 11, 12); }), 0x1000cu);
    EXPECT_EQ(ErrorCodeOf([&] { UIdStore::ChangeId(s, 10, 0); }), 0x10002u);
    // The result is the new position, counted with the record out of its old place: among 20, 30,
    // 40 the id 35 goes to index 2.
    EXPECT_EQ(UIdStore::ChangeId(s, 10, 35), 2u);
    EXPECT_EQ(Ids(s), (std::vector<u32>{20, 30, 35, 40}));
    EXPECT_EQ(Record(s, 35), "10");
    EXPECT_EQ(UIdStore::ChangeId(s, 40, 5), 0u);
    EXPECT_EQ(Ids(s), (std::vector<u32>{5, 20, 30, 35}));
    EXPECT_EQ(Record(s, 5), "40");
    EXPECT_EQ(Record(s, 20), "20");

    u32 size = 9;
    i32 index = 9;
    // Unlike GetData, a miss here is no error: it gives null and sets the size to 0 and the index
    // to -1.
    EXPECT_EQ(UIdStore::FindData(s, 99, &size, &index), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(ErrorCodeOf([&] { UIdStore::GetData(s, 99, nullptr, nullptr); }), 0x1000cu);
    // One byte at offset 1 of "30" gives way to three, so the record grows to 4 bytes and the
    // total is 2 + 2 + 4 + 2.
    UIdStore::ReplaceBytes(s, 30, 1, 1, "XYZ", 3);
    EXPECT_EQ(Record(s, 30), "3XYZ");
    EXPECT_EQ(UIdStore::GetTotalSize(s), 10u);
    i32 former = 0;
    EXPECT_TRUE(UIdStore::Remove(s, 20, &former));
    EXPECT_EQ(former, 1);
    EXPECT_FALSE(UIdStore::Remove(s, 20, &former));
    EXPECT_EQ(former, -1);
    EXPECT_FALSE(UIdStore::Remove(nullptr, 20, &former));
    UIdStore::RemoveAll(s);
    EXPECT_EQ(UIdStore::GetCount(s), 0u);
    UIdStore::Dispose(&s);
}

bool Even(void*, u32 id, const u8*, u32) { return id % 2 == 0; }
// A negative result puts the first record in front, so larger records come first.
int BySizeDesc(void*, u32, const u8*, u32 a, u32, const u8*, u32 b) { return int(b) - int(a); }

TEST_F(IdStores, GetIds) {
    SIdStore* s = UIdStore::New();
    UIdStore::Put(s, 2, "a", 1, nullptr, nullptr);
    UIdStore::Put(s, 3, "bbb", 3, nullptr, nullptr);
    UIdStore::Put(s, 4, "cc", 2, nullptr, nullptr);
    UIdStore::Put(s, 6, "dddd", 4, nullptr, nullptr);
    u32 count = 0;
    u32* all = UIdStore::GetIds(s, nullptr, nullptr, nullptr, &count);
    EXPECT_EQ(std::vector<u32>(all, all + count), (std::vector<u32>{2, 3, 4, 6}));
    UMemory::Free(&all);
    // The filter drops id 3 and the order then goes by sizes 4, 2, 1. That is the reverse of the
    // id order, so a skipped sort would show.
    u32* even = UIdStore::GetIds(s, &Even, &BySizeDesc, nullptr, &count);
    EXPECT_EQ(std::vector<u32>(even, even + count), (std::vector<u32>{6, 4, 2}));
    UMemory::Free(&even);
    UIdStore::Dispose(&s);
}

TEST_F(IdStores, FlattenLayout) {
    SIdStore* s = UIdStore::New();
    UIdStore::Add(s, 0, "abcd", 4, nullptr, nullptr);
    UIdStore::Add(s, 0, "efghij", 6, nullptr, nullptr);
    EXPECT_EQ(UIdStore::GetFlatSize(s), 48u);   // 20 + 16 + 10, rounded
    u8 flat[48];
    // The records end at byte 46, but the buffer must hold the rounded size, so 47 is refused.
    EXPECT_EQ(ErrorCodeOf([&] { UIdStore::Flatten(s, flat, 47); }), 0x1001au);
    ASSERT_EQ(UIdStore::Flatten(s, flat, sizeof flat), 48u);
    // Four header words (mark, count, counter, zero) come first, then all ids, then one offset
    // more than there are records, then the data. Offsets 0, 4, 10 give lengths 4 and 6. The two
    // bytes of rounding are not compared.
    const u8 expect[46] = {0x38, 0xFD, 0xDB, 0x01, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2,
                           0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 10, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
    EXPECT_EQ(memcmp(flat, expect, sizeof expect), 0);
    SIdStore* t = UIdStore::Unflatten(flat, sizeof flat);
    EXPECT_EQ(Ids(t), (std::vector<u32>{1, 2}));
    EXPECT_EQ(Record(t, 2), "efghij");
    EXPECT_EQ(UIdStore::Add(t, 0, "k", 1, nullptr, nullptr), 3u);   // the counter came along
    UIdStore::Dispose(&t);
    UIdStore::Dispose(&s);
    // An empty blob gives an empty store whose counter starts again.
    const u8 empty[] = {0x38, 0xFD, 0xDB, 0x01, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0};
    t = UIdStore::Unflatten(empty, sizeof empty);
    EXPECT_EQ(UIdStore::Add(t, 0, "k", 1, nullptr, nullptr), 1u);
    UIdStore::Dispose(&t);
}

TEST_F(IdStores, UnflattenRejectsBadBlobs) {
    // Two records, ids 1 and 2, offsets 0, 1, 3.
    const u8 good[] = {0x38, 0xFD, 0xDB, 0x01, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2,
                       0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 3, 'a', 'b', 'c'};
    // A case changes one byte of the good blob, at the given position, and passes the given size.
    struct Case { const char* what; u32 at; u8 value; u32 size; u32 code; };
    // The wrapping case makes the count 0x20000002. Times 8 in 32 bits that is 16, exactly what
    // two records need, so a size check in 32 bits would let it through. The id case makes both
    // ids 1, so equal ids are refused as well as falling ones.
    const Case cases[] = {
        {"short", 0, 0x38, 15, 0x1000a},
        {"magic", 0, 0x39, sizeof good, 0x10009},
        {"count at the limit", 4, 0x30, sizeof good, 0x1000a},
        {"count that wraps 8n", 4, 0x20, sizeof good, 0x1000a},
        {"count beyond the size", 7, 5, sizeof good, 0x1000a},
        {"data length past the end", 35, 4, sizeof good, 0x1000a},
        {"data length near 4 GiB", 32, 0xFF, sizeof good, 0x1000a},
        {"decreasing offsets", 31, 4, sizeof good, 0x1000a},
        {"ids out of order", 23, 1, sizeof good, 0x1000a},
        {"id zero", 19, 0, sizeof good, 0x1000a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        u8 blob[sizeof good];
        memcpy(blob, good, sizeof good);
        blob[c.at] = c.value;
        // Counted for each case, so a leak is reported under the case that caused it.
        u32 before = 0, after = 0;
        UMemory::GetBlockCount(&before);
        EXPECT_EQ(ErrorCodeOf([&] { SIdStore* s = UIdStore::Unflatten(blob, c.size); UIdStore::Dispose(&s); }), c.code);
        UMemory::GetBlockCount(&after);
        EXPECT_EQ(before, after) << "nothing half-built";
    }
    // The unchanged blob must load, or the refusals above would prove nothing. Its 39 bytes are
    // not rounded up, so loading does not ask for the padding that Flatten adds.
    SIdStore* s = UIdStore::Unflatten(good, sizeof good);
    EXPECT_EQ(Record(s, 2), "bc");
    UIdStore::Dispose(&s);
}

}  // namespace
