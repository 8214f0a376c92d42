// The files window as a user meets it, on a bare X server and under openbox: the real program
// logged in to the test server serving a real folder tree, Control-F, the root's rows in name
// order and by size, folders opened from the list and the tree, Parent and the path popup going
// up, Refresh asking again, a folder created and three items deleted through their windows; the
// names read back through the clipboard, screenshots of each view.
#include "support/ClientHarness.h"

#include <string>
#include <vector>

#include "FileFixture.h"

using namespace ZqwClient;

namespace {

constexpr u32 kConnectStyle = 0x10000009;
constexpr u32 kFilesStyle = 0x1000000B;
// The list's rows in the window's content: the list starts at 206, 28; its header is 20 high and
// its rows 34 (large icons).
constexpr int kNameX = 330;
constexpr int kFirstRowY = 28 + 1 + 20 + 17;
constexpr int kRowStep = 34;
int RowY(int row) { return kFirstRowY + row * kRowStep; }
// The tree's rows: 18 high from 29; a folder's expander 33 pixels in.
constexpr int kTreeFirstY = 28 + 1 + 9;
constexpr int kTreeStep = 18;
// The row menu's items: Get Info, Copy Name, Download, a line, Refresh Folder, Create Folder..., a
// line, Delete.
constexpr int kMenuTop = 1;
constexpr int kMenuItemHeight = 16;
constexpr int kGetInfoItem = 0;
constexpr int kCopyNameItem = 1;
constexpr int kCreateFolderItem = 5;
constexpr int kDeleteItem = 7;
constexpr u32 kInfoStyle = 0x10000001;

class FilesWindowE2EX11 : public ClientTest {
protected:
    // Connect as a guest: Control-K, the address, Return; the user list ends the login.
    bool Connect(Program& zqw, const XWindow& main, TestServerProcess& server) {
        Focus(main);
        Keys("ctrl+k");
        const XWindow connect = zqw.WaitForWindow("ZQW Connect", 10000, 390, 192, kConnectStyle);
        if (!connect) return false;
        Focus(connect);
        Type(server.Address());
        Keys("Return");
        return server.WaitFor("MSG 1 > type=101", 15000);
    }
    // The names of the rows Control-clicked, in row order, as "Copy Name To Clipboard" gives them.
    std::string CopyNames(Program& zqw, const XWindow& w, const std::vector<int>& rows) {
        for (int row : rows) {
            RunTool("xdotool keydown ctrl");
            Click(w, kFilesStyle, kNameX, RowY(row));
            RunTool("xdotool keyup ctrl");
        }
        const std::vector<XWindow> before = zqw.Windows();
        Click(w, kFilesStyle, kNameX, RowY(rows.front()), 3);
        XWindow menu;
        Until([&] {
            for (const XWindow& n : NewWindows(zqw, before)) menu = n;
            return bool(menu);
        }, 5000);
        if (!menu) return "";
        const ScreenPlace m = menu.Place();
        RunTool("xdotool mousemove --sync " + std::to_string(m.x + 30) + " " +
                std::to_string(m.y + kMenuTop + kCopyNameItem * kMenuItemHeight + kMenuItemHeight / 2) + " click 1");
        Until([&] { return !menu.Viewable(); }, 3000);
        return Clipboard();
    }
    // A row's menu item chosen: its index among the items (separators count as items).
    void ChooseRowMenuItem(Program& zqw, const XWindow& w, int row, int item, const std::string& shot = "") {
        const std::vector<XWindow> before = zqw.Windows();
        Click(w, kFilesStyle, kNameX, RowY(row), 3);
        XWindow menu;
        Until([&] {
            for (const XWindow& n : NewWindows(zqw, before)) menu = n;
            return bool(menu);
        }, 5000);
        ASSERT_TRUE(menu);
        Until([] { return false; }, 200);
        if (!shot.empty()) {
            EXPECT_TRUE(ScreenScreenshot(ShotName(shot), {w, menu}));
        }
        const ScreenPlace m = menu.Place();
        RunTool("xdotool mousemove --sync " + std::to_string(m.x + 30) + " " +
                std::to_string(m.y + kMenuTop + item * kMenuItemHeight + kMenuItemHeight / 2) + " click 1");
        Until([&] { return !menu.Viewable(); }, 3000);
    }
    static std::string Lines(const std::vector<std::string>& names) {
        std::string s;
        for (const std::string& n : names) s += (s.empty() ? "" : "\n") + n;
        return s;
    }
    void Settle() { Until([] { return false; }, 400); }
    // Logged in, Control-F: the files window on the server's root, its listing come.
    XWindow OpenOnRoot(Program& zqw, const XWindow& main, TestServerProcess& server) {
        if (!Connect(zqw, main, server)) return {};
        Focus(main);
        Keys("ctrl+f");
        const XWindow files = zqw.WaitForWindow("Files @ " + server.Address(), 10000, 620, 378, kFilesStyle);
        if (files) {
            EXPECT_TRUE(server.WaitFor("DATA 1 < path=\"\""));
        }
        Settle();
        return files;
    }
};

// Control-F on the only server: the root's rows in name and size order, the columns, no second
// request on reopening, one per Refresh with the waiting note meanwhile.
TEST_P(FilesWindowE2EX11, ListsTheRootInEachOrder) {
    FileFixture::Tree tree;
    TestServerProcess& server = StartServer(tree.ServerArgs());
    Program& zqw = Start();
    const XWindow main = StartNamed(zqw);
    ASSERT_TRUE(main);
    ASSERT_TRUE(Connect(zqw, main, server));

    // Control-F: a files window on the only server's root, asked for once.
    Focus(main);
    Keys("ctrl+f");
    const std::string title = "Files @ " + server.Address();
    const XWindow files = zqw.WaitForWindow(title, 10000, 620, 378, kFilesStyle);
    ASSERT_TRUE(files) << zqw.Errors();
    ASSERT_TRUE(server.WaitFor("DATA 1 < path=\"\""));
    Settle();
    EXPECT_TRUE(files.Screenshot(ShotName("files-root")));
    EXPECT_EQ(CopyNames(zqw, files, {0, 1, 2, 3, 4, 5, 6, 7, 8}),
              Lines({"01~ ", "02~Title\t", "03~Readme", "Alpha", "big.bin", "Broken", "Docs", "Empty", "Link to Docs"}));

    // Shift-Control-S: files first, largest first (an unknown size is the largest), then folders.
    Focus(files);
    Keys("ctrl+shift+s");
    Settle();
    EXPECT_TRUE(files.Screenshot(ShotName("files-by-size")));
    // Scrolled right: the type (" (alias)" after a link to a file) and date columns.
    Click(files, kFilesStyle, 560, 366);
    Settle();
    EXPECT_TRUE(files.Screenshot(ShotName("files-type-and-date")));
    Click(files, kFilesStyle, 300, 366);
    Settle();
    EXPECT_EQ(CopyNames(zqw, files, {0, 1, 2, 3, 4, 5, 6, 7, 8}),
              Lines({"big.bin", "notes.txt", "Shortcut.lnk", "picture.png", "03~Readme", "02~Title\t", "01~ ", "Broken",
                     "Alpha"}));
    Keys("ctrl+shift+n");
    Settle();

    // Control-F again brings the window forward without asking again.
    Focus(main);
    Keys("ctrl+f");
    Settle();
    server.Poll();
    EXPECT_EQ(server.Find("DATA 1 < path=\"\"").size(), 1u);

    // Control-R asks again, once; the list waits for the answer (the server holds it back).
    ASSERT_TRUE(server.Command("set files.delay 2000"));
    Focus(files);
    Keys("ctrl+r");
    EXPECT_TRUE(Until([&] {
        server.Poll();
        return server.Find("DATA 1 < path=\"\"").size() == 2;
    }, 5000));
    Settle();
    EXPECT_TRUE(files.Screenshot(ShotName("files-waiting")));
    ASSERT_TRUE(server.Command("set files.delay 0"));
    Until([] { return false; }, 2000);
    EXPECT_EQ(CopyNames(zqw, files, {0}), "01~ ");
    Focus(main);
    Keys("ctrl+q");
    EXPECT_EQ(zqw.WaitExit(10000), 0) << zqw.Errors();
}

// Folders opened from the list and the tree, Parent and the path popup going up, and the server
// going away under the window.
TEST_P(FilesWindowE2EX11, OpensFoldersAndGoesUp) {
    FileFixture::Tree tree;
    TestServerProcess& server = StartServer(tree.ServerArgs());
    Program& zqw = Start();
    const XWindow main = StartNamed(zqw);
    ASSERT_TRUE(main);
    const XWindow files = OpenOnRoot(zqw, main, server);
    ASSERT_TRUE(files) << zqw.Errors();

    // Alpha, Beta, Gamma opened by a click each; the path popup shows the deepest.
    Click(files, kFilesStyle, kNameX, RowY(3));
    ASSERT_TRUE(server.WaitFor("DATA 1 < path=\"Alpha\""));
    Settle();
    Click(files, kFilesStyle, kNameX, RowY(1));
    ASSERT_TRUE(server.WaitFor("DATA 1 < path=\"Alpha/Beta\""));
    Settle();
    Click(files, kFilesStyle, kNameX, RowY(0));
    ASSERT_TRUE(server.WaitFor("DATA 1 < path=\"Alpha/Beta/Gamma\""));
    Settle();
    EXPECT_TRUE(files.Screenshot(ShotName("files-gamma")));
    EXPECT_EQ(CopyNames(zqw, files, {0}), "deep.txt");

    // Parent: Beta from the cache; a wheel notch over the path popup: Alpha; then the root.
    Click(files, kFilesStyle, 30, 14);
    Settle();
    EXPECT_EQ(CopyNames(zqw, files, {0}), "Gamma");
    Click(files, kFilesStyle, 300, 14, 5);
    Settle();
    EXPECT_EQ(CopyNames(zqw, files, {0, 1}), Lines({"a.txt", "Beta"}));
    Click(files, kFilesStyle, 300, 14, 5);
    Settle();
    server.Poll();
    EXPECT_EQ(server.Find("DATA 1 < path=\"Alpha/Beta\"").size(), 1u) << "going up uses the cache";
    EXPECT_EQ(server.Find("DATA 1 < path=\"\"").size(), 1u);

    // The tree: the server's expander shows its folders (links to folders among them).
    Click(files, kFilesStyle, 12, 28 + 1 + 9);
    Settle();
    EXPECT_TRUE(files.Screenshot(ShotName("files-tree")));

    // Two folders expanded while the server holds both answers back: each fills when its own comes.
    ASSERT_TRUE(server.Command("set files.delay 1500"));
    Click(files, kFilesStyle, 33, kTreeFirstY + 5 * kTreeStep);   // Many
    Click(files, kFilesStyle, 33, kTreeFirstY + 2 * kTreeStep);   // Docs
    ASSERT_TRUE(server.WaitFor("DATA 1 < path=\"Many\""));
    ASSERT_TRUE(server.WaitFor("DATA 1 < path=\"Docs\""));
    Until([] { return false; }, 2500);
    ASSERT_TRUE(server.Command("set files.delay 0"));
    EXPECT_TRUE(files.Screenshot(ShotName("files-tree-two-waits")));
    // Collapsed again, so the rows below stay where the rest of the test expects them.
    Click(files, kFilesStyle, 33, kTreeFirstY + 2 * kTreeStep);
    Click(files, kFilesStyle, 33, kTreeFirstY + 5 * kTreeStep);
    Settle();
    EXPECT_TRUE(files.Screenshot(ShotName("files-tree-collapsed")));

    // An empty folder says so.
    Click(files, kFilesStyle, kNameX, RowY(7));
    ASSERT_TRUE(server.WaitFor("DATA 1 < path=\"Empty\""));
    Settle();
    EXPECT_TRUE(files.Screenshot(ShotName("files-empty")));

    // The server goes: its node, its rows and its name leave the window, which stays.
    ASSERT_TRUE(server.Command("close 1"));
    EXPECT_TRUE(Until([&] { return files.Name() == "Files"; }, 10000)) << files.Name();
    Until([] { return false; }, 1000);
    // The error window tells of the lost connection over it.
    EXPECT_TRUE(ScreenScreenshot(ShotName("files-server-gone"), {files}));

    Focus(main);
    Keys("ctrl+q");
    EXPECT_EQ(zqw.WaitExit(10000), 0) << zqw.Errors();
}

// The actions of the row menu, each through its window: Create Folder, Delete of three rows, Get
// Info with limited rights, and a broken answer to Get Info.
TEST_P(FilesWindowE2EX11, ActsOnItemsThroughTheirWindows) {
    FileFixture::Tree tree;
    TestServerProcess& server = StartServer(tree.ServerArgs());
    Program& zqw = Start();
    const XWindow main = StartNamed(zqw);
    ASSERT_TRUE(main);
    const XWindow files = OpenOnRoot(zqw, main, server);
    ASSERT_TRUE(files) << zqw.Errors();

    // Create Folder from the row menu: the name and the owner typed, Return; the server makes it
    // and the folder's listing is asked again.
    const std::vector<XWindow> beforeCreate = zqw.Windows();
    ChooseRowMenuItem(zqw, files, 0, kCreateFolderItem, "files-row-menu");
    XWindow create;
    Until([&] {
        for (const XWindow& n : NewWindows(zqw, beforeCreate))
            if (n.Name() == "Create Folder") create = n;
        return bool(create);
    }, 5000);
    ASSERT_TRUE(create) << zqw.Errors();
    Focus(create);
    Type("New Stuff");
    Keys("Tab");
    Type("Bob");
    Settle();
    EXPECT_TRUE(create.Screenshot(ShotName("create-folder")));
    const size_t rootAsked = server.Find("DATA 1 < path=\"\"").size();
    Keys("Return");
    ASSERT_TRUE(server.WaitFor("DATA 1 < name=\"New Stuff\" access=\"\" owner=\"bob\" parent=\"\""))
        << [&] {
               std::string all;
               for (const std::string& l : server.Lines()) all += l + "\n";
               return all + zqw.Errors();
           }();
    EXPECT_TRUE(Until([&] {
        server.Poll();
        return server.Find("DATA 1 < path=\"\"").size() == rootAsked + 1;
    }, 5000)) << "the root asked again";
    EXPECT_TRUE(Until([&] { return !create.Exists(); }, 5000));
    // Newest first: the new folder leads (the fixture's items share one time), then by name.
    Focus(files);
    Keys("ctrl+shift+d");
    Settle();
    EXPECT_EQ(CopyNames(zqw, files, {0}), "New Stuff");

    // Delete: three rows Control-clicked (after a refill, so none is selected), the menu over one.
    Keys("ctrl+shift+n");
    Keys("ctrl+shift+d");
    Settle();
    for (int row : {0, 5, 6}) {
        RunTool("xdotool keydown ctrl");
        Click(files, kFilesStyle, kNameX, RowY(row));
        RunTool("xdotool keyup ctrl");
    }
    Settle();
    EXPECT_TRUE(files.Screenshot(ShotName("files-three-chosen")));
    const std::vector<XWindow> beforeDelete = zqw.Windows();
    ChooseRowMenuItem(zqw, files, 0, kDeleteItem);
    XWindow del;
    Until([&] {
        for (const XWindow& n : NewWindows(zqw, beforeDelete))
            if (n.Name() == "Delete 3 FS Items") del = n;
        return bool(del);
    }, 5000);
    ASSERT_TRUE(del) << [&] {
        std::string names;
        for (const XWindow& n : NewWindows(zqw, beforeDelete)) names += "[" + n.Name() + "]";
        return names + zqw.Errors();
    }();
    Settle();
    EXPECT_TRUE(del.Screenshot(ShotName("delete-3-items")));
    EXPECT_FALSE(server.Has("MSG 1 < type=405")) << "only the window's button deletes";
    Focus(del);
    Keys("Return");
    ASSERT_TRUE(server.WaitFor("DATA 1 < folder=\"\" items=\"New Stuff|big.bin|Broken\""));
    EXPECT_TRUE(Until([&] { return !del.Exists(); }, 5000));
    Settle();
    EXPECT_EQ(CopyNames(zqw, files, {4, 5}), Lines({"Docs", "Empty"}));

    // Get Info on notes.txt with rights 0x3: the name and comment editable, the type not; a comment
    // typed and OK sends 411 with that change alone; OK again without edits sends nothing.
    ASSERT_TRUE(server.Command("set files.rights.a 3"));
    ASSERT_TRUE(server.Command("set files.comment Plain words"));
    const std::vector<XWindow> beforeInfo = zqw.Windows();
    ChooseRowMenuItem(zqw, files, 8, kGetInfoItem);
    XWindow info;
    Until([&] {
        for (const XWindow& n : NewWindows(zqw, beforeInfo))
            if (n.Name() == "File Info: notes.txt") info = n;
        return bool(info);
    }, 5000);
    ASSERT_TRUE(info) << zqw.Errors();
    ASSERT_TRUE(server.WaitFor("DATA 1 < path=\"notes.txt\""));
    Settle();
    EXPECT_TRUE(info.Screenshot(ShotName("file-info")));
    Click(info, kInfoStyle, 300, 250);
    Keys("ctrl+a");
    Type("Better words");
    Click(info, kInfoStyle, 325, 317);
    ASSERT_TRUE(server.WaitFor("DATA 1 < mask=0x02 label=0 path=\"notes.txt\" name=\"\" type=\"\" comment=\"Better words\""));
    EXPECT_TRUE(Until([&] { return !info.Exists(); }, 5000));
    const std::vector<XWindow> beforeSecond = zqw.Windows();
    ChooseRowMenuItem(zqw, files, 8, kGetInfoItem);
    XWindow second;
    Until([&] {
        for (const XWindow& n : NewWindows(zqw, beforeSecond))
            if (n.Name() == "File Info: notes.txt") second = n;
        return bool(second);
    }, 5000);
    ASSERT_TRUE(second);
    Settle();
    Click(second, kInfoStyle, 325, 317);
    EXPECT_TRUE(Until([&] { return !second.Exists(); }, 5000));
    Settle();
    server.Poll();
    EXPECT_EQ(server.Find("MSG 1 < type=411").size(), 1u) << "no edit, nothing sent";

    // A 410 too short for its header: no window appears, the error is reported.
    ASSERT_TRUE(server.Command("set files.info short"));
    const std::vector<XWindow> beforeShort = zqw.Windows();
    ChooseRowMenuItem(zqw, files, 8, kGetInfoItem);
    XWindow error;
    Until([&] {
        for (const XWindow& n : NewWindows(zqw, beforeShort)) {
            EXPECT_NE(n.Name(), "File Info: notes.txt") << "a short answer shows no window";
            if (n.Name() == "Local Error") error = n;
        }
        return bool(error);
    }, 5000);
    EXPECT_TRUE(error) << "the short answer is reported";
    ASSERT_TRUE(server.Command("unset files.info"));
    if (error) {
        Focus(error);
        Keys("Return");
        Until([&] { return !error.Viewable(); }, 5000);
    }

    Focus(main);
    Keys("ctrl+q");
    EXPECT_EQ(zqw.WaitExit(10000), 0) << zqw.Errors();
}

}  // namespace

ZQW_ON_DESKTOPS(FilesWindowE2EX11);
