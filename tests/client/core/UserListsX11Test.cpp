// The user views inside the application's users window, on the test program's own X server: the
// list's flag rule, rows, references, widths kept per row and the count label; the row menus of
// lists and trees; the tree's server nodes and their users; the "MyUs" view; the server pop-up of
// the users window; the row commands "Copy Description" and "Ignore"; and screenshots of rows.
#include "client/core/UserLists.h"

// Before the X11 headers, whose None is a macro.
#include "ui/models/UListModel.h"

#include "client/core/AppFixture.h"

#include <string>
#include <vector>

#include "ErrorCode.h"
#include "UserWire.h"
#include "client/core/Connections.h"
#include "client/core/UserIcons.h"
#include "client/core/UserRows.h"
#include "client/core/Users.h"
#include "client/core/UsersWindow.h"
#include "core/UList.h"
#include "core/UString.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/classes/UPopupMenuButtonView.h"

using namespace ZqwClientTest;
using namespace ZqwUiX11;
using namespace ZqwWindowTest;

namespace {

// The record comes back with one reference, which belongs to the caller. The strip is the
// background at half strength and the icon its inverse, so the parts of a row can be told apart in
// a screenshot.
SUserRecord* MakeUser(SConnRecord* connection, u32 id, const char* name, const char* status, u8 r, u8 g, u8 b) {
    SUserRecord* u = NewUserRecord();
    u->userId = id;
    u->connection = connection;
    UString::FromCString(&u->name, name, 63);
    UString::FromCString(&u->status, status, 127);
    u->backColour = UColor::Make(r, g, b);
    u->stripColour = UColor::Make(r / 2, g / 2, b / 2);
    u->textColour = UColor::kBlack;
    const std::vector<u8> icon = ZqwUserTest::OneColourIcon(u8(255 - r), u8(255 - g), u8(255 - b));
    DecodeUserIcon(&u->icon, icon.data(), u32(icon.size()));
    return u;
}

struct MenuItem {
    u32 command;
    std::string text;
    u32 flags;
    u32 value;
};

// Copies each item out of the menu, so the result can still be compared after the menu has changed
// or been disposed. The text's length is the one GetItemText returns; no terminator is relied on.
std::vector<MenuItem> Items(SMenu* menu) {
    std::vector<MenuItem> out;
    for (u32 i = 0; i < UMenu::GetItemCount(menu); ++i) {
        u8 text[256];
        const u32 n = UMenu::GetItemText(menu, i, text, sizeof text);
        out.push_back({UMenu::GetItemCommand(menu, i), std::string(reinterpret_cast<char*>(text), n),
                       UMenu::GetItemFlags(menu, i), UMenu::GetItemValue(menu, i)});
    }
    return out;
}

// This is 50; the click test adds 33 to it and expects to hit row 1.
constexpr i32 kListRowY = 34 + 16;   // the middle of the list's first row, in the users window

// Gives each test the application's users window, two server records in the application's
// connection list and a direct connection that is in no list. The records are members of the
// fixture, not allocations of the application, so TearDown has to take them out again before the
// application goes.
class UserListsX11Test : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be asked about here before anything is built.
        if (IsSkipped() || HasFatalFailure()) return;
        Construct();
        w = UsersWindowOf(app.get());
        ASSERT_NE(w, nullptr);
        for (u32 i = 0; i < 2; ++i) {
            servers[i].head.kind = ConnectionKind::Server;
            // Servers get ids 40 and 41 and the direct connection 50, all non-zero, because a
            // shownConnection of 0 means that no server is shown.
            servers[i].head.id = 40 + i;
            UString::FromCString(&servers[i].head.name, i ? "Second Server" : "First Server", 63);
            UList::Append(&app->connections, &servers[i].head);
        }
        direct.kind = ConnectionKind::Direct;
        direct.id = 50;
    }
    void TearDown() override {
        // The application is missing when SetUp stopped early, and then there is nothing to take
        // back. Otherwise the servers leave the list and drop their users while the application
        // still exists, and the references in made go last.
        if (app) {
            for (SServerConn& s : servers) {
                UList::Remove(&app->connections, &s.head);
                DisposeServerUsers(&s.users);
            }
            for (SUserRecord*& u : made) ReleaseUserRecord(&u);
        }
        AppFixture::TearDown();
    }
    // Makes a user on the first server unless another connection is given. Its first reference
    // stays in made until TearDown, so the counts in the tests start at 1. The colours follow from
    // the id: 1 gives 133, 193, 230, and larger ids wrap at 256.
    SUserRecord* User(u32 id, const char* name, const char* status = "", SConnRecord* on = nullptr) {
        made.push_back(MakeUser(on ? on : &servers[0].head, id, name, status, u8(120 + 13 * id), u8(200 - 7 * id), 230));
        return made.back();
    }
    SListModel* List() { return UListView::ListOf(w->list); }
    u32 ContentWidth() { return reinterpret_cast<SListView*>(w->list)->minContentWidth; }
    std::string CountText() {
        u8 text[32];
        return std::string(reinterpret_cast<char*>(text), UView::GetText(w->countLabel, text, sizeof text));
    }
    SMenu* ServerMenu() { return reinterpret_cast<SPopupMenuButtonView*>(w->serverMenu)->menu; }

    SUsersWindow* w = nullptr;
    SServerConn servers[2] = {};   // whole server records: the users window reads their users
    SConnRecord direct = {};
    std::vector<SUserRecord*> made;
};

