// The chat records and the handlers of the server's chat messages, without a display: a server
// record made by hand with three users, a chat window whose tab bar and panes are real views under
// a host, and the handlers fed the records a server writes. The log, the member rows, the tab's
// data and the topic label are read back as a user would see them.
#include "client/chat/ChatRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ChatWire.h"
#include "client/chat/ChatWindow.h"
#include "ErrorCode.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "client/core/UserLists.h"
#include "client/core/Users.h"
#include "core/UMemory.h"
#include "platform/UTimer.h"
#include "support/ClientTestEnvironment.h"
#include "ui/models/UButtonBar.h"
#include "ui/models/UEditText.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/classes/ULabelView.h"
#include "ui/view/classes/UScrollerView.h"
#include "ui/view/classes/UButtonBarView.h"
#include "ui/view/classes/UTextEditView.h"
#include "ui/view/ViewTestSupport.h"

using namespace ChatWire;

namespace {

// The fake clock, in microseconds. Advance moves it and nothing sets it back, so tests run in one
// process start at the time the test before them left. Tests may rely on differences between
// times, not on an absolute one. The ULL factors keep the product in 64 bits.
u64 gMicros = 4000000000ULL * 1000000ULL;
u64 Clock() { return gMicros; }
void NoBlink(void*, STimer*) {}

// Makes a length-prefixed string. The length is cast to one byte, so the text passed in must stay
// below 256 bytes. Clearing p first leaves the bytes past the text zero.
SPString P(const std::string& s) {
    SPString p = {};
    p.len = u8(s.size());
    std::memcpy(p.text, s.data(), s.size());
    return p;
}

// Holds one server connection with its users and one chat window, built anew for each test. Open
// makes chats, Feed hands raw records to a handler, and Log, Entry, Members and TabData read back
// what changed.
class ChatRecords : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is replaced before any record or timer is made, and TearDown gives it up last.
        UTimer::SetClockSource(&Clock);
        app = std::make_unique<SClientApp>();
        app->chatPaneSizes[0] = app->chatPaneSizes[1] = 0xFFFF;
        // The record is cleared raw memory cast to its type, with no constructor run, so TearDown
        // gives it back with UMemory::Free and not with delete.
        server = static_cast<SServerConn*>(UMemory::AllocClear(kConnectionRecordSize));
        server->head.kind = ConnectionKind::Server;
        server->head.id = 5;
        server->serverName = P("Test Server");
        const char* names[] = {"Ann", "Bob", "Cy"};
        // Ids start at 1: Ann is 1, Bob 2 and Cy 3. Tests use ids such as 42, 77 and 99 for users
        // the server does not have.
        for (u32 i = 0; i < 3; ++i) {
            SUserRecord* u = NewUserRecord();
            u->userId = i + 1;
            u->name = P(names[i]);
            u->connection = &server->head;
            AddServerUser(&server->users, u);
        }
        // The window is a plain member that nothing else initialises, so it must be cleared before
        // its fields are set.
        std::memset(&window, 0, sizeof window);
        window.root = host.view();
        const SRect bar = {0, 0, 550, 32};
        window.tabBar = UView::NewButtonBarView(host.view(), &bar, kViewOptVisible);
        const SPString list = P("Chat List");
        // This tab is part of every tab count below: with one chat open the bar has 2 items, with
        // two it has 3.
        UButtonBar::AddItem(Bar(), 0xFFFFFFFF, kChatListTab, &list, ChatTabData::ChatList, 1);
        UButtonBar::SelectItem(Bar(), kChatListTab);
        // The callback does nothing. Tests look at whether the timer is active, or call
        // HandleChatBlinkTimer themselves.
        window.blinkTimer = UTimer::New(&NoBlink, nullptr);
        const SRect listRect = {4, 36, 546, 326};
        window.chatList = UView::NewLabel(host.view(), &listRect, kViewOptVisible, nullptr, 0);
        window.app = app.get();
        // The list is told where a window keeps its link, which has to happen before Append uses
        // it. Open passes no window to OpenChat, so this one must be reachable through the
        // application.
        app->chatWindows.linkOffset = u32(offsetof(SChatWindow, next));
        UList::Append(&app->chatWindows, &window);
    }
    // The order matters. Chats go first, while the server record, the tab bar and the host view
    // they are attached to still exist. The users go before the connection record that holds their
    // list.
    void TearDown() override {
        DisposeAllChats();
        DisposeServerUsers(&server->users);
        UMemory::Free(&server);
        UTimer::Dispose(&window.blinkTimer);
        UView::DisposeView(&window.tabBar);
        UView::DisposeView(&window.chatList);
        UTimer::SetClockSource(nullptr);
    }
    SButtonBar* Bar() { return UButtonBarView::ButtonBarOf(window.tabBar); }
    // Opens a chat without naming a window. A null name is passed on as null and not as an empty
    // string, because the tab title differs for it; n is built from "" only because a std::string
    // cannot be made from null.
    SChatRecord* Open(u32 chatId = 1, const char* name = nullptr) {
        const SPString n = P(name ? name : "");
        return OpenChat(app.get(), server, chatId, 0, name ? &n : nullptr, nullptr, false);
    }
    // Calls the handler directly, with no dispatcher between. The length is the size of the
    // vector, so dropping bytes from the vector is enough to make a short record.
    void Feed(void (*handler)(SClientApp*, SServerConn*, u32, const u8*, u32), const Bytes& b) {
        handler(app.get(), server, 0, b.data(), u32(b.size()));
    }
    // Copies the log by its length, without relying on a terminating zero. Each call gives an
    // independent copy, so a test can keep one and compare it with a later one.
    static std::string Log(SChatRecord* chat) {
        u32 length = 0, capacity = 0;
        const u8* p = UEditText::GetTextPtr(UTextEditView::EditOf(chat->textView), &length, &capacity);
        return std::string(reinterpret_cast<const char*>(p), length);
    }
    static std::string Entry(SChatRecord* chat) {
        u32 length = 0, capacity = 0;
        const u8* p = UEditText::GetTextPtr(UTextEditView::EditOf(chat->entryView), &length, &capacity);
        return std::string(reinterpret_cast<const char*>(p), length);
    }
    // Walks the rows until GetUserAtRow returns null. The names come in row order, so comparing
    // the vector checks the order as well as the membership.
    static std::vector<std::string> Members(SChatRecord* chat) {
        std::vector<std::string> names;
        for (u32 row = 0; SUserRecord* u = GetUserAtRow(chat->userList, row); ++row)
            names.emplace_back(reinterpret_cast<const char*>(u->name.text), u->name.len);
        return names;
    }
    // Reads the value stored with the chat's tab, which tells read, unread and blinked apart. The
    // item's state is fetched too, but dropped.
    u32 TabData(SChatRecord* chat) {
        u32 state = 0;
        return UButtonBar::GetItemData(Bar(), chat->tabId, &state);
    }
    // Takes milliseconds and adds microseconds. It only moves the clock and runs no timer.
    void Advance(u64 ms) { gMicros += ms * 1000; }

    // Declared first, so it is destroyed last, after the application.
    ZqwViewTest::Host host;
    std::unique_ptr<SClientApp> app;
    SServerConn* server = nullptr;
    SChatWindow window;
};

