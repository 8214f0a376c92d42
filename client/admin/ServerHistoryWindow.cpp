/*
 * Opens, fills and closes a sortable list window of server events, one per connection. The join
 * command raises an open window or sends request 180; reply 181 then builds the window, loads its
 * rows and stores it in server->historyWindow, and event 183 adds to that list while the pointer
 * is set. The window holds a connection id, not a pointer, so its commands look the connection up
 * again. The saved place and columns live in SClientApp and are shared by the windows of all
 * connections.
 */
#include "client/admin/ServerHistoryWindow.h"

#include "client/admin/AdminServers.h"
#include "client/admin/ServerHistoryRecords.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/ClientListRows.h"
#include "client/core/Connections.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/URandom.h"
#include "core/UString.h"
#include "platform/UWindow.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UColumnHeader.h"
#include "ui/models/UListModel.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/UContainerView.h"
#include "ui/view/classes/UColumnListView.h"

namespace {

constexpr u32 kJoin = 1750, kLeave = 1751, kSaveLayout = 1752;
constexpr u32 kJoinRequest = 180, kLeaveRequest = 182;
constexpr u32 kListOptions = 0x10c, kPaneFlags = 0x83, kListFlags = 0x205;
constexpr u32 kPlacementDefault = 0x10000000;
constexpr SFontDesc kRowFont = 0;

// The cast holds because SWindow is the first member of SServerHistoryWindow; a null pointer stays
// null, which HandleServerHistoryAdded tests for.
SServerHistoryWindow* HistoryWindowOf(SServerConn* server) {
    return reinterpret_cast<SServerHistoryWindow*>(server->historyWindow);
}
SListModel* ListOf(SServerHistoryWindow* w) { return UListView::ListOf(w->list); }
SColumnHeader* HeaderOf(SServerHistoryWindow* w) { return UColumnListView::HeaderOf(w->list); }

// The view is the column list that was handed to SetDrawRowCallback, and its column edges place
// the cells. The order of the cells array must match the columns from GetHistoryColumns, since
// both go by the same index.
void DrawHistoryRow(void* view, void* item, u32, u32 state, SImagePort* port, const SRect* rect, const SRect*) {
    const SListRow row = BeginListRow(port, rect, state, GetColumnEdges(view), kRowFont);
    const auto* h = static_cast<const SHistoryRow*>(item);
    if (!h) return;
    const STextField* cells[kHistoryColumnCount] = {&h->dateText, &h->eventName, &h->userName,
                                                     &h->userLogin, &h->objectName, &h->errorText};
    for (u32 c = 0; c < kHistoryColumnCount; ++c) DrawRowText(row, c, cells[c]->text, cells[c]->length, 0);
}

// A click on a title re-sorts every row by that column.
void HeaderSorted(void* context, SViewMessage*) {
    auto* w = static_cast<SServerHistoryWindow*>(context);
    SortHistoryList(ListOf(w), HeaderOf(w));
    // Sorting can move any row, so the whole list is repainted rather than single rows.
    UView::InvalidateRect(w->list, &w->list->bounds);
}

void BuildWindowMenu(void*, SMenu* menu) {
    static const u8 kSave[] = "Save Window Location/Size";
    // sizeof counts the closing zero byte, so one is taken off.
    UMenu::AppendItemText(menu, kSaveLayout, kSave, sizeof kSave - 1, 0, 0, 0);
}

// The zoom box fits the content to the list's: its content width + 15, its height + its top + 34.
void ZoomToList(void* refcon, const SInputEvent*) {
    auto* w = static_cast<SServerHistoryWindow*>(refcon);
    SScrollPane* pane = reinterpret_cast<SScrollerViewHead*>(w->list)->pane;
    u32 width = 0, height = 0;
    UScrollPane::GetContentSize(pane, &width, &height);
    const i32 wide = i32(width) + 15, tall = i32(height) + w->list->bounds.top + 34;
    // The floor of 150 by 70 repeats the size limits set when the window is made. With the list at
    // top 0, content of 600 by 300 gives 615 by 334; content of 100 by 20 gives 115 by 54 and is
    // raised to 150 by 70.
    UView::SetWindowSize(&w->window, wide < 150 ? 150 : wide, tall < 70 ? 70 : tall, 0, nullptr);
}

// Clears the connection's pointer before disposing, so code that runs meanwhile finds no window.
// It sends nothing: the leave request goes out from the leave command, not from teardown.
void CloseHistoryWindow(SServerConn* server) {
    SWindow* w = server->historyWindow;
    server->historyWindow = nullptr;
    UView::DisposeWindow(&w);
}

void SaveLayout(SClientApp* app, SServerHistoryWindow* w) {
    UWindow::GetContentRect(w->window.platformWindow, &app->historyWindowPlace, nullptr, nullptr);
    UColumnHeader::SaveLayout(HeaderOf(w), app->historyColumns, sizeof app->historyColumns);
    // The values are only stored in memory here; this flag marks the settings as changed.
    app->settingsChanged = 1;
}

void HistoryWindowCommand(void* context, SViewMessage* message) {
    auto* w = static_cast<SServerHistoryWindow*>(context);
    SServerConn* server = FindServer(&gClientApp, w->connectionId);
    switch (message->command) {
    case kLeave:
        // The connection may be gone, or may hold another window, by the time the command arrives.
        // Only its registered window sends the leave request and clears the pointer; otherwise the
        // window is just disposed.
        if (server && server->historyWindow == &w->window) {
            SendToServer(server, kLeaveRequest, nullptr, 0);
            CloseHistoryWindow(server);
        } else {
            SWindow* window = &w->window;
            UView::DisposeWindow(&window);
        }
        break;
    case kSaveLayout: SaveLayout(&gClientApp, w); break;
    default: break;
    }
}

void JoinCommand(SClientApp* app, const SViewMessage* m) { JoinServerHistory(app, u32(m->itemValue)); }
void CloseAtTeardown(SClientApp*, SServerConn* server, u8) { CloseHistoryWindow(server); }

constexpr SCommandEntry kCommands[] = {{kJoin, &JoinCommand}};
constexpr SReplyHandler kReplies[] = {{181, &ShowServerHistory}};
constexpr SEventHandler kEvents[] = {{183, &HandleServerHistoryAdded}};
constexpr STeardownStep kTeardown[] = {{AdminTeardown::History, &CloseAtTeardown}};

}  // namespace

