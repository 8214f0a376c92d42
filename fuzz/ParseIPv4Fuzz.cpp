// Typed and received addresses: the dotted form parses without reading past the text, formats
// back within any capacity, and reparses to the same record; socket address parsing agrees.
#include <cstdlib>
#include <cstring>

#include "platform/net/UNetAddress.h"
#include "platform/net/USocket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1024) return 0;
    u8 record[6];
    bool ok = UNetAddress::ParseIPv4(data, u32(size), record);
    if (ok) {
        u8 text[32];
        u32 n = UNetAddress::FormatIPv4(record, text, sizeof text);
        u8 again[6];
        if (!UNetAddress::ParseIPv4(text, n, again)) std::abort();
        // 0.0.0.0 with a port reformats as "0.0.0.0:p", which keeps four numbers.
        if (std::memcmp(record, again, 6) != 0) std::abort();
        u32 cap = size ? data[0] % 24 : 0;
        if (UNetAddress::FormatIPv4(record, text, cap) > cap) std::abort();
    }
    u8 out[256];
    u8 isName = 7;
    u16 port = 0;
    u32 n = USocket::ParseAddress(data, u32(size), out, &isName, &port);
    if (size <= 255 && ok != (n == 16 && isName == 0)) std::abort();
    if (isName == 1 && (n == 0 || n > 255 || out[n] != 0)) std::abort();

    u8 replaced[64];
    u32 r = UNetAddress::ReplacePort(0, port, data, u32(size), replaced, sizeof replaced);
    if (r > sizeof replaced) std::abort();
    UNetAddress::GetPort(0, data, u32(size));
    return 0;
}
