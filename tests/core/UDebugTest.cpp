#include "core/UDebug.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/UError.h"
#include "platform/USystem.h"

namespace {

std::vector<std::string> gLines;
bool gThrow = false;

void Capture(const u8* text, u32 length) {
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

TEST_F(DebugTest, JournalInTheProgramFolder) {
    char folder[] = "/tmp/zqw-journal-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    SProgramFolder saved = gProgramFolder;
    gProgramFolder.path = folder;
    gProgramFolder.length = u32(std::strlen(folder));
    UDebug::EnableJournal(1);
    UDebug::EnableJournal(1);   // already open: nothing more
    UDebug::AppendToJournal(reinterpret_cast<const u8*>("first"), 5);
    UDebug::EnableJournal(0);
    UDebug::AppendToJournal(reinterpret_cast<const u8*>("lost"), 4);   // closed: dropped
    UDebug::EnableJournal(1);   // an existing journal gets no second byte order mark
    UDebug::AppendToJournal(reinterpret_cast<const u8*>("  second  "), 10);
    UDebug::EnableJournal(0);
    UDebug::EnableJournal(0);
    std::ifstream in(std::string(folder) + "/Debug Journal.txt", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    gProgramFolder = saved;
    std::filesystem::remove_all(folder);
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(text.find("\xEF\xBB\xBF", 3), std::string::npos);
    // Each message is one time-stamped journal line.
    EXPECT_NE(text.find("M  first\n"), std::string::npos) << text;
    EXPECT_NE(text.find("M  second\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("lost"), std::string::npos);
    EXPECT_LT(text.find("first"), text.find("second"));
}

// A journal that cannot be opened is reported to the caller and leaves the journal closed.
TEST_F(DebugTest, JournalThatCannotOpen) {
    char folder[] = "/tmp/zqw-journal-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_EQ(mkdir((std::string(folder) + "/Debug Journal.txt").c_str(), 0700), 0);
    SProgramFolder saved = gProgramFolder;
    gProgramFolder.path = folder;
    gProgramFolder.length = u32(std::strlen(folder));
    EXPECT_THROW(UDebug::EnableJournal(1), SError);
    EXPECT_NO_THROW(UDebug::AppendToJournal(reinterpret_cast<const u8*>("x"), 1));
    gProgramFolder = saved;
    std::filesystem::remove_all(folder);
}

}  // namespace
