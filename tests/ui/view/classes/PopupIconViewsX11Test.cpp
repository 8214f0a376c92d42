// The pop-up buttons and icon views of the view-class test window on a real X server: the wheel
// over a choice list (one item per notch, while a view scroller keeps two lines per notch), the
// pop-up icon button's press and context menu, where the menus open (xwininfo), and the pixels of
// the "icon missing" box and of a standard icon's tint (xwd).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/appearance/UThemeDraw.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/classes/UIconPopupMenuButtonView.h"
#include "ui/view/classes/UPopupMenuButtonView.h"
#include "ui/view/classes/UScrollerView.h"
#include "ui/view/classes/UViewPress.h"
#include "ViewClassesWindow.h"

using namespace ZqwViewX11;

namespace {

class PopupIconViewsX11Test : public ViewClassesWindowX11Test {};

struct SWords {
    u32 command, code, word5, word7;
};

void ExpectWords(const std::vector<SViewMessage>& got, const std::vector<SWords>& want, const char* name) {
    ASSERT_EQ(got.size(), want.size()) << name;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].command, want[i].command) << name << " " << i;
        EXPECT_EQ(got[i].code, want[i].code) << name << " " << i;
        EXPECT_EQ(got[i].word5, want[i].word5) << name << " " << i;
        EXPECT_EQ(got[i].word7, want[i].word7) << name << " " << i;
    }
}

}  // namespace

// One notch is a press and a release of X button 4 or 5: the choice list takes the press alone and
// moves one item, the view scroller takes both and moves two lines.
TEST_F(PopupIconViewsX11Test, TheWheelStepsAChoiceListOneItemPerNotch) {
    SClasses* s = s_;
    struct Row {
        const char* name;
        std::string action;
        std::vector<SWords> words;
    };
    const std::vector<Row> table = {
        {"click 5 on a fresh choice list: the first item", Over(s->chos) + "click 5", {{220, 1, 0, 11}}},
        {"click 5 again: the next enabled item", Over(s->chos) + "click 5", {{220, 1, 2, 13}}},
        {"two notches from the third item: the last, then nothing", Over(s->chos) + "click --repeat 2 --delay 50 5", {{225, 1, 3, 14}}},
        {"at the end: nothing", Over(s->chos) + "click 5", {}},
        {"click 4: back past the disabled item", Over(s->chos) + "click 4 click 4", {{220, 1, 2, 13}, {220, 1, 0, 11}}},
        {"a command menu ignores the wheel", Over(s->nomn) + "click 5", {}},
    };
    for (const Row& r : table) {
        const std::vector<SViewMessage> got = Act(r.action);
        ExpectWords(got, r.words, r.name);
    }
    EXPECT_EQ(UMenu::GetSelection(MenuOf(s->chos)), 0);
    EXPECT_TRUE(s->chos->state & kViewChanged);
    XwdImage shot;
    ASSERT_TRUE(ReadXwd(Pw()->xWindow, &shot));
    EXPECT_TRUE(WriteScreenshot("view-classes-popup-chosen.png", shot));   // the button shows "First"

    SScrollPane* pane = reinterpret_cast<SScrollerView*>(scroller_)->pane;
    UScrollPane::SetLineStep(pane, 10);
    u32 x = 0, y = 0;
    Act(Over(scroller_) + "click 5");
    UScrollPane::GetScrollPos(pane, &x, &y);
    EXPECT_EQ(y, 20u);
    Act(Over(scroller_) + "click 5 click 5");
    UScrollPane::GetScrollPos(pane, &x, &y);
    EXPECT_EQ(y, 60u);
}

// A view scroller whose content draws nothing shows the window's background in its content, before
// a wheel scroll and after it: nothing is left over from an earlier picture.
TEST_F(PopupIconViewsX11Test, AnEmptyViewScrollerShowsItsBackgroundBeforeAndAfterScrolling) {
    SScrollPane* pane = reinterpret_cast<SScrollerView*>(scroller_)->pane;
    SRect content;
    UScrollPane::GetContentRect(pane, &content);
    const u32 background = Rgb(UWindow::GetBackgroundColor(Pw()));
    auto others = [&] {
        XwdImage shot;
        EXPECT_TRUE(ReadXwd(Pw()->xWindow, &shot));
        u32 n = 0;
        for (i32 y = content.top; y < content.bottom; ++y)
            for (i32 x = content.left; x < content.right; ++x) n += PixelOf(shot, x, y) != background;
        return n;
    };
    EXPECT_EQ(others(), 0u) << "before the wheel";
    Act(Over(scroller_) + "click 5 click 5");
    u32 x = 0, y = 0;
    UScrollPane::GetScrollPos(pane, &x, &y);
    ASSERT_GT(y, 0u);
    Until([] { return false; }, 10);
    EXPECT_EQ(others(), 0u) << "after the wheel";
}

