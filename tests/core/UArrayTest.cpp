/*
 * Drives the byte, word and bit arrays of UArray through edits and checks contents, returned
 * positions and capacities, partly by worked examples and partly by random operations run beside
 * standard containers. The arrays own heap blocks, which the tests hand back with the free call of
 * that kind. Misuse is checked through ErrorCodeOf, which yields the code raised inside the
 * lambda. The random generators have fixed seeds, so a failing sequence repeats.
 */
#include "core/UArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/UError.h"
#include "core/UMemory.h"
#include "ErrorCode.h"

namespace {

std::string Bytes(const SByteArray& a) { return std::string(reinterpret_cast<char*>(a.data), a.length); }

// Comparing a reading from before a test body with one from after shows whether an array left a
// block behind.
u32 LiveBlocks() {
    u32 n;
    UMemory::GetBlockCount(&n);
    return n;
}

// Zero stays zero; the other sizes round up to a power of two, at least 16. A size already on a
// class keeps it.
TEST(Array, SizeClasses) {
    const std::pair<u64, u64> cases[] = {{0, 0},     {1, 16},     {16, 16},    {17, 32},     {100, 128},
                                         {2048, 2048}, {2049, 4096}, {4096, 4096}, {4097, 8192}};
    for (auto [bytes, cls] : cases) EXPECT_EQ(UArray::SizeClass(bytes), cls) << bytes;
}

TEST(Array, ByteArrayCapacityFollowsTheLength) {
    u32 before = LiveBlocks();
    SByteArray a;
    std::vector<u32> capacities;
    for (int i = 0; i < 17; ++i) {
        UArray::AppendByte(&a, u8('a' + i));
        capacities.push_back(a.capacity);
    }
    EXPECT_EQ(capacities.front(), 16u);
    EXPECT_EQ(capacities[15], 16u);
    // The seventeenth byte no longer fits in 16, so the capacity moves to the next class, 32.
    // Deleting that byte must shrink the block back to 16.
    EXPECT_EQ(capacities.back(), 32u);
    UArray::DeleteBytes(&a, 16, 1);
    EXPECT_EQ(a.capacity, 16u);
    EXPECT_EQ(Bytes(a), "abcdefghijklmnop");
    // Only 16 bytes remain, so the count of 100 is cut to what is there. An array left empty gives
    // up its block altogether.
    UArray::DeleteBytes(&a, 0, 100);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.capacity, 0u);
    UArray::InsertByteRun(&a, 0, 2049, 'x');
    EXPECT_EQ(a.capacity, 4096u);
    UArray::InsertByteRun(&a, 5, 2048, 'y');
    EXPECT_EQ(a.capacity, 8192u);
    UArray::Truncate(&a, 10);
    EXPECT_EQ(a.capacity, 16u);
    UArray::Free(&a);
    EXPECT_EQ(LiveBlocks(), before);
}

TEST(Array, InitialisersUseTheExactLength) {
    std::string twenty(20, 'z');
    SByteArray src, copy;
    UArray::InitFromBytes(&src, twenty.data(), 20);
    UArray::InitCopy(&copy, &src);
    // The copy has room for just its 20 bytes, which is no size class. The next growth returns to
    // the classes: 21 bytes take 32.
    EXPECT_EQ(copy.capacity, 20u);
    UArray::AppendByte(&copy, '!');
    EXPECT_EQ(copy.capacity, 32u);
    SPString p{3, {'a', 'b', 'c'}};
    SByteArray fromP, fromC, empty;
    UArray::InitFromPString(&fromP, &p);
    UArray::InitFromCString(&fromC, "hello");
    UArray::InitFromBytes(&empty, nullptr, 0);
    EXPECT_EQ(Bytes(fromP), "abc");
    EXPECT_EQ(Bytes(fromC), "hello");
    EXPECT_EQ(empty.data, nullptr);
    UArray::Compact(&fromC);
    EXPECT_EQ(fromC.capacity, 16u);
    SByteArray* ref = &fromC;
    // FreeFrom takes the address of the pointer so that it can null it too. The SByteArray itself
    // lives on the stack and remains, with its data released.
    UArray::FreeFrom(&ref);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(fromC.data, nullptr);
    UArray::Free(&src);
    UArray::Free(&copy);
    UArray::Free(&fromP);
    UArray::Free(nullptr);
}

