// Alert texts built from any prefix and error bytes stay within their buffer, and the line break
// never falls inside the prefix.
#include <cstring>

#include "core/UError.h"
#include "core/UText.h"
#include "core/UWire.h"
#include "ui/dialogs/UErrorAlert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        UWire::Reader in(data, size);
        SError e;
        e.code = in.U32();
        e.tag = in.U32();
        e.line = in.U32();
        e.osError = in.I32();
        const u32 capacity = in.U16() % (UError::kAlertTextCapacity + 1);
        const u32 d = u32(in.Remaining() > 70 ? 70 : in.Remaining());
        UError::SetDetail(&e, in.Bytes(d), d);
        SPString prefix = {};
        prefix.len = u8(in.Remaining() > 255 ? 255 : in.Remaining());
        std::memcpy(prefix.text, in.Bytes(prefix.len), prefix.len);
        // Guard bytes around the buffer catch a write past its capacity.
        u8 out[UError::kAlertTextCapacity + 2];
        std::memset(out, 0xA5, sizeof out);
        const u32 n = UError::BuildAlertText(&e, &prefix, out + 1, capacity);
        if (n > capacity || out[0] != 0xA5 || out[capacity + 1] != 0xA5) __builtin_trap();
        const u32 kept = UText::CutToCharBoundary(prefix.text, prefix.len < capacity ? prefix.len : capacity);
        if (std::memcmp(out + 1, prefix.text, kept) != 0) __builtin_trap();
    } catch (const SError&) {
    }
    return 0;
}
