// The message list model: headers as built from the messages' fields, the null rules, insertion and
// removal with the indices they move, layout with folding, hit tests, the mouse, the block menu and
// keys reaching the right text, drawing on real pixels, font changes and clippings.
#include "client/news/MessageStack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ErrorCode.h"
#include "core/UMemory.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowInput.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UEditText.h"

namespace {

// The result points into the string and lives no longer than it does. In a call such as B("Ann")
// the temporary string lasts until the full call expression ends, so the pointer is good for that
// call and must not be kept after it.
const u8* B(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }
// Takes an explicit length because the buffers it reads are filled by count, with no terminator to
// rely on.
std::string Str(const u8* p, u32 n) { return std::string(reinterpret_cast<const char*>(p), n); }

std::string Lines(u32 n) {
    std::string s;
    for (u32 i = 1; i <= n; ++i) s += (i > 1 ? "\n" : "") + std::string("line ") + std::to_string(i);
    return s;
}

// The buffer starts uninitialised; only the bytes counted by the builder's return value are read.
// The call is an argument of Str, so the buffer is filled before the string is made from it.
std::string Header(STime date, const std::string& name, const std::string& login, const std::string& subject) {
    u8 out[kHeaderTextMax];
    return Str(out, BuildMessageHeader(date, B(name), u32(name.size()), B(login), u32(login.size()), B(subject),
                                       u32(subject.size()), out));
}

// The expected date comes from the formatter itself, with fixed flags, so the header tests compare
// against its output instead of a date spelled out by hand.
std::string DateText(STime date) {
    u8 out[64];
    return Str(out, UTime::FormatTime(date, out, sizeof out, 0x3420));
}

TEST(MessageHeader, IsSubjectThenPosterLoginAndDate) {
    const STime d = 3900000000000ULL;
    const std::string date = DateText(d);
    struct Case {
        const char *name, *login, *subject, *want;
    };
    // Both lengths exceed the 64 bytes that the last long-field check expects to survive, so the
    // name and the login are each seen to be cut.
    const std::string longName(70, 'n'), longLogin(80, 'l');
    // With the two bytes of "é" and "tail" the subject is 133 bytes long. A cut at 128 would keep
    // the first byte of "é" alone, so the expected subject stops at 127.
    std::string longSubject(127, 's');
    longSubject += "\xc3\xa9tail";   // the 128th byte would split "é"
    // The login is shown only when it adds something: it is dropped when empty or when it differs
    // from the name in case alone. Carriage returns and line feeds inside a field are removed, not
    // replaced, since a line feed separates the subject from the poster line.
    const Case cases[] = {
        {"Ann", "ann", "Hello", "Hello\n<Ann> "},
        {"Ann", "ANN", "Hello", "Hello\n<Ann> "},
        {"Ann", "", "Hello", "Hello\n<Ann> "},
        {"Ann", "bob", "Hello", "Hello\n<Ann> (bob) "},
        {"An\rn", "a\nb", "Two\r\nlines\n", "Twolines\n<Ann> (ab) "},
        {"", "", "", "\n<> "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        // Each wanted text already ends in a space and another is added here, so two spaces stand
        // before the date, as in "<Ann>  " followed by the date.
        EXPECT_EQ(Header(d, c.name, c.login, c.subject), std::string(c.want) + " " + date);
    }
    EXPECT_EQ(Header(d, longName, longLogin, longSubject),
              std::string(127, 's') + "\n<" + std::string(64, 'n') + "> (" + std::string(64, 'l') + ")  " + date);
    // A zero date is written as "-", with the same two spaces before it.
    EXPECT_EQ(Header(0, "Ann", "", "x"), "x\n<Ann>  -");
}

TEST(MessageStackNulls, FollowTheirRules) {
    EXPECT_EQ(ErrorCodeOf([] { CreateMessageStack(nullptr, 0, nullptr, nullptr); }), 0x10002u);
    // FreeMessageStack takes the address of the caller's pointer, so this passes a valid address
    // holding null. It and the four calls after it must return quietly; a null list reports height
    // 0, unlike an empty one, which reports 30.
    SMessageStack* none = nullptr;
    FreeMessageStack(&none);
    ResetMessageStack(nullptr, 4);
    RemoveStackMessage(nullptr, 0);
    EXPECT_EQ(GetStackContentHeight(nullptr), 0u);
    u8 buffer[8];
    const SRect r = {0, 0, 1, 1};
    SInputEvent e = {};
    // Each call must raise the same error for a null list. The other pointers are real where a
    // test value exists, and the calls are kept as functions so that one loop can run them and
    // name the failing index.
    const std::vector<std::function<void()>> raising = {
        [] { AddStackMessage(nullptr, 0, 1, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0); },
        [] { FindStackMessage(nullptr, 1); },
        [] { GetStackMessageId(nullptr, 0); },
        [&] { GetMessageSubject(nullptr, 0, buffer, 8); },
        [] { SetMessageExpanded(nullptr, 0, true); },
        [] { SetStackState(nullptr, 1); },
        [] { SetStackPermissions(nullptr, true, true); },
        [] { SetMessageStackFont(nullptr, 5); },
        [&] { SetStackBounds(nullptr, &r); },
        [] { SetStackActive(nullptr, true); },
        [] { DrawMessageStack(nullptr, nullptr, nullptr); },
        [&] { MessageStackMouse(nullptr, kEventMouseDown, &e); },
        [&] { MessageStackKey(nullptr, &e); },
    };
    for (size_t i = 0; i < raising.size(); ++i) EXPECT_EQ(ErrorCodeOf(raising[i]), 0x10002u) << i;
}

// A list of a 400-pixel-wide view that records what it asks of its host.
class Stack : public ::testing::Test {
protected:
    // The fixture passes itself as the context of all three callbacks, and the static functions
    // cast it back to record what arrives. The line height is read from the new list because the
    // tests state expected heights as multiples of it.
    void SetUp() override {
        const SRect bounds = {0, 0, 400, 300};
        list = CreateMessageStack(&bounds, 0, &Invalidated, this);
        SetStackCommandCallback(list, &Commanded, this);
        SetStackRevealCallback(list, &Revealed, this);
        lh = list->lineHeight;
    }
    void TearDown() override { FreeMessageStack(&list); }
    // Returns the position where the message landed, which can be lower than the one asked for.
    // The name and login differ only in case, so the headers made here carry no login in brackets.
    u32 Add(u32 position, u32 id, const std::string& subject, const std::string& body = "body") {
        return AddStackMessage(list, position, id, 3900000000000ULL, B("Ann"), 3, B("ann"), 3, B(subject),
                               u32(subject.size()), B(body), u32(body.size()));
    }
    std::string Subject(u32 position) {
        u8 buffer[256];
        return Str(buffer, GetMessageSubject(list, position, buffer, sizeof buffer));
    }
    // The rectangle is copied, so a test can examine it after the call that reported it has
    // returned.
    static void Invalidated(void* self, const SRect* r) { static_cast<Stack*>(self)->invalid.push_back(*r); }
    static void Commanded(void* self, SViewMessage* m) { static_cast<Stack*>(self)->commands.push_back(*m); }
    static void Revealed(void* self, const SRect* r, u32 flags) {
        static_cast<Stack*>(self)->reveals.push_back({*r, flags});
    }
    // Makes a press by default. Callers that need a move or a release change the kind themselves,
    // and the right-button modifier also sets the button number to 2, so the two agree.
    SInputEvent Event(i32 x, i32 y, u32 modifiers = 0) {
        SInputEvent e = {};
        e.kind = kEventMouseDown;
        e.x = x;
        e.y = y;
        e.button = modifiers & kModRightButton ? 2 : 1;
        e.modifiers = modifiers;
        return e;
    }
    // A press and a release at the same point, both with the same modifiers. The release matters:
    // a held press keeps the pointer captured by the text it started in.
    void Click(i32 x, i32 y, u32 modifiers = 0) {
        SInputEvent e = Event(x, y, modifiers);
        MessageStackMouse(list, kEventMouseDown, &e);
        e.kind = kEventMouseUp;
        MessageStackMouse(list, kEventMouseUp, &e);
    }
    // The first y below the block, so the block's own last row is Bottom(i) - 1.
    i32 Bottom(u32 i) { return GetStackBlockTop(list, i) + list->entries[i].height; }
    struct Reveal {
        SRect rect;
        u32 flags;
    };
    SMessageStack* list = nullptr;
    std::vector<SRect> invalid;
    std::vector<SViewMessage> commands;
    std::vector<Reveal> reveals;
    i32 lh = 0;
};

TEST_F(Stack, StartsEmptyWithItsMetrics) {
    EXPECT_EQ(list->font, SFontDesc(5));
    EXPECT_EQ(list->foldThreshold, 10 * lh);
    EXPECT_EQ(list->foldedHeight, 6 * lh);
    EXPECT_EQ(list->headerHeight, 2 * lh + 8);
    EXPECT_EQ(list->state, StackState::None);
    EXPECT_EQ(list->focusedIndex, -1);
    // An empty list still claims 30 pixels of height, the strip in which its state text is drawn.
    EXPECT_EQ(GetStackContentHeight(list), 30u);
    EXPECT_EQ(FindStackMessage(list, 1), -1);
    // Zero stands for "no message at this position", while a failed search by id gives -1.
    EXPECT_EQ(GetStackMessageId(list, 0), 0u);
}

TEST_F(Stack, InsertsAtTheClampedPositionAndMovesTheIndices) {
    // A position past the end is clamped to the end: 5 becomes 0 in the empty list, then 1. After
    // the third insert the order is three, one, two.
    EXPECT_EQ(Add(5, 1, "one"), 0u);
    EXPECT_EQ(Add(5, 2, "two"), 1u);
    EXPECT_EQ(Add(0, 3, "three"), 0u);
    EXPECT_EQ(Subject(0), "three");
    EXPECT_EQ(Subject(2), "two");
    EXPECT_EQ(FindStackMessage(list, 2), 2);
    // Focus the middle block, then insert above it: the focus stays on its message.
    Click(20, GetStackBlockTop(list, 1) + list->headerHeight + 12);
    ASSERT_EQ(list->focusedIndex, 1);
    Add(0, 4, "four");
    EXPECT_EQ(list->focusedIndex, 2);
    // The order is now four, three, one, two, so the focused message, id 1, sits at position 2.
    EXPECT_EQ(GetStackMessageId(list, 2), 1u);
    RemoveStackMessage(list, 0);   // above it: the index goes down by one
    EXPECT_EQ(list->focusedIndex, 1);
    RemoveStackMessage(list, 7);   // out of range: nothing
    EXPECT_EQ(GetStackCount(list), 3u);
    RemoveStackMessage(list, 1);   // the focused one: none is focused
    EXPECT_EQ(list->focusedIndex, -1);
    EXPECT_EQ(GetStackCount(list), 2u);
    // The tops are worked out again after a removal: the second block starts where the first one
    // ends.
    EXPECT_EQ(GetStackBlockTop(list, 1), list->entries[0].height);
}

TEST_F(Stack, RedrawsEverythingBelowAnInsertEvenWhenScrolled) {
    // Twenty blocks are taller together than the 300-pixel view, so a redraw limited to the view's
    // height would fail the check on the bottom edge.
    for (u32 i = 0; i < 20; ++i) Add(0, i + 1, "s");
    invalid.clear();
    Add(0, 99, "top");
    ASSERT_FALSE(invalid.empty());
    const SRect& r = invalid.back();
    EXPECT_EQ(r.top, 0);
    EXPECT_GE(r.bottom, i32(list->contentHeight));   // the view may show any part of it
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 400);
}

TEST_F(Stack, ALongBodyFoldsAndUnfolds) {
    const i32 hh = list->headerHeight;
    // Nine and eleven lines lie on either side of the ten-line fold threshold.
    Add(0, 1, "nine", Lines(9));
    Add(1, 2, "eleven", Lines(11));
    // The references are bound once and read again after each fold change, so the later checks see
    // the current heights.
    const SNewsMessageEntry& nine = list->entries[0];
    const SNewsMessageEntry& eleven = list->entries[1];
    EXPECT_FALSE(nine.foldable);
    EXPECT_EQ(nine.height, hh + 10 + 9 * lh + 10);   // shown whole
    EXPECT_TRUE(eleven.foldable);
    EXPECT_FALSE(eleven.expanded);
    // A folded block has 10 pixels above its text, six visible lines and 34 pixels below them for
    // the box row. With a line height of 12, say, the header is 32 and the block 32 + 34 + 72 + 10
    // = 148; the text is cut at 114, which is 34 above the bottom. Unfolded it is 208.
    EXPECT_EQ(eleven.height, hh + 34 + 6 * lh + 10);
    SRect body;
    UEditText::GetBounds(eleven.body, &body);
    EXPECT_EQ(body.left, 10);
    EXPECT_EQ(body.right, 390);
    EXPECT_EQ(body.top, nine.height + hh + 10);
    EXPECT_EQ(body.bottom - body.top, 11 * lh);   // the text object holds all of it

    // The return value tells whether anything changed, so both a block that can't fold and a
    // request for the current state give false.
    EXPECT_FALSE(SetMessageExpanded(list, 0, true));   // not foldable
    EXPECT_FALSE(SetMessageExpanded(list, 1, false));  // no change
    EXPECT_TRUE(SetMessageExpanded(list, 1, true));
    EXPECT_EQ(eleven.height, hh + 34 + 11 * lh + 10);
    EXPECT_EQ(list->contentHeight, u32(nine.height + eleven.height));
    EXPECT_TRUE(reveals.empty());   // only folding reveals
    EXPECT_TRUE(SetMessageExpanded(list, 1, false));
    ASSERT_EQ(reveals.size(), 1u);
    EXPECT_EQ(reveals[0].flags, 0xc0u);
    EXPECT_EQ(reveals[0].rect.top, nine.height);
    // The bottom uses the height after folding, so the rectangle to reveal is the shrunken block,
    // not the area it filled before.
    EXPECT_EQ(reveals[0].rect.bottom, nine.height + eleven.height);
}

TEST_F(Stack, HitTestsFindBlocksAndParts) {
    Add(0, 1, "short");
    Add(1, 2, "long", Lines(12));
    const i32 top1 = GetStackBlockTop(list, 1), bottom1 = Bottom(1), hh = list->headerHeight;
    struct Case {
        i32 x, y, index;
        u8 part;
    };
    // The cases sit on the borders of each part. The expand box covers x 10 to 33 and, measured up
    // from the block's bottom, 30 to 11; one pixel outside on each side is body. The block's
    // bottom and the list's right edge at 400 are already outside.
    const Case cases[] = {
        {5, 0, 0, StackPart::Header},
        {399, hh - 1, 0, StackPart::Header},
        {5, hh, 0, StackPart::Body},
        {5, top1 - 1, 0, StackPart::Body},
        {5, top1, 1, StackPart::Header},
        {10, bottom1 - 30, 1, StackPart::ExpandBox},
        {33, bottom1 - 11, 1, StackPart::ExpandBox},
        {34, bottom1 - 20, 1, StackPart::Body},
        {9, bottom1 - 20, 1, StackPart::Body},
        {20, bottom1 - 10, 1, StackPart::Body},
        {20, bottom1 - 31, 1, StackPart::Body},
        {20, bottom1, -1, StackPart::None},
        {400, 5, -1, StackPart::None},
        {-1, 5, -1, StackPart::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        const SPoint p = {c.x, c.y};
        // Starts at a value that no case expects, so the test also proves that the part is written
        // when nothing is hit.
        u8 part = 99;
        EXPECT_EQ(HitTestMessageStack(list, &p, &part), c.index);
        EXPECT_EQ(part, c.part);
    }
    // The short block's body is not foldable: its box corner is body.
    const SPoint p = {20, Bottom(0) - 20};
    u8 part;
    EXPECT_EQ(HitTestMessageStack(list, &p, &part), 0);
    EXPECT_EQ(part, StackPart::Body);
}

TEST_F(Stack, TheExpandBoxSendsItsCommand) {
    Add(0, 1, "long", Lines(12));
    // Lands inside the expand box, which spans 30 to 11 pixels above the block's bottom.
    Click(20, Bottom(0) - 20);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].command, StackCommand::Expand);
    EXPECT_EQ(commands[0].code, 1u);
    EXPECT_EQ(commands[0].word5, 0u);
    // The click only sends a command; the list does not unfold itself. The test plays the host and
    // expands the block, after which the same box must send Collapse.
    SetMessageExpanded(list, 0, true);
    Click(20, Bottom(0) - 20);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].command, StackCommand::Collapse);
}

