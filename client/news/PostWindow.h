#pragma once
// The post window ("nwpm", "Message To: <group>"): a subject and a body for one newsgroup of one
// server. "Send" (708) posts it and closes the window; "Cancel", Escape and the close box (709)
// close it. The windows are kept in their server's list and go with the server.
#include <cstddef>

#include "client/news/NewsRecords.h"
#include "ui/view/UViewWindow.h"

struct SClientApp;
struct SViewMessage;

struct SPostWindow {
    SWindow window;
    SView* groupLabel;        // "grup"
    SView* serverLabel;       // "svrn"
    SView* subject;           // "subj"
    SView* body;              // "body"
    SPostWindow* next;        // the server's post windows
    SServerNews* news;        // the server's news (looked up again before use)
    u32 groupId;
};

constexpr u32 kPostWindowLinkOffset = offsetof(SPostWindow, next);

// Nothing without a group or a server. A given subject fills its field and the body takes the
// keyboard; a given body fills the body.
SPostWindow* OpenPostWindow(SClientApp* app, SNewsgroupEntry* group, const u8* subject, u32 subjectLength,
                            const u8* body, u32 bodyLength);
// 708: sends the post (an empty body, or one of line feeds only, beeps and sends nothing).
void SendPost(SClientApp* app, SPostWindow* window);
void ClosePostWindow(SPostWindow* window);
// Every post window of the server (its teardown).
void ClosePostWindows(SClientApp* app, SServerNews* news);

// 708 and 709, added by client/Features.cpp.
void AddPostWindowCommands();
