// The journal engine: its block sizes, the stamped head under a fixed clock, cuts on characters, line
// breaks turned into blanks, the ring against a model of its own (lines kept, order, positions after
// drops, wraps), selection by mouse and by call, copy, drawing and disposal.
#include "ui/view/classes/UJournalView.h"

#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/UMemory.h"
#include "core/UText.h"
#include "core/UTime.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UTimer.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "support/UiTestSupport.h"
#include "ui/view/ViewTestSupport.h"

using namespace ZqwViewTest;

namespace {

// 2026-12-19 13:05:09 UTC.
STime FixedTime() {
    SDateTime d = {};
    d.year = 2026;
    d.month = 12;
    d.day = 19;
    d.hour = 13;
    d.minute = 5;
    d.second = 9;
    return UTime::DateToTime(&d);
}

// The clock hooks are plain function pointers, so the state they read has to be static. SetUp
// resets the zone, while micros keeps its value from test to test and is only moved forward.
struct FixedClock {
    static inline i32 zone = 0;
    static inline u64 micros = 7000000000ULL;
    static STime Wall() { return FixedTime(); }
    static i32 Zone() { return zone; }
    static u64 Micros() { return micros; }
    static u32 Fraction() { return 0; }
    static u64 Source() { return micros; }
};

// The wall clock stands at FixedTime and the monotonic clock moves only when a test moves it.
class JournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        UTimer::SetClockSource(&FixedClock::Source);
        // The table is static because its address is handed over and read after SetUp has
        // returned.
        static const SClockHooks kHooks = {&FixedClock::Wall, &FixedClock::Zone, &FixedClock::Micros,
                                           &FixedClock::Fraction};
        UTime::SetClockHooks(&kHooks);
        FixedClock::zone = 0;
        redraws.clear();
    }
    void TearDown() override {
        UJournalView::Dispose(&j);
        UTimer::SetClockSource(nullptr);
    }
    // Replaces any journal made earlier in the test, so a test may call it in a loop. The fixture
    // itself is the callback's context, through which Redraw finds its list.
    SJournalView* Make(u32 size = 0, const SRect& bounds = {0, 0, 1536, 1000}) {
        UJournalView::Dispose(&j);
        j = UJournalView::New(&bounds, size, &Redraw, this);
        return j;
    }
    static void Redraw(void* context, const SRect* r) { static_cast<JournalTest*>(context)->redraws.push_back(*r); }
    void Add(const std::string& text, const std::string& source = "Test") {
        UJournalView::AppendLine(j, reinterpret_cast<const u8*>(source.data()), u32(source.size()),
                                 reinterpret_cast<const u8*>(text.data()), u32(text.size()));
    }
    std::string Line(u32 i) {
        u32 n = 0;
        const u8* p = UJournalView::GetLineText(j, i, &n);
        return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
    }
    // Builds the expected head with the engine's own time flags, so tests can count from its
    // length without fixing it. With the source "Test" it has 28 bytes: 20 of time and 8 for the
    // blanks, brackets and name.
    static std::string Head(const std::string& source = "Test") {
        u8 t[64];
        const u32 n = UTime::FormatTime(FixedTime(), t, 32, kJournalTimeFlags);
        return std::string(reinterpret_cast<const char*>(t), n) + " [" + source + "] ";
    }
    SJournalRange Selection() {
        SJournalRange r;
        UJournalView::GetSelection(j, &r);
        return r;
    }
    SJournalView* j = nullptr;
    std::vector<SRect> redraws;
};

bool Eq(const SJournalRange& r, u32 l1, u32 o1, u32 l2, u32 o2) {
    return r.start.line == l1 && r.start.offset == o1 && r.end.line == l2 && r.end.offset == o2;
}

// The copy is an allocated block that the caller owns, and Owned frees it. No copy at all reads as
// "(none)", which keeps it apart from an empty one.
std::string Copied(SJournalView* j) {
    u32 n = 0;
    UMemory::Owned<u8> p(UJournalView::CopySelection(j, &n));
    return p ? std::string(reinterpret_cast<const char*>(p.get()), n) : std::string("(none)");
}

}  // namespace

TEST_F(JournalTest, BlockSizesFollowTheRequestedSize) {
    // The rounding shows at 3528: 110 table entries take 440 bytes, and 128 + 440 + 3528 is
    // exactly 4096. One byte more needs 8192, and the gain goes to the text area.
    struct Case { u32 size; u32 capacity; u32 text; };
    // round_up(128 + 4 (S / 32) + S, 4096) - 128 - 4 (S / 32)
    const Case kCases[] = {
        {0, 512, 20480 - 128 - 2048},  {16384, 512, 20480 - 128 - 2048}, {512, 16, 4096 - 128 - 64},
        {4096, 128, 8192 - 128 - 512}, {3528, 110, 4096 - 128 - 440},   {3529, 110, 8192 - 128 - 440},
        {100000, 3125, 114688 - 128 - 12500},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(UJournalView::TextAreaSize(c.size), c.text);
        Make(c.size);
        EXPECT_EQ(j->lineCapacity, c.capacity);
        EXPECT_EQ(j->textSize, c.text);
        // Header, line table and text area lie one behind the other in a single block, with no
        // gaps between them.
        EXPECT_EQ(reinterpret_cast<u8*>(j->lineTable), reinterpret_cast<u8*>(j) + sizeof(SJournalView));
        EXPECT_EQ(j->textStart, reinterpret_cast<u8*>(j->lineTable + c.capacity));
        EXPECT_EQ(j->font, kJournalFont);
        EXPECT_EQ(j->lineHeight, UFontDesc::GetLineHeight(kJournalFont));
    }
}

