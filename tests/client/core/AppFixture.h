#pragma once
// Component tests of the application object: the window system on the test program's own Xvfb
// (stopped clock), one application built in the test program and taken apart afterwards (the
// program never takes its own apart), and a switch that builds it with chosen options, as a
// settings file would.
#include "ui/X11Host.h"

#include <memory>
#include <vector>

#include "client/core/AppCommands.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "client/core/ErrorWindow.h"
#include "client/core/MainWindow.h"
#include "core/UDeferredTask.h"
#include "core/UIdStore.h"
#include "core/UMemory.h"
#include "platform/UAppHooks.h"
#include "platform/UTimer.h"
#include "platform/UWindow.h"
#include "support/ClientTestEnvironment.h"
#include "ui/appearance/UAppearance.h"
#include "ui/dialogs/UMessageWindow.h"

namespace ZqwClientTest {

// Options a test wants at construction, set where the settings file is read.
inline u32 gOptionsToSet = 0;
inline void SetTestOptions(SClientApp* app) { app->options |= gOptionsToSet; }
inline constexpr SStartupStep kTestSteps[] = {{ConstructionStep(8) + 99, &SetTestOptions}};

// A test's transfers: the file transfers' service, as the transfers would answer.
inline bool gTransfersPending = false;
inline bool PendingTransfers(SClientApp*) { return gTransfersPending; }

// What reached the command handler.
inline std::vector<SViewMessage> gCommands;
inline u32 RecordCommand(void*, const SViewMessage* m) {
    gCommands.push_back(*m);
    return 1;
}

// Takes apart what construction and the tests built: connections, windows, timers, task,
// appearance, hooks.
inline void TakeApart(SClientApp* app) {
    while (auto* r = static_cast<SConnRecord*>(app->connections.head)) CloseConnection(app, r);
    UTimer::Dispose(&app->pingTimer);
    if (app->connectWindow) {
        SWindow* w = app->connectWindow;
        app->connectWindow = nullptr;
        UView::DisposeWindow(&w);
    }
    ConnectionWindowHooks() = {};
    if (SErrorWindow* e = app->errorWindow) {
        CloseErrorWindow(e);
        SWindow* w = &e->window;
        UView::DisposeWindow(&w);
        app->errorWindow = nullptr;
    }
    UMessageWindow::Dispose(&app->quitConfirmation);
    if (app->usersWindow) {
        UView::DisposeWindow(&app->usersWindow);
    }
    if (app->messagesWindow) UView::DisposeWindow(&app->messagesWindow);
    if (app->miniMonitorWindow) UView::DisposeWindow(&app->miniMonitorWindow);
    UWindow::SetActivationHandler(nullptr, nullptr);
    if (app->addressBookWindow) {
        UView::DisposeWindow(&app->addressBookWindow);
        app->addressBookList = nullptr;
    }
    if (app->mainWindow) {
        SWindow* w = &app->mainWindow->window;
        UView::DisposeWindow(&w);
        app->mainWindow = nullptr;
        app->messagesButton = nullptr;
    }
    UIdStore::Dispose(&app->addressBook);
    UMemory::Free(&app->soundListData);
    UTimer::Dispose(&app->purgeTimer);
    UTimer::Dispose(&app->transferProgressTimer);
    UDeferredTask::Dispose(&app->transferTask);
    UAppearance::Dispose(&app->appearance);
    UAppHooks::SetCommandHandler(nullptr, nullptr);
    UAppHooks::SetQuitHandler(nullptr, nullptr);
    UAppHooks::ResetQuitState();
    UWindow::SetGlobalKeyTable(nullptr, 0);
    UError::SetMessageHook(nullptr, nullptr);
}

class AppFixture : public ZqwUiX11::X11Fixture {
protected:
    void SetUp() override {
        X11Fixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        AppTables::Add(kTestSteps);
        AppTables::Assemble();
        gOptionsToSet = 0;
        gTransfersPending = false;
        gCommands.clear();
        savedPending_ = AppTables::Services().HasPendingTransfers;
        AppTables::Services().HasPendingTransfers = &PendingTransfers;
        app = std::make_unique<SClientApp>();
    }
    void TearDown() override {
        if (app) TakeApart(app.get());
        app.reset();
        if (savedPending_) AppTables::Services().HasPendingTransfers = savedPending_;
        X11Fixture::TearDown();
    }
    void Construct(u32 options = 0) {
        gOptionsToSet = options;
        ConstructApp(app.get());
    }
    SPlatformWindow* MainPlatformWindow() const { return app->mainWindow->window.platformWindow; }
    // A screenshot of a window once its pending repaints are drawn.
    void Screenshot(SPlatformWindow* w, const char* name) {
        ZqwWindowTest::Settle(d_);
        ZqwWindowTest::XwdImage shot;
        ASSERT_TRUE(ZqwWindowTest::ReadXwd(w->xWindow, &shot));
        EXPECT_TRUE(ZqwWindowTest::WriteScreenshot(name, shot));
    }
    // Fires the due timers once the stopped clock moved on by ms.
    void Advance(u32 ms) {
        ZqwUiX11::StoppedClock::now += u64(ms) * 1000;
        timeval wait;
        while (UTimer::RunDue(&wait, 1) && wait.tv_sec == 0 && wait.tv_usec == 0) {}
        ZqwWindowTest::Settle(d_);
    }

    std::unique_ptr<SClientApp> app;

private:
    bool (*savedPending_)(SClientApp*) = nullptr;
};

}  // namespace ZqwClientTest