TEST_F(UserListsX11Test, ListFlagsFollowTheRule) {
    struct Case {
        u32 given, flags;
        bool alwaysActive;
    };
    // Each expected value has 0x200 set, and 0x10 too except for 0x002, the one that makes the
    // list always active. So 0x181 becomes 0x181 + 0x210 = 0x391, while 0 also gains 0x105 and
    // becomes 0x315.
    const Case cases[] = {{0, 0x315, false}, {0x080, 0x290, false}, {0x181, 0x391, false}, {0x002, 0x202, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        SView* v = CreateUserListView(w->listHolder->parent, &w->listHolder->bounds, 0, 301, 0, c.given);
        EXPECT_EQ(UListModel::GetFlags(UListView::ListOf(v)), c.flags);
        EXPECT_EQ(UserListOf(v)->alwaysActive, c.alwaysActive ? 1 : 0);
        EXPECT_EQ(UScrollPane::GetFlags(UScrollerView::PaneOf(v)) & kPaneNoBackground, kPaneNoBackground);
        EXPECT_EQ(UListModel::GetRowHeight(UListView::ListOf(v)), kUserRowHeight);
        EXPECT_EQ(reinterpret_cast<SListView*>(v)->minContentWidth, kUserListMinWidth);
        UView::DisposeView(&v);
    }
    // The window's frame is a view but not a user list, so the conversion must raise an error
    // instead of returning a wrong pointer.
    EXPECT_EQ(ErrorCodeOf([&] { UserListOf(w->frame); }), ErrCode::InvalidObject);
}

TEST_F(UserListsX11Test, RowsHoldReferencesAndWidthsAreKeptPerRow) {
    SUserRecord* a = User(1, "Al", "short");
    SUserRecord* b = User(2, "Bartholomew", "a rather long description of the day");
    SUserRecord* c = User(3, "Cy", "");
    for (SUserRecord* u : {a, b, c}) AddUserToListView(w->list, u);
    UpdateUserCountLabel(w->list);
    EXPECT_EQ(CountText(), "[3]");
    EXPECT_EQ(UListModel::GetRowCount(List()), 3u);
    // One reference is the fixture's and one the row's.
    EXPECT_EQ(a->references, 2u);
    // The content width is that of the widest row, here the user with both the long name and the
    // long status.
    EXPECT_EQ(ContentWidth(), MeasureUserRowWidth(b, 0, false));
    EXPECT_EQ(FindUserInListView(w->list, 2), b);
    EXPECT_EQ(FindUserInListView(w->list, 9), nullptr);
    EXPECT_EQ(GetUserAtRow(w->list, 2), c);

    // The widest goes: the width falls to the next without measuring anyone again; the others'
    // texts changing meanwhile shows that they were not measured.
    UString::FromCString(&a->status, "a status far longer than any of the others, measured only on request", 127);
    // At this moment the first user's status is very long, so measuring it again during the
    // removal would give a width that the check below refuses.
    EXPECT_TRUE(RemoveUserFromListView(w->list, b));
    EXPECT_EQ(b->references, 1u);
    EXPECT_EQ(CountText(), "[2]");
    // Puts the short text back, so that measuring now gives the same width that was kept when the
    // row was added.
    UString::FromCString(&a->status, "short", 127);
    EXPECT_EQ(ContentWidth(), MeasureUserRowWidth(a, 0, false));
    // The row is already gone: the answer is false and no second reference is dropped.
    EXPECT_FALSE(RemoveUserFromListView(w->list, b));
    // A changed user is measured again when asked.
    UString::FromCString(&c->name, "Cyrano de Bergerac of the long name", 63);
    // The last argument asks for the measuring; the longer name now makes this the widest row.
    RefreshUserInListView(w->list, c, true);
    EXPECT_EQ(ContentWidth(), MeasureUserRowWidth(c, 0, false));

    // The mark is kept in the user's record as unread, not only in the row.
    SetUserRowMarked(w->list, a, true);
    EXPECT_EQ(a->unread, 1);
    // A change of style alters the row height, the scroll step and each kept width together, so
    // the content width must match a measurement made with the new size and the small icons.
    SetUserListViewStyle(w->list, 100, true);
    EXPECT_EQ(UListModel::GetRowHeight(List()), kSmallUserRowHeight);
    EXPECT_EQ(UScrollPane::GetLineStep(UScrollerView::PaneOf(w->list)), kSmallUserRowHeight);
    EXPECT_EQ(ContentWidth(), MeasureUserRowWidth(c, 100, true));

    ClearUserListView(w->list);
    // An empty list shows no text at all, not "[0]", and its width falls back to the minimum. The
    // rows' references are given up, which leaves the fixture's own.
    EXPECT_EQ(CountText(), "");
    EXPECT_EQ(ContentWidth(), kUserListMinWidth);
    EXPECT_EQ(a->references, 1u);
    EXPECT_EQ(c->references, 1u);
    EXPECT_EQ(ErrorCodeOf([&] { AddUserToListView(w->list, nullptr); }), ErrCode::InvalidValue);
}

TEST_F(UserListsX11Test, ListRowMenus) {
    SUserRecord* server = User(1, "Sam");
    SUserRecord* peer = User(2, "Pia", "", &direct);
    SUserRecord* gone = User(3, "Gus");
    // A user without a connection counts as departed, and its menu starts with "(Disconnected)" in
    // place of the commands that need one.
    gone->connection = nullptr;
    SUserListView* v = UserListOf(w->list);
    const u32 dash = kMenuItemDash, checked = kMenuItemChecked, off = kMenuItemDisabled;
    const u32 sep = kMenuSeparatorFlags;
    struct Case {
        const char* what;
        SUserRecord* user;
        u8 chat, deleteItem, ignored;
        std::vector<MenuItem> items;
    };
    // The chat flag adds the invitation even when no row was hit, and the delete flag adds "Delete
    // Messages" even to a departed user. A direct peer gets "Voice Chat" and a plain "Disconnect";
    // a server user gets "Get Info", "Ignore" and "Disconnect..." with dots.
    const Case cases[] = {
        {"no row", nullptr, 0, 0, 0, {}},
        {"no row of a chat", nullptr, 1, 0, 0, {{8, "Invite Users To This Chat...", 0, 0}}},
        {"departed, with Delete Messages", gone, 0, 1, 0, {{0, "(Disconnected)", off, 0}, {11, "Delete Messages", 0, 0}}},
        {"a direct peer",
         peer,
         0,
         0,
         0,
         {{5, "Send Message...", 0, 0}, {12, "Voice Chat", 0, 0}, {7, "Copy Description", 0, 0}, {0, "", sep, 0},
          {10, "Disconnect", 0, 0}}},
        {"a server user",
         server,
         0,
         0,
         0,
         {{5, "Send Message...", 0, 0}, {6, "Get Info", 0, 0}, {7, "Copy Description", 0, 0}, {0, "", sep, 0},
          {9, "Ignore", dash, 0}, {10, "Disconnect...", 0, 0}}},
        {"an ignored user of a chat",
         server,
         1,
         1,
         1,
         {{5, "Send Message...", 0, 0}, {6, "Get Info", 0, 0}, {7, "Copy Description", 0, 0}, {0, "", sep, 0},
          {8, "Invite Users To This Chat...", 0, 0}, {0, "", sep, 0}, {9, "Ignore", checked, 0},
          {10, "Disconnect...", 0, 0}, {11, "Delete Messages", 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        v->chatMenu = c.chat;
        v->deleteItem = c.deleteItem;
        // The last two cases share one record, so the flag is set for each case and none depends
        // on the one before.
        if (c.user) c.user->ignored = c.ignored;
        // The function appends to the menu it is given, so each case starts with an empty one.
        SMenu* menu = UMenu::New(nullptr, nullptr, 0);
        UserListItemMenu(w->list, c.user, 0, menu, nullptr);
        const std::vector<MenuItem> got = Items(menu);
        ASSERT_EQ(got.size(), c.items.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].command, c.items[i].command) << i;
            EXPECT_EQ(got[i].text, c.items[i].text) << i;
            // Only these bits are compared. The mask does not name kMenuItemDisabled, so the
            // "(Disconnected)" item can match only if kMenuSeparatorFlags includes that bit.
            EXPECT_EQ(got[i].flags & (sep | checked | dash), c.items[i].flags) << i;
        }
        UMenu::Dispose(&menu);
    }
}

TEST_F(UserListsX11Test, TheTreeListsServersAndTheirUsers) {
    SServerUsers users = {};
    std::vector<SUserRecord*> listed;
    for (u32 i = 1; i <= 4; ++i) {
        SUserRecord* u = User(i, ("User " + std::to_string(i)).c_str(), "here");
        // The array takes over the reference it is handed, so one is added first; otherwise
        // DisposeServerUsers would drop the one that made still counts on.
        AddServerUser(&users, RetainUserRecord(u));
        listed.push_back(u);
    }
    SHierList* t = UHierListView::TreeOf(w->tree);
    const SHierNodeId first = AddServerNode(w->tree, &servers[0].head);
    const SHierNodeId second = AddServerNode(w->tree, &servers[1].head);
    // Adding a server that is already there returns its node, and the root, node 0, still has two
    // children.
    EXPECT_EQ(AddServerNode(w->tree, &servers[0].head), first);
    EXPECT_EQ(UHierList::GetChildCount(t, 0), 2u);
    EXPECT_EQ(GetConnectionOfNode(w->tree, second), servers[1].head.id);
    EXPECT_EQ(UHierList::GetIndents(t, nullptr, nullptr), 20);

    // The nodes are made from the array in its order, and each takes a reference of its own to its
    // user.
    ExpandServerNode(w->tree, &servers[0].head, &users);
    EXPECT_TRUE(IsServerNodeExpanded(w->tree, servers[0].head.id));
    ASSERT_EQ(UHierList::GetChildCount(t, first), 4u);
    for (u32 i = 0; i < 4; ++i) {
        const SHierNodeId node = UHierList::GetChild(t, first, i, nullptr);
        EXPECT_EQ(GetUserOfNode(w->tree, node), listed[i]);
        EXPECT_EQ(listed[i]->references, 3u);   // the test, the array, the node
    }
    SUserRecord* late = User(9, "Late");
    AddUserToServerNode(w->tree, servers[0].head.id, late);
    AddUserToServerNode(w->tree, servers[1].head.id, late);   // not expanded: nothing
    // One for the fixture and one for the first server's node. The second server is closed, so it
    // took none.
    EXPECT_EQ(late->references, 2u);
    EXPECT_TRUE(RemoveUserNode(w->tree, servers[0].head.id, late));
    EXPECT_EQ(late->references, 1u);
    EXPECT_FALSE(RemoveUserNode(w->tree, servers[0].head.id, late));

    // A tree menu: a server node's commands carry its connection id; a user node's are 13 to 17.
    SMenu* menu = UMenu::New(nullptr, nullptr, 0);
    // A server node's data is its connection id; for a user node, further down, it is the pointer
    // to the record.
    UserTreeItemMenu(w->tree, first, servers[0].head.id, menu, nullptr);
    EXPECT_EQ(UMenu::GetFlags(menu), 0x9u);
    ASSERT_GT(UMenu::GetItemCount(menu), 10u);
    for (const MenuItem& item : Items(menu)) {
        // Separators have command 0 and carry no connection id, so they are passed over.
        if (item.command) {
            EXPECT_EQ(item.value, servers[0].head.id) << item.text;
        }
    }
    UMenu::Dispose(&menu);
    menu = UMenu::New(nullptr, nullptr, 0);
    const SHierNodeId userNode = UHierList::GetChild(t, first, 1, nullptr);
    // Child 1 is listed[1]; the flag is set before the menu is built so that its "Ignore" item,
    // the fifth, comes out checked.
    listed[1]->ignored = 1;
    UserTreeItemMenu(w->tree, userNode, uptr(listed[1]), menu, nullptr);
    const std::vector<MenuItem> items = Items(menu);
    ASSERT_EQ(items.size(), 6u);
    const u32 commands[] = {13, 14, 15, 0, 16, 17};
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(items[i].command, commands[i]);
    EXPECT_EQ(items[4].flags & kMenuItemChecked, kMenuItemChecked);
    UMenu::Dispose(&menu);

    // Small icons collapse every server node, and its users go.
    SetUserTreeStyle(w->tree, 0, true);
    EXPECT_FALSE(IsServerNodeExpanded(w->tree, servers[0].head.id));
    EXPECT_EQ(UHierList::GetChildCount(t, first), 0u);
    EXPECT_EQ(listed[0]->references, 2u);
    // The nodes left with the style change but the array kept its users, so the server can be
    // opened again from it.
    ExpandServerNode(w->tree, &servers[0].head, &users);
    EXPECT_EQ(UHierList::GetChildCount(t, first), 4u);
    // Removing an open server node also removes the user nodes under it, and each count returns to
    // 2: the fixture's and the array's.
    EXPECT_TRUE(RemoveServerNode(w->tree, servers[0].head.id));
    EXPECT_EQ(listed[0]->references, 2u);
    EXPECT_EQ(FindServerNode(w->tree, servers[0].head.id), 0u);
    // Gives up the array's references; the fixture's last ones go in TearDown.
    DisposeServerUsers(&users);
}

TEST_F(UserListsX11Test, TheIconViewHoldsOneUser) {
    SUserRecord* a = User(1, "Ann", "reading");
    SUserRecord* b = User(2, "Ben");
    const SRect r = {8, 8, 280, 42};
    SView* icon = CreateUserIconView(w->window.root, &r, kViewOptVisible);
    // The class must be findable by its four-character code as well as by the function that
    // returns it.
    EXPECT_EQ(UView::GetClassByCode(FourCC("MyUs")), UserIconViewClass());
    SetUserIconViewUser(icon, a);
    EXPECT_EQ(a->references, 2u);
    // Showing another user gives up the reference to the one shown before, and disposing of the
    // view below gives up the last one it holds.
    SetUserIconViewUser(icon, b);
    EXPECT_EQ(a->references, 1u);
    EXPECT_EQ(GetUserIconViewUser(icon), b);
    RedrawUserIconViews(b);
    UView::DisposeView(&icon);
    EXPECT_EQ(b->references, 1u);
}

TEST_F(UserListsX11Test, TheServerPopUpFollowsLoginsAndDisconnects) {
    SMenu* menu = ServerMenu();
    // Before any server is added the menu has its two fixed items and the separator, so servers
    // start at index 3.
    ASSERT_EQ(UMenu::GetItemCount(menu), 3u);
    AddServerToUsersWindow(app.get(), &servers[0].head);
    AddServerToUsersWindow(app.get(), &servers[1].head);
    // A repeated login must add no second item: five are expected, not six.
    AddServerToUsersWindow(app.get(), &servers[0].head);
    const std::vector<MenuItem> items = Items(menu);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].text, "Show All Servers");
    EXPECT_EQ(items[1].text, "DCC Users");
    EXPECT_TRUE(UMenu::IsSeparator(menu, 2));
    EXPECT_EQ(items[3].text, "First Server");
    EXPECT_EQ(UMenu::GetItemTag(menu, 3), servers[0].head.id);
    EXPECT_EQ(UMenu::GetItemTag(menu, 4), servers[1].head.id);
    EXPECT_NE(FindServerNode(w->tree, servers[1].head.id), 0u);

    OpenUsersWindow(app.get());
    EXPECT_TRUE(UWindow::IsVisible(w->window.platformWindow));
    // The window opens on item 0, all servers, which shows the tree. Choosing a single server
    // shows the list in its place; the two are not visible together.
    EXPECT_EQ(UMenu::GetSelection(menu), 0);
    EXPECT_TRUE(w->tree->state & kViewVisible);
    EXPECT_FALSE(w->list->state & kViewVisible);

    ShowUsersOf(app.get(), nullptr, 4, false);   // the item's tag names the server
    EXPECT_EQ(w->shownConnection, servers[1].head.id);
    EXPECT_EQ(UMenu::GetSelection(menu), 4);
    EXPECT_TRUE(w->list->state & kViewVisible);
    EXPECT_TRUE(UsersWindowShows(app.get(), &servers[1].head));
    // The direct connections have no server, so shownConnection is 0 here just as for all servers;
    // only the menu's selection tells the two apart.
    ShowUsersOf(app.get(), nullptr, kUsersDccItem, false);
    EXPECT_EQ(w->shownConnection, 0u);
    EXPECT_EQ(UMenu::GetSelection(menu), 1);
    ShowUsersWindowFor(app.get(), servers[1].head.id);
    EXPECT_EQ(w->shownConnection, servers[1].head.id);

    // The removed server is the one being shown, so its item and node go and the window must fall
    // back to all servers and the tree, leaving no id of a connection that has gone.
    RemoveServerFromUsersWindow(app.get(), &servers[1].head);
    EXPECT_EQ(UMenu::GetItemCount(menu), 4u);
    EXPECT_EQ(FindServerNode(w->tree, servers[1].head.id), 0u);
    EXPECT_EQ(w->shownConnection, 0u);
    EXPECT_EQ(UMenu::GetSelection(menu), 0);
    EXPECT_TRUE(w->tree->state & kViewVisible);
    // The window is closed by being hidden: its record and platform window are still read after
    // the command.
    RunAppCommand(app.get(), 1201);
    EXPECT_FALSE(UWindow::IsVisible(w->window.platformWindow));
}

