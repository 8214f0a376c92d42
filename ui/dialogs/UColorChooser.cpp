#include "ui/dialogs/UColorChooser.h"

#include "core/UMemory.h"
#include "core/UText.h"

namespace {

constexpr u32 kHexDigits = NumFlag::Hex | 6;   // zero-filled to six digits

u8 Channel(const u8* text, u32 length) {
    const u32 v = UText::ParseInteger(text, length, NumFlag::DecimalOnly);
    return u8(v > 255 ? 255 : v);
}

// Appends text within size; returns the new length.
u32 Append(u8* out, u32 at, u32 size, const char* text) {
    const u32 n = UMemory::CStringLength(text);
    const u32 room = at < size ? size - at : 0;
    const u32 k = n < room ? n : room;
    UMemory::Copy(out + at, text, k);
    return at + k;
}

u32 AppendNumber(u8* out, u32 at, u32 size, u32 value) {
    return at + UText::FormatUnsigned(value, out + at, at < size ? size - at : 0, 0);
}

}  // namespace

namespace UColorChooser {

SColor ParseNumberList(const u8* text, u32 length) {
    u8 channels[3] = {};
    if (text && length) {
        SPString delimiters = {};
        delimiters.len = 5;
        UMemory::Copy(delimiters.text, ",. /-", 5);
        STokenizer tokenizer;
        UMemory::InitTokenizer(&tokenizer, text, length, &delimiters, 0);
        u32 found = 0;
        while (found < 3) {
            u32 n = 0;
            u8 delimiter = 0;
            const u8* token = UMemory::NextToken(&tokenizer, &n, &delimiter);
            if (!token) break;
            if (delimiter) continue;   // the separators come back as tokens of their own
            channels[found++] = Channel(token, n);
        }
    }
    return UColor::Make(channels[0], channels[1], channels[2]);
}

u32 FormatHexColor(SColor color, u8* out, u32 size) {
    const u32 v = u32(UColor::Red(color)) << 16 | u32(UColor::Green(color)) << 8 | UColor::Blue(color);
    u8 digits[16];
    u32 n = UText::FormatUnsigned(v, digits, sizeof digits, kHexDigits);
    for (u32 i = 0; i < n; ++i)
        if (digits[i] >= 'a' && digits[i] <= 'f') digits[i] = u8(digits[i] - 'a' + 'A');
    if (n > size) n = size;
    UMemory::Copy(out, digits, n);
    return n;
}

u32 FormatDecimalColor(SColor color, u8* out, u32 size) {
    u32 n = AppendNumber(out, 0, size, UColor::Red(color));
    n = Append(out, n, size, ", ");
    n = AppendNumber(out, n, size, UColor::Green(color));
    n = Append(out, n, size, ", ");
    return AppendNumber(out, n, size, UColor::Blue(color));
}

u32 FormatPercent(u8 channel, u8* out, u32 size) {
    const u32 n = AppendNumber(out, 0, size, u32(channel) * 20 / 51);
    return Append(out, n, size, "%");
}

}  // namespace UColorChooser
