// The text field: its class data, the Return and keypad Enter rules, the changed callback and every
// validation message.
#include "ui/view/classes/UTextEditView.h"

#include <string>

#include "core/UWire.h"
#include "ui/models/UEditText.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/ViewTestSupport.h"

using namespace ZqwViewTest;

namespace {

// Positional initialisers fill this in, so the member order is part of the cases below: {1, 3, 0,
// "", "Code", ""} is minimum 1, maximum 3, no flags, no starting text, then the name and the
// forbidden characters. Because the two option words stand last, a case can leave them out and get
// zero.
struct SFieldSpec {
    i32 minimum = 0, maximum = 0;
    u16 flags = 0;
    std::string text, name, forbidden;
    u32 editOptions = 0, paneFlags = 0;
};

// Lays out the record InitFromData reads: 28 fixed bytes, the text, then the name and the
// forbidden characters, both behind a length byte. The flags and the text length go high byte
// first. For the text "hello" and the name "Name", bytes 26 and 27 hold 0 and 5, the text fills 28
// to 32 and the name's length stands at 33. The single length byte limits a name to 255 bytes.
std::vector<u8> ClassData(const SFieldSpec& f) {
    std::vector<u8> d(28);
    UWire::PutU32(d.data() + 4, f.editOptions);
    UWire::PutU32(d.data() + 8, f.paneFlags);
    // The cast keeps a negative bound's bit pattern: -5 is stored as 0xFFFFFFFB.
    UWire::PutU32(d.data() + 16, u32(f.minimum));
    UWire::PutU32(d.data() + 20, u32(f.maximum));
    d[24] = u8(f.flags >> 8);
    d[25] = u8(f.flags);
    d[26] = u8(f.text.size() >> 8);
    d[27] = u8(f.text.size());
    d.insert(d.end(), f.text.begin(), f.text.end());
    d.push_back(u8(f.name.size()));
    d.insert(d.end(), f.name.begin(), f.name.end());
    d.push_back(u8(f.forbidden.size()));
    d.insert(d.end(), f.forbidden.begin(), f.forbidden.end());
    return d;
}

// A field built as the layout reader builds one: the block, the class, then its data.
SView* FieldFromData(Host& host, const u8* data, u32 length, u8 version = 1, const SRect& r = {0, 0, 200, 40}) {
    // The block is allocated at the class's instance size because the tests' casts treat it as an
    // STextEditView. The class must be set before InitFromData, which is called through it.
    SView* v = UView::NewPlainView(UTextEditView::GetClass()->instanceSize, host.view(), &r, kViewOptVisible);
    v->viewClass = UTextEditView::GetClass();
    v->viewClass->InitFromData(v, data, length, version);
    return v;
}

// The record is gone when this returns, yet CheckText later quotes the name from it, so the tests
// also depend on the field keeping its own copy.
SView* Field(Host& host, const SFieldSpec& f) {
    const std::vector<u8> d = ClassData(f);
    return FieldFromData(host, d.data(), u32(d.size()));
}

std::string Text(SView* v) {
    u32 length = 0, capacity = 0;
    const u8* p = UEditText::GetTextPtr(UTextEditView::EditOf(v), &length, &capacity);
    return std::string(reinterpret_cast<const char*>(p), length);
}

void SetText(SView* v, const std::string& s) {
    UEditText::SetText(UTextEditView::EditOf(v), reinterpret_cast<const u8*>(s.data()), u32(s.size()));
}

// The length starts at 200 so that a CheckText which reports success without clearing the alert is
// caught: valid has to go together with length 0. An empty result therefore means the field
// passed. The call can change the field as well, because trimming is written back to its text.
std::string Alert(SView* v) {
    SPString alert;
    alert.len = 200;
    const bool valid = UTextEditView::CheckText(v, &alert);
    EXPECT_EQ(valid, alert.len == 0);
    return std::string(reinterpret_cast<const char*>(alert.text), alert.len);
}

}  // namespace

