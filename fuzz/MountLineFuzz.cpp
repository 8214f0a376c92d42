// Lines of the mount program's output from arbitrary bytes.
#include "core/UError.h"
#include "platform/UFileSys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    SVolumeInfo info;
    SPString name, type;
    try {
        UFileSys::ParseMountLine(data, u32(size), &info, &name, &type);
    } catch (const SError&) {
    }
    return 0;
}
