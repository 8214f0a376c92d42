#pragma once
// Pixel buffers of depth 1 to 32: conversion between depths, raw-value fills and runs, line
// plotting, colour tables, and the span-based polygon and flood fills.
#include "core/Types.h"
#include "core/URect.h"
#include "graphics/UColor.h"
#include "platform/PixelRecords.h"

namespace UPixmap {
using PlotProc = void (*)(void* context, i32 x, i32 y, u32 value);
using WeightedPlotProc = void (*)(void* context, i32 x, i32 y, u32 value, u32 weight);  // weight 0 = full
using SpanProc = void (*)(void* context, i32 x0, i32 y, i32 x1, u32 value);             // x0 .. x1 - 1
using InsideProc = bool (*)(void* context, i32 x, i32 y, u32 value);

// --- Conversion -------------------------------------------------------------------------------
// Copies clip against both pixmaps and the optional clip (destination coordinates). Pairs without
// a conversion leave the destination alone. Headers that fail IsValid's layout checks copy nothing.
void CopyPixels(SPixmap* dst, const SPoint* dstPt, const SPixmap* src, const SPoint* srcPt,
                i32 width, i32 height, const SRect* clip);
// Source pixels equal to the key are skipped; 1-, 2- and 4-bit destinations raise 0x10004.
void CopyPixelsKeyed(SPixmap* dst, const SPoint* dstPt, const SPixmap* src, const SPoint* srcPt,
                     i32 width, i32 height, SColor key, const SRect* clip);
// 32 to 32 only: copies the source pixels whose 1-bit mask bit is set.
void CopyPixelsMasked(SPixmap* dst, const SPoint* dstPt, const SPixmap* src, const SPoint* srcPt,
                      const SPixmap* mask, const SPoint* maskPt, i32 width, i32 height,
                      const SRect* clip);

// Row kernels: first destination row, its rowBytes, destination x, then the same for the source,
// width and height (already clipped), then the colour tables the pair needs.
void CopyRows1To32(u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB, i32 srcX, i32 w, i32 h,
                   const SColor* srcColors, u32 srcCount);
void CopyRows2To32(u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB, i32 srcX, i32 w, i32 h,
                   const SColor* srcColors, u32 srcCount);
void CopyRows4To32(u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB, i32 srcX, i32 w, i32 h,
                   const SColor* srcColors, u32 srcCount);
void CopyRows8To32(u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB, i32 srcX, i32 w, i32 h,
                   const SColor* srcColors, u32 srcCount);
void CopyRows16To32(u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB, i32 srcX, i32 w, i32 h);
void CopyRows24To32(u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB, i32 srcX, i32 w, i32 h);
void CopyRows32To32(u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB, i32 srcX, i32 w, i32 h);
void CopyRows32To32Reversed(u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB, i32 srcX, i32 w,
                            i32 h);   // reverses each word; serves both directions
void CopyRows32To16(u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB, i32 srcX, i32 w, i32 h);
void CopyRows32To24(u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB, i32 srcX, i32 w, i32 h);
// 32 to an indexed depth (1, 2, 4 or 8) through the inverse colour map of the destination table.
void CopyRows32ToIndexed(u32 dstDepth, u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB,
                         i32 srcX, i32 w, i32 h, const SColor* dstColors, u32 dstCount);
void CopyRowsKeyed1To8(SColor key, u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB, i32 srcX,
                       i32 w, i32 h, const SColor* dstColors, u32 dstCount, const SColor* srcColors,
                       u32 srcCount);
void CopyRowsKeyed1To16(SColor key, u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB,
                        i32 srcX, i32 w, i32 h, const SColor* srcColors, u32 srcCount);
void CopyRowsKeyed1To32(SColor key, u8* dst, u32 dstRB, i32 dstX, const u8* src, u32 srcRB,
                        i32 srcX, i32 w, i32 h, const SColor* srcColors, u32 srcCount);
// Keyed copy of any source depth (1, 2, 4, 8, 16, 24, 32; 32 honours kPixmapReversed) into 32 bits.
void CopyRowsKeyedTo32(SColor key, const SPixmap* src, u8* dst, u32 dstRB, i32 dstX, i32 srcX,
                       i32 srcY, i32 w, i32 h);
// Plain copy of any source depth into 32 bits, as CopyRowsKeyedTo32 without the key.
void CopyRowsTo32(const SPixmap* src, u8* dst, u32 dstRB, i32 dstX, i32 srcX, i32 srcY, i32 w, i32 h);

// --- Raster primitives ------------------------------------------------------------------------
bool IsValid(const SPixmap* pm);
// Cuts a copy to the source (and mask) carried into destination coordinates, the clip (relative to
// the destination bounds' top-left) and the destination bounds; false when nothing is left.
bool ClipCopy(const SRect* dstBounds, const SRect* srcBounds, const SRect* maskBounds, const SRect* clip,
              SPoint* dstPt, SPoint* srcPt, SPoint* maskPt, i32* width, i32* height);
// Stores the 32-bit word count times from at, at any byte offset: a row length from a file need
// not keep 32-bit pixels aligned.
void FillWords(u8* at, size_t count, u32 word);
void FillRect(SPixmap* pm, const SRect* rect, u32 value);    // 2 and 4 bits raise 0x10004
void FillAll(SPixmap* pm, u32 value);                        // every byte of every row, padding too
void FrameRect(SPixmap* pm, const SRect* rect, u32 width, u32 value);
void DrawHLine(SPixmap* pm, i32 x0, i32 y, i32 x1, u32 value);   // [min, max) of the two ends
void DrawVLine(SPixmap* pm, i32 x, i32 y0, i32 y1, u32 value);
void SetPixel(SPixmap* pm, i32 x, i32 y, u32 value);
u32 GetPixelValue(const SPixmap* pm, i32 x, i32 y);          // 0 outside or for depth 24
SColor GetPixelColor(const SPixmap* pm, i32 x, i32 y);
u32 ColorToPixel(const SPixmap* pm, SColor color, u32 flags);

// Bresenham from (x0, y0) toward (x1, y1), the second end left out, clipped arithmetically.
void PlotLine(i32 x0, i32 y0, i32 x1, i32 y1, const SRect* clip, PlotProc plot, void* context, u32 value);
// Cohen-Sutherland with inclusive right and bottom; true when something is left.
bool ClipSegment(SPoint* p0, SPoint* p1, const SRect* clip);
// Wu's anti-aliased line, both ends included.
void PlotSmoothLine(i32 x0, i32 y0, i32 x1, i32 y1, const SRect* clip, WeightedPlotProc plot,
                    void* context, u32 value);
void MakeWideLinePolygon(i32 x0, i32 y0, i32 x1, i32 y1, i32 width, SPoint out[4]);

constexpr u32 kIndexMode = 0x1;   // FindNearestColor: A bytes weigh in, non-zero A far from zero A
u32 FindNearestColor(const SColor* table, u32 count, SColor color, u32 flags);
bool FindColor(const SColor* table, u32 count, SColor color, u32* index);
bool FindColor16(const u16* table, u32 count, u16 value, u32* index);
i32 RemoveColor(SColor* table, u32* count, SColor color);    // old index, or -1
bool MoveColor(SColor* table, u32 count, SColor color, u32 newIndex);
void DimColors(const SColor* src, u32 count, SColor* dst);
void FadeColors(const SColor* src, u32 count, SColor* dst);
void MixColors(SColor t, const SColor* src, u32 count, SColor* dst);
void TintColors(SColor t, const SColor* src, u32 count, SColor* dst);
SColor AddBrightness(SColor c, u8 amount);
SColor SubtractBrightness(SColor c, u8 amount);
constexpr u32 kInverseMapSize = 32768;                        // indexed by x1R5G5B5
void BuildInverseColorMap(const SColor* table, u32 count, u8* map);
// The inverse map's entry for one colour, without building the map.
u8 InverseMapIndex(const SColor* table, u32 count, SColor color);
// Draws the 1 bits of a 1-bit source (with invert: its 0 bits) in the colour into 8, 16 or 32 bits.
void DrawBitmapInColor(SPixmap* dst, const SPoint* dstPt, const SPixmap* src, const SRect* srcRect,
                       SColor color, bool invert);

// --- Region fills -----------------------------------------------------------------------------
// Even-odd polygon fill of the points plus the offset; false for fewer than 3 points, a null span
// or no memory (nothing painted then).
bool FillPolygonSpans(i32 offsetX, i32 offsetY, const SPoint* points, u32 count, SpanProc span,
                      void* context, u32 value);
// Paints the 4-connected region around the seed for which inside() holds; true when something was
// painted, with the painted bounds (else the zero rectangle). Spans are painted only at the end.
bool FloodFillSpans(i32 seedX, i32 seedY, InsideProc inside, SpanProc span, void* context,
                    u32 testValue, u32 fillValue, SRect* bounds);
}  // namespace UPixmap
