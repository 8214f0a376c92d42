/*
 * Checks how history records from the server become rows, and how those rows are ordered and
 * trimmed in the list. HistoryRecord packs a record from a HistorySpec; the parsing tests hand its
 * bytes straight to NewHistoryRow, while the list tests go through the History fixture. Records
 * reach the list either in bulk, as a join reply, or one at a time, as streamed events, and the
 * two paths follow different rules for order and for the row limit. The sort column lives in the
 * header, which both adding and sorting are given along with the list.
 */
#include "client/admin/ServerHistoryRecords.h"

#include <gtest/gtest.h>

#include "ErrorCode.h"
#include "client/admin/AdminRecords.h"
#include "ui/models/UColumnHeader.h"

namespace {

// The texts count from 0 here: index 1 is the user name, 2 the login and 3 the object name. The
// case named "text 4" below therefore sets texts[3].
struct HistorySpec {
    STime date = 1000;
    u32 type = 188;
    u32 error = 0;
    std::string texts[6];
    std::vector<u8> list;
};

// The fixed part is 76 bytes: the list's size at offset 66, the six text lengths at 70 to 75. The
// texts follow back to back, then the list, then padding to a multiple of four, so a list of
// records stays aligned.
std::vector<u8> HistoryRecord(const HistorySpec& h) {
    Bytes r;
    r.U64(h.date).U32(h.type).U32(0xEEEEEEEE).U32(h.error).Zeros(46).U16(u32(h.list.size())).U16(0);
    for (const std::string& t : h.texts) r.U8(u32(t.size()));
    for (const std::string& t : h.texts) r.Text(t);
    return r.Append(h.list).Pad4();
}

std::vector<u8> Record(STime date, const std::string& user, u32 type = 188) {
    HistorySpec h;
    h.date = date;
    h.type = type;
    h.texts[1] = user;
    return HistoryRecord(h);
}

// The fixture gets FreeHistoryListItem for its items, so tests do not free the rows they reach
// through At; rows made directly by NewHistoryRow need FreeHistoryRow.
struct History : ListFixture {
    History() : ListFixture(GetHistoryColumns(), kHistoryColumnCount, kHistoryRowHeight, FreeHistoryListItem) {}
    const SHistoryRow* At(u32 row) const { return Item<SHistoryRow>(row); }
    void Add(const std::vector<u8>& r) { AddHistoryEvent(list, header, r.data(), u32(r.size())); }
    // SortHistoryList takes no column of its own, so the header must be set first.
    void SortBy(u32 column) {
        UColumnHeader::SetSortColumn(header, column);
        SortHistoryList(list, header);
    }
    // The tests give each row of a list its own date, so the dates alone identify the rows and
    // their order.
    std::vector<STime> Dates() const {
        std::vector<STime> out;
        for (u32 r = 0; r < Rows(); ++r) out.push_back(At(r)->date);
        return out;
    }
};

}  // namespace

TEST(ServerHistory, ReadsARecordIntoARow) {
    HistorySpec h;
    h.date = 3300000000000ULL;
    h.error = 0x10002;
    h.texts[0] = "one";
    h.texts[1] = "Bob";
    h.texts[2] = "bob";
    h.texts[3] = "file.txt";
    h.texts[4] = "five";
    h.texts[5] = "six";
    const std::vector<u8> b = HistoryRecord(h);
    u32 size = 0;
    SHistoryRow* row = NewHistoryRow(b.data(), u32(b.size()), &size);
    ASSERT_TRUE(row);
    EXPECT_EQ(size, b.size());
    // The size covers the padding too, which lets a caller step to the next record by adding it.
    EXPECT_EQ(size % 4, 0u);
    EXPECT_EQ(row->date, h.date);
    EXPECT_EQ(row->eventType, 188u);
    EXPECT_EQ(Str(row->eventName), "Finished File Download");
    EXPECT_EQ(Str(row->userName), "Bob");
    EXPECT_EQ(Str(row->userLogin), "bob");
    EXPECT_EQ(Str(row->objectName), "file.txt");
    u8 date[128];
    // Compared with the formatter's own output rather than a literal, as this test sets no time
    // zone.
    EXPECT_EQ(Str(row->dateText), Str(date, UTime::FormatTime(h.date, date, sizeof date, kHistoryDateFlags)));
    SError e;
    e.code = 0x10002;
    u8 id[64];
    EXPECT_EQ(Str(row->errorText), Str(id, UError::FormatId(&e, id, sizeof id)));
    // Guards the line above: it would also pass if both sides gave the text for no error.
    EXPECT_NE(Str(row->errorText), "0");
    FreeHistoryRow(&row);

    // No error reads "0"; a record past the bytes gives no row.
    h.error = 0;
    const std::vector<u8> c = HistoryRecord(h);
    row = NewHistoryRow(c.data(), u32(c.size()), &size);
    EXPECT_EQ(Str(row->errorText), "0");
    FreeHistoryRow(&row);
    // The texts fill the record to exactly 100 bytes, so one byte less cuts the last text. The
    // size is then reset to 0, not left at its earlier value.
    EXPECT_EQ(NewHistoryRow(c.data(), u32(c.size()) - 1, &size), nullptr);
    EXPECT_EQ(size, 0u);
    // One byte short of the fixed part, so the last text length is missing.
    EXPECT_EQ(NewHistoryRow(c.data(), 75, &size), nullptr);
}