TEST(Array, EditingBytes) {
    SByteArray a;
    UArray::SetBytes(&a, "0123456789", 10);
    // A position past the end means the end, and the return value is the place really used: 99
    // becomes 10.
    EXPECT_EQ(UArray::InsertBytes(&a, 99, "AB", 2), 10u);
    EXPECT_EQ(UArray::AppendBytes(&a, "C", 1), 12u);
    EXPECT_EQ(Bytes(a), "0123456789ABC");
    EXPECT_EQ(UArray::ReplaceBytes(&a, 2, 3, "xy", 2), 2u);
    EXPECT_EQ(Bytes(a), "01xy56789ABC");
    EXPECT_EQ(UArray::ReplaceBytes(&a, 10, 99, "!", 1), 10u);
    EXPECT_EQ(Bytes(a), "01xy56789A!");
    EXPECT_EQ(UArray::RemoveByte(&a, 2), 'x');
    EXPECT_EQ(UArray::RemoveByte(&a, 99), 0);
    EXPECT_EQ(UArray::DeleteBytes(&a, 50, 2), a.length);
    EXPECT_EQ(UArray::InsertByte(&a, 0, '>'), 0u);
    char out[8] = {};
    EXPECT_EQ(UArray::ReadBytes(&a, 8, out, 8), 3u);
    EXPECT_EQ(std::string(out, 3), "9A!");
    EXPECT_EQ(UArray::ReadBytes(&a, 11, out, 8), 0u);
    // Writing does not extend the array: from position 9 of 11 only two bytes fit, and the Z is
    // dropped.
    EXPECT_EQ(UArray::WriteBytes(&a, 9, "XYZ", 3), 2u);
    EXPECT_EQ(Bytes(a), ">01y56789XY");
    // Inserting part of the array into itself survives the block moving.
    UArray::InsertBytes(&a, 0, a.data + 1, 10);
    EXPECT_EQ(Bytes(a), "01y56789XY>01y56789XY");
    EXPECT_EQ(UArray::AppendUnsignedText(&a, 1234, 0x200), 21u);
    UArray::SetSignedText(&a, -7, 0);
    EXPECT_EQ(Bytes(a), "-7");
    UArray::SetByteSizeText(&a, 1536);
    EXPECT_EQ(Bytes(a), "1.5K");
    UArray::AppendByteSizeText(&a, 5);
    UArray::AppendSignedText(&a, 3, 0x4000);
    UArray::SetUnsignedText(&a, 255, 0x1000);
    EXPECT_EQ(Bytes(a), "FF");
    SByteArray adopted;
    u8* block = static_cast<u8*>(UMemory::Alloc(16));
    std::memcpy(block, "abc", 3);
    // The array takes over the block with length 3 and capacity 16, so the Free below releases it
    // and the test must not do so itself.
    UArray::Adopt(&adopted, block, 3, 16);
    EXPECT_EQ(Bytes(adopted), "abc");
    UArray::Free(&adopted);
    EXPECT_EQ(ErrorCodeOf([] { UArray::AppendByte(nullptr, 1); }), ErrCode::InvalidValue);
    EXPECT_EQ(UArray::DeleteBytes(nullptr, 0, 1), 0u);
    UArray::Free(&a);
}

TEST(Array, MoveAndSwapRuns) {
    SByteArray a;
    UArray::SetBytes(&a, "ABCDefghij", 10);
    // The arguments are destination, source and count. The destination is where the run starts
    // after the move, so for 4 bytes out of 10 it is at most 6, and the 8 is cut to that.
    EXPECT_EQ(UArray::MoveBytes(&a, 8, 0, 4), 6u);
    EXPECT_EQ(Bytes(a), "efghijABCD");
    EXPECT_EQ(UArray::MoveBytes(&a, 1, 6, 4), 1u);
    EXPECT_EQ(Bytes(a), "eABCDfghij");
    EXPECT_EQ(UArray::MoveBytes(&a, 3, 3, 2), 3u);
    EXPECT_EQ(ErrorCodeOf([&] { UArray::MoveBytes(&a, 0, 8, 3); }), ErrCode::OutOfRange);
    // Source plus count wraps round to 1 in 32 bits, so a plain 32-bit sum compared with the
    // length would let this through.
    EXPECT_EQ(ErrorCodeOf([&] { UArray::MoveBytes(&a, 0, 0xFFFFFFFF, 2); }), ErrCode::OutOfRange);
    UArray::SwapBytes(&a, 0, 5, 3);
    EXPECT_EQ(Bytes(a), "fghCDeABij");
    EXPECT_EQ(ErrorCodeOf([&] { UArray::SwapBytes(&a, 0, 8, 3); }), ErrCode::OutOfRange);
    // Runs longer than the stack buffer take the heap path.
    std::string big(3000, '.');
    big[0] = 'S';
    UArray::SetBytes(&a, big.data(), 3000);
    EXPECT_EQ(UArray::MoveBytes(&a, 10, 0, 1500), 10u);
    EXPECT_EQ(a.data[10], 'S');
    UArray::Free(&a);
}

