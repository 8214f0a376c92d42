// The window system with the toolkit's hooks installed (UToolkitHooksTest.cpp): windows on a real X
// server (the test script starts Xvfb and exports DISPLAY); the X tests are skipped without one.
// Placement needs no server. The tests run in parallel on one server, so every window whose pixels
// a test reads back has a screen area of its own and never takes the focus (a focus change repaints
// the whole frame).
#include "platform/UWindow.h"

#include <gtest/gtest.h>
// Xlib's macros (None, Bool) must come after the test framework's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/UError.h"
#include "core/UMemory.h"
#include "graphics/UImage.h"
#include "graphics/UPixmap.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/USystem.h"
#include "ui/palette/UWindowPalette.h"
#include "platform/WindowTestSupport.h"
#include "ErrorCode.h"

using namespace ZqwWindowTest;

namespace {

// Passed to RunMain with a count of 1; the null is the end mark an argv carries. The cast only
// fits the literal into a char* array, so nothing may write through it.
char* gArgs[] = {const_cast<char*>("/bin/zqw-test"), nullptr};

}  // namespace

// ---- Placement -------------------------------------------------------------------------------

TEST(WindowPlacement, ScreenFitModesAndStaggering) {
    const SRect screen = {0, 0, 1024, 768};
    // Left, top, right, bottom: a frame is 12 pixels wider and 28 taller than its content, which
    // most of the sizes below rest on.
    const SRect margins = {6, 22, 6, 6};
    // The placement mode sits in the style from bit 27 up. Mode 2 centres both ways: (1024 - 400)
    // / 2 = 312 and (768 - 300) / 2 = 234. Mode 5 leaves a third of the spare height above: 468 /
    // 3 = 156. Modes 6 to 9 pick a corner with a gap of 10, so a frame 100 wide at the right
    // starts at 1024 - 10 - 100 = 914. The smallest frame, 44 by 44, is a content of 32 by 16 plus
    // the margins.
    struct Case { u32 style; SRect frame; SRect want; };
    const Case cases[] = {
        {0, {-500, 50, -400, 150}, {-90, 50, 10, 150}},           // 10 pixels stay on the screen
        {0, {1100, 900, 1200, 1000}, {1014, 758, 1114, 858}},
        {0, {100, -900, 200, -800}, {100, -90, 200, 10}},
        {2u << 27, {0, 0, 400, 300}, {312, 234, 712, 534}},
        {3u << 27, {0, 7, 400, 307}, {312, 7, 712, 307}},
        {4u << 27, {9, 0, 409, 300}, {9, 234, 409, 534}},
        {5u << 27, {0, 0, 400, 300}, {312, 156, 712, 456}},
        {6u << 27, {500, 500, 600, 600}, {10, 10, 110, 110}},
        {7u << 27, {500, 500, 600, 600}, {914, 10, 1014, 110}},
        {8u << 27, {500, 500, 600, 600}, {10, 658, 110, 758}},
        {9u << 27, {500, 500, 600, 600}, {914, 658, 1014, 758}},
        {1u << 27, {900, 700, 1100, 800}, {814, 658, 1014, 758}},
        {1u << 27, {-50, -50, 2000, 100}, {10, 10, 2060, 160}},   // too wide, not resizable: kept
        {(1u << 27) | 0x8, {-50, -50, 2000, 100}, {10, 10, 1014, 160}},
        {10u << 27, {50, 60, 150, 160}, {50, 60, 150, 160}},
        {0, {0, 0, 5000, 100}, {0, 0, 4096, 100}},
        {0, {0, 0, 3, 3}, {0, 0, 44, 44}},
        {0, {0, 0, -20, 5}, {0, 0, 44, 44}},
        {0, {-99999, 20000, -99900, 20100}, {-34, 758, 10, 802}},   // limited, widened, then pulled in
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << (c.style >> 27) << " frame " << c.frame.left << "," << c.frame.top);
        SRect frame, content;
        // No taken corners are passed here, so the result depends on the style, the screen and the
        // wanted frame alone.
        UWindow::PlaceNewWindow(c.style, &screen, &c.frame, &margins, nullptr, 0, &frame, &content);
        EXPECT_EQ(frame.left, c.want.left);
        EXPECT_EQ(frame.top, c.want.top);
        EXPECT_EQ(frame.right, c.want.right);
        EXPECT_EQ(frame.bottom, c.want.bottom);
        EXPECT_EQ(content.left, frame.left + 6);
        EXPECT_EQ(content.bottom, frame.bottom - 6);
    }

    // Staggering moves by the frame insets while the top-left corner is taken, at most 8 times.
    std::vector<SPoint> taken;
    // Twelve corners on one diagonal, a step of (6, 22) apart, the left and top margins. A frame
    // that starts at the first of them meets the next with every step.
    for (i32 i = 0; i < 12; ++i) taken.push_back({100 + 6 * i, 100 + 22 * i});
    const SRect frame = {100, 100, 300, 250};
    SRect out;
    // With three corners taken, (100, 100), (106, 122) and (112, 144) are passed over and the
    // fourth place, (118, 166), is free.
    UWindow::PlaceNewWindow(0x100, &screen, &frame, &margins, taken.data(), 3, &out, nullptr);
    EXPECT_EQ(out.left, 118);
    EXPECT_EQ(out.top, 166);
    // Now all the places on the way are taken, and the eighth step ends the search at 100 + 8 * 6
    // = 148 and 100 + 8 * 22 = 276, although that corner is in the list too.
    UWindow::PlaceNewWindow(0x100, &screen, &frame, &margins, taken.data(), u32(taken.size()), &out, nullptr);
    EXPECT_EQ(out.left, 148);
    EXPECT_EQ(out.top, 276);
    // Without the 0x100 style bit the taken corners do not matter and the frame stays where it was
    // asked for.
    UWindow::PlaceNewWindow(0, &screen, &frame, &margins, taken.data(), 3, &out, nullptr);
    EXPECT_EQ(out.left, 100);
}

