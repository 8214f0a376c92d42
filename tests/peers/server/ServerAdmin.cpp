// The server's administration face: its settings ("Get Server Settings" 170 → "Server Settings
// Info" 171; "Set Server Settings" 172 decoded field by field and compared with what was sent, then
// "Set Server Settings Done" 173 or an error), its extra information (113 → 114), its greeting
// (112 → 107), its icon (106, sent by command), shutdown and upgrade (174, 175: logged), its history
// (180 → 181, 183 streamed by command, 182), the connection monitor (140, 142 → 143, 141) and the
// process monitor (800, 802 → 803, also sent by command; 801; 804 logged). Settings choose the
// faults each answer carries.
#include <cstdio>

#include "peers/server/TestServer.h"

namespace {

using namespace ts;

// ---- bytes

struct Out {
    // The appenders return the object itself, so a record is written as one chain in byte order.
    // Numbers go out high byte first, and lengths written with U8 hold one byte, so a text counted
    // that way must stay within 255 bytes.
    Bytes b;
    Out& U8(uint32_t v) { b.push_back(uint8_t(v)); return *this; }
    // U8 keeps the low 8 bits of what it gets, so no mask is needed here: 0x1234 appends 0x12,
    // then 0x34. U32 and U64 are built on this and so share the order.
    Out& U16(uint32_t v) { return U8(v >> 8).U8(v); }
    Out& U32(uint32_t v) { return U16(v >> 16).U16(v); }
    Out& U64(uint64_t v) { return U32(uint32_t(v >> 32)).U32(uint32_t(v)); }
    Out& Text(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); return *this; }
    Out& Raw(const Bytes& v) { b.insert(b.end(), v.begin(), v.end()); return *this; }
    Out& Zeros(size_t n) { b.insert(b.end(), n, 0); return *this; }
    // Pads by the size of this buffer, so it aligns a record to its own start; joined records stay
    // aligned because each is a multiple of 4 long. At 5 bytes it adds 3; at 8 the outer % 4 turns
    // 4 into 0.
    Out& Pad4() { return Zeros((4 - b.size() % 4) % 4); }
};

uint64_t Get64(const uint8_t* p) { return (uint64_t(peerproto::Get32(p)) << 32) | peerproto::Get32(p + 4); }
// Rounds up to a multiple of 4 as Pad4 does, so offsets can be worked out before the bytes are
// written: 5 gives 8, 8 stays 8.
size_t Round4(size_t n) { return (n + 3) & ~size_t(3); }
// True for n = 0, which the pad checks need when a record has no pad at all.
bool AllZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}
// text.substr that never throws: what there is of [at, at + n).
std::string Sub(const std::string& text, size_t at, size_t n = std::string::npos) {
    return at < text.size() ? text.substr(at, n) : "";
}
std::string Hex8(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", v);
    return text;
}

// Milliseconds since 1900-01-01 UTC of a moment given in seconds since 1970.
constexpr uint64_t kEpoch1970 = 2208988800ULL;
// The result needs 64 bits: the start of 1970 alone is 2208988800000. Callers do their arithmetic
// in seconds before the call, since the factor 1000 comes last.
uint64_t TimeOf(uint64_t unixSeconds) { return (unixSeconds + kEpoch1970) * 1000; }
// Being fixed, it makes the dates derived from it the same on each run, so logs and screens can be
// compared with known values.
constexpr uint64_t kNowSeconds = 1089385445;   // Fri 2004-07-09 15:04:05 UTC, the server's clock

// A flattened string list: u16 count, then per item u16 0, u8 length, the bytes.
Bytes FlatList(const std::vector<std::string>& items) {
    Out o;
    o.U16(uint32_t(items.size()));
    // Each item costs 3 bytes beyond its text: {"Files", "cut"} takes 2 + (3 + 5) + (3 + 3) = 16
    // bytes. The list is not padded here; the record that carries it does that.
    for (const std::string& s : items) o.U16(0).U8(uint32_t(s.size())).Text(s);
    return o.b;
}

// ---- the server picture: kind 1, width, height, 4 or 8 bits, 0, entries − 1; the palette padded
// to 4; rows of the width rounded to 4 (8 bits) or to 8 and halved (4 bits).

Bytes Picture(uint32_t width, uint32_t height, uint32_t colours, uint32_t bits) {
    Out o;
    // The last head byte holds the count less one, so 1 to 256 colours fit in a byte.
    o.U8(1).U8(width).U8(height).U8(bits).U8(0).U8(colours - 1);
    // 53 is odd, so the first byte of an entry differs for each index up to 255 and no two palette
    // entries are alike.
    for (uint32_t i = 0; i < colours; ++i) o.U8((i * 53) % 256).U8(255 - (i * 15) % 256).U8((i * 97 + 40) % 256);
    o.Pad4();
    // At 4 bits a width of 10 is rounded to 16 pixels and takes 8 bytes; at 8 bits it takes 12.
    // PictureFault works out the same row length, so the two must change together.
    const size_t row = bits == 4 ? ((width + 7) & ~7u) / 2 : Round4(width);
    for (uint32_t y = 0; y < height; ++y) {
        Bytes line(row, 0);
        for (uint32_t x = 0; x < width; ++x) {
            // Blocks of 10 by 10 pixels whose colour steps by one to the right and downwards:
            // pixel 25,12 gets 2 + 1 = 3. A misread row or a swapped nibble shows as a broken
            // diagonal.
            const uint32_t index = ((x / 10) + (y / 10)) % colours;
            // The even pixel sits in the high half of the byte, the odd one in the low half. An
            // index must be below 16 here, or it would spill into its neighbour.
            if (bits == 4) line[x / 2] |= uint8_t(x % 2 ? index : index << 4);
            else line[x] = uint8_t(index);
        }
        o.Raw(line);
    }
    return o.b;
}

