// CRC-32 and Adler-32 against zlib, and the byte search against memmem, on the same 1 MiB buffer.
// The "ratio" counter is the reference's time over ours: above 1 means we are faster.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "core/UMemory.h"

namespace {

constexpr u32 kMiB = 1 << 20;

std::vector<u8> Buffer() {
    std::vector<u8> v(kMiB);
    u32 seed = 99;
    for (u8& b : v) b = u8((seed = seed * 1103515245u + 12345u) >> 24);
    return v;
}

template <class Ours, class Theirs>
void Ratio(benchmark::State& state, Ours ours, Theirs theirs) {
    using Clock = std::chrono::steady_clock;
    double oursTime = 0, theirsTime = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ours();
        auto t1 = Clock::now();
        theirs();
        auto t2 = Clock::now();
        oursTime += std::chrono::duration<double>(t1 - t0).count();
        theirsTime += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = oursTime > 0 ? theirsTime / oursTime : 0;
    state.SetBytesProcessed(i64(state.iterations()) * kMiB);
}

void BM_Crc32Ratio(benchmark::State& state) {
    std::vector<u8> data = Buffer();
    Ratio(
        state, [&] { benchmark::DoNotOptimize(UMemory::ComputeCrc32(data.data(), kMiB, 0)); },
        [&] { benchmark::DoNotOptimize(crc32(0, data.data(), kMiB)); });
}

void BM_Adler32Ratio(benchmark::State& state) {
    std::vector<u8> data = Buffer();
    Ratio(
        state, [&] { benchmark::DoNotOptimize(UMemory::ComputeAdler32(data.data(), kMiB, 1)); },
        [&] { benchmark::DoNotOptimize(adler32(1, data.data(), kMiB)); });
}

// A pattern that first occurs at the very end, so both scan the whole buffer.
void BM_SearchRatio(benchmark::State& state) {
    std::vector<u8> data = Buffer();
    u32 length = u32(state.range(0));
    std::vector<u8> pattern(length, 0xA5);
    std::memcpy(data.data() + kMiB - length, pattern.data(), length);
    Ratio(
        state, [&] { benchmark::DoNotOptimize(UMemory::Search(pattern.data(), length, data.data(), kMiB)); },
        [&] { benchmark::DoNotOptimize(memmem(data.data(), kMiB, pattern.data(), length)); });
}

}  // namespace

BENCHMARK(BM_Crc32Ratio);
BENCHMARK(BM_Adler32Ratio);
BENCHMARK(BM_SearchRatio)->Arg(2)->Arg(4)->Arg(16)->Arg(64);
