// Text on image ports. Each case is checked against a reference drawn by the glyph renderer alone
// at hand-computed buffer positions, so placement, alignment, truncation, wrapping and clipping are
// checked independently of how the port operations compute them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/UError.h"
#include "graphics/UFontDesc.h"
#include "graphics/UImage.h"
#include "ErrorCode.h"

namespace {
using UColor::Make;

constexpr SColor kBg = Make(250, 240, 230);
constexpr SColor kPen = Make(20, 40, 60);
constexpr SFontDesc kQuillenta = 100;   // 15 strike, line height 16, 9 pixels a character
const std::string kEll = "\xE2\x80\xA6";

const u8* B(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }
u32 L(const std::string& s) { return u32(s.size()); }
i32 Width(SFontDesc f, const std::string& s) { return i32(UFontDesc::MeasureText(f, B(s), L(s))); }

// A port filled with the background that frees itself.
struct Port {
    SImagePort* p;
    Port(i32 w, i32 h) : p(UImage::New(w, h)) {
        UImage::FillAll(p, kBg);
        UImage::SetPenColor(p, kPen);
    }
    ~Port() { UImage::Dispose(&p); }
    operator SImagePort*() const { return p; }
    u32 At(i32 x, i32 y) const {
        u32 v;
        std::memcpy(&v, p->pixmap.pixels + size_t(y) * p->pixmap.rowBytes + 4 * size_t(x), 4);
        return v;
    }
};

// The reference: pieces of text drawn straight into a plain 32-bit buffer at buffer positions.
struct Piece {
    i32 x, y;
    std::string text;
};
struct Reference {
    i32 w, h;
    std::vector<u32> px;
    Reference(i32 width, i32 height) : w(width), h(height), px(size_t(width * height), kBg) {}
    void Draw(SFontDesc font, const std::vector<Piece>& pieces, const SRect* clip = nullptr, SColor ink = kPen) {
        SPixmap pm{w, h, 32, u32(w * 4), 0, 0, reinterpret_cast<u8*>(px.data()), nullptr};
        u32 strike = 0;
        const u8* data = UFontDesc::GetFontData(font, &strike);
        for (const Piece& p : pieces) UBuiltinFont::DrawText(data, strike, &pm, {p.x, p.y}, clip, B(p.text), L(p.text), ink);
    }
};

// Where the port differs from the reference, or "" when it does not.
std::string Diff(const Port& port, const Reference& ref, i32 dx = 0, i32 dy = 0) {
    u32 ink = 0;
    for (i32 y = 0; y < port.p->pixmap.height; ++y)
        for (i32 x = 0; x < port.p->pixmap.width; ++x) {
            u32 want = ref.px[size_t((y + dy) * ref.w + x + dx)];
            ink += want != kBg;
            if (port.At(x, y) != want) return "first difference at " + std::to_string(x) + "," + std::to_string(y);
        }
    return ink ? "" : "the reference has no ink";
}
std::string Blank(const Port& port) {
    for (i32 y = 0; y < port.p->pixmap.height; ++y)
        for (i32 x = 0; x < port.p->pixmap.width; ++x)
            if (port.At(x, y) != kBg) return "drawn at " + std::to_string(x) + "," + std::to_string(y);
    return "";
}

}  // namespace

TEST(ImageText, MetricsThisFileCountsOn) {
    EXPECT_EQ(Width(kQuillenta, "a"), 9);
    EXPECT_EQ(Width(kQuillenta, kEll), 9);
    EXPECT_EQ(Width(kQuillenta, "\xC3\xA9"), 9);
    EXPECT_EQ(UFontDesc::GetLineHeight(kQuillenta), 16u);
    EXPECT_EQ(UFontDesc::GetTextHeight(kQuillenta), 15u);
}

