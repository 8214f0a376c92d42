// The colour chooser on a real server: its window and placement, the fields following typing and
// the sliders, the swatches, the answers of OK, Cancel, Return, Escape and the close box, a chooser
// without an answer command closing itself, and a screenshot.
#include "ui/dialogs/UColorChooser.h"

#include "ui/X11Host.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/UFontDesc.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowHooks.h"
#include "platform/UWindowInput.h"
#include "ui/view/classes/UColorPickerView.h"
#include "ui/UToolkitHooks.h"
#include "ui/models/UEditText.h"
#include "ui/view/UContainerView.h"
#include "ui/view/classes/USliderView.h"
#include "ui/view/classes/UTextEditView.h"
#include "support/UiTestSupport.h"

using namespace ZqwUiX11;
using namespace ZqwWindowTest;

namespace {

using ZqwUiTest::Answers;

// Messages land in a global because OnCommand is registered without a context pointer. It outlives
// a single test, so a test that uses it clears it first.
std::vector<SViewMessage> gForwarded;
// Stores a copy of the message, so the test can look at it after the handler has returned.
u32 OnCommand(void*, const SViewMessage* m) {
    gForwarded.push_back(*m);
    return 1;
}

// Holds one chooser at a time in c_. Open starts it, Press and TypeInto drive it with real pointer
// and key input, and the text, slider and colour helpers read the result back from the views. A
// test that opens a second chooser has to dispose of the first, because Open overwrites c_.
class ColorChooserX11Test : public X11Fixture {
protected:
    // When the base set-up has skipped the test, this returns before the toolkit hooks are
    // installed.
    void SetUp() override {
        X11Fixture::SetUp();
        if (IsSkipped()) return;
        UToolkitHooks::Install();
    }
    // The chooser goes before the base fixture is torn down. c_ may already be null here, when the
    // test has disposed of its chooser or let it close itself. The command handler is reset so
    // that OnCommand doesn't receive messages from later tests.
    void TearDown() override {
        if (d_) UColorChooser::Dispose(&c_);
        UAppHooks::SetCommandHandler(nullptr, nullptr);
        X11Fixture::TearDown();
    }
    // Answers go to answers_, and a command of 0 opens a chooser that has none to send. Without a
    // prompt, null is passed rather than an empty string, which is what brings up the standard
    // prompt text. It returns only once the window is visible and settled, since the callers go on
    // to click at screen positions.
    SColorChooser* Open(u32 command, SColor color, SColor old, const char* prompt = nullptr) {
        SPString p = Text(prompt ? prompt : "");
        c_ = UColorChooser::Run(&Answers::On, &answers_, command, color, old, prompt ? &p : nullptr);
        Until([&] { return UWindow::IsVisible(c_->window.platformWindow); });
        ZqwWindowTest::Settle(d_);
        return c_;
    }
    // Counts the windows the server shows, not the program's own records. XSync first pushes out
    // pending requests, such as the removal of a window, because xdotool asks over a connection of
    // its own. It prints one id per line, so the line breaks are the count, and the anchored
    // pattern keeps out longer titles.
    int Showing() {
        XSync(d_, False);
        const std::string out = Tool("xdotool search --onlyvisible --name '^Color Chooser$'");
        int n = 0;
        for (char ch : out) n += ch == '\n';
        return n;
    }
    // The text is built from the returned length, not from a terminator, and holds at most 128
    // bytes.
    static std::string FieldText(SView* field) {
        u8 text[128];
        const u32 n = UEditText::GetText(UTextEditView::EditOf(field), text, sizeof text);
        return std::string(reinterpret_cast<char*>(text), n);
    }
    static std::string LabelText(SView* label) {
        u8 text[64];
        const u32 n = UView::GetText(label, text, sizeof text);
        return std::string(reinterpret_cast<char*>(text), n);
    }
    // The cast is valid only for the chooser's slider views, as it reads the value straight from
    // their structure.
    static u32 SliderValue(SView* slider) { return reinterpret_cast<SSliderView*>(slider)->value; }
    // View bounds count from the content's corner, and At turns such a point into pointer
    // coordinates. The hexadecimal field at 125, 130, 225, 156 gives the point 175, 143.
    std::string Centre(SView* view) {
        const SRect& b = view->bounds;
        return At(c_->window.platformWindow, (b.left + b.right) / 2, (b.top + b.bottom) / 2);
    }
    // Replaces a field's text the way a user does: a click in it, select all, type.
    void TypeInto(SView* field, const std::string& text) {
        // Keys go to the window with the input focus, so the window is focused before the click
        // picks the field.
        Focus();
        Run("mousemove " + Centre(field) + " click 1");
        Run("key ctrl+a");
        // The text stands between single quotes in a shell command, so it must not hold a single
        // quote itself.
        Run("type --delay 30 '" + text + "'");
        // A condition that is never true makes Until run for its whole limit, which leaves the
        // last keys time to take effect.
        Until([] { return false; }, 100);
    }
    // Checks the three sliders and the chooser's colour together but leaves the text fields out,
    // because the field being typed in keeps the user's spelling and has to be compared
    // separately.
    void ExpectShows(u8 r, u8 g, u8 b) {
        EXPECT_EQ(SliderValue(c_->slider[0]), r);
        EXPECT_EQ(SliderValue(c_->slider[1]), g);
        EXPECT_EQ(SliderValue(c_->slider[2]), b);
        EXPECT_EQ(UColorChooser::GetColor(c_), UColor::Make(r, g, b));
    }
    std::string FramePart(u32 part) { return FramePartCentre(c_->window.platformWindow, part); }
    void Focus() { FocusWindow(c_->window.platformWindow); }
    // The chooser's window drawn afresh, as xwd reads it.
    bool Redrawn(XwdImage* shot) {
        UWindow::InvalidateAll(c_->window.platformWindow);
        // The pause lets the redraw reach the server, as the shot would otherwise still hold the
        // earlier picture.
        Until([] { return false; }, 200);
        return ReadXwd(Window(c_->window.platformWindow->xWindow), shot);
    }
    // A pixel of the shot at a point of the content.
    u32 ContentAt(const XwdImage& shot, i32 x, i32 y) {
        SPlatformWindow* w = c_->window.platformWindow;
        SRect content;
        UWindow::GetContentRect(w, &content, nullptr, nullptr);
        // The shot starts at the corner of the window's frame, so the frame's left and top widths
        // are added. With a content 5 pixels in and 25 down, the point 385, 140 would be pixel
        // 390, 165 of the shot.
        return shot.At(content.left - w->bounds.left + x, content.top - w->bounds.top + y);
    }
    // The five ways to answer, as a user does them.
    void Press(int how) {
        // The order 0 to 4 is shared with the names and button tables of the test that goes
        // through the answers, so a change here has to be made there too.
        switch (how) {
        case 0: Run("mousemove " + At(c_->window.platformWindow, 387, 213) + " click 1"); break;   // OK
        case 1: Run("mousemove " + At(c_->window.platformWindow, 280, 213) + " click 1"); break;   // Cancel
        case 2:   // with the keys in a field: Return still confirms
            Focus();
            Run("mousemove " + Centre(c_->decimalField) + " click 1 key Return");
            break;
        // Escape needs the window focused first. The clicks elsewhere in the switch find their
        // window by pointer position instead.
        case 3: Focus(), Run("key Escape"); break;
        default: Run("mousemove " + FramePart(kFramePartCloseBox) + " click 1"); break;
        }
        // Waits the full time even if an answer comes at once, so that a second, unwanted answer
        // would be counted too.
        Until([] { return false; }, 100);
    }
    // Collects the answers. Its address is also the context given to Run, which the answer must
    // bring back.
    Answers answers_;
    // Must be null once the chooser is gone, because TearDown hands it to Dispose.
    SColorChooser* c_ = nullptr;
};

TEST_F(ColorChooserX11Test, WindowTitleSizeAndCentredPlacement) {
    Open(7, UColor::Make(1, 2, 3), UColor::Make(1, 2, 3));
    SPlatformWindow* w = c_->window.platformWindow;
    EXPECT_EQ(WmName(d_, Window(w->xWindow)), "Color Chooser");
    // The mask keeps the top five and the lowest four style bits. Differences in the bits between
    // them don't fail the test.
    EXPECT_EQ(UWindow::GetStyle(w) & 0xF800000F, 0x10000001u);
    SRect content;
    UWindow::GetContentRect(w, &content, nullptr, nullptr);
    EXPECT_EQ(content.right - content.left, 480);
    EXPECT_EQ(content.bottom - content.top, 236);
    // Placement mode 2 centres the frame in the screen inset by 10 pixels.
    const i32 fw = w->bounds.right - w->bounds.left, fh = w->bounds.bottom - w->bounds.top;
    const std::string info = Tool("xwininfo -id " + std::to_string(w->xWindow));
    // The inset edges 10 and 1014, and 10 and 758, belong to a screen of 1024 by 768, so the
    // server has to run at that size. A frame 490 wide would start at (1024 - 490) / 2 = 267. The
    // line break at the end of the searched text keeps 26 from matching 267.
    EXPECT_NE(info.find("Absolute upper-left X:  " + std::to_string((10 + 1014 - fw) / 2) + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Absolute upper-left Y:  " + std::to_string((10 + 758 - fh) / 2) + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Width: " + std::to_string(fw) + "\n"), std::string::npos) << info;
    EXPECT_EQ(c_->window.closeCommand, kColorCancel);
    EXPECT_EQ(c_->root->defaultCommand, kColorOK);
    EXPECT_EQ(c_->root->cancelCommand, kColorCancel);
    EXPECT_EQ(LabelText(c_->prompt), "Please choose a color.");
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(reinterpret_cast<SSliderView*>(c_->slider[i])->maximum, 255u);
        // The slider commands are consecutive from red, in the order red, green, blue.
        EXPECT_EQ(c_->slider[i]->command, kColorRedSlider + i);
    }
    EXPECT_EQ(c_->hexField->command, kColorHexField);
    EXPECT_EQ(c_->decimalField->command, kColorDecimalField);
    // Seven pixels past the text of their labels, "Hexadecimal:" and "New Color:".
    const SRect hex = {125, 130, 225, 156}, main = {357, 130, 427, 186};
    EXPECT_EQ(std::memcmp(&c_->hexField->bounds, &hex, sizeof hex), 0);
    EXPECT_EQ(std::memcmp(&c_->mainSwatch->bounds, &main, sizeof main), 0);
    // The label starts at x 10 and its text is 12 bytes long. With the field at 125, a gap of 6 to
    // 8 means the text ends between 117 and 119, which leaves a pixel of play either side. The
    // cast to i32 keeps the subtraction signed, so an overlapping label gives a negative gap and
    // not a huge one.
    const u32 labelEnd = 10 + UFontDesc::MeasureText(0, reinterpret_cast<const u8*>("Hexadecimal:"), 12);
    EXPECT_GE(hex.left - i32(labelEnd), 6);
    EXPECT_LE(hex.left - i32(labelEnd), 8);
    // The first field has the keyboard: what the user types at once lands in it.
    EXPECT_EQ(c_->root->focusChild, c_->hexField);
    FocusWindow(w);
    // An end of 0xFFFF lies far past the six digits, so the whole text is selected and typing
    // replaces it. No click comes before the typing, as the field must have the keyboard already.
    UEditText::SetSelection(UTextEditView::EditOf(c_->hexField), 0, 0xFFFF);
    Run("type 00ff00");
    EXPECT_TRUE(Until([&] { return FieldText(c_->hexField) == "00ff00"; })) << FieldText(c_->hexField);
}

