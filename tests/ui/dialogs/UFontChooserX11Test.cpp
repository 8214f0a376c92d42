// The font chooser on a real server over font files in a "Fonts" folder of its own: opening on no
// font and on a font, choosing a family and a size with the mouse, the answers of OK, Cancel,
// Escape and the close box, OK before any choice answering as Cancel, the zoom box, and a
// screenshot.
#include "ui/dialogs/UFontChooser.h"

#include "ui/models/UListModel.h"
// Xlib's macros (None) must come after the list model's names.
#include "ui/X11Host.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/UMemory.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/TempFolder.h"
#include "platform/UFileSys.h"
#include "platform/USound.h"
#include "platform/USystem.h"
#include "platform/UWindowHooks.h"
#include "ui/UToolkitHooks.h"
#include "ui/models/UEditText.h"
#include "platform/UWindowInput.h"
#include "ui/view/UContainerView.h"
#include "ui/view/classes/UTextEditView.h"
#include "support/UiTestSupport.h"

using namespace ZqwUiX11;
using namespace ZqwWindowTest;

namespace {

using ZqwUiTest::Answers;

// Runs the font chooser in a real window, with the pointer and keys sent by xdotool and the
// results read from the chooser's fields and from the answers it sends. The fixture writes two
// font files into a temporary program folder, and Open starts a chooser and keeps it in c_ for the
// helpers. Input reaches the window through the server, so a test waits after each click or key
// before it checks anything. A test that opens a second chooser disposes the first one beforehand,
// because c_ holds just one.
std::string Name(SFontDesc font) {
    u8 text[255];
    const u32 n = UFontDesc::GetFamilyName(font, text, sizeof text, nullptr);
    return std::string(reinterpret_cast<char*>(text), n);
}

// A row number is also an index into the list's choices, so the names come from the choices while
// the count comes from the model. The separator shows up as an empty string.
std::vector<std::string> Rows(SView* list) {
    std::vector<std::string> rows;
    const auto* l = reinterpret_cast<SFontListView*>(list);
    SListModel* m = UListView::ListOf(list);
    for (u32 r = 0; r < UListModel::GetRowCount(m); ++r) {
        const SFontChoice& c = FontChoiceRows(l->choices)[r];
        rows.emplace_back(reinterpret_cast<const char*>(c.text->text), c.text->len);
    }
    return rows;
}

u32 Selected(SView* list) { return UListModel::GetFirstSelectedRow(UListView::ListOf(list)); }

class FontChooserX11Test : public X11Fixture {
protected:
    ZqwUiTest::ProgramFolderInTemp tmp;
    void SetUp() override {
        X11Fixture::SetUp();
        // A skipped SetUp still gets its TearDown from GoogleTest, which is why TearDown and
        // Settle test d_ before using it.
        if (IsSkipped()) return;
        UToolkitHooks::Install();
        UFileSys::Init();
        // The folder must exist before WriteFont runs, since ofstream creates files but no
        // folders.
        ASSERT_EQ(mkdir((tmp / "Fonts").c_str(), 0755), 0);
        // The file holds the data of a built-in font under another name, and the chooser is
        // expected to list it by the file's name.
        WriteFont("Sable.fnt", UBuiltinFont::Vermoli());
        WriteFont("Tidewater.fnt", UBuiltinFont::HollowTide());
    }
    void TearDown() override {
        // c_ can be null here, when a test opened nothing or has already disposed its chooser. The
        // base class comes last because Settle still works on d_.
        if (d_) UFontChooser::Dispose(&c_);
        Settle();
        X11Fixture::TearDown();
    }
    void Settle() {
        // The qualified name is needed: inside the class a plain Settle would find this method,
        // not the helper that takes the display.
        if (d_) ZqwWindowTest::Settle(d_);
    }
    void WriteFont(const std::string& name, const u8* data) {
        // The stream is a temporary, so the file is closed and complete when the statement ends.
        std::ofstream(tmp / ("Fonts/" + name), std::ios::binary)
            .write(reinterpret_cast<const char*>(data), long(UBuiltinFont::DataSize(data)));
    }
    SFontChooser* Open(SFontDesc font, u32 command = 1000) {
        // Waiting for visibility and then settling keeps a following click from arriving before
        // the window can take it. The font stays the caller's, who still has to release it.
        c_ = UFontChooser::Run(&Answers::On, &answers_, command, font, nullptr);
        Until([&] { return UWindow::IsVisible(c_->window.platformWindow); });
        Settle();
        return c_;
    }
    // xdotool prints one window per line, so the newlines give the count. XSync first makes sure
    // the server has handled what was already sent on d_, such as the removal of a window.
    int Showing() {
        XSync(d_, False);
        const std::string out = Tool("xdotool search --onlyvisible --name '^Font Chooser$'");
        int n = 0;
        for (char ch : out) n += ch == '\n';
        return n;
    }
    // A click on a list's row, where the user sees it.
    void ClickRow(SView* list, u32 row) {
        SRect r;
        UListModel::GetRowRect(UListView::ListOf(list), row, &r);
        i32 x = 0, y = 0;
        UView::GetScrollerContentOrigin(list, &x, &y);
        // The row rect is moved by the content origin and hit at half its height: a row from 36 to
        // 54 is clicked at 45. Nothing is scrolled, so the row must be in view.
        Run("mousemove " + std::to_string(x + r.left + 30) + " " + std::to_string(y + (r.top + r.bottom) / 2) + " click 1");
        // The condition never holds, so Until uses its whole wait and gives the click time to take
        // effect.
        Until([] { return false; }, 100);
    }
    void Focus() { FocusWindow(c_->window.platformWindow); }
    std::string FramePart(u32 part) { return FramePartCentre(c_->window.platformWindow, part); }
    void ContentSize(i32* w, i32* h) {
        SRect content;
        UWindow::GetContentRect(c_->window.platformWindow, &content, nullptr, nullptr);
        *w = content.right - content.left;
        *h = content.bottom - content.top;
    }
    bool OkEnabled() { return c_->okButton->state & kViewEnabled; }
    Answers answers_;
    SFontChooser* c_ = nullptr;
};

TEST_F(FontChooserX11Test, AnswerCommandZeroIsRefusedAndOpensNothing) {
    EXPECT_EQ(ZqwUiTest::Raised([] { UFontChooser::Run(nullptr, nullptr, 0, 0, nullptr); }).first, 0x10002u);
    // The wait comes before the count so that a window opened late would still be noticed.
    Until([] { return false; }, 100);
    EXPECT_EQ(Showing(), 0);
}

TEST_F(FontChooserX11Test, OpeningOnNoFontListsFamiliesAndNoSizes) {
    Open(0);
    SPlatformWindow* w = c_->window.platformWindow;
    EXPECT_EQ(WmName(d_, Window(w->xWindow)), "Font Chooser");
    i32 width = 0, height = 0;
    ContentSize(&width, &height);
    EXPECT_EQ(width, 350);
    EXPECT_EQ(height, 340);
    u16 minW, minH, maxW, maxH;
    UWindow::GetSizeLimits(w, &minW, &minH, &maxW, &maxH);
    EXPECT_EQ(minW, 350);
    EXPECT_EQ(minH, 300);
    EXPECT_GE(maxW, 4000);   // as large as the window system allows
    EXPECT_EQ(maxH, maxW);
    std::vector<std::string> rows = Rows(c_->familyList);
    // Four built-in families, the empty separator and the two files from SetUp. The comparison
    // below stops at the separator, so the order of the files is left open.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 5),
              (std::vector<std::string>{"Quillenta", "Brisket-lune", "Hollow Tide", "Vermoli", ""}));
    EXPECT_EQ(Selected(c_->familyList), kNoRow);
    EXPECT_EQ(UListModel::GetRowCount(UListView::ListOf(c_->sizeList)), 0u);
    EXPECT_FALSE(OkEnabled());
    EXPECT_EQ(UListModel::GetRowHeight(UListView::ListOf(c_->familyList)), 18u);
    EXPECT_EQ(UListModel::GetFlags(UListView::ListOf(c_->familyList)), 0x281u);
    EXPECT_EQ(c_->window.closeCommand, kFontCancel);
    // OK without a font only beeps.
    const u32 beeps = USound::GetBeepCount();
    Focus();
    Run("key Return");
    Until([] { return false; }, 100);
    EXPECT_EQ(USound::GetBeepCount(), beeps + 1);
    EXPECT_TRUE(answers_.got.empty());
}

