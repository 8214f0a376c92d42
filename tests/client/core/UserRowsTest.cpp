// A user's row on real pixels, read back from our own buffer: the strip, icon, gradient and text
// geometry with large and small icons, the selection's colours and frames, the unread strip, the
// mini icon tinted with the text colour, and the half-size icon's averages.
#include "client/core/UserRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "UserWire.h"
#include "client/core/Users.h"
#include "client/core/UserIcons.h"
#include "core/UString.h"
#include "graphics/UColor.h"
#include "graphics/UFontDesc.h"
#include "graphics/UImage.h"
#include "graphics/UPixmap.h"
#include "graphics/appearance/UThemeDraw.h"

namespace {

// Draws user rows straight into an off-screen image and checks the result pixel by pixel. The
// drawing cases pair a User, which owns one record, with a Port, which owns the image and starts
// out filled with kOutside. The text, background, strip and icon colours all differ, so the colour
// of a pixel tells which part of the row painted it. Positions after the name are computed from
// its measured width, so they follow the font in use. The last case checks the measured row width
// and needs no image.
constexpr SColor kOutside = UColor::Make(1, 2, 3);
constexpr SColor kText = UColor::Make(0x12, 0x34, 0x56);
constexpr SColor kBack = UColor::Make(250, 240, 200);
constexpr SColor kStrip = UColor::Make(0, 120, 0);
constexpr SColor kIcon = UColor::Make(200, 10, 10);
constexpr i32 kWidth = 600, kHeight = 40;
// The row is 32 pixels high in an image of 40, which leaves 8 lines below it to show drawing that
// spills over.
const SRect kRow = {0, 0, kWidth, 32};

SColor Theme(u32 n) { return UThemeDraw::GetThemeColor(n); }

struct Port {
    SImagePort* port = UImage::New(kWidth, kHeight);
    Port() { UImage::FillAll(port, kOutside); }
    ~Port() { UImage::Dispose(&port); }
    // Alpha is cleared before the comparison, so an expected colour must have alpha 0 to match.
    SColor At(i32 x, i32 y) const { return UColor::WithAlpha(UImage::GetPixel(port, x, y), 0); }
    // The box of the pixels of one colour inside r; empty when none.
    SRect Ink(const SRect& r, SColor color) const {
        // The box starts inside out, left at r.right and right at r.left, so the first match sets
        // all four sides and no match leaves it empty for URect::IsEmpty. The colour must match
        // exactly, so blended pixels at the edge of a glyph don't count.
        SRect box = {r.right, r.bottom, r.left, r.top};
        for (i32 y = r.top; y < r.bottom; ++y)
            for (i32 x = r.left; x < r.right; ++x)
                if (At(x, y) == color)
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                           std::max(box.bottom, y + 1)};
        return box;
    }
    bool All(const SRect& r, SColor color) const { return Count(r, color) == u32((r.right - r.left) * (r.bottom - r.top)); }
    u32 Count(const SRect& r, SColor color) const {
        u32 n = 0;
        for (i32 y = r.top; y < r.bottom; ++y)
            for (i32 x = r.left; x < r.right; ++x) n += At(x, y) == color;
        return n;
    }
};

// A user whose fields the cases set.
struct User {
    SUserRecord* user = NewUserRecord();
    explicit User(const char* name = "Alice", const char* status = "at lunch") {
        user->textColour = kText;
        user->backColour = kBack;
        user->stripColour = kStrip;
        // 63 and 127 bytes are also the most that ParseUserRecord keeps of a name and a status, as
        // UsersTest.cpp checks.
        UString::FromCString(&user->name, name, 63);
        UString::FromCString(&user->status, status, 127);
        const std::vector<u8> icon = ZqwUserTest::OneColourIcon(200, 10, 10);
        EXPECT_TRUE(DecodeUserIcon(&user->icon, icon.data(), u32(icon.size())));
    }
    ~User() { ReleaseUserRecord(&user); }
    i32 NameWidth() const { return i32(UFontDesc::MeasureText(0, user->name.text, user->name.len)); }
};

