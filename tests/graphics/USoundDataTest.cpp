/*
 * Drives USoundData with sounds made by sox or assembled here byte by byte, and checks samples,
 * formats and error codes. WAV, AIFF and "%SND" input is converted to a block whose header is
 * followed by signed big-endian samples, which is why references are written in that byte order.
 * The sox tests skip themselves when sox cannot be run; the others rely on the small file builders
 * and on values worked out by hand. Errors raised by the library are turned into a code and a
 * module tag by ErrorCodeOf, with 0 standing for success. Playback and menus are observed through
 * replaceable hooks: a test sound device and a recording menu table.
 */
#include "graphics/USoundData.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/UError.h"
#include "core/UMenuOps.h"
#include "core/UMemory.h"
#include "core/UWire.h"
#include "ErrorCode.h"
#include "support/TestSoundDevice.h"

namespace {

using Bytes = std::vector<u8>;

// A file that cannot be opened gives an empty vector rather than an error, so the sox tests assert
// that the reference is not empty before comparing with it.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& b) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A temporary folder of its own, removed afterwards, and sox run inside it.
class SoxFolder {
public:
    // mkdtemp rewrites the X's in place, so the template must be a writable array and not a
    // literal. If it fails, dir_ stays empty, and the destructor then removes nothing.
    SoxFolder() {
        char templ[] = "/tmp/zqw-sound-XXXXXX";
        if (mkdtemp(templ)) dir_ = templ;
    }
    ~SoxFolder() {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    static bool Available() { return std::system("sox --version >/dev/null 2>&1") == 0; }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // The command changes into the folder first, so the tests name files without a path. -D turns
    // off dithering, whose noise would make byte-for-byte comparison impossible. A non-zero exit
    // status becomes false.
    bool Run(const std::string& args) const {
        std::string cmd = "cd '" + dir_ + "' && sox -D -V1 " + args + " 2>/dev/null";
        return std::system(cmd.c_str()) == 0;
    }

private:
    std::string dir_;
};

// ---- little builders of files ----

void PutLE16(Bytes& b, u32 v) {
    b.push_back(u8(v));
    b.push_back(u8(v >> 8));
}
void PutLE32(Bytes& b, u32 v) {
    PutLE16(b, v & 0xFFFF);
    PutLE16(b, v >> 16);
}
void PutBE16(Bytes& b, u32 v) {
    b.push_back(u8(v >> 8));
    b.push_back(u8(v));
}
void PutBE32(Bytes& b, u32 v) {
    PutBE16(b, v >> 16);
    PutBE16(b, v & 0xFFFF);
}
// The n test matters: with nothing to append, at equals the size and b[at] would index past the
// end. An empty data chunk takes that path.
void Append(Bytes& b, const u8* p, size_t n) {
    size_t at = b.size();
    b.resize(at + n);
    if (n) std::memcpy(&b[at], p, n);
}
void Append(Bytes& b, const Bytes& more) { Append(b, more.data(), more.size()); }
// Copies exactly four bytes without the terminator, so shorter names carry their spaces, as in
// "fmt ".
void PutId(Bytes& b, const char* id) { Append(b, reinterpret_cast<const u8*>(id), 4); }

// Writes a chunk as id, length and body, with a zero byte after an odd body. The stored length
// leaves the pad out: a 3-byte body says 3 but takes 4. Passing a length states a size that
// differs from the real one, as the overlong data test does; 0xFFFFFFFF means "use the body size".
void Chunk(Bytes& b, const char* id, const Bytes& body, bool littleEndian, u32 length = 0xFFFFFFFF) {
    PutId(b, id);
    u32 n = length == 0xFFFFFFFF ? u32(body.size()) : length;
    littleEndian ? PutLE32(b, n) : PutBE32(b, n);
    Append(b, body);
    if (body.size() & 1) b.push_back(0);
}

// The fields fill 16 bytes. The final resize lets a test vary the size: 18 adds two zero bytes,
// while 14 cuts off the bit depth, which is written last.
Bytes FmtBody(u32 tag, u32 channels, u32 rate, u32 bits, u32 size = 16) {
    Bytes f;
    PutLE16(f, tag);
    PutLE16(f, channels);
    PutLE32(f, rate);
    PutLE32(f, rate * channels * bits / 8);
    PutLE16(f, channels * bits / 8);
    PutLE16(f, bits);
    f.resize(size, 0);
    return f;
}

// The default length counts the chunks plus the four bytes of "WAVE", but not the first eight
// bytes of the file.
Bytes Riff(const Bytes& chunks, u32 riffLength = 0xFFFFFFFF) {
    Bytes b;
    PutId(b, "RIFF");
    PutLE32(b, riffLength == 0xFFFFFFFF ? u32(chunks.size() + 4) : riffLength);
    PutId(b, "WAVE");
    Append(b, chunks);
    return b;
}

Bytes Wav(u32 channels, u32 rate, u32 bits, const Bytes& samples) {
    Bytes c;
    Chunk(c, "fmt ", FmtBody(1, channels, rate, bits), true);
    Chunk(c, "data", samples, true);
    return Riff(c);
}

// The rate is an 80-bit extended float: 16 bits of sign and exponent, then a 64-bit mantissa of
// which just the top half can be chosen. The frame count is left at 0, so tests that expect
// samples also show that the reader takes their amount from elsewhere.
Bytes CommBody(u32 channels, u32 bits, u32 exponent, u32 mantissaTop) {
    Bytes f;
    PutBE16(f, channels);
    PutBE32(f, 0);
    PutBE16(f, bits);
    PutBE16(f, exponent);
    PutBE32(f, mantissaTop);
    PutBE32(f, 0);
    return f;
}

// The SSND body starts with two 32-bit fields, the offset and a block size of 0, before the
// samples. Unlike the WAV builder, chunk lengths here are big-endian.
Bytes Aiff(const Bytes& comm, const Bytes& samples, u32 ssndOffset = 0) {
    Bytes c, s;
    Chunk(c, "COMM", comm, false);
    PutBE32(s, ssndOffset);
    PutBE32(s, 0);
    Append(s, samples);
    Chunk(c, "SSND", s, false);
    Bytes b;
    PutId(b, "FORM");
    PutBE32(b, u32(c.size() + 4));
    PutId(b, "AIFF");
    Append(b, c);
    return b;
}

Bytes SndBlock(u32 channels, u32 bits, u32 rate, u32 encoding, const Bytes& samples, const std::string& t1 = "",
               const std::string& t2 = "") {
    // The fixed part is 48 bytes; the two texts follow it, their lengths held in bytes 46 and 47.
    Bytes b(48, 0);
    UWire::PutU32(&b[0], FourCC("%SND"));
    UWire::PutU16(&b[4], 1);
    b[6] = u8(channels);
    b[7] = u8(bits);
    UWire::PutU32(&b[8], rate);
    // Counts single samples over all channels: four bytes of 16-bit stereo give 2, not 1.
    UWire::PutU32(&b[12], u32(samples.size() / (bits / 8)));
    UWire::PutU32(&b[16], encoding);
    UWire::PutU32(&b[20], u32(samples.size()));
    // Rounds the header up to a multiple of 8 so that the samples start aligned. Texts of 4 and 5
    // bytes give 48 + 9 = 57, hence 64.
    u32 header = u32((48 + t1.size() + t2.size() + 7) & ~size_t(7));
    UWire::PutU16(&b[40], u16(header));
    b[46] = u8(t1.size());
    b[47] = u8(t2.size());
    b.insert(b.end(), t1.begin(), t1.end());
    b.insert(b.end(), t2.begin(), t2.end());
    b.resize(header, 0);
    b.insert(b.end(), samples.begin(), samples.end());
    return b;
}

// The samples of a converted block, after its header.
Bytes Converted(const Bytes& file, u32* channels = nullptr, u32* rate = nullptr, u32* bits = nullptr) {
    // ConvertFile hands back a block that the caller owns, with its full size in size. The header
    // length is read from offset 40 because texts can make it longer than 48; the samples are
    // copied out before the block is freed.
    u32 size = 0;
    u8* block = USoundData::ConvertFile(file.data(), u32(file.size()), 0, &size);
    USoundData::ReadHeader(block, size, channels, rate, bits, nullptr, nullptr, nullptr, nullptr);
    u32 header = UWire::GetU16(block + 40);
    Bytes out(block + header, block + size);
    UMemory::Free(&block);
    return out;
}

// ---- files made by sox ----

TEST(SoundDataSox, PcmFilesDecodeToTheSamplesSoxReads) {
    if (!SoxFolder::Available()) GTEST_SKIP() << "sox is not installed";
    SoxFolder dir;
    struct Case { const char* type; u32 bits, channels, rate; const char* encoding; };
    const Case cases[] = {
        {"wav", 8, 1, 8000, "unsigned-integer"},   {"wav", 8, 2, 11025, "unsigned-integer"},
        {"wav", 16, 1, 22050, "signed-integer"},    {"wav", 16, 2, 44100, "signed-integer"},
        {"wav", 24, 2, 48000, "signed-integer"},    {"wav", 32, 1, 96000, "signed-integer"},
        {"aiff", 8, 1, 8000, "signed-integer"},     {"aiff", 8, 2, 22050, "signed-integer"},
        {"aiff", 16, 1, 11025, "signed-integer"},   {"aiff", 16, 2, 44100, "signed-integer"},
        {"aiff", 24, 1, 32000, "signed-integer"},   {"aiff", 32, 2, 48000, "signed-integer"},
    };
    for (const Case& c : cases) {
        std::string name = std::string("s") + std::to_string(c.bits) + "_" + std::to_string(c.channels) + "_" +
                           std::to_string(c.rate) + "." + c.type;
        SCOPED_TRACE(name);
        // Two tones so that the channels differ, loud enough to use the high bits.
        ASSERT_TRUE(dir.Run("-n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " -b " +
                            std::to_string(c.bits) + " -e " + c.encoding + " " + name +
                            " synth 0.05 sine 440 sine 1250 gain -1"));
        // Only the encoding and byte order are given, so the raw file keeps the bit depth,
        // channels and rate of the input and can be compared directly with the converted samples.
        ASSERT_TRUE(dir.Run(name + " -t raw -e signed-integer -B ref.raw"));
        Bytes ref = ReadFile(dir.Path("ref.raw"));
        ASSERT_FALSE(ref.empty());
        Bytes file = ReadFile(dir.Path(name));
        // sox marks WAV samples wider than 16 bits with the extensible format tag, whose first 16
        // bytes are a plain PCM description; only the plain tag is imported, so it is put back.
        if (c.bits > 16 && file.size() > 22 && file[20] == 0xFE && file[21] == 0xFF) file[20] = 1, file[21] = 0;
        u32 channels = 0, rate = 0, bits = 0;
        Bytes got = Converted(file, &channels, &rate, &bits);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(got, ref);
    }
}

// Played through a test program's sound device, a file made by sox reaches the player as sox's own
// signed big-endian samples, in its format and at the volume asked; the finished player is disposed.
TEST(SoundDataSox, APlayerGetsTheSamplesSoxReads) {
    if (!SoxFolder::Available()) GTEST_SKIP() << "sox is not installed";
    SoxFolder dir;
    struct Case { const char* name; u32 bits, channels, rate; const char* encoding; u32 volume; };
    const Case cases[] = {
        {"u8.wav", 8, 1, 11025, "unsigned-integer", 0},
        {"s16.wav", 16, 2, 22050, "signed-integer", 0x800},
        {"s16.aiff", 16, 1, 44100, "signed-integer", 0x2000},
    };
    // One device serves all three cases and its list of players grows, so the loop compares the
    // count with the one taken just before Play.
    ZqwTestSound::Device device;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(dir.Run("-n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " -b " +
                            std::to_string(c.bits) + " -e " + c.encoding + " " + c.name +
                            " synth 0.05 sine 440 sine 1250 gain -1"));
        ASSERT_TRUE(dir.Run(std::string(c.name) + " -t raw -e signed-integer -B ref.raw"));
        const Bytes file = ReadFile(dir.Path(c.name)), ref = ReadFile(dir.Path("ref.raw"));
        ASSERT_FALSE(ref.empty());
        u32 size = 0;
        u8* block = USoundData::ConvertFile(file.data(), u32(file.size()), 0, &size);
        const size_t before = device.players.size();
        USoundData::Play(block, size, c.volume);
        UMemory::Free(&block);                     // the player keeps its own copy
        ASSERT_EQ(device.players.size(), before + 1);
        // The reference is read again after FinishPlaying, so the device's record must outlive the
        // end of playback.
        const ZqwTestSound::Played& p = *device.players.back();
        EXPECT_EQ(p.channels, c.channels);
        EXPECT_EQ(p.rate, c.rate);
        EXPECT_EQ(p.bits, c.bits);
        // A volume of 0 is expected to reach the player as 0x1000, not as silence.
        EXPECT_EQ(p.volume, c.volume ? c.volume : 0x1000u);
        EXPECT_EQ(p.samples, ref);
        // Exactly one player finishes, which also shows that none was left running by an earlier
        // case.
        EXPECT_EQ(device.FinishPlaying(), 1u);
        EXPECT_TRUE(p.disposed);                   // the completion callback let it go
    }
    EXPECT_EQ(device.LivePlayers(), 0u);
}

// Checks the encoder against an independent decoder: our codes are wrapped as a WAV, sox decodes
// it, and the result must equal our own decoding byte for byte.
TEST(SoundDataSox, AdpcmCodesDecodeInSoxAsInOurs) {
    if (!SoxFolder::Available()) GTEST_SKIP() << "sox is not installed";
    SoxFolder dir;
    // A sweep makes the step index climb and fall.
    ASSERT_TRUE(dir.Run("-n -r 8000 -c 1 -b 16 -e signed-integer -B src.raw synth 0.5 sine 200-3500 gain -2"));
    Bytes src = ReadFile(dir.Path("src.raw"));
    // Half a second at 8000 Hz is 4000 samples of two bytes.
    ASSERT_EQ(src.size(), 8000u);

    // Our codes packed as an IMA ADPCM WAV: blocks of 256 bytes, each a state header (its first
    // sample) and 504 codes, low nibble first.
    constexpr u32 kBlock = 256, kPerBlock = 505;
    Bytes data, ours;
    SAdpcmState state;
    USoundData::ResetAdpcm(&state);
    // Takes whole blocks only. Of 4000 samples, seven blocks of 505 are used, 3535 in all; an
    // eighth would need 4040.
    for (u32 first = 0; first + kPerBlock <= src.size() / 2; first += kPerBlock) {
        // Each block restarts the prediction from the true sample stored in its header, while the
        // step index runs on from the previous block. The decoder learns both from the header, so
        // they must be written before encoding changes the state.
        state.predicted = i16(UWire::GetU16(&src[2 * first]));
        PutLE16(data, u32(u16(i16(state.predicted))));
        data.push_back(u8(state.index));
        data.push_back(0);
        PutBE16(ours, u32(u16(i16(state.predicted))));
        Bytes codes(252), pcm(1008);
        // Kept so that the decoder starts where the encoder did; afterwards both must hold the
        // same prediction and index, or later samples would drift apart.
        SAdpcmState before = state;
        // Two calls: the state carries across them.
        u32 n = USoundData::EncodeAdpcm16(&state, &src[2 * (first + 1)], 400, codes.data());
        n += USoundData::EncodeAdpcm16(&state, &src[2 * (first + 1) + 400], 1008 - 400, codes.data() + n);
        EXPECT_EQ(n, 252u);
        SAdpcmState decoder = before;
        USoundData::DecodeAdpcm(&decoder, codes.data(), n, pcm.data());
        EXPECT_EQ(decoder.predicted, state.predicted);
        EXPECT_EQ(decoder.index, state.index);
        ours.insert(ours.end(), pcm.begin(), pcm.end());
        // Our coder puts the earlier sample in the high nibble and WAV wants it in the low one, so
        // the halves are swapped for the file.
        for (u8 c : codes) data.push_back(u8((c << 4) | (c >> 4)));
    }
    // Written out by hand because FmtBody derives its byte rate and block size from the PCM depth.
    // Here a 256-byte block holds 505 samples, so the rate is 8000 * 256 / 505 = 4055 bytes a
    // second, and two extra bytes give the samples per block.
    Bytes fmt;
    PutLE16(fmt, 0x11);
    PutLE16(fmt, 1);
    PutLE32(fmt, 8000);
    PutLE32(fmt, 8000 * kBlock / kPerBlock);
    PutLE16(fmt, kBlock);
    PutLE16(fmt, 4);
    PutLE16(fmt, 2);
    PutLE16(fmt, kPerBlock);
    Bytes chunks, fact;
    // States the number of samples, 3535, since compressed data does not show it by its length.
    PutLE32(fact, u32(ours.size() / 2));
    Chunk(chunks, "fmt ", fmt, true);
    Chunk(chunks, "fact", fact, true);
    Chunk(chunks, "data", data, true);
    WriteFile(dir.Path("ours.wav"), Riff(chunks));
    ASSERT_TRUE(dir.Run("ours.wav -t raw -b 16 -e signed-integer -B sox.raw"));
    EXPECT_EQ(ReadFile(dir.Path("sox.raw")), ours);

    // And the coding is close to the source.
    double err = 0, sig = 0;
    // Bounded by ours, which is shorter than the source because the tail that filled no block was
    // left out. The blocks follow each other without gaps, so equal offsets are the same sample.
    for (size_t k = 0; k < ours.size(); k += 2) {
        double a = i16(UWire::GetU16(&src[k])), b = i16(UWire::GetU16(&ours[k]));
        err += (a - b) * (a - b);
        sig += a * a;
    }
    // 20 dB means that the signal's energy is over 100 times that of the error.
    EXPECT_GT(10 * std::log10(sig / err), 20.0);
}

// The opposite direction: blocks encoded by sox are taken apart here and decoded by DecodeAdpcm,
// then compared with sox's own decoding.
TEST(SoundDataSox, AdpcmWavBlocksDecodeAsSoxDoes) {
    if (!SoxFolder::Available()) GTEST_SKIP() << "sox is not installed";
    SoxFolder dir;
    ASSERT_TRUE(dir.Run("-n -r 11025 -c 1 -e ima-adpcm ima.wav synth 0.4 sine 300-2500 gain -3"));
    ASSERT_TRUE(dir.Run("ima.wav -t raw -b 16 -e signed-integer -B sox.raw"));
    Bytes wav = ReadFile(dir.Path("ima.wav")), soxRaw = ReadFile(dir.Path("sox.raw"));

    // Only plain PCM is imported.
    u8 header[1024];
    u32 offset, length, flags;
    EXPECT_EQ(ErrorCodeOf([&] {
                  USoundData::DecodeFile(wav.data(), u32(wav.size()), u32(wav.size()), header, sizeof header,
                                         &offset, &length, &flags);
              }),
              0x10009u);

    // Each block: a 4-byte header {i16 LE first sample, index, 0}, then codes low nibble first.
    size_t at = 12, dataAt = 0, dataLength = 0, blockAlign = 0;
    // Starts after the 12 bytes of "RIFF", length and "WAVE". The step adds the pad byte of an odd
    // chunk; without it the walk would lose its place in the file.
    while (at + 8 <= wav.size()) {
        u32 len = u32(wav[at + 4]) | (u32(wav[at + 5]) << 8) | (u32(wav[at + 6]) << 16) | (u32(wav[at + 7]) << 24);
        // The block size sits 12 bytes into the fmt body, after the tag, channels, rate and byte
        // rate.
        if (!std::memcmp(&wav[at], "fmt ", 4)) blockAlign = wav[at + 8 + 12] | (wav[at + 8 + 13] << 8);
        if (!std::memcmp(&wav[at], "data", 4)) {
            dataAt = at + 8;
            // A stated length that runs past the end is cut to what the file holds.
            dataLength = std::min<size_t>(len, wav.size() - dataAt);
        }
        at += 8 + len + (len & 1);
    }
    ASSERT_GT(blockAlign, 4u);
    ASSERT_GT(dataLength, 0u);
    Bytes ours;
    for (size_t b = dataAt; b + blockAlign <= dataAt + dataLength; b += blockAlign) {
        // The state is taken afresh from the block's own header, so no error carries from one
        // block to the next.
        SAdpcmState state{i16(wav[b] | (wav[b + 1] << 8)), wav[b + 2]};
        // The header's sample is itself the block's first output sample, and goes out high byte
        // first like the rest.
        ours.push_back(u8(u16(state.predicted) >> 8));
        ours.push_back(u8(state.predicted));
        Bytes codes(wav.begin() + long(b + 4), wav.begin() + long(b + blockAlign));
        for (u8& c : codes) c = u8((c << 4) | (c >> 4));
        // One code byte holds two codes, and each becomes a 16-bit sample: four bytes out for one
        // in.
        Bytes pcm(codes.size() * 4);
        USoundData::DecodeAdpcm(&state, codes.data(), u32(codes.size()), pcm.data());
        ours.insert(ours.end(), pcm.begin(), pcm.end());
    }
    // The two lengths may differ at the end, so the common part is compared. The lower bound keeps
    // a nearly empty result from passing.
    ASSERT_GE(ours.size(), soxRaw.size() / 2);
    size_t n = std::min(ours.size(), soxRaw.size());
    EXPECT_TRUE(std::equal(soxRaw.begin(), soxRaw.begin() + long(n), ours.begin()));
}

// ---- readers on files built here ----

TEST(SoundData, WavChunkWalking) {
    // Little-endian 0x1234 and 0xABCD; a reader that loses its place among the chunks, or leaves
    // the bytes unswapped, cannot give the expected result.
    Bytes samples = {0x34, 0x12, 0xCD, 0xAB};
    // A LIST chunk before "fmt " and an odd-sized chunk: bodies are padded to even lengths.
    Bytes c;
    Chunk(c, "LIST", Bytes{'I', 'N', 'F', 'O', 'x'}, true);
    Chunk(c, "fmt ", FmtBody(1, 1, 22050, 16, 18), true);
    Chunk(c, "odd ", Bytes{1, 2, 3}, true);
    Chunk(c, "data", samples, true);
    Bytes wav = Riff(c);
    EXPECT_EQ(Converted(wav), (Bytes{0x12, 0x34, 0xAB, 0xCD}));

    // A data chunk longer than the file gives the bytes up to its end.
    Bytes c2;
    Chunk(c2, "fmt ", FmtBody(1, 1, 8000, 8), true);
    Chunk(c2, "data", Bytes{0x80, 0x00, 0xFF}, true, 1000);
    Bytes longData = Riff(c2);
    // Now the file ends right at the last sample while the chunk claims 1000 bytes, so three
    // samples must come out.
    longData.pop_back();  // the pad byte
    EXPECT_EQ(Converted(longData), (Bytes{0x00, 0x80, 0x7F}));

    // A RIFF length near 4 GiB is capped at the file, not wrapped.
    Bytes wrap = longData;
    // These four bytes are the RIFF length. Adding the 8 bytes before it to 0xFFFFFFFF in 32 bits
    // would wrap to 7 and make the file look almost empty.
    wrap[4] = wrap[5] = wrap[6] = wrap[7] = 0xFF;
    EXPECT_EQ(Converted(wrap), (Bytes{0x00, 0x80, 0x7F}));
}

// WAV keeps 8-bit samples unsigned around 0x80, so they become signed by flipping the top bit:
// 0x80 turns into 0x00 and 0xFF into 0x7F. Wider samples are signed already and just need their
// bytes reversed.
TEST(SoundData, WavSamplesBecomeSignedBigEndian) {
    struct Case { u32 bits; Bytes in, out; u32 flags; };
    const Case cases[] = {
        {8, {0x80, 0x00, 0xFF, 0x7F}, {0x00, 0x80, 0x7F, 0xFF}, 0x15},
        {16, {0x34, 0x12, 0x00, 0x80}, {0x12, 0x34, 0x80, 0x00}, 0x1A},
        // Wide samples are little-endian too and are reversed, not copied.
        {24, {0x01, 0x02, 0x03, 0x0A, 0x0B, 0x0C}, {0x03, 0x02, 0x01, 0x0C, 0x0B, 0x0A}, 0x12},
        {32, {1, 2, 3, 4}, {4, 3, 2, 1}, 0x12},
        {48, {1, 2, 3, 4, 5, 6, 7}, {6, 5, 4, 3, 2, 1, 7}, 0x12},  // a stray tail byte stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        Bytes wav = Wav(1, 8000, c.bits, c.in);
        EXPECT_EQ(Converted(wav), c.out);
        u8 header[1024];
        u32 offset = 0, length = 0, flags = 0;
        // Called directly to see what ConvertFile does not return: the header size, 48 without
        // texts, and the flags. The header goes to a separate buffer.
        u32 h = USoundData::DecodeWav(wav.data(), u32(wav.size()), u32(wav.size()), header, sizeof header, &offset,
                                      &length, &flags);
        EXPECT_EQ(h, 48u);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(length, c.in.size());
        // The byte length keeps a stray tail but the count does not: 7 bytes at 48 bits are 7 / 6
        // = 1 sample.
        EXPECT_EQ(UWire::GetU32(header + 12), c.in.size() / (c.bits / 8));
    }
}

// The rate is the mantissa's top half shifted right by 0x401E less the exponent. For 0x400E the
// shift is 16, and 0xAC440000 gives 0xAC44 = 44100; for 0x400D it is 17, giving 22050. With
// 0xAC448000 the last bit shifted out is 1, so the result is 44101.
TEST(SoundData, AiffRates) {
    struct Case { u32 exponent, mantissa, rate, code; };
    constexpr Case kCases[] = {
        {0x400E, 0xAC440000, 44100, 0},
        {0x400D, 0xAC440000, 22050, 0},
        {0x400B, 0xFA000000, 8000, 0},
        {0x400F, 0xBB800000, 96000, 0},
        {0x400E, 0xAC448000, 44101, 0},       // the last bit shifted out rounds up
        {0x401E, 0x00000001, 0, 0x1000a},     // 1 Hz: out of range
        {0x401F, 0x00010000, 0, 0x1000a},     // would need a negative shift
        {0x40FF, 0xFFFFFFFF, 0, 0x1000a},
        {0x4010, 0xFFFFFFFF, 0, 0x1000a},     // 262144 Hz
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.rate);
        Bytes aiff = Aiff(CommBody(1, 16, c.exponent, c.mantissa), Bytes{0x12, 0x34});
        u32 rate = 0;
        // In the refused cases Converted raises its error before the inner comparison is made, so
        // the code alone is checked; the rate has a meaning only after success.
        u32 code = ErrorCodeOf([&] { EXPECT_EQ(Converted(aiff, nullptr, &rate), (Bytes{0x12, 0x34})); });
        EXPECT_EQ(code, c.code);
        if (!c.code) {
            EXPECT_EQ(rate, c.rate);
        }
    }
}