// Opening is keyed by server and chat id: a second call for the same pair must return the same
// record, add no tab and select the existing one.
TEST_F(ChatRecords, OpeningMakesOneTabAndAnOpenChatOnlyComesForward) {
    SChatRecord* chat = Open();
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(UButtonBar::GetItemCount(Bar()), 2u);
    EXPECT_EQ(UButtonBar::GetCurrentId(Bar()), chat->tabId);
    u8 title[256];
    const u32 n = UButtonBar::GetItemTitle(Bar(), chat->tabId, title, sizeof title);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(title), n), "Test Server");
    // Moving to the list first gives the second Open something to do. Without it the check of the
    // current tab would pass even if Open selected nothing.
    UButtonBar::SelectItem(Bar(), kChatListTab);
    EXPECT_EQ(Open(), chat);
    EXPECT_EQ(UButtonBar::GetItemCount(Bar()), 2u);
    EXPECT_EQ(UButtonBar::GetCurrentId(Bar()), chat->tabId);
    EXPECT_EQ(FindChatByTab(chat->tabId), chat);
    // A null server and a chat id of 0 are both refused with the same code.
    EXPECT_EQ(ErrorCodeOf([&] { OpenChat(app.get(), nullptr, 1, 0, nullptr, nullptr, false); }), 0x10002u);
    EXPECT_EQ(ErrorCodeOf([&] { OpenChat(app.get(), server, 0, 0, nullptr, nullptr, false); }), 0x10002u);
}

