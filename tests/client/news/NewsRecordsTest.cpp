// The news records and transactions: requests byte for byte, the group list with its limits and
// faults, group records, message replies in their order with their states and faults, single
// messages and the posted and deleted events.
#include "client/news/NewsRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ErrorCode.h"
#include "client/news/MessageStack.h"
#include "core/UMemory.h"
#include "ui/models/UEditText.h"
#include "tests/client/news/NewsWire.h"

namespace {

using NewsWire::Bytes;
using NewsWire::Message;
using NewsWire::Str;

// Writes two lowercase digits for each byte, high half first, so 0x0a becomes "0a" and a mismatch
// shows up as readable text. The braces matter: they build a string of exactly two characters from
// the pair.
std::string Hex(const u8* p, u32 n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (u32 i = 0; i < n; ++i) s += std::string{digits[p[i] >> 4], digits[p[i] & 15]};
    return s;
}
std::string Hex(const Bytes& b) { return Hex(b.data(), u32(b.size())); }

// Copies the subject at a position, 0 being the top of the stack. The buffer is filled while the
// arguments are evaluated, so it is ready when Str runs, and the returned length marks where the
// text ends.
std::string Subject(SMessageStack* list, u32 position) {
    u8 buffer[256];
    return Str(buffer, GetMessageSubject(list, position, buffer, sizeof buffer));
}
std::string Body(SMessageStack* list, u32 position) {
    u32 length = 0, capacity = 0;
    const u8* p = UEditText::GetTextPtr(list->entries[position].body, &length, &capacity);
    return Str(p, length);
}

// A server's news with its groups freed at the end, and the list of a reply loaded into it.
struct News : SServerNews {
    // The base is value-initialised so that the first load finds an empty server, with no old
    // groups to hand back.
    News() : SServerNews{} {}
    ~News() { FreeServerNews(this); }
    // Returns the array that the load displaced. After a first load it is empty and can be
    // dropped; after a later one the caller has to release it with FreeNewsgroups, because the
    // destructor frees just the groups still in the server.
    SNewsgroupArray Load(const Bytes& reply) {
        const SRect bounds = {0, 0, 400, 300};
        SNewsgroupArray old = {};
        LoadNewsgroupList(this, reply.data(), u32(reply.size()), &bounds, 5, &old);
        return old;
    }
};

// The ids leave gaps on purpose for the tests below: 8 stands for an unknown group and 12 for one
// that appears later. The middle group has an empty description.
Bytes ThreeGroups() {
    return NewsWire::List(3, {NewsWire::GroupEntry(7, 12, "Announcements", "News from the staff"),
                              NewsWire::GroupEntry(9, 0, "Off Topic", ""),
                              NewsWire::GroupEntry(11, 3, "Help", "Ask here")});
}

// Numbers go out with the high byte first, whatever the machine's own order: 0x01020304 is sent as
// 01 02 03 04.
TEST(NewsRequests, AreWrittenByteForByte) {
    u8 four[4], eight[8];
    EXPECT_EQ(BuildGroupRequest(0x01020304, four), 4u);
    EXPECT_EQ(Hex(four, 4), "01020304");
    EXPECT_EQ(BuildMessageRequest(0x0a0b0c0d, 0xfffffffe, eight), 8u);
    EXPECT_EQ(Hex(eight, 8), "0a0b0c0dfffffffe");

    SNewsgroupRecord r = {};
    r.groupId = 0x11;
    r.read.bytes[0] = 0x80;
    r.post.bytes[3] = 0x01;
    r.archiveSize = 50;
    r.name = NewsWire::Text("Help");
    r.description = NewsWire::Text("Ask");
    u8 out[kNewsgroupRecordMax];
    // The fixed part takes 64 bytes and the texts 4 and 3 more, which makes 71. This has to be an
    // assertion, since the comparison below reads that many bytes.
    ASSERT_EQ(BuildNewsgroupRecord(r, out, sizeof out), 71u);
    Bytes want;
    // Counting offsets: the id is at 0, the read bits start at 24, the post bits at 28, the
    // archive size is at 50, and the two text lengths are at 60 and 61. Both texts follow from 64
    // without terminators.
    want.U32(0x11).Zeros(20).U8(0x80).Zeros(3).Zeros(3).U8(1).Zeros(18).U16(50).Zeros(8).U8(4).U8(3).Zeros(2);
    want.Text("Help").Text("Ask");
    EXPECT_EQ(Hex(out, 71), Hex(want));
}

// The name is 64 bytes long and the limit is 63. A plain cut would keep half of the last
// character, so the name stops at 62, while the description of single-byte letters fills its limit
// of 127.
TEST(NewsRequests, RecordTextsAreCutOnCharacters) {
    SNewsgroupRecord r = {};
    std::string name(62, 'n');
    name += "\xc3\xa9";   // the 63rd byte would split "é"
    r.name = NewsWire::Text(name);
    r.description = NewsWire::Text(std::string(200, 'd'));
    u8 out[kNewsgroupRecordMax];
    const u32 n = BuildNewsgroupRecord(r, out, sizeof out);
    // Bytes 60 and 61 hold the lengths of the name and the description. They must give the lengths
    // after cutting, or a reader would look for the description in the wrong place.
    EXPECT_EQ(out[60], 62);
    EXPECT_EQ(out[61], 127);
    EXPECT_EQ(n, 64u + 62 + 127);
}

TEST(NewsRequests, PostsLoseTheirFinalLineFeeds) {
    struct Case {
        std::string subject, body;
        u32 sentBody;   // 0: nothing is sent
        u32 sentSubject;
    };
    // Trailing line feeds go before the length is judged: "Hi all" with three of them sends 6
    // bytes, and a body of nothing else sends no post at all. Inner ones stay, so "a\nb\n" sends
    // 3. An empty subject does not stop a post, and a long one is cut to 255, the most its
    // one-byte length can say.
    const Case cases[] = {
        {"Hello", "Hi all\n\n\n", 6, 5},
        {"Hello", "\n\n\n", 0, 0},
        {"Hello", "", 0, 0},
        {"", "a\nb\n", 3, 0},
        {"", "line\r\n", 5, 0},   // a carriage return is kept: only line feeds end a body
        {std::string(300, 's'), "x", 1, 255},
        {"", std::string(kPostBodyMax + 10, 'b'), kPostBodyMax, 0},
    };
    for (const Case& c : cases) {
        // Twenty bytes are enough to recognise a case, and the longest body would otherwise flood
        // a failure message.
        SCOPED_TRACE(c.body.substr(0, 20));
        std::vector<u8> out(kPostMax);
        const u32 n = BuildPost(0x0607, reinterpret_cast<const u8*>(c.subject.data()), u32(c.subject.size()),
                                reinterpret_cast<const u8*>(c.body.data()), u32(c.body.size()), out.data());
        if (c.sentBody == 0) {
            EXPECT_EQ(n, 0u);
            continue;
        }
        ASSERT_EQ(n, kPostHeader + c.sentSubject + c.sentBody);
        // The header is the group id, eight zero bytes, the body length in two bytes, the subject
        // length in one and a closing zero, 16 bytes in all. The subject comes before the body,
        // although its length comes after.
        EXPECT_EQ(Hex(out.data(), 16), Hex(Bytes().U32(0x0607).Zeros(8).U16(c.sentBody).U8(c.sentSubject).U8(0)));
        EXPECT_EQ(Str(out.data() + 16, c.sentSubject), c.subject.substr(0, c.sentSubject));
        EXPECT_EQ(Str(out.data() + 16 + c.sentSubject, c.sentBody), c.body.substr(0, c.sentBody));
    }
}

// A subject counts as a reply already when it begins with "re: " in either case, the space
// included. That is why "Re:x" and a bare "Re:" still get the prefix.
TEST(NewsRequests, ReplySubjectsGetReOnce) {
    // With 199 letters before it, the two-byte character covers bytes 200 and 201, so the cut
    // falls back to 199. The limit applies to the original subject, before the prefix: the result
    // here is 203 bytes long.
    const std::string cut(199, 'a');
    const struct {
        std::string subject, reply;
    } kCases[] = {
        {"Hello", "Re: Hello"},
        {"RE: x", "RE: x"},
        {"re: lower", "re: lower"},
        {"Re", "Re: Re"},
        {"Re:", "Re: Re:"},
        {"Re:x", "Re: Re:x"},
        {"", "Re: "},
        // 200 bytes at most: a two-byte character across the limit goes whole.
        {cut + "\xC3\xA9" + "tail", "Re: " + cut},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.subject);
        u8 out[kReplySubjectRoom];
        const u32 n = BuildReplySubject(reinterpret_cast<const u8*>(c.subject.data()), u32(c.subject.size()), out);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), n), c.reply);
    }
}

