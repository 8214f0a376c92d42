// The text field on a real X server: Return and keypad Enter against the options, the wheel's
// scroll seen in the pixels, the validation alert, and screenshots of the field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/UString.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UWindowInput.h"
#include "ui/models/UEditText.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/UContainerView.h"
#include "ui/view/UViewWindow.h"
#include "ui/view/ViewTestSupport.h"
#include "ui/view/ViewX11Support.h"
#include "ui/view/classes/UScrollerView.h"
#include "ui/view/classes/UTextEditView.h"

using namespace ZqwViewX11;

namespace {

std::string Text(SView* v) {
    u32 length = 0, capacity = 0;
    const u8* p = UEditText::GetTextPtr(UTextEditView::EditOf(v), &length, &capacity);
    return std::string(reinterpret_cast<const char*>(p), length);
}

class TextEditViewX11Test : public WindowedViewX11Test {
protected:
    // The image takes in the window's margins, so view coordinates need marginLeft and marginTop
    // added before they index it.
    bool Shot(XwdImage* img) { return ReadXwd(Platform()->xWindow, img); }
};

void SetText(SView* v, const std::string& s) {
    UEditText::SetText(UTextEditView::EditOf(v), reinterpret_cast<const u8*>(s.data()), u32(s.size()));
}

}  // namespace

// The two fields differ in options and command number, so a message tells which one sent it. For
// ctrl+Return the check is that no message comes and the marker arrives; what else becomes of the
// text is left open.
TEST_F(TextEditViewX11Test, ReturnMatrixAgainstTheOptions) {
    struct Case { u8 options; const char* key; bool sends; bool lineFeed; };
    const Case kCases[] = {
        {0x10, "Return", true, false},       {0x10, "KP_Enter", true, false},  {0x10, "ctrl+Return", false, false},
        {0x20, "Return", false, true},       {0x20, "KP_Enter", true, false},  {0x20, "ctrl+Return", false, false},
    };
    SView* root = Open(260, 120, "Text Field");
    SView* fields[2] = {
        UView::NewTextEditView(root, ZqwViewTest::Rp({10, 10, 250, 50}), kViewOptVisible, 501, kPaneVBar, 0x10),
        UView::NewTextEditView(root, ZqwViewTest::Rp({10, 60, 250, 110}), kViewOptVisible, 502, kPaneVBar, 0x20),
    };
    Show();
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << int(c.options) << " " << c.key);
        SView* f = fields[c.options == 0x10 ? 0 : 1];
        UView::SetFocus(f);
        SetText(f, "ab");
        UEditText::SetSelection(UTextEditView::EditOf(f), 2, 2);
        // The window is shared by the cases, so messages from earlier ones, or from the focus and
        // text calls above, must not be counted.
        WindowMessages().clear();
        // The key, then a marker typed after it: once the marker is in, the key has been handled.
        Run(std::string("key ") + c.key + " type z");
        ASSERT_TRUE(Until([&] { return !Text(f).empty() && Text(f).back() == 'z'; }, 20)) << Text(f);
        u32 sevens = 0;
        for (const SViewMessage& m : WindowMessages())
            if (m.code == kMessageReturn) {
                ++sevens;
                EXPECT_EQ(m.command, c.options == 0x10 ? 501u : 502u);
            }
        EXPECT_EQ(sevens, c.sends ? 1u : 0u);
        if (c.sends) {
            // The marker stands right behind "ab": the sent key left nothing in between.
            EXPECT_EQ(Text(f), "abz");
        } else if (c.lineFeed) {
            // The stored form of a line break is left open here; either character counts.
            EXPECT_EQ(Text(f).find('\n') != std::string::npos || Text(f).find('\r') != std::string::npos, true)
                << "Return reaches the text";
        }
    }
}

