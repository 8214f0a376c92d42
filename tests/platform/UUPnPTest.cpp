// Port mapping against a stand-in gateway on 127.0.0.1: the searches go to its loopback UDP port,
// never to the multicast group.
#include "platform/net/UUPnP.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <sys/time.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/UError.h"
#include "core/UMemory.h"
#include "peers/UPnPRouter.h"
#include "platform/UAppHooks.h"
#include "platform/UEventLoop.h"
#include "platform/UTimer.h"
#include "platform/net/USocket.h"
#include "platform/net/UResolver.h"
#include "platform/UOutsidePrograms.h"
#include "TempFolder.h"
#include "support/ProcessCheck.h"
#include "ErrorCode.h"
#include "core/HexHelp.h"

namespace {

// ms comes from the timer clock, which some tests speed up, so differences between lines are in
// that clock's milliseconds and not in real ones.
struct LogLine {
    std::string text;
    bool failure;
    u64 ms;
};

struct Journal {
    std::vector<LogLine> lines;
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const LogLine& l : lines) t.push_back(l.text);
        return t;
    }
    // Compares whole lines with their newline, so a mere part of a line does not match.
    bool Has(const std::string& s) const {
        for (const LogLine& l : lines)
            if (l.text == s) return true;
        return false;
    }
    // A job counts as over once one of these four lines is in the journal. The line for a router
    // that never replied is not among them, so a test that may end that way must wait for it as
    // well.
    bool Ended() const {
        for (const char* end : {"Received reply, all done! Yay!\n", "Error, disconnected!\n",
                                "Received incompatible desc reply!\n", "Router refused the port mapping.\n"})
            if (Has(end)) return true;
        return false;
    }
};

// Copies the text by its length, so the journal does not depend on the caller's buffer after the
// call.
void Record(void* context, const u8* text, u32 length, bool failure) {
    static_cast<Journal*>(context)->lines.push_back(
        {std::string(reinterpret_cast<const char*>(text), length), failure, UTimer::GetMilliseconds()});
}

// Shared by the polling timer and the watchdog, which both get its address as their context.
struct RunState {
    std::function<bool()> done;
    bool timedOut = false;
};
void CheckDone(void* context, STimer*) {
    auto* r = static_cast<RunState*>(context);
    // The quit flag is what makes UEventLoop::Run return to RunUntil.
    if (r->done()) UAppHooks::SetQuitFlag();
}
void Watchdog(void* context, STimer*) {
    static_cast<RunState*>(context)->timedOut = true;
    UAppHooks::SetQuitFlag();
}

// Runs the loop until done() holds or the watchdog (in clock milliseconds) fires.
bool RunUntil(std::function<bool()> done, u32 watchdogMs = 20000) {
    RunState r{std::move(done)};
    UAppHooks::ResetQuitState();
    // If the condition holds already, the loop is not entered and no time passes.
    if (r.done()) return true;
    // The condition is polled every 2 ms. Both timers point to r on this stack, so they have to be
    // disposed of before the return.
    STimer* check = UTimer::NewStarted(&CheckDone, &r, 2, 1);
    STimer* dog = UTimer::NewStarted(&Watchdog, &r, watchdogMs, 0);
    UEventLoop::Run();
    UTimer::Dispose(&check);
    UTimer::Dispose(&dog);
    // The flag that ended this loop would otherwise still be set for whoever runs a loop next.
    UAppHooks::ResetQuitState();
    return !r.timedOut;
}

class UPnP : public testing::Test {
protected:
    SPString protocol = P("TCP"), client = P("192.168.1.20"), description = P("ZQWClientDCC");
    // The request points to the strings above, which live as long as the fixture. The null is the
    // remote host, sent as an empty element; then come external port 10600, internal port 10601, a
    // lease of 0 and the enabled mark.
    SUPnPRequest request{&protocol, nullptr, &client, &description, 10600, 10601, 0, 1};
    SUPnPMapper* mapper = nullptr;
    Journal journal;

    void SetUp() override {
        USocket::Init();
        // The loop hands socket events on through this dispatcher; without it the mapper would not
        // learn of answers or connections.
        UEventLoop::SetDispatcher(kSourceSocket, &USocket::HandleEvent);
        UAppHooks::ResetQuitState();
        mapper = UUPnP::NewMapper();
        UUPnP::SetLogHandler(mapper, &Record, &journal);
    }
    // Runs before the fixture's members are destroyed, so the journal is still there should the
    // mapper log while it is taken down.
    void TearDown() override { UUPnP::DisposeMapper(&mapper); }

    void Start(upnppeer::Router& router) {
        const std::string at = router.SearchAddress();
        UUPnP::SetDiscoveryAddress(mapper, reinterpret_cast<const u8*>(at.data()), u32(at.size()));
        UUPnP::StartMapping(mapper, &request);
    }
};

