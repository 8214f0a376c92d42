/*
 * Creates, shows, paints and disposes the program's windows on one X11 connection. Startup opens
 * it, installs the error handlers and event-loop hooks and sets g.started last; New refuses to run
 * before that. A window's margins hold a frame painted through UWindowHooks, with the content
 * inset within. Repainting goes through the server: a cleared area comes back as an exposure,
 * HandleExpose has RepaintFrame draw the frame, and the content part waits for TakeUpdateRect,
 * after which DrawPixmap brings the pixels. The window list, pop-up chain, grabs and last X error
 * are shared in g.
 */
#include "platform/UWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

#include "core/UDebug.h"
#include "core/UDeferredTask.h"
#include "core/UError.h"
#include "core/URect.h"
#include "core/UMemory.h"
#include "core/URandom.h"
#include "core/UText.h"
#include "platform/UAppHooks.h"
#include "platform/USystem.h"
#include "platform/UWindowState.h"

namespace UWindowState {

SWindowState g;

// Gathers what the theme hooks need to draw this window's frame. The title is a pointer into the
// window record, not a copy, so the result must be used before the title changes or the window
// goes.
SThemeFrameInfo FrameInfo(const SPlatformWindow* w) {
    SThemeFrameInfo info = {};
    info.state = w->state == kWindowActive ? 4 : 0;
    info.pressedPart = w->highlightedPart;
    info.colors = UWindowHooks::Get().GetColorTable(nullptr);
    info.title = w->title.text;
    info.titleLength = w->title.len;
    info.style = w->style;
    return info;
}

// Pop-ups are excluded because they get keys through the keyboard grab, not through the input
// focus.
bool CanTakeFocus(const SPlatformWindow* w) {
    return w->visible && !(w->style & (kWindowPopUp | kWindowNeverFocused));
}

// The newest shown pop-up takes the grabs; the pointer's owner events let our other windows see
// their own clicks (they close the pop-ups through ClickOutside), and a click anywhere else comes
// to the pop-up as one outside it. The keyboard goes to the pop-up alone; the window that had the
// focus keeps it, and its active look, meanwhile.
void UpdatePopupGrab() {
    if (!Live()) return;
    SPlatformWindow* top = nullptr;
    // AppendPopup adds at the tail, so the last visible entry in the chain is the one shown most
    // recently.
    for (SPlatformWindow* p = g.popups; p; p = p->nextPopup)
        if (p->visible) top = p;
    g.grabWanted = 0;
    if (!top) {
        // Ungrabbing is done only if a grab was asked for earlier, so hiding a window without one
        // sends no requests.
        if (g.grabWindow) {
            XUngrabPointer(g.display, CurrentTime);
            XUngrabKeyboard(g.display, CurrentTime);
            g.grabWindow = nullptr;
        }
        return;
    }
    constexpr unsigned kGrabMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | PointerMotionHintMask |
                                   EnterWindowMask | LeaveWindowMask;
    const int pointer = XGrabPointer(g.display, top->xWindow, True, kGrabMask, GrabModeAsync, GrabModeAsync, None,
                                     None, CurrentTime);
    const int keyboard = XGrabKeyboard(g.display, top->xWindow, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    // Recorded even if the server refused, so that the release branch above still runs once the
    // pop-up has gone.
    g.grabWindow = top;
    // Another program's grab (a manager's, for a moment) refuses ours: the pump asks again.
    if (pointer != GrabSuccess || keyboard != GrabSuccess) g.grabWanted = 1;
}

void ClearWithExposures(const SPlatformWindow* w, const SRect& r) {
    // An empty rectangle must not reach XClearArea: the protocol takes a width or height of zero
    // as "up to the window's edge", which would clear far more than asked. The final True asks for
    // Expose events, and those start the repaint in HandleExpose.
    if (r.right <= r.left || r.bottom <= r.top || !Live()) return;
    XClearArea(g.display, w->xWindow, r.left, r.top, unsigned(r.right - r.left), unsigned(r.bottom - r.top), True);
}

}  // namespace UWindowState

namespace {

constexpr u32 kTag = ModuleTag("W");

constexpr long kWindowEventMask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                                  EnterWindowMask | LeaveWindowMask | PointerMotionMask | PointerMotionHintMask |
                                  ButtonMotionMask | ExposureMask | StructureNotifyMask | FocusChangeMask;
// Pins the mask to its numeric value, so an edit to the list above that changes the selected
// events fails to compile.
static_assert(kWindowEventMask == 0x0022A0FF);

// The position in this table is the atom's index: Startup interns the names in order into g.atoms,
// which the code reads by the k... constants. The assertion below checks the count alone, so a
// name added or moved here needs the same change in those constants.
constexpr const char* kAtomNames[] = {
    "_MOTIF_WM_HINTS", "CLIPBOARD", "_TELVOR_CLIPBOARD_PROPERTY", "UTF8_STRING", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE",
    "_NET_WM_NAME",   // window managers read UTF-8 titles only from here
    // The window manager's close arrives as a message instead of ending the connection; the pid
    // and the leader let it tie our windows to this process.
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_PID", "WM_CLIENT_LEADER",
    // A manager that gives the focus asks for it to be taken; the type tells it what a window is.
    "WM_TAKE_FOCUS", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
};
static_assert(sizeof kAtomNames / sizeof kAtomNames[0] == UWindowState::kAtomCount);
using namespace UWindowState;

bool IsEmpty(const SRect& r) { return URect::IsEmpty(r); }
SRect Intersect(const SRect& a, const SRect& b) {
    SRect r;
    URect::Intersect(&r, a, b);
    return r;
}
SRect Union(const SRect& a, const SRect& b) {
    SRect r;
    URect::Union(&r, a, b);
    return r;
}

// For calls that need a live connection. It refuses both before Startup has finished and after the
// server has gone, when HandleXIOError has set displayGone.
void RequireStarted() {
    if (!g.started || g.displayGone) UError::ThrowAt(ErrCode::NotInitialized, kTag, __LINE__);
}

// Dispose zeroes the magic before it frees the record, and New sets it only once the X window is
// complete.
void Check(const SPlatformWindow* w) {
    if (!w || w->magic != kPlatformWindowMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
}

// Xlib's default handler would end the process on an error. This one just notes the code, a later
// error replacing an earlier one, and ThrowIfXError turns it into an exception at a point where
// throwing is possible.
int HandleXError(Display*, XErrorEvent* event) {
    g.lastError = event->error_code;
    return 0;
}

// Errors arrive asynchronously. Before a checked request the errors of earlier unchecked ones are
// collected and dropped, and after it the server's answer is awaited, so that an error is charged
// to the request that caused it.
void BeginChecked() {
    if (Live()) XSync(g.display, False);
    g.lastError = 0;
}

void ThrowIfXError(u32 line) {
    if (!Live()) return;
    // XSync returns after the server has processed the requests sent so far, so an error they
    // caused has reached HandleXError by the next line.
    XSync(g.display, False);
    if (g.lastError) {
        u32 code = g.lastError;
        // Cleared before the throw, so the same error is not charged to a later request.
        g.lastError = 0;
        // X error codes are moved into a range of their own above the errno values: BadMatch, 8,
        // is passed on as 3008.
        USystem::ThrowErrno(int(code + 3000), kTag, line);
    }
}

void WriteStderr(const char* text) {
    size_t n = std::strlen(text);
    while (n) {
        // write may take part of the text, so the loop continues with the rest. An error or a zero
        // result ends it quietly, as there is nowhere left to report it.
        ssize_t k = write(2, text, n);
        if (k <= 0) return;
        text += k;
        n -= size_t(k);
    }
}




// The connection to the server broke (the server went away): nothing more can be shown or read.
// From here window operations do nothing; the application keeps what it holds through its quit
// handler, as on SIGTERM, and the process ends with status 1 after the at-exit hook. Xlib must
// not get control back: it would end the process at once.
int HandleXIOError(Display*) {
    // The flag goes up before the quit request, because the application's quit handler may call
    // back into window code. If the handler is entered again, the message and the request are
    // skipped and the process goes straight to its exit.
    if (!g.displayGone) {
        g.displayGone = 1;
        WriteStderr("The connection to the X server was lost.\n");
        UAppHooks::RequestQuit();
    }
    USystem::ExitAfterFatalError();
}

// For a 300 by 200 window with margins 4, 20, 4, 4 this is {4, 20, 296, 196}. ContentOnScreen
// gives the same area offset by the window's position.
SRect ContentArea(const SPlatformWindow* w) {   // window coordinates
    return {w->marginLeft, w->marginTop, Width(w) - w->marginRight, Height(w) - w->marginBottom};
}

SRect ContentOnScreen(const SPlatformWindow* w) {
    return {w->bounds.left + w->marginLeft, w->bounds.top + w->marginTop, w->bounds.right - w->marginRight,
            w->bounds.bottom - w->marginBottom};
}

SRect MarginsOf(const SPlatformWindow* w) {
    return {w->marginLeft, w->marginTop, w->marginRight, w->marginBottom};
}


// Clears the strip above the content over the full width; the exposure that follows has the title
// drawn again.
void ClearTitleBar(const SPlatformWindow* w) { ClearWithExposures(w, {0, 0, Width(w), w->marginTop}); }

// The window manager gets the title without a leading 0x10 and blank: as WM_NAME in Latin-1
// (STRING) when every character has a Latin-1 code, else as COMPOUND_TEXT, and always as valid
// UTF-8 in _NET_WM_NAME (a malformed sequence becomes U+FFFD).
void StoreWmName(Window xw, const u8* text, u32 length) {
    // The length test asks for at least one byte after the prefix, so a title of just those two
    // bytes is passed on unchanged.
    if (length >= 3 && text[0] == 0x10 && text[1] == ' ') text += 2, length -= 2;
    // Room for the worst case: 255 input bytes, each malformed and each becoming the three bytes
    // of U+FFFD, plus the terminating zero.
    u8 utf8[3 * 255 + 1];
    u8 latin1[256];
    u32 utf8Length = 0, latin1Length = 0;
    bool latin = true;
    for (u32 at = 0; at < length && latin1Length < 255;) {
        u32 used = 0;
        u32 c = UText::DecodeUtf8(text + at, length - at, &used);
        // A decoder that consumes nothing would stall the loop, so at least one byte is skipped.
        at += used ? used : 1;
        utf8Length += UText::EncodeUtf8(c, utf8 + utf8Length, u32(sizeof utf8 - 1 - utf8Length));
        if (c <= 0xFF) latin1[latin1Length++] = u8(c);
        else latin = false;
    }
    utf8[utf8Length] = 0;
    XTextProperty property = {};
    char* list[1] = {reinterpret_cast<char*>(utf8)};
    // A positive result counts characters the conversion could not represent and is still
    // accepted; a negative one is a failure. After a failure the Latin-1 branch runs with just the
    // characters that had a Latin-1 code.
    if (!latin && Xutf8TextListToTextProperty(g.display, list, 1, XCompoundTextStyle, &property) >= Success) {
        XSetWMName(g.display, xw, &property);
        XFree(property.value);
    } else {
        XChangeProperty(g.display, xw, XA_WM_NAME, XA_STRING, 8, PropModeReplace, latin1, int(latin1Length));
    }
    XChangeProperty(g.display, xw, g.atoms[kNetWmName], g.atoms[kUtf8String], 8, PropModeReplace, utf8,
                    int(utf8Length));
}

// The stored title: at most 127 bytes, cut where a character ends.
u8 TitleLength(const u8* text, u32 length) {
    // A longer title is cut at or before byte 127, so a multi-byte character across the limit is
    // dropped whole. The result fits the one-byte length.
    if (length <= 127) return u8(length);
    return u8(UText::CutToCharBoundary(text, 127));
}

// Every window takes part in the close protocol and names its process and leader; one that can
// take the keyboard also takes it when the manager asks.
void SetClientProperties(Window xw, bool takesFocus) {
    // The close protocol comes first in the array, so passing a count of 1 leaves out the focus
    // protocol.
    Atom protocols[2] = {g.atoms[kWmDeleteWindow], g.atoms[kWmTakeFocus]};
    XSetWMProtocols(g.display, xw, protocols, takesFocus ? 2 : 1);
    long pid = long(getpid());
    XChangeProperty(g.display, xw, g.atoms[kNetWmPid], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    // The leader's own property names itself; ordinary windows point to it and so form one group.
    long leader = long(g.leader);
    XChangeProperty(g.display, xw, g.atoms[kWmClientLeader], XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&leader), 1);
}

void FillSizeHints(const SPlatformWindow* w, XSizeHints* h) {
    std::memset(h, 0, sizeof *h);
    h->flags = PPosition | PSize | PMinSize | PMaxSize;
    h->x = w->bounds.left;
    h->y = w->bounds.top;
    h->width = Width(w);
    h->height = Height(w);
    // The stored limits are for the content, while the manager works on the whole X window, so the
    // margins are added. A minimum content width of 50 with side margins of 4 and 4 is announced
    // as 58.
    if (w->style & kWindowResizable) {
        h->min_width = w->minWidth + w->marginLeft + w->marginRight;
        h->min_height = w->minHeight + w->marginTop + w->marginBottom;
        h->max_width = w->maxWidth + w->marginLeft + w->marginRight;
        h->max_height = w->maxHeight + w->marginTop + w->marginBottom;
    } else {
        // Equal minimum and maximum tell the manager that the size is fixed. Since they come from
        // the current bounds, a program-made resize has to send the hints again, which
        // SetContentRect does.
        h->min_width = h->max_width = Width(w);
        h->min_height = h->max_height = Height(w);
    }
}

void SetSizeHintsAgain(const SPlatformWindow* w) {
    XSizeHints hints;
    FillSizeHints(w, &hints);
    XSetWMNormalHints(g.display, w->xWindow, &hints);
}

// The window of ours that holds the keyboard, or had it last among those that still could.
SPlatformWindow* KeyboardWindow() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(g.display, &focus, &revert);
    SPlatformWindow* holder = focus ? UWindow::FindByXWindow(focus) : nullptr;
    if (holder && CanTakeFocus(holder)) return holder;
    SPlatformWindow* last = nullptr;
    for (SPlatformWindow* w = g.windows; w; w = w->next)
        if (CanTakeFocus(w) && w->focusOrder && (!last || w->focusOrder > last->focusOrder)) last = w;
    return last;
}

// The manager is told what the window is: a menu, a dialog over its owner, or a top-level window.
void SetWindowType(SPlatformWindow* w, u32 style) {
    Atom type = g.atoms[kNetWmWindowTypeNormal];
    if (style & kWindowPopUp) {
        type = g.atoms[kNetWmWindowTypePopupMenu];
    } else if (style & kWindowDialog) {
        type = g.atoms[kNetWmWindowTypeDialog];
        // New calls this before the window is listed, so the dialog cannot be found as its own
        // owner. The owner is kept by X id, not by pointer, so it can be looked up later even if
        // that window has been disposed meanwhile.
        if (SPlatformWindow* owner = KeyboardWindow()) {
            w->ownerXWindow = owner->xWindow;
            XSetTransientForHint(g.display, w->xWindow, owner->xWindow);
        }
    }
    XChangeProperty(g.display, w->xWindow, g.atoms[kNetWmWindowType], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
}

// A window that holds the keyboard and goes hands it on first, so that the keys never fall to the
// root: to its owner (a dialog's), else to the shown window that had the keyboard last.
void PassKeyboardOn(SPlatformWindow* w) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(g.display, &focus, &revert);
    // If the focus is elsewhere, in another program or another window, it must not be taken from
    // there.
    if (focus != w->xWindow) return;
    SPlatformWindow* next = w->ownerXWindow ? UWindow::FindByXWindow(w->ownerXWindow) : nullptr;
    // An owner that is gone, hidden or unable to take the focus is passed over for the search by
    // focusOrder. Unlike KeyboardWindow, that search also accepts a window with order zero, since
    // a hidden focus is worse than a window that never had it.
    if (!next || next == w || !CanTakeFocus(next)) {
        next = nullptr;
        for (SPlatformWindow* v = g.windows; v; v = v->next)
            if (v != w && CanTakeFocus(v) && (!next || v->focusOrder > next->focusOrder)) next = v;
    }
    if (next) XSetInputFocus(g.display, next->xWindow, RevertToPointerRoot, CurrentTime);
}

// Serves both the window list and the pop-up chain: the member pointer says which link to follow.
// Walking the address of each link lets the head be removed like any other entry. A window that is
// not in the chain changes nothing and reports false.
void Unlink(SPlatformWindow** head, SPlatformWindow* w, SPlatformWindow* SPlatformWindow::* link, bool* found) {
    for (SPlatformWindow** p = head; *p; p = &((*p)->*link))
        if (*p == w) {
            *p = w->*link;
            w->*link = nullptr;
            if (found) *found = true;
            return;
        }
    if (found) *found = false;
}

void AppendPopup(SPlatformWindow* w) {
    SPlatformWindow** p = &g.popups;
    while (*p) {
        // A window already in the chain keeps its place, so it is never linked twice.
        if (*p == w) return;
        p = &(*p)->nextPopup;
    }
    *p = w;
    w->nextPopup = nullptr;
}

// One buffer serves the frame strips in turn and grows to the largest asked for. Its contents last
// until the next strip is painted, so nothing may keep a pointer into it.
void EnsureScratch(u32 bytes) {
    if (bytes <= g.scratchSize) return;
    u8* block = static_cast<u8*>(UMemory::Resize(g.scratch, bytes));
    g.scratch = block;
    g.scratchSize = bytes;
}

// The shared-memory push: one segment, grown as pushes need, attached while the server takes
// it; any failure (a remote display, no extension, no segment) leaves the plain push for good.
struct SSharedPush {
    u8 tried = 0;
    u8 usable = 0;
    XShmSegmentInfo info = {};
    u32 capacity = 0;   // bytes
};
SSharedPush gShared;
constexpr u32 kSharedMinimumPixels = 4096;   // smaller pushes cost less through the request itself

void DropSegment() {
    if (!gShared.capacity) return;
    XShmDetach(g.display, &gShared.info);
    // Waits until the server has handled the detach before the memory is unmapped here.
    XSync(g.display, False);
    shmdt(gShared.info.shmaddr);
    gShared.info = {};
    gShared.capacity = 0;
}

bool EnsureSegment(u32 bytes) {
    // The extension is asked for once; later calls rely on the remembered answer.
    if (!gShared.tried) {
        gShared.tried = 1;
        gShared.usable = XShmQueryExtension(g.display) ? 1 : 0;
    }
    if (!gShared.usable) return false;
    if (bytes <= gShared.capacity) return true;
    DropSegment();
    // A push of 5000000 bytes gets 5242880, five MiB. PutShared caps the request at 1 GiB, so the
    // rounding cannot overflow 32 bits.
    const u32 size = (bytes + 0xFFFFF) & ~0xFFFFFu;   // whole MiB: fewer regrowths
    int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) {
        gShared.usable = 0;
        return false;
    }
    void* at = shmat(id, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        gShared.usable = 0;
        return false;
    }
    gShared.info.shmid = id;
    gShared.info.shmaddr = static_cast<char*>(at);
    // The server only reads pixels from the segment.
    gShared.info.readOnly = True;
    BeginChecked();
    const Bool attached = XShmAttach(g.display, &gShared.info);
    // The attach can fail on the server's side after the call has returned true, so its answer is
    // awaited and lastError looked at as well.
    XSync(g.display, False);
    // Marked for removal at once: it goes when both sides have let go, even after a crash.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached || g.lastError) {
        g.lastError = 0;
        shmdt(at);
        gShared.info = {};
        gShared.usable = 0;
        return false;
    }
    // Set last: a capacity above zero means that a segment is attached on both sides, which is
    // what DropSegment relies on.
    gShared.capacity = size;
    return true;
}