TEST(ImageText, SingleLinePlacement) {
    const std::string text = "Hi \xC3\xA9t\xC3\xA9";   // 6 characters, 54 pixels
    const SRect r{10, 4, 110, 44};                      // 100 x 40
    struct Case {
        u32 flags;
        i32 x, y;   // local
    } cases[] = {
        {0, 10, 4},
        {4, 110 - 54, 4},
        {16, (120 - 54) / 2, 4},
        {4 | 16, 110 - 54, 4},   // right is tested first
        {8, 10, 44 - 15},
        {32, 10, (48 - 15) / 2},
        {8 | 32, 10, 44 - 15},   // bottom is tested first
        {16 | 32, (120 - 54) / 2, (48 - 15) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Port port(140, 60);
        UImage::SetOrigin(port, 7, -3);
        UImage::DrawText(port, kQuillenta, &r, B(text), L(text), c.flags);
        Reference ref(140, 60);
        ref.Draw(kQuillenta, {{c.x + 7, c.y - 3, text}});
        EXPECT_EQ(Diff(port, ref), "");
    }
}

TEST(ImageText, SingleLineIsCutByTheClipOnly) {
    const std::string text = "Wider than its box";
    // Left-aligned text runs past the rectangle's right edge; only the clip stops it.
    {
        Port port(200, 20);
        SRect r{2, 0, 20, 16};
        UImage::DrawText(port, kQuillenta, &r, B(text), L(text), 0);
        Reference ref(200, 20);
        ref.Draw(kQuillenta, {{2, 0, text}});
        EXPECT_EQ(Diff(port, ref), "");
    }
    // A clip set before an origin change stays at its buffer pixels.
    {
        Port port(200, 20);
        SRect clip{30, 3, 75, 11};
        UImage::SetClip(port, &clip);
        UImage::SetOrigin(port, 5, 1);
        SRect r{0, 0, 200, 16};
        UImage::DrawText(port, kQuillenta, &r, B(text), L(text), 0);
        Reference ref(200, 20);
        ref.Draw(kQuillenta, {{5, 1, text}}, &clip);
        EXPECT_EQ(Diff(port, ref), "");
    }
    // An origin that puts the text above and left of the buffer: only the part inside is drawn,
    // starting at the right column and row of each glyph.
    for (i32 dx : {1, 4, 9, 13}) {
        for (i32 dy : {0, 2, 7}) {
            SCOPED_TRACE(std::to_string(dx) + "," + std::to_string(dy));
            Port port(60, 12);
            UImage::SetOrigin(port, -dx, -dy);
            SRect r{0, 0, 100, 20};
            UImage::DrawText(port, kQuillenta, &r, B(text), L(text), 0);
            Reference ref(60 + dx, 12 + dy);
            ref.Draw(kQuillenta, {{0, 0, text}});
            EXPECT_EQ(Diff(port, ref, dx, dy), "");
        }
    }
    // Nothing for an empty rectangle, no rectangle, no text, or an empty clip.
    Port port(60, 20);
    SRect flat{0, 5, 60, 5}, thin{9, 0, 9, 20}, whole{0, 0, 60, 20};
    UImage::DrawText(port, kQuillenta, &flat, B(text), L(text), 0);
    UImage::DrawText(port, kQuillenta, &thin, B(text), L(text), 0);
    UImage::DrawText(port, kQuillenta, nullptr, B(text), L(text), 0);
    UImage::DrawText(port, kQuillenta, &whole, B(text), 0, 0);
    SRect off{100, 0, 120, 20};
    UImage::SetClip(port, &off);
    UImage::DrawText(port, kQuillenta, &whole, B(text), L(text), 0);
    EXPECT_EQ(Blank(port), "");
    EXPECT_EQ(ErrorCodeOf([] { UImage::DrawText(nullptr, kQuillenta, nullptr, nullptr, 0, 0); }), ErrCode::InvalidObject);
}

TEST(ImageText, PenFollowsTheBlendingRule) {
    const std::string text = "Mix";
    SRect r{0, 0, 40, 16};
    Reference shape(40, 16);
    shape.Draw(kQuillenta, {{0, 0, text}});
    // Half transparent: each channel c + (old - c) * 128 / 255, the old A byte kept.
    Port port(40, 16);
    UPixmap::FillAll(&port.p->pixmap, Make(255, 255, 255, 9));   // stored, not blended
    UImage::SetPenColor(port, Make(255, 0, 0, 128));
    UImage::DrawText(port, kQuillenta, &r, B(text), L(text), 0);
    u32 ink = 0;
    for (i32 y = 0; y < 16; ++y)
        for (i32 x = 0; x < 40; ++x) {
            bool inked = shape.px[size_t(y * 40 + x)] != kBg;
            ink += inked;
            ASSERT_EQ(port.At(x, y), inked ? Make(255, 128, 128, 9) : Make(255, 255, 255, 9)) << x << "," << y;
        }
    EXPECT_GT(ink, 20u);
    // Invisible: nothing changes.
    Port none(40, 16);
    UImage::SetPenColor(none, Make(0, 0, 0, 255));
    UImage::DrawText(none, kQuillenta, &r, B(text), L(text), 0);
    EXPECT_EQ(Blank(none), "");
}

TEST(ImageText, TruncatedText) {
    const std::string e = "\xC3\xA9";   // two bytes, one character
    struct Case {
        const char* what;
        std::string text;
        i32 width;
        u32 flags;
        std::string shown;   // what must appear at the aligned position; empty: nothing at all
    } cases[] = {
        {"fits whole: no ellipsis", "abcde", 45, 0, "abcde"},
        {"fits whole, right aligned", "abc", 50, 4, "abc"},
        {"cut until the ellipsis fits", "abcdefghij", 50, 0, "abcd" + kEll},
        {"room for exactly one more", "abcdefghij", 54, 0, "abcde" + kEll},
        {"only the ellipsis fits", "abcdefghij", 9, 0, kEll},
        {"only the ellipsis, with spare room", "abcdefghij", 17, 0, kEll},
        {"not even the ellipsis fits", "abcdefghij", 8, 0, ""},
        {"cut before a whole two-byte character", "a" + e + e + e + e, 36, 0, "a" + e + e + kEll},
        {"a three-byte character kept whole", "\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94", 27, 0,
         "\xE2\x80\x94\xE2\x80\x94" + kEll},
        {"right aligned by the cut width", "abcdefghij", 50, 4, "abcd" + kEll},
        {"centred by the cut width", "abcdefghij", 51, 16, "abcd" + kEll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Port port(120, 40);
        UImage::SetOrigin(port, 3, 2);
        SRect r{5, 4, 5 + c.width, 34};
        UImage::DrawTextTruncated(port, kQuillenta, &r, B(c.text), L(c.text), c.flags | 32);
        if (c.shown.empty()) {
            EXPECT_EQ(Blank(port), "");
            continue;
        }
        i32 w = Width(kQuillenta, c.shown);
        i32 x = c.flags & 4 ? r.right - w : c.flags & 16 ? (r.left + r.right - w) / 2 : r.left;
        Reference ref(120, 40);
        ref.Draw(kQuillenta, {{x + 3, (4 + 34 - 15) / 2 + 2, c.shown}});
        EXPECT_EQ(Diff(port, ref), "");
    }
}

TEST(ImageText, WrappedTextHeight) {
    const SRect r{0, 0, 36, 100};   // four characters a line
    struct Case {
        std::string text;
        u32 lines;
    } cases[] = {
        {"aaa bbb ccc", 3},
        {"abc", 1},
        {"abcdefghij", 3},           // no break: cut where the width ends
        {"ab\ncd\n\nef", 4},         // every line feed ends a line
        {"a/bc/defgh", 4},           // a slash is a break too: "a/" "bc/" "defg" "h"
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UImage::GetWrappedTextHeight(kQuillenta, &r, B(c.text), L(c.text)), c.lines * 16);
    }
    // Narrower than one character: one character a line, never half of one.
    const SRect narrow{0, 0, 3, 10};
    EXPECT_EQ(UImage::GetWrappedTextHeight(kQuillenta, &narrow, B("\xC3\xA9\xC3\xA9"), 4), 32u);
    const SFontDesc small = 6;   // Hollow Tide 12: 6 pixels a character, line height 13
    const SRect r2{0, 0, 24, 100};
    EXPECT_EQ(UImage::GetWrappedTextHeight(small, &r2, B("aaa bbb"), 7), 13u * 2);
    const SRect empty{5, 0, 5, 10};
    EXPECT_EQ(UImage::GetWrappedTextHeight(kQuillenta, &empty, B("abc"), 3), 0u);
    EXPECT_EQ(UImage::GetWrappedTextHeight(kQuillenta, nullptr, B("abc"), 3), 0u);
    EXPECT_EQ(UImage::GetWrappedTextHeight(kQuillenta, &r, B("abc"), 0), 0u);
}

TEST(ImageText, WrappedTextDrawing) {
    const std::string text = "one two three four";   // lines "one two " "three " "four" in 72 pixels
    const std::vector<std::string> lines = {"one two ", "three ", "four"};
    struct Case {
        u32 flags;
        SRect clip;   // buffer coordinates
    } cases[] = {
        {0, {0, 0, 120, 90}},
        {4, {0, 0, 120, 90}},
        {16, {0, 0, 120, 90}},
        {32, {0, 0, 120, 90}},
        {8, {0, 0, 120, 90}},
        {8 | 32, {0, 0, 120, 90}},    // centre is tested first here
        {0, {0, 30, 120, 40}},        // a band across the second line only
        {4 | 8, {20, 0, 60, 90}},
    };
    const i32 ox = 4, oy = 6;
    const SRect r{2, 3, 74, 80};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Port port(120, 90);
        UImage::SetClip(port, &c.clip);
        UImage::SetOrigin(port, ox, oy);
        UImage::DrawWrappedText(port, kQuillenta, &r, B(text), L(text), c.flags);
        i32 top = r.top + oy;
        const i32 h = 48;
        if (c.flags & 32) top += (r.bottom - r.top - h) / 2;
        else if (c.flags & 8) top = r.bottom + oy - h;
        std::vector<Piece> pieces;
        for (size_t i = 0; i < lines.size(); ++i) {
            i32 w = Width(kQuillenta, lines[i]);
            i32 x = c.flags & 4 ? r.right - w : c.flags & 16 ? (r.left + r.right - w) / 2 : r.left;
            pieces.push_back({x + ox, top + i32(i) * 16, lines[i]});
        }
        Reference ref(120, 90);
        ref.Draw(kQuillenta, pieces, &c.clip);
        EXPECT_EQ(Diff(port, ref), "");
    }
    // Nothing when the rectangle lies outside the clip, or is empty.
    Port port(120, 90);
    SRect below{0, 90, 72, 200}, under{0, 82, 72, 200}, shorter{0, 0, 120, 80}, empty{0, 0, 0, 50};
    UImage::DrawWrappedText(port, kQuillenta, &below, B(text), L(text), 0);
    UImage::SetClip(port, &shorter);
    UImage::DrawWrappedText(port, kQuillenta, &under, B(text), L(text), 0);
    UImage::DrawWrappedText(port, kQuillenta, &empty, B(text), L(text), 0);
    EXPECT_EQ(Blank(port), "");
}

