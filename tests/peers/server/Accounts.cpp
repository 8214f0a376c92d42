// Account administration as the server plays it: account classes (502 -> 503, 504, 505 -> 506),
// accounts (507, 508, 509 -> 510, 511, 512 -> 513, the event 515), the own password (550 -> 551)
// and folder access (1100, 1101, 1103 -> 1104, 1105, 1106 -> 1107, the event 1102). Every record the
// client sends is checked field by field against its layout; the server keeps one set of classes,
// accounts and folder access entries that the client's saves and deletions change.
//
// Password digests are logged as "digest=keep" (32 zero bytes), "digest=empty" (the key of the
// empty password), "digest=password#N" (the key of the N-th password of the setting
// accounts.passwords, which a test gives on the command line, so that no password is logged) or
// the key's hex. Keys are computed here (nettle's SHA-1 and FNV-1, tests/peers/PeerProtocol.h).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "peers/server/TestServer.h"

namespace {

using namespace ts;

// Error code sent through SendError when a request names a class index, login or folder that the
// server does not hold.
constexpr uint32_t kNoSuchItem = 0x1000c;
constexpr uint8_t kNoClass = 255;

// Milliseconds since 1900-01-01 00:00 UTC.
uint64_t Ms(int y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s) {
    // January and February are counted as months of the year before, so that a leap day falls at
    // the end of the counted year. For 2 January 2005, y becomes 2004.
    y -= mo <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Day of the year that starts on 1 March, from 0. For 9 July the month term is (153 * 4 + 2) /
    // 5 = 122, the days of March to June, and adding 9 - 1 gives 130. The -3 wraps in unsigned
    // arithmetic and still subtracts 3.
    const unsigned doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    // Day within the 400-year era: one leap day every fourth year, less one every hundredth. The
    // 400-year exception needs no term, as its leap day is the last day of the era.
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 Gregorian years has 146097 days, and 719468 days lie between 1 March of year 0
    // and 1 January 1970.
    const int64_t days1970 = int64_t(era) * 146097 + int64_t(doe) - 719468;
    // From 1900 to 1970 there are 70 * 365 = 25550 days and 17 leap days (1904 to 1968, as 1900
    // was not a leap year), together 25567.
    const int64_t days1900 = days1970 + 25567;
    // A date before 1900 would give a negative count and wrap to a huge unsigned value.
    return uint64_t(days1900 * 86400 + h * 3600 + mi * 60 + s) * 1000;
}

// Appends the value high byte first, the order in which Get64 reads it back.
void Put64(Bytes& b, uint64_t v) {
    for (int shift = 56; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
}
// Appends four bytes at the end, unlike peerproto::Put32, which takes a pointer to bytes that
// already exist.
void Put32(Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
}
void PutText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
// Rounds the size of the whole buffer, not of one entry, up to a multiple of 4, for example from
// 53 to 56. It aligns list entries because the leading count takes 4 bytes and each entry before
// was padded too.
void Pad4(Bytes& b) { b.resize((b.size() + 3) & ~size_t(3), 0); }
// Does no bounds check: the caller must know that b holds at least at + 8 bytes.
uint64_t Get64(const Bytes& b, size_t at) {
    return (uint64_t(peerproto::Get32(&b[at])) << 32) | peerproto::Get32(&b[at + 4]);
}
std::string Hex(const uint8_t* p, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) (s += kDigits[p[i] >> 4]) += kDigits[p[i] & 15];
    return s;
}
// Tests the half-open range from..to, so the byte at "to" is not looked at and an empty range
// passes. Callers check the size of b first.
bool AllZero(const Bytes& b, size_t from, size_t to) {
    return std::all_of(b.begin() + long(from), b.begin() + long(to), [](uint8_t x) { return x == 0; });
}
// Bits are numbered from the high bit of the first byte: bit 0 is 0x80 of map[0] and bit 9 is 0x40
// of map[1].
bool BitOf(const uint8_t* map, unsigned bit) { return map[bit / 8] & (0x80 >> (bit % 8)); }
// Lists the numbers of the set bits, so the bytes 0xE0 0 0 0 with count 32 give "0,1,2". A map
// with no bit set gives "-", which keeps the log field from being empty.
std::string Bits(const uint8_t* map, unsigned count) {
    std::string s;
    for (unsigned bit = 0; bit < count; ++bit)
        if (BitOf(map, bit)) s += (s.empty() ? "" : ",") + std::to_string(bit);
    return s.empty() ? "-" : s;
}

// ---- what the server keeps ----

struct ClassRec {
    // Privilege bits, sent and stored as 16 raw bytes, so bits without a name survive a save.
    uint8_t map[16];
    uint8_t rgb[3];
    std::string name, comments, modifiedBy;
    // Milliseconds since 1900 as Ms makes them; 0 stands for a class without a date, which Classes
    // gives to class 1.
    uint64_t modified;
    uint8_t flood;
    uint16_t speed;
};

// One account as 510 and 513 show it. No digest is kept: a save only changes whether there is a
// password.
struct AccountRec {
    std::string login, name, comments, modifiedBy;
    // Two privilege maps, sent one after the other as bytes 0 to 31 of the record; the log calls
    // them "own" and "override".
    uint8_t own[16], mask[16];
    bool password;
    uint64_t created, modified, lastLogin;
    // Not checked against Classes, so it may name a class that does not exist, as frank's 200
    // does.
    uint8_t classIndex;
    uint8_t rgb[3];
    uint32_t flags;   // the list's: 1 privileges added, 2 removed
};

struct FolderRec {
    std::string name, owner, description;
    // Flag bit 1 protects the folder from HandleDeleteFolder; a save keeps only the two low bits.
    uint32_t flags, icon;
    // 136 bytes in wire order: rows 0 to 31 belong to the account classes by index and row 32 to
    // the owner. Row 33 is stored and sent back but not logged.
    uint8_t rights[34][4];
};

// A privilege map with named and unnamed bits set, different per class, so that a test can see
// the client send back the bits it never shows.
void ClassMap(unsigned index, uint8_t map[16]) {
    // Since 29 is odd, the first byte differs for every index from 0 to 255: index 0 starts with
    // 0xA5, index 1 with 0xA5 ^ 0x1D = 0xB8.
    for (unsigned i = 0; i < 16; ++i) map[i] = uint8_t((0xA5 ^ (index * 29 + i * 7)) & 0xFF);
}

// The state that the requests read and change, filled with fixed records so that a test knows what
// to expect. Account and Folder return pointers into the vectors, which stay good only until a
// record is added or removed.
struct Model {
    std::vector<ClassRec> edits;   // classes saved by 504, by index (empty names: not edited)
    std::vector<AccountRec> accounts;
    std::vector<FolderRec> folders;
    Model() {
        // t3 is the earliest date and serves as the creation date of every seeded account; the
        // three are also mixed over the last login and modified fields, so that sorting by either
        // column gives a different order.
        const uint64_t t1 = Ms(2004, 7, 9, 12, 34, 56), t2 = Ms(2005, 1, 2, 3, 4, 5), t3 = Ms(2003, 11, 30, 23, 59, 0);
        // Flags 0 to 7, a class index the server does not have, dates 0, an account without password.
        struct Seed {
            const char* login;
            const char* name;
            uint8_t classIndex;
            uint32_t flags;
            uint64_t lastLogin, modified;
            bool password;
        };
        // Mind the field order: lastLogin comes before modified here, while AccountRec and the 510
        // reply have modified first.
        const Seed seeds[] = {
            {"admin", "Administrator", 2, 0, t2, t1, true}, {"bob", "Bob Smith", 1, 1, t1, t3, true},
            {"carol", "Carol", 1, 2, 0, t2, true},          {"dave", "Dave Madison", 0, 3, t3, t1, true},
            {"eve", "Eve", 1, 4, t1, 0, false},              {"frank", "Frank", 200, 5, 0, 0, true},
            {"guest", "Guest", 0, 6, t2, t2, false},         {"root", "Zed", 2, 7, t3, t3, true},
        };
        for (const Seed& s : seeds) {
            AccountRec a{};
            a.login = s.login;
            a.name = s.name;
            a.comments = std::string("The account of ") + s.name;
            // Odd flags give "admin" and even ones an empty text, so that both a filled and an
            // empty last text occur in 510.
            a.modifiedBy = s.flags % 2 ? "admin" : "";
            ClassMap(s.classIndex, a.own);
            // The shift of 50 changes the sum in ClassMap by 1450, which is 170 modulo 256, so
            // each byte of mask differs from the same byte of own.
            ClassMap(s.classIndex + 50, a.mask);
            a.password = s.password;
            a.created = t3;
            a.modified = s.modified;
            a.lastLogin = s.lastLogin;
            a.classIndex = s.classIndex;
            // The cast keeps the low byte: for class 200 it is 8000 modulo 256 = 64.
            a.rgb[0] = uint8_t(40 * s.classIndex);
            a.rgb[1] = 160;
            a.rgb[2] = uint8_t(255 - 30 * s.flags);
            a.flags = s.flags;
            accounts.push_back(a);
        }
        // The flag 1 means that this folder cannot be deleted while the flag is set.
        FolderRec standard{"Default", "", "Everything not named otherwise", 1, 40, {}};
        // With the next line this sets owner bits 0 to 14. The 0xE0 of row 0 gives class 0 the
        // bits 0, 1 and 2.
        standard.rights[32][0] = 0xFF;
        standard.rights[32][1] = 0xFE;
        standard.rights[0][0] = 0xE0;
        FolderRec uploads{"Uploads", "", "Drop files here", 2, 43, {}};
        // 0x9D is 1001 1101, so the owner has bits 0, 3, 4, 5 and 7.
        uploads.rights[32][0] = 0x9D;
        uploads.rights[1][0] = 0x80;
        uploads.rights[1][2] = 0x01;   // a bit past the rights, carried
        // No rights at all, but an owner name: the log shows its owner rights as "-".
        FolderRec pictures{"Pictures", "carol", "Carol's photos", 0, 52, {}};
        folders = {standard, uploads, pictures};
    }
    // Exact, case-sensitive match on the login, first one found, or null. Take the pointer again
    // after adding to or erasing from accounts.
    AccountRec* Account(const std::string& login) {
        for (AccountRec& a : accounts)
            if (a.login == login) return &a;
        return nullptr;
    }
    // Finds the first folder of exactly this name, or null; the pointer goes stale like that of
    // Account.
    FolderRec* Folder(const std::string& name) {
        for (FolderRec& f : folders)
            if (f.name == name) return &f;
        return nullptr;
    }
};
// Built on the first call and kept until the process ends, so one client's saves and deletions are
// seen by all later requests of every client.
Model& M() {
    static Model model;
    return model;
}

// The classes as the setting classes.count (default 3: Guest, Users, Admins, then "Class 3", ...)
// has them, with the saves of 504 over them.
std::vector<ClassRec> Classes() {
    static const char* const kNames[] = {"Guest", "Users", "Admins"};
    // Clamped to 255 because a class index travels in one byte; the highest index is then 254.
    const long count = std::max(0L, std::min(255L, Number("classes.count", 3)));
    std::vector<ClassRec> out;
    for (long i = 0; i < count; ++i) {
        ClassRec c{};
        ClassMap(unsigned(i), c.map);
        // The colour bytes wrap for high indexes: class 51 gets 200 - 204 = -4, which is stored as
        // 252.
        c.rgb[0] = uint8_t(200 - 4 * i);
        c.rgb[1] = uint8_t(60 + 3 * i);
        c.rgb[2] = uint8_t(30 * (i % 8));
        c.name = i < 3 ? kNames[i] : "Class " + std::to_string(i);
        c.comments = "Comments of " + c.name;
        c.modifiedBy = i % 2 ? "admin" : "";
        // The day stays between 9 and 28, so it is a valid July date for every index.
        c.modified = i == 1 ? 0 : Ms(2004, 7, 9 + unsigned(i % 20), 12, 34, 56);
        // Class 2 alone differs in flood and speed. Its speed of 512 is 0x0200, which shows up a
        // reader that takes the two bytes in the wrong order.
        c.flood = i == 2 ? 80 : 60;
        c.speed = i == 2 ? 512 : 0;
        // An edit replaces the generated record whole. The test for a name skips the blank slots
        // that HandleSetClass makes when it grows edits; a class saved with an empty name
        // therefore shows as generated again.
        if (size_t(i) < M().edits.size() && !M().edits[size_t(i)].name.empty()) c = M().edits[size_t(i)];
        out.push_back(c);
    }
    return out;
}

// Answers after the setting accounts.delay (ms).
void Answer(Client& c, uint32_t type, uint32_t replyTo, Bytes data) {
    // The data is captured by value because the handler's buffer is gone when the delay ends, and
    // the client is taken from the callback's argument rather than from c. Replies made with
    // SendError do not pass through here.
    After(c, Number("accounts.delay", 0), [type, replyTo, data](Client& cl) { Send(cl, type, replyTo, data); });
}

// Sends an event, with 0 as the id since it answers no request. The client whose request caused it
// is not left out: it gets the event too if it is an administrator.
void ToAdmins(uint32_t type, const std::string& text) {
    const Bytes data(text.begin(), text.end());
    ForEachClient([&](Client& cl) {
        if (IsLoggedIn(cl) && IsAdmin(cl)) Send(cl, type, 0, data);
    });
}

// The digest of a request, named as the header says.
std::string DigestName(const uint8_t* digest) {
    // Expects 32 readable bytes; callers check the size. The tests run from the special cases to
    // the general one, so a digest that fits several gets the first name.
    static const uint8_t kZero[32] = {};
    if (std::memcmp(digest, kZero, 32) == 0) return "keep";
    uint8_t key[32];
    peerproto::PassphraseKey("", key);
    if (std::memcmp(digest, key, 32) == 0) return "empty";
    // A random password may hold commas: it is checked whole.
    const std::string random = Setting("accounts.random");
    // Tested before the list, which is split at commas and could not match a password that holds
    // one.
    peerproto::PassphraseKey(random, key);
    if (!random.empty() && std::memcmp(digest, key, 32) == 0) return "random";
    const std::string list = Setting("accounts.passwords");
    size_t at = 0;
    // N counts from 1 and includes empty pieces: in "a,,b" the password b is number 3. The "<="
    // lets a last piece after a trailing comma be tried as well; after the last piece, at is size
    // + 1 and the loop ends.
    for (int n = 1; at <= list.size(); ++n) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        peerproto::PassphraseKey(list.substr(at, end - at), key);
        if (std::memcmp(digest, key, 32) == 0) return "password#" + std::to_string(n);
        at = end + 1;
    }
    return Hex(digest, 32);
}

