// The users of the server: every logged-in client (as its "Set Identity" describes it) and the
// users a test scripts (`user add`) or has generated (setting users). They fill the "User List"
// (101) of each login; a login is announced to the others by "User Joined" (103), a client's new
// "Set Identity" by "User Changed" (102) to everyone, a logout by "User Departed" (104, reason from
// the setting logout.reason), and scripted users come, change and go by command. Faults for the
// client's parsers: a bad record at a position of the list, a list of an exact size, records of
// 102 and 103 that run past their payload, 104 and 111 under 8 bytes.
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "peers/server/ServerRole.h"

namespace {

using namespace ts;

struct User {
    uint32_t id = 0;
    std::string name;
    std::string status;
    uint8_t text[3] = {0, 0, 0};
    uint8_t back[3] = {255, 255, 255};
    uint8_t strip[3] = {0, 0, 160};
    uint32_t flags = 0;
    uint32_t mini = 0;
    Bytes icon;
    Bytes extra;
};

std::vector<User> gScripted;        // in the order they were added; ids may repeat
std::set<int> gAnnounced;           // clients the others have been told of
constexpr uint32_t kGeneratedFirstId = 1000000;
constexpr long kIdentityPollMs = 50;

// What the others know of a client: whether it takes part (its login is done), whether they have
// heard of it (a 103, or its place in their lists) and the identity they heard of.
struct Seen {
    bool announced = false;
    bool joined = false;
    bool inOwnList = false;
    std::string identity;
};

std::string Text(const std::string& s) {
    // %XX stands for a byte (a blank is %20), as the commands split on blanks.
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

void Rgb(const std::string& v, uint8_t out[3]) {
    unsigned r = 0, g = 0, b = 0;
    if (std::sscanf(v.c_str(), "%u,%u,%u", &r, &g, &b) != 3 || r > 255 || g > 255 || b > 255)
        CommandFailed("a colour is R,G,B: " + v);
    out[0] = uint8_t(r), out[1] = uint8_t(g), out[2] = uint8_t(b);
}

// The icon of a picture file, as the client's own encoder makes one: its top-left 32 x 32 pixels
// on white, opaque, over their own colours (kind 1 up to 16, else 3; beyond 256 colours the
// nearest of a 6 x 6 x 6 cube). ImageMagick reads the file.
Bytes IconFromPicture(const std::string& path) {
    const std::string command = "convert '" + path + "' -background white -alpha remove -depth 8 rgb:- 2>/dev/null";
    const std::string size = "identify -format '%w %h' '" + path + "' 2>/dev/null";
    unsigned w = 0, h = 0;
    if (FILE* p = popen(size.c_str(), "r")) {
        if (std::fscanf(p, "%u %u", &w, &h) != 2) w = h = 0;
        pclose(p);
    }
    if (!w || !h) CommandFailed("cannot read the picture " + path);
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    FILE* p = popen(command.c_str(), "r");
    const size_t got = p ? std::fread(rgb.data(), 1, rgb.size(), p) : 0;
    if (p) pclose(p);
    if (got != rgb.size()) CommandFailed("cannot read the picture " + path);
    std::vector<uint32_t> pixels(32 * 32, 0xFFFFFF);
    for (unsigned y = 0; y < 32 && y < h; ++y)
        for (unsigned x = 0; x < 32 && x < w; ++x) {
            const uint8_t* q = &rgb[(size_t(y) * w + x) * 3];
            pixels[y * 32 + x] = uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2];
        }
    std::vector<uint32_t> palette;
    std::map<uint32_t, uint32_t> index;
    for (uint32_t c : pixels)
        if (!index.count(c)) {
            index[c] = uint32_t(palette.size());
            palette.push_back(c);
        }
    if (palette.size() > 256) {
        palette.clear();
        index.clear();
        for (uint32_t r = 0; r < 6; ++r)
            for (uint32_t g = 0; g < 6; ++g)
                for (uint32_t b = 0; b < 6; ++b) palette.push_back((r * 51) << 16 | (g * 51) << 8 | (b * 51));
        for (uint32_t& c : pixels) {
            const uint32_t r = ((c >> 16 & 255) + 25) / 51, g = ((c >> 8 & 255) + 25) / 51, b = ((c & 255) + 25) / 51;
            c = (r * 51) << 16 | (g * 51) << 8 | (b * 51);
            index[c] = r * 36 + g * 6 + b;
        }
    }
    const bool four = palette.size() <= 16;
    Bytes icon = {uint8_t(four ? 1 : 3), uint8_t(palette.size() - 1)};
    for (uint32_t c : palette) icon.insert(icon.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    if (four) {
        for (size_t i = 0; i < pixels.size(); i += 2)
            icon.push_back(uint8_t(index[pixels[i]] << 4 | index[pixels[i + 1]]));
    } else {
        for (uint32_t c : pixels) icon.push_back(uint8_t(index[c]));
    }
    return icon;
}

// The wire user record, padded to 4 when asked.
Bytes Record(const User& u, bool pad) {
    Bytes r(28, 0);
    peerproto::Put32(&r[0], u.id);
    r[4] = uint8_t(u.mini);
    peerproto::Put16(&r[12], uint16_t(u.icon.size()));
    for (int i = 0; i < 3; ++i) r[14 + i] = u.text[i], r[17 + i] = u.back[i], r[20 + i] = u.strip[i];
    r[23] = uint8_t(u.flags);
    r[24] = uint8_t(u.extra.size());
    r[25] = uint8_t(u.name.size());
    r[26] = uint8_t(u.status.size());
    r.insert(r.end(), u.icon.begin(), u.icon.end());
    r.insert(r.end(), u.extra.begin(), u.extra.end());
    r.insert(r.end(), u.name.begin(), u.name.end());
    r.insert(r.end(), u.status.begin(), u.status.end());
    if (pad) r.resize((r.size() + 3) & ~size_t(3), 0);
    return r;
}

std::string IdentityKey(const Identity& id) {
    std::string k = id.name + '\0' + id.description + '\0';
    k.append(id.icon.begin(), id.icon.end());
    k.append(reinterpret_cast<const char*>(id.textColour), 3);
    k.append(reinterpret_cast<const char*>(id.backColour), 3);
    k += char(id.flags);
    k += char(id.miniIcon);
    return k;
}

// A logged-in client as a user: its number is its id.
User UserOfClient(Client& c) {
    const Identity& id = State<Identity>(c);
    User u;
    u.id = uint32_t(Id(c));
    u.name = id.name.substr(0, 255);
    u.status = id.description.substr(0, 255);
    std::copy(id.textColour, id.textColour + 3, u.text);
    std::copy(id.backColour, id.backColour + 3, u.back);
    std::copy(id.textColour, id.textColour + 3, u.strip);
    u.flags = id.flags;
    u.mini = id.miniIcon;
    u.icon = id.icon;
    return u;
}

User Generated(uint32_t i) {
    User u;
    u.id = kGeneratedFirstId + i;
    u.name = "Generated " + std::to_string(i + 1);
    u.status = i % 3 ? "" : "one of many";
    u.back[0] = uint8_t(150 + i * 37 % 100), u.back[1] = uint8_t(180 + i * 11 % 70), u.back[2] = 255;
    return u;
}

std::vector<Client*> Everyone() {
    std::vector<Client*> all;
    ForEachClient([&](Client& c) {
        if (IsLoggedIn(c) && State<Seen>(c).announced) all.push_back(&c);
    });
    return all;
}

void SendToEveryone(uint32_t type, const Bytes& data, const Client* except) {
    for (Client* c : Everyone())
        if (c != except) Send(*c, type, 0, data);
}

void AddUsers(Client& to, Bytes& list) {
    std::vector<User> users;
    ForEachClient([&](Client& c) {
        if (!IsLoggedIn(c) || !State<Identity>(c).received) return;
        if (&c != &to && !State<Seen>(c).joined) return;
        users.push_back(UserOfClient(c));
        if (&c == &to) State<Seen>(c).inOwnList = true;
    });
    users.insert(users.end(), gScripted.begin(), gScripted.end());
    const long generated = Number("users", 0);
    for (long i = 0; i < generated; ++i) users.push_back(Generated(uint32_t(i)));
    const long bad = Number("userlist.bad", -1);
    for (size_t i = 0; i < users.size(); ++i) {
        Bytes r = Record(users[i], true);
        // A record whose icon runs past the list: the client stops there.
        if (long(i) == bad) peerproto::Put16(&r[12], 0xFFFF);
        list.insert(list.end(), r.begin(), r.end());
    }
    // A list of an exact size (a multiple of 4): generated users, the last one's extra field
    // making up the rest.
    const long exact = Number("userlist.size", -1);
    for (uint32_t i = 0; exact > 0 && list.size() < size_t(exact); ++i) {
        User u = Generated(uint32_t(generated) + i);
        const size_t room = size_t(exact) - list.size(), base = 28 + u.name.size() + u.status.size();
        if (room < base) break;
        if (room - base <= 255) u.extra.assign(room - base, 'x');
        const Bytes r = Record(u, true);
        list.insert(list.end(), r.begin(), r.end());
    }
}

// After a login: the others hear of the new user, and its later identities become 102s.
void Join(Client& c) {
    Seen& seen = State<Seen>(c);
    seen.joined = true;
    seen.identity = IdentityKey(State<Identity>(c));
    gAnnounced.insert(Id(c));
    SendToEveryone(103, Record(UserOfClient(c), false), seen.inOwnList ? &c : nullptr);
}

void WatchIdentity(Client& c) {
    Seen& seen = State<Seen>(c);
    const std::string now = IdentityKey(State<Identity>(c));
    // An identity that came after the login's user list joins now; a new one is a change.
    if (!seen.joined && State<Identity>(c).received) {
        Join(c);
    } else if (seen.joined && seen.identity != now) {
        seen.identity = now;
        SendToEveryone(102, Record(UserOfClient(c), false), nullptr);
    }
    // Clients gone since the last look: the others hear that they left.
    for (auto it = gAnnounced.begin(); it != gAnnounced.end();) {
        if (FindClient(*it)) {
            ++it;
            continue;
        }
        Bytes departed(8, 0);
        peerproto::Put32(&departed[0], uint32_t(*it));
        departed[4] = uint8_t(Number("logout.reason", 0));
        it = gAnnounced.erase(it);
        SendToEveryone(104, departed, nullptr);
    }
    After(c, kIdentityPollMs, &WatchIdentity);
}

void AnnounceLogin(Client& c) {
    State<Seen>(c).announced = true;
    if (State<Identity>(c).received) Join(c);
    After(c, kIdentityPollMs, &WatchIdentity);
}

// "user add ID NAME key=value ...": the fields of a scripted user.
User Parse(const std::vector<std::string>& args, size_t from, User u) {
    for (size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        const size_t eq = a.find('=');
        if (eq == std::string::npos) CommandFailed("expected key=value: " + a);
        const std::string key = a.substr(0, eq), value = a.substr(eq + 1);
        if (key == "name") u.name = Text(value);
        else if (key == "status") u.status = Text(value);
        else if (key == "text") Rgb(value, u.text);
        else if (key == "back") Rgb(value, u.back);
        else if (key == "strip") Rgb(value, u.strip);
        else if (key == "flags") u.flags = ParseNumber(value);
        else if (key == "mini") u.mini = ParseNumber(value);
        else if (key == "icon") u.icon = ParseHex(value);
        else if (key == "png") u.icon = IconFromPicture(value);
        else if (key == "extra") u.extra = ParseHex(value);
        else CommandFailed("unknown key " + key);
    }
    if (u.name.size() > 255 || u.status.size() > 255 || u.extra.size() > 255) CommandFailed("a text over 255 bytes");
    return u;
}

// The record of an event, cut to its first `length` bytes when the test says (a record that runs
// past its payload).
Bytes Cut(Bytes r, const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a.rfind("length=", 0) == 0) r.resize(std::min<size_t>(r.size(), ParseNumber(a.substr(7))));
    return r;
}

std::vector<std::string> Without(const std::vector<std::string>& args, const char* key) {
    std::vector<std::string> out;
    for (const std::string& a : args)
        if (a.rfind(key, 0) != 0) out.push_back(a);
    return out;
}

void UserCommand(const std::vector<std::string>& args) {
    if (args.size() < 2) CommandFailed("missing arguments");
    const std::string& what = args[0];
    const uint32_t id = ParseNumber(args[1]);
    const std::vector<std::string> rest = Without(args, "length=");
    if (what == "add") {
        if (args.size() < 3) CommandFailed("missing the name");
        User u;
        u.id = id;
        u.name = Text(args[2]);
        u = Parse(rest, 3, u);
        gScripted.push_back(u);
        SendToEveryone(103, Cut(Record(u, false), args), nullptr);
    } else if (what == "change") {
        bool found = false;
        for (User& u : gScripted)
            if (u.id == id) {
                u = Parse(rest, 2, u);
                if (!found) SendToEveryone(102, Cut(Record(u, false), args), nullptr);
                found = true;
            }
        if (!found) CommandFailed("no scripted user " + args[1]);
    } else if (what == "leave") {
        Bytes m(8, 0);
        peerproto::Put32(&m[0], id);
        for (const std::string& a : rest)
            if (a.rfind("reason=", 0) == 0) m[4] = uint8_t(ParseNumber(a.substr(7)));
        for (size_t i = 0; i < gScripted.size(); ++i)
            if (gScripted[i].id == id) {
                gScripted.erase(gScripted.begin() + long(i));
                break;
            }
        SendToEveryone(104, Cut(m, args), nullptr);
    } else if (what == "mini") {
        if (args.size() < 3) CommandFailed("missing the mini icon");
        Bytes m(8, 0);
        peerproto::Put32(&m[0], id);
        m[4] = uint8_t(ParseNumber(args[2]));
        for (User& u : gScripted)
            if (u.id == id) u.mini = m[4];
        SendToEveryone(111, Cut(m, args), nullptr);
    } else if (what == "flood") {
        // "user flood FIRST COUNT": COUNT joins with ids from FIRST, in one go.
        if (args.size() < 3) CommandFailed("missing the count");
        const uint32_t count = ParseNumber(args[2]);
        for (uint32_t i = 0; i < count; ++i) {
            User u = Generated(i);
            u.id = id + i;
            u.name = "Flood " + std::to_string(i + 1);
            SendToEveryone(103, Record(u, false), nullptr);
        }
    } else {
        CommandFailed("unknown user command " + what);
    }
}

std::string DecodeUser(Client&, const Message& m, bool) {
    if (m.data.size() < 28) return "short=" + std::to_string(m.data.size());
    const uint8_t* p = m.data.data();
    const size_t whole = 28 + size_t(peerproto::Get16(p + 12)) + p[24] + p[25] + p[26];
    const size_t at = 28 + size_t(peerproto::Get16(p + 12)) + p[24];
    std::string name = at + p[25] <= m.data.size() ? Quote(p + at, p[25]) : "\"\"";
    return "id=" + std::to_string(peerproto::Get32(p)) + " name=" + name +
           (whole > m.data.size() ? " overrun" : "");
}

std::string DecodeIdEvent(Client&, const Message& m, bool) {
    if (m.data.size() < 8) return "short=" + std::to_string(m.data.size());
    return "id=" + std::to_string(peerproto::Get32(m.data.data())) + " value=" + std::to_string(m.data[4]);
}

}  // namespace

