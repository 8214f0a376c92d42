/*
 * Checks how resources are found in a container: a header, a directory sorted by type and id, and
 * payloads placed at offsets divisible by eight. SetContainer chooses the container that later
 * UResource::Get calls search, and that choice is shared by the tests here. Passing a null pointer
 * with size 0 selects the built-in container, so tests that install their own block end by doing
 * this. The fixture tests use a container read from disk, while the damage and alignment tests use
 * a small one assembled by hand.
 */
#include "core/UResource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/UDebug.h"
#include "core/UError.h"
#include "core/USHA1.h"
#include "core/UWire.h"
#include "ErrorCode.h"

namespace {

using Bytes = std::vector<u8>;

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty vector, which
// SetUp checks for.
Bytes ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a lookup that is expected to fail and returns its error code. The tag starts at the
// expected value, so its check fails only if a different one is stored through the pointer. The
// null size pointer shows that callers may leave the size out.
u32 ErrorOf(u32 type, u32 id) {
    u32 tag = ModuleTag("R");
    const u32 code = ErrorCodeOf([&] { UResource::Get(type, id, nullptr); }, &tag);
    EXPECT_EQ(tag, ModuleTag("R"));
    return code;
}

// Builds the string from the reported size, not up to a terminator, so empty resources and zero
// bytes come through intact.
std::string Text(u32 type, u32 id) {
    u32 size = 0;
    const char* p = static_cast<const char*>(UResource::Get(type, id, &size));
    return std::string(p, size);
}

// Checks the layout every container must keep, whoever built it.
void ExpectWellFormed(const Bytes& rez) {
    // Later reads index the header directly, so a shorter block has to stop here. ASSERT leaves
    // only this function, not the test that called it.
    ASSERT_GE(rez.size(), 24u);
    EXPECT_EQ(UWire::GetU32(&rez[0]), FourCC("%REZ"));
    EXPECT_EQ(UWire::GetU32(&rez[4]), 0x00010000u);
    EXPECT_EQ(UWire::GetU32(&rez[8]), rez.size());
    EXPECT_EQ(rez.size() % 8, 0u);
    EXPECT_EQ(UWire::GetU64(&rez[12]), 0u);
    u32 n = UWire::GetU32(&rez[20]);
    // The count is widened before multiplying, because a large one times 20 would wrap in 32 bits
    // and seem to fit.
    ASSERT_LE(24 + 20 * size_t(n), rez.size());
    // Tracks where the previous payload ended, beginning right after the directory.
    size_t next = 24 + 20 * size_t(n);
    for (u32 k = 0; k < n; ++k) {
        const u8* e = &rez[24 + 20 * k];
        if (k > 0) {
            // Uses this entry's type and id as the key against the entry before it. The result
            // must be strictly greater, so duplicates fail as well as misplaced entries.
            EXPECT_GT(UResource::CompareEntry(UWire::GetU32(e), UWire::GetU32(e + 4), e - 20), 0) << k;
        }
        EXPECT_EQ(UWire::GetU32(e + 8), 0u);
        u32 size = UWire::GetU32(e + 12), offset = UWire::GetU32(e + 16);
        EXPECT_EQ(offset % 8, 0u);
        // Padding must be zero and as short as possible: a payload ending at 51 is followed by one
        // at 56. If the offset lies before the previous end, this loop does nothing and the next
        // check reports it.
        for (size_t gap = next; gap < offset; ++gap) EXPECT_EQ(rez[gap], 0) << gap;
        EXPECT_GE(offset, next);
        EXPECT_LT(offset - next, 8u);
        next = size_t(offset) + size;
        EXPECT_LE(next, rez.size());
    }
    // The subtraction is unsigned, so an end past the block wraps to a huge number and fails too.
    EXPECT_LT(rez.size() - next, 8u);
}

class ResourceFixtures : public ::testing::Test {
protected:
    void SetUp() override {
        rez_ = ReadFile(ZQW_FIXTURE_REZ);
        ASSERT_FALSE(rez_.empty());
        // Copied into 8-aligned storage, as the program's own container is.
        store_.resize(rez_.size() / 8 + 1);
        // Dividing by 8 and adding 1 leaves room for any remainder: 17 bytes get three words, or
        // 24 bytes.
        std::memcpy(store_.data(), rez_.data(), rez_.size());
        UResource::SetContainer(store_.data(), u32(rez_.size()));
    }
    // Switches away from store_ before the fixture, and that storage with it, is destroyed.
    void TearDown() override { UResource::SetContainer(nullptr, 0); }
    Bytes rez_;
    std::vector<u64> store_;
};

TEST_F(ResourceFixtures, ContainerKeepsItsLayout) { ExpectWellFormed(rez_); }

TEST_F(ResourceFixtures, FindsByTypeAndId) {
    // Ids are unique only within a type.
    EXPECT_EQ(Text(FourCC("VWIN"), FourCC("maan")), "VW");
    EXPECT_EQ(Text(FourCC("MENU"), FourCC("maan")), "MENU!");
    EXPECT_EQ(Text(FourCC("TEXT"), FourCC("pohm")), "four\nlines\nof\ntext\n");
    EXPECT_EQ(Text(FourCC("ZERO"), FourCC("none")), "");
    u32 size = 0;
    const u8* icon = static_cast<const u8*>(UResource::Get(FourCC("IKON"), FourCC("tiny"), &size));
    EXPECT_EQ(reinterpret_cast<uptr>(icon) % 8, 0u);
    ASSERT_EQ(size, 8u + 12u + 8u + 8u);  // header, one entry, two colours, two 4-byte rows
    EXPECT_EQ(UWire::GetU32(icon), FourCC("%IKN"));
}

// Hidden texts: an inverted source keeps every bit inverted, escapes resolved and line breaks
// dropped; a digest source keeps only each word's SHA-1 (checked against the core's own).
TEST_F(ResourceFixtures, HiddenTextsAreInvertedAndWordsDigested) {
    std::string inverted = Text(FourCC("HIDE"), FourCC("text"));
    // The operator ~ works on an int, so the result is cut back to one byte: 'C', 0x43, is stored
    // as 0xBC.
    for (char& c : inverted) c = char(~u8(c));
    EXPECT_EQ(inverted, "Caf\xC3\xA9 au lait\r\ntwo\tlines, one \\ backslash");
    const std::string digests = Text(FourCC("HASH"), FourCC("word"));
    // Two words at 20 bytes per digest.
    ASSERT_EQ(digests.size(), 40u);
    // The published digest of "abc" (FIPS 180-1), then the second word's.
    EXPECT_EQ(std::memcmp(digests.data(), "\xa9\x99\x3e\x36\x47\x06\x81\x6a\xba\x3e\x25\x71\x78\x50\xc2\x6c\x9c\xd0\xd8\x9d", 20), 0);
    u8 second[20];
    USHA1::Digest(reinterpret_cast<const u8*>("hidden word"), 11, second);
    EXPECT_EQ(std::memcmp(digests.data() + 20, second, 20), 0);
}

TEST_F(ResourceFixtures, OrdersIdsAsUnsignedWords) {
    // 1 and 0x90000000 are more than 2^31 apart: a signed difference would send the search astray.
    EXPECT_EQ(Text(FourCC("HIGH"), 0x00000001), "\x01");
    // In 32 bits, 1 - 0x90000000 is 0x70000001, positive when read as signed, as if 1 were the
    // larger id.
    EXPECT_EQ(Text(FourCC("HIGH"), 0x90000000), "\x90\x90");
    EXPECT_EQ(Text(FourCC("HIGH"), 0xFFFFFFFF), "\xFF\xFF\xFF");
}

TEST_F(ResourceFixtures, MissingResourcesRaise) {
    struct Case { u32 type, id; };
    // The misses include an id that exists only under other types, ids just below existing ones
    // such as 0x8FFFFFFF, and the smallest and largest possible keys.
    const Case cases[] = {
        {FourCC("MSGW"), FourCC("maan")}, {FourCC("SOND"), 1},       {FourCC("VWIN"), FourCC("maam")},
        {FourCC("HIGH"), 0},              {FourCC("HIGH"), 0x8FFFFFFF}, {0, 0},
        {0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.type, c.id), 0x10011u) << std::hex << c.type << " " << c.id;
}

TEST(Resource, CompareEntryOrdersTypeThenId) {
    u8 entry[20] = {};
    UWire::PutU32(entry, 0x80000000);
    UWire::PutU32(entry + 4, 5);
    struct Case { u32 type, id; int sign; };
    // The type decides before the id, so the row with the lower type sorts first despite its
    // maximal id. The last row has ids 0x90000000 apart, which a signed difference would get
    // backwards.
    constexpr Case kCases[] = {
        {0x80000000, 5, 0},  {0x80000000, 4, -1}, {0x80000000, 6, 1},         {0x7FFFFFFF, 0xFFFFFFFF, -1},
        {0x00000000, 5, -1}, {0xFFFFFFFF, 0, 1},  {0x80000000, 0x90000005, 1},
    };
    for (const Case& c : kCases) {
        int got = UResource::CompareEntry(c.type, c.id, entry);
        // Only the sign of the result matters, so it is reduced to -1, 0 or 1.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << std::hex << c.type << " " << c.id;
    }
}

TEST(Resource, BuiltInContainerHoldsTheProgramsResources) {
    UResource::SetContainer(nullptr, 0);
    std::string text = Text(FourCC("TEXT"), FourCC("pohm"));
    EXPECT_EQ(text.size(), 65u);
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 4u);
    for (const char* id : {"abpu", "abwt", "smil", "uxik"}) {
        SCOPED_TRACE(id);
        u32 size = 0;
        // The loop variable is a plain pointer, so the cast restores the array type of a
        // four-letter literal with its terminator for FourCC.
        const u8* p = static_cast<const u8*>(
            UResource::Get(FourCC("IKON"), FourCC(*reinterpret_cast<const char(*)[5]>(id)), &size));
        ASSERT_GE(size, 8u);
        EXPECT_EQ(reinterpret_cast<uptr>(p) % 8, 0u);
        EXPECT_EQ(UWire::GetU32(p), FourCC("%IKN"));
    }
    u32 size = 0;
    const u8* mini = static_cast<const u8*>(UResource::Get(FourCC("IKON"), FourCC("uxik"), &size));
    EXPECT_EQ(mini[7], 20);  // one entry per mini icon number
    EXPECT_EQ(ErrorOf(FourCC("MSGW"), FourCC("erro")), 0x10011u);
}

