/*
 * Holds a short secret as raw bytes, edits it from keys and pastes, and paints it as a row of
 * dots. HandleKey stores a typed character itself and goes through Erase or Paste for the rest,
 * while SetValue, Clear and MarkUnset replace the value as a whole. A change ends in Report, which
 * hands the owner's callback the rectangle to redraw; Draw later paints from the record. That
 * callback may dispose the box, so Report has to be the last use of the record, or its answer must
 * be checked before going on.
 */
#include "ui/models/UPasswordBox.h"

#include <string.h>

#include <memory>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/USound.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/models/UKeyboard.h"

namespace {

constexpr u32 kTag = ModuleTag("PB");
constexpr u32 kWellColor = 10;
constexpr u32 kDotColor = 11;
constexpr u32 kKeypadNumLock = 0x53;
// More than the 64 bytes a value can hold. CountDots cuts it to the room, so the row is full up to
// a width of 823: (823 - 16) / 8 = 100.
constexpr u32 kPlaceholderDots = 100;

SPasswordBox* Check(SPasswordBox* box) {
    if (!box || box->magic != kPasswordBoxMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return box;
}

void Need(const void* p) {
    if (!p) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
}

// The box whose callback runs: a Dispose inside the callback clears it, so that the caller learns
// of the disposal without reading the freed record.
SPasswordBox* gReporting = nullptr;

// False when the callback disposed the box.
bool Report(SPasswordBox* b, const SRect* rect) {
    // With no callback nothing can dispose the box here, so it counts as alive.
    if (!b->changed) return true;
    SPasswordBox* outer = gReporting;
    gReporting = b;
    try {
        b->changed(b->changedContext, rect);
    } catch (...) {
        gReporting = outer;
        throw;
    }
    const bool alive = gReporting == b;
    // When reports of one box are nested, the cleared mark is passed on to the outer Report.
    // Restoring the pointer instead would make that one answer that the box is still alive.
    gReporting = outer == b && !alive ? nullptr : outer;
    return alive;
}

// Empties the value; false when there was nothing to erase.
bool Erase(SPasswordBox* b) {
    // A placeholder has length 0 but still shows dots, so erasing it is a change that needs a
    // report.
    if (b->length == 0 && !b->placeholder) return false;
    UMemory::Wipe(b->value, sizeof b->value);
    b->length = 0;
    b->placeholder = 0;
    return true;
}

// Top of a 6 pixel high dot centred in the rectangle: top 10 and bottom 30 give 17, so the dot
// covers 17 to 23. HandleKey and Draw share it, which keeps the reported dot on the painted one.
i32 MidY(const SRect& r) { return (r.top + r.bottom - 6) / 2; }

// One rule for typed and pasted text: C0 and C1 controls and DEL are never part of a secret, also
// those the class table counts as blanks (tab, line feed, carriage return).
bool IsRefusedControl(u32 c) { return c < 0x20 || (c >= 0x7F && c < 0xA0) || UText::IsControlChar(c); }

// The clipboard's block holds the secret too: wiped before it goes back.
struct SWipeBlock {
    u32 length;
    void operator()(u8* p) const {
        explicit_bzero(p, length);
        UMemory::Free(&p);
    }
};

// Replaces the whole value instead of appending to it. True means the key was used up, also when
// the text was refused; false means that the clipboard gave no text.
bool Paste(SPasswordBox* b) {
    u32 length = 0;
    u8* text = UWindow::GetClipboardText(0, &length);
    if (!text) return false;
    std::unique_ptr<u8, SWipeBlock> owned(text, SWipeBlock{length});
    u8 bytes[kPasswordMaxLength];
    u32 count = 0;
    if (!UPasswordBox::ConvertPastedText(text, length, bytes, &count)) {
        USound::Beep();
        return true;
    }
    // If the filter left nothing, count is 0 and SetValue clears the box.
    UPasswordBox::SetValue(b, bytes, count);
    explicit_bzero(bytes, sizeof bytes);
    return true;
}

}  // namespace

namespace UPasswordBox {

SPasswordBox* New(const SRect* bounds, PasswordChangedProc changed, void* context) {
    Need(bounds);
    auto* b = static_cast<SPasswordBox*>(UMemory::AllocClear(sizeof(SPasswordBox)));
    b->bounds = *bounds;
    b->changed = changed;
    b->changedContext = context;
    b->magic = kPasswordBoxMagic;
    return b;
}

void Dispose(SPasswordBox** ref) {
    if (!ref || !*ref) return;
    SPasswordBox* b = *ref;
    *ref = nullptr;
    if (b->magic != kPasswordBoxMagic) return;
    if (b == gReporting) gReporting = nullptr;
    b->magic = 0;
    UMemory::Wipe(b, sizeof *b);
    UMemory::Free(&b);
}

void GetBounds(SPasswordBox* box, SRect* out) {
    SPasswordBox* b = Check(box);
    Need(out);
    *out = b->bounds;
}

void SetBounds(SPasswordBox* box, const SRect* bounds) {
    SPasswordBox* b = Check(box);
    Need(bounds);
    b->bounds = *bounds;
}

void Clear(SPasswordBox* box) {
    SPasswordBox* b = Check(box);
    if (Erase(b)) Report(b, &b->bounds);
}

void SetValue(SPasswordBox* box, const u8* bytes, u32 count) {
    SPasswordBox* b = Check(box);
    if (!bytes || count == 0) return Clear(b);
    // Cut before the wipe size is worked out and the length is narrowed to u8: 70 becomes 64,
    // leaving 0 bytes to wipe.
    if (count > kPasswordMaxLength) count = kPasswordMaxLength;
    UMemory::Copy(b->value, bytes, count);
    // A shorter secret must not leave the tail of the longer one behind.
    UMemory::Wipe(b->value + count, kPasswordMaxLength - count);
    b->length = u8(count);
    b->placeholder = 0;
    Report(b, &b->bounds);
}

u32 CopyValue(SPasswordBox* box, u8* buffer, u32 size) {
    SPasswordBox* b = Check(box);
    if (b->placeholder) return 0;
    const u32 n = b->length < size ? b->length : size;
    if (n) {
        Need(buffer);
        UMemory::Copy(buffer, b->value, n);
    }
    return n;
}

// Hands out the record's own bytes, not a copy: the pointer is good until Dispose, and what it
// shows changes with the next edit.
const u8* GetValuePtr(SPasswordBox* box, u32* length) {
    SPasswordBox* b = Check(box);
    if (length) *length = b->length;
    return b->value;
}

u32 GetLength(SPasswordBox* box) { return Check(box)->length; }
u8 GetState(SPasswordBox* box) { return Check(box)->state; }

bool SetState(SPasswordBox* box, u8 state) {
    SPasswordBox* b = Check(box);
    if (b->state == state) return false;
    // XOR leaves the bits that flip: going from 0x02 to 0x04 gives 0x06 and a single report.
    const u8 diff = u8(b->state ^ state);
    b->state = state;
    if (diff & (kPasswordDisabled | kPasswordFocused)) Report(b, &b->bounds);
    return true;
}

void SetChangedCallback(SPasswordBox* box, PasswordChangedProc proc, void* context) {
    SPasswordBox* b = Check(box);
    b->changed = proc;
    b->changedContext = context;
}

void MarkUnset(SPasswordBox* box) {
    SPasswordBox* b = Check(box);
    if (b->placeholder) return;
    b->placeholder = 1;
    b->length = 0;
    UMemory::Wipe(b->value, sizeof b->value);
    Report(b, &b->bounds);
}

bool IsUnset(SPasswordBox* box) { return Check(box)->placeholder != 0; }

bool IsEqual(SPasswordBox* a, SPasswordBox* b) {
    Check(a);
    Check(b);
    // The placeholder mark has to be compared too, since an empty box and a placeholder both have
    // length 0.
    return a->placeholder == b->placeholder && a->length == b->length && UMemory::Equal(a->value, b->value, a->length);
}

bool ConvertPastedText(const u8* text, u32 length, u8* out, u32* outLength) {
    Need(outLength);
    u8 bytes[kPasswordMaxLength];
    u32 n = 0;
    for (u32 at = 0; at < length;) {
        u32 used = 0;
        const u32 c = UText::DecodeUtf8(text + at, length - at, &used);
        // A decoder that consumed nothing would hold the loop on one spot.
        if (used == 0) used = 1;
        at += used;
        // A malformed sequence decodes to U+FFFD and is refused with the rest.
        if (c > 0xFF) {
            explicit_bzero(bytes, sizeof bytes);
            return false;
        }
        // A full buffer skips characters but does not end the loop, so one above U+00FF after the
        // 64th byte still refuses the whole text.
        if (IsRefusedControl(c) || n == kPasswordMaxLength) continue;
        bytes[n++] = u8(c);
    }
    if (n) {
        Need(out);
        UMemory::Copy(out, bytes, n);
    }
    explicit_bzero(bytes, sizeof bytes);
    *outLength = n;
    return true;
}

bool HandleKey(SPasswordBox* box, const SInputEvent* event) {
    SPasswordBox* b = Check(box);
    Need(event);
    if (b->state & kPasswordDisabled) return false;
    const u32 code = event->keyCode;
    if (code == kKeyReturn || code == kKeyKeypadEnter) return false;
    // There is no caret: these keys empty the whole value, and are used up even if it was empty
    // already.
    if (code == kKeyEscape || code == kKeyDelete || code == kKeyForwardDelete || code == kKeypadNumLock) {
        if (Erase(b)) Report(b, &b->bounds);
        return true;
    }
    // With Alt held as well, the key falls through and is treated as typing.
    if ((event->modifiers & kModHotKey) && !(event->modifiers & kModAlt)) {
        if (!UKeyboard::IsKeyShortcut(event, 'v', kModHotKey)) return false;
        return Paste(b);
    }
    const u32 c = event->character;
    if (IsRefusedControl(c)) return false;
    // Only Latin-1 has one byte per character: anything above would store a different secret.
    if (c > 0xFF) {
        USound::Beep();
        return false;
    }
    // The first typed character replaces the placeholder. Its whole row of dots must vanish, so
    // the full bounds are reported before the new dot.
    if (b->placeholder) {
        b->placeholder = 0;
        b->length = 0;
        if (!Report(b, &b->bounds)) return true;   // disposed by the callback
    }
    if (b->length >= kPasswordMaxLength) return false;
    b->value[b->length++] = u8(c);
    // The length is already raised, so the first byte gives left + 8, where Draw paints dot 0.
    const i32 x = b->bounds.left + 8 * i32(b->length);
    if (x < b->bounds.right) {
        const i32 midY = MidY(b->bounds);
        const SRect dot = {x, midY, x + 6, midY + 6};
        Report(b, &dot);
    }
    return true;
}

u32 CountDots(SPasswordBox* box) {
    SPasswordBox* b = Check(box);
    const i32 width = b->bounds.right - b->bounds.left;
    if (width < 16) return 0;
    // Each dot takes 8 pixels and 16 stay free: a width of 100 has room for 84 / 8 = 10.
    const u32 room = u32(width - 16) / 8;
    const u32 n = b->placeholder ? kPlaceholderDots : b->length;
    return n < room ? n : room;
}

void Draw(SPasswordBox* box, SImagePort* port) {
    SPasswordBox* b = Check(box);
    Need(port);
    UThemeDraw::DrawColorWell(port, &b->bounds, b->state, UThemeDraw::GetThemeColor(kWellColor), 1);
    const u32 dots = CountDots(b);
    UImage::SetPenThemeColor(port, kDotColor);
    const i32 midY = MidY(b->bounds);
    for (u32 i = 0; i < dots; ++i) {
        const i32 x = b->bounds.left + 8 * i32(i);
        UImage::DrawHLine(port, x + 9, midY, x + 13);
        UImage::FillBox(port, x + 8, midY + 1, x + 14, midY + 5);
        UImage::DrawHLine(port, x + 9, midY + 5, x + 13);
    }
}

}  // namespace UPasswordBox
