/*
 * Reads, draws and builds icon files that hold several images in one block: an 8-byte header, a
 * table of 12-byte entries, then for each entry a palette, an optional mask and the pixel rows.
 * Reading goes through LayoutInData, which checks an entry against the block before its palette or
 * pixels are touched; the decoders and DrawEntry then work directly on the caller's data. Write
 * goes the other way in two passes, first planning depth, palette and size for each image, then
 * filling one block. Mask data is measured and stepped over but not used.
 */
#include "graphics/UIconFile.h"

#include <algorithm>
#include <cstring>

#include "core/UError.h"
#include "core/URect.h"
#include "core/UMemory.h"
#include "core/UWire.h"
#include "graphics/UPixmap.h"

namespace {
constexpr u32 kTag = ModuleTag("IK");
// Four bytes of magic, a two-byte word that must be 1, one skipped byte and the entry count in the
// last byte.
constexpr u32 kHeaderSize = 8;

// An entry's fields in native form with the sizes derived from them. The offset counts from the
// start of the data, and dataSize covers palette, mask and pixels together.
struct SEntryLayout {
    u32 width, height, bits, paletteCount, maskBits;
    u64 rowBytes, maskRowBytes, dataSize, offset;
};

// Rows are padded to whole 32-bit words: 10 pixels at 4 bits are 40 bits, (40 + 31) / 32 = 2
// words, so 8 bytes.
u64 RowBytes(u64 width, u32 bits) { return (width * bits + 31) / 32 * 4; }

// The depths up to 8 divide a byte evenly, so an index never straddles two bytes; the unpacking
// shifts below depend on that.
bool ValidBits(u32 bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 24; }

// The entry's geometry; false when a field is out of its range. Nothing here can wrap: every
// product is of values below 2^16 and sizes are summed in 64 bits.
bool Layout(const SIconEntry* e, SEntryLayout* l) {
    l->width = UWire::GetU16(e->width);
    l->height = UWire::GetU16(e->height);
    l->bits = e->bits;
    if (l->width < 1 || l->height < 1 || l->width > UIconFile::kMaxSide || l->height > UIconFile::kMaxSide) return false;
    if (!ValidBits(l->bits)) return false;
    // The byte stores the count less one, so 255 means 256 colours. A 24-bit entry has a palette
    // only when flag bit 0 is set, to carry its transparent colour.
    l->paletteCount = l->bits == 24 && !(e->flags & 1) ? 0 : u32(e->paletteLast) + 1;
    // The match is on the exact value of all five bits, so an entry with the transparency bit set
    // has no mask: 1 + 8 = 9 matches none.
    u32 low = e->flags & 0x1F;
    l->maskBits = low == 2 || low == 4 || low == 8 ? low : 0;
    l->rowBytes = RowBytes(l->width, l->bits);
    l->maskRowBytes = l->maskBits ? RowBytes(l->width, l->maskBits) : 0;
    l->dataSize = u64(l->paletteCount) * 4 + l->maskRowBytes * l->height + l->rowBytes * l->height;
    l->offset = UWire::GetU32(e->offset);
    return true;
}

// The header's entry count, or -1 for a bad header.
int EntryCount(const void* data, u32 size) {
    if (!data || size < kHeaderSize) return -1;
    UWire::Reader in(data, size);
    if (in.U32() != UIconFile::kMagic || in.U16() != 1) return -1;
    in.Skip(1);
    u32 count = in.U8();
    // The whole table must fit, so that later code can index any entry below the count: two
    // entries need 8 + 24 = 32 bytes.
    if (u64(kHeaderSize) + 12 * u64(count) > size) return -1;
    return int(count);
}

// True when the entry record itself lies in the entry table of this data.
bool EntryInTable(const SIconEntry* entry, const void* data, u32 size) {
    int count = EntryCount(data, size);
    if (count < 0 || !entry) return false;
    uptr at = reinterpret_cast<uptr>(entry), base = reinterpret_cast<uptr>(data) + kHeaderSize;
    // The lower bound comes first because the unsigned subtraction would wrap for a pointer before
    // the table. The remainder test refuses a pointer into the middle of a record.
    return at >= base && (at - base) % 12 == 0 && (at - base) / 12 < uptr(count);
}

// The order matters: the record must be known to lie in the table before Layout reads it. Callers
// may use the computed offsets only after this returns true.
bool LayoutInData(const SIconEntry* entry, const void* data, u32 size, SEntryLayout* l) {
    return EntryInTable(entry, data, size) && Layout(entry, l) && l->offset <= size && l->dataSize <= size &&
           l->offset + l->dataSize <= size;
}
}  // namespace

