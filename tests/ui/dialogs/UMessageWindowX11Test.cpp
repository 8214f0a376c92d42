// Message windows on a real server: their size, title, keys, the clipboard and mouse tracking, and
// a screenshot of an edit field with a selection beside two of them.
#include "ui/dialogs/UMessageWindow.h"

#include "ui/X11Host.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "core/UMemory.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowInput.h"
#include "ui/models/UEditText.h"

using namespace ZqwUiX11;
using namespace ZqwWindowTest;

namespace {

// Only records and leaves the window open, so one window can be pressed several times within a
// test.
struct Done {
    std::vector<SViewMessage> seen;
    static void Proc(void* c, SViewMessage* m) { static_cast<Done*>(c)->seen.push_back(*m); }
};

std::vector<SViewMessage> gPosted;
u32 Posted(void*, const SViewMessage* m) {
    gPosted.push_back(*m);
    return 1;
}

class MessageWindowX11Test : public X11Fixture {
protected:
    SPString title = Text("Transfer finished"), message = Text("The file \"notes.txt\" arrived whole.");
    Done done;
    std::vector<SMessageWindow*> windows;
    void SetUp() override {
        X11Fixture::SetUp();
        gPosted.clear();
        UAppHooks::SetCommandHandler(Posted, nullptr);
    }
    void TearDown() override {
        // Iterates by reference so that Dispose clears the list's own pointers. Windows go before
        // the base fixture is torn down, the reverse of SetUp.
        for (SMessageWindow*& mw : windows) UMessageWindow::Dispose(&mw);
        UAppHooks::SetCommandHandler(nullptr, nullptr);
        X11Fixture::TearDown();
    }
    // Registers the window for disposal and waits until it is active, because the tests send keys
    // without naming a window.
    SMessageWindow* Track(SMessageWindow* mw) {
        windows.push_back(mw);
        Until([&] { return UWindow::GetState(UMessageWindow::GetWindow(mw)) == kWindowActive; });
        // A condition that is never true turns Until into a plain delay.
        Until([] { return false; }, 100);
        return mw;
    }
    SMessageWindow* Open(u32 buttons) {
        SMessageDesc d = {};
        d.title = &title;
        d.message = &message;
        d.commands[0] = 501;
        static SPString cancel = Text("Cancel");
        if (buttons > 1) d.labels[1] = &cancel;
        d.commands[1] = 502;
        return Track(UMessageWindow::New(Done::Proc, &done, &d));
    }
    // Takes a button number counted from 1 and gives the middle of its rectangle as a pointer
    // position. A rectangle of 304 to 380 by 67 to 93 gives 342, 80.
    std::string Centre(SMessageWindow* mw, u32 button) {
        const SRect& r = mw->buttonRects[button - 1];
        return At(mw->window, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // Works only while the message window is open, since GetWindow gives null for a hidden or
    // closed one.
    u32 XId(SMessageWindow* mw) { return u32(UMessageWindow::GetWindow(mw)->xWindow); }
};

TEST_F(MessageWindowX11Test, ShowMessageIs390PixelsWideWithOkAt380) {
    SMessageWindow* mw = Track(UMessageWindow::ShowMessage(0, 1, &title, &message, 0));
    const std::string info = Tool("xwininfo -id " + std::to_string(XId(mw)));
    const size_t at = info.find("Width: ");
    ASSERT_NE(at, std::string::npos) << info;
    // Skips the 7 characters of "Width: "; atoi then stops at the first character that is not a
    // digit.
    const int width = std::atoi(info.c_str() + at + 7);
    u8 l, t, r, b;
    UThemeDraw::GetWindowFrameMargins(UMessageWindow::GetWindow(mw)->style, &l, &t, &r, &b);
    // The X window includes the drawn frame, so the left and right margins come off before
    // comparing with the content width.
    EXPECT_EQ(width - l - r, 390);
    EXPECT_EQ(mw->buttonRects[0].right, 380);
    EXPECT_EQ(mw->commands[0], 0xFFFFFFFFu);   // command 0 is kept as none
    // The pixels: the button's ring ends at content x 380, the background starts there.
    XwdImage img;
    ASSERT_TRUE(ReadXwd(XId(mw), &img));
    const int y = t + (mw->buttonRects[0].top + mw->buttonRects[0].bottom) / 2;
    const u32 background = Rgb(UThemeDraw::GetThemeColor(2));
    // The right edge is exclusive: column 379 is the button's last and 380 is already background.
    EXPECT_NE(img.At(l + 379, y), background);
    EXPECT_EQ(img.At(l + 380, y), background);
    // The title reaches the window manager.
    const std::string name = Tool("xprop -id " + std::to_string(XId(mw)) + " WM_NAME");
    EXPECT_NE(name.find("\"Transfer finished\""), std::string::npos) << name;
    // Pressing OK disposes the window and, with command 0, posts nothing.
    const u32 xid = XId(mw);
    windows.clear();   // the default done handler owns its end now
    Run("mousemove " + Centre(mw, 1) + " click 1");
    EXPECT_TRUE(Until([&] { return Tool("xwininfo -id " + std::to_string(xid)).find("No such window") != std::string::npos; })) << Tool("xwininfo -id " + std::to_string(xid));
    EXPECT_TRUE(gPosted.empty());
}

TEST_F(MessageWindowX11Test, ReturnAndEscape) {
    SMessageWindow* one = Open(1);
    Run("key Return");
    ASSERT_TRUE(Until([&] { return done.seen.size() == 1; }));
    EXPECT_EQ(done.seen[0].word5, 1u);
    EXPECT_EQ(done.seen[0].command, 501u);
    Run("key Escape");
    ASSERT_TRUE(Until([&] { return done.seen.size() == 2; }));   // one button: Escape presses it
    // Clears the entry in the list as well, so TearDown meets a null pointer there. The record is
    // not reset, so the counts below go on from 2.
    UMessageWindow::Dispose(&windows.back());
    (void)one;
    Open(2);
    Run("key Escape");
    // That nothing arrives cannot be polled for, so the test waits a fixed time and then checks
    // that the count is unchanged.
    Until([] { return false; }, 300);
    EXPECT_EQ(done.seen.size(), 2u);   // two buttons: Escape does nothing
    Run("key KP_Enter");
    ASSERT_TRUE(Until([&] { return done.seen.size() == 3; }));
    EXPECT_EQ(done.seen[2].word5, 1u);
}

TEST_F(MessageWindowX11Test, ControlCCopiesTheMessage) {
    Open(1);
    Run("key ctrl+c");
    Until([] { return false; }, 200);
    // An X11 selection is handed over by its owner on request, so this process must still be
    // handling events while xclip waits for the text.
    Child out("xclip -o -selection clipboard -t UTF8_STRING");
    ASSERT_TRUE(out.Finish());
    EXPECT_EQ(out.text, "The file \"notes.txt\" arrived whole.");
}

TEST_F(MessageWindowX11Test, PressMoveOffAndReleaseSendsNothing) {
    SMessageWindow* mw = Open(2);
    Run("mousemove " + Centre(mw, 2) + " mousedown 1");
    // Waits for the press to be handled before moving, so that the move is seen as part of the
    // tracking.
    ASSERT_TRUE(Until([&] { return mw->trackedButton == 2; }));
    Run("mousemove " + At(mw->window, 20, 20));
    ASSERT_TRUE(Until([&] { return !(mw->buttons[1].state & 0x1); }));
    Run("mouseup 1");
    Until([&] { return mw->trackedButton == 0; });
    Until([] { return false; }, 200);
    EXPECT_TRUE(done.seen.empty());
    // A full click on the same button shows that the abandoned press left it usable.
    Run("mousemove " + Centre(mw, 2) + " click 1");
    ASSERT_TRUE(Until([&] { return done.seen.size() == 1; }));
    EXPECT_EQ(done.seen[0].word5, 2u);
    EXPECT_EQ(done.seen[0].command, 502u);
}

TEST_F(MessageWindowX11Test, HiddenUntilBroughtToFrontAndClosedWithoutDisposing) {
    SMessageDesc d = {};
    d.flags = MessageFlag::Hidden;
    d.title = &title;
    d.message = &message;
    d.beep = 1;
    SMessageWindow* mw = UMessageWindow::New(Done::Proc, &done, &d);
    // Added directly and not through Track, which waits for an active window; this one has no
    // platform window yet.
    windows.push_back(mw);
    EXPECT_EQ(UMessageWindow::GetWindow(mw), nullptr);
    UMessageWindow::BringToFront(mw);
    ASSERT_NE(UMessageWindow::GetWindow(mw), nullptr);
    ASSERT_TRUE(Until([&] { return UWindow::GetState(UMessageWindow::GetWindow(mw)) == kWindowActive; }));
    const u32 xid = XId(mw);
    // Closing gives up only the platform window. The message window keeps its text and layout, so
    // it can be read and brought to front again.
    UMessageWindow::CloseWindow(mw);
    EXPECT_EQ(UMessageWindow::GetWindow(mw), nullptr);
    EXPECT_TRUE(Until([&] { return Tool("xwininfo -id " + std::to_string(xid)).find("No such window") != std::string::npos; }));
    u8 buf[64];
    EXPECT_EQ(UMessageWindow::GetText(mw, buf, sizeof buf), message.len);
    UMessageWindow::BringToFront(mw);   // shown again
    EXPECT_NE(UMessageWindow::GetWindow(mw), nullptr);
}

// An edit field holding a selection, beside two message windows.
struct Field {
    SPlatformWindow* w = nullptr;
    SEditText* e = nullptr;
    static void Invalidate(void* c, const SRect* area) { UWindow::InvalidateRect(static_cast<Field*>(c)->w, area); }
    static void Update(void* c) {
        auto* f = static_cast<Field*>(c);
        SRect r;
        // Returns early when there is nothing to redraw.
        if (!UWindow::TakeUpdateRect(f->w, &r, 1, nullptr, nullptr)) return;
        SRect content;
        UWindow::GetContentRect(f->w, &content, nullptr, nullptr);
        // Everything is drawn into an image of the content's size and shown in one step.
        // Background, frame and text must come in this order, as the later ones cover the earlier.
        SImagePort* port = UImage::New(content.right - content.left, content.bottom - content.top);
        const SRect all = {0, 0, content.right - content.left, content.bottom - content.top};
        UThemeDraw::FillThemeColor(port, &all, 2);
        SRect b;
        UEditText::GetBounds(f->e, &b);
        // The frame lies 3 outside the field: bounds of 14, 14, 346, 206 give 11, 11, 349, 209.
        const SRect frame = {b.left - 3, b.top - 3, b.right + 3, b.bottom + 3};
        UThemeDraw::FillThemeColor(port, &frame, 0);
        UImage::SetPenThemeColor(port, 7);
        UImage::FrameRect(port, &frame, 1);
        UEditText::Draw(f->e, port);
        const SPoint at = {0, 0};
        // Takes over the image, so port must not be used after this call.
        UWindow::DrawImageAndDispose(f->w, &at, &port);
    }
    ~Field() {
        // The window goes first because its update handler draws from the edit text.
        UWindow::Dispose(&w);
        UEditText::Dispose(&e);
    }
};

TEST_F(MessageWindowX11Test, ScreenshotOfAFieldBesideTwoMessageWindows) {
    Field field;
    const SRect content = {20, 40, 380, 260};
    const SRect bounds = {14, 14, 346, 206};
    field.e = UEditText::New(&bounds, 0);
    const std::string text =
        "Meeting notes: the upload of \"caf\xC3\xA9 menu.pdf\" stopped at 80%. Resume it from the transfers "
        "window, or ask at www.example.com/help for a new link.\nNext: r\xC3\xA9sum\xC3\xA9 of the chat.";
    UEditText::SetText(field.e, reinterpret_cast<const u8*>(text.data()), u32(text.size()));
    // Index 30 is the c of "café", just after the opening quote, so the selection takes in a
    // two-byte character.
    UEditText::SetSelection(field.e, 30, 88);
    SPString fieldTitle = Text("Notes");
    field.w = UWindow::New(&field, &content, kWindowShowRaised, 0, &fieldTitle);
    // Set only now because Invalidate passes on field.w, which was still null while the text and
    // selection were being set.
    UEditText::SetInvalidateCallback(field.e, Field::Invalidate, &field);
    UWindow::SetUpdateHandler(field.w, Field::Update);
    Until([&] { return UWindow::GetState(field.w) == kWindowActive; });
    Until([] { return false; }, 300);
    // This first picture is optional: a failed read is passed over, whereas the final one is
    // asserted.
    XwdImage alone;
    if (ReadXwd(DefaultRootWindow(d_), &alone)) WriteScreenshot("field-alone.png", alone);

    SMessageWindow* info = Track(UMessageWindow::ShowMessage(0, 1, &title, &message, 0));
    SMessageDesc d = {};
    SPString askTitle = Text("Replace file?");
    SPString ask = Text("A file named \"notes.txt\" already exists in this folder. Replacing it overwrites its "
                        "contents.");
    SPString replace = Text("Replace"), keep = Text("Keep Both"), cancel = Text("Cancel");
    d.title = &askTitle;
    d.message = &ask;
    d.icon = 2;
    d.labels[0] = &replace;
    d.labels[1] = &cancel;
    d.labels[2] = &keep;
    // There is no fourth label, so the third button, "Keep Both", is the one placed at the left
    // edge.
    d.flags = MessageFlag::LeftButton;
    SMessageWindow* question = Track(UMessageWindow::New(Done::Proc, &done, &d));
    // The field's content ends at x 380, so both windows go to its right, one below the other, to
    // keep them from covering it.
    const SPoint p1 = {420, 40}, p2 = {420, 220};
    UWindow::MoveContentTo(info->window, &p1, 0, nullptr);
    UWindow::MoveContentTo(question->window, &p2, 0, nullptr);
    UWindow::InvalidateAll(field.w);
    UWindow::InvalidateAll(info->window);
    UWindow::InvalidateAll(question->window);
    Until([] { return false; }, 400);

    XwdImage shot;
    ASSERT_TRUE(ReadXwd(DefaultRootWindow(d_), &shot));
    ASSERT_TRUE(WriteScreenshot("edit-field-and-message-windows.png", shot));

    // The selection is filled in colour 12 where its first part starts.
    SRect rects[3];
    UEditText::GetSelectionRects(field.e, rects);
    SRect fc;
    UWindow::GetContentRect(field.w, &fc, nullptr, nullptr);
    // Samples the last row inside the rectangle, since bottom is exclusive. The content
    // rectangle's origin turns field coordinates into positions in the picture of the whole
    // screen.
    EXPECT_EQ(shot.At(fc.left + rects[0].left + 1, fc.top + rects[0].bottom - 1), Rgb(UThemeDraw::GetThemeColor(12)));
    SRect ic;
    UWindow::GetContentRect(info->window, &ic, nullptr, nullptr);
    EXPECT_EQ(ic.right - ic.left, 390);
    // Measured from the content's own origin, so no frame margins are needed here.
    const i32 midY = ic.top + (info->buttonRects[0].top + info->buttonRects[0].bottom) / 2;
    EXPECT_NE(shot.At(ic.left + 379, midY), Rgb(UThemeDraw::GetThemeColor(2)));
    EXPECT_EQ(shot.At(ic.left + 380, midY), Rgb(UThemeDraw::GetThemeColor(2)));
}

}  // namespace
