// The password and hot-key fields, the menu bar and the button bar, made by code in the view-class
// test window on a real X server and driven by xdotool with a recording handler: typing and the
// dots' pixels, a recorded Shift-F5, menus opened under their titles (xwininfo) and switched by
// sliding, a choice going up with its title, tabs changed by a drag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowInput.h"
#include "ui/menubar/UMenuBar.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UButtonBar.h"
#include "ui/models/UHotKeyControl.h"
#include "ui/models/UPasswordBox.h"
#include "ui/view/classes/UButtonBarView.h"
#include "ui/view/classes/UHotKeyView.h"
#include "ui/view/classes/UMenuBarView.h"
#include "ui/view/classes/UPasswordView.h"
#include "ui/models/UKeyboard.h"
#include "ui/view/UWindowList.h"
#include "ViewClassesWindow.h"

using namespace ZqwViewX11;

namespace {

class FieldAndBarViewsX11Test : public ViewClassesWindowX11Test {
protected:
    // A point of the menu bar.
    std::string OnBar(i32 x, i32 y) { return Point(mbar_->bounds.left + x, mbar_->bounds.top + y); }
    SMenuBar* Bar() { return UMenuBarView::MenuBarOf(mbar_); }
    SMenu* OpenMenu() { return Bar()->openMenu; }
    bool MenuShown() { return OpenMenu() && UMenu::IsOpen(OpenMenu()) && UWindow::GetState(UMenu::GetPopUpWindow(OpenMenu())); }
    // The open menu window's top-left corner on the screen.
    SPoint MenuCorner() {
        SPoint p = {-1, -1};
        ScreenCorner(UMenu::GetPopUpWindow(OpenMenu())->xWindow, &p.x, &p.y);
        return p;
    }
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
    EXPECT_TRUE(WindowMessages().empty());
    Act("key Escape");
    EXPECT_TRUE(Until([&] { return c->menu == nullptr; }));
}

// Focused, the hot-key field records the keys the program would otherwise take: F1 and
// Control-Shift-W (the window list), Control-Q of the global key table, the window's Control-W and
// Tab; each change comes as code 3. Focus elsewhere, F1 is the window list again.
TEST_F(FieldAndBarViewsX11Test, TheHotKeyFieldTakesEveryKeyAndReportsEachChange) {
    static u32 forwarded = 0;
    forwarded = 0;
    UAppHooks::SetCommandHandler([](void*, const SViewMessage*) -> u32 { return ++forwarded; }, nullptr);
    const SKeyShortcut table[] = {{77, 'q', kModHotKey}};
    UWindow::SetGlobalKeyTable(table, 1);
    constexpr u32 kClose = 1100, kHotKeyCommand = 502;
    window_->closeCommand = kClose;
    htky_->command = kHotKeyCommand;
    SHotKeyControl* c = UHotKeyView::ControlOf(htky_);
    Act(Over(htky_) + "click 1");
    ASSERT_TRUE(htky_->state & kViewFocused);

    struct Row {
        const char* keys;
        u32 keyCode;
        u32 modifiers;     // those of the low six bits the combination carries
    };
    const Row rows[] = {
        {"ctrl+q", 0x14, kModControl | kModHotKey},
        {"F1", 0x3A, 0},
        {"ctrl+shift+w", 0x1A, kModControl | kModShift | kModHotKey},
        {"ctrl+w", 0x1A, kModControl | kModHotKey},
        {"Tab", 0x2B, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.keys);
        const std::vector<SViewMessage> got = Act(std::string("key ") + r.keys);
        EXPECT_EQ(UHotKeyControl::GetKeyCode(c), r.keyCode);
        EXPECT_EQ(UHotKeyControl::GetModifiers(c), r.modifiers);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].command, kHotKeyCommand);
        EXPECT_EQ(got[0].code, 3u);
        EXPECT_EQ(got[0].senderId, FourCC("htky"));
        EXPECT_EQ(gWindowListMenu, nullptr);
        EXPECT_TRUE(htky_->state & kViewFocused);   // Tab did not move the focus either
    }
    EXPECT_EQ(forwarded, 0u);
    EXPECT_TRUE(Act("key Tab").empty());           // the same combination again changes nothing
    EXPECT_TRUE(htky_->state & kViewChanged);

    // In the password field F1 is the window list once more, and Control-Q the table's.
    Act(Over(pasw_) + "click 1");
    ASSERT_TRUE(pasw_->state & kViewFocused);
    Act("key ctrl+q");
    EXPECT_EQ(forwarded, 1u);
    Act("key F1");
    EXPECT_TRUE(Until([] { return gWindowListMenu != nullptr; }));
    UMenu::Dispose(&gWindowListMenu);
    EXPECT_EQ(UHotKeyControl::GetKeyCode(c), 0x2Bu);
    UWindow::SetGlobalKeyTable(nullptr, 0);
    UAppHooks::SetCommandHandler(nullptr, nullptr);
}

TEST_F(FieldAndBarViewsX11Test, MenusOpenUnderTheirTitlesAndSlidingSwitchesThem) {
    const SRect c = Content();
    const i32 barLeft = c.left + mbar_->bounds.left, barTop = c.top + mbar_->bounds.top;
    // Titles of 40 and 42 pixels span 5..45 and 45..87: x = 3 and x = 90 open nothing.
    for (i32 x : {3, 90}) {
        Act(OnBar(x, 10) + "click 1");
        EXPECT_EQ(OpenMenu(), nullptr) << x;
        EXPECT_EQ(UMenuBar::GetHighlightedTitle(Bar()), u32(-1)) << x;
    }
    Act(OnBar(5, 10) + "click 1");
    ASSERT_TRUE(Until([&] { return MenuShown(); }));
    EXPECT_EQ(UMenuBar::GetHighlightedTitle(Bar()), 0u);
    SPoint corner = MenuCorner();
    EXPECT_EQ(corner.x, barLeft + 5);
    EXPECT_EQ(corner.y, barTop + 19);   // one pixel into the bar's bottom row
    SMenu* first = OpenMenu();
    // Sliding onto the second title opens its menu under it.
    Act(OnBar(44, 10) + OnBar(45, 10));
    ASSERT_TRUE(Until([&] { return UMenuBar::GetHighlightedTitle(Bar()) == 1 && MenuShown(); }));
    EXPECT_FALSE(UMenu::IsMenu(first));
    corner = MenuCorner();
    EXPECT_EQ(corner.x, barLeft + 45);
    EXPECT_EQ(corner.y, barTop + 19);
    // Choosing its second item: the choice goes up from the view with the title in word 5.
    const std::vector<SViewMessage> chosen = ChooseRow(OpenMenu(), 1);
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
    Act(OnBar(20, 10) + "click 1");
    ASSERT_TRUE(Until([&] { return MenuShown(); }));
    const std::vector<SViewMessage> closed = Act(OnBar(60, 10) + "click 1");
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
    EXPECT_TRUE(WindowMessages().empty());
}
