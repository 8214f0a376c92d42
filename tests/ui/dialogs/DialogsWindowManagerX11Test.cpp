// The toolkit's dialogs as a user meets them on a desktop, once under a reparenting window manager
// (openbox) and once on a bare server: each is mapped (and framed by the manager), named for the
// manager, holds the keyboard focus once shown so that typed keys reach it with no help, answers
// its keys, and answers the manager's close once as its close box. Skipped without a display.
#include "ui/dialogs/UColorChooser.h"
#include "ui/dialogs/UErrorAlert.h"
#include "ui/dialogs/UFileChooser.h"
#include "ui/dialogs/UFileDialog.h"
#include "ui/dialogs/UFontChooser.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/UDeferredTask.h"
#include "core/UError.h"
#include "graphics/UFontDesc.h"
#include "platform/TempFolder.h"
#include "platform/UAppHooks.h"
#include "platform/UFileSys.h"
#include "platform/USystem.h"
#include "platform/UWindowInput.h"
#include "ui/UToolkitHooks.h"
#include "ui/dialogs/UMessageWindow.h"
// Xlib's macros come after the toolkit's headers.
#include "ui/WindowManagerHost.h"

using namespace ZqwUiX11;
using namespace ZqwWindowTest;

namespace {

enum Kind { kSaveAlert, kSaveWindow, kRename, kOpenFile, kSaveFile, kColor, kFont, kErrorAlert };

class DialogsX11 : public X11Fixture {
public:
    TempFolder tmp;
    SPString savedAppName = gAppName;
    SProgramFolder savedFolder = gProgramFolder;
    std::string savedHome;

    // What the dialogs answered (word 5 of each answer), and the dialogs a receiver still holds.
    std::vector<u32> answers;
    std::vector<void*> requests;
    SRenameDialog* rename = nullptr;
    SFileDialog* file = nullptr;
    SColorChooser* color = nullptr;
    SFontChooser* font = nullptr;
    SFontDesc startFont = 0;
    SPlatformWindow* document = nullptr;   // the window the user was typing in
    std::vector<u32> typed;                // the characters it got

    void SetUp() override {
        X11Fixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        UToolkitHooks::Install();
        UFileSys::Init();
        gAppName = Text("Notebook");
        if (const char* h = getenv("HOME")) savedHome = h;
        const std::string home = tmp / "home", tree = tmp / "tree";
        mkdir(home.c_str(), 0755);
        mkdir(tree.c_str(), 0755);
        mkdir((tmp / "Fonts").c_str(), 0755);
        std::ofstream(tree + "/notes.txt") << "notes\n";
        setenv("HOME", home.c_str(), 1);
        gProgramFolder.path = const_cast<char*>(tmp.Path().c_str());
        gProgramFolder.length = u32(tmp.Path().size());
        UFileSys::DisposeRef(&gLastChooserFolder);
        gLastChooserFolder = UFileSys::OpenFolder(RootFolder(), nullptr, 0, nullptr, 0);
        UFileSys::SetPath(gLastChooserFolder, reinterpret_cast<const u8*>(tree.data()), u32(tree.size()));
        SPString family = Text("Quillenta");
        startFont = UFontDesc::NewFromFields(&family, nullptr, 15, 0, 0, 0);
        // Keys must reach a dialog through the focus, not through the window under the pointer.
        Run("mousemove 1270 1010");
        const SRect content = {40, 60, 640, 560};
        SPString title = Text("notes.txt");
        document = UWindow::New(this, &content, kWindowCloseBox, 0, &title);
        UWindow::SetKeyHandler(document, [](void* c, const SInputEvent* e) {
            if (e->kind == kEventKeyDown) static_cast<DialogsX11*>(c)->typed.push_back(e->character);
        });
    }
    void TearDown() override {
        if (d_) {
            for (void*& r : requests) UFileChooser::DisposeSaveRequest(&r);
            while (UDeferredTask::RunPending()) {
            }
            UFileChooser::DisposeRename(&rename);
            UFileChooser::Dispose(&file);
            UColorChooser::Dispose(&color);
            UFontChooser::Dispose(&font);
            UFontDesc::Release(&startFont);
            UFileSys::DisposeRef(&gLastChooserFolder);
            UWindow::Dispose(&document);
        }
        gAppName = savedAppName;
        gProgramFolder = savedFolder;
        if (!savedHome.empty()) setenv("HOME", savedHome.c_str(), 1);
        X11Fixture::TearDown();
    }

