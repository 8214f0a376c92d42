// Clipboard text comes from other programs: any bytes pasted into a password box leave at most 64
// bytes, no control character, and exactly the bytes typing the same text would give.
#include "core/UText.h"
#include "platform/UWindowInput.h"
#include "ui/models/UPasswordBox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    const SRect bounds = {0, 0, 600, 24};
    SPasswordBox* pasted = UPasswordBox::New(&bounds, nullptr, nullptr);
    SPasswordBox* typed = UPasswordBox::New(&bounds, nullptr, nullptr);
    UPasswordBox::SetValue(pasted, reinterpret_cast<const u8*>("old secret"), 10);
    u8 bytes[64];
    u32 count = 0;
    const bool ok = UPasswordBox::ConvertPastedText(data, u32(size), bytes, &count);
    if (ok) UPasswordBox::SetValue(pasted, bytes, count);
    // The same text typed key by key; a refused character refuses the whole paste.
    bool refused = false;
    for (u32 at = 0; at < size;) {
        u32 used = 0;
        const u32 c = UText::DecodeUtf8(data + at, u32(size) - at, &used);
        at += used ? used : 1;
        if (c > 0xFF) refused = true;
        SInputEvent key = {};
        key.kind = kEventKeyDown;
        key.character = c;
        UPasswordBox::HandleKey(typed, &key);
    }
    if (ok == refused) __builtin_trap();
    u32 length = 0;
    const u8* value = UPasswordBox::GetValuePtr(pasted, &length);
    if (length > 64) __builtin_trap();
    if (ok) {
        for (u32 i = 0; i < length; ++i)
            if (value[i] < 0x20 || (value[i] >= 0x7F && value[i] < 0xA0)) __builtin_trap();
        if (!UPasswordBox::IsEqual(pasted, typed)) __builtin_trap();
        for (u32 i = length; i < 64; ++i)
            if (pasted->value[i] != 0) __builtin_trap();
    } else if (length != 10) {
        __builtin_trap();   // a refused paste changes nothing
    }
    UPasswordBox::Dispose(&pasted);
    UPasswordBox::Dispose(&typed);
    return 0;
}
