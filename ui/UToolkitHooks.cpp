/*
 * Joins the lower layers to the toolkit by handing them function pointers, so that window code can
 * reach the keyboard, palette, list and dialogs through one table. The graphics hooks go in first,
 * then the filled table, and the alert, menu and view class registrations follow.
 */
#include "ui/UToolkitHooks.h"

#include "graphics/UGraphicsHooks.h"
#include "platform/UWindowHooks.h"
#include "ui/dialogs/UDebugWindow.h"
#include "ui/dialogs/UErrorAlert.h"
#include "ui/palette/UWindowPalette.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UKeyboard.h"
#include "ui/view/UWindowList.h"
#include "ui/view/classes/UViewClasses.h"

namespace {
// Reads gWindowPalette at the time of the call and drops the result, so a window that was never
// collapsed, or a palette that is still null, is simply ignored.
void ForgetWindow(SPlatformWindow* window) { UWindowPalette::RemoveWindow(gWindowPalette, window); }
}  // namespace

namespace UToolkitHooks {

void Install() {
    UGraphicsHooks::Install();
    SWindowHooks hooks = {};
    hooks.FindKeyShortcut = &UKeyboard::FindKeyShortcut;
    hooks.IsKeyShortcut = &UKeyboard::IsKeyShortcut;
    hooks.CollapseWindow = &UWindowPalette::CollapseWindow;
    hooks.RestoreWindow = &UWindowPalette::RestoreWindow;
    hooks.IsCollapsed = &UWindowPalette::IsCollapsed;
    hooks.ForgetWindow = &ForgetWindow;
    hooks.PopUpWindowList = &UWindowList::PopUp;
    hooks.ShowErrorAlert = &UError::ShowErrorAlert;
    hooks.ShowDebugMessage = &UDebug::ShowDebugMessage;
    UWindowHooks::Install(&hooks);
    UError::InitAlertHooks();
    UMenu::InstallMenuOps();
    UViewClasses::RegisterStandard();
}

}  // namespace UToolkitHooks
