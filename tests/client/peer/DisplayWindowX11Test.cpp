// The display window in the program's own process on a real X server, against the test server:
// one window per server, the zoom box's sizes and their cap, a refused screen that keeps the frame,
// the wheel and keys under control, and the window going with its server. The end-to-end scenarios drive it as a user does.
//
// GCC 12 takes the port text TestServerProcess's constructor reads for a non-heap object once it
// inlines the constructor here (-Wfree-nonheap-object, a known false positive).
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#include "client/peer/DisplayWindow.h"

#include "client/core/AppFixture.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ErrorCode.h"
#include "client/core/AppCommands.h"
#include "client/core/Connections.h"
#include "client/peer/PeerTestHelp.h"
#include "core/UEncrypt.h"
#include "platform/UWindow.h"
#include "platform/net/USocket.h"
#include "support/LoopRunner.h"
#include "support/TestServerProcess.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/classes/UScrollerView.h"

using namespace ZqwClientTest;

namespace {

// A 903 of a screen of that size: the dirty rectangle the whole screen, one run of black.
std::vector<u8> Update(u32 width, u32 height) {
    std::vector<u8> m = Words({width, height, 0, 0, width, height, 0x8000, 0x10});
    return m;
}

class DisplayWindowX11Test : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        USocket::Init();
        Construct();
        UAppHooks::SetCommandHandler(&HandleAppCommand, app.get());
        server_ = std::make_unique<TestServerProcess>(std::vector<std::string>{"--account", "bob:secret"});
    }
    void TearDown() override {
        AppFixture::TearDown();
        server_.reset();
    }
    std::unique_ptr<TestServerProcess> server_;
    bool RunLoopUntil(TestServerProcess& server, const std::function<bool()>& done) {
        return loop::RunPassesUntil([&] {
            server.Poll();
            return done();
        }, 20);
    }
    // A server record logged in as the guest.
    SServerConn* LogIn(TestServerProcess& server) {
        SPassphraseKey key;
        UEncrypt::MakePassphraseKey(nullptr, 0, &key);
        const std::string address = server.Address();
        SConnRecord* r = ConnectTo(app.get(), nullptr, 0, reinterpret_cast<const u8*>(address.data()),
                                   u32(address.size()), 1, nullptr, 0, reinterpret_cast<const u8*>(&key), 0, 0);
        EXPECT_TRUE(RunLoopUntil(server, [&] { return server.Has("MSG 1 > type=101"); }));
        EXPECT_EQ(r->kind, ConnectionKind::Server);
        return reinterpret_cast<SServerConn*>(r);
    }
    void Command1100(u32 id) {
        SViewMessage m = {};
        m.command = 1100;
        m.itemValue = id;
        HandleAppCommand(app.get(), &m);
    }
    static SDisplayWindow* Of(SServerConn* s) { return reinterpret_cast<SDisplayWindow*>(s->remoteDisplayWindow); }
    static SRect Content(SDisplayWindow* w) {
        SRect r;
        UWindow::GetContentRect(w->window.platformWindow, &r, nullptr, nullptr);
        return r;
    }
    static void Zoom(SDisplayWindow* w) {
        void* refcon = nullptr;
        const WindowEventProc zoom = UWindow::GetZoomBoxHandler(w->window.platformWindow, &refcon);
        ASSERT_NE(zoom, nullptr);
        zoom(refcon, nullptr);
    }
};

