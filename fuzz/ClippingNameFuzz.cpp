// Any bytes as a clipping's text (and, split, as a given name): the proposed name is a valid file
// name of at most 255 bytes without "/" or NUL ending in ".txt", and the shortcut built from the URL
// found holds the URL without line feeds in at most 1984 bytes, between its fixed head and "\r\n".
#include <cstring>

#include "core/UText.h"
#include "platform/UFileSys.h"
#include "ui/dialogs/UEditTextClipping.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    const u8* text = data;
    const u32 length = u32(size);
    u8 name[255];
    u32 stem = 0;
    for (int given = 0; given < 2; ++given) {
        SPString n{};
        n.len = u8(length < 255 ? length : 255);
        if (n.len) std::memcpy(n.text, text, n.len);
        const u32 len = UEditText::ProposeClippingName(text, length, given ? &n : nullptr, name, sizeof name, &stem);
        if (len > 255 || len < 4 || stem + 4 != len || std::memcmp(name + stem, ".txt", 4) != 0) __builtin_trap();
        if (!UFileSys::IsValidName(name, len)) __builtin_trap();
        if (std::memchr(name, '/', len) || std::memchr(name, 0, len) || std::memchr(name, '\n', stem) ||
            std::memchr(name, '\r', stem))
            __builtin_trap();
    }
    u32 start = 0, urlLength = 0;
    if (UEditText::FindClippingUrl(text, length, &start, &urlLength)) {
        if (start > length || urlLength > length - start || urlLength == 0) __builtin_trap();
        if (!std::memchr(text + start, '.', urlLength)) __builtin_trap();
    }
    u8 shortcut[kShortcutMax];
    const u32 n = UEditText::BuildShortcut(text + start, urlLength, shortcut, sizeof shortcut);
    if (n < kShortcutOverhead || n > kShortcutMax) __builtin_trap();
    if (std::memcmp(shortcut, "[InternetShortcut]\r\nURL=", 24) != 0 || shortcut[n - 2] != '\r' || shortcut[n - 1] != '\n')
        __builtin_trap();
    if (std::memchr(shortcut + 24, '\n', n - 26)) __builtin_trap();
    return 0;
}
