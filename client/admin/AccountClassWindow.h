#pragma once
// The account class window ("aktc"): one class's name, comments, colour, outgoing speed limit, flood
// protection and privileges, opened from "Account Class Info" (503) and saved as "Set Account Class"
// (504, then 505). A saved window hides until the server has answered (client/admin/AdminWindows.h).
// Classes are only edited: the client makes and deletes none.
#include "client/admin/AdminWindows.h"

struct SAccountClassWindow {
    SAdminEditor editor;
    SView* name;          // "naam"
    SView* comments;      // "kmnt"
    SView* color;         // "kolr"
    SView* speedLimited;  // "spdt"
    SView* speed;         // "spdv"
    SView* flood;         // "flod"
    SView* holder;        // "aksl"
    SView* modified;      // "modd"
    SView* modifiedBy;    // "modu"
    SView* privileges;    // the privilege list (class mode)
    u8 classIndex;        // the class the window was opened with
};

void HandleAccountClassInfo(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
void SaveAccountClass(SAccountClassWindow* window);
// An open window of the class is brought forward: true; false when none is open.
bool BringClassWindowForward(SServerConn* server, u32 classIndex);

// Commands 920 and 921, the reply 503 and what a refused 504 does, added by client/Features.cpp.
void AddAccountClassWindowParts();
