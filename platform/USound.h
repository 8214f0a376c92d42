#pragma once
// Sound output and input. This platform has no sound devices: the lists are empty, players and
// recorders cannot be opened (0x10004), and the alert sound is silent. A test program may install
// a device of its own (SetDeviceHooks) that records what is played and feeds what is recorded.
#include "core/Types.h"

// One entry of a device list (this platform's lists are always empty).
struct SSoundDevice {
    u32 id;
    SPString name;
};
struct SSoundPlayer;
struct SSoundRecorder;
// A player calls back when its queued samples have all been played (it wants more, or is done);
// a recorder calls back when a captured buffer is ready for ReadRecorder.
using SoundPlayerProc = void (*)(void* context, SSoundPlayer* player);
using SoundRecorderProc = void (*)(void* context, SSoundRecorder* recorder);

// A sound device of a test program's own. Every operation of USound goes to its slot; a null slot
// behaves as this platform does without a device. Players and recorders are the device's own
// records; it disposes what is left before it is taken away.
struct SSoundDeviceHooks {
    const SSoundDevice* (*GetOutputDevices)(u32* count);
    const SSoundDevice* (*GetInputDevices)(u32* count);
    SSoundPlayer* (*NewPlayer)(SoundPlayerProc callback, void* context, u32 device, u32 channels, u32 rate, u32 bits);
    void (*DisposePlayer)(SSoundPlayer* player);
    void (*QueuePlayerData)(SSoundPlayer* player, const void* data, u32 length);   // copies the data
    void (*SetPlayerVolume)(SSoundPlayer* player, u32 volume);
    u32 (*GetPlayerVolume)(SSoundPlayer* player);
    bool (*IsPlaying)(SSoundPlayer* player);
    SSoundRecorder* (*NewRecorder)(SoundRecorderProc callback, void* context, u32 device, u32 rate, u32 channels,
                                   u32 latency, u32 bits);
    void (*DisposeRecorder)(SSoundRecorder* recorder);
    void (*StartRecorder)(SSoundRecorder* recorder);
    void* (*ReadRecorder)(SSoundRecorder* recorder, u32* length);
};

namespace USound {
void Init();
void Beep();   // the alert sound after refused input
u32 GetBeepCount();   // beeps so far: the sound is silent here, the count shows refusals

// Test programs only: the record is copied; null takes the device away (the default: none).
void SetDeviceHooks(const SSoundDeviceHooks* hooks);

const SSoundDevice* GetOutputDevices(u32 id, u32* count);   // without a device: null, *count = 0
bool IsOutputDeviceValid(u32 device);                       // one of the listed ids
SSoundPlayer* NewPlayer(SoundPlayerProc callback, void* context, u32 device, u32 channels, u32 rate,
                        u32 bits);                           // without a device: raises 0x10004
void DisposePlayer(SSoundPlayer** ref);                      // sets *ref to null
// The caller keeps data. A null player raises 0x10002 with a device, 0x10004 without.
void QueuePlayerData(SSoundPlayer* player, const void* data, u32 length);
void SetPlayerVolume(SSoundPlayer* player, u32 volume);     // 0x1000 is 100 %
u32 GetPlayerVolume(SSoundPlayer* player);
bool IsPlaying(SSoundPlayer* player);

const SSoundDevice* GetInputDevices(u32 id, u32* count);    // without a device: null, *count = 0
bool IsInputDeviceValid(u32 device);
SSoundRecorder* NewRecorder(SoundRecorderProc callback, void* context, u32 device, u32 rate, u32 channels,
                            u32 latency, u32 bits);           // without a device: raises 0x10004
void DisposeRecorder(SSoundRecorder** ref);                  // sets *ref to null
void StartRecorder(SSoundRecorder* recorder);
// The captured buffer the last callback announced: the recorder's bytes, valid until the next
// callback or disposal; null and 0 when there is none.
void* ReadRecorder(SSoundRecorder* recorder, u32* length);
}  // namespace USound
