// The palette of collapsed windows on a real X server, driven by XTEST input; its geometry read
// with xwininfo, and the screenshot of the sample window beside it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/UResource.h"
#include "core/UText.h"
#include "platform/UWindowInput.h"
#include "ui/palette/UWindowPalette.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/ViewX11Support.h"
#include "support/UiTestSupport.h"

using namespace ZqwViewX11;

namespace {

// Filled by the handler below and shared by the whole process, so a test has to clear it before
// the clicks it wants to count.
std::vector<SInputEvent> gMenuClicks;
void OnMenuClick(void*, const SInputEvent* e) { gMenuClicks.push_back(*e); }

// Fixture that owns the windows it opens and reads the palette through its global state, through
// UWindow and through xwininfo, so that what the toolkit believes can be compared with what the
// server shows.
class PaletteX11Test : public ViewX11Test {
protected:
    void TearDown() override {
        // Goes by reference because Dispose takes the address of the pointer. The windows go
        // before the base class tears down what they were opened on.
        for (SPlatformWindow*& w : windows_) UWindow::Dispose(&w);
        ViewX11Test::TearDown();
    }
    // Opens a 120 by 60 window with its content top at 300 and waits for it to become active, so
    // the next step does not race the window manager. The wait's result is not checked; the window
    // is returned either way.
    SPlatformWindow* Open(const char* title, i32 left, u32 style = 0) {
        const SPString t = Text(title);
        const SRect content = {left, 300, left + 120, 360};
        SPlatformWindow* w = UWindow::New(nullptr, &content, style | kWindowShowRaised, 0, &t);
        windows_.push_back(w);
        Until([&] { return UWindow::GetState(w) == kWindowActive; });
        return w;
    }
    SPlatformWindow* PaletteWindow() const { return gWindowPalette ? gWindowPalette->window : nullptr; }
    // Height of the content alone, without the frame margins, which makes it a multiple of the 22
    // pixel row. It needs an open palette.
    i32 PaletteHeight() {
        SRect c;
        UWindow::GetContentRect(PaletteWindow(), &c, nullptr, nullptr);
        return c.bottom - c.top;
    }
    // xwininfo's view of the palette window: "left top width height" of the X window.
    std::string XGeometry() {
        const std::string info = Tool("xwininfo -id " + std::to_string(PaletteWindow()->xWindow));
        // Finds the label and lets atoi skip the blanks after it and stop at the first non-digit.
        // A missing label gives "?", which makes the comparison fail instead of reading from a bad
        // offset.
        auto field = [&](const char* name) {
            const size_t at = info.find(name);
            return at == std::string::npos ? std::string("?") : std::to_string(std::atoi(info.c_str() + at + std::strlen(name)));
        };
        return field("Absolute upper-left X:") + " " + field("Absolute upper-left Y:") + " " + field("Width:") + " " +
               field("Height:");
    }
    // Flattens the row list into one string for comparison. A row without a window is a group
    // title and is put in brackets, so window B under group G1 reads "[G1],B". The text is taken
    // by its stored length, not up to a terminator.
    std::string Rows() const {
        std::string s;
        if (!gWindowPalette) return s;
        for (u32 i = 0; i < gWindowPalette->rows.count; ++i) {
            auto* r = reinterpret_cast<SWindowPaletteRow*>(gWindowPalette->rows.data[i]);
            s += (s.empty() ? "" : ",") + std::string(r->window ? "" : "[") +
                 std::string(reinterpret_cast<const char*>(r->text), r->title.len) + (r->window ? "" : "]");
        }
        return s;
    }
    // Rows are 22 high and 200 wide, so row 0 is aimed at 100,11 and row 1 at 100,33 within the
    // content.
    std::string RowCentre(i32 row) { return At(PaletteWindow(), 100, row * 22 + 11); }
    std::vector<SPlatformWindow*> windows_;
};

}  // namespace

