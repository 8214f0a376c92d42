#pragma once
// Folder access windows: the folder access list of the accounts window's third page (the server's
// "Folder Access List", shown through a row index), the folder access window ("fake") with the
// rights of the owner and of each class, and the confirmation before an entry is deleted ("fakd",
// one per server). A saved window hides until the server has answered.
#include "client/admin/AdminWindows.h"
#include "client/admin/FolderAccessRecords.h"
#include "ui/view/classes/UColumnListView.h"

struct SAccountsWindow;

struct SFolderAccessListView {
    SColumnListView columns;
    SVarArray* entries;     // the server's list, not owned
    u32* rows;              // entry indices, one per row; owned
    u32 rowCount;
};

struct SFolderAccessWindow {
    SAdminEditor editor;
    SView* name;            // "name"
    SView* description;     // "desc"
    SView* owner;           // "olgn"
    SView* ownerInName;     // "olfn"
    SView* icon;            // "ikon"
    SView* holder;          // "akss"
    SView* deleteButton;    // "dele"
    SView* rights;          // the class access list (client/admin/FolderRightsList.h)
    SPString previousName;  // at most 127 bytes; empty for a new entry
    u8 defaultEntry;
};

struct SFolderDeleteWindow {
    SWindow window;
    SView* name;            // "objc"
    SView* serverName;      // "svrn"
    SServerConn* server;
};

// The list on the accounts window.
SView* NewFolderAccessListView(SView* parent, const SRect* rect, u32 options);
SFolderAccessListView* FolderAccessListOf(SView* view);   // 0x10019 unless a live folder access list
void SetFolderAccessListEntries(SView* list, SVarArray* entries);   // emptied, then the entries' rows
void EmptyFolderAccessList(SView* list);                            // rows, index and entries dropped
void RebuildFolderAccessRows(SView* list);
void DrawFolderAccessRow(void* view, void* item, u32 row, u32 state, SImagePort* port, const SRect* rowRect,
                         const SRect* update);

void OpenNewFolderAccessWindow(SClientApp* app, SServerConn* server);
// Message code 12 rebuilds the rows; else the entry of a row, unless its window is open.
void OpenFolderAccessFromList(SAccountsWindow* accounts, u32 code, u32 row);
void SaveFolderAccess(SFolderAccessWindow* window);
void ToggleOwnerLoginInName(SFolderAccessWindow* window);
void ConfirmDeleteSelectedFolderAccess(SAccountsWindow* accounts, u32 row);
void ConfirmDeleteEditedFolderAccess(SFolderAccessWindow* window);
void DeleteFolderAccess(SFolderDeleteWindow* confirmation, bool remove);
void CloseFolderAccessDeleteQuestion(SServerConn* server);

// "Default", a separator, then every entry of the server's list but the default one, in list order.
void FillFolderAccessMenu(SServerConn* server, SMenu* menu);
// Sends "Get Folder Access List" (1106) unless the server has its list or it was asked for.
void RequestFolderAccessList(SServerConn* server);
// Every open folder access window's class list gets the server's classes (rights stay).
void RefreshFolderAccessClassLists(SClientApp* app, SServerConn* server, u32 replyTo);

void HandleFolderAccessInfo(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
void HandleFolderAccessList(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
void HandleFolderAccessDeleted(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);

// Commands 2103, 2104, 2106-2108, 2110, the replies 1104 and 1107, the event 1102 and what refused
// saves do, added by client/Features.cpp.
void AddFolderAccessWindowParts();
