// A scroll pane over a list model in a test host window on a real server (no view classes): the
// wheel, the thumb dragged to the end and back, and Shift- and Control-clicks, each read back from
// the screen by the colour every row is painted in.
#include "ui/models/UListModel.h"
#include "ui/models/UScrollPane.h"

#include "X11Host.h"

#include <algorithm>
#include <vector>

#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UWindowInput.h"

using namespace ZqwUiX11;

namespace {

// Row numbers have to fit the 16 bits that RowColor spreads over red and green. The last row, 9999
// or 0x270F, gets red 0x0F and green 0x27. Together the rows are 160,000 pixels high.
constexpr u32 kRows = 10000;
constexpr u32 kRowHeight = 16;
constexpr i32 kWidth = 300, kHeight = 406;   // the content rectangle: 3 + 400 + 3 high

// Each row's colour names it: red and green its number, blue whether it is selected.
SColor RowColor(u32 row, bool selected) { return UColor::Make(u8(row & 0xFF), u8(row >> 8), selected ? 0xF0 : 0x30); }

// Joins three records through callbacks. Input goes from the window to the pane, which passes what
// falls on its content to the list. A change in the list goes back as an invalid rectangle through
// the pane to the window, whose update then draws pane, list and rows in turn. The pane alone
// holds the scroll position. The host is the context pointer of these callbacks, so it must stay
// at one address once Open has run.
struct ListHost {
    SPlatformWindow* w = nullptr;
    SScrollPane* pane = nullptr;
    SListModel* list = nullptr;
    // Raised after the pane has handled the event, so a test that sees the count grow can also
    // rely on the effect.
    int mouseUps = 0, wheels = 0;

