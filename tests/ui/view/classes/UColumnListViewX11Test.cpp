// The column list view on a real X server: a list of files under its header, the sort column made
// with the initial-sort flag and drawn as a stripe; a click on a title moves it, a drag of a column's
// edge widens the column and the content.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "ui/models/UListModel.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/ViewTestSupport.h"
#include "ui/view/ViewX11Support.h"
#include "ui/view/classes/ColumnViewTestSupport.h"
#include "ui/view/classes/UColumnListView.h"

using namespace ZqwViewX11;

namespace {

class ColumnListViewX11Test : public WindowedViewX11Test {};

void DrawText(SImagePort* port, i32 left, i32 right, const SRect* row, const std::string& text) {
    const SRect r = {left + 6, row->top, right - 4, row->bottom};
    UImage::DrawTextTruncated(port, 0, &r, reinterpret_cast<const u8*>(text.data()), u32(text.size()),
                              UImage::kTextMiddle);
}

// The cells at the view's column edges; the header's background shows between the texts.
void DrawFile(void* view, void*, u32 row, u32 state, SImagePort* port, const SRect* r, const SRect*) {
    const i32* x = reinterpret_cast<SColumnListView*>(view)->columnXTable;
    // As the client's lists: the selection in colour 17, texts in 16 (18 on it).
    if (state & kRowSelected) UThemeDraw::FillThemeColor(port, r, 17);
    UImage::SetPenThemeColor(port, state & kRowSelected ? 18 : 16);
    char size[16];
    std::snprintf(size, sizeof size, "%u K", (row * 37) % 900 + 1);
    if (x[1] > x[0]) DrawText(port, x[0], x[1], r, "file " + std::to_string(row));
    if (x[3] > x[2]) DrawText(port, x[2], x[3], r, size);
    if (x[5] > x[4]) DrawText(port, x[4], x[5], r, row % 3 ? "text" : "folder");
}

u32 Theme(u32 number) { return Rgb(UThemeDraw::GetThemeColor(number)); }

}  // namespace

TEST_F(ColumnListViewX11Test, SortColumnStripeTitleClicksAndEdgeDrags) {
    SView* root = Open(300, 240, "Files");
    ZqwViewTest::Columns cols(0, ColumnFlag::InitialSort);   // "Size" sorts at the start
    SView* v = UView::NewColumnListView(0, root, ZqwViewTest::Rp({10, 10, 290, 230}), kViewOptVisible, 21,
                                        kPaneVBar | kPaneHBar, ListFlag::Single | ListFlag::ReportChanges, cols.specs, 3);
    SListModel* m = UListView::ListOf(v);
    UListModel::SetDrawRowCallback(m, &DrawFile, v);
    UListModel::InsertRows(m, 0, nullptr, 6, 18);
    SColumnHeader* h = UColumnListView::HeaderOf(v);
    EXPECT_EQ(UColumnHeader::GetSortColumn(h), 1u);
    Show();
    UView::SetFocus(v);
    Until([] { return false; }, 2);
    XwdImage shot;
    ASSERT_TRUE(ReadXwd(Platform()->xWindow, &shot));
    EXPECT_TRUE(WriteScreenshot("column-list-view.png", shot));

    SScrollPane* p = reinterpret_cast<SScrollerView*>(v)->pane;
    // Window coordinates of content and header points.
    const i32 cx = p->contentRect.left, cy = p->contentRect.top;   // the pane lies in the root's coordinates
    const i32 hx = p->topHeaderRect.left, hy = p->topHeaderRect.top;
    EXPECT_EQ(p->topHeaderRect.bottom - p->topHeaderRect.top, 20);
    const i32 below = cy + 6 * 18 + 20;   // under the last row
    struct Probe { i32 x; u32 color; };
    const Probe kStart[] = {{20, 15}, {88, 15}, {92, 19}, {150, 19}, {158, 19}, {162, 15}, {215, 15}, {240, 15}};
    for (const Probe& pr : kStart) {
        SCOPED_TRACE(pr.x);
        EXPECT_EQ(Pixel(Platform(), cx + pr.x, below), Theme(pr.color));
    }
    // Beside the rows' texts too.
    EXPECT_EQ(Pixel(Platform(), cx + 155, cy + 9), Theme(19));
    EXPECT_EQ(Pixel(Platform(), cx + 85, cy + 9), Theme(15));

    // A click on "Name" makes it the sort column: the stripe moves under it.
    Run("mousemove " + At(Platform(), hx + 40, hy + 10) + " click 1");
    ASSERT_TRUE(Until([&] { return UColumnHeader::GetSortColumn(h) == 0; }));
    Until([] { return false; }, 2);
    EXPECT_EQ(Pixel(Platform(), cx + 20, below), Theme(19));
    EXPECT_EQ(Pixel(Platform(), cx + 150, below), Theme(15));
    EXPECT_EQ(CountWindowMessages(3), 0u) << "a title click is no row click";

    // Dragging the right edge of "Name" (x 90) to 150 widens it by 60, and the content with it.
    Run("mousemove " + At(Platform(), hx + 90, hy + 10) + " mousedown 1");
    Run("mousemove " + At(Platform(), hx + 120, hy + 10));
    Run("mousemove " + At(Platform(), hx + 150, hy + 10) + " mouseup 1");
    ASSERT_TRUE(Until([&] { return UColumnHeader::GetColumnWidth(h, 0) == 150; })) << UColumnHeader::GetColumnWidth(h, 0);
    u32 w = 0, hh = 0;
    UScrollPane::GetContentSize(p, &w, &hh);
    EXPECT_EQ(w, ZqwViewTest::Columns::Total() + 60);
    Until([] { return false; }, 2);
    EXPECT_EQ(Pixel(Platform(), cx + 145, below), Theme(19));
    XwdImage wide;
    ASSERT_TRUE(ReadXwd(Platform()->xWindow, &wide));
    EXPECT_TRUE(WriteScreenshot("column-list-view-widened.png", wide));

    // A click on a row is the list's.
    Run("mousemove " + At(Platform(), cx + 30, cy + 18 + 9) + " click 1");
    ASSERT_TRUE(Until([&] { return UListModel::IsRowSelected(m, 1); }));
    EXPECT_EQ(CountWindowMessages(3), 1u);
    for (const SViewMessage& msg : WindowMessages()) EXPECT_EQ(msg.command, 21u);
}

