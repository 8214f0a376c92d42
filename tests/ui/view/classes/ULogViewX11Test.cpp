// The journal view on a real X server: a triple click takes a line, a drag over three lines and
// Control-C put them on the clipboard for another client (xclip), and a screenshot of the view.
#include "ui/view/classes/ULogView.h"

#include "ui/X11Host.h"

#include <string>
#include <vector>

#include "core/UMemory.h"
#include "core/UString.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UWindow.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/UContainerView.h"
#include "ui/view/UViewWindow.h"
#include "ui/view/classes/UJournalView.h"

using namespace ZqwUiX11;
using namespace ZqwWindowTest;

namespace {

class LogViewX11Test : public X11Fixture {
protected:
    void TearDown() override {
        UView::DisposeWindow(&window_);
        X11Fixture::TearDown();
    }
    // A window of w x h whose content is one journal view with the given lines.
    void Open(i32 w, i32 h, const std::vector<std::string>& lines) {
        const SRect content = {120, 120, 120 + w, 120 + h};
        SPString title;
        UString::FromCString(&title, "Journal", 255);
        window_ = UView::NewWindow(sizeof(SWindow), &content, 0x10000008, 0, &title);
        SContainerView* root = UContainerView::New(nullptr, Rp({0, 0, w, h}), kViewOptVisible);
        UView::SetWindowRootView(window_, &root->header, true);
        view_ = UView::NewLogView(&root->header, Rp({0, 0, w, h}), kViewOptVisible | kAnchorRight | kAnchorBottom, 0,
                                  0, 0);
        for (const std::string& s : lines)
            UView::AppendLogLine(view_, reinterpret_cast<const u8*>("X11"), 3, reinterpret_cast<const u8*>(s.data()),
                                 u32(s.size()));
        UWindow::ShowHide(window_->platformWindow, 0x10);
        ASSERT_TRUE(Until([&] { return UWindow::GetState(window_->platformWindow) == kWindowActive; }));
        UView::SetFocus(view_);
        Settle(d_);
        Until([] { return false; }, 200);
    }
    static const SRect* Rp(const SRect& r) { return &r; }
    SJournalView* Journal() { return ULogView::JournalOf(view_); }
    SJournalRange Selection() {
        SJournalRange r;
        UJournalView::GetSelection(Journal(), &r);
        return r;
    }
    std::string Line(u32 i) {
        u32 n = 0;
        const u8* p = UJournalView::GetLineText(Journal(), i, &n);
        return std::string(reinterpret_cast<const char*>(p), n);
    }
    // Window content coordinates of a line's text at a byte offset (half a line down).
    SPoint PointOf(u32 line, u32 offset) {
        SRect c;
        UScrollPane::GetContentRect(reinterpret_cast<SScrollerView*>(view_)->pane, &c);
        const u8* t = UJournalView::GetLineText(Journal(), line, nullptr);
        const i32 x = c.left + i32(UFontDesc::MeasureText(kJournalFont, t, offset)) + 1;
        const i32 y = c.top + i32(line * Journal()->lineHeight + Journal()->lineHeight / 2);
        return {x, y};
    }
    std::string At(u32 line, u32 offset) {
        const SPoint p = PointOf(line, offset);
        return X11Fixture::At(window_->platformWindow, p.x, p.y);
    }
    std::string Clipboard() {
        Child out("xclip -o -selection clipboard -t UTF8_STRING");
        EXPECT_TRUE(out.Finish());
        return out.text;
    }
    bool Shot(XwdImage* img) { return ReadXwd(window_->platformWindow->xWindow, img); }
    u32 Pixel(const XwdImage& img, i32 x, i32 y) {
        return img.At(x + window_->platformWindow->marginLeft, y + window_->platformWindow->marginTop);
    }
    SWindow* window_ = nullptr;
    SView* view_ = nullptr;
};

const std::vector<std::string> kLines = {
    "Connecting to the server",        "Server answered in 12 ms",  "Logged in as guest",
    "Joined the public chat",          "File list received: 214 items", "Transfer queue is empty",
    "Ping 31 ms",                      "News list received",
};

bool Eq(const SJournalRange& r, u32 l1, u32 o1, u32 l2, u32 o2) {
    return r.start.line == l1 && r.start.offset == o1 && r.end.line == l2 && r.end.offset == o2;
}

}  // namespace

