// Newsgroups and their messages, kept for the whole server (every client sees the same groups):
// "Get Newsgroup List" (605) → "Newsgroup List" (606), "Get News Messages" (607) → "News Messages"
// (608), "Get News Message" (609) → "News Message" (610), "Get Newsgroup" (602) → "Newsgroup Info"
// (603); "Post News Message" (611) is stored and announced to every client by "News Message Posted"
// (613), "Delete News Message" (612) by "News Message Deleted" (614); "Create Newsgroup" (600),
// "Set Newsgroup" (604) and "Delete Newsgroup" (601) change the groups. Every record from the
// client is checked field by field and logged whole.
//
// The server starts with three groups: 1 "General" (the user may post, delete and read; three
// messages, the last with a body of 11 lines, one of 9), 2 "Announcements" (read only, two
// messages) and 3 "Suggestions" (post only, none). Settings choose the faults of the replies.
#include <chrono>
#include <cstdio>
#include <map>

#include "peers/server/ServerRole.h"

namespace {

using namespace ts;
using peerproto::Get16;
using peerproto::Get32;
using peerproto::Put16;
using peerproto::Put32;

// One bit each, so a group's rights add up to a number from 0 to 7: General has 7, Announcements 4
// and Suggestions 1. MessagesReply sends the sum in 608.
constexpr uint32_t kMayPost = 1, kMayDelete = 2, kMayRead = 4;
constexpr uint64_t kSeedDate = 3900000000000ULL;   // 2023, in ms since 1900

// The lengths of name, login and subject travel in one byte each and the body's in two, so
// ArticleRecord can describe texts of up to 255 and 65,535 bytes. Seed fills articles by position,
// so the order of the fields matters.
struct Article {
    uint64_t date = 0;
    uint32_t id = 0;
    std::string name, login, subject, body;
};

// The read and post bytes are kept raw, just as 600 and 604 bring them and 603 returns them. The
// flags are not part of those records, so a group made by a client keeps the default 7.
struct Group {
    uint32_t id = 0;
    std::string name, description;
    uint8_t read[4] = {}, post[4] = {};
    uint16_t archive = 50;
    uint32_t flags = kMayPost | kMayDelete | kMayRead;
    std::vector<Article> articles;   // oldest first
};

// The map keeps the groups in order of id, which is also their order in the list reply. The
// counters start above the seeded ids (groups 1 to 3, messages 1 to 5) and only go up, so a
// deleted id does not come back before a reset. Message ids are drawn from one counter for all
// groups.
struct News {
    std::map<uint32_t, Group> groups;
    uint32_t nextGroup = 4, nextArticle = 100;
};

// Puts the line feed before each line but the first, so the text does not end with one: Lines(2,
// "nine") gives "nine 1", a line feed and "nine 2".
std::string Lines(int n, const char* word) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += (i > 1 ? "\n" : "") + std::string(word) + " " + std::to_string(i);
    return s;
}

// Used for the first start and for "news reset". Pointers to groups taken before the call are dead
// after it, since the whole map is replaced.
void Seed(News& news) {
    // Also puts the counters back to 4 and 100, so a script sees the same ids after each reset.
    news = News{};
    Group general;
    general.id = 1;
    general.name = "General";
    general.description = "Anything goes";
    // Only the first of the four bytes is set; the other three stay 0.
    general.read[0] = general.post[0] = 0xFF;
    // The dates are an hour apart (3,600,000 ms), oldest first as the list requires.
    general.articles = {
        {kSeedDate, 1, "Ann", "ann", "Welcome", "Welcome to the news.\nBe kind to one another."},
        {kSeedDate + 3600000, 2, "Bob", "bobby", "Nine lines", Lines(9, "nine")},
        {kSeedDate + 7200000, 3, "Cy", "CY", "Eleven lines", Lines(11, "eleven")},
    };
    Group announcements;
    announcements.id = 2;
    announcements.name = "Announcements";
    announcements.description = "News from the staff";
    announcements.read[0] = 0xFF;
    announcements.post[0] = 0x40;
    announcements.archive = 100;
    announcements.flags = kMayRead;
    announcements.articles = {
        {kSeedDate + 60000, 4, "Admin", "admin", "Maintenance", "The server restarts on Sunday."},
        {kSeedDate + 120000, 5, "Admin", "admin", "RE: Maintenance", "It is back."},
    };
    // The description, the read bytes and the messages stay empty and the archive value stays 50,
    // which gives the replies a group with next to nothing in it.
    Group suggestions;
    suggestions.id = 3;
    suggestions.name = "Suggestions";
    suggestions.post[0] = 0xFF;
    suggestions.flags = kMayPost;
    // Each key must equal the id inside its group: lookups go by the key, while the records carry
    // the group's own id.
    news.groups = {{1, general}, {2, announcements}, {3, suggestions}};
}

