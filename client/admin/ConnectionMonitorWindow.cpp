/*
 * Shows a server's connections in a window and keeps them up to date. Opening it builds the list,
 * details box and timer, records the window in server->monitorWindow, then sends request 140
 * followed by the first request for information, 142. ReadMonitorReply puts each reply into the
 * rows, and timer ticks ask again while ShouldRequestMonitorSnapshot agrees. The window holds a
 * connection id, not a server pointer, so the timer and command handlers look the server up each
 * time. AddConnectionMonitorParts hooks the command, reply, failure and teardown handlers into the
 * application's tables.
 */
#include "client/admin/ConnectionMonitorWindow.h"

#include <cstddef>

#include "client/admin/AdminFields.h"
#include "client/admin/AdminServers.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/ClientListRows.h"
#include "client/core/Connections.h"
#include "core/UFlatStrings.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "platform/UTimer.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "platform/net/USocket.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UColumnHeader.h"
#include "ui/models/UKeyboard.h"
#include "ui/models/UListModel.h"
#include "ui/models/UScrollPane.h"
#include "ui/palette/UWindowPalette.h"
#include "ui/view/UContainerView.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UColumnListView.h"
#include "ui/view/classes/UPopupMenuButtonView.h"
#include "ui/view/classes/UProgressBarView.h"

