#include "platform/USound.h"

#include "core/UError.h"

namespace {
constexpr u32 kTag = ModuleTag("S");

[[noreturn]] void Unimplemented(u32 line) { UError::ThrowAt(ErrCode::Unimplemented, kTag, line); }

const SSoundDevice* NoDevices(u32* count) {
    if (count) *count = 0;
    return nullptr;
}
}  // namespace

namespace USound {

void Init() {}
namespace {
u32 gBeeps = 0;
}

void Beep() { ++gBeeps; }
u32 GetBeepCount() { return gBeeps; }

const SSoundDevice* GetOutputDevices(u32, u32* count) { return NoDevices(count); }
bool IsOutputDeviceValid(u32) { return false; }
SSoundPlayer* NewPlayer(SoundPlayerProc, void*, u32, u32, u32, u32) { Unimplemented(__LINE__); }
void DisposePlayer(SSoundPlayer** ref) {
    if (ref) *ref = nullptr;
}
void QueuePlayerData(SSoundPlayer*, const void*, u32) { Unimplemented(__LINE__); }
void SetPlayerVolume(SSoundPlayer*, u32) { Unimplemented(__LINE__); }
u32 GetPlayerVolume(SSoundPlayer*) { Unimplemented(__LINE__); }
bool IsPlaying(SSoundPlayer*) { return false; }

const SSoundDevice* GetInputDevices(u32, u32* count) { return NoDevices(count); }
bool IsInputDeviceValid(u32) { return false; }
SSoundRecorder* NewRecorder(SoundRecorderProc, void*, u32, u32, u32, u32, u32) { Unimplemented(__LINE__); }
void DisposeRecorder(SSoundRecorder** ref) {
    if (ref) *ref = nullptr;
}
void StartRecorder(SSoundRecorder*) { Unimplemented(__LINE__); }
void* ReadRecorder(SSoundRecorder*, u32*) { Unimplemented(__LINE__); }

}  // namespace USound