TEST_F(JournalTest, CreationRefusesSmallSizesAndNoBounds) {
    const SRect b = {0, 0, 10, 10};
    SJournalView* k = nullptr;
    // 512 is the smallest size accepted and 511 is just below it. Size 0 is not refused: it
    // selects the default, as the block size test shows.
    EXPECT_EQ(ErrorOf([&] { k = UJournalView::New(&b, 511, nullptr, nullptr); }), ErrCode::InvalidValue);
    EXPECT_EQ(ErrorOf([&] { k = UJournalView::New(nullptr, 512, nullptr, nullptr); }), ErrCode::InvalidValue);
    EXPECT_EQ(k, nullptr);
    EXPECT_EQ(ErrorOf([&] { k = UJournalView::New(&b, 512, nullptr, nullptr); }), 0u);
    UJournalView::Dispose(&k);
}

TEST_F(JournalTest, TheHeadIsTheLocalTimeAndTheSource) {
    Make();
    Add("hello");
    EXPECT_EQ(Line(0), "26/12/19 01:05:09 PM [Test] hello");
    // The zone is in seconds, so 3600 moves the stamped hour from 01 to 02.
    FixedClock::zone = 3600;
    Add("later", "Net");
    EXPECT_EQ(Line(1), "26/12/19 02:05:09 PM [Net] later");
    Add("none", "");
    EXPECT_EQ(Line(2), "26/12/19 02:05:09 PM [] none");
}

TEST_F(JournalTest, AnEmptyTextOrADeadEngineAddsNothing) {
    Make();
    Add("");
    // A null text adds nothing even when its length says 5.
    UJournalView::AppendLine(j, nullptr, 0, nullptr, 5);
    EXPECT_EQ(UJournalView::GetLineCount(j), 0u);
    EXPECT_TRUE(redraws.empty());
    // A zeroed record stands for an engine that was never made. AppendLine ignores it without an
    // error, unlike the calls in the next test.
    SJournalView dead = {};
    UJournalView::AppendLine(&dead, nullptr, 0, reinterpret_cast<const u8*>("x"), 1);
    UJournalView::AppendLine(nullptr, nullptr, 0, reinterpret_cast<const u8*>("x"), 1);
    EXPECT_EQ(dead.lineCount, 0u);
}

// The lambdas capture d by reference, so the same list runs once on a zeroed record and once on
// null; d is put back at the end of each round.
TEST_F(JournalTest, EveryOtherEntryRaisesForADeadEngine) {
    SJournalView dead = {};
    SJournalView* d = &dead;
    const SInputEvent e = Mouse(kEventMouseDown, 1, 1);
    const SPoint p = {0, 0};
    SRect r;
    SJournalRange range = {};
    u32 n = 0;
    const std::vector<std::function<void()>> calls = {
        [&] { UJournalView::Clear(d); },
        [&] { UJournalView::SetBounds(d, &r); },
        [&] { UJournalView::GetBounds(d, &r); },
        [&] { UJournalView::GetContentHeight(d); },
        [&] { UJournalView::Draw(d, nullptr, nullptr); },
        [&] { UJournalView::MouseDown(d, &e); },
        [&] { UJournalView::MouseUp(d, &e); },
        [&] { UJournalView::MouseEnter(d, &e); },
        [&] { UJournalView::MouseLeave(d, &e); },
        [&] { UJournalView::MouseMove(d, &e); },
        [&] { UJournalView::HandleKey(d, &e); },
        [&] { UJournalView::Deactivate(d); },
        [&] { UJournalView::SetSelection(d, 0, 0, 0, 0); },
        [&] { UJournalView::PositionAtPoint(d, &p, &n); },
        [&] { UJournalView::GetRangeRect(d, &range, &r); },
        [&] { UJournalView::CopySelection(d, &n); },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ErrorOf(calls[i]), ErrCode::InvalidObject);
        d = nullptr;
        EXPECT_EQ(ErrorOf(calls[i]), ErrCode::InvalidObject);
        d = &dead;
    }
}

TEST_F(JournalTest, DisposeFreesTheOneBlockAndOnlyClearsAStranger) {
    const u32 before = LiveBlocks();
    Make();
    EXPECT_EQ(LiveBlocks(), before + 1);
    // 600 lines are more than the 512 the default table holds, so the count of blocks also covers
    // the dropping of old lines.
    for (int i = 0; i < 600; ++i) Add("line " + std::to_string(i));
    EXPECT_EQ(LiveBlocks(), before + 1) << "appending never allocates";
    UJournalView::Dispose(&j);
    EXPECT_EQ(j, nullptr);
    EXPECT_EQ(LiveBlocks(), before);
    // The first word is not that of a journal, so Dispose must leave the memory alone and only
    // clear the pointer. The array is larger than the 128-byte header, which keeps a look at the
    // header inside it.
    u32 stranger[64] = {0x12345678};
    SJournalView* s = reinterpret_cast<SJournalView*>(stranger);
    UJournalView::Dispose(&s);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(stranger[0], 0x12345678u);
    UJournalView::Dispose(nullptr);
}

