/*
 * Feeds small layout texts to LayoutCompiler::Compile and checks the bytes, or the error text and
 * line number, that come back. Bad sources have to give an empty vector; good ones are checked
 * byte by byte or by handing the view records to UView::BuildViewFromRecord and looking at the
 * views it makes. The records start after 48 bytes and the window data, rounded up to a multiple
 * of four, so the tests that build views work out that offset first. The views belong to the test,
 * which disposes the topmost one, and two tests compare the block count before and after.
 */
#include "tools/LayoutCompiler.h"

#include <gtest/gtest.h>

#include <string>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UWire.h"
#include "ui/view/UContainerView.h"
#include "ui/view/UPlaceholderView.h"
#include "ui/view/UViewLayout.h"
#include "ui/models/UEditText.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/classes/USplitterView.h"
#include "ui/view/classes/UTextEditView.h"
#include "ui/view/classes/UViewClasses.h"

namespace {

const std::string kWindow = "window\n rect 0 0 100 50\n style 0x10000000\n title \"T\"\nend\n";

// Error and line go to locals first, so a caller can leave out either pointer.
std::vector<uint8_t> Compile(const std::string& views, std::string* error = nullptr, int* line = nullptr) {
    std::string e;
    int l = 0;
    auto bytes = LayoutCompiler::Compile(kWindow + views, &e, &l);
    if (error) *error = e;
    if (line) *line = l;
    return bytes;
}

}  // namespace

TEST(LayoutCompiler, RefusesWhatTheReaderWouldMisread) {
    // The line counts from the start of the whole source, window included. 0 marks the one case
    // that gets a broken window of its own instead of kWindow, and there the line is not compared.
    struct Case { const char* what; std::string source; int line; };
    // Several numbers are chosen just past a type's range: 2147483648 is one more than a signed
    // 32-bit value holds and 4294967296 is 2 to the power of 32. The bound 40000 lies beyond the
    // 32767 of a signed 16-bit value.
    const Case kCases[] = {
        {"children under a plain view", "view KNTR\n view QAA!\n  view QAA!\n  end\n end\nend\n", 7},
        {"two top records", "view KNTR\nend\nview KNTR\nend\n", 8},
        {"a top record that is no container", "view QAA!\nend\n", 6},
        {"a text field of version 0", "view KNTR\n view TXTS\n  version 0\n end\nend\n", 7},
        {"container items in a plain view", "view KNTR\n view QAA!\n  default 5\n end\nend\n", 8},
        {"placeholder words in a container", "view KNTR\n words 1 2\nend\n", 7},
        {"a code of three letters", "view KNT\nend\n", 6},
        {"an unknown item", "view KNTR\n colour 3\nend\n", 7},
        {"bounds out of range", "view KNTR\n bounds 0 0 40000 10\nend\n", 7},
        {"no end", "view KNTR\n", 6},
        {"an end too many", "view KNTR\nend\nend\n", 8},
        {"no views", "", 5},
        {"an open text", "view KNTR\nend\n", 0},
        {"a splitter before its side view", "view KNTR\n view SPRZ\n  side1 aaaa\n end\n view QAA!\n  id aaaa\n end\nend\n", 7},
        {"a splitter naming a view of another container",
         "view KNTR\n view KNTR\n  view QAA!\n   id aaaa\n  end\n end\n view SPRZ\n  side2 aaaa\n end\nend\n", 12},
        {"a splitter naming no view", "view KNTR\n view QAA!\n  id aaaa\n end\n view SPRZ\n  side2 bbbb\n end\nend\n", 10},
        {"an image view's maximum past 32 bits", "view KNTR\n view IMGS\n  maxwidth 4294967296\n end\nend\n", 8},
        {"an image view with a title", "view KNTR\n view IMGS\n  title \"x\"\n end\nend\n", 8},
        {"image items beside raw data", "view KNTR\n view IMGS\n  permissions 3\n  data 1 2\n end\nend\n", 7},
        {"seven side views", "view KNTR\n view SPRZ\n  side1 a001 a002 a003 a004 a005 a006 a007\n end\nend\n", 8},
        {"a menu id of three letters", "view KNTR\n view BPMN\n  menu abc\n end\nend\n", 8},
        {"a picture past the appearance's 192", "view KNTR\n view SIKN\n  picture 192\n end\nend\n", 8},
        {"an icon id with two words", "view KNTR\n view IKON\n  icon abcd efgh\n end\nend\n", 8},
        {"an icon-button title too long", "view KNTR\n view IPMN\n  title \"" + std::string(256, 'x') + "\"\n end\nend\n", 8},
        {"a validation bit the field does not read", "view KNTR\n view TXTS\n  validate trim 0x08\n end\nend\n", 8},
        {"an unknown validation name", "view KNTR\n view TXTS\n  validate capitals\n end\nend\n", 8},
        {"edit options past the edit object's byte", "view KNTR\n view TXTS\n  options 0x100\n end\nend\n", 8},
        {"a field minimum past 32 bits", "view KNTR\n view TXTS\n  minimum 2147483648\n end\nend\n", 8},
        {"a field minimum above its maximum", "view KNTR\n view TXTS\n  minimum 10\n  maximum 5\n end\nend\n", 7},
        {"a negative length maximum", "view KNTR\n view TXTS\n  maximum -1\n end\nend\n", 7},
        {"a field name too long", "view KNTR\n view TXTS\n  name \"" + std::string(256, 'n') + "\"\n end\nend\n", 8},
        {"a field name without quotes", "view KNTR\n view TXTS\n  name Name\n end\nend\n", 8},
        {"forbidden characters twice", "view KNTR\n view TXTS\n  forbidden \":\" \"/\"\n end\nend\n", 8},
        {"a field's items beside raw data", "view KNTR\n view TXTS\n  name \"N\"\n  data 1 2\n end\nend\n", 7},
        {"a field with no validation named", "view KNTR\n view TXTS\n  validate\n end\nend\n", 8},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string error;
        int line = 0;
        const std::string source = c.line ? c.source : "window\n title \"open\nend\n" + c.source;
        auto bytes = LayoutCompiler::Compile(c.line ? kWindow + c.source : source, &error, &line);
        EXPECT_TRUE(bytes.empty());
        EXPECT_FALSE(error.empty());
        if (c.line) {
            EXPECT_EQ(line, c.line) << error;
        }
    }
    // One container plus 16 more gives 17 nested levels, closed by 17 ends. The records balance,
    // so the depth is what gets this source refused, not a missing end.
    std::string deep = "view KNTR\n";
    for (int i = 0; i < 16; ++i) deep += "view KNTR\n";
    for (int i = 0; i < 17; ++i) deep += "end\n";
    EXPECT_TRUE(Compile(deep).empty());
}

