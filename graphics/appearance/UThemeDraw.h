#pragma once
// The built-in look: 221 numbered theme colours, the numbered theme pictures, and the program's own
// window frames and scroll bars (geometry, hit testing, drawing). Every operation first offers its
// job to its appearance partner (Try...), which answers true when an installed appearance did it.
#include "core/Types.h"
#include "core/URect.h"
#include "platform/UWindowHooks.h"   // the frame parts and SThemeFrameInfo

struct SPixmap;
struct SImagePort;
struct SMenu;

constexpr u32 kThemeColorCount = 221;
constexpr u32 kThemePictureCount = 192;
constexpr u32 kMenuItemColorSwatch = 0x200000;   // the menu item's icon is an SColor

// Colour words as SColor: memory bytes A, R, G, B (native word: A bits 0-7, R 8-15, G 16-23, B 24-31).
constexpr u32 ThemeRgb(u32 rrggbb) {
    return ((rrggbb >> 16) & 0xFF) << 8 | ((rrggbb >> 8) & 0xFF) << 16 | (rrggbb & 0xFF) << 24;
}

constexpr u32 kFrameKindMask = 0x07C00000;
constexpr u32 kFrameKindThin = 0x02800000;   // 4-pixel frame, no title bar

struct SThemeScrollInfo {
    u32 state;            // 0x1 pressed, 0x2 disabled
    u32 pressedPart;      // 0 none
    u32 value;
    u32 maximum;
    u32 visible;
    u32 total;
};

// Parts 1 first arrow, 2 second arrow, 3 extra arrow at the far end, 4 extra arrow at the near end,
// 5 track before the thumb, 6 track after it, 7 thumb; an absent part is {0, 0, 0, 0}.
struct SScrollBarGeometry {
    SRect parts[7];
    u8 horizontal;
};

namespace UThemeDraw {
// Colours.
extern const u32 kBuiltinColors[kThemeColorCount];   // RRGGBB, index order
u32 GetThemeColor(u32 number);                        // SColor; 0 above 220
void FillThemeColor(SImagePort* port, const SRect* rect, u32 number);   // 221 and up: colour 2
const u32* GetColorTable(u32* count);                 // the installed table (SColor words)

// The installed appearance sections; null colours (or count 0) install the built-in table. The data
// stays owned by the caller.
void InstallSections(const u32* colors, u32 colorCount, const u8* pictures, u32 pictureLength,
                     const u8* elements, u32 elementLength);
const u8* GetPictureSection(u32* length);             // the installed one, else null
const u8* GetBuiltinPictureSection(u32* length);

// Pictures. flags: low 16 bits alignment, 0x10000 fade, 0x20000 dim, 0x40000 mix and 0x80000 tint
// with the effect colour, 0x100000 one-colour pictures in the tint colour.
void DrawPicture(u32 number, SImagePort* port, const SRect* rect, u32 flags, u32 effect, u32 tint);
void DrawStatePicture(u32 number, SImagePort* port, const SRect* rect, u32 flags, u32 rowState);
void DrawPictureImage(const u8* record, u32 available, SImagePort* port, const SRect* rect, u32 flags,
                      u32 effect, u32 tint);
bool IsValidPictureRecord(const u8* record, u32 available);
void ElementStateHook();
void TrackingHook();
void SliderTrackingHook();
// "None" (value 0), a separator, then "Label 1" .. "Label n" (value i, the swatch of colour 183 + i),
// n = flags & 0xF or 15; selects the current label's item (none above n). Through core/UMenuOps.h.
void FillLabelColorMenu(SMenu* menu, u32 currentLabel, u32 flags);

// Window frames. Rects and points in the same coordinates as the frame rect.
void DrawWindowFrame(SPixmap* pixmap, const SRect* frame, const SThemeFrameInfo* info);
void DrawGrowBox(SPixmap* pixmap, const SRect* frame, const SThemeFrameInfo* info);
u32 HitTestWindowFrame(const SRect* frame, const SThemeFrameInfo* info, const SPoint* point);   // 0 outside
void GetWindowFramePartRect(const SRect* frame, const SThemeFrameInfo* info, u32 part, SRect* out);
void GetWindowFrameMargins(u32 style, u8* left, u8* top, u8* right, u8* bottom);
bool HasWindowFramePart(u32 style, u32 part);   // the appearance draws it as a trackable part
void DrawTitleStripes(SPixmap* pixmap, const u32 colors[18], i32 left, i32 top, i32 right);

// Scroll bars: a bar wider than high is horizontal.
void GetScrollBarGeometry(const SRect* rect, const SThemeScrollInfo* info, SScrollBarGeometry* out);
u32 HitTestScrollBar(const SRect* rect, const SThemeScrollInfo* info, const SPoint* point);
void GetScrollBarPartRect(const SRect* rect, const SThemeScrollInfo* info, u32 part, SRect* out);
i32 GetScrollThumbGrab(const SRect* rect, const SThemeScrollInfo* info, const SPoint* point, u32* valueOut);
u32 GetScrollValueAtPoint(const SRect* rect, const SThemeScrollInfo* info, const SPoint* point, i32 grab);
void DrawScrollBar(SImagePort* port, const SRect* rect, const SThemeScrollInfo* info);

// Appearance partners: true when the installed appearance drew the element or answered.
bool TryFillThemeColor(SImagePort* port, const SRect* rect, u32 number);
bool TryDrawWindowFrame(SPixmap* pixmap, const SRect* frame, const SThemeFrameInfo* info);
bool TryDrawGrowBox(SPixmap* pixmap, const SRect* frame, const SThemeFrameInfo* info);
bool TryHitTestWindowFrame(const SRect* frame, const SThemeFrameInfo* info, const SPoint* point, u32* part);
bool TryGetWindowFramePartRect(const SRect* frame, const SThemeFrameInfo* info, u32 part, SRect* out);
bool TryGetWindowFrameMargins(u32 style, u8* left, u8* top, u8* right, u8* bottom);
bool TryHasWindowFramePart(u32 style, u32 part, u8* present);
bool TryGetScrollBarGeometry(const SRect* rect, const SThemeScrollInfo* info, SScrollBarGeometry* out);
bool TryDrawScrollBar(SImagePort* port, const SRect* rect, const SThemeScrollInfo* info);
}  // namespace UThemeDraw