// Pixels A, R, G, B in memory become the server's 32-bit words in one pass: the same bytes for a
// server that puts the high byte first, the four bytes reversed for one that puts it last.
void ConvertToServerOrder(const SPixmap* pm, u8* out, u32 outRowBytes, int byteOrder) {
    for (i32 y = 0; y < pm->height; ++y) {
        const u8* src = pm->pixels + size_t(y) * pm->rowBytes;
        u8* dst = out + size_t(y) * outRowBytes;
        if (byteOrder == MSBFirst) {
            std::memcpy(dst, src, size_t(pm->width) * 4);
            continue;
        }
        // The bytes 00 12 34 56 become 56 34 12 00. The copy through memcpy avoids any demand on
        // the alignment of the rows.
        for (i32 x = 0; x < pm->width; ++x) {
            u32 v;
            std::memcpy(&v, src + 4 * size_t(x), 4);
            v = __builtin_bswap32(v);
            std::memcpy(dst + 4 * size_t(x), &v, 4);
        }
    }
}

bool PutShared(const SPlatformWindow* w, const SPixmap* pm, i32 x, i32 y) {
    // A 64 by 64 push is just large enough for the segment; 63 by 64, with 4032 pixels, goes by
    // the plain request.
    if (u64(pm->width) * u64(pm->height) < kSharedMinimumPixels) return false;
    const u64 bytes = u64(pm->width) * 4 * u64(pm->height);
    if (bytes > 0x40000000u || !EnsureSegment(u32(bytes))) return false;
    XImage* image = XShmCreateImage(g.display, g.visualInfo.visual, 24, ZPixmap, gShared.info.shmaddr, &gShared.info,
                                    unsigned(pm->width), unsigned(pm->height));
    if (!image) return false;
    // The segment was sized for rows of width * 4 bytes. If the server wants another pixel size,
    // or padded rows that exceed the segment, shared memory is given up and the plain path takes
    // over.
    if (image->bits_per_pixel != 32 || u64(image->bytes_per_line) * u64(pm->height) > gShared.capacity) {
        XDestroyImage(image);
        gShared.usable = 0;
        return false;
    }
    ConvertToServerOrder(pm, reinterpret_cast<u8*>(image->data), u32(image->bytes_per_line), image->byte_order);
    XShmPutImage(g.display, w->xWindow, g.gc, image, 0, 0, x, y, unsigned(pm->width), unsigned(pm->height), False);
    // The segment is written again by the next push: the server must have taken this one.
    XSync(g.display, False);
    // The pixels belong to the segment. XDestroyImage would free the data pointer, so it is
    // cleared first.
    image->data = nullptr;
    XDestroyImage(image);
    return true;
}

