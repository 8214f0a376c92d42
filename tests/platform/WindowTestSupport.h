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
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/Types.h"
#include "core/TestPng.h"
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

// A screenshot as a PNG for a person to look at.
inline bool WritePng(const std::string& path, const XwdImage& img) {
    std::vector<u8> rgb;
    rgb.reserve(size_t(img.width) * size_t(img.height) * 3);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            u32 v = img.At(x, y);
            rgb.push_back(u8(v >> 16));
            rgb.push_back(u8(v >> 8));
            rgb.push_back(u8(v));
        }
    return ZqwTestPng::Write(path, img.width, img.height, rgb.data());
}

// An Xvfb of our own on a free display number, stopped when the object goes.
class PrivateXvfb {
public:
    explicit PrivateXvfb(int depth) {
        for (int n = 160; n < 240; ++n) {
            std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
            if (access(lock.c_str(), F_OK) == 0 || access(sock.c_str(), F_OK) == 0) continue;
            number_ = n;
            break;
        }
        if (number_ < 0) return;
        const std::string name = Name(), screen = "640x480x" + std::to_string(depth);
        pid_ = fork();
        if (pid_ == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            execl("/usr/bin/Xvfb", "Xvfb", name.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        const std::string sock = "/tmp/.X11-unix/X" + std::to_string(number_);
        for (int i = 0; i < 400 && access(sock.c_str(), F_OK) != 0; ++i) usleep(25000);
        started_ = access(sock.c_str(), F_OK) == 0;
    }
    ~PrivateXvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Started() const { return started_; }
    std::string Name() const { return ":" + std::to_string(number_); }

private:
    int number_ = -1;
    pid_t pid_ = -1;
    bool started_ = false;
};

}  // namespace ZqwWindowTest
