#pragma once
// How a user is drawn, alike in every list, tree and icon view: a colour strip at the left, the
// icon, a background (flat, or running into the text colour), the name, the mini icon and the
// status text. A selected row of an active list takes the selection colours.
//
//   large icons: strip L..L+8, icon at (L+16, T), gradient from L+48, text from L+54
//   small icons: strip L..L+6, icon at (L+14, T+1), gradient from L+30, text from L+36
//   after the name x: the mini icon in (x, x+40) (number 0: (x+10, x+40)), the status in (x+40, x+340)
#include "core/Types.h"
#include "core/URect.h"
#include "graphics/UFontDesc.h"
#include "platform/PixelRecords.h"

struct SUserRecord;

constexpr u32 kUserRowHeight = 33;           // list rows, with their grid line
constexpr u32 kSmallUserRowHeight = 19;
constexpr u32 kUserNodeHeight = 32;          // tree rows
constexpr u32 kSmallUserNodeHeight = 18;
constexpr u32 kMiniUserIconCount = 20;       // entries of the "uxik" icon
constexpr i32 kUserRowFrameLarge = 3;        // the frame of a selected row in an inactive list
constexpr i32 kUserRowFrameSmall = 2;

// Row state bits, as lists and trees give them.
constexpr u32 kUserRowSelected = 0x1;
constexpr u32 kUserRowActive = 0x100;

// Where a row's parts go.
struct SUserRowGeometry {
    i32 stripRight;
    SPoint icon;
    i32 gradientLeft;
    i32 textLeft;
};
SUserRowGeometry UserRowGeometry(const SRect* rect, bool small);

// The name's width + 100 + the status's width, plus 16 with large icons.
u32 MeasureUserRowWidth(const SUserRecord* user, SFontDesc font, bool small);
// The row of a user in the rectangle; state as the list's (0x1 selected, 0x100 active).
void DrawUserRow(const SUserRecord* user, SImagePort* port, const SRect* rect, SFontDesc font, u32 state, bool small,
                 bool showUnread);
// A 32 x 32 icon of 4 or 8 bits at half size: each 2 x 2 block averaged, 16 x 16 at the point.
// Other icons draw nothing.
void DrawSmallUserIcon(SImagePort* port, const SPoint* point, const SPixmap* icon);
