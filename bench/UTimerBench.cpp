// Timers from 10^2 to 10^5: a restart and a firing among n active timers, and the making and
// disposing of one; deferred tasks: disposing n scheduled ones. "per_op_ns" is the cost of one
// operation and "over_log2n" that cost divided by log2 n, which should stay level as n grows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "core/UDeferredTask.h"
#include "platform/UTimer.h"

namespace {

u64 gNow = 4000000000ULL * 1000000ULL;
u64 FakeClock() { return gNow; }

void Nothing(void*, STimer*) {}
void NothingTask(void*, SDeferredTask*) {}

void Report(benchmark::State& state, double seconds, double operations) {
    const double n = double(state.range(0));
    const double perOp = seconds / operations * 1e9;
    state.counters["per_op_ns"] = perOp;
    state.counters["over_log2n"] = perOp / std::log2(n);
}

void BM_TimerRestartAndFireAmong(benchmark::State& state) {
    const u32 n = u32(state.range(0));
    UTimer::SetClockSource(&FakeClock);
    std::vector<STimer*> timers(n);
    u32 seed = 1;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (STimer*& t : timers) t = UTimer::NewStarted(&Nothing, nullptr, 1000 + next() % 100000, 1);
    constexpr u32 kOps = 20000;
    timeval wait;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (u32 i = 0; i < kOps; ++i) {
            UTimer::Start(timers[next() % n], 1000 + next() % 100000, 1);
            gNow += 50 * 1000;   // 50 ms: about one timer in two thousand is due per step
            UTimer::RunDue(&wait, 1);
        }
        Report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0 * kOps);
    }
    for (STimer*& t : timers) UTimer::Dispose(&t);
    UTimer::SetClockSource(nullptr);
}

void BM_TimerNewAndDisposeAmong(benchmark::State& state) {
    const u32 n = u32(state.range(0));
    UTimer::SetClockSource(&FakeClock);
    std::vector<STimer*> timers(n);
    u32 i = 0;
    for (STimer*& t : timers) t = UTimer::NewStarted(&Nothing, nullptr, 1000 + (i++ * 7919) % 100000, 0);
    constexpr u32 kOps = 20000;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (u32 k = 0; k < kOps; ++k) {
            STimer* t = UTimer::NewStarted(&Nothing, nullptr, 1000 + (k * 104729) % 100000, 0);
            UTimer::Dispose(&t);
        }
        Report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0 * kOps);
    }
    for (STimer*& t : timers) UTimer::Dispose(&t);
    UTimer::SetClockSource(nullptr);
}

// Disposing every one of n scheduled tasks, the middle ones first.
void BM_DeferredTaskDisposeScheduled(benchmark::State& state) {
    const u32 n = u32(state.range(0));
    for (auto _ : state) {
        std::vector<SDeferredTask*> tasks(n);
        for (SDeferredTask*& t : tasks) t = UDeferredTask::NewScheduled(&NothingTask, nullptr, 0);
        auto start = std::chrono::steady_clock::now();
        for (u32 k = 0; k < n; ++k) UDeferredTask::Dispose(&tasks[(k + n / 2) % n]);
        Report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), double(n));
    }
}

}  // namespace

BENCHMARK(BM_TimerRestartAndFireAmong)->RangeMultiplier(10)->Range(100, 100000)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TimerNewAndDisposeAmong)->RangeMultiplier(10)->Range(100, 100000)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DeferredTaskDisposeScheduled)->RangeMultiplier(10)->Range(100, 100000)->Iterations(1)->UseRealTime();