// The HOST line names the multicast group even though the tests send the datagram to loopback, for
// the whole text is compared byte by byte.
const std::string kSearch =
    "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\n"
    "ST: urn:schemas-upnp-org:service:WANIPConnection:1\r\n\r\n";

// What the fixture's request must turn into. Its size is also the Content-Length that the POST has
// to announce.
const std::string kBody =
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n<s:Body>\r\n"
    "<u:AddPortMapping xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">\r\n"
    "<NewRemoteHost></NewRemoteHost>\r\n<NewExternalPort>10600</NewExternalPort>\r\n"
    "<NewProtocol>TCP</NewProtocol>\r\n<NewInternalPort>10601</NewInternalPort>\r\n"
    "<NewInternalClient>192.168.1.20</NewInternalClient>\r\n<NewEnabled>1</NewEnabled>\r\n"
    "<NewPortMappingDescription>ZQWClientDCC</NewPortMappingDescription>\r\n"
    "<NewLeaseDuration>0</NewLeaseDuration>\r\n</u:AddPortMapping>\r\n</s:Body>\r\n</s:Envelope>\r\n";
}  // namespace

TEST_F(UPnP, MapsAPortWithTheExactRequests) {
    upnppeer::Config config;
    // The router puts its own port in place of %PORT%, since that is not known until it runs.
    config.searchAnswers = {upnppeer::SearchAnswer("http://127.0.0.1:%PORT%/rootDesc.xml")};
    config.description = upnppeer::Description("/ctl/IPConn");
    config.soapAnswer = upnppeer::kSoapOk;
    upnppeer::Router router(config);
    Start(router);
    ASSERT_TRUE(RunUntil([&] { return journal.Ended(); }));

    const std::string host = "127.0.0.1:" + std::to_string(router.HttpPort());
    // "Connecting" and "Connected" come twice because both requests ask for Connection: close, so
    // the command needs a connection of its own.
    const std::vector<std::string> expect = {
        "Requesting 192.168.1.20:10601 be mapped...\n",
        "Sent discover packet.\n",
        "Received good discover reply.\n",
        "Connecting to router at " + host + "...\n",
        "Connected.\n",
        "Sent request for desc.\n",
        "Received good desc reply.\n",
        "Connecting to router at " + host + "...\n",
        "Connected.\n",
        "Sent port mapping command.\n",
        "Received reply, all done! Yay!\n",
    };
    EXPECT_EQ(journal.Texts(), expect);
    for (const LogLine& l : journal.lines) EXPECT_FALSE(l.failure) << l.text;

    const std::vector<std::string> searches = router.Searches();
    ASSERT_GE(searches.size(), 1u);
    EXPECT_EQ(searches[0], kSearch);
    EXPECT_EQ(searches[0].size(), 132u);
    const std::vector<std::string> requests = router.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], "GET /rootDesc.xml HTTP/1.1\r\nHost: " + host +
                               "\r\nAccept: */*\r\nAccept-Language: en\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(requests[1], "POST /ctl/IPConn HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: " +
                               std::to_string(kBody.size()) +
                               "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n"
                               "SOAPACTION: \"urn:schemas-upnp-org:service:WANIPConnection:1#AddPortMapping\"\r\n"
                               "Connection: close\r\n\r\n" + kBody);
    // A mapper serves one job. Even after a success a second start is refused, which is why tests
    // with several rows make a new mapper for each.
    EXPECT_EQ(ErrorCodeOf([&] { UUPnP::StartMapping(mapper, &request); }), ErrCode::ProtocolBreach);
}

