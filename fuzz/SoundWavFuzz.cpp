// The Wav reader and the conversion behind it, on any bytes.
#include "fuzz/SoundFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzSoundFile(&USoundData::DecodeWav, data, size);
}
