#include "platform/UFolderListing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/UMemory.h"
#include "core/UWire.h"
#include "platform/UAppHooks.h"
#include "platform/UEventLoop.h"
#include "platform/USystem.h"
#include "TempFolder.h"

namespace {

std::string Text(const SPString& s) { return std::string(reinterpret_cast<const char*>(s.text), s.len); }

struct SWalk {
    SFolderListing* listing;
    u32 notices = 0;
    u32 steps = 0;
    u32 errorCode = 0;
};

// Each folder notice advances the walk by one step; the last step ends the loop.
void OnNotice(void* context, SFileRef*, u32 message, u32) {
    auto* walk = static_cast<SWalk*>(context);
    ++walk->notices;
    if (message != kFolderChanged) return;
    try {
        ++walk->steps;
        if (UFolderListing::Step(walk->listing) == 0) UAppHooks::SetQuitFlag();
    } catch (const SError& e) {
        walk->errorCode = e.code;
        UAppHooks::SetQuitFlag();
    }
}

struct Listings : ::testing::Test {
    TempFolder tmp;
    void SetUp() override { UFileSys::Init(); }

    SFolderListing* Walk(const std::string& folder, u32 flags, SWalk* walk = nullptr) {
        SWalk local;
        if (!walk) walk = &local;
        walk->listing = UFolderListing::NewFromData(nullptr, 0, flags);
        std::vector<u8> packed(2);
        UWire::PutU16(packed.data(), 1);
        std::string path = tmp / folder;
        packed.insert(packed.end(), {0, 0, u8(path.size())});
        packed.insert(packed.end(), path.begin(), path.end());
        SFileRef* ref = UFileSys::OpenFolder(PackedBaseFolder(), packed.data(), u32(packed.size()), nullptr, 0);
        SFileRef* watched = UFolderListing::Start(walk->listing, ref, &OnNotice, walk);
        EXPECT_NE(watched, nullptr);
        UFileSys::DisposeRef(&ref);
        EXPECT_TRUE(UFolderListing::IsBusy(walk->listing));
        UAppHooks::ResetQuitState();
        UEventLoop::Run();
        UAppHooks::ResetQuitState();
        return walk->listing;
    }
};

struct SEntryView {
    std::string name;
    u32 kind, descendants, parent;
    u64 size;
};

std::vector<SEntryView> Entries(SFolderListing* l) {
    std::vector<SEntryView> out;
    for (u32 i = 0;; ++i) {
        SPString name;
        SFileInfo info{};
        info.name = &name;
        u32 desc = 0, parent = 0;
        if (!UFolderListing::GetEntryInfo(l, i, &info, &desc)) break;
        UFolderListing::GetParentEntry(l, i, &parent, nullptr);
        out.push_back({Text(name), info.kind, desc, i ? parent : 0, info.size});
    }
    return out;
}

TEST_F(Listings, EmptyFolder) {
    tmp.Mkdir("empty");
    SFolderListing* l = Walk("empty", 0);
    EXPECT_FALSE(UFolderListing::IsBusy(l));
    auto e = Entries(l);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].name, "empty");
    EXPECT_EQ(e[0].descendants, 0u);
    EXPECT_EQ(e[0].size, 0u);
    u32 size = 0;
    u8* data = UFolderListing::GetData(l, &size);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 4), "%FlZ");
    EXPECT_EQ(UWire::GetU16(data + 4), 1);
    EXPECT_EQ(data[7], 1);   // a tmp folder is not a disk volume here
    EXPECT_EQ(UWire::GetU32(data + 12) + 8, size) << "the index is 8 bytes";
    u32 path = 0;
    u8* flat = UFolderListing::GetEntryPath(l, 0, &path);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(UWire::GetU16(flat), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(flat + 5), flat[4]), "empty");
    UMemory::Free(&flat);
    UFolderListing::Dispose(&l);
    EXPECT_EQ(l, nullptr);
}

