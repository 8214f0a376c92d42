#include "graphics/UImage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/UError.h"
#include "core/UMemory.h"

namespace {
constexpr u32 kTag = ModuleTag("I");

UImage::ThemeColorHook gThemeColorHook = nullptr;
UImage::FontColorHook gFontColorHook = nullptr;

// Stand-in until URect lands.
bool RectEmpty(const SRect& r) { return r.right <= r.left || r.bottom <= r.top; }
bool Intersect(SRect* out, const SRect& a, const SRect& b) {
    SRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
    if (RectEmpty(r)) {
        *out = SRect{0, 0, 0, 0};
        return false;
    }
    *out = r;
    return true;
}
void ClampToBounds(SRect* r, const SRect& b) {
    r->left = std::clamp(r->left, b.left, std::max(b.left, b.right));
    r->right = std::clamp(r->right, b.left, std::max(b.left, b.right));
    r->top = std::clamp(r->top, b.top, std::max(b.top, b.bottom));
    r->bottom = std::clamp(r->bottom, b.top, std::max(b.top, b.bottom));
}

i32 Sat(i64 v) { return i32(std::clamp<i64>(v, INT32_MIN, INT32_MAX)); }

SImagePort* Checked(const SImagePort* port) {
    if (!port || port->magic != kImagePortMagic) UError::Throw(ErrCode::InvalidObject);
    return const_cast<SImagePort*>(port);
}

u8* RowPtr(const SImagePort* p, i64 y) { return p->pixmap.pixels + size_t(y) * p->pixmap.rowBytes; }
u32 Load(const u8* row, i64 x) {
    u32 v;
    std::memcpy(&v, row + 4 * x, 4);
    return v;
}
void Store(u8* row, i64 x, u32 v) { std::memcpy(row + 4 * x, &v, 4); }

bool InClip(const SImagePort* p, i64 x, i64 y) {
    return x >= p->clip.left && x < p->clip.right && y >= p->clip.top && y < p->clip.bottom;
}

// One channel of the blending rule, signed and truncated toward zero.
inline u32 BlendChannel(int c, int old, int a) { return u32(c + (old - c) * a / 255) & 0xFF; }

inline u32 Blend(u32 old, SColor c, int a) {
    return UColor::Make(u8(BlendChannel(UColor::Red(c), UColor::Red(old), a)),
                        u8(BlendChannel(UColor::Green(c), UColor::Green(old), a)),
                        u8(BlendChannel(UColor::Blue(c), UColor::Blue(old), a)), UColor::Alpha(old));
}

void StoreRun(u8* row, i64 x, i64 n, u32 word) {
    u8* p = row + 4 * x;
    if ((uptr(p) & 3) == 0) {
#if defined(__x86_64__)
        // The string store runs at the speed of memset on long rows; a plain loop reaches a quarter.
        size_t count = size_t(n);
        asm volatile("rep stosl" : "+D"(p), "+c"(count) : "a"(word) : "memory");
#else
        std::fill_n(reinterpret_cast<u32*>(p), size_t(n), word);
#endif
    } else {
        for (i64 i = 0; i < n; ++i) std::memcpy(p + 4 * i, &word, 4);
    }
}

// Draws a run of n pixels of one row (buffer coordinates, already clipped) with the blending rule.
void BlendRun(u8* row, i64 x, i64 n, SColor c) {
    const int a = UColor::Alpha(c);
    if (a == 255 || n <= 0) return;
    if (a == 0) {
        StoreRun(row, x, n, c);
        return;
    }
    for (i64 i = 0; i < n; ++i) Store(row, x + i, Blend(Load(row, x + i), c, a));
}

// The box (buffer coordinates) cut to the clip; false when nothing is left.
bool ClipBox(const SImagePort* p, i64 l, i64 t, i64 r, i64 b, SRect* out) {
    l = std::max<i64>(l, p->clip.left);
    t = std::max<i64>(t, p->clip.top);
    r = std::min<i64>(r, p->clip.right);
    b = std::min<i64>(b, p->clip.bottom);
    if (l >= r || t >= b) return false;
    *out = SRect{i32(l), i32(t), i32(r), i32(b)};
    return true;
}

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
    const u64 rowBytes = (u64(width) * 4 + 7) & ~u64(7);
    const u64 bytes = (u64(height) * rowBytes + 4095) & ~u64(4095);
    if (bytes > kImageMaxBytes) UError::ThrowAt(ErrCode::OutOfRange, kTag, __LINE__);
    void* record = UMemory::Alloc(sizeof(SImagePort));
    void* pixels;
    try {
        pixels = UMemory::Alloc(u32(bytes));
    } catch (...) {
        UMemory::FreeBlock(&record);
        throw;
    }
    SImagePort* p = new (record) SImagePort{};
    p->pixmap.width = width;
    p->pixmap.height = height;
    p->pixmap.depth = 32;
    p->pixmap.rowBytes = u32(rowBytes);
    p->pixmap.pixels = static_cast<u8*>(pixels);
    p->clip = SRect{0, 0, width, height};
    p->magic = kImagePortMagic;
    return p;
}