// ---- account classes ----

std::string DecodeNoData(Client& c, const Message& m, bool fromClient) {
    // Used for the three list requests 505, 512 and 1106, which carry no data. Extra data is
    // reported with Bad, but the handlers ignore it and answer all the same.
    if (fromClient && !m.data.empty())
        Bad(c, "type " + std::to_string(m.type) + " with " + std::to_string(m.data.size()) + " bytes of data");
    return "";
}

std::string DecodeGetClass(Client& c, const Message& m, bool fromClient) {
    if (fromClient && m.data.size() != 1)
        Bad(c, "Get Account Class of " + std::to_string(m.data.size()) + " bytes, not 1");
    return m.data.empty() ? "short" : "index=" + std::to_string(m.data[0]);
}

// Builds 503 in the layout DecodeClassRecord reads: map at 0, date at 16, flood at 37, speed at
// 38, index at 48, colour at 49, three text lengths at 52, texts from 56. The bytes between are
// zero. Moving a field here means changing the offsets there and in HandleSetClass.
void HandleGetClass(Client& c, const Message& m) {
    const std::vector<ClassRec> classes = Classes();
    // The size is tested first, because data[0] must not be read from an empty request.
    if (m.data.size() != 1 || m.data[0] >= classes.size()) return SendError(c, m.id, kNoSuchItem, m.type, false);
    const ClassRec& k = classes[m.data[0]];
    Bytes b(k.map, k.map + 16);
    Put64(b, k.modified);
    b.resize(b.size() + 13, 0);
    b.push_back(k.flood);
    b.push_back(uint8_t(k.speed >> 8));
    b.push_back(uint8_t(k.speed));
    b.resize(b.size() + 8, 0);
    b.push_back(m.data[0]);
    b.insert(b.end(), k.rgb, k.rgb + 3);
    // Each length is one byte, so a text over 255 bytes would not match its length. The lengths
    // and the texts must be written in the same order.
    b.push_back(uint8_t(k.name.size()));
    b.push_back(uint8_t(k.comments.size()));
    b.push_back(uint8_t(k.modifiedBy.size()));
    b.push_back(0);
    PutText(b, k.name);
    PutText(b, k.comments);
    PutText(b, k.modifiedBy);
    const std::string fault = Setting("classinfo");
    // 55 is one byte under the fixed head. "past" instead leaves the lengths alone and drops the
    // last text byte, so the lengths claim one byte more than there is.
    if (fault == "short") b.resize(55);
    if (fault == "past") b.pop_back();
    Answer(c, 503, m.id, b);
}

