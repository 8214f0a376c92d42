// The application object on a real X server: its construction, the small button bar and the
// Messages light, the quit question, the global shortcuts and the identity window of a first run.
#include "client/core/ClientApp.h"

#include "client/core/AppFixture.h"

#include <cstddef>
#include <string>

#include "client/core/Connections.h"
#include "client/core/IdentityWindow.h"
#include "core/UError.h"
#include "core/UString.h"
#include "platform/USound.h"
#include "platform/UWindowInput.h"
#include "support/UiTestSupport.h"
#include "ui/models/UEditText.h"
#include "ui/view/classes/UTextEditView.h"

using namespace ZqwClientTest;
using namespace ZqwUiX11;
using namespace ZqwWindowTest;

namespace {

class ClientAppX11Test : public AppFixture {
protected:
    // The window's content in xwd's picture: the frame's margins for its style.
    static SPoint ContentOffset(SPlatformWindow* w) {
        u8 l = 0, t = 0, r = 0, b = 0;
        UThemeDraw::GetWindowFrameMargins(w->style, &l, &t, &r, &b);
        return {l, t};
    }
    int VisibleWindowsNamed(const std::string& name) {
        const std::string out = Tool("xdotool search --onlyvisible --name '^" + name + "$'");
        int n = 0;
        for (char c : out) n += c == '\n';
        return n;
    }
};

// The pixel's colour kind: the light's red (7), orange (8) or grey (6).
enum class Hue { Red, Orange, Grey, Other };
Hue HueOf(u32 rgb) {
    const int r = int(rgb >> 16), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
    if (r > g + 60 && g < 80 && b < 80) return Hue::Red;
    if (r > b + 80 && g > b + 30 && g < r) return Hue::Orange;
    if (std::abs(r - g) < 16 && std::abs(g - b) < 16) return Hue::Grey;
    return Hue::Other;
}

TEST_F(ClientAppX11Test, ConstructionSetsTheDefaultsAndBuildsTheHiddenMainWindow) {
    Construct();
    const SClientApp& a = *app;
    EXPECT_EQ(a.options, 0x00100410u);   // the direct-connection listener stays off
    EXPECT_EQ(a.windowsAtStart, 2u);
    EXPECT_EQ(a.soundVolume, 4096u);
    EXPECT_EQ(a.filesPaneSize, 0xFFFFu);
    EXPECT_EQ(a.chatPaneSizes[0], 0xFFFFu);
    EXPECT_EQ(a.chatPaneSizes[1], 0xFFFFu);
    EXPECT_EQ(a.trackerPaneSize, 0xFFFFu);
    EXPECT_EQ(a.monitorRefreshPeriod, 5u);
    EXPECT_EQ(a.monitorDetailsShown, 1u);
    EXPECT_EQ(a.dccPort, 10600u);
    EXPECT_EQ(a.voiceRate, 11025u);
    EXPECT_EQ(a.voiceLatency, 500u);
    EXPECT_EQ(a.voiceSensitivity, 100u);
    EXPECT_EQ(a.nameForeground, UColor::Make(0, 0, 0));
    EXPECT_EQ(a.nameBackground, UColor::Make(255, 204, 0));
    EXPECT_EQ(a.titleFont, 100u);
    EXPECT_EQ(a.chatFont, 102u);
    EXPECT_EQ(a.fileListFont, 100u);
    EXPECT_EQ(a.userListFont, 100u);
    EXPECT_EQ(a.userName.len, 0u);
    EXPECT_EQ(a.connections.linkOffset, u32(offsetof(SConnRecord, next)));
    EXPECT_EQ(a.connections.count, 0u);
    ASSERT_NE(a.miniIcons, nullptr);
    EXPECT_GT(a.miniIconsSize, 8u);
    EXPECT_NE(a.appearance, nullptr);
    ASSERT_NE(a.purgeTimer, nullptr);
    EXPECT_FALSE(UTimer::IsActive(a.purgeTimer));
    ASSERT_NE(a.transferProgressTimer, nullptr);
    EXPECT_FALSE(UTimer::IsActive(a.transferProgressTimer));
    ASSERT_NE(a.transferTask, nullptr);
    EXPECT_FALSE(UDeferredTask::IsScheduled(a.transferTask));

    // The user icon of a new user: kind 1 (four bits per pixel), three colours, 523 bytes.
    EXPECT_EQ(a.iconLength, 523u);
    EXPECT_EQ(a.userIcon[0], 1u);
    EXPECT_EQ(a.userIcon[1], 2u);
    u32 used[3] = {};
    for (u32 i = 0; i < 512; ++i) {
        const u8 two = a.userIcon[11 + i];
        ASSERT_LT(two >> 4, 3);
        ASSERT_LT(two & 0xF, 3);
        ++used[two >> 4];
        ++used[two & 0xF];
    }
    for (u32 n : used) EXPECT_GT(n, 0u);

    // The toolkit's classes the client stands on.
    for (const char* code : {"IBTN", "BPMN", "IPMN", "TIKB", "IMGS", "PASW", "SEPR", "KOLR", "FNTC", "SLDR", "BOX!",
                             "PRGS", "IKON", "SPRZ", "HTKY", "INVB"})
        EXPECT_NE(UView::GetClassByCode(u32(code[0]) << 24 | u32(code[1]) << 16 | u32(code[2]) << 8 | u32(code[3])),
                  nullptr)
            << code;

    // The client's error texts reach the formatter.
    SError e;
    e.code = 0x640004;
    u8 out[255];
    const u32 n = UError::FormatMessage(&e, 0, out, sizeof out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "Flooding. (ID 100/4)");

    // The main window: hidden, 168 x 282, titled 0x10 " ZQW", its Messages button and banner made.
    ASSERT_NE(a.mainWindow, nullptr);
    EXPECT_FALSE(UWindow::IsVisible(MainPlatformWindow()));
    SRect content;
    UWindow::GetContentRect(MainPlatformWindow(), &content, nullptr, nullptr);
    EXPECT_EQ(content.right - content.left, 168);
    EXPECT_EQ(content.bottom - content.top, 282);
    u8 title[16];
    const u32 titleLength = UWindow::GetTitle(MainPlatformWindow(), title, sizeof title);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(title), titleLength), std::string("\x10 ZQW"));
    ASSERT_EQ(a.messagesButton, a.mainWindow->messagesButton);
    EXPECT_EQ(UView::GetClassCode(a.messagesButton), FourCC("MyBB"));
    EXPECT_EQ(a.messagesButton->command, 300u);
    EXPECT_EQ(a.messagesButton->bounds.right - a.messagesButton->bounds.left, 160);
    EXPECT_EQ(MessagesLightRect(a.messagesButton).left, a.messagesButton->bounds.left + 110);
    ASSERT_NE(a.mainWindow->serverIcon, nullptr);
    const auto* icon = reinterpret_cast<const SServerIconView*>(a.mainWindow->serverIcon);
    EXPECT_EQ(icon->pixmap.width, 152);
    EXPECT_EQ(icon->pixmap.height, 40);
    EXPECT_EQ(icon->pixmap.depth, 8u);
    EXPECT_EQ(icon->pixmap.rowBytes, 152u);
    EXPECT_EQ(icon->pixmap.colorCount, 200u);
}