// One starting colour with the texts it must produce; the percentages stand in the order red,
// green, blue.
struct FillCase {
    SColor color;
    const char* hex;
    const char* decimal;
    const char* percent[3];
};

// Zero is in the table because SyncFields does nothing for a colour that is already shown, and the
// first fill must not be lost to that rule.
TEST_F(ColorChooserX11Test, RunFillsEveryFieldAlsoForColourZero) {
    // Percentages drop their fraction: 171 of 255 is 67.06 and shows 67%, 254 is 99.6 and shows
    // 99%, 10 is 3.9 and shows 3%.
    const FillCase cases[] = {
        {UColor::Make(0, 0, 0), "000000", "0, 0, 0", {"0%", "0%", "0%"}},
        {UColor::Make(255, 128, 0), "FF8000", "255, 128, 0", {"100%", "50%", "0%"}},
        {UColor::Make(10, 171, 254), "0AABFE", "10, 171, 254", {"3%", "67%", "99%"}},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.hex);
        Open(7, c.color, UColor::Make(9, 9, 9), "Pick one");
        EXPECT_EQ(FieldText(c_->hexField), c.hex);
        EXPECT_EQ(FieldText(c_->decimalField), c.decimal);
        for (u32 i = 0; i < 3; ++i) EXPECT_EQ(LabelText(c_->percent[i]), c.percent[i]);
        ExpectShows(UColor::Red(c.color), UColor::Green(c.color), UColor::Blue(c.color));
        EXPECT_EQ(LabelText(c_->prompt), "Pick one");
        auto* red = reinterpret_cast<SColorPickerView*>(c_->swatch[0]);
        EXPECT_EQ(red->newColor, UColor::Make(UColor::Red(c.color), 0, 0));
        // The old colour given to Run reaches only the main swatch. A channel swatch starts with
        // its old and new colour equal.
        EXPECT_EQ(red->oldColor, red->newColor);
        EXPECT_EQ(reinterpret_cast<SColorPickerView*>(c_->mainSwatch)->oldColor, UColor::Make(9, 9, 9));
        UColorChooser::Dispose(&c_);
        EXPECT_EQ(c_, nullptr);
    }
    EXPECT_TRUE(Until([&] { return Showing() == 0; }));
}

