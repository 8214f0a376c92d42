#include "ui/view/classes/UButtonBarView.h"

#include <string>
#include <vector>

#include "core/UString.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UButtonBar.h"
#include "ui/view/ViewTestSupport.h"

using namespace ZqwViewTest;

namespace {

const SRect kRect = {0, 0, 400, 32};

// Ids on purpose unlike the items' data, so a callback given one for the other shows.
constexpr u32 kIds[] = {0x1001, 0x2002, 0x3003};
constexpr u32 kData[] = {131, 132, 133};

struct Seen {
    std::vector<u32> menuIds;
    std::vector<u32> heights;
    std::vector<void*> heightContexts;
    u32 tracks = 0, chooses = 0;
    bool answer = true;
    bool addItem = true;
};

void BuildItemMenu(void* c, u32 itemId, SMenu* menu, const SInputEvent*) {
    auto* s = static_cast<Seen*>(c);
    s->menuIds.push_back(itemId);
    if (!s->addItem) return;
    const u8 text[] = "Close";
    UMenu::AppendItemText(menu, 4711, text, 5, 0, 3, 0);
}
void HeightChanged(void* c, u32 height) {
    static_cast<Seen*>(c)->heights.push_back(height);
    static_cast<Seen*>(c)->heightContexts.push_back(c);
}
bool TrackItem(void* c, u32, const SRect*, const SInputEvent*) {
    ++static_cast<Seen*>(c)->tracks;
    return static_cast<Seen*>(c)->answer;
}
bool ChooseItem(void* c, u32, const SInputEvent*, u32) {
    ++static_cast<Seen*>(c)->chooses;
    return static_cast<Seen*>(c)->answer;
}

SView* MakeBar(Host& host, Seen* seen, const SRect& rect = kRect) {
    SView* v = UView::NewButtonBarView(host.view(), &rect, kViewOptVisible);
    v->viewId = FourCC("tabs");
    SButtonBar* bar = UButtonBarView::ButtonBarOf(v);
    UButtonBar::SetItemMenuCallback(bar, &BuildItemMenu, seen);
    UButtonBar::SetHeightChangedCallback(bar, &HeightChanged, seen);
    UButtonBar::SetTrackItemCallback(bar, &TrackItem, seen);
    UButtonBar::SetChooseItemCallback(bar, &ChooseItem, seen);
    const char* titles[] = {"Chat one", "Chat two", "Chat three"};
    for (u32 i = 0; i < 3; ++i) {
        SPString t = {};
        UString::FromCString(&t, titles[i], 255);
        UButtonBar::AddItem(bar, u32(-1), kIds[i], &t, kData[i], 0);
    }
    return v;
}

SRect ItemRect(SView* v, u32 index) {
    SButtonBar* bar = UButtonBarView::ButtonBarOf(v);
    return reinterpret_cast<SButtonBarItem*>(bar->items.data[index])->rect;
}

SInputEvent At(u32 kind, const SRect& r, u8 button = 1, u32 modifiers = 0) {
    return Mouse(kind, (r.left + r.right) / 2, (r.top + r.bottom) / 2, button, modifiers);
}

}  // namespace

// BuildItemMenu gets the item's id, never its data; a context click on the current tab passes its id.
TEST(UButtonBarView, AContextClickOnTheCurrentTabGivesBuildItemMenuItsId) {
    Host host;
    Seen seen;
    SView* v = MakeBar(host, &seen);
    SButtonBar* bar = UButtonBarView::ButtonBarOf(v);
    UButtonBar::SelectItem(bar, kIds[1]);
    const SInputEvent context = At(kEventMouseDown, ItemRect(v, 1), 2, kModRightButton);
    UView::MouseDown(v, &context);
    ASSERT_EQ(seen.menuIds, std::vector<u32>{kIds[1]});
    ASSERT_NE(bar->itemMenu, nullptr);
    EXPECT_EQ(bar->itemMenu->popPoint.x, context.x + 1000);   // placed on the screen
    // Its choice goes up with word 1 the view and word 2 its id; word 0 the bar's (the item's id).
    UMenu::ChooseItem(bar->itemMenu, 0, 0);
    ASSERT_EQ(host.messages.size(), 1u);
    const SViewMessage& m = host.messages[0];
    EXPECT_EQ(m.sender, uptr(v));
    EXPECT_EQ(m.senderId, FourCC("tabs"));
    EXPECT_EQ(m.context, uptr(kIds[1]));
    EXPECT_EQ(m.command, 4711u);
    EXPECT_EQ(m.code, kButtonBarMenuCode);
    EXPECT_EQ(m.word5, 1u);
    // A context click on another tab makes it current first, then asks for its menu.
    const SInputEvent other = At(kEventMouseDown, ItemRect(v, 2), 2, kModRightButton);
    UView::MouseDown(v, &other);
    EXPECT_EQ(UButtonBar::GetCurrentId(bar), kIds[2]);
    EXPECT_EQ(seen.menuIds.back(), kIds[2]);
    // A BuildItemMenu that adds nothing shows no menu.
    seen.addItem = false;
    UMenu::Dispose(&bar->itemMenu);
    UView::MouseDown(v, &other);
    EXPECT_EQ(bar->itemMenu, nullptr);
    UView::DisposeView(&v);
}

