// The window system as a desktop's window manager sees and drives it: the close protocol, the
// names and identity properties, and the screen places of windows through moves and resizes, on
// a server of the test program's own, once with a reparenting manager (openbox) and once with
// none. Skipped without a display.
#include "WindowManagerHost.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Types.h"
#include "platform/UAppHooks.h"
#include "platform/USystem.h"
#include "platform/UWindow.h"
#include "graphics/UImage.h"
#include "platform/UWindowInput.h"

using namespace ZqwWindowTest;
using namespace ZqwUiX11;

namespace {

struct Closes {
    int count = 0;
    bool disposeOnClose = false;
    SPlatformWindow* self = nullptr;
    static void OnClose(void* r, const SInputEvent*) {
        Closes* c = static_cast<Closes*>(r);
        ++c->count;
        if (c->disposeOnClose) UWindow::Dispose(&c->self);
    }
};

// An owner that paints what it is asked to: the content a light grey with a darker band.
struct Painter {
    SPlatformWindow* self = nullptr;
    static void OnUpdate(void* r) {
        SPlatformWindow* w = static_cast<Painter*>(r)->self;
        SRect rects[8];
        const u32 n = UWindow::TakeUpdateRect(w, rects, 8, nullptr, nullptr);
        for (u32 i = 0; i < n; ++i) {
            const SRect& a = rects[i];
            SImagePort* port = UImage::New(a.right - a.left, a.bottom - a.top);
            for (i32 y = a.top; y < a.bottom; ++y)
                for (i32 x = a.left; x < a.right; ++x) {
                    u8* p = port->pixmap.pixels + size_t(y - a.top) * port->pixmap.rowBytes + 4 * size_t(x - a.left);
                    const u8 v = (y / 20) % 2 ? 0xC8 : 0xE0;
                    p[0] = 0, p[1] = v, p[2] = v, p[3] = v;
                }
            const SPoint at = {a.left, a.top};
            UWindow::DrawImageAndDispose(w, &at, &port);
        }
    }
};

class WindowManagerX11 : public X11Fixture {
protected:
    void SetUp() override {
        X11Fixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SPString name = Text("ZqwManaged"), shortName = Text("Zqw");
        USystem::SetApplicationName(&name, &shortName);
        gProgramFileName = Text("zqw-test");
    }
    void TearDown() override {
        for (SPlatformWindow*& w : windows_) UWindow::Dispose(&w);
        X11Fixture::TearDown();
    }
    SPlatformWindow* Open(const SRect& content, u32 style, const char* title, Closes* closes = nullptr) {
        SPString t = Text(title);
        SPlatformWindow* w = UWindow::New(closes, &content, style | kWindowShowRaised, 0, &t);
        windows_.push_back(w);
        if (closes) {
            closes->self = w;
            UWindow::SetCloseBoxHandler(w, &Closes::OnClose);
        }
        Until([&] { return w->state >= kWindowInactive; });
        Quiet();
        return w;
    }
    // A manager finishes placing and focusing in its own time: events are pumped for a while.
    void Quiet() {
        Settle(d_);
        Until([] { return false; }, 150);
    }
    // A press the manager took for itself moves nothing: the drag is made again, once.
    void Drag(SPlatformWindow* w, const std::string& command) {
        const SRect before = w->bounds;
        for (int attempt = 0; attempt < 2; ++attempt) {
            Run(command);
            if (Until([&] { return std::memcmp(&w->bounds, &before, sizeof before) != 0; }, 1000)) break;
        }
        Quiet();
    }
    // Pumps until the window's place is what the server says, so the last notice has come.
    bool PlaceAgrees(SPlatformWindow* w) {
        ScreenPlace p;
        bool agrees = Until([&] {
            p = ReadScreenPlace(w->xWindow);
            return p.x == w->bounds.left && p.y == w->bounds.top && p.width == w->bounds.right - w->bounds.left &&
                   p.height == w->bounds.bottom - w->bounds.top;
        }, 2000);
        if (!agrees)
            ADD_FAILURE() << "bounds " << w->bounds.left << "," << w->bounds.top << " "
                          << w->bounds.right - w->bounds.left << "x" << w->bounds.bottom - w->bounds.top
                          << " but the screen has " << p.x << "," << p.y << " " << p.width << "x" << p.height;
        return agrees;
    }
    std::vector<SPlatformWindow*> windows_;
    Painter painter_;

