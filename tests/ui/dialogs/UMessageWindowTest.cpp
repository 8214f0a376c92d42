/*
 * Checks message windows with no display: layout, text cutting, key and mouse input, command
 * routing, and the MSGW resource form. The fixture keeps a descriptor flagged Hidden, which tests
 * change before building a window from it, then read rectangles and button states straight from
 * the window struct. Input goes directly into HandleKey, HandleMouse and HandleCommand, and the
 * resulting messages land in the done callback's record or, through the application's command
 * handler, in a global list. That handler and the resource container are process-wide, so they are
 * reset once a test is finished with them.
 */
#include "ui/dialogs/UMessageWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/UError.h"
#include "core/UFormat.h"
#include "core/UMemory.h"
#include "core/UResource.h"
#include "core/UWire.h"
#include "graphics/UFontDesc.h"
#include "platform/UAppHooks.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/models/UKeyboard.h"

namespace {

// The length is a single byte, so input is cut to 255 bytes. The cut ignores character boundaries,
// which can leave part of a UTF-8 sequence at the end.
SPString P(const std::string& s) {
    SPString p = {};
    p.len = u8(std::min<size_t>(s.size(), 255));
    std::memcpy(p.text, s.data(), p.len);
    return p;
}

// Expected widths come from the same font measuring call, so the button test holds no pixel widths
// for its wide label.
u32 Width(const char* s) { return UFontDesc::MeasureText(0, reinterpret_cast<const u8*>(s), u32(std::strlen(s))); }

// Context for the done callback. It copies every message it gets and, when dispose is set,
// destroys the sending window from inside the callback.
struct Done {
    std::vector<SViewMessage> seen;
    bool dispose = false;
    static void Proc(void* c, SViewMessage* m) {
        auto* d = static_cast<Done*>(c);
        d->seen.push_back(*m);
        if (d->dispose) {
            // The sender field carries the window's address as an integer. Dispose clears only
            // this local pointer, so another pointer to the same window, such as the fixture's mw,
            // would be left dangling.
            SMessageWindow* mw = reinterpret_cast<SMessageWindow*>(m->sender);
            UMessageWindow::Dispose(&mw);
        }
    }
};

std::vector<SViewMessage> gForwarded;
u32 Forward(void*, const SViewMessage* m) {
    gForwarded.push_back(*m);
    return 1;
}

class MessageWindowTest : public ::testing::Test {
protected:
    SMessageDesc desc = {};
    // The descriptor stores addresses of these strings, so they are members and outlive the
    // windows a test builds from them.
    SPString labels[4], title = P("Title"), message = P("A short message.");
    Done done;
    SMessageWindow* mw = nullptr;
    void SetUp() override {
        desc.flags = MessageFlag::Hidden;   // laid out without a window
        desc.message = &message;
        desc.title = &title;
        gForwarded.clear();
        UAppHooks::SetCommandHandler(Forward, nullptr);
    }
    void TearDown() override {
        UMessageWindow::Dispose(&mw);
        UAppHooks::SetCommandHandler(nullptr, nullptr);
    }
    // Replaces the current window with one built from the descriptor as it stands now, so a test
    // can change desc and build again. On the first call mw is still null when it reaches Dispose.
    void Build() {
        UMessageWindow::Dispose(&mw);
        mw = UMessageWindow::New(Done::Proc, &done, &desc);
    }
    // The index counts from 0, while buttons in messages and in trackedButton count from 1:
    // Label(1, ...) sets up button 2.
    void Label(u32 i, const std::string& s) {
        labels[i] = P(s);
        desc.labels[i] = &labels[i];
    }
    // Sets either a key code or a character. A nonzero keyCode wins and the character argument is
    // then ignored.
    SInputEvent KeyEvent(u32 character, u32 keyCode, u32 modifiers = 0) {
        SInputEvent ev{};
        ev.kind = kEventKeyDown;
        ev.modifiers = modifiers;
        if (keyCode) ev.keyCode = keyCode;
        else ev.character = character;
        return ev;
    }
};

TEST_F(MessageWindowTest, LayoutWithAPictureAndOneButton) {
    desc.icon = 1;
    Build();
    EXPECT_EQ(mw->iconRect.left, 10);
    EXPECT_EQ(mw->iconRect.right, 42);
    // The picture takes 50 units of width: the text starts at 60 rather than at the picture's left
    // edge of 10, and the content ends 10 past the text.
    EXPECT_EQ(mw->textRect.left, 60);
    EXPECT_EQ(mw->textRect.right, 380);
    EXPECT_EQ(mw->content.right, 390);
    EXPECT_EQ(mw->content.bottom, 100);
    EXPECT_EQ(mw->buttonRects[0].right, 380);
    // The first button's rectangle is 3 larger on each side than a plain one. The minimum width of
    // 70 becomes 76, so it spans 304 to 380, and the plain rows 70 to 90 become 67 to 93.
    EXPECT_EQ(mw->buttonRects[0].left, 380 - 70 - 6);
    EXPECT_EQ(mw->buttonRects[0].top, 67);
    EXPECT_EQ(mw->buttonRects[0].bottom, 93);
    EXPECT_EQ(mw->buttons[0].state, 0x20u);
    // No label was set, so the first button falls back to "OK". For the other three buttons a null
    // label means there is no such button.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mw->buttons[0].text), mw->buttons[0].length), "OK");
    EXPECT_EQ(mw->style, 0x28000010u | 0x01C00000u | kWindowDialog);
    desc.icon = 2;
    desc.flags |= MessageFlag::ExtraStyle;
    Build();
    // With ExtraStyle and icon 2 the style gains 0x100 and loses the 0x01C00000 bits.
    EXPECT_EQ(mw->style, 0x28000110u | kWindowDialog);
}

TEST_F(MessageWindowTest, AloneWithoutPictureTheButtonIsCentred) {
    Build();
    EXPECT_EQ(mw->content.right, 340);
    const SRect& b = mw->buttonRects[0];
    EXPECT_EQ(b.right - b.left, 76);
    // Compares centres and not edges, so the check holds whatever the text's width. Halving both
    // sums in integers hides a difference of half a unit.
    EXPECT_EQ((b.left + b.right) / 2, (mw->textRect.left + mw->textRect.right) / 2);
    Label(1, "Cancel");
    Build();
    EXPECT_EQ(mw->buttonRects[0].right, 330);   // with a second button: at the right
}

TEST_F(MessageWindowTest, ButtonWidthsAndGaps) {
    // A narrow label still gives 70; a wide one its width + 20.
    std::string wide = "Do it anyway, whatever";
    Label(0, "OK");
    Label(1, wide);
    Label(2, "No");
    Build();
    // 70 for the narrow label plus 3 on each side. Only the first button has this margin; the
    // second one's expected width below has none.
    EXPECT_EQ(mw->buttonRects[0].right - mw->buttonRects[0].left, 76);
    EXPECT_EQ(mw->buttonRects[1].right - mw->buttonRects[1].left, i32(std::max<u32>(70, Width(wide.c_str()) + 20)));
    EXPECT_EQ(mw->buttonRects[1].right, mw->buttonRects[0].left - 16);
    EXPECT_EQ(mw->buttonRects[2].right, mw->buttonRects[1].left - 16);
    EXPECT_EQ(mw->buttonRects[1].top, 70);
    EXPECT_EQ(mw->buttonRects[1].bottom, 90);
    Label(3, "Help");
    Build();
    // A fourth button narrows the gaps from 16 to 12.
    EXPECT_EQ(mw->buttonRects[1].right, mw->buttonRects[0].left - 12);
    desc.flags |= MessageFlag::LeftButton;
    Build();
    // LeftButton takes the last button out of the row that runs leftward from the right edge; the
    // remaining buttons keep their gaps of 12.
    EXPECT_EQ(mw->buttonRects[3].left, 10);   // button 4 at the left edge
    EXPECT_EQ(mw->buttonRects[2].right, mw->buttonRects[1].left - 12);
    desc.labels[3] = nullptr;
    Build();
    EXPECT_EQ(mw->buttonRects[2].left, 10);   // without a button 4, button 3
}

TEST_F(MessageWindowTest, LongMessagesMoveTheButtonsDown) {
    std::string longText;
    // 40 times 11 bytes makes 440, of which P keeps 255. That is still enough to wrap past the
    // height checked below.
    for (int i = 0; i < 40; ++i) longText += "many words ";
    message = P(longText);
    Build();
    const i32 textHeight = mw->textRect.bottom - mw->textRect.top;
    // Guards the case under test: the offsets below are tied to the text's bottom only once the
    // text is taller than the minimum area.
    ASSERT_GT(textHeight, 49);
    // Buttons start 10 below the text, less the first button's margin of 3. The content ends 40
    // below the text, so 33 lie between the two, the same as 67 to 100 in the short layout.
    EXPECT_EQ(mw->buttonRects[0].top, mw->textRect.bottom + 10 - 3);
    EXPECT_EQ(mw->content.bottom, mw->textRect.bottom + 10 + 30);
}

TEST_F(MessageWindowTest, TextsAreCutOnCharacterBoundaries) {
    // 2000 bytes by pointer: the first 1024, but not half of the é that straddles byte 1024.
    std::string text(1023, 'a');
    text += "\xC3\xA9";
    text += std::string(975, 'b');
    // The counted string is taken away so that the pointer and length pair supplies the text.
    desc.message = nullptr;
    desc.messageText = reinterpret_cast<const u8*>(text.data());
    desc.messageLength = u32(text.size());
    Build();
    EXPECT_EQ(mw->textLength, 1023u);
    std::string plain(2000, 'x');
    // messageLength still holds 2000 from the text before, which is this string's size too. With
    // single-byte characters only, the cut falls at exactly 1024.
    desc.messageText = reinterpret_cast<const u8*>(plain.data());
    Build();
    u8 buf[2048];
    EXPECT_EQ(UMessageWindow::GetText(mw, buf, sizeof buf), 1024u);
    // A label that a byte-wise cut left ending inside a character loses the fragment.
    SPString cut = P("Fen\xC3");
    desc.labels[1] = &cut;
    Build();
    EXPECT_EQ(mw->buttons[1].length, 3u);
}

TEST_F(MessageWindowTest, KeysPressButtonsAsTabled) {
    desc.commands[0] = 11;
    desc.commands[1] = 22;
    Label(1, "Cancel");
    // Gives button 2 a hot key. The matching row below also holds kModControl, so a modifier
    // beyond the required one does not stop the match.
    desc.keys[1] = {'d', u16(kModHotKey)};
    Build();
    // A button of 0 means that the key must press nothing.
    struct Case { u32 character, keyCode, modifiers; int button; };
    const Case twoButtons[] = {
        {10, 0, 0, 1},                    // Return
        {0, kKeyKeypadEnter, 0, 1},
        {0, kKeyEscape, 0, 0},            // not in a two-button window
        {'d', 0, kModHotKey | kModControl, 2},
        {'x', 0, 0, 0},
    };
    for (const Case& c : twoButtons) {
        // In these rows either the character or the key code is 0, so the sum printed on a failure
        // is the one that was set.
        SCOPED_TRACE(c.character + c.keyCode);
        done.seen.clear();
        SInputEvent ev = KeyEvent(c.character, c.keyCode, c.modifiers);
        UMessageWindow::HandleKey(mw, &ev);
        // Stops the test here on a wrong count, because the checks below index the first message.
        ASSERT_EQ(done.seen.size(), c.button ? 1u : 0u);
        if (c.button) {
            EXPECT_EQ(done.seen[0].word5, u32(c.button));
            EXPECT_EQ(done.seen[0].command, c.button == 1 ? 11u : 22u);
            EXPECT_EQ(done.seen[0].context, uptr(&done));
            EXPECT_EQ(done.seen[0].sender, uptr(mw));
            EXPECT_EQ(done.seen[0].modifiers, c.modifiers);
        }
    }
    // Taking the label away leaves a one-button window, the case in which Escape counts as a
    // press.
    desc.labels[1] = nullptr;
    Build();
    done.seen.clear();
    SInputEvent esc = KeyEvent(0, kKeyEscape);
    UMessageWindow::HandleKey(mw, &esc);
    EXPECT_EQ(done.seen.size(), 1u);   // one button: Escape presses it
    // Turns off both built-in keys, Return as well as Escape, even with a single button.
    desc.flags |= MessageFlag::NoDefaultKeys;
    Build();
    done.seen.clear();
    UMessageWindow::HandleKey(mw, &esc);
    SInputEvent ret = KeyEvent(10, 0);
    UMessageWindow::HandleKey(mw, &ret);
    EXPECT_TRUE(done.seen.empty());
}

TEST_F(MessageWindowTest, MouseTrackingSendsOnlyOnARelease) {
    Build();
    const SRect b = mw->buttonRects[0];
    SInputEvent ev{};
    ev.kind = kEventMouseDown;
    ev.x = b.left + 5;
    ev.y = b.top + 5;
    UMessageWindow::HandleMouse(mw, &ev);
    // Holds the number of the button being tracked, counted from 1, with 0 for none. Bit 0x1 of
    // the button's state follows the pointer: set while it is inside, cleared when it leaves,
    // though tracking goes on.
    EXPECT_EQ(mw->trackedButton, 1);
    EXPECT_TRUE(mw->buttons[0].state & 0x1);
    ev.kind = kEventMouseMove;
    ev.x = b.right + 30;
    UMessageWindow::HandleMouse(mw, &ev);
    EXPECT_FALSE(mw->buttons[0].state & 0x1);
    ev.kind = kEventMouseUp;
    UMessageWindow::HandleMouse(mw, &ev);
    EXPECT_TRUE(done.seen.empty());
    EXPECT_EQ(mw->trackedButton, 0);
    // Down, out, back in, up: sent, and a done callback that disposes the window is safe.
    done.dispose = true;
    ev.kind = kEventMouseDown;
    ev.x = b.left + 5;
    UMessageWindow::HandleMouse(mw, &ev);
    ev.kind = kEventMouseMove;
    ev.x = b.right + 30;
    UMessageWindow::HandleMouse(mw, &ev);
    ev.x = b.left + 6;
    UMessageWindow::HandleMouse(mw, &ev);
    ev.kind = kEventMouseUp;
    // The callback disposes the window through its own pointer. mw is therefore cleared before the
    // release, or TearDown would dispose the same window a second time.
    SMessageWindow* alias = mw;
    mw = nullptr;   // the callback owns its end now
    UMessageWindow::HandleMouse(alias, &ev);
    ASSERT_EQ(done.seen.size(), 1u);
    EXPECT_EQ(done.seen[0].word5, 1u);
}

TEST_F(MessageWindowTest, CommandsGoToTheDoneCallbackOrTheApplication) {
    desc.commands[0] = 1234;
    // Built directly, since Build installs the recording callback. With no callback the command
    // goes to the application's handler, carrying the button number and the modifiers.
    mw = UMessageWindow::New(nullptr, nullptr, &desc);
    UMessageWindow::HandleCommand(mw, 1, 0x8);
    ASSERT_EQ(gForwarded.size(), 1u);
    EXPECT_EQ(gForwarded[0].command, 1234u);
    EXPECT_EQ(gForwarded[0].word5, 1u);
    EXPECT_EQ(gForwarded[0].modifiers, 0x8u);
    // Button numbers run from 1 to 4, so 0 and 5 are ignored and the count stays at 1.
    UMessageWindow::HandleCommand(mw, 0, 0);
    UMessageWindow::HandleCommand(mw, 5, 0);
    EXPECT_EQ(gForwarded.size(), 1u);
}

TEST_F(MessageWindowTest, DefaultDoneDisposesAndPostsRealCommands) {
    struct Case { u32 command; bool posted; };
    // 0 and 0xFFFFFFFF both stand for no command, so pressing the button posts nothing.
    const Case cases[] = {{0, false}, {0xFFFFFFFF, false}, {77, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        gForwarded.clear();
        desc.commands[0] = c.command;
        // The window is not disposed by this test: its default done handling does that when the
        // button is pressed.
        SMessageWindow* shown = UMessageWindow::ShowDesc(&desc);
        UMessageWindow::HandleCommand(shown, 1, 0);
        ASSERT_EQ(gForwarded.size(), c.posted ? 1u : 0u);
        if (c.posted) {
            EXPECT_EQ(gForwarded[0].context, 0u);
            // Context and sender are 0 in the posted message, so the application gets no pointer
            // to the window.
            EXPECT_EQ(gForwarded[0].sender, 0u);
            EXPECT_EQ(gForwarded[0].command, 77u);
        }
    }
}

TEST_F(MessageWindowTest, StaleWindowsRaise) {
    Build();
    SMessageWindow* stale = mw;
    UMessageWindow::Dispose(&mw);
    EXPECT_EQ(mw, nullptr);
    // Starts at 0 so that a call which fails to raise is caught by the comparison after the try
    // block.
    u32 code = 0;
    try {
        UMessageWindow::BringToFront(nullptr);
    } catch (const SError& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 0x10019u);
    // Unlike BringToFront, asking a null message window for its platform window raises nothing and
    // gives null.
    EXPECT_EQ(UMessageWindow::GetWindow(nullptr), nullptr);
    code = 0;
    try {
        UMessageWindow::New(nullptr, nullptr, nullptr);
    } catch (const SError& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 0x10002u);
    (void)stale;
}

// ---- the MSGW form -----------------------------------------------------------------------------------

std::string Str(const SPString* s) { return s ? std::string(reinterpret_cast<const char*>(s->text), s->len) : ""; }

TEST_F(MessageWindowTest, ResourceRoundTrips) {
    struct Case { u32 flags, icon, iconRef; const char* l1; const char* l2; const char* text; };
    const Case cases[] = {
        {0x4, 3, 0, "Yes", "No", "Really?"},
        {0x102, 0, 5001, "", "", ""},
        {0x1, 91, 0, "Go", "", "h\xC3\xA9llo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SMessageDesc d = {};
        d.flags = c.flags;
        d.icon = c.icon;
        d.iconRef = c.iconRef;
        d.layoutGiven = 0;
        d.beep = 1;
        d.resourceWords[0] = 0x1111;
        d.resourceWords[1] = 0x2222;
        d.resourceWords[2] = 0x3333;
        for (u32 i = 0; i < 4; ++i) {
            d.commands[i] = 100 + i;
            // Keys and modifiers differ from button to button, so entries swapped or shifted in
            // the block would show up.
            d.keys[i] = {u16('a' + i), u16(i)};
        }
        SPString l1 = P(c.l1), l2 = P(c.l2), t = P("The title");
        d.labels[0] = &l1;
        d.labels[1] = &l2;
        d.title = &t;
        d.messageText = reinterpret_cast<const u8*>(c.text);
        d.messageLength = u32(std::strlen(c.text));
        u32 size = 0;
        u8* block = UMessageWindow::MakeResource(&d, &size);
        // 87 bytes remain when all strings are empty. The first case adds 3 + 2 for the labels, 9
        // for the title and 7 for the text, giving 108.
        EXPECT_EQ(size, 87 + l1.len + l2.len + t.len + d.messageLength);
        SMessageDesc back;
        UMessageWindow::ParseResource(block, size, &back);
        EXPECT_EQ(back.flags, d.flags);
        EXPECT_EQ(back.icon, d.icon);
        EXPECT_EQ(back.iconRef, d.iconRef);
        EXPECT_EQ(back.beep, 1u);
        EXPECT_EQ(back.resourceWords[0], 0x1111);
        EXPECT_EQ(back.resourceWords[2], 0x3333);
        for (u32 i = 0; i < 4; ++i) {
            EXPECT_EQ(back.commands[i], 100 + i);
            EXPECT_EQ(back.keys[i].key, 'a' + i);
            EXPECT_EQ(back.keys[i].modifiers, i);
        }
        EXPECT_EQ(Str(back.labels[0]), c.l1);
        EXPECT_EQ(Str(back.labels[1]), c.l2);
        // This label was null when written. Str turns both null and a zero-length string into "",
        // so either result passes.
        EXPECT_EQ(Str(back.labels[2]), "");
        EXPECT_EQ(Str(back.title), "The title");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.messageText), back.messageLength), c.text);
        // Written again, the same bytes.
        u32 size2 = 0;
        u8* again = UMessageWindow::MakeResource(&back, &size2);
        // The sizes must agree before memcmp reads that many bytes from both blocks.
        ASSERT_EQ(size2, size);
        EXPECT_EQ(std::memcmp(again, block, size), 0);
        UMemory::Free(&again);
        UMemory::Free(&block);
    }
}

