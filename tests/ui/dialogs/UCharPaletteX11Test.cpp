// The character palette as a pop-up window on a real server: its size and state, picks and
// cancels by the mouse and Escape, the colours on the screen, and the text engine typing a pick.
#include "ui/dialogs/UCharPalette.h"

#include "ui/models/FieldHostX11.h"

#include <cstdlib>
#include <cstring>

#include "platform/UAppHooks.h"
#include "ui/models/UEditText.h"

using namespace ZqwUiX11;

namespace {

// Opens the palette beside a second window that already has the keyboard, so the tests can tell
// whose focus and clicks are whose. A message disposes the palette and clears p, so a test gets
// one message from each palette it opens, and a null p shows that the receiver ran.
class CharPaletteX11Test : public X11Fixture {
protected:
    std::vector<SViewMessage> got;
    SCharPalette* p = nullptr;
    FieldHost other;
    static void OnNotify(void* c, SViewMessage* m) {
        auto* t = static_cast<CharPaletteX11Test*>(c);
        t->got.push_back(*m);
        UCharPalette::Dispose(&t->p);   // as the receiver does: on every message
    }
    void SetUp() override {
        X11Fixture::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it is
        // checked here before a window is opened.
        if (IsSkipped() || HasFatalFailure()) return;
        other.Open({600, 100, 800, 200}, "Another window");
        // The tests start from a settled state: the other window is active before a palette
        // appears.
        ASSERT_TRUE(Until([&] { return UWindow::GetState(other.w) == kWindowActive; }));
    }
    void TearDown() override {
        // Also runs when a message has already disposed the palette, or when none was opened; p is
        // null then and Dispose lets it pass.
        UCharPalette::Dispose(&p);
        X11Fixture::TearDown();
    }
    void OpenPalette(const u8* mask = nullptr) {
        p = UCharPalette::New(&OnNotify, this, 0, mask);
        // Only the corner of this small rectangle shows in the result: the palette comes up at
        // (100, 100) with the grid's size, not with 10 by 16.
        const SRect place = {100, 100, 110, 116};
        UCharPalette::Open(p, &place, 0);
        ASSERT_TRUE(Until([&] { return UWindow::IsVisible(p->window); }));
        // A predicate that never holds makes Until use up its whole time, so this is a plain pause
        // after the window shows.
        Until([] { return false; }, 100);
    }
    // The middle of cell n, in the form that mousemove takes. Cell 112 is column 0 of row 7, so
    // its point in the content is (9, 18 * 7 + 9) = (9, 135).
    std::string Cell(u32 n) { return At(p->window, 19 * i32(n % 16) + 9, 18 * i32(n / 16) + 9); }
};

TEST_F(CharPaletteX11Test, APopUpOfTheGridsSize) {
    OpenPalette();
    SRect content;
    UWindow::GetContentRect(p->window, &content, nullptr, nullptr);
    EXPECT_EQ(content.right - content.left, 304);
    EXPECT_EQ(content.bottom - content.top, 288);
    EXPECT_EQ(content.left, 100);
    EXPECT_EQ(content.top, 100);
    EXPECT_EQ(UWindow::GetStyle(p->window), kCharPaletteStyle);
    const std::string info = Tool("xwininfo -id " + std::to_string(p->window->xWindow));
    // Reads the number after a label in xwininfo's output; atoi skips the blanks between them. The
    // search minds case, so "Width:" does not stop at "Border width:". A missing label gives -1,
    // which fails the check.
    auto field = [&](const char* name) {
        const size_t at = info.find(name);
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(name));
    };
    // The X window is the content and the thin frame's margins.
    EXPECT_EQ(field("Width:"), 304 + p->window->marginLeft + p->window->marginRight) << info;
    EXPECT_EQ(field("Height:"), 288 + p->window->marginTop + p->window->marginBottom) << info;
    const std::string state = Tool("xprop -id " + std::to_string(p->window->xWindow) + " _NET_WM_STATE");
    // Searched for as a part of the text, because the property may list other states as well.
    EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
    RecordProperty("xwininfo", info);
}

