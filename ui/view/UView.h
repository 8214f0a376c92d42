#pragma once
// Views: the rectangles in a window's tree that draw and answer the mouse and the keyboard. Every
// view starts with the SView header and names its class, a read-only table of 46 operation slots
// (SViewClass). Every operation goes through the table; an empty slot means the class does not do
// it. Hosts (containers, the window object, view scrollers) manage their children through the
// host slots. Views report user actions with an SViewMessage sent up to the window's handler.
#include "core/Types.h"
#include "core/UMemory.h"
#include "core/URect.h"
#include "graphics/UColor.h"
#include "graphics/UFontDesc.h"
#include "platform/UAppHooks.h"

struct SInputEvent;
struct SImagePort;
struct SViewClass;

constexpr u32 kViewMagic = 0x5655D881;   // views and window objects alike; 0 once disposed

// The header of every view instance. A host's parent pointer may name a window object, which
// starts with the same magic and class fields; nothing but the host slots reads further.
struct SView {
    u32 magic;
    const SViewClass* viewClass;   // null while the creator runs
    SView* parent;                 // the host holding the view, or null
    SRect bounds;                  // in the parent's coordinate space
    u32 viewId;                    // four-character code; 0 none
    u32 command;
    u16 state;                     // kView* state bits
    u8 classFlags;                 // per-class display bits
    u8 anchors;                    // kAnchor* bits
    SCallCount calls;              // its own slot calls running: a view disposed in one outlives it
};

// State bits.
constexpr u16 kViewWindowHidden = 0x0001;
constexpr u16 kViewWindowShown = 0x0002;
constexpr u16 kViewFocused = 0x0004;
constexpr u16 kViewVisible = 0x0008;
constexpr u16 kViewEnabled = 0x0010;
constexpr u16 kViewFocusable = 0x0020;
constexpr u16 kViewButton1 = 0x0040;      // left
constexpr u16 kViewButton2 = 0x0080;      // right
constexpr u16 kViewButton3 = 0x0100;      // middle
constexpr u16 kViewMouseOver = 0x0200;
constexpr u16 kViewDragOver = 0x0400;
constexpr u16 kViewDrawFailed = 0x0800;   // its host reported its last Draw error; cleared when it draws
constexpr u16 kViewChanged = 0x1000;      // changed by the user; owners read and clear it
constexpr u16 kViewActivation = 0x0007;   // the activation bits, always changed together

// Anchor bits: how a view follows its parent's size changes by (dw, dh).
constexpr u8 kAnchorLeft = 0x01;          // the left edge moves by dw
constexpr u8 kAnchorTop = 0x02;           // the top edge moves by dh
constexpr u8 kAnchorRight = 0x04;         // the right edge moves by dw
constexpr u8 kAnchorBottom = 0x08;        // the bottom edge moves by dh
constexpr u8 kAnchorReportBounds = 0x40;  // SetBounds calls BoundsChanged even for the same rect

// Creation options taken by every creator: the low byte is the anchor byte.
constexpr u32 kViewOptVisible = 0x100;
constexpr u32 kViewOptDisabled = 0x200;
constexpr u32 kViewOptAlternate = 0x400;  // class flag 0x20
constexpr u8 kClassFlagAlternate = 0x20;

// Event kinds views receive beside the platform's (UWindowInput.h).
constexpr u32 kEventKeyRepeat = 7;
constexpr u32 kEventDragEnter = 16;
constexpr u32 kEventDragMove = 17;
constexpr u32 kEventDragLeave = 18;
constexpr u32 kEventDrop = 20;
constexpr u32 kModKeyRepeat = 0x8000;     // a key repeat handed on as a key down by a container

// Class descriptor flags (the word after the code).
constexpr u32 kClassSetTextKeepsPointer = 0x1;   // SetText keeps the caller's bytes: no stack buffers
// Holding the focus, it gets every key down itself: F1, the window list, the global, window and
// container keys all pass it by (a field that records key combinations).
constexpr u32 kClassTakesEveryKey = 0x2;

