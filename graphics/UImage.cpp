/*
 * Draws into 32-bit pixel buffers and reduces their colours to palettes. Callers pass local
 * coordinates; drawing adds the port's origin to get buffer coordinates, cuts the result to the
 * clip, which is itself kept in buffer coordinates, and then stores or blends runs of words. The A
 * byte counts as transparency: 0 paints fully and 255 leaves the old pixel. A port must come from
 * New, Clone or WrapPixmap, whose magic number the entry points check. For indexed output, the
 * palette builders produce colours, and CopyToIndexedPixmap then matches pixels against the
 * palette its target pixmap carries.
 */
#include "graphics/UImage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/UArray.h"
#include "core/UDebug.h"
#include "core/UError.h"
#include "core/URect.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "graphics/UBuiltinFont.h"
#include "graphics/appearance/UThemeDraw.h"

namespace {
constexpr u32 kTag = ModuleTag("I");


constexpr u32 kFontHasColor = 0x1000;   // font flags: the text colour is set

// Coordinates are added in 64 bits and pinned here, so an extreme value sticks at the edge of the
// range instead of wrapping to the other side: 2147483000 + 1000 becomes 2147483647, not a
// negative number.
i32 Sat(i64 v) { return i32(std::clamp<i64>(v, INT32_MIN, INT32_MAX)); }

// Raises for null or a wrong magic number. The const is cast away so that one check serves readers
// and writers alike; a caller holding a const port must still only read through the result.
SImagePort* Checked(const SImagePort* port) {
    if (!port || port->magic != kImagePortMagic) UError::Throw(ErrCode::InvalidObject);
    return const_cast<SImagePort*>(port);
}

// Takes a buffer row, not a local one, and checks nothing: callers clip first. The product is
// formed in size_t so that the offset is not limited to 32 bits.
u8* RowPtr(const SImagePort* p, i64 y) { return p->pixmap.pixels + size_t(y) * p->pixmap.rowBytes; }
// The word is copied with memcpy, which asks nothing of the row's alignment. x is in pixels from
// the left edge of the buffer.
u32 Load(const u8* row, i64 x) {
    u32 v;
    std::memcpy(&v, row + 4 * x, 4);
    return v;
}
void Store(u8* row, i64 x, u32 v) { std::memcpy(row + 4 * x, &v, 4); }

// The clip is half open: left and top are inside, right and bottom are not, so a clip with left
// equal to right rejects everything. The 64-bit arguments let callers add the origin without
// wrapping first.
bool InClip(const SImagePort* p, i64 x, i64 y) {
    return x >= p->clip.left && x < p->clip.right && y >= p->clip.top && y < p->clip.bottom;
}

// One channel of the blending rule, signed and truncated toward zero.
inline u32 BlendChannel(int c, int old, int a) { return u32(c + (old - c) * a / 255) & 0xFF; }

// The new colour moves towards the old one by a/255, so a = 0 gives c and a = 255 gives the old
// value. With c = 200, old = 100 and a = 128, a channel becomes 200 + (-12800 / 255) = 200 - 50 =
// 150. The A byte of the old pixel survives; that of c serves only as the weight.
inline u32 Blend(u32 old, SColor c, int a) {
    return UColor::Make(u8(BlendChannel(UColor::Red(c), UColor::Red(old), a)),
                        u8(BlendChannel(UColor::Green(c), UColor::Green(old), a)),
                        u8(BlendChannel(UColor::Blue(c), UColor::Blue(old), a)), UColor::Alpha(old));
}

void StoreRun(u8* row, i64 x, i64 n, u32 word) { UPixmap::FillWords(row + 4 * x, size_t(n), word); }

// Draws a run of n pixels of one row (buffer coordinates, already clipped) with the blending rule.
void BlendRun(u8* row, i64 x, i64 n, SColor c) {
    const int a = UColor::Alpha(c);
    // A fully transparent colour changes nothing. The early return for n <= 0 also matters to
    // StoreRun, which converts the count to an unsigned size.
    if (a == 255 || n <= 0) return;
    // An opaque colour replaces the whole word, so the pixel's A byte becomes 0, while the
    // blending loop below leaves each A byte as it was.
    if (a == 0) {
        StoreRun(row, x, n, c);
        return;
    }
    for (i64 i = 0; i < n; ++i) Store(row, x + i, Blend(Load(row, x + i), c, a));
}

// The box (buffer coordinates) cut to the clip; false when nothing is left.
bool ClipBox(const SImagePort* p, i64 l, i64 t, i64 r, i64 b, SRect* out) {
    // The inputs are 64-bit sums of a local coordinate and the origin; once cut to the clip they
    // fit in 32 bits again, which makes the casts below lossless. On a false return *out is left
    // untouched.
    l = std::max<i64>(l, p->clip.left);
    t = std::max<i64>(t, p->clip.top);
    r = std::min<i64>(r, p->clip.right);
    b = std::min<i64>(b, p->clip.bottom);
    if (l >= r || t >= b) return false;
    *out = SRect{i32(l), i32(t), i32(r), i32(b)};
    return true;
}

// The clip is stored in buffer coordinates; subtracting the origin turns it back into the caller's
// coordinates. With origin 10, a clip starting at buffer x 15 is reported as starting at 5.
SRect LocalClip(const SImagePort* p) {
    return SRect{Sat(i64(p->clip.left) - p->originX), Sat(i64(p->clip.top) - p->originY),
                 Sat(i64(p->clip.right) - p->originX), Sat(i64(p->clip.bottom) - p->originY)};
}

SRect LocalImage(const SImagePort* p) {
    return SRect{Sat(-i64(p->originX)), Sat(-i64(p->originY)), Sat(i64(p->pixmap.width) - p->originX),
                 Sat(i64(p->pixmap.height) - p->originY)};
}

SPoint OrZero(const SPoint* pt) { return pt ? *pt : SPoint{0, 0}; }
SPoint ToBuffer(const SImagePort* p, SPoint pt) {
    return SPoint{Sat(i64(pt.x) + p->originX), Sat(i64(pt.y) + p->originY)};
}

bool KnownDepth(u32 d) { return d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 24 || d == 32; }

// Plain division truncates toward zero, which would make tiles on both sides of the origin share
// number 0. For -3 / 8 the quotient is 0 with a remainder, so the result is lowered to -1.
i64 FloorDiv(i64 a, i64 b) {   // b > 0
    i64 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
}  // namespace

namespace UImage {

// ----- life cycle and geometry -----------------------------------------------------------------

SImagePort* New(i32 width, i32 height) {
    if (width <= 0 || height <= 0) UError::Throw(ErrCode::InvalidValue);
    if (width > kImageMaxSide || height > kImageMaxSide) UError::ThrowAt(ErrCode::OutOfRange, kTag, __LINE__);
    // Rows are padded to 8 bytes and the whole buffer to 4096. A 3 x 2 image has 12 bytes of
    // pixels per row, rounded to 16, and 32 bytes in all, rounded to 4096. The arithmetic is in 64
    // bits, so the size limit is tested before the value is narrowed for the allocator.
    const u64 rowBytes = (u64(width) * 4 + 7) & ~u64(7);
    const u64 bytes = (u64(height) * rowBytes + 4095) & ~u64(4095);
    if (bytes > kImageMaxBytes) UError::ThrowAt(ErrCode::OutOfRange, kTag, __LINE__);
    // The record stays with its owner until the pixel allocation has succeeded, so a raise there
    // does not leak it; release hands it over only afterwards.
    auto record = UMemory::AllocOwned<void>(sizeof(SImagePort));
    void* pixels = UMemory::AllocAligned(u32(bytes));
    SImagePort* p = new (record.release()) SImagePort{};
    p->pixmap.width = width;
    p->pixmap.height = height;
    p->pixmap.depth = 32;
    p->pixmap.rowBytes = u32(rowBytes);
    p->pixmap.pixels = static_cast<u8*>(pixels);
    p->clip = SRect{0, 0, width, height};
    p->magic = kImagePortMagic;
    return p;
}

// Frees both the pixels and the record, so it suits ports from New and Clone. A port made by
// WrapPixmap lives in the caller's storage and borrows its pixels; it is not to be passed here.
void Dispose(SImagePort** ref) {
    if (!ref || !*ref) return;
    SImagePort* p = *ref;
    *ref = nullptr;
    // A record without the magic number is left alone instead of raising, though the caller's
    // pointer has already been cleared. The magic is wiped before the memory goes, so that the
    // record stops counting as a port.
    if (p->magic != kImagePortMagic) return;
    p->magic = 0;
    UMemory::Free(&p->pixmap.pixels);
    UMemory::Free(&p);
}

SImagePort* Clone(const SImagePort* port) {
    Checked(port);
    SImagePort* c = New(port->pixmap.width, port->pixmap.height);
    c->originX = port->originX;
    c->originY = port->originY;
    c->clip = port->clip;
    c->pen = port->pen;
    c->transparentColor = port->transparentColor;
    c->hasTransparentColor = port->hasTransparentColor;
    c->keepTransparency = port->keepTransparency;
    // A wrapped source may have another row size than the fresh copy, so rows are copied one at a
    // time with the smaller of the two. A source 3 pixels wide with 12-byte rows fills 12 of the
    // copy's 16 bytes per row.
    const u32 rb = std::min(c->pixmap.rowBytes, port->pixmap.rowBytes);
    for (i32 y = 0; y < port->pixmap.height; ++y) std::memcpy(RowPtr(c, y), RowPtr(port, y), rb);
    return c;
}

// Builds a port in the caller's memory over the caller's pixels; nothing is allocated, so both
// must outlive the port and storage must be aligned for SImagePort. Depth 32 is required because
// the drawing code addresses four bytes per pixel.
SImagePort* WrapPixmap(const SPixmap* pixmap, void* storage, u32 storageSize) {
    if (!storage || storageSize < sizeof(SImagePort) || !pixmap || pixmap->depth != 32)
        UError::ThrowAt(ErrCode::OutOfRange, kTag, __LINE__);
    std::memset(storage, 0, sizeof(SImagePort));
    SImagePort* p = new (storage) SImagePort{};
    p->pixmap = *pixmap;
    p->clip = SRect{0, 0, pixmap->width, pixmap->height};
    p->magic = kImagePortMagic;
    return p;
}

void GetSize(const SImagePort* port, i32* width, i32* height) {
    Checked(port);
    if (width) *width = port->pixmap.width;
    if (height) *height = port->pixmap.height;
}

// Moves the coordinate system only. Pixels stay put, and the clip, being in buffer coordinates,
// keeps covering the same pixels although its local coordinates change. With origin 10, local x 5
// means buffer column 15.
void SetOrigin(SImagePort* port, i32 x, i32 y) {
    Checked(port);
    port->originX = x;
    port->originY = y;
}

void SetOriginPoint(SImagePort* port, const SPoint* origin) {
    Checked(port);
    if (!origin) UError::Throw(ErrCode::InvalidValue);
    SetOrigin(port, origin->x, origin->y);
}

void GetOrigin(const SImagePort* port, SPoint* origin) {
    Checked(port);
    if (origin) *origin = SPoint{port->originX, port->originY};
}

void OffsetOrigin(SImagePort* port, i32 dx, i32 dy) {
    Checked(port);
    port->originX = Sat(i64(port->originX) + dx);
    port->originY = Sat(i64(port->originY) + dy);
}

void ResetOrigin(SImagePort* port) { SetOrigin(port, 0, 0); }

// Replaces the clip rather than narrowing it, and keeps it within the image, which is what lets
// drawing code use a clipped coordinate without another bounds check. The returned pointer refers
// to the port's own clip, in buffer coordinates; GetClip gives the local form.
const SRect* SetClip(SImagePort* port, const SRect* r) {
    Checked(port);
    if (!r) UError::Throw(ErrCode::InvalidValue);
    i64 l = std::max<i64>(i64(r->left) + port->originX, 0);
    i64 t = std::max<i64>(i64(r->top) + port->originY, 0);
    i64 rr = std::min<i64>(i64(r->right) + port->originX, port->pixmap.width);
    i64 b = std::min<i64>(i64(r->bottom) + port->originY, port->pixmap.height);
    // A rectangle wholly outside still leaves left and top where they fell; clamp them into the
    // image too, so that an empty clip never points past the buffer.
    l = std::min<i64>(l, port->pixmap.width);
    // In an image 100 wide with origin 10, local 95 to 120 falls on 105 to 130. Both edges end at
    // 100, which is an empty clip at the border.
    t = std::min<i64>(t, port->pixmap.height);
    if (rr < l) rr = l;
    if (b < t) b = t;
    port->clip = SRect{i32(l), i32(t), i32(rr), i32(b)};
    return &port->clip;
}

void GetClip(const SImagePort* port, SRect* r) {
    Checked(port);
    if (r) *r = LocalClip(port);
}

const SRect* ResetClip(SImagePort* port) {
    Checked(port);
    port->clip = SRect{0, 0, port->pixmap.width, port->pixmap.height};
    return &port->clip;
}

// Can only shrink the current clip. When nothing is shared the result is the empty rectangle at
// 0,0, which still satisfies the rule that the clip lies inside the image.
void IntersectClip(SImagePort* port, const SRect* r) {
    Checked(port);
    if (!r) UError::Throw(ErrCode::InvalidValue);
    i64 l = std::max<i64>(i64(r->left) + port->originX, port->clip.left);
    i64 t = std::max<i64>(i64(r->top) + port->originY, port->clip.top);
    i64 rr = std::min<i64>(i64(r->right) + port->originX, port->clip.right);
    i64 b = std::min<i64>(i64(r->bottom) + port->originY, port->clip.bottom);
    port->clip = (l < rr && t < b) ? SRect{i32(l), i32(t), i32(rr), i32(b)} : SRect{0, 0, 0, 0};
}

void ClampRectToClip(const SImagePort* port, SRect* r) {
    Checked(port);
    if (r) URect::ClampToBounds(r, LocalClip(port));
}

// Unlike ClampRectToClip, a null port is accepted here and leaves the rectangle unchanged.
void ClampRectToImage(const SImagePort* port, SRect* r) {
    if (port && r) URect::ClampToBounds(r, LocalImage(port));
}

// ----- pen and transparency ----------------------------------------------------------------------


void SetPenColor(SImagePort* port, SColor color) {
    Checked(port);
    port->pen = color;
}

SColor SetPenThemeColor(SImagePort* port, u32 themeColor) {
    Checked(port);
    port->pen = UThemeDraw::GetThemeColor(themeColor);
    return port->pen;
}

SColor GetPenColor(const SImagePort* port) { return Checked(port)->pen; }

void SetPenColorFromFont(SImagePort* port, SFontDesc font) {
    Checked(port);
    // Without a colour of its own the font leaves the pen as it is. A nonzero theme index takes
    // precedence over the colour stored in the descriptor.
    if (font < 256 || !(UFontDesc::GetFlags(font) & kFontHasColor)) return;
    const u16 theme = UFontDesc::GetThemeColorIndex(font);
    if (theme) SetPenThemeColor(port, theme);
    else port->pen = UFontDesc::GetColor(font);
}

void SetTransparentColor(SImagePort* port, SColor color, u32 flag) {
    Checked(port);
    port->transparentColor = color;
    port->hasTransparentColor = flag != 0;
}

SColor GetTransparentColor(const SImagePort* port, u8* flag) {
    Checked(port);
    if (flag) *flag = port->hasTransparentColor;
    return port->transparentColor;
}

// Changes no stored pixel. The setting decides whether SetPixelColor keeps the old A byte, whether
// colour collection treats pixels that differ only in A as different, and which matching mode
// CopyToIndexedPixmap asks for.
void SetKeepTransparency(SImagePort* port, u32 flag) {
    Checked(port);
    port->keepTransparency = flag != 0;
}

u8 GetKeepTransparency(const SImagePort* port) { return Checked(port)->keepTransparency; }

// ----- single pixels ---------------------------------------------------------------------------

void SetPixelColor(SImagePort* port, i32 x, i32 y, SColor color) {
    Checked(port);
    const i64 bx = i64(x) + port->originX, by = i64(y) + port->originY;
    if (!InClip(port, bx, by)) return;
    u8* row = RowPtr(port, by);
    const int a = UColor::Alpha(color);
    if (a == 255) return;
    const u32 old = Load(row, bx);
    // With a equal to 0 the low byte of the colour is empty, so the old A byte can simply be put
    // in with an OR. Otherwise the stored A becomes 0.
    if (a == 0) Store(row, bx, port->keepTransparency ? (color | UColor::Alpha(old)) : color);
    else Store(row, bx, Blend(old, color, a));
}

void SetPixel(SImagePort* port, i32 x, i32 y) { SetPixelColor(port, x, y, Checked(port)->pen); }

void SetPixelAt(SImagePort* port, const SPoint* pt) {
    if (!pt) UError::Throw(ErrCode::InvalidValue);
    SetPixel(port, pt->x, pt->y);
}

// Stores the word as it is, A byte included and with no blending, but still inside the clip. A
// null port is ignored, whereas SetPixelColor raises for one.
void PutPixel(SImagePort* port, i32 x, i32 y, u32 word) {
    if (!port) return;
    const i64 bx = i64(x) + port->originX, by = i64(y) + port->originY;
    if (InClip(port, bx, by)) Store(RowPtr(port, by), bx, word);
}

void PutPixelAt(SImagePort* port, const SPoint* pt, u32 word) {
    if (pt) PutPixel(port, pt->x, pt->y, word);
}

void PutPixels(SImagePort* port, const SPoint* points, u32 count, u32 word) {
    Checked(port);
    for (u32 i = 0; points && i < count; ++i) PutPixel(port, points[i].x, points[i].y, word);
}

// Limited by the image and not by the clip, so pixels hidden from drawing can still be read. The 0
// returned for a point outside cannot be told from a stored word of 0.
u32 GetPixel(const SImagePort* port, i32 x, i32 y) {
    if (!port) return 0;
    const i64 bx = i64(x) + port->originX, by = i64(y) + port->originY;
    if (bx < 0 || by < 0 || bx >= port->pixmap.width || by >= port->pixmap.height) return 0;
    return Load(RowPtr(port, by), bx);
}

// ----- raster callbacks ------------------------------------------------------------------------

void PlotPixel(void* context, i32 x, i32 y, u32 color) {
    // Works in buffer coordinates without clipping or blending; the line plotter is given the
    // port's clip for that purpose, and LineCommon has already added the origin.
    Store(RowPtr(static_cast<SImagePort*>(context), y), x, color);
}

// The weight is the share of the old pixel in 256ths: 0 gives the new colour and 256 would keep
// the old one. With new 0, old 200 and weight 64, a channel becomes 200 * 64 / 256 = 50. The
// colour's own A byte is not consulted.
void PlotWeightedPixel(void* context, i32 x, i32 y, u32 color, u32 weight) {
    auto* p = static_cast<SImagePort*>(context);
    u8* row = RowPtr(p, y);
    const u32 old = Load(row, x);
    const int w = int(weight);
    auto ch = [w](int c, int o) { return u8(c + (o - c) * w / 256); };
    Store(row, x, UColor::Make(ch(UColor::Red(color), UColor::Red(old)), ch(UColor::Green(color), UColor::Green(old)),
                               ch(UColor::Blue(color), UColor::Blue(old))));
}

// Takes local coordinates, because DrawHLineColor adds the origin, clips and blends. FillSpan and
// BlendSpan expect buffer coordinates instead, so these callbacks cannot be exchanged.
void PaintSpan(void* context, i32 x0, i32 y, i32 x1, u32 color) {
    DrawHLineColor(static_cast<SImagePort*>(context), x0, y, x1, color);
}

// Pixels outside the clip never match, which keeps a flood fill inside it; the clip test must also
// come first, since it protects the read. The whole word is compared, so a different A byte stops
// the fill.
bool IsSeedColor(void* context, i32 x, i32 y, u32 seed) {
    auto* p = static_cast<SImagePort*>(context);
    return InClip(p, x, y) && Load(RowPtr(p, y), x) == seed;
}

// Stores the word without blending, even for a partly transparent colour.
void FillSpan(void* context, i32 x0, i32 y, i32 x1, u32 color) {
    auto* p = static_cast<SImagePort*>(context);
    if (x1 > x0) StoreRun(RowPtr(p, y), x0, i64(x1) - x0, color);
}

// ----- lines and shapes --------------------------------------------------------------------------

void DrawHLine(SImagePort* port, i32 x0, i32 y, i32 x1) {
    if (port) DrawHLineColor(port, x0, y, x1, port->pen);
}

// The right end is exclusive, and reversed ends are swapped first, so 0 to 5 and 5 to 0 paint the
// same pixels, 0 to 4. Equal ends paint nothing.
void DrawHLineColor(SImagePort* port, i32 x0, i32 y, i32 x1, SColor color) {
    if (!port) return;
    if (x0 > x1) std::swap(x0, x1);
    const i64 by = i64(y) + port->originY;
    if (by < port->clip.top || by >= port->clip.bottom) return;
    const i64 a = std::max<i64>(i64(x0) + port->originX, port->clip.left);
    const i64 b = std::min<i64>(i64(x1) + port->originX, port->clip.right);
    if (a < b) BlendRun(RowPtr(port, by), a, b - a, color);
}

void DrawVLine(SImagePort* port, i32 x, i32 y0, i32 y1) {
    if (port) DrawVLineColor(port, x, y0, y1, port->pen);
}

void DrawVLineColor(SImagePort* port, i32 x, i32 y0, i32 y1, SColor color) {
    if (!port) return;
    if (y0 > y1) std::swap(y0, y1);
    const i64 bx = i64(x) + port->originX;
    if (bx < port->clip.left || bx >= port->clip.right) return;
    const i64 a = std::max<i64>(i64(y0) + port->originY, port->clip.top);
    const i64 b = std::min<i64>(i64(y1) + port->originY, port->clip.bottom);
    // The pixels of a column are not adjacent in memory, so each is blended as a run of one. As
    // with horizontal lines, the lower end is exclusive.
    for (i64 y = a; y < b; ++y) BlendRun(RowPtr(port, y), bx, 1, color);
}

namespace {
// Width 1 uses clipped runs for upright and level lines and a plotter for slanted ones; any other
// nonzero width becomes a filled four-corner polygon. The smooth flag matters only to slanted
// lines of width 1. A null port is ignored for widths 0 and 1 but raises for the rest.
void LineCommon(SImagePort* port, i32 x0, i32 y0, i32 x1, i32 y1, i32 width, bool smooth) {
    if (width == 0) return;
    if (width == 1) {
        if (!port) return;
        if (x0 == x1) {
            DrawVLineColor(port, x0, y0, y1, port->pen);
        } else if (y0 == y1) {
            DrawHLineColor(port, x0, y0, x1, port->pen);
        } else {
            // The plotters write through callbacks that take buffer coordinates, so the origin is
            // added here. The two branches above pass local points, since those methods add it
            // themselves.
            const i32 bx0 = Sat(i64(x0) + port->originX), by0 = Sat(i64(y0) + port->originY);
            const i32 bx1 = Sat(i64(x1) + port->originX), by1 = Sat(i64(y1) + port->originY);
            if (smooth) UPixmap::PlotSmoothLine(bx0, by0, bx1, by1, &port->clip, PlotWeightedPixel, port, port->pen);
            else UPixmap::PlotLine(bx0, by0, bx1, by1, &port->clip, PlotPixel, port, port->pen);
        }
        return;
    }
    SPoint corners[4];
    UPixmap::MakeWideLinePolygon(x0, y0, x1, y1, width, corners);
    Checked(port);
    // The polygon keeps local coordinates and zero offsets because PaintSpan adds the origin;
    // adding it here as well would shift the line twice.
    UPixmap::FillPolygonSpans(0, 0, corners, 4, PaintSpan, port, port->pen);
}
}  // namespace

void DrawLine(SImagePort* port, i32 x0, i32 y0, i32 x1, i32 y1, i32 width) {
    LineCommon(port, x0, y0, x1, y1, width, false);
}

void DrawSmoothLine(SImagePort* port, i32 x0, i32 y0, i32 x1, i32 y1, i32 width) {
    LineCommon(port, x0, y0, x1, y1, width, true);
}

void FillBoxColor(SImagePort* port, i32 left, i32 top, i32 right, i32 bottom, SColor color) {
    Checked(port);
    SRect r;
    if (!ClipBox(port, i64(left) + port->originX, i64(top) + port->originY, i64(right) + port->originX,
                 i64(bottom) + port->originY, &r))
        return;
    const i64 w = i64(r.right) - r.left;
    // Only an opaque colour can be stored as one run, and only if the box fills every byte of its
    // rows. An image 4 pixels wide has 16-byte rows and qualifies; one 3 pixels wide also has
    // 16-byte rows but only 12 bytes of pixels, so it goes row by row.
    if (UColor::Alpha(color) == 0 && u64(w) * 4 == port->pixmap.rowBytes) {
        // Whole rows without padding are one run.
        StoreRun(RowPtr(port, r.top), 0, w * (i64(r.bottom) - r.top), color);
        return;
    }
    for (i32 y = r.top; y < r.bottom; ++y) BlendRun(RowPtr(port, y), r.left, w, color);
}

void FillBox(SImagePort* port, i32 left, i32 top, i32 right, i32 bottom) {
    FillBoxColor(port, left, top, right, bottom, Checked(port)->pen);
}

void FillRect(SImagePort* port, const SRect* r) {
    if (!r) UError::Throw(ErrCode::InvalidValue);
    FillBox(port, r->left, r->top, r->right, r->bottom);
}

void FillRectColor(SImagePort* port, const SRect* r, SColor color) {
    if (!r) UError::Throw(ErrCode::InvalidValue);
    FillBoxColor(port, r->left, r->top, r->right, r->bottom, color);
}

// Names the whole image but goes through FillBoxColor, so only the part inside the clip is
// painted, and a partly transparent colour blends.
void FillAll(SImagePort* port, SColor color) {
    Checked(port);
    const SRect img = LocalImage(port);
    FillBoxColor(port, img.left, img.top, img.right, img.bottom, color);
}

void FrameRect(SImagePort* port, const SRect* r, u32 width) {
    if (!r) UError::Throw(ErrCode::InvalidValue);
    FrameBox(port, r->left, r->top, r->right, r->bottom, width);
}

void FrameBox(SImagePort* port, i32 left, i32 top, i32 right, i32 bottom, u32 n) {
    Checked(port);
    if (right <= left || bottom <= top || n == 0) return;
    // The level lines take the corners and the upright ones stay between them, so a partly
    // transparent pen does not blend a corner twice. A 10 x 10 box at 0,0 gets rows 0 and 9 in
    // full, then columns 0 and 9 over rows 1 to 8.
    if (n == 1) {
        DrawHLine(port, left, top, right);
        DrawHLine(port, left, bottom - 1, right);
        DrawVLine(port, left, top + 1, bottom - 1);
        DrawVLine(port, right - 1, top + 1, bottom - 1);
        return;
    }
    // The borders meet, so the box is filled once instead of blending overlapping bands: height 10
    // with width 5 gives 10 <= 10. Unsigned subtraction yields the true size even where a signed
    // difference would overflow, as with -2000000000 to 2000000000.
    if (u64(u32(bottom) - u32(top)) <= 2 * u64(n) || u64(u32(right) - u32(left)) <= 2 * u64(n)) {
        FillBox(port, left, top, right, bottom);
        return;
    }
    const i32 w = i32(n);   // smaller than half the box, so it fits
    FillBox(port, left, top, right, top + w);
    FillBox(port, left, bottom - w, right, bottom);
    FillBox(port, left, top + w, left + w, bottom - w);
    FillBox(port, right - w, top + w, right, bottom - w);
}

void FillGradient(SImagePort* port, const SRect* rect, SColor a, SColor b) {
    Checked(port);
    if (!rect) UError::Throw(ErrCode::InvalidValue);
    SRect cut;
    if (!URect::Intersect(&cut, *rect, LocalClip(port))) return;
    const i64 w = i64(rect->right) - rect->left;
    auto ch = [w](int ca, int cb, i64 t) { return u8(ca + (cb - ca) * t / w); };
    for (i32 x = cut.left; x < cut.right; ++x) {
        // Runs from left to right, with the position measured from the full rectangle rather than
        // the visible part, so a clipped redraw gives the same colours. From 0 to 255 over 10
        // columns, column 5 gets 127 and the last one 229; the end colour itself lies just past
        // the right edge. The A bytes of both colours are ignored.
        const i64 t = i64(x) - rect->left;
        const SColor c = UColor::Make(ch(UColor::Red(a), UColor::Red(b), t), ch(UColor::Green(a), UColor::Green(b), t),
                                      ch(UColor::Blue(a), UColor::Blue(b), t));
        DrawVLineColor(port, x, cut.top, cut.bottom, c);
    }
}

void FillPattern(SImagePort* port, const SRect* rect, const SPixmap* pattern) {
    if (!rect || !pattern) return;
    Checked(port);
    SRect cut;
    if (!URect::Intersect(&cut, *rect, LocalClip(port))) return;
    const i64 pw = pattern->width, ph = pattern->height;
    if (pw <= 0 || ph <= 0) return;
    // Tiles sit on multiples of the pattern size in local coordinates; floor division keeps that
    // true left of and above the origin, where truncation would leave a gap.
    if (pw == 1) {
        // Finds the pattern row for the first visible line: with a pattern 4 high and a top of -3,
        // the tile starts at -4, so drawing begins with row 1. From there the counter wraps at the
        // pattern height.
        i64 r = cut.top - FloorDiv(cut.top, ph) * ph;
        for (i32 y = cut.top; y < cut.bottom; ++y) {
            DrawHLineColor(port, cut.left, y, cut.right, UPixmap::GetPixelColor(pattern, 0, i32(r)));
            if (++r == ph) r = 0;
        }
        return;
    }
    const SRect saved = port->clip;
    // The caller's clip comes back on every way out, including a raise from DrawPixmap over an
    // unsupported depth.
    UMemory::Guard restore([port, saved] { port->clip = saved; });
    // Narrowing the clip lets the loop draw whole tiles and leave the cutting to the copy. The new
    // clip cannot exceed the old one, since cut was already intersected with it.
    SetClip(port, &cut);
    // Starts at the tile that covers the top-left corner, which may begin outside the rectangle:
    // for a pattern 8 wide, a left edge of 3 starts at 0 and one of -3 starts at -8.
    for (i64 y = FloorDiv(cut.top, ph) * ph; y < cut.bottom; y += ph)
        for (i64 x = FloorDiv(cut.left, pw) * pw; x < cut.right; x += pw) {
            const SPoint at{i32(x), i32(y)};
            DrawPixmap(port, &at, pattern, nullptr, i32(pw), i32(ph));
        }
}

void SetRectTransparency(SImagePort* port, const SRect* rect, u8 value) {
    if (!rect) return;
    Checked(port);
    SRect r;
    if (!ClipBox(port, i64(rect->left) + port->originX, i64(rect->top) + port->originY,
                 i64(rect->right) + port->originX, i64(rect->bottom) + port->originY, &r))
        return;
    for (i32 y = r.top; y < r.bottom; ++y) {
        u8* row = RowPtr(port, y);
        // Replaces only the A byte; the colour channels stay, and the clip limits the area.
        for (i32 x = r.left; x < r.right; ++x) Store(row, x, UColor::WithAlpha(Load(row, x), value));
    }
}

bool FillPolygon(SImagePort* port, i32 offsetX, i32 offsetY, const SPoint* points, u32 count) {
    Checked(port);
    return UPixmap::FillPolygonSpans(offsetX, offsetY, points, count, PaintSpan, port, port->pen);
}

// Start point and spans are handled in buffer coordinates, and the bounds from the fill are passed
// back without subtracting the origin. A start outside the clip paints nothing and gives empty
// bounds.
bool FloodFill(SImagePort* port, i32 x, i32 y, SColor color, SRect* bounds) {
    Checked(port);
    const i64 bx = i64(x) + port->originX, by = i64(y) + port->originY;
    if (!InClip(port, bx, by)) {
        if (bounds) *bounds = SRect{0, 0, 0, 0};
        return false;
    }
    // The seed colour has to be read before the first span is written, because the fill compares
    // every candidate pixel with it.
    const u32 seed = Load(RowPtr(port, by), bx);
    return UPixmap::FloodFillSpans(i32(bx), i32(by), IsSeedColor, FillSpan, port, seed, color, bounds);
}

// ----- text --------------------------------------------------------------------------------------

namespace {
constexpr u8 kEllipsis[] = {0xE2, 0x80, 0xA6};

// Does not clip, so the area handed to PaintText in DrawLineAt must already be cut to the clip.
void BlendSpan(void* context, i32 x0, i32 y, i32 x1, u32 color) {
    if (x1 > x0) BlendRun(RowPtr(static_cast<SImagePort*>(context), y), x0, i64(x1) - x0, color);
}

// One line with its top-left corner at the buffer point (x, y), in the pen, cut to the clip. Opaque
// pens store their word straight into the buffer; partly transparent ones blend run by run.
void DrawLineAt(SImagePort* p, const u8* data, u32 strike, i64 x, i64 y, const u8* text, u32 length) {
    const SColor pen = p->pen;
    const u8 a = UColor::Alpha(pen);
    if (a == 255 || !text || !length) return;
    const SPoint at{Sat(x), Sat(y)};
    if (a == 0) {
        UBuiltinFont::DrawText(data, strike, &p->pixmap, at, &p->clip, text, length, pen);
        return;
    }
    SRect area;
    if (ClipBox(p, 0, 0, p->pixmap.width, p->pixmap.height, &area))
        UBuiltinFont::PaintText(data, strike, &area, at, text, length, BlendSpan, p, pen);
}

// Left edge of a line of the given width between left and right: 4 right, else 16 centred, else left.
i64 AlignX(u32 flags, i64 left, i64 right, i64 width) {
    // The right flag wins when both are set. Centring a width of 30 between 10 and 110 gives (120
    // - 30) / 2 = 45. A line wider than the space gets a position left of the edge, so it
    // overhangs on both sides.
    if (flags & UImage::kTextRight) return right - width;
    if (flags & UImage::kTextCenter) return (left + right - width) / 2;
    return left;
}

i64 AlignY(u32 flags, i64 top, i64 bottom, i64 height) {
    if (flags & UImage::kTextBottom) return bottom - height;
    if (flags & UImage::kTextMiddle) return (top + bottom - height) / 2;
    return top;
}

i32 RectWidth(const SRect& r) { return Sat(i64(r.right) - r.left); }

// The line of a line-start table that holds the offset: the last whose start is not past it.
u32 LineOf(const u32* starts, u32 lineCount, u32 offset) {
    u32 after;
    UArray::SearchBy(
        lineCount, [&](u32 at) { return offset < starts[at] ? -1 : offset > starts[at] ? 1 : 0; }, &after,
        UArray::kSearchAfterLast);
    return after ? after - 1 : 0;
}
}  // namespace

// The rectangle only positions the line; cutting is done by the port's clip, so text too long for
// the rectangle runs on past its edge. DrawTextTruncated is the variant that shortens it.
void DrawText(SImagePort* port, SFontDesc font, const SRect* r, const u8* text, u32 length, u32 flags) {
    Checked(port);
    if (!r || !text || !length || r->right <= r->left || r->bottom <= r->top) return;
    u32 strike = 0;
    const u8* data = UFontDesc::GetFontData(font, &strike);
    // Left-aligned text needs no width.
    const i64 w = flags & (kTextRight | kTextCenter) ? UBuiltinFont::MeasureText(data, strike, text, length) : 0;
    const i64 x = AlignX(flags, r->left, r->right, w);
    const i64 y = AlignY(flags, r->top, r->bottom, UBuiltinFont::GetStrikeSize(data, strike));
    DrawLineAt(port, data, strike, x + port->originX, y + port->originY, text, length);
}

namespace {
// Counts the calls in which DrawTextTruncated found the text too long, including those where not
// even the ellipsis fitted and nothing was drawn. Wrapped text adds to it through its shortened
// last line.
u64 gCutTexts = 0;
}  // namespace

u64 GetCutTextCount() { return gCutTexts; }

void DrawTextTruncated(SImagePort* port, SFontDesc font, const SRect* r, const u8* text, u32 length, u32 flags) {
    Checked(port);
    if (!r || !text || !length || r->right <= r->left || r->bottom <= r->top) return;
    u32 strike = 0;
    const u8* data = UFontDesc::GetFontData(font, &strike);
    const i64 avail = i64(r->right) - r->left;
    u32 fit = 0;
    u32 n = UBuiltinFont::FitText(data, strike, text, length, Sat(avail), &fit);
    i64 f = fit, e = 0;
    if (n < length) {
        ++gCutTexts;
        e = UBuiltinFont::MeasureText(data, strike, kEllipsis, sizeof kEllipsis);
        // Drops characters from the end until the ellipsis fits beside the rest. With 100
        // available, 95 used and an ellipsis of 12, only 5 are free, so the text is shortened.
        // Going back from n - 1 to a character boundary makes n fall on each turn and never splits
        // a multi-byte character.
        while (avail - f < e) {
            // Even without text the ellipsis is too wide, so nothing is drawn.
            if (n == 0) return;
            n = UText::CutToCharBoundary(text, n - 1);
            f = UBuiltinFont::MeasureText(data, strike, text, n);
        }
    }
    // Text and ellipsis are aligned as one piece of width f + e; the ellipsis then starts exactly
    // where the text ends.
    const i64 x = AlignX(flags, r->left, r->right, f + e) + port->originX;
    const i64 y = AlignY(flags, r->top, r->bottom, UBuiltinFont::GetStrikeSize(data, strike)) + port->originY;
    DrawLineAt(port, data, strike, x, y, text, n);
    if (e > 0) DrawLineAt(port, data, strike, x + f, y, kEllipsis, sizeof kEllipsis);
}

u32 GetWrappedTextHeight(SFontDesc font, const SRect* r, const u8* text, u32 length) {
    if (!length || !text || !r) return 0;
    const i32 width = RectWidth(*r);
    if (width < 1) return 0;
    u64 lines = 0;
    for (u32 pos = 0; pos < length;) {
        const u32 n = UFontDesc::BreakLine(font, text + pos, length - pos, width);
        ++lines;
        // A break length of 0 would never advance, so it ends the loop; the line is still counted.
        // The product is formed in 64 bits and capped at the largest u32.
        if (n == 0 || n >= length - pos) break;
        pos += n;
    }
    const u64 height = lines * UFontDesc::GetLineHeight(font);
    return height > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(height);
}

void DrawWrappedText(SImagePort* port, SFontDesc font, const SRect* r, const u8* text, u32 length, u32 flags) {
    Checked(port);
    if (!r || !text || !length || r->right <= r->left || r->bottom <= r->top) return;
    const i64 left = i64(r->left) + port->originX, right = i64(r->right) + port->originX;
    const i64 bottom = i64(r->bottom) + port->originY;
    i64 top = i64(r->top) + port->originY;
    u32 strike = 0;
    const u8* data = UFontDesc::GetFontData(font, &strike);
    const i64 lineHeight = UBuiltinFont::GetLineHeight(data, strike);
    i64 height = GetWrappedTextHeight(font, r, text, length);
    // Whole lines only: as many as the height holds, at least one; the last needs only its glyphs'
    // height, not the spacing below it.
    u64 lines = u64(-1);
    const i64 glyphs = UBuiltinFont::GetStrikeSize(data, strike);
    // With a line height of 16, glyphs of 12 and a box of 40, three lines need 48 - 4 = 44 and do
    // not fit, so lines = 1 + (40 - 12) / 16 = 2 and the height becomes 32. A box of 44 would keep
    // all three.
    if ((flags & kTextWholeLines) && lineHeight > 0 && height - (lineHeight - glyphs) > bottom - top) {
        lines = u64(std::max<i64>(1 + (bottom - top - glyphs) / lineHeight, 1));
        height = i64(lines) * lineHeight;
    }
    // The vertical position uses the height after any reduction to whole lines, so this must
    // follow the block above.
    if (flags & kTextMiddle) top += (bottom - top - height) / 2;
    else if (flags & kTextBottom) top = bottom - height;
    const i64 visTop = std::max<i64>(top, port->clip.top), visBottom = std::min<i64>(bottom, port->clip.bottom);
    if (visTop >= visBottom) return;
    const i32 width = RectWidth(*r);
    // Lines above the visible part are still broken, since the start of each depends on the one
    // before, but they are neither measured nor drawn. The loop stops at the lower visible edge.
    for (u32 pos = 0; pos < length && top < visBottom && lines > 0; --lines) {
        const u32 n = UFontDesc::BreakLine(font, text + pos, length - pos, width);
        if (n == 0) break;
        if (lines == 1 && pos + n < length) {
            // The last line that fits takes what is left, cut with an ellipsis.
            const SRect last = {r->left, Sat(top - port->originY), r->right, Sat(top - port->originY + lineHeight)};
            // The origin was taken off again for this rectangle because DrawTextTruncated adds it.
            // Only the horizontal flags are passed on: the rectangle is one line high and the text
            // belongs at its top.
            DrawTextTruncated(port, font, &last, text + pos, length - pos, flags & (kTextRight | kTextCenter));
            return;
        }
        if (top + lineHeight > visTop) {
            const i64 w = UBuiltinFont::MeasureText(data, strike, text + pos, n);
            DrawLineAt(port, data, strike, AlignX(flags, left, right, w), top, text + pos, n);
        }
        top += lineHeight;
        pos += n;
    }
}

// Draws the bytes from start to start + count of text that is already broken into lines. Each line
// keeps its place in the rectangle, so a partial range lands exactly where a full draw would put
// it.
void DrawTextLines(SImagePort* port, SFontDesc font, const SRect* r, const u8* text, u32 textLength,
                   const u32* starts, u32 lineCount, u32 start, u32 count, u32 alignment) {
    if (!port || !r || !text || !textLength || !starts || !lineCount || !count || start >= textLength) return;
    // Comparing with the remaining length avoids the overflow of start + count for a very large
    // count.
    const u32 end = count > textLength - start ? textLength : start + count;
    // Offsets from the table are kept inside the text and in order, whatever the table holds.
    auto lineStart = [&](u32 i) { return std::min(starts[i], textLength); };
    // Reads the entry after line i, so the table must hold lineCount + 1 starts, the last one
    // marking the end of the final line.
    auto lineEnd = [&](u32 i) { return std::max(lineStart(i), std::min(starts[i + 1], textLength)); };

    u32 first = start == 0 ? 0 : LineOf(starts, lineCount, start);
    u32 s = start - std::min(start, lineStart(first));
    u32 last = end < textLength ? LineOf(starts, lineCount, end) : lineCount - 1;
    u32 e = end - std::min(end, lineStart(last));

    u32 strike = 0;
    const u8* data = UFontDesc::GetFontData(font, &strike);
    const i64 h = UBuiltinFont::GetLineHeight(data, strike);
    if (h <= 0) return;
    const i64 top = i64(r->top) + port->originY, bottom = i64(r->bottom) + port->originY;
    const i64 left = i64(r->left) + port->originX, right = i64(r->right) + port->originX;
    const i64 visTop = std::max<i64>(top, port->clip.top), visBottom = std::min<i64>(bottom, port->clip.bottom);
    if (visTop >= visBottom) return;
    const i64 firstVisible = (visTop - top) / h;
    if (firstVisible >= lineCount) return;
    if (first < firstVisible) {
        first = u32(firstVisible);
        s = 0;
    }
    const i64 lastVisible = std::min<i64>((visBottom - top) / h, lineCount - 1);
    if (last > lastVisible) {
        last = u32(lastVisible);
        e = 0xFFFFFFFFu;   // the last line is drawn whole
    }
    if (first > last) return;

    for (u32 i = first; i <= last; ++i) {
        const u8* line = text + lineStart(i);
        const u32 len = lineEnd(i) - lineStart(i);
        const u32 to = i == last ? std::min(len, e) : len;
        const u32 from = i == first ? std::min(s, to) : 0;
        if (from >= to) continue;
        // Alignment uses the width of the whole line even if only part of it is drawn; the width
        // of the skipped bytes is then added to reach the first drawn one.
        const i64 x = AlignX(alignment == kTextRight ? kTextRight : alignment == kTextCenter ? kTextCenter : 0, left,
                             right, UBuiltinFont::MeasureText(data, strike, line, len));
        DrawLineAt(port, data, strike, x + UBuiltinFont::MeasureText(data, strike, line, from), top + i64(i) * h,
                   line + from, to - from);
    }
}

// ----- copies ----------------------------------------------------------------------------------

namespace {
// A null point means local 0,0. Only the destination's clip is passed on; the source port's clip
// plays no part in a copy.
void CopyPorts(SImagePort* dst, const SPoint* dstPt, const SImagePort* src, const SPoint* srcPt, i32 width,
               i32 height, const SColor* key) {
    Checked(dst);
    Checked(src);
    const SPoint d = ToBuffer(dst, OrZero(dstPt)), s = ToBuffer(src, OrZero(srcPt));
    SPixmap srcPm = src->pixmap;
    if (key) UPixmap::CopyPixelsKeyed(&dst->pixmap, &d, &srcPm, &s, width, height, *key, &dst->clip);
    else UPixmap::CopyPixels(&dst->pixmap, &d, &srcPm, &s, width, height, &dst->clip);
}

void CheckPixmap(const SPixmap* pm, bool keyedDst) {
    if (!pm) UError::Throw(ErrCode::InvalidValue);
    // Keyed copies into a pixmap accept only depths 8, 16 and 32 as the destination; the other
    // copies accept every known depth.
    const bool ok = keyedDst ? (pm->depth == 8 || pm->depth == 16 || pm->depth == 32) : KnownDepth(pm->depth);
    if (!ok) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
}
}  // namespace

void CopyImage(SImagePort* dst, const SPoint* dstPt, const SImagePort* src, const SPoint* srcPt, i32 width,
               i32 height) {
    CopyPorts(dst, dstPt, src, srcPt, width, height, nullptr);
}

void CopyImageKeyed(SImagePort* dst, const SPoint* dstPt, const SImagePort* src, const SPoint* srcPt, i32 width,
                    i32 height, SColor key) {
    CopyPorts(dst, dstPt, src, srcPt, width, height, &key);
}

void DrawPixmap(SImagePort* port, const SPoint* dstPt, const SPixmap* pixmap, const SPoint* srcPt, i32 width,
                i32 height) {
    Checked(port);
    CheckPixmap(pixmap, false);
    const SPoint d = ToBuffer(port, OrZero(dstPt));
    // The source is a bare pixmap with no origin, so srcPt goes through unchanged, while the
    // destination point is moved by the port's origin.
    UPixmap::CopyPixels(&port->pixmap, &d, pixmap, srcPt, width, height, &port->clip);
}

void DrawPixmapKeyed(SImagePort* port, const SPoint* dstPt, const SPixmap* pixmap, const SPoint* srcPt,
                     i32 width, i32 height, SColor key) {
    Checked(port);
    CheckPixmap(pixmap, false);
    const SPoint d = ToBuffer(port, OrZero(dstPt));
    UPixmap::CopyPixelsKeyed(&port->pixmap, &d, pixmap, srcPt, width, height, key, &port->clip);
}

void CopyToPixmap(SPixmap* pixmap, const SPoint* dstPt, const SImagePort* port, const SPoint* srcPt, i32 width,
                  i32 height) {
    Checked(port);
    CheckPixmap(pixmap, false);
    const SPoint s = ToBuffer(port, OrZero(srcPt));
    // A bare pixmap has no clip, hence the null; the port is the source here, and its clip does
    // not limit what is read.
    UPixmap::CopyPixels(pixmap, dstPt, &port->pixmap, &s, width, height, nullptr);
}

void CopyToPixmapKeyed(SPixmap* pixmap, const SPoint* dstPt, const SImagePort* port, const SPoint* srcPt,
                       i32 width, i32 height, SColor key) {
    Checked(port);
    CheckPixmap(pixmap, true);
    const SPoint s = ToBuffer(port, OrZero(srcPt));
    UPixmap::CopyPixelsKeyed(pixmap, dstPt, &port->pixmap, &s, width, height, key, nullptr);
}

void DrawMagnified(SImagePort* dst, const SPoint* dstPt, const SImagePort* src, const SRect* srcRect, u32 f) {
    Checked(dst);
    Checked(src);
    if (f < 1 || f > 512) UError::Throw(ErrCode::InvalidValue);
    const SPoint at = OrZero(dstPt);
    const SRect whole{0, 0, src->pixmap.width, src->pixmap.height};
    const SRect rect = srcRect ? *srcRect : whole;
    if (URect::IsEmpty(rect)) return;
    if (f == 1) {
        const SPoint sp{rect.left, rect.top};
        CopyImage(dst, &at, src, &sp, Sat(i64(rect.right) - rect.left), Sat(i64(rect.bottom) - rect.top));
        return;
    }
    // The part of the rectangle inside the source image, in source buffer coordinates.
    const i64 sl = std::max<i64>(i64(rect.left) + src->originX, 0);
    const i64 st = std::max<i64>(i64(rect.top) + src->originY, 0);
    const i64 sr = std::min<i64>(i64(rect.right) + src->originX, src->pixmap.width);
    const i64 sb = std::min<i64>(i64(rect.bottom) + src->originY, src->pixmap.height);
    if (sl >= sr || st >= sb) return;
    // Source buffer x maps to destination buffer x0 + (x - rect.left - src.originX) * f.
    const i64 x0 = i64(at.x) + dst->originX, y0 = i64(at.y) + dst->originY;
    // This is the corner of the rectangle before it was cut to the image. Scaling from it rather
    // than from the cut corner keeps each source pixel in its place when part of the rectangle
    // lies outside.
    const i64 rl = i64(rect.left) + src->originX, rt = i64(rect.top) + src->originY;
    const i64 dl = std::max<i64>(x0 + (sl - rl) * f, dst->clip.left);
    const i64 dt = std::max<i64>(y0 + (st - rt) * f, dst->clip.top);
    const i64 dr = std::min<i64>(x0 + (sr - rl) * f, dst->clip.right);
    const i64 db = std::min<i64>(y0 + (sb - rt) * f, dst->clip.bottom);
    for (i64 y = dt; y < db; ++y) {
        const u8* srow = RowPtr(src, rt + FloorDiv(y - y0, f));
        u8* drow = RowPtr(dst, y);
        for (i64 x = dl; x < dr;) {
            const i64 sx = FloorDiv(x - x0, f);
            // A block may begin left of the visible area, so its end is computed from the source
            // column. With factor 3, x0 = 0 and x = 4, the source column is 1 and its block ends
            // at 6, so two pixels are stored. Words are stored without blending.
            const i64 blockEnd = std::min<i64>(x0 + (sx + 1) * f, dr);
            StoreRun(drow, x, blockEnd - x, Load(srow, rl + sx));
            x = blockEnd;
        }
    }
}

void FlipVertical(SImagePort* port, const SRect* rect) {
    Checked(port);
    SRect r = rect ? *rect : LocalImage(port);
    URect::ClampToBounds(&r, LocalImage(port));
    if (URect::IsEmpty(r)) return;
    const i64 l = i64(r.left) + port->originX, t = i64(r.top) + port->originY, b = i64(r.bottom) + port->originY;
    const size_t n = size_t(i64(r.right) - r.left) * 4;
    // Swaps rows from the outside inwards; with 5 rows it swaps 0 with 4 and 1 with 3, and the
    // middle one stays. The two rows are never the same, so the swapped ranges cannot overlap. The
    // clip is not consulted.
    for (i64 i = 0; i < (b - t) / 2; ++i) {
        u8* a = RowPtr(port, t + i) + 4 * l;
        u8* z = RowPtr(port, b - 1 - i) + 4 * l;
        std::swap_ranges(a, a + n, z);
    }
}

}  // namespace UImage

// ----- colour reduction ------------------------------------------------------------------------

namespace {
// A UMemory block freed on every way out.
template <class T>
struct SBlock {
    T* p = nullptr;
    SBlock() = default;
    SBlock(const SBlock&) = delete;
    SBlock& operator=(const SBlock&) = delete;
    ~SBlock() { UMemory::Free(&p); }
    // The memory comes zeroed, which the colour tables and sums below rely on. An earlier block is
    // not freed here, so this is to be called on an empty holder; code that grows a table takes a
    // new holder and swaps the pointers.
    T* Take(u64 count) {
        if (count * sizeof(T) > 0xFFFFFFF0ull) UError::Throw(ErrCode::OutOfMemory);
        p = static_cast<T*>(UMemory::AllocClear(u32(count * sizeof(T))));
        return p;
    }
};

// Local rectangle (null: whole image) carried into buffer coordinates and clamped to the image.
SRect BufferRectInImage(const SImagePort* port, const SRect* local) {
    const SRect image{0, 0, port->pixmap.width, port->pixmap.height};
    if (!local) return image;
    SRect r{Sat(i64(local->left) + port->originX), Sat(i64(local->top) + port->originY),
            Sat(i64(local->right) + port->originX), Sat(i64(local->bottom) + port->originY)};
    URect::ClampToBounds(&r, image);
    return r;
}

// The distinct colours of a rectangle. The order handed out is that of a chained table whose slot
// is colour mod slots, the newest colour first in each chain. A plain modulus puts every colour
// with the same low byte (that is, the same A) in one chain, so membership goes through a mixed
// open-addressed set and the chain order is rebuilt by one sort at the end.
struct SColorSet {
    // Any word, 0 included, can be a colour, so a key alone cannot mark a free slot; the used
    // table does that.
    SBlock<u32> keys;
    SBlock<u8> used;       // 1 where keys holds a colour
    SBlock<SColor> found;  // in order of discovery
    u32 capacity = 0, count = 0, foundCapacity = 0;

