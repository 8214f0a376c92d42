/*
 * Shows a message with a title, an optional icon and up to four buttons in a window that it lays
 * out, draws and tracks itself. A description comes from the caller or from a MSGW resource; New
 * copies what it keeps, computes the layout once and opens the window unless it is to stay hidden.
 * Keys and clicks are reduced to a button number from 1 to 4, which HandleCommand sends to the
 * done callback. That callback may dispose the record, so a handler must not touch it afterwards.
 * The record can outlive its window: CloseWindow drops only the window, BringToFront opens it
 * again and Dispose ends both.
 */
#include "ui/dialogs/UMessageWindow.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/UError.h"
#include "core/UFormat.h"
#include "core/UMemory.h"
#include "core/UResource.h"
#include "core/UText.h"
#include "core/UWire.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/USound.h"
#include "platform/UTimer.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/dialogs/UDialogAnswer.h"
#include "ui/models/UKeyboard.h"

namespace {

constexpr u32 kTag = ModuleTag("MW");
constexpr u32 kResourceMagic = FourCC("%MSG");
constexpr u32 kResourceType = FourCC("MSGW");
constexpr u32 kBaseStyle = 0x28000010 | kWindowDialog;   // raised with the focus, placement mode 5
constexpr u32 kPictureFrameStyle = 0x01C00000;
constexpr u32 kIconFlag = 0x80000000;        // MSGW flags: the next word is the icon, not iconRef
// Stands for a button without a command: DefaultDone closes the window and forwards nothing.
constexpr u32 kNoCommand = 0xFFFFFFFF;
constexpr i32 kTextWidth = 320;

// Raises for null and for a record whose magic is not set, which includes one that New has not
// finished.
SMessageWindow* Checked(SMessageWindow* mw) {
    if (!mw || mw->magic != kMessageWindowMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return mw;
}

void Need(const void* p) {
    if (!p) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
}

bool IsLive(SMessageWindow* mw) { return mw && mw->magic == kMessageWindowMagic; }

// Copies an SPString, cut so that it ends on a character boundary.
void CopyString(SPString* dst, const SPString* src) {
    // A null source gives an empty string, so absent titles and labels need no test by the caller.
    const u32 n = src ? UText::CutToCharBoundary(src->text, src->len) : 0;
    dst->len = u8(n);
    if (n) std::memcpy(dst->text, src->text, n);
}

bool Contains(const SRect& r, i32 x, i32 y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// An empty label means that the button does not exist; layout, drawing, keys and clicks all go by
// this.
bool HasButton(const SMessageWindow* mw, u32 i) { return mw->buttons[i].length > 0; }

// The button's rectangle in the window's content, redrawn.
void Redraw(SMessageWindow* mw, u32 i) {
    // Does nothing while the window is hidden or closed.
    if (mw->window) UWindow::InvalidateRect(mw->window, &mw->buttonRects[i]);
}

void SetPressed(SMessageWindow* mw, u32 i, bool pressed) {
    const u32 before = mw->buttons[i].state;
    if (pressed) mw->buttons[i].state |= 0x1;
    else mw->buttons[i].state &= ~0x1u;
    // Repaints only on a real change, since mouse moves call this again and again with the same
    // value.
    if (mw->buttons[i].state != before) Redraw(mw, i);
}

// Keeps bit 0x2 of all four buttons equal to the window's state. HandleMouse ignores presses on a
// button that has it set.
void SetButtonsInactive(SMessageWindow* mw) {
    const bool inactive = mw->window && UWindow::GetState(mw->window) == 2;
    for (SMessageButton& b : mw->buttons) {
        if (inactive) b.state |= 0x2;
        else b.state &= ~0x2u;
    }
}

// Fills the rectangles once, in content coordinates, from the copies New has made. With an icon
// the text starts at 60 and the content is 390 wide; without one it starts at 10 and the content
// is 340 wide.
void Layout(SMessageWindow* mw, const SMessageDesc* desc) {
    const bool icon = mw->icon != 0;
    const i32 L = icon ? 60 : 10;
    if (icon) mw->iconRect = {10, 10, 42, 42};
    const SRect wrap = {L, 10, L + kTextWidth, 10};
    const i32 H = i32(UImage::GetWrappedTextHeight(0, &wrap, mw->text, mw->textLength));
    // A given layout leaves the text rectangle's right and bottom at 0 (no caller gives one).
    mw->textRect = desc->layoutGiven ? SRect{L, 10, 0, 0} : SRect{L, 10, L + kTextWidth, 10 + H + 6};
    // The buttons start at 70 or 10 pixels below the text, whichever is lower. Text 16 high gives
    // a rectangle of 22 and Y stays 70; text 60 high gives a bottom of 76 and Y 86. At the limit,
    // a rectangle of 50 ends at 60 and also gives 70, so there is no jump.
    const i32 Y = mw->textRect.bottom - mw->textRect.top > 49 ? mw->textRect.bottom + 10 : 70;
    i32 width[4] = {};
    for (u32 i = 0; i < 4; ++i)
        if (HasButton(mw, i))
            width[i] = std::max<i32>(70, i32(UFontDesc::MeasureText(mw->buttons[i].font, mw->buttons[i].text,
                                                                    mw->buttons[i].length)) + 20);
    // Four buttons stand closer together, as they share the same width of 320.
    const i32 gap = HasButton(mw, 3) ? 12 : 16;
    const i32 R = L + kTextWidth;
    const bool alone = !HasButton(mw, 1) && !HasButton(mw, 2) && !HasButton(mw, 3);
    // A single button without an icon is centred under the text. At width 70 it takes 76 pixels
    // and lies from 132 to 208.
    if (!icon && alone) {
        const i32 w = width[0] + 6;
        const i32 left = L + (kTextWidth - w) / 2;
        mw->buttonRects[0] = {left, Y - 3, left + w, Y + 23};
    } else {
        // The first button is at the right edge and three pixels larger on each side than the
        // others. With an icon and width 70 it covers 304 to 380.
        mw->buttonRects[0] = {R - width[0] - 6, Y - 3, R, Y + 23};
    }
    // The index of the button set apart at the left edge: the last of the third and fourth buttons
    // that exists. The value 4 matches no button, so a second button alone stays in the row even
    // with the flag.
    const u32 leftOne = (desc->flags & MessageFlag::LeftButton) ? (HasButton(mw, 3) ? 3 : HasButton(mw, 2) ? 2 : 4) : 4;
    // The others are placed from right to left. After a first button starting at 304 and a gap of
    // 16, a second one of width 70 covers 218 to 288, and a third would end at 202.
    i32 x = mw->buttonRects[0].left - gap;
    for (u32 i = 1; i < 4; ++i) {
        if (!HasButton(mw, i)) continue;
        if (i == leftOne) {
            mw->buttonRects[i] = {L, Y, L + width[i], Y + 20};
            continue;
        }
        mw->buttonRects[i] = {x - width[i], Y, x, Y + 20};
        x -= width[i] + gap;
    }
    mw->content = {0, 0, R + 10, Y + 30};
}

// Used by New and again by BringToFront, so it depends only on what the record keeps and not on
// the description. The beep sounds at each opening.
void Show(SMessageWindow* mw) {
    SPlatformWindow* w = UWindow::New(mw, &mw->content, mw->style, 0, mw->title);
    SPlatformWindowHandlers handlers = {};
    handlers.Update = UMessageWindow::HandleUpdate;
    handlers.Key = UMessageWindow::HandleKey;
    handlers.Mouse = UMessageWindow::HandleMouse;
    handlers.Activate = UMessageWindow::HandleActivate;
    UWindow::SetHandlers(w, &handlers);
    mw->window = w;
    if (mw->beep == 1) USound::Beep();
}

using OwnedBlock = std::unique_ptr<u8, void (*)(u8*)>;
void FreeBlock(u8* p) { UMemory::Free(&p); }

}  // namespace

namespace UMessageWindow {

SMessageWindow* New(MessageDoneProc done, void* context, const SMessageDesc* desc) {
    Need(desc);
    auto* mw = static_cast<SMessageWindow*>(UMemory::AllocClear(sizeof(SMessageWindow)));
    // Until the release at the end, any raise disposes a window already opened and frees the
    // record.
    std::unique_ptr<SMessageWindow, void (*)(SMessageWindow*)> owner(mw, [](SMessageWindow* p) {
        UWindow::Dispose(&p->window);
        UMemory::Free(&p);
    });
    mw->done = done;
    mw->doneContext = context;
    mw->icon = desc->icon;
    mw->beep = desc->beep;
    // Only the low 16 bits are kept. HandleKey reads NoDefaultKeys from them later; the flags for
    // layout, style and hiding are read from the description during this call.
    mw->flags = u16(desc->flags & 0xFFFF);
    CopyString(&mw->titleCopy, desc->title);
    mw->title = &mw->titleCopy;
    // The message, cut to 1024 bytes on a character boundary.
    const u8* text = desc->message ? desc->message->text : desc->messageText;
    u32 length = desc->message ? desc->message->len : desc->messageLength;
    if (!text) length = 0;
    if (length > kMessageMaxText) length = UText::CutToCharBoundary(text, kMessageMaxText);
    if (length) std::memcpy(mw->textCopy, text, length);
    mw->text = mw->textCopy;
    mw->textLength = length;
    for (u32 i = 0; i < 4; ++i) {
        CopyString(&mw->labelCopies[i], desc->labels[i]);
        // An empty first label becomes "OK", so a message has at least one button to answer with.
        if (i == 0 && mw->labelCopies[0].len == 0) {
            mw->labelCopies[0].len = 2;
            mw->labelCopies[0].text[0] = 'O';
            mw->labelCopies[0].text[1] = 'K';
        }
        // The button points at the label copy inside the record, so the record must not be moved
        // or copied as a whole.
        mw->buttons[i] = {i == 0 ? 0x20u : 0u, 0, mw->labelCopies[i].text, mw->labelCopies[i].len, 0};
        mw->commands[i] = desc->commands[i];
        mw->keys[i] = desc->keys[i];
    }
    Layout(mw, desc);
    mw->style = kBaseStyle | (desc->flags & MessageFlag::ExtraStyle ? 0x100 : 0) |
                (mw->icon == 1 || mw->icon == 3 ? kPictureFrameStyle : 0);
    if (!(desc->flags & MessageFlag::Hidden)) Show(mw);
    // Set once everything else has succeeded; from here on Checked accepts the record.
    mw->magic = kMessageWindowMagic;
    return owner.release();
}

SMessageWindow* ShowMessage(u32 beep, u32 icon, const SPString* title, const SPString* message, u32 command) {
    SMessageDesc desc = {};
    desc.beep = beep;
    if (icon >= 1 && icon <= 255) desc.icon = icon;
    else desc.iconRef = icon;
    // Command 0 is turned into the no-command value, so the answer closes the window without
    // reaching the application.
    desc.commands[0] = command == 0 ? kNoCommand : command;
    desc.title = title;
    desc.message = message;
    return ShowDesc(&desc);
}

SMessageWindow* ShowDesc(const SMessageDesc* desc) { return New(DefaultDone, nullptr, desc); }

// The parsed description points into data, which has to stay valid only until New returns, because
// New copies the strings and the text.
SMessageWindow* NewFromLoadedResource(MessageDoneProc done, void* context, const u8* data, u32 size) {
    SMessageDesc desc;
    ParseResource(data, size, &desc);
    return New(done, context, &desc);
}

SMessageWindow* NewFromResource(MessageDoneProc done, void* context, u32 resourceId) {
    u32 size = 0;
    const u8* data = static_cast<const u8*>(UResource::Get(kResourceType, resourceId, &size));
    return NewFromLoadedResource(done, context, data, size);
}

SMessageWindow* NewFromResourceWithText(MessageDoneProc done, void* context, u32 resourceId,
                                        const SFormatParam* params, u32 count) {
    u32 size = 0;
    const u8* data = static_cast<const u8*>(UResource::Get(kResourceType, resourceId, &size));
    SMessageDesc desc;
    ParseResource(data, size, &desc);
    const u8* templ = desc.message ? desc.message->text : desc.messageText;
    const u32 templLength = desc.message ? desc.message->len : desc.messageLength;
    // The estimate decides between the stack buffer and a heap block: up to 2048 bytes stay on the
    // stack, and a larger estimate gets a block of exactly that size.
    const u32 estimate = UFormat::EstimateTemplateSize(params, count, templ, templLength);
    u8 stack[2048];
    OwnedBlock heap(nullptr, FreeBlock);
    u8* out = stack;
    u32 capacity = sizeof stack;
    if (estimate > capacity) {
        heap.reset(static_cast<u8*>(UMemory::Alloc(estimate)));
        out = heap.get();
        capacity = estimate;
    }
    // The message string must be null, as New would otherwise prefer it to the formatted text. The
    // buffer may go after New has made its copy.
    desc.message = nullptr;
    desc.messageText = out;
    desc.messageLength = UFormat::FormatTemplate(params, count, templ, templLength, out, capacity);
    return New(done, context, &desc);
}

SMessageWindow* ShowResourceId(u32 resourceId) { return NewFromResource(DefaultDone, nullptr, resourceId); }

SMessageWindow* ShowResource(u32 resourceId, const SFormatParam* params, u32 count) {
    return NewFromResourceWithText(DefaultDone, nullptr, resourceId, params, count);
}

// Results are built in a local description and stored only at the end, so a raise leaves the
// output cleared. Labels, title and text are not copied but point into data, and so live only as
// long as it does.
void ParseResource(const u8* data, u32 size, SMessageDesc* out) {
    Need(out);
    *out = {};
    if (!data || size < kMessageMinResource) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    UWire::Reader in(data, size, kTag);
    if (in.U32() != kResourceMagic) UError::ThrowAt(ErrCode::BadFormat, kTag, __LINE__);
    if (in.U16() != 1) UError::ThrowAt(ErrCode::BadVersion, kTag, __LINE__);
    SMessageDesc d = {};
    d.resourceWords[0] = in.U16();
    const u32 flags = in.U32();
    const u32 iconWord = in.U32();
    // The top bit only tells which field the icon word belongs to; it is removed here and
    // MakeResource sets it again.
    d.flags = flags & ~kIconFlag;
    if (flags & kIconFlag) d.icon = iconWord;
    else d.iconRef = iconWord;
    d.layoutGiven = in.U32();
    d.beep = in.U32();
    d.resourceWords[1] = in.U16();
    d.resourceWords[2] = in.U16();
    in.Skip(16);
    for (u32& c : d.commands) c = in.U32();
    for (SMessageKey& k : d.keys) {
        k.key = in.U16();
        k.modifiers = in.U16();
    }
    const u32 textLength = in.U32();
    // Each string must lie whole inside the block, not only start there: the window reads them all.
    const SPString* strings[7];
    // Seven strings follow each other: four labels, the title and two more that are passed over
    // but still have to be there for the text to be found.
    for (const SPString*& s : strings) {
        s = reinterpret_cast<const SPString*>(in.Here());
        // Reading the length byte moves past it, and the skip then covers the characters, so the
        // position is at the next string.
        in.Skip(in.U8());
    }
    // The text has no length byte of its own; its length was read before the strings and can be
    // checked only now.
    if (textLength > in.Remaining()) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    for (u32 i = 0; i < 4; ++i) d.labels[i] = strings[i];
    d.title = strings[4];
    d.messageText = in.Here();
    d.messageLength = textLength;
    *out = d;
}

// Writes the layout that ParseResource reads, so a change of order or width must be made in both.
// The caller owns the returned block; size may be null.
u8* MakeResource(const SMessageDesc* desc, u32* size) {
    Need(desc);
    const u8* text = desc->message ? desc->message->text : desc->messageText;
    u32 textLength = desc->message ? desc->message->len : desc->messageLength;
    if (!text) textLength = 0;
    if (textLength > kMessageMaxText) textLength = UText::CutToCharBoundary(text, kMessageMaxText);
    auto len = [](const SPString* s) { return s ? u32(s->len) : 0u; };
    // The minimum covers the fixed fields and seven length bytes, so only the characters are
    // added. A label "OK", a title of 4 bytes and a text of 5 add 11 bytes to it.
    const u32 total = kMessageMinResource + len(desc->labels[0]) + len(desc->labels[1]) + len(desc->labels[2]) +
                      len(desc->labels[3]) + len(desc->title) + textLength;
    OwnedBlock block(static_cast<u8*>(UMemory::AllocClear(total)), FreeBlock);
    UWire::Writer w(block.get(), total, kTag);
    w.U32(kResourceMagic);
    w.U16(1);
    w.U16(desc->resourceWords[0]);
    const bool icon = desc->icon != 0;
    // There is room for one icon word. A non-zero icon wins over iconRef, and the top bit is set
    // from that choice, whatever the caller's flags held.
    w.U32((desc->flags & ~kIconFlag) | (icon ? kIconFlag : 0));
    w.U32(icon ? desc->icon : desc->iconRef);
    w.U32(desc->layoutGiven);
    w.U32(desc->beep);
    w.U16(desc->resourceWords[1]);
    w.U16(desc->resourceWords[2]);
    w.Zeros(16);
    for (u32 c : desc->commands) w.U32(c);
    for (const SMessageKey& k : desc->keys) {
        w.U16(k.key);
        w.U16(k.modifiers);
    }
    w.U32(textLength);
    // The last two strings are written empty, as a description has no fields for them.
    const SPString* strings[7] = {desc->labels[0], desc->labels[1], desc->labels[2], desc->labels[3], desc->title,
                                  nullptr, nullptr};
    for (const SPString* s : strings) {
        w.U8(u8(len(s)));
        if (len(s)) w.Bytes(s->text, s->len);
    }
    if (textLength) w.Bytes(text, textLength);
    // Catches a change to the fields above that was not carried over to the minimum size.
    if (w.Length() != total) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    if (size) *size = total;
    return block.release();
}

// The caller's pointer is cleared in any case. The magic goes before the timer and the window, so
// a handler called during disposal is refused by Checked.
void Dispose(SMessageWindow** ref) {
    if (!ref) return;
    SMessageWindow* mw = *ref;
    *ref = nullptr;
    if (!IsLive(mw)) return;
    mw->magic = 0;
    UTimer::Dispose(&mw->timer);
    UWindow::Dispose(&mw->window);
    UMemory::Free(&mw);
}

void BringToFront(SMessageWindow* mw) {
    Checked(mw);
    if (mw->window) {
        UWindow::BringToFront(mw->window);
        return;
    }
    // Reached for a message made hidden or closed by CloseWindow; the stored layout and texts are
    // used again.
    Show(mw);
}

// The record with its text and callback stays and still needs Dispose. BringToFront tests the
// window field, so it must be null after this.
void CloseWindow(SMessageWindow* mw) { UWindow::Dispose(&Checked(mw)->window); }

// Null is accepted and gives null, but a record that is not live raises.
SPlatformWindow* GetWindow(SMessageWindow* mw) { return mw ? Checked(mw)->window : nullptr; }

u32 GetText(SMessageWindow* mw, u8* buffer, u32 max) {
    Checked(mw);
    // The count is in bytes and nothing is appended after them. With max 0 or an empty text the
    // buffer may be null.
    const u32 n = std::min(max, mw->textLength);
    if (n) {
        Need(buffer);
        std::memcpy(buffer, mw->text, n);
    }
    return n;
}

void HandleCommand(SMessageWindow* mw, u8 button, u32 modifiers) {
    Checked(mw);
    // Numbers outside 1 to 4 are ignored without an answer; number 1 belongs to index 0.
    if (button < 1 || button > 4) return;
    // The done callback may dispose the window: nothing of it is read afterwards.
    UDialogAnswer::Send(mw->done, mw->doneContext, mw, mw->commands[button - 1], 0, button, modifiers);
}

void DefaultDone(void*, SViewMessage* message) {
    Need(message);
    SMessageWindow* mw = reinterpret_cast<SMessageWindow*>(message->sender);
    // The window goes first, so the command is handled by the application when the message is no
    // longer on screen.
    Dispose(&mw);
    if (message->command == 0 || message->command == kNoCommand) return;
    SViewMessage copy = *message;
    // The context and the sender are cleared because the sender has just been disposed and must
    // not reach the command's handler.
    copy.context = 0;
    copy.sender = 0;
    UAppHooks::ForwardCommand(&copy);
}

void Draw(SMessageWindow* mw, SImagePort* port, const SRect* area) {
    Checked(mw);
    Need(port);
    Need(area);
    UThemeDraw::FillThemeColor(port, area, 2);
    if (mw->icon) UThemeDraw::DrawPicture(mw->icon, port, &mw->iconRect, 0, 0, 0);
    UImage::SetPenThemeColor(port, 5);
    UImage::DrawWrappedText(port, 0, &mw->textRect, mw->text, mw->textLength, 1);
    SRect clip;
    // The clip is saved once and put back after each button; otherwise the intersections would add
    // up and the next button would be clipped away.
    UImage::GetClip(port, &clip);
    for (u32 i = 0; i < 4; ++i) {
        if (!HasButton(mw, i)) continue;
        UImage::IntersectClip(port, &mw->buttonRects[i]);
        UThemeDraw::DrawPushButton(port, &mw->buttonRects[i], &mw->buttons[i]);
        UImage::SetClip(port, &clip);
    }
}

void HandleUpdate(void* refcon) {
    SMessageWindow* mw = Checked(static_cast<SMessageWindow*>(refcon));
    if (!mw->window) return;
    // The state is brought up to date before painting, so the buttons match the window even if no
    // activation call came first.
    SetButtonsInactive(mw);
    SRect areas[8];
    const u32 n = UWindow::TakeUpdateRect(mw->window, areas, 8, nullptr, nullptr);
    for (u32 i = 0; i < n; ++i) {
        const SRect& a = areas[i];
        if (a.right <= a.left || a.bottom <= a.top) continue;
        // Each area is painted into an image of its own size and then put on the window in one
        // step, so the background fill is not seen before the text.
        SImagePort* port = UImage::New(a.right - a.left, a.bottom - a.top);
        std::unique_ptr<SImagePort, void (*)(SImagePort*)> owner(port, [](SImagePort* p) { UImage::Dispose(&p); });
        // The shifted origin lets Draw use content coordinates: for an area starting at 100, 50
        // that point falls on the image's first pixel.
        UImage::SetOrigin(port, -a.left, -a.top);
        Draw(mw, port, &a);
        const SPoint at = {a.left, a.top};
        // The window call disposes the image, so the owner must give it up first; if Draw raises,
        // the owner still frees it.
        SImagePort* pushed = owner.release();
        UWindow::DrawImageAndDispose(mw->window, &at, &pushed);
    }
}

void HandleKey(void* refcon, const SInputEvent* ev) {
    SMessageWindow* mw = Checked(static_cast<SMessageWindow*>(refcon));
    Need(ev);
    if (ev->kind != kEventKeyDown) return;
    // Copies the whole message text and is tested before the buttons, so a button with the same
    // shortcut would not be reached.
    if (UKeyboard::IsKeyShortcut(ev, 'c', kModHotKey)) {
        UWindow::SetClipboardText(mw->text, mw->textLength);
        return;
    }
    u8 button = 0;
    const bool defaultKeys = !(mw->flags & MessageFlag::NoDefaultKeys);
    // Return and keypad Enter go to the first button before any button's own key is looked at,
    // unless NoDefaultKeys is set.
    if (defaultKeys && (ev->character == 10 || (ev->keyCode & 0xFFFF) == kKeyKeypadEnter)) {
        button = 1;
    } else {
        // The first button in order whose key matches wins; a key of 0 means none, and a button
        // without a label cannot be triggered.
        for (u8 i = 0; i < 4 && !button; ++i)
            if (mw->keys[i].key && HasButton(mw, i) && UKeyboard::IsKeyShortcut(ev, mw->keys[i].key, mw->keys[i].modifiers))
                button = u8(i + 1);
        // Escape answers for the first button only when it is the sole one. With more buttons it
        // does nothing unless a button's own key matches it.
        if (!button && defaultKeys && (ev->keyCode & 0xFFFF) == kKeyEscape && !HasButton(mw, 1) && !HasButton(mw, 2) &&
            !HasButton(mw, 3))
            button = 1;
    }
    if (button) HandleCommand(mw, button, ev->modifiers);
}

void HandleMouse(void* refcon, const SInputEvent* ev) {
    SMessageWindow* mw = Checked(static_cast<SMessageWindow*>(refcon));
    Need(ev);
    switch (ev->kind) {
    case kEventMouseDown:
        for (u32 i = 0; i < 4; ++i) {
            // A button that is already pressed or inactive does not start tracking.
            if (!HasButton(mw, i) || (mw->buttons[i].state & 0x3) || !Contains(mw->buttonRects[i], ev->x, ev->y)) continue;
            SetPressed(mw, i, true);
            mw->trackedButton = u8(i + 1);
            break;
        }
        break;
    case kEventMouseMove:
    case kEventMouseEnter:
        if (mw->trackedButton) {
            const u32 i = mw->trackedButton - 1u;
            // While tracking, the button is shown pressed only under the pointer; moving off and
            // back again releases and presses it.
            SetPressed(mw, i, Contains(mw->buttonRects[i], ev->x, ev->y));
        }
        break;
    case kEventMouseLeave:
        // Tracking goes on after the pointer leaves, so coming back with the button held presses
        // it again.
        if (mw->trackedButton) SetPressed(mw, mw->trackedButton - 1u, false);
        break;
    case kEventMouseUp:
        mw->trackedButton = 0;
        for (u8 i = 0; i < 4; ++i) {
            // The pressed bit decides, not the tracked number: a release outside the button finds
            // the bit cleared by the last move, and nothing is sent.
            if (!(mw->buttons[i].state & 0x1)) continue;
            // Must come before the command, since the record may be gone afterwards; for the same
            // reason the loop ends with a return.
            SetPressed(mw, i, false);
            HandleCommand(mw, u8(i + 1), ev->modifiers);   // may dispose the window
            return;
        }
        break;
    default:
        break;
    }
}

void HandleActivate(void* refcon, u32) {
    SMessageWindow* mw = Checked(static_cast<SMessageWindow*>(refcon));
    const u32 before = mw->buttons[0].state;
    SetButtonsInactive(mw);
    // The inactive bit changes on all four buttons together, so the first one tells for all. A
    // state going from 0x20 to 0x22 repaints the window, and an unchanged one does not.
    if (mw->buttons[0].state != before && mw->window) UWindow::InvalidateAll(mw->window);
}

}  // namespace UMessageWindow