// Each field drives the sliders and rewrites the other field, while its own text stays as typed.
// Typing on its own sends no answer.
TEST_F(ColorChooserX11Test, TypingInTheFieldsMovesTheSlidersAndTheOtherField) {
    Open(7, 0, 0);
    TypeInto(c_->hexField, "ff8000");
    ExpectShows(255, 128, 0);
    EXPECT_EQ(LabelText(c_->percent[0]), "100%");
    EXPECT_EQ(LabelText(c_->percent[1]), "50%");
    EXPECT_EQ(LabelText(c_->percent[2]), "0%");
    EXPECT_EQ(FieldText(c_->decimalField), "255, 128, 0");
    EXPECT_EQ(FieldText(c_->hexField), "ff8000");   // as typed
    EXPECT_EQ(c_->hexField->state & kViewChanged, 0);
    EXPECT_TRUE(answers_.got.empty());

    TypeInto(c_->decimalField, "10.20/300");
    ExpectShows(10, 20, 255);
    // 300 is held at 255, so the channels 10, 20 and 255 come out as 0A, 14 and FF.
    EXPECT_EQ(FieldText(c_->hexField), "0A14FF");
    EXPECT_EQ(FieldText(c_->decimalField), "10.20/300");
    EXPECT_EQ(LabelText(c_->percent[2]), "100%");

    // Unreadable text reads as 0 where it cannot be read.
    TypeInto(c_->decimalField, "x, 7");
    // The x still takes up the red channel as 0, so the 7 lands in green rather than moving up to
    // red.
    ExpectShows(0, 7, 0);
    TypeInto(c_->hexField, "zz");
    ExpectShows(0, 0, 0);
    // The colour before was 0, 7, 0, so reading zz as black is a real change and the decimal field
    // is rewritten.
    EXPECT_EQ(FieldText(c_->decimalField), "0, 0, 0");
    EXPECT_TRUE(answers_.got.empty());
}