    // Each receiver does what a program does with an answer: it takes it and lets the dialog go.
    static void SaveAnswered(void* c, SViewMessage* m) {
        auto* t = static_cast<DialogsX11*>(c);
        t->answers.push_back(m->word5);
        for (void*& r : t->requests)
            if (r == reinterpret_cast<void*>(m->sender)) UFileChooser::DisposeSaveRequest(&r);
    }
    static void RenameAnswered(void* c, SViewMessage* m) {
        auto* t = static_cast<DialogsX11*>(c);
        t->answers.push_back(m->word5);
        UFileChooser::DisposeRename(&t->rename);
    }
    static void FileAnswered(void* c, SViewMessage* m) {
        auto* t = static_cast<DialogsX11*>(c);
        t->answers.push_back(m->word5);
        SFileRef* result = UFileChooser::GetResult(t->file, nullptr, nullptr);
        UFileSys::DisposeRef(&result);
        UFileChooser::Dispose(&t->file);
    }
    static void ColorAnswered(void* c, SViewMessage* m) {
        auto* t = static_cast<DialogsX11*>(c);
        t->answers.push_back(m->word5);
        UColorChooser::Dispose(&t->color);
    }
    static void FontAnswered(void* c, SViewMessage* m) {
        auto* t = static_cast<DialogsX11*>(c);
        t->answers.push_back(m->word5);
        SFontDesc taken = UFontChooser::TakeFont(t->font);
        UFontDesc::Release(&taken);
        UFontChooser::Dispose(&t->font);
    }

    void Ask(const char* name) {
        SPString n = Text(name);
        requests.push_back(UFileChooser::AskSaveChanges(&SaveAnswered, this, 700, kSaveReasonClosing, &n));
    }
    // The X window of the dialog the user has in front of them; 0 once it has gone.
    Window Shown(Kind kind) {
        SPlatformWindow* w = nullptr;
        switch (kind) {
        case kSaveAlert:
            if (SMessageWindow* mw = UFileChooser::GetSaveDocumentAlert()) w = UMessageWindow::GetWindow(mw);
            break;
        case kSaveWindow:
            if (SSaveChangesWindow* s = UFileChooser::GetSaveChangesWindow()) w = s->window.platformWindow;
            break;
        case kRename: w = rename ? rename->window.platformWindow : nullptr; break;
        case kOpenFile:
        case kSaveFile: w = file ? UFileChooser::GetWindow(file) : nullptr; break;
        case kColor: w = color ? color->window.platformWindow : nullptr; break;
        case kFont: w = font ? font->window.platformWindow : nullptr; break;
        case kErrorAlert: {
            // The first id xdotool lists; it may print nothing else but a line break while the
            // alert is still being mapped.
            const std::string ids = Tool("xdotool search --onlyvisible --name '^Error$' 2>/dev/null");
            const size_t at = ids.find_first_of("0123456789");
            return at == std::string::npos ? 0 : Window(std::stoul(ids.substr(at)));
        }
        }
        return w && UWindow::IsVisible(w) ? w->xWindow : 0;
    }
    Window Open(Kind kind) {
        switch (kind) {
        case kSaveAlert:
            Ask("notes.txt");
            UDeferredTask::RunPending();
            break;
        case kSaveWindow:
            Ask("notes.txt");
            Ask("budget.csv");
            Ask("letter.txt");
            UDeferredTask::RunPending();
            break;
        case kRename: {
            SPString n = Text("report.txt");
            rename = UFileChooser::AskRename(&RenameAnswered, this, 800, &n);
            break;
        }
        case kOpenFile: file = UFileChooser::OpenFile(&FileAnswered, this, 77, kOpenRead, nullptr); break;
        case kSaveFile: {
            const SPString type = Text("text/plain"), name = Text("report.html");
            file = UFileChooser::SaveFileAs(&FileAnswered, this, 77, &type, &name, nullptr, 0, kOpenRead | kOpenWrite);
            break;
        }
        case kColor: color = UColorChooser::Run(&ColorAnswered, this, 31, UColor::Make(40, 120, 200), 0, nullptr); break;
        case kFont: font = UFontChooser::Run(&FontAnswered, this, 32, startFont, nullptr); break;
        case kErrorAlert: {
            SError e;
            e.code = 0x1000c;
            SPString prefix = Text("Chat: ");
            USystem::ReportError(&e, &prefix);
            break;
        }
        }
        Window xw = 0;
        Until([&] { return (xw = Shown(kind)) != 0 && Viewable(xw); });
        // A manager places, frames and focuses in its own time.
        Settle(d_);
        Until([] { return false; }, 250);
        return xw;
    }
    bool Viewable(Window xw) {
        XWindowAttributes a;
        return XGetWindowAttributes(d_, xw, &a) && a.map_state == IsViewable;
    }
    bool Gone(Kind kind) {
        return Until([&] { return Shown(kind) == 0; });
    }
    // The server's own answer: xdotool's fails when the focus is the pointer root.
    Window FocusWindow() {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d_, &focus, &revert);
        return focus;
    }

