// An address book entry that connects at start-up and asks for the server's news, chat, files and
// connection monitor: once it has logged in, the real program shows each of those windows by
// itself, and an entry asking for none shows none of them.
#include "support/ClientHarness.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "client/core/AddressBook.h"
#include "client/core/Connections.h"
#include "peers/SettingsFilePeer.h"
#include "tests/client/core/SoundListFiles.h"
#include "tests/client/core/StoredSettings.h"

using namespace ZqwClient;

namespace {

class OpenOnConnectE2EX11 : public ClientTest {
protected:
    // The first run names the user; then the file gets one entry of these flags.
    void WriteEntry(const std::string& address, u32 flags) {
        {
            Program& zqw = Start();
            const XWindow main = StartNamed(zqw);
            ASSERT_TRUE(main);
            Focus(main);
            Keys("ctrl+q");
            ASSERT_EQ(zqw.WaitExit(5000), 0) << zqw.Errors();
        }
        u8 secret[32];
        stgpeer::File file = ZqwClientTest::StoredSettings(folder_, secret);
        stgpeer::Record r;
        r.type = ConnectType::Server;
        r.flags = flags;
        r.name = "Alpha";
        r.address = address;
        r.login = "bob";
        stgpeer::PasswordKey("secret", r.key);
        file.book.entries.clear();
        file.book.entries.emplace_back(1, r);
        file.book.lastId = 1;
        file.bookBytes.reset();
        ZqwSoundListTest::WriteFile(folder_ / "ZQW.stg", stgpeer::Write(file, secret));
    }
    // The names of the program's shown windows that start with one of the prefixes.
    static std::vector<std::string> Shown(Program& zqw, const std::vector<std::string>& prefixes) {
        std::vector<std::string> names;
        for (const XWindow& w : zqw.Windows()) {
            if (!w.Viewable()) continue;
            const std::string n = w.Name();
            for (const std::string& p : prefixes)
                if (n.rfind(p, 0) == 0) names.push_back(p);
        }
        return names;
    }
};

const std::vector<std::string> kWindows = {"News", "Chat: ", "Files @ ", "Connection Monitor @ "};

TEST_P(OpenOnConnectE2EX11, AnEntryOpensTheWindowsItAsksFor) {
    const ZqwUiX11::Child holder = HoldServer();
    // A file area of one folder, so the files window lists it.
    ASSERT_EQ(mkdir((folder_ / "area").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((folder_ / "area/Uploads").c_str(), 0755), 0);
    folder_.Write("area/Uploads/readme.txt", "hello\n");
    TestServerProcess& server =
        StartServer({"--account", "bob:secret:admin", "--set", "files.root=" + (folder_ / "area")});
    WriteEntry(server.Address(), AddressFlag::ConnectAtStartup | AddressFlag::ShowNews | AddressFlag::ShowChat |
                                     AddressFlag::ShowFiles | AddressFlag::ShowConnectionMonitor);
    Program& zqw = Start();
    ASSERT_TRUE(server.WaitFor("LOGIN 1 OK", 10000, nullptr, {"name=\"bob\""}));
    const XWindow main = StartKnown(zqw);
    ASSERT_TRUE(main);
    ASSERT_TRUE(Until([&] { return Shown(zqw, kWindows).size() == kWindows.size(); }, 15000))
        << ::testing::PrintToString(Shown(zqw, kWindows));
    Until([] { return false; }, 500);   // the windows draw what they were just told
    for (const XWindow& w : zqw.Windows()) EXPECT_NE(w.Name(), "Server Error") << "an open asked for what failed";
    EXPECT_TRUE(ScreenScreenshot(ShotName("open-on-connect"), zqw.Windows()));
    Focus(main);
    Keys("ctrl+q");
    EXPECT_EQ(zqw.WaitExit(5000), 0) << zqw.Errors();
}

TEST_P(OpenOnConnectE2EX11, AnEntryAskingForNoneOpensNone) {
    const ZqwUiX11::Child holder = HoldServer();
    TestServerProcess& server = StartServer({"--account", "bob:secret:admin"});
    WriteEntry(server.Address(), AddressFlag::ConnectAtStartup);
    Program& zqw = Start();
    ASSERT_TRUE(server.WaitFor("LOGIN 1 OK", 10000, nullptr, {"name=\"bob\""}));
    const XWindow main = StartKnown(zqw);
    ASSERT_TRUE(main);
    ASSERT_TRUE(server.WaitFor("MSG 1 > type=101", 10000));
    Until([] { return false; }, 1500);
    EXPECT_TRUE(Shown(zqw, kWindows).empty()) << ::testing::PrintToString(Shown(zqw, kWindows));
    Focus(main);
    Keys("ctrl+q");
    EXPECT_EQ(zqw.WaitExit(5000), 0) << zqw.Errors();
}

ZQW_ON_DESKTOPS(OpenOnConnectE2EX11);

}  // namespace