SServerHistoryWindow* CreateServerHistoryWindow(const SRect* saved, const SPString* title) {
    // A saved rectangle counts only if its bottom is not 0; otherwise the default size is used and
    // the style gets the default placement flag.
    const bool placed = saved && saved->bottom != 0;
    const SRect content = placed ? *saved : SRect{0, 0, kHistoryDefaultWidth, kHistoryDefaultHeight};
    SWindow* window = UView::NewWindow(sizeof(SServerHistoryWindow), &content,
                                       kHistoryStyle | (placed ? 0 : kPlacementDefault), 0, title);
    // Until Dismiss, an exception in the setup below disposes the half-built window.
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    auto* w = reinterpret_cast<SServerHistoryWindow*>(window);
    SPlatformWindow* pw = window->platformWindow;
    UWindow::SetSizeLimits(pw, 150, 70, 32767, 32767);
    UWindow::SetBuildMenuHandler(pw, &BuildWindowMenu);
    UWindow::SetZoomBoxHandler(pw, &ZoomToList);
    // The views use coordinates that start at 0 inside the content: a saved rectangle from 100, 80
    // to 700, 474 gives an area of 600 by 394.
    const SRect area = {0, 0, content.right - content.left, content.bottom - content.top};
    SContainerView* root = UContainerView::New(nullptr, &area, kViewOptVisible);
    UView::SetWindowRootView(window, &root->header, true);
    w->list = UView::NewColumnListView(0, &root->header, &area, kListOptions, 0, kPaneFlags, kListFlags,
                                       GetHistoryColumns(), kHistoryColumnCount);
    SListModel* list = ListOf(w);
    UListModel::SetRowHeight(list, kHistoryRowHeight);
    UListModel::SetDrawRowCallback(list, &DrawHistoryRow, w->list);
    UListModel::SetDisposeItemCallback(list, &FreeHistoryListItem, nullptr);
    UColumnHeader::SetNotifyCallback(HeaderOf(w), &HeaderSorted, w);
    UContainerView::SetFocusChild(root, w->list);
    // The close box thus takes the same path as the leave command. The caller still has to set
    // connectionId and the message handler, as ShowServerHistory does.
    window->closeCommand = kLeave;
    dispose.Dismiss();
    return w;
}

// No window appears here; ShowServerHistory makes it when the reply arrives. Asking twice before
// that sends two requests, and the second reply finds the window open and is dropped.
void JoinServerHistory(SClientApp* app, u32 connectionId) {
    SServerConn* server = FindServer(app, connectionId);
    if (!server) return;
    if (server->historyWindow) UWindow::ShowHide(server->historyWindow->platformWindow, kWindowShowRaised);
    else SendToServer(server, kJoinRequest, nullptr, 0);
}

void ShowServerHistory(SClientApp* app, SServerConn* server, u32, const u8* data, u32 length) {
    if (server->historyWindow) return;
    if (!data || length < kHistoryJoinHead) UError::ThrowAt(ErrCode::Corrupt, ModuleTag("SHW"), __LINE__);
    SPString title = UString::Literal(URandom::GetUInt32() % 30 == 0 ? "Oculane\xe2\x84\xa2 @ " : "Server History @ ");
    UString::Append(&title, &server->serverName);
    SServerHistoryWindow* w = CreateServerHistoryWindow(&app->historyWindowPlace, &title);
    SWindow* window = &w->window;
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    w->connectionId = server->head.id;
    SColumnHeader* header = HeaderOf(w);
    // The saved columns are restored before the records go in, because AddHistoryRecords is given
    // this header.
    UColumnHeader::RestoreLayout(header, app->historyColumns, sizeof app->historyColumns);
    AddHistoryRecords(ListOf(w), header, data, length);
    UWindow::SetMessageHandler(window->platformWindow, &HistoryWindowCommand, w);
    // From here the connection refers to the window, so the guard is dismissed; registering it
    // after the records are in means a failed fill leaves no pointer behind.
    server->historyWindow = window;
    dispose.Dismiss();
    UWindow::ShowHide(window->platformWindow, kWindowShowRaised);
}

void HandleServerHistoryAdded(SClientApp*, SServerConn* server, u32, const u8* data, u32 length) {
    SServerHistoryWindow* w = HistoryWindowOf(server);
    // Events are dropped while no window is open; the next join reply brings a list of its own.
    if (!w) return;
    AddHistoryEvent(ListOf(w), HeaderOf(w), data, length);
}

void AddServerHistoryParts() {
    AppTables::Add(kCommands);
    AppTables::Add(kReplies);
    AppTables::Add(kEvents);
    AppTables::Add(kTeardown);
}
