// List view costs against a baseline in the same run; "ratio" is the baseline's time over ours.
// - 10,000 one-row inserts into a list view (each resizes the pane's content) against one
//   UListModel::InsertRows of 10,000 rows into the same kind of view.
#include <benchmark/benchmark.h>

#include <chrono>

#include "core/URect.h"
#include "ui/models/UListModel.h"
#include "ui/view/UView.h"
#include "ui/view/classes/UListView.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

constexpr u32 kRows = 10000;

SView* NewList() {
    const SRect r = {0, 0, 300, 400};
    return UView::NewListView(0, nullptr, &r, kViewOptVisible, 0, 0x2, 0);
}

void BM_ListViewOneRowInsertsVsOneInsertRows(benchmark::State& state) {
    double ours = 0, base = 0;
    for (auto _ : state) {
        SView* a = NewList();
        auto t0 = Clock::now();
        for (u32 i = 0; i < kRows; ++i) UListModel::InsertRows(UListView::ListOf(a), i, nullptr, 1, 18);
        auto t1 = Clock::now();
        SView* b = NewList();
        auto t2 = Clock::now();
        UListModel::InsertRows(UListView::ListOf(b), 0, nullptr, kRows, 18);
        auto t3 = Clock::now();
        ours += Seconds(t0, t1);
        base += Seconds(t2, t3);
        benchmark::DoNotOptimize(UListModel::GetRowCount(UListView::ListOf(a)) + UListModel::GetRowCount(UListView::ListOf(b)));
        UView::DisposeView(&a);
        UView::DisposeView(&b);
    }
    state.counters["ratio"] = ours > 0 ? base / ours : 0;
}
BENCHMARK(BM_ListViewOneRowInsertsVsOneInsertRows)->Unit(benchmark::kMillisecond);

}  // namespace