TEST_F(FontChooserX11Test, ChoosingAFamilyShowsItAtSize15AndChoosingASizeSetsIt) {
    Open(0);
    ClickRow(c_->familyList, 2);   // Hollow Tide
    ASSERT_NE(c_->font, 0u);
    EXPECT_EQ(Name(c_->font), "Hollow Tide");
    EXPECT_EQ(UFontDesc::GetSize(c_->font), 15);
    EXPECT_EQ(Rows(c_->sizeList), (std::vector<std::string>{"12", "15"}));
    EXPECT_EQ(Selected(c_->sizeList), 1u);
    EXPECT_TRUE(OkEnabled());
    SFontDesc shown = UView::GetFont(c_->sample);
    EXPECT_EQ(Name(shown), "Hollow Tide");
    EXPECT_EQ(UFontDesc::GetSize(shown), 15);
    // A click by the user marks the list as changed. The test of OK right after opening checks
    // that the chooser's own selection leaves this mark off.
    EXPECT_NE(c_->familyList->state & kViewChanged, 0);

    // Row 0 is size 12. The chosen font and the sample must both follow, not just the selection in
    // the list.
    ClickRow(c_->sizeList, 0);
    EXPECT_EQ(UFontDesc::GetSize(c_->font), 12);
    EXPECT_EQ(UFontDesc::GetSize(UView::GetFont(c_->sample)), 12);
    EXPECT_TRUE(OkEnabled());

    // A file of the "Fonts" folder.
    const std::vector<std::string> rows = Rows(c_->familyList);
    // The file's row is searched by name, and the assertion stops the test before a row past the
    // end could be clicked.
    u32 sable = 0;
    while (sable < rows.size() && rows[sable] != "Sable.fnt") ++sable;
    ASSERT_LT(sable, rows.size());
    ClickRow(c_->familyList, sable);
    EXPECT_EQ(Name(c_->font), "Sable.fnt");
    EXPECT_EQ(Rows(c_->sizeList).empty(), false);

    // The separator row chooses nothing.
    ClickRow(c_->familyList, 4);
    // The separator does not keep the previous choice: the font goes back to none, and the sizes,
    // the sample and OK follow it.
    EXPECT_EQ(c_->font, 0u);
    EXPECT_FALSE(OkEnabled());
    EXPECT_EQ(UListModel::GetRowCount(UListView::ListOf(c_->sizeList)), 0u);
    EXPECT_EQ(UView::GetFont(c_->sample), 0u);
    EXPECT_TRUE(answers_.got.empty());
}

