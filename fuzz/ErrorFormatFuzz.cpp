// Error records built from arbitrary bytes format within their capacity.
#include "core/UError.h"
#include "core/UWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        UWire::Reader in(data, size);
        SError e;
        e.code = in.U32();
        e.tag = in.U32();
        e.line = in.U32();
        e.osError = in.I32();
        // The remainder gives 0 to 511, so the capacity handed on stays below the size of out, and
        // zero is among the values tried.
        u32 capacity = in.U16() % 512;
        // Capped by what is left, so Bytes is not asked for more than the input holds.
        u32 n = u32(in.Remaining() > 80 ? 80 : in.Remaining());
        UError::SetDetail(&e, in.Bytes(n), n);
        u8 out[512];
        UError::FormatMessage(&e, 0, out, capacity);
        UError::FormatId(&e, out, capacity);
    } catch (const SError&) {
    }
    return 0;
}
