// The password box in a host window on a real server: typed and pasted text give the same bytes,
// characters beyond Latin-1 beep, the dots are read back from the screen.
#include "ui/models/UPasswordBox.h"

#include "ui/models/FieldHostX11.h"

#include "platform/USound.h"

using namespace ZqwUiX11;

namespace {

// The host reaches the box through lambdas that read the member, so painting and keys go to the
// box of the running test, and the box's reports go back to the host as invalidations.
class PasswordX11Test : public X11Fixture {
protected:
    FieldHost host;
    SPasswordBox* box = nullptr;
    const SRect bounds = {10, 10, 590, 34};
    void SetUp() override {
        X11Fixture::SetUp();
        // A skip or fatal failure in the base SetUp returns from that call alone, so it is tested
        // here. The box then stays null, which Dispose accepts in TearDown.
        if (IsSkipped() || HasFatalFailure()) return;
        box = UPasswordBox::New(&bounds, &FieldHost::Invalidate, &host);
        // Both handlers are in place before Open, so the first paint and the first key already
        // find the box.
        host.draw = [this](SImagePort* port) { UPasswordBox::Draw(box, port); };
        host.key = [this](const SInputEvent* ev) { UPasswordBox::HandleKey(box, ev); };
        host.Open({150, 150, 750, 194}, "Password host");
        UPasswordBox::SetState(box, kPasswordFocused);
        ASSERT_TRUE(Until([&] { return UWindow::GetState(host.w) == kWindowActive; }));
    }
    void TearDown() override {
        UPasswordBox::Dispose(&box);
        X11Fixture::TearDown();
    }
    std::string Value() {
        u32 n = 0;
        const u8* p = UPasswordBox::GetValuePtr(box, &n);
        return std::string(reinterpret_cast<const char*>(p), n);
    }
    // printf turns octal escapes in the text into bytes. The wait is for an owner other than the
    // one before; otherwise a paste could still fetch the earlier text.
    void OwnClipboard(const std::string& printfBytes, std::unique_ptr<Child>* owner) {
        const Atom clipboard = XInternAtom(d_, "CLIPBOARD", False);
        const Window before = XGetSelectionOwner(d_, clipboard);
        *owner = std::make_unique<Child>("printf '" + printfBytes + "' | xclip -quiet -selection clipboard -i");
        ASSERT_TRUE(Until([&] {
            const Window now = XGetSelectionOwner(d_, clipboard);
            return now != None && now != before;
        }));
    }
    // Dots on the screen: each is 32 pixels of colour 11 (6 × 6 less the corners).
    int DotsOnScreen() {
        // -1 means no picture. A count that is no multiple of 32, such as 40, gives -1040, so a
        // half-painted dot cannot pass for a number of dots.
        ZqwWindowTest::XwdImage img;
        if (!Shot(host.w, &img)) return -1;
        const u32 dot = Rgb(11);
        int n = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) n += img.At(x, y) == dot;
        return n % 32 == 0 ? n / 32 : -1000 - n;
    }
    void Paste() {
        const int keys = host.keys;
        Run("key ctrl+v");
        ASSERT_TRUE(Until([&] { return host.keys > keys; }));
        // The key count tells only that the shortcut arrived. A condition that is never true makes
        // Until run out its limit of 200, which leaves time for the text to come from the other
        // process.
        Until([] { return false; }, 200);
    }
};

TEST_F(PasswordX11Test, TypedAndPastedGiveTheSameLatin1Bytes) {
    MapKeysym(d_, XK_eacute);
    Run("type --delay 30 'p\xC3\xA9'");
    ASSERT_TRUE(Until([&] { return Value().size() == 2; })) << Value().size();
    EXPECT_EQ(Value(), "\x70\xE9");
    const std::string typed = Value();
    Run("key Escape");
    ASSERT_TRUE(Until([&] { return Value().empty(); }));
    std::unique_ptr<Child> owner;
    // Octal 303 251 is C3 A9, the character that was typed above.
    OwnClipboard("p\\303\\251\\n", &owner);
    Paste();
    EXPECT_EQ(Value(), typed);   // the line feed dropped
    ASSERT_TRUE(Until([&] { return DotsOnScreen() == 2; })) << DotsOnScreen();
}

TEST_F(PasswordX11Test, TheEuroSignBeepsTypedOrPasted) {
    UPasswordBox::SetValue(box, reinterpret_cast<const u8*>("ab"), 2);
    MapKeysym(d_, XK_EuroSign);
    u32 beeps = USound::GetBeepCount();
    const int keys = host.keys;
    Run("type '\xE2\x82\xAC'");
    ASSERT_TRUE(Until([&] { return host.keys > keys; }));
    EXPECT_EQ(USound::GetBeepCount(), beeps + 1);
    EXPECT_EQ(Value(), "ab");
    std::unique_ptr<Child> owner;
    // Octal 342 202 254 is the euro sign. The x before it would fit, yet the whole paste is
    // refused and "ab" stays.
    OwnClipboard("x\\342\\202\\254", &owner);
    beeps = USound::GetBeepCount();
    Paste();
    EXPECT_EQ(USound::GetBeepCount(), beeps + 1);
    EXPECT_EQ(Value(), "ab");
}

TEST_F(PasswordX11Test, DotsReadBackAndThe65thByteIsRefused) {
    Run("type --delay 5 'abcdefghij'");
    ASSERT_TRUE(Until([&] { return Value().size() == 10; }));
    ASSERT_TRUE(Until([&] { return DotsOnScreen() == 10; })) << DotsOnScreen();
    const std::string more(60, 'q');
    Run("type --delay 2 '" + more + "'");
    // Waits on the keys seen, since the length stops at 64: 10 + 60 keys arrive and the last 6 are
    // refused.
    ASSERT_TRUE(Until([&] { return host.keys >= 70; }, 8000)) << host.keys;
    EXPECT_EQ(Value().size(), 64u);
    EXPECT_EQ(Value(), "abcdefghij" + std::string(54, 'q'));
    ASSERT_TRUE(Until([&] { return DotsOnScreen() == 64; })) << DotsOnScreen();
    // A paste longer than the box keeps its first 64 bytes.
    std::unique_ptr<Child> owner;
    OwnClipboard(std::string(70, 'z'), &owner);
    Paste();
    EXPECT_EQ(Value(), std::string(64, 'z'));
    Run("key Escape");
    ASSERT_TRUE(Until([&] { return Value().empty(); }));
    for (u8 byte : box->value) EXPECT_EQ(byte, 0);
    ASSERT_TRUE(Until([&] { return DotsOnScreen() == 0; })) << DotsOnScreen();
    // A placeholder is not held to the 64 dots of a full value.
    UPasswordBox::MarkUnset(box);
    ASSERT_TRUE(Until([&] { return DotsOnScreen() == 70; })) << DotsOnScreen();   // (580 - 16) / 8
    ZqwWindowTest::XwdImage img;
    ASSERT_TRUE(Shot(host.w, &img));
    EXPECT_TRUE(ZqwWindowTest::WriteScreenshot("PasswordBoxX11.png", img));
}

}  // namespace
