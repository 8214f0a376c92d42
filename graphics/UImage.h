#pragma once
// Image ports: 32-bit drawing surfaces with an origin, a clip and a pen, and everything drawn on
// them: pixels, lines, boxes, frames, gradients, patterns, polygons, flood fills and copies.
//
// Coordinates are local: a point's buffer position is the point plus the origin. The clip is kept
// in buffer coordinates and stays put when the origin moves. Colours are drawn with one blending
// rule: A = 0 stores the colour word, A = 255 leaves the pixel, any A between sets each of R, G, B
// to c + (old - c) * A / 255 and keeps the pixel's A. Copies store pixels unblended.
#include "core/Types.h"
#include "core/URect.h"
#include "graphics/UColor.h"
#include "graphics/UFontDesc.h"
#include "graphics/UPixmap.h"

// Ports from New are capped so that sizes from outside (icons, remote screens) cannot ask for
// absurd blocks: each side at most 32768 pixels, the pixel block at most 1 GiB.
constexpr i32 kImageMaxSide = 32768;
constexpr u64 kImageMaxBytes = u64(1) << 30;

namespace UImage {
// ---- life cycle and geometry
SImagePort* New(i32 width, i32 height);                  // uncleared pixels; 0 side raises 0x10002
void Dispose(SImagePort** ref);                           // wrong magic: only clears *ref
SImagePort* Clone(const SImagePort* port);
SImagePort* WrapPixmap(const SPixmap* pixmap, void* storage, u32 storageSize);   // 32-bit only
void GetSize(const SImagePort* port, i32* width, i32* height);
void SetOrigin(SImagePort* port, i32 x, i32 y);
void SetOriginPoint(SImagePort* port, const SPoint* origin);
void GetOrigin(const SImagePort* port, SPoint* origin);
void OffsetOrigin(SImagePort* port, i32 dx, i32 dy);
void ResetOrigin(SImagePort* port);
const SRect* SetClip(SImagePort* port, const SRect* localRect);   // cut to the image
void GetClip(const SImagePort* port, SRect* localRect);
const SRect* ResetClip(SImagePort* port);
void IntersectClip(SImagePort* port, const SRect* localRect);     // disjoint: clip (0, 0, 0, 0)
void ClampRectToClip(const SImagePort* port, SRect* localRect);
void ClampRectToImage(const SImagePort* port, SRect* localRect);

// ---- pen and transparency
void SetPenColor(SImagePort* port, SColor color);
SColor SetPenThemeColor(SImagePort* port, u32 themeColor);
SColor GetPenColor(const SImagePort* port);
// Built-in font numbers change nothing; a font object with a text colour sets the pen to it.
void SetPenColorFromFont(SImagePort* port, SFontDesc font);
void SetTransparentColor(SImagePort* port, SColor color, u32 flag);
SColor GetTransparentColor(const SImagePort* port, u8* flag);
void SetKeepTransparency(SImagePort* port, u32 flag);
u8 GetKeepTransparency(const SImagePort* port);

// ---- single pixels (clipped unless said otherwise)
void SetPixelColor(SImagePort* port, i32 x, i32 y, SColor color);   // blended
void SetPixel(SImagePort* port, i32 x, i32 y);
void SetPixelAt(SImagePort* port, const SPoint* pt);
void PutPixel(SImagePort* port, i32 x, i32 y, u32 word);            // unblended, no magic check
void PutPixelAt(SImagePort* port, const SPoint* pt, u32 word);
void PutPixels(SImagePort* port, const SPoint* points, u32 count, u32 word);
u32 GetPixel(const SImagePort* port, i32 x, i32 y);                 // 0 outside the image

// ---- callbacks for the raster primitives (context = the port)
void PlotPixel(void* port, i32 x, i32 y, u32 color);                 // buffer coordinates
void PlotWeightedPixel(void* port, i32 x, i32 y, u32 color, u32 weight);
void PaintSpan(void* port, i32 x0, i32 y, i32 x1, u32 color);        // local, blended
bool IsSeedColor(void* port, i32 x, i32 y, u32 seed);                // buffer coordinates
void FillSpan(void* port, i32 x0, i32 y, i32 x1, u32 color);         // buffer, unblended

// ---- lines and shapes
void DrawHLine(SImagePort* port, i32 x0, i32 y, i32 x1);             // [min, max), pen
void DrawHLineColor(SImagePort* port, i32 x0, i32 y, i32 x1, SColor color);
void DrawVLine(SImagePort* port, i32 x, i32 y0, i32 y1);
void DrawVLineColor(SImagePort* port, i32 x, i32 y0, i32 y1, SColor color);
void DrawLine(SImagePort* port, i32 x0, i32 y0, i32 x1, i32 y1, i32 width);       // second end left out
void DrawSmoothLine(SImagePort* port, i32 x0, i32 y0, i32 x1, i32 y1, i32 width);
void FillBoxColor(SImagePort* port, i32 left, i32 top, i32 right, i32 bottom, SColor color);
void FillBox(SImagePort* port, i32 left, i32 top, i32 right, i32 bottom);
void FillRect(SImagePort* port, const SRect* rect);
void FillRectColor(SImagePort* port, const SRect* rect, SColor color);
void FillAll(SImagePort* port, SColor color);
void FrameRect(SImagePort* port, const SRect* rect, u32 width);
void FrameBox(SImagePort* port, i32 left, i32 top, i32 right, i32 bottom, u32 width);
void FillGradient(SImagePort* port, const SRect* rect, SColor leftColor, SColor rightColor);
void FillPattern(SImagePort* port, const SRect* rect, const SPixmap* pattern);     // tiles from (0, 0)
void SetRectTransparency(SImagePort* port, const SRect* rect, u8 value);
bool FillPolygon(SImagePort* port, i32 offsetX, i32 offsetY, const SPoint* points, u32 count);
// Bounds in buffer coordinates; false (zero bounds) when nothing was painted.
bool FloodFill(SImagePort* port, i32 x, i32 y, SColor color, SRect* bounds);

// ---- text: one line of UTF-8 in the pen, cut to the clip only (not to the rectangle)
// Alignment flags: 4 right, else 16 centred, else left; 8 bottom, else 32 centred, else top.
constexpr u32 kTextRight = 4;
constexpr u32 kTextBottom = 8;
constexpr u32 kTextCenter = 16;
constexpr u32 kTextMiddle = 32;
void DrawText(SImagePort* port, SFontDesc font, const SRect* rect, const u8* text, u32 length, u32 flags);
// Cut to the rectangle's width and ended by an ellipsis; nothing when not even the ellipsis fits.
void DrawTextTruncated(SImagePort* port, SFontDesc font, const SRect* rect, const u8* text, u32 length,
                       u32 flags);
// How many truncated drawings so far had to cut their text: tests check with it that a window's
// fixed texts fit their controls.
u64 GetCutTextCount();
// Wrapped to the rectangle's width; the wrapped drawing tests 32 before 8. With 64 only the lines
// that fit the rectangle's height whole are drawn (the first one always), the last of them cut with
// an ellipsis when text is left over.
constexpr u32 kTextWholeLines = 64;
u32 GetWrappedTextHeight(SFontDesc font, const SRect* rect, const u8* text, u32 length);
void DrawWrappedText(SImagePort* port, SFontDesc font, const SRect* rect, const u8* text, u32 length,
                     u32 flags);
// Bytes [start, start + count) of a text already broken into lines: lineStarts has lineCount + 1
// ascending offsets, the last where the last line ends. Alignment 4 right, 16 centred, else left.
// Characters stay where they stand in their whole line. Null port: nothing.
void DrawTextLines(SImagePort* port, SFontDesc font, const SRect* rect, const u8* text, u32 textLength,
                   const u32* lineStarts, u32 lineCount, u32 start, u32 count, u32 alignment);

// ---- copies (null points mean (0, 0); width and height are the size to copy)
void CopyImage(SImagePort* dst, const SPoint* dstPt, const SImagePort* src, const SPoint* srcPt, i32 width,
               i32 height);
void CopyImageKeyed(SImagePort* dst, const SPoint* dstPt, const SImagePort* src, const SPoint* srcPt, i32 width,
                    i32 height, SColor key);
void DrawPixmap(SImagePort* port, const SPoint* dstPt, const SPixmap* pixmap, const SPoint* srcPt, i32 width,
                i32 height);
void DrawPixmapKeyed(SImagePort* port, const SPoint* dstPt, const SPixmap* pixmap, const SPoint* srcPt,
                     i32 width, i32 height, SColor key);
void CopyToPixmap(SPixmap* pixmap, const SPoint* dstPt, const SImagePort* port, const SPoint* srcPt, i32 width,
                  i32 height);
void CopyToPixmapKeyed(SPixmap* pixmap, const SPoint* dstPt, const SImagePort* port, const SPoint* srcPt,
                       i32 width, i32 height, SColor key);                         // 8, 16, 32 bits
// Each source pixel as a factor x factor block (factor 1..512); null rect: the whole source.
void DrawMagnified(SImagePort* dst, const SPoint* dstPt, const SImagePort* src, const SRect* srcRect,
                   u32 factor);
void FlipVertical(SImagePort* port, const SRect* rect);                           // null: whole image

// ---- colour reduction (no dithering: every pixel takes its nearest palette entry)
// Rectangles are local, clamped to the image (not the clip); null: the whole image. Colours count
// without their A byte unless keepTransparency is set.
u32 CountColors(const SImagePort* port, const SRect* rect, u32 maximum);           // stops at maximum
// Up to n distinct colours ordered by (colour mod slot count), newest first within a slot.
u32 CollectColors(const SImagePort* port, const SRect* rect, SColor* out, u32 n);
// The picture's own colours when there are at most 256 (cut to n), else BuildOptimalPalette.
u32 BuildPalette(const SImagePort* port, const SRect* rect, SColor* out, u32 n);
u32 BuildOptimalPalette(const SImagePort* port, const SRect* rect, SColor* out, u32 n);
// Wu's variance-minimising quantiser over a rectangle in buffer coordinates; at most min(n, 256)
// entries, each with A = 0.
u32 QuantizeWu(const SImagePort* port, const SRect* bufferRect, SColor* out, u32 n);
// Into a 1-, 2-, 4- or 8-bit pixmap through its colour table; null points mean (0, 0).
void CopyToIndexedPixmap(SPixmap* pixmap, const SPoint* dstPt, const SImagePort* port, const SPoint* srcPt,
                         i32 width, i32 height);
}  // namespace UImage
