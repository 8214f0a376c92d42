/*
 * Exercises the text edit engine through its public functions, with a few looks at its fields,
 * checking text, selection, line starts, redraw areas, drawn pixels and raised error codes. The
 * base fixture holds one engine whose three callbacks write into one recorder, so a test puts its
 * text in place, clears the counters, acts, and then reads what was reported. Wrapping is judged
 * against a second engine that lays out the same text from nothing. The input fixture adds a clock
 * that the tests move by hand and turns text offsets into mouse events, so click timing does not
 * depend on real time.
 */
#include "ui/models/UEditText.h"
#include "ui/menus/UMenu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "core/UTime.h"
#include "graphics/UColor.h"
#include "graphics/UFontDesc.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UTimer.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ErrorCode.h"

namespace {

// Spells bytes as two hex digits and a space each, so that a failed random edit prints its text
// readably even when the bytes are malformed UTF-8.
std::string Hex(const u8* p, u32 n) { std::string s; char b[4]; for (u32 i = 0; i < n; ++i) { snprintf(b, 4, "%02x ", p[i]); s += b; } return s; }

// True when offset lies after the first byte of a well-formed multi-byte character.
bool InsideCharacter(const u8* text, u32 length, u32 offset) {
    // Tries a start one, two and three bytes back and asks whether the character decoded there
    // reaches past offset. In 61 C3 A9 with offset 2, the try at byte 1 consumes 2 bytes, more
    // than 1, so the offset is inside. An offset of 0 or at the end never enters the loop, so an
    // empty text's pointer is not read.
    for (u32 k = 1; k <= 3 && k <= offset && offset < length; ++k) {
        u32 consumed = 0;
        const u32 c = UText::DecodeUtf8(text + offset - k, length - (offset - k), &consumed);
        // A malformed sequence decodes to the replacement character and hides no offset, so
        // positions between stray bytes count as character starts.
        if (c != UText::kReplacementChar && consumed > k) return true;
    }
    return false;
}

// Takes a plain function pointer, which only a lambda without captures converts to. That is why
// callers hand the engine over through context or use static data.
u32 CodeOf(void (*f)(void*), void* context) { return ErrorCodeOf([&] { f(context); }); }

// Counts callbacks by kind. Its address is registered with the engine as the callback context, so
// it has to stay in place while the engine lives; Reset therefore clears it by assignment instead
// of replacing it.
struct Recorder {
    int changed = 0;
    int byUser = 0;
    int selectionOnly = 0;
    int selection = 0;
    int invalidations = 0;
    SRect lastArea = {};
    // byUser and selectionOnly add 0 or 1 to their counters, so each can be compared with the
    // total in changed.
    static void Changed(void* c, bool byUser, bool selectionOnly) {
        auto* r = static_cast<Recorder*>(c);
        ++r->changed;
        r->byUser += byUser;
        r->selectionOnly += selectionOnly;
    }
    static void Selection(void* c, u32, u32) { ++static_cast<Recorder*>(c)->selection; }
    // Copies the area, since only the most recent one is kept and the pointer is not held past the
    // call. It is dereferenced unchecked, so a call without an area would crash here.
    static void Invalidate(void* c, const SRect* area) {
        auto* r = static_cast<Recorder*>(c);
        ++r->invalidations;
        r->lastArea = *area;
    }
    void Reset() { *this = Recorder(); }
};

// Owns the engine e from SetUp to TearDown. A test that needs other options or bounds calls Make
// again, which drops the text, font, filter and extra callbacks set before.
class EditTextTest : public ::testing::Test {
protected:
    SEditText* e = nullptr;
    Recorder rec;
    SRect bounds = {10, 20, 310, 220};
    u32 lh = 0;

    void SetUp() override { Make(0); }
    void TearDown() override { UEditText::Dispose(&e); }

    // Disposes the previous engine first; on the first call e is null, which Dispose ignores. The
    // callbacks are registered anew because they belong to the engine, while rec keeps its counts
    // until Set or Reset clears them.
    void Make(u32 options, SRect b = {10, 20, 310, 220}) {
        UEditText::Dispose(&e);
        bounds = b;
        e = UEditText::New(&bounds, options);
        UEditText::SetChangedCallback(e, Recorder::Changed, &rec);
        UEditText::SetSelectionChangedCallback(e, Recorder::Selection, &rec);
        UEditText::SetInvalidateCallback(e, Recorder::Invalidate, &rec);
        lh = UFontDesc::GetLineHeight(0);
    }
    // Clears the recorder after the text is in place, so the counts a test reads begin with its
    // own first action. The selection is not reset: the engine carries it over, clipped to the new
    // text.
    void Set(const std::string& s) {
        UEditText::SetText(e, reinterpret_cast<const u8*>(s.data()), u32(s.size()));
        rec.Reset();
    }
    // Builds the string from pointer and length, so zero bytes survive, and leaves the pointer
    // alone when the length is 0.
    std::string Text() {
        u32 n = 0;
        const u8* p = UEditText::GetTextPtr(e, &n, nullptr);
        return n ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
    }
    // Measures with font 0, the one lh is taken from, so a width computed here fits the engine
    // only while its font has not been changed.
    u32 Width(const std::string& s) { return UFontDesc::MeasureText(0, reinterpret_cast<const u8*>(s.data()), u32(s.size())); }
    std::pair<u32, u32> Sel() {
        u32 a, b;
        UEditText::GetSelection(e, &a, &b);
        return {a, b};
    }
    // Sends one key-down and returns whether the engine handled it. A handled key need not change
    // anything, so tests check the result and the counters separately.
    bool Key(u32 keyCode, u32 modifiers = 0, u32 character = 0) {
        SInputEvent ev{};
        ev.kind = kEventKeyDown;
        ev.modifiers = modifiers;
        if (keyCode) ev.keyCode = keyCode;
        else ev.character = character;
        if (keyCode && character) {
            // A key with both: the character is what the platform typed.
            ev.character = character;
        }
        return UEditText::HandleKey(e, &ev);
    }
    bool Type(u32 character, u32 modifiers = 0) {
        SInputEvent ev{};
        ev.kind = kEventKeyDown;
        ev.modifiers = modifiers;
        ev.character = character;
        return UEditText::HandleKey(e, &ev);
    }
    // The whole text wrapped from scratch on a twin engine.
    std::vector<u32> FullWrap() {
        SRect b;
        UEditText::GetBounds(e, &b);
        SEditText* twin = UEditText::New(&b, 0);
        // The twin needs the same font before its lines are compared, because line breaks depend
        // on character widths.
        UEditText::SetFont(twin, UEditText::GetFont(e), false);
        u32 n = 0;
        const u8* p = UEditText::GetTextPtr(e, &n, nullptr);
        // An empty text is left as New made it, which already has the starts 0 and 0.
        if (n) UEditText::SetText(twin, p, n);
        std::vector<u32> v = Starts(twin);
        UEditText::Dispose(&twin);
        return v;
    }
    // The array has one entry more than there are lines, the last being the text length. "hello
    // world" broken after the space gives 0, 6, 11.
    std::vector<u32> Starts(SEditText* x) {
        u32 entries = 0;
        const u32* s = UEditText::GetLineStarts(x, &entries);
        return std::vector<u32>(s, s + entries);
    }
};

// A new engine has one line and shows its caret even without text. The caret is 2 pixels wide,
// from 10 to 12, and one line high from the top of the bounds.
TEST_F(EditTextTest, NewEngineState) {
    EXPECT_EQ(e->magic, kEditTextMagic);
    EXPECT_EQ(e->state, 0x25);
    EXPECT_EQ(e->textColorIndex, 11);
    EXPECT_EQ(UEditText::GetLineCount(e), 1u);
    EXPECT_EQ(UEditText::GetContentHeight(e), lh);
    SRect caret;
    ASSERT_TRUE(UEditText::GetCaretRect(e, &caret));
    EXPECT_EQ(caret.left, 10);
    EXPECT_EQ(caret.top, 20);
    EXPECT_EQ(caret.right, 12);
    EXPECT_EQ(caret.bottom, i32(20 + lh));
    Make(0x02);
    // Option 0x02, not selectable, brings 0x01, read-only, with it, so the stored options are
    // 0x03.
    EXPECT_EQ(UEditText::GetOptions(e), 0x03);
    EXPECT_EQ(e->state, 0x05);
    EXPECT_FALSE(UEditText::IsEditable(e));
    EXPECT_FALSE(UEditText::IsSelectable(e));
}

// Dispose sets the caller's pointer to null, which makes a second call on the same variable
// harmless. Other functions raise on a null engine, and New raises on null bounds.
TEST_F(EditTextTest, StaleAndNullEnginesRaise) {
    SEditText* gone = UEditText::New(&bounds, 0);
    SEditText* copy = gone;
    UEditText::Dispose(&gone);
    EXPECT_EQ(gone, nullptr);
    EXPECT_EQ(CodeOf([](void*) { UEditText::GetTextLength(nullptr); }, nullptr), 0x10019u);
    UEditText::Dispose(&gone);   // null is ignored
    (void)copy;
    EXPECT_EQ(CodeOf([](void*) { UEditText::New(nullptr, 0); }, nullptr), 0x10002u);
}

TEST_F(EditTextTest, LineFeedAtTheEnd) {
    Set("ab\n");
    EXPECT_EQ(UEditText::GetLineCount(e), 1u);
    EXPECT_EQ(Starts(e), (std::vector<u32>{0, 3}));
    EXPECT_EQ(UEditText::GetContentHeight(e), 2 * lh);
    UEditText::SetSelection(e, 3, 3);
    SRect caret;
    ASSERT_TRUE(UEditText::GetCaretRect(e, &caret));
    EXPECT_EQ(caret.left, bounds.left);
    EXPECT_EQ(caret.top, i32(bounds.top + lh));
}

TEST_F(EditTextTest, TwoWordsWrapAfterTheSpace) {
    const std::string first = "hello ", second = "world";
    const i32 w = i32(Width("hello w"));   // the first word and its space fit, the second does not
    // The field is exactly as wide as "hello w", so the second word starts to fit but cannot
    // finish and moves down whole.
    Make(0, {0, 0, w, 100});
    Set(first + second);
    ASSERT_EQ(UEditText::GetLineCount(e), 2u);
    EXPECT_EQ(Starts(e), (std::vector<u32>{0, 6, 11}));
    const SPoint p = UEditText::PointOfOffset(e, 6);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, i32(lh));
    // Far right of the first line: before the space, on the same line.
    const SPoint far = {w + 50, 1};
    // A point beyond the line's right end gives 5 and not 6, because 6 would put the caret on the
    // next line.
    EXPECT_EQ(UEditText::OffsetAtPoint(e, &far), 5u);
    const SPoint below = {5, i32(lh) * 5};
    // Points below the last line give the text's end, and points left of a line give that line's
    // start.
    EXPECT_EQ(UEditText::OffsetAtPoint(e, &below), 11u);
    const SPoint left = {-5, i32(lh) + 1};
    EXPECT_EQ(UEditText::OffsetAtPoint(e, &left), 6u);
}

