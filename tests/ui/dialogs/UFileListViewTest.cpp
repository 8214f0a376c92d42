// The file dialogs' list: its creator's settings, rows sorted in the text order and filtered by the
// find text, the row menu, the items freed with the list, push-button rows, and the drawing (the
// background columns, the selected row, the grid, the picture centred in its column, the name cut
// with an ellipsis), with a screenshot.
#include "ui/dialogs/UFileListView.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/UText.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UFileSys.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UEditText.h"
#include "ui/models/UListModel.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/classes/UTextEditView.h"
#include "ui/view/ViewTestSupport.h"
#include "support/UiTestSupport.h"
#include "core/HexHelp.h"

using namespace ZqwViewTest;

namespace {

// These tests fill a file list, rebuild its rows and read them back, or paint it into an image and
// compare pixels. ListInBox holds the host, a container and the list, and takes them down in its
// destructor. Items and rows are separate: Add only stores an item, and RebuildListRows turns the
// stored items into sorted, filtered rows. A test that adds items or changes the find text must
// therefore rebuild before it looks at rows, clicks or draws.
struct ListInBox {
    Host host{kViewWindowShown | kViewFocused};
    SContainerView* root = nullptr;
    SFileListView* v = nullptr;
    SView* view = nullptr;
    // The find field is shown here because SetFind later writes through v->list.findField. The
    // default rect makes a list of 300 by 240 placed 10 pixels into the container, so clicks must
    // allow for an offset.
    explicit ListInBox(SRect r = {10, 10, 310, 250}) {
        root = UContainerView::New(host.view(), Rp({0, 0, 400, 300}), kViewOptVisible);
        v = UFileChooser::NewFileListView(&root->header, &r, kViewOptVisible, 1000);
        view = &v->list.scroller.header;
        UView::ShowListFindField(view);
    }
    // Only the container is disposed; the list inside it goes along, which the block count in
    // ItemsAreOneBlockAndGoWithTheList checks. The host is a member, so it outlives this body and
    // is still there while the views go.
    ~ListInBox() {
        SView* r = &root->header;
        UView::DisposeView(&r);
    }
    SListModel* Model() { return v->list.list; }
    // The string p lives only for this call. That works because an item carries its own copy of
    // the name directly behind it in memory.
    void Add(const std::string& name, u32 kind = kItemFile, u16 category = 17) {
        const SPString p = P(name);
        UFileChooser::AddListItem(view, category, kind, &p, 0);
    }
    // Reads the names through the model's row items, so the result has the order and the filtering
    // of the last rebuild, not the order of adding.
    std::vector<std::string> Rows() {
        std::vector<std::string> out;
        for (u32 r = 0; r < UListModel::GetRowCount(Model()); ++r)
            out.push_back(S(static_cast<SFileListItem*>(UListModel::GetItem(Model(), r))->name));
        return out;
    }
    void SetFind(const std::string& text) {
        UEditText::SetText(UTextEditView::EditOf(v->list.findField), reinterpret_cast<const u8*>(text.data()),
                           u32(text.size()));
    }
};

}  // namespace

TEST(FileListView, CreatorSettings) {
    ListInBox b;
    EXPECT_EQ(UListModel::GetFlags(b.Model()), kFileListFlags);
    // The line above follows the constant wherever it goes; this one pins its value, so an edit to
    // kFileListFlags shows up here.
    EXPECT_EQ(UListModel::GetFlags(b.Model()), 0x214u);
    EXPECT_EQ(UScrollPane::GetFlags(b.v->list.scroller.pane) & 0xFFFF, 0x102u);
    // The drawing test counts on this height: row 1 runs from 34 to 68 there.
    EXPECT_EQ(UListModel::GetRowHeight(b.Model()), 34u);
    EXPECT_EQ(b.v->list.minContentWidth, 40u);
    EXPECT_EQ(b.v->items.count, 0u);
    EXPECT_EQ(b.v->noChoose, 0);
    EXPECT_EQ(UFileChooser::CheckFileList(b.view), b.v);
    // A plain list view is not a file list.
    SView* plain = UView::NewListView(0, &b.root->header, Rp({0, 0, 50, 50}), kViewOptVisible, 1, 0, 0);
    // Both calls must raise InvalidObject: one gets a list view of the wrong kind, the next a null
    // view.
    EXPECT_EQ(ErrorOf([&] { UFileChooser::RebuildListRows(plain); }), ErrCode::InvalidObject);
    EXPECT_EQ(ErrorOf([&] { UFileChooser::AddListItem(nullptr, 0, 1, nullptr, 0); }), ErrCode::InvalidObject);
}

