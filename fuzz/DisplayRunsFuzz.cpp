// The remote display's coded pixel stream against a plain decoder: any bytes, any frame size up to
// 2^20 pixels, the same pixels and the same count, and no write past the frame.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/peer/DisplayProtocol.h"
#include "core/UWire.h"
#include "tests/support/DisplayRunsReference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // Mostly small frames, so that most runs are quick; the top bit asks for up to 2^20 pixels.
    const u32 count = UWire::GetU32(data) & (data[0] & 0x80 ? 0xFFFFF : 0xFFF);
    const u8* stream = data + 4;
    const u32 length = u32(size - 4);
    // Exactly count pixels, so that ASan sees a write past the frame.
    std::vector<u16> ours(count), theirs(count);
    for (u32 i = 0; i < count; ++i) ours[i] = theirs[i] = u16(i * 2654435761u >> 17);
    const u32 a = DecodeDisplayRuns(stream, length, ours.data(), count);
    const u32 b = ReferenceDecodeDisplayRuns(stream, length, theirs.data(), count);
    if (a != b || a > count || ours != theirs) std::abort();
    return 0;
}
