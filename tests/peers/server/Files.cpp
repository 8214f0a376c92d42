// The server's file area: a real folder tree under the folder of the setting files.root (a test's
// temporary folder; "--set files.root=DIR" or "set files.root DIR"), read afresh for every request.
// "Get File List" (400) is answered by "File List" (401) with the folder's entries in name order:
// size, modification time, kind (file, folder, link to a file or folder, broken link), the
// number of items of a folder, the type number and name. Settings give items what a folder
// cannot (labels, unknown sizes and counts, type numbers) and choose the reply's faults. "Create
// Folder" (402) makes the folder and "Move To Trash" (405) removes its items, each answered with
// code 0. A path is checked item by item: no ".", "..", "/" or NUL, so nothing outside the root is
// ever read or changed.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "peers/server/ServerRole.h"

namespace {

using namespace ts;
using peerproto::Get16;
using peerproto::Get32;
using peerproto::Put16;
using peerproto::Put32;

// The refusal code of nearly all handlers here: a path that cannot be read, an unset root and a
// failed system call look alike to the client. Only Create Folder on a name already taken answers
// with another code, 0x1000d.
constexpr uint32_t kNoSuchItem = 0x1000c;
// The 2208988800 seconds from 1900 to 1970, in milliseconds. The ULL keeps the product in 64 bits.
// A Unix time of 1 s becomes 1 * 1000 + 2208988800000 = 2208988801000.
constexpr uint64_t kUnixTo1900Ms = 2208988800ULL * 1000;

// The high word goes first: 0x0000000100000002 is written as Put32 of 1, then Put32 of 2. The
// caller provides 8 writable bytes.
void Put64(uint8_t* p, uint64_t v) {
    Put32(p, uint32_t(v >> 32));
    Put32(p + 4, uint32_t(v));
}

// "a:3,b:5" → {a: "3", b: "5"}; "a,b" → {a: "", b: ""}.
std::map<std::string, std::string> NameList(const std::string& key) {
    // A name given twice keeps its last value, and an unset setting gives an empty map, so lookups
    // simply find nothing.
    std::map<std::string, std::string> out;
    std::stringstream in(Setting(key));
    std::string part;
    while (std::getline(in, part, ',')) {
        if (part.empty()) continue;
        // The last colon splits, so a name may hold colons itself: "a:b:3" gives name "a:b" and
        // value "3". A comma cannot be part of a name.
        const size_t colon = part.rfind(':');
        if (colon == std::string::npos) out[part] = "";
        else out[part.substr(0, colon)] = part.substr(colon + 1);
    }
    return out;
}

// A server path: u16 count, then {u16 0, u8 length, the name} per folder. False for a path that
// breaks its layout or names something no folder of ours holds.
bool ReadPath(const Bytes& d, size_t at, size_t end, std::vector<std::string>* names, std::string* why) {
    // No bytes at all is a valid path, the root, and leaves names empty. The lengths are unsigned
    // differences, so callers must pass at <= end, and end within d.
    if (end - at == 0) return true;
    if (end - at < 2) return *why = "a path of 1 byte", false;
    const uint32_t count = Get16(&d[at]);
    at += 2;
    for (uint32_t i = 0; i < count; ++i) {
        // Each item needs its 3 fixed bytes before any of them is read. A path of the one item
        // "ab" takes 2 + 3 + 2 = 7 bytes: at goes from 2 to 5 past the fixed part, then to 7,
        // which must equal end.
        if (end - at < 3) return *why = "a path's item " + std::to_string(i) + " past its end", false;
        const uint32_t length = d[at + 2];
        if (Get16(&d[at])) return *why = "a path's item with a non-zero first word", false;
        at += 3;
        // An empty name is refused because FolderOf would turn it into a doubled slash, which
        // names the parent folder itself.
        if (length == 0 || end - at < length) return *why = "a path's item of length " + std::to_string(length), false;
        std::string name(d.begin() + long(at), d.begin() + long(at + length));
        // The name becomes one step of a file system path, so it must not climb or add steps. A
        // NUL is refused because c_str() users such as opendir would stop there and act on a
        // shorter name.
        if (name == "." || name == ".." || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
            return *why = "a path's item " + Quote(name), false;
        // Items are added as they are read, so after a false return names may hold the ones before
        // the bad item; callers that act on the tree must not use them.
        names->push_back(name);
        at += length;
    }
    // The count alone decides where the items stop, so leftover bytes mean that count and length
    // disagree.
    if (at != end) return *why = "a path with " + std::to_string(end - at) + " bytes after its items", false;
    return true;
}

// For the decoders' text only; file system paths come from FolderOf. The root gives "", and {"a",
// "b"} gives "a/b".
std::string Join(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : "/") + n;
    return s;
}

// Builds the real path without checking anything, so names must have passed ReadPath. Callers also
// test files.root first: with an empty root, {"a"} would become "/a", a path from the top of the
// machine's file system. Empty names give the root folder itself.
std::string FolderOf(const std::vector<std::string>& names) {
    std::string dir = Setting("files.root");
    for (const std::string& n : names) dir += "/" + n;
    return dir;
}

// One item as it goes into a 401 record, filled by ListFolder and laid out by PutRecord. The low
// bits of kind are 0x01 file, 0x02 folder, 0x04 link to a file, 0x44 link to a folder, 0x24 broken
// link; its top four bits carry the label. time is in milliseconds since 1900. A size of all ones
// and a count of 65535 mean unknown.
struct Entry {
    std::string name, typeName;
    uint64_t size = 0, time = 0;
    uint32_t kind = 1;
    uint16_t count = 0;
    uint8_t typeNumber = 0;
};

// Counts direct entries, hidden ones included, without going deeper. A folder that cannot be
// opened counts as 0.
uint16_t CountItems(const std::string& dir) {
    uint32_t n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) ++n;
        closedir(d);
    }
    // Capped one below 65535, which files.unknowncount uses for "unknown", so a huge folder is not
    // mistaken for one without a count.
    return uint16_t(std::min<uint32_t>(n, 65534));
}

