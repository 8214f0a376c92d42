// The clipboard: the X selection CLIPBOARD, owned and requested by the hidden leader window. Text
// travels as UTF8_STRING or STRING (Latin-1), pictures as PIXMAP.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <cstring>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "platform/USystem.h"
#include "platform/UTimer.h"
#include "platform/UWindow.h"
#include "platform/UWindowHooks.h"
#include "platform/UWindowState.h"

namespace {

// Blocks that Xlib hands out are released with XFree.
struct XDeleter {
    // Stateless, so a unique_ptr can hold an Xlib block and release it on each way out, as the
    // Latin-1 path of GetClipboardText does.
    void operator()(void* block) const { XFree(block); }
};

using namespace UWindowState;

constexpr u32 kTag = ModuleTag("W");
constexpr u64 kRequestSeconds = 14;          // an owner that says nothing longer than this has stopped
// Counted in 32-bit units, as XGetWindowProperty wants its length: 25000000 units let through at
// most 100000000 bytes in one read.
constexpr long kMaxPropertyUnits = 25000000;

// What the leader window offers to other programs, and the bookkeeping for requests it makes
// itself. The text and the picture are held apart: setting one leaves the other in place, and both
// can be on offer at once. A length of 0 means no text, and text is then null.
struct SClipboard {
    u8* text = nullptr;
    u32 length = 0;
    SImagePort* picture = nullptr;
    Atom targets = None;
    // Requests that timed out. Their owner may still answer them later; such a late notice must
    // not pass for the answer to the request that waits now.
    struct SStale {
        Atom target;
        Time time;
        u64 seconds;               // when it timed out
    } stale[8] = {};
    u32 staleCount = 0;
};
SClipboard c;

// Called before g.display or c is used by the functions that set, read or release the clipboard.
// AnswerSelectionRequest makes no such check, so it needs an open display when it is called.
void RequireStarted() {
    if (!g.started || !Live()) UError::ThrowAt(ErrCode::NotInitialized, kTag, __LINE__);
}

// Interned on first use and kept, since asking for an atom costs a round trip to the server.
Atom TargetsAtom() {
    if (c.targets == None) c.targets = XInternAtom(g.display, "TARGETS", False);
    return c.targets;
}

bool LeaderOwnsClipboard() { return XGetSelectionOwner(g.display, g.atoms[kClipboard]) == g.leader; }

// The text may be a secret (a generated password): it is wiped before it is freed.
void ForgetText() {
    if (c.text) UMemory::Wipe(c.text, c.length);
    UMemory::Free(&c.text);
    c.length = 0;
}

// Called after the new content is stored in c, so that a request arriving once the leader owns the
// selection finds something to answer with.
void TakeOwnership() {
    XSetSelectionOwner(g.display, g.atoms[kClipboard], g.leader, CurrentTime);
    XFlush(g.display);
}

constexpr u64 kStaleSeconds = 120;            // an owner that late will not answer any more

// Compacts the list in place and keeps its order, oldest first. With entries from seconds 100 and
// 230 and now at 240, the first is 140 seconds old and goes, the second is 10 old and moves to
// slot 0.
void ExpireStale(u64 now) {
    u32 kept = 0;
    for (u32 i = 0; i < c.staleCount; ++i)
        if (now - c.stale[i].seconds <= kStaleSeconds) c.stale[kept++] = c.stale[i];
    c.staleCount = kept;
}

// Tells whether a notice answers a request given up earlier, and strikes that request off, since
// each one gets a single notice. Target and time identify it because the owner repeats both from
// the request.
bool TakeStale(const XSelectionEvent& n) {
    for (u32 i = 0; i < c.staleCount; ++i)
        if (c.stale[i].target == n.target && c.stale[i].time == n.time) {
            std::memmove(c.stale + i, c.stale + i + 1, (c.staleCount - i - 1) * sizeof c.stale[0]);
            --c.staleCount;
            return true;
        }
    return false;
}

void RememberStale(Atom target, Time time, u64 seconds) {
    // At 8 entries the oldest, in slot 0, makes room for the new one.
    if (c.staleCount == sizeof c.stale / sizeof c.stale[0]) {
        std::memmove(c.stale, c.stale + 1, (c.staleCount - 1) * sizeof c.stale[0]);
        --c.staleCount;
    }
    c.stale[c.staleCount++] = {target, time, seconds};
}

// One conversion request. The data block is Xlib's; *format and *items describe it. Format-32
// items are C longs in it, whatever their size on the wire.
unsigned char* Request(Atom target, int* format, unsigned long* items) {
    Display* d = g.display;
    *format = 0;
    *items = 0;
    // This one reading serves as the start of the waiting time, as the clock for dropping old
    // entries, and as the age recorded if the request times out.
    const u64 start = UTimer::GetSeconds();
    ExpireStale(start);
    // No request is outstanding, so a notice already here answers one that timed out.
    XEvent x;
    // The round trip brings in whatever the server has already sent, so that the loop below clears
    // the queue completely before the new request goes out.
    XSync(d, False);
    while (XCheckTypedEvent(d, SelectionNotify, &x)) TakeStale(x.xselection);
    // Kept in a variable because the same value must go into the request and, after a timeout,
    // into the stale list; a later notice is matched by it.
    const Time time = g.lastInputTime;
    XConvertSelection(d, g.atoms[kClipboard], target, g.atoms[kClipboardProperty], g.leader, time);
    XFlush(d);
    for (;;) {
        if (UTimer::GetSeconds() - start > kRequestSeconds) {
            // The recorded second is the start of the request, so the 120 seconds run from there
            // and about 106 of them are left after the timeout.
            RememberStale(target, time, start);
            UError::Throw(ErrCode::TimedOut);
        }
        if (XCheckTypedEvent(d, SelectionNotify, &x)) {
            const XSelectionEvent& n = x.xselection;
            // TakeStale runs only for notices of this window and selection, and it comes before
            // the target test so that a late notice is struck off even when its target is the one
            // awaited. Anything else is dropped and the queue is looked at again before sleeping.
            if (n.requestor == g.leader && n.selection == g.atoms[kClipboard] && !TakeStale(n) && n.target == target)
                break;
            continue;
        }
        pollfd p = {ConnectionNumber(d), POLLIN, 0};
        // Sleeps for at most a second at a time, so the deadline above is still checked when the
        // connection stays silent. XPending moves arrived bytes into Xlib's queue. Other kinds of
        // event stay queued for the main loop.
        if (poll(&p, 1, 1000) > 0) XPending(d);
    }
    // None is the owner's refusal, or the server's answer when nobody owns the selection.
    if (x.xselection.property == None) return nullptr;
    Atom type = None;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The True deletes the property once it has been read to its end. When the stored type is not
    // the requested target, Xlib reports the real type and zero items, and the test below turns
    // that into null.
    const int status = XGetWindowProperty(d, g.leader, g.atoms[kClipboardProperty], 0, kMaxPropertyUnits, True,
                                          target, &type, format, items, &after, &data);
    if (status == Success && data && *items >= 1 && type == target) return data;
    if (data) XFree(data);
    *format = 0;
    *items = 0;
    return nullptr;
}

// Bytes per item in Xlib's memory, not on the wire: a format-32 item takes 8 bytes where long has
// 64 bits.
u32 ItemBytes(int format) {
    return format == 32 ? u32(sizeof(long)) : format == 16 ? u32(sizeof(short)) : 1;
}

// X errors arrive later than the call that caused them, so the sync must come before the look at
// g.lastError. The code is moved up by 3000 before it is thrown: BadDrawable, 9, becomes 3009.
// Callers clear g.lastError first, or an older error would be blamed on them.
void ThrowIfXError(u32 line) {
    XSync(g.display, False);
    if (g.lastError) {
        const u32 code = g.lastError;
        g.lastError = 0;
        USystem::ThrowErrno(int(code + 3000), kTag, line);
    }
}

// Wraps a port's pixels in an X image without copying them; bytes A, R, G, B with A ignored.
XImage* WrapPort(const SImagePort* port) {
    const SPixmap& pm = port->pixmap;
    XImage* image = XCreateImage(g.display, g.visualInfo.visual, 24, ZPixmap, 0, reinterpret_cast<char*>(pm.pixels),
                                 unsigned(pm.width), unsigned(pm.height), 32, int(pm.rowBytes));
    if (!image) return nullptr;
    image->bits_per_pixel = 32;
    // With A in the first byte of each pixel, the 32-bit value reads as ARGB only when the most
    // significant byte comes first, whatever the machine's own order. Xlib converts for the server
    // when the image is put.
    image->byte_order = MSBFirst;
    return image;
}

// XDestroyImage frees the data along with the image, but these pixels belong to the port; clearing
// the pointer keeps them alive.
void DestroyWrapped(XImage* image) {
    image->data = nullptr;
    XDestroyImage(image);
}

// Copies the held picture into a new server pixmap and writes its id to the requestor's property.
// The pixmap is not freed here, because the requestor still has to read from it after this
// returns.
bool StorePicture(const XSelectionRequestEvent& r, Atom property) {
    XImage* image = WrapPort(c.picture);
    if (!image) return false;
    bool stored = false;
    const SPixmap& pm = c.picture->pixmap;
    // Flushes out errors of earlier calls before the field is cleared; the second sync then shows
    // whether the pixmap itself could be made, for instance when the server is out of memory.
    XSync(g.display, False);
    g.lastError = 0;
    const Pixmap pixmap = XCreatePixmap(g.display, DefaultRootWindow(g.display), unsigned(pm.width),
                                        unsigned(pm.height), 24);
    XSync(g.display, False);
    if (!g.lastError) {
        GC gc = XCreateGC(g.display, pixmap, 0, nullptr);
        XPutImage(g.display, pixmap, gc, image, 0, 0, 0, 0, unsigned(pm.width), unsigned(pm.height));
        XFreeGC(g.display, gc);
        // Format-32 data is handed to Xlib as an array of longs, so the id needs a full long.
        const long id = long(pixmap);
        XChangeProperty(g.display, r.requestor, property, XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&id), 1);
        stored = true;
    }
    g.lastError = 0;
    DestroyWrapped(image);
    return stored;
}

}  // namespace

