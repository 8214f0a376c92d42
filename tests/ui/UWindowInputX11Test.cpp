// With the toolkit's hooks installed (UToolkitHooksTest.cpp): real input through the X server's
// test extension (xdotool) and the clipboard against xclip. Keys and the pointer are global to a
// server, so each test process that starts the window system itself does it on an Xvfb of its own;
// skipped without a display.
#include "platform/UWindow.h"

#include <gtest/gtest.h>
// Xlib's macros (None, Bool) must come after the test framework's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/UDeferredTask.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "platform/USystem.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UTimer.h"
#include "platform/UWindowInput.h"
#include "ui/palette/UWindowPalette.h"
#include "ui/view/UWindowList.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UKeyboard.h"
#include "platform/WindowTestSupport.h"
#include "support/ClipboardPictures.h"
#include "ui/X11Host.h"

using namespace ZqwWindowTest;

namespace {

// An Xvfb of this test program's own (the shared race-free launcher); stopped when the program ends.
struct OwnXvfb : ZqwWindowTest::PrivateXvfb {
    OwnXvfb() : PrivateXvfb(24, "640x480") {}
};
std::unique_ptr<OwnXvfb> gServer;

// The program's clock, stopped: presses are as quick as the test makes them, whatever the machine.
struct StoppedClock {
    static inline u64 now = 5000000000ULL;
    static inline u64 step = 0;   // microseconds added per reading
    static u64 Read() { return now += step; }
};

struct Seen {
    std::vector<SInputEvent> keys, mouse, zooms, collapses, menus;
    int closes = 0, throws = 0, boundsChanged = 0, clickedOutside = 0;
    SPlatformWindow* self = nullptr;
    SRect zoomTo = {};                 // the size the owner zooms to
    u8 hideWhenClickedOutside = 0;
    static void OnZoom(void* r, const SInputEvent* e) {
        Seen* s = static_cast<Seen*>(r);
        s->zooms.push_back(*e);
        UWindow::SetContentRect(s->self, &s->zoomTo, 0, nullptr);
    }
    static void OnCollapse(void* r, const SInputEvent* e) { static_cast<Seen*>(r)->collapses.push_back(*e); }
    static void OnMenu(void* r, const SInputEvent* e) { static_cast<Seen*>(r)->menus.push_back(*e); }
    std::vector<u8> activations;
    static void OnActivate(void* r, u32 state) { static_cast<Seen*>(r)->activations.push_back(u8(state)); }
    static void OnBounds(void* r) { ++static_cast<Seen*>(r)->boundsChanged; }
    static void OnClickOutside(void* r) {
        Seen* s = static_cast<Seen*>(r);
        ++s->clickedOutside;
        if (s->hideWhenClickedOutside) UWindow::ShowHide(s->self, 0);
    }
    static void OnKey(void* r, const SInputEvent* e) { static_cast<Seen*>(r)->keys.push_back(*e); }
    static void OnMouse(void* r, const SInputEvent* e) {
        Seen* s = static_cast<Seen*>(r);
        s->mouse.push_back(*e);
        if (e->kind == kEventMouseUp && s->throws) UError::ThrowAt(ErrCode::Aborted, ModuleTag("TST"), __LINE__);
    }
    static void OnClose(void* r, const SInputEvent*) {
        Seen* s = static_cast<Seen*>(r);
        ++s->closes;
        UError::ThrowAt(ErrCode::Aborted, ModuleTag("TST"), __LINE__);   // a mouse-up's handler fails
    }
    std::vector<SInputEvent> Of(u32 kind) const {
        std::vector<SInputEvent> out;
        for (const SInputEvent& e : kind <= kEventKeyUp ? keys : mouse)
            if (e.kind == kind) out.push_back(e);
        return out;
    }
};

using ZqwUiX11::Child;

std::string Tool(const std::string& command) { return RunTool(command); }

class InputX11Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!HaveDisplay() || UWindow::IsStarted()) return;
        if (!HaveXvfb()) return;
        gServer = std::make_unique<OwnXvfb>();
        if (!gServer->Name().empty()) setenv("DISPLAY", gServer->Name().c_str(), 1);
    }
    static void TearDownTestSuite() {}   // the server lives as long as the window system's connection

    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "no X display";
        if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "no xdotool";
        ASSERT_TRUE(ZqwWindowTest::StartWindowSystem());
        d_ = static_cast<Display*>(UWindow::GetDisplay());
        UTimer::SetClockSource(&StoppedClock::Read);
        StoppedClock::step = 0;
    }
    void TearDown() override {
        for (SPlatformWindow*& w : windows_) UWindow::Dispose(&w);
        if (!d_) return;   // skipped before the window system started: nothing to put back
        Tool("xdotool keyup a keyup ctrl keyup shift");
        UTimer::SetClockSource(nullptr);
        Tool("xdotool mousemove 630 470");
        Settle(d_);
    }

    SPlatformWindow* Open(const SRect& content, u32 style, Seen* seen = nullptr) {
        if (!seen) seen = &seen_;
        SPString t = Text("Input");
        SPlatformWindow* w = UWindow::New(seen, &content, style | kWindowShowRaised, 0, &t);
        windows_.push_back(w);
        seen->self = w;
        UWindow::SetKeyHandler(w, &Seen::OnKey);
        UWindow::SetMouseHandler(w, &Seen::OnMouse);
        Until([&] { return UWindow::GetState(w) == kWindowActive; });
        return w;
    }

    static std::string PartCentre(SPlatformWindow* w, u32 part) { return ZqwUiX11::FramePartCentre(w, part); }
    // The drag bar away from every box.
    static std::string DragBar(SPlatformWindow* w) {
        return std::to_string(w->bounds.left + 100) + " " + std::to_string(w->bounds.top + 10);
    }
    static std::string Inside(SPlatformWindow* w, int dx = 40) {
        return std::to_string(w->bounds.left + dx) + " " + std::to_string(w->bounds.top + 60);
    }
    // Input that ends with a left click in the content of w: once its mouse-up has arrived,
    // everything sent before it has been handled.
    void RunThenClick(const std::string& xdotool, SPlatformWindow* w, Seen* seen = nullptr, int dx = 40) {
        if (!seen) seen = &seen_;
        const size_t ups = seen->Of(kEventMouseUp).size();
        Run(xdotool + " mousemove " + Inside(w, dx) + " click 1");
        ASSERT_TRUE(Until([&] { return seen->Of(kEventMouseUp).size() > ups; }));
    }

    // Pumps the program's events until the condition holds or two seconds have passed.
    bool Until(const std::function<bool()>& done) {
        for (int t = 0; t < 200; ++t) {
            XSync(d_, False);
            UWindow::PumpEvents();
            if (done()) return true;
            usleep(10000);
        }
        return false;
    }
    void Run(const std::string& xdotool) {
        Tool("xdotool " + xdotool);
        Settle(d_);
    }

    Display* d_ = nullptr;
    Seen seen_;
    std::vector<SPlatformWindow*> windows_;
};

}  // namespace

