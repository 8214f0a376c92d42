// The private messages window in the test program: conversations kept per user and shown as
// the list's selection says, unread marks, the Messages light, replies, deletion and the
// send-message window, on the test program's own Xvfb.
#include "client/core/MessagesWindow.h"
#include "client/core/MiniMonitor.h"
#include "client/core/UserLists.h"
#include "ui/models/UListModel.h"
#include "client/core/AppFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/core/PrivateMessages.h"
#include "client/core/UserLists.h"
#include "client/core/Users.h"
#include "core/UList.h"
#include "core/UString.h"
#include "graphics/UColor.h"
#include "ui/models/UEditText.h"
#include "ui/view/classes/UListView.h"
#include "ui/view/classes/UTextEditView.h"

using namespace ZqwClientTest;

namespace {

// Feeds messages and broadcasts straight into the app object and compares two places where they
// must agree: the conversation stored on each user record and what the window's fields show. The
// fixture supplies a hand-built server record with two users, so no network is involved, and user
// actions arrive as command numbers passed to HandleAppCommand. Steps inside a test build on the
// selection, unread marks and options left by earlier steps, so their order matters.
std::string Text(SView* field) {
    u32 length = 0, capacity = 0;
    const u8* t = UEditText::GetTextPtr(UTextEditView::EditOf(field), &length, &capacity);
    return std::string(reinterpret_cast<const char*>(t), length);
}
// Reads by the stored length, so the array needs no terminating zero.
std::string Str(const SByteArray& a) { return std::string(reinterpret_cast<const char*>(a.data), a.length); }
const u8* U(const char* s) { return reinterpret_cast<const u8*>(s); }

// Holds plain pointers into objects released in TearDown: the messages window through the app, the
// users through the server's user list, and the server record by the fixture itself.
class MessagesWindowX11Test : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before app is used.
        if (IsSkipped() || HasFatalFailure()) return;
        Construct();
        w = MessagesWindowOf(app.get());
        ASSERT_NE(w, nullptr);
        UString::FromCString(&app->userName, "Bea", 63);
        // The block is zeroed and sized by kConnectionRecordSize; the broadcast test later views
        // this same memory as an SServerConn.
        server = static_cast<SConnRecord*>(UMemory::AllocClear(kConnectionRecordSize));
        server->kind = ConnectionKind::Server;
        server->id = 77;
        UString::FromCString(&server->name, "Test Server", 63);
        // The app's list now points at a record the fixture allocated, so TearDown must unlink it
        // before freeing it.
        UList::Append(&app->connections, server);
        alice = Add(2, "Alice");
        carl = Add(3, "Carl");
    }
    void TearDown() override {
        CloseBroadcastWindows();
        // Either pointer is still null when SetUp stopped early.
        if (app && server) {
            // Order matters: the window goes first because it shows conversations held by the user
            // records, then the server leaves the list, then its users are disposed of while the
            // record that leads to them still exists.
            if (app->messagesWindow) UView::DisposeWindow(&app->messagesWindow);
            UList::Remove(&app->connections, server);
            DisposeServerUsers(ServerUsersOf(server));
            UMemory::Free(&server);
        }
        AppFixture::TearDown();
    }
    // The record is handed to the server's user list, which TearDown disposes of; callers only
    // borrow the returned pointer. The id is what Incoming later uses to find the user.
    SUserRecord* Add(u32 id, const char* name) {
        SUserRecord* u = NewUserRecord();
        u->userId = id;
        u->connection = server;
        UString::FromCString(&u->name, name, 63);
        u->backColour = UColor::Make(255, 255, 255);
        u->stripColour = UColor::Make(0, 0, 160);
        u->textColour = UColor::kBlack;
        AddServerUser(ServerUsersOf(server), u);
        return u;
    }
    // Returns whether the message was kept. The first false marks it as received; the outgoing
    // case below passes true there.
    bool Incoming(u32 id, const char* text) {
        return AppendPrivateMessage(app.get(), server, id, false, U(text), u32(std::strlen(text)), false);
    }
    SListModel* List() { return UListView::ListOf(w->list); }
    u32 Rows() { return UListModel::GetRowCount(List()); }
    SPrivateMessagesWindow* w = nullptr;
    SConnRecord* server = nullptr;
    SUserRecord* alice = nullptr;
    SUserRecord* carl = nullptr;
};

