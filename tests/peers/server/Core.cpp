// The test server's core: options, the registry, settings, the log, the poll loop, the handshake,
// framing and the dispatch of every message to the transaction registered for its type.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>

#include "peers/server/TestServer.h"

namespace ts {

using namespace peerproto;
using Clock = std::chrono::steady_clock;

// One connection. Bytes read from the socket collect in `in` until the handler of the current
// stage finds a whole record there; bytes to send collect in `out` until WriteOut may write them.
// The stage goes from hello to auth to the verdict to messages, and EndNow moves it to kEnded from
// wherever it stands. Describe uses the stage as an index into its list of names, so the two
// orders must match.
struct Client {
    int id = 0;
    int fd = -1;
    std::string address;
    enum Stage { kHello, kAuth, kWaitVerdict, kMessages, kEnded } stage = kHello;
    Bytes in;
    Bytes out;
    // Counted from the front of `out`, so WriteOut lowers it by the number of bytes it has just
    // sent and removed.
    size_t holdAt = SIZE_MAX;       // output from this offset on waits; SIZE_MAX: nothing waits
    bool bytewise = false;
    long cut = -1;                  // bytes that may still go out; -1 without a cut
    bool closeAfterSend = false;
    std::string closeWhy;
    // Set by EndNow. The object stays in gClients until the end of the loop pass, so references
    // held by running handlers stay valid; code that goes on after a call which may end the client
    // has to test this.
    bool gone = false;
    Clock::time_point nextByte;
    Hello peerHello;
    Hello ownHello;
    Flavour flavour{};
    Cipher cipher;
    uint8_t key[32] = {};
    uint32_t lastId = 0;
    std::string login;
    std::string account;            // what the login name was checked against
    bool knownAccount = false;
    const char* keyedLogin = nullptr;   // a KeyedLogin's name; null for an account's login
    bool admin = false;
    bool loggedIn = false;
    // One slot per type for state kept by the transactions. A shared_ptr<void> remembers how to
    // destroy what it was made from, so the states are destroyed properly along with the client.
    std::map<std::type_index, std::shared_ptr<void>> states;
};

namespace {

// Thrown by CommandFailed and turned into an ERR line by RunCommandLine.
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Everything the Register constructors have collected, in order of registration. gRole and the
// pending login steps keep pointers into these vectors, so nothing may be registered once main has
// picked the role: a growing vector would move its entries.
struct Registry {
    std::vector<Transaction> transactions;
    std::vector<LoginStep> steps;
    std::vector<KeyedLogin> keyedLogins;
    std::vector<Contribution> contributions;
    std::vector<Command> commands;
    std::vector<Role> roles;
    std::vector<SettingDoc> settings;
};
// A static inside the function is built on first use. Register objects in other source files may
// be constructed before this file's globals, and they still find a working registry.
Registry& R() {
    static Registry r;
    return r;
}

struct Account {
    std::string password;
    bool admin = false;
};

// A piece of work for later. It names its client by id and not by pointer, because the client may
// be gone when the time comes; ids count upwards and are not handed out again, so a stale timer
// can't hit a newer client.
struct Timer {
    Clock::time_point due;
    int client;   // 0: not tied to a client
    std::function<void(Client&)> run;
};

std::map<std::string, Account> gAccounts;
// gBaseSettings holds what --set gave on the command line. gSettings is the working copy that
// commands and "once" errors change, and ResetSettings copies the base over it again.
std::map<std::string, std::string> gBaseSettings, gSettings;
std::vector<std::unique_ptr<Client>> gClients;
std::vector<Timer> gTimers;
const Role* gRole = nullptr;
FILE* gLogFile = nullptr;
int gListener = -1;
int gNextClient = 1;
int gBadCount = 0;
bool gReadStdin = true;
bool gQuit = false;
// The one thing the signal handler touches, in the type the language standard allows a handler to
// write.
volatile sig_atomic_t gSignalled = 0;
std::mt19937 gRandom;

// Hex lines of a message or record: 16 bytes each, at most this many bytes.
long HexLimit() { return Number("log.hex", 1024); }

// Logs at most HexLimit bytes and then says how many were left out. With 40 bytes and a limit of
// 20 it writes 16 bytes at 0000, 4 bytes at 0010 and then "... 20 more bytes". A negative limit
// counts as 0.
void LogHex(int client, const char* dir, const uint8_t* p, size_t n) {
    const size_t limit = std::min<size_t>(n, size_t(std::max(0L, HexLimit())));
    char head[48];
    for (size_t at = 0; at < limit; at += 16) {
        std::snprintf(head, sizeof head, "HEX %d %s %04zx ", client, dir, at);
        Log(head + Hex(p + at, std::min<size_t>(16, limit - at)));
    }
    if (limit < n) Log("HEX " + std::to_string(client) + " " + dir + " ... " + std::to_string(n - limit) + " more bytes");
}

// The first registered match wins. An entry whose roles are 0 can't match here, which is why
// Dispatch never hands an incoming message to a "sent only" entry.
const Transaction* FindTransaction(uint32_t type, bool reply, unsigned roles) {
    for (const Transaction& t : R().transactions)
        if (t.type == type && t.reply == reply && (t.roles & roles)) return &t;
    return nullptr;
}

// The entry that describes a message in the log, whichever side sends it.
const Transaction* Describer(uint32_t type, bool reply) {
    // Goes from the strictest match to the loosest: first what this role handles, then entries of
    // the same direction that are only sent, then anything with the same type number even if the
    // direction differs. With no match the log shows the name as "?".
    if (const Transaction* t = FindTransaction(type, reply, RoleBit())) return t;
    for (const Transaction& t : R().transactions)
        if (t.type == type && t.reply == reply && (t.roles == 0 || (t.roles & RoleBit()))) return &t;
    for (const Transaction& t : R().transactions)
        if (t.type == type) return &t;
    return nullptr;
}

// Expects the data in the clear: TakeMessages calls it after decrypting, SendRaw before encoding.
void LogMessage(Client& c, const char* dir, const Header& h, const Bytes& data, bool fromClient) {
    const Transaction* t = Describer(h.type, h.reply);
    Message m{h.id, h.type, h.reply, data};
    char line[160];
    std::snprintf(line, sizeof line, "MSG %d %s type=%u name=%s id=%u reply=%d length=%u", c.id, dir, h.type,
                  Quote(t ? t->name : "?").c_str(), h.id, h.reply ? 1 : 0, h.length);
    Log(line);
    if (t && t->decode) {
        const std::string fields = t->decode(c, m, fromClient);
        if (!fields.empty()) Log("DATA " + std::to_string(c.id) + " " + dir + " " + fields);
    }
    LogHex(c.id, dir, data.data(), data.size());
}

uint32_t NextId(Client& c) {
    // Wraps from 0xFFFFFFFF to 1 and skips 0, since Send reads an id of 0 as "not a reply" and
    // TakeMessages reports it as bad.
    c.lastId = c.lastId == 0xFFFFFFFF ? 1 : c.lastId + 1;
    return c.lastId;
}

void Queue(Client& c, const Bytes& bytes) { c.out.insert(c.out.end(), bytes.begin(), bytes.end()); }

// Closes at once and drops whatever is still in `out`; Close is the way that lets the output drain
// first. A second call does nothing, so the log keeps the first reason.
void EndNow(Client& c, const std::string& why) {
    if (c.gone) return;
    Log("CLOSE " + std::to_string(c.id) + " " + why);
    if (c.fd >= 0) {
        shutdown(c.fd, SHUT_RDWR);
        close(c.fd);
    }
    c.fd = -1;
    c.gone = true;
    c.stage = Client::kEnded;
}

// --- The handshake. ---

uint32_t HelloMagic() {
    const std::string m = Setting("hello.magic");
    // The setting replaces the role's magic only if ParseMagic makes a nonzero value of it.
    // TakeHello picks the flavour from this same function, so a scripted magic changes the flavour
    // as well.
    if (m.empty()) return gRole->magic;
    const uint32_t v = ParseMagic(m);
    return v ? v : gRole->magic;
}

// Fills c.ownHello and keeps it, because TakeAuth later checks the client's proof against this
// nonce and its key text slice against this offset. The flavour has to be set before.
void SendOwnHello(Client& c) {
    Hello& h = c.ownHello;
    h.random = gRandom();
    h.magic = HelloMagic();
    h.kind = uint8_t(Number("hello.kind", gRole->kind));
    h.version = uint8_t(Number("hello.version", 1));
    h.name = Setting("hello.name", gRole->helloName);
    // The slice is 20 bytes long and must end inside the key text. With a text of 100 bytes the
    // remainder by 81 gives 0 to 80, and a slice at 80 covers bytes 80 to 99.
    h.asked = uint16_t(h.random % (c.flavour.keyTextLength - 19));
    for (uint8_t& b : h.nonce) b = uint8_t(gRandom());
    char line[200];
    std::snprintf(line, sizeof line, "HELLO %d > magic=%s version=%u kind=0x%02x name=%s asked=%u", c.id,
                  MagicText(h.magic).c_str(), h.version, h.kind, Quote(h.name).c_str(), h.asked);
    Log(line);
    Bytes raw = BuildHello(h);
    // Scramble works in place, so it gets a copy for the log and the queued bytes stay as
    // BuildHello made them.
    Bytes plain = raw;
    Scramble(plain.data(), plain.size());
    LogHex(c.id, ">", plain.data(), plain.size());
    Queue(c, raw);
}

// Goes straight to Queue, since SendRaw drops everything until the client is logged in. The
// cipher, the key and the peer's hello must already be there from TakeHello.
void SendAuthRecord(Client& c, uint8_t status) {
    Log("AUTH " + std::to_string(c.id) + " > status=" + std::to_string(status));
    Queue(c, BuildAuth(status, c.cipher, c.key, c.peerHello, c.flavour));
}

// Defined further down, where the unnamed namespace is opened again; within one source file both
// blocks are the same namespace.
void RunLoginSteps(Client& c, size_t from);

// Ends the login either way. A refused client still gets its auth record, because Close waits for
// the output to drain; the reason goes to the log only, and the client sees just the status.
void Verdict(Client& c, bool accepted, const std::string& why) {
    if (!accepted) {
        SendAuthRecord(c, kStatusRefused);
        Log("LOGIN " + std::to_string(c.id) + " REFUSED name=" + Quote(c.login) + " why=" + Quote(why));
        Close(c, "login refused");
        return;
    }
    SendAuthRecord(c, kStatusAccepted);
    // Comes after the auth record is queued, so the record itself still goes out and only what
    // follows it is held.
    if (Number("hold", 0)) Hold(c, true);
    // Must be set before any login step sends, or SendRaw would drop the messages.
    c.loggedIn = true;
    c.stage = Client::kMessages;
    Log("LOGIN " + std::to_string(c.id) + " OK name=" + Quote(c.login) + " account=" + Quote(c.account) +
        " admin=" + (c.admin ? "1" : "0"));
    RunLoginSteps(c, 0);
}

// A login name that a KeyedLogin knows: its key goes to c.key.
bool TakeKeyedLogin(Client& c) {
    for (const KeyedLogin& k : R().keyedLogins)
        if ((k.roles & RoleBit()) && k.find(c.login, c.key)) {
            c.keyedLogin = k.name;
            return true;
        }
    return false;
}

// Waits in two steps: first for the fixed part, from which HelloSize works out the full size, then
// for all of it. Nothing is taken from `in` until the whole hello is there, so a hello split over
// several reads is simply looked at again.
void TakeHello(Client& c) {
    if (c.in.size() < kHelloFixed) return;
    const size_t size = HelloSize(c.in.data());
    // Without this bound a nonsense length would leave the server waiting for bytes that never
    // come.
    if (size > 2048) {
        Bad(c, "hello of " + std::to_string(size) + " bytes");
        EndNow(c, "bad hello");
        return;
    }
    if (c.in.size() < size) return;
    Hello& h = c.peerHello;
    const bool txp = ParseHello(c.in.data(), size, &h);
    Bytes plain(c.in.begin(), c.in.begin() + long(size));
    Scramble(plain.data(), plain.size());
    c.in.erase(c.in.begin(), c.in.begin() + long(size));
    char line[200];
    std::snprintf(line, sizeof line, "HELLO %d < magic=%s version=%u kind=0x%02x name=%s asked=%u", c.id,
                  MagicText(h.magic).c_str(), h.version, h.kind, Quote(h.name).c_str(), h.asked);
    Log(line);
    LogHex(c.id, "<", plain.data(), plain.size());
    // From here on each deviation is logged and counted, but the handshake continues, so one run
    // can show several of them.
    if (!txp) Bad(c, "hello without %TXP");
    if (h.magic != TC::kMagicZQW) Bad(c, "hello magic " + MagicText(h.magic) + ", not %ZQW");
    if (h.version != 1) Bad(c, "hello version " + std::to_string(h.version));
    if (h.kind != 0x10) Bad(c, "hello kind " + std::to_string(h.kind) + ", not 0x10");
    if (h.name.size() > 31) Bad(c, "login name of " + std::to_string(h.name.size()) + " bytes");
    if (h.asked + 20u > TC::kServerKeyTextLength) Bad(c, "asked offset past the key text");

    c.login = h.name;
    c.flavour = FlavourOf(HelloMagic());
    auto found = gAccounts.find(c.login);
    // The order decides which key is used: a keyed login comes before an account of the same name,
    // and the guest login applies only to an empty name that has no account.
    if (TakeKeyedLogin(c)) {
        c.account = c.keyedLogin;
        c.knownAccount = true;
    } else if (found != gAccounts.end()) {
        c.account = found->first;
        c.knownAccount = true;
        c.admin = found->second.admin;
        PassphraseKey(found->second.password, c.key);
    } else if (c.login.empty() && Number("guest", 1)) {
        c.account = "guest";
        c.knownAccount = true;
        PassphraseKey("", c.key);
    } else {
        // An unknown name still gets a key, so the handshake can run on; TakeAuth refuses it
        // afterwards with "no such account".
        PassphraseKey("", c.key);
    }
    c.cipher.Key(c.key);
    c.stage = Client::kAuth;

    const long refuse = Number("hello.refuse", 0);
    // Even a delay of 0 goes through the timer list, so the hello is queued by RunDueTimers and
    // not inside this call. hello.refuse is read now and captured, so changing it during the delay
    // has no effect on this client.
    After(c, Number("delay.hello", 0), [refuse](Client& cl) {
        SendOwnHello(cl);
        if (refuse) {
            // The hello and the refusal leave in one write, so they arrive in one read.
            SendAuthRecord(cl, uint8_t(refuse));
            Close(cl, "refused in the hello");
        }
    });
}

void TakeAuth(Client& c) {
    if (c.in.size() < kAuthSize) return;
    const Auth a = ParseAuth(c.in.data());
    Bytes plain(c.in.begin(), c.in.begin() + long(kAuthSize));
    Scramble(plain.data(), plain.size());
    c.in.erase(c.in.begin(), c.in.begin() + long(kAuthSize));
    Log("AUTH " + std::to_string(c.id) + " < status=" + std::to_string(a.status));
    LogHex(c.id, "<", plain.data(), plain.size());
    if (a.status != kStatusAccepted) {
        Log("REFUSED " + std::to_string(c.id) + " status=" + std::to_string(a.status));
        EndNow(c, "the client refused");
        return;
    }
    uint8_t expected[20];
    // The proof the client should have sent, worked out from the shared key and the nonce in our
    // own hello.
    Proof(c.cipher, c.key, c.ownHello.nonce, expected);
    const bool slice = SliceMatches(a, c.ownHello.asked, c.flavour);
    if (!slice) Bad(c, "the key text slice does not match");
    const bool proof = std::memcmp(expected, a.proof, 20) == 0;
    std::string why;
    // The first reason that applies is the one logged. A wrong slice has also been counted as bad
    // above, while a wrong proof alone counts as an ordinary wrong password.
    if (Number("login.refuse", 0)) why = "refused by login.refuse";
    else if (!c.knownAccount) why = "no such account";
    else if (!proof || !slice) why = "wrong password";
    // Set before the timer starts, so that TakeInput reports anything the client sends while the
    // verdict is pending.
    c.stage = Client::kWaitVerdict;
    After(c, Number("delay.auth", 0), [why](Client& cl) { Verdict(cl, why.empty(), why); });
}

// An unregistered type is reported before any script is looked at. A request then tries the
// scripted error "error.TYPE", then the scripted answer "reply.TYPE", and only then the registered
// handler; replies go straight to the handler.
void Dispatch(Client& c, const Message& m) {
    const Transaction* t = FindTransaction(m.type, m.reply, RoleBit());
    if (!t) {
        Bad(c, "unexpected type " + std::to_string(m.type) + (m.reply ? " (reply)" : ""));
        return;
    }
    if (!m.reply) {
        const std::string key = "error." + std::to_string(m.type);
        const std::string scripted = Setting(key);
        if (!scripted.empty()) {
            // "code [long] [once]"
            std::vector<std::string> words;
            size_t at = 0;
            while (at < scripted.size()) {
                size_t end = scripted.find(' ', at);
                if (end == std::string::npos) end = scripted.size();
                if (end > at) words.push_back(scripted.substr(at, end - at));
                at = end + 1;
            }
            const bool full = std::find(words.begin(), words.end(), "long") != words.end();
            // Removing the setting before the error goes out makes the next request of this type
            // take the normal path again.
            if (std::find(words.begin(), words.end(), "once") != words.end()) gSettings.erase(key);
            SendError(c, m.id, uint32_t(std::strtoul(words[0].c_str(), nullptr, 0)), m.type, full);
            return;
        }
        const std::string answer = Setting("reply." + std::to_string(m.type));
        if (!answer.empty()) {
            // The type comes first, then the data in hex: "7 0a0b" answers with type 7 and the two
            // bytes 0a 0b. Without a space the whole text is the type, and "-" stands for no data.
            const size_t space = answer.find(' ');
            const uint32_t type = uint32_t(std::strtoul(answer.substr(0, space).c_str(), nullptr, 0));
            Send(c, type, m.id, ParseHex(space == std::string::npos ? "-" : answer.substr(space + 1)));
            return;
        }
    }
    // An entry without a handler accepts the message, which then leaves its mark in the log only.
    if (t->handle) t->handle(c, m);
}

void TakeMessages(Client& c) {
    const size_t limit = size_t(Number("max.data", 0x100000));
    // Tested anew for every message, as a handler may have ended the client while more messages
    // wait in `in`.
    while (!c.gone && c.stage == Client::kMessages && c.in.size() >= 16) {
        uint8_t head[16];
        // Decoding works on a copy, so the header in `in` stays encrypted and can be decoded again
        // if the rest of the message has yet to arrive.
        std::memcpy(head, c.in.data(), 16);
        const Header h = DecodeHeader(c.cipher, c.flavour, head);
        // Checked before the size is used, so a nonsense header neither makes the server wait for
        // data that won't come nor reserve memory for it. A wrong header also means the following
        // message boundaries can't be found, hence the end of the connection.
        if (h.high != 0 || h.length > limit) {
            Bad(c, "message announcing " + std::to_string(h.length) + " bytes (high " + std::to_string(h.high) + ")");
            EndNow(c, "bad message");
            return;
        }
        const size_t need = 16 + Padded(h.length);
        if (c.in.size() < need) return;
        Bytes data(c.in.begin() + 16, c.in.begin() + long(need));
        // The message leaves `in` before it is dispatched, so the loop always finds the next
        // header at the front.
        c.in.erase(c.in.begin(), c.in.begin() + long(need));
        // Decryption runs over the padded length; only afterwards is the padding cut off.
        c.cipher.Decrypt(data.data(), data.size());
        data.resize(h.length);
        if (h.id == 0 || h.type == 0) Bad(c, "message with id or type 0");
        LogMessage(c, "<", h, data, true);
        Dispatch(c, Message{h.id, h.type, h.reply, data});
    }
}

// One read may bring several records, so this repeats until a round neither consumes bytes nor
// changes the stage. That means the record at the front is incomplete and has to wait for the next
// read.
void TakeInput(Client& c) {
    for (;;) {
        const auto before = c.in.size();
        const auto stage = c.stage;
        if (c.gone) return;
        switch (c.stage) {
            case Client::kHello: TakeHello(c); break;
            case Client::kAuth: TakeAuth(c); break;
            case Client::kMessages: TakeMessages(c); break;
            case Client::kWaitVerdict:
                // The client may not send before our verdict.
                if (!c.in.empty()) Bad(c, "bytes before the login was answered");
                return;
            case Client::kEnded: return;
        }
        if (c.in.size() == before && c.stage == stage) return;
    }
}

// --- Output. ---

size_t Sendable(const Client& c) { return std::min(c.out.size(), c.holdAt); }

// Sends as much as hold, bytewise and cut allow together, the smallest of them winning. Whatever
// the socket doesn't take stays in `out` for the next poll.
void WriteOut(Client& c) {
    if (c.gone) return;
    size_t n = c.bytewise ? std::min<size_t>(1, Sendable(c)) : Sendable(c);
    if (c.cut >= 0) n = std::min<size_t>(n, size_t(c.cut));
    if (n > 0) {
        const ssize_t w = write(c.fd, c.out.data(), n);
        if (w < 0) {
            if (errno == EAGAIN || errno == EINTR) return;
            EndNow(c, "write failed");
            return;
        }
        c.out.erase(c.out.begin(), c.out.begin() + w);
        // Both counters follow the bytes really written, which may be fewer than asked for. With
        // 100 bytes queued, a hold at 60 and 40 written, 60 bytes remain and the hold stands at
        // 20.
        if (c.holdAt != SIZE_MAX) c.holdAt -= size_t(w);
        if (c.cut >= 0) c.cut -= w;
        if (c.bytewise) c.nextByte = Clock::now() + std::chrono::milliseconds(Number("bytewise.gap", 2));
    }
    // With a cut of 5 and 12 bytes queued, 5 go out, the count reaches 0 and the connection ends
    // with 7 bytes unsent.
    if (c.cut == 0) {
        EndNow(c, "cut");
        return;
    }
    if (c.out.empty() && c.closeAfterSend) EndNow(c, c.closeWhy);
}

// Takes every waiting connection; the listener doesn't block, so accept4 fails once none is left.
void Accept() {
    for (;;) {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        const int fd = accept4(gListener, reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        int one = 1;
        // Turns off Nagle's algorithm, so small writes such as single bytes aren't held back to be
        // joined with later ones.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Client>();
        c->id = gNextClient++;
        c->fd = fd;
        char text[32];
        inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        c->address = std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
        // Setting the lowest bit keeps the random start from being 0.
        c->lastId = gRandom() | 1;
        // The two settings are read once per connection, so changing them later affects new
        // clients only; Bytewise and Cut change a client that is already there.
        c->bytewise = Number("bytewise", 0) != 0;
        c->cut = Number("cut", -1);
        Log("ACCEPT " + std::to_string(c->id) + " " + c->address);
        gClients.push_back(std::move(c));
    }
}

// --- Standard input. ---

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> w;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        if (end > at) w.push_back(line.substr(at, end - at));
        at = end;
    }
    return w;
}

// Every non-empty line is answered with exactly one ACK or ERR. The ACK is logged after the
// command has run, so whoever drives the server can wait for it before going on.
void RunCommandLine(const std::string& line) {
    const std::vector<std::string> words = Words(line);
    if (words.empty()) return;
    for (const Command& cmd : R().commands) {
        if (words[0] != cmd.name) continue;
        try {
            cmd.run(std::vector<std::string>(words.begin() + 1, words.end()));
            Log("ACK " + line);
        } catch (const CommandError& e) {
            Log("ERR " + line + ": " + e.what() + " (usage: " + cmd.name + " " + cmd.usage + ")");
        }
        return;
    }
    Log("ERR " + line + ": unknown command");
}

std::string gStdinBuffer;

void ReadStdin() {
    char buffer[4096];
    const ssize_t n = read(0, buffer, sizeof buffer);
    if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        gReadStdin = false;
        // End of input stops the server, so it doesn't outlive the process that feeds it commands.
        // With --no-stdin this function isn't reached.
        gQuit = true;
        return;
    }
    gStdinBuffer.append(buffer, size_t(n));
    size_t nl;
    // A read may end in the middle of a line; the rest stays in the buffer until its newline
    // arrives.
    while ((nl = gStdinBuffer.find('\n')) != std::string::npos) {
        std::string line = gStdinBuffer.substr(0, nl);
        gStdinBuffer.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        RunCommandLine(line);
    }
}

