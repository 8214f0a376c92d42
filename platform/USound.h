#pragma once
// Sound output and input. This platform has no sound devices: the lists are empty, players and
// recorders cannot be opened, and the alert sound is silent.
#include "core/Types.h"

// One entry of a device list (this platform's lists are always empty).
struct SSoundDevice {
    u32 id;
    SPString name;
};
struct SSoundPlayer;
struct SSoundRecorder;
using SoundPlayerProc = void (*)(void* context, SSoundPlayer* player);
using SoundRecorderProc = void (*)(void* context, SSoundRecorder* recorder);

namespace USound {
void Init();
void Beep();   // the alert sound after refused input
u32 GetBeepCount();   // beeps so far: the sound is silent here, the count shows refusals

const SSoundDevice* GetOutputDevices(u32 id, u32* count);   // null, *count = 0
bool IsOutputDeviceValid(u32 device);
SSoundPlayer* NewPlayer(SoundPlayerProc callback, void* context, u32 device, u32 channels, u32 rate,
                        u32 bits);                           // raises 0x10004
void DisposePlayer(SSoundPlayer** ref);                      // sets *ref to null
void QueuePlayerData(SSoundPlayer* player, const void* data, u32 length);   // the caller keeps data
void SetPlayerVolume(SSoundPlayer* player, u32 volume);
u32 GetPlayerVolume(SSoundPlayer* player);
bool IsPlaying(SSoundPlayer* player);

const SSoundDevice* GetInputDevices(u32 id, u32* count);    // null, *count = 0
bool IsInputDeviceValid(u32 device);
SSoundRecorder* NewRecorder(SoundRecorderProc callback, void* context, u32 device, u32 rate, u32 channels,
                            u32 latency, u32 bits);           // raises 0x10004
void DisposeRecorder(SSoundRecorder** ref);                  // sets *ref to null
void StartRecorder(SSoundRecorder* recorder);
void* ReadRecorder(SSoundRecorder* recorder, u32* length);
}  // namespace USound
