/*
 * Exercises the column header through its public calls and, where those don't reach, through its
 * record's fields. The `Header` fixture builds a header from fixed widths and registers the
 * callbacks, which write what they receive into one `Seen` record; tests then compare return
 * values, the order bytes and that record. Redraw counts mean something only after `seen.both` is
 * cleared, because setup and earlier calls may already have added to it. Several tests run a table
 * of cases with a new header for each, so no state passes from case to case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ErrorCode.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "graphics/UColor.h"
#include "graphics/UFontDesc.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UColumnHeader.h"

namespace {

// The answer of the getters that return a column or a place as a `u32` when there is none. The
// header's own byte fields use 255 for the same purpose, so the two forms must not be compared
// with each other.
constexpr u32 kNo = 0xFFFFFFFF;

// Everything the callbacks saw, in call order. One object serves as the context pointer of every
// callback, so it has to outlive the header that holds the pointer.
struct Seen {
    std::vector<std::pair<SRect, SRect>> both;   // header (zeros when null), list (zeros when null)
    std::vector<SViewMessage> messages;
    i32 dx = 0, dy = 0;
    // When set, the notify callback disposes the header stored in this variable, which imitates an
    // owner that closes its view in answer to a click.
    SColumnHeader** disposeOnNotify = nullptr;
};

// Stores both rectangles by value. A null pointer becomes an all-zero rectangle, so a test
// recognises an area that was not named by its `right` being 0.
void OnInvalidate(void* c, const SRect* header, const SRect* list) {
    static_cast<Seen*>(c)->both.push_back({header ? *header : SRect{}, list ? *list : SRect{}});
}
void OnNotify(void* c, SViewMessage* m) {
    auto* s = static_cast<Seen*>(c);
    // The message is copied before the disposal below, so the record stays readable whatever
    // happens to the header.
    s->messages.push_back(*m);
    if (s->disposeOnNotify) UColumnHeader::Dispose(s->disposeOnNotify);
}
// Reports the offset from header coordinates to the screen. With dx 300, a press at x 5 must place
// the menu at 305.
void OnOrigin(void* c, i32* dx, i32* dy) {
    *dx = static_cast<Seen*>(c)->dx;
    *dy = static_cast<Seen*>(c)->dy;
}

// Builds a length-prefixed string without a terminator. The text must fit both `p.text` and the
// one-byte length; a length of 256 would wrap to 0.
SPString P(const char* s) {
    SPString p = {};
    p.len = u8(std::strlen(s));
    std::memcpy(p.text, s, p.len);
    return p;
}

// Columns of widths 100, 80, 60, 120, 50 (limits 30..300), titles "C0".."C4".
struct Header {
    // Members are destroyed only after the destructor body has run, so the callbacks' context and
    // the titles still exist while the header is being disposed.
    Seen seen;
    // Eight titles match the eight widths in the constructor, so `count` may be at most 8.
    SPString titles[8];
    std::vector<SColumnSpec> specs;
    SColumnHeader* h = nullptr;
    // Columns beyond the end of `flags` get 0, so `{0, 0x100}` marks column 1 alone. With null
    // bounds the header sizes itself from its columns.
    explicit Header(u32 count = 5, std::vector<u32> flags = {}, const SRect* bounds = nullptr) {
        const u16 widths[] = {100, 80, 60, 120, 50, 70, 90, 40};
        for (u32 c = 0; c < count; ++c) {
            titles[c] = P(("C" + std::to_string(c)).c_str());
            SColumnSpec s = {};
            s.title = &titles[c];
            s.titlePosition = 6;
            s.width = widths[c];
            s.defaultWidth = widths[c];
            s.minWidth = 30;
            s.maxWidth = 300;
            s.flags = c < flags.size() ? flags[c] : 0;
            // Ids start at 1000 so that a test can tell an id from a column number: column 2 has
            // id 1002.
            s.id = 1000 + c;
            specs.push_back(s);
        }
        h = UColumnHeader::New(bounds, specs.data(), count, &OnInvalidate, &seen);
        UColumnHeader::SetNotifyCallback(h, &OnNotify, &seen);
    }
    // Two tests leave `h` null, one by hand and one through a disposing callback, so this relies
    // on `Dispose` accepting a variable that holds null.
    ~Header() { UColumnHeader::Dispose(&h); }
    // Writes one character per place, with "-" for the 255 that marks an unused place: {0, 1, 2,
    // 4, 255} reads "0124-". The string is unambiguous only while column numbers have one digit.
    std::string Order() const {
        std::string s;
        for (u32 i = 0; i < h->count; ++i) s += h->order[i] == 255 ? "-" : std::to_string(h->order[i]);
        return s;
    }
    // Writes the order bytes directly, without redraws or any of the rules for moves. The string
    // needs at least `count` characters, and a column that is absent from it counts as hidden:
    // "012--" hides columns 3 and 4.
    void SetOrder(const char* o) {
        for (u32 i = 0; i < h->count; ++i) h->order[i] = o[i] == '-' ? 255 : u8(o[i] - '0');
    }
};

// The event's own kind stays 0, because `TrackMouse` takes the kind as a separate argument.
SInputEvent Ev(i32 x, i32 y, u32 mods = 0, u8 button = 1) {
    SInputEvent e = {};
    e.x = x;
    e.y = y;
    e.modifiers = mods;
    e.button = button;
    return e;
}

// The accepted column count runs from 1 to 254. Null specs, a count of 0 and a count of 255 each
// raise InvalidValue, and the header must not share title storage with its caller.
TEST(ColumnHeader, CreationChecksItsArgumentsAndCopiesTheSpecs) {
    SColumnSpec spec = {};
    EXPECT_EQ(ErrorCodeOf([&] { UColumnHeader::New(nullptr, nullptr, 1, nullptr, nullptr); }), ErrCode::InvalidValue);
    EXPECT_EQ(ErrorCodeOf([&] { UColumnHeader::New(nullptr, &spec, 0, nullptr, nullptr); }), ErrCode::InvalidValue);
    std::vector<SColumnSpec> many(255, spec);
    EXPECT_EQ(ErrorCodeOf([&] { UColumnHeader::New(nullptr, many.data(), 255, nullptr, nullptr); }), ErrCode::InvalidValue);
    // These specs are all zero, with null titles and zero widths, and still count as 254 shown
    // columns.
    SColumnHeader* big = UColumnHeader::New(nullptr, many.data(), 254, nullptr, nullptr);
    EXPECT_EQ(UColumnHeader::GetShownCount(big), 254u);
    UColumnHeader::Dispose(&big);

    Header hd;
    SRect b;
    UColumnHeader::GetBounds(hd.h, &b);
    // 100 + 80 + 60 + 120 + 50 = 410, the sum of the five widths.
    EXPECT_EQ(b.right, 410);
    EXPECT_EQ(b.bottom, 20);
    EXPECT_EQ(hd.Order(), "01234");
    EXPECT_EQ(UColumnHeader::GetSortColumn(hd.h), kNo);
    hd.titles[1].text[0] = 'X';   // the header keeps its own copy
    EXPECT_EQ(hd.h->specs[1].title->text[0], 'C');
    EXPECT_NE(hd.h->specs[1].title, &hd.titles[1]);
}

// A call on a null header or on one with the wrong magic must raise InvalidObject, while `Dispose`
// merely clears the variable. The stale header is a zeroed local record, so the test never reads
// freed memory.
TEST(ColumnHeader, StaleHeaderRaisesInvalidObjectWithItsTag) {
    Header hd;
    SColumnHeader* copy = hd.h;
    UColumnHeader::Dispose(&copy);
    EXPECT_EQ(copy, nullptr);
    // Disposing through `copy` cleared only that variable. Without this line the fixture's
    // destructor would pass on a dangling pointer.
    hd.h = nullptr;
    SColumnHeader stale = {};   // a record whose magic is gone, as a disposed header's is
    SColumnHeader* h = &stale;
    u32 tag = 0;
    EXPECT_EQ(ErrorCodeOf([&] { UColumnHeader::GetTotalWidth(h); }, &tag), ErrCode::InvalidObject);
    EXPECT_EQ(tag, ModuleTag("CH"));
    EXPECT_EQ(ErrorCodeOf([&] { UColumnHeader::GetTotalWidth(nullptr); }), ErrCode::InvalidObject);
    UColumnHeader::Dispose(&h);   // a wrong magic: the variable is cleared, nothing freed
    EXPECT_EQ(h, nullptr);
}

// Calls that change a missing column raise NoSuchItem, while queries answer quietly with 0 or
// false. With five columns, 5 is the first number past the end.
TEST(ColumnHeader, MissingColumnRaisesNoSuchItem) {
    Header hd;
    EXPECT_EQ(ErrorCodeOf([&] { UColumnHeader::ResizeColumn(hd.h, 5, 40); }), ErrCode::NoSuchItem);
    EXPECT_EQ(ErrorCodeOf([&] { UColumnHeader::HideColumn(hd.h, 9); }), ErrCode::NoSuchItem);
    EXPECT_EQ(UColumnHeader::GetColumnWidth(hd.h, 5), 0);
    // Starts with non-zero values so that the check below proves the failed query zeroed the
    // rectangle.
    SRect r = {1, 1, 1, 1};
    EXPECT_FALSE(UColumnHeader::GetColumnRect(hd.h, 5, &r));
    EXPECT_EQ(r.right, 0);
}

// Contract: the initial sort column is marked by 0x100, and the mark reaches the settings record.
TEST(ColumnHeader, ContractInitialSortColumnIsFlag0x100) {
    // Two columns carry the mark, and the later one wins.
    Header marked(3, {0, 0x100, 0x100});
    EXPECT_EQ(UColumnHeader::GetSortColumn(marked.h), 2u);
    EXPECT_EQ(UColumnHeader::GetSortColumnId(marked.h), 1002u);
    // A record takes 6 leading bytes, 2 for each width and 1 for each place: 6 + 3 * 2 + 3 = 15.
    u8 rec[15];
    ASSERT_EQ(UColumnHeader::SaveLayout(marked.h, rec, sizeof rec), 15u);
    EXPECT_EQ(rec[3], 2);
    // Flag 0x1 must not be mistaken for the sort mark, even when every column has it.
    Header other(3, {0x1, 0x1, 0x1});
    EXPECT_EQ(UColumnHeader::GetSortColumn(other.h), kNo);
    EXPECT_EQ(UColumnHeader::GetSortColumnId(other.h), 0u);
    ASSERT_EQ(UColumnHeader::SaveLayout(other.h, rec, sizeof rec), 15u);
    EXPECT_EQ(rec[3], 255);
}

// Contract: (header, column, width, default, minimum, maximum).
TEST(ColumnHeader, ContractSetColumnWidthArgumentOrder) {
    Header hd;
    // All four values differ, so arguments passed in the wrong order would show up in the width,
    // the default or one of the limits checked below.
    EXPECT_TRUE(UColumnHeader::SetColumnWidth(hd.h, 1, 120, 100, 50, 300));
    EXPECT_EQ(UColumnHeader::GetColumnWidth(hd.h, 1), 120);
    EXPECT_EQ(hd.h->specs[1].defaultWidth, 100);
    // Requests are held to the column's limits rather than refused: 10 becomes 50 and 1000 becomes
    // 300. The return value tells whether the width changed, not whether the request was met
    // exactly.
    EXPECT_TRUE(UColumnHeader::ResizeColumn(hd.h, 1, 10));
    EXPECT_EQ(UColumnHeader::GetColumnWidth(hd.h, 1), 50);
    EXPECT_TRUE(UColumnHeader::ResizeColumn(hd.h, 1, 1000));
    EXPECT_EQ(UColumnHeader::GetColumnWidth(hd.h, 1), 300);
    EXPECT_FALSE(UColumnHeader::ResizeColumn(hd.h, 1, 400));   // held at the same maximum: unchanged
}

// Everything from the resized column rightwards shifts or changes, so one callback names that
// whole span in both areas. The header rectangle includes the bounds' left of 10, while the list
// rectangle is measured from the header's left edge.
TEST(ColumnHeader, ResizeRedrawsFromTheColumnToTheRightEnd) {
    const SRect bounds = {10, 0, 600, 20};
    Header hd(5, {}, &bounds);
    hd.seen.both.clear();
    ASSERT_TRUE(UColumnHeader::ResizeColumn(hd.h, 2, 90));
    ASSERT_EQ(hd.seen.both.size(), 1u);
    const SRect& head = hd.seen.both[0].first;
    const SRect& list = hd.seen.both[0].second;
    // Columns 0 and 1 take 100 + 80 = 180, so column 2 starts at 190 in the header and at 180 in
    // the list. The right ends are 600 and 600 - 10 = 590.
    EXPECT_EQ(head.left, 10 + 180);
    EXPECT_EQ(head.right, 600);
    EXPECT_EQ(list.left, 180);
    EXPECT_EQ(list.right, 590);
    EXPECT_EQ(list.bottom, kColumnListAll);
}

// `edge` is the expected resize answer. A point in an edge zone belongs to the column on the left
// of that edge, even when it lies past it.
struct HitCase {
    i32 x, y;
    u32 column;
    bool edge;
};
// Each right edge owns the 3 pixels before it, itself and the 3 after it: for the edge at 110 that
// is 107 to 113. The last column's zone reaches past the column to 253. Bounds exclude their right
// and bottom, so y 24 hits and y 25 does not.
TEST(ColumnHeader, HitTestingGivesSevenPixelEdgeZones) {
    const SRect bounds = {10, 5, 500, 25};
    Header hd(3, {}, &bounds);   // right edges at 110, 190, 250
    const HitCase cases[] = {
        {9, 10, kNo, false},   {10, 10, 0, false},  {106, 10, 0, false}, {107, 10, 0, true},
        {110, 10, 0, true},    {112, 10, 0, true},  {113, 10, 0, true},  {114, 10, 1, false},
        {187, 10, 1, true},    {193, 10, 1, true},  {194, 10, 2, false}, {253, 10, 2, true},
        {254, 10, kNo, false}, {50, 4, kNo, false}, {50, 25, kNo, false}, {50, 24, 0, false},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // Starting from the opposite value proves that the call writes the flag each time, even
        // when it finds no column.
        bool edge = !c.edge;
        const SPoint p = {c.x, c.y};
        EXPECT_EQ(UColumnHeader::HitTestColumn(hd.h, &p, &edge), c.column);
        EXPECT_EQ(edge, c.edge);
    }
    // This lookup ignores the edge zones and treats a column as including its left edge but not
    // its right: 109 is column 0, 110 is already column 1, and 250 is past the last one.
    EXPECT_EQ(UColumnHeader::GetColumnAtX(hd.h, 9), kNo);
    EXPECT_EQ(UColumnHeader::GetColumnAtX(hd.h, 109), 0u);
    EXPECT_EQ(UColumnHeader::GetColumnAtX(hd.h, 110), 1u);
    EXPECT_EQ(UColumnHeader::GetColumnAtX(hd.h, 250), kNo);
}

// Calls take column numbers, while rectangles depend on where those columns currently stand in the
// display order.
TEST(ColumnHeader, GeometryFollowsTheDisplayOrder) {
    Header hd;
    ASSERT_TRUE(UColumnHeader::SetColumnPosition(hd.h, 0, 2));
    EXPECT_EQ(hd.Order(), "12034");
    SRect r;
    ASSERT_TRUE(UColumnHeader::GetColumnRect(hd.h, 0, &r));
    // Columns 1 and 2 now come first, so column 0 starts at 80 + 60 = 140 and ends at 240.
    EXPECT_EQ(r.left, 140);
    EXPECT_EQ(r.right, 240);
    EXPECT_EQ(UColumnHeader::GetColumnPosition(hd.h, 0), 2u);
    EXPECT_TRUE(UColumnHeader::HideColumn(hd.h, 1));
    // Hiding column 1 removes its 80 from the total of 410.
    EXPECT_EQ(UColumnHeader::GetTotalWidth(hd.h), 330u);
    EXPECT_EQ(UColumnHeader::GetShownCount(hd.h), 4u);
    EXPECT_EQ(UColumnHeader::GetColumnPosition(hd.h, 1), kNo);
    EXPECT_FALSE(UColumnHeader::GetColumnRect(hd.h, 1, &r));
}

// Moves against hidden and fixed columns. Places count the shown columns; leftward moves stop right
// of the last fixed column before the moved one.
struct MoveCase {
    // Written straight into the header before the move, in the notation of `Order`.
    const char* start;
    std::vector<u32> flags;
    u32 column;
    i32 how;        // >= 0: SetColumnPosition place; -1000-n: MoveColumnBy n; menu commands 101..104
    bool changed;
    const char* order;
};
// Runs every way of moving a column against the same rules. In "01234" with column 1 fixed,
// sending column 4 to place 0 gives "01423", because it stops just right of column 1. Unused
// places stay at the end, since a real column placed among them could be lost when a hidden one is
// shown again.
TEST(ColumnHeader, MovesKeepHiddenMarkersTrailingAndNeverPassAFixedColumn) {
    const MoveCase cases[] = {
        {"01234", {}, 0, 4, true, "12340"},
        {"012--", {}, 0, 4, true, "120--"},            // held at the shown count − 1, not among the 255s
        {"012--", {}, 1, 200, true, "021--"},
        {"012--", {}, 2, 2, false, "012--"},
        {"0123-", {}, 3, -1000 + 9, false, "0123-"},  // MoveColumnBy: already last shown
        {"0123-", {}, 0, -1000 + 9, true, "1230-"},
        {"0123-", {}, 0, 104, true, "1230-"},          // menu far right with a hidden column
        {"01234", {0, 0x400}, 4, 0, true, "01423"},    // stops right of fixed column 1
        {"01234", {0, 0x400}, 4, 101, true, "01423"},
        {"01234", {0x400, 0, 0, 0x400}, 2, 101, true, "02134"},
        {"01234", {0, 0, 0x400}, 3, -1000 - 3, false, "01234"},   // right of fixed 2 already
        {"01234", {0, 0, 0x400}, 1, 104, true, "02341"},         // a fixed column to the right is passed
        {"01234", {0, 0x400}, 2, 102, false, "01234"},
        {"3012-", {0x400}, 3, 101, false, "3012-"},   // the fixed column is further right: none before 3
        {"02---", {}, 1, 0, false, "02---"},           // hidden: nothing
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " col " << c.column << " how " << c.how);
        Header hd(5, c.flags);
        hd.SetOrder(c.start);
        bool changed;
        // Values 101 to 104 are taken as menu commands first, so this table cannot use them as
        // places; 200 still works as a place far past the end.
        if (c.how >= 101 && c.how <= 104) {
            // Sets the state that an open menu would leave, so the command can be tested without
            // showing one.
            hd.h->menuColumn = u8(c.column);
            SViewMessage m = {};
            m.code = kMenuChosen;
            m.command = u32(c.how);
            const std::string before = hd.Order();
            UColumnHeader::MoveColumn(hd.h, &m);
            changed = hd.Order() != before;
            // The remembered column is cleared after every choice, including those that move
            // nothing.
            EXPECT_EQ(hd.h->menuColumn, kNoColumn);
        } else if (c.how <= -900) {
            const std::string before = hd.Order();
            // Adding 1000 recovers the signed distance: -1000 + 9 gives 9 places right, and -1000
            // - 3 gives 3 places left.
            UColumnHeader::MoveColumnBy(hd.h, c.column, c.how + 1000);
            changed = hd.Order() != before;
        } else {
            changed = UColumnHeader::SetColumnPosition(hd.h, c.column, u32(c.how));
        }
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(hd.Order(), c.order);
        // Show every hidden column back: no real column may drop off the order.
        for (u32 col = 0; col < 5; ++col) UColumnHeader::ShowColumn(hd.h, col, 200);
        // Sorting leaves only the question of membership: a lost or doubled column would give
        // something other than "01234".
        std::string all = hd.Order();
        std::sort(all.begin(), all.end());
        EXPECT_EQ(all, "01234");
    }
}

// Hiding and showing report through the redraw callback alone; no message is sent, even when the
// sort column disappears. Calls that find the column already in the wanted state return false.
TEST(ColumnHeader, HideAndShowOnlyInvalidate) {
    Header hd(5, {0, 0, 0, 0x100});
    hd.seen.both.clear();
    EXPECT_TRUE(UColumnHeader::HideColumn(hd.h, 3));
    EXPECT_FALSE(UColumnHeader::HideColumn(hd.h, 3));
    EXPECT_EQ(hd.Order(), "0124-");
    EXPECT_EQ(UColumnHeader::GetSortColumn(hd.h), kNo);   // hiding the sort column leaves none
    ASSERT_EQ(hd.seen.both.size(), 1u);
    // Column 3 started at 100 + 80 + 60 = 240, and nothing left of it has to be redrawn.
    EXPECT_EQ(hd.seen.both[0].first.left, 240);
    EXPECT_TRUE(hd.seen.messages.empty());
    EXPECT_TRUE(UColumnHeader::HideColumn(hd.h, 1));
    EXPECT_EQ(hd.Order(), "024--");
    // Place 200 means the column's own number, held at the shown count.
    EXPECT_TRUE(UColumnHeader::ShowColumn(hd.h, 3, 200));
    // Three columns are shown, so column 3's own number, 3, is a valid place just after them.
    EXPECT_EQ(hd.Order(), "0243-");
    // The column is already shown, so the requested place 0 is ignored and the order stays as it
    // was.
    EXPECT_FALSE(UColumnHeader::ShowColumn(hd.h, 3, 0));
    EXPECT_TRUE(UColumnHeader::ShowColumn(hd.h, 1, 1));
    EXPECT_EQ(hd.Order(), "01243");
    EXPECT_TRUE(hd.seen.messages.empty());
    Header few;
    for (u32 c : {1u, 2u, 3u, 4u}) UColumnHeader::HideColumn(few.h, c);
    EXPECT_TRUE(UColumnHeader::ShowColumn(few.h, 3, 200));
    EXPECT_EQ(few.Order(), "03---");   // fewer than 3 shown: after the last shown column
}

// Setting the current sort column again returns false and redraws nothing, which is why three
// calls leave two entries.
TEST(ColumnHeader, SortColumnRedrawsTheOldAndTheNewCells) {
    Header hd;
    hd.seen.both.clear();
    EXPECT_TRUE(UColumnHeader::SetSortColumn(hd.h, 1));
    EXPECT_FALSE(UColumnHeader::SetSortColumn(hd.h, 1));
    EXPECT_TRUE(UColumnHeader::SetSortColumn(hd.h, 3));
    ASSERT_EQ(hd.seen.both.size(), 2u);
    // One rectangle encloses both cells and whatever lies between them: from column 1's left, 100,
    // to column 3's right, 100 + 80 + 60 + 120 = 360.
    EXPECT_EQ(hd.seen.both[1].first.left, 100);
    EXPECT_EQ(hd.seen.both[1].first.right, 360);
    // A number past the last column clears the sort instead of raising an error.
    EXPECT_TRUE(UColumnHeader::SetSortColumn(hd.h, 77));
    EXPECT_EQ(UColumnHeader::GetSortColumn(hd.h), kNo);
}

// Layout records: what SaveLayout writes always restores; the table's cases are refused or partly taken.
struct RecordCase {
    const char* name;
    std::vector<u8> bytes;
    // True can also mean partly taken: a well-formed record with an unusable order still delivers
    // its widths and its sort column.
    bool ok;
    const char* order;        // after restoring into a header "012" sorted by column 1
    u32 sort;
    // Column 0's width after the call. 150 shows that the widths were taken, 100 that they were
    // left alone.
    u16 w0;
};
TEST(ColumnHeader, LayoutRecordsTable) {
    // Lays out a record by hand, so that the cases do not depend on `SaveLayout`: two fixed bytes,
    // the count, the sort column, two zeros, the widths and then the order.
    auto rec = [](u8 count, u8 sort, std::vector<u16> widths, std::vector<u8> order) {
        std::vector<u8> b = {0xC7, 0x01, count, sort, 0, 0};
        for (u16 w : widths) {
            // Widths are stored high byte first: 9000 is written as 0x23, 0x28.
            b.push_back(u8(w >> 8));
            b.push_back(u8(w));
        }
        b.insert(b.end(), order.begin(), order.end());
        return b;
    };
    // Three outcomes are covered. A wrong size, leading byte or count refuses the whole record. A
    // repeated column, one past the count or a 255 before a shown column rejects only the order.
    // Widths are held to 30..300, so 5 becomes 30, and a sort byte of 255 keeps the present sort
    // column unless the new order hides it.
    const RecordCase cases[] = {
        {"plain", rec(3, 2, {150, 80, 60}, {2, 0, 1}), true, "201", 2, 150},
        {"short", std::vector<u8>{0xC7, 0x01, 3, 0, 0}, false, "012", 1, 100},
        {"truncated", [&] { auto b = rec(3, 2, {150, 80, 60}, {2, 0, 1}); b.pop_back(); return b; }(), false, "012", 1, 100},
        {"bad magic", [&] { auto b = rec(3, 2, {150, 80, 60}, {2, 0, 1}); b[0] = 0xC6; return b; }(), false, "012", 1, 100},
        {"bad version", [&] { auto b = rec(3, 2, {150, 80, 60}, {2, 0, 1}); b[1] = 2; return b; }(), false, "012", 1, 100},
        {"count mismatch", rec(2, 0, {150, 80}, {1, 0}), false, "012", 1, 100},
        {"repeated order", rec(3, 2, {150, 80, 60}, {2, 2, 1}), true, "012", 2, 150},
        {"order past count", rec(3, 0, {150, 80, 60}, {2, 7, 1}), true, "012", 0, 150},
        {"widths past limits", rec(3, 255, {5, 9000, 60}, {0, 1, 2}), true, "012", 1, 30},
        {"sort 255 keeps", rec(3, 255, {100, 80, 60}, {1, 0, 2}), true, "102", 1, 100},
        {"255 before a shown", rec(3, 0, {100, 80, 60}, {0, 255, 1}), true, "012", 0, 100},
        {"trailing 255", rec(3, 0, {100, 80, 60}, {2, 0, 255}), true, "20-", 0, 100},
        {"hidden sort", rec(3, 1, {100, 80, 60}, {2, 0, 255}), true, "20-", kNo, 100},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        Header hd(3, {0, 0x100});
        hd.seen.both.clear();
        EXPECT_EQ(UColumnHeader::RestoreLayout(hd.h, c.bytes.data(), u32(c.bytes.size())), c.ok);
        EXPECT_EQ(hd.Order(), c.order);
        EXPECT_EQ(UColumnHeader::GetSortColumn(hd.h), c.sort);
        EXPECT_EQ(UColumnHeader::GetColumnWidth(hd.h, 0), c.w0);
        // A refused record must leave no trace, not even a redraw.
        if (!c.ok) {
            EXPECT_TRUE(hd.seen.both.empty());
        }
        // Whatever now holds saves to a record that restores to the same state.
        u8 out[15];
        ASSERT_EQ(UColumnHeader::SaveLayout(hd.h, out, 15), 15u);
        // Starts without a sort column on purpose: a saved 255 keeps the target's own, so a header
        // that already had one would not match.
        Header again(3);
        EXPECT_TRUE(UColumnHeader::RestoreLayout(again.h, out, 15));
        EXPECT_EQ(again.Order(), hd.Order());
        EXPECT_EQ(UColumnHeader::GetSortColumn(again.h), UColumnHeader::GetSortColumn(hd.h));
    }
    Header hd(3);
    // One byte less than the 15 needed; the call reports 0 instead of writing a partial record.
    u8 small[14];
    EXPECT_EQ(UColumnHeader::SaveLayout(hd.h, small, 14), 0u);
    u8 out[15];
    ASSERT_EQ(UColumnHeader::SaveLayout(hd.h, out, 15), 15u);
    // Fixes the exact layout, because saved records must stay readable. Bytes 6 to 11 hold the
    // widths 100, 80 and 60, and the last three hold the order.
    const u8 expect[15] = {0xC7, 1, 3, 255, 0, 0, 0, 100, 0, 80, 0, 60, 0, 1, 2};
    EXPECT_EQ(std::memcmp(out, expect, 15), 0);
}

TEST(ColumnHeader, RestoreInvalidatesOnlyOnAChange) {
    Header hd(3);
    u8 out[15];
    UColumnHeader::SaveLayout(hd.h, out, 15);
    hd.seen.both.clear();
    EXPECT_TRUE(UColumnHeader::RestoreLayout(hd.h, out, 15));
    EXPECT_TRUE(hd.seen.both.empty());
    // Byte 7 is the low byte of the first width, so column 0 goes from 100 to 120.
    out[7] = 120;
    EXPECT_TRUE(UColumnHeader::RestoreLayout(hd.h, out, 15));
    ASSERT_EQ(hd.seen.both.size(), 1u);
    EXPECT_EQ(hd.seen.both[0].second.bottom, kColumnListAll);
}

TEST(ColumnHeader, PressTwoPixelsRightOfAnEdgeResizesTheLeftColumnDownToItsMinimum) {
    Header hd(3);   // edges at 100, 180, 240
    // x 102 lies inside column 1 but within the zone of the edge at 100, so column 0 is the one
    // resized.
    const SInputEvent down = Ev(102, 10);
    UColumnHeader::TrackMouse(hd.h, kEventMouseDown, &down);
    EXPECT_EQ(hd.h->resizeColumn, 0);
    // The edge goes to the pointer itself, without keeping the 2 pixels between press and edge: at
    // x 90 the width is 90. From x 20 down to -50 it stays at the minimum, 30.
    for (i32 x : {90, 60, 40, 20, 0, -50}) {
        const SInputEvent mv = Ev(x, 10);
        UColumnHeader::TrackMouse(hd.h, kEventMouseMove, &mv);
        EXPECT_EQ(UColumnHeader::GetColumnWidth(hd.h, 0), u16(x < 30 ? 30 : x));
    }
    const SInputEvent up = Ev(0, 10);
    UColumnHeader::TrackMouse(hd.h, kEventMouseUp, &up);
    EXPECT_EQ(hd.h->resizeColumn, kNoColumn);
    // After the release, pointer moves must no longer change any width.
    const SInputEvent mv = Ev(80, 10);
    UColumnHeader::TrackMouse(hd.h, kEventMouseMove, &mv);
    EXPECT_EQ(UColumnHeader::GetColumnWidth(hd.h, 0), 30);
    EXPECT_TRUE(hd.seen.messages.empty());   // resizing notifies nothing
}

TEST(ColumnHeader, TitleClickNotifiesOnlyWhenTheSortColumnChanged) {
    // Flag 0x200 makes column 1 unsortable.
    Header hd(3, {0, 0x200});
    // All three points lie well clear of the edge zones, so each press counts as a title click and
    // not as the start of a resize.
    const SInputEvent onZero = Ev(50, 10, kModShift), onOne = Ev(140, 10), onTwo = Ev(200, 10);
    UColumnHeader::TrackMouse(hd.h, kEventMouseDown, &onZero);
    ASSERT_EQ(hd.seen.messages.size(), 1u);
    EXPECT_EQ(hd.seen.messages[0].code, 1u);
    EXPECT_EQ(hd.seen.messages[0].modifiers, kModShift);
    EXPECT_EQ(hd.seen.messages[0].sender, reinterpret_cast<uptr>(hd.h));
    EXPECT_EQ(hd.seen.messages[0].context, reinterpret_cast<uptr>(&hd.seen));
    UColumnHeader::TrackMouse(hd.h, kEventMouseDown, &onZero);   // already the sort column
    UColumnHeader::TrackMouse(hd.h, kEventMouseDown, &onOne);    // unsortable
    // The count still stands at 1 after both presses that change nothing.
    EXPECT_EQ(hd.seen.messages.size(), 1u);
    EXPECT_EQ(UColumnHeader::GetSortColumn(hd.h), 0u);
    // An owner that disposes the header in its Notify: nothing touches the header after.
    hd.seen.disposeOnNotify = &hd.h;
    // The header is gone when the callback returns, so `TrackMouse` must have finished with it
    // before notifying. The message list is in the fixture and survives.
    UColumnHeader::TrackMouse(hd.h, kEventMouseDown, &onTwo);
    EXPECT_EQ(hd.h, nullptr);
    EXPECT_EQ(hd.seen.messages.size(), 2u);
}

// Menu enable states: items 101/102 and 103/104 by the column's place and fixed neighbours.
struct MenuCase {
    const char* order;
    std::vector<u32> flags;
    u32 column;
    // `left` covers items 101 and 102 together and `right` covers 103 and 104, since each pair is
    // enabled or disabled as one.
    bool left, right;
};
// A fixed column cannot move at all. A fixed neighbour on the left blocks leftward moves, but one
// on the right blocks nothing. The last shown column has no way right, even with unused places
// after it, as column 2 in "012--".
TEST(ColumnHeader, ColumnMenuEnableStatesTable) {
    const MenuCase cases[] = {
        {"01234", {}, 0, false, true},          {"01234", {}, 4, true, false},
        {"01234", {}, 2, true, true},           {"01234", {0, 0, 0x400}, 2, false, false},
        {"01234", {0, 0x400}, 2, false, true},  {"01234", {0, 0, 0x400}, 1, true, true},
        {"012--", {}, 2, true, false},          {"0----", {}, 0, false, false},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.order << " col " << c.column);
        Header hd(5, c.flags);
        hd.SetOrder(c.order);
        hd.seen.dx = 300;
        hd.seen.dy = 200;
        // The menu opens in screen coordinates, so the origin callback has to be set before it is
        // shown.
        UColumnHeader::SetGetOriginCallback(hd.h, &OnOrigin, &hd.seen);
        const SInputEvent e = Ev(5, 10, kModControl);
        UColumnHeader::ShowColumnMenu(hd.h, c.column, &e);
        SMenu* menu = hd.h->columnMenu;
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(hd.h->menuColumn, c.column);
        ASSERT_EQ(UMenu::GetItemCount(menu), 4u);
        const u32 commands[] = {101, 102, 103, 104};
        const char* texts[] = {"Move Column To Far Left", "Move Column Left", "Move Column Right",
                               "Move Column To Far Right"};
        for (u32 i = 0; i < 4; ++i) {
            EXPECT_EQ(UMenu::GetItemCommand(menu, i), commands[i]);
            u8 text[64];
            const u32 n = UMenu::GetItemText(menu, i, text, sizeof text);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(text), n), texts[i]);
            EXPECT_EQ(UMenu::IsItemEnabled(menu, i), i < 2 ? c.left : c.right);
        }
        EXPECT_EQ(menu->popPoint.x, 305);   // placed on the screen
        EXPECT_EQ(menu->popPoint.y, 210);
    }
}

TEST(ColumnHeader, ContextPressOpensTheMenuAndItsChoiceMovesTheColumn) {
    Header hd(5);
    UColumnHeader::SetGetOriginCallback(hd.h, &OnOrigin, &hd.seen);
    // x 120 falls in column 1, past the zone around the edge at 100.
    const SInputEvent right = Ev(120, 10, kModRightButton, 2);
    UColumnHeader::TrackMouse(hd.h, kEventMouseDown, &right);
    ASSERT_NE(hd.h->columnMenu, nullptr);
    EXPECT_EQ(hd.h->menuColumn, 1);
    EXPECT_EQ(UColumnHeader::GetSortColumn(hd.h), kNo);   // a menu press does not sort
    UMenu::ChooseItem(hd.h->columnMenu, 3, 0);            // "Move Column To Far Right"
    // Choosing an item runs the move and disposes the menu in the same call.
    EXPECT_EQ(hd.h->columnMenu, nullptr);
    EXPECT_EQ(hd.Order(), "02341");
    // Dismissed: nothing moves; a hidden menu column disposes the menu.
    const SInputEvent ctl = Ev(50, 10, kModControl);
    UColumnHeader::TrackMouse(hd.h, kEventMouseDown, &ctl);
    ASSERT_NE(hd.h->columnMenu, nullptr);
    SViewMessage dismissed = {};
    dismissed.code = kMenuCancelled;
    // Carries a valid move command, so the unchanged order proves that the message code decides
    // and not the command.
    dismissed.command = 104;
    UColumnHeader::MoveColumn(hd.h, &dismissed);
    EXPECT_EQ(hd.Order(), "02341");
    UColumnHeader::TrackMouse(hd.h, kEventMouseDown, &ctl);
    ASSERT_NE(hd.h->columnMenu, nullptr);
    EXPECT_TRUE(UColumnHeader::HideColumn(hd.h, 0));
    EXPECT_EQ(hd.h->columnMenu, nullptr);
    EXPECT_EQ(hd.h->menuColumn, kNoColumn);
    // Without GetOrigin nothing opens.
    UColumnHeader::SetGetOriginCallback(hd.h, nullptr, nullptr);
    // Column 0 is hidden by now, so x 50 falls on column 2, which is 60 wide. The press does hit a
    // title, and the missing callback is what keeps the menu closed.
    UColumnHeader::TrackMouse(hd.h, kEventMouseDown, &ctl);
    EXPECT_EQ(hd.h->columnMenu, nullptr);
}

// A note is drawn over the list, so only list rectangles are reported, measured from the header's
// left edge and not from the bounds' 20. Both the old and the new place need a redraw when the
// note changes column.
TEST(ColumnHeader, NoteRectanglesAreInvalidatedInTheListArea) {
    const SRect bounds = {20, 0, 500, 20};
    Header hd(3, {}, &bounds);
    hd.seen.both.clear();
    const SPString text = P("Loading...");
    UColumnHeader::SetColumnNote(hd.h, 1, &text);
    ASSERT_EQ(hd.seen.both.size(), 1u);
    EXPECT_EQ(hd.seen.both[0].first.right, 0);   // the header area is not named
    const SRect r = hd.seen.both[0].second;
    // Column 1 starts at 100 and the text 6 further in. The rectangle is 16 high and exactly as
    // wide as the measured text.
    EXPECT_EQ(r.left, 106);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.bottom, 26);
    EXPECT_EQ(u32(r.right - r.left), UFontDesc::MeasureText(0, text.text, text.len));
    UColumnHeader::SetColumnNote(hd.h, 1, &text);   // the same text: nothing
    EXPECT_EQ(hd.seen.both.size(), 1u);
    SPString longText = {};
    longText.len = 100;
    std::memset(longText.text, 'a', 100);
    UColumnHeader::SetColumnNote(hd.h, 0, &longText);
    // Longer text is cut to 63 bytes rather than refused.
    EXPECT_EQ(hd.h->note.len, 63);
    EXPECT_EQ(hd.seen.both.back().second.left, 6);   // encloses the old and the new note
    EXPECT_GE(hd.seen.both.back().second.right, r.right);
    // A null text removes the note, and the place where it stood is redrawn once more.
    UColumnHeader::SetColumnNote(hd.h, 0, nullptr);
    EXPECT_EQ(hd.h->noteColumn, kNoColumn);
    EXPECT_EQ(hd.h->note.len, 0);
    EXPECT_EQ(hd.seen.both.size(), 3u);
}

// `LayoutColumns` has two results: it paints the list's background with the sort column in a
// second colour, and it fills a table that holds the left and right edge of column c at 2c and 2c
// + 1.
TEST(ColumnHeader, LayoutFillsTheStripeAndTheXTable) {
    const SRect bounds = {0, 0, 400, 20};
    Header hd(3, {0, 0x100}, &bounds);   // columns [0,100) [100,180) [180,240)
    SImagePort* port = UImage::New(400, 100);
    const SRect list = {0, 0, 400, 100};
    // Starts at 150, in the middle of column 1. Column 0 ends at 100 and is left out of the table,
    // while column 1 is entered with its full edges and not with the visible part.
    const SRect update = {150, 0, 400, 100};
    const i32* x = UColumnHeader::LayoutColumns(hd.h, port, &list, &update);
    EXPECT_EQ(x, UColumnHeader::GetColumnXTable(hd.h));
    EXPECT_EQ(x[0], 0);   // column 0 is outside the drawn range
    EXPECT_EQ(x[1], 0);
    EXPECT_EQ(x[2], 100);
    EXPECT_EQ(x[3], 180);
    EXPECT_EQ(x[4], 180);
    EXPECT_EQ(x[5], 240);
    // Samples the plain colour right of the last column and the sort colour inside column 1. The
    // checks that follow include x 100, left of the update's 150, which must still show the sort
    // colour.
    const u32 c15 = UImage::GetPixel(port, 300, 50), c19 = UImage::GetPixel(port, 160, 50);
    EXPECT_NE(c15, c19);
    EXPECT_EQ(UImage::GetPixel(port, 50, 50), c15);
    EXPECT_EQ(UImage::GetPixel(port, 99, 50), c15);
    EXPECT_EQ(UImage::GetPixel(port, 100, 50), c19);
    EXPECT_EQ(UImage::GetPixel(port, 179, 50), c19);
    EXPECT_EQ(UImage::GetPixel(port, 180, 50), c15);
    // The note is drawn in the list under its column, 10 pixels down, and moves with the column.
    const SPString note = P("WWWW");
    UColumnHeader::SetColumnNote(hd.h, 2, &note);
    UColumnHeader::LayoutColumns(hd.h, port, &list, &list);
    // Compares each pixel with the one at row 60 in the same pixel column, below the note, so the
    // stripe's colour cancels out and only text counts as ink.
    auto inked = [&](i32 left, i32 right) {
        for (i32 yy = 10; yy < 26; ++yy)
            for (i32 xx = left; xx < right; ++xx)
                if (UImage::GetPixel(port, xx, yy) != UImage::GetPixel(port, xx, 60)) return true;
        return false;
    };
    EXPECT_TRUE(inked(186, 200));
    EXPECT_FALSE(inked(0, 184));
    // The note belongs to the column, not to an x position: with column 2 in first place its text
    // starts at 6 instead of 186.
    UColumnHeader::SetColumnPosition(hd.h, 2, 0);
    UColumnHeader::LayoutColumns(hd.h, port, &list, &list);
    EXPECT_TRUE(inked(6, 20));
    UImage::Dispose(&port);
    // Index 3 is column 1's right edge. Without a port and a list area it reads 0, although the
    // update rectangle covers that column.
    EXPECT_EQ(UColumnHeader::LayoutColumns(hd.h, nullptr, nullptr, &list)[3], 0);
}

// Draws the same header before and after a sort change and counts differing pixels, which avoids
// any dependence on exact theme colours.
TEST(ColumnHeader, DrawMarksTheSortCellAndFillsTheRemainder) {
    const SRect bounds = {0, 0, 300, 20};
    Header hd(3, {}, &bounds);
    SImagePort* a = UImage::New(300, 20);
    SImagePort* b = UImage::New(300, 20);
    UColumnHeader::Draw(hd.h, a, &bounds);
    UColumnHeader::SetSortColumn(hd.h, 1);
    UColumnHeader::Draw(hd.h, b, &bounds);
    // Column 1 covers 100 to 179. One pixel on each side may also differ, hence the range 99 to
    // 180; anything outside it counts as an error.
    int diffSort = 0, diffOther = 0;
    for (i32 y = 0; y < 20; ++y)
        for (i32 x = 0; x < 300; ++x)
            if (UImage::GetPixel(a, x, y) != UImage::GetPixel(b, x, y)) (x >= 99 && x <= 180 ? diffSort : diffOther)++;
    EXPECT_GT(diffSort, 0);
    EXPECT_EQ(diffOther, 0);
    // The remainder right of the last column is painted as an empty cell.
    SImagePort* c = UImage::New(300, 20);
    // Fills the image with a known colour first, so that a pixel left unpainted at x 280, past the
    // last column's end at 240, would be noticed.
    UImage::FillAll(c, UColor::Make(1, 2, 3));
    const u32 blank = UImage::GetPixel(c, 280, 10);
    UColumnHeader::Draw(hd.h, c, &bounds);
    EXPECT_NE(UImage::GetPixel(c, 280, 10), blank);
    UColumnHeader::Draw(hd.h, nullptr, &bounds);   // nothing without a port
    UImage::Dispose(&a);
    UImage::Dispose(&b);
    UImage::Dispose(&c);
}

}  // namespace
