// The column list view: the header in the pane's top strip, the content as wide as the columns,
// the rows' background and column edges from the header, header clicks, the list view's messages
// and type-to-find, and creators that give everything back on a failure.
#include "ui/view/classes/UColumnListView.h"

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "ui/models/UEditText.h"
#include "ui/models/UListModel.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/ViewTestSupport.h"
#include "ui/view/classes/ColumnViewTestSupport.h"
#include "ui/view/classes/UTextEditView.h"

using namespace ZqwViewTest;

namespace {

SScrollPane* Pane(SView* v) { return reinterpret_cast<SScrollerView*>(v)->pane; }
// Valid for views from NewColumnListView; a plain list view has no column table to read.
SColumnListView* AsColumns(SView* v) { return reinterpret_cast<SColumnListView*>(v); }

// The scrollable width as the pane holds it, which can be more than the width that is visible.
u32 ContentWidth(SView* v) {
    u32 w = 0, h = 0;
    UScrollPane::GetContentSize(Pane(v), &w, &h);
    return w;
}

// The edges each row was drawn with, read from the view's column x table as a row drawer would.
std::vector<std::vector<i32>> gEdges;
void RecordEdges(void* view, void*, u32, u32, SImagePort*, const SRect*, const SRect*) {
    // Left and right edges in pairs, one pair per column, so six values describe the three
    // columns.
    const i32* x = AsColumns(static_cast<SView*>(view))->columnXTable;
    gEdges.push_back({x[0], x[1], x[2], x[3], x[4], x[5]});
}

// Shared edges count as inside, so a rectangle equal to the outer one passes.
bool Contains(const SRect& outer, const SRect& r) {
    return r.left >= outer.left && r.top >= outer.top && r.right <= outer.right && r.bottom <= outer.bottom;
}

}  // namespace

TEST(ColumnListView, CreatorSettingsHeaderAndWidths) {
    // Without a vertical bar the pane keeps no box above it.
    struct Case { u32 paneFlags; u32 flags0, flags2; u32 sort; i32 width; u32 kept; };
    constexpr Case kCases[] = {
        {kPaneVBar, ColumnFlag::InitialSort, ColumnFlag::InitialSort, 2, 200, 0x126},   // the last marked
        {kPaneVBar | kPaneHBar, ColumnFlag::InitialSort, 0, 0, 200, 0x127},
        {0, 0, 0, 0xFFFFFFFF, 400, 0x104},   // no sort column; wider than the columns
    };
    const u32 before = LiveBlocks();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.paneFlags);
        Host host(kViewWindowShown);
        Columns cols(c.flags0, 0, c.flags2);
        SView* v = UView::NewColumnListView(0, host.view(), Rp({0, 0, c.width, 150}), kViewOptVisible, 9, c.paneFlags,
                                            ListFlag::Single, cols.specs, 3);
        EXPECT_EQ(UView::GetClassCode(v), UColumnListView::kCode);
        EXPECT_EQ(v->command, 9u);
        SColumnHeader* h = UColumnListView::HeaderOf(v);
        const u32 contentWidth = ExpectColumnPane(v, Pane(v), h, AsColumns(v)->columnXTable, c.kept, c.sort);
        // The floor kept in the list is the columns' 220 in each case, even at 400 wide, where the
        // content itself is wider.
        EXPECT_EQ(AsColumns(v)->list.minContentWidth, Columns::Total());
        EXPECT_EQ(ContentWidth(v), contentWidth);
        // Not active until the view gets the focus further down.
        EXPECT_FALSE(UListModel::IsActive(UListView::ListOf(v)));

        // Rows added after creation must reach the pane: 40 rows of 18 make it 720 high, and one
        // line step scrolls by one row.
        UListModel::InsertRows(UListView::ListOf(v), 0, nullptr, 40, 18);
        EXPECT_EQ(UScrollPane::GetLineStep(Pane(v)), 18);
        u32 w = 0, hgt = 0;
        UScrollPane::GetContentSize(Pane(v), &w, &hgt);
        EXPECT_EQ(hgt, 40u * 18u);
        EXPECT_EQ(w, contentWidth);
        // The header's width holds over a width asked for.
        UView::SetListContentWidth(v, 1000);
        // The 1000 asked for is not taken over, as the rows would then run past the header's last
        // column.
        EXPECT_EQ(ContentWidth(v), contentWidth);
        // Bounds changes keep the floor too.
        UView::SetBounds(v, Rp({0, 0, c.width - 50, 120}));
        i32 vw = 0, vh = 0;
        UScrollPane::GetVisibleSize(Pane(v), &vw, &vh);
        // The narrower view gets a new width: 220 from the columns if less is visible, else the
        // visible width.
        EXPECT_EQ(ContentWidth(v), std::max(u32(vw), Columns::Total()));

        UView::SetStateBits(v, kViewFocused, kViewFocused);
        EXPECT_TRUE(UListModel::IsActive(UListView::ListOf(v)));
        UView::DisposeView(&v);
    }
    EXPECT_EQ(LiveBlocks(), before);
}

