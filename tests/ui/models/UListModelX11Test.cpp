// The list model in a test host on a real server: a platform window and a scroll pane showing
// 10,000 rows, each painted in a colour made from its number, clicked and keyed with xdotool and
// read back by pixel.
#include "ui/models/UListModel.h"
#include "ui/models/UScrollPane.h"

#include "ui/X11Host.h"

#include <map>

#include "core/URect.h"
#include "graphics/UColor.h"
#include "graphics/UImage.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowInput.h"

using namespace ZqwUiX11;

namespace {

constexpr u32 kRows = 10000;
constexpr i32 kRowHeight = 16;
constexpr i32 kWidth = 320, kHeight = 406;        // the pane's frame takes 3 pixels each side
constexpr i32 kSwatch = 14;                     // the row's own colour stays visible when selected
constexpr u32 kSelectedActive = 0x2A4F8F;
constexpr u32 kSelectedInactive = 0xA8A8A8;
constexpr i32 kRight = 250;                     // a point right of the text, left of the bar

// Each row's colour names it: green steps with the last two digits, blue with the others.
u32 RowRgb(u32 row) { return u32(0xF0 - row % 100) << 16 | u32(0x60 + row % 100) << 8 | u32(0x60 + row / 100); }
SColor AsColor(u32 rgb) { return UColor::Make(u8(rgb >> 16), u8(rgb >> 8), u8(rgb)); }

// A platform window holding a scroll pane whose content is the list (no view classes): the pane
// scrolls and draws the frame and bar; the list's bounds are the pane's content coordinates.
struct ListHost {
    SPlatformWindow* w = nullptr;
    SScrollPane* pane = nullptr;
    SListModel* m = nullptr;
    int updates = 0, mouseUps = 0;
    std::vector<SViewMessage> messages;

