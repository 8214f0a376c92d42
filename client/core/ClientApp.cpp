#include "client/core/ClientApp.h"

#include <cstddef>
#include <cstring>

#include "client/core/AddressBook.h"
#include "client/core/AddressBookWindow.h"
#include "client/core/AppCommands.h"
#include "client/core/AppTables.h"
#include "client/core/ConnectWindow.h"
#include "client/core/Connections.h"
#include "client/core/IdentityWindow.h"
#include "client/core/MainWindow.h"
#include "client/core/SettingsFile.h"
#include "client/core/SoundLists.h"
#include "client/core/UserEvents.h"
#include "core/UDeferredTask.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UResource.h"
#include "core/UString.h"
#include "core/UWire.h"
#include "graphics/UIconFile.h"
#include "platform/UAppHooks.h"
#include "platform/UEventLoop.h"
#include "platform/UFileSys.h"
#include "platform/UProcess.h"
#include "platform/USystem.h"
#include "platform/USound.h"
#include "platform/UTimer.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "platform/net/USocket.h"
#include "ui/UToolkitHooks.h"
#include "ui/appearance/UAppearance.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/models/UKeyboard.h"
#include "ui/view/UView.h"
#include "ui/view/classes/UViewClasses.h"

SClientApp gClientApp = {};

namespace {

constexpr u32 kTag = ModuleTag("APP");

constexpr const char* kClientErrorTexts[] = {
    "A file catalog has not been generated at the server yet.",
    "Server failed to respond to ZQW ping.",
    "You must queue your downloads.  You do not have access to download 2 files simultaneously.",
    "Flooding.",
    "Cannot create/modify an account/class to have more access than yourself.",
    "Cannot view display, maybe because no user is locally logged into the computer.",
    "Voice controls not shown.",
};
constexpr u32 kFirstClientCode = 0x640001;

// The toolkit's classes the client's layouts and views stand on.
constexpr u32 kNeededClasses[] = {
    FourCC("IBTN"), FourCC("BPMN"), FourCC("IPMN"), FourCC("TIKB"), FourCC("IMGS"), FourCC("PASW"),
    FourCC("SEPR"), FourCC("KOLR"), FourCC("FNTC"), FourCC("SLDR"), FourCC("BOX!"), FourCC("PRGS"),
    FourCC("IKON"), FourCC("SPRZ"), FourCC("HTKY"), FourCC("INVB"),
};

// The global shortcuts, with the shortcut modifier (Control here). The window system keeps the
// table's address.
constexpr SKeyShortcut kGlobalShortcuts[] = {
    {200, 'q', kModHotKey},  {609, 'b', kModHotKey},  {350, 'k', kModHotKey}, {300, 'm', kModHotKey},
    {457, ';', kModHotKey},  {1300, 't', kModHotKey}, {1501, 'f', kModHotKey}, {1401, 'h', kModHotKey},
    {722, 'n', kModHotKey},  {1200, 'u', kModHotKey},
};

// Windows at start, in the order they open, and the command that opens each.
struct SStartWindow {
    u32 bit;
    u32 command;
};
constexpr SStartWindow kStartWindows[] = {
    {StartWindow::Messages, 300},    {StartWindow::FileTransfers, 1300}, {StartWindow::FileBrowser, 1501},
    {StartWindow::Chat, 1401},       {StartWindow::News, 722},           {StartWindow::UserList, 1200},
    {StartWindow::VoiceControls, 2000}, {StartWindow::AddressBook, 609}, {StartWindow::Connect, 350},
};

// The user icon of a new user: the "IKON" resource "usic" (32 x 32, at most 16 colours) as a
// user icon of kind 1, four bits per pixel.
void CopyDefaultUserIcon(SClientApp* app) {
    u32 size = 0;
    const void* data = UResource::Get(FourCC("IKON"), FourCC("usic"), &size);
    const SIconEntry* e = data ? UIconFile::GetEntry(data, size, 0) : nullptr;
    if (!e || UWire::GetU16(e->width) != 32 || UWire::GetU16(e->height) != 32 || e->paletteLast > 15)
        UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    UMemory::Owned<u8> argb = UMemory::AllocOwned<u8>(32 * 32 * 4);
    SIconImage info;
    bool bad = false;
    if (!UIconFile::DecodeColors(e, data, size, argb.get(), 32 * 32 * 4, &info, &bad) || bad)
        UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    const u32 colors = u32(e->paletteLast) + 1;
    const u8* palette = static_cast<const u8*>(data) + UWire::GetU32(e->offset);
    u8* out = app->userIcon;
    out[0] = 1;
    out[1] = u8(colors - 1);
    for (u32 i = 0; i < colors; ++i) std::memcpy(out + 2 + 3 * i, palette + 4 * i + 1, 3);
    u8* pixels = out + 2 + 3 * colors;
    std::memset(pixels, 0, 512);
    for (u32 p = 0; p < 32 * 32; ++p) {
        u32 index = 0;
        for (u32 i = 0; i < colors; ++i)
            if (std::memcmp(argb.get() + 4 * p + 1, palette + 4 * i + 1, 3) == 0) index = i;
        pixels[p / 2] |= u8(p % 2 ? index : index << 4);
    }
    app->iconLength = 2 + 3 * colors + 512;
}

void TransferTask(void* context, SDeferredTask*) {
    auto* app = static_cast<SClientApp*>(context);
    AppTables::Services().RunTransferPass(app);
}

void TransferProgressTick(void* context, STimer*) {
    auto* app = static_cast<SClientApp*>(context);
    AppTables::Services().RefreshTransferProgress(app);
}

void ConnectAtStart(void* context, STimer* timer) {
    UTimer::Dispose(&timer);
    ConnectStartupEntries(static_cast<SClientApp*>(context));
}

void MakeFolder(const char* name) {
    SPString n;
    UString::FromCString(&n, name, 255);
    UError::RunCaught(
        [&] {
            SFileRef* ref = UFileSys::CreateFolder(ProgramFolder(), nullptr, 0, &n, 0);
            UFileSys::DisposeRef(&ref);
        },
        UError::kSwallowErrors);
}

}  // namespace

