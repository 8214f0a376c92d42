#include "core/UMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/UError.h"

namespace {

u32 Count() {
    u32 n = 0;
    UMemory::GetBlockCount(&n);
    return n;
}

TEST(Memory, ZeroSizeAllocationsRaiseInvalidValueWithoutPlace) {
    for (auto f : {+[] { UMemory::Alloc(0); }, +[] { UMemory::AllocClear(0); },
                   +[] { UMemory::AllocCopy("x", 0); }}) {
        try {
            f();
            FAIL() << "no error";
        } catch (const SError& e) {
            EXPECT_EQ(e.code, ErrCode::InvalidValue);
            EXPECT_EQ(e.tag, 0u);
            EXPECT_EQ(e.line, 0u);
        }
    }
}

TEST(Memory, LiveBlockCountFollowsAllocAndFree) {
    u32 before = Count();
    void* a = UMemory::Alloc(10);
    auto* b = static_cast<u8*>(UMemory::AllocClear(16));
    char* c = static_cast<char*>(UMemory::AllocCopy("hello", 6));
    EXPECT_EQ(Count(), before + 3);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(b[i], 0);
    EXPECT_STREQ(c, "hello");

    UMemory::Free(&a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(Count(), before + 2);
    UMemory::Free(&a);  // a null variable is left alone
    EXPECT_EQ(Count(), before + 2);
    UMemory::Free(&b);
    UMemory::Free(&c);
    EXPECT_EQ(Count(), before);
}

TEST(Memory, ResizeCases) {
    u32 before = Count();
    EXPECT_EQ(UMemory::Resize(nullptr, 0), nullptr);
    EXPECT_EQ(Count(), before);

    auto* p = static_cast<char*>(UMemory::Resize(nullptr, 4));
    EXPECT_EQ(Count(), before + 1);
    std::memcpy(p, "abcd", 4);
    p = static_cast<char*>(UMemory::Resize(p, 1 << 20));
    EXPECT_EQ(Count(), before + 1);
    EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);

    EXPECT_EQ(UMemory::Resize(p, 0), nullptr);
    EXPECT_EQ(Count(), before);
}

}  // namespace

// ---- Byte toolkit ----

