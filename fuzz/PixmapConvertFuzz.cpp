// Pixmap headers taken from outside (icons, pictures from peers) drive every conversion kernel:
// whatever the depth, size, row length, palette and points, copies stay inside their buffers.
#include <cstring>
#include <vector>

#include "core/UError.h"
#include "core/UWire.h"
#include "graphics/UImage.h"

namespace {
// A header and its buffer, sized exactly as the header says (capped), so that ASan sees overruns.
struct Buffer {
    // The pm member points into these two vectors once ReadPixmap has run, so a Buffer is filled
    // in place: a copy's pm would still point at the original's storage.
    std::vector<u8> bytes;
    std::vector<SColor> colors;
    SPixmap pm{};
};

void ReadPixmap(UWire::Reader& in, Buffer* b) {
    static const u32 kDepths[] = {1, 2, 4, 8, 16, 24, 32, 3};
    b->pm.width = i32(in.U8()) - 8;
    b->pm.height = i32(in.U8()) - 8;
    b->pm.depth = kDepths[in.U8() & 7];
    // Read independently of width and depth, so rows can be too short for them: 247 pixels at 32
    // bits need 988 bytes, yet a row here has at most 255.
    b->pm.rowBytes = in.U8();
    b->pm.flags = in.U8() & 1;
    const u32 colors = in.U16() % 300;
    b->colors.resize(colors);
    for (u32 i = 0; i < colors && in.Remaining() >= 4; ++i) b->colors[i] = in.U32();
    b->pm.colorCount = in.U16() % 300;   // may claim more than there are
    // A larger claim is cut to the real table, or a palette lookup could run past the vector: 299
    // claimed over 10 entries becomes 10.
    if (b->pm.colorCount > colors) b->pm.colorCount = colors;
    const size_t size = size_t(b->pm.rowBytes) * size_t(b->pm.height > 0 ? b->pm.height : 0);
    // A zero or negative height gives size 0; one byte is still allocated so that pixels is not
    // null. Bytes the input cannot supply stay zero.
    b->bytes.assign(size ? size : 1, 0);
    const size_t n = std::min(size, in.Remaining());
    if (n) std::memcpy(b->bytes.data(), in.Bytes(n), n);
    b->pm.pixels = b->bytes.data();
    b->pm.colors = b->colors.empty() ? nullptr : b->colors.data();
}

// The destructor disposes the port even when a drawing call raises SError, so ports do not pile up
// across runs.
struct Port {
    SImagePort* p = UImage::New(24, 20);
    ~Port() { UImage::Dispose(&p); }
};

SPoint ReadPoint(UWire::Reader& in) { return SPoint{i32(i8(in.U8())), i32(i8(in.U8()))}; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        UWire::Reader in(data, size);
        // One byte picks both the operation, by op % 6, and its variant, by bits 8 and 16. For
        // example 12 is case 0 with a clip, and 9 is case 3 with the keyed draw.
        const u8 op = in.U8();
        const SPoint d = ReadPoint(in), s = ReadPoint(in);
        const i32 w = i8(in.U8()), h = i8(in.U8());
        const SColor key = in.U32();
        Buffer dst, src;
        ReadPixmap(in, &dst);
        ReadPixmap(in, &src);
        const SRect clip{i8(in.U8()), i8(in.U8()), i8(in.U8()), i8(in.U8())};
        switch (op % 6) {
            case 0: UPixmap::CopyPixels(&dst.pm, &d, &src.pm, &s, w, h, (op & 8) ? &clip : nullptr); break;
            case 1: UPixmap::CopyPixelsKeyed(&dst.pm, &d, &src.pm, &s, w, h, key, (op & 8) ? &clip : nullptr); break;
            case 2: UPixmap::FillRect(&dst.pm, &clip, key); break;
            case 3: {
                Port guard;
                SImagePort* port = guard.p;
                UImage::SetOrigin(port, d.x % 8, d.y % 8);
                UImage::FillAll(port, 0);
                if (op & 8) UImage::DrawPixmapKeyed(port, &d, &src.pm, &s, w, h, key);
                else UImage::DrawPixmap(port, &d, &src.pm, &s, w, h);
                UImage::FillPattern(port, &clip, &src.pm);
                break;
            }
            case 4: {
                Port guard;
                SImagePort* port = guard.p;
                UImage::FillAll(port, key);
                if (op & 8) UImage::CopyToPixmapKeyed(&dst.pm, &d, port, &s, w, h, key);
                else UImage::CopyToPixmap(&dst.pm, &d, port, &s, w, h);
                break;
            }
            default:
                UPixmap::DrawBitmapInColor(&dst.pm, &d, &src.pm, (op & 8) ? &clip : nullptr, key, op & 16);
                (void)UPixmap::GetPixelColor(&src.pm, s.x, s.y);
                // The mask keeps this argument within 0 to 7 even for negative w: -1 becomes 7.
                UPixmap::FrameRect(&dst.pm, &clip, u32(w & 7), key);
                break;
        }
    } catch (const SError&) {
    }
    return 0;
}