namespace UIconFile {

// The result points into the caller's data and lives only as long as that does.
const SIconEntry* GetEntry(const void* data, u32 size, u32 index) {
    int count = EntryCount(data, size);
    if (count < 0 || index >= u32(count)) return nullptr;
    return reinterpret_cast<const SIconEntry*>(static_cast<const u8*>(data) + kHeaderSize + 12 * size_t(index));
}

bool IsEntryValid(const SIconEntry* entry, const void* data, u32 size) {
    SEntryLayout l;
    return LayoutInData(entry, data, size, &l);
}

// The total is the header, the table and the data of each entry, so entries that share data are
// counted separately. It stays 0 on failure; a file with no entries is valid with a total of 8.
bool Validate(const void* data, u32 size, u64* total) {
    if (total) *total = 0;
    int count = EntryCount(data, size);
    if (count < 0) return false;
    u64 sum = kHeaderSize + 12 * u64(count);
    for (int k = 0; k < count; ++k) {
        SEntryLayout l;
        if (!LayoutInData(GetEntry(data, size, u32(k)), data, size, &l)) return false;
        sum += l.dataSize;
    }
    if (total) *total = sum;
    return true;
}

// Prefers the closest entry that fits inside the rectangle and falls back to the closest of any
// size. For 32 by 32 with entries of 16, 24 and 48 a side, the distances are 32, 16 and 32, so 24
// wins. On a tie the earlier entry stays. Only the table is consulted, so the result still needs
// its layout checked.
const SIconEntry* FindBestEntry(const void* data, u32 size, const SRect* rect) {
    int count = EntryCount(data, size);
    if (count < 0 || !rect) return nullptr;
    i64 w = i64(rect->right) - rect->left, h = i64(rect->bottom) - rect->top;
    if (w < 1 || h < 1) return nullptr;
    const SIconEntry* bestInside = nullptr;
    const SIconEntry* bestAny = nullptr;
    i64 dInside = 0, dAny = 0;
    for (int k = 0; k < count; ++k) {
        const SIconEntry* e = GetEntry(data, size, u32(k));
        i64 ew = UWire::GetU16(e->width), eh = UWire::GetU16(e->height);
        i64 d = (w - ew) + (h - eh);
        if (d < 0) d = -d;
        bool inside = ew <= w && eh <= h;
        // The fit test is needed too, because differences can cancel: 40 by 24 against 32 by 32
        // also has distance 0.
        if (inside && d == 0) return e;
        if (inside && (!bestInside || d < dInside)) bestInside = e, dInside = d;
        if (!bestAny || d < dAny) bestAny = e, dAny = d;
    }
    return bestInside ? bestInside : bestAny;
}

bool GetBestSize(const void* data, u32 size, const SRect* rect, u32* width, u32* height) {
    const SIconEntry* e = FindBestEntry(data, size, rect);
    if (width) *width = e ? UWire::GetU16(e->width) : 0;
    if (height) *height = e ? UWire::GetU16(e->height) : 0;
    return e != nullptr;
}

// Four bytes per pixel. Since sides are at least 1, a result of 0 means an invalid entry or one
// above the pixel limit, and the decoders use it as that test.
u64 GetDecodedSize(const SIconEntry* entry, const void* data, u32 size) {
    SEntryLayout l;
    if (!LayoutInData(entry, data, size, &l)) return 0;
    u64 pixels = u64(l.width) * l.height;
    return pixels > kMaxDecodePixels ? 0 : pixels * 4;
}

// Writes packed rows of four bytes per pixel, the first byte 0 and then the colour. Transparent
// pixels are written like others; info only names the key colour. badEntry can be set even on
// success, when the transparent index lies outside the palette.
bool DecodeColors(const SIconEntry* entry, const void* data, u32 size, u8* out, u64 capacity, SIconImage* info,
                  bool* badEntry) {
    if (badEntry) *badEntry = false;
    u64 need = GetDecodedSize(entry, data, size);
    SEntryLayout l;
    if (need == 0 || !out || capacity < need || !LayoutInData(entry, data, size, &l)) {
        if (badEntry) *badEntry = true;
        return false;
    }
    const u8* base = static_cast<const u8*>(data);
    const u8* palette = base + l.offset;
    const u8* pixels = palette + 4 * size_t(l.paletteCount) + l.maskRowBytes * l.height;

    SIconImage image{l.width, l.height, false, {0, 0, 0, 0}};
    if (entry->flags & 1) {
        // 24-bit entries key on the first palette word; indexed ones name their index.
        u32 index = l.bits == 24 ? 0 : entry->transparentIndex;
        if (index < l.paletteCount) {
            image.hasTransparent = true;
            std::memcpy(image.transparentColor, palette + 4 * size_t(index), 4);
            image.transparentColor[0] = 0;
        } else if (badEntry) {
            *badEntry = true;
        }
    }

    static const u8 kColorZero[4] = {0, 0, 0, 0};
    u8* at = out;
    for (u32 y = 0; y < l.height; ++y) {
        const u8* row = pixels + l.rowBytes * y;
        for (u32 x = 0; x < l.width; ++x, at += 4) {
            if (l.bits == 24) {
                at[0] = 0;
                std::memcpy(at + 1, row + 3 * size_t(x), 3);
                continue;
            }
            u32 bit = x * l.bits;
            // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 gives bit 12: byte 1,
            // shift 8 - 4 - 4 = 0, so the low half of that byte.
            u32 index = (row[bit / 8] >> (8 - l.bits - bit % 8)) & ((1u << l.bits) - 1);
            // A short palette leaves some index values without a colour, such as 10 to 15 at 4
            // bits with ten colours; these become black instead of reading on into the mask or
            // pixels.
            const u8* c = index < l.paletteCount ? palette + 4 * size_t(index) : kColorZero;
            at[0] = 0;
            std::memcpy(at + 1, c + 1, 3);
        }
    }
    if (info) *info = image;
    return true;
}

}  // namespace UIconFile