TEST_F(PopupIconViewsX11Test, AClickOpensTheMenuUnderTheButtonAndAChoiceComesBack) {
    SClasses* s = s_;
    SMenu* menu = MenuOf(s->chos);
    Act(Over(s->chos) + "click 1");
    ASSERT_TRUE(Until([&] { return UMenu::IsOpen(menu); }));
    EXPECT_TRUE(s->chos->classFlags & kViewFlagPressed);
    Settle(d_);
    const i32 ox = Content().left, oy = Content().top;
    i32 mx = 0, my = 0;
    ASSERT_TRUE(ScreenCorner(UMenu::GetPopUpWindow(menu)->xWindow, &mx, &my));
    EXPECT_EQ(mx, ox + s->chos->bounds.left);
    EXPECT_EQ(my, oy + s->chos->bounds.bottom - 1);   // the anchor loses a pixel at the bottom
    ExpectWords(ChooseRow(menu, 3), {{225, 1, 3, 14}}, "the fourth item, its own command");
    EXPECT_FALSE(UMenu::IsOpen(menu));
    EXPECT_FALSE(s->chos->classFlags & kViewFlagPressed);
    u8 text[32];
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), UView::GetText(s->chos, text, sizeof text)), "Fourth");

    // Clicking the button again while its menu is open closes it and opens nothing.
    Act(Over(s->chos) + "click 1");
    ASSERT_TRUE(Until([&] { return UMenu::IsOpen(menu); }));
    EXPECT_TRUE(Act(Over(s->chos) + "click 1").empty());
    EXPECT_FALSE(UMenu::IsOpen(menu));
    EXPECT_FALSE(s->chos->classFlags & kViewFlagPressed);

    // The missing menu's button shows its one disabled notice: clicking it chooses nothing.
    SMenu* missing = MenuOf(s->nomn);
    Act(Over(s->nomn) + "click 1");
    ASSERT_TRUE(Until([&] { return UMenu::IsOpen(missing); }));
    EXPECT_TRUE(ChooseRow(missing, 0).empty());
    Act("key Escape");
    EXPECT_TRUE(Until([&] { return !UMenu::IsOpen(missing); }));
}

// Style 0x200: a plain click is a press reported on release, a context click opens the menu and
// its choices come with code 6.
TEST_F(PopupIconViewsX11Test, AContextMenuIconButton) {
    SClasses* s = s_;
    auto* b = reinterpret_cast<SIconPopupMenuButtonView*>(s->ipmn);
    ASSERT_EQ(b->style, 0x220u);
    ExpectWords(Act(Over(s->ipmn) + "click 1"), {{222, 1, 1, 0}}, "click 1: a press");
    EXPECT_FALSE(UMenu::IsOpen(b->menu));
    EXPECT_TRUE(Act(Over(s->ipmn) + "mousedown 1 " + Away() + "mouseup 1").empty());

    EXPECT_TRUE(Act(Over(s->ipmn) + "click 3").empty());
    ASSERT_TRUE(Until([&] { return UMenu::IsOpen(b->menu); }));
    Settle(d_);
    const i32 ox = Content().left, oy = Content().top;
    i32 mx = 0, my = 0;
    ASSERT_TRUE(ScreenCorner(UMenu::GetPopUpWindow(b->menu)->xWindow, &mx, &my));
    EXPECT_EQ(mx, ox + s->ipmn->bounds.left);
    EXPECT_EQ(my, oy + s->ipmn->bounds.bottom - 1);
    ExpectWords(ChooseRow(b->menu, 1), {{222, 6, 1, 22}}, "Beta: the button's command, code 6");
    EXPECT_FALSE(s->ipmn->classFlags & kViewFlagPressed);

    Act(Over(s->ipmn) + "click 3");
    ASSERT_TRUE(Until([&] { return UMenu::IsOpen(b->menu); }));
    Settle(d_);
    ExpectWords(ChooseRow(b->menu, 0), {{301, 6, 0, 21}}, "Alpha: its own command, code 6");
}