TEST(UButtonBarView, DraggingAcrossTheTabsChangesTheCurrentOne) {
    Host host;
    Seen seen;
    SView* v = MakeBar(host, &seen);
    SButtonBar* bar = UButtonBarView::ButtonBarOf(v);
    const SInputEvent down = At(kEventMouseDown, ItemRect(v, 0));
    UView::MouseDown(v, &down);
    EXPECT_EQ(UButtonBar::GetCurrentId(bar), kIds[0]);
    for (u32 i : {1u, 2u}) {
        const SInputEvent move = At(kEventMouseMove, ItemRect(v, i));
        UView::MouseMove(v, &move);
        EXPECT_EQ(UButtonBar::GetCurrentId(bar), kIds[i]);
    }
    const SInputEvent up = At(kEventMouseUp, ItemRect(v, 2));
    UView::MouseUp(v, &up);
    const SInputEvent after = At(kEventMouseMove, ItemRect(v, 0));
    UView::MouseMove(v, &after);   // no longer tracking
    EXPECT_EQ(UButtonBar::GetCurrentId(bar), kIds[2]);
    EXPECT_EQ(v->state & (kViewButton1 | kViewButton2), 0);   // the button bits are not kept
    // A disabled tab changes nothing and starts no tracking.
    UButtonBar::EnableItem(bar, kIds[0], false);
    const SInputEvent onDisabled = At(kEventMouseDown, ItemRect(v, 0));
    UView::MouseDown(v, &onDisabled);
    EXPECT_EQ(UButtonBar::GetCurrentId(bar), kIds[2]);
    const SInputEvent drag = At(kEventMouseMove, ItemRect(v, 1));
    UView::MouseMove(v, &drag);
    EXPECT_EQ(UButtonBar::GetCurrentId(bar), kIds[2]);
    EXPECT_TRUE(host.messages.empty());
    UView::DisposeView(&v);
}

// A new bottom only keeps the layout; a new width lays the tabs out again, silently.
TEST(UButtonBarView, ResizingGoesThroughSetBounds) {
    Host host;
    Seen seen;
    SView* v = MakeBar(host, &seen);
    SButtonBar* bar = UButtonBarView::ButtonBarOf(v);
    const SRect third = ItemRect(v, 2);
    const SRect taller = {0, 0, 400, 60};
    UView::SetBounds(v, &taller);
    SRect r;
    UButtonBar::GetBounds(bar, &r);
    EXPECT_TRUE(SameRect(r, taller));
    EXPECT_TRUE(SameRect(ItemRect(v, 2), third));
    seen.heights.clear();
    host.invalidated.clear();
    const SRect narrow = {0, 0, 160, 60};
    UView::SetBounds(v, &narrow);
    EXPECT_GT(ItemRect(v, 2).top, third.top);   // wrapped onto a row below
    EXPECT_TRUE(seen.heights.empty());          // SetBounds reports nothing
    UView::DisposeView(&v);
}

// HeightChanged gets (context, height): the rows' new height when items wrap.
TEST(UButtonBarView, HeightChangedGetsTheContextAndTheHeight) {
    Host host;
    Seen seen;
    SView* v = MakeBar(host, &seen, {0, 0, 150, 32});
    SButtonBar* bar = UButtonBarView::ButtonBarOf(v);
    ASSERT_FALSE(seen.heights.empty());
    EXPECT_EQ(seen.heights.back(), UButtonBar::GetContentHeight(bar));
    EXPECT_GT(seen.heights.back(), 32u);
    EXPECT_EQ(seen.heightContexts.back(), &seen);
    UView::DisposeView(&v);
}

// Drags: enter sets 0x400 and asks StartHoverTracking, over asks TrackMouse, leave clears 0x400
// (ClearHover), a drop asks ReleaseHover.
TEST(UButtonBarView, DragSlotsGoToTheHoverOperations) {
    Host host;
    Seen seen;
    SView* v = MakeBar(host, &seen);
    const SInputEvent drag = At(kEventDragEnter, ItemRect(v, 1));
    EXPECT_TRUE(UView::DragEnter(v, &drag));
    EXPECT_TRUE(v->state & kViewDragOver);
    EXPECT_EQ(seen.tracks, 1u);
    seen.answer = false;
    EXPECT_FALSE(UView::DragOver(v, &drag));
    EXPECT_EQ(seen.tracks, 2u);
    UView::DragLeave(v, &drag);
    EXPECT_FALSE(v->state & kViewDragOver);
    seen.answer = true;
    EXPECT_TRUE(UView::Drop(v, &drag));
    EXPECT_EQ(seen.chooses, 1u);
    UView::DisposeView(&v);
}

TEST(UButtonBarView, ClassDataAtEveryLength) {
    const u8 data[] = {0, 1, 2, 3, 4, 5, 6, 7};
    for (u32 n = 0; n <= sizeof data; ++n) {
        ReadView read(sizeof(SButtonBarView), UButtonBarView::GetClass(), kRect, data, n);
        SView* v = read.v;
        EXPECT_EQ(UButtonBar::GetItemCount(UButtonBarView::ButtonBarOf(v)), 0u) << n;
        UView::DisposeView(&v);
    }
}

TEST(UButtonBarView, DisposeOnAZeroFilledInstanceAndARunTimeCopy) {
    const u32 before = LiveBlocks();
    SView* v = UView::BeginView(sizeof(SButtonBarView), nullptr, &kRect, 0, 0);
    static const SViewClass copy = UView::MakeClass(*UButtonBarView::GetClass(), FourCC("xBBR"), sizeof(SButtonBarView) + 8);
    v->viewClass = &copy;
    UView::DisposeView(&v);
    EXPECT_EQ(LiveBlocks(), before);
    {
        Host host;
        Seen seen;
        SView* w = MakeBar(host, &seen);
        UButtonBar::SelectItem(UButtonBarView::ButtonBarOf(w), kIds[0]);
        const SInputEvent context = At(kEventMouseDown, ItemRect(w, 0), 2, kModRightButton);
        UView::MouseDown(w, &context);   // its menu goes with the view
        UView::DisposeView(&w);
    }
    EXPECT_EQ(LiveBlocks(), before);
}
