// The hot-key control in a host window on a real server: pressed combinations, and its key menu
// opened by a secondary click at the pointer.
#include "ui/models/UHotKeyControl.h"

#include "ui/models/FieldHostX11.h"

#include <cstdlib>
#include <cstring>

#include "ui/menus/UMenu.h"

using namespace ZqwUiX11;

namespace {

// Ties a control to a host window: the host's draw, key and mouse hooks call the control, and the
// control's change report invalidates the host. That closes the loop from a real key press to a
// redraw.
class HotKeyX11Test : public X11Fixture {
protected:
    FieldHost host;
    SHotKeyControl* c = nullptr;
    const SRect bounds = {10, 10, 290, 34};
    void SetUp() override {
        X11Fixture::SetUp();
        // A skipped or failed base setup leaves c null. TearDown still runs then, and Dispose
        // accepts the null.
        if (IsSkipped() || HasFatalFailure()) return;
        c = UHotKeyControl::New(&bounds);
        UHotKeyControl::SetChangedCallback(c, &FieldHost::Invalidate, &host);
        UHotKeyControl::SetGetOriginCallback(c, &FieldHost::Origin, &host);
        host.draw = [this](SImagePort* port) { UHotKeyControl::Draw(c, port); };
        host.key = [this](const SInputEvent* ev) { UHotKeyControl::HandleKey(c, ev); };
        host.mouse = [this](const SInputEvent* ev) {
            // The host passes on other mouse events as well, and only a press may open the menu.
            if (ev->kind == kEventMouseDown) UHotKeyControl::ShowMenu(c, ev);
        };
        host.Open({300, 200, 600, 244}, "Hot key host");
        UHotKeyControl::SetState(c, 0x04);
        // Sent keys go to the active window, so no test may press one before the host has become
        // active.
        ASSERT_TRUE(Until([&] { return UWindow::GetState(host.w) == kWindowActive; }));
    }
    void TearDown() override {
        UHotKeyControl::Dispose(&c);
        X11Fixture::TearDown();
    }
    void Press(const std::string& keys) {
        // The count is read before the key is sent; read afterwards, it might already include the
        // key and the wait would never end in success.
        const int n = host.keys;
        Run("key " + keys);
        ASSERT_TRUE(Until([&] { return host.keys > n; }));
    }
    // Compares length and bytes, as the buffer isn't treated as a terminated string. A missing
    // item gives kButtonNone.
    u32 ItemWith(SMenu* m, const char* text) {
        for (u32 i = 0; i < UMenu::GetItemCount(m); ++i) {
            u8 buf[64];
            const u32 n = UMenu::GetItemText(m, i, buf, sizeof buf);
            if (n == std::strlen(text) && std::memcmp(buf, text, n) == 0) return i;
        }
        return kButtonNone;
    }
    static constexpr u32 kButtonNone = 0xFFFFFFFF;
};

TEST_F(HotKeyX11Test, PressedCombinations) {
    Press("ctrl+shift+k");
    u32 ch, code, mods;
    EXPECT_TRUE(UHotKeyControl::GetHotKey(c, &ch, &code, &mods));
    EXPECT_EQ(code, 0x0Eu);
    EXPECT_EQ(ch, u32('K'));
    EXPECT_EQ(mods, 0x29u);
    Press("F5");
    // F5 types no character, so the shortcut is the key code 0x3E marked with 0x4000.
    u32 key, m;
    EXPECT_TRUE(UHotKeyControl::GetShortcut(c, &key, &m));
    EXPECT_EQ(key, 0x3Eu);
    EXPECT_EQ(m, 0x4000u);
    const int draws = host.draws;
    Press("Shift_L");
    EXPECT_EQ(UHotKeyControl::GetKeyCode(c), 0x3Eu);
    EXPECT_EQ(UHotKeyControl::GetModifiers(c), 0u);
    // The condition never holds, so this pumps events for 150 ms and gives an unwanted redraw time
    // to show up in the count.
    Until([] { return false; }, 150);
    EXPECT_EQ(host.draws, draws);   // nothing changed, nothing redrawn
    ZqwWindowTest::XwdImage img;
    ASSERT_TRUE(Shot(host.w, &img));
    EXPECT_TRUE(ZqwWindowTest::WriteScreenshot("HotKeyControlX11.png", img));
}

TEST_F(HotKeyX11Test, TheKeyMenuOpensAtThePointerWithTheCurrentKeyChecked) {
    Press("F5");
    // Moves the pointer to (50, 20) in the host's content and clicks button 3, the secondary one.
    Run("mousemove " + At(host.w, 50, 20) + " click 3");
    ASSERT_TRUE(Until([&] { return c->menu && UMenu::IsOpen(c->menu); })) << "no menu " << host.mouseDowns << " " << c->menu << " " << host.errors.size();
    SMenu* m = c->menu;
    SPlatformWindow* mw = UMenu::GetPopUpWindow(m);
    ASSERT_NE(mw, nullptr);
    const std::string info = Tool("xwininfo -id " + std::to_string(mw->xWindow));
    // Finds a label in the tool's output and reads the number behind it; atoi skips the blanks
    // between them. A missing label gives -1, which the check on y rejects.
    auto field = [&](const char* name) {
        const size_t at = info.find(name);
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(name));
    };
    SRect content;
    UWindow::GetContentRect(host.w, &content, nullptr, nullptr);
    // Beside the pointer (placement 0 keeps it on the screen, next to the click).
    const int x = field("Absolute upper-left X:"), y = field("Absolute upper-left Y:");
    // The menu stands beside the pointer, not exactly at it, hence the margin of 40 pixels.
    EXPECT_NEAR(x, content.left + 50, 40) << info;
    EXPECT_GE(y, 0) << info;
    EXPECT_TRUE(Tool("xwininfo -id " + std::to_string(mw->xWindow)).find("IsViewable") != std::string::npos);
    const u32 f5 = ItemWith(m, "F5");
    ASSERT_NE(f5, kButtonNone);
    EXPECT_TRUE(UMenu::GetItemFlags(m, f5) & kMenuItemChecked);
    EXPECT_FALSE(UMenu::GetItemFlags(m, ItemWith(m, "F6")) & kMenuItemChecked);
    EXPECT_EQ(ItemWith(m, "Unknown"), kButtonNone);
    // "Shift" twice sets and clears 0x08.
    UMenu::ChooseItem(m, ItemWith(m, "Shift"), 0);
    EXPECT_EQ(UHotKeyControl::GetModifiers(c), 0x08u);
    EXPECT_EQ(c->menu, nullptr);
    const int downs0 = host.mouseDowns;
    Until([] { return false; }, 200);
    Run("mousemove " + At(host.w, 60, 20) + " click 3");
    ASSERT_TRUE(Until([&] { return c->menu && UMenu::IsOpen(c->menu); })) << host.mouseDowns - downs0;
    EXPECT_TRUE(UMenu::GetItemFlags(c->menu, ItemWith(c->menu, "Shift")) & kMenuItemChecked);
    // The second choice starts from a checked item and so must clear the bit that the first one
    // set.
    UMenu::ChooseItem(c->menu, ItemWith(c->menu, "Shift"), 0);
    EXPECT_EQ(UHotKeyControl::GetModifiers(c), 0x00u);
    // A primary click opens nothing.
    const int downs = host.mouseDowns;
    Until([] { return false; }, 200);
    Run("mousemove " + At(host.w, 60, 20) + " click 1");
    // Waits until the host has seen the click. Checking earlier would find no menu simply because
    // nothing had arrived yet.
    ASSERT_TRUE(Until([&] { return host.mouseDowns > downs; }));
    EXPECT_EQ(c->menu, nullptr);
}

}  // namespace
