// The toolkit as a desktop user meets it, once on a bare server and once under a reparenting window
// manager (openbox): every kind of menu goes on Escape, on a click outside it (in its window or in
// another program's), on a click on another pop-up button and when its opener loses the keyboard,
// and the next one opens at once; the keyboard stays with the field the user typed in and follows a
// click into another window; menus are pop-ups the manager leaves alone. Skipped without a display.
#include "ui/WindowManagerHost.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/UMemory.h"
#include "core/UString.h"
#include "platform/UWindowInput.h"
#include "ui/menubar/UMenuBar.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UEditText.h"
#include "ui/view/UContainerView.h"
#include "ui/view/UViewWindow.h"
#include "ui/view/UWindowList.h"
#include "ui/view/classes/UMenuBarView.h"
#include "ui/view/classes/UPopupMenuButtonView.h"
#include "ui/view/classes/UTextEditView.h"
#include "ui/view/classes/UViewClasses.h"

using namespace ZqwUiX11;
using namespace ZqwWindowTest;

namespace {

enum MenuKind { kWindowList, kWindowMenu, kPopupButton, kMenuBar, kSubmenu };
enum Dismissal { kEscape, kClickInWindow, kClickInOtherClient, kClickOtherButton, kOpenerLosesKeyboard };

const char* const kKindNames[] = {"window list", "window menu", "pop-up button", "menu bar", "submenu"};
const char* const kDismissalNames[] = {"Escape", "a click in the window", "a click in another program",
                                       "a click on another pop-up button", "the opener losing the keyboard"};

void AppendText(SMenu* menu, u32 command, const char* text, u32 flags = 0) {
    UMenu::AppendItemText(menu, command, reinterpret_cast<const u8*>(text), u32(std::strlen(text)), flags, 0, 0);
}

// The window menu: two items, the second opening a submenu of two.
void FillSubmenu(void*, SMenu*, u32, SMenu* submenu, u32) {
    AppendText(submenu, 911, "Left");
    AppendText(submenu, 912, "Right");
}
void BuildWindowMenu(void*, SMenu* menu) {
    AppendText(menu, 901, "Tile");
    AppendText(menu, 0, "Arrange", kMenuItemSubmenu);
    UMenu::SetSubmenuCallback(menu, &FillSubmenu, nullptr);
}
void BuildBarMenu(void*, u32, SMenu* menu, u32) {
    AppendText(menu, 801, "New");
    AppendText(menu, 802, "Open...");
}

std::string FieldText(SView* field) {
    u32 length = 0, capacity = 0;
    const u8* p = UEditText::GetTextPtr(UTextEditView::EditOf(field), &length, &capacity);
    return std::string(reinterpret_cast<const char*>(p), length);
}

class DeskX11 : public X11Fixture {
protected:
    void SetUp() override {
        X11Fixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        UViewClasses::RegisterStandard();
        gAppName = Text("Desk");
        // Keys must reach the field through the focus, not through the window under the pointer.
        Run("mousemove 1000 740");
        notes_ = OpenWindow({40, 60, 560, 360}, kWindowMenuBox | kWindowCloseBox, "Notes");
        SView* root = notes_->root;
        const SRect barRect = {0, 0, 520, 20}, fieldRect = {10, 40, 250, 62};
        const SRect pop1Rect = {10, 80, 130, 100}, pop2Rect = {150, 80, 270, 100};
        bar_ = UView::NewMenuBarView(root, &barRect, kViewOptVisible);
        SMenuBar* bar = UMenuBarView::MenuBarOf(bar_);
        for (const char* t : {"File", "Edit"}) {
            const SPString s = Text(t);
            UMenuBar::AppendTitle(bar, &s);
        }
        UMenuBar::SetBuildMenuCallback(bar, &BuildBarMenu, nullptr);
        field_ = UView::NewTextEditView(root, &fieldRect, kViewOptVisible, 0, 0, 0);
        pop1_ = UView::NewPopupMenuButton(root, &pop1Rect, kViewOptVisible, 301, 0);
        pop2_ = UView::NewPopupMenuButton(root, &pop2Rect, kViewOptVisible, 302, 0);
        for (SView* p : {pop1_, pop2_})
            for (const char* t : {"Alpha", "Beta", "Gamma"}) AppendText(MenuOf(p), 0, t);
        UWindow::SetBuildMenuHandler(notes_->platformWindow, &BuildWindowMenu);

        other_ = OpenWindow({620, 60, 920, 180}, kWindowCloseBox, "Other");
        const SRect otherField = {10, 10, 250, 32};
        otherField_ = UView::NewTextEditView(other_->root, &otherField, kViewOptVisible, 0, 0, 0);

        // Another program's window, where the user may click while a menu is open.
        foreign_ = XOpenDisplay(gServer ? gServer->Name().c_str() : nullptr);
        ASSERT_NE(foreign_, nullptr);
        foreignWindow_ = XCreateSimpleWindow(foreign_, DefaultRootWindow(foreign_), 620, 400, 300, 200, 0, 0, 0xFFFFFF);
        XStoreName(foreign_, foreignWindow_, "Foreign");
        XSelectInput(foreign_, foreignWindow_, ButtonPressMask | StructureNotifyMask);
        XMapWindow(foreign_, foreignWindow_);
        XSync(foreign_, False);

        UWindow::ShowHide(other_->platformWindow, kWindowShowRaised);
        UWindow::ShowHide(notes_->platformWindow, kWindowShowRaised);
        ASSERT_TRUE(Until([&] { return UWindow::GetFocusWindow() == notes_->platformWindow; }));
        Quiet();
    }
    void TearDown() override {
        UMenu::Dispose(&gWindowListMenu);
        UView::DisposeWindow(&notes_);
        UView::DisposeWindow(&other_);
        if (foreign_) XCloseDisplay(foreign_);
        X11Fixture::TearDown();
    }
    SWindow* OpenWindow(const SRect& content, u32 style, const char* title) {
        SPString t = Text(title);
        SWindow* w = UView::NewWindow(sizeof(SWindow), &content, style, 0, &t);
        const SRect r = {0, 0, content.right - content.left, content.bottom - content.top};
        SContainerView* root = UContainerView::New(nullptr, &r, kViewOptVisible);
        UView::SetWindowRootView(w, &root->header, true);
        return w;
    }
    // Each action comes a second after the last on the program's clock: no two clicks make a double.
    void Run(const std::string& xdotool) {
        StoppedClock::now += 1000000;
        X11Fixture::Run(xdotool);
    }
    // A manager places, frames and focuses in its own time.
    void Quiet() {
        Settle(d_);
        Until([] { return false; }, 200);
    }
    static SMenu* MenuOf(SView* v) { return reinterpret_cast<SPopupMenuButtonView*>(v)->menu; }
    SPlatformWindow* Notes() { return notes_->platformWindow; }
    std::string Over(SWindow* w, SView* v) {
        return "mousemove " + At(w->platformWindow, (v->bounds.left + v->bounds.right) / 2,
                                 (v->bounds.top + v->bounds.bottom) / 2) + " ";
    }
    std::string ForeignPoint() { return "mousemove " + std::to_string(620 + 150) + " " + std::to_string(400 + 100) + " "; }