    static void PaneInvalidate(void* c, const SRect* r) { UWindow::InvalidateRect(static_cast<ListHost*>(c)->w, r); }
    static void ListInvalidate(void* c, const SRect* r) { UScrollPane::InvalidateContent(static_cast<ListHost*>(c)->pane, r); }
    static void Reveal(void* c, const SRect* r, u32 flags) { UScrollPane::RevealRect(static_cast<ListHost*>(c)->pane, r, flags); }
    static void DrawPart(void* c, u32 part, u8, SImagePort* port, const SRect*, const SRect* update, void*) {
        if (part == kPartContent) UListModel::Draw(static_cast<ListHost*>(c)->m, port, update);
    }
    static void DrawRow(void*, void*, u32 row, u32 state, SImagePort* port, const SRect* rowRect, const SRect*) {
        const SRect& r = *rowRect;
        const bool selected = state & kRowSelected, lit = selected && (state & kRowDrawActive);
        const u32 back = !selected ? RowRgb(row) : lit ? kSelectedActive : kSelectedInactive;
        UImage::FillRectColor(port, &r, AsColor(back));
        const SRect swatch = {r.left + 3, r.top + 2, r.left + 3 + kSwatch - 4, r.bottom - 3};
        UImage::FillRectColor(port, &swatch, AsColor(RowRgb(row)));
        const SRect rule = {r.left, r.bottom - 1, r.right, r.bottom};
        UImage::FillRectColor(port, &rule, AsColor(lit ? 0x1A3563 : selected ? 0x8C8C8C : 0xFFFFFF));
        char text[32];
        const int n = std::snprintf(text, sizeof text, "Row %u", row);
        UImage::SetPenColor(port, AsColor(lit ? 0xFFFFFF : 0x202020));
        const SRect textRect = {r.left + kSwatch + 6, r.top, r.right - 4, r.bottom - 1};
        UImage::DrawText(port, 0, &textRect, reinterpret_cast<const u8*>(text), u32(n), UImage::kTextMiddle);
    }
    static void Notify(void* c, SViewMessage* message) { static_cast<ListHost*>(c)->messages.push_back(*message); }
    static void PartMouse(void* c, u32 part, u32 type, SInputEvent* e) {
        if (part == kPartContent) UListModel::HandleMouse(static_cast<ListHost*>(c)->m, type, e);
    }
    static void Update(void* c) {
        auto* h = static_cast<ListHost*>(c);
        SRect r;
        if (!UWindow::TakeUpdateRect(h->w, &r, 1, nullptr, nullptr)) return;
        SImagePort* port = UImage::New(kWidth, kHeight);
        const SRect all = {0, 0, kWidth, kHeight};
        UScrollPane::Draw(h->pane, port, &all, nullptr);
        const SPoint at = {0, 0};
        UWindow::DrawImageAndDispose(h->w, &at, &port);
        ++h->updates;
    }
    static void Mouse(void* c, const SInputEvent* ev) {
        auto* h = static_cast<ListHost*>(c);
        switch (ev->kind) {
        case kEventMouseDown: UScrollPane::MouseDown(h->pane, ev); break;
        case kEventMouseUp: UScrollPane::MouseUp(h->pane, ev); ++h->mouseUps; break;
        case kEventMouseMove: UScrollPane::MouseMove(h->pane, ev); break;
        case kEventMouseEnter: UScrollPane::MouseEnter(h->pane, ev); break;
        case kEventMouseLeave: UScrollPane::MouseLeave(h->pane, ev); break;
        case kEventWheel: UScrollPane::HandleWheel(h->pane, ev); break;
        default: break;
        }
    }
    static void Key(void* c, const SInputEvent* ev) {
        if (ev->kind == kEventKeyDown) UListModel::HandleKey(static_cast<ListHost*>(c)->m, ev);
    }
    static void Activate(void* c, u32 state) { UListModel::SetActive(static_cast<ListHost*>(c)->m, state == kWindowActive); }
    void Open(u32 flags) {
        const SRect paneBounds = {0, 0, kWidth, kHeight};
        pane = UScrollPane::New(&paneBounds, kPaneVBar, 0, 15, &PaneInvalidate, this);
        UScrollPane::SetDrawPartCallback(pane, &DrawPart, this);
        UScrollPane::SetPartMouseCallback(pane, &PartMouse, this);
        UScrollPane::SetLineStep(pane, kRowHeight);
        i32 vw, vh;
        UScrollPane::GetVisibleSize(pane, &vw, &vh);
        const SRect bounds = {0, 0, vw, i32(kRows) * kRowHeight};
        m = UListModel::New(&bounds, flags);
        UListModel::SetInvalidateCallback(m, ListInvalidate, this);
        UListModel::SetDrawRowCallback(m, DrawRow, this);
        UListModel::SetNotifyCallback(m, Notify, this);
        UListModel::SetRevealRectCallback(m, Reveal, this);
        UListModel::InsertRows(m, 0, nullptr, kRows, kRowHeight);
        UScrollPane::SetContentSize(pane, u32(vw), UListModel::GetContentHeight(m), 1);
        const SRect content = {120, 100, 120 + kWidth, 100 + kHeight};
        SPString title = ZqwWindowTest::Text("List host");
        w = UWindow::New(this, &content, kWindowShowRaised, 0, &title);
        UWindow::SetUpdateHandler(w, Update);
        UWindow::SetMouseHandler(w, Mouse);
        UWindow::SetKeyHandler(w, Key);
        UWindow::SetActivateHandler(w, Activate);
    }
    ~ListHost() {
        UWindow::Dispose(&w);
        UScrollPane::Dispose(&pane);
        UListModel::Dispose(&m);
    }
    u32 ScrollY() {
        u32 y = 0;
        UScrollPane::GetScrollPos(pane, nullptr, &y);
        return y;
    }
    u32 MaxScrollY() {
        u32 y = 0;
        UScrollPane::GetMaxScrollPos(pane, nullptr, &y);
        return y;
    }
    void ScrollTo(u32 y) { UScrollPane::ScrollTo(pane, 0, y); }
    // The top-left corner of the visible content in the window's content.
    SPoint ContentOrigin() {
        SRect r;
        UScrollPane::GetContentRect(pane, &r);
        return {r.left, r.top};
    }
    i32 VisibleHeight() {
        i32 vw, vh;
        UScrollPane::GetVisibleSize(pane, &vw, &vh);
        return vh;
    }
};

class ListModelX11Test : public X11Fixture {
protected:
    ListHost host;
    std::map<u32, u32> rowOfColour;

