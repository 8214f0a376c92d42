#pragma once
// The one timing loop of the comparisons: ours and the baseline measured alternately in one run;
// the counter "ratio" is the baseline's time over ours (above 1: we are faster).
#include <benchmark/benchmark.h>

#include <chrono>

template <class Ours, class Baseline>
void Ratio(benchmark::State& state, Ours ours, Baseline baseline) {
    using Clock = std::chrono::steady_clock;
    double oursTime = 0, baselineTime = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ours();
        auto t1 = Clock::now();
        baseline();
        auto t2 = Clock::now();
        oursTime += std::chrono::duration<double>(t1 - t0).count();
        baselineTime += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = oursTime > 0 ? baselineTime / oursTime : 0;
}
