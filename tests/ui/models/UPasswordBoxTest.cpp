/*
 * Drives the password box through its static functions and checks the stored bytes, the answers
 * and the rectangles reported through its Changed callback. A fixture makes a box of 200 by 22
 * whose reports collect in a Seen, so tests empty that list before the step they measure.
 * Pasted-text conversion, which needs no box, and disposal from inside the callback stand outside
 * the fixture. Drawing is checked by counting pixels of the dot colour in an off-screen port.
 */
#include "ui/models/UPasswordBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/TestPng.h"
#include "core/UError.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/USound.h"
#include "platform/UWindowInput.h"
#include "support/UiTestSupport.h"

namespace {

using ZqwUiTest::Raised;

// Serves as the callback context. Each rectangle is copied at once, so a test can compare it after
// the box has changed, and the vector keeps the order of the reports.
struct Seen {
    std::vector<SRect> rects;
    static void On(void* context, const SRect* r) { static_cast<Seen*>(context)->rects.push_back(*r); }
};

bool Same(const SRect& a, const SRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

SInputEvent Key(u32 character, u32 code = 0, u32 modifiers = 0) {
    SInputEvent e = {};
    e.kind = kEventKeyDown;
    e.character = character;
    e.keyCode = code;
    e.modifiers = modifiers;
    return e;
}

std::string Value(SPasswordBox* b) {
    u32 n = 0;
    const u8* p = UPasswordBox::GetValuePtr(b, &n);
    return std::string(reinterpret_cast<const char*>(p), n);
}

// The box holds the address of seen as callback context, so seen must outlive it; TearDown
// disposes the box while both members still exist. Making the box reports nothing, so tests can
// count from the first operation.
class PasswordTest : public ::testing::Test {
protected:
    void SetUp() override { box = UPasswordBox::New(&bounds, &Seen::On, &seen); }
    void TearDown() override { UPasswordBox::Dispose(&box); }
    SRect bounds = {10, 20, 210, 42};
    Seen seen;
    SPasswordBox* box = nullptr;
};

TEST_F(PasswordTest, NewIsEmptyAndEveryOperationChecksTheRecord) {
    EXPECT_EQ(box->magic, kPasswordBoxMagic);
    EXPECT_EQ(UPasswordBox::GetLength(box), 0u);
    EXPECT_FALSE(UPasswordBox::IsUnset(box));
    EXPECT_EQ(Raised([] { UPasswordBox::New(nullptr, nullptr, nullptr); }).first, ErrCode::InvalidValue);
    SPasswordBox* other = box;
    UPasswordBox::Dispose(&other);
    EXPECT_EQ(other, nullptr);
    SPasswordBox stale = {};   // a disposed record: its magic cleared
    const auto bad = Raised([&] { UPasswordBox::GetLength(&stale); });
    EXPECT_EQ(bad.first, ErrCode::InvalidObject);
    EXPECT_EQ(bad.second, ModuleTag("PB"));
    EXPECT_EQ(Raised([] { UPasswordBox::Clear(nullptr); }).first, ErrCode::InvalidObject);
    // Dispose cleared only the variable other, so box still held the address of the released
    // record and TearDown would have passed it to Dispose again.
    box = nullptr;
    SPasswordBox* none = nullptr;
    UPasswordBox::Dispose(&none);
    UPasswordBox::Dispose(nullptr);
}

// The record lies on the stack with a foreign magic, so Dispose must neither free nor write it;
// only p becomes null.
TEST_F(PasswordTest, DisposeOfAStalePointerOnlyClearsTheVariable) {
    SPasswordBox fake = {};
    fake.magic = 0x1234;
    SPasswordBox* p = &fake;
    UPasswordBox::Dispose(&p);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(fake.magic, 0x1234u);
}

// Dropping the placeholder dirties the whole box, then the new dot reports its own 6 by 6 square.
// Its top is (20 + 42 - 6) / 2 = 28, and it starts 8 right of the left edge, at 18, ending at 24.
TEST_F(PasswordTest, TypingIntoAPlaceholderReportsTheBoundsThenTheFirstDot) {
    UPasswordBox::MarkUnset(box);
    ASSERT_EQ(seen.rects.size(), 1u);
    seen.rects.clear();
    const SInputEvent k = Key('a', 0x04);
    EXPECT_TRUE(UPasswordBox::HandleKey(box, &k));
    ASSERT_EQ(seen.rects.size(), 2u);
    EXPECT_TRUE(Same(seen.rects[0], bounds));
    const i32 midY = (20 + 42 - 6) / 2;
    EXPECT_TRUE(Same(seen.rects[1], SRect{18, midY, 24, midY + 6}));
    EXPECT_EQ(UPasswordBox::GetLength(box), 1u);
    EXPECT_FALSE(UPasswordBox::IsUnset(box));
}

// A full box refuses a key without a report. SetValue cuts its input instead: of the 100 digits
// the first 64 remain, the last of them '3', since 63 % 10 is 3.
TEST_F(PasswordTest, The65thByteIsRefusedAndSetValueKeeps64) {
    for (int i = 0; i < 64; ++i) {
        const SInputEvent k = Key('a' + i % 26);
        ASSERT_TRUE(UPasswordBox::HandleKey(box, &k)) << i;
    }
    const SInputEvent k = Key('z');
    seen.rects.clear();
    EXPECT_FALSE(UPasswordBox::HandleKey(box, &k));
    EXPECT_EQ(UPasswordBox::GetLength(box), 64u);
    EXPECT_TRUE(seen.rects.empty());
    std::vector<u8> hundred(100);
    for (int i = 0; i < 100; ++i) hundred[size_t(i)] = u8('0' + i % 10);
    UPasswordBox::SetValue(box, hundred.data(), 100);
    EXPECT_EQ(Value(box), std::string(reinterpret_cast<const char*>(hundred.data()), 64));
}

// Each code meets three starting states: empty, holding a value, and placeholder. The answer is
// true in all of them, so the key counts as used even with nothing to erase. The whole array is
// read afterwards, not just the length, because the old secret must be gone from memory too.
TEST_F(PasswordTest, ErasingKeysEmptyTheBoxAndAnswerTrueAlsoWhenEmpty) {
    for (u32 code : {kKeyEscape, kKeyDelete, kKeyForwardDelete, 0x53u}) {
        seen.rects.clear();
        const SInputEvent erase = Key(0, code);
        EXPECT_TRUE(UPasswordBox::HandleKey(box, &erase));
        EXPECT_TRUE(seen.rects.empty()) << code;
        UPasswordBox::SetValue(box, reinterpret_cast<const u8*>("secret"), 6);
        seen.rects.clear();
        EXPECT_TRUE(UPasswordBox::HandleKey(box, &erase));
        ASSERT_EQ(seen.rects.size(), 1u);
        EXPECT_TRUE(Same(seen.rects[0], bounds));
        EXPECT_EQ(UPasswordBox::GetLength(box), 0u);
        for (u8 byte : box->value) ASSERT_EQ(byte, 0);
        UPasswordBox::MarkUnset(box);
        EXPECT_TRUE(UPasswordBox::HandleKey(box, &erase));
        EXPECT_FALSE(UPasswordBox::IsUnset(box));
    }
}

// A false answer leaves the key to the caller. No case changes the box, so they share it without a
// reset and the reports are checked once after the loop.
TEST_F(PasswordTest, KeysTheBoxLeavesToTheWindow) {
    struct Case {
        const char* what;
        SInputEvent key;
    };
    const Case cases[] = {
        {"Return", Key('\r', kKeyReturn)},
        {"keypad Enter", Key('\r', kKeyKeypadEnter)},
        {"control character", Key(0x07, 0)},
        {"tab", Key('\t', 0x2B)},
        {"other shortcut", Key('c', 0x06, kModHotKey | kModControl)},
        {"no character", Key(0, 0x3A)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(UPasswordBox::HandleKey(box, &c.key)) << c.what;
        EXPECT_EQ(UPasswordBox::GetLength(box), 0u) << c.what;
    }
    EXPECT_TRUE(seen.rects.empty());
}

// In KeysTheBoxLeavesToTheWindow the hot-key and control bits turn 'c' away. With kModAlt added
// they no longer make a shortcut, and the character is stored.
TEST_F(PasswordTest, ShortcutWithAltTakesTheTypingPath) {
    const SInputEvent k = Key('x', 0x1B, kModHotKey | kModControl | kModAlt);
    EXPECT_TRUE(UPasswordBox::HandleKey(box, &k));
    EXPECT_EQ(Value(box), "x");
}

// The list is emptied after SetState, since disabling is reported by itself. Escape, which answers
// true in an enabled box even when it is empty, is refused here like the others.
TEST_F(PasswordTest, ADisabledBoxTakesNoKey) {
    UPasswordBox::SetValue(box, reinterpret_cast<const u8*>("ab"), 2);
    UPasswordBox::SetState(box, kPasswordDisabled);
    seen.rects.clear();
    for (const SInputEvent& k : {Key('a'), Key(0, kKeyEscape), Key('v', 0x19, kModHotKey | kModControl)})
        EXPECT_FALSE(UPasswordBox::HandleKey(box, &k));
    EXPECT_EQ(Value(box), "ab");
    EXPECT_TRUE(seen.rects.empty());
}

// Typed characters keep their Latin-1 byte; anything above U+00FF would change the secret.
TEST_F(PasswordTest, TypedCharactersAreLatin1AndWiderOnesBeep) {
    struct Case {
        u32 character;
        bool taken;
        u8 byte;
    };
    // 0xFF is the last character taken and 0x100 the first refused. U+00E9 is stored as the single
    // byte 0xE9, not as its UTF-8 pair C3 A9; keeping just the low byte of 0x100 would store a 0.
    const Case cases[] = {{'p', true, 0x70}, {0xE9, true, 0xE9}, {0xFF, true, 0xFF}, {0xA0, true, 0xA0},
                          {0x100, false, 0}, {0x20AC, false, 0}, {0x1F600, false, 0}};
    for (const Case& c : cases) {
        UPasswordBox::Clear(box);
        // The count runs on across cases, so only the difference is compared.
        const u32 beeps = USound::GetBeepCount();
        const SInputEvent k = Key(c.character);
        EXPECT_EQ(UPasswordBox::HandleKey(box, &k), c.taken) << std::hex << c.character;
        EXPECT_EQ(USound::GetBeepCount() - beeps, c.taken ? 0u : 1u) << std::hex << c.character;
        if (c.taken) {
            ASSERT_EQ(UPasswordBox::GetLength(box), 1u);
            EXPECT_EQ(box->value[0], c.byte);
        } else {
            EXPECT_EQ(UPasswordBox::GetLength(box), 0u);
        }
    }
}

// The conversion reads UTF-8 and writes one Latin-1 byte per character, dropping control
// characters. A character above U+00FF or a malformed sequence refuses the whole text, so "ab"
// before a euro sign is not kept. Too long a text is no failure: it is cut at 64 bytes.
TEST(PasswordPaste, ConvertsTheWayTypingWould) {
    struct Case {
        const char* what;
        std::string in;
        bool ok;
        std::string out;
    };
    // C3 A9 decodes to 3 * 64 + 0x29 = 0xE9, and C4 80 to 0x100, one past the limit. C2 85 is the
    // control character U+0085. The last row feeds 65 characters in 130 bytes and gets 64 back, so
    // the limit applies to the output.
    const Case cases[] = {
        {"UTF-8 e acute", "p\xc3\xa9", true, "p\xe9"},
        {"final line feed", "secret\n", true, "secret"},
        {"CR LF and tab", "a\r\nb\tc", true, "abc"},
        {"euro", "\xe2\x82\xac", false, ""},
        {"euro among others", "ab\xe2\x82\xac", false, ""},
        {"U+0100", "\xc4\x80", false, ""},
        {"malformed", "a\xc3", false, ""},
        {"lone continuation", "a\x80z", false, ""},
        {"only a line feed", "\n", true, ""},
        {"y diaeresis", "\xc3\xbf", true, "\xff"},
        {"C1 control", "a\xc2\x85z", true, "az"},
        {"70 letters", std::string(70, 'k'), true, std::string(64, 'k')},
        {"64 two-byte characters", [] { std::string s; for (int i = 0; i < 65; ++i) s += "\xc3\xa9"; return s; }(),
         true, std::string(64, '\xe9')},
    };
    for (const Case& c : cases) {
        u8 out[64] = {};
        // 99 cannot come from a conversion into 64 bytes; finding it again shows that a refusal
        // leaves the length alone.
        u32 n = 99;
        const bool ok =
            UPasswordBox::ConvertPastedText(reinterpret_cast<const u8*>(c.in.data()), u32(c.in.size()), out, &n);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (ok) EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), n), c.out) << c.what;
        else EXPECT_EQ(n, 99u) << c.what;
    }
}