// xdotool maps a keysym that no key carries only while it types it, and puts the key back before
// the program reads the event; the dead key gets a key of its own for the test.
void MapDeadAcute(Display* d) {
    if (XKeysymToKeycode(d, XK_dead_acute)) return;
    int low, high, per;
    XDisplayKeycodes(d, &low, &high);
    KeySym* map = XGetKeyboardMapping(d, KeyCode(low), high - low + 1, &per);
    for (int k = high; k >= low; --k) {
        bool empty = true;
        for (int i = 0; i < per; ++i) empty &= map[(k - low) * per + i] == NoSymbol;
        if (empty) {
            KeySym sym = XK_dead_acute;
            XChangeKeyboardMapping(d, k, 1, &sym, 1);
            break;
        }
    }
    XFree(map);
    XSync(d, False);
}

TEST_F(InputX11Test, KeysFromTheServer) {
    MapDeadAcute(d_);
    Open({100, 100, 300, 200}, 0);

    Run("key dead_acute e");
    ASSERT_TRUE(Until([&] { return seen_.Of(kEventKeyUp).size() >= 2; }));
    std::vector<SInputEvent> typed;
    for (const SInputEvent& e : seen_.Of(kEventKeyDown))
        if (e.character) typed.push_back(e);
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0].character, 0xE9u);
    EXPECT_EQ(typed[0].keyCode, 0x08u);

    seen_.keys.clear();
    Run("key Return");
    ASSERT_TRUE(Until([&] { return !seen_.Of(kEventKeyUp).empty(); }));
    EXPECT_EQ(seen_.Of(kEventKeyDown).at(0).character, 10u);
    EXPECT_EQ(seen_.Of(kEventKeyDown).at(0).keyCode, 0x28u);
    EXPECT_EQ(seen_.Of(kEventKeyUp).at(0).keyCode, 0x28u);

    seen_.keys.clear();
    Run("key shift+1");
    ASSERT_TRUE(Until([&] { return seen_.Of(kEventKeyUp).size() >= 2; }));
    SInputEvent bang = {};
    for (const SInputEvent& e : seen_.Of(kEventKeyDown))
        if (e.character == '!') bang = e;
    EXPECT_EQ(bang.character, u32('!'));
    EXPECT_EQ(bang.keyCode, 0u);
    EXPECT_TRUE(bang.modifiers & kModShift);
    bool oneUp = false;
    for (const SInputEvent& e : seen_.Of(kEventKeyUp)) oneUp |= e.keyCode == 0x1E;
    EXPECT_TRUE(oneUp);

    // With Num Lock on, a key's up names the same key as its down.
    Run("key Num_Lock");
    seen_.keys.clear();
    Run("key a Left KP_Enter");
    ASSERT_TRUE(Until([&] { return seen_.Of(kEventKeyUp).size() >= 3; }));
    std::vector<SInputEvent> downs = seen_.Of(kEventKeyDown), ups = seen_.Of(kEventKeyUp);
    Run("key Num_Lock");
    ASSERT_EQ(downs.size(), 3u);
    ASSERT_EQ(ups.size(), 3u);
    const u32 codes[] = {0x04, 0x50, 0x58};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(downs[size_t(i)].keyCode, codes[i]);
        EXPECT_EQ(ups[size_t(i)].keyCode, codes[i]);
    }
}

