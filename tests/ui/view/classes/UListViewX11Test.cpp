// The list view on a real X server: type-to-find in a list of 10,000 names (the field's pixels, the
// shorter list, code 12 per change, Escape), and the model flags behind codes 3 and 5.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/UString.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UWindowInput.h"
#include "ui/models/UEditText.h"
#include "ui/models/UListModel.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/UContainerView.h"
#include "ui/view/UViewWindow.h"
#include "ui/view/ViewTestSupport.h"
#include "ui/view/ViewX11Support.h"
#include "ui/view/classes/UListView.h"
#include "ui/view/classes/UTextEditView.h"

using namespace ZqwViewX11;

namespace {

// DrawName indexes this list by row number without a bounds check, and the rows themselves are
// inserted with null data. Each test must therefore fill it with at least as many names as it
// inserts rows, before the window is shown.
std::vector<std::string> gNames;

// Draws one row from its number and state alone. The background is filled first because the text
// is drawn over it. The two context pointers and the last rectangle are not used, which is why the
// tests can register the callback with a null context.
void DrawName(void*, void*, u32 row, u32 state, SImagePort* port, const SRect* r, const SRect*) {
    const bool selected = state & kRowSelected;
    UImage::FillRectColor(port, r, selected ? UColor::Make(0x30, 0x50, 0x90) : UColor::Make(0xff, 0xff, 0xff));
    UImage::SetPenColor(port, selected ? UColor::Make(0xff, 0xff, 0xff) : UColor::Make(0x20, 0x20, 0x20));
    const SRect text = {r->left + 6, r->top, r->right - 4, r->bottom};
    const std::string& n = gNames[row];
    UImage::DrawText(port, 0, &text, reinterpret_cast<const u8*>(n.data()), u32(n.size()), UImage::kTextMiddle);
}

class ListViewX11Test : public WindowedViewX11Test {};

// Reads the text straight from the edit model behind the find field, so a check does not depend on
// what has been painted. The cast is unchecked: the argument must be a list view whose find field
// has been made. The string is built from the returned length, not from a terminator.
std::string FindText(SView* list) {
    u32 length = 0, capacity = 0;
    const u8* p =
        UEditText::GetTextPtr(UTextEditView::EditOf(reinterpret_cast<SListView*>(list)->findField), &length, &capacity);
    return std::string(reinterpret_cast<const char*>(p), length);
}

}  // namespace