TEST(LayoutCompiler, ComputesTheLengthsAndPadding) {
    // One record of each shape: a container with 12 bytes of class data and two children, a
    // placeholder with two 32-bit words, and a plain view with 3 raw bytes, which is the one that
    // needs padding.
    const auto b = Compile("view KNTR\n default 7\n view HOLD\n  words 1 2\n end\n view QAA!\n  data 1 2 3\n end\nend\n");
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(UWire::GetU32(b.data() + 28), 45u);   // 44 + a one-byte title
    // 48 + 45 is 93, which rounds up to 96.
    const uint32_t first = (48 + 45 + 3) & ~3u;
    ASSERT_EQ(first, 96u);
    const uint8_t* top = b.data() + first;
    EXPECT_EQ(UWire::GetU32(top), FourCC("KNTR"));
    // The length of the class data is at offset 20 of a record, the child count at 38, and the
    // class data itself starts at 40.
    EXPECT_EQ(UWire::GetU32(top + 20), 12u);
    EXPECT_EQ(UWire::GetU32(top + 40), 7u);
    EXPECT_EQ(UWire::GetU16(top + 38), 2u);
    // The first child follows its parent's class data directly: 40 + 12 = 52. The next one comes
    // after 40 + 8 = 48 more bytes.
    const uint8_t* hold = top + 52;
    EXPECT_EQ(UWire::GetU32(hold + 20), 8u);
    const uint8_t* plain = hold + 48;
    EXPECT_EQ(UWire::GetU32(plain), FourCC("QAA!"));
    EXPECT_EQ(UWire::GetU32(plain + 20), 3u);
    // The stored length stays 3 while the record takes 44 bytes, so a reader has to round up by
    // itself to find the end.
    EXPECT_EQ(b.size(), size_t(plain - b.data()) + 44);   // 40 + 3 padded to 44
}