// Puts 32-bit pixels (bytes A, R, G, B) at window coordinates: through shared memory when the
// server offers it, else wrapped without copying in a plain request.
void PutPixels(const SPlatformWindow* w, const SPixmap* pm, i32 x, i32 y) {
    if (pm->width <= 0 || pm->height <= 0) return;
    // A false result means nothing was drawn, so the plain request can follow without painting
    // twice.
    if (PutShared(w, pm, x, y)) return;
    XImage* image = XCreateImage(g.display, g.visualInfo.visual, 24, ZPixmap, 0, reinterpret_cast<char*>(pm->pixels),
                                 unsigned(pm->width), unsigned(pm->height), 32, int(pm->rowBytes));
    if (!image) return;
    image->bits_per_pixel = 32;
    // Describes the bytes as they lie in memory, A first. Xlib swaps them while sending if the
    // server uses the other order, so no copy is made here.
    image->byte_order = MSBFirst;
    XPutImage(g.display, w->xWindow, g.gc, image, 0, 0, x, y, unsigned(pm->width), unsigned(pm->height));
    // The pixels stay the caller's; without this XDestroyImage would free them.
    image->data = nullptr;
    XDestroyImage(image);
}

void PaintStrip(SPlatformWindow* w, const SRect& s, const SThemeFrameInfo& info, bool growBox) {
    const i32 sw = s.right - s.left, sh = s.bottom - s.top;
    u32 rowBytes = u32(sw) * 4;
    // The grow box's rows are rounded up to a multiple of eight bytes: a width of 15 gives 60,
    // then 64.
    if (growBox) rowBytes = (rowBytes + 7) & ~7u;
    EnsureScratch(rowBytes * u32(sh));
    SPixmap pm = {};
    pm.width = sw;
    pm.height = sh;
    pm.depth = 32;
    pm.rowBytes = rowBytes;
    pm.pixels = g.scratch;
    // The whole window in the strip's own coordinates, so the theme draws its full frame and the
    // pixmap keeps the part that falls in it. In a 300 by 150 window the strip {200, 0, 300, 20}
    // gives {-200, 0, 100, 150}.
    const SRect whole = {-s.left, -s.top, Width(w) - s.left, Height(w) - s.top};
    if (growBox) {
        // The square lies over content and frame alike; start from the frame behind it.
        UWindowHooks::Get().DrawFrame(&pm, &whole, &info);
        UWindowHooks::Get().DrawGrowBox(&pm, &whole, &info);
    } else {
        UWindowHooks::Get().DrawFrame(&pm, &whole, &info);
    }
    PutPixels(w, &pm, s.left, s.top);
}

// The style is passed separately so that SetStyle can ask for the square of a window whose
// resizable bit is absent. The result is in window coordinates.
SRect GrowBoxSquare(const SPlatformWindow* w, u32 style) {
    SThemeFrameInfo info = FrameInfo(w);
    info.style = style;
    const SRect whole = {0, 0, Width(w), Height(w)};
    SRect r;
    UWindowHooks::Get().GetFramePartRect(&whole, &info, kFramePartGrowBoxSquare, &r);
    return r;
}

// Must run before a content rectangle is turned into a frame, since the margins make up the
// difference.
void ApplyMargins(SPlatformWindow* w) {
    UWindowHooks::Get().GetFrameMargins(w->style, &w->marginLeft, &w->marginTop, &w->marginRight, &w->marginBottom);
}

}  // namespace

namespace {
// The displays are looked up at each call: the toolkit's start-up may install them after this one.
void ShowAlert(const SError* error, const SPString* prefix) { UWindowHooks::Get().ShowErrorAlert(error, prefix); }
void ShowDebugNotice(const u8* text, u32 length) { UWindowHooks::Get().ShowDebugMessage(text, length); }
}  // namespace

