// The password and hot-key fields, the menu bar and the button bar, made by code in one window on a
// real X server and driven by xdotool with a recording handler: typing and the dots' pixels, a
// recorded Shift-F5, menus opened under their titles (xwininfo) and switched by sliding, a choice
// going up with its title, tabs changed by a drag; and the window's picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/UString.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowInput.h"
#include "ui/menubar/UMenuBar.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UButtonBar.h"
#include "ui/models/UHotKeyControl.h"
#include "ui/models/UPasswordBox.h"
#include "ui/view/UContainerView.h"
#include "ui/view/UViewWindow.h"
#include "ui/view/ViewX11Support.h"
#include "ui/view/classes/UButtonBarView.h"
#include "ui/view/classes/UHotKeyView.h"
#include "ui/view/classes/UMenuBarView.h"
#include "ui/view/classes/UPasswordView.h"

using namespace ZqwViewX11;

namespace {

std::vector<SViewMessage> gMessages;
void Record(void*, SViewMessage* m) { gMessages.push_back(*m); }

constexpr u32 kPasswordCommand = 501;
constexpr u32 kMenuCommand = 700;
constexpr u32 kTabIds[] = {0x7101, 0x7202, 0x7303};

void BuildMenu(void*, u32 title, SMenu* menu, u32) {
    const char* items[2][3] = {{"New", "Open...", "Close"}, {"Undo", "Cut", "Copy"}};
    for (u32 i = 0; i < 3; ++i) {
        const char* t = items[title % 2][i];
        UMenu::AppendItemText(menu, kMenuCommand + title * 10 + i, reinterpret_cast<const u8*>(t), u32(std::strlen(t)),
                              0, i, 0);
    }
}

SPString Text(const char* s) {
    SPString t = {};
    UString::FromCString(&t, s, 255);
    return t;
}

// A field of xwininfo's report, -1 when missing.
int InfoField(const std::string& info, const char* name) {
    const size_t at = info.find(name);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(name));
}

