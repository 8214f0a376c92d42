/*
 * Passes sound calls on to a table of device functions, or answers as a platform without sound
 * where a slot is empty. Device lists go through List and Listed, which turn a missing slot into
 * an empty list, while most operations on a handle go through Need, which raises an error.
 * Disposal and IsPlaying accept a missing slot or a null handle quietly. Replacing the table does
 * not touch open players or recorders, so they must be disposed of while their device is still
 * installed.
 */
#include "platform/USound.h"

#include "core/UError.h"

namespace {
constexpr u32 kTag = ModuleTag("S");

SSoundDeviceHooks gDevice = {};

[[noreturn]] void Unimplemented(u32 line) { UError::ThrowAt(ErrCode::Unimplemented, kTag, line); }

const SSoundDevice* NoDevices(u32* count) {
    if (count) *count = 0;
    return nullptr;
}

// Makes pointer and count agree: a null list counts as 0, and a count of 0 returns null.
const SSoundDevice* List(const SSoundDevice* (*get)(u32*), u32* count) {
    if (!get) return NoDevices(count);
    u32 n = 0;
    const SSoundDevice* devices = get(&n);
    if (!devices) n = 0;
    if (count) *count = n;
    return n ? devices : nullptr;
}

bool Listed(const SSoundDevice* (*get)(u32*), u32 device) {
    u32 n = 0;
    const SSoundDevice* devices = List(get, &n);
    for (u32 i = 0; i < n; ++i)
        if (devices[i].id == device) return true;
    return false;
}

// A device's operation on a handle: the slot with a live handle, else this platform's answer.
template <class Slot>
Slot Need(Slot slot, const void* handle, u32 line) {
    // The slot is tested first, so without a device even a null handle raises Unimplemented rather
    // than InvalidValue.
    if (!slot) Unimplemented(line);
    if (!handle) UError::ThrowAt(ErrCode::InvalidValue, kTag, line);
    return slot;
}
}  // namespace

namespace USound {

void Init() {}
namespace {
u32 gBeeps = 0;
}

void Beep() { ++gBeeps; }
u32 GetBeepCount() { return gBeeps; }

void SetDeviceHooks(const SSoundDeviceHooks* hooks) { gDevice = hooks ? *hooks : SSoundDeviceHooks{}; }

// The unnamed id has no effect on the list.
const SSoundDevice* GetOutputDevices(u32, u32* count) { return List(gDevice.GetOutputDevices, count); }
bool IsOutputDeviceValid(u32 device) { return Listed(gDevice.GetOutputDevices, device); }

SSoundPlayer* NewPlayer(SoundPlayerProc callback, void* context, u32 device, u32 channels, u32 rate, u32 bits) {
    if (!gDevice.NewPlayer) Unimplemented(__LINE__);
    SSoundPlayer* player = gDevice.NewPlayer(callback, context, device, channels, rate, bits);
    // A device that returns no player is reported the same way as having no device.
    if (!player) Unimplemented(__LINE__);
    return player;
}

void DisposePlayer(SSoundPlayer** ref) {
    if (!ref) return;
    // The caller's pointer is cleared before the device runs, so code called during disposal
    // already finds null there.
    SSoundPlayer* player = *ref;
    *ref = nullptr;
    if (player && gDevice.DisposePlayer) gDevice.DisposePlayer(player);
}

void QueuePlayerData(SSoundPlayer* player, const void* data, u32 length) {
    // Null data is passed with length 0, whatever the caller gave.
    Need(gDevice.QueuePlayerData, player, __LINE__)(player, data, data ? length : 0);
}
void SetPlayerVolume(SSoundPlayer* player, u32 volume) { Need(gDevice.SetPlayerVolume, player, __LINE__)(player, volume); }
u32 GetPlayerVolume(SSoundPlayer* player) { return Need(gDevice.GetPlayerVolume, player, __LINE__)(player); }
// Answers false instead of raising, so it can be asked without a player or device.
bool IsPlaying(SSoundPlayer* player) { return player && gDevice.IsPlaying && gDevice.IsPlaying(player); }

const SSoundDevice* GetInputDevices(u32, u32* count) { return List(gDevice.GetInputDevices, count); }
bool IsInputDeviceValid(u32 device) { return Listed(gDevice.GetInputDevices, device); }

// Rate comes before channels here, the reverse of NewPlayer.
SSoundRecorder* NewRecorder(SoundRecorderProc callback, void* context, u32 device, u32 rate, u32 channels,
                            u32 latency, u32 bits) {
    if (!gDevice.NewRecorder) Unimplemented(__LINE__);
    SSoundRecorder* recorder = gDevice.NewRecorder(callback, context, device, rate, channels, latency, bits);
    if (!recorder) Unimplemented(__LINE__);
    return recorder;
}

void DisposeRecorder(SSoundRecorder** ref) {
    if (!ref) return;
    SSoundRecorder* recorder = *ref;
    *ref = nullptr;
    if (recorder && gDevice.DisposeRecorder) gDevice.DisposeRecorder(recorder);
}

void StartRecorder(SSoundRecorder* recorder) { Need(gDevice.StartRecorder, recorder, __LINE__)(recorder); }

void* ReadRecorder(SSoundRecorder* recorder, u32* length) {
    if (length) *length = 0;
    u32 n = 0;
    void* data = Need(gDevice.ReadRecorder, recorder, __LINE__)(recorder, &n);
    // The count is passed on only along with a buffer, so null comes with 0.
    if (length && data) *length = n;
    return data;
}

}  // namespace USound