    // The menu a kind shows while it is open, null when it is closed.
    SMenu* Shown(MenuKind kind) {
        SMenu* m = nullptr;
        switch (kind) {
        case kWindowList: m = gWindowListMenu; break;
        case kWindowMenu: m = notes_ ? notes_->windowMenu : nullptr; break;
        case kPopupButton: m = MenuOf(pop1_); break;
        case kMenuBar: m = UMenuBarView::MenuBarOf(bar_)->openMenu; break;
        case kSubmenu: m = notes_ && UMenu::IsMenu(notes_->windowMenu) ? notes_->windowMenu->submenu : nullptr; break;
        }
        return UMenu::IsMenu(m) && UMenu::IsOpen(m) ? m : nullptr;
    }
    // Pop-up windows of ours still mapped.
    int MappedPopups() {
        int n = 0;
        u32 size = 0;
        SWindowListHeader* list = UWindow::GetWindowList(0, &size);
        if (!list) return 0;
        const auto* entries = reinterpret_cast<const SWindowListEntry*>(list + 1);
        for (u32 i = 0; i < list->count; ++i) {
            XWindowAttributes a;
            if ((entries[i].style & kWindowPopUp) && XGetWindowAttributes(d_, entries[i].window->xWindow, &a) &&
                a.map_state == IsViewable)
                ++n;
        }
        UMemory::Free(&list);
        return n;
    }
    void OpenMenu(MenuKind kind) {
        switch (kind) {
        case kWindowList: Run("mousemove " + At(Notes(), 400, 150) + " key F1"); break;
        case kWindowMenu:
        case kSubmenu: Run("mousemove " + FramePartCentre(Notes(), kFramePartMenuBox) + " click 1"); break;
        case kPopupButton: Run(Over(notes_, pop1_) + "click 1"); break;
        case kMenuBar: Run("mousemove " + At(Notes(), kMenuBarInset + 12, 10) + " click 1"); break;
        }
        if (kind == kSubmenu) {
            ASSERT_TRUE(Until([&] { return Shown(kWindowMenu) != nullptr; }, 1000)) << "the window menu never opened";
            SRect c;
            UWindow::GetContentRect(UMenu::GetPopUpWindow(notes_->windowMenu), &c, nullptr, nullptr);
            Run("mousemove " + std::to_string(c.left + 20) + " " + std::to_string(c.top + 16 + 8) + " click 1");
        }
        ASSERT_TRUE(Until([&] { return Shown(kind) != nullptr; }, 1000)) << "the menu never opened";
        Settle(d_);
    }
    void Dismiss(Dismissal how) {
        switch (how) {
        case kEscape: Run("key Escape"); break;
        case kClickInWindow: Run("mousemove " + At(Notes(), 60, 250) + " click 1"); break;
        case kClickInOtherClient: Run(ForeignPoint() + "click 1"); break;
        case kClickOtherButton: Run(Over(notes_, pop2_) + "click 1"); break;
        case kOpenerLosesKeyboard:
            XSetInputFocus(foreign_, foreignWindow_, RevertToParent, CurrentTime);
            XSync(foreign_, False);
            break;
        }
    }
    // The window the manager calls active, 0 when none.
    static Window ActiveWindow() {
        const std::string out = Tool("xprop -root _NET_ACTIVE_WINDOW");
        const size_t at = out.find("# ");
        return at == std::string::npos ? 0 : Window(std::strtoul(out.c_str() + at + 2, nullptr, 16));
    }
    // Types one letter and waits until it has reached the field.
    bool TypeInto(SView* field, char letter) {
        auto count = [&] {
            const std::string text = FieldText(field);
            return std::count(text.begin(), text.end(), letter);
        };
        const size_t length = FieldText(field).size();
        const auto before = count();
        Run(std::string("type ") + letter);
        return Until([&] { return FieldText(field).size() == length + 1 && count() == before + 1; }, 1000);
    }
    void CheckDismissal(MenuKind kind, Dismissal how);
    void CheckKeyboard();

