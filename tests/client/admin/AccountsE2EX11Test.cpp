// Administering a server's accounts as a user does it, on a bare X server and under openbox: the
// real program logged in to the test server with an administrator's account, driven by xdotool,
// what the client sends read from the server's decoded log, screenshots of every window.
#include "support/ClientHarness.h"

#include <string>
#include <vector>

using namespace ZqwClient;

namespace {

const std::string kAdminPassword = "Kx9-aster-2207";
constexpr u32 kAccountsStyle = 0x1000010B;

class AccountsE2EX11 : public ClientTest {
protected:
    // The program logged in to the server as its administrator.
    XWindow LogInAsAdmin(Program& zqw, TestServerProcess& server) {
        const XWindow main = StartNamed(zqw);
        if (!main) return {};
        ConnectByHand(zqw, main, server.Address(), "admin", kAdminPassword);
        EXPECT_TRUE(server.WaitFor("MSG 1 > type=101"));
        Until([] { return false; }, 300);
        return main;
    }
    // The accounts window's page popup, its item'th item chosen.
    void ShowPage(Program& zqw, const XWindow& w, int item) {
        const std::vector<XWindow> before = zqw.Windows();
        Click(w, kAccountsStyle, 155, 19);
        const XWindow menu = WaitForNewMenu(zqw, before);
        ASSERT_TRUE(menu);
        const ScreenPlace m = menu.Place();
        ClickAt(m.x + 40, m.y + 11 + 18 * item);
        Until([&] { return !menu.Viewable(); }, 3000);
    }
    // Logged in as the administrator, the window the server menu's item opens, with its list
    // (the reply of this type) arrived.
    XWindow OpenAccountsWindow(Program& zqw, TestServerProcess& server, XWindow* main, int item,
                               const std::string& page, const std::string& listReply) {
        *main = LogInAsAdmin(zqw, server);
        if (!*main) return {};
        OpenRecordMenu(zqw, *main, 0, 11 + 18 * item);
        const XWindow w = zqw.WaitForWindow(page + " @ " + server.Address(), 10000, 390, 400, kAccountsStyle);
        if (w && !server.WaitFor("MSG 1 > type=" + listReply)) return {};
        return w;
    }
    TestServerProcess& StartAdminServer(std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"--account", "admin:" + kAdminPassword + ":admin"};
        args.insert(args.end(), more.begin(), more.end());
        return StartServer(args);
    }
};

// The server's submenu: an item's height from the submenu's top (18 pixels a row, separators too).
constexpr int MenuRow(int row) { return 11 + 18 * row; }
constexpr int kAccountsItem = 12, kClassesItem = 13, kFolderAccessItem = 14, kOwnPasswordItem = 7;

