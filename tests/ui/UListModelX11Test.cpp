// The list model in a test host on a real server: a platform window showing 10,000 rows, each
// painted in a colour made from its number, clicked and keyed with xdotool and read back by pixel.
#include "ui/models/UListModel.h"

#include "X11Host.h"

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
constexpr i32 kWidth = 320, kHeight = 400;
constexpr i32 kSwatch = 14;                     // the row's own colour stays visible when selected
constexpr u32 kSelectedActive = 0x2A4F8F;
constexpr u32 kSelectedInactive = 0xA8A8A8;

// Each row's colour names it: green steps with the last two digits, blue with the others.
u32 RowRgb(u32 row) { return u32(0xF0 - row % 100) << 16 | u32(0x60 + row % 100) << 8 | u32(0x60 + row / 100); }
SColor AsColor(u32 rgb) { return UColor::Make(u8(rgb >> 16), u8(rgb >> 8), u8(rgb)); }

// A window whose content is the list; the host scrolls by whole pixels and keeps the rows'
// coordinates (the model's bounds) apart from the window's.
struct ListHost {
    SPlatformWindow* w = nullptr;
    SListModel* m = nullptr;
    i32 scroll = 0;
    int updates = 0, mouseUps = 0;
    std::vector<SViewMessage> messages;