TEST_F(FontChooserX11Test, OkRightAfterOpeningAnswersAsCancel) {
    SPString family = Text("Vermoli");
    SFontDesc font = UFontDesc::NewFromFields(&family, nullptr, 12, 0, 0, 0);
    Open(font);
    EXPECT_EQ(Selected(c_->familyList), 3u);
    EXPECT_EQ(c_->familyList->state & kViewChanged, 0);   // Run's own selection is not the user's
    EXPECT_EQ(c_->sizeList->state & kViewChanged, 0);
    EXPECT_NE(Selected(c_->sizeList), kNoRow);
    EXPECT_TRUE(OkEnabled());
    EXPECT_NE(c_->font, font);                            // a copy of its own
    // The point lies on OK, yet the answer below is 2, the one Cancel gives, as neither list
    // carries the changed mark.
    Run("mousemove " + At(c_->window.platformWindow, 253, 320) + " click 1");
    Until([] { return false; }, 100);
    ASSERT_EQ(answers_.got.size(), 1u);
    EXPECT_EQ(answers_.got[0].word5, 2u);
    EXPECT_EQ(answers_.got[0].command, 1000u);
    EXPECT_EQ(answers_.got[0].sender, uptr(c_));
    // After such an answer there is no font to take. The caller keeps the font it passed in and
    // releases it itself.
    EXPECT_EQ(UFontChooser::TakeFont(c_), 0u);
    EXPECT_EQ(UFontDesc::GetSize(font), 12);              // the caller's font is untouched
    UFontDesc::Release(&font);
}

