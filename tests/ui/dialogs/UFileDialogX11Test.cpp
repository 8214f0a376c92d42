// The file dialogs on a real server over a real temporary tree (files, folders, links to a file, a
// folder and a missing target, a FIFO): titles and layouts, names and kinds against ls and find,
// clicks that enter folders and confirm files, the path popup, HotKey-Up, type-to-find, the results
// by kind, the save flow with the replace alert and the trash, New Folder, Get Info, the Done
// message, drops through a fake drag layer, the fallbacks of the remembered folder, what a dialog
// owns, an unreadable folder for an unprivileged user, and a screenshot of every window.
#include "ui/dialogs/UFileDialog.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/UMemory.h"
#include "core/UText.h"
#include "core/UTime.h"
#include "platform/ScratchVolume.h"
#include "platform/TempFolder.h"
#include "platform/UAppHooks.h"
#include "platform/UFileSys.h"
#include "platform/USound.h"
#include "platform/UWindowInput.h"
#include "ui/dialogs/UFileListView.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UEditText.h"
#include "ui/models/UListModel.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/classes/UTextEditView.h"
#include "ui/view/UContainerView.h"
#include "ui/view/classes/UPopupMenuButtonView.h"
#include "ui/view/classes/UStandardIconView.h"
#include "support/UiTestSupport.h"
#include "core/HexHelp.h"
// Xlib's macros come last.
#include "ui/X11Host.h"

using namespace ZqwUiX11;
using namespace ZqwWindowTest;

