// The error window: the texts of an entry, one table of reports through the real window, paging
// through three with Return, a report while one is read, the cap of the queue, and the label's
// "Copy Text To Clipboard".
#include "client/core/ErrorWindow.h"

#include "client/core/AppFixture.h"

#include <string>

#include "core/UString.h"
#include "core/UText.h"
#include "platform/USound.h"
#include "ui/menus/UMenu.h"
#include "ui/view/classes/ULabelView.h"

using namespace ZqwClientTest;
using namespace ZqwUiX11;
using namespace ZqwWindowTest;

namespace {

std::string Str(const u8* p, u32 n) { return std::string(reinterpret_cast<const char*>(p), n); }
std::string Str(const SPString& s) { return Str(s.text, s.len); }

// An error whose formatted message is exactly length bytes: a detail pads it.
SError ErrorOfLength(u32 code, u32 length) {
    SError e;
    e.code = code;
    u8 out[600];
    const u32 bare = UError::FormatMessage(&e, 0, out, sizeof out);
    if (length > bare + 3) {
        const std::string pad(length - bare - 3, 'x');
        UError::SetDetail(&e, reinterpret_cast<const u8*>(pad.data()), u32(pad.size()));
    }
    return e;
}

SErrorEntry Entry(const SError& e, u32 type, const char* label, u8 server, u16 sequence = 1) {
    SErrorEntry entry = {};
    entry.error = e;
    entry.type = type;
    entry.label = UString::Literal(label);
    entry.serverError = server;
    entry.sequence = sequence;
    return entry;
}

TEST(ErrorEntryTexts, IntroOperationTitleAndTheLineBreakOfShortMessages) {
    SError lost;
    lost.code = 0x4006a;   // "Remote host terminated connection. (ID 4/106)": 45 bytes
    SErrorEntryTexts t;
    SErrorEntry e = Entry(lost, 108, "", 0);
    MakeErrorEntryTexts(&e, 1, &t);
    EXPECT_EQ(Str(t.intro), "A local error occurred:");
    EXPECT_EQ(Str(t.message, t.messageLength), "Remote host terminated connection.\n(ID 4/106)");
    EXPECT_EQ(Str(t.operation), "Ping");
    EXPECT_EQ(Str(t.title), "Local Error");

    e = Entry(lost, 108, "Login", 1, 2);
    MakeErrorEntryTexts(&e, 3, &t);
    EXPECT_EQ(Str(t.intro), "The Server indicated an error:");
    EXPECT_EQ(Str(t.operation), "Login");
    EXPECT_EQ(Str(t.title), "Error 2 of 3");
    e = Entry(lost, 0, "", 1);
    MakeErrorEntryTexts(&e, 1, &t);
    EXPECT_EQ(Str(t.operation), "None");
    EXPECT_EQ(Str(t.title), "Server Error");
    e = Entry(lost, 4000, "", 0);
    MakeErrorEntryTexts(&e, 1, &t);
    EXPECT_EQ(Str(t.operation), "Unknown!");

    // 40 bytes: the identification (here the detail after it) moves to its own line; 60 bytes
    // stay as they are.
    const SError forty = ErrorOfLength(0x10014, 40), sixty = ErrorOfLength(0x10014, 60);
    e = Entry(forty, 0, "", 0);
    MakeErrorEntryTexts(&e, 1, &t);
    ASSERT_EQ(t.messageLength, 40u);
    const std::string m40 = Str(t.message, t.messageLength);
    EXPECT_EQ(m40.find('\n') + 1, m40.rfind('('));   // the blank before the last "(" became the break
    EXPECT_EQ(m40.substr(0, 14), "Access Denied.");
    e = Entry(sixty, 0, "", 0);
    MakeErrorEntryTexts(&e, 1, &t);
    ASSERT_EQ(t.messageLength, 60u);
    EXPECT_EQ(Str(t.message, t.messageLength).find('\n'), std::string::npos);
}

TEST(ErrorEntryTexts, TheBreakNeedsACharacterBeforeTheParenthesis) {
    struct Case {
        const char* in;
        const char* out;
    };
    constexpr Case kCases[] = {
        {"(only a parenthesis)", "(only a parenthesis)"},         // nothing before it: kept
        {"(a) (b)", "(a)\n(b)"},
        {"Broken. (ID 1/1)", "Broken.\n(ID 1/1)"},
        {"Gr\xC3\xBC\xC3\x9F\xC3\xA9(ID 1/1)", "Gr\xC3\xBC\xC3\x9F\n(ID 1/1)"},   // a two-byte character goes whole
        {"no parenthesis at all", "no parenthesis at all"},
        {"", ""},
        {"x(", "\n("},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.in);
        u8 buf[64];
        const u32 n = u32(std::strlen(c.in));
        std::memcpy(buf, c.in, n);
        EXPECT_EQ(Str(buf, BreakBeforeLastParenthesis(buf, n)), c.out);
    }
    const std::string fifty = std::string(40, 'a') + " (ID 1/1)" + "x";   // 50 bytes: no break
    u8 buf[64];
    std::memcpy(buf, fifty.data(), fifty.size());
    EXPECT_EQ(Str(buf, BreakBeforeLastParenthesis(buf, u32(fifty.size()))), fifty);
}

