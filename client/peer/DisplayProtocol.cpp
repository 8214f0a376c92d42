/*
 * Decodes a stream of 16-bit words into a frame buffer and builds the fixed-size input records
 * that go back. ReadDisplayUpdate checks the header, remakes the frame when the size differs and
 * lets DecodeDisplayRuns paint over what earlier updates left, so updates must be applied in the
 * order they arrive. The two record makers keep no state: they fill the caller's buffer and return
 * the record's kind, with 0 meaning there is nothing to send.
 */
#include "client/peer/DisplayProtocol.h"

#include <algorithm>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UWire.h"
#include "platform/UWindowInput.h"

namespace {
constexpr u32 kTag = ModuleTag("VD");
constexpr u32 kProtocolError = 0x40074;

inline u16 WordAt(const u8* stream, u32 index) { return UWire::GetU16(stream + 2 * size_t(index)); }

inline void Put(u16* pixel, u16 value) {
    if (value != kDisplayUnchanged) *pixel = value;
}
}  // namespace

// Each pass either consumes at least one word or leaves the loop, so a form with a zero count
// cannot stall it. out never passes count, because every form is cut to the pixels left.
u32 DecodeDisplayRuns(const u8* stream, u32 length, u16* pixels, u32 count) {
    if (!stream || !pixels) return 0;
    const u32 words = length / 2;
    u32 pos = 0, out = 0;
    while (pos < words && out < count) {
        const u16 w = WordAt(stream, pos);
        if (!(w & 0x8000)) {   // literals come in long stretches: take them in one loop
            Put(pixels + out++, w);
            ++pos;
            while (pos < words && out < count) {
                const u16 v = WordAt(stream, pos);
                if (v & 0x8000) break;
                Put(pixels + out++, v);
                ++pos;
            }
            continue;
        }
        // Comparing the words left, rather than pos plus a size, keeps the unsigned arithmetic
        // from wrapping; pos is below words here.
        if (words - pos < 2) break;
        const u16 n = WordAt(stream, pos + 1);
        const u16 p = w & 0x7FFF;
        const u32 left = count - out;
        if (!(n & 0x8000)) {   // run
            const u32 k = std::min<u32>(n, left);
            if (p != kDisplayUnchanged) std::fill_n(pixels + out, k, p);
            out += k;
            pos += 2;
            continue;
        }
        if (words - pos < 3) break;
        const u16 q = WordAt(stream, pos + 2);
        const u16 p2 = q & 0x7FFF;
        // The top bit of n only marks the form, so the length's high bit travels in q. With n =
        // 0xB005 and q's top bit clear, v is 0x3005: l = 3, b = 5 (binary 101), giving p2, p, p2.
        // With q's top bit set, l would be 11.
        const u32 v = (n & 0x7FFFu) | (q & 0x8000u);
        const u32 l = v >> 12, b = v & 0xFFF;
        if (l) {   // inline pattern: bit l - 1 - i of b picks pixel i's colour; bits above 11 are 0
            const u32 k = std::min(l, left);
            for (u32 i = 0; i < k; ++i) Put(pixels + out + i, ((b >> (l - 1 - i)) & 1) ? p2 : p);
            out += k;
            pos += 3;
            continue;
        }
        // Rounds up to whole words: 20 pixels need (20 + 15) / 16 = 2 words, so the form takes 5
        // in all. The full size is skipped even when the frame has room for fewer pixels.
        const u32 bitWords = (b + 15) / 16;   // bitmap: b pixels, whole 16-bit words of bits
        if (words - pos - 3 < bitWords) break;
        const u8* bits = stream + 2 * size_t(pos + 3);
        const u32 k = std::min(b, left);
        // The words are big-endian, so their bytes can be read in order, highest bit first: pixel
        // 10 is bit 5 of bits[1].
        for (u32 i = 0; i < k; ++i) Put(pixels + out + i, ((bits[i >> 3] >> (7 - (i & 7))) & 1) ? p2 : p);
        out += k;
        pos += 3 + bitWords;
    }
    return out;
}

void DisposeDisplayFrame(SDisplayFrame* frame) {
    if (!frame) return;
    UMemory::Free(&frame->pixmap.pixels);
    frame->pixmap = SPixmap{};
}

bool ReadDisplayParams(const u8* data, u32 length) {
    if (!data || length < kDisplayParamsSize) UError::ThrowAt(kProtocolError, kTag, __LINE__);
    return (UWire::GetU32(data) & 1) != 0;
}

