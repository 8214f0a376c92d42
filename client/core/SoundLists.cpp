#include "client/core/SoundLists.h"

// stand-ins until the sound lists exist: no list is loaded, no sound plays.
void LoadSoundList(SClientApp*) {}
bool PlaySoundSlot(SClientApp*, u32) { return false; }
