// Pixel pushes read back from the server: through the shared-memory extension where the server
// offers it, and through the plain request on a server without it. Each test runs on a server of
// its own; skipped without a display.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool) must come after the test framework's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/UError.h"
#include "graphics/UImage.h"
#include "platform/UWindow.h"
#include "platform/WindowTestSupport.h"

using namespace ZqwWindowTest;

namespace {

// An Xvfb with extra arguments (the shared race-free launcher).
struct ServerWith : ZqwWindowTest::PrivateXvfb {
    explicit ServerWith(const std::vector<std::string>& extra) : PrivateXvfb(24, "1024x768", extra) {}
};
std::unique_ptr<ServerWith> gPushServer;

// Shared segments this process created and still has attached.
int OwnAttachedSegments() {
    std::ifstream in("/proc/sysvipc/shm");
    std::string line;
    std::getline(in, line);
    int n = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        long key, id, perms, size, cpid, lpid, attached;
        if (fields >> key >> id >> perms >> size >> cpid >> lpid >> attached && cpid == getpid() && attached > 0) ++n;
    }
    return n;
}

class PushX11 : public ::testing::Test {
protected:
    static void StartServer(const std::vector<std::string>& extra) {
        if (!HaveDisplay() || !HaveXvfb() || UWindow::IsStarted()) return;
        gPushServer = std::make_unique<ServerWith>(extra);
        if (!gPushServer->Name().empty()) setenv("DISPLAY", gPushServer->Name().c_str(), 1);
    }
    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "no X display";
        if (!gPushServer || gPushServer->Name().empty()) GTEST_SKIP() << "no Xvfb of our own";
        ASSERT_TRUE(ZqwWindowTest::StartWindowSystem());
        d_ = static_cast<Display*>(UWindow::GetDisplay());
    }
    void TearDown() override { UWindow::Dispose(&w_); }

    // Pictures of several sizes, small and large, pushed at several places, read back whole.
    void PushAndReadBack() {
        const SRect content = {40, 40, 40 + 700, 40 + 500};
        SPString title = Text("Push");
        w_ = UWindow::New(nullptr, &content, kWindowShowRaised | kWindowNeverFocused, 0, &title);
        Settle(d_);
        struct Case {
            i32 width, height, x, y;
        };
        const Case cases[] = {{10, 10, 0, 0}, {64, 63, 5, 7}, {300, 200, 0, 0}, {700, 500, 0, 0}, {123, 457, 301, 3},
                              {640, 100, 60, 400}};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.x << "," << c.y);
            SImagePort* port = UImage::New(c.width, c.height);
            // Bytes A, R, G, B in memory, as pictures hold them.
            for (i32 y = 0; y < c.height; ++y)
                for (i32 x = 0; x < c.width; ++x) {
                    u8* p = port->pixmap.pixels + size_t(y) * port->pixmap.rowBytes + 4 * size_t(x);
                    p[0] = 0x5A;
                    p[1] = u8(x * 3 + y);
                    p[2] = u8(y * 5);
                    p[3] = u8(x ^ y);
                }
            SPoint at = {c.x, c.y};
            UWindow::DrawImageAndDispose(w_, &at, &port);
            XSync(d_, False);
            XImage* img = XGetImage(d_, w_->xWindow, 6 + c.x, 22 + c.y, unsigned(c.width), unsigned(c.height), AllPlanes,
                                    ZPixmap);
            ASSERT_NE(img, nullptr);
            int wrong = 0;
            for (i32 y = 0; y < c.height; ++y)
                for (i32 x = 0; x < c.width; ++x) {
                    const u32 want = u32(u8(x * 3 + y)) << 16 | u32(u8(y * 5)) << 8 | u8(x ^ y);
                    if ((u32(XGetPixel(img, x, y)) & 0xFFFFFF) != want) ++wrong;
                }
            XDestroyImage(img);
            EXPECT_EQ(wrong, 0);
        }
    }

    Display* d_ = nullptr;
    SPlatformWindow* w_ = nullptr;
};

class SharedPushX11 : public PushX11 {
protected:
    static void SetUpTestSuite() { StartServer({}); }
};

class PlainPushX11 : public PushX11 {
protected:
    static void SetUpTestSuite() { StartServer({"-extension", "MIT-SHM"}); }
};

TEST_F(SharedPushX11, PushesGoThroughSharedMemoryAndReadBackExactly) {
    PushAndReadBack();
    EXPECT_EQ(OwnAttachedSegments(), 1);
}

TEST_F(PlainPushX11, WithoutTheExtensionPushesFallBackAndReadBackExactly) {
    PushAndReadBack();
    EXPECT_EQ(OwnAttachedSegments(), 0);
}

}  // namespace
