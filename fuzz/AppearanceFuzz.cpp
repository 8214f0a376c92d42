// Appearance files of any bytes: validation never reads outside them, and once one is installed
// every appearance operation, on rectangles and states of every kind, stays inside it and the port.
// The same bytes as a packed colour list and as a saved appearance record (the settings file is
// outside bytes too). Seeds: the files zqw_vumc writes from tests/data/appearance
// (generated/appearance/*.vum).
#include <vector>

#include "core/UError.h"
#include "core/URandom.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UInterface.h"
#include "graphics/appearance/UThemeDraw.h"
#include "ui/appearance/UAppearance.h"

namespace {

// Tries one input as a packed colour list, a saved appearance record and an appearance file, and
// goes on to draw only if the file is accepted. The 24 rounds take their rectangles, states and
// numbers from a generator seeded by the input, so a given input repeats its calls. Drawing
// results are not checked: a failure shows as a crash or a sanitizer report. The port and the
// manager are created once and shared by later inputs.
u32 Seed(const u8* data, size_t size) {
    u32 seed = u32(size) * 2654435761u;
    // Samples the first byte and every 97th after it: 200 bytes give bytes 0, 97 and 194. A change
    // to other bytes keeps the seed, and so the same arguments.
    for (size_t i = 0; i < size; i += 97) seed = seed * 31 + data[i];
    return seed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 22) return 0;
    static SImagePort* port = UImage::New(96, 80);
    std::vector<u8> bytes(data, data + size);   // exact size, so overreads are caught
    u32 colors[kThemeColorCount], count = 0;
    UAppearance::UnpackColors(bytes.data(), u32(bytes.size()), colors, &count);
    static SAppearanceManager* manager = [] {
        UAppearance::SetMessageProc([](u32, u32, const SPString*, const SPString*) {});
        return UAppearance::New();
    }();
    // A refused record does not end the run: the same bytes are still tried as a file.
    UError::RunCaught([&] { UAppearance::Restore(manager, bytes.data(), u32(bytes.size())); }, UError::kSwallowErrors);
    UAppearance::IsForOtherSystem(bytes.data(), u32(bytes.size()), false);
    bool valid = true;
    UError::RunCaught([&] { UInterface::SetAppearanceData(bytes.data(), u32(bytes.size())); },
                      [&](const SError&) { valid = false; });
    if (!valid) return 0;
    u32 seed = Seed(data, size);
    auto any = [&](i32 low, i32 high) { return URandom::GetInRange(&seed, low, high); };
    std::vector<u32> frameBuffer(120 * 90);
    // The buffer holds exactly 120 * 90 pixels in rows of 480 bytes, so a write past the last row
    // leaves the vector.
    SPixmap frame = {120, 90, 32, 120 * 4, 0, 0, reinterpret_cast<u8*>(frameBuffer.data()), nullptr};
    // These are 25 characters, the upper limit of the lengths passed with them below; a larger one
    // would run past the text.
    static const u8 kText[] = "Title text that runs long";
    for (int round = 0; round < 24; ++round) {
        const SRect r = {any(-20, 60), any(-20, 50), 0, 0};
        // Negative sizes give inverted rectangles, and large ones leave the port: left 60 with
        // width 140 ends at 200, where the port is 96 wide.
        const SRect rect = {r.left, r.top, r.left + any(-4, 140), r.top + any(-4, 120)};
        const u32 state = u32(any(0, 0xFFFF));
        const u32 part = u32(any(0, 10));
        const SPoint point = {any(-30, 130), any(-30, 110)};
        SThemeLabelInfo label = {state, 0, kText, u32(any(0, 25)), 0};
        SThemeIconButtonInfo icon = {state, u32(any(0, 200)), 0, kText, u32(any(0, 25)), u32(any(0, 0x7FF))};
        // The numbers are picked independently, here and for progress and scroll, so pairs such as
        // 90 with 10 and 10 with 90 both come up.
        SThemeSliderInfo slider = {state, u32(any(0, 100)), u32(any(0, 100)), 0};
        SThemeProgressInfo progress = {state, 0, u64(any(0, 1000)), u64(any(0, 1000))};
        SThemeListHeaderInfo header = {state, any(-40, 40), 0, kText, u32(any(0, 25))};
        SThemeMenuItemInfo item = {};
        item.text = kText, item.length = u32(any(0, 25)), item.flags = u32(any(0, 0x7FFFFFF));
        SThemeScrollInfo scroll = {state, part, u32(any(0, 1000)), u32(any(0, 1000)), u32(any(0, 1000)),
                                   u32(any(0, 1000))};
        SThemeFrameInfo frameInfo = {state, part, nullptr, kText, u32(any(0, 25)), u32(any(0, 0x7FFFFFFF))};
        // Unlike rect this is never inverted: left is at most 30 and right at least 40, while top
        // and bottom can meet at 30. It can still stick out of the frame by 10 pixels on each
        // side.
        const SRect frameRect = {any(-10, 30), any(-10, 30), any(40, 130), any(30, 100)};
        SRect out;
        SScrollBarGeometry geometry;
        u8 a, b, c, d, changed;
        u32 n1, n2, n3, hit;
        const u8 flags = u8(state);
        UThemeDraw::TryFillThemeColor(port, &rect, u32(any(0, 3)));
        UThemeDraw::TryDrawPushButton(port, &rect, &label);
        UThemeDraw::TryDrawCheckBox(port, &rect, &label);
        UThemeDraw::TryGetCheckBoxRect(&rect, &label, &out);
        UThemeDraw::TryDrawIconButton(port, &rect, &icon);
        UThemeDraw::TryDrawPopupButton(port, &rect, &label);
        UThemeDraw::TryDrawColorWell(port, &rect, state, 0x11223300, u8(state >> 8));
        UThemeDraw::TryDrawSeparator(port, &rect);
        // The narrower state stays in label for the menu title further down too, so moving a call
        // across this line changes the states it sees.
        label.state = u32(any(0, 5));
        UThemeDraw::TryDrawGroupBox(port, &rect, &label);
        UThemeDraw::TryDrawProgressBar(port, &rect, &progress);
        UThemeDraw::TryGetProgressChangeRect(&rect, &progress, u64(any(0, 1000)), u64(any(0, 1000)), &out, &changed);
        UThemeDraw::TryDrawSlider(port, &rect, &slider);
        UThemeDraw::TryGetSliderGeometry(&rect, &flags, &n1, &n2, &n3);
        UThemeDraw::TryDrawListHeader(port, &rect, &header);
        UThemeDraw::TryDrawExpandBox(port, &rect, state);
        UThemeDraw::TryDrawStatusLight(port, &rect, u32(any(0, 12)));
        UThemeDraw::TryDrawMenuBackground(port, &rect);
        UThemeDraw::TryDrawMenuItem(port, &rect, &item);
        UThemeDraw::TryDrawMenuFrame(port, &rect);
        UThemeDraw::TryDrawMenuTitle(port, &rect, &label);
        UThemeDraw::TryDrawScrollBar(port, &rect, &scroll);
        UThemeDraw::TryGetScrollBarGeometry(&rect, &scroll, &geometry);
        UThemeDraw::DrawScrollBar(port, &rect, &scroll);
        UThemeDraw::TryDrawWindowFrame(&frame, &frameRect, &frameInfo);
        UThemeDraw::TryDrawGrowBox(&frame, &frameRect, &frameInfo);
        UThemeDraw::TryHitTestWindowFrame(&frameRect, &frameInfo, &point, &hit);
        UThemeDraw::TryGetWindowFramePartRect(&frameRect, &frameInfo, part, &out);
        UThemeDraw::TryGetWindowFrameMargins(frameInfo.style, &a, &b, &c, &d);
        UThemeDraw::TryHasWindowFramePart(frameInfo.style, part, &a);
        UThemeDraw::DrawWindowFrame(&frame, &frameRect, &frameInfo);
    }
    // This comes while bytes still exists, so the input's data is not left installed after the
    // vector is freed.
    UInterface::SetAppearanceData(nullptr, 0);
    return 0;
}