void Dispose(SImagePort** ref) {
    if (!ref || !*ref) return;
    SImagePort* p = *ref;
    *ref = nullptr;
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
    const u32 rb = std::min(c->pixmap.rowBytes, port->pixmap.rowBytes);
    for (i32 y = 0; y < port->pixmap.height; ++y) std::memcpy(RowPtr(c, y), RowPtr(port, y), rb);
    return c;
}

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
    if (r) ClampToBounds(r, LocalClip(port));
}

void ClampRectToImage(const SImagePort* port, SRect* r) {
    if (port && r) ClampToBounds(r, LocalImage(port));
}

// ----- pen and transparency ----------------------------------------------------------------------

void SetThemeColorHook(ThemeColorHook hook) { gThemeColorHook = hook; }
void SetFontColorHook(FontColorHook hook) { gFontColorHook = hook; }

void SetPenColor(SImagePort* port, SColor color) {
    Checked(port);
    port->pen = color;
}

SColor SetPenThemeColor(SImagePort* port, u32 themeColor) {
    Checked(port);
    // Stand-in until the theme colours land: without the hook every theme colour is black.
    port->pen = gThemeColorHook ? gThemeColorHook(themeColor) : UColor::kBlack;
    return port->pen;
}

SColor GetPenColor(const SImagePort* port) { return Checked(port)->pen; }

void SetPenColorFromFont(SImagePort* port, uptr font) {
    Checked(port);
    if (font < 256) return;
    // Stand-in until font descriptors land: without the hook a font leaves the pen alone.
    SColor c;
    if (gFontColorHook && gFontColorHook(font, &c)) port->pen = c;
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
    if (a == 0) Store(row, bx, port->keepTransparency ? (color | UColor::Alpha(old)) : color);
    else Store(row, bx, Blend(old, color, a));
}

void SetPixel(SImagePort* port, i32 x, i32 y) { SetPixelColor(port, x, y, Checked(port)->pen); }

void SetPixelAt(SImagePort* port, const SPoint* pt) {
    if (!pt) UError::Throw(ErrCode::InvalidValue);
    SetPixel(port, pt->x, pt->y);
}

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

u32 GetPixel(const SImagePort* port, i32 x, i32 y) {
    if (!port) return 0;
    const i64 bx = i64(x) + port->originX, by = i64(y) + port->originY;
    if (bx < 0 || by < 0 || bx >= port->pixmap.width || by >= port->pixmap.height) return 0;
    return Load(RowPtr(port, by), bx);
}

// ----- raster callbacks ------------------------------------------------------------------------

void PlotPixel(void* context, i32 x, i32 y, u32 color) {
    Store(RowPtr(static_cast<SImagePort*>(context), y), x, color);
}

void PlotWeightedPixel(void* context, i32 x, i32 y, u32 color, u32 weight) {
    auto* p = static_cast<SImagePort*>(context);
    u8* row = RowPtr(p, y);
    const u32 old = Load(row, x);
    const int w = int(weight);
    auto ch = [w](int c, int o) { return u8(c + (o - c) * w / 256); };
    Store(row, x, UColor::Make(ch(UColor::Red(color), UColor::Red(old)), ch(UColor::Green(color), UColor::Green(old)),
                               ch(UColor::Blue(color), UColor::Blue(old))));
}

void PaintSpan(void* context, i32 x0, i32 y, i32 x1, u32 color) {
    DrawHLineColor(static_cast<SImagePort*>(context), x0, y, x1, color);
}

bool IsSeedColor(void* context, i32 x, i32 y, u32 seed) {
    auto* p = static_cast<SImagePort*>(context);
    return InClip(p, x, y) && Load(RowPtr(p, y), x) == seed;
}

void FillSpan(void* context, i32 x0, i32 y, i32 x1, u32 color) {
    auto* p = static_cast<SImagePort*>(context);
    if (x1 > x0) StoreRun(RowPtr(p, y), x0, i64(x1) - x0, color);
}

// ----- lines and shapes --------------------------------------------------------------------------

