#include "graphics/appearance/UThemeDraw.h"

#include <cmath>
#include <cstring>

#include "core/UError.h"
#include "core/URect.h"
#include "core/UMath.h"
#include "core/UMenuOps.h"
#include "core/UText.h"
#include "core/UResource.h"
#include "core/UWire.h"
#include "graphics/UBuiltinFont.h"
#include "graphics/UImage.h"
#include "graphics/UPixmap.h"

namespace UThemeDraw {

constexpr u32 kBuiltinColors[kThemeColorCount] = {
    0x000000, 0x666666, 0x333333, 0x111111, 0x000000, 0xFFFFFF, 0x222222, 0x888888, 0xFF0000, 0x880000,  //   0
    0x000000, 0x00FF00, 0x660000, 0xFFFFFF, 0xFF0000, 0x444444, 0xFFFFFF, 0x660000, 0xFFFFFF, 0x333333,  //  10
    0x666666, 0x100010, 0x300030, 0x300000, 0x002000, 0x000000, 0x000000, 0x000000, 0x000000, 0x666666,  //  20
    0x444444, 0x333333, 0x222222, 0x111111, 0x000000, 0xFFFFFF, 0xCC0000, 0xAA0000, 0x880000, 0x660000,  //  30
    0x440000, 0x000000, 0xFFFFFF, 0x444444, 0x3A3A3A, 0x333333, 0x2E2E2E, 0x2A2A2A, 0x222222, 0x888888,  //  40
    0xCC0000, 0x880000, 0x660000, 0x000000, 0x555555, 0x333333, 0x222222, 0x111111, 0x111111, 0x000000,  //  50
    0xFFFFFF, 0x0C0C0C, 0x0F0F0F, 0x121212, 0x141414, 0x171717, 0x1A1A1A, 0x1C1C1C, 0x1F1F1F, 0x222222,  //  60
    0x272727, 0x343434, 0x414141, 0x4E4E4E, 0x5B5B5B, 0x686868, 0x757575, 0x828282, 0x8F8F8F, 0xCC0000,  //  70
    0xAA0000, 0x880000, 0x660000, 0x440000, 0x000000, 0xFFFFFF, 0x320000, 0x3D0000, 0x480000, 0x520000,  //  80
    0x5D0000, 0x680000, 0x720000, 0x7D0000, 0x880000, 0x8B0000, 0x920000, 0x990000, 0xA00000, 0xA70000,  //  90
    0xAE0000, 0xB50000, 0xBC0000, 0xC30000, 0x666666, 0x333333, 0x111111, 0xFFFFFF, 0xCC0000, 0x880000,  // 100
    0x440000, 0xFFFFFF, 0x888888, 0x660000, 0x880000, 0xAA0000, 0xCC0000, 0xFF5555, 0xCC0000, 0xAA0000,  // 110
    0x880000, 0x660000, 0x440000, 0x666666, 0x444444, 0x333333, 0x000000, 0xCC0000, 0x000000, 0x666666,  // 120
    0x333333, 0x111111, 0xFFFFFF, 0xCC0000, 0x880000, 0x440000, 0xFFFFFF, 0x666666, 0x333333, 0x111111,  // 130
    0xCC0000, 0x880000, 0x440000, 0x666666, 0x555555, 0x444444, 0x333333, 0x222222, 0xCC0000, 0xBB0000,  // 140
    0xAA0000, 0x880000, 0x660000, 0x444444, 0x333333, 0x2A2A2A, 0x222222, 0x888888, 0x666666, 0x333333,  // 150
    0x111111, 0x000000, 0xCC0000, 0x880000, 0x440000, 0x000000, 0x444444, 0x000000, 0x660000, 0x000000,  // 160
    0x444444, 0x333333, 0x2A2A2A, 0x222222, 0x000000, 0x666666, 0x333333, 0x111111, 0xFFFFFF, 0x666666,  // 170
    0x333333, 0x111111, 0xFFFFFF, 0xFFFFFF, 0xFF0000, 0xFF7F00, 0x00FF00, 0x00FFFF, 0x0000FF, 0x8800FF,  // 180
    0x880000, 0x552200, 0xFFFF00, 0x007F00, 0x007F7F, 0x002266, 0xFF00FF, 0x7F007F, 0x666666, 0x000000,  // 190
    0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x004400, 0x008800, 0xDD0000, 0x0033FF, 0xFFCC00,  // 200
    0x663399, 0xFF7F00, 0xF015CA, 0x1DD7D9, 0x9E5E25, 0x888888, 0x999900, 0x00EE00, 0x004400, 0x00EE00,  // 210
    0x000000,                                                                                            // 220
};

}  // namespace UThemeDraw

