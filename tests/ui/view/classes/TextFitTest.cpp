// Text that does not fit its control: labels, buttons, pop-up buttons and icon buttons cut it on a
// character and end it with an ellipsis, clear of their frame. One table of (class, text, width):
// the drawing equals that of the same control showing the expected cut text (the longest run of
// whole characters that fits with the ellipsis), and the frame's padding holds no ink.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/UFontDesc.h"
#include "graphics/UImage.h"
#include "ui/menus/UMenu.h"
#include "ui/view/ViewTestSupport.h"
#include "ui/view/classes/UButtonView.h"
#include "ui/view/classes/UIconButtonView.h"
#include "ui/view/classes/UIconPopupMenuButtonView.h"
#include "ui/view/classes/ULabelView.h"
#include "ui/view/classes/UPopupMenuButtonView.h"
#include "ui/view/classes/UStaticLabelView.h"

namespace {

using ZqwViewTest::Host;

constexpr u8 kEllipsis[] = {0xE2, 0x80, 0xA6};

enum Kind { kButton, kPopupButton, kIconButton, kIconPopupButton, kLabel, kStaticLabel };

struct Row {
    Kind kind;
    const char* text;
    i32 width;
    i32 left, right;   // the text area's insets from the control's edges
};

// The pop-up button leaves room for its divider and arrow; icon buttons are drawn without an icon.
constexpr Row kRows[] = {
    {kButton, "Don't Save All", 100, 4, 4},
    {kButton, "New Folder...", 90, 4, 4},
    {kButton, "Grüße aus Köln", 70, 4, 4},
    {kPopupButton, "Quarterly report.txt", 120, 8, 23},
    {kIconButton, "Actions", 56, 4, 4},
    {kIconPopupButton, "Actions", 56, 4, 4},
    {kLabel, "A caption much wider than its label", 150, 0, 0},
    {kStaticLabel, "Éléphants énormes", 100, 0, 0},
};

SPString Title(const std::string& s) {
    SPString t = {};
    t.len = u8(s.size());
    std::memcpy(t.text, s.data(), t.len);
    return t;
}

// The control of the row showing the text, drawn alone into a port of its size.
std::vector<u32> Draw(const Row& row, const std::string& text) {
    Host host;
    const i32 h = row.kind == kLabel || row.kind == kStaticLabel ? 18 : 24;
    const SRect r = {0, 0, row.width, h};
    const SPString title = Title(text);
    SView* v = nullptr;
    switch (row.kind) {
    case kButton: v = UView::NewButton(host.view(), &r, kViewOptVisible, 1, &title, 0); break;
    case kPopupButton:
        v = UView::NewPopupMenuButton(host.view(), &r, kViewOptVisible, 1, kMenuCommands);
        UView::SetText(v, title.text, title.len);
        break;
    case kIconButton: v = UView::NewIconButton(host.view(), &r, kViewOptVisible, 1, &title, 0, 0, 0); break;
    case kIconPopupButton: v = UView::NewIconPopupMenuButton(host.view(), &r, kViewOptVisible, 1, &title, 0, 0, 0); break;
    case kLabel: v = UView::NewLabel(host.view(), &r, kViewOptVisible, &title, 0); break;
    case kStaticLabel: v = UView::NewStaticLabel(host.view(), &r, kViewOptVisible, &title, 0); break;
    }
    SImagePort* port = UImage::New(row.width, h);
    UImage::FillRectColor(port, &r, UColor::Make(10, 20, 30));
    UView::Draw(v, port, &r, 0);
    std::vector<u32> pixels(size_t(row.width) * size_t(h));
    for (i32 y = 0; y < h; ++y)
        std::memcpy(&pixels[size_t(y) * size_t(row.width)], port->pixmap.pixels + size_t(y) * port->pixmap.rowBytes,
                    size_t(row.width) * 4);
    UImage::Dispose(&port);
    UView::DisposeView(&v);
    return pixels;
}

// The longest run of whole characters that fits the area with the ellipsis after it.
std::string Expected(const Row& row) {
    const std::string ellipsis(reinterpret_cast<const char*>(kEllipsis), sizeof kEllipsis);
    const i64 avail = row.width - row.left - row.right;
    const std::string text = row.text;
    std::string best;
    for (size_t n = 0; n <= text.size(); ++n) {
        if (n < text.size() && (u8(text[n]) & 0xC0) == 0x80) continue;   // inside a character
        const std::string cut = text.substr(0, n) + ellipsis;
        if (i64(UFontDesc::MeasureText(0, reinterpret_cast<const u8*>(cut.data()), u32(cut.size()))) <= avail) best = cut;
    }
    return best;
}

TEST(TextFit, AControlCutsItsTextOnACharacterWithAnEllipsisClearOfItsFrame) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << row.kind << " \"" << row.text << "\" in " << row.width);
        ASSERT_GT(UFontDesc::MeasureText(0, reinterpret_cast<const u8*>(row.text), u32(std::strlen(row.text))),
                  u32(row.width - row.left - row.right))
            << "the row's text fits: it tests nothing";
        const std::string expected = Expected(row);
        ASSERT_FALSE(expected.empty());
        const std::vector<u32> cut = Draw(row, row.text), shown = Draw(row, expected), empty = Draw(row, "");
        EXPECT_EQ(cut, shown) << "not drawn as \"" << expected << "\"";
        EXPECT_NE(cut, empty) << "no text drawn";
        // The padding beside the frame holds nothing of the text.
        const i32 h = i32(cut.size()) / row.width;
        i32 touched = 0;
        for (i32 y = 0; y < h; ++y)
            for (i32 x = 0; x < row.width; ++x) {
                if (x >= row.left && x < row.width - row.right) continue;
                touched += cut[size_t(y) * size_t(row.width) + size_t(x)] != empty[size_t(y) * size_t(row.width) + size_t(x)];
            }
        EXPECT_EQ(touched, 0) << "a glyph reaches into the frame's padding";
    }
}