namespace UWindow {

// ---- Start-up --------------------------------------------------------------------------------

void Startup() {
    if (g.started) return;
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        // The second line names the display that was tried, which is what a newcomer needs.
        WriteStderr("Cannot connect to X Windows server. Why? It does not say!\n");
        const char* name = getenv("DISPLAY");
        if (name && name[0]) {
            char tried[256];
            std::snprintf(tried, sizeof tried, "Display tried: \"%.200s\"\n", name);
            WriteStderr(tried);
        } else {
            WriteStderr("Display tried: no DISPLAY set\n");
        }
        // Nothing has been stored in g yet, so a later call to Startup tries from the beginning.
        // The error is flagged silent, the message having been written already.
        UError::ThrowWithFlags(ErrCode::UnknownOsError, nullptr, __LINE__, kErrorSilent);
    }
    int screen = DefaultScreen(d);
    if (!XMatchVisualInfo(d, screen, 24, DirectColor, &g.visualInfo)) {
        XCloseDisplay(d);
        WriteStderr("XWindows 24-bit DirectColor Visual not found!  Change display to 24-bit color.\n");
        UError::ThrowAt(ErrCode::UnknownOsError, kTag, __LINE__);
    }
    g.display = d;
    g.gc = DefaultGC(d, screen);
    // Installed before the requests below, so that an error from them is recorded by our handler.
    XSetErrorHandler(&HandleXError);
    XSetIOErrorHandler(&HandleXIOError);

    for (u32 i = 0; i < kAtomCount; ++i) g.atoms[i] = XInternAtom(d, kAtomNames[i], False);

    XSetWindowAttributes attributes = {};
    attributes.event_mask = 0;
    // This window is not mapped here. It stands for the program as a whole: the group leader named
    // in the other windows' hints, the holder of the application's name and the client window of
    // the input context.
    g.leader = XCreateWindow(d, RootWindow(d, screen), 0, 0, 50, 50, 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWEventMask, &attributes);
    if (XWMHints* hints = XAllocWMHints()) {
        hints->flags = WindowGroupHint;
        hints->window_group = g.leader;
        XSetWMHints(d, g.leader, hints);
        XFree(hints);
    }
    SetClientProperties(g.leader, false);

    // If the environment's input-method setting is not accepted, the built-in method is chosen, so
    // that XOpenIM still has something to open.
    if (!XSetLocaleModifiers("")) XSetLocaleModifiers("@im=none");
    g.inputMethod = XOpenIM(d, nullptr, nullptr, nullptr);
    if (g.inputMethod)
        g.inputContext = XCreateIC(g.inputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                                   g.leader, nullptr);
    if (g.inputContext) {
        long mask = 0;
        // XGetICValues returns null on success. The events the input method wants to filter are
        // kept here, and New adds them to the mask of each window it makes.
        if (!XGetICValues(g.inputContext, XNFilterEvents, &mask, nullptr)) g.filterMask = u32(mask);
    }

    UEventLoop::SetDispatcher(kSourceDisplay, &HandleDisplayEvent);
    g.source = UEventLoop::RegisterSource(u32(ConnectionNumber(d)), kSourceDisplay, 0);
    UEventLoop::WantReadable(g.source);

    gPlatformHooks.PumpEvents = &PumpEvents;
    gPlatformHooks.EventsPending = &AreEventsPending;
    gPlatformHooks.ShowError = &ShowAlert;
    gPlatformHooks.ShowDebugMessage = &ShowDebugNotice;
    gPlatformHooks.AppNameChanged = &UpdateLeaderTitle;

    g.activationTask = UDeferredTask::New(&CheckAppActivation, nullptr, 0);
    UWindowState::StartEvents();
    // Set at the end, so a step above that throws leaves RequireStarted refusing windows.
    g.started = 1;
}

bool IsStarted() { return g.started != 0; }
void* GetDisplay() { return g.display; }
unsigned long GetAtom(u32 index) { return index < kAtomCount ? g.atoms[index] : 0; }

bool AreEventsPending() {
    if (!Live()) return false;
    // Requests still in Xlib's buffer are sent before the loop goes to sleep. XQLength then counts
    // events already read from the connection, for which the socket would not become readable
    // again.
    XFlush(g.display);
    return XQLength(g.display) > 0;
}

void HandleDisplayEvent(SEventSourceId source, u32, u32) {
    UEventLoop::WantReadable(source);
    // XPending reads what has arrived into Xlib's queue; PumpEvents is run after it to handle the
    // queue.
    if (Live()) XPending(g.display);
    PumpEvents();
}

void UpdateLeaderTitle() {
    if (!g.started) return;
    StoreWmName(g.leader, gAppName.text, gAppName.len);
}

void NotifyBoundsChanged(SPlatformWindow* w) {
    if (w->handlers.BoundsChanged) UError::RunCaught([&] { w->handlers.BoundsChanged(w->refcon); });
}

// ---- Windows ---------------------------------------------------------------------------------

SPlatformWindow* FindByXWindow(unsigned long xWindow) {
    for (SPlatformWindow* w = g.windows; w; w = w->next)
        if (w->xWindow == xWindow) return w;
    return nullptr;
}

bool IsWindow(const void* pointer) {
    if (!pointer) return false;
    for (SPlatformWindow* w = g.windows; w; w = w->next)
        if (w == pointer) return true;
    return false;
}

// Widens the content by the margins and has the frame placed on the screen. No corners are passed,
// so no staggering takes place; the top five bits of flags choose the position.
SRect ComputeFrameBounds(SPlatformWindow* w, const SRect* content, u32 flags) {
    const SRect margins = MarginsOf(w);
    const SRect frame = {content->left - margins.left, content->top - margins.top, content->right + margins.right,
                         content->bottom + margins.bottom};
    SRect screen;
    GetScreenBounds(0, 0, 0, &screen);
    SRect out;
    PlaceNewWindow(flags, &screen, &frame, &margins, nullptr, 0, &out, nullptr);
    return out;
}

SPlatformWindow* New(void* owner, const SRect* content, u32 style, u32, const SPString* title) {
    RequireStarted();
    if (!content) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // Owned until it is listed; an X error before then frees it.
    auto owned = UMemory::AllocClearOwned<SPlatformWindow>(sizeof(SPlatformWindow));
    SPlatformWindow* w = owned.get();
    w->state = kWindowHidden;
    w->style = style;
    w->refcon = owner;
    w->minWidth = 50, w->minHeight = 50, w->maxWidth = 4000, w->maxHeight = 4000;
    w->background = 2;
    ApplyMargins(w);
    // Uses the margins set on the line before and the placement bits of the style, so the result
    // may differ in place and size from what the caller asked for.
    w->bounds = ComputeFrameBounds(w, content, style);

    Display* d = g.display;
    XSetWindowAttributes attributes = {};
    attributes.save_under = (style & kWindowPopUp) ? True : False;
    // A pop-up is the program's own business while it is open: the manager neither frames nor
    // focuses it, and its grabs (UpdatePopupGrab) bring every click and key to it.
    attributes.override_redirect = (style & kWindowPopUp) ? True : False;
    attributes.event_mask = long(g.filterMask) | kWindowEventMask;
    BeginChecked();
    w->xWindow = XCreateWindow(d, DefaultRootWindow(d), w->bounds.left, w->bounds.top, unsigned(Width(w)),
                               unsigned(Height(w)), 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWSaveUnder | CWOverrideRedirect | CWEventMask, &attributes);
    // Nothing has been linked yet, so a throw here just frees the record.
    ThrowIfXError(__LINE__);

    if (title) {
        w->title.len = TitleLength(title->text, title->len);
        std::memcpy(w->title.text, title->text, w->title.len);
    }
    StoreWmName(w->xWindow, w->title.text, w->title.len);

    // Format-32 properties are C longs to Xlib, whatever their width on the wire.
    long motif[5] = {2, 0, 0, 0, 0};
    XChangeProperty(d, w->xWindow, g.atoms[kMotifHints], g.atoms[kMotifHints], 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(motif), 5);
    if (style & (kWindowPopUp | kWindowNeverFocused)) {
        Atom above = g.atoms[kNetWmStateAbove];
        XChangeProperty(d, w->xWindow, g.atoms[kNetWmState], XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&above), 1);
    }

    XSizeHints sizeHints;
    FillSizeHints(w, &sizeHints);
    XWMHints wmHints = {};
    wmHints.flags = InputHint | WindowGroupHint;
    wmHints.input = (style & kWindowNeverFocused) ? False : True;
    wmHints.window_group = g.leader;
    char className[128];
    u32 classLength = gAppName.len > 127 ? 127 : gAppName.len;
    std::memcpy(className, gAppName.text, classLength);
    className[classLength] = 0;
    char instanceName[64];
    // Relies on the program file name being at most 63 bytes, which leaves room for the zero.
    std::memcpy(instanceName, gProgramFileName.text, gProgramFileName.len);
    instanceName[gProgramFileName.len] = 0;
    XClassHint classHint = {instanceName, className};
    // The two null names leave WM_NAME as StoreWmName set it a few lines earlier.
    XSetWMProperties(d, w->xWindow, nullptr, nullptr, nullptr, 0, &sizeHints, &wmHints, &classHint);
    SetClientProperties(w->xWindow, !(style & (kWindowNeverFocused | kWindowPopUp)));
    SetWindowType(w, style);

    // From here the record passes Check. It goes to the list's tail, so the list keeps creation
    // order, and release hands the ownership from the local holder to the list.
    w->magic = kPlatformWindowMagic;
    SPlatformWindow** tail = &g.windows;
    while (*tail) tail = &(*tail)->next;
    *tail = owned.release();

    if (style & (kWindowShowRaised | kWindowShowBehind)) {
        // The window is already listed, so if showing it throws, it has to leave through Dispose
        // and not by a plain free. On success Dismiss keeps it.
        UMemory::Guard dispose([w] {
            SPlatformWindow* doomed = w;
            Dispose(&doomed);
        });
        ShowHide(w, style & (kWindowShowRaised | kWindowShowBehind));
        dispose.Dismiss();
    }
    return w;
}

