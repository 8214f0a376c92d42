/*
 * Presents the users of one server, every server as a tree, or the peers of direct connections, in
 * one window with a server pop-up. ShowUsersOf does the switching: it keeps the pop-up's
 * selection, the visible pane, the list's rows and shownConnection in step. User events come in
 * through the UserViewHooks functions, which compare shownConnection with the event's connection
 * to decide whether the list is touched, while the tree is updated by connection id. Commands,
 * start-up steps and login and teardown steps reach the code through AppTables. The window is
 * looked up again with UsersWindowOf on each entry, so nothing here keeps a pointer to it between
 * calls.
 */
#include "client/core/UsersWindow.h"

#include <cstddef>

#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "client/core/MainWindow.h"
#include "client/core/MessagesWindow.h"
#include "client/core/UserEvents.h"
#include "client/core/UserLists.h"
#include "client/core/Users.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "platform/UAppHooks.h"
#include "platform/USound.h"
#include "platform/UWindow.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UListModel.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/UContainerView.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UPopupMenuButtonView.h"

namespace {

constexpr u32 kTag = ModuleTag("UWN");
constexpr u32 kLayout = FourCC("usrl");
constexpr SViewBinding kBindings[] = {
    {FourCC("svrm"), offsetof(SUsersWindow, serverMenu)},
    {FourCC("kwnt"), offsetof(SUsersWindow, countLabel)},
    {FourCC("list"), offsetof(SUsersWindow, listHolder)},
    {FourCC("box!"), offsetof(SUsersWindow, frame)},
};
constexpr u32 kListCommand = 1202;
constexpr u32 kTreeCommand = 1204;
constexpr u32 kOpenFromList = 5;      // the row menus' "Send Message..."
constexpr u32 kOpenFromTree = 13;
// The frame is the group box around them.
constexpr u32 kPaneFlags = kPaneVBar | kPaneHBar | kPaneNoFrame;
constexpr u32 kTreeFlags = HierFlag::Single | HierFlag::PushButton | HierFlag::ReportDouble;
constexpr u16 kZoomMinimum = 150;

// The cast holds only while the layout's "svrm" view is a pop-up menu button. CreateUsersWindow
// has checked that the view exists.
SMenu* ServerMenuOf(SUsersWindow* w) { return reinterpret_cast<SPopupMenuButtonView*>(w->serverMenu)->menu; }

SScrollPane* ListPane(SUsersWindow* w) { return UScrollerView::PaneOf(w->list); }

bool IsShownView(const SView* view) { return (view->state & kViewVisible) != 0; }

void AppendText(SMenu* menu, const char* text) {
    // SPString keeps its length in one byte, hence the cap of 255. No tag is set on these items,
    // unlike the server items, which carry a connection id.
    SPString t;
    UString::FromCString(&t, text, 255);
    UMenu::AppendItem(menu, 0, &t, 0, 0, 0);
}

void SelectItem(SUsersWindow* w, u32 index) {
    UMenu::SetSelection(ServerMenuOf(w), index);
    // The selection lives in the menu, not in the button view, so the button is marked for
    // redrawing here as well.
    UView::InvalidateRect(w->serverMenu, &w->serverMenu->bounds);
}

// The tree or the list shows, and takes the keyboard focus of the window.
void ShowTree(SUsersWindow* w, bool tree) {
    // Both views were made with the holder's rectangle, so one is hidden before the other is shown
    // and they are not visible on top of each other.
    UView::SetVisible(tree ? w->list : w->tree, false);
    UView::SetVisible(tree ? w->tree : w->list, true);
    UContainerView::SetFocusChild(reinterpret_cast<SContainerView*>(w->window.root), tree ? w->tree : w->list);
}

void ShowBannerIfActive(SUsersWindow* w) {
    // In the background the banner is left alone. UsersWindowActivated puts up the right one when
    // the window comes forward, so a switch made meanwhile is caught up then.
    if (UWindow::GetState(w->window.platformWindow) == kWindowActive)
        ShowServerIcon(w->app, FindConnection(w->app, w->shownConnection));
}

// The shown server keeps its list's position while another shows.
void SaveScrollPosition(SUsersWindow* w) {
    // Must run before the list is cleared or refilled and before shownConnection changes, because
    // it reads both. Only the vertical position is kept; x is read and dropped.
    SServerUsers* users = ServerUsersOf(FindConnection(w->app, w->shownConnection));
    if (!users) return;
    u32 x = 0;
    UScrollPane::GetScrollPos(ListPane(w), &x, &users->listScrollTop);
}

bool AnyDirectConnection(SClientApp* app) {
    // Tests the kind alone. A direct connection without a peer record counts here, although
    // ShowUsersOf gives it no row.
    for (auto* c = static_cast<SConnRecord*>(app->connections.head); c; c = c->next)
        if (c->kind == ConnectionKind::Direct) return true;
    return false;
}

void OpenUser(SClientApp*, const SViewMessage* m, u32 command) {
    SUserRecord* user = UserOfMessage(m);
    if (!user) return;
    // A user who no longer has a connection can't be written to, so the command ends in a beep.
    if (!user->connection) {
        USound::Beep();
        return;
    }
    // The message is copied because it is const and only its command changes. The receiver gets
    // the same sender and row and can find the same user from them.
    SViewMessage open = *m;
    open.command = command;
    UAppHooks::ForwardCommand(&open);
}

bool IsOpeningCode(SClientApp* app, u32 code) {
    // Exactly one of the two codes opens for a given setting. With the option off, code 1 opens
    // and a following code 5 is ignored, so a double-click doesn't open the user twice.
    const bool doubleClick = IsAppOptionOn(app, AppOption::ListsNeedDoubleClick);
    return (code == 1 && !doubleClick) || (code == 5 && doubleClick);
}

void ZoomUsersWindow(void* refcon, const SInputEvent*) {
    auto* w = static_cast<SUsersWindow*>(refcon);
    if (!UView::IsWindowRecord(w, sizeof(SUsersWindow))) return;
    // Fits to whichever of the two panes is visible, and to no less than 150 in either direction.
    UView::FitWindowToScroller(&w->window, IsShownView(w->tree) ? w->tree : w->list, kZoomMinimum, kZoomMinimum);
}

void UsersWindowActivated(void* refcon, u32 state) {
    auto* w = static_cast<SUsersWindow*>(refcon);
    UView::HandleWindowActivated(&w->window);
    if (UView::IsWindowRecord(w, sizeof(SUsersWindow)) && state == kWindowActive)
        ShowServerIcon(w->app, FindConnection(w->app, w->shownConnection));
}

// ---- commands

void OpenUsersCommand(SClientApp* app, const SViewMessage*) { OpenUsersWindow(app); }

void HideUsersCommand(SClientApp* app, const SViewMessage*) {
    // The window is hidden, not disposed, so its rows, its pop-up choice and shownConnection are
    // still there when it opens again.
    if (SUsersWindow* w = UsersWindowOf(app)) UWindow::ShowHide(w->window.platformWindow, 0);
}

void ListNotifyCommand(SClientApp* app, const SViewMessage* m) { HandleUserListNotify(app, m); }
void TreeNotifyCommand(SClientApp* app, const SViewMessage* m) { HandleUserTreeNotify(app, m); }

void ServerMenuCommand(SClientApp* app, const SViewMessage* m) {
    SUsersWindow* w = UsersWindowOf(app);
    // Only this window's own pop-up counts. Its word5 is the chosen item's index, which
    // ShowUsersOf resolves because no connection is passed.
    if (!w || m->sender != uptr(w->serverMenu)) return;
    ShowUsersOf(app, nullptr, m->word5, false);
}

void ShowUsersForCommand(SClientApp* app, const SViewMessage* m) { ShowUsersWindowFor(app, m->itemValue); }

// ---- what the user events ask of the window

void ListArrived(SClientApp* app, SConnRecord* connection, bool open) {
    SUsersWindow* w = UsersWindowOf(app);
    if (!w) return;
    // An expanded node is built again from the new users. A collapsed one can wait, since
    // HandleUserTreeNotify passes the current users when it is expanded.
    if (IsServerNodeExpanded(w->tree, connection->id))
        ExpandServerNode(w->tree, connection, ServerUsersOf(connection));
    // A request to open wins and raises the window. Otherwise the shown server is refilled in
    // place, and another server takes over only if automatic switching allows it.
    if (open) ShowUsersWindowFor(app, connection->id);
    else if (w->shownConnection == connection->id) RefillUsersWindow(app, connection);
    else AutoSwitchUsersWindow(app, connection, false);
}

void UserJoined(SClientApp* app, SConnRecord* connection, SUserRecord* user) {
    SUsersWindow* w = UsersWindowOf(app);
    if (!w) return;
    // The row has to be in the list before AutoSwitchUsersWindow runs: for a server already shown
    // that call only scrolls to the end, which brings the new row into view. For another server it
    // fills the whole list instead.
    if (w->shownConnection == connection->id) {
        AddUserToListView(w->list, user);
        UpdateUserCountLabel(w->list);
    }
    AddUserToServerNode(w->tree, connection->id, user);
    AutoSwitchUsersWindow(app, connection, true);
}

void UserChanged(SClientApp* app, SConnRecord* connection, SUserRecord* user, bool remeasure) {
    if (SUsersWindow* w = UsersWindowOf(app)) {
        // Without a connection the users window is skipped, as its list and tree are matched by
        // connection id. The messages window's list and the icon views need only the user and are
        // refreshed either way.
        if (connection && w->shownConnection == connection->id) RefreshUserInListView(w->list, user, remeasure);
        if (connection) RefreshUserNode(w->tree, connection->id, user, remeasure);
    }
    if (SPrivateMessagesWindow* m = MessagesWindowOf(app)) RefreshUserInListView(m->list, user, remeasure);
    RedrawUserIconViews(user);
}

void DepartedPurged(SClientApp* app, SConnRecord* connection) {
    SUsersWindow* w = UsersWindowOf(app);
    if (!w) return;
    // The list holds one server at a time, the tree holds them all, so the tree is cleaned even
    // when another server is in the list.
    if (w->shownConnection == connection->id) RemoveDepartedUsersFromListView(w->list);
    RemoveDepartedUsersFromServerNode(w->tree, connection->id);
}

void ConversationsFollow(SClientApp* app, SConnRecord* connection, SUserRecord* user, bool departed) {
    if (departed && connection) DisableSendToUser(connection, user->userId);
    SPrivateMessagesWindow* m = MessagesWindowOf(app);
    // The title belongs to the selected conversation, so a change to a user who is not selected
    // leaves it as it is.
    if (m && UListModel::GetFirstSelectedItem(UListView::ListOf(m->list)) == user) UpdateConversationTitle(m, user);
}

void MakeUsersWindow(SClientApp* app) {
    // The hooks are installed only after the window has been built. If building throws, they are
    // not set by this step.
    CreateUsersWindow(app);
    UserViewHooks() = {&ListArrived, &UserJoined, &UserChanged, &DepartedPurged, &ConversationsFollow};
}

// 7 and 15, and likewise 9 and 16, share one function, which finds its user from the message and
// so needn't know which number was sent.
constexpr SCommandEntry kCommands[] = {
    {7, &CopyUserName},
    {9, &ToggleUserIgnored},
    {15, &CopyUserName},
    {16, &ToggleUserIgnored},
    {1200, &OpenUsersCommand},
    {1201, &HideUsersCommand},
    {1202, &ListNotifyCommand},
    {1203, &ServerMenuCommand},
    {1204, &TreeNotifyCommand},
    {1205, &ShowUsersForCommand},
};

// The users window is the fourth of the windows made hidden; the fonts follow the settings.
constexpr SStartupStep kSteps[] = {
    {ConstructionStep(7) + 4, &MakeUsersWindow},
    {ConstructionStep(9) + 4, &ApplyUserListStyle},
};

// A server joins the window at its login and leaves it when it is torn down.
void AddServerStep(SClientApp* app, SServerConn* server, u8) { AddServerToUsersWindow(app, &server->head); }
void RemoveServerStep(SClientApp* app, SServerConn* server, u8) { RemoveServerFromUsersWindow(app, &server->head); }
constexpr SLoginStep kServerLoginSteps[] = {{LoginStep::UsersWindow, &AddServerStep}};
constexpr STeardownStep kServerTeardownSteps[] = {{TeardownStep::UsersWindow, &RemoveServerStep}};

}  // namespace