TEST_F(PaletteX11Test, TwoCollapsedWindowsThenNoneAndThePositionIsKept) {
    SPlatformWindow* a = Open("Alpha", 100);
    SPlatformWindow* b = Open("Beta", 300);
    UWindowPalette::CollapseWindow(a, nullptr);
    ASSERT_NE(PaletteWindow(), nullptr);
    EXPECT_FALSE(UWindow::IsVisible(a));
    EXPECT_EQ(PaletteHeight(), 22);
    UWindowPalette::CollapseWindow(b, nullptr);
    UWindowPalette::CollapseWindow(b, nullptr);   // already listed: nothing more
    EXPECT_EQ(PaletteHeight(), 44);
    EXPECT_EQ(Rows(), "Alpha,Beta");
    SPlatformWindow* p = PaletteWindow();
    // Polled, since the server applies a resize some time after the call that asked for it. The X
    // window includes the margins, so they are added to the 200 by 44 content.
    ASSERT_TRUE(Until([&] { return XGeometry() == std::to_string(p->bounds.left) + " " + std::to_string(p->bounds.top) +
                                                      " " + std::to_string(200 + p->marginLeft + p->marginRight) + " " +
                                                      std::to_string(44 + p->marginTop + p->marginBottom); }))
        << XGeometry();
    EXPECT_EQ(UWindow::GetStyle(p) & 0xFF, 0x50u);

    const std::string left = std::to_string(p->bounds.left) + " " + std::to_string(p->bounds.top) + " ";
    const std::string width = std::to_string(200 + p->marginLeft + p->marginRight) + " ";
    const std::string oneRow = std::to_string(22 + p->marginTop + p->marginBottom);   // p goes with its last row
    UWindowPalette::RestoreWindow(a);
    EXPECT_TRUE(UWindow::IsVisible(a));
    EXPECT_FALSE(UWindowPalette::IsCollapsed(a));
    EXPECT_EQ(PaletteHeight(), 22);
    EXPECT_TRUE(Until([&] { return XGeometry() == left + width + oneRow; }))
        << XGeometry();
    // Has to be read while Beta is still listed, because the palette window is gone after the next
    // restore.
    SRect before;
    UWindow::GetContentRect(PaletteWindow(), &before, nullptr, nullptr);
    UWindowPalette::RestoreWindow(b);
    EXPECT_EQ(PaletteWindow(), nullptr);   // gone with its last row
    EXPECT_TRUE(gWindowPalette->hasSavedPosition);
    SRect kept;
    // With no palette window left, this answer can only come from the position kept when it
    // closed.
    UWindowPalette::GetBounds(&kept, nullptr);
    EXPECT_EQ(kept.left, before.left);
    EXPECT_EQ(kept.top, before.top);

    UWindowPalette::CollapseWindow(b, nullptr);   // opens where it was
    SRect again;
    UWindow::GetContentRect(PaletteWindow(), &again, nullptr, nullptr);
    EXPECT_EQ(again.left, before.left);
    EXPECT_EQ(again.top, before.top);
    // The strings taken from the first palette window serve again here: same corner, same width,
    // one row.
    EXPECT_TRUE(Until([&] { return XGeometry() == left + width + oneRow; }))
        << XGeometry();   // the new palette window, where the old one was
}

TEST_F(PaletteX11Test, AReleaseOverAnotherRowRestoresThatRowsWindow) {
    SPlatformWindow* a = Open("Alpha", 100);
    SPlatformWindow* b = Open("Beta", 300);
    const SRect saved = {600, 100, 601, 101};
    UWindowPalette::SetSavedPosition(&saved);
    UWindowPalette::CollapseWindow(a, nullptr);
    UWindowPalette::CollapseWindow(b, nullptr);
    SRect c;
    UWindow::GetContentRect(PaletteWindow(), &c, nullptr, nullptr);
    EXPECT_EQ(c.left, 600);   // the saved position, as the settings give it
    EXPECT_EQ(c.top, 100);
    Settle(d_);
    Run("mousemove " + RowCentre(0) + " mousedown 1");
    // Waiting for the highlight proves the press on row 0 was handled before the pointer moves on.
    // The press alone restores nothing; the row under the release decides, here Beta's.
    ASSERT_TRUE(Until([] { return gWindowPalette->highlighted == 0; }));
    Run("mousemove " + RowCentre(1) + " mouseup 1");
    ASSERT_TRUE(Until([&] { return UWindow::IsVisible(b); }));
    EXPECT_TRUE(UWindowPalette::IsCollapsed(a));
    EXPECT_EQ(Rows(), "Alpha");
    EXPECT_EQ(gWindowPalette->highlighted, -1);
    // Released outside the palette: nothing comes back.
    Run("mousemove " + RowCentre(0) + " mousedown 1 mousemove 5 5 mouseup 1");
    // The condition is never true, so this simply uses up the wait and gives an unwanted restore
    // time to happen before the checks.
    Until([] { return false; }, 3);
    EXPECT_TRUE(UWindowPalette::IsCollapsed(a));
    EXPECT_FALSE(gWindowPalette->tracking);
}