void Dispose(SPlatformWindow** ref) {
    if (!ref || !*ref) return;
    SPlatformWindow* w = *ref;
    *ref = nullptr;
    if (w->magic != kPlatformWindowMagic) return;
    // A notice may dispose the window itself; after that the record is gone and must not be read.
    // Nothing a disposal notice or the palette raises stops the disposal.
    if (w->handlers.WillDispose)
        UError::RunCaught([&] { w->handlers.WillDispose(w->refcon); }, UError::kSwallowErrors);
    // The disposal notice may have disposed the window, and then w points to freed memory. The
    // same is tested after the second notice by whether Unlink finds it.
    if (!IsWindow(w)) return;
    if (w->handlers.Destroyed)
        UError::RunCaught([&] { w->handlers.Destroyed(w->refcon); }, UError::kSwallowErrors);
    bool listed = false;
    Unlink(&g.windows, w, &SPlatformWindow::next, &listed);
    if (!listed) return;
    bool popup = false;
    Unlink(&g.popups, w, &SPlatformWindow::nextPopup, &popup);
    if (g.display) {
        // Done while the X window still exists and holds the focus; after the destruction there
        // would be no way to see that the keys were ours. The window has left the list, so it
        // cannot be chosen as its own successor.
        if (w->visible) PassKeyboardOn(w);
        XDestroyWindow(g.display, w->xWindow);
        if (popup || g.grabWindow == w) {
            // The server ends a grab when its window is destroyed. Forgetting the holder first
            // lets UpdatePopupGrab move the grabs to the next visible pop-up, if there is one.
            g.grabWindow = g.grabWindow == w ? nullptr : g.grabWindow;
            UpdatePopupGrab();
        }
    }
    // These shared pointers would otherwise outlive the record.
    for (SPlatformWindow** p : {&g.pointerWindow, &g.captureWindow, &g.trackedWindow, &g.shownActive})
        if (*p == w) *p = nullptr;
    UError::RunCaught([&] { UWindowHooks::Get().ForgetWindow(w); }, UError::kSwallowErrors);
    w->magic = 0;
    UMemory::Free(&w);
}

// Generates a setter and a getter for one slot of the handler table. The getter can also hand out
// the refcon, which is a single value shared by the window's handlers, so SetRefcon changes what
// each of them receives.
#define ZQW_HANDLER_ACCESSORS(Slot, Type)                                  \
    void Set##Slot##Handler(SPlatformWindow* w, Type proc) {               \
        Check(w);                                                          \
        w->handlers.Slot = proc;                                           \
    }                                                                      \
    Type Get##Slot##Handler(SPlatformWindow* w, void** refcon) {           \
        Check(w);                                                          \
        if (refcon) *refcon = w->refcon;                                   \
        return w->handlers.Slot;                                           \
    }
ZQW_HANDLER_ACCESSORS(Update, WindowUpdateProc)
ZQW_HANDLER_ACCESSORS(Key, WindowEventProc)
ZQW_HANDLER_ACCESSORS(Mouse, WindowEventProc)
ZQW_HANDLER_ACCESSORS(Drag, WindowEventProc)
ZQW_HANDLER_ACCESSORS(CloseBox, WindowEventProc)
ZQW_HANDLER_ACCESSORS(MenuClick, WindowEventProc)
ZQW_HANDLER_ACCESSORS(BuildMenu, WindowBuildMenuProc)
ZQW_HANDLER_ACCESSORS(CollapseBox, WindowEventProc)
ZQW_HANDLER_ACCESSORS(ZoomBox, WindowEventProc)
ZQW_HANDLER_ACCESSORS(Activate, WindowActivateProc)
ZQW_HANDLER_ACCESSORS(BoundsChanged, WindowNoticeProc)
ZQW_HANDLER_ACCESSORS(ClickOutside, WindowNoticeProc)
ZQW_HANDLER_ACCESSORS(WillDispose, WindowNoticeProc)
ZQW_HANDLER_ACCESSORS(Destroyed, WindowNoticeProc)
#undef ZQW_HANDLER_ACCESSORS

void SetHandlers(SPlatformWindow* w, const SPlatformWindowHandlers* handlers) {
    Check(w);
    if (!handlers) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // The table is copied as a whole: slots left null in the argument remove the handlers that
    // were there.
    w->handlers = *handlers;
}

void SetRefcon(SPlatformWindow* w, void* refcon) {
    Check(w);
    w->refcon = refcon;
}

void* GetRefcon(SPlatformWindow* w) {
    Check(w);
    return w->refcon;
}

// The message handler has a context of its own, separate from the refcon given to the other
// handlers.
void SetMessageHandler(SPlatformWindow* w, WindowMessageProc proc, void* context) {
    Check(w);
    w->messageProc = proc;
    w->messageContext = context;
}

WindowMessageProc GetMessageHandler(SPlatformWindow* w, void** context) {
    Check(w);
    if (context) *context = w->messageContext;
    return w->messageProc;
}

// ---- Titles ----------------------------------------------------------------------------------

void SetTitleText(SPlatformWindow* w, const u8* text, u32 length) {
    Check(w);
    if (!text) length = 0;
    length = TitleLength(text, length);
    // Compared after the cut, so two long titles that agree in the part kept cause no traffic and
    // no repaint.
    if (w->title.len == length && (length == 0 || std::memcmp(w->title.text, text, length) == 0)) return;
    w->title.len = u8(length);
    // memmove, because the text may lie inside the window's own title.
    if (length) std::memmove(w->title.text, text, length);
    StoreWmName(w->xWindow, w->title.text, w->title.len);
    if (w->visible) ClearTitleBar(w);
}

void SetTitle(SPlatformWindow* w, const SPString* title) {
    if (!title) {
        ClearTitle(w);
        return;
    }
    SetTitleText(w, title->text, title->len);
}

void ClearTitle(SPlatformWindow* w) { SetTitleText(w, nullptr, 0); }

u32 GetTitle(SPlatformWindow* w, u8* buffer, u32 capacity) {
    Check(w);
    if (!buffer) return 0;
    // Copies at most capacity bytes, adds no terminating zero and returns the number copied. The
    // cut is by bytes, so a small buffer can end inside a character.
    u32 n = w->title.len < capacity ? w->title.len : capacity;
    std::memcpy(buffer, w->title.text, n);
    return n;
}

// ---- Showing and hiding ----------------------------------------------------------------------

void ShowHide(SPlatformWindow* w, u32 mode) {
    Check(w);
    Display* d = g.display;
    const bool takesFocus = !(w->style & (kWindowNeverFocused | kWindowPopUp));
    // Mode 0 hides, 0x10 shows raised and 0x20 shows behind the others. Another value shows the
    // window where it is and leaves a visible one unchanged.
    if (mode == 0) {
        if (!w->visible) return;
        // The focus is handed on before the unmapping; afterwards the server would already have
        // moved it.
        PassKeyboardOn(w);
        BeginChecked();
        XUnmapWindow(d, w->xWindow);
        ThrowIfXError(__LINE__);
        Unlink(&g.popups, w, &SPlatformWindow::nextPopup, nullptr);
        w->visible = 0;
        if (w->style & kWindowPopUp) UpdatePopupGrab();
        return;
    }
    if (!w->visible) {
        // Lowered before it is mapped, so it does not appear in front for a moment.
        if (mode == 0x20) XLowerWindow(d, w->xWindow);
        BeginChecked();
        if (mode == 0x10) XMapRaised(d, w->xWindow);
        else XMapWindow(d, w->xWindow);
        // A window newly shown in place takes the keyboard as a raised one does; a manager would
        // give it the focus, and a bare server leaves it with none. Only one shown behind does not.
        if (mode != 0x20 && takesFocus) w->focusWhenMapped = 1;
        ThrowIfXError(__LINE__);
        if (w->style & kWindowPopUp) AppendPopup(w);
        UWindowHooks::Get().ForgetWindow(w);
        // Set before the grab is updated, since UpdatePopupGrab considers visible pop-ups only.
        w->visible = 1;
        if (w->style & kWindowPopUp) UpdatePopupGrab();
        return;
    }
    if (mode == 0x10) {
        XRaiseWindow(d, w->xWindow);
        if (takesFocus) XSetInputFocus(d, w->xWindow, RevertToPointerRoot, CurrentTime);
    } else if (mode == 0x20) {
        XLowerWindow(d, w->xWindow);
    }
}

