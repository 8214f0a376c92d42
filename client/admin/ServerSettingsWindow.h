#pragma once
// A server's settings window ("svrs", command 428): six pages chosen by the pop-up above them
// (General Settings, Port Numbers, Greeting, Allow/Deny Addresses, Server History, Trackers),
// filled from "Server Settings Info" (171) and sent back as "Set Server Settings" (172) by "Save",
// which then waits, disabled and titled "Saving", until "Set Server Settings Done" (173) closes the
// window; an error answer to 172 gives "Save" back. One window per connection; the tracker and
// allow/deny rows each open their own editor (TrackerEntryWindow.h, AllowDenyWindow.h).
#include "client/admin/AllowDenyWindow.h"
#include "client/admin/TrackerEntryWindow.h"
#include "ui/view/UViewWindow.h"

struct SClientApp;
struct SServerConn;
struct SError;

constexpr u32 kSettingsPageCount = 6;

struct SServerSettingsWindow {
    SWindow window;
    SView* pagePopup;            // "pmnu"
    SView* saveButton;           // "save"
    SView* pages[kSettingsPageCount];   // "pag0" .. "pag5"
    SView* serverName;           // "svrn"
    SView* description;          // "svrd"
    SView* address;              // "adrs"
    SView* icon;                 // "svri", the image view
    SView* speedLimitOn;         // "eslm"
    SView* speedLimit;           // "slmt"
    SView* port;                 // "port"
    SView* alternatePort;        // "aprt"
    SView* transferPort;         // "fprt"
    SView* greetingOn;           // "egrt"
    SView* greeting;             // "gret"
    SView* allowDenyHolder;      // "adal"
    SView* history[11];          // "hlgn" .. "hmsc", bits 0 to 10 of the history mask
    SView* historySize;          // "hsiz"
    SView* trackerHolder;        // "trkl"
    SView* registerOn;           // "rjtr"
    SView* trackerList;          // made in "trkl": one display name a row
    SView* allowDenyList;        // made in "adal": name, allow or deny, address, expiry
    STrackerList trackers;
    SAllowDenyList entries;
    u8 page;
    u32 connectionId;
};

// The window with its lists, hidden and empty; a failure leaves nothing.
SServerSettingsWindow* CreateServerSettingsWindow(const SPString* title);
// Fills the window from a settings record (the record's errors leave the window as it was).
void FillServerSettingsWindow(SServerSettingsWindow* window, const u8* data, u32 length);
void ShowSettingsPage(SServerSettingsWindow* window, u32 page);   // 0..5; other pages are ignored

void RequestServerSettings(SClientApp* app, u32 connectionId);                                        // 428
void HandleServerSettingsInfo(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);  // 171
void HandleServerSettingsSaved(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length); // 173
// An error answer to 172: "Save" is enabled and titled again. Answers the type to report.
u32 HandleServerSettingsRefused(SClientApp* app, SServerConn* server, const SError* error);

// Command 428, the handlers of 171 and 173, the failed 172 and the teardown, added by
// client/Features.cpp.
void AddServerSettingsParts();