// ---- Start-up --------------------------------------------------------------------------------

void NewBeforeStartup() {
    const SRect r = {10, 10, 100, 100};
    // Stays 0 if New throws nothing, so a missing error also ends in exit status 2.
    u32 code = 0;
    try {
        UWindow::New(nullptr, &r, 0, 0, nullptr);
    } catch (const SError& e) {
        code = e.code;
    }
    // Runs in the child of a death test: _Exit reports the result without running the static
    // destructors and exit handlers copied from the test program.
    std::_Exit(code == ErrCode::NotInitialized ? 0 : 2);
}

// A forked child starts with the state of its parent, so this expects that nothing earlier in the
// process has started the window system; the fixture that does so comes later in this file.
TEST(WindowX11, BeforeStartupWindowsAreRefused) {
    EXPECT_EXIT(NewBeforeStartup(), ::testing::ExitedWithCode(0), "");
}

TEST(WindowX11, WithoutADisplayStartupSaysSoAndTheProgramEnds) {
    // DISPLAY is removed in the child only, so the later tests still find theirs. The pattern is
    // anchored at both ends: the two message lines must be all that the child writes to stderr.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            USystem::RunMain(1, gArgs, [] { UWindow::Startup(); });
        },
        ::testing::ExitedWithCode(1),
        "^Cannot connect to X Windows server. Why\\? It does not say!\nDisplay tried: no DISPLAY set\n$");
}

TEST(WindowX11, ADepth16DisplayIsRefused) {
    if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed";
    // The server belongs to the parent process and lives until the end of the test, so it is still
    // there while the child tries to connect.
    PrivateXvfb server(16);
    ASSERT_TRUE(server.Started());
    const std::string display = server.Name();
    // The child alone is pointed at the 16-bit server; the parent keeps the shared display.
    EXPECT_EXIT(
        {
            setenv("DISPLAY", display.c_str(), 1);
            USystem::RunMain(1, gArgs, [] { UWindow::Startup(); });
        },
        ::testing::ExitedWithCode(1),
        "^XWindows 24-bit DirectColor Visual not found!  Change display to 24-bit color.\ntest_ui [0-9]+: "
        ".*\\(ID 1/27 @ W[0-9]+\\)\n$");
}

// ---- Windows on the shared server ------------------------------------------------------------

class WindowX11Test : public ::testing::Test {
protected:
    // A skip here keeps the test body from running, but TearDown still runs, so it must cope with
    // an empty window list. The names are set before the start; the tests find them again in
    // WM_CLASS and in the palette's title.
    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "no X display";
        SPString name = Text("ZqwWindowTest"), shortName = Text("Zqw");
        USystem::SetApplicationName(&name, &shortName);
        ASSERT_TRUE(ZqwWindowTest::StartWindowSystem());
        d_ = static_cast<Display*>(UWindow::GetDisplay());
        // Points into this fixture object, which lives for one test, so TearDown has to clear it.
        gRecorder = &rec_;
    }
    void TearDown() override {
        // Windows go before the recorder is let go, because disposing one can still call its
        // handlers with rec_. The loop takes references since Dispose sets the pointer it is given
        // to null.
        for (SPlatformWindow*& w : windows_) UWindow::Dispose(&w);
        gRecorder = nullptr;
    }

    // The window is created hidden unless the style shows it, and is put on the list that TearDown
    // disposes. The XSync matters for tools such as xprop: they ask over a connection of their own
    // and could otherwise look before the server has the window.
    SPlatformWindow* Open(const SRect& content, u32 style, const char* title) {
        SPString t = Text(title);
        SPlatformWindow* w = UWindow::New(&rec_, &content, style, 0, &t);
        windows_.push_back(w);
        XSync(d_, False);
        return w;
    }
    SPlatformWindow* OpenShown(const SRect& content, u32 style, const char* title) {
        SPlatformWindow* w = Open(content, style | kWindowShowRaised, title);
        Settle(d_);
        return w;
    }

    Display* d_ = nullptr;
    // Handed to New as the window's reference value, which the handlers get back. A new fixture
    // for each test means its counts start afresh.
    Recorder rec_;
    // A test that disposes a window through another pointer must take it off this list, or
    // TearDown would dispose it again.
    std::vector<SPlatformWindow*> windows_;
};