// Writing "xy" over the 13 bytes without filling would leave "long-secret" in bytes 2 to 12,
// beyond the length but still in memory. A null pointer counts as an empty value, whatever length
// comes with it.
TEST_F(PasswordTest, SetValueZeroFillsThePastLongerSecret) {
    UPasswordBox::SetValue(box, reinterpret_cast<const u8*>("a-long-secret"), 13);
    UPasswordBox::SetValue(box, reinterpret_cast<const u8*>("xy"), 2);
    EXPECT_EQ(Value(box), "xy");
    for (u32 i = 2; i < 64; ++i) ASSERT_EQ(box->value[i], 0) << i;
    seen.rects.clear();
    UPasswordBox::SetValue(box, reinterpret_cast<const u8*>("xy"), 2);
    EXPECT_EQ(seen.rects.size(), 1u);   // reported also when unchanged
    UPasswordBox::SetValue(box, nullptr, 5);
    EXPECT_EQ(UPasswordBox::GetLength(box), 0u);
    for (u8 byte : box->value) ASSERT_EQ(byte, 0);
}

// The steps run on one box, each starting from the state the one before left, so their order
// matters. A placeholder has length 0, and setting it over "ab" discards the value. Typing over it
// counts two reports, the bounds and the first dot.
TEST_F(PasswordTest, PlaceholderTransitions) {
    struct Step {
        const char* what;
        int op;   // 0 MarkUnset, 1 Clear, 2 SetValue "ab", 3 type 'c', 4 Escape, 5 SetValue empty
        bool unset;
        u32 length;
        u32 reports;
    };
    const Step steps[] = {
        {"empty to placeholder", 0, true, 0, 1},  {"placeholder again", 0, true, 0, 0},
        {"cleared", 1, false, 0, 1},              {"empty cleared", 1, false, 0, 0},
        {"placeholder", 0, true, 0, 1},           {"value replaces it", 2, false, 2, 1},
        {"placeholder over a value", 0, true, 0, 1}, {"typing replaces it", 3, false, 1, 2},
        {"placeholder", 0, true, 0, 1},           {"Escape empties it", 4, false, 0, 1},
        {"placeholder", 0, true, 0, 1},           {"empty SetValue clears it", 5, false, 0, 1},
    };
    for (const Step& s : steps) {
        seen.rects.clear();
        const SInputEvent type = Key('c'), escape = Key(0, kKeyEscape);
        switch (s.op) {
            case 0: UPasswordBox::MarkUnset(box); break;
            case 1: UPasswordBox::Clear(box); break;
            case 2: UPasswordBox::SetValue(box, reinterpret_cast<const u8*>("ab"), 2); break;
            case 3: UPasswordBox::HandleKey(box, &type); break;
            case 4: UPasswordBox::HandleKey(box, &escape); break;
            case 5: UPasswordBox::SetValue(box, reinterpret_cast<const u8*>(""), 0); break;
        }
        EXPECT_EQ(UPasswordBox::IsUnset(box), s.unset) << s.what;
        EXPECT_EQ(UPasswordBox::GetLength(box), s.length) << s.what;
        EXPECT_EQ(seen.rects.size(), s.reports) << s.what;
        u8 out[64];
        EXPECT_EQ(UPasswordBox::CopyValue(box, out, sizeof out), s.length) << s.what;
    }
}

