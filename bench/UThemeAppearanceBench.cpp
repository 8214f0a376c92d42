// Appearance element images against their references in the same run: the window background
// tiled from element 1 (16 x 16, 8 bits) over full HD beside pixman's repeat composite of the
// same tile, and a whole frame painted from elements 204/205 beside the built-in frame painter on
// the same strips. Compare each pair's times: the second of a pair over its first is the ratio.
#include <benchmark/benchmark.h>
#include <pixman.h>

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

void BM_TileBackgroundPixman(benchmark::State& st) {
    std::vector<u32> tile = Tile32(), dst(size_t(kW) * kH);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, 16, 16, tile.data(), 16 * 4);
    pixman_image_t* out = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dst.data(), kW * 4);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NORMAL);
    for (auto _ : st) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, out, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::DoNotOptimize(dst.data());
    }
    pixman_image_unref(src);
    pixman_image_unref(out);
    st.SetBytesProcessed(i64(st.iterations()) * kW * kH * 4);
}
BENCHMARK(BM_TileBackgroundPixman);

void BM_TileBackgroundElement1(benchmark::State& st) {
    Installed installed;
    SImagePort* port = UImage::New(kW, kH);
    const SRect all = {0, 0, kW, kH};
    for (auto _ : st) {
        UThemeDraw::FillThemeColor(port, &all, 2);
        benchmark::DoNotOptimize(port->pixmap.pixels);
    }
    UImage::Dispose(&port);
    st.SetBytesProcessed(i64(st.iterations()) * kW * kH * 4);
}
BENCHMARK(BM_TileBackgroundElement1);

struct Frame {
    static constexpr i32 w = 1280, h = 800;
    std::vector<u32> pixels = std::vector<u32>(size_t(w) * h);
    SPixmap pm = {w, h, 32, u32(w) * 4, 0, 0, reinterpret_cast<u8*>(pixels.data()), nullptr};
    SRect rect = {0, 0, w, h};
    SThemeFrameInfo info = {4, 0, nullptr, reinterpret_cast<const u8*>("Benchmark"), 9, 0xF};
};

void BM_FrameBuiltin(benchmark::State& st) {
    Frame f;
    for (auto _ : st) {
        UThemeDraw::DrawWindowFrame(&f.pm, &f.rect, &f.info);
        benchmark::DoNotOptimize(f.pixels.data());
    }
}
BENCHMARK(BM_FrameBuiltin);

void BM_FrameElements204And205(benchmark::State& st) {
    Installed installed;
    Frame f;
    u32 flip = 0;
    for (auto _ : st) {
        f.info.state = (flip++ & 1) ? 4 : 0;   // 205 active, 204 inactive
        UThemeDraw::DrawWindowFrame(&f.pm, &f.rect, &f.info);
        benchmark::DoNotOptimize(f.pixels.data());
    }
}
BENCHMARK(BM_FrameElements204And205);

}  // namespace
