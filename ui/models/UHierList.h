#pragma once
// The model behind the tree views: a tree of nodes under an invisible, always expanded root, each with
// the owner's data word, a size, flags and ordered children. Nodes are named by ids that carry their
// slot and a generation, so an id kept after its node went is recognised and refused. The expanded
// part of the tree is flattened into rows (indent, expander) by UpdateRows, which the owner calls
// before drawing or hit testing; adding, removing, sorting, resizing, expanding and collapsing only
// mark the rows dirty. Rows are drawn through the owner's DrawRow with expander boxes; the model
// handles selection, expander clicks, double-clicks and a node pop-up menu.
//
// Every operation checks the tree (0x10019 "HL"), except RemoveNode and RemoveChildren, which answer
// false for a bad tree. An id that names no live node raises 0x1000c where a node must exist;
// NodeExists, InvalidateNode, RemoveNode and RemoveChildren answer false instead. Id 0 names the root
// where an operation takes a parent or a starting node.
#include "core/Types.h"
#include "core/UArray.h"
#include "core/UMemory.h"
#include "core/URect.h"

struct SImagePort;
struct SInputEvent;
struct SMenu;
struct SViewMessage;

// Bits 0..19 the slot, bits 20..31 the generation 1..4095.
using SHierNodeId = u32;

constexpr u32 kHierListMagic = 0x1d48f819;
constexpr u32 kHierSlotBits = 20;
constexpr u32 kHierSlotMask = 0xFFFFF;
constexpr u32 kHierMaxSlots = 0xFFFFE;
constexpr u32 kHierMaxDepth = 255;
constexpr u32 kHierMaxSize = 32767;
constexpr u32 kHierMaxIndent = 1024;
constexpr u32 kHierRootId = 0xFFFFFFFF;   // what the root's slot holds; no lookup matches it

// Node flags; the other bits are the owner's and reach DrawRow.
namespace HierNode {
constexpr u8 Selected = 0x01;
constexpr u8 Expanded = 0x04;
constexpr u8 ShowExpander = 0x08;   // an expander even without children (children still to come)
}  // namespace HierNode

// Tree flags.
namespace HierFlag {
constexpr u32 Single = 0x0001;          // single selection by click
constexpr u32 PushButton = 0x0004;      // a node lights while the button is held on it; code 1 on release
constexpr u32 ReportChanges = 0x0080;   // Notify code 3 for selection changes
constexpr u32 ReportDouble = 0x0100;    // Notify code 5 for double-clicks
constexpr u32 NoSelection = 0x0400;
constexpr u32 Grid = 0x0800;            // a one-pixel gap above every row and below the last, rows framed
constexpr u32 ToggleOnClick = 0x1000;   // an expander click toggles at once instead of reporting 8 or 9
}  // namespace HierFlag

// Notify codes (message word 4; word 5 the node).
namespace HierCode {
constexpr u32 Clicked = 1;
constexpr u32 SelectionChanged = 3;
constexpr u32 DoubleClicked = 5;
constexpr u32 MenuCommand = 6;
constexpr u32 ExpandClicked = 8;        // the expander of a collapsed node
constexpr u32 CollapseClicked = 9;      // the expander of an expanded node
}  // namespace HierCode

// Row expander kinds (the x word's bits 16 and 17).
constexpr u32 kHierRowCollapsed = 0x10000;
constexpr u32 kHierRowExpanded = 0x20000;
constexpr u32 kHierRowDrawActive = 0x100;   // added to the state DrawRow gets while active

struct SHierNode {
    SWordArray children;   // child ids in order
    uptr data;
    SHierNodeId parent;    // 0 for top-level nodes
    SHierNodeId id;        // 0 free; the root's slot holds kHierRootId
    u16 width;
    u16 height;            // while free: the generation of the last id
    u8 flags;
    u8 depth;              // 1 top level; the root 0
    u16 reserved;
    u32 cursor;            // the next child of a removal walk
    u32 row;               // the node's row as last built (checked against the row's id)
};

struct SHierRow {
    SHierNodeId id;
    i32 top;               // from bounds.top
    u32 x;                 // bits 0..15 the content's x from bounds.left; bits 16, 17 the expander kind
};

