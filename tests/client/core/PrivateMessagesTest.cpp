// The private messages' records: the wire forms of 300, 301 and 155, the conversation entries
// and their cap, and the emote prefix, without a display.
#include "client/core/PrivateMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "core/UText.h"

namespace {

// Calls the record and text functions behind private messages directly on byte buffers, with no
// window or connection. Functions that write into a caller's buffer return the number of bytes
// used, and the tests rebuild strings from that count. Limits are counted in bytes while cuts fall
// between characters, so several inputs place a multi-byte character right at a limit. Entries and
// conversations live in growable arrays that the tests free themselves.
std::string Str(const SByteArray& a) { return std::string(reinterpret_cast<const char*>(a.data), a.length); }
// Points into the string's own storage. A temporary passed here lives until the end of the full
// call expression, which is long enough for these calls.
const u8* U(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }

TEST(PrivateMessages, TheSentRecordIsTheIdTwelveZerosAndTheTextCutOnACharacter) {
    // Sized for the largest record there can be, head plus longest text, so the text limit and not
    // the buffer decides the cut.
    std::vector<u8> out(kPrivateMessageHead + kPrivateMessageMax);
    const std::string text = "hi";
    u32 n = BuildPrivateMessage(0x01020304, U(text), u32(text.size()), out.data(), u32(out.size()));
    // 16 bytes of head and 2 of text.
    ASSERT_EQ(n, 18u);
    // The id goes out most significant byte first.
    EXPECT_EQ(std::vector<u8>(out.begin(), out.begin() + 4), (std::vector<u8>{1, 2, 3, 4}));
    for (u32 i = 4; i < 16; ++i) EXPECT_EQ(out[i], 0) << i;
    EXPECT_EQ(std::string(out.begin() + 16, out.begin() + 18), "hi");
    // 16383 ASCII bytes and a two-byte character: the character does not fit and goes whole.
    const std::string longText = std::string(kPrivateMessageMax - 1, 'a') + "\xC3\xA9" + "tail";
    n = BuildPrivateMessage(7, U(longText), u32(longText.size()), out.data(), u32(out.size()));
    // The character would end at byte 16385, one past the limit of 16384, so 16383 text bytes
    // remain and the record is 16399 long. The "tail" after it is dropped too, although one byte
    // is free.
    EXPECT_EQ(n, kPrivateMessageHead + kPrivateMessageMax - 1);
}

TEST(PrivateMessages, IncomingRecordsNeedMoreThanSixteenBytes) {
    struct Case {
        std::vector<u8> bytes;
        bool read;
        u32 sender;
        std::string text;
    };
    // The shortest record that can be read: byte 3 is the low byte of the sender id and byte 16
    // the only byte of text.
    std::vector<u8> one(17, 0);
    one[3] = 9, one[16] = 'x';
    // Text bytes are handed over as they came, even when they are not valid UTF-8.
    std::vector<u8> junk(20, 0xFF);
    const Case cases[] = {
        {{}, false, 0, ""},
        {std::vector<u8>(9, 0), false, 0, ""},
        {std::vector<u8>(16, 0), false, 0, ""},
        {one, true, 9, "x"},
        {junk, true, 0xFFFFFFFF, "\xFF\xFF\xFF\xFF"},
    };
    for (const Case& c : cases) {
        u32 sender = 0, length = 0;
        const u8* text = nullptr;
        // For the empty case data() may be null, so the length has to settle the matter before a
        // byte is read.
        const bool read = ReadIncomingMessage(c.bytes.data(), u32(c.bytes.size()), &sender, &text, &length);
        EXPECT_EQ(read, c.read) << c.bytes.size();
        if (!read) continue;
        EXPECT_EQ(sender, c.sender);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), length), c.text);
    }
}

