// Theme picture records and installed picture sections of any bytes draw without reading outside
// them or writing outside the port.
#include <vector>

#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 1 << 20) return 0;
    static SImagePort* port = UImage::New(48, 40);
    const u32 flags = u32(data[0] & 0x3F) | (u32(data[1] & 0x1F) << 16);
    const SRect rect = {-8, -4, 8 + (data[2] & 31), 8 + (data[2] >> 3)};
    std::vector<u8> bytes(data + 3, data + size);   // exact size, so overreads are caught
    UThemeDraw::IsValidPictureRecord(bytes.data(), u32(bytes.size()));
    UThemeDraw::DrawPictureImage(bytes.data(), u32(bytes.size()), port, &rect, flags, 0x11223300, 0x44556600);
    // The same bytes as an installed section, for every picture number.
    UThemeDraw::InstallSections(nullptr, 0, bytes.data(), u32(bytes.size()), nullptr, 0);
    for (u32 n = 0; n < kThemePictureCount; n += 7) UThemeDraw::DrawPicture(n, port, &rect, flags, 0, 0);
    UThemeDraw::InstallSections(nullptr, 0, nullptr, 0, nullptr, 0);
    return 0;
}