// Decodes both 503 and 504, which share one layout. The strict checks are for the client's records
// only, so the faults the server sends on purpose are logged, not reported.
std::string DecodeClassRecord(Client& c, const Message& m, bool fromClient) {
    const Bytes& d = m.data;
    if (d.size() < 56) {
        if (fromClient) Bad(c, "account class record of " + std::to_string(d.size()) + " bytes, under 56");
        return "short=" + std::to_string(d.size());
    }
    // The head and the three texts. The copies below rely on the data being at least this long.
    const size_t whole = 56 + size_t(d[52]) + d[53] + d[54];
    if (d.size() < whole) return "overrun";
    if (fromClient) {
        if (d.size() != whole)
            Bad(c, "Set Account Class of " + std::to_string(d.size()) + " bytes, its lengths give " +
                       std::to_string(whole));
        // In a save, the date, the filler and the third text with its length must be empty:
        // HandleSetClass sets the date and the name of the saver itself.
        if (!AllZero(d, 16, 37) || !AllZero(d, 40, 48) || d[54] || d[55])
            Bad(c, "Set Account Class: a byte that must be 0 is not");
        if (d[52] == 0) Bad(c, "Set Account Class without a name");
    }
    const std::string name(d.begin() + 56, d.begin() + 56 + d[52]);
    const std::string comments(d.begin() + 56 + d[52], d.begin() + 56 + d[52] + d[53]);
    char head[96];
    std::snprintf(head, sizeof head, "index=%u flood=%u speed=%u rgb=%u,%u,%u ", d[48], d[37], peerproto::Get16(&d[38]),
                  d[49], d[50], d[51]);
    // The third text is cut from the end of the counted length, not of the data, so surplus bytes
    // do not shift it.
    return std::string(head) + "map=" + Hex(d.data(), 16) + " name=" + Quote(name) + " comments=" + Quote(comments) +
           (fromClient ? ""
                       : " modified=" + std::to_string(Get64(d, 16)) +
                             " by=" + Quote(std::string(d.begin() + long(whole - d[54]), d.begin() + long(whole))));
}