// Comparing rather than subtracting keeps the sign right, because the difference of two unsigned
// words is never negative.
int CompareWords(void*, uptr a, uptr b) { return a < b ? -1 : a > b ? 1 : 0; }

SWordArray Words(std::initializer_list<uptr> values) {
    SWordArray w;
    for (uptr v : values) UArray::AppendWord(&w, v);
    return w;
}

std::vector<uptr> Vec(const SWordArray& w) { return std::vector<uptr>(w.data, w.data + w.count); }

// On a miss the index is where the key would have to go to keep the order: 5 goes before the 7 at
// index 2, and 8 gives 3, the count. It is written for the empty array too, replacing the earlier
// 3 with 0.
TEST(Array, SearchWordsExamples) {
    SWordArray w = Words({1, 3, 7});
    u32 index = 99;
    EXPECT_FALSE(UArray::SearchWords(&w, 5, &index, CompareWords, nullptr));
    EXPECT_EQ(index, 2u);
    EXPECT_FALSE(UArray::SearchWords(&w, 0, &index, CompareWords, nullptr));
    EXPECT_EQ(index, 0u);
    EXPECT_TRUE(UArray::SearchWords(&w, 7, &index, CompareWords, nullptr));
    EXPECT_EQ(index, 2u);
    EXPECT_FALSE(UArray::SearchWords(&w, 8, &index, CompareWords, nullptr));
    EXPECT_EQ(index, 3u);
    SWordArray empty;
    EXPECT_FALSE(UArray::SearchWords(&empty, 1, &index, CompareWords, nullptr));
    EXPECT_EQ(index, 0u);
    SWordArray one = Words({4});
    EXPECT_FALSE(UArray::SearchWords(&one, 9, &index, CompareWords, nullptr));
    EXPECT_EQ(index, 1u);
    UArray::FreeWords(&w);
    UArray::FreeWords(&one);
}

TEST(Array, SearchAgreesWithLowerBound) {
    std::mt19937 rng(3);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uptr> v(rng() % 40);
        for (uptr& x : v) x = rng() % 30;
        std::sort(v.begin(), v.end());
        SWordArray w;
        for (uptr x : v) UArray::AppendWord(&w, x);
        for (uptr key = 0; key < 32; ++key) {
            u32 index;
            bool found = UArray::SearchWords(&w, key, &index, CompareWords, nullptr);
            auto [lo, hi] = std::equal_range(v.begin(), v.end(), key);
            ASSERT_EQ(found, lo != hi);
            // Values repeat often, and the search may stop at any of the equal ones, so a hit only
            // has to lie within their run. A miss has one right answer, the lower bound.
            if (found) {
                ASSERT_GE(index, u32(lo - v.begin()));
                ASSERT_LT(index, u32(hi - v.begin()));
            } else {
                ASSERT_EQ(index, u32(lo - v.begin()));
            }
        }
        UArray::FreeWords(&w);
    }
}

