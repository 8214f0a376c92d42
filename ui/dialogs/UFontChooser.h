#pragma once
// The font chooser's sample: one paragraph per language in a TEXT resource of valid UTF-8, the
// first in English; scripts the fonts lack show as missing-glyph boxes.
#include "core/Types.h"

namespace UFontChooser {
constexpr u32 kSampleTextId = FourCC("fcsm");
const u8* GetSampleText(u32* length);   // raises when the program's resources lack it
}  // namespace UFontChooser
