// Fills, copies, lines and conversions on a full-HD port, each beside its physical limit
// (memset / memcpy of the same bytes) in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "graphics/UImage.h"

namespace {
// Each benchmark makes a fresh pair of ports before its loop, so setup stays outside the timing,
// then repeats one drawing call and turns the iteration count into a rate. The plain memset and
// memcpy runs are compared with their drawing counterparts by those rates. CopyRatio instead times
// both sides within each iteration.
constexpr i32 kW = 1920, kH = 1080;
// 1920 * 1080 * 4 = 8,294,400 bytes; memset and memcpy treat a port's pixels as one block of this
// size, with no gap between rows.
constexpr size_t kBytes = size_t(kW) * kH * 4;

struct Ports {
    SImagePort* a = UImage::New(kW, kH);
    SImagePort* b = UImage::New(kW, kH);
    Ports() {
        // BM_KeyedCopy passes this same value as its key, so its source consists entirely of key
        // pixels.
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
        // Makes the compiler assume memory is read here, so it cannot drop stores whose result
        // nobody uses.
        benchmark::ClobberMemory();
    }
    // The product needs 64 bits: 259 iterations already pass the signed 32-bit limit.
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
    // Four coordinates for each of 1000 lines.
    std::vector<i32> c(4000);
    // A fixed seed gives the same lines in every run.
    u32 seed = 7;
    for (i32& v : c) {
        seed = seed * 1664525 + 1013904223;
        // Shifting drops the low bits, which repeat soonest in this kind of generator. Values span
        // -40 to 1959, so x can fall 40 pixels outside either edge; the first is 77 - 40 = 37.
        v = i32((seed >> 8) % 2000) - 40;
    }
    UImage::SetPenColor(p.a, UColor::kWhite);
    for (auto _ : st) {
        // The remainder keeps its sign, so y runs from -40 to 1079: 1959 becomes 879, while -40
        // stays and starts above the port.
        for (size_t i = 0; i < c.size(); i += 4) UImage::DrawLine(p.a, c[i], c[i + 1] % kH, c[i + 2], c[i + 3] % kH, 1);
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(i64(st.iterations()) * 1000);
}

// Megapixels converted per second.
void BM_Convert32To16(benchmark::State& st) {
    Ports p;
    std::vector<u16> out(size_t(kW) * kH);
    // The pixmap only points into the vector, which must therefore outlive it and keep its size.
    SPixmap pm{kW, kH, 16, kW * 2, 0, 0, reinterpret_cast<u8*>(out.data()), nullptr};
    for (auto _ : st) {
        UImage::CopyToPixmap(&pm, nullptr, p.a, nullptr, kW, kH);
        benchmark::ClobberMemory();
    }
    // Counts pixels, not bytes, because the two sides store a pixel in different sizes.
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

namespace {
// A whole-port copy and a copy between ports at different places within a cache line, each
// against memcpy of the same bytes in the same run; "ratio" is memcpy's time over ours.
template <class Ours, class Anchor>
void CopyRatio(benchmark::State& st, Ours ours, Anchor anchor) {
    using Clock = std::chrono::steady_clock;
    // The library's own timer covers both calls, so each side is summed separately here.
    double oursTime = 0, anchorTime = 0;
    for (auto _ : st) {
        auto t0 = Clock::now();
        ours();
        benchmark::ClobberMemory();
        // One clock reading ends the first span and starts the second; each span includes its own
        // memory barrier.
        auto t1 = Clock::now();
        anchor();
        benchmark::ClobberMemory();
        auto t2 = Clock::now();
        oursTime += std::chrono::duration<double>(t1 - t0).count();
        anchorTime += std::chrono::duration<double>(t2 - t1).count();
    }
    // With 2 ms for memcpy and 4 ms for ours this gives 0.5; the test avoids dividing by zero.
    st.counters["ratio"] = oursTime > 0 ? anchorTime / oursTime : 0;
    st.SetBytesProcessed(i64(st.iterations()) * i64(kBytes));
}

void BM_CopyImageRatio(benchmark::State& st) {
    Ports p;
    CopyRatio(
        st, [&] { UImage::CopyImage(p.b, nullptr, p.a, nullptr, kW, kH); },
        [&] { std::memcpy(p.b->pixmap.pixels, p.a->pixmap.pixels, kBytes); });
}

// One pixel in from the left on the source side: the rows are no longer whole.
void BM_CopyImageShiftedRatio(benchmark::State& st) {
    Ports p;
    const SPoint from = {1, 0};
    // The width shrinks by one so that 1 + 1919 stays within the source row. The anchor is still a
    // single run, so it also moves the 4 bytes between rows that the image copy skips.
    CopyRatio(
        st, [&] { UImage::CopyImage(p.b, nullptr, p.a, &from, kW - 1, kH); },
        [&] { std::memcpy(p.b->pixmap.pixels, p.a->pixmap.pixels + 4, kBytes - 4); });
}
}  // namespace

BENCHMARK(BM_CopyImageRatio);
BENCHMARK(BM_CopyImageShiftedRatio);