TEST_F(UserListsX11Test, CopyDescriptionGivesTheStatusTextAndIgnoreToggles) {
    SUserRecord* u = User(1, "Nina", "gone fishing \xE2\x9C\x93");
    AddUserToListView(w->list, u);
    SViewMessage m = {};
    // The sender tells the handler which list the command is for and word5 which row, here row 0.
    m.sender = uptr(w->list);
    m.word5 = 0;
    m.command = 7;
    HandleAppCommand(app.get(), &m);
    // Another process reads the clipboard, so the text has to pass through the X selection and
    // arrive as the same UTF-8 bytes, including the three that are not ASCII.
    Child paste("xclip -o -selection clipboard -target UTF8_STRING");
    ASSERT_TRUE(paste.Finish());
    EXPECT_EQ(paste.text, "gone fishing \xE2\x9C\x93");
    m.command = 9;
    HandleAppCommand(app.get(), &m);
    EXPECT_EQ(u->ignored, 1);
    HandleAppCommand(app.get(), &m);
    EXPECT_EQ(u->ignored, 0);
    m.word5 = 5;   // no such row: nothing
    HandleAppCommand(app.get(), &m);
    EXPECT_EQ(u->ignored, 0);
}

TEST_F(UserListsX11Test, OpeningAUserSendsSendMessage) {
    SUserRecord* u = User(1, "Olga");
    SUserRecord* gone = User(2, "Gone");
    gone->connection = nullptr;
    AddUserToListView(w->list, u);
    AddUserToListView(w->list, gone);
    // The recorder takes the place of the real handler, so the test sees the command the list
    // sends and nothing acts on it.
    UAppHooks::SetCommandHandler(&RecordCommand, nullptr);
    struct Case {
        u32 code, row;
        u8 doubleClick;
        bool opens;
    };
    // With the option off code 1 opens and 5 does not; with it on they change places. Code 7 opens
    // with the option on, and 3 does not open. Row 1 is the departed user and row 7 does not
    // exist, so neither sends anything.
    const Case cases[] = {{1, 0, 0, true}, {5, 0, 0, false}, {1, 0, 1, false}, {5, 0, 1, true},
                          {7, 0, 1, true}, {3, 0, 0, false}, {1, 1, 0, false}, {1, 7, 0, false}};
    for (const Case& c : cases) {
        // The trace is the code times ten plus the row: code 1 on row 7 shows as 17. It leaves out
        // the option, so two cases show as 10 and two as 50.
        SCOPED_TRACE(c.code * 10 + c.row);
        gCommands.clear();
        app->optionBytes[1] = c.doubleClick;
        SViewMessage m = {};
        m.sender = uptr(w->list);
        m.command = 1202;
        m.code = c.code;
        m.word5 = c.row;
        HandleUserListNotify(app.get(), &m);
        ASSERT_EQ(gCommands.size(), c.opens ? 1u : 0u);
        if (!c.opens) continue;
        EXPECT_EQ(gCommands[0].command, 5u);
        EXPECT_EQ(gCommands[0].sender, uptr(w->list));
        // The command names the same list and row as the report did, so its handler can find the
        // user again.
        EXPECT_EQ(gCommands[0].word5, c.row);
    }
}