// The icon button's placement mode names the side of the anchor that loses a pixel and where the
// menu goes; the window sits mid-screen so no placement is pushed back onto the screen.
TEST_F(PopupIconViewsX11Test, PlacementModesOfTheIconButtonsMenu) {
    const SPoint mid = {300, 250};
    UWindow::MoveContentTo(Pw(), &mid, 0, nullptr);
    Settle(d_);
    Until([] { return false; }, 3);
    auto* b = reinterpret_cast<SIconPopupMenuButtonView*>(s_->ipmn);
    const i32 ox = Content().left, oy = Content().top;
    const SRect& v = s_->ipmn->bounds;
    const i32 L = ox + v.left, T = oy + v.top, R = ox + v.right, B = oy + v.bottom;
    for (u8 mode = 0; mode <= 6; ++mode) {
        SCOPED_TRACE(int(mode));
        b->placement = mode;
        Act(Over(s_->ipmn) + "click 3");
        ASSERT_TRUE(Until([&] { return UMenu::IsOpen(b->menu); }));
        Settle(d_);
        SPlatformWindow* pop = UMenu::GetPopUpWindow(b->menu);
        i32 mx = 0, my = 0;
        ASSERT_TRUE(ScreenCorner(pop->xWindow, &mx, &my));
        const std::string info = RunTool("xwininfo -id " + std::to_string(pop->xWindow));
        const i32 W = InfoField(info, "Width:"), H = InfoField(info, "Height:");
        struct { i32 x, y; } want[] = {
            {L, B - 1},           // 0: under, the bottom shrunk
            {L + 1 - W, T},       // 1: left of it, the left shrunk
            {L + 1 - W, B - H},   // 2
            {L, T + 1 - H},       // 3: above, the top shrunk
            {R - W, T + 1 - H},   // 4
            {R - 1, T},           // 5: right of it, the right shrunk
            {R - 1, B - H},       // 6
        };
        EXPECT_EQ(mx, want[mode].x);
        EXPECT_EQ(my, want[mode].y);
        Act("key Escape");
        ASSERT_TRUE(Until([&] { return !UMenu::IsOpen(b->menu); }));
    }
}

TEST_F(PopupIconViewsX11Test, PixelsOfTheMissingIconAndTheStandardIconsTint) {
    XwdImage img;
    ASSERT_TRUE(ReadXwd(Pw()->xWindow, &img));
    auto at = [&](i32 x, i32 y) { return PixelOf(img, x, y); };
    // ikmx: a black frame round grey, black words in the middle.
    const SRect& m = s_->ikmx->bounds;
    EXPECT_EQ(at(m.left, m.top), 0x000000u);
    EXPECT_EQ(at(m.right - 1, m.bottom - 1), 0x000000u);
    EXPECT_EQ(at(m.left + 50, m.top), 0x000000u);
    EXPECT_EQ(at(m.left, m.top + 16), 0x000000u);
    EXPECT_EQ(at(m.left + 1, m.top + 1), 0xAAAAAAu);
    EXPECT_EQ(at(m.right - 2, m.bottom - 2), 0xAAAAAAu);
    u32 grey = 0, black = 0, other = 0;
    for (i32 y = m.top + 1; y < m.bottom - 1; ++y)
        for (i32 x = m.left + 1; x < m.right - 1; ++x) {
            const u32 c = at(x, y);
            (c == 0xAAAAAA ? grey : c == 0 ? black : other) += 1;
        }
    EXPECT_GT(black, 60u);     // "icon missing"
    EXPECT_EQ(other, 0u);
    EXPECT_GT(grey, black * 4);

    // sikn (32 x 32) holds the fixtures' one-colour picture 78 (16 x 12) centred: its black
    // pixels come out in colour 5, its white ones are left out (the window's background shows).
    const SRect& k = s_->sikn->bounds;
    const i32 left = k.left + 8, top = k.top + 10;
    const u32 five = ZqwWindowTest::Rgb(UThemeDraw::GetThemeColor(5));
    const u32 back = ZqwWindowTest::Rgb(UThemeDraw::GetThemeColor(2));
    EXPECT_EQ(at(left, top), five);
    EXPECT_EQ(at(left + 15, top + 11), five);
    EXPECT_EQ(at(left + 2, top + 2), five);     // a black pixel of the picture
    EXPECT_EQ(at(left + 2, top + 1), back);     // a white one
    EXPECT_EQ(at(left - 1, top), back);
    u32 tinted = 0, neither = 0;
    for (i32 y = top; y < top + 12; ++y)
        for (i32 x = left; x < left + 16; ++x) {
            const u32 c = at(x, y);
            tinted += c == five;
            neither += c != five && c != back;
        }
    EXPECT_GT(tinted, 60u);
    EXPECT_EQ(neither, 0u);

    EXPECT_TRUE(WriteScreenshot("view-classes-popups.png", img));
}