TEST_F(ChatRecords, TabTitles) {
    struct Case {
        u32 id;
        const char* name;
        const char* title;
    };
    // Chat 1 takes the server's name whatever its own name is. For the others a trailing " Chat"
    // is dropped, a null name becomes "Chat", and "Private 07" shrinks to "Prv07". "Private Party"
    // stays whole, since no number follows the word.
    const Case cases[] = {
        {1, "Anything", "Test Server"},
        {2, "Games Chat", "Games @ Test Server"},
        {3, nullptr, "Chat @ Test Server"},
        {4, "Private 07", "Prv07 @ Test Server"},
        {5, "Private Party", "Private Party @ Test Server"},
    };
    const SPString serverName = P("Test Server");
    for (const Case& c : cases) {
        const SPString name = P(c.name ? c.name : "");
        SPString out;
        MakeChatTabTitle(c.id, c.name ? &name : nullptr, &serverName, &out);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out.text), out.len), c.title);
    }
}

TEST_F(ChatRecords, WindowInfoListsTheMembersAndTheTopic) {
    SChatRecord* chat = Open();
    Info i;
    i.members = {1, 2, 3, 99};   // 99 is no user of the server
    // The line break inside the topic must vanish, so the label reads "Teatime" on one line.
    i.topic = "Tea\r\ntime";
    i.setter = "Ann";
    i.topicTime = 3900000000000ULL;
    Feed(&HandleChatWindowInfo, WindowInfo(i));
    EXPECT_EQ(Members(chat), (std::vector<std::string>{"Ann", "Bob", "Cy"}));
    u8 label[600];
    const u32 n = UView::GetText(chat->topicLabel, label, sizeof label);
    const std::string text(reinterpret_cast<char*>(label), n);
    // Only the start and the last byte are compared, because the text between them is a formatted
    // time.
    EXPECT_EQ(text.rfind("Teatime  <Ann ", 0), 0u) << text;
    EXPECT_EQ(text.back(), '>');
    // The fixed parts are "Teatime  <Ann " with 14 bytes and ">" with 1. What is left after taking
    // off 15 is the time.
    EXPECT_EQ(chat->topicTimeLength, text.size() - 15);
    // A short one changes nothing.
    Bytes b = WindowInfo(i);
    // Cut to 35 bytes, the record is refused with a code of its own.
    EXPECT_EQ(ErrorCodeOf([&] { Feed(&HandleChatWindowInfo, Bytes(b.begin(), b.begin() + 35)); }), 0x40074u);
    b.back() = 0;
    // Here the record keeps its full size and only its contents are altered, so it passes the
    // length check and is refused later, with a different code.
    b[33] = 200;
    EXPECT_EQ(ErrorCodeOf([&] { Feed(&HandleChatWindowInfo, b); }), 0x1000au);
    // Both bad records were refused before the member list was touched: the three rows of the good
    // one are still there.
    EXPECT_EQ(Members(chat).size(), 3u);
}

