// Journal view costs against a baseline in the same run; "ratio" is the baseline's time over ours.
// - 100,000 appends of 80-byte lines to a default journal view, then its last page drawn, against
//   memcpy of the same lines into a ring of the view's text size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "core/URect.h"
#include "graphics/UImage.h"
#include "ui/view/UView.h"
#include "ui/view/classes/UJournalView.h"
#include "ui/view/classes/ULogView.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

constexpr u32 kLines = 100000;
constexpr u32 kLineBytes = 80;

std::vector<u8> Lines() {
    std::vector<u8> bytes(size_t(kLines) * kLineBytes);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = u8('a' + (i * 7 + i / kLineBytes) % 26);
    return bytes;
}

void BM_JournalAppendsAndLastPageVsRingCopy(benchmark::State& state) {
    const std::vector<u8> lines = Lines();
    const u32 ringSize = UJournalView::TextAreaSize(0);
    std::vector<u8> ring(ringSize);
    const SRect bounds = {0, 0, 550, 240};
    SImagePort* port = UImage::New(550, 240);
    double ours = 0, base = 0;
    for (auto _ : state) {
        SView* v = UView::NewLogView(nullptr, &bounds, kViewOptVisible, 0, 0, 0);
        auto t0 = Clock::now();
        for (u32 i = 0; i < kLines; ++i)
            UView::AppendLogLine(v, reinterpret_cast<const u8*>("Bench"), 5, lines.data() + size_t(i) * kLineBytes,
                                 kLineBytes);
        UView::Draw(v, port, &bounds, 0);
        auto t1 = Clock::now();
        u32 at = 0;
        for (u32 i = 0; i < kLines; ++i) {
            if (at + kLineBytes > ringSize) at = 0;
            std::memcpy(ring.data() + at, lines.data() + size_t(i) * kLineBytes, kLineBytes);
            at += kLineBytes;
            benchmark::ClobberMemory();
        }
        auto t2 = Clock::now();
        ours += Seconds(t0, t1);
        base += Seconds(t1, t2);
        benchmark::DoNotOptimize(UJournalView::GetLineCount(ULogView::JournalOf(v)));
        benchmark::DoNotOptimize(ring.data());
        UView::DisposeView(&v);
    }
    UImage::Dispose(&port);
    state.counters["ratio"] = ours > 0 ? base / ours : 0;
}
BENCHMARK(BM_JournalAppendsAndLastPageVsRingCopy)->Unit(benchmark::kMillisecond);

}  // namespace
