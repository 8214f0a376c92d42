#pragma once
// The privilege list: a list view (no column header) of one row per privilege table row, 20 pixels
// high, without items, showing one set of privilege maps. In class mode a click toggles the class's
// bit; in account mode it steps the account's state as class -> granted -> denied. Rows are never
// selected. The owner fills the maps, redraws the view and reads them back when saving.
#include "client/admin/Privileges.h"
#include "ui/view/classes/UListView.h"

struct SImagePort;
struct SInputEvent;

struct SPrivilegeListView {
    SListView list;
    SPrivilegeMaps maps;   // zero when made
};

constexpr u32 kPrivilegeRowHeight = 20;

SView* CreatePrivilegeListView(SView* parent, const SRect* rect, u32 options);
SPrivilegeMaps* PrivilegeMapsOf(SView* view);   // 0x10019 unless a live privilege list
void RedrawPrivilegeList(SView* view);

// The list's row drawer and the pane's content mouse, the view as context.
void DrawPrivilegeRow(void* view, void* item, u32 row, u32 state, SImagePort* port, const SRect* rowRect,
                      const SRect* update);
void ClickPrivilegeRow(void* view, u32 part, u32 kind, SInputEvent* event);