TEST(NewsgroupList, ReadsEntriesAndKeepsTheFirst1024) {
    News news;
    SNewsgroupArray old = news.Load(ThreeGroups());
    EXPECT_EQ(old.count, 0u);
    ASSERT_EQ(news.groupCount, 3u);
    const SNewsgroupEntry& g = news.groups[0];
    EXPECT_EQ(g.kind, kNewsgroupKind);
    EXPECT_EQ(g.groupId, 7u);
    EXPECT_EQ(g.messageCount, 12);
    EXPECT_EQ(Str(g.name), "Announcements");
    EXPECT_EQ(Str(g.description), "News from the staff");
    // Each entry points back to its server and owns an empty message stack with the bounds given
    // to the load, so a group can take messages without further setup.
    EXPECT_EQ(g.server, &news);
    ASSERT_NE(g.messages, nullptr);
    EXPECT_EQ(g.messages->bounds.right, 400);
    EXPECT_EQ(GetStackCount(g.messages), 0u);
    EXPECT_EQ(Str(news.groups[1].description), "");
    EXPECT_EQ(FindNewsgroup(&news, 11), &news.groups[2]);
    EXPECT_EQ(FindNewsgroup(&news, 8), nullptr);

    std::vector<Bytes> many;
    // Ids start at 1, so the last entry kept, at index 1023, has id 1024. That shows the surplus
    // is dropped from the end of the list and is not treated as a fault.
    for (u32 i = 0; i < 2000; ++i) many.push_back(NewsWire::GroupEntry(i + 1, u16(i), "G" + std::to_string(i), ""));
    old = news.Load(NewsWire::List(2000, many));
    EXPECT_EQ(old.count, 3u);
    FreeNewsgroups(&old);
    ASSERT_EQ(news.groupCount, 1024u);
    EXPECT_EQ(news.groups[1023].groupId, 1024u);
}

