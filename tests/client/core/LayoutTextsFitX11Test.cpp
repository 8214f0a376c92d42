// Every window layout the program carries, built and drawn at its own size in the application's
// appearance: no fixed text of it (labels, buttons, pop-up buttons, check boxes) is cut to fit its
// control. A layout added later is checked without a line here.
#include "client/core/AppFixture.h"

#include <string>
#include <vector>

#include "core/UResource.h"
#include "core/UWire.h"
#include "graphics/UImage.h"
#include "ui/view/UViewLayout.h"

namespace UResourceData {
extern const u8 kContainer[];
extern const u32 kContainerSize;
}  // namespace UResourceData

using namespace ZqwClientTest;

namespace {

std::vector<u32> LayoutIds() {
    std::vector<u32> ids;
    const u8* rez = UResourceData::kContainer;
    const u32 count = UWire::GetU32(rez + 20);
    for (u32 i = 0; i < count; ++i) {
        const u8* entry = rez + UResource::kHeaderSize + i * UResource::kEntrySize;
        if (UWire::GetU32(entry) == UView::kLayoutType) ids.push_back(UWire::GetU32(entry + 4));
    }
    return ids;
}

std::string Name(u32 id) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) s += char(id >> shift);
    return s;
}

class LayoutTextsFitX11 : public AppFixture {};

TEST_F(LayoutTextsFitX11, NoFixedTextOfAnyLayoutIsCut) {
    if (IsSkipped()) return;
    Construct();
    {
        // The count moves when a text is cut, and only then.
        SImagePort* port = UImage::New(40, 16);
        const SRect narrow = {0, 0, 40, 16};
        const u8 text[] = "A caption wider than forty pixels";
        const u64 before = UImage::GetCutTextCount();
        UImage::DrawTextTruncated(port, SFontDesc{}, &narrow, text, 2, 0);
        EXPECT_EQ(UImage::GetCutTextCount(), before);
        UImage::DrawTextTruncated(port, SFontDesc{}, &narrow, text, sizeof text - 1, 0);
        EXPECT_EQ(UImage::GetCutTextCount(), before + 1);
        UImage::Dispose(&port);
    }
    const std::vector<u32> ids = LayoutIds();
    ASSERT_GE(ids.size(), 6u);
    for (u32 id : ids) {
        SCOPED_TRACE(Name(id));
        SWindow* w = UView::NewWindowFromResource(sizeof(SWindow), id, nullptr, 0, 0, nullptr);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->root, nullptr);
        const SRect& b = w->root->bounds;
        SImagePort* port = UImage::New(b.right - b.left, b.bottom - b.top);
        UImage::SetOrigin(port, -b.left, -b.top);
        const u64 before = UImage::GetCutTextCount();
        UView::Draw(w->root, port, &b, 0);
        EXPECT_EQ(UImage::GetCutTextCount(), before) << "a text of the layout " << Name(id) << " is cut";
        UImage::Dispose(&port);
        UView::DisposeWindow(&w);
    }
}

}  // namespace
