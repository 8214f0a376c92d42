#pragma once
// The shutdown window ("shds", command 800) and the upgrade window ("upgs", command 820) of a
// server, one of each per connection. "Shutdown" (801) sends "Shutdown Server" (174) with the
// message and the mode of the three exclusive boxes; ending the server program goes at once (the
// window was the question), restarting or shutting down the server's computer only after an alert
// that names the server and the mode, whose default is "Cancel". "Upgrade" (821) runs a program the
// administrator uploaded, so it too goes ("Upgrade Server Software", 175) only after such an alert.
// "Cancel" (802, 822) and the close boxes close the windows.
#include "ui/view/UViewWindow.h"

struct SClientApp;
struct SMessageWindow;

struct SShutdownWindow {
    SWindow window;
    SView* message;              // "text"
    SView* serverName;           // "svrn"
    SView* exitServer;           // "exit"
    SView* restart;              // "rest"
    SView* powerOff;             // "pwro"
    u32 connectionId;
    u16 confirmingMode;          // the mode the open question asks about
    SMessageWindow* question;    // the open question, or null
};

struct SUpgradeWindow {
    SWindow window;
    SView* serverName;           // "svrn"
    SView* version;              // "vers"
    SView* instructions;         // "inst"
    u32 connectionId;
    SMessageWindow* question;
};

void OpenShutdownServerWindow(SClientApp* app, u32 connectionId);   // 800
void OpenUpgradeServerWindow(SClientApp* app, u32 connectionId);    // 820

// Commands 800 and 820 and the teardown of both windows, added by client/Features.cpp.
void AddServerControlParts();