namespace {
SColor PaletteColor(const u8* word) { return UColor::Make(word[1], word[2], word[3], 0); }
u32 Rgb(SColor c) { return UColor::WithAlpha(c, 0); }

// The colour effect of the drawing flags, applied to any run of colours.
struct SEffect {
    u32 flags;
    SColor effect;
    // Only the first matching flag takes effect, in the order dim, fade, mix, tint. Mixing or
    // tinting with white is replaced by a fade.
    void Apply(SColor* c, u32 n) const {
        const bool white = Rgb(effect) == UColor::kWhite;
        if (flags & UIconFile::kDrawDim) UPixmap::DimColors(c, n, c);
        else if (flags & UIconFile::kDrawFade) UPixmap::FadeColors(c, n, c);
        else if (flags & UIconFile::kDrawMix) white ? UPixmap::FadeColors(c, n, c) : UPixmap::MixColors(effect, c, n, c);
        else if (flags & UIconFile::kDrawTint) white ? UPixmap::FadeColors(c, n, c) : UPixmap::TintColors(effect, c, n, c);
    }
};

// Frees its block on every way out of the scope, including a throw; setting p to null hands the
// block over.
struct SWriteBlock {
    u8* p = nullptr;
    ~SWriteBlock() { UMemory::Free(&p); }
};

// What the first pass of Write settles for one image, kept so that the second pass lays out
// exactly the sizes already summed. The array is allocated cleared, so an image without a
// transparent colour needs no fields set for it.
struct SPlan {
    SImagePort* port;
    u32 width, height, bits, paletteCount;
    bool transparent;
    u8 transparentIndex;
    u64 rowBytes, dataSize;
    SColor palette[256];
};
}  // namespace

