// The program as a user meets it, on a bare X server and under openbox: the first run asks for a
// name alone, then the main window; the Commands menu; Control-Q and SIGTERM end it with status 0
// within a second.
#include "support/ClientHarness.h"

#include <string>
#include <vector>

using namespace ZqwClient;

namespace {

constexpr u32 kStyle = 0x10000001;   // the client's windows: centred, a close box
constexpr int kQuickExitMs = 1000;

class ShellE2EX11 : public ClientTest {};

TEST_P(ShellE2EX11, AFirstRunAsksForTheNameAloneThenShowsTheMainWindowAndControlQEndsIt) {
    Program& zqw = Start();
    const XWindow identity = zqw.WaitForWindow("ZQW", 20000, 300, 112, kStyle);
    ASSERT_TRUE(identity) << zqw.Errors();
    // Only the identity window is mapped, and the two folders are made.
    Until([] { return false; }, 300);
    EXPECT_EQ(zqw.Windows().size(), 1u);
    EXPECT_TRUE(folder_.HasFolder("Appearances"));
    EXPECT_TRUE(folder_.HasFolder("Sound Lists"));
    EXPECT_TRUE(identity.Screenshot(ShotName("first-run-identity-window")));

    // Return on the empty field keeps it: no name, no main window.
    Focus(identity);
    Keys("Return");
    Until([] { return false; }, 500);
    EXPECT_TRUE(identity.Viewable());
    EXPECT_EQ(zqw.Windows().size(), 1u);

    Type("Bob\n");
    const XWindow main = zqw.WaitForWindow("ZQW", 10000, 168, 282, kStyle);
    ASSERT_TRUE(main);
    EXPECT_TRUE(Until([&] { return !identity.Exists(); }, 5000));
    // The window manager reads "ZQW": the title's leading 0x10 and blank (drawn in the program's
    // own title bar) are left out of WM_NAME.
    EXPECT_EQ(main.Name(), "ZQW");
    Until([] { return false; }, 200);
    EXPECT_TRUE(main.Screenshot(ShotName("main-window")));

    Focus(main);
    const auto asked = std::chrono::steady_clock::now();
    Keys("ctrl+q");
    EXPECT_EQ(zqw.WaitExit(5000), 0) << zqw.Errors();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(kQuickExitMs));
}

TEST_P(ShellE2EX11, TheCommandsMenuSaysNotConnectedThenListsTheCommandsAndSigTermEndsIt) {
    Program& zqw = Start();
    const XWindow main = StartNamed(zqw);
    ASSERT_TRUE(main);
    const std::vector<XWindow> before = zqw.Windows();
    // The Commands button: the first button under the banner.
    Click(main, kStyle, 84, 55);
    XWindow menu;
    ASSERT_TRUE(Until([&] {
        for (const XWindow& w : zqw.Windows())
            if (w.id != main.id && w.Name().empty()) menu = w;
        return bool(menu);
    }));
    const ScreenPlace m = menu.Place();
    EXPECT_GT(m.height, 16 * 17);   // "(not connected)", then the program's 15 commands
    Until([] { return false; }, 300);
    EXPECT_TRUE(ScreenScreenshot(ShotName("commands-menu"), {main, menu}));
    Keys("Escape");
    EXPECT_TRUE(Until([&] { return !menu.Viewable(); }, 5000));

    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(zqw.Stop(5000), 0) << zqw.Errors();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(kQuickExitMs));
}

ZQW_ON_DESKTOPS(ShellE2EX11);

}  // namespace