// Gives the type text from kind first, and only for plain files from the name.
std::string TypeNameOf(const std::string& name, uint32_t kind) {
    // 0x42 covers both a folder (0x02) and a link to one (0x44), so this test must come before the
    // one for 0x04, which 0x44 also matches. A broken link, 0x24, falls through to "Alias".
    if (kind & 0x42) return "Folder";
    if (kind & 0x04) return "Alias";
    const size_t dot = name.rfind('.');
    // A leading dot or a trailing one makes no extension: ".profile" and "notes." are both "File",
    // while "a.tar.gz" is "GZ File".
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return "File";
    std::string ext = name.substr(dot + 1);
    // The cast matters for bytes above 127: toupper is undefined for negative values other than
    // EOF.
    for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext + " File";
}

// The folder's entries in name order; false when it is not a folder under the root.
bool ListFolder(const std::vector<std::string>& names, std::vector<Entry>* out) {
    // False makes the handler answer with an error, whereas an empty folder returns true and gives
    // a list with count 0.
    if (Setting("files.root").empty()) return false;
    const std::string dir = FolderOf(names);
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    // The settings are read once per listing and matched by bare name, so an entry applies to
    // items of that name in whichever folder is listed.
    const auto labels = NameList("files.labels");
    const auto unknownSize = NameList("files.unknownsize");
    const auto unknownCount = NameList("files.unknowncount");
    const auto types = NameList("files.types");
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        Entry item;
        item.name = e->d_name;
        const std::string full = dir + "/" + item.name;
        // own describes the entry itself, target what a link leads to; both are needed to tell a
        // link from its goal and to notice a broken one.
        struct stat own {}, target {};
        // An item can vanish between readdir and lstat; it is then left out instead of failing the
        // whole list.
        if (lstat(full.c_str(), &own) != 0) continue;
        const bool link = S_ISLNK(own.st_mode);
        // stat follows links, so it fails for a link whose goal is missing. That failure is what
        // marks the link as broken.
        const bool reaches = stat(full.c_str(), &target) == 0;
        // A working link shows its target's time and size; a broken one falls back to its own
        // time, and its size is sent as 0 below.
        const struct stat& s = link && reaches ? target : own;
        if (link) item.kind = !reaches ? 0x24 : S_ISDIR(target.st_mode) ? 0x44 : 0x04;
        else item.kind = S_ISDIR(own.st_mode) ? 0x02 : 0x01;
        item.time = uint64_t(s.st_mtime) * 1000 + kUnixTo1900Ms;
        // Only one of the two is filled in: folders and links to them keep size 0, the others keep
        // count 0.
        if (item.kind & 0x42) item.count = CountItems(full);
        else item.size = link && !reaches ? 0 : uint64_t(s.st_size);
        // The label sits in the top four bits: label 3 on a plain file gives 3 << 28 | 0x01 =
        // 0x30000001. The mask keeps larger numbers from losing bits unevenly: 17 becomes 1.
        if (auto l = labels.find(item.name); l != labels.end()) item.kind |= uint32_t(std::stoul(l->second) & 15) << 28;
        // These overrides come after the real values are set, or the real values would replace
        // them.
        if (unknownSize.count(item.name)) item.size = ~uint64_t(0);
        if (unknownCount.count(item.name)) item.count = 65535;
        // A type number stands in place of the type text, so typeName stays empty. TypeNameOf
        // tests only low bits of kind, so the label added above does not disturb it.
        if (auto t = types.find(item.name); t != types.end()) item.typeNumber = uint8_t(std::stoul(t->second));
        else item.typeName = TypeNameOf(item.name, item.kind);
        out->push_back(item);
    }
    closedir(d);
    // readdir promises no order, so sorting keeps replies repeatable. The comparison is by byte,
    // which puts "B" before "a".
    std::sort(out->begin(), out->end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return true;
}

