// The server dispatcher against the test server, on the test's clock: pings both ways, a silent
// server dropped, messages that share a read, receive errors, error replies, and the identity.
#include "ServerFixture.h"

#include "core/UWire.h"

using namespace ServerTest;

namespace {

// The test server's id of the last ping it sent to client 1.
u32 LastPingId(TestServerProcess& s) {
    const std::vector<std::string> sent = s.Find("MSG 1 > type=108");
    if (sent.empty()) return 0;
    const size_t at = sent.back().find(" id=");
    return at == std::string::npos ? 0 : u32(std::stoul(sent.back().substr(at + 4)));
}

class Dispatcher : public Records {
protected:
    // "Regularly Ping Servers": one of the options kept as a byte (the sixth).
    void PingOn() {
        app->optionBytes[5] = 1;
        ASSERT_TRUE(IsAppOptionOn(app.get(), AppOption::PingServers));
    }
    // A server record, logged in and past its user list.
    SServerConn* LoggedIn(TestServerProcess& server) {
        SConnRecord* r = Connect(server.Address());
        const u32 id = r->id;
        EXPECT_TRUE(Until(server, [&] { return server.Has("MSG 1 > type=101") && Server(FindConnection(app.get(), id)); }));
        loop::RunFor(30);
        return Server(FindConnection(app.get(), id));
    }
};

}  // namespace

TEST_F(Dispatcher, TestServerPingIsAnsweredWithPingingOffAndOurPingFindsItsPong) {
    TestServerProcess server;
    SServerConn* s = LoggedIn(server);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(IsAppOptionOn(app.get(), AppOption::PingServers));
    ASSERT_TRUE(server.Command("ping 1"));
    const u32 ping = LastPingId(server);
    ASSERT_TRUE(Until(server, [&] { return server.Has("DATA 1 < answers=" + std::to_string(ping)); }));
    EXPECT_TRUE(server.Has("MSG 1 < type=109", {"reply=1", "length=0"}));

    // Pinging on: the first tick sends a ping; the pong clears it.
    PingOn();
    UpdatePingTimer(app.get());
    ASSERT_NE(app->pingTimer, nullptr);
    Advance(kPingPeriodMs / 1000);
    ASSERT_TRUE(Until(server, [&] { return server.Has("MSG 1 < type=108"); }));
    ASSERT_TRUE(Until(server, [&] { return server.Has("MSG 1 > type=109") && s->pingSent == 0; }));
    EXPECT_TRUE(gReports.empty());
    EXPECT_TRUE(server.Bad().empty());
}

TEST_F(Dispatcher, TestServerSilentServerIsDroppedAtTheSecondTick) {
    TestServerProcess server({"--set", "pong=0"});
    PingOn();
    SServerConn* s = LoggedIn(server);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(app->pingTimer, nullptr) << "the login starts the ping";
    const u32 id = s->head.id;
    Advance(kPingPeriodMs / 1000);
    ASSERT_TRUE(Until(server, [&] { return server.Has("MSG 1 < type=108"); }));
    EXPECT_TRUE(gReports.empty());
    EXPECT_NE(FindConnection(app.get(), id), nullptr) << "one unanswered tick is not enough";
    Advance(kPingPeriodMs / 1000);
    ASSERT_TRUE(Until([&] { return !gReports.empty(); }));
    EXPECT_EQ(gReports[0].code, kErrorPingTimeout);
    EXPECT_EQ(gReports[0].type, 108u);
    EXPECT_EQ(gReports[0].slot, 6u);
    EXPECT_EQ(gReports[0].label, "-");
    EXPECT_EQ(FindConnection(app.get(), id), nullptr);
    // The last connection gone, the timer goes too.
    EXPECT_EQ(app->pingTimer, nullptr);
}

// An event without an entry (999) and a ping in one read: both taken in order, one pong answering
// the ping's id.
TEST_F(Dispatcher, TestServerTwoMessagesOfOneReadAreHandledInOrder) {
    TestServerProcess server;
    SServerConn* s = LoggedIn(server);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(server.Command("hold 1"));
    ASSERT_TRUE(server.Command("send 1 999 0102030405"));
    ASSERT_TRUE(server.Command("ping 1"));
    const u32 ping = LastPingId(server);
    ASSERT_TRUE(server.Command("release 1"));
    ASSERT_TRUE(Until(server, [&] { return server.Has("MSG 1 < type=109"); }));
    loop::RunFor(50);
    const std::vector<std::string> pongs = server.Find("MSG 1 < type=109");
    ASSERT_EQ(pongs.size(), 1u);
    EXPECT_NE(pongs[0].find("id=" + std::to_string(ping) + " "), std::string::npos) << pongs[0];
    EXPECT_TRUE(gReports.empty());
    EXPECT_TRUE(server.Bad().empty());
}

