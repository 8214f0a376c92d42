// The server administration windows as an administrator uses them, on a bare X server and under
// openbox: the real program logged in to the test server on 127.0.0.1, each window opened from the
// server's submenu, driven by xdotool, what goes out read back from the server's log.
#include "support/ClientHarness.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace ZqwClient;

namespace {

constexpr u32 kResizableStyle = 0x1000000b;
constexpr u32 kMonitorStyle = 0x1000010f;
constexpr u32 kProcessStyle = 0x1000010b;
constexpr int kMenuRow = 18;          // the server submenu's rows (tall rows)
constexpr int kServerMenuRows = 27;   // its items and separators

// The rows of the server's submenu the tests choose.
enum ServerItem {
    kGetServerInfo = 8,
    kShowGreeting = 9,
    kConnectionMonitor = 16,
    kProcessMonitor = 19,
    kServerHistory = 20,
    kServerSettings = 21,
    kShutdownServer = 22,
    kUpgradeServer = 23,
};

// A click at a point of a window's content that may be where the pointer already is (a synced
// move there would wait for a motion that never comes).
void Press(const XWindow& w, u32 style, int x, int y, int button = 1) {
    const ScreenPlace c = w.Content(style);
    RunTool("xdotool mousemove " + std::to_string(c.x + x) + " " + std::to_string(c.y + y) + " sleep 0.05 click " +
            std::to_string(button));
}

// A pop-up menu (a window without a name) that was not there before, other than skip.
XWindow WaitForMenu(const Program& zqw, const std::vector<XWindow>& before, const XWindow& skip = {}) {
    XWindow menu;
    Until([&] {
        for (const XWindow& n : NewWindows(zqw, before))
            if (n.Name().empty() && n.id != skip.id) menu = n;
        return bool(menu);
    }, 5000);
    return menu;
}

class ServerAdminE2EX11 : public ClientTest {
protected:
    // Logged in as the administrator "admin" to a server named "Alpha".
    XWindow LogIn(Program& zqw, TestServerProcess& server) {
        const XWindow main = StartNamed(zqw);
        if (!main) return {};
        ConnectByHand(zqw, main, server.Address(), "admin", "pw");
        EXPECT_TRUE(server.WaitFor("MSG 1 > type=101"));
        Until([] { return false; }, 300);
        return main;
    }
    // The Commands menu, the first server's submenu, then its row.
    void Choose(Program& zqw, const XWindow& main, int row) {
        std::vector<XWindow> before = zqw.Windows();
        RunTool("xdotool windowraise " + main.Id());   // over the windows opened before
        Focus(main);
        Until([] { return false; }, 100);
        Click(main, kClientWindowStyle, 84, 55);
        const XWindow menu = WaitForMenu(zqw, before);
        ASSERT_TRUE(menu);
        const ScreenPlace first = menu.Place();
        ClickAt(first.x + 40, first.y + 10);
        const XWindow submenu = WaitForMenu(zqw, before, menu);
        ASSERT_TRUE(submenu);
        Until([] { return false; }, 200);
        const ScreenPlace sub = submenu.Place();
        ClickAt(sub.x + 40, sub.y + sub.height - 1 - (kServerMenuRows - row) * kMenuRow + kMenuRow / 2);
        Until([&] { return !menu.Viewable(); }, 3000);
    }

    // Steps the settings window's page pop-up by the wheel (negative: back).
    void Wheel(const XWindow& w, int steps) {
        for (int i = 0; i < std::abs(steps); ++i) {
            Press(w, kResizableStyle, 100 + (wheel_++ % 20), 20, steps > 0 ? 5 : 4);
            Until([] { return false; }, 150);
        }
    }
    int wheel_ = 0;
    TestServerProcess& AdminServer(std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"--account", "admin:pw:admin", "--set", "server.name=Alpha"};
        args.insert(args.end(), more.begin(), more.end());
        return StartServer(args);
    }
    void Quit(Program& zqw, const XWindow& main) {
        Focus(main);
        Keys("ctrl+q");
        EXPECT_EQ(zqw.WaitExit(8000), 0) << zqw.Errors();
    }
};

