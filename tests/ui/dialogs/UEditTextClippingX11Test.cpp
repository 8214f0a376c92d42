// The "Save Text Clipping" dialog on a real server: its title and size, the proposed name with its
// stem selected, Save and Save URL writing into "Clippings", the message for a text without a URL,
// Escape closing it, the text menu's entry opening it, and a screenshot.
#include "ui/dialogs/UEditTextClipping.h"

#include <sys/stat.h>

#include "ui/X11Host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/UText.h"
#include "platform/UAppHooks.h"
#include "platform/UFileSys.h"
#include "platform/USystem.h"
#include "platform/UWindowInput.h"
#include "platform/TempFolder.h"
#include "ui/dialogs/UFileDialog.h"
#include "ui/models/UEditText.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/UViewWindow.h"
#include "ui/view/classes/UTextEditView.h"
#include "ui/view/classes/ULabelView.h"
#include "support/UiTestSupport.h"

using namespace ZqwUiX11;
using namespace ZqwWindowTest;

namespace {

std::string ReadFile(const std::string& path) { return TempFolder::ReadPath(path); }
const u8* U(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }

// Runs each dialog inside a temporary program folder, so "Clippings" is made there. Open returns a
// pointer that is good only until the dialog closes itself after a save or cancel. From then on
// the tests look at the server's windows and at the files.
class ClippingX11Test : public X11Fixture {
protected:
    ZqwUiTest::ProgramFolderInTemp tmp;
    // The file layer is started only when the base set-up has not skipped the test.
    void SetUp() override {
        X11Fixture::SetUp();
        if (IsSkipped()) return;
        UFileSys::Init();
    }
    void TearDown() override {
        X11Fixture::TearDown();
    }
    // Waits until the window is active and not merely created, so that focus and drawing are
    // settled before a test goes on.
    SClippingDialog* Open(const std::string& text) {
        SClippingDialog* d = UEditText::SaveClippingDialog(U(text), u32(text.size()), nullptr);
        Until([&] { return UWindow::GetState(d->window.platformWindow) == kWindowActive; });
        return d;
    }
    u32 XId(SClippingDialog* d) { return u32(d->window.platformWindow->xWindow); }
    // Copies the text out of the edit, so the result stays usable when the edit changes or goes
    // away.
    static std::string Text(SEditText* e) {
        u32 n = 0;
        const u8* p = UEditText::GetTextPtr(e, &n, nullptr);
        return std::string(reinterpret_cast<const char*>(p), n);
    }
    // Dialogs with this title the server still shows.
    int Showing() {
        // Pending requests are pushed out first, since xdotool looks at the server over its own
        // connection. Each window found is one line of output.
        XSync(d_, False);
        const std::string out = Tool("xdotool search --onlyvisible --name '^Save Text Clipping$'");
        int n = 0;
        for (char c : out) n += c == '\n';
        return n;
    }
    std::string Clip(const std::string& name) { return ReadFile(tmp / ("Clippings/" + name)); }
};

TEST_F(ClippingX11Test, TitleSizeAndProposedName) {
    SClippingDialog* d = Open("  Hello\r\nworld");
    const std::string title = Tool("xprop -id " + std::to_string(XId(d)) + " WM_NAME");
    EXPECT_NE(title.find("\"Save Text Clipping\""), std::string::npos) << title;
    SRect content;
    UWindow::GetContentRect(d->window.platformWindow, &content, nullptr, nullptr);
    EXPECT_EQ(content.right - content.left, 400);
    EXPECT_EQ(content.bottom - content.top, 246);
    u16 minW, minH, maxW, maxH;
    UWindow::GetSizeLimits(d->window.platformWindow, &minW, &minH, &maxW, &maxH);
    EXPECT_EQ(minW, 280);
    EXPECT_EQ(minH, 150);
    SEditText* name = UEditText::GetClippingNameEdit(d);
    EXPECT_EQ(Text(name), "Helloworld.txt");
    u32 a = 0, b = 0;
    UEditText::GetSelection(name, &a, &b);
    EXPECT_EQ(a, 0u);
    // The selection from 0 to 10 covers "Helloworld" and stops before ".txt", so typing replaces
    // the name and keeps the extension.
    EXPECT_EQ(b, 10u);
    // Only the name is cleaned up. The text to be saved keeps its leading spaces and line break.
    EXPECT_EQ(Text(UEditText::GetClippingTextEdit(d)), "  Hello\r\nworld");
    EXPECT_EQ(d->window.closeCommand, kClippingCancel);
    UView::SendWindowCommand(&d->window, kClippingCancel, 1, 0);
    EXPECT_TRUE(Until([&] { return Showing() == 0; }));
}

// The zoom box fits the window to the text view's content, never below 100 x 100 of text.
TEST_F(ClippingX11Test, ZoomBoxFitsTheWindowToTheText) {
    // Sixteen lines need more height than the window has at first, so fitting has to make it grow.
    std::string text;
    for (int i = 0; i < 16; ++i) text += "line " + std::to_string(i) + "\n";
    SClippingDialog* d = Open(text);
    SPlatformWindow* pw = d->window.platformWindow;
    void* refcon = nullptr;
    WindowEventProc zoom = UWindow::GetZoomBoxHandler(pw, &refcon);
    ASSERT_NE(zoom, nullptr);
    SRect before, after;
    UWindow::GetContentRect(pw, &before, nullptr, nullptr);
    SInputEvent e{};
    // The handler is called directly with the context it was registered with and an empty event,
    // so no click on the frame is needed.
    zoom(refcon, &e);
    UWindow::GetContentRect(pw, &after, nullptr, nullptr);
    EXPECT_GT(after.bottom - after.top, before.bottom - before.top);
    // The pane is reached through the head structure of the scrolling text view, and it is asked
    // for both the content size and the visible size.
    SScrollPane* pane = reinterpret_cast<SScrollerViewHead*>(d->textView)->pane;
    u32 cw = 0, ch = 0;
    i32 vw = 0, vh = 0;
    UScrollPane::GetContentSize(pane, &cw, &ch);
    UScrollPane::GetVisibleSize(pane, &vw, &vh);
    EXPECT_EQ(u32(vh), ch);   // the whole text in sight
    // A short text shrinks it to 100 pixels of text.
    UEditText::SetText(UEditText::GetClippingTextEdit(d), U(std::string("ab")), 2);
    zoom(refcon, &e);
    UWindow::GetContentRect(pw, &after, nullptr, nullptr);
    EXPECT_LT(after.bottom - after.top, before.bottom - before.top);
    UScrollPane::GetVisibleSize(pane, &vw, &vh);
    // Two letters need far less height than 100, so it is the lower limit that decides here.
    EXPECT_EQ(vh, 100);
    UView::SendWindowCommand(&d->window, kClippingCancel, 1, 0);
}

struct SaveCase {
    const char* text;
    const char* typedName;   // null: the proposed one
    u32 command;
    const char* file;
    const char* bytes;
};
// Save puts a byte order mark before the text and adds .txt only to a name without an extension,
// so "notes.md" stays as it is. Save URL writes just the address found and swaps the extension:
// "site.txt" becomes "site.url". In a proposed name each slash of the address turns into a dash.
const SaveCase kSaves[] = {
    {"  Hello\r\nworld", nullptr, kClippingSave, "Helloworld.txt", "\xEF\xBB\xBF  Hello\r\nworld"},
    {"   ", "spaces", kClippingSave, "spaces.txt", "\xEF\xBB\xBF   "},
    {"kept as typed", "notes.md", kClippingSave, "notes.md", "\xEF\xBB\xBFkept as typed"},
    {"Read http://example.com/page?x=1 later", nullptr, kClippingSaveUrl, "Read http:--example.com-page?x=1 later.url",
     "[InternetShortcut]\r\nURL=http://example.com/page?x=1\r\n"},
    {"www.example.org", "site.txt", kClippingSaveUrl, "site.url", "[InternetShortcut]\r\nURL=www.example.org\r\n"},
};

TEST_F(ClippingX11Test, SaveAndSaveUrlWriteIntoClippingsAndClose) {
    for (const SaveCase& c : kSaves) {
        SCOPED_TRACE(c.text);
        SClippingDialog* d = Open(c.text);
        if (c.typedName) UEditText::SetText(UEditText::GetClippingNameEdit(d), U(c.typedName), u32(std::strlen(c.typedName)));
        UView::SendWindowCommand(&d->window, c.command, 1, 0);
        // The file is read only after the dialog has gone, and d must not be used from here on.
        EXPECT_TRUE(Until([&] { return Showing() == 0; }));
        EXPECT_EQ(Clip(c.file), c.bytes);
    }
}

TEST_F(ClippingX11Test, NoUrlShowsTheMessageAndKeepsTheDialog) {
    SClippingDialog* d = Open("just words here");
    // The list of top-level windows before and after shows that another window has appeared,
    // whatever its title is.
    const std::string before = Tool("xwininfo -root -children");
    UView::SendWindowCommand(&d->window, kClippingSaveUrl, 1, 0);
    Until([] { return false; }, 300);
    // The dialog must still be a valid window, since the user has to be able to correct the text
    // or cancel.
    EXPECT_EQ(UView::CheckWindow(d), &d->window);
    EXPECT_EQ(Showing(), 1);
    const std::string after = Tool("xwininfo -root -children");
    EXPECT_GT(std::count(after.begin(), after.end(), '\n'), std::count(before.begin(), before.end(), '\n'));
    Run("key Return");   // the message window has the focus: its OK closes it
    Until([] { return false; }, 200);
    // An empty name beeps and writes nothing.
    UEditText::SetText(UEditText::GetClippingNameEdit(d), nullptr, 0);
    UView::SendWindowCommand(&d->window, kClippingSave, 1, 0);
    EXPECT_EQ(Showing(), 1);
    // The program folder is completely empty, so a refused save doesn't even create "Clippings".
    EXPECT_EQ(Tool("ls -A '" + tmp.Path() + "'"), "");
    // Escape is the container's cancel command.
    Run("windowfocus --sync " + std::to_string(XId(d)) + " key Escape");
    EXPECT_TRUE(Until([&] { return Showing() == 0; }));
}

// The buttons, pressed with the pointer: Cancel writes nothing, Save URL and Save write their files.
TEST_F(ClippingX11Test, ButtonsClickedWithThePointer) {
    // A point in the dialog's content and the file its button writes, or null for the button that
    // writes nothing.
    struct Press {
        i32 x, y;
        const char* file;
    };
    // Cancel has to come first: its check wants an empty program folder, and the later passes
    // leave files there.
    const Press presses[] = {{95, 223, nullptr}, {205, 223, "link here.url"}, {318, 223, "link here.txt"}};
    for (const Press& p : presses) {
        SCOPED_TRACE(p.x);
        SClippingDialog* d = Open("link here http://example.com/x");
        const std::string name = "link here";
        // The name is typed without an extension, so each button has to add its own.
        UEditText::SetText(UEditText::GetClippingNameEdit(d), U(name), u32(name.size()));
        Run("mousemove --sync " + At(d->window.platformWindow, p.x, p.y) + " click 1");
        EXPECT_TRUE(Until([&] { return Showing() == 0; }));
        if (p.file) EXPECT_FALSE(Clip(p.file).empty());
        else EXPECT_EQ(Tool("ls -A '" + tmp.Path() + "'"), "");
    }
    EXPECT_EQ(Clip("link here.url"), "[InternetShortcut]\r\nURL=http://example.com/x\r\n");
    EXPECT_EQ(Clip("link here.txt"), "\xEF\xBB\xBFlink here http://example.com/x");
}

// The text engine's "Save Text Clipping..." opens the dialog over the selection.
TEST_F(ClippingX11Test, ContextCommandOpensTheDialogOverTheSelection) {
    const SRect bounds = {0, 0, 200, 100};
    SEditText* e = UEditText::New(&bounds, 0);
    const std::string text = "before http://example.com after";
    UEditText::SetText(e, U(text), u32(text.size()));
    // "before " takes 7 bytes and the address 18, so 7 to 25 selects exactly the address.
    UEditText::SetSelection(e, 7, 25);
    SViewMessage m{};
    m.code = 1;
    m.command = 110;
    UEditText::HandleContextCommand(e, &m);
    // The edit is gone before the dialog is looked for, so the dialog has to manage without the
    // edit it was opened from.
    UEditText::Dispose(&e);
    EXPECT_TRUE(Until([&] { return Showing() == 1; }));
    const std::string found = Tool("xdotool search --onlyvisible --name '^Save Text Clipping$'");
    // The test has no pointer to this dialog, so it takes the first id that xdotool prints and
    // sends Escape to that window.
    Run("windowfocus --sync " + found.substr(0, found.find('\n')) + " key Escape");
    EXPECT_TRUE(Until([&] { return Showing() == 0; }));
}

// A label's "Save Text Clipping..." opens the dialog over the label's text.
TEST_F(ClippingX11Test, LabelMenuOpensTheDialog) {
    const SRect r = {0, 0, 200, 20};
    SPString t = {};
    const std::string text = "Status: connected";
    // The length is a single byte, so a text set this way can have at most 255 bytes.
    t.len = u8(text.size());
    std::memcpy(t.text, text.data(), text.size());
    SView* label = UView::NewLabel(nullptr, &r, kViewOptVisible, &t, 0);
    SViewMessage m{};
    m.code = 1;
    m.command = ULabelView::kSaveClippingCommand;
    ULabelView::HandleContextChoice(label, &m);
    // As with the edit, the dialog has to outlast the label whose text it took.
    UView::DisposeView(&label);
    EXPECT_TRUE(Until([&] { return Showing() == 1; }));
    const std::string found = Tool("xdotool search --onlyvisible --name '^Save Text Clipping$'");
    Run("windowfocus --sync " + found.substr(0, found.find('\n')) + " key Escape");
    EXPECT_TRUE(Until([&] { return Showing() == 0; }));
}

TEST_F(ClippingX11Test, Screenshot) {
    SClippingDialog* d =
        Open("Meeting at 10:30 in room 4.\nAgenda: http://intranet.example.com/agenda\nBring the caf\xC3\xA9 receipts.");
    // Gives the window time to finish drawing before the shot is taken.
    Until([] { return false; }, 300);
    XwdImage shot;
    ASSERT_TRUE(ReadXwd(XId(d), &shot));
    ASSERT_TRUE(WriteScreenshot("save-text-clipping.png", shot));
    UView::SendWindowCommand(&d->window, kClippingCancel, 1, 0);
    EXPECT_TRUE(Until([&] { return Showing() == 0; }));
}

// With Alt, Save and Save URL go through the save dialog into the folder the user picks; the
// clipping dialog hides meanwhile and closes with the answer, whichever it is.
TEST_F(ClippingX11Test, AltSavesThroughTheSaveDialog) {
    // confirm chooses between the save dialog's two answers. A null file marks the case that is
    // cancelled and writes nothing.
    struct Case {
        u32 command;
        bool confirm;
        const char* file;
        const char* bytes;
    };
    const Case cases[] = {
        {kClippingSave, true, "Helloworld.txt", "\xEF\xBB\xBF  Hello\r\nworld"},
        {kClippingSaveUrl, true, "Helloworld www.example.org-x.url", "[InternetShortcut]\r\nURL=www.example.org/x\r\n"},
        {kClippingSave, false, nullptr, nullptr},
    };
    const std::string place = tmp / "picked";
    mkdir(place.c_str(), 0755);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The global holds a reference that must be released before it is replaced. Pointing it at
        // "picked" makes the save dialog start there, so no folder has to be chosen by hand.
        UFileSys::DisposeRef(&gLastChooserFolder);
        gLastChooserFolder = UFileSys::OpenFolder(RootFolder(), nullptr, 0, nullptr, 0);
        UFileSys::SetPath(gLastChooserFolder, U(place), u32(place.size()));
        SClippingDialog* d = Open(c.command == kClippingSave ? "  Hello\r\nworld" : "  Hello\r\nworld www.example.org/x");
        UView::SendWindowCommand(&d->window, c.command, 1, kModAlt);
        // Stops the test if no save dialog was opened, because the lines below read through this
        // pointer.
        ASSERT_NE(d->chooser, nullptr);
        EXPECT_FALSE(UWindow::IsVisible(d->window.platformWindow));
        SFileDialog* chooser = d->chooser;
        EXPECT_EQ(chooser->command, kClippingChosen);
        u8 text[256];
        const SEditText* nameEdit = UTextEditView::EditOf(chooser->nameField);
        const std::string proposed(reinterpret_cast<char*>(text), UEditText::GetText(const_cast<SEditText*>(nameEdit), text, 255));
        // The proposal already has the extension that fits the command. For Save URL the line
        // break is dropped and the slash in the address has become a dash.
        EXPECT_EQ(proposed, c.file ? c.file : "Helloworld.txt");
        if (!c.confirm && c.command == kClippingSave) {
            // A second save dialog is refused while one is open.
            SViewMessage again{};
            again.command = kClippingSave;
            again.modifiers = kModAlt;
            u32 code = 0;
            // The refusal comes as a raised SError. The code starts at 0, so a call that raised
            // nothing would fail the comparison.
            try {
                UEditText::WriteClippingFile(d, &again);
            } catch (const SError& e) {
                code = e.code;
            }
            EXPECT_EQ(code, 0x10002u);
        }
        // 1002 confirms the save dialog and 1003 cancels it. Either answer also closes the hidden
        // clipping dialog, so neither pointer may be used afterwards.
        UView::SendWindowCommand(&chooser->window, c.confirm ? 1002 : 1003, 1, 0);
        EXPECT_TRUE(Until([&] { return Showing() == 0; }));
        if (c.file) {
            EXPECT_EQ(ReadFile(place + "/" + c.file), c.bytes);
        }
    }
    EXPECT_EQ(Tool("ls -A '" + tmp.Path() + "'"), "picked\n") << "nothing went into Clippings";
    // The global outlives the test, so its reference into the temporary folder is released here.
    UFileSys::DisposeRef(&gLastChooserFolder);
}

}  // namespace