TEST(ColumnListView, ResizingAColumnWidensTheContentAndRedrawsHeaderAndRows) {
    Host host(kViewWindowShown);
    Columns cols;
    SView* v = UView::NewColumnListView(0, host.view(), Rp({0, 0, 250, 150}), kViewOptVisible, 9, kPaneVBar | kPaneHBar,
                                        0, cols.specs, 3);
    UListModel::InsertRows(UListView::ListOf(v), 0, nullptr, 5, 18);
    SScrollPane* p = Pane(v);
    // Forgets what creation and the new rows invalidated, so the rectangles below belong to the
    // resize.
    host.invalidated.clear();
    EXPECT_TRUE(UColumnHeader::ResizeColumn(UColumnListView::HeaderOf(v), 0, 200));
    // Column 0 goes from 90 to 200, so the content grows by 110 to 330, past the 250 of the view.
    EXPECT_EQ(ContentWidth(v), Columns::Total() + 110);
    // The list's floor has to move with the header, or a later bounds change would bring back the
    // old width.
    EXPECT_EQ(AsColumns(v)->list.minContentWidth, Columns::Total() + 110);
    bool header = false, rows = false;
    for (const SRect& r : host.invalidated) {
        header |= Contains(p->topHeaderRect, r);
        // A single row is 18 high, so a rectangle over 20 means that more than one row is redrawn.
        rows |= Contains(p->contentRect, r) && r.bottom - r.top > 20;
    }
    EXPECT_TRUE(header);
    EXPECT_TRUE(rows);
    // Narrower again: back to the visible width at least.
    UColumnHeader::ResizeColumn(UColumnListView::HeaderOf(v), 0, 30);
    i32 vw = 0, vh = 0;
    UScrollPane::GetVisibleSize(p, &vw, &vh);
    // At 30, column 0 is 60 below its first width and the columns sum to 160. The pane can show
    // more than that, so its visible width takes over.
    EXPECT_EQ(ContentWidth(v), std::max(u32(vw), Columns::Total() - 60));
    UView::DisposeView(&v);
}

TEST(ColumnListView, TheHeaderPaintsTheRowsBackgroundAndLaysOutTheirColumns) {
    Host host(kViewWindowShown);
    // The flag is on the second column, so the stripe covers x 90 to 159.
    Columns cols(0, ColumnFlag::InitialSort);
    SView* v = UView::NewColumnListView(0, host.view(), Rp({0, 0, 300, 150}), kViewOptVisible, 9, kPaneVBar, 0,
                                        cols.specs, 3);
    UListModel::SetDrawRowCallback(UListView::ListOf(v), &RecordEdges, v);
    UListModel::InsertRows(UListView::ListOf(v), 0, nullptr, 3, 18);
    // The port comes back with the view drawn into it. The probes below read from it, and the test
    // disposes of it.
    SImagePort* port = DrawThreeRowsWithTheHeadersEdges(v, gEdges);
    ASSERT_EQ(gEdges.size(), 3u);

    SScrollPane* p = Pane(v);
    const i32 cx = p->contentRect.left, cy = p->contentRect.top + 100;   // below the rows
    const u32 c15 = UThemeDraw::GetThemeColor(15), c19 = UThemeDraw::GetThemeColor(19);
    // If the theme gave both numbers the same colour, the probes below could not tell the stripe
    // from the rest.
    ASSERT_NE(c15, c19);
    struct Probe { i32 x; u32 color; };
    // 89 and 90 lie on either side of the stripe's left edge, 159 and 160 on either side of its
    // right edge. 250 is past the last column, which ends at 220.
    const Probe kProbes[] = {{5, c15}, {89, c15}, {90, c19}, {159, c19}, {160, c15}, {250, c15}};
    for (const Probe& pr : kProbes) {
        SCOPED_TRACE(pr.x);
        EXPECT_EQ(UImage::GetPixel(port, cx + pr.x, cy), pr.color);
    }
    // The header strip and the box above the bar are drawn over, not left as they were.
    const SRect& strip = p->topHeaderRect;
    // Counts the pixels along one line that differ from the marker colour (1, 2, 3). A count equal
    // to the full width means no gap was left undrawn.
    u32 stripDrawn = 0, boxDrawn = 0;
    for (i32 x = strip.left; x < strip.right; ++x) stripDrawn += UImage::GetPixel(port, x, strip.top + 10) != UColor::Make(1, 2, 3);
    for (i32 x = p->vBarBoxRect.left; x < p->vBarBoxRect.right; ++x)
        boxDrawn += UImage::GetPixel(port, x, p->vBarBoxRect.top + 10) != UColor::Make(1, 2, 3);
    EXPECT_EQ(stripDrawn, u32(strip.right - strip.left));
    EXPECT_EQ(boxDrawn, u32(p->vBarBoxRect.right - p->vBarBoxRect.left));
    // The sort column's title cell looks unlike the others.
    auto cell = [&](i32 x) {   // a column of the cell right of its title
        // Takes the whole height of the strip at one x, so a difference in shading anywhere down
        // the cell counts.
        std::vector<u32> px;
        for (i32 y = strip.top; y < strip.bottom; ++y) px.push_back(UImage::GetPixel(port, strip.left + x, y));
        return px;
    };
    // 80, 150 and 210 are each 10 pixels left of their column's right edge, so the same spot of
    // the three cells is compared. Column 1 sorts and must differ; columns 0 and 2 must match.
    EXPECT_NE(cell(80), cell(150));
    EXPECT_EQ(cell(80), cell(210));
    UImage::Dispose(&port);
    UView::DisposeView(&v);
}