TEST(PrivateMessages, AnEntryIsTheRuleTheHeaderAndTheTextWithoutTrailingNewlines) {
    SByteArray entry;
    const std::string name = "Alice";
    // The first flag says the entry opens its conversation, so no newline goes ahead of the rule;
    // the second marks a broadcast.
    MakeMessageEntry(0, true, false, U(name), u32(name.size()), U(std::string("hi\n\n")), 4, &entry);
    const std::string first = Str(entry);
    // The rule covers the header: as many underscores as its width needs.
    const std::regex shape("^(_+)\\n<Alice> (\\d\\d/\\d\\d/\\d\\d \\d{1,2}:\\d\\d:\\d\\d [AP]M)\\nhi$");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(first, m, shape)) << first;
    // The time of the run is not known beforehand, so the header is rebuilt from the captured
    // stamp and the rule's length is measured again from it.
    const std::string header = "<Alice> " + m[2].str();
    EXPECT_EQ(m[1].length(), long(MessageRuleLength(0, U(header), u32(header.size()))));
    EXPECT_GE(m[1].length(), 5);

    // The same array is used again and the whole of it must match, so a call replaces the earlier
    // entry and does not add to it.
    MakeMessageEntry(0, false, true, U(name), u32(name.size()), U(std::string("all")), 3, &entry);
    EXPECT_TRUE(std::regex_match(Str(entry), std::regex("^\\n_+\\nBROADCAST <Alice> [^\\n]+\\nall$"))) << Str(entry);

    // A 100-byte name: the header holds 64 bytes of it, cut before a split character.
    const std::string longName = std::string(63, 'n') + "\xC3\xA9" + std::string(35, 'm');
    // The two-byte character takes bytes 64 and 65 of the name; a limit of 64 would split it, so
    // 63 bytes stay.
    MakeMessageEntry(0, true, false, U(longName), u32(longName.size()), U(std::string("x")), 1, &entry);
    EXPECT_NE(Str(entry).find("\n<" + std::string(63, 'n') + "> "), std::string::npos);
    // The rule stops at 100 underscores however wide the header.
    const std::string wide(200, 'W');
    EXPECT_EQ(MessageRuleLength(0, U(wide), u32(wide.size())), kMessageRuleMax);
    UArray::Free(&entry);

    EXPECT_TRUE(IsOnlyNewlines(U(std::string("\n\n\n")), 3));
    // Empty text counts as only newlines, even through a null pointer.
    EXPECT_TRUE(IsOnlyNewlines(nullptr, 0));
    EXPECT_FALSE(IsOnlyNewlines(U(std::string("\n.\n")), 3));
}

TEST(PrivateMessages, AConversationPastItsCapDropsWholeOldMessages) {
    SByteArray conversation;
    SByteArray entry;
    const std::string name = "Bo";
    std::vector<u32> starts;
    // The texts alone come to 2430 bytes against a cap of 1000, so old entries must be dropped
    // repeatedly along the way.
    for (int i = 0; i < 40; ++i) {
        const std::string text = "message " + std::to_string(i) + " " + std::string(50, char('a' + i % 26));
        MakeMessageEntry(0, conversation.length == 0, false, U(name), 2, U(text), u32(text.size()), &entry);
        AddToConversation(&conversation, entry.data, entry.length, 1000);
        ASSERT_LE(conversation.length, 1000u);
        // Later entries start with a newline. When the oldest ones are dropped, the newline ahead
        // of the first one kept has to go as well.
        ASSERT_EQ(conversation.data[0], '_') << "the conversation begins with a rule";
    }
    const std::string kept = Str(conversation);
    EXPECT_NE(kept.find("message 39 "), std::string::npos);
    EXPECT_EQ(kept.find("message 0 "), std::string::npos);
    // Every kept message is whole: as many headers as texts.
    size_t headers = 0, texts = 0;
    // The loop steps one byte past each hit and ends when nothing more is found. The first entry
    // counts too, since its header follows the newline after its rule.
    for (size_t at = 0; (at = kept.find("\n<Bo> ", at)) != std::string::npos; ++at) ++headers;
    for (size_t at = 0; (at = kept.find("message ", at)) != std::string::npos; ++at) ++texts;
    EXPECT_EQ(headers, texts);
    UArray::Free(&entry);
    UArray::Free(&conversation);
}