namespace {

std::string ReadFile(const std::string& path) { return TempFolder::ReadPath(path); }
// lstat does not follow a symlink, so a link gives its own inode. A path that cannot be examined
// gives 0, which is why the replace test compares the new inode with 0 as well as with the old
// one: a file that had merely vanished would also differ from the old number.
ino_t Inode(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}
// Splits the output of a tool at newlines and drops empty lines, so no output gives an empty
// vector. A file name that held a newline would come out as two entries; the tree has none.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}
// The text is copied out by pointer and length, so the string stays valid after the caller
// disposes the ref. TakeResult depends on that order.
std::string PathOf(SFileRef* ref) {
    u32 n = 0;
    const char* p = UFileSys::GetPath(ref, &n);
    return std::string(p, n);
}

// Messages are stored by value and can be read after the callback has returned. The list is shared
// by all tests of the program, so SetUp empties it, and a test that opens several dialogs in a
// loop has to empty it again itself before it counts.
std::vector<SViewMessage> gDone;
void RecordDone(void*, SViewMessage* m) { gDone.push_back(*m); }
std::vector<SViewMessage> gForwarded;
u32 RecordForward(void*, const SViewMessage* m) {
    gForwarded.push_back(*m);
    return 1;
}
// Filled from two sides: the report hook, for errors raised while the event loop runs, and the
// catch in ConfirmReplace, for errors that come straight out of a direct call. A test can count
// its entries without knowing which way the error came.
std::vector<u32> gReported;
void RecordReport(void*, SError* e) { gReported.push_back(e->code); }

// The fake drag layer: what a drop carries, and what the dialog answered.
struct FakeDrag {
    // These members outlive a test, like every static. The drop test therefore zeroes the counters
    // before it starts and sets the path before each drop.
    static inline std::string dropped;     // a path, or empty for none
    static inline bool hasFiles = true;
    static inline int accepted = 0, refused = 0, asked = 0;
    static bool HasFiles(SDrag*) { return ++asked, hasFiles; }
    // Each call builds a new ref: one is opened on the root and then pointed at the path. The fake
    // keeps no copy, so what it returns is left to the dialog. An empty path gives null, which is
    // the case that the dialog answers with Refuse.
    static SFileRef* Dropped(SDrag*) {
        if (dropped.empty()) return nullptr;
        SFileRef* ref = UFileSys::OpenFolder(RootFolder(), nullptr, 0, nullptr, 0);
        UFileSys::SetPath(ref, reinterpret_cast<const u8*>(dropped.data()), u32(dropped.size()));
        return ref;
    }
    static void Accept(SDrag*) { ++accepted; }
    static void Refuse(SDrag*) { ++refused; }
};
// The functions are matched to the struct's members by position, so this order has to follow the
// declaration of SChooserDragOps.
const SChooserDragOps kFakeDrag = {&FakeDrag::HasFiles, &FakeDrag::Dropped, &FakeDrag::Accept, &FakeDrag::Refuse};

// Gives each test a new temporary tree, a HOME of its own and a remembered folder that makes the
// next dialog open in that tree. Tests drive a dialog in two ways: Click and Keys send real input
// through the X server and then wait, while Send calls the message handler directly and has its
// effect by the time it returns. The other helpers read state back as plain strings, so that a
// failed comparison prints something readable.
class FileDialogX11Test : public X11Fixture {
protected:
    TempFolder tmp;
    std::string tree, home;
    // HOME belongs to the whole process, so the old value is kept here for TearDown. It stays
    // empty when SetUp stops at a skip, and TearDown then leaves HOME alone.
    std::string savedHome;
    // Whether mknod succeeded. The test of item kinds expects kind 16 among the rows only when
    // this is true.
    bool hasDevice = false;
    void SetUp() override {
        X11Fixture::SetUp();
        // A skip inside the base SetUp returns only from that function, so it has to be checked
        // here; otherwise the rest would go on without a usable fixture.
        if (IsSkipped()) return;
        UFileSys::Init();
        // Read before the setenv below overwrites it. The string is copied because the pointer
        // from getenv may no longer hold the old value after setenv.
        if (const char* h = getenv("HOME")) savedHome = h;
        tree = tmp / "tree";
        home = tmp / "home";
        Make();
        setenv("HOME", home.c_str(), 1);
        // A dialog opens in the folder remembered by the last one, so without this line a test
        // would start wherever the test before it had finished.
        RememberPath(tree);
        gDone.clear();
        gForwarded.clear();
        gReported.clear();
        UError::SetReportHook(&RecordReport, nullptr);
    }
    // The hooks, the drag table and the remembered folder are global. They are taken back before
    // the base class closes down, so that nothing set by one test acts in the next one.
    void TearDown() override {
        UError::SetReportHook(nullptr, nullptr);
        UAppHooks::SetCommandHandler(nullptr, nullptr);
        UFileChooser::SetDragOps(nullptr);
        UFileSys::DisposeRef(&gLastChooserFolder);
        if (!savedHome.empty()) setenv("HOME", savedHome.c_str(), 1);
        X11Fixture::TearDown();
    }
    // Builds one entry for each case that the list has to tell apart: folders with and without
    // content, plain files, links to a file, to a folder and to nothing, a FIFO and, where
    // allowed, a device. That makes eight entries at the top level, or nine with the device.
    void Make() {
        mkdir(tree.c_str(), 0755);
        mkdir(home.c_str(), 0755);
        // mkdir makes one level at a time, so each parent has to stand before its children in this
        // list.
        for (const char* dir : {"docs", "docs/deep", "docs/deep/deeper", "empty"}) mkdir((tree + "/" + dir).c_str(), 0755);
        Write("file.txt", "plain text\n");
        Write("docs/readme.doc", "readme");
        Write("docs/Doctor", "who");
        Write("docs/notes.txt", "the old notes");
        // 1536 bytes are exactly 1.5 times 1024, so Get Info has to show "1.5K (1,536)" with no
        // rounding involved.
        Write("sized.bin", std::string(1536, 'x'));
        // The targets are relative and so are resolved from the folder that holds the link, which
        // keeps them inside the temporary tree. "nowhere" is never created, which makes the third
        // link a dangling one.
        symlink("file.txt", (tree + "/link-file").c_str());
        symlink("docs", (tree + "/link-folder").c_str());
        symlink("nowhere", (tree + "/link-missing").c_str());
        mkfifo((tree + "/fifo").c_str(), 0644);
        // A device where the system lets us make one (root outside a restricted container).
        hasDevice = mknod((tree + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    }
    // The name is relative to the tree and its folder must exist already. The stream is a
    // temporary and closes at the end of the statement, so the bytes are in the file before the
    // next step looks at it.
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(tree + "/" + name, std::ios::binary) << bytes;
    }
    // Builds a ref for an absolute path in two steps: a ref to the root, then the path set on it.
    // The caller owns the result. The tests dispose the refs they keep themselves, and do not
    // touch a ref again once it has gone to ShowFolder or into gLastChooserFolder.
    static SFileRef* RefTo(const std::string& path) {
        SFileRef* ref = UFileSys::OpenFolder(RootFolder(), nullptr, 0, nullptr, 0);
        UFileSys::SetPath(ref, reinterpret_cast<const u8*>(path.data()), u32(path.size()));
        return ref;
    }
    static void RememberPath(const std::string& path) {
        // The old ref goes before the pointer is overwritten, since nothing else would free it.
        UFileSys::DisposeRef(&gLastChooserFolder);
        gLastChooserFolder = RefTo(path);
    }
    // Input sent to a window that is not yet active could be lost, so every opening waits here
    // first. If the wait runs out, a failure is recorded but the dialog is still returned, and the
    // caller can go on and dispose it. The pointer must not be null.
    SFileDialog* Shown(SFileDialog* d) {
        EXPECT_TRUE(Until([&] { return UWindow::GetState(d->window.platformWindow) == kWindowActive; }));
        return d;
    }
    // Opens a dialog of the given kind with the fixture as context and 77 as command, the two
    // values that come back in the Done message. Any kind without a case of its own gets the save
    // dialog, which starts with the name "report.html"; tests that save under another name set the
    // field first.
    SFileDialog* Open(u32 kind, FileDoneProc done = &RecordDone) {
        switch (kind) {
        case kChooserOpenFile: return Shown(UFileChooser::OpenFile(done, this, 77, kOpenRead, nullptr));
        case kChooserChooseFile: return Shown(UFileChooser::ChooseFile(done, this, 77, kOpenRead, nullptr));
        case kChooserChooseFolder: return Shown(UFileChooser::ChooseFolder(done, this, 77, 0, nullptr));
        case kChooserChooseItem: return Shown(UFileChooser::ChooseItem(done, this, 77, 0, nullptr));
        default: {
            const SPString type = P("text/plain"), name = P("report.html");
            return Shown(UFileChooser::SaveFileAs(done, this, 77, &type, &name, nullptr, 0, kOpenRead | kOpenWrite));
        }
        }
    }
    static SView* List(SFileDialog* d) { return &d->list->list.scroller.header; }
    static SListModel* Model(SFileDialog* d) { return d->list->list.list; }
    // Reads the rows that the model holds now, in display order, so a find filter shortens the
    // result. Row numbers taken from it hold only until the folder or the filter changes.
    static std::vector<std::string> Rows(SFileDialog* d) {
        std::vector<std::string> out;
        for (u32 r = 0; r < UListModel::GetRowCount(Model(d)); ++r) out.push_back(S(*UFileChooser::GetListItem(List(d), r)->name));
        return out;
    }
    // A name that is not listed gives the number of rows, one past the last: with four rows the
    // answer is 4. A caller that is not sure of the name has to compare the result with the row
    // count before using it.
    static u32 RowOf(SFileDialog* d, const std::string& name) {
        const auto rows = Rows(d);
        return u32(std::find(rows.begin(), rows.end(), name) - rows.begin());
    }
    static SMenu* PathMenu(SFileDialog* d) { return reinterpret_cast<SPopupMenuButtonView*>(d->pathPopup)->menu; }
    // An empty string stands for the list of volumes, where the dialog has no current folder.
    static std::string Current(SFileDialog* d) { return d->currentFolder ? PathOf(d->currentFolder) : ""; }
    // The chooser's answer is the tree's folder "docs".
    void ExpectDocsAnswered(SFileDialog* d) {
        std::string name;
        u32 kind = 0;
        // Taking the result uses it up, so this check can run only once per confirmation.
        EXPECT_EQ(TakeResult(d, &name, &kind), tree + "/docs");
        EXPECT_EQ(name, "docs");
        EXPECT_EQ(kind, 2u);
    }
    // The chooser's result taken: its name and kind; its path, empty when there is none.
    static std::string TakeResult(SFileDialog* d, std::string* name, u32* kind) {
        // Both outputs start as empty, so a result that leaves them alone reads as no name and
        // kind 0 and not as leftover memory.
        SPString n{};
        *kind = 0;
        SFileRef* got = UFileChooser::GetResult(d, &n, kind);
        *name = S(n);
        // The path has to be copied before DisposeRef, as it is read through the ref. A null
        // result gives an empty path, and DisposeRef is then called with a null ref, as in other
        // tests here.
        const std::string path = got ? PathOf(got) : "";
        UFileSys::DisposeRef(&got);
        return path;
    }
    // The text is taken by the returned length and not up to a zero byte, so the buffer needs no
    // terminator.
    static std::string PopupText(SFileDialog* d) {
        u8 text[256];
        return std::string(reinterpret_cast<char*>(text), UView::GetText(d->pathPopup, text, 255));
    }
    static std::vector<std::string> PathItems(SFileDialog* d) {
        std::vector<std::string> out;
        u8 text[256];
        for (u32 i = 0; i < UMenu::GetItemCount(PathMenu(d)); ++i)
            out.push_back(std::string(reinterpret_cast<char*>(text), UMenu::GetItemText(PathMenu(d), i, text, 255)));
        return out;
    }
    // Reads the field's own text through its pointer and copies it at once, so later edits of the
    // field do not change the returned string.
    static std::string FieldText(SView* field) {
        u32 n = 0;
        const u8* p = UEditText::GetTextPtr(UTextEditView::EditOf(field), &n, nullptr);
        return std::string(reinterpret_cast<const char*>(p), n);
    }
    static std::string LabelText(SView* label) {
        u8 text[256];
        return std::string(reinterpret_cast<char*>(text), UView::GetText(label, text, 255));
    }
    // Asks the X server for the title and not the dialog, so it proves what the window manager
    // sees. From a line such as WM_NAME(STRING) = "Open File" it takes what lies between the first
    // and the last quote, which keeps quotes inside the title. With fewer than two quotes the
    // whole output is returned, and the failed comparison then shows what xprop said.
    std::string Title(SPlatformWindow* w) {
        const std::string out = Tool("xprop -id " + std::to_string(w->xWindow) + " WM_NAME");
        const size_t a = out.find('"'), b = out.rfind('"');
        return a == std::string::npos || b == a ? out : out.substr(a + 1, b - a - 1);
    }
    // A row's middle in screen coordinates, scrolled into view first.
    std::string RowPoint(SFileDialog* d, u32 row) {
        // This has to come first: revealing the row may scroll the list, and the scroll position
        // read below must be the one after that.
        UListModel::RevealRow(Model(d), row, 0);
        SRect r;
        UListModel::GetRowRect(Model(d), row, &r);
        i32 cx = 0, cy = 0;
        UScrollPane::GetContentOrigin(d->list->list.scroller.pane, &cx, &cy);
        u32 sx = 0, sy = 0;
        UScrollPane::GetScrollPos(d->list->list.scroller.pane, &sx, &sy);
        // The row's top is relative to the scrolled content, so the content's origin is added and
        // the scroll offset taken off. With an origin of 60, a row top of 68 and a scroll of 34
        // the result is 60 + 68 - 34 + 17 = 111. The 17 moves the point from the row's top edge
        // into the row. The cast keeps the sum signed.
        return At(d->window.platformWindow, cx + 120, cy + r.top - i32(sy) + 17);
    }
    // The condition of the wait is never true, so Until runs for its full time, which gives the
    // click time to arrive and be handled. Its result says nothing here and is dropped.
    void Click(SFileDialog* d, u32 row) {
        Run("mousemove --sync " + RowPoint(d, row) + " click 1");
        Until([] { return false; }, 150);
    }
    // The focus is set in the same command, because typed keys go to the focused window. The text
    // is passed on as command words, not as plain characters: "key ctrl+Up" presses a combination,
    // "type DOC" types letters, and several can follow each other, as in "key Down key Down".
    void Keys(SFileDialog* d, const std::string& keys) {
        Run("windowfocus --sync " + std::to_string(d->window.platformWindow->xWindow) + " " + keys);
        Until([] { return false; }, 200);
    }
    // The wait lets pending drawing reach the screen before the picture is read. A failed ASSERT
    // returns only from this helper, so the test itself carries on.
    void Shot(SPlatformWindow* w, const std::string& name) {
        Until([] { return false; }, 150);
        XwdImage img;
        ASSERT_TRUE(ReadXwd(Window(w->xWindow), &img));
        EXPECT_TRUE(WriteScreenshot(name, img));
    }
    // The replace alert's "Replace"; an error it raises is recorded as reported.
    static void ConfirmReplace(SFileDialog* d) {
        // The alert is answered by a direct call, so an error comes back here as an exception and
        // would end the test if it were not caught.
        try {
            UMessageWindow::HandleCommand(d->replaceAlert, 1, 0);
        } catch (const SError& e) {
            gReported.push_back(e.code);
        }
    }
    // Builds the message that a control would send, with every field not named left at zero, and
    // hands it to the handler for the dialog's kind. No X event is involved, so the outcome can be
    // checked on the next line. For a row command the code is 6 and word5 is the row, as in
    // Send(d, 1007, 6, row).
    void Send(SFileDialog* d, u32 command, u32 code = 1, u32 word5 = 0, u32 modifiers = 0) {
        SViewMessage m{};
        m.context = uptr(d);
        m.sender = uptr(d);
        m.command = command;
        m.code = code;
        m.word5 = word5;
        m.modifiers = modifiers;
        if (d->kind == kChooserSaveFile) UFileChooser::HandleSaveMessage(d, &m);
        else UFileChooser::HandleOpenMessage(d, &m);
    }
};

}  // namespace

// One line of expectations per kind of dialog: the texts that must be found in the window, the
// content size at opening, the smallest size allowed and the name of the screenshot.
struct KindCase {
    u32 kind;
    const char* title;
    const char* confirm;
    const char* prompt;
    i32 width, height, minWidth, minHeight;
    const char* shot;
};
// The four choosers share one layout. The save dialog opens 20 taller, at 400 against 380, and
// cannot be made narrower than the width of 370 it opens with.
const KindCase kKindCases[] = {
    {kChooserOpenFile, "Open File", "Open", "Choose a file to open:", 370, 380, 300, 200, "chooser-open.png"},
    {kChooserChooseFile, "Choose File", "Choose", "Choose a file:", 370, 380, 300, 200, "chooser-choose-file.png"},
    {kChooserChooseFolder, "Choose Folder", "Choose", "Choose a folder:", 370, 380, 300, 200, "chooser-choose-folder.png"},
    {kChooserChooseItem, "Choose Item", "Choose", "Choose an item:", 370, 380, 300, 200, "chooser-choose-item.png"},
    {kChooserSaveFile, "Save File", "Save", "Save file as:", 370, 400, 370, 300, "chooser-save.png"},
};

TEST_F(FileDialogX11Test, TitlesLayoutsAndTheShortcutOfEveryKind) {
    for (const KindCase& c : kKindCases) {
        SCOPED_TRACE(c.title);
        SFileDialog* d = Open(c.kind);
        EXPECT_EQ(d->kind, c.kind);
        EXPECT_EQ(d->magic, kFileDialogMagic);
        EXPECT_EQ(Title(d->window.platformWindow), c.title);
        SRect content;
        UWindow::GetContentRect(d->window.platformWindow, &content, nullptr, nullptr);
        EXPECT_EQ(content.right - content.left, c.width);
        EXPECT_EQ(content.bottom - content.top, c.height);
        u16 minW, minH, maxW, maxH;
        UWindow::GetSizeLimits(d->window.platformWindow, &minW, &minH, &maxW, &maxH);
        EXPECT_EQ(minW, c.minWidth);
        EXPECT_EQ(minH, c.minHeight);
        // Only the low byte of the style is compared, so the other bits may change without failing
        // this test.
        EXPECT_EQ(UWindow::GetStyle(d->window.platformWindow) & 0xFF, 0x0Bu);
        // The prompt and the confirm button, read back from the views.
        std::set<std::string> texts;
        // Collects the texts of the root's direct children in a set, so the check does not depend
        // on the order of the views. Views nested deeper are not looked at.
        for (u32 i = 0; i < UContainerView::CountChildren(d->root); ++i) {
            u8 text[256];
            texts.insert(std::string(reinterpret_cast<char*>(text), UView::GetText(UContainerView::GetChild(d->root, i), text, 255)));
        }
        EXPECT_TRUE(texts.count(c.prompt));
        EXPECT_TRUE(texts.count(c.confirm));
        EXPECT_TRUE(texts.count("Cancel"));
        EXPECT_EQ(texts.count("New Folder..."), c.kind == kChooserSaveFile ? 1u : 0u);
        EXPECT_EQ(d->list->noChoose, c.kind == kChooserSaveFile ? 1 : 0);
        EXPECT_EQ(d->list->list.scroller.header.bounds.left, 10);
        EXPECT_EQ(d->list->list.scroller.header.bounds.top, 60);
        // An ASSERT, because the lines below read entry 0 of the shortcut table.
        ASSERT_EQ(d->window.shortcutCount, 1);
        EXPECT_EQ(d->window.keyShortcuts[0].command, 1004u);
        EXPECT_EQ(d->window.keyShortcuts[0].key, 0x52);
        EXPECT_EQ(d->window.keyShortcuts[0].modifiers, kShortcutKeyCode | 0x20);
        EXPECT_EQ(d->window.closeCommand, 1003u);
        EXPECT_EQ(d->root->cancelCommand, 1003u);
        // Return sends a different command by kind. In the choosers 1008 first deals with a
        // selected row, so Return on a folder enters it; in the save dialog 1002 goes straight to
        // the save.
        EXPECT_EQ(d->root->defaultCommand, c.kind == kChooserSaveFile ? 1002u : 1008u);
        EXPECT_EQ(UFileChooser::GetWindow(d), d->window.platformWindow);
        Shot(d->window.platformWindow, c.shot);
        // Zooming gives the same 420 by 700 for every kind, although the opening sizes differ.
        UFileChooser::ZoomDialog(d, nullptr);
        UWindow::GetContentRect(d->window.platformWindow, &content, nullptr, nullptr);
        EXPECT_EQ(content.right - content.left, 420);
        EXPECT_EQ(content.bottom - content.top, 700);
        UFileChooser::Dispose(&d);
        EXPECT_EQ(d, nullptr);
    }
}

TEST_F(FileDialogX11Test, GetWindowAndTheHandleChecks) {
    EXPECT_EQ(UFileChooser::GetWindow(nullptr), nullptr);
    // A zeroed block as large as a real dialog: the magic reads as 0, which is wrong, while
    // reading any field stays inside the array.
    u8 junk[sizeof(SFileDialog)] = {};
    EXPECT_EQ(ZqwUiTest::Raised([&] { UFileChooser::GetWindow(reinterpret_cast<SFileDialog*>(junk)); }).first, 0x10019u);
    SFileDialog* d = Open(kChooserChooseItem);
    SPlatformWindow* w = UFileChooser::GetWindow(d);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(UWindow::IsVisible(w));
    // The user value is the caller's own number. It is only stored and handed back.
    UFileChooser::SetUserValue(d, 0xC0FFEE);
    EXPECT_EQ(UFileChooser::GetUserValue(d), 0xC0FFEEu);
    Send(d, 1003);   // cancel: hidden, not disposed
    EXPECT_FALSE(UWindow::IsVisible(w));
    EXPECT_EQ(UFileChooser::GetWindow(d), w);
    EXPECT_TRUE(UWindow::IsWindow(w));
    UFileChooser::Dispose(&d);
    EXPECT_EQ(d, nullptr);
    // A handle without the magic: raised for, and Dispose only clears the pointer.
    auto* fake = reinterpret_cast<SFileDialog*>(junk);
    EXPECT_EQ(ZqwUiTest::Raised([&] { UFileChooser::GetResult(fake, nullptr, nullptr); }).first, 0x10019u);
    EXPECT_EQ(ZqwUiTest::Raised([&] { UFileChooser::SetUserValue(fake, 1); }).first, 0x10019u);
    UFileChooser::Dispose(&fake);
    EXPECT_EQ(fake, nullptr);
}

// Compares the list with what ls and find say about the same folder, so the expected names and
// kinds come from outside the file layer under test. Afterwards the folder "docs" is changed on
// disk to show that each ShowFolder reads it again.
TEST_F(FileDialogX11Test, NamesEqualLsAndKindsMatchFind) {
    SFileDialog* d = Open(kChooserChooseItem);
    EXPECT_EQ(Current(d), tree);
    // The -A option includes hidden names but leaves out "." and "..". Both sides are sorted
    // because only the set of names is compared here; the display order is checked further down on
    // "docs".
    std::vector<std::string> listed = Lines(Tool("ls -A '" + tree + "'"));
    std::vector<std::string> rows = Rows(d);
    std::vector<std::string> sortedRows = rows;
    std::sort(listed.begin(), listed.end());
    std::sort(sortedRows.begin(), sortedRows.end());
    EXPECT_EQ(sortedRows, listed);
    // The key is find's pair of letters: the type of the entry itself, then the type of what a
    // link leads to, with N for a target that does not exist. For entries that are not links both
    // letters are the same.
    const std::map<std::string, u32> kindOf = {{"f f", 1}, {"d d", 2}, {"l f", 4}, {"p p", 1}, {"c c", 16}, {"l N", 36}, {"l d", 68}};
    std::set<u32> seen;
    for (const std::string& line : Lines(Tool("find '" + tree + "' -mindepth 1 -maxdepth 1 -printf '%f %y %Y\\n'"))) {
        // The line is cut at its first space, so the names in the tree must not contain one.
        // "link-folder l d" gives the name "link-folder" and the key "l d", which stands for kind
        // 68.
        const size_t sp = line.find(' ');
        const std::string name = line.substr(0, sp), kinds = line.substr(sp + 1);
        SCOPED_TRACE(line);
        ASSERT_TRUE(kindOf.count(kinds));
        const u32 row = RowOf(d, name);
        ASSERT_LT(row, rows.size());
        EXPECT_EQ(UFileChooser::GetListItem(List(d), row)->kind, kindOf.at(kinds));
        seen.insert(kindOf.at(kinds));
    }
    // A FIFO is a file to the file layer; a device is 16.
    EXPECT_EQ(UFileChooser::GetListItem(List(d), RowOf(d, "fifo"))->kind, 1u);
    // The loop above would also pass if find printed nothing. Comparing the kinds that were seen
    // proves that each of them really occurred.
    std::set<u32> expected = {1, 2, 4, 36, 68};
    if (hasDevice) expected.insert(16);
    EXPECT_EQ(seen, expected);
    // Three items in a folder list three rows: the listing's count is its header's second word.
    SFileRef* docs = RefTo(tree + "/docs");
    u32 size = 0;
    void* listing = UFileSys::ListFolder(docs, 0, &size);
    EXPECT_EQ(static_cast<u32*>(listing)[1], 4u);
    UMemory::Free(&listing);
    UFileChooser::ShowFolder(d, docs);
    // The order ignores case: by byte values "Doctor" would stand before "deep".
    EXPECT_EQ(Rows(d), (std::vector<std::string>{"deep", "Doctor", "notes.txt", "readme.doc"}));
    // rmdir removes only empty folders, so the inner one has to go first. "Doctor" and "notes.txt"
    // then remain, which is the count of 2 expected below.
    rmdir((tree + "/docs/deep/deeper").c_str());
    rmdir((tree + "/docs/deep").c_str());
    unlink((tree + "/docs/readme.doc").c_str());
    UFileChooser::ShowFolder(d, RefTo(tree + "/docs"));
    EXPECT_EQ(Rows(d).size(), 2u);
    Write("docs/third", "3");
    UFileChooser::ShowFolder(d, RefTo(tree + "/docs"));
    EXPECT_EQ(Rows(d).size(), 3u);
    UFileChooser::Dispose(&d);
}

TEST_F(FileDialogX11Test, AClickEntersAFolderOrConfirmsAFile) {
    SFileDialog* d = Open(kChooserOpenFile);
    // A single click on a folder changes the list and answers nothing, while a click on a file
    // confirms at once. The second click depends on the first, since "notes.txt" exists only in
    // "docs".
    Click(d, RowOf(d, "docs"));
    EXPECT_EQ(Current(d), tree + "/docs");
    EXPECT_EQ(PopupText(d), "docs");
    EXPECT_TRUE(gDone.empty());
    Click(d, RowOf(d, "notes.txt"));
    ASSERT_EQ(gDone.size(), 1u);
    EXPECT_EQ(gDone[0].context, uptr(this));
    EXPECT_EQ(gDone[0].sender, uptr(d));
    EXPECT_EQ(gDone[0].command, 77u);
    EXPECT_EQ(gDone[0].code, 1u);
    EXPECT_EQ(gDone[0].word5, 1u);
    EXPECT_FALSE(UWindow::IsVisible(UFileChooser::GetWindow(d)));
    SPString name{};
    u32 kind = 0;
    SFileRef* got = UFileChooser::GetResult(d, &name, &kind);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(PathOf(got), tree + "/docs/notes.txt");   // no packed items were added
    EXPECT_EQ(S(name), "notes.txt");
    EXPECT_EQ(kind, 1u);
    UFileSys::DisposeRef(&got);
    // GetResult hands the ref over to the caller, so a second call has nothing left. It also
    // resets the name and the kind, which still held the values of the first call.
    EXPECT_EQ(UFileChooser::GetResult(d, &name, &kind), nullptr) << "one result per confirmation";
    EXPECT_EQ(name.len, 0);
    EXPECT_EQ(kind, 0u);
    UFileChooser::Dispose(&d);
    // The next dialog opens where this one finished.
    SFileDialog* next = Open(kChooserChooseFile);
    EXPECT_EQ(Current(next), tree + "/docs");
    UFileChooser::Dispose(&next);
}

TEST_F(FileDialogX11Test, ThePathPopupOfTheDeepestFolderAndGoingUp) {
    SFileDialog* d = Open(kChooserChooseItem);
    const std::string deepest = tree + "/docs/deep/deeper";
    UFileChooser::ShowFolder(d, RefTo(deepest));
    std::vector<std::string> expected;
    // Walks from the deepest folder up to the root and collects the last part of each path.
    // "/tmp/a" is cut at index 4 to "/tmp"; that has its last slash at 0, and the maximum with 1
    // then keeps "/" instead of an empty string, which ends the loop.
    for (std::string p = deepest; p != "/"; p = p.substr(0, std::max<size_t>(p.rfind('/'), 1))) expected.push_back(p.substr(p.rfind('/') + 1));
    expected.push_back("/");
    expected.push_back("Volumes");
    EXPECT_EQ(PathItems(d), expected);
    EXPECT_EQ(UMenu::GetSelection(PathMenu(d)), 0);
    EXPECT_EQ(PopupText(d), "deeper");
    // Item 0 does nothing, item i goes up i levels, the last shows the volumes.
    UMenu::ChooseItem(PathMenu(d), 0, 0);
    EXPECT_EQ(Current(d), deepest);
    // The levels count from the folder shown at that moment: from "deeper", item 2 passes "deep"
    // and lands in "docs". The menu is then rebuilt for "docs", so item 1 now means the tree.
    UMenu::ChooseItem(PathMenu(d), 2, 0);
    EXPECT_EQ(Current(d), tree + "/docs");
    UMenu::ChooseItem(PathMenu(d), 1, 0);
    EXPECT_EQ(Current(d), tree);
    // "Volumes" is the last item whatever the depth, so its index is taken from the item count and
    // not written as a number.
    UMenu::ChooseItem(PathMenu(d), UMenu::GetItemCount(PathMenu(d)) - 1, 0);
    EXPECT_EQ(d->currentFolder, nullptr);
    EXPECT_EQ(PathItems(d), (std::vector<std::string>{"Volumes"}));
    EXPECT_EQ(PopupText(d), "Volumes");
    for (u32 r = 0; r < UListModel::GetRowCount(Model(d)); ++r) {
        SFileListItem* item = UFileChooser::GetListItem(List(d), r);
        EXPECT_NE(item->value, 0u);
        EXPECT_EQ(item->kind, 0x88u);
    }
    // A click on the popup opens its menu in a window of its own.
    UFileChooser::ShowFolder(d, RefTo(deepest));
    Run("mousemove --sync " + At(d->window.platformWindow, 100, 40) + " click 1");
    EXPECT_TRUE(Until([&] { return UMenu::IsOpen(PathMenu(d)); }));
    Shot(UMenu::GetPopUpWindow(PathMenu(d)), "chooser-path-popup.png");
    // The menu has a window of its own and is closed here before the dialog that owns it is
    // disposed.
    UMenu::Close(PathMenu(d));
    UFileChooser::Dispose(&d);
}

// Goes up with the keyboard first and then through GoUp itself. Above "/" comes the list of
// volumes, which has no current folder, and going up from there changes nothing.
TEST_F(FileDialogX11Test, HotKeyUpGoesUpAndTheRootGoesToTheVolumes) {
    SFileDialog* d = Open(kChooserChooseFolder);
    UFileChooser::ShowFolder(d, RefTo(tree + "/docs/deep"));
    Keys(d, "key ctrl+Up");
    EXPECT_EQ(Current(d), tree + "/docs");
    Keys(d, "key ctrl+Up");
    EXPECT_EQ(Current(d), tree);
    UFileChooser::ShowFolder(d, RefTo("/"));
    Keys(d, "key ctrl+Up");
    EXPECT_EQ(d->currentFolder, nullptr);
    EXPECT_EQ(PopupText(d), "Volumes");
    Keys(d, "key ctrl+Up");   // nothing above the volumes
    EXPECT_EQ(d->currentFolder, nullptr);
    // GoUp by levels: 0 and 1 go up one, 3 goes up three.
    UFileChooser::ShowFolder(d, RefTo(tree + "/docs/deep/deeper"));
    UFileChooser::GoUp(d, 0);
    EXPECT_EQ(Current(d), tree + "/docs/deep");
    UFileChooser::GoUp(d, 1);
    EXPECT_EQ(Current(d), tree + "/docs");
    UFileChooser::ShowFolder(d, RefTo(tree + "/docs/deep/deeper"));
    // Three levels from "deeper" pass "deep" and "docs" and end in the tree.
    UFileChooser::GoUp(d, 3);
    EXPECT_EQ(Current(d), tree);
    UFileChooser::Dispose(&d);
}

TEST_F(FileDialogX11Test, TypingFiltersTheRows) {
    SFileDialog* d = Open(kChooserOpenFile);
    UFileChooser::ShowFolder(d, RefTo(tree + "/docs"));
    // Typed in capitals on purpose: the filter ignores case and matches anywhere in a name, so
    // "Doctor" is found by its start and "readme.doc" by its end.
    Keys(d, "type DOC");
    EXPECT_EQ(Rows(d), (std::vector<std::string>{"Doctor", "readme.doc"}));
    Shot(d->window.platformWindow, "chooser-find-doc.png");
    // One BackSpace for each of the three letters typed. With the field empty again the whole
    // folder is back.
    Keys(d, "key BackSpace BackSpace BackSpace");
    EXPECT_EQ(Rows(d), (std::vector<std::string>{"deep", "Doctor", "notes.txt", "readme.doc"}));
    // Entering another folder closes and empties the find field.
    Keys(d, "type DE");
    // Only "deep" contains these two letters in a row; "readme.doc" has both, but not next to each
    // other in that order.
    EXPECT_EQ(Rows(d), (std::vector<std::string>{"deep"}));
    UFileChooser::ShowFolder(d, RefTo(tree + "/docs/deep"));
    EXPECT_FALSE(d->list->list.findField->state & kViewVisible);
    EXPECT_EQ(FieldText(d->list->list.findField), "");
    EXPECT_EQ(Rows(d), (std::vector<std::string>{"deeper"}));
    UFileChooser::Dispose(&d);
}

// The find field's Up and Down move the selection of the rows it leaves; Return opens the one
// chosen, and with none chosen a file chooser answers nothing.
TEST_F(FileDialogX11Test, TheFindFieldsArrowsChooseAFilteredRow) {
    SFileDialog* d = Open(kChooserOpenFile);
    UFileChooser::ShowFolder(d, RefTo(tree + "/docs"));
    Keys(d, "type doc");
    ASSERT_EQ(Rows(d), (std::vector<std::string>{"Doctor", "readme.doc"}));
    EXPECT_EQ(FieldText(d->list->list.findField), "doc");
    // The beep counter runs on through the whole program, so tests compare it with a value read
    // just before the step and not with a fixed number.
    const u32 beeps = USound::GetBeepCount();
    Keys(d, "key Return");
    EXPECT_TRUE(gDone.empty()) << "Open answered with no file chosen";
    EXPECT_EQ(USound::GetBeepCount(), beeps + 1);
    // Nothing is selected at first, so the first Down chooses row 0 and the second row 1. The Up
    // below goes back to row 0, and a last Down returns to row 1, "readme.doc", which Return then
    // answers with.
    Keys(d, "key Down key Down");
    EXPECT_EQ(UListModel::GetFirstSelectedRow(Model(d)), 1u);
    EXPECT_EQ(FieldText(d->list->list.findField), "doc") << "the arrows went into the text";
    Keys(d, "key Up");
    EXPECT_EQ(UListModel::GetFirstSelectedRow(Model(d)), 0u);
    Keys(d, "key Down key Return");
    ASSERT_EQ(gDone.size(), 1u);
    EXPECT_EQ(gDone[0].code, 1u);
    SPString name{};
    SFileRef* got = UFileChooser::GetResult(d, &name, nullptr);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(S(name), "readme.doc");
    EXPECT_EQ(PathOf(got), tree + "/docs/readme.doc");
    UFileSys::DisposeRef(&got);
    UFileChooser::Dispose(&d);
}

// GetResult by kind and by the kind of the chosen row; "-" marks a dialog that does not close.
struct ResultCase {
    u32 kind;
    const char* row;         // null: nothing selected (the current folder)
    const char* name;        // the name out; "-": not confirmed; "" with kind 0: null result
    // The kind that GetResult must write. 0 goes with a null result, and also with the lines whose
    // dialog stays open, where it is not checked.
    u32 itemKind;
};
// Three outcomes occur. A row that fits the chooser, or a link to such a thing, is returned. A
// folder picked in a file chooser does confirm, but its result is null with kind 0. A file in the
// folder chooser, or nothing selected in a file chooser, only beeps. With nothing selected, the
// folder and item choosers answer with the current folder, "tree".
const ResultCase kResults[] = {
    {kChooserOpenFile, "file.txt", "file.txt", 1},       {kChooserOpenFile, "link-file", "link-file", 4},
    {kChooserOpenFile, "docs", "", 0},                   {kChooserOpenFile, "link-folder", "", 0},
    {kChooserOpenFile, nullptr, "-", 0},                 {kChooserChooseFile, "file.txt", "file.txt", 1},
    {kChooserChooseFile, "docs", "", 0},                 {kChooserChooseFile, nullptr, "-", 0},
    {kChooserChooseFolder, "docs", "docs", 2},           {kChooserChooseFolder, "link-folder", "link-folder", 68},
    {kChooserChooseFolder, "file.txt", "-", 0},          {kChooserChooseFolder, nullptr, "tree", 2},
    {kChooserChooseItem, "file.txt", "file.txt", 1},     {kChooserChooseItem, "docs", "docs", 2},
    {kChooserChooseItem, "link-folder", "link-folder", 68}, {kChooserChooseItem, "link-file", "link-file", 4},
    {kChooserChooseItem, nullptr, "tree", 2},
};

TEST_F(FileDialogX11Test, ResultsByKindAndItemKind) {
    for (const ResultCase& c : kResults) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + (c.row ? c.row : "(folder)"));
        // Set again on each pass, because a confirmed dialog changes the remembered folder and the
        // rows are looked up in the tree.
        RememberPath(tree);
        gDone.clear();
        SFileDialog* d = Open(c.kind);
        const u32 beeps = USound::GetBeepCount();
        if (c.row) Send(d, 1007, 6, RowOf(d, c.row));   // the row menu's "Choose"
        else Send(d, 1002);
        if (std::string(c.name) == "-") {
            EXPECT_TRUE(gDone.empty());
            EXPECT_EQ(USound::GetBeepCount(), beeps + 1);
            EXPECT_TRUE(UWindow::IsVisible(UFileChooser::GetWindow(d)));
            UFileChooser::Dispose(&d);
            continue;
        }
        ASSERT_EQ(gDone.size(), 1u);
        EXPECT_EQ(gDone[0].code, 1u);
        EXPECT_EQ(gDone[0].modifiers, 0u);
        // The outputs start with values that no line of the table expects, so the checks below
        // also prove that GetResult writes them when it returns null.
        SPString name = P("junk");
        u32 kind = 99;
        SFileRef* got = UFileChooser::GetResult(d, &name, &kind);
        EXPECT_EQ(S(name), c.name);
        EXPECT_EQ(kind, c.itemKind);
        EXPECT_EQ(got != nullptr, c.itemKind != 0);
        if (got) {
            EXPECT_EQ(PathOf(got), c.row ? tree + "/" + c.row : tree);
        }
        UFileSys::DisposeRef(&got);
        // Both outputs may be null when the caller wants only the ref.
        EXPECT_EQ(UFileChooser::GetResult(d, nullptr, nullptr), nullptr);
        UFileChooser::Dispose(&d);
    }
}

