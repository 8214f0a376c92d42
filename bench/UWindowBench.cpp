// Full-window pushes: DrawPixmap of a window's 32-bit content against a plain XPutImage of the same
// buffer in the server's native order and against XShmPutImage, in the same run. Needs DISPLAY.
#include <benchmark/benchmark.h>
// Xlib's macros must come after the benchmark header.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <vector>

#include "graphics/UPixmap.h"
#include "platform/UWindow.h"

namespace {

// One window per size, raised and alone on the screen while its pushes run, so the server
// really draws what it is given (a covered window would take the pixels and show nothing).
SPlatformWindow* WindowOfSize(int w, int h) {
    static SPlatformWindow* windows[2] = {};
    const int index = w > 1000 ? 1 : 0;
    SPlatformWindow*& slot = windows[index];
    if (!UWindow::IsStarted()) UWindow::Startup();
    if (!slot) {
        const SRect content = {10, 30, 10 + w, 30 + h};
        slot = UWindow::New(nullptr, &content, kWindowNeverFocused, 0, nullptr);
    }
    if (SPlatformWindow* other = windows[1 - index]) UWindow::ShowHide(other, 0);
    UWindow::ShowHide(slot, kWindowShowRaised);
    Display* d = static_cast<Display*>(UWindow::GetDisplay());
    XSync(d, False);
    UWindow::PumpEvents();
    return slot;
}

bool NoDisplay(benchmark::State& state) {
    const char* d = std::getenv("DISPLAY");
    if (d && *d) return false;
    state.SkipWithError("no X display");
    return true;
}

void Fill(std::vector<u32>& pixels) {
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = u32(i * 2654435761u) & 0xFFFFFF00u;
}

void BM_DrawPixmap(benchmark::State& state) {
    if (NoDisplay(state)) return;
    const int w = int(state.range(0)), h = int(state.range(1));
    SPlatformWindow* win = WindowOfSize(w, h);
    Display* d = static_cast<Display*>(UWindow::GetDisplay());
    std::vector<u32> pixels(size_t(w) * size_t(h));
    Fill(pixels);
    SPixmap pm = {};
    pm.width = w;
    pm.height = h;
    pm.depth = 32;
    pm.rowBytes = u32(w) * 4;
    pm.pixels = reinterpret_cast<u8*>(pixels.data());
    for (auto _ : state) {
        UWindow::DrawPixmap(win, nullptr, &pm);
        XSync(d, False);
    }
    state.SetBytesProcessed(state.iterations() * i64(pixels.size()) * 4);
}

void BM_XPutImageNative(benchmark::State& state) {
    if (NoDisplay(state)) return;
    const int w = int(state.range(0)), h = int(state.range(1));
    SPlatformWindow* win = WindowOfSize(w, h);
    Display* d = static_cast<Display*>(UWindow::GetDisplay());
    const int s = DefaultScreen(d);
    std::vector<u32> pixels(size_t(w) * size_t(h));
    Fill(pixels);
    XImage* image = XCreateImage(d, DefaultVisual(d, s), unsigned(DefaultDepth(d, s)), ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels.data()), unsigned(w), unsigned(h), 32, w * 4);
    for (auto _ : state) {
        XPutImage(d, win->xWindow, DefaultGC(d, s), image, 0, 0, 6, 22, unsigned(w), unsigned(h));
        XSync(d, False);
    }
    image->data = nullptr;
    XDestroyImage(image);
    state.SetBytesProcessed(state.iterations() * i64(pixels.size()) * 4);
}

// A window-sized image in memory shared with the X server (attached, its segment already marked
// for removal); detached and freed when it goes.
struct SharedImage {
    Display* d;
    XShmSegmentInfo info = {};
    XImage* image;
    SharedImage(Display* display, int w, int h) : d(display) {
        const int s = DefaultScreen(d);
        image = XShmCreateImage(d, DefaultVisual(d, s), unsigned(DefaultDepth(d, s)), ZPixmap, nullptr, &info,
                                unsigned(w), unsigned(h));
        info.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
        info.shmaddr = image->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
        info.readOnly = False;
        XShmAttach(d, &info);
        XSync(d, False);
        shmctl(info.shmid, IPC_RMID, nullptr);
    }
    ~SharedImage() {
        XShmDetach(d, &info);
        XDestroyImage(image);
        shmdt(info.shmaddr);
    }
    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;
};

