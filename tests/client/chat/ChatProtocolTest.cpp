// The chat transactions as the client reads and writes them: the size rules of every reader, the
// requests byte for byte, and the quoting of received lines.
#include "client/chat/ChatProtocol.h"

#include <gtest/gtest.h>

#include <string>

#include "ChatWire.h"
#include "ErrorCode.h"

using namespace ChatWire;

namespace {

// Feeds the chat readers records made by the ChatWire helpers, whole and cut short, and compares
// the request builders' output with exact bytes and sizes. Two kinds of refusal are told apart:
// the window info reader raises an error code, while the event readers return false. The builders
// return the size written, or 0 when they refuse. The last tests run QuoteLines through a small
// wrapper that sets how much room it has.
std::string S(const SChatText& t) { return std::string(reinterpret_cast<const char*>(t.text), t.length); }

TEST(ChatProtocol, WindowInfoReadsEveryFieldAndRefusesShortRecords) {
    Info i;
    // Every byte of the time differs, so a wrong byte order or offset shows up in the comparison.
    i.topicTime = 0x0102030405060708ULL;
    i.chatId = 7;
    i.joinWord = 99;
    i.flags = 0x0002;
    i.members = {3, 4, 5};
    i.topic = "Tea";
    i.setter = "Ann";
    i.ircServer = "irc.example:6667";
    i.ircChannel = "#tea";
    i.extra = "x";
    const Bytes b = WindowInfo(i);
    SChatWindowInfo r;
    ReadChatWindowInfo(b.data(), u32(b.size()), false, &r);
    EXPECT_EQ(r.topicTime, i.topicTime);
    EXPECT_EQ(r.chatId, 7u);
    EXPECT_EQ(r.flags, 2u);
    ASSERT_EQ(r.memberCount, 3u);
    EXPECT_EQ(ChatMemberAt(&r, 2), 5u);
    // Index 3 is one past the last of the three members and gives 0.
    EXPECT_EQ(ChatMemberAt(&r, 3), 0u);
    EXPECT_EQ(S(r.name), "Public Chat");
    EXPECT_EQ(S(r.topic), "Tea");
    EXPECT_EQ(S(r.setter), "Ann");
    EXPECT_EQ(S(r.ircServer), "irc.example:6667");
    EXPECT_EQ(S(r.ircChannel), "#tea");

    // 35 bytes: under the header; a byte short of the texts: corrupt (also one past the end).
    EXPECT_EQ(ErrorCodeOf([&] { ReadChatWindowInfo(b.data(), 35, false, &r); }), 0x40074u);
    EXPECT_EQ(ErrorCodeOf([&] { ReadChatWindowInfo(b.data(), u32(b.size() - 1), false, &r); }), 0x1000au);
    Bytes past = b;
    // Byte 35 is the last of the 36-byte header; the raised value makes the record claim more text
    // than it carries.
    past[35] = 2;
    EXPECT_EQ(ErrorCodeOf([&] { ReadChatWindowInfo(past.data(), u32(past.size()), false, &r); }), 0x1000au);
    // Members that run past the end.
    Bytes many = b;
    many[22] = 0xFF;
    EXPECT_EQ(ErrorCodeOf([&] { ReadChatWindowInfo(many.data(), u32(many.size()), false, &r); }), 0x1000au);
}

TEST(ChatProtocol, CreateReplyNeedsOnlyItsName) {
    Info i;
    i.chatId = 12;
    i.joinWord = 0xABCD;
    i.members = {3};
    i.name = "Private 12";
    i.topic = "later";
    Bytes b = WindowInfo(i);
    // 36 bytes of header, one 4-byte member and the 10 bytes of "Private 12" make 50, so the
    // record ends right after the name.
    const u32 upToName = 36 + 4 + 10;
    SChatWindowInfo r;
    ReadChatWindowInfo(b.data(), upToName, true, &r);
    EXPECT_EQ(r.joinWord, 0xABCDu);
    EXPECT_EQ(S(r.name), "Private 12");
    EXPECT_EQ(r.topic.length, 0u);   // the topic did not fit: empty
    EXPECT_EQ(ErrorCodeOf([&] { ReadChatWindowInfo(b.data(), upToName - 1, true, &r); }), 0x1000au);
    // The same 50 bytes are refused once the flag is false: outside a create reply the later texts
    // have to be there too.
    EXPECT_EQ(ErrorCodeOf([&] { ReadChatWindowInfo(b.data(), upToName, false, &r); }), 0x1000au);
}

TEST(ChatProtocol, EventsBelowTheirMinimumAreRefused) {
    SChatMemberEvent m;
    Bytes j = MemberEvent(1, 42, 1);
    ASSERT_TRUE(ReadChatMemberEvent(j.data(), 12, &m));
    EXPECT_EQ(m.chatId, 1u);
    EXPECT_EQ(m.userId, 42u);
    EXPECT_EQ(m.value, 1u);
    // A member event needs 12 bytes; one less is refused.
    EXPECT_FALSE(ReadChatMemberEvent(j.data(), 11, &m));

    SChatLine l;
    Bytes t = Line(1, 5, 1, "hi");
    ASSERT_TRUE(ReadChatLine(t.data(), u32(t.size()), &l));
    EXPECT_EQ(l.senderId, 5u);
    EXPECT_EQ(l.flags, 1u);
    EXPECT_EQ(S(l.text), "hi");
    EXPECT_FALSE(ReadChatLine(t.data(), 12, &l));   // 12 bytes: no text

    SChatTopicChange c;
    Bytes tc = Topic(5, 1, 2, "Tea", "Ann");
    ASSERT_TRUE(ReadChatTopicChange(tc.data(), u32(tc.size()), &c));
    EXPECT_EQ(S(c.topic), "Tea");
    EXPECT_EQ(S(c.setter), "Ann");
    EXPECT_FALSE(ReadChatTopicChange(tc.data(), u32(tc.size() - 1), &c));
    EXPECT_FALSE(ReadChatTopicChange(tc.data(), 27, &c));

    SChatInvitationRecord v;
    Bytes iv = Invitation(9, 77, 3, "come", "Room", "Tea");
    ASSERT_TRUE(ReadChatInvitation(iv.data(), u32(iv.size()), &v));
    EXPECT_EQ(v.joinWord, 77u);
    EXPECT_EQ(v.inviterId, 3u);
    EXPECT_EQ(v.memberCount, 3u);
    EXPECT_EQ(S(v.message), "come");
    EXPECT_EQ(S(v.name), "Room");
    EXPECT_EQ(S(v.topic), "Tea");
    EXPECT_FALSE(ReadChatInvitation(iv.data(), u32(iv.size() - 1), &v));

    u32 chat = 0, by = 0;
    Bytes d = Deleted(4, 8);
    EXPECT_TRUE(ReadChatDeleted(d.data(), 8, &chat, &by));
    EXPECT_EQ(chat, 4u);
    EXPECT_EQ(by, 8u);
    // The record is two 4-byte ids, so 7 bytes cut into the second.
    EXPECT_FALSE(ReadChatDeleted(d.data(), 7, &chat, &by));
}

TEST(ChatProtocol, DccAddressesAreReadUntilOneDoesNotFit) {
    Bytes b = DccRecord(3, "127.0.0.1:10600", "x");
    const Bytes second = DccRecord(4, "10.1.2.3:10600");
    b.insert(b.end(), second.begin(), second.end());
    Bytes cut = DccRecord(5, "192.168.1.5:10600");
    cut.resize(20);   // 17 bytes or more, but short of its address
    b.insert(b.end(), cut.begin(), cut.end());
    std::vector<std::string> seen;
    u32 at = 0;
    SChatDccAddress a;
    // The reader takes the offset of a record and returns that of the next one. A returned 0 means
    // that no whole record was found, though 0 is also the valid starting offset.
    while ((at = ReadChatDccAddress(b.data(), u32(b.size()), at, &a)) != 0) {
        seen.push_back(std::to_string(a.userId) + " " + S(a.address));
        // An offset equal to the size means that the last record ended exactly at the end. In this
        // data the cut third record ends the loop through the 0 instead.
        if (at >= b.size()) break;
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"3 127.0.0.1:10600", "4 10.1.2.3:10600"}));
}