// Stores the class and sends no reply, whether the save is taken or not. A record whose size does
// not fit its first two texts, or whose index is not among Classes, is dropped.
void HandleSetClass(Client& c, const Message& m) {
    const Bytes& d = m.data;
    if (d.size() < 56 || d.size() != 56 + size_t(d[52]) + d[53]) return;
    const unsigned index = d[48];
    if (index >= Classes().size()) return;
    // Grow before taking the reference, as a resize can move the elements. Saving class 2 first
    // leaves blank slots 0 and 1, which Classes passes over.
    if (M().edits.size() <= index) M().edits.resize(index + 1);
    ClassRec& k = M().edits[index];
    k = Classes()[index];
    std::memcpy(k.map, d.data(), 16);
    k.flood = d[37];
    k.speed = peerproto::Get16(&d[38]);
    std::memcpy(k.rgb, &d[49], 3);
    k.name.assign(d.begin() + 56, d.begin() + 56 + d[52]);
    k.comments.assign(d.begin() + 56 + d[52], d.begin() + 56 + d[52] + d[53]);
    k.modifiedBy = LoginName(c);
    // A fixed date instead of the clock, so that a test can compare the saved record exactly.
    k.modified = Ms(2006, 6, 6, 6, 6, 6);
}

// Each 506 entry has a 48-byte head (map at 0, date at 16, colour at 41, text lengths at 44 and
// 45), then two texts and padding to a multiple of 4.
void HandleGetClassList(Client& c, const Message& m) {
    std::vector<ClassRec> classes = Classes();
    const std::string fault = Setting("classlist");
    if (fault == "longname" && !classes.empty()) classes[0].name = std::string(70, 'N');
    Bytes b;
    // "count256" changes the count alone; the entries that follow are as many as there are
    // classes.
    Put32(b, fault == "count256" ? 256 : uint32_t(classes.size()));
    if (fault != "bare") {
        for (const ClassRec& k : classes) {
            b.insert(b.end(), k.map, k.map + 16);
            Put64(b, k.modified);
            b.resize(b.size() + 17, 0);
            b.insert(b.end(), k.rgb, k.rgb + 3);
            // A second text after the name: a client that does not add its length loses its place
            // at the next entry. For Guest the entry is 48 + 5 + 11 = 64 bytes, for Admins 65,
            // padded to 68.
            const std::string second = "second text";
            b.push_back(uint8_t(k.name.size()));
            b.push_back(uint8_t(second.size()));
            b.resize(b.size() + 2, 0);
            PutText(b, k.name);
            PutText(b, second);
            Pad4(b);
        }
    }
    // Cuts into the last entry while the count still includes it. The test for more than 4 bytes
    // leaves a list without entries alone.
    if (fault == "past" && b.size() > 4) b.resize(b.size() - 8);
    Answer(c, 506, m.id, b);
}

// Walks the entries by their own lengths and stops at the first that does not fit, so a cut reply
// is logged with " past" and never read beyond its end. A "count256" reply with three classes
// gives "count=256 entries=3 past".
std::string DecodeClassList(Client&, const Message& m, bool) {
    const Bytes& d = m.data;
    if (d.size() <= 4) return "count=0 bytes=" + std::to_string(d.size());
    const uint32_t count = peerproto::Get32(d.data());
    std::string names;
    size_t at = 4, n = 0;
    // The whole head must be there before its length bytes are read, and the padded entry before
    // its name is.
    while (n < count && at + 48 <= d.size()) {
        const size_t size = (48 + size_t(d[at + 44]) + d[at + 45] + 3) & ~size_t(3);
        if (at + size > d.size()) break;
        // Only the first eight names are logged; entries still counts the rest.
        if (n < 8)
            names += (names.empty() ? "" : ",") +
                     Quote(std::string(d.begin() + long(at + 48), d.begin() + long(at + 48 + d[at + 44])));
        at += size;
        ++n;
    }
    return "count=" + std::to_string(count) + " entries=" + std::to_string(n) + (n < count ? " past" : "") +
           " names=" + (names.empty() ? "-" : names);
}

// ---- accounts ----

std::string DecodeLogin(Client& c, const Message& m, bool fromClient) {
    const std::string login(m.data.begin(), m.data.end());
    if (fromClient) {
        if (login.empty()) Bad(c, "type " + std::to_string(m.type) + " without a login");
        // The limit of 63 is tested for 509 only, though 508 is decoded here too.
        if (m.type == 509 && login.size() > 63)
            Bad(c, "Get Account with a login of " + std::to_string(login.size()) + " bytes");
    }
    return "login=" + Quote(login);
}

// Builds 510: own map at 0, mask at 16, password flag at 32, three dates from 64, class at 118,
// colour at 119, four text lengths at 122, texts from 128. DecodeAccountRecord and
// HandleSaveAccount use the same offsets.
void HandleGetAccount(Client& c, const Message& m) {
    const AccountRec* a = M().Account(std::string(m.data.begin(), m.data.end()));
    if (!a) return SendError(c, m.id, kNoSuchItem, m.type, false);
    Bytes b(a->own, a->own + 16);
    b.insert(b.end(), a->mask, a->mask + 16);
    b.push_back(a->password ? 1 : 0);
    // Non-zero filler in bytes 33 to 63: a client that copies these bytes into a save instead of
    // sending zeros has a digest that is not "keep", and the log shows it.
    b.resize(b.size() + 31, 0x5A);   // the rest of the digest is not the client's to read
    Put64(b, a->created);
    Put64(b, a->modified);
    Put64(b, a->lastLogin);
    b.resize(b.size() + 30, 0);
    b.push_back(a->classIndex);
    b.insert(b.end(), a->rgb, a->rgb + 3);
    // The order here must be that of the loop that writes the texts, two lines below.
    for (const std::string* t : {&a->login, &a->name, &a->comments, &a->modifiedBy}) b.push_back(uint8_t(t->size()));
    b.resize(b.size() + 2, 0);
    for (const std::string* t : {&a->login, &a->name, &a->comments, &a->modifiedBy}) PutText(b, *t);
    const std::string fault = Setting("accountinfo");
    if (fault == "short") b.resize(127);
    if (fault == "past") b.pop_back();
    Answer(c, 510, m.id, b);
}

