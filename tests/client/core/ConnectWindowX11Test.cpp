// The Connect and Connecting windows on a real X server, in the test program: the window's size
// and focus, Control-V of connection URLs through the real clipboard (xclip), connecting from the
// window to the test server, and the message windows the records show (the LAN warning and the
// disconnect question) answered through the command handler.
#include "client/core/ConnectWindow.h"

#include "client/core/AppFixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "ConnectUrlCases.h"
#include "ErrorCode.h"
#include "core/UEncrypt.h"
#include "client/core/Connections.h"
#include "client/core/ServerDispatcher.h"
#include "platform/TempFolder.h"
#include "platform/UOutsidePrograms.h"
#include "platform/USound.h"
#include "support/LoopRunner.h"
#include "support/TestServerProcess.h"
#include "platform/net/USocket.h"
#include "ui/menus/UMenu.h"
#include "ui/view/classes/UIconPopupMenuButtonView.h"
#include "ui/view/UContainerView.h"
#include "ui/models/UEditText.h"
#include "ui/models/UPasswordBox.h"
#include "ui/view/classes/UPasswordView.h"
#include "ui/view/classes/UPopupMenuButtonView.h"
#include "ui/view/classes/UTextEditView.h"

using namespace ZqwClientTest;
using namespace ZqwUiX11;
using namespace ZqwWindowTest;

namespace {

std::vector<SMessageWindow*> gShown;
SMessageWindow* (*gRealShow)(void*, const SMessageDesc*) = nullptr;
SMessageWindow* KeepShown(void* owner, const SMessageDesc* d) {
    SMessageWindow* mw = gRealShow(owner, d);
    gShown.push_back(mw);
    return mw;
}

// The key of the empty password, which the test server's guest logs in with.
SPassphraseKey EmptyKey() {
    SPassphraseKey key;
    UEncrypt::MakePassphraseKey(nullptr, 0, &key);
    return key;
}

std::string FieldText(SView* v) {
    u32 n = 0;
    const u8* t = UEditText::GetTextPtr(UTextEditView::EditOf(v), &n, nullptr);
    return std::string(reinterpret_cast<const char*>(t), n);
}

std::string Title(SPlatformWindow* w) {
    u8 buf[128];
    const u32 n = UWindow::GetTitle(w, buf, sizeof buf);
    return std::string(reinterpret_cast<char*>(buf), n);
}

class ConnectWindowX11Test : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        USocket::Init();
        Construct();
        UAppHooks::SetCommandHandler(&HandleAppCommand, app.get());
        gShown.clear();
        gRealShow = ConnectionWindowHooks().ShowMessage;
        ConnectionWindowHooks().ShowMessage = &KeepShown;
    }
    void TearDown() override {
        for (SMessageWindow*& mw : gShown)
            if (mw && mw->magic == kMessageWindowMagic) UMessageWindow::Dispose(&mw);
        gShown.clear();
        AppFixture::TearDown();
    }
    SConnectWindow* W() { return reinterpret_cast<SConnectWindow*>(app->connectWindow); }
    bool Focused(SView* v) { return reinterpret_cast<SContainerView*>(W()->root)->focusChild == v; }
    SMenu* TypeMenu() { return reinterpret_cast<SPopupMenuButtonView*>(W()->type)->menu; }
    SPasswordBox* Box() { return UPasswordView::BoxOf(W()->password); }
    void SetText(SView* field, const std::string& text) {
        UEditText::SetText(UTextEditView::EditOf(field), reinterpret_cast<const u8*>(text.data()), u32(text.size()));
    }
    // Control-V to the window, with the clipboard holding text (owned by xclip, another program).
    void PasteFromOutside(const std::string& text) {
        TempFolder tmp;
        tmp.Write("clip", text);
        const Atom clipboard = XInternAtom(d_, "CLIPBOARD", False);
        {
            Child owner("xclip -quiet -selection clipboard -i " + (tmp / "clip"));
            ASSERT_TRUE(Until([&] { return XGetSelectionOwner(d_, clipboard) != None; }));
            FocusWindow(W()->window.platformWindow);
            Run("key --clearmodifiers ctrl+v");
            Until([] { return false; }, 300);
        }
        // The next paste starts with no owner, so its owner is seen to come.
        Until([&] { return XGetSelectionOwner(d_, clipboard) == None; });
    }
    bool RunLoopUntil(TestServerProcess* server, const std::function<bool()>& done) {
        return loop::RunPassesUntil([&] {
            if (server) server->Poll();
            return done();
        }, 20);
    }
};

