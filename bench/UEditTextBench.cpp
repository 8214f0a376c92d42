// The edit engine on a 1 MiB, 20,000-line text, each operation beside its baseline in the same run:
// the "ratio" counter is the engine's time over the baseline's.
//   Insert: one character typed in the middle, re-wrap included, against WrapAllLines of the text.
//   SetText: against one MeasureText pass over the same bytes.
//   Draw: in a 600-pixel-high pane, against DrawText of just the visible lines.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "graphics/UFontDesc.h"
#include "graphics/UImage.h"
#include "ui/models/UEditText.h"

namespace {

// 20,000 lines of about 52 bytes: words, a few accented letters, a line feed.
const std::string& Text() {
    static const std::string text = [] {
        const char* words[] = {"quick ", "brown ", "fox ", "jumps ", "over ", "the ", "lazy ", "dog ", "caf\xC3\xA9 ",
                               "na\xC3\xAFve ", "path/to/file "};
        std::string s;
        for (int line = 0; line < 20000; ++line) {
            std::string l;
            for (size_t w = size_t(line); l.size() < 51; ++w) l += words[w % std::size(words)];
            l.resize(51);
            while (!l.empty() && (u8(l.back()) & 0xC0) == 0x80) l.pop_back();
            if (!l.empty() && u8(l.back()) >= 0xC0) l.pop_back();
            s += l + "\n";
        }
        return s;
    }();
    return text;
}

const u8* B(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }

template <class Ours, class Base>
void Ratio(benchmark::State& state, Ours ours, Base base) {
    using Clock = std::chrono::steady_clock;
    double oursTime = 0, baseTime = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ours();
        auto t1 = Clock::now();
        base();
        auto t2 = Clock::now();
        oursTime += std::chrono::duration<double>(t1 - t0).count();
        baseTime += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = baseTime > 0 ? oursTime / baseTime : 0;
}

void BM_EditInsertVsWrapAll(benchmark::State& state) {
    const SRect bounds = {0, 0, 1000, 600};
    SEditText* e = UEditText::New(&bounds, 0);
    UEditText::SetText(e, B(Text()), u32(Text().size()));
    const u32 middle = UEditText::GetTextLength(e) / 2;
    bool insert = true;
    Ratio(
        state,
        [&] {
            if (insert) UEditText::InsertByte(e, middle, 'x', true);
            else UEditText::DeleteText(e, middle, 1, true);
            insert = !insert;
        },
        [&] { UEditText::WrapAllLines(e); });
    state.counters["lines"] = UEditText::GetLineCount(e);
    UEditText::Dispose(&e);
}

void BM_EditSetTextVsMeasure(benchmark::State& state) {
    const SRect bounds = {0, 0, 1000, 600};
    SEditText* e = UEditText::New(&bounds, 0);
    u32 sink = 0;
    Ratio(
        state, [&] { UEditText::SetText(e, B(Text()), u32(Text().size())); },
        [&] { sink += UFontDesc::MeasureText(0, B(Text()), u32(Text().size())); });
    benchmark::DoNotOptimize(sink);
    UEditText::Dispose(&e);
}

void BM_EditDrawVsVisibleLines(benchmark::State& state) {
    const SRect bounds = {0, 0, 1000, 1 << 30};
    SEditText* e = UEditText::New(&bounds, 0);
    UEditText::SetText(e, B(Text()), u32(Text().size()));
    UEditText::SetFocused(e, false);
    SImagePort* port = UImage::New(1000, 600);
    const u32 lh = UFontDesc::GetLineHeight(0);
    const u32 visible = 600 / lh + 1;
    u32 entries = 0;
    const u32* starts = UEditText::GetLineStarts(e, &entries);
    const u8* text = UEditText::GetTextPtr(e, nullptr, nullptr);
    Ratio(
        state, [&] { UEditText::Draw(e, port); },
        [&] {
            for (u32 i = 0; i < visible && i + 1 < entries; ++i) {
                const SRect line = {0, i32(i * lh), 1000, i32((i + 1) * lh)};
                UImage::DrawText(port, 0, &line, text + starts[i], starts[i + 1] - starts[i], 0);
            }
        });
    UImage::Dispose(&port);
    UEditText::Dispose(&e);
}

}  // namespace

BENCHMARK(BM_EditInsertVsWrapAll);
BENCHMARK(BM_EditSetTextVsMeasure)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditDrawVsVisibleLines);
