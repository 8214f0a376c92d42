/*
 * Asks for a name and hands it to the app record before the start goes on. The command first
 * checks that its window still exists, because the message carries only an address. The field's
 * own rules run next, and then the text is read, cut to size and stored with the settings marked
 * as changed. After that the window is disposed, the address book and main windows are shown, and
 * the startup steps go on from step 5.
 */
#include "client/core/IdentityWindow.h"

#include <cstddef>

#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/MainWindow.h"
#include "core/UString.h"
#include "core/UText.h"
#include "platform/USound.h"
#include "platform/UWindow.h"
#include "ui/models/UEditText.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kLayout = FourCC("name");
constexpr SViewBinding kBindings[] = {{FourCC("name"), offsetof(SIdentityWindow, nameField)}};

void SetIdentityCommand(SClientApp* app, const SViewMessage* m) {
    auto* w = reinterpret_cast<SIdentityWindow*>(m->context);
    // The command of a window that went meanwhile, or of another window, does nothing.
    if (!UView::IsWindowRecord(w, sizeof(SIdentityWindow)) ||
        UView::FindViewById(&w->window, FourCC("name"), false) != w->nameField)
        return;
    SetIdentityFromWindow(app, w);
}

constexpr SCommandEntry kCommands[] = {
    {460, &SetIdentityCommand},
};

}  // namespace

SIdentityWindow* CreateIdentityWindow() {
    return reinterpret_cast<SIdentityWindow*>(
        UView::NewWindowFromResource(sizeof(SIdentityWindow), kLayout, kBindings, 1, 0, nullptr));
}

void SetIdentityFromWindow(SClientApp* app, SIdentityWindow* window) {
    UView::CheckWindow(window);
    // The field's rules trim it and keep it on one line; a failed rule shows its own alert.
    if (!UView::ValidateWindow(&window->window)) return;
    u32 length = 0;
    const u8* text = UEditText::GetTextPtr(UTextEditView::EditOf(window->nameField), &length, nullptr);
    if (!length) {
        USound::Beep();
        return;
    }
    // The cut can leave fewer than 63 bytes: if a two-byte character fills bytes 63 and 64, n is
    // 62.
    const u32 n = length > kUserNameMax ? UText::CutToCharBoundary(text, kUserNameMax) : length;
    app->userName.len = 0;
    UString::AppendBytes(&app->userName, text, n);
    app->settingsChanged = 1;
    // DisposeWindow takes the address of a pointer, so it gets a local one. Neither window nor its
    // nameField may be used after it.
    SWindow* w = &window->window;
    UView::DisposeWindow(&w);
    if (app->addressBookWindow) UWindow::ShowHide(app->addressBookWindow->platformWindow, 0x10);
    if (app->mainWindow) UWindow::ShowHide(app->mainWindow->window.platformWindow, 0x10);
    AppTables::RunStartupSteps(app, InitialisationStep(5));
}

void AddIdentityWindowCommands() { AppTables::Add(kCommands); }