TEST_F(MessagesWindowX11Test, IncomingMessagesJoinTheirConversationsAndMarkUnselectedRows) {
    if (IsSkipped()) return;
    auto* button = reinterpret_cast<SMessagesButton*>(app->messagesButton);
    // The first message: the only row, selected and shown, its conversation starting with the rule.
    EXPECT_TRUE(Incoming(2, "hi\n\n"));
    ASSERT_EQ(Rows(), 1u);
    EXPECT_TRUE(UListModel::IsRowSelected(List(), 0));
    EXPECT_EQ(alice->unread, 0);
    EXPECT_EQ(Str(alice->messages).substr(0, 1), "_");
    // The two trailing newlines of the input are dropped, and the newline before "hi" is the one
    // that ends the header line.
    EXPECT_EQ(Str(alice->messages).substr(alice->messages.length - 3), "\nhi");
    EXPECT_EQ(Text(w->conversation), Str(alice->messages));
    EXPECT_EQ(button->light, MessagesLight::On) << "the window is not in front: the light blinks";
    u8 title[128];
    // GetText fills the buffer and returns the length; both arguments are evaluated before the
    // string is built from them.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(title), UView::GetText(w->title, title, sizeof title)),
              "Alice @ Test Server");

    // Newlines only, and unknown users: nothing kept.
    EXPECT_FALSE(Incoming(2, "\n\n\n"));
    EXPECT_FALSE(Incoming(99, "who?"));
    EXPECT_EQ(Text(w->conversation), Str(alice->messages));

    ShowMessagesWindow(app.get());
    EXPECT_EQ(button->light, MessagesLight::Off) << "showing the window stops the light";
    // Carl writes while Alice is selected: his row comes marked, Alice's view stays as it was.
    const std::string shown = Text(w->conversation);
    EXPECT_TRUE(Incoming(3, "one"));
    EXPECT_TRUE(Incoming(3, "two"));
    ASSERT_EQ(Rows(), 2u);
    // Two messages came but the value is 1: unread is a mark, not a count.
    EXPECT_EQ(carl->unread, 1);
    EXPECT_EQ(Text(w->conversation), shown);
    // A first entry has no newline ahead of its rule, so this pair can only come from the second
    // one.
    EXPECT_NE(Str(carl->messages).find("\n_"), std::string::npos) << "the second message after a newline";
    Screenshot(w->window.platformWindow, "messages-window-unread.png");

    // Selecting Carl shows his conversation and reads it.
    UListModel::SelectOnlyRow(List(), 1);
    // The test delivers the selection command itself, with the list view as sender; handling it
    // clears the mark and switches the conversation shown.
    SViewMessage m = {};
    m.command = 301;
    m.sender = uptr(w->list);
    m.code = 3;
    HandleAppCommand(app.get(), &m);
    EXPECT_EQ(carl->unread, 0);
    EXPECT_EQ(Text(w->conversation), Str(carl->messages));

    // An ignored sender is dropped; outgoing messages to him are kept.
    alice->ignored = 1;
    const u32 before = alice->messages.length;
    EXPECT_FALSE(Incoming(2, "ignored"));
    EXPECT_EQ(alice->messages.length, before);
    // Ignoring works on the receiving side only. This entry is headed with the app's own user
    // name, set to "Bea" in SetUp, although it is stored in Alice's conversation.
    EXPECT_TRUE(AppendPrivateMessage(app.get(), server, 2, true, U("out"), 3, false));
    EXPECT_NE(Str(alice->messages).find("<Bea> "), std::string::npos);

    // Delete (302): the selected conversation goes with its row.
    m = {};
    m.command = 302;
    HandleAppCommand(app.get(), &m);
    EXPECT_EQ(Rows(), 1u);
    EXPECT_EQ(carl->messages.length, 0u);
    EXPECT_EQ(Text(w->conversation), "");

    // A null connection raises.
    EXPECT_THROW(AppendPrivateMessage(app.get(), nullptr, 2, false, U("x"), 1, false), SError);
}

TEST_F(MessagesWindowX11Test, TheSendWindowAndPasteIndented) {
    if (IsSkipped()) return;
    SSendMessageWindow* s = OpenSendMessageWindow(app.get(), alice);
    ASSERT_NE(s, nullptr);
    // An open send window is linked to its server, which is how a departing user's window can be
    // reached through the server and the user id.
    EXPECT_TRUE(UList::Contains(&server->sendWindows, s));
    EXPECT_EQ(s->userId, 2u);
    EXPECT_EQ(GetUserIconViewUser(s->userView), alice);
    // Each line gets a tab in front, and of the two newlines at the end one remains: 9 bytes in,
    // "\tone\n\ttwo\n" out.
    PasteIndented(s, U("one\ntwo\n\n"), 9);
    EXPECT_EQ(Text(s->body), "\tone\n\ttwo\n");
    Screenshot(s->window.platformWindow, "send-message-window.png");
    // The user departs: Send is disabled.
    DisableSendToUser(server, 2);
    // The window itself stays open with its target id zeroed, so it still has to be closed below.
    EXPECT_EQ(s->userId, 0u);
    EXPECT_FALSE(s->sendButton->state & kViewEnabled);
    CloseSendMessageWindow(s);
    EXPECT_EQ(server->sendWindows.head, nullptr);
    // A user without connection only beeps.
    SUserRecord* gone = Add(5, "Gone");
    gone->connection = nullptr;
    EXPECT_EQ(OpenSendMessageWindow(app.get(), gone), nullptr);
    // Put back so that TearDown disposes of the record in the state Add gave it.
    gone->connection = server;
}