TEST_F(FileDialogX11Test, ReturnOpensTheSelectedRowAndClicksInChooseFolderBeepOnFiles) {
    SFileDialog* d = Open(kChooserChooseFolder);
    const u32 beeps = USound::GetBeepCount();
    // A file cannot be the answer of a folder chooser, so the click beeps, and the chosen row
    // stays at -1, its value for none.
    Click(d, RowOf(d, "file.txt"));
    EXPECT_EQ(USound::GetBeepCount(), beeps + 1);
    EXPECT_TRUE(gDone.empty());
    EXPECT_EQ(d->chosenRow, -1);
    // The row is selected through the model because a mouse click would enter the folder at once
    // and leave Return nothing to do.
    UListModel::SelectOnlyRow(Model(d), RowOf(d, "docs"));
    Keys(d, "key Return");
    EXPECT_EQ(Current(d), tree + "/docs") << "Return on a folder row enters it";
    EXPECT_TRUE(gDone.empty());
    Keys(d, "key Return");   // nothing selected: the current folder is the answer
    ASSERT_EQ(gDone.size(), 1u);
    ExpectDocsAnswered(d);
    UFileChooser::Dispose(&d);
}

TEST_F(FileDialogX11Test, TheRowMenuOffersGetInfoAndChoose) {
    SFileDialog* d = Open(kChooserChooseItem);
    const u32 row = RowOf(d, "docs");
    // Button 3 opens the row's menu, where button 1 would enter the folder. Its last item, index
    // 2, is therefore the way to answer with a folder without going into it.
    Run("mousemove --sync " + RowPoint(d, row) + " click 3");
    ASSERT_TRUE(Until([&] { return UListModel::IsPopupMenuOpen(Model(d)); }));
    SMenu* menu = Model(d)->rowMenu;
    ASSERT_EQ(UMenu::GetItemCount(menu), 3u);
    Shot(UMenu::GetPopUpWindow(menu), "chooser-row-menu.png");
    UMenu::ChooseItem(menu, 2, 0);   // "Choose": the folder row itself is the answer, modifiers 0
    ASSERT_TRUE(Until([&] { return gDone.size() == 1; }));
    EXPECT_EQ(gDone[0].code, 1u);
    EXPECT_EQ(gDone[0].modifiers, 0u);
    ExpectDocsAnswered(d);
    UFileChooser::Dispose(&d);
    // The save window's row menu has only "Get Info".
    SFileDialog* e = Open(kChooserSaveFile);
    Run("mousemove --sync " + RowPoint(e, RowOf(e, "file.txt")) + " click 3");
    ASSERT_TRUE(Until([&] { return UListModel::IsPopupMenuOpen(Model(e)); }));
    EXPECT_EQ(UMenu::GetItemCount(Model(e)->rowMenu), 1u);
    UMenu::ChooseItem(Model(e)->rowMenu, 0, 0);
    EXPECT_TRUE(Until([&] { return e->infoWindow != nullptr; }));
    // The info window is still open here, so Dispose has to close it together with the dialog.
    UFileChooser::Dispose(&e);
}