TEST(FileListView, ItemsAddedInAnyOrderShowSortedByTheTextOrder) {
    const std::vector<std::string> names = {"b", "Zeta", "readme.doc", "A", "a", "Doctor", "notes.txt", "\xC3\xA9mile",
                                            "10", "9", "B"};
    ListInBox b;
    for (const std::string& n : names) b.Add(n);
    EXPECT_EQ(UListModel::GetRowCount(b.Model()), 0u) << "adding leaves the rows";
    UFileChooser::RebuildListRows(b.view);
    std::vector<std::string> expected = names;
    // The expected order comes from UText::Compare itself, so the test proves that the list uses
    // that order, not what the order is. The sort is stable: names that compare equal stay as they
    // were added, and the list has to keep them so too.
    std::stable_sort(expected.begin(), expected.end(), [](const std::string& x, const std::string& y) {
        return UText::Compare(reinterpret_cast<const u8*>(x.data()), u32(x.size()),
                              reinterpret_cast<const u8*>(y.data()), u32(y.size()), 0) < 0;
    });
    EXPECT_EQ(b.Rows(), expected);
    // Case does not decide before the letters do.
    const auto rows = b.Rows();
    // Gives the row number of a name. A name that is not there yields rows.size(), which is past
    // every real row.
    const auto at = [&](const char* n) { return std::find(rows.begin(), rows.end(), n) - rows.begin(); };
    EXPECT_LT(at("a"), at("b"));
    EXPECT_LT(at("A"), at("b"));
    // By raw bytes "Z" (0x5A) would come before "b" (0x62), so this fails if the list ever sorts
    // by bytes.
    EXPECT_LT(at("b"), at("Zeta"));
    for (u32 r = 0; r < UListModel::GetRowCount(b.Model()); ++r) EXPECT_EQ(UListModel::GetRowState(b.Model(), r), 0);
}

TEST(FileListView, TheFindTextFiltersIgnoringCase) {
    struct Case {
        const char* find;
        std::vector<std::string> rows;
    };
    // The text may match anywhere in a name: "DOC" finds the start of "Doctor" and the end of
    // "readme.doc". The cases share one list and run in order, so the last one must bring all
    // three names back after "zzz" has left no rows.
    const Case cases[] = {
        {"DOC", {"Doctor", "readme.doc"}},
        {"doc", {"Doctor", "readme.doc"}},
        {".TXT", {"notes.txt"}},
        {"zzz", {}},
        {"", {"Doctor", "notes.txt", "readme.doc"}},
    };
    ListInBox b;
    for (const char* n : {"readme.doc", "notes.txt", "Doctor"}) b.Add(n);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.find);
        b.SetFind(c.find);
        UFileChooser::RebuildListRows(b.view);
        EXPECT_EQ(b.Rows(), c.rows);
    }
    EXPECT_EQ(b.v->items.count, 3u) << "filtering keeps every item";
}

