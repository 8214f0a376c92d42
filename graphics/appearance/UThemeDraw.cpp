/*
 * Draws and measures the themed parts of the interface: window frames, scroll bars, pictures,
 * controls and menus. A drawing or geometry call that has a Try partner asks it first; the partner
 * works from the installed element images and answers false when an image it needs is absent, and
 * then the built-in drawing runs with theme colours. Both routes read one shared state,
 * gInstalled, which InstallSections fills with pointers into the caller's data. Hit tests and
 * value conversions start from the same geometry as the drawing, so a change to a size here has to
 * be made in the matching part rect, hit test and picture together.
 */
#include "graphics/appearance/UThemeDraw.h"

#include <algorithm>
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
#include "graphics/UFontDesc.h"
#include "graphics/UIconFile.h"
#include "graphics/UImage.h"
#include "graphics/UPixmap.h"

namespace UThemeDraw {

// Entries are 0xRRGGBB and the position is the theme colour number, so an entry can change its
// value but not its place: drawing code reaches neighbours as base + offset. The number at the end
// of a row is that of its first entry; 17, for example, is the eighth entry of the row marked 10,
// 0x660000.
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
    // In this form the low byte is 0 and red, green and blue follow in bits 8, 16 and 24, the
    // order DrawStatusLight takes apart again. 0xDD0000 becomes 0x0000DD00.
    u32 words[kThemeColorCount];
    constexpr BuiltinWords() : words() {
        for (u32 i = 0; i < kThemeColorCount; ++i) words[i] = ThemeRgb(UThemeDraw::kBuiltinColors[i]);
    }
};
// Being constexpr, the table exists before any run-time initialiser, so the default pointer in
// gInstalled is usable from the start.
constexpr BuiltinWords kBuiltinWords;

// What the drawing code reads at the moment. The colour pointer is never null and its count never
// 0; for pictures and elements a null pointer and a length of 0 go together. The pointers are
// borrowed, so nothing is freed when they are replaced.
struct Installed {
    const u32* colors = kBuiltinWords.words;
    // May be smaller than kThemeColorCount after an install, so lookups go through GetThemeColor
    // rather than straight to the table.
    u32 colorCount = kThemeColorCount;
    const u8* pictures = nullptr;
    u32 pictureLength = 0;
    const u8* elements = nullptr;
    u32 elementLength = 0;
};
// One state for the whole program, without a lock. InstallSections and ReplaceColorTable are the
// two writers; the file-local name keeps other code from touching it directly.
Installed gInstalled;

bool IsEmpty(const SRect& r) { return URect::IsEmpty(r); }
// Left and top belong to the rect, right and bottom do not, so rects that share an edge never both
// claim a point: {0, 0, 16, 16} holds x = 15 but not x = 16. An empty rect holds no point.
bool Contains(const SRect& r, const SPoint& p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
constexpr SRect kNoRect = {0, 0, 0, 0};

// Masks the kind out of the style first, because the other style bits say which boxes the frame
// has.
bool IsThin(u32 style) { return (style & kFrameKindMask) == kFrameKindThin; }

}  // namespace