TEST_F(UPnP, EachFailurePath) {
    const std::string good = upnppeer::SearchAnswer("http://127.0.0.1:%PORT%/rootDesc.xml");
    struct Case {
        const char* what;
        std::vector<std::string> answers;
        std::string description;
        std::string soap;
        const char* last;          // the line that ends the job
        bool lastIsFailure;
        const char* mustLog;       // another line that must appear, or null
        size_t requests;           // HTTP requests the router saw
        const char* postPath;      // the path of the POST, when there is one
    };
    const std::string otherHost = upnppeer::SearchAnswer("http://127.0.0.2:%PORT%/rootDesc.xml");
    const std::string otherService =
        upnppeer::SearchAnswer("http://127.0.0.1:%PORT%/x.xml", "urn:schemas-upnp-org:service:WANPPPConnection:1");
    // Rows with two answers put the unusable one first: the refusal must be logged and the search
    // must go on to the good one. Where the description is refused, one request is expected, the
    // GET, as no POST may follow. An empty soap text makes the router close without an answer.
    const Case cases[] = {
        {"another service first, then ours", {otherService, good}, upnppeer::Description("/ctl/IPConn"),
         upnppeer::kSoapOk, "Received reply, all done! Yay!\n", false, "Received incompatible discover reply.\n", 2,
         "POST /ctl/IPConn "},
        {"a LOCATION on another host is not followed", {otherHost, good}, upnppeer::Description("/ctl/IPConn"),
         upnppeer::kSoapOk, "Received reply, all done! Yay!\n", false, "Received incompatible discover reply.\n", 2,
         "POST /ctl/IPConn "},
        {"no WANIPConnection in the description", {good},
         upnppeer::Description("/ctl/IPConn", "urn:schemas-upnp-org:service:WANPPPConnection:1"), "",
         "Received incompatible desc reply!\n", true, nullptr, 1, nullptr},
        {"a control URL on another host", {good}, upnppeer::Description("http://10.9.9.9:80/ctl/IPConn"), "",
         "Received incompatible desc reply!\n", true, nullptr, 1, nullptr},
        {"a control URL with our host replaces host and path", {good},
         upnppeer::Description("http://127.0.0.1:%PORT%/upnp/control/WANIPConn1"), upnppeer::kSoapOk,
         "Received reply, all done! Yay!\n", false, nullptr, 2, "POST /upnp/control/WANIPConn1 "},
        {"the router refuses the mapping", {good}, upnppeer::Description("/ctl/IPConn"), upnppeer::kSoapFault,
         "Router refused the port mapping.\n", true, nullptr, 2, "POST /ctl/IPConn "},
        {"the router closes without an answer", {good}, upnppeer::Description("/ctl/IPConn"), "",
         "Error, disconnected!\n", true, nullptr, 2, "POST /ctl/IPConn "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Disposed of before the journal is emptied, so that nothing the old mapper may log at its
        // end counts for this row.
        UUPnP::DisposeMapper(&mapper);
        journal.lines.clear();
        mapper = UUPnP::NewMapper();
        UUPnP::SetLogHandler(mapper, &Record, &journal);
        upnppeer::Config config;
        config.searchAnswers = c.answers;
        config.description = c.description;
        config.soapAnswer = c.soap;
        upnppeer::Router router(config);
        Start(router);
        ASSERT_TRUE(RunUntil([&] { return journal.Ended(); }));
        ASSERT_FALSE(journal.lines.empty());
        EXPECT_EQ(journal.lines.back().text, c.last);
        EXPECT_EQ(journal.lines.back().failure, c.lastIsFailure);
        if (c.mustLog) {
            EXPECT_TRUE(journal.Has(c.mustLog));
            for (const LogLine& l : journal.lines) {
                if (l.text == c.mustLog) {
                    // A refused answer is marked as a failure line even though the job goes on and
                    // succeeds.
                    EXPECT_TRUE(l.failure);
                }
            }
        }
        const std::vector<std::string> requests = router.Requests();
        EXPECT_EQ(requests.size(), c.requests);
        if (c.postPath && requests.size() == 2) {
            // rfind from position 0 tests for a prefix. The blank at the end of postPath makes
            // sure that the path stops there and is not just the start of a longer one.
            EXPECT_EQ(requests[1].rfind(c.postPath, 0), 0u) << requests[1];
        }
    }
}

TEST_F(UPnP, ADescriptionPastTheLimitIsCutAndStillRead) {
    upnppeer::Config config;
    config.searchAnswers = {upnppeer::SearchAnswer("http://127.0.0.1:%PORT%/rootDesc.xml")};
    config.description = upnppeer::Description("/ctl/IPConn");
    // 614400 bytes of padding. The mapper has to drop what is past its limit, keep the part with
    // the control URL and carry on to the POST.
    config.descriptionPadding = 600 * 1024;
    config.soapAnswer = upnppeer::kSoapOk;
    upnppeer::Router router(config);
    Start(router);
    ASSERT_TRUE(RunUntil([&] { return journal.Ended(); }));
    EXPECT_EQ(journal.lines.back().text, "Received reply, all done! Yay!\n");
}

TEST_F(UPnP, ARefusedDescriptionConnectionEndsTheJob) {
    // The LOCATION names a port on which nothing listens.
    int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so bind picks a free one and getsockname tells which. Once the socket
    // is closed nothing listens there, and a connection to it is refused.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t n = sizeof sa;
    getsockname(probe, reinterpret_cast<sockaddr*>(&sa), &n);
    const std::string closed = std::to_string(ntohs(sa.sin_port));
    close(probe);
    upnppeer::Config config;
    config.searchAnswers = {upnppeer::SearchAnswer("http://127.0.0.1:" + closed + "/rootDesc.xml")};
    upnppeer::Router router(config);
    Start(router);
    ASSERT_TRUE(RunUntil([&] { return journal.Ended(); }));
    // A connection that fails at this stage ends with the same line as an unusable description,
    // and "Connected." must not come before it.
    EXPECT_EQ(journal.lines.back().text, "Received incompatible desc reply!\n");
    EXPECT_FALSE(journal.Has("Connected.\n"));
}

namespace {
// A clock that runs twenty times fast, so four seconds of searching pass in a fifth of a second.
u64 gFastStart = 0;
u64 RealMicros() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return u64(tv.tv_sec) * 1000000 + u64(tv.tv_usec);
}
// gFastStart has to be set to the real time before this clock is installed. 200 ms of real time
// after that read as 4000 ms.
u64 FastClock() { return gFastStart + (RealMicros() - gFastStart) * 20; }
}  // namespace

