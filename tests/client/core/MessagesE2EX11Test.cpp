// Private messages as two users exchange them, on a bare X server and under openbox: two copies
// of the real program (two program folders) logged in to one test server on 127.0.0.1, driven
// by xdotool; the conversation read back as the user copies it (xclip), the server's log of
// what went out, screenshots of each window.
#include "support/ClientHarness.h"

#include <regex>
#include <string>
#include <vector>

using namespace ZqwClient;

namespace {

constexpr u32 kUsersStyle = 0x1000000B;
constexpr u32 kMessagesStyle = 0x1000000B;
constexpr u32 kSendStyle = 0x1000000F;
constexpr int kRowHeight = 33, kListTop = 34;

class MessagesE2EX11 : public ClientTest {
protected:
    void TearDown() override {
        if (second_ && second_->Running()) {
            ADD_FAILURE() << "the second program still ran at the end of the test";
            second_->Stop(2000);
        }
        second_.reset();
        ClientTest::TearDown();
    }
    Program& StartSecond() {
        second_ = std::make_unique<Program>(secondFolder_, std::vector<std::string>{});
        return *second_;
    }
    // Opens the row's user from the users window: the send window that opened, or none.
    XWindow OpenRow(Program& zqw, const XWindow& users, int row) {
        const std::vector<XWindow> before = zqw.Windows();
        RunTool("xdotool windowraise " + users.Id());   // the other program's windows may lie over it
        Focus(users);
        Click(users, kUsersStyle, 120, kListTop + kRowHeight * row + kRowHeight / 2);
        XWindow opened;
        Until([&] {
            for (const XWindow& n : NewWindows(zqw, before))
                if (n.Name().rfind("Message To: ", 0) == 0 && n.Viewable()) opened = n;
            return bool(opened);
        }, 5000);
        return opened;
    }
    ProgramFolder secondFolder_;
    std::unique_ptr<Program> second_;
};

TEST_P(MessagesE2EX11, TwoUsersWriteToEachOther) {
    TestServerProcess& server = StartServer();
    Program& ann = Start();
    const XWindow annMain = StartNamed(ann, "Ann");
    ASSERT_TRUE(annMain);
    // Her users window is open before she connects, so it switches to the server.
    Focus(annMain);
    Keys("ctrl+u");
    const XWindow users = ann.WaitForWindow("ZQW User List", 10000, 300, 400, kUsersStyle);
    ASSERT_TRUE(users);
    ConnectByHand(ann, annMain, server.Address());
    ASSERT_TRUE(server.WaitFor("MSG 1 > type=101"));
    Program& ben = StartSecond();
    const XWindow benMain = StartNamed(ben, "Ben");
    ASSERT_TRUE(benMain);
    ConnectByHand(ben, benMain, server.Address());
    ASSERT_TRUE(server.WaitFor("MSG 2 > type=101"));

    // Ann opens Ben from her users window: "Message To: Ben", the server named under it.
    Until([] { return false; }, 1500);   // Ben's join reaches her list
    EXPECT_TRUE(users.Screenshot(ShotName("messages-users")));
    XWindow send;
    for (int row = 0; row < 2 && !send; ++row) {
        XWindow w = OpenRow(ann, users, row);
        if (w && w.Name() != "Message To: Ben") {
            Focus(w);
            Keys("Escape");
            Until([&] { return !w.Viewable(); }, 3000);
            w = {};
        }
        send = w;
    }
    ASSERT_TRUE(send) << "a row opens a send window to Ben";
    Focus(send);
    Type("hi");
    EXPECT_TRUE(send.Screenshot(ShotName("send-message")));
    Click(send, kSendStyle, 287, 316);
    EXPECT_TRUE(Until([&] { return !send.Exists() || !send.Viewable(); }, 5000)) << "Send closes the window";
    std::string line;
    ASSERT_TRUE(server.WaitFor("DATA 1 < to=2", 10000, &line));
    EXPECT_NE(line.find("text=\"hi\""), std::string::npos) << line;
    ASSERT_TRUE(server.WaitFor("MSG 2 > type=301"));

    // Ben's Messages light blinks while his main window is in front: two looks a second apart differ.
    RunTool("xdotool windowraise " + benMain.Id());
    Focus(benMain);
    Until([] { return false; }, 300);
    ZqwWindowTest::XwdImage a, b;
    ASSERT_TRUE(benMain.Pixels(&a));
    Until([] { return false; }, 1000);
    ASSERT_TRUE(benMain.Pixels(&b));
    EXPECT_NE(a.pixels, b.pixels) << "the light changes colour each second";
    EXPECT_TRUE(ZqwWindowTest::WriteScreenshot(ShotName("messages-light-1"), a));
    EXPECT_TRUE(ZqwWindowTest::WriteScreenshot(ShotName("messages-light-2"), b));

    // Control-M: the private messages window with Ann's conversation; Select All and Copy give it.
    Keys("ctrl+m");
    const XWindow benMessages = ben.WaitForWindow("ZQW Private Messages", 10000, 550, 296, kMessagesStyle);
    ASSERT_TRUE(benMessages);
    RunTool("xdotool windowraise " + benMessages.Id());
    Click(benMessages, kMessagesStyle, 300, 100);
    Keys("ctrl+a ctrl+c");
    std::string copied;
    Until([&] { return !(copied = Clipboard()).empty(); }, 3000);
    EXPECT_TRUE(std::regex_match(copied, std::regex("_+\\n<Ann> \\d\\d/\\d\\d/\\d\\d \\d{1,2}:\\d\\d:\\d\\d [AP]M\\nhi")))
        << copied;
    EXPECT_TRUE(benMessages.Screenshot(ShotName("messages-received")));

    // Ben replies with Alt+Return: an emote with his name; newlines alone send nothing.
    Click(benMessages, kMessagesStyle, 300, 270);
    Type("waves");
    Keys("alt+Return");
    ASSERT_TRUE(server.WaitFor("DATA 2 < to=1", 10000, &line));
    EXPECT_NE(line.find("text=\"*** Ben waves\""), std::string::npos) << line;
    const size_t mark = server.Mark();
    Keys("Return Return Return");
    Until([] { return false; }, 500);
    EXPECT_FALSE(server.WaitFor("DATA 2 < to=1", 500, nullptr, {}, mark)) << "an empty reply sends nothing";
    ASSERT_TRUE(server.WaitFor("MSG 1 > type=301"));
    EXPECT_TRUE(benMessages.Screenshot(ShotName("messages-replied")));

    // Ann's window shows Ben's emote under her own message.
    RunTool("xdotool windowraise " + annMain.Id());
    Focus(annMain);
    Keys("ctrl+m");
    const XWindow annMessages = ann.WaitForWindow("ZQW Private Messages", 10000, 550, 296, kMessagesStyle);
    ASSERT_TRUE(annMessages);
    RunTool("xdotool windowraise " + annMessages.Id());
    Click(annMessages, kMessagesStyle, 300, 100);
    Keys("ctrl+a ctrl+c");
    Until([&] { return (copied = Clipboard()).find("waves") != std::string::npos; }, 3000);
    EXPECT_TRUE(std::regex_search(copied, std::regex("<Ann> [^\\n]+\\nhi\\n_+\\n<Ben> [^\\n]+\\n\\*\\*\\* Ben waves$")))
        << copied;
    EXPECT_TRUE(annMessages.Screenshot(ShotName("messages-conversation")));

    EXPECT_EQ(second_->Stop(), 0);
    EXPECT_EQ(ann.Stop(), 0);
}

// A broadcast from the server itself: a message window titled with "Server" and the server's
// name, its first 16 lines and the time; closing it lets the next one open.
TEST_P(MessagesE2EX11, ABroadcastFromTheServerOpensItsWindow) {
    TestServerProcess& server = StartServer();
    Program& zqw = Start();
    const XWindow main = StartNamed(zqw, "Ann");
    ASSERT_TRUE(main);
    ConnectByHand(zqw, main, server.Address());
    ASSERT_TRUE(server.WaitFor("MSG 1 > type=101"));
    const std::vector<XWindow> before = zqw.Windows();
    ASSERT_TRUE(server.Command("broadcast lines 1 0 20"));
    const XWindow shown = WaitForNew(zqw, before, "Broadcast from Server @ " + server.Address());
    ASSERT_TRUE(shown) << "xprop WM_NAME names the server";
    const std::string text = CopyMessageText(shown);
    EXPECT_TRUE(std::regex_match(text, std::regex("line 1\\n(line \\d+\\n){14}line 16\\n\\([^)]+\\)\\n?"))) << text;
    EXPECT_TRUE(shown.Screenshot(ShotName("broadcast")));
    Focus(shown);
    Keys("Return");
    EXPECT_TRUE(Until([&] { return !shown.Exists() || !shown.Viewable(); }, 5000));
    EXPECT_EQ(zqw.Stop(), 0);
}

}  // namespace

ZQW_ON_DESKTOPS(MessagesE2EX11);
