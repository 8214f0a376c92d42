#pragma once
// The remote console's records and the picture they build: the open record (4000), the object
// stream (4001) of layers and drawing operations, the composition of the layers over the
// background, and the key and mouse records (4200, 4201) sent back. The scene is drawn into any
// image and redraws through a callback, so everything here is tested without a display.
#include "core/Types.h"
#include "core/UArray.h"
#include "core/URect.h"
#include "platform/PixelRecords.h"

struct SInputEvent;

// Transactions of a console connection (no names: numbers only).
constexpr u32 kConsoleOpen = 4000;
constexpr u32 kConsoleObjects = 4001;
constexpr u32 kConsoleKey = 4200;
constexpr u32 kConsoleMouse = 4201;

constexpr u32 kConsoleOpenMinSize = 24;
constexpr i32 kConsoleMinWidth = 64, kConsoleMaxWidth = 4096;
constexpr i32 kConsoleMinHeight = 16, kConsoleMaxHeight = 4096;
constexpr u32 kConsoleInputRecordSize = 16;   // 4200 and 4201

// What one connection may make a host allocate; past these 0x1000e ends the stream.
constexpr i32 kConsoleMaxLayerSide = 4096;
constexpr u32 kConsoleMaxLayers = 1024;
constexpr u64 kConsoleMaxLayerBytes = u64(256) << 20;   // pixels of all live layers
constexpr u32 kConsoleMaxPolygonPoints = 65536;          // a larger polygon is skipped

// Object types of the stream.
enum : u32 {
    kConsoleCreateLayer = 2,
    kConsoleDeleteLayer = 3,
    kConsoleMoveLayer = 4,
    kConsoleFillRect = 100,
    kConsoleGradient = 101,
    kConsoleFrameRect = 102,
    kConsolePixel = 103,
    kConsoleLine = 104,
    kConsoleText = 105,
    kConsoleWrappedText = 106,
    kConsolePolygon = 107,
    kConsoleFloodFill = 108,
    kConsoleCopyRect = 109,
};

constexpr u16 kConsoleLayerVisible = 0x8;
constexpr u8 kConsolePixelLayer = 1;

// Record kinds of 4200 and 4201.
constexpr u8 kConsoleKeyDown = 1, kConsoleKeyUp = 2;
constexpr u8 kConsoleMouseDown = 5, kConsoleMouseUp = 6, kConsoleMouseWheel = 10;

struct SConsoleLayer {
    SRect rect;          // window coordinates
    u16 id;
    u16 flags;           // kConsoleLayerVisible
    u8 kind;             // kConsolePixelLayer
    SImagePort* image;   // the rectangle's size, owned; null when the rectangle is empty
};

// Asks the window to redraw a rectangle of its content.
using ConsoleRedrawProc = void (*)(void* context, const SRect* rect);

// Everything a console connection knows of its picture; a zeroed record is a scene before "open".
struct SConsoleScene {
    SColor background;          // from the open record, transparency cleared
    i32 width, height;          // the window's content once open
    u8 opened;
    u8 warnedUnknownKind;       // each debug line goes out once per connection: every line opens a window
    u8 warnedDrawError;
    SWordArray layers;          // SConsoleLayer*, in creation order (last on top)
    u64 layerBytes;             // pixels of all live layers
    SRect pending;              // window area to redraw after the current stream
    ConsoleRedrawProc redraw;   // null until the window is open: layers are built, nothing redrawn
    void* redrawContext;
};

struct SConsoleOpenRecord {
    i32 width, height;
    SColor background;          // transparency cleared
};

// Checks an open record: under 24 bytes 0x1000a, a size out of range 0x10002, a second open on the
// scene 0x10003. Changes nothing.
void ReadConsoleOpen(const SConsoleScene* scene, const u8* data, u32 length, SConsoleOpenRecord* out);
// The window of an open record exists: the scene takes its size, background and redraw callback.
void OpenConsoleScene(SConsoleScene* scene, const SConsoleOpenRecord* open, ConsoleRedrawProc redraw,
                      void* context);
// Applies an object stream in order, then asks once for the union of what changed. A short create
// (0x1000a) or a layer past the limits (0x1000e) raises and drops the rest of the stream; what was
// applied before it is still redrawn. Other malformed and unknown objects are skipped.
void ReadConsoleObjects(SConsoleScene* scene, const u8* data, u32 length);
SConsoleLayer* FindConsoleLayer(const SConsoleScene* scene, u16 id);   // the first with that id
// Paints the visible layers that meet rect (the image's local coordinates) in creation order, each
// under a clip narrowed to it; a layer that fails is skipped.
void CompositeConsoleLayers(SConsoleScene* scene, SImagePort* image, const SRect* rect);
void DrawConsoleLayer(const SConsoleLayer* layer, SImagePort* image);
// A new image of rect's size whose local coordinates are the window's: the background (opaque),
// then the layers. Null for an empty rectangle; the caller disposes it.
SImagePort* PaintConsoleArea(SConsoleScene* scene, const SRect* rect, SColor background);
void DisposeConsoleScene(SConsoleScene* scene);   // every layer and the array; the record is zeroed

// The 4200 record of a key event (down 1, up 2), or 0 for any other event.
u8 MakeConsoleKeyRecord(const SInputEvent* event, u8 out[kConsoleInputRecordSize]);
// The 4201 record of a mouse event in window coordinates: down 5, up 6, a wheel notch 10 (its
// release half sends nothing); entering, leaving and moving send nothing. Off the content only a
// button-up goes out, its point clamped into it. Returns the record's kind, or 0.
u8 MakeConsoleMouseRecord(const SInputEvent* event, i32 width, i32 height, u8 out[kConsoleInputRecordSize]);