TEST(ImageText, BrokenLines) {
    // Three lines as the text editor keeps them; the last entry is where the last line ends.
    const std::string text = "first line\nsecond\nthe third";
    const std::vector<u32> starts = {0, 11, 18, 27};
    const std::vector<std::string> lines = {"first line\n", "second\n", "the third"};
    const i32 ox = 3, oy = 5;
    const SRect r{1, 2, 121, 60};
    auto lineX = [&](u32 alignment, size_t i) {
        i32 w = Width(kQuillenta, lines[i]);
        return (alignment == 4 ? r.right - w : alignment == 16 ? (r.left + r.right - w) / 2 : r.left) + ox;
    };
    struct Case {
        const char* what;
        u32 start, count, alignment;
        SRect clip;   // buffer coordinates
        std::vector<std::pair<size_t, std::pair<u32, u32>>> drawn;   // line, [from, to) within it
    } cases[] = {
        {"all of it", 0, 27, 0, {0, 0, 140, 70}, {{0, {0, 11}}, {1, {0, 7}}, {2, {0, 9}}}},
        {"count past the end saturates", 0, 0xFFFFFFFFu, 16, {0, 0, 140, 70}, {{0, {0, 11}}, {1, {0, 7}}, {2, {0, 9}}}},
        {"inside one line", 2, 5, 0, {0, 0, 140, 70}, {{0, {2, 7}}}},
        {"across lines, right aligned", 6, 9, 4, {0, 0, 140, 70}, {{0, {6, 11}}, {1, {0, 4}}}},
        {"from the middle of the second line", 13, 100, 16, {0, 0, 140, 70}, {{1, {2, 7}}, {2, {0, 9}}}},
        {"ends at a line start", 0, 11, 0, {0, 0, 140, 70}, {{0, {0, 11}}}},
        {"first line hidden by the clip", 3, 20, 0, {0, 26, 140, 70}, {{1, {0, 7}}, {2, {0, 5}}}},
        {"last line hidden: the one before is drawn whole", 3, 20, 0, {0, 0, 140, 37}, {{0, {3, 11}}, {1, {0, 7}}}},
        {"a band inside the second line", 0, 27, 0, {0, 25, 140, 30}, {{1, {0, 7}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Port port(140, 70);
        UImage::SetClip(port, &c.clip);
        UImage::SetOrigin(port, ox, oy);
        UImage::DrawTextLines(port, kQuillenta, &r, B(text), L(text), starts.data(), 3, c.start, c.count, c.alignment);
        std::vector<Piece> pieces;
        for (const auto& [line, range] : c.drawn) {
            const std::string& whole = lines[line];
            pieces.push_back({lineX(c.alignment, line) + Width(kQuillenta, whole.substr(0, range.first)),
                              r.top + oy + i32(line) * 16, whole.substr(range.first, range.second - range.first)});
        }
        Reference ref(140, 70);
        ref.Draw(kQuillenta, pieces, &c.clip);
        EXPECT_EQ(Diff(port, ref), "");
    }
    // Nothing: no port, start at the end, no bytes, no lines, a clip below the text, a table whose
    // offsets run past the text (kept inside it).
    UImage::DrawTextLines(nullptr, kQuillenta, &r, B(text), L(text), starts.data(), 3, 0, 27, 0);
    Port port(140, 70);
    UImage::DrawTextLines(port, kQuillenta, &r, B(text), L(text), starts.data(), 3, 27, 5, 0);
    UImage::DrawTextLines(port, kQuillenta, &r, B(text), L(text), starts.data(), 3, 0, 0, 0);
    UImage::DrawTextLines(port, kQuillenta, &r, B(text), L(text), starts.data(), 0, 0, 27, 0);
    SRect low{0, 60, 140, 70};
    UImage::SetClip(port, &low);
    UImage::DrawTextLines(port, kQuillenta, &r, B(text), L(text), starts.data(), 3, 0, 27, 0);
    EXPECT_EQ(Blank(port), "");
    const std::vector<u32> wild = {0, 5000, 9, 0xFFFFFFFFu};
    UImage::ResetClip(port);
    UImage::DrawTextLines(port, kQuillenta, &r, B(text), L(text), wild.data(), 3, 0, 27, 0);
}