// Where a login sent by the client breaks the cleaning it must have had.
std::string LoginFault(const std::string& login) {
    // Tested first, because front() and back() below must not be called on an empty string.
    if (login.empty()) return "an empty login";
    if (login.find_first_of("\r\n\t") != std::string::npos) return "a login with CR, LF or tab";
    if (login.front() == ' ' || login.back() == ' ') return "a login with blanks around it";
    // Looks at ASCII capitals only; bytes of other letters pass.
    for (char ch : login)
        if (ch >= 'A' && ch <= 'Z') return "a login not lower-cased";
    return "";
}

// Decodes 507, 510 and 511. The fourth text has two meanings: from the client it is the login the
// account was opened with, in the server's reply it is who modified the account.
std::string DecodeAccountRecord(Client& c, const Message& m, bool fromClient) {
    const Bytes& d = m.data;
    if (d.size() < 128) {
        if (fromClient) Bad(c, "account record of " + std::to_string(d.size()) + " bytes, under 128");
        return "short=" + std::to_string(d.size());
    }
    // The four lengths at 122 to 125 give the full size; with this checked, the loop below stays
    // inside the data.
    const size_t whole = 128 + size_t(d[122]) + d[123] + d[124] + d[125];
    if (d.size() < whole) return "overrun";
    std::string texts[4];
    size_t at = 128;
    for (int i = 0; i < 4; ++i) {
        texts[i].assign(d.begin() + long(at), d.begin() + long(at + d[122 + i]));
        at += d[122 + i];
    }
    if (fromClient) {
        const std::string name = m.type == 507 ? "Create Account" : "Set Account";
        if (d.size() != whole)
            Bad(c, name + " of " + std::to_string(d.size()) + " bytes, its lengths give " + std::to_string(whole));
        // Bytes 64 to 117 hold the dates and filler of the reply; a client sends them as zeros.
        if (!AllZero(d, 64, 118) || d[126] || d[127]) Bad(c, name + ": a byte that must be 0 is not");
        // The comments, whose length is d[124], may use the full 255 bytes.
        if (d[122] > 63 || d[123] > 63 || d[125] > 63) Bad(c, name + ": a login or name over 63 bytes");
        const std::string fault = LoginFault(texts[0]);
        if (!fault.empty()) Bad(c, name + ": " + fault);
        if (m.type == 507 && d[125]) Bad(c, "Create Account with the login it was opened with");
        if (m.type == 511 && !d[125]) Bad(c, "Set Account without the login it was opened with");
        // A new account has no former password, so the all-zero digest that leaves the password as
        // it is makes no sense in 507.
        if (m.type == 507 && DigestName(&d[32]) == "keep")
            Bad(c, "Create Account that keeps a password it has not got");
    }
    char head[64];
    std::snprintf(head, sizeof head, "class=%u rgb=%u,%u,%u ", d[118], d[119], d[120], d[121]);
    // In a reply only byte 32 counts as the password flag; the filler after it is not a digest and
    // is not logged as one.
    return std::string(head) + "login=" + Quote(texts[0]) + " name=" + Quote(texts[1]) +
           " comments=" + Quote(texts[2]) +
           (fromClient ? " opened=" + Quote(texts[3]) + " digest=" + DigestName(&d[32])
                       : " by=" + Quote(texts[3]) + " password=" + std::to_string(d[32] != 0)) +
           " own=" + Hex(d.data(), 16) + " override=" + Hex(&d[16], 16) + " fourth=" + std::to_string(d[125]);
}

// Serves both 507, which adds an account, and 511, which changes one. A record whose size does not
// match its lengths is dropped without a reply.
void HandleSaveAccount(Client& c, const Message& m) {
    const Bytes& d = m.data;
    if (d.size() < 128 || d.size() != 128 + size_t(d[122]) + d[123] + d[124] + d[125]) return;
    std::string texts[4];
    size_t at = 128;
    for (int i = 0; i < 4; ++i) {
        texts[i].assign(d.begin() + long(at), d.begin() + long(at + d[122 + i]));
        at += d[122 + i];
    }
    // The account is looked up by the login it was opened with, not by the new one. That is how a
    // rename works: opened as "bob" and saved with the login "robert", bob's record gets the new
    // login.
    AccountRec* a = m.type == 511 ? M().Account(texts[3]) : nullptr;
    if (m.type == 511 && !a) return SendError(c, m.id, kNoSuchItem, m.type, false);
    if (m.type == 507 && M().Account(texts[0])) return SendError(c, m.id, 0x1000d, m.type, false);
    // Take the address only after push_back, which can move the records. The empty braces zero the
    // fields that a save does not set, such as the last login and the flags.
    if (!a) {
        M().accounts.push_back(AccountRec{});
        a = &M().accounts.back();
        a->created = Ms(2006, 6, 6, 6, 6, 6);
    }
    a->login = texts[0];
    a->name = texts[1];
    a->comments = texts[2];
    a->modifiedBy = LoginName(c);
    std::memcpy(a->own, d.data(), 16);
    std::memcpy(a->mask, &d[16], 16);
    // "keep" leaves the flag as it was; any other digest sets it, except that of the empty
    // password, which clears it.
    if (DigestName(&d[32]) != "keep") a->password = DigestName(&d[32]) != "empty";
    a->modified = Ms(2006, 6, 6, 6, 6, 6);
    a->classIndex = d[118];
    std::memcpy(a->rgb, &d[119], 3);
    // The all-clear: an error reply of code 0 answers the save.
    SendError(c, m.id, 0, m.type, false);
}

// An unknown login is ignored without a reply. A deletion is answered only by the event 515 to the
// administrators, sent after the record is gone, so a list requested on receiving it no longer has
// the account.
void HandleDeleteAccount(Client&, const Message& m) {
    const std::string login(m.data.begin(), m.data.end());
    auto& list = M().accounts;
    const auto it = std::find_if(list.begin(), list.end(), [&](const AccountRec& a) { return a.login == login; });
    if (it == list.end()) return;
    list.erase(it);
    ToAdmins(515, login);
}

