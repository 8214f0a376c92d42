// The tree list view: its content follows the tree, the tree's notices are re-sent as the view's,
// codes 3 and 5 follow the tree's flags, and it takes no keys or drags.
#include "ui/view/classes/UHierListView.h"

#include "ui/models/UHierList.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/ViewTestSupport.h"

using namespace ZqwViewTest;

namespace {

// Valid only for a view whose instance begins with the SScrollerView fields, as the tree view's
// does.
SScrollPane* Pane(SView* v) { return reinterpret_cast<SScrollerView*>(v)->pane; }

}  // namespace

// Each case builds its own host and view, so neither the selection nor the changed bit carries
// over to the next flags.
TEST(HierListView, ContentFollowsTheTreeAndItsNoticesAreTheViews) {
    struct Case { u32 flags; u32 threes; u32 fives; };
    constexpr Case kCases[] = {
        {HierFlag::Single | HierFlag::ReportChanges, 1, 0},
        {HierFlag::Single, 0, 0},
        {HierFlag::Single | HierFlag::ReportChanges | HierFlag::ReportDouble, 1, 1},
    };
    // Counted before the first host exists and compared after the last one is gone, so a block
    // left behind in either the tree, the pane or the view shows up.
    const u32 before = LiveBlocks();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.flags);
        Host host(kViewWindowShown);
        SView* v = UView::NewHierListView(0, host.view(), Rp({0, 0, 200, 100}), kViewOptVisible, 31, kPaneVBar, c.flags);
        v->viewId = FourCC("tree");
        EXPECT_EQ(UView::GetClassCode(v), UHierListView::kCode);
        EXPECT_EQ(UScrollPane::GetBackgroundIndex(Pane(v)), 15u);
        SHierList* t = UHierListView::TreeOf(v);
        // Twenty nodes of 16 come to 320 against a view 100 high. The content has room to scroll,
        // which gives meaning to the later check that a key leaves the position at 0.
        for (u32 i = 0; i < 20; ++i) UHierList::AddNode(t, 0, 0xFFFFFFFF, 150, 16, i + 1, 0);
        UHierList::UpdateRows(t);
        u32 w = 0, h = 0;
        UScrollPane::GetContentSize(Pane(v), &w, &h);
        EXPECT_EQ(h, UHierList::GetContentHeight(t));
        EXPECT_GT(h, 100u);
        UView::SetStateBits(v, kViewFocused, kViewFocused);
        EXPECT_TRUE(UHierList::IsActive(t));

        // Both clicks land on one row, so the selection changes once and code 3 is expected at
        // most once.
        ClickTwiceOnSecondRow(v, Pane(v));
        EXPECT_EQ(CountCode(host.messages, 3), c.threes);
        EXPECT_EQ(CountCode(host.messages, 5), c.fives);
        // The changed bit goes with code 3: with Single alone the row is clicked, yet the bit
        // stays clear.
        EXPECT_EQ(bool(v->state & kViewChanged), c.threes > 0);
        ExpectAllFrom(host.messages, v, FourCC("tree"), 31u);

        // No keys, no drags.
        host.messages.clear();
        u32 sx = 0, sy = 0;
        const SInputEvent key = Key(kKeyDown, 0);
        // The view was given the focus above, so the key is ignored by the tree view itself and
        // not for want of focus.
        UView::KeyDown(v, &key);
        UScrollPane::GetScrollPos(Pane(v), &sx, &sy);
        EXPECT_EQ(sy, 0u);
        EXPECT_TRUE(host.messages.empty());
        SInputEvent drag = Mouse(kEventDragEnter, 20, 20);
        EXPECT_FALSE(UView::DragEnter(v, &drag));
        EXPECT_FALSE(UView::Drop(v, &drag));
        UView::DisposeView(&v);
    }
    EXPECT_EQ(LiveBlocks(), before);
}