TEST_F(EditTextTest, SelectionIsOrderedClampedAndSnapped) {
    // The literal is split after \xA9 because a hex escape takes in every hex digit that follows,
    // and the c would become part of it.
    Set("ab\xC3\xA9" "cdefgh");   // é at 2..3
    struct Case { u32 a, b, start, end; bool changed; };
    // The cases run in order on one engine, each starting from the selection the one before left.
    // The second reports no change only because the first has already set 2 to 5.
    const Case cases[] = {
        {5, 2, 2, 5, true},
        {2, 5, 2, 5, false},            // the same again: nothing
        {0, 0xFFFFFFFF, 0, 10, true},
        {3, 3, 2, 2, true},             // inside é: its first byte
        {1, 3, 1, 2, true},
        {99, 99, 10, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a * 1000 + c.b);
        rec.Reset();
        EXPECT_EQ(UEditText::SetSelection(e, c.a, c.b), c.changed);
        EXPECT_EQ(Sel(), std::make_pair(c.start, c.end));
        EXPECT_EQ(rec.selection, c.changed ? 1 : 0);
        // Setting the selection from code calls the selection callback but not Changed; a
        // selection moved by a key calls Changed as well, with selectionOnly set.
        EXPECT_EQ(rec.changed, 0);
    }
}

TEST_F(EditTextTest, SetTextAndClear) {
    Set("hello world");
    UEditText::SetSelection(e, 3, 9);
    rec.Reset();
    const u8 shorter[] = {'a', 'b', 'c', 'd', 'e'};
    UEditText::SetText(e, shorter, 5);
    // The old selection 3 to 9 is clipped to the 5 new bytes and becomes 3 to 5.
    EXPECT_EQ(Sel(), std::make_pair(3u, 5u));
    EXPECT_EQ(rec.changed, 1);
    EXPECT_EQ(rec.byUser, 0);
    EXPECT_TRUE(UEditText::IsModified(e));
    rec.Reset();
    UEditText::SetText(e, shorter, 0);   // as Clear
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(Sel(), std::make_pair(0u, 0u));
    EXPECT_EQ(rec.changed, 1);
    rec.Reset();
    // Clearing an empty text returns false and reports nothing, whereas setting an empty text over
    // a non-empty one counts as one change.
    EXPECT_FALSE(UEditText::Clear(e));
    EXPECT_EQ(rec.changed, 0);
}

TEST_F(EditTextTest, InsertAndDeleteKeepTheSelectionBytes) {
    Set("0123456789");
    UEditText::SetSelection(e, 4, 6);
    rec.Reset();
    const u8 x[] = {'x', 'y'};
    // With false as the last argument the offsets stay as numbers, so the same 4 to 6 now covers
    // other bytes. With true, as in the next insertion, the caret goes behind the inserted text: 0
    // plus 2 bytes is 2.
    EXPECT_TRUE(UEditText::InsertText(e, 1, x, 2, false));
    EXPECT_EQ(Sel(), std::make_pair(4u, 6u));
    EXPECT_EQ(rec.changed, 1);
    EXPECT_TRUE(UEditText::InsertText(e, 0, x, 2, true));
    EXPECT_EQ(Sel(), std::make_pair(2u, 2u));
    rec.Reset();
    // An insertion of no bytes and a deletion that starts past the end return false and call none
    // of the three callbacks.
    EXPECT_FALSE(UEditText::InsertText(e, 3, x, 0, true));
    EXPECT_FALSE(UEditText::DeleteText(e, 99, 1, true));
    EXPECT_EQ(rec.changed + rec.selection + rec.invalidations, 0);
    // A length beyond the end is cut to what is left. An emptied text keeps one line, with 0 as
    // both its start and its end.
    EXPECT_TRUE(UEditText::DeleteText(e, 0, 0xFFFFFFFF, false));
    EXPECT_EQ(UEditText::GetLineCount(e), 1u);
    EXPECT_EQ(Starts(e), (std::vector<u32>{0, 0}));
    EXPECT_EQ(Sel(), std::make_pair(0u, 0u));
}

TEST_F(EditTextTest, CompoundOperationsCallChangedOnce) {
    Set("hello world");
    const u8 b[] = {'B', 'I', 'G'};
    // Replacing deletes and inserts, but the two steps are reported to the host as one change.
    EXPECT_TRUE(UEditText::ReplaceText(e, 0, 5, b, 3, true));
    EXPECT_EQ(Text(), "BIG world");
    EXPECT_EQ(rec.changed, 1);
    EXPECT_EQ(rec.byUser, 0);
    rec.Reset();
    // The target is given in offsets from before the move. The 4 bytes of "BIG " go from 0 to 9,
    // and once they are taken out that place is 9 - 4 = 5, which is returned.
    EXPECT_EQ(UEditText::MoveText(e, 0, 4, 9, false), 5u);
    EXPECT_EQ(Text(), "worldBIG ");
    EXPECT_EQ(rec.changed, 1);
    rec.Reset();
    EXPECT_EQ(UEditText::MoveText(e, 0, 4, 2, false), 0u);   // into its own range: nothing
    EXPECT_EQ(rec.changed, 0);
    // An error inside the compound operation: Changed held back, and back in place afterwards.
    EXPECT_EQ(CodeOf([](void* c) { UEditText::ReplaceText(static_cast<SEditText*>(c), 0, 1, nullptr, 4, false); }, e),
              0x10002u);
    EXPECT_EQ(rec.changed, 0);
    // A plain edit after the failed one must report again, which shows that the error did not
    // leave Changed switched off.
    UEditText::InsertByte(e, 0, 'z', false);
    EXPECT_EQ(rec.changed, 1);
}