TEST_F(UPnP, FourSearchesThenTheRouterFailedLine) {
    upnppeer::Router router(upnppeer::Config{});   // stays silent
    gFastStart = RealMicros();
    UTimer::SetClockSource(&FastClock);
    const u64 started = UTimer::GetMilliseconds();   // the search timer starts before the first send
    Start(router);
    const char* failed =
        "Router failed to reply, may not exist or does not support UPnP.  Configure it yourself/manually instead.\n";
    // The watchdog counts in the fast clock too: 400000 of its milliseconds are 20 real seconds.
    const bool ended = RunUntil([&] { return journal.Has(failed); }, 20000 * 20);
    // Put back before the assertion, which on failure leaves the test at once and would keep the
    // fast clock for later ones.
    UTimer::SetClockSource(nullptr);
    ASSERT_TRUE(ended);
    std::vector<u64> sent;
    for (const LogLine& l : journal.lines)
        if (l.text == "Sent discover packet.\n") sent.push_back(l.ms);
    ASSERT_EQ(sent.size(), 4u);
    // The ticks are a second apart from the start; the first send is logged a moment after it.
    for (size_t i = 1; i < sent.size(); ++i) EXPECT_GE(sent[i] - started, 1000u * i);
    EXPECT_EQ(journal.lines.back().text, failed);
    EXPECT_TRUE(journal.lines.back().failure);
    // The fourth search gets its full second as well, so the failure line can't come before 4000
    // ms.
    EXPECT_GE(journal.lines.back().ms - started, 4000u);
    EXPECT_EQ(router.Searches().size(), 4u);
}

TEST(UPnPParsing, SplitUrl) {
    struct Case { const char* text; const char* host; const char* path; };
    // The scheme and leading blanks are dropped and a missing path becomes "/". A text that starts
    // with "/" has no host, and doubled slashes do not end up in the path: "/host//a/b" gives
    // "host" and "/a/b".
    const Case cases[] = {
        {"http://10.0.0.1:5000/desc/root", "10.0.0.1:5000", "/desc/root"},
        {"  /ctl/IPConn", "", "/ctl/IPConn"},
        {"http://192.168.0.1", "192.168.0.1", "/"},
        {"http:///host//a/b", "host", "/a/b"},
        {"router.local/x", "router.local", "/x"},
        {"", "", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        u8 host[95], path[255];
        // Both lengths go in as capacities and come back as the lengths used, so they must be set
        // again before each call.
        u32 h = sizeof host, p = sizeof path;
        UUPnP::SplitUrl(reinterpret_cast<const u8*>(c.text), u32(std::strlen(c.text)), host, &h, path, &p);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(host), h), c.host);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(path), p), c.path);
    }
    // Cut to the capacities: the path keeps its "/".
    const std::string longUrl = "http://" + std::string(200, 'h') + "/" + std::string(300, 'p');
    u8 host[95], path[255];
    u32 h = sizeof host, p = sizeof path;
    // The 200 letters of the host are cut to 95, and the path of 301 bytes, slash included, to
    // 255.
    UUPnP::SplitUrl(reinterpret_cast<const u8*>(longUrl.data()), u32(longUrl.size()), host, &h, path, &p);
    EXPECT_EQ(h, 95u);
    EXPECT_EQ(p, 255u);
    EXPECT_EQ(path[0], '/');
}

