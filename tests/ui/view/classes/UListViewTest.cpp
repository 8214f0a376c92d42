// The list view: its creator's settings, the re-sent model messages, the line step, and the
// type-to-find field that opens under the list.
#include "ui/view/classes/UListView.h"

#include <string>

#include "ui/models/UEditText.h"
#include "ui/models/UListModel.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/classes/UTextEditView.h"
#include "ui/view/ViewTestSupport.h"

using namespace ZqwViewTest;

namespace {

SScrollPane* Pane(SView* v) { return reinterpret_cast<SScrollerView*>(v)->pane; }
SListView* AsList(SView* v) { return reinterpret_cast<SListView*>(v); }

// Reads through the find field's edit model, so the field must exist already. The string is built
// from the length, with no need for a terminator.
std::string FindText(SView* v) {
    u32 length = 0, capacity = 0;
    const u8* p = UEditText::GetTextPtr(UTextEditView::EditOf(AsList(v)->findField), &length, &capacity);
    return std::string(reinterpret_cast<const char*>(p), length);
}

// A list in a container in the recording host, so the find field has a place beside it.
struct ListInBox {
    // Declared before the views, so it is built first and destroyed last: the destructor body
    // disposes root while the host is still there.
    Host host{kViewWindowShown | kViewFocused};
    SContainerView* root = nullptr;
    SView* list = nullptr;
    explicit ListInBox(u32 paneFlags, u32 listFlags = 0) {
        root = UContainerView::New(host.view(), Rp({0, 0, 300, 300}), kViewOptVisible);
        // The bottom of 250 and the command 41 are what the find tests below expect to see again.
        list = UView::NewListView(0, &root->header, Rp({10, 10, 210, 250}), kViewOptVisible | kAnchorBottom, 41,
                                  paneFlags, listFlags);
        list->viewId = FourCC("list");
        UListModel::InsertRows(UListView::ListOf(list), 0, nullptr, 50, 18);
    }
    ~ListInBox() {
        SView* r = &root->header;
        UView::DisposeView(&r);
    }
};

}  // namespace

TEST(ListView, CreatorSettingsAndTheLineStepFromTheRowHeight) {
    // Counted outside the inner block, so the host's own blocks are gone too when the two counts
    // are compared.
    const u32 before = LiveBlocks();
    {
        Host host(kViewWindowShown);
        SView* v = UView::NewListView(0, host.view(), Rp({0, 0, 200, 100}), kViewOptVisible, 9, kPaneVBar, 0);
        EXPECT_EQ(UView::GetClassCode(v), UListView::kCode);
        EXPECT_TRUE(v->state & kViewFocusable);
        EXPECT_EQ(UScrollPane::GetBackgroundIndex(Pane(v)), kListBackground);
        EXPECT_FALSE(UListModel::IsActive(UListView::ListOf(v)));
        UListModel::InsertRows(UListView::ListOf(v), 0, nullptr, 30, 18);
        // The step comes from the inserted rows, each 18 high; the 30 rows also give the content
        // height of 540.
        EXPECT_EQ(UScrollPane::GetLineStep(Pane(v)), 18);
        u32 w = 0, h = 0;
        UScrollPane::GetContentSize(Pane(v), &w, &h);
        EXPECT_EQ(h, 30u * 18u);
        UView::SetListContentWidth(v, 400);
        UScrollPane::GetContentSize(Pane(v), &w, &h);
        EXPECT_EQ(w, 400u);
        // Focus on the view is what makes its model active; it was inactive above, before the
        // focus came.
        UView::SetStateBits(v, kViewFocused, kViewFocused);
        EXPECT_TRUE(UListModel::IsActive(UListView::ListOf(v)));
        // No find field has been made yet, and hiding then returns false instead of failing.
        EXPECT_FALSE(UView::HideListFindField(v));
        UView::DisposeView(&v);
    }
    EXPECT_EQ(LiveBlocks(), before);
}