TEST_F(MessageWindowTest, MalformedResourcesRaiseTheirErrors) {
    SMessageDesc d = {};
    SPString l = P("Label");
    d.labels[0] = &l;
    d.messageText = reinterpret_cast<const u8*>("text");
    d.messageLength = 4;
    u32 size = 0;
    u8* good = UMessageWindow::MakeResource(&d, &size);
    std::vector<u8> bytes(good, good + size);
    UMemory::Free(&good);
    // Returns the raised code, or 0 if the block parses. The length is separate from the vector so
    // that a block can be declared shorter than it is. Both returns must deduce the same type,
    // hence 0u.
    auto codeOf = [](std::vector<u8> b, size_t n) {
        SMessageDesc out;
        try {
            UMessageWindow::ParseResource(b.data(), u32(n), &out);
        } catch (const SError& e) {
            return e.code;
        }
        return 0u;
    };
    EXPECT_EQ(codeOf(bytes, bytes.size()), 0u);
    // One byte short of the 87-byte minimum.
    EXPECT_EQ(codeOf(bytes, 86), 0x1000au);
    std::vector<u8> magic = bytes;
    magic[0] = 'X';
    EXPECT_EQ(codeOf(magic, magic.size()), 0x10009u);
    std::vector<u8> version = bytes;
    version[5] = 2;
    EXPECT_EQ(codeOf(version, version.size()), 0x10008u);
    std::vector<u8> longText = bytes;
    // The text length sits at offset 76. The block is 87 + 5 + 4 = 96 bytes, so raising the length
    // from 4 to 5 asks for one byte more than there is.
    UWire::PutU32(longText.data() + 76, 5);
    EXPECT_EQ(codeOf(longText, longText.size()), 0x1000au);
    std::vector<u8> longLabel = bytes;
    // From offset 81, 200 bytes would end at 281, far beyond the 96 in the block.
    longLabel[80] = 200;   // a string running past the block
    EXPECT_EQ(codeOf(longLabel, longLabel.size()), 0x1000au);
}