SUsersWindow* CreateUsersWindow(SClientApp* app) {
    SWindow* window = UView::NewWindowFromResource(sizeof(SUsersWindow), kLayout, kBindings,
                                                   sizeof kBindings / sizeof kBindings[0], 0, nullptr);
    // Until the guard is dismissed, any throw disposes the half-built window. The application's
    // usersWindow is set only after that, so it doesn't point to an incomplete one.
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    auto* w = reinterpret_cast<SUsersWindow*>(window);
    w->app = app;
    SView* holder = w->listHolder;
    if (!holder || !w->serverMenu || !w->countLabel) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    // The holder only lends its parent, rectangle and anchors. The list is created visible and the
    // tree is not, which agrees with the focus given to the list below.
    w->list = CreateUserListView(holder->parent, &holder->bounds, kViewOptVisible | holder->anchors, kListCommand,
                                 kPaneFlags, 0);
    // The list carries the label with it, so UpdateUserCountLabel needs only the list.
    UserListOf(w->list)->countLabel = w->countLabel;
    w->tree = CreateUserTreeView(app, holder->parent, &holder->bounds, holder->anchors, kTreeCommand, kPaneFlags,
                                 kTreeFlags);
    SMenu* menu = ServerMenuOf(w);
    // The order fixes the indices the header's constants name: "Show All Servers" is 0, "DCC
    // Users" 1 and the separator 2, so the first server gets 3. Inserting an item here would move
    // them all.
    AppendText(menu, "Show All Servers");
    AppendText(menu, "DCC Users");
    UMenu::AppendSeparator(menu);
    UContainerView::SetFocusChild(reinterpret_cast<SContainerView*>(window->root), w->list);
    UWindow::SetZoomBoxHandler(window->platformWindow, &ZoomUsersWindow);
    UWindow::SetActivateHandler(window->platformWindow, &UsersWindowActivated);
    dispose.Dismiss();
    app->usersWindow = window;
    return w;
}

