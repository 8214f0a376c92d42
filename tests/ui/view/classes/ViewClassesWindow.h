#pragma once
// The view-class test window on a real X server: the test layout with every layout-readable class,
// and in the band below it the views only code makes (menu bar, password and hot-key fields, button
// bar); a view scroller beside the pop-up buttons. Its messages are recorded.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/UResource.h"
#include "ui/menubar/UMenuBar.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UButtonBar.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/UContainerView.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/ViewX11Support.h"
#include "ui/X11Host.h"
#include "ui/view/classes/UButtonBarView.h"
#include "ui/view/classes/UCheckBoxView.h"
#include "ui/view/classes/UHotKeyView.h"
#include "ui/view/classes/UMenuBarView.h"
#include "ui/view/classes/UPasswordView.h"
#include "ui/view/classes/UPopupMenuButtonView.h"
#include "ui/view/classes/UViewClasses.h"
#include "ui/view/classes/UViewScrollerView.h"
#include "support/UiTestSupport.h"

namespace ZqwViewX11 {

struct SClasses {
    SWindow window;
    SView* root;
    SView* butn;
    SView* ibtn;
    SView* togl;
    SView* stik;
    SView* invb;
    SView* tikb;
    SView* rad1;
    SView* rad2;
    SView* rad3;
    SView* labl;
    SView* sepr;
    SView* sldr;
    SView* prgs;
    SView* chos;
    SView* nomn;
    SView* ipmn;
    SView* ikmx;
    SView* sikn;
};

inline constexpr SViewBinding kClassesBindings[] = {
    {FourCC("root"), offsetof(SClasses, root)}, {FourCC("butn"), offsetof(SClasses, butn)},
    {FourCC("ibtn"), offsetof(SClasses, ibtn)}, {FourCC("togl"), offsetof(SClasses, togl)},
    {FourCC("stik"), offsetof(SClasses, stik)}, {FourCC("invb"), offsetof(SClasses, invb)},
    {FourCC("tikb"), offsetof(SClasses, tikb)}, {FourCC("rad1"), offsetof(SClasses, rad1)},
    {FourCC("rad2"), offsetof(SClasses, rad2)}, {FourCC("rad3"), offsetof(SClasses, rad3)},
    {FourCC("labl"), offsetof(SClasses, labl)}, {FourCC("sepr"), offsetof(SClasses, sepr)},
    {FourCC("sldr"), offsetof(SClasses, sldr)}, {FourCC("prgs"), offsetof(SClasses, prgs)},
    {FourCC("chos"), offsetof(SClasses, chos)}, {FourCC("nomn"), offsetof(SClasses, nomn)},
    {FourCC("ipmn"), offsetof(SClasses, ipmn)}, {FourCC("ikmx"), offsetof(SClasses, ikmx)},
    {FourCC("sikn"), offsetof(SClasses, sikn)},
};

inline constexpr u32 kPasswordCommand = 501;
inline constexpr u32 kMenuCommand = 700;
inline constexpr u32 kTabIds[] = {0x7101, 0x7202, 0x7303};

// The menu bar's menus: title t's item i has command kMenuCommand + 10t + i.
inline void BuildClassesMenu(void*, u32 title, SMenu* menu, u32) {
    const char* items[2][3] = {{"New", "Open...", "Close"}, {"Undo", "Cut", "Copy"}};
    for (u32 i = 0; i < 3; ++i) {
        const char* t = items[title % 2][i];
        UMenu::AppendItemText(menu, kMenuCommand + title * 10 + i, reinterpret_cast<const u8*>(t), u32(std::strlen(t)),
                              0, i, 0);
    }
}

class ViewClassesWindowX11Test : public ViewX11Test {
protected:
    void SetUp() override {
        ViewX11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        UViewClasses::RegisterStandard();
        const std::vector<u8>& rez = ZqwUiTest::LayoutFixtures();
        UResource::SetContainer(rez.data(), u32(rez.size()));
        WindowMessages().clear();
        SWindow* w = UView::NewWindowFromResource(sizeof(SClasses), FourCC("clas"), kClassesBindings,
                                                  sizeof kClassesBindings / sizeof kClassesBindings[0], 0, nullptr);
        window_ = w;
        s_ = reinterpret_cast<SClasses*>(w);
        UWindow::SetMessageHandler(w->platformWindow, &RecordWindowMessage, nullptr);
        SView* ring[3] = {s_->rad1, s_->rad2, s_->rad3};
        UView::LinkRadioRing(ring, 3);   // the owner makes the ring
        AddCodeMadeViews();
        UWindow::ShowHide(w->platformWindow, 0x10);
        ASSERT_TRUE(Until([&] { return UWindow::GetState(w->platformWindow) == kWindowActive; }));
        Settle(d_);
        Act(Away());
    }
    void TearDown() override {
        UView::DisposeWindow(&window_);
        UResource::SetContainer(nullptr, 0);
        ViewX11Test::TearDown();
    }
    // Below the layout's views, which end at y = 360.
    void AddCodeMadeViews() {
        SView* host = s_->root;
        // A view scroller over a tall child that draws nothing, to hold the wheel's two lines per
        // notch. (A plain view would draw its class's marker, a frame with a cross.)
        const SRect scroller = {10, 272, 130, 352}, tall = {0, 0, 100, 2000};
        scroller_ = UView::NewViewScroller(0, host, &scroller, kViewOptVisible, kPaneVBar);
        UContainerView::New(scroller_, &tall, kViewOptVisible);

        const SRect barRect = {0, 362, 520, 382};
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
        UMenuBar::SetBuildMenuCallback(bar, &BuildClassesMenu, nullptr);

        const SRect pwRect = {10, 392, 250, 414};
        pasw_ = UView::NewPasswordView(host, &pwRect, kViewOptVisible);
        pasw_->command = kPasswordCommand;
        pasw_->viewId = FourCC("pasw");

        const SRect hkRect = {270, 391, 510, 415};
        htky_ = UView::NewHotKeyView(host, &hkRect, kViewOptVisible);
        htky_->viewId = FourCC("htky");

        const SRect tabsRect = {0, 426, 520, 458};
        pbbr_ = UView::NewButtonBarView(host, &tabsRect, kViewOptVisible);
        pbbr_->viewId = FourCC("tabs");
        SButtonBar* tabs = UButtonBarView::ButtonBarOf(pbbr_);
        const char* names[] = {"Lobby", "Private chat", "News"};
        for (u32 i = 0; i < 3; ++i) {
            const SPString s = Text(names[i]);
            UButtonBar::AddItem(tabs, u32(-1), kTabIds[i], &s, 0, 0);
        }
        UButtonBar::SelectItem(tabs, kTabIds[0]);
    }

