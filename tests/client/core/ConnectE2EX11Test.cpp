// Connecting as a user does it, on a bare X server and under openbox: the real program against
// the test server on 127.0.0.1, driven by xdotool, the errors read from the windows as a user reads
// them (xprop, "Copy Text To Clipboard", xclip), screenshots of every status.
#include "support/ClientHarness.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ProcessCheck.h"

using namespace ZqwClient;

namespace {

constexpr u32 kConnectingStyle = 0x10000101;
// A password no other text of a run holds: it must reach no log, no file, no output.
const std::string kPassword = "Qv7-zephyr-4471";

class ConnectE2EX11 : public ClientTest {
protected:
    // The error window's entry: message and operation as the user copies them; OK closes it.
    struct Shown {
        std::string title, message, operation;
    };
    Shown ReadErrorWindow(Program& zqw, const std::vector<XWindow>& before) {
        Shown s;
        XWindow w;
        Until([&] {
            for (const XWindow& n : NewWindows(zqw, before)) {
                const std::string name = n.Name();
                if (name == "Local Error" || name == "Server Error") w = n, s.title = name;
            }
            return bool(w);
        }, 15000);
        if (!w) return s;
        s.message = CopyLabelText(zqw, w, kClientWindowStyle, 80, 36);
        s.operation = CopyLabelText(zqw, w, kClientWindowStyle, 120, 104);
        Focus(w);
        Keys("Return");
        Until([&] { return !w.Viewable(); }, 5000);
        return s;
    }
    // The message without its identification ("(ID 4/112 @ ...)"), which ends it on its own line
    // or after a blank.
    static std::string Said(const std::string& text) {
        const size_t id = text.find("(ID ");
        std::string said = text.substr(0, id);
        while (!said.empty() && (said.back() == ' ' || said.back() == '\n')) said.pop_back();
        return said;
    }
};

// Control-K, the address, "Bob" and a password, Return: the Connecting window shows each step
// (the test server holds each back), the server sees "bob" with the account's key and the
// identity, and its user list closes the window. The password reaches no output and no file.
TEST_P(ConnectE2EX11, LogsInToTheTestServerShowingEachStatus) {
    TestServerProcess& server = StartServer({"--account", "bob:" + kPassword, "--set", "delay.hello=1200", "--set",
                                             "delay.auth=1200", "--set", "delay.userlist=1200"});
    Program& zqw = Start();
    const XWindow main = StartNamed(zqw);
    ASSERT_TRUE(main);
    const XWindow connect = OpenConnect(zqw, main);
    ASSERT_TRUE(connect);
    Fill(connect, server.Address(), "Bob", kPassword);
    EXPECT_TRUE(connect.Screenshot(ShotName("connect-window-filled")));
    const std::vector<XWindow> before = zqw.Windows();
    Keys("Return");
    const XWindow connecting = WaitForNew(zqw, before, "Connecting");
    ASSERT_TRUE(connecting);
    EXPECT_TRUE(Until([&] { return !connect.Exists(); }, 5000)) << "the Connect window went";
    const ScreenPlace c = connecting.Content(kConnectingStyle);
    EXPECT_EQ(c.width, 260);
    EXPECT_EQ(c.height, 118);
    // Connecting: the server has the connection and holds its hello back.
    ASSERT_TRUE(server.WaitFor("ACCEPT 1"));
    Until([] { return false; }, 300);
    EXPECT_TRUE(connecting.Screenshot(ShotName("connecting-1-connecting")));
    // Connected, logging in: the server holds its verdict back.
    ASSERT_TRUE(server.WaitFor("AUTH 1 <", 10000));
    Until([] { return false; }, 400);
    EXPECT_TRUE(connecting.Screenshot(ShotName("connecting-2-logging-in")));
    // Logged in, receiving the user list: the server holds it back.
    ASSERT_TRUE(server.WaitFor("LOGIN 1 OK", 10000, nullptr, {"name=\"bob\"", "account=\"bob\""}));
    ASSERT_TRUE(server.WaitFor("DATA 1 < mini=", 10000, nullptr, {"icon=523 kind=1 colours=3", "name=\"Bob\""}));
    Until([] { return false; }, 300);
    EXPECT_TRUE(connecting.Screenshot(ShotName("connecting-3-receiving-users")));
    ASSERT_TRUE(server.WaitFor("MSG 1 > type=101", 10000));
    EXPECT_TRUE(Until([&] { return !connecting.Exists(); }, 5000)) << "the user list closes the Connecting window";
    Until([] { return false; }, 200);
    EXPECT_TRUE(main.Screenshot(ShotName("main-window-connected")));
    Focus(main);
    Keys("ctrl+q");
    EXPECT_EQ(zqw.WaitExit(5000), 0) << zqw.Errors();
    // The password reached nothing the program wrote.
    EXPECT_EQ(zqw.Errors().find(kPassword), std::string::npos);
    for (const char* file : {"stdout.txt", "stderr.txt", "Debug Journal.txt", "ZQW.stg"})
        EXPECT_EQ(TempFolder::ReadPath(folder_ / file).find(kPassword), std::string::npos) << file;
    for (const std::string& line : server.Lines()) EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
}

// One table of what goes wrong, each row read as the user reads it: the window's name (xprop)
// and its text (copied to the clipboard).
TEST_P(ConnectE2EX11, EachFailureAsTheUserSeesIt) {
    Program& zqw = Start();
    const XWindow main = StartNamed(zqw);
    ASSERT_TRUE(main);
    struct Row {
        const char* what;
        std::vector<std::string> server;
        const char* login;
        const char* password;
        const char* error;       // the error window's first line, or null
        const char* operation;
    };
    const Row rows[] = {
        {"wrong password", {"--account", "bob:right"}, "bob", "wrong", "Incorrect login and/or password.", "Login"},
        {"a newer server", {"--set", "hello.kind=0x25"}, "", "", "The protocol version of the remote host is more recent.",
         "Connect"},
        {"an old console", {"--role", "console", "--set", "hello.kind=0x30"}, "", "",
         "The protocol version of the remote host is too OLD.", "Connect"},
        {"a tracker", {"--role", "tracker"}, "", "", "Operation is unimplemented.", "Connect"},
        {"an unknown protocol", {"--set", "hello.magic=ABC"}, "", "", "The network protocol is unknown.", "Connect"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TestServerProcess& server = StartServer(row.server);
        const std::vector<XWindow> before = zqw.Windows();
        ConnectByHand(zqw, main, server.Address(), row.login, row.password);
        const Shown s = ReadErrorWindow(zqw, before);
        EXPECT_EQ(s.title, "Local Error");
        EXPECT_EQ(Said(s.message), row.error);
        EXPECT_EQ(s.operation, row.operation);
    }

    // A cut in a message: the socket's error, with "Connection".
    {
        TestServerProcess& server = StartServer();
        ConnectByHand(zqw, main, server.Address());
        ASSERT_TRUE(server.WaitFor("MSG 1 > type=101"));
        // The server tells a client of itself once its identity is there: that comes first.
        ASSERT_TRUE(server.WaitFor("DATA 1 < mini="));
        Until([] { return false; }, 300);
        const std::vector<XWindow> before = zqw.Windows();
        ASSERT_TRUE(server.Command("cut 1 20"));
        ASSERT_TRUE(server.Command("send 1 999 00112233445566778899"));
        const Shown s = ReadErrorWindow(zqw, before);
        EXPECT_EQ(Said(s.message), "Remote host terminated connection.");
        EXPECT_EQ(s.operation, "Connection");
    }

    // Auto-Detect without a port (a pasted "zqw:" URL chooses it): "Port Required", nothing
    // reaches the server, no error window.
    {
        TestServerProcess& server = StartServer();
        const XWindow connect = OpenConnect(zqw, main);
        ZqwUiX11::Child clip("printf 'zqw://127.0.0.1' | xclip -quiet -selection clipboard -i");
        Until([] { return false; }, 300);
        Focus(connect);
        Keys("ctrl+v");
        Until([] { return false; }, 300);
        const std::vector<XWindow> before = zqw.Windows();
        Keys("Return");
        const XWindow message = WaitForNew(zqw, before, "Port Required");
        ASSERT_TRUE(message);
        EXPECT_TRUE(message.Screenshot(ShotName("port-required")));
        EXPECT_EQ(CopyMessageText(message),
                  "Please select a Type other than Auto-Detect, OR append a port number to the address.");
        Keys("Return");
        Until([] { return false; }, 400);
        EXPECT_FALSE(server.Has("ACCEPT"));
        for (const XWindow& w : NewWindows(zqw, before)) EXPECT_NE(w.Name(), "Local Error");
        EXPECT_TRUE(connect.Viewable()) << "the Connect window stays";
        // An e-mail address is explained, and the window stays.
        Focus(connect);
        Keys("ctrl+a");
        Type("a@b");
        const std::vector<XWindow> again = zqw.Windows();
        Keys("Return");
        XWindow explained;
        ASSERT_TRUE(Until([&] {
            for (const XWindow& w : NewWindows(zqw, again)) explained = w;
            return bool(explained);
        }));
        EXPECT_EQ(CopyMessageText(explained).substr(0, 66),
                  "The address that you have entered appears to be an e-mail address.");
        Keys("Return");
        // A login past 31 bytes: 0x1000e in the error alert, nothing sent.
        Focus(connect);
        Keys("ctrl+a");
        Type(server.Address());
        Keys("Tab");
        Type(std::string(32, 'b'));
        const std::vector<XWindow> third = zqw.Windows();
        Keys("Return");
        const XWindow alert = WaitForNew(zqw, third, "Error");
        ASSERT_TRUE(alert);
        EXPECT_EQ(Said(CopyMessageText(alert)), "Limit cannot be exceeded.");
        Keys("Return");
        Until([] { return false; }, 300);
        EXPECT_FALSE(server.Has("ACCEPT"));
        Focus(connect);
        Keys("Escape");
        EXPECT_TRUE(Until([&] { return !connect.Exists(); }, 5000));
    }

    // The same address twice: two logins, one warning titled with the address.
    {
        TestServerProcess& server = StartServer();
        ConnectByHand(zqw, main, server.Address());
        ASSERT_TRUE(server.WaitFor("LOGIN 1 OK"));
        const std::vector<XWindow> before = zqw.Windows();
        ConnectByHand(zqw, main, server.Address());
        ASSERT_TRUE(server.WaitFor("LOGIN 2 OK"));
        const XWindow warning = WaitForNew(zqw, before, server.Address());
        ASSERT_TRUE(warning);
        EXPECT_EQ(CopyMessageText(warning),
                  "Warning:  You were already connected.  You have connected twice to the same place.");
        Keys("Return");
        Until([] { return false; }, 300);
        int warnings = 0;
        for (const XWindow& w : NewWindows(zqw, before)) warnings += w.Name() == server.Address();
        EXPECT_EQ(warnings, 0);
    }

    // Versions: older and newer warn (titled with the name), the switch and ours do not; a
    // "Server Info" of 75 bytes is ignored.
    const struct {
        std::vector<std::string> server;
        const char* warning;
    } versions[] = {
        {{"--set", "version=1500"}, "Warning: This server is running an older version of ZQW.  Some functions may not work."},
        {{"--set", "version=1700"}, "Warning: This server is running a newer version of ZQW.  Some functions may not work."},
        {{"--set", "version=1700", "--set", "switch=2"}, nullptr},
        {{"--set", "version=1620"}, nullptr},
        {{"--set", "version=1700", "--set", "info.size=75"}, nullptr},
    };
    for (const auto& v : versions) {
        SCOPED_TRACE(testing::PrintToString(v.server));
        TestServerProcess& server = StartServer(v.server);
        const std::vector<XWindow> before = zqw.Windows();
        ConnectByHand(zqw, main, server.Address());
        ASSERT_TRUE(server.WaitFor("MSG 1 > type=101"));
        if (v.warning) {
            const XWindow warning = WaitForNew(zqw, before, server.Address());
            ASSERT_TRUE(warning);
            EXPECT_EQ(CopyMessageText(warning), v.warning);
            Keys("Return");
        } else {
            Until([] { return false; }, 600);
            for (const XWindow& w : NewWindows(zqw, before))
                EXPECT_NE(w.Name(), server.Address()) << "no warning";
        }
    }
    Focus(main);
    Keys("ctrl+q");
    EXPECT_EQ(zqw.WaitExit(5000), 0) << zqw.Errors();
}

// Control-V of a tracker URL chooses "Tracker" and fills the fields; Connect logs in as "u" with
// "p". Other text pastes as text.
TEST_P(ConnectE2EX11, PastingAConnectionUrlAndConnectingWithIt) {
    TestServerProcess& server = StartServer({"--account", "u:p"});
    Program& zqw = Start();
    const XWindow main = StartNamed(zqw);
    ASSERT_TRUE(main);
    const XWindow connect = OpenConnect(zqw, main);
    ASSERT_TRUE(connect);
    Focus(connect);
    Type("My name");
    {
        ZqwUiX11::Child clip("printf 'ZQWTRACKER://u:p@" + server.Address() + "' | xclip -quiet -selection clipboard -i");
        Until([] { return false; }, 300);
        Focus(connect);
        Keys("ctrl+v");
        Until([] { return false; }, 400);
    }
    EXPECT_TRUE(connect.Screenshot(ShotName("connect-window-tracker-url")));
    {
        ZqwUiX11::Child clip("printf 'plain words' | xclip -quiet -selection clipboard -i");
        Until([] { return false; }, 300);
        Focus(connect);
        Keys("Tab ctrl+v");
        Until([] { return false; }, 400);
    }
    // The login field got the text after the URL's user, as a paste.
    Keys("Return");
    ASSERT_TRUE(server.WaitFor("LOGIN 1", 10000));
    EXPECT_TRUE(server.Has("LOGIN 1 REFUSED", {"name=\"uplain words\""})) << testing::PrintToString(server.Find("LOGIN"));
    // Again with the URL alone: it logs in.
    const XWindow again = OpenConnect(zqw, main);
    {
        ZqwUiX11::Child clip("printf 'ZQWTRACKER://u:p@" + server.Address() + "' | xclip -quiet -selection clipboard -i");
        Until([] { return false; }, 300);
        Focus(again);
        Keys("ctrl+v");
        Until([] { return false; }, 300);
    }
    Keys("Return");
    ASSERT_TRUE(server.WaitFor("LOGIN 2 OK", 10000, nullptr, {"name=\"u\""}));
    Focus(main);
    Keys("ctrl+q");
    EXPECT_EQ(zqw.WaitExit(5000), 0) << zqw.Errors();
}

// Names go through the resolver child: the real one for localhost; one that waits leaves the
// Connecting window painting and taking Escape, and its child goes with the record; one that
// prints nothing gives 0x40067 "Connect". SIGTERM during a look-up ends the program at once.
TEST_P(ConnectE2EX11, HostNamesAreLookedUpWithoutHoldingTheProgram) {
    TestServerProcess& server = StartServer();
    const std::string port = std::to_string(server.Port());
    folder_.Write("slow", "#!/bin/sh\necho $$ > '" + (folder_ / "slow.pid") + "'\nsleep 5 & wait\necho '127.0.0.1 STREAM x'\n");
    chmod((folder_ / "slow").c_str(), 0755);
    folder_.Write("silent", "#!/bin/sh\nexit 2\n");
    chmod((folder_ / "silent").c_str(), 0755);
    // The resolver entry is chosen once for the run: localhost through the real one first.
    {
        Program& zqw = Start();
        const XWindow main = StartNamed(zqw);
        ASSERT_TRUE(main);
        ConnectByHand(zqw, main, "localhost:" + port);
        ASSERT_TRUE(server.WaitFor("LOGIN 1 OK", 10000));
        Focus(main);
        Keys("ctrl+q");
        EXPECT_EQ(zqw.WaitExit(5000), 0);
    }
    {
        Program& zqw = Start({}, {{"ZQW_OUTSIDE_RESOLVER", folder_ / "slow"}});
        const XWindow main = StartKnown(zqw);
        ASSERT_TRUE(main);
        const std::vector<XWindow> before = zqw.Windows();
        ConnectByHand(zqw, main, "files.example:" + port);
        const XWindow connecting = WaitForNew(zqw, before, "Connecting");
        ASSERT_TRUE(connecting);
        ASSERT_TRUE(Until([&] { return folder_.Read("slow.pid").find('\n') != std::string::npos; }));
        const long pid = std::stol(folder_.Read("slow.pid"));
        // Meanwhile the window is drawn and the program answers.
        Until([] { return false; }, 500);
        EXPECT_TRUE(connecting.Screenshot(ShotName("connecting-while-looking-up")));
        Focus(connecting);
        Keys("Escape");
        EXPECT_TRUE(Until([&] { return !connecting.Exists(); }, 2000)) << "Escape answered during the look-up";
        EXPECT_TRUE(proc::GroupGone(pid)) << "the resolver's child went with the record";
        // A second look-up, and SIGTERM while it waits: the program ends at once, the child too.
        std::remove((folder_ / "slow.pid").c_str());
        ConnectByHand(zqw, main, "files.example:" + port);
        ASSERT_TRUE(Until([&] { return folder_.Read("slow.pid").find('\n') != std::string::npos; }));
        const long second = std::stol(folder_.Read("slow.pid"));
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(zqw.Stop(), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(1500));
        EXPECT_TRUE(proc::GroupGone(second));
        EXPECT_FALSE(server.Has("ACCEPT 2"));
    }
    {
        Program& zqw = Start({}, {{"ZQW_OUTSIDE_RESOLVER", folder_ / "silent"}});
        const XWindow main = StartKnown(zqw);
        ASSERT_TRUE(main);
        const std::vector<XWindow> before = zqw.Windows();
        ConnectByHand(zqw, main, "files.example:" + port);
        const Shown s = ReadErrorWindow(zqw, before);
        EXPECT_EQ(Said(s.message), "Invalid network address.");
        EXPECT_EQ(s.operation, "Connect");
        Focus(main);
        Keys("ctrl+q");
        EXPECT_EQ(zqw.WaitExit(5000), 0);
    }
}

// The Commands menu with two servers and a record still connecting; "Disconnect" in a server's
// submenu closes it (the counter goes from 3 to 2).
TEST_P(ConnectE2EX11, TheCommandsMenuListsTheRecordsAndDisconnects) {
    TestServerProcess& a = StartServer({"--set", "server.name=First"});
    TestServerProcess& b = StartServer();
    TestServerProcess& slow = StartServer({"--set", "delay.hello=60000"});
    Program& zqw = Start();
    const XWindow main = StartNamed(zqw);
    ASSERT_TRUE(main);
    ConnectByHand(zqw, main, a.Address());
    ASSERT_TRUE(a.WaitFor("MSG 1 > type=101"));
    ConnectByHand(zqw, main, b.Address());
    ASSERT_TRUE(b.WaitFor("MSG 1 > type=101"));
    ConnectByHand(zqw, main, slow.Address());
    ASSERT_TRUE(slow.WaitFor("ACCEPT 1"));
    Until([] { return false; }, 300);
    EXPECT_TRUE(ScreenScreenshot(ShotName("main-window-three-records"), {main}));
    // The menu: the three records, then the commands.
    std::vector<XWindow> before = zqw.Windows();
    Focus(main);
    Click(main, kClientWindowStyle, 84, 55);
    XWindow menu;
    ASSERT_TRUE(Until([&] {
        for (const XWindow& w : NewWindows(zqw, before))
            if (w.Name().empty()) menu = w;
        return bool(menu);
    }));
    Until([] { return false; }, 300);
    EXPECT_TRUE(ScreenScreenshot(ShotName("commands-menu-three-records"), {main, menu}));
    Keys("Escape");
    Until([] { return false; }, 300);
    // "Disconnect" in the first server's submenu: the item after the records' submenus.
    before = zqw.Windows();
    Click(main, kClientWindowStyle, 84, 55);
    ASSERT_TRUE(Until([&] {
        for (const XWindow& w : NewWindows(zqw, before))
            if (w.Name().empty()) menu = w;
        return bool(menu);
    }));
    const ScreenPlace first = menu.Place();
    ClickAt(first.x + 40, first.y + 10);
    Until([] { return false; }, 800);
    XWindow submenu;
    for (const XWindow& w : NewWindows(zqw, before))
        if (w.Name().empty() && w.id != menu.id) submenu = w;
    ASSERT_TRUE(submenu);
    EXPECT_TRUE(ScreenScreenshot(ShotName("server-submenu"), {main, menu, submenu}));
    // The server's submenu ("svrk") ends with "Disconnect".
    const ScreenPlace sub = submenu.Place();
    ClickAt(sub.x + 30, sub.y + sub.height - 10);
    ASSERT_TRUE(a.WaitFor("CLOSE 1", 5000));
    Until([] { return false; }, 300);
    EXPECT_TRUE(ScreenScreenshot(ShotName("main-window-after-disconnect"), {main}));
    Focus(main);
    Keys("ctrl+q");
    EXPECT_EQ(zqw.WaitExit(5000), 0) << zqw.Errors();
}

// A LAN address warns; the program runs in a network namespace of its own, where 10.0.0.1 lies
// behind a device nobody reads, so the connection stays pending and nothing leaves the machine.
// OK closes the warning and Cancel the Connecting window; after "Don't Show Again" none shows.
TEST_P(ConnectE2EX11, ALanAddressWarnsInANetworkNamespaceOfItsOwn) {
    if (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0 || access("/usr/sbin/ip", X_OK) != 0)
        GTEST_SKIP() << "a network namespace needs root, unshare and ip";
    if (RunTool("/usr/bin/unshare -n /usr/sbin/ip tuntap add t0 mode tun && echo made").find("made") == std::string::npos)
        GTEST_SKIP() << "no network namespace with a tun device here";
    Program& zqw = Start({}, {},
                         {"/usr/bin/unshare", "-n", "/bin/sh", "-c",
                          "ip link set lo up && ip tuntap add t0 mode tun && ip addr add 10.0.0.2/24 dev t0 && "
                          "ip link set t0 up && exec \"$0\" \"$@\""});
    const XWindow main = StartNamed(zqw);
    ASSERT_TRUE(main) << zqw.Errors();
    const char* kTitle = "Connect to LAN-only address?";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::vector<XWindow> before = zqw.Windows();
        ConnectByHand(zqw, main, "10.0.0.1:10700");
        const XWindow warning = WaitForNew(zqw, before, kTitle);
        ASSERT_TRUE(warning);
        const XWindow connecting = WaitForNew(zqw, before, "Connecting");
        ASSERT_TRUE(connecting);
        if (round == 0) {
            EXPECT_TRUE(ScreenScreenshot(ShotName("lan-warning"), {warning, connecting}));
            EXPECT_EQ(CopyMessageText(warning).substr(0, 61),
                      "WARNING:  You are trying to connect to an address which appea");
            Focus(warning);
            Keys("Return");   // OK
        } else {
            // "Don't Show Again": the left button.
            const ScreenPlace p = warning.Place();
            ClickAt(p.x + p.width / 2 - 10, p.y + p.height - 22);
        }
        EXPECT_TRUE(Until([&] { return !warning.Exists(); }, 5000));
        EXPECT_TRUE(connecting.Viewable()) << "the connection goes on";
        Focus(connecting);
        Keys("Escape");   // Cancel
        EXPECT_TRUE(Until([&] { return !connecting.Exists(); }, 5000));
    }
    const std::vector<XWindow> before = zqw.Windows();
    ConnectByHand(zqw, main, "10.0.0.1:10700");
    const XWindow connecting = WaitForNew(zqw, before, "Connecting");
    ASSERT_TRUE(connecting);
    Until([] { return false; }, 500);
    for (const XWindow& w : NewWindows(zqw, before)) EXPECT_NE(w.Name(), kTitle) << "never again";
    Focus(main);
    Keys("ctrl+q");
    EXPECT_EQ(zqw.WaitExit(5000), 0) << zqw.Errors();
}

ZQW_ON_DESKTOPS(ConnectE2EX11);

}  // namespace