TEST_F(Listings, NestedTreeOnTheRealLoop) {
    tmp.Mkdir("top");
    tmp.Mkdir("top/inner");
    tmp.Write("top/inner/ten.txt", "0123456789");
    SWalk walk;
    SFolderListing* l = Walk("top", 0, &walk);
    EXPECT_EQ(walk.errorCode, 0u);
    EXPECT_GE(walk.notices, 4u) << "two notices per folder";
    auto e = Entries(l);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].descendants, 2u);
    EXPECT_EQ(e[0].size, 10u);
    EXPECT_EQ(e[1].name, "inner");
    EXPECT_EQ(e[1].parent, 0u);
    EXPECT_EQ(e[1].descendants, 1u);
    EXPECT_EQ(e[1].size, 10u);
    EXPECT_EQ(e[2].name, "ten.txt");
    EXPECT_EQ(e[2].parent, 1u);
    SPString type;
    SFileInfo info{};
    info.typeName = &type;
    UFolderListing::GetEntryInfo(l, 2, &info, nullptr);
    EXPECT_EQ(Text(type), "text/plain");   // from the stored type number
    u32 category = 0, items = 0;
    u64 bytes = 0, listed = 0;
    UFolderListing::GetSummary(l, &category, &bytes, &items, &listed, nullptr);
    EXPECT_EQ(category, 40u);
    EXPECT_EQ(bytes, 10u);
    EXPECT_EQ(items, 2u);
    EXPECT_GT(listed, 0u);
    SPString name;
    u32 count = 0;
    EXPECT_TRUE(UFolderListing::GetProgress(l, &name, &count, &bytes, 0));
    EXPECT_EQ(Text(name), "inner");
    EXPECT_FALSE(UFolderListing::GetProgress(l, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(ErrorCodeOf([&] { UFolderListing::Start(l, RootFolder(), &OnNotice, nullptr); }), 0x10003u);
    // The finished block reads back through NewFromData.
    u32 size = 0;
    u8* data = UFolderListing::TakeData(l, &size);
    EXPECT_EQ(UFolderListing::GetData(l, nullptr), nullptr);
    SFolderListing* again = UFolderListing::NewFromData(data, size, 0);
    EXPECT_EQ(Entries(again).size(), 3u);
    EXPECT_EQ(UFolderListing::FindChildByName(again, 1, reinterpret_cast<const u8*>("TEN.TXT"), 7, 1), 2u);
    EXPECT_EQ(UFolderListing::FindChildByName(again, 1, reinterpret_cast<const u8*>("TEN.TXT"), 7, 0), 0u);
    UFolderListing::Dispose(&again);
    UFolderListing::Dispose(&l);
}

TEST_F(Listings, ChildrenSkipSubtrees) {
    tmp.Mkdir("t");
    tmp.Mkdir("t/a");
    tmp.Write("t/a/x", "1");
    tmp.Write("t/a/y", "22");
    tmp.Write("t/b", "333");
    tmp.Mkdir("t/c");
    SFolderListing* l = Walk("t", 0);
    std::vector<std::string> children;
    u32 cursor = 0;
    SPString name;
    SFileInfo info{};
    info.name = &name;
    while (UFolderListing::NextChild(l, 0, &cursor, &info)) children.push_back(Text(name));
    EXPECT_EQ(cursor, ~u32(0));
    EXPECT_EQ(children, (std::vector<std::string>{"a", "b", "c"}));
    auto e = Entries(l);
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0].size, 6u);
    EXPECT_EQ(e[1].size, 3u);
    u32 path = 0;
    u8* flat = UFolderListing::GetEntryPath(l, 3, &path);   // t/a/y
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(UWire::GetU16(flat), 3);
    EXPECT_EQ(path, 2u + 3 + 1 + 3 + 1 + 3 + 1);
    UMemory::Free(&flat);
    EXPECT_EQ(UFolderListing::GetEntryPath(l, 99, &path), nullptr);
    EXPECT_EQ(path, 0u);
    UFolderListing::Dispose(&l);
}

// A link back up the tree is recorded but not walked into: the check compares device and inode.
TEST_F(Listings, LinkLoopStopsAtTheLink) {
    tmp.Mkdir("loop");
    tmp.Mkdir("loop/deeper");
    tmp.Write("loop/deeper/file", "abc");
    symlink("..", (tmp / "loop/deeper/up").c_str());
    symlink(tmp.Path().c_str(), (tmp / "loop/outside").c_str());   // not a loop: walked with 0x4
    tmp.Mkdir("loop2");
    SWalk walk;
    SFolderListing* l = Walk("loop", kListingFollowLinks, &walk);
    EXPECT_EQ(walk.errorCode, 0u) << "no 0x30079 from a walk that goes round";
    auto e = Entries(l);
    bool sawUp = false;
    for (u32 i = 0; i < e.size(); ++i) {
        if (e[i].name != "up" || e[i].kind != kItemFolderLink) continue;
        sawUp = true;
        u32 cursor = 0;
        EXPECT_FALSE(UFolderListing::NextChild(l, i, &cursor, nullptr)) << "the loop link has no entries";
    }
    EXPECT_TRUE(sawUp);
    UFolderListing::Dispose(&l);
    // Without the flag links to folders are never entered.
    l = Walk("loop", 0);
    e = Entries(l);
    ASSERT_EQ(e.size(), 5u);
    for (const SEntryView& v : e) EXPECT_EQ(v.descendants, v.name == "loop" ? 4u : (v.name == "deeper" ? 2u : 0u)) << v.name;
    UFolderListing::Dispose(&l);
}