// Built and seeded on the first call, so nothing has to set it up beforehand. Every later call
// returns the same object, which the handlers change in place.
News& TheNews() {
    static News news = [] {
        News n;
        Seed(n);
        return n;
    }();
    return news;
}

// The system clock counts from 1970, the protocol from 1900. The 70 years between hold 17 leap
// days: 25,567 days of 86,400 seconds are 2,208,988,800 seconds, added here in milliseconds.
uint64_t Now() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return uint64_t(ms.count()) + 2208988800000ULL;
}

// Reads four bytes, so the caller must have that many left. They make eight digits, FF 00 00 00
// becoming "ff000000", and the buffer has room for the closing zero.
std::string Hex4(const uint8_t* p) {
    char text[12];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", p[0], p[1], p[2], p[3]);
    return text;
}

// Changes b itself and returns it, so calls can be nested and the innermost text comes first. No
// terminator is written: the lengths in the record's header tell where a text ends.
Bytes& Append(Bytes& b, const std::string& text) {
    b.insert(b.end(), text.begin(), text.end());
    return b;
}
// Rounds the size up to a multiple of 4 with zero bytes: 89 becomes 92, and 92 stays 92.
void Pad4(Bytes& b) { b.resize((b.size() + 3) & ~size_t(3), 0); }

// ---- records the server sends

Bytes ArticleRecord(const Article& a, uint32_t groupId, bool padded) {
    // A header of 32 bytes, then name, login, subject and body with nothing between them. The
    // first seeded message has texts of 3, 3, 7 and 44 bytes, so its record is 89 bytes long, or
    // 92 when padded.
    Bytes b(32, 0);
    // The 64-bit date goes out as two 32-bit halves, the high one first: the seed date gives 908
    // and 169,695,232.
    peerproto::Put32(&b[0], uint32_t(a.date >> 32));
    peerproto::Put32(&b[4], uint32_t(a.date));
    Put32(&b[8], groupId);
    Put32(&b[12], a.id);
    Put16(&b[24], uint16_t(a.body.size()));
    b[28] = uint8_t(a.name.size());
    b[29] = uint8_t(a.login.size());
    b[30] = uint8_t(a.subject.size());
    Append(Append(Append(Append(b, a.name), a.login), a.subject), a.body);
    // In 608 the records follow one another and each is padded so that the next starts on a
    // multiple of 4. The single record of 610 goes unpadded.
    if (padded) Pad4(b);
    return b;
}

// The lengths at 22 and 23 describe the texts without the padding. Suggestions takes 24 + 11 = 35
// bytes, padded to 36; General takes 24 + 7 + 13 = 44 and needs none.
Bytes GroupEntry(const Group& g) {
    Bytes b(24, 0);
    Put32(&b[8], g.id);
    Put16(&b[16], uint16_t(g.articles.size()));
    b[22] = uint8_t(g.name.size());
    b[23] = uint8_t(g.description.size());
    Append(Append(b, g.name), g.description);
    Pad4(b);
    return b;
}

// The same layout as the client's 600 and 604, so offsets changed here must change in
// DecodeGroupRecord and HandleGroupRecord too. It stands alone in its message and is not padded.
Bytes GroupRecord(const Group& g) {
    Bytes b(64, 0);
    Put32(&b[0], g.id);
    std::copy(g.read, g.read + 4, b.begin() + 24);
    std::copy(g.post, g.post + 4, b.begin() + 28);
    Put16(&b[50], g.archive);
    b[60] = uint8_t(g.name.size());
    b[61] = uint8_t(g.description.size());
    return Append(Append(b, g.name), g.description);
}

