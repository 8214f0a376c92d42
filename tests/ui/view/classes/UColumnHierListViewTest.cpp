// The column tree list view: the header in the pane's top strip, the content as wide as the columns
// whatever the tree reports, the rows' background and column edges from the header, the tree view's
// messages, no keys or drags, and creators that give everything back on a failure.
#include "ui/view/classes/UColumnHierListView.h"

#include <algorithm>
#include <vector>

#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "ui/models/UHierList.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/ViewTestSupport.h"
#include "ui/view/classes/ColumnViewTestSupport.h"

using namespace ZqwViewTest;

namespace {

SScrollPane* Pane(SView* v) { return reinterpret_cast<SScrollerView*>(v)->pane; }
// The cast holds for views made by NewColumnHierListView. On a plain tree view it would read
// columnXTable from memory that isn't one.
SColumnHierListView* AsColumns(SView* v) { return reinterpret_cast<SColumnHierListView*>(v); }

void ContentSize(SView* v, u32* w, u32* h) { UScrollPane::GetContentSize(Pane(v), w, h); }

// One entry per drawn row, in drawing order. It is global because the row callback is a plain
// function and its context argument already carries the view.
std::vector<std::vector<i32>> gEdges;
void RecordEdges(void* view, SHierNodeId, uptr, u32, SImagePort*, const SRect*, const SRect*) {
    // The table holds a left and a right edge for each column: x[0] and x[1] for column 0, x[2]
    // and x[3] for column 1, x[4] and x[5] for column 2. It is read while the row is drawn, so the
    // entry shows what a real row drawer would find then.
    const i32* x = AsColumns(static_cast<SView*>(view))->columnXTable;
    gEdges.push_back({x[0], x[1], x[2], x[3], x[4], x[5]});
}

// A 300 x 150 column tree "ktre" of command 12 with a vertical bar and the test columns.
SView* NewTree(Host& host, u32 flags) {
    // Static, so the specs outlive this function along with the view it returns.
    static Columns cols;
    SView* v = UView::NewColumnHierListView(0, host.view(), Rp({0, 0, 300, 150}), kViewOptVisible, 12, kPaneVBar, flags,
                                            cols.specs, 3);
    // Set after creation, so the sender id that the message checks expect must come from the
    // view's field when a message is sent.
    v->viewId = FourCC("ktre");
    return v;
}

}  // namespace