TEST(ServerHistory, EventsAreNamedByTheTransactionTable) {
    struct Case {
        u32 type;
        const char* name;
    } cases[] = {{184, "Login"}, {191, "Login Failed"}, {170, "Get Server Settings"}, {9999, "Unknown!"}, {0, "None"}};
    // A type that is not in the table still gives a row, named "Unknown!", and 0 has a name of its
    // own.
    for (const Case& c : cases) {
        HistorySpec h;
        h.type = c.type;
        const std::vector<u8> b = HistoryRecord(h);
        u32 size = 0;
        SHistoryRow* row = NewHistoryRow(b.data(), u32(b.size()), &size);
        EXPECT_EQ(Str(row->eventName), c.name);
        FreeHistoryRow(&row);
    }
}

TEST(ServerHistory, ObjectNameFallsBackToThePathThenToTextOneForALogin) {
    struct Case {
        const char* what;
        u32 type;
        std::string text1, text4;
        std::vector<u8> list;
        const char* object;
    } cases[] = {
        {"text 4", 188, "t1", "obj", FlatList({"dir", "f"}), "obj"},
        {"the path's last item", 188, "t1", "", FlatList({"dir", "sub", "file"}), "file"},
        {"a broken path", 188, "t1", "", {0, 2, 0, 0, 3, 'a'}, ""},
        {"a login with a path", 184, "t1", "", FlatList({"x"}), "x"},
        {"a login without a path", 184, "t1", "", {}, "t1"},
        {"another event without a path", 185, "t1", "", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HistorySpec h;
        h.type = c.type;
        h.texts[0] = c.text1;
        h.texts[3] = c.text4;
        h.list = c.list;
        const std::vector<u8> b = HistoryRecord(h);
        u32 size = 0;
        SHistoryRow* row = NewHistoryRow(b.data(), u32(b.size()), &size);
        // Even the broken path must give a row: it costs the record its object name, not its place
        // in the history.
        ASSERT_TRUE(row);
        EXPECT_EQ(Str(row->objectName), c.object);
        FreeHistoryRow(&row);
    }
}

TEST(ServerHistory, AFreshHeaderSortsByDateAndSavesThatInItsLayout) {
    History h;
    EXPECT_EQ(UColumnHeader::GetSortColumn(h.header), kHistoryDate);
    u8 layout[kHistoryLayoutSize];
    const u32 n = UColumnHeader::SaveLayout(h.header, layout, sizeof layout);
    // Six bytes of layout header, then three for each column; byte 3 holds the sort column.
    EXPECT_EQ(n, 6u + 3u * kHistoryColumnCount);
    EXPECT_EQ(layout[3], kHistoryDate);
    // Hiding the sort column leaves none, and says nothing.
    u32 notices = 0;
    UColumnHeader::SetNotifyCallback(
        h.header, [](void* c, SViewMessage*) { ++*static_cast<u32*>(c); }, &notices);
    UColumnHeader::HideColumn(h.header, kHistoryDate);
    // All bits set stands for no sort column.
    EXPECT_EQ(UColumnHeader::GetSortColumn(h.header), 0xFFFFFFFFu);
    EXPECT_EQ(notices, 0u);
}

TEST(ServerHistory, JoinAddsEveryRecordUntilOneDoesNotParse) {
    History h;
    Bytes reply;
    // Eight bytes come before the first record; AddHistoryRecords skips them.
    reply.Zeros(8);
    for (u32 i = 0; i < 3000; ++i) reply.Append(Record(1000 + i, "u"));
    // The last record is 76 + 3 bytes, padded to 80. Cutting 4 leaves its fixed part whole but
    // takes away the name its length byte promises, so reading stops there and the 3000 before it
    // stay.
    reply.Append(Record(9999, "cut")).resize(reply.size() - 4);
    EXPECT_EQ(AddHistoryRecords(h.list, h.header, reply.data(), reply.size()), 3000u);
    // The join's records are all kept, newest first.
    EXPECT_EQ(h.Rows(), 3000u);
    EXPECT_EQ(h.At(0)->date, 3999u);
    EXPECT_EQ(h.At(2999)->date, 1000u);
    // A reply too short for its eight leading bytes raises an error, while one with just those
    // bytes is an empty history.
    EXPECT_EQ(ErrorCodeOf([&] { AddHistoryRecords(h.list, h.header, reply.data(), 7); }), 0x1000au);
    EXPECT_EQ(AddHistoryRecords(h.list, h.header, reply.data(), 8), 0u);
}

TEST(ServerHistory, AddedRecordsGoFirstByDateOrToTheirSortedPlace) {
    History h;
    h.Add(Record(10, "carol"));
    h.Add(Record(5, "alice"));   // an older record still goes first when sorted by date
    // An event added under the date sort is not compared with the rows already there; otherwise 10
    // would come before 5.
    EXPECT_EQ(h.Dates(), (std::vector<STime>{5, 10}));
    h.SortBy(kHistoryUserName);
    EXPECT_EQ(h.Dates(), (std::vector<STime>{5, 10}));
    h.Add(Record(20, "bob"));
    h.Add(Record(30, "bob"));    // ties newest first
    h.Add(Record(1, "dave"));
    // By name this reads alice, bob (30), bob (20), carol, dave: each new row went to its place
    // without another SortBy.
    EXPECT_EQ(h.Dates(), (std::vector<STime>{5, 30, 20, 10, 1}));
    // An added record that does not parse is dropped.
    const std::vector<u8> r = Record(2, "x");
    // The record is 77 bytes padded to 80, so only a padding byte is missing here, and that is
    // enough to drop it.
    AddHistoryEvent(h.list, h.header, r.data(), u32(r.size()) - 1);
    EXPECT_EQ(h.Rows(), 5u);
}

TEST(ServerHistory, EveryColumnSortsWithTiesNewestFirst) {
    History h;
    struct Spec {
        STime date;
        u32 type, error;
        std::string name, login, object;
    } specs[] = {
        {1, 188, 5, "b", "y", "o2"},
        {2, 188, 0x10002, "a", "z", "o1"},
        {3, 190, 0, "b", "x", "o1"},
        {4, 190, 5, "a", "y", "o3"},
    };
    for (const Spec& s : specs) {
        HistorySpec r;
        r.date = s.date;
        r.type = s.type;
        r.error = s.error;
        r.texts[1] = s.name;
        r.texts[2] = s.login;
        r.texts[3] = s.object;
        h.Add(HistoryRecord(r));
    }
    struct Case {
        u32 column;
        std::vector<STime> order;
    } cases[] = {
        {kHistoryDate, {4, 3, 2, 1}},
        {kHistoryType, {2, 1, 4, 3}},    // "Finished File Download", then "Server Started"
        {kHistoryUserName, {4, 2, 3, 1}},
        {kHistoryUserLogin, {3, 4, 1, 2}},
        {kHistoryObjectName, {3, 2, 1, 4}},
        {kHistoryError, {3, 4, 1, 2}},
    };
    // The cases sort the same list in turn, so ties cannot rest on the order left behind. After
    // the object name sort, row 1 stands before row 4; both have error 5, and the error sort must
    // still put 4 first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        h.SortBy(c.column);
        EXPECT_EQ(h.Dates(), c.order);
    }
}

