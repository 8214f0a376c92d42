// "FD" font records from the settings file: refused with their error or turned into a font that
// flattens again.
#include "core/UError.h"
#include "graphics/UFontDesc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        u32 used = 0;
        SFontDesc font = UFontDesc::Unflatten(data, u32(size), &used);
        if (used > size) __builtin_trap();
        u8 out[400];
        UFontDesc::Flatten(font, out, sizeof out);
        UFontDesc::MeasureText(font, data, u32(size));
        UFontDesc::BreakLine(font, data, u32(size), 50);
        UFontDesc::Release(&font);
    } catch (const SError&) {
    }
    return 0;
}
