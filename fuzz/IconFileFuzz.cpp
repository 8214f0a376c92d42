// Icon data of any bytes validates, picks entries, decodes and draws without reading outside it.
#include <vector>

#include "graphics/UIconFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Two bytes set the sizes and flags, which leaves at least two for the icon.
    if (size < 4 || size > 1 << 20) return 0;
    SRect rect{0, 0, data[0] + 1, data[1] + 1};
    std::vector<u8> bytes(data + 2, data + size);
    const u8* icon = bytes.data();
    u32 n = u32(bytes.size());
    u64 total = 0;
    // The result does not stop the run, so the calls below also get data that validation refused.
    UIconFile::Validate(icon, n, &total);
    u32 w, h;
    UIconFile::GetBestSize(icon, n, &rect, &w, &h);
    std::vector<u8> out;
    for (u32 k = 0; k < 256; ++k) {
        const SIconEntry* e = UIconFile::GetEntry(icon, n, k);
        if (!e) break;
        // The size comes from the entry itself, so nothing above 16 MiB is allocated; such an
        // entry is skipped and the loop goes on to the next.
        u64 need = UIconFile::GetDecodedSize(e, icon, n);
        if (need == 0 || need > (u64(16) << 20)) continue;
        out.resize(need);
        SIconImage info;
        bool bad;
        UIconFile::DecodeColors(e, icon, n, out.data(), need, &info, &bad);
    }
    // Decoding makes ports only for entries small enough to be cheap here.
    const SIconEntry* best = UIconFile::FindBestEntry(icon, n, &rect);
    if (best && UIconFile::GetDecodedSize(best, icon, n) <= (u64(4) << 20)) {
        bool bad;
        SImagePort* port = UIconFile::DecodeEntry(best, icon, n, &bad);
        UImage::Dispose(&port);
    }
    SImagePort* target = UImage::New(64, 48);
    UImage::FillAll(target, 0);
    // The place starts outside the 64 by 48 target and may end outside it too: a first byte of 100
    // gives a right edge of 20, 79 gives 79, and 80 gives 0, wholly off the left side.
    const SRect place{-10, -5, data[0] % 80, data[1] % 60};
    // Byte 0 fills flag bits 0 to 5 and byte 1 fills bits 16 to 20; the others stay clear.
    const u32 flags = u32(data[0] & 0x3F) | (u32(data[1] & 0x1F) << 16);
    UIconFile::Draw(icon, n, -1, target, &place, flags, UColor::Make(200, 100, 50), UColor::kBlack);
    for (u32 k = 0; k < 4; ++k) UIconFile::Draw(icon, n, i32(k), target, &place, flags, 0, 0);
    UImage::Dispose(&target);
    return 0;
}
