// The window-list menu on a real X server: F1 through XTEST builds it, sorted; a choice raises the
// window (stacking order read back) or brings a collapsed one back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewX11Support.h"
#include "platform/UAppHooks.h"
#include "platform/USystem.h"
#include "ui/menus/UMenu.h"
#include "ui/palette/UWindowPalette.h"
#include "ui/view/UWindowList.h"

using namespace ZqwViewX11;

namespace {

class WindowListX11Test : public ViewX11Test {
protected:
    void SetUp() override {
        ViewX11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const SPString name = Text("ZQW"), shortName = Text("ZQW Dock");
        USystem::SetApplicationName(&name, &shortName);
    }
    void TearDown() override {
        UMenu::Dispose(&gWindowListMenu);
        for (SPlatformWindow*& w : windows_) UWindow::Dispose(&w);
        ViewX11Test::TearDown();
    }
    SPlatformWindow* Open(const char* title, i32 left, bool show = true) {
        const SPString t = Text(title);
        const SRect content = {left, 200, left + 150, 300};
        SPlatformWindow* w = UWindow::New(nullptr, &content, show ? kWindowShowRaised : 0, 0, &t);
        windows_.push_back(w);
        if (show) Until([&] { return UWindow::GetState(w) == kWindowActive; });
        return w;
    }
    std::vector<std::string> Items() {
        std::vector<std::string> out;
        for (u32 i = 0, n = UMenu::GetItemCount(gWindowListMenu); i < n; ++i) {
            u8 text[256];
            const u32 len = UMenu::GetItemText(gWindowListMenu, i, text, sizeof text);
            out.emplace_back(reinterpret_cast<char*>(text), len);
        }
        return out;
    }
    u32 IndexOf(const std::string& text) {
        const auto items = Items();
        for (u32 i = 0; i < items.size(); ++i)
            if (items[i] == text) return i;
        ADD_FAILURE() << "no item " << text;
        return 0;
    }
    void Choose(u32 index) { UMenu::ChooseItem(gWindowListMenu, index, 0); }
    std::vector<SPlatformWindow*> windows_;
};

}  // namespace

TEST_F(WindowListX11Test, F1ListsShownAndCollapsedWindowsSorted) {
    SPlatformWindow* charlie = Open("Charlie", 10);
    SPlatformWindow* alpha = Open("alpha", 170);
    Open("Bravo", 330);
    Open("Hidden", 490, false);
    SPlatformWindow* delta = Open("Delta", 650);
    UWindowPalette::CollapseWindow(delta, nullptr);
    UWindow::ShowHide(charlie, 0x10);   // the keys go to a window of ours
    Until([&] { return UWindow::GetState(charlie) == kWindowActive; });
    Run("key F1");
    ASSERT_TRUE(Until([] { return gWindowListMenu != nullptr; }));
    const std::vector<std::string> items = Items();
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[0], "ZQW");
    EXPECT_TRUE(UMenu::GetItemFlags(gWindowListMenu, 0) & kMenuItemDisabled);
    EXPECT_TRUE(UMenu::GetItemFlags(gWindowListMenu, 1) & kMenuItemSeparator);
    // The palette window is a window too, titled with the short name.
    const std::vector<std::string> rest(items.begin() + 2, items.end());
    EXPECT_EQ(rest, (std::vector<std::string>{"alpha", "Bravo", "Charlie", "Delta", "ZQW Dock"}));

    // A choice raises the window above the others.
    Choose(IndexOf("alpha"));
    EXPECT_EQ(gWindowListMenu, nullptr);
    Settle(d_);
    EXPECT_GT(StackIndex(d_, alpha->xWindow), StackIndex(d_, charlie->xWindow));
    UWindow::ShowHide(alpha, 0x10);   // the keys go to a window of ours again
    Until([&] { return UWindow::GetState(alpha) == kWindowActive; });
    Run("key ctrl+shift+w");
    ASSERT_TRUE(Until([] { return gWindowListMenu != nullptr; }));
    ASSERT_TRUE(Until([] { return UMenu::IsOpen(gWindowListMenu); }));   // at the pointer
    Settle(d_);
    XwdImage shot;
    ASSERT_TRUE(ReadXwd(UMenu::GetPopUpWindow(gWindowListMenu)->xWindow, &shot));
    EXPECT_TRUE(WriteScreenshot("window-list-menu.png", shot));
    Choose(IndexOf("Charlie"));
    Settle(d_);
    EXPECT_GT(StackIndex(d_, charlie->xWindow), StackIndex(d_, alpha->xWindow));
    // A collapsed one comes back from the palette.
    UWindowList::PopUp();
    Choose(IndexOf("Delta"));
    EXPECT_TRUE(UWindow::IsVisible(delta));
    EXPECT_FALSE(UWindowPalette::IsCollapsed(delta));
}

TEST_F(WindowListX11Test, AClosedMenuOrAGoneWindowChoosesNothing) {
    SPlatformWindow* a = Open("Alpha", 10);
    SPlatformWindow* gamma = Open("Gamma", 330);
    Open("Beta", 170);
    UWindowList::PopUp();
    SViewMessage closed = {};
    closed.code = kMenuCancelled;
    UWindowList::HandleChoice(nullptr, &closed);   // closed without a choice: the menu goes
    EXPECT_EQ(gWindowListMenu, nullptr);
    UWindowList::PopUp();
    ASSERT_NE(gWindowListMenu, nullptr);
    const u32 alpha = IndexOf("Alpha");
    UWindow::Dispose(&windows_[0]);
    EXPECT_NO_THROW(Choose(alpha));   // the window went meanwhile
    EXPECT_EQ(gWindowListMenu, nullptr);
    Settle(d_);
    EXPECT_GT(StackIndex(d_, windows_[2]->xWindow), StackIndex(d_, gamma->xWindow));   // nothing was raised
    (void)a;
}

// No window item: "(No Windows)", disabled, also when every window is hidden.
TEST_F(WindowListX11Test, WithoutListedWindowsTheMenuSaysSo) {
    for (bool withHidden : {false, true}) {
        SCOPED_TRACE(withHidden);
        if (withHidden) Open("Hidden", 10, false);
        UWindowList::PopUp();
        const auto items = Items();
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(items[0], "ZQW");
        EXPECT_EQ(items[2], "(No Windows)");
        EXPECT_TRUE(UMenu::GetItemFlags(gWindowListMenu, 2) & kMenuItemDisabled);
    }
}

TEST_F(WindowListX11Test, TitlesEndOnAWholeCharacter) {
    std::string title(126, 'a');
    title += "\xC3\xA9";   // the window keeps 127 bytes: half of the last character
    Open(title.c_str(), 10);
    UWindowList::PopUp();
    const auto items = Items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2], std::string(126, 'a'));
}