TEST_F(JournalTest, LineBreaksBecomeBlanksButTheLengthWordStays) {
    Make();
    // Text lengths whose length word holds a line feed (266 = 0x010A) or a return (0x000D, 0x0D0A).
    const u32 hl = u32(Head().size());
    // These are lengths of whole lines, head included. 266 is 0x010A and 0x010D is 269, so one
    // byte of the length word equals a line feed or a return; replacing breaks across the whole
    // record would corrupt it.
    const u32 lengths[] = {266, 13 + hl, 0x010D, 300};
    std::vector<std::string> texts;
    for (u32 n : lengths) {
        // Seven bytes with each kind of break, filled up with letters from d to w until head and
        // text reach the wanted length.
        std::string t = "a\nb\rc\r\n";
        while (t.size() < n - hl) t += char('d' + t.size() % 20);
        texts.push_back(t);
        Add(t);
    }
    ASSERT_EQ(UJournalView::GetLineCount(j), 4u);
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        std::string want = Head() + texts[i];
        for (char& c : want)
            if (c == '\n' || c == '\r') c = ' ';
        EXPECT_EQ(Line(i), want);
        EXPECT_EQ(Line(i).size(), lengths[i]);
    }
    // Each break byte becomes one blank, so a return and line feed pair gives two and the length
    // does not change.
    EXPECT_EQ(Line(0).substr(Head().size(), 7), "a b c  ");
    // Each record is a two-byte length and then the line. With a head of 28 that is 8 + 266 + 41 +
    // 269 + 300 = 884.
    EXPECT_EQ(j->writePosition, 2 * 4 + 266 + 13 + hl + 0x010D + 300);
}

TEST_F(JournalTest, CutsFallOnCharacters) {
    Make();
    // A source of 100 bytes shows its first 64.
    const std::string longSource(100, 's');
    Add("x", longSource);
    EXPECT_EQ(Line(0), Head(std::string(64, 's')) + "x");
    // A two-byte character across byte 64 of the source is left out whole.
    const std::string split = std::string(63, 'q') + "\xC3\xA9" + "tail";
    Add("y", split);
    EXPECT_EQ(Line(1), Head(std::string(63, 'q')) + "y");
    // A long text makes a record of exactly 512 bytes.
    Add(std::string(600, 'z'));
    // 512 less the two bytes of the length word leaves 510 for head and text.
    EXPECT_EQ(Line(2).size(), 510u);
    EXPECT_EQ(Line(2), Head() + std::string(510 - Head().size(), 'z'));
    // Three-byte characters: the record ends before the one that would cross 512.
    std::string euros;
    while (euros.size() < 600) euros += "\xE2\x82\xAC";
    Add(euros);
    const std::string l3 = Line(3);
    // With a head of 28 there is room for 482 bytes, which is 160 whole characters or 480 bytes;
    // the last two bytes stay unused.
    const u32 room = 510 - u32(Head().size());
    EXPECT_EQ(l3.size(), Head().size() + room / 3 * 3);
    EXPECT_EQ(UText::AnalyseText(reinterpret_cast<const u8*>(l3.data()), u32(l3.size())) & UText::kTextInvalid, 0u);
    // Bytes that are no characters at all are cut where the limit falls.
    Add(std::string(600, '\xFF'));
    EXPECT_EQ(Line(4).size(), 510u);
}

TEST_F(JournalTest, TheDefaultJournalKeepsAtMost512Lines) {
    Make();
    // Short lines run out of table entries before they run out of text space, so the limit of 512
    // decides: of 700 lines the first 188 go.
    for (int i = 0; i < 700; ++i) Add(std::to_string(i));
    EXPECT_EQ(UJournalView::GetLineCount(j), 512u);
    EXPECT_EQ(Line(0), Head() + "188");
    EXPECT_EQ(Line(511), Head() + "699");
    // Long lines drop old ones sooner: 18304 bytes hold 35 records of 512.
    for (int i = 0; i < 40; ++i) Add(std::to_string(i) + std::string(600, '-'));
    // 18304 / 512 gives 35 whole records. One fewer is allowed, since a record written after a
    // wrap can remove a line before the space is filled again.
    const u32 n = UJournalView::GetLineCount(j);
    EXPECT_LE(n, 35u);
    EXPECT_GE(n, 34u);
    EXPECT_EQ(Line(n - 1).substr(Head().size(), 2), "39");
    EXPECT_EQ(Line(0).size(), 510u) << "only long lines are left";
}

TEST_F(JournalTest, AppendAsksForTheWholeBoundsAndSwallowsWhatTheRedrawThrows) {
    const SRect b = {3, 4, 700, 900};
    Make(0, b);
    Add("one");
    ASSERT_EQ(redraws.size(), 1u);
    EXPECT_TRUE(SameRect(redraws[0], b));
    // The callback is replaced by ones that throw, first the program's own error and then a bare
    // int. Neither may leave AppendLine, and the line must be kept all the same.
    j->redraw = [](void*, const SRect*) { UError::ThrowAt(ErrCode::Unknown, 0, __LINE__); };
    EXPECT_EQ(ErrorOf([&] { Add("two"); }), 0u);
    j->redraw = [](void*, const SRect*) { throw 5; };
    EXPECT_EQ(ErrorOf([&] { Add("three"); }), 0u);
    EXPECT_EQ(UJournalView::GetLineCount(j), 3u);
}

