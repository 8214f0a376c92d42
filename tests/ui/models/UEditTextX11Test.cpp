// The engine in a test host window on a real server: typing, the clipboard against xclip, clicks
// counted on the program's clock, and a Control-click that opens a URL with the outside opener.
#include "ui/models/UEditText.h"

#include "ui/X11Host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/UMemory.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UOutsidePrograms.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"

using namespace ZqwUiX11;

namespace {

// A window whose content is one engine, inset by 10 pixels.
struct EditHost {
    // Both stay null until Open runs. The engine and the window are given this object's address as
    // their context, so an EditHost must stay where it is once opened.
    SPlatformWindow* w = nullptr;
    SEditText* e = nullptr;
    std::vector<u32> errors;
    int keys = 0, mouseUps = 0;

    // Reads the content rectangle afresh on each call, so the engine gets the window's present
    // position even after a move.
    static void Origin(void* c, i32* dx, i32* dy) {
        SRect content;
        UWindow::GetContentRect(static_cast<EditHost*>(c)->w, &content, nullptr, nullptr);
        *dx = content.left;
        *dy = content.top;
    }
    static void Invalidate(void* c, const SRect* area) { UWindow::InvalidateRect(static_cast<EditHost*>(c)->w, area); }
    static void Update(void* c) {
        auto* h = static_cast<EditHost*>(c);
        SRect r;
        // With no update pending there is nothing to draw. The rectangle taken only answers that
        // question, since the whole content is painted below whatever its size.
        if (!UWindow::TakeUpdateRect(h->w, &r, 1, nullptr, nullptr)) return;
        SRect content;
        UWindow::GetContentRect(h->w, &content, nullptr, nullptr);
        SImagePort* port = UImage::New(content.right - content.left, content.bottom - content.top);
        const SRect all = {0, 0, content.right - content.left, content.bottom - content.top};
        UThemeDraw::FillThemeColor(port, &all, 2);
        UEditText::Draw(h->e, port);
        const SPoint at = {0, 0};
        // The image is handed over by address here, which is why nothing below frees it.
        UWindow::DrawImageAndDispose(h->w, &at, &port);
    }
    // Errors of the engine reach the host, which reports them and goes on.
    template <class F>
    void Guard(F f) {
        // Only SError is caught; any other exception passes through to the caller. The code is
        // kept so that a test can check that no error came up.
        try {
            f();
        } catch (const SError& err) {
            errors.push_back(err.code);
            UError::Report(&err);
        }
    }
    static void Key(void* c, const SInputEvent* ev) {
        auto* h = static_cast<EditHost*>(c);
        if (ev->kind != kEventKeyDown) return;
        h->Guard([&] { UEditText::HandleKey(h->e, ev); });
        // Counted even when HandleKey threw an SError, because Guard has swallowed it by then.
        ++h->keys;
    }
    static void Mouse(void* c, const SInputEvent* ev) {
        auto* h = static_cast<EditHost*>(c);
        h->Guard([&] {
            switch (ev->kind) {
            case kEventMouseDown: UEditText::MouseDown(h->e, ev); break;
            case kEventMouseUp: UEditText::MouseUp(h->e, ev); break;
            case kEventMouseMove: UEditText::MouseMove(h->e, ev); break;
            case kEventMouseEnter: UEditText::MouseEnter(h->e, ev); break;
            case kEventMouseLeave: UEditText::MouseLeave(h->e, ev); break;
            default: break;
            }
        });
        // Raised only after the engine has handled the release, so a test that sees the count go
        // up can read the new selection at once.
        if (ev->kind == kEventMouseUp) ++h->mouseUps;
    }
    // The engine is made before the window because the window's handlers use it. The bounds are
    // relative to the content: 200, 150, 600, 330 is 400 by 180 pixels, which gives the engine 10,
    // 10, 390, 170.
    void Open(const SRect& content, u32 options) {
        const SRect bounds = {10, 10, content.right - content.left - 10, content.bottom - content.top - 10};
        e = UEditText::New(&bounds, options);
        UEditText::SetInvalidateCallback(e, Invalidate, this);
        UEditText::SetGetOriginCallback(e, Origin, this);
        SPString title = ZqwWindowTest::Text("Edit host");
        w = UWindow::New(this, &content, kWindowShowRaised, 0, &title);
        UWindow::SetUpdateHandler(w, Update);
        UWindow::SetKeyHandler(w, Key);
        UWindow::SetMouseHandler(w, Mouse);
    }
    ~EditHost() {
        // The window goes first, since its handlers reach into the engine and must not outlive it.
        UWindow::Dispose(&w);
        UEditText::Dispose(&e);
    }
    // Copies the text by its length in bytes, so no terminator is needed, and the pointer is not
    // touched when the length is 0.
    std::string Text() {
        u32 n = 0;
        const u8* p = UEditText::GetTextPtr(e, &n, nullptr);
        return n ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
    }
};

class EditTextX11Test : public X11Fixture {
protected:
    // Being a member, the host is destroyed after TearDown but before the X11Fixture base.
    EditHost host;
    void SetUp() override {
        X11Fixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
    }
    void OpenHost(u32 options = 0) {
        host.Open({200, 150, 600, 330}, options);
        // Keys sent with Run name no window, so typing must wait until this one is active.
        ASSERT_TRUE(Until([&] { return UWindow::GetState(host.w) == kWindowActive; }));
    }
    // Where an offset of the text lies on the screen, a pixel inside its character.
    std::string AtOffset(u32 offset) {
        const SPoint p = UEditText::PointOfOffset(host.e, offset);
        return At(host.w, p.x + 2, p.y + 3);
    }
    void ClickAt(u32 offset, const char* modifiers = nullptr) {
        // The count is taken before the click is sent; taken afterwards, it could already include
        // the release and the wait would never end well.
        const int ups = host.mouseUps;
        std::string cmd = "mousemove " + AtOffset(offset);
        if (modifiers) cmd += std::string(" keydown ") + modifiers + " click 1 keyup " + modifiers;
        else cmd += " click 1";
        Run(cmd);
        ASSERT_TRUE(Until([&] { return host.mouseUps > ups; }));
    }
    std::pair<u32, u32> Sel() {
        u32 a, b;
        UEditText::GetSelection(host.e, &a, &b);
        return {a, b};
    }
};

TEST_F(EditTextX11Test, TypedTextGoesToTheClipboardAsUtf8) {
    // Mapped before any typing so that both accented letters have a key to be typed with.
    MapKeysym(d_, XK_eacute);
    MapKeysym(d_, XK_odiaeresis);
    OpenHost();
    Run("type --delay 20 'h\xC3\xA9llo w\xC3\xB6rld'");
    // The size is in bytes: 11 characters, of which two take two bytes each in UTF-8, make 13.
    // Selection offsets count the same way, so selecting all gives 0 to 13.
    ASSERT_TRUE(Until([&] { return host.Text().size() == 13; })) << host.Text();
    EXPECT_EQ(host.Text(), "h\xC3\xA9llo w\xC3\xB6rld");
    Run("key ctrl+a");
    ASSERT_TRUE(Until([&] { return Sel() == std::make_pair(0u, 13u); }));
    Run("key ctrl+c");
    // A condition that stays false makes Until use up its whole limit. It serves as a pause,
    // because a copy changes nothing in the host that could be waited for.
    Until([] { return false; }, 200);
    // An X selection is served by its owner on request, so this program has to answer while xclip
    // runs. The hex dump compares exact bytes: c3a9 and c3b6 are the two accented letters.
    Child out("xclip -o -selection clipboard -t UTF8_STRING | xxd -p");
    ASSERT_TRUE(out.Finish());
    EXPECT_EQ(out.text, "68c3a96c6c6f2077c3b6726c64\n");
}

TEST_F(EditTextX11Test, PasteIntoADigitsOnlyField) {
    OpenHost();
    SPString digits = ZqwWindowTest::Text("0123456789");
    UEditText::SetCharacterFilter(host.e, &digits, false);
    const Atom clipboard = XInternAtom(d_, "CLIPBOARD", False);
    // The clipboard may already have an owner. Pasting before xclip has replaced it would fetch
    // the old content, so the wait is for an owner that is neither None nor this one.
    const Window before = XGetSelectionOwner(d_, clipboard);
    // With -quiet xclip stays in the foreground, so the child process itself goes on serving the
    // clipboard.
    Child owner("printf 'a1b2' | xclip -quiet -selection clipboard -i");
    ASSERT_TRUE(Until([&] {
        const Window now = XGetSelectionOwner(d_, clipboard);
        return now != None && now != before;
    }));
    Run("key ctrl+v");
    ASSERT_TRUE(Until([&] { return !host.Text().empty(); })) << "nothing pasted";
    // The filter drops characters outside the list and keeps the rest of the paste: a1b2 becomes
    // 12.
    EXPECT_EQ(host.Text(), "12");
}

TEST_F(EditTextX11Test, DoubleAndTripleClicksCountOnTheProgramsClock) {
    OpenHost();
    const std::string text = "alpha beta gamma";
    UEditText::SetText(host.e, reinterpret_cast<const u8*>(text.data()), u32(text.size()));
    ClickAt(7);
    EXPECT_EQ(Sel(), std::make_pair(7u, 7u));
    // The clock counts microseconds, so this is 100 ms, close enough for the next click to join
    // the last. The word around offset 7 spans 6 to 10; a third click takes all 16 bytes.
    StoppedClock::now += 100000;
    ClickAt(7);
    EXPECT_EQ(Sel(), std::make_pair(6u, 10u));
    StoppedClock::now += 100000;
    ClickAt(7);
    EXPECT_EQ(Sel(), std::make_pair(0u, 16u));
    // 600 ms apart: single clicks each time.
    StoppedClock::now += 600000;
    ClickAt(7);
    EXPECT_EQ(Sel(), std::make_pair(7u, 7u));
    // Repeated to show that the count starts over each time: if slow clicks still added up, this
    // one would select 6 to 10.
    StoppedClock::now += 600000;
    ClickAt(7);
    EXPECT_EQ(Sel(), std::make_pair(7u, 7u));
    StoppedClock::now += 600000;
    ClickAt(7);
    EXPECT_EQ(Sel(), std::make_pair(7u, 7u));
}

TEST_F(EditTextX11Test, ControlClickOpensTheUrlWithTheOutsideOpener) {
    // A writable array, because mkdtemp puts the unique name in place of the X characters.
    char dir[] = "/tmp/zqw-opener-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string script = std::string(dir) + "/opener", log = std::string(dir) + "/log";
    {
        // The inner block closes the stream, so the script is complete on disk before anything
        // runs it.
        std::ofstream s(script);
        // Writes each argument on its own line to a temporary file, then renames it, so the
        // polling below never reads a half-written log.
        s << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << log << ".tmp && mv " << log << ".tmp " << log << "\n";
    }
    chmod(script.c_str(), 0755);
    UOutsidePrograms::SetPath(EOutsideProgram::Opener, script.c_str());
    OpenHost(EditOption::ReadOnly);
    const std::string text = "read www.example.com/page now";
    UEditText::SetText(host.e, reinterpret_cast<const u8*>(text.data()), u32(text.size()));
    // Offset 9 lies inside the address, which runs from 5 to 25.
    ClickAt(9, "ctrl");
    EXPECT_EQ(Sel(), std::make_pair(5u, 25u));
    std::string got;
    Until([&] {
        // Until the script has run the log does not exist; the read then yields an empty string
        // and the wait goes on.
        std::ifstream in(log);
        std::stringstream ss;
        ss << in.rdbuf();
        got = ss.str();
        return !got.empty();
    });
    EXPECT_EQ(got, "openURL\nhttp://www.example.com/page\n");
    EXPECT_TRUE(host.errors.empty());
    // Plain text under a Control-click: nothing selected, nothing opened.
    std::remove(log.c_str());
    // Clears the selection left on the address, so that a wrong selection by the next click would
    // show.
    UEditText::SetSelection(host.e, 0, 0);
    ClickAt(28, "ctrl");
    EXPECT_EQ(Sel(), std::make_pair(0u, 0u));
    // The path was set outside this fixture's objects and would last beyond the test, so it is
    // reset before the script is deleted.
    UOutsidePrograms::SetPath(EOutsideProgram::Opener, nullptr);
    std::remove(script.c_str());
    std::remove(log.c_str());
    rmdir(dir);
}

// A right click builds the context menu at the click's screen point; on a read-only text the
// editing items are disabled.
TEST_F(EditTextX11Test, RightClickBuildsTheContextMenu) {
    OpenHost(EditOption::ReadOnly);
    const std::string text = "one two three";
    UEditText::SetText(host.e, reinterpret_cast<const u8*>(text.data()), u32(text.size()));
    const int ups = host.mouseUps;
    Run("mousemove " + AtOffset(5) + " click 3");
    ASSERT_TRUE(Until([&] { return host.mouseUps > ups; }));
    SMenu* menu = host.e->contextMenu;
    ASSERT_TRUE(UMenu::IsMenu(menu));
    EXPECT_EQ(Sel(), std::make_pair(5u, 5u));
    const u32 disabled[] = {102, 105, 109, 115};   // read-only, and no URL around the click
    const u32 enabled[] = {104, 106, 110};
    // Items whose command is in neither list are passed over; the lists name seven commands and
    // the menu has nine items.
    for (u32 i = 0; i < UMenu::GetItemCount(menu); ++i) {
        const u32 c = UMenu::GetItemCommand(menu, i);
        if (std::find(std::begin(disabled), std::end(disabled), c) != std::end(disabled)) {
            EXPECT_FALSE(UMenu::IsItemEnabled(menu, i)) << c;
        }
        if (std::find(std::begin(enabled), std::end(enabled), c) != std::end(enabled)) {
            EXPECT_TRUE(UMenu::IsItemEnabled(menu, i)) << c;
        }
    }
    EXPECT_EQ(UMenu::GetItemCount(menu), 9u);
    // The menu is open beside the click, on the screen.
    ASSERT_TRUE(Until([&] { return UMenu::IsOpen(menu) && UMenu::GetPopUpWindow(menu); }));
    SPlatformWindow* popUp = UMenu::GetPopUpWindow(menu);
    // Gives the pop-up time to be painted before the screenshot.
    Until([] { return false; }, 300);
    SRect where;
    UWindow::GetContentRect(popUp, &where, nullptr, nullptr);
    SRect field;
    UWindow::GetContentRect(host.w, &field, nullptr, nullptr);
    const SPoint click = UEditText::PointOfOffset(host.e, 5);
    // The 2 matches the pixels AtOffset adds. With the field at 200 and click.x at 50, the click
    // is at 252 and a left edge from 212 to 292 passes.
    EXPECT_LE(std::abs(where.left - (field.left + click.x + 2)), 40);
    ZqwWindowTest::XwdImage shot;
    // The root window is captured because the pop-up is a window of its own, outside the host's.
    ASSERT_TRUE(ZqwWindowTest::ReadXwd(DefaultRootWindow(d_), &shot));
    ASSERT_TRUE(ZqwWindowTest::WriteScreenshot("edit-context-menu.png", shot));
    // Escape closes it; the engine forgets it when it is disposed.
    Run("key Escape");
    // IsMenu is asked first, so IsOpen is called only while the pointer still names a menu.
    Until([&] { return !UMenu::IsMenu(menu) || !UMenu::IsOpen(menu); });
}

}  // namespace
