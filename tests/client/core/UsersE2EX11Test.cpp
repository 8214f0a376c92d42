// The users window as a user sees it, on a bare X server and under openbox: the real program
// against the test server on 127.0.0.1 with 50 scripted users and a second client (a second
// connection of the same program), driven by xdotool; the count read as the user copies it, the
// row menus' "Copy Description" read back through xclip, screenshots of every state.
#include "support/ClientHarness.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace ZqwClient;

namespace {

constexpr u32 kUsersStyle = 0x1000000B;
constexpr int kRowHeight = 33;
constexpr int kListTop = 34;        // the list's first row, in the window's content
constexpr int kServerItemFirst = 3; // the pop-up's first server, after the separator

// Where two pictures of one window differ: the rows from top to bottom (bottom < top: none).
struct Rows {
    int top = 1 << 30, bottom = -1;
};
Rows Differ(const ZqwWindowTest::XwdImage& a, const ZqwWindowTest::XwdImage& b) {
    Rows r;
    if (a.width != b.width || a.height != b.height) return {0, a.height};
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.At(x, y) != b.At(x, y)) r.top = std::min(r.top, y), r.bottom = std::max(r.bottom, y);
    return r;
}

class UsersE2EX11 : public ClientTest {
protected:
    std::string Count(Program& zqw, const XWindow& users) { return CopyLabelText(zqw, users, kUsersStyle, 262, 16); }
    // Waits for the count to read text (the events come while we look).
    bool CountBecomes(Program& zqw, const XWindow& users, const std::string& text, int ms = 15000) {
        std::string last;
        const bool ok = Until([&] { return (last = Count(zqw, users)) == text; }, ms);
        EXPECT_TRUE(ok) << "the count reads " << last << ", not " << text;
        return ok;
    }
    // A menu opened by a click: the new window without a name.
    XWindow OpenMenu(Program& zqw, const XWindow& w, int x, int y, int button) {
        const std::vector<XWindow> before = zqw.Windows();
        Click(w, kUsersStyle, x, y, button);
        XWindow menu;
        Until([&] {
            for (const XWindow& n : NewWindows(zqw, before))
                if (n.Name().empty() && n.Viewable()) menu = n;
            return bool(menu);
        }, 5000);
        return menu;
    }
    // Item k of an open menu (16 pixels each).
    void ChooseItem(const XWindow& menu, int k) {
        const ScreenPlace m = menu.Place();
        ClickAt(m.x + 30, m.y + 10 + 16 * k);
        Until([&] { return !menu.Viewable(); }, 3000);
    }
    void ChooseServerItem(Program& zqw, const XWindow& users, int item) {
        const XWindow menu = OpenMenu(zqw, users, 100, 16, 1);
        ASSERT_TRUE(menu);
        ChooseItem(menu, item);
    }
    static int RowY(int row) { return kListTop + kRowHeight * row + kRowHeight / 2; }
    // The first of the rows shown whose strip has this colour (0xRRGGBB), or -1.
    static int RowWithStrip(const XWindow& users, u32 rgb) {
        ZqwWindowTest::XwdImage img;
        if (!users.Pixels(&img)) return -1;
        u8 l = 0, t = 0, r = 0, b = 0;
        UThemeDraw::GetWindowFrameMargins(kUsersStyle, &l, &t, &r, &b);
        for (int row = 0; row < 8; ++row) {
            const int y = t + RowY(row);
            if (y < img.height && img.At(l + 12, y) == rgb) return row;
        }
        return -1;
    }
};

