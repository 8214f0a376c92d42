#include "client/core/AppCommands.h"

#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "platform/UAppHooks.h"
#include "platform/UWindow.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/view/UViewWindow.h"

namespace {

constexpr u32 kNewsCommand = 722;
constexpr u32 kNewEntryCommand = 601;
constexpr u32 kGlobalShortcutCode = 11;   // a key of the global table

// The window that sent a message, or null when it is none or went meanwhile.
SWindow* SenderWindow(const SViewMessage* m) {
    auto* w = reinterpret_cast<SWindow*>(m->context);
    return UView::IsWindowRecord(w, sizeof(SWindow)) ? w : nullptr;
}

// The application forgets a window it holds before the window goes.
void ForgetWindow(SClientApp* app, SWindow* window) {
    SWindow** held[] = {&app->connectWindow, &app->settingsWindow,  &app->messagesWindow, &app->miniMonitorWindow,
                        &app->addressBookWindow, &app->transfersWindow, &app->aboutWindow, &app->newsWindow,
                        &app->usersWindow,   &app->upnpJournalWindow, &app->voiceWindow, &app->launcherPopup};
    for (SWindow** field : held)
        if (*field == window) *field = nullptr;
}

void ExitCommand(SClientApp*, const SViewMessage*) { UAppHooks::RequestQuit(); }

void QuitAnswerCommand(SClientApp* app, const SViewMessage* m) {
    // Only the question on show is answered; one replaced meanwhile says nothing.
    if (!app->quitConfirmation || m->sender != uptr(app->quitConfirmation)) return;
    HandleQuitConfirmation(app, m->word5);
}

void DisposeSenderCommand(SClientApp* app, const SViewMessage* m) {
    SWindow* w = SenderWindow(m);
    if (!w) return;
    ForgetWindow(app, w);
    UView::DisposeWindow(&w);
}

void HideSenderCommand(SClientApp*, const SViewMessage* m) {
    if (SWindow* w = SenderWindow(m)) UWindow::ShowHide(w->platformWindow, 0);
}

constexpr SCommandEntry kCommands[] = {
    {200, &ExitCommand},
    {201, &QuitAnswerCommand},
    {202, &DisposeSenderCommand},
    {203, &HideSenderCommand},
};

}  // namespace

u32 HandleAppCommand(void* context, const SViewMessage* message) {
    if (!message || message->command == 0 || message->command > kLastAppCommand) return 0;
    auto* app = static_cast<SClientApp*>(context);
    // Control-N is News everywhere but in the address book, where it makes a new entry: the global
    // table takes the key before any window sees it.
    SViewMessage newEntry;
    if (message->command == kNewsCommand && message->code == kGlobalShortcutCode && app && app->addressBookWindow &&
        UWindow::GetFocusWindow() == app->addressBookWindow->platformWindow) {
        newEntry = *message;
        newEntry.command = kNewEntryCommand;
        message = &newEntry;
    }
    const SCommandEntry* entry = AppTables::FindCommand(message->command);
    if (!entry) return 0;
    entry->run(app, message);
    return 1;
}

void RunAppCommand(SClientApp* app, u32 command) {
    SViewMessage m = {};
    m.command = command;
    HandleAppCommand(app, &m);
}

void AddAppCommands() { AppTables::Add(kCommands); }