// Edits keep the raw offsets, then clip them to the text, then step back to a character's first
// byte. Both ends go through this separately.
TEST_F(EditTextTest, SelectionMovesBackToCharacterStartsAfterEdits) {
    Set("a\xC3\xA9" "bc");   // a, é at 1..2, b at 3
    UEditText::SetSelection(e, 3, 3);
    const u8 x = 'x';
    UEditText::InsertText(e, 0, &x, 1, false);   // the raw 3 now lies inside é (2..3)
    EXPECT_EQ(Sel(), std::make_pair(2u, 2u));
    Set("abcdef");
    UEditText::SetSelection(e, 3, 5);
    const u8 twoE[] = {0xC3, 0xA9, 0xC3, 0xA9};
    UEditText::SetText(e, twoE, 4);
    // The end 5 is first clipped to the length 4, which is a character start and stays.
    EXPECT_EQ(Sel(), std::make_pair(2u, 4u));   // 3 was inside the second é
    // Forward Delete and Copy then start on a character: deleting the first byte of "x" + "é"
    // with the caret raw at 2 leaves it at 1, the start of é, not inside it.
    Set("xa\xC3\xA9");
    UEditText::SetSelection(e, 3, 3);   // inside é: snapped to 2
    EXPECT_EQ(Sel(), std::make_pair(2u, 2u));
    UEditText::DeleteText(e, 0, 1, false);   // "a" then é at 1..2: raw 2 is inside
    EXPECT_EQ(Sel(), std::make_pair(1u, 1u));
}

TEST_F(EditTextTest, CharacterFilterWorksOnCharacters) {
    SPString digits;
    digits.len = 10;
    std::memcpy(digits.text, "0123456789", 10);
    // With false the set lists the characters let through; with true it lists the ones refused.
    UEditText::SetCharacterFilter(e, &digits, false);
    u8 mixed[] = "a1\xC3\xA9" "2b3";
    // FilterText packs the kept characters to the front of the caller's buffer and returns their
    // byte count. The 7 bytes here hold a, 1, é, 2, b and 3, of which three digits remain.
    EXPECT_EQ(UEditText::FilterText(e, mixed, 7), 3u);
    EXPECT_EQ(std::memcmp(mixed, "123", 3), 0);
    // Refusing é leaves ü whole: the set is read as characters, not bytes.
    SPString noE;
    noE.len = 2;
    noE.text[0] = 0xC3;
    noE.text[1] = 0xA9;
    UEditText::SetCharacterFilter(e, &noE, true);
    // ü and é share the lead byte C3, so a filter that compared bytes would damage ü while
    // removing é.
    u8 text[] = "\xC3\xBC\xC3\xA9x";
    EXPECT_EQ(UEditText::FilterText(e, text, 5), 3u);
    EXPECT_EQ(std::memcmp(text, "\xC3\xBCx", 3), 0);
    EXPECT_TRUE(UEditText::IsCharRefused(e, 0xE9));
    EXPECT_FALSE(UEditText::IsCharRefused(e, 0xFC));
    // Malformed bytes are no characters: a filtered text is valid UTF-8.
    u8 broken[] = "1\xC3" "2\xA9\xEF\xBF\xBD";
    // The lone C3 and the lone A9 are dropped, while EF BF BD, a properly encoded replacement
    // character, is kept. So 7 bytes become 1, 2 and those three, 5 in all.
    EXPECT_EQ(UEditText::FilterText(e, broken, 7), 5u);
    EXPECT_EQ(std::memcmp(broken, "12\xEF\xBF\xBD", 5), 0);
    // Refusing an empty set turns the mask off.
    UEditText::SetCharacterFilter(e, nullptr, true);
    EXPECT_EQ(UEditText::FilterText(e, text, 3), 3u);
}

TEST_F(EditTextTest, RightAlignedLinesEndAtTheRightEdge) {
    SFontDesc right = UFontDesc::NewFromFields(UFontDesc::FamilyId(0), nullptr, 0, 0, 4, 0);
    UEditText::SetFont(e, right, true);
    UFontDesc::Release(&right);
    EXPECT_EQ(UEditText::GetAlignment(e), 4);
    const i32 w = i32(Width("abc de"));
    // Make creates a fresh engine without the alignment, so the right-aligned font has to be set
    // once more.
    Make(0, {0, 0, w, 100});
    right = UFontDesc::NewFromFields(UFontDesc::FamilyId(0), nullptr, 0, 0, 4, 0);
    UEditText::SetFont(e, right, false);
    UFontDesc::Release(&right);
    Set("abc defgh");   // "abc " then "defgh"
    ASSERT_EQ(UEditText::GetLineCount(e), 2u);
    const SPoint after = UEditText::PointOfOffset(e, 3);   // after "c", trailing blank ignored
    EXPECT_EQ(after.x, w);
    UEditText::SetSelection(e, 3, 3);
    SRect caret;
    UEditText::GetCaretRect(e, &caret);
    // The text ends at x w, but the caret there is placed one pixel back, at w - 1, so that it
    // still shows inside the field.
    EXPECT_EQ(caret.left, w - 1);
    const SPoint click = {w - 1, 2};
    EXPECT_EQ(UEditText::OffsetAtPoint(e, &click), 3u);
}

TEST_F(EditTextTest, FontChangesRewrapAndReport) {
    Set("some words that wrap around a narrow box of text");
    const u32 lines = UEditText::GetLineCount(e);
    UEditText::SetFontId(e, 999);   // from 256 on: 0, the same font
    EXPECT_EQ(rec.changed, 0);
    SRect narrow = {0, 0, 60, 400};
    // New bounds wrap the text again without calling Changed, since the text itself is the same.
    UEditText::SetBounds(e, &narrow);
    EXPECT_GT(UEditText::GetLineCount(e), lines);
    EXPECT_EQ(Starts(e), FullWrap());
    EXPECT_EQ(rec.changed, 0);
    EXPECT_EQ(UEditText::GetTextColorIndex(e), 11);
    // An explicit colour takes the place of the theme colour, and the index then reads 0 instead
    // of 11.
    UEditText::SetTextColor(e, 0x00112233);
    EXPECT_EQ(UEditText::GetTextColorIndex(e), 0);
    EXPECT_EQ(UEditText::GetTextColor(e), 0x00112233u);
}

// Each setter replaces the whole text, and the matching getter reads the value back from that
// text: -56 follows 1234 and comes back alone.
TEST_F(EditTextTest, NumbersAndTimes) {
    UEditText::SetNumber(e, 1234, 0);
    EXPECT_EQ(Text(), "1234");
    EXPECT_EQ(UEditText::GetNumber(e, 0), 1234u);
    UEditText::SetSignedNumber(e, -56, 0);
    EXPECT_EQ(UEditText::GetSignedNumber(e, 0), -56);
    UEditText::SetFourCharCode(e, FourCC("TEXT"), 0);
    EXPECT_EQ(UEditText::GetFourCharCode(e, 0), FourCC("TEXT"));
}

// Flags without a date or time bit format nothing; a time bit formats the weekday and time.
TEST_F(EditTextTest, SetTimeContract) {
    Set("old");
    // The old text is replaced even when the flags format nothing, so the result is empty and not
    // "old".
    UEditText::SetTime(e, 3300000000000ull, 0);
    EXPECT_EQ(Text(), "");
    UEditText::SetTime(e, 3300000000000ull, 0x3400);
    EXPECT_FALSE(Text().empty());
}

