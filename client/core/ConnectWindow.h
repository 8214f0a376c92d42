#pragma once
// The Connect window ("knkt"): a connection typed by hand (type, name, address, login, password)
// or a connection URL pasted into it; the Connecting window ("kntg"), which shows one record's
// progress until the server's user list arrives; and OpenUrl, which turns a connection URL into a
// connection at once. All end in ConnectTo (client/core/Connections.h).
//
// URL schemes, compared ignoring case: "zqwserver:" (Server), "zqwtracker:" (Tracker),
// "zqwclient:" and "zqwdcc:" (Client/DCC), "zqw:" (Auto-Detect).
#include "core/Types.h"
#include "ui/view/UViewWindow.h"

struct SClientApp;
struct SConnectingWindow;
struct SInputEvent;
struct SUrlParts;

struct SConnectWindow {
    SWindow window;
    SView* root;                   // "kntr"
    SView* type;                   // "type": the connect type, the menu "host"
    SView* name;                   // "naam"
    SView* address;                // "addr"
    SView* login;                  // "lgin": at most 31 bytes
    SView* password;               // "pasw"
    u8 storedKey[32];              // an address book entry's key, while the password is unset
    u32 addressBookId;
    u32 addressBookFlags;
};

// Command 350: the window, made and shown the first time with "Server" chosen, else brought forward.
void OpenConnectWindow(SClientApp* app);
SConnectWindow* CreateConnectWindow();     // hidden
// The address field when empty, else the login field when empty, else the password when it holds
// a typed value, else the address field.
void FocusConnectWindowField(SConnectWindow* window);
// The window's key handler: a key down may be a pasted URL; the rest goes the standard way.
void ConnectWindowKey(void* refcon, const SInputEvent* event);
// Control-V with a connection URL on the clipboard fills the fields (the name emptied) and
// answers true; anything else answers false and pastes as usual.
bool PasteConnectUrl(const SInputEvent* event, SView* type, SView* name, SView* address, SView* login,
                     SView* password);
// The scheme's connect type of a URL text; -1 when it starts with none of the five.
i32 ConnectUrlType(const u8* text, u32 length);
// A pasted text as a connection URL (blanks trimmed): its connect type and parts, which point into
// the text. False when it is none (a text that pastes as text).
bool ReadConnectUrl(const u8* text, u32 length, u8* type, SUrlParts* parts);
// A text field's text, in place (until the field next changes).
const u8* FieldText(SView* field, u32* length);
// A field filled for the user: the caret after its text, where typing would go on.
void SetField(SView* field, const u8* text, u32 length);

// Command 351. An empty address beeps; an e-mail address is explained; else ConnectTo with the
// lower-cased login and the key (the stored one while the password is unset), after which the
// window goes. When ConnectTo fails the window stays with its contents, and the error goes on.
void ConnectFromWindow(SClientApp* app);
// Command 352: the stored key wiped, the window gone.
void CloseConnectWindow(SClientApp* app);

// The Connecting window, hidden: name, address and status ("Connecting...") labels and a Cancel
// button; Cancel, the close box and Escape give 353.
SConnectingWindow* CreateConnectingWindow();

// The URL handler (USocket::SetUrlHandler; context: the application or null for the one).
void OpenUrl(void* context, const u8* text, u32 length);

// The records' window hooks (client/core/Connections.h): the Connecting window, the main window's
// counters, message windows and the error window. Installed at construction.
void InstallConnectionWindowHooks();

// Commands 350 to 352, added by client/Features.cpp.
void AddConnectWindowCommands();