using HierInvalidateProc = void (*)(void* context, const SRect* rect);
using HierDrawRowProc = void (*)(void* context, SHierNodeId id, uptr data, u32 state, SImagePort* port,
                                 const SRect* rowRect, const SRect* updateRect);
using HierNotifyProc = void (*)(void* context, SViewMessage* message);
using HierContentSizeProc = void (*)(void* context, u32 width, u32 height);
using HierDisposedProc = void (*)(void* context);
using HierDisposeNodeProc = void (*)(void* context, SHierNodeId id, uptr data);
using HierBuildRowMenuProc = void (*)(void* context, SHierNodeId id, uptr data, SMenu* menu, const SInputEvent* event);
// The offset from tree coordinates to the screen's, where the node menu is placed.
using HierGetOriginProc = void (*)(void* context, i32* dx, i32* dy);
// Children's data order for sorting (a, b) and searching (key, data): negative, 0 or positive.
using HierCompare = UArray::WordCompare;

template <class Proc>
struct SHierCallback {
    Proc proc;
    void* context;
};

struct SHierCallbacks {
    SHierCallback<HierInvalidateProc> invalidate;
    SHierCallback<HierDrawRowProc> drawRow;
    SHierCallback<HierNotifyProc> notify;
    SHierCallback<HierContentSizeProc> contentSize;
    SHierCallback<HierDisposedProc> disposed;
    SHierCallback<HierDisposeNodeProc> disposeNode;
    SHierCallback<HierBuildRowMenuProc> buildRowMenu;
    SHierCallback<HierGetOriginProc> getOrigin;
};

// Press-tracking modes.
namespace HierTrack {
constexpr u8 None = 0;
constexpr u8 Menu = 2;
constexpr u8 PushButton = 3;
constexpr u8 Follow = 4;   // the selection follows the pointer
}  // namespace HierTrack

struct SHierList {
    u32 magic;               // kHierListMagic while alive, 0 once disposed
    SRect bounds;            // the rows' area in the host's coordinates
    u32 flags;
    SHierNode* nodes;        // slot 0 is the root
    u32 capacity;            // slots
    u32 freeHint;            // no free slot lies below it
    SHierRow* rows;
    u32 rowCount;
    u32 contentWidth, contentHeight;
    SHierCallbacks callbacks;
    SHierNodeId pressNode;
    u16 levelIndent, leafIndent;
    u8 rowsDirty;
    u8 active;
    u8 mousePressed;
    u8 trackMode;            // HierTrack
    SHierNodeId selectedNode;
    SMenu* rowMenu;
    SHierNodeId rowMenuNode;
    // Operations that call out to owners who may dispose the tree keep the record until they end.
    SCallCount calls;
};

