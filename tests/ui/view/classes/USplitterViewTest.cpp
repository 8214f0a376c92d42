/*
 * Checks how a splitter divides a container between two sides, with views called directly and no
 * window. Most tests build a Panes, move the divider by DragTo or SetSplitterPosition, or resize
 * the root, then compare the bounds, the visibility and the collapsed bits. Side views must be
 * earlier siblings of the splitter, so creation order matters throughout. The other tests cover
 * limits, gaps, re-entry, disposed side views, class data of different lengths and side views
 * added later.
 */
#include "ui/view/classes/USplitterView.h"

#include <algorithm>
#include <vector>

#include "core/UWire.h"
#include "platform/UWindowInput.h"
#include "ui/view/UContainerView.h"
#include "ui/view/classes/UViewPress.h"
#include "ui/view/ViewTestSupport.h"

using namespace ZqwViewTest;

namespace {

SSplitterView* S(SView* v) { return reinterpret_cast<SSplitterView*>(v); }
i32 Height(const SView* v) { return v->bounds.bottom - v->bounds.top; }
i32 Width(const SView* v) { return v->bounds.right - v->bounds.left; }
bool Shown(const SView* v) { return v->state & kViewVisible; }

// Two panes and a 6-px divider between them in a container: above and below (0..200, 200..206,
// 206..400 of a 300 x 400 container) or, horizontal, left and right along x.
struct Panes {
    // The root owns the other three views; a, b and split are plain pointers into its children.
    SContainerView* root = nullptr;
    SView* a = nullptr;
    SView* b = nullptr;
    SView* split = nullptr;
    bool h = false;
    Panes(u32 flags, u16 min1, u16 max1, u16 min2, u16 max2, u8 anchorsA = 0, u8 anchorsB = 0, u8 anchorsSplit = 0) {
        // Set before anything else, because Span and the root's size depend on it.
        h = flags & kSplitterHorizontal;
        root = UContainerView::New(nullptr, Rp(h ? SRect{0, 0, 400, 300} : SRect{0, 0, 300, 400}), kViewOptVisible);
        a = UView::NewPlainView(0, &root->header, Rp(Span(0, 200)), kViewOptVisible | anchorsA);
        b = UView::NewPlainView(0, &root->header, Rp(Span(206, 400)), kViewOptVisible | anchorsB);
        // Made last: NewSplitter takes side views only if they are already earlier siblings in the
        // same container.
        split = UView::NewSplitter(&root->header, Rp(Span(200, 206)), kViewOptVisible | anchorsSplit, a, b, min1, max1,
                                   min2, max2, flags);
    }
    // Disposing the root takes its children with it, so the panes and the splitter are not
    // disposed here.
    ~Panes() {
        SView* v = &root->header;
        UView::DisposeView(&v);
    }
    // Takes positions along the divided axis and fills the 300 px across it, so one set of numbers
    // serves both orientations.
    SRect Span(i32 from, i32 to) const { return h ? SRect{from, 0, to, 300} : SRect{0, from, 300, to}; }
    i32 Size(const SView* v) const { return h ? Width(v) : Height(v); }
    i32 NearOf(const SView* v) const { return h ? v->bounds.left : v->bounds.top; }
    i32 FarOf(const SView* v) const { return h ? v->bounds.right : v->bounds.bottom; }
    // The event goes to the splitter directly, without a search for the view under the pointer. A
    // drag may therefore run far outside the divider, and 150 keeps it centred on the other axis.
    void Event(u32 kind, i32 at) {
        SInputEvent e = Mouse(kind, h ? at : 150, h ? 150 : at);
        if (kind == kEventMouseDown) UView::MouseDown(split, &e);
        else if (kind == kEventMouseUp) UView::MouseUp(split, &e);
        else UView::MouseMove(split, &e);
    }
    // The press reads the divider's present position, so drags can be chained. With a 3-px grab
    // the divider's near edge ends at the pointer less 3, unless a limit or a collapse decides
    // otherwise: 103 gives 100.
    void DragTo(i32 at) {
        Event(kEventMouseDown, NearOf(split) + 3);
        Event(kEventMouseMove, at);
        Event(kEventMouseUp, at);
    }
};

// One drag from the starting layout, where side 1 is 200 px and the container 400 px along the
// axis.
struct DragRow {
    const char* name;
    u32 flags;
    u16 min1, max1, min2, max2;
    i32 pointer;        // grabbed 3 px into the divider
    i32 size1;          // side 1's size afterwards
    u32 collapsed;      // the state bits afterwards
};

}  // namespace

