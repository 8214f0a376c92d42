// The remote display, the server's side: the display connection's own login, the name {0, u32
// number} of a logged-in server connection with the transfer key "Server Info" gave it; "Open
// View Display" (900), "View Display Mouse" (904) and "View Display Keyboard" (905) from the
// client, checked and logged decoded; "View Display Params" (902) and "View Display Update" (903)
// sent on command. Updates are coded by DisplayEncoder.h from a binary PPM picture (a screen taken
// with xwd and converted by ImageMagick), in one form or a mix, with markers where the client
// already shows the pixel; the faults a client must survive are commands too.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "peers/server/DisplayEncoder.h"
#include "peers/server/ServerRole.h"

namespace {

using namespace ts;
namespace DE = DisplayEncoder;

// What a display connection holds: the frame the client has been sent.
struct DisplayState {
    bool display = false;            // logged in as a display connection
    uint32_t openId = 0;             // the id of its "Open View Display"
    int width = 0, height = 0;
    std::vector<uint16_t> frame;
};

std::string KindName(uint32_t kind, const char* const* names, uint32_t count) {
    return kind >= 1 && kind <= count ? names[kind - 1] : "kind" + std::to_string(kind);
}

// A login {0, u32 number} names the server connection of that number; its transfer key is the key.
bool FindDisplayLogin(const std::string& login, uint8_t key[32]) {
    if (login.size() != 5 || login[0] != 0) return false;
    const uint32_t number = peerproto::Get32(reinterpret_cast<const uint8_t*>(login.data()) + 1);
    bool found = false;
    ForEachClient([&](Client& c) {
        if (found || KeyedLoginOf(c) || !IsLoggedIn(c)) return;
        const ServerInfo& info = State<ServerInfo>(c);
        if (!info.number || info.number != number) return;
        std::copy(info.transferKey, info.transferKey + 32, key);
        found = true;
    });
    return found;
}

void MarkDisplay(Client& c) { State<DisplayState>(c).display = true; }

// The display's records come only on a display connection.
void CheckDisplay(Client& c, const char* what) {
    if (!State<DisplayState>(c).display) Bad(c, std::string(what) + " on a connection that is no display connection");
}

std::string DecodeOpen(Client& c, const Message& m, bool fromClient) {
    if (fromClient) {
        CheckDisplay(c, "Open View Display");
        if (!m.data.empty()) Bad(c, "Open View Display with " + std::to_string(m.data.size()) + " bytes");
        if (State<DisplayState>(c).openId) Bad(c, "a second Open View Display");
    }
    return "";
}

void HandleOpen(Client& c, const Message& m) { State<DisplayState>(c).openId = m.id; }

std::string DecodeMouse(Client& c, const Message& m, bool fromClient) {
    Reader r(m.data);
    const uint32_t modifiers = r.U32(), x = r.U16(), y = r.U16(), wheel = r.U16(), button = r.U8(), kind = r.U8();
    if (fromClient) {
        CheckDisplay(c, "View Display Mouse");
        if (m.data.size() != 12) Bad(c, "View Display Mouse of " + std::to_string(m.data.size()) + " bytes");
        if (kind < 1 || kind > 4) Bad(c, "View Display Mouse of kind " + std::to_string(kind));
        if ((kind == 1 || kind == 2) && (button < 1 || button > 3)) Bad(c, "mouse button " + std::to_string(button));
        if (kind != 4 && wheel) Bad(c, "a wheel delta on a mouse record of kind " + std::to_string(kind));
        const DisplayState& s = State<DisplayState>(c);
        if (int(x) >= s.width || int(y) >= s.height) Bad(c, "a mouse point off the screen");
    }
    static const char* const kKinds[] = {"down", "up", "move", "wheel"};
    char text[160];
    std::snprintf(text, sizeof text, "kind=%s x=%u y=%u button=%u wheel=%d modifiers=0x%x",
                  KindName(kind, kKinds, 4).c_str(), x, y, button, int(int16_t(wheel)), modifiers);
    return text;
}

std::string DecodeKeyboard(Client& c, const Message& m, bool fromClient) {
    Reader r(m.data);
    const uint32_t modifiers = r.U32(), character = r.U16(), key = r.U16();
    const std::string zero = r.Text(3);
    const uint32_t kind = r.U8();
    if (fromClient) {
        CheckDisplay(c, "View Display Keyboard");
        if (m.data.size() != 12) Bad(c, "View Display Keyboard of " + std::to_string(m.data.size()) + " bytes");
        if (zero != std::string(3, '\0')) Bad(c, "View Display Keyboard: bytes 8 to 10 are not 0");
        if (kind < 1 || kind > 3) Bad(c, "View Display Keyboard of kind " + std::to_string(kind));
    }
    static const char* const kKinds[] = {"down", "up", "repeat"};
    char text[160];
    std::snprintf(text, sizeof text, "kind=%s character=0x%x key=%u modifiers=0x%x", KindName(kind, kKinds, 3).c_str(),
                  character, key, modifiers);
    return text;
}

std::string DecodeParams(Client&, const Message& m, bool) {
    if (m.data.size() < 4) return "short=" + std::to_string(m.data.size());
    return "control=" + std::to_string(peerproto::Get32(m.data.data()) & 1) + " length=" + std::to_string(m.data.size());
}

std::string DecodeUpdate(Client&, const Message& m, bool) {
    if (m.data.size() < 12) return "short=" + std::to_string(m.data.size());
    const uint8_t* p = m.data.data();
    char text[160];
    std::snprintf(text, sizeof text, "screen=%ux%u dirty=%u,%u,%u,%u stream=%zu", peerproto::Get16(p),
                  peerproto::Get16(p + 2), peerproto::Get16(p + 4), peerproto::Get16(p + 6), peerproto::Get16(p + 8),
                  peerproto::Get16(p + 10), m.data.size() - 12);
    return text;
}

// Display connections of logged-in clients: a command names them like any client.
std::vector<Client*> Displays(const std::string& which) {
    std::vector<Client*> out;
    for (Client* c : Targets(which)) {
        if (!State<DisplayState>(*c).display) CommandFailed("client " + std::to_string(Id(*c)) + " is no display connection");
        out.push_back(c);
    }
    return out;
}

Bytes UpdateRecord(int w, int h, const DE::Rect& dirty, const Bytes& stream) {
    Bytes m(12);
    peerproto::Put16(&m[0], uint16_t(w));
    peerproto::Put16(&m[2], uint16_t(h));
    peerproto::Put16(&m[4], dirty.left);
    peerproto::Put16(&m[6], dirty.top);
    peerproto::Put16(&m[8], dirty.right);
    peerproto::Put16(&m[10], dirty.bottom);
    m.insert(m.end(), stream.begin(), stream.end());
    return m;
}

// A binary PPM (P6, maxval 255) as 555 pixels.
bool ReadPicture(const std::string& path, int* w, int* h, std::vector<uint16_t>* pixels) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    if (!(in >> magic >> *w >> *h >> maxval) || magic != "P6" || maxval != 255 || *w < 0 || *h < 0) return false;
    in.get();
    std::vector<uint8_t> rgb(size_t(*w) * size_t(*h) * 3);
    if (!in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()))) return false;
    pixels->resize(size_t(*w) * size_t(*h));
    for (size_t i = 0; i < pixels->size(); ++i) (*pixels)[i] = DE::From888(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    return true;
}

