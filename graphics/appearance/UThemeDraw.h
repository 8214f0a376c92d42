#pragma once
// The built-in look: 221 numbered theme colours, the numbered theme pictures, and the program's own
// window frames and scroll bars (geometry, hit testing, drawing). Every operation first offers its
// job to its appearance partner (Try...), which answers true when an installed appearance did it.
#include "core/Types.h"
#include "core/URect.h"
#include "graphics/UFontDesc.h"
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

// Bytes in one row of an element image (and of its mask) of depth 1, 2, 4 or 8: whole 32-bit
// words; any other depth takes the 8-bit rule.
constexpr u64 ThemeImageRowBytes(u64 width, u32 depth) {
    if (depth == 1) return ((width + 31) & ~u64(31)) / 8;
    if (depth == 2) return ((width + 15) & ~u64(15)) / 4;
    if (depth == 4) return ((width + 7) & ~u64(7)) / 2;
    return (width + 3) & ~u64(3);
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

// State flags common to controls: 0x1 pressed, 0x2 disabled; push buttons add 0x20 default button;
// check boxes 0x8 checked, 0x10 mixed, 0x20 radio button; sliders 0x20 large thumb.
constexpr u32 kControlPressed = 0x1;
constexpr u32 kControlDisabled = 0x2;

// Push buttons, check boxes, popup buttons, group boxes (state = the box kind) and menu titles.
struct SThemeLabelInfo {
    u32 state;
    SFontDesc font;
    const u8* text;
    u32 length;
    u32 extra;            // 0
};

// style: 0x1 thin bevel, 0x8 icon left of the title, 0x10 label under a square bevel, 0x20 the icon
// is a theme picture, 0x400 a status light kind; otherwise an IKON resource id.
struct SThemeIconButtonInfo {
    u32 state;
    u32 icon;
    SFontDesc font;
    const u8* text;
    u32 length;
    u32 style;
};

struct SThemeSliderInfo {
    u32 flags;
    u32 value;
    u32 maximum;
    u32 reserved;         // 0
};

struct SThemeProgressInfo {
    u32 flags;
    u32 reserved;         // 0
    u64 value;
    u64 maximum;
};

// flags: the menu item's own 24 bits (low 16 the shortcut modifiers, 0x4000 a key code shortcut,
// 0x10000 separator, 0x20000 checked, 0x40000 disabled, 0x80000 submenu, 0x100000 theme picture,
// 0x200000 colour swatch, 0x400000 dash mark) with 0x1000000 highlighted, 0x2000000 first item,
// 0x4000000 last item. menuFlags 0x8: tall items.
struct SThemeMenuItemInfo {
    SFontDesc font;       // 0: the default font
    const u8* text;
    u32 length;
    u32 flags;
    u32 menuFlags;
    u32 icon;
    u32 reserved[3];
    u16 shortcut;
};

// List column headers: flags 0x1 pressed, 0x2 disabled, 0x8 sorted column, 0x40 ascending mark,
// 0x80 descending mark; offset 0 centres the title, negative right-aligns, positive left-aligns.
struct SThemeListHeaderInfo {
    u32 flags;
    i32 offset;
    SFontDesc font;
    const u8* text;
    u32 length;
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
void ElementStateHook(u32 code);   // 2 pressed .. 9 check box released; does nothing here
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

// Controls. Rects in the port's local coordinates.
void DrawPushButton(SImagePort* port, const SRect* rect, const SThemeLabelInfo* info);
void DrawCheckBox(SImagePort* port, const SRect* rect, const SThemeLabelInfo* info);
void GetCheckBoxRect(const SRect* rect, const SThemeLabelInfo* info, SRect* out);   // the clickable box
void DrawIconButton(SImagePort* port, const SRect* rect, const SThemeIconButtonInfo* info);
void DrawIconButtonIcon(SImagePort* port, const SRect* iconRect, const SThemeIconButtonInfo* info, u32 textColor);
void LayoutIconButton(const SRect* rect, const SThemeIconButtonInfo* info, SRect* bevel, SRect* title, SRect* icon);
void DrawThinBevel(SImagePort* port, const SRect* rect, u32 state);    // 0x8 in the normal state: sunken
void DrawThickBevel(SImagePort* port, const SRect* rect, u32 state);
void DrawPopupButton(SImagePort* port, const SRect* rect, const SThemeLabelInfo* info);
bool GetPopupButtonTextRect(const SRect* rect, const SThemeLabelInfo* info, SRect* out);   // info not read
void DrawPopupArrow(SImagePort* port, i32 left, i32 top, i32 right, i32 bottom, u32 color);
void DrawSlider(SImagePort* port, const SRect* rect, const SThemeSliderInfo* info);
i32 GetSliderGrabOffset(const SRect* rect, const SThemeSliderInfo* info, const SPoint* point, u32* valueOut);
u32 GetSliderValueAtPoint(const SRect* rect, const SThemeSliderInfo* info, const SPoint* point, i32 offset);
void DrawProgressBar(SImagePort* port, const SRect* rect, const SThemeProgressInfo* info);
// The part to redraw when the value becomes newValue; false when nothing changes.
bool GetProgressChangeRect(const SRect* rect, const SThemeProgressInfo* info, u64 newValue, SRect* out);
i32 ScaleValueToPixels(i32 length, f64 value, f64 total, u32* percent);
void DrawListHeader(SImagePort* port, const SRect* rect, const SThemeListHeaderInfo* info);
void DrawSortArrowUp(SImagePort* port, const SRect* rect, u32 color);
void DrawSortArrowDown(SImagePort* port, const SRect* rect, u32 color);
void DrawSeparator(SImagePort* port, const SRect* rect);
void DrawGroupBox(SImagePort* port, const SRect* rect, const SThemeLabelInfo* info);   // state = box kind
// state 0x1 or 0x4 without 0x2 or 0x40: pressed; 0x2 disabled; 0x40 no outer inset.
void DrawColorWell(SImagePort* port, const SRect* rect, u32 state, u32 color, u8 fill);
void DrawExpandBox(SImagePort* port, const SRect* rect, u32 state);   // 0x1 expanded
void DrawStatusLight(SImagePort* port, const SRect* rect, u32 kind);
u32 TintStatusColor(u32 baseRgb, u32 tintRgb);   // RRGGBB: x * t * 2 / 255, the excess shared out
void DrawMenuBackground(SImagePort* port, const SRect* rect);
void DrawMenuItem(SImagePort* port, const SRect* rect, const SThemeMenuItemInfo* info);
void DrawMenuItemContent(SImagePort* port, const SRect* rect, const SThemeMenuItemInfo* info, u32 textColor);
u32 GetMenuItemWidth(const SThemeMenuItemInfo* info);
void DrawMenuFrame(SImagePort* port, const SRect* rect);
void DrawMenuTitle(SImagePort* port, const SRect* rect, const SThemeLabelInfo* info);   // 0x1 highlighted, 0x2 disabled

// Element images of the installed appearance. A record (SThemeImage) is: u16 width, u16 height,
// transparency mode (low four bits: 0 opaque, 1 keyed by the transparent index, 2/4/8 a mask of
// that depth follows and is not read), depth 1/2/4/8, palette entries - 1, transparent index,
// text colour (A, R, G, B), slice insets L T R B, placement offsets or margins left top right
// bottom, the palette (A, R, G, B words) and the pixel rows (ThemeImageRowBytes).
void GetThemeImage(const u8* record, SPixmap* out);                            // a view, no copy
void DrawThemeImage(SImagePort* port, const SRect* rect, const u8* record);    // nine-slice
void DrawThemeImage3H(SImagePort* port, const SRect* rect, const u8* record);  // own height, L and R
void DrawThemeImage3V(SImagePort* port, const SRect* rect, const u8* record);  // own width, T and B
// One line per source pixel (rows: x0..x1 at y0 + k from (sx, sy + k); columns: y0..y1 at x0 + k
// from (sx + k, sy)) in its palette colour, skipping the transparent index.
void StretchKeyedRows(SImagePort* port, i32 x0, i32 y0, i32 x1, const SPixmap* image, i32 sx, i32 sy, u32 count,
                      u32 key);
void StretchKeyedColumns(SImagePort* port, i32 x0, i32 y0, i32 y1, const SPixmap* image, i32 sx, i32 sy, u32 count,
                         u32 key);
// A frame box placed by its bytes 16-19; the zero rect when the element is absent or the section is
// not the installed one.
void GetFrameBoxRect(const u8* section, u32 element, i32 left, i32 top, i32 right, SRect* out);
// Installs another colour table (null: the built-in one) and answers the previous.
const u32* ReplaceColorTable(const u32* colors, u32 count, u32* previousCount);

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
bool TryDrawPushButton(SImagePort* port, const SRect* rect, const SThemeLabelInfo* info);
bool TryDrawCheckBox(SImagePort* port, const SRect* rect, const SThemeLabelInfo* info);
bool TryGetCheckBoxRect(const SRect* rect, const SThemeLabelInfo* info, SRect* out);
bool TryDrawIconButton(SImagePort* port, const SRect* rect, const SThemeIconButtonInfo* info);
bool TryDrawPopupButton(SImagePort* port, const SRect* rect, const SThemeLabelInfo* info);
bool TryDrawSlider(SImagePort* port, const SRect* rect, const SThemeSliderInfo* info);
bool TryGetSliderGeometry(const SRect* rect, const u8* flags, u32* before, u32* after, u32* thumb);
bool TryDrawProgressBar(SImagePort* port, const SRect* rect, const SThemeProgressInfo* info);
// info carries the new value; changed answers whether the bar must be redrawn in out.
bool TryGetProgressChangeRect(const SRect* rect, const SThemeProgressInfo* info, u64 oldValue, u64 oldMaximum,
                              SRect* out, u8* changed);
bool TryDrawListHeader(SImagePort* port, const SRect* rect, const SThemeListHeaderInfo* info);
bool TryDrawSeparator(SImagePort* port, const SRect* rect);
bool TryDrawGroupBox(SImagePort* port, const SRect* rect, const SThemeLabelInfo* info);
bool TryDrawColorWell(SImagePort* port, const SRect* rect, u32 state, u32 color, u8 fill);
bool TryDrawExpandBox(SImagePort* port, const SRect* rect, u32 state);
bool TryDrawStatusLight(SImagePort* port, const SRect* rect, u32 kind);
bool TryDrawMenuBackground(SImagePort* port, const SRect* rect);
bool TryDrawMenuItem(SImagePort* port, const SRect* rect, const SThemeMenuItemInfo* info);
bool TryDrawMenuFrame(SImagePort* port, const SRect* rect);
bool TryDrawMenuTitle(SImagePort* port, const SRect* rect, const SThemeLabelInfo* info);
}  // namespace UThemeDraw