TEST_F(Stack, TheBlockMenuFollowsThePermissionsAndTheFold) {
    Add(0, 1, "short");
    Add(1, 2, "long", Lines(12));
    struct Item {
        u32 command;
        const char* text;
        bool enabled;
    };
    // Checks the menu against the wanted items plus one separator just before the last. With five
    // items the menu has six entries: i counts entries, k counts wanted items, and the separator
    // at index 4 advances only i. A failed ASSERT here leaves the lambda, not the test.
    auto expect = [&](const std::vector<Item>& items) {
        ASSERT_NE(list->menu, nullptr);
        ASSERT_EQ(UMenu::GetItemCount(list->menu), items.size() + 1);
        for (u32 i = 0, k = 0; i < UMenu::GetItemCount(list->menu); ++i) {
            if (i == items.size() - 1) {
                EXPECT_TRUE(UMenu::IsSeparator(list->menu, i));
                continue;
            }
            const Item& want = items[k++];
            u8 text[64];
            SCOPED_TRACE(want.text);
            EXPECT_EQ(UMenu::GetItemCommand(list->menu, i), want.command);
            EXPECT_EQ(Str(text, UMenu::GetItemText(list->menu, i, text, sizeof text)), want.text);
            EXPECT_EQ(UMenu::IsItemEnabled(list->menu, i), want.enabled);
        }
    };
    Click(20, 30, kModRightButton);
    // Post and Reply are off until permissions are set, and Expand is off because a short body has
    // nothing to unfold.
    expect({{701, "Post Message...", false}, {702, "Reply To Message", false}, {703, "Expand Message", false},
            {711, "Save Message As Clipping...", true}, {705, "Delete This Message", true}});
    SetStackPermissions(list, true, false);
    Click(20, GetStackBlockTop(list, 1) + 50, kModRightButton);
    // A right press moves the focus to the block it hits, so the menu's command later refers to
    // that block.
    EXPECT_EQ(list->focusedIndex, 1);
    expect({{701, "Post Message...", true}, {702, "Reply To Message", true}, {703, "Expand Message", true},
            {711, "Save Message As Clipping...", true}, {705, "Delete This Message", true}});
    SetMessageExpanded(list, 1, true);
    Click(20, GetStackBlockTop(list, 1) + 50, kModRightButton);
    expect({{701, "Post Message...", true}, {702, "Reply To Message", true}, {704, "Collapse Message", true},
            {711, "Save Message As Clipping...", true}, {705, "Delete This Message", true}});
    EXPECT_TRUE(commands.empty());   // opening the menu sends nothing

    // Index 5, not 4, because the separator takes an index of its own.
    UMenu::ChooseItem(list->menu, 5, 0);   // "Delete This Message"
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].command, 705u);
    EXPECT_EQ(commands[0].code, 1u);
    // word5 carries the block's position, not its message id: this is position 1, while the
    // message there has id 2.
    EXPECT_EQ(commands[0].word5, 1u);
    // Closing it without a choice sends nothing.
    SViewMessage cancel = {};
    cancel.code = kMenuCancelled;
    void* context = nullptr;
    // The menu's handler is called directly with the cancelled code, which imitates a menu closed
    // without a choice. It needs the context handed back with it.
    MenuHandlerProc handler = UMenu::GetSelectionHandler(list->menu, &context);
    handler(context, &cancel);
    EXPECT_EQ(commands.size(), 1u);
}