TEST_F(ChatRecords, JoinsAndDepartures) {
    SChatRecord* chat = Open();
    Info i;
    i.members = {1};
    Feed(&HandleChatWindowInfo, WindowInfo(i));
    // The chat's tab must not be the current one, because a line in the current tab does not mark
    // it unread.
    UButtonBar::SelectItem(Bar(), kChatListTab);
    Feed(&HandleChatUserJoined, MemberEvent(1, 2, 1));   // quiet: a row, no line
    EXPECT_EQ(Log(chat), "");
    Feed(&HandleChatUserJoined, MemberEvent(1, 3, 0));
    // The line ends in a time, so only its start is compared. It is the first line of the log and
    // therefore has no newline before it.
    EXPECT_EQ(Log(chat).rfind(" +++ Cy has joined the chat, ", 0), 0u) << Log(chat);
    EXPECT_EQ(TabData(chat), ChatTabData::Unread);
    Feed(&HandleChatUserJoined, MemberEvent(1, 1, 1));   // listed already: still one row
    EXPECT_EQ(Members(chat), (std::vector<std::string>{"Ann", "Bob", "Cy"}));
    // Neither this feed nor the next is wrapped in ErrorCodeOf: both are expected to return
    // without raising an error.
    Feed(&HandleChatUserJoined, MemberEvent(9, 1, 0));   // unknown chat
    Feed(&HandleChatUserJoined, Bytes(11, 0));           // short

    const std::string before = Log(chat);
    // A departure is reported only for someone who has a row, so user 77 leaves the log as it was.
    Feed(&HandleChatUserDeparted, MemberEvent(1, 77, 0));   // not a member: nothing
    EXPECT_EQ(Log(chat), before);
    Feed(&HandleChatUserDeparted, MemberEvent(1, 2, 9));    // reason 9: silently
    EXPECT_EQ(Log(chat), before);
    EXPECT_EQ(Members(chat), (std::vector<std::string>{"Ann", "Cy"}));
    Feed(&HandleChatUserDeparted, MemberEvent(1, 3, 0));
    // The log is no longer empty, so this line starts with a newline, unlike the first join line.
    EXPECT_NE(Log(chat).find("\n --- Cy has exited the chat, "), std::string::npos);
    EXPECT_EQ(Members(chat), (std::vector<std::string>{"Ann"}));

    chat->flags = kChatFlagInterview;   // no join lines there
    const std::string quiet = Log(chat);
    // Bob left above, so this is a real join and not a repeat for a member already listed. The
    // missing line is therefore due to the flag.
    Feed(&HandleChatUserJoined, MemberEvent(1, 2, 0));
    EXPECT_EQ(Log(chat), quiet);
}