// --- The loop. ---

void RunDueTimers() {
    const auto now = Clock::now();
    // A timer may add timers: take the due ones first.
    std::vector<Timer> due;
    for (auto it = gTimers.begin(); it != gTimers.end();) {
        if (it->due <= now) {
            due.push_back(std::move(*it));
            it = gTimers.erase(it);
        } else {
            ++it;
        }
    }
    // The list is in order of adding, not of time. The stable sort puts the earliest first and
    // keeps timers with the same time in the order they were added.
    std::stable_sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) { return a.due < b.due; });
    for (Timer& t : due) {
        // Looked up just before each run, because an earlier timer in this batch may have ended
        // the client.
        Client* c = FindClient(t.client);
        if (c) t.run(*c);
    }
}

// The time until the next timer or the next single byte falls due, or -1 to wait without limit.
int PollTimeout() {
    auto next = Clock::time_point::max();
    for (const Timer& t : gTimers) next = std::min(next, t.due);
    for (const auto& c : gClients)
        if (c->bytewise && Sendable(*c) > 0) next = std::min(next, c->nextByte);
    if (next == Clock::time_point::max()) return -1;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    // The conversion to milliseconds cuts the fraction off, so 2.7 ms would become 2 and poll
    // would wake too early and spin. Adding 1 makes it 3.
    return ms <= 0 ? 0 : int(std::min<long long>(ms + 1, 60000));
}