TEST(Array, SortResortAndFilter) {
    std::mt19937 rng(5);
    SWordArray w;
    std::vector<uptr> model;
    for (int i = 0; i < 500; ++i) {
        uptr x = rng() % 100;
        UArray::AppendWord(&w, x);
        model.push_back(x);
    }
    UArray::SortWords(&w, CompareWords, nullptr);
    std::sort(model.begin(), model.end());
    EXPECT_EQ(Vec(w), model);
    w.data[10] = 1000;
    // ResortWord moves one changed word to its place among the others, which are still in order,
    // and returns the new index. The other values are below 100, so 1000 ends in the last slot,
    // 499.
    EXPECT_EQ(UArray::ResortWord(&w, 10, CompareWords, nullptr), 499u);
    EXPECT_TRUE(std::is_sorted(w.data, w.data + w.count));
    w.data[400] = 0;
    UArray::ResortWord(&w, 400, CompareWords, nullptr);
    EXPECT_TRUE(std::is_sorted(w.data, w.data + w.count));
    EXPECT_EQ(w.count, 500u);
    EXPECT_EQ(ErrorCodeOf([&] { UArray::ResortWord(&w, 500, CompareWords, nullptr); }), ErrCode::NoSuchItem);
    EXPECT_EQ(ErrorCodeOf([&] { UArray::SortWords(&w, nullptr, nullptr); }), ErrCode::InvalidValue);

    SWordArray mixed = Words({9, 4, 7, 2, 8});
    auto even = [](void*, uptr x) { return x % 2 == 0; };
    u32 count;
    // The result is a separate block with its length in count, and the caller frees it. The source
    // keeps its order, as the unfiltered call below shows. When nothing passes, the result is null
    // and there is nothing to free.
    uptr* kept = UArray::FilterSortWords(&mixed, even, CompareWords, nullptr, &count);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(std::vector<uptr>(kept, kept + 3), (std::vector<uptr>{2, 4, 8}));
    UMemory::Free(&kept);
    auto none = [](void*, uptr) { return false; };
    EXPECT_EQ(UArray::FilterSortWords(&mixed, none, nullptr, nullptr, &count), nullptr);
    EXPECT_EQ(count, 0u);
    uptr* all = UArray::FilterSortWords(&mixed, nullptr, nullptr, nullptr, &count);
    EXPECT_EQ(std::vector<uptr>(all, all + count), (std::vector<uptr>{9, 4, 7, 2, 8}));
    UMemory::Free(&all);
    UArray::FreeWords(&w);
    UArray::FreeWords(&mixed);
}

TEST(Array, WordEditing) {
    SWordArray w = Words({10, 20, 30});
    static_assert(sizeof(uptr) == sizeof(void*));
    UArray::AppendWord(&w, reinterpret_cast<uptr>(&w));   // a pointer fits whole
    EXPECT_EQ(reinterpret_cast<SWordArray*>(w.data[3]), &w);
    UArray::RemoveWordAt(&w, 3);
    EXPECT_EQ(UArray::InsertWord(&w, 99, 40), 3u);
    const uptr more[] = {1, 2};
    EXPECT_EQ(UArray::InsertWords(&w, 1, more, 2), 1u);
    // A null source inserts zeros instead of copying.
    UArray::InsertWords(&w, 0, nullptr, 1);
    EXPECT_EQ(Vec(w), (std::vector<uptr>{0, 10, 1, 2, 20, 30, 40}));
    EXPECT_EQ(UArray::RemoveWordValue(&w, 2), 3);
    EXPECT_EQ(UArray::RemoveWordValue(&w, 99), -1);
    EXPECT_EQ(UArray::RemoveWordAt(&w, 99), 0u);
    UArray::MoveWordToEnd(&w, 10);
    // A word that isn't there is added: 77 becomes the new last word.
    UArray::MoveWordToEnd(&w, 77);
    UArray::MoveWordToFront(&w, 40);
    EXPECT_EQ(Vec(w), (std::vector<uptr>{40, 0, 1, 20, 30, 10, 77}));
    UArray::MoveWordLater(&w, 40);
    UArray::MoveWordLater(&w, 77);
    UArray::MoveWordEarlier(&w, 20);
    UArray::MoveWordEarlier(&w, 0);
    EXPECT_EQ(Vec(w), (std::vector<uptr>{0, 40, 20, 1, 30, 10, 77}));
    EXPECT_EQ(UArray::MoveWords(&w, 0, 4, 3), 0u);
    EXPECT_EQ(Vec(w), (std::vector<uptr>{30, 10, 77, 0, 40, 20, 1}));
    UArray::SwapWords(&w, 0, 5, 2);
    EXPECT_EQ(Vec(w), (std::vector<uptr>{20, 1, 77, 0, 40, 30, 10}));
    EXPECT_TRUE(UArray::ContainsWord(&w, 77));
    EXPECT_EQ(UArray::IndexOfWord(&w, 0), 3);
    EXPECT_FALSE(UArray::ContainsWord(nullptr, 1));
    u32 capacity = w.capacity;
    EXPECT_TRUE(UArray::RemoveWordsKeepCapacity(&w, 1, 100));
    EXPECT_EQ(w.count, 1u);
    EXPECT_EQ(w.capacity, capacity);
    UArray::ReserveWords(&w, 100);
    EXPECT_GE(w.capacity, 101u);
    UArray::TruncateWords(&w, 0);
    EXPECT_EQ(w.data, nullptr);
    EXPECT_FALSE(UArray::RemoveWords(&w, 0, 1));
    SWordArray* ref = &w;
    UArray::FreeWordsFrom(&ref);
    EXPECT_EQ(ref, nullptr);
}