// ---- the ring against a model of its own: every byte of the text area knows the line on it.

namespace {

// The id is never reused, unlike the line's index, which shrinks as older lines go. The record
// length includes the two bytes of the length word.
struct ModelLine {
    u32 id, at, record;
    std::string text;
};

// A slow but plain model of the ring: owner holds for each byte the id of the line on it, or -1.
// Which lines a new record destroys is thus found by looking at its bytes, without the engine's
// own reasoning.
struct RingModel {
    u32 textSize, capacity, writePosition = 0, nextId = 0, wraps = 0, drops = 0;
    std::vector<i64> owner;
    std::deque<ModelLine> lines;
    RingModel(u32 size, u32 cap) : textSize(size), capacity(cap), owner(size, -1) {}
    // The lines dropped from the front.
    u32 Append(const std::string& text) {
        const u32 record = 2 + u32(text.size());
        // A record is not split: if it does not fit in what is left it goes to the start, while
        // one that ends exactly at textSize still fits.
        const bool wrapped = u64(writePosition) + record > textSize;
        const u32 at = wrapped ? 0 : writePosition;
        std::vector<bool> dead(lines.size(), false);
        // Marks the lines that own a byte in the range. They are removed later, once it is known
        // that they are the oldest ones.
        auto kill = [&](u32 from, u32 to) {
            for (u32 b = from; b < to; ++b)
                if (owner[b] >= 0)
                    for (size_t i = 0; i < lines.size(); ++i)
                        if (lines[i].id == u32(owner[b])) dead[i] = true;
        };
        kill(at, at + record);
        // On a wrap the tail behind the write position is given up too, so lines of the previous
        // lap that still lie there go as well.
        if (wrapped) {
            kill(writePosition, textSize);
            ++wraps;
        }
        u32 n = 0;
        while (n < lines.size() && dead[n]) ++n;
        for (size_t i = n; i < lines.size(); ++i) EXPECT_FALSE(dead[i]) << "the lines that go are the oldest";
        // If no line was overlapped but the table is full, the oldest one goes to free an entry.
        if (n == 0 && lines.size() == capacity) n = 1;
        // The bytes of dropped lines are released before the new record claims its own; in the
        // other order this would wipe the new line's marks.
        for (u32 i = 0; i < n; ++i) {
            for (u32 b = lines.front().at; b < lines.front().at + lines.front().record; ++b) owner[b] = -1;
            lines.pop_front();
        }
        for (u32 b = at; b < at + record; ++b) owner[b] = nextId;
        lines.push_back({nextId++, at, record, text});
        writePosition = at + record;
        drops += n;
        return n;
    }
};

void ShiftModel(SJournalPos* p, u32 dropped) {
    if (p->line >= dropped) p->line -= dropped;
    else *p = {0, 0};
}

// The stored text: the head, the text cut to the record on a character, breaks made blanks.
std::string Stored(const std::string& head, const std::string& text) {
    const size_t room = 510 - head.size();
    size_t cut = 0;
    for (size_t i = 0; i < text.size();) {
        const u8 c = u8(text[i]);
        // The first byte of a UTF-8 character tells its length. This relies on well-formed text,
        // which the pieces of the random test are.
        const size_t step = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (i + step > room) break;
        i += step;
        cut = i;
    }
    std::string s = head + text.substr(0, cut);
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

}  // namespace

TEST_F(JournalTest, RandomAppendsAgreeWithTheRingModel) {
    // Characters of one to four bytes and both break characters, so cuts at the record limit fall
    // on all kinds of boundary.
    const char* pieces[] = {"a", "b", "Z", " ", "\n", "\r", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "0"};
    for (u32 size : {512u, 700u, 1024u, 2000u, 16384u}) {
        for (u32 seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(testing::Message() << "size " << size << " seed " << seed);
            // The seed is fixed by size and round, so a failure can be repeated exactly.
            std::mt19937 rng(size * 31 + seed);
            Make(size);
            // The model takes the real text size and capacity from the engine, since rounding
            // makes them larger than the size asked for.
            RingModel model(j->textSize, j->lineCapacity);
            SJournalPos marks[3] = {};
            for (int step = 0; step < 3000; ++step) {
                // Lengths from a few bytes to past the record limit, most of them short.
                const u32 want = rng() % 8 == 0 ? rng() % 700 : rng() % 60;
                std::string text;
                while (text.size() < want) text += pieces[rng() % 10];
                if (text.empty()) text = "e";
                if (rng() % 10 == 0) {
                    // A selection somewhere: it must move with the drops.
                    const u32 n = UJournalView::GetLineCount(j);
                    const u32 l1 = n ? rng() % n : 0, l2 = n ? rng() % n : 0;
                    UJournalView::SetSelection(j, l1, 0, l2, 1);
                    // The selection is read back as the engine put it in order; this test is about
                    // how it moves when lines are dropped.
                    const SJournalRange r = Selection();
                    marks[0] = r.start;
                    marks[1] = r.end;
                }
                const u32 dropped = model.Append(Stored(Head(), text));
                Add(text);
                for (SJournalPos& m : marks) ShiftModel(&m, dropped);
                // Compared after each append, so a failure names the first step at which the two
                // part.
                ASSERT_EQ(UJournalView::GetLineCount(j), model.lines.size()) << step;
                const SJournalRange r = Selection();
                ASSERT_TRUE(Eq(r, marks[0].line, marks[0].offset, marks[1].line, marks[1].offset)) << step;
                ASSERT_EQ(j->writePosition, model.writePosition);
            }
            for (u32 i = 0; i < model.lines.size(); ++i) {
                ASSERT_EQ(Line(i), model.lines[i].text) << i;
                ASSERT_EQ(j->lineTable[i], model.lines[i].at) << i;
            }
            // Without enough wraps and drops the agreement would say little, so the run must prove
            // that it reached those cases.
            EXPECT_GT(model.wraps, 5u) << "the ring wrapped";
            EXPECT_GT(model.drops, 100u);
        }
    }
}

TEST_F(JournalTest, AWrapDropsTheGivenUpTailAndMovesPositionsToTheStart) {
    Make(512);   // 3904 bytes of text
    const u32 hl = u32(Head().size());
    // Seven records of 500 bytes, then one of 400: 3900 bytes.
    for (int i = 0; i < 7; ++i) Add(std::string(498 - hl, char('a' + i)));
    Add(std::string(398 - hl, 'h'));
    ASSERT_EQ(UJournalView::GetLineCount(j), 8u);
    EXPECT_EQ(j->writePosition, 3900u);
    UJournalView::SetSelection(j, 0, 3, 1, 2);
    // 100 bytes do not fit in the last 4: they go to the start, over line 0.
    Add(std::string(98 - hl, 'i'));
    EXPECT_EQ(UJournalView::GetLineCount(j), 8u);
    EXPECT_EQ(Line(0).back(), 'b');
    EXPECT_EQ(j->lineTable[7], 0u);
    EXPECT_TRUE(Eq(Selection(), 0, 0, 0, 2)) << "the start on a dropped line went to 0, 0";
    // The next record reaches into line b of the old lap.
    Add(std::string(500 - hl, 'j'));
    EXPECT_EQ(Line(0).back(), 'c') << "line b overlapped";
    EXPECT_TRUE(Eq(Selection(), 0, 0, 0, 0)) << "the end on the dropped line went to 0, 0";
    EXPECT_EQ(j->writePosition, 602u);
    Add(std::string(500 - hl, 'k'));
    EXPECT_EQ(Line(0).back(), 'd');
    EXPECT_EQ(UJournalView::GetLineCount(j), 8u);
}

// ---- selection

TEST_F(JournalTest, SetSelectionOrdersClampsAndRedrawsTheUnion) {
    Make();
    Add("first line");
    Add("second");
    const u32 hl = u32(Head().size());
    const u32 lh = j->lineHeight;
    redraws.clear();
    // The ends are given in reverse order and must come back sorted.
    EXPECT_TRUE(UJournalView::SetSelection(j, 1, 3, 0, 2));
    EXPECT_TRUE(Eq(Selection(), 0, 2, 1, 3));
    ASSERT_EQ(redraws.size(), 1u);
    EXPECT_TRUE(SameRect(redraws[0], {0, 0, 1536, i32(2 * lh)}));
    EXPECT_FALSE(UJournalView::SetSelection(j, 0, 2, 1, 3)) << "nothing changed";
    EXPECT_EQ(redraws.size(), 1u);
    EXPECT_TRUE(UJournalView::SetSelection(j, 7, 9, 0, 999));
    EXPECT_TRUE(Eq(Selection(), 0, hl + 10, 2, 0)) << "lines to the count, offsets to the length";
    // One line: from the x of one offset to the other's.
    redraws.clear();
    // An empty selection is set first, so that the second redraw covers the new range alone and
    // not a union with the old one.
    UJournalView::SetSelection(j, 1, 0, 1, 0);
    UJournalView::SetSelection(j, 1, 2, 1, 5);
    ASSERT_EQ(redraws.size(), 2u);
    const u8* t = UJournalView::GetLineText(j, 1, nullptr);
    const i32 x2 = i32(UFontDesc::MeasureText(kJournalFont, t, 2)), x5 = i32(UFontDesc::MeasureText(kJournalFont, t, 5));
    EXPECT_TRUE(SameRect(redraws[1], {x2, i32(lh), x5, i32(2 * lh)}));
}

TEST_F(JournalTest, RangeRects) {
    // The height of 36 is chosen to be too small for five lines, so that the last case below is
    // cut at the bottom.
    const SRect b = {10, 20, 1546, 20 + 3 * 12};
    Make(0, b);
    for (int i = 0; i < 5; ++i) Add("line " + std::to_string(i));
    const i32 lh = j->lineHeight;
    struct Case { SJournalRange r; SRect want; };
    const u8* t1 = UJournalView::GetLineText(j, 1, nullptr);
    // Offsets turn into x by measuring the text before them and adding the left edge of the
    // bounds, which is 10 here.
    const i32 x3 = 10 + i32(UFontDesc::MeasureText(kJournalFont, t1, 3));
    const i32 x6 = 10 + i32(UFontDesc::MeasureText(kJournalFont, t1, 6));
    const Case kCases[] = {
        {{{1, 3}, {1, 6}}, {x3, 20 + lh, x6, 20 + 2 * lh}},
        {{{1, 3}, {1, 3}}, {0, 0, 0, 0}},
        {{{0, 3}, {1, 2}}, {10, 20, 1546, 20 + 2 * lh}},
        {{{0, 3}, {2, 0}}, {10, 20, 1546, 20 + 2 * lh}},      // an end at offset 0 leaves its line out
        {{{1, 0}, {4, 2}}, {10, 20 + lh, 1546, b.bottom}},    // cut at the bounds' bottom
    };
    for (const Case& c : kCases) {
        SRect r;
        UJournalView::GetRangeRect(j, &c.r, &r);
        EXPECT_TRUE(SameRect(r, c.want)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

TEST_F(JournalTest, PositionAtPoint) {
    const SRect b = {5, 10, 1541, 500};
    Make(0, b);
    // The 99 shows that the line is written even when the journal is empty.
    u32 line = 99;
    const SPoint p0 = {50, 50};
    EXPECT_EQ(UJournalView::PositionAtPoint(j, &p0, &line), 0u);
    EXPECT_EQ(line, 0u) << "no lines";
    Add("abc");
    Add("defgh");
    const i32 lh = j->lineHeight;
    const u8* t = UJournalView::GetLineText(j, 1, nullptr);
    const i32 w4 = i32(UFontDesc::MeasureText(kJournalFont, t, 4));
    // Points outside the text are drawn to the nearest place: above to the first line, below to
    // the last, left to offset 0 and right to the end of the line.
    struct Case { SPoint p; u32 line, offset; };
    const Case kCases[] = {
        {{0, -40}, 0, 0},                         // above and left
        {{5 + w4, 10 + lh + 1}, 1, 4},
        {{5 + w4, 10 + 50 * lh}, 1, 4},           // below: the last line
        {{3000, 10}, 0, u32(Head().size()) + 3},  // past the end of the text
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(UJournalView::PositionAtPoint(j, &c.p, &line), c.offset);
        EXPECT_EQ(line, c.line);
    }
}

TEST_F(JournalTest, CopyFollowsTheLineFeedRules) {
    Make();
    for (const char* s : {"alpha beta", "gamma", "delta"}) Add(s);
    const std::string l0 = Line(0), l1 = Line(1), l2 = Line(2);
    const u32 hl = u32(Head().size());
    // The rule behind the rows: a line feed is copied for each line whose end is passed. An end at
    // offset 0 of the next line therefore includes the feed, and a line number equal to the count
    // stands for the end of everything.
    struct Case { u32 l1, o1, l2, o2; std::string want; };
    const Case kCases[] = {
        {0, hl, 0, hl + 5, "alpha"},
        {0, hl + 6, 2, hl + 2, "beta\n" + l1 + "\n" + l2.substr(0, hl + 2)},
        {0, 0, 2, 0, l0 + "\n" + l1 + "\n"},          // ends at offset 0: whole lines, final line feed
        {0, 0, 3, 0, l0 + "\n" + l1 + "\n" + l2 + "\n"},   // Select All
        {1, hl + 5, 2, 0, "\n"},                      // from the end of a line to the next one's start
        {1, 2, 1, 2, "(none)"},
    };
    for (const Case& c : kCases) {
        UJournalView::SetSelection(j, c.l1, c.o1, c.l2, c.o2);
        EXPECT_EQ(Copied(j), c.want);
    }
}

TEST_F(JournalTest, SelectAllAndCopyKeys) {
    Make();
    Add("one");
    Add("two");
    const SInputEvent all = Key(4, 'a', kModControl | kModHotKey);
    EXPECT_TRUE(UJournalView::HandleKey(j, &all));
    // Everything selected ends at the line count with offset 0, one past the last line, which is
    // why a copy of it ends in a line feed.
    EXPECT_TRUE(Eq(Selection(), 0, 0, 2, 0));
    const SInputEvent plain = Key(4, 'a', 0);
    // The result tells whether the key was used. Without Control, or with Shift added, the key is
    // left for others.
    EXPECT_FALSE(UJournalView::HandleKey(j, &plain));
    const SInputEvent shifted = Key(4, 'A', kModControl | kModHotKey | kModShift);
    EXPECT_FALSE(UJournalView::HandleKey(j, &shifted));
}

TEST_F(JournalTest, ClickDoubleClickTripleClickAndShift) {
    Make();
    Add("alpha beta gamma");
    Add("second line here");
    Add("third");
    const u32 hl = u32(Head().size());
    const i32 lh = j->lineHeight;
    const u8* t = UJournalView::GetLineText(j, 1, nullptr);
    // One pixel is added so that the point lies just inside the character after the offset.
    auto xAt = [&](u32 off) { return i32(UFontDesc::MeasureText(kJournalFont, t, off)) + 1; };
    // A whole click: the release at the same point ends the tracking, so a later press is not
    // taken for part of a drag.
    auto press = [&](u32 off, u32 line, u32 mods = 0) {
        SInputEvent d = Mouse(kEventMouseDown, xAt(off), i32(line) * lh + 2, 1, mods);
        UJournalView::MouseDown(j, &d);
        SInputEvent u = Mouse(kEventMouseUp, d.x, d.y);
        UJournalView::MouseUp(j, &u);
    };
    auto later = [](u32 ms) { FixedClock::micros += u64(ms) * 1000; };
    // "second line here": the word "line" is bytes hl + 7 .. hl + 11.
    press(hl + 8, 1);
    EXPECT_TRUE(Eq(Selection(), 1, hl + 8, 1, hl + 8)) << "a click selects nothing";
    // 449 ms is the last value that still counts as a double click; the pause of 450 further down
    // starts a new one.
    later(449);
    press(hl + 8, 1);
    EXPECT_TRUE(Eq(Selection(), 1, hl + 7, 1, hl + 11)) << "a double click takes the word";
    later(100);
    press(hl + 8, 1);
    EXPECT_TRUE(Eq(Selection(), 1, 0, 2, 0)) << "a triple click takes the line";
    later(450);
    press(hl + 8, 1);
    EXPECT_TRUE(Eq(Selection(), 1, hl + 8, 1, hl + 8)) << "450 ms later it is a new click";
    later(10);
    press(hl + 9, 1);
    EXPECT_TRUE(Eq(Selection(), 1, hl + 9, 1, hl + 9)) << "another offset is a new click";
    // Shift extends from the selection's start, or from its end when the click is before it.
    UJournalView::SetSelection(j, 1, hl + 2, 1, hl + 5);
    later(1000);
    press(hl + 12, 1, kModShift);
    EXPECT_TRUE(Eq(Selection(), 1, hl + 2, 1, hl + 12));
    later(1000);
    press(hl + 1, 1, kModShift);
    EXPECT_TRUE(Eq(Selection(), 1, hl + 1, 1, hl + 12));
}

TEST_F(JournalTest, DragsSelectByCharacterWordAndLine) {
    Make();
    Add("alpha beta gamma");
    Add("second line here");
    Add("third one");
    const u32 hl = u32(Head().size());
    const i32 lh = j->lineHeight;
    // Measured on the given line, since the same offset lies at a different x when the text
    // differs.
    auto x = [&](u32 line, u32 off) {
        return i32(UFontDesc::MeasureText(kJournalFont, UJournalView::GetLineText(j, line, nullptr), off)) + 1;
    };
    auto ev = [&](u32 kind, u32 line, u32 off) { return Mouse(kind, x(line, off), i32(line) * lh + 2); };
    SInputEvent e = ev(kEventMouseDown, 0, hl + 2);
    UJournalView::MouseDown(j, &e);
    e = ev(kEventMouseMove, 2, hl + 3);
    UJournalView::MouseMove(j, &e);
    EXPECT_TRUE(Eq(Selection(), 0, hl + 2, 2, hl + 3));
    // Leaving the view with the button down goes on with the drag. The anchor at hl + 2 is now the
    // later end, so it becomes the end of the selection.
    e = ev(kEventMouseLeave, 0, hl + 1);
    UJournalView::MouseLeave(j, &e);
    EXPECT_TRUE(Eq(Selection(), 0, hl + 1, 0, hl + 2)) << "before the anchor";
    e = ev(kEventMouseUp, 0, hl + 1);
    UJournalView::MouseUp(j, &e);
    e = ev(kEventMouseMove, 2, 0);
    UJournalView::MouseMove(j, &e);
    EXPECT_TRUE(Eq(Selection(), 0, hl + 1, 0, hl + 2)) << "no tracking after the release";
    // A double click on "beta", then a drag: whole words.
    FixedClock::micros += 1000000;
    e = ev(kEventMouseDown, 0, hl + 7);
    UJournalView::MouseDown(j, &e);
    UJournalView::MouseUp(j, &e);
    UJournalView::MouseDown(j, &e);
    EXPECT_TRUE(Eq(Selection(), 0, hl + 6, 0, hl + 10));
    // Offset hl + 9 is in the middle of "line", which takes up hl + 7 to hl + 11, so the drag is
    // widened to the end of that word.
    e = ev(kEventMouseMove, 1, hl + 9);
    UJournalView::MouseMove(j, &e);
    EXPECT_TRUE(Eq(Selection(), 0, hl + 6, 1, hl + 11)) << "to the end of \"line\"";
    // The pointer is now before the word first clicked, so the far end of "beta" becomes the fixed
    // side and the selection runs back to the start of the first word.
    e = ev(kEventMouseMove, 0, 1);
    UJournalView::MouseMove(j, &e);
    EXPECT_TRUE(Eq(Selection(), 0, 0, 0, hl + 10)) << "from the start of the first word";
    UJournalView::MouseUp(j, &e);
    // A triple click, then a drag: whole lines.
    FixedClock::micros += 1000000;
    e = ev(kEventMouseDown, 1, 3);
    for (int i = 0; i < 3; ++i) {
        UJournalView::MouseDown(j, &e);
        UJournalView::MouseUp(j, &e);
    }
    UJournalView::MouseDown(j, &e);
    EXPECT_TRUE(Eq(Selection(), 1, 0, 2, 0));
    e = ev(kEventMouseMove, 2, 2);
    UJournalView::MouseMove(j, &e);
    EXPECT_TRUE(Eq(Selection(), 1, 0, 3, 0));
    UJournalView::MouseUp(j, &e);
}

TEST_F(JournalTest, TheTextBeamWhileThePointerIsOver) {
    Make();
    const SInputEvent e = Mouse(kEventMouseEnter, 1, 1);
    UJournalView::MouseEnter(j, &e);
    EXPECT_EQ(j->cursorSet, 1);
    EXPECT_EQ(j->savedCursor, UWindow::GetCursorShape());
    // A second enter without a leave between them must not need two leaves to undo.
    UJournalView::MouseEnter(j, &e);
    UJournalView::MouseLeave(j, &e);
    EXPECT_EQ(j->cursorSet, 0);
}

TEST_F(JournalTest, ClearAndDeactivate) {
    Make();
    UJournalView::Clear(j);
    // Clearing an empty journal changes nothing and asks for no redraw.
    EXPECT_TRUE(redraws.empty()) << "nothing to clear";
    Add("one");
    Add("two");
    UJournalView::SetSelection(j, 0, 1, 1, 2);
    const i32 x = i32(UFontDesc::MeasureText(kJournalFont, UJournalView::GetLineText(j, 0, nullptr), 4)) + 1;
    // The press starts tracking, which gives Deactivate a selection and a click to forget.
    const SInputEvent e = Mouse(kEventMouseDown, x, 3);
    UJournalView::MouseDown(j, &e);
    EXPECT_EQ(j->tracking, 1);
    UJournalView::Deactivate(j);
    EXPECT_TRUE(Eq(Selection(), 0, 0, 0, 0));
    EXPECT_EQ(j->clicked, 0);
    UJournalView::SetSelection(j, 0, 1, 1, 2);
    redraws.clear();
    UJournalView::Clear(j);
    EXPECT_EQ(UJournalView::GetLineCount(j), 0u);
    EXPECT_EQ(j->writePosition, 0u);
    EXPECT_EQ(j->tracking, 0);
    EXPECT_TRUE(Eq(Selection(), 0, 0, 0, 0));
    ASSERT_EQ(redraws.size(), 1u);
    // An empty journal still reports the height of one line.
    EXPECT_EQ(UJournalView::GetContentHeight(j), j->lineHeight);
    Add("again");
    // After clearing, the text area is used from its start again.
    EXPECT_EQ(j->lineTable[0], 0u);
}

TEST_F(JournalTest, DrawingColoursTextAndSelection) {
    Make(0, {0, 0, 300, 100});
    Add("MMMMMMMM one");
    Add("MMMMMMMM two");
    Add("MMMMMMMM three");
    const i32 lh = j->lineHeight;
    // Five rows for three lines leave two empty ones, where any stray drawing would show.
    SImagePort* port = UImage::New(300, 5 * lh);
    const SColor white = UColor::Make(255, 255, 255);
    const SRect all = {0, 0, 300, 5 * lh};
    UImage::FillRectColor(port, &all, white);
    const u32 hl = u32(Head().size());
    UJournalView::SetSelection(j, 0, hl, 1, hl + 4);
    UJournalView::Draw(j, port, nullptr);
    ZqwUiTest::WritePortScreenshot("journal-draw.png", port, 300, 5 * lh);
    const u32 text = UThemeDraw::GetThemeColor(11), band = UThemeDraw::GetThemeColor(12),
              selected = UThemeDraw::GetThemeColor(13);
    // Counts the pixels of exactly one colour in a half-open area, so neighbouring areas share no
    // pixel.
    auto count = [&](i32 x0, i32 x1, i32 y0, i32 y1, u32 colour) {
        u32 n = 0;
        for (i32 y = y0; y < y1; ++y)
            for (i32 x = x0; x < x1; ++x) n += UImage::GetPixel(port, x, y) == colour;
        return n;
    };
    const u8* t0 = UJournalView::GetLineText(j, 0, nullptr);
    const i32 xh = i32(UFontDesc::MeasureText(kJournalFont, t0, hl));
    const i32 xm = i32(UFontDesc::MeasureText(kJournalFont, t0, hl + 4));
    EXPECT_GT(count(0, xh, 0, lh, text), 20u) << "the head in colour 11";
    EXPECT_EQ(count(0, xh, 0, lh, band), 0u);
    EXPECT_GT(count(xh, 300, 0, lh, selected), 20u) << "selected text in colour 13";
    EXPECT_EQ(UImage::GetPixel(port, 298, 1), band) << "the band runs to the right edge";
    EXPECT_EQ(UImage::GetPixel(port, 298, lh + 1), white) << "the last line's band ends at its offset";
    // The last column before the end offset may hold the band or a piece of a letter, depending on
    // the glyph, so either colour will do.
    EXPECT_EQ(UImage::GetPixel(port, xm - 1, lh + 1) == band || UImage::GetPixel(port, xm - 1, lh + 1) == selected,
              true);
    EXPECT_GT(count(xm, 300, lh, 2 * lh, text), 20u);
    EXPECT_EQ(count(0, 300, 2 * lh, 3 * lh, band), 0u);
    EXPECT_GT(count(0, 300, 2 * lh, 3 * lh, text), 20u);
    EXPECT_EQ(count(0, 300, 3 * lh, 5 * lh, white), u32(300 * 2 * lh)) << "no rows past the last line";
    // A clip of the second row draws only it.
    UImage::FillRectColor(port, &all, white);
    const SRect second = {0, lh, 300, 2 * lh};
    UJournalView::Draw(j, port, &second);
    EXPECT_EQ(count(0, 300, 0, lh, white), u32(300 * lh));
    EXPECT_EQ(count(0, 300, 2 * lh, 3 * lh, white), u32(300 * lh));
    // Fewer white pixels than the row has in all proves that the second row was drawn, without
    // saying how the letters look.
    EXPECT_LT(count(0, 300, lh, 2 * lh, white), u32(300 * lh));
    UImage::Dispose(&port);
}
