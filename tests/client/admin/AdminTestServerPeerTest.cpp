// The administration records against the test server over real TCP on 127.0.0.1: what the server
// writes, the client's readers take; what the client's writers send, the server decodes without a
// fault. The two sides share no code, so each checks the other's reading of the record layouts.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "ErrorCode.h"
#include "client/admin/AdminRecords.h"
#include "client/admin/ConnectionMonitorRecords.h"
#include "client/admin/ProcessListRecords.h"
#include "client/admin/ServerControlRecords.h"
#include "client/admin/ServerHistoryRecords.h"
#include "client/admin/ServerPicture.h"
#include "client/admin/ServerSettingsRecord.h"
#include "client/admin/TrackerEntry.h"
#include "core/UString.h"
#include "graphics/UImage.h"
#include "support/TestServerProcess.h"
#include "support/TransportEndpoint.h"

namespace {

using ZqwTransport::Endpoint;
using ZqwTransport::Message;

// The server starts in Login because each test picks its settings on the command line. A test that
// needs several servers calls TearDown and SetUp by hand between cases, and a reference returned
// by Login must not be used past that point.
class AdminServerPeer : public ZqwTransport::EndpointTest {
protected:
    // A logged-in administrator on a fresh server started with the given settings.
    Endpoint& Login(std::vector<std::string> sets = {}) {
        // Every extra setting becomes its own "--set" pair after the fixed ones, so
        // Login({"history.records=12"}) ends in --set log.hex=64 --set history.records=12.
        std::vector<std::string> args = {"--account", "admin:pw:admin", "--set", "log.hex=64"};
        for (const std::string& s : sets) args.insert(args.end(), {"--set", s});
        server_ = std::make_unique<TestServerProcess>(args);
        EXPECT_GT(server_->Port(), 0);
        Endpoint& e = Connect(server_->Port(), "admin", "pw");
        UTransport::SetMaxMessageSize(e.conn, 0x100000);   // as the client's server connections take
        // An error ends the wait as well, so a refused login does not have to sit out the whole
        // time limit.
        EXPECT_TRUE(Until([&] { return !e.OfType(101).empty() || !e.errors.empty(); }));
        return e;
    }
    // Sends a request and waits for the reply of the answer's type (or an error); a copy of it, or
    // nothing when none came.
    std::optional<Message> Ask(Endpoint& e, u32 type, const std::vector<u8>& data, u32 answer) {
        // The id returned by Send ties the answer to this very request. Matching on the type alone
        // would pick up an older reply when a test asks the same question twice, as the settings
        // test does with 170.
        const u32 id = UTransport::Send(e.conn, type, 0, data.data(), u32(data.size()));
        std::optional<Message> found;
        Until([&] {
            // An error reply has type 1 and counts as an answer, so a caller that needs success
            // must look at the type as well as at the optional. The message is copied because
            // e.received may grow while later steps run.
            for (const Message& m : e.received)
                if (m.reply && m.id == id && (m.type == answer || m.type == 1)) found = m;
            return found.has_value();
        });
        return found;
    }
    // RunUntil, reading the server's log meanwhile so that a long log never stalls it.
    bool Until(std::function<bool()> done) {
        // The null check lets the wait run without a server process.
        return RunUntil([&] {
            if (server_) server_->Poll();
            return done();
        });
    }
    // The log is checked for faults while the server still exists, then the connections are torn
    // down, and the process goes last. The null check matters after a loop that ended in TearDown
    // and SetUp: the framework's own call then finds no server. bad.front() is evaluated only when
    // the expectation fails, so an empty list is never dereferenced.
    void TearDown() override {
        if (server_) {
            const std::vector<std::string> bad = server_->Bad();
            EXPECT_TRUE(bad.empty()) << bad.front();
        }
        EndpointTest::TearDown();
        server_.reset();
    }
    // Null before Login and again after TearDown.
    std::unique_ptr<TestServerProcess> server_;
};

// Makes the key from the password's characters without the terminating zero; a key over one byte
// more would not compare equal.
SPassphraseKey KeyOf(const char* password) {
    SPassphraseKey key;
    UEncrypt::MakePassphraseKey(reinterpret_cast<const u8*>(password), u32(std::strlen(password)), &key);
    return key;
}

}  // namespace