TEST(USplitterView, DragTable) {
    const u32 V2 = kSplitterCollapse2, V1 = kSplitterCollapse1, H = kSplitterHorizontal;
    // Limits act on the divider's place, collapsing on the pointer. Pointer 20 asks for 17 and a
    // minimum of 50 raises it to 50. Side 2 with a maximum of 150 needs side 1 at 244 or more. Two
    // minimums of 250 plus the 6-px divider exceed 400, so the divider stays. Collapsing side 2
    // starts at pointer 390 when vertical but at 391 when horizontal; both directions are pinned
    // here.
    const DragRow rows[] = {
        {"free move up", 0, 0, 32767, 0, 32767, 103, 100, 0},
        {"free move down", 0, 0, 32767, 0, 32767, 303, 300, 0},
        {"side 1 never below its minimum", 0, 50, 32767, 0, 32767, 20, 50, 0},
        {"side 1 never above its maximum", 0, 0, 120, 0, 32767, 303, 120, 0},
        {"side 2 never below its minimum", 0, 0, 32767, 100, 32767, 390, 400 - 6 - 100, 0},
        {"side 2 never above its maximum", 0, 0, 32767, 0, 150, 20, 400 - 6 - 150, 0},
        {"no room for both limits: nothing moves", 0, 250, 32767, 250, 32767, 103, 200, 0},
        {"vertical: collapse side 2 at its bottom - 10", V2, 0, 32767, 0, 32767, 390, 394, kSplitterCollapsed2},
        {"vertical: one pixel short of it", V2, 0, 32767, 0, 32767, 389, 386, 0},
        {"vertical: the collapse ignores side 2's minimum", V2, 0, 32767, 100, 32767, 395, 394, kSplitterCollapsed2},
        {"horizontal: collapse side 2 past its right - 10", V2 | H, 0, 32767, 0, 32767, 391, 394, kSplitterCollapsed2},
        {"horizontal: at its right - 10 it stays", V2 | H, 0, 32767, 0, 32767, 390, 387, 0},
        {"collapse side 1 below its top + 10", V1, 50, 32767, 0, 32767, 9, 0, kSplitterCollapsed1},
        {"at its top + 10 it stays, at its minimum", V1, 50, 32767, 0, 32767, 10, 50, 0},
        {"horizontal side 1 the same", V1 | H, 50, 32767, 0, 32767, 9, 0, kSplitterCollapsed1},
        {"without the flag nothing collapses", 0, 0, 32767, 0, 32767, 399, 394, 0},
    };
    for (const DragRow& r : rows) {
        SCOPED_TRACE(r.name);
        // Fresh panes for each row, so that a collapse or a move in one row cannot affect the
        // next.
        Panes p(r.flags, r.min1, r.max1, r.min2, r.max2);
        p.DragTo(r.pointer);
        EXPECT_EQ(p.Size(p.a), r.size1);
        EXPECT_EQ(S(p.split)->flags & (kSplitterCollapsed1 | kSplitterCollapsed2), r.collapsed);
        // The gaps are kept: the divider touches both sides, which fill the container.
        EXPECT_EQ(p.NearOf(p.a), 0);
        // A collapsed side passes these checks as well: it has no size and lies between the
        // divider and the container's edge.
        EXPECT_EQ(p.FarOf(p.a), p.NearOf(p.split));
        EXPECT_EQ(p.FarOf(p.split), p.NearOf(p.b));
        EXPECT_EQ(p.FarOf(p.b), 400);
        EXPECT_EQ(Shown(p.a), !(r.collapsed & kSplitterCollapsed1));
        EXPECT_EQ(Shown(p.b), !(r.collapsed & kSplitterCollapsed2));
    }
}

