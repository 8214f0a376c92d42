#pragma once
// The colour chooser's texts: the decimal field's list read back into a colour, and the texts its
// fields and percent labels show for a colour.
#include "core/Types.h"
#include "graphics/UColor.h"

namespace UColorChooser {
// The first three numbers between any of ",. /-", each at most 255, as red, green and blue; a
// missing or unreadable number reads as 0.
SColor ParseNumberList(const u8* text, u32 length);

// What the fields and labels show: "RRGGBB" (six upper-case digits), "R, G, B" in decimal, and a
// channel as a percentage ("100%"; channel x 20 / 51). Each returns the length written, within size.
u32 FormatHexColor(SColor color, u8* out, u32 size);
u32 FormatDecimalColor(SColor color, u8* out, u32 size);
u32 FormatPercent(u8 channel, u8* out, u32 size);
}  // namespace UColorChooser