// The setting is asked for at each request, and the faults touch only the reply, not the stored
// groups.
Bytes GroupList() {
    const std::string form = Setting("news.list", "normal");
    std::vector<Bytes> entries;
    if (form == "many") {
        // These groups are made for the reply alone, with ids 1001 to 3000, and are not stored, so
        // FindGroup does not learn of them.
        for (uint32_t i = 0; i < 2000; ++i) {
            Group g;
            g.id = 1001 + i;
            g.name = "Group " + std::to_string(1001 + i);
            g.description = "One of two thousand";
            entries.push_back(GroupEntry(g));
        }
    } else if (form != "empty") {
        for (const auto& [id, g] : TheNews().groups) entries.push_back(GroupEntry(g));
    }
    Bytes b(4, 0);
    // With "past" the count is one more than the entries that follow: the three seeded groups are
    // announced as 4, and a client that trusts the count runs off the end.
    Put32(&b[0], uint32_t(entries.size() + (form == "past" ? 1 : 0)));
    for (const Bytes& e : entries) b.insert(b.end(), e.begin(), e.end());
    return b;
}

Bytes MessagesReply(const Group& g) {
    const std::string form = Setting("news.messages", "normal");
    // Any value from 0 up replaces the group's own flags, so 0 can be used to take every right
    // away; only a negative one leaves them alone.
    const long flagsSetting = Number("news.flags", -1);
    const uint32_t flags = flagsSetting >= 0 ? uint32_t(flagsSetting) : g.flags;
    // A copy, so that the faults below can cut or replace the messages without touching the stored
    // ones.
    std::vector<Article> articles = g.articles;
    uint32_t count = uint32_t(articles.size());
    if (form == "many") {
        // Messages without texts make records of the bare 32 bytes, so the reply is 16 + 10,000 x
        // 32 = 320,016 bytes long. Their ids run from 10,000 to 19,999.
        articles.assign(10000, Article{});
        for (uint32_t i = 0; i < 10000; ++i) articles[i].id = 10000 + i;
        count = 10000;
    } else if (form == "past") {
        count += 1;
    } else if (form == "huge") {
        // At most three real records follow a count that still fits in 32 bits. A client that
        // reserves memory by the count alone would ask for far more than the message holds.
        if (articles.size() > 3) articles.resize(3);
        count = 4000000000u;
    }
    // Bytes 8 to 11 stay 0; the group, the flags and the count are at 0, 4 and 12.
    Bytes b(16, 0);
    Put32(&b[0], g.id);
    Put32(&b[4], flags);
    Put32(&b[12], count);
    for (const Article& a : articles) {
        const Bytes r = ArticleRecord(a, g.id, true);
        b.insert(b.end(), r.begin(), r.end());
    }
    return b;
}

// Serves both 613 and 614, which share one 12-byte form. The count is the number of messages after
// the change, so call this once the list has been updated. The client that asked gets no other
// answer to a success.
void Announce(uint32_t type, uint32_t groupId, uint32_t articleId, uint32_t count) {
    Bytes b(12, 0);
    Put32(&b[0], groupId);
    Put32(&b[4], articleId);
    Put32(&b[8], count);
    ForEachClient([&](Client& c) {
        // The 0 stands where replies pass the request's id: this message answers no request, even
        // for the client that caused it.
        if (IsLoggedIn(c)) Send(c, type, 0, b);
    });
}

// Returns null for an unknown id, which callers must test. The pointer leads into the stored map:
// it survives groups being added or others being erased, but not the erasing of its own group or a
// reset.
Group* FindGroup(uint32_t id) {
    auto it = TheNews().groups.find(id);
    return it == TheNews().groups.end() ? nullptr : &it->second;
}

// ---- checks of the client's records

bool Exactly(Client& c, const Message& m, size_t size, bool fromClient, const char* what) {
    // The result tells the decoder whether its reads are within the data, whoever sent the
    // message. Bad is called only for the client's records, since the same decoders also serve the
    // other direction.
    if (m.data.size() == size) return true;
    if (fromClient) Bad(c, std::string(what) + " of " + std::to_string(m.data.size()) + " bytes, not " + std::to_string(size));
    return false;
}