TEST_F(Stack, PressesAndKeysReachTheRightText) {
    Add(0, 1, "Subject line", "The body of the message");
    Add(1, 2, "Other", "Second body");
    // The focused look depends on the list being active, so this must come before the presses
    // whose focus is checked.
    SetStackActive(list, true);
    SNewsMessageEntry& e = list->entries[0];
    // A drag in the body selects text there and gives the body the focused look.
    SInputEvent down = Event(12, list->headerHeight + 12);
    MessageStackMouse(list, kEventMouseEnter, &down);
    MessageStackMouse(list, kEventMouseDown, &down);
    down.x = 120;
    down.kind = kEventMouseMove;
    MessageStackMouse(list, kEventMouseMove, &down);
    down.kind = kEventMouseUp;
    MessageStackMouse(list, kEventMouseUp, &down);
    u32 s = 0, t = 0;
    UEditText::GetSelection(e.body, &s, &t);
    EXPECT_LT(s, t);
    EXPECT_TRUE(UEditText::IsFocused(e.body));
    // The release ends the drag, and no block counts as pressed any more.
    EXPECT_EQ(list->downIndex, -1);
    // A press in the header clears the body's selection.
    Click(12, 10);
    UEditText::GetSelection(e.body, &s, &t);
    EXPECT_EQ(s, t);
    EXPECT_TRUE(UEditText::IsFocused(e.header));
    EXPECT_FALSE(UEditText::IsFocused(e.body));
    // Keys go to the header while it holds a selection, else to the body.
    UEditText::SetSelection(e.header, 0, 3);
    // One Shift-Right event is used twice, and the selections decide where it goes. The header's
    // selection of 0 to 3 grows to 4; once the header's is emptied, the body's 0 to 2 grows to 3.
    SInputEvent key = {};
    key.kind = kEventKeyDown;
    key.keyCode = 79;   // Right, with Shift: extends the selection
    key.modifiers = kModShift;
    EXPECT_TRUE(MessageStackKey(list, &key));
    UEditText::GetSelection(e.header, &s, &t);
    EXPECT_EQ(t, 4u);
    UEditText::SetSelection(e.header, 0, 0);
    UEditText::SetSelection(e.body, 0, 2);
    EXPECT_TRUE(MessageStackKey(list, &key));
    UEditText::GetSelection(e.body, &s, &t);
    EXPECT_EQ(t, 3u);
    // A press in another block takes the focus there and clears this block's selections.
    Click(12, GetStackBlockTop(list, 1) + 5);
    EXPECT_EQ(list->focusedIndex, 1);
    UEditText::GetSelection(e.body, &s, &t);
    EXPECT_EQ(s, t);
    // Inactive, the focused block's texts lose the focused look.
    SetStackActive(list, false);
    EXPECT_FALSE(UEditText::IsFocused(list->entries[1].header));
    EXPECT_FALSE(UEditText::IsFocused(list->entries[1].body));
}