namespace {

const u8* B(const char* s) { return reinterpret_cast<const u8*>(s); }

u32 Reflect(u32 v) {
    u32 r = 0;
    for (int i = 0; i < 32; ++i, v >>= 1) r = (r << 1) | (v & 1);
    return r;
}

TEST(Bytes, Crc32AgainstPublishedChecks) {
    const u8* check = B("123456789");
    // The raw MSB-first register; the named variants are this plus their start and final steps.
    EXPECT_EQ(UMemory::ComputeCrc32(check, 9, 0xFFFFFFFF), 0x0376E6E7u);                 // CRC-32/MPEG-2
    EXPECT_EQ(UMemory::ComputeCrc32(check, 9, 0xFFFFFFFF) ^ 0xFFFFFFFF, 0xFC891918u);     // CRC-32/BZIP2
    EXPECT_EQ(UMemory::ComputeCrc32(check, 9, 0) ^ 0xFFFFFFFF, 0x765E7680u);              // CRC-32/POSIX
    // cksum: the data, then its length least significant byte first, then the inversion.
    u8 length = 9;
    u32 posix = UMemory::ComputeCrc32(&length, 1, UMemory::ComputeCrc32(check, 9, 0)) ^ 0xFFFFFFFF;
    EXPECT_EQ(posix, 930766865u);   // printf 123456789 | cksum
    // zlib's reflected CRC-32 is the same register over bit-reversed bytes, read back reversed.
    u8 reversed[9];
    for (int i = 0; i < 9; ++i) reversed[i] = u8(Reflect(check[i]) >> 24);
    EXPECT_EQ(Reflect(UMemory::ComputeCrc32(reversed, 9, 0xFFFFFFFF)) ^ 0xFFFFFFFF, 0xCBF43926u);
    // Fed in pieces gives the same value.
    u32 v = 0;
    for (int i = 0; i < 3; ++i) v = UMemory::ComputeCrc32(check + i, 1, v);
    EXPECT_EQ(v, UMemory::ComputeCrc32(check, 3, 0));
    EXPECT_EQ(UMemory::ComputeCrc32(check, 0, 0x1234), 0x1234u);
}

TEST(Bytes, Adler32AgainstPublishedChecks) {
    EXPECT_EQ(UMemory::ComputeAdler32(B("Wikipedia"), 9, 1), 0x11E60398u);
    EXPECT_EQ(UMemory::ComputeAdler32(B("abc"), 3, 1), 0x024D0127u);
    EXPECT_EQ(UMemory::ComputeAdler32(B("abc"), 0, 0xDEADBEEF), 0xDEADBEEFu);
    // All-0xFF input is the worst case for the deferred reduction; check it against a per-byte one.
    std::vector<u8> ff(1 << 20, 0xFF);
    u32 low = 1, high = 0;
    for (u8 b : ff) {
        low = (low + b) % 65521;
        high = (high + low) % 65521;
    }
    EXPECT_EQ(UMemory::ComputeAdler32(ff.data(), u32(ff.size()), 1), (high << 16) | low);
    u32 pieces = UMemory::ComputeAdler32(ff.data(), 7000, 1);
    EXPECT_EQ(UMemory::ComputeAdler32(ff.data() + 7000, u32(ff.size()) - 7000, pieces), (high << 16) | low);
}

TEST(Bytes, FnvHashTakesItsSeed) {
    constexpr u32 kBasis = 0x811C9DC5;   // the standard offset basis
    EXPECT_EQ(UMemory::ComputeFnvHash(B("a"), 1, kBasis), 0x050C5D7Eu);
    EXPECT_EQ(UMemory::ComputeFnvHash(B("foobar"), 6, kBasis), 0x31F0B262u);
    EXPECT_EQ(UMemory::ComputeFnvHash(B(""), 0, kBasis), kBasis);
    EXPECT_EQ(UMemory::ComputeFnvHash(B("a"), 1, 1), (1u * 16777619u) ^ 'a');
    EXPECT_EQ(UMemory::ComputeFnvHash(B("ab"), 2, 256), ((256u * 16777619u ^ 'a') * 16777619u) ^ 'b');
}

TEST(Bytes, SearchMatchesMemmem) {
    const char* hay = "xxabcxabcdabcdeabcdefzzzzabcdefgh";
    u32 n = u32(std::strlen(hay));
    for (const char* pat : {"a", "ab", "abc", "abcd", "abcdefgh", "zz", "zzzzz", "fz", "h", "gh", "xxabcxabcdabcdeabcdefzzzzabcdefgh",
                            "q", "abce", "hx"}) {
        SCOPED_TRACE(pat);
        u32 m = u32(std::strlen(pat));
        const void* want = memmem(hay, n, pat, m);
        EXPECT_EQ(static_cast<const void*>(UMemory::Search(pat, m, hay, n)), want);
    }
    EXPECT_EQ(UMemory::Search("abc", 3, "xxabcx", 6), B("xxabcx") ? UMemory::Search("abc", 3, "xxabcx", 6) : nullptr);
    const char* six = "xxabcx";
    EXPECT_EQ(UMemory::Search("abc", 3, six, 6), B(six) + 2);
    EXPECT_EQ(UMemory::Search("abcd", 4, "abc", 3), nullptr);
    EXPECT_EQ(UMemory::Search("", 0, six, 6), nullptr);
    EXPECT_EQ(UMemory::Search("x", 1, six, 0), nullptr);
    // A match in the very last window position, reached by a shift that lands on it exactly.
    const char* tail = "aaaaaaabc";
    EXPECT_EQ(UMemory::Search("abc", 3, tail, 9), B(tail) + 6);
}

TEST(Bytes, RangesAndArrays) {
    u8 buf[40];
    UMemory::Fill(buf, sizeof buf, 0xAB);
    EXPECT_EQ(UMemory::FindOtherByte(0xAB, buf, sizeof buf), nullptr);
    UMemory::Fill32(buf + 1, 3, 0x01020304);   // unaligned on purpose
    u32 w;
    std::memcpy(&w, buf + 5, 4);
    EXPECT_EQ(w, 0x01020304u);
    EXPECT_EQ(buf[13], 0xAB);
    UMemory::Fill16(buf, 2, 0xBEEF);
    u16 h;
    std::memcpy(&h, buf + 2, 2);
    EXPECT_EQ(h, 0xBEEF);
    UMemory::Clear(buf, 8);
    EXPECT_EQ(UMemory::FindOtherByte(0, buf, sizeof buf), buf + 8);
    EXPECT_EQ(UMemory::CountByte(0, buf, sizeof buf), 8u);
    UMemory::Wipe(buf + 8, 4);
    EXPECT_EQ(UMemory::CountByte(0, buf, sizeof buf), 12u);

    char s[] = "abcdefgh";
    EXPECT_EQ(UMemory::Copy(s + 2, s, 4), 4u);   // overlapping
    EXPECT_STREQ(s, "ababcdgh");
    char x[] = "1234", y[] = "wxyz";
    UMemory::Swap(x, y, 4);
    EXPECT_STREQ(x, "wxyz");
    EXPECT_STREQ(y, "1234");

    EXPECT_TRUE(UMemory::Equal(nullptr, x, 0));
    EXPECT_TRUE(UMemory::Equal(x, x, 4));
    EXPECT_FALSE(UMemory::Equal(nullptr, x, 4));
    EXPECT_EQ(UMemory::Compare("ab\xE9", "abz", 3), 1);   // unsigned bytes
    EXPECT_EQ(UMemory::CompareSized("ab", 2, "abc", 3), -1);
    EXPECT_EQ(UMemory::CompareSized("abd", 3, "abc", 3), 1);
    EXPECT_EQ(UMemory::CompareSized("abc", 3, "abc", 3), 0);

    const char* t = "a.b.c";
    EXPECT_EQ(UMemory::FindByte('.', t, 5), B(t) + 1);
    EXPECT_EQ(UMemory::FindLastByte('.', t, 5), B(t) + 3);
    EXPECT_EQ(UMemory::FindByte('z', t, 5), nullptr);
    const u16 h16[] = {1, 2, 3, 2};
    const u32 w32[] = {7, 8, 7};
    EXPECT_EQ(UMemory::FindU16(2, h16, 4), h16 + 1);
    EXPECT_EQ(UMemory::FindLastU16(2, h16, 4), h16 + 3);
    EXPECT_EQ(UMemory::FindU32(7, w32, 3), w32);
    EXPECT_EQ(UMemory::FindLastU32(7, w32, 3), w32 + 2);
    EXPECT_EQ(UMemory::FindU32(9, w32, 3), nullptr);
    EXPECT_EQ(UMemory::CStringLength(nullptr), 0u);
    EXPECT_EQ(UMemory::CStringLength("four"), 4u);
}

TEST(Bytes, FillRandomHandlesEveryCount) {
    u8 buf[37] = {};
    UMemory::FillRandom(buf, 0);   // nothing to fill and no division by the count
    for (u32 n : {1u, 3u, 4u, 5u, 37u}) UMemory::FillRandom(buf, n);
    EXPECT_GT(37u - UMemory::CountByte(0, buf, sizeof buf), 20u);
}

TEST(Bytes, BitMaps) {
    const u8 map[] = {0xFF, 0xF0, 0x00, 0x00};
    EXPECT_EQ(UMemory::MeasureSetBitRun(map, 4, 100), 8u);
    EXPECT_EQ(UMemory::MeasureSetBitRun(map, 4, 5), 5u);
    EXPECT_EQ(UMemory::MeasureSetBitRun(map, 0, 0), 0u);
    EXPECT_EQ(UMemory::MeasureClearBitRun(map, 12, 20), 20u);
    EXPECT_EQ(UMemory::MeasureClearBitRun(map, 11, 20), 0u);
    u8 bits[4] = {};
    UMemory::SetBits(bits, 3, 22, true);
    EXPECT_EQ(bits[0], 0x1F);
    EXPECT_EQ(bits[1], 0xFF);
    EXPECT_EQ(bits[2], 0xFF);
    EXPECT_EQ(bits[3], 0x80);
    UMemory::SetBits(bits, 6, 4, false);
    EXPECT_EQ(bits[0], 0x1C);
    EXPECT_EQ(bits[1], 0x3F);
    EXPECT_EQ(UMemory::CountBits(0xF0F0F0F1), 17u);
    EXPECT_EQ(UMemory::CountLeadingZeros(0), 32u);
    EXPECT_EQ(UMemory::CountLeadingZeros(1), 31u);
    EXPECT_EQ(UMemory::CountLeadingZeros(0x80000000), 0u);
}

std::vector<std::string> Tokens(const char* text, u32 flags, const char* delims = ",") {
    STokenizer t;
    SPString d{};
    d.len = u8(std::strlen(delims));
    std::memcpy(d.text, delims, d.len);
    UMemory::InitTokenizer(&t, text, u32(std::strlen(text)), &d, flags);
    std::vector<std::string> out;
    u32 length;
    u8 delimiter;
    while (const u8* p = UMemory::NextToken(&t, &length, &delimiter)) {
        std::string s(reinterpret_cast<const char*>(p), length);
        if (delimiter) {
            EXPECT_EQ(s, std::string(1, char(delimiter)));
        }
        out.push_back(delimiter ? "<" + s + ">" : s);
    }
    return out;
}

TEST(Bytes, TokenizerModes) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Tokens("a,,b", 0), (V{"a", "<,>", "<,>", "b"}));
    EXPECT_EQ(Tokens("a,,b", kTokenSkipRuns), (V{"a", "b"}));
    EXPECT_EQ(Tokens("a,,b", kTokenSplit), (V{"a", "", "b"}));
    EXPECT_EQ(Tokens("a,b,", kTokenSplit), (V{"a", "b"}));
    EXPECT_EQ(Tokens(",a", kTokenSplit), (V{"", "a"}));
    EXPECT_EQ(Tokens(",, ,", kTokenSkipRuns, ", "), V{});
    EXPECT_EQ(Tokens("", 0), V{});
    EXPECT_EQ(Tokens("one two", 0, ""), V{"one two"});

    STokenizer t;
    const char text[64] = "ab,cd";
    UMemory::InitTokenizer(&t, text, 5, nullptr, 0);
    UMemory::SetTokenizerPosition(&t, text + 3);
    u32 length = 99;
    u8 delimiter = 99;
    EXPECT_EQ(UMemory::NextToken(&t, &length, &delimiter), B(text) + 3);
    EXPECT_EQ(length, 2u);
    UMemory::SetTokenizerPosition(&t, text + 50);   // clamped to the end
    EXPECT_EQ(UMemory::NextToken(&t, &length, &delimiter), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(delimiter, 0);
    try {
        UMemory::SetTokenizerPosition(nullptr, text);
        FAIL();
    } catch (const SError& e) {
        EXPECT_EQ(e.code, ErrCode::InvalidValue);
    }
}