void HandleGetAccountList(Client& c, const Message& m) {
    const std::string fault = Setting("accountlist");
    // At most 65535 extra accounts, whatever the setting says.
    const long extra = std::max(0L, std::min(65535L, Number("accounts.extra", 0)));
    Bytes b;
    Put32(b, fault == "count65536" ? 65536 : uint32_t(M().accounts.size() + size_t(extra)));
    // Appends one entry: modified at 0, last login at 8, flags at 24, class at 32, colour at 33,
    // the lengths of login and name at 36 and 37, texts from 40, then padding.
    auto entry = [&](const AccountRec& a) {
        Put64(b, a.modified);
        Put64(b, a.lastLogin);
        b.resize(b.size() + 8, 0);
        // Normally the third flag bit is held back: eve's 4 is sent as 0 and frank's 5 as 1.
        Put32(b, fault == "allflags" ? a.flags : a.flags & 3);
        b.resize(b.size() + 4, 0);
        b.push_back(a.classIndex);
        b.insert(b.end(), a.rgb, a.rgb + 3);
        b.push_back(uint8_t(a.login.size()));
        b.push_back(uint8_t(a.name.size()));
        b.resize(b.size() + 2, 0);
        PutText(b, a.login);
        PutText(b, a.name);
        Pad4(b);
    };
    // Offset of the last entry written, for the "short" fault. Entries start at 4, so 0 means that
    // there is none.
    size_t last = 0;
    for (const AccountRec& a : M().accounts) {
        last = b.size();
        entry(a);
    }
    // Extra accounts repeat the kept ones in turn under new logins. The record is copied, so the
    // kept account does not change, and the test for an empty list avoids a division by zero.
    for (long i = 0; i < extra && !M().accounts.empty(); ++i) {
        AccountRec a = M().accounts[size_t(i) % M().accounts.size()];
        a.login = "user" + std::to_string(i);
        last = b.size();
        entry(a);
    }
    // Entries short for their texts: the last one claims more name than the reply holds.
    if (fault == "short" && last) b[last + 37] = 200;
    Answer(c, 513, m.id, b);
}

// Walks the list as DecodeClassList does, with a 40-byte head and at most ten logins in the log.
// The "short" fault makes the last entry larger than the data, so it is logged as " past".
std::string DecodeAccountList(Client&, const Message& m, bool) {
    const Bytes& d = m.data;
    if (d.size() <= 4) return "count=0 bytes=" + std::to_string(d.size());
    const uint32_t count = peerproto::Get32(d.data());
    size_t at = 4, n = 0;
    std::string logins;
    while (n < count && at + 40 <= d.size()) {
        const size_t size = (40 + size_t(d[at + 36]) + d[at + 37] + 3) & ~size_t(3);
        if (at + size > d.size()) break;
        if (n < 10)
            logins += (logins.empty() ? "" : ",") +
                      Quote(std::string(d.begin() + long(at + 40), d.begin() + long(at + 40 + d[at + 36])));
        at += size;
        ++n;
    }
    return "count=" + std::to_string(count) + " entries=" + std::to_string(n) + (n < count ? " past" : "") +
           " logins=" + (logins.empty() ? "-" : logins);
}

std::string DecodeAccountDeleted(Client&, const Message& m, bool) {
    return "login=" + Quote(std::string(m.data.begin(), m.data.end()));
}

std::string DecodeOwnPassword(Client& c, const Message& m, bool fromClient) {
    if (m.data.size() != 32) {
        if (fromClient) Bad(c, "Change Own Password of " + std::to_string(m.data.size()) + " bytes, not 32");
        return "short=" + std::to_string(m.data.size());
    }
    // All zeros mean "leave the password" in an account save; here, where the password is the
    // whole request, they are reported.
    if (fromClient && DigestName(m.data.data()) == "keep") Bad(c, "Change Own Password to no key");
    return "digest=" + DigestName(m.data.data());
}

// Only confirms with an empty 551: no account is changed, and the size is not tested here.
void HandleOwnPassword(Client& c, const Message& m) { Answer(c, 551, m.id, {}); }

// ---- folder access ----

constexpr uint32_t kIcons[] = {40, 43, 44, 52, 53};

// The owner's rights are always shown, those of a class only if a bit is set. Uploads gives
// "rights.owner=0,3,4,5,7 rights.class1=0,23". The bound of 32 keeps the owner's row from being
// shown as a class.
std::string RightsText(const uint8_t (*rights)[4], unsigned classes) {
    std::string s = "rights.owner=" + Bits(rights[32], 32);
    for (unsigned i = 0; i < classes && i < 32; ++i)
        if (peerproto::Get32(rights[i])) s += " rights.class" + std::to_string(i) + "=" + Bits(rights[i], 32);
    return s;
}

// Decodes 1100 and 1105: flags at 4, icon at 8, rights from 12 to 147, five text lengths at 173,
// texts from 184, then padding. Name, owner and description come first; the fifth text is the name
// the folder was opened with.
std::string DecodeFolderRecord(Client& c, const Message& m, bool fromClient) {
    const Bytes& d = m.data;
    if (d.size() < 184) {
        if (fromClient) Bad(c, "folder access record of " + std::to_string(d.size()) + " bytes, under 184");
        return "short=" + std::to_string(d.size());
    }
    const size_t texts = size_t(d[173]) + d[174] + d[175] + d[176] + d[177];
    if (d.size() < 184 + texts) return "overrun";
    std::string t[5];
    size_t at = 184;
    for (int i = 0; i < 5; ++i) {
        t[i].assign(d.begin() + long(at), d.begin() + long(at + d[173 + i]));
        at += d[173 + i];
    }
    const uint32_t flags = peerproto::Get32(&d[4]), icon = peerproto::Get32(&d[8]);
    if (fromClient) {
        const std::string name = m.type == 1100 ? "Create Folder Access" : "Set Folder Access";
        // Unlike account records, folder records are padded to a multiple of 4: with 13 bytes of
        // text, 197 becomes 200.
        const size_t padded = (184 + texts + 3) & ~size_t(3);
        if (d.size() != padded)
            Bad(c,
                name + " of " + std::to_string(d.size()) + " bytes, its lengths padded give " + std::to_string(padded));
        // Covers the gaps in the head, the length of the fourth text, which a client must leave
        // empty, and the padding after the texts.
        if (!AllZero(d, 0, 4) || !AllZero(d, 148, 173) || d[176] || !AllZero(d, 178, 184) ||
            !AllZero(d, 184 + texts, d.size()))
            Bad(c, name + ": a byte that must be 0 is not");
        if (flags & ~3u) Bad(c, name + ": flags " + std::to_string(flags));
        if (std::find(std::begin(kIcons), std::end(kIcons), icon) == std::end(kIcons))
            Bad(c, name + ": icon " + std::to_string(icon));
        if (d[173] > 63 || d[174] > 127) Bad(c, name + ": a name over 63 or an owner over 127 bytes");
        if (m.type == 1100 && d[177]) Bad(c, "Create Folder Access with the name it was opened with");
        if (m.type == 1105 && !d[177]) Bad(c, "Set Folder Access without the name it was opened with");
    }
    uint8_t rights[34][4];
    std::memcpy(rights, &d[12], sizeof rights);
    return "flags=" + std::to_string(flags) + " icon=" + std::to_string(icon) + " name=" + Quote(t[0]) +
           " owner=" + Quote(t[1]) + " description=" + Quote(t[2]) + " previous=" + Quote(t[4]) + " " +
           RightsText(rights, 32);
}