// Checks from "from" up to but not including "to", and stops at the end of the data, so a range
// beyond a short record counts as zero.
bool Zeros(const Bytes& data, size_t from, size_t to) {
    for (size_t i = from; i < to && i < data.size(); ++i)
        if (data[i]) return false;
    return true;
}

// The result of the check can be ignored, as there is nothing to read from the message.
std::string DecodeEmpty(Client& c, const Message& m, bool fromClient) {
    Exactly(c, m, 0, fromClient, "Get Newsgroup List");
    return "";
}

// Serves 601, 602 and 607, whose data is a group id alone. Returning on a wrong size keeps Get32
// from reading past the end.
std::string DecodeGroupId(Client& c, const Message& m, bool fromClient) {
    if (!Exactly(c, m, 4, fromClient, "a newsgroup request")) return "short";
    return "group=" + std::to_string(Get32(&m.data[0]));
}

// Serves 609 and 612: the group id, then the message id.
std::string DecodeArticleRequest(Client& c, const Message& m, bool fromClient) {
    if (!Exactly(c, m, 8, fromClient, "a news message request")) return "short";
    return "group=" + std::to_string(Get32(&m.data[0])) + " message=" + std::to_string(Get32(&m.data[4]));
}

// 600 and 604: the 64-byte header, unused bytes 0, the texts within their limits, no padding.
std::string DecodeGroupRecord(Client& c, const Message& m, bool fromClient) {
    const Bytes& d = m.data;
    if (d.size() < 64) {
        if (fromClient) Bad(c, "a newsgroup record of " + std::to_string(d.size()) + " bytes, under 64");
        return "short";
    }
    const uint32_t id = Get32(&d[0]), nameLength = d[60], descriptionLength = d[61];
    if (fromClient) {
        // The gaps between the fields: read and post fill 24 to 31, the archive value 50 and 51,
        // and the two lengths 60 and 61.
        if (!Zeros(d, 4, 24) || !Zeros(d, 32, 50) || !Zeros(d, 52, 60) || !Zeros(d, 62, 64))
            Bad(c, "a newsgroup record: an unused byte is not 0");
        if (d.size() != 64 + nameLength + descriptionLength)
            Bad(c, "a newsgroup record of " + std::to_string(d.size()) + " bytes where its lengths give " +
                       std::to_string(64 + nameLength + descriptionLength));
        // A length byte could say up to 255, but the protocol's limits are lower, so they need a
        // check of their own.
        if (nameLength > 63 || descriptionLength > 127) Bad(c, "a newsgroup record's text is too long");
        if (nameLength == 0) Bad(c, "a newsgroup without a name");
        // The server chooses the id of a new group, so the client has none to give; in 604 the
        // same field names the group to change.
        if (m.type == 600 && id != 0) Bad(c, "Create Newsgroup with group id " + std::to_string(id));
    }
    // The ends are clipped to the data because a record with wrong lengths is logged as well. With
    // 70 bytes and a name length of 10, the name is the 6 bytes present and the description is
    // empty.
    const std::string name(d.begin() + 64, d.begin() + std::min<size_t>(d.size(), 64 + nameLength));
    const std::string description(d.begin() + std::min<size_t>(d.size(), 64 + nameLength),
                                  d.begin() + std::min<size_t>(d.size(), 64 + nameLength + descriptionLength));
    return "group=" + std::to_string(id) + " read=" + Hex4(&d[24]) + " post=" + Hex4(&d[28]) +
           " archive=" + std::to_string(Get16(&d[50])) + " name=" + Quote(name) + " description=" + Quote(description);
}