TEST_F(WindowX11Test, PropertiesAsTheWindowManagerSeesThem) {
    // The literal is split after \x9C because a hex escape takes all the hex digits that follow,
    // and the b and e of the word are such digits.
    SPlatformWindow* w = Open({200, 150, 520, 390}, kWindowPopUp | kWindowResizable, "Library: \xC3\x9C" "bersicht");
    const std::string props = RunTool("xprop -id " + std::to_string(w->xWindow));
    EXPECT_NE(props.find("WM_CLASS(STRING) = \"\", \"ZqwWindowTest\""), std::string::npos) << props;
    // The first word, 2, says that the decorations field is valid, and that third field is 0: the
    // manager is asked to draw no border, as the window paints its own frame.
    EXPECT_NE(props.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0, 0x0, 0x0"), std::string::npos) << props;
    EXPECT_NE(props.find("_NET_WM_STATE(ATOM) = _NET_WM_STATE_ABOVE"), std::string::npos) << props;
    EXPECT_NE(props.find("_NET_WM_NAME(UTF8_STRING) = "), std::string::npos) << props;
    EXPECT_NE(props.find("window id # of group leader: 0x"), std::string::npos) << props;
    EXPECT_NE(props.find("Client accepts input or input focus: True"), std::string::npos) << props;
    // Size hints count the whole frame: a content minimum of 50 by 50 gives 50 + 12 = 62 and 50 +
    // 28 = 78, and a maximum of 4000 gives 4012 and 4028.
    EXPECT_NE(props.find("program specified minimum size: 62 by 78"), std::string::npos) << props;
    EXPECT_NE(props.find("program specified maximum size: 4012 by 4028"), std::string::npos) << props;
    EXPECT_EQ(Utf8Name(d_, w->xWindow), "Library: \xC3\x9C" "bersicht");

    // The frame: the content grown by the margins 6, 22, 6, 6.
    const std::string info = RunTool("xwininfo -id " + std::to_string(w->xWindow));
    // Worked from the content (200, 150, 520, 390): 200 - 6 = 194, 150 - 22 = 128, 320 + 12 = 332
    // and 240 + 28 = 268.
    EXPECT_NE(info.find("Absolute upper-left X:  194"), std::string::npos) << info;
    EXPECT_NE(info.find("Absolute upper-left Y:  128"), std::string::npos) << info;
    EXPECT_NE(info.find("Width: 332"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 268"), std::string::npos) << info;

    // Ordinary windows are not kept above; never-focused ones are, and refuse the input hint.
    SPlatformWindow* plain = Open({10, 30, 200, 200}, 0, "plain");
    EXPECT_EQ(RunTool("xprop -id " + std::to_string(plain->xWindow)).find("_NET_WM_STATE"), std::string::npos);
    SPlatformWindow* shy = Open({10, 30, 200, 200}, kWindowNeverFocused, "shy");
    const std::string shyProps = RunTool("xprop -id " + std::to_string(shy->xWindow));
    EXPECT_NE(shyProps.find("_NET_WM_STATE_ABOVE"), std::string::npos);
    EXPECT_NE(shyProps.find("Client accepts input or input focus: False"), std::string::npos);
    // This window is not resizable, so its minimum is its own size: 190 + 12 = 202 by 170 + 28 =
    // 198.
    EXPECT_NE(shyProps.find("program specified minimum size: 202 by 198"), std::string::npos) << shyProps;
}

TEST_F(WindowX11Test, TitlesKeepTheirBytesAndGiveTheWindowManagerTheRest) {
    // Six bytes: the 0x10, a space and four letters. GetTitle gives all six back, while the window
    // manager is told the name without the two-byte prefix.
    SPlatformWindow* w = Open({50, 50, 300, 200}, 0, "\x10 Abcd");
    u8 buf[200];
    EXPECT_EQ(UWindow::GetTitle(w, buf, sizeof buf), 6u);
    EXPECT_EQ(WmName(d_, w->xWindow), "Abcd");
    EXPECT_EQ(Utf8Name(d_, w->xWindow), "Abcd");
    // Nothing follows the prefix here, so there is no rest to give and the manager gets the two
    // bytes as they are.
    UWindow::SetTitleText(w, reinterpret_cast<const u8*>("\x10 "), 2);
    EXPECT_EQ(WmName(d_, w->xWindow), "\x10 ");
    std::string longTitle(200, 'x');
    UWindow::SetTitleText(w, reinterpret_cast<const u8*>(longTitle.data()), 200);
    // A title keeps its first 127 bytes. The result is the number of bytes copied, so the buffer
    // of 5 below gets 5 and not the full length.
    EXPECT_EQ(UWindow::GetTitle(w, buf, sizeof buf), 127u);
    EXPECT_EQ(UWindow::GetTitle(w, buf, 5), 5u);
    UWindow::ClearTitle(w);
    EXPECT_EQ(UWindow::GetTitle(w, buf, sizeof buf), 0u);

    // On a shown window a new title repaints the title bar; the same title does not.
    SPlatformWindow* v = OpenShown({740, 40, 1040, 190}, kWindowNeverFocused, "Same");
    // The mark lies in the title bar, within the top 22 rows. It survives as long as nobody
    // repaints there, which is how the test tells a repaint from none.
    Scribble(d_, v->xWindow, 40, 8);
    UWindow::SetTitleText(v, reinterpret_cast<const u8*>("Same"), 4);
    Settle(d_);
    EXPECT_EQ(PixelAt(d_, v->xWindow, 40, 8), kScribble);
    UWindow::SetTitleText(v, reinterpret_cast<const u8*>("Other"), 5);
    Settle(d_);
    EXPECT_NE(PixelAt(d_, v->xWindow, 40, 8), kScribble);
}

TEST_F(WindowX11Test, SizesLimitsBackgroundsAndStyles) {
    SPlatformWindow* w = Open({100, 100, 300, 250}, 0, "sizes");
    UWindow::SetSizeLimits(w, 10, 10, 9000, 5);
    u16 a, b, c, e;
    UWindow::GetSizeLimits(w, &a, &b, &c, &e);
    // In the order minimum width and height, maximum width and height: 10 is raised to 50 and 10
    // to 16, 9000 is cut to 4000, and the maximum height 5 is lifted to the minimum 16.
    EXPECT_EQ((std::vector<u16>{a, b, c, e}), (std::vector<u16>{50, 16, 4000, 16}));

    SRect out;
    // The limits set above do not bind the program's own calls: 4084 is over the maximum of 4000,
    // and 32 below is under the minimum of 50. What binds is the frame's range: 4096 - 12 = 4084
    // wide at most, 44 - 28 = 16 high at least.
    UWindow::SetContentSize(w, 5000, 3, 0, &out);
    EXPECT_EQ(out.right - out.left, 4084);
    EXPECT_EQ(out.bottom - out.top, 16);
    EXPECT_EQ(out.left, 100);
    UWindow::SetContentSize(w, 3, 300, 0, &out);
    EXPECT_EQ(out.right - out.left, 32);
    EXPECT_EQ(out.bottom - out.top, 300);
    SPoint to = {40, 60};
    UWindow::MoveContentTo(w, &to, 0, &out);
    EXPECT_EQ(out.left, 40);
    EXPECT_EQ(out.top, 60);
    EXPECT_EQ(out.right, 72);
    SRect got;
    // Both start with values other than the expected ones, so the checks prove that the call wrote
    // them.
    u32 zero = 9, state = 0;
    UWindow::GetContentRect(w, &got, &zero, &state);
    EXPECT_EQ(std::memcmp(&got, &out, sizeof got), 0);
    EXPECT_EQ(zero, 0u);
    EXPECT_EQ(state, 1u);

    // GetBackground returns either a theme colour number, as here, or the colour itself once one
    // was set directly; GetBackgroundColor turns the number into its colour.
    EXPECT_EQ(UWindow::GetBackground(w), 2u);
    EXPECT_EQ(UWindow::GetBackgroundColor(w), UThemeDraw::GetThemeColor(2));
    UWindow::SetBackgroundThemeColor(w, 0);
    EXPECT_EQ(UWindow::GetBackground(w), 0u);
    EXPECT_EQ(UWindow::GetBackgroundColor(w), 0u);
    // The fourth component, 77, is not kept: the colour comes back equal to one made without it.
    UWindow::SetBackgroundColor(w, UColor::Make(1, 2, 3, 77));
    EXPECT_EQ(UWindow::GetBackground(w), UColor::Make(1, 2, 3));
    // A lambda without captures can use a static but not a local variable, hence the copy.
    static SPlatformWindow* sw;
    sw = w;
    EXPECT_EQ(ErrorCodeOf([] { UWindow::SetBackgroundThemeColor(sw, 221); }), ErrCode::InvalidValue);

    EXPECT_FALSE(UWindow::SetStyle(w, 0x30));   // only 0xCF may change
    EXPECT_TRUE(UWindow::SetStyle(w, 0x9));
    EXPECT_EQ(UWindow::GetStyle(w), 0x9u);
    // The mask 0xFF covers the 0x9 set before, so those bits go and just 0x41 is left; the new
    // style is also the return value.
    EXPECT_EQ(UWindow::ChangeStyle(w, 0xFF, 0x41), 0x41u);
    UWindow::SetExtraWord(w, 77);
    EXPECT_EQ(UWindow::GetExtraWord(w), 77u);

    EXPECT_EQ(ErrorCodeOf([] { UWindow::GetStyle(nullptr); }), ErrCode::InvalidObject);
    EXPECT_EQ(ErrorCodeOf([] { UWindow::New(nullptr, nullptr, 0, 0, nullptr); }), ErrCode::InvalidValue);
    EXPECT_EQ(ErrorCodeOf([] { UWindow::DrawPixmap(sw, nullptr, nullptr); }), ErrCode::InvalidValue);
    EXPECT_EQ(ErrorCodeOf([] { UWindow::GetScreenBounds(0, 0, 0, nullptr); }), ErrCode::InvalidValue);
    EXPECT_EQ(ErrorCodeOf([] { UWindow::InstallSystemHotKey(); }), ErrCode::Unimplemented);
}

TEST_F(WindowX11Test, ShowHideStackingAndBringingToFront) {
    SPlatformWindow* front = OpenShown({420, 240, 620, 440}, 0, "front");
    EXPECT_TRUE(UWindow::IsVisible(front));
    EXPECT_GE(UWindow::GetState(front), kWindowInactive);   // the focus may go to a test running beside
    SPlatformWindow* behind = Open({470, 290, 670, 490}, 0, "behind");
    // Shows the hidden window below the others. The two overlap, and a higher stack index means
    // nearer to the top.
    UWindow::ShowHide(behind, 0x20);
    Settle(d_);
    EXPECT_LT(StackIndex(d_, behind->xWindow), StackIndex(d_, front->xWindow));
    UWindow::ShowHide(behind, 0x10);
    Settle(d_);
    EXPECT_GT(StackIndex(d_, behind->xWindow), StackIndex(d_, front->xWindow));
    UWindow::ShowHide(behind, 0x20);   // shown: only lowered
    Settle(d_);
    EXPECT_LT(StackIndex(d_, behind->xWindow), StackIndex(d_, front->xWindow));
    EXPECT_TRUE(UWindow::IsVisible(behind));

    UWindow::ShowHide(front, 0);
    Settle(d_);
    EXPECT_FALSE(UWindow::IsVisible(front));
    EXPECT_EQ(UWindow::GetState(front), kWindowHidden);
    EXPECT_FALSE(UWindow::BringToFront(front));   // hidden, never collapsed
    EXPECT_FALSE(UWindow::IsVisible(front));

    // Collapsed windows come back through the palette, which lets them go when shown.
    UWindowPalette::CollapseWindow(behind, nullptr);
    EXPECT_FALSE(UWindow::IsVisible(behind));
    EXPECT_TRUE(UWindowPalette::IsCollapsed(behind));
    u32 size = 0;
    SWindowListHeader* list = UWindow::GetWindowList(0, &size);
    ASSERT_NE(list, nullptr);
    // The list is one block: the header, then the entries straight after it, then the title texts
    // that the entries point to.
    auto* entries = reinterpret_cast<SWindowListEntry*>(list + 1);
    // The palette window came with the first collapsed window, titled with the short name.
    ASSERT_NE(gWindowPalette, nullptr);
    ASSERT_NE(gWindowPalette->window, nullptr);
    // Front, behind and the palette window, in the order they were created; the collapsed window
    // is still listed.
    EXPECT_EQ(list->count, 3u);
    EXPECT_EQ(entries[1].window, behind);
    EXPECT_EQ(entries[1].collapsed, 1);
    EXPECT_EQ(entries[0].collapsed, 0);
    EXPECT_EQ(entries[0].title->len, 5);
    EXPECT_EQ(std::memcmp(entries[1].title->text, "behind", 6), 0);
    EXPECT_EQ(entries[2].window, gWindowPalette->window);
    EXPECT_EQ(entries[2].collapsed, 0);
    // Each title takes a length byte and its text: 1 + 5 for "front", 1 + 6 for "behind", and 1
    // plus the short name for the palette.
    EXPECT_EQ(size, sizeof(SWindowListHeader) + 3 * sizeof(SWindowListEntry) + 6 + 7 + 1 + gAppShortName.len);
    // The caller owns the list, and one call frees the titles with it, so no entry may be used
    // after this.
    UMemory::Free(&list);
    EXPECT_TRUE(UWindow::BringToFront(behind));
    EXPECT_TRUE(UWindow::IsVisible(behind));
    EXPECT_FALSE(UWindowPalette::IsCollapsed(behind));
    EXPECT_EQ(gWindowPalette->window, nullptr);   // gone with its last row
}

TEST_F(WindowX11Test, ExposureOverTheFrameRepaintsOnlyTheFrameAndInTheContentOnlyUpdates) {
    SPlatformWindow* w = OpenShown({20, 40, 220, 160}, kWindowCloseBox | kWindowNeverFocused, "Exposed");
    // Installed after the window has been shown and settled, so the first exposure does not count
    // and updates is still 0 below.
    UWindow::SetUpdateHandler(w, &Recorder::OnUpdate);
    SRect taken[8];
    UWindow::TakeUpdateRect(w, taken, 8, nullptr, nullptr);   // what showing it exposed

    // Over the title bar: the frame is painted, Update is not called.
    Scribble(d_, w->xWindow, 100, 10);
    // The last argument, True, makes the server send an Expose for the cleared area: columns 90 to
    // 119 and rows 2 to 17, which hold the mark and lie wholly in the title bar.
    XClearArea(d_, w->xWindow, 90, 2, 30, 16, True);
    Settle(d_);
    EXPECT_EQ(rec_.updates, 0);
    EXPECT_NE(PixelAt(d_, w->xWindow, 100, 10), kScribble);

    // Inside the content: Update once with the content-coordinate area; the frame is left alone.
    Scribble(d_, w->xWindow, 100, 10);
    SRect area = {10, 20, 40, 50};
    UWindow::InvalidateRect(w, &area);
    Settle(d_);
    EXPECT_EQ(rec_.updates, 1);
    EXPECT_EQ(PixelAt(d_, w->xWindow, 100, 10), kScribble);
    u32 state = 0, background = 0;
    ASSERT_EQ(UWindow::TakeUpdateRect(w, taken, 8, &state, &background), 1u);
    EXPECT_EQ(taken[0].left, 10);
    EXPECT_EQ(taken[0].top, 20);
    EXPECT_EQ(taken[0].right, 40);
    EXPECT_EQ(taken[0].bottom, 50);
    EXPECT_EQ(background, 2u);
    // Taking the rectangle emptied it, so a second call finds nothing.
    EXPECT_EQ(UWindow::TakeUpdateRect(w, taken, 8, nullptr, nullptr), 0u);

    // Across both: the frame part is painted and the content part becomes the pending update.
    XClearArea(d_, w->xWindow, 0, 0, 40, 40, True);
    Settle(d_);
    EXPECT_EQ(rec_.updates, 2);
    EXPECT_EQ(PixelAt(d_, w->xWindow, 100, 10), kScribble);   // outside this exposure
    ASSERT_EQ(UWindow::TakeUpdateRect(w, taken, 8, nullptr, nullptr), 1u);
    EXPECT_EQ(taken[0].left, 0);
    EXPECT_EQ(taken[0].top, 0);
    // The exposure was 40 by 40 from the frame's corner; less the margins that leaves 40 - 6 = 34
    // by 40 - 22 = 18 of content.
    EXPECT_EQ(taken[0].right, 34);
    EXPECT_EQ(taken[0].bottom, 18);
}

TEST_F(WindowX11Test, RequestedUpdatesAndTheUpdateRectangle) {
    SPlatformWindow* w = Open({100, 100, 300, 250}, 0, "updates");
    UWindow::RequestUpdate(w, nullptr);   // no handler: nothing
    SRect r[8];
    EXPECT_EQ(UWindow::TakeUpdateRect(w, r, 8, nullptr, nullptr), 0u);
    UWindow::SetUpdateHandler(w, &Recorder::OnUpdate);
    void* refcon = nullptr;
    EXPECT_EQ(UWindow::GetUpdateHandler(w, &refcon), &Recorder::OnUpdate);
    EXPECT_EQ(refcon, &rec_);
    // In content coordinates, beyond the content's 200 by 150, so nothing is left after cutting
    // and the handler is not called.
    SRect outside = {300, 300, 400, 400};
    UWindow::RequestUpdate(w, &outside);
    EXPECT_EQ(rec_.updates, 0);
    // The second is cut to (150, 100, 200, 150). United with the first it gives (10, 10, 200,
    // 150): one rectangle that also covers the space between them.
    SRect a = {10, 10, 20, 20}, b = {150, 100, 250, 200};
    UWindow::RequestUpdate(w, &a);
    UWindow::RequestUpdate(w, &b);   // hidden windows update too; the second is cut and united
    EXPECT_EQ(rec_.updates, 2);
    EXPECT_EQ(UWindow::TakeUpdateRect(w, r, 0, nullptr, nullptr), 0u);   // capacity 0 keeps it
    ASSERT_EQ(UWindow::TakeUpdateRect(w, r, 8, nullptr, nullptr), 1u);
    EXPECT_EQ(r[0].left, 10);
    EXPECT_EQ(r[0].top, 10);
    EXPECT_EQ(r[0].right, 200);
    EXPECT_EQ(r[0].bottom, 150);
    // With a handler installed, null stands for the whole content.
    UWindow::RequestUpdate(w, nullptr);
    ASSERT_EQ(UWindow::TakeUpdateRect(w, r, 8, nullptr, nullptr), 1u);
    EXPECT_EQ(r[0].right, 200);
    EXPECT_EQ(r[0].bottom, 150);
}

TEST_F(WindowX11Test, DisposalNoticesAndTheWindowList) {
    u32 size = 7;
    // Needs a process without open windows, which holds because each test's TearDown disposes its
    // own.
    EXPECT_EQ(UWindow::GetWindowList(0, &size), nullptr);
    EXPECT_EQ(size, 0u);

    SPlatformWindow* w = Open({100, 100, 300, 250}, 0, "doomed");
    static SPlatformWindow* self;
    self = w;
    // The notice handler disposes the same window again through this pointer, while the outer
    // Dispose is still running.
    rec_.disposeFromNotice = &self;
    UWindow::SetWillDisposeHandler(w, &Recorder::OnWillDispose);
    UWindow::SetDestroyedHandler(w, &Recorder::OnDestroyed);
    EXPECT_TRUE(UWindow::IsWindow(w));
    SPlatformWindow* ref = w;
    // The list holds its own copy of the pointer, which Dispose(&ref) cannot clear.
    windows_.clear();
    UWindow::Dispose(&ref);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(self, nullptr);
    EXPECT_EQ(rec_.willDispose, 2);   // once from each disposal; the inner one did the rest
    EXPECT_EQ(rec_.destroyed, 1);
    // The old address is still in w; IsWindow has to answer for it although the window is gone.
    EXPECT_FALSE(UWindow::IsWindow(w));
    EXPECT_FALSE(UWindow::IsWindow(nullptr));
    SPlatformWindow* stale = nullptr;
    UWindow::Dispose(&stale);
}

TEST_F(WindowX11Test, ErrorsTheServerReportsLateAreStillCaught) {
    SPlatformWindow* w = Open({100, 100, 300, 250}, 0, "lost");
    XDestroyWindow(d_, w->xWindow);   // behind the module's back
    static SPlatformWindow* sw;
    sw = w;
    try {
        // X reports errors after the request, not as its result, so the error must be fetched
        // before ShowHide returns for this call to throw it.
        UWindow::ShowHide(sw, 0x10);
        ADD_FAILURE() << "no error";
    } catch (const SError& e) {
        EXPECT_EQ(e.code, ErrCode::UnknownOsError);
        // X error codes are reported with 3000 added: BadWindow is 3, so 3003.
        EXPECT_EQ(e.osError, BadWindow + 3000);
    }
    SRect r = {0, 0, 100, 100};
    EXPECT_THROW(UWindow::SetContentRect(w, &r, 0, nullptr), SError);
}

TEST_F(WindowX11Test, PushedPixelsAndTheFrameReadBackWithXwd) {
    SPlatformWindow* w = OpenShown({260, 40, 460, 160}, kWindowCloseBox | kWindowZoomBox | kWindowNeverFocused, "Pushed");
    SImagePort* port = UImage::New(50, 40);
    UImage::FillAll(port, UColor::Make(0xFF, 0, 0));
    // One blue pixel in the top-left corner of the red picture shows a shift by even one pixel.
    UImage::FillBoxColor(port, 0, 0, 1, 1, UColor::Make(0, 0, 0xFF));
    SPoint at = {10, 20};
    UWindow::DrawImageAndDispose(w, &at, &port);
    // The call took over the picture and cleared the caller's pointer.
    EXPECT_EQ(port, nullptr);
    XSync(d_, False);

    XwdImage img;
    ASSERT_TRUE(ReadXwd(w->xWindow, &img));
    EXPECT_EQ(img.width, 212);
    EXPECT_EQ(img.height, 148);
    EXPECT_EQ(img.At(6 + 10, 22 + 20), 0x0000FFu);   // the pushed content, at margins + at
    EXPECT_EQ(img.At(6 + 11, 22 + 20), 0xFF0000u);
    // The last pixel of the 50 by 40 picture placed at (10, 20): 10 + 49 = 59 and 20 + 39 = 59.
    EXPECT_EQ(img.At(6 + 59, 22 + 59), 0xFF0000u);
    const u8 state = UWindow::GetState(w);
    // Active and inactive frames use two runs of theme colours, 25 apart; the test accepts either
    // state and checks against the matching run.
    const u32 base = state == kWindowActive ? 79 : 54;
    EXPECT_EQ(img.At(0, 0), Rgb(UThemeDraw::GetThemeColor(base + 5)));
    EXPECT_EQ(img.At(211, 147), Rgb(UThemeDraw::GetThemeColor(base + 5)));
    // Rows 2 to 19 of the title bar step through 18 colours, base + 7 to base + 24: 61 to 78 for
    // an inactive window.
    for (i32 i = 0; i < 18; ++i) EXPECT_EQ(img.At(60, 2 + i), Rgb(UThemeDraw::GetThemeColor(base + 7 + u32(i))));
    EXPECT_EQ(img.At(5, 4), Rgb(UThemeDraw::GetThemeColor(base + 5)));   // close box
    EXPECT_EQ(img.At(212 - 37, 4), Rgb(UThemeDraw::GetThemeColor(base + 5)));   // zoom box
}

TEST_F(WindowX11Test, TheGrowBoxIsDrawnOverContentAndRefreshedFrames) {
    SPlatformWindow* w = OpenShown({500, 40, 700, 160}, kWindowResizable | kWindowNeverFocused, "Grow");
    SImagePort* port = UImage::New(200, 120);
    UImage::FillAll(port, UColor::Make(0, 0x80, 0));
    // A null point means the content's origin. The grow box is painted into the caller's pixmap
    // before the push, which is why the checks below find it in port.
    UWindow::DrawPixmap(w, nullptr, &port->pixmap);
    const u32 base = UWindow::GetState(w) == kWindowActive ? 79 : 54;
    // The square's outline lies at (W - 21, H - 21), in content coordinates (200 - 15, 120 - 15).
    EXPECT_EQ(UImage::GetPixel(port, 185, 105), UThemeDraw::GetThemeColor(base + 5));
    EXPECT_EQ(UImage::GetPixel(port, 184, 104), UColor::Make(0, 0x80, 0));
    XSync(d_, False);
    // The same corner in frame coordinates: 6 + 185 = 191 = 212 - 21 and 22 + 105 = 127 = 148 -
    // 21.
    EXPECT_EQ(PixelAt(d_, w->xWindow, 212 - 21, 148 - 21), Rgb(UThemeDraw::GetThemeColor(base + 5)));
    // DrawPixmap leaves the picture with the caller, unlike DrawImageAndDispose.
    UImage::Dispose(&port);

    Scribble(d_, w->xWindow, 50, 10);
    UWindow::RefreshFrames();   // same margins: only a repaint
    Settle(d_);
    EXPECT_NE(PixelAt(d_, w->xWindow, 50, 10), kScribble);
}

TEST_F(WindowX11Test, ScreenshotOfAFramedWindowWithScrollBars) {
    SPlatformWindow* w = OpenShown({20, 240, 380, 480}, kWindowCloseBox | kWindowZoomBox | kWindowMenuBox | kWindowResizable | kWindowNeverFocused,
                                   "Screenshot \xE2\x80\x94 frame, title and scroll bars");
    SImagePort* port = UImage::New(360, 240);
    SRect all = {0, 0, 360, 240};
    UThemeDraw::FillThemeColor(port, &all, 15);
    // Both bars are 16 thick and stop 16 short of the bottom-right corner, which leaves a square
    // for the grow box.
    SRect vbar = {344, 0, 360, 224}, hbar = {0, 224, 344, 240};
    SThemeScrollInfo v = {0, 0, 30, 100, 40, 140}, h = {0, 7, 0, 100, 344, 900};
    UThemeDraw::DrawScrollBar(port, &vbar, &v);
    UThemeDraw::DrawScrollBar(port, &hbar, &h);
    // Every built-in picture, small above and large below, so a person can look at them.
    const u32 numbers[] = {1,  2,  3,  4,  10, 11, 16, 17, 18, 19, 20, 21, 22, 23, 24, 40, 43, 44, 52, 53, 60, 61, 62,
                           63, 65, 72, 73, 74, 75, 77, 78, 81, 82, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95};
    i32 x = 4, y = 4;
    for (u32 n : numbers) {
        SRect cell = {x, y, x + 16, y + 16};
        UThemeDraw::DrawPicture(n, port, &cell, 16 | 32, 0, 0);
        // Starts a new row before a cell could reach the vertical bar at 344: x runs from 4 to
        // 310, so a row holds 18 small pictures.
        if ((x += 18) > 344 - 18) x = 4, y += 18;
    }
    x = 4, y += 22;
    for (u32 n : numbers) {
        SRect cell = {x, y, x + 32, y + 32};
        UThemeDraw::DrawPicture(n, port, &cell, 16 | 32, 0, 0);
        if ((x += 34) > 344 - 34) x = 4, y += 34;
    }
    UWindow::DrawImageAndDispose(w, nullptr, &port);
    XSync(d_, False);
    XwdImage img;
    ASSERT_TRUE(ReadXwd(w->xWindow, &img));
    ASSERT_TRUE(WriteScreenshot("WindowScreenshot.png", img));
    // The top-left pixel of the vertical bar, moved by the margins, shows that the picture arrived
    // in its place.
    EXPECT_EQ(img.At(6 + 344, 22), Rgb(UThemeDraw::GetThemeColor(128)));
}
