// The chats of the server, shared by every client: the public chat (1, join word 0) and the chats
// "Create Private Chat" (200) and the `chat create` command make. A member is a user id: a
// logged-in client's is its number (as the users file gives it); a test adds others by command.
// "Join Chat" (202) → "Chat Window Info" (203, also sent unasked by `chat info`), a join told to the
// other members by "Chat User Joined" (205); "Leave Chat" (204) → "Chat User Departed" (206) to
// the others; "Send Chat Text" (207) → "Receive Chat Text" (208) to every member, the text byte for
// byte; "Set Chat Topic" (209) → "Chat Topic Changed" (210) to every member; "Chat Invite" (211) →
// "Chat Invitation" (212) to each invitee; 200 → "Create Private Chat (R)" (216); "Get Chat DCC
// Addresses" (222) → "Chat DCC Addresses" (223), addresses as text only (nothing listens there).
// A client gone leaves every chat. Commands script the other members' doings and the faults.
#include <chrono>
#include <cstdio>
#include <map>
#include <set>

#include "peers/server/ServerRole.h"

namespace {

using namespace ts;
using peerproto::Get16;
using peerproto::Get32;
using peerproto::Put16;
using peerproto::Put32;

// One chat's whole state; the builders below read it directly, so a field must be set before the
// message telling of it is built. An id of 0 marks an entry PublicChat has yet to fill in. The
// topic's setter is kept as a name rather than a user id, so it still reads right after that user
// has left.
struct Chat {
    uint32_t id = 0;
    uint32_t word = 0;
    uint16_t flags = 0;
    uint64_t topicTime = 0;
    std::string name, topic, setter, ircServer, ircChannel;
    // Holds user ids, which need not belong to a connected client. Every place that adds one
    // either checks IsMember first or works on a chat just made, so an id stands here once;
    // RemoveMember relies on that.
    std::vector<uint32_t> members;   // in the order they came
};

// A std::map keeps its entries in place while others are added, so the Chat references and
// pointers handed around stay good until that chat itself is erased, which only the `delete`
// command does.
std::map<uint32_t, Chat> gChats;
// Starts at 2 because 1 is the public chat. It only counts up, so the id of a deleted chat is not
// handed out again.
uint32_t gNextChat = 2;
// Join and HandleCreatePrivate put client numbers in; ForgetGone takes each out once its departure
// has been told.
std::set<int> gSeenClients;          // clients that were logged in: their leaving is told

uint64_t Now() {
    // The clock's count is in milliseconds, and so is the constant added below, which moves the
    // starting point; the sum goes out as an 8-byte number in 203, 210 and 216.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    return uint64_t(ms.count()) + 2208988800000ULL;
}

// Makes the public chat on first use, so no start-up step is needed. Its name is read from the
// setting at that moment only and stays as it was then. The word is left at 0, which is what
// HandleJoin asks for.
Chat& PublicChat() {
    Chat& c = gChats[1];
    if (!c.id) {
        c.id = 1;
        c.name = Setting("chat.name", "Public Chat");
    }
    return c;
}

Chat* FindChat(uint32_t id) {
    // Chat 1 must go through PublicChat, as a plain lookup would find nothing before its first
    // use. For other ids a null pointer means there is no such chat, and callers check for it.
    if (id == 1) return &PublicChat();
    auto it = gChats.find(id);
    return it == gChats.end() ? nullptr : &it->second;
}

bool IsMember(const Chat& c, uint32_t user) {
    for (uint32_t m : c.members)
        if (m == user) return true;
    return false;
}

// Stops at the first match, which is enough as ids are not repeated. Erasing keeps the order of
// the others, and an id that is not there changes nothing. Nobody is told: that is left to the
// caller.
void RemoveMember(Chat& c, uint32_t user) {
    for (size_t i = 0; i < c.members.size(); ++i)
        if (c.members[i] == user) return (void)c.members.erase(c.members.begin() + long(i));
}

// Every logged-in client among the members (each once), but the one left out.
void ToMembers(const Chat& c, uint32_t type, const Bytes& data, int except = 0) {
    std::set<int> sent;
    for (uint32_t m : c.members) {
        // The bound is checked before the id is narrowed to int for the lookup. Ids that a test
        // made up find no client here: they are listed as members but are sent nothing.
        Client* client = m < 0x10000 ? FindClient(int(m)) : nullptr;
        if (!client || !IsLoggedIn(*client) || int(m) == except || !sent.insert(int(m)).second) continue;
        Send(*client, type, 0, data);
    }
}

void Append(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// The length fields are one byte, so 255 is the most they can hold. Each caller cuts the text with
// substr(0, 255) to match: a name of 300 bytes is announced as 255 and sent as 255. Changing one
// without the other would shift every text after it.
uint8_t Len(const std::string& s) { return uint8_t(s.size() > 255 ? 255 : s.size()); }

// 203 and 216: the 36-byte header, the member ids, the texts. past: one length claims a byte more.
Bytes WindowInfo(const Chat& c, bool past = false) {
    Bytes b(36);
    // Most significant byte first: i = 0 shifts by 56 and takes the top byte, i = 7 shifts by 0
    // and takes the lowest.
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(c.topicTime >> (56 - 8 * i));
    Put32(&b[8], c.id);
    Put32(&b[12], c.word);
    Put16(&b[20], c.flags);
    Put16(&b[22], uint16_t(c.members.size()));
    // The lengths stand in another order than the texts: here server, channel, name, topic,
    // setter, but the texts below go name, topic, setter, server, channel. A reader has to pair
    // them by that rule, so neither order can be changed alone.
    b[30] = Len(c.ircServer);
    b[31] = Len(c.ircChannel);
    b[32] = Len(c.name);
    b[33] = Len(c.topic);
    b[34] = Len(c.setter);
    // With past set, this length counts one byte, yet no text is appended for it, so the lengths
    // add up to one more than the message holds.
    b[35] = past ? 1 : 0;
    for (uint32_t m : c.members) {
        // The buffer grows first and the address is taken afterwards, since resize may move the
        // data. Two members and an 11-byte name with no other texts give 36 + 8 + 11 = 55 bytes.
        b.resize(b.size() + 4);
        Put32(&b[b.size() - 4], m);
    }
    Append(b, c.name.substr(0, 255));
    Append(b, c.topic.substr(0, 255));
    Append(b, c.setter.substr(0, 255));
    Append(b, c.ircServer.substr(0, 255));
    Append(b, c.ircChannel.substr(0, 255));
    return b;
}

// Shared by 205 and 206, which have the same layout. The value at byte 8 is 0 or 1 (quiet) for a
// join and the reason for a departure; the three bytes after it stay 0.
Bytes MemberEvent(uint32_t chat, uint32_t user, uint8_t value) {
    Bytes b(12);
    Put32(&b[0], chat);
    Put32(&b[4], user);
    b[8] = value;
    return b;
}

// No length is stored: the text runs to the end of the message, so it is neither cut at 255 nor
// ended by a zero byte. An empty text leaves just the 12-byte header.
Bytes ChatLine(uint32_t chat, uint32_t sender, uint16_t flags, const std::string& text) {
    Bytes b(12);
    Put32(&b[0], chat);
    Put32(&b[4], sender);
    Put16(&b[8], flags);
    Append(b, text);
    return b;
}

// Reads topic, setter name and time from the chat, so callers store the new topic before they call
// it. The setter's user id is passed in because the chat does not keep it.
Bytes TopicChange(const Chat& c, uint32_t setter) {
    Bytes b(28);
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(c.topicTime >> (56 - 8 * i));
    Put32(&b[8], c.id);
    Put32(&b[12], setter);
    b[24] = Len(c.topic);
    b[25] = Len(c.setter);
    Append(b, c.topic.substr(0, 255));
    Append(b, c.setter.substr(0, 255));
    return b;
}

// Carries the chat's join word, which the invitee needs for its own 202. The count at byte 14 is
// how many were invited together, the one at byte 16 how many members the chat has now.
Bytes Invitation(const Chat& c, uint32_t inviter, uint16_t invited, const std::string& message) {
    Bytes b(28);
    Put32(&b[0], c.id);
    Put32(&b[4], c.word);
    Put32(&b[8], inviter);
    Put16(&b[14], invited);
    Put16(&b[16], uint16_t(c.members.size()));
    b[24] = Len(message);
    b[25] = Len(c.name);
    b[26] = Len(c.topic);
    Append(b, message.substr(0, 255));
    Append(b, c.name.substr(0, 255));
    Append(b, c.topic.substr(0, 255));
    return b;
}

// Gives an id without a connected client a made-up name, so 70000 becomes "User 70000". The bound
// keeps such an id from being narrowed to int and looked up.
std::string UserName(uint32_t user) {
    Client* c = user < 0x10000 ? FindClient(int(user)) : nullptr;
    return c ? State<Identity>(*c).name : "User " + std::to_string(user);
}

// %XX stands for a byte (a blank is %20), as the commands split on blanks.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Both digits must be there: in "a%20b" the three characters become one blank and i skips
        // the two digits, while the sign in "50%" has nothing after it and is kept as it is.
        if (s[i] == '%' && i + 2 < s.size()) {
            out.push_back(char(std::strtoul(s.substr(i + 1, 2).c_str(), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Puts back the blanks the command line was split on, one between arguments. Unescaping comes
// after the split, so a %20 inside an argument is not taken for a separator. With no arguments
// left from that index, the result is empty.
std::string Rest(const std::vector<std::string>& args, size_t from) {
    std::string s;
    for (size_t i = from; i < args.size(); ++i) s += (i > from ? " " : "") + Unescape(args[i]);
    return s;
}

// ---- decoders

std::string DecodeChatId(Client& c, const Message& m, bool fromClient) {
    // Serves both 204 and 222, whose data is a chat id alone. As in the other decoders of client
    // messages, a wrong size is reported through Bad only when the client sent it, and the size is
    // logged in place of the fields.
    if (m.data.size() != 4) {
        if (fromClient) Bad(c, "a chat id request of " + std::to_string(m.data.size()) + " bytes, not 4");
        return "bytes=" + std::to_string(m.data.size());
    }
    return "chat=" + std::to_string(Get32(&m.data[0]));
}

std::string DecodeEmpty(Client& c, const Message& m, bool fromClient) {
    if (!m.data.empty() && fromClient) Bad(c, "Create Private Chat with data");
    return "bytes=" + std::to_string(m.data.size());
}

std::string DecodeJoin(Client& c, const Message& m, bool fromClient) {
    if (m.data.size() != 8) {
        if (fromClient) Bad(c, "Join Chat of " + std::to_string(m.data.size()) + " bytes, not 8");
        return "bytes=" + std::to_string(m.data.size());
    }
    return "chat=" + std::to_string(Get32(&m.data[0])) + " word=" + std::to_string(Get32(&m.data[4]));
}

std::string DecodeWindowInfo(Client&, const Message& m, bool) {
    const Bytes& d = m.data;
    if (d.size() < 36) return "short=" + std::to_string(d.size());
    return "chat=" + std::to_string(Get32(&d[8])) + " word=" + std::to_string(Get32(&d[12])) +
           " flags=" + std::to_string(Get16(&d[20])) + " members=" + std::to_string(Get16(&d[22])) +
           " bytes=" + std::to_string(d.size());
}

std::string DecodeMemberEvent(Client&, const Message& m, bool) {
    const Bytes& d = m.data;
    if (d.size() < 12) return "short=" + std::to_string(d.size());
    return "chat=" + std::to_string(Get32(&d[0])) + " user=" + std::to_string(Get32(&d[4])) +
           " value=" + std::to_string(d[8]);
}

std::string DecodeSendText(Client& c, const Message& m, bool fromClient) {
    const Bytes& d = m.data;
    if (d.size() < 12) {
        if (fromClient) Bad(c, "Send Chat Text of " + std::to_string(d.size()) + " bytes, under 12");
        return "short=" + std::to_string(d.size());
    }
    // Bit 0 of the flags is the only one a client may set, hence the mask with ~1u; the `emote`
    // command sends that same bit.
    if (fromClient && (Get32(&d[4]) != 0 || Get16(&d[10]) != 0 || (Get16(&d[8]) & ~1u)))
        Bad(c, "Send Chat Text: a byte that must be 0 is not");
    return "chat=" + std::to_string(Get32(&d[0])) + " flags=" + std::to_string(Get16(&d[8])) +
           " text=" + Quote(d.data() + 12, d.size() - 12);
}

std::string DecodeReceiveText(Client&, const Message& m, bool) {
    const Bytes& d = m.data;
    if (d.size() < 12) return "short=" + std::to_string(d.size());
    return "chat=" + std::to_string(Get32(&d[0])) + " user=" + std::to_string(Get32(&d[4])) +
           " flags=" + std::to_string(Get16(&d[8])) + " bytes=" + std::to_string(d.size() - 12);
}

std::string DecodeSetTopic(Client& c, const Message& m, bool fromClient) {
    const Bytes& d = m.data;
    // The size is tested first, so d[10], the topic's length, is read only when it exists. A topic
    // of "Hi" has d[10] = 2 and must make exactly 14 bytes.
    if (d.size() < 12 || d.size() != 12 + size_t(d[10])) {
        if (fromClient) Bad(c, "Set Chat Topic of " + std::to_string(d.size()) + " bytes, not 12 and its topic");
        return "bytes=" + std::to_string(d.size());
    }
    if (fromClient && (Get32(&d[4]) != 0 || Get16(&d[8]) != 0 || d[11] != 0))
        Bad(c, "Set Chat Topic: a byte that must be 0 is not");
    return "chat=" + std::to_string(Get32(&d[0])) + " topic=" + Quote(d.data() + 12, d[10]);
}

std::string DecodeTopicChanged(Client&, const Message& m, bool) {
    const Bytes& d = m.data;
    if (d.size() < 28) return "short=" + std::to_string(d.size());
    return "chat=" + std::to_string(Get32(&d[8])) + " setter=" + std::to_string(Get32(&d[12]));
}

std::string DecodeInvite(Client& c, const Message& m, bool fromClient) {
    const Bytes& d = m.data;
    // The count is read only once 16 bytes are known to be there; otherwise n is 0 and the message
    // is refused below.
    const size_t n = d.size() >= 16 ? Get16(&d[8]) : 0;
    // Each id takes 4 bytes and d[15] is the message's length, so two ids and a 5-byte message
    // must make 16 + 8 + 5 = 29 bytes. Holding n to 1 to 64 and the size to this sum is what lets
    // the loop and Quote below read without further checks. HandleInvite repeats the same test.
    if (d.size() < 16 || n < 1 || n > 64 || d.size() != 16 + 4 * n + d[15]) {
        if (fromClient) Bad(c, "Chat Invite of " + std::to_string(d.size()) + " bytes does not hold its ids and message");
        return "bytes=" + std::to_string(d.size());
    }
    for (size_t i = 10; i < 15; ++i)
        if (fromClient && d[i]) Bad(c, "Chat Invite: a byte that must be 0 is not");
    std::string ids;
    for (size_t i = 0; i < n; ++i) ids += (i ? "," : "") + std::to_string(Get32(&d[16 + 4 * i]));
    return "chat=" + std::to_string(Get32(&d[0])) + " users=" + ids + " message=" + Quote(d.data() + 16 + 4 * n, d[15]);
}

std::string DecodeInvitation(Client&, const Message& m, bool) {
    const Bytes& d = m.data;
    if (d.size() < 28) return "short=" + std::to_string(d.size());
    return "chat=" + std::to_string(Get32(&d[0])) + " word=" + std::to_string(Get32(&d[4])) +
           " from=" + std::to_string(Get32(&d[8]));
}

std::string DecodeDeleted(Client&, const Message& m, bool) {
    const Bytes& d = m.data;
    if (d.size() < 8) return "short=" + std::to_string(d.size());
    return "chat=" + std::to_string(Get32(&d[0])) + " by=" + std::to_string(Get32(&d[4]));
}

std::string DecodeBytes(Client&, const Message& m, bool) { return "bytes=" + std::to_string(m.data.size()); }

// ---- handlers

uint32_t UserOf(Client& c) { return uint32_t(Id(c)); }

// Adds the member before anything is built, so the 203 sent back already lists the joiner. A
// client that is a member already, by an earlier join or the `member` command, gets the window
// info again but the others hear no second 205.
void Join(Client& c, uint32_t replyTo, Chat& chat) {
    const uint32_t me = UserOf(c);
    gSeenClients.insert(Id(c));
    if (!IsMember(chat, me)) {
        chat.members.push_back(me);
        ToMembers(chat, 205, MemberEvent(chat.id, me, 0), Id(c));
    }
    Send(c, 203, replyTo, WindowInfo(chat));
}

void HandleJoin(Client& c, const Message& m) {
    // The handlers drop a message of the wrong size without an answer; the decoders are where it
    // is reported.
    if (m.data.size() != 8) return;
    Chat* chat = FindChat(Get32(&m.data[0]));
    const uint32_t word = Get32(&m.data[4]);
    // The public chat takes only word 0, any other chat only its own word. An unknown chat and a
    // wrong word get the same error, so the client cannot tell them apart.
    if (!chat || (chat->id != 1 && word != chat->word) || (chat->id == 1 && word != 0))
        return SendError(c, m.id, 0x10002, m.type, false);
    Join(c, m.id, *chat);
}

// Takes the member out before telling the rest, so the one leaving gets no 206 of its own. Being
// no member ends it early, which makes a repeated leave silent and lets ForgetGone call this for
// every chat.
void Leave(Chat& chat, uint32_t user, uint8_t reason) {
    if (!IsMember(chat, user)) return;
    RemoveMember(chat, user);
    ToMembers(chat, 206, MemberEvent(chat.id, user, reason));
}

void HandleLeave(Client& c, const Message& m) {
    Chat* chat = m.data.size() == 4 ? FindChat(Get32(&m.data[0])) : nullptr;
    // Leaving gets no reply, and a chat that does not exist is passed over without an error.
    if (chat) Leave(*chat, UserOf(c), 0);
}

void HandleSendText(Client& c, const Message& m) {
    if (m.data.size() < 12) return;
    Chat* chat = FindChat(Get32(&m.data[0]));
    if (!chat || !IsMember(*chat, UserOf(c))) return SendError(c, m.id, 0x10002, m.type, false);
    // Built from iterators, so zero bytes within the text survive. The line goes to the sender
    // too, as no one is left out, and the flags are passed on as they came.
    const std::string text(m.data.begin() + 12, m.data.end());
    ToMembers(*chat, 208, ChatLine(chat->id, UserOf(c), Get16(&m.data[8]), text));
}

void HandleSetTopic(Client& c, const Message& m) {
    const Bytes& d = m.data;
    if (d.size() < 12 || d.size() != 12 + size_t(d[10])) return;
    Chat* chat = FindChat(Get32(&d[0]));
    if (!chat || !IsMember(*chat, UserOf(c))) return SendError(c, m.id, 0x10002, m.type, false);
    // The size check above holds the topic to its one-byte length, so it is never over 255 bytes
    // here. Topic, setter and time are all stored before TopicChange reads them.
    chat->topic.assign(d.begin() + 12, d.end());
    chat->setter = State<Identity>(c).name;
    chat->topicTime = Now();
    ToMembers(*chat, 210, TopicChange(*chat, UserOf(c)));
}

void HandleInvite(Client& c, const Message& m) {
    const Bytes& d = m.data;
    const size_t n = d.size() >= 16 ? Get16(&d[8]) : 0;
    if (d.size() < 16 || n < 1 || n > 64 || d.size() != 16 + 4 * n + d[15]) return;
    Chat* chat = FindChat(Get32(&d[0]));
    if (!chat || !IsMember(*chat, UserOf(c))) return SendError(c, m.id, 0x10002, m.type, false);
    const std::string message(d.begin() + long(16 + 4 * n), d.end());
    // Inviting does not change the member list: an invitee becomes a member only by its own 202.
    // Ids without a logged-in client are skipped, yet the count sent stays n, the number asked
    // for.
    for (size_t i = 0; i < n; ++i) {
        const uint32_t user = Get32(&d[16 + 4 * i]);
        Client* to = user < 0x10000 ? FindClient(int(user)) : nullptr;
        if (to && IsLoggedIn(*to)) Send(*to, 212, 0, Invitation(*chat, UserOf(c), uint16_t(n), message));
    }
}

// The word follows from the id, so it is the same in each run: chat 2 gets 2 * 7919 + 13 = 15851,
// chat 3 gets 23770. The chat starts with no members; callers add them.
Chat& NewChat(const std::string& name, uint16_t flags) {
    const uint32_t id = gNextChat++;
    Chat& chat = gChats[id];
    chat.id = id;
    chat.word = id * 7919u + 13u;
    chat.name = name;
    chat.flags = flags;
    return chat;
}

void HandleCreatePrivate(Client& c, const Message& m) {
    char name[32];
    // Uses the id NewChat is about to give, so it must run before that call. The first chat is
    // "Private 02"; only the last two digits are kept, so chat 102 has that name as well.
    std::snprintf(name, sizeof name, "Private %02u", gNextChat % 100);
    Chat& chat = NewChat(name, 0);
    // The creator is added here rather than through Join, which would answer with a 203; the 216
    // below has the same layout and already lists the creator.
    chat.members.push_back(UserOf(c));
    gSeenClients.insert(Id(c));
    Send(c, 216, m.id, WindowInfo(chat));
}

// Addresses of members, as text only: the setting names them in turn.
void HandleDccAddresses(Client& c, const Message& m) {
    Chat* chat = m.data.size() == 4 ? FindChat(Get32(&m.data[0])) : nullptr;
    if (!chat) return SendError(c, m.id, 0x10002, m.type, false);
    const std::string list = Setting("chat.dcc", "127.0.0.1:10600,192.168.1.5:10600,10.1.2.3:10600,192.0.2.7:10600");
    std::vector<std::string> addresses;
    // Splits at commas. The loop body runs at least once, so even an empty setting leaves one
    // (empty) entry, and the modulo below never divides by 0.
    for (size_t at = 0; at <= list.size();) {
        const size_t comma = list.find(',', at);
        addresses.push_back(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    Bytes b;
    for (size_t i = 0; i < chat->members.size(); ++i) {
        // Goes round the list again when members outnumber the addresses: with four addresses, the
        // fifth member gets the first one.
        const std::string& a = addresses[i % addresses.size()];
        Bytes r(16);
        Put32(&r[0], chat->members[i]);
        // Counts the text without its padding. A 15-byte address makes a record of 31 bytes,
        // filled up to 32, so each record starts on a multiple of 4 and a reader has to round up
        // to find the next.
        r[14] = Len(a);
        Append(r, a.substr(0, 255));
        while (r.size() % 4) r.push_back(0);
        b.insert(b.end(), r.begin(), r.end());
    }
    Send(c, 223, m.id, b);
}

// A client gone leaves every chat it was in.
void ForgetGone() {
    // Compares the clients seen in chats with those logged in now. A client still connected but no
    // longer logged in counts as gone too.
    std::set<int> present;
    ForEachClient([&](Client& c) {
        if (IsLoggedIn(c)) present.insert(Id(c));
    });
    for (auto it = gSeenClients.begin(); it != gSeenClients.end();) {
        if (present.count(*it)) {
            ++it;
            continue;
        }
        for (auto& [id, chat] : gChats) Leave(chat, uint32_t(*it), 0);
        // Erasing the number makes sure a departure is told once, though every client's timer runs
        // this check. The iterator must be taken from erase, as the old one is no longer valid.
        it = gSeenClients.erase(it);
    }
}

// Declared ahead because SchedulePoll and Poll name each other: every run sets the timer for the
// next, so leaving that out would end the watch for this client after one round.
void Poll(Client& c);
void SchedulePoll(Client& c) { After(c, 50, &Poll); }
void Poll(Client& c) {
    ForgetGone();
    SchedulePoll(c);
}

// Each login watches for clients gone (the server's timers run per client).
void StartWatching(Client& c) {
    // Checks at once, so clients already gone are cleared out without waiting for the first timer.
    ForgetGone();
    SchedulePoll(c);
}

// The dereference relies on CommandFailed not coming back, as does everything that indexes the
// arguments after Need. ChatCommand uses this to turn an argument into a chat.
Chat& ChatArg(const std::string& text) {
    Chat* chat = FindChat(ParseNumber(text));
    if (!chat) CommandFailed("no chat " + text);
    return *chat;
}

void Need(const std::vector<std::string>& args, size_t n) {
    if (args.size() < n) CommandFailed("missing arguments");
}

// Sends one client a message that is malformed or does not fit the chat's state. The chats
// themselves are left as they are: ghost chats are local and never enter gChats, so ids 998 and
// 999 stay unknown to the handlers unless really made.
void Fault(Client& c, const std::string& name) {
    Chat& pub = PublicChat();
    if (name == "short203") {
        Bytes b = WindowInfo(pub);
        // One byte under the 36-byte header.
        b.resize(35);
        Send(c, 203, 0, b);
    } else if (name == "past203") {
        Send(c, 203, 0, WindowInfo(pub, true));
    } else if (name == "short208") {
        Send(c, 208, 0, ChatLine(1, UserOf(c), 0, ""));
    } else if (name == "member205") {
        // Announces a member who is already in the list, or the client itself when the public chat
        // is empty.
        Send(c, 205, 0, MemberEvent(1, pub.members.empty() ? UserOf(c) : pub.members.front(), 0));
    } else if (name == "nonmember206") {
        Send(c, 206, 0, MemberEvent(1, 0xFFF0, 0));
    } else if (name == "unknown") {
        // Each of these names chat 999, to show what a client does with events for a chat it does
        // not have.
        Send(c, 205, 0, MemberEvent(999, UserOf(c), 0));
        Send(c, 206, 0, MemberEvent(999, UserOf(c), 0));
        Send(c, 208, 0, ChatLine(999, UserOf(c), 0, "lost"));
        Chat ghost;
        ghost.id = 999;
        Send(c, 210, 0, TopicChange(ghost, UserOf(c)));
        Bytes d(8);
        Put32(&d[0], 999);
        Send(c, 221, 0, d);
    } else if (name == "unasked216") {
        Chat ghost;
        ghost.id = 998;
        ghost.name = "Unasked";
        Send(c, 216, 0, WindowInfo(ghost));
    } else {
        CommandFailed("unknown chat fault " + name);
    }
}

// The other members' doings, and faults; see README.md.
void ChatCommand(const std::vector<std::string>& args) {
    Need(args, 1);
    const std::string& what = args[0];
    if (what == "create") {
        Need(args, 2);
        Chat& chat = NewChat(Unescape(args[1]), 0);
        return Log("CHAT created " + std::to_string(chat.id) + " word=" + std::to_string(chat.word));
    }
    if (what == "member") {
        Need(args, 3);
        Chat& chat = ChatArg(args[1]);
        const uint32_t user = ParseNumber(args[2]);
        // Adds the member without telling anyone, so clients learn of it only from a later 203;
        // `join` is the one that sends the 205.
        if (!IsMember(chat, user)) chat.members.push_back(user);
        return;
    }
    if (what == "join") {
        Need(args, 3);
        Chat& chat = ChatArg(args[1]);
        const uint32_t user = ParseNumber(args[2]);
        if (!IsMember(chat, user)) chat.members.push_back(user);
        // The 205 goes out even if the user was a member before, and is kept from the user it is
        // about, as in Join.
        return ToMembers(chat, 205, MemberEvent(chat.id, user, args.size() > 3 && args[3] == "quiet" ? 1 : 0), int(user));
    }
    if (what == "leave") {
        Need(args, 3);
        Chat& chat = ChatArg(args[1]);
        const uint32_t user = ParseNumber(args[2]);
        // rfind with position 0 tests for the prefix, and substr(7) skips the seven characters of
        // "reason=". Without that argument the reason is 0.
        const uint8_t reason = args.size() > 3 && args[3].rfind("reason=", 0) == 0 ? uint8_t(ParseNumber(args[3].substr(7))) : 0;
        // Unlike Leave, this does not ask whether the user was a member: the 206 is sent either
        // way, so a test can announce the departure of a stranger.
        RemoveMember(chat, user);
        return ToMembers(chat, 206, MemberEvent(chat.id, user, reason));
    }
    if (what == "say" || what == "emote") {
        Need(args, 4);
        Chat& chat = ChatArg(args[1]);
        return ToMembers(chat, 208, ChatLine(chat.id, ParseNumber(args[2]), what == "emote" ? 1 : 0, Rest(args, 3)));
    }
    if (what == "lines") {
        Need(args, 4);
        Chat& chat = ChatArg(args[1]);
        std::string text;
        for (uint32_t i = 1, n = ParseNumber(args[3]); i <= n; ++i) text += (i > 1 ? "\n" : "") + ("line " + std::to_string(i));
        return ToMembers(chat, 208, ChatLine(chat.id, ParseNumber(args[2]), 0, text));
    }
    if (what == "topic") {
        Need(args, 4);
        Chat& chat = ChatArg(args[1]);
        const uint32_t user = ParseNumber(args[2]);
        chat.topic = Rest(args, 3);
        chat.setter = UserName(user);
        chat.topicTime = Now();
        return ToMembers(chat, 210, TopicChange(chat, user));
    }
    if (what == "delete") {
        Need(args, 3);
        Chat& chat = ChatArg(args[1]);
        // Chat 1 has to stay, since FindChat would make it anew at the next use.
        if (chat.id == 1) CommandFailed("the public chat is not deleted");
        Bytes d(8);
        Put32(&d[0], chat.id);
        Put32(&d[4], ParseNumber(args[2]));
        // The members must be told before the erase, which takes their list along; the reference
        // to the chat is dead after it.
        ToMembers(chat, 221, d);
        gChats.erase(chat.id);
        return;
    }
    if (what == "info" || what == "invite" || what == "mustjoin" || what == "fault") {
        // `mustjoin` names no chat, so the client alone is enough. `invite` also needs the
        // inviter's id, which is checked in the loop.
        Need(args, what == "mustjoin" ? 2 : 3);
        for (Client* c : Targets(args[1])) {
            // Sent whether or not the client is a member, and the member list is not changed by
            // it.
            if (what == "info") Send(*c, 203, 0, WindowInfo(ChatArg(args[2])));
            else if (what == "mustjoin") Send(*c, 213, 0, {});
            else if (what == "fault") Fault(*c, args[2]);
            else {
                Need(args, 4);
                // The invitation counts one invitee however many clients are targeted, and the
                // text may be left out, as Rest then gives an empty string.
                Send(*c, 212, 0, Invitation(ChatArg(args[2]), ParseNumber(args[3]), 1, Rest(args, 4)));
            }
        }
        return;
    }
    CommandFailed("unknown chat command " + what);
}

}  // namespace

// Types a client sends are registered with a handler; those the server sends have only a decoder
// and a null handler, and their decoders report nothing through Bad.
TS_REGISTER(ts::Transaction{200, "Create Private Chat", ts::kServer, false, &DecodeEmpty, &HandleCreatePrivate});
TS_REGISTER(ts::Transaction{202, "Join Chat", ts::kServer, false, &DecodeJoin, &HandleJoin});
TS_REGISTER(ts::Transaction{203, "Chat Window Info", 0, false, &DecodeWindowInfo, nullptr});
TS_REGISTER(ts::Transaction{204, "Leave Chat", ts::kServer, false, &DecodeChatId, &HandleLeave});
TS_REGISTER(ts::Transaction{205, "Chat User Joined", 0, false, &DecodeMemberEvent, nullptr});
TS_REGISTER(ts::Transaction{206, "Chat User Departed", 0, false, &DecodeMemberEvent, nullptr});
TS_REGISTER(ts::Transaction{207, "Send Chat Text", ts::kServer, false, &DecodeSendText, &HandleSendText});
TS_REGISTER(ts::Transaction{208, "Receive Chat Text", 0, false, &DecodeReceiveText, nullptr});
TS_REGISTER(ts::Transaction{209, "Set Chat Topic", ts::kServer, false, &DecodeSetTopic, &HandleSetTopic});
TS_REGISTER(ts::Transaction{210, "Chat Topic Changed", 0, false, &DecodeTopicChanged, nullptr});
TS_REGISTER(ts::Transaction{211, "Chat Invite", ts::kServer, false, &DecodeInvite, &HandleInvite});
TS_REGISTER(ts::Transaction{212, "Chat Invitation", 0, false, &DecodeInvitation, nullptr});
TS_REGISTER(ts::Transaction{213, "Must Join Chat", 0, false, &DecodeBytes, nullptr});
// Decoded like 203, as both are built by WindowInfo.
TS_REGISTER(ts::Transaction{216, "Create Private Chat (R)", 0, false, &DecodeWindowInfo, nullptr});
TS_REGISTER(ts::Transaction{221, "Chat Deleted", 0, false, &DecodeDeleted, nullptr});
TS_REGISTER(ts::Transaction{222, "Get Chat DCC Addresses", ts::kServer, false, &DecodeChatId, &HandleDccAddresses});
TS_REGISTER(ts::Transaction{223, "Chat DCC Addresses", 0, false, &DecodeBytes, nullptr});
TS_REGISTER(ts::LoginStep{"chatwatch", 900, ts::kServer, &StartWatching});
TS_REGISTER(ts::Command{"chat",
                        "create NAME | member CHAT ID | join CHAT ID [quiet] | leave CHAT ID [reason=N] | "
                        "say|emote CHAT ID TEXT... | lines CHAT ID N | topic CHAT ID TEXT... | delete CHAT BY | "
                        "info c CHAT | invite c CHAT FROM [TEXT...] | mustjoin c | fault c NAME",
                        &ChatCommand});
// The default is written again in PublicChat, and that of chat.dcc in HandleDccAddresses; those
// calls decide what is used, so change both places together.
TS_REGISTER(ts::SettingDoc{"chat.name", "Public Chat", "the public chat's name in 203"});
TS_REGISTER(ts::SettingDoc{"chat.dcc", "127.0.0.1:10600,192.168.1.5:10600,10.1.2.3:10600,192.0.2.7:10600",
                           "the member addresses of 223, in turn (text only: nothing listens there)"});