namespace UIconFile {

// Describes the stored pixels as a pixmap in place and draws that into a new port, which the
// caller owns. A port can come back together with badEntry set: the picture is usable but its
// transparent index was out of range.
SImagePort* DecodeEntry(const SIconEntry* entry, const void* data, u32 size, bool* badEntry) {
    if (badEntry) *badEntry = false;
    SEntryLayout l;
    if (GetDecodedSize(entry, data, size) == 0 || !LayoutInData(entry, data, size, &l)) {
        if (badEntry) *badEntry = true;
        return nullptr;
    }
    const u8* palette = static_cast<const u8*>(data) + l.offset;
    SColor colors[256];
    for (u32 k = 0; k < l.paletteCount; ++k) colors[k] = PaletteColor(palette + 4 * size_t(k));
    // The palette count is 0 at 24 bits even if the file stores a key colour, which serves only
    // the transparency step below.
    SPixmap pm{i32(l.width), i32(l.height), l.bits, u32(l.rowBytes), l.bits == 24 ? 0 : l.paletteCount, 0,
               const_cast<u8*>(palette + 4 * size_t(l.paletteCount) + l.maskRowBytes * l.height), colors};
    SImagePort* port = UImage::New(i32(l.width), i32(l.height));
    UMemory::Guard dispose([&port] { UImage::Dispose(&port); });
    UImage::DrawPixmap(port, nullptr, &pm, nullptr, i32(l.width), i32(l.height));
    dispose.Dismiss();
    if (entry->flags & 1) {
        const u32 index = l.bits == 24 ? 0 : entry->transparentIndex;
        if (index < l.paletteCount) UImage::SetTransparentColor(port, colors[index], 1);
        else if (badEntry) *badEntry = true;
    }
    return port;
}

// Failed entries leave no gap: if entries 0 and 2 decode, they land in ports[0] and ports[1] and
// the result is 2. So a port's position need not be its entry index.
u32 DecodeAll(const void* data, u32 size, u32, SImagePort** ports, u32 maximum, bool* badEntry) {
    if (badEntry) *badEntry = false;
    int count = EntryCount(data, size);
    if (count < 0 || !ports) return 0;
    u32 made = 0;
    // If a later entry throws, the ports already made are disposed, last first.
    UMemory::Guard disposeMade([&] {
        while (made) UImage::Dispose(&ports[--made]);
    });
    for (u32 k = 0; k < u32(count) && k < maximum; ++k) {
        bool bad = false;
        SImagePort* port = DecodeEntry(GetEntry(data, size, k), data, size, &bad);
        if (bad && badEntry) *badEntry = true;
        if (port) ports[made++] = port;
    }
    disposeMade.Dismiss();
    return made;
}

// A negative index picks the entry that best suits the rectangle; an index past the table draws
// nothing.
void Draw(const void* data, u32 size, i32 index, SImagePort* port, const SRect* rect, u32 flags, SColor effect,
          SColor tint) {
    if (!port || !rect) return;
    const SIconEntry* e = index < 0 ? FindBestEntry(data, size, rect) : GetEntry(data, size, u32(index));
    if (e) DrawEntry(e, data, size, port, rect, flags, effect, tint);
}

// Draws straight from the file data into the port's pixels, with no port in between, so the pixel
// limit of the decoders does not apply. The image is placed at its own size, never scaled.
void DrawEntry(const SIconEntry* entry, const void* data, u32 size, SImagePort* port, const SRect* rect, u32 flags,
               SColor effect, SColor tint) {
    if (!port || !rect) return;
    i32 portW, portH;
    UImage::GetSize(port, &portW, &portH);   // the magic check
    SEntryLayout l;
    if (!LayoutInData(entry, data, size, &l)) return;
    const u8* palette = static_cast<const u8*>(data) + l.offset;
    const u8* pixels = palette + 4 * size_t(l.paletteCount) + l.maskRowBytes * l.height;
    SColor colors[256];
    for (u32 k = 0; k < l.paletteCount; ++k) colors[k] = PaletteColor(palette + 4 * size_t(k));

    const SEffect fx{flags, effect};
    // A white and black two-colour icon can serve as a stencil: index 1 is painted in the tint and
    // index 0 is left out. The palette must be in that order, which Write arranges.
    const bool shape = (flags & kDrawShape) && l.bits <= 8 && l.paletteCount == 2 && colors[0] == UColor::kWhite &&
                       colors[1] == UColor::kBlack;
    bool keyed = (entry->flags & 1) != 0;
    i64 keyIndex = entry->transparentIndex;
    const u32 keyRgb = l.paletteCount ? colors[0] : 0;
    if (l.bits == 24 && l.paletteCount == 0) keyed = false;
    if (shape) {
        colors[1] = tint;
        keyed = true, keyIndex = 0;
    } else if (l.bits <= 8) {
        // Indexed images take the effect once on the palette. Transparency is tested by index
        // there, so changed colours cannot disturb it.
        fx.Apply(colors, l.paletteCount);
    }

    // The far edges are summed in 64 bits and capped, since a rectangle near the end of the range
    // would overflow. The low byte of the flags then chooses the alignment.
    SRect placed{rect->left, rect->top, i32(std::min<i64>(i64(rect->left) + l.width, INT32_MAX)),
                 i32(std::min<i64>(i64(rect->top) + l.height, INT32_MAX))};
    URect::Align(&placed, placed, flags & 0xFF, *rect);
    const i64 left = i64(placed.left) + port->originX, top = i64(placed.top) + port->originY;
    // From here coordinates are pixels of the port. With left = -5, width 32 and a clip from 0 to
    // 20, x runs from 0 to 19 and reading starts at source column 5.
    const i64 x0 = std::max<i64>(left, port->clip.left), x1 = std::min<i64>(left + l.width, port->clip.right);
    const i64 y0 = std::max<i64>(top, port->clip.top), y1 = std::min<i64>(top + l.height, port->clip.bottom);
    if (x0 >= x1 || y0 >= y1) return;

    for (i64 y = y0; y < y1; ++y) {
        const u8* row = pixels + l.rowBytes * u64(y - top);
        u8* dst = port->pixmap.pixels + size_t(y) * port->pixmap.rowBytes;
        for (i64 x = x0; x < x1; ++x) {
            const u64 sx = u64(x - left);
            SColor c;
            if (l.bits == 24) {
                const u8* p = row + 3 * sx;
                c = UColor::Make(p[0], p[1], p[2]);
                // The key is compared with the stored colour, so this must come before the effect
                // changes c.
                if (keyed && c == keyRgb) continue;
                fx.Apply(&c, 1);
            } else {
                const u64 bit = sx * l.bits;
                const u32 index = (row[bit / 8] >> (8 - l.bits - bit % 8)) & ((1u << l.bits) - 1);
                if (keyed && index == keyIndex) continue;
                c = index < l.paletteCount ? colors[index] : 0;
            }
            std::memcpy(dst + 4 * size_t(x), &c, 4);
        }
    }
}

// The caller owns the returned block. The size stays 0 unless the call succeeds, and a count of 0
// yields a bare header.
u8* Write(SImagePort* const* ports, u32 count, u32, u32* sizeOut) {
    if (sizeOut) *sizeOut = 0;
    if (count > kMaxEntries) UError::ThrowAt(ErrCode::LimitExceeded, kTag, 90);
    if (count && !ports) UError::Throw(ErrCode::InvalidValue);
    SPlan* plans = count ? static_cast<SPlan*>(UMemory::AllocClear(u32(sizeof(SPlan) * count))) : nullptr;
    SWriteBlock planBlock{reinterpret_cast<u8*>(plans)};
    u64 total = kHeaderSize + 12 * u64(count);
    for (u32 k = 0; k < count; ++k) {
        SPlan& p = plans[k];
        p.port = ports[k];
        i32 w, h;
        UImage::GetSize(p.port, &w, &h);
        if (w < 1 || h < 1) UError::Throw(ErrCode::InvalidValue);
        if (u32(w) > kMaxSide || u32(h) > kMaxSide) UError::ThrowAt(ErrCode::LimitExceeded, kTag, 106);
        p.width = u32(w), p.height = u32(h);
        SColor found[257];
        // Asking for one colour more than a palette can hold tells 256 colours, which still fit 8
        // bits, from too many, which need 24.
        u32 n = UImage::CollectColors(p.port, nullptr, found, 257);
        for (u32 i = 0; i < n; ++i) found[i] = Rgb(found[i]);
        // Puts white at index 0 and black at 1, the order the stencil test in DrawEntry looks for.
        if (n == 2 && found[0] == UColor::kBlack && found[1] == UColor::kWhite) std::swap(found[0], found[1]);
        // Takes the smallest depth that can number all colours: 5 colours need 4 bits.
        p.bits = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : n <= 256 ? 8 : 24;
        p.paletteCount = p.bits == 24 ? 0 : n;
        if (p.bits != 24) std::memcpy(p.palette, found, size_t(n) * sizeof(SColor));
        u8 flag = 0;
        const SColor t = Rgb(UImage::GetTransparentColor(p.port, &flag));
        if (flag) {
            p.transparent = true;
            u32 index = 0;
            if (p.bits == 24) {
                // A 24-bit image gets a palette of one word just to carry the key, where the
                // readers look for it.
                p.palette[0] = t, p.paletteCount = 1, index = 0;
            } else if (!UPixmap::FindColor(p.palette, p.paletteCount, t, &index)) {
                // An unused index can hold the key without a greater depth: 3 colours at 2 bits
                // leave index 3 free.
                if (p.paletteCount < (1u << p.bits)) {
                    index = p.paletteCount++;
                } else {
                    index = UPixmap::FindNearestColor(p.palette, p.paletteCount, t, 0);
                }
                p.palette[index] = t;
            }
            p.transparentIndex = u8(index);
        }
        // Must agree with RowBytes, because the file stores no row size and readers work it out
        // again. Five pixels at 24 bits give 16 bytes either way.
        p.rowBytes = p.bits == 24 ? (3 * u64(p.width) + 3) / 4 * 4 : (u64(p.width) * p.bits + 31) / 32 * 4;
        p.dataSize = 4 * u64(p.paletteCount) + p.rowBytes * p.height;
        total += p.dataSize;
    }
    // Offsets and the final size are stored in 32 bits.
    if (total > 0xFFFFFFF0ull) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);

