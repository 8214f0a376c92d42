#pragma once
// A reparenting window manager (openbox) on the test program's own server, for tests of windows as
// a desktop's manager sees and drives them. A suite under the manager skips when it is not
// installed or does not start; the manager stops with the suite, so later suites of the same
// program run on a bare server again.
#include "ui/X11Host.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace ZqwUiX11 {

inline std::unique_ptr<Child> gManager;

// The window's parent: the root without a manager, the manager's frame under a reparenting one.
inline Window ParentOf(Display* d, Window w) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    return parent;
}

// The manager names itself on the root before it handles windows, and a window mapped in between
// is never framed: probe windows of another connection are mapped until one is framed.
inline bool ManagerFramesWindows() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    const Window root = DefaultRootWindow(d);
    bool framed = false;
    for (int attempt = 0; attempt < 40 && !framed; ++attempt) {
        const Window probe = XCreateSimpleWindow(d, root, 0, 0, 20, 20, 0, 0, 0);
        XMapWindow(d, probe);
        for (int i = 0; i < 10 && !framed; ++i) {
            XSync(d, False);
            framed = ParentOf(d, probe) != root;
            if (!framed) usleep(25000);
        }
        XDestroyWindow(d, probe);
    }
    XCloseDisplay(d);
    return framed;
}

// Starts openbox unless it runs; gManager stays empty when it cannot.
inline void StartManager() {
    if (gManager || !gServer || gServer->Name().empty() || access("/usr/bin/openbox", X_OK) != 0) return;
    gManager = std::make_unique<Child>("exec openbox --sm-disable");
    for (int i = 0; i < 400; ++i) {
        if (ZqwWindowTest::RunTool("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos)
            break;
        usleep(25000);
    }
    if (!ManagerFramesWindows()) gManager.reset();
}

// The manager's check window goes with it; a later suite must not see a stale one.
inline void StopManager() {
    if (!gManager) return;
    gManager.reset();
    ZqwWindowTest::RunTool("xprop -root -remove _NET_SUPPORTING_WM_CHECK");
}

inline bool HaveWmctrl() { return access("/usr/bin/wmctrl", X_OK) == 0; }

// Base is an X11Fixture; the suite runs under the manager.
template <class Base>
class UnderOpenbox : public Base {
protected:
    static void SetUpTestSuite() {
        Base::SetUpTestSuite();
        StartManager();
    }
    static void TearDownTestSuite() {
        StopManager();
        Base::TearDownTestSuite();
    }
    void SetUp() override {
        Base::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        if (!gManager) GTEST_SKIP() << "openbox is not installed or did not start";
    }
};

// A window's place on the screen as xwininfo reports it.
struct ScreenPlace {
    int x = -1, y = -1, width = -1, height = -1;
    bool viewable = false;
};
inline ScreenPlace ReadScreenPlace(Window xw) {
    const std::string info = ZqwWindowTest::RunTool("xwininfo -id " + std::to_string(xw));
    auto number = [&](const char* label) {
        size_t at = info.find(label);
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(label));
    };
    ScreenPlace p = {number("Absolute upper-left X:"), number("Absolute upper-left Y:"), number("Width:"),
                     number("Height:"), info.find("Map State: IsViewable") != std::string::npos};
    return p;
}

}  // namespace ZqwUiX11