TEST(TextEditView, EveryValidationMessage) {
    struct Case {
        const char* what;
        SFieldSpec field;
        const char* text;
        const char* alert;      // "" valid
        const char* after;      // the field's text afterwards
    };
    // Without 0x40 the bounds count bytes, and a maximum of 0 sets no upper limit: "ab" against
    // {4, 0} is 2 bytes where 4 or more are wanted. With 0x40 they bound the value, so "9" fails
    // -5 to 5 although it is one byte, and 0 with 0 lets -99999 pass. Number and e-mail fields are
    // trimmed too, as " -3 " becoming "-3" shows. In the last case "a b c" has blanks and is over
    // 2 bytes, yet the white space message is the one given.
    const Case kCases[] = {
        {"empty name", {1, 127, 0x05, "", "Name", ""}, "", "Text field \"Name\" cannot be empty.", ""},
        {"two bytes of at least four", {4, 0, 0, "", "Name", ""}, "ab",
         "Text field \"Name\" is 2 bytes in size but must be 4 or more bytes.", "ab"},
        {"over the maximum", {1, 3, 0, "", "Code", ""}, "abcd",
         "Text field \"Code\" is 4 bytes in size but must be 1 to 3 bytes.", "abcd"},
        {"trimmed in the field", {1, 127, 0x05, "", "Name", ""}, "  ab  ", "", "ab"},
        {"blanks kept without trimming", {0, 0, 0, "", "Name", ""}, "  ab  ", "", "  ab  "},
        {"out of a negative range", {-5, 5, 0x40, "", "Port", ""}, "9",
         "Text field \"Port\" must be a decimal integer in the range -5 to +5.", "9"},
        {"out of a positive range", {1, 65535, 0x40, "", "Port", ""}, "70000",
         "Text field \"Port\" must be a decimal integer in the range 1 to 65535.", "70000"},
        {"inside the range", {-5, 5, 0x40, "", "Port", ""}, " -3 ", "", "-3"},
        {"not a number", {0, 0, 0x40, "", "Port", ""}, "12a", "Text field \"Port\" must be a decimal integer.", "12a"},
        {"any number without bounds", {0, 0, 0x40, "", "Port", ""}, "-99999", "", "-99999"},
        {"an empty number", {0, 0, 0x40, "", "Port", ""}, "", "", ""},
        {"empty e-mail", {0, 0, 0x80, "", "E-mail", ""}, "", "", ""},
        {"e-mail without a dot", {0, 0, 0x80, "", "E-mail", ""}, "a@b",
         "Text field \"E-mail\" must be an e-mail address, for example:\n\nsomeone@example.org", "a@b"},
        {"e-mail", {0, 0, 0x80, "", "E-mail", ""}, " a@b.c ", "", "a@b.c"},
        {"e-mail with a blank", {0, 0, 0x80, "", "E-mail", ""}, "a @b.c",
         "Text field \"E-mail\" cannot contain any white space characters.", "a @b.c"},
        {"white space", {0, 0, 0x02, "", "Login", ""}, "a\tb",
         "Text field \"Login\" cannot contain any white space characters.", "a\tb"},
        {"single line", {0, 0, 0x04, "", "Title", ""}, "a\rb",
         "Text field \"Title\" must contain a single line of text.", "a\rb"},
        {"forbidden characters", {0, 0, 0, "", "File", "/:"}, "a:b",
         "Text field \"File\" cannot contain these characters:\n\n/:", "a:b"},
        {"forbidden, ignoring case", {0, 0, 0x20, "", "File", "x"}, "aXb",
         "Text field \"File\" cannot contain these characters:\n\nx", "aXb"},
        {"forbidden, case decides", {0, 0, 0, "", "File", "x"}, "aXb", "", "aXb"},
        {"no field name", {1, 0, 0, "", "", ""}, "", "Text field \"\" cannot be empty.", ""},
        {"the first failure ends it", {1, 2, 0x06, "", "N", ""}, "a b c",
         "Text field \"N\" cannot contain any white space characters.", "a b c"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Host host;
        SView* v = Field(host, c.field);
        SetText(v, c.text);
        // The check has to run before the text is compared, since it is what trims the field.
        EXPECT_EQ(Alert(v), c.alert);
        EXPECT_EQ(Text(v), c.after);
        UView::DisposeView(&v);
    }
}

TEST(TextEditView, AlertIsCutAt255BytesOnACharacterBoundary) {
    Host host;
    std::string name;
    for (int i = 0; i < 84; ++i) name += "\xE2\x80\xA2";   // 252 bytes of three-byte characters
    // A minimum of 1 with no text brings up the empty-field message, which quotes the name: 12
    // bytes of opening and 252 of name already make 264.
    SView* v = Field(host, {1, 0, 0, "", name, ""});
    const std::string alert = Alert(v);
    EXPECT_LE(alert.size(), 255u);
    EXPECT_GT(alert.size(), 250u);
    // 0xA2 ends a bullet (E2 80 A2) and a byte under 0x80 is plain ASCII; a last byte of E2 or 80
    // would mean a split character.
    const u8 last = u8(alert.back());
    EXPECT_TRUE(last == 0xA2 || last < 0x80) << "ends on a whole character";
    // With the bounds above, whole bullets after the 12-byte opening leave two possible sizes: 252
    // (80 bullets) and 255 (81).
    EXPECT_EQ((alert.size() - 12) % 3, 0u) << "\"Text field \\\"\" then whole bullets";
    UView::DisposeView(&v);
}

// A record that ends early is dropped as a whole: text, validation flags, name and pane flags stay
// at their defaults instead of being filled up to the damaged place.
TEST(TextEditView, ClassDataOutOfPlaceGivesAFieldWithoutRules) {
    const u32 before = LiveBlocks();
    {
        // The host lives in an inner block so that it is gone before the live blocks are counted
        // again.
        Host host;
        std::vector<u8> good = ClassData({1, 127, 0x05, "hello", "Name", "/", 0x11, kPaneVBar});
        SView* v = FieldFromData(host, good.data(), u32(good.size()));
        auto* t = reinterpret_cast<STextEditView*>(v);
        EXPECT_EQ(Text(v), "hello");
        EXPECT_EQ(t->validationFlags, 0x05u);
        EXPECT_EQ(UScrollPane::GetFlags(t->scroller.pane), u32(kPaneVBar | kTextPaneFlags));
        EXPECT_EQ(UEditText::GetOptions(t->edit), 0x11);
        EXPECT_TRUE(v->state & kViewFocusable);
        UView::DisposeView(&v);

        // The good record is 40 bytes: 28 fixed, 5 of text, 1 + 4 of name, 1 + 1 of forbidden
        // characters. The cuts end it inside the fixed part (27), before the last forbidden
        // character (39) and before the name's length byte (33).
        const u32 cuts[] = {27, u32(good.size() - 1), 28 + 5};
        for (u32 cut : cuts) {
            SCOPED_TRACE(cut);
            v = FieldFromData(host, good.data(), cut);
            t = reinterpret_cast<STextEditView*>(v);
            EXPECT_EQ(Text(v), "");
            EXPECT_EQ(t->validationFlags, 0u);
            EXPECT_EQ(t->fieldName, nullptr);
            EXPECT_EQ(UScrollPane::GetFlags(t->scroller.pane), kTextPaneFlags);
            EXPECT_TRUE(UView::Validate(v));
            UView::DisposeView(&v);
        }
        std::vector<u8> lying = good;
        // Byte 27 is the low half of the text length, so the record claims 200 bytes where 12
        // follow the fixed part.
        lying[27] = 200;   // a text longer than the record
        v = FieldFromData(host, lying.data(), u32(lying.size()));
        EXPECT_EQ(Text(v), "");
        UView::DisposeView(&v);

        // As the layout reader does: the half-built field is disposed.
        v = UView::NewPlainView(UTextEditView::GetClass()->instanceSize, host.view(), Rp({0, 0, 50, 20}), 0);
        v->viewClass = UTextEditView::GetClass();
        // FieldFromData won't do here: the error would leave it before it returned the view, and
        // the test could not dispose of it.
        EXPECT_EQ(ErrorOf([&] { v->viewClass->InitFromData(v, good.data(), u32(good.size()), 0); }), ErrCode::BadVersion);
        UView::DisposeView(&v);
    }
    EXPECT_EQ(LiveBlocks(), before);
}

// With 0x10 both keys send the message, with 0x20 the keypad key alone, with 0x00 neither does.
// Control holds the message back; Shift doesn't.
TEST(TextEditView, ReturnAndKeypadEnterFollowTheOptions) {
    struct Case { u8 options; u32 key; u32 modifiers; bool sends; };
    constexpr Case kCases[] = {
        {0x10, kKeyReturn, 0, true},         {0x10, kKeyKeypadEnter, 0, true},
        {0x10, kKeyReturn, kModControl, false}, {0x10, kKeyKeypadEnter, kModControl, false},
        {0x20, kKeyReturn, 0, false},        {0x20, kKeyKeypadEnter, 0, true},
        {0x20, kKeyKeypadEnter, kModControl, false},
        {0x00, kKeyReturn, 0, false},        {0x00, kKeyKeypadEnter, 0, false},
        {0x10, kKeyReturn, kModShift, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << int(c.options) << " " << c.key << " " << c.modifiers);
        Host host;
        SView* v = UView::NewTextEditView(host.view(), Rp({0, 0, 200, 60}), kViewOptVisible, 55, 0, c.options);
        SetText(v, "ab");
        UEditText::SetSelection(UTextEditView::EditOf(v), 2, 2);
        const SInputEvent key = Key(c.key, c.key == kKeyReturn || c.key == kKeyKeypadEnter ? 13 : 0, c.modifiers);
        UView::KeyDown(v, &key);
        u32 sevens = 0;
        for (const SViewMessage& m : host.messages) {
            if (m.code != kMessageReturn) continue;
            ++sevens;
            EXPECT_EQ(m.command, 55u);
            EXPECT_EQ(m.modifiers, c.modifiers);
            EXPECT_EQ(m.sender, uptr(v));
        }
        EXPECT_EQ(sevens, c.sends ? 1u : 0u);
        if (c.sends) {
            EXPECT_EQ(Text(v), "ab") << "a sent Return never reaches the text";
        }
        UView::DisposeView(&v);
    }
}

TEST(TextEditView, UserChangesMarkTheViewAndSendCode3WithOption8) {
    for (u8 options : {u8(0), kTextSendsChanges}) {
        SCOPED_TRACE(int(options));
        Host host;
        SView* v = UView::NewTextEditView(host.view(), Rp({0, 0, 200, 60}), kViewOptVisible, 9, kPaneVBar, options);
        UView::SetStateBits(v, kViewFocused, kViewFocused);
        SetText(v, "by code");
        EXPECT_FALSE(v->state & kViewChanged) << "changes by code leave the bit alone";
        const SInputEvent x = Key(0, 'x');
        UView::KeyDown(v, &x);
        EXPECT_TRUE(v->state & kViewChanged);
        u32 threes = 0;
        // The list isn't cleared after SetText, so a count of 1 also shows that the change by code
        // sent nothing.
        for (const SViewMessage& m : host.messages) threes += m.code == kMessageTextChanged && m.command == 9;
        EXPECT_EQ(threes, options ? 1u : 0u);
        UView::DisposeView(&v);
    }
}

TEST(TextEditView, ContentGrowsWithTheTextAndTheBottomStaysInSight) {
    Host host;
    SView* v = UView::NewTextEditView(host.view(), Rp({0, 0, 200, 60}), kViewOptVisible, 0, kPaneVBar, 0);
    auto* t = reinterpret_cast<STextEditView*>(v);
    std::string many;
    for (int i = 0; i < 40; ++i) many += "line " + std::to_string(i) + "\n";
    SetText(v, many);
    u32 w = 0, h = 0;
    UScrollPane::GetContentSize(t->scroller.pane, &w, &h);
    EXPECT_EQ(h, UEditText::GetContentHeight(t->edit));
    EXPECT_GT(h, 60u);
    UScrollPane::ScrollToBottom(t->scroller.pane);
    // At the bottom, growing from 60 to 90 pixels would leave the old scroll position past the new
    // end, so the pane has to follow.
    UView::SetBounds(v, Rp({0, 0, 200, 90}));
    EXPECT_TRUE(UScrollPane::IsAtBottom(t->scroller.pane));
    UScrollPane::ScrollToTop(t->scroller.pane);
    UView::SetBounds(v, Rp({0, 0, 200, 70}));
    u32 x = 0, y = 0;
    UScrollPane::GetScrollPos(t->scroller.pane, &x, &y);
    EXPECT_EQ(y, 0u) << "a field scrolled away from the bottom stays where it was";

    // The minimum is wider than the 200 pixel field, so it decides the width of both the content
    // and the edit object.
    UView::SetTextEditMinWidth(v, 500);
    UScrollPane::GetContentSize(t->scroller.pane, &w, &h);
    EXPECT_EQ(w, 500u);
    SRect b;
    UEditText::GetBounds(t->edit, &b);
    EXPECT_EQ(b.right, 500);
    UView::DisposeView(&v);
}

TEST(TextEditView, HasNoTextSlotsAndFocusesTheEditObject) {
    Host host(kViewWindowShown);
    SView* v = UView::NewTextEditView(host.view(), Rp({0, 0, 200, 60}), kViewOptVisible, 0, 0, 0);
    SetText(v, "secret");
    u8 buffer[16];
    // The result is 0 though the field holds "secret", and the SetText below changes nothing:
    // these generic calls don't reach the edit object.
    EXPECT_EQ(UView::GetText(v, buffer, sizeof buffer), 0u);
    UView::SetText(v, reinterpret_cast<const u8*>("x"), 1);
    EXPECT_EQ(Text(v), "secret");
    UView::SetStateBits(v, kViewFocused, kViewFocused);
    EXPECT_TRUE(UEditText::IsFocused(UTextEditView::EditOf(v)));
    UView::SetEnabled(v, false);
    EXPECT_FALSE(UEditText::IsFocused(UTextEditView::EditOf(v)));
    EXPECT_EQ(UView::GetClassByCode(UTextEditView::kCode), UTextEditView::GetClass());
    // A zeroed block with a valid magic passes for a view but isn't a text field, and EditOf must
    // refuse it instead of treating it as an STextEditView.
    SPlainView plain = {};
    plain.header.magic = kViewMagic;
    EXPECT_EQ(ErrorOf([&] { UTextEditView::EditOf(&plain.header); }), ErrCode::InvalidObject);
    plain.header.magic = 0;
    UView::DisposeView(&v);
}