TEST_F(ConnectWindowX11Test, OpensOnceWithServerChosenAndTheFocusWhereTypingBegins) {
    OpenConnectWindow(app.get());
    ASSERT_NE(W(), nullptr);
    SPlatformWindow* pw = W()->window.platformWindow;
    EXPECT_EQ(Title(pw), "ZQW Connect");
    SRect content;
    UWindow::GetContentRect(pw, &content, nullptr, nullptr);
    EXPECT_EQ(content.right - content.left, 390);
    EXPECT_EQ(content.bottom - content.top, 192);
    u16 minW = 0, minH = 0, maxW = 0, maxH = 0;
    UWindow::GetSizeLimits(pw, &minW, &minH, &maxW, &maxH);
    EXPECT_EQ(std::vector<u16>({minW, minH, maxW, maxH}), (std::vector<u16>{300, 192, 1000, 192}));
    EXPECT_EQ(UMenu::GetSelection(TypeMenu()), 1);
    EXPECT_TRUE(Focused(W()->address));
    Screenshot(pw, "connect-window.png");
    // A second open brings the same window forward.
    SWindow* first = app->connectWindow;
    OpenConnectWindow(app.get());
    EXPECT_EQ(app->connectWindow, first);

    const struct {
        const char* address;
        const char* login;
        const char* password;   // null: unset
        int focus;              // 0 address, 1 login, 2 password
    } rows[] = {
        {"", "bob", "pw", 0},   {"host", "", "pw", 1},     {"host", "bob", "pw", 2},
        {"host", "bob", "", 0}, {"host", "bob", nullptr, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.address) + "/" + r.login);
        SetText(W()->address, r.address);
        SetText(W()->login, r.login);
        if (r.password) UPasswordBox::SetValue(Box(), reinterpret_cast<const u8*>(r.password), u32(std::strlen(r.password)));
        else UPasswordBox::MarkUnset(Box());
        FocusConnectWindowField(W());
        SView* want = r.focus == 0 ? W()->address : r.focus == 1 ? W()->login : W()->password;
        EXPECT_TRUE(Focused(want));
    }
}

// Control-V: a connection URL (any case) fills the fields and empties the name; other text pastes.
TEST_F(ConnectWindowX11Test, PastingAConnectionUrlFillsTheFields) {
    OpenConnectWindow(app.get());
    // Not every case: each paste costs a round through another program.
    for (const u32 i : {0u, 1u, 3u, 5u, 7u, 9u}) {
        const ConnectUrlCases::Case& r = ConnectUrlCases::kCases[i];
        SCOPED_TRACE(r.text);
        SetText(W()->name, "old name");
        SetText(W()->address, "");
        SetText(W()->login, "");
        UPasswordBox::Clear(Box());
        UMenu::SetSelection(TypeMenu(), 1);
        UView::SetFocus(W()->address);
        PasteFromOutside(r.text);
        if (r.type < 0) {
            EXPECT_EQ(FieldText(W()->address), r.text) << "pasted as text";
            EXPECT_EQ(FieldText(W()->name), "old name");
            continue;
        }
        EXPECT_EQ(UMenu::GetSelection(TypeMenu()), r.type);
        EXPECT_EQ(FieldText(W()->name), "");
        EXPECT_EQ(FieldText(W()->address), r.host);
        EXPECT_EQ(FieldText(W()->login), r.user);
        u32 n = 0;
        const u8* v = UPasswordBox::GetValuePtr(Box(), &n);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(v), n), r.password);
    }
    Screenshot(W()->window.platformWindow, "connect-window-pasted.png");
}