// What the compiler writes, the reader builds: fields, flags, anchors, class data and children.
TEST(LayoutCompiler, TheReaderBuildsWhatTheCompilerWrites) {
    const auto b = Compile(
        "view KNTR\n bounds 1 2 99 49\n id root\n command 9\n flags visible enabled\n anchors right bottom\n"
        " default 700\n cancel 701\n keys 2\n"
        " view HOLD\n  bounds -5 4 30 20\n id hold\n flags visible raw 0x2\n words 3 4\n end\n"
        " view KNTR\n  id kid1\n flags visible enabled focus\n anchors 0x45\n end\nend\n");
    ASSERT_FALSE(b.empty());
    u32 before = 0;
    // Counted before the detached container exists, so that the final count covers it as well as
    // everything built under it.
    UMemory::GetBlockCount(&before);
    const SRect small = {0, 0, 1, 1};
    SContainerView* detached = UContainerView::New(nullptr, &small, 0);
    const uint32_t first = (48 + UWire::GetU32(b.data() + 28) + 3) & ~3u;
    u32 used = 0;
    SView* v = UView::BuildViewFromRecord(&detached->header, b.data() + first, u32(b.size() - first), 0, nullptr,
                                          nullptr, 0, &used);
    // The reader has to consume the records to the last byte; a wrong length or child count would
    // leave a remainder here.
    EXPECT_EQ(used, b.size() - first);
    auto* root = reinterpret_cast<SContainerView*>(v);
    EXPECT_EQ(v->viewId, FourCC("root"));
    EXPECT_EQ(v->command, 9u);
    // Right is 0x04 and bottom is 0x08.
    EXPECT_EQ(v->anchors, 0x0C);
    EXPECT_EQ(v->bounds.left, 1);
    EXPECT_EQ(v->bounds.bottom, 49);
    EXPECT_EQ(root->defaultCommand, 700u);
    EXPECT_EQ(root->cancelCommand, 701u);
    EXPECT_EQ(root->keyOptions, 2u);
    ASSERT_EQ(UContainerView::CountChildren(root), 2u);
    SView* hold = UContainerView::GetChild(root, 0);
    EXPECT_EQ(hold->bounds.left, -5);
    EXPECT_EQ(hold->state & (kViewVisible | kViewEnabled), 0);
    EXPECT_EQ(reinterpret_cast<SPlaceholderView*>(hold)->ownerWords[1], 4u);
    SView* kid = UContainerView::GetChild(root, 1);
    // The second child carries the "focus" flag, and the reader turns it into the container's
    // focus child.
    EXPECT_EQ(root->focusChild, kid);
    EXPECT_EQ(kid->anchors, 0x45);
    // The built root is a child of the detached container, so this one call disposes the whole
    // tree.
    SView* all = &detached->header;
    UView::DisposeView(&all);
    u32 after = 0;
    UMemory::GetBlockCount(&after);
    EXPECT_EQ(after, before);
}

TEST(LayoutCompiler, WindowItemsLandInTheWindowData) {
    std::string error;
    int line = 0;
    const auto b = LayoutCompiler::Compile(
        "window\n rect 0 40 300 240\n style 0x38000249\n close 1100\n extra 5\n limits 100 80 900 700\n"
        " background rgb 11 22 33\n title \"Caf\\\"e\"\nend\nview KNTR\nend\n", &error, &line);
    ASSERT_FALSE(b.empty()) << line << ": " << error;
    EXPECT_EQ(int16_t(UWire::GetU16(b.data() + 14)), 40);
    // The window data starts at 48 with the style, and close and extra follow as 32-bit values.
    // The four limits are 16-bit values from 60 to 67.
    EXPECT_EQ(UWire::GetU32(b.data() + 48), 0x38000249u);
    EXPECT_EQ(UWire::GetU32(b.data() + 52), 1100u);
    EXPECT_EQ(UWire::GetU32(b.data() + 56), 5u);
    EXPECT_EQ(UWire::GetU16(b.data() + 60), 100u);
    EXPECT_EQ(UWire::GetU16(b.data() + 66), 700u);
    // Byte 68 holds the theme number, as the second source shows with 10. With an rgb background
    // it is 0 and the three colour bytes follow it.
    EXPECT_EQ(b[68], 0u);
    EXPECT_EQ(b[69], 11u);
    EXPECT_EQ(b[71], 33u);
    // The title has its length in byte 91 and its text from 92 on. The escaped quote counts as one
    // character, so Caf"e has length 5.
    EXPECT_EQ(b[91], 5u);
    EXPECT_EQ(std::string(b.begin() + 92, b.begin() + 97), "Caf\"e");
    const auto t = LayoutCompiler::Compile("window\n background theme 10\nend\nview KNTR\nend\n", &error, &line);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[68], 10u);
}

