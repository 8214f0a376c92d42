// The main window on a real X server: the Commands menu with and without connections, the
// submenu of each kind of record, the Connect button's two clicks, and the counters with the
// online time on the program's clock.
#include "client/core/MainWindow.h"

#include "client/core/AppFixture.h"

#include <string>
#include <vector>

#include "client/core/Connections.h"
#include "core/UList.h"
#include "core/UString.h"
#include "ui/menus/UMenu.h"
#include "ui/view/classes/UIconPopupMenuButtonView.h"

using namespace ZqwClientTest;
using namespace ZqwUiX11;
using namespace ZqwWindowTest;

namespace {

// The string is built from the length GetItemText returns, so it does not rely on a terminating
// zero in buf.
std::string ItemText(SMenu* m, u32 i) {
    u8 buf[256];
    const u32 n = UMenu::GetItemText(m, i, buf, sizeof buf);
    return std::string(reinterpret_cast<char*>(buf), n);
}

// Owns the connection records and the submenus a test makes, while the application's list only
// links to the records. The records must therefore leave that list before the application is torn
// down; the submenus are disposed later, in the destructor, which googletest runs after TearDown.
class MainWindowX11Test : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // A skip or fatal failure inside the base SetUp returns only from that function, so it has
        // to be asked about here before anything is constructed. TearDown still runs after a
        // failure, hence its test of app.
        if (IsSkipped() || HasFatalFailure()) return;
        Construct();
    }
    void TearDown() override {
        if (app) {
            // This covers every record ever added, including those a test has already removed, so
            // the count is then set to 0 outright instead of relying on the removals to add up.
            for (SConnRecord& r : records_) UList::Remove(&app->connections, &r);
            app->connections.count = 0;
        }
        AppFixture::TearDown();
    }
    // The cast is unchecked: pass only views that are icon pop-up menu buttons.
    SMenu* MenuOf(SView* view) { return reinterpret_cast<SIconPopupMenuButtonView*>(view)->menu; }
    SMenu* Commands() { return MenuOf(app->mainWindow->commandsButton); }
    // The menu opened as the button opens it: its pop-up notice fills it first.
    SMenu* Open(SMenu* menu) {
        UMenu::PopUp(menu, nullptr, nullptr, 0);
        Settle(d_);
        return menu;
    }
    // Records are appended, so the menu lists them in the order they were added, and item i
    // belongs to records_[i] as long as none has been removed.
    SConnRecord& AddRecord(u32 kind, const char* name) {
        SConnRecord& r = records_.emplace_back();
        r.kind = kind;
        r.id = NewConnectionId(app.get());
        r.name = UString::Literal(name);
        UList::Append(&app->connections, &r);
        return r;
    }
    // The submenu of item i, filled as hovering fills it.
    SMenu* Submenu(SMenu* menu, u32 i) {
        // Calls the filling function directly, so no pointer has to move over the item. Each call
        // makes a new menu, kept in subs_ until the fixture goes.
        SMenu* sub = UMenu::New(nullptr, nullptr, 0);
        subs_.push_back(sub);
        FillConnectionSubmenu(app->mainWindow, menu, i, sub, 0);
        return sub;
    }
    void TearDownMenus() {
        for (SMenu*& m : subs_) UMenu::Dispose(&m);
        subs_.clear();
    }
    ~MainWindowX11Test() override { TearDownMenus(); }

    // The room for 16 is a limit per test, counting removed records too, because nothing is erased
    // from the vector. A seventeenth would move them all and leave the list pointing at freed
    // memory.
    std::vector<SConnRecord> records_ = [] {
        std::vector<SConnRecord> v;
        v.reserve(16);   // the list links into these records: they never move
        return v;
    }();
    std::vector<SMenu*> subs_;
};

// The "maan" items as the resource gives them, for comparison.
void ExpectMaanItemsFrom(SMenu* menu, u32 first) {
    SMenu* maan = UMenu::NewFromResource(nullptr, nullptr, FourCC("maan"));
    ASSERT_NE(maan, nullptr);
    const u32 n = UMenu::GetItemCount(maan);
    // The exact count keeps the indices below in range and also shows that nothing follows the
    // resource's items. A failure here returns only from this helper; the calling test goes on.
    ASSERT_EQ(UMenu::GetItemCount(menu), first + n);
    for (u32 i = 0; i < n; ++i) {
        SCOPED_TRACE(ItemText(maan, i));
        EXPECT_EQ(ItemText(menu, first + i), ItemText(maan, i));
        EXPECT_EQ(UMenu::GetItemCommand(menu, first + i), UMenu::GetItemCommand(maan, i));
        EXPECT_EQ(UMenu::GetItemFlags(menu, first + i), UMenu::GetItemFlags(maan, i));
        bool a = false, b = false;
        EXPECT_EQ(UMenu::GetItemIcon(menu, first + i, &a), UMenu::GetItemIcon(maan, i, &b));
        EXPECT_EQ(a, b);
    }
    UMenu::Dispose(&maan);
}

