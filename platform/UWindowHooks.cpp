/*
 * Keeps the one record of callbacks that the window system calls through. It starts as a copy of a
 * complete set of defaults; Install lays a caller's non-null slots over it, and Reset copies the
 * defaults back. Neither path can store a null, so callers may use a slot without testing it. Get
 * returns a reference to the live record, so a kept reference sees later installs.
 */
#include "platform/UWindowHooks.h"

#include "platform/UWindow.h"

#include "core/UDebug.h"
#include "core/UError.h"
#include "platform/USystem.h"

namespace {

void NoMargins(u32, u8* left, u8* top, u8* right, u8* bottom) {
    if (left) *left = 0;
    if (top) *top = 0;
    if (right) *right = 0;
    if (bottom) *bottom = 0;
}

void PaintNothing(SPixmap*, const SRect*, const SThemeFrameInfo*) {}

// The right and bottom edges are outside: in a frame of 0, 0, 100, 50 the point 99, 49 is content
// and 100, 49 gives 0.
u32 AllContent(const SRect* frame, const SThemeFrameInfo*, const SPoint* p) {
    if (!frame || !p) return 0;
    const bool inside = p->x >= frame->left && p->x < frame->right && p->y >= frame->top && p->y < frame->bottom;
    return inside ? kFramePartContent : 0;
}

void NoPartRect(const SRect*, const SThemeFrameInfo*, u32, SRect* out) {
    if (out) *out = {0, 0, 0, 0};
}

bool NoPart(u32, u32) { return false; }
u32 NoColor(u32) { return 0; }

const u32* NoColorTable(u32* count) {
    if (count) *count = 0;
    return nullptr;
}

SImagePort* NoCopy(const SImagePort*, const SRect*) { return nullptr; }
SImagePort* NoPicture(i32, i32) { return nullptr; }
void DrawNowhere(SImagePort*, const SPixmap*) {}

// Nothing is freed, which fits NoCopy and NoPicture: they never make a port.
void ClearReference(SImagePort** ref) {
    if (ref) *ref = nullptr;
}

u32 NoShortcut(const SInputEvent*, const SKeyShortcut*, u32) { return 0; }
bool NotShortcut(const SInputEvent*, u16, u16) { return false; }

void HideOnly(SPlatformWindow* window, const SPString*) { UWindow::ShowHide(window, 0); }
void ShowRaised(SPlatformWindow* window) { UWindow::ShowHide(window, 0x10); }
bool NeverCollapsed(SPlatformWindow*) { return false; }
void NothingListed(SPlatformWindow*) {}
void NoWindowList() {}

// Without an alert window there is no Exit button to wait for: the program ends as that button would.
void NoAlert(const SError* error, const SPString*) {
    // A null, silent or non-fatal error simply returns to the caller.
    if (error && !(error->flags & kErrorSilent) && (error->flags & kErrorFatal)) USystem::ExitAfterFatalError();
}
void JournalOnly(const u8* text, u32 length) { UDebug::AppendToJournal(text, length > 255 ? 255 : length); }

// The entries are positional and must follow the field order of SWindowHooks. PaintNothing stands
// twice, for DrawFrame and DrawGrowBox; slots of equal signature could be swapped without a
// compile error.
constexpr SWindowHooks kDefaults = {
    &NoMargins, &PaintNothing, &PaintNothing, &AllContent, &NoPartRect, &NoPart, &NoColor, &NoColorTable,
    &NoCopy, &NoPicture, &DrawNowhere, &ClearReference, &NoShortcut, &NotShortcut,
    &HideOnly, &ShowRaised, &NeverCollapsed, &NothingListed, &NoWindowList, &NoAlert, &JournalOnly,
};

SWindowHooks gHooks = kDefaults;

template <class T>
void Take(T& slot, T proc) {
    if (proc) slot = proc;
}

}  // namespace

namespace UWindowHooks {

// Records add up: one that sets only ShowErrorAlert leaves the slots of earlier calls alone. A
// slot added to SWindowHooks needs its own line here, or its replacement is ignored.
void Install(const SWindowHooks* hooks) {
    if (!hooks) return;
    Take(gHooks.GetFrameMargins, hooks->GetFrameMargins);
    Take(gHooks.DrawFrame, hooks->DrawFrame);
    Take(gHooks.DrawGrowBox, hooks->DrawGrowBox);
    Take(gHooks.HitTestFrame, hooks->HitTestFrame);
    Take(gHooks.GetFramePartRect, hooks->GetFramePartRect);
    Take(gHooks.HasFramePart, hooks->HasFramePart);
    Take(gHooks.GetThemeColor, hooks->GetThemeColor);
    Take(gHooks.GetColorTable, hooks->GetColorTable);
    Take(gHooks.CopyPicture, hooks->CopyPicture);
    Take(gHooks.NewPicture, hooks->NewPicture);
    Take(gHooks.DrawPixmapInPicture, hooks->DrawPixmapInPicture);
    Take(gHooks.DisposePicture, hooks->DisposePicture);
    Take(gHooks.FindKeyShortcut, hooks->FindKeyShortcut);
    Take(gHooks.IsKeyShortcut, hooks->IsKeyShortcut);
    Take(gHooks.CollapseWindow, hooks->CollapseWindow);
    Take(gHooks.RestoreWindow, hooks->RestoreWindow);
    Take(gHooks.IsCollapsed, hooks->IsCollapsed);
    Take(gHooks.ForgetWindow, hooks->ForgetWindow);
    Take(gHooks.PopUpWindowList, hooks->PopUpWindowList);
    Take(gHooks.ShowErrorAlert, hooks->ShowErrorAlert);
    Take(gHooks.ShowDebugMessage, hooks->ShowDebugMessage);
}

void Reset() { gHooks = kDefaults; }

const SWindowHooks& Get() { return gHooks; }

}  // namespace UWindowHooks