// One pass polls, accepts, runs commands, serves the clients, runs the due timers and removes the
// ended clients last. fds[i] belongs to gClients[i - 2]; this holds for the whole pass because
// Accept only appends and nothing is erased before the end.
void Loop() {
    while (!gQuit && !gSignalled) {
        std::vector<pollfd> fds;
        fds.push_back({gListener, POLLIN, 0});
        // poll skips entries with a negative descriptor, so the slot stays in place when standard
        // input isn't read and the client indexes don't shift.
        fds.push_back({gReadStdin ? 0 : -1, POLLIN, 0});
        const auto now = Clock::now();
        for (const auto& c : gClients) {
            short events = POLLIN;
            // Asked for only when something may go out now; an idle socket is nearly always
            // writable, and poll would return at once each time.
            if (Sendable(*c) > 0 && (!c->bytewise || c->nextByte <= now)) events |= POLLOUT;
            fds.push_back({c->fd, events, 0});
        }
        const int ready = poll(fds.data(), fds.size(), PollTimeout());
        if (ready < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) Accept();
        if (fds[1].revents & (POLLIN | POLLHUP)) ReadStdin();
        for (size_t i = 2; i < fds.size(); ++i) {
            Client* c = i - 2 < gClients.size() ? gClients[i - 2].get() : nullptr;
            // A command run earlier in this pass may have ended the client, which sets its
            // descriptor to -1.
            if (!c || c->gone || fds[i].fd != c->fd) continue;
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                uint8_t buffer[65536];
                const ssize_t n = read(c->fd, buffer, sizeof buffer);
                if (n > 0) {
                    c->in.insert(c->in.end(), buffer, buffer + n);
                    TakeInput(*c);
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    EndNow(*c, "the client closed");
                    continue;
                }
            }
            if (!c->gone && (fds[i].revents & POLLOUT)) WriteOut(*c);
        }
        RunDueTimers();
        // What a command or timer queued for a client that needs no poll to go out.
        for (const auto& c : gClients)
            if (!c->gone && c->out.empty() && c->closeAfterSend) EndNow(*c, c->closeWhy);
        // The only place in the loop where clients are destroyed, after every handler of the pass
        // has returned.
        gClients.erase(std::remove_if(gClients.begin(), gClients.end(), [](const auto& c) { return c->gone; }),
                       gClients.end());
    }
}

