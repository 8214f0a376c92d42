#include "graphics/UIconFile.h"

#include <cstring>

#include "core/UWire.h"

namespace {
constexpr u32 kHeaderSize = 8;

struct SEntryLayout {
    u32 width, height, bits, paletteCount, maskBits;
    u64 rowBytes, maskRowBytes, dataSize, offset;
};

u64 RowBytes(u64 width, u32 bits) { return (width * bits + 31) / 32 * 4; }

bool ValidBits(u32 bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 24; }

// The entry's geometry; false when a field is out of its range. Nothing here can wrap: every
// product is of values below 2^16 and sizes are summed in 64 bits.
bool Layout(const SIconEntry* e, SEntryLayout* l) {
    l->width = UWire::GetU16(e->width);
    l->height = UWire::GetU16(e->height);
    l->bits = e->bits;
    if (l->width < 1 || l->height < 1 || l->width > UIconFile::kMaxSide || l->height > UIconFile::kMaxSide) return false;
    if (!ValidBits(l->bits)) return false;
    l->paletteCount = l->bits == 24 && !(e->flags & 1) ? 0 : u32(e->paletteLast) + 1;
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
    if (u64(kHeaderSize) + 12 * u64(count) > size) return -1;
    return int(count);
}

// True when the entry record itself lies in the entry table of this data.
bool EntryInTable(const SIconEntry* entry, const void* data, u32 size) {
    int count = EntryCount(data, size);
    if (count < 0 || !entry) return false;
    uptr at = reinterpret_cast<uptr>(entry), base = reinterpret_cast<uptr>(data) + kHeaderSize;
    return at >= base && (at - base) % 12 == 0 && (at - base) / 12 < uptr(count);
}

bool LayoutInData(const SIconEntry* entry, const void* data, u32 size, SEntryLayout* l) {
    return EntryInTable(entry, data, size) && Layout(entry, l) && l->offset <= size && l->dataSize <= size &&
           l->offset + l->dataSize <= size;
}
}  // namespace

namespace UIconFile {

const SIconEntry* GetEntry(const void* data, u32 size, u32 index) {
    int count = EntryCount(data, size);
    if (count < 0 || index >= u32(count)) return nullptr;
    return reinterpret_cast<const SIconEntry*>(static_cast<const u8*>(data) + kHeaderSize + 12 * size_t(index));
}

bool IsEntryValid(const SIconEntry* entry, const void* data, u32 size) {
    SEntryLayout l;
    return LayoutInData(entry, data, size, &l);
}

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

u64 GetDecodedSize(const SIconEntry* entry, const void* data, u32 size) {
    SEntryLayout l;
    if (!LayoutInData(entry, data, size, &l)) return 0;
    u64 pixels = u64(l.width) * l.height;
    return pixels > kMaxDecodePixels ? 0 : pixels * 4;
}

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
            u32 index = (row[bit / 8] >> (8 - l.bits - bit % 8)) & ((1u << l.bits) - 1);
            const u8* c = index < l.paletteCount ? palette + 4 * size_t(index) : kColorZero;
            at[0] = 0;
            std::memcpy(at + 1, c + 1, 3);
        }
    }
    if (info) *info = image;
    return true;
}

}  // namespace UIconFile