TEST(UserRow, LargeAndSmallGeometry) {
    struct Case {
        bool small;
        i32 stripRight, iconX, iconY, iconSize, textLeft;
    };
    // In both sizes the icon starts 8 pixels after the strip and the text 6 after the icon: 8 + 8
    // = 16 and 16 + 32 + 6 = 54 when large, 6 + 8 = 14 and 14 + 16 + 6 = 36 when small.
    const Case cases[] = {{false, 8, 16, 0, 32, 54}, {true, 6, 14, 1, 16, 36}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.small ? "small" : "large");
        User u;
        Port p;
        DrawUserRow(u.user, p.port, &kRow, 0, 0, c.small, false);
        EXPECT_TRUE(p.All({0, 0, c.stripRight, 32}, kStrip));
        // The first column after the strip must already be background, otherwise a strip that is
        // too wide would pass the check above.
        EXPECT_EQ(p.At(c.stripRight, 16), kBack);
        EXPECT_TRUE(p.All({c.iconX, c.iconY, c.iconX + c.iconSize, c.iconY + c.iconSize}, kIcon));
        EXPECT_EQ(p.Ink(kRow, kIcon).left, c.iconX);
        EXPECT_EQ(p.Ink(kRow, kIcon).right, c.iconX + c.iconSize);
        // The name starts at the text's left, the status 40 pixels after the name.
        const SRect name = p.Ink({0, 0, c.textLeft + u.NameWidth(), 32}, kText);
        // A glyph need not put ink in its first column, hence the two pixels of slack.
        EXPECT_GE(name.left, c.textLeft);
        EXPECT_LE(name.left, c.textLeft + 2);
        const i32 x = c.textLeft + u.NameWidth();
        const SRect status = p.Ink({x + 40, 0, kWidth, 32}, kText);
        EXPECT_GE(status.left, x + 40);
        EXPECT_LE(status.left, x + 42);
        // Texts are centred vertically; nothing is drawn outside the row.
        EXPECT_LE(std::abs((name.top + name.bottom) - 32), 4);
        EXPECT_EQ(p.Count({0, 32, kWidth, kHeight}, kOutside), u32(kWidth * (kHeight - 32)));
    }
}

TEST(UserRow, GradientRunsFromTheBackgroundIntoTheTextColour) {
    // Empty texts keep glyphs in the text colour from covering the gradient that is sampled below.
    User u("", "");
    u.user->flags = UserFlag::Gradient;
    Port p;
    DrawUserRow(u.user, p.port, &kRow, 0, 0, false, false);
    EXPECT_EQ(p.At(10, 2), kBack);
    EXPECT_EQ(p.At(15, 2), kBack);   // the icon lies over 16 to 48
    // The gradient is sampled from the icon's right edge to the last column. Red falls from 250 to
    // 18 on the way, and the ends may be off by 2 for rounding.
    const SColor start = p.At(48, 2), end = p.At(kWidth - 1, 2);
    EXPECT_LE(std::abs(UColor::Red(start) - UColor::Red(kBack)), 2);
    EXPECT_LE(std::abs(UColor::Red(end) - UColor::Red(kText)), 2);
    EXPECT_LE(std::abs(UColor::Blue(end) - UColor::Blue(kText)), 2);
    const SColor middle = p.At(48 + (kWidth - 48) / 2, 2);
    EXPECT_GT(UColor::Red(middle), UColor::Red(kText));
    EXPECT_LT(UColor::Red(middle), UColor::Red(kBack));
}

TEST(UserRow, SelectionColoursAndFrames) {
    const SColor selection = Theme(17), selectedText = Theme(18);
    SColor mixed[1];
    const SColor icon[1] = {kIcon};
    // The expected icon colour comes from the same mixing function, so this case checks that the
    // icon is mixed with the selection, not the formula itself.
    UPixmap::MixColors(selection, icon, 1, mixed);
    {
        SCOPED_TRACE("selected in an active list");
        User u;
        Port p;
        DrawUserRow(u.user, p.port, &kRow, 0, kUserRowSelected | kUserRowActive, false, true);
        // The selection wins over the unread strip: showUnread is on here, yet the strip is
        // neither red nor black as in TheUnreadStrip.
        EXPECT_TRUE(p.All({0, 0, 8, 32}, selection));
        EXPECT_EQ(p.At(10, 2), selection);
        EXPECT_TRUE(p.All({16, 0, 48, 32}, mixed[0]));
        EXPECT_EQ(p.Count(kRow, kText), 0u);
        // How many pixels get the pure text colour depends on the font, so the test asks for a
        // handful and not an exact number.
        EXPECT_GT(p.Count({54, 0, kWidth, 32}, selectedText), 10u);
    }
    struct Case {
        bool small;
        i32 stripRight, frame;
    };
    for (const Case& c : {Case{false, 8, 3}, Case{true, 6, 2}}) {
        SCOPED_TRACE(c.small ? "selected, inactive, small" : "selected, inactive, large");
        User u;
        Port p;
        DrawUserRow(u.user, p.port, &kRow, 0, kUserRowSelected, c.small, false);
        // In an inactive list the strip keeps the user's colour, and the frame begins to the right
        // of it.
        EXPECT_TRUE(p.All({0, 0, c.stripRight, 32}, kStrip));
        // The user's colours inside a frame of the selection colour.
        EXPECT_TRUE(p.All({c.stripRight, 0, kWidth, c.frame}, selection));
        EXPECT_TRUE(p.All({kWidth - c.frame, 0, kWidth, 32}, selection));
        EXPECT_TRUE(p.All({c.stripRight, 32 - c.frame, kWidth, 32}, selection));
        EXPECT_EQ(p.At(c.stripRight + c.frame, c.frame), kBack);
        // This is the frame's left side, halfway down the row. For a large row column 8 is still
        // frame and column 11, which is 8 + 3, is background again.
        EXPECT_EQ(p.At(c.stripRight, 16), selection);
        EXPECT_EQ(p.At(c.stripRight + c.frame, 16), kBack);
    }
}

