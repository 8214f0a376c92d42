// The tree list view on a real X server: the tree's flags behind codes 3 and 5 through real clicks,
// and a push-button tree (0x4) lighting a node only while the button is held on it.
#include <gtest/gtest.h>

#include "graphics/UImage.h"
#include "ui/models/UHierList.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/ViewTestSupport.h"
#include "ui/view/ViewX11Support.h"
#include "ui/view/classes/UHierListView.h"

using namespace ZqwViewX11;

namespace {

class HierListViewX11Test : public WindowedViewX11Test {
protected:
    SView* OpenTree(u32 flags, u32 command) {
        SView* root = Open(200, 200, "Tree");
        SView* v = UView::NewHierListView(0, root, ZqwViewTest::Rp({10, 10, 190, 190}), kViewOptVisible, command,
                                          kPaneVBar, flags);
        SHierList* t = UHierListView::TreeOf(v);
        UHierList::SetDrawRowCallback(t, &DrawNode, nullptr);
        for (u32 i = 0; i < 20; ++i) UHierList::AddNode(t, 0, 0xFFFFFFFF, 150, 18, i + 1, 0);
        UHierList::UpdateRows(t);
        return v;
    }
    static void DrawNode(void*, SHierNodeId, uptr, u32 state, SImagePort* port, const SRect* r, const SRect*) {
        const bool selected = state & HierNode::Selected;
        UImage::FillRectColor(port, r, selected ? UColor::Make(0x30, 0x50, 0x90) : UColor::Make(0xff, 0xff, 0xff));
    }
};

}  // namespace

TEST_F(HierListViewX11Test, SelectionAndDoubleClickCodesFollowTheTreeFlags) {
    struct Case { u32 flags; u32 threes; bool fives; };
    constexpr Case kCases[] = {
        {HierFlag::Single | HierFlag::ReportChanges, 1, false},
        {HierFlag::Single, 0, false},
        {HierFlag::Single | HierFlag::ReportDouble, 0, true},
        {HierFlag::Single | HierFlag::ReportChanges | HierFlag::ReportDouble, 1, true},
    };
    i32 y = 30;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.flags);
        StoppedClock::now += 5000;   // no press of the case before counts towards this one's clicks
        y += 36;                     // nor does a press at the same place
        SView* v = OpenTree(c.flags, 6);
        Show();
        WindowMessages().clear();
        Run("mousemove " + At(Platform(), 60, y) + " click --repeat 2 --delay 100 1");
        SHierList* t = UHierListView::TreeOf(v);
        ASSERT_TRUE(Until([&] { return UHierList::GetSelectedNode(t) != 0; }));
        Until([] { return false; }, 3);
        EXPECT_EQ(CountWindowMessages(3), c.threes);
        EXPECT_EQ(CountWindowMessages(5) > 0, c.fives);
        for (const SViewMessage& m : WindowMessages()) {
            EXPECT_EQ(m.sender, uptr(v));
            EXPECT_EQ(m.command, 6u);
        }
        UView::DisposeWindow(&window_);
    }
}

TEST_F(HierListViewX11Test, APushButtonTreeLightsANodeOnlyWhileHeld) {
    SView* v = OpenTree(HierFlag::PushButton, 8);
    Show();
    SHierList* t = UHierListView::TreeOf(v);
    auto lit = [&] {
        u32 n = 0;
        for (u32 i = 0; i < UHierList::GetRowCount(t); ++i) n += UHierList::IsNodeSelected(t, UHierList::GetRows(t)[i].id);
        return n;
    };
    Run("mousemove " + At(Platform(), 60, 50) + " mousedown 1");
    // The node under the pointer is lit while the button is down.
    EXPECT_TRUE(Until([&] { return lit() == 1; }));
    Until([] { return false; }, 2);
    EXPECT_EQ(Pixel(Platform(), 60, 50), 0x305090u);
    Run("mouseup 1");
    EXPECT_TRUE(Until([&] { return lit() == 0; })) << "released: the node goes dark again";
    Until([] { return false; }, 2);
    EXPECT_EQ(CountWindowMessages(1), 1u);
    EXPECT_EQ(CountWindowMessages(3), 0u);
    EXPECT_EQ(Pixel(Platform(), 60, 50), 0xffffffu);
}