namespace {

// The built-in table as SColor words, the form appearance files and frame infos carry.
struct BuiltinWords {
    u32 words[kThemeColorCount];
    constexpr BuiltinWords() : words() {
        for (u32 i = 0; i < kThemeColorCount; ++i) words[i] = ThemeRgb(UThemeDraw::kBuiltinColors[i]);
    }
};
constexpr BuiltinWords kBuiltinWords;

struct Installed {
    const u32* colors = kBuiltinWords.words;
    u32 colorCount = kThemeColorCount;
    const u8* pictures = nullptr;
    u32 pictureLength = 0;
    const u8* elements = nullptr;
    u32 elementLength = 0;
};
Installed gInstalled;

bool IsEmpty(const SRect& r) { return URect::IsEmpty(r); }
bool Contains(const SRect& r, const SPoint& p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
constexpr SRect kNoRect = {0, 0, 0, 0};

bool IsThin(u32 style) { return (style & kFrameKindMask) == kFrameKindThin; }

}  // namespace

namespace UThemeDraw {

// ---- Colours ---------------------------------------------------------------------------------

u32 GetThemeColor(u32 number) {
    if (number >= kThemeColorCount) return 0;
    if (number < gInstalled.colorCount) return gInstalled.colors[number];
    return kBuiltinWords.words[number];
}

const u32* GetColorTable(u32* count) {
    if (count) *count = gInstalled.colorCount;
    return gInstalled.colors;
}

void InstallSections(const u32* colors, u32 colorCount, const u8* pictures, u32 pictureLength,
                     const u8* elements, u32 elementLength) {
    if (colors && colorCount) {
        gInstalled.colors = colors;
        gInstalled.colorCount = colorCount;
    } else {
        gInstalled.colors = kBuiltinWords.words;
        gInstalled.colorCount = kThemeColorCount;
    }
    gInstalled.pictures = pictureLength ? pictures : nullptr;
    gInstalled.pictureLength = pictures ? pictureLength : 0;
    gInstalled.elements = elementLength ? elements : nullptr;
    gInstalled.elementLength = elements ? elementLength : 0;
}

const u8* GetPictureSection(u32* length) {
    if (length) *length = gInstalled.pictureLength;
    return gInstalled.pictures;
}

void ElementStateHook() {}
void TrackingHook() {}
void SliderTrackingHook() {}

void FillLabelColorMenu(SMenu* menu, u32 currentLabel, u32 flags) {
    const SMenuOps* ops = UMenuOps::Get();
    if (!menu || !ops) return;   // no menu module: nothing to fill
    static const u8 kNone[] = "None";
    u32 none = ops->InsertItemText(menu, u32(-1), 0, kNone, sizeof kNone - 1, 0, 0, 0);
    ops->AppendSeparator(menu);
    u32 count = flags & 0xF ? flags & 0xF : 15;
    for (u32 i = 1; i <= count; ++i) {
        u8 text[16] = {'L', 'a', 'b', 'e', 'l', ' '};
        u32 length = 6 + UText::FormatUnsigned(i, text + 6, sizeof text - 6, 0);
        u32 index = ops->InsertItemText(menu, u32(-1), 0, text, length, kMenuItemColorSwatch, i, 0);
        ops->SetItemColor(menu, index, GetThemeColor(183 + i));
    }
    // Label i stands at None + 1 + i: the separator sits between.
    if (currentLabel == 0) ops->SetSelection(menu, none);
    else if (currentLabel <= count) ops->SetSelection(menu, none + 1 + currentLabel);
}

// ---- Window frame geometry -------------------------------------------------------------------

void GetWindowFrameMargins(u32 style, u8* left, u8* top, u8* right, u8* bottom) {
    u8 l, t, r, b;
    if (!TryGetWindowFrameMargins(style, &l, &t, &r, &b)) {
        if (IsThin(style)) l = t = r = b = 4;
        else l = 6, t = 22, r = 6, b = 6;
    }
    if (left) *left = l;
    if (top) *top = t;
    if (right) *right = r;
    if (bottom) *bottom = b;
}

bool HasWindowFramePart(u32 style, u32 part) {
    u8 present = 0;
    return TryHasWindowFramePart(style, part, &present) && present;
}

void GetWindowFramePartRect(const SRect* frame, const SThemeFrameInfo* info, u32 part, SRect* out) {
    if (!out) return;
    *out = kNoRect;
    if (!frame || !info) return;
    if (TryGetWindowFramePartRect(frame, info, part, out)) return;
    const i32 L = frame->left, T = frame->top, R = frame->right, B = frame->bottom;
    const u32 style = info->style;
    if (IsThin(style)) {
        if (part == kFramePartContent) *out = {L + 4, T + 4, R - 4, B - 4};
        return;
    }
    switch (part) {
    case kFramePartContent: *out = {L + 6, T + 22, R - 6, B - 6}; break;
    case kFramePartGrowBox: if (style & 0x8) *out = {R - 21, B - 21, R, B}; break;
    case kFramePartGrowBoxSquare: if (style & 0x8) *out = {R - 21, B - 21, R - 4, B - 4}; break;
    case kFramePartCloseBox: if (style & 0x1) *out = {L + 3, T, L + 19, T + 22}; break;
    case kFramePartMenuBox: if (style & 0x4) *out = {L + 23, T, L + 62, T + 22}; break;
    case kFramePartMenuAnchor: if (style & 0x4) *out = {L + 27, T + 4, L + 59, T + 18}; break;
    case kFramePartZoomBox: if (style & 0x2) *out = {R - 39, T, R - 21, T + 22}; break;
    case kFramePartCollapseBox: if (!(style & 0x40)) *out = {R - 21, T, R - 2, T + 22}; break;
    default: break;
    }
}

u32 HitTestWindowFrame(const SRect* frame, const SThemeFrameInfo* info, const SPoint* point) {
    if (!frame || !info || !point) return 0;
    u32 part = 0;
    if (TryHitTestWindowFrame(frame, info, point, &part)) return part;
    const i32 L = frame->left, T = frame->top, R = frame->right, B = frame->bottom;
    const i32 x = point->x, y = point->y;
    const u32 style = info->style;
    if (!Contains(*frame, *point)) return 0;
    if (IsThin(style)) return Contains({L + 4, T + 4, R - 4, B - 4}, *point) ? kFramePartContent : kFramePartDrag;
    if ((style & 0x8) && x >= R - 21 && y >= B - 21) return kFramePartGrowBox;
    if (Contains({L + 6, T + 22, R - 6, B - 6}, *point)) return kFramePartContent;
    if (y < T + 22) {
        if ((style & 0x1) && x >= L + 3 && x < L + 19) return kFramePartCloseBox;
        if ((style & 0x4) && x >= L + 23 && x < L + 62) return kFramePartMenuBox;
        if ((style & 0x2) && x >= R - 39 && x < R - 21) return kFramePartZoomBox;
        if (style & 0x40) return kFramePartDrag;
        if (x >= R - 21 && x < R - 2) return kFramePartCollapseBox;
    }
    return kFramePartDrag;
}

// ---- Scroll bar geometry ---------------------------------------------------------------------

}  // namespace UThemeDraw

namespace {

// The bar along its own axis: a = position along the bar, the across-range is the rect's other side.
struct BarAxis {
    bool ok = false;            // the bar is long enough to have parts
    bool horizontal = false;
    bool hasThumb = false;
    i32 trackStart = 0, trackEnd = 0;
    i32 thumbStart = 0, thumbLength = 0;
};

BarAxis ComputeAxis(const SRect& r, const SThemeScrollInfo& info) {
    BarAxis a;
    a.horizontal = (r.right - r.left) > (r.bottom - r.top);
    const i32 s = a.horizontal ? r.left : r.top;
    const i32 e = a.horizontal ? r.right : r.bottom;
    if (e < s || e - s < 31) return a;
    a.ok = true;
    if (e - s > 128) a.trackStart = s + 30, a.trackEnd = e - 30;
    else a.trackStart = s + 15, a.trackEnd = e - 15;
    const i32 n = a.trackEnd - a.trackStart;
    if (n > 33) {
        a.hasThumb = true;
        i64 len = info.visible < info.total ? i64(n) * info.visible / info.total : n;
        if (len < 17) len = 17;
        a.thumbLength = i32(len);
        const i32 room = n - a.thumbLength;
        // The thumb ends at the track's end for a value at or above the maximum.
        if (info.value < info.maximum)
            a.thumbStart = a.trackStart + i32(UMath::RoundToUInt32(f64(info.value) / f64(info.maximum) * room));
        else
            a.thumbStart = a.trackStart + room;
    }
    return a;
}

// Builds a rect from a span along the bar and the bar's full across-range.
SRect Span(const SRect& r, bool horizontal, i32 from, i32 to) {
    return horizontal ? SRect{from, r.top, to, r.bottom} : SRect{r.left, from, r.right, to};
}

void FillGeometry(const SRect& r, const BarAxis& a, SScrollBarGeometry* g) {
    for (SRect& p : g->parts) p = kNoRect;
    g->horizontal = a.horizontal;
    if (!a.ok) return;
    const i32 s = a.horizontal ? r.left : r.top;
    const i32 e = a.horizontal ? r.right : r.bottom;
    g->parts[0] = Span(r, a.horizontal, s, s + 16);
    g->parts[1] = Span(r, a.horizontal, e - 16, e);
    if (e - s > 128) {
        g->parts[2] = Span(r, a.horizontal, e - 31, e - 15);
        g->parts[3] = Span(r, a.horizontal, s + 15, s + 31);
    }
    if (a.hasThumb) {
        const i32 thumbEnd = a.thumbStart + a.thumbLength;
        g->parts[4] = Span(r, a.horizontal, a.trackStart, a.thumbStart + 1);
        g->parts[5] = Span(r, a.horizontal, thumbEnd - 1, a.trackEnd);
        g->parts[6] = Span(r, a.horizontal, a.thumbStart, thumbEnd);
    } else {
        g->parts[4] = Span(r, a.horizontal, a.trackStart, a.trackEnd);
    }
}

}  // namespace

namespace UThemeDraw {

void GetScrollBarGeometry(const SRect* rect, const SThemeScrollInfo* info, SScrollBarGeometry* out) {
    if (!out) return;
    if (!rect || !info) {
        *out = {};
        return;
    }
    if (TryGetScrollBarGeometry(rect, info, out)) return;
    FillGeometry(*rect, ComputeAxis(*rect, *info), out);
}

u32 HitTestScrollBar(const SRect* rect, const SThemeScrollInfo* info, const SPoint* point) {
    if (!rect || !info || !point) return 0;
    SScrollBarGeometry g;
    GetScrollBarGeometry(rect, info, &g);
    if (IsEmpty(g.parts[0])) return 0;
    for (u32 i = 0; i < 4; ++i)
        if (Contains(g.parts[i], *point)) return i + 1;
    if (IsEmpty(g.parts[6])) return 0;
    for (u32 i = 4; i < 7; ++i)
        if (Contains(g.parts[i], *point)) return i + 1;
    return 0;
}

void GetScrollBarPartRect(const SRect* rect, const SThemeScrollInfo* info, u32 part, SRect* out) {
    if (!out) return;
    *out = kNoRect;
    if (!rect || !info || part < 1 || part > 7) return;
    SScrollBarGeometry g;
    GetScrollBarGeometry(rect, info, &g);
    *out = g.parts[part - 1];
}

}  // namespace UThemeDraw

namespace {

// Track and thumb along the axis, read back from the geometry so that an appearance's geometry
// is honoured. false when the bar has no track.
bool TrackFromGeometry(const SScrollBarGeometry& g, i32* start, i32* end, i32* thumbStart, i32* thumbLength) {
    const SRect& before = g.parts[4];
    if (IsEmpty(before)) return false;
    const bool h = g.horizontal;
    const SRect& after = g.parts[5];
    const SRect& thumb = g.parts[6];
    *start = h ? before.left : before.top;
    if (IsEmpty(thumb)) {
        *end = h ? before.right : before.bottom;
        *thumbStart = *start;
        *thumbLength = 0;
    } else {
        *end = h ? after.right : after.bottom;
        *thumbStart = h ? thumb.left : thumb.top;
        *thumbLength = h ? thumb.right - thumb.left : thumb.bottom - thumb.top;
    }
    return true;
}

}  // namespace

namespace UThemeDraw {

u32 GetScrollValueAtPoint(const SRect* rect, const SThemeScrollInfo* info, const SPoint* point, i32 grab) {
    if (!rect || !info || !point) return 0;
    SScrollBarGeometry g;
    GetScrollBarGeometry(rect, info, &g);
    i32 start, end, thumbStart, thumbLength;
    if (!TrackFromGeometry(g, &start, &end, &thumbStart, &thumbLength)) return 0;
    const i32 room = end - thumbLength - start;
    // A thumb that fills the track leaves nothing to scroll (and nothing to divide by).
    if (room <= 0) return 0;
    i64 p = i64(g.horizontal ? point->x : point->y) - grab;
    if (p > start + room) p = start + room;
    if (p < start) p = start;
    return UMath::RoundToUInt32(f64(info->maximum) * f64(p - start) / f64(room));
}

i32 GetScrollThumbGrab(const SRect* rect, const SThemeScrollInfo* info, const SPoint* point, u32* valueOut) {
    if (!rect || !info || !point) {
        if (valueOut) *valueOut = 0;
        return 0;
    }
    SScrollBarGeometry g;
    GetScrollBarGeometry(rect, info, &g);
    const SRect& thumb = g.parts[6];
    if (!IsEmpty(thumb) && Contains(thumb, *point)) {
        if (valueOut) *valueOut = info->value;
        return g.horizontal ? point->x - thumb.left : point->y - thumb.top;
    }
    const i32 half = (g.horizontal ? thumb.right - thumb.left : thumb.bottom - thumb.top) / 2;
    if (valueOut) *valueOut = GetScrollValueAtPoint(rect, info, point, half);
    return half;
}

}  // namespace UThemeDraw

// ---- Drawing ---------------------------------------------------------------------------------

namespace {

// A 32-bit buffer seen through a clip (buffer coordinates) and an offset added to every coordinate.
// Every write is clipped, so frames can be drawn into strips that show only part of them.
struct Canvas {
    u8* pixels;
    u32 rowBytes;
    SRect clip;
    i32 dx, dy;