TEST(ErrorEntryTexts, AMessageIsCutTo512BytesOnACharacter) {
    SError e;
    e.code = 0x10014;
    // The detail is 63 bytes at most, the message some 90: no real error reaches the cut, so the
    // cut is checked on a long place text.
    std::string place(600, 'p');
    place[508] = '\xC3';
    place[509] = '\xA9';
    e.text = place.c_str();
    SErrorEntry entry = Entry(e, 0, "", 0);
    SErrorEntryTexts t;
    MakeErrorEntryTexts(&entry, 1, &t);
    EXPECT_LE(t.messageLength, 512u);
    EXPECT_EQ(UText::CutToCharBoundary(t.message, t.messageLength), t.messageLength);
}

class ErrorWindowX11Test : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Construct();
        UAppHooks::SetCommandHandler(&HandleAppCommand, app.get());
    }
    SErrorWindow* W() { return app->errorWindow; }
    std::string Text(SView* v) {
        u8 buf[600];
        return Str(buf, UView::GetText(v, buf, sizeof buf));
    }
    std::string Title() {
        u8 buf[128];
        return Str(buf, UWindow::GetTitle(W()->window.platformWindow, buf, sizeof buf));
    }
    bool Shown(SView* v) { return v->state & kViewVisible; }
    void Press(const char* key) {
        FocusWindow(W()->window.platformWindow);
        Run(std::string("key ") + key);
    }
    SPString server_ = UString::Literal("The Test Server");
};