TEST(ColumnHierListView, CreatorSettingsAndAContentAsWideAsTheColumns) {
    // Without a vertical bar the pane keeps no box above it.
    struct Case { u32 paneFlags; i32 width; u32 nodeWidth; u32 kept; };
    // Node widths on both sides of the view's width show that they don't count. At 200 wide the
    // columns' 90 + 70 + 60 = 220 decide, even with nodes of 900; at 400 wide the visible width
    // decides, not the 900.
    constexpr Case kCases[] = {
        {kPaneVBar, 200, 100, 0x126},
        {kPaneVBar | kPaneHBar, 200, 900, 0x127},   // the tree's own width is not used
        {0, 400, 900, 0x104},
    };
    // Taken before the first Host exists and compared after the last one is gone, so a block kept
    // by any of the cases shows up at the end.
    const u32 before = LiveBlocks();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.nodeWidth);
        Host host(kViewWindowShown);
        Columns cols(ColumnFlag::InitialSort);
        SView* v = UView::NewColumnHierListView(0, host.view(), Rp({0, 0, c.width, 150}), kViewOptVisible, 12,
                                                c.paneFlags, HierFlag::Single, cols.specs, 3);
        EXPECT_EQ(UView::GetClassCode(v), UColumnHierListView::kCode);
        SColumnHeader* h = UColumnHierListView::HeaderOf(v);
        // The last argument is the sort column expected at the start: 0, as the initial-sort flag
        // is on the first column.
        const u32 contentWidth = ExpectColumnPane(v, Pane(v), h, AsColumns(v)->columnXTable, c.kept, 0);
        u32 w = 0, hh = 0;
        ContentSize(v, &w, &hh);
        EXPECT_EQ(w, contentWidth);

        SHierList* t = UHierListView::TreeOf(v);
        for (u32 i = 0; i < 20; ++i) UHierList::AddNode(t, 0, 0xFFFFFFFF, c.nodeWidth, 16, i + 1, 0);
        // Brings the rows up to date after the additions, so that the heights read next include
        // the 20 nodes.
        UHierList::UpdateRows(t);
        ContentSize(v, &w, &hh);
        EXPECT_EQ(hh, UHierList::GetContentHeight(t));
        EXPECT_GT(hh, 150u);
        // The height now follows the nodes, while the width must be the one measured when the tree
        // was still empty.
        EXPECT_EQ(w, contentWidth);
        SRect tb;
        UHierList::GetBounds(t, &tb);
        // The tree itself is laid out to the content width as well, not just the pane's scroll
        // range.
        EXPECT_EQ(u32(tb.right - tb.left), contentWidth);
        UView::SetBounds(v, Rp({0, 0, c.width + 100, 150}));
        ContentSize(v, &w, &hh);
        i32 vw = 0, vh = 0;
        UScrollPane::GetVisibleSize(Pane(v), &vw, &vh);
        // Resizing works the width out anew: the visible width, but not less than the 220 of the
        // columns.
        EXPECT_EQ(w, std::max(u32(vw), Columns::Total()));

        // Focus on the view has to reach the tree model, which keeps an active state of its own.
        UView::SetStateBits(v, kViewFocused, kViewFocused);
        EXPECT_TRUE(UHierList::IsActive(t));
        UView::DisposeView(&v);
    }
    EXPECT_EQ(LiveBlocks(), before);
}

TEST(ColumnHierListView, ResizingAColumnWidensTheContentAndRedrawsHeaderAndRows) {
    Host host(kViewWindowShown);
    Columns cols;
    SView* v = UView::NewColumnHierListView(0, host.view(), Rp({0, 0, 250, 150}), kViewOptVisible, 12,
                                            kPaneVBar | kPaneHBar, 0, cols.specs, 3);
    SHierList* t = UHierListView::TreeOf(v);
    for (u32 i = 0; i < 4; ++i) UHierList::AddNode(t, 0, 0xFFFFFFFF, 50, 16, i + 1, 0);
    UHierList::UpdateRows(t);
    SScrollPane* p = Pane(v);
    // Drops the rectangles from creation and filling, so that what is found below comes from the
    // resize.
    host.invalidated.clear();
    EXPECT_TRUE(UColumnHeader::ResizeColumn(UColumnHierListView::HeaderOf(v), 1, 250));
    u32 w = 0, h = 0;
    ContentSize(v, &w, &h);
    // Column 1 goes from 70 to 250, which adds 180: 220 + 180 = 400. That is wider than the 250 of
    // the view, so the visible width plays no part.
    EXPECT_EQ(w, Columns::Total() + 180);
    bool header = false, rows = false;
    for (const SRect& r : host.invalidated) {
        header |= r.top >= p->topHeaderRect.top && r.bottom <= p->topHeaderRect.bottom;
        // The height test keeps a single 16 pixel row from passing as a redraw of the rows.
        rows |= r.top >= p->contentRect.top && r.bottom <= p->contentRect.bottom && r.bottom - r.top > 20;
    }
    EXPECT_TRUE(header);
    EXPECT_TRUE(rows);
    UView::DisposeView(&v);
}

