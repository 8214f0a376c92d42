// The client's one row drawer, on real pixels: the selection by state, the grid rows share, the text
// colours, cell alignment and insets, the ellipsis cut on a character, the callers' extras, and the
// column edges of a real column list view.
#include "client/core/ClientListRows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ErrorCode.h"
#include "graphics/UFontDesc.h"
#include "support/UiTestSupport.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "ui/models/UListModel.h"
#include "ui/view/classes/ColumnViewTestSupport.h"
#include "ui/view/classes/UColumnListView.h"
#include "ui/view/classes/UListView.h"

namespace {

constexpr SColor kBackground = UColor::Make(1, 2, 3);
constexpr i32 kWidth = 240, kHeight = 80;
constexpr i32 kTwoColumns[] = {0, 100, 100, 240};

SColor Theme(u32 n) { return UThemeDraw::GetThemeColor(n); }

const u8* Bytes(const char* s) { return reinterpret_cast<const u8*>(s); }
u32 Length(const char* s) { return u32(std::char_traits<char>::length(s)); }

// A port of its own, filled with a colour no theme uses.
struct Port {
    SImagePort* port = UImage::New(kWidth, kHeight);
    Port() { UImage::FillAll(port, kBackground); }
    ~Port() { UImage::Dispose(&port); }
    SColor At(i32 x, i32 y) const { return UImage::GetPixel(port, x, y); }
    // The box of the pixels of one colour inside r; empty when there are none.
    SRect Ink(const SRect& r, SColor color) const {
        SRect box = {r.right, r.bottom, r.left, r.top};
        for (i32 y = r.top; y < r.bottom; ++y)
            for (i32 x = r.left; x < r.right; ++x)
                if (At(x, y) == color) {
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                           std::max(box.bottom, y + 1)};
                }
        return box;
    }
    u32 Count(const SRect& r, SColor color) const {
        u32 n = 0;
        for (i32 y = r.top; y < r.bottom; ++y)
            for (i32 x = r.left; x < r.right; ++x) n += At(x, y) == color;
        return n;
    }
    bool Same(const Port& other, const SRect& r) const {
        for (i32 y = r.top; y < r.bottom; ++y)
            for (i32 x = r.left; x < r.right; ++x)
                if (At(x, y) != other.At(x, y)) return false;
        return true;
    }
};

// The built-in appearance draws selected and plain text alike (white); the tests tell them apart
// under a table whose selected-text colour differs.
class ClientListRows : public ::testing::Test {
protected:
    void SetUp() override {
        for (u32 i = 0; i < 221; ++i) colours_[i] = UThemeDraw::GetThemeColor(i);
        colours_[18] = UColor::Make(255, 255, 128);
        UThemeDraw::InstallSections(colours_, 221, nullptr, 0, nullptr, 0);
        const SColor used[] = {kBackground, Theme(8), Theme(16), Theme(17), Theme(18), Theme(20), Theme(186)};
        for (u32 i = 0; i < 7; ++i)
            for (u32 j = i + 1; j < 7; ++j) ASSERT_NE(used[i], used[j]) << i << " " << j;
    }
    void TearDown() override { UThemeDraw::InstallSections(nullptr, 0, nullptr, 0, nullptr, 0); }
    u32 colours_[221] = {};
};