TEST(FileListView, ARebuildReplacesEveryRowAndDropsTheSelection) {
    ListInBox b;
    for (const char* n : {"c", "a", "b"}) b.Add(n);
    UFileChooser::RebuildListRows(b.view);
    UListModel::SelectOnlyRow(b.Model(), 1);
    // "0" sorts to the front and moves "b" from row 1 to row 2. A selection kept by number would
    // now sit on "a", so the rebuild has to leave none.
    b.Add("0");
    UFileChooser::RebuildListRows(b.view);
    EXPECT_EQ(b.Rows(), (std::vector<std::string>{"0", "a", "b", "c"}));
    EXPECT_EQ(UListModel::GetSelectedCount(b.Model()), 0u);
    const SPString name = P("b");
    UFileChooser::SelectListItemByName(b.view, &name);
    EXPECT_EQ(UListModel::GetFirstSelectedRow(b.Model()), 2u);
    EXPECT_EQ(UListModel::GetSelectedCount(b.Model()), 1u);
    const SPString missing = P("B");
    UFileChooser::SelectListItemByName(b.view, &missing);   // byte for byte: no match, nothing changes
    EXPECT_EQ(UListModel::GetFirstSelectedRow(b.Model()), 2u);
    UFileChooser::ClearListItems(b.view);
    EXPECT_EQ(UListModel::GetRowCount(b.Model()), 0u);
    EXPECT_EQ(b.v->items.count, 0u);
    // Clearing gives the item array's room back too, instead of only setting the count to zero.
    EXPECT_EQ(b.v->items.capacity, 0u);
}

TEST(FileListView, ItemsAreOneBlockAndGoWithTheList) {
    // Taken before the fixture exists. The inner scope makes its destructor run before the second
    // count, so a block left over from the views, the items or the rows shows as a difference.
    const u32 before = LiveBlocks();
    {
        ListInBox b;
        for (int i = 0; i < 40; ++i) b.Add("item " + std::to_string(i), i % 3 ? kItemFile : kItemFolder);
        UFileChooser::RebuildListRows(b.view);
        auto* item = static_cast<SFileListItem*>(UListModel::GetItem(b.Model(), 0));
        // The name begins at the first byte after the item, so freeing the item frees its name
        // with it. Code that replaces a name must not free it on its own.
        EXPECT_EQ(reinterpret_cast<u8*>(item->name), reinterpret_cast<u8*>(item + 1));
        EXPECT_EQ(item->value, 0u);
    }
    EXPECT_EQ(LiveBlocks(), before);
}