TEST_F(EditTextTest, DrawPaintsCaretSelectionAndText) {
    // The bounds leave 4 pixels free on every side of the 200 by 64 image, so drawing and probing
    // stay inside it.
    Make(0, {4, 4, 196, 60});
    Set("select me");
    SImagePort* port = UImage::New(200, 64);
    UImage::FillAll(port, UColor::kWhite);
    UEditText::Draw(e, port);
    SRect caret;
    UEditText::GetCaretRect(e, &caret);
    EXPECT_EQ(UImage::GetPixel(port, caret.left, caret.top + 1), UThemeDraw::GetThemeColor(14));
    UEditText::SetSelection(e, 0, 6);
    // The image is painted white before each draw, or pixels from the previous draw could satisfy
    // the next check.
    UImage::FillAll(port, UColor::kWhite);
    UEditText::Draw(e, port);
    // GetSelectionRects fills three rectangles: the part on the first line, the lines between, and
    // the part on the last line. A selection on one line is in the first.
    SRect rects[3];
    UEditText::GetSelectionRects(e, rects);
    EXPECT_EQ(UImage::GetPixel(port, rects[0].left, rects[0].bottom - 1), UThemeDraw::GetThemeColor(12));
    // Unfocused: a 2-pixel outline, the inside left clear.
    UEditText::SetFocused(e, false);
    UImage::FillAll(port, UColor::kWhite);
    UEditText::Draw(e, port);
    EXPECT_EQ(UImage::GetPixel(port, rects[0].left + 1, rects[0].top + 1), UThemeDraw::GetThemeColor(12));
    // Two points inside the outline are probed and only both being in the selection colour fails,
    // so that a glyph or edge pixel at one of them cannot decide the result.
    EXPECT_EQ(UImage::GetPixel(port, rects[0].left + 3, rects[0].bottom - 3) == UThemeDraw::GetThemeColor(12) &&
                  UImage::GetPixel(port, rects[0].left + 4, rects[0].bottom - 4) == UThemeDraw::GetThemeColor(12),
              false);
    UImage::Dispose(&port);
}

// The text is drawn in the theme colour of its index, unless the font carries a colour of its own;
// an unfocused selection over several lines is one 2-pixel outline.
TEST_F(EditTextTest, DrawColoursAndTheOutlineOverSeveralLines) {
    Make(0, {4, 4, 196, 120});
    // The text has no space to break at, so lines break inside it, and every full line spans the
    // field's width.
    Set("IIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIII");
    ASSERT_GE(UEditText::GetLineCount(e), 3u);
    SImagePort* port = UImage::New(200, 124);
    // Counts exact colour matches over the whole image. Edge pixels blended with the white
    // background do not count, so the checks ask only for more than none, or for none.
    auto count = [&](SColor c) {
        u32 n = 0;
        for (i32 y = 0; y < 124; ++y)
            for (i32 x = 0; x < 200; ++x) n += UImage::GetPixel(port, x, y) == c;
        return n;
    };
    UEditText::SetFocused(e, false);
    UImage::FillAll(port, UColor::kWhite);
    UEditText::Draw(e, port);
    EXPECT_GT(count(UThemeDraw::GetThemeColor(11)), 0u);
    const SColor own = UColor::Make(1, 2, 250);
    SFontDesc coloured = UFontDesc::NewFromFields(UFontDesc::FamilyId(0), nullptr, 0, 0x1000, 1, own);
    UEditText::SetFont(e, coloured, false);
    UFontDesc::Release(&coloured);
    UImage::FillAll(port, UColor::kWhite);
    UEditText::Draw(e, port);
    EXPECT_GT(count(own), 0u);
    // None of theme colour 11 may be left, which shows that the font's own colour replaces it for
    // the whole text.
    EXPECT_EQ(count(UThemeDraw::GetThemeColor(11)), 0u);
    // Selection from the middle of line 0 to the middle of line 2.
    const std::vector<u32> st = Starts(e);
    UEditText::SetSelection(e, st[0] + 10, st[2] + 5);
    UImage::FillAll(port, UColor::kWhite);
    UEditText::Draw(e, port);
    SRect r[3];
    UEditText::GetSelectionRects(e, r);
    const SColor sel = UThemeDraw::GetThemeColor(12);
    EXPECT_EQ(UImage::GetPixel(port, r[1].left, r[1].top + 2), sel);          // the left side of the middle
    EXPECT_EQ(UImage::GetPixel(port, r[1].right - 1, r[1].top + 2), sel);     // the right side
    EXPECT_EQ(UImage::GetPixel(port, r[0].left, r[0].top), sel);              // the first part's corner
    EXPECT_EQ(UImage::GetPixel(port, r[2].right - 1, r[2].bottom - 1), sel);  // the last part's corner
    // Three pixels in is the first place past the 2-pixel outline along both edges.
    EXPECT_NE(UImage::GetPixel(port, r[1].left + 3, r[1].top + 3), sel);      // inside: not filled
    EXPECT_NE(UImage::GetPixel(port, r[0].left - 1, r[0].top + 1), sel);      // left of the first part: outside
    UImage::Dispose(&port);
}

// Random edits at random widths: the incremental re-wrap always equals a full wrap, and the
// selection stays ordered, inside the text and on character starts.
TEST_F(EditTextTest, RandomEditsKeepTheWrapConsistent) {
    // The seed is fixed, so a failing round and step can be run again.
    std::mt19937 rng(20261219);
    // The lone C3 and A9 can join into an é or split away from one as edits land between them,
    // which changes characters next to the edited bytes as well.
    const char* pieces[] = {"a", "word ", " ", "  ", "\n", "/", "path/to/", "\xC3\xA9", "\xE2\x82\xAC",
                            "\xF0\x9F\x98\x80", "long-unbroken-stretch-of-letters", "\xC3", "\xA9", "x y z "};
    for (int round = 0; round < 40; ++round) {
        const i32 width = 1 + i32(rng() % 160);
        Make(0, {0, 0, width, 1000});
        for (int step = 0; step < 60; ++step) {
            const u32 n = UEditText::GetTextLength(e);
            const u32 op = rng() % 4;
            // Positions run from 0 to n inclusive, so appending at the end is covered.
            const u32 at = n ? rng() % (n + 1) : 0;
            std::string ins;
            // Joins none to three pieces. With none, the insertion has no bytes and the
            // replacement only deletes.
            for (u32 k = rng() % 4; k-- > 0;) ins += pieces[rng() % (sizeof pieces / sizeof *pieces)];
            const u8* p = reinterpret_cast<const u8*>(ins.data());
            if (op == 0) UEditText::InsertText(e, at, p, u32(ins.size()), rng() % 2);
            else if (op == 1) UEditText::DeleteText(e, at, rng() % 12, rng() % 2);
            else if (op == 2) UEditText::ReplaceText(e, at, rng() % 6, p, u32(ins.size()), rng() % 2);
            else UEditText::SetSelection(e, rng() % (n + 2), rng() % (n + 2));
            // Compared after every step, because a wrong line start would otherwise be carried on
            // and show up far from the edit that caused it.
            ASSERT_EQ(Starts(e), FullWrap()) << "round " << round << " step " << step << " width " << width;
            u32 s, t;
            UEditText::GetSelection(e, &s, &t);
            const u32 len = UEditText::GetTextLength(e);
            ASSERT_LE(s, t);
            ASSERT_LE(t, len);
            const u8* text = UEditText::GetTextPtr(e, nullptr, nullptr);
            ASSERT_FALSE(InsideCharacter(text, len, s)) << Hex(text, len) << " at " << s;
            ASSERT_FALSE(InsideCharacter(text, len, t)) << Hex(text, len) << " at " << t;
        }
        // Rounds 9, 19, 29 and 39 also change the width of a text shaped by 60 edits, which covers
        // the re-wrap that bounds cause.
        if (round % 10 == 9) {
            const i32 w2 = 1 + i32(rng() % 200);
            SRect b = {0, 0, w2, 1000};
            UEditText::SetBounds(e, &b);
            ASSERT_EQ(Starts(e), FullWrap());
        }
    }
}

// In a field narrower than one character every line holds one, and a malformed four-byte lead
// reads as one character over the three bytes after it: cutting the text's last byte changes the
// break of a line three lines back, which the re-wrap must reach.
TEST_F(EditTextTest, ANarrowFieldRewrapsLinesAWholeCharacterBack) {
    Make(0, {0, 0, 11, 1000});
    const u8 text[] = {0x4A, 0x60, 0xF3, 0x20, 0x00, 0x3B, 0xCE};
    // The text holds a zero byte, so its length has to come from the array, 7 bytes, and not from
    // a terminator.
    UEditText::InsertText(e, 0, text, sizeof text, false);
    ASSERT_EQ(Starts(e), FullWrap());
    // The edit is at offset 6 while the lead byte F3 is at offset 2. A re-wrap that began only at
    // the edited line or the one before would leave an old break in place; putting the byte back
    // tests the other direction.
    UEditText::DeleteText(e, 6, 1, false);
    EXPECT_EQ(Starts(e), FullWrap());
    UEditText::InsertText(e, 6, text + 6, 1, false);
    EXPECT_EQ(Starts(e), FullWrap());
}