TEST_F(ChatRecords, LinesEmotesIgnoredSendersAndGaps) {
    SChatRecord* chat = Open();
    Info i;
    i.members = {1, 2};
    Feed(&HandleChatWindowInfo, WindowInfo(i));
    Feed(&ReceiveChatText, Line(1, 1, 0, "hello"));
    EXPECT_EQ(Log(chat), " <Ann> hello");
    // An emote whose text begins with an apostrophe is joined straight to the name, giving "Bob'll
    // go". Other text gets a blank first, giving "Bob waves".
    Feed(&ReceiveChatText, Line(1, 2, 1, "'ll go"));
    Feed(&ReceiveChatText, Line(1, 2, 1, "waves"));
    // The server has no user 42. The line is still shown, under "<unknown>".
    Feed(&ReceiveChatText, Line(1, 42, 0, "who?"));
    EXPECT_EQ(Log(chat), " <Ann> hello\n *** Bob'll go\n *** Bob waves\n <unknown> who?");

    FindServerUser(&server->users, 2)->ignored = 1;
    // A line from an ignored sender must not move this time. If it did, the next visible line
    // would seem to follow at once and its gap line would be lost.
    const STime last = chat->lastLineTime;
    Advance(700000);
    Feed(&ReceiveChatText, Line(1, 2, 0, "psst"));
    EXPECT_EQ(Log(chat).find("psst"), std::string::npos);
    EXPECT_EQ(chat->lastLineTime, last);

    const std::string before = Log(chat);
    Feed(&ReceiveChatText, Line(1, 1, 0, "back"));   // 700 s after the last line: a gap line
    const std::string added = Log(chat).substr(before.size());
    EXPECT_EQ(added.rfind("\n     ", 0), 0u) << added;
    EXPECT_NE(added.find(" ... "), std::string::npos);
    // "\n <Ann> back" has 12 bytes: newline, blank, five for "<Ann>", blank, four for "back". It
    // must be the end of what was added, after the gap line.
    EXPECT_EQ(added.substr(added.size() - 12), "\n <Ann> back");
    Advance(600000);   // exactly ten minutes: no gap
    const std::string then = Log(chat);
    Feed(&ReceiveChatText, Line(1, 1, 0, "again"));
    EXPECT_EQ(Log(chat).substr(then.size()), "\n <Ann> again");
    // One millisecond more than the case above, which pins the limit: a gap line needs strictly
    // more than 600000 ms.
    Advance(600001);
    const std::string later = Log(chat);
    Feed(&ReceiveChatText, Line(1, 1, 0, "x"));
    const std::string gap = Log(chat).substr(later.size());
    // The same weekday: the second time is written without it ("Tue, " is 5 bytes).
    const size_t dots = gap.find(" ... ");
    ASSERT_NE(dots, std::string::npos);
    // The gap line opens with a newline and five blanks, so the weekday starts at byte 6, and the
    // blank that ends "Tue, " is at byte 10.
    EXPECT_EQ(gap.substr(6, 5).back(), ' ');
    // The message is just "x", so a comma found after the dots could only belong to a second
    // weekday.
    EXPECT_EQ(gap.find(',', dots), std::string::npos) << gap;

    Feed(&ReceiveChatText, Line(1, 1, 0, ""));   // 12 bytes: ignored
    std::string text;
    // Joins the numbers 1 to 150 with newlines between them and none at the end, which makes 150
    // lines in one message.
    for (int n = 1; n <= 150; ++n) text += (n > 1 ? "\n" : "") + std::to_string(n);
    const std::string upTo = Log(chat);
    Feed(&ReceiveChatText, Line(1, 1, 0, text));
    const std::string quoted = Log(chat).substr(upTo.size());
    size_t lines = 0;
    // Every line kept from the message gets its own name prefix, so counting prefixes counts
    // lines. The log already has text, so the first one has a leading newline too. Stepping at by
    // one keeps find from returning the same match again.
    for (size_t at = 0; (at = quoted.find("\n <Ann> ", at)) != std::string::npos; ++at) ++lines;
    // Of the 150 lines sent, 100 are written and the rest are dropped.
    EXPECT_EQ(lines, 100u);
}

// The hook is a plain function pointer and cannot carry captures, so what it sees goes into a
// global, which the test clears first.
std::vector<std::string> gMonitored;
void RecordMonitor(SClientApp*, u32 kind, const SPString* source, const SPString* chat, const SPString* server,
                   const u8* text, u32 length) {
    gMonitored.push_back(std::to_string(kind) + " " + std::string(reinterpret_cast<const char*>(source->text), source->len) +
                         " " + std::string(reinterpret_cast<const char*>(chat->text), chat->len) + " " +
                         std::string(reinterpret_cast<const char*>(server->text), server->len) + " " +
                         std::string(reinterpret_cast<const char*>(text), length));
}