    static void PaneInvalidate(void* c, const SRect* r) { UWindow::InvalidateRect(static_cast<ListHost*>(c)->w, r); }
    // The list speaks in content coordinates, so its rectangles go through the pane, which knows
    // the scroll position, and not straight to the window.
    static void ListInvalidate(void* c, const SRect* r) {
        UScrollPane::InvalidateContent(static_cast<ListHost*>(c)->pane, r);
    }
    static void Reveal(void* c, const SRect* r, u32 flags) { UScrollPane::RevealRect(static_cast<ListHost*>(c)->pane, r, flags); }
    static void DrawPart(void* c, u32 part, u8, SImagePort* port, const SRect*, const SRect* update, void*) {
        if (part == kPartContent) UListModel::Draw(static_cast<ListHost*>(c)->list, port, update);
    }
    static void DrawRow(void*, void*, u32 row, u32 state, SImagePort* port, const SRect* rect, const SRect*) {
        // The whole row is one flat colour, so a pixel from anywhere in it identifies the row.
        UImage::FillRectColor(port, rect, RowColor(row, state & kRowSelected));
    }
    static void PartMouse(void* c, u32 part, u32 type, SInputEvent* e) {
        if (part == kPartContent) UListModel::HandleMouse(static_cast<ListHost*>(c)->list, type, e);
    }
    static void Update(void* c) {
        auto* h = static_cast<ListHost*>(c);
        SRect r;
        // False means there is nothing to redraw, and no image is made. Otherwise the whole
        // content is drawn anew, however small the rectangle taken.
        if (!UWindow::TakeUpdateRect(h->w, &r, 1, nullptr, nullptr)) return;
        SImagePort* port = UImage::New(kWidth, kHeight);
        UThemeDraw::FillThemeColor(port, nullptr, 2);
        const SRect all = {0, 0, kWidth, kHeight};
        UScrollPane::Draw(h->pane, port, &all, nullptr);
        const SPoint at = {0, 0};
        // Takes the address of port and disposes the image, so port must not be used after this.
        UWindow::DrawImageAndDispose(h->w, &at, &port);
    }
    static void Mouse(void* c, const SInputEvent* ev) {
        auto* h = static_cast<ListHost*>(c);
        switch (ev->kind) {
        case kEventMouseDown: UScrollPane::MouseDown(h->pane, ev); break;
        case kEventMouseUp: UScrollPane::MouseUp(h->pane, ev); ++h->mouseUps; break;
        case kEventMouseMove: UScrollPane::MouseMove(h->pane, ev); break;
        case kEventMouseEnter: UScrollPane::MouseEnter(h->pane, ev); break;
        case kEventMouseLeave: UScrollPane::MouseLeave(h->pane, ev); break;
        case kEventWheel: UScrollPane::HandleWheel(h->pane, ev); ++h->wheels; break;
        default: break;
        }
    }
    // The order matters. The pane comes first because the rows take their width from its visible
    // size, the content size is set after the rows are in because it is their total height, and
    // the window comes last because its handlers use both models.
    void Open() {
        const SRect bounds = {0, 0, kWidth, kHeight};
        pane = UScrollPane::New(&bounds, kPaneVBar, 0, 15, &PaneInvalidate, this);
        UScrollPane::SetDrawPartCallback(pane, &DrawPart, this);
        UScrollPane::SetPartMouseCallback(pane, &PartMouse, this);
        i32 vw, vh;
        UScrollPane::GetVisibleSize(pane, &vw, &vh);
        const SRect rows = {0, 0, vw, i32(kRows * kRowHeight)};
        list = UListModel::New(&rows, 0);
        UListModel::SetInvalidateCallback(list, &ListInvalidate, this);
        UListModel::SetDrawRowCallback(list, &DrawRow, this);
        UListModel::SetRevealRectCallback(list, &Reveal, this);
        UListModel::InsertRows(list, 0, nullptr, kRows, kRowHeight);
        UScrollPane::SetContentSize(pane, u32(vw), UListModel::GetContentHeight(list), 1);
        const SRect content = {200, 100, 200 + kWidth, 100 + kHeight};
        SPString title = ZqwWindowTest::Text("Rows");
        w = UWindow::New(this, &content, kWindowShowRaised, 0, &title);
        UWindow::SetUpdateHandler(w, &Update);
        UWindow::SetMouseHandler(w, &Mouse);
    }
    // The window goes first, since its handlers reach into the pane and the list.
    ~ListHost() {
        UWindow::Dispose(&w);
        UScrollPane::Dispose(&pane);
        UListModel::Dispose(&list);
    }
    u32 ScrollY() {
        u32 y = 0;
        UScrollPane::GetScrollPos(pane, nullptr, &y);
        return y;
    }
};

class ScrollListX11Test : public X11Fixture {
protected:
    ListHost host;
    void OpenHost() {
        host.Open();
        ASSERT_TRUE(Until([&] { return UWindow::GetState(host.w) == kWindowActive; }));
        Settle();
    }
    // Twenty rounds with a 5 ms sleep, so at least 100 ms. XSync with False keeps the queued
    // events, and PumpEvents then handles them, repaints included.
    void Settle() {
        for (int i = 0; i < 20; ++i) {
            XSync(d_, False);
            UWindow::PumpEvents();
            usleep(5000);
        }
    }
    // The row the screen shows at a content point, and whether it is drawn selected; -1 for a pixel
    // that is no row's colour.
    ZqwWindowTest::XwdImage Capture() {
        Settle();
        ZqwWindowTest::XwdImage img;
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // RowIn picks out a failed read by its zero width.
        EXPECT_TRUE(ZqwWindowTest::ReadXwd(Window(host.w->xWindow), &img));
        return img;
    }
    std::pair<i64, bool> RowOnScreen(i32 x, i32 y) { return RowIn(Capture(), x, y); }
    std::pair<i64, bool> RowIn(const ZqwWindowTest::XwdImage& img, i32 x, i32 y) {
        // -2 keeps a failed capture apart from -1, a pixel that belongs to no row.
        if (img.width == 0) return {-2, false};
        SRect content;
        UWindow::GetContentRect(host.w, &content, nullptr, nullptr);
        // The image covers the window with its frame, so content points are shifted by the frame's
        // left and top.
        const i32 fx = content.left - host.w->bounds.left, fy = content.top - host.w->bounds.top;
        const u32 v = img.At(fx + x, fy + y);
        const u32 r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
        if (b != 0xF0 && b != 0x30) return {-1, false};
        // Undoes RowColor: pixel 0x0F27F0 has red 0x0F and green 0x27, which gives 0x270F, row
        // 9999, and blue 0xF0 means selected.
        return {i64(g << 8 | r), b == 0xF0};
    }
    void Click(u32 row, const char* modifiers = nullptr) {
        // The middle of the row, below the pane's 3 pixel edge: row 5 unscrolled is 80 + 8 + 3 =
        // 91. The row has to be in view for the click to reach it.
        const u32 y = row * kRowHeight + kRowHeight / 2 + 3 - host.ScrollY();
        // Read before the click, so the wait below cannot be met by an earlier release.
        const int ups = host.mouseUps;
        std::string cmd = "mousemove " + At(host.w, 50, i32(y));
        if (modifiers) cmd += std::string(" keydown ") + modifiers + " click 1 keyup " + modifiers;
        else cmd += " click 1";
        Run(cmd);
        ASSERT_TRUE(Until([&] { return host.mouseUps > ups; }));
    }
    std::vector<u32> Selected() {
        std::vector<u32> rows;
        // The walk starts from kNoRow, and each call moves row on to the next selected one.
        u32 row = kNoRow;
        while (UListModel::GetNextSelectedRow(host.list, &row, nullptr)) rows.push_back(row);
        return rows;
    }
};

}  // namespace