TEST_F(InputX11Test, F1AndTheGlobalTableTakeKeysBeforeTheWindow) {
    Open({100, 100, 300, 200}, 0);
    static u32 forwarded = 0;
    static SViewMessage last = {};
    UAppHooks::SetCommandHandler([](void*, const SViewMessage* m) -> u32 {
        last = *m;
        return ++forwarded;
    }, nullptr);
    const SKeyShortcut table[] = {{77, 'q', kModHotKey}};
    UWindow::SetGlobalKeyTable(table, 1);

    Run("key F1 ctrl+shift+w ctrl+q");
    ASSERT_TRUE(Until([&] { return seen_.Of(kEventKeyUp).size() >= 3; }));
    for (const SInputEvent& e : seen_.Of(kEventKeyDown)) {
        EXPECT_NE(e.keyCode, 0x3Au);   // the window list took F1
        EXPECT_NE(e.keyCode, 0x1Au);   // and Control-Shift-W
        EXPECT_NE(e.keyCode, 0x14u);   // the table took Control-Q
    }
    EXPECT_EQ(forwarded, 1u);
    EXPECT_EQ(last.command, 77u);
    EXPECT_EQ(last.code, 11u);
    EXPECT_EQ(last.context, 0u);

    // Control-F1 reaches the window; a switched-off table lets Control-Q through. The lists
    // that F1 and Control-Shift-W opened go first.
    UMenu::Dispose(&gWindowListMenu);
    UWindow::ShowHide(windows_.back(), 0x10);
    Until([&] { return UWindow::GetState(windows_.back()) == kWindowActive; });
    seen_.keys.clear();
    UWindow::EnableGlobalKeyTable(0);
    Run("key ctrl+F1 ctrl+q");
    ASSERT_TRUE(Until([&] { return seen_.Of(kEventKeyUp).size() >= 4; }));
    bool f1 = false, q = false;
    for (const SInputEvent& e : seen_.Of(kEventKeyDown)) f1 |= e.keyCode == 0x3A, q |= e.keyCode == 0x14;
    EXPECT_TRUE(f1);
    EXPECT_TRUE(q);
    EXPECT_EQ(forwarded, 1u);
    UWindow::SetGlobalKeyTable(nullptr, 0);
    UAppHooks::SetCommandHandler(nullptr, nullptr);
}

TEST_F(InputX11Test, ClicksSeriesAndTheWheel) {
    SPlatformWindow* w = Open({100, 100, 400, 300}, 0);
    Run("mousemove 250 200 click --repeat 3 --delay 20 1");
    ASSERT_TRUE(Until([&] { return seen_.Of(kEventMouseUp).size() >= 3; }));
    std::vector<SInputEvent> downs = seen_.Of(kEventMouseDown);
    ASSERT_EQ(downs.size(), 3u);
    EXPECT_EQ(downs[0].modifiers & 0x30000, 0u);
    EXPECT_EQ(downs[1].modifiers & 0x30000, kModDoubleClick);
    EXPECT_EQ(downs[2].modifiers & 0x30000, kModTripleClick);
    EXPECT_EQ(downs[0].x, 150);   // content coordinates
    EXPECT_EQ(downs[0].y, 100);
    EXPECT_EQ(downs[0].button, 1);
    EXPECT_FALSE(seen_.Of(kEventMouseEnter).empty());

    // Four pixels away: a new series. The right button is button 2 and says so.
    seen_.mouse.clear();
    Run("mousemove 254 200 click 1 click 3");
    ASSERT_TRUE(Until([&] { return seen_.Of(kEventMouseUp).size() >= 2; }));
    downs = seen_.Of(kEventMouseDown);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].modifiers & 0x30000, 0u);
    EXPECT_EQ(downs[1].button, 2);
    EXPECT_TRUE(downs[1].modifiers & kModRightButton);

    // One wheel step away from the user: two wheel events of +120.
    seen_.mouse.clear();
    Run("click 4");
    ASSERT_TRUE(Until([&] { return seen_.Of(kEventWheel).size() >= 2; }));
    Settle(d_);
    std::vector<SInputEvent> wheel = seen_.Of(kEventWheel);
    ASSERT_EQ(wheel.size(), 2u);
    for (const SInputEvent& e : wheel) {
        EXPECT_EQ(e.wheelDelta, 120);
        EXPECT_EQ(e.button, 4);
    }
    EXPECT_TRUE(seen_.Of(kEventMouseDown).empty());

    // A mouse-up whose handler fails is reported and the pump goes on.
    seen_.mouse.clear();
    seen_.throws = 1;
    Run("click 1");
    seen_.throws = 0;
    Run("click 1");
    ASSERT_TRUE(Until([&] { return seen_.Of(kEventMouseUp).size() >= 2; }));
    (void)w;
}

