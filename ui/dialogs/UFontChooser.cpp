/*
 * Lets the user pick a font family and a size in a non-modal window, with a sample shown in the
 * current choice. Run builds the window, fills the lists and shows it; commands from the views
 * then reach HandleDialogEvent, which replaces or resizes the one font the chooser owns and at
 * last answers the caller's callback. The answer itself carries no font: the receiver fetches it
 * with TakeFont and then calls Dispose, and a font still held goes in ReleaseFont as the window is
 * disposed. The magic, set at the end of Run and cleared by Dispose, marks a chooser that may be
 * used.
 */
#include "ui/dialogs/UFontChooser.h"

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UResource.h"
#include "core/UString.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/USound.h"
#include "platform/UWindow.h"
#include "ui/dialogs/UDialogAnswer.h"
#include "ui/models/UEditText.h"
#include "ui/models/UListModel.h"
#include "ui/view/UContainerView.h"
#include "ui/view/classes/UButtonView.h"
#include "ui/view/classes/ULabelView.h"
#include "ui/view/classes/USplitterView.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kTag = ModuleTag("DFC");
constexpr u32 kStyle = 0x1000000B | kWindowDialog;   // centred on the screen, close and zoom boxes, resizable
constexpr u32 kShowInPlace = 1;
constexpr u32 kPaneFlags = 2;
constexpr u32 kListFlags = 0x281;

constexpr u32 kRowText = 16, kRowSelectedText = 18, kRowSelection = 17, kRowGrid = 20;

using UString::Literal;
constexpr SPString kTitle = Literal("Font Chooser");
constexpr SPString kDefaultPrompt = Literal("Please choose a font.");
constexpr SPString kOK = Literal("OK");
constexpr SPString kCancel = Literal("Cancel");

constexpr SRect kContent = {0, 0, 350, 340};
constexpr i32 kMinWidth = 350, kMinHeight = 300, kMaxSize = 32767;
constexpr i32 kZoomWidth = 350, kZoomHeight = 500;
constexpr SRect kPromptRect = {10, 7, 520, 23};
constexpr SRect kFamilyRect = {10, 30, 250, 200};
constexpr SRect kSizeRect = {260, 30, 340, 200};
constexpr SRect kSplitterRect = {0, 200, 350, 210};
constexpr SRect kSampleRect = {10, 210, 340, 300};
// Three pixels larger on each side than an 80 x 20 button such as Cancel, so the inner 213..293 by
// 310..330 lines up with Cancel's row.
constexpr SRect kOKRect = {210, 307, 296, 333};
constexpr SRect kCancelRect = {110, 310, 190, 330};
constexpr u16 kAboveLeast = 50, kBelowLeast = 30, kSideMost = 2000;

constexpr u32 kVisible = kViewOptVisible;
constexpr u32 kAllFollow = kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom;

// The record size is tested before the magic is read, because a smaller window record has no such
// field. Pass built as false for a chooser whose magic is not yet set or already cleared.
SFontChooser* AsChooser(void* chooser, bool built) {
    SWindow* w = UView::CheckWindow(chooser);
    auto* c = reinterpret_cast<SFontChooser*>(w);
    if (w->recordSize < sizeof(SFontChooser) || (built && c->magic != kFontChooserMagic))
        UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return c;
}
SFontChooser* Checked(void* chooser) { return AsChooser(chooser, true); }

SFontListView* FontList(void* view) {
    // Only a list made by NewFontList draws its rows with DrawFontRow and has the choices field.
    SView* v = UView::Check(view, kTag);
    // Only a view of the list class may be read as SListView, so the class test has to come before
    // the model is fetched.
    const SListModel* m = v->viewClass == UListView::GetClass() ? reinterpret_cast<SListView*>(v)->list : nullptr;
    if (!m || m->callbacks.drawRow.proc != &UFontChooser::DrawFontRow)
        UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return reinterpret_cast<SFontListView*>(v);
}

// The list's model frees the choices when it goes; the view is still whole then.
void FreeChoices(void* view) {
    auto* l = static_cast<SFontListView*>(view);
    UMemory::Free(&l->choices);
}

// Null for a row past the end and for a list without choices; DrawFontRow shows such a row as a
// separator.
const SFontChoice* ChoiceAt(const SFontListView* l, u32 row) {
    return l->choices && row < l->choices->count ? &FontChoiceRows(l->choices)[row] : nullptr;
}