class FieldAndBarViewsX11Test : public ViewX11Test {
protected:
    void SetUp() override {
        ViewX11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        gMessages.clear();
        const SRect content = {100, 100, 620, 400};
        const SPString title = Text("Fields and bars");
        window_ = UView::NewWindow(sizeof(SWindow), &content, 0x10000000, 0, &title);
        const SRect all = {0, 0, 520, 300};
        SContainerView* root = UContainerView::New(nullptr, &all, kViewOptVisible);
        UView::SetWindowRootView(window_, &root->header, true);
        UWindow::SetMessageHandler(window_->platformWindow, &Record, nullptr);
        SView* host = &root->header;

        const SRect barRect = {0, 0, 520, 20};
        mbar_ = UView::NewMenuBarView(host, &barRect, kViewOptVisible);
        mbar_->viewId = FourCC("mbar");
        SMenuBar* bar = UMenuBarView::MenuBarOf(mbar_);
        for (const char* t : {"One", "Two"}) {
            const SPString s = Text(t);
            UMenuBar::AppendTitle(bar, &s);
        }
        // The built-in font is 9 pixels a character, so no title measures 40 or 42: the recorded
        // widths are set so, to check the spans on the screen.
        bar->titles[0]->width = 40;
        bar->titles[1]->width = 42;
        bar->totalWidth = 82;
        UMenuBar::SetBuildMenuCallback(bar, &BuildMenu, nullptr);

        const SRect pwRect = {140, 40, 340, 62};
        pasw_ = UView::NewPasswordView(host, &pwRect, kViewOptVisible);
        pasw_->command = kPasswordCommand;
        pasw_->viewId = FourCC("pasw");

        const SRect hkRect = {140, 76, 340, 100};
        htky_ = UView::NewHotKeyView(host, &hkRect, kViewOptVisible);
        htky_->viewId = FourCC("htky");

        const SRect tabsRect = {0, 130, 520, 162};
        pbbr_ = UView::NewButtonBarView(host, &tabsRect, kViewOptVisible);
        pbbr_->viewId = FourCC("tabs");
        SButtonBar* tabs = UButtonBarView::ButtonBarOf(pbbr_);
        const char* names[] = {"Lobby", "Private chat", "News"};
        for (u32 i = 0; i < 3; ++i) {
            const SPString s = Text(names[i]);
            UButtonBar::AddItem(tabs, u32(-1), kTabIds[i], &s, 0, 0);
        }
        UButtonBar::SelectItem(tabs, kTabIds[0]);

        UWindow::ShowHide(window_->platformWindow, 0x10);
        ASSERT_TRUE(Until([&] { return UWindow::GetState(window_->platformWindow) == kWindowActive; }));
        Settle(d_);
        Act(Away());
    }
    void TearDown() override {
        UView::DisposeWindow(&window_);
        ViewX11Test::TearDown();
    }
    SPlatformWindow* Pw() { return window_->platformWindow; }
    std::string Point(i32 x, i32 y) { return "mousemove " + At(Pw(), x, y) + " "; }
    std::string Over(SView* v, i32 dx = 0) {
        const i32 x = dx ? v->bounds.left + dx : (v->bounds.left + v->bounds.right) / 2;
        return Point(x, (v->bounds.top + v->bounds.bottom) / 2);
    }
    std::string Away() { return Point(400, 260); }
    std::vector<SViewMessage> Act(const std::string& action) {
        gMessages.clear();
        Run(action);
        Until([] { return false; }, 3);
        return gMessages;
    }
    SMenuBar* Bar() { return UMenuBarView::MenuBarOf(mbar_); }
    SMenu* OpenMenu() { return Bar()->openMenu; }
    bool MenuShown() { return OpenMenu() && UMenu::IsOpen(OpenMenu()) && UWindow::GetState(UMenu::GetPopUpWindow(OpenMenu())); }
    // The open menu window's top-left corner on the screen.
    SPoint MenuCorner() {
        const std::string info = Tool("xwininfo -id " + std::to_string(UMenu::GetPopUpWindow(OpenMenu())->xWindow));
        return {InfoField(info, "Absolute upper-left X:"), InfoField(info, "Absolute upper-left Y:")};
    }
    SRect Content() {
        SRect c;
        UWindow::GetContentRect(Pw(), &c, nullptr, nullptr);
        return c;
    }
    SWindow* window_ = nullptr;
    SView* mbar_ = nullptr;
    SView* pasw_ = nullptr;
    SView* htky_ = nullptr;
    SView* pbbr_ = nullptr;
};

}  // namespace

TEST_F(FieldAndBarViewsX11Test, TypingInThePasswordFieldSendsCodeThreePerKeyAndDrawsDots) {
    Act(Over(pasw_) + "click 1");
    EXPECT_TRUE(pasw_->state & kViewFocused);
    const std::vector<SViewMessage> got = Act("type --delay 30 abcd");
    ASSERT_EQ(got.size(), 4u);
    for (const SViewMessage& m : got) {
        EXPECT_EQ(m.command, kPasswordCommand);
        EXPECT_EQ(m.code, 3u);
        EXPECT_EQ(m.senderId, FourCC("pasw"));
    }
    u8 value[8] = {};
    EXPECT_EQ(UPasswordBox::CopyValue(UPasswordView::BoxOf(pasw_), value, sizeof value), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(value), 4), "abcd");
    // The dots, 6 pixels wide, at left + 8 + 8k; nothing where a fifth would be.
    Until([] { return false; }, 3);
    XwdImage img;
    ASSERT_TRUE(ReadXwd(Pw()->xWindow, &img));
    auto at = [&](i32 x, i32 y) { return img.At(x + Pw()->marginLeft, y + Pw()->marginTop); };
    const u32 dot = ZqwWindowTest::Rgb(UThemeDraw::GetThemeColor(11));
    const i32 left = pasw_->bounds.left, midY = (pasw_->bounds.top + pasw_->bounds.bottom - 6) / 2;
    for (i32 k = 0; k < 4; ++k) {
        const i32 x = left + 8 + 8 * k;
        EXPECT_EQ(at(x, midY + 2), dot) << k;
        EXPECT_EQ(at(x + 5, midY + 2), dot) << k;
        EXPECT_NE(at(x + 6, midY + 2), dot) << k;
        EXPECT_NE(at(x - 1, midY + 2), dot) << k;
    }
    EXPECT_NE(at(left + 8 + 32 + 2, midY + 2), dot);
    // Escape empties it and still reports the key.
    const std::vector<SViewMessage> erased = Act("key Escape");
    EXPECT_EQ(erased.size(), 1u);
    EXPECT_EQ(UPasswordBox::GetLength(UPasswordView::BoxOf(pasw_)), 0u);
}