TEST(ListView, ModelMessagesAreResentAsTheViews) {
    // The same click runs without and with ReportChanges. It selects the row both times, but the
    // message with code 3 and the changed state come only with the flag.
    for (u32 flags : {0u, u32(ListFlag::ReportChanges)}) {
        SCOPED_TRACE(flags);
        Host host(kViewWindowShown);
        SView* v = UView::NewListView(0, host.view(), Rp({0, 0, 200, 100}), kViewOptVisible, 9, 0, flags);
        v->viewId = FourCC("rows");
        UView::SetStateBits(v, kViewFocused, kViewFocused);   // as a click in a window gives it
        UListModel::InsertRows(UListView::ListOf(v), 0, nullptr, 3, 18);
        i32 cx = 0, cy = 0;
        // Rows start at the content origin, not at the view's corner. A point 18 + 5 = 23 below it
        // lies 5 into the second row, which is index 1.
        UScrollPane::GetContentOrigin(Pane(v), &cx, &cy);
        SInputEvent down = Mouse(kEventMouseDown, cx + 20, cy + 18 + 5), up = Mouse(kEventMouseUp, cx + 20, cy + 18 + 5);
        UView::MouseDown(v, &down);
        UView::MouseUp(v, &up);
        EXPECT_TRUE(UListModel::IsRowSelected(UListView::ListOf(v), 1));
        ASSERT_EQ(CountCode(host.messages, 3), flags ? 1u : 0u);
        EXPECT_EQ(bool(v->state & kViewChanged), bool(flags));
        ExpectAllFrom(host.messages, v, FourCC("rows"), 9u);   // the model has no command of its own
        UView::DisposeView(&v);
    }
}

TEST(ListView, TypeToFindOpensUnderTheListAndClosesWhenEmptied) {
    struct Case { u32 paneFlags; i32 shrink; bool box; };
    // A pane without a frame gets a box around the field. The field is 26 high in both cases,
    // while the list gives up 30 or 33, so its bottom moves from 250 to 220 or 217.
    for (const Case& c : {Case{0, 30, false}, Case{kPaneNoFrame, 33, true}}) {
        SCOPED_TRACE(c.paneFlags);
        ListInBox b(c.paneFlags);
        UView::ShowListFindField(b.list);
        UView::ShowListFindField(b.list);   // a second call does nothing
        SListView* l = AsList(b.list);
        ASSERT_NE(l->findField, nullptr);
        EXPECT_EQ(l->findBox != nullptr, c.box);
        // Showing the field only prepares it: it stays hidden and the list keeps its height until
        // a key is typed.
        EXPECT_FALSE(l->findField->state & kViewVisible);
        EXPECT_EQ(l->findField->bounds.bottom - l->findField->bounds.top, c.box ? 26 : 26);
        UView::SetFocus(b.list);

        // The counts below run on from here without another clear: 1 after 'a', 2 after 'b', 3
        // after Escape.
        b.host.messages.clear();
        const SInputEvent a = Key(0x04, 'a');
        // The key goes to the list, which opens the field with that character already in it and
        // hands over the focus.
        UView::KeyDown(b.list, &a);
        EXPECT_TRUE(l->findField->state & kViewVisible);
        EXPECT_EQ(b.list->bounds.bottom, 250 - c.shrink);
        EXPECT_EQ(FindText(b.list), "a");
        EXPECT_EQ(CountCode(b.host.messages, kMessageFindChanged), 1u);
        for (const SViewMessage& m : b.host.messages)
            if (m.code == kMessageFindChanged) {
                // The message carries the list's command, so a receiver can treat it as coming
                // from the list.
                EXPECT_EQ(m.command, 41u);
            }
        EXPECT_TRUE(l->findField->state & kViewFocused);

        const SInputEvent bee = Key(0x05, 'b');
        // KeyDown is called on a given view, so the test has to follow the focus to the field
        // itself.
        UView::KeyDown(l->findField, &bee);
        EXPECT_EQ(FindText(b.list), "ab");
        EXPECT_EQ(CountCode(b.host.messages, kMessageFindChanged), 2u);

        const SInputEvent escape = Key(kKeyEscape, 27);
        // Escape counts as a change of the find text as well. It also gives the list its height
        // and focus back, so the hide call that follows has nothing left to do.
        UView::KeyDown(l->findField, &escape);
        EXPECT_FALSE(l->findField->state & kViewVisible);
        EXPECT_EQ(b.list->bounds.bottom, 250);
        EXPECT_EQ(CountCode(b.host.messages, kMessageFindChanged), 3u);
        EXPECT_TRUE(b.list->state & kViewFocused);
        EXPECT_FALSE(UView::HideListFindField(b.list));
    }
}