TEST_F(ChatRecords, LinesReachTheMiniMonitorWhileAlertsAreOn) {
    gMonitored.clear();
    // The hooks are shared by the whole process, so the test puts the saved ones back before it
    // checks its results. An ASSERT between the two would return early and leave the test's hook
    // installed.
    SChatWindowHooks saved = ChatWindowHooks();
    ChatWindowHooks().MiniMonitorEvent = &RecordMonitor;
    SChatRecord* chat = Open(1, "Public Chat");
    Info i;
    i.members = {1};
    Feed(&HandleChatWindowInfo, WindowInfo(i));
    Feed(&ReceiveChatText, Line(1, 1, 0, "hi"));
    // With alerts off the next line must not reach the hook. They are on without being set here,
    // since "hi" gets through in a chat just opened.
    chat->alerts = 0;
    Feed(&ReceiveChatText, Line(1, 1, 0, "quiet"));
    ChatWindowHooks() = saved;
    // The string is built from kind, sender, chat name, server name and text. One entry means
    // "quiet" was held back.
    EXPECT_EQ(gMonitored, (std::vector<std::string>{"3 Ann Public Chat Test Server hi"}));
}

TEST_F(ChatRecords, AnotherDaysGapWritesBothWeekdays) {
    SChatRecord* chat = Open();
    // Twenty-six hours is more than a day, so the weekday changes whatever the time was at the
    // start. No line came before, yet a gap line is expected ahead of the first one.
    Advance(26ull * 3600 * 1000);
    Feed(&ReceiveChatText, Line(1, 1, 0, "x"));
    const std::string log = Log(chat);
    const size_t dots = log.find(" ... ");
    ASSERT_NE(dots, std::string::npos);
    // " ... " takes 5 bytes and the weekday 3 letters, which puts the comma at dots + 8.
    EXPECT_EQ(log[dots + 8], ',') << log;   // "Wed, ..." after the dots
}

TEST_F(ChatRecords, UnreadTabsAndTheFocusedLog) {
    SChatRecord* chat = Open();
    Feed(&ReceiveChatText, Line(1, 1, 0, "seen"));
    EXPECT_EQ(TabData(chat), ChatTabData::Read);   // the current tab is not marked
    // The timer runs only when there is something to blink, so a line in the current tab must not
    // start it.
    EXPECT_FALSE(UTimer::IsActive(window.blinkTimer));
    UButtonBar::SelectItem(Bar(), kChatListTab);
    Feed(&ReceiveChatText, Line(1, 1, 0, "unseen"));
    EXPECT_EQ(TabData(chat), ChatTabData::Unread);
    EXPECT_TRUE(UTimer::IsActive(window.blinkTimer));
}

// Adapts the button bar's callback to the chat handler: the context is the window given when the
// callback was registered, and the last argument is not needed.
void TabChanged(void* context, u32 oldId, u32 newId, u8) {
    HandleChatTabChanged(static_cast<SChatWindow*>(context), oldId, newId);
}

TEST_F(ChatRecords, UnreadTabsBlinkAndAreReadWhenShown) {
    // Registered before the chat is opened, so that the selection made by Open also goes through
    // HandleChatTabChanged, which shows the panes and hides the chat list.
    UButtonBar::SetCurrentChangedCallback(Bar(), &TabChanged, &window);
    SChatRecord* chat = Open();
    EXPECT_TRUE(chat->panes->state & kViewVisible);
    EXPECT_FALSE(window.chatList->state & kViewVisible);
    UButtonBar::SelectItem(Bar(), kChatListTab);
    EXPECT_FALSE(chat->panes->state & kViewVisible);
    Feed(&ReceiveChatText, Line(1, 1, 0, "unseen"));
    EXPECT_EQ(TabData(chat), ChatTabData::Unread);
    HandleChatBlinkTimer(&window);   // 500 ms later
    EXPECT_EQ(TabData(chat), ChatTabData::Blinked);
    // Showing the tab makes it read even from the blinked half of the cycle, not only from Unread.
    UButtonBar::SelectItem(Bar(), chat->tabId);
    EXPECT_EQ(TabData(chat), ChatTabData::Read);
    EXPECT_TRUE(chat->panes->state & kViewVisible);
}