TS_REGISTER(ts::Contribution{"userlist", 10, &AddUsers});
TS_REGISTER(ts::LoginStep{"users", 300, ts::kServer, &AnnounceLogin});
TS_REGISTER(ts::Transaction{102, "User Changed", 0, false, &DecodeUser, nullptr});
TS_REGISTER(ts::Transaction{103, "User Joined", 0, false, &DecodeUser, nullptr});
TS_REGISTER(ts::Transaction{104, "User Departed", 0, false, &DecodeIdEvent, nullptr});
TS_REGISTER(ts::Transaction{111, "Mini User Icon Changed", 0, false, &DecodeIdEvent, nullptr});
TS_REGISTER(ts::Command{"user",
                        "add ID NAME [key=value...] | change ID [key=value...] | leave ID [reason=N] | mini ID N | "
                        "flood FIRST COUNT; keys name status text back strip flags mini icon png extra length",
                        &UserCommand});
TS_REGISTER(ts::SettingDoc{"users", "0", "generated users in every User List"});
TS_REGISTER(ts::SettingDoc{"userlist.bad", "-1", "the User List's record at this position runs past the list"});
TS_REGISTER(ts::SettingDoc{"userlist.size", "-1", "the User List is filled with generated users to this many bytes"});
TS_REGISTER(ts::SettingDoc{"logout.reason", "0", "the reason byte of the User Departed sent at a logout"});
TS_REGISTER(ts::SettingDoc{"delay.users", "0", "ms from the User List to telling the others of the login"});