SUsersWindow* UsersWindowOf(SClientApp* app) {
    SWindow* w = app ? app->usersWindow : nullptr;
    return UView::IsWindowRecord(w, sizeof(SUsersWindow)) ? reinterpret_cast<SUsersWindow*>(w) : nullptr;
}

bool UsersWindowShows(SClientApp* app, const SConnRecord* connection) {
    SUsersWindow* w = UsersWindowOf(app);
    return w && connection && w->shownConnection == connection->id;
}

bool UsersWindowShowsPeers(SClientApp* app) {
    SUsersWindow* w = UsersWindowOf(app);
    // shownConnection is 0 both for the tree and for the direct peers, so the pop-up's selection
    // has to tell them apart.
    return w && !w->shownConnection && UMenu::GetSelection(ServerMenuOf(w)) == i32(kUsersDccItem);
}

void RefillUsersWindow(SClientApp* app, SConnRecord* connection) {
    SUsersWindow* w = UsersWindowOf(app);
    if (!w || !connection || w->shownConnection != connection->id) return;
    u32 x = 0, y = 0;
    // Both positions are read before the rows are replaced and put back afterwards.
    UScrollPane::GetScrollPos(ListPane(w), &x, &y);
    FillUserListView(w->list, ServerUsersOf(connection));
    UScrollPane::ScrollTo(ListPane(w), x, y);
}