TEST(LayoutCompiler, ASplitterFindsTheSideViewsBeforeIt) {
    // The cast to SSplitterView below needs the reader to build a real splitter for SPRZ, so the
    // standard classes are registered before the build.
    UViewClasses::RegisterStandard();
    const auto b = Compile(
        "view KNTR\n view QAA!\n  id aaaa\n end\n view QAA!\n  id cccc\n end\n view QAA!\n  id bbbb\n end\n"
        " view SPRZ\n  horizontal\n  collapse2\n  frame\n  min1 50\n  max2 300\n  side1 aaaa cccc\n  side2 bbbb\n end\nend\n");
    ASSERT_FALSE(b.empty());
    const uint32_t first = (48 + UWire::GetU32(b.data() + 28) + 3) & ~3u;
    u32 used = 0;
    SView* v = UView::BuildViewFromRecord(nullptr, b.data() + first, u32(b.size() - first), 0, nullptr, nullptr, 0, &used);
    auto* root = reinterpret_cast<SContainerView*>(v);
    ASSERT_EQ(UContainerView::CountChildren(root), 4u);
    auto* s = reinterpret_cast<SSplitterView*>(UContainerView::GetChild(root, 3));
    EXPECT_EQ(s->flags, kSplitterHorizontal | kSplitterCollapse2 | kSplitterFrame);
    EXPECT_EQ(s->min1, 50);
    // max1 and min2 are not in the layout, so these are the defaults: 32767 for a maximum and 0
    // for a minimum.
    EXPECT_EQ(s->max1, 32767);
    EXPECT_EQ(s->min2, 0);
    EXPECT_EQ(s->max2, 300);
    // The ids have become pointers to the splitter's siblings. Side 1 takes two views that do not
    // follow the order of side 2, and the splitter itself is child 3.
    EXPECT_EQ(s->side1[0], UContainerView::GetChild(root, 0));
    EXPECT_EQ(s->side1[1], UContainerView::GetChild(root, 1));
    EXPECT_EQ(s->side2[0], UContainerView::GetChild(root, 2));
    // The layout gives no anchors, yet the splitter must have this one set.
    EXPECT_EQ(s->header.anchors & kAnchorReportBounds, kAnchorReportBounds);
    UView::DisposeView(&v);
}