TEST_F(FieldAndBarViewsX11Test, TheHotKeyFieldRecordsShiftF5AndIgnoresShiftAlone) {
    Act(Over(htky_) + "click 1");
    EXPECT_TRUE(htky_->state & kViewFocused);
    SHotKeyControl* c = UHotKeyView::ControlOf(htky_);
    EXPECT_TRUE(Act("key shift+F5").empty());
    EXPECT_EQ(UHotKeyControl::GetKeyCode(c), 0x3Eu);
    EXPECT_EQ(UHotKeyControl::GetModifiers(c), u32(kModShift));
    EXPECT_TRUE(Act("key Shift_L").empty());
    EXPECT_EQ(UHotKeyControl::GetKeyCode(c), 0x3Eu);
    EXPECT_EQ(UHotKeyControl::GetModifiers(c), u32(kModShift));
    // A plain click opens no menu, a context click the key menu.
    Act(Over(htky_) + "click 1");
    EXPECT_EQ(c->menu, nullptr);
    Act(Over(htky_) + "click 3");
    ASSERT_TRUE(Until([&] { return c->menu && UMenu::IsOpen(c->menu); }));
    EXPECT_TRUE(gMessages.empty());
    Act("key Escape");
    EXPECT_TRUE(Until([&] { return c->menu == nullptr; }));
}

TEST_F(FieldAndBarViewsX11Test, MenusOpenUnderTheirTitlesAndSlidingSwitchesThem) {
    const SRect c = Content();
    // Titles of 40 and 42 pixels span 5..45 and 45..87: x = 3 and x = 90 open nothing.
    for (i32 x : {3, 90}) {
        Act(Point(x, 10) + "click 1");
        EXPECT_EQ(OpenMenu(), nullptr) << x;
        EXPECT_EQ(UMenuBar::GetHighlightedTitle(Bar()), u32(-1)) << x;
    }
    Act(Point(5, 10) + "click 1");
    ASSERT_TRUE(Until([&] { return MenuShown(); }));
    EXPECT_EQ(UMenuBar::GetHighlightedTitle(Bar()), 0u);
    SPoint corner = MenuCorner();
    EXPECT_EQ(corner.x, c.left + 5);
    EXPECT_EQ(corner.y, c.top + 19);   // one pixel into the bar's bottom row
    SMenu* first = OpenMenu();
    // Sliding onto the second title opens its menu under it.
    Act(Point(44, 10) + Point(45, 10));
    ASSERT_TRUE(Until([&] { return UMenuBar::GetHighlightedTitle(Bar()) == 1 && MenuShown(); }));
    EXPECT_FALSE(UMenu::IsMenu(first));
    corner = MenuCorner();
    EXPECT_EQ(corner.x, c.left + 45);
    EXPECT_EQ(corner.y, c.top + 19);
    // Choosing its second item: the choice goes up from the view with the title in word 5.
    SRect menu;
    UWindow::GetContentRect(UMenu::GetPopUpWindow(OpenMenu()), &menu, nullptr, nullptr);
    const std::vector<SViewMessage> chosen = Act("mousemove " + std::to_string(menu.left + 20) + " " +
                                                 std::to_string(menu.top + 16 + 8) + " click 1");
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].command, kMenuCommand + 11);
    EXPECT_EQ(chosen[0].code, 1u);
    EXPECT_EQ(chosen[0].word5, 1u);
    EXPECT_EQ(chosen[0].sender, uptr(mbar_));
    EXPECT_EQ(chosen[0].senderId, FourCC("mbar"));
    EXPECT_EQ(chosen[0].context, uptr(window_));   // the window's handler gets it as every message
    EXPECT_EQ(OpenMenu(), nullptr);
    EXPECT_EQ(UMenuBar::GetHighlightedTitle(Bar()), u32(-1));
    // A click on the bar while a menu is open closes it and opens nothing else.
    Act(Point(20, 10) + "click 1");
    ASSERT_TRUE(Until([&] { return MenuShown(); }));
    const std::vector<SViewMessage> closed = Act(Point(60, 10) + "click 1");
    EXPECT_EQ(OpenMenu(), nullptr);
    EXPECT_EQ(UMenuBar::GetHighlightedTitle(Bar()), u32(-1));
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].code, kMenuCancelled);
}

