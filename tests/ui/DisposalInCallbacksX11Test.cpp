// A callback may dispose the record that called it: one table of (record kind, the callback, what
// it disposes), each case its own test (so its own process under ctest) on a real window. The
// record is freed when its call returns, so under the sanitizers a read of a freed block fails the
// case. The list and tree models' own tests hold their cases. Skipped without a display.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/UWindowInput.h"
#include "ui/dialogs/UCharPalette.h"
#include "ui/menubar/UMenuBar.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UButtonBar.h"
#include "ui/models/UColumnHeader.h"
#include "ui/models/UEditText.h"
#include "ui/models/UHotKeyControl.h"
#include "ui/view/UContainerView.h"
#include "ui/view/UViewWindow.h"
#include "ui/view/classes/USliderView.h"
#include "ui/view/classes/UViewClasses.h"
// Xlib's macros come after the toolkit's headers.
#include "ui/X11Host.h"

using namespace ZqwUiX11;
using namespace ZqwWindowTest;

namespace {

// What the callback under test does, once.
std::function<void()> gAction;
// Counts the runs of the action, so a case whose callback never fires fails instead of passing for
// having freed nothing.
int gRuns = 0;
// Moves the action into a local and clears gAction before calling it. A callback that fires again
// while the record is being torn down then finds nothing to do, and the closure stays alive until
// it has returned. With no action set this does nothing, so callbacks that fire while a case is
// still being set up are harmless to the count.
void RunAction() {
    if (!gAction) return;
    std::function<void()> action = std::move(gAction);
    gAction = nullptr;
    ++gRuns;
    action();
}

// A view whose focus gain, pointer leave and key down call the action.
void ProbeStateChanged(SView*, u16 old, u16 now) {
    // Only the step from unfocused to focused counts. Losing the focus, or another state bit
    // changing while the focus stays, must not use up the action.
    if ((now & kViewFocused) && !(old & kViewFocused)) RunAction();
}
void ProbeLeave(SView*, const SInputEvent*) { RunAction(); }
void ProbeKey(SView*, const SInputEvent*) { RunAction(); }
constexpr SViewClass MakeProbeClass() {
    // Starts from the plain class's table, so the slots not replaced below keep that class's
    // behaviour.
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), FourCC("tdsp"), sizeof(SView));
    c.StateChanged = &ProbeStateChanged;
    c.MouseLeave = &ProbeLeave;
    c.KeyDown = &ProbeKey;
    return c;
}
// Views keep a pointer to this table, so it has static storage and outlives them.
constexpr SViewClass kProbeClass = MakeProbeClass();

// Fields not passed in stay zero. A right press in the cases below is button 2 together with
// kModRightButton.
SInputEvent Event(u32 kind, i32 x, i32 y, u8 button = 1, u32 modifiers = 0) {
    SInputEvent e = {};
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.button = button;
    e.modifiers = modifiers;
    return e;
}

struct Case {
    const char* name;   // record kind, callback, what it disposes
    // A plain function pointer, so the case lambdas can capture nothing and get the fixture as an
    // argument. Naming struct Disposal here also declares it ahead of its definition.
    void (*run)(struct Disposal* t);
};

// The case's name in the test list.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Holds what the window cases share: the window, its root container, and the helpers that arm the
// action and check the outcome. The cases that drive a model on its own use just the set-up and
// the reset of the globals.
class Disposal : public X11Fixture, public testing::WithParamInterface<Case> {
public:
    // DisposeWindow takes the address of this pointer, and ExpectWindowGone reads null here as the
    // sign that the window went.
    SWindow* window = nullptr;
    SView* root = nullptr;