TEST_F(FileDialogX11Test, EscapeAndTheCloseBoxCancel) {
    SFileDialog* d = Open(kChooserChooseFile);
    Keys(d, "key Escape");
    ASSERT_EQ(gDone.size(), 1u);
    // A cancel carries 2 in both code and word5, where a confirmed file carries 1 in both. The
    // callback is still called, so a caller hears about every ending.
    EXPECT_EQ(gDone[0].code, 2u);
    EXPECT_EQ(gDone[0].word5, 2u);
    EXPECT_FALSE(UWindow::IsVisible(UFileChooser::GetWindow(d)));
    EXPECT_EQ(UFileChooser::GetResult(d, nullptr, nullptr), nullptr);
    UFileChooser::Dispose(&d);
    // Without a Done callback the message goes to the application's command handler, 11 words.
    UAppHooks::SetCommandHandler(&RecordForward, nullptr);
    // The Done callback is null here, which sends the message to the handler set above.
    SFileDialog* e = Shown(UFileChooser::ChooseItem(nullptr, this, 4242, 0, nullptr));
    UView::HandleWindowCloseBox(&e->window, nullptr);
    ASSERT_EQ(gForwarded.size(), 1u);
    // The struct is two pointers followed by nine 32-bit words. With 8-byte pointers that is 16 +
    // 36 = 52 bytes, padded by 4 to 56; with 4-byte pointers it is 8 + 36 = 44, with no padding.
    static_assert(sizeof(SViewMessage) == 2 * sizeof(uptr) + 9 * sizeof(u32) + (sizeof(uptr) == 8 ? 4 : 0));
    const SViewMessage& m = gForwarded[0];
    EXPECT_EQ(m.context, uptr(this));
    EXPECT_EQ(m.sender, uptr(e));
    EXPECT_EQ(m.senderId, 0u);
    EXPECT_EQ(m.command, 4242u);
    EXPECT_EQ(m.code, 2u);
    EXPECT_EQ(m.word5, 2u);
    EXPECT_EQ(m.word7, 0u);
    EXPECT_EQ(m.word8, 0u);
    EXPECT_EQ(m.itemIndex, 0u);
    EXPECT_EQ(m.itemValue, 0u);
    UFileChooser::Dispose(&e);
}