void ReadDisplayUpdate(SDisplayFrame* frame, const u8* data, u32 length, SDisplayChange* change) {
    if (!frame) UError::Throw(ErrCode::InvalidValue);
    if (!data || length < kDisplayUpdateMinSize) UError::ThrowAt(kProtocolError, kTag, __LINE__);
    UWire::Reader in(data, length);
    const i32 width = in.U16(), height = in.U16();
    SRect dirty;
    dirty.left = in.U16();
    dirty.top = in.U16();
    dirty.right = in.U16();
    dirty.bottom = in.U16();
    if (width > kDisplayMaxSide || height > kDisplayMaxSide) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);

    SPixmap& pm = frame->pixmap;
    const bool resized = width != pm.width || height != pm.height;
    if (resized) {
        // The new frame exists before the old one goes, so a failed allocation keeps the picture.
        const u32 bytes = u32(width) * u32(height) * 2;
        u8* pixels = nullptr;
        if (bytes) {
            pixels = static_cast<u8*>(UMemory::AllocAligned(bytes));
            UMemory::Clear(pixels, bytes);
        }
        UMemory::Free(&pm.pixels);
        pm = SPixmap{width, height, 16, u32(width) * 2, 0, 0, pixels, nullptr};
    }
    // Decoding starts at the frame's first pixel, not at the dirty rectangle, which only tells the
    // caller what to redraw. A frame with a zero side has null pixels, and the decoder then
    // returns at once.
    DecodeDisplayRuns(data + kDisplayUpdateHeaderSize, length - kDisplayUpdateHeaderSize,
                      reinterpret_cast<u16*>(pm.pixels), u32(width) * u32(height));
    if (change) {
        URect::Intersect(&change->dirty, dirty, SRect{0, 0, width, height});
        change->resized = resized;
    }
}

u8 MakeDisplayMouseRecord(const SInputEvent* event, i32 frameWidth, i32 frameHeight,
                          u8 out[kDisplayInputRecordSize]) {
    if (!event || !out) return 0;
    u8 kind = 0;
    switch (event->kind) {
    case kEventMouseDown: kind = kDisplayMouseDown; break;
    case kEventMouseUp: kind = kDisplayMouseUp; break;
    case kEventMouseEnter:
    case kEventMouseMove: kind = kDisplayMouseMove; break;
    case kEventWheel: kind = event->wheelRelease ? 0 : kDisplayMouseWheel; break;   // one record a notch
    default: break;
    }
    // The size check also protects the clamps below, whose upper bound would fall under 0 for an
    // empty frame.
    if (!kind || frameWidth <= 0 || frameHeight <= 0) return 0;
    i32 x = event->x, y = event->y;
    if (x < 0 || y < 0 || x >= frameWidth || y >= frameHeight) {
        // Only the release of a drag that ended off the frame matters to the remote machine.
        if (kind != kDisplayMouseUp) return 0;
        // On an 800 by 600 frame, a release at (-5, 700) is sent as (0, 599).
        x = std::clamp(x, 0, frameWidth - 1);
        y = std::clamp(y, 0, frameHeight - 1);
    }
    const bool button = kind == kDisplayMouseDown || kind == kDisplayMouseUp;
    UWire::Writer w(out, kDisplayInputRecordSize);
    w.U32(event->modifiers);
    w.U16(u16(x));
    w.U16(u16(y));
    // The cast keeps the low 16 bits, so a negative delta travels as two's complement: -120
    // becomes 0xFF88.
    w.U16(kind == kDisplayMouseWheel ? u16(event->wheelDelta) : 0);
    w.U8(button ? event->button : 0);
    w.U8(kind);
    return kind;
}

u8 MakeDisplayKeyRecord(const SInputEvent* event, u8 out[kDisplayInputRecordSize]) {
    if (!event || !out) return 0;
    const u8 kind = event->kind == kEventKeyDown ? kDisplayKeyDown : event->kind == kEventKeyUp ? kDisplayKeyUp : 0;
    if (!kind) return 0;
    UWire::Writer w(out, kDisplayInputRecordSize);
    w.U32(event->modifiers);
    w.U16(u16(event->character));
    w.U16(u16(event->keyCode));
    // Pads the record so that the kind is its last byte, as in the mouse record: 4 + 2 + 2 + 3 + 1
    // = 12.
    w.Zeros(3);
    w.U8(kind);
    return kind;
}
