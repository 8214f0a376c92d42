/*
 * Draws privilege rows into small off-screen images and compares them with check boxes drawn
 * alone, then clicks rows and looks at the maps behind them. Maps gives direct access to the
 * view's state, so a test can set bits, draw a row and check the pixels without going through a
 * click. Text is checked by counting pixels of the two theme colours used for on and off, not by
 * its shape.
 */
#include "client/admin/PrivilegeListView.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ErrorCode.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "ui/models/UListModel.h"
#include "ui/view/ViewTestSupport.h"

namespace {

using ZqwViewTest::Host;
using ZqwViewTest::Mouse;

// Every image starts with this fill, so columns that neither drawing touches compare as equal.
constexpr SColor kBackground = UColor::Make(1, 2, 3);
constexpr i32 kWidth = 300;
constexpr SRect kRow = {0, 0, kWidth, 20};

struct Port {
    SImagePort* port = UImage::New(kWidth, 20);
    Port() { UImage::FillAll(port, kBackground); }
    ~Port() { UImage::Dispose(&port); }
    SColor At(i32 x, i32 y) const { return UImage::GetPixel(port, x, y); }
    u32 Count(i32 left, i32 right, SColor color) const {
        u32 n = 0;
        for (i32 y = 0; y < 20; ++y)
            for (i32 x = left; x < right; ++x) n += At(x, y) == color;
        return n;
    }
    bool Same(const Port& other, i32 left, i32 right) const {
        for (i32 y = 0; y < 20; ++y)
            for (i32 x = left; x < right; ++x)
                if (At(x, y) != other.At(x, y)) return false;
        return true;
    }
};

// A check box as the row must show it, drawn alone.
Port Box(i32 left, i32 right, u32 state) {
    Port p;
    const SRect r = {left, 0, right, 20};
    const SThemeLabelInfo info = {state, 0, nullptr, 0, 0};
    UThemeDraw::DrawCheckBox(p.port, &r, &info);
    return p;
}

struct PrivilegeList : ::testing::Test {
    Host host;
    SView* view = nullptr;
    void SetUp() override {
        const SRect r = {0, 0, kWidth, 200};
        view = CreatePrivilegeListView(host.view(), &r, kViewOptVisible);
    }
    void TearDown() override {
        UListView::Dispose(view);
        UView::DisposeView(&view);
    }
    SPrivilegeMaps& Maps() { return *PrivilegeMapsOf(view); }
    SListModel* List() { return UListView::ListOf(view); }
    Port Draw(u32 row) {
        Port p;
        // Each row is drawn at the top of its own image whatever its number, so the expected box
        // positions are the same for all rows.
        DrawPrivilegeRow(view, nullptr, row, 0, p.port, &kRow, &kRow);
        return p;
    }
    void Click(u32 part, u32 kind, u32 row) {
        // The point is the middle of the row at 20 pixels a row: row 1 gives y 30, and row 60
        // gives 1210, below the 58 rows.
        SInputEvent e = Mouse(kind, 40, i32(row * 20 + 10));
        ClickPrivilegeRow(view, part, kind, &e);
    }
};

TEST_F(PrivilegeList, FiftyEightItemlessRowsOfTwentyPixelsAndZeroMaps) {
    EXPECT_EQ(UListModel::GetRowCount(List()), kPrivilegeRowCount);
    EXPECT_EQ(UListModel::GetRowHeight(List()), kPrivilegeRowHeight);
    EXPECT_EQ(UListModel::GetItem(List(), 0), nullptr);
    EXPECT_EQ(view->viewClass, UListView::GetClass());
    const SPrivilegeMaps zero{};
    EXPECT_EQ(std::memcmp(&Maps(), &zero, sizeof zero), 0);
    Host other;
    const SRect r = {0, 0, 100, 100};
    // An ordinary list view holds no privilege maps, so asking for them must raise instead of
    // reading foreign data.
    SView* plain = UView::NewListView(0, other.view(), &r, 0, 0, 0, 0);
    EXPECT_EQ(ErrorCodeOf([&] { PrivilegeMapsOf(plain); }), ErrCode::InvalidObject);
    UListView::Dispose(plain);
    UView::DisposeView(&plain);
}

TEST_F(PrivilegeList, ClassModeShowsTheClassBitInItsBoxAndTextColour) {
    Maps().classMode = 1;
    const u32 row = 1;   // "Can Download Files/Folders"
    // Class mode has one box, at 10 to 24, with the text after it. The text takes colour 7 while
    // the bit is off and 5 once it is on, and the other colour must be absent.
    Port off = Draw(row);
    EXPECT_TRUE(off.Same(Box(10, 24, 0), 0, 30));
    EXPECT_GT(off.Count(35, kWidth, UThemeDraw::GetThemeColor(7)), 0u);
    EXPECT_EQ(off.Count(35, kWidth, UThemeDraw::GetThemeColor(5)), 0u);
    Click(kPartContent, kEventMouseDown, row);
    EXPECT_TRUE(TestMapBit(Maps().classMap.bytes, 10));
    Port on = Draw(row);
    EXPECT_TRUE(on.Same(Box(10, 24, 8), 0, 30));
    EXPECT_GT(on.Count(35, kWidth, UThemeDraw::GetThemeColor(5)), 0u);
    EXPECT_EQ(on.Count(35, kWidth, UThemeDraw::GetThemeColor(7)), 0u);
}

TEST_F(PrivilegeList, AccountModeShowsTheStateTheClassBitAndTheEffectiveValue) {
    struct Case {
        bool override, own, classBit;
        u32 first;       // state of the first box
        u32 textColor;   // on or off
    };
    // Without an override the first box has state 16 and the text colour follows the class bit.
    // With one, the own bit decides both: the third case is granted although the class bit is off,
    // and the fourth is denied although it is on.
    constexpr Case kCases[] = {
        {false, false, false, 16, 7}, {false, true, true, 16, 5}, {true, true, false, 8, 5}, {true, false, true, 0, 7},
    };
    // The three states look different, so the comparisons below tell them apart.
    ASSERT_FALSE(Box(10, 24, 0).Same(Box(10, 24, 8), 0, 30));
    ASSERT_FALSE(Box(10, 24, 0).Same(Box(10, 24, 16), 0, 30));
    ASSERT_FALSE(Box(10, 24, 8).Same(Box(10, 24, 16), 0, 30));
    ASSERT_FALSE(Box(30, 44, 2).Same(Box(30, 44, 10), 27, 50));
    const u32 row = 2, bit = kPrivilegeTable[row].bit;
    for (const Case& c : kCases) {
        Maps() = SPrivilegeMaps{};
        SetMapBit(Maps().override.bytes, bit, c.override);
        SetMapBit(Maps().own.bytes, bit, c.own);
        SetMapBit(Maps().classMap.bytes, bit, c.classBit);
        Port p = Draw(row);
        // Column 27 lies in the gap between the two boxes, so each comparison covers one box only.
        EXPECT_TRUE(p.Same(Box(10, 24, c.first), 0, 27));
        EXPECT_TRUE(p.Same(Box(30, 44, 2 | (c.classBit ? 8 : 0)), 27, 50));
        const u32 other = c.textColor == 5 ? 7 : 5;
        EXPECT_GT(p.Count(54, kWidth, UThemeDraw::GetThemeColor(c.textColor)), 0u);
        EXPECT_EQ(p.Count(54, kWidth, UThemeDraw::GetThemeColor(other)), 0u);
        EXPECT_EQ(p.Count(44, 54, UThemeDraw::GetThemeColor(c.textColor)), 0u);   // the text starts at 54
    }
}

TEST_F(PrivilegeList, HeadingsDrawSeparatorsAroundTheirText) {
    Port p = Draw(0);   // "File System"
    Port bare;
    // Headings have no box: something is drawn between 5 and 30, and the first 5 columns stay
    // bare.
    EXPECT_FALSE(p.Same(bare, 5, 30));                     // the first separator
    EXPECT_TRUE(p.Same(bare, 0, 5));
    EXPECT_GT(p.Count(35, 100, UThemeDraw::GetThemeColor(5)), 0u);
    EXPECT_FALSE(p.Same(bare, 150, kWidth - 5));           // the second one, to the right edge less 5
    EXPECT_TRUE(p.Same(bare, kWidth - 5, kWidth));
}

TEST_F(PrivilegeList, OnlyMouseDownsOnPrivilegeRowsChangeAndRedrawThem) {
    // Creating the view may already have asked for redraws; clearing them leaves only what the
    // clicks cause.
    host.invalidated.clear();
    for (u32 row : {0u, 16u, 49u}) Click(kPartContent, kEventMouseDown, row);   // headings
    Click(kPartContent, kEventMouseDown, 60);                                   // below the last row
    Click(kPartVBar, kEventMouseDown, 1);
    Click(kPartContent, kEventMouseUp, 1);
    const SPrivilegeMaps zero{};
    EXPECT_EQ(std::memcmp(&Maps(), &zero, sizeof zero), 0);
    EXPECT_TRUE(host.invalidated.empty());
    Click(kPartContent, kEventMouseDown, 1);   // account mode: as class -> granted
    EXPECT_EQ(GetPrivilegeState(Maps(), 10), EPrivilegeState::Granted);
    EXPECT_FALSE(host.invalidated.empty());
    // A click changes the privilege but does not select its row.
    EXPECT_EQ(UListModel::GetSelectedCount(List()), 0u);
}

}  // namespace
