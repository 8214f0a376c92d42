/*
 * Checks the exact lines that UDebug hands to its writer, their 255-byte limit, and what happens
 * when the writer throws. The fixture installs Capture as the writer before each test and takes it
 * out afterwards, so a line written by a test body lands in gLines unless gThrow is set. Both
 * variables are globals because the writer is a plain function without a context argument, and
 * SetUp resets them so that no test sees another's state.
 */
#include "core/UDebug.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/UError.h"

namespace {

std::vector<std::string> gLines;
bool gThrow = false;

void Capture(const u8* text, u32 length) {
    // Throws before recording, so a failed write leaves gLines unchanged.
    if (gThrow) UError::Throw(ErrCode::Unknown);
    gLines.emplace_back(reinterpret_cast<const char*>(text), length);
}

class DebugTest : public ::testing::Test {
protected:
    void SetUp() override {
        gLines.clear();
        gThrow = false;
        UDebug::SetWriter(&Capture);
    }
    void TearDown() override { UDebug::SetWriter(nullptr); }
};

SPString PString(const char* text) {
    SPString s{};
    // The length is a single byte, so text must not exceed 255 bytes.
    s.len = u8(std::strlen(text));
    std::memcpy(s.text, text, s.len);
    return s;
}

TEST_F(DebugTest, LinesFromTextFormatAndAssertion) {
    SPString text = PString("plain line");
    UDebug::WriteText(&text);
    UDebug::WriteFormat("%s has %d items", "list", 3);
    UDebug::ReportAssertion("x", 7);
    EXPECT_EQ(gLines, std::vector<std::string>({"plain line", "list has 3 items", "ASSERTION FAILED:  x  #7"}));
}

TEST_F(DebugTest, FormattedLinesAreCutTo255Bytes) {
    std::string long300(300, 'z');
    UDebug::WriteFormat("%s", long300.c_str());
    ASSERT_EQ(gLines.size(), 1u);
    EXPECT_EQ(gLines[0], std::string(255, 'z'));
}

TEST_F(DebugTest, TemplatesDropMissingParameters) {
    // The doubled caret gives one literal caret, ^1 has no parameter and gives nothing, which
    // leaves two blanks, and the lone caret at the end is dropped.
    SPString t = PString("line ^^0 ^1 end^");
    UDebug::WriteTemplate(&t, nullptr, 0);
    EXPECT_EQ(gLines, std::vector<std::string>({"line ^0  end"}));
}

TEST_F(DebugTest, FormattedWritesSwallowFailuresButTextDoesNot) {
    gThrow = true;
    EXPECT_NO_THROW(UDebug::WriteFormat("boom %d", 1));
    SPString t = PString("boom");
    EXPECT_NO_THROW(UDebug::WriteTemplate(&t, nullptr, 0));
    EXPECT_THROW(UDebug::WriteText(&t), SError);
}

// Without the platform's hooks there is no journal: enabling it opens nothing and lines are dropped.
TEST_F(DebugTest, WithoutTheFileLayerThereIsNoJournal) {
    UDebug::SetHooks(nullptr);
    EXPECT_NO_THROW(UDebug::EnableJournal(1));
    EXPECT_NO_THROW(UDebug::AppendToJournal(reinterpret_cast<const u8*>("x"), 1));
    UDebug::EnableJournal(0);
}

}  // namespace