TEST(ClientApp, ConnectionIdsSkipZero) {
    SClientApp a = {};
    EXPECT_EQ(NewConnectionId(&a), 1u);
    a.lastConnectionId = 0xFFFFFFFE;
    EXPECT_EQ(NewConnectionId(&a), 0xFFFFFFFFu);
    EXPECT_EQ(NewConnectionId(&a), 1u);
    EXPECT_EQ(NewConnectionId(&a), 2u);
}

// "Small Button Bar": "mnsm", 540 x 40; the 30-pixel Messages button shows its light alone,
// centred, and the light blinks 7 and 8 each second on the program's clock, then shows 6.
TEST_F(ClientAppX11Test, TheSmallButtonBarsMessagesButtonShowsOnlyItsLightCentredAndItBlinks) {
    Construct(AppOption::SmallButtonBar);
    SPlatformWindow* w = MainPlatformWindow();
    SRect content;
    UWindow::GetContentRect(w, &content, nullptr, nullptr);
    EXPECT_EQ(content.right - content.left, 540);
    EXPECT_EQ(content.bottom - content.top, 40);
    SView* button = app->messagesButton;
    const SRect b = button->bounds;
    ASSERT_EQ(b.right - b.left, 30);
    const SRect light = MessagesLightRect(button);
    EXPECT_EQ(light.left, b.left + 7);
    EXPECT_EQ(light.top, b.top + 12);
    UWindow::ShowHide(w, 0x10);
    ASSERT_TRUE(Until([&] { return UWindow::IsVisible(w); }));

    const SPoint at = ContentOffset(w);
    // Inside the bevel (3 pixels in) only the light differs from the button's face: it is the
    // light's 16 x 16 box, centred.
    auto look = [&](Hue want, const char* shot) {
        Settle(d_);
        XwdImage img;
        ASSERT_TRUE(ReadXwd(w->xWindow, &img));
        const u32 face = img.At(at.x + b.left + 4, at.y + b.top + 4);
        int minX = 1 << 20, minY = 1 << 20, maxX = -1, maxY = -1, wanted = 0;
        for (int y = b.top + 3; y < b.bottom - 3; ++y)
            for (int x = b.left + 3; x < b.right - 3; ++x) {
                const u32 p = img.At(at.x + x, at.y + y);
                if (p == face) continue;
                minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
                wanted += HueOf(p) == want;
            }
        EXPECT_GE(minX, light.left) << shot;
        EXPECT_LT(maxX, light.right) << shot;
        EXPECT_GE(minY, light.top) << shot;
        EXPECT_LT(maxY, light.bottom) << shot;
        EXPECT_EQ((minX + maxX + 1) / 2, b.left + 15) << shot;   // centred in the 30 pixels
        EXPECT_EQ((minY + maxY + 1) / 2, b.top + 20) << shot;    // and in the 40
        EXPECT_GT(wanted, 20) << shot;
        if (shot[0]) {
            EXPECT_TRUE(WriteScreenshot(shot, img));
        }
    };
    auto* mb = reinterpret_cast<SMessagesButton*>(button);
    EXPECT_EQ(mb->light, 6u);
    look(Hue::Grey, "main-window-small-bar-light-off.png");
    SetMessagesLight(button, 1);
    EXPECT_EQ(mb->light, 7u);
    EXPECT_TRUE(UTimer::IsActive(mb->blinkTimer));
    look(Hue::Red, "main-window-small-bar-light-on.png");
    Advance(999);
    EXPECT_EQ(mb->light, 7u);
    Advance(1);
    EXPECT_EQ(mb->light, 8u);
    look(Hue::Orange, "");
    SetMessagesLight(button, 1);   // already on: the phase stays
    EXPECT_EQ(mb->light, 8u);
    Advance(1000);
    EXPECT_EQ(mb->light, 7u);
    look(Hue::Red, "");
    // Command 300 ("Messages") stops it.
    SViewMessage m = {};
    m.command = 300;
    HandleAppCommand(app.get(), &m);
    EXPECT_EQ(mb->light, 6u);
    EXPECT_FALSE(UTimer::IsActive(mb->blinkTimer));
    // The private messages window it brings forward stands aside for the look below.
    ASSERT_NE(app->messagesWindow, nullptr);
    EXPECT_TRUE(UWindow::IsVisible(app->messagesWindow->platformWindow));
    UWindow::ShowHide(app->messagesWindow->platformWindow, 0);
    Advance(3000);
    EXPECT_EQ(mb->light, 6u);
    look(Hue::Grey, "");
}