    struct Case {
        Kind kind;
        const char* title;     // _NET_WM_NAME
        const char* action;    // an xdotool key, or "close" for the manager's close
        std::vector<u32> answered;   // word 5 of each answer
        bool goes;             // the window goes
    };
    void Check(const Case& c);
};

using DialogsUnderOpenboxX11 = UnderOpenbox<DialogsX11>;
class DialogsNoManagerX11 : public DialogsX11 {};

void DialogsX11::Check(const Case& c) {
    SCOPED_TRACE(testing::Message() << c.title << ", " << c.action);
    answers.clear();
    // Each dialog comes up over the document the user is typing in.
    UWindow::ShowHide(document, kWindowShowRaised);
    Run("windowfocus --sync " + std::to_string(document->xWindow));
    ASSERT_TRUE(Until([&] { return UWindow::GetFocusWindow() == document; }));
    const Window xw = Open(c.kind);
    ASSERT_NE(xw, 0u) << "the dialog never showed";

    // Mapped where the user sees it, inside the manager's frame when there is one.
    const ScreenPlace place = ReadScreenPlace(xw);
    EXPECT_TRUE(place.viewable);
    EXPECT_GT(place.width, 0);
    const Window parent = ParentOf(d_, xw);
    if (gManager) {
        EXPECT_NE(parent, DefaultRootWindow(d_)) << "the manager left it unframed";
        EXPECT_NE(Tool("xprop -id " + std::to_string(xw) + " _NET_FRAME_EXTENTS").find(" = "), std::string::npos);
    } else {
        EXPECT_EQ(parent, DefaultRootWindow(d_));
    }
    EXPECT_EQ(Tool("xprop -id " + std::to_string(xw) + " _NET_WM_NAME"),
              std::string("_NET_WM_NAME(UTF8_STRING) = \"") + c.title + "\"\n");
    // A dialog of the document, so that a manager keeps it above the document; the document is a
    // top-level window.
    char owner[64];
    std::snprintf(owner, sizeof owner, "WM_TRANSIENT_FOR(WINDOW): window id # 0x%lx\n", document->xWindow);
    EXPECT_EQ(Tool("xprop -id " + std::to_string(xw) + " WM_TRANSIENT_FOR"), owner);
    EXPECT_EQ(Tool("xprop -id " + std::to_string(xw) + " _NET_WM_WINDOW_TYPE"),
              "_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG\n");
    EXPECT_EQ(Tool("xprop -id " + std::to_string(document->xWindow) + " _NET_WM_WINDOW_TYPE"),
              "_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_NORMAL\n");

    // The focus is the dialog's, so that what the user types goes to it.
    EXPECT_EQ(FocusWindow(), xw) << "the dialog was shown without the keyboard focus";
    if (gManager) {
        EXPECT_EQ(Tool("xdotool getactivewindow"), std::to_string(xw) + "\n");
    }
    EXPECT_TRUE(Until([&] { return UWindow::GetFocusWindow() && UWindow::GetFocusWindow()->xWindow == xw; }, 1000));

    const size_t before = answers.size();
    if (std::string(c.action) == "close") {
        if (gManager) Tool("wmctrl -i -c " + std::to_string(xw));
        else EXPECT_TRUE(SendDelete(xw));
    } else {
        Run(std::string("key ") + c.action);
    }
    if (c.answered.empty()) {
        Until([] { return false; }, 300);
    } else {
        Until([&] { return answers.size() - before >= c.answered.size(); });
        Until([] { return false; }, 100);   // a second answer would come now
    }
    EXPECT_EQ(answers, c.answered);
    if (c.goes) {
        EXPECT_TRUE(Gone(c.kind)) << "the window stayed";
        EXPECT_FALSE(Viewable(xw));
        // The keyboard comes back to the document, with a manager or without one, and what the
        // user types next reaches it.
        EXPECT_TRUE(Until([&] { return UWindow::GetFocusWindow() == document; }, 1000));
        EXPECT_EQ(UWindow::GetState(document), kWindowActive);
        typed.clear();
        Run("type q");
        EXPECT_TRUE(Until([&] { return !typed.empty(); }, 1000)) << "the key after the dialog was lost";
        EXPECT_EQ(typed, std::vector<u32>{'q'});
    } else {
        EXPECT_EQ(Shown(c.kind), xw) << "the window went";
    }
}

