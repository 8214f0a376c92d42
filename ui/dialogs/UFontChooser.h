#pragma once
// The font chooser: a resizable window titled "Font Chooser" with a list of font families (the
// built-in fonts, then the files of the "Fonts" folder after a separator row), the sizes of the
// chosen family, a sample text in the chosen font, "OK" and "Cancel". Not modal. The answer goes to
// the caller's callback as an SViewMessage (word 0 the context, word 1 the chooser, word 3 the
// answer command, word 5 1 for OK or 2 for Cancel, word 6 the modifiers); the receiver takes the
// font with TakeFont and disposes the window. OK before the user chose anything answers as Cancel,
// and Cancel gives no font back.
// The sample is one paragraph per language in a TEXT resource of valid UTF-8, the first in
// English; scripts the fonts lack show as missing-glyph boxes.
#include "core/Types.h"
#include "graphics/UBuiltinFont.h"
#include "graphics/UFontDesc.h"
#include "ui/view/UViewWindow.h"
#include "ui/view/classes/UListView.h"

struct SContainerView;

using FontChooserProc = void (*)(void* context, SViewMessage* message);

constexpr u32 kFontChooserMagic = 0xbf372e61;

// Commands inside the window.
constexpr u32 kFontOK = 1000;
constexpr u32 kFontCancel = 1001;
constexpr u32 kFontFamilyList = 1002;
constexpr u32 kFontSizeList = 1003;

constexpr u32 kFontRowHeight = 18;
constexpr u16 kFontFamilySize = 15;           // a family is first shown at this size

// A list of font choices: row i shows choice i; the list frees the choices with itself.
struct SFontListView {
    SListView list;
    SFontChoiceList* choices;      // owned; null while empty
};

struct SFontChooser {
    SWindow window;
    u32 magic;                     // kFontChooserMagic once built; 0 after Dispose
    SView* prompt;
    SView* sample;
    SView* okButton;
    SView* familyList;
    SView* sizeList;
    FontChooserProc callback;
    void* context;
    u32 answerCommand;
    SFontDesc font;                // owned; 0 none
};

namespace UFontChooser {
constexpr u32 kSampleTextId = FourCC("fcsm");
const u8* GetSampleText(u32* length);   // raises when the program's resources lack it

// Builds and shows the chooser on a copy of font (0: none chosen); prompt null or empty: "Please
// choose a font.". Answer command 0 raises 0x10002. Without a callback the answer goes to the
// application's command handler.
SFontChooser* Run(FontChooserProc callback, void* context, u32 answerCommand, SFontDesc font, const SPString* prompt);
SFontDesc TakeFont(SFontChooser* chooser);      // the caller owns the font (or 0); 0x10019 unless live
bool BringToFront(SFontChooser* chooser);
void Dispose(SFontChooser** ref);                // anything but a live chooser: only cleared
SFontChooser* NewDialog();                       // the window with empty lists (Run's first step)
void HandleDialogEvent(void* chooser, SViewMessage* message);
void ZoomWindow(void* chooser, const SInputEvent* event);    // the content becomes 350 x 500
void ReleaseFont(void* chooser);                              // before the window goes

// A list of font choices as the chooser's two lists: 18-pixel rows drawn by DrawFontRow.
SView* NewFontList(SView* parent, const SRect* rect, u32 options, u32 command);
// Shows choices (taken over; null: none) in a font list, selecting its selected row.
void SetFontChoices(SView* list, SFontChoiceList* choices);
const SFontChoice* GetSelectedChoice(SView* list);           // null without a selection
// A row with an empty name is a separator line.
void DrawFontRow(void* list, void* item, u32 row, u32 state, SImagePort* port, const SRect* rowRect,
                 const SRect* updateRect);
}  // namespace UFontChooser
