/*
 * Exercises the tree list behind UHierList by calling its functions directly and comparing
 * results, table fields and callback traffic with worked values. The Tree fixture builds a list
 * and points its callbacks at a Seen recorder, which the tests read back after each action. Nearly
 * every test follows the same path: add nodes, expand some, call UpdateRows, then look at the flat
 * row table, because adding or expanding only changes the structure and leaves the rows as they
 * were. Mouse, menu and drawing tests need those rows to be built first. The last test runs a long
 * random sequence and checks the rows against a plain recursive walk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ErrorCode.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UHierList.h"

namespace {

// The module tag that ErrorCodeOf hands back through its second argument, so a test can check that
// the error was raised by this module and not by something beneath it.
constexpr u32 kTagHL = ModuleTag("HL");

// Collects what the list reports, in call order. It also holds switches that make a callback
// misbehave on purpose: throw, dispose the list, or leave the menu empty.
struct Seen {
    std::vector<SRect> invalidated;
    std::vector<SViewMessage> messages;
    std::vector<std::pair<SHierNodeId, uptr>> disposedNodes;
    std::vector<SHierNodeId> drawn;
    std::vector<SRect> drawnRects;
    std::vector<std::pair<u32, u32>> sizes;
    int disposed = 0;
    // 0 means no node throws, because ids handed out for nodes have a generation of at least 1 and
    // so are never 0.
    SHierNodeId throwOnDispose = 0;
    // Points at the owner's own list pointer, not at the list, so that Dispose can set that
    // pointer to null and the test can see it.
    SHierList** disposeOnDraw = nullptr;
    bool menuItems = true;
    // Starts at a value that is neither 0 nor an id used here, so a menu callback that never ran
    // can be told from one that was given node 0.
    SHierNodeId menuNode = 0xDEAD;

    // Joins the message codes with single spaces, in the order sent: three selection changes give
    // "3 3 3", and no messages give an empty string.
    std::string Codes() const {
        std::string s;
        for (const SViewMessage& m : messages) s += (s.empty() ? "" : " ") + std::to_string(m.code);
        return s;
    }
};

void OnInvalidate(void* c, const SRect* r) { static_cast<Seen*>(c)->invalidated.push_back(*r); }
void OnNotify(void* c, SViewMessage* m) { static_cast<Seen*>(c)->messages.push_back(*m); }
void OnSize(void* c, u32 w, u32 h) { static_cast<Seen*>(c)->sizes.push_back({w, h}); }
void OnDisposed(void* c) { ++static_cast<Seen*>(c)->disposed; }
void OnDisposeNode(void* c, SHierNodeId id, uptr data) {
    auto* s = static_cast<Seen*>(c);
    s->disposedNodes.push_back({id, data});
    // The throw comes after the node is recorded, so a node whose callback fails still shows up in
    // disposedNodes and the order can be checked in full.
    if (id == s->throwOnDispose) UError::Throw(ErrCode::Unknown);
}
void OnDraw(void* c, SHierNodeId id, uptr, u32, SImagePort*, const SRect* r, const SRect*) {
    auto* s = static_cast<Seen*>(c);
    s->drawn.push_back(id);
    s->drawnRects.push_back(*r);
    // Runs last, after the row is recorded, because the list is gone once this returns.
    if (s->disposeOnDraw) UHierList::Dispose(s->disposeOnDraw);
}
void OnMenu(void* c, SHierNodeId id, uptr, SMenu* menu, const SInputEvent*) {
    auto* s = static_cast<Seen*>(c);
    s->menuNode = id;
    // The 77 and the 5 are what NodeMenuReportsCode6WithTheItem later expects back as the
    // message's command and itemValue.
    if (s->menuItems) UMenu::AppendItemText(menu, 77, reinterpret_cast<const u8*>("Open"), 4, 0, 5, 0);
}
void OnOrigin(void*, i32* dx, i32* dy) {
    *dx = 100;
    *dy = 50;
}

// Owns a list together with its recorder. The callbacks keep the address of seen, so a Tree has to
// stay where it was built; copying it would leave two owners of one list.
struct Tree {
    Seen seen;
    SHierList* t = nullptr;
    explicit Tree(u32 flags = 0, SRect bounds = {0, 0, 300, 400}) {
        t = UHierList::New(&bounds, flags);
        UHierList::SetInvalidateCallback(t, &OnInvalidate, &seen);
        UHierList::SetNotifyCallback(t, &OnNotify, &seen);
        UHierList::SetContentSizeCallback(t, &OnSize, &seen);
        UHierList::SetDisposedCallback(t, &OnDisposed, &seen);
        UHierList::SetDisposeNodeCallback(t, &OnDisposeNode, &seen);
        UHierList::SetDrawRowCallback(t, &OnDraw, &seen);
    }
    // Disposing hands every remaining node to OnDisposeNode, which writes to seen. That works
    // because members are destroyed only after the destructor body has run. Tests that dispose the
    // list themselves leave t null, so null arrives here too.
    ~Tree() { UHierList::Dispose(&t); }
    SHierNodeId Add(SHierNodeId parent, uptr data, u32 height = 16, u8 flags = 0) {
        // The huge index lies past any child count and puts the node last among its siblings, so
        // rows come out in the order of the Add calls. Each node is 100 wide unless a test resizes
        // it.
        return UHierList::AddNode(t, parent, 0xFFFFFFFF, 100, height, data, flags);
    }
};

// Builds a mouse event with every other field zero; button 1 is the default and the menu test
// passes 2.
SInputEvent Ev(i32 x, i32 y, u32 mods = 0, u8 button = 1) {
    SInputEvent e = {};
    e.x = x;
    e.y = y;
    e.modifiers = mods;
    e.button = button;
    return e;
}

TEST(HierList, CreationAndStaleTrees) {
    EXPECT_EQ(ErrorCodeOf([] { UHierList::New(nullptr, 0); }), ErrCode::InvalidValue);
    Tree tr;
    EXPECT_EQ(tr.t->capacity, 16u);
    // Slot 0 holds the root, so the first slot open to a node is 1 and a table of 16 takes 15
    // nodes.
    EXPECT_EQ(tr.t->freeHint, 1u);
    EXPECT_TRUE(UHierList::IsExpanded(tr.t, 0));
    EXPECT_FALSE(UHierList::IsActive(tr.t));
    u32 level = 0, leaf = 0;
    // Tests that never call SetIndents build their x values on this default of 32.
    EXPECT_EQ(UHierList::GetIndents(tr.t, &level, &leaf), 32);
    EXPECT_EQ(leaf, 32u);
    SHierList* copy = tr.t;
    UHierList::Dispose(&copy);
    // The list was freed through the copy, so tr.t would dangle. Clearing it keeps the fixture's
    // destructor from disposing the same list twice.
    tr.t = nullptr;
    SHierList stale = {};   // a record whose magic is gone, as a disposed tree's is
    SHierList* dead = &stale;
    u32 tag = 0;
    EXPECT_EQ(ErrorCodeOf([&] { UHierList::GetChildCount(dead, 0); }, &tag), ErrCode::InvalidObject);
    EXPECT_EQ(tag, kTagHL);
    // The two removal calls answer false for a dead or null list, where GetChildCount above
    // raises.
    EXPECT_FALSE(UHierList::RemoveNode(dead, 1, false));
    EXPECT_FALSE(UHierList::RemoveChildren(nullptr, 0));
}

TEST(HierList, RemovedIdsFailAndTheSlotComesBackWithANewGeneration) {
    Tree tr;
    const SHierNodeId a = tr.Add(0, 10);
    // An id packs the slot into its low 20 bits and the slot's generation into the bits above. The
    // first use of slot 1 gives 0x100001; after removal the same slot gives 0x200001, so the old
    // id no longer matches what the slot holds.
    EXPECT_EQ(a, (1u << 20) | 1u);
    ASSERT_TRUE(UHierList::RemoveNode(tr.t, a, false));
    const SHierNodeId b = tr.Add(0, 11);
    EXPECT_EQ(b & 0xFFFFF, 1u);
    EXPECT_EQ(b >> 20, 2u);
    EXPECT_NE(a, b);
    u32 tag = 0;
    EXPECT_EQ(ErrorCodeOf([&] { UHierList::GetNodeData(tr.t, a); }, &tag), ErrCode::NoSuchItem);
    EXPECT_EQ(tag, kTagHL);
    EXPECT_EQ(ErrorCodeOf([&] { UHierList::GetParent(tr.t, a); }), ErrCode::NoSuchItem);
    EXPECT_EQ(ErrorCodeOf([&] { UHierList::Expand(tr.t, a); }), ErrCode::NoSuchItem);
    // A stale id raises when used as a parent or queried for data, while the existence, invalidate
    // and remove calls below only answer false.
    EXPECT_EQ(ErrorCodeOf([&] { UHierList::AddNode(tr.t, a, 0, 1, 1, 0, 0); }), ErrCode::NoSuchItem);
    EXPECT_FALSE(UHierList::NodeExists(tr.t, a));
    EXPECT_FALSE(UHierList::InvalidateNode(tr.t, a));
    EXPECT_FALSE(UHierList::RemoveNode(tr.t, a, true));
    EXPECT_FALSE(UHierList::RemoveChildren(tr.t, a));
    EXPECT_FALSE(UHierList::NodeExists(tr.t, 0xFFFFFFFF));   // the root's marker names nothing
    EXPECT_FALSE(UHierList::NodeExists(tr.t, (1u << 20) | 5000));   // a slot outside the table
    EXPECT_EQ(UHierList::GetNodeData(tr.t, b), 11u);
}

// The generation has 12 bits and skips 0. Use number 4095 of slot 1 (i = 4094) gets generation
// 4095, and the next use starts again at 1, repeating the very first id.
TEST(HierList, AGenerationWrapsFrom4095To1) {
    Tree tr;
    SHierNodeId id = 0;
    std::set<SHierNodeId> seenIds;
    for (u32 i = 0; i < 4096; ++i) {
        id = tr.Add(0, i);
        ASSERT_EQ(id & 0xFFFFF, 1u);
        ASSERT_NE(id >> 20, 0u);
        seenIds.insert(id);
        if (i == 4094) {
            EXPECT_EQ(id >> 20, 4095u);
        }
        // Freeing the node in each round makes slot 1 the lowest free slot again, so all 4096 adds
        // pass through the same slot.
        UHierList::RemoveNode(tr.t, id, false);
    }
    EXPECT_EQ(id >> 20, 1u);        // the 4096th use
    EXPECT_EQ(seenIds.size(), 4095u);   // every id came once in 4095 uses
}

TEST(HierList, TheTableGrowsBySizeSteps) {
    Tree tr;
    std::vector<u32> sizes;
    for (u32 i = 0; i < 600; ++i) {
        tr.Add(0, i);
        if (sizes.empty() || sizes.back() != tr.t->capacity) sizes.push_back(tr.t->capacity);
        if (i == 14) {
            EXPECT_EQ(tr.t->capacity, 16u);   // 15 nodes fill slots 1..15
        }
        if (i == 15) {
            EXPECT_EQ(tr.t->capacity, 32u);   // the sixteenth takes slot 16
        }
    }
    // Capacity doubles up to 256 and then grows by 128. With the root, 600 nodes need 601 slots:
    // 512 is too few, so the last step ends at 640.
    EXPECT_EQ(sizes, (std::vector<u32>{16, 32, 64, 128, 256, 384, 512, 640}));
}

TEST(HierList, ATableAboveTheLimitRaisesAndLeavesTheTreeAsItWas) {
    Tree tr;
    // Only 100 slots remain below the limit, fewer than the 128-slot step seen in the test above,
    // so the next growth has to fail.
    const u32 n = kHierMaxSlots - 100;
    // The list's first table is released before its pointer is overwritten; otherwise nothing
    // would refer to that memory any more.
    UMemory::Free(&tr.t->nodes);
    tr.t->nodes = static_cast<SHierNode*>(UMemory::AllocClear(n * u32(sizeof(SHierNode))));
    tr.t->capacity = n;
    // The new table is all zero, so the root slot needs its id and expanded flag put back by hand
    // before the list can be used.
    tr.t->nodes[0].id = kHierRootId;
    tr.t->nodes[0].flags = HierNode::Expanded;
    for (u32 i = 1; i < n; ++i) tr.t->nodes[i].id = (1u << 20) | i;   // every slot taken
    // A hint equal to the capacity says that no slot is free, which sends the next add straight to
    // growing the table.
    tr.t->freeHint = n;
    EXPECT_EQ(ErrorCodeOf([&] { tr.Add(0, 1); }), ErrCode::LimitExceeded);
    EXPECT_EQ(tr.t->capacity, n);
    // The filled slots are not real nodes. Without this, the fixture's destructor would hand each
    // of them to OnDisposeNode.
    UHierList::SetDisposeNodeCallback(tr.t, nullptr, nullptr);
}

TEST(HierList, AFailedAddGivesTheSameIdNext) {
    Tree tr;
    const SHierNodeId a = tr.Add(0, 1);
    UHierList::RemoveNode(tr.t, a, false);
    const SHierNodeId stale = a;
    const SHierNodeId expected = (2u << 20) | 1u;
    EXPECT_EQ(ErrorCodeOf([&] { tr.Add(stale, 2); }), ErrCode::NoSuchItem);
    // The parent given here is the id this add would itself produce. It must count as missing, and
    // the attempt must not use up the generation, or the successful add below would return a
    // different id.
    EXPECT_EQ(ErrorCodeOf([&] { tr.Add(expected, 2); }), ErrCode::NoSuchItem);   // its own id as parent
    EXPECT_EQ(tr.t->freeHint, 1u);
    EXPECT_EQ(tr.Add(0, 2), expected);
    // Depth: 255 levels fit, the 256th raises and the slot's id comes again.
    SHierNodeId p = expected;
    // The node named expected sits at depth 1, so 254 further adds, each under the one before,
    // bring p to depth 255.
    for (u32 d = 2; d <= 255; ++d) p = tr.Add(p, d);
    EXPECT_EQ(tr.t->nodes[p & 0xFFFFF].depth, 255);
    const u32 before = tr.t->freeHint;
    EXPECT_EQ(ErrorCodeOf([&] { tr.Add(p, 999); }), ErrCode::LimitExceeded);
    EXPECT_EQ(UHierList::GetChildCount(tr.t, p), 0u);
    const SHierNodeId next = tr.Add(0, 5);
    EXPECT_EQ(next & 0xFFFFF, before);
    // Generation 1 shows that the slot was untouched by the failed add: had that add consumed an
    // id, this one would carry generation 2.
    EXPECT_EQ(next >> 20, 1u);
    // The 255-level chain goes without recursion, children before their parents.
    tr.seen.disposedNodes.clear();
    EXPECT_TRUE(UHierList::RemoveNode(tr.t, expected, true));
    ASSERT_EQ(tr.seen.disposedNodes.size(), 255u);
    EXPECT_EQ(tr.seen.disposedNodes.front().first, p);
    EXPECT_EQ(tr.seen.disposedNodes.back().first, expected);
    // Passing true to RemoveNode rebuilds the rows at once, so the count is right without
    // UpdateRows. The one row left is the node called next.
    EXPECT_EQ(UHierList::GetRowCount(tr.t), 1u);
}

TEST(HierList, RemovalIsPostOrderAndSurvivesAThrowingDisposeNode) {
    Tree tr;
    // The shape is a with children b and c, d under b, and e beside a. They take slots 1 to 5 in
    // the order a, b, c, d, e.
    const SHierNodeId a = tr.Add(0, 1), b = tr.Add(a, 2), c = tr.Add(a, 3), d = tr.Add(b, 4), e = tr.Add(0, 5);
    tr.seen.throwOnDispose = d;
    EXPECT_TRUE(UHierList::RemoveNode(tr.t, a, false));
    std::vector<SHierNodeId> order;
    for (auto& p : tr.seen.disposedNodes) order.push_back(p.first);
    // Children go before their parent and siblings in order, which gives d, b, c, a. The throw at
    // d, the very first node, stops neither the callbacks for the rest nor the removal itself.
    EXPECT_EQ(order, (std::vector<SHierNodeId>{d, b, c, a}));
    for (SHierNodeId id : {a, b, c, d}) EXPECT_FALSE(UHierList::NodeExists(tr.t, id));
    EXPECT_TRUE(UHierList::NodeExists(tr.t, e));
    EXPECT_EQ(UHierList::GetChildCount(tr.t, 0), 1u);
    // Slot 1 belonged to a and is the lowest one freed, so the hint moves back to it and the next
    // add reuses that slot.
    EXPECT_EQ(tr.t->freeHint, 1u);
    // RemoveChildren keeps the node, takes its expanded flag; RemoveChildren(0) empties the tree.
    const SHierNodeId f = tr.Add(e, 6), g = tr.Add(f, 7);
    UHierList::Expand(tr.t, e);
    tr.seen.throwOnDispose = g;
    EXPECT_TRUE(UHierList::RemoveChildren(tr.t, e));
    EXPECT_TRUE(UHierList::NodeExists(tr.t, e));
    EXPECT_FALSE(UHierList::NodeExists(tr.t, f));
    EXPECT_FALSE(UHierList::NodeExists(tr.t, g));
    EXPECT_FALSE(UHierList::IsExpanded(tr.t, e));
    EXPECT_TRUE(UHierList::RemoveChildren(tr.t, 0));
    EXPECT_EQ(UHierList::GetChildCount(tr.t, 0), 0u);
    // Unlike an ordinary node such as e above, the root keeps its expanded flag when its children
    // go, so nodes added later at the top level still show.
    EXPECT_TRUE(UHierList::IsExpanded(tr.t, 0));
    EXPECT_FALSE(UHierList::NodeExists(tr.t, e));
    UHierList::UpdateRows(tr.t);
    EXPECT_EQ(UHierList::GetRowCount(tr.t), 0u);
}

// Disposing the whole list walks the slots, not the tree, so a parent can come before its child: a
// in slot 1, its child c in slot 2, then d in slot 3. The throw for a neither skips the others nor
// holds back the final disposed call.
TEST(HierList, DisposeHandsBackEveryNodeInSlotOrderThenDisposed) {
    Seen seen;
    SRect b = {0, 0, 10, 10};
    SHierList* t = UHierList::New(&b, 0);
    UHierList::SetDisposeNodeCallback(t, &OnDisposeNode, &seen);
    UHierList::SetDisposedCallback(t, &OnDisposed, &seen);
    const SHierNodeId a = UHierList::AddNode(t, 0, 0, 1, 1, 1, 0);
    const SHierNodeId c = UHierList::AddNode(t, a, 0, 1, 1, 2, 0);
    const SHierNodeId d = UHierList::AddNode(t, 0, 0, 1, 1, 3, 0);
    seen.throwOnDispose = a;
    UHierList::Dispose(&t);
    EXPECT_EQ(t, nullptr);
    ASSERT_EQ(seen.disposedNodes.size(), 3u);
    EXPECT_EQ(seen.disposedNodes[0].first, a);
    EXPECT_EQ(seen.disposedNodes[1].first, c);
    EXPECT_EQ(seen.disposedNodes[2].first, d);
    EXPECT_EQ(seen.disposed, 1);
}

// Compares instead of subtracting, because the difference of two uptr values may not fit in an int
// and could come out with the wrong sign.
int ByData(void*, uptr a, uptr b) { return a < b ? -1 : a > b ? 1 : 0; }

TEST(HierList, SortSearchAndFind) {
    Tree tr;
    const uptr top[] = {30, 10, 20};
    SHierNodeId ids[3];
    for (int i = 0; i < 3; ++i) ids[i] = tr.Add(0, top[i]);
    const SHierNodeId deep1 = tr.Add(ids[2], 9), deep2 = tr.Add(ids[2], 7), deeper = tr.Add(deep2, 99);
    tr.Add(deep2, 98);
    // Sorting from the root reaches every level: the top becomes 10, 20, 30, the children of 20
    // become 7, 9, and those of 7 become 98, 99.
    UHierList::SortSubtree(tr.t, 0, &ByData, nullptr);
    uptr data = 0;
    EXPECT_EQ(UHierList::GetChild(tr.t, 0, 0, &data), ids[1]);
    EXPECT_EQ(data, 10u);
    EXPECT_EQ(UHierList::GetChild(tr.t, ids[2], 0, nullptr), deep2);
    EXPECT_EQ(UHierList::GetChild(tr.t, deep2, 1, nullptr), deeper);
    // Only indexes 0 to 2 exist. A request past the end gives 0 and also clears data, so the 10
    // read above does not linger.
    EXPECT_EQ(UHierList::GetChild(tr.t, 0, 3, &data), 0u);
    EXPECT_EQ(data, 0u);
    u32 index = 9;
    EXPECT_EQ(UHierList::SearchChildren(tr.t, 0, 20, &index, &ByData, nullptr), ids[2]);
    EXPECT_EQ(index, 1u);
    // With no match the result is 0, and index tells where the value would belong: 25 falls
    // between 20 at index 1 and 30, hence 2. That reading relies on the children being sorted by
    // the same compare function.
    EXPECT_EQ(UHierList::SearchChildren(tr.t, 0, 25, &index, &ByData, nullptr), 0u);
    EXPECT_EQ(index, 2u);
    // The last argument chooses whether deeper levels are searched. The node with 9 is a child of
    // ids[2], so a flat search of the root misses it, while the deep search below finds 99 three
    // levels down.
    EXPECT_EQ(UHierList::FindNodeByData(tr.t, 9, 0, false), 0u);
    EXPECT_EQ(UHierList::FindNodeByData(tr.t, 9, ids[2], false), deep1);
    EXPECT_EQ(UHierList::FindNodeByData(tr.t, 99, 0, true), deeper);
    EXPECT_EQ(UHierList::FindNodeByDataAnywhere(tr.t, 12345), 0u);
    EXPECT_EQ(ErrorCodeOf([&] { UHierList::SortSubtree(tr.t, 0, nullptr, nullptr); }), ErrCode::InvalidValue);
    UHierList::SortChildren(tr.t, ids[0], &ByData, nullptr);   // no children: nothing
}

TEST(HierList, IndentsGiveTheTableXOffsets) {
    Tree tr;
    UHierList::SetIndents(tr.t, 32, 20);
    const SHierNodeId parent = tr.Add(0, 1), leaf = tr.Add(0, 2);
    const SHierNodeId mid = tr.Add(parent, 3), deepLeaf = tr.Add(mid, 4);
    UHierList::Expand(tr.t, parent);
    UHierList::Expand(tr.t, mid);
    UHierList::UpdateRows(tr.t);
    ASSERT_EQ(UHierList::GetRowCount(tr.t), 4u);
    const SHierRow* r = UHierList::GetRows(tr.t);
    EXPECT_EQ(r[0].id, parent);
    // One x field carries both the offset in pixels and the expander kind, the latter in higher
    // bits, so a row with an expander must be compared with its flag included.
    EXPECT_EQ(r[0].x, 32u | kHierRowExpanded);
    EXPECT_EQ(r[2].id, deepLeaf);
    // Two levels of 32 plus the leaf indent of 20 give 84. The top-level leaf further down has the
    // 20 alone.
    EXPECT_EQ(r[2].x, 84u);
    EXPECT_EQ(r[3].id, leaf);
    EXPECT_EQ(r[3].x, 20u);
    // The widest row is the deep leaf: 84 of offset plus its own width of 100.
    EXPECT_EQ(UHierList::GetContentWidth(tr.t), 184u);
    UHierList::SetIndents(tr.t, 5000, 2000);
    u32 leafIndent = 0;
    // Both indents are cut to 1024, although 5000 and 2000 were asked for.
    EXPECT_EQ(UHierList::GetIndents(tr.t, nullptr, &leafIndent), 1024);
    EXPECT_EQ(leafIndent, 1024u);
}

TEST(HierList, SizesAreHeldAt32767) {
    Tree tr;
    const SHierNodeId a = UHierList::AddNode(tr.t, 0, 0, 40000, 70000, 1, 0);
    EXPECT_EQ(tr.t->nodes[a & 0xFFFFF].width, 32767);
    EXPECT_EQ(tr.t->nodes[a & 0xFFFFF].height, 32767);
    UHierList::UpdateRows(tr.t);
    EXPECT_EQ(UHierList::GetContentHeight(tr.t), 32767u);
    EXPECT_TRUE(UHierList::SetNodeSize(tr.t, a, 100000, 20));
    EXPECT_EQ(tr.t->nodes[a & 0xFFFFF].width, 32767);
    EXPECT_EQ(tr.t->rowsDirty, 1);   // a top-level row is always shown
    UHierList::UpdateRows(tr.t);
    EXPECT_EQ(UHierList::GetContentHeight(tr.t), 20u);
    // Adding one generation keeps the slot but names a use of it that has not happened, so the
    // call must fail even though the slot is occupied.
    EXPECT_EQ(ErrorCodeOf([&] { UHierList::SetNodeSize(tr.t, a + (1u << 20), 1, 1); }), ErrCode::NoSuchItem);
}

TEST(HierList, GridGivesContentHeight52ForThreeRows) {
    Tree tr(HierFlag::Grid);
    for (int i = 0; i < 3; ++i) tr.Add(0, i);
    UHierList::UpdateRows(tr.t);
    // The grid puts one line above the first row and one under each row: 1 + 3 * (16 + 1) = 52.
    // The second row therefore starts at 1 + 17 = 18.
    EXPECT_EQ(UHierList::GetContentHeight(tr.t), 52u);
    EXPECT_EQ(UHierList::GetRows(tr.t)[1].top, 18);
    ASSERT_EQ(tr.seen.sizes.size(), 1u);
    EXPECT_EQ(tr.seen.sizes[0].second, 52u);
}

// Expand and Collapse return true only when the state really changes, so a childless node, a node
// already in that state and the root all give false.
TEST(HierList, ExpandCollapseAndTheExpanderKinds) {
    Tree tr;
    const SHierNodeId a = tr.Add(0, 1), lazy = tr.Add(0, 2, 16, HierNode::ShowExpander);
    EXPECT_FALSE(UHierList::Expand(tr.t, a));      // no children
    EXPECT_FALSE(UHierList::Expand(tr.t, lazy));
    EXPECT_FALSE(UHierList::Expand(tr.t, 0));
    const SHierNodeId child = tr.Add(a, 3);
    EXPECT_FALSE(UHierList::AreChildrenShown(tr.t, a));
    EXPECT_TRUE(UHierList::Expand(tr.t, a));
    EXPECT_FALSE(UHierList::Expand(tr.t, a));
    EXPECT_TRUE(UHierList::AreChildrenShown(tr.t, a));
    UHierList::UpdateRows(tr.t);
    const SHierRow* r = UHierList::GetRows(tr.t);
    ASSERT_EQ(UHierList::GetRowCount(tr.t), 3u);
    EXPECT_EQ(r[1].id, child);
    // The mask picks out the expander kind. The lazy node shows a collapsed expander though it has
    // no children yet, because its flag asks for one.
    EXPECT_EQ(r[2].x & 0x30000, kHierRowCollapsed);   // flag 0x08 without children
    EXPECT_TRUE(UHierList::Collapse(tr.t, a));
    EXPECT_FALSE(UHierList::Collapse(tr.t, a));
    EXPECT_FALSE(UHierList::Collapse(tr.t, 0));
    EXPECT_EQ(UHierList::GetRowCount(tr.t), 3u);   // only UpdateRows rebuilds
    UHierList::UpdateRows(tr.t);
    EXPECT_EQ(UHierList::GetRowCount(tr.t), 2u);
}

// An update compares the new rows with the old ones and invalidates a single area starting at the
// first difference. Width and height changes are reported separately through the size callback.
TEST(HierList, UpdateRowsInvalidatesFromTheFirstChangedRow) {
    Tree tr;
    SHierNodeId ids[6];
    for (int i = 0; i < 6; ++i) ids[i] = tr.Add(0, i);
    UHierList::UpdateRows(tr.t);
    tr.seen.invalidated.clear();
    tr.seen.sizes.clear();
    UHierList::UpdateRows(tr.t);   // not dirty: nothing
    EXPECT_TRUE(tr.seen.invalidated.empty());
    UHierList::SetNodeSize(tr.t, ids[2], 100, 16);   // unchanged size: rows stay clean
    EXPECT_EQ(tr.t->rowsDirty, 0);
    UHierList::SetNodeSize(tr.t, ids[5], 150, 16);   // only the width: the rows do not differ
    UHierList::UpdateRows(tr.t);
    EXPECT_TRUE(tr.seen.invalidated.empty());
    ASSERT_EQ(tr.seen.sizes.size(), 1u);
    // The leaf indent of 32 plus the new width of 150. A width is not part of a row entry, so the
    // size callback fires while nothing is invalidated.
    EXPECT_EQ(tr.seen.sizes[0].first, 182u);
    tr.Add(ids[3], 77);
    UHierList::Expand(tr.t, ids[3]);
    UHierList::UpdateRows(tr.t);
    ASSERT_EQ(tr.seen.invalidated.size(), 1u);
    // Row 3 keeps its id and top, but its expander bits change, so the area starts at 48 rather
    // than at the new child's row. It runs to the new end of the content, 7 rows of 16.
    EXPECT_EQ(tr.seen.invalidated[0].top, 3 * 16);   // row 3 gained an expander
    EXPECT_EQ(tr.seen.invalidated[0].bottom, 7 * 16);
    tr.seen.invalidated.clear();
    UHierList::RemoveNode(tr.t, ids[5], true);   // the last row goes: the freed strip only
    // The rebuild happens inside RemoveNode because of the true argument, so the area is already
    // recorded without an UpdateRows call. The first six rows are unchanged, and only 96 to 112 is
    // given up.
    ASSERT_EQ(tr.seen.invalidated.size(), 1u);
    EXPECT_EQ(tr.seen.invalidated[0].top, 6 * 16);
    EXPECT_EQ(tr.seen.invalidated[0].bottom, 7 * 16);
}

TEST(HierList, HitTestingFindsTheRowAndTheExpanderZone) {
    Tree empty;
    bool onExp = true;
    EXPECT_EQ(UHierList::GetNodeAtPoint(empty.t, 10, 10, &onExp), 0u);   // no rows: nothing, no read
    EXPECT_FALSE(onExp);
    Tree tr(0, {10, 20, 310, 420});
    // The list starts at (10, 20). Row a covers y 20 to 35, b 36 to 51 and c 52 to 67.
    const SHierNodeId a = tr.Add(0, 1), b = tr.Add(a, 2), c = tr.Add(0, 3);
    UHierList::Expand(tr.t, a);
    UHierList::UpdateRows(tr.t);
    struct Case {
        i32 x, y;
        SHierNodeId id;
        bool expander;
    };
    // Points use the same coordinates as the bounds. The expander zone of a is x 10 to 41, and 42
    // is the first pixel of its row proper. Being a level deeper, b begins at 10 + 32 + 32 = 74.
    // The space left of a row without an expander hits nothing. Below the last row c still
    // answers, as at y 400, but the bounds' right edge 310 and bottom edge 420 are already
    // outside.
    const Case cases[] = {
        {15, 25, a, true},  {41, 25, a, true},  {42, 25, a, false}, {9, 25, 0, false},  {50, 19, 0, false},
        {73, 40, 0, false}, {74, 40, b, false}, {45, 55, c, false}, {41, 55, 0, false}, {45, 400, c, false},
        {45, 420, 0, false}, {310, 25, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << "," << k.y);
        // Preset to the opposite of the expected answer, so a call that fails to write the flag is
        // caught even when it finds nothing.
        onExp = !k.expander;
        EXPECT_EQ(UHierList::GetNodeAtPoint(tr.t, k.x, k.y, &onExp), k.id);
        EXPECT_EQ(onExp, k.expander);
    }
}

TEST(HierList, DrawReachesTheRowUnderTheUpdatesBottomAndTheLastRow) {
    Tree tr(HierFlag::Grid);
    SHierNodeId ids[5];
    for (int i = 0; i < 5; ++i) ids[i] = tr.Add(0, i);
    UHierList::SetActive(tr.t, true);
    UHierList::UpdateRows(tr.t);   // tops 1, 18, 35, 52, 69; content 86
    SImagePort* port = UImage::New(300, 400);
    const SRect part = {0, 20, 300, 36};   // its last line (35) is row 2's first
    UHierList::Draw(tr.t, port, &part);
    EXPECT_EQ(tr.seen.drawn, (std::vector<SHierNodeId>{ids[1], ids[2]}));
    tr.seen.drawn.clear();
    const SRect all = {0, 0, 300, 86};
    UHierList::Draw(tr.t, port, &all);
    EXPECT_EQ(tr.seen.drawn.size(), 5u);
    EXPECT_EQ(tr.seen.drawn.back(), ids[4]);
    EXPECT_EQ(tr.seen.drawnRects[1].left, 32);
    EXPECT_EQ(tr.seen.drawnRects[1].right, 299);   // the grid keeps a pixel at the right
    // The frame in colour 20 around each row.
    SImagePort* ref = UImage::New(4, 4);
    const SRect one = {0, 0, 4, 4};
    // Painting the theme colour into a small image and comparing pixels keeps the test free of any
    // fixed colour value.
    UThemeDraw::FillThemeColor(ref, &one, 20);
    EXPECT_EQ(UImage::GetPixel(port, 31, 10), UImage::GetPixel(ref, 1, 1));
    EXPECT_EQ(UImage::GetPixel(port, 150, 17), UImage::GetPixel(ref, 1, 1));
    UImage::Dispose(&ref);
    // Nothing below the content.
    tr.seen.drawn.clear();
    // The content ends at 86, so an area that begins exactly there holds no row.
    const SRect below = {0, 86, 300, 200};
    UHierList::Draw(tr.t, port, &below);
    EXPECT_TRUE(tr.seen.drawn.empty());
    // An owner disposing the tree in DrawRow: the walk stops.
    tr.seen.disposeOnDraw = &tr.t;
    UHierList::Draw(tr.t, port, &all);
    EXPECT_EQ(tr.t, nullptr);
    // One entry means the walk did not go on to a second row after the callback had disposed the
    // list under it.
    EXPECT_EQ(tr.seen.drawn.size(), 1u);
    UImage::Dispose(&port);
}

// Mouse presses against the tree flags. Rows: a (expanded, with child b) at y 0, b at 16, c at 32.
struct MouseCase {
    const char* name;
    u32 flags;
    i32 x, y;
    u32 mods;
    bool preselectC;
    const char* codes;          // after down, move off (y 200 → c, so to x 0), up
    const char* selectedAfterDown;
    const char* selectedAfterUp;
};
// Each case gets a fresh tree and one press and release at the same point, with the modifiers on
// the press only. The selection is checked after each half; the codes are those of both halves
// together.
TEST(HierList, MouseTable) {
    // With the report flag a double click sends 5 at the press and selects nothing; without it,
    // the press acts like a single click. The point (10, 5) is in the expander zone of a, so it
    // reports 9 and leaves the selection alone. At y 300, under all rows, the press still goes to
    // the last row, c.
    const MouseCase cases[] = {
        // Contract: push-button rows light any pressed node and report code 1 on release.
        {"push release", HierFlag::PushButton, 100, 40, 0, false, "1", "c", ""},
        {"push double no 0x100", HierFlag::PushButton, 100, 40, kModDoubleClick, false, "1", "c", ""},
        {"push double 0x100", HierFlag::PushButton | HierFlag::ReportDouble, 100, 40, kModDoubleClick, false, "5", "",
         ""},
        // Contract: code 5 only with 0x0100.
        {"single double 0x100", HierFlag::Single | HierFlag::ReportDouble | HierFlag::ReportChanges, 100, 40,
         kModDoubleClick, false, "5", "", ""},
        {"single double no 0x100", HierFlag::Single | HierFlag::ReportChanges, 100, 40, kModDoubleClick, false, "3",
         "c", "c"},
        {"single", HierFlag::Single | HierFlag::ReportChanges, 100, 40, 0, false, "3", "c", "c"},
        {"single again", HierFlag::Single | HierFlag::ReportChanges, 100, 40, 0, true, "", "c", "c"},
        {"single ctrl deselect", HierFlag::Single | HierFlag::ReportChanges, 100, 40, kModCommand, true, "3", "", ""},
        {"no selection", HierFlag::Single | HierFlag::NoSelection, 100, 40, 0, false, "", "", ""},
        {"other tree", 0, 100, 40, 0, false, "", "", ""},
        {"expander report", HierFlag::Single, 10, 5, 0, false, "9", "", ""},
        {"below the rows", HierFlag::Single | HierFlag::ReportChanges, 100, 300, 0, false, "3", "c", "c"},
    };
    for (const MouseCase& k : cases) {
        SCOPED_TRACE(k.name);
        Tree tr(k.flags);
        const SHierNodeId a = tr.Add(0, 1), b = tr.Add(a, 2), c = tr.Add(0, 3);
        (void)b;
        UHierList::Expand(tr.t, a);
        UHierList::UpdateRows(tr.t);
        // Selecting from code sends no message: the "single again" case preselects c and still
        // expects an empty code list.
        if (k.preselectC) UHierList::SelectNode(tr.t, c);
        auto sel = [&] {
            std::string s;
            if (UHierList::IsNodeSelected(tr.t, a)) s += "a";
            if (UHierList::IsNodeSelected(tr.t, c)) s += "c";
            return s;
        };
        const SInputEvent down = Ev(k.x, k.y, k.mods);
        UHierList::MouseDown(tr.t, &down);
        EXPECT_EQ(sel(), k.selectedAfterDown);
        const SInputEvent up = Ev(k.x, k.y, 0);
        UHierList::MouseUp(tr.t, &up);
        EXPECT_EQ(sel(), k.selectedAfterUp);
        EXPECT_EQ(tr.seen.Codes(), k.codes);
        for (const SViewMessage& m : tr.seen.messages) {
            EXPECT_EQ(m.sender, reinterpret_cast<uptr>(tr.t));
            // A selection change (3) names no node, an expander message (9) names a, and the click
            // codes 1 and 5 name c, the row under the press.
            const u32 want = m.code == 3 ? 0 : m.code == 9 ? a : c;
            EXPECT_EQ(m.word5, want);
        }
    }
}

// The pressed node stays the same for the whole press. Moving onto row a puts out c without
// lighting a, and coming back lights c again. Leaving the view ends the press, so the later
// release reports nothing.
TEST(HierList, PushButtonNodeLightsOnlyWhileThePointerIsOnIt) {
    Tree tr(HierFlag::PushButton);
    const SHierNodeId a = tr.Add(0, 1), c = tr.Add(0, 3);
    UHierList::UpdateRows(tr.t);
    const SInputEvent down = Ev(100, 20), off = Ev(100, 5), on = Ev(100, 20);
    UHierList::MouseDown(tr.t, &down);
    EXPECT_TRUE(UHierList::IsNodeSelected(tr.t, c));
    UHierList::MouseMove(tr.t, &off);
    EXPECT_FALSE(UHierList::IsNodeSelected(tr.t, c));
    EXPECT_FALSE(UHierList::IsNodeSelected(tr.t, a));
    UHierList::MouseMove(tr.t, &on);
    EXPECT_TRUE(UHierList::IsNodeSelected(tr.t, c));
    UHierList::MouseLeave(tr.t, &on);
    EXPECT_FALSE(UHierList::IsNodeSelected(tr.t, c));
    UHierList::MouseUp(tr.t, &on);
    EXPECT_EQ(tr.seen.Codes(), "");   // released after leaving: no click
}

// In a single-selection tree the selection moves with the pressed pointer, unlike in a push-button
// tree. The y values 5, 20 and 40 fall in rows 0, 1 and 2, so the press and the two moves each
// change the selection and send one code 3.
TEST(HierList, SelectionFollowsThePointerWhilePressed) {
    Tree tr(HierFlag::Single | HierFlag::ReportChanges);
    const SHierNodeId a = tr.Add(0, 1), b = tr.Add(0, 2), c = tr.Add(0, 3);
    UHierList::UpdateRows(tr.t);
    const SInputEvent down = Ev(100, 5), mid = Ev(100, 20), last = Ev(100, 40);
    UHierList::MouseDown(tr.t, &down);
    UHierList::MouseMove(tr.t, &mid);
    EXPECT_EQ(UHierList::GetSelectedNode(tr.t), b);
    UHierList::MouseMove(tr.t, &last);
    EXPECT_EQ(UHierList::GetSelectedNode(tr.t), c);
    EXPECT_FALSE(UHierList::IsNodeSelected(tr.t, a));
    UHierList::MouseUp(tr.t, &last);
    UHierList::MouseMove(tr.t, &down);   // not pressed: nothing follows
    EXPECT_EQ(UHierList::GetSelectedNode(tr.t), c);
    EXPECT_EQ(tr.seen.Codes(), "3 3 3");
}

TEST(HierList, ExpanderClickWithToggleRebuildsTheRows) {
    Tree tr(HierFlag::Single | HierFlag::ToggleOnClick);
    const SHierNodeId a = tr.Add(0, 1);
    tr.Add(a, 2);
    tr.Add(0, 3);
    UHierList::UpdateRows(tr.t);
    EXPECT_EQ(UHierList::GetRowCount(tr.t), 2u);
    const SInputEvent e = Ev(10, 5);
    UHierList::MouseDown(tr.t, &e);
    UHierList::MouseUp(tr.t, &e);
    EXPECT_TRUE(UHierList::IsExpanded(tr.t, a));
    // The press itself rebuilt the rows; there is no UpdateRows call in between.
    EXPECT_EQ(UHierList::GetRowCount(tr.t), 3u);
    UHierList::MouseDown(tr.t, &e);
    EXPECT_FALSE(UHierList::IsExpanded(tr.t, a));
    EXPECT_EQ(UHierList::GetRowCount(tr.t), 2u);
    EXPECT_EQ(tr.seen.Codes(), "");
    EXPECT_EQ(UHierList::GetSelectedNode(tr.t), 0u);
    // Without ToggleOnClick the press only reports: 8 for this collapsed node, where the mouse
    // table above gets 9 for an expanded one. The node's state does not change.
    Tree rep(HierFlag::Single);
    const SHierNodeId r = rep.Add(0, 1);
    rep.Add(r, 2);
    UHierList::UpdateRows(rep.t);
    UHierList::MouseDown(rep.t, &e);
    EXPECT_EQ(rep.seen.Codes(), "8");
    EXPECT_FALSE(UHierList::IsExpanded(rep.t, r));
}

TEST(HierList, NodeMenuReportsCode6WithTheItem) {
    Tree tr(HierFlag::PushButton);
    UHierList::SetRowMenuCallback(tr.t, &OnMenu, &tr.seen);
    UHierList::SetGetOriginCallback(tr.t, &OnOrigin, nullptr);
    const SHierNodeId a = tr.Add(0, 1), c = tr.Add(0, 3);
    (void)a;
    UHierList::UpdateRows(tr.t);
    const SInputEvent press = Ev(100, 20, kModRightButton, 2);
    // y 20 is in the second row, so the menu belongs to c. The node lights up and the menu stays
    // open past the release, until an item is chosen.
    UHierList::MouseDown(tr.t, &press);
    ASSERT_NE(tr.t->rowMenu, nullptr);
    EXPECT_EQ(tr.seen.menuNode, c);
    EXPECT_EQ(tr.t->rowMenuNode, c);
    EXPECT_TRUE(UHierList::IsNodeSelected(tr.t, c));
    // The press at (100, 20) is shifted by the (100, 50) that OnOrigin supplies, giving (200, 70).
    EXPECT_EQ(tr.t->rowMenu->popPoint.x, 200);
    EXPECT_EQ(tr.t->rowMenu->popPoint.y, 70);
    UHierList::MouseUp(tr.t, &press);
    UMenu::ChooseItem(tr.t->rowMenu, 0, kModShift);
    EXPECT_EQ(tr.t->rowMenu, nullptr);
    EXPECT_FALSE(UHierList::IsNodeSelected(tr.t, c));   // push-button trees let go of the node
    ASSERT_EQ(tr.seen.Codes(), "6");
    const SViewMessage& m = tr.seen.messages[0];
    EXPECT_EQ(m.command, 77u);
    EXPECT_EQ(m.word5, c);
    EXPECT_EQ(m.word7, 0u);
    EXPECT_EQ(m.itemIndex, 0u);
    EXPECT_EQ(m.itemValue, 5u);
    // An empty menu is thrown away; removing the menu's node disposes the menu.
    tr.seen.menuItems = false;
    UHierList::MouseDown(tr.t, &press);
    EXPECT_EQ(tr.t->rowMenu, nullptr);
    tr.seen.menuItems = true;
    UHierList::MouseDown(tr.t, &press);
    ASSERT_NE(tr.t->rowMenu, nullptr);
    UHierList::RemoveNode(tr.t, c, true);
    EXPECT_EQ(tr.t->rowMenu, nullptr);
    // The remembered node is cleared along with the menu, so the list does not hold on to the id
    // of a removed node.
    EXPECT_EQ(tr.t->rowMenuNode, 0u);
}

TEST(HierList, InvalidateNodeNamesItsRow) {
    Tree tr(0, {10, 20, 310, 420});
    const SHierNodeId a = tr.Add(0, 1), b = tr.Add(0, 2, 30);
    UHierList::UpdateRows(tr.t);
    tr.seen.invalidated.clear();
    EXPECT_TRUE(UHierList::InvalidateNodeOfData(tr.t, 2));
    ASSERT_EQ(tr.seen.invalidated.size(), 1u);
    const SRect r = tr.seen.invalidated[0];
    // The row starts after the leaf indent, 10 + 32 = 42, and runs to the right edge of the bounds
    // at 310. Its top is 20 plus the 16 of the first row, and its height of 30 puts the bottom at
    // 66.
    EXPECT_EQ(r.left, 42);
    EXPECT_EQ(r.top, 36);
    EXPECT_EQ(r.right, 310);
    EXPECT_EQ(r.bottom, 66);
    EXPECT_TRUE(UHierList::SelectNode(tr.t, a));
    // Selecting b drops a although this tree was built without flags. Node 0 further down selects
    // nothing and so clears the selection.
    EXPECT_TRUE(UHierList::SelectNode(tr.t, b));
    EXPECT_FALSE(UHierList::IsNodeSelected(tr.t, a));
    EXPECT_TRUE(UHierList::SelectNode(tr.t, 0));
    EXPECT_FALSE(UHierList::IsNodeSelected(tr.t, b));
}

// The rows a rebuild from scratch gives, by a plain recursive walk of the public structure.
void Reference(SHierList* t, SHierNodeId id, u32 level, u64* y, std::vector<SHierRow>* out) {
    for (u32 i = 0, n = UHierList::GetChildCount(t, id); i < n; ++i) {
        const SHierNodeId c = UHierList::GetChild(t, id, i, nullptr);
        const SHierNode& node = t->nodes[c & 0xFFFFF];
        const bool kids = UHierList::GetChildCount(t, c) != 0;
        // Real children decide the kind first. The ShowExpander flag matters only for a childless
        // node, which then looks collapsed whatever its expanded flag says.
        const u32 kind = kids ? (UHierList::IsExpanded(t, c) ? kHierRowExpanded : kHierRowCollapsed)
                              : (node.flags & HierNode::ShowExpander) ? kHierRowCollapsed : 0;
        // The constants repeat the 32 and 16 that the random test passes to SetIndents, and the
        // two must change together. A leaf at level 2 gets 2 * 32 + 16 = 80.
        const u32 x = level * 32 + (kind ? 32 : 16);
        out->push_back({c, i32(*y), x | kind});
        *y += node.height;
        // The running height goes down by pointer, so rows after an expanded subtree start below
        // everything inside it.
        if (kids && UHierList::IsExpanded(t, c)) Reference(t, c, level + 1, y, out);
    }
}

TEST(HierList, HundredThousandRandomNodesKeepIdsAndRowsTrue) {
    Tree tr;
    UHierList::SetIndents(tr.t, 32, 16);
    // Without this the recorder would gather an entry for every removed node, which this test
    // never looks at.
    UHierList::SetDisposeNodeCallback(tr.t, nullptr, nullptr);
    // The fixed seed makes a build repeat the same sequence on every run, so a failing step can be
    // reproduced.
    std::mt19937 rng(2026);
    std::vector<SHierNodeId> live;
    std::map<SHierNodeId, u32> index;   // id → place in live
    std::vector<SHierNodeId> removed;
    std::vector<std::string> recorder;
    u32 added = 0;
    auto drop = [&](SHierNodeId id) {
        // Removes in constant time by moving the last id into the gap: dropping p from {p, q, r}
        // leaves {r, q} with r at place 0. The erase comes last, so it also works when id is
        // itself the last entry, whose place is briefly written again.
        const u32 i = index[id];
        index[live.back()] = i;
        live[i] = live.back();
        live.pop_back();
        index.erase(id);
        removed.push_back(id);
    };
    // A removal takes the subtree: the recorder's own copy of it follows the ids' parents.
    auto dropSubtree = [&](SHierNodeId top, bool self) {
        // Only lists the ids; drop is applied later by the caller. It has to run before the tree
        // removes anything, since it reads the children from the tree itself.
        std::vector<SHierNodeId> stack = {top}, gone;
        while (!stack.empty()) {
            const SHierNodeId id = stack.back();
            stack.pop_back();
            for (u32 i = 0, n = UHierList::GetChildCount(tr.t, id); i < n; ++i)
                stack.push_back(UHierList::GetChild(tr.t, id, i, nullptr));
            // RemoveChildren keeps the top node, so for that operation it must not be listed as
            // gone.
            if (id != top || self) gone.push_back(id);
        }
        return gone;
    };
    auto check = [&](u32 step) {
        SCOPED_TRACE(testing::Message() << "step " << step << " last " << (recorder.empty() ? "" : recorder.back()));
        // Copied before UpdateRows, which replaces the table; the comparison further down needs
        // the rows as they were.
        std::vector<SHierRow> old(tr.t->rows, tr.t->rows + tr.t->rowCount);
        const u32 oldHeight = tr.t->contentHeight;
        tr.seen.invalidated.clear();
        UHierList::UpdateRows(tr.t);
        std::vector<SHierRow> ref;
        u64 y = 0;
        Reference(tr.t, 0, 0, &y, &ref);
        ASSERT_EQ(tr.t->rowCount, ref.size());
        ASSERT_EQ(tr.t->contentHeight, u32(y));
        for (size_t i = 0; i < ref.size(); ++i) {
            ASSERT_EQ(tr.t->rows[i].id, ref[i].id) << i;
            ASSERT_EQ(tr.t->rows[i].top, ref[i].top) << i;
            ASSERT_EQ(tr.t->rows[i].x, ref[i].x) << i << " flags " << int(tr.t->nodes[ref[i].id & 0xFFFFF].flags) << " kids "
                                                 << UHierList::GetChildCount(tr.t, ref[i].id);
        }
        // Every row that changed lies in the one invalidated area.
        i64 lo = INT64_MAX, hi = INT64_MIN;
        for (size_t i = 0; i < std::max(old.size(), ref.size()); ++i) {
            const bool same = i < old.size() && i < ref.size() && old[i].id == ref[i].id && old[i].top == ref[i].top &&
                              old[i].x == ref[i].x;
            if (same) continue;
            // When the list got shorter, the places past its new end have only an old row. Their
            // strip reaches to the old height, while rows that still exist need repainting only
            // down to the new one.
            const SHierRow& r = i < ref.size() ? ref[i] : old[i];
            lo = std::min<i64>(lo, r.top);
            hi = std::max<i64>(hi, i < ref.size() ? i64(y) : i64(oldHeight));
        }
        // The list is 400 high and starts at y 0, so row tops compare directly with the area. A
        // first change at or below 400 is out of view and need not invalidate anything, and for
        // the same reason hi is cut to 400.
        if (lo != INT64_MAX && lo < 400) {
            ASSERT_EQ(tr.seen.invalidated.size(), 1u);
            EXPECT_LE(tr.seen.invalidated[0].top, lo);
            EXPECT_GE(tr.seen.invalidated[0].bottom, std::min<i64>(hi, 400));
        }
    };
    u32 step = 0;
    while (added < 100000) {
        ++step;
        const u32 op = rng() % 100;
        // An empty list always leads to an add, so the other branches can safely take a remainder
        // by live.size() and pick a node. Otherwise 70 percent are adds, 15 toggles, 12 removals
        // and 3 removals of children.
        if (op < 70 || live.empty()) {
            const SHierNodeId parent = live.empty() || rng() % 8 == 0 ? 0 : live[rng() % live.size()];
            const u32 h = 1 + rng() % 20;
            // The index of 0 to 3 can exceed the parent's child count, so adds past the end are
            // covered too. One node in ten gets the flag that shows an expander without children.
            const SHierNodeId id = UHierList::AddNode(tr.t, parent, rng() % 4, 50, h, added, (rng() % 10 == 0) ? 0x08 : 0);
            recorder.push_back("add " + std::to_string(id) + " under " + std::to_string(parent));
            ASSERT_FALSE(index.count(id));
            index[id] = u32(live.size());
            live.push_back(id);
            ++added;
        } else if (op < 85) {
            const SHierNodeId id = live[rng() % live.size()];
            recorder.push_back("toggle " + std::to_string(id));
            // Expand answers false for a node already open, which is then collapsed. For a
            // childless node both calls change nothing.
            if (!UHierList::Expand(tr.t, id)) UHierList::Collapse(tr.t, id);
        } else if (op < 97) {
            const SHierNodeId id = live[rng() % live.size()];
            recorder.push_back("remove " + std::to_string(id));
            const auto gone = dropSubtree(id, true);
            // Half of the removals rebuild the rows at once and the rest leave that to a later
            // rebuild, so both ways get mixed into one run.
            ASSERT_TRUE(UHierList::RemoveNode(tr.t, id, rng() % 2 == 0));
            for (SHierNodeId g : gone) drop(g);
        } else {
            const SHierNodeId id = live[rng() % live.size()];
            recorder.push_back("remove children " + std::to_string(id));
            const auto gone = dropSubtree(id, false);
            ASSERT_TRUE(UHierList::RemoveChildren(tr.t, id));
            for (SHierNodeId g : gone) drop(g);
        }
        if (step % 2000 == 0) {
            check(step);
            // A failed ASSERT inside the lambda leaves only the lambda, so the test itself has to
            // ask and stop.
            if (HasFatalFailure()) return;
            for (SHierNodeId id : live) ASSERT_TRUE(UHierList::NodeExists(tr.t, id)) << id;
            // No removed id may come back to life, though its slot has probably been reused. This
            // holds as long as no slot goes through all 4095 generations during the run.
            for (SHierNodeId id : removed) ASSERT_FALSE(UHierList::NodeExists(tr.t, id)) << id;
        }
    }
    // Expand everything, then check; then remove everything.
    for (SHierNodeId id : live) UHierList::Expand(tr.t, id);
    check(step);
    if (HasFatalFailure()) return;
    EXPECT_GT(tr.t->rowCount, 10000u);
    for (SHierNodeId id : live) ASSERT_TRUE(UHierList::NodeExists(tr.t, id));
    for (SHierNodeId id : removed) ASSERT_FALSE(UHierList::NodeExists(tr.t, id));
    for (SHierNodeId id : removed) ASSERT_EQ(ErrorCodeOf([&] { UHierList::GetNodeData(tr.t, id); }), ErrCode::NoSuchItem);
    EXPECT_TRUE(UHierList::RemoveChildren(tr.t, 0));
    for (SHierNodeId id : live) ASSERT_FALSE(UHierList::NodeExists(tr.t, id));
    // With no rows left, every old row counts as changed, so this also checks that the whole
    // visible part of the former content is invalidated.
    check(step + 1);
    EXPECT_EQ(tr.t->rowCount, 0u);
}

}  // namespace