TEST(ChatProtocol, RequestsAreWrittenByteForByte) {
    u8 out[600];
    const u8 hello[] = {'h', 'i'};
    ASSERT_EQ(BuildChatTextRequest(1, true, hello, 2, out, sizeof out), 14u);
    // Numbers go most significant byte first: the chat id in bytes 0 to 3, the emote flag in byte
    // 9. The text follows the 12-byte header, and no length is written for it.
    EXPECT_EQ(Bytes(out, out + 14), (Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 'h', 'i'}));
    // The request needs 14 bytes; with room for 13 the builder returns 0 rather than a shortened
    // line.
    EXPECT_EQ(BuildChatTextRequest(1, false, hello, 2, out, 13), 0u);

    const std::string topic(300, 'a');
    ASSERT_EQ(BuildChatTopicRequest(2, reinterpret_cast<const u8*>(topic.data()), 300, out, sizeof out), 12u + 255);
    // The topic's length sits in the single byte 10, so 255 is the most it can state and the 300
    // bytes are cut to that.
    EXPECT_EQ(out[10], 255u);
    EXPECT_EQ(out[11], 0u);
    // A cut lands on a whole character: 254 bytes and a two-byte one at 254.
    std::string wide(254, 'a');
    // The topic is now 258 bytes. A plain cut at 255 would keep only the first half of the
    // character at bytes 254 and 255, so the cut moves back to 254.
    wide += "\xC3\xA9\xC3\xA9";
    ASSERT_EQ(BuildChatTopicRequest(2, reinterpret_cast<const u8*>(wide.data()), u32(wide.size()), out, sizeof out),
              12u + 254);

    const u32 ids[] = {5, 6};
    const u8 msg[] = {'c', 'o', 'm', 'e'};
    // A 16-byte header, two 4-byte ids and the message: 28 bytes, with the id count in byte 9 and
    // the message length in byte 15.
    ASSERT_EQ(BuildChatInviteRequest(3, ids, 2, msg, 4, out, sizeof out), 16u + 8 + 4);
    EXPECT_EQ(Bytes(out, out + 28),
              (Bytes{0, 0, 0, 3, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6, 'c', 'o', 'm', 'e'}));
    u32 many[65] = {};
    // 65 ids would take 16 + 260 + 4 = 280 bytes, which fits in out, so it is the count that is
    // refused. From 1 to 64 ids are accepted.
    EXPECT_EQ(BuildChatInviteRequest(3, many, 65, msg, 4, out, sizeof out), 0u);
    EXPECT_EQ(BuildChatInviteRequest(3, many, 0, msg, 4, out, sizeof out), 0u);
    EXPECT_EQ(BuildChatInviteRequest(3, many, 64, msg, 4, out, sizeof out), 16u + 256 + 4);
}