TEST_F(EditTextTest, LineOfOffsetAtLineStarts) {
    Make(0, {0, 0, i32(Width("aaaa ")), 500});
    Set("aaaa bbbb cccc dddd");
    ASSERT_EQ(UEditText::GetLineCount(e), 4u);
    const std::vector<u32> st = Starts(e);
    for (u32 line = 0; line < 4; ++line) {
        EXPECT_EQ(UEditText::LineOfOffset(e, st[line]), line);
        EXPECT_EQ(UEditText::LineOfOffset(e, st[line + 1] - 1), line);
    }
    // Offsets past the end give the last line.
    EXPECT_EQ(UEditText::LineOfOffset(e, 9999), 3u);
}

TEST_F(EditTextTest, AFailedFontChangeKeepsTheOldFontAndLines) {
    Set("some words that wrap around a narrow box of text");
    SRect narrow = {0, 0, 80, 400};
    UEditText::SetBounds(e, &narrow);
    const std::vector<u32> before = Starts(e);
    const SFontDesc font = UEditText::GetFont(e);
    rec.Reset();
    // Static, so that the lambda below can name it without a capture.
    static SFontObject bogus = {};   // not a live font object
    EXPECT_NE(CodeOf([](void* c) { UEditText::SetFont(static_cast<SEditText*>(c), SFontDesc(&bogus), false); }, e), 0u);
    // The failed call must leave font, line starts and Changed count as they were; a font stored
    // before the error would no longer match the lines on screen.
    EXPECT_EQ(UEditText::GetFont(e), font);
    EXPECT_EQ(Starts(e), before);
    EXPECT_EQ(rec.changed, 0);
    // A real change re-wraps, redraws and reports once.
    SFontDesc other = UFontDesc::NewFromFields(UFontDesc::FamilyId(3), nullptr, 0, 0, 1, 0);
    UEditText::SetFont(e, other, false);
    UFontDesc::Release(&other);
    EXPECT_EQ(rec.changed, 1);
    EXPECT_EQ(Starts(e), FullWrap());
    // The cached line height has to follow the font, since content height and caret position are
    // built from it.
    EXPECT_EQ(e->lineHeight, UFontDesc::GetLineHeight(UEditText::GetFont(e)));
}

TEST_F(EditTextTest, BuffersDetachAdoptAndLend) {
    Set("hello");
    u32 length = 0, capacity = 0;
    // Detaching passes the buffer to the caller and leaves an empty engine with one line, reported
    // as one change.
    u8* taken = UEditText::DetachText(e, &length, &capacity);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(length, 5u);
    EXPECT_GE(capacity, 5u);
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(rec.changed, 1);
    EXPECT_EQ(UEditText::GetLineCount(e), 1u);
    // Lent back: the engine reads it but does not free the buffer it replaces.
    UEditText::SetTextBuffer(e, taken, length, capacity);
    EXPECT_EQ(Text(), "hello");
    u8* again = UEditText::DetachText(e, nullptr, nullptr);
    // The same pointer comes back, so lending copies nothing and the caller's buffer must outlive
    // its use by the engine.
    EXPECT_EQ(again, taken);
    UEditText::AdoptText(e, taken, length, capacity);   // the engine owns it now
    EXPECT_EQ(Text(), "hello");
    struct Case { bool adopt; bool data; u32 length, capacity; };
    // The four refused forms are a length of 6 over a capacity of 5, for adopting and for lending,
    // an adopted null with capacity 4, and a lent block with capacity 0.
    const Case bad[] = {{true, true, 6, 5}, {true, false, 0, 4}, {false, true, 6, 5}, {false, true, 0, 0}};
    for (const Case& c : bad) {
        SCOPED_TRACE(c.length * 10 + c.capacity);
        static u8 block[8];
        struct Args { SEditText* e; Case c; } args{e, c};
        EXPECT_EQ(CodeOf([](void* p) {
                      auto* a = static_cast<Args*>(p);
                      u8* d = a->c.data ? block : nullptr;
                      if (a->c.adopt) UEditText::AdoptText(a->e, d, a->c.length, a->c.capacity);
                      else UEditText::SetTextBuffer(a->e, d, a->c.length, a->c.capacity);
                  }, &args),
                  0x10002u);
    }
    // Arguments are refused before the current text is given up, so "hello" is still there after
    // all four errors.
    EXPECT_EQ(Text(), "hello");
}

TEST_F(EditTextTest, FocusEditableSelectableAndOptions) {
    Set("text");
    // A new engine already has the focus, and the return value tells whether the state changed.
    EXPECT_FALSE(UEditText::SetFocused(e, true));
    EXPECT_TRUE(UEditText::SetFocused(e, false));
    EXPECT_FALSE(e->state & EditState::CaretShown);
    EXPECT_TRUE(UEditText::SetFocused(e, true));
    EXPECT_TRUE(e->state & EditState::CaretShown);
    UEditText::SetEditable(e, false);
    EXPECT_EQ(UEditText::GetOptions(e), 0x01);
    EXPECT_FALSE(e->state & EditState::CaretShown);
    // Not selectable sets both bits, 0x03. Making it selectable again takes back only 0x02, so the
    // read-only bit has to be cleared by SetEditable.
    UEditText::SetSelectable(e, false);
    EXPECT_EQ(UEditText::GetOptions(e), 0x03);
    UEditText::SetSelectable(e, true);
    EXPECT_EQ(UEditText::GetOptions(e), 0x01);
    UEditText::SetEditable(e, true);
    EXPECT_EQ(UEditText::GetOptions(e), 0x00);
    EXPECT_TRUE(UEditText::SetOptions(e, 0x02));
    EXPECT_EQ(UEditText::GetOptions(e), 0x03);
    EXPECT_FALSE(UEditText::SetOptions(e, 0x03));
    // The first number is a mask of the bits to change and the second their new values; the result
    // is the new option set. From 0x03, mask 0x07 with 0x04 gives 0x04, then mask 0x01 with 0x01
    // gives 0x05.
    EXPECT_EQ(UEditText::ChangeOptions(e, 0x07, 0x04), 0x04);
    EXPECT_EQ(UEditText::ChangeOptions(e, 0x01, 0x01), 0x05);
}

TEST_F(EditTextTest, RedrawsCoverTheChangedBandAndSelectionDifference) {
    Make(0, {0, 0, i32(Width("aaaa ")), 500});
    Set("aaaa bbbb cccc dddd eeee");   // five lines
    ASSERT_EQ(UEditText::GetLineCount(e), 5u);
    const u8 x = 'x';
    UEditText::InsertText(e, 6, &x, 1, false);   // line 1 grows: lines 1 and on may move
    EXPECT_EQ(rec.lastArea.left, 0);
    EXPECT_LE(rec.lastArea.top, i32(lh));
    EXPECT_GE(rec.lastArea.bottom, i32(2 * lh));
    EXPECT_EQ(Starts(e), FullWrap());
    // Both selections non-empty while focused: only the ends that moved are redrawn.
    UEditText::SetSelection(e, 0, 3);
    rec.Reset();
    // Going from 0 to 3 down to 0 to 2 changes only the stretch from 2 to 3, and that must arrive
    // as a single redraw.
    UEditText::SetSelection(e, 0, 2);
    ASSERT_EQ(rec.invalidations, 1);
    const SRect r = UEditText::RangeRect(e, 2, 3);
    EXPECT_EQ(rec.lastArea.left, r.left);
    EXPECT_EQ(rec.lastArea.right, r.right);
    // A range that ends at a line start does not reach into that line.
    const u32 lineTwo = Starts(e)[2];
    const SRect toStart = UEditText::RangeRect(e, 1, lineTwo);
    EXPECT_EQ(toStart.bottom, i32(2 * lh));
}

TEST_F(EditTextTest, InsertionBoundsAndContentHeight) {
    Set("one\ntwo\n");
    EXPECT_EQ(UEditText::GetContentHeight(e), 3 * lh);
    // The offset 99 is clipped to 8, behind the last line feed, so the caret stands on the third
    // row.
    UEditText::SetSelection(e, 99, 99);
    SRect r;
    UEditText::GetInsertionBounds(e, &r);
    EXPECT_EQ(r.top, i32(bounds.top + 2 * lh));
    EXPECT_EQ(r.left, bounds.left);
    UEditText::SetSelection(e, 0, 5);
    // With a selection the insertion bounds take the selection's top and bottom, and there is no
    // caret rectangle to ask for.
    UEditText::GetInsertionBounds(e, &r);
    SRect sel;
    UEditText::GetSelectionBounds(e, &sel);
    EXPECT_EQ(r.top, sel.top);
    EXPECT_EQ(r.bottom, sel.bottom);
    SRect caret;
    EXPECT_FALSE(UEditText::GetCaretRect(e, &caret));
}

