// The list view on a real X server: type-to-find in a list of 10,000 names (the field's pixels, the
// shorter list, code 12 per change, Escape), and the model flags behind codes 3 and 5.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/UString.h"
#include "graphics/UImage.h"
#include "platform/UWindowInput.h"
#include "ui/models/UEditText.h"
#include "ui/models/UListModel.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/UContainerView.h"
#include "ui/view/UViewWindow.h"
#include "ui/view/ViewTestSupport.h"
#include "ui/view/ViewX11Support.h"
#include "ui/view/classes/UListView.h"
#include "ui/view/classes/UTextEditView.h"

using namespace ZqwViewX11;

namespace {

std::vector<SViewMessage> gMessages;
void Record(void*, SViewMessage* m) { gMessages.push_back(*m); }

std::vector<std::string> gNames;

void DrawName(void*, void*, u32 row, u32 state, SImagePort* port, const SRect* r, const SRect*) {
    const bool selected = state & kRowSelected;
    UImage::FillRectColor(port, r, selected ? UColor::Make(0x30, 0x50, 0x90) : UColor::Make(0xff, 0xff, 0xff));
    UImage::SetPenColor(port, selected ? UColor::Make(0xff, 0xff, 0xff) : UColor::Make(0x20, 0x20, 0x20));
    const SRect text = {r->left + 6, r->top, r->right - 4, r->bottom};
    const std::string& n = gNames[row];
    UImage::DrawText(port, 0, &text, reinterpret_cast<const u8*>(n.data()), u32(n.size()), UImage::kTextMiddle);
}

u32 Count(u32 code) {
    u32 n = 0;
    for (const SViewMessage& m : gMessages) n += m.code == code;
    return n;
}

class ListViewX11Test : public ViewX11Test {
protected:
    void SetUp() override {
        ViewX11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        gMessages.clear();
    }
    void TearDown() override {
        UView::DisposeWindow(&window_);
        ViewX11Test::TearDown();
    }
    SView* Open(i32 w, i32 h) {
        const SRect content = {120, 120, 120 + w, 120 + h};
        SPString title;
        UString::FromCString(&title, "Names", 255);
        window_ = UView::NewWindow(sizeof(SWindow), &content, 0x10000000, 0, &title);   // no cancel command
        const SRect r = {0, 0, w, h};
        SContainerView* root = UContainerView::New(nullptr, &r, kViewOptVisible);
        UView::SetWindowRootView(window_, &root->header, true);
        UWindow::SetMessageHandler(window_->platformWindow, &Record, nullptr);
        return &root->header;
    }
    void Show() {
        UWindow::ShowHide(window_->platformWindow, 0x10);
        EXPECT_TRUE(Until([&] { return UWindow::GetState(window_->platformWindow) == kWindowActive; }));
        Settle(d_);
        Until([] { return false; }, 1);
    }
    SPlatformWindow* Platform() { return window_->platformWindow; }
    SWindow* window_ = nullptr;
};

std::string FindText(SView* list) {
    u32 length = 0, capacity = 0;
    const u8* p =
        UEditText::GetTextPtr(UTextEditView::EditOf(reinterpret_cast<SListView*>(list)->findField), &length, &capacity);
    return std::string(reinterpret_cast<const char*>(p), length);
}

}  // namespace

