// The news records against the test server over real TCP on 127.0.0.1: two clients log in, and
// every news request is answered as the server's news file says, the answers read by the client's
// own readers; the faults the settings choose give the readers' errors; posts and deletions reach
// both clients as events; the groups' changes are applied and logged byte for byte.
#include "client/news/NewsRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ErrorCode.h"
#include "client/core/AccountClasses.h"
#include "client/core/ProtocolCheck.h"
#include "client/news/MessageStack.h"
#include "core/TransportConstants.h"
#include "core/UEncrypt.h"
#include "platform/UAppHooks.h"
#include "platform/UEventLoop.h"
#include "platform/UTimer.h"
#include "platform/net/USocket.h"
#include "platform/net/UTransport.h"
#include "support/TestServerProcess.h"
#include "tests/client/news/NewsWire.h"
#include "ui/models/UEditText.h"

namespace {

namespace TC = TransportConstants;
using NewsWire::Bytes;
using NewsWire::Str;

struct Reply {
    u32 type, id;
    bool reply;
    std::vector<u8> data;
};

// One logged-in connection of ours, its messages kept as they came.
struct Connection {
    SSocket* socket = nullptr;
    STransportConn* conn = nullptr;
    std::vector<Reply> received;
    bool closed = false;

    static void Handler(void* refcon, SSocket*, u32 message) {
        auto* c = static_cast<Connection*>(refcon);
        if (message == kSocketClosed || message == kSocketConnectFailed) {
            c->closed = true;
            return;
        }
        if (message != kSocketReadable && message != kSocketConnected) return;
        UError::RunCaught([&] {
            UTransport::Poll(c->conn);
            u32 length, type, id;
            u8 reply;
            while (const u8* data = UTransport::Receive(c->conn, &length, &type, &id, &reply)) {
                c->received.push_back({type, id, reply != 0, std::vector<u8>(data, data + length)});
                UTransport::Release(c->conn);
            }
        });
    }
    bool Established() const { return conn && (UTransport::GetFlags(conn) & kTransportEstablished); }
    u32 Send(u32 type, const std::vector<u8>& data) {
        return UTransport::Send(conn, type, 0, data.empty() ? nullptr : data.data(), u32(data.size()));
    }
    const Reply* Find(u32 type, size_t from = 0) const {
        for (size_t i = from; i < received.size(); ++i)
            if (received[i].type == type) return &received[i];
        return nullptr;
    }
    ~Connection() {
        UTransport::Dispose(&conn);
        USocket::Dispose(&socket);
    }
};

class NewsServer : public ::testing::Test {
protected:
    void SetUp() override {
        USocket::Init();
        UAppHooks::ResetQuitState();
        ASSERT_GT(server.Port(), 0);
    }
    void TearDown() override {
        connections.clear();
        UAppHooks::ResetQuitState();
        for (const std::string& line : server.Bad()) ADD_FAILURE() << line;
        EXPECT_EQ(server.Stop(), 0);
    }
    // Runs the loop until done holds; false when the time ran out first.
    bool RunUntil(std::function<bool()> done, u32 ms = 15000) {
        struct Watch {
            std::function<bool()> done;
            u64 deadline;
            bool timedOut = false;
        } watch{std::move(done), UTimer::GetMilliseconds() + ms};
        STimer* timer = UTimer::NewStarted(
            +[](void* refcon, STimer*) {
                auto* w = static_cast<Watch*>(refcon);
                if (w->done()) UAppHooks::SetQuitFlag();
                else if (UTimer::GetMilliseconds() > w->deadline) {
                    w->timedOut = true;
                    UAppHooks::SetQuitFlag();
                }
            },
            &watch, 2, 1);
        UEventLoop::Run();
        UTimer::Dispose(&timer);
        UAppHooks::ResetQuitState();
        return !watch.timedOut;
    }
    Connection& Login(const std::string& name) {
        auto c = std::make_unique<Connection>();
        c->socket = USocket::New(&Connection::Handler, c.get(), 0, 1);
        c->conn = UTransport::New(c->socket, TC::kMagicZQW, 0x10, reinterpret_cast<const u8*>(TC::kServerKeyText),
                                  TC::kServerKeyTextLength);
        UTransport::SetHeaderHook(c->conn, &ScrambleHeader);
        UTransport::SetProtocolCheckHandler(c->conn, &CheckProtocolMagic, nullptr);
        SPassphraseKey key;
        UEncrypt::MakePassphraseKey(nullptr, 0, &key);
        UTransport::SetIdentity(c->conn, nullptr, 0, reinterpret_cast<const u8*>(&key));
        UTransport::SetSide(c->conn, 1);
        UTransport::SetMaxMessageSize(c->conn, 0x100000);   // as the client's connections take them
        const std::string address = server.Address();
        USocket::Connect(c->socket, reinterpret_cast<const u8*>(address.data()), u32(address.size()));
        Connection& made = *c;
        connections.push_back(std::move(c));
        EXPECT_TRUE(RunUntil([&] { return made.Established() && made.Find(101); })) << "no login";
        // "Set Identity", so that posts carry the name.
        Bytes identity;
        identity.Zeros(25).U8(u8(name.size())).U8(0).U8(0).Text(name);
        made.Send(100, identity);
        return made;
    }
    // Sends a request and waits for the reply to it.
    const Reply* Ask(Connection& c, u32 type, const std::vector<u8>& data = {}) {
        const u32 id = c.Send(type, data);
        const Reply* found = nullptr;
        RunUntil([&] {
            for (const Reply& r : c.received)
                if (r.reply && r.id == id) found = &r;
            return found != nullptr;
        });
        return found;
    }
    static std::vector<u8> Group(u32 id) {
        std::vector<u8> b(4);
        BuildGroupRequest(id, b.data());
        return b;
    }
    void Set(const std::string& key, const std::string& value) {
        ASSERT_TRUE(server.Command("set " + key + " " + value));
    }
    SNewsgroupArray Load(SServerNews* news, const Reply* r) {
        SNewsgroupArray old = {};
        const SRect bounds = {0, 0, 400, 300};
        LoadNewsgroupList(news, r->data.data(), u32(r->data.size()), &bounds, 5, &old);
        return old;
    }
    std::string Subject(SMessageStack* list, u32 i) {
        u8 b[256];
        return Str(b, GetMessageSubject(list, i, b, sizeof b));
    }