    SWriteBlock out{static_cast<u8*>(UMemory::AllocClear(u32(total)))};
    UWire::PutU32(out.p, kMagic);
    UWire::PutU16(out.p + 4, 1);
    out.p[7] = u8(count);
    u64 at = kHeaderSize + 12 * u64(count);
    for (u32 k = 0; k < count; ++k) {
        const SPlan& p = plans[k];
        u8* e = out.p + kHeaderSize + 12 * size_t(k);
        UWire::PutU16(e, u16(p.width));
        UWire::PutU16(e + 2, u16(p.height));
        // Writing just bit 0 also tells readers that no mask follows, so the pixels come directly
        // after the palette.
        e[4] = p.transparent ? 1 : 0;
        e[5] = u8(p.bits);
        // A 24-bit image without a key also stores 0 here; the clear flag in byte 4 is what tells
        // it from a palette of one.
        e[6] = u8(p.paletteCount ? p.paletteCount - 1 : 0);
        e[7] = p.transparentIndex;
        UWire::PutU32(e + 8, u32(at));
        for (u32 i = 0; i < p.paletteCount; ++i, at += 4) {
            u8* w = out.p + at;
            w[0] = 0, w[1] = UColor::Red(p.palette[i]), w[2] = UColor::Green(p.palette[i]), w[3] = UColor::Blue(p.palette[i]);
        }
        SPixmap pm{i32(p.width), i32(p.height), p.bits, u32(p.rowBytes), p.bits == 24 ? 0 : p.paletteCount, 0,
                   out.p + at, const_cast<SColor*>(p.palette)};
        // Cancels the port's origin, so copying starts at the image's first pixel wherever the
        // origin was moved.
        const SPoint origin{-p.port->originX, -p.port->originY};
        if (p.bits == 24) UImage::CopyToPixmap(&pm, nullptr, p.port, &origin, i32(p.width), i32(p.height));
        else UImage::CopyToIndexedPixmap(&pm, nullptr, p.port, &origin, i32(p.width), i32(p.height));
        at += p.rowBytes * p.height;
    }
    // Confirms that the second pass filled exactly what the first one planned.
    if (at != total) UError::ThrowAt(ErrCode::Corrupt, kTag, 244);
    if (sizeOut) *sizeOut = u32(total);
    u8* result = out.p;
    // Takes the block away from its holder, which would otherwise free it on return.
    out.p = nullptr;
    return result;
}

}  // namespace UIconFile
