// The font chooser's sample text: valid UTF-8, English first, twelve paragraphs.
#include "ui/dialogs/UFontChooser.h"

#include <gtest/gtest.h>

#include <string>

#include "core/UText.h"

namespace {

TEST(FontChooserSample, TwelveParagraphsOfValidUtf8StartingInEnglish) {
    u32 length = 0;
    const u8* text = UFontChooser::GetSampleText(&length);
    ASSERT_NE(text, nullptr);
    const std::string s(reinterpret_cast<const char*>(text), length);
    EXPECT_EQ(s.substr(0, s.find("\n\n")),
              "English: Jaded zombies acted quietly but kept driving their oxen forward.  0123456789");
    EXPECT_GT(length, 1100u);
    EXPECT_LT(length, 1400u);
    // Every character decodes whole.
    for (u32 at = 0; at < length;) {
        u32 used = 0;
        const u32 c = UText::DecodeUtf8(text + at, length - at, &used);
        ASSERT_GT(used, 0u) << at;
        ASSERT_NE(c, 0xFFFDu) << "at " << at;
        at += used;
    }
    const char* names[] = {"French: ", "Polish: ", "Czech: ", "Russian: ", "Greek: ", "Hebrew: ",
                           "Japanese (Hiragana): ", "Japanese: ", "Korean: ", "Thai: ", "Hindi: "};
    size_t at = 0;
    for (const char* name : names) {
        const size_t p = s.find(std::string("\n\n") + name, at);
        ASSERT_NE(p, std::string::npos) << name;   // in this order, each after a blank line
        at = p + 2;
    }
}

}  // namespace
