// Sound lists built from sox's PCM wrapped as "%SND" blocks: one table of load errors, one of slot
// checks, played through the test sound device (and contained without one).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "ErrorCode.h"
#include "client/core/SoundLists.h"
#include "core/UWire.h"
#include "support/ClientTestEnvironment.h"
#include "support/TestSoundDevice.h"
#include "tests/client/core/SoundListFiles.h"
#include "tests/client/core/SettingsFixture.h"


namespace {

using namespace ZqwSoundListTest;
using ZqwSettingsTest::TestApp;

class SoundListTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder.Mkdir("Sound Lists");
        tone = SoxTone(folder, 8000, 440);
        ASSERT_GT(tone.size(), 100u) << "sox made no sound";
    }
    void Put(const std::string& name, const Bytes& b) { WriteFile(folder / ("Sound Lists/" + name), b); }
    u32 Load(const char* name) {
        app->soundListName.len = u8(std::strlen(name));
        std::memcpy(app->soundListName.text, name, app->soundListName.len);
        return ErrorCodeOf([&] { LoadSoundList(app.get()); });
    }
    ZqwUiTest::ProgramFolderInTemp folder;
    TestApp app;
    Bytes tone;
};

TEST(SoundSlotTable, SortedUniqueAndInsideTheList) {
    u32 previous = 0;
    for (const SSoundSlotEvent& e : kSoundSlotEvents) {
        EXPECT_GT(e.slot, previous) << e.event;
        EXPECT_LT(e.slot, kSoundSlots);
        previous = e.slot;
    }
    EXPECT_EQ(sizeof kSoundSlotEvents / sizeof kSoundSlotEvents[0], 25u);
}

TEST_F(SoundListTest, LoadErrorsKeepThePreviousList) {
    const Bytes good = SoundList({{1, SndBlock(tone, 8000)}});
    Put("Good", good);
    Put("Empty", {});
    Bytes shortList = good;
    shortList.resize(375);
    Put("Short", shortList);
    Bytes otherMagic = good;
    otherMagic[0] = 'X';
    Put("Magic", otherMagic);
    Bytes otherKind = good;
    std::memcpy(otherKind.data() + 4, "SNDX", 4);
    Put("Kind", otherKind);
    Bytes version2 = good;
    version2[9] = 2;
    Put("Version", version2);
    folder.Write("Outside", std::string(good.begin(), good.end()));

    ASSERT_EQ(Load("Good"), 0u);
    ASSERT_EQ(app->soundListSize, good.size());
    struct Case {
        const char* name;
        u32 code;
    };
    const Case cases[] = {
        {"Empty", 0x30074},   {"Short", 0x1000a},   {"Magic", 0x10009},  {"Kind", 0x10009},
        {"Version", 0x10008}, {"Missing", 0x30067}, {"../Outside", 0x10002}, {".", 0x10002},
        {"..", 0x10002},      {"a/b", 0x10002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.name), c.code);
        EXPECT_EQ(app->soundListSize, good.size());
        EXPECT_TRUE(app->soundListData);
    }
    // A NUL inside the name is no plain name either.
    app->soundListName.len = 3;
    std::memcpy(app->soundListName.text, "G\0d", 3);
    EXPECT_EQ(ErrorCodeOf([&] { LoadSoundList(app.get()); }), 0x10002u);
    // An empty name unloads; without a list nothing plays.
    EXPECT_EQ(Load(""), 0u);
    EXPECT_EQ(app->soundListData, nullptr);
    EXPECT_EQ(app->soundListSize, 0u);
    ZqwTestSound::Device device;
    EXPECT_FALSE(PlaySoundSlot(app.get(), 1));
    EXPECT_TRUE(device.players.empty());
}

TEST_F(SoundListTest, SlotChecksAndWhatThePlayerIsGiven) {
    const Bytes sound = SndBlock(tone, 8000);
    Bytes list = SoundList({{1, sound}, {2, sound}});
    const u32 second = UWire::GetU32(list.data() + 184 + 8);
    // Slot 3 inside the header, slot 4 past the end, slot 5 with data running past the end, slot 6 a
    // sound shorter than its header, slot 7 a header that ends with the file, slot 47 the last one.
    UWire::PutU32(list.data() + 184 + 4 * 3, 100);
    UWire::PutU32(list.data() + 184 + 4 * 4, u32(list.size()) + 10);
    UWire::PutU32(list.data() + 184 + 4 * 47, 376);
    Bytes tiny = sound;
    UWire::PutU32(tiny.data() + 20, 0);
    UWire::PutU16(tiny.data() + 40, 40);
    UWire::PutU32(list.data() + 184 + 4 * 6, u32(list.size()));
    list.insert(list.end(), tiny.begin(), tiny.begin() + 60);
    Bytes running = sound;   // the last block: its data claims one byte more than the file holds
    UWire::PutU32(running.data() + 20, u32(tone.size()) + 1);
    UWire::PutU32(list.data() + 184 + 4 * 5, u32(list.size()));
    list.insert(list.end(), running.begin(), running.end());
    UWire::PutU32(list.data() + 184 + 4 * 7, u32(list.size()) - 48);   // offset + 48 is the size: no room
    Put("List", list);
    ASSERT_EQ(Load("List"), 0u);

    ZqwTestSound::Device device;
    app->soundVolume = 3000;
    struct Case {
        u32 slot;
        bool plays;
    };
    const Case cases[] = {{1, true},  {2, true},  {3, false}, {4, false},  {5, false},  {6, false},
                          {7, false}, {0, false}, {8, false}, {47, true}, {48, false}, {1000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        const size_t before = device.players.size();
        EXPECT_EQ(PlaySoundSlot(app.get(), c.slot), c.plays);
        ASSERT_EQ(device.players.size(), before + (c.plays ? 1 : 0));
        if (!c.plays) continue;
        const ZqwTestSound::Played& p = *device.players.back();
        EXPECT_EQ(p.rate, 8000u);
        EXPECT_EQ(p.channels, 1u);
        EXPECT_EQ(p.bits, 16u);
        EXPECT_EQ(p.volume, 3000u);
        EXPECT_EQ(p.samples, tone);
    }
    EXPECT_EQ(second, 376 + sound.size());
    device.FinishPlaying();
    EXPECT_EQ(device.LivePlayers(), 0u);

    // Volume 0 is silence; a busy device and no device at all are contained.
    app->soundVolume = 0;
    EXPECT_FALSE(PlaySoundSlot(app.get(), 1));
    app->soundVolume = 4096;
    device.refuseNext = true;
    EXPECT_FALSE(PlaySoundSlot(app.get(), 1));
}

TEST_F(SoundListTest, WithoutASoundDeviceNothingRaises) {
    Put("List", SoundList({{1, SndBlock(tone, 8000)}}));
    ASSERT_EQ(Load("List"), 0u);
    EXPECT_EQ(ErrorCodeOf([&] { EXPECT_FALSE(PlaySoundSlot(app.get(), 1)); }), 0u);
}

}  // namespace