    void Put(i32 x, i32 y, u32 color) const {
        x += dx;
        y += dy;
        if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) return;
        std::memcpy(pixels + u64(y) * rowBytes + u64(x) * 4, &color, 4);
    }
    void Fill(SRect r, u32 color) const {
        i64 l = i64(r.left) + dx, t = i64(r.top) + dy, rr = i64(r.right) + dx, b = i64(r.bottom) + dy;
        if (l < clip.left) l = clip.left;
        if (t < clip.top) t = clip.top;
        if (rr > clip.right) rr = clip.right;
        if (b > clip.bottom) b = clip.bottom;
        for (i64 y = t; y < b; ++y) {
            u8* row = pixels + u64(y) * rowBytes;
            for (i64 x = l; x < rr; ++x) std::memcpy(row + u64(x) * 4, &color, 4);
        }
    }
    void HLine(i32 left, i32 right, i32 y, u32 color) const { Fill({left, y, right, y + 1}, color); }
    void VLine(i32 x, i32 top, i32 bottom, u32 color) const { Fill({x, top, x + 1, bottom}, color); }
    // Character art: each character picks a palette entry through the key; ' ' or '.' leave the pixel.
    void Art(i32 x, i32 y, const char* const* rows, u32 h, const char* key, const u32* palette) const {
        for (u32 r = 0; r < h; ++r)
            for (u32 c = 0; rows[r][c]; ++c) {
                const char* k = std::strchr(key, rows[r][c]);
                if (k && rows[r][c] != '.') Put(x + i32(c), y + i32(r), palette[k - key]);
            }
    }
};

// A canvas over a 32-bit pixmap; false for anything else.
bool CanvasOf(const SPixmap* pm, Canvas* cv) {
    if (!pm || !pm->pixels || pm->depth != 32 || pm->width <= 0 || pm->height <= 0 ||
        pm->rowBytes < u32(pm->width) * 4)
        return false;
    *cv = Canvas{pm->pixels, pm->rowBytes, {0, 0, pm->width, pm->height}, 0, 0};
    return true;
}

// A canvas over a port: its origin and its clip (cut to the image).
bool CanvasOf(SImagePort* port, Canvas* cv) {
    if (!port || port->magic != kImagePortMagic || !CanvasOf(&port->pixmap, cv)) return false;
    const SRect& c = port->clip;
    cv->clip = {c.left > 0 ? c.left : 0, c.top > 0 ? c.top : 0, c.right < cv->clip.right ? c.right : cv->clip.right,
                c.bottom < cv->clip.bottom ? c.bottom : cv->clip.bottom};
    cv->dx = port->originX;
    cv->dy = port->originY;
    return !IsEmpty(cv->clip);
}

// Frame colours come from the table the frame info hands in; a short installed table falls back
// to the built-in colours like every other lookup.
u32 FrameColor(const SThemeFrameInfo& info, u32 number) {
    if (info.colors && info.colors != gInstalled.colors) return info.colors[number];
    return UThemeDraw::GetThemeColor(number);
}

struct FrameColors {
    u32 light, light2, face, shadow, outline, text;
    u32 stripes[18];
};

FrameColors ColorsOf(const SThemeFrameInfo& info) {
    const bool active = (info.state & 5) != 0;
    const u32 base = active ? 79 : 54;
    FrameColors c;
    c.light = FrameColor(info, base);
    c.light2 = FrameColor(info, base + 1);
    c.face = FrameColor(info, base + 2);
    c.shadow = FrameColor(info, base + 4);
    c.outline = FrameColor(info, base + 5);
    c.text = FrameColor(info, base + 6);
    for (u32 i = 0; i < 18; ++i) c.stripes[i] = FrameColor(info, base + 7 + i);
    return c;
}

// Frame boxes, 14 × 14 (the window-menu box 32 × 14). Key: o outline, l light, f face, t title text,
// s shadow (the second light entry of the palette is unused by this art).
const char kBoxKey[] = "olLfts";

const char* const kCloseBox[14] = {
    "oooooooooooooo",
    "olllllllllllso",
    "olffffffffffso",
    "olfttffffttfso",
    "olftttfftttfso",
    "olffttttttffso",
    "olfffttttfffso",
    "olfffttttfffso",
    "olffttttttffso",
    "olftttfftttfso",
    "olfttffffttfso",
    "olffffffffffso",
    "olssssssssssso",
    "oooooooooooooo",
};

const char* const kZoomBox[14] = {
    "oooooooooooooo",
    "olllllllllllso",
    "olffffffffffso",
    "olfttttttttfso",
    "olfttttttttfso",
    "olftffffffttso",
    "olftffffffttso",
    "olftffffffttso",
    "olftffffffttso",
    "olftffffffttso",
    "olfttttttttfso",
    "olffffffffffso",
    "olssssssssssso",
    "oooooooooooooo",
};

const char* const kCollapseBox[14] = {
    "oooooooooooooo",
    "olllllllllllso",
    "olffffffffffso",
    "olffffffffffso",
    "olffffffffffso",
    "olfttttttttfso",
    "olfttttttttfso",
    "olffffffffffso",
    "olffffffffffso",
    "olffffffffffso",
    "olffffffffffso",
    "olffffffffffso",
    "olssssssssssso",
    "oooooooooooooo",
};

const char* const kMenuBox[14] = {
    "oooooooooooooooooooooooooooooooo",
    "olllllllllllllllllllllllllllllso",
    "olffffffffffffffffffffffffffffso",
    "olffttttttttttttffftttttttttffso",
    "olffffffffffffffffffttttttttffso",
    "olffttttttttttttfffffttttttfffso",
    "olffffffffffffffffffftttttffffso",
    "olffttttttttttttffffffttttffffso",
    "olfffffffffffffffffffffttfffffso",
    "olffttttttttttttffffffffffffffso",
    "olffffffffffffffffffffffffffffso",
    "olffffffffffffffffffffffffffffso",
    "olssssssssssssssssssssssssssssso",
    "oooooooooooooooooooooooooooooooo",
};

// The grow box, 17 × 17, over the content's corner. Key: . not drawn, s shadow, f face, m second
// light, l light, L light, o outline.
const char kGrowKey[] = ".sfmlLo";
const char* const kGrowBox[17] = {
    "ooooooooooooooooo",
    "ommmmmmmmmmmmmmso",
    "omfffffffffffflso",
    "omffffffffffflsso",
    "omfffffffffflsfso",
    "omffffffffflsffso",
    "omfffffffflsfflso",
    "omffffffflsfflsso",
    "omfffffflsfflsfso",
    "omffffflsfflsffso",
    "omfffflsfflsfflso",
    "omffflsfflsfflsso",
    "omfflsfflsfflsfso",
    "omflsfflsfflsffso",
    "omlsfflsfflsfflso",
    "omsssssssssssssso",
    "ooooooooooooooooo",
};

void DrawFrame(const Canvas& cv, const SRect& f, const SThemeFrameInfo& info) {
    const FrameColors c = ColorsOf(info);
    const i32 L = f.left, T = f.top, R = f.right, B = f.bottom;
    if (R - L < 2 || B - T < 2) return;
    if (IsThin(info.style)) {
        cv.HLine(L, R, T, c.outline);
        cv.HLine(L, R, B - 1, c.outline);
        cv.VLine(L, T, B, c.outline);
        cv.VLine(R - 1, T, B, c.outline);
        cv.HLine(L + 1, R - 1, T + 1, c.light);
        cv.VLine(L + 1, T + 1, B - 1, c.light);
        cv.HLine(L + 1, R - 1, B - 2, c.shadow);
        cv.VLine(R - 2, T + 2, B - 1, c.shadow);
        cv.Fill({L + 2, T + 2, R - 2, T + 3}, c.face);
        cv.Fill({L + 2, B - 3, R - 2, B - 2}, c.face);
        cv.Fill({L + 2, T + 3, L + 3, B - 3}, c.face);
        cv.Fill({R - 3, T + 3, R - 2, B - 3}, c.face);
        cv.HLine(L + 3, R - 3, T + 3, c.outline);
        cv.HLine(L + 3, R - 3, B - 4, c.outline);
        cv.VLine(L + 3, T + 3, B - 3, c.outline);
        cv.VLine(R - 4, T + 3, B - 3, c.outline);
        return;
    }
    // 1. Title stripes.
    for (i32 i = 0; i < 18; ++i) cv.HLine(L + 2, R - 2, T + 2 + i, c.stripes[i]);
    // 2. Face bands between the bevels.
    cv.Fill({L + 2, B - 4, R - 2, B - 2}, c.face);
    cv.Fill({L + 2, T + 20, L + 4, B - 4}, c.face);
    cv.Fill({R - 4, T + 20, R - 2, B - 4}, c.face);
    // 3. Outer ring and raised edge, then the sunken edge and the ring around the content.
    cv.HLine(L, R, T, c.outline);
    cv.HLine(L, R, B - 1, c.outline);
    cv.VLine(L, T, B, c.outline);
    cv.VLine(R - 1, T, B, c.outline);
    cv.HLine(L + 1, R - 1, T + 1, c.light);
    cv.VLine(L + 1, T + 1, B - 1, c.light);
    cv.HLine(L + 1, R - 1, B - 2, c.shadow);
    cv.VLine(R - 2, T + 2, B - 1, c.shadow);
    cv.HLine(L + 4, R - 4, T + 20, c.shadow);
    cv.VLine(L + 4, T + 20, B - 4, c.shadow);
    cv.HLine(L + 5, R - 4, B - 5, c.light);
    cv.VLine(R - 5, T + 21, B - 5, c.light);
    cv.HLine(L + 5, R - 5, T + 21, c.outline);
    cv.HLine(L + 5, R - 5, B - 6, c.outline);
    cv.VLine(L + 5, T + 21, B - 5, c.outline);
    cv.VLine(R - 6, T + 21, B - 5, c.outline);
    // 4. Boxes.
    const u32 palette[6] = {c.outline, c.light, c.light, c.face, c.text, c.shadow};
    const u32 style = info.style;
    if (style & 0x1) cv.Art(L + 5, T + 4, kCloseBox, 14, kBoxKey, palette);
    if (style & 0x4) cv.Art(L + 27, T + 4, kMenuBox, 14, kBoxKey, palette);
    if (style & 0x2) cv.Art(R - 37, T + 4, kZoomBox, 14, kBoxKey, palette);
    if (!(style & 0x40)) cv.Art(R - 19, T + 4, kCollapseBox, 14, kBoxKey, palette);
    // 5. Title, centred across the frame but kept within the space the boxes leave.
    if (info.title && info.titleLength) {
        i32 left = (style & 0x4) ? L + 60 : (style & 0x1) ? L + 24 : L + 16;
        i32 right = (style & 0x2) ? R - 40 : !(style & 0x40) ? R - 22 : R - 4;
        if (right <= left) return;
        u32 strike = 0;
        const u8* font = UBuiltinFont::FindById(0, &strike, nullptr);
        const i32 width = i32(UBuiltinFont::MeasureText(font, strike, info.title, info.titleLength));
        const i32 height = i32(UBuiltinFont::GetLineHeight(font, strike));
        i32 x = L + ((R - L) - width) / 2;
        if (x < left) x = left;
        const i32 y = T + (22 - height) / 2;
        // The glyph drawer clips in buffer coordinates, so the limits move with the canvas.
        SRect clip = {left + cv.dx, T + 1 + cv.dy, right + cv.dx, T + 21 + cv.dy};
        if (clip.left < cv.clip.left) clip.left = cv.clip.left;
        if (clip.top < cv.clip.top) clip.top = cv.clip.top;
        if (clip.right > cv.clip.right) clip.right = cv.clip.right;
        if (clip.bottom > cv.clip.bottom) clip.bottom = cv.clip.bottom;
        if (IsEmpty(clip)) return;
        SPixmap target{cv.clip.right, cv.clip.bottom, 32, cv.rowBytes, 0, 0, cv.pixels, nullptr};
        UBuiltinFont::DrawText(font, strike, &target, {x + cv.dx, y + cv.dy}, &clip, info.title, info.titleLength,
                               SColor(c.text));
    }
}

void DrawGrow(const Canvas& cv, const SRect& f, const SThemeFrameInfo& info) {
    const FrameColors c = ColorsOf(info);
    const u32 palette[7] = {0, c.shadow, c.face, c.light2, c.light, c.light, c.outline};
    cv.Art(f.right - 21, f.bottom - 21, kGrowBox, 17, kGrowKey, palette);
}

// ---- Scroll bars ----

struct BoxColors {
    u32 outline, light, face, shadow;
};

BoxColors ScrollBoxColors(u32 normalBase, u32 pressedBase, bool pressed, bool disabled) {
    if (disabled) return {UThemeDraw::GetThemeColor(156), UThemeDraw::GetThemeColor(153), UThemeDraw::GetThemeColor(154), UThemeDraw::GetThemeColor(155)};
    const u32 b = pressed ? pressedBase : normalBase;
    return {UThemeDraw::GetThemeColor(128), UThemeDraw::GetThemeColor(b), UThemeDraw::GetThemeColor(b + 1), UThemeDraw::GetThemeColor(b + 2)};
}


// Arrow glyphs: rows (or columns) of 8, 6, 4, 2 pixels.
enum class Arrow { Left, Right, Up, Down };

void DrawArrow(const Canvas& cv, const SRect& box, Arrow dir, u32 color) {
    const bool vertical = dir == Arrow::Up || dir == Arrow::Down;
    const i32 w = vertical ? 8 : 4, h = vertical ? 4 : 8;
    const i32 x0 = box.left + ((box.right - box.left) - w) / 2;
    const i32 y0 = box.top + ((box.bottom - box.top) - h) / 2;
    for (i32 i = 0; i < 4; ++i) {
        const i32 len = 2 + 2 * i;   // from the point outward
        const i32 off = (8 - len) / 2;
        switch (dir) {
        case Arrow::Up: cv.HLine(x0 + off, x0 + off + len, y0 + i, color); break;
        case Arrow::Down: cv.HLine(x0 + off, x0 + off + len, y0 + 3 - i, color); break;
        case Arrow::Left: cv.VLine(x0 + i, y0 + off, y0 + off + len, color); break;
        case Arrow::Right: cv.VLine(x0 + 3 - i, y0 + off, y0 + off + len, color); break;
        }
    }
}

// A raised box: one-pixel outline, light top and left, shadow bottom and right, face inside.
void DrawBox(const Canvas& cv, const SRect& r, const BoxColors& c) {
    if (IsEmpty(r)) return;
    cv.Fill(r, c.outline);
    const SRect in = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    if (IsEmpty(in)) return;
    cv.Fill(in, c.face);
    cv.HLine(in.left, in.right, in.top, c.light);
    cv.VLine(in.left, in.top, in.bottom, c.light);
    cv.HLine(in.left + 1, in.right, in.bottom - 1, c.shadow);
    cv.VLine(in.right - 1, in.top + 1, in.bottom, c.shadow);
}

// A sunken channel along the bar; the shadows run along the top (left) edge and the starting end.
void DrawTrack(const Canvas& cv, const SRect& r, bool horizontal, bool pressed, bool disabled) {
    if (IsEmpty(r)) return;
    u32 outline, outerLight, innerLight, fill, innerShadow, outerShadow;
    if (disabled) {
        outline = UThemeDraw::GetThemeColor(156);
        outerLight = innerLight = UThemeDraw::GetThemeColor(153);
        fill = UThemeDraw::GetThemeColor(154);
        innerShadow = outerShadow = UThemeDraw::GetThemeColor(155);
    } else {
        const u32 b = pressed ? 148 : 143;
        outline = UThemeDraw::GetThemeColor(128);
        outerLight = UThemeDraw::GetThemeColor(b);
        innerLight = UThemeDraw::GetThemeColor(b + 1);
        fill = UThemeDraw::GetThemeColor(b + 2);
        innerShadow = UThemeDraw::GetThemeColor(b + 3);
        outerShadow = UThemeDraw::GetThemeColor(b + 4);
    }
    cv.Fill(r, fill);
    if (horizontal) {
        const i32 l = r.left, t = r.top, rr = r.right, b = r.bottom;
        cv.HLine(l, rr, t, outline);
        cv.HLine(l, rr, b - 1, outline);
        cv.HLine(l, rr, t + 1, outerShadow);
        cv.HLine(l + 1, rr, t + 2, innerShadow);
        cv.VLine(l, t + 1, b - 1, outerShadow);
        cv.VLine(l + 1, t + 2, b - 1, innerShadow);
        cv.HLine(l + 2, rr, b - 3, innerLight);
        cv.HLine(l + 1, rr, b - 2, outerLight);
    } else {
        const i32 l = r.left, t = r.top, rr = r.right, b = r.bottom;
        cv.VLine(l, t, b, outline);
        cv.VLine(rr - 1, t, b, outline);
        cv.VLine(l + 1, t, b, outerShadow);
        cv.VLine(l + 2, t + 1, b, innerShadow);
        cv.HLine(l + 1, rr - 1, t, outerShadow);
        cv.HLine(l + 2, rr - 1, t + 1, innerShadow);
        cv.VLine(rr - 3, t + 2, b, innerLight);
        cv.VLine(rr - 2, t + 1, b, outerLight);
    }
}

// Thumb grips, 8 × 8. Key: l light, f face, s shadow.
const char kGripKey[] = "lfLs";
const char* const kGripH[8] = {
    "ffffffff", "lsflsfls", "lsflsfls", "lsflsfls", "lsflsfls", "lsflsfls", "lsflsfls", "ffffffff",
};
const char* const kGripV[8] = {
    "fllllllf", "fssssssf", "ffffffff", "fllllllf", "fssssssf", "ffffffff", "fllllllf", "fssssssf",
};

void DrawBar(const Canvas& cv, const SRect& rect, const SThemeScrollInfo& info) {
    SScrollBarGeometry g;
    UThemeDraw::GetScrollBarGeometry(&rect, &info, &g);
    const bool disabled = (info.state & 0x2) != 0;
    if (IsEmpty(g.parts[0])) {
        DrawBox(cv, rect, ScrollBoxColors(129, 133, false, disabled));
        return;
    }
    const bool h = g.horizontal;
    for (u32 part = 5; part <= 6; ++part)
        DrawTrack(cv, g.parts[part - 1], h, info.pressedPart == part, disabled);
    const Arrow first = h ? Arrow::Left : Arrow::Up, second = h ? Arrow::Right : Arrow::Down;
    const Arrow dirs[4] = {first, second, first, second};
    for (u32 part = 1; part <= 4; ++part) {
        const SRect& box = g.parts[part - 1];
        if (IsEmpty(box)) continue;
        const bool pressed = info.pressedPart == part;
        DrawBox(cv, box, ScrollBoxColors(129, 133, pressed, disabled));
        const u32 glyph = disabled ? 157 : (info.state & 0x1) || pressed ? 136 : 132;
        DrawArrow(cv, box, dirs[part - 1], UThemeDraw::GetThemeColor(glyph));
    }
    const SRect& thumb = g.parts[6];
    if (!IsEmpty(thumb)) {
        const BoxColors c = ScrollBoxColors(137, 140, info.pressedPart == 7, disabled);
        DrawBox(cv, thumb, c);
        const u32 palette[4] = {c.light, c.face, c.light, c.shadow};
        const i32 x = thumb.left + ((thumb.right - thumb.left) - 8) / 2;
        const i32 y = thumb.top + ((thumb.bottom - thumb.top) - 8) / 2;
        cv.Art(x, y, h ? kGripH : kGripV, 8, kGripKey, palette);
    }
}
}  // namespace