// A placeholder and a cleared box differ, although both have length 0 and copy out nothing. The
// two values differ in their sixth byte alone, so the comparison has to reach the end.
TEST_F(PasswordTest, CopyValueAndIsEqual) {
    SPasswordBox* other = UPasswordBox::New(&bounds, nullptr, nullptr);
    UPasswordBox::MarkUnset(box);
    UPasswordBox::MarkUnset(other);
    u8 out[8];
    EXPECT_EQ(UPasswordBox::CopyValue(box, out, 8), 0u);
    EXPECT_TRUE(UPasswordBox::IsEqual(box, other));
    UPasswordBox::Clear(other);
    EXPECT_FALSE(UPasswordBox::IsEqual(box, other));
    UPasswordBox::SetValue(box, reinterpret_cast<const u8*>("abcdef"), 6);
    UPasswordBox::SetValue(other, reinterpret_cast<const u8*>("abcdeg"), 6);
    EXPECT_FALSE(UPasswordBox::IsEqual(box, other));
    UPasswordBox::SetValue(other, reinterpret_cast<const u8*>("abcdef"), 6);
    EXPECT_TRUE(UPasswordBox::IsEqual(box, other));
    // With room for 4, the answer is the number of bytes copied, not the length of 6.
    EXPECT_EQ(UPasswordBox::CopyValue(box, out, 4), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), 4), "abcd");
    UPasswordBox::Dispose(&other);
    SPasswordBox stale = {};
    EXPECT_EQ(Raised([&] { UPasswordBox::IsEqual(box, &stale); }).first, ErrCode::InvalidObject);
}