TEST_F(Stack, HoverFollowsThePointerAndThePressedText) {
    Add(0, 1, "Subject", "Body");
    const i32 inBody = list->headerHeight + 12;
    SInputEvent e = Event(12, 5);
    // Moves count only after the pointer has entered the list, so this one must leave no hover
    // behind.
    MessageStackMouse(list, kEventMouseMove, &e);   // not inside yet
    EXPECT_EQ(list->hoverIndex, -1);
    MessageStackMouse(list, kEventMouseEnter, &e);
    EXPECT_EQ(list->hoverIndex, 0);
    EXPECT_EQ(list->hoverPart, StackPart::Header);
    e.y = inBody;
    MessageStackMouse(list, kEventMouseMove, &e);
    EXPECT_EQ(list->hoverPart, StackPart::Body);
    // Held down in the body, the body keeps the pointer over the header.
    MessageStackMouse(list, kEventMouseDown, &e);
    e.y = 5;
    MessageStackMouse(list, kEventMouseMove, &e);
    EXPECT_EQ(list->hoverPart, StackPart::Body);
    MessageStackMouse(list, kEventMouseUp, &e);
    // After the release, the next move at the same point finds the header again, because the body
    // no longer holds the pointer.
    MessageStackMouse(list, kEventMouseMove, &e);
    EXPECT_EQ(list->hoverPart, StackPart::Header);
    MessageStackMouse(list, kEventMouseLeave, &e);
    EXPECT_EQ(list->hoverIndex, -1);
    EXPECT_FALSE(list->hoverActive);
}