    SPlatformWindow* Pw() { return window_->platformWindow; }
    std::string Point(i32 x, i32 y) { return "mousemove " + At(Pw(), x, y) + " "; }
    // Over a view's middle, or dx, dy into it.
    std::string Over(SView* v, i32 dx = 0, i32 dy = 0) {
        const i32 x = dx ? v->bounds.left + dx : (v->bounds.left + v->bounds.right) / 2;
        const i32 y = dy ? v->bounds.top + dy : (v->bounds.top + v->bounds.bottom) / 2;
        return Point(x, y);
    }
    std::string Away() { return Point(500, 340); }
    // Runs the action and waits until the messages settle.
    std::vector<SViewMessage> Act(const std::string& action) {
        WindowMessages().clear();
        Run(action);
        Until([] { return false; }, 3);
        return WindowMessages();
    }
    // The same, with our events read while xdotool runs, so its delays reach the program's clock.
    std::vector<SViewMessage> ActPumping(const std::string& action) {
        WindowMessages().clear();
        ZqwUiX11::Child tool("xdotool " + action);
        EXPECT_TRUE(tool.Finish(10000));
        Settle(d_);
        Until([] { return false; }, 3);
        return WindowMessages();
    }
    // Clicks an open menu's row (16 pixels each).
    std::vector<SViewMessage> ChooseRow(SMenu* menu, u32 row) {
        SPlatformWindow* pop = UMenu::GetPopUpWindow(menu);
        if (!pop) return {};
        SRect c;
        UWindow::GetContentRect(pop, &c, nullptr, nullptr);
        return Act("mousemove " + std::to_string(c.left + 20) + " " + std::to_string(c.top + 16 * i32(row) + 8) +
                   " click 1");
    }
    // The window's content rectangle on the screen.
    SRect Content() {
        SRect c;
        UWindow::GetContentRect(Pw(), &c, nullptr, nullptr);
        return c;
    }
    // A window pixel of a content point.
    u32 PixelOf(const XwdImage& img, i32 x, i32 y) { return img.At(x + Pw()->marginLeft, y + Pw()->marginTop); }
    // The points of the content whose pixels differ, counted inside and outside r.
    void CountChanges(const XwdImage& before, const XwdImage& after, const SRect& r, u32* inside, u32* outside) {
        const i32 w = before.width - Pw()->marginLeft, h = before.height - Pw()->marginTop;
        *inside = *outside = 0;
        for (i32 y = 0; y < h; ++y)
            for (i32 x = 0; x < w; ++x)
                if (PixelOf(before, x, y) != PixelOf(after, x, y))
                    (x >= r.left && x < r.right && y >= r.top && y < r.bottom ? *inside : *outside) += 1;
    }

    SWindow* window_ = nullptr;
    SClasses* s_ = nullptr;
    static SMenu* MenuOf(SView* v) { return reinterpret_cast<SPopupMenuButtonView*>(v)->menu; }
    // The views made by code.
    SView* scroller_ = nullptr;
    SView* mbar_ = nullptr;
    SView* pasw_ = nullptr;
    SView* htky_ = nullptr;
    SView* pbbr_ = nullptr;
};

}  // namespace ZqwViewX11