    void SetUp() override {
        X11Fixture::SetUp();
        // A skip or fatal failure in the base's SetUp only returns from that function, so it has
        // to be checked again here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        UViewClasses::RegisterStandard();
        // Clears what an earlier case may have left when several run in one process.
        gAction = nullptr;
        gRuns = 0;
    }
    void TearDown() override {
        // Runs after a skipped SetUp too, and after cases that opened no window or have already
        // disposed it, so the pointer is often null here.
        UView::DisposeWindow(&window);
        X11Fixture::TearDown();
    }
    // A shown, active window of 300 x 200 whose message handler runs the action.
    void OpenWindow(u32 style = 0) {
        const SRect content = {100, 100, 400, 300};
        SPString title = Text("Disposal");
        window = UView::NewWindow(sizeof(SWindow), &content, style, 0, &title);
        const SRect r = {0, 0, 300, 200};
        root = &UContainerView::New(nullptr, &r, kViewOptVisible)->header;
        UView::SetWindowRootView(window, root, true);
        // The slider cases set no callback of their own: their value message reaches the action
        // through this handler. Messages that come before the action is armed change nothing.
        UWindow::SetMessageHandler(window->platformWindow, [](void*, SViewMessage*) { RunAction(); }, nullptr);
        UWindow::ShowHide(window->platformWindow, kWindowShowRaised);
        // Activation comes from the server some time after the show request, so the state is
        // polled. The test of window comes first because the next term reads through it.
        ASSERT_TRUE(Until([&] { return window && UWindow::GetState(window->platformWindow) == kWindowActive; }));
        Settle(d_);
    }
    SView* Probe(const SRect& r) {
        SView* v = UView::BeginView(sizeof(SView), root, &r, kViewOptVisible, ModuleTag("T"));
        // Without this flag a press would not move the focus to the probe; the captured-leave case
        // clears it again for that reason.
        v->state |= kViewFocusable;
        v->viewClass = &kProbeClass;
        return v;
    }
    // Call this last, right before the event under test. Showing, focusing or hovering can run the
    // same callbacks, and an action armed too early would be spent on them.
    void DisposeWindowNext() { gAction = [this] { UView::DisposeWindow(&window); }; }
    // The callback ran and what it disposed has gone.
    void ExpectWindowGone() {
        EXPECT_EQ(gRuns, 1) << "the callback never ran";
        EXPECT_EQ(window, nullptr);
    }
};