DE::Form ParseForm(const std::string& word) {
    if (word == "literal") return DE::Form::Literal;
    if (word == "run") return DE::Form::Run;
    if (word == "pattern") return DE::Form::Pattern;
    if (word == "bitmap") return DE::Form::Bitmap;
    if (word == "mixed") return DE::Form::Mixed;
    CommandFailed("form " + word + ": literal, run, pattern, bitmap or mixed");
}

// display-params <c|all> FLAGS [size=N]
void ParamsCommand(const std::vector<std::string>& args) {
    if (args.size() < 2) CommandFailed("missing arguments");
    Bytes m(16, 0);
    peerproto::Put32(&m[0], ParseNumber(args[1]));
    if (args.size() > 2 && args[2].rfind("size=", 0) == 0) m.resize(ParseNumber(args[2].substr(5)));
    for (Client* c : Displays(args[0])) Send(*c, 902, 0, m);
}

// display-picture <c|all> FILE [FORM] [full]: the picture against what the client has.
void PictureCommand(const std::vector<std::string>& args) {
    if (args.size() < 2) CommandFailed("missing arguments");
    int w = 0, h = 0;
    std::vector<uint16_t> now;
    if (!ReadPicture(args[1], &w, &h, &now)) CommandFailed("cannot read " + args[1] + " as a binary PPM");
    if (w > 65535 || h > 65535) CommandFailed("a picture past 65535 pixels a side");
    DE::Form form = DE::Form::Mixed;
    bool full = false;
    for (size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "full") full = true;
        else form = ParseForm(args[i]);
    }
    for (Client* c : Displays(args[0])) {
        DisplayState& s = State<DisplayState>(*c);
        const bool same = !full && s.width == w && s.height == h;
        const std::vector<uint16_t>* before = same ? &s.frame : nullptr;
        Send(*c, 903, 0, UpdateRecord(w, h, DE::DirtyArea(now, before, w, h), DE::Encode(now, before, form)));
        s.width = w;
        s.height = h;
        s.frame = now;
    }
}