TEST_F(DisplayWindowX11Test, OneWindowPerServerSizedByItsZoomBoxWithinTheCap) {
    TestServerProcess& server = *server_;
    SServerConn* s = LogIn(server);
    ASSERT_NE(s, nullptr);
    Command1100(s->head.id + 1000);   // no such server: nothing
    EXPECT_EQ(s->remoteDisplayWindow, nullptr);
    Command1100(s->head.id);
    SDisplayWindow* w = Of(s);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->server, s);
    ASSERT_TRUE(RunLoopUntil(server, [&] { return server.Has("MSG 2 < type=900"); }));
    EXPECT_EQ(w->established, 1);
    Command1100(s->head.id);
    EXPECT_EQ(Of(s), w) << "the second 1100 brings the same window to the front";
    loop::RunFor(100);
    EXPECT_EQ(server.Find("MSG 2 < type=900").size(), 1u);
    EXPECT_EQ(server.Find("LOGIN 3").size(), 0u) << "no second display connection";

    // Screens and the content the zoom box gives: at least 640 x 480, 23 more for the bars, at
    // most 4000 a side.
    const struct {
        u32 width, height;
        i32 zoomedWidth, zoomedHeight;
    } rows[] = {
        {320, 200, 663, 503}, {1024, 768, 1047, 791}, {640, 480, 663, 503}, {641, 481, 664, 504},
        {3977, 100, 4000, 503}, {4500, 20, 4000, 503}, {100, 6000, 663, 4000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        const std::vector<u8> update = Update(row.width, row.height);
        ApplyDisplayUpdate(w, update.data(), u32(update.size()));
        EXPECT_EQ(DisplayFrameOf(w)->pixmap.width, row.width);
        Zoom(w);
        const SRect c = Content(w);
        EXPECT_EQ(c.right - c.left, row.zoomedWidth);
        EXPECT_EQ(c.bottom - c.top, row.zoomedHeight);
    }
    // A screen past 8192 a side is refused and the frame stays.
    const std::vector<u8> huge = Update(8193, 1);
    EXPECT_EQ(ErrorCodeOf([&] { ApplyDisplayUpdate(w, huge.data(), u32(huge.size())); }), 0x1000eu);
    EXPECT_EQ(DisplayFrameOf(w)->pixmap.width, 100u);
    const std::vector<u8> shortUpdate = Words({100, 100, 0, 0, 1, 1});
    EXPECT_EQ(ErrorCodeOf([&] { ApplyDisplayUpdate(w, shortUpdate.data(), u32(shortUpdate.size())); }), 0x40074u);

    // With control: a wheel notch over the screen is one 904 in screen coordinates (its release
    // half nothing); over the bar it scrolls; keys go out only while the window is active.
    ASSERT_TRUE(server.Command("display-params 2 1"));
    ASSERT_TRUE(RunLoopUntil(server, [&] { return w->controlAllowed == 1; }));
    const std::string picture = testing::TempDir() + "/zqw-display-grey.ppm";
    ASSERT_EQ(std::system(("convert -size 1024x768 xc:'#808080' -depth 8 " + picture).c_str()), 0);
    ASSERT_TRUE(server.Command("display-picture 2 " + picture + " run full"));
    ASSERT_TRUE(RunLoopUntil(server, [&] { return DisplayFrameOf(w)->pixmap.width == 1024; }));
    UView::SetWindowSize(&w->window, 600, 400, 0, nullptr);
    const SScrollPane* pane = reinterpret_cast<SScrollerViewHead*>(w->view)->pane;
    const size_t mark = server.Mark();
    SInputEvent wheel = MouseEvent(kEventWheel, pane->contentRect.left + 10, pane->contentRect.top + 20, 4, 120);
    wheel.modifiers = 0;
    w->view->viewClass->MouseWheel(w->view, &wheel);
    wheel.wheelRelease = 1;
    w->view->viewClass->MouseWheel(w->view, &wheel);
    SInputEvent overBar = MouseEvent(kEventWheel, pane->vBarRect.left + 4, pane->vBarRect.top + 40, 5, -120);
    w->view->viewClass->MouseWheel(w->view, &overBar);
    EXPECT_EQ(pane->scrollY, pane->lineStep) << "the notch over the bar scrolled a line";
    void* refcon = nullptr;
    const WindowEventProc key = UWindow::GetKeyHandler(w->window.platformWindow, &refcon);
    const SInputEvent b = KeyEvent(kEventKeyDown, 'b', 5), a = KeyEvent(kEventKeyDown, 'a', 4);
    UWindow::SetActivationState(w->window.platformWindow, kWindowInactive);
    key(refcon, &b);
    UWindow::SetActivationState(w->window.platformWindow, kWindowActive);
    key(refcon, &a);
    ASSERT_TRUE(RunLoopUntil(server, [&] { return !server.Find("DATA 2 < kind=down character=0x61", {}, mark).empty(); }));
    EXPECT_EQ(server.Find("DATA 2 < kind=wheel x=10 y=20 button=0 wheel=120 ", {}, mark).size(), 1u);
    EXPECT_EQ(server.Find("MSG 2 < type=904", {}, mark).size(), 1u);
    EXPECT_EQ(server.Find("MSG 2 < type=905", {}, mark).size(), 1u) << "no key from the inactive window";

    // The server's teardown takes its display window and the display's connection.
    CloseConnection(app.get(), &s->head);
    EXPECT_TRUE(RunLoopUntil(server, [&] { return server.Has("CLOSE 2"); }));
    EXPECT_TRUE(server.Bad().empty());
}

}  // namespace