TEST(SoundData, AiffSoundChunk) {
    Bytes comm = CommBody(2, 8, 0x400B, 0xFA000000);
    // The offset field skips leading bytes of the body.
    EXPECT_EQ(Converted(Aiff(comm, Bytes{9, 9, 1, 2, 3, 4}, 2)), (Bytes{1, 2, 3, 4}));
    u8 header[1024];
    u32 offset, length, flags = 0;
    Bytes a = Aiff(comm, Bytes{1, 2});
    USoundData::DecodeAiff(a.data(), u32(a.size()), u32(a.size()), header, sizeof header, &offset, &length, &flags);
    EXPECT_EQ(flags, 0x24u);
    // An offset past the chunk leaves no samples.
    Bytes skipAll = Aiff(comm, Bytes{1, 2}, 0xFFFFFFF0);
    EXPECT_EQ(ErrorCodeOf([&] { Converted(skipAll); }), 0x1000au);
}

TEST(SoundData, BadFilesAreRefused) {
    auto wavWith = [](const Bytes& fmt, bool data = true) {
        Bytes c;
        Chunk(c, "fmt ", fmt, true);
        if (data) Chunk(c, "data", Bytes{1, 2}, true);
        return Riff(c);
    };
    // A data chunk alone: samples whose format was never given.
    Bytes noFmt;
    Chunk(noFmt, "data", Bytes{1, 2}, true);
    Bytes emptyData;
    Chunk(emptyData, "fmt ", FmtBody(1, 1, 8000, 8), true);
    Chunk(emptyData, "data", Bytes{}, true);
    // A further chunk follows the empty one, so the refusal comes from the length of 0 and not
    // from reaching the end of the file.
    Chunk(emptyData, "pad ", Bytes{0}, true);
    Bytes truncatedFmt = wavWith(FmtBody(1, 1, 8000, 8));
    // Ends the file ten bytes into the 16-byte fmt body, although the chunk still states 16.
    truncatedFmt.resize(12 + 8 + 10);

    struct Case { const char* what; Bytes file; u32 code; };
    // In this table 0x10009 goes with an unsupported kind, format tag or bit depth, 0x1000a with
    // values out of range and parts that are absent or cut short, and 0x10008 with the block
    // version. The numbers lie just outside what is accepted, such as 999 and 200001 Hz. "snd
    // bits" expects 0: an intact block that shows the altered ones fail through their change.
    // Setting b[41] to 8 gives a header length below the fixed 48 bytes.
    const Case cases[] = {
        {"short", {'R', 'I', 'F', 'F'}, 0x10009},
        {"unknown kind", Bytes(64, 'x'), 0x10009},
        {"format tag", wavWith(FmtBody(2, 1, 8000, 16)), 0x10009},
        {"no channels", wavWith(FmtBody(1, 0, 8000, 16)), 0x1000a},
        {"33 channels", wavWith(FmtBody(1, 33, 8000, 16)), 0x1000a},
        {"rate 999", wavWith(FmtBody(1, 1, 999, 16)), 0x1000a},
        {"rate 200001", wavWith(FmtBody(1, 1, 200001, 16)), 0x1000a},
        {"12 bits", wavWith(FmtBody(1, 1, 8000, 12)), 0x10009},
        {"fmt of 14 bytes", wavWith(FmtBody(1, 1, 8000, 8, 14)), 0x1000a},
        {"fmt cut by the file", truncatedFmt, 0x1000a},
        {"no fmt", Riff(noFmt), 0x1000a},
        {"no data", wavWith(FmtBody(1, 1, 8000, 8), false), 0x1000a},
        {"empty data", Riff(emptyData), 0x1000a},
        {"aiff 12 bits", Aiff(CommBody(1, 12, 0x400E, 0xAC440000), Bytes{1, 2}), 0x10009},
        {"aiff no channels", Aiff(CommBody(0, 16, 0x400E, 0xAC440000), Bytes{1, 2}), 0x1000a},
        {"snd version", [] { Bytes b = SndBlock(1, 8, 8000, 0, {1}); b[5] = 2; return b; }(), 0x10008},
        {"snd 20 bytes", [] { Bytes b = SndBlock(1, 8, 8000, 0, {1}); b.resize(20); return b; }(), 0x1000a},
        {"snd bits", SndBlock(1, 8, 8000, 0, {1}), 0},
        {"snd no samples", SndBlock(1, 8, 8000, 0, {}), 0x1000a},
        {"snd rate", SndBlock(1, 8, 500, 0, {1}), 0x1000a},
        {"snd header inside itself", [] { Bytes b = SndBlock(1, 8, 8000, 0, {1}); b[41] = 8; return b; }(), 0x1000a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        u32 tag = 0;
        EXPECT_EQ(ErrorCodeOf([&] { Converted(c.file); }, &tag), c.code);
        if (c.code) {
            EXPECT_EQ(tag, ModuleTag("SP"));
        }
    }
    // One byte less than the 1024 used elsewhere. The capacity is refused as such, though this
    // file would need a header of just 48 bytes.
    u8 small[1023];
    Bytes wav = Wav(1, 8000, 8, {1});
    u32 o, l, f;
    EXPECT_EQ(ErrorCodeOf([&] { USoundData::DecodeFile(wav.data(), u32(wav.size()), u32(wav.size()), small, 1023, &o, &l, &f); }),
              0x10002u);
    Bytes wrongMagic = SndBlock(1, 8, 8000, 0, {1});
    wrongMagic[0] = 'X';
    u8 header[1024];
    EXPECT_EQ(ErrorCodeOf([&] {
                  USoundData::DecodeSnd(wrongMagic.data(), u32(wrongMagic.size()), u32(wrongMagic.size()), header,
                                        sizeof header, &o, &l, &f);
              }),
              0x10009u);
}

// A header is copied into the caller's buffer together with its texts, so ReadHeader can work on
// that buffer without the samples.
TEST(SoundData, SndBlocksKeepTheirTexts) {
    Bytes snd = SndBlock(2, 16, 44100, 0, {1, 2, 3, 4}, "Name", "Note!");
    u8 header[1024];
    u32 offset, length, flags;
    u32 h = USoundData::DecodeSnd(snd.data(), u32(snd.size()), u32(snd.size()), header, sizeof header, &offset,
                                  &length, &flags);
    EXPECT_EQ(h, 64u);
    EXPECT_EQ(offset, 64u);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(flags, 0x28u);
    SPString t1, t2;
    u32 channels, rate, bits, count, encoding;
    USoundData::ReadHeader(header, h, &channels, &rate, &bits, &count, &encoding, &t1, &t2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t1.text), t1.len), "Name");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t2.text), t2.len), "Note!");
    EXPECT_EQ(count, 2u);

    // Another encoding keeps the stored count; texts past the block are dropped.
    Bytes coded = SndBlock(1, 16, 8000, 1, {1, 2, 3, 4});
    // Four bytes at 16 bits would make 2 samples, so reading back 8 proves that the count was kept
    // and not worked out again. For coded data the byte length does not give the count.
    UWire::PutU32(&coded[12], 8);
    // Claims a text of 200 bytes in a block of 52. The header must come back at its bare 48 bytes,
    // with the text length set to 0.
    coded[46] = 200;
    h = USoundData::DecodeSnd(coded.data(), u32(coded.size()), u32(coded.size()), header, sizeof header, &offset,
                              &length, &flags);
    EXPECT_EQ(h, 48u);
    EXPECT_EQ(UWire::GetU32(header + 12), 8u);
    EXPECT_EQ(UWire::GetU32(header + 16), 1u);
    EXPECT_EQ(header[46], 0);
}

