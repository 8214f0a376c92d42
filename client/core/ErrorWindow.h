#pragma once
// The error window: errors of connections and requests queue in one window that pages through
// them ("Error n of m"), telling whether the client or the server raised each, which operation
// failed, on which server and when, and plays an error sound. Reports are not modal: one that
// arrives while the window is open joins the queue and the entry being read stays.
#include "core/Types.h"
#include "core/UError.h"
#include "core/UList.h"
#include "core/UTime.h"
#include "ui/view/UViewWindow.h"

struct SClientApp;

constexpr u32 kErrorServerNameMax = 95;
constexpr u32 kErrorLabelMax = 63;
constexpr u32 kErrorMessageMax = 512;
// The queue holds at most this many entries; later reports only sound until the window closes.
constexpr u32 kErrorQueueMax = 1000;

// One queued error.
struct SErrorEntry {
    SErrorEntry* next;
    SErrorEntry* previous;
    SError error;
    u32 type;                      // the failed operation's transaction type; 0 none
    SPString serverName;           // at most 95 bytes
    SPString label;                // the context label, at most 63 bytes
    STime time;                    // when it was added
    u16 sequence;                  // its position: 1 for the first
    u8 serverError;                // 1: the server reported it
};

struct SErrorWindow {
    SWindow window;
    SView* intro;                  // "intr"
    SView* message;                // "mesg"
    SView* operation;              // "oper"
    SView* server;                 // "svrn"
    SView* time;                   // "time"
    SView* okay;                   // "OK" of a single entry
    SView* previous;               // "Prev"
    SView* next;                   // "Next"
    SView* nextOk;                 // "OK" in the place of "Next" on the last of several
    SLinkedList entries;           // doubly linked through next and previous
    SErrorEntry* shown;
};

// What the window shows for an entry.
struct SErrorEntryTexts {
    SPString intro;
    SPString operation;
    SPString title;                // "Local Error", "Server Error", or "Error n of m"
    u8 message[kErrorMessageMax];
    u32 messageLength;
};

// A client-side error: not reported when already shown (flag 0x80). Sound slot 0 picks 6 for a
// lost connection and 2 for the rest; a beep when nothing plays.
void ReportLocalError(SClientApp* app, const SError* error, u32 type, const SPString* serverName,
                      const SPString* label, u32 soundSlot);
// An error the server returned, with the type it carries; slot 3 for "Access Denied.", else 2.
void ReportServerError(SClientApp* app, const SError* error, const SPString* serverName);

SErrorWindow* CreateErrorWindow();
// Queues an entry (names cut on characters); the shown entry stays, its buttons are refreshed.
void AddErrorEntry(SErrorWindow* window, const SError* error, u32 type, const SPString* serverName,
                   const SPString* label, u8 serverError);
void ShowErrorEntry(SErrorWindow* window, SErrorEntry* entry);
// The texts of an entry that is number sequence of count. The message is cut to 512 bytes on a
// character, and a short one (under 50 bytes) breaks its line before its last "(", so that the
// error's identification stands on a line of its own.
void MakeErrorEntryTexts(const SErrorEntry* entry, u32 count, SErrorEntryTexts* out);
// That break in place: the character before the last "(" of a text under 50 bytes becomes a line
// feed; a text whose only "(" opens it keeps its first line. The new length.
u32 BreakBeforeLastParenthesis(u8* text, u32 length);

void CloseErrorWindow(SErrorWindow* window);   // 240: hides it and drops every entry
void ShowNextError(SErrorWindow* window);      // 241: the next entry, or closes after the last
void ShowPreviousError(SErrorWindow* window);  // 242

// The window's commands (240 to 242), added by client/Features.cpp.
void AddErrorWindowCommands();
