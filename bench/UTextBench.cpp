// Text decoding and case-insensitive comparison against glibc, and wildcard matching of patterns that
// would be exponential without memory.
#include <benchmark/benchmark.h>

#include <chrono>

#include <clocale>
#include <cstring>
#include <cwchar>
#include <string>
#include <strings.h>

#include "core/UText.h"

namespace {

// About 1 MiB of mixed scripts: ASCII, Latin-1 letters, Cyrillic, CJK and emoji.
const std::string& MixedText() {
    static const std::string text = [] {
        // Each piece holds whole UTF-8 sequences, so the joined text never breaks a character,
        // even at its end.
        const char* pieces[] = {"The quick brown fox ", "Caf\xC3\xA9 \xC3\x89mile ", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 ",
                                "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E ", "\xF0\x9F\x98\x80 ", "jumps over ", "\xC5\xA0kola "};
        std::string s;
        // Stops after the first piece that reaches 1,048,576 bytes, so the size can run a few
        // bytes over.
        for (size_t i = 0; s.size() < (1 << 20); ++i) s += pieces[i % std::size(pieces)];
        return s;
    }();
    return text;
}

// Only ASCII a to z change, to capitals ('a' 97 becomes 'A' 65). Capitals and the bytes of
// multi-byte characters stay as they are, so the length is kept.
std::string Swapped(const std::string& s) {
    std::string t = s;
    for (char& c : t)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return t;
}

// Returns a view of the string's own bytes, valid only while that string lives unchanged.
const u8* B(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }

void DecodeUText(benchmark::State& state) {
    const std::string& t = MixedText();
    for (auto _ : state) {
        u32 sum = 0;
        // The call reports the sequence length through n, which then moves i on. The sum gives
        // every decoded value a use, so the work can't be dropped.
        for (u32 i = 0, n; i < t.size(); i += n) sum += UText::DecodeUtf8(B(t) + i, u32(t.size() - i), &n);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(t.size()));
}
BENCHMARK(DecodeUText);

void DecodeMbrtowc(benchmark::State& state) {
    // mbrtowc decodes by the process locale, so without a UTF-8 one it would not be doing the same
    // job as DecodeUText.
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) {
        state.SkipWithError("no C.UTF-8 locale");
        return;
    }
    const std::string& t = MixedText();
    for (auto _ : state) {
        std::mbstate_t ms{};
        u32 sum = 0;
        for (size_t i = 0; i < t.size();) {
            wchar_t w;
            size_t n = std::mbrtowc(&w, t.data() + i, t.size() - i, &ms);
            // mbrtowc returns 0 for a null character and (size_t)-1 or -2 for bad or cut-off
            // input. Those two are huge as unsigned values, so one test turns all three into a
            // one-byte step and the loop keeps moving within the text.
            if (n == 0 || n > 4) n = 1;
            sum += u32(w);
            i += n;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(t.size()));
}
BENCHMARK(DecodeMbrtowc);

void EqualIgnoringCaseUText(benchmark::State& state) {
    const std::string& a = MixedText();
    // The pair differs only in ASCII case, so no real mismatch lets the comparison stop early.
    // Being static, it is built once, before the timed loop.
    static const std::string b = Swapped(a);
    for (auto _ : state) benchmark::DoNotOptimize(UText::Equal(B(a), u32(a.size()), B(b), u32(b.size()), true));
    state.SetBytesProcessed(i64(state.iterations()) * i64(a.size()));
}
BENCHMARK(EqualIgnoringCaseUText);

void CompareFoldedUText(benchmark::State& state) {
    const std::string& a = MixedText();
    static const std::string b = Swapped(a);
    for (auto _ : state) benchmark::DoNotOptimize(UText::Compare(B(a), u32(a.size()), B(b), u32(b.size()), 1));
    state.SetBytesProcessed(i64(state.iterations()) * i64(a.size()));
}
BENCHMARK(CompareFoldedUText);

void Strncasecmp(benchmark::State& state) {
    // setlocale acts on the whole process and DecodeMbrtowc may have left C.UTF-8 set, so the
    // plain C locale is put back for strncasecmp.
    std::setlocale(LC_CTYPE, "C");
    const std::string& a = MixedText();
    static const std::string b = Swapped(a);
    for (auto _ : state) benchmark::DoNotOptimize(strncasecmp(a.c_str(), b.c_str(), a.size()));
    state.SetBytesProcessed(i64(state.iterations()) * i64(a.size()));
}
BENCHMARK(Strncasecmp);

// "*a*a*...*a*b" against a run of "a": each star retried from every position without memory.
void WildcardPathological(benchmark::State& state) {
    std::string text(size_t(state.range(0)), 'a');
    std::string pattern;
    // With the final "*b" this makes 32 stars in 64 bytes. The text holds no b, so the match must
    // fail, and only after the possible star positions are ruled out.
    for (int i = 0; i < 31; ++i) pattern += "*a";
    pattern += "*b";
    for (auto _ : state)
        benchmark::DoNotOptimize(UText::MatchWildcard(B(text), u32(text.size()), B(pattern), u32(pattern.size())));
    // Only text bytes count, so a similar rate at 1024 and 65,536 bytes means the cost grows in
    // line with the text.
    state.SetBytesProcessed(i64(state.iterations()) * i64(text.size()));
}
BENCHMARK(WildcardPathological)->Arg(1024)->Arg(64 * 1024);

}  // namespace

namespace {
// Case-blind equality of the same ASCII bytes against strncasecmp in one run; "ratio" is
// strncasecmp's time over ours.
void EqualIgnoringCaseAsciiRatio(benchmark::State& state) {
    std::setlocale(LC_CTYPE, "C");
    static const std::string a = [] {
        std::string t;
        // The running number keeps the sentences from being exact repeats.
        for (int i = 0; t.size() < 64 * 1024; ++i) t += "The Quick Brown Fox Jumps Over The Lazy Dog " + std::to_string(i) + ". ";
        return t;
    }();
    static const std::string b = Swapped(a);
    using Clock = std::chrono::steady_clock;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(UText::Equal(B(a), u32(a.size()), B(b), u32(b.size()), true));
        // One reading ends our span and starts strncasecmp's, so both are timed back to back in
        // each iteration.
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(strncasecmp(a.c_str(), b.c_str(), a.size()));
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    // Totals over all iterations are divided, not single ratios averaged: 2 ms ours against 5 ms
    // theirs gives 2.5, and above 1 means UText::Equal was faster.
    state.counters["ratio"] = ours > 0 ? theirs / ours : 0;
    state.SetBytesProcessed(i64(state.iterations()) * i64(a.size()));
}
}  // namespace
BENCHMARK(EqualIgnoringCaseAsciiRatio);
