/*
 * Creates a window filled by one read-only text view with a vertical scroll bar, and replaces or
 * extends its text. The window is allocated at the full SServerTextWindow size, so one pointer
 * serves both as the view layer's SWindow and as the record that carries the text view. Both text
 * functions and the zoom handler pass through Checked before they use the view. Replacing the text
 * shows its top, appending shows its end.
 */
#include "client/core/TextWindow.h"

#include "core/UError.h"
#include "core/UMemory.h"
#include "platform/UWindow.h"
#include "ui/models/UEditText.h"
#include "ui/models/UKeyboard.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/UContainerView.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kTag = ModuleTag("TXW");
constexpr u32 kDisposeWindowCommand = 202;   // the application's: dispose the sending window
constexpr i32 kWidth = 416, kHeight = 280;
constexpr u32 kStyle = 0x1000000b;
constexpr u32 kBackgroundColor = 10;
constexpr SFontDesc kTextFont = 5;
constexpr u32 kTextOptions = 0x10c;          // visible, follows the window's right and bottom edges

// Return and Escape, by key code.
constexpr SKeyShortcut kCloseKeys[] = {
    {kDisposeWindowCommand, 0x28, kShortcutKeyCode},
    {kDisposeWindowCommand, 0x29, kShortcutKeyCode},
};

// A record whose text view is not set is refused too, so callers may use w->text without a test of
// their own.
SServerTextWindow* Checked(SServerTextWindow* w) {
    if (!UView::IsWindowRecord(w, sizeof(SServerTextWindow)) || !w->text)
        UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return w;
}

SEditText* EditOf(SServerTextWindow* w) { return UTextEditView::EditOf(Checked(w)->text); }

// The width stays; the height becomes the text's and its pane's frame, within the size limits.
void ZoomToText(void* refcon, const SInputEvent*) {
    SServerTextWindow* w = Checked(static_cast<SServerTextWindow*>(refcon));
    SPlatformWindow* pw = w->window.platformWindow;
    SRect content;
    UWindow::GetContentRect(pw, &content, nullptr, nullptr);
    // The cast relies on the text view's record beginning with an SScrollerViewHead.
    SScrollPane* pane = reinterpret_cast<SScrollerViewHead*>(w->text)->pane;
    u32 textWidth = 0, textHeight = 0;
    UScrollPane::GetContentSize(pane, &textWidth, &textHeight);
    i32 visibleWidth = 0, visibleHeight = 0;
    UScrollPane::GetVisibleSize(pane, &visibleWidth, &visibleHeight);
    u16 minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    UWindow::GetSizeLimits(pw, &minWidth, &minHeight, &maxWidth, &maxHeight);
    // The part of the content that is not visible text is kept and the text's height added:
    // content 280, visible 276 and text 500 give 4 + 500 = 504. The sum is 64-bit, so a large text
    // height cannot wrap before the limits clamp it.
    const i64 height = i64(content.bottom - content.top) - visibleHeight + textHeight;
    UView::SetWindowSize(&w->window, content.right - content.left,
                         i32(height < minHeight ? minHeight : height > maxHeight ? maxHeight : height), 0, nullptr);
}

}  // namespace

SServerTextWindow* OpenServerTextWindow(const SPString* title) {
    const SRect content = {0, 0, kWidth, kHeight};
    SWindow* window = UView::NewWindow(sizeof(SServerTextWindow), &content, kStyle, 0, title);
    // Until Dismiss the guard owns the window, so a throw in any step below disposes it.
    UMemory::Guard dispose([&] { UView::DisposeWindow(&window); });
    // Valid because window is the record's first member and the allocation above has the full
    // size.
    auto* w = reinterpret_cast<SServerTextWindow*>(window);
    SPlatformWindow* pw = window->platformWindow;
    UWindow::SetSizeLimits(pw, 200, 100, 32767, 32767);
    UWindow::SetBackgroundThemeColor(pw, kBackgroundColor);
    UWindow::SetZoomBoxHandler(pw, &ZoomToText);
    SContainerView* root = UContainerView::New(nullptr, &content, kViewOptVisible);
    UView::SetWindowRootView(window, &root->header, true);
    w->text = UView::NewTextEditView(&root->header, &content, kTextOptions, 0, kPaneVBar | kPaneGrowRoom,
                                     EditOption::ReadOnly);
    UView::SetFont(w->text, kTextFont, false);
    UContainerView::SetFocusChild(root, w->text);
    window->closeCommand = kDisposeWindowCommand;
    // The record points to this table, so a table must outlive its window, and shortcutCount has
    // to change with it.
    window->keyShortcuts = kCloseKeys;
    window->shortcutCount = u8(sizeof kCloseKeys / sizeof kCloseKeys[0]);
    dispose.Dismiss();
    return w;
}

// A null text empties the view whatever length says.
void SetServerTextWindowText(SServerTextWindow* window, const u8* text, u32 length) {
    SEditText* edit = EditOf(window);
    UEditText::SetText(edit, text, text ? length : 0);
    UEditText::SetSelection(edit, 0, 0);
    UScrollPane::ScrollToTop(reinterpret_cast<SScrollerViewHead*>(window->text)->pane);
}

// The text goes in at the current end, wherever the selection is. An empty piece inserts nothing
// but still scrolls down.
void AppendServerTextWindowText(SServerTextWindow* window, const u8* text, u32 length) {
    SEditText* edit = EditOf(window);
    if (text && length) UEditText::InsertText(edit, UEditText::GetTextLength(edit), text, length, false);
    UScrollPane::ScrollToBottom(reinterpret_cast<SScrollerViewHead*>(window->text)->pane);
}