TEST_F(ClientListRows, SelectionGridAndTextColourFollowTheState) {
    struct Case { u32 state; bool filled, framed; u32 text; };
    constexpr Case kCases[] = {
        {0x000, false, false, 16},
        {0x100, false, false, 16},   // active, not selected
        {0x001, false, true, 16},    // selected in an inactive list: framed
        {0x101, true, false, 18},    // selected in the active list: filled
        {0x10D, true, false, 18},    // a tree's node bits (expanded, expander) change nothing
    };
    const SRect r = {0, 20, kWidth, 38};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.state);
        Port p;
        const SListRow row = BeginListRow(p.port, &r, c.state, kTwoColumns, 0);
        DrawRowText(row, 0, Bytes("Wg"), 2, 0);
        DrawRowNumber(row, 1, 42, 0);
        // The grid frames the row and reaches one pixel below it, and no further.
        for (const SPoint& g : {SPoint{0, 30}, SPoint{kWidth - 1, 30}, SPoint{120, 20}, SPoint{120, 38}})
            EXPECT_EQ(p.At(g.x, g.y), Theme(20)) << g.x << "," << g.y;
        EXPECT_EQ(p.At(120, 39), kBackground);
        // The selection inside the grid: filled, or a frame 2 pixels wide.
        const SColor inside = c.filled ? Theme(17) : kBackground;
        const SColor edge = c.filled || c.framed ? Theme(17) : kBackground;
        for (const SPoint& s : {SPoint{1, 30}, SPoint{2, 30}, SPoint{kWidth - 2, 30}, SPoint{kWidth - 3, 30},
                                SPoint{120, 21}, SPoint{120, 22}, SPoint{120, 36}, SPoint{120, 37}})
            EXPECT_EQ(p.At(s.x, s.y), edge) << s.x << "," << s.y;
        for (const SPoint& s : {SPoint{3, 30}, SPoint{kWidth - 4, 30}, SPoint{120, 23}, SPoint{120, 35}})
            EXPECT_EQ(p.At(s.x, s.y), inside) << s.x << "," << s.y;
        // Both cells' text in the state's colour, none in the other.
        const u32 other = c.text == 16 ? 18 : 16;
        for (const SRect cell : {SRect{3, 23, 97, 36}, SRect{103, 23, 237, 36}}) {
            EXPECT_GT(p.Count(cell, Theme(c.text)), 0u);
            EXPECT_EQ(p.Count(cell, Theme(other)), 0u);
        }
    }
}

// A list model's rows drawn by it: one grid line between neighbours, the closing line under the
// last, and a selected row's fill that leaves its neighbours' lines alone in either drawing order.
void DrawByModel(void* context, void*, u32, u32 state, SImagePort* port, const SRect* r, const SRect*) {
    const SListRow row = BeginListRow(port, r, state, static_cast<const i32*>(context), 0);
    DrawRowText(row, 0, Bytes("x"), 1, 0);
}

TEST_F(ClientListRows, NeighbouringRowsShareOneGridLine) {
    Port p;
    const SRect bounds = {0, 0, kWidth, kHeight};
    SListModel* m = UListModel::New(&bounds, ListFlag::ClosingLine);
    UListModel::InsertRows(m, 0, nullptr, 3, 18);
    UListModel::SetDrawRowCallback(m, &DrawByModel, const_cast<i32*>(kTwoColumns));
    UListModel::SelectOnlyRow(m, 1);
    EXPECT_EQ(UListModel::GetContentHeight(m), 55u);
    const SRect all = {0, 0, kWidth, kHeight};
    UListModel::Draw(m, p.port, &all);
    std::vector<i32> lines;
    for (i32 y = 0; y < kHeight; ++y)
        if (p.At(150, y) == Theme(20)) lines.push_back(y);
    EXPECT_EQ(lines, (std::vector<i32>{0, 18, 36, 54}));
    EXPECT_EQ(p.At(150, 19), Theme(17));
    EXPECT_EQ(p.At(150, 35), Theme(17));
    // The row above drawn again (a redraw of one row) keeps the selected row's fill and its line.
    const SRect first = {0, 0, kWidth, 18};
    UListModel::DrawRowNow(m, 0, p.port, &first, &first);
    EXPECT_EQ(p.At(150, 18), Theme(20));
    EXPECT_EQ(p.At(150, 19), Theme(17));
    UListModel::Dispose(&m);
}