namespace UWindow {

void SetClipboardText(const u8* text, u32 length) {
    RequireStarted();
    if (length == 0 || !text) return;
    // Copied before the old text is wiped, so a source that points into the old block is still
    // read intact.
    u8* copy = static_cast<u8*>(UMemory::AllocCopy(text, length));
    ForgetText();
    c.text = copy;
    c.length = length;
    TakeOwnership();
}

void ReleaseClipboardText(const u8* text, u32 length) {
    RequireStarted();
    // The length test comes before the comparison, so c.text is read only when it holds as many
    // bytes as the caller's text.
    if (!text || length == 0 || length != c.length || !UMemory::Equal(text, c.text, length)) return;
    ForgetText();
    // Another program may have taken the selection since; its ownership is left alone. A held
    // picture also keeps the leader as owner.
    if (LeaderOwnsClipboard() && !c.picture) {
        XSetSelectionOwner(g.display, g.atoms[kClipboard], None, CurrentTime);
        XFlush(g.display);
    }
}

u8* GetClipboardText(uptr, u32* lengthOut) {
    RequireStarted();
    if (lengthOut) *lengthOut = 0;
    // Served from memory, because Request waits for SelectionNotify only: a request sent to the
    // leader itself would sit unanswered in the queue until the timeout.
    if (LeaderOwnsClipboard()) {
        if (!c.length) return nullptr;
        if (lengthOut) *lengthOut = c.length;
        return static_cast<u8*>(UMemory::AllocCopy(c.text, c.length));
    }
    int format;
    unsigned long items;
    // UTF-8 is tried first because it carries all characters; STRING is asked for only when that
    // yields nothing. A timeout throws out of Request, so the second try is not made then.
    if (unsigned char* data = Request(g.atoms[kUtf8String], &format, &items)) {
        const u64 bytes = u64(items) * ItemBytes(format);
        // The bound, 0x7FFFFFFF, keeps the sizes within u32, including the doubled buffer of the
        // Latin-1 path below.
        if (bytes == 0 || bytes > 0xFFFFFFFFu / 2) {
            XFree(data);
            return nullptr;
        }
        u8* copy = static_cast<u8*>(UMemory::AllocCopy(data, u32(bytes)));
        XFree(data);
        if (lengthOut) *lengthOut = u32(bytes);
        return copy;
    }
    if (unsigned char* data = Request(XA_STRING, &format, &items)) {
        std::unique_ptr<unsigned char, XDeleter> owned(data);
        const u64 bytes = u64(items) * ItemBytes(format);
        if (bytes == 0 || bytes > 0xFFFFFFFFu / 2) return nullptr;
        // A Latin-1 byte becomes at most two UTF-8 bytes (0xE9 becomes 0xC3 0xA9), so twice the
        // length holds any input.
        auto out = UMemory::AllocOwned<u8>(u32(bytes) * 2);
        const u32 n = UText::Latin1ToUtf8(data, u32(bytes), out.get(), u32(bytes) * 2);
        if (n == 0) return nullptr;
        if (lengthOut) *lengthOut = n;
        return out.release();
    }
    return nullptr;
}

void SetClipboardPicture(const SImagePort* port, const SRect* area) {
    RequireStarted();
    SImagePort* copy = UWindowHooks::Get().CopyPicture(port, area);
    if (!copy) return;   // an empty area
    // The old picture goes only once the new copy exists, so an empty area leaves the clipboard as
    // it was.
    UWindowHooks::Get().DisposePicture(&c.picture);
    c.picture = copy;
    TakeOwnership();
}

// For another program's picture, Request yields a pixmap id; its pixels are fetched from the
// server and drawn into a new port, which the caller owns. Having been copied, the pixmap is freed
// here.
SImagePort* GetClipboardPicture(uptr, SRect* boundsOut) {
    RequireStarted();
    if (boundsOut) *boundsOut = {0, 0, 0, 0};
    if (LeaderOwnsClipboard()) {
        if (!c.picture) return nullptr;
        if (boundsOut) *boundsOut = {0, 0, c.picture->pixmap.width, c.picture->pixmap.height};
        return UWindowHooks::Get().CopyPicture(c.picture, nullptr);
    }
    int format;
    unsigned long items;
    unsigned char* data = Request(XA_PIXMAP, &format, &items);
    if (!data) return nullptr;
    if (format != 32 || items != 1) {
        XFree(data);
        UError::ThrowAt(ErrCode::BadFormat, kTag, __LINE__);
    }
    long id;
    std::memcpy(&id, data, sizeof id);
    XFree(data);
    const Pixmap pixmap = Pixmap(id);
    Display* d = g.display;
    XSync(d, False);
    g.lastError = 0;
    Window root;
    int x, y;
    unsigned width = 0, height = 0, border, depth;
    // The id comes from another program and its pixmap may be gone already; the check after this
    // call throws then, before width and height are used.
    XGetGeometry(d, pixmap, &root, &x, &y, &width, &height, &border, &depth);
    ThrowIfXError(__LINE__);
    if (boundsOut) *boundsOut = {0, 0, i32(width), i32(height)};
    SImagePort* port = UWindowHooks::Get().NewPicture(i32(width), i32(height));
    if (!port) {   // no image ports in this program
        XFreePixmap(d, pixmap);
        return nullptr;
    }
    // Disposes the port if anything below throws; dismissed once the drawing is done and the port
    // passes to the caller.
    UMemory::Guard dispose([&port] { UWindowHooks::Get().DisposePicture(&port); });
    XImage* image = XGetImage(d, pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
    UMemory::Guard destroy([image] {
        if (image) XDestroyImage(image);
    });
    ThrowIfXError(__LINE__);
    if (!image) UError::ThrowAt(ErrCode::BadFormat, kTag, __LINE__);
    // Describes the X image's own memory without copying it, so it must be drawn before the
    // destroy guard frees the image at the end of the function.
    SPixmap pm = {};
    pm.width = i32(width);
    pm.height = i32(height);
    pm.depth = u32(image->bits_per_pixel);
    pm.rowBytes = u32(image->bytes_per_line);
    pm.flags = image->byte_order == LSBFirst ? kPixmapReversed : 0;
    pm.pixels = reinterpret_cast<u8*>(image->data);
    UWindowHooks::Get().DrawPixmapInPicture(port, &pm);
    dispose.Dismiss();
    XFreePixmap(d, pixmap);
    return port;
}

void* GetClipboardSound(uptr, u32* lengthOut) {
    if (lengthOut) *lengthOut = 0;
    return nullptr;
}

// Asks the current owner even if that is the leader, and may throw on timeout. The length counts
// bytes in Xlib's block: three format-32 items give 24 where long has 64 bits.
void* RequestSelection(unsigned long target, u32* lengthOut) {
    RequireStarted();
    int format;
    unsigned long items;
    unsigned char* data = Request(Atom(target), &format, &items);
    if (lengthOut) *lengthOut = data ? u32(items * ItemBytes(format)) : 0;
    return data;
}

void AnswerSelectionRequest(const void* request) {
    const XSelectionRequestEvent& r = *static_cast<const XSelectionRequestEvent*>(request);
    Display* d = g.display;
    XSelectionEvent n = {};
    n.type = SelectionNotify;
    n.display = d;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    n.time = r.time;
    // Stays None unless a branch below stores data, which tells the requestor that the conversion
    // was refused.
    n.property = None;
    // Clients older than the conventions ask without a property; the answer goes under the target.
    const Atom property = r.property != None ? r.property : r.target;
    if (r.target == g.atoms[kUtf8String] && c.length) {
        XChangeProperty(d, r.requestor, property, g.atoms[kUtf8String], 8, PropModeReplace, c.text, int(c.length));
        n.property = property;
    } else if (r.target == XA_STRING && c.length) {
        // Each Latin-1 character comes from at least one UTF-8 byte, so the text's own length is
        // enough room.
        u8* latin1 = static_cast<u8*>(UMemory::Alloc(c.length));
        const u32 length = UText::Utf8ToLatin1(c.text, c.length, latin1, c.length);
        XChangeProperty(d, r.requestor, property, XA_STRING, 8, PropModeReplace, latin1, int(length));
        UMemory::Free(&latin1);
        n.property = property;
    } else if (r.target == XA_PIXMAP && c.picture) {
        if (StorePicture(r, property)) n.property = property;
    } else if (r.target == TargetsAtom()) {
        // Desktop programs ask what is offered before they paste.
        Atom offered[4];
        int count = 0;
        offered[count++] = TargetsAtom();
        if (c.length) {
            offered[count++] = g.atoms[kUtf8String];
            offered[count++] = XA_STRING;
        }
        if (c.picture) offered[count++] = XA_PIXMAP;
        XChangeProperty(d, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), count);
        n.property = property;
    }
    // Sent for refusals too, or the requestor would wait in vain. It follows the property change
    // on the same connection, so the data is in place when the notice arrives. An event mask of 0
    // sends it to the client that created the window.
    XSendEvent(d, r.requestor, False, 0, reinterpret_cast<XEvent*>(&n));
    XFlush(d);
}

}  // namespace UWindow