namespace {

constexpr u32 kLayout = FourCC("kmon");
constexpr u32 kOpen = 1800, kListCommand = 1801, kClose = 1802, kToggleDetails = 1803, kRefresh = 1804,
              kPeriod = 1805, kSave = 1806, kSendMessage = 1807, kUserInfo = 1808, kDisconnectUser = 1809;
constexpr u32 kOpenRequest = 140, kCloseRequest = 141, kInfoRequest = 142;
constexpr u32 kListOptions = 0x10c, kPaneFlags = 0x83, kListFlags = 0x291;
constexpr u32 kChecked = 0x20000;
constexpr SFontDesc kRowFont = 0;
// The refresh periods in seconds, 0 for none. BuildWindowMenu pairs them by position with its
// texts, so both lists must change together.
constexpr u16 kPeriods[] = {0, 5, 10, 30, 60, 300};

constexpr SViewBinding kBindings[] = {
    {FourCC("list"), offsetof(SConnectionMonitorWindow, listHolder)},
    {FourCC("totl"), offsetof(SConnectionMonitorWindow, totals)},
    {FourCC("dbox"), offsetof(SConnectionMonitorWindow, detailsBox)},
    {FourCC("user"), offsetof(SConnectionMonitorWindow, user)},
    {FourCC("aktk"), offsetof(SConnectionMonitorWindow, accountClass)},
    {FourCC("adrs"), offsetof(SConnectionMonitorWindow, address)},
    {FourCC("lgtm"), offsetof(SConnectionMonitorWindow, loginTime)},
    {FourCC("idtm"), offsetof(SConnectionMonitorWindow, idleTime)},
    {FourCC("task"), offsetof(SConnectionMonitorWindow, task)},
    {FourCC("filn"), offsetof(SConnectionMonitorWindow, file)},
    {FourCC("prgb"), offsetof(SConnectionMonitorWindow, progress)},
    {FourCC("stat"), offsetof(SConnectionMonitorWindow, status)},
};
constexpr SKeyShortcut kKeys[] = {
    {kToggleDetails, 'i', u16(kModHotKey)},
    {kRefresh, 'r', u16(kModHotKey)},
};

SConnectionMonitorWindow* MonitorOf(SServerConn* server) {
    return reinterpret_cast<SConnectionMonitorWindow*>(server->monitorWindow);
}
SListModel* ListOf(SConnectionMonitorWindow* w) { return UListView::ListOf(w->list); }
SColumnHeader* HeaderOf(SConnectionMonitorWindow* w) { return UColumnListView::HeaderOf(w->list); }

void DrawMonitorRow(void* view, void* item, u32, u32 state, SImagePort* port, const SRect* rect, const SRect*) {
    const SListRow row = BeginListRow(port, rect, state, GetColumnEdges(view), kRowFont);
    const auto* r = static_cast<const SMonitorRow*>(item);
    if (!r) return;
    for (u32 c = 0; c < kMonitorColumnCount; ++c) {
        // Only a transfer gets a bar; for other rows the progress cell falls through to the text
        // path, which gives a dash.
        if (c == kMonitorProgress && MonitorRowShowsTransfer(r)) {
            DrawRowProgress(row, c, r->done, r->total);
            continue;
        }
        u8 text[256];
        const u32 n = FormatMonitorCell(r, c, text, sizeof text);
        DrawRowText(row, c, text, n, 0);
    }
}

// Fills the details box from the first selected row, or with dashes when none is selected. It must
// run after each change of the rows, since the row shown before may no longer exist.
void RefreshDetails(SConnectionMonitorWindow* w) {
    const auto* row = static_cast<const SMonitorRow*>(UListModel::GetFirstSelectedItem(ListOf(w)));
    SMonitorDetails d;
    FormatMonitorDetails(row, &d);
    SetFieldText(w->user, d.user);
    SetFieldText(w->accountClass, d.accountClass);
    SetFieldText(w->address, d.address);
    SetFieldText(w->loginTime, d.loginTime);
    SetFieldText(w->idleTime, d.idleSince);
    SetFieldText(w->task, d.task);
    SetFieldText(w->status, d.status);
    // The path's items in the pop-up: the file first, the top folder last.
    SMenu* menu = reinterpret_cast<SPopupMenuButtonView*>(w->file)->menu;
    // Emptied on every call, so the items of the previously selected row's path never stay behind.
    UMenu::RemoveAllItems(menu);
    if (row && d.hasPath) {
        UFlatStrings::AddItemsToMenu(row->path, row->pathLength, menu, false);
        SetFieldText(w->file, row->fileName.text, row->fileName.length);
        UView::SetEnabled(w->file, true);
    } else {
        SetFieldText(w->file, "-");
        UView::SetEnabled(w->file, false);
    }
    const auto* bar = reinterpret_cast<SProgressBarView*>(w->progress);
    if (row) UView::SetProgress(w->progress, row->done, row->total);
    else UView::SetProgress(w->progress, 0, bar->maximum);
}

void SendSnapshotRequest(SServerConn* server, SConnectionMonitorWindow* w) {
    SendToServer(server, kInfoRequest, nullptr, 0);
    // Holds back the timer's next requests until the reply or a failure clears it. The Refresh Now
    // command does not look at it and sends in any case.
    w->requestOutstanding = 1;
}

void Tick(void* refcon, STimer*) {
    auto* w = static_cast<SConnectionMonitorWindow*>(refcon);
    SServerConn* server = FindServer(&gClientApp, w->connectionId);
    // The connection may be gone, or its monitor may be another window by now; the tick then does
    // nothing.
    if (!server || server->monitorWindow != &w->window) return;
    if (!ShouldRequestMonitorSnapshot(w->requestOutstanding, w->list->state,
                                      UWindowPalette::IsCollapsed(w->window.platformWindow),
                                      USocket::GetQueuedBytes(server->head.socket)))
        return;
    SendSnapshotRequest(server, w);
}

void SetPeriod(SConnectionMonitorWindow* w, u16 seconds) {
    w->period = seconds;
    // The timer counts in milliseconds, so 30 seconds become 30000. A period of 0 stops it.
    if (seconds) UTimer::Start(w->timer, u32(seconds) * 1000, 1);
    else UTimer::Stop(w->timer);
}

// Details shown: the content ends 5 under the status line; hidden: 2 under the totals line.
void ShowDetails(SConnectionMonitorWindow* w, bool shown) {
    w->detailsShown = shown;
    SRect content;
    UWindow::GetContentRect(w->window.platformWindow, &content, nullptr, nullptr);
    const i32 height = shown ? w->status->bounds.bottom + 5 : w->totals->bounds.bottom + 2;
    // The least height is what lies below the list's bottom edge plus 80 for the list. With the
    // status line ending at 400 and the list at 250, the height is 405 and the minimum 405 - 250 +
    // 80 = 235.
    const i32 minHeight = height - w->list->bounds.bottom + 80;
    // The limits are set before the resize because the minimum differs between the two layouts:
    // the height without details can be below the minimum that applied with them.
    UWindow::SetSizeLimits(w->window.platformWindow, 150, minHeight, 10000, 10000);
    UView::SetWindowSize(&w->window, content.right - content.left, height, 0, nullptr);
    // Read only after the resize, which can itself move or stretch the box. Its bottom then comes
    // out at height + 1, just past the end of the content.
    SRect box = w->detailsBox->bounds;
    box.bottom = box.top + (height - box.top) + 1;
    UView::SetBounds(w->detailsBox, &box);
}

void BuildWindowMenu(void* refcon, SMenu* menu) {
    auto* w = static_cast<SConnectionMonitorWindow*>(refcon);
    static const SPString kShow = UString::Literal("Show Details"), kHide = UString::Literal("Hide Details"),
                          kRefreshNow = UString::Literal("Refresh Now"),
                          kSaveLayout = UString::Literal("Save Window Location/Size");
    static const SPString kTexts[] = {
        UString::Literal("Do Not Auto-Refresh"),      UString::Literal("Refresh Every 5 Seconds"),
        UString::Literal("Refresh Every 10 Seconds"), UString::Literal("Refresh Every 30 Seconds"),
        UString::Literal("Refresh Every Minute"),     UString::Literal("Refresh Every 5 Minutes"),
    };
    UMenu::AppendItem(menu, kToggleDetails, w->detailsShown ? &kHide : &kShow, 0, 0, 'I');
    UMenu::AppendItem(menu, kRefresh, &kRefreshNow, 0, 0, 'R');
    UMenu::InsertSeparator(menu, UMenu::GetItemCount(menu));
    // Each item carries its period in seconds as its value, which MonitorCommand reads back. The
    // current one is checked; a saved period outside the table, such as 45, leaves all of them
    // unchecked.
    for (u32 i = 0; i < std::size(kPeriods); ++i)
        UMenu::AppendItem(menu, kPeriod, &kTexts[i], kPeriods[i] == w->period ? kChecked : 0, kPeriods[i], 0);
    UMenu::InsertSeparator(menu, UMenu::GetItemCount(menu));
    UMenu::AppendItem(menu, kSave, &kSaveLayout, 0, 0, 0);
}

void BuildRowMenu(void*, void* item, u32, SMenu* menu, const SInputEvent*) {
    if (!item) return;
    static const SPString kSend = UString::Literal("Send Message...."), kInfo = UString::Literal("Get User Info"),
                          kDisconnect = UString::Literal("Disconnect User....");
    UMenu::AppendItem(menu, kSendMessage, &kSend, 0, 0, 0);
    UMenu::AppendItem(menu, kUserInfo, &kInfo, 0, 0, 0);
    UMenu::AppendItem(menu, kDisconnectUser, &kDisconnect, 0, 0, 0);
}

void HeaderSorted(void* context, SViewMessage*) {
    auto* w = static_cast<SConnectionMonitorWindow*>(context);
    SortMonitorRows(&w->rows, HeaderOf(w));
    // Sorting only reorders the items in the model, so the list has to be drawn again. The
    // selected row's details stay the same.
    UView::InvalidateRect(w->list, &w->list->bounds);
}

void ZoomToList(void* refcon, const SInputEvent*) {
    auto* w = static_cast<SConnectionMonitorWindow*>(refcon);
    UView::FitWindowToScroller(&w->window, w->list, 150, 100);
}

// The timer and the rows' arena go with the window.
void DisposeMonitor(SConnectionMonitorWindow* w) {
    // The timer goes first, so no tick can reach a window that is being taken down. The rows go
    // before the window, because deleting them still needs the list inside its view.
    UTimer::Dispose(&w->timer);
    if (w->list) DisposeMonitorRows(&w->rows);
    SWindow* window = &w->window;
    UView::DisposeWindow(&window);
}

void CloseMonitor(SServerConn* server) {
    auto* w = MonitorOf(server);
    if (!w) return;
    // Cleared before disposal, so a lookup through the server no longer finds the window. This
    // sends nothing to the server; the close command sends its request first, while teardown goes
    // without one.
    server->monitorWindow = nullptr;
    DisposeMonitor(w);
}

void SaveMonitorPlace(SClientApp* app, SConnectionMonitorWindow* w) {
    // Place, columns, period and details are copied into the application's settings, where the
    // next monitor to open reads them. They are stored only on this command, so changes made in a
    // window are otherwise gone when it closes.
    UWindow::GetContentRect(w->window.platformWindow, &app->monitorWindowPlace, nullptr, nullptr);
    UColumnHeader::SaveLayout(HeaderOf(w), app->monitorColumns, sizeof app->monitorColumns);
    app->monitorRefreshPeriod = w->period;
    app->monitorDetailsShown = w->detailsShown;
    app->settingsChanged = 1;
}

void MonitorCommand(void* context, SViewMessage* message) {
    auto* w = static_cast<SConnectionMonitorWindow*>(context);
    SServerConn* server = FindServer(&gClientApp, w->connectionId);
    // A window whose server has gone, or no longer names it, has nothing to act on, so any command
    // disposes it. The window must not be touched after that.
    if (!server || server->monitorWindow != &w->window) {
        DisposeMonitor(w);
        return;
    }
    switch (message->command) {
    case kListCommand: RefreshDetails(w); break;
    case kClose:
        SendToServer(server, kCloseRequest, nullptr, 0);
        CloseMonitor(server);
        break;
    case kToggleDetails: ShowDetails(w, !w->detailsShown); break;
    case kRefresh:
        SetFieldText(w->totals, "Waiting for information...");
        SendSnapshotRequest(server, w);
        break;
    case kPeriod:
        // Only a value from the table is accepted; anything else leaves the period as it was.
        for (u16 p : kPeriods)
            if (p == message->itemValue) SetPeriod(w, p);
        break;
    case kSave: SaveMonitorPlace(&gClientApp, w); break;
    case kSendMessage:
    case kUserInfo:
    case kDisconnectUser:
        // stand-in until the user commands and the private messages exist: nothing opens for the
        // row's user.
        break;
    default: break;
    }
}

void OpenCommand(SClientApp* app, const SViewMessage* m) { OpenConnectionMonitorById(app, u32(m->itemValue)); }
void CloseAtTeardown(SClientApp*, SServerConn* server, u8) { CloseMonitor(server); }

constexpr SCommandEntry kCommands[] = {{kOpen, &OpenCommand}};
// The numbers here tie the protocol together: reply 143 goes to ReadMonitorReply, and a failed
// request 142 to StopMonitorAutoRefresh.
constexpr SReplyHandler kReplies[] = {{143, &ReadMonitorReply}};
constexpr SFailedRequest kFailed[] = {{kInfoRequest, &StopMonitorAutoRefresh}};
constexpr STeardownStep kTeardown[] = {{AdminTeardown::Monitor, &CloseAtTeardown}};

}  // namespace