namespace UThemeDraw {

// ---- Colours ---------------------------------------------------------------------------------

u32 GetThemeColor(u32 number) {
    // A number outside the table answers 0, which is black as a colour word, instead of reading
    // past the end.
    if (number >= kThemeColorCount) return 0;
    // A shorter installed table is topped up from the built-in one. With 204 colours installed,
    // number 203 comes from the installed table and 204 to 220 from the built-in words.
    if (number < gInstalled.colorCount) return gInstalled.colors[number];
    return kBuiltinWords.words[number];
}

// The table can hold fewer colours than kThemeColorCount, so a caller that indexes it has to
// respect the count. FrameColor recognises this very pointer in a frame info and then goes through
// the topped-up lookup.
const u32* GetColorTable(u32* count) {
    if (count) *count = gInstalled.colorCount;
    return gInstalled.colors;
}

// Nothing is checked or copied here: the sections must already have been validated and must stay
// in memory until the next install. A section that is not given replaces the earlier one too, so
// nothing of the previous look is left over.
void InstallSections(const u32* colors, u32 colorCount, const u8* pictures, u32 pictureLength,
                     const u8* elements, u32 elementLength) {
    // A null table and a count of 0 both mean no colours, and the built-in table takes over with
    // its own count. Pointer and count are set as a pair, since the lookup compares against one
    // and reads through the other.
    if (colors && colorCount) {
        gInstalled.colors = colors;
        gInstalled.colorCount = colorCount;
    } else {
        gInstalled.colors = kBuiltinWords.words;
        gInstalled.colorCount = kThemeColorCount;
    }
    // Pointer and length each depend on the other, so half a section, a length without data or
    // data without a length, ends up as none. Tests elsewhere can then look at the pointer alone.
    gInstalled.pictures = pictureLength ? pictures : nullptr;
    gInstalled.pictureLength = pictures ? pictureLength : 0;
    gInstalled.elements = elementLength ? elements : nullptr;
    gInstalled.elementLength = elements ? elementLength : 0;
}

const u8* GetPictureSection(u32* length) {
    if (length) *length = gInstalled.pictureLength;
    return gInstalled.pictures;
}

void ElementStateHook(u32) {}
void TrackingHook() {}
void SliderTrackingHook() {}

// Builds the menu as "None", a separator and the numbered labels, then selects the current one. A
// label beyond the number of labels leaves the selection as it was. Label 3 is selected at the
// index of "None" plus 4.
void FillLabelColorMenu(SMenu* menu, u32 currentLabel, u32 flags) {
    const SMenuOps* ops = UMenuOps::Get();
    if (!menu || !ops) return;   // no menu module: nothing to fill
    static const u8 kNone[] = "None";
    u32 none = ops->InsertItemText(menu, u32(-1), 0, kNone, sizeof kNone - 1, 0, 0, 0);
    ops->AppendSeparator(menu);
    // The low four bits of the flags limit the number of labels, and 0 stands for the full 15:
    // flags 0x7 gives seven labels, flags 0 or 0x10 give fifteen.
    u32 count = flags & 0xF ? flags & 0xF : 15;
    for (u32 i = 1; i <= count; ++i) {
        u8 text[16] = {'L', 'a', 'b', 'e', 'l', ' '};
        // "Label " fills the first six bytes; the number is written behind it into the remaining
        // ten, so the length is 6 plus its digits.
        u32 length = 6 + UText::FormatUnsigned(i, text + 6, sizeof text - 6, 0);
        u32 index = ops->InsertItemText(menu, u32(-1), 0, text, length, kMenuItemColorSwatch, i, 0);
        // Label colours are consecutive theme colours from 184 on: label 1 uses 184 (0xFF0000 in
        // the built-in table) and label 15 uses 198. The swatch follows the installed colours
        // because it goes through the lookup.
        ops->SetItemColor(menu, index, GetThemeColor(183 + i));
    }
    // Label i stands at None + 1 + i: the separator sits between.
    if (currentLabel == 0) ops->SetSelection(menu, none);
    else if (currentLabel <= count) ops->SetSelection(menu, none + 1 + currentLabel);
}

// ---- Window frame geometry -------------------------------------------------------------------

void GetWindowFrameMargins(u32 style, u8* left, u8* top, u8* right, u8* bottom) {
    // The answer is built in locals because each output pointer may be null. Without a frame image
    // the margins are 4 all round for a thin frame, otherwise 6, 22, 6, 6. They match the rings
    // DrawFrame paints, whose innermost outline lies at L + 5 and T + 21, and the content rects in
    // GetWindowFramePartRect and HitTestWindowFrame.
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
    // Both answers count: the partner must have known the question and have found the part. With
    // the built-in look it returns false, so no part is reported.
    return TryHasWindowFramePart(style, part, &present) && present;
}

void GetWindowFramePartRect(const SRect* frame, const SThemeFrameInfo* info, u32 part, SRect* out) {
    // The output is emptied before the other arguments are looked at, so an unknown part, a box
    // the style lacks or a null argument all leave an empty rect.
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
    // In the title bar the rects are wider than the 14-pixel art so that they fill its height and
    // meet. For a frame of 200 × 100 at the origin the close box is {3, 0, 19, 22}, the zoom box
    // {161, 0, 179, 22} and the collapse box {179, 0, 198, 22}. The numbers are repeated in
    // HitTestWindowFrame and must change there as well.
    switch (part) {
    case kFramePartContent: *out = {L + 6, T + 22, R - 6, B - 6}; break;
    // This part reaches into the frame's corner, for the mouse; the square one below stops 4
    // pixels short and is exactly the 17 × 17 area DrawGrow paints.
    case kFramePartGrowBox: if (style & 0x8) *out = {R - 21, B - 21, R, B}; break;
    case kFramePartGrowBoxSquare: if (style & 0x8) *out = {R - 21, B - 21, R - 4, B - 4}; break;
    case kFramePartCloseBox: if (style & 0x1) *out = {L + 3, T, L + 19, T + 22}; break;
    case kFramePartMenuBox: if (style & 0x4) *out = {L + 23, T, L + 62, T + 22}; break;
    // The anchor is the 32 × 14 picture of the box itself, at the place DrawFrame draws it, while
    // the menu box part around it is the larger mouse area.
    case kFramePartMenuAnchor: if (style & 0x4) *out = {L + 27, T + 4, L + 59, T + 18}; break;
    case kFramePartZoomBox: if (style & 0x2) *out = {R - 39, T, R - 21, T + 22}; break;
    // Bit 0x40 works the other way round from the other box bits: set, it removes the collapse
    // box.
    case kFramePartCollapseBox: if (!(style & 0x40)) *out = {R - 21, T, R - 2, T + 22}; break;
    default: break;
    }
}

// Answers 0 outside the frame. Inside it the parts are tried from the most specific to the least,
// and a point nobody claims moves the window (kFramePartDrag), borders included.
u32 HitTestWindowFrame(const SRect* frame, const SThemeFrameInfo* info, const SPoint* point) {
    if (!frame || !info || !point) return 0;
    u32 part = 0;
    if (TryHitTestWindowFrame(frame, info, point, &part)) return part;
    const i32 L = frame->left, T = frame->top, R = frame->right, B = frame->bottom;
    const i32 x = point->x, y = point->y;
    const u32 style = info->style;
    if (!Contains(*frame, *point)) return 0;
    if (IsThin(style)) return Contains({L + 4, T + 4, R - 4, B - 4}, *point) ? kFramePartContent : kFramePartDrag;
    // Has to stand before the content test, since the two areas overlap. In a 200 × 100 frame the
    // point (185, 85) lies in the content {6, 22, 194, 94} too, but counts as the grow box, which
    // starts at 179, 79.
    if ((style & 0x8) && x >= R - 21 && y >= B - 21) return kFramePartGrowBox;
    if (Contains({L + 6, T + 22, R - 6, B - 6}, *point)) return kFramePartContent;
    if (y < T + 22) {
        if ((style & 0x1) && x >= L + 3 && x < L + 19) return kFramePartCloseBox;
        if ((style & 0x4) && x >= L + 23 && x < L + 62) return kFramePartMenuBox;
        if ((style & 0x2) && x >= R - 39 && x < R - 21) return kFramePartZoomBox;
        // Without a collapse box its place at the right end of the title bar is ordinary title and
        // drags the window.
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
    // Positions here are absolute coordinates along the bar, not offsets from its start; the track
    // is what remains between the arrow boxes.
    i32 trackStart = 0, trackEnd = 0;
    i32 thumbStart = 0, thumbLength = 0;
};

// Works out track and thumb for the built-in look. A bar from 0 to 200 has its track at 30 to 170,
// n = 140. With 50 of 200 visible the thumb is 140 × 50 / 200 = 35 long and has 105 pixels of
// room; value 30 of maximum 150 moves it 21 pixels, so it covers 51 to 86.
BarAxis ComputeAxis(const SRect& r, const SThemeScrollInfo& info) {
    BarAxis a;
    // A square bar counts as vertical, because only a strictly greater width makes it horizontal.
    a.horizontal = (r.right - r.left) > (r.bottom - r.top);
    const i32 s = a.horizontal ? r.left : r.top;
    const i32 e = a.horizontal ? r.right : r.bottom;
    // Two 16-pixel arrow boxes that share one border pixel need 31 pixels. A shorter or inverted
    // bar keeps ok false, and its geometry has no parts.
    if (e < s || e - s < 31) return a;
    a.ok = true;
    // A bar longer than 128 carries two arrow boxes at each end and a shorter one a single box.
    // The boxes are 16 long but overlap by a pixel, hence 30 or 15; the track starts on the last
    // pixel of the box before it.
    if (e - s > 128) a.trackStart = s + 30, a.trackEnd = e - 30;
    else a.trackStart = s + 15, a.trackEnd = e - 15;
    const i32 n = a.trackEnd - a.trackStart;
    // Below 34 pixels of track no thumb is shown. On a bar with single arrows that means it needs
    // a length of at least 64 (64 - 30 = 34).
    if (n > 33) {
        a.hasThumb = true;
        // The division is reached only with visible below total, so a total of 0 takes the other
        // branch and the thumb fills the track. The product is formed in 64 bits, where pixels
        // times a large count still fit.
        i64 len = info.visible < info.total ? i64(n) * info.visible / info.total : n;
        // The minimum leaves space for the 8-pixel grip inside the thumb's border. The track is at
        // least 34 long here, so a thumb raised to 17 still fits and the room below cannot be
        // negative.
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

// Index is part number minus one: 0 and 1 are the arrows at the outer ends, 2 and 3 the extra ones
// beside them, 4 and 5 the track before and after the thumb, 6 the thumb. A bar from 0 to 200
// gives 0-16, 184-200, 169-185 and 15-31 for the arrows, and with a thumb at 51-86 the track parts
// 30-52 and 85-170.
void FillGeometry(const SRect& r, const BarAxis& a, SScrollBarGeometry* g) {
    // Clearing comes first because callers read an empty part as absent: HitTestScrollBar and
    // DrawBar take an empty first arrow for a bar too short to have parts.
    for (SRect& p : g->parts) p = kNoRect;
    g->horizontal = a.horizontal;
    if (!a.ok) return;
    const i32 s = a.horizontal ? r.left : r.top;
    const i32 e = a.horizontal ? r.right : r.bottom;
    g->parts[0] = Span(r, a.horizontal, s, s + 16);
    g->parts[1] = Span(r, a.horizontal, e - 16, e);
    // The extra pair lies crosswise: part 3 stands at the far end and points back, part 4 at the
    // near end and points forward, so each end offers both directions. The limit must match the
    // one in ComputeAxis, which leaves the track room for them.
    if (e - s > 128) {
        g->parts[2] = Span(r, a.horizontal, e - 31, e - 15);
        g->parts[3] = Span(r, a.horizontal, s + 15, s + 31);
    }
    if (a.hasThumb) {
        const i32 thumbEnd = a.thumbStart + a.thumbLength;
        // Each track part runs one pixel under the thumb, so the thumb's outline also closes the
        // track. It also keeps the first part from being empty with the thumb at the very start,
        // and TrackFromGeometry takes an empty one as a bar without a track.
        g->parts[4] = Span(r, a.horizontal, a.trackStart, a.thumbStart + 1);
        g->parts[5] = Span(r, a.horizontal, thumbEnd - 1, a.trackEnd);
        g->parts[6] = Span(r, a.horizontal, a.thumbStart, thumbEnd);
    } else {
        // Without a thumb this one part covers the whole track and the one after it stays empty.
        g->parts[4] = Span(r, a.horizontal, a.trackStart, a.trackEnd);
    }
}

}  // namespace

namespace UThemeDraw {

// The one source of scroll bar geometry: the hit test, the part rects, the value conversions and
// the built-in drawing all call it, so they agree whichever look is installed. A null rect or info
// gives a geometry with no parts.
void GetScrollBarGeometry(const SRect* rect, const SThemeScrollInfo* info, SScrollBarGeometry* out) {
    if (!out) return;
    if (!rect || !info) {
        *out = {};
        return;
    }
    if (TryGetScrollBarGeometry(rect, info, out)) return;
    FillGeometry(*rect, ComputeAxis(*rect, *info), out);
}

// Returns the part number 1 to 7, or 0 for none. The value can be passed on as pressedPart, which
// uses the same numbers.
u32 HitTestScrollBar(const SRect* rect, const SThemeScrollInfo* info, const SPoint* point) {
    if (!rect || !info || !point) return 0;
    SScrollBarGeometry g;
    GetScrollBarGeometry(rect, info, &g);
    if (IsEmpty(g.parts[0])) return 0;
    // The arrows are tested before the track because the built-in parts overlap by a pixel:
    // coordinate 30 lies in the arrow box 15-31 and in the track from 30, and the arrow gets it.
    for (u32 i = 0; i < 4; ++i)
        if (Contains(g.parts[i], *point)) return i + 1;
    // Without a thumb there is nothing to scroll, so a click on the bare track answers 0 although
    // the track part is filled in.
    if (IsEmpty(g.parts[6])) return 0;
    for (u32 i = 4; i < 7; ++i)
        if (Contains(g.parts[i], *point)) return i + 1;
    return 0;
}

void GetScrollBarPartRect(const SRect* rect, const SThemeScrollInfo* info, u32 part, SRect* out) {
    if (!out) return;
    *out = kNoRect;
    // Parts are numbered from 1, the array from 0; the range test here guards the subtraction in
    // the index below.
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
    // With a thumb the track is split, so its end comes from the part behind the thumb. Without
    // one the part before it is the whole track, and a thumb length of 0 lets the caller treat all
    // of it as room.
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

// The reverse of placing the thumb. The grab is the distance from the thumb's start to the
// pointer, as GetScrollThumbGrab returned it. With a track of 30 to 170, a thumb of 35 and maximum
// 150, a pointer at 61 with grab 10 puts the thumb at 51, and 21 / 105 × 150 gives 30.
u32 GetScrollValueAtPoint(const SRect* rect, const SThemeScrollInfo* info, const SPoint* point, i32 grab) {
    if (!rect || !info || !point) return 0;
    SScrollBarGeometry g;
    GetScrollBarGeometry(rect, info, &g);
    i32 start, end, thumbStart, thumbLength;
    if (!TrackFromGeometry(g, &start, &end, &thumbStart, &thumbLength)) return 0;
    const i32 room = end - thumbLength - start;
    // A thumb that fills the track leaves nothing to scroll (and nothing to divide by).
    if (room <= 0) return 0;
    // 64 bits, so that a pointer far outside the bar minus the grab does not wrap. The two clamps
    // below then hold the thumb in its track, which makes a drag past either end give 0 or the
    // maximum.
    i64 p = i64(g.horizontal ? point->x : point->y) - grab;
    if (p > start + room) p = start + room;
    if (p < start) p = start;
    return UMath::RoundToUInt32(f64(info->maximum) * f64(p - start) / f64(room));
}

// Called when the button goes down; the result is passed to GetScrollValueAtPoint for each later
// point of the drag. On the thumb the value stays and the grab is the exact spot touched, so the
// thumb does not jump.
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
    // Off the thumb, half its length is used, which centres it under the pointer. A thumb 35 long
    // gives 17; on a track of 30 to 170 with maximum 150 a press at 120 puts the start at 103, and
    // 73 / 105 × 150 is 104. With no thumb the half is 0.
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
    // Must lie inside the buffer: Put and Fill work out addresses from clipped coordinates and
    // make no other check. CanvasOf sets it up that way, and narrowing it later keeps it true.
    SRect clip;
    // Added to coordinates before they are compared with the clip, so callers draw in port
    // coordinates while the clip is in buffer coordinates.
    i32 dx, dy;

    void Put(i32 x, i32 y, u32 color) const {
        x += dx;
        y += dy;
        if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) return;
        // Copied bytewise, so neither the buffer nor its row length has to be aligned for a 32-bit
        // store.
        std::memcpy(pixels + u64(y) * rowBytes + u64(x) * 4, &color, 4);
    }
    void Fill(SRect r, u32 color) const {
        // The sums are formed in 64 bits: a rect with extreme coordinates plus the offset would
        // overflow 32 bits before the clip could cut it.
        i64 l = i64(r.left) + dx, t = i64(r.top) + dy, rr = i64(r.right) + dx, b = i64(r.bottom) + dy;
        if (l < clip.left) l = clip.left;
        if (t < clip.top) t = clip.top;
        if (rr > clip.right) rr = clip.right;
        if (b > clip.bottom) b = clip.bottom;
        // Catches rects that are empty, inverted or wholly outside the clip. The code below relies
        // on it, since it writes the first row without asking again.
        if (l >= rr || t >= b) return;
        // One row by words, the others copied from it: fills run at memory speed.
        u8* first = pixels + u64(t) * rowBytes + u64(l) * 4;
        for (i64 x = l; x < rr; ++x) std::memcpy(first + u64(x - l) * 4, &color, 4);
        const size_t span = size_t(rr - l) * 4;
        for (i64 y = t + 1; y < b; ++y) std::memcpy(pixels + u64(y) * rowBytes + u64(l) * 4, first, span);
    }
    // The right end is not drawn, nor is the bottom end of VLine: HLine(0, 3, y) sets x = 0, 1 and
    // 2. The frame code counts on this for its corners.
    void HLine(i32 left, i32 right, i32 y, u32 color) const { Fill({left, y, right, y + 1}, color); }
    void VLine(i32 x, i32 top, i32 bottom, u32 color) const { Fill({x, top, x + 1, bottom}, color); }
    // Character art: each character picks a palette entry through the key; ' ' or '.' leave the pixel.
    void Art(i32 x, i32 y, const char* const* rows, u32 h, const char* key, const u32* palette) const {
        // The row count comes from the caller, the width from the end of each string, so the
        // number of strings must be at least h.
        for (u32 r = 0; r < h; ++r)
            for (u32 c = 0; rows[r][c]; ++c) {
                // The place of the character in the key is its place in the palette, so the key
                // and the palette given with it must keep the same order. A key that starts with
                // '.' still needs a palette entry for it, though that entry is not drawn.
                const char* k = std::strchr(key, rows[r][c]);
                if (k && rows[r][c] != '.') Put(x + i32(c), y + i32(r), palette[k - key]);
            }
    }
};

// A canvas over a 32-bit pixmap; false for anything else.
bool CanvasOf(const SPixmap* pm, Canvas* cv) {
    // The row length is checked against the width because rows are addressed through it; shorter
    // rows would let a write run into the next row and past the last one. Refusing other depths
    // means the built-in look draws nothing on them.
    if (!pm || !pm->pixels || pm->depth != 32 || pm->width <= 0 || pm->height <= 0 ||
        pm->rowBytes < u32(pm->width) * 4)
        return false;
    *cv = Canvas{pm->pixels, pm->rowBytes, {0, 0, pm->width, pm->height}, 0, 0};
    return true;
}

// A canvas over a port: its origin and its clip (cut to the image).
bool CanvasOf(SImagePort* port, Canvas* cv) {
    // The magic is tested before anything else in the port is used. The port's clip is then cut to
    // the image, so a clip larger than the pixels cannot lead a write outside them.
    if (!port || port->magic != kImagePortMagic || !CanvasOf(&port->pixmap, cv)) return false;
    const SRect& c = port->clip;
    cv->clip = {c.left > 0 ? c.left : 0, c.top > 0 ? c.top : 0, c.right < cv->clip.right ? c.right : cv->clip.right,
                c.bottom < cv->clip.bottom ? c.bottom : cv->clip.bottom};
    cv->dx = port->originX;
    cv->dy = port->originY;
    // An empty clip answers false as well, and callers skip the whole drawing.
    return !IsEmpty(cv->clip);
}

// Frame colours come from the table the frame info hands in; a short installed table falls back
// to the built-in colours like every other lookup.
u32 FrameColor(const SThemeFrameInfo& info, u32 number) {
    // A table other than the installed one is indexed without a count, so it must reach as far as
    // the frame colours do, up to number 103. The installed table goes through GetThemeColor,
    // where a missing number is replaced by the built-in colour.
    if (info.colors && info.colors != gInstalled.colors) return info.colors[number];
    return UThemeDraw::GetThemeColor(number);
}

struct FrameColors {
    u32 light, light2, face, shadow, outline, text;
    // One colour for each of the 18 title rows from T + 2 to T + 19, top first.
    u32 stripes[18];
};

// Active and inactive frames have runs of 25 colours with the same layout, 79 to 103 and 54 to 78:
// bevel, outline and text first, then the stripes from base + 7. The last active stripe is
// therefore 79 + 7 + 17 = 103.
FrameColors ColorsOf(const SThemeFrameInfo& info) {
    // Either of the two state bits makes the frame active. ActiveIndex makes the same test for
    // element images.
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

// The title box pictures share kBoxKey, so DrawFrame needs one palette for the lot. Each has 14
// rows, the count given to Art, and its width must agree with the part rects and with the space
// the title leaves free.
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
// Covers 17 × 17 pixels from R - 21, B - 21, which ends 4 pixels inside the frame's corner and
// lies over the end of the content. A grow box needs redrawing after content that was painted
// there.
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

// Paints from the large areas to the single lines, and the order matters: the stripes and bands
// run under the bevel lines, which then cover their ends. The content area is not touched.
void DrawFrame(const Canvas& cv, const SRect& f, const SThemeFrameInfo& info) {
    const FrameColors c = ColorsOf(info);
    const i32 L = f.left, T = f.top, R = f.right, B = f.bottom;
    // Smaller frames have no two separate edges, and the lines at R - 1 and B - 1 would fall on or
    // before the first ones.
    if (R - L < 2 || B - T < 2) return;
    // The thin border is four pixels from outside in: outline, light or shadow, face, outline. The
    // content therefore starts at 4, the margin GetWindowFrameMargins reports.
    if (IsThin(info.style)) {
        cv.HLine(L, R, T, c.outline);
        cv.HLine(L, R, B - 1, c.outline);
        cv.VLine(L, T, B, c.outline);
        cv.VLine(R - 1, T, B, c.outline);
        cv.HLine(L + 1, R - 1, T + 1, c.light);
        cv.VLine(L + 1, T + 1, B - 1, c.light);
        cv.HLine(L + 1, R - 1, B - 2, c.shadow);
        cv.VLine(R - 2, T + 2, B - 1, c.shadow);
        // The face is laid as four one-pixel strips rather than one filled rect, so what the
        // window shows inside the border stays as it is.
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
    // The side bands begin at T + 20, right below the last stripe, and end where the bottom band
    // starts. Filling the whole inside would wipe the content.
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
    // The inner edge has the colours swapped, shadow at top and left and light at bottom and
    // right, which makes the content look sunken. With the outline inside it the border is used
    // up: T + 20 and T + 21 at the top, B - 5 and B - 6 at the bottom.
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
        // The limits lie just past the innermost box present. The menu box ends at L + 59 and the
        // close box at L + 19, so the menu box decides when there is one; on the right the zoom
        // box starts at R - 37 and the collapse box at R - 19, which gives R - 40 or R - 22.
        i32 left = (style & 0x4) ? L + 60 : (style & 0x1) ? L + 24 : L + 16;
        i32 right = (style & 0x2) ? R - 40 : !(style & 0x40) ? R - 22 : R - 4;
        // A frame too narrow to leave room between the boxes shows no title; as the last step it
        // can simply end here.
        if (right <= left) return;
        u32 strike = 0;
        const u8* font = UBuiltinFont::FindById(0, &strike, nullptr);
        const i32 width = i32(UBuiltinFont::MeasureText(font, strike, info.title, info.titleLength));
        const i32 height = i32(UBuiltinFont::GetLineHeight(font, strike));
        // Centred over the whole frame, not over the free space, so the title does not shift when
        // boxes come or go. In a 200-pixel frame a title of 60 starts at 70. A title too long
        // starts at the left limit and is cut by the clip on the right.
        i32 x = L + ((R - L) - width) / 2;
        if (x < left) x = left;
        const i32 y = T + (22 - height) / 2;
        // The glyph drawer clips in buffer coordinates, so the limits move with the canvas.
        SRect clip = {left + cv.dx, T + 1 + cv.dy, right + cv.dx, T + 21 + cv.dy};
        // Cut to the canvas's own clip as well, because the glyph drawer writes to the buffer
        // directly and does not know the limits the canvas keeps.
        if (clip.left < cv.clip.left) clip.left = cv.clip.left;
        if (clip.top < cv.clip.top) clip.top = cv.clip.top;
        if (clip.right > cv.clip.right) clip.right = cv.clip.right;
        if (clip.bottom > cv.clip.bottom) clip.bottom = cv.clip.bottom;
        if (IsEmpty(clip)) return;
        // The canvas does not carry the image size, but its clip ends inside the image, so its
        // right and bottom serve as a size that covers all pixels that may be drawn.
        SPixmap target{cv.clip.right, cv.clip.bottom, 32, cv.rowBytes, 0, 0, cv.pixels, nullptr};
        UBuiltinFont::DrawText(font, strike, &target, {x + cv.dx, y + cv.dy}, &clip, info.title, info.titleLength,
                               SColor(c.text));
    }
}

void DrawGrow(const Canvas& cv, const SRect& f, const SThemeFrameInfo& info) {
    const FrameColors c = ColorsOf(info);
    // In the order of kGrowKey; the first entry belongs to '.', which draws nothing.
    const u32 palette[7] = {0, c.shadow, c.face, c.light2, c.light, c.light, c.outline};
    cv.Art(f.right - 21, f.bottom - 21, kGrowBox, 17, kGrowKey, palette);
}

// ---- Scroll bars ----

struct BoxColors {
    u32 outline, light, face, shadow;
};

// Light, face and shadow are three consecutive colours from the base, so base 129 means 129, 130
// and 131. Disabled wins over pressed and has one set for all boxes, so the two bases are ignored
// then.
BoxColors ScrollBoxColors(u32 normalBase, u32 pressedBase, bool pressed, bool disabled) {
    if (disabled) return {UThemeDraw::GetThemeColor(156), UThemeDraw::GetThemeColor(153), UThemeDraw::GetThemeColor(154), UThemeDraw::GetThemeColor(155)};
    const u32 b = pressed ? pressedBase : normalBase;
    return {UThemeDraw::GetThemeColor(128), UThemeDraw::GetThemeColor(b), UThemeDraw::GetThemeColor(b + 1), UThemeDraw::GetThemeColor(b + 2)};
}


// Arrow glyphs: rows (or columns) of 8, 6, 4, 2 pixels.
enum class Arrow { Left, Right, Up, Down };

// Draws a triangle four lines deep, centred in the box. The lines are 2, 4, 6 and 8 long from the
// point outward and are shifted by 3, 2, 1 and 0 to stay centred. Down and Right start from the
// far side (3 - i) so that their point lies there.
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
    // An empty part is passed in freely by the callers and draws nothing. Rects of one or two
    // pixels stay plain outline, since nothing is left inside.
    if (IsEmpty(r)) return;
    cv.Fill(r, c.outline);
    const SRect in = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    if (IsEmpty(in)) return;
    cv.Fill(in, c.face);
    cv.HLine(in.left, in.right, in.top, c.light);
    cv.VLine(in.left, in.top, in.bottom, c.light);
    // The shadow lines start one pixel in, so the light keeps the bottom left and top right ends;
    // drawing the shadow from the corner would break the light edge.
    cv.HLine(in.left + 1, in.right, in.bottom - 1, c.shadow);
    cv.VLine(in.right - 1, in.top + 1, in.bottom, c.shadow);
}

// A sunken channel along the bar; the shadows run along the top (left) edge and the starting end.
void DrawTrack(const Canvas& cv, const SRect& r, bool horizontal, bool pressed, bool disabled) {
    // Across a 16-pixel bar the lines are outline, two shadows, fill, two lights, outline. The far
    // end gets no edge of its own, as it runs on under the thumb or the next arrow box.
    if (IsEmpty(r)) return;
    u32 outline, outerLight, innerLight, fill, innerShadow, outerShadow;
    if (disabled) {
        outline = UThemeDraw::GetThemeColor(156);
        outerLight = innerLight = UThemeDraw::GetThemeColor(153);
        fill = UThemeDraw::GetThemeColor(154);
        innerShadow = outerShadow = UThemeDraw::GetThemeColor(155);
    } else {
        // Five consecutive colours from light to shadow, 143 to 147 at rest and 148 to 152
        // pressed. The disabled set above has four, so its inner and outer shades are the same.
        const u32 b = pressed ? 148 : 143;
        outline = UThemeDraw::GetThemeColor(128);
        outerLight = UThemeDraw::GetThemeColor(b);
        innerLight = UThemeDraw::GetThemeColor(b + 1);
        fill = UThemeDraw::GetThemeColor(b + 2);
        innerShadow = UThemeDraw::GetThemeColor(b + 3);
        outerShadow = UThemeDraw::GetThemeColor(b + 4);
    }
    cv.Fill(r, fill);
    // The two halves are mirror images with x and y exchanged; a change to one belongs in the
    // other. Each inner shadow starts a pixel later than the outer one, which gives the corner its
    // slant.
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
// Two grips, so that the ridges stand across the direction of travel in both orientations.
const char* const kGripH[8] = {
    "ffffffff", "lsflsfls", "lsflsfls", "lsflsfls", "lsflsfls", "lsflsfls", "lsflsfls", "ffffffff",
};
const char* const kGripV[8] = {
    "fllllllf", "fssssssf", "ffffffff", "fllllllf", "fssssssf", "ffffffff", "fllllllf", "fssssssf",
};

// Takes part rects from GetScrollBarGeometry instead of measuring again, so what is drawn is what
// the hit test answers for.
void DrawBar(const Canvas& cv, const SRect& rect, const SThemeScrollInfo& info) {
    SScrollBarGeometry g;
    UThemeDraw::GetScrollBarGeometry(&rect, &info, &g);
    const bool disabled = (info.state & 0x2) != 0;
    // No first arrow means a bar too short for parts; a single raised box fills its place.
    if (IsEmpty(g.parts[0])) {
        DrawBox(cv, rect, ScrollBoxColors(129, 133, false, disabled));
        return;
    }
    const bool h = g.horizontal;
    // The track parts are drawn before the arrows and the thumb because they share border pixels
    // with them, and the outline of the box has to win.
    for (u32 part = 5; part <= 6; ++part)
        DrawTrack(cv, g.parts[part - 1], h, info.pressedPart == part, disabled);
    const Arrow first = h ? Arrow::Left : Arrow::Up, second = h ? Arrow::Right : Arrow::Down;
    // Indexed like the parts: outer near, outer far, inner far, inner near. Parts 1 and 3 point to
    // the start and 2 and 4 to the end, so a click on part 3 goes back although it sits at the far
    // end.
    const Arrow dirs[4] = {first, second, first, second};
    for (u32 part = 1; part <= 4; ++part) {
        const SRect& box = g.parts[part - 1];
        if (IsEmpty(box)) continue;
        const bool pressed = info.pressedPart == part;
        DrawBox(cv, box, ScrollBoxColors(129, 133, pressed, disabled));
        // The glyph colours lie between the box colours, 132 after the normal set and 136 after
        // the pressed one. State bit 0x1 gives all arrows the pressed glyph colour; disabled
        // overrides both.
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
    // Done before the partner is asked, so an unknown number is treated fully as background colour
    // 2, including the pattern that may stand in for it.
    if (number >= kThemeColorCount) number = 2;
    if (TryFillThemeColor(port, rect, number)) return;
    Canvas cv;
    if (CanvasOf(port, &cv)) cv.Fill(*rect, GetThemeColor(number));
}

void DrawWindowFrame(SPixmap* pixmap, const SRect* frame, const SThemeFrameInfo* info) {
    // The usual order for elements with a partner: null arguments end the call, a true from the
    // partner means it has been dealt with, and the built-in drawing follows otherwise.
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
    // The caller supplies exactly the 18 colour words, which are used as they are; installed
    // colours play no part.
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

// An entry holds the offset of the small picture at byte 0 and of the large one at byte 4, counted
// from the section's start; the other eight bytes are not read here.
constexpr u32 kPictureEntrySize = 16;
constexpr u32 kPictureTableSize = kThemePictureCount * kPictureEntrySize;   // 3072

struct PictureHeader {
    u32 width, height, bits, count, transparentIndex, planeBits;
    bool keyed;
    // Palette and pixels point into the record that was read, so they are valid as long as the
    // picture data is.
    const u8* palette;
    const u8* pixels;
    u32 rowBytes;
};

// Checks a record's size, depth, plane and palette against the bytes available.
bool ReadPicture(const u8* record, u32 available, PictureHeader* h) {
    // The record is width, height, kind, bits per pixel, colour count less one and transparent
    // index, then the palette, an optional extra plane and the pixel rows. The reader raises when
    // a step would leave the available bytes, and that becomes false, so a truncated record is
    // refused before anything is drawn.
    if (!record) return false;
    try {
        UWire::Reader in(record, available);
        h->width = in.U16();
        h->height = in.U16();
        const u8 kind = in.U8() & 0x0F;
        h->bits = in.U8();
        h->count = u32(in.U8()) + 1;
        h->transparentIndex = in.U8();
        // The upper limit also keeps the row arithmetic below within 32 bits: 16384 × 8 is far
        // from overflowing.
        if (h->width < 1 || h->width > 16384 || h->height < 1 || h->height > 16384) return false;
        if (h->bits != 1 && h->bits != 2 && h->bits != 4 && h->bits != 8) return false;
        if (kind != 0 && kind != 1 && kind != 2 && kind != 4 && kind != 8) return false;
        // Kind 1 marks one palette index as transparent. Kinds 2, 4 and 8 announce an extra plane
        // of that many bits per pixel, and 0 means neither.
        h->keyed = kind == 1;
        h->planeBits = kind >= 2 ? kind : 0;
        h->palette = in.Bytes(size_t(h->count) * 4);
        // The plane is stepped over, not used, but its size must be exact or the pixels would be
        // read from the wrong place. Rows are padded to 4 bytes: 20 pixels of 1 bit take one word,
        // 4 bytes.
        if (h->planeBits) in.Skip(size_t((h->width * h->planeBits + 31) / 32) * 4 * h->height);
        // Rounded up to whole 32-bit words: 20 pixels of 4 bits are 80 bits, which makes three
        // words or 12 bytes.
        h->rowBytes = ((h->width * h->bits + 31) / 32) * 4;
        h->pixels = in.Bytes(size_t(h->rowBytes) * h->height);
        return true;
    } catch (const SError&) {
        return false;
    }
}

// A w × h rect placed in the target by the alignment bits.
SRect Align(const SRect& target, i32 w, i32 h, u32 flags) {
    // Starts as a rect of the right size at the target's corner; the alignment then moves it. Of
    // the flags only the low eight bits take part.
    SRect r = {target.left, target.top, target.left + w, target.top + h};
    URect::Align(&r, r, flags & 0xFF, target);
    return r;
}

// The record of a picture number in a section, with the bytes from it to the section's end.
const u8* PictureInSection(const u8* section, u32 length, u32 number, bool large, u32* available) {
    // The number is not checked here; DrawPicture limits it first. The length test makes sure the
    // whole table of offsets can be read.
    if (!section || length < kPictureTableSize) return nullptr;
    // Picture 5 has its small offset at byte 80 and its large one at byte 84. An offset of 0 says
    // that this size is not there.
    u32 offset = UWire::GetU32(section + number * kPictureEntrySize + (large ? 4 : 0));
    if (offset == 0) return nullptr;
    // An offset past the end is pulled back to the end and leaves 0 bytes, so the record is
    // refused when it is read instead of being used.
    if (offset > length) offset = length;
    *available = length - offset;
    return section + offset;
}

}  // namespace

namespace UThemeDraw {

const u8* GetBuiltinPictureSection(u32* length) {
    u32 size = 0;
    const u8* data = nullptr;
    // A missing resource is an ordinary case and answers null with a length of 0, which the lookup
    // treats as a section without pictures.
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
    // The same reading the drawing does, so a record that passes here is one DrawPictureImage
    // accepts with the same number of bytes.
    return ReadPicture(record, available, &h);
}

// Palette first, pixels last: the colours are changed in a local copy according to the flags, then
// the picture is drawn through it. The record stays untouched. A bad record or a port without the
// right magic draws nothing.
void DrawPictureImage(const u8* record, u32 available, SImagePort* port, const SRect* rect, u32 flags, u32 effect,
                      u32 tint) {
    PictureHeader h;
    if (!rect || !port || port->magic != kImagePortMagic || !ReadPicture(record, available, &h)) return;
    // Large enough for any record, as the count is one byte plus one.
    SColor colors[256];
    for (u32 i = 0; i < h.count; ++i) colors[i] = ThemeRgb(UWire::GetU32(h.palette + 4 * i) & 0xFFFFFF);
    bool keyed = h.keyed;
    u32 keyIndex = h.transparentIndex;
    const SColor white = ThemeRgb(0xFFFFFF), black = 0;
    // A two-colour picture of white and black, in that order, is treated as a stencil: black takes
    // the tint and white becomes transparent. This comes before the other effects and excludes
    // them, so a stencil shows in the tint even when a mix was asked for as well.
    if ((flags & 0x100000) && h.count == 2 && colors[0] == white && colors[1] == black) {
        colors[1] = tint & ~u32(0xFF);
        keyed = true;
        keyIndex = 0;
    } else if (flags & 0x20000) {
        // From here the effects exclude each other, and the first flag found in this order
        // decides.
        UPixmap::DimColors(colors, h.count, colors);
    } else if (flags & 0x10000) {
        UPixmap::FadeColors(colors, h.count, colors);
    } else if (flags & 0x40000) {
        // The low byte of the effect is left out of the comparison, since colour words carry 0
        // there. White as the effect colour selects the plain fade in place of the mix or tint.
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
    // The key is the index in the top byte with the low byte 1, a bit that is clear in colour
    // words; index 3 becomes 0x03000001. A transparent index outside the palette matches nothing,
    // so the picture is then drawn solid.
    if (keyed && keyIndex < h.count)
        UImage::DrawPixmapKeyed(port, &to, &pm, nullptr, pm.width, pm.height, (keyIndex << 24) | 1);
    else
        UImage::DrawPixmap(port, &to, &pm, nullptr, pm.width, pm.height);
}

void DrawPicture(u32 number, SImagePort* port, const SRect* rect, u32 flags, u32 effect, u32 tint) {
    if (number >= kThemePictureCount || !rect) return;
    // Large is used only if both sides are at least 24: a 40 × 20 rect gets the small picture.
    const bool large = !((rect->right - rect->left) < 24 || (rect->bottom - rect->top) < 24);
    u32 available = 0;
    const u8* record = PictureInSection(gInstalled.pictures, gInstalled.pictureLength, number, large, &available);
    // The search goes from the installed section to the built-in one at the same size, and then to
    // the built-in small one. An installed picture that has only a small version is therefore
    // passed over in a large rect. The fallback is for absent pictures; a record that is present
    // but bad draws nothing.
    if (!record) {
        u32 length = 0;
        const u8* builtin = GetBuiltinPictureSection(&length);
        record = PictureInSection(builtin, length, number, large, &available);
        if (!record && large) record = PictureInSection(builtin, length, number, false, &available);
    }
    if (record) DrawPictureImage(record, available, port, rect, flags, effect, tint);
}

// The tint flag is always added, so stencil pictures follow the text colour: 18 in a row with both
// state bits, otherwise 16.
void DrawStatePicture(u32 number, SImagePort* port, const SRect* rect, u32 flags, u32 rowState) {
    flags |= 0x100000;
    // Both bits are needed, so a row state with just one of them is drawn as an ordinary row. With
    // both, other pictures are mixed with colour 17.
    if ((rowState & 0x101) == 0x101)
        DrawPicture(number, port, rect, flags | 0x40000, GetThemeColor(17), GetThemeColor(18));
    else
        DrawPicture(number, port, rect, flags, 0, GetThemeColor(16));
}

}  // namespace UThemeDraw

// ---- Controls --------------------------------------------------------------------------------

namespace {

// Images of the built-in controls, compiled from resources/controls/Controls.ctls.
constexpr u32 kImgCheckBox = 1;        // + 1 checked, + 2 mixed
constexpr u32 kImgRadio = 4;           // likewise
constexpr u32 kImgDefaultCorner = 7;
constexpr u32 kImgBevelCorners = 8;
constexpr u32 kImgThumbH = 9, kImgThumbHLarge = 10, kImgThumbV = 11, kImgThumbVLarge = 12;
constexpr u32 kImgExpandPlus = 13, kImgExpandMinus = 14, kImgExpandPlusLarge = 15, kImgExpandMinusLarge = 16;
constexpr u32 kImgStatusLight = 17;
// Digit d is image 20 + d, so 20 to 29 are taken and further images start at 30.
constexpr u32 kImgDigit0 = 20;
constexpr u32 kImgHundred = 30;
constexpr u32 kImgEndCap = 31;
constexpr u32 kPaletteStatusLight = 1;

struct ControlImage {
    i32 width = 0, height = 0;
    const u8* pixels = nullptr;   // one palette index per pixel
};

// The compiled images, read through the bounds-checked reader once; a malformed table shows nothing.
struct ControlImages {
    // Means that loading has been tried, not that it worked; data stays null after a failure, and
    // that is what the lookups test.
    bool loaded = false;
    const u8* data = nullptr;
    u32 size = 0;
    u32 imageCount = 0, paletteCount = 0;
};
ControlImages gControls;

const ControlImages& Controls() {
    if (gControls.loaded) return gControls;
    // Set before the resource is read, so a missing or malformed table is looked for once and not
    // again at every control drawn.
    gControls.loaded = true;
    try {
        u32 size = 0;
        const u8* data = static_cast<const u8*>(UResource::Get(FourCC("CTLS"), 0, &size));
        UWire::Reader in(data, size);
        // The header is 12 bytes: magic, version, number of images, number of palettes and a value
        // that is read past. Both tables are found from this size later on.
        if (in.U32() != 0x2543544C || in.U16() != 1) return gControls;
        const u32 images = in.U16(), palettes = in.U16();
        in.U16();
        // An image entry has 12 bytes and a palette entry 8. The sum is made in 64 bits and
        // compared with what is left, so the lookups can step through the tables without leaving
        // the data.
        if (u64(images) * 12 + u64(palettes) * 8 > in.Remaining()) return gControls;
        gControls = {true, data, size, images, palettes};
    } catch (const SError&) {
    }
    return gControls;
}

bool FindImage(u32 number, ControlImage* out) {
    const ControlImages& c = Controls();
    if (!c.data) return false;
    try {
        // Entries are number, width, height, an ignored value and an offset from the start of the
        // data. The tables are short, so a plain search is used.
        UWire::Reader in(c.data + 12, c.size - 12);
        for (u32 i = 0; i < c.imageCount; ++i) {
            const u32 n = in.U16(), w = in.U16(), h = in.U16();
            in.U16();
            const u32 offset = in.U32();
            if (n != number) continue;
            // The offset is compared first, because the subtraction after it would wrap for one
            // beyond the end. One byte per pixel makes the size width × height, formed in 64 bits.
            if (offset > c.size || u64(w) * h > c.size - offset) return false;
            *out = {i32(w), i32(h), c.data + offset};
            return true;
        }
    } catch (const SError&) {
    }
    return false;
}

// Returns how many colours were written, 0 if the palette is missing. DrawImage skips indexes at
// or above that count, so a missing palette shows nothing rather than wrong colours.
u32 FindPalette(u32 number, u32* colors, u32 capacity) {
    const ControlImages& c = Controls();
    if (!c.data) return 0;
    try {
        // The palette table follows the image table directly, hence 12 for the header plus 12 for
        // each image.
        UWire::Reader in(c.data + 12 + 12 * u64(c.imageCount), c.size - 12 - 12 * u64(c.imageCount));
        for (u32 i = 0; i < c.paletteCount; ++i) {
            const u32 n = in.U16(), count = in.U16(), offset = in.U32();
            if (n != number) continue;
            if (offset > c.size || u64(count) * 4 > c.size - offset) return 0;
            const u32 k = count < capacity ? count : capacity;
            for (u32 j = 0; j < k; ++j) colors[j] = ThemeRgb(UWire::GetU32(c.data + offset + 4 * j) & 0xFFFFFF);
            return k;
        }
    } catch (const SError&) {
    }
    return 0;
}

// Draws an image (or the part src of it) at (x, y); an index past the palette or, keyed, index 0
// leaves the pixel.
void DrawImage(const Canvas& cv, i32 x, i32 y, u32 number, const u32* palette, u32 count, bool keyed,
               SRect src = {0, 0, 0x7FFF, 0x7FFF}) {
    ControlImage img;
    if (!FindImage(number, &img)) return;
    // The part wanted is cut to the image on all sides; the default src is simply larger than any
    // image it is used on needs. The first pixel kept lands on (x, y).
    const i32 r0 = src.top > 0 ? src.top : 0, c0 = src.left > 0 ? src.left : 0;
    const i32 r1 = src.bottom < img.height ? src.bottom : img.height;
    const i32 c1 = src.right < img.width ? src.right : img.width;
    for (i32 r = r0; r < r1; ++r)
        for (i32 c = c0; c < c1; ++c) {
            const u8 v = img.pixels[r * img.width + c];
            if ((keyed && v == 0) || v >= count) continue;
            cv.Put(x + c - c0, y + r - r0, palette[v]);
        }
}

u32 Tc(u32 n) { return UThemeDraw::GetThemeColor(n); }

// The seven colours of a button-like element by its state.
struct Group {
    // In the order of the theme colours, outer highlight to text, so that GroupOf can count up
    // from the base.
    u32 outerHi, innerHi, face, innerShadow, outerShadow, outline, text;
};
// Three runs of seven colours: 29 to 35 at rest, 36 to 42 pressed, 43 to 49 disabled. A control
// that is both disabled and pressed looks disabled. The last of each run, 35, 42 or 49, is the
// text colour DrawPopupButton uses for its arrow.
u32 GroupBase(u32 state) { return state & kControlDisabled ? 43 : state & kControlPressed ? 36 : 29; }
Group GroupOf(u32 state) {
    const u32 b = GroupBase(state);
    return {Tc(b), Tc(b + 1), Tc(b + 2), Tc(b + 3), Tc(b + 4), Tc(b + 5), Tc(b + 6)};
}

SRect Inset(const SRect& r, i32 d) { return {r.left + d, r.top + d, r.right - d, r.bottom - d}; }

// A one-pixel ring: top and left in one colour, bottom and right in another.
void Ring(const Canvas& cv, const SRect& r, u32 topLeft, u32 bottomRight) {
    if (IsEmpty(r)) return;
    // Top and left are drawn in full, the other two sides from one pixel in, so the top right and
    // bottom left corners take the first colour and only the bottom right the second.
    cv.HLine(r.left, r.right, r.top, topLeft);
    cv.VLine(r.left, r.top, r.bottom, topLeft);
    cv.HLine(r.left + 1, r.right, r.bottom - 1, bottomRight);
    cv.VLine(r.right - 1, r.top + 1, r.bottom, bottomRight);
}

// A control's text keeps clear of its frame (a two-pixel bevel) by this much on each side; what does
// not fit is cut on a character and ends with an ellipsis.
constexpr i32 kTextPadding = 4;
SRect Padded(const SRect& r) { return {r.left + kTextPadding, r.top, r.right - kTextPadding, r.bottom}; }

void Text(SImagePort* port, SFontDesc font, const SRect& r, const u8* text, u32 length, u32 color, u32 flags,
          bool truncate) {
    if (!text || !length || IsEmpty(r)) return;
    // The pen colour stays set in the port afterwards; each text sets its own and none relies on
    // an earlier one.
    UImage::SetPenColor(port, color);
    if (truncate) UImage::DrawTextTruncated(port, font, &r, text, length, flags);
    else UImage::DrawText(port, font, &r, text, length, flags);
}

// The two-pixel bevel with rounded corners: rings drawn between the corners, the corners from
// their image so the outermost pixels stay untouched.
void DrawButtonBevel(const Canvas& cv, const SRect& r, const Group& g) {
    const i32 L = r.left, T = r.top, R = r.right, B = r.bottom;
    // Below 6 pixels the 3-pixel corners would overlap, and a solid rect in the outline colour is
    // drawn instead.
    if (R - L < 6 || B - T < 6) {
        cv.Fill(r, g.outline);
        return;
    }
    cv.Fill(Inset(r, 3), g.face);
    const u32 tl[3] = {g.outline, g.outerHi, g.innerHi}, br[3] = {g.outline, g.outerShadow, g.innerShadow};
    // k counts from the outside inward: outline, outer shade, inner shade. The lines stop 3 pixels
    // before each corner, where the four quarters of a 6 × 6 image are placed; their index 0
    // leaves the background showing round the corner.
    for (i32 k = 0; k < 3; ++k) {
        cv.HLine(L + 3, R - 3, T + k, tl[k]);
        cv.VLine(L + k, T + 3, B - 3, tl[k]);
        cv.HLine(L + 3, R - 3, B - 1 - k, br[k]);
        cv.VLine(R - 1 - k, T + 3, B - 3, br[k]);
    }
    const u32 palette[7] = {0, g.outerHi, g.innerHi, 0, g.innerShadow, g.outerShadow, g.outline};
    DrawImage(cv, L, T, kImgBevelCorners, palette, 7, true, {0, 0, 3, 3});
    DrawImage(cv, R - 3, T, kImgBevelCorners, palette, 7, true, {3, 0, 6, 3});
    DrawImage(cv, L, B - 3, kImgBevelCorners, palette, 7, true, {0, 3, 3, 6});
    DrawImage(cv, R - 3, B - 3, kImgBevelCorners, palette, 7, true, {3, 3, 6, 6});
}

void DrawDefaultRing(const Canvas& cv, const SRect& r) {
    // A ring three pixels wide with 5-pixel corners cut from a 10 × 10 image. DrawPushButton moves
    // its button in by exactly these three pixels.
    const i32 L = r.left, T = r.top, R = r.right, B = r.bottom;
    const u32 c50 = Tc(50), c51 = Tc(51), c52 = Tc(52), c53 = Tc(53);
    const u32 tl[3] = {c53, c50, c51}, br[3] = {c53, c52, c51};
    for (i32 k = 0; k < 3; ++k) {
        cv.HLine(L + 5, R - 5, T + k, tl[k]);
        cv.VLine(L + k, T + 5, B - 5, tl[k]);
        cv.HLine(L + 5, R - 5, B - 1 - k, br[k]);
        cv.VLine(R - 1 - k, T + 5, B - 5, br[k]);
    }
    const u32 palette[5] = {0, c50, c51, c52, c53};
    DrawImage(cv, L, T, kImgDefaultCorner, palette, 5, true, {0, 0, 5, 5});
    DrawImage(cv, R - 5, T, kImgDefaultCorner, palette, 5, true, {5, 0, 10, 5});
    DrawImage(cv, L, B - 5, kImgDefaultCorner, palette, 5, true, {0, 5, 5, 10});
    DrawImage(cv, R - 5, B - 5, kImgDefaultCorner, palette, 5, true, {5, 5, 10, 10});
}

void ThickBevel(const Canvas& cv, const SRect& r, const Group& g) {
    // Filled from the outside in, each step covering the middle of the one before; the border is
    // three pixels in the end.
    cv.Fill(r, g.outline);
    Ring(cv, Inset(r, 1), g.outerHi, g.outerShadow);
    Ring(cv, Inset(r, 2), g.innerHi, g.innerShadow);
    cv.Fill(Inset(r, 3), g.face);
}

bool HasText(const u8* text, u32 length) { return text && length; }

u32 TextHeight(SFontDesc font) { return UFontDesc::GetLineHeight(font); }

SRect CheckBoxOf(const SRect& r) {
    // A 14-pixel square, two pixels from the left and centred in the height: in a rect 20 high it
    // starts 3 below the top. The title in DrawCheckBox starts at 20, four pixels after it.
    const i32 top = r.top + ((r.bottom - r.top) - 14) / 2;
    return {r.left + 2, top, r.left + 16, top + 14};
}

// Slider geometry: insets at both ends and the thumb length.
struct SliderGeometry {
    bool horizontal;
    // For the built-in drawing, before is the inset at the end where the value is 0: the left end,
    // or the bottom of a vertical slider.
    i32 before, after, thumb;
    i32 start, end;      // along the slider
};

SliderGeometry SliderOf(const SRect& r, const SThemeSliderInfo& info) {
    SliderGeometry g;
    g.horizontal = (r.right - r.left) > (r.bottom - r.top);
    u32 before = 5, after = 5, thumb = (info.flags & 0x20) ? 15 : 13;
    const u8 flags = u8(info.flags);
    // Asking the partner here, and not only when drawing, keeps the mouse conversions in step with
    // an installed slider image. On false the built-in sizes are set again, whatever was written
    // meanwhile.
    if (!UThemeDraw::TryGetSliderGeometry(&r, &flags, &before, &after, &thumb)) {
        before = after = 5;
        thumb = (info.flags & 0x20) ? 15 : 13;
    }
    g.before = i32(before);
    g.after = i32(after);
    g.thumb = i32(thumb);
    g.start = g.horizontal ? r.left : r.top;
    g.end = g.horizontal ? r.right : r.bottom;
    return g;
}

// The pixels the thumb can move. A slider 100 long with insets of 5 and a thumb of 13 has 77; a
// slider that is too short gives a negative number, which the callers test.
i32 SliderTravel(const SliderGeometry& g) { return (g.end - g.start) - g.thumb - g.before - g.after; }

// The thumb's offset along its travel.
i32 SliderOffset(const SliderGeometry& g, const SThemeSliderInfo& info) {
    // Value 25 of 100 on a travel of 77 gives 19. The maximum is divided by only when the value
    // lies below it, so a maximum of 0 puts the thumb at the end.
    const i32 travel = SliderTravel(g);
    if (travel <= 0) return 0;
    if (info.value < info.maximum)
        return i32(UMath::RoundToUInt32(f64(info.value) / f64(info.maximum) * f64(travel)));
    return travel;
}

// The thumb's rect; empty when the slider is too short to show one.
SRect SliderThumb(const SRect& r, const SliderGeometry& g, const SThemeSliderInfo& info) {
    if ((g.end - g.start) < g.thumb + g.before + g.after) return kNoRect;
    const i32 off = SliderOffset(g, info);
    // The groove is 7 thick and the thumb 16, so the thumb starts 4 pixels before it, 3 for the
    // large one. The groove position is computed as in DrawSlider and has to stay the same.
    const i32 lift = (info.flags & 0x20) ? 3 : 4;
    if (g.horizontal) {
        const i32 groove = r.top + ((r.bottom - r.top) - 7) / 2;
        const i32 x = r.left + g.before + off;
        return {x, groove - lift, x + g.thumb, groove - lift + 16};
    }
    const i32 groove = r.left + ((r.right - r.left) - 7) / 2;
    // Vertical sliders grow upward. In a rect 100 high with the built-in sizes an offset of 19
    // gives y = 100 - 5 - 13 - 19 = 63, and the thumb covers 63 to 76.
    const i32 y = r.bottom - g.before - g.thumb - off;
    return {groove - lift, y, groove - lift + 16, y + g.thumb};
}

// The progress bar's box and fill.
struct ProgressLayout {
    SRect bar;           // 14 high, at least 17 wide
    i32 length;          // room of the fill
};

ProgressLayout ProgressOf(const SRect& r) {
    ProgressLayout p;
    i32 w = r.right - r.left;
    // Keeps the percent field whole in a narrow rect; the bar then reaches past the rect's right
    // edge.
    if (w < 17) w = 17;
    const i32 top = r.top + ((r.bottom - r.top) - 14) / 2;
    p.bar = {r.left, top, r.left + w, top + 14};
    // Eighteen pixels go to the percent field and its divider, so a bar 118 wide has a fill room
    // of 100. At the minimum width the result is -1, which ScaleValueToPixels turns into 0.
    p.length = w - 18;
    return p;
}

// Status light tints by kind.
u32 StatusTint(u32 kind) {
    switch (kind) {
    case 2: case 7: return 0xDD0000;
    case 3: case 8: return 0xFF7F00;
    case 4: return 0x00AA00;
    case 5: return 0x0000DD;
    case 6: return 0x909090;
    default: return 0x7F7F7F;
    }
}

}  // namespace

namespace UThemeDraw {

// Multiplies each channel by the tint and doubles it, so a mid grey base gives the tint itself:
// 128 × 221 × 2 / 255 = 221. Darker bases give shadows of it and lighter ones highlights.
u32 TintStatusColor(u32 base, u32 tint) {
    const u32 bc[3] = {(base >> 16) & 0xFF, (base >> 8) & 0xFF, base & 0xFF};
    const u32 tc[3] = {(tint >> 16) & 0xFF, (tint >> 8) & 0xFF, tint & 0xFF};
    u32 v[3], out[3];
    for (int i = 0; i < 3; ++i) v[i] = bc[i] * tc[i] * 2 / 255;
    for (int i = 0; i < 3; ++i) out[i] = v[i];
    // What exceeds 255 is shared out, half to each of the other channels, so highlights go towards
    // white instead of stopping at the pure tint. White under 0xDD0000 gives red 442; the excess
    // of 187 adds 93 to green and blue, and the result is 255, 93, 93. The unchanged v is read, so
    // a share does not set off another.
    for (int i = 0; i < 3; ++i)
        if (v[i] > 255)
            for (int j = 0; j < 3; ++j)
                if (j != i) out[j] += (v[i] - 255) / 2;
    for (u32& c : out)
        if (c > 255) c = 255;
    return out[0] << 16 | out[1] << 8 | out[2];
}

void DrawPushButton(SImagePort* port, const SRect* rect, const SThemeLabelInfo* info) {
    if (!rect || !info || TryDrawPushButton(port, rect, info)) return;
    Canvas cv;
    if (!CanvasOf(port, &cv)) return;
    SRect r = *rect;
    // The default button gives up three pixels on each side even when disabled and drawn without
    // its ring, so it keeps its size when it is enabled or disabled.
    if (info->state & 0x20) {
        if (!(info->state & kControlDisabled)) DrawDefaultRing(cv, r);
        r = Inset(r, 3);
    }
    const Group g = GroupOf(info->state);
    DrawButtonBevel(cv, r, g);
    Text(port, info->font, Padded(r), info->text, info->length, g.text, UImage::kTextCenter | UImage::kTextMiddle, true);
}

void GetCheckBoxRect(const SRect* rect, const SThemeLabelInfo* info, SRect* out) {
    // With element images installed the partner answers with the whole control; otherwise it is
    // the 14-pixel square. The info is handed on without being read, so it may be null here.
    if (!out) return;
    *out = kNoRect;
    if (!rect || TryGetCheckBoxRect(rect, info, out)) return;
    *out = CheckBoxOf(*rect);
}

void DrawCheckBox(SImagePort* port, const SRect* rect, const SThemeLabelInfo* info) {
    if (!rect || !info || TryDrawCheckBox(port, rect, info)) return;
    Canvas cv;
    if (!CanvasOf(port, &cv)) return;
    const u32 s = info->state;
    const bool radio = s & 0x20;
    // Three images in a row for each kind: empty, checked, mixed. Mixed wins if both bits are set.
    // A checked radio button is 4 + 1 = 5.
    const u32 image = (radio ? kImgRadio : kImgCheckBox) + (s & 0x10 ? 2 : s & 0x8 ? 1 : 0);
    const Group g = GroupOf(s);
    const u32 palette[9] = {g.face, g.text, g.outerHi, g.outerHi, g.innerHi, g.face, g.innerShadow, g.outerShadow, g.outline};
    const SRect box = CheckBoxOf(*rect);
    // Index 0 is transparent for the round radio button, but painted in the face colour for the
    // square check box, which fills its whole area.
    DrawImage(cv, box.left, box.top, image, palette, 9, radio);
    const SRect title = {rect->left + 20, rect->top, rect->right, rect->bottom};
    // The title stands on the window background, so it uses the general text colours 5 and 7 and
    // not the group's own, which are meant for a button face.
    Text(port, info->font, title, info->text, info->length, Tc(s & kControlDisabled ? 7 : 5), UImage::kTextMiddle, true);
}

// Shared by the built-in drawing and its partner, so both put icon and title in the same places.
// Any output may be null. The rects start empty, and one that stays empty tells the drawing code
// there is nothing to put there.
void LayoutIconButton(const SRect* rect, const SThemeIconButtonInfo* info, SRect* bevel, SRect* title, SRect* icon) {
    SRect b = kNoRect, t = kNoRect, i = kNoRect;
    if (rect && info) {
        const i32 L = rect->left, T = rect->top, R = rect->right, B = rect->bottom;
        const bool hasTitle = HasText(info->text, info->length);
        const i32 th = i32(TextHeight(info->font));
        b = *rect;
        // Icon at the left, title beside it. With a height of 24 and a 16-pixel icon, the icon
        // gets {6, 4, 22, 20} and the title starts at 26. Without an icon the width is 0 and the
        // title moves up to 10.
        if (info->style & 0x8) {
            i32 w = 0;
            if (info->icon) {
                if (info->style & (0x20 | 0x400)) {
                    // Pictures and status lights come in known sizes, chosen by the height; for an
                    // icon resource the file is asked which size fits best, and a failed lookup
                    // leaves the width 0.
                    w = B - T > 39 ? 32 : 16;
                } else {
                    u32 size = 0, bw = 0, bh = 0;
                    const void* data = nullptr;
                    try {
                        data = UResource::Get(FourCC("IKON"), info->icon, &size);
                    } catch (const SError&) {
                        data = nullptr;
                    }
                    if (data && UIconFile::GetBestSize(data, size, rect, &bw, &bh)) w = i32(bw);
                }
            }
            i = {L + 6, T + 4, L + 6 + w, B - 4};
            t = {L + w + 10, T, R - 3, B};
        } else if (info->style & 0x10) {
            // The bevel is a square of at most 44 with the title below it, and the icon takes the
            // same square. In 100 × 80 with a 12-pixel line, 68 pixels lie above the title; the
            // side is 44, x is 28 and y is 12. When there are 44 or fewer, the square stays at the
            // top.
            const i32 above = hasTitle ? B - th : B;
            if (hasTitle) t = {L, above, R, B};
            i32 side = above - T;
            if (side > 44) side = 44;
            if (side > R - L) side = R - L;
            // A rect lower than the title line would give a negative side; 0 makes the square
            // empty.
            if (side < 0) side = 0;
            const i32 x = L + ((R - L) - side) / 2;
            const i32 y = (above - T) > 44 ? T + ((above - T) - side) / 2 : T;
            b = i = {x, y, x + side, y + side};
        } else if (!info->icon) {
            t = *rect;
        } else if (hasTitle) {
            t = {L, B - th - 4, R, B - 4};
            i = {L, T + 4, R, B - th - 4};
        } else {
            i = {L, T + 4, R, B - 4};
        }
    }
    if (bevel) *bevel = b;
    if (title) *title = t;
    if (icon) *icon = i;
}

void DrawIconButtonIcon(SImagePort* port, const SRect* iconRect, const SThemeIconButtonInfo* info, u32 textColor) {
    if (!iconRect || !info || !info->icon || IsEmpty(*iconRect)) return;
    // The low bits place the icon, 0x100000 lets stencil pictures take the text colour, and
    // 0x40000 mixes the others with the effect. The effects 45 and 38 are the face colours of the
    // disabled and pressed button, so the icon fades into the face around it.
    u32 flags = 0x100030, effect = 0;
    if (info->state & kControlDisabled) flags = 0x140030, effect = Tc(45);
    else if (info->state & kControlPressed) flags = 0x140030, effect = Tc(38);
    // The same field holds different things: a picture number with style 0x20, a status light kind
    // with 0x400, and otherwise the number of an icon resource. A missing resource draws no icon
    // and raises nothing.
    if (info->style & 0x20) {
        DrawPicture(info->icon, port, iconRect, flags, effect, textColor);
    } else if (info->style & 0x400) {
        DrawStatusLight(port, iconRect, info->icon);
    } else {
        u32 size = 0;
        const void* data = nullptr;
        try {
            data = UResource::Get(FourCC("IKON"), info->icon, &size);
        } catch (const SError&) {
            data = nullptr;
        }
        if (data) UIconFile::Draw(data, size, -1, port, iconRect, flags, effect, textColor);
    }
}

void DrawIconButton(SImagePort* port, const SRect* rect, const SThemeIconButtonInfo* info) {
    if (!rect || !info || TryDrawIconButton(port, rect, info)) return;
    SRect bevel, title, icon;
    LayoutIconButton(rect, info, &bevel, &title, &icon);
    if (info->style & 0x1) DrawThinBevel(port, &bevel, info->state);
    else DrawThickBevel(port, &bevel, info->state);
    const Group g = GroupOf(info->state);
    // With the title below the square it lies outside the bevel, on the background, and so takes
    // colour 5; in the other layouts it stands on the face and takes the group's text colour.
    if (info->style & 0x10)
        Text(port, info->font, title, info->text, info->length, Tc(5), UImage::kTextCenter | UImage::kTextMiddle, true);
    else if (info->style & 0x8)
        Text(port, info->font, title, info->text, info->length, g.text, UImage::kTextMiddle, true);
    else
        Text(port, info->font, Padded(title), info->text, info->length, g.text, UImage::kTextCenter | UImage::kTextMiddle,
             true);
    DrawIconButtonIcon(port, &icon, info, g.text);
}

void DrawThinBevel(SImagePort* port, const SRect* rect, u32 state) {
    Canvas cv;
    if (!rect || !CanvasOf(port, &cv)) return;
    const Group g = GroupOf(state);
    u32 light = g.outerHi, shadow = g.outerShadow;
    // Exchanging light and shadow makes the bevel look pushed in. It is left out for disabled and
    // pressed, whose colour groups already show their own state.
    if (!(state & (kControlDisabled | kControlPressed)) && (state & 0x8)) std::swap(light, shadow);
    cv.Fill(*rect, g.outline);
    Ring(cv, Inset(*rect, 1), light, shadow);
    cv.Fill(Inset(*rect, 2), g.face);
}

void DrawThickBevel(SImagePort* port, const SRect* rect, u32 state) {
    Canvas cv;
    if (!rect || !CanvasOf(port, &cv)) return;
    ThickBevel(cv, *rect, GroupOf(state));
}

void DrawPopupArrow(SImagePort* port, i32 left, i32 top, i32 right, i32 bottom, u32 color) {
    Canvas cv;
    if (!CanvasOf(port, &cv)) return;
    // The triangle is 9 × 5 with the point down; its rows are 9, 7, 5, 3 and 1 pixels, as both
    // ends move in by one each time.
    const i32 x = left + ((right - left) - 9) / 2, y = top + ((bottom - top) - 5) / 2;
    for (i32 i = 0; i < 5; ++i) cv.HLine(x + i, x + 9 - i, y + i, color);
}

void DrawPopupButton(SImagePort* port, const SRect* rect, const SThemeLabelInfo* info) {
    if (!rect || !info || TryDrawPopupButton(port, rect, info)) return;
    Canvas cv;
    if (!CanvasOf(port, &cv)) return;
    const u32 s = info->state;
    const u32 arrow = Tc(s & kControlDisabled ? 49 : s & kControlPressed ? 42 : 35);
    const Group g = GroupOf(s);
    const SRect& r = *rect;
    // Under 29 pixels the 22-pixel arrow field and a bevel leave nothing for a title. The button
    // is drawn as an empty push button, through the public call, so its element image is used if
    // there is one.
    if (r.right - r.left < 29) {
        // A push button of the same state, its title the arrow alone.
        const SThemeLabelInfo face = {s, info->font, nullptr, 0, 0};
        DrawPushButton(port, rect, &face);
        DrawPopupArrow(port, r.left, r.top, r.right, r.bottom, arrow);
        return;
    }
    DrawButtonBevel(cv, r, g);
    // The divider: a dark line with the highlight beside it, as the bevel's own edges.
    cv.VLine(r.right - 22, r.top + 3, r.bottom - 3, g.outline);
    cv.VLine(r.right - 21, r.top + 3, r.bottom - 3, g.innerHi);
    DrawPopupArrow(port, r.right - 22, r.top, r.right, r.bottom, arrow);
    // The margins take 8 pixels at the left and 23 at the right, so text is tried only when more
    // than 37 pixels leave a few for it.
    if (r.right - r.left > 37)
        Text(port, info->font, {r.left + 8, r.top, r.right - 23, r.bottom}, info->text, info->length, g.text,
             UImage::kTextMiddle, true);
}

bool GetPopupButtonTextRect(const SRect* rect, const SThemeLabelInfo*, SRect* out) {
    if (!out) return false;
    *out = kNoRect;
    if (!rect) return false;
    // The button without its 2-pixel bevel and the 22-pixel arrow field: 120 × 20 gives {2, 2, 98,
    // 18}. If less than 16 × 8 would remain, the answer is false and the output empty, so a button
    // needs at least 40 × 12.
    const SRect r = {rect->left + 2, rect->top + 2, rect->right - 22, rect->bottom - 2};
    if (r.bottom - r.top < 8 || r.right - r.left < 16) return false;
    *out = r;
    return true;
}

void DrawSlider(SImagePort* port, const SRect* rect, const SThemeSliderInfo* info) {
    if (!rect || !info || TryDrawSlider(port, rect, info)) return;
    Canvas cv;
    if (!CanvasOf(port, &cv)) return;
    const SRect& r = *rect;
    const SliderGeometry g = SliderOf(r, *info);
    const bool disabled = info->flags & kControlDisabled, pressed = info->flags & kControlPressed;
    const u32 edge = Tc(disabled ? 173 : pressed ? 169 : 167), fill = Tc(disabled ? 171 : pressed ? 168 : 166);
    SRect groove;
    // The groove is 7 pixels thick, centred, and runs over the full length; the insets limit the
    // thumb, not the groove.
    if (g.horizontal) {
        const i32 y = r.top + ((r.bottom - r.top) - 7) / 2;
        groove = {r.left, y, r.right, y + 7};
    } else {
        const i32 x = r.left + ((r.right - r.left) - 7) / 2;
        groove = {x, r.top, x + 7, r.bottom};
    }
    cv.Fill(groove, fill);
    // Dark at top and left and light at bottom and right makes the groove look cut in; the two
    // edge lines inside deepen that shadow.
    Ring(cv, groove, Tc(3), Tc(1));
    const SRect inner = Inset(groove, 1);
    cv.HLine(inner.left, inner.right, inner.top, edge);
    cv.VLine(inner.left, inner.top, inner.bottom, edge);
    const SRect thumb = SliderThumb(r, g, *info);
    if (IsEmpty(thumb)) return;
    // Four consecutive colours for each state: 158 to 161 at rest, 162 to 165 pressed, 170 to 173
    // disabled. The palette repeats two of them because the thumb image has more indexes than
    // there are shades.
    const u32 b = disabled ? 170 : pressed ? 162 : 158;
    const u32 palette[7] = {0, Tc(b), Tc(b), Tc(b + 1), Tc(b + 2), Tc(b + 2), Tc(b + 3)};
    const bool large = info->flags & 0x20;
    const u32 image = g.horizontal ? (large ? kImgThumbHLarge : kImgThumbH) : (large ? kImgThumbVLarge : kImgThumbV);
    DrawImage(cv, thumb.left, thumb.top, image, palette, 7, true);
}

// The reverse of SliderOffset. On a horizontal slider of 100 with maximum 100, a pointer at 30
// with offset 6 is 30 - 6 - 5 = 19 along a travel of 77, which gives 25.
u32 GetSliderValueAtPoint(const SRect* rect, const SThemeSliderInfo* info, const SPoint* point, i32 offset) {
    if (!rect || !info || !point) return 0;
    const SliderGeometry g = SliderOf(*rect, *info);
    const i32 travel = SliderTravel(g);
    // Kept signed and in 64 bits, since a pointer before the start gives a negative distance. On a
    // vertical slider it is counted up from the bottom, with the offset relative to the thumb's
    // lower edge.
    i64 distance;
    if (g.horizontal) distance = i64(point->x) - offset - (g.start + g.before);
    else distance = i64(g.end - g.before) - (i64(point->y) - offset);
    // The order decides for a slider with no travel: at or before the start it gives 0, beyond it
    // the maximum, and the division is not reached.
    if (distance <= 0) return 0;
    if (distance > travel || travel <= 0) return info->maximum;
    return UMath::RoundToUInt32(f64(info->maximum) / f64(travel) * f64(distance));
}

// The result goes into GetSliderValueAtPoint while the drag lasts. On the thumb the value stays as
// it is; beside it the thumb is centred on the pointer and its new value is returned.
i32 GetSliderGrabOffset(const SRect* rect, const SThemeSliderInfo* info, const SPoint* point, u32* valueOut) {
    if (!rect || !info || !point) {
        if (valueOut) *valueOut = 0;
        return 0;
    }
    const SliderGeometry g = SliderOf(*rect, *info);
    const SRect thumb = SliderThumb(*rect, g, *info);
    if (!IsEmpty(thumb) && Contains(thumb, *point)) {
        if (valueOut) *valueOut = info->value;
        // Vertical offsets are counted from the thumb's lower edge and so are negative: a press at
        // 70 on a thumb ending at 76 gives -6. This matches the upward count in the conversion,
        // and the half thumb below is negative for the same reason.
        return g.horizontal ? point->x - thumb.left : point->y - thumb.bottom;
    }
    const i32 offset = g.horizontal ? g.thumb / 2 : -(g.thumb / 2);
    if (valueOut) *valueOut = GetSliderValueAtPoint(rect, info, point, offset);
    return offset;
}

// Pixels of fill for a value, and the percentage if wanted. Length 100 with 1 of 3 gives 33 pixels
// and 33 percent. Nothing and a total of 0 both give 0, so an unknown total shows an empty bar.
i32 ScaleValueToPixels(i32 length, f64 value, f64 total, u32* percent) {
    // The narrowest bar has no room for a fill: never a negative length.
    if (length < 0) length = 0;
    i32 pixels;
    u32 pct;
    if (value == 0 || total == 0) {
        pixels = 0;
        pct = 0;
    } else if (value < total) {
        const f64 ratio = value / total;
        pixels = i32(UMath::RoundToUInt32(ratio * f64(length)));
        if (pixels > length) pixels = length;
        pct = UMath::RoundToUInt32(ratio * 100.0);
        // 100 is kept for a value that has reached the total: 999 of 1000 would round up to 100
        // and is shown as 99. That also holds the number to two digits.
        if (pct > 99) pct = 99;
    } else {
        pixels = length;
        pct = 100;
    }
    if (percent) *percent = pct;
    return pixels;
}

void DrawProgressBar(SImagePort* port, const SRect* rect, const SThemeProgressInfo* info) {
    if (!rect || !info || TryDrawProgressBar(port, rect, info)) return;
    Canvas cv;
    if (!CanvasOf(port, &cv)) return;
    const ProgressLayout p = ProgressOf(*rect);
    const SRect& b = p.bar;
    u32 pct = 0;
    const i32 fill = ScaleValueToPixels(p.length, f64(info->value), f64(info->maximum), &pct);
    // The inside is painted first, digits and fill on top, so every call draws the complete bar
    // and nothing has to be erased before it.
    cv.Fill(Inset(b, 1), Tc(126));
    Ring(cv, b, Tc(3), Tc(1));
    // Splits the percent field from the fill, and is left out when the bar is too narrow to have
    // anything behind it.
    if (b.left + 17 < b.right - 1) cv.VLine(b.left + 17, b.top + 1, b.bottom - 1, Tc(3));
    const u32 digit[2] = {0, Tc(127)};
    // Percentages always take two digits, 7 being drawn as images 20 and 27; a full 100 does not
    // fit that way and has an image of its own.
    if (pct >= 100) {
        DrawImage(cv, b.left + 4, b.top + 3, kImgHundred, digit, 2, true);
    } else {
        DrawImage(cv, b.left + 2, b.top + 2, kImgDigit0 + pct / 10, digit, 2, true);
        DrawImage(cv, b.left + 9, b.top + 2, kImgDigit0 + pct % 10, digit, 2, true);
    }
    // The fill stays inside the bar's right edge.
    Canvas inside = cv;
    // The fill's area is put into buffer coordinates by adding the offset, because the clip is
    // compared after the offset has been added.
    const SRect limit = {b.left + 18 + cv.dx, b.top + cv.dy, b.right - 1 + cv.dx, b.bottom + cv.dy};
    inside.clip = {std::max(cv.clip.left, limit.left), std::max(cv.clip.top, limit.top),
                   std::min(cv.clip.right, limit.right), std::min(cv.clip.bottom, limit.bottom)};
    if (IsEmpty(inside.clip)) return;
    const i32 x0 = b.left + 18, end = x0 + fill;
    if (fill > 0) {
        // Ten rows in colours 113 to 122, top to bottom, give the fill its rounded shading.
        for (i32 i = 0; i < 10; ++i) inside.HLine(x0, end, b.top + 2 + i, Tc(113 + u32(i)));
        // The first ten entries repeat the row colours so that the 8-pixel end cap blends into the
        // fill; the last two belong to its edge. With a fill of only 3 pixels the cap starts 5
        // pixels too far left, and the clip cuts off that part.
        u32 cap[12];
        for (u32 i = 0; i < 10; ++i) cap[i] = Tc(113 + i);
        cap[10] = Tc(126);
        cap[11] = Tc(125);
        Canvas capCanvas = inside;
        capCanvas.clip.left = std::max(inside.clip.left, x0 + cv.dx);
        if (!IsEmpty(capCanvas.clip)) DrawImage(capCanvas, end - 8, b.top + 2, kImgEndCap, cap, 12, false);
    }
    // The empty part has its own edge lines and needs more than three pixels to show them; a
    // smaller rest keeps the background. GetProgressChangeRect tests the same limit.
    if (p.length - fill > 3) {
        const SRect empty = {end, b.top + 2, b.right - 1, b.top + 12};
        inside.Fill(empty, Tc(124));
        inside.HLine(empty.left, empty.right, empty.top, Tc(125));
        inside.HLine(empty.left, empty.right, empty.bottom - 1, Tc(123));
        inside.VLine(empty.right - 1, empty.top, empty.bottom, Tc(123));
    }
}

bool GetProgressChangeRect(const SRect* rect, const SThemeProgressInfo* info, u64 newValue, SRect* out) {
    if (!out) return false;
    *out = kNoRect;
    if (!rect || !info) return false;
    // The partner expects the info to hold the new value and gets the old one separately, so a
    // copy is made with the new value.
    SThemeProgressInfo next = *info;
    next.value = newValue;
    u8 changed = 0;
    if (TryGetProgressChangeRect(rect, &next, info->value, info->maximum, out, &changed)) return changed != 0;
    const ProgressLayout p = ProgressOf(*rect);
    const SRect& b = p.bar;
    u32 oldPct = 0, newPct = 0;
    const i32 oldFill = ScaleValueToPixels(p.length, f64(info->value), f64(info->maximum), &oldPct);
    const i32 newFill = ScaleValueToPixels(p.length, f64(newValue), f64(info->maximum), &newPct);
    const bool pctChanged = oldPct != newPct, fillChanged = oldFill != newFill;
    // Progress often moves by less than a pixel and a percent; false then tells the caller that no
    // redraw is needed.
    if (!pctChanged && !fillChanged) return false;
    const i32 top = b.top + 2, bottom = b.top + 12;
    if (!fillChanged) {
        *out = {b.left + 2, top, b.left + 15, bottom};
        return true;
    }
    // The end cap moves with the end, and the empty part comes and goes near the right edge.
    const i32 lo = std::min(oldFill, newFill), hi = std::max(oldFill, newFill);
    // Eight pixels are added before the shorter fill, the width of the end cap that has to be
    // redrawn there. With the bar at 0, a change from 40 to 43 gives 50 to 61; if the percentage
    // changes too, the rect starts at 2 to include the digits.
    i32 from = b.left + 18 + lo - 8, to = b.left + 18 + hi;
    // When the empty part appears or disappears between the two values, its edges at the right
    // change as well, so the rect is extended almost to the bar's end.
    if ((p.length - lo > 3) != (p.length - hi > 3)) to = b.right - 2;
    if (from < b.left + 16) from = b.left + 16;
    if (to > b.right - 2) to = b.right - 2;
    if (pctChanged) from = b.left + 2;
    *out = {from, top, to, bottom};
    return true;
}

void DrawSortArrowUp(SImagePort* port, const SRect* rect, u32 color) {
    Canvas cv;
    if (!rect || !CanvasOf(port, &cv)) return;
    // The arrow is four lines of 1, 3, 5 and 7 pixels on every second row, so it takes 7 × 7 with
    // gaps between the lines.
    const i32 x = rect->left + ((rect->right - rect->left) - 7) / 2, y = rect->top + ((rect->bottom - rect->top) - 7) / 2;
    for (i32 i = 0; i < 4; ++i) cv.HLine(x + 3 - i, x + 4 + i, y + 2 * i, color);
}

void DrawSortArrowDown(SImagePort* port, const SRect* rect, u32 color) {
    Canvas cv;
    if (!rect || !CanvasOf(port, &cv)) return;
    const i32 x = rect->left + ((rect->right - rect->left) - 7) / 2, y = rect->top + ((rect->bottom - rect->top) - 7) / 2;
    // The same lines in reverse, 7 pixels first and 1 last.
    for (i32 i = 0; i < 4; ++i) cv.HLine(x + i, x + 7 - i, y + 2 * i, color);
}

void DrawListHeader(SImagePort* port, const SRect* rect, const SThemeListHeaderInfo* info) {
    if (!rect || !info || TryDrawListHeader(port, rect, info)) return;
    Canvas cv;
    if (!CanvasOf(port, &cv)) return;
    const u32 f = info->flags;
    u32 light, face, shadow, text;
    // Disabled and pressed headers take the button colours. Flag 0x8 uses 179 to 182, in which
    // light is the last shade and shadow the first: in the built-in table that puts the dark edge
    // at the top, and the header looks pushed in.
    if (f & (kControlDisabled | kControlPressed)) {
        const Group g = GroupOf(f);
        light = g.outerHi, face = g.face, shadow = g.outerShadow, text = g.text;
    } else if (f & 0x8) {
        light = Tc(181), face = Tc(180), shadow = Tc(179), text = Tc(182);
    } else {
        light = Tc(175), face = Tc(176), shadow = Tc(177), text = Tc(178);
    }
    const SRect& r = *rect;
    cv.Fill(r, Tc(174));
    cv.Fill(Inset(r, 1), face);
    Ring(cv, Inset(r, 1), light, shadow);
    // A sort arrow takes the place of the title, so a header with one of these flags shows no
    // text. The up arrow wins if both are set.
    if (f & 0x40) {
        DrawSortArrowUp(port, rect, text);
    } else if (f & 0x80) {
        DrawSortArrowDown(port, rect, text);
    } else if (info->offset == 0) {
        // The offset picks the alignment: 0 centres the title, a negative one aligns it right and
        // keeps that many pixels free at the right, a positive one starts it that far from the
        // left. An offset of -20 in a header ending at 100 ends the text at 80.
        Text(port, info->font, {r.left + 3, r.top, r.right - 3, r.bottom}, info->text, info->length, text,
             UImage::kTextCenter | UImage::kTextMiddle, true);
    } else if (info->offset < 0) {
        Text(port, info->font, {r.left + 3, r.top, r.right + info->offset, r.bottom}, info->text, info->length, text,
             UImage::kTextRight | UImage::kTextMiddle, true);
    } else {
        Text(port, info->font, {r.left + info->offset, r.top, r.right - 3, r.bottom}, info->text, info->length, text,
             UImage::kTextMiddle, true);
    }
}

void DrawSeparator(SImagePort* port, const SRect* rect) {
    if (!rect || TryDrawSeparator(port, rect)) return;
    Canvas cv;
    if (!CanvasOf(port, &cv)) return;
    const SRect& r = *rect;
    // The pair is centred, so both lines stay inside even a 2-pixel rect.
    if (r.right - r.left >= r.bottom - r.top) {
        // For a rect from 0 to 2 the sum gives y = 0 and the second line lies on 1. The light line
        // is moved one pixel along, so the pair looks like an etched groove with open corners.
        const i32 y = (r.top + r.bottom - 2) / 2;
        cv.HLine(r.left, r.right - 2, y, Tc(3));
        cv.HLine(r.left + 1, r.right - 1, y + 1, Tc(1));
    } else {
        const i32 x = (r.left + r.right - 2) / 2;
        cv.VLine(x, r.top, r.bottom - 2, Tc(3));
        cv.VLine(x + 1, r.top + 1, r.bottom - 1, Tc(1));
    }
}

void DrawGroupBox(SImagePort* port, const SRect* rect, const SThemeLabelInfo* info) {
    if (!rect || !info || TryDrawGroupBox(port, rect, info)) return;
    Canvas cv;
    if (!CanvasOf(port, &cv)) return;
    const SRect& r = *rect;
    // For a group box the state field holds the kind of frame and not state bits: 2 and 3 are
    // raised, 3 with a filled inside, 4 is sunken, and other values give the etched frame with a
    // title.
    const u32 kind = info->state;
    auto frame = [&](const SRect& f, u32 color) { Ring(cv, f, color, color); };
    if (kind == 2 || kind == 3) {
        if (kind == 3) cv.Fill(Inset(r, 2), Tc(2));
        frame(r, Tc(4));
        Ring(cv, Inset(r, 1), Tc(1), Tc(3));
        return;
    }
    if (kind == 4) {
        Ring(cv, r, Tc(3), Tc(1));
        frame(Inset(r, 1), Tc(4));
        return;
    }
    const i32 th = i32(TextHeight(info->font));
    // The top edge runs through the middle of the title's line, so the frame starts half a line
    // below the rect, with or without a title.
    const i32 top = r.top + th / 2;
    // A frame of 54 pixels or less is drawn closed and its title dropped. In wider ones the title
    // is held to the width less 32, which keeps a piece of the top edge on either side.
    const bool titled = HasText(info->text, info->length) && r.right - r.left > 54;
    i32 tw = titled ? i32(UFontDesc::MeasureText(info->font, info->text, info->length)) : 0;
    if (tw > (r.right - r.left) - 32) tw = (r.right - r.left) - 32;
    // The etched frame: a dark rectangle with a light one a pixel below and right of it; a title
    // leaves a gap in the top edge.
    const SRect dark = {r.left, top, r.right - 1, r.bottom - 1}, light = {r.left + 1, top + 1, r.right, r.bottom};
    if (!titled) {
        frame(light, Tc(1));
        frame(dark, Tc(3));
        return;
    }
    // Drawn line by line instead of as two rings, because the top edges are broken. The light
    // lines come first and the dark ones over them, as in the untitled case.
    cv.VLine(light.left, light.top, light.bottom, Tc(1));
    cv.VLine(light.right - 1, light.top, light.bottom, Tc(1));
    cv.HLine(light.left, light.right, light.bottom - 1, Tc(1));
    cv.VLine(dark.left, dark.top, dark.bottom, Tc(3));
    cv.VLine(dark.right - 1, dark.top, dark.bottom, Tc(3));
    cv.HLine(dark.left, dark.right, dark.bottom - 1, Tc(3));
    cv.HLine(r.left, r.left + 12, top, Tc(3));
    cv.HLine(r.left + 1, r.left + 12, top + 1, Tc(1));
    // The edge resumes 4 pixels behind the title, as it stopped 4 pixels before it: a title 40
    // wide covers 16 to 56 in a gap from 12 to 60.
    cv.HLine(r.left + 20 + tw, r.right - 1, top, Tc(3));
    cv.HLine(r.left + 20 + tw, r.right, top + 1, Tc(1));
    Text(port, info->font, {r.left + 16, r.top, r.left + 16 + tw, r.top + th}, info->text, info->length, Tc(5),
         UImage::kTextCenter, true);
}

void DrawColorWell(SImagePort* port, const SRect* rect, u32 state, u32 color, u8 fill) {
    if (!rect || TryDrawColorWell(port, rect, state, color, fill)) return;
    Canvas cv;
    if (!CanvasOf(port, &cv)) return;
    // The disabled bit and 0x40 both cancel the pressed look, even if one of the pressed bits is
    // set.
    const bool pressed = (state & 0x5) && !(state & 0x42);
    SRect inner;
    if (pressed) {
        Ring(cv, *rect, Tc(9), Tc(9));
        Ring(cv, Inset(*rect, 1), Tc(9), Tc(9));
        inner = Inset(*rect, 2);
        Ring(cv, inner, Tc(4), Tc(4));
    } else {
        // With 0x40 the well uses the full rect; otherwise one pixel is left untouched around it,
        // where the pressed look draws its outer ring.
        const SRect r = state & 0x40 ? *rect : Inset(*rect, 1);
        Ring(cv, r, Tc(3), Tc(1));
        inner = Inset(r, 1);
        const u32 c = Tc(state & kControlDisabled ? 6 : 4);
        Ring(cv, inner, c, c);
    }
    // Without fill the inside keeps what was there, so a caller can put something of its own into
    // the well.
    if (fill) cv.Fill(Inset(inner, 1), color);
}

void DrawExpandBox(SImagePort* port, const SRect* rect, u32 state) {
    if (!port || !rect || TryDrawExpandBox(port, rect, state)) return;
    Canvas cv;
    if (!CanvasOf(port, &cv)) return;
    // One side below 16 is enough for the small 12-pixel box; the box is then centred in the rect.
    const bool small = rect->right - rect->left < 16 || rect->bottom - rect->top < 16;
    const i32 size = small ? 12 : 16;
    const u32 image = (state & 0x1) ? (small ? kImgExpandMinus : kImgExpandMinusLarge)
                                    : (small ? kImgExpandPlus : kImgExpandPlusLarge);
    const u32 palette[5] = {Tc(35), Tc(29), Tc(31), Tc(33), Tc(34)};
    DrawImage(cv, rect->left + ((rect->right - rect->left) - size) / 2, rect->top + ((rect->bottom - rect->top) - size) / 2,
              image, palette, 5, false);
}

void DrawStatusLight(SImagePort* port, const SRect* rect, u32 kind) {
    if (!port || !rect || TryDrawStatusLight(port, rect, kind)) return;
    Canvas cv;
    if (!CanvasOf(port, &cv)) return;
    u32 palette[16] = {};
    // One image serves all kinds: its grey palette is tinted here at every draw. If the palette is
    // missing n is 0, and nothing is painted.
    const u32 n = FindPalette(kPaletteStatusLight, palette, 16);
    const u32 tint = StatusTint(kind);
    for (u32 i = 0; i < n; ++i) {
        const u32 c = palette[i];
        // Takes a colour word apart into 0xRRGGBB, which is the form the tinting works in;
        // ThemeRgb puts the result back. Red sits in bits 8 to 15, green in 16 to 23 and blue in
        // 24 to 31.
        const u32 rgb = ((c >> 8) & 0xFF) << 16 | ((c >> 16) & 0xFF) << 8 | ((c >> 24) & 0xFF);
        palette[i] = ThemeRgb(TintStatusColor(rgb, tint));
    }
    DrawImage(cv, rect->left + ((rect->right - rect->left) - 16) / 2, rect->top + ((rect->bottom - rect->top) - 16) / 2,
              kImgStatusLight, palette, n, true);
}

void DrawMenuBackground(SImagePort* port, const SRect* rect) {
    if (!rect || TryDrawMenuBackground(port, rect)) return;
    Canvas cv;
    if (CanvasOf(port, &cv)) cv.Fill(*rect, Tc(105));
}

void DrawMenuFrame(SImagePort* port, const SRect* rect) {
    if (!rect || TryDrawMenuFrame(port, rect)) return;
    Canvas cv;
    if (!CanvasOf(port, &cv)) return;
    const SRect& r = *rect;
    // One row at the bottom is set aside for a dark line, so the light and dark ring encloses the
    // rect less that row.
    cv.HLine(r.left, r.right, r.bottom - 1, Tc(4));
    const SRect in = {r.left, r.top, r.right, r.bottom - 1};
    cv.Fill(in, Tc(105));
    Ring(cv, in, Tc(104), Tc(106));
}

}  // namespace UThemeDraw

namespace {

constexpr u32 kItemSeparator = 0x10000, kItemChecked = 0x20000, kItemDisabled = 0x40000, kItemSubmenu = 0x80000;
constexpr u32 kItemPicture = 0x100000, kItemSwatch = 0x200000, kItemDash = 0x400000;
constexpr u32 kItemHighlighted = 0x1000000, kItemFirst = 0x2000000, kItemLast = 0x4000000;
constexpr u32 kMenuTall = 0x8;

// "^", ":" for Alt, "!" for Shift, then the key: its character, or with 0x4000 its name.
u32 ShortcutText(const SThemeMenuItemInfo& info, u8* out, u32 capacity) {
    // Three marks and a three-byte character need 6 bytes, so the capacity is tested once here and
    // not at each write. An item without a shortcut gives 0, which callers take as nothing to
    // draw.
    if (!info.shortcut || capacity < 8) return 0;
    u32 n = 0;
    out[n++] = '^';
    if (info.flags & 0x2) out[n++] = ':';
    if (info.flags & 0x8) out[n++] = '!';
    if (info.flags & 0x4000) return n + UText::FormatKeyCombo(0, info.shortcut, 0, out + n, capacity - n, 0);
    const u32 c = info.shortcut;
    if (c < 0x80) {
        out[n++] = u8(c);
    } else if (c < 0x800) {
        // The character is written as UTF-8 in one, two or three bytes by its size: 0xE9 becomes
        // 0xC3 0xA9.
        out[n++] = u8(0xC0 | (c >> 6));
        out[n++] = u8(0x80 | (c & 0x3F));
    } else {
        out[n++] = u8(0xE0 | (c >> 12));
        out[n++] = u8(0x80 | ((c >> 6) & 0x3F));
        out[n++] = u8(0x80 | (c & 0x3F));
    }
    return n;
}

// Separators and disabled items do not react to the pointer, so the highlight bit has no effect on
// them.
bool IsHighlighted(u32 flags) { return (flags & kItemHighlighted) && !(flags & (kItemSeparator | kItemDisabled)); }

}  // namespace

namespace UThemeDraw {

void DrawMenuItem(SImagePort* port, const SRect* rect, const SThemeMenuItemInfo* info) {
    if (!rect || !info || TryDrawMenuItem(port, rect, info)) return;
    Canvas cv;
    if (!CanvasOf(port, &cv)) return;
    const SRect& r = *rect;
    const u32 f = info->flags;
    const bool hl = IsHighlighted(f);
    // Left, face, right and text are four consecutive colours, 104 to 107 at rest and 108 to 111
    // highlighted, with 112 for disabled text.
    const u32 left = Tc(hl ? 108 : 104), right = Tc(hl ? 110 : 106);
    cv.Fill({r.left + 1, r.top, r.right - 1, r.bottom}, Tc(hl ? 109 : 105));
    cv.VLine(r.left, r.top, r.bottom, left);
    cv.VLine(r.right - 1, r.top, r.bottom, right);
    // Items are drawn one by one, each with its left and right edge; the first adds the top and
    // the last the bottom, so together they close the menu's border.
    if (f & kItemFirst) cv.HLine(r.left, r.right, r.top, left);
    if (f & kItemLast) cv.HLine(r.left, r.right, r.bottom - 1, right);
    if (f & kItemSeparator) {
        const i32 y = r.top + (r.bottom - r.top) / 2;
        cv.HLine(r.left + 1, r.right - 1, y, Tc(106));
        cv.HLine(r.left + 1, r.right - 1, y + 1, Tc(104));
        return;
    }
    DrawMenuItemContent(port, rect, info, Tc(f & kItemDisabled ? 112 : hl ? 111 : 107));
}

// Draws icon, mark, title, submenu arrow and shortcut, but no background. It is shared with the
// element image version, which passes its own text colour, so the layout is the same in both
// looks.
void DrawMenuItemContent(SImagePort* port, const SRect* rect, const SThemeMenuItemInfo* info, u32 textColor) {
    Canvas cv;
    if (!rect || !info || !CanvasOf(port, &cv)) return;
    const SRect& r = *rect;
    const u32 f = info->flags;
    const bool tall = info->menuFlags & kMenuTall;
    const bool hasIcon = info->icon != 0;
    // In a tall menu icon and mark share one column, 4 pixels in. Otherwise the mark has the first
    // 16 pixels and the icon the next 16.
    const i32 markLeft = tall ? r.left + 4 : r.left;
    const SRect mark = {markLeft, r.top, markLeft + 16, r.bottom};
    if (hasIcon) {
        const SRect at = tall ? mark : SRect{r.left + 16, r.top, r.left + 32, r.bottom};
        if (f & kItemSwatch) {
            // For a swatch the icon field is a colour word and not a number. One pixel stays free
            // above and below, so neighbouring swatches do not run together.
            cv.Fill({at.left, at.top + 1, at.right, at.bottom - 1}, info->icon);
        } else {
            u32 flags = 0x100030, effect = 0;
            // Disabled icons are mixed with the menu face and highlighted ones with the highlight
            // face, so they fit the background behind them.
            if (f & kItemDisabled) flags |= 0x40000, effect = Tc(105);
            else if (IsHighlighted(f)) flags |= 0x40000, effect = Tc(109);
            if (f & kItemPicture) {
                DrawPicture(info->icon, port, &at, flags, effect, textColor);
            } else {
                u32 size = 0;
                const void* data = nullptr;
                try {
                    data = UResource::Get(FourCC("IKON"), info->icon, &size);
                } catch (const SError&) {
                    data = nullptr;
                }
                if (data) UIconFile::Draw(data, size, -1, port, &at, flags, effect, textColor);
            }
        }
    }
    // Where icon and mark share a column the icon has precedence, and no check or dash is drawn
    // over it. A check in turn wins over a dash.
    if (!(tall && hasIcon)) {
        static const u8 kCheck[] = {0xE2, 0x9C, 0x93};
        static const u8 kDash[] = {'-'};
        if (f & kItemChecked) Text(port, 0, mark, kCheck, 3, textColor, UImage::kTextCenter | UImage::kTextMiddle, false);
        else if (f & kItemDash) Text(port, 0, mark, kDash, 1, textColor, UImage::kTextCenter | UImage::kTextMiddle, false);
    }
    // Text starts 4 pixels after the column before it: 24 in a tall menu (4 + 16 + 4) and 36 after
    // an icon (32 + 4); without an icon it starts right behind the mark, at 16. GetMenuItemWidth
    // adds 16 to each of these.
    const i32 textLeft = tall ? r.left + 24 : hasIcon ? r.left + 36 : r.left + 16;
    Text(port, info->font, {textLeft, r.top, r.right, r.bottom}, info->text, info->length, textColor, UImage::kTextMiddle,
         false);
    if (f & kItemSubmenu) {
        // The submenu arrow is 11 high and points right; its columns shrink by a pixel at both
        // ends, 11, 9, 7, 5, 3, 1.
        const i32 x = r.right - 16, cy = r.top + (r.bottom - r.top - 11) / 2;
        for (i32 i = 0; i < 6; ++i) cv.VLine(x + i, cy + i, cy + 11 - i, textColor);
    }
    u8 shortcut[80];
    const u32 n = ShortcutText(*info, shortcut, sizeof shortcut);
    if (n) {
        // The shortcut ends 10 pixels from the right edge, and 16 more to the left when the
        // submenu arrow stands there.
        const i32 right = r.right - (f & kItemSubmenu ? 26 : 10);
        Text(port, info->font, {r.left, r.top, right, r.bottom}, shortcut, n, textColor,
             UImage::kTextRight | UImage::kTextMiddle, false);
    }
}

u32 GetMenuItemWidth(const SThemeMenuItemInfo* info) {
    if (!info) return 0;
    u32 w = info->text && info->length ? UFontDesc::MeasureText(info->font, info->text, info->length) : 0;
    // The text position from DrawMenuItemContent plus 16: 24 + 16, 36 + 16 or 16 + 16. If that
    // layout moves, these must follow or texts will run into each other. A text of 60 with an icon
    // and a shortcut of 20 needs 60 + 52 + 20 + 16 = 148.
    w += (info->menuFlags & kMenuTall) ? 40 : info->icon ? 52 : 32;
    if (info->flags & kItemSubmenu) w += 16;
    u8 shortcut[80];
    const u32 n = ShortcutText(*info, shortcut, sizeof shortcut);
    if (n) w += UFontDesc::MeasureText(info->font, shortcut, n) + 16;
    // Rounded up to an even number, 101 to 102.
    return (w + 1) & ~u32(1);
}

void DrawMenuTitle(SImagePort* port, const SRect* rect, const SThemeLabelInfo* info) {
    if (!rect || !info || TryDrawMenuTitle(port, rect, info)) return;
    Canvas cv;
    if (!CanvasOf(port, &cv)) return;
    const SRect& r = *rect;
    // The highlight bit is ignored on a disabled title. A title without highlight draws its text
    // alone, on whatever background is already there.
    const bool disabled = info->state & 0x2, hl = (info->state & 0x1) && !disabled;
    if (hl) {
        cv.Fill(r, Tc(109));
        cv.HLine(r.left, r.right, r.top, Tc(108));
        cv.HLine(r.left, r.right, r.bottom - 1, Tc(110));
    }
    Text(port, info->font, r, info->text, info->length, Tc(disabled ? 112 : hl ? 111 : 107),
         UImage::kTextCenter | UImage::kTextMiddle, false);
}

}  // namespace UThemeDraw

// ---- Appearance element images -------------------------------------------------------------
// The installed element image section is read in place; the validator has checked that every
// present record, its palette and its rows lie inside it.

namespace {

constexpr u32 kElementSlots = 512;
// 64 bytes and 512 offsets of 4 bytes; a section shorter than this has no complete table, and no
// element is looked up in it.
constexpr u32 kElementHead = 2112;

// One element's image view and its bytes 4 to 19. The palette is read in place when it is
// word-aligned; element offsets need not be, and then it is copied.
struct Element {
    const u8* record = nullptr;
    // Its pixels point into the installed section; its colours point there too or to the palette
    // copy at the end of this object.
    SPixmap pm = {};
    i32 w = 0, h = 0;
    u32 mode = 0, key = 0;
    SColor text = 0;
    i32 inL = 0, inT = 0, inR = 0, inB = 0;     // slice insets, bytes 12-15
    i32 pl = 0, pt = 0, pr = 0, pb = 0;         // placement offsets or margins, bytes 16-19
    // Room for the largest palette, one byte of count plus one. This makes an Element more than a
    // kilobyte in size, which counts for functions that hold two or four of them on the stack.
    SColor palette[256];

    Element() = default;
    // Not copyable, because the image view may point to the palette inside the object itself; a
    // copy would still refer to the original's.
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    bool Keyed() const { return mode & 1; }
    // Index in the top byte and low byte 1, the same form of key DrawPictureImage passes.
    SColor Key() const { return (key << 24) | 1; }
    SColor Palette(u32 i) const { return i < pm.colorCount ? pm.colors[i] : 0; }
};

const u8* ElementRecord(u32 number) {
    // No section, a number past the table and a section without a full table all count as absent,
    // so the callers' fallback is the same for each.
    if (!gInstalled.elements || number >= kElementSlots || gInstalled.elementLength < kElementHead) return nullptr;
    const u32 offset = UWire::GetU32(gInstalled.elements + 64 + 4 * number);
    // Offset 0 marks an absent element. The sum is made in 64 bits, as an offset near the top of
    // the range would wrap and seem to fit.
    if (!offset || u64(offset) + 20 > gInstalled.elementLength) return nullptr;
    return gInstalled.elements + offset;
}

void ViewRecord(const u8* record, Element* e) {
    e->record = record;
    UThemeDraw::GetThemeImage(record, &e->pm);
    // The palette starts 20 bytes into the record and is aligned only if the record is. The copy
    // is made for an unaligned one, since reading words through such a pointer is not allowed.
    if (reinterpret_cast<uptr>(e->pm.colors) % alignof(SColor)) {
        std::memcpy(e->palette, record + 20, 4 * size_t(e->pm.colorCount));
        e->pm.colors = e->palette;
    }
    e->w = e->pm.width, e->h = e->pm.height;
    e->mode = record[4] & 0xF;
    e->key = record[7];
    // Copied bytewise for the same reason; the bytes are already in colour word order and need no
    // conversion.
    std::memcpy(&e->text, record + 8, 4);
    e->inL = record[12], e->inT = record[13], e->inR = record[14], e->inB = record[15];
    e->pl = record[16], e->pt = record[17], e->pr = record[18], e->pb = record[19];
}

// On false the element keeps its earlier contents. Loading into one that has been used is fine, as
// the view is rebuilt from the start; the scroll bar code does so when it changes to a smaller
// track.
bool Load(u32 number, Element* e) {
    const u8* record = ElementRecord(number);
    if (!record) return false;
    ViewRecord(record, e);
    return true;
}

bool Present(u32 number) { return ElementRecord(number) != nullptr; }

// A piece of the image at its own size; parts of the source outside the image are left out.
void DrawPiece(SImagePort* port, const Element& e, i32 sx, i32 sy, i32 w, i32 h, i32 x, i32 y) {
    // A source that starts before the image happens when a slice inset is larger than the image.
    // The missing part is taken off the size and the target moves along: sx = -2, w = 5, x = 10
    // becomes sx = 0, w = 3, x = 12.
    if (sx < 0) w += sx, x -= sx, sx = 0;
    if (sy < 0) h += sy, y -= sy, sy = 0;
    w = std::min(w, e.w - sx);
    h = std::min(h, e.h - sy);
    if (w <= 0 || h <= 0) return;
    const SPoint at = {x, y}, src = {sx, sy};
    if (e.Keyed()) UImage::DrawPixmapKeyed(port, &at, &e.pm, &src, w, h, e.Key());
    else UImage::DrawPixmap(port, &at, &e.pm, &src, w, h);
}

void DrawWhole(SImagePort* port, const Element& e, i32 x, i32 y) { DrawPiece(port, e, 0, 0, e.w, e.h, x, y); }

void DrawCentred(SImagePort* port, const Element& e, const SRect& r) {
    DrawWhole(port, e, (r.left + r.right - e.w) / 2, (r.top + r.bottom - e.h) / 2);
}

SColor Colour(const Element& e, i32 x, i32 y) { return UPixmap::GetPixelColor(&e.pm, x, y); }

void NineSlice(SImagePort* port, const SRect& d, const Element& e) {
    // The four corners are copied at their own size. Edges are stretched from one pixel line just
    // inside the corner, each row or column in a single colour, and the centre is one colour, the
    // pixel at (L, T). An image with insets of 3 on a 100 × 20 rect thus has edges 94 and 14 long.
    // Detail in the middle of the image is not shown.
    const i32 l = d.left, t = d.top, r = d.right, b = d.bottom;
    const i32 L = e.inL, T = e.inT, R = e.inR, B = e.inB, W = e.w, H = e.h;
    DrawPiece(port, e, 0, 0, L, T, l, t);
    // With a transparent index the rows go through the keyed version, which leaves transparent
    // ones out. It also tests for an empty span itself, as the other branch does here.
    if (e.Keyed()) UThemeDraw::StretchKeyedRows(port, l + L, t, r - R, &e.pm, L, 0, u32(T), e.key);
    else if (l + L < r - R && T > 0)
        for (i32 y = 0; y < T; ++y) UImage::DrawHLineColor(port, l + L, t + y, r - R, Colour(e, L, y));
    DrawPiece(port, e, W - R, 0, R, T, r - R, t);
    if (e.Keyed()) UThemeDraw::StretchKeyedColumns(port, l, t + T, b - B, &e.pm, 0, T, u32(L), e.key);
    else if (t + T < b - B && L > 0)
        for (i32 x = 0; x < L; ++x) UImage::DrawVLineColor(port, l + x, t + T, b - B, Colour(e, x, T));
    // The centre of an image without transparency is always filled, which is why a frame drawn
    // this way covers what lay inside it. With a transparent index there, the inside stays
    // untouched.
    if (!e.Keyed()) {
        UImage::SetPenColor(port, Colour(e, L, T));
        UImage::FillBox(port, l + L, t + T, r - R, b - B);
    } else if (const u32 index = UPixmap::GetPixelValue(&e.pm, L, T); index != e.key) {
        UImage::SetPenColor(port, e.Palette(index));
        UImage::FillBox(port, l + L, t + T, r - R, b - B);
    }
    if (e.Keyed()) UThemeDraw::StretchKeyedColumns(port, r - R, t + T, b - B, &e.pm, W - R, T, u32(R), e.key);
    else if (t + T < b - B)
        for (i32 x = W - R; x < W; ++x) UImage::DrawVLineColor(port, r - R + (x - (W - R)), t + T, b - B, Colour(e, x, T));
    DrawPiece(port, e, 0, H - B, L, B, l, b - B);
    if (e.Keyed()) UThemeDraw::StretchKeyedRows(port, l + L, b - B, r - R, &e.pm, L, H - B, u32(B), e.key);
    else if (l + L < r - R)
        for (i32 y = H - B; y < H; ++y) UImage::DrawHLineColor(port, l + L, b - B + (y - (H - B)), r - R, Colour(e, L, y));
    DrawPiece(port, e, W - R, H - B, R, B, r - R, b - B);
}

void ThreeH(SImagePort* port, const SRect& d, const Element& e) {
    // The image keeps its own height, and the bottom of the rect is not used; callers centre a
    // rect of that height themselves.
    const i32 l = d.left, t = d.top, r = d.right, L = e.inL, R = e.inR, H = e.h;
    DrawPiece(port, e, 0, 0, L, H, l, t);
    if (e.Keyed()) UThemeDraw::StretchKeyedRows(port, l + L, t, r - R, &e.pm, L, 0, u32(H), e.key);
    else if (l + L < r - R && H > 0)
        for (i32 y = 0; y < H; ++y) UImage::DrawHLineColor(port, l + L, t + y, r - R, Colour(e, L, y));
    DrawPiece(port, e, e.w - R, 0, R, H, r - R, t);
}

void ThreeV(SImagePort* port, const SRect& d, const Element& e) {
    // The same turned by 90 degrees: the width is the image's own, and the right side of the rect
    // is not used.
    const i32 l = d.left, t = d.top, b = d.bottom, T = e.inT, B = e.inB, W = e.w;
    DrawPiece(port, e, 0, 0, W, T, l, t);
    if (e.Keyed()) UThemeDraw::StretchKeyedColumns(port, l, t + T, b - B, &e.pm, 0, T, u32(W), e.key);
    else if (t + T < b - B && W > 0)
        for (i32 x = 0; x < W; ++x) UImage::DrawVLineColor(port, l + x, t + T, b - B, Colour(e, x, T));
    DrawPiece(port, e, 0, e.h - B, W, B, l, b - B);
}

void Tile(SImagePort* port, const SRect& r, const Element& e) { UImage::FillPattern(port, &r, &e.pm); }

// Elements for states follow each other as normal, pressed or highlighted, disabled, and this is
// the step to add to the first. Disabled wins when both bits are set.
u32 StateIndex(u32 flags) { return (flags & 0x2) ? 2 : (flags & 0x1) ? 1 : 0; }

// Thumb length and offset along a thumb area of n pixels; false when it has no room for one.
bool ThumbOf(i64 n, i64 m, const SThemeScrollInfo& info, i64* len, i64* pos) {
    // Ten pixels of movement are the least for which a thumb is shown. With n = 140, 50 of 200
    // visible gives 35 and leaves 105; value 31 of 150 gives 21.7, cut to 21. The minimum m is
    // below n here, so the thumb never exceeds its area.
    if (n < m + 10) return false;
    i64 l = info.visible < info.total ? i64(f64(info.visible) / f64(info.total) * f64(n)) : n;
    l = std::max(l, m);
    *len = l;
    *pos = info.value < info.maximum ? i64(f64(info.value) / f64(info.maximum) * f64(n - l)) : n - l;
    return true;
}

bool IsThinStyle(u32 style) { return (style & kFrameKindMask) == kFrameKindThin; }
u32 ActiveIndex(const SThemeFrameInfo& info) { return (info.state & 5) ? 1 : 0; }
SRect ContentOf(const SRect& f, const Element& e) {
    // Bytes 16 to 19 of a frame image are the margins around the content; for boxes and overlays
    // the same bytes are distances from the frame's edges.
    return {f.left + e.pl, f.top + e.pt, f.right - e.pr, f.bottom - e.pb};
}
SRect BoxRectOf(const SRect& f, const Element& e) {
    // A right distance other than 0 fastens the box to the right edge, and 0 means it hangs on the
    // left. In a frame of 200 a box 14 wide with a right distance of 5 lies at 181 to 195.
    const i32 x = e.pr ? f.right - e.w - e.pr : f.left + e.pl;
    return {x, f.top + e.pt, x + e.w, f.top + e.pt + e.h};
}

}  // namespace

namespace UThemeDraw {

// Describes a record in place without checking it. Its colours pointer may be unaligned, so code
// that reads words through it should take the way through ViewRecord, which copies the palette if
// necessary.
void GetThemeImage(const u8* record, SPixmap* out) {
    if (!out) return;
    *out = {};
    if (!record) return;
    out->width = UWire::GetU16(record);
    out->height = UWire::GetU16(record + 2);
    out->depth = record[5];
    out->rowBytes = u32(ThemeImageRowBytes(u64(out->width), record[5]));
    out->colorCount = u32(record[6]) + 1;
    out->flags = 0;
    // The pixels follow the 20-byte head and the palette: with 15 in byte 6 there are 16 colours,
    // and the pixels start at byte 84.
    out->pixels = const_cast<u8*>(record) + 20 + 4 * size_t(out->colorCount);
    out->colors = reinterpret_cast<SColor*>(const_cast<u8*>(record) + 20);
}

void DrawThemeImage(SImagePort* port, const SRect* rect, const u8* record) {
    // Draws any record, installed or not. Its length is not known here, so the caller has to make
    // sure it is complete.
    if (!port || !rect || !record) return;
    Element e;
    ViewRecord(record, &e);
    NineSlice(port, *rect, e);
}

void DrawThemeImage3H(SImagePort* port, const SRect* rect, const u8* record) {
    if (!port || !rect || !record) return;
    Element e;
    ViewRecord(record, &e);
    ThreeH(port, *rect, e);
}

void DrawThemeImage3V(SImagePort* port, const SRect* rect, const u8* record) {
    if (!port || !rect || !record) return;
    Element e;
    ViewRecord(record, &e);
    ThreeV(port, *rect, e);
}

void StretchKeyedRows(SImagePort* port, i32 x0, i32 y0, i32 x1, const SPixmap* image, i32 sx, i32 sy, u32 count,
                      u32 key) {
    if (!image || x0 >= x1) return;
    // Row k takes its colour from one pixel of column sx and fills the whole width with it. Rows
    // whose pixel has the transparent index are skipped, and an index beyond the palette is drawn
    // as 0.
    for (u32 k = 0; k < count; ++k) {
        const u32 index = UPixmap::GetPixelValue(image, sx, sy + i32(k));
        if (index == key) continue;
        const SColor c = index < image->colorCount && image->colors ? image->colors[index] : 0;
        UImage::DrawHLineColor(port, x0, y0 + i32(k), x1, c);
    }
}

void StretchKeyedColumns(SImagePort* port, i32 x0, i32 y0, i32 y1, const SPixmap* image, i32 sx, i32 sy, u32 count,
                         u32 key) {
    if (!image || y0 >= y1) return;
    // Like the rows above, but column k takes its colour from row sy.
    for (u32 k = 0; k < count; ++k) {
        const u32 index = UPixmap::GetPixelValue(image, sx + i32(k), sy);
        if (index == key) continue;
        const SColor c = index < image->colorCount && image->colors ? image->colors[index] : 0;
        UImage::DrawVLineColor(port, x0 + i32(k), y0, y1, c);
    }
}

void GetFrameBoxRect(const u8* section, u32 element, i32 left, i32 top, i32 right, SRect* out) {
    if (!out) return;
    *out = kNoRect;
    Element e;
    // The section is compared with the installed one because the element is looked up there; for
    // any other section the answer is the empty rect.
    if (!section || section != gInstalled.elements || !Load(element, &e)) return;
    *out = BoxRectOf({left, top, right, top}, e);
}

const u32* ReplaceColorTable(const u32* colors, u32 count, u32* previousCount) {
    const u32* previous = gInstalled.colors;
    // The old count is taken before the table changes. Passing the returned pointer and this count
    // back in restores the earlier colours, which suits a short preview.
    if (previousCount) *previousCount = gInstalled.colorCount;
    if (colors && count) {
        gInstalled.colors = colors;
        gInstalled.colorCount = count;
    } else {
        gInstalled.colors = kBuiltinWords.words;
        gInstalled.colorCount = kThemeColorCount;
    }
    return previous;
}

// ---- Appearance partners: controls -----------------------------------------------------------

bool TryFillThemeColor(SImagePort* port, const SRect* rect, u32 number) {
    Element e;
    // Only background colour 2 has a pattern, element 1; other numbers, and a look without that
    // element, are filled with the plain colour by the caller.
    if (!port || !rect || number != 2 || !Load(1, &e)) return false;
    Tile(port, *rect, e);
    return true;
}

bool TryDrawPushButton(SImagePort* port, const SRect* rect, const SThemeLabelInfo* info) {
    Element e;
    if (!port || !rect || !info) return false;
    // Ordinary buttons have elements 9 to 11 and default ones 21 to 23, by state: a disabled
    // default button uses 23. The load comes before any drawing, so a false leaves the port as it
    // was.
    if (!Load(((info->state & 0x20) ? 21 : 9) + StateIndex(info->state), &e)) return false;
    NineSlice(port, *rect, e);
    UImage::SetPenColor(port, e.text);
    const SRect text = Padded(*rect);
    if (info->text && info->length)
        UImage::DrawTextTruncated(port, info->font, &text, info->text, info->length, UImage::kTextCenter | UImage::kTextMiddle);
    return true;
}

bool TryDrawCheckBox(SImagePort* port, const SRect* rect, const SThemeLabelInfo* info) {
    if (!port || !rect || !info) return false;
    u32 number = 41;
    // Bit 0x4 is masked out first. The numbers follow 41, plus 1 or 2 for the state, plus 4 for
    // checked or 8 for mixed, plus 12 for a radio button: 0x2a is 41 + 2 + 4 + 12 = 59.
    // Combinations not listed, such as checked and mixed together, use 41.
    switch (info->state & 0x3b) {
        case 0x00: number = 41; break;
        case 0x01: number = 42; break;
        case 0x02: number = 43; break;
        case 0x08: number = 45; break;
        case 0x09: number = 46; break;
        case 0x0a: number = 47; break;
        case 0x10: number = 49; break;
        case 0x11: number = 50; break;
        case 0x12: number = 51; break;
        case 0x20: number = 53; break;
        case 0x21: number = 54; break;
        case 0x22: number = 55; break;
        case 0x28: number = 57; break;
        case 0x29: number = 58; break;
        case 0x2a: number = 59; break;
        case 0x30: number = 61; break;
        case 0x31: number = 62; break;
        case 0x32: number = 63; break;
        default: number = 41; break;
    }
    Element e;
    if (!Load(number, &e)) return false;
    // The image has its own size, so it is centred by its height and the title is placed 4 pixels
    // after its width, not at the fixed 20 of the built-in look.
    DrawWhole(port, e, rect->left + 2, (rect->top + rect->bottom - e.h) / 2);
    UImage::SetPenColor(port, e.text);
    const SRect text = {rect->left + 2 + e.w + 4, rect->top, rect->right, rect->bottom};
    if (info->text && info->length) UImage::DrawText(port, info->font, &text, info->text, info->length, UImage::kTextMiddle);
    return true;
}

bool TryGetCheckBoxRect(const SRect* rect, const SThemeLabelInfo*, SRect* out) {
    if (!gInstalled.elements || !rect || !out) return false;
    *out = *rect;
    return true;
}

bool TryDrawIconButton(SImagePort* port, const SRect* rect, const SThemeIconButtonInfo* info) {
    Element e;
    if (!port || !rect || !info) return false;
    if (!Load((info->state & 0x2) ? 35 : (info->state & 0x1) ? 34 : 33, &e)) return false;
    SRect frame, title, icon;
    // Uses the built-in layout, so the element image changes the look of the button but not where
    // its parts are.
    LayoutIconButton(rect, info, &frame, &title, &icon);
    NineSlice(port, frame, e);
    if (info->text && info->length) {
        if (info->style & 0x10) {
            UImage::SetPenThemeColor(port, 5);
            UImage::DrawTextTruncated(port, info->font, &title, info->text, info->length,
                                      UImage::kTextCenter | UImage::kTextMiddle);
        } else {
            UImage::SetPenColor(port, e.text);
            const SRect inside = Padded(title);
            if (info->style & 0x08)
                UImage::DrawTextTruncated(port, info->font, &title, info->text, info->length, UImage::kTextMiddle);
            else
                UImage::DrawTextTruncated(port, info->font, &inside, info->text, info->length,
                                          UImage::kTextCenter | UImage::kTextMiddle);
        }
    }
    DrawIconButtonIcon(port, &icon, info, e.text);
    return true;
}

bool TryDrawPopupButton(SImagePort* port, const SRect* rect, const SThemeLabelInfo* info) {
    if (!port || !rect || !info) return false;
    const SRect& r = *rect;
    const u32 s = StateIndex(info->state);
    Element body, arrow;
    // The arrow is optional and loaded first, so both the narrow and the wide form can test for
    // it. Without it the built-in arrow is drawn in the text colour of the body.
    const bool hasArrow = Load(81 + s, &arrow);
    if (r.right - r.left <= 28) {
        // Narrow buttons have bodies of their own, 77 to 79, against 73 to 75 for wide ones. The
        // limit of 28 pixels is the same as in the built-in look.
        if (!Load(77 + s, &body)) return false;
        NineSlice(port, r, body);
        if (!hasArrow) DrawPopupArrow(port, r.left, r.top, r.right, r.bottom, body.text);
        else DrawCentred(port, arrow, r);
        return true;
    }
    if (!Load(73 + s, &body)) return false;
    NineSlice(port, r, body);
    if (!hasArrow) {
        DrawPopupArrow(port, r.right - 22, r.top, r.right, r.bottom, body.text);
    } else {
        // The arrow's bytes place it: a left distance counts before a right one. Vertically a top
        // distance comes first, then a bottom one, and with neither it is centred.
        const i32 x = arrow.pl ? r.left + arrow.pl : r.right - arrow.w - arrow.pr;
        const i32 y = arrow.pt ? r.top + arrow.pt : arrow.pb ? r.bottom - arrow.h - arrow.pb : (r.top + r.bottom - arrow.h) / 2;
        DrawWhole(port, arrow, x, y);
    }
    if (r.right - r.left > 37 && info->text && info->length) {
        UImage::SetPenColor(port, body.text);
        const SRect text = {r.left + 8, r.top, r.right - 23, r.bottom};
        UImage::DrawTextTruncated(port, info->font, &text, info->text, info->length, UImage::kTextMiddle);
    }
    return true;
}

bool TryDrawColorWell(SImagePort* port, const SRect* rect, u32 state, u32 color, u8 fill) {
    Element e;
    if (!port || !rect) return false;
    if (!Load((state & 0x2) ? 87 : (state & 0x5) ? 86 : 85, &e)) return false;
    NineSlice(port, *rect, e);
    // The colour field is three pixels inside the rect whatever the slice insets of the image are.
    if (fill) UImage::FillBoxColor(port, rect->left + 3, rect->top + 3, rect->right - 3, rect->bottom - 3, color);
    return true;
}

bool TryDrawSeparator(SImagePort* port, const SRect* rect) {
    if (!port || !rect) return false;
    const SRect& r = *rect;
    Element e;
    // A square rect counts as horizontal, as in the built-in drawing. The strip is centred across
    // the rect by the image's own thickness.
    if (r.right - r.left < r.bottom - r.top) {
        if (!Load(90, &e)) return false;
        const i32 x = (r.left + r.right - e.w) / 2;
        ThreeV(port, {x, r.top, x + e.w, r.bottom}, e);
    } else {
        if (!Load(89, &e)) return false;
        const i32 y = (r.top + r.bottom - e.h) / 2;
        ThreeH(port, {r.left, y, r.right, y + e.h}, e);
    }
    return true;
}

bool TryDrawGroupBox(SImagePort* port, const SRect* rect, const SThemeLabelInfo* info) {
    if (!port || !rect || !info) return false;
    const SRect& r = *rect;
    const u32 kind = info->state;
    Element e;
    // The sunken kind has no element, so the built-in frame is used even with an appearance
    // installed.
    if (kind == 4) return false;
    if (kind == 2 || kind == 3) {
        if (!Load(92, &e)) return false;
        if (kind == 3) {
            UImage::SetPenThemeColor(port, 2);
            UImage::FillRect(port, &r);
        }
        NineSlice(port, r, e);
        return true;
    }
    if (!Load(91, &e)) return false;
    if (info->text && info->length && r.right - r.left > 54) {
        const i32 h = i32(UFontDesc::GetTextHeight(info->font));
        const i32 w = std::min(i32(UFontDesc::MeasureText(info->font, info->text, info->length)), r.right - r.left - 32);
        // The nine-slice draws an unbroken top edge, so the gap for the title is painted over it
        // afterwards, in the background pattern or colour. The order frame, gap, title therefore
        // has to stay.
        NineSlice(port, {r.left, r.top + h / 2, r.right, r.bottom}, e);
        const SRect gap = {r.left + 12, r.top, r.left + 20 + w, r.top + h};
        FillThemeColor(port, &gap, 2);
        UImage::SetPenColor(port, e.text);
        const SRect title = {r.left + 16, r.top, r.left + 16 + w, r.top + h};
        UImage::DrawTextTruncated(port, info->font, &title, info->text, info->length,
                                  UImage::kTextCenter | UImage::kTextMiddle);
    } else {
        NineSlice(port, r, e);
    }
    return true;
}

namespace {
i32 ProgressPixels(const Element& fill, const SRect& r, u64 value, u64 maximum) {
    const i32 x0 = r.left + fill.pl;
    // The room lies between the left and right distances of the fill element; a bar narrower than
    // those gives 0 and not a negative length.
    const i32 length = std::max(0, (r.right - fill.pr) - x0);
    u32 percent = 0;
    return ScaleValueToPixels(length, f64(value), f64(maximum), &percent);
}
}  // namespace

bool TryDrawProgressBar(SImagePort* port, const SRect* rect, const SThemeProgressInfo* info) {
    Element track, fill;
    if (!port || !rect || !info || !Load(95, &track)) return false;
    const SRect& r = *rect;
    const i32 y = (r.top + r.bottom - track.h) / 2;
    if (r.right <= r.left) return true;
    ThreeH(port, {r.left, y, r.right, y + track.h}, track);
    // The track is already on the port at this point; with a false the caller draws the complete
    // built-in bar, which starts with its own background.
    if (!Load(96, &fill)) return false;
    const i32 p = ProgressPixels(fill, r, info->value, info->maximum);
    if (p != 0) {
        const i32 x0 = r.left + fill.pl;
        const SRect box = {x0, y + fill.pt, x0 + p, y + track.h - fill.pb};
        // The end pieces of the fill have fixed widths and may be wider than a short fill. The
        // clip cuts them to the filled part and is then put back, so later drawing to the port is
        // not affected.
        SRect saved;
        UImage::GetClip(port, &saved);
        UImage::IntersectClip(port, &box);
        ThreeH(port, box, fill);
        UImage::SetClip(port, &saved);
    }
    return true;
}

bool TryGetProgressChangeRect(const SRect* rect, const SThemeProgressInfo* info, u64 oldValue, u64 oldMaximum,
                              SRect* out, u8* changed) {
    Element track, fill;
    if (!rect || !info || !out || !changed || !Load(95, &track) || !Load(96, &fill)) return false;
    // The info carries the new value here and the old one comes separately. The answer is the
    // whole bar or nothing, and it depends on the pixels alone, since this look shows no
    // percentage.
    const SRect& r = *rect;
    *out = kNoRect;
    *changed = 0;
    if (r.left < r.right &&
        ProgressPixels(fill, r, info->value, info->maximum) != ProgressPixels(fill, r, oldValue, oldMaximum)) {
        const i32 y = (r.top + r.bottom - track.h) / 2;
        *out = {r.left, y, r.right, y + track.h};
        *changed = 1;
    }
    return true;
}

bool TryDrawSlider(SImagePort* port, const SRect* rect, const SThemeSliderInfo* info) {
    if (!port || !rect || !info || !gInstalled.elements) return false;
    const SRect& r = *rect;
    // An empty rect has nothing to show and counts as drawn, so the caller does not go on to the
    // built-in slider.
    if (r.right <= r.left || r.bottom <= r.top) return true;
    const u32 f = info->flags & 0x23;
    const u32 s = StateIndex(f);
    const bool large = f & 0x20;
    const bool horizontal = r.right - r.left > r.bottom - r.top;
    Element track, thumb;
    // The thumb's offset within the free pixels, cut to whole ones; a value at or above the
    // maximum, and a maximum of 0, give the end.
    auto offsetOf = [&](i64 free) {
        return info->value < info->maximum ? i64(f64(free) * f64(info->value) / f64(info->maximum)) : free;
    };
    if (horizontal) {
        if (!Load(110 + s, &track)) return false;
        const i32 y = (r.top + r.bottom - track.h) / 2;
        ThreeH(port, {r.left, y, r.right, y + track.h}, track);
        if (!Load((large ? 118 : 114) + s, &thumb)) return false;
        // What is left of the length after the thumb and the track's own end distances. If that is
        // negative the track stays without a thumb.
        const i64 free = i64(r.right - r.left) - (i64(thumb.w) + track.pl + track.pr);
        if (free < 0) return true;
        // The thumb may be thicker than the track; its top distance says how far above the track
        // it starts. In the vertical form the left distance does this.
        DrawWhole(port, thumb, r.left + track.pl + i32(offsetOf(free)), y - thumb.pt);
    } else {
        if (!Load(122 + s, &track)) return false;
        const i32 x = (r.left + r.right - track.w) / 2;
        ThreeV(port, {x, r.top, x + track.w, r.bottom}, track);
        if (!Load((large ? 130 : 126) + s, &thumb)) return false;
        const i64 free = i64(r.bottom - r.top) - (i64(thumb.h) + track.pt + track.pb);
        if (free < 0) return true;
        DrawWhole(port, thumb, x - thumb.pl, r.bottom - track.pb - i32(offsetOf(free)) - thumb.h);
    }
    return true;
}

bool TryGetSliderGeometry(const SRect* rect, const u8* flags, u32* before, u32* after, u32* thumbLength) {
    if (!rect) return false;
    const bool large = flags && (*flags & 0x20);
    Element track, thumb;
    if (rect->right - rect->left > rect->bottom - rect->top) {
        // The normal state's elements give the measurements whatever the state is, so a thumb does
        // not change size for the mouse code when it is pressed. Both must be present, or the
        // built-in sizes apply.
        if (!Load(110, &track) || !Load(large ? 118 : 114, &thumb)) return false;
        if (before) *before = u32(track.pl);
        if (after) *after = u32(track.pr);
        if (thumbLength) *thumbLength = u32(thumb.w);
    } else {
        if (!Load(122, &track) || !Load(large ? 130 : 126, &thumb)) return false;
        if (before) *before = u32(track.pt);
        if (after) *after = u32(track.pb);
        if (thumbLength) *thumbLength = u32(thumb.h);
    }
    return true;
}

bool TryDrawListHeader(SImagePort* port, const SRect* rect, const SThemeListHeaderInfo* info) {
    Element e;
    if (!port || !rect || !info) return false;
    // Disabled takes 136, and pressed or flag 0x8 share 135, where the built-in look has separate
    // colours for the two.
    if (!Load((info->flags & 0x2) ? 136 : (info->flags & 0x9) ? 135 : 134, &e)) return false;
    const SRect& r = *rect;
    NineSlice(port, r, e);
    if (info->flags & 0x40) {
        DrawSortArrowUp(port, &r, e.text);
    } else if (info->flags & 0x80) {
        DrawSortArrowDown(port, &r, e.text);
    } else if (info->text && info->length) {
        UImage::SetPenColor(port, e.text);
        SRect box = r;
        u32 align = UImage::kTextCenter | UImage::kTextMiddle;
        if (info->offset < 0) box.right += info->offset, align = UImage::kTextRight | UImage::kTextMiddle;
        else if (info->offset > 0) box.left += info->offset, align = UImage::kTextMiddle;
        UImage::DrawText(port, info->font, &box, info->text, info->length, align);
    }
    return true;
}

bool TryDrawExpandBox(SImagePort* port, const SRect* rect, u32 state) {
    if (!port || !rect) return false;
    const bool expanded = state & 0x1;
    Element e;
    // The main element when it fits; else, and also when it is absent, the smaller variant.
    const bool mainFits = Load(expanded ? 69 : 65, &e) && e.w <= rect->right - rect->left && e.h <= rect->bottom - rect->top;
    if (!mainFits && !Load(expanded ? 251 : 247, &e)) return false;
    DrawCentred(port, e, *rect);
    return true;
}

bool TryDrawStatusLight(SImagePort* port, const SRect* rect, u32 kind) {
    Element e;
    // Kinds 2 to 8 map to elements 236 to 242, and any other kind uses 235.
    if (!port || !rect || !Load(kind >= 2 && kind <= 8 ? 234 + kind : 235, &e)) return false;
    DrawCentred(port, e, *rect);
    return true;
}

// ---- Appearance partners: menus --------------------------------------------------------------

namespace {
// A pattern tile and a nine-slice drawn over it, each when present; false when neither is.
bool PatternAndSlice(SImagePort* port, const SRect& r, u32 pattern, u32 slice, SColor* text) {
    Element p, n;
    // Either element alone is enough. The tile goes first because the slice is meant to lie on it,
    // and the text colour comes from the slice when there is one.
    const bool hasPattern = Load(pattern, &p), hasSlice = Load(slice, &n);
    if (!hasPattern && !hasSlice) return false;
    if (hasPattern) Tile(port, r, p);
    if (hasSlice) NineSlice(port, r, n);
    if (text) *text = hasSlice ? n.text : p.text;
    return true;
}
}  // namespace

bool TryDrawMenuBackground(SImagePort* port, const SRect* rect) {
    return port && rect && PatternAndSlice(port, *rect, 184, 185, nullptr);
}

bool TryDrawMenuItem(SImagePort* port, const SRect* rect, const SThemeMenuItemInfo* info) {
    if (!port || !rect || !info) return false;
    const SRect& r = *rect;
    // A separator is one strip at its own height, centred. It takes no background from this call.
    if (info->flags & 0x10000) {
        Element e;
        if (!Load(192, &e)) return false;
        const i32 y = (r.top + r.bottom - e.h) / 2;
        ThreeH(port, {r.left, y, r.right, y + e.h}, e);
        return true;
    }
    // Pattern and slice step together: 186 and 189 normal, 187 and 190 highlighted, 188 and 191
    // disabled, with disabled first.
    const u32 s = (info->flags & 0x40000) ? 2 : (info->flags & 0x1000000) ? 1 : 0;
    SColor text = 0;
    if (!PatternAndSlice(port, r, 186 + s, 189 + s, &text)) return false;
    DrawMenuItemContent(port, rect, info, text);
    return true;
}

bool TryDrawMenuFrame(SImagePort* port, const SRect* rect) {
    return port && rect && PatternAndSlice(port, *rect, 255, 256, nullptr);
}

bool TryDrawMenuTitle(SImagePort* port, const SRect* rect, const SThemeLabelInfo* info) {
    if (!port || !rect || !info) return false;
    SColor text = 0;
    // Patterns 257 to 259 and slices 261 to 263 by state. Unlike the built-in title this one
    // paints its background in the normal state too.
    if (!PatternAndSlice(port, *rect, 257 + StateIndex(info->state), 261 + StateIndex(info->state), &text)) return false;
    UImage::SetPenColor(port, text);
    if (info->text && info->length)
        UImage::DrawText(port, info->font, rect, info->text, info->length, UImage::kTextCenter | UImage::kTextMiddle);
    return true;
}

// ---- Appearance partners: scroll bars --------------------------------------------------------

bool TryDrawScrollBar(SImagePort* port, const SRect* rect, const SThemeScrollInfo* info) {
    if (!port || !rect || !info || !gInstalled.elements) return false;
    const SRect& r = *rect;
    const i32 w = r.right - r.left, h = r.bottom - r.top;
    const u32 pressed = info->pressedPart;
    Element track, overlay, thumb, grip;
    // Drawn vertical when 16 wide even if less high: the geometry measures that bar horizontal.
    const bool horizontal = w != 16 && (h == 16 || h < w);
    if (horizontal) {
        // A disabled bar is the track alone, without thumb or pressed arrows. Element 149 stands
        // in when the bar is narrower than the two end pieces of 148.
        if (info->state & 0x2) {
            if (!Load(148, &track)) return false;
            if (w < track.inL + track.inR && !Load(149, &track)) return false;
            ThreeH(port, r, track);
            return true;
        }
        // Below 128 pixels the track image with one arrow at each end is used, and if even its
        // ends do not fit, the plain 149 with no arrows or thumb. TryGetScrollBarGeometry has the
        // same limits and must keep them.
        if (w < 128) {
            if (!Load(147, &track)) return false;
            if (w < track.inL + track.inR) {
                if (!Load(149, &track)) return false;
                ThreeH(port, r, track);
                return true;
            }
            ThreeH(port, r, track);
            // The arrows are part of the track image; a pressed one is an overlay put on top at
            // its own distances. If the overlay is missing, the arrow simply does not change when
            // pressed.
            if (pressed == 1 && Load(160, &overlay)) DrawWhole(port, overlay, r.left + overlay.pl, r.top + overlay.pt);
            if (pressed == 2 && Load(161, &overlay))
                DrawWhole(port, overlay, r.right - overlay.w - overlay.pr, r.top + overlay.pt);
        } else {
            if (!Load(146, &track)) return false;
            ThreeH(port, r, track);
            if ((pressed == 1 || pressed == 4) && Load(pressed == 1 ? 156 : 159, &overlay))
                DrawWhole(port, overlay, r.left + overlay.pl, r.top + overlay.pt);
            if ((pressed == 2 || pressed == 3) && Load(pressed == 2 ? 157 : 158, &overlay))
                DrawWhole(port, overlay, r.right - overlay.w - overlay.pr, r.top + overlay.pt);
        }
        // The track's left and right distances mark off the arrows, and the thumb moves in what
        // lies between.
        const i32 x0 = r.left + track.pl;
        const i64 n = i64(r.right - track.pr) - x0;
        if (!Load(pressed == 7 ? 151 : 150, &thumb)) return false;
        i64 len, pos;
        // The thumb has to hold its two end pieces and is never under 16. With no room for one the
        // bar is finished, and true is returned.
        if (!ThumbOf(n, std::max(16, thumb.inL + thumb.inR), *info, &len, &pos)) return true;
        const SRect box = {x0 + i32(pos), r.top, x0 + i32(pos + len), r.bottom};
        ThreeH(port, box, thumb);
        if (Load(pressed == 7 ? 154 : 153, &grip))
            DrawWhole(port, grip, (box.left + box.right - grip.w) / 2, (r.top + r.bottom - grip.h) / 2);
        return true;
    }
    // From here the vertical bar, step by step like the horizontal one, but with elements 165 to
    // 180 and the top and bottom distances.
    if (info->state & 0x2) {
        if (!Load(167, &track)) return false;
        if (h < track.inT + track.inB && !Load(168, &track)) return false;
        ThreeV(port, r, track);
        return true;
    }
    if (h < 128) {
        if (!Load(166, &track)) return false;
        if (h < track.inT + track.inB) {
            if (!Load(168, &track)) return false;
            ThreeV(port, r, track);
            return true;
        }
        ThreeV(port, r, track);
        if (pressed == 1 && Load(179, &overlay)) DrawWhole(port, overlay, r.left + overlay.pl, r.top + overlay.pt);
        if (pressed == 2 && Load(180, &overlay))
            DrawWhole(port, overlay, r.left + overlay.pl, r.bottom - overlay.h - overlay.pb);
    } else {
        if (!Load(165, &track)) return false;
        ThreeV(port, r, track);
        if ((pressed == 1 || pressed == 4) && Load(pressed == 1 ? 175 : 178, &overlay))
            DrawWhole(port, overlay, r.left + overlay.pl, r.top + overlay.pt);
        if ((pressed == 2 || pressed == 3) && Load(pressed == 2 ? 176 : 177, &overlay))
            DrawWhole(port, overlay, r.left + overlay.pl, r.bottom - overlay.h - overlay.pb);
    }
    const i32 y0 = r.top + track.pt;
    const i64 n = i64(r.bottom - track.pb) - y0;
    if (!Load(pressed == 7 ? 170 : 169, &thumb)) return false;
    i64 len, pos;
    if (!ThumbOf(n, std::max(16, thumb.inT + thumb.inB), *info, &len, &pos)) return true;
    const SRect box = {r.left, y0 + i32(pos), r.right, y0 + i32(pos + len)};
    ThreeV(port, box, thumb);
    if (Load(pressed == 7 ? 173 : 172, &grip))
        DrawWhole(port, grip, (r.left + r.right - grip.w) / 2, (box.top + box.bottom - grip.h) / 2);
    return true;
}

bool TryGetScrollBarGeometry(const SRect* rect, const SThemeScrollInfo* info, SScrollBarGeometry* out) {
    if (!rect || !info || !out || !gInstalled.elements) return false;
    const SRect& r = *rect;
    const i32 l = r.left, t = r.top, rr = r.right, b = r.bottom;
    // An empty rect is answered with a geometry without parts, so the built-in measuring is not
    // tried.
    if (l >= rr || t >= b) {
        *out = {};
        return true;
    }
    const bool horizontal = b - t < rr - l;
    Element track, thumb;
    i32 a0, a1;   // the thumb area along the bar
    SScrollBarGeometry g = {};
    g.horizontal = horizontal ? 1 : 0;
    if (horizontal) {
        if (rr - l < 128) {
            if (!Load(147, &track)) return false;
            // The bar is drawn as a plain strip at this size, so no part is reported and clicks on
            // it hit nothing.
            if (rr - l < track.inL + track.inR) {
                *out = g;
                return true;
            }
            g.parts[0] = {l, t, l + track.pl, b};
            g.parts[1] = {rr - track.pr, t, rr, b};
        } else {
            if (!Load(146, &track)) return false;
            // Each end holds two arrows, and the end distance is halved between them: 30 gives 15
            // and 15. With an odd distance the inner arrow gets the extra pixel.
            g.parts[0] = {l, t, l + track.pl / 2, b};
            g.parts[3] = {l + track.pl / 2, t, l + track.pl, b};
            g.parts[2] = {rr - track.pr, t, rr - track.pr / 2, b};
            g.parts[1] = {rr - track.pr / 2, t, rr, b};
        }
        a0 = l + track.pl, a1 = rr - track.pr;
        // The unpressed thumb measures the bar whatever is pressed.
        if (!Load(150, &thumb)) return false;
    } else {
        if (b - t < 128) {
            if (!Load(166, &track)) return false;
            if (b - t < track.inT + track.inB) {
                *out = g;
                return true;
            }
            g.parts[0] = {l, t, rr, t + track.pt};
            g.parts[1] = {l, b - track.pb, rr, b};
        } else {
            if (!Load(165, &track)) return false;
            g.parts[0] = {l, t, rr, t + track.pt / 2};
            g.parts[3] = {l, t + track.pt / 2, rr, t + track.pt};
            g.parts[2] = {l, b - track.pb, rr, b - track.pb / 2};
            g.parts[1] = {l, b - track.pb / 2, rr, b};
        }
        a0 = t + track.pt, a1 = b - track.pb;
        if (!Load(169, &thumb)) return false;
    }
    // The same minimum that TryDrawScrollBar uses; if they differed, the thumb would be drawn in
    // one place and answer to the mouse in another.
    const i64 m = std::max(16, horizontal ? thumb.inL + thumb.inR : thumb.inT + thumb.inB);
    i64 len, pos;
    auto span = [&](i64 from, i64 to) {
        return horizontal ? SRect{i32(from), t, i32(to), b} : SRect{l, i32(from), rr, i32(to)};
    };
    if (!ThumbOf(i64(a1) - a0, m, *info, &len, &pos)) {
        g.parts[4] = span(a0, a1);
    } else {
        // The parts meet edge to edge here and share no pixel, unlike those of the built-in bar.
        g.parts[6] = span(a0 + pos, a0 + pos + len);
        g.parts[4] = span(a0, a0 + pos);
        g.parts[5] = span(a0 + pos + len, a1);
    }
    *out = g;
    return true;
}

// ---- Appearance partners: window frames ------------------------------------------------------

bool TryDrawWindowFrame(SPixmap* pixmap, const SRect* frame, const SThemeFrameInfo* info) {
    if (!pixmap || !frame || !info || !gInstalled.elements) return false;
    const u32 a = ActiveIndex(*info);
    Element e;
    // The normal frame is 204 inactive and 205 active, the thin one 232 and 233. Without it the
    // built-in frame is drawn, even if the box elements are present.
    if (!Load((IsThinStyle(info->style) ? 232 : 204) + a, &e)) return false;
    // The port is built in local storage over the caller's pixmap and lives as long as this call;
    // it must not be kept.
    alignas(SImagePort) u8 storage[sizeof(SImagePort)];
    SImagePort* port = UImage::WrapPixmap(pixmap, storage, sizeof storage);
    if (!port) return false;
    const SRect& f = *frame;
    NineSlice(port, f, e);
    if (IsThinStyle(info->style)) return true;
    const u32 style = info->style, pressed = info->pressedPart;
    // Each box has four elements in a row: inactive, active, pressed, and one for a style without
    // that box. The close box uses 207, 208, 209 and 210, so an image can also cover the place of
    // a box that is missing.
    const u32 boxes[4] = {
        !(style & 0x01) ? 210u : pressed == 5 ? 209u : 207 + a,
        (style & 0x40) ? 215u : pressed == 9 ? 214u : 212 + a,
        !(style & 0x02) ? 220u : pressed == 8 ? 219u : 217 + a,
        !(style & 0x04) ? 225u : pressed == 6 ? 224u : 222 + a,
    };
    i32 leftLimit = f.left, rightLimit = f.right;
    for (u32 number : boxes) {
        Element box;
        if (!Load(number, &box)) continue;
        const SRect at = BoxRectOf(f, box);
        // A box at the right pushes the title's right limit in, one at the left the left limit.
        // Elements that are not there leave the limits alone.
        if (box.pr) rightLimit = std::min(rightLimit, at.left);
        else leftLimit = std::max(leftLimit, at.right);
        DrawWhole(port, box, at.left, at.top);
    }
    if (info->title && info->titleLength) {
        const SFontDesc font = 2;
        const i32 left = leftLimit + 2, right = rightLimit - 2;
        const i32 tw = i32(UFontDesc::MeasureText(font, info->title, info->titleLength));
        const i32 th = i32(UFontDesc::GetTextHeight(font));
        i32 x = std::max(f.left + (f.right - f.left - tw) / 2, left);
        i32 end = x + tw;
        // A title that reaches past the right limit is moved left as far as the left limit allows
        // and cut there. With limits 70 and 180 in a frame of 200, a title of 120 runs from 70 to
        // 180 and loses its end, while one of 100 fits at 70 to 170.
        if (x + tw > right) {
            x = std::max(right - tw, left);
            end = right;
        }
        const i32 y = f.top + (e.pt - th) / 2;
        UImage::SetPenColor(port, e.text);
        const SRect box = {x, y, end, y + th};
        UImage::DrawTextTruncated(port, font, &box, info->title, info->titleLength, 0);
    }
    return true;
}

bool TryDrawGrowBox(SPixmap* pixmap, const SRect* frame, const SThemeFrameInfo* info) {
    Element e;
    if (!pixmap || !frame || !info || !Load(227 + ActiveIndex(*info), &e)) return false;
    alignas(SImagePort) u8 storage[sizeof(SImagePort)];
    SImagePort* port = UImage::WrapPixmap(pixmap, storage, sizeof storage);
    if (!port) return false;
    // The distances are measured from the frame's lower right corner, as in the hit test and the
    // part rect, so the drawn box and the mouse area agree.
    DrawWhole(port, e, frame->right - e.w - e.pr, frame->bottom - e.h - e.pb);
    return true;
}

bool TryHitTestWindowFrame(const SRect* frame, const SThemeFrameInfo* info, const SPoint* point, u32* part) {
    if (!frame || !info || !point || !part || !gInstalled.elements) return false;
    const SRect& f = *frame;
    const SPoint& p = *point;
    // Outside the frame the answer is known to be 0, and true keeps the built-in test from being
    // tried.
    if (p.x < f.left || p.y < f.top || p.x >= f.right || p.y >= f.bottom) {
        *part = 0;
        return true;
    }
    Element e;
    const u32 style = info->style;
    if (IsThinStyle(style)) {
        if (!Load(232, &e)) return false;
        *part = Contains(ContentOf(f, e), p) ? 1 : 2;
        return true;
    }
    if (!Load(204, &e)) return false;
    const u32 a = ActiveIndex(*info);
    // The grow area comes first, so a point in it inside the content answers 3.
    if (style & 0x08) {
        Element grow;
        // Without a grow image the last 16 pixels at the corner are used. Both tests reach to the
        // frame's edge, so the border beside the box counts as well.
        const bool inGrow = Load(227, &grow) ? p.x >= f.right - grow.w - grow.pr && p.y >= f.bottom - grow.h - grow.pb
                                             : p.x >= f.right - 16 && p.y >= f.bottom - 16;
        if (inGrow) {
            *part = 3;
            return true;
        }
    }
    if (Contains(ContentOf(f, e), p)) {
        *part = 1;
        return true;
    }
    struct BoxTest { bool wanted; u32 element; u32 code; };
    // A box can be hit if the style has it and its element is installed. The codes are those of
    // GetWindowFramePartRect; a point in no box falls through to 2, dragging.
    const BoxTest tests[4] = {{(style & 0x01) != 0, 207 + a, 5}, {(style & 0x04) != 0, 222 + a, 6},
                              {(style & 0x02) != 0, 217 + a, 8}, {!(style & 0x40), 212 + a, 9}};
    for (const BoxTest& test : tests) {
        Element box;
        if (test.wanted && Load(test.element, &box) && Contains(BoxRectOf(f, box), p)) {
            *part = test.code;
            return true;
        }
    }
    *part = 2;
    return true;
}

bool TryGetWindowFramePartRect(const SRect* frame, const SThemeFrameInfo* info, u32 part, SRect* out) {
    if (!frame || !info || !out || !gInstalled.elements) return false;
    const SRect& f = *frame;
    const u32 style = info->style;
    Element e;
    if (IsThinStyle(style)) {
        if (!Load(232, &e)) return false;
        *out = part == 1 ? ContentOf(f, e) : kNoRect;
        return true;
    }
    if (!Load(204, &e)) return false;
    const u32 a = ActiveIndex(*info);
    SRect result = kNoRect;
    // 0 means no box, either because the part is something else or because the style leaves it
    // out; the result then stays empty.
    u32 box = 0;
    switch (part) {
        case 1: result = ContentOf(f, e); break;
        case 3:
        case 4:
            // Part 3 extends to the frame's corner, part 4 is the picture alone. If the grow image
            // is missing, false lets the built-in rect answer.
            if (style & 0x08) {
                Element grow;
                if (!Load(227, &grow)) return false;
                const i32 x = f.right - grow.w - grow.pr, y = f.bottom - grow.h - grow.pb;
                result = part == 3 ? SRect{x, y, f.right, f.bottom} : SRect{x, y, f.right - grow.pr, f.bottom - grow.pb};
            }
            break;
        case 5: box = (style & 0x01) ? 207 + a : 0; break;
        case 6:
        case 7: box = (style & 0x04) ? 222 + a : 0; break;
        case 8: box = (style & 0x02) ? 217 + a : 0; break;
        case 9: box = !(style & 0x40) ? 212 + a : 0; break;
        default: break;
    }
    if (box) GetFrameBoxRect(gInstalled.elements, box, f.left, f.top, f.right, &result);
    *out = result;
    return true;
}

bool TryGetWindowFrameMargins(u32 style, u8* left, u8* top, u8* right, u8* bottom) {
    Element e;
    // The inactive frame's image gives the margins for both states, as it does for the content in
    // the hit test, so a window's content does not move when it is activated.
    if (!Load(IsThinStyle(style) ? 232 : 204, &e)) return false;
    if (left) *left = u8(e.pl);
    if (top) *top = u8(e.pt);
    if (right) *right = u8(e.pr);
    if (bottom) *bottom = u8(e.pb);
    return true;
}

// Only the boxes an appearance can show pressed are trackable parts; the menu box never is.
bool TryHasWindowFramePart(u32 style, u32 part, u8* present) {
    if (!present || !gInstalled.elements) return false;
    if (IsThinStyle(style)) {
        *present = 0;
        return true;
    }
    // A box counts as present when its pressed image is installed. The style is not consulted
    // beyond the thin test, so a caller that needs to know whether the window has the box checks
    // that itself.
    if (!Present(204)) return false;
    *present = (part == 5 && Present(209)) || (part == 8 && Present(219)) || (part == 9 && Present(214));
    return true;
}


}  // namespace UThemeDraw