    void CheckProperties();
    void CheckCloseProtocol(bool managed);
    void CheckMovesAndResizes();
    void CheckFocusOnShowing(bool managed);
    void Screenshot(SPlatformWindow* w);
};

class NoManagerX11 : public WindowManagerX11 {
protected:
    static void SetUpTestSuite() { X11Fixture::SetUpTestSuite(); }
};

using OpenboxX11 = UnderOpenbox<WindowManagerX11>;

std::string RawProperty(Display* d, Window w, const char* name, Atom* type) {
    Atom prop = XInternAtom(d, name, False);
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string out;
    *type = None;
    if (XGetWindowProperty(d, w, prop, 0, 1024, False, AnyPropertyType, type, &format, &count, &after, &data) ==
            Success &&
        data) {
        out.assign(reinterpret_cast<char*>(data), format == 32 ? count * sizeof(long) : count);
        XFree(data);
    }
    return out;
}

// WM_NAME read back as the window manager does, converted to UTF-8 whatever its type.
std::string WmNameAsUtf8(Display* d, Window w, std::string* typeName) {
    XTextProperty p;
    std::string out;
    if (!XGetWMName(d, w, &p)) return out;
    char* type = XGetAtomName(d, p.encoding);
    *typeName = type ? type : "";
    if (type) XFree(type);
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(d, &p, &list, &count) >= Success && count > 0) out = list[0];
    if (list) XFreeStringList(list);
    XFree(p.value);
    return out;
}

void WindowManagerX11::CheckProperties() {
    struct Case {
        std::string title;
        const char* wmType;       // WM_NAME's type
        std::string wmText;       // WM_NAME read back as UTF-8
        std::string utf8;         // _NET_WM_NAME
        u32 storedLength;
    };
    const std::string a126(126, 'a');
    const Case cases[] = {
        {"Plain", "STRING", "Plain", "Plain", 5},
        {"\xC3\x9C" "bersicht", "STRING", "\xC3\x9C" "bersicht", "\xC3\x9C" "bersicht", 10},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "COMPOUND_TEXT", "\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC", 6},
        {"\x10 Abcd", "STRING", "Abcd", "Abcd", 6},
        // A character across byte 127 is left out whole.
        {a126 + "\xC3\xA9", "STRING", a126, a126, 126},
        {a126 + "b\xE2\x82\xAC", "STRING", a126 + "b", a126 + "b", 127},
        // A malformed byte still gives valid UTF-8 to the manager.
        {"x\xFFy", "COMPOUND_TEXT", "", "x\xEF\xBF\xBDy", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        SPString t = {};
        t.len = u8(c.title.size());
        std::memcpy(t.text, c.title.data(), t.len);
        const SRect content = {60, 60, 300, 200};
        SPlatformWindow* w = UWindow::New(nullptr, &content, 0, 0, &t);
        windows_.push_back(w);
        u8 buf[256];
        EXPECT_EQ(UWindow::GetTitle(w, buf, sizeof buf), c.storedLength);
        std::string type;
        std::string text = WmNameAsUtf8(d_, w->xWindow, &type);
        EXPECT_EQ(type, c.wmType);
        if (!c.wmText.empty()) {
            EXPECT_EQ(text, c.wmText);
        }
        EXPECT_EQ(Utf8Name(d_, w->xWindow), c.utf8);
        // The same through a later change of title.
        UWindow::SetTitleText(w, reinterpret_cast<const u8*>("-"), 1);
        UWindow::SetTitleText(w, reinterpret_cast<const u8*>(c.title.data()), u32(c.title.size()));
        EXPECT_EQ(UWindow::GetTitle(w, buf, sizeof buf), c.storedLength);
        EXPECT_EQ(Utf8Name(d_, w->xWindow), c.utf8);
    }

    SPlatformWindow* w = windows_.front();
    const std::string props = RunTool("xprop -id " + std::to_string(w->xWindow));
    EXPECT_NE(props.find("WM_CLASS(STRING) = \"zqw-test\", \"ZqwManaged\""), std::string::npos) << props;
    EXPECT_NE(props.find("WM_PROTOCOLS(ATOM): protocols  WM_DELETE_WINDOW"), std::string::npos) << props;
    EXPECT_NE(props.find("_NET_WM_PID(CARDINAL) = " + std::to_string(getpid())), std::string::npos) << props;
    Atom type;
    std::string leader = RawProperty(d_, w->xWindow, "WM_CLIENT_LEADER", &type);
    ASSERT_EQ(leader.size(), sizeof(long));
    EXPECT_EQ(type, XA_WINDOW);
    long leaderWindow;
    std::memcpy(&leaderWindow, leader.data(), sizeof leaderWindow);
    std::string own = RawProperty(d_, Window(leaderWindow), "WM_CLIENT_LEADER", &type);
    ASSERT_EQ(own.size(), sizeof(long));
    long ownLeader;
    std::memcpy(&ownLeader, own.data(), sizeof ownLeader);
    EXPECT_EQ(ownLeader, leaderWindow);   // the leader names itself
}

