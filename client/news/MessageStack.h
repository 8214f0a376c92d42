#pragma once
// The messages of one newsgroup as one scrolling column of message blocks: per message a two-line
// header (subject; poster and date) over its body, a long body folded to a few lines under an
// expand box. Every header and body is a read-only text object, so text can be selected and copied.
// The model owns no view: its host (the message view, MessageView.h) gives it bounds in content
// coordinates, passes it drawing, the mouse and keys, and takes its redraws, origin, commands and
// reveal requests through four callbacks.
//
// Every operation raises 0x10002 for a null list, except FreeMessageStack, ResetMessageStack and
// RemoveStackMessage, which ignore it, and GetStackContentHeight, which answers 0.
#include "core/Types.h"
#include "core/URect.h"
#include "core/UTime.h"
#include "graphics/UFontDesc.h"

struct SEditText;
struct SImagePort;
struct SInputEvent;
struct SMenu;
struct SViewMessage;

constexpr u32 kMessageStackMagic = 0x4e7a5374;

// States: the text shown while the list has no messages.
namespace StackState {
constexpr u8 None = 0;
constexpr u8 Downloading = 1;   // "Downloading news..."
constexpr u8 Empty = 2;         // "(empty)"
constexpr u8 Error = 3;         // "Error."
constexpr u8 PostOnly = 4;      // "Post Only. No read access."
}  // namespace StackState

// Parts of a block.
namespace StackPart {
constexpr u8 None = 0;
constexpr u8 Header = 1;
constexpr u8 Body = 2;
constexpr u8 ExpandBox = 3;
}  // namespace StackPart

// Commands of the block menu and the expand box; the list sends them through its Command callback
// with code 1 and the block's position in word 5.
namespace StackCommand {
constexpr u32 Post = 701;
constexpr u32 Reply = 702;
constexpr u32 Expand = 703;
constexpr u32 Collapse = 704;
constexpr u32 Delete = 705;
constexpr u32 SaveClipping = 711;
}  // namespace StackCommand

constexpr u32 kMaxStackMessages = 65535;   // a group's count is a u16: the oldest message goes first
constexpr u32 kHeaderSubjectMax = 128;
constexpr u32 kHeaderNameMax = 64;
constexpr u32 kHeaderTextMax = kHeaderSubjectMax + 1 + 2 * (kHeaderNameMax + 3) + 1 + 64;
constexpr i32 kHeaderRight = 8192;          // headers never wrap
constexpr u32 kBodyHeightMax = 32768;
constexpr u32 kStackMessageTime = 0x3420;   // weekday, short date, seconds, local time
constexpr u32 kEmptyContentHeight = 30;

struct SNewsMessageEntry {
    SEditText* header;   // theme colour 5
    SEditText* body;     // theme colour 11
    u32 messageId;
    i32 height;          // of the whole block
    u8 foldable;         // the body is taller than the fold threshold
    u8 expanded;
};

template <class Proc>
struct SStackCallback {
    Proc proc = nullptr;
    void* context = nullptr;
};
using StackInvalidateProc = void (*)(void* context, const SRect* rect);        // content coordinates
using StackGetOriginProc = void (*)(void* context, i32* x, i32* y);            // screen point of (0, 0)
using StackCommandProc = void (*)(void* context, SViewMessage* message);
using StackRevealProc = void (*)(void* context, const SRect* rect, u32 flags);

struct SMessageStack {
    u32 magic;
    SRect bounds;                  // content coordinates; the bottom is the visible height
    SStackCallback<StackInvalidateProc> invalidate;
    SStackCallback<StackGetOriginProc> getOrigin;
    SStackCallback<StackCommandProc> command;
    SStackCallback<StackRevealProc> reveal;
    SNewsMessageEntry* entries;
    u32 count;
    u32 capacity;                  // grown by 8 entries at a time
    u32 contentHeight;             // the blocks' heights together; 0 when empty
    i32 downIndex;                 // the block and part a press went to; -1 and 0 none
    u8 downPart;
    i32 hoverIndex;                // the block and part under the pointer; -1 and 0 none
    u8 hoverPart;
    i32 focusedIndex;              // -1 none
    u32 savedScroll;               // the view's vertical position while the list is not shown
    SMenu* menu;                   // the block menu while it exists
    SFontDesc font;                // retained
    u16 lineHeight;
    u16 foldThreshold;             // 10 line heights
    u16 foldedHeight;              // 6 line heights
    u8 headerHeight;               // 2 line heights + 8
    u8 state;                      // StackState
    u8 hoverActive;                // the pointer is inside the view
    u8 active;                     // the view has the focus in an active window
    u8 mayPost;
    u8 mayDelete;
};

