// Redrawing a scroll pane over a long list after a one-row scroll, against a plain fill of the
// same area: "ratio" is the fill's time over ours, so near 1 means a redraw costs about what
// painting its pixels once does, whatever the row number.
#include <benchmark/benchmark.h>

#include <chrono>

#include "core/URect.h"
#include "graphics/UImage.h"
#include "ui/models/UListModel.h"
#include "ui/models/UScrollPane.h"

namespace {

constexpr u32 kRows = 100000;
constexpr u32 kHeight = 16;
constexpr i32 kW = 1000, kH = 800;

struct Host {
    SScrollPane* pane = nullptr;
    SListModel* list = nullptr;
    SRect invalid = {};
    static void PaneInvalidate(void* c, const SRect* r) {
        auto* h = static_cast<Host*>(c);
        URect::Union(&h->invalid, h->invalid, *r);
    }
    static void ListInvalidate(void* c, const SRect* r) { UScrollPane::InvalidateContent(static_cast<Host*>(c)->pane, r); }
    static void DrawPart(void* c, u32 part, u8, SImagePort* port, const SRect*, const SRect* update, void*) {
        if (part == kPartContent) UListModel::Draw(static_cast<Host*>(c)->list, port, update);
    }
    static void DrawRow(void*, void*, u32 row, u32 state, SImagePort* port, const SRect* rect, const SRect*) {
        UImage::FillRectColor(port, rect, UColor::Make(u8(row), u8(row >> 8), state & 1 ? 0xF0 : 0x30));
    }
    explicit Host(u32 flags) {
        const SRect bounds = {0, 0, kW, kH};
        pane = UScrollPane::New(&bounds, kPaneVBar | flags, 0, 15, &PaneInvalidate, this);
        UScrollPane::SetDrawPartCallback(pane, &DrawPart, this);
        i32 vw, vh;
        UScrollPane::GetVisibleSize(pane, &vw, &vh);
        const SRect rows = {0, 0, vw, i32(kRows * kHeight)};
        list = UListModel::New(&rows, 0);
        UListModel::SetInvalidateCallback(list, &ListInvalidate, this);
        UListModel::SetDrawRowCallback(list, &DrawRow, this);
        UListModel::InsertRows(list, 0, nullptr, kRows, kHeight);
        UScrollPane::SetContentSize(pane, u32(vw), UListModel::GetContentHeight(list), 1);
    }
    ~Host() {
        UScrollPane::Dispose(&pane);
        UListModel::Dispose(&list);
    }
};

void BM_PaneRedrawAfterOneRowScrollVsFill(benchmark::State& state) {
    // Argument: extra pane flags; 0x100 leaves the background to the rows, as a list view does.
    Host h(u32(state.range(0)));
    SImagePort* port = UImage::New(kW, kH);
    // Deep in the list, so that nothing depends on rows being near the start.
    UScrollPane::ScrollTo(h.pane, 0, (kRows / 2) * kHeight);
    using Clock = std::chrono::steady_clock;
    double ours = 0, fill = 0;
    i32 step = i32(kHeight);
    for (auto _ : state) {
        auto t0 = Clock::now();
        h.invalid = {};
        UScrollPane::ScrollBy(h.pane, 0, step);
        step = -step;
        UScrollPane::Draw(h.pane, port, &h.invalid, nullptr);
        auto t1 = Clock::now();
        UImage::FillBoxColor(port, h.invalid.left, h.invalid.top, h.invalid.right, h.invalid.bottom,
                             UColor::Make(1, 2, u8(state.iterations())));
        auto t2 = Clock::now();
        benchmark::ClobberMemory();
        ours += std::chrono::duration<double>(t1 - t0).count();
        fill += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = ours > 0 ? fill / ours : 0;
    state.counters["area"] = double(i64(h.invalid.right - h.invalid.left) * (h.invalid.bottom - h.invalid.top));
    UImage::Dispose(&port);
}
BENCHMARK(BM_PaneRedrawAfterOneRowScrollVsFill)->Arg(0)->Arg(kPaneNoBackground);

}  // namespace