// Quitting while a transfer runs asks once ("Exit anyway?"); asking again replaces the question;
// Escape is Cancel and the program goes on; Return is "Exit".
TEST_F(ClientAppX11Test, QuitWhileATransferRunsAsksOnceEscapeCancelsReturnQuits) {
    Construct();
    UAppHooks::SetCommandHandler(&HandleAppCommand, app.get());
    UAppHooks::SetQuitHandler(&HandleQuitRequest, app.get());
    gTransfersPending = true;
    const u32 beeps = USound::GetBeepCount();
    UAppHooks::RequestQuit();
    SMessageWindow* first = app->quitConfirmation;
    ASSERT_NE(first, nullptr);
    HandleQuitRequest(app.get(), 0, 0);
    ASSERT_NE(app->quitConfirmation, nullptr);
    ASSERT_TRUE(Until([&] { return VisibleWindowsNamed("Exit") == 1; }));
    Until([] { return false; }, 200);
    EXPECT_EQ(VisibleWindowsNamed("Exit"), 1);
    EXPECT_EQ(UAppHooks::GetQuitFlag(), 0u);
    EXPECT_GE(USound::GetBeepCount(), beeps + 2);   // each question beeps
    u8 text[128];
    const u32 n = UMessageWindow::GetText(app->quitConfirmation, text, sizeof text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), n), "You have active file transfers.  Exit anyway?");
    Screenshot(UMessageWindow::GetWindow(app->quitConfirmation), "quit-confirmation.png");

    FocusWindow(UMessageWindow::GetWindow(app->quitConfirmation));
    Run("key Escape");
    ASSERT_TRUE(Until([&] { return app->quitConfirmation == nullptr; }));
    EXPECT_EQ(UAppHooks::GetQuitFlag(), 0u);
    EXPECT_EQ(VisibleWindowsNamed("Exit"), 0);

    // An answer from a question that is gone does nothing.
    SViewMessage stale = {};
    stale.command = 201;
    stale.sender = uptr(first);
    stale.word5 = 1;
    HandleAppCommand(app.get(), &stale);
    EXPECT_EQ(UAppHooks::GetQuitFlag(), 0u);

    UAppHooks::RequestQuit();
    ASSERT_NE(app->quitConfirmation, nullptr);
    FocusWindow(UMessageWindow::GetWindow(app->quitConfirmation));
    app->settingsChanged = 0;
    Run("key Return");
    ASSERT_TRUE(Until([&] { return UAppHooks::GetQuitFlag() != 0; }));
    EXPECT_EQ(app->quitConfirmation, nullptr);
    EXPECT_EQ(app->settingsChanged, 1u);   // quitting always saves
}

