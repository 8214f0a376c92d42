// The test window of every view class (the layout's and the code-made ones) on a real X server,
// driven by xdotool with a recording handler: one table of actions and the words they must send;
// pixels read back with xwd; a label's text copied to the clipboard and read back with xclip; and
// the window's picture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"
#include "ui/view/classes/UCheckBoxView.h"
#include "ui/view/classes/ULabelView.h"
#include "ui/view/classes/UProgressBarView.h"
#include "ui/view/classes/USliderView.h"
#include "ui/view/classes/UViewPress.h"
#include "ui/view/ViewTestSupport.h"
#include "ViewClassesWindow.h"

using namespace ZqwViewX11;

namespace {

class ViewClassesX11Test : public ViewClassesWindowX11Test {};

struct SWords {
    u32 command;
    u32 code;
    u32 word7;
    u32 modifierMask;   // these modifier bits must be set
};

}  // namespace

TEST_F(ViewClassesX11Test, TableOfActionsAndTheWordsTheySend) {
    SClasses* s = s_;
    struct Row {
        const char* name;
        std::string action;
        std::vector<SWords> words;
        bool runningClock = false;   // xdotool's own delays count
    };
    const std::vector<Row> table = {
        {"press, leave, release: nothing", Over(s->butn) + "mousedown 1 " + Away() + "mouseup 1", {}},
        {"press, leave, come back, release: reported", Over(s->butn) + "mousedown 1 " + Away() + Over(s->butn) + "mouseup 1",
         {{201, 1, 1, 0}}},
        {"Option-click a push button: code 2", Over(s->butn) + "keydown alt click 1 keyup alt", {{201, 2, 1, kModAlt}}},
        {"Option-click an icon button: code 1, Option in word 6", Over(s->ibtn) + "keydown alt click 1 keyup alt",
         {{202, 1, 0, kModAlt}}},
        {"toggle reports on the press", Over(s->togl) + "mousedown 1", {{203, 1, 0, 0}}},
        {"toggle's release says nothing", "mouseup 1", {}},
        {"sticky reports on the press", Over(s->stik) + "click 1", {{204, 1, 0, 0}}},
        {"sticky again: already pressed", Over(s->stik) + "click 1", {}},
        {"mixed check box becomes unchecked", Over(s->tikb, 7) + "click 1", {{206, 3, 0, 0}}},
        {"then checked", Over(s->tikb, 7) + "click 1", {{206, 3, 1, 0}}},
        {"the checked radio: silent", Over(s->rad1, 7) + "click 1", {}},
        {"radio two", Over(s->rad2, 7) + "click 1", {{208, 3, 0, 0}}},
        {"radio three", Over(s->rad3, 7) + "click 1", {{209, 3, 0, 0}}},
        {"radio one", Over(s->rad1, 7) + "click 1", {{207, 3, 0, 0}}},
        {"invisible button: enter, double click, leave",
         Over(s->invb) + "click --repeat 2 --delay 100 1 " + Away(), {{205, 13, 0, 0}, {205, 5, 0, 0}, {205, 14, 0, 0}}, true},
        {"invisible button: clicks 600 ms apart are no double click",
         Over(s->invb) + "click --repeat 2 --delay 600 1 " + Away(), {{205, 13, 0, 0}, {205, 14, 0, 0}}, true},
    };
    for (const Row& r : table) {
        if (r.runningClock) UTimer::SetClockSource(nullptr);
        const std::vector<SViewMessage> got = r.runningClock ? ActPumping(r.action) : Act(r.action);
        if (r.runningClock) UTimer::SetClockSource(&StoppedClock::Read);
        ASSERT_EQ(got.size(), r.words.size()) << r.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].command, r.words[i].command) << r.name;
            EXPECT_EQ(got[i].code, r.words[i].code) << r.name;
            if (r.words[i].code == 3 || r.words[i].code == 2) {
                EXPECT_EQ(got[i].word7, r.words[i].word7) << r.name;
            }
            EXPECT_EQ(got[i].modifiers & r.words[i].modifierMask, r.words[i].modifierMask) << r.name;
        }
    }
    EXPECT_TRUE(s->stik->classFlags & kViewFlagPressed);
    EXPECT_EQ(UView::GetCheckBoxState(s->rad1), 1u);
    EXPECT_EQ(UView::GetCheckBoxState(s->rad2), 0u);
    EXPECT_EQ(UView::GetCheckBoxState(s->rad3), 0u);
}