// "" when the bytes are a whole picture that the client's encoder could have written, else why not.
std::string PictureFault(const uint8_t* p, size_t n, std::string* text) {
    // The head must be there before its bytes are read. On this path text stays as the caller had
    // it, which DecodeSettingsRecord uses to log "broken".
    if (n < 6) return "a picture of " + std::to_string(n) + " bytes";
    const uint32_t width = p[1], height = p[2], bits = p[3], colours = p[5] + 1u;
    *text = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(bits) +
            " colours=" + std::to_string(colours);
    if (p[0] != 1) return "picture kind " + std::to_string(p[0]);
    if (width == 0 || height == 0 || width > 152 || height > 40) return "a picture of " + *text;
    if (bits != 4 && bits != 8) return "a picture of " + std::to_string(bits) + " bits";
    // The depth follows from the colour count: 16 colours must come at 4 bits and 17 at 8, so a
    // small palette at 8 bits is refused too.
    if ((colours <= 16) != (bits == 4)) return std::to_string(colours) + " colours at " + std::to_string(bits) + " bits";
    if (p[4]) return "picture byte 4 is not 0";
    const size_t palette = Round4(6 + 3 * size_t(colours));
    const size_t row = bits == 4 ? ((width + 7) & ~7u) / 2 : Round4(width);
    // The size must match exactly, which also keeps the pad and pixel reads below inside the
    // buffer. For 152x40 at 16 colours: the palette ends at 54, padded to 56, and 40 rows of 76
    // bytes give 3096.
    if (n != palette + height * row)
        return "a picture of " + std::to_string(n) + " bytes where its head gives " + std::to_string(palette + height * row);
    if (!AllZero(p + 6 + 3 * colours, palette - 6 - 3 * colours)) return "the palette's pad is not 0";
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* line = p + palette + y * row;
            // Takes the nibbles in the order Picture writes them. The fill at a row's end is not
            // looked at, as x stops at the width.
            const uint32_t index = bits == 4 ? (x % 2 ? line[x / 2] & 15 : line[x / 2] >> 4) : line[x];
            // A 16-colour picture cannot fail here, since a nibble ends at 15; with 10 colours the
            // values 10 to 15 are caught.
            if (index >= colours) return "pixel " + std::to_string(x) + "," + std::to_string(y) + " past the palette";
        }
    return "";
}

// ---- the settings record ("%ZQW" "SSTG" 1)

constexpr size_t kSettingsHead = 112;

// A fixed head of 92 bytes, then the three texts without separators, found by their lengths at 82,
// 83 and 85. The parameters are not in byte order: filePort goes to 16, alternate to 20 and port
// to 36. DecodeSettingsRecord reads the same places.
Bytes General(const std::string& name, const std::string& description, const std::string& address, uint32_t port,
              uint32_t alternate, uint32_t filePort, uint32_t mask, uint32_t historyBytes, uint32_t flags,
              uint32_t speed) {
    Out g;
    g.Zeros(16).U32(filePort).U32(alternate).U32(mask).U32(historyBytes).U32(flags).U32(port).Zeros(16).U32(speed);
    g.Zeros(22).U8(uint32_t(name.size())).U8(uint32_t(description.size())).U8(0).U8(uint32_t(address.size())).Zeros(6);
    return g.Text(name).Text(description).Text(address).Pad4().b;
}

// A 32-byte head whose last 12 bytes are the lengths of what follows: four texts, the key, an
// empty field and six groups. A null password writes key length 0 and no key. At most six groups
// may be given, because a seventh would be written without a length. The first tracker below takes
// 32 + 92 = 124 bytes.
Bytes TrackerRecord(const std::string& name, const std::string& comments, const std::string& address,
                    const std::string& login, const std::string* password, const std::vector<std::string>& groups) {
    uint8_t key[32];
    if (password) peerproto::PassphraseKey(*password, key);
    Out t;
    t.Zeros(20).U8(uint32_t(name.size())).U8(uint32_t(comments.size())).U8(uint32_t(address.size()));
    t.U8(uint32_t(login.size())).U8(password ? 32 : 0).U8(0);
    for (size_t g = 0; g < 6; ++g) t.U8(g < groups.size() ? uint32_t(groups[g].size()) : 0);
    t.Text(name).Text(comments).Text(address).Text(login);
    if (password) t.Raw(Bytes(key, key + 32));
    for (const std::string& g : groups) t.Text(g);
    return t.Pad4().b;
}

// A 28-byte head, then address, name and comment by the lengths at 24 to 26. The three k words sit
// at 18, 20 and 22, where the decoder logs them as "kept", so a test can see whether a client
// returns them unchanged.
Bytes AllowDeny(uint64_t expiry, uint32_t allow, uint32_t k1, uint32_t k2, uint32_t k3, const std::string& address,
                const std::string& name, const std::string& comment) {
    Out e;
    e.U64(expiry).Zeros(8).U16(allow).U16(k1).U16(k2).U16(k3);
    e.U8(uint32_t(address.size())).U8(uint32_t(name.size())).U8(uint32_t(comment.size())).U8(0);
    return e.Text(address).Text(name).Text(comment).Pad4().b;
}

