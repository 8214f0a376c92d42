// The error window's texts for any error, label, type and place in the queue: the message stays
// within 512 bytes and no text is empty; the line break on any text either leaves it as it was
// or turns exactly the whole character before its last "(" into one line feed.
#include <cstring>

#include "client/core/ClientApp.h"
#include "client/core/ErrorWindow.h"
#include "core/UError.h"
#include "core/UText.h"
#include "core/UWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool hooked = [] {
        UError::SetMessageHook(&AppErrorText, nullptr);
        return true;
    }();
    (void)hooked;
    try {
        UWire::Reader in(data, size);
        SErrorEntry entry = {};
        entry.error.code = in.U32();
        entry.error.tag = in.U32();
        entry.error.line = in.U32();
        entry.error.osError = in.I32();
        entry.error.flags = in.U8();
        entry.type = in.U32();
        entry.serverError = in.U8() & 1;
        entry.sequence = in.U16();
        const u32 count = in.U16();
        u32 d = in.U8() % 71;
        if (d > in.Remaining()) d = u32(in.Remaining());
        UError::SetDetail(&entry.error, in.Bytes(d), d);
        const u32 l = in.U8() % 64;
        entry.label.len = u8(l > in.Remaining() ? in.Remaining() : l);
        std::memcpy(entry.label.text, in.Bytes(entry.label.len), entry.label.len);

        SErrorEntryTexts t;
        std::memset(&t, 0xA5, sizeof t);
        MakeErrorEntryTexts(&entry, count, &t);
        if (t.messageLength > kErrorMessageMax) __builtin_trap();
        if (t.intro.len == 0 || t.title.len == 0 || t.operation.len == 0) __builtin_trap();

        // The break alone, on the rest of the input as a text.
        u8 text[600];
        const u32 n = u32(in.Remaining() > sizeof text ? sizeof text : in.Remaining());
        std::memcpy(text, in.Bytes(n), n);
        u8 before[600];
        std::memcpy(before, text, n);
        const u32 after = BreakBeforeLastParenthesis(text, n);
        if (after > n) __builtin_trap();
        // Unchanged, or the whole character before the last "(" became one line feed.
        u32 open = n;
        for (u32 i = n; i-- > 0;)
            if (before[i] == '(') {
                open = i;
                break;
            }
        if (n >= 50 || open == n || open == 0) {
            if (after != n || std::memcmp(before, text, n) != 0) __builtin_trap();
        } else {
            u32 start = open - 1;
            while (start > 0 && (before[start] & 0xC0) == 0x80) --start;
            if (after != n - (open - start - 1) || std::memcmp(text, before, start) != 0 || text[start] != '\n' ||
                std::memcmp(text + start + 1, before + open, n - open) != 0)
                __builtin_trap();
        }
    } catch (const SError&) {
    }
    return 0;
}