// The class descriptor: a code, flags, the instance size and 46 slots in this fixed order.
struct SViewClass {
    u32 code;
    u32 flags;                     // kClass*; 0 for most classes
    u32 instanceSize;              // bytes, at least sizeof(SView)
    void (*InitFromData)(SView* view, const u8* data, u32 length, u8 version);                 // 0
    void (*Dispose)(SView* view);                                                              // 1
    SView* (*GetChildHost)(SView* view);                                                       // 2
    void (*BoundsChanged)(SView* view, const SRect* old, const SRect* now);                    // 3
    void (*Draw)(SView* view, SImagePort* image, const SRect* clip, uptr argument);            // 4
    void (*MouseDown)(SView* view, const SInputEvent* event);                                  // 5
    void (*MouseUp)(SView* view, const SInputEvent* event);                                    // 6
    void (*MouseEnter)(SView* view, const SInputEvent* event);                                 // 7
    void (*MouseMove)(SView* view, const SInputEvent* event);                                  // 8
    void (*MouseLeave)(SView* view, const SInputEvent* event);                                 // 9
    void (*MouseWheel)(SView* view, const SInputEvent* event);                                 // 10
    void (*KeyDown)(SView* view, const SInputEvent* event);                                    // 11
    void (*KeyUp)(SView* view, const SInputEvent* event);                                      // 12
    void (*KeyRepeat)(SView* view, const SInputEvent* event);                                  // 13
    bool (*IsOwnDrag)(SView* view, const void* drag);                                          // 14
    bool (*DragEnter)(SView* view, const SInputEvent* event);                                  // 15
    bool (*DragOver)(SView* view, const SInputEvent* event);                                   // 16
    void (*DragLeave)(SView* view, const SInputEvent* event);                                  // 17
    bool (*Drop)(SView* view, const SInputEvent* event);                                       // 18
    void (*GetSize)(SView* view, i32* width, i32* height);                                     // 19
    void (*StateChanged)(SView* view, u16 old, u16 now);                                       // 20
    bool (*HitTest)(SView* view, const SPoint* point);                                         // 21
    void (*SetFont)(SView* view, SFontDesc font, bool retain);                                 // 22
    SFontDesc (*GetFont)(SView* view);                                                         // 23
    void (*SetText)(SView* view, const u8* bytes, u32 length);                                 // 24
    u32 (*GetText)(SView* view, u8* buffer, u32 capacity);                                     // 25
    bool (*Validate)(SView* view);                                                             // 26
    void (*reserved27[4])();                                                                   // 27-30
    u32 (*AddChild)(SView* host, SView* child);                                                // 31
    void (*RemoveChild)(SView* host, SView* child);                                            // 32
    void (*ChildBoundsChanged)(SView* host, SView* child, const SRect* old, const SRect* now); // 33
    void (*InvalidateChildRect)(SView* host, SView* child, const SRect* rect);                 // 34
    void (*RedrawChildRect)(SView* host, SView* child, const SRect* rect);                     // 35
    void (*ChildMessage)(SView* host, SView* sender, SViewMessage* message);                   // 36
    void (*GetChildOrigin)(SView* host, SView* child, i32* x, i32* y);                         // 37
    bool (*GetChildVisibleRect)(SView* host, SView* child, SRect* rect);                       // 38
    void (*ScrollChildRectIntoView)(SView* host, SView* child, const SRect* rect, u32 flags);  // 39
    void (*SetFocusChild)(SView* host, SView* child, bool take);                               // 40
    SView* (*FindChildById)(SView* host, u32 viewId);                                          // 41
    void (*reserved42[4])();                                                                   // 42-45
};

// "QAA!": the header alone with the default operations; the base of run-time classes.
struct SPlainView {
    SView header;
};

