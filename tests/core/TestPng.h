#pragma once
// A plain RGB PNG with stored (uncompressed) deflate blocks: enough for a person to look at; and
// the tests' one way to write a screenshot, into $ZQW_SCREENSHOT_DIR (default: the build's
// screenshots/ folder).
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/Types.h"

namespace ZqwTestPng {

// rgb: width x height pixels of three bytes, rows top first.
inline bool Write(const std::string& path, int width, int height, const u8* rgb) {
    auto crc32 = [](const std::string& s) {
        u32 c = 0xFFFFFFFF;
        for (unsigned char ch : s) {
            c ^= ch;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320 & (0u - (c & 1)));
        }
        return ~c;
    };
    auto be32 = [](std::string& s, u32 v) {
        for (int i = 3; i >= 0; --i) s.push_back(char(v >> (8 * i)));
    };
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.append(reinterpret_cast<const char*>(rgb) + size_t(y) * size_t(width) * 3, size_t(width) * 3);
    }
    std::string z = "\x78\x01";
    u32 a = 1, b = 0;
    for (unsigned char ch : raw) a = (a + ch) % 65521, b = (b + a) % 65521;
    for (size_t at = 0; at < raw.size() || at == 0;) {
        size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(char(n & 0xFF));
        z.push_back(char(n >> 8));
        z.push_back(char(~n & 0xFF));
        z.push_back(char((~n >> 8) & 0xFF));
        z.append(raw, at, n);
        at += n;
        if (n == 0) break;
    }
    be32(z, b << 16 | a);
    std::string png = "\x89PNG\r\n\x1a\n";
    auto chunk = [&](const char* type, const std::string& body) {
        be32(png, u32(body.size()));
        std::string typed = std::string(type, 4) + body;
        png += typed;
        be32(png, crc32(typed));
    };
    std::string ihdr;
    be32(ihdr, u32(width));
    be32(ihdr, u32(height));
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", "");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && ok;
}

#ifndef ZQW_SCREENSHOT_DEFAULT_DIR
#define ZQW_SCREENSHOT_DEFAULT_DIR "screenshots"
#endif

// Where a screenshot of this name goes: the screenshot folder (made when missing).
inline std::string ScreenshotPath(const std::string& name) {
    const char* env = std::getenv("ZQW_SCREENSHOT_DIR");
    std::string dir = env && env[0] ? env : ZQW_SCREENSHOT_DEFAULT_DIR;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    for (size_t at = 1; at <= dir.size(); ++at)
        if (at == dir.size() || dir[at] == '/') mkdir(dir.substr(0, at).c_str(), 0755);   // mkdir -p
    return dir + "/" + name;
}

// A screenshot for a person to look at; its path is printed.
inline bool WriteScreenshot(const std::string& name, int width, int height, const u8* rgb) {
    const std::string path = ScreenshotPath(name);
    std::printf("screenshot: %s\n", path.c_str());
    return Write(path, width, height, rgb);
}

}  // namespace ZqwTestPng