TEST_F(ColumnListViewX11Test, TypeToFindUnderTheColumns) {
    SView* root = Open(300, 240, "Files");
    ZqwViewTest::Columns cols(ColumnFlag::InitialSort);
    SView* v = UView::NewColumnListView(0, root, ZqwViewTest::Rp({10, 10, 290, 230}), kViewOptVisible | kAnchorBottom,
                                        22, kPaneVBar, ListFlag::Single, cols.specs, 3);
    UListModel::SetDrawRowCallback(UListView::ListOf(v), &DrawFile, v);
    UListModel::InsertRows(UListView::ListOf(v), 0, nullptr, 40, 18);
    UView::ShowListFindField(v);
    Show();
    UView::SetFocus(v);
    Until([] { return false; }, 2);
    Run("type --delay 60 fi");
    SView* field = reinterpret_cast<SColumnListView*>(v)->list.findField;
    ASSERT_TRUE(Until([&] { return CountWindowMessages(kMessageFindChanged) == 2; }));
    EXPECT_TRUE(field->state & kViewVisible);
    EXPECT_EQ(v->bounds.bottom, 230 - 30);
    EXPECT_TRUE(ZqwViewTest::SameRect(field->bounds, {10, 204, 290, 230}));
    for (const SViewMessage& m : WindowMessages())
        if (m.code == kMessageFindChanged) {
            EXPECT_EQ(m.command, 22u);
        }
    Until([] { return false; }, 2);
    XwdImage shot;
    ASSERT_TRUE(ReadXwd(Platform()->xWindow, &shot));
    EXPECT_TRUE(WriteScreenshot("column-list-view-find-field.png", shot));
    // The header stays where it was, over the shorter list.
    SScrollPane* p = reinterpret_cast<SScrollerView*>(v)->pane;
    EXPECT_EQ(p->topHeaderRect.bottom - p->topHeaderRect.top, 20);
    EXPECT_EQ(Pixel(Platform(), p->contentRect.left + 20, p->contentRect.bottom - 2), Theme(19));
    Run("key Escape");
    ASSERT_TRUE(Until([&] { return !(field->state & kViewVisible); }));
    EXPECT_EQ(v->bounds.bottom, 230);
    EXPECT_EQ(CountWindowMessages(kMessageFindChanged), 3u);
}
