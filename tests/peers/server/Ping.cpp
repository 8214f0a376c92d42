// "Ping" (108) and "Pong" (109) both ways. The client's ping is answered unless the setting pong
// is 0; "ping <c|all>" pings the client, whose pong must answer that id, with no data.
#include <set>

#include "peers/server/TestServer.h"

namespace {

using namespace ts;

// Kept for each client: the ids of the pings sent to it that have not been answered yet.
struct Pings {
    std::set<uint32_t> outstanding;
};

std::string DecodePing(Client& c, const Message& m, bool fromClient) {
    if (fromClient && !m.data.empty()) Bad(c, "Ping with " + std::to_string(m.data.size()) + " bytes of data");
    return "";
}

void HandlePing(Client& c, const Message& m) {
    // The pong carries the ping's own id, by which the client can match the two.
    if (Number("pong", 1)) Send(c, 109, m.id, {});
}

std::string DecodePong(Client& c, const Message& m, bool fromClient) {
    if (!fromClient) return "answers=" + std::to_string(m.id);
    if (!m.data.empty()) Bad(c, "Pong with " + std::to_string(m.data.size()) + " bytes of data");
    // Only looks the id up. HandlePong removes it, so this check depends on the decoder running
    // before the handler.
    if (!State<Pings>(c).outstanding.count(m.id)) Bad(c, "Pong answering " + std::to_string(m.id) + ", no ping of ours");
    return "answers=" + std::to_string(m.id);
}

// Once erased, a second pong with the same id fails the check in DecodePong. Erasing an unknown id
// does nothing.
void HandlePong(Client& c, const Message& m) { State<Pings>(c).outstanding.erase(m.id); }

void PingCommand(const std::vector<std::string>& args) {
    if (args.empty()) CommandFailed("missing arguments");
    for (Client* c : Targets(args[0])) {
        if (!IsLoggedIn(*c)) CommandFailed("client " + args[0] + " has not logged in");
        // Send returns the id the message went out with, which is the one the pong must carry.
        State<Pings>(*c).outstanding.insert(Send(*c, 108, 0, {}));
    }
}

}  // namespace

TS_REGISTER(ts::Transaction{108, "Ping", ts::kServer, false, &DecodePing, &HandlePing});
TS_REGISTER(ts::Transaction{109, "Pong", ts::kServer, true, &DecodePong, &HandlePong});
TS_REGISTER(ts::Command{"ping", "<c|all>", &PingCommand});
TS_REGISTER(ts::SettingDoc{"pong", "1", "0: the client's pings go unanswered"});