u8 AppErrorText(void*, u32 code, u8* buffer, u32 capacity) {
    u32 index = code - kFirstClientCode;
    if (code < kFirstClientCode || index >= sizeof kClientErrorTexts / sizeof kClientErrorTexts[0]) return 0;
    u32 n = u32(std::strlen(kClientErrorTexts[index]));
    if (n > capacity) n = capacity;
    if (n > 255) n = 255;
    std::memcpy(buffer, kClientErrorTexts[index], n);
    return u8(n);
}

void SetAppDefaults(SClientApp* app) {
    app->connections.linkOffset = u32(offsetof(SConnRecord, next));
    app->nameForeground = UColor::Make(0, 0, 0);
    app->nameBackground = UColor::Make(255, 204, 0);
    app->titleFont = 100;
    app->chatFont = 102;
    app->fileListFont = 100;
    app->userListFont = 100;
    app->options = AppOption::kDefaults;
    app->windowsAtStart = StartWindow::AddressBook;
    app->soundVolume = 4096;
    app->filesPaneSize = 0xFFFF;
    app->chatPaneSizes[0] = app->chatPaneSizes[1] = 0xFFFF;
    app->trackerPaneSize = 0xFFFF;
    app->newsPaneSize = 0xFFFF;
    app->messagesPaneSizes[0] = app->messagesPaneSizes[1] = 0xFFFF;
    app->monitorRefreshPeriod = 5;
    app->monitorDetailsShown = 1;
    app->dccPort = kDefaultDccPort;
    app->voiceRate = 11025;
    app->voiceLatency = 500;
    app->voiceSensitivity = 100;
    CopyDefaultUserIcon(app);
}

void ConstructApp(SClientApp* app) {
    AppTables::Assemble();

    // 1, 2: names and the client's error texts.
    static const SPString kName = UString::Literal("ZQW");
    static const SPString kShortName = UString::Literal("ZQW Dock");
    USystem::SetApplicationName(&kName, &kShortName);
    UError::SetMessageHook(&AppErrorText, app);

    // 3: the toolkit's classes (the toolkit's start-up registers them).
    UViewClasses::RegisterStandard();
    for (u32 code : kNeededClasses)
        if (!UView::GetClassByCode(code)) UError::ThrowAt(0x10017, kTag, __LINE__);

    // 4: the lists and the defaults.
    SetAppDefaults(app);

    // 5, 6: the appearance, the mini icons, the purge timer (not started).
    app->appearance = UAppearance::New();
    app->miniIcons = UResource::Get(FourCC("IKON"), FourCC("uxik"), &app->miniIconsSize);
    app->purgeTimer = UTimer::New(&PurgeDepartedUsers, app);

    // 7: the windows made hidden (address book, private messages, transfers, users, news).
    AppTables::RunStartupSteps(app, ConstructionStep(7));
    // 8: the settings file, then the default address book entry.
    LoadSettings(app);
    AddDefaultAddressBookEntry(app);
    AppTables::RunStartupSteps(app, ConstructionStep(8));
    // 9: the fonts of the windows' texts and lists; the title font is the default font.
    AppTables::RunStartupSteps(app, ConstructionStep(9));
    UFontDesc::SetDefaultFont(app->titleFont);

    // 10: the main window, moved where it was.
    app->mainWindow = CreateMainWindow(app, (app->options & AppOption::SmallButtonBar) ? 1 : 0);
    app->messagesButton = app->mainWindow->messagesButton;
    // The records reach the windows (Connecting window, counters, messages, errors) from here on.
    InstallConnectionWindowHooks();
    if (app->mainWindowTop) {
        const SPoint at = {app->mainWindowLeft, app->mainWindowTop};
        UWindow::MoveContentTo(app->mainWindow->window.platformWindow, &at, 0, nullptr);
    }

    // 11: the sound list; it may fail without stopping the start.
    UError::RunCaught([&] { LoadSoundList(app); }, UError::kSwallowErrors);

    // 12: the transfer progress timer (not started) and the transfer task (not scheduled).
    app->transferProgressTimer = UTimer::New(&TransferProgressTick, app);
    app->transferTask = UDeferredTask::New(&TransferTask, app, 0);
}