// The record the server answers 170 with; settings.fault breaks it.
Bytes SettingsRecord() {
    const std::string fault = Setting("settings.fault", "");
    // One of the passphrases KeyName tries, so the key derived from it is logged by name when a
    // client sends it back.
    const std::string secret = "secret";
    Bytes sections[6];
    sections[0] = General(Setting("server.name", "Test Server"), "A server for tests", "server.example", 10700, 0,
                          10702, 0x7FF, 1024 * 1024, 3, 0);
    Out trackers;
    trackers.Raw(TrackerRecord("Main Tracker", "The usual one", "tracker.example:10800", "srv", &secret,
                               {"Servers", "Chat"}));
    trackers.Raw(TrackerRecord("", "", "backup.example", "", nullptr, {}));
    sections[1] = trackers.b;
    Out allowDeny;
    allowDeny.Raw(AllowDeny(0, 1, 0, 0, 0, "10.0.0.*", "Office", "the office network"));
    allowDeny.Raw(AllowDeny(TimeOf(kNowSeconds + 86400 * 30), 0, 7, 8, 9, "1.2.3.4", "Spammer", ""));
    allowDeny.Raw(AllowDeny(0, 0, 0, 0, 0, "5.6.7.8", "", "no name"));
    sections[2] = allowDeny.b;
    Out greeting;
    greeting.U32(0).Text(Setting("settings.greeting", "Welcome to the test server."));
    sections[3] = greeting.b;
    // The icon must go to 8 bits along with the 17th colour, so the picture remains well formed
    // and differs from the usual one just in colour count and depth.
    const bool seventeen = fault == "icon17";
    sections[5] = Picture(152, 40, seventeen ? 17 : 16, seventeen ? 8 : 4);
    uint8_t trackerCount = 2;

    // This has to come before the header is written: the 20 extra bytes then count in the
    // section's length and move the later offsets, and the fault is confined to the section's
    // content. They are fewer than the 28 bytes an entry's head needs.
    if (fault == "pastend") {
        // One more tracker counted than there are, and half an allow/deny record at the end.
        trackerCount = 3;
        sections[2].insert(sections[2].end(), 20, 0);
    }
    Out record;
    record.Text(fault == "magic" ? "#ZQW" : "%ZQW").Text(fault == "kind" ? "SSTX" : "SSTG");
    record.U16(fault == "version" ? 2 : 1).U16(0);
    size_t offset = kSettingsHead;
    // Writes the six pairs of offset and length from byte 12 to 59. With the texts given here the
    // sections start at 112, 248, 420, 568 and 600, and the record ends at 3696.
    for (int i = 0; i < 6; ++i) {
        const size_t length = sections[i].size();
        // The empty section is written as 0, 0 instead of the running offset, and the icon after
        // it takes the place directly behind the greeting.
        if (i == 4) {
            record.U32(0).U32(0);
            continue;
        }
        uint32_t at = uint32_t(offset);
        // The stated offset alone is wrong: the greeting still lies at its usual place and the
        // later offsets are not disturbed.
        if (fault == "offset" && i == 3) at = 0x7FFFFFF0;
        record.U32(at).U32(uint32_t(fault == "length" && i == 2 ? 100000 : length));
        // Moves on by the real, padded size even when the header states a false length. The
        // greeting's 31 bytes are stated as 31, but the icon starts 32 further on.
        offset += Round4(length);
    }
    record.Zeros(40);
    // Presence bytes 100 to 105, one for each section, with 0 for the empty one. The five zeros
    // and the tracker count after them end the head at exactly 112.
    record.U8(fault == "presence" ? 2 : 1).U8(1).U8(1).U8(1).U8(0).U8(1);
    record.Zeros(5).U8(trackerCount);
    // Since the head is a multiple of 4 long, padding after each section lands where the loop
    // above placed the next one.
    for (int i = 0; i < 6; ++i) record.Raw(sections[i]).Pad4();
    // One byte less than the head: the tracker count at 111 is lost, and nothing of the sections
    // is left.
    if (fault == "short") record.b.resize(111);
    return record.b;
}

// Kept for each client, as the settings can change between two requests and "same=" must compare
// with what this client was really sent.
struct Sent {
    Bytes settings;   // the last 171 this client got
};

// The decoder raises the count and HandleSetSettings reads it, so the handler depends on the
// record having been decoded first.
struct Faults {
    size_t seen = 0;   // BAD lines this client's "Set Server Settings" caused
};

// One section of a client's record: where it stands, and whether it lies where the writer puts it.
struct Span {
    // The offset counts from the start of the record. Both numbers are the sender's claims until
    // DecodeSettingsRecord has compared their sum with the record's size.
    uint32_t offset = 0, length = 0;
};

// Names a key by deriving the key of each passphrase listed and comparing all 32 bytes. A test
// with another passphrase must add it to the list, or its key is logged as "other".
std::string KeyName(const uint8_t* key) {
    for (const char* text : {"", "pw", "secret"}) {
        uint8_t k[32];
        peerproto::PassphraseKey(text, k);
        if (std::equal(k, k + 32, key)) return *text ? text : "empty";
    }
    return "other";
}