    void SetUp() override {
        X11Fixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (u32 r = 0; r < kRows; ++r) rowOfColour[RowRgb(r)] = r;
        ASSERT_EQ(rowOfColour.size(), size_t(kRows));   // every colour names one row
    }
    void OpenHost(u32 flags) {
        host.Open(flags);
        ASSERT_TRUE(Until([&] { return UWindow::GetState(host.w) == kWindowActive && host.updates > 0; }));
    }
    // The pixel at x, y of the visible content, read back from the server.
    u32 Pixel(i32 x, i32 y) {
        SRect content;
        UWindow::GetContentRect(host.w, &content, nullptr, nullptr);
        const SPoint o = host.ContentOrigin();
        return ZqwWindowTest::PixelAt(d_, DefaultRootWindow(d_), content.left + o.x + x, content.top + o.y + y);
    }
    // The row whose swatch is at the content's y, by its colour; -1 when the colour names none.
    i64 RowShownAt(i32 y) {
        auto it = rowOfColour.find(Pixel(6, y));
        return it == rowOfColour.end() ? -1 : i64(it->second);
    }
    bool Selected(i32 y) { return Pixel(kRight, y) == kSelectedActive; }
    // A click on the visible row, with held keys; the program's clock moves on a second first, so
    // no two clicks make a double-click.
    void Click(u32 visibleRow, const char* keys = nullptr) {
        StoppedClock::now += 1000000;
        const int ups = host.mouseUps;
        const SPoint o = host.ContentOrigin();
        std::string cmd = "mousemove " + At(host.w, o.x + 150, o.y + i32(visibleRow) * kRowHeight + kRowHeight / 2);
        if (keys) cmd += std::string(" keydown ") + keys + " click 1 keyup " + keys;
        else cmd += " click 1";
        Run(cmd);
        ASSERT_TRUE(Until([&] { return host.mouseUps > ups; }));
        ZqwWindowTest::Settle(d_);
    }
    std::string Sel() {
        std::string s;
        for (u32 r = kNoRow; UListModel::GetNextSelectedRow(host.m, &r, nullptr);) {
            u32 e = r;
            while (e + 1 < kRows && UListModel::IsRowSelected(host.m, e + 1)) ++e;
            s += (s.empty() ? "" : ",") + std::to_string(r) + (e > r ? "-" + std::to_string(e) : "");
            r = e;
        }
        return s;
    }
    void Screenshot(const std::string& path) {
        ZqwWindowTest::XwdImage img;
        ASSERT_TRUE(ZqwWindowTest::ReadXwd(host.w->xWindow, &img));
        ASSERT_TRUE(ZqwWindowTest::WriteScreenshot(path, img));
    }
};

TEST_F(ListModelX11Test, ShiftAndControlClicksGiveTheSelectionsOfTheTable) {
    OpenHost(ListFlag::ReportChanges);
    for (u32 r : {0u, 1u, 24u}) EXPECT_EQ(RowShownAt(i32(r) * kRowHeight + 8), i64(r));
    struct Step {
        u32 row;
        const char* keys;
        const char* selection;
    };
    const Step kSteps[] = {
        {3, nullptr, "3"},        {8, "shift", "3-8"},       {5, "shift", "3-5"},  {10, "ctrl", "3-5,10"},
        {4, "ctrl", "3,5,10"},    {1, "shift", "1-10"},      {7, nullptr, "7"},    {7, "ctrl", ""},
    };
    size_t reports = 0;
    for (const Step& s : kSteps) {
        SCOPED_TRACE(testing::Message() << s.row << " " << (s.keys ? s.keys : "plain"));
        Click(s.row, s.keys);
        EXPECT_EQ(Sel(), s.selection);
        EXPECT_EQ(host.messages.size(), ++reports);   // each click changed the selection: one report
        EXPECT_EQ(host.messages.back().code, ListCode::SelectionChanged);
        // What the server shows agrees with the model, row by row.
        ASSERT_TRUE(Until([&] {
            for (u32 r = 0; r < 12; ++r)
                if (Selected(i32(r) * kRowHeight + 8) != UListModel::IsRowSelected(host.m, r)) return false;
            return true;
        }));
    }
    // A click that changes nothing reports nothing.
    Click(2);
    Click(2);
    EXPECT_EQ(Sel(), "2");
    EXPECT_EQ(host.messages.size(), reports + 1);
}

TEST_F(ListModelX11Test, KeysRevealTheLastAndTheFirstRow) {
    OpenHost(ListFlag::ReportChanges);
    Click(0);
    Run("key End");
    const i32 bottom = host.VisibleHeight() - 8;
    ASSERT_TRUE(Until([&] { return RowShownAt(bottom) == kRows - 1; })) << RowShownAt(bottom);
    EXPECT_EQ(Sel(), std::to_string(kRows - 1));
    EXPECT_EQ(host.ScrollY(), host.MaxScrollY());
    EXPECT_EQ(RowShownAt(8), i64(kRows - 25));
    Run("key Up");
    ASSERT_TRUE(Until([&] { return Sel() == std::to_string(kRows - 2); }));
    EXPECT_EQ(host.ScrollY(), host.MaxScrollY());   // already inside: no scroll
    Run("key Home");
    ASSERT_TRUE(Until([&] { return RowShownAt(8) == 0; }));
    EXPECT_EQ(host.ScrollY(), 0u);
    Run("key Down key Down key Down");
    ASSERT_TRUE(Until([&] { return Sel() == "3"; }));
    EXPECT_TRUE(Until([&] { return Selected(3 * kRowHeight + 8); }));
}

TEST_F(ListModelX11Test, ScreenshotOfASelectionInAScrolledList) {
    OpenHost(ListFlag::ReportChanges);
    host.ScrollTo(4321 * kRowHeight + 5);   // a row cut at the top
    ASSERT_TRUE(Until([&] { return RowShownAt(16 - 5 + 8) == 4322; }));
    Click(3);
    Click(6, "shift");
    Click(9, "ctrl");
    EXPECT_EQ(Sel(), "4324-4327,4330");
    ASSERT_TRUE(Until([&] { return Selected(6 * kRowHeight + 8 - 5) && !Selected(7 * kRowHeight + 8 - 5); }));
    Screenshot("ListModelX11Selection.png");
    // The selected rows keep their own colour in the swatch; the others are that colour throughout.
    EXPECT_EQ(RowShownAt(3 * kRowHeight + 8 - 5), 4324);
    EXPECT_EQ(Pixel(kRight, 3 * kRowHeight + 8 - 5), kSelectedActive);
    EXPECT_EQ(Pixel(kRight, 7 * kRowHeight + 8 - 5), RowRgb(4328));
    // An inactive list redraws only its selected span, in the inactive look.
    EXPECT_TRUE(UListModel::SetActive(host.m, false));
    ASSERT_TRUE(Until([&] { return Pixel(kRight, 9 * kRowHeight + 8 - 5) == kSelectedInactive; }));
    EXPECT_EQ(Pixel(kRight, 3 * kRowHeight + 8 - 5), kSelectedInactive);
    EXPECT_EQ(Pixel(kRight, 8 * kRowHeight + 8 - 5), RowRgb(4329));
    Screenshot("ListModelX11Inactive.png");
}

}  // namespace
