/*
 * Runs one process monitor window for each server connection, from opening it to its disposal.
 * Opening sends a request, and process lists then arrive in HandleProcessList, which rebuilds the
 * rows, memory bar and status line. Window messages go through ProcessMonitorCommand, which first
 * checks that the connection still exists and still refers to this window. An action is packed
 * when it is chosen, put to the user as a question and sent only from ActionAnswered. The window
 * record owns the process rows and the open question, so both are released before the window.
 */
#include "client/admin/ProcessMonitorWindow.h"

#include <cstddef>
#include <cstring>

#include "client/admin/AdminFields.h"
#include "client/admin/AdminServers.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/ClientListRows.h"
#include "client/core/Connections.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UColumnHeader.h"
#include "ui/models/UKeyboard.h"
#include "ui/models/UListModel.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UColumnListView.h"
#include "ui/view/classes/UProgressBarView.h"

namespace {

constexpr u32 kLayout = FourCC("pros");
// The four action commands must stay consecutive and in menu order: BuildRowMenu adds an index to
// kFirstAction, and ProcessMonitorCommand tests a range.
constexpr u32 kOpen = 980, kClose = 981, kRefresh = 982, kFirstAction = 983, kLastAction = 986, kListCommand = 987;
constexpr u32 kOpenRequest = 800, kCloseRequest = 801, kListRequest = 802, kActionRequest = 804;
constexpr u32 kListOptions = 0x10c, kPaneFlags = 0x83, kListFlags = 0x211;
constexpr u32 kFindChanged = 12;
constexpr u32 kDisabled = 0x040000;
constexpr SFontDesc kRowFont = 0;
constexpr SPString kWaiting = UString::Literal("Waiting for reply...");
constexpr SPString kEmpty = UString::Literal("(empty)");

constexpr SViewBinding kBindings[] = {
    {FourCC("list"), offsetof(SProcessMonitorWindow, listHolder)},
    {FourCC("stat"), offsetof(SProcessMonitorWindow, status)},
    {FourCC("mbar"), offsetof(SProcessMonitorWindow, memoryBar)},
};
constexpr SKeyShortcut kKeys[] = {{kRefresh, 'r', u16(kModHotKey)}};

// The cast works only while the SWindow is the first member of the window record, as the server
// keeps just the pointer to that member.
SProcessMonitorWindow* MonitorOf(SServerConn* server) {
    return reinterpret_cast<SProcessMonitorWindow*>(server->processMonitorWindow);
}
SListModel* ListOf(SProcessMonitorWindow* w) { return UListView::ListOf(w->list); }
SColumnHeader* HeaderOf(SProcessMonitorWindow* w) { return UColumnListView::HeaderOf(w->list); }

// Without a find field the text is null with length 0, which RefillProcessRows takes as no filter.
STextField FindText(SProcessMonitorWindow* w) {
    SView* field = reinterpret_cast<SListView*>(w->list)->findField;
    return field ? GetFieldText(field) : STextField{nullptr, 0};
}

// The list's row drawer; context: the window record, whose list holds the column edges.
void DrawProcessRow(void* context, void* item, u32, u32 state, SImagePort* port, const SRect* rect, const SRect*) {
    auto* w = static_cast<SProcessMonitorWindow*>(context);
    const SListRow row = BeginListRow(port, rect, state, GetColumnEdges(w->list), kRowFont);
    const auto* p = static_cast<const SProcessRow*>(item);
    if (!p) return;
    for (u32 c = 0; c < kProcessColumnCount; ++c) {
        if (c == kProcessMemory) {
            u64 value = 0, maximum = 0;
            GetProcessMemoryBar(&w->processes, p, &value, &maximum);
            DrawRowProgress(row, c, value, maximum);
            continue;
        }
        // Holds the longest cell, a process name of 255 bytes.
        u8 text[256];
        const u32 n = FormatProcessCell(p, c, text, sizeof text);
        const bool number = c == kProcessCpu || c == kProcessCpuTime || c == kProcessUsedMemory || c == kProcessMemoryLimit;
        const bool whole = c == kProcessUsedMemory || c == kProcessMemoryLimit;
        DrawRowText(row, c, text, n, (number ? kCellRight : 0) | (whole ? kCellWhole : 0));
    }
}

// Shows the rows already held under the current find text and sort column; nothing is asked of the
// server.
void Refill(SProcessMonitorWindow* w) {
    const STextField find = FindText(w);
    RefillProcessRows(&w->processes, HeaderOf(w), find.text, find.length);
    UListView::LayOutContent(w->list);
    UView::InvalidateRect(w->list, &w->list->bounds);
}

void HeaderSorted(void* context, SViewMessage*) { Refill(static_cast<SProcessMonitorWindow*>(context)); }

void BuildRowMenu(void*, void* item, u32, SMenu* menu, const SInputEvent*) {
    static const SPString kTexts[] = {
        UString::Literal("Exit Process"), UString::Literal("Exit & Restart Process"),
        UString::Literal("Terminate Process"), UString::Literal("Terminate & Restart Process"),
    };
    static const SPString kRefreshText = UString::Literal("Refresh");
    // The texts must match the order in GetProcessAction: 983 plus 2 is 985, Terminate Process. A
    // click outside the rows has no item, so the actions are disabled while Refresh stays
    // available.
    for (u32 i = 0; i < 4; ++i) UMenu::AppendItem(menu, kFirstAction + i, &kTexts[i], item ? 0 : kDisabled, 0, 0);
    UMenu::InsertSeparator(menu, UMenu::GetItemCount(menu));
    UMenu::AppendItem(menu, kRefresh, &kRefreshText, 0, 0, 'R');
}

void ZoomToList(void* refcon, const SInputEvent*) {
    auto* w = static_cast<SProcessMonitorWindow*>(refcon);
    UView::FitWindowToScroller(&w->window, w->list, 150, 100);
}

// The question goes first because its callback has this window record as context. The rows follow
// while the list model still exists, and the window comes last since the record holds them all.
void DisposeProcessMonitor(SProcessMonitorWindow* w) {
    UMessageWindow::Dispose(&w->question);
    if (w->list) ClearProcessList(&w->processes);
    SWindow* window = &w->window;
    UView::DisposeWindow(&window);
}

void CloseProcessMonitor(SServerConn* server) {
    SProcessMonitorWindow* w = MonitorOf(server);
    if (!w) return;
    // Cleared before disposal, so a lookup through the server cannot find a window that is being
    // taken down.
    server->processMonitorWindow = nullptr;
    DisposeProcessMonitor(w);
}

// Empties the list at once and shows the waiting note; the rows come back when HandleProcessList
// receives the answer.
void Refresh(SServerConn* server, SProcessMonitorWindow* w) {
    ClearProcessList(&w->processes);
    UColumnHeader::SetColumnNote(HeaderOf(w), kProcessUser, &kWaiting);
    UView::InvalidateRect(w->list, &w->list->bounds);
    SendToServer(server, kListRequest, nullptr, 0);
}

void ActionAnswered(void* context, SViewMessage* message) {
    auto* w = static_cast<SProcessMonitorWindow*>(context);
    const bool confirmed = AnswerOfConfirmation(message);
    // Forgets the answered question, so that neither the next AskAction nor the window's disposal
    // passes it to Dispose again.
    w->question = nullptr;
    // The connection may have gone while the question was open, so it is looked up again by id
    // instead of being kept as a pointer.
    SServerConn* server = FindServer(&gClientApp, w->connectionId);
    if (confirmed && server && server->processMonitorWindow == &w->window)
        SendToServer(server, kActionRequest, w->pendingAction, kProcessActionSize);
}

// An action on a row's process goes after the question; the list stays as it is until the next
// process list shows the result.
void AskAction(SProcessMonitorWindow* w, SServerConn* server, u32 command, u32 row) {
    const auto* p = static_cast<const SProcessRow*>(UListModel::GetItem(ListOf(w), row));
    const u32 action = GetProcessAction(command);
    if (!p || !action) return;
    // Packed before the question is shown: a new process list may free this row before the answer
    // comes, but the 12 bytes stay in the window record.
    BuildProcessAction(action, p, w->pendingAction, sizeof w->pendingAction);
    const char* name = GetProcessActionName(action);
    // Builds, for example: Exit Process "backup" (process 412) on the server "Main"?
    SPString text = UString::Literal("");
    UString::AppendBytes(&text, name, u32(std::strlen(name)));
    const SPString of = UString::Literal(" \"");
    UString::Append(&text, &of);
    UString::AppendBytes(&text, p->name.text, p->name.len);
    const SPString pid = UString::Literal("\" (process ");
    UString::Append(&text, &pid);
    UString::AppendUnsigned(&text, p->processId, 0);
    const SPString on = UString::Literal(") on the server \"");
    UString::Append(&text, &on);
    UString::Append(&text, &server->serverName);
    UString::AppendBytes(&text, "\"?", 2);
    static const SPString kTitle = UString::Literal("Process Monitor");
    // pendingAction holds a single request, so an earlier question is withdrawn before the new one
    // opens.
    UMessageWindow::Dispose(&w->question);
    w->question = ConfirmAdminAction(kTitle, text, name, &ActionAnswered, w);
}

void ProcessMonitorCommand(void* context, SViewMessage* message) {
    auto* w = static_cast<SProcessMonitorWindow*>(context);
    SServerConn* server = FindServer(&gClientApp, w->connectionId);
    // A window whose connection is gone, or whose server now refers to another window, disposes of
    // itself. It must return at once, as w is freed.
    if (!server || server->processMonitorWindow != &w->window) {
        DisposeProcessMonitor(w);
        return;
    }
    const u32 command = message->command;
    if (command == kClose) {
        SendToServer(server, kCloseRequest, nullptr, 0);
        // The request is sent while the server is at hand; w is invalid after this call, so
        // nothing may use it below.
        CloseProcessMonitor(server);
    } else if (command == kRefresh) {
        Refresh(server, w);
    } else if (command >= kFirstAction && command <= kLastAction) {
        // For row menu commands word5 carries the row number, which AskAction resolves to a
        // process through the list model.
        AskAction(w, server, command, message->word5);
    } else if (command == kListCommand && message->code == kFindChanged) {
        Refill(w);
    }
}

void OpenCommand(SClientApp* app, const SViewMessage* m) { OpenProcessMonitorWindow(app, u32(m->itemValue)); }
void CloseAtTeardown(SClientApp*, SServerConn* server, u8) { CloseProcessMonitor(server); }

constexpr SCommandEntry kCommands[] = {{kOpen, &OpenCommand}};
// The same handler takes message 803 both as a reply and as an event, so a list updates the window
// whether or not it answers a request.
constexpr SReplyHandler kReplies[] = {{803, &HandleProcessList}};
constexpr SEventHandler kEvents[] = {{803, &HandleProcessList}};
constexpr STeardownStep kTeardown[] = {{AdminTeardown::ProcessMonitor, &CloseAtTeardown}};

}  // namespace

