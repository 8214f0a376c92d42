#include "platform/UJournalFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/UFileSys.h"
#include "platform/USystem.h"
#include "platform/UTimer.h"
#include "TempFolder.h"

namespace {

struct Journals : ::testing::Test {
    TempFolder tmp;
    SProgramFolder saved = gProgramFolder;
    SPString name = PStr("Debug Journal.txt");
    void SetUp() override {
        gProgramFolder.path = const_cast<char*>(tmp.Path().c_str());
        gProgramFolder.length = u32(tmp.Path().size());
    }
    void TearDown() override { gProgramFolder = saved; }
    SJournalFile* Open(u32 flags = 0) { return UJournalFile::Open(ProgramFolder(), nullptr, 0, &name, nullptr, flags); }
    std::string Contents() { return tmp.Read("Debug Journal.txt"); }
};

TEST_F(Journals, ByteOrderMarkOnlyOnce) {
    SJournalFile* j = Open(kJournalAddByteOrderMark);
    EXPECT_EQ(UJournalFile::GetLength(j), 3u);
    UJournalFile::Dispose(&j);
    EXPECT_EQ(j, nullptr);
    j = Open(kJournalAddByteOrderMark);
    EXPECT_EQ(UJournalFile::GetLength(j), 3u);
    UJournalFile::Append(j, "x", 1);
    UJournalFile::Dispose(&j);
    EXPECT_EQ(Contents(), "\xEF\xBB\xBFx");
}

TEST_F(Journals, PagesAreRewrittenWhole) {
    tmp.Write("Debug Journal.txt", std::string(100, 'p'));
    SJournalFile* j = Open();
    std::string more(5000, 'm');
    UJournalFile::Append(j, more.data(), u32(more.size()));
    EXPECT_EQ(UJournalFile::GetLength(j), 5100u);
    UJournalFile::Append(j, "tail", 4);   // comes from the 1004-byte page copy
    UJournalFile::Dispose(&j);
    EXPECT_EQ(Contents(), std::string(100, 'p') + more + "tail");
    // A file of exactly two pages continues at offset 8192 with an empty page copy.
    tmp.Write("Debug Journal.txt", std::string(8192, 'q'));
    j = Open(kJournalAddByteOrderMark);
    UJournalFile::Append(j, "end", 3);
    UJournalFile::Dispose(&j);
    EXPECT_EQ(Contents(), std::string(8192, 'q') + "end");
}

TEST_F(Journals, Lines) {
    SJournalFile* j = Open();
    const char* text = "   hello journal  ";
    UJournalFile::AppendLine(j, reinterpret_cast<const u8*>(text), u32(strlen(text)), 0);
    std::string big(4000, 'a');
    big.replace(3963, 2, "\xC3\xA9");   // a character across byte 3964
    UJournalFile::AppendLine(j, reinterpret_cast<const u8*>(big.data()), u32(big.size()), 0);
    UJournalFile::Dispose(&j);
    std::string all = Contents();
    size_t first = all.find('\n');
    ASSERT_NE(first, std::string::npos);
    std::string line1 = all.substr(0, first);
    EXPECT_EQ(line1.substr(line1.size() - 15), "  hello journal") << line1;
    EXPECT_NE(line1.find(", "), std::string::npos);
    EXPECT_TRUE(line1.find(" AM  ") != std::string::npos || line1.find(" PM  ") != std::string::npos) << line1;
    std::string line2 = all.substr(first + 1);
    size_t textAt = line2.find("  a") + 2;
    EXPECT_EQ(line2.size() - textAt, 3963u + 1) << "cut before the split character, then the line feed";
    EXPECT_EQ(line2.back(), '\n');
}

// A line starts with the local time in the journal's fixed form.
TEST_F(Journals, LineTimeText) {
    std::string savedZone = getenv("TZ") ? getenv("TZ") : "";
    bool hadZone = getenv("TZ") != nullptr;
    setenv("TZ", "UTC0", 1);
    tzset();
    UTimer::SetClockSource([]() -> u64 { return 1797649445ULL * 1000000ULL; });   // 2026-12-19 03:04:05 UTC
    SJournalFile* j = Open();
    UJournalFile::AppendLine(j, reinterpret_cast<const u8*>("\tnote\n"), 6, 0);
    UJournalFile::Dispose(&j);
    UTimer::SetClockSource(nullptr);
    if (hadZone) setenv("TZ", savedZone.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    EXPECT_EQ(Contents(), "19 Dec 2026, 03:04:05 AM  note\n");
}

TEST_F(Journals, Errors) {
    tmp.Mkdir("Debug Journal.txt");
    EXPECT_NE(ErrorCodeOf([&] { Open(); }), 0u);
    EXPECT_EQ(ErrorCodeOf([] { UJournalFile::GetLength(nullptr); }), 0x10019u);
    EXPECT_EQ(ErrorCodeOf([] { UJournalFile::Append(nullptr, "x", 1); }), 0x10019u);
}

}  // namespace
