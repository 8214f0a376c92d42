#pragma once
// The newsgroup editor ("nwsg"): a new group of a server ("New Newsgroup @ <server>") or one of its
// groups ("Newsgroup: <name> @ <server>"), with its name, description, archive size and each account
// class's read and post access. "Save" (716) sends the group and asks for the list again; the saved
// editor stays hidden until that list comes (then it goes) or the server refuses the save (then it
// shows again as it was typed). "Cancel" (717) closes it; "Delete" (714) asks first (713 from the
// outline), and the answer (719, 720) sends the deletion and asks for the list again. A server has
// at most one editor of a new group and one per group, and one delete question.
#include "client/news/NewsRecords.h"
#include "ui/view/UViewWindow.h"

struct SClientApp;
struct SServerConn;

struct SNewsgroupWindow {
    SWindow window;
    SView* serverLabel;        // "svrn"
    SView* name;               // "naam"
    SView* description;        // "desk"
    SView* archive;            // "arks"
    SView* accessHolder;       // "akss": the access list takes its place
    SView* deleteButton;       // "dele"
    SView* access;             // the class access list
    SServerNews* news;         // the server's news (checked before use)
    u32 groupId;               // 0 for a new group
    u8 saved;                  // sent and hidden, waiting for the list
};

// The read and post access of newsgroups: the access list's scheme.
extern const SAccessScheme kNewsAccessScheme;

// 712: the server's new-group editor, raised when open.
void OpenNewNewsgroupWindow(SClientApp* app, SServerConn* server);
// 715: the group's editor raised when open; else the classes asked for when the server has none,
// and "Get Newsgroup" (602) sent: its reply opens the editor.
void OpenNewsgroupEditor(SClientApp* app, SNewsgroupEntry* group);
// 603 arrived: the group's editor filled and shown (the group must still be listed).
void OpenNewsgroupEditorWith(SClientApp* app, SServerConn* server, const SNewsgroupRecord* record);
// 716.
void SaveNewsgroup(SClientApp* app, SNewsgroupWindow* window);
// The group's editor goes (its group leaves the list).
void CloseNewsgroupEditor(SNewsgroupEntry* group);
// A "Newsgroup List" arrived: the saved editors of the server go.
void CloseSavedNewsgroupEditors(SClientApp* app, SServerNews* news);
// A save was refused: the saved editors of the server show again.
void ShowSavedNewsgroupEditors(SClientApp* app, SServerNews* news);
// Every editor and the delete question of the server (its teardown).
void CloseNewsgroupWindows(SClientApp* app, SServerNews* news);
// 713, 714: "Delete newsgroup "<name>" and all messages inside it?", replacing an open question.
void AskDeleteNewsgroup(SClientApp* app, SServerNews* news, u32 groupId);
// An "Account Class List" arrived: every editor's access list of the server gets the classes.
void RefreshNewsAccessLists(SClientApp* app, SServerConn* server, u32 replyTo);

// 714, 716, 717, added by client/Features.cpp.
void AddNewsgroupWindowCommands();