TEST(PrivateMessages, TheEmotePrefixKeepsTheWholeWithinTheLimit) {
    std::vector<u8> out(kPrivateMessageMax);
    auto emote = [&](const std::string& name, const std::string& text) {
        const u32 n = MakeEmoteText(U(name), u32(name.size()), U(text), u32(text.size()), out.data(), u32(out.size()));
        return std::string(out.begin(), out.begin() + n);
    };
    EXPECT_EQ(emote("B", "waves"), "*** B waves");
    // A text that begins with an apostrophe joins the name without a space, so possessives read
    // properly.
    EXPECT_EQ(emote("B", "'s hat"), "*** B's hat");
    // The name is cut to 32 bytes on a character.
    EXPECT_EQ(emote(std::string(31, 'n') + "\xC3\xA9", "x"), "*** " + std::string(31, 'n') + " x");
    // A text at the limit: the prefix fits and the text is cut before a split character.
    const std::string full = std::string(kPrivateMessageMax - 9, 'a') + "\xE2\x82\xAC" + "bbbb";
    // The prefix takes 6 bytes; with 16375 letters and the three-byte character that makes 16384,
    // the limit, so the four b's lie beyond it.
    const std::string sent = emote("B", full);
    EXPECT_LE(sent.size(), kPrivateMessageMax);
    // Getting the full length back means the text does not end inside a character.
    EXPECT_EQ(UText::CutToCharBoundary(U(sent), u32(sent.size())), sent.size());
    EXPECT_EQ(sent.substr(0, 6), "*** B ");
}

}  // namespace

namespace {

TEST(PrivateMessages, BroadcastTitlesAndTheirShownText) {
    u8 out[600];
    // A null name is passed on as a null pointer, which stands for a sender who is not in the user
    // list.
    auto title = [&](u32 id, const char* name) {
        SPString n = {}, server = {};
        if (name) {
            n.len = u8(std::strlen(name));
            std::memcpy(n.text, name, n.len);
        }
        server.len = 4;
        std::memcpy(server.text, "Here", 4);
        const u32 k = FormatBroadcastTitle(id, name ? &n : nullptr, &server, out, sizeof out);
        return std::string(reinterpret_cast<char*>(out), k);
    };
    EXPECT_EQ(title(0, nullptr), "Broadcast from Server @ Here");
    // Id 0 is the server itself, so a name given along with it is not used.
    EXPECT_EQ(title(0, "Ann"), "Broadcast from Server @ Here");
    EXPECT_EQ(title(5, nullptr), "Broadcast from UnknownUser! @ Here");
    EXPECT_EQ(title(5, "Ann"), "Broadcast from Ann @ Here");
    // 24 bytes of a name, cut before a split character.
    EXPECT_EQ(title(5, (std::string(23, 'x') + "\xC3\xA9").c_str()), "Broadcast from " + std::string(23, 'x') + " @ Here");

    std::string twenty;
    for (int i = 1; i <= 20; ++i) twenty += "line " + std::to_string(i) + "\n";
    std::string shown(reinterpret_cast<char*>(out), FormatBroadcastText(U(twenty), u32(twenty.size()), out, sizeof out));
    EXPECT_TRUE(std::regex_match(shown, std::regex("line 1\\n(line \\d+\\n){14}line 16\\n\\([^)]+\\)"))) << shown;
    const std::string big(5000, 'b');
    shown.assign(reinterpret_cast<char*>(out), FormatBroadcastText(U(big), u32(big.size()), out, sizeof out));
    // The input has no newline, so the first one found is the one ahead of the time, and its
    // position equals the number of text bytes kept.
    EXPECT_EQ(shown.find('\n'), kBroadcastShownMax);
}

}  // namespace