int CompareWords(void*, const void* a, const void* b) {
    u32 x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return x < y ? -1 : x > y;
}

struct SOdd {
    u8 key;
    u8 tail[4];
};
int CompareOdd(void* calls, const void* a, const void* b) {
    ++*static_cast<int*>(calls);
    return int(static_cast<const SOdd*>(a)->key) - int(static_cast<const SOdd*>(b)->key);
}

TEST(Bytes, RecordSortAndSearch) {
    std::vector<u32> words;
    u32 seed = 7;
    for (int i = 0; i < 500; ++i) words.push_back((seed = seed * 1103515245u + 12345u) >> 20);
    std::vector<u32> want = words;
    std::sort(want.begin(), want.end());
    UMemory::Sort(words.data(), u32(words.size()), 4, CompareWords, nullptr);
    EXPECT_EQ(words, want);

    // 4- and 8-byte records, word multiples and odd sizes at odd addresses give the same order.
    for (u32 size : {4u, 8u, 12u, 5u}) {
        SCOPED_TRACE(size);
        std::vector<u8> raw(1 + 64 * size);
        u8* base = raw.data() + (size == 5 ? 1 : 0);
        for (u32 i = 0; i < 64; ++i) std::memset(base + i * size, int((i * 37) % 64), size);   // payload = key
        int calls = 0;
        UMemory::Sort(base, 64, size, CompareOdd, &calls);
        for (u32 i = 0; i < 64 * size; ++i) ASSERT_EQ(base[i], i / size);
        u8 probe = 41;
        EXPECT_EQ(UMemory::BinarySearch(&probe, base, 64, size, CompareOdd, &calls), base + 41 * size);
    }
    int calls = 0;
    SOdd one[1] = {{3, {}}};
    UMemory::Sort(one, 1, sizeof(SOdd), CompareOdd, &calls);
    UMemory::Sort(nullptr, 5, sizeof(SOdd), CompareOdd, &calls);
    EXPECT_EQ(calls, 0);
    u32 key = 5;
    EXPECT_EQ(UMemory::BinarySearch(&key, want.data(), 0, 4, CompareWords, nullptr), nullptr);
    EXPECT_EQ(UMemory::BinarySearch(&key, nullptr, 3, 4, CompareWords, nullptr), nullptr);

    const u32 sorted[] = {10, 20, 30, 40};
    struct Case { u32 key; bool found; u32 index; };
    constexpr Case kCases[] = {{5, false, 0}, {10, true, 0}, {15, false, 1}, {30, true, 2}, {35, false, 3}, {40, true, 3}, {99, false, 4}};
    for (const Case& c : kCases) {
        u32 index = 77;
        EXPECT_EQ(UMemory::SearchSortedWords(c.key, sorted, 4, &index), c.found) << c.key;
        EXPECT_EQ(index, c.index) << c.key;
    }
    u32 index = 77;
    EXPECT_FALSE(UMemory::SearchSortedWords(50, sorted, 1, &index));
    EXPECT_EQ(index, 1u);
    EXPECT_FALSE(UMemory::SearchSortedWords(50, sorted, 0, &index));
    EXPECT_EQ(index, 0u);
}