// ---- input -------------------------------------------------------------------------------------------

struct FakeMs {
    // Shared by the tests and never set back, so time only moves forward from one test to the
    // next, as a monotonic clock needs.
    static inline u64 now = 5000000000ull;   // microseconds
    static u64 Read() { return now; }
};

// Replaces the timer's clock source for the length of each test. TearDown hands back the default,
// or later tests would run on a clock that stands still.
class EditInputTest : public EditTextTest {
protected:
    void SetUp() override {
        EditTextTest::SetUp();
        UTimer::SetClockSource(&FakeMs::Read);
        UTimer::GetMilliseconds();   // the monotonic clock takes its first reading
    }
    void TearDown() override {
        UTimer::SetClockSource(nullptr);
        EditTextTest::TearDown();
    }
    // Aims one pixel right of and below the offset's point, so the hit falls on the character that
    // starts there. The event is a press; callers change kind to make a move or a release out of
    // it.
    SInputEvent Mouse(u32 offset, u32 modifiers = 0) {
        const SPoint p = UEditText::PointOfOffset(e, offset);
        SInputEvent ev{};
        ev.kind = kEventMouseDown;
        ev.modifiers = modifiers;
        ev.x = p.x + 1;
        ev.y = p.y + 1;
        return ev;
    }
    // Presses and releases at the same point without moving the clock, so only Wait decides
    // whether the next click joins this one.
    void Click(u32 offset, u32 modifiers = 0) {
        SInputEvent ev = Mouse(offset, modifiers);
        UEditText::MouseDown(e, &ev);
        ev.kind = kEventMouseUp;
        UEditText::MouseUp(e, &ev);
    }
    // Widened before multiplying, because milliseconds times 1000 overflows 32 bits after a little
    // over an hour.
    void Wait(u32 ms) { FakeMs::now += u64(ms) * 1000; }
};

