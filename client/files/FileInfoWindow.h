#pragma once
// Item information ("finf"): made hidden when "Get File/Folder Info" (409) goes, filled and shown
// by its answer (410), which fills only the window waiting for that id. The fields the server's
// rights allow are editable; OK sends "Set File/Folder Info" (411) with what the user changed,
// and nothing when nothing was. The windows of a connection are listed in its fileInfoWindows.
#include "core/Types.h"
#include "ui/view/UViewWindow.h"

struct SClientApp;
struct SServerConn;

struct SFileInfoWindow {
    SWindow window;
    SFileInfoWindow* next;     // the connection's fileInfoWindows
    SView* icon;               // "icon"
    SView* kind;               // "kind"
    SView* size;               // "size"
    SView* created;            // "crea"
    SView* modified;           // "modi"
    SView* location;           // "path"
    SView* label;              // "kolr"
    SView* name;               // "name"
    SView* type;               // "type"
    SView* comment;            // "cmnt"
    SClientApp* app;
    u32 connectionId;
    u32 requestId;             // the 409 it waits for; 0 once answered
    u8* itemPath;              // owned: the item's full path (null: the root)
    u32 itemPathLength;
};

namespace FileInfoCommand {
constexpr u32 Save = 400;
constexpr u32 Cancel = 408;
constexpr u32 GetInfo = 1507;
}  // namespace FileInfoCommand

// The item named in the folder (no name: the folder itself): for a volume only 409 is sent (its
// window is the volume information's affair); else the window is made hidden and 409 sent.
SFileInfoWindow* RequestFileInfo(SClientApp* app, SServerConn* server, const u8* folderPath, u32 folderLength,
                                 const SPString* name, u32 kind);
// 410: the window waiting for the id is filled and shown; a short reply disposes it and raises.
void ShowFileInfo(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
// An error reply to 409: the window waiting for it closes.
void CloseFileInfoRequest(SServerConn* server, u32 requestId);
SFileInfoWindow* FindFileInfoWindow(SServerConn* server, u32 requestId);

// The reply handler, the failed request and the teardown step.
void AddFileInfoHandlers();