    TestServerProcess server;
    std::vector<std::unique_ptr<Connection>> connections;
};


// The news a client keeps, freed at the end.
struct News : SServerNews {
    News() : SServerNews{} {}
    ~News() { FreeServerNews(this); }
};

TEST_F(NewsServer, ListsGroupsInEveryFormTheServerSends) {
    Connection& c = Login("Tess");
    News news;
    const Reply* r = Ask(c, NewsTransaction::GetNewsgroupList);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, NewsTransaction::NewsgroupList);
    Load(&news, r);
    ASSERT_EQ(news.groupCount, 3u);
    EXPECT_EQ(Str(news.groups[0].name), "General");
    EXPECT_EQ(Str(news.groups[0].description), "Anything goes");
    EXPECT_EQ(news.groups[0].messageCount, 3);
    EXPECT_EQ(Str(news.groups[1].name), "Announcements");
    EXPECT_EQ(news.groups[2].messageCount, 0);
    EXPECT_TRUE(server.Has("MSG 1 < type=605"));
    EXPECT_TRUE(server.Has("DATA 1 > count=3"));

    Set("news.list", "empty");
    SNewsgroupArray old = Load(&news, Ask(c, NewsTransaction::GetNewsgroupList));
    FreeNewsgroups(&old);
    EXPECT_EQ(news.groupCount, 0u);
    Set("news.list", "many");
    old = Load(&news, Ask(c, NewsTransaction::GetNewsgroupList));
    FreeNewsgroups(&old);
    EXPECT_EQ(news.groupCount, 1024u);   // of 2,000
    EXPECT_EQ(news.groups[1023].groupId, 2024u);
    Set("news.list", "past");
    const Reply* past = Ask(c, NewsTransaction::GetNewsgroupList);
    ASSERT_TRUE(past);
    EXPECT_EQ(ErrorCodeOf([&] { Load(&news, past); }), 0x1000au);
    EXPECT_EQ(news.groupCount, 1024u);   // the previous groups stay
}

