// Appearance element images against their references in the same run: the window background
// tiled from element 1 (16 x 16, 8 bits) over full HD beside pixman's repeat composite of the
// same tile, and a whole frame painted from elements 204/205 beside the built-in frame painter on
// the same strips. Each pair reports "ratio", the baseline's time over ours, from one run.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/UImage.h"
#include "graphics/UPixmap.h"
#include "graphics/appearance/UInterface.h"
#include "graphics/appearance/UThemeDraw.h"

namespace {

constexpr i32 kW = 1920, kH = 1080;

const std::vector<u8>& BenchAppearance() {
    static const std::vector<u8> data = [] {
        std::ifstream in(std::string(ZQW_APPEARANCE_DIR) + "/Bench.vum", std::ios::binary);
        return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
    }();
    return data;
}

struct Installed {
    Installed() { UInterface::SetAppearanceData(BenchAppearance().data(), u32(BenchAppearance().size())); }
    ~Installed() { UInterface::SetAppearanceData(nullptr, 0); }
};

// Element 1's pixels as 32-bit words, the tile pixman repeats.
std::vector<u32> Tile32() {
    const std::vector<u8>& d = BenchAppearance();
    const u8* section = d.data() + ((u32(d[52]) << 24) | (u32(d[53]) << 16) | (u32(d[54]) << 8) | d[55]);
    const u8* record = section + ((u32(section[68]) << 24) | (u32(section[69]) << 16) | (u32(section[70]) << 8) | section[71]);
    SPixmap pm;
    UThemeDraw::GetThemeImage(record, &pm);
    std::vector<u32> tile(16 * 16);
    for (i32 y = 0; y < 16; ++y)
        for (i32 x = 0; x < 16; ++x) {
            const SColor c = UPixmap::GetPixelColor(&pm, x, y);
            tile[size_t(y) * 16 + size_t(x)] = 0xFF000000u | u32(UColor::Red(c)) << 16 | u32(UColor::Green(c)) << 8 | UColor::Blue(c);
        }
    return tile;
}

// Ours, then the baseline, each timed alone; "ratio" is the baseline's time over ours. The
// hooks run between the two outside the clock (installing or removing the look under test).
template <class Ours, class Baseline, class BeforeOurs, class BeforeBaseline>
void Ratio(benchmark::State& state, Ours ours, Baseline baseline, BeforeOurs beforeOurs, BeforeBaseline beforeBaseline) {
    using Clock = std::chrono::steady_clock;
    double oursTime = 0, baselineTime = 0;
    for (auto _ : state) {
        beforeOurs();
        auto t0 = Clock::now();
        ours();
        auto t1 = Clock::now();
        beforeBaseline();
        auto t2 = Clock::now();
        baseline();
        auto t3 = Clock::now();
        oursTime += std::chrono::duration<double>(t1 - t0).count();
        baselineTime += std::chrono::duration<double>(t3 - t2).count();
    }
    state.counters["ratio"] = oursTime > 0 ? baselineTime / oursTime : 0;
}

// The window background tiled from element 1 against pixman's repeat composite of the same tile.
void BM_TileBackgroundElement1VsPixman(benchmark::State& st) {
    Installed installed;
    std::vector<u32> tile = Tile32(), dst(size_t(kW) * kH);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, 16, 16, tile.data(), 16 * 4);
    pixman_image_t* out = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dst.data(), kW * 4);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NORMAL);
    SImagePort* port = UImage::New(kW, kH);
    const SRect all = {0, 0, kW, kH};
    Ratio(
        st,
        [&] {
            UThemeDraw::FillThemeColor(port, &all, 2);
            benchmark::DoNotOptimize(port->pixmap.pixels);
        },
        [&] {
            pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, out, 0, 0, 0, 0, 0, 0, kW, kH);
            benchmark::DoNotOptimize(dst.data());
        },
        [] {}, [] {});
    UImage::Dispose(&port);
    pixman_image_unref(src);
    pixman_image_unref(out);
    st.SetBytesProcessed(i64(st.iterations()) * kW * kH * 4 * 2);
}
BENCHMARK(BM_TileBackgroundElement1VsPixman);

struct Frame {
    static constexpr i32 w = 1280, h = 800;
    std::vector<u32> pixels = std::vector<u32>(size_t(w) * h);
    SPixmap pm = {w, h, 32, u32(w) * 4, 0, 0, reinterpret_cast<u8*>(pixels.data()), nullptr};
    SRect rect = {0, 0, w, h};
    SThemeFrameInfo info = {4, 0, nullptr, reinterpret_cast<const u8*>("Benchmark"), 9, 0xF};
};

// A whole frame from elements 204/205 against the built-in frame painter; each round paints the
// active (205) or inactive (204) frame in both, so the pair stays like for like.
void BM_FrameElements204And205VsBuiltin(benchmark::State& st) {
    Frame f;
    u32 flip = 0;
    Ratio(
        st,
        [&] {
            UThemeDraw::DrawWindowFrame(&f.pm, &f.rect, &f.info);
            benchmark::DoNotOptimize(f.pixels.data());
        },
        [&] {
            UThemeDraw::DrawWindowFrame(&f.pm, &f.rect, &f.info);
            benchmark::DoNotOptimize(f.pixels.data());
        },
        [&] {
            f.info.state = (flip++ & 1) ? 4 : 0;
            UInterface::SetAppearanceData(BenchAppearance().data(), u32(BenchAppearance().size()));
        },
        [] { UInterface::SetAppearanceData(nullptr, 0); });
}
BENCHMARK(BM_FrameElements204And205VsBuiltin);

}  // namespace