void OpenProcessMonitorWindow(SClientApp* app, u32 connectionId) {
    SServerConn* server = FindServer(app, connectionId);
    if (!server) return;
    // An open monitor is raised instead of making a second one, because the server record has room
    // for one pointer.
    if (server->processMonitorWindow) {
        UWindow::ShowHide(server->processMonitorWindow->platformWindow, kWindowShowRaised);
        return;
    }
    SPString title = UString::Literal("Process Monitor @ ");
    UString::Append(&title, &server->serverName);
    auto* w = reinterpret_cast<SProcessMonitorWindow*>(
        UView::NewWindowFromResource(sizeof(SProcessMonitorWindow), kLayout, kBindings, std::size(kBindings), 0, &title));
    SWindow* window = &w->window;
    // Disposes of the half-built window if a later step throws. It is dismissed only once the
    // server record refers to the window.
    UMemory::Guard dispose([&] { DisposeProcessMonitor(w); });
    w->connectionId = connectionId;
    // The list takes the place of the layout's holder view, so the parent and bounds must be read
    // before the holder is disposed of.
    w->list = UView::NewColumnListView(0, w->listHolder->parent, &w->listHolder->bounds, kListOptions, kListCommand,
                                       kPaneFlags, kListFlags, GetProcessColumns(), kProcessColumnCount);
    UView::DisposeView(&w->listHolder);
    SListModel* list = ListOf(w);
    UListModel::SetRowHeight(list, kProcessRowHeight);
    UListModel::SetDrawRowCallback(list, &DrawProcessRow, w);
    UListModel::SetRowMenuCallback(list, &BuildRowMenu, w);
    // Has to come after the list view is made, since ReadProcessList and RefillProcessRows work on
    // this model.
    InitProcessList(&w->processes, list);
    UColumnHeader::SetNotifyCallback(HeaderOf(w), &HeaderSorted, w);
    UColumnHeader::SetColumnNote(HeaderOf(w), kProcessUser, &kWaiting);
    UView::ShowListFindField(w->list);
    UView::SetFocus(w->list);
    SPlatformWindow* pw = window->platformWindow;
    window->keyShortcuts = kKeys;
    window->shortcutCount = u8(std::size(kKeys));
    window->closeCommand = kClose;
    UWindow::SetZoomBoxHandler(pw, &ZoomToList);
    UWindow::SetMessageHandler(pw, &ProcessMonitorCommand, w);
    server->processMonitorWindow = window;
    dispose.Dismiss();
    UWindow::ShowHide(pw, kWindowShowRaised);
    // Sent last, when the server record already points at the window; HandleProcessList ignores a
    // list that finds none.
    SendToServer(server, kOpenRequest, nullptr, 0);
}

void HandleProcessList(SClientApp*, SServerConn* server, u32, const u8* data, u32 length) {
    SProcessMonitorWindow* w = MonitorOf(server);
    if (!w) return;
    const STextField find = FindText(w);
    SProcessListSummary summary;
    ReadProcessList(&w->processes, HeaderOf(w), data, length, find.text, find.length, &summary);
    // With an unreadable head the memory bar, status and column note keep their former contents.
    // The rows were cleared all the same, so the layout and redraw below run in both cases.
    if (summary.read) {
        UView::SetProgress(w->memoryBar, summary.memoryInUse, summary.totalMemory);
        SetFieldText(w->status, summary.status.text, summary.status.len);
        // A null note removes the waiting text once processes are listed.
        UColumnHeader::SetColumnNote(HeaderOf(w), kProcessUser, summary.empty ? &kEmpty : nullptr);
    }
    UListView::LayOutContent(w->list);
    UView::InvalidateRect(w->list, &w->list->bounds);
}

// Must run before the open command, the list messages and the teardown step can reach this
// window's code.
void AddProcessMonitorParts() {
    AppTables::Add(kCommands);
    AppTables::Add(kReplies);
    AppTables::Add(kEvents);
    AppTables::Add(kTeardown);
}