TEST(USplitterView, CollapseAndReturn) {
    Panes p(kSplitterCollapse2, 0, 32767, 40, 32767);
    // Pointer 397 is within 10 px of the bottom, so side 2 collapses although its minimum is 40.
    // The divider then fills 394 to 400.
    p.DragTo(397);
    EXPECT_EQ(Height(p.b), 0);
    EXPECT_FALSE(Shown(p.b));
    EXPECT_EQ(p.split->bounds.bottom, 400);
    // This drag grabs the divider at 397, where the collapse left it, and asks for 247. Side 2
    // gets 253 to 400, well above its minimum, and is shown again.
    p.DragTo(250);
    EXPECT_TRUE(Shown(p.b));
    EXPECT_EQ(S(p.split)->flags & kSplitterCollapsed2, 0u);
    EXPECT_EQ(p.split->bounds.top, 247);
    EXPECT_EQ(p.b->bounds.top, 253);
}

TEST(USplitterView, TheGapsToEachSideAreKept) {
    SContainerView* root = UContainerView::New(nullptr, Rp({0, 0, 300, 400}), kViewOptVisible);
    SView* a = UView::NewPlainView(0, &root->header, Rp({0, 0, 300, 195}), kViewOptVisible);
    SView* a2 = UView::NewPlainView(0, &root->header, Rp({10, 20, 100, 190}), kViewOptVisible);
    SView* b = UView::NewPlainView(0, &root->header, Rp({0, 210, 300, 400}), kViewOptVisible);
    SView* b2 = UView::NewPlainView(0, &root->header, Rp({50, 300, 80, 310}), kViewOptVisible);
    // Side 1 ends 5 px above the divider and side 2 starts 4 px below it; these two distances must
    // survive every open position.
    SView* split = UView::NewSplitter(&root->header, Rp({0, 200, 300, 206}), kViewOptVisible, a, b, 0, 32767, 0, 32767,
                                      kSplitterCollapse2);
    // Slot 0 holds the lead view given at creation. Writing slot 1 directly leaves a2 and b2 where
    // they are, so the move below is the first to lay them out.
    S(split)->side1[1] = a2;
    S(split)->side2[1] = b2;
    // Grabbed 1 px into the divider, so pointer 101 puts its top at 100.
    SInputEvent e = Mouse(kEventMouseDown, 150, 201);
    UView::MouseDown(split, &e);
    e = Mouse(kEventMouseMove, 150, 101);
    UView::MouseMove(split, &e);
    EXPECT_TRUE(SameRect(split->bounds, {0, 100, 300, 106}));
    EXPECT_TRUE(SameRect(a->bounds, {0, 0, 300, 95}));     // 5 px above the divider, as before
    EXPECT_TRUE(SameRect(a2->bounds, {10, 0, 100, 95}));   // the others get the lead's top and bottom
    EXPECT_TRUE(SameRect(b->bounds, {0, 110, 300, 400}));  // 4 px below it
    EXPECT_TRUE(SameRect(b2->bounds, {50, 110, 80, 400}));
    // The button is still down from the first press, so this Move continues the same drag, now
    // into the collapse zone that starts at 390.
    e = Mouse(kEventMouseMove, 150, 399);
    UView::MouseMove(split, &e);
    EXPECT_FALSE(Shown(b));                                // only the lead is hidden
    EXPECT_TRUE(Shown(b2));
    // The second view shrinks to nothing at the container's bottom and keeps its own left and
    // right. The 4-px gap does not apply while the side is collapsed.
    EXPECT_TRUE(SameRect(b2->bounds, {50, 400, 80, 400}));
    e = Mouse(kEventMouseUp, 150, 399);
    UView::MouseUp(split, &e);
    EXPECT_EQ(split->classFlags & 0x1, 0);
    SView* v = &root->header;
    UView::DisposeView(&v);
}

