// Text drawing speed: glyphs per second for 10,000 short strings drawn into a 32-bit image port (in an
// opaque pen and in a half-transparent one), and measuring the same strings without drawing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "graphics/UFontDesc.h"
#include "graphics/UImage.h"

namespace {

// Mixes plain ASCII with two- and three-byte UTF-8 characters; the number at the end makes each
// string different.
std::vector<std::string> ShortStrings() {
    std::vector<std::string> out;
    const char* words[] = {"Downloads", "caf\xC3\xA9", "Server \xE2\x80\x94 main", "\xE2\x80\x9Chello\xE2\x80\x9D", "na\xC3\xAFve", "Users (12)"};
    for (int i = 0; i < 10000; ++i) out.push_back(std::string(words[i % 6]) + " " + std::to_string(i));
    return out;
}

// Counts characters, not bytes, by skipping UTF-8 continuation bytes (binary 10xxxxxx): the 5
// bytes of "caf\xC3\xA9" count as 4.
size_t Glyphs(const std::vector<std::string>& strings) {
    size_t n = 0;
    for (const std::string& s : strings)
        for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

constexpr SFontDesc kFont = 100;   // Quillenta 15

void DrawInto(benchmark::State& state, SColor pen) {
    static const std::vector<std::string> strings = ShortStrings();
    SImagePort* port = UImage::New(800, 600);
    // Filled once and not between iterations, so clearing isn't timed and later text lands on
    // earlier text.
    UImage::FillAll(port, UColor::kWhite);
    UImage::SetPenColor(port, pen);
    for (auto _ : state) {
        i32 y = 0;
        for (const std::string& s : strings) {
            SRect r{4, y, 796, y + 16};
            UImage::DrawText(port, kFont, &r, reinterpret_cast<const u8*>(s.data()), u32(s.size()), 0);
            // Moves down one 16-pixel line and wraps inside the image: 576 goes to 592 % 584 = 8,
            // and 568 goes to 0. The largest y is 576, so the rectangle ends at 592, within the
            // 600 rows.
            y = (y + 16) % 584;
        }
        benchmark::DoNotOptimize(port->pixmap.pixels);
    }
    state.SetItemsProcessed(i64(state.iterations()) * i64(Glyphs(strings)));
    UImage::Dispose(&port);
}

void BM_DrawShortStrings(benchmark::State& state) { DrawInto(state, UColor::kBlack); }
BENCHMARK(BM_DrawShortStrings);

void BM_DrawShortStringsBlended(benchmark::State& state) { DrawInto(state, UColor::Make(0, 0, 0, 128)); }
BENCHMARK(BM_DrawShortStringsBlended);

void BM_MeasureShortStrings(benchmark::State& state) {
    static const std::vector<std::string> strings = ShortStrings();
    for (auto _ : state) {
        // The widths are summed so that the measuring calls have a result that is used.
        u64 total = 0;
        for (const std::string& s : strings)
            total += UFontDesc::MeasureText(kFont, reinterpret_cast<const u8*>(s.data()), u32(s.size()));
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(i64(state.iterations()) * i64(Glyphs(strings)));
}
BENCHMARK(BM_MeasureShortStrings);

}  // namespace
