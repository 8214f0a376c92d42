// Any bytes as the answer to the mapping action: the status line is read within them.
#include <vector>

#include "platform/net/UUPnP.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UUPnP::kMaxReply + 1) return 0;
    std::vector<u8> bytes(data, data + size);
    UUPnP::IsSuccessReply(bytes.data(), u32(bytes.size()));
    return 0;
}
