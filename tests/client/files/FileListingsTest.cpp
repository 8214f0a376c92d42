// Server paths, item sets, display names and "File List" records: the reader's cases built byte by
// byte, then the listing cache against the test server serving a real folder tree.
#include "client/files/FileListings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ErrorCode.h"
#include "FileFixture.h"
#include "client/core/ServerFixture.h"
#include "core/UFlatStrings.h"
#include "core/UMemory.h"
#include "core/UString.h"

using namespace ServerTest;

namespace {

using Bytes = std::vector<u8>;

// Tests listings at two levels. The first tests build replies in memory with FileList and pass
// them to the parser, along with the functions for display names, item sets and row choice. The
// FileListingCache tests then run a real server over a temporary tree: a request returns its cache
// entry at once, marked as waiting, and the test must run the loop until the reply or an error
// clears the mark. Each ended wait reaches RecordChange through the hook and is kept in gChanged,
// while errors are looked for in gReports.
std::string Str(const SPString* s) { return std::string(reinterpret_cast<const char*>(s->text), s->len); }

// The values one record is written from. The defaults describe a plain file named "a", so a case
// sets only the fields it is about.
struct Rec {
    u64 size = 0;
    u64 time = 0;
    u32 kind = 1;
    u16 count = 0;
    u16 icon = 0;
    u8 typeNumber = 0;
    std::string name = "a";
    std::string type;
    std::string third;
};

// Writes v big-endian over n bytes that must already exist; it does not grow b. 1536 in four bytes
// is 0, 0, 6, 0.
void Put(Bytes& b, size_t at, u64 v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = u8(v >> (8 * (n - 1 - i)));
}

// A 401 of these records, each padded to 4 unless it is the last and unpadded is set.
Rec R(u64 size, u32 kind = 1, u16 count = 0) {
    Rec r;
    r.size = size;
    r.kind = kind;
    r.count = count;
    return r;
}

// A count of 0xFFFFFFFF means the true number of records. Any other value is written as given,
// which lets a case announce more records than follow.
Bytes FileList(const std::vector<Rec>& recs, bool unpadded = false, u32 count = 0xFFFFFFFF) {
    Bytes b(4);
    Put(b, 0, count == 0xFFFFFFFF ? recs.size() : count, 4);
    for (size_t i = 0; i < recs.size(); ++i) {
        const Rec& r = recs[i];
        const size_t at = b.size(), texts = r.name.size() + r.type.size() + r.third.size();
        // Adding 3 and clearing the low two bits rounds up to a multiple of 4: the name "first"
        // gives 56 + 5 = 61, stored in 64. The new bytes are zero, so the padding and the fields
        // not written below are zero too.
        b.resize(at + ((unpadded && i + 1 == recs.size()) ? 56 + texts : (56 + texts + 3) & ~size_t(3)));
        Put(b, at, r.size, 8);
        Put(b, at + 8, r.time, 8);
        Put(b, at + 32, r.kind, 4);
        Put(b, at + 46, r.count, 2);
        Put(b, at + 48, r.icon, 2);
        b[at + 52] = r.typeNumber;
        b[at + 53] = u8(r.name.size());
        b[at + 54] = u8(r.type.size());
        b[at + 55] = u8(r.third.size());
        std::memcpy(&b[at + 56], (r.name + r.type + r.third).data(), texts);
    }
    return b;
}

// Owns the parsed array, so a reference to one of its items is good only while this object lives.
struct Parsed {
    UMemory::Owned<SServerItem> items;
    u32 count = 0;
};
Parsed Parse(const Bytes& b) {
    Parsed p;
    p.items.reset(ParseFolderListing(b.data(), u32(b.size()), &p.count));
    return p;
}

TEST(FileListRecords, SizeTypeAndCountTexts) {
    struct Case {
        const char* what;
        Rec rec;
        const char* size;
        const char* type;
        u16 icon;
    };
    Rec folder3 = R(0, 0x02, 3);
    Rec folderUnknown = R(0, 0x02, 65535);
    Rec folderAlias = R(77, 0x44, 12);
    // All 64 bits set is the mark for an unknown size, shown as "-" and not as a number.
    Rec unknown = R(~u64(0));
    Rec sized = R(2048);
    sized.type = "Text Document";
    Rec typed = R(1536);
    // When a record has both a type number and a type name, the number wins: 35 shows "image/png"
    // and the text is ignored.
    typed.typeNumber = 35;
    typed.type = "ignored";
    Rec iconed = R(5);
    iconed.icon = 40;
    Rec empty = R(0);
    Rec longType = R(1);
    // 80 characters must come out as 63. The case has a null type to select that comparison in the
    // loop.
    longType.type = std::string(80, 't');
    const Case cases[] = {
        {"folder of 3", folder3, "[3]", "", 40},
        {"folder, count unknown", folderUnknown, "", "", 40},
        {"folder alias: no size", folderAlias, "[12]", "", 40},
        {"size unknown", unknown, "-", "", 17},
        {"2 KiB with a type name", sized, "2.0K", "Text Document", 17},
        {"type number", typed, "1.5K", "image/png", 19},
        {"icon field", iconed, "5", "", 40},
        {"empty type name", empty, "0", "", 17},
        {"type name cut at 63", longType, "1", nullptr, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Parsed p = Parse(FileList({c.rec}));
        ASSERT_EQ(p.count, 1u);
        const SServerItem& item = p.items.get()[0];
        EXPECT_EQ(Str(item.name), c.rec.name);
        EXPECT_EQ(Str(item.sizeText), c.size);
        if (c.type) EXPECT_EQ(Str(item.typeText), c.type);
        else EXPECT_EQ(Str(item.typeText), std::string(63, 't'));
        EXPECT_EQ(item.icon, c.icon);
        // Folder-like items get size 0 whatever the record says: the folder alias carries 77, yet
        // its item reports 0 and its text shows the count, "[12]".
        EXPECT_EQ(item.size, IsFolderLike(c.rec.kind) ? 0 : c.rec.size);
        EXPECT_EQ(item.kind, c.rec.kind);
    }
}

TEST(FileListRecords, CountsAndFits) {
    Rec a = R(10), b = R(20);
    a.name = "first";
    b.name = "second";
    b.type = "xyz";
    b.third = "ignored third";
    struct Case {
        const char* what;
        Bytes data;
        u32 code;     // 0: read
        u32 count;
    };
    // Without padding at the end the reply is 4 + 64 + 78 = 146 bytes, an exact fit. Taking one
    // off leaves the last text a byte short, which must refuse the whole listing and not just that
    // record.
    Bytes oneShort = FileList({a, b}, true);
    oneShort.pop_back();
    const Bytes two = FileList({a, b});
    // The count, the whole first record of 64 bytes, and 50 of the 56 fixed bytes of the second.
    const Bytes cut(two.begin(), two.begin() + 4 + 64 + 50);
    Bytes big(4 + 56 * 2);
    Put(big, 0, 65536, 4);
    const Case cases[] = {
        {"two records", FileList({a, b}), 0, 2},
        {"the last unpadded: an exact fit", FileList({a, b}, true), 0, 2},
        {"a byte short", oneShort, 0x1000a, 0},
        {"count 0", FileList({}), 0, 0},
        {"2 bytes count as 0", Bytes{0, 5}, 0, 0},
        {"nothing", Bytes{}, 0, 0},
        {"count 65536", big, 0x1000a, 0},
        {"count past the records", FileList({a}, false, 2), 0x1000a, 0},
        {"a count the bytes cannot hold", FileList({a}, false, 60000), 0x1000a, 0},
        {"a record cut inside its 56 bytes", cut, 0x1000a, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes& d = c.data;
        // 99 is a value no case expects, so a parser that forgot to write a count of 0 would be
        // noticed.
        u32 count = 99;
        SServerItem* items = nullptr;
        const u32 code = ErrorCodeOf([&] { items = ParseFolderListing(d.data(), u32(d.size()), &count); });
        // When the parser fails, items is still null and there is nothing to free.
        UMemory::Owned<SServerItem> owned(items);
        EXPECT_EQ(code, c.code);
        if (c.code) continue;
        EXPECT_EQ(count, c.count);
        // The second name is right only if the parser stepped over the first record's padding:
        // that record starts at 4 and the next at 68, not 65.
        if (c.count == 2) {
            EXPECT_EQ(Str(items[1].name), "second");
        }
    }
}

TEST(FileListRecords, DisplayNames) {
    struct Case {
        const char* name;
        u32 kind;
        const char* shown;
        u32 color;
        bool centred, blank;
    };
    // A prefix of two digits and "~" goes only if something follows it, so "12~" stays. A final
    // tab centres the name, and a final no-break space (two bytes) gives colour 8. ".lnk" is
    // dropped in either case, but only for aliases and never if that would leave nothing. Kind bit
    // 0x01000000 drops a bracketed ending under the same limit. The top four bits are the label:
    // 0x30000001 has label 3, shown in colour 186.
    const Case cases[] = {
        {"03~Readme", 1, "Readme", 16, false, false},
        {"01~ ", 1, " ", 16, false, true},
        {"02~Title\t", 1, "Title", 16, true, false},
        {"Odd\xC2\xA0", 1, "Odd", 8, false, false},
        {"123", 1, "123", 16, false, false},
        {"12~", 1, "12~", 16, false, false},
        {"Shortcut.LNK", 0x04, "Shortcut", 16, false, false},
        {"Docs.lnk", 0x44, "Docs", 16, false, false},
        {"file.lnk", 0x01, "file.lnk", 16, false, false},
        {".lnk", 0x04, ".lnk", 16, false, false},
        {"Song [3]", 0x01000001, "Song ", 16, false, false},
        {"[x]", 0x01000001, "[x]", 16, false, false},
        {"Song [3]", 0x01, "Song [3]", 16, false, false},
        {"Red", 0x30000001, "Red", 186, false, false},
        {"", 1, "", 16, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SItemDisplayName d = GetItemDisplayName(reinterpret_cast<const u8*>(c.name), u32(std::strlen(c.name)), c.kind);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.text), d.length), c.shown);
        EXPECT_EQ(d.color, c.color);
        EXPECT_EQ(d.centred, c.centred);
        EXPECT_EQ(d.blank, c.blank);
    }
}

SPString P(const char* s) {
    SPString p;
    UString::FromCString(&p, s, 255);
    return p;
}

TEST(FileListRecords, ItemSetsAndTheirRows) {
    const SPString a = P("a.txt"), b = P("Docs");
    const SPString* names[] = {&a, &b};
    u32 size = 0;
    // The root is written as a path of no components, 0, 0, followed by the count 0, 2. Then
    // "a.txt" takes 3 + 5 bytes and "Docs" 3 + 4, for 19 in all.
    UMemory::Owned<u8> root(BuildItemSet(nullptr, 0, names, 2, &size));
    const Bytes rootSet(root.get(), root.get() + size);
    EXPECT_EQ(rootSet, (Bytes{0, 0, 0, 2, 0, 0, 5, 'a', '.', 't', 'x', 't', 0, 0, 4, 'D', 'o', 'c', 's'}));
    const u8 alpha[] = {0, 1, 0, 0, 5, 'A', 'l', 'p', 'h', 'a'};
    UMemory::Owned<u8> inAlpha(BuildItemSet(alpha, sizeof alpha, names, 1, &size));
    EXPECT_EQ(Bytes(inAlpha.get(), inAlpha.get() + size), (Bytes{0, 1, 0, 0, 5, 'A', 'l', 'p', 'h', 'a', 0, 1, 0, 0, 5, 'a', '.', 't', 'x', 't'}));
    EXPECT_EQ(ErrorCodeOf([&] { BuildItemSet(nullptr, 0, names, 0, &size); }), 0x1000cu);
    // Two components are announced, and the first claims five characters where only one is left.
    // The parent path is checked before the names are added.
    const u8 broken[] = {0, 2, 0, 0, 5, 'A'};
    EXPECT_EQ(ErrorCodeOf([&] { BuildItemSet(broken, sizeof broken, names, 1, &size); }), 0x1000au);

    const u32 selected[] = {2, 4, 7};
    // The result is the number of rows written, so the array needs room for the whole selection.
    // Entries past that number are not to be read.
    u32 rows[3] = {};
    EXPECT_EQ(ChooseItemRows(5, false, selected, 3, rows), 1u) << "an unselected row under the pointer alone";
    EXPECT_EQ(rows[0], 5u);
    EXPECT_EQ(ChooseItemRows(4, true, selected, 3, rows), 3u) << "a selected row: the whole selection";
    EXPECT_EQ(rows[2], 7u);
    // Without a row under the pointer the selection is used; if that is empty too, the call fails,
    // as the next check shows.
    EXPECT_EQ(ChooseItemRows(kNoPointerRow, false, selected, 2, rows), 2u);
    EXPECT_EQ(ErrorCodeOf([&] { ChooseItemRows(kNoPointerRow, false, selected, 0, rows); }), 0x1000cu);
}

// ---- the cache against the test server

struct Changed {
    // The count and the waiting mark are copied when the hook runs, because the listing itself
    // goes on changing with later replies.
    SServerListing* listing;
    u32 items;
    bool waiting;
};
// The hook is a plain function with no place for test state, so its calls are gathered here. They
// outlive a test, and SetUp has to clear them.
std::vector<Changed> gChanged;
void RecordChange(SClientApp*, SServerConn*, SServerListing* l) { gChanged.push_back({l, l->itemCount, l->waiting != 0}); }

class FileListingCache : public Records {
protected:
    void SetUp() override {
        Records::SetUp();
        gChanged.clear();
        // The hooks are shared by the whole program: the old set is saved before one is replaced,
        // and TearDown puts it back for the tests that follow.
        saved_ = FileListingHooks();
        FileListingHooks().ListingChanged = &RecordChange;
    }
    void TearDown() override {
        // The base goes first, so that a change raised while it closes down still meets the
        // recorder and not the restored hook.
        Records::TearDown();
        FileListingHooks() = saved_;
    }
    SServerConn* LoggedIn(TestServerProcess& server) {
        SConnRecord* r = Connect(server.Address());
        // Only the id is kept across the wait; the record is looked up again on each pass, so a
        // connection that went away gives null and not a stale pointer. Callers check the result
        // for null.
        const u32 id = r->id;
        EXPECT_TRUE(Until(server, [&] { return server.Has("MSG 1 > type=101") && Server(FindConnection(app.get(), id)); }));
        loop::RunFor(30);
        return Server(FindConnection(app.get(), id));
    }
    // True means only that the wait ended. An error reply ends it as well, so the items must be
    // checked separately.
    bool Arrived(TestServerProcess& server, SServerListing* l) {
        return Until(server, [&] { return !l->waiting; });
    }
    // Belongs to the fixture and so outlives the server, a local of each test that reads these
    // folders.
    FileFixture::Tree tree;

private:
    SFileListingHooks saved_{};
};

TEST_F(FileListingCache, TestServerRootIsAskedOnceCachedAndRefreshed) {
    TestServerProcess server(tree.ServerArgs());
    SServerConn* s = LoggedIn(server);
    ASSERT_NE(s, nullptr);
    SServerListing* root = GetFolderListing(s, nullptr, 0, nullptr);
    ASSERT_NE(root, nullptr);
    // The reply cannot have been handled yet, as the loop has not run since the request.
    EXPECT_EQ(root->waiting, 1);
    EXPECT_EQ(root->pathLength, 0u);
    ASSERT_TRUE(Arrived(server, root));
    ASSERT_EQ(root->itemCount, FileFixture::kRootNames.size());
    for (u32 i = 0; i < root->itemCount; ++i) EXPECT_EQ(Str(root->items[i].name), FileFixture::kRootNames[i]);
    // After a miss the first item is returned, only to have something to refer to; the failure is
    // already recorded. The listing must not be empty.
    auto item = [&](const char* name) -> const SServerItem& {
        for (u32 i = 0; i < root->itemCount; ++i)
            if (Str(root->items[i].name) == name) return root->items[i];
        ADD_FAILURE() << name;
        return root->items[0];
    };
    EXPECT_EQ(Str(item("Docs").sizeText), "[3]");
    // The folder does hold one file, but the server is set to report its count as unknown, so the
    // text is empty and not "[1]".
    EXPECT_EQ(Str(item("Many").sizeText), "");
    EXPECT_EQ(Str(item("Empty").sizeText), "[0]");
    EXPECT_EQ(Str(item("big.bin").sizeText), "-");
    EXPECT_EQ(Str(item("notes.txt").sizeText), "2.4K");
    EXPECT_EQ(LabelOfKind(item("notes.txt").kind), 3u);
    EXPECT_EQ(Str(item("picture.png").typeText), "image/png");
    EXPECT_EQ(item("Shortcut.lnk").kind, 0x04u);
    EXPECT_EQ(item("Link to Docs").kind, 0x44u);
    // The link's target does not exist, which adds 0x20 to the alias bit 0x04.
    EXPECT_EQ(item("Broken").kind, 0x24u);
    EXPECT_EQ(Str(item("notes.txt").typeText), "TXT File");
    EXPECT_FALSE(Str(item("notes.txt").dateText).empty());
    // One call for the whole exchange: starting the request raises none, and by the time the hook
    // runs the waiting mark is already clear.
    ASSERT_EQ(gChanged.size(), 1u);
    EXPECT_EQ(gChanged[0].listing, root);
    EXPECT_FALSE(gChanged[0].waiting);

    // Asked again: the cached entry, no request.
    EXPECT_EQ(GetFolderListing(s, nullptr, 0, nullptr), root);
    const SPString docs = P("Docs");
    // The folder is named here by its parent's path and its own name. Below, its full path with no
    // name must lead to the same entry, or one folder would be cached twice.
    SServerListing* d = GetFolderListing(s, nullptr, 0, &docs);
    ASSERT_NE(d, root);
    ASSERT_TRUE(Arrived(server, d));
    EXPECT_EQ(d->itemCount, 3u);
    EXPECT_EQ(FindCachedListing(s, d->path, d->pathLength), d);
    EXPECT_EQ(GetFolderListing(s, d->path, d->pathLength, nullptr), d);
    // Refresh sends once; a second while waiting sends nothing.
    EXPECT_TRUE(RefreshFolderListing(s, root));
    EXPECT_FALSE(RefreshFolderListing(s, root));
    ASSERT_TRUE(Arrived(server, root));
    // Gives a request sent by mistake time to reach the server before the counting. The root was
    // asked for twice, first and by one refresh, and Docs once.
    loop::RunFor(50);
    server.Poll();
    EXPECT_EQ(server.Find("DATA 1 < path=\"\"").size(), 2u);
    EXPECT_EQ(server.Find("DATA 1 < path=\"Docs\"").size(), 1u);
    EXPECT_TRUE(server.Bad().empty());
    EXPECT_TRUE(gReports.empty());
}

// Errors and faults: the wait always ends, the old items stay, and Refresh asks again.
TEST_F(FileListingCache, TestServerFaultsEndTheWaitAndKeepTheItems) {
    TestServerProcess server(tree.ServerArgs());
    SServerConn* s = LoggedIn(server);
    ASSERT_NE(s, nullptr);
    SServerListing* root = GetFolderListing(s, nullptr, 0, nullptr);
    ASSERT_TRUE(Arrived(server, root));
    // The good count, against which both the kept items and the recovery after each fault are
    // measured.
    const u32 items = root->itemCount;
    struct Case {
        const char* command;
        u32 code;        // reported
        bool fromServer;
        u32 items;       // without a report
    };
    const Case cases[] = {
        {"error 400 0x10014", 0x10014, true, 0},
        {"set files.fault count65536", 0x1000a, false, 0},
        {"set files.fault short", 0x1000a, false, 0},
        {"set files.fault tiny", 0, false, 0},
        {"set files.fault unpadded", 0, false, items},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        gReports.clear();
        gChanged.clear();
        ASSERT_TRUE(server.Command(c.command));
        // The fault is set before the refresh, since it shapes the reply to that request.
        ASSERT_TRUE(RefreshFolderListing(s, root));
        ASSERT_TRUE(Arrived(server, root));
        // Runs on a little, so that a second notice for the same reply would be caught by the
        // count of one below.
        loop::RunFor(30);
        EXPECT_EQ(root->pendingId, 0u);
        ASSERT_EQ(gChanged.size(), 1u) << "the windows hear that the wait ended";
        if (c.code) {
            ASSERT_EQ(gReports.size(), 1u);
            EXPECT_EQ(gReports[0].code, c.code);
            EXPECT_EQ(gReports[0].fromServer, c.fromServer);
            EXPECT_EQ(root->itemCount, items) << "the old items stay";
        } else {
            EXPECT_TRUE(gReports.empty());
            EXPECT_EQ(root->itemCount, c.items) << "a 2-byte reply empties the folder; an exact fit is read";
        }
        // Both settings are undone whichever the case used, so the refresh below gets a good
        // listing and the next case starts from full items.
        ASSERT_TRUE(server.Command("error 400 off"));
        ASSERT_TRUE(server.Command("unset files.fault"));
        ASSERT_TRUE(RefreshFolderListing(s, root)) << "Refresh asks again";
        ASSERT_TRUE(Arrived(server, root));
        EXPECT_EQ(root->itemCount, items);
    }
    // A folder that is not there: an error reply, the entry no longer waits.
    gReports.clear();
    const SPString none = P("Nowhere");
    // An entry is made before the server has answered, so a missing folder has one too. It stays
    // valid after the error, with no items.
    SServerListing* n = GetFolderListing(s, nullptr, 0, &none);
    ASSERT_TRUE(Arrived(server, n));
    EXPECT_EQ(n->itemCount, 0u);
    EXPECT_TRUE(server.Bad().empty());
}

// Views hold entries; past 256 idle entries the least recently shown goes.
TEST_F(FileListingCache, TestServerIdleListingsAreBounded) {
    TestServerProcess server(tree.ServerArgs());
    SServerConn* s = LoggedIn(server);
    ASSERT_NE(s, nullptr);
    SServerListing* shown = GetFolderListing(s, nullptr, 0, nullptr);
    // A held entry is not idle. The root was asked for first and would otherwise be the first to
    // go.
    HoldFolderListing(shown);
    std::vector<SServerListing*> made;
    // The bound is included, so this makes 257 entries, f0 to f256, one more than may stay idle.
    for (u32 i = 0; i <= kMaxIdleListings; ++i) {
        const SPString name = P(("f" + std::to_string(i)).c_str());
        made.push_back(GetFolderListing(s, nullptr, 0, &name));
    }
    // Walks the connection's own list until no entry waits. The folders do not exist, so error
    // replies end these waits. Only then do all 257 have neither a holder nor an open request.
    ASSERT_TRUE(Until(server, [&] {
        for (SServerListing* l = static_cast<SServerListing*>(s->folderListings.head); l; l = l->next)
            if (l->waiting) return false;
        return true;
    }));
    // The next new entry drops the oldest idle one (f0); the held root stays.
    const SPString extra = P("extra");
    GetFolderListing(s, nullptr, 0, &extra);
    EXPECT_EQ(FindCachedListing(s, nullptr, 0), shown);
    // The path as the cache compares it: one component, two zero bytes, length 2, "f0".
    u8 f0[] = {0, 1, 0, 0, 2, 'f', '0'};
    EXPECT_EQ(FindCachedListing(s, f0, sizeof f0), nullptr);
    // The second oldest must still be there: only as many entries go as the bound requires, here
    // one.
    u8 f1[] = {0, 1, 0, 0, 2, 'f', '1'};
    EXPECT_NE(FindCachedListing(s, f1, sizeof f1), nullptr);
    ReleaseFolderListing(s, shown);
    EXPECT_EQ(FindCachedListing(s, nullptr, 0), shown) << "the connection's reference keeps it";
}

}  // namespace