// Stores a folder for 1100 and 1105 and sends a reply only when 1105 names an unknown folder.
void HandleSaveFolder(Client& c, const Message& m) {
    const Bytes& d = m.data;
    // The lengths are read only if the full head is there. Extra bytes after the texts are
    // accepted, since the record is padded.
    const size_t texts = d.size() >= 184 ? size_t(d[173]) + d[174] + d[175] + d[176] + d[177] : 0;
    if (d.size() < 184 || d.size() < 184 + texts) return;
    std::string t[5];
    size_t at = 184;
    for (int i = 0; i < 5; ++i) {
        t[i].assign(d.begin() + long(at), d.begin() + long(at + d[173 + i]));
        at += d[173 + i];
    }
    // The old name finds the folder, so a save can rename it, as with accounts.
    FolderRec* f = m.type == 1105 ? M().Folder(t[4]) : nullptr;
    if (m.type == 1105 && !f) return SendError(c, m.id, kNoSuchItem, m.type, false);
    if (!f) {
        M().folders.push_back(FolderRec{});
        f = &M().folders.back();
    }
    // The protecting bit 1 is taken from the client too, so a save can set it or clear it.
    f->flags = peerproto::Get32(&d[4]) & 3;
    f->icon = peerproto::Get32(&d[8]);
    std::memcpy(f->rights, &d[12], sizeof f->rights);
    f->name = t[0];
    f->owner = t[1];
    f->description = t[2];
}

std::string DecodeName(Client& c, const Message& m, bool fromClient) {
    if (fromClient && m.data.empty()) Bad(c, "type " + std::to_string(m.type) + " without a name");
    return "name=" + Quote(std::string(m.data.begin(), m.data.end()));
}

void HandleDeleteFolder(Client&, const Message& m) {
    const std::string name(m.data.begin(), m.data.end());
    auto& list = M().folders;
    const auto it = std::find_if(list.begin(), list.end(), [&](const FolderRec& f) { return f.name == name; });
    // A folder with flag 1, such as Default, stays, and neither this nor an unknown name gets a
    // reply; a test sees it by the missing 1102.
    if (it == list.end() || (it->flags & 1)) return;
    list.erase(it);
    ToAdmins(1102, name);
}

// Builds 1104 with the offsets that DecodeFolderRecord expects from the client, but without
// padding after the texts.
void HandleGetFolder(Client& c, const Message& m) {
    const FolderRec* f = M().Folder(std::string(m.data.begin(), m.data.end()));
    if (!f) return SendError(c, m.id, kNoSuchItem, m.type, false);
    Bytes b(4, 0);
    Put32(b, f->flags);
    Put32(b, f->icon);
    for (const auto& word : f->rights) b.insert(b.end(), word, word + 4);
    b.resize(b.size() + 25, 0);
    // The fourth and fifth texts are filled in the reply, so a client that sends them back
    // unchanged is found out: the fourth must be empty in a save, and the fifth must be the name
    // the folder was opened with.
    const std::string fourth = "kept", previous = "before";
    for (const std::string* t : {&f->name, &f->owner, &f->description, &fourth, &previous})
        b.push_back(uint8_t(t->size()));
    b.resize(b.size() + 6, 0);
    for (const std::string* t : {&f->name, &f->owner, &f->description, &fourth, &previous}) PutText(b, *t);
    const std::string fault = Setting("folderinfo");
    // One byte under the fixed head of 184. "past" drops the last byte of the fifth text, which
    // its length still counts.
    if (fault == "183") b.resize(183);
    if (fault == "past") b.pop_back();
    Answer(c, 1104, m.id, b);
}

// Each 1107 entry has a 20-byte head, with flags at 0 and the lengths of name, owner and
// description at 17 to 19, then the texts and padding.
void HandleGetFolderList(Client& c, const Message& m) {
    const std::string fault = Setting("folderlist");
    Bytes b;
    Put32(b, fault == "count65536" ? 65536 : uint32_t(M().folders.size()));
    for (const FolderRec& f : M().folders) {
        Put32(b, f.flags);
        b.resize(b.size() + 13, 0);
        b.push_back(uint8_t(f.name.size()));
        b.push_back(uint8_t(f.owner.size()));
        b.push_back(uint8_t(f.description.size()));
        PutText(b, f.name);
        PutText(b, f.owner);
        PutText(b, f.description);
        Pad4(b);
    }
    // Six bytes are more than the padding can be, so the last entry loses part of its content as
    // well.
    if (fault == "past" && b.size() > 4) b.resize(b.size() - 6);
    Answer(c, 1107, m.id, b);
}

// The name is cut at the end of the data, so a reply shorter than its lengths can still be logged,
// marked " past".
std::string DecodeFolderInfo(Client&, const Message& m, bool) {
    const Bytes& d = m.data;
    if (d.size() < 184) return "short=" + std::to_string(d.size());
    return "flags=" + std::to_string(peerproto::Get32(&d[4])) + " icon=" + std::to_string(peerproto::Get32(&d[8])) +
           " name=" + Quote(std::string(d.begin() + 184, d.begin() + long(std::min<size_t>(d.size(), 184 + d[173])))) +
           (d.size() < 184 + size_t(d[173]) + d[174] + d[175] + d[176] + d[177] ? " past" : "");
}

