// A column header over a list and a tree list below them, in one platform window on a real server:
// the header's edges are dragged, its titles clicked and its column menu used with xdotool; the
// tree's expanders are clicked; the results are read back by pixel.
#include "ui/models/UColumnHeader.h"
#include "ui/models/UHierList.h"
#include "ui/models/UListModel.h"

#include "ui/X11Host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/URect.h"
#include "graphics/UColor.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"

using namespace ZqwUiX11;

namespace {

constexpr i32 kWidth = 420, kHeight = 440;
constexpr i32 kHeaderH = 20, kListTop = 20, kListRows = 8, kRowH = 16;
constexpr i32 kListBottom = kListTop + kListRows * kRowH;   // 148
// The 8 pixels from 148 to 155 belong to neither the list nor the tree, and presses that start
// there are ignored.
constexpr i32 kTreeTop = 156, kTreeBottom = kHeight;
constexpr u32 kTreeRowBack = 0xFFFFFF, kTreeSelected = 0x2A4F8F;

// Splits 0xRRGGBB into its three bytes: 0x2A4F8F becomes 0x2A, 0x4F, 0x8F.
SColor AsColor(u32 rgb) { return UColor::Make(u8(rgb >> 16), u8(rgb >> 8), u8(rgb)); }
// Each tree node's swatch colour names its data word.
u32 NodeRgb(uptr data) { return 0x30A000u | u32(data * 16 + 15); }

// Owns the window and the three models and routes paint and mouse events between them. Its address
// is registered as the context of every callback, so it must stay in one place while they exist.
struct Host {
    SPlatformWindow* w = nullptr;
    SColumnHeader* h = nullptr;
    SListModel* list = nullptr;
    SHierList* tree = nullptr;
    SPString titles[4];
    std::vector<SViewMessage> headerMessages, treeMessages;
    // Progress counters that the tests poll: a rise means that a repaint or a button release has
    // been handled.
    int updates = 0, mouseUps = 0;
    bool headerCaptured = false;
    // A node's data word is its index here, which links the tree's rows to their text and swatch
    // colour.
    std::vector<const char*> names;