void OpenUsersWindow(SClientApp* app) {
    SUsersWindow* w = UsersWindowOf(app);
    if (!w) w = CreateUsersWindow(app);
    const i32 selected = UMenu::GetSelection(ServerMenuOf(w));
    // No first child under the root means that the tree has no server node.
    const bool noServer = UHierList::GetChild(UHierListView::TreeOf(w->tree), 0, 0, nullptr) == 0;
    // This case comes first and overrides an earlier choice of all servers: with item 0 selected,
    // no server and one direct connection, the window changes to item 1. Any other choice already
    // made is kept, and a negative selection, meaning none yet, becomes the tree.
    if (noServer && selected != i32(kUsersDccItem) && AnyDirectConnection(app))
        ShowUsersOf(app, nullptr, kUsersDccItem, false);
    else if (selected < 0)
        ShowUsersOf(app, nullptr, kUsersAllServersItem, false);
    UWindow::ShowHide(w->window.platformWindow, kWindowShowRaised);
}

void ShowUsersOf(SClientApp* app, SConnRecord* connection, u32 index, bool scrollToEnd) {
    SUsersWindow* w = UsersWindowOf(app);
    if (!w) return;
    SMenu* menu = ServerMenuOf(w);
    // Comes before every branch below, as each of them may empty or refill the list. The index
    // matters only when no connection is passed.
    SaveScrollPosition(w);
    if (!connection) {
        if (index == kUsersAllServersItem) {
            SelectItem(w, kUsersAllServersItem);
            ShowTree(w, true);
            ClearUserListView(w->list);
            w->shownConnection = 0;
            ShowBannerIfActive(w);
            return;
        }
        if (index == kUsersDccItem) {
            SelectItem(w, kUsersDccItem);
            ClearUserListView(w->list);
            w->shownConnection = 0;
            // Only direct connections that have a peer give a row. The count is updated once,
            // after the last one is added.
            for (auto* c = static_cast<SConnRecord*>(app->connections.head); c; c = c->next)
                if (SUserRecord* peer = c->kind == ConnectionKind::Direct ? DirectPeerOf(c) : nullptr)
                    AddUserToListView(w->list, peer);
            UpdateUserCountLabel(w->list);
            ShowTree(w, false);
            ShowBannerIfActive(w);
            return;
        }
        // From here the index should be a server's item, whose tag is its connection id. An index
        // out of range or a tag that matches no connection leaves the display unchanged.
        if (!UMenu::IsValidIndex(menu, index)) return;
        connection = FindConnection(app, UMenu::GetItemTag(menu, index));
        if (!connection) return;
    }
    // A connection without a pop-up item is not shown, so the selection can always name what the
    // list holds.
    const u32 item = UMenu::FindItemByTag(menu, connection->id);
    if (item == kNoRow) return;
    // The server already shown is not filled again, which leaves its rows, selection and position
    // alone.
    if (w->shownConnection == connection->id) {
        if (scrollToEnd) UScrollPane::ScrollToBottom(ListPane(w));
        ShowBannerIfActive(w);
        return;
    }
    const SServerUsers* users = ServerUsersOf(connection);
    FillUserListView(w->list, users);
    // Returns to where the server's list was left: if it stood at 240 when another server was
    // chosen, SaveScrollPosition stored 240 and it is restored here. Without user data there is no
    // stored position, and the list goes to its end.
    if (scrollToEnd || !users) UScrollPane::ScrollToBottom(ListPane(w));
    else UScrollPane::ScrollTo(ListPane(w), 0, users->listScrollTop);
    SelectItem(w, item);
    ShowTree(w, false);
    // Set before the banner is updated, because ShowBannerIfActive looks up the server by this id.
    w->shownConnection = connection->id;
    ShowBannerIfActive(w);
}