TEST_F(ViewClassesX11Test, PixelsOfSeparatorsAndACheckBoxClick) {
    SPlatformWindow* pw = Pw();
    XwdImage before;
    ASSERT_TRUE(ReadXwd(pw->xWindow, &before));
    auto at = [&](const XwdImage& img, i32 x, i32 y) { return PixelOf(img, x, y); };
    // sepr 260 80 500 82: row 80 colour 3 from 260 to 497, row 81 colour 1 from 261 to 498.
    const u32 c3 = ZqwWindowTest::Rgb(UThemeDraw::GetThemeColor(3)), c1 = ZqwWindowTest::Rgb(UThemeDraw::GetThemeColor(1));
    EXPECT_EQ(at(before, 260, 80), c3);
    EXPECT_EQ(at(before, 497, 80), c3);
    EXPECT_EQ(at(before, 261, 81), c1);
    EXPECT_EQ(at(before, 498, 81), c1);
    // sepv 268 90 270 150: column 268 colour 3, 269 colour 1.
    EXPECT_EQ(at(before, 268, 100), c3);
    EXPECT_EQ(at(before, 269, 100), c1);

    EXPECT_TRUE(WriteScreenshot("view-classes-before-click.png", before));
    SRect box;
    UCheckBoxView::GetBoxRect(s_->tikb, &box);
    Act(Over(s_->tikb, 7) + "click 1 " + Away());
    EXPECT_EQ(UView::GetCheckBoxState(s_->tikb), 0u);
    Until([] { return false; }, 3);
    XwdImage after;
    ASSERT_TRUE(ReadXwd(pw->xWindow, &after));
    u32 inside = 0, outside = 0;
    CountChanges(before, after, box, &inside, &outside);   // the whole window, the code-made band too
    EXPECT_GT(inside, 0u);
    EXPECT_EQ(outside, 0u);
}

// For a person: every class in the one window, the fields filled in; then a menu open under its title.
TEST_F(ViewClassesX11Test, TheWindowsPicture) {
    Act(Over(pasw_) + "click 1 type --delay 20 secret");
    Act(Over(htky_) + "click 1 key ctrl+shift+k");
    Act(Away());
    Until([] { return false; }, 3);
    XwdImage shot;
    ASSERT_TRUE(ReadXwd(Pw()->xWindow, &shot));
    // The menu bar's frame: its bottom row in colour 4, past the titles.
    const u32 line = ZqwWindowTest::Rgb(UThemeDraw::GetThemeColor(4));
    EXPECT_EQ(PixelOf(shot, 300, mbar_->bounds.bottom - 1), line);
    EXPECT_TRUE(WriteScreenshot("view-classes-window.png", shot));

    Act(Over(mbar_, 20) + "click 1");
    SMenuBar* bar = UMenuBarView::MenuBarOf(mbar_);
    ASSERT_TRUE(Until([&] { return bar->openMenu && UWindow::GetState(UMenu::GetPopUpWindow(bar->openMenu)); }));
    Until([] { return false; }, 3);
    // The window with its menu over it, as the screen shows them.
    XwdImage screen;
    ASSERT_TRUE(ReadXwd(DefaultRootWindow(d_), &screen));
    i32 x0 = -1, y0 = -1;
    ASSERT_TRUE(ScreenCorner(Pw()->xWindow, &x0, &y0));
    ASSERT_GE(x0, 0);
    ASSERT_GE(y0, 0);
    XwdImage picture;
    picture.width = shot.width;
    picture.height = shot.height;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) picture.pixels.push_back(screen.At(x0 + x, y0 + y));
    EXPECT_TRUE(WriteScreenshot("view-classes-menu-open.png", picture));
    Act("key Escape");
}