TEST_F(ListViewX11Test, TypeToFindInTenThousandNames) {
    gNames.clear();
    char name[32];
    for (u32 i = 0; i < 10000; ++i) {
        // The first letter changes fastest: row 0 is "aaa name 00000", row 26 "aba name 00026" and
        // row 27 "bba name 00027". The typed "ab" therefore begins 15 names, from row 26 to row
        // 9490 in steps of 676.
        std::snprintf(name, sizeof name, "%c%c%c name %05u", 'a' + i % 26, 'a' + (i / 26) % 26, 'a' + (i / 676) % 26, i);
        gNames.push_back(name);
    }
    SView* root = Open(260, 300, "Names");
    // The command 77 comes back in the find messages checked below. The bottom edge at 290 is the
    // reference for the later bounds checks.
    SView* list = UView::NewListView(0, root, ZqwViewTest::Rp({10, 10, 250, 290}), kViewOptVisible | kAnchorBottom, 77,
                                     kPaneVBar, ListFlag::Single);
    SListModel* m = UListView::ListOf(list);
    UListModel::SetDrawRowCallback(m, &DrawName, nullptr);
    UListModel::InsertRows(m, 0, nullptr, 10000, 18);
    UView::ShowListFindField(list);
    Show();
    UView::SetFocus(list);
    // The condition is never true, so this is a plain wait that lets the window finish painting.
    // The reference picture has to be taken before the first key is typed.
    Until([] { return false; }, 2);
    XwdImage before;
    ASSERT_TRUE(ReadXwd(Platform()->xWindow, &before));
    EXPECT_TRUE(WriteScreenshot("list-view-names.png", before));

    Run("type --delay 60 ab");
    // Keys reach the window asynchronously, so the test waits for the text itself. On a timeout
    // the message shows what had arrived.
    ASSERT_TRUE(Until([&] { return FindText(list) == "ab"; })) << FindText(list);
    Until([] { return false; }, 3);
    SView* field = reinterpret_cast<SListView*>(list)->findField;
    EXPECT_TRUE(field->state & kViewVisible);
    // The list gives up 30 pixels at its bottom. The field takes the last 26 of them, 264 to 290,
    // which leaves a gap of 4 between the two.
    EXPECT_EQ(list->bounds.bottom, 290 - 30);
    EXPECT_EQ(field->bounds.top, 290 - 26);
    EXPECT_EQ(field->bounds.bottom, 290);
    EXPECT_EQ(CountWindowMessages(kMessageFindChanged), 2u) << "one per change";
    for (const SViewMessage& msg : WindowMessages())
        if (msg.code == kMessageFindChanged) {
            EXPECT_EQ(msg.command, 77u);
        }
    XwdImage open;
    ASSERT_TRUE(ReadXwd(Platform()->xWindow, &open));
    EXPECT_TRUE(WriteScreenshot("list-view-find-field.png", open));
    // The field's 26 rows now differ from the list that stood there; above them the rows are the same.
    const i32 ml = Platform()->marginLeft, mt = Platform()->marginTop;
    // Counts rows with at least one changed pixel, and the inner loop stops at the first one. The
    // margins turn view coordinates into positions in the window's picture. Asking for 20 of the
    // 26 rows leaves room for a few that happen to look the same in both pictures.
    u32 changedRows = 0;
    for (i32 y = 264; y < 290; ++y) {
        bool differs = false;
        for (i32 x = 12; x < 248 && !differs; ++x) differs = before.At(x + ml, y + mt) != open.At(x + ml, y + mt);
        changedRows += differs;
    }
    EXPECT_GE(changedRows, 20u);
    EXPECT_EQ(before.At(100 + ml, 40 + mt), open.At(100 + ml, 40 + mt));

    Run("key Escape");
    ASSERT_TRUE(Until([&] { return !(field->state & kViewVisible); }));
    EXPECT_EQ(list->bounds.bottom, 290);
    // The messages are not cleared after typing, so this is the two from "a" and "b" plus one more
    // for Escape. Closing the field counts as a change too.
    EXPECT_EQ(CountWindowMessages(kMessageFindChanged), 3u);
    // Focus must be on the list once the field is gone, so that further keys have a visible
    // target.
    EXPECT_TRUE(list->state & kViewFocused);
}

TEST_F(ListViewX11Test, SelectionAndDoubleClickCodesFollowTheModelFlags) {
    gNames.assign(20, "row");
    // Code 3 is compared as an exact count, code 5 only as present or absent.
    struct Case { u32 flags; u32 threes; bool fives; };
    const Case kCases[] = {
        {ListFlag::Single | ListFlag::ReportChanges, 1, false},
        {ListFlag::Single, 0, false},
        {ListFlag::Single | ListFlag::ReportDouble, 0, true},
    };
    i32 y = 30;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.flags);
        StoppedClock::now += 5000;   // no press of the case before counts towards this one's clicks
        // A step of 36 is two rows of 18. The cases press at y 66, 102 and 138, all inside the
        // list's 10 to 190.
        y += 36;                     // nor does a press at the same place
        SView* root = Open(200, 200, "Rows");
        SView* list = UView::NewListView(0, root, ZqwViewTest::Rp({10, 10, 190, 190}), kViewOptVisible, 5, kPaneVBar,
                                         c.flags);
        UListModel::SetDrawRowCallback(UListView::ListOf(list), &DrawName, nullptr);
        UListModel::InsertRows(UListView::ListOf(list), 0, nullptr, 20, 18);
        Show();
        // Drops whatever opening and showing the window produced, so the counts below belong to
        // this case's clicks alone.
        WindowMessages().clear();
        // Both clicks hit the same row. The second one finds it already selected, so even with
        // ReportChanges only one code 3 is expected.
        Run("mousemove " + At(Platform(), 60, y) + " click --repeat 2 --delay 100 1");
        ASSERT_TRUE(Until([&] { return UListModel::GetSelectedCount(UListView::ListOf(list)) == 1; }));
        // The selection is already there after the first click. The extra wait gives the second
        // click and its messages time to arrive before they are counted, which matters most where
        // none are expected.
        Until([] { return false; }, 3);
        EXPECT_EQ(CountWindowMessages(3), c.threes);
        EXPECT_EQ(CountWindowMessages(5) > 0, c.fives);
        // Each case opens a window of its own, so this one has to go before the next round.
        UView::DisposeWindow(&window_);
    }
}

