#pragma once
// The tracker entry editor ("svst", "Edit Tracker") of the server settings and of the tracker
// server settings: name, comments, address, login, password and groups of one row of a tracker
// list. One editor per row, and one for a new entry per list; opening it again brings it forward.
// "Save" (415) applies the fields (an empty address is refused with a message), "Cancel" (416) and
// the close box close it, "Delete" (417) removes its row and closes it.
//
// A row whose key is not the empty passphrase's opens with the password box unset, so that saving
// without typing keeps the key.
#include "client/admin/TrackerEntry.h"
#include "ui/view/UViewWindow.h"

// What an owner of a tracker list keeps for its editors.
struct STrackerList {
    SListModel* list;            // rows of STrackerEntryItem; its dispose-item is FreeTrackerRowWithEditor
    SWindow* newEntryEditor;     // the one editor of a new entry, or null
    const char* newGroups;       // the groups a new entry starts with, or null for none
};

struct STrackerEntryWindow {
    SWindow window;
    SView* name;                 // "name"
    SView* comments;             // "cmnt"
    SView* address;              // "adrs"
    SView* login;                // "lgin"
    SView* password;             // "pass"
    SView* groups;               // "grps"
    SView* deleteButton;         // "dele"
    STrackerList* trackers;
    STrackerEntryItem* item;     // null: a new entry
};

// The list's callbacks: a row going closes its editor, then frees the row (wiping its key).
void InitTrackerList(STrackerList* trackers, SListModel* list, const char* newGroups);
void FreeTrackerRowWithEditor(void* context, void* item, u32 row);

// Opens (or brings forward) the editor of the item, or of a new entry for a null item; shown.
STrackerEntryWindow* OpenTrackerEntryEditor(STrackerList* trackers, STrackerEntryItem* item);
void CloseTrackerEntryEditor(STrackerEntryWindow* editor);   // forgets it, then disposes it
// Every editor of the list's rows and the new-entry editor.
void CloseTrackerEditors(STrackerList* trackers);
// The editor's message handler (context: the editor).
void TrackerEntryWindowCommand(void* context, SViewMessage* message);
