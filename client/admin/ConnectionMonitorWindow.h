#pragma once
// A server's connection monitor ("kmon", command 1800): every connection to the server in a
// sortable list, the totals under it and the details of the selected connection, refreshed on
// request (key r, "Refresh Now") and by a timer of 5 s to 5 min. The monitor opens with "Open
// Connection Monitor" (140) and asks for snapshots with "Get Connection Monitor Info" (142), one at
// a time and only while the window can show them and the server's send queue is short; an error
// answer to 142 stops the timer. Closing sends "Close Connection Monitor" (141). One window per
// connection.
#include "client/admin/ConnectionMonitorRecords.h"
#include "ui/view/UViewWindow.h"

struct SClientApp;
struct SServerConn;
struct SError;
struct STimer;

struct SConnectionMonitorWindow {
    SWindow window;
    SView* listHolder;           // "list", where the list goes
    SView* list;                 // the column list of SMonitorRow rows
    SView* totals;               // "totl"
    SView* detailsBox;           // "dbox"
    SView* user;                 // "user"
    SView* accountClass;         // "aktk"
    SView* address;              // "adrs"
    SView* loginTime;            // "lgtm"
    SView* idleTime;             // "idtm"
    SView* task;                 // "task"
    SView* file;                 // "filn", the path's pop-up
    SView* progress;             // "prgb"
    SView* status;               // "stat"
    u32 connectionId;
    u8 detailsShown;
    u8 requestOutstanding;
    u16 period;                  // seconds; 0 no automatic refresh
    STimer* timer;
    SMonitorRows rows;
};

void OpenConnectionMonitorById(SClientApp* app, u32 connectionId);                    // 1800
void OpenConnectionMonitorWindow(SClientApp* app, SServerConn* server);
void ReadMonitorReply(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length);   // 143
// The failed request's part of an error reply to 142: stops the timer. Answers the type to report.
u32 StopMonitorAutoRefresh(SClientApp* app, SServerConn* server, const SError* error);

// Command 1800, the handlers of 143 and of a failed 142, and the teardown, added by
// client/Features.cpp.
void AddConnectionMonitorParts();
