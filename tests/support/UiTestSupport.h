#pragma once
// Helpers shared by the toolkit's unit tests: the error a call raises, and a drawn port as a PNG.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/TestPng.h"
#include "core/UError.h"
#include "core/UResource.h"
#include "graphics/UImage.h"
#include "platform/UAppHooks.h"
#include "platform/TempFolder.h"
#include "platform/USystem.h"

namespace ZqwUiTest {

// The code and module tag of the error f raises; {0, 0} when it raises none.
template <typename F>
std::pair<u32, u32> Raised(F f) {
    try {
        f();
    } catch (const SError& e) {
        return {e.code, e.tag};
    }
    return {0, 0};
}

// The top left width x height pixels of a port as a screenshot (core/TestPng.h).
inline bool WritePortScreenshot(const std::string& name, const SImagePort* port, i32 width, i32 height) {
    std::vector<u8> rgb;
    rgb.reserve(size_t(width) * size_t(height) * 3);
    for (i32 y = 0; y < height; ++y)
        for (i32 x = 0; x < width; ++x) {
            const u32 c = UImage::GetPixel(port, x, y);
            rgb.push_back(u8(c >> 8));
            rgb.push_back(u8(c >> 16));
            rgb.push_back(u8(c >> 24));
        }
    return ZqwTestPng::WriteScreenshot(name, width, height, rgb.data());
}

// A message handler's record: On is the handler, the object its context.
struct Answers {
    std::vector<SViewMessage> got;
    static void On(void* context, SViewMessage* m) { static_cast<Answers*>(context)->got.push_back(*m); }
};

// A temporary folder that stands as the program's folder for as long as the object lives.
class ProgramFolderInTemp : public TempFolder {
public:
    ProgramFolderInTemp() : saved_(gProgramFolder) {
        gProgramFolder.path = const_cast<char*>(Path().c_str());
        gProgramFolder.length = u32(Path().size());
    }
    ~ProgramFolderInTemp() { gProgramFolder = saved_; }

private:
    SProgramFolder saved_;
};

#ifdef ZQW_LAYOUT_REZ
// The layout fixtures' container, compiled from tests/data/layouts at build time; read once.
inline const std::vector<u8>& LayoutFixtures() {
    static const std::vector<u8> bytes = [] {
        std::ifstream in(ZQW_LAYOUT_REZ, std::ios::binary);
        return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

// The layout fixtures are the resource container for as long as the object lives.
struct LayoutContainer {
    LayoutContainer() { UResource::SetContainer(LayoutFixtures().data(), u32(LayoutFixtures().size())); }
    ~LayoutContainer() { UResource::SetContainer(nullptr, 0); }
    LayoutContainer(const LayoutContainer&) = delete;
    LayoutContainer& operator=(const LayoutContainer&) = delete;
};
#endif

}  // namespace ZqwUiTest
