#include "platform/USound.h"

#include <gtest/gtest.h>

#include <string>

#include "core/UError.h"

namespace {

void ExpectUnimplemented(void (*call)()) {
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const SError& e) {
        EXPECT_EQ(e.code, ErrCode::Unimplemented);
        EXPECT_EQ(e.tag, ModuleTag("S"));
        u8 text[256];
        u32 n = UError::FormatMessage(&e, 0, text, sizeof text);
        EXPECT_NE(std::string(reinterpret_cast<char*>(text), n).find("Operation is unimplemented."),
                  std::string::npos);
    }
}

TEST(Sound, NoDevicesAndSilentAlert) {
    USound::Init();
    USound::Beep();
    u32 count = 99;
    EXPECT_EQ(USound::GetOutputDevices(0, &count), nullptr);
    EXPECT_EQ(count, 0u);
    count = 99;
    EXPECT_EQ(USound::GetInputDevices(0, &count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(USound::GetOutputDevices(0, nullptr), nullptr);
    EXPECT_FALSE(USound::IsOutputDeviceValid(0));
    EXPECT_FALSE(USound::IsInputDeviceValid(1));
    EXPECT_FALSE(USound::IsPlaying(nullptr));
}

TEST(Sound, PlayersAndRecordersCannotOpen) {
    ExpectUnimplemented([] { USound::NewPlayer(nullptr, nullptr, 0, 1, 22050, 16); });
    ExpectUnimplemented([] { USound::NewRecorder(nullptr, nullptr, 0, 8000, 1, 100, 16); });
    ExpectUnimplemented([] { USound::QueuePlayerData(nullptr, "x", 1); });
    ExpectUnimplemented([] { USound::SetPlayerVolume(nullptr, 0x1000); });
    ExpectUnimplemented([] { USound::GetPlayerVolume(nullptr); });
    ExpectUnimplemented([] { USound::StartRecorder(nullptr); });
    ExpectUnimplemented([] {
        u32 length;
        USound::ReadRecorder(nullptr, &length);
    });
    int something;
    auto* player = reinterpret_cast<SSoundPlayer*>(&something);
    auto* recorder = reinterpret_cast<SSoundRecorder*>(&something);
    USound::DisposePlayer(&player);
    USound::DisposeRecorder(&recorder);
    EXPECT_EQ(player, nullptr);
    EXPECT_EQ(recorder, nullptr);
    USound::DisposePlayer(nullptr);
}

}  // namespace