namespace UView {
constexpr u32 kPlainCode = FourCC("QAA!");

// The defaults of "QAA!"; other classes and run-time copies keep the ones they do not replace.
void DefaultDraw(SView* view, SImagePort* image, const SRect* clip, uptr argument);   // frame and diagonals
void DefaultMouseDown(SView* view, const SInputEvent* event);    // sets the button's state bit
void DefaultMouseUp(SView* view, const SInputEvent* event);      // clears it
void DefaultMouseEnter(SView* view, const SInputEvent* event);   // sets 0x200
void DefaultMouseLeave(SView* view, const SInputEvent* event);   // clears 0x200
bool DefaultIsOwnDrag(SView* view, const void* drag);            // false
bool DefaultDragEnter(SView* view, const SInputEvent* event);    // sets 0x400, false
bool DefaultDragOver(SView* view, const SInputEvent* event);     // false
void DefaultDragLeave(SView* view, const SInputEvent* event);    // clears 0x400
bool DefaultDrop(SView* view, const SInputEvent* event);         // false
void DefaultGetSize(SView* view, i32* width, i32* height);       // the bounds' size; outs may be null
bool DefaultHitTest(SView* view, const SPoint* point);           // inside the bounds

// The "QAA!" table; a class built on it replaces what it needs (see MakeClass).
constexpr SViewClass PlainClassTable() {
    SViewClass c{};
    c.code = kPlainCode;
    c.instanceSize = sizeof(SPlainView);
    c.Draw = &DefaultDraw;
    c.MouseDown = &DefaultMouseDown;
    c.MouseUp = &DefaultMouseUp;
    c.MouseEnter = &DefaultMouseEnter;
    c.MouseLeave = &DefaultMouseLeave;
    c.IsOwnDrag = &DefaultIsOwnDrag;
    c.DragEnter = &DefaultDragEnter;
    c.DragOver = &DefaultDragOver;
    c.DragLeave = &DefaultDragLeave;
    c.Drop = &DefaultDrop;
    c.GetSize = &DefaultGetSize;
    c.HitTest = &DefaultHitTest;
    return c;
}

// A copy of a descriptor with a new code and instance size, every slot kept: the start of a
// built-in class's constexpr table or of a run-time class in writable storage. The size never
// falls below the base's, whose slots read the base's fields.
constexpr SViewClass MakeClass(const SViewClass& base, u32 code, u32 instanceSize) {
    SViewClass c = base;
    c.code = code;
    const u32 least = base.instanceSize > sizeof(SView) ? base.instanceSize : u32(sizeof(SView));
    c.instanceSize = instanceSize < least ? least : instanceSize;
    return c;
}

// ---- checks: a pointer that is not a live view or window raises 0x10019 with the given tag
SView* Check(const void* view, u32 tag = ModuleTag("V"));

// ---- classes
void RegisterClass(const SViewClass* viewClass);    // once each; null raises 0x10002
const SViewClass* GetClassByCode(u32 code);         // built-ins without the registry; null unknown
const SViewClass* GetPlainViewClass();
u32 GetClassCode(const SView* view);

// ---- creating and disposing
// Creator steps 1 to 3: a zero-filled block of instanceSize with the header filled from the rect
// and options, added to the parent (a live host with AddChild, else 0x10019 / 0x10002 raised
// with tag). The class pointer stays null: the creator does its own work, then sets it last. A
// failure in the creator's own work must dispose the view (UView::DisposeView).
SView* BeginView(u32 instanceSize, SView* parent, const SRect* rect, u32 options, u32 tag);
SView* NewPlainView(u32 instanceSize, SView* parent, const SRect* rect, u32 options);
// The creator of a class that builds its parts in InitFromData: BeginView with the class's size,
// the class set first (so a failure's dispose frees the parts made), then InitFromData without data.
SView* NewViewOfClass(const SViewClass* viewClass, SView* parent, const SRect* rect, u32 options, u32 tag);
// Null or dead: only clears *ref. A view disposed inside one of its own slot calls (an owner's
// callback disposed it, or its window) is taken apart at once and freed when that call returns.
void DisposeView(SView** ref);
// Held by code that calls out and then reads a view it does not run in: the view stays readable,
// its magic telling whether it lives, until the hold goes. Every slot call holds its own view.
using Hold = UMemory::CallHold<SView>;
void SetParent(SView* view, SView* host);           // null host: detach only

// ---- state, bounds, drawing
bool SetVisible(SView* view, bool show);
bool SetEnabled(SView* view, bool enable);
bool SetStateBits(SView* view, u16 mask, u16 value);
bool SetBounds(SView* view, const SRect* rect);
void InvalidateRect(SView* view, const SRect* rect);       // in the view's bounds coordinates
void RedrawRectNow(SView* view, const SRect* rect);        // null: the whole view
bool GetVisibleRect(SView* view, SRect* rect);             // true when clipped
void GetOrigin(SView* view, i32* x, i32* y);               // screen position of the bounds' origin
void ScrollRectIntoView(SView* view, const SRect* rect, u32 flags);
void SetFocus(SView* view);
void GetSize(SView* view, i32* width, i32* height);
bool HitTest(SView* view, const SPoint* point);

// ---- messages
void SendMessage(SView* view, u32 command, u32 code, u32 word5, u32 modifiers, u32 word7, u32 word8);
void SendMessageRecord(SView* view, SViewMessage* message);   // null raises 0x10002

// ---- text, font, validation (absent slots: nothing, 0 or true)
void SetFont(SView* view, SFontDesc font, bool retain);
void SetFontByDesc(SView* view, const SPString* family, const SPString* style, u16 size, u32 flags, u16 alignment,
                   SColor color);
SFontDesc GetFont(SView* view);
void SetText(SView* view, const u8* bytes, u32 length);
u32 GetText(SView* view, u8* buffer, u32 capacity);
// These format into a stack buffer: a class whose SetText keeps the pointer raises 0x10004.
void SetTextToSigned(SView* view, i32 value, u32 formatFlags);
void SetTextToUnsigned(SView* view, u32 value, u32 formatFlags);
void SetTextToTime(SView* view, u64 time, u32 formatFlags);
bool Validate(SView* view);

// ---- event delivery through the slots (absent slots: nothing, or false)
void MouseDown(SView* view, const SInputEvent* event);
void MouseUp(SView* view, const SInputEvent* event);
void MouseEnter(SView* view, const SInputEvent* event);
void MouseMove(SView* view, const SInputEvent* event);
void MouseLeave(SView* view, const SInputEvent* event);
void MouseWheel(SView* view, const SInputEvent* event);
void KeyDown(SView* view, const SInputEvent* event);
void KeyUp(SView* view, const SInputEvent* event);
void KeyRepeat(SView* view, const SInputEvent* event);
bool DragEnter(SView* view, const SInputEvent* event);
bool DragOver(SView* view, const SInputEvent* event);
void DragLeave(SView* view, const SInputEvent* event);
bool Drop(SView* view, const SInputEvent* event);
void Draw(SView* view, SImagePort* image, const SRect* clip, uptr argument);
SView* GetChildHost(SView* view);                          // null without the slot
}  // namespace UView