TEST_F(MainWindowX11Test, WithoutConnectionsTheCommandsMenuSaysNotConnectedThenTheProgramsCommands) {
    SMenu* menu = Open(Commands());
    EXPECT_EQ(UMenu::GetFlags(menu), 9u);
    ASSERT_GE(UMenu::GetItemCount(menu), 16u);
    EXPECT_EQ(ItemText(menu, 0), "(not connected)");
    EXPECT_FALSE(UMenu::IsItemEnabled(menu, 0));
    ExpectMaanItemsFrom(menu, 1);
    // Resource items sit one place later here, after the "(not connected)" line: "Connect To" at 2
    // is item 1 of the resource, and "Exit" at 15 is item 14.
    EXPECT_TRUE(UMenu::IsSeparator(menu, 1));
    EXPECT_EQ(ItemText(menu, 2), "Connect To");
    EXPECT_EQ(ItemText(menu, 15), "Exit");
    EXPECT_EQ(UMenu::GetItemCommand(menu, 15), 200u);
    // Opened again it is filled again, not added to.
    UMenu::Close(menu);
    Open(menu);
    EXPECT_EQ(UMenu::GetItemCount(menu), 16u);
    UMenu::Close(menu);
    // "Connect To": the address book's entries.
    SMenu* to = Submenu(menu, 2);
    ASSERT_EQ(UMenu::GetItemCount(to), 1u);
    EXPECT_EQ(ItemText(to, 0), "(none)");
}

TEST_F(MainWindowX11Test, EachRecordIsASubmenuWithItsKindsPictureAndMenu) {
    struct Case {
        u32 kind;
        const char* name;
        u32 picture;
        u32 menu;
    };
    // Kind 4242 matches none of the named kinds: it still gets a picture, and its menu of 0 tells
    // the loop to expect the single disabled line instead of a resource.
    constexpr Case kCases[] = {
        {ConnectionKind::Connecting, "Connecting one", 0x54, FourCC("absk")},
        {ConnectionKind::Server, "A server", 0x5c, FourCC("svrk")},
        {ConnectionKind::Direct, "A peer", 0x5a, FourCC("klik")},
        {ConnectionKind::Tracker, "A tracker", 0x5c, FourCC("trkk")},
        {ConnectionKind::Console, "A console", 0x5c, FourCC("gcnk")},
        {4242, "Something else", 0x5c, 0},
    };
    for (const Case& c : kCases) AddRecord(c.kind, c.name);
    SMenu* menu = Open(Commands());
    // The six records take items 0 to 5, so the program's commands start at 6. The exact count in
    // the helper also proves that "(not connected)" is gone.
    ExpectMaanItemsFrom(menu, 6);
    for (u32 i = 0; i < 6; ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ItemText(menu, i), c.name);
        EXPECT_EQ(UMenu::GetItemValue(menu, i), records_[i].id);
        EXPECT_TRUE(UMenu::GetItemFlags(menu, i) & kMenuItemSubmenu);
        bool picture = false;
        EXPECT_EQ(UMenu::GetItemIcon(menu, i, &picture), c.picture);
        EXPECT_TRUE(picture);
        SMenu* sub = Submenu(menu, i);
        if (!c.menu) {
            ASSERT_EQ(UMenu::GetItemCount(sub), 1u);
            EXPECT_EQ(ItemText(sub, 0), "WTF?!");
            EXPECT_FALSE(UMenu::IsItemEnabled(sub, 0));
            continue;
        }
        SMenu* want = UMenu::NewFromResource(nullptr, nullptr, c.menu);
        ASSERT_EQ(UMenu::GetItemCount(sub), UMenu::GetItemCount(want));
        for (u32 k = 0; k < UMenu::GetItemCount(sub); ++k) {
            EXPECT_EQ(ItemText(sub, k), ItemText(want, k));
            EXPECT_EQ(UMenu::GetItemCommand(sub, k), UMenu::GetItemCommand(want, k));
            EXPECT_EQ(UMenu::GetItemValue(sub, k), records_[i].id);   // every item names the record
        }
        EXPECT_EQ(UMenu::GetFlags(sub), 9u);
        UMenu::Dispose(&want);
    }
    // A record that closed while the menu was open shows "(disconnected)".
    UList::Remove(&app->connections, &records_[1]);
    // The open menu still has item 1 with the removed record's id, so this shows that the record
    // is looked up when the submenu is filled, not when the menu was opened.
    SMenu* gone = Submenu(menu, 1);
    ASSERT_EQ(UMenu::GetItemCount(gone), 1u);
    EXPECT_EQ(ItemText(gone, 0), "(disconnected)");
    EXPECT_FALSE(UMenu::IsItemEnabled(gone, 0));
    UMenu::Close(menu);
}

