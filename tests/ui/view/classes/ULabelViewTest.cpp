/*
 * Drives the two label views and checks the text they hold, when they ask for a redraw, how they
 * load from class data and when the context menu opens. One label copies the text it is given and
 * the other keeps a pointer to the caller's bytes, so the same calls have different results on
 * each. Tests act through UView calls and read the result back with GetText or from the instance
 * fields; the host's record of invalidations shows whether a redraw was asked for.
 */
#include "ui/view/classes/ULabelView.h"

#include <cstring>

#include "core/UString.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"
#include "ui/view/classes/UStaticLabelView.h"
#include "ui/view/classes/UViewPress.h"
#include "ui/view/ViewTestSupport.h"

using namespace ZqwViewTest;

namespace {
const SRect kRect = {0, 0, 100, 20};
const u8 kText[] = "Hello";
}  // namespace

TEST(ULabelView, SameTextIsNotRedrawnOtherTextIs) {
    Host host;
    SView* v = UView::NewLabel(host.view(), &kRect, kViewOptVisible, nullptr, 0);
    // The rows run in order on one label, so each result depends on the text left by the row
    // before: "abd" differs from "abc" at the same length, and clearing "abcd" redraws once, after
    // which a second "" changes nothing.
    const struct { const char* text; bool redraw; } table[] = {
        {"abc", true}, {"abc", false}, {"abd", true}, {"abcd", true}, {"", true}, {"", false},
    };
    for (const auto& r : table) {
        host.invalidated.clear();
        const u32 n = u32(std::strlen(r.text));
        UView::SetText(v, reinterpret_cast<const u8*>(r.text), n);
        EXPECT_EQ(!host.invalidated.empty(), r.redraw) << r.text;
        u8 back[8] = {};
        EXPECT_EQ(UView::GetText(v, back, sizeof back), n);
        EXPECT_EQ(std::memcmp(back, r.text, n), 0);
    }
    UView::DisposeView(&v);
}

TEST(ULabelView, KeepsACopyAndAppends) {
    Host host;
    u8 bytes[] = {'a', 'b'};
    SView* v = UView::NewLabel(host.view(), &kRect, kViewOptVisible, nullptr, 0);
    UView::SetText(v, bytes, 2);
    // Had SetText kept the pointer, the text read back below would start with 'z'.
    bytes[0] = 'z';
    UView::AppendLabelText(v, kText, 5);
    u8 back[16] = {};
    ASSERT_EQ(UView::GetText(v, back, sizeof back), 7u);
    EXPECT_EQ(std::memcmp(back, "abHello", 7), 0);
    // With less room than the 7 bytes held, GetText returns the bytes that fit, not the full
    // length.
    EXPECT_EQ(UView::GetText(v, back, 3), 3u);
    UView::SetTextToUnsigned(v, 42, 0);   // a copying label takes formatted text
    EXPECT_EQ(UView::GetText(v, back, sizeof back), 2u);
    UView::DisposeView(&v);
}

TEST(UStaticLabelView, PointsAtTheCallersBytes) {
    Host host;
    SPString text = {};
    UString::FromCString(&text, "Fixed", 255);
    // The label points into this local, so text has to outlive the view.
    SView* v = UView::NewStaticLabel(host.view(), &kRect, kViewOptVisible, &text, 0);
    text.text[0] = 'M';   // the label shows the new bytes without being told
    u8 back[8] = {};
    ASSERT_EQ(UView::GetText(v, back, sizeof back), 5u);
    EXPECT_EQ(back[0], 'M');
    host.invalidated.clear();
    UView::SetText(v, text.text, 5);   // the same pointer and length: nothing
    EXPECT_TRUE(host.invalidated.empty());
    // The length is 5 again, but the pointer is new, and that is enough for one redraw.
    UView::SetText(v, kText, 5);
    EXPECT_EQ(host.invalidated.size(), 1u);
    EXPECT_EQ(ErrorOf([&] { UView::SetTextToUnsigned(v, 1, 0); }), 0x10004u);   // no stack buffers
    UView::DisposeView(&v);
}

