#pragma once
// Helpers of the toolkit's X11 tests: an Xvfb of the test program's own (keys and the pointer are
// global to a server), outside programs run while the program's events are pumped, and keysyms
// mapped to spare keys so that xdotool can type them.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool) must come after the test framework's headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "core/UError.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UTimer.h"
#include "platform/UWindow.h"
#include "platform/WindowTestSupport.h"

namespace ZqwUiX11 {

// An Xvfb of this test program's own (the shared race-free launcher); stopped when the program ends.
struct OwnXvfb : ZqwWindowTest::PrivateXvfb {
    OwnXvfb() : PrivateXvfb(24, "1024x768") {}
};
inline std::unique_ptr<OwnXvfb> gServer;

// The program's clock, stopped: a test moves it on by hand between presses.
struct StoppedClock {
    static inline u64 now = 5000000000ULL;
    static u64 Read() { return now; }
};

// A child process; its standard output is collected while the test pumps the program's events.
struct Child {
    pid_t pid = -1;
    int out = -1;
    std::string text;
    explicit Child(const std::string& command) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            setpgid(0, 0);   // signals reach the whole pipeline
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
    // Pumps until the child has ended; false when it did not within the time.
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
            kill(-pid, SIGCONT);
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
    }
};

// xdotool maps a keysym that no key carries only while it types it; the program reads the event
// later, so such keysyms get keys of their own first.
inline void MapKeysym(Display* d, KeySym sym) {
    if (XKeysymToKeycode(d, sym)) return;
    int low, high, per;
    XDisplayKeycodes(d, &low, &high);
    KeySym* map = XGetKeyboardMapping(d, KeyCode(low), high - low + 1, &per);
    for (int k = high; k >= low; --k) {
        bool empty = true;
        for (int i = 0; i < per; ++i) empty &= map[(k - low) * per + i] == NoSymbol;
        if (empty) {
            XChangeKeyboardMapping(d, k, 1, &sym, 1);
            break;
        }
    }
    XFree(map);
    XSync(d, False);
}

// The middle of a window's frame part, in screen coordinates, as "x y" for xdotool.
inline std::string FramePartCentre(SPlatformWindow* w, u32 part) {
    SThemeFrameInfo info = {};
    info.style = w->style;
    const SRect whole = {0, 0, w->bounds.right - w->bounds.left, w->bounds.bottom - w->bounds.top};
    SRect r;
    UThemeDraw::GetWindowFramePartRect(&whole, &info, part, &r);
    EXPECT_LT(r.left, r.right) << "no part " << part;
    return std::to_string(w->bounds.left + (r.left + r.right) / 2) + " " +
           std::to_string(w->bounds.top + (r.top + r.bottom) / 2);
}

// The window system started on the test program's own server, and the clock stopped.
class X11Fixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ZqwWindowTest::HaveDisplay() || UWindow::IsStarted() || !ZqwWindowTest::HaveXvfb()) return;
        gServer = std::make_unique<OwnXvfb>();
        if (!gServer->Name().empty()) setenv("DISPLAY", gServer->Name().c_str(), 1);
    }
    void SetUp() override {
        if (!ZqwWindowTest::HaveDisplay()) GTEST_SKIP() << "no X display";
        if (access("/usr/bin/xdotool", X_OK) != 0 || access("/usr/bin/xclip", X_OK) != 0)
            GTEST_SKIP() << "no xdotool or xclip";
        ASSERT_TRUE(ZqwWindowTest::StartWindowSystem());
        d_ = static_cast<Display*>(UWindow::GetDisplay());
        UTimer::SetClockSource(&StoppedClock::Read);
    }
    void TearDown() override {
        if (!d_) return;
        Tool("xdotool keyup ctrl keyup shift keyup a keyup c keyup v");
        UTimer::SetClockSource(nullptr);
        ZqwWindowTest::Settle(d_);
    }
    static std::string Tool(const std::string& command) { return ZqwWindowTest::RunTool(command); }
    void Run(const std::string& xdotool) {
        Tool("xdotool " + xdotool);
        ZqwWindowTest::Settle(d_);
    }
    bool Until(const std::function<bool()>& done, int ms = 3000) {
        for (int t = 0; t < ms; t += 10) {
            XSync(d_, False);
            UWindow::PumpEvents();
            if (done()) return true;
            usleep(10000);
        }
        return false;
    }
    // Shown in place, a window waits for the user (or a window manager) to give it the keys.
    void FocusWindow(SPlatformWindow* w) {
        Run("windowfocus --sync " + std::to_string(w->xWindow));
        Until([&] { return UWindow::GetState(w) == kWindowActive; });
    }
    // A point of a window's content in screen coordinates, as "x y" for xdotool.
    static std::string At(SPlatformWindow* w, i32 x, i32 y) {
        SRect content;
        UWindow::GetContentRect(w, &content, nullptr, nullptr);
        return std::to_string(content.left + x) + " " + std::to_string(content.top + y);
    }
    Display* d_ = nullptr;
};

}  // namespace ZqwUiX11