TEST_F(FileDialogX11Test, DefaultNameSelection) {
    struct Case {
        const char* name;
        u32 selected;
    };
    // The second value is how many bytes of the name are selected from the start. "report.html"
    // selects the 6 of "report", and "a.b.txt" is cut at its last dot, giving 3. "data.backup" is
    // selected whole, and so is ".profile", whose only dot is its first character.
    const Case cases[] = {{"report.html", 6}, {"data.backup", 11}, {"noext", 5}, {"a.b.txt", 3}, {"x.", 1}, {".profile", 8}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SPString name = P(c.name), type = P("text/plain");
        EXPECT_EQ(UFileChooser::DefaultNameSelection(&name), c.selected);
        SFileDialog* d = Shown(UFileChooser::SaveFileAs(&RecordDone, this, 1, &type, &name, nullptr, 0, 0));
        // Both start at 9, which no case expects, so a selection that was never written would
        // show.
        u32 a = 9, b = 9;
        UEditText::GetSelection(UTextEditView::EditOf(d->nameField), &a, &b);
        EXPECT_EQ(a, 0u);
        EXPECT_EQ(b, c.selected);
        EXPECT_EQ(FieldText(d->nameField), c.name);
        EXPECT_EQ(LabelText(d->typeLabel), "text/plain");
        UFileChooser::Dispose(&d);
    }
}

// Create with 0x40 replaces, 0x80 keeps, neither refuses with 0x30073.
TEST_F(FileDialogX11Test, CreateFileFlagsOnAnExistingName) {
    SFileRef* docs = RefTo(tree + "/docs");
    const SPString name = P("notes.txt"), type = P("text/plain");
    const ino_t before = Inode(tree + "/docs/notes.txt");
    u32 code = 0;
    // The refusal arrives as an exception. Should the call succeed after all, the ref is freed and
    // the code stays 0, which fails the check below.
    try {
        SFileRef* r = UFileSys::CreateFile(docs, nullptr, 0, &name, kOpenWrite, &type);
        UFileSys::DisposeRef(&r);
    } catch (const SError& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 0x30073u);
    SFileRef* kept = UFileSys::CreateFile(docs, nullptr, 0, &name, kOpenWrite | 0x80, &type);
    EXPECT_EQ(Inode(tree + "/docs/notes.txt"), before);
    EXPECT_EQ(ReadFile(tree + "/docs/notes.txt"), "the old notes");
    UFileSys::DisposeRef(&kept);
    // The old file held open keeps its inode from being reused at once.
    std::ifstream old(tree + "/docs/notes.txt", std::ios::binary);
    SFileRef* fresh = UFileSys::CreateFile(docs, nullptr, 0, &name, kOpenWrite | 0x40, &type);
    EXPECT_NE(Inode(tree + "/docs/notes.txt"), before);
    // The stream was opened before the replacement, so it still reads the old file although the
    // name now leads to a new one.
    std::string oldBytes;
    std::getline(old, oldBytes);
    EXPECT_EQ(oldBytes, "the old notes");
    EXPECT_EQ(ReadFile(tree + "/docs/notes.txt"), "");
    UFileSys::DisposeRef(&fresh);
    UFileSys::DisposeRef(&docs);
}

