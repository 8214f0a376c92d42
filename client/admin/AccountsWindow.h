#pragma once
// The accounts window of a server ("akts"): its account classes, accounts and folder access entries
// on three pages of one holder, with a page popup, "Create..." and "Refresh List" (Ctrl+R). The
// account list keeps the "Account List" as received and shows it through a row index (sorted by the
// sort column's comparator, filtered by the type-to-find text); the class list shows the server's
// class array. One window per server; the server keeps it.
//
// The reply handlers of the lists live here: "Account Class List" (506) refreshes, in order, this
// window's lists, the chats' and newsgroups' access lists, the folder access windows' class lists
// and the open account windows' classes; "Account List" (513) and "Account Deleted" (515).
#include "client/admin/AccountRecords.h"
#include "ui/view/classes/UColumnListView.h"

struct SClientApp;
struct SServerConn;

// The class list: the server's class array, one row per class.
struct SAccountClassListView {
    SColumnListView columns;
    const SAccountClass* classes;   // the server's, not owned
    u32 classCount;
};

// The account list: the entries as received, the visible rows and the classes of the class column.
struct SAccountListView {
    SColumnListView columns;
    SVarArray* entries;             // owned
    u32* rows;                      // entry indices, one per row; owned
    u32 rowCount;
    const SAccountClass* classes;   // the server's, not owned
    u32 classCount;
};

struct SAccountsWindow {
    SWindow window;
    SView* root;                    // "kntr"
    SView* page;                    // "show"
    SView* create;                  // "crea"
    SView* holder;                  // "list"
    SView* classList;
    SView* accountList;
    SView* folderList;              // client/admin/FolderAccessWindow.h
    SServerConn* server;
    u8 accountListRequested;        // "Get Account List" was sent from this window
};

namespace AccountsPage {
constexpr u32 Classes = 904;
constexpr u32 Accounts = 905;
constexpr u32 FolderAccess = 909;
}  // namespace AccountsPage

constexpr u32 kAccountRowHeight = 18;

// Commands 907 (accounts), 908 (classes), 2109 (folder access): the server's window, made on the
// first (505 sent then) or brought forward, showing that page.
SAccountsWindow* OpenAccountsWindow(SClientApp* app, SServerConn* server, u32 command);
void ShowAccountsWindowPage(SAccountsWindow* window, u32 page);
void RefreshAccountsWindowPage(SAccountsWindow* window);
void CloseAccountsWindow(SAccountsWindow* window);
SAccountsWindow* AccountsWindowOf(SServerConn* server);   // null when none is open

// The account list.
void LoadAccountList(SView* list, const u8* data, u32 length);   // length 0: emptied, nothing parsed
void RebuildAccountRows(SView* list);
bool MarkAccountDeleted(SView* list, const u8* login, u32 length);
// The login of a row, cut to capacity; 0 for no row or an entry too short for it.
u32 GetAccountRowLogin(SView* list, u32 row, u8* out, u32 capacity);
SAccountListView* AccountListOf(SView* view);   // 0x10019 unless a live account list
void SetAccountListClasses(SView* list, const SAccountClass* classes, u32 count);

// The row drawers, the view as context.
void DrawAccountRow(void* view, void* item, u32 row, u32 state, SImagePort* port, const SRect* rowRect,
                    const SRect* update);
void DrawAccountClassRow(void* view, void* item, u32 row, u32 state, SImagePort* port, const SRect* rowRect,
                         const SRect* update);

// The handlers the dispatcher calls.
// The accounts window's lists get a new class array (a class list step).
void RefreshAccountsWindowClasses(SClientApp* app, SServerConn* server, u32 replyTo);
void HandleAccountList(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
void HandleAccountDeleted(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);

// The server's teardown step: every administration window of the server, its class array and its
// folder access list.
void CloseAccountWindows(SClientApp* app, SServerConn* server, u8 flag);

// Commands 900, 902-910, 2102, 2109 and the handlers above, added by client/Features.cpp.
void AddAccountsWindowParts();
