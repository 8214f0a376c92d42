// The tests' one screenshot helper: every screenshot lands in $ZQW_SCREENSHOT_DIR, or without it in
// the build's screenshots/ folder, made when missing; never in the folder the test runs in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/TestPng.h"

TEST(ScreenshotHelper, WritesIntoTheScreenshotFolder) {
    char made[] = "/tmp/zqw-shots-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string tmp = made;
    const char* before = std::getenv("ZQW_SCREENSHOT_DIR");
    const std::string saved = before ? before : "";
    const u8 rgb[3 * 2] = {255, 0, 0, 0, 0, 255};

    setenv("ZQW_SCREENSHOT_DIR", (tmp + "/shots/nested").c_str(), 1);
    EXPECT_EQ(ZqwTestPng::ScreenshotPath("a.png"), tmp + "/shots/nested/a.png");
    ASSERT_TRUE(ZqwTestPng::WriteScreenshot("a.png", 2, 1, rgb));
    std::ifstream in(tmp + "/shots/nested/a.png", std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_NE(access("a.png", F_OK), 0) << "written into the current folder";

    unsetenv("ZQW_SCREENSHOT_DIR");
    EXPECT_EQ(ZqwTestPng::ScreenshotPath("b.png"), std::string(ZQW_SCREENSHOT_DEFAULT_DIR) + "/b.png");
    EXPECT_EQ(std::string(ZQW_SCREENSHOT_DEFAULT_DIR).rfind('/') + 1,
              std::string(ZQW_SCREENSHOT_DEFAULT_DIR).size() - std::string("screenshots").size());
    if (before) setenv("ZQW_SCREENSHOT_DIR", saved.c_str(), 1);
    std::filesystem::remove_all(tmp);
}
