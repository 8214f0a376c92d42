// IMA ADPCM coding speed in samples per second, beside sox coding the same samples in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/UWire.h"
#include "graphics/USoundData.h"

namespace {

constexpr u32 kRate = 48000;
constexpr u32 kSamples = kRate * 60;  // a minute: sox's start-up is small beside it

// Built on the first call and kept, so the encoder, the decoder's input and sox's raw file all
// come from the same 2,880,000 samples.
const std::vector<u8>& Source() {
    static std::vector<u8> pcm = [] {
        std::vector<u8> b(2 * size_t(kSamples));
        for (u32 k = 0; k < kSamples; ++k) {
            double t = double(k) / kRate;
            // The two tones peak at 9000 + 5000 = 14000 at most, so the narrowing to i16 below
            // cannot wrap.
            i32 s = i32(std::lround(9000 * std::sin(2 * M_PI * 440 * t) + 5000 * std::sin(2 * M_PI * 3100 * t)));
            // The sox commands read these bytes with -B, so the order stored here has to be
            // big-endian.
            UWire::PutU16(&b[2 * size_t(k)], u16(i16(s)));
        }
        return b;
    }();
    return pcm;
}

const std::vector<u8>& Encoded() {
    static std::vector<u8> ima = [] {
        std::vector<u8> out(USoundData::GetAdpcmEncodedSize(kSamples));
        SAdpcmState s;
        USoundData::ResetAdpcm(&s);
        // The length passed is in bytes, two per sample: 5,760,000 for the minute.
        USoundData::EncodeAdpcm16(&s, Source().data(), u32(Source().size()), out.data());
        return out;
    }();
    return ima;
}

void BM_AdpcmEncode(benchmark::State& state) {
    std::vector<u8> out(USoundData::GetAdpcmEncodedSize(kSamples));
    for (auto _ : state) {
        SAdpcmState s;
        // Coding carries state from sample to sample, so each pass starts from a reset one and
        // does identical work.
        USoundData::ResetAdpcm(&s);
        benchmark::DoNotOptimize(USoundData::EncodeAdpcm16(&s, Source().data(), u32(Source().size()), out.data()));
    }
    // The rate multiplies the samples by the iterations and divides by the time: passes of 30 ms
    // would show 96 million samples/s.
    state.counters["samples/s"] = benchmark::Counter(double(kSamples), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_AdpcmDecode(benchmark::State& state) {
    std::vector<u8> out(USoundData::GetAdpcmDecodedSize(u32(Encoded().size())));
    for (auto _ : state) {
        SAdpcmState s;
        USoundData::ResetAdpcm(&s);
        benchmark::DoNotOptimize(USoundData::DecodeAdpcm(&s, Encoded().data(), u32(Encoded().size()), out.data()));
    }
    state.counters["samples/s"] = benchmark::Counter(double(kSamples), benchmark::Counter::kIsIterationInvariantRate);
}

// sox on the same samples, in a folder of its own.
void SoxRun(benchmark::State& state, bool encode) {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char templ[] = "/tmp/zqw-bench-XXXXXX";
    if (!mkdtemp(templ) || std::system("sox --version >/dev/null 2>&1") != 0) {
        state.SkipWithError("sox is not available");
        return;
    }
    std::string dir = templ;
    FILE* f = std::fopen((dir + "/src.raw").c_str(), "wb");
    std::fwrite(Source().data(), 1, Source().size(), f);
    std::fclose(f);
    std::string fmt = " -r " + std::to_string(kRate) + " -c 1 ";
    // Raw samples have no header, so rate, channels, width and byte order are spelled out. Making
    // src.ima before the loop keeps it out of the decode timing.
    std::system(("sox -t raw" + fmt + "-b 16 -e signed-integer -B " + dir + "/src.raw -t ima " + dir + "/src.ima").c_str());
    std::string cmd = encode ? "sox -t raw" + fmt + "-b 16 -e signed-integer -B " + dir + "/src.raw -t ima " + dir + "/out.ima"
                             : "sox -t ima" + fmt + dir + "/src.ima -t raw -b 16 -e signed-integer -B " + dir + "/out.raw";
    for (auto _ : state) {
        // Each pass also pays for starting a shell and sox and for the file reads and writes.
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("sox failed");
    }
    state.counters["samples/s"] = benchmark::Counter(double(kSamples), benchmark::Counter::kIsIterationInvariantRate);
    std::filesystem::remove_all(dir);
}

void BM_SoxAdpcmEncode(benchmark::State& state) { SoxRun(state, true); }
void BM_SoxAdpcmDecode(benchmark::State& state) { SoxRun(state, false); }

}  // namespace

BENCHMARK(BM_AdpcmEncode)->Unit(benchmark::kMillisecond);
// The work happens in a child process, whose CPU time is not charged to this one, so only wall
// time measures it.
BENCHMARK(BM_SoxAdpcmEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AdpcmDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoxAdpcmDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
