// The column tree list view on a real X server: folders under a header with the sort column made by
// the initial-sort flag; expanders open through real clicks, titles sort, and the rows' cells sit at
// the header's column edges.
#include <gtest/gtest.h>

#include <string>

#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "ui/models/UHierList.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/ViewTestSupport.h"
#include "ui/view/ViewX11Support.h"
#include "ui/view/classes/ColumnViewTestSupport.h"
#include "ui/view/classes/UColumnHierListView.h"

using namespace ZqwViewX11;

namespace {

class ColumnHierListViewX11Test : public WindowedViewX11Test {};

void Cell(SImagePort* port, i32 left, i32 right, const SRect* row, const std::string& text) {
    const SRect r = {left, row->top, right - 4, row->bottom};
    UImage::DrawTextTruncated(port, 0, &r, reinterpret_cast<const u8*>(text.data()), u32(text.size()),
                              UImage::kTextMiddle);
}

// Data: folders 1..3, their files 11.., as "folder n" or "file n"; the name starts at the row's own left.
void DrawNode(void* view, SHierNodeId, uptr data, u32 state, SImagePort* port, const SRect* r, const SRect*) {
    const i32* x = reinterpret_cast<SColumnHierListView*>(view)->columnXTable;
    // As the client's lists: the selection in colour 17, texts in 16 (18 on it).
    const bool selected = state & HierNode::Selected;
    if (selected) UThemeDraw::FillThemeColor(port, r, 17);
    UImage::SetPenThemeColor(port, selected ? 18 : 16);
    const bool folder = data < 10;
    if (x[1] > x[0]) Cell(port, r->left + 2, x[1], r, (folder ? "folder " : "file ") + std::to_string(data));
    if (x[3] > x[2]) Cell(port, x[2] + 6, x[3], r, folder ? "--" : std::to_string(data * 3) + " K");
    if (x[5] > x[4]) Cell(port, x[4] + 6, x[5], r, folder ? "folder" : "text");
}

u32 Theme(u32 number) { return Rgb(UThemeDraw::GetThemeColor(number)); }

}  // namespace

TEST_F(ColumnHierListViewX11Test, FoldersUnderAHeaderExpandAndSort) {
    SView* root = Open(300, 240, "Folders");
    ZqwViewTest::Columns cols(0, 0, ColumnFlag::InitialSort);   // "Kind" sorts at the start
    SView* v = UView::NewColumnHierListView(0, root, ZqwViewTest::Rp({10, 10, 290, 230}), kViewOptVisible, 31,
                                            kPaneVBar | kPaneHBar,
                                            HierFlag::Single | HierFlag::ReportChanges | HierFlag::ToggleOnClick,
                                            cols.specs, 3);
    SHierList* t = UHierListView::TreeOf(v);
    UHierList::SetDrawRowCallback(t, &DrawNode, v);
    for (u32 f = 1; f <= 3; ++f) {
        const SHierNodeId folder = UHierList::AddNode(t, 0, 0xFFFFFFFF, 120, 18, f, HierNode::ShowExpander);
        for (u32 i = 0; i < 3; ++i) UHierList::AddNode(t, folder, 0xFFFFFFFF, 120, 18, f * 10 + i, 0);
    }
    UHierList::Expand(t, UHierList::GetChild(t, 0, 0, nullptr));
    UHierList::UpdateRows(t);
    SColumnHeader* h = UColumnHierListView::HeaderOf(v);
    EXPECT_EQ(UColumnHeader::GetSortColumn(h), 2u);
    EXPECT_EQ(UHierList::GetRowCount(t), 6u);
    Show();
    UView::SetFocus(v);
    Until([] { return false; }, 2);
    XwdImage shot;
    ASSERT_TRUE(ReadXwd(Platform()->xWindow, &shot));
    EXPECT_TRUE(WriteScreenshot("column-tree-list-view.png", shot));

    SScrollPane* p = reinterpret_cast<SScrollerView*>(v)->pane;
    const i32 cx = p->contentRect.left, cy = p->contentRect.top;   // the pane lies in the root's coordinates
    const i32 hx = p->topHeaderRect.left, hy = p->topHeaderRect.top;
    const i32 below = cy + 6 * 18 + 30;
    struct Probe { i32 x; u32 color; };
    const Probe kStart[] = {{20, 15}, {150, 15}, {158, 15}, {162, 19}, {200, 19}, {218, 19}, {222, 15}, {250, 15}};
    for (const Probe& pr : kStart) {
        SCOPED_TRACE(pr.x);
        EXPECT_EQ(Pixel(Platform(), cx + pr.x, below), Theme(pr.color));
    }

    // The second folder's expander (row 4), found where the tree says it is.
    i32 ex = -1;
    for (i32 x = 0; x < 40 && ex < 0; ++x) {
        bool onExpander = false;
        const SHierNodeId n = UHierList::GetNodeAtPoint(t, x, 4 * 18 + 9, &onExpander);
        if (onExpander && UHierList::GetNodeData(t, n) == 2) ex = x;
    }
    ASSERT_GE(ex, 0);
    Run("mousemove " + At(Platform(), cx + ex + 1, cy + 4 * 18 + 9) + " click 1");
    ASSERT_TRUE(Until([&] {
        UHierList::UpdateRows(t);
        return UHierList::GetRowCount(t) == 9u;
    }));
    u32 w = 0, hh = 0;
    UScrollPane::GetContentSize(p, &w, &hh);
    EXPECT_EQ(hh, UHierList::GetContentHeight(t));
    EXPECT_EQ(w, std::max(ZqwViewTest::Columns::Total(), u32(p->contentRect.right - p->contentRect.left)));

    // A click on "Size" moves the sort column there.
    Run("mousemove " + At(Platform(), hx + 120, hy + 10) + " click 1");
    ASSERT_TRUE(Until([&] { return UColumnHeader::GetSortColumn(h) == 1; }));
    Until([] { return false; }, 2);
    const i32 under = cy + 9 * 18 + 10;
    if (under < p->contentRect.bottom) {
        EXPECT_EQ(Pixel(Platform(), cx + 150, under), Theme(19));
        EXPECT_EQ(Pixel(Platform(), cx + 200, under), Theme(15));
    }
    XwdImage after;
    ASSERT_TRUE(ReadXwd(Platform()->xWindow, &after));
    EXPECT_TRUE(WriteScreenshot("column-tree-list-view-expanded.png", after));

    // A row click is the tree's, re-sent as the view's.
    Run("mousemove " + At(Platform(), cx + 80, cy + 1 * 18 + 9) + " click 1");
    ASSERT_TRUE(Until([&] { return UHierList::GetSelectedNode(t) != 0; }));
    EXPECT_EQ(UHierList::GetNodeData(t, UHierList::GetSelectedNode(t)), 10u);
    EXPECT_EQ(CountWindowMessages(3), 1u);
    for (const SViewMessage& m : WindowMessages()) EXPECT_EQ(m.command, 31u);
}
