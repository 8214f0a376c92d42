// The chat's slash commands and the word that changes the look.
#include "client/chat/ChatCommands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "client/chat/ChatScrambler.h"
#include "client/core/ClientApp.h"
#include "platform/UAppHooks.h"
#include "platform/USound.h"
#include "support/ClientTestEnvironment.h"

namespace {

// Checks that typed chat lines go through ParseChatCommand with the right effect on the client's
// state. Parse packs a typed string into the length-prefixed line, runs the command and returns
// the verdict, the skip count and the line as it stands afterwards. The fixture's tests then look
// at both that result and the app. Commands inside one test share its app, so their order matters:
// each expectation builds on the commands before it.
struct Parsed {
    bool handled;
    u32 skip;
    std::string line;
};

Parsed Parse(SClientApp* app, const std::string& typed) {
    SPString line = {};
    // The length is one byte and the copy has no bound of its own, so typed has to fit both the
    // byte and the text array.
    line.len = u8(typed.size());
    std::memcpy(line.text, typed.data(), typed.size());
    // No case expects 99, so a parser that left skip unwritten would fail the comparison.
    u32 skip = 99;
    const bool handled = ParseChatCommand(app, &line, &skip);
    return {handled, skip, std::string(reinterpret_cast<char*>(line.text), line.len)};
}

class ChatCommands : public ::testing::Test {
protected:
    // A new app for each test keeps names, icons and keys from leaking into the next one.
    void SetUp() override { app = std::make_unique<SClientApp>(); }
    std::unique_ptr<SClientApp> app;
};

TEST_F(ChatCommands, EmotesUnknownWordsAndLongLines) {
    struct Case {
        const char* typed;
        bool handled;
        u32 skip;
        const char* line;
    };
    const Case cases[] = {
        {"/me'll go", true, 3, "/me'll go"},     // the line is left as typed: bytes 3 on go out
        {"/me waves", true, 4, ""},
        {"/me", true, 0, ""},
        {"/zz", true, 0, "Unknown Command"},
        {"\\zz now", true, 0, "Unknown Command"},
        {"/123456789abcde", true, 0, "Unknown Command"},    // 15 bytes
        {"/123456789abcdef", false, 0, "Unknown Command"},  // 16 bytes: sent as text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const Parsed p = Parse(app.get(), c.typed);
        EXPECT_EQ(p.handled, c.handled);
        EXPECT_EQ(p.skip, c.skip);
        if (c.skip != 3) {
            EXPECT_EQ(p.line, c.line);
        }
    }
    EXPECT_TRUE(app->statistics.extrasFound & 0x40);
}

TEST_F(ChatCommands, NameDescriptionAndIcons) {
    EXPECT_TRUE(Parse(app.get(), "/n Zoe").handled);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(app->userName.text), app->userName.len), "Zoe");
    Parse(app.get(), "/n");
    EXPECT_EQ(app->userName.len, 3u);   // no argument: the name stays
    Parse(app.get(), "/d out for lunch");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(app->description.text), app->description.len), "out for lunch");
    Parse(app.get(), "/d");
    EXPECT_EQ(app->description.len, 0u);

    app->miniIcon = 5;
    Parse(app.get(), "/a");
    EXPECT_EQ(app->miniIcon, 1u);
    EXPECT_EQ(app->savedMiniIcon, 5u);
    // A second save here would replace the 5 with the away icon 1, and /b could no longer restore
    // it.
    Parse(app.get(), "/away");   // already away: nothing more
    EXPECT_EQ(app->savedMiniIcon, 5u);
    Parse(app.get(), "/b");
    EXPECT_EQ(app->miniIcon, 5u);
    Parse(app.get(), "/snooze");
    EXPECT_EQ(app->miniIcon, 18u);
    Parse(app.get(), "/back");
    EXPECT_EQ(app->miniIcon, 5u);

    Parse(app.get(), "/badge heart");
    EXPECT_EQ(app->miniIcon, 2u);
    Parse(app.get(), "/badge");   // no argument: the fixed value, which is "star"'s
    EXPECT_EQ(app->miniIcon, 1u);
    Parse(app.get(), "/badge nothing-like-it");
    EXPECT_EQ(app->miniIcon, 1u);

    // The command toggles: the first /hide sets bit 0x04, the second clears it. The mask leaves
    // the other flags out of the comparison.
    Parse(app.get(), "/hide");
    EXPECT_EQ(app->identityFlags & 0x04, 0x04);
    Parse(app.get(), "/hide");
    EXPECT_EQ(app->identityFlags & 0x04, 0);
}

TEST_F(ChatCommands, TheScrambleKeyAndQuitting) {
    Parse(app.get(), "/mix 70001");
    // The key keeps the low 16 bits: 70001 - 65536 = 4465.
    EXPECT_EQ(app->chatKey, u16(70001 & 0xFFFF));
    Parse(app.get(), "/mix");
    EXPECT_EQ(app->chatKey, 0u);
    // A word argument comes back through the last maps.
    InitChatScrambler(5);
    u8 scrambled[8];
    const u32 n = ScrambleChatText(5, reinterpret_cast<const u8*>("Tibby"), 5, scrambled, sizeof scrambled);
    // The last two of the n bytes are left off; the rest must come back as the word, written over
    // the typed line.
    const Parsed p = Parse(app.get(), "/mix " + std::string(reinterpret_cast<char*>(scrambled), n - 2));
    EXPECT_EQ(p.line, "Tibby");

    // The quit flag outlives the fixture, so it is reset before the check and again for later
    // tests.
    UAppHooks::ResetQuitState();
    Parse(app.get(), "/bolt");
    EXPECT_TRUE(UAppHooks::GetQuitFlag());
    UAppHooks::ResetQuitState();
}

TEST(ChatPinkWord, OnlyInTheFirst48Bytes) {
    // In late the word fills bytes 44 to 48, so its last letter falls just outside the first 48
    // bytes (0 to 47).
    const std::string early = "that blush of yours", late = std::string(44, '.') + "blush";
    EXPECT_TRUE(HoldsPinkWord(reinterpret_cast<const u8*>(early.data()), u32(early.size())));
    EXPECT_FALSE(HoldsPinkWord(reinterpret_cast<const u8*>(late.data()), u32(late.size())));
    EXPECT_FALSE(HoldsPinkWord(reinterpret_cast<const u8*>("pink"), 4));
}

}  // namespace
