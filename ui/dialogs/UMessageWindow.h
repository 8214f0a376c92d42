#pragma once
// Message windows: the toolkit's alert. A small window with an optional picture, a message of up to
// 1024 bytes wrapped at 320 pixels and one to four push buttons, the first ("OK" unless named) the
// default. Built from an SMessageDesc (or an MSGW resource) and shown at once; the button the user
// presses goes to a done callback as an SViewMessage (word 0 the done context, word 1 the message
// window, word 3 the button's command, word 5 its number, word 6 the event's modifiers). Not modal:
// several can be open. A done callback may dispose the window; nothing touches it afterwards.
#include "core/Types.h"
#include "core/URect.h"
#include "graphics/UFontDesc.h"
#include "graphics/appearance/UThemeDraw.h"

struct SPlatformWindow;
struct SViewMessage;
struct SInputEvent;
struct SImagePort;
struct SFormatParam;
struct STimer;

using MessageDoneProc = void (*)(void* context, SViewMessage* message);

struct SMessageKey {
    u16 key;          // a character, or a key code with kShortcutKeyCode; 0 none
    u16 modifiers;
};

// Description flags.
namespace MessageFlag {
constexpr u32 Hidden = 0x1;            // built without showing; BringToFront shows it
constexpr u32 NoDefaultKeys = 0x2;     // Return, keypad Enter and Escape press no button
constexpr u32 LeftButton = 0x4;        // button 4 (or 3 without a 4) sits at the left edge
constexpr u32 ExtraStyle = 0x100;      // adds style bit 0x100 to the window
}  // namespace MessageFlag

// Filled by the caller, zero-filled first.
struct SMessageDesc {
    u32 flags;
    u32 icon;                  // theme picture number drawn at the left, 0 none
    u32 iconRef;               // carried by the resource form only
    u32 layoutGiven;           // 0
    u32 beep;                  // 1: beep when shown
    u16 resourceWords[3];      // carried by the resource form only
    u32 commands[4];           // 0 or 0xFFFFFFFF: none
    SMessageKey keys[4];
    const SPString* labels[4]; // a button exists when its text is not empty; button 1 is "OK" when empty
    const SPString* title;
    const SPString* message;   // or null: messageText and messageLength
    const u8* messageText;
    u32 messageLength;         // cut to 1024
};

// One button as the push button drawing takes it: state 0x20 default look, 0x1 pressed, 0x2 inactive;
// font 0 the default; the label; extra 0.
using SMessageButton = SThemeLabelInfo;

constexpr u32 kMessageWindowMagic = 0x4364223b;
constexpr u32 kMessageMaxText = 1024;
constexpr u32 kMessageMinResource = 87;

struct SMessageWindow {
    u32 magic;
    MessageDoneProc done;
    void* doneContext;
    SRect iconRect;
    SRect textRect;
    SRect buttonRects[4];
    SPString* title;
    u8* text;
    u32 textLength;
    u32 icon;
    SPlatformWindow* window;
    u32 beep;
    SMessageButton buttons[4];
    u32 commands[4];
    SMessageKey keys[4];
    u16 flags;
    u8 trackedButton;
    STimer* timer;              // a timed notice's end: it goes with the window
    // The copies the pointers above point into: this is one allocation.
    SRect content;
    u32 style;
    SPString titleCopy;
    SPString labelCopies[4];
    u8 textCopy[kMessageMaxText];
};

namespace UMessageWindow {
SMessageWindow* New(MessageDoneProc done, void* context, const SMessageDesc* desc);
// One "OK" button with the command (0: none), the default done handler. Icons 1 to 255 are pictures.
SMessageWindow* ShowMessage(u32 beep, u32 icon, const SPString* title, const SPString* message, u32 command);
SMessageWindow* ShowDesc(const SMessageDesc* desc);
SMessageWindow* NewFromResource(MessageDoneProc done, void* context, u32 resourceId);
// The resource's text expanded as a caret template with the parameters.
SMessageWindow* NewFromResourceWithText(MessageDoneProc done, void* context, u32 resourceId,
                                        const SFormatParam* params, u32 count);
SMessageWindow* NewFromLoadedResource(MessageDoneProc done, void* context, const u8* data, u32 size);
SMessageWindow* ShowResourceId(u32 resourceId);
SMessageWindow* ShowResource(u32 resourceId, const SFormatParam* params, u32 count);

// MSGW: the description's pointers point into data. MakeResource's block is the caller's (UMemory).
void ParseResource(const u8* data, u32 size, SMessageDesc* out);
u8* MakeResource(const SMessageDesc* desc, u32* size);

void Dispose(SMessageWindow** ref);
void BringToFront(SMessageWindow* mw);     // shows one built hidden, with its beep
void CloseWindow(SMessageWindow* mw);      // the platform window goes, the object stays
SPlatformWindow* GetWindow(SMessageWindow* mw);
u32 GetText(SMessageWindow* mw, u8* buffer, u32 max);
void HandleCommand(SMessageWindow* mw, u8 button, u32 modifiers);   // buttons 1 to 4
void DefaultDone(void* context, SViewMessage* message);

// The window's handlers and drawing (open for tests).
void HandleUpdate(void* refcon);
void HandleKey(void* refcon, const SInputEvent* event);
void HandleMouse(void* refcon, const SInputEvent* event);
void HandleActivate(void* refcon, u32 state);
void Draw(SMessageWindow* mw, SImagePort* port, const SRect* area);
}  // namespace UMessageWindow