TEST(USplitterView, SetSplitterPositionTable) {
    // With far set, size is meant for side 2, and side 1 gets 400 - 6 - size. A size of 390 would
    // leave side 1 only 4 px, so its minimum of 30 wins and side 2 ends smaller than asked.
    struct Row { const char* name; u16 max1; i32 size; bool far; i32 size1; };
    const Row rows[] = {
        {"side 1 of 120", 32767, 120, false, 120},
        {"side 2 of 120", 32767, 120, true, 400 - 6 - 120},
        {"side 1 within its maximum", 100, 120, false, 100},
        {"side 2 large: side 1 at its minimum", 32767, 390, true, 30},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Panes p(0, 30, r.max1, 0, 32767);
        UView::SetSplitterPosition(p.split, r.size, r.far);
        EXPECT_EQ(Height(p.a), r.size1);
        EXPECT_EQ(p.split->bounds.top, r.size1);
        EXPECT_EQ(p.b->bounds.top, r.size1 + 6);
    }
    Panes h(kSplitterHorizontal, 0, 32767, 0, 32767);
    UView::SetSplitterPosition(h.split, 120, false);
    EXPECT_EQ(Width(h.a), 120);
    // The second call starts from the result of the first: side 2 becomes 50 wide whatever side 1
    // was before.
    UView::SetSplitterPosition(h.split, 50, true);
    EXPECT_EQ(Width(h.b), 50);
    SView* plain = h.a;
    // The class is checked before any splitter field is used; a plain view has none of them.
    EXPECT_EQ(ErrorOf([&] { UView::SetSplitterPosition(plain, 10, false); }), kErrUnknownViewClass);
}

TEST(USplitterView, AResizeLaysTheSidesOutAgainAndKeepsACollapsedSide) {
    // Side 2 grows with the container by its anchors; side 1 and the divider stay.
    Panes p(kSplitterCollapse2, 50, 32767, 30, 32767, kAnchorRight, kAnchorRight | kAnchorBottom, kAnchorRight);
    UView::SetBounds(&p.root->header, Rp({0, 0, 300, 500}));
    EXPECT_EQ(Height(p.b), 100 + 194);          // open: side 2 keeps what its anchors gave it
    EXPECT_EQ(Height(p.a), 200);
    // The container is 500 high now, so the collapse zone starts at 490.
    p.DragTo(498);
    ASSERT_EQ(S(p.split)->flags & kSplitterCollapsed2, kSplitterCollapsed2);
    struct Size { i32 height; };
    // The collapsed state must hold through growing and shrinking. Side 1 takes all but the
    // divider, and at 60 that is 54 px, still above its minimum of 50. Its anchors do not stretch
    // it, so the splitter has to.
    for (const Size& s : {Size{600}, Size{450}, Size{120}, Size{60}, Size{500}}) {
        SCOPED_TRACE(s.height);
        UView::SetBounds(&p.root->header, Rp({0, 0, 300, s.height}));
        EXPECT_EQ(S(p.split)->flags & kSplitterCollapsed2, kSplitterCollapsed2);
        EXPECT_FALSE(Shown(p.b));
        EXPECT_EQ(p.b->bounds.top, s.height);   // no height, at the new bottom
        EXPECT_EQ(p.b->bounds.bottom, s.height);
        EXPECT_EQ(p.split->bounds.bottom, s.height);
        EXPECT_EQ(p.a->bounds.bottom, s.height - 6);
    }
    // The divider lies at 494 to 500 and is grabbed at 497, so pointer 200 gives 197. The many
    // resizes have left no shift in the position.
    p.DragTo(200);
    EXPECT_TRUE(Shown(p.b));
    EXPECT_EQ(Height(p.a), 197);
}