// SetState replaces the whole state and answers whether it changed. Bit 0x01 changes silently;
// from 0x01 to 0x05 bit 0x04 comes on and is reported; going on to 0x04 clears only 0x01 and adds
// no report.
TEST_F(PasswordTest, SetStateReportsOnlyDisabledAndFocusedChanges) {
    EXPECT_FALSE(UPasswordBox::SetState(box, 0));
    EXPECT_TRUE(UPasswordBox::SetState(box, 0x01));
    EXPECT_TRUE(seen.rects.empty());
    EXPECT_TRUE(UPasswordBox::SetState(box, 0x05));
    EXPECT_EQ(seen.rects.size(), 1u);
    EXPECT_TRUE(UPasswordBox::SetState(box, 0x04));
    EXPECT_EQ(seen.rects.size(), 1u);
    EXPECT_EQ(UPasswordBox::GetState(box), 0x04);
}

// Dot n starts at left + 8n. With a width of 30 the third starts at 24 and is reported; the fourth
// would start at 32, beyond the edge.
TEST_F(PasswordTest, ADotPastTheRightEdgeIsStoredButNotReported) {
    const SRect narrow = {0, 0, 30, 20};
    UPasswordBox::SetBounds(box, &narrow);
    for (int i = 0; i < 4; ++i) {
        seen.rects.clear();
        const SInputEvent k = Key('a');
        EXPECT_TRUE(UPasswordBox::HandleKey(box, &k));
        // 8n < 30 for n = 1..3
        EXPECT_EQ(seen.rects.size(), i < 3 ? 1u : 0u) << i;
    }
    EXPECT_EQ(UPasswordBox::GetLength(box), 4u);
}

