// URL text from anywhere (chat, news, typed) splits into parts inside the text, and finding a
// URL around any position stays inside the text.
#include <cstdlib>
#include <initializer_list>

#include "platform/net/UNetAddress.h"

namespace {
void CheckInside(const SUrlPart& p, const uint8_t* data, size_t size) {
    if (p.length == 0) return;
    if (p.text < data || p.text + p.length > data + size) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    SUrlParts parts;
    bool ok = UNetAddress::ParseUrl(data, u32(size), 0, &parts);
    if (ok) {
        for (const SUrlPart* p : {&parts.whole, &parts.scheme, &parts.user, &parts.password, &parts.host, &parts.path})
            CheckInside(*p, data, size);
        if (parts.scheme.length == 0 || parts.host.length == 0) std::abort();
    }
    u8 parsed = 0;
    UNetAddress::LooksLikeWebAddress(data, u32(size), &parsed);
    if (bool(parsed) != ok) std::abort();

    u32 position = size >= 2 ? (u32(data[0]) << 8 | data[1]) : 0;
    u32 start = 0, length = 0;
    if (UNetAddress::FindUrlBounds(position, data, u32(size), &start, &length)) {
        if (length == 0 || u64(start) + length > size) std::abort();
    } else if (start != 0 || length != 0) {
        std::abort();
    }
    return 0;
}
