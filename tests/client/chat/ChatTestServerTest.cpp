// Two connections of one application in the test server's public chat, without a display: each
// in a chat window of its own (real tab bars and panes under a host view), the lines going through
// the real dispatcher and the test server's chat role, the server's log checked for every request.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/chat/ChatRecords.h"
#include "client/core/ServerFixture.h"
#include "client/core/UserLists.h"
#include "ui/models/UButtonBar.h"
#include "ui/models/UEditText.h"
#include "ui/view/classes/UButtonBarView.h"
#include "ui/view/classes/UTextEditView.h"
#include "ui/view/ViewTestSupport.h"

using namespace ServerTest;

namespace {

void NoBlink(void*, STimer*) {}

// A chat window for one client. It is not added to the application's window list, so tests hand
// its address to OpenChat. The host is declared before w and outlives the views made under it.
struct FakeWindow {
    ZqwViewTest::Host host;
    SChatWindow w = {};
    FakeWindow() {
        w.root = host.view();
        const SRect bar = {0, 0, 550, 32};
        w.tabBar = UView::NewButtonBarView(host.view(), &bar, kViewOptVisible);
        // 9 is the length of "Chat List" and must match the characters given.
        SPString list = {9, {'C', 'h', 'a', 't', ' ', 'L', 'i', 's', 't'}};
        UButtonBar::AddItem(UButtonBarView::ButtonBarOf(w.tabBar), 0xFFFFFFFF, kChatListTab, &list, 88, 1);
        w.blinkTimer = UTimer::New(&NoBlink, nullptr);
    }
    ~FakeWindow() {
        // This disposes every chat, not only those of this window. With two windows in a test, the
        // one declared last is destroyed first and takes the chats of both, while the other
        // window's views still exist.
        DisposeAllChats();   // the chats' panes live in this window
        UTimer::Dispose(&w.blinkTimer);
        UView::DisposeView(&w.tabBar);
    }
};

std::string TextOf(SView* v) {
    u32 length = 0, capacity = 0;
    const u8* p = UEditText::GetTextPtr(UTextEditView::EditOf(v), &length, &capacity);
    return std::string(reinterpret_cast<const char*>(p), length);
}

class ChatServer : public Records {
protected:
    void TearDown() override {
        Records::TearDown();
        DisposeAllChats();
    }
    // Connects and waits until the server has sent type 101 to connection n and the client has a
    // server record for it. n has to follow the order of connecting: 1 for the first call, 2 for
    // the second.
    SServerConn* LoggedIn(TestServerProcess& server, int n) {
        SConnRecord* r = Connect(server.Address());
        // Only the id is kept, and the record is looked up again on each use, so nothing depends
        // on r while the loop runs.
        const u32 id = r->id;
        const std::string list = "MSG " + std::to_string(n) + " > type=101";
        // An ASSERT cannot be used in a function that returns a value, so callers must check the
        // result for null.
        EXPECT_TRUE(Until(server, [&] { return server.Has(list) && Server(FindConnection(app.get(), id)); }));
        loop::RunFor(30);
        return Server(FindConnection(app.get(), id));
    }
    // Replaces whatever the entry field holds and sends nothing.
    void Type(SChatRecord* chat, const std::string& text) {
        UEditText::SetText(UTextEditView::EditOf(chat->entryView), reinterpret_cast<const u8*>(text.data()),
                           u32(text.size()));
    }
};

TEST_F(ChatServer, TestServerTwoClientsTalkInThePublicChat) {
    TestServerProcess server;
    // Puts user 300 into the public chat in advance; the test later has the server speak as that
    // user.
    ASSERT_TRUE(server.Command("chat member 1 300"));
    SServerConn* a = LoggedIn(server, 1);
    SServerConn* b = LoggedIn(server, 2);
    ASSERT_TRUE(a && b);
    FakeWindow wa, wb;
    // The last argument is true here, and a join request reaches the server, as the "DATA 1 <"
    // line checks. In the server's log "<" marks what a client sent and ">" what the server sent.
    SChatRecord* ca = OpenChat(app.get(), a, 1, 0, nullptr, &wa.w, true);
    ASSERT_TRUE(Until(server, [&] { return server.Has("MSG 1 > type=203", {"reply=1"}); }));
    EXPECT_TRUE(server.Has("DATA 1 < chat=1 word=0"));
    SChatRecord* cb = OpenChat(app.get(), b, 1, 0, nullptr, &wb.w, true);
    ASSERT_TRUE(Until(server, [&] { return server.Has("MSG 1 > type=205"); }));
    EXPECT_TRUE(server.Has("DATA 1 > chat=1 user=2 value=0"));
    // The server's log only shows that the message went out. The client still needs a moment to
    // take it in and write the join line.
    loop::RunFor(50);
    EXPECT_EQ(TextOf(ca->textView).find(" +++ "), 0u) << TextOf(ca->textView);

    // A line goes out byte for byte, and comes back to both.
    Type(ca, "hello");
    SendChatText(app.get(), &wa.w, false);
    EXPECT_EQ(TextOf(ca->entryView), "");
    ASSERT_TRUE(Until(server, [&] { return TextOf(cb->textView).find("> hello") != std::string::npos; }));
    EXPECT_TRUE(server.Has("DATA 1 < chat=1 flags=0 text=\"hello\""));
    EXPECT_NE(TextOf(ca->textView).find("> hello"), std::string::npos);

    Type(ca, "/me'll go");
    // The argument is false, yet the line goes out with flags=1: "/me" itself makes it an emote,
    // and the rest of the text is sent without it.
    SendChatText(app.get(), &wa.w, false);
    ASSERT_TRUE(Until(server, [&] { return TextOf(cb->textView).find("'ll go") != std::string::npos; }));
    EXPECT_TRUE(server.Has("DATA 1 < chat=1 flags=1 text=\"'ll go\""));
    EXPECT_NE(TextOf(cb->textView).find(" *** "), std::string::npos);

    Type(ca, "/zz");
    SendChatText(app.get(), &wa.w, false);
    // A short unknown command is not sent. The entry field shows the notice in its place.
    EXPECT_EQ(TextOf(ca->entryView), "Unknown Command");
    Type(ca, "/not-a-command-x");   // 16 bytes: text
    // Passing true sends the line with flags=1, without any "/me".
    SendChatText(app.get(), &wa.w, true);
    ASSERT_TRUE(Until(server, [&] { return server.Has("DATA 1 < chat=1 flags=1 text=\"/not-a-command-x\""); }));
    // Checked only now, after a later line from the same client has reached the server. Had "/zz"
    // been sent, it would already be in the log.
    EXPECT_FALSE(server.Has("DATA 1 < chat=1 flags=0 text=\"/zz\""));
    EXPECT_FALSE(server.Has("DATA 1 < chat=1 flags=1 text=\"/zz\""));

    // Scrambled: the text ends with the mark; a client with the key reads it, one without sees a blank.
    app->chatKey = 7;
    Type(ca, "hello cat");
    SendChatText(app.get(), &wa.w, false);
    ASSERT_TRUE(Until(server, [&] { return TextOf(cb->textView).find("hello cat") != std::string::npos; }));
    EXPECT_TRUE(server.Has("DATA 1 < chat=1 flags=0 text=\"howdy dog\xc2\xa0\""));
    // The lead byte 0x10 and a blank show that the line was unscrambled on arrival.
    EXPECT_NE(TextOf(cb->textView).find("> \x10 hello cat"), std::string::npos);
    app->chatKey = 0;
    // With the key back at 0, the server sends the scrambled bytes itself, percent-encoded. The
    // words stay swapped and the mark appears as a blank.
    ASSERT_TRUE(server.Command("chat say 1 300 howdy%20dog%C2%A0"));
    ASSERT_TRUE(Until(server, [&] { return TextOf(cb->textView).find("> howdy dog ") != std::string::npos; }));

    // The topic reaches both; an invitation reaches B.
    SendChatTopic(a->head.transport, 1, reinterpret_cast<const u8*>("Tea"), 3);
    const bool topic = Until(server, [&] { return TextOf(cb->textView).find("set the topic to \"Tea\" >>") != std::string::npos; });
    // If the topic never arrives, the server's log is printed before the assertion below ends the
    // test.
    if (!topic) for (const std::string& l : server.Find("")) std::fprintf(stderr, "%s\n", l.c_str());
    ASSERT_TRUE(topic);
    const u32 invitee = 2;
    SendChatInviteRequest(a->head.transport, 1, &invitee, 1, reinterpret_cast<const u8*>("come"), 4);
    ASSERT_TRUE(Until(server, [&] { return server.Has("MSG 2 > type=212"); }));

    // B leaves: A hears of it.
    LeaveCurrentChat(app.get(), &wb.w);
    // Connection 1 belongs to A, so this shows that A was told of B's departure.
    ASSERT_TRUE(Until(server, [&] { return server.Has("MSG 1 > type=206"); }));
    EXPECT_TRUE(server.Has("DATA 2 < chat=1"));
    // Asked last, so that it covers everything both clients sent in this test.
    EXPECT_TRUE(server.Bad().empty());
}

TEST_F(ChatServer, TestServerFaultsAreReportedOrIgnored) {
    TestServerProcess server;
    SServerConn* a = LoggedIn(server, 1);
    ASSERT_NE(a, nullptr);
    FakeWindow wa;
    SChatRecord* ca = OpenChat(app.get(), a, 1, 0, nullptr, &wa.w, true);
    ASSERT_TRUE(Until(server, [&] { return server.Has("MSG 1 > type=203"); }));
    // Lets the client handle the window info first, so that the text kept in before is the settled
    // log.
    loop::RunFor(50);
    const std::string before = TextOf(ca->textView);
    // The order matters: the first two faults are the ones reported, and they are checked below by
    // position. The other four must pass without a report.
    for (const char* fault : {"short203", "past203", "short208", "nonmember206", "unknown", "unasked216"})
        ASSERT_TRUE(server.Command(std::string("chat fault 1 ") + fault));
    ASSERT_TRUE(Until([&] { return gReports.size() >= 2; }));
    EXPECT_EQ(gReports[0].code, 0x40074u);
    EXPECT_EQ(gReports[0].type, 203u);
    EXPECT_EQ(gReports[1].code, 0x1000au);
    // Gives a late third report time to arrive before the count is checked for exactly 2.
    loop::RunFor(100);
    EXPECT_EQ(gReports.size(), 2u);
    EXPECT_EQ(TextOf(ca->textView), before);
    EXPECT_EQ(FindChatRecord(a, 998), nullptr);   // an unasked 216 opens nothing
    // The chat list and the public chat: none of the faults added or removed a tab.
    EXPECT_EQ(UButtonBar::GetItemCount(UButtonBarView::ButtonBarOf(wa.w.tabBar)), 2u);
    // The bad messages must not cost the client its connection.
    EXPECT_NE(FindConnection(app.get(), a->head.id), nullptr);
}

}  // namespace