TEST_F(InputX11Test, DragBarMovesAndGrowBoxSizesTheWindow) {
    SPlatformWindow* w = Open({100, 100, 300, 250}, kWindowResizable | kWindowCloseBox);
    const SRect before = w->bounds;
    // The title bar, away from the boxes.
    Run("mousemove " + std::to_string(before.left + 100) + " " + std::to_string(before.top + 10) +
        " mousedown 1 mousemove " + std::to_string(before.left + 141) + " " + std::to_string(before.top + 47) +
        " mouseup 1");
    ASSERT_TRUE(Until([&] { return w->bounds.left != before.left; }));
    Settle(d_);
    EXPECT_EQ(w->bounds.left % 2, 0);
    EXPECT_EQ(w->bounds.top % 2, 0);
    EXPECT_EQ(w->bounds.left, (before.left + 41) & ~1);
    EXPECT_EQ(w->bounds.top, (before.top + 37) & ~1);
    std::string info = Tool("xwininfo -id " + std::to_string(w->xWindow));
    EXPECT_NE(info.find("Absolute upper-left X:  " + std::to_string(w->bounds.left)), std::string::npos) << info;
    EXPECT_NE(info.find("Absolute upper-left Y:  " + std::to_string(w->bounds.top)), std::string::npos) << info;

    // The grow box in the bottom-right corner.
    const SRect moved = w->bounds;
    Run("mousemove " + std::to_string(moved.right - 3) + " " + std::to_string(moved.bottom - 3) +
        " mousedown 1 mousemove " + std::to_string(moved.right + 57) + " " + std::to_string(moved.bottom + 37) +
        " mouseup 1");
    ASSERT_TRUE(Until([&] { return w->bounds.right != moved.right; }));
    Settle(d_);
    EXPECT_EQ(w->bounds.left, moved.left);
    EXPECT_EQ(w->bounds.right - w->bounds.left, moved.right - moved.left + 60);
    EXPECT_EQ(w->bounds.bottom - w->bounds.top, moved.bottom - moved.top + 40);
    info = Tool("xwininfo -id " + std::to_string(w->xWindow));
    EXPECT_NE(info.find("Width: " + std::to_string(w->bounds.right - w->bounds.left)), std::string::npos) << info;
    EXPECT_NE(info.find("Height: " + std::to_string(w->bounds.bottom - w->bounds.top)), std::string::npos) << info;

    // Far below the minimum: the limits hold.
    const SRect grown = w->bounds;
    Run("mousemove " + std::to_string(grown.right - 3) + " " + std::to_string(grown.bottom - 3) +
        " mousedown 1 mousemove " + std::to_string(grown.left + 5) + " " + std::to_string(grown.top + 5) +
        " mouseup 1");
    ASSERT_TRUE(Until([&] { return w->bounds.right != grown.right; }));
    SRect content;
    UWindow::GetContentRect(w, &content, nullptr, nullptr);
    EXPECT_EQ(content.right - content.left, 50);
    EXPECT_EQ(content.bottom - content.top, 50);
}