TEST_F(FontChooserX11Test, ABuiltInFontNumberTakesANewSizeAsAFontObject) {
    Open(102);   // Hollow Tide by number, which has no size of its own to change
    EXPECT_EQ(Selected(c_->familyList), 2u);
    EXPECT_EQ(Rows(c_->sizeList), (std::vector<std::string>{"12", "15"}));
    // The hook has to be a plain function pointer, so its lambda cannot capture a local and counts
    // in a static. That outlives the test, hence the reset on the next line.
    static int reports = 0;
    reports = 0;
    UError::SetReportHook(+[](void*, SError*) { ++reports; }, nullptr);
    ClickRow(c_->sizeList, 0);
    // Removed before the checks, so that a failed assertion cannot leave the hook installed for
    // later tests.
    UError::SetReportHook(nullptr, nullptr);
    EXPECT_EQ(reports, 0);
    // A value of 256 or more is a font object; 102 was only a number. Picking a size must
    // therefore replace the number with an object of the same family.
    ASSERT_GE(c_->font, 256u);
    EXPECT_EQ(Name(c_->font), "Hollow Tide");
    EXPECT_EQ(UFontDesc::GetSize(c_->font), 12);
    EXPECT_EQ(UFontDesc::GetSize(UView::GetFont(c_->sample)), 12);
    EXPECT_TRUE(OkEnabled());
}

TEST_F(FontChooserX11Test, OkAfterAChoiceHandsTheFontOver) {
    Open(0);
    ClickRow(c_->familyList, 1);
    // Shift is held during the click so that the answer can be checked for carrying the modifier
    // keys.
    Run("mousemove " + At(c_->window.platformWindow, 253, 320) + " keydown shift click 1 keyup shift");
    Until([] { return false; }, 100);
    ASSERT_EQ(answers_.got.size(), 1u);
    EXPECT_EQ(answers_.got[0].word5, 1u);
    EXPECT_NE(answers_.got[0].modifiers & kModShift, 0u);
    // Taking the font moves ownership to the caller: a second call returns 0, and the font still
    // works after the chooser is disposed. The caller then has to release it.
    SFontDesc font = UFontChooser::TakeFont(c_);
    EXPECT_EQ(Name(font), "Brisket-lune");
    EXPECT_EQ(UFontChooser::TakeFont(c_), 0u);            // handed over once
    UFontChooser::Dispose(&c_);
    EXPECT_TRUE(Until([&] { return Showing() == 0; }));
    EXPECT_EQ(UFontDesc::GetSize(font), 15);
    UFontDesc::Release(&font);
}

TEST_F(FontChooserX11Test, CancelEscapeAndTheCloseBoxGiveNoFontBack) {
    SPString family = Text("Quillenta");
    SFontDesc font = UFontDesc::NewFromFields(&family, nullptr, 15, 0, 0, 0);
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        answers_.got.clear();
        Open(font);
        // A family is picked first, so each way of cancelling has a font to give up.
        ClickRow(c_->familyList, 2);
        if (how == 0) Run("mousemove " + At(c_->window.platformWindow, 150, 320) + " click 1");
        // Keys go to the focused window, so the focus is set first; the two pointer cases do not
        // need it.
        if (how == 1) Focus(), Run("key Escape");
        if (how == 2) Run("mousemove " + FramePart(kFramePartCloseBox) + " click 1");
        Until([] { return false; }, 100);
        ASSERT_EQ(answers_.got.size(), 1u);
        EXPECT_EQ(answers_.got[0].word5, 2u);
        // The chooser has already dropped its font when the answer arrives, before TakeFont is
        // called.
        EXPECT_EQ(c_->font, 0u);
        EXPECT_EQ(UFontChooser::TakeFont(c_), 0u);
        UFontChooser::Dispose(&c_);
        EXPECT_TRUE(Until([&] { return Showing() == 0; }));
    }
    UFontDesc::Release(&font);
}

TEST_F(FontChooserX11Test, TheZoomBoxGivesTheTallWindow) {
    Open(0);
    Run("mousemove " + FramePart(kFramePartZoomBox) + " click 1");
    i32 w = 0, h = 0;
    EXPECT_TRUE(Until([&] {
        ContentSize(&w, &h);
        return h == 500;
    }));
    EXPECT_EQ(w, 350);
    // Asks the server for the height too, so that the toolkit's own record cannot be right while
    // the real window kept its old size.
    const std::string info = Tool("xwininfo -id " + std::to_string(c_->window.platformWindow->xWindow));
    const SRect& f = c_->window.platformWindow->bounds;
    EXPECT_NE(info.find("Height: " + std::to_string(f.bottom - f.top) + "\n"), std::string::npos) << info;
    // The buttons and the sample follow the bottom.
    EXPECT_EQ(c_->okButton->bounds.bottom, 333 + 160);
    EXPECT_EQ(c_->sample->bounds.bottom, 300 + 160);
}