// The users window's own handler behind the recorder: its list's reports reach it.
u32 RecordAndHandle(void* context, const SViewMessage* m) {
    // Recording comes first, so the list's report stays ahead of the command it leads to and is
    // entry 0. Only 1202 is passed on: a command 5 that comes of it is counted but not carried
    // out.
    gCommands.push_back(*m);
    if (m->command == 1202) HandleAppCommand(static_cast<SClientApp*>(context), m);
    return 1;
}

// Real clicks on the users window's rows: with "Lists Require Double-Click" off a click opens the
// user ("Send Message...", 5); with it on a click only selects and a double click opens; Return
// opens either way.
TEST_F(UserListsX11Test, ClicksOnRowsOpenAsTheOptionSays) {
    // The server's array owns these references, and TearDown disposes of it through the server
    // record.
    for (u32 i = 1; i <= 3; ++i) AddServerUser(&servers[0].users, RetainUserRecord(User(i, "Row", "here")));
    AddServerToUsersWindow(app.get(), &servers[0].head);
    ShowUsersOf(app.get(), &servers[0].head, 0, false);
    SPlatformWindow* pw = w->window.platformWindow;
    // The window has to be visible and have the keys before real clicks and key presses can reach
    // its list.
    UWindow::ShowHide(pw, kWindowShowRaised);
    FocusWindow(pw);
    Screenshot(pw, "users-window-clicks.png");
    UAppHooks::SetCommandHandler(&RecordAndHandle, app.get());
    auto opened = [&] {
        u32 n = 0;
        for (const SViewMessage& m : gCommands) n += m.command == 5;
        return n;
    };
    struct Case {
        u8 doubleClick;
        const char* input;
        u32 opens;
    };
    // The double click must open once, not once for each of its two presses.
    const Case cases[] = {{0, "click 1", 1}, {1, "click 1", 0}, {1, "click --repeat 2 --delay 100 1", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        app->optionBytes[1] = c.doubleClick;
        gCommands.clear();
        // This is y = 50 + 33 = 83 in the window, the second row, whose index is 1.
        Run("mousemove " + At(pw, 120, kListRowY + 33) + " " + c.input);
        // Where no opening is expected the first half is true at once, so the wait also needs a
        // recorded report; otherwise the check could run before the click had arrived.
        Until([&] { return opened() >= c.opens && !gCommands.empty(); });
        EXPECT_EQ(opened(), c.opens);
        ASSERT_FALSE(gCommands.empty()) << "the list reported the click";
        EXPECT_EQ(gCommands[0].command, 1202u);
        EXPECT_EQ(gCommands[0].word5, 1u) << "the row clicked";
        Run("mousemove " + At(pw, 280, 16));   // the pointer away, so the next click is another
        // The clock stands still in these tests, so it is moved on by hand; otherwise the next
        // click could count as the second of a double click.
        StoppedClock::now += 1000000;
    }
    gCommands.clear();
    // The option is still on from the last case, so this shows that Return opens without a double
    // click.
    Run("key Down");
    Run("key Return");
    Until([&] { return opened() == 1; });
    EXPECT_EQ(opened(), 1u) << "Return opens the selected user";
}

// A server keeps its list's position while another shows; choosing the one shown keeps it too.
TEST_F(UserListsX11Test, EachServerKeepsItsScrollPosition) {
    // Forty rows give the first server enough height to scroll to 330, while the second has a
    // single user and starts at 0.
    for (u32 i = 1; i <= 40; ++i) AddServerUser(&servers[0].users, RetainUserRecord(User(i, "Many")));
    AddServerUser(&servers[1].users, RetainUserRecord(User(50, "Few", "", &servers[1].head)));
    AddServerToUsersWindow(app.get(), &servers[0].head);
    AddServerToUsersWindow(app.get(), &servers[1].head);
    UWindow::ShowHide(w->window.platformWindow, kWindowShowRaised);
    ShowUsersOf(app.get(), &servers[0].head, 0, false);
    // Both servers are shown in the same list and pane, so a position survives only if it is put
    // away for each server before the rows are replaced.
    SScrollPane* pane = UScrollerView::PaneOf(w->list);
    UScrollPane::ScrollTo(pane, 0, 330);
    u32 x = 0, y = 0;
    UScrollPane::GetScrollPos(pane, &x, &y);
    ASSERT_EQ(y, 330u);
    ShowUsersOf(app.get(), nullptr, kUsersFirstServerItem, false);   // the pop-up's item of the one shown
    UScrollPane::GetScrollPos(pane, &x, &y);
    EXPECT_EQ(y, 330u);
    ShowUsersOf(app.get(), &servers[1].head, 0, false);
    UScrollPane::GetScrollPos(pane, &x, &y);
    EXPECT_EQ(y, 0u);
    ShowUsersOf(app.get(), &servers[0].head, 0, false);
    UScrollPane::GetScrollPos(pane, &x, &y);
    EXPECT_EQ(y, 330u) << "back where it was";
    EXPECT_EQ(UListModel::GetRowCount(List()), 40u);
}

TEST_F(UserListsX11Test, ScreenshotsOfTheRowStates) {
    UWindow::ShowHide(w->window.platformWindow, kWindowShowRaised);
    // The list is shown with no server chosen, and the rows are then put into it directly.
    ShowUsersOf(app.get(), nullptr, kUsersDccItem, false);
    const char* names[] = {"Alice", "Bartholomew", "Cy", "Dee", "Eve"};
    const char* statuses[] = {"at lunch", "", "writing the weekly notes", "", "away"};
    for (u32 i = 0; i < 5; ++i) {
        SUserRecord* u = User(i + 1, names[i], statuses[i]);
        // Each row shows another state: the second has no small icon number, the third has the
        // gradient and the fourth is departed. Some have no status text.
        u->miniIcon = u8(i == 1 ? 0 : i);
        u->flags = i == 2 ? UserFlag::Gradient : 0;
        if (i == 3) MarkUserDeparted(u, &servers[0].head.name, false);
        AddUserToListView(w->list, u);
    }
    UpdateUserCountLabel(w->list);
    // Row 1 is selected before the first picture, so the same selection can be compared with and
    // without the keys.
    UListModel::SelectOnlyRow(List(), 1);
    FocusWindow(w->window.platformWindow);
    Screenshot(w->window.platformWindow, "users-window-rows-active.png");
    // Another window takes the keys: the selected row keeps its colours inside a frame.
    const SPoint away = {900, 600};
    // The main window is moved aside before it is raised, so that it does not lie over the rows
    // being pictured.
    UWindow::MoveContentTo(MainPlatformWindow(), &away, 0, nullptr);
    UWindow::ShowHide(MainPlatformWindow(), kWindowShowRaised);
    FocusWindow(MainPlatformWindow());
    Screenshot(w->window.platformWindow, "users-window-rows-inactive.png");
    SetUserListViewStyle(w->list, 0, true);
    Screenshot(w->window.platformWindow, "users-window-rows-small.png");
    ShowUsersOf(app.get(), nullptr, kUsersAllServersItem, false);
}

}  // namespace