void ShowUsersWindowFor(SClientApp* app, u32 connectionId) {
    SConnRecord* connection = FindConnection(app, connectionId);
    // An unknown id or a direct connection does nothing at all: the window is neither created nor
    // raised.
    if (!connection || connection->kind != ConnectionKind::Server) return;
    SUsersWindow* w = UsersWindowOf(app);
    if (!w) w = CreateUsersWindow(app);
    ShowUsersOf(app, connection, 0, false);
    UWindow::ShowHide(w->window.platformWindow, kWindowShowRaised);
}

void HandleUserListNotify(SClientApp* app, const SViewMessage* message) {
    // Code 7 opens the user whatever the double-click option says. Codes that don't open are
    // dropped here.
    if (!message || (!IsOpeningCode(app, message->code) && message->code != 7)) return;
    OpenUser(app, message, kOpenFromList);
}

void HandleUserTreeNotify(SClientApp* app, const SViewMessage* message) {
    SUsersWindow* w = UsersWindowOf(app);
    if (!w || !message || message->sender != uptr(w->tree)) return;
    const SHierNodeId node = message->word5;
    // A nonzero id marks a server's node; for a user's row it is 0 and the code below takes over.
    if (const u32 id = GetConnectionOfNode(w->tree, node)) {
        SConnRecord* connection = FindConnection(app, id);
        // Read once, before anything changes, because code 1 toggles: on an expanded node expand
        // is false and collapse true. Codes 8 and 9 ask for one direction regardless of the
        // present state.
        const bool expanded = IsServerNodeExpanded(w->tree, id);
        const bool expand = message->code == 8 || (message->code == 1 && !expanded);
        const bool collapse = message->code == 9 || (message->code == 1 && expanded);
        // Expanding needs the connection for its users, while collapsing works from the id even
        // when the connection can't be found.
        if (expand && connection) ExpandServerNode(w->tree, connection, ServerUsersOf(connection));
        else if (collapse) CollapseServerNode(w->tree, id);
        return;
    }
    if (IsOpeningCode(app, message->code)) OpenUser(app, message, kOpenFromTree);
}