TEST(UPnPParsing, AnswersAndDottedQuads) {
    // The sender's port is 1900 while the good answer names 5000: the addresses have to agree, not
    // the ports.
    const std::string from = "10.0.0.1:1900";
    // Joins host and path with a blank, or gives "-" for a refused answer, so one comparison
    // covers both outputs.
    auto parse = [&](const std::string& datagram, const std::string& sender) {
        u8 host[95], path[255];
        u32 h = sizeof host, p = sizeof path;
        const bool ok = UUPnP::ParseDiscoveryReply(reinterpret_cast<const u8*>(datagram.data()), u32(datagram.size()),
                                                   reinterpret_cast<const u8*>(sender.data()), u32(sender.size()),
                                                   host, &h, path, &p);
        return ok ? std::string(reinterpret_cast<char*>(host), h) + " " + std::string(reinterpret_cast<char*>(path), p)
                  : std::string("-");
    };
    EXPECT_EQ(parse(upnppeer::SearchAnswer("http://10.0.0.1:5000/desc/root"), from), "10.0.0.1:5000 /desc/root");
    EXPECT_EQ(parse("http/1.1 200 OK\r\nst: URN:schemas-upnp-org:service:WANIPConnection:1\r\nlocation:"
                    "http://10.0.0.1/d   \r\n\r\n",
                    from),
              "10.0.0.1 /d");                                                       // case and trailing spaces
    EXPECT_EQ(parse(upnppeer::SearchAnswer("http://10.0.0.1:5000/d"), "10.0.0.2:1900"), "-");   // foreign host
    EXPECT_EQ(parse("NOTIFY * HTTP/1.1\r\nNT: urn:schemas-upnp-org:service:WANIPConnection:1\r\nLOCATION: "
                    "http://10.0.0.1/d\r\n\r\n",
                    from),
              "-");                                                                  // not an answer
    EXPECT_EQ(parse(upnppeer::SearchAnswer("http://10.0.0.1/a b"), from), "-");     // a space in the path
    EXPECT_EQ(parse(upnppeer::SearchAnswer("/only/a/path"), from), "-");            // no host
    // A good status and service but no LOCATION leaves nothing to connect to.
    EXPECT_EQ(parse("HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:service:WANIPConnection:1\r\n\r\n", from), "-");

    struct Status { const char* text; bool ok; };
    // The status must be exactly 200: the text after it may be missing, but "2000" is not accepted
    // although it starts the same way.
    const Status statuses[] = {{"HTTP/1.1 200 OK\r\n", true}, {"HTTP/1.0 200\r\n", true},
                               {"HTTP/1.1 500 Internal Server Error\r\n", false}, {"HTTP/1.1 2000\r\n", false},
                               {"garbage", false}, {"HTTP/1.1", false}};
    for (const Status& s : statuses)
        EXPECT_EQ(UUPnP::IsSuccessReply(reinterpret_cast<const u8*>(s.text), u32(std::strlen(s.text))), s.ok) << s.text;

    SPString quad = P("192.168.1.20");
    // Shifts bind tighter than |, so 192 lands in the lowest byte and 20 in the highest. On a
    // little-endian machine the bytes then lie in memory in address order, as the checks on bytes
    // confirm.
    EXPECT_EQ(UUPnP::ParseDottedQuad(&quad), 192u | 168u << 8 | 1u << 16 | 20u << 24);
    u8 bytes[4];
    const u32 word = UUPnP::ParseDottedQuad(&quad);
    std::memcpy(bytes, &word, 4);
    EXPECT_EQ(bytes[0], 192);
    EXPECT_EQ(bytes[3], 20);
}

TEST(UPnPParsing, SoapBodyAndArguments) {
    // The names hold the characters that XML reserves. They must come out as &lt;, &amp; and &gt;,
    // or they would break the body apart.
    SPString protocol = P("UDP"), remote = P("a<b&c"), client = P("10.0.0.9"), description = P("x>y");
    SUPnPRequest r{&protocol, &remote, &client, &description, 1, 65535, 3600, 1};
    u8 out[4096];
    const u32 n = UUPnP::BuildSoapBody(&r, out, sizeof out);
    const std::string body(reinterpret_cast<char*>(out), n);
    EXPECT_NE(body.find("<NewRemoteHost>a&lt;b&amp;c</NewRemoteHost>\r\n"), std::string::npos);
    EXPECT_NE(body.find("<NewPortMappingDescription>x&gt;y</NewPortMappingDescription>\r\n"), std::string::npos);
    EXPECT_NE(body.find("<NewInternalPort>65535</NewInternalPort>\r\n<NewInternalClient>10.0.0.9"), std::string::npos);
    EXPECT_NE(body.find("<NewLeaseDuration>3600</NewLeaseDuration>"), std::string::npos);
    // A body that does not fit is cut, and the return value is the number of bytes written and not
    // the length it would have needed.
    EXPECT_EQ(UUPnP::BuildSoapBody(&r, out, 40), 40u);   // cut to the capacity

    USocket::Init();
    SUPnPMapper* m = UUPnP::NewMapper();
    // A missing request, a null mapper and a log handler for a null mapper are all refused with
    // the same error.
    EXPECT_EQ(ErrorCodeOf([&] { UUPnP::StartMapping(m, nullptr); }), ErrCode::InvalidValue);
    EXPECT_EQ(ErrorCodeOf([&] { UUPnP::StartMapping(nullptr, &r); }), ErrCode::InvalidValue);
    EXPECT_EQ(ErrorCodeOf([&] { UUPnP::SetLogHandler(nullptr, nullptr, nullptr); }), ErrCode::InvalidValue);
    UUPnP::DisposeMapper(&m);
    EXPECT_EQ(m, nullptr);
    // The handle is null by now, and the next call passes no handle at all; both must do nothing.
    UUPnP::DisposeMapper(&m);
    UUPnP::DisposeMapper(nullptr);
}

