// Talking in a server's public chat as two users do, on a bare X server and under openbox: the
// real program in two folders (Ann and Bob) against the test server, driven by xdotool, each log
// read back as a user copies it (Ctrl-A, Ctrl-C, xclip), screenshots of the windows.
#include "support/ClientHarness.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace ZqwClient;

namespace {

constexpr u32 kChatStyle = 0x1000000F;
constexpr u32 kConnectStyle = 0x10000009;
constexpr u32 kInvitationStyle = 0x10000201;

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
    void OpenPublicChat(Program& zqw, const XWindow& main, int record = 0) {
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
        ClickAt(first.x + 40, first.y + 10 + record * kMenuRow);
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
    // The pop-up that a right click at (x, y) of the window opens.
    XWindow RightClickMenu(Program& zqw, const XWindow& w, int x, int y) {
        const std::vector<XWindow> before = zqw.Windows();
        Raise(w);
        Focus(w);
        Click(w, kChatStyle, x, y, 3);
        XWindow menu;
        Until([&] {
            for (const XWindow& n : NewWindows(zqw, before))
                if (n.Name().empty()) menu = n;
            return bool(menu);
        });
        return menu;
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
    static constexpr int kThirdTabX = 230;
    static constexpr int kSecondTabX = 170;
    // Item n of a pop-up menu: rows of 16 pixels, separators too.
    void ClickMenuItem(const XWindow& menu, int n) {
        const ScreenPlace p = menu.Place();
        ClickAt(p.x + 40, p.y + 10 + 16 * n);
    }
    std::vector<std::string> ChatWindowNames(Program& zqw) {
        std::vector<std::string> names;
        for (const std::string& n : zqw.WindowNames())
            if (n.rfind("Chat: ", 0) == 0) names.push_back(n);
        std::sort(names.begin(), names.end());
        return names;
    }
    static constexpr int kLogX = 100, kLogY = 120;     // inside the log, below a 32-pixel tab bar
    static constexpr int kEntryX = 100, kEntryY = 275;
};

TEST_P(ChatE2EX11, TwoUsersTalkInThePublicChat) {
    TestServerProcess& server = StartServer({"--set", "server.name=Test Server"});
    ASSERT_TRUE(server.Command("user add 300 Cy"));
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
    const std::string joined = CopyPane(tabA, kLogX, kLogY);
    EXPECT_NE(joined.find(" +++ Bob has joined the chat, "), std::string::npos) << joined;

    // A line: Return sends it byte for byte; both logs show it.
    Raise(tabA);
    Focus(tabA);
    Click(tabA, kChatStyle, kEntryX, kEntryY);
    Type("hello\n");
    ASSERT_TRUE(server.WaitFor("DATA 1 < chat=1 flags=0 text=\"hello\""));
    ASSERT_TRUE(server.WaitFor("MSG 2 > type=208"));
    Until([] { return false; }, 300);
    const std::string logB = CopyPane(tabB, kLogX, kLogY);
    EXPECT_NE(logB.find(" <Ann> hello"), std::string::npos) << logB;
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
    // The pink word in a line sent: Ann's windows take the pink scheme.
    Type("what a blush\n");
    ASSERT_TRUE(server.WaitFor("DATA 1 < chat=1 flags=0 text=\"what a blush\""));
    Until([] { return false; }, 500);
    EXPECT_TRUE(tabA.Screenshot(ShotName("chat-pink")));
    Until([] { return false; }, 400);
    const std::string after = CopyPane(tabB, kLogX, kLogY);
    EXPECT_NE(after.find(" *** Ann'll go"), std::string::npos) << after;
    EXPECT_NE(after.find(" *** Ann waves"), std::string::npos) << after;
    EXPECT_TRUE(tabB.Screenshot(ShotName("chat-public-lines")));

    // An invitation while Bob types: it takes no key from him; Join joins with its word.
    ASSERT_TRUE(server.Command("chat create Games"));
    Raise(tabB);
    Focus(tabB);
    Click(tabB, kChatStyle, kEntryX, kEntryY);
    Type("typing");
    ASSERT_TRUE(server.Command("chat invite 2 2 1 Come%20play"));
    const XWindow invitation = bob.WaitForWindow("Chat Invitation", 10000, 330, 296, kInvitationStyle);
    ASSERT_TRUE(invitation);
    Type(" on");
    Until([] { return false; }, 300);
    EXPECT_TRUE(invitation.Screenshot(ShotName("chat-invitation")));
    EXPECT_EQ(CopyPane(tabB, kEntryX, kEntryY), "typing on");
    Raise(invitation);
    Click(invitation, kInvitationStyle, 267, 273);
    ASSERT_TRUE(server.WaitFor("DATA 2 < chat=2 word=15851"));
    EXPECT_TRUE(Until([&] { return tabB.Name() == "Chat: Games @ Test Server"; }, 5000)) << tabB.Name();
    EXPECT_FALSE(invitation.Exists());

    Focus(mainA);
    Keys("ctrl+q");
    EXPECT_EQ(ann.WaitExit(5000), 0) << ann.Errors();
    Focus(mainB);
    Keys("ctrl+q");
    EXPECT_EQ(bob.WaitExit(5000), 0) << bob.Errors();
}

// Two servers' public chats in one window: the tab menu, moving a chat to a window of its own
// and back, closing a secondary window ("Leave All?"), and the topic window.
TEST_P(ChatE2EX11, TabsMoveBetweenWindowsAndTheTopicIsSet) {
    TestServerProcess& first = StartServer({"--set", "server.name=First"});
    TestServerProcess& second = StartServer({"--set", "server.name=Second"});
    Program& ann = Start();
    const XWindow main = StartNamed(ann, "Ann");
    ASSERT_TRUE(main);
    MoveTo(main, 0, 0);
    ConnectByHand(ann, main, first.Address());
    ASSERT_TRUE(first.WaitFor("MSG 1 > type=101"));
    ConnectByHand(ann, main, second.Address());
    ASSERT_TRUE(second.WaitFor("MSG 1 > type=101"));
    OpenPublicChat(ann, main, 0);
    ASSERT_TRUE(first.WaitFor("DATA 1 < chat=1 word=0"));
    const XWindow chat = ann.WaitForWindow("Chat: First", 10000, 550, 330, kChatStyle);
    ASSERT_TRUE(chat);
    MoveTo(chat, 300, 0);
    OpenPublicChat(ann, main, 1);
    ASSERT_TRUE(second.WaitFor("DATA 1 < chat=1 word=0"));
    ASSERT_TRUE(ann.WaitForWindow("Chat: Second", 10000));
    Until([] { return false; }, 300);
    XWindow menu = RightClickMenu(ann, chat, kThirdTabX, 16);
    ASSERT_TRUE(menu);
    Until([] { return false; }, 300);
    EXPECT_TRUE(ScreenScreenshot(ShotName("chat-tab-menu"), {chat, menu}));
    // "Move To New Window": the chat in a window of its own, the main one back at its list.
    ClickMenuItem(menu, 6);
    const XWindow moved = ann.WaitForWindow("Chat: Second", 10000, 550, 330, kChatStyle);
    ASSERT_TRUE(moved);
    EXPECT_NE(moved.id, chat.id);
    // Two chat windows: the new one, and the main one back at its chat list.
    EXPECT_TRUE(Until([&] { return chat.Name() == "ZQW Chat"; }, 5000)) << chat.Name();
    EXPECT_EQ(ChatWindowNames(ann), (std::vector<std::string>{"Chat: Second"}));
    MoveTo(moved, 300, 380);
    Until([] { return false; }, 300);
    EXPECT_TRUE(moved.Screenshot(ShotName("chat-moved-to-new-window")));
    // Its only chat back to the main window: the secondary one goes.
    menu = RightClickMenu(ann, moved, kSecondTabX, 16);
    ASSERT_TRUE(menu);
    ClickMenuItem(menu, 7);
    EXPECT_TRUE(Until([&] { return !moved.Exists(); }, 5000)) << "the emptied window closes";
    EXPECT_TRUE(Until([&] { return chat.Name() == "Chat: Second"; }, 5000)) << chat.Name();
    EXPECT_EQ(ChatWindowNames(ann).size(), 1u);

    // Out again, then closed: "Leave All?"; Leave sends "Leave Chat" and the window goes.
    menu = RightClickMenu(ann, chat, kThirdTabX, 16);
    ASSERT_TRUE(menu);
    ClickMenuItem(menu, 6);
    const XWindow again = ann.WaitForWindow("Chat: Second", 10000, 550, 330, kChatStyle);
    ASSERT_TRUE(again && again.id != chat.id);
    std::vector<XWindow> before = ann.Windows();
    Raise(again);
    Focus(again);
    Keys("ctrl+w");
    XWindow question;
    ASSERT_TRUE(Until([&] {
        for (const XWindow& w : NewWindows(ann, before))
            if (w.Name() == "Leave All?") question = w;
        return bool(question);
    }));
    Until([] { return false; }, 300);
    EXPECT_TRUE(question.Screenshot(ShotName("chat-leave-all")));
    Focus(question);
    Keys("Return");
    ASSERT_TRUE(second.WaitFor("DATA 1 < chat=1", 5000, nullptr, {}));
    EXPECT_TRUE(second.WaitFor("MSG 1 < type=204"));
    EXPECT_TRUE(Until([&] { return !again.Exists(); }, 5000));

    // Inviting with nobody else on the server: the invite window says so instead.
    menu = RightClickMenu(ann, chat, kSecondTabX, 16);
    ASSERT_TRUE(menu);
    before = ann.Windows();
    ClickMenuItem(menu, 0);
    XWindow everyone;
    ASSERT_TRUE(Until([&] {
        for (const XWindow& w : NewWindows(ann, before))
            if (!w.Name().empty() || w.Content(kClientWindowStyle).width > 200) everyone = w;
        return bool(everyone);
    }));
    Until([] { return false; }, 300);
    EXPECT_TRUE(everyone.Screenshot(ShotName("chat-invite-everyone-here")));
    Focus(everyone);
    Keys("Return");
    EXPECT_TRUE(Until([&] { return !everyone.Exists(); }, 5000));
    EXPECT_FALSE(first.Has("MSG 1 < type=211"));

    // The topic window: Set without an edit sends nothing; an edited topic goes.
    Raise(chat);
    Focus(chat);
    Click(chat, kChatStyle, kSecondTabX, 16);
    ASSERT_TRUE(Until([&] { return chat.Name() == "Chat: First"; }, 5000)) << chat.Name();
    Click(chat, kChatStyle, 30, 32 + 277);
    XWindow topic = ann.WaitForWindow("Public Chat @ First", 5000, 370, 166, 0x10000009);
    ASSERT_TRUE(topic);
    Until([] { return false; }, 300);
    EXPECT_TRUE(topic.Screenshot(ShotName("chat-topic-window")));
    Click(topic, 0x10000009, 317, 143);
    EXPECT_TRUE(Until([&] { return !topic.Exists(); }, 5000));
    Raise(chat);
    Focus(chat);
    Click(chat, kChatStyle, 30, 32 + 277);
    topic = ann.WaitForWindow("Public Chat @ First", 5000, 370, 166, 0x10000009);
    ASSERT_TRUE(topic);
    Focus(topic);
    Type("Tea time");
    Click(topic, 0x10000009, 317, 143);
    ASSERT_TRUE(first.WaitFor("DATA 1 < chat=1 topic=\"Tea time\""));
    EXPECT_EQ(first.Find("MSG 1 < type=209").size(), 1u);
    ASSERT_TRUE(first.WaitFor("MSG 1 > type=210"));
    Until([] { return false; }, 400);
    EXPECT_TRUE(chat.Screenshot(ShotName("chat-topic-set")));

    // Closing the main chat window only hides it.
    Focus(chat);
    Keys("ctrl+w");
    EXPECT_TRUE(Until([&] { return !chat.Viewable(); }, 5000));
    EXPECT_TRUE(ann.Running());

    Focus(main);
    Keys("ctrl+q");
    EXPECT_EQ(ann.WaitExit(5000), 0) << ann.Errors();
}

}  // namespace

ZQW_ON_DESKTOPS(ChatE2EX11);