// The text "abc" is a marker that no colour would produce here, which shows whether a call wrote
// to the hexadecimal field.
TEST_F(ColorChooserX11Test, SyncFieldsLeavesTheSourceFieldAndSkipsTheShownColour) {
    const SColor shown = UColor::Make(1, 2, 3);
    Open(7, shown, 0);
    UEditText::SetText(UTextEditView::EditOf(c_->hexField), reinterpret_cast<const u8*>("abc"), 3);
    UColorChooser::SyncFields(c_, shown, false, false);   // already shown: nothing at all
    EXPECT_EQ(FieldText(c_->hexField), "abc");
    const SColor next = UColor::Make(4, 5, 6);
    // The first flag leaves the hexadecimal field alone and the second the decimal one. The
    // sliders and the stored colour follow in either case.
    UColorChooser::SyncFields(c_, next, true, false);
    EXPECT_EQ(FieldText(c_->hexField), "abc");
    EXPECT_EQ(FieldText(c_->decimalField), "4, 5, 6");
    UColorChooser::SyncFields(c_, UColor::Make(7, 8, 9), false, true);
    EXPECT_EQ(FieldText(c_->hexField), "070809");
    EXPECT_EQ(FieldText(c_->decimalField), "4, 5, 6");
    ExpectShows(7, 8, 9);
    EXPECT_TRUE(answers_.got.empty());
}