TEST_F(InputX11Test, CloseBoxFailureOnMouseUpIsReported) {
    SPlatformWindow* w = Open({100, 100, 300, 250}, kWindowCloseBox);
    UWindow::SetCloseBoxHandler(w, &Seen::OnClose);
    SRect part;
    {
        SThemeFrameInfo info = {};
        info.style = w->style;
        const SRect whole = {0, 0, w->bounds.right - w->bounds.left, w->bounds.bottom - w->bounds.top};
        UThemeDraw::GetWindowFramePartRect(&whole, &info, 5, &part);
    }
    ASSERT_LT(part.left, part.right);
    const int x = w->bounds.left + (part.left + part.right) / 2, y = w->bounds.top + (part.top + part.bottom) / 2;
    Run("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    ASSERT_TRUE(Until([&] { return seen_.closes == 1; }));
    // The loop is alive: later input still arrives.
    Run("mousemove 200 200 click 1");
    EXPECT_TRUE(Until([&] { return !seen_.Of(kEventMouseUp).empty(); }));
}

TEST_F(InputX11Test, ZoomBoxSavesTheContentAndTheRightButtonRestoresIt) {
    SPlatformWindow* w = Open({100, 100, 300, 250}, kWindowZoomBox);
    UWindow::SetZoomBoxHandler(w, &Seen::OnZoom);
    UWindow::SetBoundsChangedHandler(w, &Seen::OnBounds);
    seen_.zoomTo = {60, 80, 460, 380};
    SRect original;
    UWindow::GetContentRect(w, &original, nullptr, nullptr);

    // Nothing has been zoomed yet: the right button has nothing to go back to.
    RunThenClick("mousemove " + PartCentre(w, kFramePartZoomBox) + " click 3", w);
    EXPECT_TRUE(seen_.zooms.empty());
    SRect now;
    UWindow::GetContentRect(w, &now, nullptr, nullptr);
    EXPECT_EQ(std::memcmp(&now, &original, sizeof now), 0);

    // A press zooms at once: the content is remembered and the owner sizes the window.
    const SRect frame = w->bounds;
    RunThenClick("mousemove " + PartCentre(w, kFramePartZoomBox) + " click 1", w);
    ASSERT_EQ(seen_.zooms.size(), 1u);
    EXPECT_EQ(seen_.zooms[0].kind, kEventMouseDown);
    EXPECT_EQ(seen_.zooms[0].button, 1);
    EXPECT_EQ(seen_.zooms[0].x, frame.right - frame.left - 30);   // window coordinates
    EXPECT_EQ(seen_.zooms[0].y, 11);
    EXPECT_EQ(std::memcmp(&w->zoomRect, &original, sizeof original), 0);
    UWindow::GetContentRect(w, &now, nullptr, nullptr);
    EXPECT_EQ(std::memcmp(&now, &seen_.zoomTo, sizeof now), 0);

    // The right button and Control with the left one both go back; BoundsChanged says so.
    for (const char* press : {"click 3", "keydown ctrl click 1 keyup ctrl"}) {
        const int changes = seen_.boundsChanged;
        RunThenClick("mousemove " + PartCentre(w, kFramePartZoomBox) + " " + press, w);
        EXPECT_EQ(seen_.zooms.size(), 1u) << press;
        UWindow::GetContentRect(w, &now, nullptr, nullptr);
        EXPECT_EQ(std::memcmp(&now, &original, sizeof now), 0) << press;
        EXPECT_GT(seen_.boundsChanged, changes) << press;
        const std::string info = Tool("xwininfo -id " + std::to_string(w->xWindow));
        EXPECT_NE(info.find("Width: " + std::to_string(w->bounds.right - w->bounds.left)), std::string::npos) << info;
        // Zoom again for the next way back.
        RunThenClick("mousemove " + PartCentre(w, kFramePartZoomBox) + " click 1", w);
        seen_.zooms.pop_back();
    }
}

TEST_F(InputX11Test, CollapseBoxAndDoubleClickOnTheDragBar) {
    SPlatformWindow* w = Open({100, 100, 300, 250}, 0);
    UWindow::SetCollapseBoxHandler(w, &Seen::OnCollapse);

    // With a handler the owner collapses; the window stays.
    RunThenClick("mousemove " + PartCentre(w, kFramePartCollapseBox) + " click 1", w);
    ASSERT_EQ(seen_.collapses.size(), 1u);
    EXPECT_EQ(seen_.collapses[0].x, w->bounds.right - w->bounds.left - 12);   // window coordinates
    EXPECT_EQ(seen_.collapses[0].y, 11);
    EXPECT_TRUE(UWindow::IsVisible(w));

    // A double click on the drag bar is the same action; a single one is not.
    RunThenClick("mousemove " + DragBar(w) + " click 1", w);
    EXPECT_EQ(seen_.collapses.size(), 1u);
    RunThenClick("mousemove " + DragBar(w) + " click --repeat 2 --delay 20 1", w);
    ASSERT_EQ(seen_.collapses.size(), 2u);
    EXPECT_TRUE(seen_.collapses[1].modifiers & kModDoubleClick);

    // Without a collapse box a double click on the drag bar does nothing.
    ASSERT_TRUE(UWindow::SetStyle(w, kWindowNoCollapseBox));
    RunThenClick("mousemove " + DragBar(w) + " click --repeat 2 --delay 20 1", w);
    EXPECT_EQ(seen_.collapses.size(), 2u);
    ASSERT_TRUE(UWindow::SetStyle(w, 0));

    // Without a handler the window goes to the palette of collapsed windows, and comes back.
    UWindow::SetCollapseBoxHandler(w, nullptr);
    UWindow::SetActivateHandler(w, &Seen::OnActivate);
    Run("mousemove " + PartCentre(w, kFramePartCollapseBox) + " click 1");
    ASSERT_TRUE(Until([&] { return UWindow::GetState(w) == kWindowHidden; }))
        << int(UWindow::GetState(w)) << UWindow::IsVisible(w) << UWindowPalette::IsCollapsed(w) << seen_.collapses.size() << ::testing::PrintToString(seen_.activations);
    EXPECT_FALSE(UWindow::IsVisible(w));
    EXPECT_TRUE(UWindowPalette::IsCollapsed(w));
    EXPECT_NE(Tool("xwininfo -id " + std::to_string(w->xWindow)).find("IsUnMapped"), std::string::npos);

    EXPECT_TRUE(UWindow::BringToFront(w));
    ASSERT_TRUE(Until([&] { return UWindow::GetState(w) == kWindowActive; }));
    EXPECT_TRUE(UWindow::IsVisible(w));
    EXPECT_FALSE(UWindowPalette::IsCollapsed(w));
    EXPECT_NE(Tool("xwininfo -id " + std::to_string(w->xWindow)).find("IsViewable"), std::string::npos);
    EXPECT_EQ(seen_.collapses.size(), 2u);
}

TEST_F(InputX11Test, PopUpsHearOfClicksOutsideThem) {
    SPlatformWindow* w = Open({100, 100, 300, 250}, kWindowMenuBox);
    UWindow::SetMenuClickHandler(w, &Seen::OnMenu);
    Seen first, second;
    SPlatformWindow* p1 = Open({400, 100, 500, 160}, kWindowPopUp, &first);
    SPlatformWindow* p2 = Open({400, 250, 500, 310}, kWindowPopUp, &second);
    for (SPlatformWindow* p : {p1, p2}) UWindow::SetClickOutsideHandler(p, &Seen::OnClickOutside);
    ASSERT_TRUE(Until([&] { return UWindow::IsVisible(p1) && UWindow::IsVisible(p2); }));

    // A click in a pop-up tells nobody.
    RunThenClick("", p1, &first, 50);
    EXPECT_EQ(first.clickedOutside + second.clickedOutside, 0);
    EXPECT_FALSE(first.Of(kEventMouseDown).back().modifiers & kModDismissedPopups);

    // A click elsewhere tells each shown pop-up once, and the press says so.
    RunThenClick("", w);
    EXPECT_EQ(first.clickedOutside, 1);
    EXPECT_EQ(second.clickedOutside, 1);
    EXPECT_TRUE(seen_.Of(kEventMouseDown).back().modifiers & kModDismissedPopups);

    // A right press on the drag bar that dismissed pop-ups opens no window menu.
    RunThenClick("mousemove " + DragBar(w) + " click 3", w);
    EXPECT_EQ(first.clickedOutside, 3);   // the press and the closing click
    EXPECT_TRUE(seen_.menus.empty());

    // Pop-ups that hide themselves when told: each hears once, and then nobody.
    first.hideWhenClickedOutside = second.hideWhenClickedOutside = 1;
    RunThenClick("", w);
    EXPECT_EQ(first.clickedOutside, 4);
    EXPECT_EQ(second.clickedOutside, 4);
    EXPECT_FALSE(UWindow::IsVisible(p1));
    EXPECT_FALSE(UWindow::IsVisible(p2));
    RunThenClick("", w);
    EXPECT_EQ(first.clickedOutside + second.clickedOutside, 8);
    EXPECT_FALSE(seen_.Of(kEventMouseDown).back().modifiers & kModDismissedPopups);
}

TEST_F(InputX11Test, RightPressOnTheDragBarOpensTheWindowMenu) {
    SPlatformWindow* w = Open({100, 100, 300, 250}, kWindowMenuBox);
    UWindow::SetMenuClickHandler(w, &Seen::OnMenu);
    const SRect before = w->bounds;
    RunThenClick("mousemove " + DragBar(w) + " click 3", w);
    ASSERT_EQ(seen_.menus.size(), 1u);
    EXPECT_EQ(seen_.menus[0].x, before.left + 100);   // screen coordinates
    EXPECT_EQ(seen_.menus[0].y, before.top + 10);
    EXPECT_EQ(seen_.menus[0].button, 2);
    EXPECT_TRUE(seen_.menus[0].modifiers & kModRightButton);
    EXPECT_EQ(std::memcmp(&w->bounds, &before, sizeof before), 0);

    // The menu box itself, with the left button.
    RunThenClick("mousemove " + PartCentre(w, kFramePartMenuBox) + " click 1", w);
    ASSERT_EQ(seen_.menus.size(), 2u);
    EXPECT_EQ(seen_.menus[1].button, 1);
    EXPECT_EQ(seen_.menus[1].x, before.left + 42);

    // Without the menu box the right button drags like the left one.
    ASSERT_TRUE(UWindow::SetStyle(w, 0));
    Run("mousemove " + DragBar(w) + " mousedown 3 mousemove " + std::to_string(before.left + 130) + " " +
        std::to_string(before.top + 30) + " mouseup 3");
    ASSERT_TRUE(Until([&] { return w->bounds.left != before.left; }));
    EXPECT_EQ(seen_.menus.size(), 2u);
}

TEST_F(InputX11Test, FocusMovesBetweenWindowsWithoutTheApplicationLosingIt) {
    Seen seenA, seenB;
    SPlatformWindow* a = Open({100, 100, 250, 200}, 0, &seenA);
    SPlatformWindow* b = Open({350, 100, 500, 200}, 0, &seenB);
    static std::vector<std::pair<SPlatformWindow*, u8>> order;
    static std::vector<u8> app;
    order.clear();
    app.clear();
    auto log = [](void* r, u32 state) { order.push_back({static_cast<Seen*>(r)->self, u8(state)}); };
    UWindow::SetActivateHandler(a, log);
    UWindow::SetActivateHandler(b, log);
    UWindow::SetActivationHandler([](void*, u8 active) { app.push_back(active); }, nullptr);
    auto settled = [&](const std::function<bool()>& done) {
        return Until([&] {
            UDeferredTask::RunPending();
            return done();
        });
    };
    ASSERT_TRUE(settled([&] { return UWindow::GetState(b) == kWindowActive && UWindow::IsApplicationActive(); }));
    order.clear();
    app.clear();

    // From one of our windows to the other: one call each, in order, and the application stays active.
    Run("windowfocus " + std::to_string(a->xWindow));
    ASSERT_TRUE(settled([&] { return UWindow::GetState(a) == kWindowActive; }));
    Settle(d_);
    UDeferredTask::RunPending();
    const std::vector<std::pair<SPlatformWindow*, u8>> moved = {{b, kWindowInactive}, {a, kWindowActive}};
    EXPECT_EQ(order, moved);
    EXPECT_TRUE(app.empty());
    EXPECT_TRUE(UWindow::IsApplicationActive());

    // Asking again for the focus it has changes nothing.
    Run("windowfocus " + std::to_string(a->xWindow));
    UDeferredTask::RunPending();
    EXPECT_EQ(order, moved);

    // Another program's window takes the focus: the application is told once.
    Display* other = XOpenDisplay(gServer ? gServer->Name().c_str() : nullptr);
    ASSERT_NE(other, nullptr);
    Window foreign = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 50, 50, 0, 0, 0);
    XMapWindow(other, foreign);
    XSync(other, False);
    Run("windowfocus " + std::to_string(foreign));
    EXPECT_TRUE(settled([&] { return !app.empty(); }));
    EXPECT_EQ(app, std::vector<u8>{0});
    EXPECT_FALSE(UWindow::IsApplicationActive());
    EXPECT_EQ(order.size(), 3u);
    EXPECT_EQ(order.back(), (std::pair<SPlatformWindow*, u8>{a, kWindowInactive}));

    // And back.
    Run("windowfocus " + std::to_string(b->xWindow));
    EXPECT_TRUE(settled([&] { return app.size() == 2; }));
    EXPECT_EQ(app, (std::vector<u8>{0, 1}));
    EXPECT_EQ(order.back(), (std::pair<SPlatformWindow*, u8>{b, kWindowActive}));
    EXPECT_EQ(order.size(), 4u);
    UWindow::SetActivationHandler(nullptr, nullptr);
    XCloseDisplay(other);
}