void AddServerToUsersWindow(SClientApp* app, SConnRecord* connection) {
    SUsersWindow* w = UsersWindowOf(app);
    if (!w || !connection) return;
    SMenu* menu = ServerMenuOf(w);
    // A second call for the same server adds no second item. The tag is what ShowUsersOf and
    // RemoveServerFromUsersWindow later search for, since an index changes when an earlier item is
    // removed.
    if (UMenu::FindItemByTag(menu, connection->id) == kNoRow) {
        const u32 item = UMenu::AppendItem(menu, 0, &connection->name, 0, 0, 0);
        UMenu::SetItemTag(menu, item, connection->id);
    }
    AddServerNode(w->tree, connection);
}

void RemoveServerFromUsersWindow(SClientApp* app, SConnRecord* connection) {
    if (!connection) return;
    // Done before the window is looked up, so the users are released even when there is no window.
    if (SServerUsers* users = ServerUsersOf(connection)) ReleaseServerUsers(users, &connection->name);
    SUsersWindow* w = UsersWindowOf(app);
    if (!w) return;
    // Remembered because shownConnection is zeroed below. It has to be 0 before the final
    // ShowUsersOf, whose SaveScrollPosition would otherwise look up the departing server.
    const bool shown = w->shownConnection == connection->id;
    if (shown) {
        ClearUserListView(w->list);
        w->shownConnection = 0;
    }
    SMenu* menu = ServerMenuOf(w);
    const u32 item = UMenu::FindItemByTag(menu, connection->id);
    if (item != kNoRow) UMenu::RemoveItem(menu, item);
    RemoveServerNode(w->tree, connection->id);
    if (shown) ShowUsersOf(app, nullptr, kUsersAllServersItem, false);
}

void AutoSwitchUsersWindow(SClientApp* app, SConnRecord* connection, bool scrollToEnd) {
    SUsersWindow* w = UsersWindowOf(app);
    if (!w || !connection || !IsAppOptionOn(app, AppOption::AutoSwitchUserList)) return;
    // A hidden window keeps what it shows; switching is for a user who is looking at it.
    if (!UWindow::IsVisible(w->window.platformWindow) || !(IsShownView(w->list) || IsShownView(w->tree))) return;
    // An open row menu belongs to a row of the present list, and switching would replace the rows
    // beneath it.
    if (UListModel::IsPopupMenuOpen(UListView::ListOf(w->list))) return;
    ShowUsersOf(app, connection, 0, scrollToEnd);
}

void ApplyUserListStyle(SClientApp* app) {
    // One copy of the font and one reading of the option serve all the lists, so they can't
    // differ. Windows that don't exist are skipped.
    const SFontDesc font = app->userListFont;
    const bool small = IsAppOptionOn(app, AppOption::SmallUserIcons);
    if (SUsersWindow* w = UsersWindowOf(app)) {
        SetUserListViewStyle(w->list, font, small);
        SetUserTreeStyle(w->tree, font, small);
    }
    if (SPrivateMessagesWindow* m = MessagesWindowOf(app)) SetUserListViewStyle(m->list, font, small);
    AppTables::Services().ApplyChatUserListStyle(app, font, small);
}

void CopyUserName(SClientApp*, const SViewMessage* message) {
    // The status text, as "Copy Description" says.
    if (SUserRecord* user = UserOfMessage(message)) UWindow::SetClipboardText(user->status.text, user->status.len);
}

void ToggleUserIgnored(SClientApp*, const SViewMessage* message) {
    // Any nonzero value counts as ignored and goes back to 0.
    if (SUserRecord* user = UserOfMessage(message)) user->ignored = user->ignored ? 0 : 1;
}

void AddUsersWindowCommands() {
    AppTables::Add(kCommands);
    AppTables::Add(kSteps);
    AppTables::Add(kServerLoginSteps);
    AppTables::Add(kServerTeardownSteps);
}