// Serves both directions: the server's own 171, often broken on purpose, is just logged, while a
// client's record gets a BAD line for each broken rule. Decoding goes on after a fault so that one
// pass reports as much as it can. It stops early in three cases: a short head, a wrong magic or
// version, and a section past the end.
std::string DecodeSettingsRecord(Client& c, const Bytes& d, bool fromClient, const char* what) {
    auto bad = [&](const std::string& why) {
        if (!fromClient) return;
        Bad(c, std::string(what) + ": " + why);
        ++State<Faults>(c).seen;
    };
    if (d.size() < kSettingsHead) {
        bad("a record of " + std::to_string(d.size()) + " bytes");
        return "short=" + std::to_string(d.size());
    }
    const uint8_t* p = d.data();
    if (std::string(reinterpret_cast<const char*>(p), 8) != "%ZQWSSTG" || peerproto::Get16(p + 8) != 1) {
        bad("not a version 1 SSTG record");
        return "magic=" + peerproto::MagicText(peerproto::Get32(p));
    }
    Span s[6];
    // Pair i stands at 12 + 8i and 16 + 8i, so the sixth ends at byte 59, right before the 40
    // zeros.
    for (int i = 0; i < 6; ++i) s[i] = {peerproto::Get32(p + 12 + 8 * i), peerproto::Get32(p + 16 + 8 * i)};
    if (peerproto::Get16(p + 10) || !AllZero(p + 60, 40) || !AllZero(p + 106, 5)) bad("a header byte that must be 0 is not");
    if (s[4].offset || s[4].length || p[104]) bad("the sixth section is not empty");
    for (int i = 0; i < 4; ++i)
        if (p[100 + i] != 1) bad("presence byte " + std::to_string(100 + i) + " is " + std::to_string(p[100 + i]));
    // The first four sections are always marked present, but the icon may be missing: its byte
    // must be 1 with a length and 0 without.
    if (p[105] != (s[5].length ? 1 : 0)) bad("the icon's presence byte does not match its section");
    // The sections lie back to back from 112 in order; all but the greeting have padded lengths.
    size_t expect = kSettingsHead;
    for (int i : {0, 1, 2, 3, 5}) {
        if (s[i].offset != expect) bad("section " + std::to_string(i) + " at " + std::to_string(s[i].offset) +
                                       ", not " + std::to_string(expect));
        if (i != 3 && s[i].length % 4) bad("section " + std::to_string(i) + " of an unpadded length");
        // Goes on from the offset the client gave, not from the expected one, so a single
        // misplaced section does not raise a complaint about each section after it.
        expect = s[i].offset + Round4(s[i].length);
    }
    // The sum is taken in 64 bits. In 32 bits an offset of 0xFFFFFFF0 with a length of 0x20 would
    // wrap to 0x10 and seem to lie inside the record.
    if (uint64_t(s[5].offset) + s[5].length != d.size()) bad("the record does not end with its icon");
    // Must stay ahead of the section readers below, which take their pointers from these spans
    // without checking the record's end again.
    for (const Span& span : s)
        if (uint64_t(span.offset) + span.length > d.size()) {
            bad("a section past the end");
            return "sections past the end";
        }
    std::string log;

    // General.
    const uint8_t* g = p + s[0].offset;
    if (s[0].length < 92) {
        bad("a general section of " + std::to_string(s[0].length) + " bytes");
    } else {
        // The three text lengths; byte 84 between them must be 0 and is checked below.
        const size_t a = g[82], b = g[83], c3 = g[85];
        if (Round4(92 + a + b + c3) != s[0].length) bad("the general section's length is not its texts'");
        // The min keeps the unsigned difference at 0 when the texts claim more than the section
        // holds; without it the pad check would run far past the end.
        if (!AllZero(g, 16) || !AllZero(g + 40, 16) || !AllZero(g + 60, 22) || g[84] || !AllZero(g + 86, 6) ||
            !AllZero(g + 92 + a + b + c3, s[0].length - std::min<size_t>(s[0].length, 92 + a + b + c3)))
            bad("a general byte that must be 0 is not");
        const uint32_t mask = peerproto::Get32(g + 24), flags = peerproto::Get32(g + 32);
        // The mask has 11 usable bits, 0 to 10, which together make 0x7FF.
        if (mask & ~0x7FFu) bad("history mask bits above 10");
        if (flags & ~3u) bad("general flags above bit 1");
        // Cut to what the section holds, so wrong lengths can still be logged; Sub then gives a
        // shortened or empty text instead of throwing.
        const std::string text(reinterpret_cast<const char*>(g + 92), std::min<size_t>(a + b + c3, s[0].length - 92));
        log += "name=" + Quote(Sub(text, 0, a)) + " description=" + Quote(Sub(text, a, b)) +
               " address=" + Quote(Sub(text, a + b)) + " port=" +
               std::to_string(peerproto::Get32(g + 36)) + " alternate=" + std::to_string(peerproto::Get32(g + 20)) +
               " fileport=" + std::to_string(peerproto::Get32(g + 16)) + " mask=" + Hex8(mask) +
               " history=" + std::to_string(peerproto::Get32(g + 28)) + " flags=" + std::to_string(flags) +
               " speed=" + std::to_string(peerproto::Get32(g + 56));
    }

    // Trackers: the count at 111, every key 32 bytes.
    size_t at = s[1].offset, end = s[1].offset + s[1].length, count = 0;
    // A record that does not fit ends the loop and leaves at short of end, which is reported after
    // it. Each round moves on by at least 32 bytes, so lengths of 0 cannot stall it.
    while (at + 32 <= end) {
        const uint8_t* t = p + at;
        size_t size = 32;
        // Adds the 12 length bytes at 20 to 31, the key and the field that must be empty among
        // them. Since that field is counted, a wrong one is reported without losing the records
        // behind it.
        for (int i = 0; i < 12; ++i) size += t[20 + i];
        if (at + Round4(size) > end) break;
        if (!AllZero(t, 20)) bad("a tracker byte that must be 0 is not");
        if (t[24] != 32) bad("a tracker key of " + std::to_string(t[24]) + " bytes");
        if (t[25]) bad("a tracker's skipped field is not empty");
        const uint8_t* f = t + 32;
        // Reads the next field and moves on, so the calls must follow the order of the bytes. The
        // size check above has shown that the fields lie within the section.
        auto take = [&f](size_t n) {
            std::string v(reinterpret_cast<const char*>(f), n);
            f += n;
            return v;
        };
        // The declarations in one statement are evaluated from left to right, which the moving
        // pointer needs. As arguments of a single call, the order would not be fixed.
        const std::string name = take(t[20]), comments = take(t[21]), address = take(t[22]), login = take(t[23]);
        const uint8_t* key = f;
        f += t[24];
        f += t[25];
        std::string groups;
        for (int i = 0; i < 6; ++i) {
            const std::string group = take(t[26 + i]);
            if (t[26 + i]) groups += (groups.empty() ? "" : ",") + group;
        }
        log += " tracker" + std::to_string(count) + "=" + Quote(name + "|" + comments + "|" + address + "|" + login +
                                                             "|" + groups) +
               " key" + std::to_string(count) + "=" + (t[24] == 32 ? KeyName(key) : "none");
        at += Round4(size);
        ++count;
    }
    if (at != end) bad("the trackers do not fill their section");
    // The section's length decides how many trackers are read; the header's count is compared
    // afterwards and does not steer the loop.
    if (count != p[111]) bad(std::to_string(count) + " trackers counted " + std::to_string(p[111]));
    log += " trackers=" + std::to_string(count);

    // Allow/deny entries in the client's order.
    at = s[2].offset, end = s[2].offset + s[2].length, count = 0;
    // The same walk as for the trackers, with a 28-byte head. The substr calls cannot throw,
    // because texts is as long as the three lengths together.
    while (at + 28 <= end) {
        const uint8_t* e = p + at;
        const size_t size = Round4(28 + size_t(e[24]) + e[25] + e[26] + e[27]);
        if (at + size > end) break;
        if (!AllZero(e + 8, 8) || e[27]) bad("an allow/deny byte that must be 0 is not");
        const std::string texts(reinterpret_cast<const char*>(e + 28), size_t(e[24]) + e[25] + e[26]);
        // The log puts the name before the address, though the record holds the address first. Bit
        // 0 of the word at 16 decides between allow and deny.
        log += " entry" + std::to_string(count) + "=" +
               Quote(texts.substr(e[24], e[25]) + "|" + texts.substr(0, e[24]) + "|" + texts.substr(e[24] + e[25]) +
                     "|" + (peerproto::Get16(e + 16) & 1 ? "allow" : "deny")) +
               " expiry" + std::to_string(count) + "=" + std::to_string(Get64(e)) + " kept" + std::to_string(count) +
               "=" + std::to_string(peerproto::Get16(e + 18)) + "," + std::to_string(peerproto::Get16(e + 20)) + "," +
               std::to_string(peerproto::Get16(e + 22));
        at += size;
        ++count;
    }
    if (at != end) bad("the allow/deny entries do not fill their section");
    log += " entries=" + std::to_string(count);

    // Greeting: u32 0, the text.
    if (s[3].length < 4) {
        bad("a greeting section of " + std::to_string(s[3].length) + " bytes");
    } else {
        if (peerproto::Get32(p + s[3].offset)) bad("the greeting's first word is not 0");
        log += " greeting=" + Quote(p + s[3].offset + 4, s[3].length - 4);
    }

    // Icon.
    if (s[5].length) {
        std::string text;
        // The text is filled once the picture has a head, so a faulty icon still shows its
        // measures; one under 6 bytes is logged as "broken".
        const std::string fault = PictureFault(p + s[5].offset, s[5].length, &text);
        if (!fault.empty()) bad(fault);
        log += " icon=" + (text.empty() ? "broken" : text);
    } else {
        log += " icon=none";
    }
    if (fromClient) {
        // Compares byte by byte: 1 means the client returned the last 171 unchanged, padding and
        // kept words included.
        const Bytes& sent = State<Sent>(c).settings;
        log += std::string(" same=") + (sent == d ? "1" : "0");
    }
    return log + " length=" + std::to_string(d.size());
}