TEST(ColumnListView, AClickOnATitleSortsAndTheRowsKeepTheListsMouse) {
    Host host(kViewWindowShown);
    Columns cols(0, ColumnFlag::InitialSort, ColumnFlag::Unsortable);
    SView* v = UView::NewColumnListView(0, host.view(), Rp({0, 0, 300, 150}), kViewOptVisible, 9, kPaneVBar,
                                        ListFlag::Single | ListFlag::ReportChanges, cols.specs, 3);
    v->viewId = FourCC("cols");
    UView::SetStateBits(v, kViewFocused, kViewFocused);
    UListModel::InsertRows(UListView::ListOf(v), 0, nullptr, 3, 18);
    SColumnHeader* h = UColumnListView::HeaderOf(v);
    SScrollPane* p = Pane(v);
    auto click = [&](i32 x, i32 y) {
        // Both events go through the view at the same point, so it is the view that decides
        // whether the header or the list gets them.
        SInputEvent down = Mouse(kEventMouseDown, x, y), up = Mouse(kEventMouseUp, x, y);
        UView::MouseDown(v, &down);
        UView::MouseUp(v, &up);
    };
    struct Case { i32 x; u32 sort; };
    // The order matters: the first click moves the sort from column 1 to 0, the second on the
    // unsortable column must leave it at 0, and the third brings it back to 1.
    constexpr Case kCases[] = {{40, 0}, {190, 0}, {120, 1}};   // column 2 does not sort
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.x);
        click(p->topHeaderRect.left + c.x, p->topHeaderRect.top + 10);
        EXPECT_EQ(UColumnHeader::GetSortColumn(h), c.sort);
    }
    // ReportChanges is on, so a click that fell through to the rows would have left a message
    // here.
    EXPECT_TRUE(host.messages.empty()) << "header clicks are the header's notices, not the list's";
    // The column menu is placed from the header strip's screen point (the host puts the view at 1000, 2000).
    ASSERT_NE(h->getOrigin, nullptr);
    i32 dx = 0, dy = 0;
    // Called with the context stored beside it, as the header would do.
    h->getOrigin(h->getOriginContext, &dx, &dy);
    EXPECT_EQ(dx, 1000 + p->topHeaderRect.left);
    EXPECT_EQ(dy, 2000 + p->topHeaderRect.top);
    // 18 + 4 = 22 pixels down lies in the second row, which covers 18 to 35.
    click(p->contentRect.left + 30, p->contentRect.top + 18 + 4);
    EXPECT_TRUE(UListModel::IsRowSelected(UListView::ListOf(v), 1));
    ASSERT_EQ(CountCode(host.messages, 3), 1u);
    EXPECT_TRUE(v->state & kViewChanged);
    ExpectAllFrom(host.messages, v, FourCC("cols"), 9u);
    UView::DisposeView(&v);
}

