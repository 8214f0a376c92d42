// A pasted text as a connection URL: the scheme's type is one of the five and every part lies
// inside the text; a text that is no connection URL leaves the parts empty.
#include <cstdlib>
#include <initializer_list>

#include "client/core/ConnectWindow.h"
#include "platform/net/UNetAddress.h"

namespace {
bool Inside(const SUrlPart& p, const uint8_t* data, size_t size) {
    if (!p.text) return p.length == 0;
    return p.text >= data && p.text + p.length <= data + size;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    u8 type = 99;
    SUrlParts parts;
    const bool ok = ReadConnectUrl(data, u32(size), &type, &parts);
    const i32 scheme = ConnectUrlType(data, u32(size));
    if (ok) {
        if (type > 3) std::abort();
        for (const SUrlPart* p : {&parts.whole, &parts.scheme, &parts.user, &parts.password, &parts.host, &parts.path})
            if (!Inside(*p, data, size)) std::abort();
        if (parts.host.length == 0) std::abort();
    }
    if (scheme > 3 || scheme < -1) std::abort();
    return 0;
}