// The same limits hold for reading as for writing: 63 bytes for a name and 127 for a description.
// Longer texts are shortened and the entry is still accepted.
TEST(NewsgroupList, CutsLongTexts) {
    News news;
    news.Load(NewsWire::List(1, {NewsWire::GroupEntry(1, 0, std::string(70, 'n'), std::string(200, 'd'))}));
    ASSERT_EQ(news.groupCount, 1u);
    EXPECT_EQ(news.groups[0].name.len, 63);
    EXPECT_EQ(news.groups[0].description.len, 127);
}

// Two outcomes must be kept apart. A reply too short for its count, or with a count of 0, is a
// valid empty list and displaces the old groups; one that promises more than it holds raises
// 0x1000a and leaves the server as it was.
TEST(NewsgroupList, EmptyListsAndFaults) {
    struct Case {
        const char* what;
        Bytes reply;
        u32 error;    // 0: the reply is taken
        u32 groups;   // after it
    };
    Bytes cut = ThreeGroups();
    cut.resize(cut.size() - 4);
    Bytes past = NewsWire::List(4, {NewsWire::GroupEntry(1, 0, "A", ""), NewsWire::GroupEntry(2, 0, "B", "")});
    // After a count of 1, these 23 zero bytes are too few even for an entry whose texts are both
    // empty.
    Bytes shortHeader = NewsWire::List(1, {});
    shortHeader.Zeros(23);
    const Case cases[] = {
        {"no bytes", Bytes(), 0, 0},
        {"three bytes", Bytes().U8(0).U8(0).U8(9), 0, 0},
        {"count 0", NewsWire::List(0, {}), 0, 0},
        {"last entry cut", cut, 0x1000a, 3},
        {"entry past the end", past, 0x1000a, 3},
        {"header cut", shortHeader, 0x1000a, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        News news;
        news.Load(ThreeGroups());
        // The address is kept as well as the count, to show that a failed load leaves the very
        // same array in place. Pointers into it therefore stay good after a fault.
        SNewsgroupEntry* before = news.groups;
        SNewsgroupArray old = {};
        const SRect bounds = {0, 0, 10, 10};
        EXPECT_EQ(ErrorCodeOf([&] {
                      LoadNewsgroupList(&news, c.reply.data(), u32(c.reply.size()), &bounds, 5, &old);
                  }),
                  c.error);
        EXPECT_EQ(news.groupCount, c.groups);
        if (c.error) {
            EXPECT_EQ(news.groups, before);   // the previous array stays
            EXPECT_EQ(old.count, 0u);
        } else {
            EXPECT_EQ(old.count, 3u);
        }
        // In the fault cases this array is empty, so freeing must accept one with no entries.
        FreeNewsgroups(&old);
    }
}

TEST(NewsgroupList, OpenEditWindowsOfGroupsStillListedMoveToTheNewEntries) {
    News news;
    news.Load(ThreeGroups());
    // These addresses are made up and must not be followed. Loading compares ids and moves the
    // pointers, and both FreeNewsgroups and the destructor run while one of them is still set.
    SWindow* nine = reinterpret_cast<SWindow*>(uptr(0x9000));
    SWindow* eleven = reinterpret_cast<SWindow*>(uptr(0xb000));
    FindNewsgroup(&news, 9)->editWindow = nine;
    FindNewsgroup(&news, 11)->editWindow = eleven;
    SNewsgroupArray old = news.Load(NewsWire::List(2, {NewsWire::GroupEntry(11, 3, "Help", ""),
                                                       NewsWire::GroupEntry(12, 0, "New", "")}));
    // The group is looked up again because the load replaced the array, and an entry found earlier
    // would belong to the old one.
    EXPECT_EQ(FindNewsgroup(&news, 11)->editWindow, eleven);
    EXPECT_EQ(FindNewsgroup(&news, 12)->editWindow, nullptr);
    // The window of the group that went stays with the old entry, for the caller to close.
    ASSERT_EQ(old.count, 3u);
    // Group 9 is gone from the new list and keeps its window here. Group 11 has its old pointer
    // cleared, so a caller that closes the windows left in the old array does not close the one
    // that moved.
    EXPECT_EQ(old.entries[1].editWindow, nine);
    EXPECT_EQ(old.entries[2].editWindow, nullptr);
    FreeNewsgroups(&old);
}

TEST(NewsgroupInfo, ReadsTheRecordOrRefusesAShortOne) {
    const u8 read[4] = {0xc0, 0, 0, 0}, post[4] = {0x40, 0, 0, 1};
    const Bytes info = NewsWire::GroupInfo(33, read, post, 120, "Help", "Ask here");
    SNewsgroupRecord r;
    ReadNewsgroupInfo(info.data(), u32(info.size()), &r);
    EXPECT_EQ(r.groupId, 33u);
    EXPECT_EQ(Hex(r.read.bytes, 4), "c0000000");
    EXPECT_EQ(Hex(r.post.bytes, 4), "40000001");
    EXPECT_EQ(r.archiveSize, 120);
    EXPECT_EQ(Str(r.name), "Help");
    EXPECT_EQ(Str(r.description), "Ask here");
    // The cuts run from no bytes to one byte short of the whole. The id 5 has to survive each of
    // them, which requires the length checks to come before the id is written.
    for (const u32 cut : {0u, 63u, 64u, u32(info.size() - 1)}) {
        SCOPED_TRACE(cut);
        SNewsgroupRecord untouched = {};
        untouched.groupId = 5;
        EXPECT_EQ(ErrorCodeOf([&] { ReadNewsgroupInfo(info.data(), cut, &untouched); }), 0x40074u);
        EXPECT_EQ(untouched.groupId, 5u);
    }
}

// Every test starts with the three groups loaded and no messages. Group 7 is looked up at each
// use, and Load turns a fault into its code, with 0 for a reply that was taken.
class NewsMessages : public ::testing::Test {
protected:
    void SetUp() override { news.Load(ThreeGroups()); }
    SNewsgroupEntry* Group() { return FindNewsgroup(&news, 7); }
    u32 Load(const Bytes& reply) {
        return ErrorCodeOf([&] { LoadNewsMessages(Group(), reply.data(), u32(reply.size())); });
    }
    // Dates grow with the id, so in replies built in id order the last message is also the newest.
    static Message M(u32 id, const std::string& subject, const std::string& body = "text") {
        Message m;
        m.id = id;
        m.date = 3900000000000ULL + id;
        m.name = "Ann";
        m.login = "ann";
        m.subject = subject;
        m.body = body;
        return m;
    }
    News news;
};

TEST_F(NewsMessages, ShowTheReplyInReverseOrderWithItsPermissions) {
    ASSERT_EQ(Load(NewsWire::Messages(7, kNewsMayPost | kNewsMayRead, 3, {M(1, "First"), M(2, "Second"), M(3, "Third")})),
              0u);
    SMessageStack* list = Group()->messages;
    ASSERT_EQ(GetStackCount(list), 3u);
    EXPECT_EQ(Subject(list, 0), "Third");
    EXPECT_EQ(Subject(list, 2), "First");
    EXPECT_EQ(GetStackMessageId(list, 0), 3u);
    EXPECT_EQ(Body(list, 1), "text");
    // Empty is also the state of a stack that does hold messages, so it can't be used to tell
    // whether there are any; the stack count does that.
    EXPECT_EQ(list->state, StackState::Empty);
    EXPECT_TRUE(list->mayPost);
    EXPECT_FALSE(list->mayDelete);
    // The list had announced 12 messages for this group; the reply's own number takes its place.
    EXPECT_EQ(Group()->messageCount, 3);
    // The blocks stand one under the other, laid out once the last was added.
    EXPECT_EQ(GetStackBlockTop(list, 0), 0);
    // Each block starts where the one above ends, so the second top equals the first height and
    // the three heights add up to the content height.
    EXPECT_EQ(GetStackBlockTop(list, 1), list->entries[0].height);
    EXPECT_EQ(list->contentHeight, u32(list->entries[0].height + list->entries[1].height + list->entries[2].height));

    // A second reply replaces the messages.
    ASSERT_EQ(Load(NewsWire::Messages(7, kNewsMayDelete, 1, {M(9, "Only")})), 0u);
    ASSERT_EQ(GetStackCount(list), 1u);
    EXPECT_EQ(Subject(list, 0), "Only");
    // Permissions are replaced along with the messages. The right to post from the first reply
    // does not carry over.
    EXPECT_FALSE(list->mayPost);
    EXPECT_TRUE(list->mayDelete);
}

TEST_F(NewsMessages, EmptyRepliesSayWhy) {
    struct Case {
        u32 flags;
        u8 state;
    };
    // PostOnly needs all three conditions: no messages, posting allowed and reading not allowed.
    // The cases share one group, so the second also shows that a later reply clears the state left
    // by the first.
    const Case cases[] = {
        {kNewsMayPost, StackState::PostOnly},
        {kNewsMayPost | kNewsMayRead, StackState::Empty},
        {kNewsMayRead, StackState::Empty},
        {0, StackState::Empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ASSERT_EQ(Load(NewsWire::Messages(7, c.flags, 0, {})), 0u);
        EXPECT_EQ(Group()->messages->state, c.state);
        EXPECT_EQ(GetStackCount(Group()->messages), 0u);
    }
    // With messages a post-only group shows them.
    ASSERT_EQ(Load(NewsWire::Messages(7, kNewsMayPost, 1, {M(1, "Seen")})), 0u);
    EXPECT_EQ(GetStackCount(Group()->messages), 1u);
}

// Where the fault is found decides what remains. A reply shorter than its 16-byte header is
// refused before the old messages are touched, so all nine stay; a fault further on comes after
// they were cleared and keeps the new ones read so far.
TEST_F(NewsMessages, FaultsKeepTheMessagesReadBeforeThem) {
    Bytes cut = NewsWire::Messages(7, 7, 3, {M(1, "One"), M(2, "Two"), M(3, "Three")});
    cut.resize(cut.size() - 2);
    Bytes huge = NewsWire::Messages(7, 7, 4000000000u, {M(1, "One"), M(2, "Two"), M(3, "Three")});
    Bytes past = NewsWire::Messages(7, 7, 3, {M(1, "One"), M(2, "Two")});
    struct Case {
        const char* what;
        Bytes reply;
        u32 error;
        u32 kept;
    };
    const Case cases[] = {
        {"fifteen bytes", Bytes().Zeros(15), 0x40074, 9},
        {"last message cut", cut, 0x1000a, 2},
        {"a message past the end", past, 0x1000a, 2},
        {"a count of four thousand million", huge, 0x1000a, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nine messages are loaded afresh for each case, a number no faulty reply can reach, so
        // old and new messages can't be confused.
        ASSERT_EQ(Load(NewsWire::Messages(7, 7, 9, {M(1, "a"), M(2, "b"), M(3, "c"), M(4, "d"), M(5, "e"), M(6, "f"),
                                                     M(7, "g"), M(8, "h"), M(9, "i")})),
                  0u);
        EXPECT_EQ(Load(c.reply), c.error);
        EXPECT_EQ(GetStackCount(Group()->messages), c.kept);
        // The group's count follows the messages really kept, not the number that the reply
        // claimed.
        EXPECT_EQ(Group()->messageCount, c.kept);
        if (c.error == 0x1000a) {
            // The last message read whole is on top, so the reverse order holds for a partial load
            // too.
            EXPECT_EQ(Subject(Group()->messages, 0), c.kept == 3 ? "Three" : "Two");
        }
    }
    // The huge count reserves only what the reply can hold.
    SNewsgroupEntry* fresh = FindNewsgroup(&news, 11);
    EXPECT_EQ(ErrorCodeOf([&] { LoadNewsMessages(fresh, huge.data(), u32(huge.size())); }), 0x1000au);
    // The header takes 16 bytes and a message at least 32, so the reply's size bounds the room
    // needed whatever count it claims. Group 11 is used because its stack has held nothing yet,
    // which leaves this reply as the one source of its capacity.
    EXPECT_LE(fresh->messages->capacity, u32((huge.size() - 16) / 32));
}

TEST_F(NewsMessages, TenThousandShortMessages) {
    std::vector<Message> many;
    for (u32 i = 1; i <= 10000; ++i) {
        Message m;
        m.id = i;
        many.push_back(m);
    }
    ASSERT_EQ(Load(NewsWire::Messages(7, 7, 10000, many)), 0u);
    SMessageStack* list = Group()->messages;
    ASSERT_EQ(GetStackCount(list), 10000u);
    EXPECT_EQ(GetStackMessageId(list, 0), 10000u);
    EXPECT_EQ(GetStackMessageId(list, 9999), 1u);
    EXPECT_EQ(Group()->messageCount, 10000);
    // The bottom edge of the last block must meet the content height. This checks the layout of
    // all the blocks without adding up ten thousand heights.
    EXPECT_EQ(GetStackBlockTop(list, 9999), i32(list->contentHeight) - list->entries[9999].height);
}

TEST_F(NewsMessages, SingleMessagesGoOnTopOfTheirGroup) {
    ASSERT_EQ(Load(NewsWire::Messages(7, 7, 1, {M(1, "Old")})), 0u);
    Message m = M(2, "New");
    // The group is found through the id inside the record, which M does not fill in.
    m.groupId = 7;
    const Bytes record = NewsWire::MessageRecord(m, false);
    EXPECT_EQ(AddNewsMessage(&news, record.data(), u32(record.size())), Group());
    ASSERT_EQ(GetStackCount(Group()->messages), 2u);
    EXPECT_EQ(Subject(Group()->messages, 0), "New");
    EXPECT_EQ(Group()->messageCount, 2);
    // Short records and unknown groups change nothing.
    EXPECT_EQ(AddNewsMessage(&news, record.data(), 31), nullptr);
    EXPECT_EQ(AddNewsMessage(&news, record.data(), u32(record.size() - 1)), nullptr);
    m.groupId = 8;
    const Bytes elsewhere = NewsWire::MessageRecord(m, false);
    EXPECT_EQ(AddNewsMessage(&news, elsewhere.data(), u32(elsewhere.size())), nullptr);
    EXPECT_EQ(GetStackCount(Group()->messages), 2u);
}

TEST_F(NewsMessages, DeletedEventsRemoveByIdAndSetTheCount) {
    ASSERT_EQ(Load(NewsWire::Messages(7, 7, 3, {M(1, "One"), M(2, "Two"), M(3, "Three")})), 0u);
    SNewsEvent e;
    // The count is sent in 32 bits but kept in 16, so 0x10002 is read as 2.
    Bytes event = NewsWire::Event(7, 2, 0x10002);
    EXPECT_FALSE(ReadNewsEvent(&news, event.data(), 11, &e));
    ASSERT_TRUE(ReadNewsEvent(&news, event.data(), u32(event.size()), &e));
    EXPECT_EQ(e.group, Group());
    EXPECT_EQ(e.count, 2);   // the low 16 bits
    ApplyNewsMessageDeleted(e);
    ASSERT_EQ(GetStackCount(Group()->messages), 2u);
    EXPECT_EQ(Subject(Group()->messages, 0), "Three");
    EXPECT_EQ(Subject(Group()->messages, 1), "One");
    EXPECT_EQ(Group()->messageCount, 2);
    // No message has id 99, so the stack stays as it is, yet the group's count still becomes the 5
    // that the event carries. The server's number wins over the number of messages loaded.
    event = NewsWire::Event(7, 99, 5);
    ASSERT_TRUE(ReadNewsEvent(&news, event.data(), u32(event.size()), &e));
    ApplyNewsMessageDeleted(e);
    EXPECT_EQ(GetStackCount(Group()->messages), 2u);
    EXPECT_EQ(Group()->messageCount, 5);
    // An event for an unlisted group is still read successfully, with a null group, and applying
    // it must then do nothing.
    event = NewsWire::Event(70, 1, 5);
    ASSERT_TRUE(ReadNewsEvent(&news, event.data(), u32(event.size()), &e));
    EXPECT_EQ(e.group, nullptr);
    ApplyNewsMessageDeleted(e);
}

TEST_F(NewsMessages, PostedEventsMarkUnreadGroupsAndTheServerOnce) {
    const Bytes event = NewsWire::Event(9, 4, 6);
    SNewsEvent e;
    ASSERT_TRUE(ReadNewsEvent(&news, event.data(), u32(event.size()), &e));
    // The result tells whether the server's mark changed, not whether the event was applied: the
    // second call returns false because the mark was already set.
    EXPECT_TRUE(ApplyNewsMessagePosted(&news, e));
    SNewsgroupEntry* nine = FindNewsgroup(&news, 9);
    EXPECT_TRUE(nine->unread);
    EXPECT_EQ(nine->messageCount, 6);
    EXPECT_EQ(GetStackCount(nine->messages), 0u);   // nothing is fetched for a group never opened
    EXPECT_TRUE(news.unreadNews);
    EXPECT_FALSE(ApplyNewsMessagePosted(&news, e));   // the server's mark was set already
    // Clearing a group's mark leaves the server's mark alone until UpdateServerUnread works it out
    // again from the groups. It too returns true on a change, so a second call in a row returns
    // false.
    nine->unread = 0;
    EXPECT_TRUE(UpdateServerUnread(&news));
    EXPECT_FALSE(news.unreadNews);
    EXPECT_FALSE(UpdateServerUnread(&news));
}

}  // namespace