void InitApp(SClientApp* app) {
    // 1: the handlers.
    UWindow::SetGlobalKeyTable(kGlobalShortcuts, sizeof kGlobalShortcuts / sizeof kGlobalShortcuts[0]);
    UAppHooks::SetCommandHandler(&HandleAppCommand, app);
    USocket::SetUrlHandler(&OpenUrl);
    UAppHooks::SetQuitHandler(&HandleQuitRequest, app);

    // 2: the direct-connection listener and the launcher's hot key.
    AppTables::RunStartupSteps(app, InitialisationStep(2));

    // 3: a first run asks for the name and waits.
    if (app->userName.len == 0) {
        SIdentityWindow* identity = CreateIdentityWindow();
        UWindow::ShowHide(identity->window.platformWindow, 0x10);
        MakeFolder("Appearances");
        MakeFolder("Sound Lists");
        return;
    }

    // 4: the main window, then the windows at start in their order.
    if (app->options & AppOption::StartHidden) USystem::NotifyStartupOption();
    UWindow::ShowHide(app->mainWindow->window.platformWindow, 0x10);
    for (const SStartWindow& s : kStartWindows)
        if (app->windowsAtStart & s.bit) RunAppCommand(app, s.command);

    // 5: the router, 6: the start sound, 7: the auto-connect timer.
    AppTables::RunStartupSteps(app, InitialisationStep(5));
    UError::RunCaught([&] { PlaySoundSlot(app, 1); }, UError::kSwallowErrors);
    UTimer::NewStarted(&ConnectAtStart, app, 100, 0);
}

u32 HandleQuitRequest(void* context, u32, u32) {
    auto* app = static_cast<SClientApp*>(context);
    if (!AppTables::Services().HasPendingTransfers(app)) {
        QuitNow(app);
        return 0;
    }
    // One question at a time: asking again replaces it.
    UMessageWindow::Dispose(&app->quitConfirmation);
    static const SPString kTitle = UString::Literal("Exit");
    static const SPString kText = UString::Literal("You have active file transfers.  Exit anyway?");
    static const SPString kExit = UString::Literal("Exit");
    static const SPString kCancel = UString::Literal("Cancel");
    SMessageDesc d = {};
    d.icon = 3;
    d.beep = 1;
    d.title = &kTitle;
    d.message = &kText;
    d.labels[0] = &kExit;
    d.labels[1] = &kCancel;
    d.commands[0] = d.commands[1] = 201;
    // With a second button Escape presses nothing by itself: it is Cancel's key.
    d.keys[1] = {u16(kKeyEscape), kShortcutKeyCode};
    app->quitConfirmation = UMessageWindow::New(nullptr, app, &d);
    return 0;
}

void HandleQuitConfirmation(SClientApp* app, u32 button) {
    UMessageWindow::Dispose(&app->quitConfirmation);
    if (button == 1) QuitNow(app);
}

void QuitNow(SClientApp* app) {
    app->settingsChanged = 1;
    // The program ends after this pass: a failed save is told on standard error, where it is seen
    // after the windows are gone, not in an alert that would vanish with them.
    UError::RunCaught([&] { SaveSettings(app); },
                      [](const SError& e) {
                          static const SPString kPrefix = UString::Literal("The settings were not saved: ");
                          const auto show = gPlatformHooks.ShowError;
                          gPlatformHooks.ShowError = nullptr;
                          USystem::ReportError(&e, &kPrefix);
                          gPlatformHooks.ShowError = show;
                      });
    UAppHooks::SetQuitFlag();
}

bool IsAppOptionOn(const SClientApp* app, u32 option) {
    constexpr u32 kByteOptions[] = {AppOption::AutoSortDownloads, AppOption::ListsNeedDoubleClick,
                                    AppOption::SmallFileIcons,   AppOption::SmallUserIcons,
                                    AppOption::BroadcastsToMessages, AppOption::PingServers,
                                    AppOption::AutoClearTransfers};
    static_assert(sizeof kByteOptions / sizeof kByteOptions[0] == sizeof SClientApp::optionBytes);
    for (u32 i = 0; i < sizeof kByteOptions / sizeof kByteOptions[0]; ++i)
        if (option == kByteOptions[i]) return app->optionBytes[i] != 0;
    if (option == AppOption::MonitorDetails) return app->monitorDetailsShown != 0;
    return (app->options & option) != 0;
}

u32 NewConnectionId(SClientApp* app) {
    if (++app->lastConnectionId == 0) app->lastConnectionId = 1;
    return app->lastConnectionId;
}

void AppMain() {
    USocket::Init();
    UFileSys::Init();
    USound::Init();
    UToolkitHooks::Install();
    UWindow::Startup();
    ConstructApp(&gClientApp);
    InitApp(&gClientApp);
    UEventLoop::Run();
}