TEST_F(NewsServer, GivesEachGroupsMessagesWithItsRights) {
    Connection& c = Login("Tess");
    News news;
    Load(&news, Ask(c, NewsTransaction::GetNewsgroupList));
    SNewsgroupEntry* general = FindNewsgroup(&news, 1);
    const Reply* r = Ask(c, NewsTransaction::GetNewsMessages, Group(1));
    ASSERT_TRUE(r);
    LoadNewsMessages(general, r->data.data(), u32(r->data.size()));
    SMessageStack* list = general->messages;
    ASSERT_EQ(GetStackCount(list), 3u);
    EXPECT_EQ(Subject(list, 0), "Eleven lines");   // the reverse of the reply's order
    EXPECT_EQ(Subject(list, 2), "Welcome");
    EXPECT_TRUE(list->entries[0].foldable);
    EXPECT_FALSE(list->entries[1].foldable);
    EXPECT_TRUE(list->mayPost);
    EXPECT_TRUE(list->mayDelete);

    SNewsgroupEntry* announcements = FindNewsgroup(&news, 2);
    r = Ask(c, NewsTransaction::GetNewsMessages, Group(2));
    LoadNewsMessages(announcements, r->data.data(), u32(r->data.size()));
    EXPECT_FALSE(announcements->messages->mayPost);
    EXPECT_EQ(GetStackCount(announcements->messages), 2u);
    SNewsgroupEntry* suggestions = FindNewsgroup(&news, 3);
    r = Ask(c, NewsTransaction::GetNewsMessages, Group(3));
    LoadNewsMessages(suggestions, r->data.data(), u32(r->data.size()));
    EXPECT_EQ(suggestions->messages->state, StackState::PostOnly);

    struct Fault {
        const char* form;
        u32 error, kept;
    };
    const Fault faults[] = {{"past", 0x1000a, 3}, {"huge", 0x1000a, 3}, {"many", 0, 10000}};
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.form);
        Set("news.messages", f.form);
        r = Ask(c, NewsTransaction::GetNewsMessages, Group(1));
        ASSERT_TRUE(r);
        EXPECT_EQ(ErrorCodeOf([&] { LoadNewsMessages(general, r->data.data(), u32(r->data.size())); }), f.error);
        EXPECT_EQ(GetStackCount(list), f.kept);
    }
    // The server can refuse the request: a type-1 reply.
    ASSERT_TRUE(server.Command("error 607 0x10002 once"));
    r = Ask(c, NewsTransaction::GetNewsMessages, Group(1));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, 1u);
}

TEST_F(NewsServer, PostsAndDeletionsReachEveryClient) {
    Connection& ann = Login("Ann");
    Connection& bob = Login("Bob");
    News news;
    Load(&news, Ask(bob, NewsTransaction::GetNewsgroupList));
    const std::string subject = "Hello", body = "First post\n\n\n";
    std::vector<u8> post(kPostMax);
    post.resize(BuildPost(1, reinterpret_cast<const u8*>(subject.data()), u32(subject.size()),
                          reinterpret_cast<const u8*>(body.data()), u32(body.size()), post.data()));
    const size_t annSeen = ann.received.size(), bobSeen = bob.received.size();
    ann.Send(NewsTransaction::PostNewsMessage, post);
    ASSERT_TRUE(RunUntil([&] { return ann.Find(613, annSeen) && bob.Find(613, bobSeen); }));
    EXPECT_TRUE(server.Has("DATA 1 < group=1 subject=\"Hello\" body=\"First post\""));
    SNewsEvent event;
    const Reply* posted = bob.Find(613, bobSeen);
    ASSERT_TRUE(ReadNewsEvent(&news, posted->data.data(), u32(posted->data.size()), &event));
    EXPECT_EQ(event.group, FindNewsgroup(&news, 1));
    EXPECT_EQ(event.count, 4);
    // The other client fetches it and shows it on top.
    std::vector<u8> fetch(8);
    BuildMessageRequest(1, event.messageId, fetch.data());
    const Reply* r = Ask(bob, NewsTransaction::GetNewsMessage, fetch);
    ASSERT_TRUE(r);
    SNewsgroupEntry* group = AddNewsMessage(&news, r->data.data(), u32(r->data.size()));
    ASSERT_EQ(group, FindNewsgroup(&news, 1));
    EXPECT_EQ(Subject(group->messages, 0), "Hello");
    u32 length = 0, capacity = 0;
    const u8* header = UEditText::GetTextPtr(group->messages->entries[0].header, &length, &capacity);
    EXPECT_NE(Str(header, length).find("<Ann> "), std::string::npos);

    const size_t annNow = ann.received.size(), bobNow = bob.received.size();
    ann.Send(NewsTransaction::DeleteNewsMessage, fetch);
    ASSERT_TRUE(RunUntil([&] { return ann.Find(614, annNow) && bob.Find(614, bobNow); }));
    const Reply* deleted = bob.Find(614, bobNow);
    ASSERT_TRUE(ReadNewsEvent(&news, deleted->data.data(), u32(deleted->data.size()), &event));
    ApplyNewsMessageDeleted(event);
    EXPECT_EQ(GetStackCount(group->messages), 0u);
    EXPECT_EQ(group->messageCount, 3);

    // Events too short to read are ignored.
    ASSERT_TRUE(server.Command("send 2 613 000000010000006400000003"));
    ASSERT_TRUE(server.Command("send 2 614 0000000100000064000000"));
    ASSERT_TRUE(RunUntil([&] { return bob.Find(614, bobNow + 1) != nullptr; }));
    const Reply* cut = bob.Find(614, bobNow + 1);
    EXPECT_FALSE(ReadNewsEvent(&news, cut->data.data(), u32(cut->data.size()), &event));
}

