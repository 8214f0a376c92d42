/*
 * Feeds a group box its class data cut short at each length, then checks that setting a title on a
 * running box invalidates it once and reads back. The second test also checks the separator's
 * registered code.
 */
#include "ui/view/classes/UGroupBoxView.h"

#include "ui/view/classes/USeparatorView.h"
#include "ui/view/ViewTestSupport.h"

using namespace ZqwViewTest;

// In the data, byte 10 is the style 3, byte 11 the title length 2, and "Gb" follows. Only all 14
// bytes are accepted: at 13 the title is cut, and the style stays 0 as well.
TEST(UGroupBoxView, ClassDataAtEveryLength) {
    UView::RegisterGroupBox();
    const u8 data[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 2, 'G', 'b'};
    const SRect r = {0, 0, 100, 60};
    for (u32 n = 0; n <= sizeof data; ++n) {
        Host host;
        const SViewClass* c = UView::GetClassByCode(FourCC("BOX!"));
        ASSERT_NE(c, nullptr);
        SView* v = UView::BeginView(c->instanceSize, host.view(), &r, kViewOptVisible, 0);
        v->viewClass = c;
        // The copy holds exactly n bytes, so a read past n leaves the vector's contents instead of
        // finding the rest of data.
        std::vector<u8> copy(data, data + n);
        c->InitFromData(v, copy.data(), n, 0);
        u8 back[4] = {};
        EXPECT_EQ(UView::GetText(v, back, 4), n == sizeof data ? 2u : 0u) << n;
        EXPECT_EQ(reinterpret_cast<SGroupBoxView*>(v)->style, n == sizeof data ? 3 : 0) << n;
        UView::DisposeView(&v);
    }
}

TEST(UGroupBoxView, TitleAndFontSlots) {
    Host host;
    const SRect r = {0, 0, 100, 60};
    SView* v = UView::NewGroupBox(host.view(), &r, kViewOptVisible, 0, nullptr, 0);
    host.invalidated.clear();
    UView::SetText(v, reinterpret_cast<const u8*>("Box"), 3);
    EXPECT_EQ(host.invalidated.size(), 1u);
    u8 back[4] = {};
    EXPECT_EQ(UView::GetText(v, back, 4), 3u);
    UView::DisposeView(&v);
    UView::RegisterSeparator();
    EXPECT_EQ(UView::GetClassByCode(FourCC("SEPR")), USeparatorView::GetClass());
}
