/*
 * Opens a window and routes its update, key and mouse events to optional functions, counting what
 * arrives so that a test can check it. Open hands the host's own address to the window as the
 * handlers' context, so the host must not be copied or moved while the window is open. The
 * destructor disposes the window. Shot reads the shown pixels back and Rgb gives a theme colour in
 * the form to compare them with.
 */
#pragma once
// A test host window for one field model: its content is drawn by the model through a callback, and
// its keys and mouse events are handed on in content coordinates (the models' host coordinates).
#include "ui/X11Host.h"

#include <functional>
#include <vector>

#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UWindowInput.h"

namespace ZqwUiX11 {

struct FieldHost {
    SPlatformWindow* w = nullptr;
    std::function<void(SImagePort*)> draw;
    std::function<void(const SInputEvent*)> key;
    std::function<void(const SInputEvent*)> mouse;
    int keys = 0, mouseDowns = 0, draws = 0;
    std::vector<u32> errors;

    static void Update(void* c) {
        auto* h = static_cast<FieldHost*>(c);
        SRect r;
        if (!UWindow::TakeUpdateRect(h->w, &r, 1, nullptr, nullptr)) return;
        SRect content;
        UWindow::GetContentRect(h->w, &content, nullptr, nullptr);
        // The whole content is drawn again, whatever the size of r, so the draw function can work
        // from 0,0 and needs no clipping of its own.
        SImagePort* port = UImage::New(content.right - content.left, content.bottom - content.top);
        const SRect all = {0, 0, content.right - content.left, content.bottom - content.top};
        UThemeDraw::FillThemeColor(port, &all, 2);
        if (h->draw) h->draw(port);
        const SPoint at = {0, 0};
        UWindow::DrawImageAndDispose(h->w, &at, &port);
        ++h->draws;
    }
    // Turns an SError thrown by a test's function into an entry in errors, so it does not pass out
    // through the window's event handler. Exceptions of other types still go through.
    template <class F>
    void Guard(F f) {
        try {
            f();
        } catch (const SError& err) {
            errors.push_back(err.code);
        }
    }
    static void Key(void* c, const SInputEvent* ev) {
        auto* h = static_cast<FieldHost*>(c);
        if (ev->kind != kEventKeyDown) return;
        if (h->key) h->Guard([&] { h->key(ev); });
        // Counted after Guard, so a key whose function threw an SError still counts.
        ++h->keys;
    }
    static void Mouse(void* c, const SInputEvent* ev) {
        auto* h = static_cast<FieldHost*>(c);
        if (h->mouse) h->Guard([&] { h->mouse(ev); });
        if (ev->kind == kEventMouseDown) ++h->mouseDowns;
    }
    // Has the signature of the bar's origin callback; the context must be the FieldHost itself.
    static void Origin(void* c, i32* dx, i32* dy) {
        SRect content;
        UWindow::GetContentRect(static_cast<FieldHost*>(c)->w, &content, nullptr, nullptr);
        *dx = content.left;
        *dy = content.top;
    }
    static void Invalidate(void* c, const SRect* area) { UWindow::InvalidateRect(static_cast<FieldHost*>(c)->w, area); }
    void Open(const SRect& content, const char* title) {
        SPString t = ZqwWindowTest::Text(title);
        w = UWindow::New(this, &content, kWindowShowRaised, 0, &t);
        UWindow::SetUpdateHandler(w, Update);
        UWindow::SetKeyHandler(w, Key);
        UWindow::SetMouseHandler(w, Mouse);
    }
    ~FieldHost() { UWindow::Dispose(&w); }
};

// A window's pixels from the server, as 0xRRGGBB.
inline bool Shot(SPlatformWindow* w, ZqwWindowTest::XwdImage* out) { return ZqwWindowTest::ReadXwd(w->xWindow, out); }

// A theme colour as xwd gives it.
inline u32 Rgb(u32 themeColor) { return ZqwWindowTest::Rgb(UThemeDraw::GetThemeColor(themeColor)); }

}  // namespace ZqwUiX11