// "Account Classes" asks for the classes only; the Accounts page asks for the accounts once, when
// it first shows; the command again brings the window forward.
TEST_P(AccountsE2EX11, TheAccountsCommandAsksForClassesThenAccountsOnce) {
    TestServerProcess& server = StartAdminServer({"--set", "classes.count=4"});
    Program& zqw = Start();
    const XWindow main = LogInAsAdmin(zqw, server);
    ASSERT_TRUE(main);
    size_t mark = server.Mark();
    const XWindow submenu = OpenRecordMenu(zqw, main, 0);
    ASSERT_TRUE(submenu);
    Until([] { return false; }, 300);
    EXPECT_TRUE(ScreenScreenshot(ShotName("server-menu"), {main, submenu}));
    Keys("Escape");
    Keys("Escape");
    Until([&] { return !submenu.Viewable(); }, 2000);
    OpenRecordMenu(zqw, main, 0, MenuRow(kClassesItem));
    const std::string title = "Account Classes @ " + server.Address();
    const XWindow w = zqw.WaitForWindow(title, 10000, 390, 400, kAccountsStyle);
    ASSERT_TRUE(w) << zqw.Errors();
    ASSERT_TRUE(server.WaitFor("MSG 1 < type=505", 5000, nullptr, {}, mark));
    ASSERT_TRUE(server.WaitFor("MSG 1 > type=506", 5000, nullptr, {}, mark));
    Until([] { return false; }, 500);
    EXPECT_TRUE(server.Find("MSG 1 < type=512", {}, mark).empty());
    EXPECT_TRUE(w.Screenshot(ShotName("accounts-classes-page")));
    // The page popup: "Accounts" asks for the list once.
    ShowPage(zqw, w, 1);
    ASSERT_TRUE(server.WaitFor("MSG 1 < type=512", 5000, nullptr, {}, mark));
    ASSERT_TRUE(server.WaitFor("MSG 1 > type=513", 5000, nullptr, {}, mark));
    EXPECT_TRUE(Until([&] { return w.Name() == "Accounts @ " + server.Address(); }, 3000)) << w.Name();
    Until([] { return false; }, 400);
    EXPECT_TRUE(w.Screenshot(ShotName("accounts-accounts-page")));
    ShowPage(zqw, w, 0);
    EXPECT_TRUE(Until([&] { return w.Name() == title; }, 3000)) << w.Name();
    ShowPage(zqw, w, 1);
    EXPECT_TRUE(Until([&] { return w.Name() == "Accounts @ " + server.Address(); }, 3000)) << w.Name();
    // The command again brings the one window forward, on its page, and asks for nothing.
    const XWindow again = OpenRecordMenu(zqw, main, 0);
    ASSERT_TRUE(again);
    ClickAt(again.Place().x + 30, again.Place().y + MenuRow(kClassesItem));
    EXPECT_TRUE(Until([&] { return w.Name() == title; }, 3000)) << w.Name();
    Until([] { return false; }, 500);
    EXPECT_EQ(server.Find("MSG 1 < type=512", {}, mark).size(), 1u);
    EXPECT_EQ(server.Find("MSG 1 < type=505", {}, mark).size(), 1u);
    size_t count = 0;
    for (const XWindow& x : zqw.Windows()) count += x.Name() == title;
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(zqw.Stop(), 0);
}

constexpr u32 kAccountStyle = 0x1000010B;
constexpr u32 kDialogStyle = 0x10000001;
// The folder access window's class access list: its first row below the column titles.
constexpr int kAccessRowsTop = 190;
// The account list's rows: the first below the column titles, 18 pixels each.
constexpr int kFirstRowTop = 57;
constexpr int RowY(int row) { return kFirstRowTop + 18 * row + 9; }

// Double-clicks open the account of a row (509), in the order the list shows: by login at first,
// by last login (newest first, never last) after a click on its title, and only the rows the find
// text leaves. An account whose window is open is brought forward, not asked for again.
TEST_P(AccountsE2EX11, AccountRowsOpenInTheOrderShown) {
    TestServerProcess& server = StartAdminServer();
    Program& zqw = Start();
    XWindow main;
    const XWindow w = OpenAccountsWindow(zqw, server, &main, kAccountsItem, "Accounts", "513");
    ASSERT_TRUE(w) << zqw.Errors();
    // Wide enough for every column.
    RunTool("xdotool windowsize --sync " + w.Id() + " 1000 400");
    Until([] { return false; }, 500);
    EXPECT_TRUE(w.Screenshot(ShotName("accounts-list-wide")));
    // Opens the rows one by one, closing each account window; the logins the server was asked for.
    auto openRows = [&](std::vector<int> rows) {
        const size_t from = server.Mark();
        std::vector<std::string> logins;
        for (size_t i = 0; i < rows.size(); ++i) {
            const int row = rows[i];
            const std::vector<XWindow> before = zqw.Windows();
            Raise(w);
            const ScreenPlace c = w.Content(kAccountsStyle);
            DoubleClickAt(c.x + 60, c.y + RowY(row));
            if (!Until([&] { return server.Find("DATA 1 < login=", {}, from).size() == i + 1; }, 5000)) break;
            XWindow editor;
            Until([&] {
                for (const XWindow& n : NewWindows(zqw, before))
                    if (n.Name().rfind("Account: ", 0) == 0) editor = n;
                return bool(editor);
            });
            if (!editor) break;
            if (i == 0) {
                Until([] { return false; }, 300);
                EXPECT_TRUE(editor.Screenshot(ShotName("account-window")));
                // The same row again brings its window forward and asks for nothing.
                Raise(w);
                DoubleClickAt(c.x + 60, c.y + RowY(row));
                Until([] { return false; }, 500);
                EXPECT_EQ(server.Find("DATA 1 < login=", {}, from).size(), 1u);
            }
            Click(editor, kAccountStyle, 300, 429);   // Cancel
            EXPECT_TRUE(Until([&] { return !editor.Exists(); }, 3000));
        }
        for (const std::string& l : server.Find("DATA 1 < login=", {}, from)) logins.push_back(l.substr(l.find('"')));
        return logins;
    };
    using Logins = std::vector<std::string>;
    EXPECT_EQ(openRows({0, 1, 7}), (Logins{"\"admin\"", "\"bob\"", "\"root\""}));
    Raise(w);
    Click(w, kAccountsStyle, 540, 48);   // "Last Login"
    Until([] { return false; }, 400);
    EXPECT_TRUE(w.Screenshot(ShotName("accounts-by-last-login")));
    EXPECT_EQ(openRows({1, 5, 6, 7}), (Logins{"\"guest\"", "\"root\"", "\"carol\"", "\"frank\""}));
    // "adm" keeps the logins and names that hold it, and the accounts of the class "Admins".
    Raise(w);
    Focus(w);
    Type("adm");
    Until([] { return false; }, 400);
    EXPECT_TRUE(w.Screenshot(ShotName("accounts-find-adm")));
    EXPECT_EQ(openRows({0, 1}), (Logins{"\"admin\"", "\"root\""}));
    EXPECT_EQ(zqw.Stop(), 0);
}

