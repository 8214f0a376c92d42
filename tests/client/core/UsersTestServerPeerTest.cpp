// The users against the test server over real TCP on 127.0.0.1: its "User List", "User Joined",
// "User Changed", "User Departed" and "Mini User Icon Changed" read by the client's own readers,
// its faults giving what the readers must do, and a picture ImageMagick made arriving as the icon
// the client's encoder would make of it. The two sides share no code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "client/core/Connections.h"
#include "client/core/UserIcons.h"
#include "client/core/Users.h"
#include "core/UWire.h"
#include "graphics/UImage.h"
#include "platform/TempFolder.h"
#include "support/TestServerProcess.h"
#include "support/TransportEndpoint.h"

namespace {

using ZqwTransport::Endpoint;
using ZqwTransport::Message;

std::string Str(const SPString& s) { return std::string(reinterpret_cast<const char*>(s.text), s.len); }

// The identity a client sends: the 28-byte header, then the name.
std::vector<u8> Identity(const std::string& name, const std::string& status = "") {
    std::vector<u8> b(28, 0);
    b[14] = 10, b[15] = 20, b[16] = 30;
    b[17] = 240, b[18] = 240, b[19] = 200;
    b[25] = u8(name.size());
    b[26] = u8(status.size());
    b.insert(b.end(), name.begin(), name.end());
    b.insert(b.end(), status.begin(), status.end());
    return b;
}

class UsersServerPeer : public ZqwTransport::EndpointTest {
protected:
    void SetUp() override {
        EndpointTest::SetUp();
        connection.kind = ConnectionKind::Server;
        connection.id = 1;
    }
    void TearDown() override {
        DisposeServerUsers(&users);
        if (server) {
            const std::vector<std::string> bad = server->Bad();
            EXPECT_TRUE(bad.empty()) << bad.front();
        }
        EndpointTest::TearDown();
        server.reset();
    }
    void Start(std::vector<std::string> sets = {}) {
        // The list waits for the identity, so that the client is in its own list.
        std::vector<std::string> args = {"--set", "log.hex=32", "--set", "delay.userlist=300"};
        for (const std::string& s : sets) args.insert(args.end(), {"--set", s});
        server = std::make_unique<TestServerProcess>(args);
        ASSERT_GT(server->Port(), 0);
    }
    // A guest that sends its identity as soon as it is in, as the client does.
    Endpoint& Login(const std::string& name) {
        Endpoint& e = Connect(server->Port(), "", "");
        UTransport::SetMaxMessageSize(e.conn, 0x100000);
        EXPECT_TRUE(Until([&] { return e.Established() || !e.errors.empty(); }));
        const std::vector<u8> id = Identity(name);
        UTransport::Send(e.conn, 100, 0, id.data(), u32(id.size()));
        EXPECT_TRUE(Until([&] { return !e.OfType(101).empty(); }));
        return e;
    }
    bool Until(std::function<bool()> done) {
        return RunUntil([&] {
            if (server) server->Poll();
            return done();
        });
    }
    u32 ReadList(const Message& m) {
        ReleaseServerUsers(&users, nullptr);
        return ParseUserList(&connection, &users, m.data.data(), u32(m.data.size()));
    }
    const Message* Last(Endpoint& e, u32 type) {
        const std::vector<const Message*> all = e.OfType(type);
        return all.empty() ? nullptr : all.back();
    }

