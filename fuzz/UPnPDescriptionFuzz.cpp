// Any bytes as a device description: the control URL is found and split within them.
#include <vector>

#include "platform/net/UUPnP.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UUPnP::kMaxReply + 1) return 0;
    std::vector<u8> bytes(data, data + size);
    static const u8 kHost[] = "10.0.0.1:5000";
    u8 host[UUPnP::kMaxHost], path[UUPnP::kMaxPath];
    u32 h = sizeof host, p = sizeof path;
    UUPnP::ParseDescription(bytes.data(), u32(bytes.size()), kHost, sizeof kHost - 1, host, &h, path, &p);
    return 0;
}
