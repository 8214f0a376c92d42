// The address book as a user works it, on a bare X server and under openbox: the real program
// against the test server on 127.0.0.1, driven by xdotool; what it stored read back from
// "ZQW.stg" by the independent reader, with the secret of the program's config home.
#include "support/ClientHarness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "peers/SettingsFilePeer.h"
#include "tests/client/core/StoredSettings.h"

using namespace ZqwClient;

namespace {

constexpr u32 kBookStyle = 0x1000000B;
constexpr u32 kEditStyle = 0x10000009;
constexpr u32 kConnectStyle = 0x10000009;
constexpr int kHeaderHeight = 18;   // the column titles above the rows
constexpr int kRowHeight = 18;
const std::string kPassword = "Lm4-quartz-9032";

class AddressBookE2EX11 : public ClientTest {
protected:
    XWindow OpenBook(Program& zqw, const XWindow& main) {
        Focus(main);
        Keys("ctrl+b");
        const XWindow w = zqw.WaitForWindow("ZQW Address Book", 10000, 270, 200, kBookStyle);
        EXPECT_TRUE(w);
        return w;
    }
    XWindow NewEntryWindow(Program& zqw, const XWindow& book) {
        Focus(book);
        Keys("ctrl+n");
        const XWindow w = zqw.WaitForWindow("New Address Book Item", 10000, 484, 404, kEditStyle);
        EXPECT_TRUE(w) << "Control-N in the address book makes a new entry";
        return w;
    }
    // A point of a row's "Name" cell. (Two clicks in a row at one point would wait for a pointer
    // move that never comes: callers vary x.)
    void ClickRow(const XWindow& book, int row, int button = 1, int x = 60) {
        Click(book, kBookStyle, x, kHeaderHeight + row * kRowHeight + kRowHeight / 2, button);
    }
    // The window a click opened (a menu, a message): viewable and not there before; none when
    // nothing came within ms.
    static XWindow Opened(const Program& zqw, const std::vector<XWindow>& before, int ms = 5000) {
        XWindow found;
        Until([&] {
            for (const XWindow& n : NewWindows(zqw, before)) found = n;
            return bool(found);
        }, ms);
        return found;
    }
    stgpeer::File Stored() {
        u8 secret[32];
        return ZqwClientTest::StoredSettings(folder_, secret);
    }
    static const stgpeer::Record* Named(const stgpeer::File& file, const std::string& name) {
        for (const auto& [id, record] : file.book.entries)
            if (record.name == name) return &record;
        return nullptr;
    }
    static std::string KeyOf(const std::string& password) {
        u8 key[32];
        stgpeer::PasswordKey(password, key);
        return std::string(reinterpret_cast<const char*>(key), 32);
    }
    static std::string KeyOf(const stgpeer::Record& r) { return std::string(reinterpret_cast<const char*>(r.key), 32); }
    // A pause for the window to draw what it was just told.
    static void Settle(int ms = 300) {
        Until([] { return false; }, ms);
    }
};

// A first run: the book holds the default entry; Control-N, an entry typed with blanks around its
// address and "Bob" as login; "TEL" finds the default entry alone; a click connects the new one
// with the key the account verifies; its user list counts the connect; "Add To Address Book..."
// makes an entry of the connection. A restart shows them again; Edit without a password keeps the
// key, typing one replaces it; "Delete" removes an entry.
TEST_P(AddressBookE2EX11, AnEntryTypedConnectsCountsAndSurvivesARestart) {
    const ZqwUiX11::Child holder = HoldServer();
    TestServerProcess& server = StartServer({"--account", "bob:" + kPassword, "--set", "delay.userlist=800"});
    const std::string address = server.Address();
    {
        Program& zqw = Start();
        const XWindow main = StartNamed(zqw);
        ASSERT_TRUE(main);
        const XWindow book = OpenBook(zqw, main);
        ASSERT_TRUE(book);
        Settle();
        EXPECT_TRUE(book.Screenshot(ShotName("address-book-default")));

        const XWindow edit = NewEntryWindow(zqw, book);
        ASSERT_TRUE(edit);
        Focus(edit);
        Type("Test Server");
        Keys("Tab");
        Type("  " + address + "  ");
        Keys("Tab");
        Type("Bob");
        Keys("Tab");
        Type(kPassword);
        Settle();
        EXPECT_TRUE(edit.Screenshot(ShotName("address-book-new-entry")));
        Keys("Return");
        const bool closed = Until([&] { return !edit.Exists(); }, 5000);
        ASSERT_TRUE(closed) << "Save closes the window" << zqw.Errors();
        // Saved at once: the reader finds the entry trimmed, lower-cased, with the password's key.
        {
            const stgpeer::File file = Stored();
            const stgpeer::Record* r = Named(file, "Test Server");
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->address, address);
            EXPECT_EQ(r->login, "bob");
            EXPECT_EQ(KeyOf(*r), KeyOf(kPassword));
            EXPECT_EQ(r->connects, 0u);
        }
        Settle();
        EXPECT_TRUE(book.Screenshot(ShotName("address-book-two-entries")));
        // Typing finds: "TEL" is in the default entry's name alone.
        Focus(book);
        Type("TEL");
        Settle();
        EXPECT_TRUE(book.Screenshot(ShotName("address-book-find-tel")));
        Keys("BackSpace BackSpace BackSpace");
        Settle();

        // Rows by name: "Official Telvor Server", then "Test Server".
        ClickRow(book, 1);
        ASSERT_TRUE(server.WaitFor("LOGIN 1 OK", 10000, nullptr, {"name=\"bob\"", "account=\"bob\""}));
        ASSERT_TRUE(server.WaitFor("MSG 1 > type=101", 10000));
        Settle(500);
        EXPECT_TRUE(book.Screenshot(ShotName("address-book-connected-once")));
        // "Add To Address Book..." in the connection's submenu of "Commands": a new entry of the
        // server's own name and address, the login and key of the connection.
        {
            Focus(book);
            Keys("ctrl+w");   // the book goes off the main window
            ASSERT_TRUE(Until([&] { return !book.Viewable(); }, 5000));
            std::vector<XWindow> before = zqw.Windows();
            Click(main, kClientWindowStyle, 84, 55);
            const XWindow menu = Opened(zqw, before);
            ASSERT_TRUE(menu);
            const ScreenPlace m = menu.Place();
            before = zqw.Windows();
            ClickAt(m.x + 30, m.y + 10);   // the connection: its submenu
            const XWindow submenu = Opened(zqw, before);
            ASSERT_TRUE(submenu);
            Settle();
            EXPECT_TRUE(ScreenScreenshot(ShotName("address-book-connection-submenu")));
            const ScreenPlace sm = submenu.Place();
            ClickAt(sm.x + 40, sm.y + 118);   // "Add To Address Book...", under the windows' five
            const XWindow added = zqw.WaitForWindow("New Address Book Item", 10000, 484, 404, kEditStyle);
            ASSERT_TRUE(added);
            Settle();
            EXPECT_TRUE(added.Screenshot(ShotName("address-book-server-added")));
            Focus(added);
            Keys("Return");
            ASSERT_TRUE(Until([&] { return !added.Exists(); }, 5000));
            const stgpeer::File file = Stored();
            const stgpeer::Record* r = nullptr;
            for (const auto& [id, record] : file.book.entries)
                if (record.type == 1 && record.address == address) r = &record;
            ASSERT_NE(r, nullptr) << "a Server entry of the address connected to";
            EXPECT_FALSE(r->name.empty());
            EXPECT_EQ(r->login, "bob");
            EXPECT_EQ(KeyOf(*r), KeyOf(kPassword)) << "the connection's key";
        }
        Focus(main);
        Keys("ctrl+q");
        EXPECT_EQ(zqw.WaitExit(5000), 0) << zqw.Errors();
    }
    {
        const stgpeer::File file = Stored();
        const stgpeer::Record* r = Named(file, "Test Server");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->connects, 1u);
        EXPECT_NE(r->lastConnect, 0u);
    }
    {
        Program& zqw = Start();
        const XWindow main = StartKnown(zqw);
        ASSERT_TRUE(main);
        const XWindow book = OpenBook(zqw, main);
        ASSERT_TRUE(book);
        Settle();
        EXPECT_TRUE(book.Screenshot(ShotName("address-book-after-restart")));
        // The zoom box fits the window to its list: all five columns, "Connects" 1.
        {
            const ScreenPlace before = book.Place();
            ClickAt(before.x + before.width - 28, before.y + 9);
            EXPECT_TRUE(Until([&] { return book.Place().width > before.width + 300; }, 5000));
            Settle();
            EXPECT_TRUE(book.Screenshot(ShotName("address-book-zoomed")));
        }
        // Edit from the row's menu; Return saves with the password untouched.
        int x = 60;
        for (const std::string& password : {std::string(), std::string("other-pass")}) {
            const std::vector<XWindow> before = zqw.Windows();
            ClickRow(book, 1, 3, x += 10);
            const XWindow menu = Opened(zqw, before);
            ASSERT_TRUE(menu);
            Settle();
            if (password.empty()) {
                EXPECT_TRUE(ScreenScreenshot(ShotName("address-book-row-menu"), {book, menu}));
            }
            const ScreenPlace m = menu.Place();
            ClickAt(m.x + x - 40, m.y + 41);   // "Edit", below "New..." and a separator
            const XWindow edit = zqw.WaitForWindow("Edit: Test Server", 10000, 484, 404, kEditStyle);
            ASSERT_TRUE(edit);
            Settle();
            if (password.empty()) {
                EXPECT_TRUE(edit.Screenshot(ShotName("address-book-edit")));
            }
            if (!password.empty()) {
                Focus(edit);
                Keys("Tab Tab Tab");
                Type(password);
            }
            Focus(edit);
            Keys("Return");
            ASSERT_TRUE(Until([&] { return !edit.Exists(); }, 5000));
            const stgpeer::File file = Stored();
            const stgpeer::Record* r = Named(file, "Test Server");
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(KeyOf(*r), KeyOf(password.empty() ? kPassword : password)) << password;
            EXPECT_EQ(r->connects, 1u) << "the count stays";
        }
        // "Delete" from the row's menu: the row goes, and the file at quit holds the entry no more.
        const std::vector<XWindow> before = zqw.Windows();
        ClickRow(book, 0, 3, 50);   // the default entry, first by name
        const XWindow menu = Opened(zqw, before);
        ASSERT_TRUE(menu);
        const ScreenPlace m = menu.Place();
        ClickAt(m.x + 20, m.y + 90);
        Settle();
        EXPECT_TRUE(book.Screenshot(ShotName("address-book-deleted")));
        Focus(main);
        Keys("ctrl+q");
        EXPECT_EQ(zqw.WaitExit(5000), 0) << zqw.Errors();
        const stgpeer::File file = Stored();
        EXPECT_EQ(file.book.entries.size(), 2u);
        EXPECT_EQ(Named(file, "Official Telvor Server"), nullptr);
    }
}

