#pragma once
// A server's process monitor ("pros", command 980): the processes of the server's computer in a
// sortable, searchable list whose columns follow what the server sends, a memory bar and a status
// line. It opens with "Open Process Monitor" (800) and shows every "Process List" (803), asked for
// or not; key r and "Refresh" ask again (802). The row menu's actions on a process ("Exit/Terminate
// Process", 804) go only after an alert that names the server, the action and the process, whose
// default is "Cancel". Closing sends "Close Process Monitor" (801). One window per connection.
#include "client/admin/ProcessListRecords.h"
#include "ui/view/UViewWindow.h"

struct SClientApp;
struct SServerConn;
struct SMessageWindow;

struct SProcessMonitorWindow {
    SWindow window;
    SView* listHolder;           // "list", where the list goes
    SView* list;                 // the column list of SProcessRow rows, with its find field
    SView* status;               // "stat"
    SView* memoryBar;            // "mbar"
    u32 connectionId;
    SProcessList processes;
    SMessageWindow* question;    // the open question about an action, or null
    u8 pendingAction[kProcessActionSize];   // the 804 it asks about
};

void OpenProcessMonitorWindow(SClientApp* app, u32 connectionId);                            // 980
void HandleProcessList(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);   // 803

// Command 980, the handlers of 803 and the teardown, added by client/Features.cpp.
void AddProcessMonitorParts();