// A container of our own holding two MSGW resources, one of them a caret template.
std::vector<u8> Container(const std::vector<std::pair<u32, std::vector<u8>>>& items) {
    // Layout is header, entry table, then the data of the items, with each item starting on a
    // multiple of 8.
    std::vector<u8> out(UResource::kHeaderSize + items.size() * UResource::kEntrySize);
    u32 offset = u32(out.size());
    offset = (offset + 7) & ~7u;
    out.resize(offset);
    for (size_t i = 0; i < items.size(); ++i) {
        // Points into the vector, so the entry must be filled in before the insert below, which
        // may move the buffer.
        u8* e = out.data() + UResource::kHeaderSize + i * UResource::kEntrySize;
        UWire::PutU32(e, FourCC("MSGW"));
        UWire::PutU32(e + 4, items[i].first);
        UWire::PutU32(e + 8, 0);
        UWire::PutU32(e + 12, u32(items[i].second.size()));
        // Nothing of this item has been appended yet, so the current size is its start offset. The
        // entry records the size without padding.
        UWire::PutU32(e + 16, u32(out.size()));
        out.insert(out.end(), items[i].second.begin(), items[i].second.end());
        out.resize((out.size() + 7) & ~size_t(7));
    }
    // The header is filled in last because the total size is known only after all items have been
    // added.
    UWire::PutU32(out.data(), UResource::kMagic);
    UWire::PutU32(out.data() + 4, UResource::kVersion);
    UWire::PutU32(out.data() + 8, u32(out.size()));
    UWire::PutU32(out.data() + 20, u32(items.size()));
    return out;
}