// The key table: selection moves from a start state.
TEST_F(EditInputTest, KeyTable) {
    const std::string text = "one two\nthree four\nfive";   // lines 0..8, 8..19, 19..23
    struct Case { u32 s, t, key, mods, wantS, wantT; const char* what; };
    const Case cases[] = {
        {4, 7, kKeyLeft, 0, 4, 4, "Left on a selection: its start"},
        {4, 7, kKeyRight, 0, 7, 7, "Right on a selection: its end"},
        {4, 4, kKeyLeft, 0, 3, 3, "Left by a character"},
        {4, 7, kKeyLeft, kModShift, 3, 7, "Shift-Left moves only the start"},
        {4, 7, kKeyRight, kModShift, 4, 8, "Shift-Right moves only the end"},
        {10, 10, kKeyLeft, kModControl, 8, 8, "Control-Left: the line start"},
        {10, 10, kKeyRight, kModCommand, 18, 18, "Command-Right: the line end, before its line feed"},
        {6, 6, kKeyLeft, kModAlt, 4, 4, "Alt-Left: the word start"},
        {0, 0, kKeyLeft, kModAlt, 0, 0, "Alt-Left at 0 stays at 0"},
        {4, 4, kKeyRight, kModAlt, 7, 7, "Alt-Right: the word end"},
        {2, 2, kKeyUp, 0, 0, 0, "Up on the first line: 0"},
        {21, 21, kKeyDown, 0, 23, 23, "Down on the last line: the end"},
        {10, 10, kKeyUp, kModControl, 0, 0, "Control-Up: 0"},
        {10, 10, kKeyDown, kModControl, 23, 23, "Control-Down: the end"},
        {4, 7, kKeyHome, kModShift, 0, 0, "Home collapses even with Shift"},
        {4, 7, kKeyEnd, kModShift, 23, 23, "End collapses even with Shift"},
        {4, 4, kKeyKeypadEnter, 0, 0, 23, "keypad Enter selects all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Set(text);
        UEditText::SetSelection(e, c.s, c.t);
        rec.Reset();
        EXPECT_TRUE(Key(c.key, c.mods));
        EXPECT_EQ(Sel(), std::make_pair(c.wantS, c.wantT));
        // A key that leaves the selection where it was, such as Alt-Left at 0, is still handled
        // but reports nothing.
        const bool moved = c.s != c.wantS || c.t != c.wantT;
        EXPECT_EQ(rec.changed, moved ? 1 : 0);
        EXPECT_EQ(rec.selectionOnly, moved ? 1 : 0);
        EXPECT_EQ(rec.byUser, moved ? 1 : 0);
    }
}

TEST_F(EditInputTest, UpAndDownMoveByLines) {
    Set("abc\ndef\nghi");
    UEditText::SetSelection(e, 5, 5);
    EXPECT_TRUE(Key(kKeyDown));
    // Only the line is checked, because the offset reached within it depends on the widths of the
    // letters.
    EXPECT_EQ(UEditText::LineOfOffset(e, Sel().first), 2u);
    EXPECT_TRUE(Key(kKeyUp));
    EXPECT_EQ(UEditText::LineOfOffset(e, Sel().first), 1u);
}

TEST_F(EditInputTest, UnhandledKeysAndReadOnly) {
    Set("text");
    EXPECT_FALSE(Key(0x39));
    for (u32 k : {0xE0u, 0xE1u, 0xE2u, 0xE4u, 0xE5u, 0xE6u}) EXPECT_FALSE(Key(k));
    EXPECT_FALSE(Key(kKeyEscape));   // no option 0x04
    Make(EditOption::EscapeClears);
    Set("text");
    // Clearing through Escape counts as the user's change, unlike a clear made by the program.
    EXPECT_TRUE(Key(kKeyEscape));
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(rec.changed, 1);
    EXPECT_EQ(rec.byUser, 1);
    // Read-only refuses typing and both deletes by returning false, so the host sees them as
    // unhandled, while moving the caret still works.
    Make(EditOption::ReadOnly);
    Set("text");
    EXPECT_FALSE(Type('x'));
    EXPECT_FALSE(Key(kKeyDelete));
    EXPECT_FALSE(Key(kKeyForwardDelete));
    EXPECT_TRUE(Key(kKeyLeft));
    EXPECT_TRUE(Type('z', kModHotKey | kModControl));
    EXPECT_TRUE(Type('v', kModHotKey | kModControl));   // handled, nothing done
    EXPECT_EQ(Text(), "text");
    Make(EditOption::NotSelectable);
    Set("text");
    EXPECT_FALSE(Key(kKeyLeft));
    // The select-all shortcut is taken as handled in a field that cannot be selected, but the
    // selection stays at 0.
    EXPECT_TRUE(Type('a', kModHotKey | kModControl));
    EXPECT_EQ(Sel(), std::make_pair(0u, 0u));
}

TEST_F(EditInputTest, TypingAndDeleting) {
    Set("hello");
    UEditText::SetSelection(e, 1, 4);
    // Typing over the selection 1 to 4 removes three bytes and inserts the two of é, reported as
    // one change; the caret ends at 1 + 2 = 3.
    EXPECT_TRUE(Type(0xE9));
    EXPECT_EQ(Text(), "h\xC3\xA9o");
    EXPECT_EQ(rec.changed, 1);
    EXPECT_EQ(rec.byUser, 1);
    EXPECT_EQ(rec.selectionOnly, 0);
    EXPECT_EQ(Sel(), std::make_pair(3u, 3u));
    rec.Reset();
    EXPECT_TRUE(Key(kKeyLeft));   // one byte back, then to the character's first byte
    EXPECT_EQ(Sel(), std::make_pair(1u, 1u));
    EXPECT_TRUE(Key(kKeyRight));
    EXPECT_EQ(Sel(), std::make_pair(3u, 3u));
    Set("a\xE2\x82\xAC");
    UEditText::SetSelection(e, 4, 4);
    EXPECT_TRUE(Key(kKeyLeft));     // after a three-byte character: onto its first byte
    EXPECT_EQ(Sel(), std::make_pair(1u, 1u));
    UEditText::SetSelection(e, 4, 4);
    rec.Reset();
    EXPECT_TRUE(Key(kKeyDelete));   // all three bytes of the euro sign
    EXPECT_EQ(Text(), "a");
    EXPECT_EQ(rec.changed, 1);
    rec.Reset();
    // Delete at the start and forward Delete at the end are handled without touching the text. The
    // one check of rec.changed below covers them together.
    UEditText::SetSelection(e, 0, 0);
    EXPECT_TRUE(Key(kKeyDelete));
    UEditText::SetSelection(e, 1, 1);
    EXPECT_TRUE(Key(kKeyForwardDelete));
    EXPECT_TRUE(Key(0x53));
    EXPECT_EQ(Text(), "a");
    EXPECT_EQ(rec.changed, 0);
    UEditText::SetSelection(e, 0, 0);
    EXPECT_TRUE(Key(kKeyForwardDelete));
    EXPECT_EQ(Text(), "");
    // Return and HotKey-Return type a line feed.
    EXPECT_TRUE(Type(10));
    EXPECT_TRUE(Type(10, kModHotKey | kModControl));
    EXPECT_EQ(Text(), "\n\n");
    EXPECT_FALSE(Type('q', kModHotKey | kModControl));   // no shortcut, no Control and Alt together
    EXPECT_TRUE(Type('q', kModHotKey | kModControl | kModAlt));
    EXPECT_EQ(Text(), "\n\nq");
}

TEST_F(EditInputTest, MaskRefusesTypedCharacters) {
    SPString digits = {10, {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}};
    UEditText::SetCharacterFilter(e, &digits, false);
    // A refused character returns false, so typing it looks like an unhandled key and not like a
    // handled one without effect.
    EXPECT_FALSE(Type('a'));
    EXPECT_FALSE(Type(0xE9));
    EXPECT_TRUE(Type('7'));
    EXPECT_TRUE(Type(0x20AC));   // from U+0100 on nothing is refused
    EXPECT_EQ(Text(), "7\xE2\x82\xAC");
}

// A selection that reads as hex becomes the character with that code, and a single selected
// character becomes its code, four digits up to FFFF and six beyond. Hex is tried first: "0" is
// refused as code 0 and not spelled out as a code.
TEST_F(EditInputTest, HexToggle) {
    struct Case { const char* text; u32 s, t; const char* want; };
    const Case cases[] = {
        {"e9", 0, 2, "\xC3\xA9"},
        {"\xC3\xA9", 0, 2, "00E9"},
        {"1F600", 0, 5, "\xF0\x9F\x98\x80"},
        {"\xF0\x9F\x98\x80", 0, 4, "01F600"},
        {"123456789", 0, 9, "123456789"},    // nine bytes: beep
        {"0", 0, 1, "0"},                    // no character 0
        {"D800", 0, 4, "D800"},              // a surrogate
        {"110000", 0, 6, "110000"},          // past U+10FFFF
        {"ab", 0, 0, "ab"},                  // nothing selected
        {"xy", 0, 2, "xy"},                  // two characters, not hex
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Set(c.text);
        UEditText::SetSelection(e, c.s, c.t);
        rec.Reset();
        // The shortcut is handled even when the toggle refuses, so only the text and the change
        // count tell the two results apart.
        EXPECT_TRUE(Type('u', kModHotKey | kModControl | kModShift));
        EXPECT_EQ(Text(), c.want);
        EXPECT_EQ(rec.changed, std::string(c.text) != c.want ? 1 : 0);
    }
    Make(EditOption::ReadOnly);
    Set("e9");
    UEditText::SetSelection(e, 0, 2);
    UEditText::ToggleHexCode(e);
    EXPECT_EQ(Text(), "e9");
}

TEST_F(EditInputTest, MultipleClicksOnTheEnginesClock) {
    Set("alpha beta gamma\ndelta");
    Click(8);
    EXPECT_EQ(Sel(), std::make_pair(8u, 8u));
    // The waits of 100 and 600 milliseconds lie on either side of the multiple-click limit;
    // changing that limit past either value breaks these steps.
    Wait(100);
    Click(8);
    EXPECT_EQ(Sel(), std::make_pair(6u, 10u));   // the word
    Wait(100);
    Click(8);
    EXPECT_EQ(Sel(), std::make_pair(0u, 17u));   // the wrapped line with its line feed
    Wait(600);
    Click(8);
    EXPECT_EQ(Sel(), std::make_pair(8u, 8u));    // too late: a single click again
    Wait(600);
    Click(8);
    EXPECT_EQ(Sel(), std::make_pair(8u, 8u));
    Wait(100);
    Click(2);                                     // quick but elsewhere: a single click
    EXPECT_EQ(Sel(), std::make_pair(2u, 2u));
    // Shift extends from the far end in the unit of the last multiple click.
    Wait(600);
    Click(7);
    Wait(100);
    Click(7);
    EXPECT_EQ(Sel(), std::make_pair(6u, 10u));
    // Waits past the limit, so the Shift-click counts on its own and not as a third click.
    Wait(600);
    Click(13, kModShift);
    // The last double click took a word, so Shift extends by words: 13 lies in "gamma", 11 to 16,
    // and the end goes to 16 while 6 stays.
    EXPECT_EQ(Sel(), std::make_pair(6u, 16u));
}

TEST_F(EditInputTest, DragSelectsAndPressInsideTheSelectionCollapses) {
    Set("alpha beta gamma");
    SInputEvent down = Mouse(2);
    UEditText::MouseDown(e, &down);
    SInputEvent move = Mouse(9);
    move.kind = kEventMouseMove;
    UEditText::MouseMove(e, &move);
    EXPECT_EQ(Sel(), std::make_pair(2u, 9u));
    move.kind = kEventMouseUp;
    UEditText::MouseUp(e, &move);
    // Without this pause the next press could count as a second click and select a word.
    Wait(600);
    SInputEvent inside = Mouse(5);
    UEditText::MouseDown(e, &inside);
    // A press inside the selection leaves it alone, and only the release without a move puts the
    // caret at 5.
    EXPECT_EQ(Sel(), std::make_pair(2u, 9u));
    inside.kind = kEventMouseUp;
    UEditText::MouseUp(e, &inside);
    EXPECT_EQ(Sel(), std::make_pair(5u, 5u));
}

TEST_F(EditInputTest, ControlClickOnPlainTextSelectsNothing) {
    Set("no address here");
    UEditText::SetSelection(e, 1, 1);
    Click(4, kModControl);
    EXPECT_EQ(Sel(), std::make_pair(1u, 1u));
    EXPECT_FALSE(e->state & EditState::UrlClick);
    Set("see www.example.com now");
    SInputEvent down = Mouse(10, kModControl);
    UEditText::MouseDown(e, &down);
    // The press selects the address it hits, 4 to 19, and marks the click. The opener runs on
    // release, so this test stops at the press.
    EXPECT_EQ(Sel(), std::make_pair(4u, 19u));
    EXPECT_TRUE(e->state & EditState::UrlClick);
}

// Gives a fixed origin to the engine, which needs this callback to open its context menu.
void Origin(void*, i32* dx, i32* dy) {
    *dx = 100;
    *dy = 200;
}

struct MenuRow {
    u32 command;
    // Points into strings kept by Rows and is valid until Rows is called again.
    const char* text;
    bool disabled;
};

// The open context menu's rows, separators as command 0.
std::vector<MenuRow> Rows(SMenu* menu) {
    std::vector<MenuRow> rows;
    // Static, so that the pointers in the returned rows outlive the call. The next call clears
    // these strings, so an earlier result must not be read after it.
    static std::vector<std::string> texts;
    texts.clear();
    // Short strings keep their characters inside the object, so growing the vector would move them
    // and leave earlier c_str pointers dangling. A menu of more than 16 rows needs a larger
    // reserve.
    texts.reserve(16);
    for (u32 i = 0; i < UMenu::GetItemCount(menu); ++i) {
        u8 buf[256];
        const u32 n = UMenu::GetItemText(menu, i, buf, sizeof buf);
        texts.emplace_back(reinterpret_cast<char*>(buf), n);
        rows.push_back({UMenu::IsSeparator(menu, i) ? 0 : UMenu::GetItemCommand(menu, i), texts.back().c_str(),
                        !UMenu::IsItemEnabled(menu, i)});
    }
    return rows;
}

TEST_F(EditInputTest, ContextMenuItems) {
    Set("visit www.example.com today");
    UEditText::SetGetOriginCallback(e, Origin, nullptr);
    UEditText::SetSelection(e, 0, 5);
    SInputEvent right = Mouse(12, kModRightButton);
    UEditText::MouseDown(e, &right);
    EXPECT_EQ(Sel(), std::make_pair(12u, 12u));   // outside the selection: the caret moves there
    ASSERT_TRUE(UMenu::IsMenu(e->contextMenu));
    std::vector<MenuRow> rows = Rows(e->contextMenu);
    // The caret has replaced the selection, so the first two items act on the whole text, and
    // offset 12 lies in the address at 6 to 21, which enables Open URL.
    const MenuRow outside[] = {{102, "Cut All", false}, {104, "Copy All", false}, {105, "Paste", false},
                               {106, "Select All", false}, {0, "", true}, {109, "Open URL", false},
                               {110, "Save Text Clipping...", false}, {0, "", true}, {115, "Clear", false}};
    ASSERT_EQ(rows.size(), std::size(outside));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].command, outside[i].command);
        EXPECT_STREQ(rows[i].text, outside[i].text);
        EXPECT_EQ(rows[i].disabled, outside[i].disabled);
    }
    EXPECT_EQ(UMenu::GetItemShortcut(e->contextMenu, 2, nullptr), 'V');
    // Inside the selection: Cut and Copy; no URL at the offset.
    UEditText::SetSelection(e, 0, 5);
    right = Mouse(2, kModRightButton);
    UEditText::MouseDown(e, &right);
    rows = Rows(e->contextMenu);
    EXPECT_STREQ(rows[0].text, "Cut");
    EXPECT_STREQ(rows[1].text, "Copy");
    EXPECT_EQ(UMenu::GetItemShortcut(e->contextMenu, 0, nullptr), 'X');
    EXPECT_TRUE(rows[5].disabled);
    // Choosing an item disposes the menu and runs the command.
    UMenu::ChooseItem(e->contextMenu, 3, 0);
    EXPECT_EQ(e->contextMenu, nullptr);
    EXPECT_EQ(Sel(), std::make_pair(0u, 27u));
    // An empty read-only text: every item disabled.
    Make(EditOption::ReadOnly);
    UEditText::SetGetOriginCallback(e, Origin, nullptr);
    // Built by hand at point 0, 0, because the text is empty and has no character to aim at.
    SInputEvent click{};
    click.kind = kEventMouseDown;
    click.modifiers = kModRightButton;
    UEditText::MouseDown(e, &click);
    ASSERT_TRUE(UMenu::IsMenu(e->contextMenu));
    for (const MenuRow& row : Rows(e->contextMenu)) EXPECT_TRUE(row.disabled) << row.text;
    // Without a GetOrigin callback no menu opens.
    Make(0);
    Set("text");
    UEditText::MouseDown(e, &click);
    EXPECT_EQ(e->contextMenu, nullptr);
}