bool IsVisible(SPlatformWindow* w) {
    Check(w);
    return w->visible != 0;
}

u8 GetState(SPlatformWindow* w) {
    Check(w);
    return w->state;
}

bool BringToFront(SPlatformWindow* w) {
    Check(w);
    if (w->visible) {
        XRaiseWindow(g.display, w->xWindow);
        return true;
    }
    // A hidden window that is not collapsed stays hidden, and the false result tells the caller
    // that ShowHide is needed.
    if (UWindowHooks::Get().IsCollapsed(w)) {
        UWindowHooks::Get().RestoreWindow(w);
        return true;
    }
    return false;
}

// ---- Geometry --------------------------------------------------------------------------------

void GetContentRect(SPlatformWindow* w, SRect* out, u32* zeroOut, u32* stateOut) {
    Check(w);
    if (out) *out = ContentOnScreen(w);
    if (zeroOut) *zeroOut = 0;
    if (stateOut) *stateOut = w->state;
}

void SetContentRect(SPlatformWindow* w, const SRect* content, u32 flags, SRect* finalOut) {
    Check(w);
    if (!content) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // The window's own resizable bit is added so that the placement may trim the frame to the
    // screen even if the caller's flags leave it out.
    if (w->style & kWindowResizable) flags |= kWindowResizable;
    const SRect frame = ComputeFrameBounds(w, content, flags);
    BeginChecked();
    // With the corner unchanged only a resize is sent, so the server and the manager see no
    // request to move.
    if (frame.left == w->bounds.left && frame.top == w->bounds.top)
        XResizeWindow(g.display, w->xWindow, unsigned(frame.right - frame.left), unsigned(frame.bottom - frame.top));
    else
        XMoveResizeWindow(g.display, w->xWindow, frame.left, frame.top, unsigned(frame.right - frame.left),
                          unsigned(frame.bottom - frame.top));
    ThrowIfXError(__LINE__);
    // Stored after the server has accepted the request, so an X error leaves the old bounds. The
    // size hints and the returned rectangle are worked out from the new ones.
    w->bounds = frame;
    SetSizeHintsAgain(w);
    if (finalOut) *finalOut = ContentOnScreen(w);
}

void SetContentSize(SPlatformWindow* w, i32 width, i32 height, u32 flags, SRect* finalOut) {
    Check(w);
    // Limits of this call only. The placement applies its own afterwards: a width of 20 passes
    // here, but PlaceNewWindow widens the content to 32. The limits from SetSizeLimits are not
    // consulted.
    width = width < 16 ? 16 : width > 4096 ? 4096 : width;
    height = height < 16 ? 16 : height > 4096 ? 4096 : height;
    const SRect c = ContentOnScreen(w);
    const SRect r = {c.left, c.top, c.left + width, c.top + height};
    SetContentRect(w, &r, flags, finalOut);
}

void MoveContentTo(SPlatformWindow* w, const SPoint* topLeft, u32 flags, SRect* finalOut) {
    Check(w);
    if (!topLeft) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    const SRect c = ContentOnScreen(w);
    // Keeps the content's size and moves its top-left corner, given in screen coordinates. The
    // placement in flags may still shift the result, which finalOut reports.
    const SRect r = {topLeft->x, topLeft->y, topLeft->x + (c.right - c.left), topLeft->y + (c.bottom - c.top)};
    SetContentRect(w, &r, flags, finalOut);
}

void SetSizeLimits(SPlatformWindow* w, i32 minWidth, i32 minHeight, i32 maxWidth, i32 maxHeight) {
    Check(w);
    if (minWidth < 50) minWidth = 50;
    if (minHeight < 16) minHeight = 16;
    if (minWidth > 4000) minWidth = 4000;
    if (minHeight > 4000) minHeight = 4000;
    if (maxWidth > 4000) maxWidth = 4000;
    if (maxHeight > 4000) maxHeight = 4000;
    // The minimum wins over a smaller maximum: a minimum width of 300 with a maximum of 200 gives
    // 300 for both. This comes after the caps, so both values stay within 4000 and fit the 16-bit
    // fields.
    if (maxWidth < minWidth) maxWidth = minWidth;
    if (maxHeight < minHeight) maxHeight = minHeight;
    w->minWidth = i16(minWidth), w->minHeight = i16(minHeight);
    w->maxWidth = i16(maxWidth), w->maxHeight = i16(maxHeight);
    SetSizeHintsAgain(w);
}

void GetSizeLimits(SPlatformWindow* w, u16* minWidth, u16* minHeight, u16* maxWidth, u16* maxHeight) {
    Check(w);
    if (minWidth) *minWidth = u16(w->minWidth);
    if (minHeight) *minHeight = u16(w->minHeight);
    if (maxWidth) *maxWidth = u16(w->maxWidth);
    if (maxHeight) *maxHeight = u16(w->maxHeight);
}

// ---- Background, style, extra word, activation ------------------------------------------------

void SetBackgroundColor(SPlatformWindow* w, u32 color) {
    Check(w);
    // The low byte tells the two kinds of background apart: zero means that the upper three bytes
    // are a colour, any other value is a theme colour's index. Clearing it keeps a colour from
    // being read as an index.
    color &= ~u32(0xFF);
    if (color == w->background) return;
    w->background = color;
    InvalidateAll(w);
}

void SetBackgroundThemeColor(SPlatformWindow* w, u32 index) {
    Check(w);
    if (index > 220) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (index == w->background) return;
    w->background = index;
    InvalidateAll(w);
}

u32 GetBackgroundColor(SPlatformWindow* w) {
    Check(w);
    u32 a = w->background & 0xFF;
    // An index is looked up at each call, so the answer follows a change of theme. GetBackground
    // returns the stored value as it is.
    return a ? UWindowHooks::Get().GetThemeColor(a) : w->background;
}

u32 GetBackground(SPlatformWindow* w) {
    Check(w);
    return w->background;
}

u32 GetStyle(SPlatformWindow* w) {
    Check(w);
    return w->style;
}

bool SetStyle(SPlatformWindow* w, u32 style) {
    Check(w);
    const u32 old = w->style;
    // Only the changeable bits are taken from the argument; the rest keep the values given at
    // creation, whatever the caller passes.
    const u32 now = (old & ~kWindowChangeableStyle) | (style & kWindowChangeableStyle);
    if (now == old) return false;
    w->style = now;
    const u32 changed = old ^ now;
    if (w->visible && (changed & 0x4F)) {
        if (changed & 0x47) ClearTitleBar(w);
        // The resizable bit is forced on, so the theme gives the square's place whether the box is
        // appearing or going. Clearing it exposes the area, and the repaint draws the box or
        // leaves it out by the new style.
        if (changed & kWindowResizable) ClearWithExposures(w, GrowBoxSquare(w, old | kWindowResizable));
    }
    return true;
}

u32 ChangeStyle(SPlatformWindow* w, u32 mask, u32 bits) {
    Check(w);
    // With style 0x05, mask 0x03 and bits 0x02, SetStyle is asked for 0x06. It may drop bits that
    // cannot change, so the style actually in force is returned.
    SetStyle(w, (w->style & ~mask) | (bits & mask));
    return w->style;
}

void SetExtraWord(SPlatformWindow* w, u32 word) {
    Check(w);
    w->extraWord = word;
}

u32 GetExtraWord(SPlatformWindow* w) {
    Check(w);
    return w->extraWord;
}

SPlatformWindow* GetFocusWindow() {
    if (!g.display) return nullptr;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(g.display, &focus, &revert);
    // Null also covers a focus in another program, since the search goes through our own windows.
    return focus ? FindByXWindow(focus) : nullptr;
}

void SetActivationState(SPlatformWindow* w, u8 state) {
    Check(w);
    if (w->state == state) return;
    const bool wasActive = w->state == kWindowActive;
    // Stored before the repaint because FrameInfo reads the state to choose the active look.
    w->state = state;
    // The frame is redrawn only when it passes between active and not active. The handler below is
    // told of each change of state, including those that leave the frame alone.
    if (wasActive != (state == kWindowActive) && state != kWindowHidden) {
        const SRect whole = {0, 0, Width(w), Height(w)};
        RepaintFrame(w, &whole, nullptr);
    }
    if (w->handlers.Activate) UError::RunCaught([&] { w->handlers.Activate(w->refcon, state); });
}