// Connecting from the window: the login in lower case, the key of the password; the window goes.
// What ConnectTo refuses leaves the window as it was.
TEST_F(ConnectWindowX11Test, ConnectingFromTheWindowToTheTestServer) {
    TestServerProcess server({"--account", "bob:secret"});
    OpenConnectWindow(app.get());
    // An empty address only beeps; an e-mail address is explained.
    const u32 beeps = USound::GetBeepCount();
    ConnectFromWindow(app.get());
    EXPECT_EQ(USound::GetBeepCount(), beeps + 1);
    EXPECT_NE(app->connectWindow, nullptr);
    SetText(W()->address, "a@b");
    ConnectFromWindow(app.get());
    EXPECT_NE(app->connectWindow, nullptr);
    EXPECT_EQ(app->connections.head, nullptr);

    // Auto-Detect without a port: "Port Required" and a silent error; the window keeps its fields.
    SetText(W()->address, "127.0.0.1");
    SetText(W()->login, "Bob");
    UPasswordBox::SetValue(Box(), reinterpret_cast<const u8*>("secret"), 6);
    UMenu::SetSelection(TypeMenu(), 0);
    SError e;
    try {
        ConnectFromWindow(app.get());
    } catch (const SError& thrown) {
        e = thrown;
    }
    EXPECT_EQ(e.code, 0x10002u);
    EXPECT_TRUE(e.flags & kErrorSilent);
    ASSERT_EQ(gShown.size(), 1u);
    ASSERT_NE(app->connectWindow, nullptr);
    EXPECT_EQ(FieldText(W()->login), "Bob");
    // A login past 31 bytes: 0x1000e, nothing sent.
    SetText(W()->login, std::string(32, 'B'));
    UMenu::SetSelection(TypeMenu(), 1);
    SetText(W()->address, server.Address());
    EXPECT_EQ(ErrorCodeOf([&] { ConnectFromWindow(app.get()); }), 0x1000eu);
    EXPECT_NE(app->connectWindow, nullptr);

    SetText(W()->login, "Bob");
    ConnectFromWindow(app.get());
    EXPECT_EQ(app->connectWindow, nullptr) << "the window went";
    auto* r = static_cast<SConnRecord*>(app->connections.head);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->connectingWindow, nullptr);
    SPlatformWindow* connecting = r->connectingWindow->window.platformWindow;
    EXPECT_EQ(Title(connecting), "Connecting");
    SRect content;
    UWindow::GetContentRect(connecting, &content, nullptr, nullptr);
    EXPECT_EQ(content.right - content.left, 260);
    EXPECT_EQ(content.bottom - content.top, 118);
    EXPECT_EQ(UWindow::GetStyle(connecting) & 0xFFFFFFu, 0x101u);
    ASSERT_TRUE(RunLoopUntil(&server, [&] { return server.Has("LOGIN 1 OK", {"name=\"bob\""}); }));
    // The user list closes the Connecting window.
    ASSERT_TRUE(RunLoopUntil(&server, [&] { return r->connectingWindow == nullptr; }));
    EXPECT_EQ(r->kind, ConnectionKind::Server);
    EXPECT_TRUE(server.Bad().empty());
}

// The Connecting window's Cancel (353) closes its record.
TEST_F(ConnectWindowX11Test, CancelInTheConnectingWindowClosesTheRecord) {
    TestServerProcess server({"--set", "delay.hello=5000"});
    const SPassphraseKey key = EmptyKey();
    const std::string address = server.Address();
    SConnRecord* r = ConnectTo(app.get(), nullptr, 0, reinterpret_cast<const u8*>(address.data()), u32(address.size()),
                               1, nullptr, 0, reinterpret_cast<const u8*>(&key), 0, 0);
    ASSERT_NE(r->connectingWindow, nullptr);
    SConnectingWindow* w = r->connectingWindow;
    Settle(d_);
    Screenshot(w->window.platformWindow, "connecting-window.png");
    SViewMessage m = {};
    m.command = 353;
    m.context = uptr(w);
    HandleAppCommand(app.get(), &m);
    EXPECT_EQ(app->connections.head, nullptr);
}

// The LAN warning (a name starting "10." looked up to 127.0.0.1): OK closes it, "Don't Show
// Again" closes it and sets the option, after which none shows.
TEST_F(ConnectWindowX11Test, TheLanWarningIsAnsweredThroughTheCommandHandler) {
    TestServerProcess server;
    TempFolder tmp;
    const std::string script = tmp.Recorder("resolver", "echo '127.0.0.1 STREAM x'");
    UOutsidePrograms::SetPath(EOutsideProgram::Resolver, script.c_str());
    const std::string address = "10.lan:" + std::to_string(server.Port());
    const SPassphraseKey key = EmptyKey();
    auto connect = [&] {
        ConnectTo(app.get(), nullptr, 0, reinterpret_cast<const u8*>(address.data()), u32(address.size()), 1, nullptr,
                  0, reinterpret_cast<const u8*>(&key), 0, 0);
    };
    for (u8 button : {1, 2}) {
        SCOPED_TRACE(int(button));
        // One record at a time: a second of the same address would warn as well.
        while (auto* r = static_cast<SConnRecord*>(app->connections.head)) CloseConnection(app.get(), r);
        gShown.clear();
        connect();
        ASSERT_EQ(gShown.size(), 1u);
        SMessageWindow* mw = gShown[0];
        ASSERT_NE(mw, nullptr);
        EXPECT_EQ(Title(UMessageWindow::GetWindow(mw)), "Connect to LAN-only address?");
        if (button == 1) Screenshot(UMessageWindow::GetWindow(mw), "lan-warning.png");
        UMessageWindow::HandleCommand(mw, button, 0);
        gShown.clear();   // disposed by the command
        EXPECT_EQ((app->options & AppOption::NoLanWarning) != 0, button == 2);
    }
    EXPECT_TRUE(app->settingsChanged);
    while (auto* r = static_cast<SConnRecord*>(app->connections.head)) CloseConnection(app.get(), r);
    connect();
    EXPECT_TRUE(gShown.empty()) << "never again";
    // The look-up's child goes before its script does.
    while (auto* r = static_cast<SConnRecord*>(app->connections.head)) CloseConnection(app.get(), r);
    UOutsidePrograms::SetPath(EOutsideProgram::Resolver, nullptr);
}

