// Golden images from an independent path: the X server renders the same text with the original
// bitmap fonts our built-in fonts were converted from, and our glyph drawing must match it pixel for
// pixel. Needs an X display (the test script starts Xvfb); skipped without one.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool) must come after the test framework's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/UWire.h"
#include "graphics/UBuiltinFont.h"
#include "graphics/UImage.h"

namespace {

// Turns UTF-8 into the 16-bit characters XDrawString16 takes, high byte first. It handles
// sequences of one to three bytes and assumes they are whole, so the texts must be well formed and
// stay below U+10000.
std::vector<XChar2b> ToChar2b(const std::string& s) {
    std::vector<XChar2b> out;
    for (size_t i = 0; i < s.size();) {
        u8 b = u8(s[i]);
        u32 c, n;
        if (b < 0x80) c = b, n = 1;
        else if (b < 0xE0) c = b & 0x1F, n = 2;
        else c = b & 0x0F, n = 3;
        // Each further byte adds six bits: for E2 82 AC the value goes 0x2, 0x82, 0x20AC, stored
        // as the pair 0x20, 0xAC.
        for (u32 k = 1; k < n; ++k) c = (c << 6) | (u8(s[i + k]) & 0x3F);
        i += n;
        out.push_back({u8(c >> 8), u8(c)});
    }
    return out;
}

struct GoldenCase {
    const char* what;
    const u8* (*data)();
    u32 strikeIndex;
    const char* xlfd;    // the source face as the X server names it
    i32 pad;             // rows our strike adds above the source's ascent
    const char* text;
    SFontDesc font;      // the same strike as a font number for the port
};

// Literals break after some escapes because a hex escape takes in every hex digit that follows:
// "\x9C" "fine" would otherwise absorb the f. The pad of 1 belongs to the strike of 15 rows whose
// source face has 14.
const GoldenCase kCases[] = {
    {"Quillenta 15", UBuiltinFont::Quillenta, 0, "-misc-fixed-medium-r-normal--15-140-75-75-c-90-iso10646-1", 0,
     "H\xC3\xA9llo, w\xC3\xB6rld \xE2\x80\x94 \xE2\x80\x9C" "fine\xE2\x80\x9D\xE2\x80\xA6 \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 "
     "\xD0\x96\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C \xE2\x82\xAC\xE2\x9C\x93 gjpqy", 100},
    {"Brisket-lune 15", UBuiltinFont::BrisketLune, 0, "-misc-fixed-bold-r-normal--15-140-75-75-c-90-iso10646-1", 0,
     "Bold \xC3\x9C" "ber \xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x80\x93 \xE2\x80\x98" "ok\xE2\x80\x99 \xE2\x82\xAC \xCF\x80 gjpqy", 101},
    {"Hollow Tide 12", UBuiltinFont::HollowTide, 0, "-misc-fixed-medium-r-semicondensed--12-110-75-75-c-60-iso10646-1", 0,
     "Small \xC4\x8C" "e\xC5\xA1tina \xE2\x80\x94 \xE2\x80\x9Equote\xE2\x80\x9C \xE2\x80\xB0 \xE2\x9C\x93 gjpqy", 6},
    {"Hollow Tide 15", UBuiltinFont::HollowTide, 1, "-misc-fixed-medium-r-normal--14-130-75-75-c-70-iso10646-1", 1,
     "Medium \xC3\x85ngstr\xC3\xB6m \xE2\x80\xA6 \xE2\x80\xA0\xE2\x80\xA1 \xE2\x82\xAC \xE2\x89\xA4 gjpqy", 5},
    {"Vermoli 12", UBuiltinFont::Vermoli, 0, "-schumacher-clean-medium-r-normal--12-120-75-75-c-60-iso10646-1", 0,
     "Clean \xC5\x92uvre \xC3\xA7\xC3\xA0 \xE2\x80\x94 \xE2\x80\x9C" "a\xE2\x80\x9D \xE2\x84\xA2 \xE2\x88\x9E gjpqy", 104},
};

TEST(BuiltinFontX11, MatchesTheXServersRenderingOfTheSourceFonts) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) GTEST_SKIP() << "no X display";
    Display* dpy = XOpenDisplay(name);
    if (!dpy) GTEST_SKIP() << "cannot open the X display";
    int screen = DefaultScreen(dpy);
    for (const GoldenCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const u8* data = c.data();
        // The face record behind the header holds the offset of the strike table at byte 12, and
        // the strikes follow one another at a fixed size.
        u32 strike = UWire::GetU32(data + UBuiltinFont::kHeaderSize + 12) + c.strikeIndex * UBuiltinFont::kStrikeSize;
        std::string text = c.text;
        u32 width = UBuiltinFont::MeasureText(data, strike, reinterpret_cast<const u8*>(text.data()), u32(text.size()));
        // The margins, 3 columns left and 5 right, 1 row above and 3 below, let ink outside the
        // text's own area show up as a mismatch.
        const int w = int(width) + 8, h = int(UBuiltinFont::GetLineHeight(data, strike)) + 4;
        const int x0 = 3, top = 1;

        XFontStruct* font = XLoadQueryFont(dpy, c.xlfd);
        ASSERT_NE(font, nullptr) << c.xlfd;
        Pixmap pixmap = XCreatePixmap(dpy, RootWindow(dpy, screen), unsigned(w), unsigned(h), unsigned(DefaultDepth(dpy, screen)));
        GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
        XSetForeground(dpy, gc, WhitePixel(dpy, screen));
        // A new pixmap has undefined contents, so it is painted white before the text goes on in
        // black.
        XFillRectangle(dpy, pixmap, gc, 0, 0, unsigned(w), unsigned(h));
        XSetForeground(dpy, gc, BlackPixel(dpy, screen));
        XSetFont(dpy, gc, font->fid);
        std::vector<XChar2b> chars = ToChar2b(text);
        // X places text by its baseline and our drawing by the top of the line, so the ascent and
        // the rows of padding are added here.
        XDrawString16(dpy, pixmap, gc, x0, top + c.pad + font->ascent, chars.data(), int(chars.size()));
        XImage* image = XGetImage(dpy, pixmap, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);

        // A nonzero background lets the ink, which is 0, be told from untouched pixels.
        std::vector<u32> ours(size_t(w * h), 0xFFFFFF00u);
        SPixmap target{w, h, 32, u32(w * 4), 0, 0, reinterpret_cast<u8*>(ours.data()), nullptr};
        UBuiltinFont::DrawText(data, strike, &target, {x0, top}, nullptr, reinterpret_cast<const u8*>(text.data()),
                               u32(text.size()), 0u);
        u32 inkPixels = 0, mismatches = 0;
        std::string firstMismatch;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                bool theirs = XGetPixel(image, x, y) != WhitePixel(dpy, screen);
                bool mine = ours[size_t(y * w + x)] == 0;
                inkPixels += mine;
                if (theirs != mine && mismatches++ == 0) firstMismatch = std::to_string(x) + "," + std::to_string(y);
            }
        // Two blank images would match as well, so a minimum of ink is required.
        EXPECT_GT(inkPixels, 100u);
        EXPECT_EQ(mismatches, 0u) << "first at " << firstMismatch;

        // The same line through an image port with an origin and a clip: the X server's pixels
        // inside the clip, the background outside it.
        SImagePort* port = UImage::New(w, h);
        UImage::FillAll(port, UColor::kWhite);
        UImage::SetPenColor(port, UColor::kBlack);
        const SRect clip{w / 4, 3, w - w / 4, h - 2};
        // The clip goes in before the origin moves, so it is in image coordinates, as the inside
        // test below assumes.
        UImage::SetClip(port, &clip);
        UImage::SetOrigin(port, -5, 2);
        // With origin (-5, 2) a port point maps to an image point by subtracting 5 from x and
        // adding 2 to y: the box's corner (8, -1) lands at (3, 1), where the first drawing began.
        // The text is not cut at the box's right edge.
        const SRect box{x0 + 5, top - 2, x0 + 5 + 10, top - 2 + 10};   // narrower than the text
        UImage::DrawText(port, c.font, &box, reinterpret_cast<const u8*>(text.data()), u32(text.size()), 0);
        u32 portMismatches = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                bool theirs = inside && XGetPixel(image, x, y) != WhitePixel(dpy, screen);
                bool mine = UImage::GetPixel(port, x + 5, y - 2) == UColor::kBlack;
                portMismatches += theirs != mine;
            }
        EXPECT_EQ(portMismatches, 0u);
        UImage::Dispose(&port);
        // The image is needed by both comparisons, so it goes only now; the display closes last
        // because the other X resources are freed through it.
        XDestroyImage(image);
        XFreeGC(dpy, gc);
        XFreePixmap(dpy, pixmap);
        XFreeFont(dpy, font);
    }
    XCloseDisplay(dpy);
}

}  // namespace