// The 16 bytes of a "map=" field of a decoded log line.
std::vector<int> MapOf(const std::string& line) {
    std::vector<int> bytes;
    const size_t at = line.find("map=");
    for (size_t i = 0; at != std::string::npos && i < 16; ++i)
        bytes.push_back(std::stoi(line.substr(at + 4 + 2 * i, 2), nullptr, 16));
    return bytes;
}
std::string Field(const std::string& line, const std::string& key) {
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return {};
    const size_t from = at + key.size() + 2;
    if (line[from] == '"') return line.substr(from, line.find('"', from + 1) + 1 - from);
    return line.substr(from, line.find(' ', from) - from);
}

// The third class opened (502 {2}); "Can Download Files/Folders" clicked and saved: 504 carries
// the map the server sent with bit 10 flipped and nothing else changed, then 505 follows; the
// window hides at once and goes with the class list that answers.
TEST_P(AccountsE2EX11, AClassIsOpenedChangedAndSaved) {
    TestServerProcess& server = StartAdminServer();
    Program& zqw = Start();
    XWindow main;
    const XWindow w = OpenAccountsWindow(zqw, server, &main, kClassesItem, "Account Classes", "506");
    ASSERT_TRUE(w) << zqw.Errors();
    Until([] { return false; }, 300);
    const size_t mark = server.Mark();
    const ScreenPlace c = w.Content(kAccountsStyle);
    DoubleClickAt(c.x + 60, c.y + RowY(2));
    ASSERT_TRUE(server.WaitFor("DATA 1 < index=2", 5000, nullptr, {}, mark));
    std::string sent;
    ASSERT_TRUE(server.WaitFor("DATA 1 > index=2", 5000, &sent, {}, mark));
    const XWindow editor = zqw.WaitForWindow("Class: Admins @ " + server.Address(), 10000, 390, 440, kAccountStyle);
    ASSERT_TRUE(editor) << zqw.Errors();
    Until([] { return false; }, 300);
    EXPECT_TRUE(editor.Screenshot(ShotName("class-window")));
    // Opening it again brings it forward.
    Raise(w);
    DoubleClickAt(c.x + 60, c.y + RowY(2));
    Until([] { return false; }, 500);
    EXPECT_EQ(server.Find("DATA 1 < index=2", {}, mark).size(), 1u);
    Raise(editor);
    Click(editor, kAccountStyle, 100, 182);   // "Can Download Files/Folders"
    Until([] { return false; }, 300);
    EXPECT_TRUE(editor.Screenshot(ShotName("class-window-changed")));
    const size_t saved = server.Mark();
    Click(editor, kAccountStyle, 340, 423);   // Save
    std::string line;
    ASSERT_TRUE(server.WaitFor("DATA 1 < index=2", 5000, &line, {}, saved));
    std::vector<int> expected = MapOf(sent);
    ASSERT_EQ(expected.size(), 16u) << sent;
    expected[1] ^= 0x20;
    EXPECT_EQ(MapOf(line), expected) << sent << "\n" << line;
    EXPECT_EQ(Field(line, "name"), "\"Admins\"");
    const std::vector<std::string> after = server.Find("MSG 1 < type=", {}, saved);
    ASSERT_GE(after.size(), 2u);
    EXPECT_NE(after[0].find("type=504"), std::string::npos);
    EXPECT_NE(after[1].find("type=505"), std::string::npos);
    EXPECT_TRUE(Until([&] { return !editor.Exists(); }, 5000));
    EXPECT_EQ(zqw.Stop(), 0);
}