void WindowManagerX11::CheckCloseProtocol(bool managed) {
    // One owner refuses (it only counts), the other closes its window.
    Closes refuses, closes;
    closes.disposeOnClose = true;
    SPlatformWindow* kept = Open({100, 100, 300, 220}, kWindowCloseBox, "Refuses", &refuses);
    SPlatformWindow* gone = Open({400, 100, 600, 220}, kWindowCloseBox, "Closes", &closes);
    const Window goneX = gone->xWindow;
    auto close = [&](Window xw) {
        if (managed) RunTool("wmctrl -i -c " + std::to_string(xw));
        else EXPECT_TRUE(SendDelete(xw));
    };
    close(kept->xWindow);
    ASSERT_TRUE(Until([&] { return refuses.count == 1; })) << "the close never reached the close box";
    close(goneX);
    ASSERT_TRUE(Until([&] { return closes.count == 1; }));
    // The connection lives on: the refusing window is still there and answers.
    Settle(d_);
    EXPECT_EQ(refuses.count, 1);
    EXPECT_EQ(kept->magic, kPlatformWindowMagic);
    EXPECT_EQ(closes.self, nullptr);
    windows_.erase(std::remove(windows_.begin(), windows_.end(), gone), windows_.end());
    XWindowAttributes a;
    EXPECT_NE(XGetWindowAttributes(d_, kept->xWindow, &a), 0);
    const ScreenPlace p = ReadScreenPlace(kept->xWindow);
    EXPECT_GT(p.width, 0);
}

void WindowManagerX11::CheckMovesAndResizes() {
    // Each step drags the title bar or the grow box by (dx, dy), or moves or sizes the content
    // from the program; after each the window's bounds are its place on the screen.
    enum Kind { kTitle, kGrow, kMove, kSize };
    struct Step {
        Kind kind;
        int dx, dy;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"grow then drag the title", {{kGrow, 40, 30}, {kTitle, 30, 20}}},
        {"grow twice", {{kGrow, 40, 30}, {kGrow, -20, 16}}},
        {"drag, grow, drag", {{kTitle, 50, 10}, {kGrow, 24, 24}, {kTitle, -30, 40}}},
        {"program size then drag", {{kSize, 260, 180}, {kTitle, 20, 20}, {kGrow, 10, 10}}},
        {"program move then grow", {{kMove, 150, 120}, {kGrow, 30, 30}, {kTitle, 10, -10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SPlatformWindow* w = Open({74, 60, 274, 210}, kWindowResizable | kWindowCloseBox, "Moves");
        painter_.self = w;
        UWindow::SetRefcon(w, &painter_);
        UWindow::SetUpdateHandler(w, &Painter::OnUpdate);
        UWindow::RequestUpdate(w, nullptr);
        ASSERT_TRUE(PlaceAgrees(w));
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "step " << i);
            const Step& s = c.steps[i];
            const SRect b = w->bounds;
            switch (s.kind) {
            case kTitle:
                Drag(w, "mousemove " + std::to_string(b.left + 100) + " " + std::to_string(b.top + 10) +
                    " mousedown 1 mousemove " + std::to_string(b.left + 100 + s.dx) + " " +
                    std::to_string(b.top + 10 + s.dy) + " mouseup 1");
                break;
            case kGrow:
                Drag(w, "mousemove " + std::to_string(b.right - 3) + " " + std::to_string(b.bottom - 3) +
                    " mousedown 1 mousemove " + std::to_string(b.right - 3 + s.dx) + " " +
                    std::to_string(b.bottom - 3 + s.dy) + " mouseup 1");
                break;
            case kMove: {
                SPoint at = {s.dx, s.dy};
                UWindow::MoveContentTo(w, &at, 0, nullptr);
                break;
            }
            case kSize:
                UWindow::SetContentSize(w, s.dx, s.dy, 0, nullptr);
                break;
            }
            Quiet();
            ASSERT_TRUE(PlaceAgrees(w));
            if (s.kind == kTitle) {
                EXPECT_EQ(w->bounds.left, (b.left + s.dx) & ~1);
                EXPECT_EQ(w->bounds.top, (b.top + s.dy) & ~1);
            } else if (s.kind == kGrow) {
                EXPECT_EQ(w->bounds.left, b.left);
                EXPECT_EQ(w->bounds.top, b.top);
            }
        }
        if (&c == &cases[0]) Screenshot(w);
        UWindow::Dispose(&w);
        windows_.pop_back();
    }
}