    static Host* Of(void* c) { return static_cast<Host*>(c); }
    static void HeaderInvalidate(void* c, const SRect* header, const SRect* listArea) {
        Host* host = Of(c);
        // The header is created before the window, so a redraw request can arrive when there is
        // nothing yet to invalidate.
        if (!host->w) return;
        if (header) UWindow::InvalidateRect(host->w, header);
        if (listArea) {
            // List rectangles count from the top of the list, so 20 is added: a note's bottom of
            // 26 becomes 46. A bottom of 148 or more is replaced by the list's end instead of
            // being offset.
            const SRect r = {listArea->left, kListTop + listArea->top, listArea->right,
                             listArea->bottom >= kListBottom ? kListBottom : kListTop + listArea->bottom};
            UWindow::InvalidateRect(host->w, &r);
        }
    }
    static void HeaderNotify(void* c, SViewMessage* m) { Of(c)->headerMessages.push_back(*m); }
    // The content area's top left on the screen is the offset to add to window coordinates when a
    // menu is placed.
    static void ScreenOrigin(void* c, i32* dx, i32* dy) {
        SRect content;
        UWindow::GetContentRect(Of(c)->w, &content, nullptr, nullptr);
        *dx = content.left;
        *dy = content.top;
    }
    static void TreeOrigin(void* c, i32* dx, i32* dy) { ScreenOrigin(c, dx, dy); }
    static void Invalidate(void* c, const SRect* r) {
        if (Of(c)->w) UWindow::InvalidateRect(Of(c)->w, r);
    }
    // List rows: a text per cell at the header's column edges; the stripe below shows through.
    static void DrawListRow(void* c, void*, u32 row, u32, SImagePort* port, const SRect* rr, const SRect*) {
        Host* host = Of(c);
        // These edges are the ones left by the latest `LayoutColumns`, which `Update` runs just
        // before the list draws.
        const i32* x = UColumnHeader::GetColumnXTable(host->h);
        UImage::SetPenColor(port, AsColor(0xE8E8E8));   // light on the list's dark background
        for (u32 col = 0; col < 4; ++col) {
            // Hidden columns and those outside the drawn range have no width in the table, so they
            // get no text.
            if (x[2 * col + 1] <= x[2 * col]) continue;
            char text[32];
            // The column's initial and the row number, such as "S3" for row 3 under Size.
            const int n = std::snprintf(text, sizeof text, "%c%u", "NSKD"[col], row);
            const SRect cell = {x[2 * col] + 6, rr->top, x[2 * col + 1] - 2, rr->bottom};
            UImage::DrawTextTruncated(port, 0, &cell, reinterpret_cast<const u8*>(text), u32(n), UImage::kTextMiddle);
        }
    }
    static void DrawTreeRow(void* c, SHierNodeId, uptr data, u32 state, SImagePort* port, const SRect* rr, const SRect*) {
        Host* host = Of(c);
        const bool lit = state & HierNode::Selected;
        UImage::FillRectColor(port, rr, AsColor(lit ? kTreeSelected : kTreeRowBack));
        // The swatch spans 10 pixels, from 2 to 12 past the row's left; the tests sample it at 6.
        const SRect swatch = {rr->left + 2, rr->top + 3, rr->left + 12, rr->bottom - 3};
        // The data word sets the low byte: 9 gives 9 * 16 + 15 = 0x9F, hence 0x30A09F. Words up to
        // 15 stay within that byte, so each node has its own colour.
        UImage::FillRectColor(port, &swatch, AsColor(NodeRgb(data)));
        UImage::SetPenColor(port, AsColor(lit ? 0xFFFFFF : 0x202020));
        const SRect text = {rr->left + 16, rr->top, rr->right, rr->bottom};
        const char* name = host->names[data];
        UImage::DrawText(port, 0, &text, reinterpret_cast<const u8*>(name), u32(std::strlen(name)), UImage::kTextMiddle);
    }
    static void TreeNotify(void* c, SViewMessage* m) { Of(c)->treeMessages.push_back(*m); }
    static void ContentSize(void*, u32, u32) {}
    // Repaints the complete content into an offscreen image, whatever part was asked for, and
    // shows it in one step.
    static void Update(void* c) {
        Host* host = Of(c);
        SRect r;
        if (!UWindow::TakeUpdateRect(host->w, &r, 1, nullptr, nullptr)) return;
        SImagePort* port = UImage::New(kWidth, kHeight);
        const SRect all = {0, 0, kWidth, kHeight};
        UImage::FillRectColor(port, &all, AsColor(0xD8D8D8));
        UColumnHeader::Draw(host->h, port, &all);
        const SRect listRect = {0, kListTop, kWidth, kListBottom};
        // Must come before the list draws: it paints the striped background that the rows leave
        // visible and fills the edge table they read.
        UColumnHeader::LayoutColumns(host->h, port, &listRect, &listRect);
        UListModel::Draw(host->list, port, &listRect);
        const SRect treeRect = {0, kTreeTop, kWidth, kTreeBottom};
        UImage::FillRectColor(port, &treeRect, AsColor(kTreeRowBack));
        UHierList::Draw(host->tree, port, &treeRect);
        const SPoint at = {0, 0};
        UWindow::DrawImageAndDispose(host->w, &at, &port);
        // Counted only after the image has been handed to the window, so a waiting test cannot
        // continue on a repaint that is still under way.
        ++host->updates;
    }
    static void Mouse(void* c, const SInputEvent* ev) {
        Host* host = Of(c);
        // Counted before any routing, so a release anywhere in the content ends the wait in
        // `Drive`.
        if (ev->kind == kEventMouseUp) ++host->mouseUps;
        // A press in the header keeps its events until the release, so an edge can be dragged anywhere.
        if (ev->kind == kEventMouseDown) host->headerCaptured = ev->y < kHeaderH;
        if (host->headerCaptured) {
            UColumnHeader::TrackMouse(host->h, ev->kind, ev);
            // Cleared only after the header has received the release, which it needs to end a
            // resize.
            if (ev->kind == kEventMouseUp) host->headerCaptured = false;
            return;
        }
        if (ev->y >= kTreeTop) {
            UHierList::HandleMouse(host->tree, ev->kind, ev);
            return;
        }
        if (ev->y >= kListTop && ev->y < kListBottom) UListModel::HandleMouse(host->list, ev->kind, ev);
    }
    // The name is stored first, so `names.size() - 1` is its own index: Documents gets 0 and the
    // tenth node, Readme.txt, gets 9.
    SHierNodeId Node(SHierNodeId parent, const char* name) {
        names.push_back(name);
        return UHierList::AddNode(tree, parent, 0xFFFFFFFF, 120, 16, names.size() - 1, 0);
    }
    // Builds all models before the window. The invalidate callbacks find `w` null during that time
    // and return, and the first paint then finds everything in place.
    void Open() {
        const char* t[] = {"Name", "Size", "Kind", "Date"};
        // The columns end at 140, 230, 330 and 400, which leaves 20 pixels of the window's width
        // empty at the right.
        const u16 widths[] = {140, 90, 100, 70};
        SColumnSpec specs[4] = {};
        for (u32 i = 0; i < 4; ++i) {
            titles[i] = ZqwWindowTest::Text(t[i]);
            specs[i].title = &titles[i];
            specs[i].titlePosition = i == 1 ? -6 : 6;
            specs[i].width = widths[i];
            specs[i].defaultWidth = widths[i];
            specs[i].minWidth = 40;
            specs[i].maxWidth = 300;
            specs[i].flags = i == 0 ? ColumnFlag::InitialSort : 0;
            specs[i].id = i + 1;
        }
        const SRect hb = {0, 0, kWidth, kHeaderH};
        h = UColumnHeader::New(&hb, specs, 4, &HeaderInvalidate, this);
        UColumnHeader::SetNotifyCallback(h, &HeaderNotify, this);
        UColumnHeader::SetGetOriginCallback(h, &ScreenOrigin, this);
        const SRect lb = {0, kListTop, kWidth, kListBottom};
        list = UListModel::New(&lb, ListFlag::Single);
        UListModel::SetInvalidateCallback(list, &Invalidate, this);
        UListModel::SetDrawRowCallback(list, &DrawListRow, this);
        UListModel::InsertRows(list, 0, nullptr, kListRows, kRowH);
        const SRect tb = {0, kTreeTop, kWidth, kTreeBottom};
        tree = UHierList::New(&tb, HierFlag::Single | HierFlag::ToggleOnClick | HierFlag::ReportChanges | HierFlag::Grid);
        UHierList::SetIndents(tree, 20, 20);
        UHierList::SetInvalidateCallback(tree, &Invalidate, this);
        UHierList::SetDrawRowCallback(tree, &DrawTreeRow, this);
        UHierList::SetNotifyCallback(tree, &TreeNotify, this);
        UHierList::SetGetOriginCallback(tree, &TreeOrigin, this);
        // The order of these calls sets the data words that the tests expect: Photos 2, Summer.jpg
        // 3, Music 6, Album One 7, Readme.txt 9.
        const SHierNodeId docs = Node(0, "Documents");
        Node(docs, "Letters");
        const SHierNodeId photos = Node(docs, "Photos");
        Node(photos, "Summer.jpg");
        Node(photos, "Winter.jpg");
        Node(docs, "Notes.txt");
        const SHierNodeId music = Node(0, "Music");
        Node(music, "Album One");
        Node(music, "Album Two");
        Node(0, "Readme.txt");
        // Only Documents is opened, so its three children show but the pictures and albums do not:
        // six rows at the start.
        UHierList::Expand(tree, docs);
        UHierList::UpdateRows(tree);
        const SRect content = {140, 90, 140 + kWidth, 90 + kHeight};
        SPString title = ZqwWindowTest::Text("Columns and tree");
        w = UWindow::New(this, &content, kWindowShowRaised, 0, &title);
        UWindow::SetUpdateHandler(w, Update);
        UWindow::SetMouseHandler(w, Mouse);
    }
    ~Host() {
        // The window goes first, because its paint and mouse handlers use the models disposed
        // after it.
        UWindow::Dispose(&w);
        UColumnHeader::Dispose(&h);
        UListModel::Dispose(&list);
        UHierList::Dispose(&tree);
    }
};

// Opens the host for each test and reads results from the screen, so the checks cover what was
// really painted and not just the models' state.
class ColumnTreeX11Test : public X11Fixture {
protected:
    Host host;
    u32 c15 = 0, c19 = 0;
    void SetUp() override {
        X11Fixture::SetUp();
        // The base class may have skipped or failed the test. In that case nothing is opened, and
        // the host's destructor meets only null pointers.
        if (IsSkipped() || HasFatalFailure()) return;
        host.Open();
        // Pixels and clicks mean something only once the window is active and has been painted at
        // least once.
        ASSERT_TRUE(Until([&] { return UWindow::GetState(host.w) == kWindowActive && host.updates > 0; }));
        c15 = ZqwWindowTest::Rgb(UThemeDraw::GetThemeColor(15));
        c19 = ZqwWindowTest::Rgb(UThemeDraw::GetThemeColor(19));
    }
    // Reads from the root window at the content's current screen position, so the result is what
    // is visible there, including another window on top.
    u32 Pixel(i32 x, i32 y) {
        SRect content;
        UWindow::GetContentRect(host.w, &content, nullptr, nullptr);
        return ZqwWindowTest::PixelAt(d_, DefaultRootWindow(d_), content.left + x, content.top + y);
    }
    // The list's background colour at x, read on the last list row's bottom line, below any text.
    u32 Stripe(i32 x) { return Pixel(x, kListBottom - 1); }
    // Runs one scripted pointer action and waits until its release has been handled. The script
    // must end with a release over this window; otherwise the wait fails, so clicks that go to a
    // menu use `Run` instead.
    void Drive(const std::string& xdotool) {
        StoppedClock::now += 1000000;   // no two presses make a double-click
        // Taken before the script starts, so a release that arrives quickly is not missed.
        const int ups = host.mouseUps;
        Run(xdotool);
        ASSERT_TRUE(Until([&] { return host.mouseUps > ups; }));
        ZqwWindowTest::Settle(d_);
        UWindow::PumpEvents();
    }
    std::string Order() {
        std::string s;
        for (u32 i = 0; i < host.h->count; ++i) s += host.h->order[i] == 255 ? "-" : std::to_string(host.h->order[i]);
        return s;
    }
    void Screenshot(const std::string& name) {
        ZqwWindowTest::XwdImage img;
        ASSERT_TRUE(ZqwWindowTest::ReadXwd(host.w->xWindow, &img));
        ASSERT_TRUE(ZqwWindowTest::WriteScreenshot(name, img));
    }
};

TEST_F(ColumnTreeX11Test, EdgeDragStopsAtTheMinimumAndATitleClickMovesTheStripe) {
    // With equal colours the stripe checks below could not tell a sorted column from any other.
    ASSERT_NE(c15, c19);
    ASSERT_TRUE(Until([&] { return Stripe(70) == c19 && Stripe(180) == c15; }));
    // The drag starts 2 pixels right of the Name column's edge and goes far left.
    Drive("mousemove " + At(host.w, 142, 10) + " mousedown 1 mousemove " + At(host.w, 100, 10) + " mousemove " +
          At(host.w, 5, 12) + " mouseup 1");
    // The pointer went as far as x 5, but the width is held at the minimum of 40.
    EXPECT_EQ(UColumnHeader::GetColumnWidth(host.h, 0), 40);
    EXPECT_TRUE(host.headerMessages.empty());   // a resize sends no notice
    EXPECT_EQ(host.h->resizeColumn, kNoColumn);
    // Name now covers 0 to 39 and Size starts at 40, so x 45 must have turned from the sort colour
    // to the plain one.
    ASSERT_TRUE(Until([&] { return Stripe(30) == c19 && Stripe(45) == c15; }));
    // A click on "Kind" (now at 130..230) sorts by it: code 1 and the stripe follows.
    Drive("mousemove " + At(host.w, 180, 10) + " click 1");
    ASSERT_EQ(host.headerMessages.size(), 1u);
    EXPECT_EQ(host.headerMessages[0].code, kColumnSortChanged);
    // This is the column's number, 2; its id is 3.
    EXPECT_EQ(UColumnHeader::GetSortColumn(host.h), 2u);
    ASSERT_TRUE(Until([&] { return Stripe(180) == c19 && Stripe(30) == c15; }));
    // Clicking the sort column again says nothing.
    Drive("mousemove " + At(host.w, 200, 10) + " click 1");
    // x 200 is still inside Kind, which covers 130 to 229.
    EXPECT_EQ(host.headerMessages.size(), 1u);
    Screenshot("ColumnTreeX11Sorted.png");
}

TEST_F(ColumnTreeX11Test, ContextMenuMovesAColumnToTheFarRightPastAHiddenOne) {
    ASSERT_TRUE(UColumnHeader::HideColumn(host.h, 3));   // Date hidden: order 012-
    // The menu window takes the pointer from the press on, so the release goes to it.
    StoppedClock::now += 1000000;
    Run("mousemove " + At(host.w, 60, 10) + " click 3");
    ASSERT_TRUE(Until([&] { return host.h->columnMenu != nullptr; }));
    SMenu* menu = host.h->columnMenu;
    ASSERT_TRUE(menu && UMenu::IsMenu(menu));
    ASSERT_TRUE(Until([&] { return UMenu::IsOpen(menu) && UMenu::GetPopUpWindow(menu); }));
    EXPECT_FALSE(UMenu::IsItemEnabled(menu, 0));   // first place: nothing to the left
    EXPECT_TRUE(UMenu::IsItemEnabled(menu, 3));
    SRect row;
    // The popup shows its items as list rows, so the fourth item's rectangle comes from the menu's
    // own list.
    UListModel::GetRowRect(menu->rows, 3, &row);
    SPlatformWindow* pop = UMenu::GetPopUpWindow(menu);
    // The condition is never true, so this only lets time pass before the popup's position and
    // picture are read.
    Until([] { return false; }, 200);
    SRect where;
    UWindow::GetContentRect(pop, &where, nullptr, nullptr);
    SRect content;
    UWindow::GetContentRect(host.w, &content, nullptr, nullptr);
    EXPECT_LE(std::abs(where.left - (content.left + 60)), 40);   // beside the click, on the screen
    ZqwWindowTest::XwdImage shot;
    ASSERT_TRUE(ZqwWindowTest::ReadXwd(DefaultRootWindow(d_), &shot));
    ASSERT_TRUE(ZqwWindowTest::WriteScreenshot("ColumnTreeX11Menu.png", shot));
    // The centre of the item's row, moved by the popup's content origin to give the screen
    // position that xdotool needs.
    const std::string item = std::to_string(where.left + (row.left + row.right) / 2) + " " +
                             std::to_string(where.top + (row.top + row.bottom) / 2);
    // Moves the stopped clock on, so that this press and the one that opened the menu are not
    // taken for a double-click.
    StoppedClock::now += 1000000;
    Run("mousemove " + item + " click 1");
    ASSERT_TRUE(Until([&] { return host.h->columnMenu == nullptr; }));
    EXPECT_EQ(Order(), "120-");   // the column stays left of the hidden column's marker
    // Place 200 stands for the column's own number, 3, which is the free place after the three
    // shown columns.
    EXPECT_TRUE(UColumnHeader::ShowColumn(host.h, 3, 200));
    EXPECT_EQ(Order(), "1203");   // showing it back drops no column
    // A move is not a sort change, so it sends no message. Size and Kind now take 90 + 100 = 190,
    // which puts Name at 190 to 329.
    EXPECT_TRUE(host.headerMessages.empty());
    // The Name column's stripe is now at the right.
    ASSERT_TRUE(Until([&] { return Stripe(200) == c19 && Stripe(60) == c15; }));
}

TEST_F(ColumnTreeX11Test, ExpanderClicksRebuildTheRowsAndTheLastRowIsDrawn) {
    // Rows: Documents, Letters, Photos, Notes.txt, Music, Readme.txt; each 16 high plus a grid line.
    ASSERT_EQ(UHierList::GetRowCount(host.tree), 6u);
    // Looks the row up on every call, because each expander click rebuilds the rows. Adding 8
    // gives the middle of a row 16 high.
    auto rowY = [&](u32 r) { return kTreeTop + UHierList::GetRows(host.tree)[r].top + 8; };
    auto swatchAt = [&](u32 r) {
        // The low 16 bits hold the x where the row's own drawing starts, after its indent.
        const u32 x = UHierList::GetRows(host.tree)[r].x & 0xFFFF;
        return Pixel(i32(x) + 6, rowY(r));
    };
    // Music's expander (row 4, level 0: x 0..20).
    Drive("mousemove " + At(host.w, 10, rowY(4)) + " click 1");
    // The two albums join the six rows.
    ASSERT_EQ(UHierList::GetRowCount(host.tree), 8u);
    EXPECT_TRUE(UHierList::IsExpanded(host.tree, UHierList::GetRows(host.tree)[4].id));
    EXPECT_TRUE(host.treeMessages.empty());   // 0x1000 toggles without a report
    // The new last row (Readme.txt, data 9) is drawn, and so are the new children.
    ASSERT_TRUE(Until([&] { return swatchAt(7) == NodeRgb(9); })) << std::hex << swatchAt(7);
    // Row 5 is Album One, the first child below Music, with data word 7.
    EXPECT_EQ(swatchAt(5), NodeRgb(7));
    // Photos' expander (row 2, level 1: x 20..40) opens its two children.
    Drive("mousemove " + At(host.w, 30, rowY(2)) + " click 1");
    ASSERT_EQ(UHierList::GetRowCount(host.tree), 10u);
    // Row 3 is now Summer.jpg, and Readme.txt has moved down to row 9.
    ASSERT_TRUE(Until([&] { return swatchAt(9) == NodeRgb(9) && swatchAt(3) == NodeRgb(3); }));
    // A click on a row's text selects it.
    Drive("mousemove " + At(host.w, 150, rowY(9)) + " click 1");
    EXPECT_EQ(UHierList::GetSelectedNode(host.tree), UHierList::GetRows(host.tree)[9].id);
    // x 300 lies to the right of the swatch and the text, so it shows the row's background colour
    // alone.
    ASSERT_TRUE(Until([&] { return Pixel(300, rowY(9)) == kTreeSelected; }));
    // Documents' expander closes everything under it.
    Drive("mousemove " + At(host.w, 10, rowY(0)) + " click 1");
    // Music stays open while Documents closes: Documents, Music, two albums and Readme.txt remain.
    ASSERT_EQ(UHierList::GetRowCount(host.tree), 5u);
    // The second point is 8 + 17 = 25 pixels below the last row's top, past its 16 and the grid
    // line, so it proves that the old rows were erased.
    ASSERT_TRUE(Until([&] { return swatchAt(4) == NodeRgb(9) && Pixel(300, rowY(4) + 17) == kTreeRowBack; }));
    // Adds a note under Size for the picture alone; no check follows it, just a pause for the
    // repaint.
    UColumnHeader::SetColumnNote(host.h, 1, &host.titles[1]);
    Until([] { return false; }, 200);
    Screenshot("ColumnTreeX11Tree.png");
}

}  // namespace
