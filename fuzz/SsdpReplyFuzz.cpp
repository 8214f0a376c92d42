// Any datagram as an answer to the gateway search: parsed and split within its bytes.
#include <vector>

#include "platform/net/UUPnP.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    std::vector<u8> bytes(data, data + size);   // exactly the bytes, so any overread is caught
    static const u8 kSender[] = "10.0.0.1:1900";
    u8 host[UUPnP::kMaxHost], path[UUPnP::kMaxPath];
    u32 h = sizeof host, p = sizeof path;
    UUPnP::ParseDiscoveryReply(bytes.data(), u32(bytes.size()), kSender, sizeof kSender - 1, host, &h, path, &p);
    h = sizeof host, p = sizeof path;
    UUPnP::SplitUrl(bytes.data(), u32(bytes.size()), host, &h, path, &p);
    return 0;
}