// A new account: the login cleaned and lower-cased, no opening login (507); "Random" puts 18 to 22
// characters on the clipboard and their key is the digest; once the window has gone the clipboard
// is empty. A refused save shows the window again as typed. An opened account saved untouched
// keeps its password (32 zero bytes) and names the login it was opened with, even after an edit.
TEST_P(AccountsE2EX11, AccountsAreCreatedAndSaved) {
    TestServerProcess& server = StartAdminServer();
    Program& zqw = Start();
    XWindow main;
    const XWindow w = OpenAccountsWindow(zqw, server, &main, kAccountsItem, "Accounts", "513");
    ASSERT_TRUE(w) << zqw.Errors();
    auto openNew = [&] {
        const std::vector<XWindow> before = zqw.Windows();
        Raise(w);
        Click(w, kAccountsStyle, 335, 19);   // "Create..."
        return WaitForNew(zqw, before, "New Account @ " + server.Address());
    };
    // Random, and the message that says so answered.
    auto random = [&](const XWindow& editor, bool alt) {
        const std::vector<XWindow> before = zqw.Windows();
        if (alt) RunTool("xdotool keydown alt");
        Click(editor, kAccountStyle, 380, 257);
        if (alt) RunTool("xdotool keyup alt");
        XWindow message;
        Until([&] {
            for (const XWindow& n : NewWindows(zqw, before)) message = n;
            return bool(message);
        }, 5000);
        EXPECT_TRUE(message);
        if (!message) return std::string();
        Until([] { return false; }, 300);
        EXPECT_TRUE(ScreenScreenshot(ShotName(alt ? "random-password-alt" : "random-password"), {editor, message}));
        Focus(message);
        Keys("Return");
        Until([&] { return !message.Exists(); }, 3000);
        return Clipboard();
    };
    {
        const XWindow editor = openNew();
        ASSERT_TRUE(editor) << zqw.Errors();
        Focus(editor);
        Click(editor, kAccountStyle, 300, 47);   // the name field
        Type("Mixed Case");
        Click(editor, kAccountStyle, 300, 75);   // the login field
        RunTool("printf ' MiXed\\t' | xclip -selection clipboard -i >/dev/null 2>&1");
        Keys("ctrl+v");
        // Alt with a click is the window manager's move, so only a bare server sees it.
        if (!UnderManager()) {
            const std::string alnum = random(editor, true);
            EXPECT_GE(alnum.size(), 18u);
            EXPECT_LE(alnum.size(), 22u);
            for (char ch : alnum) EXPECT_TRUE(isalnum(static_cast<unsigned char>(ch))) << alnum;
        }
        const std::string password = random(editor, false);
        EXPECT_GE(password.size(), 18u);
        EXPECT_LE(password.size(), 22u);
        Until([] { return false; }, 300);
        EXPECT_TRUE(editor.Screenshot(ShotName("new-account")));
        // The first save is refused: the window comes back as it was typed.
        ASSERT_TRUE(server.Command("error 507 0x7d once"));
        ASSERT_TRUE(server.Command("set accounts.random " + password));
        size_t mark = server.Mark();
        Click(editor, kAccountStyle, 390, 429);   // Save
        std::string line;
        ASSERT_TRUE(server.WaitFor("DATA 1 < class=", 5000, &line, {}, mark));
        EXPECT_EQ(Field(line, "login"), "\"mixed\"") << line;
        EXPECT_EQ(Field(line, "name"), "\"Mixed Case\"") << line;
        EXPECT_EQ(Field(line, "digest"), "random") << line;
        EXPECT_EQ(Field(line, "opened"), "\"\"") << line;
        EXPECT_TRUE(Until([&] { return editor.Viewable(); }, 5000));
        XWindow error;
        Until([&] {
            for (const XWindow& n : zqw.Windows())
                if (n.Name() == "Server Error") error = n;
            return bool(error);
        }, 5000);
        EXPECT_TRUE(error);
        Until([] { return false; }, 300);
        EXPECT_TRUE(ScreenScreenshot(ShotName("new-account-refused"), {editor, error}));
        if (error) {
            Focus(error);
            Keys("Return");
        }
        // Saved again it goes, and the clipboard is given up.
        mark = server.Mark();
        Raise(editor);
        Click(editor, kAccountStyle, 390, 429);
        ASSERT_TRUE(server.WaitFor("DATA 1 < class=", 5000, &line, {}, mark));
        EXPECT_EQ(Field(line, "login"), "\"mixed\"") << line;
        EXPECT_TRUE(Until([&] { return !editor.Exists(); }, 5000));
        const std::string left = Clipboard();   // nobody owns it: xclip says so
        EXPECT_EQ(left.find(password), std::string::npos);
        EXPECT_TRUE(left.empty() || left.find("not available") != std::string::npos) << left;
    }
    {
        // Another program's text copied meanwhile stays on the clipboard.
        const XWindow editor = openNew();
        ASSERT_TRUE(editor);
        random(editor, false);
        RunTool("printf 'from elsewhere' | xclip -selection clipboard -i >/dev/null 2>&1");
        Until([] { return false; }, 200);
        Raise(editor);
        Click(editor, kAccountStyle, 300, 429);   // Cancel
        EXPECT_TRUE(Until([&] { return !editor.Exists(); }, 5000));
        EXPECT_EQ(Clipboard(), "from elsewhere");
    }
    {
        // bob opened, his login edited, saved with the password boxes untouched.
        Raise(w);
        const std::vector<XWindow> before = zqw.Windows();
        const ScreenPlace c = w.Content(kAccountsStyle);
        DoubleClickAt(c.x + 60, c.y + RowY(1));
        const XWindow editor = WaitForNew(zqw, before, "Account: bob @ " + server.Address());
        ASSERT_TRUE(editor) << zqw.Errors();
        Click(editor, kAccountStyle, 400, 75);
        Keys("End");
        Type("by");
        const size_t mark = server.Mark();
        Click(editor, kAccountStyle, 390, 429);
        std::string line;
        ASSERT_TRUE(server.WaitFor("DATA 1 < class=", 5000, &line, {}, mark));
        EXPECT_EQ(Field(line, "login"), "\"bobby\"") << line;
        EXPECT_EQ(Field(line, "opened"), "\"bob\"") << line;
        EXPECT_EQ(Field(line, "digest"), "keep") << line;
        EXPECT_TRUE(server.Has("MSG 1 < type=511"));
    }
    EXPECT_EQ(zqw.Stop(), 0);
}

