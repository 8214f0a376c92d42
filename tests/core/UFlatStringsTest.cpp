/*
 * Checks a packed list of byte strings: a 16-bit count, high byte first, then for each item two
 * zero bytes, a length byte and the item's bytes. The tests build expected lists by hand and
 * compare whole blocks byte for byte, so a change of layout shows at once. Calls that return a new
 * block go through one helper that copies the bytes and frees the block. Bad input is given on
 * purpose: wrong counts, cut lists, null pointers and pieces too long for the length byte.
 */
#include "core/UFlatStrings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/UError.h"
#include "core/UMemory.h"
#include "ErrorCode.h"

namespace {

// The pointer is good only while the string lives. B("...") makes a temporary, which lasts to the
// end of the full expression, long enough for the call it is passed to.
const u8* B(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }
u32 L(const std::string& s) { return u32(s.size()); }

// The default count stands for the real number of items; another value makes a list whose count
// disagrees with its content. Flat({"a"}) gives 00 01 00 00 01 61, six bytes. The count keeps its
// low 16 bits.
std::string Flat(const std::vector<std::string>& items, u32 count = 0xFFFFFFFF) {
    if (count == 0xFFFFFFFF) count = u32(items.size());
    std::string s{char(count >> 8), char(count)};
    // The explicit size 2 is needed: built from the bare literal, the string would end at the
    // first zero and be empty. The length is one byte, so items must stay within 255 bytes.
    for (const std::string& item : items) s += std::string("\0\0", 2) + char(item.size()) + item;
    return s;
}

// Runs a call that returns a new block and its size, and takes the block's bytes.
template <class F>
std::string Take(F make) {
    u32 size = 0;
    u8* block = make(&size);
    // The bytes are copied before the block is freed, and a null block becomes an empty string.
    std::string s(reinterpret_cast<char*>(block), block ? size : 0);
    UMemory::Free(&block);
    return s;
}

TEST(FlatStrings, SplitAndValidate) {
    u32 size;
    // Separators at the ends add no items, but the doubled one in the middle leaves an empty item,
    // which Validate then refuses.
    std::string got = Take([](u32* n) { return UFlatStrings::Split('/', B("/a//b/"), 6, n); });
    EXPECT_EQ(got, Flat({"a", "", "b"}));
    u32 length;
    EXPECT_FALSE(UFlatStrings::Validate(B(got), L(got), &length));   // an empty item
    std::string path = Take([](u32* n) { return UFlatStrings::Split('/', B("Files/Docs/Work"), 15, n); });
    EXPECT_EQ(path, Flat({"Files", "Docs", "Work"}));
    EXPECT_TRUE(UFlatStrings::Validate(B(path), L(path), &length));
    EXPECT_EQ(length, L(path));
    // Input made of separators alone gives no block and a size of 0, the same as empty input.
    EXPECT_EQ(UFlatStrings::Split('/', B("///"), 3, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(UFlatStrings::Split('/', B(""), 0, &size), nullptr);
    EXPECT_EQ(ErrorCodeOf([] { u32 s; UFlatStrings::Split(0xC3, B("a"), 1, &s); }), ErrCode::InvalidValue);
    // A piece of 256 bytes cannot be told in the length byte, so Split fails. The block counts
    // around the call show that the failure leaves nothing allocated; 255 bytes, tried below, is
    // the longest piece that works.
    std::string longPiece = "a/" + std::string(256, 'x');
    u32 blocks;
    UMemory::GetBlockCount(&blocks);
    EXPECT_EQ(ErrorCodeOf([&] { u32 s; UFlatStrings::Split('/', B(longPiece), L(longPiece), &s); }), ErrCode::Corrupt);
    u32 after;
    UMemory::GetBlockCount(&after);
    EXPECT_EQ(after, blocks);
    std::string max255 = std::string(255, 'y');
    std::string one = Take([&](u32* n) { return UFlatStrings::Split('/', B(max255), 255, n); });
    EXPECT_TRUE(UFlatStrings::Validate(B(one), L(one), nullptr));
}

TEST(FlatStrings, ValidateRefusesBadCountsAndOverruns) {
    std::vector<std::string> many(1025, "x");
    std::vector<std::string> most(1024, "x");
    // The length is what Validate must report: the bytes the list itself takes, without what
    // trails it, and 0 for a refused list.
    struct SCase {
        std::string list;
        bool ok;
        u32 length;
    };
    // In the first row 2 + (3 + 2) + (3 + 1) makes 11. The limit on the count lies between 1024
    // and 1025 items, and a count of 0 is refused even with enough bytes behind it.
    const SCase cases[] = {
        {Flat({"ab", "c"}), true, 11},
        {Flat({"ab", "c"}) + "trailing", true, 11},
        {Flat({}, 0) + "xxxx", false, 0},
        {Flat(many), false, 0},
        {Flat(most), true, 2 + 4 * 1024},
        {Flat({"abc"}, 2), false, 0},                              // the count promises more
        {Flat({"abcd"}).substr(0, 8), false, 0},                  // the item runs past the end
        {Flat({"a"}, 0xFFFF), false, 0},
        {std::string("\x00\x01\x00\x00\xFF" "abc", 8), false, 0}, // a length of 255 with 3 bytes
        {Flat({"a"}).substr(0, 5), false, 0},                     // shorter than 6 bytes
    };
    for (const SCase& c : cases) {
        // Starts at a value no row expects, so a refusal that left the length unwritten would fail
        // the check.
        u32 length = 77;
        EXPECT_EQ(UFlatStrings::Validate(B(c.list), L(c.list), &length), c.ok) << ::testing::PrintToString(c.list);
        EXPECT_EQ(length, c.length);
    }
    EXPECT_FALSE(UFlatStrings::Validate(nullptr, 10, nullptr));
}

TEST(FlatStrings, JoinAndConcatenate) {
    std::string list = Flat({"a", "bc"});
    u8 out[16];
    EXPECT_EQ(UFlatStrings::Join('/', B(list), L(list), out, 16), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "a/bc");
    // The joined text is 4 bytes, yet room for 4 is refused and room for 5 is enough: Join wants
    // one byte more than the text.
    EXPECT_EQ(ErrorCodeOf([&] { UFlatStrings::Join('/', B(list), L(list), out, 4); }), ErrCode::BufferTooSmall);
    EXPECT_EQ(UFlatStrings::Join('/', B(list), L(list), out, 5), 4u);
    EXPECT_EQ(UFlatStrings::Join('/', B(list), 5, out, 16), 0u);
    EXPECT_EQ(ErrorCodeOf([&] { UFlatStrings::Join(0x80, B(list), L(list), out, 16); }), ErrCode::InvalidValue);
    // A truncated list joins the items that lie inside it.
    EXPECT_EQ(UFlatStrings::Join('/', B(list), L(list) - 1, out, 16), 1u);

    u32 size = 99;
    SPString empty{};
    // No items and an empty extra string give null rather than a list with a count of 0.
    EXPECT_EQ(UFlatStrings::Concatenate(B(Flat({}, 0)), 2, nullptr, 0, &empty, &size), nullptr);
    EXPECT_EQ(size, 0u);
    SPString extra{3, {'e', 'x', 't'}};
    std::string b = Flat({"d"});
    std::string joined = Take([&](u32* n) { return UFlatStrings::Concatenate(B(list), L(list), B(b), L(b), &extra, n); });
    EXPECT_EQ(joined, Flat({"a", "bc", "d", "ext"}));
    // The second list is two bytes that read as a count of 0x7878 with no items behind it. The
    // result still has a count of 1, so the count follows the items copied, not the counts given.
    std::string onlyExtra = Take([&](u32* n) { return UFlatStrings::Concatenate(nullptr, 0, B("xx"), 2, &extra, n); });
    EXPECT_EQ(onlyExtra, Flat({"ext"}));
    // Items running past the given size are not copied.
    std::string cut = Take([&](u32* n) { return UFlatStrings::Concatenate(B(list), L(list) - 1, nullptr, 0, nullptr, n); });
    EXPECT_EQ(cut, Flat({"a"}));
}

TEST(FlatStrings, ItemAccess) {
    std::string list = Flat({"Root", "Docs", "Work"});
    u8 out[8];
    const u8* lengthByte = nullptr;
    // The last argument receives a pointer into the list, to the item's length byte, while the
    // text is copied to out.
    EXPECT_EQ(UFlatStrings::GetLastItem(B(list), L(list), out, 8, &lengthByte), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "Work");
    ASSERT_NE(lengthByte, nullptr);
    EXPECT_EQ(lengthByte[0], 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(lengthByte + 1), 4), "Work");
    // Too little room clips the item to 2 bytes instead of failing, but a list cut inside its last
    // item gives 0.
    EXPECT_EQ(UFlatStrings::GetLastItem(B(list), L(list), out, 2, nullptr), 2u);
    EXPECT_EQ(UFlatStrings::GetLastItem(B(list), L(list) - 1, out, 8, nullptr), 0u);
    EXPECT_EQ(UFlatStrings::GetLastItem(B(Flat({}, 0) + "xxxx"), 6, out, 8, nullptr), 0u);
    // Offsets point at an item's two zero bytes. Each item here takes 3 + 4 bytes, so they run 2,
    // 9, 16, and an index past the last item gives the end of the list, 23.
    EXPECT_EQ(UFlatStrings::GetItemOffset(B(list), 0), 2u);
    EXPECT_EQ(UFlatStrings::GetItemOffset(B(list), 1), 9u);
    EXPECT_EQ(UFlatStrings::GetItemOffset(B(list), 3), L(list));
    EXPECT_EQ(UFlatStrings::GetItemOffset(B(list), 70), L(list));
    // Menus are not built yet: adding to one must still be harmless.
    UFlatStrings::AddItemsToMenu(B(list), L(list), nullptr, false);
    UFlatStrings::AddPathToMenu(nullptr, nullptr, true);
}

}  // namespace