// Pixels of a drawn list, on a port of its own.
struct Port {
    // The port is filled with a colour of its own before each drawing, so a pixel that still has
    // it was not painted.
    SImagePort* port = UImage::New(400, 400);
    Port() { UImage::FillAll(port, UColor::Make(1, 2, 3)); }
    ~Port() { UImage::Dispose(&port); }
    // Counts exact matches within the rectangle, right and bottom edges excluded. Pixels blended
    // at the edges of letters don't match, so the text checks ask for a minimum and not an exact
    // number.
    u32 Count(const SRect& r, SColor c) const {
        u32 n = 0;
        for (i32 y = r.top; y < r.bottom; ++y)
            for (i32 x = r.left; x < r.right; ++x) n += UImage::GetPixel(port, x, y) == c;
        return n;
    }
};
SColor Theme(u32 n) { return SColor(UThemeDraw::GetThemeColor(n)); }

TEST_F(Stack, DrawsTheStateOnlyWhileEmptyThenTheBlocks) {
    const SRect stateRect = {10, 10, 180, 26};
    {
        // Each stage draws on a fresh port; on a shared one the text of the stage before would
        // still be counted.
        Port p;
        SetStackState(list, StackState::Empty);
        DrawMessageStack(list, p.port, nullptr);
        EXPECT_GT(p.Count(stateRect, Theme(5)), 20u);   // "(empty)"
        EXPECT_EQ(p.Count({0, 30, 400, 400}, Theme(5)), 0u);
    }
    {
        Port p;
        SetStackState(list, StackState::None);
        DrawMessageStack(list, p.port, nullptr);
        EXPECT_EQ(p.Count({0, 0, 400, 400}, Theme(5)), 0u);
    }
    // Twelve lines exceed the fold threshold, so the block is drawn folded with its expand box.
    // The state is set to Empty again to show that a list with a block ignores it.
    Add(0, 1, "Subject", Lines(12));
    SetStackState(list, StackState::Empty);
    Port p;
    DrawMessageStack(list, p.port, nullptr);
    const i32 hh = list->headerHeight, bottom = Bottom(0);
    // The header band in colour 2 with the subject in colour 5; no state text.
    EXPECT_EQ(UImage::GetPixel(p.port, 399, 1), Theme(2));
    EXPECT_GT(p.Count({10, 4, 200, hh}, Theme(5)), 20u);
    // The body in colour 11 on colour 10, cut above the box row.
    EXPECT_EQ(UImage::GetPixel(p.port, 399, hh + 1), Theme(10));
    EXPECT_GT(p.Count({10, hh, 390, bottom - 34}, Theme(11)), 50u);
    // The text object still holds all twelve lines, so no body-coloured pixel below this row means
    // that drawing clips the text to the folded part.
    EXPECT_EQ(p.Count({0, bottom - 34, 400, 400}, Theme(11)), 0u);
    // The box behind the expand box in colour 2.
    EXPECT_EQ(UImage::GetPixel(p.port, 11, bottom - 29), Theme(2));
    // Two pixels left of the box, whose left edge is at 10, the body's background shows.
    EXPECT_EQ(UImage::GetPixel(p.port, 8, bottom - 20), Theme(10));
    // Below the last block nothing is painted.
    EXPECT_EQ(UImage::GetPixel(p.port, 200, bottom + 1), UColor::Make(1, 2, 3));
}

