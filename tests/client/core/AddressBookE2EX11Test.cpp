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
#include "platform/TempFolder.h"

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
    // The middle of a row's "Name" cell.
    void ClickRow(const XWindow& book, int row, int button = 1) {
        Click(book, kBookStyle, 60, kHeaderHeight + row * kRowHeight + kRowHeight / 2, button);
    }
    // The file as the independent reader sees it, keys opened with the program's secret.
    stgpeer::File Stored(bool* keysOpened = nullptr) {
        const std::string raw = TempFolder::ReadPath(folder_ / "ZQW.stg");
        stgpeer::File file;
        stgpeer::ReadResult result;
        std::string why;
        u8 secret[32];
        const bool haveSecret = stgpeer::ReadSecret(folder_.ConfigHome(), secret);
        EXPECT_TRUE(stgpeer::Read(stgpeer::Bytes(raw.begin(), raw.end()), &file, &result, &why,
                                  haveSecret ? secret : nullptr))
            << why;
        if (keysOpened) *keysOpened = result.keysOpened;
        return file;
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

// A first run: the book holds the default entry; "TEL" finds it; Control-N, an entry typed with
// blanks around its address and "Bob" as login; a click connects it with the key the account
// verifies; its user list counts the connect. A restart shows it again; Edit without a password
// keeps the key, typing one replaces it.
TEST_P(AddressBookE2EX11, AnEntryTypedConnectsCountsAndSurvivesARestart) {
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
        Focus(book);
        Type("TEL");
        Settle();
        EXPECT_TRUE(book.Screenshot(ShotName("address-book-find-tel")));
        Keys("BackSpace BackSpace BackSpace");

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
        if (!closed) ScreenScreenshot("debug-after-save.png");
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

        // Rows by name: "Official Telvor Server", then "Test Server".
        ClickRow(book, 1);
        ASSERT_TRUE(server.WaitFor("LOGIN 1 OK", 10000, nullptr, {"name=\"bob\"", "account=\"bob\""}));
        ASSERT_TRUE(server.WaitFor("MSG 1 > type=101", 10000));
        Settle(500);
        EXPECT_TRUE(book.Screenshot(ShotName("address-book-connected-once")));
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
        // Edit from the row's menu; Return saves with the password untouched.
        for (const std::string& password : {std::string(), std::string("other-pass")}) {
            const std::vector<XWindow> before = zqw.Windows();
            ClickRow(book, 1, 3);
            XWindow menu;
            ASSERT_TRUE(Until([&] {
                for (const XWindow& n : NewWindows(zqw, before))
                    if (n.Name().empty()) menu = n;
                return bool(menu);
            }, 5000));
            Settle();
            if (password.empty()) {
                EXPECT_TRUE(ScreenScreenshot(ShotName("address-book-row-menu"), {book, menu}));
            }
            const ScreenPlace m = menu.Place();
            ClickAt(m.x + 24, m.y + 41);   // "Edit", below "New..." and a separator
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
        EXPECT_EQ(zqw.Stop(), 0) << zqw.Errors();
    }
}

}  // namespace

ZQW_ON_DESKTOPS(AddressBookE2EX11);