// A message past our limit ends the connection at once, reported once without a label.
TEST_F(Dispatcher, TestServerReceiveErrorEndsTheRecordAtOnce) {
    TestServerProcess server;
    SServerConn* s = LoggedIn(server);
    ASSERT_NE(s, nullptr);
    const u32 id = s->head.id;
    ASSERT_TRUE(server.Command("send 1 999 size=1048577"));
    ASSERT_TRUE(Until([&] { return !gReports.empty(); }));
    EXPECT_EQ(FindConnection(app.get(), id), nullptr) << "gone without waiting for another socket event";
    loop::RunFor(100);
    ASSERT_EQ(gReports.size(), 1u);
    EXPECT_EQ(gReports[0].code, 0x40075u);
    EXPECT_EQ(gReports[0].label, "-");
}

TEST_F(Dispatcher, TestServerErrorRepliesOfEightAndTwentyFourBytes) {
    TestServerProcess server;
    SServerConn* s = LoggedIn(server);
    ASSERT_NE(s, nullptr);
    const struct {
        const char* command;
        bool reported;
        u32 code;
        u32 type;
        bool fromServer;
    } rows[] = {
        {"senderror 1 77 0x10003 type=420", true, 0x10003, 420, true},
        {"senderror 1 78 0x10014 type=152 long", true, 0x10014, 152, true},
        {"senderror 1 79 0 type=108", false, 0, 0, true},
        // Twelve bytes are no error reply: the handler's error, with the type it came as.
        {"send 1 1 reply=80 000000010000000200000003", true, 0x40074, 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        gReports.clear();
        ASSERT_TRUE(server.Command(row.command));
        loop::RunFor(150);
        if (!row.reported) {
            EXPECT_TRUE(gReports.empty());
            continue;
        }
        ASSERT_EQ(gReports.size(), 1u);
        EXPECT_EQ(gReports[0].code, row.code);
        EXPECT_EQ(gReports[0].type, row.type);
        EXPECT_EQ(gReports[0].fromServer, row.fromServer);
        EXPECT_EQ(gReports[0].server, server.Address());
    }
    // The connection stays.
    EXPECT_NE(FindConnection(app.get(), s->head.id), nullptr);
}

TEST(Identity, SetIdentityLaysOutEveryField) {
    auto app = std::make_unique<SClientApp>();
    GiveIcon(app.get());
    app->miniIcon = 7;
    app->dccPort = 0x12345;
    app->nameForeground = UColor::Make(1, 2, 3);
    app->nameBackground = UColor::Make(4, 5, 6);
    app->identityFlags = 0x42;
    app->userName.len = 3;
    std::memcpy(app->userName.text, "Bob", 3);
    app->description.len = 2;
    std::memcpy(app->description.text, "hi", 2);
    u8 out[2200];
    for (u8 icon : {1, 0}) {
        SCOPED_TRACE(int(icon));
        const u32 n = BuildIdentity(app.get(), icon, out, sizeof out);
        const u32 iconBytes = icon ? 523 : 0;
        ASSERT_EQ(n, 28 + iconBytes + 3 + 2);
        EXPECT_EQ(UWire::GetU32(out), 0u);
        EXPECT_EQ(out[4], 7);
        for (int i = 5; i < 10; ++i) EXPECT_EQ(out[i], 0) << i;
        EXPECT_EQ(UWire::GetU16(out + 10), 0x2345) << "the port's low 16 bits";
        EXPECT_EQ(UWire::GetU16(out + 12), iconBytes);
        EXPECT_EQ(std::vector<u8>(out + 14, out + 20), (std::vector<u8>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(std::vector<u8>(out + 20, out + 23), (std::vector<u8>{0, 0, 0}));
        EXPECT_EQ(out[23], 0x42);
        EXPECT_EQ(out[24], 0);
        EXPECT_EQ(out[25], 3);
        EXPECT_EQ(out[26], 2);
        EXPECT_EQ(out[27], 0);
        EXPECT_EQ(std::memcmp(out + 28, app->userIcon, iconBytes), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out) + 28 + iconBytes, 5), "Bobhi");
    }
    EXPECT_EQ(BuildIdentity(app.get(), 1, out, 100), 0u) << "too small a buffer";
}

// The tables the dispatcher switches on: sorted, one entry a type, the dispatcher's own in place.
TEST(DispatcherTables, RepliesAndEventsInTypeOrder) {
    for (const auto* table : {&AppTables::Replies()}) {
        for (u32 i = 1; i < table->Count(); ++i) EXPECT_LT((*table)[i - 1].type, (*table)[i].type);
    }
    for (u32 i = 1; i < AppTables::Events().Count(); ++i)
        EXPECT_LT(AppTables::Events()[i - 1].type, AppTables::Events()[i].type);
    ASSERT_NE(AppTables::Replies().Find(1), nullptr);
    EXPECT_EQ(AppTables::Replies().Find(1)->handle, &HandleErrorReply);
    EXPECT_EQ(AppTables::Replies().Find(109)->handle, &HandlePong);
    EXPECT_EQ(AppTables::Events().Find(1)->handle, &HandleErrorReply);
    EXPECT_EQ(AppTables::Events().Find(105)->handle, &HandleServerInfo);
    EXPECT_EQ(AppTables::Events().Find(108)->handle, &HandlePing);
    EXPECT_NE(AppTables::Events().Find(101), nullptr);
    EXPECT_EQ(AppTables::Events().Find(999), nullptr);
    EXPECT_EQ(AppTables::Replies().Find(108), nullptr) << "a ping comes as an event";
}
