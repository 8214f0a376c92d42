// A sound list chosen in the settings file, in the real program on a bare X server and under
// openbox: this platform has no sound output, so every event's sound fails to play; the start goes
// on, and each error (a cut connection, a refused login) still shows its window, the program
// running on. What each event plays is checked in-process with the test sound device.
#include "support/ClientHarness.h"

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "peers/SettingsFilePeer.h"
#include "tests/client/core/SoundListFiles.h"
#include "tests/client/core/StoredSettings.h"

using namespace ZqwClient;

namespace {

class SoundListE2EX11 : public ClientTest {
protected:
    // The settings file rewritten by the independent writer with the sound list's name.
    void ChooseSoundList(const std::string& name) {
        u8 secret[32];
        stgpeer::File file = ZqwClientTest::StoredSettings(folder_, secret);
        file.fixed.soundList = name;
        ZqwSoundListTest::WriteFile(folder_ / "ZQW.stg", stgpeer::Write(file, secret));
    }
    // The error window that came, closed by its OK; false when none came.
    bool CloseErrorWindow(Program& zqw, const std::vector<XWindow>& before) {
        const XWindow w = WaitForNew(zqw, before, "Local Error", 15000);
        if (!w) return false;
        Focus(w);
        Keys("Return");
        return Until([&] { return !w.Viewable(); }, 5000);
    }
};

TEST_P(SoundListE2EX11, WithoutASoundOutputEventsGoOnAndErrorsStillShow) {
    const ZqwUiX11::Child holder = HoldServer();
    ASSERT_EQ(mkdir((folder_ / "Sound Lists").c_str(), 0755), 0);
    std::vector<std::pair<u32, ZqwSoundListTest::Bytes>> blocks;
    for (u32 slot : {1u, 2u, 3u, 6u})
        blocks.emplace_back(slot, ZqwSoundListTest::SndBlock(ZqwSoundListTest::SoxTone(folder_, 8000, 300 + 100 * slot), 8000));
    ZqwSoundListTest::WriteFile(folder_ / "Sound Lists/Events", ZqwSoundListTest::SoundList(blocks));
    {
        Program& zqw = Start();
        const XWindow main = StartNamed(zqw);
        ASSERT_TRUE(main);
        Focus(main);
        Keys("ctrl+q");
        ASSERT_EQ(zqw.WaitExit(5000), 0) << zqw.Errors();
    }
    ChooseSoundList("Events");
    TestServerProcess& server = StartServer({"--account", "bob:secret"});
    Program& zqw = Start();
    const XWindow main = StartKnown(zqw);   // the start's sound fails quietly
    ASSERT_TRUE(main);
    // A cut connection: its error window.
    ConnectByHand(zqw, main, server.Address());
    ASSERT_TRUE(server.WaitFor("MSG 1 > type=101"));
    std::vector<XWindow> before = zqw.Windows();
    ASSERT_TRUE(server.Command("cut 1 20"));
    ASSERT_TRUE(server.Command("send 1 999 00112233445566778899"));
    EXPECT_TRUE(CloseErrorWindow(zqw, before));
    // A refused login: its error window.
    before = zqw.Windows();
    ConnectByHand(zqw, main, server.Address(), "nobody");
    EXPECT_TRUE(CloseErrorWindow(zqw, before));
    Focus(main);
    Keys("ctrl+q");
    EXPECT_EQ(zqw.WaitExit(5000), 0) << zqw.Errors();
    // The list is still chosen: the program kept it.
    u8 secret[32];
    EXPECT_EQ(ZqwClientTest::StoredSettings(folder_, secret).fixed.soundList, "Events");
}

}  // namespace

ZQW_ON_DESKTOPS(SoundListE2EX11);