namespace UThemeDraw {


void FillThemeColor(SImagePort* port, const SRect* rect, u32 number) {
    if (!rect) return;
    if (number >= kThemeColorCount) number = 2;
    if (TryFillThemeColor(port, rect, number)) return;
    Canvas cv;
    if (CanvasOf(port, &cv)) cv.Fill(*rect, GetThemeColor(number));
}

void DrawWindowFrame(SPixmap* pixmap, const SRect* frame, const SThemeFrameInfo* info) {
    if (!frame || !info || TryDrawWindowFrame(pixmap, frame, info)) return;
    Canvas cv;
    if (CanvasOf(pixmap, &cv)) DrawFrame(cv, *frame, *info);
}

void DrawGrowBox(SPixmap* pixmap, const SRect* frame, const SThemeFrameInfo* info) {
    if (!frame || !info || TryDrawGrowBox(pixmap, frame, info)) return;
    Canvas cv;
    if (CanvasOf(pixmap, &cv)) DrawGrow(cv, *frame, *info);
}

void DrawTitleStripes(SPixmap* pixmap, const u32 colors[18], i32 left, i32 top, i32 right) {
    Canvas cv;
    if (!colors || !CanvasOf(pixmap, &cv)) return;
    for (i32 i = 0; i < 18; ++i) cv.HLine(left, right, top + i, colors[i]);
}

void DrawScrollBar(SImagePort* port, const SRect* rect, const SThemeScrollInfo* info) {
    if (!rect || !info || TryDrawScrollBar(port, rect, info)) return;
    Canvas cv;
    if (CanvasOf(port, &cv)) DrawBar(cv, *rect, *info);
}


// ---- Pictures --------------------------------------------------------------------------------

}  // namespace UThemeDraw