void ShowAsActive(SPlatformWindow* w, u8 on) {
    Check(w);
    if (on) {
        if (g.shownActive == w) return;
        // One window at a time is shown as active on request. The earlier one and its saved state
        // are copied out first, since the two fields are about to be overwritten for the new
        // window; its real state is restored last.
        SPlatformWindow* previous = g.shownActive;
        const u8 previousState = g.shownActiveSavedState;
        g.shownActiveSavedState = w->state;
        g.shownActive = w;
        SetActivationState(w, kWindowActive);
        if (previous) SetActivationState(previous, previousState);
    } else if (g.shownActive == w) {
        g.shownActive = nullptr;
        // Goes back to the state saved when the override began.
        SetActivationState(w, g.shownActiveSavedState);
    }
}

// ---- Painting --------------------------------------------------------------------------------

void InvalidateRect(SPlatformWindow* w, const SRect* area) {
    Check(w);
    if (!w->visible || !area) return;
    const SRect content = {0, 0, Width(w) - w->marginLeft - w->marginRight, Height(w) - w->marginTop - w->marginBottom};
    // The area is in content coordinates and is trimmed to the content. The margins are then added
    // for the server: with margins 4 and 20, {0, 0, 10, 10} becomes {4, 20, 14, 30}.
    SRect r = Intersect(*area, content);
    if (IsEmpty(r)) return;
    r = {r.left + w->marginLeft, r.top + w->marginTop, r.right + w->marginLeft, r.bottom + w->marginTop};
    ClearWithExposures(w, r);
}

void InvalidateAll(SPlatformWindow* w) {
    // Larger than any content; InvalidateRect trims it to the real size.
    const SRect all = {0, 0, 32767, 32767};
    InvalidateRect(w, &all);
}

void InvalidateAllWindows() {
    for (SPlatformWindow* w = g.windows; w; w = w->next)
        if (w->visible) XClearArea(g.display, w->xWindow, 0, 0, 0, 0, True);
}

void HandleExpose(unsigned long xWindow, i32 x, i32 y, i32 width, i32 height) {
    SPlatformWindow* w = FindByXWindow(xWindow);
    if (!w) return;
    // The place and size of exposures are mixed into the random generator's pool.
    URandom::AddEntropy(u32((x + y) << 16) | u32(width + height));
    const SRect area = {x, y, x + width, y + height};
    SRect part;
    // The frame is painted inside this call. False means that the exposed area did not touch the
    // content, so there is nothing to ask the handler for.
    if (!RepaintFrame(w, &area, &part)) return;
    if (!w->handlers.Update) {
        // Nobody paints the content: its background does, so no other window's pixels show in it.
        const u32 c = GetBackgroundColor(w);
        // The stored colour has red in bits 8 to 15, green in 16 to 23 and blue in 24 to 31, while
        // the server gets red highest: 0x30201000 becomes 0x102030.
        XSetForeground(g.display, g.gc, (c >> 8 & 0xFF) << 16 | (c >> 16 & 0xFF) << 8 | (c >> 24 & 0xFF));
        XFillRectangle(g.display, w->xWindow, g.gc, part.left, part.top, unsigned(part.right - part.left),
                       unsigned(part.bottom - part.top));
        return;
    }
    // From window to content coordinates, which is what TakeUpdateRect hands out.
    part = {part.left - w->marginLeft, part.top - w->marginTop, part.right - w->marginLeft, part.bottom - w->marginTop};
    // Areas not yet fetched are joined with the new one, so several exposures before a
    // TakeUpdateRect end in a single pending rectangle.
    w->pendingUpdate = w->updatePending ? Union(w->pendingUpdate, part) : part;
    w->updatePending = 1;
    if (w->handlers.Update) UError::RunCaught([&] { w->handlers.Update(w->refcon); });
}

void RequestUpdate(SPlatformWindow* w, const SRect* area) {
    Check(w);
    if (!w->handlers.Update) return;
    const SRect content = {0, 0, Width(w) - w->marginLeft - w->marginRight, Height(w) - w->marginTop - w->marginBottom};
    const SRect r = area ? Intersect(*area, content) : content;
    if (IsEmpty(r)) return;
    w->pendingUpdate = w->updatePending ? Union(w->pendingUpdate, r) : r;
    w->updatePending = 1;
    // Called directly, so an error raised by the handler reaches the caller; HandleExpose catches
    // it instead. No exposure is involved, and the frame is left as it is.
    w->handlers.Update(w->refcon);
}

u32 TakeUpdateRect(SPlatformWindow* w, SRect* rects, u32 capacity, u32* stateOut, u32* backgroundOut) {
    Check(w);
    if (stateOut) *stateOut = w->state;
    if (backgroundOut) *backgroundOut = w->background;
    // Without room for a rectangle the pending area is kept for a later call. Otherwise it is
    // handed over once and forgotten, so the caller has to paint it.
    if (!rects || capacity == 0 || !w->updatePending) return 0;
    rects[0] = w->pendingUpdate;
    w->updatePending = 0;
    return 1;
}

bool RepaintFrame(SPlatformWindow* w, const SRect* area, SRect* contentPart) {
    Check(w);
    const i32 W = Width(w), H = Height(w);
    const SRect content = ContentArea(w);
    const SRect part = area ? Intersect(*area, content) : SRect{0, 0, 0, 0};
    if (contentPart) *contentPart = part;
    const bool touchesContent = !IsEmpty(part);
    if (!area) return false;
    const SRect a = *area;
    // An area wholly inside the content needs no frame work. The grow box can lie in there too,
    // but DrawPixmap draws it into the pixels it pushes.
    if (a.left >= content.left && a.top >= content.top && a.right <= content.right && a.bottom <= content.bottom)
        return touchesContent;
    const SThemeFrameInfo info = FrameInfo(w);
    // The top and bottom strips run the full width and the sides fit between them, so no corner is
    // painted twice. A 300 by 200 window with margins 4, 20, 4, 4 has {0, 0, 300, 20}, {0, 196,
    // 300, 200}, {0, 20, 4, 196} and {296, 20, 300, 196}.
    const SRect strips[4] = {
        {0, 0, W, w->marginTop},
        {0, H - w->marginBottom, W, H},
        {0, w->marginTop, w->marginLeft, H - w->marginBottom},
        {W - w->marginRight, w->marginTop, W, H - w->marginBottom},
    };
    for (const SRect& strip : strips) {
        const SRect s = Intersect(strip, a);
        if (!IsEmpty(s)) PaintStrip(w, s, info, false);
    }
    if (w->style & kWindowResizable) {
        // Painted after the strips because it lies on top of them.
        const SRect s = Intersect(Intersect(GrowBoxSquare(w, w->style), {0, 0, W, H}), a);
        if (!IsEmpty(s)) PaintStrip(w, s, info, true);
    }
    return touchesContent;
}

void DrawPixmap(SPlatformWindow* w, const SPoint* at, SPixmap* pixels) {
    Check(w);
    if (!pixels) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (!pixels->pixels || pixels->depth != 32) return;
    // The point is in content coordinates, and a null one means the content's top-left corner.
    const i32 x = w->marginLeft + (at ? at->x : 0);
    const i32 y = w->marginTop + (at ? at->y : 0);
    if (w->style & kWindowResizable) {
        const SRect pushed = {x, y, x + pixels->width, y + pixels->height};
        if (URect::Overlaps(pushed, GrowBoxSquare(w, w->style))) {
            SThemeFrameInfo info = FrameInfo(w);
            const SRect frame = {-x, -y, Width(w) - x, Height(w) - y};
            // The box is drawn into the caller's pixels before the push, so content and box arrive
            // together without flicker. The pixmap is therefore changed, and pushing it elsewhere
            // would carry the box along.
            UWindowHooks::Get().DrawGrowBox(pixels, &frame, &info);
        }
    }
    PutPixels(w, pixels, x, y);
}

void DrawPixmapAndFree(SPlatformWindow* w, const SPoint* at, SPixmap* pixels) {
    // The guard frees the pixel block on a throw as well as on a normal return. The pixmap record
    // itself stays with the caller.
    UMemory::Guard freePixels([pixels] {
        if (pixels) UMemory::Free(&pixels->pixels);
    });
    DrawPixmap(w, at, pixels);
}

void DrawImageAndDispose(SPlatformWindow* w, const SPoint* at, SImagePort** port) {
    // Set up before the argument check, so the picture is disposed on each way out.
    UMemory::Guard dispose([port] { UWindowHooks::Get().DisposePicture(port); });
    if (!port || !*port) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    DrawPixmap(w, at, &(*port)->pixmap);
}

void RefreshFrames() {
    if (!g.started) return;
    for (SPlatformWindow* w = g.windows; w; w = w->next) {
        u8 l, t, r, b;
        UWindowHooks::Get().GetFrameMargins(w->style, &l, &t, &r, &b);
        if (l == w->marginLeft && t == w->marginTop && r == w->marginRight && b == w->marginBottom) continue;
        // Taken with the old margins still in the record, so the content stays where it is on the
        // screen and the frame grows or shrinks around it. If the top margin goes from 20 to 24,
        // the frame's top moves up by 4.
        const SRect c = ContentOnScreen(w);
        const SRect frame = {c.left - l, c.top - t, c.right + r, c.bottom + b};
        XMoveResizeWindow(g.display, w->xWindow, frame.left, frame.top, unsigned(frame.right - frame.left),
                          unsigned(frame.bottom - frame.top));
        w->marginLeft = l, w->marginTop = t, w->marginRight = r, w->marginBottom = b;
    }
    // Windows whose margins did not change are repainted as well, since the look of the frame may
    // have.
    InvalidateAllWindows();
}

