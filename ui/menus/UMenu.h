#pragma once
// SMenu: the one menu object of the toolkit. An ordered list of items (text, command, value, tag, flag
// bits, an icon or colour, a shortcut key), each mirrored by one row of the menu's own row list, shown
// on demand in a pop-up window beside an anchor. Choosing an item sends an SViewMessage to the
// selection handler (code 1; Escape and a click outside send code 10); the handler closes or disposes
// the menu, and the menu touches nothing after calling it. Menus are also stored as "%MNU" blocks in
// MENU resources.
//
// Every operation checks its menu first (0x10019 "PM"), except Dispose, RemoveItem and
// RemoveAllItems, which ignore a null or stale menu, and GetPopUpWindow, which answers null. Indexes
// are u32; -1 means none or, where an index is inserted at, the end. A missing item raises 0x1000c
// "PM" in setters and in GetItemShortcut and GetItemIcon; other getters answer 0, false or -1.
#include "core/Types.h"
#include "core/UArray.h"
#include "core/UMemory.h"
#include "core/URect.h"
#include "graphics/UColor.h"

struct SInputEvent;
struct SImagePort;
struct SListModel;
struct SPlatformWindow;
struct STimer;
struct SViewMessage;
struct SMenu;

// Item flags (24 bits).
constexpr u32 kMenuItemModifierMask = 0x00FFFF;   // shortcut modifiers as the input event's
constexpr u32 kMenuItemKeyCode = 0x4000;          // the shortcut key is a key code
constexpr u32 kMenuItemSeparator = 0x010000;
constexpr u32 kMenuItemChecked = 0x020000;
constexpr u32 kMenuItemDisabled = 0x040000;
constexpr u32 kMenuItemSubmenu = 0x080000;
constexpr u32 kMenuItemIconPicture = 0x100000;    // icon is a theme picture number
constexpr u32 kMenuItemIconColor = 0x200000;      // icon is an SColor: a swatch
constexpr u32 kMenuItemDash = 0x400000;           // a dash in the check column (mixed state)
constexpr u32 kMenuItemFlagMask = 0xFFFFFF;
constexpr u32 kMenuSeparatorFlags = kMenuItemSeparator | kMenuItemDisabled;

// Menu flags.
constexpr u32 kMenuCommands = 0x1;                // the client's command menus; no behaviour of its own
constexpr u32 kMenuChoice = 0x2;                  // choosing selects; the selected text is shown
constexpr u32 kMenuToggle = 0x4;                  // choosing flips the check mark
constexpr u32 kMenuTallRows = 0x8;                // rows of 18 pixels instead of 16

// Message codes sent to the selection handler.
constexpr u32 kMenuChosen = 1;
constexpr u32 kMenuCancelled = 10;

constexpr u32 kMenuMagic = 0x51bd8891;
constexpr u32 kMenuMaxPlaces = 9;                 // PopUp modes 0..9

using MenuHandlerProc = void (*)(void* context, SViewMessage* message);
using MenuChangedProc = void (*)(void* context);
using MenuSubmenuProc = void (*)(void* context, SMenu* menu, u32 item, SMenu* submenu, u32 modifiers);
using MenuPopUpProc = void (*)(void* context, SMenu* menu, u32 modifiers, bool opening);
// The row list's drag slots (the menu stores them there): whether a drop on the row would be taken;
// the row that took a drop.
using MenuTrackRowProc = bool (*)(void* context, u32 row, const SRect* rowRect, const SInputEvent* drag);
using MenuChooseRowProc = bool (*)(void* context, u32 row, const SInputEvent* drag, u32 reserved);

struct SMenuItem {
    u32 tag;                 // free for the application
    u32 command;
    u32 value;
    u32 flags;               // kMenuItem*, 24 bits
    u32 icon;                // IKON id, theme picture number or SColor, by the flags; 0 none
    u16 shortcutKey;         // a character, or a key code with kMenuItemKeyCode
    u8 extra1, extra2;       // kept and carried in "%MNU"
    SPString text;
    SPString subtext;        // read from "%MNU" data, never written back
};

