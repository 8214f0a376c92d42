/*
 * Turns sound files into one block format, plays such blocks, and converts raw samples. The
 * decoders check a WAV, AIFF or "%SND" input, report where its samples lie and how they are
 * stored, and write a fresh header through WriteHeader; ConvertFile then joins that header to the
 * samples, reordered or re-signed as the format flags demand. Play takes such a block and hands
 * its player on to PlaybackDone for disposal. Resampling, gain and ADPCM work on bare sample
 * buffers without a header. The ADPCM state is the caller's and carries over from one call to the
 * next, so calls must follow stream order.
 */
#include "graphics/USoundData.h"

#include <cstring>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UMenuOps.h"
#include "core/UResource.h"
#include "core/UWire.h"
#include "platform/USound.h"

namespace {
constexpr u32 kTag = ModuleTag("SP");
constexpr u32 kMenuItemDisabled = 0x40000;

// The line is a parameter because __LINE__ written here would name this function rather than the
// check that failed.
[[noreturn]] void Raise(u32 code, u32 line) { UError::ThrowAt(code, kTag, line); }



u16 LE16(const u8* p) { return u16(p[0] | (p[1] << 8)); }
u32 LE32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }

// Every accepted width is a multiple of 8 and not zero, so the later divisions by bits / 8 are
// exact and cannot divide by zero.
bool ValidBits(u32 bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32 || bits == 48; }
bool ValidChannels(u32 channels) { return channels >= 1 && channels <= 32; }
bool ValidRate(u32 rate) { return rate >= 1000 && rate <= 200000; }

// Three or more channels set neither flag, so a caller must read the channel count from the header
// in that case.
u32 ChannelFlags(u32 channels) { return channels == 1 ? kSoundMono : channels == 2 ? kSoundStereo : 0; }
u32 SizeFlags(u32 bits) { return bits == 8 ? kSound8Bit : bits == 16 ? kSound16Bit : 0; }

// The minimum of 1024 bytes covers the largest header: 48 + 255 + 255 = 558, rounded up to 560.
void NeedCapacity(const u8* header, u32 capacity, u32 line) {
    if (!header || capacity < USoundData::kMinHeaderCapacity) Raise(ErrCode::InvalidValue, line);
}

// Adding 7 and clearing the low three bits rounds up to a multiple of 8: texts of 3 and 2 bytes
// give 53, then 60, then 56. With texts of at most 255 bytes the result also fits the 16-bit
// header field.
u32 HeaderLength(u32 firstLength, u32 secondLength) { return (USoundData::kHeaderSize + firstLength + secondLength + 7) & ~7u; }

// The values that vary between headers. The text pointers are borrowed, and may be null when their
// lengths are 0, as for WAV and AIFF.
struct SSoundFields {
    u32 channels, bits, rate, sampleCount, encoding, dataLength;
    const u8* first;
    const u8* second;
    u32 firstLength, secondLength;
};

// Writes a complete "%SND" header and returns its length.
u32 WriteHeader(u8* header, u32 capacity, const SSoundFields& f) {
    u32 length = HeaderLength(f.firstLength, f.secondLength);
    // The order of the writes fixes the offsets that the readers use directly: channels at 6, bits
    // at 7, data length at 20, header length at 40 and the text lengths at 46 and 47. Moving or
    // resizing one field means changing those readers too.
    UWire::Writer out(header, capacity, kTag);
    out.U32(USoundData::kMagic);
    out.U16(1);
    out.U8(u8(f.channels));
    out.U8(u8(f.bits));
    out.U32(f.rate);
    out.U32(f.sampleCount);
    out.U32(f.encoding);
    out.U32(f.dataLength);
    out.Zeros(16);
    out.U16(u16(length));
    out.Zeros(4);
    out.U8(u8(f.firstLength));
    out.U8(u8(f.secondLength));
    out.Bytes(f.first, f.firstLength);
    out.Bytes(f.second, f.secondLength);
    // Pads with 0 to 7 zeros, so the samples start exactly at the header length stored above.
    out.Zeros(length - out.Length());
    return length;
}

// One chunk of a RIFF or IFF file.
struct SChunk {
    u32 id;
    u64 body;    // offset of the body in the file
    u64 length;  // cut to the end of the chunks
};

