// Server icons: any bytes decode or are refused; a decoded picture draws, encodes and decodes again
// to the same pixels over the part the encoder keeps.
#include "client/admin/ServerPicture.h"
#include "graphics/UColor.h"
#include "graphics/UImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x20000) return 0;
    SServerIconBlock* block = NewServerIconBlock(data, u32(size));
    if (!block) return 0;
    SImagePort* port = NewServerPicturePort(&block->pixmap);
    u32 length = 0;
    UMemory::Owned<u8> encoded = EncodeServerPicture(port, &length);
    SServerIconBlock* again = encoded ? NewServerIconBlock(encoded.get(), length) : nullptr;
    if (!again) __builtin_trap();
    SImagePort* back = NewServerPicturePort(&again->pixmap);
    for (i32 y = 0; y < again->pixmap.height; ++y)
        for (i32 x = 0; x < again->pixmap.width; ++x)
            if (UColor::WithAlpha(UImage::GetPixel(back, x, y), 0) != UColor::WithAlpha(UImage::GetPixel(port, x, y), 0))
                __builtin_trap();
    UImage::Dispose(&back);
    UImage::Dispose(&port);
    UMemory::Free(&again);
    UMemory::Free(&block);
    return 0;
}