// 611: group, 8 zero bytes, the body's and the subject's lengths, a zero byte, subject, body.
std::string DecodePost(Client& c, const Message& m, bool fromClient) {
    const Bytes& d = m.data;
    if (d.size() < 16) {
        if (fromClient) Bad(c, "Post News Message of " + std::to_string(d.size()) + " bytes, under 16");
        return "short";
    }
    // The body's length comes before the subject's in the header, while the subject comes first in
    // the data.
    const uint32_t group = Get32(&d[0]), bodyLength = Get16(&d[12]), subjectLength = d[14];
    if (fromClient) {
        if (!Zeros(d, 4, 12) || d[15]) Bad(c, "Post News Message: a byte that must be 0 is not");
        if (d.size() != 16 + subjectLength + bodyLength)
            Bad(c, "Post News Message of " + std::to_string(d.size()) + " bytes where its lengths give " +
                       std::to_string(16 + subjectLength + bodyLength));
        if (bodyLength < 1 || bodyLength > 16384) Bad(c, "Post News Message with a body of " + std::to_string(bodyLength));
        // The last byte belongs to the body only if the sizes agree and the body is not empty;
        // otherwise back() would look at the subject or the header.
        if (d.size() == 16 + subjectLength + bodyLength && bodyLength && d.back() == '\n')
            Bad(c, "Post News Message: the body ends with a line feed");
    }
    // Where the subject ends and the body begins, clipped to the data so that overstated lengths
    // stay within it.
    const size_t end = std::min<size_t>(d.size(), 16 + subjectLength);
    const std::string subject(d.begin() + 16, d.begin() + end);
    const std::string body(d.begin() + end, d.begin() + std::min<size_t>(d.size(), end + bodyLength));
    return "group=" + std::to_string(group) + " subject=" + Quote(subject) + " body=" + Quote(body);
}

// ---- what the server sends, decoded for the log

std::string DecodeGroupList(Client&, const Message& m, bool) {
    if (m.data.size() < 4) return "count=none";
    return "count=" + std::to_string(Get32(&m.data[0])) + " bytes=" + std::to_string(m.data.size());
}

std::string DecodeGroupInfo(Client&, const Message& m, bool) {
    // The "short" form of news.info lands here and is logged as "short=63".
    if (m.data.size() < 64) return "short=" + std::to_string(m.data.size());
    return "group=" + std::to_string(Get32(&m.data[0])) + " archive=" + std::to_string(Get16(&m.data[50]));
}

// Logs the count as sent beside the real size, so a reply with a false count shows as such in the
// log.
std::string DecodeMessages(Client&, const Message& m, bool) {
    if (m.data.size() < 16) return "short=" + std::to_string(m.data.size());
    return "group=" + std::to_string(Get32(&m.data[0])) + " flags=" + std::to_string(Get32(&m.data[4])) +
           " count=" + std::to_string(Get32(&m.data[12])) + " bytes=" + std::to_string(m.data.size());
}

// The group and message ids are at 8 and 12, behind the 64-bit date.
std::string DecodeArticle(Client&, const Message& m, bool) {
    if (m.data.size() < 32) return "short=" + std::to_string(m.data.size());
    return "group=" + std::to_string(Get32(&m.data[8])) + " message=" + std::to_string(Get32(&m.data[12]));
}

std::string DecodeEvent(Client&, const Message& m, bool) {
    if (m.data.size() < 12) return "short=" + std::to_string(m.data.size());
    return "group=" + std::to_string(Get32(&m.data[0])) + " message=" + std::to_string(Get32(&m.data[4])) +
           " count=" + std::to_string(Get32(&m.data[8]));
}

// ---- handlers

void HandleGetList(Client& c, const Message& m) { Send(c, 606, m.id, GroupList()); }

// The size is tested again because the decoder only reports and returns text for the log. A wrong
// size and an unknown group get the same error, sent with the request's id and type.
void HandleGetGroup(Client& c, const Message& m) {
    const Group* g = m.data.size() == 4 ? FindGroup(Get32(&m.data[0])) : nullptr;
    if (!g) return SendError(c, m.id, 0x10002, m.type, false);
    Bytes b = GroupRecord(*g);
    // One byte less than the fixed header, so even the header is cut.
    if (Setting("news.info", "normal") == "short") b.resize(63);
    Send(c, 603, m.id, b);
}

void HandleGetMessages(Client& c, const Message& m) {
    const Group* g = m.data.size() == 4 ? FindGroup(Get32(&m.data[0])) : nullptr;
    if (!g) return SendError(c, m.id, 0x10002, m.type, false);
    Send(c, 608, m.id, MessagesReply(*g));
}

