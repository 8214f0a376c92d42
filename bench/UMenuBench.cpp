// Menus in the same run as their baselines; each "ratio" counter is the menu's time over the baseline's.
//   MenuFirstOpen    measuring every item of a 5,000-item menu / 5,000 UFontDesc::MeasureText calls
//   MenuReopen       the width with a valid cache / one MeasureText call
//   MenuPopUp        PopUp to the first pixels of a 30-item menu / UWindow::New and DrawPixmap of a
//                    window of the same size (needs DISPLAY)
#include <benchmark/benchmark.h>
// Xlib's macros must come after the benchmark header.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/UFontDesc.h"
#include "graphics/UPixmap.h"
#include "platform/UWindow.h"
#include "ui/UToolkitHooks.h"
#include "ui/menus/UMenu.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class Ours, class Theirs>
void Ratio(benchmark::State& state, Ours ours, Theirs theirs) {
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
    state.counters["ratio"] = theirsTime > 0 ? oursTime / theirsTime : 0;
}

std::vector<std::string> Texts(u32 n) {
    std::vector<std::string> out;
    for (u32 i = 0; i < n; ++i) out.push_back("Menu item number " + std::to_string(i * 7919 % 100000));
    return out;
}

SMenu* MenuOf(const std::vector<std::string>& texts) {
    SMenu* m = UMenu::New(nullptr, nullptr, kMenuCommands);
    for (const std::string& t : texts)
        UMenu::AppendItemText(m, 1, reinterpret_cast<const u8*>(t.data()), u32(t.size()), 0, 0, 0);
    return m;
}

u32 MeasureAll(const std::vector<std::string>& texts) {
    u32 widest = 0;
    for (const std::string& t : texts) {
        u32 w = UFontDesc::MeasureText(0, reinterpret_cast<const u8*>(t.data()), u32(t.size()));
        if (w > widest) widest = w;
    }
    return widest;
}

void BM_MenuFirstOpen(benchmark::State& state) {
    const std::vector<std::string> texts = Texts(5000);
    SMenu* m = MenuOf(texts);
    u32 sink = 0;
    Ratio(
        state,
        [&] {
            m->widthCache = UMenu::kWidthStale;   // as after the items were built
            sink += UMenu::GetContentWidth(m);
        },
        [&] { sink += MeasureAll(texts); });
    benchmark::DoNotOptimize(sink);
    UMenu::Dispose(&m);
}
BENCHMARK(BM_MenuFirstOpen)->Unit(benchmark::kMicrosecond);

void BM_MenuReopen(benchmark::State& state) {
    const std::vector<std::string> texts = Texts(5000);
    SMenu* m = MenuOf(texts);
    UMenu::GetContentWidth(m);
    const std::string& widest = texts[m->widestItem];
    u32 sink = 0;
    Ratio(
        state, [&] { sink += UMenu::GetContentWidth(m); },
        [&] { sink += UFontDesc::MeasureText(0, reinterpret_cast<const u8*>(widest.data()), u32(widest.size())); });
    benchmark::DoNotOptimize(sink);
    UMenu::Dispose(&m);
}
BENCHMARK(BM_MenuReopen);

void BM_MenuPopUp(benchmark::State& state) {
    const char* d = std::getenv("DISPLAY");
    if (!d || !*d) return state.SkipWithError("no X display");
    UToolkitHooks::Install();
    if (!UWindow::IsStarted()) UWindow::Startup();
    Display* display = static_cast<Display*>(UWindow::GetDisplay());
    SMenu* m = MenuOf(Texts(30));
    const SRect anchor = {100, 100, 100, 100};
    UMenu::PopUp(m, nullptr, &anchor, 0);
    const i32 w = m->shownWidth, h = m->shownHeight;
    UMenu::Close(m);
    std::vector<u32> pixels(size_t(w) * size_t(h), 0x00C0C0C0u);
    SPixmap pm = {};
    pm.width = w;
    pm.height = h;
    pm.depth = 32;
    pm.rowBytes = u32(w) * 4;
    pm.pixels = reinterpret_cast<u8*>(pixels.data());
    Ratio(
        state,
        [&] {
            UMenu::PopUp(m, nullptr, &anchor, 0);
            UWindow::RequestUpdate(m->window, nullptr);   // the first expose, drawn at once
            XSync(display, False);
            UMenu::Close(m);
        },
        [&] {
            const SRect content = {100, 100, 100 + w, 100 + h};
            SPlatformWindow* win = UWindow::New(nullptr, &content, UMenu::kWindowStyle, 0, nullptr);
            UWindow::DrawPixmap(win, nullptr, &pm);
            XSync(display, False);
            UWindow::Dispose(&win);
        });
    UWindow::PumpEvents();
    UMenu::Dispose(&m);
}
BENCHMARK(BM_MenuPopUp)->Unit(benchmark::kMicrosecond);

}  // namespace