struct SMenu {
    u32 magic;
    SPlatformWindow* window;          // the pop-up window while open
    SListModel* rows;                 // one row per item
    SWordArray items;                 // SMenuItem*, in order
    MenuHandlerProc handler;
    void* handlerContext;
    MenuChangedProc changed;
    void* changedContext;
    MenuSubmenuProc submenuProvider;
    void* submenuContext;
    MenuPopUpProc popUpNotice;
    void* popUpContext;
    u16 shownWidth, shownHeight;      // content size of the last layout
    u32 widthCache;                   // the widest item's width, kWidthStale when stale
    u32 widestItem;
    SPoint popPoint;                  // screen point of the opening event
    u32 popTime;                      // low word of its time
    u32 flags;
    SPString* title;                  // null: none
    i32 selected;                     // choice menus: the selected item, -1 none
    u8 itemHeight;                    // 16, or 18 with kMenuTallRows
    u8 layoutStale;
    SMenu* submenu;                   // the open submenu
    i32 submenuItem;                  // its item, -1 none
    // A scrolling menu window.
    SRect scrollBar;                  // content coordinates
    STimer* repeatTimer;              // auto-repeat of a held bar part
    u32 scrollValue, scrollMax;
    u32 listWidth;                    // the rows' width (content width without the bar)
    u32 contentHeight;                // item count × itemHeight
    u32 pageSize;                     // the visible height
    i32 thumbGrab;
    u8 hotPart;                       // the held bar part, 0 none
    u8 scrolls;
    u8 scrollEnabled;
    u8 repeating;
    u8 pageStep;
    u8 pressSeen;                     // a mouse-down reached the open window
    SMenu* nextLive;                  // every live menu, for IsMenu
    SCallCount calls;                 // operations running (UMemory::CallHold)
};