// The room is (width - 16) / 8 and not below 0: 40 gives 3, 24 gives 1, 15 gives 0. A value shows
// the smaller of its length and the room. A placeholder fills the room but stops at 100, though
// 123 dots would fit in 1000.
TEST_F(PasswordTest, DotCounts) {
    struct Case {
        i32 width;
        bool placeholder;
        u32 length;
        u32 dots;
    };
    const Case cases[] = {{40, false, 10, 3}, {40, false, 2, 2},   {1000, true, 0, 100}, {100, true, 0, 10},
                          {15, false, 5, 0},  {16, false, 5, 0},   {24, false, 5, 1},    {1000, false, 64, 64}};
    for (const Case& c : cases) {
        const SRect b = {5, 0, 5 + c.width, 20};
        UPasswordBox::SetBounds(box, &b);
        UPasswordBox::Clear(box);
        if (c.placeholder) UPasswordBox::MarkUnset(box);
        for (u32 i = 0; i < c.length; ++i) {
            const SInputEvent k = Key('q');
            UPasswordBox::HandleKey(box, &k);
        }
        EXPECT_EQ(UPasswordBox::CountDots(box), c.dots) << c.width;
    }
}

// Matches the exact colour, so the count means dots only while nothing else within r is painted in
// it.
u32 CountDotPixels(SImagePort* port, const SRect& r, u32 dot) {
    u32 n = 0;
    for (i32 y = r.top; y < r.bottom; ++y)
        for (i32 x = r.left; x < r.right; ++x) n += UImage::GetPixel(port, x, y) == dot;
    return n;
}