// A text field's items reach the field the reader builds: text, options, pane, rules, name and the
// forbidden characters; the rules then say what the validator says.
TEST(LayoutCompiler, ATextFieldCarriesItsRulesThroughTheReader) {
    UViewClasses::RegisterStandard();
    const auto b = Compile(
        "view KNTR\n bounds 0 0 300 100\n"
        " view TXTS\n  id name\n  bounds 0 0 200 20\n  text \"Gu\\\"est\"\n  options changes return\n  pane vbar\n"
        "  validate trim singleline\n  minimum 1\n  maximum 127\n  name \"Name\"\n  forbidden \":/\"\n end\n"
        " view TXTS\n  id port\n  bounds 0 30 80 50\n  validate integer raw 0x20\n  minimum -5\n  maximum 65535\n end\n"
        " view TXTS\n  id note\n  bounds 0 60 200 90\n  options readonly 0x2\n  pane 0x2002\n  text \"Read me\"\n end\n"
        "end\n");
    ASSERT_FALSE(b.empty());
    // Taken after registration, so that only the built views and what they allocate have to be
    // gone at the end.
    const u32 before = [] { u32 n = 0; UMemory::GetBlockCount(&n); return n; }();
    const uint32_t first = (48 + UWire::GetU32(b.data() + 28) + 3) & ~3u;
    u32 used = 0;
    SView* root = UView::BuildViewFromRecord(nullptr, b.data() + first, u32(b.size() - first), 0, nullptr, nullptr, 0, &used);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(used, b.size() - first);
    // The array reference accepts exactly four letters plus the terminator. The lambda returns a
    // pointer, so it uses EXPECT_NE: gtest's ASSERT macros work only in functions returning void.
    auto field = [&](const char (&id)[5]) {
        SView* v = root->viewClass->FindChildById(root, FourCC(id));
        EXPECT_NE(v, nullptr) << id;
        return reinterpret_cast<STextEditView*>(v);
    };
    auto text = [](STextEditView* t) {
        u32 length = 0, capacity = 0;
        const u8* p = UEditText::GetTextPtr(t->edit, &length, &capacity);
        return std::string(reinterpret_cast<const char*>(p), length);
    };
    auto setText = [](STextEditView* t, const std::string& s) {
        UEditText::SetText(t->edit, reinterpret_cast<const u8*>(s.data()), u32(s.size()));
    };
    // Returns the alert text of the check. The length is set to 0 beforehand, so a check that
    // writes nothing reads back as an empty string.
    auto alert = [](STextEditView* t) {
        SPString a;
        a.len = 0;
        UTextEditView::CheckText(&t->scroller.header, &a);
        return std::string(reinterpret_cast<const char*>(a.text), a.len);
    };
    // Keeps a missing string apart from an empty one.
    auto spstring = [](const SPString* s) {
        return s ? std::string(reinterpret_cast<const char*>(s->text), s->len) : std::string("(none)");
    };

    STextEditView* name = field("name");
    EXPECT_EQ(text(name), "Gu\"est");
    EXPECT_EQ(UEditText::GetOptions(name->edit), kTextSendsChanges | kTextReturnSends);
    // kTextPaneFlags are there without being named in the layout; the pane item adds to them.
    EXPECT_EQ(UScrollPane::GetFlags(name->scroller.pane), kPaneVBar | kTextPaneFlags);
    EXPECT_EQ(name->validationFlags, kValidateTrim | kValidateSingleLine);
    EXPECT_EQ(name->minimum, 1);
    EXPECT_EQ(name->maximum, 127);
    EXPECT_EQ(spstring(name->fieldName), "Name");
    EXPECT_EQ(spstring(name->forbidden), ":/");
    // Trimming leaves nothing of the three spaces, which is below the minimum of 1.
    setText(name, "   ");
    EXPECT_EQ(alert(name), "Text field \"Name\" cannot be empty.");
    setText(name, "a/b");
    EXPECT_EQ(alert(name), "Text field \"Name\" cannot contain these characters:\n\n:/");
    // A passing check also stores the trimmed text back in the field, as the next two lines show.
    setText(name, "  Guest ");
    EXPECT_EQ(alert(name), "");
    EXPECT_EQ(text(name), "Guest");

    STextEditView* port = field("port");
    // The number 0x20 after "raw" arrives as kValidateIgnoreCase, beside the named rule.
    EXPECT_EQ(port->validationFlags, kValidateInteger | kValidateIgnoreCase);
    EXPECT_EQ(port->minimum, -5);
    EXPECT_EQ(port->maximum, 65535);
    EXPECT_EQ(port->fieldName, nullptr);
    EXPECT_EQ(port->forbidden, nullptr);
    // -6 is one below the minimum. The field has no name, so the message shows empty quotes.
    setText(port, "-6");
    EXPECT_EQ(alert(port), "Text field \"\" must be a decimal integer in the range -5 to +65535.");
    setText(port, "10600");
    EXPECT_EQ(alert(port), "");

    STextEditView* note = field("note");
    EXPECT_EQ(text(note), "Read me");
    EXPECT_EQ(UEditText::GetOptions(note->edit), EditOption::ReadOnly | EditOption::NotSelectable);
    EXPECT_EQ(UScrollPane::GetFlags(note->scroller.pane), kPaneVBar | kPaneArrowKeys | kTextPaneFlags);
    EXPECT_EQ(note->validationFlags, 0u);

    UView::DisposeView(&root);
    u32 after = 0;
    UMemory::GetBlockCount(&after);
    EXPECT_EQ(after, before);
}
