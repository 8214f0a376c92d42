// The server's side of a login: the client's "Set Identity" (100), checked field by field; then
// "Server Info" (105) and the "User List" (101), each a login step that "delay info MS" or
// "delay userlist MS" holds back. The user list is assembled from the "userlist" contributions
// of other files: with none, it is empty.
#include <cstdio>
#include <random>

#include "peers/server/ServerRole.h"

namespace {

using namespace ts;

std::string Rgb(const uint8_t c[3]) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

// The user icon: kind 1 or 2 with 4-bit pixels (512 bytes), 3 or 4 with 8-bit pixels (1024), after
// a colour count and that many RGB triples. "" when it is one, else why not.
std::string IconFault(const Bytes& icon, uint32_t* kind, uint32_t* colours) {
    *kind = icon.size() > 0 ? icon[0] : 0;
    *colours = icon.size() > 1 ? icon[1] + 1u : 0;
    // Both outputs are set before any check, so DecodeIdentity can print the kind and colours of a
    // faulty icon too. The colour byte holds the count less one: 255 means 256 colours.
    if (icon.size() < 2) return "an icon of " + std::to_string(icon.size()) + " bytes";
    if (*kind < 1 || *kind > 4) return "icon kind " + std::to_string(*kind);
    // Kind 1 with a colour byte of 15 needs 2 + 3 * 16 + 512 = 562 bytes; kind 3 with 256 colours
    // needs 2 + 768 + 1024 = 1794.
    const size_t need = 2 + 3 * size_t(*colours) + (*kind <= 2 ? 512 : 1024);
    if (icon.size() != need)
        return "an icon of " + std::to_string(icon.size()) + " bytes where its kind and colours give " +
               std::to_string(need);
    return "";
}

// Does all the work for message 100, which has no handler: it checks the fields, prints them and
// stores the identity. Each read moves the reader on, so the order of the reads is the layout, and
// moving one shifts the fields after it.
std::string DecodeIdentity(Client& c, const Message& m, bool fromClient) {
    Reader r(m.data);
    Identity id;
    const uint32_t zero0 = r.U32();
    id.miniIcon = r.U8();
    const std::string zero5 = r.Text(5);
    id.dccPort = r.U16();
    const uint32_t iconLength = r.U16();
    for (uint8_t& b : id.textColour) b = uint8_t(r.U8());
    for (uint8_t& b : id.backColour) b = uint8_t(r.U8());
    const std::string zero20 = r.Text(3);
    id.flags = r.U8();
    const uint32_t zero24 = r.U8();
    const uint32_t nameLength = r.U8();
    const uint32_t descriptionLength = r.U8();
    const uint32_t zero27 = r.U8();
    // One check after the whole fixed part of 28 bytes is enough, since nothing read so far has
    // been used. It must come before the lengths are trusted.
    if (!r.ok) {
        if (fromClient) Bad(c, "Set Identity of " + std::to_string(m.data.size()) + " bytes, under 28");
        return "short";
    }
    // Icon 562, name 3 and description 4 give 28 + 562 + 3 + 4 = 597 bytes.
    const size_t whole = 28 + size_t(iconLength) + nameLength + descriptionLength;
    if (fromClient) {
        // The strings of zeros are built by count, because a literal of NULs would compare as an
        // empty string. The names give each field's offset in the message.
        if (zero0 || zero5 != std::string(5, '\0') || zero20 != std::string(3, '\0') || zero24 || zero27)
            Bad(c, "Set Identity: a byte that must be 0 is not");
        if (m.data.size() != whole)
            Bad(c, "Set Identity of " + std::to_string(m.data.size()) + " bytes where its lengths give " +
                       std::to_string(whole));
        if (m.reply) Bad(c, "Set Identity sent as a reply");
    }
    const std::string icon = r.Text(iconLength);
    id.icon.assign(icon.begin(), icon.end());
    id.name = r.Text(nameLength);
    id.description = r.Text(descriptionLength);
    uint32_t kind = 0, colours = 0;
    std::string iconText = "none";
    // No icon is allowed and prints as "none"; IconFault would report a zero length as a fault.
    if (iconLength) {
        const std::string fault = IconFault(id.icon, &kind, &colours);
        if (!fault.empty() && fromClient) Bad(c, "Set Identity: " + fault);
        iconText = std::to_string(iconLength) + " kind=" + std::to_string(kind) + " colours=" + std::to_string(colours);
    }
    // Stored only when the size matches exactly, as otherwise the texts may be cut or shifted.
    // Other faults, such as a bad icon or a non-zero byte, are reported but do not keep the
    // identity from being stored.
    if (fromClient && m.data.size() == whole) {
        id.received = true;
        State<Identity>(c) = id;
    }
    char flags[8];
    std::snprintf(flags, sizeof flags, "0x%02x", id.flags);
    return "mini=" + std::to_string(id.miniIcon) + " port=" + std::to_string(id.dccPort) + " icon=" + iconText +
           " text=" + Rgb(id.textColour) + " back=" + Rgb(id.backColour) + " flags=" + flags +
           " name=" + Quote(id.name) + " description=" + Quote(id.description);
}

// Reads back the layout that SendServerInfo writes, so the two must change together. The first
// skip passes the transfer key, which therefore stays out of the text.
std::string DecodeServerInfo(Client&, const Message& m, bool) {
    Reader r(m.data);
    r.Skip(32);
    const uint32_t port = r.U32(), number = r.U32(), version = r.U16(), flags = r.U8();
    r.Skip(27);
    const uint32_t check = r.U16(), a = r.U8(), b = r.U8(), c3 = r.U8();
    r.Skip(1);
    // Tested twice on purpose: here a failure means the 76 fixed bytes are incomplete, at the end
    // that a text runs past the data. With info.overrun 5, the name takes 5 bytes of the
    // description, whose own length then reaches too far, and the result is " overrun".
    if (!r.ok) return "short=" + std::to_string(m.data.size());
    const std::string name = r.Text(a), description = r.Text(b), third = r.Text(c3);
    return "port=" + std::to_string(port) + " number=" + std::to_string(number) + " version=" +
           std::to_string(version) + " flags=" + std::to_string(flags) + " switch=" + std::to_string(check) +
           " name=" + Quote(name) + " description=" + Quote(description) + " third=" + Quote(third) +
           (r.ok ? "" : " overrun");
}

std::string DecodeUserList(Client&, const Message& m, bool) {
    // Wire user records back to back, each padded to 4, no count.
    size_t at = 0, records = 0;
    // Each record needs its 28 fixed bytes, since the lengths inside them decide where the next
    // one starts.
    while (at + 28 <= m.data.size()) {
        const uint8_t* p = &m.data[at];
        // A record whose only text is 5 bytes long has 28 + 5 = 33 bytes and moves on by 36.
        const size_t size = 28 + size_t(peerproto::Get16(p + 12)) + p[24] + p[25] + p[26];
        at += (size + 3) & ~size_t(3);
        ++records;
    }
    // "ragged" covers both ends that do not fit: fewer than 28 bytes left over, or a last record
    // whose lengths point past the data.
    return "records=" + std::to_string(records) + (at == m.data.size() ? "" : " ragged");
}

// Some errors come in a form of 24 bytes, marked " long"; the code and type are read from the
// first 8 bytes either way.
std::string DecodeError(Client&, const Message& m, bool) {
    Reader r(m.data);
    char text[64];
    const uint32_t code = r.U32(), type = r.U32();
    std::snprintf(text, sizeof text, "code=0x%x type=%u", code, type);
    return std::string(text) + (m.data.size() == 24 ? " long" : "");
}

void SendServerInfo(Client& c) {
    static std::random_device seed;
    // A reference into the client's state, so the key, port and number sent here stay available to
    // other code that looks up this client's ServerInfo.
    ServerInfo& info = State<ServerInfo>(c);
    // A new random key for each login; a later call for the same client replaces the earlier key.
    for (uint8_t& b : info.transferKey) b = uint8_t(seed());
    info.transferPort = uint32_t(Number("transfer.port", 0));
    // The client's own number, the same Id that private messages use as sender and look up as
    // addressee.
    info.number = uint32_t(Id(c));
    const std::string name = Setting("server.name", "Test Server");
    const std::string description = Setting("server.description", "A server for tests");
    const std::string third = Setting("server.third", "");
    // The 76 fixed bytes start as zeros, so those not set below, 43 to 69 and 75, go out as 0.
    Bytes m(76, 0);
    std::copy(info.transferKey, info.transferKey + 32, m.begin());
    peerproto::Put32(&m[32], info.transferPort);
    peerproto::Put32(&m[36], info.number);
    peerproto::Put16(&m[40], uint16_t(Number("version", 1620)));
    m[42] = uint8_t(Number("server.flags", 0));
    peerproto::Put16(&m[70], uint16_t(Number("switch", 0)));
    // Only the claimed length grows, not the text: "Test Server" with info.overrun 5 claims 16
    // bytes for its 11. The cap at 255 keeps the sum from wrapping round in its single byte.
    m[72] = uint8_t(std::min<size_t>(255, name.size() + size_t(Number("info.overrun", 0))));
    m[73] = uint8_t(description.size());
    m[74] = uint8_t(third.size());
    m.insert(m.end(), name.begin(), name.end());
    m.insert(m.end(), description.begin(), description.end());
    m.insert(m.end(), third.begin(), third.end());
    const long size = Number("info.size", -1);
    // Cuts only: -1 or a size not below the real one leaves the message whole. With info.size 50
    // the cut falls inside the fixed part, and DecodeServerInfo prints "short=50".
    if (size >= 0 && size_t(size) < m.size()) m.resize(size_t(size));
    Send(c, 105, 0, m);
}

// Sent with id 0, like Server Info, since neither answers a request of the client.
void SendUserList(Client& c) { Send(c, 101, 0, Assemble("userlist", c)); }

}  // namespace