    std::unique_ptr<TestServerProcess> server;
    SConnRecord connection = {};
    SServerUsers users = {};
};

TEST_F(UsersServerPeer, ListsJoinsChangesAndDepartures) {
    Start({"logout.reason=3"});
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(server->Command("user add " + std::to_string(5000 + i) + " Scripted%20" + std::to_string(i) +
                                    " status=here back=200,220," + std::to_string(100 + i)));
    Endpoint& first = Login("First");
    ASSERT_EQ(ReadList(*Last(first, 101)), 51u);
    EXPECT_EQ(Str(GetServerUser(&users, 0)->name), "First");
    EXPECT_EQ(Str(GetServerUser(&users, 1)->name), "Scripted 0");
    EXPECT_EQ(Str(GetServerUser(&users, 1)->status), "here");
    EXPECT_EQ(GetServerUser(&users, 50)->userId, 5049u);
    EXPECT_EQ(GetServerUser(&users, 50)->backColour, UColor::Make(200, 220, 149));

    // A second client: the first hears of it; its new identity is a change to both.
    Endpoint& second = Login("Second");
    EXPECT_EQ(ReadList(*Last(second, 101)), 52u);
    ASSERT_TRUE(Until([&] { return Last(first, 103) != nullptr; }));
    SWireUser joined;
    ASSERT_TRUE(ReadWireUser(Last(first, 103)->data.data(), u32(Last(first, 103)->data.size()), &joined));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(joined.name), joined.nameLength), "Second");
    const std::vector<u8> renamed = Identity("Second Sight", "watching");
    UTransport::Send(second.conn, 100, 0, renamed.data(), u32(renamed.size()));
    ASSERT_TRUE(Until([&] { return Last(first, 102) && Last(second, 102); }));
    SWireUser changed;
    ASSERT_TRUE(ReadWireUser(Last(first, 102)->data.data(), u32(Last(first, 102)->data.size()), &changed));
    EXPECT_EQ(changed.userId, joined.userId);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(changed.status), changed.statusLength), "watching");

    // A logout, and the scripted events.
    second.Dispose();
    ASSERT_TRUE(Until([&] { return Last(first, 104) != nullptr; }));
    EXPECT_EQ(UWire::GetU32(Last(first, 104)->data.data()), joined.userId);
    EXPECT_EQ(Last(first, 104)->data[4], 3);
    ASSERT_TRUE(server->Command("user leave 5003 reason=9"));
    ASSERT_TRUE(server->Command("user mini 5004 7"));
    ASSERT_TRUE(server->Command("user change 5005 name=Renamed flags=2"));
    ASSERT_TRUE(Until([&] { return first.OfType(104).size() == 2 && Last(first, 111) && first.OfType(102).size() == 2; }));
    EXPECT_EQ(Last(first, 104)->data[4], 9);
    EXPECT_EQ(Last(first, 111)->data.size(), 8u);
    EXPECT_EQ(Last(first, 111)->data[4], 7);
    ASSERT_TRUE(ReadWireUser(Last(first, 102)->data.data(), u32(Last(first, 102)->data.size()), &changed));
    EXPECT_EQ(changed.userId, 5005u);
    EXPECT_EQ(changed.flags, 2);
}

TEST_F(UsersServerPeer, FaultsTheReadersMustSurvive) {
    struct Case {
        const char* setting;
        u32 parsed;
    };
    // The list: the client, Seven, Twin (Seven's id again), Eight, then any generated users.
    const Case cases[] = {{"userlist.bad=2", 2}, {"userlist.bad=0", 0}, {"users=40", 44}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        Start({c.setting});
        ASSERT_TRUE(server->Command("user add 7 Seven"));
        ASSERT_TRUE(server->Command("user add 7 Twin"));   // a duplicate id
        ASSERT_TRUE(server->Command("user add 8 Eight"));
        Endpoint& e = Login("Me");
        // The bad record stops the list; those before it stay.
        EXPECT_EQ(ReadList(*Last(e, 101)), c.parsed);
        if (CountServerUsers(&users) >= 2) {
            EXPECT_EQ(Str(FindServerUser(&users, 7)->name), "Seven");
        }
        // Events cut short: a record past its payload, 104 and 111 under 8 bytes.
        ASSERT_TRUE(server->Command("user add 9 Nine status=longer length=30"));
        ASSERT_TRUE(server->Command("user change 8 length=27"));
        ASSERT_TRUE(server->Command("user leave 8 length=7"));
        ASSERT_TRUE(server->Command("user mini 7 3 length=5"));
        ASSERT_TRUE(Until([&] { return Last(e, 103) && Last(e, 102) && Last(e, 104) && Last(e, 111); }));
        SWireUser w;
        EXPECT_FALSE(ReadWireUser(Last(e, 103)->data.data(), u32(Last(e, 103)->data.size()), &w));
        EXPECT_EQ(Last(e, 102)->data.size(), 27u);
        EXPECT_EQ(Last(e, 104)->data.size(), 7u);
        EXPECT_EQ(Last(e, 111)->data.size(), 5u);
        e.Dispose();
        server->Stop();
        server.reset();
    }
}

