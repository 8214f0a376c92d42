#pragma once
// Sound as data: the "%SND" block (a header and signed PCM), WAV and AIFF import, playing, sample-rate
// conversion, gain, IMA ADPCM coding and the sound-device menus.
//
// "%SND", big-endian: "%SND", u16 version 1, u8 channels 1..32, u8 bits 8/16/24/32/48, u32 rate
// 1000..200000, u32 sample count (every channel's), u32 encoding (0 = PCM), u32 data length,
// 16 reserved, u16 header length, 4 reserved, u8 first text length, u8 second text length, the texts,
// zeros up to the header length (48 + texts rounded up to 8), then the samples: signed, interleaved,
// wide samples big-endian.
#include "core/Types.h"

struct SMenu;

// What an imported file's samples were, before conversion.
using SSoundFormatFlags = u32;
constexpr SSoundFormatFlags kSoundUnsigned8 = 0x1;     // 8-bit samples offset by 128
constexpr SSoundFormatFlags kSoundLittleEndian = 0x2;  // samples wider than 8 bits are little-endian
constexpr SSoundFormatFlags kSound8Bit = 0x4;
constexpr SSoundFormatFlags kSound16Bit = 0x8;
constexpr SSoundFormatFlags kSoundMono = 0x10;
constexpr SSoundFormatFlags kSoundStereo = 0x20;

struct SAdpcmState {
    i32 predicted;  // the last decoded sample
    i32 index;      // step index, 0..88
};

namespace USoundData {
constexpr u32 kMagic = FourCC("%SND");
constexpr u32 kHeaderSize = 48;
constexpr u32 kMinHeaderCapacity = 1024;
constexpr u32 kUnityGain = 4096;
constexpr u32 kMaxGain = 40960;

bool IsSoundData(const void* data, u32 size);  // at least 16 bytes, "%SND", version below 256
// Any out may be null. Raises for a short block (0x1000a), another magic (0x10009) or version (0x10008).
void ReadHeader(const void* data, u32 size, u32* channels, u32* rate, u32* bits, u32* sampleCount,
                u32* encoding, SPString* firstText, SPString* secondText);
// Replaces the two texts (each cut to 255 bytes); the block is rebuilt when their lengths change.
void SetTexts(u8** block, u32* size, const u8* first, u32 firstLength, const u8* second, u32 secondLength);

// Recognises WAV, AIFF or "%SND" and fills a "%SND" header (capacity at least 1024) describing the
// samples found at *dataOffset for *dataLength bytes; available bounds where the samples may lie.
// Returns the header length.
u32 DecodeFile(const void* data, u32 size, u32 available, u8* header, u32 headerCapacity, u32* dataOffset,
               u32* dataLength, u32* formatFlags);
u32 DecodeWav(const void* data, u32 size, u32 available, u8* header, u32 headerCapacity, u32* dataOffset,
              u32* dataLength, u32* formatFlags);
u32 DecodeAiff(const void* data, u32 size, u32 available, u8* header, u32 headerCapacity, u32* dataOffset,
               u32* dataLength, u32* formatFlags);
u32 DecodeSnd(const void* data, u32 size, u32 available, u8* header, u32 headerCapacity, u32* dataOffset,
              u32* dataLength, u32* formatFlags);
// A new "%SND" block of signed big-endian samples (freed by the caller with UMemory::Free).
u8* ConvertFile(const void* data, u32 size, u32 unused, u32* sizeOut);

// Checks the block, then plays it; this platform has no sound output and raises 0x10004.
void Play(const void* block, u32 size, u32 volume);
void PlayResource(u32 id);             // the "SOND" resource of that id
void PlaybackDone(void* player);       // the sound output's completion callback: disposes the player

// Linear-interpolating rate conversion; returns the bytes written. 16-bit samples are big-endian.
u32 Resample16(u8* dst, u32 dstBytes, u32 dstRate, const u8* src, u32 srcBytes, u32 srcRate);
u32 Resample8(u8* dst, u32 dstBytes, u32 dstRate, const u8* src, u32 srcBytes, u32 srcRate);
// Gain in 1/4096 (capped at 40960) on 8-bit or big-endian 16-bit samples; dst may equal src.
void ApplyGain(void* dst, const void* src, u32 byteCount, u32 bits, u32 gain);
u32 MulDivSaturated(u32 a, u32 b, u32 c);  // a × b / c in 64 bits; 0xFFFFFFFF when it does not fit

void ResetAdpcm(SAdpcmState* state);
inline u32 GetAdpcmEncodedSize(u32 samples) { return u32((u64(samples) + 1) / 2); }
inline u64 GetAdpcmDecodedSize(u32 bytes) { return u64(bytes) * 4; }
// Both encoders take count / 2 samples and write two codes a byte, the first in the high nibble.
u32 EncodeAdpcm16(SAdpcmState* state, const u8* src, u32 byteCount, u8* dst);  // big-endian samples
u32 EncodeAdpcm8(SAdpcmState* state, const u8* src, u32 count, u8* dst);       // signed bytes
// Two big-endian 16-bit samples per byte, the high nibble first; returns the bytes written.
u32 DecodeAdpcm(SAdpcmState* state, const u8* src, u32 byteCount, u8* dst);

// Fill a device menu; without devices it gets one disabled "(no devices)" item and answers false. The
// items go in through the menu operations of core/UMenuOps.h (none before the menu module installs them).
bool FillInputDeviceMenu(SMenu* menu);
bool FillOutputDeviceMenu(SMenu* menu);

}  // namespace USoundData
