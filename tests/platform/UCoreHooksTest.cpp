// The platform's hooks in the core: the debug journal in the program's folder and the clocks.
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

#include "core/UDebug.h"
#include "core/UError.h"
#include "core/UFileType.h"
#include "platform/UCoreHooks.h"
#include "core/UTime.h"
#include "platform/UFileSys.h"
#include "platform/USystem.h"
#include "platform/UTimer.h"

namespace {

class DebugTest : public ::testing::Test {
protected:
    void SetUp() override { UCoreHooks::Install(); }
};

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

// Item names and flattened paths come from the file layer once the hooks are in.
TEST(CoreHooks, ItemNamesComeFromTheFileLayer) {
    UCoreHooks::Install();
    SPString name = {};
    UFileType::GetItemName(RootFolder(), &name);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.text), name.len), "/");
}

// Replacing the platform's clock source moves the core's dates and elapsed times with it.
TEST(CoreHooks, TheCoreReadsThePlatformsReplaceableClock) {
    static u64 now = 1089385445ULL * 1000000;   // 2004-07-09 15:04:05 UTC
    UTimer::SetClockSource([] { return now; });
    EXPECT_EQ(UTime::GetClockTime(), UTimer::GetCurrentTime());
    setenv("TZ", "UTC0", 1);
    tzset();
    SDateTime d;
    UTime::GetCurrentDate(0, &d);
    EXPECT_EQ(std::vector<int>({d.year, d.month, d.day, d.hour, d.minute, d.second}),
              std::vector<int>({2004, 7, 9, 15, 4, 5}));
    const u64 start = UTimer::GetMicroseconds();
    now += 1500000;
    EXPECT_EQ(UTime::GetMicrosecondsSince64(start), 1500000u);
    UTimer::SetClockSource(nullptr);
    unsetenv("TZ");
    tzset();
}

}  // namespace
