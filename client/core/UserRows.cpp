/*
 * Paints one user's row into a port and measures the width such a row needs. DrawUserRow settles
 * the colours first, then paints back to front, from strip and background to the frame, so later
 * parts lie over earlier ones. UserRowGeometry gives the fixed positions, while everything after
 * the name is placed by the name's measured width. The user record is only read: the changes for a
 * selection go into local copies. The mini icon resource, looked up once, is the one thing kept
 * between calls.
 */
#include "client/core/UserRows.h"

#include "client/core/Users.h"
#include "core/UError.h"
#include "core/UResource.h"
#include "graphics/UColor.h"
#include "graphics/UIconFile.h"
#include "graphics/UImage.h"
#include "graphics/UPixmap.h"
#include "graphics/appearance/UThemeDraw.h"

namespace {

constexpr u32 kTag = ModuleTag("URW");
constexpr u32 kSelectionColour = 17;
constexpr u32 kSelectedTextColour = 18;
constexpr i32 kNameToStatus = 100;
constexpr i32 kMiniIconWidth = 40;
constexpr i32 kStatusWidth = 300;
constexpr u32 kSide = 32, kHalf = 16;

// The lookup runs on the first call only, and a null result is kept just like a found one.
const void* MiniIcons(u32* size) {
    static u32 bytes = 0;
    static const void* data = UResource::Get(FourCC("IKON"), FourCC("uxik"), &bytes);
    *size = bytes;
    return data;
}

// The colour of an icon pixel: a value past the palette reads black.
SColor IconPixel(const SPixmap* icon, u32 x, u32 y) {
    // At 4 bits a byte holds two pixels, the even x in the high half: x = 5 reads the low half of
    // byte 2.
    const u8* row = icon->pixels + size_t(y) * icon->rowBytes;
    const u32 v = icon->depth == 4 ? (x & 1 ? row[x / 2] & 0xF : row[x / 2] >> 4) : row[x];
    return v < icon->colorCount ? icon->colors[v] : UColor::kBlack;
}

// The row length is checked too, at least 16 bytes at 4 bits and 32 at 8, because IconPixel
// indexes a row without a bound of its own.
bool IsUserIcon(const SPixmap* p) {
    return p && p->width == i32(kSide) && p->height == i32(kSide) && (p->depth == 4 || p->depth == 8) && p->pixels &&
           p->colors && p->rowBytes >= (p->depth == 4 ? kHalf : kSide);
}

}  // namespace

SUserRowGeometry UserRowGeometry(const SRect* rect, bool small) {
    const i32 l = rect->left, t = rect->top;
    if (small) return {l + 6, {l + 14, t + 1}, l + 30, l + 36};
    return {l + 8, {l + 16, t}, l + 48, l + 54};
}

u32 MeasureUserRowWidth(const SUserRecord* user, SFontDesc font, bool small) {
    CheckUser(user);
    // The sum must cover the text's left offset as well. With large icons, a name of 50 and a
    // status of 80 measure 246, while drawing ends at 54 + 50 + 40 + 80 = 224.
    return UFontDesc::MeasureText(font, user->name.text, user->name.len) + kNameToStatus +
           UFontDesc::MeasureText(font, user->status.text, user->status.len) + (small ? 0 : 16);
}

void DrawSmallUserIcon(SImagePort* port, const SPoint* point, const SPixmap* icon) {
    if (!port || !point || !IsUserIcon(icon)) return;
    SColor half[kHalf * kHalf];
    for (u32 y = 0; y < kHalf; ++y)
        for (u32 x = 0; x < kHalf; ++x) {
            // Palette indices cannot be averaged, so the four pixels become colours first. Two
            // reds of 255 and two of 0 sum to 510 and give 127.
            const SColor c[4] = {IconPixel(icon, 2 * x, 2 * y), IconPixel(icon, 2 * x + 1, 2 * y),
                                 IconPixel(icon, 2 * x, 2 * y + 1), IconPixel(icon, 2 * x + 1, 2 * y + 1)};
            u32 r = 0, g = 0, b = 0;
            for (SColor k : c) {
                r += UColor::Red(k);
                g += UColor::Green(k);
                b += UColor::Blue(k);
            }
            half[y * kHalf + x] = UColor::Make(u8(r / 4), u8(g / 4), u8(b / 4));
        }
    // The pixmap borrows the local array, 64 bytes a row, so it has to be drawn before this
    // function returns.
    const SPixmap pixmap = {i32(kHalf), i32(kHalf), 32, kHalf * 4, 0, 0, reinterpret_cast<u8*>(half), nullptr};
    UImage::DrawPixmap(port, point, &pixmap, nullptr, kHalf, kHalf);
}