namespace {
// A clock whose speed the test changes as a job goes; it never jumps.
u64 gStageClockBase = 0, gStageRealBase = 0, gStageSpeed = 1;
// The time at the last change of speed, plus the real time since then multiplied by the present
// speed.
u64 StageClock() { return gStageClockBase + (RealMicros() - gStageRealBase) * gStageSpeed; }
void SetStageSpeed(u64 speed) {
    // Read before the bases change, so that the clock runs on from where it stands. After 3 s at
    // speed 1 a change to 20 lets the next real second end at 23 s, not at 80.
    const u64 now = StageClock();
    gStageRealBase = RealMicros();
    gStageClockBase = now;
    gStageSpeed = speed;
}
// Starts at the real time and speed 1. The destructor takes the clock away again even when a
// failed assertion leaves the test early.
struct StageClockScope {
    StageClockScope() {
        gStageRealBase = RealMicros();
        gStageClockBase = gStageRealBase;
        gStageSpeed = 1;
        UTimer::SetClockSource(&StageClock);
    }
    ~StageClockScope() { UTimer::SetClockSource(nullptr); }
};

const char* const kRouterFailed =
    "Router failed to reply, may not exist or does not support UPnP.  Configure it yourself/manually instead.\n";

// Gives the time of the first line with this text, or 0 when there is none.
u64 MsOf(const Journal& j, const std::string& text) {
    for (const LogLine& l : j.lines)
        if (l.text == text) return l.ms;
    return 0;
}

size_t CountOf(const Journal& j, const std::string& text) {
    size_t n = 0;
    for (const LogLine& l : j.lines) n += l.text == text;
    return n;
}
}  // namespace

TEST(UPnPParsing, HostIsSender) {
    // A name is compared by the address its look-up gave (null: the look-up failed).
    const struct {
        const char* host;
        const char* sender;
        const char* resolved;
        bool same;
    } rows[] = {
        {"10.0.0.1:5000", "10.0.0.1:1900", nullptr, true},
        {"10.0.0.1", "10.0.0.1:1900", nullptr, true},
        {"10.0.0.2:5000", "10.0.0.1:1900", "10.0.0.1", false},
        {"localhost:5000", "127.0.0.1:1900", "127.0.0.1", true},
        {"LOCALHOST", "127.0.0.1:1900", "127.0.0.1", true},
        {"localhost:5000", "127.0.0.2:1900", "127.0.0.1", false},
        {"localhost", "10.0.0.1:1900", "127.0.0.1", false},
        {"localhost", "127.0.0.1:1900", nullptr, false},
        {"no-such-host.invalid", "127.0.0.1:1900", nullptr, false},
        {":5000", "127.0.0.1:1900", "127.0.0.1", false},
        {"localhost", "not an address", "127.0.0.1", false},
        {"localhost", "", "127.0.0.1", false},
    };
    for (const auto& r : rows) {
        in_addr resolved{};
        if (r.resolved) inet_pton(AF_INET, r.resolved, &resolved);
        // The look-up result is passed as its four address bytes in network order, or as null when
        // there was none.
        EXPECT_EQ(UUPnP::HostIsSender(reinterpret_cast<const u8*>(r.host), u32(std::strlen(r.host)),
                                      reinterpret_cast<const u8*>(r.sender), u32(std::strlen(r.sender)),
                                      r.resolved ? reinterpret_cast<const u8*>(&resolved.s_addr) : nullptr),
                  r.same)
            << r.host << " from " << r.sender;
    }
    // The parser leaves names to that check, and still refuses a foreign address.
    u8 host[95], path[255];
    u32 h = sizeof host, p = sizeof path;
    const std::string named = upnppeer::SearchAnswer("http://router.lan:5000/d");
    EXPECT_TRUE(UUPnP::ParseDiscoveryReply(reinterpret_cast<const u8*>(named.data()), u32(named.size()),
                                           reinterpret_cast<const u8*>("10.0.0.1:1900"), 13, host, &h, path, &p));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(host), h), "router.lan:5000");
}