// The own password: the window names the server and the login; Change sends the key of what was
// typed (550) and says "Changing" until 551 closes it; a refusal is shown and closes it too.
TEST_P(AccountsE2EX11, TheOwnPasswordIsChanged) {
    const std::string typed = "Nw4-lantern-9083";
    TestServerProcess& server =
        StartAdminServer({"--set", "accounts.passwords=" + typed, "--set", "accounts.delay=1500"});
    Program& zqw = Start();
    const XWindow main = LogInAsAdmin(zqw, server);
    ASSERT_TRUE(main);
    auto open = [&] {
        OpenRecordMenu(zqw, main, 0, MenuRow(kOwnPasswordItem));
        return zqw.WaitForWindow("Change Password", 10000, 420, 156, kDialogStyle);
    };
    XWindow w = open();
    ASSERT_TRUE(w) << zqw.Errors();
    Focus(w);
    Type(typed);
    Keys("Tab");
    Type(typed);
    Until([] { return false; }, 300);
    EXPECT_TRUE(w.Screenshot(ShotName("own-password")));
    size_t mark = server.Mark();
    Click(w, kDialogStyle, 360, 133);   // Change
    std::string line;
    ASSERT_TRUE(server.WaitFor("DATA 1 < digest=", 5000, &line, {}, mark));
    EXPECT_NE(line.find("digest=password#1"), std::string::npos) << line;
    Until([] { return false; }, 300);
    EXPECT_TRUE(w.Screenshot(ShotName("own-password-changing")));
    ASSERT_TRUE(server.WaitFor("MSG 1 > type=551", 5000, nullptr, {}, mark));
    EXPECT_TRUE(Until([&] { return !w.Exists(); }, 5000));
    // Refused: the error is shown and the window goes.
    ASSERT_TRUE(server.Command("error 550 0x7d once"));
    w = open();
    ASSERT_TRUE(w);
    const std::vector<XWindow> before = zqw.Windows();
    Focus(w);
    Type("other");
    Keys("Tab");
    Type("other");
    Click(w, kDialogStyle, 360, 133);
    const XWindow error = WaitForNew(zqw, before, "Server Error");
    EXPECT_TRUE(error);
    EXPECT_TRUE(Until([&] { return !w.Exists(); }, 5000));
    Until([] { return false; }, 300);
    EXPECT_TRUE(error.Screenshot(ShotName("own-password-refused")));
    // No typed password reached the server's log.
    for (const std::string& l : server.Lines()) EXPECT_EQ(l.find(typed), std::string::npos) << l;
    EXPECT_EQ(zqw.Stop(), 0);
}