std::string DecodeNoData(Client& c, const Message& m, bool fromClient) {
    if (fromClient && !m.data.empty()) Bad(c, "a request of " + std::to_string(m.data.size()) + " bytes, not 0");
    return "";
}

// What the last faultless "Set Server Settings" stored; the next "Get Server Settings" answers with
// it (while no settings.fault is set), as a server keeps what it was given.
Bytes gStored;

// A set settings.fault wins over a stored record, so a test can break the answer even after a
// client has saved. The copy is what "same=" compares with later.
void HandleGetSettings(Client& c, const Message& m) {
    State<Sent>(c).settings = gStored.empty() || !Setting("settings.fault", "").empty() ? SettingsRecord() : gStored;
    Send(c, 171, m.id, State<Sent>(c).settings);
}

std::string DecodeSettingsInfo(Client& c, const Message& m, bool fromClient) {
    return DecodeSettingsRecord(c, m.data, fromClient, "Server Settings Info");
}
std::string DecodeSetSettings(Client& c, const Message& m, bool fromClient) {
    return DecodeSettingsRecord(c, m.data, fromClient, "Set Server Settings");
}

// The bytes are kept as received and not rebuilt, so a later 171 has the client's own layout.
// gStored is shared by all clients: what one saves, another is given.
void HandleSetSettings(Client& c, const Message& m) {
    // "error 172 CODE" answers with an error instead; without one a faultless record is kept.
    if (!State<Faults>(c).seen) gStored = m.data;
    Send(c, 173, m.id, {});
}

// ---- information, greeting, icon, shutdown, upgrade

void HandleExtraInfo(Client& c, const Message& m) {
    const std::string fault = Setting("extra.fault", "");
    const std::string system = Setting("extra.system", "Test OS 1.0");
    Out o;
    // The two dates land at 16 and 24, the running time at 32. 93784 seconds are 1 day, 2 hours, 3
    // minutes and 4 seconds, which fits the start date. The clock sent is an hour ahead of
    // kNowSeconds.
    o.Zeros(16).U64(TimeOf(kNowSeconds - 93784)).U64(TimeOf(kNowSeconds + 3600)).U32(93784).Zeros(8);
    // With "overrun" the length at 44 claims 10 bytes more than follow. The text starts at 48,
    // after three zeros.
    o.U8(uint32_t(system.size() + (fault == "overrun" ? 10 : 0))).Zeros(3).Text(system);
    if (fault == "short") o.b.resize(47);
    Send(c, 114, m.id, o.b);
}

std::string DecodeExtraInfo(Client&, const Message& m, bool) {
    if (m.data.size() < 48) return "short=" + std::to_string(m.data.size());
    const uint8_t* p = m.data.data();
    // Quotes no more than the bytes that are there and marks the excess, so the server can log its
    // own broken 114.
    return "started=" + std::to_string(Get64(p + 16)) + " clock=" + std::to_string(Get64(p + 24)) + " running=" +
           std::to_string(peerproto::Get32(p + 32)) + " system=" +
           Quote(p + 48, std::min<size_t>(p[44], m.data.size() - 48)) + (p[44] > m.data.size() - 48 ? " overrun" : "");
}

// The answer goes out as 107 with id 0 and not with the request's id, so the client must take it
// as an event of its own.
void HandleGreetingRequest(Client& c, const Message&) {
    Out o;
    o.U32(0);
    if (Setting("greeting.fault", "") != "empty") o.Text(Setting("greeting.text", "Hello from the test server.\rBe nice."));
    Send(c, 107, 0, o.b);
}

std::string DecodeGreeting(Client&, const Message& m, bool) {
    // Catches records below 4 bytes as well, where the subtraction in the next line would wrap.
    if (m.data.size() <= 4) return "empty length=" + std::to_string(m.data.size());
    return "text=" + Quote(m.data.data() + 4, m.data.size() - 4);
}

std::string DecodeIcon(Client&, const Message& m, bool) {
    std::string text;
    const std::string fault = PictureFault(m.data.data(), m.data.size(), &text);
    return "icon=" + text + (fault.empty() ? "" : " fault=" + Quote(fault));
}

// "icon <c|all> <valid|width0|bits3|colours17>": an unasked "Server Icon".
void IconCommand(const std::vector<std::string>& args) {
    // Relies on CommandFailed not returning, since args[1] is read right after it.
    if (args.size() < 2) CommandFailed("missing arguments");
    Bytes picture;
    // The broken icons are whole pictures with one head byte changed: byte 1 is the width, byte 3
    // the bits. The client meets a single fault at a time. "colours17" is well formed, at the 8
    // bits that 17 colours need.
    if (args[1] == "valid") picture = Picture(152, 40, 16, 4);
    else if (args[1] == "colours17") picture = Picture(40, 20, 17, 8);
    else if (args[1] == "width0") (picture = Picture(40, 20, 16, 4))[1] = 0;
    else if (args[1] == "bits3") (picture = Picture(40, 20, 16, 4))[3] = 3;
    else CommandFailed("no such icon: " + args[1]);
    for (Client* c : Targets(args[0])) Send(*c, 106, 0, picture);
}

