#pragma once
// The model of a bar of titled buttons (tabs) of which at most one is current. Each item has a
// caller-chosen id, a title, an icon and a small state; items are laid out left to right in rows
// 24 pixels high every 28, wrapping when the bar is too narrow, and the bar reports the height of
// its rows so that the host can give it that height. A press makes an item current; a context click
// opens a pop-up menu for the current item that the owner fills. Rectangles and points are in the
// host's coordinates (the bar's bounds are given in them).
//
// Every operation but New, Dispose, RemoveItem and the empty mouse entries checks the bar (0x10019
// "PBB"); an absent id raises 0x1000c, a used one 0x1000d. Indexes are u32; -1 means none or, for
// an insertion, the end. Exceptions from callbacks reach the caller, except in RemoveItem's layout.
#include "core/Types.h"
#include "core/UArray.h"
#include "core/UMemory.h"
#include "core/URect.h"

struct SImagePort;
struct SInputEvent;
struct SMenu;
struct SViewMessage;

constexpr u32 kButtonBarMagic = 0x3f9bf863;
constexpr u32 kButtonBarNone = 0xFFFFFFFF;
constexpr u32 kButtonBarMenuCode = 6;       // message code of a command from the item menu

// Item state bits the bar reads.
constexpr u8 kBarItemPicture = 0x01;        // data is a theme picture number
constexpr u8 kBarItemStatusLight = 0x02;    // data is a status-light kind

using BarInvalidateProc = void (*)(void* context, const SRect* rect);
using BarGetOriginProc = void (*)(void* context, i32* dx, i32* dy);
using BarCurrentChangedProc = void (*)(void* context, u32 oldId, u32 newId, u8 byUser);
using BarHeightChangedProc = void (*)(void* context, u32 height);
using BarBuildItemMenuProc = void (*)(void* context, u32 itemId, SMenu* menu, const SInputEvent* event);
using BarNotifyProc = void (*)(void* context, SViewMessage* message);
using BarTrackItemProc = bool (*)(void* context, u32 item, const SRect* rect, const SInputEvent* drag);
using BarChooseItemProc = bool (*)(void* context, u32 item, const SInputEvent* drag, u32 reserved);

template <typename Proc>
struct SBarCallback {
    Proc proc;
    void* context;
};

struct SButtonBarItem {
    SRect rect;                 // all zero before the first layout
    SPString* title;            // the title at the end of this block
    u32 id;
    u32 data;                   // icon, chosen by the state bits; 0 none
    u8 state;
    u8 enabled;
    SPString titleText;         // only len + 1 bytes are allocated
};

struct SButtonBar {
    u32 magic;
    SRect bounds;
    SWordArray items;           // SButtonBarItem*, in display order
    u32 currentIndex;           // kButtonBarNone: none
    SMenu* itemMenu;
    u8 pressed;
    u16 maxItemWidth;           // 24..32768
    u32 contentHeight;
    SBarCallback<BarInvalidateProc> invalidate;
    SBarCallback<BarGetOriginProc> getOrigin;
    SBarCallback<BarCurrentChangedProc> currentChanged;
    SBarCallback<BarHeightChangedProc> heightChanged;
    SBarCallback<BarBuildItemMenuProc> buildItemMenu;
    SBarCallback<BarNotifyProc> notify;
    SBarCallback<BarTrackItemProc> trackItem;
    SBarCallback<BarChooseItemProc> chooseItem;
    SCallCount calls;           // operations running (UMemory::CallHold)
};

namespace UButtonBar {
SButtonBar* New(const SRect* bounds);
void Dispose(SButtonBar** ref);
void SetMaxItemWidth(SButtonBar* bar, u32 width);        // 0: 200; clamped to 24..32768; no layout
void GetBounds(SButtonBar* bar, SRect* out);
void SetBounds(SButtonBar* bar, const SRect* bounds);    // a new left, top or right lays out silently
u32 GetContentHeight(SButtonBar* bar);
void AddItem(SButtonBar* bar, u32 index, u32 id, const SPString* title, u32 data, u8 state);
bool RemoveItem(SButtonBar* bar, u32 id);                // false for a bad bar or an absent id
u32 GetItemCount(SButtonBar* bar);
void SetItemData(SButtonBar* bar, u32 id, u32 data, u32 state);   // only state bits 0 and 1 change
void SetItemDataAt(SButtonBar* bar, u32 index, u32 data, u32 state);
u32 GetItemData(SButtonBar* bar, u32 id, u32* state);
u32 GetItemDataAt(SButtonBar* bar, u32 index, u32* state);
void SetItemTitle(SButtonBar* bar, u32 id, const SPString* title);   // redrawn, not laid out
u32 GetItemTitle(SButtonBar* bar, u32 id, u8* buffer, u32 size);
void SetItemId(SButtonBar* bar, u32 id, u32 newId);
u32 GetItemIdAt(SButtonBar* bar, u32 index);
u32 GetItemIndex(SButtonBar* bar, u32 id);               // -1 when absent
bool HasItem(SButtonBar* bar, u32 id);
bool EnableItem(SButtonBar* bar, u32 id, bool enable);
bool SelectItem(SButtonBar* bar, u32 id);                // an absent id: no current item
bool SelectItemAt(SButtonBar* bar, u32 index);
u32 GetCurrentId(SButtonBar* bar);
bool IsCurrentId(SButtonBar* bar, u32 id);
void Draw(SButtonBar* bar, SImagePort* port, const SRect* update);
void MouseDown(SButtonBar* bar, const SInputEvent* event);
void MouseUp(SButtonBar* bar, const SInputEvent* event);
void MouseMove(SButtonBar* bar, const SInputEvent* event);
void MouseEnter(SButtonBar* bar, const SInputEvent* event);
void MouseLeave(SButtonBar* bar, const SInputEvent* event);
void MouseWheel(SButtonBar* bar, const SInputEvent* event);
// Drags: whether a drop would be taken, whether one was. Nothing on this platform delivers them.
bool StartHoverTracking(SButtonBar* bar, const SInputEvent* drag);
bool TrackMouse(SButtonBar* bar, const SInputEvent* drag);
void ClearHover(SButtonBar* bar);
bool ReleaseHover(SButtonBar* bar, const SInputEvent* drag);
void SetInvalidateCallback(SButtonBar* bar, BarInvalidateProc proc, void* context);
void SetGetOriginCallback(SButtonBar* bar, BarGetOriginProc proc, void* context);
void SetCurrentChangedCallback(SButtonBar* bar, BarCurrentChangedProc proc, void* context);
void SetHeightChangedCallback(SButtonBar* bar, BarHeightChangedProc proc, void* context);
void SetItemMenuCallback(SButtonBar* bar, BarBuildItemMenuProc proc, void* context);
void SetNotifyCallback(SButtonBar* bar, BarNotifyProc proc, void* context);
void SetTrackItemCallback(SButtonBar* bar, BarTrackItemProc proc, void* context);
void SetChooseItemCallback(SButtonBar* bar, BarChooseItemProc proc, void* context);
void HandleItemMenu(void* context, SViewMessage* message);   // the item menus' selection handler
}  // namespace UButtonBar