TEST_F(FileDialogX11Test, SaveOverAnExistingFileAsksEachTimeAndReplaceKeepsTheOldInTheTrash) {
    RememberPath(tree + "/docs");
    SFileDialog* d = Open(kChooserSaveFile);
    const std::string notes = tree + "/docs/notes.txt";
    // The inode tells the file apart from another one of the same name, so it shows whether the
    // file was left alone or really replaced, which the content alone could not prove for an empty
    // file.
    const ino_t before = Inode(notes);
    UEditText::SetText(UTextEditView::EditOf(d->nameField), reinterpret_cast<const u8*>("notes.txt"), 9);
    // The point lies on the "Save" button of the window at its opening size of 370 by 400, so it
    // has to change together with the layout.
    Run("mousemove --sync " + At(d->window.platformWindow, 300, 379) + " click 1");   // "Save"
    ASSERT_TRUE(Until([&] { return d->replaceAlert != nullptr; }));
    u8 text[1100];
    const std::string alert(reinterpret_cast<char*>(text), UMessageWindow::GetText(d->replaceAlert, text, sizeof text));
    EXPECT_EQ(alert, "A file named \"notes.txt\" already exists.  Replace the existing file with this one?");
    // Every field of the description not named stays zero.
    EXPECT_EQ(d->replaceAlert->icon, 3u);
    EXPECT_EQ(d->replaceAlert->commands[0], 1012u);
    EXPECT_EQ(d->replaceAlert->commands[1], 1013u);
    EXPECT_EQ(d->replaceAlert->commands[2], 0u);
    EXPECT_EQ(d->replaceAlert->commands[3], 0u);
    EXPECT_EQ(d->replaceAlert->labelCopies[2].len, 0);
    EXPECT_EQ(d->replaceAlert->keys[0].key, 0);
    EXPECT_EQ(d->replaceAlert->keys[1].key, 0x29);
    EXPECT_EQ(S(*d->replaceAlert->title), "Replace");
    EXPECT_EQ(Title(UMessageWindow::GetWindow(d->replaceAlert)), "Replace");
    Shot(UMessageWindow::GetWindow(d->replaceAlert), "chooser-replace-alert.png");
    EXPECT_EQ(Inode(notes), before);
    EXPECT_EQ(ReadFile(notes), "the old notes");
    // Cancel keeps the file and the dialog.
    Run("windowfocus --sync " + std::to_string(UMessageWindow::GetWindow(d->replaceAlert)->xWindow) + " key Escape");
    EXPECT_TRUE(Until([&] { return d->replaceAlert == nullptr; }));
    EXPECT_TRUE(UWindow::IsVisible(UFileChooser::GetWindow(d)));
    EXPECT_EQ(d->replaceConfirmed, 0);
    EXPECT_EQ(Inode(notes), before);
    EXPECT_TRUE(gDone.empty());
    // Asked again on the next Save; Replace gives a new, empty file and the old one is in the trash.
    Send(d, 1002);
    ASSERT_NE(d->replaceAlert, nullptr);
    UMessageWindow::HandleCommand(d->replaceAlert, 1, 0);
    EXPECT_EQ(d->replaceAlert, nullptr);
    ASSERT_EQ(gDone.size(), 1u);
    EXPECT_EQ(gDone[0].code, 1u);
    EXPECT_NE(Inode(notes), before);
    EXPECT_NE(Inode(notes), 0u);
    EXPECT_EQ(ReadFile(notes), "");
    // The trash is looked for under the HOME that SetUp put in place, not under the user's own.
    EXPECT_EQ(ReadFile(home + "/.Trash/notes.txt"), "the old notes");
    EXPECT_EQ(d->replaceConfirmed, 0);
    SPString name{};
    u32 kind = 0;
    SFileRef* got = UFileChooser::GetResult(d, &name, &kind);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(S(name), "notes.txt");
    EXPECT_EQ(kind, 1u);
    EXPECT_EQ(PathOf(got), notes);
    // The ref from a save can be written through. The test writes three bytes at offset 0 and
    // reads them back by path, which ties the ref to the new file and not to the one in the trash.
    UFileSys::WriteAt(got, 0, "new", 3, 0);
    UFileSys::DisposeRef(&got);
    EXPECT_EQ(ReadFile(notes), "new");
    EXPECT_EQ(UFileChooser::GetResult(d, nullptr, nullptr), nullptr);
    UFileChooser::Dispose(&d);
    SFileDialog* next = Open(kChooserSaveFile);
    EXPECT_EQ(Current(next), tree + "/docs") << "a Save remembers the folder";
    UFileChooser::Dispose(&next);
}

TEST_F(FileDialogX11Test, AReplaceThatFailsOrMeetsAFolderIsReportedAndNeverCarriesOver) {
    RememberPath(tree + "/docs");
    SFileDialog* d = Open(kChooserSaveFile);
    // Fills the name field and saves by a direct message, so an alert is there as soon as the call
    // returns. The dialog is captured by reference.
    auto save = [&](const char* n) {
        UEditText::SetText(UTextEditView::EditOf(d->nameField), reinterpret_cast<const u8*>(n), u32(std::strlen(n)));
        Send(d, 1002);
    };
    // A folder of the name: the alert, then Replace reports the error instead of asking again.
    save("deep");
    ASSERT_NE(d->replaceAlert, nullptr);
    ConfirmReplace(d);
    EXPECT_EQ(gReported, (std::vector<u32>{0x30073}));
    EXPECT_EQ(d->replaceAlert, nullptr);
    EXPECT_TRUE(gDone.empty());
    struct stat st;
    // The folder inside "deep" is still there, so the failed replace has moved nothing.
    EXPECT_EQ(stat((tree + "/docs/deep/deeper").c_str(), &st), 0);
    // A replace whose trash step fails: reported, and the confirmation is gone for the next Save.
    const std::string blocker = tmp / "not-a-folder";
    std::ofstream(blocker) << "x";
    setenv("HOME", blocker.c_str(), 1);
    save("notes.txt");
    ASSERT_NE(d->replaceAlert, nullptr);
    // Emptied because the error of the first part is still in the list and would be counted with
    // the one expected now.
    gReported.clear();
    ConfirmReplace(d);
    EXPECT_EQ(gReported.size(), 1u);
    EXPECT_EQ(ReadFile(tree + "/docs/notes.txt"), "the old notes");
    EXPECT_EQ(d->replaceConfirmed, 0);
    setenv("HOME", home.c_str(), 1);
    save("Doctor");
    EXPECT_NE(d->replaceAlert, nullptr) << "another name is asked about";
    EXPECT_EQ(ReadFile(tree + "/docs/Doctor"), "who");
    // The confirmation holds only for the quoted name: changing the name before Replace asks again.
    UEditText::SetText(UTextEditView::EditOf(d->nameField), reinterpret_cast<const u8*>("readme.doc"), 10);
    UMessageWindow::HandleCommand(d->replaceAlert, 1, 0);
    EXPECT_NE(d->replaceAlert, nullptr);
    EXPECT_EQ(ReadFile(tree + "/docs/Doctor"), "who");
    EXPECT_EQ(ReadFile(tree + "/docs/readme.doc"), "readme");
    EXPECT_TRUE(gDone.empty());
    // A mouse-down in the save window closes the alert.
    SInputEvent down{};
    down.kind = kEventMouseDown;
    down.x = 5, down.y = 395, down.button = 1;
    UFileChooser::HandleSaveMouse(d, &down);
    EXPECT_EQ(d->replaceAlert, nullptr);
    // Nothing to save: no name, or the volumes shown.
    const u32 beeps = USound::GetBeepCount();
    UEditText::SetText(UTextEditView::EditOf(d->nameField), nullptr, 0);
    Send(d, 1002);
    EXPECT_EQ(USound::GetBeepCount(), beeps + 1);
    UFileChooser::Dispose(&d);
}

// Replace makes the new file before the old one goes: on a full volume it fails and the old file is
// where it was, never only in the trash; on a second volume the old one goes to that volume's trash.
TEST_F(FileDialogX11Test, ReplaceOnAFullOrASecondVolumeNeverLosesTheOldFile) {
    // Declared before any dialog is opened and destroyed at the end of the test, so the dialogs
    // are disposed while their folder still exists.
    ScratchVolume volume(tmp / "volume");
    if (!volume.Mounted()) GTEST_SKIP() << "no volume of our own here (not root)";
    const std::string uid = std::to_string(geteuid());
    struct Case {
        const char* name;
        bool full;
        std::string trashed;   // empty: the replace fails
    };
    // The first case has room and expects the old file in the trash folder of the volume itself,
    // named after the user id. The second has none, and its empty path stands for a replace that
    // must fail and change nothing.
    const Case cases[] = {
        {"second", false, volume.Path() + "/.Trash-" + uid + "/notes.txt"},
        {"full", true, ""},   // last: the volume stays full
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = volume.Path() + "/" + c.name, notes = folder + "/notes.txt";
        mkdir(folder.c_str(), 0755);
        std::ofstream(notes) << "the old notes";
        // On the full volume its home trash takes the old file at once, had it gone first.
        const std::string homeHere = volume.Path() + "/home";
        mkdir(homeHere.c_str(), 0755);
        mkdir((homeHere + "/.Trash").c_str(), 0700);
        setenv("HOME", (c.full ? homeHere : home).c_str(), 1);
        // The old file and the trash folders are made first, since nothing could be written once
        // the volume is full.
        if (c.full) volume.Fill();
        RememberPath(folder);
        SFileDialog* d = Open(kChooserSaveFile);
        UEditText::SetText(UTextEditView::EditOf(d->nameField), reinterpret_cast<const u8*>("notes.txt"), 9);
        Send(d, 1002);
        ASSERT_NE(d->replaceAlert, nullptr);
        gReported.clear();
        ConfirmReplace(d);
        if (c.trashed.empty()) {
            EXPECT_EQ(gReported.size(), 1u) << "a failure is reported";
            EXPECT_TRUE(gDone.empty());
            EXPECT_EQ(ReadFile(notes), "the old notes");
            EXPECT_EQ(ReadFile(homeHere + "/.Trash/notes.txt"), "") << "the old file went into the trash";
        } else {
            EXPECT_TRUE(gReported.empty());
            ASSERT_EQ(gDone.size(), 1u);
            SFileRef* got = UFileChooser::GetResult(d, nullptr, nullptr);
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(PathOf(got), notes);
            UFileSys::DisposeRef(&got);
            EXPECT_EQ(ReadFile(notes), "");
            EXPECT_EQ(ReadFile(c.trashed), "the old notes");
        }
        // The next pass counts confirmations from zero, so this one must not leave its message
        // behind.
        gDone.clear();
        UFileChooser::Dispose(&d);
    }
    setenv("HOME", home.c_str(), 1);
}

TEST_F(FileDialogX11Test, TheReplaceTextCutsLongNamesOnACharacter) {
    struct Case {
        std::string name;
        std::string quoted;
    };
    const std::string euro = "\xE2\x82\xAC";   // 3 bytes
    // The quoted name holds at most 40 bytes. 38 letters and the 3-byte sign make 41, so the whole
    // sign is dropped and 38 bytes remain. 37 letters and the sign make exactly 40 and fit, and
    // only the "e" after them goes.
    const Case cases[] = {
        {std::string(40, 'a'), std::string(40, 'a')},
        {std::string(41, 'b'), std::string(40, 'b')},
        {std::string(38, 'c') + euro, std::string(38, 'c')},
        {std::string(37, 'd') + euro + "e", std::string(37, 'd') + euro},
    };
    for (const Case& c : cases) {
        const SPString name = P(c.name);
        u8 out[300];
        const std::string text(reinterpret_cast<char*>(out), UFileChooser::FormatReplaceQuestion(&name, out, sizeof out));
        EXPECT_EQ(text, "A file named \"" + c.quoted + "\" already exists.  Replace the existing file with this one?");
        // A cut in the middle of a character would leave bytes that are not valid text, which this
        // flag would show.
        EXPECT_FALSE(UText::AnalyseText(out, u32(text.size())) & UText::kTextInvalid);
    }
}

