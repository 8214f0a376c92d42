#pragma once
// The news window ("news"): the outline of the logged-in servers with their newsgroups above, the
// messages of the chosen group below (MessageView.h), the "Sort By:" list and "Post Message...".
// Made hidden at start-up, hidden by its close box, it lives until the program ends. The news
// transactions' replies and events reach it through the server dispatcher's tables; the post
// windows (PostWindow.h) and the newsgroup editors (NewsgroupWindow.h) send their commands to the
// application, which hands them here.
#include "client/news/NewsRecords.h"
#include "ui/view/UViewWindow.h"

struct SClientApp;
struct SServerConn;
struct SViewMessage;

struct SNewsWindow {
    SWindow window;
    SView* groupHolder;            // "grpl": the outline takes its place
    SView* messageHolder;          // "msgs": the message view takes its place
    SView* dividerPlace;           // "hspr": the divider takes its place
    SView* sortMenu;               // "sort"
    SView* postButton;             // "post"
    SView* outline;                // a column tree list
    SView* messages;               // "MyNz"
    SView* divider;                // between the outline and the messages
    SNewsgroupEntry* shown;        // the group whose messages show, or null
    SNewsgroupEntry placeholder;   // the row of a server without newsgroups
    SClientApp* app;
};

// Built hidden (the application's newsWindow).
SNewsWindow* CreateNewsWindow(SClientApp* app);
SNewsWindow* NewsWindowOf(SClientApp* app);   // null when there is none

// The news a logged-in server keeps (made by the login step); null for any other record.
SServerNews* ServerNewsOf(SServerConn* server);
// The server of a news record, when it is still a listed server connection.
SServerConn* ServerOfNews(SClientApp* app, SServerNews* news);
// Sends a news request on the server's connection; its id, or 0 when the connection refused it
// (the error is reported).
u32 SendNewsRequest(SServerConn* server, u32 type, const u8* data, u32 length);

// At login: the server's row at its sorted place (once).
void AddServerToNewsOutline(SClientApp* app, SServerConn* server);
// At teardown: the server's row goes; a group of it that was shown is detached.
void RemoveServerFromNews(SClientApp* app, SServerConn* server);
// 722: shown and raised, or "Not Connected" without a server.
void ShowNewsWindow(SClientApp* app);
// 723 and the "after login" option: the server's row expanded, the window shown and raised.
void ShowNewsForServer(SClientApp* app, SServerConn* server);

// The server's rows again from its newsgroups (a "Newsgroup List" arrived), expanded when asked.
void RebuildServerRows(SClientApp* app, SServerConn* server, bool expand);
// A group's row and its server's row redrawn (counts and unread marks changed).
void RedrawNewsgroupRow(SClientApp* app, SNewsgroupEntry* group);
// A group's list is no more: the message view lets it go when it showed it.
void ForgetShownGroup(SClientApp* app, SServerNews* news);

// The window's commands (700 to 723 but the message view's, the editors' and the post windows'),
// the replies and events of the news, the login and teardown steps; added by client/Features.cpp.
void AddNewsCommands();