TEST_F(ViewClassesX11Test, ControlClickALabelCopiesItsTextToTheClipboard) {
    if (access("/usr/bin/xclip", X_OK) != 0) GTEST_SKIP() << "no xclip";
    auto* l = reinterpret_cast<SLabelView*>(s_->labl);
    Act(Over(s_->labl) + "keydown ctrl mousedown 1");
    ASSERT_TRUE(Until([&] { return l->contextMenu && UMenu::GetPopUpWindow(l->contextMenu); }));
    SPlatformWindow* menu = UMenu::GetPopUpWindow(l->contextMenu);
    ASSERT_TRUE(Until([&] { return UWindow::GetState(menu) != 0; }));
    Settle(d_);
    SRect c;
    UWindow::GetContentRect(menu, &c, nullptr, nullptr);
    Act("mouseup 1 keyup ctrl mousemove " + std::to_string(c.left + 20) + " " + std::to_string(c.top + 8) + " click 1");
    ASSERT_TRUE(Until([&] { return l->contextMenu == nullptr; }));
    ZqwUiX11::Child paste("xclip -o -selection clipboard -target UTF8_STRING");
    ASSERT_TRUE(paste.Finish());
    EXPECT_EQ(paste.text, "Gr\xC3\xBC\xC3\x9F" "e, label");
}

// ---- slider, progress bar, splitter

TEST_F(ViewClassesX11Test, ASliderDragReportsOnceUntilTheChangedBitIsCleared) {
    SView* v = s_->sldr;
    auto* sl = reinterpret_cast<SSliderView*>(v);
    const i32 y = (v->bounds.top + v->bounds.bottom) / 2;
    // The thumb of 20 out of 100 on a 240-px track: 5 px in, 217 px of travel.
    const i32 thumb = v->bounds.left + 5 + 43 + 3;
    auto to = [&](i32 x) { return "mousemove " + At(Pw(), x, y) + " sleep 0.05 "; };
    std::vector<SViewMessage> got = Act(to(thumb) + "mousedown 1 " + to(thumb + 20) + to(thumb + 40) + to(thumb + 60));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].command, 210u);
    EXPECT_EQ(got[0].code, 3u);
    EXPECT_GT(sl->value, 40u);                      // the value followed the pointer past the message
    const u32 afterFirst = sl->value;
    UView::SetStateBits(v, kViewChanged, 0);        // the owner read it
    got = Act(to(thumb + 80) + to(thumb + 100));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, 3u);
    EXPECT_GT(sl->value, afterFirst);
    got = Act(to(thumb + 120) + "mouseup 1 " + Away());
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(v->classFlags & kViewFlagPressed);
}

TEST_F(ViewClassesX11Test, ProgressBarPixelsAndARepaintOfOnlyTheChange) {
    SPlatformWindow* pw = Pw();
    SView* v = s_->prgs;
    auto at = [&](const XwdImage& img, i32 x, i32 y) { return PixelOf(img, x, y); };
    auto tc = [](u32 n) { return ZqwWindowTest::Rgb(UThemeDraw::GetThemeColor(n)); };
    XwdImage before;
    ASSERT_TRUE(ReadXwd(pw->xWindow, &before));
    const SThemeProgressInfo old = {0, 0, 25, 100};
    SRect change;
    ASSERT_TRUE(UThemeDraw::GetProgressChangeRect(&v->bounds, &old, 40, &change));
    UView::SetProgress(v, 40, 100);
    Until([] { return false; }, 3);
    XwdImage after;
    ASSERT_TRUE(ReadXwd(pw->xWindow, &after));
    u32 inside = 0, outside = 0;
    CountChanges(before, after, change, &inside, &outside);
    EXPECT_GT(inside, 0u);
    EXPECT_EQ(outside, 0u);

    // The bar is 14 px high in the middle of its 16: rows 191..204. The fill starts at 288 and runs
    // 40% of its 222 px; ten rows of the fill colours, then the empty well with its edges.
    const i32 top = 191;
    for (i32 i = 0; i < 10; ++i) EXPECT_EQ(at(after, 300, top + 2 + i), tc(113 + u32(i))) << i;
    EXPECT_EQ(at(after, 360, top + 6), tc(117));
    EXPECT_EQ(at(after, 450, top + 2), tc(125));
    EXPECT_EQ(at(after, 450, top + 6), tc(124));
    EXPECT_EQ(at(after, 450, top + 11), tc(123));
    EXPECT_EQ(at(after, 287, top + 6), tc(3));   // the line between the percentage and the fill
    EXPECT_TRUE(WriteScreenshot("view-classes-progress-40.png", after));

    UView::SetProgress(v, 40, 200);               // a new maximum: the whole bar, now 20%
    Until([] { return false; }, 3);
    XwdImage half;
    ASSERT_TRUE(ReadXwd(pw->xWindow, &half));
    EXPECT_EQ(at(half, 300, top + 6), tc(117));
    EXPECT_EQ(at(half, 360, top + 6), tc(124));
}