// Read and saved untouched, the settings go back byte for byte; edited, the speed limit goes in
// bytes a second; "Saving" holds the window until 173 closes it, and an error reply gives "Save"
// back.
TEST_P(ServerAdminE2EX11, SettingsAreReadEditedAndSaved) {
    TestServerProcess& server = AdminServer();
    Program& zqw = Start();
    const XWindow main = LogIn(zqw, server);
    ASSERT_TRUE(main);
    Choose(zqw, main, kServerSettings);
    ASSERT_TRUE(server.WaitFor("MSG 1 < type=170"));
    XWindow w = zqw.WaitForWindow("Server Settings @ Alpha", 10000, 420, 350, kResizableStyle);
    ASSERT_TRUE(w) << zqw.Errors();
    Until([] { return false; }, 300);
    EXPECT_TRUE(w.Screenshot(ShotName("settings-0-general")));
    // Every page, the wheel over the pop-up stepping through them.
    for (int page = 1; page < 6; ++page) {
        Press(w, kResizableStyle, 100, 20, 5);
        Until([] { return false; }, 250);
        EXPECT_TRUE(w.Screenshot(ShotName("settings-" + std::to_string(page))));
    }
    // Saved as read: 173 closes the window. The trackers go in their sorted order, the key of the
    // empty passphrase for the one the server sent without, so the bytes differ once; read back
    // and saved untouched, the same bytes go again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round) {
            Choose(zqw, main, kServerSettings);
            w = zqw.WaitForWindow("Server Settings @ Alpha", 10000, 420, 350, kResizableStyle);
            ASSERT_TRUE(w);
        }
        const size_t mark = server.Mark();
        Focus(w);
        Press(w, kResizableStyle, 373, 20);
        ASSERT_TRUE(server.WaitFor("DATA 1 < name=\"Alpha\"", 10000, nullptr, {round ? "same=1" : "same=0"}, mark));
        ASSERT_TRUE(server.WaitFor("MSG 1 > type=173", 10000, nullptr, {}, mark));
        EXPECT_TRUE(Until([&] { return !w.Exists(); }, 5000)) << "173 closes the window";
    }

    // Edited: the speed limit on at 5 KB/s; held answers show "Saving"; an error gives Save back.
    Choose(zqw, main, kServerSettings);
    w = zqw.WaitForWindow("Server Settings @ Alpha", 10000, 420, 350, kResizableStyle);
    ASSERT_TRUE(w);
    Focus(w);
    Press(w, kResizableStyle, 20, 257);
    Press(w, kResizableStyle, 310, 257);
    Type("5");
    // The port 10701, which the address then carries.
    Wheel(w, 1);
    Press(w, kResizableStyle, 250, 63);
    Keys("End BackSpace BackSpace BackSpace BackSpace BackSpace");
    Type("10701");
    // A tracker with the password "pw".
    Wheel(w, 4);
    std::vector<XWindow> before = zqw.Windows();
    Press(w, kResizableStyle, 72, 61);
    const XWindow editor = WaitForNewWindow(zqw, before, "Edit Tracker");
    ASSERT_TRUE(editor);
    Press(editor, kClientWindowStyle, 200, 23);
    Type("Gamma");
    Press(editor, kClientWindowStyle, 200, 121);
    Type("tracker.example");
    Press(editor, kClientWindowStyle, 180, 151);
    Type("guest");
    Press(editor, kClientWindowStyle, 180, 181);
    Type("pw");
    Until([] { return false; }, 200);
    EXPECT_TRUE(editor.Screenshot(ShotName("settings-tracker-editor")));
    Press(editor, kClientWindowStyle, 372, 317);
    EXPECT_TRUE(Until([&] { return !editor.Exists(); }, 5000));
    Until([] { return false; }, 200);
    EXPECT_TRUE(w.Screenshot(ShotName("settings-trackers-added")));
    // The allow/deny rows: the first to the bottom, then the new first down one.
    Wheel(w, -2);
    ASSERT_TRUE(ChooseMenuItem(zqw, w, kResizableStyle, 100, 107, 6));
    ASSERT_TRUE(ChooseMenuItem(zqw, w, kResizableStyle, 101, 107, 5));
    Until([] { return false; }, 200);
    EXPECT_TRUE(w.Screenshot(ShotName("settings-addresses-moved")));
    // The address editor: a new entry is "Deny"; Cancel adds nothing.
    before = zqw.Windows();
    Press(w, kResizableStyle, 73, 61);
    const XWindow address = WaitForNewWindow(zqw, before, "Edit A/D Address");
    ASSERT_TRUE(address);
    Until([] { return false; }, 200);
    EXPECT_TRUE(address.Screenshot(ShotName("settings-address-editor")));
    Press(address, kClientWindowStyle, 218, 251);
    EXPECT_TRUE(Until([&] { return !address.Exists(); }, 5000));
    ASSERT_TRUE(server.Command("error 172 0x10004 once"));
    Press(w, kResizableStyle, 373, 20);
    ASSERT_TRUE(server.WaitFor("MSG 1 > type=1"));
    Until([] { return false; }, 400);
    EXPECT_TRUE(ScreenScreenshot(ShotName("settings-refused"), {w}));
    EXPECT_TRUE(w.Exists()) << "an error keeps the window";
    // The error report, then Save again, the server's answer held to show "Saving".
    for (const XWindow& n : zqw.Windows())
        if (n.Name() == "Server Error" || n.Name() == "Local Error") {
            Focus(n);
            Keys("Return");
        }
    Until([] { return false; }, 300);
    const size_t mark = server.Mark();
    ASSERT_TRUE(server.Command("hold 1"));
    Focus(w);
    Press(w, kResizableStyle, 373, 20);
    std::string saved;
    ASSERT_TRUE(server.WaitFor("DATA 1 < name=\"Alpha\"", 10000, &saved,
                               {"speed=5120", "address=\"server.example:10701\" port=10701",
                                "=\"Gamma||tracker.example|guest|\"", "=pw", "same=0"}, mark));
    const size_t a = saved.find("5.6.7.8"), b = saved.find("1.2.3.4"), c = saved.find("10.0.0.*");
    EXPECT_TRUE(a < b && b < c && c != std::string::npos) << saved;
    Until([] { return false; }, 300);
    EXPECT_TRUE(w.Screenshot(ShotName("settings-saving")));
    ASSERT_TRUE(server.Command("release 1"));
    EXPECT_TRUE(Until([&] { return !w.Exists(); }, 5000)) << "173 closes the window";
    Quit(zqw, main);
}