namespace {

constexpr u32 kPictureEntrySize = 16;
constexpr u32 kPictureTableSize = kThemePictureCount * kPictureEntrySize;   // 3072

struct PictureHeader {
    u32 width, height, bits, count, transparentIndex, planeBits;
    bool keyed;
    const u8* palette;
    const u8* pixels;
    u32 rowBytes;
};

// Checks a record's size, depth, plane and palette against the bytes available.
bool ReadPicture(const u8* record, u32 available, PictureHeader* h) {
    if (!record) return false;
    try {
        UWire::Reader in(record, available);
        h->width = in.U16();
        h->height = in.U16();
        const u8 kind = in.U8() & 0x0F;
        h->bits = in.U8();
        h->count = u32(in.U8()) + 1;
        h->transparentIndex = in.U8();
        if (h->width < 1 || h->width > 16384 || h->height < 1 || h->height > 16384) return false;
        if (h->bits != 1 && h->bits != 2 && h->bits != 4 && h->bits != 8) return false;
        if (kind != 0 && kind != 1 && kind != 2 && kind != 4 && kind != 8) return false;
        h->keyed = kind == 1;
        h->planeBits = kind >= 2 ? kind : 0;
        h->palette = in.Bytes(size_t(h->count) * 4);
        if (h->planeBits) in.Skip(size_t((h->width * h->planeBits + 31) / 32) * 4 * h->height);
        h->rowBytes = ((h->width * h->bits + 31) / 32) * 4;
        h->pixels = in.Bytes(size_t(h->rowBytes) * h->height);
        return true;
    } catch (const SError&) {
        return false;
    }
}

// A w × h rect placed in the target by the alignment bits.
SRect Align(const SRect& target, i32 w, i32 h, u32 flags) {
    SRect r = {target.left, target.top, target.left + w, target.top + h};
    URect::Align(&r, r, flags & 0xFF, target);
    return r;
}

// The record of a picture number in a section, with the bytes from it to the section's end.
const u8* PictureInSection(const u8* section, u32 length, u32 number, bool large, u32* available) {
    if (!section || length < kPictureTableSize) return nullptr;
    u32 offset = UWire::GetU32(section + number * kPictureEntrySize + (large ? 4 : 0));
    if (offset == 0) return nullptr;
    if (offset > length) offset = length;
    *available = length - offset;
    return section + offset;
}

}  // namespace