void BM_XShmPutImage(benchmark::State& state) {
    if (NoDisplay(state)) return;
    const int w = int(state.range(0)), h = int(state.range(1));
    SPlatformWindow* win = WindowOfSize(w, h);
    Display* d = static_cast<Display*>(UWindow::GetDisplay());
    const int s = DefaultScreen(d);
    if (!XShmQueryExtension(d)) {
        state.SkipWithError("no MIT-SHM");
        return;
    }
    SharedImage shared(d, w, h);
    std::vector<u32> pixels(size_t(w) * size_t(h));
    Fill(pixels);
    std::memcpy(shared.image->data, pixels.data(), pixels.size() * 4);
    for (auto _ : state) {
        XShmPutImage(d, win->xWindow, DefaultGC(d, s), shared.image, 0, 0, 6, 22, unsigned(w), unsigned(h), False);
        XSync(d, False);
    }
    state.SetBytesProcessed(state.iterations() * i64(pixels.size()) * 4);
}

}  // namespace

BENCHMARK(BM_DrawPixmap)->Args({800, 600})->Args({1600, 1000})->UseRealTime();
BENCHMARK(BM_XPutImageNative)->Args({800, 600})->Args({1600, 1000})->UseRealTime();
BENCHMARK(BM_XShmPutImage)->Args({800, 600})->Args({1600, 1000})->UseRealTime();

namespace {
// The three pushes of a full window in one run, best of five each: the shared-memory push of
// native-order pixels is the anchor; "draw_ratio" is its time over DrawPixmap's, and
// "plain_ratio" its time over the plain push with the byte swap in Xlib (the push before
// shared memory).
void BM_FullWindowPushRatios(benchmark::State& state) {
    if (NoDisplay(state)) return;
    const int w = int(state.range(0)), h = int(state.range(1));
    SPlatformWindow* win = WindowOfSize(w, h);
    Display* d = static_cast<Display*>(UWindow::GetDisplay());
    const int s = DefaultScreen(d);
    if (!XShmQueryExtension(d)) {
        state.SkipWithError("no MIT-SHM");
        return;
    }
    std::vector<u32> pixels(size_t(w) * size_t(h));
    Fill(pixels);
    SPixmap pm = {};
    pm.width = w;
    pm.height = h;
    pm.depth = 32;
    pm.rowBytes = u32(w) * 4;
    pm.pixels = reinterpret_cast<u8*>(pixels.data());

    SharedImage shared(d, w, h);
    std::memcpy(shared.image->data, pixels.data(), pixels.size() * 4);
    XImage* swapped = XCreateImage(d, DefaultVisual(d, s), 24, ZPixmap, 0, reinterpret_cast<char*>(pixels.data()),
                                   unsigned(w), unsigned(h), 32, w * 4);
    swapped->bits_per_pixel = 32;
    swapped->byte_order = MSBFirst;

    using Clock = std::chrono::steady_clock;
    auto time = [&](auto push) {
        double best = 1e30;
        for (int round = 0; round < 5; ++round) {
            auto t0 = Clock::now();
            push();
            XSync(d, False);
            best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
        }
        return best;
    };
    for (auto _ : state) {
        const double anchor = time([&] {
            XShmPutImage(d, win->xWindow, DefaultGC(d, s), shared.image, 0, 0, 6, 22, unsigned(w), unsigned(h), False);
        });
        const double draw = time([&] { UWindow::DrawPixmap(win, nullptr, &pm); });
        const double plain = time([&] {
            XPutImage(d, win->xWindow, DefaultGC(d, s), swapped, 0, 0, 6, 22, unsigned(w), unsigned(h));
        });
        state.counters["shm_ms"] = anchor * 1e3;
        state.counters["draw_ms"] = draw * 1e3;
        state.counters["plain_ms"] = plain * 1e3;
        state.counters["draw_ratio"] = anchor / draw;
        state.counters["plain_ratio"] = anchor / plain;
    }
    swapped->data = nullptr;
    XDestroyImage(swapped);
}
}  // namespace

BENCHMARK(BM_FullWindowPushRatios)->Args({800, 600})->Args({1600, 1000})->Iterations(1)->UseRealTime();