// Only sets a flag. The signal also interrupts a waiting poll with EINTR, and the loop condition
// then sees the flag.
void OnSignal(int) { gSignalled = 1; }

[[noreturn]] void Usage(int status) {
    FILE* o = status ? stderr : stdout;
    std::fprintf(o,
                 "test_server [--port N] [--role NAME] [--account LOGIN:PASSWORD[:admin]]... [--set KEY=VALUE]...\n"
                 "            [--log FILE] [--no-stdin] [--help]\n\nRoles:");
    for (const Role& r : R().roles) std::fprintf(o, " %s", r.name);
    std::fprintf(o, "\n\nCommands (standard input, one a line):\n");
    for (const Command& c : R().commands) std::fprintf(o, "  %s %s\n", c.name, c.usage);
    std::fprintf(o, "\nSettings:\n");
    for (const SettingDoc& d : R().settings) std::fprintf(o, "  %-18s %-8s %s\n", d.key, d.fallback, d.meaning);
    std::fprintf(o, "\nTransactions:\n");
    for (const Transaction& t : R().transactions)
        std::fprintf(o, "  %5u%s %s%s\n", t.type, t.reply ? " (reply)" : "", t.name, t.roles ? "" : " (sent only)");
    std::exit(status);
}

}  // namespace

// --- The extension interface. ---