// "Disconnect" (354) of a server with transfers asks first; the answer (command 1) tears it down
// or closes the question.
TEST_F(ConnectWindowX11Test, DisconnectingAServerWithTransfersAsksFirst) {
    TestServerProcess server;
    const SPassphraseKey key = EmptyKey();
    const std::string address = server.Address();
    SConnRecord* r = ConnectTo(app.get(), nullptr, 0, reinterpret_cast<const u8*>(address.data()), u32(address.size()),
                               1, nullptr, 0, reinterpret_cast<const u8*>(&key), 0, 0);
    const u32 id = r->id;
    ASSERT_TRUE(RunLoopUntil(&server, [&] { return FindConnection(app.get(), id, ConnectionKind::Server); }));
    auto* s = reinterpret_cast<SServerConn*>(r);
    gTransfersPending = true;
    SViewMessage m = {};
    m.command = 354;
    m.itemValue = id;
    HandleAppCommand(app.get(), &m);
    ASSERT_NE(s->disconnectConfirmation, nullptr);
    EXPECT_EQ(Title(UMessageWindow::GetWindow(s->disconnectConfirmation)), "Disconnect");
    Screenshot(UMessageWindow::GetWindow(s->disconnectConfirmation), "disconnect-question.png");
    // Asked twice: one question.
    HandleAppCommand(app.get(), &m);
    gShown.clear();
    UMessageWindow::HandleCommand(s->disconnectConfirmation, 2, 0);
    EXPECT_EQ(s->disconnectConfirmation, nullptr);
    EXPECT_NE(FindConnection(app.get(), id), nullptr);
    HandleAppCommand(app.get(), &m);
    gShown.clear();
    UMessageWindow::HandleCommand(s->disconnectConfirmation, 1, 0);
    EXPECT_EQ(FindConnection(app.get(), id), nullptr);
    // Without transfers, at once; a stale id does nothing.
    gTransfersPending = false;
    HandleAppCommand(app.get(), &m);
}

// The Commands menu over records ConnectTo made: each by its name with its id as value; one closed
// while the menu is open shows "(disconnected)" in its submenu, and its id closes nothing more.
TEST_F(ConnectWindowX11Test, ARecordClosedWhileTheMenuIsOpenShowsDisconnected) {
    TestServerProcess server;
    const SPassphraseKey key = EmptyKey();
    const std::string address = server.Address();
    std::vector<u32> ids;
    for (const char* name : {"First", "Second"}) {
        SConnRecord* r = ConnectTo(app.get(), reinterpret_cast<const u8*>(name), u32(std::strlen(name)),
                                   reinterpret_cast<const u8*>(address.data()), u32(address.size()), 1, nullptr, 0,
                                   reinterpret_cast<const u8*>(&key), 0, 0);
        ids.push_back(r->id);
    }
    ASSERT_TRUE(RunLoopUntil(&server, [&] { return server.Find("MSG ", {"type=101"}).size() == 2; }));
    SMenu* menu = reinterpret_cast<SIconPopupMenuButtonView*>(app->mainWindow->commandsButton)->menu;
    UMenu::PopUp(menu, nullptr, nullptr, 0);
    Settle(d_);
    u8 text[64];
    ASSERT_GE(UMenu::GetItemCount(menu), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), UMenu::GetItemText(menu, 0, text, sizeof text)), "First");
    EXPECT_EQ(UMenu::GetItemValue(menu, 0), ids[0]);
    EXPECT_EQ(UMenu::GetItemValue(menu, 1), ids[1]);
    CloseConnection(app.get(), FindConnection(app.get(), ids[1]));
    SMenu* sub = UMenu::New(nullptr, nullptr, 0);
    FillConnectionSubmenu(app->mainWindow, menu, 1, sub, 0);
    ASSERT_EQ(UMenu::GetItemCount(sub), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), UMenu::GetItemText(sub, 0, text, sizeof text)),
              "(disconnected)");
    UMenu::Dispose(&sub);
    UMenu::Close(menu);
    // The stale id's "Disconnect" does nothing; the live one's closes it.
    SViewMessage m = {};
    m.command = 355;
    m.itemValue = ids[1];
    HandleAppCommand(app.get(), &m);
    EXPECT_NE(FindConnection(app.get(), ids[0]), nullptr);
    m.itemValue = ids[0];
    HandleAppCommand(app.get(), &m);
    EXPECT_EQ(app->connections.head, nullptr);
}

}  // namespace