TEST_F(ClientAppX11Test, QuitWithoutTransfersQuitsAtOnceWithoutAWindow) {
    Construct();
    HandleQuitRequest(app.get(), 0, 0);
    EXPECT_EQ(app->quitConfirmation, nullptr);
    EXPECT_EQ(UAppHooks::GetQuitFlag(), 1u);
    EXPECT_EQ(app->settingsChanged, 1u);
}

// One table for the shortcuts: each of the ten keys with Control reaches the command handler with
// its command and code 11; Alt or Shift added reaches nothing.
TEST_F(ClientAppX11Test, TheTenGlobalShortcutsReachTheCommandHandlerWithCodeEleven) {
    Construct();
    app->userName = UString::Literal("Tester");
    InitApp(app.get());
    ASSERT_TRUE(Until([&] { return UWindow::IsVisible(MainPlatformWindow()); }));
    UAppHooks::SetCommandHandler(&RecordCommand, nullptr);
    FocusWindow(MainPlatformWindow());
    struct Case {
        const char* key;
        u32 command;
    };
    constexpr Case kKeys[] = {{"q", 200},    {"b", 609},  {"k", 350},  {"m", 300},  {"semicolon", 457},
                              {"t", 1300},  {"f", 1501}, {"h", 1401}, {"n", 722},  {"u", 1200}};
    for (const Case& c : kKeys) {
        SCOPED_TRACE(c.key);
        gCommands.clear();
        Run(std::string("key ctrl+") + c.key);
        ASSERT_TRUE(Until([] { return !gCommands.empty(); }));
        EXPECT_EQ(gCommands.size(), 1u);
        EXPECT_EQ(gCommands[0].command, c.command);
        EXPECT_EQ(gCommands[0].code, 11u);
        EXPECT_EQ(gCommands[0].context, 0u);
    }
    for (const char* other : {"ctrl+alt+q", "ctrl+shift+q", "ctrl+alt+b", "ctrl+shift+k", "q"}) {
        SCOPED_TRACE(other);
        gCommands.clear();
        Run(std::string("key ") + other);
        Until([] { return false; }, 150);
        EXPECT_TRUE(gCommands.empty());
    }
}