TEST_F(ClientListRows, CellsAlignInsideTheirEdges) {
    // Each text lands where the toolkit's own text drawing puts it in the box the rule gives:
    // 6 pixels (or the caller's inset) in from the cell's edge, the row's height.
    struct Case { const char* text; u32 column; u32 flags; SRect box; u32 align; SRect row; };
    const Case kCases[] = {
        {"Name", 0, 0, {6, 20, 100, 38}, 0, {0, 20, kWidth, 38}},
        {"1234", 1, kCellRight, {100, 20, kWidth - 6, 38}, UImage::kTextRight, {0, 20, kWidth, 38}},
        {"Login", 0, CellInset(13), {13, 20, 100, 38}, 0, {0, 20, kWidth, 38}},
        {"Title", 1, kCellCentre, {106, 20, kWidth - 6, 38}, UImage::kTextCenter, {0, 20, kWidth, 38}},
        {"Node", 0, 0, {46, 20, 100, 38}, 0, {40, 20, kWidth, 38}},   // a tree row starts at its indent
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        Port drawn, expected;
        DrawRowText(BeginListRow(drawn.port, &c.row, 0, kTwoColumns, 0), c.column, Bytes(c.text), Length(c.text),
                    c.flags);
        UImage::SetPenThemeColor(expected.port, 16);
        UImage::DrawText(expected.port, 0, &c.box, Bytes(c.text), Length(c.text), c.align | UImage::kTextMiddle);
        const SRect all = {0, 0, kWidth, kHeight};
        const SRect ink = drawn.Ink(all, Theme(16)), want = expected.Ink(all, Theme(16));
        ASSERT_LT(want.left, want.right);
        EXPECT_TRUE(ink.left == want.left && ink.top == want.top && ink.right == want.right &&
                    ink.bottom == want.bottom)
            << ink.left << "," << ink.top << " " << ink.right << "," << ink.bottom << " want " << want.left << ","
            << want.top << " " << want.right << "," << want.bottom;
        EXPECT_EQ(drawn.Count(all, Theme(16)), expected.Count(all, Theme(16)));
    }
}

TEST_F(ClientListRows, TextIsCentredVertically) {
    i32 inkTop[2] = {};
    const i32 heights[2] = {18, 30};
    for (u32 i = 0; i < 2; ++i) {
        Port p;
        const SRect r = {0, 10, kWidth, 10 + heights[i]};
        DrawRowText(BeginListRow(p.port, &r, 0, nullptr, 0), 0, Bytes("Hg"), 2, 0);
        inkTop[i] = p.Ink({0, 11, kWidth, r.bottom}, Theme(16)).top;
    }
    EXPECT_EQ(inkTop[1] - inkTop[0], (30 - 18) / 2);
}

TEST_F(ClientListRows, LongTextIsCutOnACharacterWithAnEllipsis) {
    // Two-byte characters: a cut inside one would draw a broken glyph, and a different picture.
    const std::string text = "A\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                             "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    const std::string ellipsis = "\xE2\x80\xA6";
    constexpr i32 kNarrow[] = {0, 60, 60, 240};
    const i32 room = 60 - 6;
    // The longest run of whole characters that leaves room for the ellipsis.
    u32 keep = 1;
    for (u32 n = 1; n <= text.size(); n += 2) {
        const u32 w = UFontDesc::MeasureText(0, Bytes(text.c_str()), n) +
                      UFontDesc::MeasureText(0, Bytes(ellipsis.c_str()), 3);
        if (i32(w) > room) break;
        keep = n;
    }
    ASSERT_LT(keep, text.size());
    const SRect r = {0, 20, kWidth, 38};
    Port drawn, expected;
    DrawRowText(BeginListRow(drawn.port, &r, 0, kNarrow, 0), 0, Bytes(text.c_str()), u32(text.size()), 0);
    BeginListRow(expected.port, &r, 0, kNarrow, 0);
    const std::string cut = text.substr(0, keep) + ellipsis;
    const SRect at = {6, 20, 60, 38};
    UImage::SetPenThemeColor(expected.port, 16);
    UImage::DrawText(expected.port, 0, &at, Bytes(cut.c_str()), u32(cut.size()), UImage::kTextMiddle);
    EXPECT_TRUE(drawn.Same(expected, {0, 0, kWidth, kHeight}));
    // Nothing spills into the next column.
    EXPECT_EQ(drawn.Count({60, 21, kWidth - 1, 38}, kBackground), u32((kWidth - 61) * 17));
}

TEST_F(ClientListRows, HiddenColumnsAndEmptyTextsDrawNothing) {
    constexpr i32 kFirstHidden[] = {0, 0, 100, 240};
    const SRect r = {0, 20, kWidth, 38};
    Port p;
    const SListRow row = BeginListRow(p.port, &r, 0, kFirstHidden, 0);
    SRect cell;
    EXPECT_FALSE(GetRowCell(row, 0, &cell));
    DrawRowText(row, 0, Bytes("hidden"), 6, 0);
    DrawRowText(row, 1, Bytes(""), 0, 0);
    DrawRowText(row, 1, nullptr, 5, 0);
    EXPECT_EQ(p.Count({1, 21, kWidth - 1, 38}, kBackground), u32((kWidth - 2) * 17));
    // Without columns the row is the one cell.
    const SListRow single = BeginListRow(p.port, &r, 0, nullptr, 0);
    EXPECT_TRUE(GetRowCell(single, 0, &cell));
    EXPECT_EQ(cell.right, kWidth);
    EXPECT_FALSE(GetRowCell(single, 1, &cell));
}