TEST(Bytes, ArenaBlocksAndReuse) {
    u32 before = Count();
    SMemArena* a = UMemory::NewArena(0, 0);
    EXPECT_EQ(a->blockSize, 4096u);
    u8* p1 = static_cast<u8*>(UMemory::AllocFromArena(a, 1));
    u8* p2 = static_cast<u8*>(UMemory::AllocFromArena(a, 3));
    EXPECT_EQ(p2 - p1, 8);   // one byte takes eight
    u32 leftInFirst = a->left;
    // Larger than the block size: a block of its own, and the first block's rest stays unused.
    u8* big = static_cast<u8*>(UMemory::AllocClearFromArena(a, 10000));
    EXPECT_EQ(UMemory::FindOtherByte(0, big, 10000), nullptr);
    EXPECT_EQ(a->used.count, 2u);
    EXPECT_EQ(a->left, 12288u - 16 - 10000);
    u8* p3 = static_cast<u8*>(UMemory::AllocCopyFromArena(a, "hello", 5));
    EXPECT_EQ(p3, big + 10000);
    EXPECT_EQ(std::memcmp(p3, "hello", 5), 0);
    EXPECT_GT(leftInFirst, 0u);
    EXPECT_EQ(Count(), before + 3);

    UMemory::ResetArena(a);
    EXPECT_EQ(a->used.count, 0u);
    EXPECT_EQ(a->free.count, 2u);
    EXPECT_EQ(a->freeBytes, 4096u - 16 + 12288u - 16);
    // After a reset the free blocks are reused first-fit, without new allocations.
    EXPECT_EQ(UMemory::AllocFromArena(a, 4000), p1);
    EXPECT_EQ(UMemory::AllocFromArena(a, 5000), big);
    EXPECT_EQ(Count(), before + 3);

    UMemory::ReserveArena(a, 20000);
    EXPECT_EQ(a->free.count, 1u);
    EXPECT_GE(a->freeBytes + a->left, 20000u);
    UMemory::DisposeArena(&a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(Count(), before);

    SMemArena* b = UMemory::NewArena(100, 5000);
    EXPECT_EQ(b->blockSize, 8192u);
    EXPECT_EQ(b->used.count, 1u);
    EXPECT_EQ(b->left, 4096u - 16);
    for (auto f : {+[](SMemArena* x) { UMemory::AllocFromArena(x, 0); }, +[](SMemArena*) { UMemory::AllocFromArena(nullptr, 8); }}) {
        try {
            f(b);
            FAIL();
        } catch (const SError& e) {
            EXPECT_EQ(e.code, ErrCode::InvalidValue);
        }
    }
    SMemArena fake{};
    try {
        UMemory::AllocFromArena(&fake, 8);
        FAIL();
    } catch (const SError& e) {
        EXPECT_EQ(e.code, ErrCode::InvalidObject);
        EXPECT_EQ(e.tag, ModuleTag("M"));
    }
    SMemArena* fakeRef = &fake;
    UMemory::DisposeArena(&fakeRef);   // wrong magic: only the handle goes
    EXPECT_EQ(fakeRef, nullptr);
    try {
        UMemory::AllocFromArena(b, 0xFFFFFFFF);
        FAIL();
    } catch (const SError& e) {
        EXPECT_EQ(e.code, ErrCode::OutOfMemory);
    }
    EXPECT_NE(UMemory::AllocFromArena(b, 8), nullptr);   // still usable
    UMemory::DisposeArena(&b);
    EXPECT_EQ(Count(), before);
}

}  // namespace

