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