namespace UThemeDraw {

const u8* GetBuiltinPictureSection(u32* length) {
    u32 size = 0;
    const u8* data = nullptr;
    try {
        data = static_cast<const u8*>(UResource::Get(FourCC("PICS"), 0, &size));
    } catch (const SError&) {
        data = nullptr;
        size = 0;
    }
    if (length) *length = size;
    return data;
}

bool IsValidPictureRecord(const u8* record, u32 available) {
    PictureHeader h;
    return ReadPicture(record, available, &h);
}

void DrawPictureImage(const u8* record, u32 available, SImagePort* port, const SRect* rect, u32 flags, u32 effect,
                      u32 tint) {
    PictureHeader h;
    if (!rect || !port || port->magic != kImagePortMagic || !ReadPicture(record, available, &h)) return;
    SColor colors[256];
    for (u32 i = 0; i < h.count; ++i) colors[i] = ThemeRgb(UWire::GetU32(h.palette + 4 * i) & 0xFFFFFF);
    bool keyed = h.keyed;
    u32 keyIndex = h.transparentIndex;
    const SColor white = ThemeRgb(0xFFFFFF), black = 0;
    if ((flags & 0x100000) && h.count == 2 && colors[0] == white && colors[1] == black) {
        colors[1] = tint & ~u32(0xFF);
        keyed = true;
        keyIndex = 0;
    } else if (flags & 0x20000) {
        UPixmap::DimColors(colors, h.count, colors);
    } else if (flags & 0x10000) {
        UPixmap::FadeColors(colors, h.count, colors);
    } else if (flags & 0x40000) {
        if ((effect & ~u32(0xFF)) == white) UPixmap::FadeColors(colors, h.count, colors);
        else UPixmap::MixColors(effect, colors, h.count, colors);
    } else if (flags & 0x80000) {
        if ((effect & ~u32(0xFF)) == white) UPixmap::FadeColors(colors, h.count, colors);
        else UPixmap::TintColors(effect, colors, h.count, colors);
    }
    SPixmap pm = {};
    pm.width = i32(h.width);
    pm.height = i32(h.height);
    pm.depth = h.bits;
    pm.rowBytes = h.rowBytes;
    pm.colorCount = h.count;
    pm.pixels = const_cast<u8*>(h.pixels);   // only read
    pm.colors = colors;
    const SRect at = Align(*rect, pm.width, pm.height, flags & 0xFFFF);
    const SPoint to = {at.left, at.top};
    if (keyed && keyIndex < h.count)
        UImage::DrawPixmapKeyed(port, &to, &pm, nullptr, pm.width, pm.height, (keyIndex << 24) | 1);
    else
        UImage::DrawPixmap(port, &to, &pm, nullptr, pm.width, pm.height);
}

void DrawPicture(u32 number, SImagePort* port, const SRect* rect, u32 flags, u32 effect, u32 tint) {
    if (number >= kThemePictureCount || !rect) return;
    const bool large = !((rect->right - rect->left) < 24 || (rect->bottom - rect->top) < 24);
    u32 available = 0;
    const u8* record = PictureInSection(gInstalled.pictures, gInstalled.pictureLength, number, large, &available);
    if (!record) {
        u32 length = 0;
        const u8* builtin = GetBuiltinPictureSection(&length);
        record = PictureInSection(builtin, length, number, large, &available);
        if (!record && large) record = PictureInSection(builtin, length, number, false, &available);
    }
    if (record) DrawPictureImage(record, available, port, rect, flags, effect, tint);
}

void DrawStatePicture(u32 number, SImagePort* port, const SRect* rect, u32 flags, u32 rowState) {
    flags |= 0x100000;
    if ((rowState & 0x101) == 0x101)
        DrawPicture(number, port, rect, flags | 0x40000, GetThemeColor(17), GetThemeColor(18));
    else
        DrawPicture(number, port, rect, flags, 0, GetThemeColor(16));
}

// ---- Appearance partners ---------------------------------------------------------------------
// Stand-in until the appearance element images land: without appearance data every partner
// answers false and the built-in look is drawn.

bool TryFillThemeColor(SImagePort*, const SRect*, u32) { return false; }
bool TryDrawWindowFrame(SPixmap*, const SRect*, const SThemeFrameInfo*) { return false; }
bool TryDrawGrowBox(SPixmap*, const SRect*, const SThemeFrameInfo*) { return false; }
bool TryHitTestWindowFrame(const SRect*, const SThemeFrameInfo*, const SPoint*, u32*) { return false; }
bool TryGetWindowFramePartRect(const SRect*, const SThemeFrameInfo*, u32, SRect*) { return false; }
bool TryGetWindowFrameMargins(u32, u8*, u8*, u8*, u8*) { return false; }
bool TryHasWindowFramePart(u32, u32, u8*) { return false; }
bool TryGetScrollBarGeometry(const SRect*, const SThemeScrollInfo*, SScrollBarGeometry*) { return false; }
bool TryDrawScrollBar(SImagePort*, const SRect*, const SThemeScrollInfo*) { return false; }

}  // namespace UThemeDraw