// An error a command raises goes on to the window it came from, which reports it.
std::vector<SError> gReported;
void RecordReport(void*, SError* e) { gReported.push_back(*e); }
void RaiseCommand(SClientApp*, const SViewMessage*) { UError::ThrowAt(0x10014, ModuleTag("TST"), 1); }
constexpr SCommandEntry kRaising[] = {{2099, &RaiseCommand}};   // a number no module has

TEST_F(ClientAppX11Test, AnErrorACommandRaisesIsReportedThroughItsWindow) {
    AppTables::Add(kRaising);
    AppTables::Assemble();
    Construct();
    UAppHooks::SetCommandHandler(&HandleAppCommand, app.get());
    gReported.clear();
    UError::SetReportHook(&RecordReport, nullptr);
    UView::SendMessage(app->mainWindow->commandsButton, 2099, 1, 0, 0, 0, 0);
    UError::SetReportHook(nullptr, nullptr);
    ASSERT_EQ(gReported.size(), 1u);
    EXPECT_EQ(gReported[0].code, 0x10014u);
}

// A first run shows the identity window alone and makes the two folders; OK on an empty name only
// beeps; a name longer than 63 bytes is cut on a character, and the main window shows.
TEST_F(ClientAppX11Test, AFirstRunAsksForTheNameAlone) {
    ZqwUiTest::ProgramFolderInTemp folder;
    Construct();
    InitApp(app.get());
    EXPECT_FALSE(UWindow::IsVisible(MainPlatformWindow()));
    struct stat st = {};
    EXPECT_EQ(stat((folder / "Appearances").c_str(), &st), 0);
    EXPECT_EQ(stat((folder / "Sound Lists").c_str(), &st), 0);
    std::string ids = Tool("xdotool search --onlyvisible --name '^ZQW$'");
    ASSERT_FALSE(ids.empty());
    SPlatformWindow* identity = UWindow::FindByXWindow(std::strtoul(ids.c_str(), nullptr, 10));
    ASSERT_NE(identity, nullptr);
    auto* window = static_cast<SIdentityWindow*>(UWindow::GetRefcon(identity));
    ASSERT_TRUE(UView::IsWindowRecord(window, sizeof(SIdentityWindow)));

    const u32 beeps = USound::GetBeepCount();
    SViewMessage ok = {};
    ok.command = 460;
    ok.context = uptr(window);
    HandleAppCommand(app.get(), &ok);
    EXPECT_EQ(USound::GetBeepCount(), beeps + 1);
    EXPECT_TRUE(UWindow::IsWindow(identity));
    EXPECT_EQ(app->userName.len, 0u);

    // Sixty-two letters and a two-byte character: the cut at 63 keeps the letters only.
    const std::string name = std::string(62, 'a') + "\xC3\xA9";
    UEditText::SetText(UTextEditView::EditOf(window->nameField), reinterpret_cast<const u8*>(name.data()),
                       u32(name.size()));
    HandleAppCommand(app.get(), &ok);
    EXPECT_EQ(app->userName.len, 62u);
    EXPECT_FALSE(UWindow::IsWindow(identity));
    EXPECT_TRUE(UWindow::IsVisible(MainPlatformWindow()));
    // The command from another window (here the main window) names no identity window.
    ok.context = uptr(&app->mainWindow->window);
    HandleAppCommand(app.get(), &ok);
    EXPECT_EQ(app->userName.len, 62u);
}

}  // namespace
