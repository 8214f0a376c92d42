/*
 * Tests a list model by calling it directly with made-up events, with no window behind it. The
 * callbacks write what they receive into one record per test, and small helpers build lists of
 * 16-pixel rows and turn a selection into text such as "3-5,8" and back. Most tests are tables:
 * set a selection, clear the record, run one operation or gesture, then compare the selection, the
 * messages and the redrawn rectangles. The record has to be cleared after the setup, because
 * setting a selection already reports, and it has to outlive the model, because disposal still
 * calls back into it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ErrorCode.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "platform/UTimer.h"
#include "platform/UAppHooks.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UListModel.h"

namespace {

// Stands for "no row" in results and callbacks, starts a walk over the rows, and as a count means
// "to the end".
constexpr u32 kNo = kNoRow;
constexpr i32 kH = 16;   // row height of the test lists
// Raised errors carry a module tag; comparing it shows that the list model raised the error and
// not something it called.
constexpr u32 kTagL = ModuleTag("L");

// Everything the callbacks saw.
struct Seen {
    std::vector<SRect> invalidated;
    std::vector<SViewMessage> messages;
    // Each item is kept as a number with the row it was reported for, so the tests can see that
    // deletion reports the old row numbers.
    std::vector<std::pair<uptr, u32>> disposedItems;
    std::vector<u32> drawn;
    std::vector<u32> drawnStates;
    std::vector<u32> heights;
    // One log shared by the redraw, height, item and disposal callbacks, since separate lists
    // couldn't show which of them came first.
    std::vector<std::string> order;
    std::vector<std::pair<SRect, u32>> revealed;
    std::vector<u32> unhandledKeys;
    std::vector<u32> menuRows;
    std::vector<uptr> menuItems;
    std::vector<SInputEvent> menuEvents;
    i32 originX = 0, originY = 0;
    int originCalls = 0, disposed = 0;
    // Makes the redraw, height, item and disposal callbacks raise an error after they have written
    // their entry.
    bool throwFromCallbacks = false;
    // Holds the address of the test's own model pointer, so that disposal inside the report also
    // sets that pointer to null.
    SListModel** disposeOnNotify = nullptr;
    std::vector<u32> trackAccepts;   // rows TrackRow accepts; kNo stands for the outside
    std::vector<u32> trackCalls, chosen;
    bool chooseAnswer = true;
    SMenu* watchedMenu = nullptr;   // whether it still lives when Disposed runs
    bool menuLiveAtDisposed = false;

    // Writes the messages as "code" or "code:row", parted by blanks: a code 3 without a row
    // followed by code 1 for row 5 becomes "3 1:5".
    std::string Messages() const {
        std::string s;
        for (const SViewMessage& m : messages) {
            if (!s.empty()) s += ' ';
            s += std::to_string(m.code);
            if (m.word5 != kNo) s += ":" + std::to_string(m.word5);
        }
        return s;
    }
};

void OnInvalidate(void* c, const SRect* r) {
    auto* s = static_cast<Seen*>(c);
    s->invalidated.push_back(*r);
    s->order.push_back("invalidate");
    // Raised after the entry is written, so the log is the same with and without exceptions.
    if (s->throwFromCallbacks) UError::Throw(ErrCode::Unknown);
}
// Ignores the port and the rectangles, which is why the drawing tests can pass an invented port
// pointer.
void OnDrawRow(void* c, void*, u32 row, u32 state, SImagePort*, const SRect*, const SRect*) {
    static_cast<Seen*>(c)->drawn.push_back(row);
    static_cast<Seen*>(c)->drawnStates.push_back(state);
}
void OnNotify(void* c, SViewMessage* m) {
    auto* s = static_cast<Seen*>(c);
    // The message is copied before the model may be disposed, since nothing that belongs to the
    // model should be read after that.
    s->messages.push_back(*m);
    if (s->disposeOnNotify) UListModel::Dispose(s->disposeOnNotify);
}
void OnReveal(void* c, const SRect* r, u32 flags) { static_cast<Seen*>(c)->revealed.push_back({*r, flags}); }
// Records the request but adds no items, so the menu stays empty and doesn't open. FillMenu is the
// variant that adds some.
void OnBuildMenu(void* c, void* item, u32 row, SMenu* menu, const SInputEvent* e) {
    auto* s = static_cast<Seen*>(c);
    EXPECT_NE(menu, nullptr);
    s->menuRows.push_back(row);
    s->menuItems.push_back(reinterpret_cast<uptr>(item));
    s->menuEvents.push_back(*e);
}
void OnOrigin(void* c, i32* dx, i32* dy) {
    auto* s = static_cast<Seen*>(c);
    ++s->originCalls;
    *dx = s->originX;
    *dy = s->originY;
}
void OnDisposed(void* c) {
    auto* s = static_cast<Seen*>(c);
    ++s->disposed;
    s->order.push_back("disposed");
    // Asked while the disposal report is still running, which shows whether the row menu outlives
    // that report.
    s->menuLiveAtDisposed = s->watchedMenu && UMenu::IsMenu(s->watchedMenu);
    if (s->throwFromCallbacks) UError::Throw(ErrCode::Unknown);
}
void OnDisposeItem(void* c, void* item, u32 row) {
    auto* s = static_cast<Seen*>(c);
    s->disposedItems.push_back({reinterpret_cast<uptr>(item), row});
    s->order.push_back("item " + std::to_string(reinterpret_cast<uptr>(item)));
    if (s->throwFromCallbacks) UError::Throw(ErrCode::Unknown);
}
void OnHeight(void* c, u32 h) {
    auto* s = static_cast<Seen*>(c);
    s->heights.push_back(h);
    s->order.push_back("height");
    if (s->throwFromCallbacks) UError::Throw(ErrCode::Unknown);
}
void OnKey(void* c, const SInputEvent* e) { static_cast<Seen*>(c)->unhandledKeys.push_back(e->keyCode); }
bool OnTrackRow(void* c, u32 row, const SRect* r, const SInputEvent*) {
    auto* s = static_cast<Seen*>(c);
    s->trackCalls.push_back(row);
    // With kNo the model asks whether a drag is welcome outside the rows, and the rectangle must
    // then be empty.
    if (row == kNo) {
        EXPECT_TRUE(r->left == 0 && r->top == 0 && r->right == 0 && r->bottom == 0);
    }
    // Putting kNo into the accepted rows accepts the outside.
    for (u32 a : s->trackAccepts)
        if (a == row) return true;
    return false;
}
bool OnChooseRow(void* c, u32 row, const SInputEvent*, u32 reserved) {
    auto* s = static_cast<Seen*>(c);
    EXPECT_EQ(reserved, 0u);
    s->chosen.push_back(row);
    return s->chooseAnswer;
}

// Leaves out the row menu, origin, track and choose callbacks. Their mere presence changes what
// the model does, so the tests that need them install them themselves.
void InstallAll(SListModel* m, Seen* s) {
    UListModel::SetInvalidateCallback(m, OnInvalidate, s);
    UListModel::SetDrawRowCallback(m, OnDrawRow, s);
    UListModel::SetNotifyCallback(m, OnNotify, s);
    UListModel::SetRevealRectCallback(m, OnReveal, s);
    UListModel::SetDisposedCallback(m, OnDisposed, s);
    UListModel::SetDisposeItemCallback(m, OnDisposeItem, s);
    UListModel::SetContentHeightCallback(m, OnHeight, s);
    UListModel::SetUnhandledKeyCallback(m, OnKey, s);
}

// A list of rows 16 pixels tall from y = 0, 200 wide; items 1..n when asked.
SListModel* MakeList(u32 flags, u32 rows, bool items = false, Seen* seen = nullptr) {
    // The bounds fit the rows exactly, so 10 rows give 0 to 160 and a point at y = 160 is already
    // outside.
    const SRect bounds = {0, 0, 200, i32(rows) * kH};
    SListModel* m = UListModel::New(&bounds, flags);
    if (seen) InstallAll(m, seen);
    if (rows) {
        std::vector<void*> it(rows);
        // The items are just numbers dressed as pointers and are never followed. Row r holds item
        // r + 1, so item 6 starts in row 5.
        for (u32 i = 0; i < rows; ++i) it[i] = reinterpret_cast<void*>(uptr(i + 1));
        UListModel::InsertRows(m, 0, items ? it.data() : nullptr, rows, kH);
    }
    // Forgets what the insertion reported. The record is assigned in place, so the address given
    // to the callbacks stays valid, but switches such as throwFromCallbacks have to be set after
    // this call.
    if (seen) *seen = Seen{};
    return m;
}

// Disposes the model at the end of the scope, which still runs the callbacks; a record they write
// to must therefore be declared before the owner. A test may dispose m earlier, as the pointer is
// null afterwards.
struct ListOwner {
    SListModel* m;
    explicit ListOwner(SListModel* model) : m(model) {}
    ~ListOwner() { UListModel::Dispose(&m); }
};

// The selection as runs: "3-5,8"; "" when none.
std::string Sel(SListModel* m) {
    std::string s;
    u32 n = UListModel::GetRowCount(m);
    for (u32 r = 0; r < n;) {
        if (!UListModel::IsRowSelected(m, r)) {
            ++r;
            continue;
        }
        // Extends the run while the next row is selected too. Rows 3, 4, 5 and 8 give the runs
        // 3..5 and 8..8, written "3-5,8".
        u32 e = r;
        while (e + 1 < n && UListModel::IsRowSelected(m, e + 1)) ++e;
        if (!s.empty()) s += ',';
        s += std::to_string(r);
        if (e > r) s += "-" + std::to_string(e);
        r = e + 1;
    }
    return s;
}

// Sets a selection given as Sel() writes it.
void SetSel(SListModel* m, const std::string& sel) {
    // Starts from an empty selection, so an empty string simply deselects every row. These calls
    // redraw like any others, so tests clear the record afterwards.
    UListModel::SetRowsSelected(m, 0, kNo, false);
    size_t at = 0;
    while (at < sel.size()) {
        size_t comma = sel.find(',', at);
        std::string part = sel.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        size_t dash = part.find('-');
        // Without a dash, dash is npos and substr takes the whole part, so "8" becomes the range 8
        // to 8.
        u32 a = u32(std::stoul(part.substr(0, dash)));
        u32 b = dash == std::string::npos ? a : u32(std::stoul(part.substr(dash + 1)));
        UListModel::SetRangeSelected(m, a, b, true);
        at = comma == std::string::npos ? sel.size() : comma + 1;
    }
}

SInputEvent Mouse(u32 kind, i32 x, i32 y, u32 modifiers = 0, u8 button = 1) {
    SInputEvent e = {};
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.modifiers = modifiers;
    e.button = button;
    return e;
}
// The point in the middle of a row; -1 is below the last of n rows.
SInputEvent At(u32 kind, i32 row, u32 modifiers = 0, u8 button = 1) {
    // Row 5 gives y = 5 * 16 + 8 = 88. The tables build points outside the rows with Mouse and a
    // fixed y instead.
    return Mouse(kind, 50, row * kH + kH / 2, modifiers, button);
}
// Takes the key code first, then the modifiers, and the character last, because most keys tested
// here type none.
SInputEvent Key(u32 keyCode, u32 modifiers = 0, u32 character = 0) {
    SInputEvent e = {};
    e.kind = kEventKeyDown;
    e.keyCode = keyCode;
    e.character = character;
    e.modifiers = modifiers;
    return e;
}

bool Same(const SRect& a, const SRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// ---------------------------------------------------------------- life cycle and checks

TEST(ListModel, NewStartsEmptyActiveWithNoRows) {
    const SRect b = {1, 2, 3, 4};
    ListOwner o(UListModel::New(&b, 0x081));
    SListModel* m = o.m;
    EXPECT_EQ(m->magic, kListModelMagic);
    EXPECT_TRUE(UListModel::IsActive(m));
    // The row fields are signed and use -1 for "none", while the functions return kNo for it.
    EXPECT_EQ(m->pressRow, -1);
    EXPECT_EQ(m->hoverRow, -1);
    EXPECT_EQ(m->trackRow, -1);
    EXPECT_EQ(m->anchorRow, -1);
    EXPECT_EQ(m->rowMenuRow, -1);
    EXPECT_EQ(UListModel::GetRowCount(m), 0u);
    EXPECT_EQ(UListModel::GetFlags(m), 0x081u);
    // The bounds run from x = 1 to x = 3, which makes a width of 2.
    EXPECT_EQ(UListModel::GetWidth(m), 2);
    EXPECT_EQ(ErrorCodeOf([] { UListModel::New(nullptr, 0); }), ErrCode::InvalidValue);
}

TEST(ListModel, WrongOrDisposedModelRaisesInvalidObjectWithTag) {
    SListModel* m = MakeList(0, 3);
    SListModel* kept = m;
    UListModel::Dispose(&m);
    EXPECT_EQ(m, nullptr);
    SListModel fake = {};
    // Null and a zeroed record must fail in the same way, the one for lack of a model, the other
    // for its magic.
    for (SListModel* bad : {static_cast<SListModel*>(nullptr), &fake}) {
        // Some of these calls also pass a null event or port. The error is still InvalidObject, so
        // the model is checked before the other arguments.
        std::vector<std::function<void()>> ops = {
            [&] { UListModel::GetRowCount(bad); },
            [&] { UListModel::SetRowSelected(bad, 0, true); },
            [&] { UListModel::InsertRows(bad, 0, nullptr, 1, 16); },
            [&] { UListModel::Draw(bad, nullptr, nullptr); },
            [&] { UListModel::HandleKey(bad, nullptr); },
            [&] { UListModel::SetNotifyCallback(bad, nullptr, nullptr); },
        };
        for (auto& op : ops) {
            u32 tag = 0;
            EXPECT_EQ(ErrorCodeOf(op, &tag), ErrCode::InvalidObject);
            EXPECT_EQ(tag, kTagL);
        }
    }
    (void)kept;
    // Disposing a null or wrong record does nothing.
    SListModel* none = nullptr;
    UListModel::Dispose(&none);
    // The record lives on the stack, so Dispose must not free it, yet it does clear the pointer.
    SListModel* fakeRef = &fake;
    UListModel::Dispose(&fakeRef);
    EXPECT_EQ(fakeRef, nullptr);
}

TEST(ListModel, DisposeHandsEveryItemBackThenReportsAndDropsExceptions) {
    u32 before;
    // The number of live blocks at the end must match, which covers the model, its arrays and the
    // menu in both rounds.
    UMemory::GetBlockCount(&before);
    for (bool throwing : {false, true}) {
        SCOPED_TRACE(throwing);
        Seen s;
        SListModel* m = MakeList(0, 4, true, &s);
        // The menu is put straight into the model's fields, which avoids a click, an origin and a
        // builder.
        m->rowMenu = UMenu::New(nullptr, nullptr, 0);   // an open row menu goes with the model
        m->rowMenuRow = 2;
        // Set after MakeList, which would have reset it.
        s.throwFromCallbacks = throwing;
        s.watchedMenu = m->rowMenu;
        UListModel::Dispose(&m);
        EXPECT_TRUE(s.menuLiveAtDisposed);   // the row menu goes last
        EXPECT_FALSE(UMenu::IsMenu(s.watchedMenu));
        EXPECT_EQ(m, nullptr);
        // The order is the same in the throwing round: an error from one item must not keep the
        // later items or the disposal report from coming.
        EXPECT_EQ(s.order, (std::vector<std::string>{"item 1", "item 2", "item 3", "item 4", "disposed"}));
        ASSERT_EQ(s.disposedItems.size(), 4u);
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(s.disposedItems[i].second, i);
    }
    u32 after;
    UMemory::GetBlockCount(&after);
    EXPECT_EQ(after, before);
}

TEST(ListModel, GeometryFlagsAndContentHeight) {
    Seen s;
    ListOwner o(MakeList(0, 10, false, &s));
    SListModel* m = o.m;
    EXPECT_EQ(UListModel::GetContentHeight(m), 160u);
    UListModel::SetFlags(m, ListFlag::ClosingLine);
    // Ten rows of 16 pixels make 160, and the closing line adds one pixel. Changing the flag alone
    // redraws nothing.
    EXPECT_EQ(UListModel::GetContentHeight(m), 161u);
    EXPECT_TRUE(s.invalidated.empty());
    // Setting the height the list already has returns false and reports nothing, so the one
    // rectangle below comes from the second call.
    EXPECT_FALSE(UListModel::SetRowHeight(m, 16));
    EXPECT_TRUE(UListModel::SetRowHeight(m, 20));
    ASSERT_EQ(s.invalidated.size(), 1u);
    EXPECT_TRUE(Same(s.invalidated[0], m->bounds));
    // 10 * 20 + 1 = 201: the closing line counts here too.
    EXPECT_EQ(s.heights, std::vector<u32>{201});
    EXPECT_EQ(ErrorCodeOf([&] { UListModel::SetRowHeight(m, kMaxRowHeight + 1); }), ErrCode::LimitExceeded);
    SRect b;
    const SRect nb = {5, 6, 7, 8};
    UListModel::SetBounds(m, &nb);
    UListModel::GetBounds(m, &b);
    EXPECT_TRUE(Same(b, nb));
    EXPECT_EQ(ErrorCodeOf([&] { UListModel::GetBounds(m, nullptr); }), ErrCode::InvalidValue);
}

TEST(ListModel, SetActiveRedrawsTheSelectedSpanOnly) {
    Seen s;
    ListOwner o(MakeList(0, 10, false, &s));
    SListModel* m = o.m;
    EXPECT_TRUE(UListModel::SetActive(m, false));
    EXPECT_TRUE(s.invalidated.empty());   // nothing selected
    SetSel(m, "2,5");
    s.invalidated.clear();
    // The list is inactive already, so this is no change; only the next call redraws.
    EXPECT_FALSE(UListModel::SetActive(m, false));
    EXPECT_TRUE(UListModel::SetActive(m, true));
    ASSERT_EQ(s.invalidated.size(), 1u);
    // One rectangle runs from the top of row 2 (32) to the bottom of row 5 (96), so the unselected
    // rows 3 and 4 between them are redrawn as well.
    EXPECT_TRUE(Same(s.invalidated[0], SRect{0, 32, 200, 96}));
}

// ---------------------------------------------------------------- insertion and deletion

TEST(ListModel, InsertRowsCases) {
    struct Case {
        const char* what;
        u32 rows;          // rows before, height 16, items when withItems
        bool withItems;
        u32 row, count, height;
        bool giveItems;
        u32 code;          // raised, 0 none
        // What InsertRows returns: the row where the first new row ended up, after clamping to the
        // end of the list.
        u32 result;
        u32 rowsAfter;
    };
    // An empty list takes the height of its first rows, and later insertions must match it. A
    // count of 0 checks no height and just returns the clamped row: 9 becomes 4, 2 stays 2. Items
    // are all or none, so mixing is refused in both directions. In the last row 3 + 0x7FFFFFFD is
    // 2^31, one more than a signed row number can hold.
    const Case kCases[] = {
        {"empty takes the height", 0, false, 0, 3, 7, false, 0, 0, 3},
        {"height at the limit", 0, false, 0, 1, 0x100000, false, 0, 0, 1},
        {"height above the limit", 0, false, 0, 1, 0x100001, false, ErrCode::LimitExceeded, 0, 0},
        {"another height", 4, false, 1, 2, 17, false, ErrCode::Unimplemented, 0, 4},
        {"count 0 past the end", 4, false, 9, 0, 99, false, 0, 4, 4},
        {"count 0 inside", 4, false, 2, 0, 99, false, 0, 2, 4},
        {"past the end appends", 4, false, 99, 2, 16, false, 0, 4, 6},
        {"rows without items into items", 4, true, 0, 1, 16, false, ErrCode::InvalidValue, 0, 4},
        {"items into rows without", 4, false, 0, 1, 16, true, ErrCode::InvalidValue, 0, 4},
        {"items into an empty list", 0, false, 0, 2, 16, true, 0, 0, 2},
        {"items into items", 3, true, 1, 2, 16, true, 0, 1, 5},
        {"more rows than a row number names", 3, false, 0, 0x7FFFFFFD, 16, false, ErrCode::LimitExceeded, 0, 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ListOwner o(MakeList(0, c.rows, c.withItems));
        // Two entries are enough, because the rows of the table that hand over items insert at
        // most two.
        void* items[2] = {reinterpret_cast<void*>(uptr(100)), reinterpret_cast<void*>(uptr(101))};
        if (c.code) {
            u32 tag = 0;
            EXPECT_EQ(ErrorCodeOf([&] { UListModel::InsertRows(o.m, c.row, c.giveItems ? items : nullptr, c.count, c.height); }, &tag),
                      c.code);
            EXPECT_EQ(tag, kTagL);
        } else {
            EXPECT_EQ(UListModel::InsertRows(o.m, c.row, c.giveItems ? items : nullptr, c.count, c.height), c.result);
        }
        // Checked after errors too: a refused insertion must leave the row count as it was.
        EXPECT_EQ(UListModel::GetRowCount(o.m), c.rowsAfter);
        u32 itemCount;
        UListModel::GetItems(o.m, &itemCount);
        EXPECT_TRUE(itemCount == 0 || itemCount == c.rowsAfter);
        // The height is compared only if rows went in, as the table passes a meaningless 99
        // together with count 0.
        if (c.rowsAfter && !c.code && c.count) {
            EXPECT_EQ(UListModel::GetRowHeight(o.m), c.height);
        }
    }
}

TEST(ListModel, InsertReportsRedrawAndHeightAndDropsTheirExceptions) {
    for (bool throwing : {false, true}) {
        SCOPED_TRACE(throwing);
        Seen s;
        ListOwner o(MakeList(ListFlag::ClosingLine, 10, false, &s));
        SetSel(o.m, "4");
        s.throwFromCallbacks = throwing;
        s.invalidated.clear();
        s.order.clear();
        // Three rows enter at row 2. All rows from there on move, so the redraw starts at 32 and
        // ends at the bounds' bottom, 160, although the content is now 13 * 16 + 1 = 209 high.
        EXPECT_EQ(UListModel::InsertRows(o.m, 2, nullptr, 3, kH), 2u);
        EXPECT_EQ(s.order, (std::vector<std::string>{"invalidate", "height"}));
        ASSERT_EQ(s.invalidated.size(), 1u);
        EXPECT_TRUE(Same(s.invalidated[0], SRect{0, 32, 200, 160}));
        EXPECT_EQ(s.heights, std::vector<u32>{13 * 16 + 1});
        // Row 4 was selected and three rows came in above it, so the selection is now on row 7.
        EXPECT_EQ(Sel(o.m), "7");   // the state bytes moved with their rows
        EXPECT_EQ(UListModel::GetSelectedCount(o.m), 1u);
        // A first new row below the bounds redraws nothing.
        s.invalidated.clear();
        // The list has 13 rows here, so the new one starts at 13 * 16 = 208, below the bounds that
        // end at 160.
        UListModel::InsertRows(o.m, 99, nullptr, 1, kH);
        EXPECT_TRUE(s.invalidated.empty());
    }
}

TEST(ListModel, RowsOfHeightOneAboveTheOldRowLimitAreTaken) {
    ListOwner o(MakeList(0, 0));
    // The number refused as a row height in InsertRowsCases is fine as a row count; here it needs
    // only 0x100001 pixels in all.
    EXPECT_EQ(UListModel::InsertRows(o.m, 0, nullptr, 0x100001, 1), 0u);
    EXPECT_EQ(UListModel::GetRowCount(o.m), 0x100001u);
}

TEST(ListModel, DeleteRowsHandsItemsWithTheirOldRowsAndDropsExceptions) {
    for (bool throwing : {false, true}) {
        SCOPED_TRACE(throwing);
        Seen s;
        ListOwner o(MakeList(0, 10, true, &s));
        SetSel(o.m, "1,3-4,8");
        s = Seen{};
        s.throwFromCallbacks = throwing;
        // A first row past the end and a count of 0 both return false without calling back, which
        // the log below confirms.
        EXPECT_FALSE(UListModel::DeleteRows(o.m, 10, 1));
        EXPECT_FALSE(UListModel::DeleteRows(o.m, 2, 0));
        EXPECT_TRUE(UListModel::DeleteRows(o.m, 3, 2));
        // Items 4 and 5 are reported with rows 3 and 4, the places they held before the deletion.
        EXPECT_EQ(s.disposedItems, (std::vector<std::pair<uptr, u32>>{{4, 3}, {5, 4}}));
        EXPECT_EQ(s.order, (std::vector<std::string>{"item 4", "item 5", "invalidate", "height"}));
        EXPECT_TRUE(Same(s.invalidated[0], SRect{0, 48, 200, 160}));
        EXPECT_EQ(UListModel::GetSelectedCount(o.m), 2u);
        // Rows 3 and 4 go, so the selected row 8 becomes 6 and row 1 stays.
        EXPECT_EQ(Sel(o.m), "1,6");
        EXPECT_EQ(UListModel::GetItem(o.m, 3), reinterpret_cast<void*>(uptr(6)));
        // More rows than remain: to the end.
        EXPECT_TRUE(UListModel::DeleteRows(o.m, 5, 100));
        // Eight rows were left and rows 5 to 7 go, among them the selected row 6. That leaves five
        // rows and one selected.
        EXPECT_EQ(UListModel::GetRowCount(o.m), 5u);
        EXPECT_EQ(UListModel::GetSelectedCount(o.m), 1u);
        EXPECT_EQ(UListModel::GetRowHeight(o.m), u32(kH));
    }
}

TEST(ListModel, DeleteRowAndDeleteItem) {
    Seen s;
    ListOwner o(MakeList(0, 5, true, &s));
    void* item = nullptr;
    // The item leaves through the output pointer, so the caller gets it back.
    EXPECT_TRUE(UListModel::DeleteRow(o.m, 1, &item));
    EXPECT_EQ(item, reinterpret_cast<void*>(uptr(2)));
    u32 row = 0;
    EXPECT_TRUE(UListModel::DeleteItem(o.m, reinterpret_cast<void*>(uptr(4)), &row));
    // Deleting row 1 left the items 1, 3, 4, 5, so item 4 is found in row 2.
    EXPECT_EQ(row, 2u);
    EXPECT_FALSE(UListModel::DeleteItem(o.m, reinterpret_cast<void*>(uptr(44)), &row));
    EXPECT_EQ(row, kNo);
    // A row that doesn't exist returns false and sets the output to null, so no old item is left
    // in it.
    EXPECT_FALSE(UListModel::DeleteRow(o.m, 9, &item));
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(UListModel::GetRowCount(o.m), 3u);
}

// Rows the interaction names follow insertions and deletions as the row menu's row does.
TEST(ListModel, InsertDeleteBookkeeping) {
    // The table states for the row menu's row and for the four interaction rows what an insertion
    // or deletion makes of a stored 5.
    struct Case {
        const char* what;
        bool insert;
        u32 row, count;
        i32 menuRow;            // before; 5 everywhere else too
        const char* selBefore;
        i32 menuRowAfter;
        bool menuOpenAfter;
        u32 selectedAfter;
        std::vector<std::pair<uptr, u32>> disposed;
        i32 pressAfter;        // press, anchor, hover and track rows all start at 5
    };
    // A stored row moves with its item. Inserting exactly at row 5 pushes that item down to 6, and
    // deleting two rows above makes 5 into 3. Deleting the row itself gives -1 and closes the
    // menu.
    const Case kCases[] = {
        {"insert above", true, 2, 3, 5, "5,9", 8, true, 2, {}, 8},
        {"insert at the row", true, 5, 1, 5, "5", 6, true, 1, {}, 6},
        {"insert below", true, 6, 2, 5, "5", 5, true, 1, {}, 5},
        {"delete above", false, 1, 2, 5, "0-2,5", 3, true, 2, {{2, 1}, {3, 2}}, 3},
        {"delete the row", false, 4, 2, 5, "4-5,7", -1, false, 1, {{5, 4}, {6, 5}}, -1},
        {"delete below", false, 6, 3, 5, "5-7", 5, true, 1, {{7, 6}, {8, 7}, {9, 8}}, 5},
        {"delete through the end", false, 3, 99, 5, "9", -1, false, 0, {{4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7}, {9, 8}, {10, 9}}, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Seen s;
        ListOwner o(MakeList(0, 10, true, &s));
        SListModel* m = o.m;
        SetSel(m, c.selBefore);
        m->rowMenu = UMenu::New(nullptr, nullptr, 0);
        m->rowMenuRow = c.menuRow;
        // Written directly into the fields, since no single gesture would set all four to the same
        // row.
        m->pressRow = m->anchorRow = m->hoverRow = m->trackRow = 5;
        s = Seen{};
        if (c.insert) {
            // The number 77 differs from the items 1 to 10, so an inserted item can't be mistaken
            // for an original one.
            std::vector<void*> items(c.count, reinterpret_cast<void*>(uptr(77)));
            UListModel::InsertRows(m, c.row, items.data(), c.count, kH);
        } else {
            UListModel::DeleteRows(m, c.row, c.count);
        }
        EXPECT_EQ(m->rowMenuRow, c.menuRowAfter);
        EXPECT_EQ(UListModel::IsPopupMenuOpen(m), c.menuOpenAfter);
        EXPECT_EQ(UListModel::GetSelectedCount(m), c.selectedAfter);
        EXPECT_EQ(s.disposedItems, c.disposed);
        EXPECT_EQ(m->pressRow, c.pressAfter);
        EXPECT_EQ(m->anchorRow, c.pressAfter);
        EXPECT_EQ(m->hoverRow, c.pressAfter);
        EXPECT_EQ(m->trackRow, c.pressAfter);
        // The row each field names still holds the item it held.
        if (c.pressAfter >= 0) {
            // Row 5 held item 6 at the start, so whichever row the fields name now must hold item
            // 6.
            EXPECT_EQ(UListModel::GetItem(m, u32(c.pressAfter)), reinterpret_cast<void*>(uptr(6)));
        }
    }
}

// ---------------------------------------------------------------- moving, swapping, sorting

TEST(ListModel, MoveRowsCarriesStateAndItemsAndClampsTheDestination) {
    struct Case {
        u32 to, from, count;
        const char* sel;        // before: "1"
        const char* items;      // item numbers by row after
        SRect redraw;           // {0,0,0,0}: none
    };
    // The destination is counted with the moved rows taken out: moving rows 1 and 2 of "1 2 3 4 5
    // 6" to 4 gives "1 4 5 6 2 3". With two of six rows moving, 4 is the highest destination, so 9
    // becomes 4. The redraw spans all rows that shifted; in the first case rows 1 to 5, or 16 to
    // 96.
    const Case kCases[] = {
        {4, 1, 2, "4", "1 4 5 6 2 3", {0, 16, 200, 96}},
        {0, 4, 2, "3", "5 6 1 2 3 4", {0, 0, 200, 96}},
        {9, 0, 2, "0", "3 4 5 6 1 2", {0, 0, 200, 96}},   // clamped to 4
        {1, 1, 3, "1", "1 2 3 4 5 6", {0, 0, 0, 0}},
        {0, 0, 0, "1", "1 2 3 4 5 6", {0, 0, 0, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.to << " " << c.from << " " << c.count);
        Seen s;
        ListOwner o(MakeList(0, 6, true, &s));
        SetSel(o.m, "1");
        s.invalidated.clear();
        UListModel::MoveRows(o.m, c.to, c.from, c.count);
        std::string items;
        for (u32 r = 0; r < 6; ++r)
            items += (r ? " " : "") + std::to_string(reinterpret_cast<uptr>(UListModel::GetItem(o.m, r)));
        EXPECT_EQ(items, c.items);
        // Row 1's state travels with item 2.
        u32 row2 = UListModel::GetItemRow(o.m, reinterpret_cast<void*>(uptr(2)));
        // Row 1 held item 2 and was selected, so the selection must be wherever item 2 is now.
        EXPECT_EQ(Sel(o.m), std::to_string(row2));
        if (c.redraw.right == 0) {
            EXPECT_TRUE(s.invalidated.empty());
        } else {
            ASSERT_EQ(s.invalidated.size(), 1u);
            EXPECT_TRUE(Same(s.invalidated[0], c.redraw));
        }
        (void)c.sel;
    }
    ListOwner o(MakeList(0, 6, true));
    // Two rows from row 5 would need a row 6, which a six-row list lacks. Unlike the destination,
    // the source isn't clamped.
    EXPECT_EQ(ErrorCodeOf([&] { UListModel::MoveRows(o.m, 0, 5, 2); }), ErrCode::OutOfRange);
}

TEST(ListModel, SwapRowsExchangesRunsAndRedrawsTheSpan) {
    Seen s;
    ListOwner o(MakeList(0, 8, true, &s));
    SetSel(o.m, "1");
    s.invalidated.clear();
    // Swaps rows 1 and 2 with rows 5 and 6, and the state bytes go along, so the selection moves
    // from 1 to 5. The redraw runs from row 1 to the end of row 6, 16 to 112.
    UListModel::SwapRows(o.m, 1, 5, 2);
    EXPECT_EQ(UListModel::GetItem(o.m, 1), reinterpret_cast<void*>(uptr(6)));
    EXPECT_EQ(UListModel::GetItem(o.m, 5), reinterpret_cast<void*>(uptr(2)));
    EXPECT_EQ(Sel(o.m), "5");
    ASSERT_EQ(s.invalidated.size(), 1u);
    EXPECT_TRUE(Same(s.invalidated[0], SRect{0, 16, 200, 112}));
    // The second run would cover rows 7 and 8 of a list that ends at row 7.
    EXPECT_EQ(ErrorCodeOf([&] { UListModel::SwapRows(o.m, 0, 7, 2); }), ErrCode::OutOfRange);
    s.invalidated.clear();
    UListModel::SwapRows(o.m, 0, 7, 0);
    EXPECT_TRUE(s.invalidated.empty());
}

namespace {
// Follows the usual rule of negative, zero and positive. Returning 1 when a is smaller puts the
// larger item first.
int Descending(void*, uptr a, uptr b) { return a < b ? 1 : a > b ? -1 : 0; }
int Ascending(void*, uptr a, uptr b) { return a < b ? -1 : a > b ? 1 : 0; }
}  // namespace

TEST(ListModel, SortKeepsTheSelectionOnRowPositions) {
    Seen s;
    ListOwner o(MakeList(0, 6, true, &s));
    SetSel(o.m, "0,2");
    s.invalidated.clear();
    EXPECT_TRUE(UListModel::SortItems(o.m, Descending, nullptr));
    // Sorting moves the items only: 1 to 6 become 6 to 1, while rows 0 and 2 stay selected and now
    // hold items 6 and 4.
    EXPECT_EQ(Sel(o.m), "0,2");
    EXPECT_EQ(UListModel::GetFirstSelectedItem(o.m), reinterpret_cast<void*>(uptr(6)));
    EXPECT_EQ(UListModel::GetLastSelectedItem(o.m), reinterpret_cast<void*>(uptr(4)));
    ASSERT_EQ(s.invalidated.size(), 1u);
    EXPECT_TRUE(Same(s.invalidated[0], SRect{0, 0, 200, 96}));
    ListOwner bare(MakeList(0, 3));
    // Without items there is nothing to compare, so the call returns false.
    EXPECT_FALSE(UListModel::SortItems(bare.m, Descending, nullptr));
}

TEST(ListModel, SearchAndResortUseTheSortedOrder) {
    Seen s;
    ListOwner o(MakeList(0, 6, true, &s));   // items 1..6 ascending
    u32 index = 99;
    EXPECT_TRUE(UListModel::SearchItems(o.m, reinterpret_cast<void*>(uptr(4)), &index, Ascending, nullptr));
    EXPECT_EQ(index, 3u);
    EXPECT_FALSE(UListModel::SearchItems(o.m, reinterpret_cast<void*>(uptr(9)), &index, Ascending, nullptr));
    // An item that isn't found yields the place where it would belong; 9 is larger than all six
    // items, so that is 6.
    EXPECT_EQ(index, 6u);
    // Row 1's item becomes 10 and is re-sorted to the end; its state byte goes with it.
    UListModel::SetItem(o.m, 1, reinterpret_cast<void*>(uptr(10)));
    UListModel::SetRowSelected(o.m, 1, true);
    UListModel::SetRowFlags(o.m, 1, 0x40, 0);
    s.invalidated.clear();
    // The items now read 1, 10, 3, 4, 5, 6, and 10 belongs at the end, in row 5. Rows 1 to 5 all
    // shift, hence one redraw from 16 to 96.
    EXPECT_EQ(UListModel::ResortRow(o.m, 1, Ascending, nullptr), 5u);
    EXPECT_EQ(Sel(o.m), "5");
    // 0x41 is the client flag 0x40 together with the selected bit 0x01: the whole state byte
    // moved, unlike in SortItems.
    EXPECT_EQ(UListModel::GetRowState(o.m, 5), 0x41);
    ASSERT_EQ(s.invalidated.size(), 1u);
    EXPECT_TRUE(Same(s.invalidated[0], SRect{0, 16, 200, 96}));
    EXPECT_EQ(ErrorCodeOf([&] { UListModel::ResortRow(o.m, 6, Ascending, nullptr); }), ErrCode::NoSuchItem);
}

TEST(ListModel, ItemsQueriesAndOutOfRange) {
    ListOwner o(MakeList(0, 3, true));
    SListModel* m = o.m;
    // GetItem answers a missing row with null, while GetItemChecked raises an error for it.
    EXPECT_EQ(UListModel::GetItem(m, 3), nullptr);
    EXPECT_EQ(UListModel::GetItemChecked(m, 2), reinterpret_cast<void*>(uptr(3)));
    u32 row;
    EXPECT_TRUE(UListModel::FindItem(m, reinterpret_cast<void*>(uptr(2)), &row));
    EXPECT_EQ(row, 1u);
    EXPECT_FALSE(UListModel::FindItem(m, nullptr, &row));
    EXPECT_EQ(row, kNo);
    EXPECT_TRUE(UListModel::IsValidRow(m, 2));
    EXPECT_FALSE(UListModel::IsValidRow(m, 3));
    // Row 3 is the first one missing in a list of three, so a limit that is off by one would show
    // here. All these calls must raise the same code with the list's tag.
    for (auto op : std::vector<std::function<void()>>{
             [&] { UListModel::GetItemChecked(m, 3); },
             [&] { UListModel::SetItem(m, 3, nullptr); },
             [&] { UListModel::GetItemRow(m, reinterpret_cast<void*>(uptr(9))); },
             [&] { UListModel::SetRowSelected(m, 3, true); },
             [&] { UListModel::SelectOnlyRow(m, 3); },
             [&] { UListModel::SetRowEnabled(m, 3, true); },
             [&] { UListModel::SetRowFlags(m, 3, 0, 0); },
             [&] { UListModel::ChangeRowFlags(m, 3, 0, 0, 0); },
             [&] {
                 SRect r;
                 UListModel::GetRowRect(m, 3, &r);
             },
         }) {
        u32 tag = 0;
        EXPECT_EQ(ErrorCodeOf(op, &tag), ErrCode::NoSuchItem);
        EXPECT_EQ(tag, kTagL);
    }
    ListOwner bare(MakeList(0, 3));
    // Row 0 exists here, but the list was filled without items, so there is no item to replace.
    EXPECT_EQ(ErrorCodeOf([&] { UListModel::SetItem(bare.m, 0, nullptr); }), ErrCode::NoSuchItem);
}

// ---------------------------------------------------------------- state bytes and selection

TEST(ListModel, ClientFlagsNeverTouchTheSelectedAndDisabledBits) {
    Seen s;
    ListOwner o(MakeList(0, 3, false, &s));
    SListModel* m = o.m;
    UListModel::SetRowSelected(m, 1, true);
    UListModel::SetRowEnabled(m, 1, false);
    // Bit 0x01 is the selection and 0x02 the disabled state; the other six bits belong to the
    // client.
    EXPECT_EQ(UListModel::GetRowState(m, 1), 0x03);
    s.invalidated.clear();
    EXPECT_TRUE(UListModel::SetRowFlags(m, 1, 0xFF, 0));
    // Setting 0xFF changes only the client bits: 0x03 | 0xFC = 0xFF. Setting 0x00 below takes just
    // those away again and leaves 0x03.
    EXPECT_EQ(UListModel::GetRowState(m, 1), 0xFF);
    EXPECT_TRUE(s.invalidated.empty());   // redraw bit clear
    EXPECT_TRUE(UListModel::SetRowFlags(m, 1, 0x00, 1));
    EXPECT_EQ(UListModel::GetRowState(m, 1), 0x03);
    EXPECT_EQ(s.invalidated.size(), 1u);
    // 0x03 names only bits that this call can't touch, so nothing changes and it returns false.
    EXPECT_FALSE(UListModel::SetRowFlags(m, 1, 0x03, 1));
    // The first value is the mask, the second the new bits: 0x0F with 0xFF can set only 0x0C among
    // the client bits, which gives 0x0F.
    EXPECT_TRUE(UListModel::ChangeRowFlags(m, 1, 0x0F, 0xFF, 1));
    EXPECT_EQ(UListModel::GetRowState(m, 1), 0x0F);
    EXPECT_TRUE(UListModel::ChangeRowFlags(m, 1, 0xFF, 0x00, 0));
    EXPECT_EQ(UListModel::GetRowState(m, 1), 0x03);
    EXPECT_FALSE(UListModel::IsRowEnabled(m, 1));
    // A row past the end reads as enabled with state 0, and no error is raised.
    EXPECT_TRUE(UListModel::IsRowEnabled(m, 7));
    EXPECT_EQ(UListModel::GetRowState(m, 7), 0);
    EXPECT_EQ(UListModel::GetSelectedCount(m), 1u);
}

// Every multi-row change is one rectangle from the lowest to the highest changed row, or nothing.
TEST(ListModel, ManyRowSelectionChangesAreOneInvalidate) {
    struct Case {
        const char* what;
        const char* before;
        int op;                 // 0 SelectOnlyRows, 1 SetRowsSelected true, 2 false, 3 SelectOnlyRow
        u32 first, count;
        bool changed;
        const char* after;
        // The lowest and highest row whose selection really changes, which isn't the same as the
        // range the call names.
        i32 lo, hi;             // changed rows; -1 none
    };
    // In the first case rows 1 and 8 are deselected and 3 to 5 selected, so the rectangle covers
    // rows 1 to 8. A range that starts past the end changes nothing and keeps the old selection,
    // while one that only ends past it is cut: 8 with 99 rows becomes 8 to 9.
    const Case kCases[] = {
        {"only 3..5 over 1,8", "1,8", 0, 3, 3, true, "3-5", 1, 8},
        {"only the same", "3-5", 0, 3, 3, false, "3-5", -1, -1},
        {"only past the end", "1,8", 0, 10, 3, false, "1,8", -1, -1},
        {"only clamped", "", 0, 8, 99, true, "8-9", 8, 9},
        {"add to the end", "2", 1, 4, kNo, true, "2,4-9", 4, 9},
        {"add nothing new", "2-4", 1, 2, 3, false, "2-4", -1, -1},
        {"clear a run", "0-9", 2, 3, 2, true, "0-2,5-9", 3, 4},
        {"clear past the end", "0-9", 2, 10, 2, false, "0-9", -1, -1},
        {"only one row", "0,2,9", 3, 2, 1, true, "2", 0, 9},
        {"only the selected row", "2", 3, 2, 1, false, "2", -1, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Seen s;
        ListOwner o(MakeList(0, 10, false, &s));
        SetSel(o.m, c.before);
        s.invalidated.clear();
        bool changed = false;
        switch (c.op) {
        case 0: changed = UListModel::SelectOnlyRows(o.m, c.first, c.count); break;
        case 1: changed = UListModel::SetRowsSelected(o.m, c.first, c.count, true); break;
        case 2: changed = UListModel::SetRowsSelected(o.m, c.first, c.count, false); break;
        case 3: changed = UListModel::SelectOnlyRow(o.m, c.first); break;
        }
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(Sel(o.m), c.after);
        // Counted row by row, to compare with the number that GetSelectedCount returns.
        u32 counted = 0;
        for (u32 r = 0; r < 10; ++r) counted += UListModel::IsRowSelected(o.m, r);
        EXPECT_EQ(UListModel::GetSelectedCount(o.m), counted);
        if (c.lo < 0) {
            EXPECT_TRUE(s.invalidated.empty());
        } else {
            ASSERT_EQ(s.invalidated.size(), 1u);
            EXPECT_TRUE(Same(s.invalidated[0], SRect{0, c.lo * kH, 200, (c.hi + 1) * kH}));
        }
    }
}

// Long runs go eight state bytes at a time: counts, spans and client bits stay exact.
TEST(ListModel, SelectionOverLongRunsKeepsCountSpanAndClientBits) {
    Seen s;
    // 5003 is 625 * 8 + 3, so a pass over eight bytes at a time leaves three rows to handle
    // singly.
    constexpr u32 kN = 5003;
    ListOwner o(MakeList(0, kN, false, &s));
    SListModel* m = o.m;
    // A fixed start makes the sequence repeatable. The check below runs through it again instead
    // of storing the flags; u32 arithmetic wraps around, so both passes agree.
    u32 seed = 7;
    std::vector<bool> want(kN);
    for (u32 r = 0; r < kN; ++r) {
        seed = seed * 1103515245u + 12345u;
        // 0xFC leaves the selected and disabled bits out, so the byte read back can be compared
        // with the same mask.
        UListModel::SetRowFlags(m, r, seed & 0xFC, 0);
        if ((seed >> 20) & 1) UListModel::SetRowSelected(m, r, true);
        want[r] = (seed >> 20) & 1;
    }
    struct Op {
        int kind;            // 0 select run, 1 deselect run, 2 only run
        u32 first, count;
    };
    // The steps build on each other. Their ends mostly miss multiples of eight, and they include a
    // run to the end by kNo, the last row alone, and finally clearing everything.
    const Op kOps[] = {{0, 3, 4000}, {1, 17, 2999}, {2, 1000, 2100}, {0, 0, kNo}, {1, 4990, kNo}, {2, 5002, 1}, {1, 0, kNo}};
    for (const Op& op : kOps) {
        SCOPED_TRACE(testing::Message() << op.kind << " " << op.first << " " << op.count);
        const u32 end = op.count == kNo ? kN : op.first + op.count;
        i64 lo = -1, hi = -1;
        for (u32 r = 0; r < kN; ++r) {
            const bool inRun = r >= op.first && r < end;
            // A plain row-by-row model of the three operations: selecting adds the run,
            // deselecting removes it, and the last kind keeps nothing but the run.
            const bool next = op.kind == 0 ? (inRun || want[r]) : op.kind == 1 ? (!inRun && want[r]) : inRun;
            if (next != want[r]) {
                // The first changed row is noted once and the last one each time, which gives the
                // span for the redraw. If lo stays -1, nothing changed.
                if (lo < 0) lo = r;
                hi = r;
            }
            want[r] = next;
        }
        s.invalidated.clear();
        const bool changed = op.kind == 2 ? UListModel::SelectOnlyRows(m, op.first, op.count)
                                          : UListModel::SetRowsSelected(m, op.first, op.count, op.kind == 0);
        EXPECT_EQ(changed, lo >= 0);
        u32 count = 0;
        // Back to the starting value, so that the flags given to the rows above come out again in
        // the same order.
        seed = 7;
        bool same = true;
        for (u32 r = 0; r < kN; ++r) {
            seed = seed * 1103515245u + 12345u;
            count += want[r];
            const u8 state = UListModel::GetRowState(m, r);
            // Gathered into one flag, because a separate check for each of the 5003 rows would
            // flood the output on failure.
            same = same && bool(state & 1) == want[r] && (state & 0xFC) == (seed & 0xFC);
        }
        EXPECT_TRUE(same);
        EXPECT_EQ(UListModel::GetSelectedCount(m), count);
        if (lo < 0) {
            EXPECT_TRUE(s.invalidated.empty());
        } else {
            ASSERT_EQ(s.invalidated.size(), 1u);
            EXPECT_TRUE(Same(s.invalidated[0], SRect{0, i32(lo) * kH, 200, i32(hi + 1) * kH}));
        }
    }
}

TEST(ListModel, RangesTakeEitherOrderAndSingleRowsRedrawOneRow) {
    Seen s;
    ListOwner o(MakeList(0, 10, false, &s));
    // The ends may come in either order: 6 and 2 select rows 2 to 6.
    EXPECT_TRUE(UListModel::SetRangeSelected(o.m, 6, 2, true));
    EXPECT_EQ(Sel(o.m), "2-6");
    EXPECT_TRUE(UListModel::SelectOnlyRange(o.m, 8, 7));
    EXPECT_EQ(Sel(o.m), "7-8");
    s.invalidated.clear();
    EXPECT_TRUE(UListModel::SetRowSelected(o.m, 1, true));
    // Selecting the row again returns false and adds no second rectangle, so the count below is
    // still 1.
    EXPECT_FALSE(UListModel::SetRowSelected(o.m, 1, true));
    ASSERT_EQ(s.invalidated.size(), 1u);
    EXPECT_TRUE(Same(s.invalidated[0], SRect{0, 16, 200, 32}));
    // Asking about a row past the end is allowed and says no; changing one raises an error.
    EXPECT_FALSE(UListModel::IsRowSelected(o.m, 99));
    EXPECT_EQ(UListModel::GetFirstSelectedRow(o.m), 1u);
    EXPECT_EQ(UListModel::GetLastSelectedRow(o.m), 8u);
    SetSel(o.m, "");
    EXPECT_EQ(UListModel::GetFirstSelectedRow(o.m), kNo);
    EXPECT_EQ(UListModel::GetLastSelectedItem(o.m), nullptr);
}

TEST(ListModel, WalksOverAllAndSelectedRows) {
    ListOwner o(MakeList(0, 5, true));
    SListModel* m = o.m;
    SetSel(m, "1,3");
    std::string forward, backward, selF, selB;
    void* item;
    u8 sel;
    // kNo starts before the first row. Each entry is the row, a star if selected, and the item, so
    // "1*2" is row 1, selected, holding item 2.
    for (u32 r = kNo; UListModel::GetNextRow(m, &r, &item, &sel);)
        forward += std::to_string(r) + (sel ? "*" : "") + std::to_string(reinterpret_cast<uptr>(item)) + " ";
    EXPECT_EQ(forward, "01 1*2 23 3*4 45 ");
    // For a backward walk the same kNo starts behind the last row.
    for (u32 r = kNo; UListModel::GetPrevRow(m, &r, &item, &sel);) backward += std::to_string(r);
    EXPECT_EQ(backward, "43210");
    u32 r = 5;
    // Starting from the row count works as well: from 5 the walk steps to 4. The outputs may be
    // null.
    EXPECT_TRUE(UListModel::GetPrevRow(m, &r, nullptr, nullptr));
    EXPECT_EQ(r, 4u);
    r = 0;
    EXPECT_FALSE(UListModel::GetPrevRow(m, &r, &item, &sel));
    EXPECT_EQ(item, nullptr);
    r = 4;
    EXPECT_FALSE(UListModel::GetNextRow(m, &r, &item, &sel));
    // At the end the row is left at the row count, and the item and selected outputs are reset.
    EXPECT_EQ(r, 5u);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(sel, 0);
    for (u32 q = kNo; UListModel::GetNextSelectedRow(m, &q, &item);) selF += std::to_string(q);
    EXPECT_EQ(selF, "13");
    r = 3;
    EXPECT_FALSE(UListModel::GetNextSelectedRow(m, &r, nullptr));
    // With no selected row after 3, the row also ends at the row count.
    EXPECT_EQ(r, 5u);
    for (u32 q = kNo; UListModel::GetPrevSelectedRow(m, &q, &item);) selB += std::to_string(q);
    EXPECT_EQ(selB, "31");
    r = 1;
    EXPECT_FALSE(UListModel::GetPrevSelectedRow(m, &r, &item));
    // Going backward without a hit, the row ends at 0, which is a real row.
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(item, reinterpret_cast<void*>(uptr(1)));   // the item of the row *row names afterwards
}

TEST(ListModel, SelectedOrGivenRowYieldsTheGivenRowOnceWithoutASelection) {
    ListOwner o(MakeList(0, 5, true));
    SListModel* m = o.m;
    for (int backwards = 0; backwards < 2; ++backwards) {
        // Hides the direction, so the same expectations run forward and backward.
        auto step = [&](u32 given, u32* row, void** item) {
            return backwards ? UListModel::GetPrevSelectedOrGivenRow(m, given, row, item)
                             : UListModel::GetNextSelectedOrGivenRow(m, given, row, item);
        };
        SetSel(m, "");
        std::string seen;
        void* item;
        // Without a selection the given row 2 comes once; called again from row 2, the walk ends.
        // Otherwise this loop would never stop.
        for (u32 r = kNo; step(2, &r, &item);) seen += std::to_string(r) + ":" + std::to_string(reinterpret_cast<uptr>(item)) + " ";
        EXPECT_EQ(seen, "2:3 ");
        u32 r = kNo;
        EXPECT_FALSE(step(7, &r, &item));   // a given row that does not exist
        EXPECT_EQ(ErrorCodeOf([&] { step(2, nullptr, nullptr); }), ErrCode::InvalidValue);
        SetSel(m, "0,4");
        seen.clear();
        for (u32 q = kNo; step(2, &q, &item);) seen += std::to_string(q);
        // As soon as anything is selected the given row plays no part; row 2 doesn't appear.
        EXPECT_EQ(seen, backwards ? "40" : "04");
    }
}

TEST(ListModel, SelectionBoundsAndRunsOfSelectedRows) {
    ListOwner o(MakeList(0, 10));
    SListModel* m = o.m;
    SRect b, u, runs[4];
    EXPECT_FALSE(UListModel::GetSelectionBounds(m, &b));
    // The outputs are set to an empty rectangle even when nothing is selected.
    EXPECT_TRUE(Same(b, SRect{}));
    EXPECT_EQ(UListModel::GetSelectedRowRects(m, runs, 4, &u), 0u);
    EXPECT_TRUE(Same(u, SRect{}));
    SetSel(m, "1-2,4,6-8");
    EXPECT_TRUE(UListModel::GetSelectionBounds(m, &b));
    EXPECT_TRUE(Same(b, SRect{0, 16, 200, 144}));
    // Each run of neighbouring rows becomes one rectangle: rows 1 to 2 are 16 to 48, row 4 is 64
    // to 80, and rows 6 to 8 are 96 to 144. The last output is their union.
    EXPECT_EQ(UListModel::GetSelectedRowRects(m, runs, 4, &u), 3u);
    EXPECT_TRUE(Same(runs[0], SRect{0, 16, 200, 48}));
    EXPECT_TRUE(Same(runs[1], SRect{0, 64, 200, 80}));
    EXPECT_TRUE(Same(runs[2], SRect{0, 96, 200, 144}));
    EXPECT_TRUE(Same(u, SRect{0, 16, 200, 144}));
    // With room for two runs the walk ends before the third.
    EXPECT_EQ(UListModel::GetSelectedRowRects(m, runs, 2, &u), 2u);
    // The union covers only the runs that were returned, so it ends at 80 and not at 144.
    EXPECT_TRUE(Same(u, SRect{0, 16, 200, 80}));
}

// ---------------------------------------------------------------- hit testing and drawing

TEST(ListModel, HitTestingCases) {
    struct Case {
        i32 top;
        u32 rows, height;
        i32 x, y;
        u32 row;
    };
    // The right and bottom edges are exclusive. In the last two cases the rows cover 4096 * 2^20 =
    // 2^32 pixels, so the distance from the top doesn't fit in 32 bits: at INT32_MAX it is 2^32 -
    // 1, which divided by 2^20 gives row 4095, and at 0 it is 2^31, which gives row 2048.
    const Case kCases[] = {
        {0, 10, 16, 0, 0, 0},
        {0, 10, 16, 199, 159, 9},
        {0, 10, 16, 200, 5, kNo},       // x = right
        {0, 10, 16, -1, 5, kNo},
        {0, 10, 16, 5, 160, kNo},       // y = top + rows × height
        {0, 10, 16, 5, -1, kNo},
        {20, 10, 16, 5, 20 + 16 * 3, 3},
        {0, 10, 0, 5, 0, kNo},          // height 0 holds no pixel
        {0, 0, 16, 5, 0, kNo},
        // Beyond 32 bits: 4096 rows of 2^20 pixels from the lowest y.
        {INT32_MIN, 4096, 0x100000, 5, INT32_MAX, 4095},
        {INT32_MIN, 4096, 0x100000, 5, 0, 2048},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.top << " " << c.rows << " " << c.height << " " << c.x << "," << c.y);
        // The bottom lies at the highest possible y, so what ends the hits below is the rows and
        // not the bounds.
        const SRect b = {0, c.top, 200, INT32_MAX};
        ListOwner o(UListModel::New(&b, 0));
        UListModel::InsertRows(o.m, 0, nullptr, c.rows, c.height);
        const SPoint p = {c.x, c.y};
        EXPECT_EQ(UListModel::GetRowAtPoint(o.m, &p), c.row);
    }
}

TEST(ListModel, RowRectsAndPartsByArithmetic) {
    Seen s;
    ListOwner o(MakeList(0, 10, true, &s));
    SRect r;
    UListModel::GetRowRect(o.m, 3, &r);
    EXPECT_TRUE(Same(r, SRect{0, 48, 200, 64}));
    // The part is measured from the row's corner. Row 3 starts at y = 48, so 4 to 10 becomes 52 to
    // 58, and the right edge 220 is cut to the list's 200.
    const SRect part = {190, 4, 220, 10};
    EXPECT_TRUE(UListModel::InvalidateRowPart(o.m, 3, &part));
    ASSERT_EQ(s.invalidated.size(), 1u);
    EXPECT_TRUE(Same(s.invalidated[0], SRect{190, 52, 200, 58}));
    const SRect outside = {0, 20, 10, 30};
    // The part starts at 20 in a row 16 pixels high, so nothing of it is left. The answer is still
    // true, because the item exists.
    EXPECT_TRUE(UListModel::InvalidateItemPart(o.m, reinterpret_cast<void*>(uptr(4)), &outside));
    EXPECT_EQ(s.invalidated.size(), 1u);   // an empty part redraws nothing
    EXPECT_FALSE(UListModel::InvalidateRowPart(o.m, 10, &part));
    EXPECT_FALSE(UListModel::InvalidateRows(o.m, 10, 1));
    EXPECT_FALSE(UListModel::InvalidateRows(o.m, 3, 0));
    // The reversed range covers rows 7 to 9, or 112 to 160.
    EXPECT_TRUE(UListModel::InvalidateRange(o.m, 9, 7));
    EXPECT_TRUE(Same(s.invalidated.back(), SRect{0, 112, 200, 160}));
    EXPECT_TRUE(UListModel::InvalidateItem(o.m, reinterpret_cast<void*>(uptr(1))));
    EXPECT_TRUE(Same(s.invalidated.back(), SRect{0, 0, 200, 16}));
    EXPECT_FALSE(UListModel::InvalidateItem(o.m, reinterpret_cast<void*>(uptr(99))));
    UListModel::RevealRow(o.m, 4, 0xC0);
    ASSERT_EQ(s.revealed.size(), 1u);
    EXPECT_TRUE(Same(s.revealed[0].first, SRect{0, 64, 200, 80}));
    // The flags reach the callback unchanged.
    EXPECT_EQ(s.revealed[0].second, 0xC0u);
    UListModel::RevealRow(o.m, 10, 0xC0);
    EXPECT_EQ(s.revealed.size(), 1u);
}

TEST(ListModel, DrawCallsDrawRowForTheRowsTheUpdateTouches) {
    struct Case {
        const char* what;
        u32 flags;
        u32 height;
        SRect update;
        const char* rows;
    };
    // The update's bottom is exclusive: 16 to 32 touches only row 1, while 31 to 33 touches rows 1
    // and 2. With the closing line, pixel 160 belongs to the last row, which is still drawn only
    // once when the update covers both. Height 0 must not lead to a division.
    const Case kCases[] = {
        {"all", 0, 16, {0, 0, 200, 160}, "0 1 2 3 4 5 6 7 8 9"},
        {"inside one row", 0, 16, {0, 20, 10, 30}, "1"},
        {"two rows", 0, 16, {0, 31, 10, 33}, "1 2"},
        {"exclusive bottom", 0, 16, {0, 16, 10, 32}, "1"},
        {"from above the list", 0, 16, {0, -50, 10, 1}, "0"},
        {"below the rows", 0, 16, {0, 160, 10, 170}, ""},
        {"closing line", ListFlag::ClosingLine, 16, {0, 160, 200, 161}, "9"},
        {"closing line with the last row", ListFlag::ClosingLine, 16, {0, 150, 200, 161}, "9"},
        {"bottom past the bounds", 0, 16, {0, 150, 200, 999}, "9"},
        {"height 0 draws nothing", 0, 0, {0, 0, 200, 160}, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Seen s;
        // One pixel higher than ten rows of 16, which leaves room for the closing line at y = 160.
        const SRect b = {0, 0, 200, 161};
        ListOwner o(UListModel::New(&b, c.flags));
        InstallAll(o.m, &s);
        UListModel::InsertRows(o.m, 0, nullptr, 10, c.height);
        SImagePort* port = reinterpret_cast<SImagePort*>(uptr(8));   // passed through, never used
        UListModel::Draw(o.m, port, &c.update);
        std::string drawn;
        for (u32 r : s.drawn) drawn += (drawn.empty() ? "" : " ") + std::to_string(r);
        EXPECT_EQ(drawn, c.rows);
    }
}

TEST(ListModel, DrawPassesTheStateByteAndTheActiveBit) {
    Seen s;
    ListOwner o(MakeList(0, 3, false, &s));
    SetSel(o.m, "1");
    UListModel::SetRowFlags(o.m, 2, 0x80, 0);
    SImagePort* port = reinterpret_cast<SImagePort*>(uptr(8));
    const SRect all = {0, 0, 200, 48};
    UListModel::Draw(o.m, port, &all);
    // The callback gets the state byte plus 0x100 while the list is active: 0x101 is an active
    // selected row, and 0x180 an active row with client flag 0x80.
    EXPECT_EQ(s.drawnStates, (std::vector<u32>{0x100, 0x101, 0x180}));
    UListModel::SetActive(o.m, false);
    s.drawnStates.clear();
    UListModel::Draw(o.m, port, &all);
    EXPECT_EQ(s.drawnStates, (std::vector<u32>{0x00, 0x01, 0x80}));
    s.drawn.clear();
    // A null port, a null update and row 3 of a three-row list are all passed over without a call
    // or an error.
    UListModel::Draw(o.m, nullptr, &all);
    UListModel::Draw(o.m, port, nullptr);
    UListModel::DrawRowNow(o.m, 3, port, &all, &all);
    EXPECT_TRUE(s.drawn.empty());
    UListModel::DrawRowNow(o.m, 1, port, &all, &all);
    EXPECT_EQ(s.drawn, std::vector<u32>{1});
}

// ---------------------------------------------------------------- mouse input

namespace {

// One click (down, then up at the same place) on a row in a list of 10, with the selection before.
struct ClickCase {
    // Each row of the table sets up its own list, so the rows don't depend on one another.
    const char* what;
    u32 flags;
    const char* before;
    i32 row;             // -1: below the last row
    u32 modifiers;
    u32 clicks;          // 2: the second click of a double-click
    u8 button;           // 1 primary, 2 secondary (the context click bit comes with it)
    const char* after;
    const char* messages;   // "code" or "code:row", in order
};

// The Control and Command masks include kModHotKey as well, as the events in these tests carry
// both bits; Shift and Alt come alone.
constexpr u32 kShift = kModShift, kCtl = kModControl | kModHotKey, kAlt = kModAlt, kCmd = kModCommand | kModHotKey;
// Code 3, the report of a changed selection, is sent only with this flag. That is why most rows of
// the table set it.
constexpr u32 kR = ListFlag::ReportChanges;

// A Shift click selects from the first selected row to the clicked one when it lies below: "3-8"
// with a click on 4 becomes "3-4", and "0,3-5" with 8 becomes "0-8". Above the first row it
// extends upward, so "3-5" with 1 becomes "1-5". Code 3 comes without a row, while codes 1 and 5
// name the row.
const ClickCase kClickCases[] = {
    // Multiple selection.
    {"plain click selects only the row", kR, "1,3", 5, 0, 1, 1, "5", "3"},
    {"plain click on the only selected row", kR, "5", 5, 0, 1, 1, "5", ""},
    {"control toggles on", kR, "1,3", 5, kCtl, 1, 1, "1,3,5", "3"},
    {"control toggles off", kR, "1,3", 3, kCtl, 1, 1, "1", "3"},
    {"command toggles", kR, "1", 2, kCmd, 1, 1, "1-2", "3"},
    {"alt toggles", kR, "1", 2, kAlt, 1, 1, "1-2", "3"},
    {"toggle flag toggles a plain click", kR | ListFlag::Toggle, "1", 2, 0, 1, 1, "1-2", "3"},
    {"shift after the last", kR, "3-5", 8, kShift, 1, 1, "3-8", "3"},
    {"shift inside", kR, "3-8", 4, kShift, 1, 1, "3-4", "3"},
    {"shift before the first", kR, "3-5", 1, kShift, 1, 1, "1-5", "3"},
    {"shift with nothing selected", kR, "", 6, kShift, 1, 1, "6", "3"},
    {"shift keeps rows outside the runs", kR, "0,3-5", 8, kShift, 1, 1, "0-8", "3"},
    {"click below the rows deselects", kR, "1,3", -1, 0, 1, 1, "", "3"},
    {"click below with nothing selected", kR, "", -1, 0, 1, 1, "", ""},
    {"no selection flag", kR | ListFlag::NoSelection, "1", 5, 0, 1, 1, "1", ""},
    {"no selection below the rows", kR | ListFlag::NoSelection, "1", -1, 0, 1, 1, "1", ""},
    {"keep selection on a selected row", kR | ListFlag::KeepSelection, "1,3,5", 3, 0, 1, 1, "1,3,5", ""},
    {"keep selection on another row", kR | ListFlag::KeepSelection, "1,3", 4, 0, 1, 1, "4", "3"},
    {"without reports", 0, "1", 5, 0, 1, 1, "5", ""},
    // Double-clicks: code 5 only with 0x100; the selection of the first click stays.
    {"double-click with 0x100", kR | ListFlag::ReportDouble, "5", 5, 0, 2, 1, "5", "5:5"},
    {"double-click without 0x100 is a click", kR, "5,7", 5, 0, 2, 1, "5", "3"},
    {"double-click with 0x100 changes nothing", kR | ListFlag::ReportDouble, "1,7", 5, 0, 2, 1, "1,7", "5:5"},
    {"double-click single with 0x100", ListFlag::Single | ListFlag::ReportDouble, "5", 5, 0, 2, 1, "5", "5:5"},
    {"double-click single without 0x100", kR | ListFlag::Single, "2", 5, 0, 2, 1, "5", "3"},
    // Single selection.
    {"single click", kR | ListFlag::Single, "2", 5, 0, 1, 1, "5", "3"},
    {"single control on the selected row clears", kR | ListFlag::Single, "5", 5, kCtl, 1, 1, "", "3"},
    {"single control on another row", kR | ListFlag::Single, "2", 5, kCtl, 1, 1, "5", "3"},
    {"single alt on the selected row clears", kR | ListFlag::Single, "5", 5, kAlt, 1, 1, "", "3"},
    {"single shift is a click", kR | ListFlag::Single, "2", 5, kShift, 1, 1, "5", "3"},
    // Push-button rows: lit while held, a release on the row reports it.
    {"push-button click", kR | ListFlag::PushButton, "", 5, 0, 1, 1, "", "1:5"},
    {"push-button single click", kR | ListFlag::PushButton | ListFlag::Single, "", 3, kCtl, 1, 1, "", "1:3"},
    {"push-button control toggles", kR | ListFlag::PushButton, "1", 5, kCtl, 1, 1, "1,5", "3"},
    {"push-button shift extends", kR | ListFlag::PushButton, "1", 4, kShift, 1, 1, "1-4", "3"},
    {"push-button double-click", kR | ListFlag::PushButton | ListFlag::ReportDouble, "", 5, 0, 2, 1, "", "5:5"},
    // Hover selection (menus).
    {"hover list click", kR | ListFlag::Hover | ListFlag::Single, "", 5, 0, 1, 1, "5", "3 1:5"},
    {"hover list below the rows", kR | ListFlag::Hover | ListFlag::Single, "5", -1, 0, 1, 1, "", "3"},
    // Context clicks.
    {"context click on an unselected row", kR | ListFlag::RowMenu, "1,3", 5, kModRightButton, 1, 2, "5", "3"},
    {"context click on a selected row", kR | ListFlag::RowMenu, "1,3", 3, kModRightButton, 1, 2, "1,3", ""},
    {"context click below the rows", kR | ListFlag::RowMenu, "1,3", -1, kModRightButton, 1, 2, "", "3"},
    {"context click without the flag", kR, "1,3", 3, kModRightButton, 1, 2, "3", "3"},
};

}  // namespace

TEST(ListInput, ClickTable) {
    for (const ClickCase& c : kClickCases) {
        SCOPED_TRACE(c.what);
        Seen s;
        ListOwner o(MakeList(c.flags, 10, false, &s));
        SetSel(o.m, c.before);
        s = Seen{};
        const u32 mods = c.modifiers | (c.clicks == 2 ? kModDoubleClick : 0);
        // y = 170 lies below ten rows of 16 pixels, which end at 160.
        const SInputEvent down = c.row < 0 ? Mouse(kEventMouseDown, 50, 170, mods, c.button)
                                           : At(kEventMouseDown, c.row, mods, c.button);
        // The release is a copy of the press, so it has the same point and modifiers and can't
        // count as a drag.
        SInputEvent up = down;
        up.kind = kEventMouseUp;
        UListModel::HandleMouse(o.m, kEventMouseDown, &down);
        UListModel::HandleMouse(o.m, kEventMouseUp, &up);
        EXPECT_EQ(Sel(o.m), c.after);
        EXPECT_EQ(s.Messages(), c.messages);
        for (const SViewMessage& m : s.messages) {
            EXPECT_EQ(m.sender, reinterpret_cast<uptr>(o.m));
            // The context is the pointer given when the callback was installed, and the sender is
            // the model itself.
            EXPECT_EQ(m.context, reinterpret_cast<uptr>(&s));
            EXPECT_EQ(m.modifiers, mods);
        }
        EXPECT_FALSE(UListModel::IsMousePressed(o.m));
        // After the release no trace of the press may be left, or the next move would go on
        // tracking.
        EXPECT_EQ(o.m->trackMode, 0);
        EXPECT_EQ(o.m->anchorRow, -1);
    }
}

namespace {
// A gesture: events given as "d5" down on row 5, "m7" move to row 7, "u5" up, "e3" enter, "l" leave,
// "x+4" a move of 4 pixels right of the last point; modifiers apply to every event.
void Play(SListModel* m, const std::string& gesture, u32 modifiers = 0) {
    // The point is kept between steps, so "u" or "l" without a number happens where the last step
    // ended.
    i32 x = 50, y = 0;
    for (size_t at = 0; at < gesture.size();) {
        size_t end = gesture.find(' ', at);
        std::string step = gesture.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? gesture.size() : end + 1;
        const char kind = step[0];
        if (kind == 'x') {
            // Moves only sideways from the last point, so the pointer stays on its row; stoi
            // accepts the plus sign.
            x += std::stoi(step.substr(1));
        } else if (step.size() > 1) {
            const i32 row = std::stoi(step.substr(1));
            x = 50;
            // 999 lies far below the ten rows of the test lists, so a negative number means
            // outside the rows.
            y = row < 0 ? 999 : row * kH + kH / 2;
        }
        // Letters other than d, u, e and l become moves, which covers both "m" and the sideways
        // "x".
        const u32 type = kind == 'd' ? kEventMouseDown : kind == 'u' ? kEventMouseUp : kind == 'e' ? kEventMouseEnter
                         : kind == 'l' ? kEventMouseLeave : kEventMouseMove;
        const SInputEvent e = Mouse(type, x, y, modifiers);
        UListModel::HandleMouse(m, type, &e);
    }
}
}  // namespace

TEST(ListInput, PressTrackingGestures) {
    struct Case {
        const char* what;
        u32 flags;
        const char* before;
        const char* gesture;
        u32 modifiers;
        const char* after;
        const char* messages;
    };
    // The first press decides what the drag does: select only the row, add, remove or extend.
    // Adding takes just the rows the pointer is seen on, so "d2 m3 m5" leaves row 4 out. Extending
    // is measured from the anchor each time: from 2, the pointer at 4, 6 and then 3 ends with
    // "2-3". With KeepSelection, a move of 4 pixels ends the tracking and 3 pixels do not.
    const Case kCases[] = {
        {"select-only press follows the pointer", kR, "", "d2 m3 m4", 0, "4", "3 3 3"},
        {"adding press", kR, "0", "d2 m3 m5 u5", kCtl, "0,2-3,5", "3 3 3"},
        {"removing press", kR, "0-9", "d2 m3 m4 u4", kCtl, "0-1,5-9", "3 3 3"},
        {"shift with nothing selected then a drag extends", kR, "", "d3 m5 m1 u1", kShift, "1-3", "3 3 3"},
        {"extend from the anchor", kR, "2", "d4 m6 m3", kShift, "2-3", "3 3 3"},
        {"keep selection: moving 4 pixels ends tracking", kR | ListFlag::KeepSelection, "1,3", "d3 x+4 m5 m6 u6", 0, "1,3", ""},
        {"keep selection: 3 pixels keep tracking", kR | ListFlag::KeepSelection, "1,3", "d3 x+3 u3", 0, "1,3", ""},
        {"keep selection: release in place", kR | ListFlag::KeepSelection | ListFlag::Single, "3", "d3 u3", 0, "3", ""},
        {"push-button lights, unlights, relights, reports", kR | ListFlag::PushButton, "", "d5 m6 m5 u5", 0, "", "3 1:5"},
        {"push-button release elsewhere", kR | ListFlag::PushButton, "", "d5 m6 u6", 0, "", ""},
        {"push-button release outside the rows", kR | ListFlag::PushButton, "", "d5 m-1 u-1", 0, "", ""},
        {"hover list selects each row", kR | ListFlag::Hover | ListFlag::Single, "", "e1 m2 m3", 0, "3", "3 3 3"},
        {"hover list leave clears", kR | ListFlag::Hover | ListFlag::Single, "", "e1 m2 l", 0, "", "3 3 3"},
        {"hover list release chooses", kR | ListFlag::Hover | ListFlag::Single, "", "e1 m4 d4 u4", 0, "4", "3 3 1:4"},
        {"hover list leaving the rows", kR | ListFlag::Hover | ListFlag::Single, "", "e1 m-1", 0, "", "3 3"},
        {"no selection ignores drags", kR | ListFlag::NoSelection, "1", "d3 m5 u5", 0, "1", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Seen s;
        ListOwner o(MakeList(c.flags, 10, false, &s));
        SetSel(o.m, c.before);
        // Removes what the setup reported, so the messages below come from the gesture alone.
        s = Seen{};
        Play(o.m, c.gesture, c.modifiers);
        EXPECT_EQ(Sel(o.m), c.after);
        EXPECT_EQ(s.Messages(), c.messages);
    }
}

TEST(ListInput, PushButtonRowLightsOnlyWhileThePointerIsOnIt) {
    Seen s;
    ListOwner o(MakeList(ListFlag::PushButton, 10, false, &s));
    // The gesture is played in pieces so the selection can be read while the button is still down;
    // the model keeps the press from one piece to the next.
    Play(o.m, "d5");
    EXPECT_EQ(Sel(o.m), "5");
    Play(o.m, "m6");
    EXPECT_EQ(Sel(o.m), "");
    Play(o.m, "m5");
    EXPECT_EQ(Sel(o.m), "5");
    Play(o.m, "u5");
    EXPECT_EQ(Sel(o.m), "");
    // Without ReportChanges the lighting itself sends nothing, and only the release on the row is
    // reported.
    EXPECT_EQ(s.Messages(), "1:5");
}

TEST(ListInput, MouseEnterAndLeaveTrackInsideAndHover) {
    ListOwner o(MakeList(0, 10));
    Play(o.m, "e3");
    EXPECT_TRUE(UListModel::IsMouseInside(o.m));
    EXPECT_EQ(o.m->hoverRow, 3);
    // Leaving the rows clears the hover row, although no leave event has come.
    Play(o.m, "m-1");
    EXPECT_EQ(o.m->hoverRow, -1);
    Play(o.m, "m4 l");
    EXPECT_FALSE(UListModel::IsMouseInside(o.m));
    EXPECT_EQ(o.m->hoverRow, -1);
    EXPECT_EQ(Sel(o.m), "");   // moving without a press selects nothing
    const SInputEvent other = Mouse(kEventWheel, 1, 1);
    UListModel::HandleMouse(o.m, kEventWheel, &other);   // other types are ignored
    EXPECT_FALSE(UListModel::IsMousePressed(o.m));
    EXPECT_TRUE(UListModel::IsOwnDrag(o.m, 0));
    EXPECT_FALSE(UListModel::IsOwnDrag(o.m, 1));
}

// Hover changes are reported only with 0x080; a 0x80000000 flag means nothing.
TEST(ListInput, HoverChangesAreReportedOnlyWithFlag080) {
    for (u32 report : {ListFlag::ReportChanges, 0x80000000u}) {
        SCOPED_TRACE(report);
        Seen s;
        ListOwner o(MakeList(ListFlag::Hover | ListFlag::Single | report, 10, false, &s));
        // Rows 1, 2 and 3 and the final leave each change the selection. The second move on row 3
        // doesn't, so there are four reports and not five.
        Play(o.m, "e1 m2 m3 m3 l");
        EXPECT_EQ(Sel(o.m), "");
        EXPECT_EQ(s.Messages(), report == ListFlag::ReportChanges ? "3 3 3 3" : "");
    }
}

// The same double click with and without 0x100.
TEST(ListInput, DoubleClickReportNeedsFlag100) {
    for (u32 flag : {ListFlag::ReportDouble, 0u}) {
        SCOPED_TRACE(flag);
        Seen s;
        ListOwner o(MakeList(kR | flag, 10, false, &s));
        SetSel(o.m, "2");
        s = Seen{};
        // The complete first click selects row 5 and sends code 3 when the row wasn't selected.
        // The second press finds it selected already, so without the flag it has nothing to
        // report.
        Play(o.m, "d5 u5");
        SInputEvent second = At(kEventMouseDown, 5, kModDoubleClick);
        UListModel::MouseDown(o.m, &second);
        second.kind = kEventMouseUp;
        UListModel::MouseUp(o.m, &second);
        EXPECT_EQ(Sel(o.m), "5");
        EXPECT_EQ(s.Messages(), flag ? "3 5:5" : "3");
    }
}

// A double click whose press first moved a hover list's selection reports that change, then code 5.
TEST(ListInput, DoubleClickReportsTheHoverChangeFirst) {
    Seen s;
    // The list has push-button rows. The press with the double-click bit sends code 5 for row 5 at
    // once, and no tracking is left that would wait for a release.
    ListOwner o(MakeList(kR | ListFlag::PushButton | ListFlag::ReportDouble, 10, false, &s));
    SInputEvent e = At(kEventMouseDown, 5, kModDoubleClick);
    UListModel::MouseDown(o.m, &e);
    EXPECT_EQ(s.Messages(), "5:5");
    EXPECT_EQ(o.m->trackMode, 0);
}

namespace {
// The clock source is a plain function pointer without a context, so the time has to be static. It
// counts in microseconds, as the test adds the gap in milliseconds times 1000.
struct FakeClock {
    static inline u64 now = 0;
    static u64 Read() { return now; }
};
}  // namespace

// Double-clicks come from the platform's click series; a fake clock spaces the presses.
TEST(ListInput, FakeClockSpacesTheClicksOfADoubleClick) {
    FakeClock::now = 1'000'000'000'000ull;
    UTimer::SetClockSource(&FakeClock::Read);
    // Called after each change of the source, here and at the end of the test, so the clock starts
    // from the source now in use.
    UTimer::StartMonotonicClock();
    // 449 and 450 lie next to each other to catch a limit that is off by one. The comparison below
    // is strict: a gap equal to kDoubleClickTime counts as two single clicks.
    for (u32 gapMs : {100u, 449u, 450u, 900u}) {
        SCOPED_TRACE(gapMs);
        Seen s;
        ListOwner o(MakeList(kR | ListFlag::ReportDouble, 10, false, &s));
        // Must live across both presses, because CountClick compares the second one with what the
        // first left in it.
        SMultiClick series = {};
        for (int click = 0; click < 2; ++click) {
            if (click) FakeClock::now += u64(gapMs) * 1000;
            const u64 t = UTimer::GetMilliseconds();
            SInputEvent e = At(kEventMouseDown, 4);
            e.time = t;
            // Both presses are counted at the same point, so only the time between them decides.
            // The result becomes the event's modifiers.
            e.modifiers = UWindow::CountClick(&series, t, 400, 300);
            UListModel::MouseDown(o.m, &e);
            e.kind = kEventMouseUp;
            UListModel::MouseUp(o.m, &e);
        }
        // The first click selects row 4 and gives code 3. The second finds it selected, so it adds
        // either code 5 or nothing.
        EXPECT_EQ(s.Messages(), gapMs < kDoubleClickTime ? "3 5:4" : "3");
    }
    // Takes the fake clock out again, or later code would read a time that stands still.
    UTimer::SetClockSource(nullptr);
    UTimer::StartMonotonicClock();
}

// A press that stays on a row through insertions and deletions reports the row the user pressed.
TEST(ListInput, RowsInsertedOrDeletedDuringAPressShiftThePressedRow) {
    {
        Seen s;
        ListOwner o(MakeList(ListFlag::PushButton, 10, true, &s));
        Play(o.m, "d5");
        std::vector<void*> two(2, reinterpret_cast<void*>(uptr(90)));
        UListModel::InsertRows(o.m, 1, two.data(), 2, kH);
        // Two rows came in above the pressed row, so 5 becomes 7 and the lit row moves along. A
        // release at the new place counts as a release on the pressed row.
        EXPECT_EQ(o.m->pressRow, 7);
        EXPECT_EQ(Sel(o.m), "7");
        Play(o.m, "u7");
        EXPECT_EQ(s.Messages(), "1:7");
        EXPECT_EQ(UListModel::GetItem(o.m, 7), reinterpret_cast<void*>(uptr(6)));
    }
    {
        Seen s;
        ListOwner o(MakeList(ListFlag::PushButton, 10, true, &s));
        Play(o.m, "d5");
        UListModel::DeleteRows(o.m, 5, 1);   // the pressed row goes
        // The pointer is still over row 5, but that is now the former row 6. It was never pressed,
        // so nothing may be reported for it.
        Play(o.m, "u5");
        EXPECT_EQ(s.Messages(), "");
        EXPECT_EQ(Sel(o.m), "");
    }
    {
        Seen s;
        ListOwner o(MakeList(ListFlag::PushButton, 10, true, &s));
        Play(o.m, "d5");
        UListModel::DeleteRows(o.m, 0, 2);
        // Two rows above are gone, so the pressed row 5 is now row 3.
        EXPECT_EQ(o.m->pressRow, 3);
        Play(o.m, "u3");
        EXPECT_EQ(s.Messages(), "1:3");
    }
    {
        // An extending drag keeps its anchor on the same item.
        Seen s;
        ListOwner o(MakeList(0, 10, true, &s));
        // With nothing selected, a Shift press makes its own row the anchor, here row 4.
        Play(o.m, "d4", kShift);
        // The temporary vector lives until the call is over. It holds one null item, because a
        // list with items takes no rows without an items array.
        UListModel::InsertRows(o.m, 0, std::vector<void*>(1, nullptr).data(), 1, kH);
        EXPECT_EQ(o.m->anchorRow, 5);
        // The anchor moved from 4 to 5 with its item, so dragging to 7 selects 5 to 7 and not 4 to
        // 7.
        Play(o.m, "m7 u7", kShift);
        EXPECT_EQ(Sel(o.m), "5-7");
    }
}

TEST(ListInput, TheOwnerMayDisposeTheListFromNotify) {
    struct Case {
        u32 flags;
        const char* gesture;   // the last event reports
    };
    const Case kCases[] = {
        {kR, "d3"},
        {ListFlag::PushButton, "d3 u3"},
        {kR | ListFlag::Hover | ListFlag::Single, "e1"},
        {ListFlag::Hover | ListFlag::Single, "e1 u1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.gesture);
        Seen s;
        SListModel* m = MakeList(c.flags, 10, false, &s);
        s.disposeOnNotify = &m;
        // Play keeps its own copy of the model pointer, which isn't cleared by the disposal. The
        // reporting event must therefore be the last of the gesture.
        Play(m, c.gesture);
        EXPECT_EQ(m, nullptr);
        // A single message shows that the model stopped after the report in which it was disposed.
        EXPECT_EQ(s.messages.size(), 1u);
        EXPECT_EQ(s.disposed, 1);
    }
    Seen s;
    SListModel* m = MakeList(kR, 10, false, &s);
    s.disposeOnNotify = &m;
    const SInputEvent down = Key(kKeyDown);
    // The same holds for keys: after the report the model may be gone, so HandleKey must not touch
    // it again.
    UListModel::HandleKey(m, &down);
    EXPECT_EQ(m, nullptr);
}

// ---------------------------------------------------------------- keys

TEST(ListInput, KeyTable) {
    struct Case {
        const char* what;
        u32 flags;
        const char* before;
        u32 key, modifiers, character;
        const char* after;
        const char* messages;
        bool revealed;          // row revealed with 0xC0
        bool passedOn;          // to UnhandledKey
    };
    // Moves start from the first selected row: with "2,5" Down gives 3 and Up gives 1. Control or
    // Command goes to the end of the list. Home and End reduce the selection to one row, while Up
    // on row 0 leaves other selected rows alone. Return sends code 7, with the row only in lists
    // that are single or have push-button rows, and only if a row is selected.
    const Case kCases[] = {
        {"down after the first selected", kR, "2,5", kKeyDown, 0, 0, "3", "3", true, false},
        {"right as down", kR, "2", kKeyRight, 0, 0, "3", "3", true, false},
        {"down on the last row", kR, "9", kKeyDown, 0, 0, "9", "", false, false},
        {"down with nothing selected", kR, "", kKeyDown, 0, 0, "0", "3", true, false},
        {"control-down", kR, "2", kKeyDown, kCtl, 0, "9", "3", true, false},
        {"command-down", kR, "2", kKeyDown, kCmd, 0, "9", "3", true, false},
        {"up before the first selected", kR, "2,5", kKeyUp, 0, 0, "1", "3", true, false},
        {"left as up", kR, "2", kKeyLeft, 0, 0, "1", "3", true, false},
        {"up on row 0", kR, "0", kKeyUp, 0, 0, "0", "", false, false},
        {"up on row 0 among others", kR, "0,4", kKeyUp, 0, 0, "0,4", "", false, false},
        {"up with nothing selected", kR, "", kKeyUp, 0, 0, "0", "3", true, false},
        {"control-up", kR, "6", kKeyUp, kCtl, 0, "0", "3", true, false},
        {"home", kR, "6", kKeyHome, 0, 0, "0", "3", true, false},
        {"end", kR, "6", kKeyEnd, 0, 0, "9", "3", true, false},
        {"end on the last row changes nothing", kR, "9", kKeyEnd, 0, 0, "9", "", false, false},
        {"home reduces a selection to row 0", kR, "0,3", kKeyHome, 0, 0, "0", "3", true, false},
        {"shift has no effect on moves", kR, "2", kKeyDown, kShift, 0, "3", "3", true, false},
        {"moves without reports", 0, "2", kKeyDown, 0, 0, "3", "", true, false},
        {"return without the flags", kR, "2", kKeyReturn, 0, 0, "2", "", false, false},
        {"return with 0x100", kR | ListFlag::ReportDouble, "2,4", kKeyReturn, 0, 0, "2,4", "7", false, false},
        {"enter single with 0x100", ListFlag::Single | ListFlag::ReportDouble, "4", kKeyKeypadEnter, 0, 0, "4", "7:4", false, false},
        {"return push-button", ListFlag::PushButton, "3", kKeyReturn, 0, 0, "3", "7:3", false, false},
        {"return hover list", ListFlag::Hover, "3", kKeyReturn, 0, 0, "3", "7", false, false},
        {"return single hover list", ListFlag::Hover | ListFlag::Single, "", kKeyReturn, 0, 0, "", "7", false, false},
        {"control-a selects every row", kR, "2", 0x04, kCtl, 'a', "0-9", "3", false, false},
        {"control-a with all selected", kR, "0-9", 0x04, kCtl, 'a', "0-9", "", false, false},
        {"control-a in a single list is passed on", kR | ListFlag::Single, "2", 0x04, kCtl, 'a', "2", "", false, true},
        {"plain a is passed on", kR, "2", 0x04, 0, 'a', "2", "", false, true},
        {"other keys are passed on", kR, "2", kKeyEscape, 0, 0, "2", "", false, true},
        {"no selection ignores keys", kR | ListFlag::NoSelection, "2", kKeyDown, 0, 0, "2", "", false, false},
        {"no selection ignores return", ListFlag::NoSelection | ListFlag::ReportDouble, "2", kKeyReturn, 0, 0, "2", "", false, false},
        {"no selection passes nothing on", ListFlag::NoSelection, "2", kKeyEscape, 0, 0, "2", "", false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Seen s;
        ListOwner o(MakeList(c.flags, 10, false, &s));
        SetSel(o.m, c.before);
        s = Seen{};
        const SInputEvent e = Key(c.key, c.modifiers, c.character);
        UListModel::HandleKey(o.m, &e);
        EXPECT_EQ(Sel(o.m), c.after);
        EXPECT_EQ(s.Messages(), c.messages);
        // The row is brought into view only after a key has moved the selection; selecting all
        // rows doesn't scroll.
        ASSERT_EQ(s.revealed.size(), c.revealed ? 1u : 0u);
        if (c.revealed) {
            SRect r;
            // After a move just one row is selected, so the first selected row is the one that
            // must have been revealed.
            UListModel::GetRowRect(o.m, UListModel::GetFirstSelectedRow(o.m), &r);
            EXPECT_TRUE(Same(s.revealed[0].first, r));
            EXPECT_EQ(s.revealed[0].second, 0xC0u);
        }
        EXPECT_EQ(s.unhandledKeys.size(), c.passedOn ? 1u : 0u);
    }
    Seen s;
    ListOwner empty(MakeList(kR, 0));
    // Installed separately, because the list was made without a record.
    InstallAll(empty.m, &s);
    const SInputEvent down = Key(kKeyDown);
    UListModel::HandleKey(empty.m, &down);
    // In an empty list the key has nowhere to go, yet it still counts as handled and isn't passed
    // on.
    EXPECT_TRUE(s.messages.empty() && s.unhandledKeys.empty());
}

// ---------------------------------------------------------------- the row menu

TEST(ListInput, ContextClickBuildsTheRowMenuWithTheUnmovedEvent) {
    struct Case {
        const char* what;
        const char* before;
        i32 row;
        const char* after;
        u32 menuRow;
        // The number of the item handed to the builder, which is the row plus 1; 0 stands for null
        // when the click hit no row.
        uptr item;
    };
    const Case kCases[] = {
        {"unselected row", "1", 4, "4", 4, 5},
        {"selected row", "1,4", 4, "1,4", 4, 5},
        {"empty space", "1,4", -1, "", kNo, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Seen s;
        ListOwner o(MakeList(kR | ListFlag::RowMenu, 10, true, &s));
        UListModel::SetRowMenuCallback(o.m, OnBuildMenu, &s);
        UListModel::SetGetOriginCallback(o.m, OnOrigin, &s);
        SetSel(o.m, c.before);
        s = Seen{};
        // Set after the record was reset, which would have put them back to 0.
        s.originX = 300;
        s.originY = 200;
        const SInputEvent e = c.row < 0 ? Mouse(kEventMouseDown, 50, 170, kModRightButton, 2)
                                        : At(kEventMouseDown, c.row, kModRightButton, 2);
        UListModel::MouseDown(o.m, &e);
        EXPECT_EQ(Sel(o.m), c.after);
        EXPECT_EQ(s.originCalls, 1);
        ASSERT_EQ(s.menuRows.size(), 1u);
        EXPECT_EQ(s.menuRows[0], c.menuRow);
        EXPECT_EQ(s.menuItems[0], c.item);
        // The builder sees the point in the list's own coordinates; the origin (300, 200) isn't
        // added to it.
        EXPECT_EQ(s.menuEvents[0].x, e.x);
        EXPECT_EQ(s.menuEvents[0].y, e.y);
        // The menu the client left empty never opens and the press ends without a report.
        EXPECT_FALSE(UListModel::IsPopupMenuOpen(o.m));
        EXPECT_EQ(o.m->rowMenuRow, -1);
        // The selection may have changed, but a press that goes to the row menu sends no code 3
        // when the menu stays empty.
        EXPECT_EQ(s.Messages(), "");
        // The mode lasts until the button is released, even though no menu opened.
        EXPECT_EQ(o.m->trackMode, ListTrack::RowMenu);
        SInputEvent up = e;
        up.kind = kEventMouseUp;
        UListModel::MouseUp(o.m, &up);
        EXPECT_EQ(o.m->trackMode, 0);
    }
}

namespace {
void FillMenu(void* c, void* item, u32 row, SMenu* menu, const SInputEvent* e) {
    // Records the call first, so tests can check the row and item here just as with the empty
    // menu.
    OnBuildMenu(c, item, row, menu, e);
    const u8 open[] = "Open";
    const u8 info[] = "Get Info";
    // 301 and 302 are the commands, 11 and 22 the item values; the lengths 4 and 8 leave out the
    // terminating zero.
    UMenu::AppendItemText(menu, 301, open, 4, 0, 11, 0);
    UMenu::AppendItemText(menu, 302, info, 8, 0, 22, 0);
}
}  // namespace

// A menu the client filled opens for the row; choosing an item reports code 6 for that row.
TEST(ListInput, RowMenuOpensForTheRowAndReportsTheChosenCommand) {
    Seen s;
    ListOwner o(MakeList(kR | ListFlag::RowMenu, 10, true, &s));
    UListModel::SetRowMenuCallback(o.m, FillMenu, &s);
    UListModel::SetGetOriginCallback(o.m, OnOrigin, &s);
    SetSel(o.m, "1");
    s = Seen{};
    const SInputEvent e = At(kEventMouseDown, 6, kModRightButton, 2);
    UListModel::MouseDown(o.m, &e);
    EXPECT_TRUE(UListModel::IsPopupMenuOpen(o.m));
    EXPECT_EQ(o.m->rowMenuRow, 6);
    EXPECT_EQ(Sel(o.m), "6");
    // The press moved the selection from row 1 to row 6. That change is reported here because a
    // menu really opened.
    EXPECT_EQ(s.Messages(), "3");
    EXPECT_EQ(s.menuItems, std::vector<uptr>{7});
    // A second context click replaces the menu: as many blocks live as before.
    u32 blocksBefore, blocksAfter;
    // Counted while the first menu is open. The second click must free that menu when it builds
    // its own, so the number stays the same.
    UMemory::GetBlockCount(&blocksBefore);
    const SInputEvent again = At(kEventMouseDown, 2, kModRightButton, 2);
    UListModel::MouseDown(o.m, &again);
    UMemory::GetBlockCount(&blocksAfter);
    EXPECT_EQ(blocksAfter, blocksBefore);
    EXPECT_EQ(o.m->rowMenuRow, 2);
    s.messages.clear();
    // Index 1 is the second item, with command 302 and value 22. The message names row 2, the row
    // of the second click.
    UMenu::ChooseItem(o.m->rowMenu, 1, kModAlt);
    EXPECT_FALSE(UListModel::IsPopupMenuOpen(o.m));
    EXPECT_EQ(o.m->rowMenuRow, -1);
    ASSERT_EQ(s.messages.size(), 1u);
    const SViewMessage& m = s.messages[0];
    EXPECT_EQ(m.code, ListCode::MenuCommand);
    EXPECT_EQ(m.command, 302u);
    EXPECT_EQ(m.word5, 2u);
    EXPECT_EQ(m.modifiers, kModAlt);
    EXPECT_EQ(m.word7, 1u);
    EXPECT_EQ(m.itemIndex, 1u);
    EXPECT_EQ(m.itemValue, 22u);
    // Disposing the model disposes an open menu with it.
    UListModel::MouseDown(o.m, &again);
    // Kept because the model's field is gone after the disposal.
    SMenu* open = o.m->rowMenu;
    ASSERT_TRUE(UMenu::IsMenu(open));
    UListModel::Dispose(&o.m);
    EXPECT_FALSE(UMenu::IsMenu(open));
}

namespace {
void ThrowingNotify(void*, SViewMessage*) { UError::Throw(ErrCode::Aborted); }
void ThrowingBuild(void* c, void* item, u32 row, SMenu* menu, const SInputEvent* e) {
    // Fills the menu before raising the error, so the model has a menu with items in it to clean
    // up.
    FillMenu(c, item, row, menu, e);
    UError::Throw(ErrCode::Aborted);
}
void ThrowingKey(void*, const SInputEvent*) { UError::Throw(ErrCode::Aborted); }
bool ThrowingTrack(void*, u32, const SRect*, const SInputEvent*) { UError::Throw(ErrCode::Aborted); }
}  // namespace

// Outside insertion, deletion and disposal the owner's exceptions reach the caller; a row menu
// being built when one passes goes with it.
TEST(ListInput, OwnerExceptionsReachTheCallerAndTakeAHalfBuiltMenu) {
    Seen s;
    ListOwner o(MakeList(kR | ListFlag::RowMenu, 10, true, &s));
    UListModel::SetNotifyCallback(o.m, ThrowingNotify, nullptr);
    const SInputEvent down = At(kEventMouseDown, 3);
    EXPECT_EQ(ErrorCodeOf([&] { UListModel::MouseDown(o.m, &down); }), ErrCode::Aborted);
    // The selection changes before the report, so an error from the report doesn't undo it.
    EXPECT_EQ(Sel(o.m), "3");   // the change was made before the report
    UListModel::SetNotifyCallback(o.m, OnNotify, &s);
    SInputEvent up = down;
    up.kind = kEventMouseUp;
    // Ends the press that the error interrupted, now with a callback that doesn't raise.
    UListModel::MouseUp(o.m, &up);
    u32 before, after;
    UMemory::GetBlockCount(&before);
    UListModel::SetRowMenuCallback(o.m, ThrowingBuild, &s);
    UListModel::SetGetOriginCallback(o.m, OnOrigin, &s);
    const SInputEvent context = At(kEventMouseDown, 5, kModRightButton, 2);
    EXPECT_EQ(ErrorCodeOf([&] { UListModel::MouseDown(o.m, &context); }), ErrCode::Aborted);
    UMemory::GetBlockCount(&after);
    // The menu built halfway was freed on the way out, so no block is left over.
    EXPECT_EQ(after, before);
    EXPECT_FALSE(UListModel::IsPopupMenuOpen(o.m));
    UListModel::SetUnhandledKeyCallback(o.m, ThrowingKey, nullptr);
    const SInputEvent esc = Key(kKeyEscape);
    EXPECT_EQ(ErrorCodeOf([&] { UListModel::HandleKey(o.m, &esc); }), ErrCode::Aborted);
    UListModel::SetTrackRowCallback(o.m, ThrowingTrack, nullptr);
    EXPECT_EQ(ErrorCodeOf([&] { UListModel::TrackMouse(o.m, &down); }), ErrCode::Aborted);
    // The callbacks also raise while the owner's destructor disposes the list at the end. Disposal
    // drops such errors; one that escaped a destructor would end the program.
    s.throwFromCallbacks = true;   // Invalidate now raises
    EXPECT_EQ(ErrorCodeOf([&] { UListModel::SetRowSelected(o.m, 0, true); }), ErrCode::Unknown);
    // Row changes and SetActive both redraw, so the error reaches the caller through either of
    // them. SetActive has something to redraw because rows are selected.
    EXPECT_EQ(ErrorCodeOf([&] { UListModel::SetActive(o.m, false); }), ErrCode::Unknown);
}

TEST(ListInput, RowMenuNeedsBothOriginAndBuilder) {
    Seen s;
    ListOwner o(MakeList(kR | ListFlag::RowMenu, 10, true, &s));
    UListModel::SetRowMenuCallback(o.m, OnBuildMenu, &s);
    const SInputEvent e = At(kEventMouseDown, 4, kModRightButton, 2);
    UListModel::MouseDown(o.m, &e);
    // Without an origin the menu couldn't be placed, so the builder isn't even asked.
    EXPECT_TRUE(s.menuRows.empty());
    EXPECT_EQ(s.Messages(), "3");   // without a menu the press reports as usual
}

TEST(ListInput, RowMenuHandlerReportsTheChosenCommand) {
    struct Case {
        const char* what;
        u32 flags;
        const char* before;
        u32 code;             // the menu's: 1 chosen, 10 dismissed
        const char* after;
        bool reported;
    };
    // With push-button rows a single selected row is cleared when the menu ends, whether an item
    // was chosen or not; two selected rows stay as they are.
    const Case kCases[] = {
        {"chosen", 0, "4", 1, "4", true},
        {"dismissed", 0, "4", 10, "4", false},
        {"push-button with one selected row", ListFlag::PushButton, "4", 1, "", true},
        {"push-button with two selected rows", ListFlag::PushButton, "4,6", 1, "4,6", true},
        {"push-button dismissed", ListFlag::PushButton, "4", 10, "", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Seen s;
        ListOwner o(MakeList(c.flags, 10, true, &s));
        SetSel(o.m, c.before);
        s = Seen{};
        // Puts the menu in place by hand, so the handler can be called with messages written here
        // and no click is needed.
        o.m->rowMenu = UMenu::New(&UListModel::HandleRowMenu, o.m, 0);
        o.m->rowMenuRow = 4;
        // The menu's message carries the item index in word5 and the item value in word7. The
        // model's own message puts the row into word5 and moves the index to word7, so 2 and 55
        // turn into 4 and 2, while itemIndex and itemValue are passed on.
        SViewMessage menu = {};
        menu.context = reinterpret_cast<uptr>(o.m);
        menu.command = 1234;
        menu.code = c.code;
        menu.word5 = 2;
        menu.modifiers = kModShift;
        menu.word7 = 55;
        menu.itemIndex = 2;
        menu.itemValue = 55;
        UListModel::HandleRowMenu(o.m, &menu);
        EXPECT_FALSE(UListModel::IsPopupMenuOpen(o.m));
        EXPECT_EQ(o.m->rowMenuRow, -1);
        EXPECT_EQ(Sel(o.m), c.after);
        ASSERT_EQ(s.messages.size(), c.reported ? 1u : 0u);
        if (!c.reported) continue;
        const SViewMessage& m = s.messages[0];
        EXPECT_EQ(m.context, reinterpret_cast<uptr>(&s));
        EXPECT_EQ(m.sender, reinterpret_cast<uptr>(o.m));
        EXPECT_EQ(m.code, ListCode::MenuCommand);
        EXPECT_EQ(m.command, 1234u);
        EXPECT_EQ(m.word5, 4u);
        EXPECT_EQ(m.modifiers, kModShift);
        EXPECT_EQ(m.word7, 2u);
        EXPECT_EQ(m.itemIndex, 2u);
        EXPECT_EQ(m.itemValue, 55u);
        // Fields for which the model has nothing to say are 0.
        EXPECT_EQ(m.senderId, 0u);
        EXPECT_EQ(m.word8, 0u);
    }
}

// ---------------------------------------------------------------- drags passing over the rows

TEST(ListInput, DragTracking) {
    struct Case {
        const char* what;
        std::vector<u32> accepts;
        bool withTrackRow;
        std::vector<i32> path;     // rows the drag passes; -1 outside the rows
        bool lastAnswer;
        const char* selection;     // after the last move
        i32 trackRow;
        u32 chosen;                // the row ChooseRow gets at the drop
    };
    // When a row is refused, the model asks again for the outside with kNo. If that is accepted
    // the answer is true, but no row is selected and ChooseRow gets kNo. Without a TrackRow
    // callback every move is refused.
    const Case kCases[] = {
        {"accepted rows", {2, 4}, true, {2, 4}, true, "4", 4, 4},
        {"refused row", {2}, true, {2, 4}, false, "", -1, kNo},
        {"refused row, outside accepted", {2, kNo}, true, {2, 4}, true, "", -1, kNo},
        {"outside the rows", {2, kNo}, true, {2, -1}, true, "", -1, kNo},
        {"without TrackRow", {2}, false, {2, 4}, false, "", -1, kNo},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Seen s;
        ListOwner o(MakeList(0, 10, false, &s));
        if (c.withTrackRow) UListModel::SetTrackRowCallback(o.m, OnTrackRow, &s);
        UListModel::SetChooseRowCallback(o.m, OnChooseRow, &s);
        // kNo among the accepted rows means that the callback also takes a drop outside the rows.
        s.trackAccepts = c.accepts;
        bool answer = false;
        for (size_t i = 0; i < c.path.size(); ++i) {
            const SInputEvent e = c.path[i] < 0 ? Mouse(kEventMouseMove, 50, 999) : At(kEventMouseMove, c.path[i]);
            // The first event starts the tracking and the later ones continue it; only the last
            // answer is compared.
            answer = i == 0 ? UListModel::StartHoverTracking(o.m, &e) : UListModel::TrackMouse(o.m, &e);
        }
        EXPECT_EQ(answer, c.lastAnswer);
        EXPECT_EQ(Sel(o.m), c.selection);
        EXPECT_EQ(o.m->trackRow, c.trackRow);
        // The drop is placed on row 0, which none of the paths visit, to show that ChooseRow gets
        // the row tracked last and not the one under the drop.
        const SInputEvent drop = At(kEventMouseUp, 0);
        EXPECT_TRUE(UListModel::ReleaseHover(o.m, &drop));
        EXPECT_EQ(s.chosen, std::vector<u32>{c.chosen});
        EXPECT_EQ(Sel(o.m), "");   // the target is deselected before ChooseRow
        EXPECT_EQ(o.m->trackRow, -1);
    }
}

TEST(ListInput, ClearHoverDeselectsTheTrackRow) {
    Seen s;
    ListOwner o(MakeList(0, 10, false, &s));
    UListModel::SetTrackRowCallback(o.m, OnTrackRow, &s);
    s.trackAccepts = {3};
    const SInputEvent e = At(kEventMouseMove, 3);
    // The accepted row is shown by selecting it, which is why leaving has to deselect it.
    EXPECT_TRUE(UListModel::StartHoverTracking(o.m, &e));
    EXPECT_EQ(Sel(o.m), "3");
    // Ends the drag without a drop: the target is deselected and forgotten, and ChooseRow isn't
    // involved.
    UListModel::ClearHover(o.m);
    EXPECT_EQ(Sel(o.m), "");
    EXPECT_EQ(o.m->trackRow, -1);
    const SInputEvent drop = At(kEventMouseUp, 3);
    EXPECT_FALSE(UListModel::ReleaseHover(o.m, &drop));   // without ChooseRow
}