TEST_F(PaletteX11Test, GroupsByExactBytesAndDisposalDropsEmptiedGroups) {
    SPlatformWindow* a = Open("A", 10);
    SPlatformWindow* b = Open("B", 140);
    SPlatformWindow* c = Open("C", 270);
    SPlatformWindow* d = Open("D", 400);
    SPlatformWindow* e = Open("E", 530);
    const SPString g1 = Text("G1"), g1space = Text("G1 "), g2 = Text("G2");
    // Collapsed out of order on purpose. A comes after B yet is listed first, as ungrouped windows
    // precede the groups, and C joins B under G1 although D was collapsed in between. "G1 " with
    // its trailing space stays a separate group.
    UWindowPalette::CollapseWindow(b, &g1);
    UWindowPalette::CollapseWindow(a, nullptr);
    UWindowPalette::CollapseWindow(d, &g1space);
    UWindowPalette::CollapseWindow(c, &g1);
    UWindowPalette::CollapseWindow(e, &g2);
    EXPECT_EQ(Rows(), "A,[G1],B,C,[G1 ],D,[G2],E");
    // Five windows and three group titles make eight rows, 176 pixels.
    EXPECT_EQ(PaletteHeight(), 8 * 22);
    // Disposed through its slot in windows_, not through the local copy, because TearDown visits
    // that slot again. Index 2 is C, by order of opening. G1 keeps its title while B remains.
    UWindow::Dispose(&windows_[2]);   // C
    EXPECT_EQ(Rows(), "A,[G1],B,[G1 ],D,[G2],E");
    UWindow::Dispose(&windows_[1]);   // B: its group goes with it
    EXPECT_EQ(Rows(), "A,[G1 ],D,[G2],E");
    // Restoring empties a group just as disposal does: G2 loses its title along with E, leaving
    // three rows.
    UWindowPalette::RestoreWindow(e);
    EXPECT_EQ(Rows(), "A,[G1 ],D");
    EXPECT_EQ(PaletteHeight(), 3 * 22);
    // A click on a group title restores nothing.
    Run("mousemove " + RowCentre(1) + " click 1");
    Until([] { return false; }, 3);
    EXPECT_EQ(Rows(), "A,[G1 ],D");
    (void)a, (void)d;
}

// A context click opens the collapsed window's own menu at the pointer, only with a menu box and
// a menu handler.
TEST_F(PaletteX11Test, ContextClickOpensTheWindowsMenu) {
    SPlatformWindow* plain = Open("Plain", 100);
    SPlatformWindow* boxed = Open("Boxed", 300, kWindowMenuBox);
    // Both windows get the handler, so the menu box style is the only difference between the
    // silent row and the one that answers.
    UWindow::SetMenuClickHandler(plain, &OnMenuClick);
    UWindow::SetMenuClickHandler(boxed, &OnMenuClick);
    UWindowPalette::CollapseWindow(plain, nullptr);
    UWindowPalette::CollapseWindow(boxed, nullptr);
    Settle(d_);
    gMenuClicks.clear();
    Run("mousemove " + RowCentre(0) + " click 3");
    Until([] { return false; }, 3);
    EXPECT_TRUE(gMenuClicks.empty());
    Run("mousemove " + RowCentre(1) + " click 3");
    ASSERT_TRUE(Until([] { return !gMenuClicks.empty(); }));
    SRect c;
    UWindow::GetContentRect(PaletteWindow(), &c, nullptr, nullptr);
    // The pointer was at 100,33 inside the palette's content, the centre of row 1, so the
    // content's corner is added to reach screen coordinates.
    EXPECT_EQ(gMenuClicks[0].x, c.left + 100);   // screen coordinates
    EXPECT_EQ(gMenuClicks[0].y, c.top + 33);
    EXPECT_TRUE(gMenuClicks[0].modifiers & kModRightButton);
    EXPECT_TRUE(UWindowPalette::IsCollapsed(boxed));   // a context click restores nothing
}