TEST(ListView, KeysTheFindFieldLeavesToTheList) {
    ListInBox b(0);
    UView::ShowListFindField(b.list);
    UView::SetFocus(b.list);
    SListView* l = AsList(b.list);
    struct Case { u32 key; u32 character; u32 modifiers; bool opens; };
    // A key opens the field when it brings a printable character, space and digits included.
    // Control characters such as 13, 27 and 8, keys with character 0, and a letter held with the
    // shortcut modifiers leave it closed.
    constexpr Case kCases[] = {
        {0x04, 'a', kModHotKey | kModControl, false},   // a shortcut
        {40, 13, 0, false},  {41, 27, 0, false},  {42, 8, 0, false},
        {57, 0, 0, false},   {231, 0, 0, false},
        {56, '/', 0, true},  {44, ' ', 0, true},  {0x1E, '1', 0, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.key);
        // Closes what the case before may have opened, so that each result is its own. The return
        // value is ignored because the field is often hidden already.
        UView::HideListFindField(b.list);
        const SInputEvent e = Key(c.key, c.character, c.modifiers);
        // Called directly, so the list's own key handling has no part in the result.
        UView::ListUnhandledKey(b.list, &e);
        EXPECT_EQ(bool(l->findField->state & kViewVisible), c.opens);
    }
    SView* dead = nullptr;
    EXPECT_EQ(ErrorOf([&] { UView::ShowListFindField(dead); }), ErrCode::InvalidObject);
}

namespace {

// A host that takes at most `room` children at a time and refuses the next.
struct SNarrowHost {
    // Has to stay the first member, because the callbacks cast the SView pointer to SNarrowHost.
    SView header;
    u32 room;
    u32 children;
};
u32 NarrowAdd(SView* host, SView*) {
    auto* h = reinterpret_cast<SNarrowHost*>(host);
    // Throws before counting, so a refused child leaves children unchanged and needs no matching
    // remove.
    if (h->children >= h->room) UError::ThrowAt(0x20065, ModuleTag("TST"), __LINE__);
    ++h->children;
    return 0;
}
// The count is unsigned, so a remove without an earlier add would wrap it to a huge number.
void NarrowRemove(SView* host, SView*) { --reinterpret_cast<SNarrowHost*>(host)->children; }
void NarrowInvalidate(SView*, SView*, const SRect*) {}
constexpr SViewClass MakeNarrowClass() {
    SViewClass c = UView::MakeClass(SViewClass{}, FourCC("tstn"), sizeof(SNarrowHost));
    c.AddChild = &NarrowAdd;
    c.RemoveChild = &NarrowRemove;
    c.InvalidateChildRect = &NarrowInvalidate;
    c.RedrawChildRect = &NarrowInvalidate;
    return c;
}
constexpr SViewClass kNarrowClass = MakeNarrowClass();

}  // namespace

TEST(ListView, AFindFieldThatCannotBeMadeTakesItsBoxWithIt) {
    const u32 before = LiveBlocks();
    SNarrowHost host = {};
    // This host is built by hand on the stack, so its magic, class and state must be set before a
    // view is created in it.
    host.header.magic = kViewMagic;
    host.header.viewClass = &kNarrowClass;
    host.header.state = kViewWindowShown;
    host.room = 2;   // the list and the box, not the field
    SView* list = UView::NewListView(0, &host.header, Rp({10, 10, 210, 250}), kViewOptVisible, 41, kPaneNoFrame, 0);
    // The list is child 1 and the box child 2, so the field is the one refused. The error reaches
    // the caller, and the box has to be taken back out, which returns the count to 1.
    EXPECT_EQ(ErrorOf([&] { UView::ShowListFindField(list); }), 0x20065u);
    EXPECT_EQ(AsList(list)->findBox, nullptr);
    EXPECT_EQ(AsList(list)->findField, nullptr);
    EXPECT_EQ(host.children, 1u) << "the box went again";
    // One more place lets the same call succeed, which shows that the failed attempt left nothing
    // behind to block a retry: 1 + 2 = 3 children.
    host.room = 3;
    UView::ShowListFindField(list);
    EXPECT_NE(AsList(list)->findBox, nullptr);
    EXPECT_NE(AsList(list)->findField, nullptr);
    EXPECT_EQ(host.children, 3u);
    // The host keeps a count and no child list, so the test disposes each view itself. The list
    // goes last because the other two pointers are read from it.
    UView::DisposeView(&AsList(list)->findField);
    UView::DisposeView(&AsList(list)->findBox);
    UView::DisposeView(&list);
    // Cleared only after the disposals, since the views use this header as their host until then.
    host.header.magic = 0;
    EXPECT_EQ(LiveBlocks(), before);
}