// Walks the chunks from offset 12 to end; bodies are padded to even lengths. All in 64 bits, so a
// length near 4 GiB cannot wrap back into the file.
template <class Visit>
void WalkChunks(const u8* data, u64 end, bool littleEndian, Visit visit) {
    // The first 12 bytes are the container's id, its size and its form type, which the decoders
    // have checked already.
    u64 at = 12;
    // A chunk header is read only when at least one byte follows it, so an empty chunk at the very
    // end is not visited. The caller must keep end within the buffer, since this is the only bound
    // on the reads.
    while (at + 8 < end) {
        UWire::Reader in(data + at, 8, kTag);
        u32 id = in.U32();
        const u8* len = in.Bytes(4);
        u64 length = littleEndian ? LE32(len) : UWire::GetU32(len);
        u64 body = at + 8;
        // A chunk that claims more than the file holds is shortened, not rejected, so a truncated
        // file still yields the samples it has.
        if (length > end - body) length = end - body;
        if (!visit(SChunk{id, body, length})) return;
        // An odd body is followed by one pad byte that its length does not count: a body at 20 of
        // length 5 puts the next chunk at 26. Each step moves at least 8 bytes on, so the walk
        // ends.
        at = body + length + (length & 1);
    }
}

// The sample run within the bytes available: the offset is cut to them, then the length.
void CutToAvailable(u64 offset, u64 length, u32 available, u32* dataOffset, u32* dataLength) {
    // The offset must be cut first, or the subtraction below could wrap. With 544 bytes available,
    // offset 44 and length 1000 become 44 and 500; an offset past the end becomes length 0, which
    // the callers test for.
    if (offset > available) offset = available;
    if (length > available - offset) length = available - offset;
    *dataOffset = u32(offset);
    *dataLength = u32(length);
}

void SetOut(u32* out, u32 value) {
    if (out) *out = value;
}
}  // namespace

