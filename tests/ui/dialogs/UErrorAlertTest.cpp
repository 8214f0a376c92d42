// The alert's text: prefix, message and ID, the ID on its own line, the cuts.
#include "ui/dialogs/UErrorAlert.h"

#include <gtest/gtest.h>

#include <string>

#include "core/UError.h"

namespace {

SError Make(u32 code, const char* text) {
    SError e;
    e.code = code;
    e.text = text;
    return e;
}

SPString P(const std::string& s) {
    SPString p = {};
    p.len = u8(s.size() > 255 ? 255 : s.size());
    for (u32 i = 0; i < p.len; ++i) p.text[i] = u8(s[i]);
    return p;
}

std::string Build(const SError& e, const SPString* prefix, u32 capacity = UError::kAlertTextCapacity) {
    u8 out[UError::kAlertTextCapacity + 8];
    const u32 n = UError::BuildAlertText(&e, prefix, out, capacity);
    return std::string(reinterpret_cast<char*>(out), n);
}

struct Case {
    const char* prefix;   // null: none
    u32 code;
    const char* expected;
};

TEST(ErrorAlertText, PrefixMessageAndTheIdOnALineOfItsOwn) {
    const Case cases[] = {
        {nullptr, 0x70009, "An unknown error has occurred.\n(ID 7/9)"},
        {"Upload: ", 0x1000c, "Upload: Specified item does not exist.\n(ID 1/12)"},
        {"", 0x1000c, "Specified item does not exist.\n(ID 1/12)"},
        // A "(" of the prefix is no break: the break goes after the prefix.
        {"Chat (lobby): ", 0x1000c, "Chat (lobby): Specified item does not exist.\n(ID 1/12)"},
        {"(", 0x1000c, "(Specified item does not exist.\n(ID 1/12)"},
        // A prefix ending in a blank just before the message: the blank is the prefix's.
        {"A (b) ", 0x1000c, "A (b) Specified item does not exist.\n(ID 1/12)"},
    };
    for (const Case& c : cases) {
        SError e = Make(c.code, nullptr);
        SPString p = c.prefix ? P(c.prefix) : SPString{};
        EXPECT_EQ(Build(e, c.prefix ? &p : nullptr), c.expected) << (c.prefix ? c.prefix : "(none)");
    }
}

TEST(ErrorAlertText, TheLongPrefixIsCutOnACharacterAndTheBufferIsNeverOverrun) {
    // 254 ASCII bytes and a two-byte character across the 255-byte cut.
    std::string prefix(254, 'p');
    prefix += "\xC3\xA9";
    SPString p = {};
    p.len = 255;
    for (u32 i = 0; i < 255; ++i) p.text[i] = u8(prefix[i]);
    SError e = Make(0x1000c, nullptr);
    const std::string text = Build(e, &p);
    EXPECT_EQ(text.substr(0, 255), std::string(254, 'p') + "S");   // the half character is gone
    EXPECT_EQ(text.substr(254), "Specified item does not exist.\n(ID 1/12)");
    for (u32 cap = 0; cap < 40; ++cap) {
        const std::string cut = Build(e, &p, cap);
        EXPECT_LE(cut.size(), cap);
        EXPECT_EQ(cut.find('\n'), std::string::npos) << cap;   // all prefix: nothing of it changes
    }
}

TEST(ErrorAlertText, NoErrorNoText) {
    u8 out[16];
    EXPECT_EQ(UError::BuildAlertText(nullptr, nullptr, out, sizeof out), 0u);
}

}  // namespace