TEST_F(ListViewX11Test, TypeToFindInTenThousandNames) {
    gNames.clear();
    char name[32];
    for (u32 i = 0; i < 10000; ++i) {
        std::snprintf(name, sizeof name, "%c%c%c name %05u", 'a' + i % 26, 'a' + (i / 26) % 26, 'a' + (i / 676) % 26, i);
        gNames.push_back(name);
    }
    SView* root = Open(260, 300);
    SView* list = UView::NewListView(0, root, ZqwViewTest::Rp({10, 10, 250, 290}), kViewOptVisible | kAnchorBottom, 77,
                                     kPaneVBar, ListFlag::Single);
    SListModel* m = UListView::ListOf(list);
    UListModel::SetDrawRowCallback(m, &DrawName, nullptr);
    UListModel::InsertRows(m, 0, nullptr, 10000, 18);
    UView::ShowListFindField(list);
    Show();
    UView::SetFocus(list);
    Until([] { return false; }, 2);
    XwdImage before;
    ASSERT_TRUE(ReadXwd(Platform()->xWindow, &before));
    EXPECT_TRUE(WritePng("list-view-names.png", before));

    Run("type --delay 60 ab");
    ASSERT_TRUE(Until([&] { return FindText(list) == "ab"; })) << FindText(list);
    Until([] { return false; }, 3);
    SView* field = reinterpret_cast<SListView*>(list)->findField;
    EXPECT_TRUE(field->state & kViewVisible);
    EXPECT_EQ(list->bounds.bottom, 290 - 30);
    EXPECT_EQ(field->bounds.top, 290 - 26);
    EXPECT_EQ(field->bounds.bottom, 290);
    EXPECT_EQ(Count(kMessageFindChanged), 2u) << "one per change";
    for (const SViewMessage& msg : gMessages)
        if (msg.code == kMessageFindChanged) {
            EXPECT_EQ(msg.command, 77u);
        }
    XwdImage open;
    ASSERT_TRUE(ReadXwd(Platform()->xWindow, &open));
    EXPECT_TRUE(WritePng("list-view-find-field.png", open));
    // The field's 26 rows now differ from the list that stood there; above them the rows are the same.
    const i32 ml = Platform()->marginLeft, mt = Platform()->marginTop;
    u32 changedRows = 0;
    for (i32 y = 264; y < 290; ++y) {
        bool differs = false;
        for (i32 x = 12; x < 248 && !differs; ++x) differs = before.At(x + ml, y + mt) != open.At(x + ml, y + mt);
        changedRows += differs;
    }
    EXPECT_GE(changedRows, 20u);
    EXPECT_EQ(before.At(100 + ml, 40 + mt), open.At(100 + ml, 40 + mt));

    Run("key Escape");
    ASSERT_TRUE(Until([&] { return !(field->state & kViewVisible); }));
    EXPECT_EQ(list->bounds.bottom, 290);
    EXPECT_EQ(Count(kMessageFindChanged), 3u);
    EXPECT_TRUE(list->state & kViewFocused);
}

TEST_F(ListViewX11Test, SelectionAndDoubleClickCodesFollowTheModelFlags) {
    gNames.assign(20, "row");
    struct Case { u32 flags; u32 threes; bool fives; };
    const Case kCases[] = {
        {ListFlag::Single | ListFlag::ReportChanges, 1, false},
        {ListFlag::Single, 0, false},
        {ListFlag::Single | ListFlag::ReportDouble, 0, true},
    };
    i32 y = 30;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.flags);
        StoppedClock::now += 5000;   // no press of the case before counts towards this one's clicks
        y += 36;                     // nor does a press at the same place
        SView* root = Open(200, 200);
        SView* list = UView::NewListView(0, root, ZqwViewTest::Rp({10, 10, 190, 190}), kViewOptVisible, 5, kPaneVBar,
                                         c.flags);
        UListModel::SetDrawRowCallback(UListView::ListOf(list), &DrawName, nullptr);
        UListModel::InsertRows(UListView::ListOf(list), 0, nullptr, 20, 18);
        Show();
        gMessages.clear();
        Run("mousemove " + At(Platform(), 60, y) + " click --repeat 2 --delay 100 1");
        ASSERT_TRUE(Until([&] { return UListModel::GetSelectedCount(UListView::ListOf(list)) == 1; }));
        Until([] { return false; }, 3);
        EXPECT_EQ(Count(3), c.threes);
        EXPECT_EQ(Count(5) > 0, c.fives);
        UView::DisposeWindow(&window_);
    }
}
