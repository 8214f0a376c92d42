// Talking in a server's public chat as two users do, on a bare X server and under openbox: the
// real program in two folders (Ann and Bob) against the test server, driven by xdotool, each log
// read back as a user copies it (Ctrl-A, Ctrl-C, xclip), screenshots of the windows.
#include "support/ClientHarness.h"

#include <string>
#include <vector>

using namespace ZqwClient;

namespace {

constexpr u32 kChatStyle = 0x1000000F;
constexpr u32 kConnectStyle = 0x10000009;

// Two programs share one screen: their windows are moved apart and raised (Raise) before a click.
void MoveTo(const XWindow& w, int x, int y) { RunTool("xdotool windowmove --sync " + w.Id() + " " + std::to_string(x) + " " + std::to_string(y)); }

class ChatE2EX11 : public ClientTest {
protected:
    void ConnectByHand(Program& zqw, const XWindow& main, const std::string& address) {
        Focus(main);
        Keys("ctrl+k");
        const XWindow connect = zqw.WaitForWindow("ZQW Connect", 10000, 390, 192, kConnectStyle);
        ASSERT_TRUE(connect);
        Focus(connect);
        Type(address);
        Keys("Return");
    }
    // "Public Chat" in the first server's submenu of the main window's commands menu.
    void OpenPublicChat(Program& zqw, const XWindow& main) {
        std::vector<XWindow> before = zqw.Windows();
        Raise(main);
        Focus(main);
        Click(main, kClientWindowStyle, 84, 55);
        XWindow menu;
        ASSERT_TRUE(Until([&] {
            for (const XWindow& w : NewWindows(zqw, before))
                if (w.Name().empty()) menu = w;
            return bool(menu);
        }));
        const ScreenPlace first = menu.Place();
        ClickAt(first.x + 40, first.y + 10);
        XWindow submenu;
        ASSERT_TRUE(Until([&] {
            for (const XWindow& w : NewWindows(zqw, before))
                if (w.Name().empty() && w.id != menu.id) submenu = w;
            return bool(submenu);
        }));
        Until([] { return false; }, 300);
        const ScreenPlace sub = submenu.Place();
        ClickAt(sub.x + 30, sub.y + 10 + kMenuRow);
    }
    // What a user copies out of a text pane: a click in it, Ctrl-A, Ctrl-C.
    std::string CopyPane(const XWindow& w, int x, int y) {
        Raise(w);
        Focus(w);
        Click(w, kChatStyle, x, y);
        Keys("ctrl+a ctrl+c");
        std::string text;
        Until([&] { return !(text = Clipboard()).empty(); }, 3000);
        return text;
    }
    static constexpr int kMenuRow = 18;
    static constexpr int kLogX = 100, kLogY = 120;     // inside the log, below a 32-pixel tab bar
    static constexpr int kEntryX = 100, kEntryY = 275;
};

TEST_P(ChatE2EX11, TwoUsersTalkInThePublicChat) {
    TestServerProcess& server = StartServer({"--set", "server.name=Test Server"});
    ASSERT_TRUE(server.Command("chat member 1 300"));
    Program& ann = Start();
    const XWindow mainA = StartNamed(ann, "Ann");
    ASSERT_TRUE(mainA);
    ConnectByHand(ann, mainA, server.Address());
    ASSERT_TRUE(server.WaitFor("MSG 1 > type=101"));

    ProgramFolder folderB;
    Program bob(folderB, {});
    const XWindow mainB = StartNamed(bob, "Bob");
    ASSERT_TRUE(mainB);
    MoveTo(mainB, 0, 420);
    ConnectByHand(bob, mainB, server.Address());
    ASSERT_TRUE(server.WaitFor("MSG 2 > type=101"));

    // Hot-h: the main chat window, its chat list tab alone.
    Focus(mainA);
    Keys("ctrl+h");
    const XWindow chatA = ann.WaitForWindow("ZQW Chat", 10000, 550, 330, kChatStyle);
    ASSERT_TRUE(chatA);
    Until([] { return false; }, 300);
    EXPECT_TRUE(chatA.Screenshot(ShotName("chat-window-chat-list")));
    MoveTo(chatA, 440, 0);

    OpenPublicChat(ann, mainA);
    ASSERT_TRUE(server.WaitFor("DATA 1 < chat=1 word=0"));
    ASSERT_TRUE(server.WaitFor("MSG 1 > type=203", 5000, nullptr, {"reply="}));
    const XWindow tabA = ann.WaitForWindow("Chat: Test Server", 10000);
    ASSERT_TRUE(tabA);
    OpenPublicChat(bob, mainB);
    ASSERT_TRUE(server.WaitFor("DATA 2 < chat=1 word=0"));
    const XWindow tabB = bob.WaitForWindow("Chat: Test Server", 10000);
    ASSERT_TRUE(tabB);
    MoveTo(tabB, 440, 400);
    ASSERT_TRUE(server.WaitFor("MSG 1 > type=205"));
    Until([] { return false; }, 400);
    EXPECT_TRUE(tabA.Screenshot(ShotName("chat-public-joined")));

    // A line: Return sends it byte for byte; both logs show it.
    Raise(tabA);
    Focus(tabA);
    Type("hello\n");
    ASSERT_TRUE(server.WaitFor("DATA 1 < chat=1 flags=0 text=\"hello\""));
    ASSERT_TRUE(server.WaitFor("MSG 2 > type=208"));
    Until([] { return false; }, 300);
    const std::string logB = CopyPane(tabB, kLogX, kLogY);
    EXPECT_NE(logB.find("> hello"), std::string::npos) << logB;
    // Option+Return: an emote; "/me'll" the emote without a blank after the name.
    Focus(tabA);
    Type("waves");
    Keys("alt+Return");
    ASSERT_TRUE(server.WaitFor("DATA 1 < chat=1 flags=1 text=\"waves\""));
    Type("/me'll go\n");
    ASSERT_TRUE(server.WaitFor("DATA 1 < chat=1 flags=1 text=\"'ll go\""));
    // An unknown command sends nothing and says so in the entry; a 16-byte one goes as text.
    Type("/zz\n");
    Until([] { return false; }, 400);
    EXPECT_EQ(CopyPane(tabA, kEntryX, kEntryY), "Unknown Command");
    Focus(tabA);
    Keys("ctrl+a BackSpace");
    Type("/not-a-command-x\n");
    ASSERT_TRUE(server.WaitFor("DATA 1 < chat=1 flags=0 text=\"/not-a-command-x\""));
    EXPECT_FALSE(server.Has("DATA 1 < chat=1", {"text=\"/zz\""}));
    Until([] { return false; }, 400);
    const std::string after = CopyPane(tabB, kLogX, kLogY);
    EXPECT_NE(after.find("'ll go"), std::string::npos) << after;
    EXPECT_NE(after.find(" *** "), std::string::npos) << after;
    EXPECT_TRUE(tabB.Screenshot(ShotName("chat-public-lines")));

    Focus(mainA);
    Keys("ctrl+q");
    EXPECT_EQ(ann.WaitExit(5000), 0) << ann.Errors();
    Focus(mainB);
    Keys("ctrl+q");
    EXPECT_EQ(bob.WaitExit(5000), 0) << bob.Errors();
}

}  // namespace

ZQW_ON_DESKTOPS(ChatE2EX11);