TEST_F(TextEditViewX11Test, WheelClickScrollsTwoLineStepsAndTheBandShifts) {
    SView* root = Open(240, 160, "Text Field");
    SView* f = UView::NewTextEditView(root, ZqwViewTest::Rp({10, 10, 230, 150}), kViewOptVisible, 0, kPaneVBar, 0);
    std::string text;
    for (int i = 0; i < 60; ++i) text += "Line number " + std::to_string(i) + " of a long text\n";
    SetText(f, text);
    Show();
    // The cast works because a text field's block begins with its scroller part, the member
    // STextEditView calls scroller.
    SScrollPane* pane = reinterpret_cast<SScrollerView*>(f)->pane;
    const u32 step = UScrollPane::GetLineStep(pane);
    XwdImage before, after;
    ASSERT_TRUE(Shot(&before));
    ASSERT_TRUE(WriteScreenshot("text-field-top.png", before));
    Run("mousemove " + At(Platform(), 100, 80) + " click 5");
    ASSERT_TRUE(Until([&] {
        u32 x = 0, y = 0;
        UScrollPane::GetScrollPos(pane, &x, &y);
        return y == 2 * step;
    })) << "press and release of button 5 each scroll a line step";
    // The condition is never true, so this just waits out its time: the scroll position can change
    // before the new picture is on the screen.
    Until([] { return false; }, 2);
    ASSERT_TRUE(Shot(&after));
    ASSERT_TRUE(WriteScreenshot("text-field-scrolled.png", after));
    // compare writes its count of differing pixels to standard error, hence the redirection; "0"
    // would mean the scroll changed no pixel.
    EXPECT_NE(RunTool("compare -metric AE text-field-top.png text-field-scrolled.png null: 2>&1"), "0");
    // Inside the content the rows moved up by the scroll: the band shifted.
    SRect content;
    UScrollPane::GetContentRect(pane, &content);
    const i32 ml = Platform()->marginLeft, mt = Platform()->marginTop;
    u32 same = 0, total = 0;
    std::string rows;
    // After a scroll of 2 * step, row y has to show what row y + 2 * step showed before. The loop
    // ends where that source row would leave the content: with a step of 10 and a bottom of 150,
    // the last row compared is 129. The newly uncovered rows below have no earlier picture to
    // compare with.
    for (i32 y = content.top; y + i32(2 * step) < content.bottom; ++y) {
        u32 bad = 0;
        for (i32 x = content.left; x < content.right; ++x) {
            ++total;
            const bool ok = before.At(x + ml, y + mt + i32(2 * step)) == after.At(x + ml, y + mt);
            same += ok;
            bad += !ok;
        }
        if (bad) rows += std::to_string(y) + ":" + std::to_string(bad) + " ";
    }
    EXPECT_EQ(same, total) << "rows that differ: " << rows << " content " << content.left << "," << content.top
                           << "," << content.right << "," << content.bottom;
}

TEST_F(TextEditViewX11Test, FailedValidationShowsTheAlert) {
    SView* root = Open(260, 80, "Text Field");
    SView* f = UView::NewTextEditView(root, ZqwViewTest::Rp({10, 10, 250, 34}), kViewOptVisible, 0, 0, 0);
    auto* t = reinterpret_cast<STextEditView*>(f);
    // NewTextEditView takes no validation rules, so they are written into the block. Three blanks
    // trim to 0 bytes, below the minimum of 1, and fail.
    t->validationFlags = kValidateTrim;
    t->minimum = 1;
    t->maximum = 127;
    t->fieldName = UString::NewFromBuffer("Name", 4);
    SView* g = UView::NewTextEditView(root, ZqwViewTest::Rp({10, 44, 250, 68}), kViewOptVisible, 0, 0, 0);
    SetText(g, "A field that passes");
    Show();
    UView::SetFocus(g);
    Until([] { return false; }, 2);
    XwdImage shot;
    ASSERT_TRUE(Shot(&shot));
    EXPECT_TRUE(WriteScreenshot("text-fields.png", shot));

    SetText(f, "   ");
    EXPECT_FALSE(UView::ValidateWindow(window_));
    EXPECT_EQ(Text(f), "") << "the blanks were trimmed in the field";
    std::string id;
    ASSERT_TRUE(Until([&] {
        id = RunTool("xdotool search --name 'Validation Error' 2>/dev/null");
        return !id.empty();
    }));
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    if (id.find('\n') != std::string::npos) id = id.substr(0, id.find('\n'));
    Until([] { return false; }, 3);
    XwdImage alert;
    ASSERT_TRUE(ReadXwd(Window(std::stoul(id)), &alert));
    EXPECT_TRUE(WriteScreenshot("text-field-validation-alert.png", alert));
    // Three bytes lie within 1 to 127, so the same window now passes, while the alert is still
    // open.
    SetText(f, "Ann");
    EXPECT_TRUE(UView::ValidateWindow(window_));
    // With --window the point counts from the alert's own corner: 60 pixels in from the right edge
    // and 20 up from the bottom, so 240, 100 for an alert of 300 by 120.
    Run("mousemove --window " + id + " " + std::to_string(alert.width - 60) + " " + std::to_string(alert.height - 20) +
        " click 1");
    EXPECT_TRUE(Until([&] { return RunTool("xdotool search --name 'Validation Error' 2>/dev/null").empty(); }));
}

