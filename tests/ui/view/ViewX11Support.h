#pragma once
// The view tests' X server: each test program that starts the window system does it on an Xvfb
// of its own (tests run in parallel), with XTEST input through xdotool. Skipped without a display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/UError.h"
#include "core/UString.h"
#include "platform/UTimer.h"
#include "platform/UWindow.h"
#include "platform/WindowTestSupport.h"
#include "ui/view/UContainerView.h"
#include "ui/view/UViewWindow.h"
#include "ui/X11Host.h"

namespace ZqwViewX11 {

using namespace ZqwWindowTest;

// The shared launcher's own Xvfb and stopped clock.
using ZqwUiX11::OwnXvfb;
using ZqwUiX11::StoppedClock;

inline std::unique_ptr<OwnXvfb>& Server() {
    static std::unique_ptr<OwnXvfb> server;
    return server;
}

class ViewX11Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!HaveDisplay() || UWindow::IsStarted() || !HaveXvfb()) return;
        Server() = std::make_unique<OwnXvfb>();
        if (!Server()->Name().empty()) setenv("DISPLAY", Server()->Name().c_str(), 1);
    }
    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "no X display";
        if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "no xdotool";
        for (int attempt = 0; attempt < 20 && !UWindow::IsStarted(); ++attempt) {
            try {
                UWindow::Startup();
            } catch (const SError&) {
                usleep(50000);
            }
        }
        ASSERT_TRUE(UWindow::IsStarted());
        d_ = static_cast<Display*>(UWindow::GetDisplay());
        UTimer::SetClockSource(&StoppedClock::Read);
    }
    void TearDown() override {
        if (!d_) return;
        Tool("xdotool keyup Escape keyup alt keyup ctrl keyup shift");
        UTimer::SetClockSource(nullptr);
        Settle(d_);
    }
    bool Until(const std::function<bool()>& done, int tenths = 20) {
        for (int t = 0; t < tenths * 10; ++t) {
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
    static std::string Tool(const std::string& command) { return RunTool(command); }
    // Screen position of a point in a window's content, as "x y".
    static std::string At(SPlatformWindow* w, i32 x, i32 y) {
        SRect c;
        UWindow::GetContentRect(w, &c, nullptr, nullptr);
        return std::to_string(c.left + x) + " " + std::to_string(c.top + y);
    }
    // A content pixel as 0xRRGGBB.
    u32 Pixel(SPlatformWindow* w, i32 x, i32 y) { return PixelAt(d_, w->xWindow, x + w->marginLeft, y + w->marginTop); }

    Display* d_ = nullptr;
};

// A field of xwininfo's report, -1 when missing.
inline int InfoField(const std::string& info, const char* name) {
    const size_t at = info.find(name);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(name));
}

// The upper-left corner of an X window on the screen, as xwininfo reports it.
inline bool ScreenCorner(Window w, i32* x, i32* y) {
    const std::string info = RunTool("xwininfo -id " + std::to_string(w));
    *x = InfoField(info, "Absolute upper-left X:");
    *y = InfoField(info, "Absolute upper-left Y:");
    return info.find("Absolute upper-left X:") != std::string::npos &&
           info.find("Absolute upper-left Y:") != std::string::npos;
}

inline std::vector<SViewMessage>& WindowMessages() {
    static std::vector<SViewMessage> messages;
    return messages;
}
inline void RecordWindowMessage(void*, SViewMessage* m) { WindowMessages().push_back(*m); }
inline u32 CountWindowMessages(u32 code) {
    u32 n = 0;
    for (const SViewMessage& m : WindowMessages()) n += m.code == code;
    return n;
}

// A window without a cancel command around a root container; its messages are recorded.
class WindowedViewX11Test : public ViewX11Test {
protected:
    void SetUp() override {
        ViewX11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        WindowMessages().clear();
    }
    void TearDown() override {
        UView::DisposeWindow(&window_);
        ViewX11Test::TearDown();
    }
    // A window of w × h at (120, 120); answers its root view.
    SView* Open(i32 w, i32 h, const char* name) {
        const SRect content = {120, 120, 120 + w, 120 + h};
        SPString title;
        UString::FromCString(&title, name, 255);
        window_ = UView::NewWindow(sizeof(SWindow), &content, 0x10000000, 0, &title);
        const SRect r = {0, 0, w, h};
        SContainerView* root = UContainerView::New(nullptr, &r, kViewOptVisible);
        UView::SetWindowRootView(window_, &root->header, true);
        UWindow::SetMessageHandler(window_->platformWindow, &RecordWindowMessage, nullptr);
        return &root->header;
    }
    void Show() {
        UWindow::ShowHide(window_->platformWindow, 0x10);
        EXPECT_TRUE(Until([&] { return UWindow::GetState(window_->platformWindow) == kWindowActive; }));
        Settle(d_);
        Until([] { return false; }, 1);
    }
    SPlatformWindow* Platform() { return window_->platformWindow; }
    SWindow* window_ = nullptr;
};

}  // namespace ZqwViewX11