namespace {
// The byte-at-a-time forms the checksums were first written in.
u32 ReferenceCrc32(const u8* b, u32 count, u32 value) {
    for (u32 i = 0; i < count; ++i) {
        value ^= u32(b[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) value = (value & 0x80000000u) ? (value << 1) ^ 0x04C11DB7u : value << 1;
    }
    return value;
}
u32 ReferenceAdler32(const u8* b, u32 count, u32 value) {
    u32 low = value & 0xFFFF, high = value >> 16;
    for (u32 i = 0; i < count; ++i) {
        low = (low + b[i]) % 65521;
        high = (high + low) % 65521;
    }
    return high << 16 | low;
}
}  // namespace

TEST(Bytes, ChecksumsAgreeWithTheByteAtATimeFormsOnRandomData) {
    std::vector<u8> data(70000);
    u32 state = 12345;
    for (u8& b : data) b = u8((state = state * 1103515245u + 12345u) >> 16);
    const u32 lengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 1000, 5551, 5552, 5553, 11104, 65536, 69990};
    for (u32 length : lengths) {
        for (u32 offset : {0u, 1u, 3u, 5u}) {
            SCOPED_TRACE(testing::Message() << length << " at " << offset);
            const u32 seed = state = state * 1103515245u + 12345u;
            const u8* p = data.data() + offset;
            EXPECT_EQ(UMemory::ComputeCrc32(p, length, seed), ReferenceCrc32(p, length, seed));
            EXPECT_EQ(UMemory::ComputeCrc32(p, length, 0), ReferenceCrc32(p, length, 0));
            const u32 adlerSeed = (seed % 65521) << 16 | (seed >> 16) % 65521;
            EXPECT_EQ(UMemory::ComputeAdler32(p, length, adlerSeed), ReferenceAdler32(p, length, adlerSeed));
            EXPECT_EQ(UMemory::ComputeAdler32(p, length, 1), ReferenceAdler32(p, length, 1));
            // In pieces, as streams feed them.
            u32 split = length / 3;
            EXPECT_EQ(UMemory::ComputeCrc32(p + split, length - split, UMemory::ComputeCrc32(p, split, seed)),
                      ReferenceCrc32(p, length, seed));
        }
    }
}