TEST(ColumnListView, TypeToFindAsInThePlainList) {
    Host host(kViewWindowShown | kViewFocused);
    // The list goes into a container because the find field takes its place beside it in the
    // parent, under the shortened list.
    SContainerView* root = UContainerView::New(host.view(), Rp({0, 0, 300, 300}), kViewOptVisible);
    Columns cols;
    SView* v = UView::NewColumnListView(0, &root->header, Rp({10, 10, 290, 250}), kViewOptVisible | kAnchorBottom, 44,
                                        kPaneVBar, 0, cols.specs, 3);
    UListModel::InsertRows(UListView::ListOf(v), 0, nullptr, 30, 18);
    // Sets up the field; the first letter typed is what must bring it into view.
    UView::ShowListFindField(v);
    UView::SetFocus(v);
    SListView* l = &AsColumns(v)->list;
    ASSERT_NE(l->findField, nullptr);
    const SInputEvent a = Key(0x04, 'a');
    UView::KeyDown(v, &a);
    EXPECT_TRUE(l->findField->state & kViewVisible);
    // The list gives up 30 pixels at its bottom for the field, going from 250 to 220.
    EXPECT_EQ(v->bounds.bottom, 250 - 30);
    u32 length = 0, capacity = 0;
    const u8* text = UEditText::GetTextPtr(UTextEditView::EditOf(l->findField), &length, &capacity);
    // The text is built from pointer and length, so it does not rely on a closing zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), length), "a");
    ASSERT_EQ(CountCode(host.messages, kMessageFindChanged), 1u);
    for (const SViewMessage& m : host.messages)
        if (m.code == kMessageFindChanged) {
            EXPECT_EQ(m.command, 44u);
        }
    EXPECT_TRUE(UView::HideListFindField(v));
    // Hiding the field gives the 30 pixels back.
    EXPECT_EQ(v->bounds.bottom, 250);
    // Disposing of the container takes the list and its find field along, so v is not disposed of
    // by itself. The local pointer is there because DisposeView wants the address of one.
    SView* r = &root->header;
    UView::DisposeView(&r);
}

TEST(ColumnListView, BadColumnsAreRefusedAndNothingIsLeft) {
    ExpectBadCreationsRefused([](SView* parent, const SColumnSpec* specs, u32 count) {
        // No view is kept, as each of these creations has to fail.
        UView::NewColumnListView(0, parent, Rp({0, 0, 200, 100}), kViewOptVisible, 9, 0, 0, specs, count);
    });
    // A null view must give the same error as a view of the wrong class.
    SView* dead = nullptr;
    EXPECT_EQ(ErrorOf([&] { UColumnListView::HeaderOf(dead); }), ErrCode::InvalidObject);
    Host host(kViewWindowShown);
    SView* plain = UView::NewListView(0, host.view(), Rp({0, 0, 200, 100}), kViewOptVisible, 9, 0, 0);
    EXPECT_EQ(ErrorOf([&] { UColumnListView::HeaderOf(plain); }), ErrCode::InvalidObject);
    UView::DisposeView(&plain);
}

namespace {
// The rows the list asked about, in order of the calls; the last entry is the row under the latest
// drag point.
std::vector<u32> gTracked;
bool TrackRow(void*, u32 row, const SRect*, const SInputEvent*) {
    gTracked.push_back(row);
    // Accepts the drag on whatever row it is over, so DragEnter can succeed.
    return true;
}
}  // namespace

TEST(ColumnListView, DragsFindTheirRowBelowTheHeader) {
    Host host(kViewWindowShown);
    Columns cols;
    SView* v = UView::NewColumnListView(0, host.view(), Rp({0, 0, 300, 200}), kViewOptVisible, 9, kPaneVBar, 0,
                                        cols.specs, 3);
    UListModel::InsertRows(UListView::ListOf(v), 0, nullptr, 8, 18);
    UListModel::SetTrackRowCallback(UListView::ListOf(v), &TrackRow, nullptr);
    SScrollPane* p = Pane(v);
    // Global, so rows left from an earlier run in the same process must go first.
    gTracked.clear();
    // 2 * 18 + 5 = 41 pixels into the content is row 2, which covers 36 to 53. Were the 20 pixel
    // header counted in, 61 would give row 3.
    SInputEvent drag = Mouse(kEventDragEnter, p->contentRect.left + 10, p->contentRect.top + 2 * 18 + 5);
    EXPECT_TRUE(UView::DragEnter(v, &drag));
    EXPECT_TRUE(v->state & kViewDragOver);
    // Guards the back() calls below, which are undefined on an empty vector.
    ASSERT_FALSE(gTracked.empty());
    EXPECT_EQ(gTracked.back(), 2u);
    // The same event moves on to 5 * 18 + 1 = 91, just inside row 5, which starts at 90.
    drag.y = p->contentRect.top + 5 * 18 + 1;
    UView::DragOver(v, &drag);
    EXPECT_EQ(gTracked.back(), 5u);
    UView::DragLeave(v, &drag);
    // Leaving has to clear the bit that DragEnter set.
    EXPECT_FALSE(v->state & kViewDragOver);
    UView::DisposeView(&v);
}
