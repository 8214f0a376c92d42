// Font files from the "Fonts" folder: validation refuses what is malformed, and whatever passes is
// measured, fitted and drawn without reading outside the data.
#include <cstring>
#include <vector>

#include "core/UError.h"
#include "core/UWire.h"
#include "graphics/UBuiltinFont.h"

namespace {
void Exercise(const u8* font, u32 size, const u8* text, u32 length) {
    u32 error = 0;
    // Everything below relies on this check: the face count and the face records are read straight
    // from the data with no bounds test of their own.
    if (!UBuiltinFont::Validate(font, size, &error)) return;
    u32 faces = font[7];
    for (u32 f = 0; f < faces && f < 4; ++f) {
        // The style name is a length-prefixed string used in place, 20 bytes into face record f.
        const SPString* style = reinterpret_cast<const SPString*>(font + UBuiltinFont::kHeaderSize + f * UBuiltinFont::kFaceSize + 20);
        for (u32 asked : {0u, 12u, 255u}) {
            u32 strike = UBuiltinFont::FindStrike(font, style, asked, nullptr);
            UBuiltinFont::MeasureText(font, strike, text, length);
            UBuiltinFont::FitText(font, strike, text, length, 40, nullptr);
            static u32 pixels[48 * 20];
            SPixmap target{48, 20, 32, 48 * 4, 0, 0, reinterpret_cast<u8*>(pixels), nullptr};
            // The three sizes also move the text: 0, 12 and 255 give x = -20, -8 and 235 and y =
            // -3, 2 and 0, so drawing starts left of, above and beyond the 48 pixel wide target.
            UBuiltinFont::DrawText(font, strike, &target, {i32(asked) - 20, i32(asked % 7) - 3}, nullptr, text, length, 1);
            static u16 pixels16[48 * 20];
            SPixmap target16{48, 20, 16, 48 * 2, 0, 0, reinterpret_cast<u8*>(pixels16), nullptr};
            // This clip is wider than the target on both sides, while its rows 2 to 17 lie inside
            // it.
            SRect clip{-5, 2, 60, 17};
            UBuiltinFont::DrawText(font, strike, &target16, {i32(asked % 9) - 4, 0}, &clip, text, length, 0xFFu);
            UBuiltinFont::GetLineHeight(font, strike);
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (data[0] & 1) {
        // A built-in font with a few bytes changed reaches deeper than random bytes.
        const u8* base = UBuiltinFont::Vermoli();
        std::vector<u8> font(base, base + UBuiltinFont::DataSize(base));
        size_t at = 1;
        u32 edits = size > 1 ? data[at++] % 16 : 0;
        // Each edit takes three bytes: a 16-bit position, wrapped to the font's size, and the new
        // value. Whatever follows the last edit becomes the text.
        for (u32 i = 0; i < edits && at + 3 <= size; ++i, at += 3)
            font[UWire::GetU16(data + at) % font.size()] = data[at + 2];
        Exercise(font.data(), u32(font.size()), data + at, u32(size - at));
    } else {
        std::vector<u8> font(data + 1, data + size);
        // The 12 bytes cover plain letters, a two-byte and a three-byte character, a line feed and
        // a control byte.
        Exercise(font.data(), u32(font.size()), reinterpret_cast<const u8*>("Text \xC3\xA9\xE2\x80\xA6\n\x01"), 12);
    }
    return 0;
}