// Two round trips in one test: the first changes fields and checks them in the server's decoded
// log line, the second saves what was read without touching it and expects the server to find
// identical bytes.
TEST_F(AdminServerPeer, SettingsReadAsSentAndSentBackAsRead) {
    Endpoint& e = Login();
    const std::optional<Message> info = Ask(e, 170, {}, 171);
    ASSERT_TRUE(info);
    Settings s;
    // Only s.values is passed, yet the tracker and allow/deny lists fill too, as the row counts
    // below show.
    ReadServerSettings(&s.values, info->data.data(), u32(info->data.size()));
    EXPECT_EQ(S(s.values.name), "Test Server");
    EXPECT_EQ(S(s.values.address), "server.example");
    EXPECT_EQ(s.values.port, 10700u);
    EXPECT_EQ(s.values.transferPort, 10702u);
    EXPECT_EQ(s.values.historyMask, 0x7FFu);
    EXPECT_EQ(s.values.historySizeKB, 1024u);
    EXPECT_FALSE(s.values.speedLimitOn);
    ASSERT_EQ(s.trackers.Rows(), 2u);
    EXPECT_EQ(S(s.Tracker(0)->displayName), "backup.example");
    EXPECT_TRUE(UEncrypt::IsEmptyPassphraseKey(&s.Tracker(0)->key));
    // The key is compared as 32 raw bytes with one made locally from the same password, which
    // proves that the reader takes it from the right offset.
    const SPassphraseKey secret = KeyOf("secret");
    EXPECT_EQ(std::memcmp(&s.Tracker(1)->key, &secret, 32), 0);
    EXPECT_EQ(Str(s.Tracker(1)->groups, s.Tracker(1)->groupsLength), "Servers\nChat\n");
    ASSERT_EQ(s.allowDeny.Rows(), 3u);
    EXPECT_EQ(S(s.Entry(1)->name), "Spammer");
    EXPECT_EQ(s.Entry(1)->kept[2], 9);
    EXPECT_EQ(Str(s.values.greeting, s.values.greetingLength), "Welcome to the test server.");
    ASSERT_NE(s.values.icon, nullptr);
    i32 width = 0, height = 0;
    UImage::GetSize(s.values.icon, &width, &height);
    EXPECT_EQ(width, 152);
    EXPECT_EQ(height, 40);

    // Edited: the fields as the Part's edge cases give them.
    s.values.speedLimitOn = 1;
    // The limit is edited in KB but sent in bytes: 5 * 1024 gives the speed=5120 expected below.
    s.values.speedLimitKB = 5;
    // The changed port must show up twice in the log, in its own field and at the end of the
    // address text.
    s.values.port = 10701;
    s.values.alternatePort = 0;
    STrackerEdit edit{};
    edit.name = {reinterpret_cast<const u8*>("New"), 3};
    edit.address = {reinterpret_cast<const u8*>("new.example"), 11};
    edit.passwordSet = true;
    edit.password = {reinterpret_cast<const u8*>("pw"), 2};
    STrackerEntryItem* added = nullptr;
    // A null item means a new tracker, not a change to an existing one. It lands behind the two
    // that were read, hence trackers=3 and its password under key2.
    ASSERT_TRUE(SaveTrackerEdit(s.trackers.list, nullptr, &edit, &added));
    // Brings the last entry to the front: Office, Spammer, unnamed becomes unnamed, Office,
    // Spammer. Spammer's kept bytes must travel with it, so the 9 checked above turns up at the
    // end of kept2.
    UListModel::MoveRows(s.allowDeny.list, 0, 2, 1);
    ASSERT_TRUE(Ask(e, 172, s.Write(), 173));
    // The expected same=0 is the counterpart of the untouched save further down: here the bytes
    // differ from what the server sent.
    EXPECT_TRUE(server_->WaitFor("DATA 1 < ", 5000, nullptr,
                                 {"address=\"server.example:10701\"", "port=10701", "alternate=0", "speed=5120",
                                  "key0=empty", "key1=secret", "key2=pw", "trackers=3", "entry0=\"|5.6.7.8|no name|deny\"",
                                  "entry1=\"Office|10.0.0.*|the office network|allow\"", "kept2=7,8,9",
                                  "greeting=\"Welcome to the test server.\"", "icon=152x40x4 colours=16", "same=0"}));

    // The server keeps what it was given: read back and saved untouched, the same bytes go out.
    const std::optional<Message> again = Ask(e, 170, {}, 171);
    ASSERT_TRUE(again);
    Settings back;
    ReadServerSettings(&back.values, again->data.data(), u32(again->data.size()));
    // Marked before the request goes out, so that the search covers only this save and not the log
    // line of the first one.
    const size_t from = server_->Mark();
    const std::optional<Message> done = Ask(e, 172, back.Write(), 173);
    ASSERT_TRUE(done);
    // Ask also hands back error replies, so the type has to be checked to know that the save was
    // accepted.
    EXPECT_EQ(done->type, 173u);
    EXPECT_TRUE(server_->WaitFor("DATA 1 < ", 5000, nullptr, {"same=1"}, from));
}