TEST_F(ClientListRows, CallersExtrasStayInTheirPlace) {
    const SRect r = {0, 20, kWidth, 38};
    const SColor red = UColor::Make(255, 0, 0);
    for (u32 state : {0u, 0x101u}) {
        SCOPED_TRACE(state);
        Port p;
        const SListRow row = BeginListRow(p.port, &r, state, kTwoColumns, 0, 8);
        // A label colour holds unless the row is selected in an active list.
        DrawRowText(row, 0, Bytes("Label"), 5, CellInset(13) | CellColor(186));
        const u32 wanted = state ? 18 : 186;
        EXPECT_GT(p.Count({13, 21, 100, 38}, Theme(wanted)), 0u);
        EXPECT_EQ(p.Count({13, 21, 100, 38}, Theme(state ? 186 : 18)), 0u);
        // A swatch from x0 + 1 to x0 + 8, under the grid line; the selection starts right of it.
        FillRowStrip(row, 0, 1, 8, red);
        EXPECT_EQ(p.Ink({0, 0, kWidth, kHeight}, red).left, 1);
        EXPECT_EQ(p.Ink({0, 0, kWidth, kHeight}, red).right, 8);
        EXPECT_EQ(p.Ink({0, 0, kWidth, kHeight}, red).top, 21);
        EXPECT_EQ(p.Ink({0, 0, kWidth, kHeight}, red).bottom, 38);
        EXPECT_EQ(p.At(4, 20), Theme(20));
        EXPECT_EQ(p.At(8, 30), state ? Theme(17) : kBackground);
        // A deleted entry's line through the middle, 9 pixels below the top of an 18-pixel row.
        StrikeRow(row);
        EXPECT_EQ(p.At(150, 29), Theme(8));
        EXPECT_NE(p.At(150, 28), Theme(8));
    }
    // A progress bar 4 pixels inside its cell, and a picture in its box.
    Port p;
    const SListRow row = BeginListRow(p.port, &r, 0, kTwoColumns, 0);
    DrawRowProgress(row, 1, 50, 100);
    const SRect cellInside = {101, 21, kWidth - 1, 38};
    EXPECT_LT(p.Count(cellInside, kBackground), u32(cellInside.right - cellInside.left) * 17);
    EXPECT_EQ(p.Count({101, 21, 104, 38}, kBackground), 3u * 17);
    EXPECT_EQ(p.Count({kWidth - 4, 21, kWidth - 1, 38}, kBackground), 3u * 17);
    DrawRowPicture(row, 0, 92, CellInset(4));
    u32 left = 100, right = 0, marked = 0;
    for (i32 y = 21; y < 38; ++y)
        for (i32 x = 1; x < 100; ++x)
            if (p.At(x, y) != kBackground) {
                left = std::min<u32>(left, u32(x));
                right = std::max<u32>(right, u32(x) + 1);
                ++marked;
            }
    EXPECT_GT(marked, 0u);
    EXPECT_GE(left, 4u);
    EXPECT_LE(right, 4u + 16);
}

// A real column list: the drawer reads the edges the header laid out just before the rows.
struct Seen {
    std::vector<SRect> rows;
    std::vector<SPoint> origins;
};
Seen gSeen;
void DrawSizeColumn(void* view, void*, u32, u32 state, SImagePort* port, const SRect* r, const SRect*) {
    const SListRow row = BeginListRow(port, r, state, GetColumnEdges(view), 0);
    DrawRowText(row, 1, Bytes("Size"), 4, 0);
    SPoint origin;
    UImage::GetOrigin(port, &origin);
    gSeen.rows.push_back(*r);
    gSeen.origins.push_back(origin);
}

