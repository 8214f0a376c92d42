// Caret templates and parameters from arbitrary bytes (templates come from resources and settings):
// the output stays within its size and never exceeds the size estimate.
#include <cstdlib>
#include <cstring>

#include "core/UError.h"
#include "core/UFormat.h"
#include "core/UWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        UWire::Reader in(data, size);
        u32 cap = in.U16() % 1100;
        SFormatParam params[8];
        u8 count = in.U8() % 9;
        for (u32 i = 0; i < count; ++i) {
            // Only the types that carry no pointer: texts are not made up from bytes.
            u32 type = in.U8() % 14;
            if (type >= 2 && type <= 4) type = 0;
            params[i] = {type, in.U32(), in.U32(), in.U32()};
        }
        u32 length = u32(in.Remaining());
        const u8* text = in.Bytes(length);
        u8 out[1100];
        u32 n = UFormat::FormatTemplate(params, count, text, length, out, cap);
        if (n > cap || n > UFormat::EstimateTemplateSize(params, count, text, length)) std::abort();
    } catch (const SError&) {
    }
    return 0;
}