TEST(USplitterView, ACollapsedFirstSideStaysCollapsedAcrossAResize) {
    // Side 1 grows by its anchors; the divider and side 2 move down.
    Panes p(kSplitterCollapse1, 50, 32767, 30, 32767, kAnchorRight | kAnchorBottom,
            kAnchorTop | kAnchorRight | kAnchorBottom, kAnchorTop | kAnchorRight | kAnchorBottom);
    // Pointer 2 is less than 10 px from the top, which collapses side 1 despite its minimum of 50.
    p.DragTo(2);
    ASSERT_EQ(S(p.split)->flags & kSplitterCollapsed1, kSplitterCollapsed1);
    // Side 1's anchors would give it height again at 600; the layout has to take that back each
    // time. At 40 side 2 still gets 34 px, above its minimum of 30.
    for (i32 height : {600, 300, 40}) {
        SCOPED_TRACE(height);
        UView::SetBounds(&p.root->header, Rp({0, 0, 300, height}));
        EXPECT_EQ(Height(p.a), 0);
        EXPECT_FALSE(Shown(p.a));
        EXPECT_EQ(p.split->bounds.top, 0);
        EXPECT_EQ(p.b->bounds.top, 6);
    }
}

// A run-time copy of the class that counts how deep its BoundsChanged is entered.
namespace {
// Shared by the handler below and the test that uses it, which sets them to 0 before counting.
int gDepth = 0, gDeepest = 0, gCalls = 0;
// Forwards to the real handler between the two depth changes. If laying out the sides led back
// into the divider's own BoundsChanged, the depth would reach 2 and gDeepest would keep it.
void CountingBoundsChanged(SView* v, const SRect* old, const SRect* now) {
    ++gCalls;
    gDeepest = std::max(gDeepest, ++gDepth);
    USplitterView::GetClass()->BoundsChanged(v, old, now);
    --gDepth;
}
SViewClass MakeCounting() {
    SViewClass c = UView::MakeClass(*USplitterView::GetClass(), FourCC("SPRZ"), sizeof(SSplitterView));
    c.BoundsChanged = &CountingBoundsChanged;
    return c;
}
// Lives as long as the program, since a view stores the address of its class.
const SViewClass kCounting = MakeCounting();
}  // namespace

TEST(USplitterView, MovingTheDividerNeverReentersItsOwnBoundsChanged) {
    Panes p(kSplitterCollapse2, 0, 32767, 0, 32767, kAnchorRight | kAnchorBottom,
            kAnchorTop | kAnchorRight | kAnchorBottom, kAnchorTop | kAnchorRight | kAnchorBottom);
    // Swapped in after construction, so calls made while the panes were built are not counted.
    p.split->viewClass = &kCounting;
    gDepth = gDeepest = gCalls = 0;
    p.DragTo(100);
    EXPECT_EQ(gCalls, 0);                       // a drag moves the divider without it
    UView::SetBounds(&p.root->header, Rp({0, 0, 320, 450}));
    UView::SetSplitterPosition(p.split, 80, true);
    // The same rectangle again still calls the handler, which makes this the second counted call.
    UView::SetBounds(p.split, &p.split->bounds);
    EXPECT_EQ(gDeepest, 1);
    EXPECT_EQ(gCalls, 2);                       // the resize and the explicit SetBounds
    // The far position put the divider's bottom at 450 - 80 = 370, and the layout caused by the
    // last SetBounds must leave it there.
    EXPECT_EQ(Height(p.b), 80);
    // The splitter's own class goes back before the Panes destructor disposes the views.
    p.split->viewClass = USplitterView::GetClass();
}

TEST(USplitterView, ADisposedSideViewDropsOut) {
    Panes p(0, 0, 32767, 0, 32767);
    // The splitter still exists and side 2's lead is gone. With one side missing, neither a drag
    // nor a set position moves the divider or side 1.
    UView::DisposeView(&p.b);
    p.DragTo(100);                              // reads nothing of the freed view
    EXPECT_EQ(p.split->bounds.top, 200);
    UView::SetSplitterPosition(p.split, 50, false);
    EXPECT_EQ(Height(p.a), 200);
}