TEST_F(InputX11Test, PointerAndKeyboardQueries) {
    Open({100, 100, 300, 200}, 0);
    Run("mousemove 123 234");
    SPoint at = {};
    EXPECT_TRUE(Until([&] {
        UWindow::GetMouseLocation(&at);
        return at.x == 123 && at.y == 234;
    })) << at.x << "," << at.y;

    u32 mods = 0;
    EXPECT_FALSE(UWindow::GetKeysDown(0x04, &mods));
    EXPECT_EQ(mods, 0u);
    EXPECT_EQ(UWindow::GetModifierKeys() & (kModShift | kModControl), 0u);

    Run("keydown shift");
    EXPECT_TRUE(Until([&] { return (UWindow::GetModifierKeys() & kModShift) != 0; }));
    EXPECT_FALSE(UWindow::GetKeysDown(0x04, &mods));
    EXPECT_EQ(mods, kModShift);
    Run("keydown a keydown ctrl");
    EXPECT_TRUE(Until([&] { return UWindow::GetKeysDown(0x04, &mods) && (mods & kModControl); }));
    EXPECT_EQ(mods, kModShift | kModControl | kModHotKey);
    EXPECT_EQ(UWindow::GetModifierKeys() & (kModShift | kModControl), kModShift | kModControl);
    EXPECT_FALSE(UWindow::GetKeysDown(0x05, nullptr));

    Run("keyup a keyup ctrl keyup shift");
    EXPECT_TRUE(Until([&] { return !UWindow::GetKeysDown(0x04, &mods) && mods == 0; }));
    EXPECT_EQ(UWindow::GetModifierKeys() & (kModShift | kModControl), 0u);
}