TEST_F(ScrollListX11Test, AWheelNotchScrollsTwoLines) {
    OpenHost();
    ASSERT_EQ(RowOnScreen(50, 3).first, 0);
    ASSERT_EQ(RowOnScreen(50, 3 + 16).first, 1);
    // X reports the wheel as buttons: 5 is down, 4 is up.
    Run("mousemove " + At(host.w, 50, 50) + " click 5");
    ASSERT_TRUE(Until([&] { return host.wheels >= 2; }));
    // The wait ends at two events; settling lets a surplus one arrive, so that the exact count
    // below would catch it.
    Settle();
    EXPECT_EQ(host.wheels, 2);              // two wheel events of -120 for one notch
    EXPECT_EQ(host.ScrollY(), 2u * 16u);
    EXPECT_EQ(RowOnScreen(50, 3).first, 2);
    Run("click 4");
    ASSERT_TRUE(Until([&] { return host.wheels >= 4; }));
    Settle();
    EXPECT_EQ(host.ScrollY(), 0u);
    EXPECT_EQ(RowOnScreen(50, 3).first, 0);
}

TEST_F(ScrollListX11Test, TheThumbDraggedToTheEndAndBack) {
    OpenHost();
    SScrollPane* p = host.pane;
    const SThemeScrollInfo info = {0, 0, 0, p->maxScrollY, 400, kRows * kRowHeight};
    SScrollBarGeometry g;
    UThemeDraw::GetScrollBarGeometry(&p->vBarRect, &info, &g);
    const i32 x = (p->vBarRect.left + p->vBarRect.right) / 2;
    // The middle of parts[6], the rectangle the drag takes hold of, worked out for a scroll
    // position of 0.
    const i32 y = (g.parts[6].top + g.parts[6].bottom) / 2;
    const int ups = host.mouseUps;
    // The second move goes 200 pixels past the bottom of the content, so the drag has to stop at
    // maxScrollY.
    Run("mousemove " + At(host.w, x, y) + " mousedown 1 mousemove " + At(host.w, x, y + 100) + " mousemove " +
        At(host.w, x, kHeight + 200) + " mouseup 1");
    ASSERT_TRUE(Until([&] { return host.mouseUps > ups; }));
    EXPECT_EQ(host.ScrollY(), p->maxScrollY);
    // The last row fills the bottom of the content rectangle; the one above it before.
    EXPECT_EQ(RowOnScreen(50, 3 + 400 - 1).first, i64(kRows - 1));
    // 16 pixels above the bottom line checked before, so exactly one row up.
    EXPECT_EQ(RowOnScreen(50, 3 + 400 - 17).first, i64(kRows - 2));
    // And back to the top.
    UThemeDraw::GetScrollBarGeometry(&p->vBarRect, &info, &g);
    // The same bar with its position at the maximum, which is where the thumb now has to be
    // grabbed.
    const SThemeScrollInfo end = {0, 0, p->maxScrollY, p->maxScrollY, 400, kRows * kRowHeight};
    UThemeDraw::GetScrollBarGeometry(&p->vBarRect, &end, &g);
    const i32 y2 = (g.parts[6].top + g.parts[6].bottom) / 2;
    Run("mousemove " + At(host.w, x, y2) + " mousedown 1 mousemove " + At(host.w, x, y2 - 50) + " mousemove " +
        At(host.w, x, -300) + " mouseup 1");
    // The first drag already added one release, so this waits for the second.
    ASSERT_TRUE(Until([&] { return host.mouseUps > ups + 1; }));
    EXPECT_EQ(host.ScrollY(), 0u);
    EXPECT_EQ(RowOnScreen(50, 3).first, 0);
}

TEST_F(ScrollListX11Test, ShiftAndControlClicks) {
    OpenHost();
    struct Step { u32 row; const char* modifiers; std::vector<u32> selection; };
    // Each step builds on the selection before it, so the order counts. Shift selects from row 3,
    // the last plain click, and replaces the earlier range: 3 to 8 shrinks to 3 to 4. Control
    // toggles one row, adding 7 and then removing 3.
    const Step steps[] = {
        {3, nullptr, {3}},
        {5, "shift", {3, 4, 5}},
        {8, "shift", {3, 4, 5, 6, 7, 8}},
        {4, "shift", {3, 4}},
        {7, "ctrl", {3, 4, 7}},
        {3, "ctrl", {4, 7}},
        {9, nullptr, {9}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << (s.modifiers ? s.modifiers : "plain") << " click on row " << s.row);
        Click(s.row, s.modifiers);
        EXPECT_EQ(Selected(), s.selection);
        // What the screen shows: rows 0 to 10 and their selection.
        const ZqwWindowTest::XwdImage img = Capture();
        for (u32 row = 0; row <= 10; ++row) {
            const auto seen = RowIn(img, 50, i32(3 + row * kRowHeight + 8));
            EXPECT_EQ(seen.first, i64(row));
            const bool want = std::find(s.selection.begin(), s.selection.end(), row) != s.selection.end();
            EXPECT_EQ(seen.second, want) << "row " << row;
        }
    }
    EXPECT_TRUE(ZqwWindowTest::WriteScreenshot("ScrollListHost.png", Capture()));
}