TEST_F(ColorChooserX11Test, DraggingASliderUpdatesBothFieldsAndTheSwatch) {
    const SColor start = UColor::Make(0, 100, 200);
    Open(7, start, start);
    TypeInto(c_->hexField, "00");   // the field holds the focus
    ExpectShows(0, 0, 0);
    // 64 and C8 are 100 and 200, so the colour is back at the start value and red begins its drag
    // from 0.
    TypeInto(c_->hexField, "0064C8");
    ExpectShows(0, 100, 200);
    SView* red = c_->slider[0];
    const SRect& b = red->bounds;
    const i32 y = (b.top + b.bottom) / 2;
    // Button down, a move and button up are separate commands, so the slider gets motion while the
    // button is held. The end point is short of the right edge, to land on a value that is neither
    // end of the range.
    Run("mousemove " + At(c_->window.platformWindow, b.left + 40, y) + " mousedown 1");
    Run("mousemove " + At(c_->window.platformWindow, b.left + 150, y));
    Run("mousemove " + At(c_->window.platformWindow, b.left + 200, y) + " mouseup 1");
    Until([] { return false; }, 100);
    // The exact value depends on the slider's geometry, so it is read back here and the expected
    // colour and texts are built from it.
    const u32 v = SliderValue(red);
    EXPECT_GT(v, 100u);
    EXPECT_LT(v, 255u);
    ExpectShows(u8(v), 100, 200);
    u8 hex[16], dec[32];
    const SColor now = UColor::Make(u8(v), 100, 200);
    EXPECT_EQ(FieldText(c_->hexField), std::string(reinterpret_cast<char*>(hex), UColorChooser::FormatHexColor(now, hex, sizeof hex)));
    EXPECT_EQ(FieldText(c_->decimalField),
              std::string(reinterpret_cast<char*>(dec), UColorChooser::FormatDecimalColor(now, dec, sizeof dec)));
    EXPECT_EQ(c_->root->focusChild, nullptr);     // the sliders take the focus from the fields
    EXPECT_EQ(red->state & kViewChanged, 0);      // cleared, so the next drag reports again
    EXPECT_EQ(reinterpret_cast<SColorPickerView*>(c_->swatch[0])->newColor, UColor::Make(u8(v), 0, 0));

    // The main swatch: one colour before, new above old after the change.
    XwdImage shot;
    ASSERT_TRUE(Redrawn(&shot));
    const SRect& main = c_->mainSwatch->bounds;
    // The swatch runs from 130 to 186, with its middle at 158: y 140 is in the upper half and y
    // 175 in the lower.
    EXPECT_EQ(ContentAt(shot, main.left + 35, 140), Rgb(now));
    EXPECT_EQ(ContentAt(shot, main.left + 35, 175), Rgb(start));
    EXPECT_EQ(ContentAt(shot, main.left + 1, main.top + 1), 0u);   // the black frame
}

// With equal old and new colours both halves must match. The points at x 385 lie inside the
// swatch, one above and one below its middle.
TEST_F(ColorChooserX11Test, TheMainSwatchShowsOneColourUntilAChange) {
    const SColor c = UColor::Make(40, 160, 90);
    Open(7, c, c);
    XwdImage shot;
    ASSERT_TRUE(Redrawn(&shot));
    EXPECT_EQ(ContentAt(shot, 385, 140), Rgb(c));
    EXPECT_EQ(ContentAt(shot, 385, 175), Rgb(c));
}

TEST_F(ColorChooserX11Test, EachWayToAnswerAnswersOnceAndKeepsTheWindow) {
    const char* names[] = {"OK", "Cancel", "Return", "Escape", "close box"};
    // OK and Return answer 1, while Cancel, Escape and the close box answer 2. The index is the
    // one Press takes.
    const u32 button[] = {1, 2, 1, 2, 2};
    for (int how = 0; how < 5; ++how) {
        SCOPED_TRACE(names[how]);
        answers_.got.clear();
        Open(4242, UColor::Make(1, 2, 3), 0);
        Press(how);
        // Stops the test here if the count is wrong, since the next line takes the first element.
        ASSERT_EQ(answers_.got.size(), 1u);
        const SViewMessage& m = answers_.got[0];
        EXPECT_EQ(m.context, uptr(&answers_));
        EXPECT_EQ(m.sender, uptr(c_));
        EXPECT_EQ(m.command, 4242u);
        EXPECT_EQ(m.word5, button[how]);
        EXPECT_EQ(m.code, 0u);
        EXPECT_EQ(m.word7, 0u);
        // It stays open for the receiver to read and dispose.
        EXPECT_EQ(Showing(), 1);
        EXPECT_EQ(UColorChooser::GetColor(c_), UColor::Make(1, 2, 3));
        UColorChooser::Dispose(&c_);
        EXPECT_TRUE(Until([&] { return Showing() == 0; }));
    }
}