// Damage inside one section costs only that section: a bad greeting offset leaves both lists, the
// general fields and the icon intact. Damage to the record's frame, such as its magic or version,
// is refused with a code and leaves everything empty.
TEST_F(AdminServerPeer, BrokenSettingsRecordsAreReadAsFarAsTheyHold) {
    struct Case {
        const char* fault;
        // 0 where the reader must finish without an error.
        u32 code;
        u32 trackers, entries;
        bool general, greeting;
        // Bits per pixel of the icon after reading and encoding it again; 0 skips the icon check.
        u32 iconBits;
    } cases[] = {
        {"settings.fault=icon17", 0, 2, 3, true, true, 8},
        {"settings.fault=pastend", 0, 2, 3, true, true, 4},
        {"settings.fault=presence", 0, 2, 3, false, true, 4},
        {"settings.fault=offset", 0, 2, 3, true, false, 4},
        {"settings.fault=length", 0, 2, 0, true, true, 4},
        {"settings.fault=magic", 0x10008, 0, 0, false, false, 0},
        {"settings.fault=kind", 0x10008, 0, 0, false, false, 0},
        {"settings.fault=version", 0x10008, 0, 0, false, false, 0},
        {"settings.fault=short", 0x1000a, 0, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Endpoint& e = Login({c.fault});
        const std::optional<Message> info = Ask(e, 170, {}, 171);
        ASSERT_TRUE(info);
        Settings s;
        // The code is caught rather than left to end the test, so the checks below also prove that
        // a refused record leaves no half-filled lists behind.
        EXPECT_EQ(ErrorCodeOf([&] { ReadServerSettings(&s.values, info->data.data(), u32(info->data.size())); }),
                  c.code);
        EXPECT_EQ(s.trackers.Rows(), c.trackers);
        EXPECT_EQ(s.allowDeny.Rows(), c.entries);
        EXPECT_EQ(s.values.name.len != 0, c.general);
        EXPECT_EQ(s.values.greetingLength != 0, c.greeting);
        if (c.iconBits) {
            ASSERT_NE(s.values.icon, nullptr);
            u32 length = 0;
            UMemory::Owned<u8> again = EncodeServerPicture(s.values.icon, &length);
            // Byte 3 of the encoded picture is its depth. Seventeen colours do not fit in 4 bits,
            // which hold 16, so icon17 comes back with 8.
            EXPECT_EQ(again.get()[3], c.iconBits);
        }
        // The framework runs these only once around the whole test, while each case needs a server
        // started with its own fault.
        TearDown();
        SetUp();
    }
}

TEST_F(AdminServerPeer, AnErrorAnswersASaveWhenTheTestAsksForOne) {
    Endpoint& e = Login();
    ASSERT_TRUE(server_->Command("error 172 0x10002"));
    Settings s;
    // An empty Settings will do, since the answer under test is the error and not the result of a
    // save.
    const std::optional<Message> answer = Ask(e, 172, s.Write(), 173);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->type, 1u);
}