TS_REGISTER(ts::Transaction{100, "Set Identity", ts::kServer, false, &DecodeIdentity, nullptr});
TS_REGISTER(ts::Transaction{105, "Server Info", 0, false, &DecodeServerInfo, nullptr});
TS_REGISTER(ts::Transaction{101, "User List", 0, false, &DecodeUserList, nullptr});
TS_REGISTER(ts::Transaction{1, "Error", 0, true, &DecodeError, nullptr});
TS_REGISTER(ts::LoginStep{"info", 100, ts::kServer, &SendServerInfo});
TS_REGISTER(ts::LoginStep{"userlist", 200, ts::kServer, &SendUserList});

// The defaults listed here repeat the fallbacks that SendServerInfo passes to Setting and Number;
// change both together.
TS_REGISTER(ts::SettingDoc{"version", "1620", "server version in Server Info"});
TS_REGISTER(ts::SettingDoc{"switch", "0", "version check switch in Server Info (2: no comparison)"});
TS_REGISTER(ts::SettingDoc{"server.name", "Test Server", "server name in Server Info"});
TS_REGISTER(ts::SettingDoc{"server.description", "A server for tests", "description in Server Info"});
TS_REGISTER(ts::SettingDoc{"server.third", "", "third text in Server Info"});
TS_REGISTER(ts::SettingDoc{"server.flags", "0", "flags byte in Server Info"});
TS_REGISTER(ts::SettingDoc{"transfer.port", "0", "file transfer port in Server Info"});
TS_REGISTER(ts::SettingDoc{"info.size", "-1", "Server Info cut to this many bytes"});
TS_REGISTER(ts::SettingDoc{"info.overrun", "0", "Server Info's name length claims this many bytes more"});
TS_REGISTER(ts::SettingDoc{"delay.info", "0", "ms from the login to Server Info"});
TS_REGISTER(ts::SettingDoc{"delay.userlist", "0", "ms from Server Info to the User List"});