TEST_F(FileDialogX11Test, ClickingAFileInTheSaveWindowTakesItsName) {
    RememberPath(tree + "/docs");
    SFileDialog* d = Open(kChooserSaveFile);
    // In the save dialog a click on a file only takes over its name, and nothing is confirmed. All
    // 10 bytes of "readme.doc" are selected, the ending included, so typing replaces the whole
    // name.
    Click(d, RowOf(d, "readme.doc"));
    EXPECT_EQ(FieldText(d->nameField), "readme.doc");
    u32 a = 0, b = 0;
    UEditText::GetSelection(UTextEditView::EditOf(d->nameField), &a, &b);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 10u);
    EXPECT_TRUE(d->nameField->state & kViewFocused);
    EXPECT_TRUE(gDone.empty());
    Click(d, RowOf(d, "deep"));
    EXPECT_EQ(Current(d), tree + "/docs/deep");
    UFileChooser::Dispose(&d);
}

TEST_F(FileDialogX11Test, NewFolderCreatesAndEntersIt) {
    RememberPath(tree + "/docs");
    SFileDialog* d = Open(kChooserSaveFile);
    Run("mousemove --sync " + At(d->window.platformWindow, 60, 379) + " click 1");   // "New Folder..."
    ASSERT_TRUE(Until([&] { return d->createFolderWindow != nullptr; }));
    // The pointer is valid only while the prompt is open. After the Return that creates the
    // folder, the test asks the dialog again instead of using it.
    SCreateFolderWindow* p = d->createFolderWindow;
    EXPECT_TRUE(Until([&] { return UWindow::GetState(p->window.platformWindow) == kWindowActive; }));
    EXPECT_EQ(Title(p->window.platformWindow), "Create Folder");
    SRect content;
    UWindow::GetContentRect(p->window.platformWindow, &content, nullptr, nullptr);
    EXPECT_EQ(content.right - content.left, 270);
    EXPECT_EQ(content.bottom - content.top, 102);
    const u32 beeps = USound::GetBeepCount();
    // The name field is still empty at this point, so Return must neither create anything nor
    // close the prompt. The typing that follows goes to the same window.
    Run("windowfocus --sync " + std::to_string(p->window.platformWindow->xWindow) + " key Return");
    Until([] { return false; }, 150);
    EXPECT_EQ(USound::GetBeepCount(), beeps + 1) << "no name: a beep";
    Run("windowfocus --sync " + std::to_string(p->window.platformWindow->xWindow) + " type made");
    Until([] { return false; }, 150);
    Shot(p->window.platformWindow, "chooser-create-folder.png");
    Run("windowfocus --sync " + std::to_string(p->window.platformWindow->xWindow) + " key Return");
    EXPECT_TRUE(Until([&] { return d->createFolderWindow == nullptr; }));
    EXPECT_EQ(Current(d), tree + "/docs/made");
    struct stat st;
    ASSERT_EQ(stat((tree + "/docs/made").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // An existing folder's name opens it (flags 0x81) rather than failing.
    UFileChooser::ShowFolder(d, RefTo(tree + "/docs"));
    Send(d, 1009);
    ASSERT_NE(d->createFolderWindow, nullptr);
    UEditText::SetText(UTextEditView::EditOf(d->createFolderWindow->nameField), reinterpret_cast<const u8*>("deep"), 4);
    Send(d, 1010);
    EXPECT_EQ(Current(d), tree + "/docs/deep");
    EXPECT_EQ(Rows(d), (std::vector<std::string>{"deeper"}));
    // Cancel closes the prompt; with the volumes shown New Folder only beeps.
    Send(d, 1009);
    ASSERT_NE(d->createFolderWindow, nullptr);
    Send(d, 1011);
    EXPECT_EQ(d->createFolderWindow, nullptr);
    UFileChooser::ShowVolumes(d);
    const u32 before = USound::GetBeepCount();
    Send(d, 1009);
    EXPECT_EQ(d->createFolderWindow, nullptr);
    EXPECT_EQ(USound::GetBeepCount(), before + 1);
    UFileChooser::Dispose(&d);
}

TEST_F(FileDialogX11Test, GetInfoShowsSizeTimesAndLocation) {
    struct Case {
        const char* row;
        const char* title;
    };
    const Case cases[] = {{"sized.bin", "File Info"}, {"docs", "Folder Info"}, {"link-file", "Alias Info"}};
    SFileDialog* d = Open(kChooserChooseItem);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Each Get Info may put a new window in place of the last, so the pointer is read again on
        // every pass and not kept.
        Send(d, 1005, 6, RowOf(d, c.row));
        ASSERT_NE(d->infoWindow, nullptr);
        SFileInfoWindow* info = d->infoWindow;
        EXPECT_TRUE(Until([&] { return UWindow::IsVisible(info->window.platformWindow); }));
        EXPECT_EQ(Title(info->window.platformWindow), c.title);
        SRect content;
        UWindow::GetContentRect(info->window.platformWindow, &content, nullptr, nullptr);
        EXPECT_EQ(content.right - content.left, 320);
        EXPECT_EQ(content.bottom - content.top, 270);
        EXPECT_EQ(LabelText(info->nameLabel), c.row);
        const SPString rowName = P(c.row);
        EXPECT_EQ(LabelText(info->locationPopup), "tree");
        u8 text[256];
        std::vector<std::string> location;
        for (u32 i = 0; i < UMenu::GetItemCount(reinterpret_cast<SPopupMenuButtonView*>(info->locationPopup)->menu); ++i)
            location.push_back(std::string(reinterpret_cast<char*>(text), UMenu::GetItemText(reinterpret_cast<SPopupMenuButtonView*>(info->locationPopup)->menu, i, text, 255)));
        ASSERT_GE(location.size(), 2u);
        // The location runs from the folder that holds the item up to the root. Unlike the path
        // popup of the dialog, it has no "Volumes" after "/".
        EXPECT_EQ(location.front(), "tree");
        EXPECT_EQ(location.back(), "/");
        struct stat st;
        // lstat is used so that for the link the times are its own and not those of the file it
        // leads to.
        ASSERT_EQ(lstat((tree + "/" + c.row).c_str(), &st), 0);
        const u64 epoch = 2208988800ULL;   // 1900 to 1970, in seconds
        // File times count seconds from 1970, while FormatTime takes milliseconds from 1900. A
        // time of 0 becomes 2208988800 * 1000. The cast to u64 comes before the sum, so that both
        // steps are done in 64 bits. The buffer is shared with the next line, but the text has
        // been copied by then.
        const std::string modified(reinterpret_cast<char*>(text), UTime::FormatTime((u64(st.st_mtime) + epoch) * 1000, text, 128, 0x3020));
        const std::string changed(reinterpret_cast<char*>(text), UTime::FormatTime((u64(st.st_ctime) + epoch) * 1000, text, 128, 0x3020));
        EXPECT_EQ(LabelText(info->modifiedLabel), modified);
        EXPECT_EQ(LabelText(info->createdLabel), changed);
        SFileRef* item = UFileSys::OpenItem(d->currentFolder, nullptr, 0, &rowName, 0);
        EXPECT_EQ(reinterpret_cast<SStandardIconView*>(info->iconView)->picture, UFileSys::GetCategory(item));
        UFileSys::DisposeRef(&item);
        if (std::string(c.row) == "sized.bin") {
            EXPECT_EQ(LabelText(info->sizeLabel), "1.5K (1,536)");
            Shot(info->window.platformWindow, "chooser-get-info.png");
        }
    }
    // A volume's mount point is a folder.
    UFileChooser::ShowVolumes(d);
    // A system may list no volumes at all, and then there is no row 0 to ask about.
    if (UListModel::GetRowCount(Model(d)) > 0) {
        Send(d, 1005, 6, 0);
        ASSERT_NE(d->infoWindow, nullptr);
        EXPECT_EQ(Title(d->infoWindow->window.platformWindow), "Folder Info");
    }
    UFileChooser::ShowFolder(d, RefTo(tree));
    // A second Get Info replaces the first; 1006 closes it; the row menu of a missing row does nothing.
    Send(d, 1006);
    EXPECT_EQ(d->infoWindow, nullptr);
    // Row 999 lies far beyond the list. It must be ignored, as the row of a menu may be gone by
    // the time its command arrives.
    Send(d, 1005, 6, 999);
    EXPECT_EQ(d->infoWindow, nullptr);
    Send(d, 1005, 6, RowOf(d, "file.txt"));
    ASSERT_NE(d->infoWindow, nullptr);
    Run("windowfocus --sync " + std::to_string(d->infoWindow->window.platformWindow->xWindow) + " key Escape");
    EXPECT_TRUE(Until([&] { return d->infoWindow == nullptr; }));
    UFileChooser::Dispose(&d);
}

TEST_F(FileDialogX11Test, InfoSizeTexts) {
    struct Case {
        u64 size;
        const char* text;
    };
    // The number before the unit is cut and not rounded: 1234567 / 1048576 is about 1.18 and shows
    // as 1.1M. 1536 / 1024 is exactly 1.5, and 999 is below 1024, so it has no unit.
    const Case cases[] = {{1536, "1.5K (1,536)"}, {1234567, "1.1M (1,234,567)"}, {999, "999 (999)"}};
    for (const Case& c : cases) {
        u8 out[80];
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), UFileChooser::FormatInfoSize(c.size, out, sizeof out)), c.text);
    }
}