// One record: 56 bytes, the name and type name (no third text), padded to 4 unless unpadded.
void PutRecord(Bytes& out, const Entry& e, bool unpadded) {
    // Records are appended to whatever out already holds. Name "a.txt" with type "TXT File" has 5
    // + 8 text bytes: 56 + 13 = 69, padded to 72.
    const size_t at = out.size();
    const size_t texts = e.name.size() + e.typeName.size();
    const size_t padded = (56 + texts + 3) & ~size_t(3);
    // The resize fills with zeros, so fields not written below, the third text's length at 55 and
    // the padding are 0.
    out.resize(at + (unpadded ? 56 + texts : padded));
    // Taken only after the resize, which may move the buffer and leave an earlier pointer
    // dangling.
    uint8_t* r = &out[at];
    Put64(r, e.size);
    Put64(r + 8, e.time);
    Put32(r + 32, e.kind);
    Put16(r + 46, e.count);
    r[52] = e.typeNumber;
    r[53] = uint8_t(e.name.size());
    r[54] = uint8_t(e.typeName.size());
    std::memcpy(r + 56, e.name.data(), e.name.size());
    std::memcpy(r + 56 + e.name.size(), e.typeName.data(), e.typeName.size());
}

// 401 as the fault setting asks: count65536, short (the last record a byte short), tiny (2
// bytes), unpadded (the last record ends at the end without its padding).
Bytes BuildFileList(const std::vector<Entry>& entries) {
    // An unset or unknown fault gives a well-formed list.
    const std::string fault = Setting("files.fault");
    // Too small even for the 4-byte count, so a reader must check the size before the count.
    if (fault == "tiny") return Bytes{0, 0};
    Bytes out(4);
    // Only the count is false here; the records that follow are the real ones.
    Put32(out.data(), fault == "count65536" ? 65536 : uint32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
        PutRecord(out, entries[i], i + 1 == entries.size() && (fault == "unpadded" || fault == "short"));
    // The last record was written without padding, so the byte removed belongs to its texts, not
    // to harmless filler. An empty folder has no record to cut, and its count stays whole.
    if (fault == "short" && out.size() > 4) out.pop_back();
    return out;
}

// Turns the request into log text and, when it came from the client, reports its faults through
// Bad. The handler parses the path again for itself.
std::string DecodeGetFileList(Client& c, const Message& m, bool fromClient) {
    std::vector<std::string> names;
    std::string why;
    if (!ReadPath(m.data, 0, m.data.size(), &names, &why)) {
        if (fromClient) Bad(c, "Get File List: " + why);
        return "path=?";
    }
    // ReadPath accepts the root as no bytes or as a bare zero count. A client is expected to send
    // no bytes, so the second form is readable but still reported.
    if (fromClient && m.data.size() == 2) Bad(c, "Get File List: the root sent as 00 00");
    return "path=" + Quote(Join(names));
}

// Parses the path, lists the folder and sends the 401 under the request's id, so that the client
// can match the two.
void HandleGetFileList(Client& c, const Message& m) {
    std::vector<std::string> names;
    std::string why;
    std::vector<Entry> entries;
    // The order matters: ListFolder runs only on names that ReadPath has accepted.
    if (!ReadPath(m.data, 0, m.data.size(), &names, &why) || !ListFolder(names, &entries))
        return SendError(c, m.id, kNoSuchItem, m.type, false);
    const Bytes reply = BuildFileList(entries);
    // The list is built before the wait, so a delayed reply shows the folder as it was when the
    // request arrived. The lambda holds its own copies, since the locals are gone when it runs.
    const long delay = Number("files.delay", 0);
    const uint32_t id = m.id;
    if (delay <= 0) Send(c, 401, id, reply);
    else After(c, delay, [id, reply](Client& client) { Send(client, 401, id, reply); });
}

// Shows the announced count next to the names actually found, so a false count such as 65536
// stands out. The walk goes by the data's size and not by that count.
std::string DecodeFileList(Client&, const Message& m, bool) {
    const Bytes& d = m.data;
    if (d.size() < 4) return "count=0 (" + std::to_string(d.size()) + " bytes)";
    std::string s = "count=" + std::to_string(Get32(&d[0]));
    size_t at = 4;
    // At most 64 names are shown, which keeps the text of a large folder short.
    for (int shown = 0; at + 56 <= d.size() && shown < 64; ++shown) {
        const size_t n = d[at + 53], t = d[at + 54], x = d[at + 55];
        // A record cut inside its name ends the walk. One cut later, in its type text or padding,
        // still shows its name, and the next loop test stops.
        if (at + 56 + n > d.size()) break;
        s += " " + Quote(&d[at + 56], n);
        // Steps over the three texts and the padding, as PutRecord lays them out: 56 + 5 + 8 + 0 =
        // 69 moves on by 72.
        at += (56 + n + t + x + 3) & ~size_t(3);
    }
    return s;
}

// An item set: a folder's path (00 00 for the root), then the names of items in it.
bool ReadItemSet(const Bytes& d, std::vector<std::string>* folder, std::vector<std::string>* names, std::string* why) {
    // The folder's path cannot be left out here, even for the root: without its count there would
    // be no telling where the item names begin.
    if (d.size() < 2) return *why = "an item set of " + std::to_string(d.size()) + " bytes", false;
    // With a zero count the folder is the root, its path is just these 2 bytes, and folder stays
    // empty.
    size_t at = 2;
    if (Get16(&d[0])) {
        // The path's end: walk its items.
        for (uint32_t i = 0, n = Get16(&d[0]); i < n; ++i) {
            // at never exceeds d.size() here, thanks to the check after each step, so the unsigned
            // difference cannot wrap round.
            if (d.size() - at < 3) return *why = "an item set's path past its end", false;
            at += 3 + size_t(d[at + 2]);
            if (at > d.size()) return *why = "an item set's path past its end", false;
        }
        // The walk only finds the end; ReadPath then checks the names in that stretch by the usual
        // rules.
        if (!ReadPath(d, 0, at, folder, why)) return false;
    }
    if (!ReadPath(d, at, d.size(), names, why)) return false;
    // ReadPath takes missing bytes or a zero count as a valid empty path, so a set that names
    // nothing has to be refused here.
    if (names->empty()) return *why = "an item set without items", false;
    return true;
}

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// 402: 19 zero bytes, the access name's length, the parent path's length, the name's and the
// owner's lengths, then the name, the access name, the owner (lower-cased) and the parent's path.
struct CreateFolder {
    // access and owner are decoded and checked, but the folder is made from name and parent alone.
    std::string name, access, owner;
    std::vector<std::string> parent;
};
// Returns false only when the lengths or the parent's path do not hold together. Other faults are
// reported and the message is still used. HandleCreateFolder passes false for fromClient, so it
// parses without reporting a second time.
bool ReadCreateFolder(Client& c, const Message& m, bool fromClient, CreateFolder* out) {
    const Bytes& d = m.data;
    if (d.size() < 24) {
        if (fromClient) Bad(c, "Create Folder of " + std::to_string(d.size()) + " bytes, under 24");
        return false;
    }
    const size_t a = d[19], p = Get16(&d[20]), n = d[22], o = d[23];
    // This must hold before the texts are cut out, as it keeps every range below inside d. Name
    // "new", owner "me", no access name and a parent of one item "ab" give 24 + 3 + 0 + 2 + 7 = 36
    // bytes.
    if (d.size() != 24 + n + a + o + p) {
        if (fromClient) Bad(c, "Create Folder of " + std::to_string(d.size()) + " bytes where its lengths give " +
                               std::to_string(24 + n + a + o + p));
        return false;
    }
    for (size_t i = 0; i < 19; ++i)
        if (d[i] && fromClient) Bad(c, "Create Folder: byte " + std::to_string(i) + " is not 0");
    out->name.assign(d.begin() + 24, d.begin() + long(24 + n));
    out->access.assign(d.begin() + long(24 + n), d.begin() + long(24 + n + a));
    out->owner.assign(d.begin() + long(24 + n + a), d.begin() + long(24 + n + a + o));
    std::string why;
    // The parent's path is last, so it runs to the end of the data, exactly p bytes. With p = 0
    // the parent is the root.
    if (!ReadPath(d, 24 + n + a + o, d.size(), &out->parent, &why)) {
        if (fromClient) Bad(c, "Create Folder: " + why);
        return false;
    }
    if (fromClient) {
        if (n == 0) Bad(c, "Create Folder without a name");
        if (a > 128 || o > 128) Bad(c, "Create Folder: an access or owner name past 128 bytes");
        if (Lower(out->owner) != out->owner) Bad(c, "Create Folder: the owner is not lower-cased");
        // As in Get File List, the root should come as no bytes; the bare zero count is accepted
        // but reported.
        if (p == 2) Bad(c, "Create Folder: the root sent as 00 00");
    }
    return true;
}

std::string DecodeCreateFolder(Client& c, const Message& m, bool fromClient) {
    CreateFolder f;
    if (!ReadCreateFolder(c, m, fromClient, &f)) return "?";
    return "name=" + Quote(f.name) + " access=" + Quote(f.access) + " owner=" + Quote(f.owner) + " parent=" +
           Quote(Join(f.parent));
}

// The same rule that ReadPath applies to path items, needed separately because the new folder's
// name arrives as a plain text outside any path.
bool NameOk(const std::string& n) {
    return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos && n.find('\0') == std::string::npos;
}

void HandleCreateFolder(Client& c, const Message& m) {
    CreateFolder f;
    if (Setting("files.root").empty() || !ReadCreateFolder(c, m, false, &f) || !NameOk(f.name))
        return SendError(c, m.id, kNoSuchItem, m.type, false);
    // mkdir makes one level only, so a missing parent fails and is answered with kNoSuchItem.
    // EEXIST also covers a file or link that already has the name.
    if (mkdir((FolderOf(f.parent) + "/" + f.name).c_str(), 0755) != 0)
        return SendError(c, m.id, errno == EEXIST ? 0x1000d : kNoSuchItem, m.type, false);
    // Success uses the error message too, with code 0.
    SendError(c, m.id, 0, m.type, false);
}

// The items are joined with "|" to keep them apart from the folder's path, which uses "/".
std::string DecodeItemSet(Client& c, const Message& m, bool fromClient) {
    std::vector<std::string> folder, names;
    std::string why;
    if (!ReadItemSet(m.data, &folder, &names, &why)) {
        if (fromClient) Bad(c, std::string(m.type == 405 ? "Move To Trash" : "an item set") + ": " + why);
        return "?";
    }
    std::string items;
    for (const std::string& n : names) items += (items.empty() ? "" : "|") + n;
    return "folder=" + Quote(Join(folder)) + " items=" + Quote(items);
}

// 405: the items go (a folder with everything in it; a link, not what it names).
void HandleDelete(Client& c, const Message& m) {
    std::vector<std::string> folder, names;
    std::string why;
    if (Setting("files.root").empty() || !ReadItemSet(m.data, &folder, &names, &why))
        return SendError(c, m.id, kNoSuchItem, m.type, false);
    // Items go one at a time and the first failure ends the request, so those before it stay
    // removed although the client gets an error.
    for (const std::string& n : names) {
        std::error_code e;
        // Both tests are needed: a missing item gives a count of 0 and no error, while a real
        // failure sets e and returns the largest value, which is not 0.
        if (!std::filesystem::remove_all(FolderOf(folder) + "/" + n, e) || e)
            return SendError(c, m.id, kNoSuchItem, m.type, false);
    }
    SendError(c, m.id, 0, m.type, false);
}

// 409: an item's full path → 410 from the item in the tree: rights masks A and B from the settings,
// size, times, kind and item count, its name and type name; no comment unless the setting gives one.
std::string DecodeGetInfo(Client& c, const Message& m, bool fromClient) {
    std::vector<std::string> names;
    std::string why;
    if (!ReadPath(m.data, 0, m.data.size(), &names, &why)) {
        if (fromClient) Bad(c, "Get File/Folder Info: " + why);
        return "path=?";
    }
    return "path=" + Quote(Join(names));
}

void HandleGetInfo(Client& c, const Message& m) {
    std::vector<std::string> names;
    std::string why;
    struct stat own {}, target {};
    // The root is refused, unlike in a file list: it has no item name, and names.back() below
    // needs at least one.
    if (Setting("files.root").empty() || !ReadPath(m.data, 0, m.data.size(), &names, &why) || names.empty())
        return SendError(c, m.id, kNoSuchItem, m.type, false);
    const std::string full = FolderOf(names);
    if (lstat(full.c_str(), &own) != 0) return SendError(c, m.id, kNoSuchItem, m.type, false);
    const bool link = S_ISLNK(own.st_mode), reaches = stat(full.c_str(), &target) == 0;
    // The same choices of target, kind and times as in ListFolder, so an item looks alike in its
    // list record and here; keep the two in step. The settings for labels, types and unknown
    // values are not applied here.
    const struct stat& s = link && reaches ? target : own;
    const uint32_t kind = link ? (!reaches ? 0x24 : S_ISDIR(target.st_mode) ? 0x44 : 0x04) : S_ISDIR(own.st_mode) ? 0x02 : 0x01;
    const std::string& name = names.back();
    const std::string type = TypeNameOf(name, kind), comment = Setting("files.comment");
    // Starts as 64 zero bytes, so the fields not written below are 0; the three texts follow in
    // the order of their lengths at 61 to 63.
    Bytes r(64);
    Put32(&r[0], uint32_t(Number("files.rights.a", 0x87)));
    Put32(&r[4], uint32_t(Number("files.rights.b", 0xFF)));
    Put64(&r[8], kind & 0x42 ? 0 : uint64_t(s.st_size));
    Put64(&r[16], uint64_t(s.st_mtime) * 1000 + kUnixTo1900Ms);
    // st_ctime is the time of the last change to the item's status, not of its creation.
    Put64(&r[24], uint64_t(s.st_ctime) * 1000 + kUnixTo1900Ms);
    Put32(&r[40], kind);
    Put16(&r[54], kind & 0x42 ? CountItems(full) : 0);
    r[61] = uint8_t(name.size());
    r[62] = uint8_t(type.size());
    r[63] = uint8_t(comment.size());
    r.insert(r.end(), name.begin(), name.end());
    r.insert(r.end(), type.begin(), type.end());
    r.insert(r.end(), comment.begin(), comment.end());
    // One byte under the fixed part, so the texts and the comment's length byte are gone.
    if (Setting("files.info") == "short") r.resize(63);
    Send(c, 410, m.id, r);
}

// 411: 24 zero bytes, the label, 12 zero bytes, the change mask, the path's length, the texts'
// lengths, the path, then the changed texts in the order name, type, comment.
std::string DecodeSetInfo(Client& c, const Message& m, bool fromClient) {
    const Bytes& d = m.data;
    if (d.size() < 52) {
        if (fromClient) Bad(c, "Set File/Folder Info of " + std::to_string(d.size()) + " bytes, under 52");
        return "?";
    }
    const uint32_t mask = Get32(&d[40]), label = Get32(&d[24]);
    const size_t p = Get16(&d[46]), n = d[49], t = d[50], x = d[51];
    // Checked before any text is used, since their offsets are sums of these lengths.
    if (d.size() != 52 + p + n + t + x) {
        if (fromClient) Bad(c, "Set File/Folder Info of " + std::to_string(d.size()) + " bytes where its lengths give " +
                               std::to_string(52 + p + n + t + x));
        return "?";
    }
    if (fromClient) {
        // The bytes left out of this list are those with a meaning: the label at 24, the mask at
        // 40, the path's length at 46 and the text lengths at 49 to 51.
        for (size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 28, 29, 30,
                         31, 32, 33, 34, 35, 36, 37, 38, 39, 44, 45, 48})
            if (d[i]) Bad(c, "Set File/Folder Info: byte " + std::to_string(i) + " is not 0");
        if (mask == 0) Bad(c, "Set File/Folder Info without a change");
        if (!(mask & 0x80) && label) Bad(c, "Set File/Folder Info: a label without its change bit");
        // The mask bits do not follow the order of the texts: bit 1 is the name, 2 the comment and
        // 4 the type, while the type comes before the comment in the data.
        if ((!(mask & 1) && n) || (!(mask & 4) && t) || (!(mask & 2) && x)) Bad(c, "Set File/Folder Info: an unchanged text sent");
    }
    std::vector<std::string> names;
    std::string why;
    // A bad path is reported, but decoding goes on, and the text then shows the items read before
    // the fault.
    if (!ReadPath(d, 52, 52 + p, &names, &why) && fromClient) Bad(c, "Set File/Folder Info: " + why);
    const auto text = [&](size_t at, size_t len) { return Quote(&d[at], len); };
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%02x", mask);
    // The label is the top four bits, the reverse of the shift in ListFolder: 0x30000000 prints as
    // 3.
    return "mask=" + std::string(hex) + " label=" + std::to_string(label >> 28) + " path=" + Quote(Join(names)) +
           " name=" + text(52 + p, n) + " type=" + text(52 + p + n, t) + " comment=" + text(52 + p + n + t, x);
}