// ---- the clipboard ----------------------------------------------------------------------------

class ClipboardX11Test : public InputX11Test {
protected:
    void SetUp() override {
        InputX11Test::SetUp();
        if (IsSkipped()) return;
        if (access("/usr/bin/xclip", X_OK) != 0) GTEST_SKIP() << "no xclip";
    }
    // An outside owner; waits until it holds the clipboard.
    std::unique_ptr<Child> Owner(const std::string& bytes, const char* target) {
        auto child = std::make_unique<Child>("printf '" + bytes + "' | xclip -quiet -selection clipboard -target " +
                                             target + " -i");
        const Atom clipboard = XInternAtom(d_, "CLIPBOARD", False);
        const Window before = XGetSelectionOwner(d_, clipboard);
        Until([&] {
            Window now = XGetSelectionOwner(d_, clipboard);
            return now != None && now != before;
        });
        return child;
    }
    std::string Paste() {
        u32 length = 0;
        u8* text = UWindow::GetClipboardText(0, &length);
        std::string s(reinterpret_cast<char*>(text), length);
        UMemory::Free(&text);
        return s;
    }
};

TEST_F(ClipboardX11Test, TextFromOtherPrograms) {
    auto utf8 = Owner("h\\303\\251llo", "UTF8_STRING");
    EXPECT_EQ(Paste(), "h\xC3\xA9llo");
    auto latin1 = Owner("caf\\351\\r\\nx\\ry", "STRING");
    EXPECT_EQ(Paste(), "caf\xC3\xA9\nx\ny");
}

TEST_F(ClipboardX11Test, OurTextForOtherPrograms) {
    const std::string text = "h\xC3\xA9llo \xE2\x9C\x93";
    UWindow::SetClipboardText(reinterpret_cast<const u8*>(text.data()), u32(text.size()));
    UWindow::SetClipboardText(reinterpret_cast<const u8*>("x"), 0);   // empty: the text stays
    EXPECT_EQ(Paste(), text);

    Child asUtf8("xclip -o -selection clipboard -target UTF8_STRING");
    ASSERT_TRUE(asUtf8.Finish());
    EXPECT_EQ(asUtf8.text, text);
    Child asString("xclip -o -selection clipboard -target STRING");
    ASSERT_TRUE(asString.Finish());
    EXPECT_EQ(asString.text, "h\xE9llo *");
    Child targets("xclip -o -selection clipboard -target TARGETS");
    ASSERT_TRUE(targets.Finish());
    EXPECT_NE(targets.text.find("UTF8_STRING"), std::string::npos) << targets.text;
    EXPECT_NE(targets.text.find("STRING"), std::string::npos) << targets.text;
    EXPECT_NE(targets.text.find("TARGETS"), std::string::npos) << targets.text;
    Child refused("xclip -o -selection clipboard -target PIXMAP");
    ASSERT_TRUE(refused.Finish());
    EXPECT_EQ(refused.text, "");
}

// Text given up by its setter: gone from the clipboard while it was still ours, untouched once
// another program copied something, and other text than ours never released.
TEST_F(ClipboardX11Test, ReleasedTextLeavesTheClipboardOnlyWhileItIsStillOurs) {
    const Atom clipboard = XInternAtom(d_, "CLIPBOARD", False);
    const std::string secret = "Zx7!q@Random#Pass";
    auto set = [&] { UWindow::SetClipboardText(reinterpret_cast<const u8*>(secret.data()), u32(secret.size())); };
    auto release = [](const std::string& t) {
        UWindow::ReleaseClipboardText(reinterpret_cast<const u8*>(t.data()), u32(t.size()));
    };
    set();
    release("Zx7!q@Random#Pas");   // not exactly ours: kept
    release(secret + "s");
    EXPECT_EQ(Paste(), secret);
    release(secret);
    EXPECT_EQ(XGetSelectionOwner(d_, clipboard), Window(None));
    EXPECT_EQ(Paste(), "");
    Child nothing("xclip -o -selection clipboard");
    ASSERT_TRUE(nothing.Finish());
    EXPECT_EQ(nothing.text, "");

    set();
    auto other = Owner("theirs", "UTF8_STRING");
    release(secret);
    EXPECT_NE(XGetSelectionOwner(d_, clipboard), Window(None));
    EXPECT_EQ(Paste(), "theirs");
}