TEST(FileListView, FolderLikeKinds) {
    struct Case {
        u32 kind;
        bool folder;
    };
    const Case cases[] = {{kItemFile, false}, {kItemFolder, true},    {kItemLink, false},       {kItemDevice, false},
                          {kItemBrokenLink, false}, {kItemFolderLink, true}, {kVolumeItemKind, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Only the kind is filled in and the rest of the item is zero, so the answer has to come
        // from the kind alone. A link to a folder counts as a folder; a plain link and a volume do
        // not.
        SFileListItem item{};
        item.kind = c.kind;
        EXPECT_EQ(IsFolderLike(&item), c.folder);
    }
}

TEST(FileListView, RowMenuOffersGetInfoAndChooseUnlessNoChoose) {
    for (u8 noChoose : {0, 1}) {
        SCOPED_TRACE(int(noChoose));
        ListInBox b;
        b.v->noChoose = noChoose;
        SMenu* menu = UMenu::New(nullptr, nullptr, 0);
        UFileChooser::BuildListRowMenu(b.view, nullptr, 0, menu, nullptr);
        // With choosing allowed the menu holds Get Info, a separator and Choose. Without it the
        // separator goes as well, so no line is left hanging at the end.
        ASSERT_EQ(UMenu::GetItemCount(menu), noChoose ? 1u : 3u);
        u8 text[64];
        // The returned length cuts the string, so the buffer is not relied on to end in a zero.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(text), UMenu::GetItemText(menu, 0, text, 64)), "Get Info");
        EXPECT_EQ(UMenu::GetItemCommand(menu, 0), 1005u);
        if (!noChoose) {
            EXPECT_TRUE(UMenu::IsSeparator(menu, 1));
            EXPECT_EQ(std::string(reinterpret_cast<char*>(text), UMenu::GetItemText(menu, 2, text, 64)), "Choose");
            EXPECT_EQ(UMenu::GetItemCommand(menu, 2), 1007u);
        }
        UMenu::Dispose(&menu);
    }
}

TEST(FileListView, AClickOnARowReportsItAtOnce) {
    ListInBox b;
    for (const char* n : {"a", "b", "c", "d"}) b.Add(n);
    UFileChooser::RebuildListRows(b.view);
    // Drops whatever building and filling the list sent, so that the loop below sees only the
    // click's messages.
    b.host.messages.clear();
    // Row 2 in the view's own coordinates: the pane's frame is inside the bounds.
    SRect row;
    UListModel::GetRowRect(b.Model(), 2, &row);
    i32 cx = 0, cy = 0;
    UScrollPane::GetContentOrigin(b.v->list.scroller.pane, &cx, &cy);
    // The row rect counts from the content's origin, so that origin is added. Ten pixels below the
    // top of a row 34 high is well inside it.
    const SInputEvent down = Mouse(kEventMouseDown, cx + 100, cy + row.top + 10);
    const SInputEvent up = Mouse(kEventMouseUp, cx + 100, cy + row.top + 10);
    // The events go to the container, not to the list, so passing them down to the right child is
    // tested too.
    UView::MouseDown(&b.root->header, &down);
    UView::MouseUp(&b.root->header, &up);
    bool clicked = false;
    for (const SViewMessage& m : b.host.messages)
        if (m.code == 1) {
            clicked = true;
            // 1000 is the command the fixture gave the list when creating it; word5 carries the
            // row number.
            EXPECT_EQ(m.command, 1000u);
            EXPECT_EQ(m.word5, 2u);
        }
    EXPECT_TRUE(clicked);
}

namespace {

// Paints the container with the list in it over a magenta ground, so a pixel that nothing drew
// cannot pass for a theme colour. The caller owns the returned port and must dispose it.
SImagePort* DrawList(ListInBox& b, i32 w, i32 h) {
    SImagePort* port = UImage::New(w, h);
    UImage::SetPenColor(port, UColor::Make(255, 0, 255));
    const SRect all = {0, 0, w, h};
    UImage::FillRect(port, &all);
    UView::Draw(&b.root->header, port, &all, 0);
    return port;
}

}  // namespace

TEST(FileListView, DrawsTheColumnsTheSelectedRowAndTheGrid) {
    ListInBox b({0, 0, 300, 200});
    b.Add("folder", kItemFolder, 3);
    b.Add("notes.txt", kItemFile, 17);
    b.Add("a very long name that cannot fit into the row of three hundred pixels at all", kItemFile, 17);
    UFileChooser::RebuildListRows(b.view);
    UListModel::SelectOnlyRow(b.Model(), 1);
    UListModel::SetActive(b.Model(), true);
    SImagePort* port = DrawList(b, 320, 220);
    EXPECT_TRUE(ZqwUiTest::WritePortScreenshot("file-list-view.png", port, 320, 220));
    i32 cx = 0, cy = 0;
    UScrollPane::GetContentOrigin(b.v->list.scroller.pane, &cx, &cy);
    const u32 iconColumn = UThemeDraw::GetThemeColor(15) & 0xFFFFFF00;
    const u32 nameColumn = UThemeDraw::GetThemeColor(19) & 0xFFFFFF00;
    const u32 selected = UThemeDraw::GetThemeColor(17) & 0xFFFFFF00;
    const u32 grid = UThemeDraw::GetThemeColor(20) & 0xFFFFFF00;
    // Takes points relative to the content's origin. The mask drops the low byte here and in the
    // theme colours above, so only the upper three bytes are compared.
    auto px = [&](i32 x, i32 y) { return UImage::GetPixel(port, cx + x, cy + y) & 0xFFFFFF00; };
    // Below the rows the two columns show.
    EXPECT_EQ(px(20, 150), iconColumn);
    EXPECT_EQ(px(200, 150), nameColumn);
    // Row 1 (34 to 68) is selected and active: filled inside its grid frame.
    EXPECT_EQ(px(250, 34 + 20), selected);
    EXPECT_EQ(px(250, 20), nameColumn);
    EXPECT_EQ(px(250, 34), grid);       // the line the rows share
    EXPECT_EQ(px(0, 50), grid);
    // The long name in row 2 stops before the right edge.
    i32 rightmost = -1;
    for (i32 x = 44; x < 300; ++x)
        for (i32 y = 68 + 2; y < 100; ++y)
            if (px(x, y) != nameColumn && px(x, y) != grid) rightmost = std::max(rightmost, x);
    EXPECT_GT(rightmost, 200);
    EXPECT_LT(rightmost, 300);
    UImage::Dispose(&port);
}

// The row's picture is the theme picture drawn centred (alignment 0x30) in the 40-pixel column.
TEST(FileListView, RowPictureIsCentredInItsColumn) {
    for (u16 category : {u16(3), u16(17), u16(61)}) {
        SCOPED_TRACE(category);
        // Builds an item by hand in the list's layout, with the name right behind the struct. The
        // two extra bytes hold the name's length byte and one more, and alignas makes the cast to
        // SFileListItem valid.
        alignas(SFileListItem) u8 block[sizeof(SFileListItem) + 2] = {};
        auto* item = reinterpret_cast<SFileListItem*>(block);
        item->kind = kItemFile;
        item->category = category;
        item->name = reinterpret_cast<SPString*>(item + 1);
        *reinterpret_cast<u8*>(item->name) = 0;
        const u32 key = UColor::Make(255, 0, 255);
        SImagePort* row = UImage::New(300, 34);
        SImagePort* direct = UImage::New(300, 34);
        const SRect all = {0, 0, 300, 34};
        // Both ports start from the same colour, so pixels the picture leaves alone compare equal.
        for (SImagePort* p : {row, direct}) {
            UImage::SetPenColor(p, key);
            UImage::FillRect(p, &all);
        }
        UFileChooser::DrawListRow(nullptr, item, 0, 0, row, &all, &all);
        // The column starts at 1, below the row's top line, which leaves 33 pixels of height. The
        // comparison also skips x = 0, where the grid's left line runs.
        const SRect column = {0, 1, 40, 34};
        UThemeDraw::DrawStatePicture(category, direct, &column, 0x30, 0);
        for (i32 y = 1; y < 34; ++y)
            for (i32 x = 1; x < 39; ++x) EXPECT_EQ(UImage::GetPixel(row, x, y), UImage::GetPixel(direct, x, y)) << x << "," << y;
        // The picture's top-left corner drawn top-left, bottom-right and centred in the column: the
        // centred one sits halfway between the other two.
        auto corner = [&](u32 flags, i32* left, i32* top) {
            SImagePort* p = UImage::New(40, 33);
            const SRect box = {0, 0, 40, 33};
            UImage::SetPenColor(p, key);
            UImage::FillRect(p, &box);
            UThemeDraw::DrawStatePicture(category, p, &box, flags, 0);
            *left = 40, *top = 33;
            for (i32 y = 0; y < 33; ++y)
                for (i32 x = 0; x < 40; ++x)
                    if ((UImage::GetPixel(p, x, y) & 0xFFFFFF00) != (key & 0xFFFFFF00)) {
                        *left = std::min(*left, x);
                        *top = std::min(*top, y);
                    }
            UImage::Dispose(&p);
        };
        i32 l0, t0, l1, t1, lc, tc;
        corner(0, &l0, &t0);
        corner(4 | 8, &l1, &t1);
        corner(0x30, &lc, &tc);
        ASSERT_LT(l0, 40) << "the picture drew nothing";
        // The picture must be narrower than the column; otherwise the three positions coincide and
        // the centring check proves nothing.
        EXPECT_GT(l1, l0);
        // With corners at 3, 11 and 7 for left, right and centred, 7 - 3 equals (11 - 3) / 2. An
        // empty margin inside the picture shifts all three alike and cancels out. One pixel is
        // allowed because an odd gap has no exact half.
        EXPECT_LE(std::abs((lc - l0) - (l1 - l0) / 2), 1) << l0 << " " << lc << " " << l1;
        EXPECT_LE(std::abs((tc - t0) - (t1 - t0) / 2), 1) << t0 << " " << tc << " " << t1;
        UImage::Dispose(&row);
        UImage::Dispose(&direct);
    }
}