TEST_F(EditInputTest, DragHandlersMeetTheStubs) {
    Set("text");
    SInputEvent ev = Mouse(1);
    // The drag calls raise 0x10004 here, and the hover flag must still be clear afterwards.
    // DragLeave is then called with no hover to end.
    EXPECT_EQ(CodeOf([](void* c) {
                  SInputEvent x{};
                  UEditText::DragOver(static_cast<SEditText*>(c), &x);
              }, e),
              0x10004u);
    EXPECT_EQ(CodeOf([](void* c) {
                  SInputEvent x{};
                  UEditText::Drop(static_cast<SEditText*>(c), &x);
              }, e),
              0x10004u);
    EXPECT_FALSE(e->state & EditState::DragHover);
    UEditText::DragLeave(e);
    EXPECT_TRUE(UEditText::IsOwnDrag(e, 0));
    (void)ev;
}

TEST_F(EditInputTest, PointerShapeIsSavedAndGivenBack) {
    Set("text");
    SInputEvent ev = Mouse(1);
    // Entering records the pointer shape and sets both flags; leaving clears both, so a later
    // enter starts from the same state.
    UEditText::MouseEnter(e, &ev);
    EXPECT_TRUE(e->state & EditState::CursorSet);
    EXPECT_TRUE(e->state & EditState::PointerInside);
    EXPECT_EQ(e->savedCursor, UWindow::GetCursorShape());
    UEditText::MouseLeave(e, &ev);
    EXPECT_FALSE(e->state & (EditState::CursorSet | EditState::PointerInside));
}

// URLs come from other people's text: the opener's refusals reach the host and nothing runs.
TEST_F(EditInputTest, UrlsTooLongOrDisguisedAreRefused) {
    struct Case { std::string text; u32 code; };
    const Case cases[] = {
        {"go www." + std::string(2100, 'a') + ".com now", 0x1000eu},
        {"go http://www.bank.com@elsewhere.example now", 0x40067u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Make(EditOption::ReadOnly);
        Set(c.text);
        // Offset 5 is inside the address in both texts, since each begins at 3 after "go ".
        SInputEvent down = Mouse(5, kModControl);
        UEditText::MouseDown(e, &down);
        ASSERT_TRUE(e->state & EditState::UrlClick);
        down.kind = kEventMouseUp;
        // Stays 0 when nothing is thrown, which then fails the comparison with the expected code.
        u32 code = 0;
        try {
            UEditText::MouseUp(e, &down);
        } catch (const SError& err) {
            code = err.code;
        }
        EXPECT_EQ(code, c.code);
        // The flags must be cleared although MouseUp ended by throwing, or the next mouse event
        // would continue a click that is over.
        EXPECT_FALSE(e->state & (EditState::UrlClick | EditState::Tracking));
        EXPECT_EQ(Text(), c.text);   // the engine goes on unchanged
    }
}

// Forward reference: the character palette beeps and changes nothing.
TEST_F(EditInputTest, PaletteStandIn) {
    Set("text");
    UEditText::SetSelection(e, 1, 3);
    rec.Reset();
    SInputEvent star{};
    star.kind = kEventKeyDown;
    star.keyCode = 0x55;
    star.modifiers = kModHotKey | kModControl;
    // The key is reported as handled although no palette opens.
    EXPECT_TRUE(UEditText::HandleKey(e, &star));
    EXPECT_EQ(e->palette, nullptr);
    EXPECT_EQ(Text(), "text");
    EXPECT_EQ(Sel(), std::make_pair(1u, 3u));
    EXPECT_EQ(rec.changed, 0);
}

TEST_F(EditInputTest, PaletteChoicesTypeTheCharacterOrItsCode) {
    struct Case { u32 code, modifiers, value; const char* want; };
    const Case cases[] = {
        {1, 0, 0xE9, "a\xC3\xA9"},
        {1, kModAlt, 0xE9, "a00E9"},
        {10, 0, 0xE9, "a"},   // cancelled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        Set("a");
        UEditText::SetSelection(e, 1, 1);
        // Calls the handler directly with a made-up message, so no palette is needed. Code 1 is a
        // choice whose character is in itemValue, and Alt asks for its four-digit code instead.
        SViewMessage m{};
        m.code = c.code;
        m.modifiers = c.modifiers;
        m.itemValue = c.value;
        UEditText::HandlePaletteChoice(e, &m);
        EXPECT_EQ(Text(), c.want);
    }
    // A choice that reaches a read-only engine is dropped.
    Make(EditOption::ReadOnly);
    Set("a");
    SViewMessage m{};
    m.code = 1;
    m.itemValue = 'b';
    UEditText::HandlePaletteChoice(e, &m);
    EXPECT_EQ(Text(), "a");
}

// A drag after a double click selects whole words from the first one.
TEST_F(EditInputTest, DragAfterADoubleClickGrowsByWords) {
    Set("alpha beta gamma delta");
    Click(8);
    Wait(100);
    SInputEvent down = Mouse(8);
    UEditText::MouseDown(e, &down);
    SInputEvent move = Mouse(13);
    move.kind = kEventMouseMove;
    UEditText::MouseMove(e, &move);
    // The double click took "beta", 6 to 10. Offset 13 is in "gamma", so the end grows to that
    // word's end, 16.
    EXPECT_EQ(Sel(), std::make_pair(6u, 16u));
    move = Mouse(2);
    move.kind = kEventMouseMove;
    UEditText::MouseMove(e, &move);
    // Moving to the other side takes "alpha" from its start and keeps the end of the first word,
    // so "beta" stays selected whichever way the drag goes.
    EXPECT_EQ(Sel(), std::make_pair(0u, 10u));
    move.kind = kEventMouseUp;
    UEditText::MouseUp(e, &move);
    EXPECT_FALSE(e->state & EditState::Tracking);
}

}  // namespace
