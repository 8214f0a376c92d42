// The test window of every layout-readable view class on a real X server, driven by xdotool with
// a recording handler: one table of actions and the words they must send; pixels read back with
// xwd; a label's text copied to the clipboard and read back with xclip; and the window's picture.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/UResource.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UCheckBoxView.h"
#include "ui/view/classes/ULabelView.h"
#include "ui/view/classes/UProgressBarView.h"
#include "ui/view/classes/USliderView.h"
#include "ui/view/classes/UViewClasses.h"
#include "ui/view/classes/UViewPress.h"
#include "ui/view/ViewTestSupport.h"
#include "ui/view/ViewX11Support.h"

using namespace ZqwViewX11;

namespace {

struct SClasses {
    SWindow window;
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
};

constexpr SViewBinding kBindings[] = {
    {FourCC("butn"), offsetof(SClasses, butn)}, {FourCC("ibtn"), offsetof(SClasses, ibtn)},
    {FourCC("togl"), offsetof(SClasses, togl)}, {FourCC("stik"), offsetof(SClasses, stik)},
    {FourCC("invb"), offsetof(SClasses, invb)}, {FourCC("tikb"), offsetof(SClasses, tikb)},
    {FourCC("rad1"), offsetof(SClasses, rad1)}, {FourCC("rad2"), offsetof(SClasses, rad2)},
    {FourCC("rad3"), offsetof(SClasses, rad3)}, {FourCC("labl"), offsetof(SClasses, labl)},
    {FourCC("sepr"), offsetof(SClasses, sepr)},
    {FourCC("sldr"), offsetof(SClasses, sldr)},
    {FourCC("prgs"), offsetof(SClasses, prgs)},
};

std::vector<SViewMessage> gMessages;
void Record(void*, SViewMessage* m) { gMessages.push_back(*m); }

const std::vector<u8>& Fixtures() {
    static const std::vector<u8> bytes = [] {
        std::ifstream in(ZQW_LAYOUT_REZ, std::ios::binary);
        return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

// A program run beside ours; its output is read while our events are pumped (we own the clipboard).
struct Child {
    pid_t pid = -1;
    int out = -1;
    std::string text;
    explicit Child(const std::string& command) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            dup2(fds[1], 1);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 2);
            close(fds[0]);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
        fcntl(out, F_SETFL, O_NONBLOCK);
    }
    bool Finish(int ms = 5000) {
        for (int t = 0; t < ms; t += 10) {
            Drain();
            UWindow::PumpEvents();
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                Drain();
                pid = -1;
                return true;
            }
            usleep(10000);
        }
        return false;
    }
    void Drain() {
        char buf[4096];
        ssize_t n;
        while (out >= 0 && (n = read(out, buf, sizeof buf)) > 0) text.append(buf, size_t(n));
    }
    ~Child() {
        if (pid > 0) {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
    }
};

class ViewClassesX11Test : public ViewX11Test {
protected:
    void SetUp() override {
        ViewX11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        UViewClasses::RegisterStandard();
        UResource::SetContainer(Fixtures().data(), u32(Fixtures().size()));
        gMessages.clear();
        SWindow* w = UView::NewWindowFromResource(sizeof(SClasses), FourCC("clas"), kBindings,
                                                  sizeof kBindings / sizeof kBindings[0], 0, nullptr);
        window_ = w;
        s_ = reinterpret_cast<SClasses*>(w);
        UWindow::SetMessageHandler(w->platformWindow, &Record, nullptr);
        SView* ring[3] = {s_->rad1, s_->rad2, s_->rad3};
        UView::LinkRadioRing(ring, 3);   // the owner makes the ring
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
    SPlatformWindow* Pw() { return window_->platformWindow; }
    std::string Over(SView* v, i32 dx = 0, i32 dy = 0) {
        const i32 x = dx ? v->bounds.left + dx : (v->bounds.left + v->bounds.right) / 2;
        const i32 y = dy ? v->bounds.top + dy : (v->bounds.top + v->bounds.bottom) / 2;
        return "mousemove " + At(Pw(), x, y) + " ";
    }
    std::string Away() { return "mousemove " + At(Pw(), 500, 340) + " "; }
    // Runs the action and waits until the messages settle.
    std::vector<SViewMessage> Act(const std::string& action) {
        gMessages.clear();
        Run(action);
        Until([] { return false; }, 3);
        return gMessages;
    }
    // The same, with our events read while xdotool runs, so its delays reach the program's clock.
    std::vector<SViewMessage> ActPumping(const std::string& action) {
        gMessages.clear();
        Child tool("xdotool " + action);
        EXPECT_TRUE(tool.Finish(10000));
        Settle(d_);
        Until([] { return false; }, 3);
        return gMessages;
    }
    SWindow* window_ = nullptr;
    SClasses* s_ = nullptr;
};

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
    auto at = [&](const XwdImage& img, i32 x, i32 y) { return img.pixels[size_t(y + pw->marginTop) * img.width + size_t(x + pw->marginLeft)]; };
    // sepr 260 80 500 82: row 80 colour 3 from 260 to 497, row 81 colour 1 from 261 to 498.
    const u32 c3 = ZqwWindowTest::Rgb(UThemeDraw::GetThemeColor(3)), c1 = ZqwWindowTest::Rgb(UThemeDraw::GetThemeColor(1));
    EXPECT_EQ(at(before, 260, 80), c3);
    EXPECT_EQ(at(before, 497, 80), c3);
    EXPECT_EQ(at(before, 261, 81), c1);
    EXPECT_EQ(at(before, 498, 81), c1);
    // sepv 268 90 270 150: column 268 colour 3, 269 colour 1.
    EXPECT_EQ(at(before, 268, 100), c3);
    EXPECT_EQ(at(before, 269, 100), c1);