namespace UHierList {
SHierList* New(const SRect* bounds, u32 flags);   // null bounds: 0x10002
void Dispose(SHierList** ref);                    // DisposeNode for each live node, then Disposed
void SetBounds(SHierList* t, const SRect* bounds);   // no redraw
void GetBounds(SHierList* t, SRect* out);
bool SetActive(SHierList* t, bool active);         // → changed; no redraw
bool IsActive(SHierList* t);
void SetIndents(SHierList* t, u32 levelIndent, u32 leafIndent);   // each held at 1024
void SetIndent(SHierList* t, u32 indent);
u16 GetIndents(SHierList* t, u32* levelIndent, u32* leafIndent);

// Structure. Index past the child count: the end. Sizes are held at 32767. Depth above 255 or a table
// above 0xFFFFE slots: 0x1000e; a failed add leaves the tree as it was, so the same id comes next.
SHierNodeId AddNode(SHierList* t, SHierNodeId parent, u32 index, u32 width, u32 height, uptr data, u8 flags);
bool RemoveNode(SHierList* t, SHierNodeId id, bool updateNow);   // the subtree, children first
bool RemoveChildren(SHierList* t, SHierNodeId id);                // 0: the whole tree; rows stay dirty
SHierNodeId GetParent(SHierList* t, SHierNodeId id);
uptr GetNodeData(SHierList* t, SHierNodeId id);                   // check NodeExists first
bool NodeExists(SHierList* t, SHierNodeId id);
u32 GetChildCount(SHierList* t, SHierNodeId id);
SHierNodeId GetChild(SHierList* t, SHierNodeId id, u32 index, uptr* data);   // 0 past the last
void SortChildren(SHierList* t, SHierNodeId id, HierCompare compare, void* context);
void SortSubtree(SHierList* t, SHierNodeId id, HierCompare compare, void* context);   // 255 levels
// Binary search of the children's data: the match (index its place) or 0 with the insertion place.
SHierNodeId SearchChildren(SHierList* t, SHierNodeId parent, uptr key, u32* index, HierCompare compare,
                           void* context);
SHierNodeId FindNodeByData(SHierList* t, uptr data, SHierNodeId start, bool deep);   // 0 when absent
SHierNodeId FindNodeByDataAnywhere(SHierList* t, uptr data);
bool SetNodeSize(SHierList* t, SHierNodeId id, u32 width, u32 height);
bool IsExpanded(SHierList* t, SHierNodeId id);
bool AreChildrenShown(SHierList* t, SHierNodeId id);   // the node and every ancestor expanded
bool Expand(SHierList* t, SHierNodeId id);              // false for 0, no children, already expanded
bool Collapse(SHierList* t, SHierNodeId id);

// Rows.
void UpdateRows(SHierList* t);   // only when dirty; redraws from the first changed row
u32 GetContentWidth(SHierList* t);
u32 GetContentHeight(SHierList* t);
u32 GetRowCount(SHierList* t);
const SHierRow* GetRows(SHierList* t);
u32 FindRowByY(SHierList* t, i32 offset);   // the last row starting at or above the offset; 0 at least
bool InvalidateNode(SHierList* t, SHierNodeId id);
bool InvalidateNodeOfData(SHierList* t, uptr data);

// Selection: flag 0x01 of each node; single selection keeps selectedNode.
bool SetNodeSelected(SHierList* t, SHierNodeId id, bool selected);   // → changed
bool MarkNodeSelected(SHierList* t, SHierNodeId id);
bool DeselectNode(SHierList* t, SHierNodeId id);
bool SelectNode(SHierList* t, SHierNodeId id);                       // 0: none
bool IsNodeSelected(SHierList* t, SHierNodeId id);
SHierNodeId GetSelectedNode(SHierList* t);

// Hit testing and drawing, in the bounds' coordinates. Below the last row inside the bounds: the last
// row. A tree without rows answers 0.
SHierNodeId GetNodeAtPoint(SHierList* t, i32 x, i32 y, bool* onExpander);
void Draw(SHierList* t, SImagePort* port, const SRect* update);

// Input, in the tree's coordinates. Exceptions of Notify, BuildRowMenu and GetOrigin reach the caller.
void HandleMouse(SHierList* t, u32 eventType, const SInputEvent* event);   // kEventMouse*
void MouseDown(SHierList* t, const SInputEvent* event);
void MouseUp(SHierList* t, const SInputEvent* event);
void MouseEnter(SHierList* t, const SInputEvent* event);
void MouseMove(SHierList* t, const SInputEvent* event);
void MouseLeave(SHierList* t, const SInputEvent* event);
void HandleRowMenu(void* tree, SViewMessage* message);   // the node menu's selection handler

void SetInvalidateCallback(SHierList* t, HierInvalidateProc proc, void* context);
void SetDrawRowCallback(SHierList* t, HierDrawRowProc proc, void* context);
void SetNotifyCallback(SHierList* t, HierNotifyProc proc, void* context);
void SetContentSizeCallback(SHierList* t, HierContentSizeProc proc, void* context);
void SetDisposedCallback(SHierList* t, HierDisposedProc proc, void* context);
void SetDisposeNodeCallback(SHierList* t, HierDisposeNodeProc proc, void* context);
void SetRowMenuCallback(SHierList* t, HierBuildRowMenuProc proc, void* context);
void SetGetOriginCallback(SHierList* t, HierGetOriginProc proc, void* context);
}  // namespace UHierList