void HandleGetMessage(Client& c, const Message& m) {
    const Group* g = m.data.size() == 8 ? FindGroup(Get32(&m.data[0])) : nullptr;
    // An unknown group and an unknown message both fall through to the single error below. Send
    // returns a value, so the cast is needed to return from a void handler in one statement.
    if (g)
        for (const Article& a : g->articles)
            if (a.id == Get32(&m.data[4])) return (void)Send(c, 610, m.id, ArticleRecord(a, g->id, false));
    SendError(c, m.id, 0x10002, m.type, false);
}

void HandlePost(Client& c, const Message& m) {
    const Bytes& d = m.data;
    Group* g = d.size() >= 16 ? FindGroup(Get32(&d[0])) : nullptr;
    // Only with an exact size do the two slices below stay within the data and the body end where
    // the message ends. The test for 16 bytes comes first, or the length bytes could not be read.
    if (!g || d.size() != 16 + size_t(d[14]) + Get16(&d[12])) return SendError(c, m.id, 0x10002, m.type, false);
    Article a;
    a.date = Now();
    // Taken only after the checks, so a refused post uses up no id.
    a.id = TheNews().nextArticle++;
    // The author comes from what the server knows of this client, as the record of 611 has no
    // field for it.
    a.name = State<Identity>(c).name;
    a.login = LoginName(c);
    a.subject.assign(d.begin() + 16, d.begin() + 16 + d[14]);
    a.body.assign(d.begin() + 16 + d[14], d.end());
    // Added at the end, which keeps the oldest first.
    g->articles.push_back(a);
    Announce(613, g->id, a.id, uint32_t(g->articles.size()));
}

void HandleDeleteMessage(Client& c, const Message& m) {
    Group* g = m.data.size() == 8 ? FindGroup(Get32(&m.data[0])) : nullptr;
    if (!g) return SendError(c, m.id, 0x10002, m.type, false);
    const uint32_t id = Get32(&m.data[4]);
    for (size_t i = 0; i < g->articles.size(); ++i)
        if (g->articles[i].id == id) {
            g->articles.erase(g->articles.begin() + long(i));
            // Returns straight after the erase, which moves the later messages down and would
            // upset the loop. Deleting the last one left announces a count of 0.
            return Announce(614, g->id, id, uint32_t(g->articles.size()));
        }
    SendError(c, m.id, 0x10002, m.type, false);
}

void HandleGroupRecord(Client& c, const Message& m) {
    const Bytes& d = m.data;
    // The size must be at least 64 before the bytes at 60 and 61 may be read. A record for General
    // would need 64 + 7 + 13 = 84 bytes.
    if (d.size() < 64 || d.size() != 64 + size_t(d[60]) + d[61]) return SendError(c, m.id, 0x10002, m.type, false);
    Group* g = nullptr;
    if (m.type == 600) {
        // The id in the record is not used here. The brackets below create the group in the map,
        // so its id must be filled in at once to match the key.
        const uint32_t id = TheNews().nextGroup++;
        g = &TheNews().groups[id];
        g->id = id;
    } else {
        // A lookup that creates nothing, so an unknown id is refused instead of becoming a new
        // group.
        g = FindGroup(Get32(&d[0]));
        if (!g) return SendError(c, m.id, 0x10002, m.type, false);
    }
    // Flags and messages are left alone: changing a group keeps its messages, and a new one starts
    // with none.
    std::copy(d.begin() + 24, d.begin() + 28, g->read);
    std::copy(d.begin() + 28, d.begin() + 32, g->post);
    g->archive = Get16(&d[50]);
    g->name.assign(d.begin() + 64, d.begin() + 64 + d[60]);
    g->description.assign(d.begin() + 64 + d[60], d.end());
}

void HandleDeleteGroup(Client& c, const Message& m) {
    // Erasing by key returns how many groups went, so 0 means the id was unknown. The messages go
    // with their group, and no announcement is sent.
    if (m.data.size() != 4 || !TheNews().groups.erase(Get32(&m.data[0]))) SendError(c, m.id, 0x10002, m.type, false);
}