// A router that names itself in LOCATION is followed when the name is the sender's address; the
// connection goes to that address and the requests carry the name.
TEST_F(UPnP, ARouterNamingItselfByHostName) {
    const struct {
        const char* location;
        bool mapped;
    } rows[] = {
        {"http://localhost:%PORT%/rootDesc.xml", true},
        {"http://LocalHost:%PORT%/rootDesc.xml", true},
        {"http://no-such-host.invalid:%PORT%/rootDesc.xml", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.location);
        UUPnP::DisposeMapper(&mapper);
        journal.lines.clear();
        mapper = UUPnP::NewMapper();
        UUPnP::SetLogHandler(mapper, &Record, &journal);
        upnppeer::Config config;
        config.searchAnswers = {upnppeer::SearchAnswer(row.location)};
        config.description = upnppeer::Description("/ctl/IPConn");
        config.soapAnswer = upnppeer::kSoapOk;
        upnppeer::Router router(config);
        StageClockScope clock;
        // Real time while the router answers, so a busy machine cannot make it miss a stage's
        // limit; once the answer is refused, the searches left pass twenty times fast.
        Start(router);
        bool fast = false;
        ASSERT_TRUE(RunUntil(
            [&] {
                // The comma keeps both steps under the if, and the flag makes the change happen
                // once although the line stays in the journal.
                if (!fast && journal.Has("Received incompatible discover reply.\n")) SetStageSpeed(20), fast = true;
                return journal.Ended() || journal.Has(kRouterFailed);
            },
            20000 * 20));
        const std::string filled = upnppeer::Replace(row.location, "%PORT%", std::to_string(router.HttpPort()));
        const std::string name = filled.substr(7, filled.find("/root") - 7);   // host:port
        if (row.mapped) {
            EXPECT_EQ(journal.lines.back().text, "Received reply, all done! Yay!\n");
            // The name is expected as the router wrote it, capitals included, in the log and in
            // both Host headers.
            EXPECT_TRUE(journal.Has("Connecting to router at " + name + "...\n")) << name;
            const std::vector<std::string> requests = router.Requests();
            ASSERT_EQ(requests.size(), 2u);
            EXPECT_NE(requests[0].find("\r\nHost: " + name + "\r\n"), std::string::npos) << requests[0];
            EXPECT_NE(requests[1].find("\r\nHost: " + name + "\r\n"), std::string::npos) << requests[1];
        } else {
            EXPECT_EQ(journal.lines.back().text, kRouterFailed);
            EXPECT_TRUE(journal.Has("Received incompatible discover reply.\n"));
            // A name that can't be looked up must not lead to a connection of any kind.
            EXPECT_TRUE(router.Requests().empty());
        }
    }
}

// The LOCATION's name goes to the resolver entry (here a script), off the loop: an answer it
// gives is followed; a mapper disposed while it waits ends the look-up's child.
TEST_F(UPnP, ALocationNameIsLookedUpByTheResolverChild) {
    TempFolder tmp;
    for (bool disposeMeanwhile : {false, true}) {
        SCOPED_TRACE(disposeMeanwhile ? "disposed while looking up" : "looked up");
        UUPnP::DisposeMapper(&mapper);
        journal.lines.clear();
        mapper = UUPnP::NewMapper();
        UUPnP::SetLogHandler(mapper, &Record, &journal);
        const std::string pidFile = tmp / "pid";
        // The file left by the round before would end the wait for the new child at once and
        // supply the wrong process id.
        std::remove(pidFile.c_str());
        // The script records its process id and then either prints an address or hangs. In the
        // hanging case it has a sleeping child of its own, so that ending the script alone would
        // not be enough.
        const std::string script = tmp.Recorder(
            "resolver", "echo $$ > '" + pidFile + "'\n" +
                            (disposeMeanwhile ? "sleep 30 & wait" : "echo '127.0.0.1 STREAM router.lan'"));
        UOutsidePrograms::SetPath(EOutsideProgram::Resolver, script.c_str());
        upnppeer::Config config;
        config.searchAnswers = {upnppeer::SearchAnswer("http://router.lan:%PORT%/rootDesc.xml")};
        config.description = upnppeer::Description("/ctl/IPConn");
        config.soapAnswer = upnppeer::kSoapOk;
        upnppeer::Router router(config);
        StageClockScope clock;
        Start(router);
        if (disposeMeanwhile) {
            // Waits for the newline, which shows that the whole number has been written, before it
            // is read as a process id.
            ASSERT_TRUE(RunUntil([&] { return tmp.Read("pid").find('\n') != std::string::npos; }));
            const long pid = std::stol(tmp.Read("pid"));
            EXPECT_EQ(UResolver::GetCount(), 1u);
            // Disposal must end the look-up at once: no resolver entry is left, the process group
            // is gone and nothing has connected to the router.
            UUPnP::DisposeMapper(&mapper);
            EXPECT_EQ(UResolver::GetCount(), 0u);
            EXPECT_TRUE(proc::GroupGone(pid));
            EXPECT_TRUE(router.Requests().empty());
        } else {
            ASSERT_TRUE(RunUntil([&] { return journal.Ended(); }));
            EXPECT_EQ(journal.lines.back().text, "Received reply, all done! Yay!\n");
            // The resolver is given the bare name; the port of the LOCATION is not passed on.
            EXPECT_EQ(tmp.Read("resolver.log"), "ahostsv4|router.lan|\n");
            EXPECT_EQ(router.Requests().size(), 2u);
        }
        UOutsidePrograms::SetPath(EOutsideProgram::Resolver, nullptr);
    }
}