TEST_F(AdminServerPeer, ExtraInformationGreetingAndIcons) {
    for (const char* fault : {"", "extra.fault=short", "extra.fault=overrun"}) {
        SCOPED_TRACE(fault);
        Endpoint& e = Login({*fault ? fault : "extra.system=Test OS 1.0"});
        const std::optional<Message> extra = Ask(e, 113, {}, 114);
        ASSERT_TRUE(extra);
        SExtraServerInfo info{};
        // A record that is cut short or whose text overruns it must be refused as a whole, so info
        // is looked at only after a successful parse.
        const bool parsed = ParseExtraServerInfo(extra->data.data(), u32(extra->data.size()), &info);
        EXPECT_EQ(parsed, *fault == 0);
        if (parsed) {
            EXPECT_EQ(Str(info.system, info.systemLength), "Test OS 1.0");
            // 93784 seconds are 1 day, 2 hours, 3 minutes and 4 seconds. The two clock values lie
            // an hour further apart, in milliseconds, so a reader that worked out the running time
            // from them instead of reading its field would fail here.
            EXPECT_EQ(info.runningSeconds, 93784u);
            EXPECT_EQ(info.serverClock - info.startTime, (93784ULL + 3600) * 1000);
        }
        TearDown();
        SetUp();
    }

    Endpoint& e = Login();
    // Sent without Ask, and the wait goes by message type alone, so it holds whether or not the
    // greeting comes marked as a reply.
    UTransport::Send(e.conn, 112, 0, nullptr, 0);
    ASSERT_TRUE(Until([&] { return !e.OfType(107).empty(); }));
    const u8* text = nullptr;
    u32 length = 0;
    ASSERT_TRUE(GetGreetingText(e.OfType(107)[0]->data.data(), u32(e.OfType(107)[0]->data.size()), &text, &length));
    EXPECT_EQ(Str(text, length), "Hello from the test server.\rBe nice.");
    ASSERT_TRUE(server_->Command("set greeting.fault empty"));
    UTransport::Send(e.conn, 112, 0, nullptr, 0);
    // The first greeting is still in the received list, so the wait is for a second one and the
    // check takes index 1.
    ASSERT_TRUE(Until([&] { return e.OfType(107).size() == 2; }));
    EXPECT_FALSE(GetGreetingText(e.OfType(107)[1]->data.data(), u32(e.OfType(107)[1]->data.size()), &text, &length));

    struct Icon {
        const char* kind;
        bool decodes;
        // Checked only for icons that decode; 17 colours again need 8 bits where 16 fit in 4.
        u32 depth;
    } icons[] = {{"valid", true, 4}, {"colours17", true, 8}, {"width0", false, 0}, {"bits3", false, 0}};
    for (const Icon& icon : icons) {
        SCOPED_TRACE(icon.kind);
        // All four icons arrive on one connection, so the count is taken before the command and
        // the wait is for it to grow.
        const size_t before = e.OfType(106).size();
        ASSERT_TRUE(server_->Command(std::string("icon 1 ") + icon.kind));
        ASSERT_TRUE(Until([&] { return e.OfType(106).size() > before; }));
        const Message* m = e.OfType(106).back();
        SServerIconBlock* block = NewServerIconBlock(m->data.data(), u32(m->data.size()));
        EXPECT_EQ(block != nullptr, icon.decodes);
        if (block) {
            EXPECT_EQ(block->pixmap.depth, icon.depth);
        }
        // Reached for refused icons too, where block is null.
        UMemory::Free(&block);
    }
}

