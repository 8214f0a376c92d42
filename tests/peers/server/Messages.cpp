// Private messages: "Send Private Message" (300) from a client is relayed as "Incoming Private
// Message" (301) to the logged-in client whose number is the addressee, with the sender's number;
// an addressee no client has gets the error reply 0x1000c. The `pm` commands make a scripted
// user send one, or send faults the client's reader must survive; `broadcast` sends a
// "Rcv Broadcast Message" (155).
#include <cstdlib>
#include <string>
#include <vector>

#include "peers/server/TestServer.h"

namespace {

using namespace ts;
using peerproto::Get32;
using peerproto::Put32;

constexpr uint32_t kSend = 300, kIncoming = 301, kBroadcast = 155;
constexpr size_t kHead = 16, kTextMax = 16384;
constexpr uint32_t kNoSuchUser = 0x1000c;

// %XX stands for a byte (a blank is %20), as the commands split on blanks.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out.push_back(char(std::strtoul(s.substr(i + 1, 2).c_str(), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

Bytes Incoming(uint32_t sender, const uint8_t* text, size_t length) {
    Bytes b(kHead + length, 0);
    Put32(&b[0], sender);
    for (size_t i = 0; i < length; ++i) b[kHead + i] = text[i];
    return b;
}

std::string DecodeSend(Client& c, const Message& m, bool fromClient) {
    const Bytes& d = m.data;
    if (d.size() < kHead) {
        if (fromClient) Bad(c, "Send Private Message of " + std::to_string(d.size()) + " bytes, under 16");
        return "short=" + std::to_string(d.size());
    }
    if (fromClient) {
        for (size_t i = 4; i < kHead; ++i)
            if (d[i]) Bad(c, "Send Private Message: a byte that must be 0 is not");
        if (d.size() - kHead > kTextMax) Bad(c, "Send Private Message: a text over 16384 bytes");
    }
    return "to=" + std::to_string(Get32(&d[0])) + " bytes=" + std::to_string(d.size() - kHead) +
           " text=" + Quote(d.data() + kHead, d.size() - kHead);
}

std::string DecodeIncoming(Client&, const Message& m, bool) {
    const Bytes& d = m.data;
    if (d.size() < kHead) return "short=" + std::to_string(d.size());
    return "from=" + std::to_string(Get32(&d[0])) + " bytes=" + std::to_string(d.size() - kHead) +
           " text=" + Quote(d.data() + kHead, d.size() - kHead);
}

void HandleSend(Client& c, const Message& m) {
    const Bytes& d = m.data;
    if (d.size() < kHead) return;
    const uint32_t to = Get32(&d[0]);
    Client* target = to <= 0x7FFFFFFF ? FindClient(int(to)) : nullptr;
    if (!target || !IsLoggedIn(*target)) {
        SendError(c, m.id, kNoSuchUser, kSend, false);
        return;
    }
    Log("PM " + std::to_string(Id(c)) + " > " + std::to_string(to) + " bytes=" + std::to_string(d.size() - kHead));
    Send(*target, kIncoming, 0, Incoming(uint32_t(Id(c)), d.data() + kHead, d.size() - kHead));
}

std::string Rest(const std::vector<std::string>& args, size_t from) {
    std::string text;
    for (size_t i = from; i < args.size(); ++i) text += (i > from ? " " : "") + args[i];
    return Unescape(text);
}

// pm c FROM TEXT... | pm lines c FROM N | pm flood c FROM N | pm fault c FROM short|head
void RunPm(const std::vector<std::string>& args) {
    if (args.size() >= 3 && (args[0] == "lines" || args[0] == "flood" || args[0] == "fault")) {
        const std::string& what = args[0];
        const uint32_t from = ParseNumber(args[2]);
        for (Client* c : Targets(args[1])) {
            if (what == "fault") {
                const std::string kind = args.size() > 3 ? args[3] : "short";
                // short: exactly the 16 bytes before any text (ignored); head: under them.
                Bytes b = Incoming(from, nullptr, 0);
                if (kind == "head") b.resize(9);
                Send(*c, kIncoming, 0, b);
                continue;
            }
            const uint32_t n = args.size() > 3 ? ParseNumber(args[3]) : 1;
            if (what == "lines") {
                std::string text;
                for (uint32_t i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\n";
                Send(*c, kIncoming, 0, Incoming(from, reinterpret_cast<const uint8_t*>(text.data()), text.size()));
            } else {
                for (uint32_t i = 1; i <= n; ++i) {
                    const std::string text = "message " + std::to_string(i);
                    Send(*c, kIncoming, 0, Incoming(from, reinterpret_cast<const uint8_t*>(text.data()), text.size()));
                }
            }
        }
        return;
    }
    if (args.size() < 3) CommandFailed("a client, a sender and a text");
    const uint32_t from = ParseNumber(args[1]);
    const std::string text = Rest(args, 2);
    for (Client* c : Targets(args[0]))
        Send(*c, kIncoming, 0, Incoming(from, reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// broadcast c FROM TEXT... | broadcast lines c FROM N: a "Rcv Broadcast Message" (155) from FROM
// (0: the server itself).
void RunBroadcast(const std::vector<std::string>& args) {
    const bool lines = !args.empty() && args[0] == "lines";
    const size_t at = lines ? 1 : 0;
    if (args.size() < at + 3) CommandFailed("a client, a sender and a text or a line count");
    const uint32_t from = ParseNumber(args[at + 1]);
    std::string text;
    if (lines) {
        const uint32_t n = ParseNumber(args[at + 2]);
        for (uint32_t i = 1; i <= n; ++i) text += "line " + std::to_string(i) + (i < n ? "\n" : "");
    } else {
        text = Rest(args, at + 2);
    }
    for (Client* c : Targets(args[at]))
        Send(*c, kBroadcast, 0, Incoming(from, reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace

TS_REGISTER(ts::Transaction{kBroadcast, "Rcv Broadcast Message", 0, false, &DecodeIncoming, nullptr});
TS_REGISTER(ts::Command{"broadcast", "c FROM TEXT... | lines c FROM N", &RunBroadcast});
TS_REGISTER(ts::Transaction{kSend, "Send Private Message", ts::kServer, false, &DecodeSend, &HandleSend});
TS_REGISTER(ts::Transaction{kIncoming, "Incoming Private Message", 0, false, &DecodeIncoming, nullptr});
TS_REGISTER(ts::Command{"pm", "c FROM TEXT... | lines c FROM N | flood c FROM N | fault c FROM [short|head]", &RunPm});