// Without a marked entry the Connect button's context menu holds "(none)". An entry marked
// "Connect At Startup" and "Show In Connect Menu" (the encryption warning checked
// on the way for the addresses that get it and those that do not): the next start logs it in by
// itself; the Connect button's context menu lists it and connects it; "Connect..." fills the
// Connect window; a click on "Type" sorts by type. With Shift held nothing connects. With the
// settings file alone under a config home without its secret, the entry asks for its password.
TEST_P(AddressBookE2EX11, StartupConnectsTheConnectMenuAndAKeyWithoutItsSecret) {
    const ZqwUiX11::Child holder = HoldServer();
    TestServerProcess& server = StartServer({"--account", "bob:" + kPassword});
    const std::string address = server.Address();
    {
        Program& zqw = Start();
        const XWindow main = StartNamed(zqw);
        ASSERT_TRUE(main);
        // No entry is marked for the Connect button's menu yet (the default one is not): "(none)".
        for (const XWindow& w : zqw.Windows())
            if (w.Name() == "ZQW Address Book") {
                Focus(w);
                Keys("ctrl+w");
                Until([&] { return !w.Viewable(); }, 5000);
            }
        const XWindow none = [&] {
            const std::vector<XWindow> before = zqw.Windows();
            Click(main, kClientWindowStyle, 84, 77, 3);
            return Opened(zqw, before);
        }();
        ASSERT_TRUE(none);
        Settle();
        EXPECT_TRUE(ScreenScreenshot(ShotName("address-book-connect-menu-none"), {main, none}));
        EXPECT_LT(none.Place().height, 40) << "one item";
        Keys("Escape");
        Until([&] { return !none.Viewable(); }, 3000);
        const XWindow book = OpenBook(zqw, main);
        ASSERT_TRUE(book);
        const XWindow edit = NewEntryWindow(zqw, book);
        ASSERT_TRUE(edit);
        Focus(edit);
        Type("Startup");
        Keys("Tab");
        // Turning encryption off warns unless the address is a LAN's own.
        struct Warning {
            const char* address;
            bool warns;
        };
        const Warning kWarnings[] = {
            {"172.16.4.5:5500", true}, {"chat.example.test", true}, {"10.1.2.3:5500", false}, {"192.168.7.8", false}};
        for (const Warning& c : kWarnings) {
            Click(edit, kEditStyle, 200, 77);   // the address field
            Keys("ctrl+a");
            Type(c.address);
            const std::vector<XWindow> before = zqw.Windows();
            Click(edit, kEditStyle, 20, 303);   // "Encrypt File Transfers" off
            const XWindow warning = Opened(zqw, before, c.warns ? 5000 : 1000);
            const bool shown = bool(warning);
            EXPECT_EQ(shown, c.warns) << c.address;
            if (shown) {
                Settle();
                if (c.address[0] == '1') {
                    EXPECT_TRUE(ScreenScreenshot(ShotName("address-book-encryption-warning"), {edit}));
                }
                EXPECT_NE(CopyMessageText(warning).find("Disabling encryption will NOT improve performance"),
                          std::string::npos);
                Focus(warning);
                Keys("Return");
                Until([&] { return !warning.Exists(); }, 5000);
            }
            // On again (on its title: a move to the point the pointer is at never ends): no warning.
            Click(edit, kEditStyle, 80, 303);
        }
        // An e-mail address is refused, the window staying.
        Click(edit, kEditStyle, 200, 77);
        Keys("ctrl+a");
        Type("bob@example.test");
        {
            const std::vector<XWindow> before = zqw.Windows();
            Keys("Return");
            const XWindow refusal = Opened(zqw, before);
            ASSERT_TRUE(refusal);
            EXPECT_NE(CopyMessageText(refusal).find("appears to be an e-mail address"), std::string::npos);
            Focus(refusal);
            Keys("Return");
            Until([&] { return !refusal.Viewable(); }, 5000);
            EXPECT_TRUE(edit.Viewable());
        }
        Click(edit, kEditStyle, 210, 77);
        Keys("ctrl+a");
        Type(address);
        Keys("Tab");
        Type("bob");
        Keys("Tab");
        Type(kPassword);
        Click(edit, kEditStyle, 20, 259);   // "Connect At Startup"
        Click(edit, kEditStyle, 20, 281);   // "Show In Connect Menu"
        Click(edit, kEditStyle, 250, 281);  // "Show Chat": kept for servers alone, not Auto-Detect
        Settle();
        EXPECT_TRUE(edit.Screenshot(ShotName("address-book-startup-entry")));
        Focus(edit);
        Keys("Return");
        ASSERT_TRUE(Until([&] { return !edit.Exists(); }, 5000));
        const stgpeer::File file = Stored();
        const stgpeer::Record* r = Named(file, "Startup");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->flags, 0x81u) << "no \"Show Chat\" for Auto-Detect";
        EXPECT_EQ(zqw.Stop(), 0) << zqw.Errors();
    }
    {
        // The next start: the entry logs in without a hand on the program.
        Program& zqw = Start();
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(server.WaitFor("LOGIN 1 OK", 10000, nullptr, {"name=\"bob\""}));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        EXPECT_LT(took.count(), 8000);
        const XWindow main = StartKnown(zqw);
        ASSERT_TRUE(main);
        // The book opens at start by default; Control-W hides it, off the main window.
        const XWindow shown = zqw.WaitForWindow("ZQW Address Book", 10000, 270, 200, kBookStyle);
        ASSERT_TRUE(shown);
        Focus(shown);
        Keys("ctrl+w");
        ASSERT_TRUE(Until([&] { return !shown.Viewable(); }, 5000));
        // The Connect button's context menu: the entries shown in it.
        std::vector<XWindow> before = zqw.Windows();
        Click(main, kClientWindowStyle, 84, 77, 3);
        XWindow menu = Opened(zqw, before);
        ASSERT_TRUE(menu);
        Settle();
        EXPECT_TRUE(ScreenScreenshot(ShotName("address-book-connect-menu"), {main, menu}));
        const ScreenPlace m = menu.Place();
        EXPECT_LT(m.height, 40) << "one entry";
        ClickAt(m.x + 24, m.y + 10);
        ASSERT_TRUE(server.WaitFor("LOGIN 2 OK", 10000, nullptr, {"name=\"bob\""}));

        const XWindow book = OpenBook(zqw, main);
        ASSERT_TRUE(book);
        // "Type": "Startup" (Auto-Detect) before the default entry (Server).
        Click(book, kBookStyle, 235, 9);
        Settle();
        EXPECT_TRUE(book.Screenshot(ShotName("address-book-sorted-by-type")));
        Click(book, kBookStyle, 60, 9);
        Settle();
        EXPECT_TRUE(book.Screenshot(ShotName("address-book-sorted-by-name")));
        // "Connect..." on the row of "Startup" (second by name): the Connect window, filled.
        before = zqw.Windows();
        ClickRow(book, 1, 3);
        menu = Opened(zqw, before);
        ASSERT_TRUE(menu);
        const ScreenPlace rowMenu = menu.Place();
        ClickAt(rowMenu.x + 24, rowMenu.y + 58);
        const XWindow connect = zqw.WaitForWindow("ZQW Connect", 10000, 390, 192, kConnectStyle);
        ASSERT_TRUE(connect);
        Settle();
        EXPECT_TRUE(connect.Screenshot(ShotName("address-book-connect-window")));
        Focus(connect);
        Keys("Return");   // the kept key logs in
        ASSERT_TRUE(server.WaitFor("LOGIN 3 OK", 10000, nullptr, {"name=\"bob\""}));
        EXPECT_EQ(zqw.Stop(), 0) << zqw.Errors();
    }
    {
        // Shift held from the start: nothing connects.
        RunTool("xdotool keydown shift");
        Program& zqw = Start();
        const XWindow main = StartKnown(zqw);
        Until([] { return false; }, 1500);
        ReleaseModifiers();
        ASSERT_TRUE(main);
        EXPECT_FALSE(server.Has("ACCEPT 4"));
        EXPECT_EQ(zqw.Stop(), 0) << zqw.Errors();
    }
    {
        // The settings file alone, its secret gone: the entry's key cannot be opened, so its
        // start-up connect asks for the password in the Connect window.
        ASSERT_EQ(unlink(stgpeer::SecretPath(folder_.ConfigHome()).c_str()), 0);
        Program& zqw = Start();
        const XWindow connect = zqw.WaitForWindow("ZQW Connect", 20000, 390, 192, kConnectStyle);
        ASSERT_TRUE(connect) << zqw.Errors();
        Settle();
        EXPECT_TRUE(connect.Screenshot(ShotName("address-book-password-asked")));
        EXPECT_FALSE(server.Has("ACCEPT 4"));
        Focus(connect);
        Type(kPassword);
        Keys("Return");
        ASSERT_TRUE(server.WaitFor("LOGIN 4 OK", 10000, nullptr, {"name=\"bob\""}));
        EXPECT_EQ(zqw.Stop(), 0) << zqw.Errors();
    }
}

}  // namespace

ZQW_ON_DESKTOPS(AddressBookE2EX11);