// The one-document alert, the window listing three documents, the rename window, the file
// chooser windows, the colour and font choosers and the error alert, with each one's keys and the
// manager's close. The alerts have no close box: the manager's close leaves them as they are.
const std::vector<DialogsX11::Case>& Cases() {
    static const std::vector<DialogsX11::Case> cases = {
        {kSaveAlert, "Save Changes", "Escape", {kSaveResultCancel}, true},
        {kSaveAlert, "Save Changes", "Return", {kSaveResultSave}, true},
        {kSaveAlert, "Save Changes", "ctrl+s", {kSaveResultSave}, true},
        {kSaveAlert, "Save Changes", "ctrl+d", {kSaveResultDontSave}, true},
        {kSaveAlert, "Save Changes", "close", {}, false},
        {kSaveWindow, "Notebook:  Save Changes", "Escape", {2, 2, 2}, true},
        {kSaveWindow, "Notebook:  Save Changes", "ctrl+s", {1, 1, 1}, true},
        {kSaveWindow, "Notebook:  Save Changes", "ctrl+d", {3, 3, 3}, true},
        {kSaveWindow, "Notebook:  Save Changes", "close", {2, 2, 2}, true},
        {kRename, "Rename File", "Escape", {0}, true},
        {kRename, "Rename File", "Return", {1}, true},
        {kRename, "Rename File", "close", {0}, true},
        {kOpenFile, "Open File", "Escape", {2}, true},
        {kOpenFile, "Open File", "close", {2}, true},
        {kSaveFile, "Save File", "Escape", {2}, true},
        {kSaveFile, "Save File", "Return", {1}, true},
        {kSaveFile, "Save File", "close", {2}, true},
        {kColor, "Color Chooser", "Escape", {2}, true},
        {kColor, "Color Chooser", "Return", {1}, true},
        {kColor, "Color Chooser", "close", {2}, true},
        // OK before the user chose anything answers as Cancel.
        {kFont, "Font Chooser", "Escape", {2}, true},
        {kFont, "Font Chooser", "Return", {2}, true},
        {kFont, "Font Chooser", "close", {2}, true},
        {kErrorAlert, "Error", "Escape", {}, true},
        {kErrorAlert, "Error", "Return", {}, true},
        {kErrorAlert, "Error", "close", {}, false},
    };
    return cases;
}