TEST_F(Listings, TooDeep) {
    std::string path = "deep";
    tmp.Mkdir(path);
    for (int i = 0; i < 50; ++i) {
        path += "/d";
        tmp.Mkdir(path);
    }
    SWalk walk;
    SFolderListing* l = Walk("deep", 0, &walk);
    EXPECT_EQ(walk.errorCode, 0x30079u);
    UFolderListing::Dispose(&l);
}

TEST_F(Listings, Search) {
    tmp.Mkdir("s");
    tmp.Write("s/Summer Holiday.jpg", "12345");
    tmp.Write("s/holiday in summer.png", "1");
    tmp.Write("s/winter.jpg", "123");
    tmp.Mkdir("s/more");
    tmp.Write("s/more/summer-holiday.txt", "1234567");
    SFolderListing* l = Walk("s", 0);
    auto names = [&](const SListingSearch& spec, u32 start = 0) {
        u32 count = 0;
        u32* found = UFolderListing::Search(l, start, &spec, &count);
        std::vector<std::string> out;
        for (u32 i = 0; i < count; ++i) {
            SPString n;
            SFileInfo info{};
            info.name = &n;
            UFolderListing::GetEntryInfo(l, found[i], &info, nullptr);
            out.push_back(Text(n));
        }
        UMemory::Free(&found);
        return out;
    };
    SListingSearch spec{};
    spec.nameText = PStr("summer holiday");
    EXPECT_EQ(names(spec).size(), 3u) << "both words in any order and case";
    spec.options = 1;
    EXPECT_EQ(names(spec), (std::vector<std::string>{"Summer Holiday.jpg"}));
    spec.options = 0;
    spec.typeText = PStr("JPEG");
    EXPECT_EQ(names(spec), (std::vector<std::string>{"Summer Holiday.jpg"}));
    spec = {};
    spec.sizeA = 7;
    spec.sizeB = 3;
    EXPECT_EQ(names(spec).size(), 4u);   // 3, 5 and twice 7 bytes: the folder "more" holds 7
    spec.maxResults = 1;
    EXPECT_EQ(names(spec).size(), 1u);
    spec = {};
    EXPECT_EQ(ErrorCodeOf([&] { names(spec, 99); }), 0x1000cu);
    UFolderListing::Dispose(&l);
}