TEST(USplitterView, SideViewsMustComeFirst) {
    SContainerView* root = UContainerView::New(nullptr, Rp({0, 0, 300, 400}), kViewOptVisible);
    SContainerView* other = UContainerView::New(nullptr, Rp({0, 0, 300, 400}), kViewOptVisible);
    SView* a = UView::NewPlainView(0, &root->header, Rp({0, 0, 300, 200}), kViewOptVisible);
    SView* stranger = UView::NewPlainView(0, &other->header, Rp({0, 206, 300, 400}), kViewOptVisible);
    const u32 before = LiveBlocks();
    // The stranger sits at a fitting place but in another container. The refusal must leave
    // nothing behind: the same number of live blocks, and only view a in the root.
    EXPECT_EQ(ErrorOf([&] {
                  UView::NewSplitter(&root->header, Rp({0, 200, 300, 206}), 0, a, stranger, 0, 0, 0, 0, 0);
              }),
              ErrCode::InvalidValue);
    EXPECT_EQ(LiveBlocks(), before);
    EXPECT_EQ(UContainerView::CountChildren(root), 1u);
    // A missing side is allowed, unlike a side view that is not a sibling.
    SView* s = UView::NewSplitter(&root->header, Rp({0, 200, 300, 206}), 0, a, nullptr, 0, 0, 0, 0, 0);
    // The splitter asks for bounds reports itself, although the options given were 0; its layout
    // after a resize depends on them.
    EXPECT_EQ(s->anchors & kAnchorReportBounds, kAnchorReportBounds);
    // In code a maximum of 0 stays 0, while the same 0 in class data is read as 32767.
    EXPECT_EQ(S(s)->max1, 0);                   // kept as given
    SView* v = &root->header;
    UView::DisposeView(&v);
    v = &other->header;
    UView::DisposeView(&v);
}

// Class data: flags, four limits, 8 reserved bytes, six ids of side 1 and six of side 2.
TEST(USplitterView, ClassDataAtEveryLengthFindsEarlierSiblingsOnly) {
    // 4 bytes of flags, 8 of limits and 8 reserved put side 1's ids at 20. Six ids of 4 bytes put
    // side 2's at 44 and the end at 68.
    std::vector<u8> data(68, 0);
    UWire::PutU32(data.data(), kSplitterCollapse2 | kSplitterFrame);
    UWire::PutU16(data.data() + 4, 50);
    UWire::PutU16(data.data() + 6, 0);          // 0: no maximum
    UWire::PutU16(data.data() + 8, 20);
    UWire::PutU16(data.data() + 10, 300);
    UWire::PutU32(data.data() + 20, FourCC("aaaa"));
    UWire::PutU32(data.data() + 24, FourCC("kid!"));   // inside a nested container: not a sibling
    UWire::PutU32(data.data() + 28, FourCC("none"));
    UWire::PutU32(data.data() + 44, FourCC("bbbb"));
    UWire::PutU32(data.data() + 48, FourCC("self"));
    // Lengths 0 to 68 are tried, and all but the last must leave the fields at 0, even where the
    // flags or limits are already complete.
    for (u32 n = 0; n <= data.size(); ++n) {
        SCOPED_TRACE(n);
        SContainerView* root = UContainerView::New(nullptr, Rp({0, 0, 300, 400}), kViewOptVisible);
        SView* a = UView::NewPlainView(0, &root->header, Rp({0, 0, 300, 200}), kViewOptVisible);
        a->viewId = FourCC("aaaa");
        SView* b = UView::NewPlainView(0, &root->header, Rp({0, 206, 300, 400}), kViewOptVisible);
        b->viewId = FourCC("bbbb");
        SContainerView* nest = UContainerView::New(&root->header, Rp({0, 0, 10, 10}), kViewOptVisible);
        UView::NewPlainView(0, &nest->header, Rp({0, 0, 5, 5}), kViewOptVisible)->viewId = FourCC("kid!");
        // Added to the root after a, b and the nested container, so these count as earlier
        // siblings when the ids are looked up.
        SView* v = UView::BeginView(sizeof(SSplitterView), &root->header, Rp({0, 200, 300, 206}), kViewOptVisible, 0);
        // Set before the data is read, so that the id "self" has a real match which must be
        // refused.
        v->viewId = FourCC("self");
        v->viewClass = USplitterView::GetClass();
        // A copy of exactly n bytes, so a read past the given length leaves the allocation and a
        // memory checker can notice it.
        std::vector<u8> part(data.begin(), data.begin() + n);
        v->viewClass->InitFromData(v, part.data(), n, 0);
        // Holds for cut-off data too: the anchor bit does not depend on a complete record.
        EXPECT_EQ(v->anchors & kAnchorReportBounds, kAnchorReportBounds);
        const bool whole = n == data.size();
        SSplitterView* s = S(v);
        EXPECT_EQ(s->flags, whole ? kSplitterCollapse2 | kSplitterFrame : 0u);
        EXPECT_EQ(s->min1, whole ? 50 : 0);
        EXPECT_EQ(s->max1, whole ? 32767 : 0);
        EXPECT_EQ(s->min2, whole ? 20 : 0);
        EXPECT_EQ(s->max2, whole ? 300 : 0);
        EXPECT_EQ(s->side1[0], whole ? a : nullptr);
        // Ids without an earlier sibling raise no error; their slots stay null and the remaining
        // ids are still resolved.
        EXPECT_EQ(s->side1[1], nullptr);
        EXPECT_EQ(s->side1[2], nullptr);
        EXPECT_EQ(s->side2[0], whole ? b : nullptr);
        EXPECT_EQ(s->side2[1], nullptr);
        SView* r = &root->header;
        UView::DisposeView(&r);
    }
}

