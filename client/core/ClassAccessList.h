#pragma once
// The class access list: a column list ("CLST") with the columns "Account Class" and "Access", one
// row per account class of the connection (and, where the kind has one, an owner row first): a
// swatch of the class colour and its name, then the access the row gives. Any click in the rows
// opens the row's menu (the pane's mouse adds the context-click bit); the choice (list code 6) is
// applied by the kind and the row redrawn, so the window sees no code 6. Other list messages reach
// the window as usual.
//
// Chats and newsgroups use the level kind over per-class maps: NewClassAccessList(0, holder, &rect,
// options, 180, &kAccessLevelKind, &scheme), then SetAccessListClasses whenever classes arrive, and
// ClassAccessMapsOf(view) for the maps to fill and to save. Folder access brings a kind of its own
// and a larger instance (its rights words after this record).
#include "client/core/ClassAccess.h"
#include "ui/view/classes/UColumnListView.h"

struct SAccountClass;
struct SMenu;

struct SClassAccessKind {
    u8 ownerRow;     // row 0 is the owner ("[Owner]"), row r the class r - 1
    u8 maxClasses;   // rows for at most this many classes
    // The "Access" column's text of a row (the owner row too).
    void (*format)(SView* list, u32 row, SPString* out);
    // The row menu; a row without a menu adds nothing.
    void (*buildMenu)(SView* list, u32 row, SMenu* menu);
    // The menu's choice for a row; true when the row changed.
    bool (*choose)(SView* list, u32 row, u32 itemIndex, u32 itemValue);
};

struct SClassAccessList {
    SColumnListView columns;
    const SClassAccessKind* kind;
    const SAccessScheme* scheme;              // the level kind's maps and levels, else null
    const SAccountClass* classes;             // the connection's array, not owned
    u32 classCount;                           // the classes shown: at most kind->maxClasses
    SClassAccessMap maps[kMaxAccessMaps];     // the level kind's maps, zero when made
};

constexpr u32 kClassAccessRowHeight = 18;

// The levels of a scheme as the row menu, with the class's level checked; classes from 32 on show
// "Invalid!" and ignore choices. Rows are the classes (up to 255), no owner row.
extern const SClassAccessKind kAccessLevelKind;

// Pane flags 2, list flags 0x214, no command; "Account Class" 190 (140..800) and "Access" of the
// given width (100..800). instanceSize 0 gives the plain record.
SView* NewClassAccessList(u32 instanceSize, SView* parent, const SRect* rect, u32 options, u16 accessWidth,
                          const SClassAccessKind* kind, const SAccessScheme* scheme);
SClassAccessList* ClassAccessListOf(SView* view);   // 0x10019 unless a live class access list
// Deletes the rows, keeps the array and min(count, maxClasses) classes, and inserts their rows
// (none without classes; with an owner row one more). Maps and rights stay as they are.
void SetAccessListClasses(SView* view, const SAccountClass* classes, u32 count);
bool AccessListHasClasses(SView* view);              // rows of classes are shown: the list may be saved
SClassAccessMap* ClassAccessMapsOf(SView* view);     // the level kind's maps (kMaxAccessMaps)
void RedrawClassAccessList(SView* view);
// The class of a row, or null for the owner row and rows past the classes.
const SAccountClass* GetAccessListClass(SView* view, u32 row);

// The list's and pane's callbacks, the view as context.
void DrawClassAccessRow(void* view, void* item, u32 row, u32 state, SImagePort* port, const SRect* rowRect,
                        const SRect* update);
void BuildClassAccessMenu(void* view, void* item, u32 row, SMenu* menu, const SInputEvent* event);
void HandleClassAccessNotify(void* view, SViewMessage* message);
void HandleClassAccessMouse(void* view, u32 part, u32 kind, SInputEvent* event);
