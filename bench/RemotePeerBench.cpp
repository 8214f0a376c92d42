// The remote display's decoder and the remote console's object stream, each beside the plain work
// it amounts to, in the same run: a full-HD update of mixed forms against memcpy of the same 4 MB
// of pixels and, shown in a window, against pushing a 32-bit picture; a stream of 10,000 fills
// against 10,000 direct fills of the same rectangles.
#include <benchmark/benchmark.h>
// Xlib's macros must come after the benchmark header.
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/peer/ConsoleProtocol.h"
#include "client/peer/DisplayProtocol.h"
#include "core/UWire.h"
#include "graphics/UColor.h"
#include "graphics/UImage.h"
#include "platform/UWindow.h"

namespace {
constexpr i32 kW = 1920, kH = 1080;

void Word(std::vector<u8>* out, u32 w) {
    out->push_back(u8(w >> 8));
    out->push_back(u8(w));
}

// A screen's worth of every form, as a busy desktop gives: per row a run, literals, inline
// patterns (text), a bitmap and a stretch of unchanged pixels, repeated to the row's end.
std::vector<u8> MixedStream() {
    std::vector<u8> s;
    for (i32 y = 0; y < kH; ++y) {
        i32 x = 0;
        auto room = [&](i32 n) { return std::min(n, kW - x); };
        while (x < kW) {
            i32 n = room(180);   // a run of window background
            Word(&s, 0x8000 | u32(0x3DEF ^ y));
            Word(&s, u32(n));
            x += n;
            n = room(120);       // literals of a picture
            for (i32 i = 0; i < n; ++i) Word(&s, u32((x + i) * 7 + y) & 0x7FFF);
            x += n;
            for (int k = 0; k < 10 && x < kW; ++k) {   // text: patterns of 12
                const u32 v = (u32(room(12)) << 12) | u32(0xA5A ^ k);
                Word(&s, 0x8000 | 0x7FFF);
                Word(&s, 0x8000 | (v & 0x7FFF));
                Word(&s, (v & 0x8000) | 0x0421);
                x += room(12);
            }
            n = room(256);       // a bitmap of two colours
            Word(&s, 0x8000 | 0x001F);
            Word(&s, 0x8000 | u32(n));
            Word(&s, 0x7C00);
            for (i32 i = 0; i < (n + 15) / 16; ++i) Word(&s, u32(0x5AA5 ^ i));
            x += n;
            n = room(100);       // unchanged
            Word(&s, 0x8000 | kDisplayUnchanged);
            Word(&s, u32(n));
            x += n;
        }
    }
    return s;
}

template <class F>
double Best(F&& f, int rounds = 7) {
    using Clock = std::chrono::steady_clock;
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

// "ratio" is memcpy's time over the decoder's: 1 would be a decoder as fast as copying the pixels.
void BM_DisplayRunsAgainstMemcpy(benchmark::State& state) {
    const std::vector<u8> stream = MixedStream();
    std::vector<u16> frame(size_t(kW) * kH);
    std::vector<u8> from(frame.size() * 2, 0x5A), to(frame.size() * 2);
    for (auto _ : state) {
        const double decode = Best([&] {
            DecodeDisplayRuns(stream.data(), u32(stream.size()), frame.data(), u32(frame.size()));
            benchmark::DoNotOptimize(frame.data());
        });
        const double copy = Best([&] {
            std::memcpy(to.data(), from.data(), to.size());
            benchmark::DoNotOptimize(to.data());
        });
        state.counters["decode_ms"] = decode * 1e3;
        state.counters["memcpy_ms"] = copy * 1e3;
        state.counters["ratio"] = copy / decode;
        state.counters["stream_MB"] = double(stream.size()) / 1e6;
    }
}

void Put16(std::vector<u8>* s, u32 v) {
    s->push_back(u8(v >> 8));
    s->push_back(u8(v));
}

// "ratio" is the direct fills' time over the stream's: 1 means reading the stream costs nothing.
void BM_ConsoleFillsAgainstDirectFills(benchmark::State& state) {
    constexpr int kFills = 10000;
    std::vector<SRect> rects(kFills);
    std::vector<SColor> colors(kFills);
    std::vector<u8> stream;
    for (int i = 0; i < kFills; ++i) {
        const i32 x = (i * 37) % 1000, y = (i * 91) % 1000;
        rects[i] = SRect{x, y, x + 24 + i % 40, y + 16 + i % 24};
        colors[i] = UColor::Make(u8(i), u8(i * 3), u8(i * 7));
        Put16(&stream, kConsoleFillRect << 6);   // header: type in the top 10 bits, L = 16
        Put16(&stream, 16);
        Put16(&stream, 1);
        Put16(&stream, 0);
        for (i32 v : {rects[i].left, rects[i].top, rects[i].right, rects[i].bottom}) Put16(&stream, u32(v));
        for (u8 b : {UColor::Alpha(colors[i]), UColor::Red(colors[i]), UColor::Green(colors[i]), UColor::Blue(colors[i])})
            stream.push_back(b);
    }
    std::vector<u8> create = {0, 0x80, 0, 20, 0, 0, 0, 0, 4, 0, 4, 0, 0, 0, 0, 0, 0, 1, 0, 8, 0, 0, 1, 0};
    SConsoleScene scene{};
    ReadConsoleObjects(&scene, create.data(), u32(create.size()));
    SImagePort* direct = UImage::New(1024, 1024);
    UImage::FillAll(direct, 0);
    SImagePort* layer = FindConsoleLayer(&scene, 1)->image;
    for (auto _ : state) {
        const double viaStream = Best([&] { ReadConsoleObjects(&scene, stream.data(), u32(stream.size())); });
        const double viaCalls = Best([&] {
            for (int i = 0; i < kFills; ++i) UImage::FillRectColor(direct, &rects[i], colors[i]);
        });
        state.counters["stream_ms"] = viaStream * 1e3;
        state.counters["direct_ms"] = viaCalls * 1e3;
        state.counters["ratio"] = viaCalls / viaStream;
        state.counters["same"] = std::memcmp(layer->pixmap.pixels, direct->pixmap.pixels,
                                             size_t(layer->pixmap.rowBytes) * 1024) == 0;
    }
    UImage::Dispose(&direct);
    DisposeConsoleScene(&scene);
}
// A full-HD update of mixed forms as the display window shows it (decoded into the 16-bit frame,
// widened into a 32-bit picture of the window's size and pushed) against pushing a 32-bit picture
// of the same size as it is. "ratio" is the plain push's time over the update's. Needs DISPLAY.
void BM_DisplayUpdateShownAgainstDrawPixmap(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("no X display");
        return;
    }
    if (!UWindow::IsStarted()) UWindow::Startup();
    const SRect content = {0, 0, kW, kH};
    SPlatformWindow* win = UWindow::New(nullptr, &content, kWindowNeverFocused, 0, nullptr);
    UWindow::ShowHide(win, kWindowShowRaised);
    Display* d = static_cast<Display*>(UWindow::GetDisplay());
    XSync(d, False);
    UWindow::PumpEvents();
    std::vector<u8> update;
    for (u32 v : {u32(kW), u32(kH), 0u, 0u, u32(kW), u32(kH)}) Word(&update, v);
    const std::vector<u8> stream = MixedStream();
    update.insert(update.end(), stream.begin(), stream.end());
    std::vector<u32> pixels(size_t(kW) * kH, 0x336699u << 8);
    SPixmap plain = {kW, kH, 32, u32(kW) * 4, 0, 0, reinterpret_cast<u8*>(pixels.data()), nullptr};
    SDisplayFrame frame{};
    for (auto _ : state) {
        const double shown = Best([&] {
            SDisplayChange change{};
            ReadDisplayUpdate(&frame, update.data(), u32(update.size()), &change);
            SImagePort* port = UImage::New(kW, kH);
            const SPoint origin = {0, 0};
            UImage::DrawPixmap(port, &origin, &frame.pixmap, &origin, kW, kH);
            UWindow::DrawImageAndDispose(win, &origin, &port);
            XSync(d, False);
        }, 5);
        const double pushed = Best([&] {
            UWindow::DrawPixmap(win, nullptr, &plain);
            XSync(d, False);
        }, 5);
        state.counters["update_ms"] = shown * 1e3;
        state.counters["push_ms"] = pushed * 1e3;
        state.counters["ratio"] = pushed / shown;
    }
    DisposeDisplayFrame(&frame);
    UWindow::Dispose(&win);
}
}  // namespace

BENCHMARK(BM_DisplayRunsAgainstMemcpy)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ConsoleFillsAgainstDirectFills)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DisplayUpdateShownAgainstDrawPixmap)->Iterations(1)->UseRealTime();
