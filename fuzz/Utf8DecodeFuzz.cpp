// Arbitrary bytes walk, convert and compare as UTF-8 within their bounds, and every output is valid.
#include <cstring>

#include "core/UText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    const u8* text = data;
    u32 n = u32(size);
    for (u32 i = 0; i < n;) {
        u32 consumed;
        u32 c = UText::DecodeUtf8(text + i, n - i, &consumed);
        if (consumed == 0 || consumed > n - i) __builtin_trap();
        if ((c >= 0xD800 && c <= 0xDFFF) || c >= 0x110000) __builtin_trap();
        i += consumed;
    }
    if (UText::CutToCharBoundary(text, n) > n) __builtin_trap();
    if (UText::MeasureChars(text, n, n, nullptr) > n) __builtin_trap();
    UText::AnalyseText(text, n);

    static u8 out[4 * 65536 + 16];
    u32 w = UText::Utf8ToUtf16BE(text, n, out, sizeof(out));
    static u8 back[4 * 65536 + 16];
    u32 b = UText::Utf16BEToUtf8Composed(out, w, back, sizeof(back));
    if (UText::AnalyseText(back, b) & UText::kTextInvalid) __builtin_trap();
    b = UText::Utf16ToUtf8(data, n, back, sizeof(back));
    if (UText::AnalyseText(back, b) & UText::kTextInvalid) __builtin_trap();
    // A short buffer: clipped, never overrun; malformed bytes pass through, so only valid text
    // must come out valid.
    b = UText::ToLower(text, n, back, 97);
    if (!(UText::AnalyseText(text, n) & UText::kTextInvalid) && (UText::AnalyseText(back, b) & UText::kTextInvalid))
        __builtin_trap();
    UText::Utf8ToLatin1(text, n, back, sizeof(back));

    // The first half is a pattern, the rest the text.
    u32 half = n / 2;
    UText::Find(text, half, text + half, n - half, true);
    UText::Compare(text, half, text + half, n - half, 0);
    UText::Equal(text, half, text + half, n - half, true);
    UText::MatchWildcard(text + half, n - half, text, half > 64 ? 64 : half);
    SPString set{};
    set.len = u8(half > 8 ? 8 : half);
    std::memcpy(set.text, text, set.len);
    UText::FindAnyChar(&set, text + half, n - half, 1);
    UText::ParseInteger(text, n, 0x10000);
    SRect r;
    UText::ParseRect(text, n, &r);
    u8 hex[64];
    UText::ParseHex(text, n, hex, sizeof(hex));
    return 0;
}