void OpenConnectionMonitorById(SClientApp* app, u32 connectionId) {
    if (SServerConn* server = FindServer(app, connectionId)) OpenConnectionMonitorWindow(app, server);
}

void OpenConnectionMonitorWindow(SClientApp* app, SServerConn* server) {
    // One monitor per server: a second open only raises the window and sends no request.
    if (server->monitorWindow) {
        UWindow::ShowHide(server->monitorWindow->platformWindow, kWindowShowRaised);
        return;
    }
    SPString title = UString::Literal("Connection Monitor @ ");
    UString::Append(&title, &server->serverName);
    auto* w = reinterpret_cast<SConnectionMonitorWindow*>(UView::NewWindowFromResource(
        sizeof(SConnectionMonitorWindow), kLayout, kBindings, std::size(kBindings), 0, &title));
    SWindow* window = &w->window;
    // Until Dismiss, an early exit takes the window down together with its timer and rows.
    UMemory::Guard dispose([&] { DisposeMonitor(w); });
    w->connectionId = server->head.id;
    // The layout's holder view only marks the place: the real list takes over its parent and
    // bounds, and the holder is then disposed.
    w->list = UView::NewColumnListView(0, w->listHolder->parent, &w->listHolder->bounds, kListOptions, kListCommand,
                                       kPaneFlags, kListFlags, GetMonitorColumns(), kMonitorColumnCount);
    UView::DisposeView(&w->listHolder);
    SListModel* list = ListOf(w);
    UListModel::SetRowHeight(list, kMonitorRowHeight);
    UListModel::SetDrawRowCallback(list, &DrawMonitorRow, w->list);
    UListModel::SetRowMenuCallback(list, &BuildRowMenu, w);
    InitMonitorRows(&w->rows, list);
    UColumnHeader::SetNotifyCallback(HeaderOf(w), &HeaderSorted, w);
    UColumnHeader::RestoreLayout(HeaderOf(w), app->monitorColumns, sizeof app->monitorColumns);
    UView::SetFocus(w->list);
    RefreshDetails(w);

    SPlatformWindow* pw = window->platformWindow;
    const SRect& place = app->monitorWindowPlace;
    // An empty rectangle means no place is stored, and the window keeps the one from its layout.
    // ShowDetails runs afterwards and sets the height to suit the layout shown, so of the stored
    // size only the width lasts.
    if (place.left < place.right && place.top < place.bottom) UView::SetWindowBounds(window, &place, 0, nullptr);
    ShowDetails(w, app->monitorDetailsShown != 0);
    w->timer = UTimer::New(&Tick, w);
    SetPeriod(w, app->monitorRefreshPeriod);
    window->keyShortcuts = kKeys;
    window->shortcutCount = u8(std::size(kKeys));
    window->closeCommand = kClose;
    UWindow::SetBuildMenuHandler(pw, &BuildWindowMenu);
    UWindow::SetZoomBoxHandler(pw, &ZoomToList);
    UWindow::SetMessageHandler(pw, &MonitorCommand, w);
    // Recorded before any request goes out, because ReadMonitorReply finds the window through this
    // field and drops the data without it.
    server->monitorWindow = window;
    dispose.Dismiss();
    UWindow::ShowHide(pw, kWindowShowRaised);
    SendToServer(server, kOpenRequest, nullptr, 0);
    SendSnapshotRequest(server, w);
}