TEST_F(ErrorWindowX11Test, OneTableOfReports) {
    struct Case {
        const char* what;
        bool server;
        u32 code;
        u32 length;              // of the message; 0 as it comes
        u32 type;
        const char* label;
        u32 flags;
        // what shows
        bool shows;
        const char* intro;
        const char* operation;
        const char* title;
    };
    constexpr Case kCases[] = {
        {"local with label", false, 0x40070, 0, 0, "Login", 0, true, "A local error occurred:", "Login", "Local Error"},
        {"local without label", false, 0x4006a, 0, 108, "", 0, true, "A local error occurred:", "Ping", "Local Error"},
        {"40 bytes", false, 0x10014, 40, 0, "Connect", 0, true, "A local error occurred:", "Connect", "Local Error"},
        {"60 bytes", false, 0x10014, 60, 0, "Connect", 0, true, "A local error occurred:", "Connect", "Local Error"},
        {"already shown", false, 0x10014, 0, 0, "", kErrorSilent, false, "", "", ""},
        {"server", true, 0x10014, 0, 420, "", 0, true, "The Server indicated an error:", "Launch File", "Server Error"},
        {"server, flagged", true, 0x640001, 0, 450, "", kErrorSilent, true, "The Server indicated an error:",
         "Generate Catalog", "Server Error"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        SError e = c.length ? ErrorOfLength(c.code, c.length) : SError{};
        e.code = c.code;
        e.flags = c.flags;
        e.extra = c.type;
        const u32 beeps = USound::GetBeepCount();
        const SPString label = UString::Literal(c.label);
        if (c.server) ReportServerError(app.get(), &e, &server_);
        else ReportLocalError(app.get(), &e, c.type, &server_, &label, 0);
        if (!c.shows) {
            EXPECT_TRUE(!W() || W()->entries.count == 0);
            EXPECT_EQ(USound::GetBeepCount(), beeps);
            continue;
        }
        ASSERT_NE(W(), nullptr);
        EXPECT_EQ(USound::GetBeepCount(), beeps + 1);   // no sound list: the error sound is a beep
        ASSERT_TRUE(Until([&] { return UWindow::IsVisible(W()->window.platformWindow); }));
        EXPECT_EQ(Text(W()->intro), c.intro);
        EXPECT_EQ(Text(W()->operation), c.operation);
        EXPECT_EQ(Text(W()->server), "The Test Server");
        EXPECT_FALSE(Text(W()->time).empty());
        EXPECT_EQ(Title(), c.title);
        u8 want[600];
        const u32 n = UError::FormatMessage(&e, 0, want, sizeof want);
        std::string message = Str(want, n);
        if (c.length) {
            EXPECT_EQ(message.size(), c.length);
        }
        if (message.size() < 50) message[message.rfind('(') - 1] = '\n';
        EXPECT_EQ(Text(W()->message), message);
        EXPECT_TRUE(Shown(W()->okay));
        EXPECT_FALSE(Shown(W()->previous));
        EXPECT_FALSE(Shown(W()->next));
        EXPECT_FALSE(Shown(W()->nextOk));
        if (c.length == 40) {
            Screenshot(W()->window.platformWindow, "error-window-one-entry.png");
        }
        CloseErrorWindow(W());
        EXPECT_EQ(W()->entries.count, 0u);
        EXPECT_FALSE(UWindow::IsVisible(W()->window.platformWindow));
    }
}

// Three reports: "Error 1 of 3" with Prev disabled; Return twice gives "Error 3 of 3" with the
// second OK; Return closes the window and empties the queue. A report while it is open keeps
// the entry being read.
TEST_F(ErrorWindowX11Test, PagingThroughThreeWithReturn) {
    SError e;
    e.code = 0x4006a;
    for (const char* label : {"First", "Second", "Third"}) {
        const SPString l = UString::Literal(label);
        ReportLocalError(app.get(), &e, 0, &server_, &l, 0);
    }
    ASSERT_TRUE(Until([&] { return UWindow::IsVisible(W()->window.platformWindow); }));
    EXPECT_EQ(Title(), "Error 1 of 3");
    EXPECT_EQ(Text(W()->operation), "First");
    EXPECT_FALSE(Shown(W()->okay));
    EXPECT_TRUE(Shown(W()->previous));
    EXPECT_FALSE(W()->previous->state & kViewEnabled);
    EXPECT_TRUE(Shown(W()->next));
    EXPECT_FALSE(Shown(W()->nextOk));
    Screenshot(W()->window.platformWindow, "error-window-1-of-3.png");
    Press("Return");
    ASSERT_TRUE(Until([&] { return Title() == "Error 2 of 3"; }));
    EXPECT_EQ(Text(W()->operation), "Second");
    EXPECT_TRUE(W()->previous->state & kViewEnabled);
    // A fourth report while the second is read: the second stays.
    const SPString l = UString::Literal("Fourth");
    ReportLocalError(app.get(), &e, 0, &server_, &l, 0);
    EXPECT_EQ(Title(), "Error 2 of 4");
    EXPECT_EQ(Text(W()->operation), "Second");
    Press("Return");
    ASSERT_TRUE(Until([&] { return Title() == "Error 3 of 4"; }));
    Press("Return");
    ASSERT_TRUE(Until([&] { return Title() == "Error 4 of 4"; }));
    EXPECT_EQ(Text(W()->operation), "Fourth");
    EXPECT_FALSE(Shown(W()->next));
    EXPECT_TRUE(Shown(W()->nextOk));
    Screenshot(W()->window.platformWindow, "error-window-last-of-several.png");
    // Prev goes back; on the first, Prev does nothing.
    SViewMessage prev = {};
    prev.command = 242;
    prev.context = uptr(W());
    HandleAppCommand(app.get(), &prev);
    EXPECT_EQ(Title(), "Error 3 of 4");
    Press("Return");
    ASSERT_TRUE(Until([&] { return Title() == "Error 4 of 4"; }));
    Press("Return");
    ASSERT_TRUE(Until([&] { return !UWindow::IsVisible(W()->window.platformWindow); }));
    EXPECT_EQ(W()->entries.count, 0u);
    EXPECT_EQ(W()->shown, nullptr);
    // The next report starts a queue of one.
    ReportLocalError(app.get(), &e, 0, &server_, nullptr, 0);
    EXPECT_EQ(Title(), "Local Error");
    Press("Escape");
    ASSERT_TRUE(Until([&] { return !UWindow::IsVisible(W()->window.platformWindow); }));
    EXPECT_EQ(W()->entries.count, 0u);
}

// At most 1,000 entries: the 1,001st report only sounds; once closed, the queue starts again.
TEST_F(ErrorWindowX11Test, TheQueueHoldsAThousandAndLaterReportsOnlySound) {
    SError e;
    e.code = 0x10014;
    for (u32 i = 0; i < kErrorQueueMax; ++i) ReportLocalError(app.get(), &e, 0, &server_, nullptr, 0);
    ASSERT_EQ(W()->entries.count, 1000u);
    EXPECT_EQ(Title(), "Error 1 of 1000");
    const u32 beeps = USound::GetBeepCount();
    ReportLocalError(app.get(), &e, 0, &server_, nullptr, 0);
    ReportServerError(app.get(), &e, &server_);
    EXPECT_EQ(W()->entries.count, 1000u);
    EXPECT_EQ(USound::GetBeepCount(), beeps + 2);
    auto* last = static_cast<SErrorEntry*>(W()->entries.tail);
    EXPECT_EQ(last->sequence, 1000u);
    CloseErrorWindow(W());
    ReportLocalError(app.get(), &e, 0, &server_, nullptr, 0);
    EXPECT_EQ(W()->entries.count, 1u);
}

// The names are cut on characters: the server name at 95 bytes, the label at 63.
TEST_F(ErrorWindowX11Test, NamesAreCutOnCharacters) {
    SError e;
    e.code = 0x10014;
    const std::string longServer = std::string(94, 's') + "\xC3\xA9";
    const std::string longLabel = std::string(62, 'l') + "\xC3\xA9";
    SPString s = {}, l = {};
    UString::AppendBytes(&s, longServer.data(), u32(longServer.size()));
    UString::AppendBytes(&l, longLabel.data(), u32(longLabel.size()));
    ReportLocalError(app.get(), &e, 0, &s, &l, 0);
    EXPECT_EQ(W()->shown->serverName.len, 94u);
    EXPECT_EQ(W()->shown->label.len, 62u);
}

// The message label offers "Copy Text To Clipboard" on a right click; another program reads it.
TEST_F(ErrorWindowX11Test, TheMessageCopiedFromItsLabelReachesOtherPrograms) {
    SError e;
    e.code = 0x4006a;
    ReportLocalError(app.get(), &e, 0, &server_, nullptr, 0);
    SPlatformWindow* pw = W()->window.platformWindow;
    ASSERT_TRUE(Until([&] { return UWindow::IsVisible(pw); }));
    FocusWindow(pw);
    const SRect& m = W()->message->bounds;
    Run("mousemove " + At(pw, m.left + 20, m.top + 6) + " click 3");
    auto* label = reinterpret_cast<SLabelView*>(W()->message);
    ASSERT_TRUE(Until([&] { return label->contextMenu && UMenu::IsOpen(label->contextMenu); }));
    SMenu* menu = label->contextMenu;
    u8 buf[64];
    EXPECT_EQ(Str(buf, UMenu::GetItemText(menu, 0, buf, sizeof buf)), "Copy Text To Clipboard");
    UMenu::ChooseItem(menu, 0, 0);
    Child xclip("xclip -selection clipboard -o");
    ASSERT_TRUE(xclip.Finish());
    EXPECT_EQ(xclip.text, "Remote host terminated connection.\n(ID 4/106)");
}

}  // namespace
