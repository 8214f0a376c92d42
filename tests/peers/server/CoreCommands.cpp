// The core's standard-input commands: sending anything, scripted errors and replies, closing,
// settings, delays and the output faults.
#include <cstdlib>

#include "peers/server/TestServer.h"

namespace {

using namespace ts;

// Callers index args straight after this check, so they count on CommandFailed not returning when
// a word is absent.
void Need(const std::vector<std::string>& args, size_t n) {
    if (args.size() < n) CommandFailed("missing arguments");
}

// Matches a word of the form name=number and stores the number. On any other word it returns false
// and leaves *value alone, so the caller's default stands and the next name can be tried.
bool Option(const std::string& word, const char* name, uint32_t* value) {
    const std::string prefix = std::string(name) + "=";
    if (word.compare(0, prefix.size(), prefix) != 0) return false;
    *value = ParseNumber(word.substr(prefix.size()));
    return true;
}

// send <c|all> <type> [reply=ID] [id=N] [size=N] [length=N] [high=N] [HEX]
void SendCommand(const std::vector<std::string>& args) {
    Need(args, 2);
    const uint32_t type = ParseNumber(args[1]);
    // 0xFFFFFFFF marks size and length as not given, because 0 is a meaningful request for both.
    // For reply, id and high, 0 itself means not given, so id=0 is the same as leaving id out.
    uint32_t replyTo = 0, id = 0, size = 0xFFFFFFFF, length = 0xFFFFFFFF, high = 0;
    Bytes data;
    for (size_t i = 2; i < args.size(); ++i) {
        if (Option(args[i], "reply", &replyTo) || Option(args[i], "id", &id) || Option(args[i], "size", &size) ||
            Option(args[i], "length", &length) || Option(args[i], "high", &high))
            continue;
        // Whatever matches no option is taken as hex, a misspelt option included. A second hex
        // word replaces the first instead of adding to it.
        data = ParseHex(args[i]);
    }
    // Applied after all words are read, so size=N wins over HEX wherever it stands: the fill below
    // overwrites every byte, and size=0 leaves the message empty.
    if (size != 0xFFFFFFFF) {
        // Exactly 64 MiB (67108864) still passes. The test has to come before the resize, or a
        // mistyped number would be allocated first.
        if (size > 64u << 20) CommandFailed("size past 64 MiB");
        data.resize(size);
        // The pattern runs 0, 7, 14 and wraps at 256, so byte 37 is 259 - 256 = 3. It repeats
        // every 256 bytes.
        for (uint32_t k = 0; k < size; ++k) data[k] = uint8_t(k * 7);
    }
    for (Client* c : Targets(args[0])) {
        // With no header field overridden, Send does the framing. Any of length, high or id leads
        // to the hand-built header below; reply alone does not need it.
        if (length == 0xFFFFFFFF && high == 0 && id == 0) {
            Send(*c, type, replyTo, data);
            continue;
        }
        peerproto::Header h;
        // An explicit id wins, then the id being answered, then a fresh one from this client. With
        // reply=5 id=9 the header carries id 9 and is still marked as a reply.
        h.id = id ? id : replyTo ? replyTo : NextRequestId(*c);
        h.type = type;
        h.reply = replyTo != 0;
        // Only the low 16 bits are kept, so high=65537 goes out as 1.
        h.high = uint16_t(high);
        // A given length is not checked against the data: two bytes of HEX with length=10 make a
        // header that announces 10.
        h.length = length != 0xFFFFFFFF ? length : uint32_t(data.size());
        SendRaw(*c, h, data);
    }
}

// senderror <c|all> <replyTo> <code> [type=T] [long]
void SendErrorCommand(const std::vector<std::string>& args) {
    Need(args, 3);
    const uint32_t replyTo = ParseNumber(args[1]), code = ParseNumber(args[2]);
    uint32_t type = 0;
    bool full = false;
    for (size_t i = 3; i < args.size(); ++i) {
        if (Option(args[i], "type", &type)) continue;
        if (args[i] == "long") full = true;
        else CommandFailed("unknown word " + args[i]);
    }
    for (Client* c : Targets(args[0])) SendError(*c, replyTo, code, type, full);
}

// error <type> <code> [long] [once] | error <type> off
void ErrorCommand(const std::vector<std::string>& args) {
    Need(args, 2);
    // The type goes through ParseNumber and back to decimal, so setting and off arrive at the same
    // key however the number was typed.
    const std::string key = "error." + std::to_string(ParseNumber(args[0]));
    if (args[1] == "off") {
        Unset(key);
        return;
    }
    // Builds text such as "5 long once", keeping the words in typed order. Set comes after the
    // loop, so every word is checked before the old value is replaced.
    std::string value = std::to_string(ParseNumber(args[1]));
    for (size_t i = 2; i < args.size(); ++i) {
        if (args[i] != "long" && args[i] != "once") CommandFailed("unknown word " + args[i]);
        value += " " + args[i];
    }
    Set(key, value);
}

// reply <type> <replytype> <HEX> | reply <type> off
void ReplyCommand(const std::vector<std::string>& args) {
    Need(args, 2);
    const std::string key = "reply." + std::to_string(ParseNumber(args[0]));
    if (args[1] == "off") {
        Unset(key);
        return;
    }
    // The off form needs two words and has returned by now; only the full form needs the third.
    Need(args, 3);
    // The bytes are dropped. The call puts the text through the parser before Set stores it, since
    // the setting keeps the hex as typed.
    ParseHex(args[2]);
    Set(key, std::to_string(ParseNumber(args[1])) + " " + args[2]);
}

void CloseCommand(const std::vector<std::string>& args) {
    Need(args, 1);
    for (Client* c : Targets(args[0])) Close(*c, "closed by command");
}

void ResetCommand(const std::vector<std::string>&) { ResetSettings(); }

void DelayCommand(const std::vector<std::string>& args) {
    Need(args, 2);
    // The step name is not checked against the documented delays, so a misspelt one is stored
    // under its own key.
    Set("delay." + args[0], std::to_string(ParseNumber(args[1])));
}

// set <key> <value...>: the value is the rest of the line.
void SetCommand(const std::vector<std::string>& args) {
    Need(args, 2);
    // Rejoins the words with single spaces, so "set error.7 5 once" stores "5 once" under error.7,
    // just as the error command would, but without its word checks.
    std::string value = args[1];
    for (size_t i = 2; i < args.size(); ++i) value += " " + args[i];
    Set(args[0], value);
}

void UnsetCommand(const std::vector<std::string>& args) {
    Need(args, 1);
    Unset(args[0]);
}

// Acts on the chosen clients directly and leaves the setting named hold as it is; release is the
// same call with false.
void HoldCommand(const std::vector<std::string>& args) {
    Need(args, 1);
    for (Client* c : Targets(args[0])) Hold(*c, true);
}

void ReleaseCommand(const std::vector<std::string>& args) {
    Need(args, 1);
    for (Client* c : Targets(args[0])) Hold(*c, false);
}

void CutCommand(const std::vector<std::string>& args) {
    Need(args, 2);
    const long bytes = long(ParseNumber(args[1]));
    for (Client* c : Targets(args[0])) Cut(*c, bytes);
}

void BytewiseCommand(const std::vector<std::string>& args) {
    Need(args, 2);
    // Checked before any client is touched. Without it, every word other than on would count as
    // off.
    if (args[1] != "on" && args[1] != "off") CommandFailed("on or off");
    for (Client* c : Targets(args[0])) Bytewise(*c, args[1] == "on");
}

void ClientsCommand(const std::vector<std::string>&) {
    ForEachClient([](Client& c) { Log(Describe(c)); });
}

void QuitCommand(const std::vector<std::string>&) { Quit(); }

}  // namespace