void DrawHLine(SImagePort* port, i32 x0, i32 y, i32 x1) {
    if (port) DrawHLineColor(port, x0, y, x1, port->pen);
}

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
    for (i64 y = a; y < b; ++y) BlendRun(RowPtr(port, y), bx, 1, color);
}

namespace {
void LineCommon(SImagePort* port, i32 x0, i32 y0, i32 x1, i32 y1, i32 width, bool smooth) {
    if (width == 0) return;
    if (width == 1) {
        if (!port) return;
        if (x0 == x1) {
            DrawVLineColor(port, x0, y0, y1, port->pen);
        } else if (y0 == y1) {
            DrawHLineColor(port, x0, y0, x1, port->pen);
        } else {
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
    if (n == 1) {
        DrawHLine(port, left, top, right);
        DrawHLine(port, left, bottom - 1, right);
        DrawVLine(port, left, top + 1, bottom - 1);
        DrawVLine(port, right - 1, top + 1, bottom - 1);
        return;
    }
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
    if (!Intersect(&cut, *rect, LocalClip(port))) return;
    const i64 w = i64(rect->right) - rect->left;
    auto ch = [w](int ca, int cb, i64 t) { return u8(ca + (cb - ca) * t / w); };
    for (i32 x = cut.left; x < cut.right; ++x) {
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
    if (!Intersect(&cut, *rect, LocalClip(port))) return;
    const i64 pw = pattern->width, ph = pattern->height;
    if (pw <= 0 || ph <= 0) return;
    // Tiles sit on multiples of the pattern size in local coordinates; floor division keeps that
    // true left of and above the origin, where truncation would leave a gap.
    if (pw == 1) {
        i64 r = cut.top - FloorDiv(cut.top, ph) * ph;
        for (i32 y = cut.top; y < cut.bottom; ++y) {
            DrawHLineColor(port, cut.left, y, cut.right, UPixmap::GetPixelColor(pattern, 0, i32(r)));
            if (++r == ph) r = 0;
        }
        return;
    }
    const SRect saved = port->clip;
    SetClip(port, &cut);
    try {
        for (i64 y = FloorDiv(cut.top, ph) * ph; y < cut.bottom; y += ph)
            for (i64 x = FloorDiv(cut.left, pw) * pw; x < cut.right; x += pw) {
                const SPoint at{i32(x), i32(y)};
                DrawPixmap(port, &at, pattern, nullptr, i32(pw), i32(ph));
            }
    } catch (...) {
        port->clip = saved;
        throw;
    }
    port->clip = saved;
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
        for (i32 x = r.left; x < r.right; ++x) Store(row, x, UColor::WithAlpha(Load(row, x), value));
    }
}

bool FillPolygon(SImagePort* port, i32 offsetX, i32 offsetY, const SPoint* points, u32 count) {
    Checked(port);
    return UPixmap::FillPolygonSpans(offsetX, offsetY, points, count, PaintSpan, port, port->pen);
}

bool FloodFill(SImagePort* port, i32 x, i32 y, SColor color, SRect* bounds) {
    Checked(port);
    const i64 bx = i64(x) + port->originX, by = i64(y) + port->originY;
    if (!InClip(port, bx, by)) {
        if (bounds) *bounds = SRect{0, 0, 0, 0};
        return false;
    }
    const u32 seed = Load(RowPtr(port, by), bx);
    return UPixmap::FloodFillSpans(i32(bx), i32(by), IsSeedColor, FillSpan, port, seed, color, bounds);
}

// ----- copies ----------------------------------------------------------------------------------

namespace {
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
    if (RectEmpty(rect)) return;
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
            const i64 blockEnd = std::min<i64>(x0 + (sx + 1) * f, dr);
            StoreRun(drow, x, blockEnd - x, Load(srow, rl + sx));
            x = blockEnd;
        }
    }
}

void FlipVertical(SImagePort* port, const SRect* rect) {
    Checked(port);
    SRect r = rect ? *rect : LocalImage(port);
    ClampToBounds(&r, LocalImage(port));
    if (RectEmpty(r)) return;
    const i64 l = i64(r.left) + port->originX, t = i64(r.top) + port->originY, b = i64(r.bottom) + port->originY;
    const size_t n = size_t(i64(r.right) - r.left) * 4;
    for (i64 i = 0; i < (b - t) / 2; ++i) {
        u8* a = RowPtr(port, t + i) + 4 * l;
        u8* z = RowPtr(port, b - 1 - i) + 4 * l;
        std::swap_ranges(a, a + n, z);
    }
}

}  // namespace UImage