// Answers code 0 whatever the message holds and leaves the tree as it is; what the client asked
// for shows only in DecodeSetInfo's text.
void HandleSetInfo(Client& c, const Message& m) { SendError(c, m.id, 0, m.type, false); }

TS_REGISTER(ts::Transaction{400, "Get File List", ts::kServer, false, &DecodeGetFileList, &HandleGetFileList});
TS_REGISTER(ts::Transaction{401, "File List", 0, false, &DecodeFileList, nullptr});
TS_REGISTER(ts::Transaction{402, "Create Folder", ts::kServer, false, &DecodeCreateFolder, &HandleCreateFolder});
TS_REGISTER(ts::Transaction{405, "Move To Trash", ts::kServer, false, &DecodeItemSet, &HandleDelete});
TS_REGISTER(ts::Transaction{409, "Get File/Folder Info", ts::kServer, false, &DecodeGetInfo, &HandleGetInfo});
TS_REGISTER(ts::Transaction{410, "File/Folder Info", 0, false, nullptr, nullptr});
TS_REGISTER(ts::Transaction{411, "Set File/Folder Info", ts::kServer, false, &DecodeSetInfo, &HandleSetInfo});
// The defaults given here repeat the fallbacks passed to Number in HandleGetInfo, so a change to
// one needs the other. With mask B set to 0x03, 0x87 & 0x03 leaves only the name and the comment.
TS_REGISTER(ts::SettingDoc{"files.rights.a", "0x87", "410: rights mask A (bit 0 name, 1 comment, 2 type, 7 label; the client gets A & B)"});
TS_REGISTER(ts::SettingDoc{"files.rights.b", "0xFF", "410: rights mask B"});
TS_REGISTER(ts::SettingDoc{"files.comment", "", "410: the comment of every item"});
TS_REGISTER(ts::SettingDoc{"files.info", "", "410 broken: short (63 bytes)"});
TS_REGISTER(ts::SettingDoc{"files.root", "", "the folder whose tree the file area serves (none: every folder request fails)"});
TS_REGISTER(ts::SettingDoc{"files.labels", "", "NAME:N,...: the colour label N (0-15) of those items"});
TS_REGISTER(ts::SettingDoc{"files.unknownsize", "", "NAME,...: items whose size is sent as all ones"});
TS_REGISTER(ts::SettingDoc{"files.unknowncount", "", "NAME,...: folders whose item count is sent as 65535"});
TS_REGISTER(ts::SettingDoc{"files.types", "", "NAME:N,...: items sent with type number N and no type name"});
TS_REGISTER(ts::SettingDoc{"files.fault", "", "401: count65536, short (the last record a byte short), tiny (2 bytes), unpadded"});
TS_REGISTER(ts::SettingDoc{"files.delay", "0", "ms before each 401"});

}  // namespace