std::string Quote(const std::string& text, const std::string& prefix, u32 size = kQuotedMax) {
    // The string is made as large as the room under test, then cut to the bytes QuoteLines
    // reports.
    std::string out(size, '\0');
    const u32 n = QuoteLines(reinterpret_cast<const u8*>(text.data()), u32(text.size()),
                             reinterpret_cast<const u8*>(prefix.data()), u32(prefix.size()),
                             reinterpret_cast<u8*>(out.data()), size);
    out.resize(n);
    return out;
}

TEST(ChatProtocol, QuoteLinesPrefixesEveryLine) {
    struct Case {
        const char* text;
        const char* quoted;
    };
    // Newlines at the end add no empty quoted lines, but an empty text still gets one prefix. The
    // two bytes C2 A0 become a plain blank; that literal is split because the b of "break" would
    // otherwise be read as another hex digit.
    const Case cases[] = {
        {"hello", "\n <A> hello"},
        {"a\nb\n\n", "\n <A> a\n <A> b"},
        {"no\xC2\xA0" "break", "\n <A> no break"},
        {"", "\n <A> "},
    };
    for (const Case& c : cases) EXPECT_EQ(Quote(c.text, "\n <A> "), c.quoted) << c.text;

    std::string text;
    for (int i = 1; i <= 150; ++i) text += (i > 1 ? "\n" : "") + std::to_string(i);
    const std::string q = Quote(text, "\n <A> ");
    size_t lines = 0;
    // The step of 6 is the length of the prefix, so each one is counted once.
    for (size_t at = 0; (at = q.find("\n <A> ", at)) != std::string::npos; at += 6) ++lines;
    // Only the first 100 of the 150 lines are quoted, and the nine bytes checked next are the
    // prefix and "100".
    EXPECT_EQ(lines, 100u);
    EXPECT_EQ(q.substr(q.size() - 9), "\n <A> 100");
}

TEST(ChatProtocol, QuoteLinesCutsOnAWholeCharacter) {
    // Room for the prefix and three bytes: the two-byte character at bytes 2..3 does not fit whole.
    EXPECT_EQ(Quote("ab\xC3\xA9z", "\n <A> ", 6 + 3), "\n <A> ab");
    // The prefix of a second line that does not fit ends the text.
    EXPECT_EQ(Quote("ab\ncd", "\n <A> ", 6 + 2 + 5), "\n <A> ab");
    // Five bytes cannot hold the first prefix of six, so the result is empty rather than part of a
    // prefix.
    EXPECT_EQ(Quote("x", "\n <A> ", 5), "");
}

}  // namespace
