// Addresses a server or tracker reports, against any server address: the record never overflows,
// public addresses never change, and a rewrite is the server's host with the address's own port.
#include <cstdlib>
#include <cstring>

#include "client/core/AddressRules.h"
#include "platform/net/UNetAddress.h"

namespace {

bool Starts(const SPString& s, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return s.len >= n && std::memcmp(s.text, prefix, n) == 0;
}

}  // namespace

// The first byte splits the rest into the reported address and the server's address.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 600) return 0;
    const size_t split = data[0] < size - 1 ? data[0] : size - 1;
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    if (split > 255 || restSize - split > 255) return 0;
    SPString address = {}, server = {};
    address.len = u8(split);
    std::memcpy(address.text, rest, split);
    server.len = u8(restSize - split);
    std::memcpy(server.text, rest + split, server.len);
    const SPString before = address;
    FixPrivateAddress(&address, &server, nullptr);
    const bool candidate = Starts(before, "127.") || Starts(before, "192.168.") || Starts(before, "10.");
    const bool same = address.len == before.len && std::memcmp(address.text, before.text, before.len) == 0;
    if (!candidate && !same) std::abort();
    if (same) return 0;
    // The server's host (its text up to the last colon) leads the rewrite; a port follows when the
    // address had one.
    u32 host = server.len;
    for (u32 i = server.len; i > 0; --i)
        if (server.text[i - 1] == ':') {
            host = i - 1;
            break;
        }
    if (address.len < host || std::memcmp(address.text, server.text, host) != 0) std::abort();
    const u32 port = UNetAddress::GetPort(0, before.text, before.len);
    if (port && UNetAddress::GetPort(0, address.text, address.len) != port) std::abort();
    if (!port && address.len != host) std::abort();
    return 0;
}
