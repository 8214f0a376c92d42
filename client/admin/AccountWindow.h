#pragma once
// The account window ("akte"): one account on two pages, "General" (name, login, comments, dates,
// password, class) and "Access Privileges" (class, colour, and the privileges the account overrides
// against its class's). Opened empty for a new account or from "Account Info" (510); saved as
// "Create Account" (507) or "Set Account" (511); a saved window hides until the server has answered.
// Also the confirmation before an account is deleted ("aktd", one per server).
//
// Passwords never leave the client: only the key of a typed password is sent, made at save; the
// boxes keep a password that was not retyped (32 zero bytes are sent).
#include "client/admin/AdminWindows.h"
#include "client/admin/RandomPassword.h"

struct SAccountsWindow;

struct SAccountWindow {
    SAdminEditor editor;
    SView* pageMenu;        // "pmnu"
    SView* panels[2];       // "pnl0", "pnl1"
    SView* name;            // "naam"
    SView* login;           // "lgin"
    SView* comments;        // "kmnt"
    SView* dates;           // "daat"
    SView* modifiedBy;      // "lmby"
    SView* password1;       // "pas1"
    SView* password2;       // "pas2"
    SView* emptyPassword;   // "npas"
    SView* classPopup2;     // "kls2" (General)
    SView* classPopup;      // "klas" (Access Privileges)
    SView* color;           // "kolr"
    SView* holder;          // "prvs"
    SView* deleteButton;    // "dele"
    SView* privileges;      // the privilege list (account mode)
    SView* shownPanel;
    SPString openedLogin;   // at most 63 bytes; empty for a new account
    SRandomPasswordCopy random;
};

struct SAccountDeleteWindow {
    SWindow window;
    SView* login;           // "objc"
    SView* serverName;      // "svrn"
    SServerConn* server;
};

void OpenNewAccountWindow(SClientApp* app, SAccountsWindow* accounts);
void HandleAccountInfo(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);
void SaveAccount(SAccountWindow* window);
// An open window of the login is brought forward: true; false when none is open.
bool BringAccountWindowForward(SServerConn* server, const u8* login, u32 length);
// A new class list: each open window whose chosen class is still listed shows its new map.
void RefreshAccountWindowClasses(SClientApp* app, SServerConn* server, u32 replyTo);

void SwitchAccountEditPage(SAccountWindow* window, u32 item);
void SelectAccountClass(SAccountWindow* window, u32 item);
void ToggleEmptyPassword(SAccountWindow* window);
void SyncEmptyPasswordBox(SAccountWindow* window);
void FillAccountRandomPassword(SAccountWindow* window, u32 modifiers);

void ConfirmDeleteSelectedAccount(SAccountsWindow* accounts, u32 row);
void ConfirmDeleteEditedAccount(SAccountWindow* window);
void DeleteAccount(SAccountDeleteWindow* confirmation);
void CloseAccountDeleteQuestion(SServerConn* server);

// Commands 940-946, 961-963, the reply 510 and what refused saves do, added by client/Features.cpp.
void AddAccountWindowParts();