TEST_F(Listings, NameMaskClasses) {
    struct Case { const char* text; u32 mask; };
    const Case cases[] = {
        {"aZ", 1u | (1u << 25)}, {"09", 1u << 26}, {" .-", (1u << 27) | (1u << 28) | (1u << 29)},
        {"!&*/?", 1u << 30}, {"()[]{}", 1u << 31}, {"\xC9\xF1\x9F", (1u << 4) | (1u << 13) | (1u << 24)},
        {"\x01\x7F\xD7", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(UFolderListing::GetNameMask(reinterpret_cast<const u8*>(c.text), u32(strlen(c.text))), c.mask) << c.text;
}

TEST_F(Listings, FormatChecks) {
    auto make = [](u32 length) {
        u8* b = static_cast<u8*>(UMemory::AllocClear(length));
        memcpy(b, "%FlZ", 4);
        UWire::PutU16(b + 4, 1);
        UWire::PutU32(b + 12, 48);
        return b;
    };
    struct Case { const char* what; u32 length; u32 at; u32 value; u32 code; };
    const Case cases[] = {
        {"47 bytes", 47, 0, FourCC("%FlZ"), 0x1000a}, {"magic", 48, 0, FourCC("%FLZ"), 0x10009},
        {"version 2", 48, 4, 0x00020000, 0x10008},    {"count past the end", 48, 8, 49, 0x1000a},
        {"index past the end", 48, 12, 49, 0x1000a},  {"index overflow", 56, 8, 6, 0x1000a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        u8* block = make(c.length);
        if (c.at + 4 <= c.length) UWire::PutU32(block + c.at, c.value);
        u32 before = 0, after = 0;
        UMemory::GetBlockCount(&before);
        EXPECT_EQ(ErrorCodeOf([&] { UFolderListing::NewFromData(block, c.length, 0); }), c.code);
        UMemory::GetBlockCount(&after);
        EXPECT_EQ(before, after);
        UMemory::Free(&block);
    }
    EXPECT_EQ(ErrorCodeOf([] { UFolderListing::NewFromData(nullptr, 48, 0); }), 0x10002u);
    // A header with entries whose records are missing: every reader answers false.
    u8* block = make(64);
    UWire::PutU32(block + 8, 2);
    UWire::PutU32(block + 12, 48);
    UWire::PutU32(block + 56, 60);   // record offset inside the index
    SFolderListing* l = UFolderListing::NewFromData(block, 64, 0);
    EXPECT_FALSE(UFolderListing::GetEntryInfo(l, 0, nullptr, nullptr));
    EXPECT_FALSE(UFolderListing::GetEntryKind(l, 1, nullptr));
    EXPECT_EQ(UFolderListing::GetEntryPath(l, 0, nullptr), nullptr);
    u32 cursor = 0;
    EXPECT_FALSE(UFolderListing::NextChild(l, 0, &cursor, nullptr));
    SListingSearch spec{};
    EXPECT_EQ(ErrorCodeOf([&] { UFolderListing::Search(l, 0, &spec, nullptr); }), 0x1000au);
    UFolderListing::Dispose(&l);
}

// A walk that removes one folder before the given step, whatever stage the walk has reached.
struct SVanishingWalk {
    SFolderListing* listing;
    u32 steps = 0, removeBefore = 0;
    std::string doomed;
    u32 errorCode = 0;
};

void OnVanishingNotice(void* context, SFileRef*, u32 message, u32) {
    auto* walk = static_cast<SVanishingWalk*>(context);
    if (message != kFolderChanged) return;
    if (++walk->steps == walk->removeBefore)
        (void)!system(("rm -rf '" + walk->doomed + "'").c_str());
    try {
        if (UFolderListing::Step(walk->listing) == 0) UAppHooks::SetQuitFlag();
    } catch (const SError& e) {
        walk->errorCode = e.code;
        UAppHooks::SetQuitFlag();
    }
}

// A folder that goes away while the tree is walked (before it is opened, before it is listed, or
// after) leaves the rest of the listing whole.
TEST_F(Listings, AFolderThatVanishesIsLeftEmpty) {
    for (u32 removeBefore = 1; removeBefore <= 10; ++removeBefore) {
        SCOPED_TRACE("removed before step " + std::to_string(removeBefore));
        const std::string root = "tree" + std::to_string(removeBefore);
        tmp.Mkdir(root);
        for (const char* name : {"a", "b", "c"}) {
            tmp.Mkdir(root + "/" + name);
            tmp.Mkdir(root + "/" + name + "/deep");
            tmp.Write(root + "/" + name + "/deep/file", "12345");
        }
        SVanishingWalk walk;
        walk.removeBefore = removeBefore;
        walk.doomed = tmp / (root + "/b");
        walk.listing = UFolderListing::NewFromData(nullptr, 0, 0);
        std::vector<u8> packed(2);
        UWire::PutU16(packed.data(), 1);
        std::string path = tmp / root;
        packed.insert(packed.end(), {0, 0, u8(path.size())});
        packed.insert(packed.end(), path.begin(), path.end());
        SFileRef* ref = UFileSys::OpenFolder(PackedBaseFolder(), packed.data(), u32(packed.size()), nullptr, 0);
        UFolderListing::Start(walk.listing, ref, &OnVanishingNotice, &walk);
        UFileSys::DisposeRef(&ref);
        UAppHooks::ResetQuitState();
        UEventLoop::Run();
        UAppHooks::ResetQuitState();
        EXPECT_EQ(walk.errorCode, 0u);
        EXPECT_FALSE(UFolderListing::IsBusy(walk.listing));
        std::vector<std::string> names;
        for (const SEntryView& e : Entries(walk.listing)) names.push_back(e.name);
        for (const char* kept : {"a", "c"}) EXPECT_EQ(std::count(names.begin(), names.end(), kept), 1) << kept;
        // The files of a and c, and that of b when b was walked before it went.
        const auto files = std::count(names.begin(), names.end(), "file");
        EXPECT_GE(files, 2);
        EXPECT_LE(files, 3);
        UFolderListing::Dispose(&walk.listing);
    }
}

}  // namespace