// A wrapped label shows only whole lines; the last that fits ends with the ellipsis when text is
// left over, and a label tall enough shows every line.
TEST(TextFit, ALabelShowsWholeLinesOnly) {
    Host host;
    const SPString text = Title("First line words then more words and yet more words here");
    auto draw = [&](i32 height, const SPString* t) {
        const SRect r = {0, 0, 120, height};
        SView* v = UView::NewStaticLabel(host.view(), &r, kViewOptVisible, t, 0);
        SImagePort* port = UImage::New(120, 80);
        const SRect all = {0, 0, 120, 80};
        UImage::FillRectColor(port, &all, UColor::Make(10, 20, 30));
        UView::Draw(v, port, &r, 0);
        std::vector<u32> px(120 * 80);
        for (i32 y = 0; y < 80; ++y) std::memcpy(&px[size_t(y) * 120], port->pixmap.pixels + size_t(y) * port->pixmap.rowBytes, 480);
        UImage::Dispose(&port);
        UView::DisposeView(&v);
        return px;
    };
    const u32 line = UFontDesc::GetLineHeight(0);
    const std::vector<u32> two = draw(i32(2 * line), &text);
    // Nothing below the two whole lines.
    for (i32 y = i32(2 * line); y < 80; ++y)
        for (i32 x = 0; x < 120; ++x) ASSERT_EQ(two[size_t(y) * 120 + size_t(x)], UColor::Make(10, 20, 30)) << x << "," << y;
    // The second line is the rest of the text cut with the ellipsis: a one-line label of the rest.
    const u32 first = UFontDesc::BreakLine(0, text.text, text.len, 120);
    SPString rest = {};
    rest.len = u8(text.len - first);
    std::memcpy(rest.text, text.text + first, rest.len);
    const std::vector<u32> restLine = draw(i32(line), &rest);
    for (i32 y = 0; y < i32(line); ++y)
        for (i32 x = 0; x < 120; ++x)
            ASSERT_EQ(two[size_t(y + i32(line)) * 120 + size_t(x)], restLine[size_t(y) * 120 + size_t(x)]) << x << "," << y;
    // Tall enough, the text is whole: as tall as it needs, nothing is cut.
    EXPECT_EQ(draw(79, &text), draw(80, &text));
}

}  // namespace