// "news reset": the three groups again; "news post GROUP SUBJECT BODY" as another user would post.
void NewsCommand(const std::vector<std::string>& args) {
    // The lines after each CommandFailed rely on its not returning: the next one reads args[0],
    // and further down g is used without another test.
    if (args.empty()) CommandFailed("missing arguments");
    if (args[0] == "reset") return Seed(TheNews());
    if (args[0] == "post" && args.size() >= 4) {
        Group* g = FindGroup(ParseNumber(args[1]));
        if (!g) CommandFailed("no newsgroup " + args[1]);
        Article a;
        a.date = Now();
        a.id = TheNews().nextArticle++;
        a.name = "Zed";
        a.login = "zed";
        a.subject = args[2];
        // The command line arrives split into words, so the body is joined again with single
        // spaces: "post 1 Hi see you" has the subject "Hi" and the body "see you".
        for (size_t i = 3; i < args.size(); ++i) a.body += (i > 3 ? " " : "") + args[i];
        g->articles.push_back(a);
        return Announce(613, g->id, a.id, uint32_t(g->articles.size()));
    }
    // A "post" with too few arguments ends here as well.
    CommandFailed("unknown news command " + args[0]);
}

}  // namespace

// 600 and 604 share their decoder and handler, which tell them apart by the message type. Types
// with no handler are those the server sends; their decoders only write the log.
TS_REGISTER(ts::Transaction{600, "Create Newsgroup", ts::kServer, false, &DecodeGroupRecord, &HandleGroupRecord});
TS_REGISTER(ts::Transaction{601, "Delete Newsgroup", ts::kServer, false, &DecodeGroupId, &HandleDeleteGroup});
TS_REGISTER(ts::Transaction{602, "Get Newsgroup", ts::kServer, false, &DecodeGroupId, &HandleGetGroup});
TS_REGISTER(ts::Transaction{603, "Newsgroup Info", 0, false, &DecodeGroupInfo, nullptr});
TS_REGISTER(ts::Transaction{604, "Set Newsgroup", ts::kServer, false, &DecodeGroupRecord, &HandleGroupRecord});
TS_REGISTER(ts::Transaction{605, "Get Newsgroup List", ts::kServer, false, &DecodeEmpty, &HandleGetList});
TS_REGISTER(ts::Transaction{606, "Newsgroup List", 0, false, &DecodeGroupList, nullptr});
TS_REGISTER(ts::Transaction{607, "Get News Messages", ts::kServer, false, &DecodeGroupId, &HandleGetMessages});
TS_REGISTER(ts::Transaction{608, "News Messages", 0, false, &DecodeMessages, nullptr});
TS_REGISTER(ts::Transaction{609, "Get News Message", ts::kServer, false, &DecodeArticleRequest, &HandleGetMessage});
TS_REGISTER(ts::Transaction{610, "News Message", 0, false, &DecodeArticle, nullptr});
TS_REGISTER(ts::Transaction{611, "Post News Message", ts::kServer, false, &DecodePost, &HandlePost});
TS_REGISTER(ts::Transaction{612, "Delete News Message", ts::kServer, false, &DecodeArticleRequest, &HandleDeleteMessage});
TS_REGISTER(ts::Transaction{613, "News Message Posted", 0, false, &DecodeEvent, nullptr});
TS_REGISTER(ts::Transaction{614, "News Message Deleted", 0, false, &DecodeEvent, nullptr});
TS_REGISTER(ts::Command{"news", "reset | post GROUP SUBJECT BODY...", &NewsCommand});
TS_REGISTER(ts::SettingDoc{"news.list", "normal", "606: normal, empty (no groups), many (2,000 groups), past (an entry past the end)"});
TS_REGISTER(ts::SettingDoc{"news.messages", "normal",
                           "608: normal, past (a message past the end), huge (a count of 4,000,000,000 with three "
                           "messages), many (10,000 short messages)"});
TS_REGISTER(ts::SettingDoc{"news.flags", "-1", "608's flags for every group (1 post, 2 delete, 4 read); -1: each group's own"});
TS_REGISTER(ts::SettingDoc{"news.info", "normal", "603: normal, short (63 bytes)"});