// None of these requests is checked by a reply; the server's decoded log line is the evidence that
// the layout was right.
TEST_F(AdminServerPeer, ShutdownUpgradeAndProcessActionsAreLoggedAsSent) {
    Endpoint& e = Login();
    u8 out[300];
    const u32 n = BuildShutdownRequest(kShutdownRestart, reinterpret_cast<const u8*>("bye"), 3, out, sizeof out);
    UTransport::Send(e.conn, 174, 0, out, n);
    // Waiting here also makes it fine to reuse the buffer below, as the server has already
    // received these bytes.
    EXPECT_TRUE(server_->WaitFor("DATA 1 < ", 5000, nullptr, {"mode=2", "message=\"bye\""}));
    UTransport::Send(e.conn, 175, 0, nullptr, 0);
    EXPECT_TRUE(server_->WaitFor("MSG 1 < ", 5000, nullptr, {"type=175", "length=0"}));
    SProcessRow row{};
    row.processId = 412;
    // Both numbers must reach the server, which logs them as pid and word; the rest of the row
    // stays zero.
    row.secondWord = 1237;
    const u32 m = BuildProcessAction(kProcessTerminate, &row, out, sizeof out);
    UTransport::Send(e.conn, 804, 0, out, m);
    EXPECT_TRUE(server_->WaitFor("DATA 1 < ", 5000, nullptr, {"action=1", "pid=412", "word=1237"}));
}

// A join reply fills the list in one go, then single events are appended to it. A record that
// points past its end still yields all 12 rows, while a reply that is too short is an error and
// adds none.
TEST_F(AdminServerPeer, HistoryJoinRepliesAndStreamedEvents) {
    struct Case {
        const char* join;
        u32 code, rows;
    } cases[] = {
        {"history.records=12", 0, 12},
        {"history.join=many", 0, 3000},
        {"history.join=pastend", 0, 12},
        {"history.join=short", 0x1000a, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.join);
        Endpoint& e = Login({c.join});
        const std::optional<Message> reply = Ask(e, 180, {}, 181);
        ASSERT_TRUE(reply);
        // This list gets a function to free its items; the monitor and process lists get null, and
        // their rows are released through DisposeMonitorRows and ClearProcessList.
        ListFixture history(GetHistoryColumns(), kHistoryColumnCount, kHistoryRowHeight, FreeHistoryListItem);
        EXPECT_EQ(ErrorCodeOf([&] {
                      AddHistoryRecords(history.list, history.header, reply->data.data(), u32(reply->data.size()));
                  }),
                  c.code);
        EXPECT_EQ(history.Rows(), c.rows);
        // True for the healthy case and for pastend, so streaming is also tried after a damaged
        // join.
        if (c.rows == 12) {
            ASSERT_TRUE(server_->Command("history 1 2100"));
            ASSERT_TRUE(Until([&] { return e.OfType(183).size() == 2100; }));
            for (const Message* m : e.OfType(183)) AddHistoryEvent(history.list, history.header, m->data.data(), u32(m->data.size()));
            // 12 joined rows and 2100 events make 2112, and the list must stop at its maximum. The
            // limit belongs to the events: the join reply with 3000 records keeps them all.
            EXPECT_EQ(history.Rows(), kHistoryMaxRows);
            UTransport::Send(e.conn, 182, 0, nullptr, 0);
            EXPECT_TRUE(server_->WaitFor("MSG 1 < ", 5000, nullptr, {"type=182"}));
        }
        TearDown();
        SetUp();
    }
}

