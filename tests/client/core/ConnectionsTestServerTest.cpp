// Connecting and logging in without a display, against the test server: the records, the login,
// the identity, "Server Info", every way a connection fails and how each is reported.
#include "ServerFixture.h"

#include "ErrorCode.h"
#include "client/core/AddressBook.h"
#include "client/core/AddressBookWindow.h"
#include "platform/TempFolder.h"
#include "platform/UOutsidePrograms.h"
#include "platform/net/UResolver.h"

using namespace ServerTest;

namespace {

bool Logged(TestServerProcess& s, const std::string& prefix, std::vector<std::string> parts = {}) {
    return s.Has(prefix, std::move(parts));
}

}  // namespace

TEST_F(Records, TestServerLoginSendsTheIdentityAndKeepsServerInfo) {
    TestServerProcess server({"--account", "bob:secret", "--set", "server.name=Über Server",
                              "--set", "transfer.port=10701"});
    SConnRecord* r = Connect(server.Address(), "bob", "secret", ConnectType::Server, "");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, ConnectionKind::Connecting);
    EXPECT_EQ(Text(&r->name), server.Address());
    EXPECT_EQ(Text(&r->address), server.Address());
    EXPECT_EQ(r->id, 1u);
    EXPECT_EQ(RecordCount(), 1u);
    ASSERT_TRUE(Until(server, [&] { return Logged(server, "MSG 1 > type=101"); }));
    ASSERT_TRUE(Until(server, [&] { return Server(r) && Server(r)->serverName.len > 0; }));
    EXPECT_TRUE(Logged(server, "LOGIN 1 OK", {"name=\"bob\""}));
    // The identity: the 523-byte icon, the name, not padded.
    ASSERT_TRUE(Until(server, [&] { return Logged(server, "DATA 1 < mini="); }));
    EXPECT_TRUE(Logged(server, "DATA 1 < ", {"port=10600", "icon=523 kind=1 colours=3", "back=255,204,0", "name=\"Bob\""}));
    EXPECT_TRUE(Logged(server, "MSG 1 < type=100", {"length=554"}));
    SServerConn* s = Server(r);
    EXPECT_EQ(Text(&s->serverName), "Über Server");
    EXPECT_EQ(Text(&s->serverDescription), "A server for tests");
    EXPECT_EQ(s->transferPort, 10701u);
    EXPECT_EQ(s->head.serverNumber, 1u);
    EXPECT_EQ(s->serverVersion, 1620);
    EXPECT_TRUE(gReports.empty());
    EXPECT_TRUE(gMessages.empty());
    EXPECT_TRUE(server.Bad().empty());
    // Pinging is off by default: no timer.
    EXPECT_EQ(app->pingTimer, nullptr);
    CloseConnection(app.get(), r);
    EXPECT_EQ(RecordCount(), 0u);
    EXPECT_EQ(server.Stop(), 0);
}