TEST(UserRow, TheUnreadStrip) {
    struct Case {
        bool showUnread;
        u8 unread;
        SColor strip;
    };
    // With showUnread off the user's own strip colour stays even though unread is 1. With it on,
    // unread chooses between red and black.
    const Case cases[] = {{false, 1, kStrip}, {true, 1, UColor::Make(255, 0, 0)}, {true, 0, UColor::kBlack}};
    for (const Case& c : cases) {
        User u;
        u.user->unread = c.unread;
        Port p;
        DrawUserRow(u.user, p.port, &kRow, 0, 0, false, c.showUnread);
        EXPECT_TRUE(p.All({0, 0, 8, 32}, c.strip));
    }
}

TEST(UserRow, TheMiniIconIsTintedWithTheTextColour) {
    struct Case {
        const char* what;
        const char* status;
        u8 mini;
        i32 from;   // from the name's end; 0: no mini icon
    };
    const Case cases[] = {
        {"no status, mini icon 0: none", "", 0, -1},
        {"a status, mini icon 0: 10 pixels after the name", "here", 0, 10},
        {"mini icon 1 without a status", "", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        User u("Bo", c.status);
        u.user->miniIcon = c.mini;
        Port p;
        DrawUserRow(u.user, p.port, &kRow, 0, 0, false, false);
        const i32 x = 54 + u.NameWidth();
        // The search ends at x + 40, where a status text would begin, so its letters in the same
        // colour can't pass for icon ink.
        const SRect ink = p.Ink({x, 0, x + 40, 32}, kText);
        // A negative from marks the case without an icon, while 0 is a real offset: the box then
        // starts right at the end of the name.
        if (c.from < 0) {
            EXPECT_TRUE(URect::IsEmpty(ink));
            continue;
        }
        ASSERT_FALSE(URect::IsEmpty(ink));
        // Inside its box of 40 (or 30) pixels, about its middle.
        const i32 boxLeft = x + c.from;
        EXPECT_GE(ink.left, boxLeft + 4);
        EXPECT_LE(ink.right, x + 40 - 4);
        EXPECT_GE(ink.top, 4);
        EXPECT_LE(ink.bottom, 28);
    }
}

TEST(UserRow, SmallIconAveragesEachBlock) {
    SColor colours[256] = {};
    colours[0] = UColor::Make(0, 0, 0);
    colours[1] = UColor::Make(200, 100, 40);
    colours[2] = UColor::Make(100, 0, 20);
    colours[15] = UColor::kWhite;   // past the count: never read
    u8 pixels[1024] = {};
    // Row 0: 0 1 0 1 ...; row 1: 2 2 2 2 ...; value 15 (past the palette) in the second column pair.
    for (u32 x = 0; x < 32; ++x) {
        const u8 top = x == 2 ? 15 : u8(x & 1);
        const u8 v = 2;
        // Two pixels share a byte with the left one in the high four bits, and a line takes 16
        // bytes, so 16 + x / 2 lies in row 1.
        pixels[x / 2] |= x & 1 ? top : u8(top << 4);
        pixels[16 + x / 2] |= x & 1 ? v : u8(v << 4);
    }
    const SPixmap icon = {32, 32, 4, 16, 3, 0, pixels, colours};
    Port p;
    const SPoint at = {5, 3};
    DrawSmallUserIcon(p.port, &at, &icon);
    // Each target pixel is the mean of a 2 x 2 block, here the values 0 and 1 over 2 and 2.
    EXPECT_EQ(p.At(5, 3), UColor::Make((0 + 200 + 100 + 100) / 4, (0 + 100 + 0 + 0) / 4, (0 + 40 + 20 + 20) / 4));
    EXPECT_EQ(p.At(6, 3), UColor::Make(100, 25, 20));   // 15 reads black, as 0 does
    EXPECT_EQ(p.At(20, 3), UColor::Make(100, 25, 20));
    EXPECT_EQ(p.At(21, 3), kOutside);
    EXPECT_EQ(p.At(5, 19), kOutside);
    // Rows 2 and 3 of the icon hold index 0, which is painted as black and not left transparent.
    EXPECT_EQ(p.At(5, 4), UColor::Make(0, 0, 0));
    // Anything but a 32 x 32 icon of 4 or 8 bits draws nothing.
    const SPixmap wrong = {16, 16, 4, 8, 3, 0, pixels, colours};
    Port q;
    DrawSmallUserIcon(q.port, &at, &wrong);
    EXPECT_EQ(q.Count({0, 0, kWidth, kHeight}, kOutside), u32(kWidth * kHeight));
}

TEST(UserRow, WidthOfARow) {
    User u("Alice", "at lunch");
    const u32 name = UFontDesc::MeasureText(0, u.user->name.text, u.user->name.len);
    const u32 status = UFontDesc::MeasureText(0, u.user->status.text, u.user->status.len);
    // The width leaves room after the drawn text. A large row's status ends at 54 + name + 40 +
    // status, which is 22 pixels less than this; for a small row the spare room is 24.
    EXPECT_EQ(MeasureUserRowWidth(u.user, 0, false), name + 100 + status + 16);
    EXPECT_EQ(MeasureUserRowWidth(u.user, 0, true), name + 100 + status);
}

}  // namespace