// display-fault <c|all> NAME: records a client must refuse or survive.
void FaultCommand(const std::vector<std::string>& args) {
    if (args.size() < 2) CommandFailed("missing arguments");
    const std::string& f = args[1];
    for (Client* c : Displays(args[0])) {
        DisplayState& s = State<DisplayState>(*c);
        Bytes stream;
        DE::Stream words;
        if (f == "short-params") Send(*c, 902, 0, Bytes(15, 0));
        else if (f == "short-update") Send(*c, 903, 0, Bytes(12, 0));
        else if (f == "cut-form" || f == "odd") {
            // A run of red over the first row, then a form the stream's end cuts (or an odd byte).
            const int w = std::max(s.width, 1), h = std::max(s.height, 1);
            words.Run(0x7C00, uint32_t(w));
            if (f == "cut-form") {
                words.Word(0x8000 | 0x03E0);   // a run's first word without its count
            } else {
                words.Literal(0x001F);
                words.bytes.push_back(0x7C);
            }
            Send(*c, 903, 0, UpdateRecord(w, h, DE::Rect{0, 0, uint16_t(w), 1}, words.bytes));
            s.frame.assign(size_t(w) * size_t(h), 0);
            for (int x = 0; x < w; ++x) s.frame[size_t(x)] = 0x7C00;
            if (f == "odd" && w > 1) s.frame[1] = 0x001F;
            s.width = w;
            s.height = h;
        } else if (f == "empty-screen") {
            words.Literal(0x7C00);
            Send(*c, 903, 0, UpdateRecord(0, 0, DE::Rect{0, 0, 10, 10}, words.bytes));
            s.width = s.height = 0;
            s.frame.clear();
        } else if (f == "huge-screen" || f == "wide-screen") {
            words.Run(0x7C00, 32767);
            const int w = f == "huge-screen" ? 65535 : 8193, h = f == "huge-screen" ? 65535 : 1;
            Send(*c, 903, 0, UpdateRecord(w, h, DE::Rect{0, 0, 100, 100}, words.bytes));
        } else {
            CommandFailed("fault " + f + ": short-params, short-update, cut-form, odd, empty-screen, huge-screen, wide-screen");
        }
    }
}

}  // namespace

TS_REGISTER(ts::KeyedLogin{"display", ts::kServer, &FindDisplayLogin});
TS_REGISTER(ts::LoginStep{"display", 100, ts::kServer, &MarkDisplay, "display"});
TS_REGISTER(ts::Transaction{900, "Open View Display", ts::kServer, false, &DecodeOpen, &HandleOpen});
TS_REGISTER(ts::Transaction{902, "View Display Params", 0, false, &DecodeParams, nullptr});
TS_REGISTER(ts::Transaction{903, "View Display Update", 0, false, &DecodeUpdate, nullptr});
TS_REGISTER(ts::Transaction{904, "View Display Mouse", ts::kServer, false, &DecodeMouse, nullptr});
TS_REGISTER(ts::Transaction{905, "View Display Keyboard", ts::kServer, false, &DecodeKeyboard, nullptr});
TS_REGISTER(ts::Command{"display-params", "<c|all> FLAGS [size=N]", &ParamsCommand});
TS_REGISTER(ts::Command{"display-picture", "<c|all> FILE.ppm [literal|run|pattern|bitmap|mixed] [full]", &PictureCommand});
TS_REGISTER(ts::Command{"display-fault", "<c|all> short-params|short-update|cut-form|odd|empty-screen|huge-screen|wide-screen",
                        &FaultCommand});