// Each case builds a record, arms the action, calls the record's entry point directly and then
// checks that the pointer is null and the action ran once. Because the event is passed by a call
// and not through the server, the callback runs before that call returns, and whatever the entry
// point does after the callback runs with the record already disposed.
const Case kCases[] = {
    {"SliderValueMessageDisposesTheWindow",
     [](Disposal* t) {
         t->OpenWindow();
         const SRect r = {10, 10, 210, 30};
         UView::NewSlider(t->root, &r, kViewOptVisible, 501, 0, 100);
         t->DisposeWindowNext();
         // The slider spans x 10 to 210 and y 10 to 30, so (200, 20) is near its right end,
         // halfway down. The press alone has to send the value message, as no move or release
         // follows.
         const SInputEvent down = Event(kEventMouseDown, 200, 20);
         UView::HandleWindowMouse(t->window, &down);
         t->ExpectWindowGone();
     }},
    {"SliderValueMessageDisposesTheSlider",
     [](Disposal* t) {
         t->OpenWindow();
         const SRect r = {10, 10, 210, 30};
         // Static, so the captureless action can name it, and assigned on its own line so that
         // each run of the case makes a new record. The other cases without a window action do the
         // same.
         static SView* slider;
         slider = UView::NewSlider(t->root, &r, kViewOptVisible, 501, 0, 100);
         // Here only the slider goes. The window and root stay, so the mouse dispatch returns
         // through live parents of a dead child, and TearDown disposes the window.
         gAction = [] { UView::DisposeView(&slider); };
         const SInputEvent down = Event(kEventMouseDown, 200, 20);
         UView::HandleWindowMouse(t->window, &down);
         EXPECT_EQ(slider, nullptr);
         EXPECT_EQ(gRuns, 1);
     }},
    {"ContainerFocusMoveDisposesTheWindow",
     [](Disposal* t) {
         t->OpenWindow();
         t->Probe({10, 10, 100, 40});
         t->DisposeWindowNext();
         // (20, 20) is inside the probe, which is focusable, so the press moves the focus to it
         // and ProbeStateChanged runs the action in the middle of the container's focus move.
         const SInputEvent down = Event(kEventMouseDown, 20, 20);
         UView::HandleWindowMouse(t->window, &down);
         t->ExpectWindowGone();
     }},
    {"ContainerHoverLeaveDisposesTheWindow",
     [](Disposal* t) {
         t->OpenWindow();
         t->Probe({10, 10, 100, 40});
         t->Probe({110, 10, 200, 40});
         // The first move enters the left probe (x 10 to 100), the second lands in the right one
         // (x 110 to 200). The action is armed between them, so it is the left probe's leave that
         // disposes the window, before the container is done with the hover change.
         const SInputEvent first = Event(kEventMouseMove, 20, 20), second = Event(kEventMouseMove, 120, 20);
         UView::HandleWindowMouse(t->window, &first);
         t->DisposeWindowNext();
         UView::HandleWindowMouse(t->window, &second);
         t->ExpectWindowGone();
     }},
    {"ContainerCapturedLeaveDisposesTheWindow",
     [](Disposal* t) {
         t->OpenWindow();
         SView* probe = t->Probe({10, 10, 100, 40});
         probe->state &= u16(~kViewFocusable);   // the press takes no focus
         // (150, 100) is outside the probe and no release has been sent, so the leave comes while
         // the press is still held.
         const SInputEvent down = Event(kEventMouseDown, 20, 20), away = Event(kEventMouseMove, 150, 100);
         UView::HandleWindowMouse(t->window, &down);
         t->DisposeWindowNext();
         UView::HandleWindowMouse(t->window, &away);
         t->ExpectWindowGone();
     }},
    {"WindowKeyDisposesTheWindow",
     [](Disposal* t) {
         t->OpenWindow();
         UView::SetFocus(t->Probe({10, 10, 100, 40}));
         // Armed after SetFocus, because gaining the focus runs the action as well and the window
         // would be gone before the key arrives.
         t->DisposeWindowNext();
         SInputEvent key = Event(kEventKeyDown, 0, 0, 0);
         key.character = 'a';
         key.keyCode = 4;
         UView::HandleWindowKey(t->window, &key);
         t->ExpectWindowGone();
     }},
    {"WindowMenuBuilderDisposesTheWindow",
     [](Disposal* t) {
         t->OpenWindow(kWindowMenuBox);
         // The builder leaves its menu empty: what counts is that the window goes while its menu
         // is being built.
         UWindow::SetBuildMenuHandler(t->window->platformWindow, [](void*, SMenu*) { RunAction(); });
         t->DisposeWindowNext();
         const SInputEvent press = Event(kEventMouseDown, 140, 110);
         UView::HandleWindowMenuClick(t->window, &press);
         t->ExpectWindowGone();
     }},
    {"EditTextPaletteAltChoiceDisposesTheEngine",
     [](Disposal*) {
         const SRect r = {0, 0, 200, 40};
         // From here on the cases drive a model with no window around it, so the fixture argument
         // goes unused.
         static SEditText* edit;
         edit = UEditText::New(&r, 0);
         UEditText::SetChangedCallback(edit, [](void*, bool, bool) { RunAction(); }, nullptr);
         gAction = [] { UEditText::Dispose(&edit); };
         SViewMessage pick = {};
         pick.code = kCharPalettePicked;
         pick.modifiers = kModAlt;   // typed as its four hex digits
         // With Alt, 0xE9 goes in as the text 00E9. The changed callback fires during that
         // insertion and disposes the engine under it.
         pick.itemValue = 0xE9;
         UEditText::HandlePaletteChoice(edit, &pick);
         EXPECT_EQ(edit, nullptr);
         EXPECT_EQ(gRuns, 1);
     }},
    {"EditTextSelectionCallbackDisposesTheEngine",
     [](Disposal*) {
         const SRect r = {0, 0, 200, 40};
         static SEditText* edit;
         edit = UEditText::New(&r, 0);
         UEditText::SetText(edit, reinterpret_cast<const u8*>("abc"), 3);
         UEditText::SetSelectionChangedCallback(edit, [](void*, u32, u32) { RunAction(); }, nullptr);
         gAction = [] { UEditText::Dispose(&edit); };
         // Selects the first two of the three characters, which is a change the engine has to
         // report.
         UEditText::SetSelection(edit, 0, 2);
         EXPECT_EQ(edit, nullptr);
         EXPECT_EQ(gRuns, 1);
     }},
    {"ButtonBarCurrentChangeDisposesTheBar",
     [](Disposal*) {
         const SRect r = {0, 0, 300, 30};
         static SButtonBar* bar;
         bar = UButtonBar::New(&r);
         // Two items, so that a press on the second has a current item to change.
         for (u32 id : {1u, 2u}) {
             const SPString title = Text(id == 1 ? "One" : "Two");
             UButtonBar::AddItem(bar, u32(-1), id, &title, 0, 0);
         }
         UButtonBar::SetCurrentChangedCallback(bar, [](void*, u32, u32, u8) { RunAction(); }, nullptr);
         // Copied by value, since the item it comes from is freed with the bar.
         const SRect second = reinterpret_cast<SButtonBarItem*>(bar->items.data[1])->rect;
         ASSERT_LT(second.left, second.right) << "no layout";
         gAction = [] { UButtonBar::Dispose(&bar); };
         const SInputEvent down = Event(kEventMouseDown, second.left + 4, second.top + 4);
         UButtonBar::MouseDown(bar, &down);
         EXPECT_EQ(bar, nullptr);
         EXPECT_EQ(gRuns, 1);
     }},
    {"ButtonBarItemMenuBuilderDisposesTheBar",
     [](Disposal*) {
         const SRect r = {0, 0, 300, 30};
         static SButtonBar* bar;
         bar = UButtonBar::New(&r);
         const SPString title = Text("One");
         UButtonBar::AddItem(bar, u32(-1), 1, &title, 0, 0);
         UButtonBar::SelectItem(bar, 1);
         UButtonBar::SetGetOriginCallback(bar, [](void*, i32* x, i32* y) { *x = *y = 0; }, nullptr);
         // No current-changed callback is set in this case, so the action can come only from the
         // item's menu builder.
         UButtonBar::SetItemMenuCallback(bar, [](void*, u32, SMenu*, const SInputEvent*) { RunAction(); }, nullptr);
         const SRect first = reinterpret_cast<SButtonBarItem*>(bar->items.data[0])->rect;
         ASSERT_LT(first.left, first.right) << "no layout";
         gAction = [] { UButtonBar::Dispose(&bar); };
         const SInputEvent down = Event(kEventMouseDown, first.left + 4, first.top + 4, 2, kModRightButton);
         UButtonBar::MouseDown(bar, &down);
         EXPECT_EQ(bar, nullptr);
         EXPECT_EQ(gRuns, 1);
     }},
    {"MenuBarMenuBuilderDisposesTheBar",
     [](Disposal*) {
         const SRect r = {0, 0, 300, 20};
         static SMenuBar* bar;
         bar = UMenuBar::New(&r);
         const SPString title = Text("File");
         UMenuBar::AppendTitle(bar, &title);
         UMenuBar::SetGetOriginCallback(bar, [](void*, i32* x, i32* y) { *x = *y = 0; }, nullptr);
         UMenuBar::SetBuildMenuCallback(bar, [](void*, u32, SMenu*, u32) { RunAction(); }, nullptr);
         gAction = [] { UMenuBar::Dispose(&bar); };
         // Four pixels past the bar's inset, so inside the first title, and halfway down the 20
         // pixel bar.
         const SInputEvent down = Event(kEventMouseDown, kMenuBarInset + 4, 10);
         UMenuBar::MouseDown(bar, &down);
         EXPECT_EQ(bar, nullptr);
         EXPECT_EQ(gRuns, 1);
     }},
    {"MenuBarOriginQueryDisposesTheBar",
     [](Disposal*) {
         const SRect r = {0, 0, 300, 20};
         static SMenuBar* bar;
         bar = UMenuBar::New(&r);
         const SPString title = Text("File");
         UMenuBar::AppendTitle(bar, &title);
         // The coordinates are written before the bar is disposed, so the caller has defined
         // values to go on with. The builder set below does nothing, which leaves this query as
         // the one way to the action.
         UMenuBar::SetGetOriginCallback(bar, [](void*, i32* x, i32* y) { *x = *y = 0; RunAction(); }, nullptr);
         UMenuBar::SetBuildMenuCallback(bar, [](void*, u32, SMenu*, u32) {}, nullptr);
         gAction = [] { UMenuBar::Dispose(&bar); };
         const SInputEvent down = Event(kEventMouseDown, kMenuBarInset + 4, 10);
         UMenuBar::MouseDown(bar, &down);
         EXPECT_EQ(bar, nullptr);
         EXPECT_EQ(gRuns, 1);
     }},
    {"ColumnHeaderSortMessageDisposesTheHeader",
     [](Disposal*) {
         static SColumnHeader* header;
         const SPString name = Text("Name");
         const SColumnSpec spec = {&name, 0, 100, 100, 20, 400, 0, 0, 1};
         header = UColumnHeader::New(nullptr, &spec, 1, nullptr, nullptr);
         UColumnHeader::SetNotifyCallback(header, [](void*, SViewMessage*) { RunAction(); }, nullptr);
         gAction = [] { UColumnHeader::Dispose(&header); };
         const SInputEvent down = Event(kEventMouseDown, 50, 10);
         // A single down event has to bring the notice; no release is sent.
         UColumnHeader::TrackMouse(header, kEventMouseDown, &down);
         EXPECT_EQ(header, nullptr);
         EXPECT_EQ(gRuns, 1);
     }},
    {"ColumnHeaderOriginQueryDisposesTheHeader",
     [](Disposal*) {
         static SColumnHeader* header;
         const SPString name = Text("Name");
         const SColumnSpec spec = {&name, 0, 100, 100, 20, 400, 0, 0, 1};
         header = UColumnHeader::New(nullptr, &spec, 1, nullptr, nullptr);
         // With no notify callback set, the action can only come from the right press asking where
         // the header lies on the screen.
         UColumnHeader::SetGetOriginCallback(header, [](void*, i32* x, i32* y) { *x = *y = 0; RunAction(); }, nullptr);
         gAction = [] { UColumnHeader::Dispose(&header); };
         const SInputEvent down = Event(kEventMouseDown, 50, 10, 2, kModRightButton);
         UColumnHeader::TrackMouse(header, kEventMouseDown, &down);
         EXPECT_EQ(header, nullptr);
         EXPECT_EQ(gRuns, 1);
     }},
    {"HotKeyControlOriginQueryDisposesTheControl",
     [](Disposal*) {
         static SHotKeyControl* control;
         const SRect r = {0, 0, 200, 24};
         control = UHotKeyControl::New(&r);
         UHotKeyControl::SetGetOriginCallback(control, [](void*, i32* x, i32* y) { *x = *y = 0; RunAction(); }, nullptr);
         gAction = [] { UHotKeyControl::Dispose(&control); };
         const SInputEvent down = Event(kEventMouseDown, 10, 10, 2, kModRightButton);
         UHotKeyControl::ShowMenu(control, &down);
         EXPECT_EQ(control, nullptr);
         EXPECT_EQ(gRuns, 1);
     }},
    {"MenuChoiceChangeDisposesTheMenu",
     [](Disposal*) {
         static SMenu* menu;
         menu = UMenu::New([](void*, SViewMessage*) {}, nullptr, kMenuChoice);
         UMenu::AppendItemText(menu, 0, reinterpret_cast<const u8*>("One"), 3, 0, 0, 0);
         UMenu::SetChangeCallback(menu, [](void*) { RunAction(); }, nullptr);
         gAction = [] { UMenu::Dispose(&menu); };
         UMenu::ChooseItem(menu, 0, 0);
         EXPECT_EQ(menu, nullptr);
         EXPECT_EQ(gRuns, 1);
     }},
    {"MenuPopUpNoticeDisposesTheMenu",
     [](Disposal*) {
         static SMenu* menu;
         menu = UMenu::New([](void*, SViewMessage*) {}, nullptr, 0);
         UMenu::AppendItemText(menu, 0, reinterpret_cast<const u8*>("One"), 3, 0, 0, 0);
         // A notice with opening false leaves the action alone, so the menu goes while it is being
         // put up and not when it closes.
         UMenu::SetPopUpCallback(menu, [](void*, SMenu*, u32, bool opening) { if (opening) RunAction(); }, nullptr);
         gAction = [] { UMenu::Dispose(&menu); };
         const SInputEvent at = Event(kEventMouseDown, 50, 50);
         UMenu::PopUp(menu, &at, nullptr, 0);
         EXPECT_EQ(menu, nullptr);
         EXPECT_EQ(gRuns, 1);
     }},
    {"MenuSubmenuProviderDisposesTheParent",
     [](Disposal*) {
         static SMenu* menu;
         menu = UMenu::New([](void*, SViewMessage*) {}, nullptr, 0);
         UMenu::AppendItemText(menu, 0, reinterpret_cast<const u8*>("More"), 4, kMenuItemSubmenu, 0, 0);
         UMenu::SetSubmenuCallback(menu, [](void*, SMenu*, u32, SMenu*, u32) { RunAction(); }, nullptr);
         const SInputEvent at = Event(kEventMouseDown, 50, 50);
         UMenu::PopUp(menu, &at, nullptr, 0);
         // Armed once the parent is already up, so it goes inside OpenSubmenu, while its child is
         // being filled.
         gAction = [] { UMenu::Dispose(&menu); };
         UMenu::OpenSubmenu(menu, 0, 0);
         EXPECT_EQ(menu, nullptr);
         EXPECT_EQ(gRuns, 1);
     }},
};

TEST_P(Disposal, TheCallerReadsOnlyWhatStillLives) { GetParam().run(this); }

// The name becomes the last part of the test's full name. GoogleTest wants these unique and free
// of spaces and punctuation, so case names are written as one word.
INSTANTIATE_TEST_SUITE_P(Callbacks, Disposal, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