// Reads the entries with the same two bounds tests as the other lists, but logs every name it
// reaches.
std::string DecodeFolderList(Client&, const Message& m, bool) {
    const Bytes& d = m.data;
    if (d.size() <= 4) return "count=0 bytes=" + std::to_string(d.size());
    const uint32_t count = peerproto::Get32(d.data());
    size_t at = 4, n = 0;
    std::string names;
    while (n < count && at + 20 <= d.size()) {
        const size_t size = (20 + size_t(d[at + 17]) + d[at + 18] + d[at + 19] + 3) & ~size_t(3);
        if (at + size > d.size()) break;
        names += (names.empty() ? "" : ",") +
                 Quote(std::string(d.begin() + long(at + 20), d.begin() + long(at + 20 + d[at + 17])));
        at += size;
        ++n;
    }
    return "count=" + std::to_string(count) + " entries=" + std::to_string(n) + (n < count ? " past" : "") +
           " names=" + (names.empty() ? "-" : names);
}

// ---- commands ----

void EventCommand(const std::vector<std::string>& args, uint32_t type) {
    // Sends an event by hand without touching the model: a folder or account named here still
    // exists for later requests. The next line reads args[1], so CommandFailed must not return.
    if (args.size() < 2) CommandFailed("missing arguments");
    const Bytes data(args[1].begin(), args[1].end());
    for (Client* c : Targets(args[0])) Send(*c, type, 0, data);
}
void AccountDeletedCommand(const std::vector<std::string>& args) { EventCommand(args, 515); }
void FolderDeletedCommand(const std::vector<std::string>& args) { EventCommand(args, 1102); }

}   // namespace

// Requests have a handler; replies and events have none, as the server only sends them. The fourth
// field is true for the replies here and false for requests and events.
TS_REGISTER(ts::Transaction{502, "Get Account Class", ts::kServer, false, &DecodeGetClass, &HandleGetClass});
TS_REGISTER(ts::Transaction{503, "Account Class Info", 0, true, &DecodeClassRecord, nullptr});
TS_REGISTER(ts::Transaction{504, "Set Account Class", ts::kServer, false, &DecodeClassRecord, &HandleSetClass});
TS_REGISTER(ts::Transaction{505, "Get Account Class List", ts::kServer, false, &DecodeNoData, &HandleGetClassList});
TS_REGISTER(ts::Transaction{506, "Account Class List", 0, true, &DecodeClassList, nullptr});
// 507 and 511 share decoder and handler, as do 1100 and 1105; the functions tell them apart by
// m.type.
TS_REGISTER(ts::Transaction{507, "Create Account", ts::kServer, false, &DecodeAccountRecord, &HandleSaveAccount});
TS_REGISTER(ts::Transaction{508, "Delete Account", ts::kServer, false, &DecodeLogin, &HandleDeleteAccount});
TS_REGISTER(ts::Transaction{509, "Get Account", ts::kServer, false, &DecodeLogin, &HandleGetAccount});
TS_REGISTER(ts::Transaction{510, "Account Info", 0, true, &DecodeAccountRecord, nullptr});
TS_REGISTER(ts::Transaction{511, "Set Account", ts::kServer, false, &DecodeAccountRecord, &HandleSaveAccount});
TS_REGISTER(ts::Transaction{512, "Get Account List", ts::kServer, false, &DecodeNoData, &HandleGetAccountList});
TS_REGISTER(ts::Transaction{513, "Account List", 0, true, &DecodeAccountList, nullptr});
TS_REGISTER(ts::Transaction{515, "Account Deleted", 0, false, &DecodeAccountDeleted, nullptr});
TS_REGISTER(ts::Transaction{550, "Change Own Password", ts::kServer, false, &DecodeOwnPassword, &HandleOwnPassword});
// The reply is empty, so there is nothing to decode.
TS_REGISTER(ts::Transaction{551, "Change Own Password Done", 0, true, nullptr, nullptr});
TS_REGISTER(ts::Transaction{1100, "Create Folder Access", ts::kServer, false, &DecodeFolderRecord, &HandleSaveFolder});
TS_REGISTER(ts::Transaction{1101, "Delete Folder Access", ts::kServer, false, &DecodeName, &HandleDeleteFolder});
TS_REGISTER(ts::Transaction{1102, "Folder Access Deleted", 0, false, &DecodeName, nullptr});
TS_REGISTER(ts::Transaction{1103, "Get Folder Access", ts::kServer, false, &DecodeName, &HandleGetFolder});
TS_REGISTER(ts::Transaction{1104, "Folder Access Info", 0, true, &DecodeFolderInfo, nullptr});
TS_REGISTER(ts::Transaction{1105, "Set Folder Access", ts::kServer, false, &DecodeFolderRecord, &HandleSaveFolder});
TS_REGISTER(ts::Transaction{1106, "Get Folder Access List", ts::kServer, false, &DecodeNoData, &HandleGetFolderList});
TS_REGISTER(ts::Transaction{1107, "Folder Access List", 0, true, &DecodeFolderList, nullptr});

TS_REGISTER(ts::Command{"accountdeleted", "<c|all> LOGIN", &AccountDeletedCommand});
TS_REGISTER(ts::Command{"folderdeleted", "<c|all> NAME", &FolderDeletedCommand});

TS_REGISTER(ts::SettingDoc{"classes", "4",
                           "how many account classes there are (Admin, Guest, Staff, Users, Class 4...)"});
TS_REGISTER(ts::SettingDoc{"classlist", "", "506 faults: bare (4 bytes), longname (70 bytes), count256, past"});
TS_REGISTER(ts::SettingDoc{"classinfo", "", "503 faults: short (55 bytes), past (texts past the end)"});
TS_REGISTER(ts::SettingDoc{"accountlist", "",
                           "513 faults: count65536, short (the last entry short for its texts), allflags (flags "
                           "0 to 7, the deleted bit among them; else 0 to 3)"});
TS_REGISTER(ts::SettingDoc{"accounts.extra", "0", "more generated accounts in 513 (user0, user1, ...)"});
TS_REGISTER(ts::SettingDoc{"accountinfo", "", "510 faults: short (127 bytes), past"});
TS_REGISTER(ts::SettingDoc{"folderlist", "", "1107 faults: count65536, past"});
TS_REGISTER(ts::SettingDoc{"folderinfo", "", "1104 faults: 183 (bytes), past"});
TS_REGISTER(ts::SettingDoc{"accounts.delay", "0", "ms before each administration reply"});
TS_REGISTER(ts::SettingDoc{"accounts.random", "", "one password checked whole, named random (a random password may hold commas)"});
TS_REGISTER(ts::SettingDoc{"accounts.passwords", "",
                           "comma-separated passwords whose keys digests are named by (password#N)"});