void DrawUserRow(const SUserRecord* user, SImagePort* port, const SRect* rect, SFontDesc font, u32 state, bool small,
                 bool showUnread) {
    CheckUser(user);
    if (!port || !rect) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    const SRect& r = *rect;
    // Both bits are needed: 0x101 takes the selection colours, 0x1 alone gets the frame at the
    // end, and 0x100 alone changes nothing.
    const bool selectedActive = (state & (kUserRowSelected | kUserRowActive)) == (kUserRowSelected | kUserRowActive);

    // 1: the colours.
    SColor text = user->textColour, back = user->backColour, strip = user->stripColour;
    if (selectedActive) {
        text = UThemeDraw::GetThemeColor(kSelectedTextColour);
        back = strip = UThemeDraw::GetThemeColor(kSelectionColour);
    } else if (showUnread) {
        strip = user->unread ? UColor::Make(255, 0, 0) : UColor::kBlack;
    }

    // 2 to 4: the strip and the background.
    const SUserRowGeometry g = UserRowGeometry(rect, small);
    UImage::FillBoxColor(port, r.left, r.top, g.stripRight, r.bottom, strip);
    if (user->flags & UserFlag::Gradient) {
        UImage::FillBoxColor(port, g.stripRight, r.top, g.gradientLeft, r.bottom, back);
        const SRect gradient = {g.gradientLeft, r.top, r.right, r.bottom};
        if (!URect::IsEmpty(gradient)) UImage::FillGradient(port, &gradient, back, text);
    } else {
        UImage::FillBoxColor(port, g.stripRight, r.top, r.right, r.bottom, back);
    }

    // 5: the icon, through a palette averaged with the selection colour on a selected active row.
    if (IsUserIcon(&user->icon)) {
        // Copying the pixmap shares its pixels but lets the palette pointer be swapped without
        // touching the user's icon. The mixed palette is declared outside the branch because the
        // draw below still reads it.
        SPixmap icon = user->icon;
        SColor mixed[kUserIconColours] = {};
        if (selectedActive) {
            const u32 n = icon.colorCount < kUserIconColours ? icon.colorCount : kUserIconColours;
            UPixmap::MixColors(back, icon.colors, n, mixed);
            icon.colors = mixed;
            icon.colorCount = n;
        }
        if (small) DrawSmallUserIcon(port, &g.icon, &icon);
        else UImage::DrawPixmap(port, &g.icon, &icon, nullptr, kSide, kSide);
    }

    // 6 to 8: the name, the mini icon and the status.
    UImage::SetPenColor(port, text);
    const i32 nameWidth = i32(UFontDesc::MeasureText(font, user->name.text, user->name.len));
    const SRect name = {g.textLeft, r.top, g.textLeft + nameWidth, r.bottom};
    UImage::DrawText(port, font, &name, user->name.text, user->name.len, UImage::kTextMiddle);
    const i32 x = g.textLeft + nameWidth;
    if (user->status.len || user->miniIcon) {
        u32 size = 0;
        if (const void* icons = MiniIcons(&size)) {
            // With x = 200, mini icon 3 is centred in 200 to 240, but number 0, drawn only beside
            // a status, in 210 to 240.
            const SRect mini = {user->miniIcon ? x : x + 10, r.top, x + kMiniIconWidth, r.bottom};
            UIconFile::Draw(icons, size, user->miniIcon, port, &mini, UIconFile::kAlignCenterH | UIconFile::kAlignCenterV | UIconFile::kDrawShape, 0,
                            text);
        }
    }
    const SRect status = {x + kMiniIconWidth, r.top, x + kMiniIconWidth + kStatusWidth, r.bottom};
    // Set again so that the status does not depend on the pen left by the mini icon's drawing.
    UImage::SetPenColor(port, text);
    UImage::DrawTextTruncated(port, font, &status, user->status.text, user->status.len, UImage::kTextMiddle);

    // 9: a selected row of an inactive list keeps its colours inside a frame.
    if ((state & (kUserRowSelected | kUserRowActive)) == kUserRowSelected) {
        // The frame starts right of the strip, which leaves an unread mark visible.
        const SRect frame = {g.stripRight, r.top, r.right, r.bottom};
        UImage::SetPenColor(port, UThemeDraw::GetThemeColor(kSelectionColour));
        if (!URect::IsEmpty(frame)) UImage::FrameRect(port, &frame, small ? kUserRowFrameSmall : kUserRowFrameLarge);
    }
}
