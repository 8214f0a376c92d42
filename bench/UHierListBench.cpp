// Tree list costs against plain baselines in the same run; "ratio" is the baseline's time over ours.
// - UpdateRows of a fully expanded 100,000-node tree against a recursive walk of the same node table.
// - Removing 10,000 children one by one (each a linear search of the parent's children) against
//   RemoveChildren of their parent: the ratio shows how much the one-by-one removal costs.
// - FindNodeByDataAnywhere against a linear scan of an array of the same data words.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "core/URect.h"
#include "ui/models/UHierList.h"

namespace {

using Clock = std::chrono::steady_clock;
u64 gSink = 0;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Ten top-level nodes, each with ten children, each with a thousand leaves: 100,110 nodes, all expanded.
SHierList* BigTree(std::vector<uptr>* data) {
    const SRect bounds = {0, 0, 800, 600};
    SHierList* t = UHierList::New(&bounds, 0);
    uptr next = 1;
    for (u32 a = 0; a < 10; ++a) {
        const SHierNodeId p = UHierList::AddNode(t, 0, 0xFFFFFFFF, 100, 16, next++, 0);
        for (u32 b = 0; b < 10; ++b) {
            const SHierNodeId q = UHierList::AddNode(t, p, 0xFFFFFFFF, 100, 16, next++, 0);
            for (u32 c = 0; c < 1000; ++c) UHierList::AddNode(t, q, 0xFFFFFFFF, 100, 16, next++, 0);
            UHierList::Expand(t, q);
        }
        UHierList::Expand(t, p);
    }
    if (data)
        for (uptr i = 1; i < next; ++i) data->push_back(i);
    return t;
}

u64 Walk(const SHierList* t, u32 slot, u32 level, u64 y, std::vector<SHierRow>* rows) {
    const SHierNode& n = t->nodes[slot];
    for (u32 i = 0; i < n.children.count; ++i) {
        const SHierNodeId id = SHierNodeId(n.children.data[i]);
        const SHierNode& c = t->nodes[id & kHierSlotMask];
        rows->push_back({id, i32(y), level * 32 + 32});
        y += c.height;
        if (c.children.count && (c.flags & HierNode::Expanded)) y = Walk(t, id & kHierSlotMask, level + 1, y, rows);
    }
    return y;
}

void BM_UpdateRowsVsRecursiveWalk(benchmark::State& state) {
    SHierList* t = BigTree(nullptr);
    std::vector<SHierRow> rows;
    rows.reserve(t->capacity);
    double ours = 0, base = 0;
    for (auto _ : state) {
        t->rowsDirty = 1;
        auto t0 = Clock::now();
        UHierList::UpdateRows(t);
        auto t1 = Clock::now();
        rows.clear();
        gSink += Walk(t, 0, 0, 0, &rows);
        auto t2 = Clock::now();
        ours += Seconds(t0, t1);
        base += Seconds(t1, t2);
    }
    state.counters["ratio"] = ours > 0 ? base / ours : 0;
    state.counters["rows"] = UHierList::GetRowCount(t);
    UHierList::Dispose(&t);
}
BENCHMARK(BM_UpdateRowsVsRecursiveWalk)->Unit(benchmark::kMillisecond);

void BM_RemoveChildrenOneByOneVsAtOnce(benchmark::State& state) {
    const SRect bounds = {0, 0, 800, 600};
    double oneByOne = 0, atOnce = 0;
    for (auto _ : state) {
        SHierList* t = UHierList::New(&bounds, 0);
        const SHierNodeId a = UHierList::AddNode(t, 0, 0, 100, 16, 1, 0);
        const SHierNodeId b = UHierList::AddNode(t, 0, 0, 100, 16, 2, 0);
        std::vector<SHierNodeId> kids;
        for (u32 i = 0; i < 10000; ++i) kids.push_back(UHierList::AddNode(t, a, 0xFFFFFFFF, 100, 16, i, 0));
        for (u32 i = 0; i < 10000; ++i) UHierList::AddNode(t, b, 0xFFFFFFFF, 100, 16, i, 0);
        auto t0 = Clock::now();
        for (SHierNodeId k : kids) UHierList::RemoveNode(t, k, false);
        auto t1 = Clock::now();
        UHierList::RemoveChildren(t, b);
        auto t2 = Clock::now();
        oneByOne += Seconds(t0, t1);
        atOnce += Seconds(t1, t2);
        UHierList::Dispose(&t);
    }
    state.counters["ratio"] = oneByOne > 0 ? atOnce / oneByOne : 0;
}
BENCHMARK(BM_RemoveChildrenOneByOneVsAtOnce)->Unit(benchmark::kMillisecond);

void BM_FindAnywhereVsLinearScan(benchmark::State& state) {
    std::vector<uptr> data;
    SHierList* t = BigTree(&data);
    double ours = 0, base = 0;
    uptr key = 1;
    for (auto _ : state) {
        key = (key * 7919) % data.size() + 1;
        auto t0 = Clock::now();
        gSink += UHierList::FindNodeByDataAnywhere(t, key);
        auto t1 = Clock::now();
        for (size_t i = 0; i < data.size(); ++i)
            if (data[i] == key) {
                gSink += i;
                break;
            }
        auto t2 = Clock::now();
        ours += Seconds(t0, t1);
        base += Seconds(t1, t2);
    }
    state.counters["ratio"] = ours > 0 ? base / ours : 0;
    UHierList::Dispose(&t);
}
BENCHMARK(BM_FindAnywhereVsLinearScan)->Unit(benchmark::kMicrosecond);

}  // namespace