// The handlers' args start after the command name, so args[0] here is the client. The usage text
// is separate from the parsing, so change both together.
TS_REGISTER(ts::Command{"send", "<c|all> <type> [reply=ID] [id=N] [size=N] [length=N] [high=N] [HEX]", &SendCommand});
TS_REGISTER(ts::Command{"senderror", "<c|all> <replyTo> <code> [type=T] [long]", &SendErrorCommand});
TS_REGISTER(ts::Command{"error", "<type> <code> [long] [once] | <type> off", &ErrorCommand});
TS_REGISTER(ts::Command{"reply", "<type> <replytype> <HEX> | <type> off", &ReplyCommand});
TS_REGISTER(ts::Command{"close", "<c|all>", &CloseCommand});
TS_REGISTER(ts::Command{"reset", "", &ResetCommand});
TS_REGISTER(ts::Command{"delay", "<step> <ms>", &DelayCommand});
TS_REGISTER(ts::Command{"set", "<key> <value...>", &SetCommand});
TS_REGISTER(ts::Command{"unset", "<key>", &UnsetCommand});
TS_REGISTER(ts::Command{"hold", "<c|all>", &HoldCommand});
TS_REGISTER(ts::Command{"release", "<c|all>", &ReleaseCommand});
TS_REGISTER(ts::Command{"cut", "<c|all> <bytes>", &CutCommand});
TS_REGISTER(ts::Command{"bytewise", "<c|all> on|off", &BytewiseCommand});
TS_REGISTER(ts::Command{"clients", "", &ClientsCommand});
TS_REGISTER(ts::Command{"quit", "", &QuitCommand});

TS_REGISTER(ts::SettingDoc{"delay.hello", "0", "ms before the server's hello"});
TS_REGISTER(ts::SettingDoc{"delay.auth", "0", "ms before the login's verdict"});
TS_REGISTER(ts::SettingDoc{"hello.magic", "role's", "protocol magic of the server's hello (ZQW, WJM, any four)"});
TS_REGISTER(ts::SettingDoc{"hello.kind", "role's", "kind byte of the server's hello"});
TS_REGISTER(ts::SettingDoc{"hello.version", "1", "version byte of the server's hello"});
TS_REGISTER(ts::SettingDoc{"hello.name", "role's", "name in the server's hello"});
TS_REGISTER(ts::SettingDoc{"hello.refuse", "0", "status sent with the hello, in one write (then closed)"});
TS_REGISTER(ts::SettingDoc{"login.refuse", "0", "1: every login is refused"});
TS_REGISTER(ts::SettingDoc{"guest", "1", "1: an empty login with the empty password is the guest"});
TS_REGISTER(ts::SettingDoc{"hold", "0", "1: what follows a login waits for release"});
TS_REGISTER(ts::SettingDoc{"bytewise", "0", "new clients get one byte a write"});
TS_REGISTER(ts::SettingDoc{"bytewise.gap", "2", "ms between bytewise writes"});
TS_REGISTER(ts::SettingDoc{"cut", "-1", "new clients are cut after this many bytes"});
TS_REGISTER(ts::SettingDoc{"max.data", "1048576", "largest message a client may send"});
TS_REGISTER(ts::SettingDoc{"log.hex", "1024", "bytes of each message shown in hex"});
// TYPE stands for the decimal message type, as in error.903, the key that ErrorCommand builds.
TS_REGISTER(ts::SettingDoc{"error.TYPE", "", "\"code [long] [once]\": requests of TYPE get that error"});
TS_REGISTER(ts::SettingDoc{"reply.TYPE", "", "\"replytype HEX\": requests of TYPE get that reply"});