// ---- Screen, menus, lists --------------------------------------------------------------------

void GetScreenBounds(uptr, uptr, uptr, SRect* out) {
    if (!out) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    RequireStarted();
    const int s = DefaultScreen(g.display);
    *out = {0, 0, DisplayWidth(g.display, s), DisplayHeight(g.display, s)};
}

void GetMenuAnchorRect(SPlatformWindow* w, SRect* out) {
    Check(w);
    if (!out) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    const SRect c = ContentOnScreen(w);
    const SRect frame = {c.left - w->marginLeft, c.top - w->marginTop, c.right + w->marginRight, c.bottom + w->marginBottom};
    // The title and colours are left empty, as only a position is asked for. The rectangle comes
    // back in screen coordinates because the frame passed in is.
    SThemeFrameInfo info = {};
    info.state = w->state == kWindowActive ? 4 : 0;
    info.style = w->style;
    UWindowHooks::Get().GetFramePartRect(&frame, &info, kFramePartMenuAnchor, out);
}

SWindowListHeader* GetWindowList(uptr, u32* sizeOut) {
    if (sizeOut) *sizeOut = 0;
    u32 count = 0, titles = 0;
    for (SPlatformWindow* w = g.windows; w; w = w->next) {
        ++count;
        titles += w->title.len + 1u;
    }
    if (count == 0) return nullptr;
    // One block holds the header, the entries and then the titles, each a length byte followed by
    // its bytes. Three windows with titles of 5, 0 and 10 bytes need 18 bytes for titles. The
    // title pointers lead into the block, so they end when the caller frees it.
    const u32 size = u32(sizeof(SWindowListHeader) + sizeof(SWindowListEntry) * count + titles);
    auto* block = static_cast<u8*>(UMemory::AllocClear(size));
    auto* header = reinterpret_cast<SWindowListHeader*>(block);
    header->count = count;
    auto* entries = reinterpret_cast<SWindowListEntry*>(block + sizeof(SWindowListHeader));
    u32 at = u32(sizeof(SWindowListHeader) + sizeof(SWindowListEntry) * count);
    u32 i = 0;
    for (SPlatformWindow* w = g.windows; w && i < count; w = w->next, ++i) {
        SWindowListEntry& e = entries[i];
        e.window = w;
        e.content = ContentOnScreen(w);
        e.style = w->style;
        e.state = w->state;
        e.collapsed = UWindowHooks::Get().IsCollapsed(w) ? 1 : 0;
        // A hook runs inside this loop, so the space is checked before each copy and the totals
        // are compared again below; a list that no longer matches the first count is refused.
        if (at + 1u + w->title.len > size) break;
        e.title = reinterpret_cast<const SPString*>(block + at);
        block[at] = w->title.len;
        std::memcpy(block + at + 1, w->title.text, w->title.len);
        at += 1u + w->title.len;
    }
    if (at != size || i != count) {
        UMemory::Free(&block);
        UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    }
    if (sizeOut) *sizeOut = size;
    return header;
}

u32 GetCursorShape() { return 1; }
void UpdateCursor(u32) {}
void InstallSystemHotKey() { UError::ThrowAt(ErrCode::Unimplemented, kTag, __LINE__); }
void RemoveSystemHotKey(uptr* handle) {
    if (handle) *handle = 0;
}

// ---- Placement -------------------------------------------------------------------------------

void PlaceNewWindow(u32 style, const SRect* screen, const SRect* frame, const SRect* margins, const SPoint* corners,
                    u32 cornerCount, SRect* frameOut, SRect* contentOut) {
    if (!screen || !frame || !margins) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // Keeps the sums and differences below far from 32-bit overflow, whatever rectangle comes in.
    auto clamp = [](i32 v) { return v < -16384 ? -16384 : v > 16384 ? 16384 : v; };
    SRect f = {clamp(frame->left), clamp(frame->top), clamp(frame->right), clamp(frame->bottom)};
    // Placement keeps a border of ten pixels: a 1024 by 768 screen gives {10, 10, 1014, 758}.
    const SRect area = {screen->left + 10, screen->top + 10, screen->right - 10, screen->bottom - 10};

    const i32 minW = margins->left + margins->right + 32, minH = margins->top + margins->bottom + 16;
    const i32 givenW = f.right - f.left, givenH = f.bottom - f.top;
    // An inverted rectangle counts as width zero. The left and top edges hold still while the size
    // is brought within its limits, leaving room for at least 32 by 16 pixels of content.
    if ((givenW < 0 ? 0 : givenW) < minW) f.right = f.left + minW;
    if (givenW > 4096) f.right = f.left + 4096;
    if ((givenH < 0 ? 0 : givenH) < minH) f.bottom = f.top + minH;
    if (givenH > 4096) f.bottom = f.top + 4096;
    const i32 w = f.right - f.left, h = f.bottom - f.top;
    auto moveTo = [&](i32 left, i32 top) { f = {left, top, left + w, top + h}; };

    // A frame wholly beyond the area is brought back until it touches the edge, so about ten
    // pixels of it show on the screen. One that is partly visible is left for the switch below.
    if (f.right < area.left) moveTo(area.left - w, f.top);
    if (f.bottom < area.top) moveTo(f.left, area.top - h);
    if (f.left > area.right) moveTo(area.right, f.top);
    if (f.top > area.bottom) moveTo(f.left, area.bottom);

    // The top five bits of the style choose the placement; zero and values above 9 leave the frame
    // where it is.
    switch (style >> 27) {
    case 1:
        // The right and bottom edges are handled first and the left and top last, so a frame too
        // large for the screen keeps its title bar reachable. A width of 1200 in the area 10 to
        // 1014 goes to -186, then to 10, and is cut to 1004 if resizable.
        if (f.right > area.right) moveTo(area.right - w, f.top);
        if (f.bottom > area.bottom) moveTo(f.left, area.bottom - h);
        if (f.left < area.left) moveTo(area.left, f.top);
        if (f.top < area.top) moveTo(f.left, area.top);
        if (style & kWindowResizable) {
            if (f.right > area.right) f.right = area.right;
            if (f.bottom > area.bottom) f.bottom = area.bottom;
        }
        break;
    case 2: moveTo((area.left + area.right - w) / 2, (area.top + area.bottom - h) / 2); break;
    case 3: moveTo((area.left + area.right - w) / 2, f.top); break;
    case 4: moveTo(f.left, (area.top + area.bottom - h) / 2); break;
    // A third of the free height goes above the window, not half: in the area 10 to 758 a height
    // of 318 gives a top of 150, where centring gives 225.
    case 5: moveTo((area.left + area.right - w) / 2, (area.top + area.bottom - h) / 3); break;
    case 6: moveTo(area.left, area.top); break;
    case 7: moveTo(area.right - w, area.top); break;
    case 8: moveTo(area.left, area.bottom - h); break;
    case 9: moveTo(area.right - w, area.bottom - h); break;
    default: break;
    }

    if ((style & 0x100) && corners && cornerCount) {
        // Trimming during the staggering may not take the frame below 200 pixels, or below its
        // starting size if that is smaller.
        const i32 minStaggerW = (f.right - f.left) < 200 ? f.right - f.left : 200;
        const i32 minStaggerH = (f.bottom - f.top) < 200 ? f.bottom - f.top : 200;
        // Steps aside while another window has the same corner. With corners (100, 100) and (104,
        // 120) taken and margins 4 and 20, the frame ends at (108, 140). Eight steps at most,
        // which also ends the loop when zero margins make the step zero.
        for (u32 step = 0; step < 8; ++step) {
            bool match = false;
            for (u32 i = 0; i < cornerCount; ++i)
                if (corners[i].x == f.left && corners[i].y == f.top) match = true;
            if (!match) break;
            const SRect before = f;
            f = {f.left + margins->left, f.top + margins->top, f.right + margins->left, f.bottom + margins->top};
            if (style & kWindowResizable) {
                if (f.right > area.right) f.right = area.right;
                if (f.bottom > area.bottom) f.bottom = area.bottom;
            }
            if (f.right - f.left < minStaggerW || f.bottom - f.top < minStaggerH || f.left > area.right ||
                f.top > area.bottom) {
                // The last position that still fitted is kept, even though it covers another
                // window's corner.
                f = before;
                break;
            }
        }
    }

    if (frameOut) *frameOut = f;
    if (contentOut)
        *contentOut = {f.left + margins->left, f.top + margins->top, f.right - margins->right, f.bottom - margins->bottom};
}

}  // namespace UWindow