Register::Register(const Transaction& t) { R().transactions.push_back(t); }
// The entries are copied, but their names are plain character pointers, so the text must last for
// the whole run, as string literals do.
Register::Register(const LoginStep& s) { R().steps.push_back(s); }
Register::Register(const KeyedLogin& k) { R().keyedLogins.push_back(k); }
Register::Register(const Contribution& c) { R().contributions.push_back(c); }
Register::Register(const Command& c) { R().commands.push_back(c); }
Register::Register(const Role& r) { R().roles.push_back(r); }
Register::Register(const SettingDoc& d) { R().settings.push_back(d); }

// Flushed line by line, so a test reading through a pipe sees each line as soon as it is logged.
void Log(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (gLogFile) {
        std::fwrite(line.data(), 1, line.size(), gLogFile);
        std::fputc('\n', gLogFile);
        std::fflush(gLogFile);
    }
}

// Records a breach of the protocol without ending the connection; callers do that themselves where
// they can't go on. Any count above 0 makes the exit status 1.
void Bad(Client& c, const std::string& why) {
    ++gBadCount;
    Log("BAD " + std::to_string(c.id) + " " + why);
}

std::string Quote(const uint8_t* text, size_t length) {
    std::string s = "\"";
    char b[8];
    for (size_t i = 0; i < length; ++i) {
        const uint8_t ch = text[i];
        // Quotes and backslashes get a backslash and control bytes become \x and two digits, so a
        // logged value stays on one line and its end can be found. Bytes from 0x80 up pass
        // unchanged.
        if (ch == '"' || ch == '\\') s += '\\', s += char(ch);
        else if (ch < 0x20 || ch == 0x7f) std::snprintf(b, sizeof b, "\\x%02x", ch), s += b;
        else s += char(ch);
    }
    return s + "\"";
}

