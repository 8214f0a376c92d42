// Every window layout the program carries, built and drawn at its own size in the application's
// appearance: no fixed text of it (labels, buttons, pop-up buttons, check boxes) is cut to fit its
// control. Views the layout hides (pages shown one at a time) are drawn too. A layout added later
// is checked without a line here.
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

// Sets the visible flag of every view record, children after their parent's head.
bool ShowEveryRecord(u8* p, u64 left, u64* used, int depth) {
    if (depth > 16 || left < UView::kViewRecordSize) return false;
    const u64 head = (UView::kViewRecordSize + u64(UWire::GetU32(p + 20)) + 3) & ~u64(3);
    if (head > left) return false;
    UWire::PutU16(p + 32, u16(UWire::GetU16(p + 32) | kViewVisible));
    u64 at = head;
    for (u32 i = 0, n = UWire::GetU16(p + 38); i < n; ++i) {
        u64 child = 0;
        if (!ShowEveryRecord(p + at, left - at, &child, depth + 1)) return false;
        at += child;
    }
    *used = at;
    return true;
}

std::vector<u8> EverythingShown(u32 id) {
    u32 size = 0;
    const auto* data = static_cast<const u8*>(UResource::Get(UView::kLayoutType, id, &size));
    std::vector<u8> copy(data, data + size);
    const u64 first = (UView::kLayoutHeaderSize + u64(UWire::GetU32(copy.data() + 28)) + 3) & ~u64(3);
    u64 used = 0;
    if (first > copy.size() || !ShowEveryRecord(copy.data() + first, copy.size() - first, &used, 0)) copy.clear();
    return copy;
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
        const std::vector<u8> layout = EverythingShown(id);
        ASSERT_FALSE(layout.empty()) << "the layout's records do not add up";
        SWindow* w = UView::BuildWindowFromLayout(sizeof(SWindow), layout.data(), u32(layout.size()), 0, nullptr, 0,
                                                  0, nullptr);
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
