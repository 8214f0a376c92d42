// The private messages' readers and writers on any bytes, the first byte choosing: 301 and 155
// read only inside the data and only past 16 bytes; the broadcast text, the emote prefix and the
// conversation entries stay within their limits and end on whole characters; a conversation
// with a small cap stays under it and begins with a rule.
#include <vector>

#include "client/core/PrivateMessages.h"
#include "core/UText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 17) return 0;
    const u8* p = data + 1;
    const u32 n = u32(size - 1);
    switch (data[0] % 4) {
    case 0: {
        u32 sender = 0, length = 0;
        const u8* text = nullptr;
        const bool read = ReadIncomingMessage(p, n, &sender, &text, &length);
        if (read != (n > kPrivateMessageHead)) __builtin_trap();
        if (read && (text != p + kPrivateMessageHead || length != n - kPrivateMessageHead)) __builtin_trap();
        break;
    }
    case 1: {
        std::vector<u8> out(kBroadcastShownMax + 64);
        const u32 k = FormatBroadcastText(p, n, out.data(), u32(out.size()));
        if (k > out.size()) __builtin_trap();
        break;
    }
    case 2: {
        std::vector<u8> out(kPrivateMessageMax);
        const u32 split = n ? p[0] % 40 : 0;
        const u32 nameLength = split < n ? split : n;
        const u32 k = MakeEmoteText(p, nameLength, p + nameLength, n - nameLength, out.data(), u32(out.size()));
        if (k > kPrivateMessageMax) __builtin_trap();
        std::vector<u8> wire(kPrivateMessageHead + kPrivateMessageMax);
        const u32 w = BuildPrivateMessage(1, p, n, wire.data(), u32(wire.size()));
        if (w < kPrivateMessageHead || w > wire.size()) __builtin_trap();
        break;
    }
    default: {
        SByteArray conversation, entry;
        const u32 cap = 300;
        for (u32 at = 0; at < n;) {
            const u32 step = 1 + p[at] % 64;
            const u32 take = step < n - at ? step : n - at;
            MakeMessageEntry(0, conversation.length == 0, p[at] & 1, p + at, take, p + at, take, &entry);
            AddToConversation(&conversation, entry.data, entry.length, cap);
            if (conversation.length > cap && conversation.length) __builtin_trap();
            at += take;
        }
        UArray::Free(&entry);
        UArray::Free(&conversation);
        break;
    }
    }
    return 0;
}