TEST_F(CharPaletteX11Test, ClickingCellZeroSendsTheFullStopAndAnEmptyCellNothing) {
    OpenPalette();
    Run("mousemove " + Cell(255) + " click 1");
    // Nothing should arrive, so there is no event to wait for; the pause gives a wrong message
    // time to come in.
    Until([] { return false; }, 200);
    EXPECT_TRUE(got.empty());
    // The receiver disposes on any message, so a palette that is still there confirms that the
    // click sent none.
    ASSERT_NE(p, nullptr);
    Run("mousemove " + Cell(0) + " click 1");
    ASSERT_TRUE(Until([&] { return !got.empty(); }));
    EXPECT_EQ(got[0].code, kCharPalettePicked);
    EXPECT_EQ(got[0].word5, 0u);
    EXPECT_EQ(got[0].itemValue, 0x2Eu);
    EXPECT_EQ(p, nullptr);   // disposed inside the notify call, nothing touched after
}

TEST_F(CharPaletteX11Test, EscapeCancels) {
    OpenPalette();
    // The keys come to the palette through its grab; the window that had the keyboard keeps it.
    EXPECT_EQ(UWindow::GetFocusWindow(), other.w);
    EXPECT_EQ(UWindow::GetState(other.w), kWindowActive);
    // With no window named, xdotool types as a keyboard would, so the grab decides who gets the
    // key.
    Run("key Escape");
    ASSERT_TRUE(Until([&] { return !got.empty(); }));
    EXPECT_EQ(got[0].code, kCharPaletteCancelled);
    EXPECT_EQ(got[0].word5, 0xFFFFFFFFu);
    EXPECT_EQ(p, nullptr);
}

TEST_F(CharPaletteX11Test, AClickInAnotherWindowCancels) {
    OpenPalette();
    // The other window starts at x = 600, well clear of the palette, whose content runs from 100
    // to 404.
    Run("mousemove " + At(other.w, 50, 50) + " click 1");
    ASSERT_TRUE(Until([&] { return !got.empty(); }));
    EXPECT_EQ(got[0].code, kCharPaletteCancelled);
    EXPECT_EQ(got[0].word5, 0xFFFFFFFFu);
    EXPECT_EQ(p, nullptr);
}

TEST_F(CharPaletteX11Test, TheScreenShowsTheBevelAndTheHotCellInTheirColours) {
    u8 mask[32] = {};
    // "B" is 66: byte 8, bit 0x80 >> 2 = 0x20.
    mask['B' / 8] = u8(0x80 >> ('B' % 8));
    OpenPalette(mask);
    Run("mousemove " + Cell(112));   // "A"
    // The window under the pointer learns of the move later, so the state is waited for before the
    // screen is read.
    ASSERT_TRUE(Until([&] { return p->hotCell == 112; }));
    ZqwWindowTest::XwdImage img;
    // The image includes the window's thin frame, so grid coordinates are shifted by its margins.
    const int L = p->window->marginLeft, T = p->window->marginTop;
    // Counts the pixels of one cell that have exactly this colour, in the image taken last.
    auto colours = [&](int cell, u32 rgb) {
        int n = 0;
        for (int y = 18 * (cell / 16); y < 18 * (cell / 16) + 18; ++y)
            for (int x = 19 * (cell % 16); x < 19 * (cell % 16) + 19; ++x) n += img.At(L + x, T + y) == rgb;
        return n;
    };
    // The hot cell is recorded before the repaint reaches the screen, so new images are taken
    // until the cell's corner, at (1, 127) in the grid, has the hot colour.
    ASSERT_TRUE(Until([&] { return Shot(p->window, &img) && img.At(L + 19 * 0 + 1, T + 18 * 7 + 1) == Rgb(109); }))
        << std::hex << img.At(L + 1, T + 18 * 7 + 1);
    EXPECT_EQ(img.At(L + 100, T + 0), Rgb(104));
    // Row 2, since in row 7 the hot cell covers the left bevel.
    EXPECT_EQ(img.At(L + 0, T + 50), Rgb(104));
    EXPECT_EQ(img.At(L + 100, T + 287), Rgb(106));
    EXPECT_EQ(img.At(L + 303, T + 50), Rgb(106));
    EXPECT_EQ(img.At(L + 303, T + 0), Rgb(105));
    EXPECT_EQ(img.At(L + 0, T + 287), Rgb(105));
    EXPECT_EQ(img.At(L + 0, T + 18 * 7 + 5), Rgb(109));   // the hot fill covers the bevel
    EXPECT_GT(colours(112, Rgb(111)), 5);                 // the hot character
    EXPECT_GT(colours(113, Rgb(112)), 5);                 // "B", refused: dim
    EXPECT_EQ(colours(113, Rgb(107)), 0);
    EXPECT_GT(colours(114, Rgb(107)), 5);                 // "C"
    EXPECT_TRUE(ZqwWindowTest::WriteScreenshot("CharPaletteX11.png", img));
    // Moving on repaints the old and the new hot cell only.
    Run("mousemove " + Cell(114));
    ASSERT_TRUE(Until([&] { return p->hotCell == 114; }));
    // A cell has 19 * 18 = 342 pixels, so more than 100 in the hot colour means its fill is there,
    // not a stray dot. The next check reads this same image, so the old cell must have been
    // repainted by then.
    ASSERT_TRUE(Until([&] { return Shot(p->window, &img) && colours(114, Rgb(109)) > 100; }));
    EXPECT_EQ(colours(112, Rgb(109)), 0);
    Run("mousemove " + Cell(113));   // refused: no cell hot
    ASSERT_TRUE(Until([&] { return p->hotCell == -1; }));
}