void Answer(SFontChooser* c, u32 button, u32 modifiers) {
    UDialogAnswer::Send(c->callback, c->context, c, c->answerCommand, 0, button, modifiers);
}

// The sizes of the current font, or none without one: the font module lists nothing for no font.
void FillSizes(SFontChooser* c) {
    UFontChooser::SetFontChoices(c->sizeList, c->font ? UFontDesc::ListSizes(c->font, 0, nullptr) : nullptr);
}

// The sample keeps a copy of its own, so a new size of the chooser's font is shown only when asked.
void ShowFont(SFontChooser* c) {
    UView::SetFont(c->sample, c->font, false);
    UView::SetEnabled(c->okButton, c->font != 0);
}

void FamilyChosen(SFontChooser* c) {
    const SFontChoice* choice = UFontChooser::GetSelectedChoice(c->familyList);
    if (choice && choice->text && choice->text->len) {
        // The new font is made before the old one is released, so if making it raises, the chooser
        // still holds a valid font.
        SFontDesc font = UFontDesc::NewFromFields(choice->text, nullptr, kFontFamilySize, 0, 0, 0);
        UFontDesc::Release(&c->font);
        c->font = font;
    } else {
        // A separator row has an empty name and leaves the chooser without a font: OK is disabled
        // and the size list emptied below.
        UFontDesc::Release(&c->font);
    }
    ShowFont(c);
    FillSizes(c);
}

// Needs both a selected size and a current font. A built-in font is exchanged for a font object of
// the same family, while a font object is resized in place. For example, size 12 on built-in font
// 3 fetches that font's family name, builds a 12-point object from it and stores it in place of
// the 3.
void SizeChosen(SFontChooser* c) {
    const SFontChoice* choice = UFontChooser::GetSelectedChoice(c->sizeList);
    if (!choice || !c->font) {
        UView::SetEnabled(c->okButton, false);
        return;
    }
    const u16 size = u16(choice->value);
    if (c->font < 256) {
        // A built-in font number has no size of its own: the family becomes a font object.
        SPString family = {};
        // The buffer limit is the size of the string's text, so the returned length fits the
        // one-byte len.
        family.len = u8(UFontDesc::GetFamilyName(c->font, family.text, sizeof family.text, nullptr));
        SFontDesc font = UFontDesc::NewFromFields(&family, nullptr, size, 0, 0, 0);
        UFontDesc::Release(&c->font);
        c->font = font;
    } else {
        UFontDesc::SetSize(c->font, size);
    }
    UView::SetFont(c->sample, c->font, false);
    UView::SetVisible(c->sample, true);
    UView::SetEnabled(c->okButton, true);
}

}  // namespace