TEST_F(PaletteX11Test, LongTitlesAreCutOnACharacterBoundary) {
    std::string title;
    for (int i = 0; i < 40; ++i) title += "\xC3\xA9";   // 80 bytes of two-byte characters
    SPlatformWindow* w = Open(title.c_str(), 100);
    UWindowPalette::CollapseWindow(w, nullptr);
    auto* row = reinterpret_cast<SWindowPaletteRow*>(gWindowPalette->rows.data[0]);
    // 62 bytes are 31 whole two-byte characters; an odd length would have split one. The next
    // check agrees, as cutting at a boundary again takes nothing more off.
    EXPECT_EQ(row->title.len, 62u);
    EXPECT_EQ(UText::CutToCharBoundary(row->title.text, row->title.len), 62u);
}

namespace {
struct SSampleOwner {
    SWindow window;
};
}  // namespace

// The sample window beside the palette of two collapsed windows, one row pressed.
TEST_F(PaletteX11Test, ScreenshotOfTheSampleWindowBesideThePalette) {
    // The fixture container is needed only while the window is built from its resource, and is
    // unset straight afterwards so that later lookups do not find it.
    UResource::SetContainer(ZqwUiTest::LayoutFixtures().data(), u32(ZqwUiTest::LayoutFixtures().size()));
    // This window is not in windows_, so TearDown does not reach it and the test disposes of it
    // itself at the end.
    SWindow* sample = UView::NewWindowFromResource(sizeof(SSampleOwner), FourCC("samp"), nullptr, 0, 0, nullptr);
    UResource::SetContainer(nullptr, 0);
    SPlatformWindow* sw = sample->platformWindow;
    const SPoint topLeft = {40, 40};
    UWindow::MoveContentTo(sw, &topLeft, 0, nullptr);
    UWindow::ShowHide(sw, 0x10);
    SPlatformWindow* a = Open("Chat: Lobby", 100);
    SPlatformWindow* b = Open("File Transfers", 300);
    // Puts the palette's content at 300,40, level with the sample window at 40,40, so that both
    // fall inside the cropped picture.
    const SRect saved = {300, 40, 301, 41};
    UWindowPalette::SetSavedPosition(&saved);
    UWindowPalette::CollapseWindow(a, nullptr);
    UWindowPalette::CollapseWindow(b, nullptr);
    Run("mousemove " + RowCentre(1) + " mousedown 1");
    ASSERT_TRUE(Until([] { return gWindowPalette->highlighted == 1; }));
    Until([] { return false; }, 3);
    XwdImage root;
    // Read while the button is still down; the release would end the highlight and bring the
    // window back.
    ASSERT_TRUE(ReadXwd(DefaultRootWindow(d_), &root));
    Run("mouseup 1");
    // The release restores only the second window, so the first still has its row and the palette
    // window still exists.
    SPlatformWindow* p = PaletteWindow();
    XwdImage shot;
    shot.width = 540;
    shot.height = 200;
    // Crops the root image to 540 by 200 starting at 20,20, so screen point 300,40 lands at 280,20
    // in the shot.
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) shot.pixels.push_back(root.At(20 + x, 20 + y));
    EXPECT_TRUE(WriteScreenshot("sample-window-and-palette.png", shot));
    // The pressed row and the plain one differ; the palette's background is theme colour 2.
    const i32 px = p->bounds.left + p->marginLeft - 20, py = p->bounds.top + p->marginTop - 20;
    // Compares the same column at the centres of row 1 and row 0. With px 280 and py 20 these are
    // the points 380,53 and 380,31.
    EXPECT_NE(shot.At(px + 100, py + 11 + 22), shot.At(px + 100, py + 11)) << "pressed row looks the same";
    UView::DisposeWindow(&sample);
}
