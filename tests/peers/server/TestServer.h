#pragma once
// The test server's extension interface. The core (Core.cpp) runs one poll loop over the listener,
// standard input and every client: it does the handshake, frames and logs every message both ways,
// and hands each message from a client to the transaction registered for its type. Everything
// else lives in files of its own that register what they add at start-up, through TS_REGISTER:
//
//   Transaction  a type the client may send (decoded and checked for the log, then handled), or
//                a type the server sends (decoded for the log only: roles 0)
//   LoginStep    something sent after a login, in order, each delayable by "delay NAME MS"
//   KeyedLogin   a login that is no account's: a second connection that proves a key the
//                server gave an earlier one (the remote display's), with login steps of its own
//   Contribution a part of a record that several files build together (the user list, ...)
//   Command      a standard-input command, acknowledged by the core ("ACK line" / "ERR line: why")
//   Role         a kind of peer the server plays (--role), with its protocol magic and kind
//   SettingDoc   a documented setting key ("--set key=value", "set key value"), for --help
//
// A later feature adds a file here and changes nothing existing; README.md tells how.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "peers/PeerProtocol.h"

namespace ts {

using peerproto::Bytes;

struct Client;

struct Message {
    uint32_t id = 0;
    uint32_t type = 0;
    bool reply = false;
    Bytes data;
};

// Role bits: a server process plays one role, chosen with --role.
constexpr unsigned kServer = 1;
constexpr unsigned kTracker = 2;
constexpr unsigned kConsole = 4;
constexpr unsigned kPeer = 8;
constexpr unsigned kAnyRole = 15;

struct Transaction {
    uint32_t type;
    const char* name;
    unsigned roles;   // the roles to which the client may send it; 0: only the server sends it
    bool reply;       // the entry is for messages with the reply flag (the client's answers)
    // "key=value ..." for the log. For a message from the client it also checks the record
    // against its layout and calls Bad for every fault. Null: the log shows hex only.
    std::string (*decode)(Client& client, const Message& message, bool fromClient);
    void (*handle)(Client& client, const Message& message);   // null: logged and checked only
};

struct LoginStep {
    const char* name;   // "delay NAME MS" (or the setting delay.NAME) holds it back that long
    int order;          // steps run in ascending order, each after the one before
    unsigned roles;
    void (*run)(Client& client);
    const char* keyedLogin = nullptr;   // the KeyedLogin whose logins run it; null: account logins
};

struct KeyedLogin {
    const char* name;   // the log's account of such logins
    unsigned roles;
    // True when the login name is one of its own; the key the client must prove goes to key.
    bool (*find)(const std::string& login, uint8_t key[32]);
};

struct Contribution {
    const char* record;   // which record it is part of (see Assemble)
    int order;
    void (*add)(Client& to, Bytes& record);
};

struct Command {
    const char* name;
    const char* usage;    // the arguments, for help and errors
    void (*run)(const std::vector<std::string>& args);   // CommandFailed refuses the line
};

struct Role {
    const char* name;
    unsigned bit;
    uint32_t magic;       // of the server's hello
    uint8_t kind;
    const char* helloName;
};

struct SettingDoc {
    const char* key;
    const char* fallback;
    const char* meaning;
};

struct Register {
    explicit Register(const Transaction& t);
    explicit Register(const LoginStep& s);
    explicit Register(const KeyedLogin& k);
    explicit Register(const Contribution& c);
    explicit Register(const Command& c);
    explicit Register(const Role& r);
    explicit Register(const SettingDoc& d);
};
#define TS_JOIN2(a, b) a##b
#define TS_JOIN(a, b) TS_JOIN2(a, b)
#define TS_REGISTER(...) static const ::ts::Register TS_JOIN(tsRegistered, __LINE__)(__VA_ARGS__)

// --- The log: standard output and the --log file, one line per event. ---
void Log(const std::string& line);
// "BAD <client> why": the client broke the protocol; the server's exit status becomes 1.
void Bad(Client& client, const std::string& why);
std::string Quote(const uint8_t* text, size_t length);   // "..." with \xNN for other bytes
std::string Quote(const std::string& text);

// --- Settings: the command line's --set, changed by "set" and "reset". ---
std::string Setting(const std::string& key, const std::string& fallback = "");
long Number(const std::string& key, long fallback);       // decimal or 0x...
void Set(const std::string& key, const std::string& value);

// --- Clients. ---
int Id(const Client& client);                             // 1, 2, ... in the order they came
const std::string& LoginName(const Client& client);       // as the hello gave it
bool IsAdmin(const Client& client);
bool IsLoggedIn(const Client& client);
const char* KeyedLoginOf(const Client& client);           // the KeyedLogin's name, null for accounts
unsigned RoleBit();                                        // the role this server plays
Client* FindClient(int id);
void ForEachClient(const std::function<void(Client&)>& f);
// "all" or a client number; CommandFailed when none matches.
std::vector<Client*> Targets(const std::string& which);

// Per-client state of a feature, made on first use and freed with the client.
std::shared_ptr<void>& StateSlot(Client& client, std::type_index type);
template <class T>
T& State(Client& client) {
    std::shared_ptr<void>& slot = StateSlot(client, std::type_index(typeid(T)));
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
}

// --- Sending: every message is logged, and the client's output faults apply. ---
// replyTo 0 sends a new request or event with the next id; the id used comes back.
uint32_t Send(Client& client, uint32_t type, uint32_t replyTo, const Bytes& data);
uint32_t NextRequestId(Client& client);                   // what Send would take for a new request
// A whole message with a header of our choosing (length, high part, id and type as given).
void SendRaw(Client& client, const peerproto::Header& header, const Bytes& data);
// A type-1 reply: 8 bytes {code, failed type}, or 24 with full.
void SendError(Client& client, uint32_t replyTo, uint32_t code, uint32_t failedType, bool full);
void Close(Client& client, const std::string& why);      // after what is queued has gone
// Runs f later (milliseconds), unless the client is gone by then.
void After(Client& client, long ms, std::function<void(Client&)> f);
// The record named by Contribution::record, its parts in order.
Bytes Assemble(const char* record, Client& client);

// --- Output faults of one client (also the settings hold, bytewise and cut for new clients). ---
void Hold(Client& client, bool on);          // on: output waits; off: what waited goes in one write
void Bytewise(Client& client, bool on);      // one byte a write, bytewise.gap ms apart
void Cut(Client& client, long bytes);        // the connection ends after that many more bytes; -1: none

// --- The core's own state, for the core commands. ---
void ResetSettings();                        // back to the command line's --set
void Unset(const std::string& key);
void Quit();
std::string Describe(const Client& client);  // "CLIENT n address stage=... name=... queued=n"

[[noreturn]] void CommandFailed(const std::string& why);
uint32_t ParseNumber(const std::string& text);            // decimal or 0x...; CommandFailed otherwise
Bytes ParseHex(const std::string& text);                  // "0a1b..." or "-" for none

// Readers of records from the client, for decoders: bounds-checked, and false past the end.
struct Reader {
    const Bytes& data;
    size_t at = 0;
    bool ok = true;
    explicit Reader(const Bytes& d) : data(d) {}
    size_t Left() const { return at <= data.size() ? data.size() - at : 0; }
    uint32_t U8();
    uint32_t U16();
    uint32_t U32();
    std::string Text(size_t n);   // raw bytes
    void Skip(size_t n);
};

}  // namespace ts