// Delete from the account window asks first ("Delete Account"), then sends 508; the server's 515
// strikes the row through.
TEST_P(AccountsE2EX11, ADeletedAccountIsStruckThrough) {
    TestServerProcess& server = StartAdminServer();
    Program& zqw = Start();
    XWindow main;
    const XWindow w = OpenAccountsWindow(zqw, server, &main, kAccountsItem, "Accounts", "513");
    ASSERT_TRUE(w) << zqw.Errors();
    std::vector<XWindow> before = zqw.Windows();
    const ScreenPlace c = w.Content(kAccountsStyle);
    DoubleClickAt(c.x + 60, c.y + RowY(2));
    const XWindow editor = WaitForNew(zqw, before, "Account: carol @ " + server.Address());
    ASSERT_TRUE(editor) << zqw.Errors();
    before = zqw.Windows();
    Click(editor, kAccountStyle, 50, 429);   // Delete
    const XWindow ask = WaitForNew(zqw, before, "Delete Account");
    ASSERT_TRUE(ask) << zqw.Errors();
    Until([] { return false; }, 300);
    EXPECT_TRUE(ask.Screenshot(ShotName("delete-account")));
    Click(ask, kDialogStyle, 300, 109);   // Delete
    ASSERT_TRUE(server.WaitFor("DATA 1 < login=\"carol\""));
    ASSERT_TRUE(server.WaitFor("MSG 1 > type=515"));
    EXPECT_TRUE(Until([&] { return !ask.Exists() && !editor.Exists(); }, 5000));
    Raise(w);
    Until([] { return false; }, 400);
    EXPECT_TRUE(w.Screenshot(ShotName("account-deleted")));
    // The struck row's line, 9 pixels below its top, where its other rows show the background.
    ZqwWindowTest::XwdImage img;
    ASSERT_TRUE(w.Pixels(&img));
    const ScreenPlace p = w.Place();
    const int x = c.x - p.x + 130, top = c.y - p.y + kFirstRowTop + 18 * 2;   // past the login
    EXPECT_NE(img.At(x, top + 9), img.At(x, top + 5));
    EXPECT_EQ(img.At(x, top + 18 + 9), img.At(x, top + 18 + 5));
    EXPECT_EQ(zqw.Stop(), 0);
}