// Each way the start of a connection goes wrong, as the error window would be told.
TEST_F(Records, TestServerFailuresAreReportedWithTheirLabels) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* password;
        u32 code;
        const char* label;
    } rows[] = {
        {"wrong password", {}, "guess", 0x40070, "Login"},
        {"a newer server kind", {"--set", "hello.kind=0x25"}, "secret", 0x40073, "Connect"},
        {"a console too old", {"--role", "console", "--set", "hello.kind=0x30"}, "secret", 0x40072, "Connect"},
        {"a console too new", {"--role", "console", "--set", "hello.kind=0x50"}, "secret", 0x40073, "Connect"},
        {"a client", {"--role", "peer"}, "secret", 0x10004, "Connect"},
        {"a tracker", {"--role", "tracker"}, "secret", 0x10004, "Connect"},
        {"an unknown protocol", {"--set", "hello.magic=ABC"}, "secret", 0x40071, "Connect"},
        {"hello and refusal in one read", {"--set", "hello.refuse=1"}, "secret", 0x40070, "Connect"},
        {"byte at a time", {"--set", "bytewise=1"}, "secret", 0, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        gReports.clear();
        std::vector<std::string> args = {"--account", "bob:secret"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        TestServerProcess server(args);
        SConnRecord* r = Connect(server.Address(), "bob", row.password);
        const u32 id = r->id;
        if (row.code) {
            ASSERT_TRUE(Until(server, [&] { return !gReports.empty(); }));
            loop::RunFor(50);
            ASSERT_EQ(gReports.size(), 1u) << "reported once";
            EXPECT_EQ(gReports[0].code, row.code);
            EXPECT_EQ(gReports[0].label, row.label);
            EXPECT_EQ(gReports[0].server, server.Address());
            EXPECT_EQ(FindConnection(app.get(), id), nullptr) << "the record is freed";
        } else {
            ASSERT_TRUE(Until(server, [&] { return Logged(server, "DATA 1 < mini="); }));
            EXPECT_TRUE(gReports.empty());
        }
        EXPECT_TRUE(server.Bad().empty());
        while (auto* left = static_cast<SConnRecord*>(app->connections.head)) CloseConnection(app.get(), left);
    }
    // A console host's hello is no failure: the record becomes the console's, and closes as one.
    TestServerProcess console({"--account", "bob:secret", "--role", "console"});
    const u32 id = Connect(console.Address(), "bob", "secret")->id;
    ASSERT_TRUE(Until(console, [&] {
        const SConnRecord* r = FindConnection(app.get(), id);
        return r && r->kind == ConnectionKind::Console;
    }));
    ASSERT_TRUE(Until(console, [&] { return Logged(console, "LOGIN 1 OK"); }));
    EXPECT_TRUE(gReports.empty());
    CloseConnection(app.get(), FindConnection(app.get(), id));
    EXPECT_EQ(FindConnection(app.get(), id), nullptr);
    EXPECT_TRUE(console.WaitFor("CLOSE 1"));
    EXPECT_TRUE(console.Bad().empty());
}

TEST_F(Records, TestServerConnectionErrorsAfterTheLogin) {
    // A cut in the middle of a message: the socket's error, once, with "Connection".
    TestServerProcess server;
    SConnRecord* r = Connect(server.Address());
    // The server tells a client of itself once its identity is there: that comes first.
    ASSERT_TRUE(Until(server, [&] { return Logged(server, "MSG 1 > type=101") && Logged(server, "DATA 1 < mini="); }));
    loop::RunFor(300);
    ASSERT_TRUE(server.Command("cut 1 20"));
    ASSERT_TRUE(server.Command("send 1 999 00112233445566778899"));
    ASSERT_TRUE(Until(server, [&] { return !gReports.empty(); }));
    loop::RunFor(50);
    ASSERT_EQ(gReports.size(), 1u);
    EXPECT_EQ(gReports[0].code, 0x4006au);
    EXPECT_EQ(gReports[0].label, "Connection");
    EXPECT_EQ(RecordCount(), 0u);
    (void)r;

    // Nobody listening: the refused connect, with "Connect".
    gReports.clear();
    const int port = server.Port();
    EXPECT_EQ(server.Stop(), 0);
    Connect("127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(Until([&] { return !gReports.empty(); }));
    EXPECT_EQ(gReports[0].code, 0x4006bu);
    EXPECT_EQ(gReports[0].label, "Connect");
    EXPECT_EQ(RecordCount(), 0u);
}

TEST_F(Records, TestServerInfoVersionsAndLengths) {
    const struct {
        std::vector<std::string> args;
        const char* warning;   // null: none
        bool kept;             // the record's texts were filled
    } rows[] = {
        {{"--set", "version=1500"}, "Warning: This server is running an older version of ZQW.  Some functions may not work.", true},
        {{"--set", "version=1700"}, "Warning: This server is running a newer version of ZQW.  Some functions may not work.", true},
        {{"--set", "version=1700", "--set", "switch=2"}, nullptr, true},
        {{"--set", "version=1620"}, nullptr, true},
        {{"--set", "version=1700", "--set", "info.size=75"}, nullptr, false},
        {{"--set", "version=1700", "--set", "info.overrun=1"}, nullptr, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        gMessages.clear();
        TestServerProcess server(row.args);
        SConnRecord* r = Connect(server.Address());
        ASSERT_TRUE(Until(server, [&] { return Logged(server, "MSG 1 > type=101") && Server(r); }));
        loop::RunFor(50);
        if (row.warning) {
            ASSERT_EQ(gMessages.size(), 1u);
            EXPECT_EQ(gMessages[0].title, server.Address());
            EXPECT_EQ(gMessages[0].text, row.warning);
        } else {
            EXPECT_TRUE(gMessages.empty());
        }
        EXPECT_EQ(Server(r)->serverName.len > 0, row.kept);
        EXPECT_EQ(Server(r)->serverVersion != 0, row.kept);
        // A second "Server Info" warns no more.
        if (row.warning) {
            const std::string info = "send 1 105 " + std::string(2 * 76, '0');
            ASSERT_TRUE(server.Command(info));
            ASSERT_TRUE(Until(server, [&] { return Server(r)->serverVersion == 0; }));
            EXPECT_EQ(gMessages.size(), 1u);
        }
        CloseConnection(app.get(), r);
    }
}

// What ConnectTo refuses before it makes anything, and the warnings it gives.
TEST_F(Records, TestServerAddressesLoginsAndWarnings) {
    TestServerProcess server({"--account", "bob:secret"});
    EXPECT_EQ(ErrorCodeOf([&] { Connect("  \t "); }), 0x40067u);
    // Auto-Detect needs a port: "Port Required", a silent error, nothing made.
    SError silent;
    try {
        Connect("127.0.0.1", "", "", ConnectType::AutoDetect);
    } catch (const SError& e) {
        silent = e;
    }
    EXPECT_EQ(silent.code, 0x10002u);
    EXPECT_TRUE(silent.flags & kErrorSilent);
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0].title, "Port Required");
    EXPECT_EQ(gMessages[0].text, "Please select a Type other than Auto-Detect, OR append a port number to the address.");
    // A login past the hello's 31 bytes is refused, not cut.
    EXPECT_EQ(ErrorCodeOf([&] { Connect(server.Address(), std::string(32, 'b'), "secret"); }), 0x1000eu);
    EXPECT_EQ(RecordCount(), 0u);
    EXPECT_EQ(app->lastConnectionId, 0u) << "no record was made";
    loop::RunFor(100);
    server.Poll();
    EXPECT_FALSE(server.Has("ACCEPT")) << "nothing reached the server";

    // The default ports: a name without a port takes the type's.
    for (u8 type : {ConnectType::Server, ConnectType::Client, ConnectType::Tracker, ConnectType::Console}) {
        SConnRecord* r = Connect("127.0.0.1", "", "", type, "n");
        EXPECT_EQ(Text(&r->address), "127.0.0.1:" + std::to_string(DefaultPortOf(type)));
        EXPECT_EQ(Text(&r->name), "n");
        CloseConnection(app.get(), r);
    }
    // A long name is cut on a character.
    std::string name(62, 'a');
    name += "\xc3\xa9";
    SConnRecord* cut = Connect(server.Address(), "", "", ConnectType::Server, name);
    EXPECT_EQ(Text(&cut->name), std::string(62, 'a'));
    CloseConnection(app.get(), cut);

    // The same address twice: both connect, one warning titled with the address.
    gMessages.clear();
    SConnRecord* a = Connect(server.Address(), "bob", "secret");
    SConnRecord* b = Connect(server.Address(), "bob", "secret");
    ASSERT_TRUE(Until(server, [&] { return server.Find("LOGIN ", {"OK"}).size() == 2; }));
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0].title, server.Address());
    EXPECT_EQ(gMessages[0].text, "Warning:  You were already connected.  You have connected twice to the same place.");
    EXPECT_NE(a->id, b->id);
    EXPECT_EQ(RecordCount(), 2u);
}