TEST_F(NewsServer, CreatesEditsAndDeletesGroups) {
    Connection& c = Login("Admin");
    SNewsgroupRecord record = {};
    record.read.bytes[0] = 0x80;
    record.post.bytes[0] = 0x80;
    record.archiveSize = 50;
    record.name = NewsWire::Text("Fresh");
    record.description = NewsWire::Text("A new group");
    std::vector<u8> bytes(kNewsgroupRecordMax);
    bytes.resize(BuildNewsgroupRecord(record, bytes.data(), u32(bytes.size())));
    c.Send(NewsTransaction::CreateNewsgroup, bytes);
    News news;
    Load(&news, Ask(c, NewsTransaction::GetNewsgroupList));
    EXPECT_TRUE(server.Has("DATA 1 < group=0 read=80000000 post=80000000 archive=50 name=\"Fresh\""));
    EXPECT_TRUE(server.Has("HEX 1 < 0000 00 00 00 00"));
    ASSERT_EQ(news.groupCount, 4u);
    const u32 id = news.groups[3].groupId;

    const Reply* info = Ask(c, NewsTransaction::GetNewsgroup, Group(id));
    ASSERT_TRUE(info);
    SNewsgroupRecord read;
    ReadNewsgroupInfo(info->data.data(), u32(info->data.size()), &read);
    EXPECT_EQ(Str(read.name), "Fresh");
    EXPECT_EQ(read.archiveSize, 50);
    EXPECT_EQ(read.read.bytes[0], 0x80);
    read.name = NewsWire::Text("Renamed");
    read.archiveSize = 120;
    bytes.resize(kNewsgroupRecordMax);
    bytes.resize(BuildNewsgroupRecord(read, bytes.data(), u32(bytes.size())));
    c.Send(NewsTransaction::SetNewsgroup, bytes);
    SNewsgroupArray old = Load(&news, Ask(c, NewsTransaction::GetNewsgroupList));
    FreeNewsgroups(&old);
    EXPECT_EQ(Str(FindNewsgroup(&news, id)->name), "Renamed");

    Set("news.info", "short");
    info = Ask(c, NewsTransaction::GetNewsgroup, Group(id));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->data.size(), 63u);
    EXPECT_EQ(ErrorCodeOf([&] { ReadNewsgroupInfo(info->data.data(), u32(info->data.size()), &read); }), 0x40074u);

    c.Send(NewsTransaction::DeleteNewsgroup, Group(id));
    old = Load(&news, Ask(c, NewsTransaction::GetNewsgroupList));
    FreeNewsgroups(&old);
    EXPECT_EQ(news.groupCount, 3u);
    EXPECT_EQ(FindNewsgroup(&news, id), nullptr);
}

TEST_F(NewsServer, GivesItsAccountClasses) {
    Connection& c = Login("Admin");
    const Reply* r = Ask(c, 505);
    ASSERT_TRUE(r);
    u32 count = 0;
    UMemory::Owned<SAccountClass> classes = ParseAccountClassList(r->data.data(), u32(r->data.size()), &count);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(Str(classes.get()[0].name), "Guest");
    EXPECT_EQ(Str(classes.get()[2].name), "Admins");
    Set("classes.count", "41");
    r = Ask(c, 505);
    classes = ParseAccountClassList(r->data.data(), u32(r->data.size()), &count);
    ASSERT_EQ(count, 41u);
    EXPECT_EQ(Str(classes.get()[40].name), "Class 40");
}

}  // namespace