std::string Quote(const std::string& text) { return Quote(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }

std::string Setting(const std::string& key, const std::string& fallback) {
    auto it = gSettings.find(key);
    return it == gSettings.end() ? fallback : it->second;
}

// Unlike Setting, this treats an empty value like a missing one. Base 0 takes 0x10 as 16 and 010
// as 8, and text that isn't a number gives 0.
long Number(const std::string& key, long fallback) {
    auto it = gSettings.find(key);
    if (it == gSettings.end() || it->second.empty()) return fallback;
    return std::strtol(it->second.c_str(), nullptr, 0);
}

void Set(const std::string& key, const std::string& value) { gSettings[key] = value; }

int Id(const Client& c) { return c.id; }
const std::string& LoginName(const Client& c) { return c.login; }
bool IsAdmin(const Client& c) { return c.admin; }
bool IsLoggedIn(const Client& c) { return c.loggedIn; }
const char* KeyedLoginOf(const Client& c) { return c.keyedLogin; }
unsigned RoleBit() { return gRole ? gRole->bit : 0; }

Client* FindClient(int id) {
    for (const auto& c : gClients)
        if (c->id == id && !c->gone) return c.get();
    return nullptr;
}

void ForEachClient(const std::function<void(Client&)>& f) {
    for (size_t i = 0; i < gClients.size(); ++i)
        if (!gClients[i]->gone) f(*gClients[i]);
}

// Throws through CommandFailed when the id is unknown, so a command never gets a null pointer.
// "all" without clients gives an empty list.
std::vector<Client*> Targets(const std::string& which) {
    std::vector<Client*> out;
    if (which == "all") {
        ForEachClient([&](Client& c) { out.push_back(&c); });
        return out;
    }
    Client* c = FindClient(int(ParseNumber(which)));
    if (!c) CommandFailed("no client " + which);
    out.push_back(c);
    return out;
}

// The first request for a type creates an empty pointer for the caller to fill. Map entries don't
// move, so the reference stays valid while other types are added.
std::shared_ptr<void>& StateSlot(Client& c, std::type_index type) { return c.states[type]; }

// With replyTo 0 this starts a request under a fresh id; otherwise the message is a reply and
// carries the id of the request it answers. The id is returned so the caller can recognise the
// answer.
uint32_t Send(Client& c, uint32_t type, uint32_t replyTo, const Bytes& data) {
    Header h;
    h.id = replyTo ? replyTo : NextId(c);
    h.type = type;
    h.reply = replyTo != 0;
    h.length = uint32_t(data.size());
    SendRaw(c, h, data);
    return h.id;
}

uint32_t NextRequestId(Client& c) { return NextId(c); }

// Drops the message if the client has gone or isn't logged in yet, since before the verdict the
// stream carries handshake records and not messages. The header is passed on as given; Send is
// what fits it to the data.
void SendRaw(Client& c, const Header& h, const Bytes& data) {
    if (c.gone || !c.loggedIn) return;
    LogMessage(c, ">", h, data, false);
    Queue(c, EncodeMessage(c.cipher, c.flavour, h, data.data(), data.size()));
}

// An error is a reply of type 1. The short form has 8 bytes, the code and the failed type; the
// full form has 24, with the tag, a 1 and 8 zero bytes after them.
void SendError(Client& c, uint32_t replyTo, uint32_t code, uint32_t failedType, bool full) {
    Bytes data(full ? 24 : 8, 0);
    Put32(&data[0], code);
    Put32(&data[4], failedType);
    if (full) {
        Put32(&data[8], 0x54535256);   // "TSRV": the raising place, as our tag
        Put32(&data[12], 1);
    }
    Send(c, 1, replyTo, data);
}

// Only leaves a mark. WriteOut or the loop closes the connection once `out` is empty, so held
// output keeps it open until it is released.
void Close(Client& c, const std::string& why) {
    c.closeAfterSend = true;
    c.closeWhy = why;
}

void After(Client& c, long ms, std::function<void(Client&)> f) {
    gTimers.push_back({Clock::now() + std::chrono::milliseconds(std::max(0L, ms)), c.id, std::move(f)});
}

// Builds a record out of the parts registered under its name. Each part appends to the same
// buffer, so the order decides the layout; parts with equal order stay in order of registration.
Bytes Assemble(const char* record, Client& c) {
    std::vector<const Contribution*> parts;
    for (const Contribution& p : R().contributions)
        if (std::strcmp(p.record, record) == 0) parts.push_back(&p);
    std::stable_sort(parts.begin(), parts.end(), [](auto* a, auto* b) { return a->order < b->order; });
    Bytes out;
    for (const Contribution* p : parts) p->add(c, out);
    return out;
}

void CommandFailed(const std::string& why) { throw CommandError(why); }

uint32_t ParseNumber(const std::string& text) {
    char* end = nullptr;
    // strtoul reports overflow through errno and doesn't clear it on success, so an old value
    // would look like a failure.
    errno = 0;
    const unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || !end || *end || errno || v > 0xFFFFFFFFul) CommandFailed("not a number: " + text);
    return uint32_t(v);
}

