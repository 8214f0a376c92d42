#pragma once
// Sound lists: the chosen file of "Sound Lists", whose 48 slots are the event sounds.
#include "core/Types.h"

struct SClientApp;

void LoadSoundList(SClientApp* app);
// Plays the slot's sound at the application's volume; false when nothing played (no list, no
// sound in the slot, volume 0), so that callers may beep instead.
bool PlaySoundSlot(SClientApp* app, u32 slot);