TEST_F(LogViewX11Test, ATripleClickSelectsALineAndTheScreenShowsIt) {
    Open(460, 180, kLines);
    XwdImage before;
    ASSERT_TRUE(Shot(&before));
    ASSERT_TRUE(WriteScreenshot("journal-view.png", before));
    // Text in colour 11 on the view's background 10.
    const SPoint p = PointOf(2, 0);
    const u32 text = Rgb(UThemeDraw::GetThemeColor(11)), back = Rgb(UThemeDraw::GetThemeColor(10));
    u32 inText = 0, inBack = 0;
    for (i32 x = p.x; x < p.x + 200; ++x)
        for (i32 y = p.y - 4; y < p.y + 4; ++y) {
            inText += Pixel(before, x, y) == text;
            inBack += Pixel(before, x, y) == back;
        }
    EXPECT_GT(inText, 30u);
    EXPECT_GT(inBack, 300u);

    Run("mousemove " + At(2, 5) + " click --repeat 3 --delay 80 1");
    ASSERT_TRUE(Until([&] { return Eq(Selection(), 2, 0, 3, 0); })) << Selection().start.line << ","
                                                                   << Selection().end.line;
    Until([] { return false; }, 200);
    XwdImage after;
    ASSERT_TRUE(Shot(&after));
    ASSERT_TRUE(WriteScreenshot("journal-view-line.png", after));
    // The line's row runs in colour 12 to the view's right edge; the rows around it do not.
    const u32 band = Rgb(UThemeDraw::GetThemeColor(12));
    SRect c;
    UScrollPane::GetContentRect(reinterpret_cast<SScrollerView*>(view_)->pane, &c);
    EXPECT_EQ(Pixel(after, c.right - 3, p.y), band);
    EXPECT_NE(Pixel(after, c.right - 3, p.y - i32(Journal()->lineHeight)), band);
    EXPECT_NE(Pixel(after, c.right - 3, p.y + i32(Journal()->lineHeight)), band);
    Run("key ctrl+c");
    EXPECT_EQ(Clipboard(), Line(2) + "\n");
}

TEST_F(LogViewX11Test, ControlCCopiesThreeDraggedLines) {
    Open(460, 180, kLines);
    // Whole lines: from the start of line 1 to the start of line 4 ends in a line feed.
    Run("mousemove " + At(1, 0) + " mousedown 1 mousemove " + At(2, 4) + " mousemove " + At(4, 0) + " mouseup 1");
    ASSERT_TRUE(Until([&] { return Eq(Selection(), 1, 0, 4, 0); }));
    Run("key ctrl+c");
    EXPECT_EQ(Clipboard(), Line(1) + "\n" + Line(2) + "\n" + Line(3) + "\n");
    // From inside line 3 to inside line 5: no line feed after the last part.
    StoppedClock::now += 1000000;
    const u32 hl = u32(Line(3).find(']') + 2);
    Run("mousemove " + At(3, hl + 6) + " mousedown 1 mousemove " + At(4, 3) + " mousemove " + At(5, hl + 8) +
        " mouseup 1");
    ASSERT_TRUE(Until([&] { return Eq(Selection(), 3, hl + 6, 5, hl + 8); }));
    Run("key ctrl+c");
    EXPECT_EQ(Clipboard(), Line(3).substr(hl + 6) + "\n" + Line(4) + "\n" + Line(5).substr(0, hl + 8));
    // Select All and copy: every line, each with its line feed.
    Run("key ctrl+a key ctrl+c");
    std::string all;
    for (u32 i = 0; i < kLines.size(); ++i) all += Line(i) + "\n";
    EXPECT_EQ(Clipboard(), all);
}

TEST_F(LogViewX11Test, TheViewFollowsNewLinesWhileAtTheBottom) {
    Open(460, 120, {});
    SScrollPane* pane = reinterpret_cast<SScrollerView*>(view_)->pane;
    for (int i = 0; i < 60; ++i) {
        const std::string s = "line " + std::to_string(i);
        UView::AppendLogLine(view_, reinterpret_cast<const u8*>("X11"), 3, reinterpret_cast<const u8*>(s.data()),
                             u32(s.size()));
    }
    Until([] { return false; }, 200);
    EXPECT_TRUE(UScrollPane::IsAtBottom(pane));
    XwdImage shot;
    ASSERT_TRUE(Shot(&shot));
    ASSERT_TRUE(WriteScreenshot("journal-view-bottom.png", shot));
    // The last line's row has text, the row under it (the content's end) none.
    const SPoint last = PointOf(59, 0);
    SRect c;
    UScrollPane::GetContentRect(pane, &c);
    u32 x0 = 0, y0 = 0;
    UScrollPane::GetScrollPos(pane, &x0, &y0);
    const i32 y = last.y - i32(y0);
    ASSERT_GT(y, c.top);
    ASSERT_LT(y, c.bottom);
    const u32 text = Rgb(UThemeDraw::GetThemeColor(11));
    u32 ink = 0;
    for (i32 x = c.left; x < c.left + 200; ++x)
        for (i32 dy = -4; dy < 4; ++dy) ink += Pixel(shot, x, y + dy) == text;
    EXPECT_GT(ink, 30u);
    // The wheel away from the bottom: new lines no longer move the view.
    Run("mousemove " + X11Fixture::At(window_->platformWindow, 200, 50) + " click 4");
    ASSERT_TRUE(Until([&] { return !UScrollPane::IsAtBottom(pane); }));
    u32 x1 = 0, y1 = 0;
    UScrollPane::GetScrollPos(pane, &x1, &y1);
    UView::AppendLogLine(view_, nullptr, 0, reinterpret_cast<const u8*>("later"), 5);
    u32 x2 = 0, y2 = 0;
    UScrollPane::GetScrollPos(pane, &x2, &y2);
    EXPECT_EQ(y2, y1);
}