TEST_F(UsersServerPeer, AListOfExactlyTheLargestMessage) {
    Start({"userlist.size=1048576"});
    Endpoint& e = Login("Me");
    const Message* list = Last(e, 101);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->data.size(), 1048576u);
    const u32 n = ReadList(*list);
    EXPECT_GT(n, 20000u);
    EXPECT_EQ(Str(GetServerUser(&users, 0)->name), "Me");
    EXPECT_EQ(Str(GetServerUser(&users, n - 1)->name).rfind("Generated ", 0), 0u);
}

TEST_F(UsersServerPeer, APictureBecomesTheIconOurEncoderMakes) {
    if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick";
    TempFolder folder;
    // 40 x 40: red on the left half, blue on the right, a green square at the top left.
    const std::string png = folder / "face.png";
    ASSERT_EQ(std::system(("convert -size 40x40 xc:red -fill blue -draw 'rectangle 20,0 39,39' -fill lime "
                           "-draw 'rectangle 0,0 3,3' " + png + " 2>/dev/null").c_str()),
              0);
    Start();
    ASSERT_TRUE(server->Command("user add 77 Face png=" + png));
    Endpoint& e = Login("Me");
    ASSERT_EQ(ReadList(*Last(e, 101)), 2u);
    SUserRecord* face = FindServerUser(&users, 77);
    ASSERT_TRUE(face && HasUserIcon(face));
    EXPECT_EQ(face->icon.depth, 4u);
    EXPECT_EQ(face->icon.colorCount, 3u);
    auto at = [&](i32 x, i32 y) {
        const u8 b = face->icon.pixels[y * 16 + x / 2];
        return face->icon.colors[x & 1 ? b & 0xF : b >> 4];
    };
    EXPECT_EQ(at(0, 0), UColor::Make(0, 255, 0));
    EXPECT_EQ(at(10, 10), UColor::Make(255, 0, 0));
    EXPECT_EQ(at(31, 31), UColor::Make(0, 0, 255));
    // The same picture through our own encoder gives the same pixels.
    SImagePort* port = UImage::New(40, 40);
    for (i32 y = 0; y < 40; ++y)
        for (i32 x = 0; x < 40; ++x)
            UImage::PutPixel(port, x, y, x < 4 && y < 4 ? UColor::Make(0, 255, 0) : x < 20 ? UColor::Make(255, 0, 0)
                                                                                             : UColor::Make(0, 0, 255));
    u8 ours[kUserIconMaxBytes];
    const u32 n = EncodeUserIcon(port, ours, sizeof ours);
    UImage::Dispose(&port);
    SColor colours[256];
    u8 pixels[1024];
    SPixmap mine = {0, 0, 0, 0, 0, 0, pixels, colours};
    ASSERT_TRUE(DecodeUserIcon(&mine, ours, n));
    for (i32 y = 0; y < 32; ++y)
        for (i32 x = 0; x < 32; ++x) {
            const u8 b = pixels[y * 16 + x / 2];
            ASSERT_EQ(colours[x & 1 ? b & 0xF : b >> 4], at(x, y)) << x << "," << y;
        }
}

}  // namespace
