/*
 * Builds placeholder views from raw data bytes and checks that they hold two big-endian words,
 * stay invisible, and take part in neither drawing nor hit testing. Build makes the record, gives
 * it its class and runs that class's data reader; the tests then inspect the view alone or inside
 * a container.
 */
#include "ui/view/UPlaceholderView.h"

#include <gtest/gtest.h>

#include "graphics/UImage.h"
#include "ViewTestSupport.h"

using namespace ZqwViewTest;

namespace {
SPlaceholderView* Build(SView* parent, const u8* data, u32 length) {
    SView* v = UView::BeginView(UPlaceholderView::GetClass()->instanceSize, parent, Rp({0, 0, 40, 40}),
                                0x100, ModuleTag("T"));
    // BeginView is not told the class, so it is set here before InitFromData can be reached
    // through it.
    v->viewClass = UPlaceholderView::GetClass();
    v->viewClass->InitFromData(v, data, length, 0);
    return reinterpret_cast<SPlaceholderView*>(v);
}
}  // namespace

TEST(Placeholder, StaysHiddenAndKeepsTwoWordsForTheOwner) {
    struct Case { u32 length; u32 a, b; };
    const u8 data[9] = {0x12, 0x34, 0x56, 0x78, 0, 0, 0, 9, 0xFF};
    // Under 8 bytes both words stay zero; a ninth byte is ignored.
    constexpr Case kCases[] = {{0, 0, 0}, {7, 0, 0}, {8, 0x12345678, 9}, {9, 0x12345678, 9}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.length);
        SPlaceholderView* p = Build(nullptr, c.length ? data : nullptr, c.length);
        EXPECT_EQ(p->header.state & kViewVisible, 0);
        EXPECT_EQ(p->ownerWords[0], c.a);
        EXPECT_EQ(p->ownerWords[1], c.b);
        SView* v = &p->header;
        UView::DisposeView(&v);
    }
}

// A window that never replaces its placeholder shows nothing there and takes no click there.
TEST(Placeholder, IsNeverDrawnNorHit) {
    SContainerView* root = UContainerView::New(nullptr, Rp({0, 0, 40, 40}), 0x100);
    Build(&root->header, nullptr, 0);
    SImagePort* image = UImage::New(40, 40);
    UImage::FillAll(image, UColor::Make(1, 2, 3));
    UView::Draw(&root->header, image, Rp({0, 0, 40, 40}), 0);
    EXPECT_EQ(UImage::CountColors(image, Rp({0, 0, 40, 40}), 5), 1u);
    EXPECT_EQ(UContainerView::FindChildAt(root, &(const SPoint&)SPoint{5, 5}), nullptr);
    // The placeholder is still in the container, so the null hit above is not for want of a child.
    EXPECT_EQ(UView::GetClassCode(UContainerView::GetChild(root, 0)), FourCC("HOLD"));
    UImage::Dispose(&image);
    SView* v = &root->header;
    UView::DisposeView(&v);
}