// A container built by hand, then damaged in one field.
Bytes SmallContainer() {
    // The directory ends at 44 and the payload starts at 48, the next multiple of 8, leaving 4
    // bytes for data in a total of 52.
    Bytes b(24 + 20 + 8, 0);
    UWire::PutU32(&b[0], FourCC("%REZ"));
    UWire::PutU32(&b[4], 0x00010000);
    UWire::PutU32(&b[8], u32(b.size()));
    UWire::PutU32(&b[20], 1);
    UWire::PutU32(&b[24], FourCC("TEXT"));
    UWire::PutU32(&b[28], FourCC("abcd"));
    UWire::PutU32(&b[36], 3);
    UWire::PutU32(&b[40], 48);
    std::memcpy(&b[48], "abc", 3);
    return b;
}

TEST(Resource, DamagedContainersAreRefused) {
    // One word at offset at is replaced by value. A nonzero cut shortens the length given to
    // SetContainer, and code 0 means the lookup must succeed.
    struct Case { const char* what; size_t at; u32 value; size_t cut; u32 code; };
    // Each bad value breaks one bound of the 52-byte block: two entries would end the directory at
    // 64, and size 5 would end the data at 53. Size 0xFFFFFFFF plus offset 48 wraps to 47 in 32
    // bits, so a plain sum would seem to fit.
    const Case cases[] = {
        {"intact", 0, FourCC("%REZ"), 0, 0},
        {"magic", 0, FourCC("%REX"), 0, 0x1000a},
        {"version", 4, 0x00020000, 0, 0x1000a},
        {"total past the block", 8, 53, 0, 0x1000a},
        {"count past the directory", 20, 2, 0, 0x1000a},
        {"huge count", 20, 0xFFFFFFFF, 0, 0x1000a},
        {"offset past the end", 40, 0xFFFFFFF8, 0, 0x1000a},
        {"size past the end", 36, 5, 0, 0x1000a},
        {"size wraps with offset", 36, 0xFFFFFFFF, 0, 0x1000a},
        {"cut inside the header", 0, FourCC("%REZ"), 30, 0x1000a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = SmallContainer();
        UWire::PutU32(&b[c.at], c.value);
        std::vector<u64> store(b.size() / 8 + 1);
        std::memcpy(store.data(), b.data(), b.size());
        UResource::SetContainer(store.data(), u32(c.cut ? c.cut : b.size()));
        u32 code = 0;
        // SetContainer stays outside the try block, so the refusal has to come from the lookup.
        try {
            u32 size = 0;
            const void* p = UResource::Get(FourCC("TEXT"), FourCC("abcd"), &size);
            EXPECT_EQ(size, 3u);
            EXPECT_EQ(std::memcmp(p, "abc", 3), 0);
        } catch (const SError& e) {
            code = e.code;
        }
        EXPECT_EQ(code, c.code);
    }
    UResource::SetContainer(nullptr, 0);
}

// The writer is a plain function pointer and cannot capture a local, so the text is collected in a
// global.
std::string gDebugLines;
void CollectDebug(const u8* text, u32 length) { gDebugLines.append(reinterpret_cast<const char*>(text), length); }

TEST(Resource, UnalignedContainerIsReportedAndStillRead) {
    Bytes b = SmallContainer();
    std::vector<u64> store(b.size() / 8 + 2);
    // One byte past 8-aligned storage is certain to be unaligned. The extra word allocated above
    // makes room for the shift.
    u8* odd = reinterpret_cast<u8*>(store.data()) + 1;
    std::memcpy(odd, b.data(), b.size());
    gDebugLines.clear();
    UDebug::SetWriter(&CollectDebug);
    UResource::SetContainer(odd, u32(b.size()));
    u32 size = 0;
    EXPECT_EQ(std::memcmp(UResource::Get(FourCC("TEXT"), FourCC("abcd"), &size), "abc", 3), 0);
    // The writer is still installed here, so the exact match below also requires that returning to
    // the built-in container reports nothing.
    UResource::SetContainer(nullptr, 0);
    UDebug::SetWriter(nullptr);
    EXPECT_EQ(gDebugLines, "UNALIGNED REZ!");
}

}  // namespace