namespace USoundData {

bool IsSoundData(const void* data, u32 size) {
    if (!data || size < 16) return false;
    const u8* p = static_cast<const u8*>(data);
    // Accepts versions that the readers refuse, so DecodeFile passes such a block to DecodeSnd and
    // the error is BadVersion rather than BadFormat.
    return UWire::GetU32(p) == kMagic && UWire::GetU16(p + 4) < 256;
}

namespace {
// The checks that every reader of a block makes: size, magic, version.
void CheckBlock(const void* data, u32 size, u32 shortLine) {
    // The size test comes first because the reads below need the bytes. The caller's line is
    // reported for it, while the other two checks report their own.
    if (!data || size < kHeaderSize) Raise(ErrCode::Corrupt, shortLine);
    const u8* p = static_cast<const u8*>(data);
    if (UWire::GetU32(p) != kMagic) Raise(ErrCode::BadFormat, __LINE__);
    if (UWire::GetU16(p + 4) != 1) Raise(ErrCode::BadVersion, __LINE__);
}

// The texts' lengths, or 0 and 0 when they do not fit the block.
void TextLengths(const u8* p, u32 size, u32* first, u32* second) {
    *first = p[46];
    *second = p[47];
    // The caller must have made sure of the 48 header bytes, since the two lengths are read before
    // this test.
    if (u64(kHeaderSize) + *first + *second > size) *first = *second = 0;
}

// The length always comes from one header byte, so it fits the length byte. No terminator is
// added.
void CopyText(SPString* out, const u8* text, u32 length) {
    if (!out) return;
    out->len = u8(length);
    if (length) std::memcpy(out->text, text, length);
}
}  // namespace

// Channels, bits, rate and the rest are returned as stored, without range checks; only the size,
// magic and version are verified. The decoders do check the ranges.
void ReadHeader(const void* data, u32 size, u32* channels, u32* rate, u32* bits, u32* sampleCount, u32* encoding,
                SPString* firstText, SPString* secondText) {
    CheckBlock(data, size, __LINE__);
    const u8* p = static_cast<const u8*>(data);
    SetOut(channels, p[6]);
    SetOut(bits, p[7]);
    SetOut(rate, UWire::GetU32(p + 8));
    SetOut(sampleCount, UWire::GetU32(p + 12));
    SetOut(encoding, UWire::GetU32(p + 16));
    u32 l1, l2;
    TextLengths(p, size, &l1, &l2);
    CopyText(firstText, p + kHeaderSize, l1);
    CopyText(secondText, p + kHeaderSize + l1, l2);
}

void SetTexts(u8** block, u32* size, const u8* first, u32 firstLength, const u8* second, u32 secondLength) {
    if (!block || !size) Raise(ErrCode::InvalidValue, __LINE__);
    CheckBlock(*block, *size, __LINE__);
    if (firstLength > 255) firstLength = 255;
    if (secondLength > 255) secondLength = 255;
    if ((firstLength && !first) || (secondLength && !second)) Raise(ErrCode::InvalidValue, __LINE__);
    u8* p = *block;
    u32 oldHeader = UWire::GetU16(p + 40);
    // Keeps the sample size computed below from wrapping when the stored header length exceeds the
    // block.
    if (oldHeader > *size) oldHeader = *size;
    // With both lengths unchanged the texts are overwritten in place, and block and size keep
    // their values. A stored header longer than needed is kept too, as the samples need not move.
    if (p[46] == firstLength && p[47] == secondLength && HeaderLength(firstLength, secondLength) <= oldHeader) {
        if (firstLength) std::memmove(p + kHeaderSize, first, firstLength);
        if (secondLength) std::memmove(p + kHeaderSize + firstLength, second, secondLength);
        return;
    }
    u32 header = HeaderLength(firstLength, secondLength);
    u32 samples = *size - oldHeader;
    if (u64(header) + samples > 0xFFFFFFFFu) Raise(ErrCode::LimitExceeded, __LINE__);
    u32 newSize = header + samples;
    u8* fresh = static_cast<u8*>(UMemory::Alloc(newSize));
    // The fixed fields carry over, including the data length, which stays right because the sample
    // bytes do not change; only the header length and the text lengths are patched.
    std::memcpy(fresh, p, kHeaderSize);
    UWire::PutU16(fresh + 40, u16(header));
    fresh[46] = u8(firstLength);
    fresh[47] = u8(secondLength);
    if (firstLength) std::memcpy(fresh + kHeaderSize, first, firstLength);
    if (secondLength) std::memcpy(fresh + kHeaderSize + firstLength, second, secondLength);
    std::memset(fresh + kHeaderSize + firstLength + secondLength, 0, header - kHeaderSize - firstLength - secondLength);
    if (samples) std::memcpy(fresh + header, p + oldHeader, samples);
    // The old block must live until here: the samples were copied from it, and the new texts may
    // point into it as well.
    UMemory::Free(block);
    *block = fresh;
    *size = newSize;
}

u32 DecodeWav(const void* data, u32 size, u32 available, u8* header, u32 headerCapacity, u32* dataOffset,
              u32* dataLength, u32* formatFlags) {
    NeedCapacity(header, headerCapacity, __LINE__);
    if (!data || size < 12) Raise(ErrCode::Corrupt, __LINE__);
    const u8* p = static_cast<const u8*>(data);
    if (UWire::GetU32(p) != FourCC("RIFF") || UWire::GetU32(p + 8) != FourCC("WAVE"))
        Raise(ErrCode::BadFormat, __LINE__);
    // The stored size leaves out the first 8 bytes, hence the 8, added in 64 bits so that a size
    // near 4 GiB cannot wrap. The buffer's size wins when it is smaller.
    u64 end = u64(LE32(p + 4)) + 8;
    if (end > size) end = size;

    bool haveFormat = false, haveData = false;
    u32 channels = 0, rate = 0, bits = 0, offset = 0, length = 0;
    // The two chunks may come in either order, and the first of each kind counts.
    WalkChunks(p, end, true, [&](const SChunk& c) {
        if (c.id == FourCC("fmt ") && !haveFormat) {
            // The fields read below end at byte 16 of the body, so a shorter chunk would mean
            // reading past it.
            if (c.length < 16) Raise(ErrCode::Corrupt, __LINE__);
            const u8* f = p + c.body;
            // Format tag 1 is plain integer PCM; other tags, the extensible one among them, are
            // refused.
            if (LE16(f) != 1) Raise(ErrCode::BadFormat, __LINE__);
            channels = LE16(f + 2);
            rate = LE32(f + 4);
            bits = LE16(f + 14);
            if (!ValidChannels(channels) || !ValidRate(rate)) Raise(ErrCode::Corrupt, __LINE__);
            if (!ValidBits(bits)) Raise(ErrCode::BadFormat, __LINE__);
            haveFormat = true;
        } else if (c.id == FourCC("data") && !haveData) {
            CutToAvailable(c.body, c.length, available, &offset, &length);
            haveData = true;
        }
        // Stops the walk once both chunks are known, so whatever follows them is not examined.
        return !(haveFormat && haveData);
    });
    if (!haveFormat || !haveData || length == 0) Raise(ErrCode::Corrupt, __LINE__);

    SetOut(dataOffset, offset);
    SetOut(dataLength, length);
    // Every WAV sample wider than a byte is little-endian, and 8-bit ones are unsigned.
    SetOut(formatFlags, (bits == 8 ? kSoundUnsigned8 : kSoundLittleEndian) | SizeFlags(bits) | ChannelFlags(channels));
    // The count covers all channels together: 4000 bytes of 16-bit stereo give 2000 samples, which
    // is 1000 per channel.
    return WriteHeader(header, headerCapacity,
                       SSoundFields{channels, bits, rate, length / (bits / 8), 0, length, nullptr, nullptr, 0, 0});
}

u32 DecodeAiff(const void* data, u32 size, u32 available, u8* header, u32 headerCapacity, u32* dataOffset,
               u32* dataLength, u32* formatFlags) {
    NeedCapacity(header, headerCapacity, __LINE__);
    if (!data || size < 12) Raise(ErrCode::Corrupt, __LINE__);
    const u8* p = static_cast<const u8*>(data);
    if (UWire::GetU32(p) != FourCC("FORM") || UWire::GetU32(p + 8) != FourCC("AIFF"))
        Raise(ErrCode::BadFormat, __LINE__);
    u64 end = u64(UWire::GetU32(p + 4)) + 8;
    if (end > size) end = size;

    bool haveCommon = false, haveSound = false;
    u32 channels = 0, rate = 0, bits = 0, offset = 0, length = 0;
    WalkChunks(p, end, false, [&](const SChunk& c) {
        if (c.id == FourCC("COMM") && !haveCommon) {
            // The 18 bytes are channels (2), frame count (4), bits (2) and rate (10). The frame
            // count is not used, because the sample count is derived from the bytes actually
            // found.
            if (c.length < 18) Raise(ErrCode::Corrupt, __LINE__);
            const u8* f = p + c.body;
            channels = UWire::GetU16(f);
            bits = UWire::GetU16(f + 6);
            if (!ValidChannels(channels)) Raise(ErrCode::Corrupt, __LINE__);
            if (!ValidBits(bits)) Raise(ErrCode::BadFormat, __LINE__);
            // The rate is an 80-bit extended number; the top 32 mantissa bits are enough for
            // rates up to 200000. An exponent past 30 would need a negative shift: such a rate is
            // out of range anyway.
            u32 exponent = f[9], mantissa = UWire::GetU32(f + 10);
            if (exponent > 30) Raise(ErrCode::Corrupt, __LINE__);
            // For 44100 Hz f[9] is 14 and the mantissa 0xAC440000, so the shift is 16 and the
            // value 0xAC44, which is 44100.
            u32 shift = 30 - exponent;
            u64 value = u64(mantissa) >> shift;
            // Rounds to the nearest whole rate by the last bit shifted out: 22254.545 Hz becomes
            // 22255. A shift of 0 drops no bits, and testing one would need a negative shift.
            if (shift > 0 && ((mantissa >> (shift - 1)) & 1)) ++value;
            if (value > 200000 || !ValidRate(u32(value))) Raise(ErrCode::Corrupt, __LINE__);
            rate = u32(value);
            haveCommon = true;
        } else if (c.id == FourCC("SSND") && !haveSound) {
            if (c.length < 8) Raise(ErrCode::Corrupt, __LINE__);
            // The body starts with an offset and a block size of 4 bytes each; the offset counts
            // the bytes between them and the first sample. One that passes the chunk's end is cut,
            // leaves no samples and ends as Corrupt below.
            u64 skip = u64(8) + UWire::GetU32(p + c.body);
            if (skip > c.length) skip = c.length;
            CutToAvailable(c.body + skip, c.length - skip, available, &offset, &length);
            haveSound = true;
        }
        return !(haveCommon && haveSound);
    });
    if (!haveCommon || !haveSound || length == 0) Raise(ErrCode::Corrupt, __LINE__);

    SetOut(dataOffset, offset);
    SetOut(dataLength, length);
    // AIFF samples are already signed and big-endian, so neither conversion flag is set and
    // ConvertFile copies them as they are.
    SetOut(formatFlags, SizeFlags(bits) | ChannelFlags(channels));
    return WriteHeader(header, headerCapacity,
                       SSoundFields{channels, bits, rate, length / (bits / 8), 0, length, nullptr, nullptr, 0, 0});
}

u32 DecodeSnd(const void* data, u32 size, u32 available, u8* header, u32 headerCapacity, u32* dataOffset,
              u32* dataLength, u32* formatFlags) {
    NeedCapacity(header, headerCapacity, __LINE__);
    if (!data || size < 16) Raise(ErrCode::Corrupt, __LINE__);
    const u8* p = static_cast<const u8*>(data);
    if (UWire::GetU32(p) != kMagic) Raise(ErrCode::BadFormat, __LINE__);
    if (UWire::GetU16(p + 4) != 1) Raise(ErrCode::BadVersion, __LINE__);
    // Tested after the magic and version, so a block of 16 to 47 bytes with another version
    // reports BadVersion, not Corrupt.
    if (size < kHeaderSize) Raise(ErrCode::Corrupt, __LINE__);
    u32 l1, l2;
    TextLengths(p, size, &l1, &l2);
    u32 channels = p[6], bits = p[7], rate = UWire::GetU32(p + 8);
    if (!ValidChannels(channels) || !ValidRate(rate)) Raise(ErrCode::Corrupt, __LINE__);
    if (!ValidBits(bits)) Raise(ErrCode::BadFormat, __LINE__);
    u32 encoding = UWire::GetU32(p + 16);
    u32 start = UWire::GetU16(p + 40);
    // Samples never start inside the fixed header.
    if (start < kHeaderSize) Raise(ErrCode::Corrupt, __LINE__);
    u32 offset, length;
    // The bound is available and not size, so the samples may lie past the bytes in data; a caller
    // can pass only the front of a file and fetch the samples itself.
    CutToAvailable(start, UWire::GetU32(p + 20), available, &offset, &length);
    if (length == 0) Raise(ErrCode::Corrupt, __LINE__);

    SetOut(dataOffset, offset);
    SetOut(dataLength, length);
    SetOut(formatFlags, SizeFlags(bits) | ChannelFlags(channels));
    // PCM is recounted because the length may have been cut: 100 bytes left of 16-bit samples make
    // 50. For other encodings the bytes do not tell the count, so the stored one is kept.
    u32 count = encoding == 0 ? length / (bits / 8) : UWire::GetU32(p + 12);
    // The new header is only as long as its texts need, so its length can differ from start. The
    // reported offset refers to the source, not to this header.
    return WriteHeader(header, headerCapacity,
                       SSoundFields{channels, bits, rate, count, encoding, length, p + kHeaderSize,
                                    p + kHeaderSize + l1, l1, l2});
}

u32 DecodeFile(const void* data, u32 size, u32 available, u8* header, u32 headerCapacity, u32* dataOffset,
               u32* dataLength, u32* formatFlags) {
    NeedCapacity(header, headerCapacity, __LINE__);
    // Null data fails every test below and ends in BadFormat.
    const u8* p = static_cast<const u8*>(data);
    if (p && size >= 12 && UWire::GetU32(p) == FourCC("RIFF") && UWire::GetU32(p + 8) == FourCC("WAVE"))
        return DecodeWav(data, size, available, header, headerCapacity, dataOffset, dataLength, formatFlags);
    if (p && size >= 12 && UWire::GetU32(p) == FourCC("FORM") && UWire::GetU32(p + 8) == FourCC("AIFF"))
        return DecodeAiff(data, size, available, header, headerCapacity, dataOffset, dataLength, formatFlags);
    if (IsSoundData(data, size))
        return DecodeSnd(data, size, available, header, headerCapacity, dataOffset, dataLength, formatFlags);
    Raise(ErrCode::BadFormat, __LINE__);
}

u8* ConvertFile(const void* data, u32 size, u32, u32* sizeOut) {
    u8 header[4096];
    u32 offset = 0, length = 0, flags = 0;
    // Passing size as available too keeps offset and length inside data, which the copies below
    // rely on.
    u32 headerLength = DecodeFile(data, size, size, header, sizeof header, &offset, &length, &flags);
    if (u64(headerLength) + length > 0xFFFFFFFFu) Raise(ErrCode::LimitExceeded, __LINE__);
    u8* block = static_cast<u8*>(UMemory::Alloc(headerLength + length));
    std::memcpy(block, header, headerLength);
    const u8* src = static_cast<const u8*>(data) + offset;
    u8* dst = block + headerLength;
    // Byte 7 of the header just written holds the bits per sample, so the width is 1, 2, 3, 4 or 6
    // bytes.
    u32 width = header[7] / 8;
    if (flags & kSoundUnsigned8) {
        // Moves the midpoint from 128 to 0: 0 becomes -128, 128 becomes 0 and 255 becomes 127.
        for (u32 k = 0; k < length; ++k) dst[k] = u8(src[k] - 128);
    } else if (flags & kSoundLittleEndian) {
        // Only whole samples are reversed: of 10 bytes at width 3, 9 are swapped in groups, 01 02
        // 03 to 03 02 01, and the last byte is copied as it is.
        u32 whole = length - length % width;
        for (u32 k = 0; k < whole; k += width)
            for (u32 b = 0; b < width; ++b) dst[k + b] = src[k + width - 1 - b];
        std::memcpy(dst + whole, src + whole, length - whole);
    } else {
        // This branch also takes "%SND" data with a nonzero encoding, which is carried over
        // undecoded with its encoding field.
        std::memcpy(dst, src, length);
    }
    SetOut(sizeOut, headerLength + length);
    return block;
}

void Play(const void* block, u32 size, u32 volume) {
    CheckBlock(block, size, __LINE__);
    const u8* p = static_cast<const u8*>(block);
    // Only PCM can be queued; other encodings are refused before a player exists.
    if (UWire::GetU32(p + 16) != 0) Raise(ErrCode::BadFormat, __LINE__);
    u32 start, length;
    CutToAvailable(UWire::GetU16(p + 40), UWire::GetU32(p + 20), size, &start, &length);
    if (length == 0) return;

    SSoundPlayer* player = nullptr;
    // Disposes the player if a call below raises. It holds the variable by reference, so it sees
    // the player assigned after it was set up.
    UMemory::Guard dispose([&player] { USound::DisposePlayer(&player); });
    player = USound::NewPlayer(+[](void*, SSoundPlayer* done) { PlaybackDone(done); }, nullptr, 0, p[6],
                               UWire::GetU32(p + 8), p[7]);
    // Volume 0 means that the player's own volume is left alone, not silence; PlayResource relies
    // on this.
    if (volume) USound::SetPlayerVolume(player, volume);
    USound::QueuePlayerData(player, p + start, length);
    // From here on the completion callback disposes the player, and leaving the guard active would
    // dispose it twice.
    dispose.Dismiss();
}

void PlayResource(u32 id) {
    u32 size = 0;
    const void* block = UResource::Get(FourCC("SOND"), id, &size);
    Play(block, size, 0);
}

void PlaybackDone(void* player) {
    auto* p = static_cast<SSoundPlayer*>(player);
    // Works on a local copy of the pointer, so other copies of it must not be used afterwards.
    USound::DisposePlayer(&p);
}

namespace {
// The shared stepping of both resamplers: Sample(i) reads source sample i, Mix(a, b, fraction) blends.
template <class Read, class Write>
u32 Resample(u32 dstSamples, u32 dstRate, u32 srcSamples, u32 srcRate, Read read, Write write) {
    if (dstRate == 0 || srcRate == 0) Raise(ErrCode::InvalidValue, __LINE__);
    if (dstSamples == 0 || srcSamples == 0) return 0;
    // The step is a source distance with 32 fraction bits: from 22050 to 44100 it is 0x80000000,
    // half a sample, and 100 source samples give 200 outputs. With both rates nonzero it is at
    // least 1, so the division below cannot be by zero.
    u64 step = (u64(srcRate) << 32) / dstRate;
    u64 count = (u64(srcSamples) << 32) / step;
    if (count > dstSamples) count = dstSamples;
    u64 position = 0;
    for (u64 k = 0; k < count; ++k, position += step) {
        u64 i = position >> 32;
        u32 fraction = u32(position);
        // The last source sample has no successor, so it is written with the last flag and fades
        // toward zero instead of reading past the source.
        if (i + 1 < srcSamples)
            write(u32(k), read(u32(i)), read(u32(i + 1)), fraction, false);
        else if (i + 1 == srcSamples)
            write(u32(k), read(u32(i)), 0, fraction, true);
        else
            write(u32(k), 0, 0, 0, true);
    }
    return u32(count);
}
}  // namespace

u32 Resample16(u8* dst, u32 dstBytes, u32 dstRate, const u8* src, u32 srcBytes, u32 srcRate) {
    if (!dst || !src) Raise(ErrCode::InvalidValue, __LINE__);
    if (dstRate == srcRate) {
        u32 n = dstBytes < srcBytes ? dstBytes : srcBytes;
        // Equal rates need no blending, and overlapping buffers are fine here. With different
        // rates, output is written while the source is still being read, so an overlap could
        // destroy samples not yet used.
        std::memmove(dst, src, n);
        return n;
    }
    auto read = [&](u32 i) { return i32(i16(UWire::GetU16(src + 2 * size_t(i)))); };
    auto write = [&](u32 k, i32 a, i32 b, u32 fraction, bool last) {
        // Keeps 15 bits of the fraction, so the weights sum to 32768 and the blend of 16-bit
        // samples fits in 32 bits. Halfway, w is 16384, and 100 and 200 give 150.
        i32 w = i32(fraction >> 17);
        i32 v = last ? (a * (32768 - w)) >> 15 : (a * (32768 - w) + b * w) >> 15;
        UWire::PutU16(dst + 2 * size_t(k), u16(i16(v)));
    };
    // Resample counts samples, so bytes are halved going in and doubled coming out; an odd last
    // byte is left out.
    return 2 * Resample(dstBytes / 2, dstRate, srcBytes / 2, srcRate, read, write);
}

u32 Resample8(u8* dst, u32 dstBytes, u32 dstRate, const u8* src, u32 srcBytes, u32 srcRate) {
    if (!dst || !src) Raise(ErrCode::InvalidValue, __LINE__);
    if (dstRate == srcRate) {
        u32 n = dstBytes < srcBytes ? dstBytes : srcBytes;
        std::memmove(dst, src, n);
        return n;
    }
    auto read = [&](u32 i) { return i32(i8(src[i])); };
    auto write = [&](u32 k, i32 a, i32 b, u32 fraction, bool last) {
        // Keeps 23 bits of the fraction, hence the divisor 8388608; w is 64-bit, which makes the
        // products below 64-bit too.
        i64 w = fraction >> 9;
        i64 v = last ? (a * (8388608 - w)) >> 23 : (a * (8388608 - w) + b * w) >> 23;
        dst[k] = u8(i8(v));
    };
    return Resample(dstBytes, dstRate, srcBytes, srcRate, read, write);
}

void ApplyGain(void* dst, const void* src, u32 byteCount, u32 bits, u32 gain) {
    if (bits != 8 && bits != 16) Raise(ErrCode::InvalidValue, __LINE__);
    if (byteCount && (!dst || !src)) Raise(ErrCode::InvalidValue, __LINE__);
    // The cap is also what keeps scale from overflowing: 32768 * 40960 is 1342177280, below the
    // 32-bit signed limit.
    if (gain > kMaxGain) gain = kMaxGain;
    if (bits == 16) byteCount &= ~1u;
    if (gain == kUnityGain) {
        if (dst != src && byteCount) std::memmove(dst, src, byteCount);
        return;
    }
    auto scale = [&](i32 sample, i32 low, i32 high) {
        // At gain 8192 a sample of 20000 becomes 40000 and is clamped to 32767. At gain 2048, -3
        // becomes -1, where a right shift would give -2.
        i32 v = sample * i32(gain) / i32(kUnityGain);  // rounds toward zero
        return v < low ? low : v > high ? high : v;
    };
    u8* out = static_cast<u8*>(dst);
    const u8* in = static_cast<const u8*>(src);
    if (bits == 8) {
        for (u32 k = 0; k < byteCount; ++k) out[k] = u8(i8(scale(i8(in[k]), -128, 127)));
    } else {
        for (u32 k = 0; k < byteCount; k += 2)
            UWire::PutU16(out + k, u16(i16(scale(i16(UWire::GetU16(in + k)), -32768, 32767))));
    }
}

u32 MulDivSaturated(u32 a, u32 b, u32 c) {
    if (c == 0) Raise(ErrCode::InvalidValue, __LINE__);
    // The product of two 32-bit values fits in 64 bits, so only the quotient can be too large.
    u64 q = u64(a) * b / c;
    return q > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(q);
}

namespace {
constexpr i16 kAdpcmSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
};
// Indexed by the whole 4-bit code. Bit 3 is the sign and does not affect the step, so both halves
// match: small differences lower the index by 1, larger ones raise it by up to 8.
constexpr i8 kAdpcmIndexChanges[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

i32 Clamp(i32 v, i32 low, i32 high) { return v < low ? low : v > high ? high : v; }

// Keeps a state from outside (a peer's, a damaged one) inside the tables.
void SanitizeState(SAdpcmState* s) {
    s->index = Clamp(s->index, 0, 88);
    s->predicted = Clamp(s->predicted, -32768, 32767);
}

// Encoder and decoder both advance through this function, which keeps their states equal. The code
// must be 0..15 and the index already in range. From state 0, 0, code 5 has step 7: diff is 0 + 7
// + 1, so predicted becomes 8 and the index 4.
void ApplyCode(SAdpcmState* s, u32 code) {
    i32 step = kAdpcmSteps[s->index];
    i32 diff = step >> 3;
    if (code & 4) diff += step;
    if (code & 2) diff += step >> 1;
    if (code & 1) diff += step >> 2;
    s->predicted = Clamp(code & 8 ? s->predicted - diff : s->predicted + diff, -32768, 32767);
    s->index = Clamp(s->index + kAdpcmIndexChanges[code], 0, 88);
}

// Picks the sign, then takes off step, step / 2 and step / 4 in turn where they fit. From state 0,
// 0, sample 10 takes 7 and then 3, giving code 6, which decodes to exactly 10.
u32 EncodeSample(SAdpcmState* s, i32 sample) {
    i32 step = kAdpcmSteps[s->index];
    i32 diff = sample - s->predicted;
    u32 code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    if (diff >= step) {
        code |= 4;
        diff -= step;
    }
    if (diff >= step >> 1) {
        code |= 2;
        diff -= step >> 1;
    }
    if (diff >= step >> 2) code |= 1;
    // The state follows the decoded value rather than the true sample, so each later difference
    // corrects the coding error instead of adding to it.
    ApplyCode(s, code);
    return code;
}

template <class Read>
u32 Encode(SAdpcmState* state, u32 samples, u8* dst, Read read) {
    if (!state || (samples && !dst)) Raise(ErrCode::InvalidValue, __LINE__);
    SanitizeState(state);
    u32 written = 0;
    for (u32 k = 0; k < samples; k += 2) {
        u32 high = EncodeSample(state, read(k));
        // An odd last sample leaves a low nibble of 0 that does not pass through the state.
        // DecodeAdpcm still decodes it as a code, yielding one extra sample and moving its state
        // on, so an odd count belongs only at the end of a stream.
        u32 low = k + 1 < samples ? EncodeSample(state, read(k + 1)) : 0;
        dst[written++] = u8((high << 4) | low);
    }
    return written;
}
}  // namespace

// Encoder and decoder must start a stream from the same state, or the decoded values drift apart.
void ResetAdpcm(SAdpcmState* state) {
    if (state) *state = SAdpcmState{0, 0};
}

u32 EncodeAdpcm16(SAdpcmState* state, const u8* src, u32 byteCount, u8* dst) {
    if (byteCount >= 2 && !src) Raise(ErrCode::InvalidValue, __LINE__);
    return Encode(state, byteCount / 2, dst, [&](u32 k) { return i32(i16(UWire::GetU16(src + 2 * size_t(k)))); });
}

u32 EncodeAdpcm8(SAdpcmState* state, const u8* src, u32 count, u8* dst) {
    if (count >= 2 && !src) Raise(ErrCode::InvalidValue, __LINE__);
    // Scales signed bytes to the 16-bit range that the step table works in: -128 becomes -32768
    // and 127 becomes 32512.
    return Encode(state, count / 2, dst, [&](u32 k) { return i32(i8(src[k])) * 256; });
}

u32 DecodeAdpcm(SAdpcmState* state, const u8* src, u32 byteCount, u8* dst) {
    if (!state || (byteCount && (!src || !dst))) Raise(ErrCode::InvalidValue, __LINE__);
    // Each byte yields two 16-bit samples, so this keeps the returned byte count within 32 bits.
    if (u64(byteCount) * 4 > 0xFFFFFFFFu) Raise(ErrCode::LimitExceeded, __LINE__);
    SanitizeState(state);
    for (u32 k = 0; k < byteCount; ++k) {
        ApplyCode(state, src[k] >> 4);
        UWire::PutU16(dst + 4 * size_t(k), u16(i16(state->predicted)));
        ApplyCode(state, src[k] & 15);
        UWire::PutU16(dst + 4 * size_t(k) + 2, u16(i16(state->predicted)));
    }
    return byteCount * 4;
}

namespace {
void AppendItem(SMenu* menu, const u8* text, u32 length, u32 flags, u32 value) {
    if (const SMenuOps* ops = UMenuOps::Get()) ops->InsertItemText(menu, u32(-1), 0, text, length, flags, value, 0);
}

bool FillDeviceMenu(SMenu* menu, bool output) {
    u32 count = 0;
    const SSoundDevice* devices = output ? USound::GetOutputDevices(0, &count) : USound::GetInputDevices(0, &count);
    if (!devices || count == 0) {
        static const u8 kNone[] = "(no devices)";
        // The sizeof counts the terminating zero, which the 1 takes off again.
        AppendItem(menu, kNone, sizeof kNone - 1, kMenuItemDisabled, 0);
        return false;
    }
    static const u8 kDefault[] = "Default";
    AppendItem(menu, kDefault, sizeof kDefault - 1, 0, 0);
    if (const SMenuOps* ops = UMenuOps::Get()) ops->AppendSeparator(menu);
    // The device's id becomes the item's value, while "Default" carries 0.
    for (u32 k = 0; k < count; ++k) AppendItem(menu, devices[k].name.text, devices[k].name.len, 0, devices[k].id);
    // Tells that devices exist, not that items were added: without menu operations the answer is
    // still true.
    return true;
}
}  // namespace

bool FillInputDeviceMenu(SMenu* menu) { return FillDeviceMenu(menu, false); }
bool FillOutputDeviceMenu(SMenu* menu) { return FillDeviceMenu(menu, true); }


}  // namespace USoundData