std::string DecodeShutdown(Client& c, const Message& m, bool fromClient) {
    Reader r(m.data);
    const uint32_t mode = r.U16(), zero = r.U16();
    // Leaves before the message is quoted, because the length less 4 would wrap for a shorter
    // record.
    if (!r.ok) {
        if (fromClient) Bad(c, "Shutdown Server of " + std::to_string(m.data.size()) + " bytes");
        return "short";
    }
    if (fromClient) {
        if (mode != 1 && mode != 2 && mode != 4) Bad(c, "shutdown mode " + std::to_string(mode));
        if (zero) Bad(c, "Shutdown Server's second word is not 0");
        // The 4 are the two words in front, so a record of 259 bytes is the longest accepted.
        if (m.data.size() > 4 + 255) Bad(c, "a shutdown message of more than 255 bytes");
    }
    return "mode=" + std::to_string(mode) + " message=" + Quote(m.data.data() + 4, m.data.size() - 4);
}

// ---- history

Bytes HistoryRecord(uint64_t date, uint32_t type, uint32_t error, const std::vector<std::string>& texts,
                    const Bytes& list) {
    // A 76-byte head: the type at 8, the error at 16, the list's length at 66 and six text lengths
    // from 70. Texts beyond the sixth would have no length, so there may be at most six. The
    // list's length does not count the padding.
    Out o;
    o.U64(date).U32(type).U32(0).U32(error).Zeros(46).U16(uint32_t(list.size())).U16(0);
    for (size_t i = 0; i < 6; ++i) o.U8(i < texts.size() ? uint32_t(texts[i].size()) : 0);
    for (const std::string& t : texts) o.Text(t);
    return o.Raw(list).Pad4().b;
}

// Everything in an entry follows from its number, so a test can tell what the client should show.
// Entry 5 is Alice with login "b5" and type 9999. Users repeat after 4 entries and types after 6,
// and the dates step by 13 seconds.
Bytes HistoryEntry(uint32_t i) {
    static const char* const kUsers[] = {"Bob", "Alice", "Carol", "Dave"};
    const std::string user = kUsers[i % 4], login = std::string(1, char('a' + i % 4)) + std::to_string(i % 7);
    const uint64_t date = TimeOf(kNowSeconds - 7200 + i * 13);
    switch (i % 6) {
    case 0: return HistoryRecord(date, 184, 0, {"127.0.0.1", user, login}, {});
    // The empty first text holds the address's place, so that the user and login remain the second
    // and third.
    case 1: return HistoryRecord(date, 188, 0, {"", user, login}, FlatList({"Files", "Music", "song" + std::to_string(i) + ".mp3"}));
    case 2: return HistoryRecord(date, 191, 0x640002, {"10.1.2.3", "", login}, {});
    case 3: return HistoryRecord(date, 185, 0, {"", user, login, "left"}, {});
    case 4: return HistoryRecord(date, 187, 0x10007, {"", user, login}, FlatList({"Uploads", "big.iso"}));
    default: return HistoryRecord(date, 9999, 0, {"", user, login}, {});
    }
}

void HandleHistoryJoin(Client& c, const Message& m) {
    const std::string fault = Setting("history.join", "");
    Out o;
    o.Zeros(8);
    // A single setting picks the fault, so "many" ignores history.records and cannot be joined
    // with "pastend" or "short".
    const uint32_t count = fault == "many" ? 3000 : uint32_t(Number("history.records", 12));
    for (uint32_t i = 0; i < count; ++i) o.Raw(HistoryEntry(i));
    // The broken record follows the good ones, so a client can be seen to keep what came before
    // it. DecodeHistory stops at it and logs "ragged".
    if (fault == "pastend") {
        Bytes last = HistoryEntry(count);
        last[71] = 200;   // the user name claims bytes that are not there
        o.Raw(last);
    }
    // One byte less than the 8 zeros that stand before the records.
    if (fault == "short") o.b.resize(7);
    Send(c, 181, m.id, o.b);
}

// Counts records until one does not fit; bytes left over are marked "ragged". The type of the
// first one is logged to show which entry the list starts with.
std::string DecodeHistory(const Bytes& d, size_t at) {
    size_t records = 0;
    std::string first;
    while (at + 76 <= d.size()) {
        const uint8_t* r = d.data() + at;
        size_t size = 76 + peerproto::Get16(r + 66);
        for (int i = 0; i < 6; ++i) size += r[70 + i];
        if (at + Round4(size) > d.size()) break;
        if (first.empty()) first = " first=" + std::to_string(peerproto::Get32(r + 8));
        at += Round4(size);
        ++records;
    }
    return "records=" + std::to_string(records) + first + (at == d.size() ? "" : " ragged");
}
std::string DecodeHistoryJoin(Client&, const Message& m, bool) {
    if (m.data.size() < 8) return "short=" + std::to_string(m.data.size());
    return DecodeHistory(m.data, 8);
}
// An added event has no 8 zeros in front, so its records start at 0.
std::string DecodeHistoryAdded(Client&, const Message& m, bool) { return DecodeHistory(m.data, 0); }

// "history <c|all> N [MS]": N "Server History Added" events, MS apart (0: all in one go).
void HistoryCommand(const std::vector<std::string>& args) {
    if (args.size() < 2) CommandFailed("missing arguments");
    const uint32_t n = ParseNumber(args[1]);
    const long gap = args.size() > 2 ? long(ParseNumber(args[2])) : 0;
    for (Client* c : Targets(args[0])) {
        for (uint32_t i = 0; i < n; ++i) {
            // Without a gap the events go out within the command. With one they are all set at
            // once, the i-th at i times the gap: 3 events at 50 ms come at 0, 50 and 100. Numbers
            // from 1000 keep them apart from the 12 entries a default 181 holds.
            if (gap == 0) Send(*c, 183, 0, HistoryEntry(1000 + i));
            else After(*c, gap * long(i), [i](Client& to) { Send(to, 183, 0, HistoryEntry(1000 + i)); });
        }
    }
}

// ---- connection monitor