TEST(ServerHistory, TrimmingDropsTheOldestRowAtAnySortColumn) {
    for (u32 column : {kHistoryDate, kHistoryUserName}) {
        SCOPED_TRACE(column);
        History h;
        Bytes reply;
        reply.Zeros(8);
        // Dates 2..2049; by name, the oldest sits among the others, not at an end.
        for (u32 i = 0; i < kHistoryMaxRows; ++i)
            reply.Append(Record(2 + i, i == 0 ? "n10700x" : "n" + std::to_string(10000 + i)));
        AddHistoryRecords(h.list, h.header, reply.data(), reply.size());
        h.SortBy(column);
        ASSERT_EQ(h.Rows(), kHistoryMaxRows);
        if (column == kHistoryUserName) {
            // The names n10001 to n10700 fill rows 0 to 699, and "n10700x" sorts right after them.
            EXPECT_EQ(h.At(700)->date, 2u);
        }
        // This is row 2049 of at most 2048, so one must go. By name the new row sorts last, so
        // dropping whichever row is at the end would lose the new one instead of the oldest.
        h.Add(Record(5000, "zzz-new"));
        EXPECT_EQ(h.Rows(), kHistoryMaxRows);
        const std::vector<STime> dates = h.Dates();
        EXPECT_NE(std::find(dates.begin(), dates.end(), 5000u), dates.end());
        EXPECT_EQ(std::find(dates.begin(), dates.end(), 2u), dates.end());
        // Date 3 is the next oldest; its presence shows that trimming stopped after one row.
        EXPECT_NE(std::find(dates.begin(), dates.end(), 3u), dates.end());
    }
}
