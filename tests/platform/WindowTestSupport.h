#pragma once
// Helpers of the window tests: settling the event queue, reading pixels and properties back from
// the X server, xwd and xprop output, a private Xvfb, and a PNG writer for screenshots.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/Types.h"
#include "core/TestPng.h"
#include "core/UError.h"
#include "platform/UWindow.h"

namespace ZqwWindowTest {

inline bool HaveDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

inline bool HaveXvfb() { return access("/usr/bin/Xvfb", X_OK) == 0; }

inline SPString Text(const char* s) {
    SPString p = {};
    p.len = u8(std::strlen(s));
    std::memcpy(p.text, s, p.len);
    return p;
}

// What the handlers saw; the window's refcon points at it.
struct Recorder {
    int updates = 0, willDispose = 0, destroyed = 0;
    SPlatformWindow** disposeFromNotice = nullptr;
    static void OnUpdate(void* r) { ++static_cast<Recorder*>(r)->updates; }
    static void OnWillDispose(void* r) {
        Recorder* rec = static_cast<Recorder*>(r);
        ++rec->willDispose;
        if (rec->disposeFromNotice) UWindow::Dispose(rec->disposeFromNotice);
    }
    static void OnDestroyed(void* r) { ++static_cast<Recorder*>(r)->destroyed; }
};
inline Recorder* gRecorder = nullptr;

// Round trips until the server has nothing more to say; each pass lets one event cause the next.
inline void Settle(Display* d) {
    for (int pass = 0; pass < 20; ++pass) {
        XSync(d, False);
        if (XPending(d) == 0 && pass > 2) break;
        UWindow::PumpEvents();
    }
}

inline u32 Rgb(u32 color) { return ((color >> 8) & 0xFF) << 16 | ((color >> 16) & 0xFF) << 8 | ((color >> 24) & 0xFF); }

constexpr u32 kScribble = 0x123456;

inline void Scribble(Display* d, Window w, int x, int y) {
    GC gc = XCreateGC(d, w, 0, nullptr);
    XSetForeground(d, gc, kScribble);
    XFillRectangle(d, w, gc, x - 2, y - 2, 5, 5);
    XFreeGC(d, gc);
    XSync(d, False);
}

inline u32 PixelAt(Display* d, Window w, int x, int y) {
    XSync(d, False);
    XImage* img = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0xFFFFFFFF;
    u32 v = u32(XGetPixel(img, 0, 0)) & 0xFFFFFF;
    XDestroyImage(img);
    return v;
}

inline int StackIndex(Display* d, Window w) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
    int index = -1;
    for (unsigned i = 0; i < n; ++i)
        if (children[i] == w) index = int(i);
    if (children) XFree(children);
    return index;
}

inline std::string Property(Display* d, Window w, const char* name, const char* type) {
    Atom prop = XInternAtom(d, name, False), want = XInternAtom(d, type, False), got;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d, w, prop, 0, 1024, False, want, &got, &format, &count, &after, &data) == Success && data) {
        out.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return out;
}
inline std::string Utf8Name(Display* d, Window w) { return Property(d, w, "_NET_WM_NAME", "UTF8_STRING"); }
inline std::string WmName(Display* d, Window w) { return Property(d, w, "WM_NAME", "STRING"); }

// Starts the window system unless it runs; a busy server may turn a connection away now and then,
// so it is tried again for a second. True when it runs.
inline bool StartWindowSystem() {
    for (int attempt = 0; attempt < 20 && !UWindow::IsStarted(); ++attempt) {
        try {
            UWindow::Startup();
        } catch (const SError&) {
            usleep(50000);
        }
    }
    return UWindow::IsStarted();
}

// Output and errors of a tool; a tool the busy server turned away is run again.
inline std::string RunTool(const std::string& command) {
    std::string out;
    for (int attempt = 0; attempt < 5; ++attempt) {
        out.clear();
        FILE* p = popen((command + " 2>&1").c_str(), "r");
        if (!p) return out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
        if (out.find("nable to open display") == std::string::npos && out.find("an't open display") == std::string::npos)
            break;
    }
    return out;
}