TEST(ULabelView, ClassDataAtEveryLengthForBothLabels) {
    // A full record is 15 bytes: big-endian flags of 16, four zero bytes, a length of 3 and then
    // the three characters.
    const u8 data[] = {0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 3, 'a', 'b', 'c'};
    for (const SViewClass* c : {ULabelView::GetClass(), UStaticLabelView::GetClass()}) {
        // A cut record has to load nothing at all: from n = 4 the flags are complete, yet they
        // still stay 0 until n reaches 15.
        for (u32 n = 0; n <= sizeof data; ++n) {
            Host host;
            SView* v = UView::BeginView(c->instanceSize, host.view(), &kRect, kViewOptVisible, 0);
            v->viewClass = c;
            // The copy holds exactly n bytes, so a read past the given length does not find the
            // rest of data.
            std::vector<u8> copy(data, data + n);
            c->InitFromData(v, copy.data(), n, 0);
            u8 back[8] = {};
            const u32 got = UView::GetText(v, back, sizeof back);
            EXPECT_EQ(got, n == sizeof data ? 3u : 0u) << n;
            const u32 flags = c == ULabelView::GetClass() ? reinterpret_cast<SLabelView*>(v)->drawFlags
                                                          : reinterpret_cast<SStaticLabelView*>(v)->drawFlags;
            EXPECT_EQ(flags, n == sizeof data ? 16u : 0u) << n;
            UView::DisposeView(&v);
        }
    }
    EXPECT_EQ(UView::GetClassByCode(FourCC("KLBL")), UStaticLabelView::GetClass());
    EXPECT_EQ(UView::GetClassByCode(FourCC("LABL")), ULabelView::GetClass());
}

TEST(ULabelView, ContextMenuOnlyWithTextAndControlOrRightClick) {
    Host host;
    SView* v = UView::NewLabel(host.view(), &kRect, kViewOptVisible, nullptr, 0);
    auto* l = reinterpret_cast<SLabelView*>(v);
    SInputEvent e = Mouse(kEventMouseDown, 5, 5, 1, kModControl);
    UView::MouseDown(v, &e);
    EXPECT_EQ(l->contextMenu, nullptr);   // empty: no menu
    UView::SetText(v, kText, 5);
    SInputEvent plain = Mouse(kEventMouseDown, 5, 5, 1, 0);
    UView::MouseDown(v, &plain);
    EXPECT_EQ(l->contextMenu, nullptr);
    UView::MouseDown(v, &e);
    ASSERT_NE(l->contextMenu, nullptr);
    EXPECT_TRUE(UMenu::IsMenu(l->contextMenu));
    SInputEvent right = Mouse(kEventMouseDown, 5, 5, 2, 0);
    UView::MouseDown(v, &right);   // the old menu goes, a new one comes
    ASSERT_NE(l->contextMenu, nullptr);
    SViewMessage closed = {};
    closed.code = 10;
    ULabelView::HandleContextChoice(v, &closed);
    EXPECT_EQ(l->contextMenu, nullptr);
    // Opens a menu once more so that DisposeView has one to release.
    UView::MouseDown(v, &e);
    UView::DisposeView(&v);   // disposes the open menu; the block count says so
}

TEST(ULabelView, DisposeOnAZeroFilledInstance) {
    const u32 before = LiveBlocks();
    for (const SViewClass* c : {ULabelView::GetClass(), UStaticLabelView::GetClass()}) {
        // No creator or setter has run, so disposal meets the fields just as BeginView left them,
        // and without a host.
        SView* v = UView::BeginView(c->instanceSize, nullptr, &kRect, 0, 0);
        v->viewClass = c;
        UView::DisposeView(&v);
    }
    EXPECT_EQ(LiveBlocks(), before);
}