TEST_F(MessagesWindowX11Test, BroadcastsOpenWindowsOrJoinTheConversation) {
    if (IsSkipped()) return;
    // Builds a broadcast record: a 16-byte head, then the text. The sender id is big-endian in the
    // first four bytes, and only its last byte is set, so ids up to 255 work.
    auto wire = [](u32 from, const std::string& text) {
        std::vector<u8> b(16, 0);
        b[3] = u8(from);
        b.insert(b.end(), text.begin(), text.end());
        return b;
    };
    SServerConn* s = reinterpret_cast<SServerConn*>(server);
    const u32 before = OpenBroadcastWindows();
    std::vector<u8> b = wire(0, "all hands");
    // The buffer holds the text too, but the length passed covers the head alone.
    ReceiveBroadcast(app.get(), s, 0, b.data(), 16);   // 16 bytes: nothing
    EXPECT_EQ(OpenBroadcastWindows(), before);
    // Sends two more than the free places: starting from 0 open windows with a limit of 20, 22
    // broadcasts arrive and the last two open nothing.
    for (u32 i = before; i < kBroadcastWindowsMax + 2; ++i) ReceiveBroadcast(app.get(), s, 0, b.data(), u32(b.size()));
    EXPECT_EQ(OpenBroadcastWindows(), kBroadcastWindowsMax) << "past 20 only a sound";
    // An ignored sender's goes nowhere; with the option a known sender's joins his conversation.
    alice->ignored = 1;
    b = wire(2, "from Alice");
    ReceiveBroadcast(app.get(), s, 0, b.data(), u32(b.size()));
    EXPECT_EQ(alice->messages.length, 0u);
    alice->ignored = 0;
    app->optionBytes[4] = 1;   // "Broadcasts Go To Messages Window"
    ReceiveBroadcast(app.get(), s, 0, b.data(), u32(b.size()));
    EXPECT_NE(Str(alice->messages).find("\nBROADCAST <Alice> "), std::string::npos) << Str(alice->messages);
    EXPECT_EQ(OpenBroadcastWindows(), kBroadcastWindowsMax);
}

TEST_F(MessagesWindowX11Test, TheMiniMonitorCountsWhatCameWhileTheProgramWasInactive) {
    if (IsSkipped()) return;
    // A null source or chat is passed on as a null pointer, while an empty string becomes a
    // pointer to an empty name; the formatter tells these apart.
    auto line = [](u32 kind, const char* source, const char* chat, const char* where) {
        SPString a = {}, c = {}, v = {};
        UString::FromCString(&a, source ? source : "", 63);
        UString::FromCString(&c, chat ? chat : "", 63);
        UString::FromCString(&v, where, 63);
        u8 out[256];
        const u32 n = FormatMiniMonitorLine(kind, source ? &a : nullptr, chat ? &c : nullptr, &v, out, sizeof out);
        return std::string(reinterpret_cast<char*>(out), n);
    };
    EXPECT_EQ(line(1, "Alice", nullptr, "Here"), "Msg from <Alice> @ Here:");
    EXPECT_EQ(line(3, nullptr, "Public Chat", "Here"), "Chat @ Here:");
    // The public chat is recognised whatever its letter case, and its name is then left out of the
    // line.
    EXPECT_EQ(line(3, "Al", "PUBLIC CHAT", "Here"), "Chat from <Al> @ Here:");
    EXPECT_EQ(line(3, "Al", "Night Owls", "Here"), "Chat from <Al> in Night Owls @ Here:");
    // The name keeps 15 characters and the place 40, each followed by an ellipsis.
    EXPECT_EQ(line(6, "A very long name indeed", nullptr, std::string(50, 's').c_str()),
              "Disconnected by <A very long nam\xE2\x80\xA6> @ " + std::string(40, 's') + "\xE2\x80\xA6:");
    EXPECT_EQ(line(5, "", nullptr, "Here"), "Warning from < @ Here:");

    // A precondition: the monitor gathers messages only while the program is inactive.
    ASSERT_FALSE(UWindow::IsApplicationActive());
    EXPECT_TRUE(Incoming(2, "  hello there \n"));
    SMiniMonitorWindow* m = MiniMonitorOf(app.get());
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(UWindow::IsVisible(m->window.platformWindow));
    // Spaces and newlines are trimmed at both ends for display.
    EXPECT_EQ(Text(m->text), "hello there");
    u8 desc[128];
    EXPECT_EQ(std::string(reinterpret_cast<char*>(desc), UView::GetText(m->desc, desc, sizeof desc)),
              "Msg from <Alice> @ Test Server:");
    EXPECT_EQ(m->messages, 1u);
    EXPECT_EQ(m->chats, 0u);
    Screenshot(m->window.platformWindow, "mini-monitor.png");
    // Its close box (320) hides and empties it.
    SViewMessage close = {};
    close.command = 320;
    HandleAppCommand(app.get(), &close);
    EXPECT_FALSE(UWindow::IsVisible(m->window.platformWindow));
    EXPECT_EQ(m->messages, 0u);
    // Without the option nothing shows.
    app->options &= ~AppOption::MiniMonitorMessages;
    // The message is still kept, hence true; only the monitor stays away. The close command above
    // hid it, so a window shown again would be noticed here.
    EXPECT_TRUE(Incoming(2, "again"));
    EXPECT_FALSE(UWindow::IsVisible(m->window.platformWindow));
}

}  // namespace