TEST_F(Stack, AFontChangeLaysEverythingOutAgain) {
    Add(0, 1, "a", Lines(11));
    Add(1, 2, "b", Lines(3));
    const u32 before = list->contentHeight;
    SetMessageStackFont(list, 6);
    EXPECT_EQ(UEditText::GetFont(list->entries[0].body), SFontDesc(6));
    const i32 lh6 = i32(UFontDesc::GetLineHeight(6));
    // If both fonts had the same line height, the height checks below would pass without any new
    // layout.
    ASSERT_NE(lh6, lh);
    EXPECT_EQ(list->headerHeight, 2 * lh6 + 8);
    EXPECT_EQ(list->entries[1].height, list->headerHeight + 10 + 3 * lh6 + 10);
    EXPECT_NE(list->contentHeight, before);
    EXPECT_EQ(GetStackBlockTop(list, 1), list->entries[0].height);
}

TEST_F(Stack, ANarrowerListWrapsItsBodies) {
    Add(0, 1, "a", "word word word word word word word word word word word word word word");
    const i32 before = list->entries[0].height;
    const SRect narrow = {0, 0, 120, 300};
    // The text width falls from 380 to 100 pixels, the list's width less 10 on each side, so the
    // one line must wrap.
    SetStackBounds(list, &narrow);
    EXPECT_GT(list->entries[0].height, before);
    SRect body;
    UEditText::GetBounds(list->entries[0].body, &body);
    EXPECT_EQ(body.right, 110);
}