void CheckAll(DialogsX11* t, Kind kind) {
    for (const DialogsX11::Case& c : Cases()) {
        if (c.kind != kind) continue;
        // The manager's close is wmctrl's under a manager.
        if (gManager && std::string(c.action) == "close" && !HaveWmctrl()) continue;
        t->Check(c);
        // What a case left open goes before the next.
        for (void*& r : t->requests) UFileChooser::DisposeSaveRequest(&r);
        t->requests.clear();
        if (kind == kErrorAlert)
            if (Window xw = t->Shown(kind)) ZqwWindowTest::RunTool("xdotool windowfocus --sync " + std::to_string(xw) + " key Return");
        t->Gone(kind);
    }
}

#define ZQW_DIALOG_TESTS(Fixture)                                          \
    TEST_F(Fixture, TheSaveChangesAlert) { CheckAll(this, kSaveAlert); }   \
    TEST_F(Fixture, TheSaveChangesWindow) { CheckAll(this, kSaveWindow); } \
    TEST_F(Fixture, TheRenameWindow) { CheckAll(this, kRename); }          \
    TEST_F(Fixture, TheOpenFileWindow) { CheckAll(this, kOpenFile); }      \
    TEST_F(Fixture, TheSaveFileWindow) { CheckAll(this, kSaveFile); }      \
    TEST_F(Fixture, TheColorChooser) { CheckAll(this, kColor); }           \
    TEST_F(Fixture, TheFontChooser) { CheckAll(this, kFont); }             \
    TEST_F(Fixture, TheErrorAlert) { CheckAll(this, kErrorAlert); }

ZQW_DIALOG_TESTS(DialogsUnderOpenboxX11)

// The screen around the manager's frame of the window listing documents: the frame holds the
// window's own look and nothing of the manager's (the window asks for no decoration).
TEST_F(DialogsUnderOpenboxX11, AFramedDialogShowsItsOwnFrame) {
    const Window xw = Open(kSaveWindow);
    ASSERT_NE(xw, 0u);
    const Window frame = ParentOf(d_, xw);
    ASSERT_NE(frame, DefaultRootWindow(d_));
    const ScreenPlace f = ReadScreenPlace(frame), own = ReadScreenPlace(xw);
    EXPECT_EQ(f.x, own.x);
    EXPECT_EQ(f.y, own.y);
    EXPECT_EQ(f.width, own.width);
    EXPECT_EQ(f.height, own.height);
    XwdImage screen, window;
    ASSERT_TRUE(ReadXwd(DefaultRootWindow(d_), &screen));
    ASSERT_TRUE(ReadXwd(xw, &window));
    ASSERT_GE(f.x, 8);
    ASSERT_GE(f.y, 8);
    ASSERT_LE(f.x + f.width + 8, screen.width);
    ASSERT_LE(f.y + f.height + 8, screen.height);
    // The frame with 8 pixels of the desktop around it.
    XwdImage cut;
    cut.width = f.width + 16;
    cut.height = f.height + 16;
    for (int y = 0; y < cut.height; ++y)
        for (int x = 0; x < cut.width; ++x) cut.pixels.push_back(screen.At(f.x - 8 + x, f.y - 8 + y));
    ASSERT_TRUE(WriteScreenshot("save-changes-window-under-openbox.png", cut));
    int differ = 0;
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x) differ += cut.At(8 + x, 8 + y) != window.At(x, y);
    EXPECT_EQ(differ, 0) << "the screen differs from the window inside the frame";
    // Outside the frame is the desktop, not a border of the manager's.
    EXPECT_EQ(cut.At(3, 3), screen.At(2, 2));
    EXPECT_EQ(cut.At(cut.width - 4, cut.height - 4), screen.At(2, 2));
}
ZQW_DIALOG_TESTS(DialogsNoManagerX11)

}  // namespace
