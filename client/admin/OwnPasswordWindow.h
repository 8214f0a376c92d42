#pragma once
// The change-own-password window ("chop"): the password of the account the user is logged in with,
// sent as its key ("Change Own Password" 550); "Change Own Password Done" (551), or the server's
// refusal, closes it. One per server.
#include "client/admin/RandomPassword.h"
#include "ui/view/UViewWindow.h"

struct SClientApp;
struct SServerConn;

struct SOwnPasswordWindow {
    SWindow window;
    SView* serverName;   // "svrn"
    SView* login;        // "lgin"
    SView* password1;    // "pas1"
    SView* password2;    // "pas2"
    SView* change;       // "butn"
    SServerConn* server;
    SRandomPasswordCopy random;
};

// Command 970: the server's window, made or brought forward.
SOwnPasswordWindow* OpenChangePasswordWindow(SClientApp* app, u32 serverId);
void ChangeOwnPassword(SOwnPasswordWindow* window);
void CloseChangePasswordWindow(SServerConn* server);
void HandleOwnPasswordChanged(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);

// Commands 970-973, the reply 551 and what a refused 550 does, added by client/Features.cpp.
void AddOwnPasswordWindowParts();