// The header text of a message: the subject without CR and LF (at most 128 bytes), a line feed,
// "<" the name cleaned alike (64 bytes) "> ", "(" the login (64 bytes) ") " when it is not empty and
// differs from the name ignoring case, a blank and the date. Cuts fall on character boundaries.
// out has room for kHeaderTextMax bytes; returns the length.
u32 BuildMessageHeader(STime date, const u8* name, u32 nameLength, const u8* login, u32 loginLength,
                       const u8* subject, u32 subjectLength, u8* out);

// A list with no entries, font 5 and state 0. Null bounds raise 0x10002.
SMessageStack* CreateMessageStack(const SRect* bounds, u32 capacity, StackInvalidateProc invalidate, void* context);
// Every text object, the font, the menu, the array and the list; clears *ref.
void FreeMessageStack(SMessageStack** ref);

// Inserts a block at the position (clamped to the count) and returns the position used; at the
// limit the oldest (last) block goes first. The list is laid out from there and redrawn below.
u32 AddStackMessage(SMessageStack* list, u32 position, u32 messageId, STime date, const u8* name, u32 nameLength,
                    const u8* login, u32 loginLength, const u8* subject, u32 subjectLength, const u8* body,
                    u32 bodyLength);
void RemoveStackMessage(SMessageStack* list, u32 position);   // out of range: nothing
void ResetMessageStack(SMessageStack* list, u32 capacity);    // empty, state 0, room for capacity
i32 FindStackMessage(SMessageStack* list, u32 messageId);     // -1 none
u32 GetStackMessageId(SMessageStack* list, u32 position);     // 0 out of range
u32 GetStackCount(SMessageStack* list);
// The header's first line into buffer; returns its length (0 out of range).
u32 GetMessageSubject(SMessageStack* list, u32 position, u8* buffer, u32 size);
// Folds or unfolds a foldable block whose state changes; false otherwise. Folding asks the host to
// reveal the block.
bool SetMessageExpanded(SMessageStack* list, u32 position, bool expanded);
void SetStackState(SMessageStack* list, u8 state);
void SetStackPermissions(SMessageStack* list, bool mayPost, bool mayDelete);
void SetMessageStackFont(SMessageStack* list, SFontDesc font);   // retained; full layout and redraw
void SetStackBounds(SMessageStack* list, const SRect* rect);
void SetStackActive(SMessageStack* list, bool active);
u32 GetStackContentHeight(SMessageStack* list);                 // 30 when 0; 0 for no list

// Callbacks besides Invalidate (given at creation); null procs detach.
void SetStackInvalidateCallback(SMessageStack* list, StackInvalidateProc proc, void* context);
void SetStackOriginCallback(SMessageStack* list, StackGetOriginProc proc, void* context);
void SetStackCommandCallback(SMessageStack* list, StackCommandProc proc, void* context);
void SetStackRevealCallback(SMessageStack* list, StackRevealProc proc, void* context);

// Lays the blocks out again from a position (y follows the blocks above it).
void LayoutMessageStack(SMessageStack* list, u32 position);
// The block's top in content coordinates (its header band starts there).
i32 GetStackBlockTop(SMessageStack* list, u32 position);
// The block under a point in content coordinates and the part there; -1 and StackPart::None outside.
i32 HitTestMessageStack(SMessageStack* list, const SPoint* point, u8* part);

// The host's content part: drawing with the port's origin at content (0, 0), the update area in
// content coordinates; mouse events (kinds 9 to 13) and keys. Keys answer whether they were used.
void DrawMessageStack(SMessageStack* list, SImagePort* port, const SRect* update);
void MessageStackMouse(SMessageStack* list, u32 kind, const SInputEvent* event);
bool MessageStackKey(SMessageStack* list, const SInputEvent* event);

// The text a clipping of a message holds: header, two line feeds, body. The caller owns the block
// (UMemory); *title gets the header's first line. Null out of range.
u8* CopyMessageClipping(SMessageStack* list, u32 position, u32* length, SPString* title);
