// Fills, copies, lines and conversions on a full-HD port, each beside its physical limit
// (memset / memcpy of the same bytes) in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "graphics/UImage.h"

namespace {
constexpr i32 kW = 1920, kH = 1080;
constexpr size_t kBytes = size_t(kW) * kH * 4;

struct Ports {
    SImagePort* a = UImage::New(kW, kH);
    SImagePort* b = UImage::New(kW, kH);
    Ports() {
        UPixmap::FillAll(&a->pixmap, 0x12345678);
        UPixmap::FillAll(&b->pixmap, 0);
    }
    ~Ports() {
        UImage::Dispose(&a);
        UImage::Dispose(&b);
    }
};

void BM_Memset(benchmark::State& st) {
    Ports p;
    for (auto _ : st) {
        std::memset(p.a->pixmap.pixels, st.iterations() & 0xFF, kBytes);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(i64(st.iterations()) * i64(kBytes));
}

void BM_SolidFill(benchmark::State& st) {
    Ports p;
    for (auto _ : st) {
        UImage::FillBoxColor(p.a, 0, 0, kW, kH, UColor::Make(1, 2, u8(st.iterations())));
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(i64(st.iterations()) * i64(kBytes));
}

void BM_BlendedFill(benchmark::State& st) {
    Ports p;
    for (auto _ : st) {
        UImage::FillBoxColor(p.a, 0, 0, kW, kH, UColor::Make(200, 100, 50, 128));
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(i64(st.iterations()) * i64(kBytes));
}

void BM_Memcpy(benchmark::State& st) {
    Ports p;
    for (auto _ : st) {
        std::memcpy(p.b->pixmap.pixels, p.a->pixmap.pixels, kBytes);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(i64(st.iterations()) * i64(kBytes));
}

void BM_OpaqueCopy(benchmark::State& st) {
    Ports p;
    for (auto _ : st) {
        UImage::CopyImage(p.b, nullptr, p.a, nullptr, kW, kH);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(i64(st.iterations()) * i64(kBytes));
}

void BM_KeyedCopy(benchmark::State& st) {
    Ports p;
    for (auto _ : st) {
        UImage::CopyImageKeyed(p.b, nullptr, p.a, nullptr, kW, kH, 0x12345678);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(i64(st.iterations()) * i64(kBytes));
}

void BM_Lines1000(benchmark::State& st) {
    Ports p;
    std::vector<i32> c(4000);
    u32 seed = 7;
    for (i32& v : c) {
        seed = seed * 1664525 + 1013904223;
        v = i32((seed >> 8) % 2000) - 40;
    }
    UImage::SetPenColor(p.a, UColor::kWhite);
    for (auto _ : st) {
        for (size_t i = 0; i < c.size(); i += 4) UImage::DrawLine(p.a, c[i], c[i + 1] % kH, c[i + 2], c[i + 3] % kH, 1);
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(i64(st.iterations()) * 1000);
}

// Megapixels converted per second.
void BM_Convert32To16(benchmark::State& st) {
    Ports p;
    std::vector<u16> out(size_t(kW) * kH);
    SPixmap pm{kW, kH, 16, kW * 2, 0, 0, reinterpret_cast<u8*>(out.data()), nullptr};
    for (auto _ : st) {
        UImage::CopyToPixmap(&pm, nullptr, p.a, nullptr, kW, kH);
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(i64(st.iterations()) * kW * kH);
}

void BM_Convert16To32(benchmark::State& st) {
    Ports p;
    std::vector<u16> in(size_t(kW) * kH, 0x1234);
    SPixmap pm{kW, kH, 16, kW * 2, 0, 0, reinterpret_cast<u8*>(in.data()), nullptr};
    for (auto _ : st) {
        UImage::DrawPixmap(p.a, nullptr, &pm, nullptr, kW, kH);
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(i64(st.iterations()) * kW * kH);
}
}  // namespace

BENCHMARK(BM_Memset);
BENCHMARK(BM_SolidFill);
BENCHMARK(BM_BlendedFill);
BENCHMARK(BM_Memcpy);
BENCHMARK(BM_OpaqueCopy);
BENCHMARK(BM_KeyedCopy);
BENCHMARK(BM_Lines1000);
BENCHMARK(BM_Convert32To16);
BENCHMARK(BM_Convert16To32);
