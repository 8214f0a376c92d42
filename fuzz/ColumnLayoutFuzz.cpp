// Column layout records from the settings file: any bytes either restore a header whose order keeps
// every shown column once with the hidden markers trailing, or are refused; nothing raises.
#include <cstring>

#include "core/UError.h"
#include "ui/models/UColumnHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    // The header's column count follows the record's, so matching records are reached.
    const u32 count = size > 2 && data[2] >= 1 && data[2] <= kMaxColumns ? data[2] : 3;
    static SColumnSpec specs[kMaxColumns];
    for (u32 c = 0; c < count; ++c) {
        specs[c] = {};
        specs[c].width = 50;
        specs[c].minWidth = 20;
        specs[c].maxWidth = 400;
        specs[c].flags = c == 1 ? 0x100 : 0;
    }
    SColumnHeader* h = UColumnHeader::New(nullptr, specs, count, nullptr, nullptr);
    try {
        UColumnHeader::RestoreLayout(h, data, u32(size));
    } catch (const SError&) {
        __builtin_trap();   // a record is refused by answer, never by an error
    }
    bool seen[kMaxColumns] = {}, hidden = false;
    for (u32 i = 0; i < count; ++i) {
        const u8 c = h->order[i];
        if (c == kNoColumn) {
            hidden = true;
            continue;
        }
        if (hidden || c >= count || seen[c]) __builtin_trap();
        seen[c] = true;
        if (h->specs[c].width < 20 || h->specs[c].width > 400) __builtin_trap();
    }
    if (h->sortColumn != kNoColumn && UColumnHeader::GetColumnPosition(h, h->sortColumn) == 0xFFFFFFFF) __builtin_trap();
    u8 out[6 + 3 * kMaxColumns];
    const u32 n = UColumnHeader::SaveLayout(h, out, sizeof out);
    SColumnHeader* again = UColumnHeader::New(nullptr, specs, count, nullptr, nullptr);
    if (!UColumnHeader::RestoreLayout(again, out, n) || std::memcmp(again->order, h->order, count) != 0) __builtin_trap();
    UColumnHeader::Dispose(&again);
    UColumnHeader::Dispose(&h);
    return 0;
}
