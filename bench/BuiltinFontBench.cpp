// Text drawing speed: glyphs per second for 10,000 short strings into a 32-bit buffer, and measuring
// the same strings without drawing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/UWire.h"
#include "graphics/UBuiltinFont.h"

namespace {

std::vector<std::string> ShortStrings() {
    std::vector<std::string> out;
    const char* words[] = {"Downloads", "caf\xC3\xA9", "Server \xE2\x80\x94 main", "\xE2\x80\x9Chello\xE2\x80\x9D", "na\xC3\xAFve", "Users (12)"};
    for (int i = 0; i < 10000; ++i) out.push_back(std::string(words[i % 6]) + " " + std::to_string(i));
    return out;
}

size_t Glyphs(const std::vector<std::string>& strings) {
    size_t n = 0;
    for (const std::string& s : strings)
        for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

void BM_DrawShortStrings(benchmark::State& state) {
    static const std::vector<std::string> strings = ShortStrings();
    const u8* font = UBuiltinFont::Quillenta();
    u32 strike = UWire::GetU32(font + UBuiltinFont::kHeaderSize + 12);
    std::vector<u32> pixels(800 * 600, 0xFFFFFF00u);
    SGlyphTarget target{reinterpret_cast<u8*>(pixels.data()), 800 * 4, 800, 600};
    for (auto _ : state) {
        i32 y = 0;
        for (const std::string& s : strings) {
            UBuiltinFont::DrawText(font, strike, &target, {4, y}, nullptr, reinterpret_cast<const u8*>(s.data()), u32(s.size()), 0);
            y = (y + 16) % 584;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(i64(state.iterations()) * i64(Glyphs(strings)));
}
BENCHMARK(BM_DrawShortStrings);

void BM_MeasureShortStrings(benchmark::State& state) {
    static const std::vector<std::string> strings = ShortStrings();
    const u8* font = UBuiltinFont::Quillenta();
    u32 strike = UWire::GetU32(font + UBuiltinFont::kHeaderSize + 12);
    for (auto _ : state) {
        u64 total = 0;
        for (const std::string& s : strings)
            total += UBuiltinFont::MeasureText(font, strike, reinterpret_cast<const u8*>(s.data()), u32(s.size()));
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(i64(state.iterations()) * i64(Glyphs(strings)));
}
BENCHMARK(BM_MeasureShortStrings);

}  // namespace