    // The set takes its slot from the low bits, and colours without A have an empty low byte. The
    // shift brings the high bits of the product down, where the mask can see them.
    static u32 Mix(u32 c) {
        u32 h = c * 0x9E3779B1u;
        return h ^ (h >> 15);
    }
    void Grow() {
        // The capacity stays a power of two, so that capacity - 1 works as a mask. Entries are
        // inserted anew because their slot depends on the capacity.
        const u32 newCap = capacity ? capacity * 2 : 1024;
        SBlock<u32> k;
        SBlock<u8> u;
        k.Take(newCap);
        u.Take(newCap);
        for (u32 i = 0; i < capacity; ++i) {
            if (!used.p[i]) continue;
            u32 at = Mix(keys.p[i]) & (newCap - 1);
            while (u.p[at]) at = (at + 1) & (newCap - 1);
            u.p[at] = 1;
            k.p[at] = keys.p[i];
        }
        // After the swap the local holders own the old tables and free them on return. Both new
        // tables were obtained earlier, so a failed allocation leaves the set as it was.
        std::swap(k.p, keys.p);
        std::swap(u.p, used.p);
        capacity = newCap;
    }
    bool Add(SColor c) {
        // Keeps the table at most half full, so a probe always reaches a free slot and ends. With
        // 1024 slots, the check made while 512 colours are held gives 1026 > 1024 and doubles the
        // table. The first call also comes through here, since the capacity starts at 0.
        if (u64(count + 1) * 2 > capacity) Grow();
        u32 at = Mix(c) & (capacity - 1);
        while (used.p[at]) {
            if (keys.p[at] == c) return false;
            at = (at + 1) & (capacity - 1);
        }
        used.p[at] = 1;
        keys.p[at] = c;
        if (count == foundCapacity) {
            const u32 newCap = foundCapacity ? foundCapacity * 2 : 256;
            SBlock<SColor> f;
            f.Take(newCap);
            if (count) std::memcpy(f.p, found.p, size_t(count) * 4);
            std::swap(f.p, found.p);
            foundCapacity = newCap;
        }
        found.p[count++] = c;
        return true;
    }
};

// The slot count shapes only the order in which CollectColors reports colours, not which ones are
// found. A 100 x 100 rectangle has 10000 pixels and gives 4096.
u32 HistogramSlots(u64 pixels) {
    return pixels <= 1024 ? 256 : pixels <= 4096 ? 2048 : pixels <= 65536 ? 4096 : 8192;
}

// Gathers up to maximum distinct colours of the (local) rectangle; returns the slot count of the
// chained table whose order CollectColors reports.
u32 Gather(const SImagePort* port, const SRect* local, u32 maximum, SColorSet* set) {
    const SRect r = BufferRectInImage(port, local);
    // The 0 returned here goes with an empty set; CollectColors leaves on the empty set before it
    // divides by the slot count.
    if (URect::IsEmpty(r) || maximum == 0) return 0;
    // Unless the port keeps transparency, the A byte is masked off, and pixels that differ only in
    // A count as one colour.
    const u32 mask = port->keepTransparency ? 0xFFFFFFFFu : ~u32(0xFF);
    for (i64 y = r.top; y < r.bottom; ++y) {
        const u8* row = RowPtr(port, y);
        for (i64 x = r.left; x < r.right; ++x) {
            // Stops as soon as the limit is reached, so a count equal to maximum means at least
            // that many colours. The slot count returned still comes from the full rectangle.
            if (set->Add(Load(row, x) & mask) && set->count >= maximum) goto done;
        }
    }
done:
    return HistogramSlots(u64(i64(r.right) - r.left) * u64(i64(r.bottom) - r.top));
}

// ---- Wu's quantiser
constexpr int kSide = 65;
// Each axis has 64 levels plus an empty plane at index 0. With that plane, a box starting at the
// lower edge can be summed without a special case.
constexpr size_t kCells = size_t(kSide) * kSide * kSide;
inline size_t Cell(int r, int g, int b) { return size_t(r) * 4225 + size_t(g) * 65 + size_t(b); }

struct SBox {
    // Lower bounds are exclusive and upper ones inclusive: r0 = 0 and r1 = 20 cover levels 1 to
    // 20. vol counts the cells, and a box of one cell cannot be split further.
    i32 r0, r1, g0, g1, b0, b1, vol;
};

// The channel sums are 64-bit: a picture of 8.4 M bright pixels would overflow 32-bit sums.
struct SWuArea {
    SBox boxes[256];
    float variance[256];
    // m2 holds sums of r² + g² + b², wt pixel counts, and the other three the channel sums. They
    // are filled first as a histogram and turned into running totals by Moments; the box functions
    // work only after that. At about 8.8 MB the structure belongs on the heap.
    float m2[kCells];
    i32 wt[kCells];
    i64 mr[kCells];
    i64 mg[kCells];
    i64 mb[kCells];
};

template <class T>
f64 Vol(const SBox& c, const T* m) {
    // Takes the total up to the upper corner, subtracts what lies below each lower bound and adds
    // back what was subtracted twice. Eight reads thus give the sum over a box of any size.
    return f64(m[Cell(c.r1, c.g1, c.b1)]) - f64(m[Cell(c.r1, c.g1, c.b0)]) - f64(m[Cell(c.r1, c.g0, c.b1)]) +
           f64(m[Cell(c.r1, c.g0, c.b0)]) - f64(m[Cell(c.r0, c.g1, c.b1)]) + f64(m[Cell(c.r0, c.g1, c.b0)]) +
           f64(m[Cell(c.r0, c.g0, c.b1)]) - f64(m[Cell(c.r0, c.g0, c.b0)]);
}

// The part of Vol that does not depend on the box's upper bound along dir.
template <class T>
f64 Bottom(const SBox& c, int dir, const T* m) {
    switch (dir) {
    case 0:
        return -f64(m[Cell(c.r0, c.g1, c.b1)]) + m[Cell(c.r0, c.g1, c.b0)] + m[Cell(c.r0, c.g0, c.b1)] -
               m[Cell(c.r0, c.g0, c.b0)];
    case 1:
        return -f64(m[Cell(c.r1, c.g0, c.b1)]) + m[Cell(c.r1, c.g0, c.b0)] + m[Cell(c.r0, c.g0, c.b1)] -
               m[Cell(c.r0, c.g0, c.b0)];
    default:
        return -f64(m[Cell(c.r1, c.g1, c.b0)]) + m[Cell(c.r1, c.g0, c.b0)] + m[Cell(c.r0, c.g1, c.b0)] -
               m[Cell(c.r0, c.g0, c.b0)];
    }
}

// The rest of Vol when the upper bound along dir is pos.
template <class T>
f64 Top(const SBox& c, int dir, int pos, const T* m) {
    // For a fixed axis, Bottom plus Top at the box's own upper bound equals Vol. Maximize
    // therefore computes Bottom once and only Top for each trial position.
    switch (dir) {
    case 0:
        return f64(m[Cell(pos, c.g1, c.b1)]) - m[Cell(pos, c.g1, c.b0)] - m[Cell(pos, c.g0, c.b1)] +
               m[Cell(pos, c.g0, c.b0)];
    case 1:
        return f64(m[Cell(c.r1, pos, c.b1)]) - m[Cell(c.r1, pos, c.b0)] - m[Cell(c.r0, pos, c.b1)] +
               m[Cell(c.r0, pos, c.b0)];
    default:
        return f64(m[Cell(c.r1, c.g1, pos)]) - m[Cell(c.r1, c.g0, pos)] - m[Cell(c.r0, c.g1, pos)] +
               m[Cell(c.r0, c.g0, pos)];
    }
}

float Var(const SBox& c, const SWuArea& a) {
    const f64 dr = Vol(c, a.mr), dg = Vol(c, a.mg), db = Vol(c, a.mb);
    const f64 xx = Vol(c, a.m2);
    // This is the sum of squared distances from the mean, not divided by the count. Two pixels
    // with red 10 and 20 give 500 - 30² / 2 = 50, which is 25 + 25. A box with many pixels thus
    // weighs more when the next one to split is chosen.
    return float(xx - (dr * dr + dg * dg + db * db) / Vol(c, a.wt));
}

// Looks for the cut that leaves the least spread in the two halves. The squares' total is the same
// for every cut, so it is enough to maximise squared sum over weight. For reds 10, 10 and 30,
// parting the 30 gives 400 / 2 + 900 / 1 = 1100, against 2500 / 3 = 833 uncut.
long double Maximize(const SBox& c, int dir, int first, int last, int* cut, f64 wholeR, f64 wholeG, f64 wholeB,
                     f64 wholeW, const SWuArea& a) {
    const f64 baseR = Bottom(c, dir, a.mr), baseG = Bottom(c, dir, a.mg), baseB = Bottom(c, dir, a.mb);
    const f64 baseW = Bottom(c, dir, a.wt);
    long double best = 0;
    *cut = -1;
    for (int i = first; i < last; ++i) {
        long double hr = baseR + Top(c, dir, i, a.mr), hg = baseG + Top(c, dir, i, a.mg);
        long double hb = baseB + Top(c, dir, i, a.mb), hw = baseW + Top(c, dir, i, a.wt);
        // A cut with no pixels in one half is skipped, which avoids a division by zero and ensures
        // that both boxes of a chosen cut hold pixels. If no position qualifies, the cut stays at
        // -1 and the result at 0.
        if (hw == 0) continue;
        long double t = (hr * hr + hg * hg + hb * hb) / hw;
        hr = wholeR - hr, hg = wholeG - hg, hb = wholeB - hb, hw = wholeW - hw;
        if (hw == 0) continue;
        t += (hr * hr + hg * hg + hb * hb) / hw;
        if (t > best) best = t, *cut = i;
    }
    return best;
}

// On success s1 shrinks to the lower part and s2 receives the upper one; on failure neither is
// touched.
bool Cut(SBox* s1, SBox* s2, const SWuArea& a) {
    const f64 wr = Vol(*s1, a.mr), wg = Vol(*s1, a.mg), wb = Vol(*s1, a.mb), ww = Vol(*s1, a.wt);
    int cutR, cutG, cutB;
    const float maxR = float(Maximize(*s1, 0, s1->r0 + 1, s1->r1, &cutR, wr, wg, wb, ww, a));
    const float maxG = float(Maximize(*s1, 1, s1->g0 + 1, s1->g1, &cutG, wr, wg, wb, ww, a));
    const float maxB = float(Maximize(*s1, 2, s1->b0 + 1, s1->b1, &cutB, wr, wg, wb, ww, a));
    int dir;
    if (maxR >= maxG && maxR >= maxB) {
        // One test is enough: the maxima are never below 0 and ties go to red, so a box that
        // cannot be cut on any axis ends up here with all three at 0. Green or blue is chosen only
        // with a maximum above 0, which comes with a valid position.
        if (cutR < 0) return false;
        dir = 0;
    } else if (maxG >= maxR && maxG >= maxB) {
        dir = 1;
    } else {
        dir = 2;
    }
    // s2 must take the old upper bounds before the next statement lowers one of them in s1.
    // Cutting red 0 to 64 at 20 leaves 0 to 20 in s1 and 20 to 64 in s2.
    s2->r1 = s1->r1, s2->g1 = s1->g1, s2->b1 = s1->b1;
    if (dir == 0) s2->r0 = s1->r1 = cutR, s2->g0 = s1->g0, s2->b0 = s1->b0;
    else if (dir == 1) s2->g0 = s1->g1 = cutG, s2->r0 = s1->r0, s2->b0 = s1->b0;
    else s2->b0 = s1->b1 = cutB, s2->r0 = s1->r0, s2->g0 = s1->g0;
    s1->vol = (s1->r1 - s1->r0) * (s1->g1 - s1->g0) * (s1->b1 - s1->b0);
    s2->vol = (s2->r1 - s2->r0) * (s2->g1 - s2->g0) * (s2->b1 - s2->b0);
    return true;
}

// Cumulative moments: each cell becomes the sum over the box from the origin to it.
void Moments(SWuArea* a) {
    i32 area[kSide];
    i64 areaR[kSide], areaG[kSide], areaB[kSide];
    float area2[kSide];
    for (int r = 1; r < kSide; ++r) {
        for (int i = 0; i < kSide; ++i) area[i] = areaR[i] = areaG[i] = areaB[i] = 0, area2[i] = 0;
        for (int g = 1; g < kSide; ++g) {
            i32 line = 0;
            i64 lineR = 0, lineG = 0, lineB = 0;
            float line2 = 0;
            for (int b = 1; b < kSide; ++b) {
                // line sums along blue, and area adds those lines over green within the current
                // red plane; adding the finished cell of the previous red plane, 4225 cells back,
                // completes the total. The order of the loops makes one pass in place sufficient,
                // and index 0 stays zero throughout.
                const size_t ind1 = Cell(r, g, b), ind2 = ind1 - 4225;
                line += a->wt[ind1], lineR += a->mr[ind1], lineG += a->mg[ind1], lineB += a->mb[ind1];
                line2 += a->m2[ind1];
                area[b] += line, areaR[b] += lineR, areaG[b] += lineG, areaB[b] += lineB, area2[b] += line2;
                a->wt[ind1] = a->wt[ind2] + area[b];
                a->mr[ind1] = a->mr[ind2] + areaR[b];
                a->mg[ind1] = a->mg[ind2] + areaG[b];
                a->mb[ind1] = a->mb[ind2] + areaB[b];
                a->m2[ind1] = a->m2[ind2] + area2[b];
            }
        }
    }
}

u32 IndexedEntries(u32 depth, u32 colorCount) {
    // Below 8 bits an index can reach only part of a larger palette: at depth 2 with 16 colours,
    // only the first 4 are considered.
    const u32 room = depth == 8 ? colorCount : (1u << depth);
    return std::min(room, colorCount);
}

// The size affects speed only: two colours that share a slot replace each other and are looked up
// again.
u32 CacheSlots(u64 pixels) {
    return pixels <= 1024 ? 512 : pixels <= 4096 ? 2048 : pixels <= 65536 ? 4096 : 8192;
}

// FNV-1 over the bytes B, G, R, A of the colour, starting from 0.
inline u32 CacheHash(SColor c) {
    u32 h = UColor::Blue(c);
    h = (h * 16777619u) ^ UColor::Green(c);
    h = (h * 16777619u) ^ UColor::Red(c);
    h = (h * 16777619u) ^ UColor::Alpha(c);
    return h;
}
}  // namespace

namespace UImage {

// Reports at most maximum, so a caller asking whether an image has more than 256 colours has to
// pass 257.
u32 CountColors(const SImagePort* port, const SRect* rect, u32 maximum) {
    Checked(port);
    SColorSet set;
    Gather(port, rect, maximum, &set);
    return set.count;
}

u32 CollectColors(const SImagePort* port, const SRect* rect, SColor* out, u32 n) {
    Checked(port);
    SColorSet set;
    const u32 slots = Gather(port, rect, n, &set);
    if (!out || set.count == 0) return 0;
    SBlock<u32> order;
    order.Take(set.count);
    // Positions are sorted rather than the colours, because the position in order of discovery
    // decides ties within a slot.
    for (u32 i = 0; i < set.count; ++i) order.p[i] = i;
    const SColor* found = set.found.p;
    // By slot, and within a slot the later-found colour first.
    u32* o = order.p;
    // With 256 slots and the A byte masked off, every colour falls in slot 0, and the result is
    // simply newest first.
    UArray::HeapSortBy(
        set.count,
        [o, found, slots](u32 i, u32 j) {
            const u32 a = o[i], b = o[j], sa = found[a] % slots, sb = found[b] % slots;
            if (sa != sb) return sa < sb ? -1 : 1;
            return a > b ? -1 : a < b ? 1 : 0;
        },
        [o](u32 i, u32 j) {
            const u32 t = o[i];
            o[i] = o[j];
            o[j] = t;
        });
    for (u32 i = 0; i < set.count; ++i) out[i] = found[order.p[i]];
    return set.count;
}

u32 BuildPalette(const SImagePort* port, const SRect* rect, SColor* out, u32 n) {
    Checked(port);
    SColor colors[257];
    // Asking for 257 separates exactly 256 colours, which are still listed as they are, from more,
    // which need the quantiser. If n is smaller than the count, only the first n of the list are
    // kept.
    const u32 count = CollectColors(port, rect, colors, 257);
    if (count > 256) return BuildOptimalPalette(port, rect, out, n);
    const u32 k = std::min(count, n);
    if (k && out) std::memcpy(out, colors, size_t(k) * sizeof(SColor));
    return out ? k : 0;
}

u32 BuildOptimalPalette(const SImagePort* port, const SRect* rect, SColor* out, u32 n) {
    Checked(port);
    const SRect r = BufferRectInImage(port, rect);
    if (URect::IsEmpty(r) || n == 0 || !out) return 0;
    // QuantizeWu expects buffer coordinates, so the local rectangle has been converted above.
    return QuantizeWu(port, &r, out, std::min<u32>(n, 256));
}

u32 QuantizeWu(const SImagePort* port, const SRect* bufferRect, SColor* out, u32 n) {
    Checked(port);
    if (!bufferRect || !out || n == 0) return 0;
    SRect r = *bufferRect;
    URect::ClampToBounds(&r, SRect{0, 0, port->pixmap.width, port->pixmap.height});
    if (URect::IsEmpty(r)) return 0;
    SBlock<SWuArea> block;
    SWuArea& a = *block.Take(1);
    i32 k = i32(std::min<u32>(n, 256));

    for (i64 y = r.top; y < r.bottom; ++y) {
        const u8* row = RowPtr(port, y);
        for (i64 x = r.left; x < r.right; ++x) {
            const SColor c = Load(row, x);
            const int cr = UColor::Red(c), cg = UColor::Green(c), cb = UColor::Blue(c);
            // Drops the two low bits and skips the empty plane: 200 >> 2 is 50, giving level 51,
            // and 255 gives 64. The sums keep the full 8-bit values, so the averages are finer
            // than the grid.
            const size_t at = Cell((cr >> 2) + 1, (cg >> 2) + 1, (cb >> 2) + 1);
            a.wt[at] += 1, a.mr[at] += cr, a.mg[at] += cg, a.mb[at] += cb;
            a.m2[at] += float(cr * cr + cg * cg + cb * cb);
        }
    }
    // Must run once, after the last pixel is added and before the first Cut, which reads the cells
    // as running totals.
    Moments(&a);

    a.boxes[0] = SBox{0, 64, 0, 64, 0, 64, 0};
    int next = 0;
    for (i32 i = 1; i < k; ++i) {
        if (Cut(&a.boxes[next], &a.boxes[i], a)) {
            // A box of a single cell gets 0 and so is never chosen for splitting again.
            a.variance[next] = a.boxes[next].vol > 1 ? Var(a.boxes[next], a) : 0.0f;
            a.variance[i] = a.boxes[i].vol > 1 ? Var(a.boxes[i], a) : 0.0f;
        } else {
            // Box i was never filled: the search below and the final count leave it out.
            a.variance[next] = 0.0f;
            --i;
        }
        next = 0;
        // Picks the box with the largest spread for the next cut. If none has any left, the
        // palette ends early: with n = 16 and three boxes of one cell each, k becomes 3.
        float best = a.variance[0];
        for (i32 j = 1; j <= i; ++j) {
            if (a.variance[j] > best) best = a.variance[j], next = j;
        }
        if (best <= 0.0f) {
            k = i + 1;
            break;
        }
    }

    for (i32 j = 0; j < k; ++j) {
        const SBox& box = a.boxes[j];
        const i64 weight = i64(Vol(box, a.wt));
        if (weight != 0) {
            // The entry is the box's average, truncated, with A = 0: reds 10 and 21 give 31 / 2 =
            // 15.
            out[j] = UColor::Make(u8(i64(Vol(box, a.mr)) / weight), u8(i64(Vol(box, a.mg)) / weight),
                                  u8(i64(Vol(box, a.mb)) / weight), 0);
        } else {
            UDebug::WriteFormat("CQ: bogus box %d", int(j));
            out[j] = 0;
        }
    }
    return u32(k);
}

// Matches each pixel to the nearest colour of the palette already in pm and packs the indices at
// its depth; the palette itself is not changed. Both points are local to their side, and the
// port's clip is not applied.
void CopyToIndexedPixmap(SPixmap* pm, const SPoint* dstPt, const SImagePort* port, const SPoint* srcPt, i32 width,
                         i32 height) {
    Checked(port);
    if (!pm) UError::Throw(ErrCode::InvalidValue);
    const u32 depth = pm->depth;
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8) UError::ThrowAt(ErrCode::InvalidValue, kTag, 618);
    if (!pm->pixels || !pm->colors || pm->width < 0 || pm->height < 0 ||
        pm->rowBytes < (u64(pm->width) * depth + 7) / 8) {
        UError::Throw(ErrCode::InvalidValue);
    }
    SPoint d = OrZero(dstPt), s = OrZero(srcPt);
    const SRect dstBounds{0, 0, pm->width, pm->height};
    const SRect srcBounds{-port->originX, -port->originY, Sat(i64(port->pixmap.width) - port->originX),
                          Sat(i64(port->pixmap.height) - port->originY)};
    SPoint m{0, 0};
    // Trims the points and the size in place to what both sides contain; the unchecked row and
    // pixel addressing below depends on it.
    if (!UPixmap::ClipCopy(&dstBounds, &srcBounds, nullptr, nullptr, &d, &s, &m, &width, &height)) return;
    if (width <= 0 || height <= 0) return;

