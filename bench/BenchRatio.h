#pragma once
// The benchmarks' one measure against a reference: each iteration times ours, then the reference, and
// the counter "ratio" is the reference's total time over ours (above 1: ours is faster).
#include <benchmark/benchmark.h>

#include <chrono>

namespace BenchRatio {
template <class Ours, class Reference>
void Measure(benchmark::State& state, Ours ours, Reference reference) {
    using Clock = std::chrono::steady_clock;
    double oursTime = 0, referenceTime = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ours();
        auto t1 = Clock::now();
        reference();
        auto t2 = Clock::now();
        oursTime += std::chrono::duration<double>(t1 - t0).count();
        referenceTime += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = oursTime > 0 ? referenceTime / oursTime : 0;
}
}  // namespace BenchRatio
