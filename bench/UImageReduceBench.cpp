// Wu quantisation of a 1-megapixel photo to 256 colours, beside ImageMagick's -colors 256 on the
// same picture in the same run (its time includes starting and reading a PPM, small beside the work).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "graphics/UImage.h"

namespace {
constexpr i32 kSide = 1024;
// The "!" makes the resize ignore the aspect ratio, so the picture has exactly the kSide by kSide
// pixels that Photo checks for.
constexpr const char* kPicture = "rose: -resize 1024x1024! -attenuate 0.4 +noise Gaussian";

// Makes the picture in a private temporary directory and loads it. The port stays null if any step
// fails, so each benchmark tests it before use.
struct Photo {
    std::string dir, ppm;
    SImagePort* port = nullptr;
    Photo() {
        // mkdtemp overwrites the X's in place, so this must be a writable array.
        char tmpl[] = "/tmp/zqw-bench-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir = tmpl;
        ppm = dir + "/photo.ppm";
        // The fixed seed gives the same noise, and so the same work, on each run.
        const std::string cmd = std::string("/usr/bin/convert -seed 3 ") + kPicture + " -depth 8 ppm:" + ppm;
        if (std::system(cmd.c_str()) != 0) return;
        FILE* f = std::fopen(ppm.c_str(), "rb");
        int w = 0, h = 0, maxval = 0;
        if (!f) return;
        // fgetc takes the single whitespace byte that ends the header. A space in the format would
        // also swallow pixel bytes that look like whitespace.
        if (std::fscanf(f, "P6 %d %d %d", &w, &h, &maxval) == 3 && w == kSide && h == kSide && std::fgetc(f) != EOF) {
            std::vector<u8> rgb(size_t(w) * h * 3);
            if (std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size()) {
                port = UImage::New(w, h);
                for (i32 y = 0; y < h; ++y)
                    for (i32 x = 0; x < w; ++x) {
                        // Three bytes a pixel, rows unpadded: x = 2, y = 1 starts at byte (1024 +
                        // 2) * 3 = 3078.
                        const u8* c = &rgb[(size_t(y) * w + x) * 3];
                        UImage::PutPixel(port, x, y, UColor::Make(c[0], c[1], c[2]));
                    }
            }
        }
        std::fclose(f);
    }
    ~Photo() {
        UImage::Dispose(&port);
        // The file goes first, since rmdir removes only an empty directory.
        if (!ppm.empty()) unlink(ppm.c_str());
        if (!dir.empty()) rmdir(dir.c_str());
    }
};

// Built on the first call and then shared, so making the picture stays outside the timed loops.
Photo& ThePhoto() {
    static Photo photo;
    return photo;
}

void BM_QuantizeWu256(benchmark::State& st) {
    Photo& p = ThePhoto();
    if (!p.port) return st.SkipWithError("no picture (ImageMagick's convert missing?)");
    SColor palette[256];
    for (auto _ : st) benchmark::DoNotOptimize(UImage::BuildOptimalPalette(p.port, nullptr, palette, 256));
    st.SetItemsProcessed(i64(st.iterations()) * kSide * kSide);
}

void BM_ImageMagickColors256(benchmark::State& st) {
    Photo& p = ThePhoto();
    if (!p.port) return st.SkipWithError("no picture (ImageMagick's convert missing?)");
    // "null:" discards the result, so no time goes on encoding or writing it.
    const std::string cmd = "/usr/bin/convert " + p.ppm + " -dither None -colors 256 null:";
    for (auto _ : st) {
        if (std::system(cmd.c_str()) != 0) return st.SkipWithError("convert failed");
    }
    st.SetItemsProcessed(i64(st.iterations()) * kSide * kSide);
}

void BM_ConvertToIndexed8(benchmark::State& st) {
    Photo& p = ThePhoto();
    if (!p.port) return st.SkipWithError("no picture (ImageMagick's convert missing?)");
    SColor palette[256];
    const u32 n = UImage::BuildOptimalPalette(p.port, nullptr, palette, 256);
    std::vector<u8> pixels(size_t(kSide) * kSide);
    // One byte a pixel, so a row takes kSide bytes.
    SPixmap pm{kSide, kSide, 8, u32(kSide), n, 0, pixels.data(), palette};
    for (auto _ : st) {
        UImage::CopyToIndexedPixmap(&pm, nullptr, p.port, nullptr, kSide, kSide);
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(i64(st.iterations()) * kSide * kSide);
}
}  // namespace

// Wall time, because the work of convert runs in a child process that this process's CPU time
// leaves out.
BENCHMARK(BM_QuantizeWu256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageMagickColors256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ConvertToIndexed8)->Unit(benchmark::kMillisecond)->UseRealTime();
