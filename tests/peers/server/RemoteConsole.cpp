// The remote console host (--role console): the client's keys (4200) and mouse records (4201)
// checked and logged decoded; the open record (4000) and object streams (4001) sent on command,
// from scripts (ConsoleScript.h) and from the faults and loads a client must survive.
#include <cstdio>
#include <fstream>

#include "peers/server/ConsoleScript.h"
#include "peers/server/TestServer.h"

namespace {

using namespace ts;
namespace CS = ConsoleScript;

// Stays 0 by 0 until SendOpen fills it in, so a mouse record that comes before that counts as
// outside the console.
struct ConsoleState {
    int width = 0, height = 0;       // of the last open record sent
};

std::string DecodeKey(Client& c, const Message& m, bool fromClient) {
    // The fields are read one after another, so the order of the declarations is the layout: 4 + 4
    // + 4 + 2 + 1 + 1 = 16 bytes, with the kind at 14 and the zero byte at 15.
    Reader r(m.data);
    const uint32_t time = r.U32(), modifiers = r.U32(), character = r.U32(), key = r.U16(), kind = r.U8(),
                   zero = r.U8();
    if (fromClient) {
        if (m.data.size() != 16) Bad(c, "console key record of " + std::to_string(m.data.size()) + " bytes");
        if (kind < 1 || kind > 3) Bad(c, "console key record of kind " + std::to_string(kind));
        if (zero) Bad(c, "console key record: byte 15 is not 0");
    }
    char text[160];
    std::snprintf(text, sizeof text, "kind=%s character=0x%x key=%u modifiers=0x%x time=%u",
                  kind == 1 ? "down" : kind == 2 ? "up" : kind == 3 ? "repeat" : "?", character, key, modifiers, time);
    return text;
}

std::string DecodeMouse(Client& c, const Message& m, bool fromClient) {
    // The order is the layout here too: 4 + 4 + 2 + 2 + 1 + 1 + 2 = 16 bytes.
    Reader r(m.data);
    const uint32_t time = r.U32(), modifiers = r.U32(), x = r.U16(), y = r.U16(), button = r.U8(), kind = r.U8(),
                   wheel = r.U16();
    if (fromClient) {
        if (m.data.size() != 16) Bad(c, "console mouse record of " + std::to_string(m.data.size()) + " bytes");
        if (kind != 5 && kind != 6 && kind != 10) Bad(c, "console mouse record of kind " + std::to_string(kind));
        // Only the button kinds, 5 and 6, must name a button from 1 to 3, and only the wheel kind,
        // 10, may carry a delta.
        if (kind != 10 && (button < 1 || button > 3)) Bad(c, "mouse button " + std::to_string(button));
        if (kind != 10 && wheel) Bad(c, "a wheel delta on a button record");
        const ConsoleState& s = State<ConsoleState>(c);
        // Points count from 0, so a console 640 wide allows x up to 639.
        if (int(x) >= s.width || int(y) >= s.height) Bad(c, "a mouse point outside the console");
    }
    char text[160];
    // The wheel delta is read unsigned and turned back into a signed number here: 0xFF88 is logged
    // as -120.
    std::snprintf(text, sizeof text, "kind=%s x=%u y=%u button=%u wheel=%d modifiers=0x%x time=%u",
                  kind == 5 ? "down" : kind == 6 ? "up" : kind == 10 ? "wheel" : "?", x, y, button,
                  int(int16_t(wheel)), modifiers, time);
    return text;
}

std::string DecodeOpen(Client&, const Message& m, bool) {
    // Eight bytes are enough for the fields shown. The real length is logged too, so a record sent
    // with size=N can be told from a whole one.
    if (m.data.size() < 8) return "short=" + std::to_string(m.data.size());
    const uint8_t* p = m.data.data();
    char text[120];
    std::snprintf(text, sizeof text, "width=%u height=%u colour=%02x%02x%02x%02x length=%zu", peerproto::Get16(p),
                  peerproto::Get16(p + 2), p[4], p[5], p[6], p[7], m.data.size());
    return text;
}

// The objects of a stream: types and their count, and whether it ends cleanly.
std::string DecodeObjects(Client&, const Message& m, bool) {
    std::map<uint32_t, int> types;
    size_t at = 0;
    while (m.data.size() - at >= 4) {
        // The top 10 bits of the header are the type and the low 22 the length of the data behind
        // it.
        const uint32_t header = peerproto::Get32(&m.data[at]);
        // The 4 header bytes plus the length, rounded up to a multiple of 4: a length of 9 takes
        // 16 bytes, a length of 4 takes 8. The result is at least 4, so the loop moves on even for
        // an empty object.
        const size_t size = ((header & 0x3FFFFF) + 7) & ~size_t(3);
        // An object that claims more than is left ends the walk uncounted, and its bytes show up
        // as the tail.
        if (size > m.data.size() - at) break;
        ++types[header >> 22];
        at += size;
    }
    std::string text = "objects=";
    for (const auto& [type, count] : types) text += std::to_string(type) + "x" + std::to_string(count) + ",";
    if (!types.empty()) text.pop_back();
    if (at != m.data.size()) text += " tail=" + std::to_string(m.data.size() - at);
    return text;
}

Bytes OpenRecord(uint32_t w, uint32_t h, uint32_t colour, size_t size = 24) {
    Bytes m(24, 0);
    peerproto::Put16(&m[0], uint16_t(w));
    peerproto::Put16(&m[2], uint16_t(h));
    peerproto::Put32(&m[4], colour);
    // Cuts the record or fills it with zeros. The fields are written while it still has its 24
    // bytes, so a size below 8 does no harm to the writes above.
    m.resize(size);
    return m;
}

void SendOpen(Client& c, uint32_t w, uint32_t h, uint32_t colour, size_t size = 24) {
    Send(c, 4000, 0, OpenRecord(w, h, colour, size));
    ConsoleState& s = State<ConsoleState>(c);
    // Takes the size from the first open record that is whole and within these limits. Records
    // sent as faults, and later ones once a width is set, do not change what DecodeMouse checks
    // against.
    if (size >= 24 && w >= 64 && w <= 4096 && h >= 16 && h <= 4096 && !s.width) {
        s.width = int(w);
        s.height = int(h);
    }
}

// console-open <c|all> W H AARRGGBB [size=N]
void OpenCommand(const std::vector<std::string>& args) {
    if (args.size() < 4) CommandFailed("missing arguments");
    size_t size = 24;
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix; substr then drops its five characters.
    if (args.size() > 4 && args[4].rfind("size=", 0) == 0) size = ParseNumber(args[4].substr(5));
    for (Client* c : Targets(args[0])) SendOpen(*c, ParseNumber(args[1]), ParseNumber(args[2]), CS::Colour(args[3]), size);
}

// console-script <c|all> FILE: its open line and its streams, each "send" ending one.
void ScriptCommand(const std::vector<std::string>& args) {
    if (args.size() < 2) CommandFailed("missing arguments");
    std::ifstream in(args[1]);
    if (!in) CommandFailed("cannot read " + args[1]);
    std::vector<CS::Command> commands;
    std::string line;
    while (std::getline(in, line)) {
        CS::Command command;
        // The whole file is read before anything is sent, and lines for which Parse returns false
        // are passed over.
        if (CS::Parse(line, &command)) commands.push_back(command);
    }
    for (Client* c : Targets(args[0])) {
        // Built afresh for each client, as "send" empties it along the way.
        Bytes stream;
        for (const CS::Command& command : commands) {
            if (command.verb == "open") {
                // An open record goes out at once. Objects gathered before it stay in the stream
                // and follow with the next "send".
                SendOpen(*c, uint32_t(command.n[0]), uint32_t(command.n[1]), command.colours[0]);
            } else if (command.verb == "send") {
                Send(*c, 4001, 0, stream);
                stream.clear();
            } else {
                const Bytes object = CS::ObjectOf(command);
                stream.insert(stream.end(), object.begin(), object.end());
            }
        }
        // Objects after the last "send" still go out, as a final stream.
        if (!stream.empty()) Send(*c, 4001, 0, stream);
    }
}

// console-load <c|all> creates|floods|fills N: many objects in one stream.
void LoadCommand(const std::vector<std::string>& args) {
    if (args.size() < 3) CommandFailed("missing arguments");
    const std::string& what = args[1];
    const uint32_t n = ParseNumber(args[2]);
    Bytes stream;
    // Goes through the same text form as the scripts, so both make their objects in the same way.
    auto add = [&](const std::string& line) {
        CS::Command command;
        CS::Parse(line, &command);
        const Bytes object = CS::ObjectOf(command);
        stream.insert(stream.end(), object.begin(), object.end());
    };
    for (uint32_t i = 0; i < n; ++i) {
        char line[160];
        // The remainders keep the coordinates small however large N is: object 70 is "create 1070
        // 6 6 14 14". In the other two, the multiplier varies the colour from one object to the
        // next, and the mask holds it to the six digits printed: i = 1 gives 009e37.
        if (what == "creates") std::snprintf(line, sizeof line, "create %u %u %u %u %u", 1000 + i, i % 64, i % 16, i % 64 + 8, i % 16 + 8);
        else if (what == "floods") std::snprintf(line, sizeof line, "flood 1 %u %u 00%06x", i % 300, i % 200, i * 40503u & 0xFFFFFF);
        else if (what == "fills") std::snprintf(line, sizeof line, "fill 1 %u %u %u %u 00%06x", i % 300, i % 200, i % 300 + 20, i % 200 + 10, i * 40503u & 0xFFFFFF);
        else CommandFailed("load " + what + ": creates, floods or fills");
        add(line);
    }
    // One stream, built once and sent whole to each client.
    for (Client* c : Targets(args[0])) Send(*c, 4001, 0, stream);
}

// console-fault <c|all> past-end|unknown-type: a pixel then a broken object, then a pixel the
// client must (unknown-type) or must not (past-end) draw; both act on layer 1.
void FaultCommand(const std::vector<std::string>& args) {
    if (args.size() < 2) CommandFailed("missing arguments");
    CS::Command first, last;
    CS::Parse("pixel 1 0 0 00ff0000", &first);
    CS::Parse("pixel 1 1 0 0000ff00", &last);
    Bytes stream = CS::ObjectOf(first);
    Bytes broken;
    if (args[1] == "past-end") {
        broken = CS::ObjectOf(last);
        // Only the claimed length changes, not the data, so the walk in DecodeObjects counts the
        // first pixel and logs this object as the tail.
        broken[3] = uint8_t(broken[3] + 8);   // claims 8 bytes more than the stream holds
    } else if (args[1] == "unknown-type") {
        // The type fits the 10 bits of the header, whose highest value is 1023. The odd length of
        // 9 makes the client round up when it steps over the object; without that it would miss
        // the pixel behind it.
        broken = CS::Object(1000, Bytes(9, 0xAB));
        const Bytes after = CS::ObjectOf(last);
        broken.insert(broken.end(), after.begin(), after.end());
    } else {
        CommandFailed("fault " + args[1] + ": past-end or unknown-type");
    }
    stream.insert(stream.end(), broken.begin(), broken.end());
    for (Client* c : Targets(args[0])) Send(*c, 4001, 0, stream);
}

}  // namespace

// No handlers are needed: the server only sends the first two, and for the client's keys and mouse
// records the decoders do all the checking.
TS_REGISTER(ts::Transaction{4000, "Console Open", 0, false, &DecodeOpen, nullptr});
TS_REGISTER(ts::Transaction{4001, "Console Objects", 0, false, &DecodeObjects, nullptr});
TS_REGISTER(ts::Transaction{4200, "Console Key", ts::kConsole, false, &DecodeKey, nullptr});
TS_REGISTER(ts::Transaction{4201, "Console Mouse", ts::kConsole, false, &DecodeMouse, nullptr});
TS_REGISTER(ts::Command{"console-open", "<c|all> WIDTH HEIGHT AARRGGBB [size=N]", &OpenCommand});
TS_REGISTER(ts::Command{"console-script", "<c|all> FILE", &ScriptCommand});
TS_REGISTER(ts::Command{"console-fault", "<c|all> past-end|unknown-type", &FaultCommand});
TS_REGISTER(ts::Command{"console-load", "<c|all> creates|floods|fills N", &LoadCommand});