// A window's pixels as xwd dumps them, as 0xRRGGBB.
struct XwdImage {
    int width = 0, height = 0;
    std::vector<u32> pixels;
    u32 At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline bool ReadXwdOnce(Window w, XwdImage* out) {
    const std::string dump = RunTool("xwd -silent -id " + std::to_string(w));
    auto u32At = [&](size_t at) {
        const u8* p = reinterpret_cast<const u8*>(dump.data()) + at;
        return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3];
    };
    if (dump.size() < 100) {
        std::fprintf(stderr, "xwd said: %s\n", dump.c_str());
        return false;
    }
    const u32 headerSize = u32At(0), width = u32At(16), height = u32At(20), byteOrder = u32At(28);
    const u32 bpp = u32At(44), bytesPerLine = u32At(48), redMask = u32At(56), greenMask = u32At(60),
              blueMask = u32At(64), colors = u32At(76);
    if (bpp != 32) {
        std::fprintf(stderr, "xwd gave %zu bytes, %u bits per pixel: %.400s\n", dump.size(), bpp, dump.c_str());
        return false;
    }
    const size_t data = size_t(headerSize) + size_t(colors) * 12;
    if (dump.size() < data + size_t(bytesPerLine) * height) {
        std::fprintf(stderr, "xwd gave %zu bytes for %u rows\n", dump.size(), height);
        return false;
    }
    auto shift = [](u32 mask) {
        int s = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++s;
        return s;
    };
    out->width = int(width);
    out->height = int(height);
    out->pixels.resize(size_t(width) * height);
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            const u8* p = reinterpret_cast<const u8*>(dump.data()) + data + size_t(y) * bytesPerLine + x * 4;
            u32 v = byteOrder == 0 ? (u32(p[3]) << 24 | u32(p[2]) << 16 | u32(p[1]) << 8 | p[0])
                                   : (u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]);
            u32 r = (v & redMask) >> shift(redMask), g = (v & greenMask) >> shift(greenMask),
                b = (v & blueMask) >> shift(blueMask);
            out->pixels[size_t(y) * width + x] = r << 16 | g << 8 | b;
        }
    return true;
}

// xwd, like any client, is now and then turned away by a busy server.
inline bool ReadXwd(Window w, XwdImage* out) {
    for (int attempt = 0; attempt < 5; ++attempt)
        if (ReadXwdOnce(w, out)) return true;
    return false;
}

// The image's pixels as RGB bytes, rows top first.
inline std::vector<u8> RgbOf(const XwdImage& img) {
    std::vector<u8> rgb;
    rgb.reserve(size_t(img.width) * size_t(img.height) * 3);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            u32 v = img.At(x, y);
            rgb.push_back(u8(v >> 16));
            rgb.push_back(u8(v >> 8));
            rgb.push_back(u8(v));
        }
    return rgb;
}

// What a window manager sends when its close button or close key is used; false without a server.
inline bool SendDelete(Window xw) {
    Display* other = XOpenDisplay(nullptr);
    if (!other) return false;
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = xw;
    ev.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(other, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(other, xw, False, NoEventMask, &ev);
    XCloseDisplay(other);
    return true;
}

// Where screenshots go: $ZQW_SCREENSHOT_DIR, else the build's screenshots/ (core/TestPng.h).
inline std::string ScreenshotDir() {
    const std::string any = ZqwTestPng::ScreenshotPath("");
    return any.substr(0, any.size() - 1);
}

// A screenshot for a person to look at, in ScreenshotDir(); its path is printed.
inline bool WriteScreenshot(const std::string& name, const XwdImage& img) {
    const std::vector<u8> rgb = RgbOf(img);
    return ZqwTestPng::WriteScreenshot(name, img.width, img.height, rgb.data());
}

// An Xvfb of our own, stopped when the object goes. The server picks a free display number itself
// and writes it to a pipe (-displayfd), so test programs started together never race for one.
class PrivateXvfb {
public:
    explicit PrivateXvfb(int depth = 24, const char* size = "640x480", const std::vector<std::string>& extra = {}) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                             std::string(size) + "x" + std::to_string(depth), "-nolisten", "tcp"};
            args.insert(args.end(), extra.begin(), extra.end());
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv("/usr/bin/Xvfb", argv.data());
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char ch;
        pollfd p = {fds[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
        close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;
    ~PrivateXvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Started() const { return !name_.empty(); }
    const std::string& Name() const { return name_; }   // ":N", empty when it did not start

private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace ZqwWindowTest