// The whole screen after the first case: the window's own frame, and nothing of the manager's
// around it (the manager is told to draw no decoration).
void WindowManagerX11::Screenshot(SPlatformWindow* w) {
    XwdImage screen;
    ASSERT_TRUE(ReadXwd(DefaultRootWindow(d_), &screen));
    const std::string path = gManager ? "WindowUnderOpenbox.png" : "WindowUnmanaged.png";
    ASSERT_TRUE(WriteScreenshot(path, screen));
    char cwd[4096];
    std::printf("screenshot: %s/%s\n", getcwd(cwd, sizeof cwd) ? cwd : ".", path.c_str());
    XwdImage own;
    ASSERT_TRUE(ReadXwd(w->xWindow, &own));
    // The window's corner pixels on the screen are its own frame's.
    EXPECT_EQ(screen.At(w->bounds.left, w->bounds.top), own.At(0, 0));
    EXPECT_EQ(screen.At(w->bounds.right - 1, w->bounds.bottom - 1), own.At(own.width - 1, own.height - 1));
}

// A hidden window shown raised or in place takes the keyboard from the window that had it, as the
// manager would give it; shown behind, or never focused, it leaves the focus where it was. Under a
// manager that focuses new windows itself only the first half is ours to check.
void WindowManagerX11::CheckFocusOnShowing(bool managed) {
    struct Case {
        u32 mode, style;
        bool takesFocus;
    };
    const Case cases[] = {
        {0x10, 0, true}, {1, 0, true}, {2, kWindowCloseBox, true},
        {0x20, 0, false}, {1, kWindowNeverFocused, false}, {0x10, kWindowNeverFocused, false},
    };
    SPlatformWindow* holder = Open({60, 60, 260, 200}, 0, "Holder");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", style " << c.style);
        if (managed && !c.takesFocus) continue;
        Run("windowfocus --sync " + std::to_string(holder->xWindow));
        ASSERT_TRUE(Until([&] { return UWindow::GetFocusWindow() == holder; }));
        const SRect content = {320, 100, 520, 240};
        SPString t = Text("Shown");
        SPlatformWindow* w = UWindow::New(nullptr, &content, c.style, 0, &t);
        windows_.push_back(w);
        UWindow::ShowHide(w, c.mode);
        ASSERT_TRUE(Until([&] { return w->state >= kWindowInactive; }));
        Quiet();
        EXPECT_EQ(UWindow::GetFocusWindow(), c.takesFocus ? w : holder);
        EXPECT_EQ(UWindow::GetState(w), c.takesFocus ? kWindowActive : kWindowInactive);
        // Shown again in place, a shown window keeps its place and takes nothing.
        if (c.takesFocus) {
            Run("windowfocus --sync " + std::to_string(holder->xWindow));
            ASSERT_TRUE(Until([&] { return UWindow::GetFocusWindow() == holder; }));
            UWindow::ShowHide(w, 1);
            Quiet();
            EXPECT_EQ(UWindow::GetFocusWindow(), holder);
        }
        UWindow::Dispose(&w);
        windows_.pop_back();
    }
}

TEST_F(NoManagerX11, NamesClassPidAndLeaderForTheWindowManager) { CheckProperties(); }
TEST_F(OpenboxX11, NamesClassPidAndLeaderForTheWindowManager) { CheckProperties(); }
TEST_F(NoManagerX11, TheCloseMessageIsTheCloseBox) { CheckCloseProtocol(false); }
TEST_F(OpenboxX11, TheManagersCloseIsTheCloseBox) {
    if (!HaveWmctrl()) GTEST_SKIP() << "no wmctrl";
    CheckCloseProtocol(true);
}
TEST_F(NoManagerX11, MovesAndResizesKeepTheScreenPlace) { CheckMovesAndResizes(); }
TEST_F(OpenboxX11, MovesAndResizesKeepTheScreenPlace) { CheckMovesAndResizes(); }
TEST_F(NoManagerX11, AWindowShownInPlaceTakesTheFocus) { CheckFocusOnShowing(false); }
TEST_F(OpenboxX11, AWindowShownInPlaceTakesTheFocus) { CheckFocusOnShowing(true); }

}  // namespace
