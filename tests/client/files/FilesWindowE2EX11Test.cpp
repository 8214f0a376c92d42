// The files window as a user meets it, on a bare X server and under openbox: the real program
// logged in to the test server serving a real folder tree, Control-F, the root's rows in name
// order and by size, folders opened from the list and the tree, Parent and the path popup going
// up, Refresh asking again; the names read back through the clipboard, screenshots of each view.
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
        RunTool("xdotool mousemove --sync " + std::to_string(m.x + 30) + " " + std::to_string(m.y + 10) + " click 1");
        Until([&] { return !menu.Viewable(); }, 3000);
        return Clipboard();
    }
    static std::string Lines(const std::vector<std::string>& names) {
        std::string s;
        for (const std::string& n : names) s += (s.empty() ? "" : "\n") + n;
        return s;
    }
    void Settle() { Until([] { return false; }, 400); }
};

TEST_P(FilesWindowE2EX11, BrowsesTheServersFolders) {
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
    // An empty folder says so.
    Click(files, kFilesStyle, kNameX, RowY(7));
    ASSERT_TRUE(server.WaitFor("DATA 1 < path=\"Empty\""));
    Settle();
    EXPECT_TRUE(files.Screenshot(ShotName("files-empty")));

    // The server goes: its node, its rows and its name leave the window, which stays.
    ASSERT_TRUE(server.Command("close 1"));
    EXPECT_TRUE(Until([&] { return files.Name() == "Files"; }, 10000)) << files.Name();
    Until([] { return false; }, 1000);
    EXPECT_TRUE(files.Screenshot(ShotName("files-server-gone")));

    Focus(main);
    Keys("ctrl+q");
    EXPECT_EQ(zqw.WaitExit(10000), 0) << zqw.Errors();
}

}  // namespace

ZQW_ON_DESKTOPS(FilesWindowE2EX11);
