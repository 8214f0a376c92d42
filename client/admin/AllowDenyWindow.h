#pragma once
// The allow/deny entry editor ("svsa", "Edit A/D Address") of the server settings: name, address,
// allow or deny, an expiry and a comment of one row of the allow/deny list. One editor per row,
// and one for a new entry; opening it again brings it forward. "Save" (420) applies the fields (an
// empty or lettered address is refused with a message), "Cancel" (421) and the close box close
// it, "Delete" (422) removes its row and closes it.
#include "client/admin/ServerSettingsRecord.h"
#include "ui/view/UViewWindow.h"

// What the settings window keeps for its allow/deny editors.
struct SAllowDenyList {
    SListModel* list;            // rows of SAllowDenyItem; its dispose-item is FreeAllowDenyRowWithEditor
    SWindow* newEntryEditor;     // the one editor of a new entry, or null
};

struct SAllowDenyWindow {
    SWindow window;
    SView* name;                 // "naam"
    SView* address;              // "adrs"
    SView* allow;                // "alow"
    SView* deny;                 // "deny"
    SView* expires;              // "expt"
    SView* expiry;               // "expi"
    SView* comment;              // "kmnt"
    SView* deleteButton;         // "dele"
    SAllowDenyList* entries;
    SAllowDenyItem* item;        // null: a new entry
};

constexpr u32 kAllowDenyEditFlags = 0x2820;   // local time, day, short month, year, hours and minutes

void InitAllowDenyList(SAllowDenyList* entries, SListModel* list);
void FreeAllowDenyRowWithEditor(void* context, void* item, u32 row);

SAllowDenyWindow* OpenAllowDenyEditor(SAllowDenyList* entries, SAllowDenyItem* item);   // shown
void CloseAllowDenyEditor(SAllowDenyWindow* editor);
void CloseAllowDenyEditors(SAllowDenyList* entries);
void AllowDenyWindowCommand(void* context, SViewMessage* message);