TEST_F(AdminServerPeer, ConnectionMonitorSnapshotsAndAnErrorReply) {
    Endpoint& e = Login();
    UTransport::Send(e.conn, 140, 0, nullptr, 0);
    const std::optional<Message> info = Ask(e, 142, {}, 143);
    ASSERT_TRUE(info);
    ListFixture monitor(GetMonitorColumns(), kMonitorColumnCount, kMonitorRowHeight, nullptr);
    SMonitorRows rows;
    InitMonitorRows(&rows, monitor.list);
    ReadMonitorSnapshot(&rows, monitor.header, info->data.data(), u32(info->data.size()));
    EXPECT_EQ(monitor.Rows(), 7u);
    SPString totals;
    FormatMonitorTotals(&rows, &totals);
    // The two transfers and three users make five of the seven connections; the other two count
    // only in the last figure.
    EXPECT_EQ(S(totals), "1 download (150.0K/sec),  1 upload (50.0K/sec),  3 users,  7 connections");
    u32 validPaths = 0;
    for (u32 r = 0; r < monitor.Rows(); ++r) {
        SMonitorDetails details;
        FormatMonitorDetails(monitor.Item<SMonitorRow>(r), &details);
        validPaths += details.hasPath;
    }
    EXPECT_EQ(validPaths, 2u);
    // Must come before monitor goes out of scope, because rows was set up on its list.
    DisposeMonitorRows(&rows);

    // "once" limits the error to the next 142.
    ASSERT_TRUE(server_->Command("error 142 0x10002 once"));
    const std::optional<Message> refused = Ask(e, 142, {}, 143);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->type, 1u);
    UTransport::Send(e.conn, 141, 0, nullptr, 0);
    EXPECT_TRUE(server_->WaitFor("MSG 1 < ", 5000, nullptr, {"type=141"}));
}

TEST_F(AdminServerPeer, ProcessListsAskedAndUnasked) {
    struct Case {
        const char* set;
        bool read;
        u32 rows;
        // Column titles from left to right; a column that the server's data does not support is
        // missing, such as %CPU for cpu101.
        std::vector<std::string> shown;
    } cases[] = {
        {"process.set=full", true, 5, {"User", "Name", "%CPU", "CPU Time", "Used Mem", "Mem Limit", "Memory", "Launch Time"}},
        {"process.set=nousers", true, 5, {"Name", "%CPU", "Used Mem", "Memory", "Launch Time"}},
        {"process.set=cpu101", true, 5, {"User", "Name", "CPU Time", "Used Mem", "Mem Limit", "Memory", "Launch Time"}},
        {"process.set=nolimits", true, 5, {"User", "Name", "%CPU", "CPU Time", "Used Mem", "Memory", "Launch Time"}},
        {"process.set=empty", true, 0, {"Name", "%CPU", "Memory"}},
        {"process.set=short", false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        Endpoint& e = Login({c.set});
        const std::optional<Message> list = Ask(e, 800, {}, 803);
        ASSERT_TRUE(list);
        ListFixture processes(GetProcessColumns(), kProcessColumnCount, kProcessRowHeight, nullptr);
        SProcessList rows;
        InitProcessList(&rows, processes.list);
        SProcessListSummary summary;
        ReadProcessList(&rows, processes.header, list->data.data(), u32(list->data.size()), nullptr, 0, &summary);
        EXPECT_EQ(summary.read, c.read);
        EXPECT_EQ(processes.Rows(), c.rows);
        if (c.read) {
            std::vector<std::string> shown;
            // order maps a place on screen to an index in specs, so the titles come out as the
            // user sees them and not in the order they are defined.
            for (u32 place = 0; place < UColumnHeader::GetShownCount(processes.header); ++place)
                shown.push_back(S(*processes.header->specs[processes.header->order[place]].title));
            EXPECT_EQ(shown, c.shown);
        }
        // Refreshed, and sent unasked.
        ASSERT_TRUE(Ask(e, 802, {}, 803));
        ASSERT_TRUE(server_->Command("processes 1"));
        ASSERT_TRUE(Until([&] {
            // Up to three 803 messages are in the list by now: the replies to 800 and 802 and the
            // one the command triggers. Only the last lacks the reply mark.
            u32 unasked = 0;
            for (const Message* m : e.OfType(803)) unasked += !m->reply;
            return unasked == 1;
        }));
        UTransport::Send(e.conn, 801, 0, nullptr, 0);
        EXPECT_TRUE(server_->WaitFor("MSG 1 < ", 5000, nullptr, {"type=801"}));
        // Done while the list still exists, since rows was set up on it.
        ClearProcessList(&rows);
        TearDown();
        SetUp();
    }
}