TEST(Array, BitsAgreeWithAModel) {
    SBitArray b;
    UArray::AppendBit(&b, true);
    EXPECT_EQ(b.capacity, 128u);
    std::vector<bool> model{true};
    std::mt19937 rng(9);
    for (int i = 0; i < 3000; ++i) {
        // Half of the draws insert, a quarter remove and a quarter overwrite, so the array tends
        // to grow. Letting at equal the size allows an insert at the very end; the other two wrap
        // that value to 0 to stay in range.
        u32 op = rng() % 4;
        u32 at = model.empty() ? 0 : rng() % (model.size() + 1);
        bool v = rng() % 2;
        if (op < 2) {
            UArray::InsertBit(&b, at, v);
            model.insert(model.begin() + std::min<size_t>(at, model.size()), v);
        } else if (op == 2 && !model.empty()) {
            at %= model.size();
            ASSERT_EQ(UArray::RemoveBit(&b, at), bool(model[at]));
            model.erase(model.begin() + at);
        } else if (!model.empty()) {
            at %= model.size();
            UArray::SetBit(&b, at, v);
            model[at] = v;
        }
        ASSERT_EQ(b.count, model.size());
        ASSERT_EQ(b.capacity % 32, 0u);
        ASSERT_GE(b.capacity, b.count);
    }
    for (u32 i = 0; i < model.size(); ++i) ASSERT_EQ(UArray::GetBit(&b, i), bool(model[i])) << i;
    EXPECT_FALSE(UArray::GetBit(&b, b.count));
    EXPECT_FALSE(UArray::GetBit(nullptr, 0));
    UArray::FreeBits(&b);
}

TEST(Array, BitsShrinkOnlyWhenMuchIsIdle) {
    SBitArray b;
    for (int i = 0; i < 600; ++i) UArray::AppendBit(&b, i % 3 == 0);
    EXPECT_EQ(b.capacity, 640u);       // grown 128 bits at a time
    while (b.count > 128) UArray::RemoveBit(&b, 0);
    EXPECT_EQ(b.capacity, 640u);       // 512 idle bits are kept
    UArray::RemoveBit(&b, 0);
    EXPECT_EQ(b.capacity, 128u);       // 513 idle: down to the count rounded up
    UArray::TruncateBits(&b, 10);
    EXPECT_EQ(b.capacity, 128u);
    UArray::ReserveBits(&b, 1000);
    EXPECT_EQ(b.capacity, 1024u);
    UArray::TruncateBits(&b, 1);
    EXPECT_EQ(b.capacity, 32u);
    // Bringing the count from 600 to 128 took 472 removals at the front, and one more made 473, so
    // bit 0 is now the one appended when i was 473.
    EXPECT_EQ(UArray::GetBit(&b, 0), 473 % 3 == 0);
    UArray::FreeBits(&b);
    u8 bits[2] = {0xF0, 0x00};
    // Bit 0 is the top bit of the first byte. The run is copied and its old place isn't cleared:
    // 11110000 becomes 11111100.
    UArray::MoveBits(bits, 2, 0, 4);
    EXPECT_EQ(bits[0], 0xFC);
    // Bits 3 to 8 reach into the second byte and overlap the destination. They read 111000, which
    // lands in bits 0 to 5 and makes the first byte 11100000.
    UArray::MoveBits(bits, 0, 3, 6);
    EXPECT_EQ(bits[0], 0xE0);
    EXPECT_EQ(ErrorCodeOf([] { UArray::AppendBit(nullptr, true); }), ErrCode::InvalidValue);
}

}  // namespace