    EXPECT_TRUE(WritePng("view-classes-before-click.png", before));
    SRect box;
    UCheckBoxView::GetBoxRect(s_->tikb, &box);
    Act(Over(s_->tikb, 7) + "click 1 " + Away());
    EXPECT_EQ(UView::GetCheckBoxState(s_->tikb), 0u);
    Until([] { return false; }, 3);
    XwdImage after;
    ASSERT_TRUE(ReadXwd(pw->xWindow, &after));
    u32 inside = 0, outside = 0;
    for (i32 y = 0; y < 360; ++y)
        for (i32 x = 0; x < 520; ++x) {
            if (at(before, x, y) == at(after, x, y)) continue;
            const bool in = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
            (in ? inside : outside) += 1;
        }
    EXPECT_GT(inside, 0u);
    EXPECT_EQ(outside, 0u);

    XwdImage shot;
    ASSERT_TRUE(ReadXwd(pw->xWindow, &shot));
    EXPECT_TRUE(WritePng("view-classes-window.png", shot));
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
    Child paste("xclip -o -selection clipboard -target UTF8_STRING");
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
    auto at = [&](const XwdImage& img, i32 x, i32 y) {
        return img.pixels[size_t(y + pw->marginTop) * img.width + size_t(x + pw->marginLeft)];
    };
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
    for (i32 y = 0; y < 360; ++y)
        for (i32 x = 0; x < 520; ++x)
            if (at(before, x, y) != at(after, x, y))
                (x >= change.left && x < change.right && y >= change.top && y < change.bottom ? inside : outside) += 1;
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
    EXPECT_TRUE(WritePng("view-classes-progress-40.png", after));

    UView::SetProgress(v, 40, 200);               // a new maximum: the whole bar, now 20%
    Until([] { return false; }, 3);
    XwdImage half;
    ASSERT_TRUE(ReadXwd(pw->xWindow, &half));
    EXPECT_EQ(at(half, 300, top + 6), tc(117));
    EXPECT_EQ(at(half, 360, top + 6), tc(124));
}
