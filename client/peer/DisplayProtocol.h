#pragma once
// The remote display's records: the coded pixel stream of "View Display Update" and the 16-bit
// frame it paints, "View Display Params", and the mouse and key records sent back. Nothing here
// touches a window, so every record is tested without a display.
#include "core/Types.h"
#include "core/URect.h"
#include "platform/PixelRecords.h"

struct SInputEvent;

// Transactions of the display connection.
constexpr u32 kOpenViewDisplay = 900;        // client: no data, once the login is through
constexpr u32 kViewDisplayParams = 902;      // server: u32 flags (bit 0: control allowed), 12 more bytes
constexpr u32 kViewDisplayUpdate = 903;      // server: screen size, dirty rectangle, coded pixels
constexpr u32 kViewDisplayMouse = 904;       // client: 12 bytes
constexpr u32 kViewDisplayKeyboard = 905;    // client: 12 bytes

constexpr u32 kDisplayParamsSize = 16;
constexpr u32 kDisplayUpdateHeaderSize = 12;
constexpr u32 kDisplayUpdateMinSize = 13;
constexpr u32 kDisplayInputRecordSize = 12;   // 904 and 905
constexpr u16 kDisplayUnchanged = 0x6C59;     // a pixel value that leaves the frame's pixel as it is
constexpr i32 kDisplayMaxSide = 8192;         // a larger screen is refused: its frame would be peer-sized

// Record kinds of 904 and 905.
constexpr u8 kDisplayMouseDown = 1, kDisplayMouseUp = 2, kDisplayMouseMove = 3, kDisplayMouseWheel = 4;
constexpr u8 kDisplayKeyDown = 1, kDisplayKeyUp = 2;

// Decodes a coded pixel stream (big-endian words; an odd last byte is ignored) into count pixels of
// x1R5G5B5 in native word order, row after row. Forms: a literal word; a run {P | 0x8000, N}; an
// inline pattern {P | 0x8000, N | 0x8000, Q} of up to 15 pixels; a bitmap (the pattern with no
// length) of up to 4095 pixels and its bit words. The marker 0x6C59 leaves pixels unchanged; counts
// are cut to the pixels left; a form cut by the stream's end ends the decoding. Returns the pixels
// passed (written or left unchanged).
u32 DecodeDisplayRuns(const u8* stream, u32 length, u16* pixels, u32 count);

// The frame buffer: a 16-bit pixmap whose pixels (UMemory, zeroed when allocated) it owns. An empty
// record is a frame not yet received.
struct SDisplayFrame {
    SPixmap pixmap;
};

// What one update changed: the dirty rectangle cut to the frame, and whether the frame was remade.
struct SDisplayChange {
    SRect dirty;
    bool resized;
};

void DisposeDisplayFrame(SDisplayFrame* frame);          // frees the pixels; the record is empty again
inline bool HasDisplayPixels(const SDisplayFrame* frame) { return frame->pixmap.pixels != nullptr; }

// "View Display Params": true when the user may control the display. Under 16 bytes raises 0x40074.
bool ReadDisplayParams(const u8* data, u32 length);
// "View Display Update" applied to the frame: under 13 bytes raises 0x40074 and a side over 8192
// raises 0x1000e, both before anything changes; a new size remakes the frame (black) first.
void ReadDisplayUpdate(SDisplayFrame* frame, const u8* data, u32 length, SDisplayChange* change);

// The 904 record of a mouse event at a point of the remote screen (the frame's content
// coordinates), or 0 when the event sends nothing: down, up, enter and move become kinds 1, 2, 3, 3
// and a wheel notch kind 4 (its release half sends nothing); leaving sends nothing. Off the frame
// only a button-up goes out, its point clamped into the frame. Returns the record's kind.
u8 MakeDisplayMouseRecord(const SInputEvent* event, i32 frameWidth, i32 frameHeight,
                          u8 out[kDisplayInputRecordSize]);
// The 905 record of a key event (down 1, up 2), or 0 for any other event.
u8 MakeDisplayKeyRecord(const SInputEvent* event, u8 out[kDisplayInputRecordSize]);