// Folder access: the page asks for the list (1106); a new entry's owner row given "Add To Folder"
// shows "See, Add" and is saved as 1100 with the owner's bits 0, 3, 4, 5, 7 and 9 and the icon
// "Normal" (40), then the list is asked for again. The default entry cannot be deleted: only its
// message shows.
TEST_P(AccountsE2EX11, FolderAccessIsCreatedAndTheDefaultStays) {
    TestServerProcess& server = StartAdminServer({"--set", "classes.count=40"});
    Program& zqw = Start();
    XWindow main;
    const XWindow w = OpenAccountsWindow(zqw, server, &main, kFolderAccessItem, "Folder Access", "1107");
    ASSERT_TRUE(w) << zqw.Errors();
    EXPECT_TRUE(server.Has("MSG 1 < type=1106"));
    Until([] { return false; }, 300);
    EXPECT_TRUE(w.Screenshot(ShotName("folder-access-page")));
    std::vector<XWindow> before = zqw.Windows();
    Click(w, kAccountsStyle, 335, 19);   // "Create..."
    const XWindow editor = WaitForNew(zqw, before, "New Folder Access @ " + server.Address());
    ASSERT_TRUE(editor) << zqw.Errors();
    Until([] { return false; }, 500);
    Focus(editor);
    Click(editor, kAccountStyle, 250, 19);
    Type("Shared");
    // Any click on the owner row opens its menu.
    before = zqw.Windows();
    Click(editor, kAccountStyle, 60, kAccessRowsTop + 9);
    const XWindow menu = WaitForNewMenu(zqw, before);
    ASSERT_TRUE(menu);
    Until([] { return false; }, 300);
    EXPECT_TRUE(ScreenScreenshot(ShotName("folder-access-row-menu"), {editor, menu}));
    const ScreenPlace m = menu.Place();
    ClickAt(m.x + 40, m.y + 11 + 18 * 2);   // "Add To Folder"
    Until([&] { return !menu.Viewable(); }, 3000);
    Until([] { return false; }, 300);
    EXPECT_TRUE(editor.Screenshot(ShotName("folder-access-new")));
    const size_t mark = server.Mark();
    Click(editor, kAccountStyle, 350, 415);   // Save
    std::string line;
    ASSERT_TRUE(server.WaitFor("DATA 1 < flags=", 5000, &line, {}, mark));
    EXPECT_EQ(Field(line, "rights.owner"), "0,3,4,5,7,9") << line;
    EXPECT_EQ(Field(line, "icon"), "40") << line;
    EXPECT_EQ(Field(line, "name"), "\"Shared\"") << line;
    const std::vector<std::string> sent = server.Find("MSG 1 < type=", {}, mark);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_NE(sent[0].find("type=1100"), std::string::npos);
    EXPECT_NE(sent[1].find("type=1106"), std::string::npos);
    EXPECT_TRUE(Until([&] { return !editor.Exists(); }, 5000));
    // The default entry: its window's Delete shows the message and nothing goes to the server.
    ASSERT_TRUE(server.WaitFor("MSG 1 > type=1107", 5000, nullptr, {}, mark));
    Until([] { return false; }, 300);
    before = zqw.Windows();
    Raise(w);
    const ScreenPlace c = w.Content(kAccountsStyle);
    DoubleClickAt(c.x + 60, c.y + RowY(0));
    const XWindow standard = WaitForNew(zqw, before, "Folder Access: Default @ " + server.Address());
    ASSERT_TRUE(standard) << zqw.Errors();
    before = zqw.Windows();
    Click(standard, kAccountStyle, 50, 415);   // Delete
    XWindow message;
    Until([&] {
        for (const XWindow& n : NewWindows(zqw, before)) message = n;
        return bool(message);
    }, 5000);
    ASSERT_TRUE(message);
    EXPECT_EQ(CopyMessageText(message).find("Cannot delete Default folder access item."), 0u);
    Until([] { return false; }, 300);
    EXPECT_TRUE(ScreenScreenshot(ShotName("folder-access-default-delete"), {standard, message}));
    Until([] { return false; }, 500);
    EXPECT_TRUE(server.Find("MSG 1 < type=1101").empty());
    EXPECT_EQ(zqw.Stop(), 0);
}

}  // namespace

ZQW_ON_DESKTOPS(AccountsE2EX11);