TEST_F(ClipboardX11Test, AStoppedOwnerTimesOutAndItsLateAnswerIsNotTaken) {
    auto stopped = Owner("old", "UTF8_STRING");
    kill(-stopped->pid, SIGSTOP);
    StoppedClock::step = 4000000;   // four seconds pass at every reading of the clock
    u32 code = 0;
    try {
        Paste();
    } catch (const SError& e) {
        code = e.code;
    }
    EXPECT_EQ(code, ErrCode::TimedOut);
    StoppedClock::step = 0;
    // The program goes on.
    Open({100, 100, 300, 200}, 0);
    Run("key a");
    EXPECT_TRUE(Until([&] { return !seen_.Of(kEventKeyUp).empty(); }));

    // The owner wakes and answers the old request late; the next owner's text is what is read.
    kill(-stopped->pid, SIGCONT);
    usleep(200000);
    auto fresh = Owner("new", "UTF8_STRING");
    EXPECT_EQ(Paste(), "new");
}

// Another program's picture: a pixmap, two pixels wide per colour; with items = 2 its answer is malformed.
pid_t PictureOwner(const std::string& display, int items, int* ready) {
    ZqwClipboardTest::SRgbPicture picture;
    picture.width = 4;
    picture.height = 2;
    for (int y = 0; y < 2; ++y)
        for (unsigned c : {0x123456u, 0x123456u, 0xABCDEFu, 0xABCDEFu}) picture.pixels.push_back(c);
    return ZqwClipboardTest::OfferPicture(display, picture, items, ready);
}

u32 PortPixel(const SImagePort* port, int x, int y) {
    const u8* p = port->pixmap.pixels + size_t(y) * port->pixmap.rowBytes + size_t(x) * 4;
    return u32(p[1]) << 16 | u32(p[2]) << 8 | p[3];
}

TEST_F(ClipboardX11Test, PicturesFromOtherPrograms) {
    ASSERT_TRUE(gServer && !gServer->Name().empty());
    for (int items : {1, 2}) {
        int ready = -1;
        const pid_t owner = PictureOwner(gServer->Name(), items, &ready);
        ASSERT_GT(owner, 0);
        ASSERT_TRUE(ZqwClipboardTest::ReadyWithin(ready));
        SRect bounds = {};
        SImagePort* port = nullptr;
        u32 code = 0;
        try {
            port = UWindow::GetClipboardPicture(0, &bounds);
        } catch (const SError& e) {
            code = e.code;
        }
        kill(owner, SIGKILL);
        waitpid(owner, nullptr, 0);
        if (items == 2) {
            EXPECT_EQ(code, ErrCode::BadFormat);
            EXPECT_EQ(port, nullptr);
            continue;
        }
        ASSERT_NE(port, nullptr) << code;
        EXPECT_EQ(bounds.right, 4);
        EXPECT_EQ(bounds.bottom, 2);
        EXPECT_EQ(PortPixel(port, 0, 0), 0x123456u);
        EXPECT_EQ(PortPixel(port, 1, 1), 0x123456u);
        EXPECT_EQ(PortPixel(port, 2, 0), 0xABCDEFu);
        EXPECT_EQ(PortPixel(port, 3, 1), 0xABCDEFu);
        UImage::Dispose(&port);
    }
}

TEST_F(ClipboardX11Test, OurPictureForOtherPrograms) {
    SImagePort* port = UImage::New(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            u8* p = port->pixmap.pixels + size_t(y) * port->pixmap.rowBytes + size_t(x) * 4;
            p[0] = 0, p[1] = u8(0x10 * x), p[2] = u8(0x40 * y), p[3] = 0x99;
        }
    const SRect area = {1, 1, 4, 3};
    UWindow::SetClipboardPicture(port, &area);
    UImage::Dispose(&port);

    Child targets("xclip -o -selection clipboard -target TARGETS");
    ASSERT_TRUE(targets.Finish());
    EXPECT_NE(targets.text.find("PIXMAP"), std::string::npos) << targets.text;

    // Another client asks for the picture and reads the pixmap it is given.
    ZqwClipboardTest::SRgbPicture got;
    ASSERT_TRUE(ZqwClipboardTest::ReadPictureAsOtherClient(gServer->Name(), [] { UWindow::PumpEvents(); }, &got));
    ASSERT_EQ(got.width, 3);
    ASSERT_EQ(got.height, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(got.At(x, y), u32(0x10 * (x + 1)) << 16 | u32(0x40 * (y + 1)) << 8 | 0x99) << x << "," << y;

    // Read back while we own it.
    SRect bounds = {};
    SImagePort* back = UWindow::GetClipboardPicture(0, &bounds);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(bounds.right, 3);
    EXPECT_EQ(bounds.bottom, 2);
    EXPECT_EQ(PortPixel(back, 2, 1), 0x308099u);
    UImage::Dispose(&back);
}