void ReadMonitorReply(SClientApp*, SServerConn* server, u32, const u8* data, u32 length) {
    SConnectionMonitorWindow* w = MonitorOf(server);
    // A reply can arrive after the window was closed; it is then ignored.
    if (!w) return;
    w->requestOutstanding = 0;
    SScrollPane* pane = reinterpret_cast<SScrollerViewHead*>(w->list)->pane;
    u32 x = 0, y = 0;
    // Replacing all rows can move the view, so the scroll position is read first and set again
    // below. The new content must be laid out in between, because the range that can be scrolled
    // depends on the number of rows.
    UScrollPane::GetScrollPos(pane, &x, &y);
    ReadMonitorSnapshot(&w->rows, HeaderOf(w), data, length);
    UListView::LayOutContent(w->list);
    UScrollPane::ScrollTo(pane, x, y);
    UView::InvalidateRect(w->list, &w->list->bounds);
    SPString totals;
    FormatMonitorTotals(&w->rows, &totals);
    SetFieldText(w->totals, totals);
    // The rows the details were taken from are gone, so the box is filled again from the row that
    // was reselected, or with dashes if its connection has ended.
    RefreshDetails(w);
}

u32 StopMonitorAutoRefresh(SClientApp*, SServerConn* server, const SError* error) {
    // A code of 0 is no failure and changes nothing. On a real one the period becomes 0, so the
    // server is not asked again and again for something it refuses. Clearing the flag lets the
    // timer work again once the user picks a new period from the menu.
    if (SConnectionMonitorWindow* w = MonitorOf(server); w && error->code != 0) {
        SetPeriod(w, 0);
        w->requestOutstanding = 0;
    }
    return kInfoRequest;
}

// Must run before the application can open a monitor by command 1800 or pass on its replies, since
// the tables are the only link to the handlers registered here.
void AddConnectionMonitorParts() {
    AppTables::Add(kCommands);
    AppTables::Add(kReplies);
    AppTables::Add(kFailed);
    AppTables::Add(kTeardown);
}
