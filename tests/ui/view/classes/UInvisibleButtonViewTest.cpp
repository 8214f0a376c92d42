/*
 * Drives the invisible button with hand-made mouse events and checks which message codes the host
 * receives for each set of options. It also checks how the options are read from class data. No
 * window or X server is used.
 */
#include "ui/view/classes/UInvisibleButtonView.h"

#include "platform/UWindowInput.h"
#include "ui/view/ViewTestSupport.h"

using namespace ZqwViewTest;

TEST(UInvisibleButtonView, OptionsTable) {
    struct Row {
        u32 options;
        const char* steps;   // e enter, d down, D double-click down, u up, l leave
        std::vector<u32> codes;
    } table[] = {
        {0, "edul", {1}},     {0, "edlu", {}},        {0x1, "edu", {}},       {0x1, "eDu", {5}},
        {0x2, "edul", {13, 1}}, {0x4, "edul", {1, 14}}, {0x7, "eDul", {13, 5, 14}},
    };
    const SRect r = {0, 0, 20, 20};
    for (const Row& row : table) {
        Host host;
        SView* v = UView::NewInvisibleButton(host.view(), &r, kViewOptVisible, 9, row.options);
        // One event record serves every letter. Without option 1 a release over the button sends
        // 1, but not after leaving; with it, only a double press reports, as 5.
        for (const char* s = row.steps; *s; ++s) {
            SInputEvent e = Mouse(kEventMouseDown, 3, 3, 1, *s == 'D' ? kModDoubleClick : 0);
            if (*s == 'd' || *s == 'D') UView::MouseDown(v, &e);
            if (*s == 'u') UView::MouseUp(v, &e);
            if (*s == 'e') UView::MouseEnter(v, &e);
            if (*s == 'l') UView::MouseLeave(v, &e);
        }
        std::vector<u32> codes;
        for (const SViewMessage& m : host.messages) codes.push_back(m.code);
        EXPECT_EQ(codes, row.codes) << row.options << " " << row.steps;
        EXPECT_FALSE(v->state & (kViewButton1 | kViewButton2 | kViewButton3));
        UView::DisposeView(&v);
    }
}

TEST(UInvisibleButtonView, ClassDataNeedsEightBytes) {
    UView::RegisterInvisibleButton();
    const u8 data[8] = {0, 0, 0, 3, 0, 0, 0, 0};
    const SRect r = {0, 0, 20, 20};
    // The options are a big-endian word, so the first four bytes give 3. Even so, anything short
    // of all eight leaves them at 0.
    for (u32 n = 0; n <= 8; ++n) {
        ReadView read(sizeof(SInvisibleButtonView), UView::GetClassByCode(FourCC("INVB")), r, data, n);
        SView* v = read.v;
        EXPECT_EQ(reinterpret_cast<SInvisibleButtonView*>(v)->options, n == 8 ? 3u : 0u);
        UView::DisposeView(&v);
    }
}
