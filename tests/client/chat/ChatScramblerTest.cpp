// The chat scrambler: round trips, the permutations each key picks within each class, the word
// swaps, and maps that every process builds alike.
#include "client/chat/ChatScrambler.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Gives the scrambler twice the text's size plus 256 bytes, so that nothing is cut for lack of
// room, then shrinks the string to the length returned.
std::string Scramble(u16 key, const std::string& text) {
    std::string out(2 * text.size() + 256, '\0');
    out.resize(ScrambleChatText(key, reinterpret_cast<const u8*>(text.data()), u32(text.size()),
                                reinterpret_cast<u8*>(out.data()), u32(out.size())));
    return out;
}
std::string Unscramble(u16 key, const std::string& text) {
    std::string out(2 * text.size() + 256, '\0');
    out.resize(UnscrambleChatText(key, reinterpret_cast<const u8*>(text.data()), u32(text.size()),
                                  reinterpret_cast<u8*>(out.data()), u32(out.size())));
    return out;
}
// Starts from identity maps, so a byte outside the listed classes maps to itself, then shuffles
// one class after another. The result has 512 bytes: the forward map at 0 to 255 and the inverse
// at 256 to 511.
std::string Maps(u16 key) {
    u8 forward[256], inverse[256];
    for (u32 i = 0; i < 256; ++i) forward[i] = inverse[i] = u8(i);
    const char* classes[] = {"bcdfghjklmnpqrstvwxyz", "BCDFGHJKLMNPQRSTVWXYZ", "aeiou", "AEIOU", "0123456789", "^\""};
    for (const char* c : classes)
        ShuffleCharClass(key, reinterpret_cast<const u8*>(c), u32(std::strlen(c)), forward, inverse);
    return std::string(reinterpret_cast<char*>(forward), 256) + std::string(reinterpret_cast<char*>(inverse), 256);
}

TEST(ChatScrambler, DelimitersAndUnlistedWordsComeBackBehindTheLead) {
    const std::string text = "Zyx qwrtz, 42 + 7 = (Kvp)! \"^\" ...";
    const std::string s = Scramble(1, text);
    ASSERT_GE(s.size(), 2u);
    // Scrambled text ends with these two bytes, the UTF-8 no-break space, as its mark. The caller
    // takes them off before unscrambling.
    EXPECT_EQ(s.substr(s.size() - 2), "\xC2\xA0");
    EXPECT_NE(s.substr(0, s.size() - 2), text);
    // Unscrambled text comes back behind a lead of byte 0x10 and a blank. The blank also ends the
    // hex escape in the literal.
    EXPECT_EQ(Unscramble(1, s.substr(0, s.size() - 2)), "\x10 " + text);
    // A dot and a blank pass unchanged; every other byte of a class stays in its class.
    for (size_t i = 0; i < text.size(); ++i) {
        // Bytes can be compared by index because words that are not swapped keep their length and
        // the mark stands at the end.
        const char a = text[i], b = s[i];
        if (std::strchr(". ,()!+=", a)) {
            EXPECT_EQ(a, b);
        }
        if (std::isdigit(u8(a))) {
            EXPECT_TRUE(std::isdigit(u8(b)));
        }
        if (std::strchr("BCDFGHJKLMNPQRSTVWXYZ", a)) {
            EXPECT_TRUE(std::strchr("BCDFGHJKLMNPQRSTVWXYZ", b) != nullptr);
        }
        if (a == '^' || a == '"') {
            EXPECT_TRUE(b == '^' || b == '"');
        }
    }
}

TEST(ChatScrambler, ListedWordsSwapAndSwapBack) {
    // Both words are in the swap list, so they come out as other plain words and their letters are
    // not permuted.
    const std::string s = Scramble(7, "hello cat");
    EXPECT_EQ(s, "howdy dog\xC2\xA0");
    EXPECT_EQ(Unscramble(7, "howdy dog"), "\x10 hello cat");
}