TEST_F(FieldAndBarViewsX11Test, DraggingAcrossTheTabsChangesTheCurrentOne) {
    SButtonBar* tabs = UButtonBarView::ButtonBarOf(pbbr_);
    auto centre = [&](u32 i) {
        const SRect& r = reinterpret_cast<SButtonBarItem*>(tabs->items.data[i])->rect;
        return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    EXPECT_EQ(UButtonBar::GetCurrentId(tabs), kTabIds[0]);
    Act(centre(0) + "mousedown 1 " + centre(1));
    EXPECT_EQ(UButtonBar::GetCurrentId(tabs), kTabIds[1]);
    Act(centre(2) + "mouseup 1");
    EXPECT_EQ(UButtonBar::GetCurrentId(tabs), kTabIds[2]);
    Act(centre(0));   // no longer held: moving changes nothing
    EXPECT_EQ(UButtonBar::GetCurrentId(tabs), kTabIds[2]);
    EXPECT_TRUE(gMessages.empty());
}

TEST_F(FieldAndBarViewsX11Test, TheWindowsPicture) {
    Act(Over(pasw_) + "click 1 type --delay 20 secret");
    Act(Over(htky_) + "click 1 key ctrl+shift+k");
    Act(Point(20, 10) + "click 1");
    ASSERT_TRUE(Until([&] { return MenuShown(); }));
    Until([] { return false; }, 3);
    XwdImage shot;
    ASSERT_TRUE(ReadXwd(Pw()->xWindow, &shot));
    // The menu bar's frame: its bottom row in colour 4, past the titles.
    const u32 line = ZqwWindowTest::Rgb(UThemeDraw::GetThemeColor(4));
    EXPECT_EQ(shot.At(300 + Pw()->marginLeft, 19 + Pw()->marginTop), line);
    // For a person: the window with its menu over it, as the screen shows them.
    XwdImage screen;
    ASSERT_TRUE(ReadXwd(DefaultRootWindow(d_), &screen));
    const std::string info = Tool("xwininfo -id " + std::to_string(Pw()->xWindow));
    const int x0 = InfoField(info, "Absolute upper-left X:"), y0 = InfoField(info, "Absolute upper-left Y:");
    ASSERT_GE(x0, 0);
    ASSERT_GE(y0, 0);
    XwdImage picture;
    picture.width = shot.width;
    picture.height = shot.height;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) picture.pixels.push_back(screen.At(x0 + x, y0 + y));
    EXPECT_TRUE(WritePng("field-and-bar-views.png", picture));
    Act("key Escape");
}
