#pragma once
// The model of a one-line field for a secret: up to 64 bytes typed or pasted, shown as one dot per
// byte and never as text. Besides empty and held it has a placeholder state: no bytes, a full row of
// dots, standing for a secret its owner keeps elsewhere. Every change is reported through one
// callback with the rectangle to redraw, in the host's coordinates (the box's bounds are given in
// them).
//
// The bytes are those the account key derivation expects: each character up to U+00FF is its
// Latin-1 byte whether typed or pasted; a character above U+00FF is refused with a beep. A paste
// drops control characters and keeps at most 64 bytes. Erased bytes are zero-filled, the record is
// wiped before it is freed, and a pasted clipboard block is wiped before it is freed.
//
// Every operation but New and Dispose checks the box (0x10019 "PB"); null required pointers raise
// 0x10002.
#include "core/Types.h"
#include "core/URect.h"

struct SImagePort;
struct SInputEvent;

constexpr u32 kPasswordBoxMagic = 0xdd3110d2;
constexpr u32 kPasswordMaxLength = 64;

// Draw state bits, as the view's.
constexpr u8 kPasswordDisabled = 0x02;
constexpr u8 kPasswordFocused = 0x04;

using PasswordChangedProc = void (*)(void* context, const SRect* rect);

struct SPasswordBox {
    u32 magic;
    SRect bounds;                       // in the host's coordinates
    PasswordChangedProc changed;
    void* changedContext;
    u8 value[kPasswordMaxLength];       // only the first length bytes are meaningful; the rest zero
    u8 length;                          // 0..64
    u8 state;
    u8 placeholder;                     // 1: stands for a secret kept elsewhere; length is 0
};

namespace UPasswordBox {
SPasswordBox* New(const SRect* bounds, PasswordChangedProc changed, void* context);
void Dispose(SPasswordBox** ref);       // null or stale: only the variable is cleared
void GetBounds(SPasswordBox* box, SRect* out);
void SetBounds(SPasswordBox* box, const SRect* bounds);   // redraws nothing
void Clear(SPasswordBox* box);
// Null bytes or a count of 0 is Clear; else the first 64 bytes, reported even when unchanged.
void SetValue(SPasswordBox* box, const u8* bytes, u32 count);
u32 CopyValue(SPasswordBox* box, u8* buffer, u32 size);  // 0 for a placeholder
const u8* GetValuePtr(SPasswordBox* box, u32* length);
u32 GetLength(SPasswordBox* box);
u8 GetState(SPasswordBox* box);
bool SetState(SPasswordBox* box, u8 state);              // Changed only when 0x02 or 0x04 changed
void SetChangedCallback(SPasswordBox* box, PasswordChangedProc proc, void* context);
void MarkUnset(SPasswordBox* box);
bool IsUnset(SPasswordBox* box);
bool IsEqual(SPasswordBox* a, SPasswordBox* b);
// Return and keypad Enter, control characters, shortcuts other than HotKey-v, refused characters
// and keys in a disabled box answer false.
bool HandleKey(SPasswordBox* box, const SInputEvent* event);
// Text as the clipboard gives it (UTF-8) to the bytes typing it would give: Latin-1, control
// characters dropped, at most 64 bytes. False (out untouched) when a character above U+00FF or a
// malformed sequence is in it.
bool ConvertPastedText(const u8* text, u32 length, u8* out, u32* outLength);
u32 CountDots(SPasswordBox* box);                        // the dots Draw draws
void Draw(SPasswordBox* box, SImagePort* port);
}  // namespace UPasswordBox