    SWindow* notes_ = nullptr;
    SWindow* other_ = nullptr;
    SView* bar_ = nullptr;
    SView* field_ = nullptr;
    SView* pop1_ = nullptr;
    SView* pop2_ = nullptr;
    SView* otherField_ = nullptr;
    Display* foreign_ = nullptr;
    Window foreignWindow_ = 0;
};

using DeskUnderOpenboxX11 = UnderOpenbox<DeskX11>;
class DeskNoManagerX11 : public DeskX11 {};

// The menu goes within a fraction of a second, no pop-up stays mapped, the keys typed before and
// after reach the field, and the next pop-up button opens its menu at once.
void DeskX11::CheckDismissal(MenuKind kind, Dismissal how) {
    SCOPED_TRACE(testing::Message() << kKindNames[kind] << ", " << kDismissalNames[how]);
    Run(Over(notes_, field_) + "click 1");
    ASSERT_TRUE(TypeInto(field_, 'a')) << "the field never took the keys: " << FieldText(field_) << " focus "
                                       << UWindow::GetFocusWindow() << " popups " << MappedPopups();
    OpenMenu(kind);
    if (HasFatalFailure()) return;
    SMenu* menu = Shown(kind);
    const Window menuWindow = UMenu::GetPopUpWindow(menu)->xWindow;
    // The opener keeps the keyboard and its active look while its menu is open.
    EXPECT_EQ(UWindow::GetFocusWindow(), Notes());
    EXPECT_EQ(UWindow::GetState(Notes()), kWindowActive);
    if (gManager) {
        if (HaveWmctrl()) {
            char id[32];
            std::snprintf(id, sizeof id, "0x%08lx", menuWindow);
            EXPECT_EQ(Tool("wmctrl -l").find(id), std::string::npos) << "the manager lists the menu";
        }
        EXPECT_EQ(ActiveWindow(), Notes()->xWindow) << "the menu took the manager's active window";
    }
    Dismiss(how);
    EXPECT_TRUE(Until([&] { return MappedPopups() == 0; }, 500)) << "a menu stayed on the screen";
    EXPECT_EQ(Shown(kind), nullptr);
    if (how == kOpenerLosesKeyboard) {
        // The user clicks back into the field.
        Run(Over(notes_, field_) + "click 1");
        ASSERT_TRUE(Until([&] { return UWindow::GetFocusWindow() == Notes(); }, 1000));
    }
    EXPECT_TRUE(TypeInto(field_, 'b')) << "the keys went elsewhere after the menu closed";
    // The next menu opens at once.
    Run(Over(notes_, pop2_) + "click 1");
    EXPECT_TRUE(Until([&] { return UMenu::IsOpen(MenuOf(pop2_)); }, 500)) << "the next menu did not open";
    Run("key Escape");
    EXPECT_TRUE(Until([&] { return MappedPopups() == 0; }, 500));
    EXPECT_TRUE(TypeInto(field_, 'c'));
}

// A click in another window's field, or on a window's title bar, gives that window the keyboard;
// so does the manager's request to take the focus, which every window that can take it names.
void DeskX11::CheckKeyboard() {
    Run(Over(notes_, field_) + "click 1");
    ASSERT_TRUE(TypeInto(field_, 'a'));
    Run(Over(other_, otherField_) + "click 1");
    EXPECT_TRUE(Until([&] { return UWindow::GetFocusWindow() == other_->platformWindow; }, 1000));
    EXPECT_TRUE(TypeInto(otherField_, 'x')) << "the other window's field did not get the keys";
    EXPECT_EQ(UWindow::GetState(Notes()), kWindowInactive);
    // Back by the title bar, away from its boxes: the field that had the keys has them again.
    Run("mousemove " + std::to_string(Notes()->bounds.left + 200) + " " + std::to_string(Notes()->bounds.top + 10) +
        " click 1");
    EXPECT_TRUE(Until([&] { return UWindow::GetFocusWindow() == Notes(); }, 1000));
    EXPECT_TRUE(TypeInto(field_, 'b')) << "a click on the title bar did not give the keyboard back";

    // The manager's request, sent as a manager sends it.
    const std::string protocols = Tool("xprop -id " + std::to_string(other_->platformWindow->xWindow) + " WM_PROTOCOLS");
    EXPECT_NE(protocols.find("WM_TAKE_FOCUS"), std::string::npos) << protocols;
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = other_->platformWindow->xWindow;
    ev.xclient.message_type = XInternAtom(foreign_, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(foreign_, "WM_TAKE_FOCUS", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(foreign_, ev.xclient.window, False, NoEventMask, &ev);
    XSync(foreign_, False);
    EXPECT_TRUE(Until([&] { return UWindow::GetFocusWindow() == other_->platformWindow; }, 1000));
    EXPECT_TRUE(TypeInto(otherField_, 'y'));
}

#define ZQW_DESK_TESTS(Fixture)                                                                      \
    TEST_F(Fixture, EveryMenuGoesOnEscapeAClickOutsideOrAnotherButton) {                            \
        for (MenuKind kind : {kWindowList, kWindowMenu, kPopupButton, kMenuBar, kSubmenu})           \
            for (Dismissal how : {kEscape, kClickInWindow, kClickInOtherClient, kClickOtherButton,   \
                                  kOpenerLosesKeyboard}) {                                           \
                CheckDismissal(kind, how);                                                           \
                if (HasFatalFailure()) return;                                                       \
            }                                                                                        \
    }                                                                                                \
    TEST_F(Fixture, TheKeyboardFollowsClicksAndTheManagersRequest) { CheckKeyboard(); }

ZQW_DESK_TESTS(DeskNoManagerX11)
ZQW_DESK_TESTS(DeskUnderOpenboxX11)

}  // namespace