TEST_F(FileDialogX11Test, DropsThroughAFakeDragLayer) {
    UFileChooser::SetDragOps(&kFakeDrag);
    FakeDrag::accepted = FakeDrag::refused = FakeDrag::asked = 0;
    SFileDialog* d = Open(kChooserChooseItem);
    SInputEvent e{};
    e.kind = kEventDragEnter;
    UFileChooser::HandleDrag(d, &e);
    // Only entering asks the drag layer what it carries. The count is still 1 after the move and
    // the leave, so the answer is not fetched again for every movement.
    EXPECT_EQ(FakeDrag::asked, 1);
    e.kind = kEventDragMove;
    UFileChooser::HandleDrag(d, &e);
    e.kind = kEventDragLeave;
    UFileChooser::HandleDrag(d, &e);
    EXPECT_EQ(FakeDrag::asked, 1);
    // A folder is shown; a file shows its folder with the file selected; nothing is refused.
    e.kind = kEventDrop;
    FakeDrag::dropped = tree + "/docs";
    UFileChooser::HandleDrag(d, &e);
    EXPECT_EQ(Current(d), tree + "/docs");
    FakeDrag::dropped = tree + "/docs/deep/deeper";
    UFileChooser::HandleDrag(d, &e);
    EXPECT_EQ(Current(d), tree + "/docs/deep/deeper");
    FakeDrag::dropped = tree + "/file.txt";
    UFileChooser::HandleDrag(d, &e);
    EXPECT_EQ(Current(d), tree);
    // The row is looked up after the drop, because the list has changed from "deeper" to the tree
    // by then.
    EXPECT_EQ(UListModel::GetFirstSelectedRow(Model(d)), RowOf(d, "file.txt"));
    EXPECT_EQ(UListModel::GetSelectedCount(Model(d)), 1u);
    EXPECT_EQ(FakeDrag::accepted, 3);
    FakeDrag::dropped.clear();
    UFileChooser::HandleDrag(d, &e);
    EXPECT_EQ(FakeDrag::refused, 1);
    EXPECT_EQ(FakeDrag::accepted, 3);
    // The window system's own drag handler slot reaches it too.
    FakeDrag::dropped = tree + "/docs";
    void* refcon = nullptr;
    WindowEventProc slot = UWindow::GetDragHandler(d->window.platformWindow, &refcon);
    ASSERT_NE(slot, nullptr);
    // Called with the refcon that was registered with it, as the window system would do. The event
    // is still the drop from above.
    slot(refcon, &e);
    EXPECT_EQ(Current(d), tree + "/docs");
    UFileChooser::Dispose(&d);
}

TEST_F(FileDialogX11Test, AVanishedRememberedFolderFallsBackHomeThenRoot) {
    const std::string gone = tree + "/docs/deep/deeper";
    RememberPath(gone);
    // Removed only after it was remembered, so the dialog holds a path that was good once and has
    // to find out by itself that it no longer opens.
    rmdir(gone.c_str());
    SFileDialog* d = Open(kChooserChooseItem);
    EXPECT_EQ(Current(d), home);
    UFileChooser::Dispose(&d);
    setenv("HOME", (tmp / "no-such-home").c_str(), 1);
    // The first dialog was never confirmed, so the remembered folder is still the removed one.
    // With HOME leading nowhere as well, only the root is left.
    SFileDialog* e = Open(kChooserChooseItem);
    EXPECT_EQ(Current(e), "/");
    UFileChooser::Dispose(&e);
    // The first dialog of a run shows "/".
    UFileSys::DisposeRef(&gLastChooserFolder);
    SFileDialog* f = Open(kChooserOpenFile);
    EXPECT_EQ(Current(f), "/");
    UFileChooser::Dispose(&f);
}

TEST_F(FileDialogX11Test, DisposingFreesEverythingTheDialogOwns) {
    // One of each first, so caches of fonts and menus are warm.
    for (int pass = 0; pass < 2; ++pass) {
        RememberPath(tree + "/docs");
        u32 before = 0;
        // Counted after RememberPath, since the ref made there outlives the dialog and is not the
        // dialog's to free.
        UMemory::GetBlockCount(&before);
        SFileDialog* d = Open(kChooserSaveFile);
        Send(d, 1005, 6, RowOf(d, "notes.txt"));
        Send(d, 1009);
        UEditText::SetText(UTextEditView::EditOf(d->nameField), reinterpret_cast<const u8*>("notes.txt"), 9);
        Send(d, 1002);
        EXPECT_NE(d->replaceAlert, nullptr);
        EXPECT_NE(d->infoWindow, nullptr);
        EXPECT_NE(d->createFolderWindow, nullptr);
        // The alert for "notes.txt" is still open. The new name is free, so this save goes through
        // and creates a file, whose ref nobody takes; Dispose has to free that too.
        UEditText::SetText(UTextEditView::EditOf(d->nameField), reinterpret_cast<const u8*>("fresh.txt"), 9);
        Send(d, 1002);   // createdFile made and never taken
        EXPECT_NE(d->createdFile, nullptr);
        UFileChooser::Dispose(&d);
        // Gives events that were still on their way to the closed windows time to be handled
        // before the blocks are counted.
        Until([] { return false; }, 100);
        u32 after = 0;
        UMemory::GetBlockCount(&after);
        if (pass == 1) {
            EXPECT_EQ(after, before);
        }
        // Without this the second pass would find the file and ask about replacing it, and the two
        // passes would not do the same.
        unlink((tree + "/docs/fresh.txt").c_str());
    }
}

// With no descriptor left no folder can be listed (the remembered one, home, "/") and the volumes
// cannot be read: the entry point fails and takes its half-built window with it.
TEST_F(FileDialogX11Test, AnEntryPointThatFailsLeavesNoWindow) {
    // Counts the windows of the program. The list is allocated for the caller and must be freed
    // here, or it would disturb the block counts compared below.
    auto windows = [] {
        u32 size = 0;
        SWindowListHeader* list = UWindow::GetWindowList(0, &size);
        const u32 n = list ? list->count : 0;
        UMemory::Free(&list);
        return n;
    };
    const u32 before = windows();
    const u32 blocks = [] {
        u32 n = 0;
        UMemory::GetBlockCount(&n);
        return n;
    }();
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    int open = 0;
    // Finds the highest descriptor in use among the first 4096. Closed numbers make fcntl return
    // -1 and are passed over.
    for (int fd = 0; fd < 4096; ++fd)
        if (fcntl(fd, F_GETFD) != -1) open = fd;
    struct rlimit tight = saved;
    // The limit is one more than the highest number that may be handed out. With 7 as the highest
    // open descriptor it becomes 8, so nothing above 7 can be opened, while those already open
    // keep working.
    tight.rlim_cur = rlim_t(open + 1);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<int> fillers;   // the gaps below the limit, taken too
    // Free numbers below the limit could still be handed out, so they are used up until open
    // fails. The names "open" above and "::open" here are different things: a local number and the
    // system call.
    for (int f; (f = ::open("/dev/null", O_RDONLY)) >= 0;) fillers.push_back(f);
    SFileDialog* d = nullptr;
    u32 code = 0;
    try {
        d = UFileChooser::ChooseItem(&RecordDone, this, 1, 0, nullptr);
    } catch (const SError& e) {
        code = e.code;
    }
    // Descriptors and limit are given back before any check runs, because the checks and the
    // dialog opened below may need to open files again.
    for (int f : fillers) close(f);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(d, nullptr);
    EXPECT_NE(code, 0u);
    EXPECT_EQ(windows(), before);
    u32 after = 0;
    UMemory::GetBlockCount(&after);
    EXPECT_EQ(after, blocks) << "the half-built dialog freed everything it held";
    if (d) UFileChooser::Dispose(&d);
    // With descriptors back a dialog opens as before.
    SFileDialog* e = Open(kChooserChooseItem);
    EXPECT_EQ(Current(e), tree);
    UFileChooser::Dispose(&e);
}

// An unreadable folder, for a user the permissions apply to: the test program runs itself through
// setpriv as "nobody" with the tree prepared here.
TEST_F(FileDialogX11Test, AnUnreadableFolderLeavesTheDialogAsItWas) {
    // The test has two roles. With the variable set it is the inner run, which checks the dialog
    // as an unprivileged user; without it, it prepares the tree and starts that run. This part
    // must come first and return, or the inner run would try to start another one.
    if (const char* shared = getenv("ZQW_UNREADABLE_TREE")) {
        RememberPath(shared);
        SFileDialog* d = Open(kChooserChooseItem);
        // Kept from before the click, to prove that the failed attempt left the list as it was.
        const auto rows = Rows(d);
        ASSERT_LT(RowOf(d, "locked"), rows.size());
        Click(d, RowOf(d, "locked"));
        EXPECT_EQ(Current(d), shared);
        EXPECT_EQ(Rows(d), rows);
        std::string codes;
        // Writes each code as its upper and lower 16 bits in decimal, so 0x10014 reads "1/20". It
        // is used only in the message of a failure.
        for (u32 c : gReported) codes += std::to_string(c >> 16) + "/" + std::to_string(c & 0xFFFF) + " ";
        EXPECT_EQ(gReported.size(), 1u) << codes;
        if (!gReported.empty()) {
            EXPECT_EQ(gReported[0], 0x10014u) << std::hex << gReported[0];   // "Access Denied."
        }
        EXPECT_TRUE(gDone.empty());
        UFileChooser::Dispose(&d);
        return;
    }
    // Root ignores permission bits, so the check is worthless as root, yet only root can switch to
    // another user.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the check as another user";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
    // mkdtemp replaces the six X's in place, so this has to be a writable array and not a string
    // constant.
    char tmpl[] = "/tmp/zqw-unreadable-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string shared = tmpl;
    // mkdtemp gives the folder to its owner alone. The other user has to be able to enter and list
    // it, and only "locked" may stay closed.
    chmod(shared.c_str(), 0755);
    mkdir((shared + "/locked").c_str(), 0700);
    mkdir((shared + "/open").c_str(), 0755);
    std::ofstream(shared + "/locked/secret") << "s";
    std::ofstream(shared + "/visible.txt") << "v";
    chmod((shared + "/locked").c_str(), 0700);
    char self[4096];
    // readlink writes no terminating zero, so one byte is held back for the line that adds it.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    // The inner run starts in /tmp with HOME there too, since that user may have no access to the
    // current folder or to the fixture's home. The filter limits it to this one test, and 2>&1
    // brings its error output into the text that a failure prints.
    const std::string command = "cd /tmp && env ZQW_UNREADABLE_TREE='" + shared + "' HOME=/tmp setpriv --reuid=65534 --regid=65534 --clear-groups '" +
                                std::string(self) + "' --gtest_filter='FileDialogX11Test.AnUnreadableFolderLeavesTheDialogAsItWas' 2>&1";
    const std::string out = Tool(command);
    // Removed before the checks, so the tree is gone whatever they find.
    Tool("rm -rf '" + shared + "'");
    // Both checks are needed: the first wants one test that really passed, and the second rejects
    // an inner run that skipped itself, for which the test program would not report a failure.
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
}
