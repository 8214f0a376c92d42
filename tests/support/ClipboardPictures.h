#pragma once
// Pictures on the X clipboard as other programs offer and read them: a separate process that owns
// CLIPBOARD with a pixmap, and a second client connection that asks for our picture.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace ZqwClipboardTest {

// A picture as 0xRRGGBB words, row after row.
struct SRgbPicture {
    int width = 0, height = 0;
    std::vector<unsigned> pixels;
    unsigned At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Another program that offers the picture as a PIXMAP on the clipboard until it is killed; with
// items = 2 its answer is malformed. *ready gets a pipe that turns readable once it owns the
// clipboard (ReadyWithin waits for it). The caller kills and reaps the process.
inline pid_t OfferPicture(const std::string& display, const SRgbPicture& picture, int items, int* ready) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid != 0) {
        close(fds[1]);
        *ready = fds[0];
        return pid;
    }
    Display* d = XOpenDisplay(display.c_str());
    if (!d) _exit(1);
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    const Pixmap pm = XCreatePixmap(d, w, unsigned(picture.width), unsigned(picture.height), 24);
    GC gc = XCreateGC(d, pm, 0, nullptr);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            XSetForeground(d, gc, picture.At(x, y));
            XDrawPoint(d, pm, gc, x, y);
        }
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    XSync(d, False);
    if (write(fds[1], "r", 1) != 1) _exit(1);
    for (;;) {
        XEvent x;
        XNextEvent(d, &x);
        if (x.type != SelectionRequest) continue;
        const XSelectionRequestEvent& r = x.xselectionrequest;
        XSelectionEvent n = {};
        n.type = SelectionNotify;
        n.requestor = r.requestor;
        n.selection = r.selection;
        n.target = r.target;
        n.time = r.time;
        if (r.target == XA_PIXMAP) {
            const long ids[2] = {long(pm), long(pm)};
            XChangeProperty(d, r.requestor, r.property, XA_PIXMAP, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(ids), items);
            n.property = r.property;
        }
        XSendEvent(d, r.requestor, False, 0, reinterpret_cast<XEvent*>(&n));
        XFlush(d);
    }
}

// Waits for OfferPicture's pipe and closes it; false when the owner did not get the clipboard.
inline bool ReadyWithin(int ready, int ms = 10000) {
    char ch = 0;
    pollfd p = {ready, POLLIN, 0};
    const bool ok = poll(&p, 1, ms) > 0 && read(ready, &ch, 1) == 1;
    close(ready);
    return ok;
}

// Another client's paste: asks the clipboard's owner for a PIXMAP and reads the picture it names.
// pump runs between the waits, so an owner in the calling program answers. False when no
// picture came.
inline bool ReadPictureAsOtherClient(const std::string& display, const std::function<void()>& pump,
                                     SRgbPicture* out) {
    Display* other = XOpenDisplay(display.c_str());
    if (!other) return false;
    bool ok = false;
    const Window requestor = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
    const Atom property = XInternAtom(other, "PICTURE", False);
    XConvertSelection(other, XInternAtom(other, "CLIPBOARD", False), XA_PIXMAP, property, requestor, CurrentTime);
    XFlush(other);
    XEvent notice = {};
    bool answered = false;
    for (int t = 0; t < 500 && !answered; ++t) {
        XSync(other, False);
        answered = XCheckTypedWindowEvent(other, requestor, SelectionNotify, &notice) != 0;
        if (!answered) {
            pump();
            usleep(10000);
        }
    }
    if (answered && notice.xselection.property == property) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(other, requestor, property, 0, 16, True, AnyPropertyType, &type, &format, &count,
                               &after, &data) == Success &&
            data && type == XA_PIXMAP && format == 32 && count == 1) {
            const Pixmap pm = Pixmap(*reinterpret_cast<long*>(data));
            Window root;
            int x, y;
            unsigned w = 0, h = 0, border, depth;
            if (XGetGeometry(other, pm, &root, &x, &y, &w, &h, &border, &depth)) {
                if (XImage* image = XGetImage(other, pm, 0, 0, w, h, AllPlanes, ZPixmap)) {
                    out->width = int(w);
                    out->height = int(h);
                    out->pixels.clear();
                    for (unsigned row = 0; row < h; ++row)
                        for (unsigned col = 0; col < w; ++col)
                            out->pixels.push_back(unsigned(XGetPixel(image, int(col), int(row)) & 0xFFFFFF));
                    XDestroyImage(image);
                    ok = true;
                }
            }
            XFreePixmap(other, pm);
        }
        if (data) XFree(data);
    }
    XDestroyWindow(other, requestor);
    XCloseDisplay(other);
    return ok;
}

}  // namespace ZqwClipboardTest