// New texts that fit the present header are written in place; longer ones need a larger block,
// which is why both the pointer and the size are passed by address.
TEST(SoundData, SetTextsInPlaceAndRebuilt) {
    Bytes snd = SndBlock(1, 8, 8000, 0, {5, 6, 7}, "ab", "c");
    u32 size = u32(snd.size());
    // SetTexts may replace the block, so it gets a UMemory allocation and not the vector's own
    // storage. The vector stays unchanged for the checks at the end.
    u8* block = static_cast<u8*>(UMemory::AllocCopy(snd.data(), size));
    u8* before = block;
    USoundData::SetTexts(&block, &size, reinterpret_cast<const u8*>("xy"), 2, reinterpret_cast<const u8*>("z"), 1);
    // Both pairs of texts total three bytes, so the header still fits and the block must not move.
    EXPECT_EQ(block, before);
    EXPECT_EQ(std::memcmp(block + 48, "xyz", 3), 0);

    std::string longText(300, 'q');
    USoundData::SetTexts(&block, &size, reinterpret_cast<const u8*>(longText.data()), 300, nullptr, 0);
    // A text length is one byte, so 300 is cut to 255. The header becomes 48 + 255 = 303, rounded
    // up to 304, and the three samples after it make 307; they must have moved along with it.
    EXPECT_EQ(block[46], 255);
    EXPECT_EQ(block[47], 0);
    EXPECT_EQ(UWire::GetU16(block + 40), 304u);
    EXPECT_EQ(size, 307u);
    EXPECT_EQ(block[304], 5);
    EXPECT_EQ(block[306], 7);
    SPString t1;
    USoundData::ReadHeader(block, size, nullptr, nullptr, nullptr, nullptr, nullptr, &t1, nullptr);
    EXPECT_EQ(t1.len, 255);
    UMemory::Free(&block);
    EXPECT_EQ(ErrorCodeOf([&] {
                  u8 shortBlock[20] = {};
                  USoundData::ReadHeader(shortBlock, 20, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
              }),
              0x1000au);
    // Sixteen bytes are enough to recognise a block and fifteen are not.
    EXPECT_TRUE(USoundData::IsSoundData(snd.data(), 16));
    EXPECT_FALSE(USoundData::IsSoundData(snd.data(), 15));
}

// The checks on the block come before the search for an output, so a bad block reports its own
// error under "SP". A good one gets as far as the output, which no test device supplies here, and
// fails under another tag.
TEST(SoundData, PlayChecksThenReportsNoOutput) {
    u32 blocks = 0, after = 0;
    // Counted before and after the calls, so that a Play which fails halfway must still have
    // released what it allocated.
    UMemory::GetBlockCount(&blocks);
    struct Case { const char* what; Bytes block; u32 code, tag; };
    Bytes shortBlock(40, 0);
    Bytes badVersion = SndBlock(1, 8, 8000, 0, {1});
    badVersion[5] = 3;
    Bytes noSamples = SndBlock(1, 8, 8000, 0, {1});
    // Sets the stored byte length to 0 while a byte still follows. Having nothing to play counts
    // as success, so no error is expected even without an output.
    UWire::PutU32(&noSamples[20], 0);
    const Case cases[] = {
        {"short", shortBlock, 0x1000a, ModuleTag("SP")},
        {"version", badVersion, 0x10008, ModuleTag("SP")},
        {"encoded", SndBlock(1, 16, 8000, 1, {1, 2}), 0x10009, ModuleTag("SP")},
        {"empty run", noSamples, 0, 0},
        {"playable", SndBlock(1, 16, 8000, 0, {1, 2}), 0x10004, ModuleTag("S")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        u32 tag = 0;
        EXPECT_EQ(ErrorCodeOf([&] { USoundData::Play(c.block.data(), u32(c.block.size()), 100); }, &tag), c.code);
        EXPECT_EQ(tag, c.tag);
    }
    UMemory::GetBlockCount(&after);
    EXPECT_EQ(after, blocks);
    u32 tag = 0;
    EXPECT_EQ(ErrorCodeOf([] { USoundData::PlayResource(1); }, &tag), 0x10011u);
}

// Arguments are the destination with its capacity in bytes and rate, then the source with its
// length in bytes and rate. The result is the number of bytes written.
TEST(SoundData, Resampling) {
    auto be16 = [](std::initializer_list<i32> v) {
        Bytes b;
        for (i32 s : v) PutBE16(b, u32(u16(i16(s))));
        return b;
    };
    // Halving the rate takes every second sample.
    Bytes src = be16({10, 20, 30, 40, 50, 60, -70, -80});
    Bytes dst(64, 0xEE);
    // Eight samples become four, 8 bytes, taken as they are and without averaging neighbours.
    EXPECT_EQ(USoundData::Resample16(dst.data(), 64, 11025, src.data(), u32(src.size()), 22050), 8u);
    EXPECT_EQ(Bytes(dst.begin(), dst.begin() + 8), be16({10, 30, 50, -70}));
    // Doubling interpolates; at the last sample only its own term counts.
    src = be16({0, 1000});
    // Between 0 and 1000 lies 500. Halfway past the last sample there is no neighbour, so half of
    // 1000 remains and the run ends with 500.
    EXPECT_EQ(USoundData::Resample16(dst.data(), 64, 22050, src.data(), 4, 11025), 8u);
    EXPECT_EQ(Bytes(dst.begin(), dst.begin() + 8), be16({0, 500, 1000, 500}));
    // The destination's capacity bounds the output.
    EXPECT_EQ(USoundData::Resample16(dst.data(), 5, 22050, src.data(), 4, 11025), 4u);
    // Equal rates copy the smaller count; empty buffers give 0.
    EXPECT_EQ(USoundData::Resample16(dst.data(), 3, 8000, src.data(), 4, 8000), 3u);
    EXPECT_EQ(USoundData::Resample16(dst.data(), 0, 16000, src.data(), 4, 8000), 0u);
    // One byte is not a whole 16-bit sample, so the source counts as empty.
    EXPECT_EQ(USoundData::Resample16(dst.data(), 8, 16000, src.data(), 1, 8000), 0u);

    Bytes s8 = {0, 100, u8(-100)};
    Bytes d8(16, 0);
    // The same rule with signed bytes: halfway between 100 and -100 is 0, and the last step fades
    // to -50.
    EXPECT_EQ(USoundData::Resample8(d8.data(), 16, 16000, s8.data(), 3, 8000), 6u);
    EXPECT_EQ(Bytes(d8.begin(), d8.begin() + 6), (Bytes{0, 50, 100, 0, u8(-100), u8(-50)}));
    EXPECT_EQ(ErrorCodeOf([&] { USoundData::Resample8(d8.data(), 16, 0, s8.data(), 3, 8000); }), 0x10002u);
}

// A gain of 4096 leaves a sample as it is, so 8192 doubles it: 20000 becomes 40000 and is held at
// 32767. Halving -3 gives -1, where a plain right shift would give -2. The gain itself is capped
// at ten times: 99999 turns 100 into 1000, not 2441.
TEST(SoundData, GainAndScaling) {
    struct Case { u32 bits, gain; i32 in, out; };
    constexpr Case kCases[] = {
        {16, 8192, 20000, 32767}, {16, 8192, -20000, -32768}, {16, 2048, -3, -1},  {16, 4096, -12345, -12345},
        {16, 99999, 100, 1000},   {16, 0, 1234, 0},            {8, 8192, 100, 127}, {8, 8192, -100, -128},
        {8, 2048, -3, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.bits << " " << c.gain << " " << c.in);
        Bytes src, dst(2, 0);
        if (c.bits == 16)
            PutBE16(src, u32(u16(i16(c.in))));
        else
            src.push_back(u8(i8(c.in)));
        USoundData::ApplyGain(dst.data(), src.data(), u32(src.size()), c.bits, c.gain);
        i32 got = c.bits == 16 ? i16(UWire::GetU16(dst.data())) : i8(dst[0]);
        EXPECT_EQ(got, c.out);
        // Source and destination may be the same buffer, so the result must match the separate
        // one.
        USoundData::ApplyGain(src.data(), src.data(), u32(src.size()), c.bits, c.gain);  // in place
        EXPECT_EQ(c.bits == 16 ? i16(UWire::GetU16(src.data())) : i8(src[0]), c.out);
    }
    u8 odd[3] = {0x10, 0x00, 0x55};
    USoundData::ApplyGain(odd, odd, 3, 16, 2048);
    EXPECT_EQ(odd[0], 0x08);
    EXPECT_EQ(odd[2], 0x55);  // the odd byte is not a sample
    EXPECT_EQ(ErrorCodeOf([&] { USoundData::ApplyGain(odd, odd, 3, 24, 2048); }), 0x10002u);

    EXPECT_EQ(USoundData::MulDivSaturated(1000, 3, 2), 1500u);
    // The product needs 33 bits, so it must be formed in 64 bits before the division. When the
    // quotient itself does not fit, the result stays at the largest u32.
    EXPECT_EQ(USoundData::MulDivSaturated(0x80000000, 2, 2), 0x80000000u);
    EXPECT_EQ(USoundData::MulDivSaturated(0xFFFFFFFF, 0xFFFFFFFF, 1), 0xFFFFFFFFu);
    EXPECT_EQ(USoundData::MulDivSaturated(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF), 0xFFFFFFFFu);
}

TEST(SoundData, AdpcmSizesAndRoundTrip) {
    // Two codes share a byte: three samples round up to 2 bytes, and five bytes decode to ten
    // samples, 20 bytes.
    EXPECT_EQ(USoundData::GetAdpcmEncodedSize(3), 2u);
    EXPECT_EQ(USoundData::GetAdpcmDecodedSize(5), 20u);
    SAdpcmState state;
    USoundData::ResetAdpcm(&state);
    u8 three[6] = {0x10, 0x00, 0x20, 0x00, 0x30, 0x00};
    // Filled with ones so that the zero expected in the unused low nibble must have been written
    // by the encoder.
    u8 out[2] = {0xFF, 0xFF};
    EXPECT_EQ(USoundData::EncodeAdpcm16(&state, three, 6, out), 2u);
    EXPECT_EQ(out[1] & 0x0F, 0);

    // A sine survives coding closely; the 8-bit encoder reads bytes as the high byte of a sample.
    Bytes pcm, pcm8;
    for (int k = 0; k < 2000; ++k) {
        i32 s = i32(std::lround(12000 * std::sin(k * 0.07)));
        PutBE16(pcm, u32(u16(i16(s))));
        pcm8.push_back(u8(i8(s / 256)));
    }
    for (int eight = 0; eight < 2; ++eight) {
        SCOPED_TRACE(eight);
        Bytes coded(1000), back(4000);
        USoundData::ResetAdpcm(&state);
        // Both encoders get 4000, though pcm8 holds 2000 bytes, and both must return 1000 bytes,
        // that is 2000 codes. The 8-bit length is therefore given as if the samples were 16 bits
        // wide.
        u32 n = eight ? USoundData::EncodeAdpcm8(&state, pcm8.data(), 4000, coded.data())
                      : USoundData::EncodeAdpcm16(&state, pcm.data(), 4000, coded.data());
        EXPECT_EQ(n, 1000u);
        USoundData::ResetAdpcm(&state);
        EXPECT_EQ(USoundData::DecodeAdpcm(&state, coded.data(), n, back.data()), 4000u);
        double err = 0, sig = 0;
        // The first 200 samples are left out, since after a reset the step size still has to grow
        // to suit the signal.
        for (int k = 200; k < 2000; ++k) {
            // For 8 bits the reference is the rounded byte scaled back up, so what was lost before
            // coding does not count as coding error.
            double a = eight ? i8(pcm8[k]) * 256 : i16(UWire::GetU16(&pcm[2 * k]));
            double b = i16(UWire::GetU16(&back[2 * k]));
            err += (a - b) * (a - b);
            sig += a * a;
        }
        EXPECT_GT(10 * std::log10(sig / err), 20.0);
    }
    // A state from outside is brought back into the tables, not used as an index.
    SAdpcmState wild{1 << 30, 1000};
    u8 code = 0x77;
    u8 two[4];
    USoundData::DecodeAdpcm(&wild, &code, 1, two);
    EXPECT_LE(wild.index, 88);
    EXPECT_EQ(i16(UWire::GetU16(two)), 32767);
}

struct SItem {
    std::string text;
    u32 flags, value;
};
// Global because the table below holds plain function pointers, which cannot capture anything. It
// keeps its items between uses, so a test must clear it first.
std::vector<SItem> gItems;
const SMenuOps kRecordOps = {
    [](SMenu*) { return u32(gItems.size()); },
    [](SMenu*, u32, u32, const u8* text, u32 length, u32 flags, u32 value, u16) {
        // The requested position is ignored: items go at the end in order of arrival, and the new
        // index is returned.
        gItems.push_back({std::string(reinterpret_cast<const char*>(text), length), flags, value});
        return u32(gItems.size() - 1);
    },
    [](SMenu*) { return gItems.push_back({"-", 0x50000, 0}), u32(gItems.size() - 1); },
    [](SMenu*, const u8*, u32) { return u32(-1); },
    [](SMenu*, u32) { return false; },
    [](SMenu*, u32, u32) {},
};

TEST(SoundData, DeviceMenusShowNoDevices) {
    // The table is installed for the whole program, so it is taken out again at the end, before
    // other tests run.
    UMenuOps::Install(&kRecordOps);
    for (int output = 0; output < 2; ++output) {
        gItems.clear();
        // A null menu will do, as the recording functions do not look at it. A false result goes
        // together with one placeholder item, not with an empty menu.
        bool listed = output ? USoundData::FillOutputDeviceMenu(nullptr) : USoundData::FillInputDeviceMenu(nullptr);
        EXPECT_FALSE(listed);
        ASSERT_EQ(gItems.size(), 1u);
        EXPECT_EQ(gItems[0].text, "(no devices)");
        EXPECT_EQ(gItems[0].flags, 0x40000u);
    }
    UMenuOps::Install(nullptr);
}

}  // namespace