TEST_F(MainWindowX11Test, TheConnectButtonConnectsOnAClickAndListsTheAddressBookOnAContextClick) {
    UWindow::ShowHide(MainPlatformWindow(), 0x10);
    ASSERT_TRUE(Until([&] { return UWindow::IsVisible(MainPlatformWindow()); }));
    // Commands are recorded instead of carried out, so the click can be checked without its
    // effects.
    UAppHooks::SetCommandHandler(&RecordCommand, nullptr);
    SView* knkt = app->mainWindow->connectButton;
    const SRect& b = knkt->bounds;
    Run("mousemove " + At(MainPlatformWindow(), (b.left + b.right) / 2, (b.top + b.bottom) / 2) + " click 1");
    ASSERT_TRUE(Until([] { return !gCommands.empty(); }));
    EXPECT_EQ(gCommands[0].command, 350u);
    EXPECT_EQ(gCommands[0].code, 1u);
    EXPECT_FALSE(UMenu::IsOpen(MenuOf(knkt)));
    // Cleared so that the check for no commands further down speaks for the context click alone.
    gCommands.clear();
    // No move is needed: the pointer still rests on the middle of the button from the first click.
    Run("click 3");
    ASSERT_TRUE(Until([&] { return UMenu::IsOpen(MenuOf(knkt)); }));
    SMenu* book = MenuOf(knkt);
    ASSERT_EQ(UMenu::GetItemCount(book), 1u);
    EXPECT_EQ(ItemText(book, 0), "(none)");
    EXPECT_FALSE(UMenu::IsItemEnabled(book, 0));
    EXPECT_TRUE(gCommands.empty());
    Run("key Escape");
    Until([&] { return !UMenu::IsOpen(book); });
}

// The counters and the online time: a stretch starts with the first record and its seconds are
// added when the last one goes; a clock that jumped by 31,536,001 seconds or more adds none.
TEST_F(MainWindowX11Test, CountersAndOnlineTimeOnTheProgramsClock) {
    auto text = [](SView* label) {
        u8 buf[32];
        const u32 n = UView::GetText(label, buf, sizeof buf);
        return std::string(reinterpret_cast<char*>(buf), n);
    };
    SMainWindow* w = app->mainWindow;
    EXPECT_EQ(text(w->connectionCount), "0");
    // Without records no stretch begins; a stretchStart of 0 means that none is running.
    UpdateActivityCounts(app.get());
    EXPECT_EQ(app->statistics.stretchStart, 0u);

    struct Case {
        u64 seconds;
        u32 added;
    };
    // 31,536,000 seconds, 365 days, is the longest stretch still added; one second more adds
    // nothing. The total goes 125, then 31,536,125 through the two dropped stretches, then
    // 31,536,126, so the last case shows that counting resumes after a drop.
    constexpr Case kCases[] = {{125, 125}, {31536000, 31536000}, {31536001, 0}, {40000000, 0}, {1, 1}};
    u32 total = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.seconds);
        SConnRecord& r = AddRecord(ConnectionKind::Server, "A server");
        UpdateActivityCounts(app.get());
        EXPECT_EQ(text(w->connectionCount), "1");
        EXPECT_EQ(app->connectionCountShown, 1u);
        const u32 start = app->statistics.stretchStart;
        // The clock moves only when the test moves it, so this comparison cannot fail because a
        // second passed in between.
        EXPECT_EQ(start, u32(UTimer::GetSeconds()));
        // The clock counts microseconds: 125 seconds add 125,000,000. The product needs 64 bits,
        // as the longer cases go far beyond 32.
        StoppedClock::now += c.seconds * 1000000;
        UpdateActivityCounts(app.get());   // still connected: the stretch runs on
        EXPECT_EQ(app->statistics.stretchStart, start);
        UList::Remove(&app->connections, &r);
        UpdateActivityCounts(app.get());
        total += c.added;
        EXPECT_EQ(app->statistics.secondsOnline, total);
        EXPECT_EQ(app->statistics.stretchStart, 0u);
        EXPECT_EQ(text(w->connectionCount), "0");
    }

    // The transfer counter follows the transfers' count.
    static u32 transfers = 0;
    auto saved = AppTables::Services().CountActiveTransfers;
    // The lambda captures nothing and can still read transfers because that is static. The checks
    // up to the restore below are all EXPECT, so no early return can leave this replacement in the
    // table for later tests.
    AppTables::Services().CountActiveTransfers = [](SClientApp*) { return transfers; };
    transfers = 3;
    UpdateActivityCounts(app.get());
    EXPECT_EQ(text(w->transferCount), "3");
    // The counter stops at 65535 instead of wrapping; 70000 cut to 16 bits would show 4464.
    transfers = 70000;
    UpdateActivityCounts(app.get());
    EXPECT_EQ(text(w->transferCount), "65535");
    transfers = 0;
    UpdateActivityCounts(app.get());
    EXPECT_EQ(text(w->transferCount), "0");
    AppTables::Services().CountActiveTransfers = saved;
}

}  // namespace