// A selection without the focus is outlined whole inside what its field shows, also in a one-line
// field whose line is taller than its text area: two rows of the outline at its top and two at its
// bottom, nothing of it on the field's frame.
TEST_F(TextEditViewX11Test, AnUnfocusedSelectionIsOutlinedWholeInsideTheField) {
    SView* root = Open(260, 150, "Outline");
    SView* fields[] = {
        UView::NewTextEditView(root, ZqwViewTest::Rp({10, 10, 250, 32}), kViewOptVisible, 0, 0, 0),   // one line, short
        UView::NewTextEditView(root, ZqwViewTest::Rp({10, 40, 250, 66}), kViewOptVisible, 0, 0, 0),   // one line
        UView::NewTextEditView(root, ZqwViewTest::Rp({10, 74, 250, 120}), kViewOptVisible, 0, kPaneVBar, 0),
    };
    // This field takes the focus, which leaves the selections in the other three unfocused.
    SView* other = UView::NewTextEditView(root, ZqwViewTest::Rp({10, 124, 250, 146}), kViewOptVisible, 0, 0, 0);
    for (SView* f : fields) {
        SetText(f, "selected words here");
        UEditText::SetSelection(UTextEditView::EditOf(f), 0, 8);
    }
    Show();
    UView::SetFocus(other);
    XwdImage img;
    const u32 outline = Rgb(UThemeDraw::GetThemeColor(12));
    // The pixel tested belongs to the field that has the focus, which spans rows 124 to 146. The
    // wait after it gives the other fields time to finish drawing.
    ASSERT_TRUE(Until([&] { return Shot(&img) && img.At(Platform()->marginLeft + 40, Platform()->marginTop + 130) != outline; }));
    Until([] { return false; }, 10);
    ASSERT_TRUE(Shot(&img));
    for (SView* f : fields) {
        SCOPED_TRACE(f->bounds.top);
        SRect content;
        UScrollPane::GetContentRect(reinterpret_cast<SScrollerView*>(f)->pane, &content);
        // The rows where the outline runs along the selected word (the text may cover some of it).
        std::vector<i32> rows;
        // The scan covers the field's whole height, not just its content, so outline rows on the
        // frame above or below would be found and fail the checks that follow.
        for (i32 y = f->bounds.top; y < f->bounds.bottom; ++y) {
            i32 n = 0;
            for (i32 x = content.left + 4; x < content.left + 60; ++x)
                n += img.At(x + Platform()->marginLeft, y + Platform()->marginTop) == outline;
            // Of the 56 columns looked at, a row crossed by side edges alone has a few in the
            // outline colour; a horizontal edge reaches 10 even with letters drawn over part of
            // it.
            if (n >= 10) rows.push_back(y);   // more than the two side edges: a top or bottom row
        }
        ASSERT_EQ(rows.size(), 4u) << "not a top and a bottom edge of two rows each";
        EXPECT_EQ(rows[1], rows[0] + 1);
        EXPECT_EQ(rows[3], rows[2] + 1);
        // The rows were collected in rising order, so testing the first against the top and the
        // last against the bottom proves the two between them inside as well.
        EXPECT_GE(rows[0], content.top);
        EXPECT_LT(rows[3], content.bottom) << "the bottom edge is off the field's text area";
    }
}