TEST(USplitterView, DisposeOnAZeroFilledInstanceAndARunTimeCopy) {
    const u32 before = LiveBlocks();
    SView* v = UView::BeginView(sizeof(SSplitterView), nullptr, Rp({0, 0, 10, 10}), 0, 0);
    // The larger instance size must not matter to a block allocated at the plain size; static
    // keeps the class alive while the view points to it.
    static const SViewClass copy = UView::MakeClass(*USplitterView::GetClass(), FourCC("xSPR"), sizeof(SSplitterView) + 8);
    v->viewClass = &copy;
    UView::SetBounds(v, Rp({0, 0, 10, 12}));   // no sides, no parent: nothing to lay out
    UView::DisposeView(&v);
    SView* w = UView::BeginView(sizeof(SSplitterView), nullptr, Rp({0, 0, 10, 10}), 0, 0);
    w->viewClass = USplitterView::GetClass();
    UView::DisposeView(&w);
    EXPECT_EQ(LiveBlocks(), before);
}

// Further side views from code: siblings made before the splitter, up to six a side, placed at once
// in their side's span so that laying out again moves nothing; then they follow the divider.
TEST(USplitterView, SideViewsAddedFromCode) {
    Panes p(0, 0, 32767, 0, 32767);
    SView* beside = UView::NewPlainView(0, &p.root->header, Rp({0, 10, 300, 120}), kViewOptVisible);
    // Made before the splitter, it moves to the container's end: the order a later view has.
    SView* later = UView::NewPlainView(0, &p.root->header, Rp({0, 206, 300, 400}), kViewOptVisible);
    SContainerView* other = UContainerView::New(nullptr, Rp({0, 0, 300, 400}), kViewOptVisible);
    SView* stranger = UView::NewPlainView(0, &other->header, Rp({0, 0, 300, 200}), kViewOptVisible);
    // The children were a, b, split, beside, later. One step back gives a, b, beside, split,
    // later, and only a place before the splitter makes a view acceptable as a side view.
    UContainerView::MoveChild(p.root, beside, -1);   // just before the splitter
    ASSERT_EQ(UContainerView::GetChild(p.root, 2), beside);

    // Each row breaks one rule and the rest of its arguments are fine, so the error can be pinned
    // to that rule.
    struct Bad { const char* what; u32 side; SView* view; u32 code; };
    const Bad bad[] = {
        {"side 0", 0, beside, ErrCode::InvalidValue},
        {"side 3", 3, beside, ErrCode::InvalidValue},
        {"a view of another container", 1, stranger, ErrCode::InvalidValue},
        {"a sibling made after the splitter", 1, later, ErrCode::InvalidValue},
        {"the splitter itself", 2, p.split, ErrCode::InvalidValue},
        {"side 2's view on side 1", 1, p.b, ErrCode::InvalidValue},
        {"no view", 1, nullptr, ErrCode::InvalidValue},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(ErrorOf([&] { UView::AddSplitterSideView(p.split, b.side, b.view); }), b.code);
    }
    SView* plain = UView::NewPlainView(0, &p.root->header, Rp({0, 0, 1, 1}), 0);
    EXPECT_EQ(ErrorOf([&] { UView::AddSplitterSideView(plain, 1, beside); }), kErrUnknownViewClass);

    UView::AddSplitterSideView(p.split, 1, beside);
    // Slot 1 is the first one after the lead, so none of the refused calls above has taken a slot.
    EXPECT_EQ(S(p.split)->side1[1], beside);
    EXPECT_EQ(beside->bounds.top, 0);            // side 1's span, at once
    EXPECT_EQ(beside->bounds.bottom, 200);
    // Adding the same view to the same side again is quietly accepted, whereas adding a view of
    // the other side is an error.
    UView::AddSplitterSideView(p.split, 1, beside);   // already there: nothing more
    EXPECT_EQ(S(p.split)->side1[2], nullptr);

    const SRect before[] = {p.a->bounds, beside->bounds, p.split->bounds, p.b->bounds};
    // Passing the splitter its own bounds is enough to trigger a layout.
    UView::SetBounds(p.split, &p.split->bounds);  // laying out again moves nothing
    const SRect after[] = {p.a->bounds, beside->bounds, p.split->bounds, p.b->bounds};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(SameRect(before[i], after[i])) << i;

    p.DragTo(103);
    EXPECT_EQ(beside->bounds.bottom, 100);
    EXPECT_EQ(Height(p.a), 100);

    // Six a side: four more fill side 1, a seventh is refused.
    std::vector<SView*> more;
    for (int i = 0; i < 5; ++i) more.push_back(UView::NewPlainView(0, &p.root->header, Rp({0, 0, 10, 10}), 0));
    // The step back is as large as the number of children, more than any index, so the view ends
    // up ahead of the splitter.
    for (SView* v : more) UContainerView::MoveChild(p.root, v, -i32(UContainerView::CountChildren(p.root)));
    // Side 1 holds a and beside, so these four bring it to six and more[4] would be the seventh.
    for (int i = 0; i < 4; ++i) UView::AddSplitterSideView(p.split, 1, more[size_t(i)]);
    EXPECT_EQ(ErrorOf([&] { UView::AddSplitterSideView(p.split, 1, more[4]); }), ErrCode::LimitExceeded);
    UView::AddSplitterSideView(p.split, 2, more[4]);   // side 2 still has room
    // The limit is counted per side, and the refused view was not left half attached to side 1.
    EXPECT_EQ(more[4]->bounds.top, p.b->bounds.top);
    EXPECT_EQ(more[4]->bounds.bottom, 400);
    // A side view disposed since frees its slot.
    UView::DisposeView(&more[0]);
    // Five live views remain on side 1, so this one fits again. It takes the span set by the last
    // drag, 0 to 100, not the one from creation.
    SView* last = UView::NewPlainView(0, &p.root->header, Rp({0, 0, 10, 10}), 0);
    UContainerView::MoveChild(p.root, last, -i32(UContainerView::CountChildren(p.root)));
    UView::AddSplitterSideView(p.split, 1, last);
    EXPECT_EQ(last->bounds.bottom, 100);
    SView* o = &other->header;
    UView::DisposeView(&o);
}