Bytes MonitorRecord(uint32_t user, uint32_t connection, uint32_t task, uint64_t done, uint64_t total, uint32_t speed,
                    uint32_t left, uint32_t limit, uint64_t lastActivity, const std::string& name,
                    const std::string& login, const std::string& address, const Bytes& path) {
    // A 104-byte head with six text lengths at 96 to 101 and the path's length at 102. The task is
    // the third parameter but is written after the limit, at 60.
    Out o;
    // The first date depends on the user's number: for user 2 it lies 3600 + 120 seconds before
    // the clock.
    o.U32(user).U32(connection).U64(TimeOf(kNowSeconds - 3600 - user * 60)).U64(lastActivity).U64(TimeOf(kNowSeconds));
    o.U64(done).U64(total).U32(speed).U32(left).U32(limit).U32(task).Zeros(32);
    const std::string klass = user == 1 ? "Admin" : "Users";
    o.U8(uint32_t(name.size())).U8(uint32_t(login.size())).U8(uint32_t(klass.size())).U8(uint32_t(address.size()));
    // The 3 is the length of the fixed "xyz" written after the address; the sixth text is always
    // empty.
    o.U8(3).U8(0).U16(uint32_t(path.size()));
    o.Text(name).Text(login).Text(klass).Text(address).Text("xyz");
    return o.Raw(path).Pad4().b;
}

void HandleMonitorInfo(Client& c, const Message& m) {
    const uint64_t recent = TimeOf(kNowSeconds - 65);
    Bytes broken = FlatList({"Files", "cut"});
    // Cuts the list from 16 to 14 bytes, so its last item claims 3 bytes and has 1. The record
    // carrying it states 14 and stays whole, which leaves the fault inside the path alone.
    broken.resize(broken.size() - 2);
    Out o;
    o.Raw(MonitorRecord(1, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0, recent, "Bob", "bob", "127.0.0.1:50001", {}));
    o.Raw(MonitorRecord(1, 1, 412, 3 * 1048576, 10 * 1048576, 153600, 46, 204800, recent, "Bob", "bob",
                        "127.0.0.1:50002", FlatList({"Files", "Movies", "holiday.mp4"})));
    o.Raw(MonitorRecord(2, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0, "Alice", "alice", "127.0.0.1:50003", {}));
    o.Raw(MonitorRecord(2, 3, 415, 512000, 2048000, 51200, 0xFFFFFFFF, 0, recent, "Alice", "alice",
                        "127.0.0.1:50004", broken));
    o.Raw(MonitorRecord(3, 0, 900, 5, 10, 1000, 5, 0, recent, "Carol", "carol", "127.0.0.1:50005", {}));
    o.Raw(MonitorRecord(3, 4, 144, 10, 10, 0, 0, 0, recent, "Carol", "carol", "127.0.0.1:50006",
                        FlatList({"Uploads", "done.zip"})));
    o.Raw(MonitorRecord(4, 2, 999, 1, 4, 7, 3, 0, recent, "Dave", "dave", "127.0.0.1:50007", {}));
    Send(c, 143, m.id, o.b);
}

std::string DecodeMonitorInfo(Client&, const Message& m, bool) {
    size_t at = 0, records = 0;
    while (at + 104 <= m.data.size()) {
        const uint8_t* r = m.data.data() + at;
        // Starts from the head and the path, then adds the six texts, the same sum MonitorRecord
        // produces before padding.
        size_t size = 104 + peerproto::Get16(r + 102);
        for (int i = 0; i < 6; ++i) size += r[96 + i];
        if (at + Round4(size) > m.data.size()) break;
        at += Round4(size);
        ++records;
    }
    return "records=" + std::to_string(records);
}

// ---- process monitor

Bytes ProcessRecord(uint32_t pid, uint32_t word, uint64_t launch, uint64_t used, uint64_t limit, uint32_t cpuTime,
                    uint32_t cpu, uint32_t mem, const std::string& name, const std::string& user) {
    Out o;
    o.U32(pid).U32(word).U64(launch).U64(used).U64(limit).U32(cpuTime).Zeros(4).U8(cpu).U8(mem).Zeros(14);
    // The lengths are not in the order of the texts: they stand for "#", the user, the name and
    // "--", while the bytes follow as name, "--", user, "#". A reader has to pair them by this
    // rule.
    o.U8(1).U8(uint32_t(user.size())).U8(uint32_t(name.size())).U8(2);
    return o.Text(name).Text("--").Text(user).Text("#").Pad4().b;
}

// process.set: full (every field), nousers, cpu101, nolimits, empty (count 0), short (31 bytes).
Bytes ProcessList() {
    const std::string set = Setting("process.set", "full");
    struct P {
        uint32_t pid;
        const char* name;
        const char* user;
        uint64_t used;
        uint32_t cpu, cpuTime;
    };
    static const P kProcesses[] = {
        {1, "init", "root", 1536 * 1024, 0, 12},      {412, "zqwserver", "zqw", 48 << 20, 12, 3725},
        {500, "sshd", "root", 6 << 20, 1, 30},        {733, "backup", "operator", 120 << 20, 45, 7200},
        {901, "shell", "bob", 2 << 20, 0, 2},
    };
    // "nolimits" is not tested by name: limits appear with "full" and "cpu101", so any other value
    // leaves the limit and the memory share at 0.
    const bool users = set != "nousers", limits = set == "full" || set == "cpu101";
    Out o;
    o.U64(set == "nousers" ? 0 : 180ULL << 20).U64(1ULL << 30).Zeros(12);
    // The count stands at 28 and must match the rows of the table above; the head is 32 bytes
    // long.
    o.U32(set == "empty" ? 0 : 5);
    // The second word is three times the pid plus one, so 412 has 1237, and an 804 that names a
    // process can be checked in the log. The memory share is taken of 256 MB and rounded down: 120
    // MB gives 46. "cpu101" changes process 733 alone.
    if (set != "empty")
        for (const P& p : kProcesses)
            o.Raw(ProcessRecord(p.pid, p.pid * 3 + 1, TimeOf(kNowSeconds - p.pid * 97), p.used, limits ? 256ULL << 20 : 0,
                                set == "nousers" ? 0xFFFFFFFF : p.cpuTime, set == "cpu101" && p.pid == 733 ? 101 : p.cpu,
                                limits ? uint32_t(p.used * 100 / (256ULL << 20)) : 0, p.name, users ? p.user : ""));
    if (set == "short") o.b.resize(31);
    return o.b;
}

// Answers both 800 and 802, so opening the monitor already brings the first list.
void HandleProcesses(Client& c, const Message& m) { Send(c, 803, m.id, ProcessList()); }

// "processes <c|all>": an unasked "Process List".
void ProcessesCommand(const std::vector<std::string>& args) {
    if (args.empty()) CommandFailed("missing arguments");
    for (Client* c : Targets(args[0])) Send(*c, 803, 0, ProcessList());
}

