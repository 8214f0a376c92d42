#pragma once
// Columns for the column list and column tree list tests: widths 90, 70, 60 (limits 30..300),
// titles "Name", "Size", "Kind"; the flags of each are the test's.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/UString.h"
#include "graphics/UImage.h"
#include "ui/models/UColumnHeader.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/ViewTestSupport.h"

namespace ZqwViewTest {

struct Columns {
    static constexpr u16 kWidths[3] = {90, 70, 60};
    SPString titles[3] = {};
    SColumnSpec specs[3] = {};
    explicit Columns(u32 flags0 = 0, u32 flags1 = 0, u32 flags2 = 0) {
        const char* names[3] = {"Name", "Size", "Kind"};
        const u32 flags[3] = {flags0, flags1, flags2};
        for (u32 c = 0; c < 3; ++c) {
            UString::FromCString(&titles[c], names[c], 255);
            specs[c].title = &titles[c];
            specs[c].titlePosition = 6;
            specs[c].width = kWidths[c];
            specs[c].defaultWidth = kWidths[c];
            specs[c].minWidth = 30;
            specs[c].maxWidth = 300;
            specs[c].flags = flags[c];
            specs[c].id = 500 + c;
        }
    }
    static constexpr u32 Total() { return 90 + 70 + 60; }
};

// What both column views' creators set up: focus, the pane's flags kept and its background, a
// 20-px header strip with its box over the bar, the sort column, and the header's column edges as
// the view's. Answers the content width the view must keep: the visible width or the columns'.
inline u32 ExpectColumnPane(SView* v, SScrollPane* pane, SColumnHeader* header, const i32* xTable, u32 kept, u32 sort) {
    EXPECT_TRUE(v->state & kViewFocusable);
    EXPECT_EQ(UScrollPane::GetFlags(pane), kept);
    EXPECT_EQ(UScrollPane::GetBackgroundIndex(pane), 15u);
    u16 top = 0, left = 0, box = 0, hbox = 0;
    UScrollPane::GetHeaderSizes(pane, &top, &left, &box, &hbox);
    EXPECT_EQ(top, 20);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(box, 20);
    EXPECT_EQ(hbox, 0);
    EXPECT_EQ(UColumnHeader::GetSortColumn(header), sort);
    EXPECT_EQ(xTable, UColumnHeader::GetColumnXTable(header));
    i32 visible = 0, unused = 0;
    UScrollPane::GetVisibleSize(pane, &visible, &unused);
    return std::max(u32(visible), Columns::Total());
}

// The view drawn whole into a new 300 x 150 port filled with (1, 2, 3): each of its three rows
// must be drawn with the header's column edges, as the row drawer collected them in edges.
inline SImagePort* DrawThreeRowsWithTheHeadersEdges(SView* v, std::vector<std::vector<i32>>& edges) {
    SImagePort* port = UImage::New(300, 150);
    const SRect all = {0, 0, 300, 150};
    UImage::FillRectColor(port, &all, UColor::Make(1, 2, 3));
    edges.clear();
    UView::Draw(v, port, &all, 0);
    EXPECT_EQ(edges.size(), 3u);
    for (const auto& e : edges) EXPECT_EQ(e, (std::vector<i32>{0, 90, 90, 160, 160, 220}));
    return port;
}

// A column view's creator, make(parent, specs, count), refuses bad columns (0x10002) and a dead
// parent (0x10019), and leaves nothing allocated.
template <class Make>
void ExpectBadCreationsRefused(Make make) {
    const u32 before = LiveBlocks();
    Host host(kViewWindowShown);
    Columns cols;
    struct Case { SView* parent; const SColumnSpec* specs; u32 count; u32 error; };
    SView deadParent = {};   // no magic
    const Case kCases[] = {
        {host.view(), nullptr, 3, ErrCode::InvalidValue},
        {host.view(), cols.specs, 0, ErrCode::InvalidValue},
        {host.view(), cols.specs, 255, ErrCode::InvalidValue},
        {&deadParent, cols.specs, 3, ErrCode::InvalidObject},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(ErrorOf([&] { make(c.parent, c.specs, c.count); }), c.error);
    }
    EXPECT_EQ(LiveBlocks(), before);
}

}  // namespace ZqwViewTest