namespace UFontChooser {

const u8* GetSampleText(u32* length) {
    return static_cast<const u8*>(UResource::Get(FourCC("TEXT"), kSampleTextId, length));
}

SView* NewFontList(SView* parent, const SRect* rect, u32 options, u32 command) {
    SView* view = UView::NewListView(sizeof(SFontListView), parent, rect, options, command, kPaneFlags, kListFlags);
    SListModel* m = UListView::ListOf(view);
    // This callback also marks the list as a font list: FontList compares it, so replacing it
    // would make every later use of the list raise.
    UListModel::SetDrawRowCallback(m, &DrawFontRow, view);
    UListModel::SetDisposedCallback(m, &FreeChoices, view);
    return view;
}

void SetFontChoices(SView* list, SFontChoiceList* choices) {
    // Ownership is taken before FontList can raise, so the choices are freed on that path and also
    // when the list is empty.
    UMemory::Owned<SFontChoiceList> owned(choices);
    SFontListView* l = FontList(list);
    SListModel* m = UListView::ListOf(list);
    // The rows go before the choices they show, and below the new choices are stored before their
    // rows are inserted, so no row is left pointing at freed choices.
    UListModel::DeleteRows(m, 0, UListModel::GetRowCount(m));
    UMemory::Free(&l->choices);
    if (!choices || !choices->count) return;
    l->choices = owned.release();
    UListModel::InsertRows(m, 0, nullptr, choices->count, kFontRowHeight);
    // A selected value that is negative or not below count selects nothing: with 5 choices, 0 to 4
    // are accepted, and -1 or 5 are ignored.
    if (choices->selected >= 0 && u32(choices->selected) < choices->count) {
        UListModel::SelectOnlyRow(m, u32(choices->selected));
        UListModel::RevealRow(m, u32(choices->selected), 0);
    }
}

const SFontChoice* GetSelectedChoice(SView* list) {
    SFontListView* l = FontList(list);
    const u32 row = UListModel::GetFirstSelectedRow(UListView::ListOf(list));
    return row == kNoRow ? nullptr : ChoiceAt(l, row);
}

void DrawFontRow(void* list, void*, u32 row, u32 state, SImagePort* port, const SRect* rowRect, const SRect*) {
    const SFontChoice* choice = ChoiceAt(FontList(list), row);
    const SRect& r = *rowRect;
    if (!choice || !choice->text || !choice->text->len) {
        const i32 y = (r.top + r.bottom) / 2;
        UImage::SetPenThemeColor(port, kRowGrid);
        UImage::DrawHLine(port, r.left, y, r.right);
        return;
    }
    const bool selected = state & kRowSelected, active = state & kRowDrawActive;
    if (selected) {
        // The selection stays inside the grid lines. For a row from 0 to 18 it covers 1 to 18, and
        // the grid frame below draws its lines at 0 and 18.
        const SRect inside = {r.left + 1, r.top + 1, r.right - 1, r.bottom};
        UImage::SetPenThemeColor(port, kRowSelection);
        if (active) UImage::FillRect(port, &inside);
        else UImage::FrameRect(port, &inside, 2);
    }
    // Reaching one pixel below the row puts the bottom line on the next row's top line, so
    // neighbours share a single line instead of showing two.
    const SRect grid = {r.left, r.top, r.right, r.bottom + 1};
    UImage::SetPenThemeColor(port, kRowGrid);
    UImage::FrameRect(port, &grid, 1);
    const SRect text = {r.left + 5, r.top, r.right + 5, r.bottom};
    // An inactive selection is only framed, not filled, so its text keeps the normal colour.
    UImage::SetPenThemeColor(port, selected && active ? kRowSelectedText : kRowText);
    UImage::DrawTextTruncated(port, 0, &text, choice->text->text, choice->text->len, UImage::kTextMiddle | 1);
}

SFontChooser* NewDialog() {
    SWindow* w = UView::NewWindow(sizeof(SFontChooser), &kContent, kStyle, 0, &kTitle);
    // Disposes the half-built window if a later step raises. Once ReleaseFont is registered it
    // runs on that path too, so the font field must start out as 0.
    UMemory::Guard dispose([&] { UView::DisposeWindow(&w); });
    auto* c = reinterpret_cast<SFontChooser*>(w);
    SPlatformWindow* pw = w->platformWindow;
    UWindow::SetSizeLimits(pw, kMinWidth, kMinHeight, kMaxSize, kMaxSize);
    UWindow::SetMessageHandler(pw, &HandleDialogEvent, c);
    UWindow::SetZoomBoxHandler(pw, &ZoomWindow);
    UWindow::SetWillDisposeHandler(pw, &ReleaseFont);
    SContainerView* root = UContainerView::New(nullptr, &kContent, kVisible);
    UView::SetWindowRootView(w, &root->header, true);
    root->defaultCommand = kFontOK;
    root->cancelCommand = kFontCancel;
    // The close box thus takes the same path as the Cancel button and the caller gets an answer.
    w->closeCommand = kFontCancel;
    SView* r = &root->header;
    c->prompt = UView::NewLabel(r, &kPromptRect, kVisible | kAnchorRight, &kDefaultPrompt, 0);
    c->familyList = NewFontList(r, &kFamilyRect, kVisible | kAnchorRight | kAnchorBottom, kFontFamilyList);
    c->sizeList = NewFontList(r, &kSizeRect, kVisible | kAnchorLeft | kAnchorRight | kAnchorBottom, kFontSizeList);
    c->sample = UView::NewTextEditView(r, &kSampleRect, kVisible | kAnchorTop | kAnchorRight | kAnchorBottom, 0, 2, 0);
    SView* splitter = UView::NewSplitter(r, &kSplitterRect, kVisible | kAnchorTop | kAnchorRight | kAnchorBottom,
                                         c->familyList, c->sample, kAboveLeast, kSideMost, kBelowLeast, kSideMost, 0);
    // The splitter is created with the family list and the sample as its two views; the size list,
    // which ends at the same edge as the family list, is added separately.
    UView::AddSplitterSideView(splitter, 1, c->sizeList);
    c->okButton = UView::NewButton(r, &kOKRect, kVisible | kViewOptAlternate | kAllFollow, kFontOK, &kOK, 0);
    UView::NewButton(r, &kCancelRect, kVisible | kAllFollow, kFontCancel, &kCancel, 0);
    u32 length = 0;
    const u8* sample = GetSampleText(&length);
    UEditText::SetText(UTextEditView::EditOf(c->sample), sample, length);
    UContainerView::SetFocusChild(root, c->familyList);
    dispose.Dismiss();
    return c;
}

// The given font stays the caller's, as the chooser works on a copy. If a step raises, the guard
// disposes the window and the copy with it.
SFontChooser* Run(FontChooserProc callback, void* context, u32 answerCommand, SFontDesc font, const SPString* prompt) {
    if (!answerCommand) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    SFontChooser* c = NewDialog();
    SWindow* w = &c->window;
    UMemory::Guard dispose([&] { UView::DisposeWindow(&w); });
    c->callback = callback;
    c->context = context;
    c->answerCommand = answerCommand;
    const SPString* text = prompt && prompt->len ? prompt : &kDefaultPrompt;
    UView::SetText(c->prompt, text->text, text->len);
    SetFontChoices(c->familyList, UFontDesc::ListFamilies(font, 0, nullptr));
    if (font) {
        // The font has to be stored before FillSizes, which reads it from the chooser.
        c->font = UFontDesc::Copy(font);
        UView::SetFont(c->sample, c->font, false);
        FillSizes(c);
    } else {
        UView::SetEnabled(c->okButton, false);
    }
    UWindow::ShowHide(w->platformWindow, kShowInPlace);
    // Set last, so that Checked accepts only a chooser that is completely built.
    c->magic = kFontChooserMagic;
    dispose.Dismiss();
    return c;
}

// Clearing the field hands the font over: ReleaseFont then finds 0 when the window goes, and a
// second call returns 0.
SFontDesc TakeFont(SFontChooser* chooser) {
    SFontChooser* c = Checked(chooser);
    const SFontDesc font = c->font;
    c->font = 0;
    return font;
}

bool BringToFront(SFontChooser* chooser) { return UWindow::BringToFront(Checked(chooser)->window.platformWindow); }

void Dispose(SFontChooser** ref) {
    if (!ref || !*ref) return;
    SFontChooser* c = *ref;
    *ref = nullptr;
    // The record check comes first, since the magic may be read only from a window record of
    // sufficient size.
    if (!UView::IsWindowRecord(c, sizeof(SFontChooser)) || c->magic != kFontChooserMagic) return;
    // Cleared before the window goes, so public calls made during disposal are refused;
    // ReleaseFont skips the magic test and still runs.
    c->magic = 0;
    SWindow* w = &c->window;
    UView::DisposeWindow(&w);
}

void HandleDialogEvent(void* chooser, SViewMessage* message) {
    if (!message) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    SFontChooser* c = Checked(chooser);
    switch (message->command) {
    case kFontFamilyList: FamilyChosen(c); break;
    case kFontSizeList: SizeChosen(c); break;
    case kFontOK:
        // OK is also the root's default command, so it can arrive while the button is disabled.
        if (!c->font || !(c->okButton->state & kViewEnabled)) {
            USound::Beep();
            break;
        }
        // Nothing chosen by the user: the font handed in comes back as no answer at all.
        if (!((c->familyList->state | c->sizeList->state) & kViewChanged)) {
            // The font is released before the answer goes out, because the callback may dispose
            // the chooser; TakeFont then returns 0.
            UFontDesc::Release(&c->font);
            Answer(c, 2, message->modifiers);
            break;
        }
        // The font stays in the chooser until TakeFont; if the receiver never takes it, disposing
        // the window releases it.
        Answer(c, 1, message->modifiers);
        break;
    case kFontCancel:
        UFontDesc::Release(&c->font);
        Answer(c, 2, message->modifiers);
        break;
    default: break;
    }
}

// Sets one fixed size and keeps no earlier one, so zooming again does not restore the previous
// size.
void ZoomWindow(void* chooser, const SInputEvent*) {
    SFontChooser* c = Checked(chooser);
    UView::SetWindowSize(&c->window, kZoomWidth, kZoomHeight, 0, nullptr);
}

// Runs for windows that failed while being built and for those Dispose has already unmarked, hence
// the check without the magic.
void ReleaseFont(void* chooser) {
    SFontChooser* c = AsChooser(chooser, false);
    UFontDesc::Release(&c->font);
}

}  // namespace UFontChooser