TEST_F(ClientListRows, ColumnEdgesComeFromTheColumnListView) {
    using namespace ZqwViewTest;
    Host host(kViewWindowShown);
    Columns cols;
    SView* v = UView::NewColumnListView(0, host.view(), Rp({0, 0, 300, 150}), kViewOptVisible, 9, kPaneVBar,
                                        ListFlag::ClosingLine, cols.specs, 3);
    SListModel* m = UListView::ListOf(v);
    UListModel::InsertRows(m, 0, nullptr, 2, 18);
    UListModel::SetDrawRowCallback(m, &DrawSizeColumn, v);
    SImagePort* port = UImage::New(300, 150);
    UImage::FillAll(port, kBackground);
    gSeen = {};
    const SRect all = {0, 0, 300, 150};
    UView::Draw(v, port, &all, 0);
    ASSERT_EQ(gSeen.rows.size(), 2u);
    for (u32 i = 0; i < 2; ++i) {
        // The "Size" column lies from 90 to 160 of the list: its text starts 6 in.
        const i32 x0 = gSeen.origins[i].x + 90, y0 = gSeen.origins[i].y + gSeen.rows[i].top;
        i32 first = 1000;
        for (i32 y = y0 + 1; y < y0 + 18; ++y)
            for (i32 x = x0; x < x0 + 70; ++x)
                if (UImage::GetPixel(port, x, y) == Theme(16)) first = std::min(first, x);
        EXPECT_GE(first, x0 + 6);
        EXPECT_LE(first, x0 + 8);
    }
    UImage::Dispose(&port);
    // Anything but a column list or column tree is refused.
    SView* plain = UView::NewListView(0, host.view(), Rp({0, 0, 100, 100}), kViewOptVisible, 9, 0, 0);
    EXPECT_EQ(ErrorCodeOf([&] { GetColumnEdges(plain); }), ErrCode::InvalidObject);
    EXPECT_EQ(ErrorCodeOf([&] { GetColumnEdges(nullptr); }), ErrCode::InvalidObject);
    UView::DisposeView(&plain);
    UView::DisposeView(&v);
}

// A list as a user sees it, for a person to judge: plain rows, a selection in an active and in an
// inactive list, a label colour, a swatch, a struck row, a number column, a cut text, a bar.
TEST_F(ClientListRows, ScreenshotOfTypicalRows) {
    UThemeDraw::InstallSections(nullptr, 0, nullptr, 0, nullptr, 0);
    constexpr i32 kColumns[] = {0, 120, 120, 170, 170, 320};
    SImagePort* port = UImage::New(320, 8 * 18 + 1);
    const SRect all = {0, 0, 320, 8 * 18 + 1};
    UThemeDraw::FillThemeColor(port, &all, 15);
    struct Row { u32 state; const char* name; u64 count; const char* text; bool swatch, strike, bar; u32 colour; };
    const Row kRows[] = {
        {0, "Alpha", 3, "Plain row", false, false, false, 0},
        {0x101, "Beta", 12, "Selected, list active", false, false, false, 0},
        {0x001, "Gamma", 7, "Selected, list inactive", false, false, false, 0},
        {0, "Delta", 1024, "Label colour 186", false, false, false, 186},
        {0, "Epsilon", 5, "Swatch and struck", true, true, false, 0},
        {0x101, "Zeta", 99, "Swatch, selected", true, false, false, 0},
        {0, "An overlong name that cannot fit", 65535, "A description far too long for its column here", false,
         false, false, 0},
        {0, "Progress", 50, "", false, false, true, 0},
    };
    for (u32 i = 0; i < 8; ++i) {
        const Row& r = kRows[i];
        const SRect rect = {0, i32(i) * 18, 320, i32(i) * 18 + 18};
        const SListRow row = BeginListRow(port, &rect, r.state, kColumns, 0, r.swatch ? 8 : 1);
        if (r.swatch) FillRowStrip(row, 0, 1, 8, UColor::Make(0, 160, 255));
        DrawRowText(row, 0, Bytes(r.name), Length(r.name), (r.swatch ? CellInset(13) : 0) | CellColor(r.colour));
        DrawRowNumber(row, 1, r.count, 0);
        if (r.bar) DrawRowProgress(row, 2, 50, 100);
        else DrawRowText(row, 2, Bytes(r.text), Length(r.text), 0);
        if (r.strike) StrikeRow(row);
    }
    EXPECT_TRUE(ZqwUiTest::WritePortScreenshot("client-list-rows.png", port, 320, 8 * 18 + 1));
    UImage::Dispose(&port);
}

}  // namespace
