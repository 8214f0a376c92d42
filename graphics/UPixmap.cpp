/*
 * Moves pixels between buffers of 1 to 32 bits per pixel, and draws lines, rectangles, polygons
 * and flood fills into them or through callbacks. CopyPixels and CopyPixelsKeyed trim their
 * rectangle with ClipCopy, store it as a CopyJob and, unless a plain row move will do, let Convert
 * pick a reader, skip test, value map and writer for RunRows. Colour tables become lookup arrays
 * before the rows are walked, and direct colour reaches an indexed target through a 5-5-5 inverse
 * map. The exported row kernels do no clipping, so their callers must pass rectangles that already
 * fit. No state is kept between calls.
 */
#include "graphics/UPixmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <type_traits>
#include <vector>

#include "core/UArray.h"
#include "core/UError.h"
#include "core/UMath.h"
#include "core/URect.h"
#include "core/UMemory.h"

namespace {
constexpr u32 kTag = ModuleTag("PX");

using i128 = __int128;

// C++ division truncates toward zero, so an inexact negative quotient is one too high for a floor:
// -7 / 2 gives -3 and is lowered to -4.
i128 FloorDiv(i128 a, i128 b) {   // b > 0
    i128 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
// Only an inexact positive quotient needs raising: 7 / 2 gives 3 and becomes 4, while -7 / 2
// already truncates to -3, its ceiling.
i128 CeilDiv(i128 a, i128 b) {    // b > 0
    i128 q = a / b;
    return (a % b != 0 && a > 0) ? q + 1 : q;
}

// y must not be negative, because it is converted to an unsigned size. The conversion comes before
// the multiplication, so the byte offset is not cut to 32 bits.
u8* RowAt(u8* base, u32 rowBytes, i64 y) { return base + size_t(y) * rowBytes; }

// Bytes one row of the pixmap needs, 0 for an unknown depth.
u64 RowNeed(u32 depth, i64 width) {
    // Packed depths round up to whole bytes: 9 pixels at depth 1 need (9 + 7) / 8 = 2 bytes. The
    // width is 64-bit, so adding the rounding term cannot overflow even at the largest 32-bit
    // width.
    switch (depth) {
        case 1: return u64(width + 7) / 8;
        case 2: return u64(width + 3) / 4;
        case 4: return u64(width + 1) / 2;
        case 8: return u64(width);
        case 16: return u64(width) * 2;
        case 24: return u64(width) * 3;
        case 32: return u64(width) * 4;
        default: return 0;
    }
}

// The layout part of IsValid: enough for kernels never to step outside the buffer.
bool LayoutOk(const SPixmap* pm) {
    if (!pm || !pm->pixels || pm->width < 0 || pm->height < 0) return false;
    u64 need = RowNeed(pm->depth, pm->width);
    if (need == 0 && pm->width > 0) return false;
    // A zero width also gives a need of 0, which would hide an unknown depth. Asking again with 8
    // pixels tells the two cases apart, so an empty pixmap of a known depth still passes.
    if (need == 0 && RowNeed(pm->depth, 8) == 0) return false;
    return pm->rowBytes >= need;
}

// A block from the counted allocator, freed on every path out of the scope.
struct Block {
    void* p = nullptr;
    explicit Block(u32 size) : p(UMemory::Alloc(size)) {}
    ~Block() { UMemory::FreeBlock(&p); }
    // A copy would hold the same pointer and free the block a second time, so copying is disabled.
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    u8* bytes() { return static_cast<u8*>(p); }
};

// ----- pixel access by depth ---------------------------------------------------------------

template <u32 D>
inline u32 ReadIndex(const u8* row, i64 x) {
    // The leftmost pixel sits in the highest bits of its byte. At depth 1, x = 10 is byte 1 with
    // shift 7 - 2 = 5; at depth 4, an even x takes the upper half.
    if constexpr (D == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1;
    else if constexpr (D == 2) return (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
    else if constexpr (D == 4) return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    else return row[x];
}

template <u32 D>
inline void WriteIndex(u8* row, i64 x, u32 v) {
    // The packed depths share a byte between pixels, so the byte is read, this pixel's bits are
    // replaced and the neighbours are put back. The value is masked to the depth, so an oversized
    // one cannot spill over. At depth 2, x = 5 is byte 1 with shift 6 - 2 = 4.
    if constexpr (D == 1) {
        u8 mask = u8(0x80 >> (x & 7));
        row[x >> 3] = (v & 1) ? u8(row[x >> 3] | mask) : u8(row[x >> 3] & ~mask);
    } else if constexpr (D == 2) {
        int shift = 6 - 2 * int(x & 3);
        row[x >> 2] = u8((row[x >> 2] & ~(3 << shift)) | ((v & 3) << shift));
    } else if constexpr (D == 4) {
        int shift = (x & 1) ? 0 : 4;
        row[x >> 1] = u8((row[x >> 1] & ~(15 << shift)) | ((v & 15) << shift));
    } else {
        row[x] = u8(v);
    }
}

// The copy through memcpy allows a row that starts at an odd address, where a direct 16-bit load
// would be undefined. The value keeps the byte order of the machine.
inline u32 Read16(const u8* row, i64 x) {
    u16 v;
    std::memcpy(&v, row + 2 * x, 2);
    return v;
}
inline void Write16(u8* row, i64 x, u32 v) {
    u16 w = u16(v);
    std::memcpy(row + 2 * x, &w, 2);
}
// The three bytes lie in memory as red, green, blue, whatever the byte order of the machine, so
// they are taken one at a time; Write24 mirrors this.
inline u32 Read24(const u8* row, i64 x) {
    const u8* p = row + 3 * x;
    return UColor::Make(p[0], p[1], p[2]);
}
inline void Write24(u8* row, i64 x, u32 c) {
    u8* p = row + 3 * x;
    p[0] = UColor::Red(c);
    p[1] = UColor::Green(c);
    p[2] = UColor::Blue(c);
}
inline u32 Read32(const u8* row, i64 x) {
    u32 v;
    std::memcpy(&v, row + 4 * x, 4);
    return v;
}
inline void Write32(u8* row, i64 x, u32 v) { std::memcpy(row + 4 * x, &v, 4); }

// Raw value of any depth (24 bits: the packed colour).
u32 ReadValue(const SPixmap* pm, i64 x, i64 y) {
    // Coordinates are not checked here. The callers reject anything outside the pixmap first.
    const u8* row = RowAt(pm->pixels, pm->rowBytes, y);
    switch (pm->depth) {
        case 1: return ReadIndex<1>(row, x);
        case 2: return ReadIndex<2>(row, x);
        case 4: return ReadIndex<4>(row, x);
        case 8: return ReadIndex<8>(row, x);
        case 16: return Read16(row, x);
        case 24: return Read24(row, x);
        case 32: return Read32(row, x);
        default: return 0;
    }
}

// Bits that do not fit the depth are dropped by the writer: depth 1 keeps only the lowest bit and
// depth 16 the low 16 bits. As with ReadValue, the caller keeps x and y inside.
void WriteValue(SPixmap* pm, i64 x, i64 y, u32 v) {
    u8* row = RowAt(pm->pixels, pm->rowBytes, y);
    switch (pm->depth) {
        case 1: WriteIndex<1>(row, x, v); break;
        case 2: WriteIndex<2>(row, x, v); break;
        case 4: WriteIndex<4>(row, x, v); break;
        case 8: WriteIndex<8>(row, x, v); break;
        case 16: Write16(row, x, v); break;
        case 24: Write24(row, x, v); break;
        case 32: Write32(row, x, v); break;
        default: break;
    }
}

// Expanded five-bit channels already shifted into their byte of an SColor.
struct Expand555 {
    u32 r[32], g[32], b[32];
    // Being constexpr, the tables can be worked out during compilation. Expanding a pixel then
    // costs three lookups and two ORs.
    constexpr Expand555() : r(), g(), b() {
        for (u32 c = 0; c < 32; ++c) {
            u8 e = UColor::Expand5(c);
            r[c] = UColor::Make(e, 0, 0);
            g[c] = UColor::Make(0, e, 0);
            b[c] = UColor::Make(0, 0, e);
        }
    }
    // Bit 15 plays no part in the result: 0x7C00 and 0xFC00 both select entry 31 of the first
    // table and entry 0 of the other two.
    u32 operator()(u32 v) const { return r[(v >> 10) & 31] | g[(v >> 5) & 31] | b[v & 31]; }
};
constexpr Expand555 kExpand555;

// ----- the row walker shared by every kernel -----------------------------------------------

template <class Read, class Skip, class Map, class Write>
void RunRows(u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB, i32 srcX, i32 w, i32 h, Read read,
             Skip skip, Map map, Write write) {
    // The two buffers advance by their own strides, so their depths and paddings may differ. A
    // zero or negative width or height leaves the loops without touching memory.
    for (i32 y = 0; y < h; ++y, dst += dstRB, src += srcRB) {
        for (i32 i = 0; i < w; ++i) {
            // The skip test sees the value as the reader delivers it, before mapping. A key must
            // therefore be given in source form, and a skipped pixel keeps what the destination
            // already held.
            u32 v = read(src, i64(srcX) + i);
            if (skip(v)) continue;
            write(dst, i64(dstX) + i, map(v));
        }
    }
}

// Since the answer is a constant, the compiler can drop the test from the loops of unkeyed copies.
constexpr auto kNoSkip = [](u32) { return false; };
constexpr auto kSame = [](u32 v) { return v; };

template <u32 D>
constexpr auto kReadIndex = [](const u8* row, i64 x) { return ReadIndex<D>(row, x); };
template <u32 D>
constexpr auto kWriteIndex = [](u8* row, i64 x, u32 v) { WriteIndex<D>(row, x, v); };
constexpr auto kRead16 = [](const u8* row, i64 x) { return Read16(row, x); };
constexpr auto kRead24 = [](const u8* row, i64 x) { return Read24(row, x); };
constexpr auto kRead32 = [](const u8* row, i64 x) { return Read32(row, x); };
// Reversal happens inside the reader or the writer, so the skip tests and value maps in between
// see one channel order only.
constexpr auto kRead32R = [](const u8* row, i64 x) { return UColor::Reversed(Read32(row, x)); };
constexpr auto kWrite16 = [](u8* row, i64 x, u32 v) { Write16(row, x, v); };
constexpr auto kWrite24 = [](u8* row, i64 x, u32 v) { Write24(row, x, v); };
constexpr auto kWrite32 = [](u8* row, i64 x, u32 v) { Write32(row, x, v); };
constexpr auto kWrite32R = [](u8* row, i64 x, u32 v) { Write32(row, x, UColor::Reversed(v)); };

// Turns a run-time depth into a compile-time one. The callback receives an integral_constant and
// can use its type's value as a template argument, so the depth is chosen once per job and not per
// pixel. Any other depth calls nothing.
template <class F>
void ForIndexDepth(u32 depth, F&& f) {
    switch (depth) {
        case 1: f(std::integral_constant<u32, 1>{}); break;
        case 2: f(std::integral_constant<u32, 2>{}); break;
        case 4: f(std::integral_constant<u32, 4>{}); break;
        case 8: f(std::integral_constant<u32, 8>{}); break;
        default: break;
    }
}

bool IsIndexDepth(u32 d) { return d == 1 || d == 2 || d == 4 || d == 8; }

// The colour table padded with colour 0 to 256 entries.
void PadTable(const SColor* colors, u32 count, SColor out[256]) {
    // A null table counts as empty. With 256 entries filled, a lookup by any byte value stays
    // inside the array, however few colours the pixmap has.
    u32 n = colors ? std::min<u32>(count, 256) : 0;
    for (u32 i = 0; i < 256; ++i) out[i] = i < n ? colors[i] : 0;
}

// Source index -> nearest destination index; missing entries as the depth rule says.
void BuildTranslation(u32 srcDepth, const SColor* srcColors, u32 srcCount, u32 dstDepth,
                      const SColor* dstColors, u32 dstCount, u8 out[256]) {
    // A 1-bit target can only hold index 0 or 1, so only its first two colours may compete; a
    // later match would not fit the pixel.
    u32 dstN = dstColors ? std::min<u32>(dstCount, dstDepth == 1 ? 2 : 256) : 0;
    u32 srcN = srcColors ? std::min<u32>(srcCount, 256) : 0;
    // Indexes a source of this depth cannot contain are set to 0, so the whole array is defined.
    // Depth 2 has 4 real entries, while depth 8 has 256 and leaves none over.
    u32 entries = 1u << srcDepth;
    for (u32 i = 0; i < 256; ++i) {
        if (i >= entries) {
            out[i] = 0;
        } else if (srcDepth <= 2) {
            // At depths 1 and 2 an index without a colour is treated as colour 0 and matched like
            // any other. With 3 colours at depth 2, index 3 gets the target entry nearest to 0.
            out[i] = u8(UPixmap::FindNearestColor(dstColors, dstN, i < srcN ? srcColors[i] : 0, 0));
        } else {
            // At depths 4 and 8 an index beyond the table goes straight to target index 0, without
            // a search.
            out[i] = i < srcN ? u8(UPixmap::FindNearestColor(dstColors, dstN, srcColors[i], 0)) : 0;
        }
    }
}

// Two empty or null tables count as equal, and entries past 256 are ignored because no 8-bit index
// reaches them.
bool SameTables(const SColor* a, u32 na, const SColor* b, u32 nb) {
    na = a ? std::min<u32>(na, 256) : 0;
    nb = b ? std::min<u32>(nb, 256) : 0;
    if (na != nb) return false;
    // The zero test comes first, so memcmp is never handed a null table.
    return na == 0 || std::memcmp(a, b, na * sizeof(SColor)) == 0;
}

// The index a key names in an indexed source, or -1 when none (then nothing is skipped).
i32 KeyIndex(SColor key, u32 depth, const SColor* colors, u32 count) {
    // Bit 0 decides how a key is read. When it is set, the top byte is the index itself:
    // 0x01000001 names index 1. Otherwise the key is a colour to look up. An index too large for
    // the depth matches no pixel, so everything is copied.
    if (key & 1) return i32(key >> 24);
    u32 n = colors ? std::min<u32>(count, 1u << depth) : 0;
    if (depth <= 2) {
        // The first match wins here, and indexes past the table count as colour 0, in step with
        // BuildTranslation. A key of 0 can thus name an index that has no entry.
        for (u32 i = 0; i < (1u << depth); ++i)
            if ((i < n ? colors[i] : 0) == key) return i32(i);
        return -1;
    }
    // At depths 4 and 8 the search runs backward, so the last of several equal colours is the key.
    // The test happens before the decrement, which ends the unsigned count properly at 0 and skips
    // an empty table.
    for (u32 i = n; i-- > 0;)
        if (colors[i] == key) return i32(i);
    return -1;
}

u32 IndexLimit(u32 depth) { return depth >= 8 ? 256 : (1u << depth); }

// ----- one converted copy from any supported source into any supported destination ----------

struct CopyJob {
    // Points at the start of the first row, not at the first pixel. The x offsets stay separate
    // because below 8 bits a pixel may begin in the middle of a byte.
    u8* dst;
    u32 dstRB;
    i32 dstX;
    const u8* src;
    u32 srcRB;
    i32 srcX;
    i32 w, h;
};

template <class Read, class Skip, class Map, class Write>
void Run(const CopyJob& j, Read read, Skip skip, Map map, Write write) {
    RunRows(j.dst, j.dstRB, j.dstX, j.src, j.srcRB, j.srcX, j.w, j.h, read, skip, map, write);
}

// Writes into a 32-bit destination, honouring its reversed flag.
template <class Read, class Skip, class Map>
void RunTo32(const CopyJob& j, bool dstReversed, Read read, Skip skip, Map map) {
    // The flag is examined once per job and selects the writer type, which keeps the decision out
    // of the pixel loop.
    if (dstReversed) Run(j, read, skip, map, kWrite32R);
    else Run(j, read, skip, map, kWrite32);
}

// Indexed source into 8, 16 or 32 bits (and 1 bit for an 8-bit source).
template <u32 S, class Skip>
void IndexedSource(const CopyJob& j, const SPixmap* dstPm, const SPixmap* srcPm, Skip skip, bool keyed) {
    // Each case prepares a table indexed by the source value, so a pixel costs one lookup however
    // costly the colour match was. Target depths that are not listed leave the destination
    // unchanged.
    switch (dstPm->depth) {
        case 32: {
            SColor lut[256];
            PadTable(srcPm->colors, srcPm->colorCount, lut);
            RunTo32(j, dstPm->flags & kPixmapReversed, kReadIndex<S>, skip, [&](u32 v) { return lut[v]; });
            break;
        }
        case 16: {
            SColor pad[256];
            PadTable(srcPm->colors, srcPm->colorCount, pad);
            u16 lut[256];
            // Reducing the 256 table entries once replaces a reduction for every pixel.
            for (u32 i = 0; i < 256; ++i) lut[i] = UColor::To555(pad[i]);
            Run(j, kReadIndex<S>, skip, [&](u32 v) { return u32(lut[v]); }, kWrite16);
            break;
        }
        case 8: {
            // With equal tables the indexes are copied as they are. That saves the matching and
            // also keeps duplicates apart: if entries 3 and 7 hold the same colour, a translation
            // would turn 7 into 3.
            if (S == 8 && SameTables(srcPm->colors, srcPm->colorCount, dstPm->colors, dstPm->colorCount)) {
                Run(j, kReadIndex<S>, skip, kSame, kWriteIndex<8>);
                break;
            }
            u8 trans[256];
            BuildTranslation(S, srcPm->colors, srcPm->colorCount, 8, dstPm->colors, dstPm->colorCount, trans);
            Run(j, kReadIndex<S>, skip, [&](u32 v) { return u32(trans[v]); }, kWriteIndex<8>);
            break;
        }
        case 1: {
            // Only an unkeyed 8-bit source is converted to 1 bit; other combinations leave the
            // target as it was.
            if (S != 8 || keyed) break;
            u8 trans[256];
            BuildTranslation(S, srcPm->colors, srcPm->colorCount, 1, dstPm->colors, dstPm->colorCount, trans);
            Run(j, kReadIndex<S>, skip, [&](u32 v) { return u32(trans[v]); }, kWriteIndex<1>);
            break;
        }
        default: break;
    }
}

template <class Read, class Skip>
void ToIndexedThroughMap(const CopyJob& j, const SPixmap* dstPm, Read read, Skip skip, u32 mask15) {
    // Building the map visits 32768 cells for each colour, so it is done once per job, before any
    // row is read.
    Block map(UPixmap::kInverseMapSize);
    // The colour count is capped to what the target depth can index, so each map entry fits the
    // pixel it is written to.
    UPixmap::BuildInverseColorMap(dstPm->colors, std::min(dstPm->colorCount, IndexLimit(dstPm->depth)),
                                  map.bytes());
    const u8* m = map.bytes();
    ForIndexDepth(dstPm->depth, [&](auto D) {
        // The mask removes bit 15 of a 16-bit pixel. Without it the index could pass 0x7FFF, the
        // last cell BuildInverseColorMap fills.
        Run(j, read, skip, [&](u32 v) { return u32(m[v & mask15]); }, kWriteIndex<decltype(D)::value>);
    });
}

// The conversion of one clipped job; keyed when key is given.
void Convert(const CopyJob& j, SPixmap* dstPm, const SPixmap* srcPm, const SColor* key) {
    // Neither the layout nor the rectangle is checked from here on; the job must already lie
    // inside both buffers. The headers supply only depth, flags and colours, which is why the row
    // kernels can pass ones without pixels.
    const u32 sd = srcPm->depth, dd = dstPm->depth;
    if (IsIndexDepth(sd)) {
        i32 ki = key ? KeyIndex(*key, sd, srcPm->colors, srcPm->colorCount) : -1;
        auto skip = [ki](u32 v) { return i32(v) == ki; };
        ForIndexDepth(sd, [&](auto S) {
            // A key that names no index leaves ki at -1 and nothing is skipped. The job still
            // counts as keyed, though, because IndexedSource treats a 1-bit target differently
            // when a key was given.
            if (ki < 0) IndexedSource<decltype(S)::value>(j, dstPm, srcPm, kNoSkip, key != nullptr);
            else IndexedSource<decltype(S)::value>(j, dstPm, srcPm, skip, true);
        });
        return;
    }
    if (sd == 16) {
        u32 k = key ? UColor::To555(*key) : 0;
        auto skip = [k](u32 v) { return v == k; };
        // The two tests differ only in bit 15. With k = 0x1234, a pixel of 0x9234 matches skip15
        // but not skip. The copy to 8 bits uses skip15, as its map lookup ignores that bit too.
        auto skip15 = [k](u32 v) { return (v & 0x7FFF) == k; };
        switch (dd) {
            case 32:
                if (key) RunTo32(j, dstPm->flags & kPixmapReversed, kRead16, skip, kExpand555);
                else RunTo32(j, dstPm->flags & kPixmapReversed, kRead16, kNoSkip, kExpand555);
                break;
            case 16:
                // Without a key the values need no change, so whole rows are moved; memmove also
                // copes with source and target overlapping within a row.
                if (key) Run(j, kRead16, skip, kSame, kWrite16);
                else
                    for (i32 y = 0; y < j.h; ++y)
                        std::memmove(j.dst + size_t(y) * j.dstRB + 2 * size_t(j.dstX),
                                     j.src + size_t(y) * j.srcRB + 2 * size_t(j.srcX), size_t(j.w) * 2);
                break;
            case 8:
                if (key) ToIndexedThroughMap(j, dstPm, kRead16, skip15, 0x7FFF);
                else ToIndexedThroughMap(j, dstPm, kRead16, kNoSkip, 0x7FFF);
                break;
            default: break;
        }
        return;
    }
    if (sd == 24 || sd == 32) {
        const bool rev = sd == 32 && (srcPm->flags & kPixmapReversed);
        // Takes the reader as a parameter, so one switch over the target depth serves 24-bit,
        // plain 32-bit and reversed 32-bit sources, each compiled with its reader built in.
        auto body = [&](auto read) {
            u32 k = key ? *key : 0;
            // The whole 32-bit value has to equal the key, top byte included. For a reversed
            // source the comparison comes after the channels are swapped back.
            auto skip = [k](u32 v) { return v == k; };
            auto to555 = [](u32 v) { return u32(UColor::To555(v)); };
            switch (dd) {
                case 32:
                    if (key) RunTo32(j, dstPm->flags & kPixmapReversed, read, skip, kSame);
                    else RunTo32(j, dstPm->flags & kPixmapReversed, read, kNoSkip, kSame);
                    break;
                case 24:
                    if (!key) Run(j, read, kNoSkip, kSame, kWrite24);
                    break;
                case 16:
                    if (key) Run(j, read, skip, to555, kWrite16);
                    else Run(j, read, kNoSkip, to555, kWrite16);
                    break;
                case 1: case 2: case 4: case 8: {
                    auto read555 = [read](const u8* row, i64 x) { return read(row, x); };
                    Block map(UPixmap::kInverseMapSize);
                    UPixmap::BuildInverseColorMap(dstPm->colors,
                                                  std::min(dstPm->colorCount, IndexLimit(dd)), map.bytes());
                    const u8* m = map.bytes();
                    // The reduction to 15 bits takes place only here, after the skip test, so a
                    // key is still compared with the full colour and near shades are not skipped
                    // with it.
                    auto idx = [m](u32 v) { return u32(m[UColor::To555(v)]); };
                    ForIndexDepth(dd, [&](auto D) {
                        if (key) Run(j, read555, skip, idx, kWriteIndex<decltype(D)::value>);
                        else Run(j, read555, kNoSkip, idx, kWriteIndex<decltype(D)::value>);
                    });
                    break;
                }
                default: break;
            }
        };
        if (sd == 24) body(kRead24);
        else if (rev) body(kRead32R);
        else body(kRead32);
    }
}

// Shared entry of the plain and keyed copies. It returns false when there is nothing to do, and
// fills the job only once the clipped rectangle is known to be non-empty.
bool ClipJob(SPixmap* dst, const SPoint* dstPt, const SPixmap* src, const SPoint* srcPt, i32 width,
             i32 height, const SRect* clip, CopyJob* job, SPoint* dOut, SPoint* sOut) {
    // A missing pixmap is a caller error and throws, while an unusable layout or an empty
    // intersection merely ends the copy.
    if (!dst || !src) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (!LayoutOk(dst) || !LayoutOk(src)) return false;
    SRect db{0, 0, dst->width, dst->height}, sb{0, 0, src->width, src->height};
    SPoint d = dstPt ? *dstPt : SPoint{0, 0}, s = srcPt ? *srcPt : SPoint{0, 0};
    // Width and height are local copies that ClipCopy shrinks in place, and d and s are moved to
    // the first visible pixel. A null point has already become the origin.
    if (!UPixmap::ClipCopy(&db, &sb, nullptr, clip, &d, &s, nullptr, &width, &height)) return false;
    // Row addresses are formed only after clipping, because the y values may be negative before it
    // and RowAt takes them as unsigned.
    job->dst = RowAt(dst->pixels, dst->rowBytes, d.y);
    job->dstRB = dst->rowBytes;
    job->dstX = d.x;
    job->src = RowAt(src->pixels, src->rowBytes, s.y);
    job->srcRB = src->rowBytes;
    job->srcX = s.x;
    job->w = width;
    job->h = height;
    if (dOut) *dOut = d;
    if (sOut) *sOut = s;
    return true;
}

// A job over raw rows for the exported kernels.
CopyJob MakeJob(u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB, i32 srcX, i32 w, i32 h) {
    return CopyJob{dst, dstRB, dstX, src, srcRB, srcX, w, h};
}

// Carries just what Convert reads: depth, flags and colours. The pixels and the size stay zero, as
// the job holds the addresses. The const_cast lets a read-only table fit the field; Convert does
// not write to it.
SPixmap IndexedHeader(u32 depth, const SColor* colors, u32 count) {
    SPixmap pm{};
    pm.depth = depth;
    pm.colors = const_cast<SColor*>(colors);
    pm.colorCount = count;
    return pm;
}

SPixmap DirectHeader(u32 depth, u32 flags = 0) {
    SPixmap pm{};
    pm.depth = depth;
    pm.flags = flags;
    return pm;
}

}  // namespace

namespace UPixmap {

// ----- conversion ------------------------------------------------------------------------------

void CopyPixels(SPixmap* dst, const SPoint* dstPt, const SPixmap* src, const SPoint* srcPt, i32 width,
                i32 height, const SRect* clip) {
    CopyJob j;
    if (!ClipJob(dst, dstPt, src, srcPt, width, height, clip, &j, nullptr, nullptr)) return;
    // When both sides use the same channel order no value changes, and CopyRows32To32 can be used,
    // which orders its rows so that a move within one buffer comes out right.
    if (src->depth == 32 && dst->depth == 32 &&
        (src->flags & kPixmapReversed) == (dst->flags & kPixmapReversed)) {
        CopyRows32To32(j.dst, j.dstRB, j.dstX, j.src, j.srcRB, j.srcX, j.w, j.h);
        return;
    }
    Convert(j, dst, src, nullptr);
}

void CopyPixelsKeyed(SPixmap* dst, const SPoint* dstPt, const SPixmap* src, const SPoint* srcPt, i32 width,
                     i32 height, SColor key, const SRect* clip) {
    CopyJob j;
    if (!ClipJob(dst, dstPt, src, srcPt, width, height, clip, &j, nullptr, nullptr)) return;
    // A keyed copy into a packed target is refused with an error for indexed, 16-bit and 32-bit
    // sources, while a 24-bit source returns quietly. The check follows the clipping, so a copy
    // that is clipped away never throws.
    if (dst->depth == 1 || dst->depth == 2 || dst->depth == 4) {
        if (IsIndexDepth(src->depth) || src->depth == 16 || src->depth == 32)
            UError::ThrowAt(ErrCode::Unimplemented, kTag, __LINE__);
        return;
    }
    Convert(j, dst, src, &key);
}

void CopyPixelsMasked(SPixmap* dst, const SPoint* dstPt, const SPixmap* src, const SPoint* srcPt,
                      const SPixmap* mask, const SPoint* maskPt, i32 width, i32 height, const SRect* clip) {
    if (!dst || !src || !mask) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (!LayoutOk(dst) || !LayoutOk(src) || !LayoutOk(mask) || mask->depth != 1) return;
    SRect db{0, 0, dst->width, dst->height}, sb{0, 0, src->width, src->height},
        mb{0, 0, mask->width, mask->height};
    SPoint d = dstPt ? *dstPt : SPoint{0, 0}, s = srcPt ? *srcPt : SPoint{0, 0},
           m = maskPt ? *maskPt : SPoint{0, 0};
    // The mask takes part in the clipping and its start point moves along with the others, so each
    // mask bit stays paired with its pixel. Only a 1-bit mask gets this far.
    if (!ClipCopy(&db, &sb, &mb, clip, &d, &s, &m, &width, &height)) return;
    // Only 32-bit to 32-bit copies are carried out; other pairs leave the destination alone.
    if (src->depth != 32 || dst->depth != 32) return;
    for (i32 y = 0; y < height; ++y) {
        u8* dr = RowAt(dst->pixels, dst->rowBytes, i64(d.y) + y);
        const u8* sr = RowAt(src->pixels, src->rowBytes, i64(s.y) + y);
        const u8* mr = RowAt(mask->pixels, mask->rowBytes, i64(m.y) + y);
        // A set mask bit copies the pixel and a clear one leaves the destination as it is.
        for (i32 i = 0; i < width; ++i)
            if (ReadIndex<1>(mr, i64(m.x) + i)) Write32(dr, i64(d.x) + i, Read32(sr, i64(s.x) + i));
    }
}

// S is pasted into the function name and also used as a template argument, so it must be a plain
// literal. The padded table is rebuilt on every call, which makes one call for many rows cheaper
// than one per row.
#define ZQW_INDEXED_TO32(S)                                                                            \
    void CopyRows##S##To32(u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB, i32 srcX, i32 w,    \
                           i32 h, const SColor* srcColors, u32 srcCount) {                             \
        SColor lut[256];                                                                               \
        PadTable(srcColors, srcCount, lut);                                                            \
        RunRows(dst, dstRB, dstX, src, srcRB, srcX, w, h, kReadIndex<S>, kNoSkip,                      \
                [&](u32 v) { return lut[v]; }, kWrite32);                                              \
    }
ZQW_INDEXED_TO32(1)
ZQW_INDEXED_TO32(2)
ZQW_INDEXED_TO32(4)
ZQW_INDEXED_TO32(8)
#undef ZQW_INDEXED_TO32

void CopyRows16To32(u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB, i32 srcX, i32 w, i32 h) {
    // Gives the same result as RunRows with kRead16 and kExpand555, but finds the start of each
    // row once, outside the pixel loop. The memcpy calls permit unaligned rows.
    for (i32 y = 0; y < h; ++y, dst += dstRB, src += srcRB) {
        u8* d = dst + 4 * size_t(dstX);
        const u8* s = src + 2 * size_t(srcX);
        for (i32 i = 0; i < w; ++i) {
            u16 v;
            std::memcpy(&v, s + 2 * size_t(i), 2);
            u32 c = kExpand555(v);
            std::memcpy(d + 4 * size_t(i), &c, 4);
        }
    }
}

void CopyRows24To32(u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB, i32 srcX, i32 w, i32 h) {
    RunRows(dst, dstRB, dstX, src, srcRB, srcX, w, h, kRead24, kNoSkip, kSame, kWrite32);
}

void CopyRows32To32(u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB, i32 srcX, i32 w, i32 h) {
    // The sizes below are unsigned, so a negative width would turn into a huge length and h - 1
    // would wrap for an empty height.
    if (w <= 0 || h <= 0) return;
    u8* d0 = dst + 4 * size_t(dstX);
    const u8* s0 = src + 4 * size_t(srcX);
    const size_t rowLen = 4 * size_t(w);
    // Rows go last to first when the destination starts after an overlapping source, so that a
    // move within one buffer equals a copy through a temporary one.
    uptr dBegin = uptr(d0), sBegin = uptr(s0);
    // The range ends with the used part of the last row, not with its padding: 3 rows of 40 bytes
    // at a stride of 100 end at 2 * 100 + 40 = 240.
    uptr dEnd = dBegin + size_t(h - 1) * dstRB + rowLen, sEnd = sBegin + size_t(h - 1) * srcRB + rowLen;
    bool backward = dBegin > sBegin && dBegin < sEnd && sBegin < dEnd;
    // Whole rows back to back on both sides are one block: one move, overlap or not.
    if (dstRB == srcRB && rowLen == dstRB) {
        std::memmove(d0, s0, rowLen * size_t(h));
        return;
    }
    // Moving rows 0 to 2 down by one writes row 3 from row 2 first. Starting at the top would
    // overwrite row 1 before it had been read for row 2.
    if (backward) {
        for (i32 y = h; y-- > 0;) std::memmove(d0 + size_t(y) * dstRB, s0 + size_t(y) * srcRB, rowLen);
    } else {
        for (i32 y = 0; y < h; ++y) std::memmove(d0 + size_t(y) * dstRB, s0 + size_t(y) * srcRB, rowLen);
    }
}

// Only the reader swaps the channels; the writer stores the result as it is, since a second swap
// would undo the first.
void CopyRows32To32Reversed(u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB, i32 srcX, i32 w, i32 h) {
    RunRows(dst, dstRB, dstX, src, srcRB, srcX, w, h, kRead32R, kNoSkip, kSame, kWrite32);
}

void CopyRows32To16(u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB, i32 srcX, i32 w, i32 h) {
    for (i32 y = 0; y < h; ++y, dst += dstRB, src += srcRB) {
        u8* d = dst + 2 * size_t(dstX);
        const u8* s = src + 4 * size_t(srcX);
        for (i32 i = 0; i < w; ++i) {
            u32 c;
            std::memcpy(&c, s + 4 * size_t(i), 4);
            u16 v = UColor::To555(c);
            std::memcpy(d + 2 * size_t(i), &v, 2);
        }
    }
}

// Just red, green and blue are stored; the 24-bit layout has no room for a fourth byte.
void CopyRows32To24(u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB, i32 srcX, i32 w, i32 h) {
    RunRows(dst, dstRB, dstX, src, srcRB, srcX, w, h, kRead32, kNoSkip, kSame, kWrite24);
}

// Goes through Convert, which builds the inverse map again on each call. Passing all rows together
// is therefore far cheaper than calling once per row. A depth that is not indexed writes nothing.
void CopyRows32ToIndexed(u32 dstDepth, u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB, i32 srcX,
                         i32 w, i32 h, const SColor* dstColors, u32 dstCount) {
    if (!IsIndexDepth(dstDepth)) return;
    SPixmap dpm = IndexedHeader(dstDepth, dstColors, dstCount);
    SPixmap spm = DirectHeader(32);
    Convert(MakeJob(dst, dstRB, dstX, src, srcRB, srcX, w, h), &dpm, &spm, nullptr);
}

// The key follows the rules of KeyIndex: a colour from the source table, or an index in the top
// byte when bit 0 is set. Pixels of that index keep the old target value.
void CopyRowsKeyed1To8(SColor key, u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB, i32 srcX, i32 w,
                       i32 h, const SColor* dstColors, u32 dstCount, const SColor* srcColors, u32 srcCount) {
    SPixmap dpm = IndexedHeader(8, dstColors, dstCount);
    SPixmap spm = IndexedHeader(1, srcColors, srcCount);
    Convert(MakeJob(dst, dstRB, dstX, src, srcRB, srcX, w, h), &dpm, &spm, &key);
}

void CopyRowsKeyed1To16(SColor key, u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB, i32 srcX, i32 w,
                        i32 h, const SColor* srcColors, u32 srcCount) {
    SPixmap dpm = DirectHeader(16);
    SPixmap spm = IndexedHeader(1, srcColors, srcCount);
    Convert(MakeJob(dst, dstRB, dstX, src, srcRB, srcX, w, h), &dpm, &spm, &key);
}

void CopyRowsKeyed1To32(SColor key, u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB, i32 srcX, i32 w,
                        i32 h, const SColor* srcColors, u32 srcCount) {
    SPixmap dpm = DirectHeader(32);
    SPixmap spm = IndexedHeader(1, srcColors, srcCount);
    Convert(MakeJob(dst, dstRB, dstX, src, srcRB, srcX, w, h), &dpm, &spm, &key);
}

// Neither the pixmap nor the rectangle is checked, so src must be valid and srcX, srcY, w and h
// must lie within it.
void CopyRowsKeyedTo32(SColor key, const SPixmap* src, u8* dst, u32 dstRB, i32 dstX, i32 srcX, i32 srcY,
                       i32 w, i32 h) {
    SPixmap dpm = DirectHeader(32);
    Convert(MakeJob(dst, dstRB, dstX, RowAt(src->pixels, src->rowBytes, srcY), src->rowBytes, srcX, w, h), &dpm,
            src, &key);
}

void CopyRowsTo32(const SPixmap* src, u8* dst, u32 dstRB, i32 dstX, i32 srcX, i32 srcY, i32 w, i32 h) {
    const u8* s = RowAt(src->pixels, src->rowBytes, srcY);
    // Plain 32-bit and 16-bit sources have direct kernels. The rest, reversed 32-bit included,
    // goes through Convert with a header that has no flags, so the output is in the unreversed
    // order in each case.
    if (src->depth == 32 && !(src->flags & kPixmapReversed)) {
        CopyRows32To32(dst, dstRB, dstX, s, src->rowBytes, srcX, w, h);
    } else if (src->depth == 16) {
        CopyRows16To32(dst, dstRB, dstX, s, src->rowBytes, srcX, w, h);
    } else {
        SPixmap dpm = DirectHeader(32);
        Convert(MakeJob(dst, dstRB, dstX, s, src->rowBytes, srcX, w, h), &dpm, src, nullptr);
    }
}

// ----- raster primitives -----------------------------------------------------------------------

bool IsValid(const SPixmap* pm) {
    if (!LayoutOk(pm)) return false;
    // Stricter than LayoutOk: an indexed pixmap also needs a non-zero colour count, because its
    // pixels mean nothing without a table.
    return pm->depth > 8 || pm->colorCount != 0;
}

bool ClipCopy(const SRect* dstBounds, const SRect* srcBounds, const SRect* maskBounds, const SRect* clip,
              SPoint* dstPt, SPoint* srcPt, SPoint* maskPt, i32* width, i32* height) {
    if (!dstBounds || !srcBounds || !dstPt || !srcPt || !width || !height) return false;
    // These offsets carry source coordinates into destination space. A copy from x = 3 to x = 10
    // has dX = 7, so source column 0 would appear at 7. The arithmetic is 64-bit because sums of
    // 32-bit coordinates and sizes can overflow.
    const i64 dX = i64(dstPt->x) - srcPt->x, dY = i64(dstPt->y) - srcPt->y;
    i64 L = std::max<i64>(dstPt->x, srcBounds->left + dX);
    i64 T = std::max<i64>(dstPt->y, srcBounds->top + dY);
    // A zero or negative width places R at or before L, so the test below reports an empty copy.
    i64 R = std::min<i64>(i64(dstPt->x) + *width, srcBounds->right + dX);
    i64 B = std::min<i64>(i64(dstPt->y) + *height, srcBounds->bottom + dY);
    if (L >= R || T >= B) return false;
    i64 mX = 0, mY = 0;
    // The mask limits the copy only when both its bounds and its point are given; with either
    // missing it is ignored.
    if (maskBounds && maskPt) {
        mX = i64(dstPt->x) - maskPt->x;
        mY = i64(dstPt->y) - maskPt->y;
        L = std::max<i64>(L, maskBounds->left + mX);
        T = std::max<i64>(T, maskBounds->top + mY);
        R = std::min<i64>(R, maskBounds->right + mX);
        B = std::min<i64>(B, maskBounds->bottom + mY);
        if (L >= R || T >= B) return false;
    }
    if (clip) {
        // The clip rectangle is relative to the top left of the destination bounds: a clip left of
        // 5 with bounds starting at 100 means column 105.
        L = std::max<i64>(L, i64(clip->left) + dstBounds->left);
        T = std::max<i64>(T, i64(clip->top) + dstBounds->top);
        R = std::min<i64>(R, i64(clip->right) + dstBounds->left);
        B = std::min<i64>(B, i64(clip->bottom) + dstBounds->top);
        if (L >= R || T >= B) return false;
    }
    L = std::max<i64>(L, dstBounds->left);
    T = std::max<i64>(T, dstBounds->top);
    R = std::min<i64>(R, dstBounds->right);
    B = std::min<i64>(B, dstBounds->bottom);
    if (L >= R || T >= B) return false;
    // Results are stored only after the last test, so a false return leaves the caller's points
    // and sizes as they were.
    dstPt->x = i32(L);
    dstPt->y = i32(T);
    // Subtracting the offset moves the source by the amount cut from the destination. Copying 10
    // columns from source 0 to destination -4 gives dX = -4 and L = 0, so the source starts at 0 +
    // 4 = 4 and 6 columns remain.
    srcPt->x = i32(L - dX);
    srcPt->y = i32(T - dY);
    if (maskBounds && maskPt) {
        maskPt->x = i32(L - mX);
        maskPt->y = i32(T - mY);
    }
    *width = i32(std::min<i64>(R - L, 0x7FFFFFFF));
    *height = i32(std::min<i64>(B - T, 0x7FFFFFFF));
    return true;
}

namespace {
// Fills n pixels of one row from x with a raw value (depths 1..32).
void FillRun(SPixmap* pm, i64 x, i64 y, i64 n, u32 value) {
    // Performs no bounds checks; the callers clip the run first. Depths without a case of their
    // own are written pixel by pixel through WriteValue.
    u8* row = RowAt(pm->pixels, pm->rowBytes, y);
    switch (pm->depth) {
        case 8: std::memset(row + x, u8(value), size_t(n)); break;
        case 16: {
            u16 v = u16(value);
            u8* p = row + 2 * x;
            for (i64 i = 0; i < n; ++i) std::memcpy(p + 2 * i, &v, 2);
            break;
        }
        case 32: FillWords(row + 4 * x, size_t(n), value); break;
        default:
            for (i64 i = 0; i < n; ++i) WriteValue(pm, x + i, y, value);
            break;
    }
}

bool ClampToPixmap(const SPixmap* pm, const SRect* r, SRect* out) {
    out->left = std::max(r->left, 0);
    out->top = std::max(r->top, 0);
    out->right = std::min(r->right, pm->width);
    out->bottom = std::min(r->bottom, pm->height);
    return !URect::IsEmpty(*out);
}
}  // namespace

void FillWords(u8* at, size_t count, u32 word) {
    // Whole-word stores are used only on a 4-byte boundary. The string instruction changes both
    // its address and count registers, hence the read-write operands, and the memory clobber tells
    // the compiler that the buffer has changed. A count of 0 stores nothing.
    if ((uptr(at) & 3) == 0) {
#if defined(__x86_64__)
        // The string store runs at the speed of memset on long rows; a plain loop reaches a quarter.
        asm volatile("rep stosl" : "+D"(at), "+c"(count) : "a"(word) : "memory");
#else
        std::fill_n(reinterpret_cast<u32*>(at), count, word);
#endif
        return;
    }
    // An unaligned start falls back to memcpy per word, which has no alignment requirement.
    for (size_t i = 0; i < count; ++i) std::memcpy(at + 4 * i, &word, 4);
}

void FillRect(SPixmap* pm, const SRect* rect, u32 value) {
    if (!rect || !LayoutOk(pm)) return;
    // This comes before the clipping, so depths 2 and 4 throw even for a rectangle that lies
    // entirely outside.
    if (pm->depth == 2 || pm->depth == 4) UError::ThrowAt(ErrCode::Unimplemented, kTag, __LINE__);
    if (pm->depth == 24) return;
    SRect r;
    if (!ClampToPixmap(pm, rect, &r)) return;
    // Any non-zero low byte means a set bit. Without this step a value of 2 would write 0, as the
    // 1-bit writer looks only at bit 0.
    if (pm->depth == 1) value = (value & 0xFF) ? 1 : 0;
    for (i32 y = r.top; y < r.bottom; ++y) FillRun(pm, r.left, y, i64(r.right) - r.left, value);
}

void FillAll(SPixmap* pm, u32 value) {
    if (!LayoutOk(pm) || pm->depth == 24) return;
    // Covers the full stride of every row, padding included, so the buffer can be filled as one
    // block instead of row by row.
    const size_t total = size_t(pm->rowBytes) * size_t(pm->height);
    u8 pattern[4];
    u32 unit = 1;
    switch (pm->depth) {
        case 1: pattern[0] = value ? 0xFF : 0; break;
        // The multiplication repeats the pixel through the byte: at depth 2 the value 2 gives 2 *
        // 0x55 = 0xAA, four pixels of binary 10. At depth 4 the factor 0x11 copies the value into
        // both halves.
        case 2: pattern[0] = u8((value & 3) * 0x55); break;
        case 4: pattern[0] = u8((value & 15) * 0x11); break;
        case 8: pattern[0] = u8(value); break;
        case 16: { u16 v = u16(value); std::memcpy(pattern, &v, 2); unit = 2; break; }
        default: std::memcpy(pattern, &value, 4); unit = 4; break;
    }
    if (unit == 1) {
        std::memset(pm->pixels, pattern[0], total);
        return;
    }
    if (unit == 4 && (uptr(pm->pixels) & 3) == 0) {
        // Full words go first, then the 0 to 3 bytes left over. A total of 10 takes two words, and
        // bytes 8 and 9 come from pattern[0] and pattern[1].
        std::fill_n(reinterpret_cast<u32*>(pm->pixels), total / 4, value);
        for (size_t i = total & ~size_t(3); i < total; ++i) pm->pixels[i] = pattern[i & 3];
        return;
    }
    for (size_t i = 0; i < total; ++i) pm->pixels[i] = pattern[i % unit];
}

void FrameRect(SPixmap* pm, const SRect* rect, u32 n, u32 value) {
    if (!rect || n == 0) return;
    const SRect& r = *rect;
    // The vertical lines leave out the top and bottom rows, which the horizontal ones have already
    // drawn.
    if (n == 1) {
        DrawHLine(pm, r.left, r.top, r.right, value);
        DrawHLine(pm, r.left, r.bottom - 1, r.right, value);
        DrawVLine(pm, r.left, r.top + 1, r.bottom - 1, value);
        DrawVLine(pm, r.right - 1, r.top + 1, r.bottom - 1, value);
        return;
    }
    const i32 w = i32(n);
    // Once opposite bands would meet, nothing is left inside and one fill does the job. For n = 5
    // a height of 10 is filled whole; for n = 4 the side bands still cover the 2 rows between.
    if (u32(r.bottom - r.top) <= 2 * n || u32(r.right - r.left) <= 2 * n) {
        FillRect(pm, &r, value);
        return;
    }
    // The side bands run only between the top and bottom bands, so the four never overlap.
    SRect bands[4] = {{r.left, r.top, r.right, r.top + w},
                      {r.left, r.bottom - w, r.right, r.bottom},
                      {r.left, r.top + w, r.left + w, r.bottom - w},
                      {r.right - w, r.top + w, r.right, r.bottom - w}};
    for (const SRect& b : bands) FillRect(pm, &b, value);
}

// The end column is not drawn, and reversed ends are swapped first: from 5 to 2 draws columns 2, 3
// and 4. Equal ends draw nothing.
void DrawHLine(SPixmap* pm, i32 x0, i32 y, i32 x1, u32 value) {
    if (!LayoutOk(pm) || y < 0 || y >= pm->height) return;
    if (x0 > x1) std::swap(x0, x1);
    i64 a = std::max(x0, 0), b = std::min(x1, pm->width);
    if (a < b) FillRun(pm, a, y, b - a, value);
}

// As in DrawHLine the larger end is excluded, so y0 = 1 and y1 = 4 draw rows 1, 2 and 3.
void DrawVLine(SPixmap* pm, i32 x, i32 y0, i32 y1, u32 value) {
    if (!LayoutOk(pm) || x < 0 || x >= pm->width) return;
    if (y0 > y1) std::swap(y0, y1);
    for (i32 y = std::max(y0, 0), e = std::min(y1, pm->height); y < e; ++y) WriteValue(pm, x, y, value);
}

void SetPixel(SPixmap* pm, i32 x, i32 y, u32 value) {
    if (!LayoutOk(pm) || x < 0 || y < 0 || x >= pm->width || y >= pm->height) return;
    WriteValue(pm, x, y, value);
}

u32 GetPixelValue(const SPixmap* pm, i32 x, i32 y) {
    // 0 stands for a rejected request as well as for a real pixel of value 0, so a caller that
    // must tell them apart has to check the coordinates itself. A 24-bit pixel is available only
    // through GetPixelColor.
    if (!LayoutOk(pm) || x < 0 || y < 0 || x >= pm->width || y >= pm->height || pm->depth == 24) return 0;
    return ReadValue(pm, x, y);
}

SColor GetPixelColor(const SPixmap* pm, i32 x, i32 y) {
    if (!LayoutOk(pm) || x < 0 || y < 0 || x >= pm->width || y >= pm->height) return 0;
    u32 v = ReadValue(pm, x, y);
    switch (pm->depth) {
        case 16: return kExpand555(v);
        case 24: return v;
        case 32: return (pm->flags & kPixmapReversed) ? UColor::Reversed(v) : v;
        // An index past the table, or a pixmap without one, yields colour 0 instead of reading
        // beyond the entries.
        default: return (pm->colors && v < pm->colorCount) ? pm->colors[v] : 0;
    }
}

u32 ColorToPixel(const SPixmap* pm, SColor color, u32 flags) {
    if (!pm) return 0;
    if (pm->depth == 24 || pm->depth == 32) return color;
    // Depth 15 is accepted for this conversion, although LayoutOk rejects a pixmap of that depth.
    if (pm->depth == 15 || pm->depth == 16) return UColor::To555(color);
    return FindNearestColor(pm->colors, pm->colorCount, color, flags);
}

void PlotLine(i32 x0, i32 y0, i32 x1, i32 y1, const SRect* clip, PlotProc plot, void* context, u32 value) {
    // With an empty clip rectangle no step could be visible, so the walk is not even set up.
    if (!clip || !plot || URect::IsEmpty(*clip)) return;
    const i64 dx = i64(x1) - x0, dy = i64(y1) - y0;
    const i64 adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx >= ady;
    const i64 M = xMajor ? adx : ady, m = xMajor ? ady : adx;
    if (M == 0) return;   // the only pixel is the second end point
    // The walk: step t puts the major coordinate at a0 + sa·t and the minor at b0 + sb·k(t), with
    // k(t) = floor((2mt + M − 1) / 2M), the Bresenham line whose ties fall back toward the start.
    const i64 a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0;
    const i64 sa = (xMajor ? dx : dy) < 0 ? -1 : 1, sb = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const i64 aLo = xMajor ? clip->left : clip->top, aHi = (xMajor ? i64(clip->right) : i64(clip->bottom)) - 1;
    const i64 bLo = xMajor ? clip->top : clip->left, bHi = (xMajor ? i64(clip->bottom) : i64(clip->right)) - 1;
    // Gives the steps at which the major coordinate is inside the clip. Moving up, a0 + t >= aLo
    // gives t >= aLo - a0; moving down, a0 - t <= aHi gives t >= a0 - aHi. Clipping the step range
    // rather than the end points keeps the visible pixels those of the unclipped line.
    i128 tLo = sa > 0 ? aLo - a0 : a0 - aHi, tHi = sa > 0 ? aHi - a0 : a0 - aLo;
    tLo = std::max<i128>(tLo, 0);
    // The last step is M - 1, so the second end point is never plotted and joined segments do not
    // draw their common point twice.
    tHi = std::min<i128>(tHi, M - 1);
    const i128 kLo = sb > 0 ? bLo - b0 : b0 - bHi, kHi = sb > 0 ? bHi - b0 : b0 - bLo;
    // On a straight line k stays 0, so it is either inside the clip throughout or not at all. The
    // case is separate because the formulas below divide by 2m.
    if (m == 0) {
        if (kLo > 0 || kHi < 0) return;
    } else {
        // Solves k(t) >= kLo for the first step and k(t) <= kHi for the last. The products can
        // exceed 64 bits, since M and kLo may both be near 2^32, hence the 128-bit arithmetic.
        if (kLo > 0) tLo = std::max<i128>(tLo, CeilDiv(i128(2) * M * kLo - M + 1, i128(2) * m));
        tHi = std::min<i128>(tHi, FloorDiv(i128(2) * M * (kHi + 1) - M, i128(2) * m));
    }
    if (tLo > tHi) return;
    i64 k = i64(FloorDiv(i128(2) * m * tLo + M - 1, i128(2) * M));
    // d is the numerator of k at the next step, less what an increase of k needs; a value of 0 or
    // more means k grows on that step. It is computed directly for tLo, so the hidden part of the
    // line is never walked.
    i64 d = i64(i128(2) * m * (tLo + 1) - M - 1 - i128(2) * M * k);
    const i64 up = 2 * m - 2 * M, flat = 2 * m;
    for (i128 t = tLo; t <= tHi; ++t) {
        i64 a = a0 + sa * i64(t), b = b0 + sb * k;
        if (xMajor) plot(context, i32(a), i32(b), value);
        else plot(context, i32(b), i32(a), value);
        // From (0,0) to (4,2), M = 4 and m = 2, so d starts at -1 and alternates with 3. That
        // plots (0,0), (1,0), (2,1) and (3,1).
        if (d >= 0) {
            ++k;
            d += up;
        } else {
            d += flat;
        }
    }
}

bool ClipSegment(SPoint* p0, SPoint* p1, const SRect* clip) {
    if (!p0 || !p1 || !clip || URect::IsEmpty(*clip)) return false;
    // One bit for each edge the point lies beyond. Points exactly on the right or bottom edge
    // count as inside here, unlike in the pixel loops, where those edges are excluded.
    auto code = [clip](const SPoint& p) {
        u32 c = 0;
        if (p.x < clip->left) c |= 1;
        if (p.y < clip->top) c |= 2;
        if (p.x > clip->right) c |= 4;
        if (p.y > clip->bottom) c |= 8;
        return c;
    };
    SPoint a = *p0, b = *p1;
    u32 ca = code(a), cb = code(b);
    // Each pass puts one end on an edge; a few passes settle any segment.
    for (int guard = 0; guard < 16; ++guard) {
        if ((ca | cb) == 0) {
            *p0 = a;
            *p1 = b;
            return true;
        }
        // Both ends lie beyond the same edge, so no part of the segment can be visible.
        if (ca & cb) break;
        // The outside end is always handled as a, which means the two points may come back in
        // swapped order.
        if (ca == 0) {
            std::swap(a, b);
            std::swap(ca, cb);
        }
        const i128 ax = a.x, ay = a.y, dx = i128(b.x) - a.x, dy = i128(b.y) - a.y;
        // The division cannot be by zero: a is beyond this edge and b is not, so they differ in
        // that coordinate. With left = 0, a = (-10,0) and b = (10,20), a.y becomes 0 + 10 * 20 /
        // 20 = 10. The new y is computed before a.x is replaced.
        if (ca & 1) {
            a.y = i32(ay + (clip->left - ax) * dy / dx);
            a.x = clip->left;
        } else if (ca & 2) {
            a.x = i32(ax + (clip->top - ay) * dx / dy);
            a.y = clip->top;
        } else if (ca & 4) {
            a.y = i32(ay + (clip->right - ax) * dy / dx);
            a.x = clip->right;
        } else {
            a.x = i32(ax + (clip->bottom - ay) * dx / dy);
            a.y = clip->bottom;
        }
        ca = code(a);
    }
    *p0 = a;
    *p1 = b;
    // By now the points may have been moved to intermediate positions, so after this return they
    // no longer describe the given segment.
    return false;
}

void PlotSmoothLine(i32 x0, i32 y0, i32 x1, i32 y1, const SRect* clip, WeightedPlotProc plot, void* context,
                    u32 value) {
    if (!plot) return;
    SPoint a{x0, y0}, b{x1, y1};
    if (!ClipSegment(&a, &b, clip)) return;
    // Sorting the ends by y means y only ever grows, and just the x direction remains variable.
    if (a.y > b.y) std::swap(a, b);
    // The repeated test is needed because ClipSegment permits points on the right and bottom
    // edges, and because the second pixel of a pair can fall just outside.
    auto put = [&](i64 x, i64 y, u32 w) {
        if (x >= clip->left && x < clip->right && y >= clip->top && y < clip->bottom)
            plot(context, i32(x), i32(y), value, w);
    };
    i64 x = a.x, y = a.y;
    // The weight tells how far a pixel is from the line: 0 is right on it, and values toward 255
    // are further away.
    put(x, y, 0);
    const i64 xdir = b.x < a.x ? -1 : 1;
    const u64 dx = u64(b.x < a.x ? i64(a.x) - b.x : i64(b.x) - a.x), dy = u64(i64(b.y) - a.y);
    if (dy == 0) {
        for (u64 i = 0; i < dx; ++i) put(x += xdir, y, 0);
        return;
    }
    if (dx == 0) {
        for (u64 i = 0; i < dy; ++i) put(x, ++y, 0);
        return;
    }
    if (dx == dy) {
        for (u64 i = 0; i < dy; ++i) put(x += xdir, ++y, 0);
        return;
    }
    // Holds the fraction of a pixel gained on the minor axis, scaled to 32 bits. Its overflow
    // marks a whole pixel.
    u32 acc = 0;
    if (dy > dx) {
        // Here dx is less than dy, so the quotient stays below 2^32 and fits. For dx = 1 and dy =
        // 4 the step is 0x40000000; the three inner rows get weights 64, 128 and 192, with 191,
        // 127 and 63 on the neighbour.
        const u32 step = u32((dx << 32) / dy);
        for (u64 i = 1; i < dy; ++i) {
            u32 old = acc;
            acc += step;
            // A sum smaller than the old value has wrapped around, so the line has crossed into
            // the next column.
            if (acc < old) x += xdir;
            ++y;
            u32 w = acc >> 24;
            put(x, y, w);
            put(x + xdir, y, 255 - w);
        }
    } else {
        const u32 step = u32((dy << 32) / dx);
        for (u64 i = 1; i < dx; ++i) {
            u32 old = acc;
            acc += step;
            if (acc < old) ++y;
            x += xdir;
            u32 w = acc >> 24;
            put(x, y, w);
            put(x, y + 1, 255 - w);
        }
    }
    // The loops above stop one step short, so the end point is drawn here on its own with weight
    // 0, as the start point was.
    put(b.x, b.y, 0);
}

void MakeWideLinePolygon(i32 x0, i32 y0, i32 x1, i32 y1, i32 width, SPoint out[4]) {
    // A width of 0 or 1 gives four zero points, a polygon without area, so thin lines have to be
    // drawn some other way.
    if (u32(width) <= 1) {
        for (int i = 0; i < 4; ++i) out[i] = {0, 0};
        return;
    }
    // An odd width puts the extra pixel on the b side: width 5 splits into 2 and 3, so a
    // horizontal line at y = 0 covers -2 up to 3.
    const i32 a = width / 2, b = width - a;
    if (y0 == y1) {
        out[0] = {x0, y0 - a};
        out[1] = {x1, y0 - a};
        out[2] = {x1, y0 + b};
        out[3] = {x0, y0 + b};
        return;
    }
    if (x0 == x1) {
        out[0] = {x0 - a, y0};
        out[1] = {x0 + b, y0};
        out[2] = {x0 + b, y1};
        out[3] = {x0 - a, y1};
        return;
    }
    const f64 dx = f64(x1) - x0, dy = f64(y1) - y0;
    // atan only covers a half turn and cannot tell left from right, so half a turn is added for
    // lines that run leftward. Vertical lines returned earlier, so dx is not 0 here.
    f64 theta = std::atan(dy / dx);
    if (x1 < x0) theta += M_PI;
    const f64 c = std::cos(theta), s = std::sin(theta), L = std::sqrt(dx * dx + dy * dy);
    auto pt = [&](f64 ox, f64 oy) { return SPoint{i32(x0 + UMath::RoundToInt32(ox)), i32(y0 + UMath::RoundToInt32(oy))}; };
    // The corners go far end, near end, near end, far end, with b on one side and a on the other.
    // This order follows the outline, so its edges do not cross.
    out[0] = pt(L * c - b * s, L * s + b * c);
    out[1] = pt(-b * s, b * c);
    out[2] = pt(a * s, -a * c);
    out[3] = pt(L * c + a * s, L * s - a * c);
}

u32 FindNearestColor(const SColor* table, u32 count, SColor c, u32 flags) {
    if (!table || count == 0) return 0;
    auto ad = [](int p, int q) { return p > q ? p - q : q - p; };
    // Any non-zero alpha is lifted by 4096, so a transparent and a visible colour differ by at
    // least 4097. That outweighs the 765 the three colour channels can add up to, so such a pair
    // is matched only when no entry of the same kind exists.
    auto weighedA = [](SColor x) { int a = UColor::Alpha(x); return a ? a + 4096 : 0; };
    u32 best = 0;
    i64 bestD = -1;
    for (u32 i = 0; i < count; ++i) {
        SColor e = table[i];
        i64 d = ad(UColor::Red(c), UColor::Red(e)) + ad(UColor::Green(c), UColor::Green(e)) +
                ad(UColor::Blue(c), UColor::Blue(e));
        if (flags & kIndexMode) d += ad(weighedA(c), weighedA(e));
        // The strict comparison makes the lowest index win a tie, and an exact match ends the
        // search early.
        if (bestD < 0 || d < bestD) {
            best = i;
            bestD = d;
            if (d == 0) break;
        }
    }
    return best;
}

bool FindColor(const SColor* table, u32 count, SColor color, u32* index) {
    for (u32 i = 0; table && i < count; ++i)
        if (table[i] == color) {
            if (index) *index = i;
            return true;
        }
    // The index is set to 0 on failure, which is also a valid position, so only the return value
    // tells whether the colour was found.
    if (index) *index = 0;
    return false;
}

bool FindColor16(const u16* table, u32 count, u16 value, u32* index) {
    for (u32 i = 0; table && i < count; ++i)
        if (table[i] == value) {
            if (index) *index = i;
            return true;
        }
    if (index) *index = 0;
    return false;
}

i32 RemoveColor(SColor* table, u32* count, SColor color) {
    if (!table || !count || *count == 0) return -1;
    u32 i;
    if (!FindColor(table, *count, color, &i)) return -1;
    // The entries behind the match close the gap; the ranges overlap, hence memmove. For the last
    // entry the length is 0. Only the first match goes, so duplicates remain.
    std::memmove(table + i, table + i + 1, size_t(*count - i - 1) * sizeof(SColor));
    --*count;
    return i32(i);
}

bool MoveColor(SColor* table, u32 count, SColor color, u32 newIndex) {
    if (!table || count == 0) return false;
    u32 i;
    if (!FindColor(table, count, color, &i)) return false;
    // A target past the end means the last position.
    u32 to = std::min(newIndex, count - 1);
    // Only the entries between the two positions shift by one. Moving A in A B C D to index 2
    // rotates the first three into B C A and leaves D in place.
    if (to > i) std::rotate(table + i, table + i + 1, table + to + 1);
    else if (to < i) std::rotate(table + to, table + i, table + i + 1);
    return true;
}

void DimColors(const SColor* src, u32 count, SColor* dst) {
    // Halves four bytes in one shift; the mask removes the bit each byte received from its
    // neighbour. 0x0000FF00 shifts to 0x00007F80 and is masked to 0x00007F00.
    for (u32 i = 0; src && dst && i < count; ++i) dst[i] = (src[i] >> 1) & 0x7F7F7F7F;
}

void FadeColors(const SColor* src, u32 count, SColor* dst) {
    for (u32 i = 0; src && dst && i < count; ++i) {
        SColor c = src[i];
        // Moves each channel halfway to white: 0 becomes 128 and 255 becomes 128 + 127 = 255, so
        // the sum never leaves a byte.
        dst[i] = UColor::Make(u8(128 + UColor::Red(c) / 2), u8(128 + UColor::Green(c) / 2),
                              u8(128 + UColor::Blue(c) / 2));
    }
}

void MixColors(SColor t, const SColor* src, u32 count, SColor* dst) {
    for (u32 i = 0; src && dst && i < count; ++i) {
        SColor c = src[i];
        // A plain average, rounded down: 200 and 100 give 150. The sum is formed before narrowing
        // to a byte, so it does not wrap.
        dst[i] = UColor::Make(u8((UColor::Red(c) + UColor::Red(t)) / 2), u8((UColor::Green(c) + UColor::Green(t)) / 2),
                              u8((UColor::Blue(c) + UColor::Blue(t)) / 2));
    }
}

void TintColors(SColor t, const SColor* src, u32 count, SColor* dst) {
    // The result lies between half the channel and nearly all of it: k = 0 turns 255 into 127, and
    // k = 255 gives (255 + 254) / 2 = 254.
    auto tint = [](u32 c, u32 k) { return u8((c + (k * c) / 256) / 2); };
    for (u32 i = 0; src && dst && i < count; ++i) {
        SColor c = src[i];
        dst[i] = UColor::Make(tint(UColor::Red(c), UColor::Red(t)), tint(UColor::Green(c), UColor::Green(t)),
                              tint(UColor::Blue(c), UColor::Blue(t)));
    }
}

SColor AddBrightness(SColor c, u8 amount) {
    // Limits the sum at 255, so 250 + 10 does not wrap round to a dark 4.
    auto up = [amount](u32 v) { return u8(std::min<u32>(v + amount, 255)); };
    return UColor::Make(up(UColor::Red(c)), up(UColor::Green(c)), up(UColor::Blue(c)));
}

SColor SubtractBrightness(SColor c, u8 amount) {
    // Stops at 0, as the subtraction would otherwise wrap to a large unsigned number.
    auto down = [amount](u32 v) { return u8(v > amount ? v - amount : 0); };
    return UColor::Make(down(UColor::Red(c)), down(UColor::Green(c)), down(UColor::Blue(c)));
}

// Answers for one colour what BuildInverseColorMap stores for all of them, without building the
// map. The distance formula, the tie rule and the limit of 256 entries must stay the same in both,
// or the answers will differ.
u8 InverseMapIndex(const SColor* table, u32 count, SColor color) {
    if (!table) return 0;
    const int r = UColor::Red(color) >> 3, g = UColor::Green(color) >> 3, b = UColor::Blue(color) >> 3;
    int best = 255;
    u8 index = 0;
    for (u32 i = 0, n = std::min<u32>(count, 256); i < n; ++i) {
        const int dr = std::abs(r - (UColor::Red(table[i]) >> 3)), dg = std::abs(g - (UColor::Green(table[i]) >> 3)),
                  db = std::abs(b - (UColor::Blue(table[i]) >> 3));
        // The largest difference counts twice, so an error in a single channel is worse than the
        // same total spread out: differences of 3, 1 and 0 give 4 + 3 = 7, while 2, 1 and 1 give
        // 6.
        const int d = dr + dg + db + std::max(dr, std::max(dg, db));
        if (d < best) {
            best = d;
            index = u8(i);
        }
    }
    return index;
}

void BuildInverseColorMap(const SColor* table, u32 count, u8* map) {
    if (!map) return;
    // With no table or no colours the map is still defined and sends every colour to index 0.
    std::memset(map, 0, kInverseMapSize);
    if (!table || count == 0) return;
    Block work(kInverseMapSize);
    u8* dist = work.bytes();
    // The greatest possible distance is 4 * 31 = 124, so the first colour claims every cell and
    // later ones must be strictly nearer.
    std::memset(dist, 255, kInverseMapSize);
    const u32 n = std::min<u32>(count, 256);
    for (u32 i = 0; i < n; ++i) {
        const int r = UColor::Red(table[i]) >> 3, g = UColor::Green(table[i]) >> 3, b = UColor::Blue(table[i]) >> 3;
        // Each colour visits all 32768 cells; a table of 256 takes about 8.4 million steps. This
        // is why the callers build the map once per job.
        for (int R = 0; R < 32; ++R) {
            const int dr = R > r ? R - r : r - R;
            for (int G = 0; G < 32; ++G) {
                const int dg = G > g ? G - g : g - G;
                // A cell's position is the 5-5-5 pixel itself, red in the high bits and blue in
                // the low ones, so a 16-bit pixel without bit 15 can index the map directly.
                const int base = (R << 10) | (G << 5);
                for (int B = 0; B < 32; ++B) {
                    const int db = B > b ? B - b : b - B;
                    const int d = dr + dg + db + std::max(dr, std::max(dg, db));
                    if (d < dist[base | B]) {
                        dist[base | B] = u8(d);
                        map[base | B] = u8(i);
                    }
                }
            }
        }
    }
}

void DrawBitmapInColor(SPixmap* dst, const SPoint* dstPt, const SPixmap* src, const SRect* srcRect,
                       SColor color, bool invert) {
    if (!dst || !src || src->depth != 1 || !LayoutOk(src)) return;
    // These are the target depths for which a keyed copy from a 1-bit source draws something;
    // others are turned away here before CopyPixelsKeyed could throw.
    if (dst->depth != 8 && dst->depth != 16 && dst->depth != 32) return;
    SRect r = srcRect ? *srcRect : SRect{0, 0, src->width, src->height};
    SRect whole{0, 0, src->width, src->height};
    SRect cut;
    cut.left = std::max(r.left, whole.left);
    cut.top = std::max(r.top, whole.top);
    cut.right = std::min(r.right, whole.right);
    cut.bottom = std::min(r.bottom, whole.bottom);
    if (URect::IsEmpty(cut)) return;
    // Both entries carry the colour; the key names the index that stays untouched.
    SColor pair[2] = {color, color};
    // Works on a copy of the header, so the caller's pixmap keeps its own colours while the pixels
    // are shared.
    SPixmap s = *src;
    s.colors = pair;
    s.colorCount = 2;
    SPoint d = dstPt ? *dstPt : SPoint{0, 0};
    // What was cut from the left and top of the source rectangle is added to the target. A
    // rectangle starting at -3 is cut to 0 and the target moves right by 3, so the visible bits
    // stay in place.
    d.x += cut.left - r.left;
    d.y += cut.top - r.top;
    SPoint sp{cut.left, cut.top};
    // Bit 0 marks the key as an index held in the top byte. Normally index 0 is skipped and the
    // set bits are painted; with invert the key is 0x01000001, so the clear bits are painted
    // instead.
    SColor key = ((invert ? 1u : 0u) << 24) | 1u;
    CopyPixelsKeyed(dst, &d, &s, &sp, cut.right - cut.left, cut.bottom - cut.top, key, nullptr);
}

// ----- region fills ----------------------------------------------------------------------------

namespace {
// A polygon edge followed downward with integers only. Each row adds step to x and remainder to
// error; when error rises above 0, x moves one more by sign and dy is taken off. The same link
// serves first the waiting list and then the active one, since an edge is in one of them at a
// time.
struct SEdge {
    SEdge* next;
    i64 x;
    i64 yTop;
    i64 step;
    i64 sign;
    i64 error;
    i64 remainder;
    i64 dy;
    // Starts at the height of the edge, so the row of its lower end is not covered. Where one edge
    // ends and the next begins, the shared corner row counts only once.
    i64 rowsLeft;
};
}  // namespace

bool FillPolygonSpans(i32 offsetX, i32 offsetY, const SPoint* points, u32 count, SpanProc span, void* context,
                      u32 value) {
    if (!points || count < 3 || !span) return false;
    const u64 bytes = u64(count) * sizeof(SEdge);
    // The allocator takes a 32-bit size, so a larger request is refused before the cast could
    // shorten it.
    if (bytes > 0xFFFFFFFFu) return false;
    void* block;
    try {
        block = UMemory::Alloc(u32(bytes));
    } catch (const SError&) {
        return false;
    }
    // Frees the edges on return and also when the span callback throws.
    struct Guard {
        void* p;
        ~Guard() { UMemory::FreeBlock(&p); }
    } guard{block};
    SEdge* edges = static_cast<SEdge*>(block);

    SEdge* table = nullptr;
    u32 used = 0;
    for (u32 i = 0; i < count; ++i) {
        // Each edge runs from the previous point to this one. The first starts at the last point,
        // which closes the polygon without a repeated corner.
        const SPoint& p = points[i == 0 ? count - 1 : i - 1];
        const SPoint& q = points[i];
        i64 ux = i64(p.x) + offsetX, uy = i64(p.y) + offsetY, lx = i64(q.x) + offsetX, ly = i64(q.y) + offsetY;
        // Horizontal edges add no crossing to a row; the edges on either side of them already
        // bound the spans.
        if (uy == ly) continue;
        if (uy > ly) {
            std::swap(ux, lx);
            std::swap(uy, ly);
        }
        SEdge* e = &edges[used++];
        const i64 dx = lx - ux, dy = ly - uy, adx = dx < 0 ? -dx : dx;
        e->x = ux;
        e->yTop = uy;
        e->sign = dx < 1 ? -1 : 1;
        // A flat edge moves several pixels per row. With dx = 7 and dy = 3 the step is 2 and the
        // remainder 1, so the rows lie at x = 0, 3 and 5. A steep edge has step 0 and moves
        // through error alone.
        e->step = dy < adx ? (adx / dy) * e->sign : 0;
        e->remainder = dy < adx ? adx % dy : adx;
        // The different start makes both directions round the same way, up to the next whole x.
        // For dx = -7 and dy = 3 the rows lie at 0, -2 and -4, the exact values being 0, -2.33 and
        // -4.67.
        e->error = dx < 0 ? 1 - dy : 0;
        e->dy = dy;
        e->rowsLeft = dy;
        // Keeps the waiting list sorted by top row, then by x, so the row loop only has to look at
        // its head.
        SEdge** at = &table;
        while (*at && !((*at)->yTop > e->yTop || ((*at)->yTop == e->yTop && (*at)->x >= e->x))) at = &(*at)->next;
        e->next = *at;
        *at = e;
    }
    if (!table) return true;

    SEdge* active = nullptr;
    i64 y = table->yTop;
    while (table || active) {
        // With no active edge there is nothing to draw until the next one starts, so the gap
        // between separate parts is skipped in one go.
        if (!active && table && table->yTop > y) y = table->yTop;
        while (table && table->yTop == y) {
            SEdge* e = table;
            table = e->next;
            SEdge** at = &active;
            while (*at && (*at)->x < e->x) at = &(*at)->next;
            e->next = *at;
            *at = e;
        }
        // Even-odd rule: the area between the first and second crossing is filled, then that
        // between the third and fourth. The ends are clamped because the offset may have pushed
        // the 64-bit x beyond 32 bits.
        for (SEdge* e = active; e && e->next; e = e->next->next)
            span(context, i32(std::clamp<i64>(e->x, INT32_MIN, INT32_MAX)), i32(y),
                 i32(std::clamp<i64>(e->next->x, INT32_MIN, INT32_MAX)), value);
        // Walks by the address of the link, so a finished edge is unlinked without remembering its
        // predecessor. This comes after the spans, as an edge still bounds its last row.
        for (SEdge** at = &active; *at;) {
            SEdge* e = *at;
            if (--e->rowsLeft == 0) {
                *at = e->next;
                continue;
            }
            e->x += e->step;
            e->error += e->remainder;
            if (e->error > 0) {
                e->x += e->sign;
                e->error -= e->dy;
            }
            at = &e->next;
        }
        // Edges may have crossed while stepping, and the pairing above relies on order by x. The
        // list is nearly sorted from row to row, so few exchanges are needed before a pass finds
        // none.
        for (bool swapped = true; swapped;) {
            swapped = false;
            for (SEdge** at = &active; *at && (*at)->next; at = &(*at)->next) {
                SEdge* a = *at;
                SEdge* b = a->next;
                if (b->x < a->x) {
                    a->next = b->next;
                    b->next = a;
                    *at = b;
                    swapped = true;
                }
            }
        }
        ++y;
    }
    return true;
}

namespace {
// Runs found so far, per row, kept sorted by their left end; runs never overlap.
class RunSet {
public:
    bool Covers(i64 y, i64 x) const {
        auto row = rows_.find(y);
        if (row == rows_.end()) return false;
        const auto& v = row->second;
        // Since runs do not overlap, only the last one that starts at or before x can contain it.
        // With runs 0 to 5 and 8 to 10, x = 6 leads to the first, which ends at 5, so 6 is not
        // covered.
        const u32 after = After(v, x);
        return after != 0 && x < v[after - 1].r;
    }
    void Add(i64 y, i64 l, i64 r) {
        auto& v = rows_[y];
        // Inserting behind the runs that start earlier keeps the row sorted, which the search in
        // After depends on. The caller makes sure that the new run does not overlap an old one.
        v.insert(v.begin() + After(v, l), Run{l, r});
    }
    template <class F>
    void ForEach(F&& f) const {
        // The map is ordered by row, so runs come out top to bottom and, within a row, left to
        // right.
        for (const auto& [y, v] : rows_)
            for (const Run& r : v) f(y, r.l, r.r);
    }

private:
    struct Run {
        i64 l, r;
    };
    // The position after the last run that starts at or before x.
    static u32 After(const std::vector<Run>& v, i64 x) {
        u32 after;
        UArray::SearchBy(
            u32(v.size()), [&](u32 at) { return x < v[at].l ? -1 : x > v[at].l ? 1 : 0; }, &after,
            UArray::kSearchAfterLast);
        return after;
    }
    std::map<i64, std::vector<Run>> rows_;
};
}  // namespace

bool FloodFillSpans(i32 seedX, i32 seedY, InsideProc inside, SpanProc span, void* context, u32 testValue,
                    u32 fillValue, SRect* bounds) {
    // Cleared before the first test, so a false return leaves an empty rectangle.
    if (bounds) *bounds = SRect{0, 0, 0, 0};
    if (!inside || !span || !inside(context, seedX, seedY, testValue)) return false;
    // A scanline search of the 4-connected region. Nothing is painted until the search is over,
    // so the inside test sees the picture as it was.
    try {
        RunSet runs;
        // Pending positions are kept in a vector instead of on the call stack, so a large or
        // winding region does not cause deep recursion.
        std::vector<SPoint> seeds{SPoint{seedX, seedY}};
        // Coordinates are 64-bit here, so stepping past the 32-bit limit is seen as outside
        // instead of wrapping. The callback alone bounds the region, and it must answer the same
        // way for a pixel throughout the search.
        auto in = [&](i64 x, i64 y) {
            return x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX &&
                   inside(context, i32(x), i32(y), testValue);
        };
        while (!seeds.empty()) {
            SPoint s = seeds.back();
            seeds.pop_back();
            // A seed may have been covered by a run found since it was pushed, for instance when
            // two paths lead into the same row. Adding it again would produce overlapping runs.
            if (runs.Covers(s.y, s.x)) continue;
            i64 l = s.x, r = i64(s.x) + 1;
            while (in(l - 1, s.y)) --l;
            while (in(r, s.y)) ++r;
            runs.Add(s.y, l, r);
            // Only the columns directly above and below the run are examined, so regions that
            // touch just at a corner stay separate.
            for (i64 ny : {i64(s.y) - 1, i64(s.y) + 1}) {
                for (i64 x = l; x < r;) {
                    // One seed is enough for each unbroken stretch, since its run will be extended
                    // both ways when it is taken up. The rest of the stretch is therefore passed
                    // over.
                    if (in(x, ny) && !runs.Covers(ny, x)) {
                        seeds.push_back(SPoint{i32(x), i32(ny)});
                        while (x < r && in(x, ny)) ++x;
                    } else {
                        ++x;
                    }
                }
            }
        }
        i64 L = INT64_MAX, T = INT64_MAX, R = INT64_MIN, B = INT64_MIN;
        runs.ForEach([&](i64 y, i64 l, i64 r) {
            // r is exclusive and can be one more than the largest 32-bit value when the run
            // reaches the last column, so it is limited before the cast.
            span(context, i32(l), i32(y), i32(std::min<i64>(r, INT32_MAX)), fillValue);
            L = std::min(L, l);
            R = std::max(R, r);
            T = std::min(T, y);
            // The right and bottom limits are exclusive, hence y + 1. At least the seed's own run
            // exists, so the starting extremes are always replaced.
            B = std::max(B, y + 1);
        });
        if (bounds) {
            auto c = [](i64 v) { return i32(std::clamp<i64>(v, INT32_MIN, INT32_MAX)); };
            *bounds = SRect{c(L), c(T), c(R), c(B)};
        }
        return true;
    } catch (const std::bad_alloc&) {
        // Memory failures from the containers are reported as the library's own error type; other
        // exceptions, such as those from the callbacks, pass through unchanged.
        UError::ThrowAt(ErrCode::OutOfMemory, kTag, __LINE__);
    }
}

}  // namespace UPixmap
