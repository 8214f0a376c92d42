#pragma once
// The files windows ("Files @ server"): a folder tree of every connected server on the left, the
// items of one folder on the right in five columns, a path popup that goes up, "Parent" and
// "Refresh". The application keeps them in fileBrowserWindows; the first is hidden rather than
// closed, and a new window takes its place, tree width and column layout. The listings come
// from client/files/FileListings.h; this module hears of every refilled listing through its hook.
#include "client/files/FileListings.h"
#include "core/Types.h"
#include "graphics/UFontDesc.h"
#include "ui/models/UKeyboard.h"
#include "ui/view/UViewWindow.h"
#include "ui/view/classes/UColumnListView.h"

struct SClientApp;
struct SConnRecord;
struct SServerConn;
struct SViewMessage;

// The file list view (id 1502): a column list whose rows are the SServerItem of one listing.
struct SFileListView {
    SColumnListView columns;
    SServerListing* listing;   // one reference held; null when none is shown
    u32 connectionId;          // the listing's connection
    SFontDesc font;            // one reference owned
    u8 smallIcons;
    SClientApp* app;           // finds the listing's connection again
};

constexpr u32 kFilesWindowKeys = 9;

struct SFilesWindow {
    SWindow window;
    SFilesWindow* next;        // the application's fileBrowserWindows
    SClientApp* app;
    SView* tree;               // 1503
    SView* list;               // 1502, an SFileListView
    SView* splitter;
    SView* pathPopup;          // 1504
    SView* countLabel;
    u32 connectionId;          // the server shown; 0 none
    SKeyShortcut keys[kFilesWindowKeys];
};

namespace FilesCommand {
constexpr u32 OpenById = 1500;
constexpr u32 Show = 1501;
constexpr u32 List = 1502;
constexpr u32 Tree = 1503;
constexpr u32 PathPopup = 1504;
constexpr u32 Parent = 1505;
constexpr u32 Close = 1506;
constexpr u32 CopyNames = 1508;
constexpr u32 Download = 1509;
constexpr u32 Refresh = 1510;
constexpr u32 Delete = 1516;
constexpr u32 SortByName = 1517;   // 1517-1520: columns 1-4
constexpr u32 SortByDate = 1520;
constexpr u32 TreeCopyName = 1523;
}  // namespace FilesCommand

// Column numbers of the file list.
namespace FileColumn {
constexpr u32 Icon = 0, Name = 1, Size = 2, Type = 3, Date = 4, Count = 5;
}

constexpr u32 kFilesWindowWidth = 620;
constexpr u32 kFilesWindowHeight = 378;

// A new window at the first one's place (or 620 x 378), a server node for every connected server.
SFilesWindow* CreateFilesWindow(SClientApp* app, const SPString* title, bool show);
// A new window showing the folder (path joined with the extra name) of the connection.
SFilesWindow* OpenFilesWindow(SClientApp* app, SServerConn* server, const u8* path, u32 pathLength,
                              const SPString* extra);
// The folder in this window; the title changes only with the server.
void BrowseFolder(SClientApp* app, SFilesWindow* w, SServerConn* server, const u8* path, u32 pathLength,
                  const SPString* extra);
// The "Files" command: the first window forward (flag 0x2 or none: a new one); with code 11 and
// that window already in front showing a server, its "Search Files" window instead.
void ShowFilesWindow(SClientApp* app, u32 flags, u32 code);
void OpenFilesWindowById(SClientApp* app, u32 connectionId);
void AddServerToFolderTrees(SClientApp* app, SConnRecord* connection);
void RemoveServerFromFolderTree(SFilesWindow* w, SConnRecord* connection);
// The files window a record is, or null.
SFilesWindow* FilesWindowOf(const void* window);
SFilesWindow* FirstFilesWindow(SClientApp* app);

// The file list view.
SView* CreateFileListView(SView* parent, const SRect* rect, u32 options, u32 command);
SFileListView* FileListOf(SView* view);                   // 0x10019 unless one
// Shows the listing (null: none), taking a reference and releasing the old one with its scroll
// position saved.
void SetFileListViewListing(SView* view, SServerConn* server, SServerListing* listing);
void RefreshFileListView(SView* view);                     // the rows again from the listing
void SetFileListViewStyle(SView* view, SFontDesc font, bool small);
const SServerItem* GetFileListItem(SView* view, u32 row);  // null for no such row

// The message handler of files windows (context: the window).
void FilesWindowCommand(void* context, SViewMessage* message);

// Commands 1500 and 1501, the login and teardown steps, the listing hook.
void AddFilesWindowCommands();