TEST_F(FontChooserX11Test, TheSplitterSharesTheHeightWithinItsLimitsAndMovesBothLists) {
    Open(0);
    SPlatformWindow* w = c_->window.platformWindow;
    struct Step {
        i32 from, to;          // pointer y on the divider, then where it is let go
        i32 listBottom;        // both lists' bottom; the sample starts 10 pixels lower
    };
    // Each step starts where the last one left the divider, 5 pixels below the lists, so their
    // order matters. From 205 to 155 is 50 up: 200 becomes 150. The drag to 20 would give 15 but
    // stops at 80, 50 below the lists' top of 30. The drag to 600 stops at 260, where the sample
    // runs from 270 to 300.
    const Step steps[] = {
        {205, 155, 150},
        {155, 20, 80},         // the lists keep 50 pixels
        {85, 600, 260},        // the sample keeps 30
        {265, 205, 200},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.to);
        Run("mousemove " + At(w, 175, s.from) + " mousedown 1");
        // The stop halfway gives the drag a move of its own between press and release.
        Run("mousemove " + At(w, 175, (s.from + s.to) / 2));
        Run("mousemove " + At(w, 175, s.to) + " mouseup 1");
        Until([] { return false; }, 100);
        EXPECT_EQ(c_->familyList->bounds.bottom, s.listBottom);
        EXPECT_EQ(c_->sizeList->bounds.bottom, s.listBottom);
        EXPECT_EQ(c_->familyList->bounds.top, 30);
        EXPECT_EQ(c_->sizeList->bounds.top, 30);
        EXPECT_EQ(c_->sample->bounds.top, s.listBottom + 10);
        EXPECT_EQ(c_->sample->bounds.bottom, 300);
    }
}

TEST_F(FontChooserX11Test, ADisposedChooserReleasesItsFont) {
    // A first window leaves the window system's lasting blocks behind: counted from after it.
    Open(0);
    UFontChooser::Dispose(&c_);
    EXPECT_TRUE(Until([&] { return Showing() == 0; }));
    Settle();
    u32 before = 0, after = 0;
    // Counted before the font is made, so the caller's font, the chooser's copy and the window
    // must all be gone at the second count.
    UMemory::GetBlockCount(&before);
    SPString family = Text("Tidewater.fnt");
    SFontDesc font = UFontDesc::NewFromFields(&family, nullptr, 15, 0, 0, 0);
    Open(font);
    // Choosing another family replaces the chooser's copy, so a leak of the replaced font would
    // show as well.
    ClickRow(c_->familyList, 0);
    UFontChooser::Dispose(&c_);
    EXPECT_TRUE(Until([&] { return Showing() == 0; }));
    UFontDesc::Release(&font);
    Settle();
    UMemory::GetBlockCount(&after);
    EXPECT_EQ(after, before);
    // Only a live chooser answers.
    SFontChooser* bare = UFontChooser::NewDialog();
    EXPECT_EQ(ZqwUiTest::Raised([&] { UFontChooser::TakeFont(bare); }).first, 0x10019u);
    EXPECT_EQ(ZqwUiTest::Raised([&] { UFontChooser::BringToFront(bare); }).first, 0x10019u);
    // Dispose sets the pointer it is given to null, so it gets a copy. The bare dialog is still
    // needed through the original pointer, because its window is disposed separately below.
    SFontChooser* ref = bare;
    UFontChooser::Dispose(&ref);
    EXPECT_EQ(ref, nullptr);
    SWindow* w = &bare->window;
    UView::DisposeWindow(&w);
}

TEST_F(FontChooserX11Test, Screenshot) {
    SPString family = Text("Hollow Tide");
    SFontDesc font = UFontDesc::NewFromFields(&family, nullptr, 15, 0, 0, 0);
    Open(font);
    // Released while the window is open: the chooser draws with its own copy.
    UFontDesc::Release(&font);
    Focus();
    // Asks for a full repaint and waits longer than usual, so the picture is read after the
    // drawing is done.
    UWindow::InvalidateAll(c_->window.platformWindow);
    Until([] { return false; }, 300);
    XwdImage shot;
    ASSERT_TRUE(ReadXwd(Window(c_->window.platformWindow->xWindow), &shot));
    ASSERT_TRUE(WriteScreenshot("font-chooser.png", shot));
}

}  // namespace