namespace UMenu {
constexpr u32 kWidthStale = 0xFFFFFFFF;
constexpr u32 kMaxTextLength = 255;

// ---- life and display
SMenu* New(MenuHandlerProc handler, void* context, u32 flags);
void Dispose(SMenu** ref);                   // also the open submenu, window, rows, timer and items
// Opens the menu beside the anchor (null: the event's point) placed by mode 0..9; without an event the
// pointer and the time. An open menu is closed first. Coordinates are the screen's. Before the window
// system has started (a model's tests) the menu is laid out but not shown.
void PopUp(SMenu* menu, const SInputEvent* event, const SRect* anchor, u32 mode);
void Close(SMenu* menu);                     // a menu that was open tells its pop-up notice (…, 0, false)
bool IsOpen(SMenu* menu);
SPlatformWindow* GetPopUpWindow(SMenu* menu);
void ChooseItem(SMenu* menu, u32 index, u32 modifiers);   // as if clicked; missing item out of range
bool IsMenu(const void* pointer);            // a live menu: callers check after a call out

// ---- items
u32 InsertItemText(SMenu* menu, u32 index, u32 command, const u8* text, u32 length, u32 flags, u32 value,
                   u16 shortcutKey);         // → the index used (clamped to the count)
u32 InsertItem(SMenu* menu, u32 index, u32 command, const SPString* text, u32 flags, u32 value, u16 shortcutKey);
u32 AppendItemText(SMenu* menu, u32 command, const u8* text, u32 length, u32 flags, u32 value, u16 shortcutKey);
u32 AppendItem(SMenu* menu, u32 command, const SPString* text, u32 flags, u32 value, u16 shortcutKey);
u32 InsertSeparator(SMenu* menu, u32 index);
u32 AppendSeparator(SMenu* menu);
bool RemoveItem(SMenu* menu, u32 index);
void RemoveAllItems(SMenu* menu);
void MoveItems(SMenu* menu, u32 from, u32 count, u32 to);   // to: the run's final first index
void SortItems(SMenu* menu, u32 first, u32 count);          // by text; clipped to the menu
u32 GetItemCount(SMenu* menu);
bool IsValidIndex(SMenu* menu, u32 index);
// Insert, remove, move and sort keep the selection and the open submenu on their items.

// ---- item fields
void SetItemText(SMenu* menu, u32 index, const u8* text, u32 length);   // cut to 255 bytes, whole characters
u32 GetItemText(SMenu* menu, u32 index, u8* buffer, u32 max);          // → bytes copied
u8 GetItemTextLength(SMenu* menu, u32 index);
void SetItemCommand(SMenu* menu, u32 index, u32 command);
u32 GetItemCommand(SMenu* menu, u32 index);
void SetItemFlags(SMenu* menu, u32 index, u32 flags);                  // 24 bits; no redraw
u32 GetItemFlags(SMenu* menu, u32 index);
void SetItemShortcut(SMenu* menu, u32 index, u16 key, u16 modifiers);  // the key and the low 16 flag bits
u16 GetItemShortcut(SMenu* menu, u32 index, u32* modifiers);
void SetItemIcon(SMenu* menu, u32 index, u32 picture);                 // a theme picture; sets 0x100000
void SetItemColor(SMenu* menu, u32 index, SColor color);               // clears 0x100000
u32 GetItemIcon(SMenu* menu, u32 index, bool* isPicture);
void SetItemTag(SMenu* menu, u32 index, u32 tag);
u32 GetItemTag(SMenu* menu, u32 index);
u32 FindItemByTag(SMenu* menu, u32 tag);                               // the first match or -1
void SetItemValue(SMenu* menu, u32 index, u32 value);
u32 GetItemValue(SMenu* menu, u32 index);
u32 FindItemByValue(SMenu* menu, u32 value);
void SetItemValues(SMenu* menu, u32 first, u32 count, u32 value);      // a run past the end: missing item
bool EnableItem(SMenu* menu, u32 index, bool enable);                  // → changed
bool IsItemEnabled(SMenu* menu, u32 index);
bool IsSeparator(SMenu* menu, u32 index);
bool CheckItem(SMenu* menu, u32 index, bool check);                    // → changed
bool CheckOnlyItem(SMenu* menu, u32 index);                            // → any changed
bool ToggleItemCheck(SMenu* menu, u32 index);                          // → now checked
bool IsItemChecked(SMenu* menu, u32 index);
bool UncheckAllItems(SMenu* menu);
u32 FindItemByText(SMenu* menu, const u8* text, u32 length);           // exactly these bytes, or -1
// The first item whose shortcut matches a key event: its modifier bits must be held, others do not
// block (looser than UKeyboard::IsKeyShortcut on purpose). -1 none.
u32 FindItemByShortcut(SMenu* menu, const SInputEvent* event);
bool FindNextEnabledItem(SMenu* menu, u32* index);       // after *index (-1: from the start); else the count
bool FindPreviousEnabledItem(SMenu* menu, u32* index);   // before *index (past the count: from the end); else 0

// ---- selection, title, flags and callbacks
bool SetSelection(SMenu* menu, u32 index);               // outside the menu clears it; → changed
bool SelectItemByValue(SMenu* menu, u32 value);
i32 GetSelection(SMenu* menu);                           // -1 also for a stored index that names no item
u32 GetSelectedValue(SMenu* menu);                       // 0 when none
u32 GetSelectedTag(SMenu* menu);
void SetTitleText(SMenu* menu, const u8* text, u32 length);
void SetTitle(SMenu* menu, const SPString* title);
u32 GetDisplayText(SMenu* menu, u8* buffer, u32 max);    // a choice menu's selected text, else the title
void SetFlags(SMenu* menu, u32 flags);                   // also the item height
u32 GetFlags(SMenu* menu);
void SetSelectionHandler(SMenu* menu, MenuHandlerProc handler, void* context);
MenuHandlerProc GetSelectionHandler(SMenu* menu, void** context);
void SetChangeCallback(SMenu* menu, MenuChangedProc proc, void* context);
void SetSubmenuCallback(SMenu* menu, MenuSubmenuProc proc, void* context);
void SetPopUpCallback(SMenu* menu, MenuPopUpProc proc, void* context);
void SetTrackRowCallback(SMenu* menu, MenuTrackRowProc proc, void* context);
void SetChooseRowCallback(SMenu* menu, MenuChooseRowProc proc, void* context);

// ---- "%MNU" blocks (big-endian): a header of 40 bytes plus the title, then one record per item
u32 GetFlatSize(SMenu* menu);
u32 Flatten(SMenu* menu, u8* buffer, u32 capacity);      // 0x1001a before the first byte that would not fit
u8* NewFlat(SMenu* menu, u32* size);                     // the caller frees it with UMemory::Free
SMenu* Unflatten(const u8* data, u32 size);              // no selection handler
SMenu* NewFromResource(MenuHandlerProc handler, void* context, u32 resourceId);   // a "MENU" resource
// Inserts a block's items at the index (clamped; -1 the end) → that index; count gets the block's item
// count. Items before a failing record stay.
u32 InsertItemsFromData(SMenu* menu, u32 index, const u8* data, u32 size, u32* count);
u32 InsertItemsFromResource(SMenu* menu, u32 index, u32 resourceId, u32* count);

// ---- menu windows: a thin-framed pop-up holding the rows and, past the screen's height, a scroll bar
constexpr u32 kWindowStyle = 0x0A800090;          // shown raised, pop-up, thin frame, kept on screen
constexpr u32 kFrameKind = 0x02800000;
constexpr u32 kMinWidth = 80, kMaxWidth = 600, kMinHeight = 10;
constexpr u32 kScrollBarWidth = 15;
constexpr u32 kMaxScrollHeight = 704;
constexpr u32 kRepeatDelay = 200, kRepeatInterval = 35;   // ms
constexpr u32 kSubmenuInset = 5, kSubmenuRoom = 150;       // pixels
// Drag events of a platform that has them (this one delivers none).
constexpr u32 kEventDragEnter = 16, kEventDragOver = 17, kEventDragLeave = 18, kEventDrop = 20;

// The row list's callbacks and the window's handlers; public so tests drive them like the platform.
void HandleRowNotify(void* context, SViewMessage* message);   // codes 1 and 7 choose the row
void InvalidateRect(void* context, const SRect* rect);
void DrawRow(void* context, void* item, u32 row, u32 state, SImagePort* port, const SRect* rowRect,
             const SRect* updateRect);
void HandleUpdate(void* refcon);
void HandleKey(void* refcon, const SInputEvent* event);
void HandleMouse(void* refcon, const SInputEvent* event);    // content coordinates
void HandleDrag(void* refcon, const SInputEvent* event);
void HandleClickOutside(void* refcon);                       // the cancel message, code 10

// Layout and the window's parts.
u32 GetContentWidth(SMenu* menu);                            // 80 or more, from the width cache
void LayOut(SMenu* menu, const SRect* screen, i32* width, i32* height);
void UpdateLayout(SMenu* menu);                              // an open menu whose items changed
void DrawContent(SMenu* menu, SImagePort* port, const SRect* update);
bool MoveHighlightByKey(SMenu* menu, u32 keyCode);           // the arrow keys
void SetScrollValue(SMenu* menu, u32 value);
void ScrollRepeat(void* refcon, STimer* timer);
void OpenSubmenu(SMenu* menu, u32 item, u32 modifiers);      // -1 closes the open one

// The menu operations the core and the graphics layer use; called at the toolkit's start-up.
void InstallMenuOps();
}  // namespace UMenu