    i32 MaxScroll() const { return i32(UListModel::GetContentHeight(m)) - kHeight; }
    static void Invalidate(void* c, const SRect* r) {
        auto* h = static_cast<ListHost*>(c);
        const SRect area = {r->left, r->top - h->scroll, r->right, r->bottom - h->scroll};
        UWindow::InvalidateRect(h->w, &area);
    }
    static void DrawRow(void* c, void*, u32 row, u32 state, SImagePort* port, const SRect* rowRect, const SRect*) {
        auto* h = static_cast<ListHost*>(c);
        SRect r = {rowRect->left, rowRect->top - h->scroll, rowRect->right, rowRect->bottom - h->scroll};
        const bool selected = state & kRowSelected;
        const u32 back = !selected ? RowRgb(row) : (state & kRowDrawActive) ? kSelectedActive : kSelectedInactive;
        UImage::FillRectColor(port, &r, AsColor(back));
        const SRect swatch = {r.left + 3, r.top + 2, r.left + 3 + kSwatch - 4, r.bottom - 3};
        UImage::FillRectColor(port, &swatch, AsColor(RowRgb(row)));
        const SRect rule = {r.left, r.bottom - 1, r.right, r.bottom};
        UImage::FillRectColor(port, &rule, AsColor(selected ? 0x1A3563 : 0xFFFFFF));
        char text[32];
        const int n = std::snprintf(text, sizeof text, "Row %u", row);
        UImage::SetPenColor(port, AsColor(selected ? 0xFFFFFF : 0x202020));
        const SRect textRect = {r.left + kSwatch + 6, r.top, r.right - 4, r.bottom - 1};
        UImage::DrawText(port, 0, &textRect, reinterpret_cast<const u8*>(text), u32(n), UImage::kTextMiddle);
    }
    static void Notify(void* c, SViewMessage* message) { static_cast<ListHost*>(c)->messages.push_back(*message); }
    void ScrollTo(i32 y) {
        y = std::max(0, std::min(y, MaxScroll()));
        if (y == scroll) return;
        scroll = y;
        UWindow::InvalidateAll(w);
    }
    // Keeps the row inside the visible part, in both directions, as keyboard moves ask.
    static void Reveal(void* c, const SRect* r, u32 flags) {
        auto* h = static_cast<ListHost*>(c);
        const SRect visible = {0, h->scroll, kWidth, h->scroll + kHeight};
        SRect placed;
        URect::Align(&placed, *r, flags, visible);
        h->ScrollTo(h->scroll + (r->top - placed.top));
    }
    static void Update(void* c) {
        auto* h = static_cast<ListHost*>(c);
        SRect r;
        if (!UWindow::TakeUpdateRect(h->w, &r, 1, nullptr, nullptr)) return;
        SImagePort* port = UImage::New(kWidth, kHeight);
        const SRect all = {0, 0, kWidth, kHeight};
        UImage::FillRectColor(port, &all, AsColor(0xFFFFFF));
        const SRect update = {0, h->scroll, kWidth, h->scroll + kHeight};
        UListModel::Draw(h->m, port, &update);
        const SPoint at = {0, 0};
        UWindow::DrawImageAndDispose(h->w, &at, &port);
        ++h->updates;
    }
    static void Mouse(void* c, const SInputEvent* ev) {
        auto* h = static_cast<ListHost*>(c);
        SInputEvent e = *ev;
        e.y += h->scroll;
        UListModel::HandleMouse(h->m, e.kind, &e);
        if (ev->kind == kEventMouseUp) ++h->mouseUps;
    }
    static void Key(void* c, const SInputEvent* ev) {
        if (ev->kind == kEventKeyDown) UListModel::HandleKey(static_cast<ListHost*>(c)->m, ev);
    }
    static void Activate(void* c, u32 state) {
        auto* h = static_cast<ListHost*>(c);
        UListModel::SetActive(h->m, state == kWindowActive);
    }
    void Open(u32 flags) {
        const SRect bounds = {0, 0, kWidth, i32(kRows) * kRowHeight};
        m = UListModel::New(&bounds, flags);
        UListModel::SetInvalidateCallback(m, Invalidate, this);
        UListModel::SetDrawRowCallback(m, DrawRow, this);
        UListModel::SetNotifyCallback(m, Notify, this);
        UListModel::SetRevealRectCallback(m, Reveal, this);
        UListModel::InsertRows(m, 0, nullptr, kRows, kRowHeight);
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
        UListModel::Dispose(&m);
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
    // The pixel of the window's content at x, y, read back from the server.
    u32 Pixel(i32 x, i32 y) {
        SRect content;
        UWindow::GetContentRect(host.w, &content, nullptr, nullptr);
        return ZqwWindowTest::PixelAt(d_, DefaultRootWindow(d_), content.left + x, content.top + y);
    }
    // The row whose swatch is at the content's y, by its colour; -1 when the colour names none.
    i64 RowShownAt(i32 y) {
        auto it = rowOfColour.find(Pixel(6, y));
        return it == rowOfColour.end() ? -1 : i64(it->second);
    }
    bool Selected(i32 y) { return Pixel(kWidth - 8, y) == kSelectedActive; }
    // A click on the visible row, with held keys; the program's clock moves on a second first, so
    // no two clicks make a double-click.
    void Click(u32 visibleRow, const char* keys = nullptr) {
        StoppedClock::now += 1000000;
        const int ups = host.mouseUps;
        std::string cmd = "mousemove " + At(host.w, 150, i32(visibleRow) * kRowHeight + kRowHeight / 2);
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
        ASSERT_TRUE(ZqwWindowTest::WritePng(path, img));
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
    ASSERT_TRUE(Until([&] { return RowShownAt(kHeight - 8) == kRows - 1; })) << RowShownAt(kHeight - 8);
    EXPECT_EQ(Sel(), std::to_string(kRows - 1));
    EXPECT_EQ(host.scroll, host.MaxScroll());
    EXPECT_EQ(RowShownAt(8), i64(kRows - 25));
    Run("key Up");
    ASSERT_TRUE(Until([&] { return Sel() == std::to_string(kRows - 2); }));
    EXPECT_EQ(host.scroll, host.MaxScroll());   // already inside: no scroll
    Run("key Home");
    ASSERT_TRUE(Until([&] { return RowShownAt(8) == 0; }));
    EXPECT_EQ(host.scroll, 0);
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
    EXPECT_EQ(Pixel(kWidth - 8, 3 * kRowHeight + 8 - 5), kSelectedActive);
    EXPECT_EQ(Pixel(kWidth - 8, 7 * kRowHeight + 8 - 5), RowRgb(4328));
}

}  // namespace