// The information window asks for the extra information only when "Server Info" offers it; an
// unasked icon shows in the server's palette colours; the greeting opens one window, which a
// second greeting reuses; shutdown and upgrade go out only after their questions, Cancel,
// Return and Escape there sending nothing.
TEST_P(ServerAdminE2EX11, InformationGreetingShutdownAndUpgrade) {
    TestServerProcess& server = AdminServer({"--set", "server.flags=1"});
    Program& zqw = Start();
    const XWindow main = LogIn(zqw, server);
    ASSERT_TRUE(main);
    Choose(zqw, main, kGetServerInfo);
    const XWindow info = zqw.WaitForWindow("Alpha Info", 10000, 460, 376, kResizableStyle);
    ASSERT_TRUE(info) << zqw.Errors();
    ASSERT_TRUE(server.WaitFor("MSG 1 < type=113"));
    ASSERT_TRUE(server.WaitFor("MSG 1 > type=114"));
    ASSERT_TRUE(server.Command("icon 1 valid"));
    Until([] { return false; }, 500);
    EXPECT_TRUE(info.Screenshot(ShotName("info-window")));
    {
        // The icon's first two cells: colours 0 and 1 of the server's palette.
        ZqwWindowTest::XwdImage img;
        ASSERT_TRUE(info.Pixels(&img));
        const ScreenPlace place = info.Place(), content = info.Content(kResizableStyle);
        const int x0 = content.x - place.x + 154, y0 = content.y - place.y + 10;
        EXPECT_EQ(img.At(x0 + 5, y0 + 5) & 0xffffff, 0x00ff28u);
        EXPECT_EQ(img.At(x0 + 15, y0 + 5) & 0xffffff, 0x35f089u);
    }
    // The greeting: one window, the second greeting reusing it.
    for (int round = 0; round < 2; ++round) {
        const size_t mark = server.Mark();
        Choose(zqw, main, kShowGreeting);
        ASSERT_TRUE(server.WaitFor("MSG 1 < type=112", 10000, nullptr, {}, mark));
        ASSERT_TRUE(server.WaitFor("MSG 1 > type=107", 10000, nullptr, {}, mark));
        const XWindow greeting = zqw.WaitForWindow("Alpha", 10000);
        ASSERT_TRUE(greeting);
        Until([] { return false; }, 400);
        int count = 0;
        for (const std::string& name : zqw.WindowNames()) count += name == "Alpha";
        EXPECT_EQ(count, 1);
        if (round == 0) {
            EXPECT_TRUE(greeting.Screenshot(ShotName("greeting")));
        }
    }

    // Shutdown: "Restart Computer" and "bye"; Escape, Return and Cancel in the question send
    // nothing; the action's button sends 174 {2, 0, "bye"}.
    Choose(zqw, main, kShutdownServer);
    const XWindow shutdown = zqw.WaitForWindow("Shutdown Server", 10000, 370, 270, kClientWindowStyle);
    ASSERT_TRUE(shutdown);
    Focus(shutdown);
    Type("bye");
    Press(shutdown, kClientWindowStyle, 40, 193);
    Until([] { return false; }, 200);
    EXPECT_TRUE(shutdown.Screenshot(ShotName("shutdown-window")));
    for (int answer = 0; answer < 4; ++answer) {
        SCOPED_TRACE(answer);
        const std::vector<XWindow> before = zqw.Windows();
        Press(shutdown, kClientWindowStyle, 318 + answer, 247);
        const XWindow question = WaitForNewWindow(zqw, before, "Shutdown Server");
        ASSERT_TRUE(question);
        Until([] { return false; }, 300);
        const ScreenPlace q = question.Place();
        if (answer == 0) {
            EXPECT_TRUE(ScreenScreenshot(ShotName("shutdown-question"), {shutdown, question}));
            Focus(question);
            Keys("Escape");
        } else if (answer == 1) {
            Focus(question);
            Keys("Return");
        } else if (answer == 2) {
            ClickAt(q.x + q.width - 40, q.y + q.height - 24);    // Cancel, the default
        } else {
            ClickAt(q.x + q.width - 150, q.y + q.height - 24);   // the action, beside it
        }
        EXPECT_TRUE(Until([&] { return !question.Exists(); }, 5000));
        if (answer < 3) {
            Until([] { return false; }, 300);
            EXPECT_FALSE(server.Has("MSG 1 < type=174")) << "nothing goes before the action";
        }
    }
    ASSERT_TRUE(server.WaitFor("DATA 1 < mode=2 message=\"bye\""));
    EXPECT_TRUE(Until([&] { return !shutdown.Exists(); }, 5000));

    // Upgrade: its question, then 175.
    Choose(zqw, main, kUpgradeServer);
    const XWindow upgrade = zqw.WaitForWindow("Upgrade Server Software", 10000, 450, 320, kResizableStyle);
    ASSERT_TRUE(upgrade);
    Until([] { return false; }, 300);
    EXPECT_TRUE(upgrade.Screenshot(ShotName("upgrade-window")));
    std::vector<XWindow> before = zqw.Windows();
    Press(upgrade, kResizableStyle, 400, 297);
    const XWindow question = WaitForNewWindow(zqw, before, "Upgrade Server Software");
    ASSERT_TRUE(question);
    Until([] { return false; }, 300);
    EXPECT_TRUE(ScreenScreenshot(ShotName("upgrade-question"), {upgrade, question}));
    EXPECT_FALSE(server.Has("MSG 1 < type=175"));
    const ScreenPlace q = question.Place();
    ClickAt(q.x + q.width - 150, q.y + q.height - 24);
    ASSERT_TRUE(server.WaitFor("MSG 1 < type=175"));
    Quit(zqw, main);
}