// LAN addresses warn unless the option says never; a name that starts like one, looked up to
// 127.0.0.1 by a stand-in resolver, keeps the traffic on this machine.
TEST_F(Records, TestServerLanWarningsAndNamesThroughTheResolver) {
    TestServerProcess server;
    TempFolder tmp;
    const std::string script = tmp.Recorder("resolver", "echo '127.0.0.1 STREAM x'");
    UOutsidePrograms::SetPath(EOutsideProgram::Resolver, script.c_str());
    const std::string port = std::to_string(server.Port());
    const struct {
        std::string address;
        u32 options;
        bool warns;
    } rows[] = {
        {"10.lan:" + port, 0, true},
        {"192.168.lan:" + port, 0, true},
        {"10.lan:" + port, AppOption::NoLanWarning, false},
        {"172.16.lan:" + port, 0, false},
        {"192.169.lan:" + port, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        gMessages.clear();
        app->options = row.options;
        SConnRecord* r = Connect(row.address);
        const u32 id = r->id;
        EXPECT_EQ(r->kind, ConnectionKind::Connecting);
        if (row.warns) {
            ASSERT_EQ(gMessages.size(), 1u);
            EXPECT_EQ(gMessages[0].title, "Connect to LAN-only address?");
            EXPECT_EQ(gMessages[0].owner, nullptr);
        } else {
            EXPECT_TRUE(gMessages.empty());
        }
        // The connection goes on in either case.
        ASSERT_TRUE(Until(server, [&] { return FindConnection(app.get(), id, ConnectionKind::Server); }));
        CloseConnection(app.get(), FindConnection(app.get(), id));
    }
    // A resolver that finds nothing: 0x40067 with "Connect".
    gReports.clear();
    const std::string silent = tmp.Recorder("silent", "");
    UOutsidePrograms::SetPath(EOutsideProgram::Resolver, silent.c_str());
    Connect("nowhere.lan:" + port);
    ASSERT_TRUE(Until([&] { return !gReports.empty(); }));
    EXPECT_EQ(gReports[0].code, 0x40067u);
    EXPECT_EQ(gReports[0].label, "Connect");
    EXPECT_EQ(RecordCount(), 0u);
    UOutsidePrograms::SetPath(EOutsideProgram::Resolver, nullptr);
}

// Closing a record while its name is looked up ends the look-up's child; nothing is sent.
TEST_F(Records, TestServerClosingDuringTheLookUpEndsTheChild) {
    TestServerProcess server;
    TempFolder tmp;
    const std::string script = tmp.Recorder("resolver", "sleep 30 & wait");
    UOutsidePrograms::SetPath(EOutsideProgram::Resolver, script.c_str());
    SConnRecord* r = Connect("slow.lan:" + std::to_string(server.Port()));
    loop::RunFor(200);
    EXPECT_EQ(UResolver::GetCount(), 1u);
    CloseConnection(app.get(), r);
    EXPECT_EQ(UResolver::GetCount(), 0u);
    EXPECT_EQ(RecordCount(), 0u);
    loop::RunFor(100);
    EXPECT_FALSE(server.Has("ACCEPT"));
    EXPECT_TRUE(gReports.empty());
    UOutsidePrograms::SetPath(EOutsideProgram::Resolver, nullptr);
}

// The start-up timer connects the address book's entries marked for it, in name order, each with
// its key, id and flags; one that cannot connect does not stop the others.
TEST_F(Records, TestServerStartupEntriesConnectInNameOrder) {
    TestServerProcess server({"--account", "bob:secret"});
    const std::string address = server.Address();
    SPassphraseKey key;
    UEncrypt::MakePassphraseKey(reinterpret_cast<const u8*>("secret"), 6, &key);
    struct Entry {
        const char* name;
        const char* address;
        u8 type;
        u32 flags;
    };
    const Entry entries[] = {
        {"Zed", address.c_str(), 1, AddressFlag::ConnectAtStartup},
        {"Alpha", address.c_str(), 1, AddressFlag::ConnectAtStartup | AddressFlag::ShowChat},
        {"Middle", address.c_str(), 1, 0},
        {"Beta", "127.0.0.1", 0, AddressFlag::ConnectAtStartup},   // no port: Port Required, silent
    };
    std::vector<u32> ids;
    for (const Entry& e : entries) {
        SAddressBookEntry a = {};
        a.name = {reinterpret_cast<const u8*>(e.name), u32(std::strlen(e.name))};
        a.address = {reinterpret_cast<const u8*>(e.address), u32(std::strlen(e.address))};
        a.login = {reinterpret_cast<const u8*>("bob"), 3};
        a.key = reinterpret_cast<const u8*>(&key);
        a.type = e.type;
        a.flags = e.flags;
        ids.push_back(EncodeAddressBookRecord(app.get(), 0, &a));
    }
    ConnectStartupEntries(app.get());
    ASSERT_EQ(RecordCount(), 2u);
    auto* first = static_cast<SConnRecord*>(app->connections.head);
    EXPECT_EQ(Text(&first->name), "Alpha");
    EXPECT_EQ(first->addressBookId, ids[1]);
    EXPECT_EQ(first->addressBookFlags, AddressFlag::ConnectAtStartup | AddressFlag::ShowChat);
    EXPECT_EQ(Text(&first->next->name), "Zed");
    ASSERT_TRUE(Until(server, [&] { return server.Find("LOGIN ", {"OK", "name=\"bob\""}).size() == 2; }));
    ASSERT_EQ(gMessages.size(), 2u);   // Port Required, then the second connection to one address
    EXPECT_EQ(gMessages[0].title, "Port Required");
    EXPECT_EQ(gMessages[1].title, server.Address());
    EXPECT_TRUE(gReports.empty());
}
