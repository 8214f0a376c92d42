// The font chooser's sample text: valid UTF-8, English first, twelve paragraphs.
#include "ui/dialogs/UFontChooser.h"

#include <gtest/gtest.h>

#include <string>

#include "core/UText.h"

namespace {

TEST(FontChooserSample, TwelveParagraphsOfValidUtf8StartingInEnglish) {
    u32 length = 0;
    const u8* text = UFontChooser::GetSampleText(&length);
    ASSERT_NE(text, nullptr);
    const std::string s(reinterpret_cast<const char*>(text), length);
    EXPECT_EQ(s.substr(0, s.find("\n\n")),
              "English: Jaded zombies acted quietly but kept driving their oxen forward.  0123456789");
    EXPECT_GT(length, 1100u);
    EXPECT_LT(length, 1400u);
    // Every character decodes whole.
    for (u32 at = 0; at < length;) {
        u32 used = 0;
        const u32 c = UText::DecodeUtf8(text + at, length - at, &used);
        ASSERT_GT(used, 0u) << at;
        ASSERT_NE(c, 0xFFFDu) << "at " << at;
        at += used;
    }
    const char* names[] = {"French: ", "Polish: ", "Czech: ", "Russian: ", "Greek: ", "Hebrew: ",
                           "Japanese (Hiragana): ", "Japanese: ", "Korean: ", "Thai: ", "Hindi: "};
    size_t at = 0;
    for (const char* name : names) {
        const size_t p = s.find(std::string("\n\n") + name, at);
        ASSERT_NE(p, std::string::npos) << name;   // in this order, each after a blank line
        at = p + 2;
    }
}

}  // namespace

// ---- the rows of a font list, drawn into a port of their own

#include "core/UError.h"
#include "core/UMemory.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "ui/models/UListModel.h"
#include "ui/view/UContainerView.h"

namespace {

// Three choices: a name, the separator and another name; row 0 selected.
SFontChoiceList* MakeChoices() {
    static const SPString names[3] = {{5, {'A', 'l', 'p', 'h', 'a'}}, {0, {}}, {4, {'B', 'e', 't', 'a'}}};
    auto* list = static_cast<SFontChoiceList*>(UMemory::AllocClear(sizeof(SFontChoiceList) + 3 * sizeof(SFontChoice)));
    list->count = 3;
    list->selected = 0;
    for (u32 i = 0; i < 3; ++i) FontChoiceRows(list)[i] = {100 + i, 0, &names[i]};
    return list;
}

u32 Word(u32 themeColor) {
    SImagePort* one = UImage::New(1, 1);
    UImage::FillAll(one, UThemeDraw::GetThemeColor(themeColor));
    const u32 w = UImage::GetPixel(one, 0, 0);
    UImage::Dispose(&one);
    return w;
}

struct RowCase {
    const char* name;
    u32 row;
    u32 state;
    // Pixels inside the row rect {0, 0, 120, 18}: (x, y) and the theme colour expected, 0 = the background.
    struct Px {
        i32 x, y;
        u32 color;
    } px[4];
};

TEST(FontChooserRows, SeparatorSelectionAndGrid) {
    const SRect all = {0, 0, 200, 200};
    SContainerView* root = UContainerView::New(nullptr, &all, kViewOptVisible);
    const SRect listRect = {0, 0, 150, 100};
    SView* list = UFontChooser::NewFontList(&root->header, &listRect, kViewOptVisible, 1002);
    UFontChooser::SetFontChoices(list, MakeChoices());
    EXPECT_EQ(UListModel::GetRowCount(UListView::ListOf(list)), 3u);
    EXPECT_EQ(UListModel::GetFirstSelectedRow(UListView::ListOf(list)), 0u);
    EXPECT_EQ(UFontChooser::GetSelectedChoice(list)->value, 100u);
    const RowCase cases[] = {
        // The separator: one line across the middle in colour 20, nothing else.
        {"separator", 1, 0, {{60, 9, 20}, {60, 0, 0}, {0, 17, 0}, {60, 4, 0}}},
        // Selected in an active list: filled in 17 inside the grid, which stays 20.
        {"selected active", 0, kRowSelected | kRowDrawActive, {{110, 9, 17}, {0, 9, 20}, {60, 0, 20}, {60, 18, 20}}},
        // Selected in an inactive list: a frame two pixels wide, the middle left alone.
        {"selected inactive", 0, kRowSelected, {{0, 9, 20}, {2, 9, 17}, {110, 9, 0}, {118, 9, 17}}},
        {"plain", 2, 0, {{0, 9, 20}, {119, 9, 20}, {110, 9, 0}, {2, 9, 0}}},
    };
    SImagePort* port = UImage::New(120, 20);
    const u32 background = 0x11223300;
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        UImage::FillAll(port, background);
        const SRect row = {0, 0, 120, 18};
        UFontChooser::DrawFontRow(list, nullptr, c.row, c.state, port, &row, &row);
        const u32 bg = UImage::GetPixel(port, 119, 19);
        for (const auto& p : c.px) {
            EXPECT_EQ(UImage::GetPixel(port, p.x, p.y), p.color ? Word(p.color) : bg) << p.x << "," << p.y;
        }
    }
    UImage::Dispose(&port);
    // Only a font list draws font rows.
    EXPECT_THROW(UFontChooser::DrawFontRow(&root->header, nullptr, 0, 0, nullptr, &listRect, &listRect), SError);
    // Emptied, the choices go with the rows; the list frees the rest when it goes.
    UFontChooser::SetFontChoices(list, nullptr);
    EXPECT_EQ(UListModel::GetRowCount(UListView::ListOf(list)), 0u);
    EXPECT_EQ(UFontChooser::GetSelectedChoice(list), nullptr);
    UFontChooser::SetFontChoices(list, MakeChoices());
    SView* r = &root->header;
    UView::DisposeView(&r);
}

}  // namespace