Bytes ParseHex(const std::string& text) {
    Bytes out;
    if (text == "-" || text.empty()) return out;
    if (text.size() % 2) CommandFailed("odd hex: " + text);
    for (size_t i = 0; i < text.size(); i += 2) {
        const std::string pair = text.substr(i, 2);
        char* end = nullptr;
        const unsigned long v = std::strtoul(pair.c_str(), &end, 16);
        if (!end || *end) CommandFailed("not hex: " + text);
        out.push_back(uint8_t(v));
    }
    return out;
}

// A read past the end gives 0 and clears `ok`, which no later read sets again. A decoder can
// therefore read all its fields and test `ok` once at the end.
uint32_t Reader::U8() {
    if (Left() < 1) return ok = false, 0;
    return data[at++];
}
uint32_t Reader::U16() {
    if (Left() < 2) return ok = false, 0;
    at += 2;
    return Get16(&data[at - 2]);
}
uint32_t Reader::U32() {
    if (Left() < 4) return ok = false, 0;
    at += 4;
    return Get32(&data[at - 4]);
}
std::string Reader::Text(size_t n) {
    // A text that is too long also moves to the end of the data, so no later field is read from
    // the middle of it.
    if (Left() < n) {
        ok = false;
        at = data.size();
        return {};
    }
    at += n;
    return std::string(reinterpret_cast<const char*>(&data[at - n]), n);
}
void Reader::Skip(size_t n) {
    if (Left() < n) ok = false, at = data.size();
    else at += n;
}