// Thousands of unusable answers: each kind is logged once and the good answer to the next search
// still maps the port.
TEST_F(UPnP, AFloodOfAnswersLogsEachKindOnce) {
    upnppeer::Config config;
    const std::string pad(400, 'x');
    // Three kinds of refusal in turn: another service, a LOCATION on a host other than the sender,
    // and no LOCATION at all.
    config.flood = {
        "HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:service:WANPPPConnection:1\r\nX-Pad: " + pad + "\r\n\r\n",
        upnppeer::SearchAnswer("http://127.0.0.2:%PORT%/rootDesc.xml") + "X-Pad: " + pad + "\r\n",
        "HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:service:WANIPConnection:1\r\nX-Pad: " + pad + "\r\n\r\n",
    };
    config.floodCount = 1500;
    config.searchAnswers = {upnppeer::SearchAnswer("http://127.0.0.1:%PORT%/rootDesc.xml")};
    config.answerOn = 2;
    config.answerLater = true;   // an answer behind the flood may find the receive buffer full
    config.description = upnppeer::Description("/ctl/IPConn");
    config.soapAnswer = upnppeer::kSoapOk;
    upnppeer::Router router(config);
    // Real time: the searches stay a second apart however long the router takes over the flood.
    StageClockScope clock;
    Start(router);
    ASSERT_TRUE(RunUntil([&] { return journal.Ended() || journal.Has(kRouterFailed); }, 20000));
    EXPECT_EQ(journal.lines.back().text, "Received reply, all done! Yay!\n");
    const size_t refused = CountOf(journal, "Received incompatible discover reply.\n");
    // Not exactly three, because the system may drop datagrams when the receive buffer is full,
    // and with them the whole of one kind.
    EXPECT_GE(refused, 1u);
    EXPECT_LE(refused, 3u) << "one line per kind of refusal";
    // Besides the searches (how many went out before the answer was read is the machine's affair):
    // the first line, the refusals and the nine lines of a mapping.
    const size_t searches = CountOf(journal, "Sent discover packet.\n");
    EXPECT_GE(searches, 2u);
    EXPECT_EQ(journal.lines.size() - searches - refused, 10u);
}

// A router that accepts and never answers: each stage ends after its time limit with its line.
TEST_F(UPnP, StagesThatNeverAnswerEndAfterTheirLimit) {
    // Each row lets the router fall silent at one of the two HTTP stages, and each stage has a
    // closing line of its own.
    const struct {
        const char* what;
        bool stallDescription, stallSoap;
        const char* started;   // the line after which the router is silent
        const char* last;
    } rows[] = {
        {"description", true, false, "Sent request for desc.\n", "Received incompatible desc reply!\n"},
        {"action", false, true, "Sent port mapping command.\n", "Error, disconnected!\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        UUPnP::DisposeMapper(&mapper);
        journal.lines.clear();
        mapper = UUPnP::NewMapper();
        UUPnP::SetLogHandler(mapper, &Record, &journal);
        upnppeer::Config config;
        config.searchAnswers = {upnppeer::SearchAnswer("http://127.0.0.1:%PORT%/rootDesc.xml")};
        config.description = upnppeer::Description("/ctl/IPConn");
        config.soapAnswer = upnppeer::kSoapOk;
        config.stallDescription = row.stallDescription;
        config.stallSoap = row.stallSoap;
        upnppeer::Router router(config);
        StageClockScope clock;
        Start(router);
        bool fast = false;
        const bool ended = RunUntil(
            [&] {
                // Once the router has gone quiet, ten seconds pass in a tenth of one.
                if (!fast && journal.Has(row.started)) SetStageSpeed(100), fast = true;
                return journal.Ended();
            },
            120000);
        ASSERT_TRUE(ended) << "the stage has no time limit";
        EXPECT_EQ(journal.lines.back().text, row.last);
        EXPECT_TRUE(journal.lines.back().failure);
        const u64 silent = MsOf(journal, row.started);
        // The bounds are wide because of the speed: at 100 times, a real delay of 50 ms already
        // counts as 5 seconds.
        EXPECT_GE(journal.lines.back().ms - silent, 9000u);
        EXPECT_LE(journal.lines.back().ms - silent, 30000u);
    }
}

// After the failure line the discovery socket is closed: a late answer starts nothing.
TEST_F(UPnP, NoAnswerIsTakenAfterTheFailureLine) {
    upnppeer::Router router(upnppeer::Config{});
    StageClockScope clock;
    SetStageSpeed(20);
    Start(router);
    ASSERT_TRUE(RunUntil([&] { return journal.Has(kRouterFailed); }, 20000 * 20));
    // The same answer that starts a mapping in other tests, with the port filled in by hand, so a
    // socket still open would show as a good reply.
    router.SendToSearcher(
        upnppeer::Replace(upnppeer::SearchAnswer("http://127.0.0.1:%PORT%/rootDesc.xml"), "%PORT%",
                          std::to_string(router.HttpPort())));
    const u64 until = UTimer::GetMilliseconds() + 2000;
    // Keeps the loop going for 2000 clock milliseconds, a tenth of a real second, so that a late
    // answer would have its chance to be read.
    RunUntil([&] { return UTimer::GetMilliseconds() >= until; }, 20000);
    EXPECT_EQ(journal.lines.back().text, kRouterFailed);
    EXPECT_FALSE(journal.Has("Received good discover reply.\n"));
    EXPECT_TRUE(router.Requests().empty());
}