std::string DecodeProcessList(Client&, const Message& m, bool) {
    if (m.data.size() < 32) return "short=" + std::to_string(m.data.size());
    // Logs the count the record states without walking the records behind it.
    return "count=" + std::to_string(peerproto::Get32(m.data.data() + 28)) + " length=" + std::to_string(m.data.size());
}

std::string DecodeProcessAction(Client& c, const Message& m, bool fromClient) {
    Reader r(m.data);
    const uint32_t action = r.U32(), pid = r.U32(), word = r.U32();
    if (fromClient) {
        if (m.data.size() != 12) Bad(c, "Exit/Terminate Process of " + std::to_string(m.data.size()) + " bytes");
        // The accepted actions are 1, 2, 5 and 6. There is no handler behind this decoder, so the
        // next list still shows the process.
        if (action != 1 && action != 2 && action != 5 && action != 6) Bad(c, "process action " + std::to_string(action));
    }
    return "action=" + std::to_string(action) + " pid=" + std::to_string(pid) + " word=" + std::to_string(word);
}

}  // namespace

// The types marked ts::kServer are the client's requests; those with 0 are sent by the server and
// stand here so that they are logged decoded.
TS_REGISTER(ts::Transaction{170, "Get Server Settings", ts::kServer, false, &DecodeNoData, &HandleGetSettings});
TS_REGISTER(ts::Transaction{171, "Server Settings Info", 0, false, &DecodeSettingsInfo, nullptr});
TS_REGISTER(ts::Transaction{172, "Set Server Settings", ts::kServer, false, &DecodeSetSettings, &HandleSetSettings});
TS_REGISTER(ts::Transaction{173, "Set Server Settings Done", 0, false, nullptr, nullptr});
TS_REGISTER(ts::Transaction{113, "Get Extra Server Info", ts::kServer, false, &DecodeNoData, &HandleExtraInfo});
TS_REGISTER(ts::Transaction{114, "Extra Server Info", 0, false, &DecodeExtraInfo, nullptr});
TS_REGISTER(ts::Transaction{112, "Get Server Greeting", ts::kServer, false, &DecodeNoData, &HandleGreetingRequest});
TS_REGISTER(ts::Transaction{107, "Server Greeting", 0, false, &DecodeGreeting, nullptr});
TS_REGISTER(ts::Transaction{106, "Server Icon", 0, false, &DecodeIcon, nullptr});
TS_REGISTER(ts::Transaction{174, "Shutdown Server", ts::kServer, false, &DecodeShutdown, nullptr});
TS_REGISTER(ts::Transaction{175, "Upgrade Server Software", ts::kServer, false, &DecodeNoData, nullptr});
TS_REGISTER(ts::Transaction{180, "Server History Join", ts::kServer, false, &DecodeNoData, &HandleHistoryJoin});
// The answer shares the request's name but has its own number, so a log is told apart by 180 and
// 181.
TS_REGISTER(ts::Transaction{181, "Server History Join", 0, false, &DecodeHistoryJoin, nullptr});
TS_REGISTER(ts::Transaction{182, "Server History Leave", ts::kServer, false, &DecodeNoData, nullptr});
TS_REGISTER(ts::Transaction{183, "Server History Added", 0, false, &DecodeHistoryAdded, nullptr});
TS_REGISTER(ts::Transaction{140, "Open Connection Monitor", ts::kServer, false, &DecodeNoData, nullptr});
TS_REGISTER(ts::Transaction{141, "Close Connection Monitor", ts::kServer, false, &DecodeNoData, nullptr});
TS_REGISTER(ts::Transaction{142, "Get Connection Monitor Info", ts::kServer, false, &DecodeNoData, &HandleMonitorInfo});
TS_REGISTER(ts::Transaction{143, "Connection Monitor Info", 0, false, &DecodeMonitorInfo, nullptr});
TS_REGISTER(ts::Transaction{800, "Open Process Monitor", ts::kServer, false, &DecodeNoData, &HandleProcesses});
TS_REGISTER(ts::Transaction{801, "Close Process Monitor", ts::kServer, false, &DecodeNoData, nullptr});
TS_REGISTER(ts::Transaction{802, "Get Process List", ts::kServer, false, &DecodeNoData, &HandleProcesses});
TS_REGISTER(ts::Transaction{803, "Process List", 0, false, &DecodeProcessList, nullptr});
TS_REGISTER(ts::Transaction{804, "Exit/Terminate Process", ts::kServer, false, &DecodeProcessAction, nullptr});

// The names in a usage text must be kept in step with the comparisons in the command's function.
TS_REGISTER(ts::Command{"icon", "<c|all> <valid|width0|bits3|colours17>", &IconCommand});
TS_REGISTER(ts::Command{"history", "<c|all> N [MS]", &HistoryCommand});
TS_REGISTER(ts::Command{"processes", "<c|all>", &ProcessesCommand});

// SettingsRecord compares with these names. Another value breaks nothing, but still makes 170
// answer with the built record instead of a stored one.
TS_REGISTER(ts::SettingDoc{"settings.fault", "", "171 broken: icon17, pastend, presence, offset, length, magic, kind, version, short"});
TS_REGISTER(ts::SettingDoc{"settings.greeting", "Welcome to the test server.", "the greeting in 171"});
TS_REGISTER(ts::SettingDoc{"extra.fault", "", "114 broken: short (47 bytes), overrun (the text runs past the end)"});
// The default stands here and again in the Setting call that reads it, so a change has to be made
// in both places.
TS_REGISTER(ts::SettingDoc{"extra.system", "Test OS 1.0", "the operating system text in 114"});
// The doubled backslash shows the carriage return as two readable characters; the default used by
// HandleGreetingRequest holds the real one.
TS_REGISTER(ts::SettingDoc{"greeting.text", "Hello from the test server.\\rBe nice.", "the text of 107"});
TS_REGISTER(ts::SettingDoc{"greeting.fault", "", "empty: 107 of 4 bytes"});
TS_REGISTER(ts::SettingDoc{"history.join", "", "181 broken or big: short (7 bytes), many (3000 records), pastend"});
TS_REGISTER(ts::SettingDoc{"history.records", "12", "records in 181"});
TS_REGISTER(ts::SettingDoc{"process.set", "full", "803: full, nousers, cpu101, nolimits, empty, short (31 bytes)"});