// The login steps of the role, in order, each held back by its delay.
namespace {
void RunLoginSteps(Client& c, size_t from) {
    std::vector<const LoginStep*> steps;
    const std::string keyed = c.keyedLogin ? c.keyedLogin : "";
    // A step without a keyed login runs only for ordinary and guest logins, and a step that names
    // one runs only for that login.
    for (const LoginStep& s : R().steps)
        if ((s.roles & RoleBit()) && keyed == (s.keyedLogin ? s.keyedLogin : "")) steps.push_back(&s);
    std::stable_sort(steps.begin(), steps.end(), [](auto* a, auto* b) { return a->order < b->order; });
    if (from >= steps.size()) return;
    const LoginStep* step = steps[from];
    // The next step is scheduled only after this one has run, so the delays add up: with 100 ms
    // for the first and 50 ms for the second, the second runs 150 ms after the verdict or later.
    // If the client goes in between, the chain ends.
    After(c, Number(std::string("delay.") + step->name, 0), [step, from](Client& cl) {
        step->run(cl);
        RunLoginSteps(cl, from + 1);
    });
}
}  // namespace

void ResetSettings() { gSettings = gBaseSettings; }
// Holding twice keeps the earlier mark, so output already held isn't let out by the second call.
// Switching off releases everything.
void Hold(Client& c, bool on) { c.holdAt = on ? std::min(c.holdAt, c.out.size()) : SIZE_MAX; }
void Bytewise(Client& c, bool on) { c.bytewise = on; }
void Cut(Client& c, long bytes) { c.cut = bytes; }
void Quit() { gQuit = true; }
void Unset(const std::string& key) { gSettings.erase(key); }
std::string Describe(const Client& c) {
    static const char* kStages[] = {"hello", "auth", "verdict", "messages", "ended"};
    return "CLIENT " + std::to_string(c.id) + " " + c.address + " stage=" + kStages[c.stage] + " name=" +
           Quote(c.login) + " queued=" + std::to_string(c.out.size());
}

}  // namespace ts

int main(int argc, char** argv) {
    using namespace ts;
    int port = 0;
    std::string role = "server";
    std::string logPath;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) Usage(2);
            return argv[++i];
        };
        if (a == "--port") port = std::atoi(next().c_str());
        else if (a == "--role") role = next();
        else if (a == "--log") logPath = next();
        else if (a == "--no-stdin") gReadStdin = false;
        else if (a == "--help") Usage(0);
        else if (a == "--account") {
            const std::string v = next();
            // The login ends at the first colon, and the password may contain more of them.
            // "ann:a:b:admin" gives login ann, password a:b and admin rights, because only a last
            // part that reads "admin" is taken off.
            const size_t colon = v.find(':');
            if (colon == std::string::npos) Usage(2);
            Account acc;
            std::string rest = v.substr(colon + 1);
            const size_t second = rest.rfind(':');
            if (second != std::string::npos && rest.substr(second + 1) == "admin") {
                acc.admin = true;
                rest = rest.substr(0, second);
            }
            acc.password = rest;
            gAccounts[v.substr(0, colon)] = acc;
        } else if (a == "--set") {
            const std::string v = next();
            const size_t eq = v.find('=');
            if (eq == std::string::npos) Usage(2);
            gBaseSettings[v.substr(0, eq)] = v.substr(eq + 1);
        } else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            Usage(2);
        }
    }
    for (const Role& r : R().roles)
        if (role == r.name) gRole = &r;
    if (!gRole) {
        std::fprintf(stderr, "unknown role %s\n", role.c_str());
        Usage(2);
    }
    gSettings = gBaseSettings;
    if (!logPath.empty()) {
        gLogFile = std::fopen(logPath.c_str(), "w");
        if (!gLogFile) {
            std::perror(logPath.c_str());
            return 2;
        }
    }
    std::random_device seed;
    gRandom.seed(seed());
    // Writing to a connection the client has closed would otherwise kill the process; now write
    // fails and WriteOut ends just that client.
    signal(SIGPIPE, SIG_IGN);
    struct sigaction sa {};
    sa.sa_handler = &OnSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    gListener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    // Lets a fixed port be bound again while connections of an earlier run are still in TIME_WAIT.
    setsockopt(gListener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);   // traffic stays on this machine
    if (bind(gListener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(gListener, 64) != 0) {
        std::perror("listen");
        return 2;
    }
    socklen_t len = sizeof a;
    // With port 0 the system picks a free one. It is read back here and logged, so a test can
    // learn where to connect.
    getsockname(gListener, reinterpret_cast<sockaddr*>(&a), &len);
    Log("PORT " + std::to_string(ntohs(a.sin_port)));
    Log("ROLE " + std::string(gRole->name));
    Loop();
    for (const auto& c : gClients) EndNow(*c, "the server ends");
    Log("BYE bad=" + std::to_string(gBadCount));
    if (gLogFile) std::fclose(gLogFile);
    // 0 for a run without bad messages, 1 if there were some; 2 is used above for wrong options
    // and a failed start.
    return gBadCount ? 1 : 0;
}