TEST(ChatScrambler, EachKeyPermutesEveryClassItsOwnWay) {
    const std::string one = Maps(1), two = Maps(2);
    EXPECT_NE(one, two);
    // The last key is the largest a u16 can hold.
    for (u16 key : {u16(1), u16(2), u16(65535)}) {
        const std::string m = Maps(key);
        // A permutation: the inverse undoes the forward map; classes keep to themselves.
        for (u32 i = 0; i < 256; ++i) EXPECT_EQ(u8(m[256 + u8(m[i])]), i);
        for (const char* c : {"aeiou", "AEIOU", "0123456789", "bcdfghjklmnpqrstvwxyz"})
            for (const char* p = c; *p; ++p) EXPECT_TRUE(std::strchr(c, m[u8(*p)]) != nullptr) << key << " " << *p;
        EXPECT_EQ(m['.'], '.');
    }
    // Digits differ between the two keys somewhere.
    bool differs = false;
    // Two permutations may agree on some digits, so it is enough that one of the ten differs.
    for (char d = '0'; d <= '9'; ++d) differs |= one[u8(d)] != two[u8(d)];
    EXPECT_TRUE(differs);
}

TEST(ChatScrambler, TwoProcessesBuildTheSameMaps) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The child scrambles the text by itself and sends the result through the pipe. The parent
    // does the same work after reading it, so equal strings mean that both built equal maps.
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const std::string s = Scramble(4711, "Quick brown 2024 ^\"");
        ssize_t n = write(fds[1], s.data(), s.size());
        // The child leaves with _exit, so it neither returns into the test runner nor flushes
        // output buffers copied from the parent.
        _exit(n == ssize_t(s.size()) ? 0 : 1);
    }
    // The parent must close its own write end, or read would never report the end of the data and
    // the loop would hang.
    close(fds[1]);
    char buffer[256];
    std::string theirs;
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) theirs.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    // Waiting comes after reading: a child blocked on a full pipe would never exit if the parent
    // waited first.
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(theirs, Scramble(4711, "Quick brown 2024 ^\""));
}

TEST(ChatScrambler, TooLittleRoomCutsAtATokenAndKeepsTheMark) {
    u8 out[8];
    const std::string text = "abc defgh";
    // Of the 8 bytes, 2 are kept for the mark. "abc" and the blank use 4 of the other 6, and the 2
    // left cannot take the 5 of "defgh", so 4 + 2 = 6 come back.
    const u32 n = ScrambleChatText(3, reinterpret_cast<const u8*>(text.data()), u32(text.size()), out, sizeof out);
    ASSERT_EQ(n, 6u);   // "abc", the blank, the mark: "defgh" does not fit in the 6 left
    EXPECT_EQ(out[4], 0xC2);
    EXPECT_EQ(out[5], 0xA0);
    // Two bytes hold just the mark. With one byte, as below, not even that fits and nothing is
    // written.
    EXPECT_EQ(ScrambleChatText(3, reinterpret_cast<const u8*>(text.data()), 9, out, 2), 2u);
    EXPECT_EQ(ScrambleChatText(3, reinterpret_cast<const u8*>(text.data()), 9, out, 1), 0u);
    // The lead takes 2 of the 4 bytes and "abc" needs 3, so only the lead is returned.
    EXPECT_EQ(UnscrambleChatText(3, reinterpret_cast<const u8*>(text.data()), 9, out, 4), 2u);
}

TEST(ChatScrambler, CharactersComeBackThroughTheLastMaps) {
    InitChatScrambler(9);
    const std::string s = Scramble(9, "Tibby");
    u8 out[16];
    // This call takes no key and uses the maps built last, so no other key may be used between it
    // and the scrambling above. The length 5 leaves out the mark, and no lead is added.
    const u32 n = UnscrambleChatChars(reinterpret_cast<const u8*>(s.data()), 5, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "Tibby");
}

}  // namespace