TEST_F(ListViewX11Test, AFrameLessListsFindFieldSitsInItsGroupBox) {
    gNames.assign(40, "a name");
    SView* root = Open(260, 300, "Names");
    // A list without a frame of its own gets the box around its field.
    SView* list = UView::NewListView(0, root, ZqwViewTest::Rp({10, 10, 250, 290}), kViewOptVisible | kAnchorBottom, 78,
                                     kPaneVBar | kPaneNoFrame, ListFlag::Single);
    UListModel::SetDrawRowCallback(UListView::ListOf(list), &DrawName, nullptr);
    UListModel::InsertRows(UListView::ListOf(list), 0, nullptr, 40, 18);
    // The box exists as soon as this call returns, but it stays hidden until something is typed.
    // That is why it can be checked before the window is shown.
    UView::ShowListFindField(list);
    SView* box = reinterpret_cast<SListView*>(list)->findBox;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(UView::GetClassCode(box), FourCC("BOX!"));
    EXPECT_FALSE(box->state & kViewVisible);
    Show();
    UView::SetFocus(list);
    Until([] { return false; }, 2);
    Run("type --delay 60 a");
    ASSERT_TRUE(Until([&] { return FindText(list) == "a"; })) << FindText(list);
    Until([] { return false; }, 3);
    EXPECT_TRUE(box->state & kViewVisible);
    // With the box the list gives up 33 pixels instead of 30: 290 - 33 = 257, exactly where the
    // box begins. The box reaches one pixel past the list's original rectangle on the left, right
    // and bottom.
    EXPECT_EQ(list->bounds.bottom, 290 - 33);
    EXPECT_TRUE(ZqwViewTest::SameRect(box->bounds, {9, 257, 251, 291}));
    XwdImage shot;
    ASSERT_TRUE(ReadXwd(Platform()->xWindow, &shot));
    EXPECT_TRUE(WriteScreenshot("list-view-find-box.png", shot));
    // The box's look: an outer ring in colour 4, a ring of 1 (top, left) and 3 (bottom, right), filled
    // with 2 up to the field.
    auto rgb = [](u32 n) { return Rgb(UThemeDraw::GetThemeColor(n)); };
    struct Probe { i32 x, y; u32 color; };
    // Right and bottom edges are exclusive, so the box {9, 257, 251, 291} has its outermost pixels
    // at x 250 and y 290. The side probes run along y 274 and the top and bottom probes along x
    // 130, each halfway along its edge and away from the corners.
    const Probe kProbes[] = {
        {9, 274, 4},   {10, 274, 1},  {11, 274, 2},  {12, 274, 2},    // left edge
        {250, 274, 4}, {249, 274, 3}, {248, 274, 2}, {247, 274, 2},   // right edge
        {130, 257, 4}, {130, 258, 1}, {130, 259, 2}, {130, 260, 2},   // top edge
        {130, 290, 4}, {130, 289, 3}, {130, 288, 2},                  // bottom edge
    };
    for (const Probe& p : kProbes) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(Pixel(Platform(), p.x, p.y), rgb(p.color));
    }
    Run("key Escape");
    // Escape must hide the box as well as the field, and the list then gets its full height back.
    ASSERT_TRUE(Until([&] { return !(box->state & kViewVisible); }));
    EXPECT_EQ(list->bounds.bottom, 290);
}