TEST_F(ChatRecords, AFocusedLogStaysWhereItIs) {
    SChatRecord* chat = Open();
    SScrollPane* pane = UScrollerView::PaneOf(chat->textView);
    const std::string line = "\nline";
    // Focus is faked by setting the state bit. While it is set, 200 added lines must leave the
    // scroll position at 0, so a reader is not pulled away from the text.
    chat->textView->state |= kViewFocused;
    for (int i = 0; i < 200; ++i) AddChatLogLine(chat, reinterpret_cast<const u8*>(line.data()), u32(line.size()));
    u32 x = 0, y = 0;
    UScrollPane::GetScrollPos(pane, &x, &y);
    EXPECT_EQ(y, 0u);
    // The complement is computed as an int, so it is cast back to 16 bits. The next line added
    // must scroll the log again.
    chat->textView->state &= u16(~kViewFocused);
    AddChatLogLine(chat, reinterpret_cast<const u8*>(line.data()), u32(line.size()));
    UScrollPane::GetScrollPos(pane, &x, &y);
    EXPECT_GT(y, 0u);
}

TEST_F(ChatRecords, TopicChanges) {
    SChatRecord* chat = Open();
    Info i;
    i.members = {1, 2};
    Feed(&HandleChatWindowInfo, WindowInfo(i));
    // User 2 is Bob, while the record names the setter "Bobby". The log line uses the name from
    // the server's user list and the label uses the one in the record, so the two names tell the
    // sources apart.
    Feed(&HandleChatTopicChanged, Topic(3900000000000ULL, 1, 2, "New\ntopic", "Bobby"));
    EXPECT_EQ(Log(chat), " << Bob set the topic to \"Newtopic\" >>");
    u8 label[600];
    const std::string text(reinterpret_cast<char*>(label), UView::GetText(chat->topicLabel, label, sizeof label));
    EXPECT_EQ(text.rfind("Newtopic  <Bobby ", 0), 0u) << text;
    Bytes shortOne = Topic(1, 1, 2, "abc", "d");
    // One byte short, the record is dropped without an error, and the log keeps its single topic
    // line.
    shortOne.pop_back();
    Feed(&HandleChatTopicChanged, shortOne);
    EXPECT_EQ(Log(chat), " << Bob set the topic to \"Newtopic\" >>");
}

TEST_F(ChatRecords, DeletedAndDisconnectedChatsKeepTheirTabsAndLogs) {
    SChatRecord* pub = Open();
    SChatRecord* games = Open(2, "Games Chat");
    // Chat 2 is deleted by user 1, which is where the name Ann in the log line comes from.
    Feed(&HandleChatDeleted, Deleted(2, 1));
    EXPECT_EQ(Log(games).rfind("\n <<<  Oh no! This chat has been DELETED by Ann, ", 0), 0u) << Log(games);
    EXPECT_EQ(Log(games).substr(Log(games).size() - 5), "  >>>");
    EXPECT_EQ(games->connection, nullptr);
    // Once detached, the chat can no longer be found through the server, only through its tab.
    EXPECT_EQ(FindChatRecord(server, 2), nullptr);
    EXPECT_EQ(FindChatByTab(games->tabId), games);
    EXPECT_EQ(Entry(games), "(deleted)");
    EXPECT_FALSE(UEditText::IsEditable(UTextEditView::EditOf(games->entryView)));

    // With false the chats lose their connection but keep tab and log. With true, as in the next
    // test, they are disposed.
    DetachChatsFromServer(app.get(), server, false);
    EXPECT_EQ(pub->connection, nullptr);
    EXPECT_EQ(Entry(pub), "(disconnected)");
    EXPECT_EQ(UButtonBar::GetItemCount(Bar()), 3u);
    // Leaving a disconnected chat sends nothing and only disposes it.
    UButtonBar::SelectItem(Bar(), pub->tabId);
    LeaveCurrentChat(app.get(), &window);
    EXPECT_EQ(UButtonBar::GetItemCount(Bar()), 2u);
    EXPECT_EQ(FindChatByTab(games->tabId), games);
}