TEST(ColumnHierListView, TheHeaderPaintsTheRowsBackgroundAndLaysOutTheirColumns) {
    Host host(kViewWindowShown);
    // The flag is on the third column, so the sort stripe covers x 160 to 219.
    Columns cols(0, 0, ColumnFlag::InitialSort);
    SView* v = UView::NewColumnHierListView(0, host.view(), Rp({0, 0, 300, 150}), kViewOptVisible, 12, kPaneVBar, 0,
                                            cols.specs, 3);
    SHierList* t = UHierListView::TreeOf(v);
    // The view is passed as context because RecordEdges casts it back to reach the column table.
    UHierList::SetDrawRowCallback(t, &RecordEdges, v);
    for (u32 i = 0; i < 3; ++i) UHierList::AddNode(t, 0, 0xFFFFFFFF, 50, 16, i + 1, 0);
    UHierList::UpdateRows(t);
    SImagePort* port = DrawThreeRowsWithTheHeadersEdges(v, gEdges);
    ASSERT_EQ(gEdges.size(), 3u);
    SScrollPane* p = Pane(v);
    // Three rows of 16 end at 48, so a point 100 down shows the background without any row over
    // it.
    const i32 cx = p->contentRect.left, cy = p->contentRect.top + 100;
    const u32 c15 = UThemeDraw::GetThemeColor(15), c19 = UThemeDraw::GetThemeColor(19);
    struct Probe { i32 x; u32 color; };
    // Pairs of neighbours pin the stripe's edges: 159 is the last pixel of column 1, 160 and 219
    // are the first and last of the sort column, and 220 lies right of the columns.
    const Probe kProbes[] = {{5, c15}, {159, c15}, {160, c19}, {219, c19}, {220, c15}};
    for (const Probe& pr : kProbes) {
        SCOPED_TRACE(pr.x);
        EXPECT_EQ(UImage::GetPixel(port, cx + pr.x, cy), pr.color);
    }
    // The port is the test's to dispose of, apart from the view.
    UImage::Dispose(&port);
    UView::DisposeView(&v);
}

TEST(ColumnHierListView, NoticesAreTheViewsAndItTakesNoKeysOrDrags) {
    // The number of messages with code 3 and code 5 expected from two clicks on the same row. The
    // second click changes no selection, so code 3 comes once at most.
    struct Case { u32 flags; u32 threes; u32 fives; };
    constexpr Case kCases[] = {
        {HierFlag::Single | HierFlag::ReportChanges, 1, 0},
        {HierFlag::Single, 0, 0},
        {HierFlag::Single | HierFlag::ReportChanges | HierFlag::ReportDouble, 1, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.flags);
        Host host(kViewWindowShown);
        SView* v = NewTree(host, c.flags);
        SHierList* t = UHierListView::TreeOf(v);
        // 30 rows of 16 make 480 pixels in a view 150 high. With room to scroll, a position still
        // at 0 after Page Down means the key was not taken.
        for (u32 i = 0; i < 30; ++i) UHierList::AddNode(t, 0, 0xFFFFFFFF, 50, 16, i + 1, 0);
        UHierList::UpdateRows(t);
        UView::SetStateBits(v, kViewFocused, kViewFocused);
        const SPoint origin = ClickTwiceOnSecondRow(v, Pane(v));
        EXPECT_EQ(CountCode(host.messages, 3), c.threes);
        EXPECT_EQ(CountCode(host.messages, 5), c.fives);
        // The changed bit goes with the reported change: without ReportChanges the click leaves it
        // clear.
        EXPECT_EQ(bool(v->state & kViewChanged), c.threes > 0);
        ExpectAllFrom(host.messages, v, FourCC("ktre"), 12u);
        // The click messages must go first, or the check for silence after the keys would fail on
        // them.
        host.messages.clear();
        for (u32 key : {u32(kKeyDown), 78u, 0x04u}) {   // Down, Page Down, a letter
            const SInputEvent k = Key(key, key == 0x04 ? 'a' : 0);
            UView::KeyDown(v, &k);
        }
        u32 sx = 0, sy = 0;
        UScrollPane::GetScrollPos(Pane(v), &sx, &sy);
        EXPECT_EQ(sy, 0u);
        EXPECT_TRUE(host.messages.empty());
        SInputEvent drag = Mouse(kEventDragEnter, origin.x + 20, origin.y + 20);
        EXPECT_FALSE(UView::DragEnter(v, &drag));
        EXPECT_FALSE(UView::Drop(v, &drag));
        UView::DisposeView(&v);
    }
}

