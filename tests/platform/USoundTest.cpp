/*
 * Checks the sound interface in two states: with no device, where device lists are empty and
 * player and recorder calls raise an unimplemented error, and with a test device, where the same
 * calls work. The device is a local object whose lifetime sets the state, so the last test builds
 * it in an inner block and checks the empty answers again after that block. Playback and recording
 * move only when the test asks the device to finish or deliver, which makes the callbacks run at
 * known points.
 */
#include "platform/USound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/UError.h"
#include "ErrorCode.h"
#include "support/TestSoundDevice.h"

namespace {

// Takes a plain function pointer, so a lambda passed here cannot capture anything. Only SError is
// caught; an exception of another type would escape to the test framework. The message is searched
// within the n bytes reported by FormatMessage, so the check doesn't rely on a terminator.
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
    // Starts nonzero so that the later zero proves the call wrote the count.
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
    // The handles only need to be non-null here: the address of an int stands in for a player and
    // a recorder, and the checks are that disposing clears the caller's pointer.
    int something;
    auto* player = reinterpret_cast<SSoundPlayer*>(&something);
    auto* recorder = reinterpret_cast<SSoundRecorder*>(&something);
    USound::DisposePlayer(&player);
    USound::DisposeRecorder(&recorder);
    EXPECT_EQ(player, nullptr);
    EXPECT_EQ(recorder, nullptr);
    USound::DisposePlayer(nullptr);
}

// A test program's device takes every operation: lists, players that keep a copy of what they are
// given, recorders that hand out what was fed; taken away, the platform's answers come back.
TEST(Sound, ATestDeviceTakesEveryOperation) {
    {
        ZqwTestSound::Device device;
        u32 count = 0;
        const SSoundDevice* out = USound::GetOutputDevices(0, &count);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(out[0].id, ZqwTestSound::kOutputDevice);
        EXPECT_TRUE(USound::IsOutputDeviceValid(ZqwTestSound::kOutputDevice));
        EXPECT_FALSE(USound::IsOutputDeviceValid(ZqwTestSound::kInputDevice));
        EXPECT_TRUE(USound::IsInputDeviceValid(ZqwTestSound::kInputDevice));

        // Static because the callback can't capture locals; reset separately because a static
        // initializer runs once even if the test is repeated in one process.
        static int finished = 0;
        finished = 0;
        // The context is the address of count, which still holds 1, so one completion raises
        // finished from 0 to 1. Changing count before FinishPlaying would change that result.
        SSoundPlayer* player = USound::NewPlayer([](void* context, SSoundPlayer*) { finished += *static_cast<int*>(context); },
                                                 &count, ZqwTestSound::kOutputDevice, 2, 22050, 16);
        u8 samples[] = {1, 2, 3, 4};
        USound::QueuePlayerData(player, samples, sizeof samples);
        samples[0] = 9;                                  // the caller keeps its buffer
        USound::SetPlayerVolume(player, 0x2000);
        EXPECT_EQ(USound::GetPlayerVolume(player), 0x2000u);
        EXPECT_TRUE(USound::IsPlaying(player));
        // Fetched while the handle is valid, since DisposePlayer nulls it; the record is read
        // again afterwards to see its disposed flag.
        ZqwTestSound::Played* played = ZqwTestSound::Device::Of(player);
        EXPECT_EQ(played->samples, (std::vector<u8>{1, 2, 3, 4}));
        EXPECT_EQ(played->channels, 2u);
        EXPECT_EQ(played->rate, 22050u);
        EXPECT_EQ(played->bits, 16u);
        EXPECT_EQ(device.FinishPlaying(), 1u);
        EXPECT_EQ(finished, 1);
        EXPECT_FALSE(USound::IsPlaying(player));
        EXPECT_EQ(device.FinishPlaying(), 0u);           // nothing queued since
        EXPECT_EQ(ErrorCodeOf([] { USound::QueuePlayerData(nullptr, "x", 1); }), ErrCode::InvalidValue);
        USound::DisposePlayer(&player);
        EXPECT_EQ(player, nullptr);
        EXPECT_TRUE(played->disposed);

        device.feed = {10, 20, 30, 40, 50};
        static u32 heard = 0;
        heard = 0;
        SSoundRecorder* recorder = USound::NewRecorder(
            [](void*, SSoundRecorder* r) {
                u32 n = 0;
                const u8* b = static_cast<const u8*>(USound::ReadRecorder(r, &n));
                // Packs bytes as base-100 digits, so order and loss both show: 10 then 20 gives 10
                // * 100 + 20 = 1020. All five bytes give 1020304050, which still fits in 32 bits.
                for (u32 i = 0; i < n; ++i) heard = heard * 100 + b[i];
            },
            nullptr, ZqwTestSound::kInputDevice, 8000, 1, 100, 16);
        EXPECT_EQ(device.DeliverRecorded(2), 0u);        // not started yet
        USound::StartRecorder(recorder);
        EXPECT_EQ(device.DeliverRecorded(2), 1u);
        EXPECT_EQ(heard, 1020u);
        EXPECT_EQ(device.DeliverRecorded(2), 1u);
        EXPECT_EQ(device.DeliverRecorded(2), 1u);        // the feed's last byte
        EXPECT_EQ(heard, 1020304050u);
        EXPECT_EQ(device.DeliverRecorded(2), 0u);
        USound::DisposeRecorder(&recorder);
        EXPECT_EQ(recorder, nullptr);
        // A refused open reports the same code as having no device at all, even though one is
        // present.
        device.refuseNext = true;
        EXPECT_EQ(ErrorCodeOf([] { USound::NewPlayer(nullptr, nullptr, 1, 1, 8000, 8); }), ErrCode::Unimplemented);
    }
    u32 count = 7;
    EXPECT_EQ(USound::GetOutputDevices(0, &count), nullptr);
    EXPECT_EQ(count, 0u);
    ExpectUnimplemented([] { USound::NewPlayer(nullptr, nullptr, 1, 1, 22050, 16); });
}

}  // namespace