std::vector<u8> Msgw(const char* text) {
    SMessageDesc d = {};
    // Stored in the resource itself, so windows made from it are laid out without a display too.
    d.flags = MessageFlag::Hidden;
    d.messageText = reinterpret_cast<const u8*>(text);
    d.messageLength = u32(std::strlen(text));
    u32 size = 0;
    u8* block = UMessageWindow::MakeResource(&d, &size);
    std::vector<u8> v(block, block + size);
    UMemory::Free(&block);
    return v;
}

TEST_F(MessageWindowTest, ResourcesAndCaretTemplates) {
    std::vector<u8> rez = Container({{128, Msgw("Plain text.")}, {129, Msgw("Could not open ^0: ^1 errors.")}});
    UResource::SetContainer(rez.data(), u32(rez.size()));
    mw = UMessageWindow::NewFromResource(Done::Proc, &done, 128);
    u8 buf[2048];
    u32 n = UMessageWindow::GetText(mw, buf, sizeof buf);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "Plain text.");
    UMessageWindow::Dispose(&mw);
    const char* name = "notes.txt";
    // ^0 takes the first parameter and ^1 the second. A CString passes its address in the second
    // field; an Unsigned passes its value in the third.
    const SFormatParam params[] = {{FormatType::CString, uptr(name), 0, 0}, {FormatType::Unsigned, 0, 3, 0}};
    mw = UMessageWindow::NewFromResourceWithText(Done::Proc, &done, 129, params, 2);
    n = UMessageWindow::GetText(mw, buf, sizeof buf);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "Could not open notes.txt: 3 errors.");
    UMessageWindow::Dispose(&mw);
    // A long expansion goes through a heap block and is cut to 1024.
    std::string big(3000, 'z');
    // The Utf8 parameter needs an explicit byte count. The expansion is 15 + 3000 + 11 = 3026
    // bytes before the cut.
    const SFormatParam bigParams[] = {{FormatType::Utf8, uptr(big.data()), big.size(), 0}, {FormatType::Unsigned, 0, 1, 0}};
    mw = UMessageWindow::NewFromResourceWithText(Done::Proc, &done, 129, bigParams, 2);
    EXPECT_EQ(UMessageWindow::GetText(mw, buf, sizeof buf), 1024u);
    UMessageWindow::Dispose(&mw);
    u32 code = 0;
    try {
        UMessageWindow::NewFromResource(Done::Proc, &done, 999);
    } catch (const SError& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 0x10011u);
    // Detaches the container while rez is still alive, so later tests do not find this one's
    // resources.
    UResource::SetContainer(nullptr, 0);
}

}  // namespace
