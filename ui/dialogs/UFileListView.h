#pragma once
// The file dialogs' list: a list view ("LSTS") that keeps its own items (one folder's content or the
// mounted volumes), shows them as 34-pixel rows with the item's category picture and its name,
// sorted by name and filtered by the list's type-to-find text, and offers a row menu with
// "Get Info" and, unless noChoose is set, "Choose". Items are added first and the rows rebuilt
// afterwards; the rows are only a sorted, filtered view of the items, so a rebuild drops the
// selection.
#include "core/Types.h"
#include "core/UArray.h"
#include "core/URect.h"
#include "ui/view/classes/UListView.h"

struct SMenu;
struct SInputEvent;
struct SImagePort;

// One item: the record, then its name as a length-prefixed string, in one block.
struct SFileListItem {
    uptr value;          // a volume's reference; 0 for the items of a folder
    u32 kind;            // kItem* of UFileSys.h; volumes carry 0x88
    u16 category;        // theme picture of the item's icon
    SPString* name;      // the copy behind the record
};

struct SFileListView {
    SListView list;
    SWordArray items;    // SFileListItem*, in the order added
    u8 noChoose;         // the row menu has no "Choose"
};

constexpr u32 kFileListPaneFlags = 0x102;
constexpr u32 kFileListFlags = 0x214;
constexpr u32 kFileListRowHeight = 34;
constexpr u32 kFileListIconWidth = 40;
constexpr u32 kFileListGetInfo = 1005;
constexpr u32 kFileListChoose = 1007;
constexpr u32 kVolumeItemKind = 0x88;

// Theme colours of the drawing.
constexpr u32 kFileListNameColumnColor = 19;
constexpr u32 kFileListIconColumnColor = 15;
constexpr u32 kFileListSelectedColor = 17;
constexpr u32 kFileListSelectedTextColor = 18;
constexpr u32 kFileListTextColor = 16;
constexpr u32 kFileListGridColor = 20;

inline bool IsFolderLike(const SFileListItem* item) { return item && (item->kind & 0x42); }

namespace UFileChooser {
// Every operation but the callbacks raises 0x10019 for a view that is not a live file list.
SFileListView* NewFileListView(SView* parent, const SRect* rect, u32 options, u32 command);
SFileListView* CheckFileList(const void* view);
void AddListItem(SView* view, u16 category, u32 kind, const SPString* name, uptr value);   // rows unchanged
void ClearListItems(SView* view);          // rows and items go
void RebuildListRows(SView* view);         // sorted, filtered by the find text; every row replaced
void SelectListItemByName(SView* view, const SPString* name);   // byte for byte; none: nothing
SFileListItem* GetListItem(SView* view, u32 row);                // null when the row has none

// The model's and pane's callbacks, the view as context.
void FreeListItems(void* view);
void DrawListBackground(void* view, u32 part, u8 drawState, SImagePort* port, const SRect* partBounds,
                        const SRect* update, void* argument);
void DrawListRow(void* view, void* item, u32 row, u32 state, SImagePort* port, const SRect* rowRect,
                 const SRect* updateRect);
void BuildListRowMenu(void* view, void* item, u32 row, SMenu* menu, const SInputEvent* event);
int CompareListItems(void* context, uptr a, uptr b);     // the names' text order (case breaks ties)
bool FilterListItem(void* view, uptr item);               // the find text occurs in the name, any case
}  // namespace UFileChooser