    const u32 entries = IndexedEntries(depth, pm->colorCount);
    const u32 flags = port->keepTransparency ? UPixmap::kIndexMode : 0;
    const u32 slots = CacheSlots(u64(width) * u64(height));
    SBlock<u8> cache;
    cache.Take(u64(slots) * 5 + 28);
    // One block holds 28 leading bytes, then a colour word per slot, then an index byte per slot,
    // which is why it takes five bytes for each slot.
    u32* words = reinterpret_cast<u32*>(cache.p + 28);
    u8* indices = cache.p + 28 + size_t(slots) * 4;
    const u8 zeroIndex = u8(UPixmap::FindNearestColor(pm->colors, entries, 0, flags));

    const i64 sx0 = i64(s.x) + port->originX, sy0 = i64(s.y) + port->originY;
    for (i32 y = 0; y < height; ++y) {
        const u8* srow = RowPtr(port, sy0 + y);
        u8* drow = pm->pixels + size_t(d.y + y) * pm->rowBytes;
        for (i32 x = 0; x < width; ++x) {
            const SColor c = Load(srow, sx0 + x);
            u8 index;
            // The cache starts zeroed, so an empty slot looks as if it held colour 0. That colour
            // is therefore answered from the index found beforehand and never looked up in the
            // cache.
            if (c == 0) {
                index = zeroIndex;
            } else {
                const u32 slot = CacheHash(c) % slots;
                u32 held;
                std::memcpy(&held, words + slot, 4);
                if (held == c) {
                    index = indices[slot];
                } else {
                    index = u8(UPixmap::FindNearestColor(pm->colors, entries, c, flags));
                    std::memcpy(words + slot, &c, 4);
                    indices[slot] = index;
                }
            }
            const u32 dx = u32(d.x + x);
            if (depth == 8) {
                drow[dx] = index;
            } else {
                // The leftmost pixel sits in the high bits of its byte. At depth 2, pixel 5 starts
                // at bit 10, so it lies in byte 1 with shift 8 - 2 - 2 = 4 and mask 0x30. The
                // other pixels in that byte are kept, including those outside the copied area.
                const u32 bit = dx * depth, shift = 8 - depth - bit % 8, mask = ((1u << depth) - 1) << shift;
                drow[bit / 8] = u8((drow[bit / 8] & ~mask) | ((u32(index) << shift) & mask));
            }
        }
    }
}

}  // namespace UImage