TEST_F(ColorChooserX11Test, TheModifiersOfTheClickComeInWordSix) {
    Open(5, 0, 0);
    // Shift goes down and up within one command, so it is held during the click and not left
    // pressed for later tests.
    Run("mousemove " + At(c_->window.platformWindow, 387, 213) + " keydown shift click 1 keyup shift");
    Until([] { return false; }, 100);
    ASSERT_EQ(answers_.got.size(), 1u);
    EXPECT_NE(answers_.got[0].modifiers & kModShift, 0u);
}

TEST_F(ColorChooserX11Test, WithoutACallbackTheAnswerGoesToTheCommandHandler) {
    gForwarded.clear();
    UAppHooks::SetCommandHandler(&OnCommand, nullptr);
    // Calls Run directly, because Open always passes a callback. The result still goes into c_, so
    // TearDown disposes of it.
    c_ = UColorChooser::Run(nullptr, nullptr, 31, UColor::Make(5, 6, 7), 0, nullptr);
    Until([&] { return UWindow::IsVisible(c_->window.platformWindow); });
    Settle(d_);
    Press(0);
    ASSERT_EQ(gForwarded.size(), 1u);
    EXPECT_EQ(gForwarded[0].command, 31u);
    EXPECT_EQ(gForwarded[0].word5, 1u);
    EXPECT_EQ(gForwarded[0].sender, uptr(c_));
}

// With command 0 nobody is told, so the chooser removes itself. The pointer is dead after Press,
// and clearing it keeps TearDown from disposing of it a second time.
TEST_F(ColorChooserX11Test, WithoutAnAnswerCommandEveryWayToAnswerClosesIt) {
    for (int how = 0; how < 5; ++how) {
        SCOPED_TRACE(how);
        answers_.got.clear();
        Open(0, UColor::Make(1, 2, 3), 0);
        Press(how);
        EXPECT_TRUE(Until([&] { return Showing() == 0; }));
        EXPECT_TRUE(answers_.got.empty());
        c_ = nullptr;   // gone with its window
    }
}

// A chooser from NewDialog alone has not been through Run, and each call on it raises 0x10019.
TEST_F(ColorChooserX11Test, AChooserWithoutItsMagicIsRefusedAndOnlyForgotten) {
    SColorChooser* bare = UColorChooser::NewDialog();
    EXPECT_EQ(ZqwUiTest::Raised([&] { UColorChooser::GetColor(bare); }).first, 0x10019u);
    EXPECT_EQ(ZqwUiTest::Raised([&] { UColorChooser::BringToFront(bare); }).first, 0x10019u);
    SViewMessage m = {};
    m.command = kColorOK;
    EXPECT_EQ(ZqwUiTest::Raised([&] { UColorChooser::HandleDialogEvent(bare, &m); }).first, 0x10019u);
    // Dispose clears the pointer it is given even when it leaves the window alone. The second
    // pointer keeps the window reachable, so it can be checked and then removed through UView.
    SColorChooser* ref = bare;
    UColorChooser::Dispose(&ref);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(UView::CheckWindow(bare), &bare->window);   // still there
    SWindow* w = &bare->window;
    UView::DisposeWindow(&w);
    // A window that is not a chooser at all.
    const SRect r = {0, 0, 50, 50};
    SPString t = Text("Other");
    SWindow* other = UView::NewWindow(sizeof(SWindow), &r, 0, 0, &t);
    EXPECT_EQ(ZqwUiTest::Raised([&] { UColorChooser::GetColor(reinterpret_cast<SColorChooser*>(other)); }).first,
              0x10019u);
    UView::DisposeWindow(&other);
    Open(9, 0, 0);
    EXPECT_TRUE(UColorChooser::BringToFront(c_));
}

// Compares no pixels: it passes when the window can be read and the picture written.
TEST_F(ColorChooserX11Test, Screenshot) {
    Open(7, UColor::Make(255, 128, 0), UColor::Make(30, 90, 200), "Choose the colour of your name:");
    UWindow::InvalidateAll(c_->window.platformWindow);
    Until([] { return false; }, 300);
    XwdImage shot;
    ASSERT_TRUE(ReadXwd(Window(c_->window.platformWindow->xWindow), &shot));
    ASSERT_TRUE(WriteScreenshot("color-chooser.png", shot));
}

}  // namespace
