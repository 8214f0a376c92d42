// The view core's costs beside their baselines in the same run; "ratio" is our time over the
// baseline's. A window update of a 450 x 330 window of 61 views (paint, draw every view, push)
// against pushing a ready 450 x 330 pixmap (needs DISPLAY); a container's Draw of one dirty
// 20 x 20 rect among 200 children against the same rect in a container of one child.
#include <benchmark/benchmark.h>
// Xlib's macros must come after the benchmark header.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "graphics/UImage.h"
#include "graphics/UPixmap.h"
#include "platform/UWindow.h"
#include "ui/UToolkitHooks.h"
#include "ui/view/UContainerView.h"
#include "ui/view/UViewWindow.h"

namespace {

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
    state.counters["ratio"] = baselineTime > 0 ? oursTime / baselineTime : 0;
}

// A root container with five containers of eleven plain views each, plus the views themselves.
SContainerView* Tree(SView* parent, i32 width, i32 height) {
    const SRect all = {0, 0, width, height};
    SContainerView* root = UContainerView::New(parent, &all, 0x10C);
    for (i32 g = 0; g < 5; ++g) {
        const SRect box = {10 + g * 86, 10, 10 + g * 86 + 80, height - 10};
        SContainerView* c = UContainerView::New(&root->header, &box, 0x100);
        for (i32 k = 0; k < 11; ++k) {
            const SRect r = {4, 4 + k * 28, 76, 4 + k * 28 + 24};
            UView::NewPlainView(0, &c->header, &r, 0x100);
        }
    }
    return root;
}

void BM_WindowUpdateVsDrawPixmap(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("no X display");
        return;
    }
    constexpr i32 kW = 450, kH = 330;
    UToolkitHooks::Install();
    UWindow::Startup();
    const SRect content = {40, 40, 40 + kW, 40 + kH};
    SWindow* w = UView::NewWindow(0, &content, 0x10, 0, nullptr);
    Display* d = static_cast<Display*>(UWindow::GetDisplay());
    Tree(UView::AsHost(w), kW, kH);
    XSync(d, False);
    UWindow::PumpEvents();
    std::vector<u32> pixels(size_t(kW) * kH, 0x33333300u);
    SPixmap pm = {};
    pm.width = kW;
    pm.height = kH;
    pm.depth = 32;
    pm.rowBytes = kW * 4;
    pm.pixels = reinterpret_cast<u8*>(pixels.data());
    Ratio(
        state,
        [&] {
            UWindow::RequestUpdate(w->platformWindow, nullptr);   // paints and pushes at once
            XSync(d, False);
        },
        [&] {
            UWindow::DrawPixmap(w->platformWindow, nullptr, &pm);
            XSync(d, False);
        });
    UView::DisposeWindow(&w);
    UWindow::PumpEvents();
}
BENCHMARK(BM_WindowUpdateVsDrawPixmap)->Unit(benchmark::kMicrosecond);

SContainerView* Grid(u32 children) {
    const SRect all = {0, 0, 450, 330};
    SContainerView* c = UContainerView::New(nullptr, &all, 0x100);
    for (u32 i = 0; i < children; ++i) {
        const i32 x = i32(i % 20) * 22, y = i32(i / 20) * 22;
        const SRect r = {x, y, x + 20, y + 20};
        UView::NewPlainView(0, &c->header, &r, 0x100);
    }
    return c;
}

void BM_ContainerDrawOneDirtyRectAmong200VsOne(benchmark::State& state) {
    SContainerView* many = Grid(200);
    SContainerView* one = Grid(1);
    SImagePort* image = UImage::New(450, 330);
    const SRect dirty = {0, 0, 20, 20};
    Ratio(
        state,
        [&] {
            UImage::ResetClip(image);
            UView::Draw(&many->header, image, &dirty, 0);
        },
        [&] {
            UImage::ResetClip(image);
            UView::Draw(&one->header, image, &dirty, 0);
        });
    UImage::Dispose(&image);
    SView* v = &many->header;
    UView::DisposeView(&v);
    v = &one->header;
    UView::DisposeView(&v);
}
BENCHMARK(BM_ContainerDrawOneDirtyRectAmong200VsOne);

}  // namespace