// Without the extra information flag the information window is short. The history joins with
// 180 and shows its records and the streamed ones; closing leaves. The
// connection monitor opens with 140 and 142, refreshes on Control-R and, at a 5 s period, by
// itself, not while collapsed, until an error reply stops it; closing sends 141. The process monitor lists 803, shows
// the columns each set of fields fills, asks before terminating a process, refreshes with 802.
TEST_P(ServerAdminE2EX11, HistoryAndTheMonitors) {
    TestServerProcess& server = AdminServer();
    Program& zqw = Start();
    const XWindow main = LogIn(zqw, server);
    ASSERT_TRUE(main);

    // Without flag bit 0 in "Server Info" the information window is cut to its upper part and
    // asks for nothing more.
    Choose(zqw, main, kGetServerInfo);
    const XWindow info = zqw.WaitForWindow("Alpha Info", 10000, 460, 286, kResizableStyle);
    ASSERT_TRUE(info);
    Until([] { return false; }, 400);
    EXPECT_TRUE(info.Screenshot(ShotName("info-window-cut")));
    EXPECT_FALSE(server.Has("MSG 1 < type=113"));
    Focus(info);
    Keys("ctrl+w");
    EXPECT_TRUE(Until([&] { return !info.Exists(); }, 5000));

    Choose(zqw, main, kServerHistory);
    ASSERT_TRUE(server.WaitFor("MSG 1 < type=180"));
    ASSERT_TRUE(server.WaitFor("MSG 1 > type=181"));
    XWindow history;
    ASSERT_TRUE(Until([&] {
        for (const XWindow& w : zqw.Windows())
            if (w.Name() == "Server History @ Alpha" || w.Name() == "Oculane\xe2\x84\xa2 @ Alpha") history = w;
        return bool(history);
    }));
    EXPECT_EQ(history.Content(kMonitorStyle).width, 600);
    EXPECT_EQ(history.Content(kMonitorStyle).height, 394);
    ASSERT_TRUE(server.Command("history 1 3 0"));
    Until([] { return false; }, 500);
    EXPECT_TRUE(history.Screenshot(ShotName("history-window")));
    Focus(history);
    Keys("ctrl+w");
    ASSERT_TRUE(server.WaitFor("MSG 1 < type=182"));
    EXPECT_TRUE(Until([&] { return !history.Exists(); }, 5000));

    Choose(zqw, main, kConnectionMonitor);
    ASSERT_TRUE(server.WaitFor("MSG 1 < type=140"));
    ASSERT_TRUE(server.WaitFor("MSG 1 < type=142"));
    ASSERT_TRUE(server.WaitFor("MSG 1 > type=143"));
    const XWindow monitor = zqw.WaitForWindow("Connection Monitor @ Alpha", 10000);
    ASSERT_TRUE(monitor);
    Until([] { return false; }, 400);
    EXPECT_TRUE(monitor.Screenshot(ShotName("connection-monitor")));
    size_t mark = server.Mark();
    Focus(monitor);
    Keys("ctrl+r");
    ASSERT_TRUE(server.WaitFor("MSG 1 < type=142", 5000, nullptr, {}, mark));
    if (!UnderManager()) {
        // The window menu (its box beside the close box): "Refresh Every 5 Seconds".
        const std::vector<XWindow> before = zqw.Windows();
        const ScreenPlace p = monitor.Place();
        ClickAt(p.x + 42, p.y + 9);
        const XWindow menu = WaitForMenu(zqw, before);
        ASSERT_TRUE(menu);
        Until([] { return false; }, 200);
        EXPECT_TRUE(ScreenScreenshot(ShotName("connection-monitor-menu"), {monitor, menu}));
        const ScreenPlace m = menu.Place();
        ClickAt(m.x + 40, m.y + 1 + 4 * 16 + 8);
        // Two ticks about 5 s apart, then an error reply to one stops the ticks.
        for (int tick = 0; tick < 2; ++tick) {
            mark = server.Mark();
            ASSERT_TRUE(server.WaitFor("MSG 1 < type=142", 8000, nullptr, {}, mark)) << tick;
        }
        // Collapsed (its box at the title bar's right end: the window goes to the dock), the
        // window asks nothing for 12 s; restored from the dock, it asks again.
        const ScreenPlace shown = monitor.Place();
        RunTool("xdotool mousemove " + std::to_string(shown.x + shown.width - 12) + " " +
                std::to_string(shown.y + 9) + " sleep 0.05 click 1");
        const XWindow dock = zqw.WaitForWindow("ZQW Dock", 5000);
        ASSERT_TRUE(dock);
        Until([] { return false; }, 400);
        EXPECT_TRUE(ScreenScreenshot(ShotName("connection-monitor-collapsed"), {dock}));
        mark = server.Mark();
        EXPECT_FALSE(server.WaitFor("MSG 1 < type=142", 12000, nullptr, {}, mark)) << "none while collapsed";
        const ScreenPlace d = dock.Place();
        ClickAt(d.x + d.width / 2, d.y + d.height - 12);
        mark = server.Mark();
        ASSERT_TRUE(server.WaitFor("MSG 1 < type=142", 8000, nullptr, {}, mark)) << "again once restored";
        ASSERT_TRUE(server.Command("error 142 0x10004 once"));
        mark = server.Mark();
        ASSERT_TRUE(server.WaitFor("MSG 1 < type=142", 8000, nullptr, {}, mark));
        mark = server.Mark();
        EXPECT_FALSE(server.WaitFor("MSG 1 < type=142", 7000, nullptr, {}, mark)) << "the error stopped the ticks";
        for (const XWindow& n : zqw.Windows())
            if (n.Name() == "Server Error") {
                Focus(n);
                Keys("Return");
            }
    }
    Focus(monitor);
    Keys("ctrl+w");
    ASSERT_TRUE(server.WaitFor("MSG 1 < type=141"));
    EXPECT_TRUE(Until([&] { return !monitor.Exists(); }, 5000));

    Choose(zqw, main, kProcessMonitor);
    ASSERT_TRUE(server.WaitFor("MSG 1 < type=800"));
    ASSERT_TRUE(server.WaitFor("MSG 1 > type=803"));
    const XWindow processes = zqw.WaitForWindow("Process Monitor @ Alpha", 10000);
    ASSERT_TRUE(processes);
    Until([] { return false; }, 400);
    EXPECT_TRUE(processes.Screenshot(ShotName("process-monitor-full")));
    // "Terminate Process" on the first row: the question, then 804 {1, pid, word}.
    std::vector<XWindow> before = zqw.Windows();
    ASSERT_TRUE(ChooseMenuItem(zqw, processes, kProcessStyle, 100, 30, 2));
    const XWindow question = WaitForNewWindow(zqw, before, "Process Monitor");
    ASSERT_TRUE(question);
    Until([] { return false; }, 300);
    EXPECT_TRUE(ScreenScreenshot(ShotName("process-question"), {processes, question}));
    EXPECT_FALSE(server.Has("MSG 1 < type=804"));
    const ScreenPlace q = question.Place();
    ClickAt(q.x + q.width - 150, q.y + q.height - 24);
    ASSERT_TRUE(server.WaitFor("DATA 1 < action=1 "));
    // Other field sets: Control-R asks again (802) and the columns follow the data.
    for (const char* set : {"nousers", "nolimits"}) {
        ASSERT_TRUE(server.Command(std::string("set process.set ") + set));
        mark = server.Mark();
        Focus(processes);
        Keys("ctrl+r");
        ASSERT_TRUE(server.WaitFor("MSG 1 < type=802", 5000, nullptr, {}, mark));
        ASSERT_TRUE(server.WaitFor("MSG 1 > type=803", 5000, nullptr, {}, mark));
        Until([] { return false; }, 400);
        EXPECT_TRUE(processes.Screenshot(ShotName(std::string("process-monitor-") + set)));
    }
    Focus(processes);
    Keys("ctrl+w");
    ASSERT_TRUE(server.WaitFor("MSG 1 < type=801"));
    Quit(zqw, main);
}

ZQW_ON_DESKTOPS(ServerAdminE2EX11);

}  // namespace