TEST_F(Stack, ClippingsHoldHeaderTwoLineFeedsAndBody) {
    Add(0, 1, "Hello", "The body");
    u32 length = 0;
    SPString title;
    // The clipping is a buffer that the caller owns; the wrapper frees it when the test ends, even
    // after a failed check.
    UMemory::Owned<u8> text(CopyMessageClipping(list, 0, &length, &title));
    ASSERT_TRUE(text);
    u32 headerLength = 0, capacity = 0;
    // The header is read from its text object, so the comparison needs no date of its own. This
    // pointer is only borrowed and is not freed here.
    const u8* header = UEditText::GetTextPtr(list->entries[0].header, &headerLength, &capacity);
    EXPECT_EQ(Str(text.get(), length), Str(header, headerLength) + "\n\nThe body");
    EXPECT_EQ(Str(title.text, title.len), "Hello");
    // A position past the end gives null instead of raising an error.
    EXPECT_EQ(CopyMessageClipping(list, 1, &length, &title), nullptr);
}

TEST_F(Stack, ResetEmptiesAndReserves) {
    Add(0, 1, "a");
    // Gives the block the focus, so the check for -1 below proves that Reset clears it.
    Click(12, 40);
    SetStackState(list, StackState::Error);
    // The 40 is a reservation, not a count: the list comes out empty, with room for at least that
    // many messages.
    ResetMessageStack(list, 40);
    EXPECT_EQ(GetStackCount(list), 0u);
    EXPECT_EQ(list->state, StackState::None);
    EXPECT_EQ(list->focusedIndex, -1);
    EXPECT_GE(list->capacity, 40u);
    EXPECT_EQ(GetStackContentHeight(list), 30u);
}

TEST_F(Stack, TheOldestMessageGoesAtTheLimit) {
    // Reserves room for the whole limit before the loop fills it.
    ResetMessageStack(list, kMaxStackMessages);
    // Appends at the current count, so ids run from 1 at the top to the limit at the bottom. Null
    // texts are accepted here with zero lengths.
    for (u32 i = 0; i < kMaxStackMessages; ++i)
        AddStackMessage(list, list->count, i + 1, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    ASSERT_EQ(GetStackCount(list), kMaxStackMessages);
    Add(0, 70000, "new");
    EXPECT_EQ(GetStackCount(list), kMaxStackMessages);
    EXPECT_EQ(GetStackMessageId(list, 0), 70000u);
    // The message dropped is the one at the bottom. With a limit of 3, ids 1, 2, 3 would become
    // 70000, 1, 2, so the last place holds the limit less one.
    EXPECT_EQ(GetStackMessageId(list, kMaxStackMessages - 1), kMaxStackMessages - 1);
}

}  // namespace