// The text field opens the palette with HotKey and keypad asterisk, and types the pick.
TEST_F(CharPaletteX11Test, TheTextFieldTypesThePick) {
    const SRect content = {200, 300, 500, 340};
    const SRect bounds = {5, 5, 295, 35};
    SEditText* e = UEditText::New(&bounds, 0);
    FieldHost host;
    // The host knows nothing of text fields; these two functions pass its drawing and keys on to
    // the field, and the callbacks below link the field back to the host.
    host.draw = [&](SImagePort* port) { UEditText::Draw(e, port); };
    host.key = [&](const SInputEvent* ev) { UEditText::HandleKey(e, ev); };
    UEditText::SetInvalidateCallback(e, &FieldHost::Invalidate, &host);
    UEditText::SetGetOriginCallback(e, &FieldHost::Origin, &host);
    host.Open(content, "Text host");
    // Typed keys go to the window with the focus, so the host must have taken it from the other
    // window first.
    ASSERT_TRUE(Until([&] { return UWindow::GetState(host.w) == kWindowActive; }));
    UEditText::SetFocused(e, true);
    Run("type 'ab'");
    // Both letters must be in before the palette opens, because its place is compared with the
    // caret after "ab".
    ASSERT_TRUE(Until([&] { return host.keys >= 2; }));
    Run("key ctrl+KP_Multiply");
    // This palette belongs to the field, not to the fixture, whose p stays null here.
    ASSERT_TRUE(Until([&] { return e->palette && UCharPalette::IsOpen(e->palette); })) << "no palette";
    SRect pc;
    UWindow::GetContentRect(e->palette->window, &pc, nullptr, nullptr);
    SRect caret;
    UEditText::GetInsertionBounds(e, &caret);
    // The caret is measured within the host's content; adding the content's corner, (200, 300),
    // gives the screen position where the palette should open.
    EXPECT_EQ(pc.left, caret.left + content.left);
    EXPECT_EQ(pc.top, caret.top + content.top);
    // "é" is cell 187.
    const std::string at = std::to_string(pc.left + 19 * 11 + 9) + " " + std::to_string(pc.top + 18 * 11 + 9);
    Run("mousemove " + at + " click 1");
    // The field lets its palette go once it has handled the pick, so a null pointer means the text
    // can be read.
    ASSERT_TRUE(Until([&] { return e->palette == nullptr; }));
    u32 n = 0;
    const u8* text = UEditText::GetTextPtr(e, &n, nullptr);
    // The field keeps UTF-8: the single character U+00E9 adds the two bytes C3 A9.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), n), "ab\xC3\xA9");
    // The window goes before the field, since its draw and key functions still refer to e.
    UWindow::Dispose(&host.w);
    UEditText::Dispose(&e);
}

}  // namespace