TEST(ColumnHierListView, BadColumnsAreRefusedAndNothingIsLeft) {
    ExpectBadCreationsRefused([](SView* parent, const SColumnSpec* specs, u32 count) {
        // The result is dropped, since the helper expects the creation to fail and there should be
        // no view to dispose of.
        UView::NewColumnHierListView(0, parent, Rp({0, 0, 200, 100}), kViewOptVisible, 9, 0, 0, specs, count);
    });
    Host host(kViewWindowShown);
    SView* plain = UView::NewHierListView(0, host.view(), Rp({0, 0, 200, 100}), kViewOptVisible, 9, 0, 0);
    // A plain tree view is a live view of another class, so asking it for a header must raise an
    // error instead of reading past its own fields.
    EXPECT_EQ(ErrorOf([&] { UColumnHierListView::HeaderOf(plain); }), ErrCode::InvalidObject);
    UView::DisposeView(&plain);
}

TEST(ColumnHierListView, ExpanderClicksAreLeftToTheOwnerWithoutToggleOnClick) {
    // A code of 0 means that no expander message may arrive. The folder has two children, so there
    // is 1 row while it is closed and 3 once it is open.
    struct Case { u32 flags; u32 code; u32 rowsAfter; };
    constexpr Case kCases[] = {
        {HierFlag::Single, HierCode::ExpandClicked, 1},                            // reported, not expanded
        {HierFlag::Single | HierFlag::ToggleOnClick, 0, 3},                       // expanded at once
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.flags);
        Host host(kViewWindowShown);
        SView* v = NewTree(host, c.flags);
        SHierList* t = UHierListView::TreeOf(v);
        const SHierNodeId folder = UHierList::AddNode(t, 0, 0xFFFFFFFF, 100, 16, 1, HierNode::ShowExpander);
        UHierList::AddNode(t, folder, 0xFFFFFFFF, 100, 16, 2, 0);
        UHierList::AddNode(t, folder, 0xFFFFFFFF, 100, 16, 3, 0);
        UHierList::UpdateRows(t);
        i32 ex = -1;
        // Asks the tree where its expander is instead of fixing a position here. Height 8 is the
        // middle of the first 16 pixel row, and the scan stops at the first hit.
        for (i32 x = 0; x < 40 && ex < 0; ++x) {
            bool onExpander = false;
            UHierList::GetNodeAtPoint(t, x, 8, &onExpander);
            if (onExpander) ex = x;
        }
        // Without a hit ex is still -1 and the click would land beside the row, so the test stops
        // here.
        ASSERT_GE(ex, 0);
        i32 cx = 0, cy = 0;
        // The scan used the tree's own coordinates, while mouse events use the view's; the content
        // origin turns one into the other.
        UScrollPane::GetContentOrigin(Pane(v), &cx, &cy);
        SInputEvent down = Mouse(kEventMouseDown, cx + ex, cy + 8), up = Mouse(kEventMouseUp, cx + ex, cy + 8);
        UView::MouseDown(v, &down);
        UView::MouseUp(v, &up);
        // Needed before counting: an expansion shows in the row count once the rows are updated.
        UHierList::UpdateRows(t);
        EXPECT_EQ(UHierList::GetRowCount(t), c.rowsAfter);
        if (c.code) {
            ASSERT_EQ(CountCode(host.messages, c.code), 1u);
            for (const SViewMessage& m : host.messages)
                if (m.code == c.code) {
                    // The message names the view as its sender, not the tree model inside it, and
                    // carries the view's id and command.
                    EXPECT_EQ(m.sender, uptr(v));
                    EXPECT_EQ(m.senderId, FourCC("ktre"));
                    EXPECT_EQ(m.command, 12u);
                }
        } else {
            EXPECT_EQ(CountCode(host.messages, HierCode::ExpandClicked), 0u);
        }
        UView::DisposeView(&v);
    }
}