TEST_F(PasswordTest, DrawsCutCornerDotsEightPixelsApartAndAPicture) {
    SImagePort* port = UImage::New(230, 100);
    UImage::FillAll(port, UThemeDraw::GetThemeColor(2));
    UPasswordBox::SetValue(box, reinterpret_cast<const u8*>("abc"), 3);
    UPasswordBox::Draw(box, port);
    const u32 dot = UThemeDraw::GetThemeColor(11);
    const i32 midY = (20 + 42 - 6) / 2;
    // The first dot: its corners cut, its inside full.
    EXPECT_EQ(UImage::GetPixel(port, 18, midY), UThemeDraw::GetThemeColor(10));
    EXPECT_EQ(UImage::GetPixel(port, 19, midY), dot);
    EXPECT_EQ(UImage::GetPixel(port, 18, midY + 1), dot);
    EXPECT_EQ(UImage::GetPixel(port, 23, midY + 4), dot);
    EXPECT_EQ(UImage::GetPixel(port, 23, midY + 5), UThemeDraw::GetThemeColor(10));
    EXPECT_EQ(CountDotPixels(port, bounds, dot), 3u * 32u);   // 6 × 6 less four corners
    EXPECT_EQ(UImage::GetPixel(port, 34, midY + 2), dot);     // the third dot starts at left + 8 + 16
    EXPECT_EQ(UImage::GetPixel(port, 39, midY + 2), dot);
    EXPECT_NE(UImage::GetPixel(port, 40, midY + 2), dot);
    // A fourth dot would start here, at left + 32 = 42.
    EXPECT_NE(UImage::GetPixel(port, 42, midY + 2), dot);
    // A placeholder and a disabled, focused pair below.
    const SRect second = {10, 56, 210, 78};
    SPasswordBox* held = UPasswordBox::New(&second, nullptr, nullptr);
    UPasswordBox::MarkUnset(held);
    UPasswordBox::SetState(held, kPasswordFocused);
    UPasswordBox::Draw(held, port);
    EXPECT_EQ(CountDotPixels(port, second, dot), 23u * 32u);   // (200 - 16) / 8
    UPasswordBox::Dispose(&held);
    EXPECT_TRUE(ZqwUiTest::WritePortScreenshot("PasswordBoxes.png", port, 230, 100));
    UImage::Dispose(&port);
}

}  // namespace

namespace {
// The owner may dispose the box from its Changed callback: the box is not touched afterwards.
TEST(PasswordDispose, InsideTheChangedCallback) {
    // The lambdas must capture nothing to convert to function pointers, so the variable they clear
    // is static.
    static SPasswordBox* gBox = nullptr;
    const SRect b = {0, 0, 100, 20};
    gBox = UPasswordBox::New(&b, [](void*, const SRect*) { UPasswordBox::Dispose(&gBox); }, nullptr);
    UPasswordBox::MarkUnset(gBox);
    EXPECT_EQ(gBox, nullptr);
    gBox = UPasswordBox::New(&b, nullptr, nullptr);
    UPasswordBox::MarkUnset(gBox);
    // Installed after MarkUnset, so the typed key sets it off. Typing into a placeholder would
    // report twice; here the first report disposes the box, so the second must not be made, and
    // HandleKey has to answer true without reading the record again.
    UPasswordBox::SetChangedCallback(gBox, [](void*, const SRect*) { UPasswordBox::Dispose(&gBox); }, nullptr);
    SInputEvent k = {};
    k.kind = kEventKeyDown;
    k.character = 'a';
    EXPECT_TRUE(UPasswordBox::HandleKey(gBox, &k));
    EXPECT_EQ(gBox, nullptr);
}
}  // namespace