TEST_P(UsersE2EX11, TheUsersWindowFollowsItsServers) {
    TestServerProcess& server = StartServer({"--set", "users=48"});
    ASSERT_TRUE(server.Command("user add 500 Alice status=on%20call text=255,255,255 back=40,90,200 strip=200,40,40 flags=4 mini=3"));
    ASSERT_TRUE(server.Command("user add 501 Mika status=back%20at%205 text=20,100,20 back=230,250,230"));
    Program& zqw = Start();
    const XWindow main = StartNamed(zqw);
    ASSERT_TRUE(main);
    Focus(main);
    Keys("ctrl+u");
    const XWindow users = zqw.WaitForWindow("ZQW User List", 10000, 300, 400, kUsersStyle);
    ASSERT_TRUE(users) << "Control-U opens the users window";

    // The first connection: the window switches to its server. Bob, Alice and Mika head the list.
    ConnectByHand(zqw, main, server.Address());
    ASSERT_TRUE(server.WaitFor("MSG 1 > type=101"));
    ASSERT_TRUE(CountBecomes(zqw, users, "[51]"));
    EXPECT_TRUE(users.Screenshot(ShotName("users-51")));

    // "Copy Description" of Alice's row gives her status text; "Ignore" shows its check. Home
    // shows the first rows: the scripted users head the list.
    Focus(users);
    Keys("Home");
    Until([] { return false; }, 300);
    EXPECT_TRUE(users.Screenshot(ShotName("users-51-top")));
    // Bob is first when his identity reached the server before his list, else last.
    const int alice = RowWithStrip(users, 0xC82828);
    ASSERT_GE(alice, 0) << "Alice's red strip";
    {
        const XWindow menu = OpenMenu(zqw, users, 120, RowY(alice), 3);
        ASSERT_TRUE(menu) << "a right click opens the row menu";
        EXPECT_TRUE(ScreenScreenshot(ShotName("users-row-menu"), {users, menu}));
        ChooseItem(menu, 2);
        EXPECT_TRUE(Until([] { return Clipboard() == "on call"; }, 5000)) << Clipboard();
        const XWindow again = OpenMenu(zqw, users, 120, RowY(alice), 3);
        ASSERT_TRUE(again);
        ChooseItem(again, 4);   // "Ignore", after the separator
        const XWindow checked = OpenMenu(zqw, users, 120, RowY(alice), 3);
        ASSERT_TRUE(checked);
        EXPECT_TRUE(ScreenScreenshot(ShotName("users-row-menu-ignored"), {users, checked}));
        Keys("Escape");
        Until([&] { return !checked.Viewable(); }, 3000);
    }

    // A second client: every list holds 52. Connecting twice to one place is worth a warning.
    ConnectByHand(zqw, main, server.Address());
    const XWindow twice = zqw.WaitForWindow(server.Address(), 10000);
    ASSERT_TRUE(twice) << "the warning of a second connection";
    EXPECT_TRUE(twice.Screenshot(ShotName("users-connected-twice")));
    Focus(twice);
    Keys("Return");
    EXPECT_TRUE(Until([&] { return !twice.Exists(); }, 5000));
    ASSERT_TRUE(server.WaitFor("MSG 2 > type=101"));
    ASSERT_TRUE(CountBecomes(zqw, users, "[52]"));
    EXPECT_TRUE(users.Screenshot(ShotName("users-52")));

    // A join: 53, its row at the end, shown.
    ASSERT_TRUE(server.Command("user add 77 Zed status=just%20in text=0,0,0 back=255,240,200"));
    ASSERT_TRUE(CountBecomes(zqw, users, "[53]"));
    Until([] { return false; }, 300);
    EXPECT_TRUE(users.Screenshot(ShotName("users-53-joined")));

    // A rename with flag 0x02: the row's colours cycle; two looks 100 ms apart differ in it alone.
    ASSERT_TRUE(server.Command("user change 77 name=Zedekiah flags=2"));
    Until([] { return false; }, 400);
    ZqwWindowTest::XwdImage first, second;
    ASSERT_TRUE(users.Pixels(&first));
    Until([] { return false; }, 100);
    ASSERT_TRUE(users.Pixels(&second));
    EXPECT_TRUE(users.Screenshot(ShotName("users-animated")));
    const Rows changed = Differ(first, second);
    EXPECT_GE(changed.bottom, changed.top) << "the colours moved";
    EXPECT_LE(changed.bottom - changed.top, kRowHeight) << "only the one row changed";
    ASSERT_TRUE(server.Command("user change 77 name=Zedekiah flags=0 back=255,240,200 text=0,0,0"));

    // A departure greys the row with "(departed)"; the row stays until the purge.
    ASSERT_TRUE(server.Command("user leave 77"));
    Until([] { return false; }, 500);
    EXPECT_TRUE(users.Screenshot(ShotName("users-departed")));
    EXPECT_EQ(Count(zqw, users), "[53]");

    // A second server: the pop-up lists three connections; "Show All Servers" shows their nodes,
    // and a click on a node lists its users.
    TestServerProcess& other = StartServer({"--set", "users=3"});
    ConnectByHand(zqw, main, other.Address());
    ASSERT_TRUE(other.WaitFor("MSG 1 > type=101"));
    ASSERT_TRUE(CountBecomes(zqw, users, "[4]"));
    ChooseServerItem(zqw, users, 0);
    Until([] { return false; }, 300);
    EXPECT_TRUE(users.Screenshot(ShotName("users-all-servers")));
    Click(users, kUsersStyle, 60, kListTop + 9 + 18 * 2);   // the third node: the second server
    Until([] { return false; }, 400);
    EXPECT_TRUE(users.Screenshot(ShotName("users-all-servers-expanded")));
    // The second server goes: its node and item go with it.
    const std::vector<XWindow> before = zqw.Windows();
    ASSERT_TRUE(other.Command("close 1"));
    ASSERT_TRUE(other.WaitFor("CLOSE 1"));
    XWindow lost;
    ASSERT_TRUE(Until([&] {
        for (const XWindow& n : NewWindows(zqw, before))
            if (n.Name() == "Local Error") lost = n;
        return bool(lost);
    }, 10000)) << "the lost connection is reported";
    Focus(lost);
    Keys("Return");
    EXPECT_TRUE(Until([&] { return !lost.Viewable(); }, 5000));
    Until([] { return false; }, 300);
    EXPECT_TRUE(users.Screenshot(ShotName("users-server-gone")));
    {
        const XWindow menu = OpenMenu(zqw, users, 100, 16, 1);
        ASSERT_TRUE(menu);
        EXPECT_TRUE(ScreenScreenshot(ShotName("users-server-popup"), {users, menu}));
        ChooseItem(menu, kServerItemFirst);   // the first server again
    }
    ASSERT_TRUE(CountBecomes(zqw, users, "[53]"));

    // The departed user is purged 30 s after leaving (real time, once: on the bare server).
    if (!UnderManager()) {
        EXPECT_TRUE(CountBecomes(zqw, users, "[52]", 40000)) << "purged";
        EXPECT_TRUE(users.Screenshot(ShotName("users-purged")));
    }
    Focus(main);
    Keys("ctrl+q");
    EXPECT_EQ(zqw.WaitExit(10000), 0) << zqw.Errors();
}

ZQW_ON_DESKTOPS(UsersE2EX11);

}  // namespace
