// List model costs that must not grow with the row number, and the bulk selection pass.
// "ratio" is the baseline's time over ours: near 1 means the last row costs what the first does;
// for SetRowsSelected, memset of the same state bytes is the baseline (the floor of any pass).
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/BenchRatio.h"
#include "core/URect.h"
#include "ui/models/UListModel.h"

namespace {

constexpr u32 kRows = 1000000;
constexpr u32 kHeight = 16;

SListModel* BigList(u32 rows) {
    const SRect bounds = {0, 0, 800, i32(rows * kHeight)};
    SListModel* m = UListModel::New(&bounds, 0);
    UListModel::InsertRows(m, 0, nullptr, rows, kHeight);
    return m;
}

u64 gSink = 0;
void CountRow(void*, void*, u32 row, u32 state, SImagePort*, const SRect*, const SRect*) { gSink += row + state; }

// Hit testing at the last row against the first.
void BM_ListRowAtPointLastVsFirst(benchmark::State& state) {
    SListModel* m = BigList(kRows);
    const SPoint last = {10, i32((kRows - 1) * kHeight + 3)}, first = {10, 3};
    BenchRatio::Measure(
        state, [&] { for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(UListModel::GetRowAtPoint(m, &last)); },
        [&] { for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(UListModel::GetRowAtPoint(m, &first)); });
    UListModel::Dispose(&m);
}

// Drawing one row at the end of the list against one at the start.
void BM_ListDrawOneRowLastVsFirst(benchmark::State& state) {
    SListModel* m = BigList(kRows);
    UListModel::SetDrawRowCallback(m, CountRow, nullptr);
    SImagePort* port = reinterpret_cast<SImagePort*>(uptr(16));   // DrawRow never draws here
    const SRect last = {0, i32((kRows - 1) * kHeight), 800, i32(kRows * kHeight)}, first = {0, 0, 800, i32(kHeight)};
    BenchRatio::Measure(
        state, [&] { for (int i = 0; i < 1000; ++i) UListModel::Draw(m, port, &last); },
        [&] { for (int i = 0; i < 1000; ++i) UListModel::Draw(m, port, &first); });
    benchmark::DoNotOptimize(gSink);
    UListModel::Dispose(&m);
}

// Selecting and deselecting all rows against memset of the state bytes.
void BM_ListSetRowsSelectedVsMemset(benchmark::State& state) {
    SListModel* m = BigList(kRows);
    u8* bytes = m->rowStates.data;
    bool on = true;
    // Each round flips every row; memset then writes the bytes the model just wrote, so both
    // touch the same million bytes and the count stays true.
    BenchRatio::Measure(
        state, [&] { UListModel::SetRowsSelected(m, 0, kNoRow, on); },
        [&] {
            std::memset(bytes, on ? kRowSelected : 0, kRows);
            benchmark::ClobberMemory();
            on = !on;
        });
    state.counters["rows"] = kRows;
    UListModel::Dispose(&m);
}

}  // namespace

BENCHMARK(BM_ListRowAtPointLastVsFirst);
BENCHMARK(BM_ListDrawOneRowLastVsFirst);
BENCHMARK(BM_ListSetRowsSelectedVsMemset);