TEST_F(ChatRecords, DeletingTheChatsTakesAwayTheirTabs) {
    Open();
    Open(2, "Games Chat");
    DetachChatsFromServer(app.get(), server, true);
    EXPECT_EQ(UButtonBar::GetItemCount(Bar()), 1u);
    // When the current chat's tab goes away, the selection must fall back to the chat list.
    EXPECT_EQ(UButtonBar::GetCurrentId(Bar()), kChatListTab);
    EXPECT_EQ(server->chats.head, nullptr);
}

TEST_F(ChatRecords, TheLogIsTrimmedByWholeLines) {
    SChatRecord* chat = Open();
    const std::string line = "\n" + std::string(1023, 'x');
    // Each line is 1024 bytes with its newline, and two lines more than fit the limit are added,
    // so the log is sure to pass it and be trimmed.
    for (u32 n = 0; n < (kChatLogLimit / 1024) + 2; ++n)
        AddChatLogLine(chat, reinterpret_cast<const u8*>(line.data()), u32(line.size()));
    const std::string log = Log(chat);
    // The cut falls on a line boundary, so the size may miss kChatLogKeep by up to one line of
    // 1024 bytes either way.
    EXPECT_LE(log.size(), kChatLogKeep + 1024);
    EXPECT_GE(log.size(), kChatLogKeep - 1024);
    EXPECT_EQ(log.substr(0, 1023), std::string(1023, 'x'));   // begins with a whole line
}

struct SSeenInvitation {
    u32 chatId, joinWord, inviterId;
    std::string text;
};
std::vector<SSeenInvitation> gInvitations;
// Reads the inviter at once, so an invitation from an unknown user has to be dropped before the
// hook is called.
bool RecordInvitation(SClientApp*, SServerConn*, const SChatInvitationRecord* e, SUserRecord* inviter, const u8* text,
                      u32 length) {
    gInvitations.push_back({e->chatId, e->joinWord, inviter->userId, std::string(reinterpret_cast<const char*>(text), length)});
    return true;
}

TEST_F(ChatRecords, InvitationsFromKnownUsersOnly) {
    gInvitations.clear();
    SChatWindowHooks saved = ChatWindowHooks();
    ChatWindowHooks().OpenInvitation = &RecordInvitation;
    // An empty message is replaced by "(no message)", and an empty topic adds no topic line.
    Feed(&HandleChatInvitation, Invitation(7, 77, 1, "", "Games", ""));
    Feed(&HandleChatInvitation, Invitation(8, 88, 2, "come", "Tea", "Earl Grey"));
    Feed(&HandleChatInvitation, Invitation(9, 99, 42, "who?", "X", ""));   // no such user
    FindServerUser(&server->users, 3)->ignored = 1;
    Feed(&HandleChatInvitation, Invitation(10, 1, 3, "psst", "Y", ""));    // ignored
    Bytes cut = Invitation(11, 1, 1, "abc", "Z", "");
    cut.pop_back();
    Feed(&HandleChatInvitation, cut);
    ChatWindowHooks() = saved;
    // Five invitations went in and only the first two may arrive. This is an ASSERT because the
    // lines below index the vector.
    ASSERT_EQ(gInvitations.size(), 2u);
    EXPECT_EQ(gInvitations[0].text, "(no message)");
    EXPECT_EQ(gInvitations[0].joinWord, 77u);
    EXPECT_EQ(gInvitations[1].text, "come\n\nChat Topic:  Earl Grey");
    EXPECT_EQ(gInvitations[1].inviterId, 2u);
}

}  // namespace
