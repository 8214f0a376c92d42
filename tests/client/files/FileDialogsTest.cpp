// The records the files windows' confirmation windows send, their titles and occasional line,
// and their layouts against what the windows bind.
#include "client/files/FileDialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ErrorCode.h"
#include "client/files/FileRequests.h"
#include "core/UMemory.h"
#include "core/UResource.h"
#include "core/UString.h"
#include "support/LayoutBindingCheck.h"

namespace {

using Bytes = std::vector<u8>;

// Compares the records and texts behind the create-folder and delete windows with bytes and
// strings written out by hand. The builders return heap blocks that Owned frees, and report their
// length through the last argument. Refused input is seen through ErrorCodeOf, where 0 stands for
// no error. The last test needs no window: it reads the two stored layouts and checks them against
// tables of item ids and classes.
SPString P(const char* s) {
    SPString p;
    UString::FromCString(&p, s, 255);
    return p;
}

TEST(FileDialogs, CreateFolderRecord) {
    const SPString name = P("New"), owner = P("Bob"), none{}, access = P("Staff");
    const u8 alpha[] = {0, 1, 0, 0, 5, 'A', 'l', 'p', 'h', 'a'};
    u32 size = 0;
    UMemory::Owned<u8> inRoot(BuildCreateFolder(&name, &none, &owner, nullptr, 0, &size));
    // The fixed part is 24 bytes: 19 zeros here, then the access name's length (0), the path's
    // length in two bytes (0), and the lengths of the name (3) and owner (3). The texts follow
    // without separators.
    Bytes expect(19, 0);
    for (u8 b : {0, 0, 0, 3, 3}) expect.push_back(b);
    for (char c : std::string("Newbob")) expect.push_back(u8(c));
    EXPECT_EQ(Bytes(inRoot.get(), inRoot.get() + size), expect) << "owner lower-cased; no access name; the root is no bytes";
    UMemory::Owned<u8> inAlpha(BuildCreateFolder(&name, &access, &none, alpha, sizeof alpha, &size));
    ASSERT_EQ(size, 24u + 3 + 5 + 0 + sizeof alpha);
    EXPECT_EQ(inAlpha.get()[19], 5);
    // The path length is big-endian, so the ten bytes of alpha are stored as 0, 10. The path
    // itself comes last, after the name and access name.
    EXPECT_EQ(inAlpha.get()[20] << 8 | inAlpha.get()[21], int(sizeof alpha));
    EXPECT_EQ(Bytes(inAlpha.get() + 24, inAlpha.get() + size), (Bytes{'N', 'e', 'w', 'S', 't', 'a', 'f', 'f', 0, 1, 0, 0, 5, 'A', 'l', 'p', 'h', 'a'}));
    EXPECT_EQ(ErrorCodeOf([&] { BuildCreateFolder(&none, &none, &owner, nullptr, 0, &size); }), 0x10002u);
    // The path announces two components but holds only one, "a", so it is refused before a record
    // is made.
    const u8 broken[] = {0, 2, 0, 0, 1, 'a'};
    EXPECT_EQ(ErrorCodeOf([&] { BuildCreateFolder(&name, &none, &none, broken, sizeof broken, &size); }), 0x1000au);
}

TEST(FileDialogs, ItemSetsAreCheckedBeforeTheyGo) {
    struct Case {
        const char* what;
        Bytes set;
        u32 code;
        u32 names;
    };
    // A set is a path, a two-byte name count, then each name as two zero bytes, a length and its
    // text. The root path is just 0, 0, so the first case reads as root, 2 names, "a", "b".
    const Case cases[] = {
        {"root, two names", {0, 0, 0, 2, 0, 0, 1, 'a', 0, 0, 1, 'b'}, 0, 2},
        {"in Alpha", {0, 1, 0, 0, 5, 'A', 'l', 'p', 'h', 'a', 0, 1, 0, 0, 1, 'x'}, 0, 1},
        {"no names", {0, 0, 0, 0}, 0x1000a, 0},
        {"a name past the end", {0, 0, 0, 1, 0, 0, 5, 'a'}, 0x1000a, 0},
        {"bytes after the names", {0, 0, 0, 1, 0, 0, 1, 'a', 9}, 0x1000a, 0},
        {"one byte", {0}, 0x1000a, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        u32 names = 0;
        EXPECT_EQ(ErrorCodeOf([&] { names = CheckItemSet(c.set.data(), u32(c.set.size())); }), c.code);
        if (!c.code) {
            EXPECT_EQ(names, c.names);
        }
    }
}

TEST(FileDialogs, DeleteTitlesAndTheOccasionalLine) {
    SPString t;
    FormatDeleteTitle(1, &t);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t.text), t.len), "Delete 1 FS Item");
    FormatDeleteTitle(3, &t);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t.text), t.len), "Delete 3 FS Items");
    u32 shown = 0;
    // The multiplication repeats r in all four bytes (5 gives 0x05050505), so the count does not
    // depend on which byte the function looks at. One in 16 of 256 values is 16.
    for (u32 r = 0; r < 256; ++r) shown += ShowsDeleteNote(r * 0x01010101u) ? 1 : 0;
    EXPECT_EQ(shown, 16u) << "one time in 16";
    u8 note[64];
    const u32 n = GetDeleteNote(note, sizeof note);
    EXPECT_EQ(n, 52u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(note), n), "What the server deletes here, no one can bring back.");
    u32 size = 0;
    const auto* stored = static_cast<const u8*>(UResource::Get(FourCC("TEXT"), FourCC("dlfl"), &size));
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored[0], 'W') << "kept inverted in the program";
}

TEST(FileDialogs, LayoutsBindWhatTheWindowsExpect) {
    using ZqwLayoutCheck::SBoundClass;
    constexpr SBoundClass kCreate[] = {
        {FourCC("name"), FourCC("TXTS")}, {FourCC("prnt"), FourCC("LABL")}, {FourCC("svrn"), FourCC("LABL")},
        {FourCC("facc"), FourCC("BPMN")}, {FourCC("ownr"), FourCC("TXTS")},
    };
    constexpr SBoundClass kDelete[] = {
        {FourCC("msg "), FourCC("LABL")}, {FourCC("fldn"), FourCC("LABL")}, {FourCC("svrn"), FourCC("LABL")},
        {FourCC("list"), FourCC("HOLD")},
    };
    struct Case {
        u32 layout;
        const SBoundClass* bound;
        u32 count;
    };
    // The arrays are passed as pointers, so their lengths, 5 and 4, must be changed together with
    // the tables above.
    for (const Case& c : {Case{FourCC("crfl"), kCreate, 5}, Case{FourCC("delf"), kDelete, 4}}) {
        u32 size = 0;
        const void* data = UResource::Get(FourCC("VWIN"), c.layout, &size);
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(ZqwLayoutCheck::CheckBindings(data, size, c.bound, c.count));
    }
}

}  // namespace
