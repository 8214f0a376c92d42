#pragma once
// The files windows' confirmation windows, one of each per server connection: "Create Folder"
// ("crfl": a new folder in the window's current folder, sent as 402) and "Delete" ("delf": the
// chosen items listed by name, sent as 405 only by its button). Each holds its connection's id
// and the paths it needs, so a server that went meanwhile is simply not found.
#include "core/Types.h"
#include "ui/view/UViewWindow.h"

struct SClientApp;
struct SFilesWindow;
struct SServerConn;

struct SCreateFolderWindow {
    SWindow window;
    SView* name;          // "name"
    SView* parentLabel;   // "prnt"
    SView* serverLabel;   // "svrn"
    SView* access;        // "facc"
    SView* owner;         // "ownr"
    SClientApp* app;
    u32 connectionId;
    u8* parentPath;       // owned; null for the root
    u32 parentLength;
};

struct SDeleteWindow {
    SWindow window;
    SView* message;       // "msg "
    SView* folderLabel;   // "fldn"
    SView* serverLabel;   // "svrn"
    SView* holder;        // "list": the name list takes its place
    SView* list;
    SClientApp* app;
    u32 connectionId;
    u8* set;              // owned: the item set the button sends
    u32 setLength;
};

namespace FileDialogCommand {
constexpr u32 DeleteOk = 402;
constexpr u32 DeleteCancel = 403;
constexpr u32 CreateFolder = 1590;
constexpr u32 CreateFolderOk = 1591;
constexpr u32 CreateFolderCancel = 1592;
}  // namespace FileDialogCommand

// An open one of the connection is closed first.
SCreateFolderWindow* OpenCreateFolderWindow(SFilesWindow* files);
// The rows chosen (the row under the pointer alone when it is not selected, else the selection);
// 0x1000c when there are none.
SDeleteWindow* OpenDeleteWindow(SFilesWindow* files, u32 pointerRow);
// The title of the delete window for n items: "Delete 1 FS Item", "Delete n FS Items".
u32 FormatDeleteTitle(u32 count, SPString* out);
// Whether the occasional line shows instead of the question: one time in 16.
bool ShowsDeleteNote(u32 random);
// The occasional line, read from its resource (stored inverted); its length.
u32 GetDeleteNote(u8* out, u32 size);

// The item name list of the delete window: one row per item, its icon, name and "(alias)".
SView* NewItemNameList(SView* parent, const SRect* rect, u32 options);
void AddFileNameRow(SView* list, u16 icon, u32 kind, const SPString* name);

// The teardown step, added with the files window's.
void AddFileDialogSteps();
