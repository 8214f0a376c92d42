// The events' sounds in the application on a real X server: a sound list of four tones made by sox,
// the test sound device as the output. Start plays slot 1, a cut connection 6, "Access Denied." 3,
// any other error 2; without a device every error still shows and beeps.
#include "client/core/AppFixture.h"

#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "client/core/ErrorWindow.h"
#include "client/core/SoundLists.h"
#include "core/UString.h"
#include "core/UWire.h"
#include "platform/USound.h"
#include "support/TestSoundDevice.h"
#include "support/UiTestSupport.h"
#include "tests/client/core/SoundListFiles.h"

using namespace ZqwClientTest;

namespace {

using ZqwSoundListTest::Bytes;
using ZqwSoundListTest::SndBlock;
using ZqwSoundListTest::SoundList;
using ZqwSoundListTest::SoxTone;

class SoundEventsX11Test : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        folder_.Mkdir("Sound Lists");
        for (u32 slot : {1u, 2u, 3u, 6u}) tones_.emplace_back(slot, SoxTone(folder_, 8000, 200 + 100 * slot, "0.03"));
        for (const auto& t : tones_) ASSERT_GT(t.second.size(), 100u);
        const Bytes list = ListOfTones();
        std::ofstream(folder_ / "Sound Lists/Events", std::ios::binary)
            .write(reinterpret_cast<const char*>(list.data()), std::streamsize(list.size()));
        // What the settings file would hold: a named user and the list.
        app->userName = UString::Literal("Tester");
        app->soundListName = UString::Literal("Events");
    }
    Bytes ListOfTones() const {
        std::vector<std::pair<u32, Bytes>> blocks;
        for (const auto& t : tones_) blocks.emplace_back(t.first, SndBlock(t.second, 8000));
        return SoundList(blocks);
    }
    // The slot whose tone the player was given.
    u32 SlotOf(const ZqwTestSound::Played& p) const {
        for (const auto& t : tones_)
            if (p.samples == t.second) return t.first;
        return 0;
    }
    ZqwUiTest::ProgramFolderInTemp folder_;
    std::vector<std::pair<u32, Bytes>> tones_;
};

TEST_F(SoundEventsX11Test, EachEventPlaysItsSlot) {
    ZqwTestSound::Device device;
    Construct();
    ASSERT_EQ(app->soundListSize, ListOfTones().size());
    InitApp(app.get());
    ASSERT_EQ(device.players.size(), 1u);
    EXPECT_EQ(SlotOf(*device.players[0]), 1u);
    EXPECT_EQ(device.players[0]->volume, 4096u);

    const u32 beeps = USound::GetBeepCount();
    SError cut;
    cut.code = 0x4006a;
    ReportLocalError(app.get(), &cut, 108, nullptr, nullptr, 0);
    SError denied;
    denied.code = 0x10014;
    ReportServerError(app.get(), &denied, nullptr);
    SError other;
    other.code = 0x1000a;
    ReportLocalError(app.get(), &other, 108, nullptr, nullptr, 0);
    ASSERT_EQ(device.players.size(), 4u);
    EXPECT_EQ(SlotOf(*device.players[1]), 6u);
    EXPECT_EQ(SlotOf(*device.players[2]), 3u);
    EXPECT_EQ(SlotOf(*device.players[3]), 2u);
    EXPECT_EQ(USound::GetBeepCount(), beeps);   // a sound played: no beep besides
    device.FinishPlaying();
    EXPECT_EQ(device.LivePlayers(), 0u);
}

TEST_F(SoundEventsX11Test, WithoutADeviceErrorsStillShowAndBeep) {
    Construct();
    InitApp(app.get());   // the start sound fails quietly
    const u32 beeps = USound::GetBeepCount();
    SError cut;
    cut.code = 0x4006a;
    ReportLocalError(app.get(), &cut, 108, nullptr, nullptr, 0);
    SError other;
    other.code = 0x1000a;
    ReportLocalError(app.get(), &other, 108, nullptr, nullptr, 0);
    EXPECT_EQ(USound::GetBeepCount(), beeps + 2);
    ASSERT_NE(app->errorWindow, nullptr);
    EXPECT_TRUE(UWindow::IsVisible(app->errorWindow->window.platformWindow));
}

}  // namespace
