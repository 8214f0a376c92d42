// "View Display Params" and "View Display Update" records from arbitrary bytes on one frame, as the
// display connection receives them: every record is taken or refused whole, and the frame always
// matches its header.
#include <algorithm>
#include <cstdlib>

#include "client/peer/DisplayProtocol.h"
#include "core/UError.h"
#include "core/UWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SDisplayFrame frame{};
    UWire::Reader in(data, size);
    try {
        while (in.Remaining() >= 3) {
            const u8 type = in.U8();
            const u32 length = u32(std::min<size_t>(in.U16(), in.Remaining()));
            const u8* record = in.Bytes(length);
            // Large legal screens only cost time: keep them to a few million pixels.
            if (length >= 4 && u64(UWire::GetU16(record)) * UWire::GetU16(record + 2) > (1u << 22) &&
                UWire::GetU16(record) <= kDisplayMaxSide && UWire::GetU16(record + 2) <= kDisplayMaxSide)
                continue;
            const SPixmap before = frame.pixmap;
            SDisplayChange change{};
            try {
                if (type & 1) ReadDisplayParams(record, length);
                else ReadDisplayUpdate(&frame, record, length, &change);
            } catch (const SError& e) {
                if (e.code != 0x40074 && e.code != 0x1000e) std::abort();
                if (frame.pixmap.pixels != before.pixels || frame.pixmap.width != before.width) std::abort();
                continue;
            }
            const SPixmap& pm = frame.pixmap;
            if (pm.width > kDisplayMaxSide || pm.height > kDisplayMaxSide) std::abort();
            if ((pm.pixels != nullptr) != (pm.width > 0 && pm.height > 0)) std::abort();
            if (pm.pixels && (pm.depth != 16 || pm.rowBytes != u32(pm.width) * 2)) std::abort();
            if (!URect::IsEmpty(change.dirty) && (change.dirty.left < 0 || change.dirty.top < 0 ||
                                                  change.dirty.right > pm.width || change.dirty.bottom > pm.height))
                std::abort();
        }
    } catch (const SError&) {
    }
    DisposeDisplayFrame(&frame);
    return 0;
}
