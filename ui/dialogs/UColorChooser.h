#pragma once
// The colour chooser: a small window titled "Color Chooser" in which the user sets a colour with
// three sliders, a hexadecimal field or a decimal field, sees it beside the colour it replaces and
// confirms with "OK" or drops it with "Cancel". Not modal. The answer goes to the caller's
// callback as an SViewMessage (word 0 the context, word 1 the chooser, word 3 the answer command,
// word 5 1 for OK or 2 for Cancel, word 6 the modifiers); the window stays open until the receiver
// reads the colour and disposes it. With answer command 0 no answer is sent and OK, Cancel, Return,
// Escape and the close box dispose it.
#include "core/Types.h"
#include "graphics/UColor.h"
#include "ui/view/UViewWindow.h"

struct SContainerView;

using ColorChooserProc = void (*)(void* context, SViewMessage* message);

constexpr u32 kColorChooserMagic = 0xfa382d61;

// Commands inside the window.
constexpr u32 kColorRedSlider = 1000;
constexpr u32 kColorGreenSlider = 1001;
constexpr u32 kColorBlueSlider = 1002;
constexpr u32 kColorHexField = 1003;
constexpr u32 kColorDecimalField = 1004;
constexpr u32 kColorOK = 1005;
constexpr u32 kColorCancel = 1006;

struct SColorChooser {
    SWindow window;
    SContainerView* root;
    SView* slider[3];              // red, green, blue: 0..255
    SView* prompt;
    SView* percent[3];
    SView* hexField;
    SView* decimalField;
    SView* swatch[3];              // the pure channel colours
    SView* mainSwatch;             // new colour: the chooser's; old colour: the one replaced
    ColorChooserProc callback;
    void* context;
    u32 answerCommand;             // 0: no answer is sent
    u32 magic;                     // kColorChooserMagic once built; 0 after Dispose
};

namespace UColorChooser {
// Builds and shows the chooser on colour, beside oldColor; prompt null or empty: "Please choose a
// color.". Without a callback the answer goes to the application's command handler.
SColorChooser* Run(ColorChooserProc callback, void* context, u32 answerCommand, SColor color, SColor oldColor,
                   const SPString* prompt);
SColor GetColor(SColorChooser* chooser);                 // 0x10019 unless a live chooser
bool BringToFront(SColorChooser* chooser);
void Dispose(SColorChooser** ref);                        // anything but a live chooser: only cleared
// The window without its colours, prompt or magic (Run's first step).
SColorChooser* NewDialog();
// Shows colour everywhere but in the field it came from; nothing when it is already shown.
void SyncFields(SColorChooser* chooser, SColor color, bool fromHex, bool fromDecimal);
void HandleDialogEvent(void* chooser, SViewMessage* message);

// The first three numbers between any of ",. /-", each at most 255, as red, green and blue; a
// missing or unreadable number reads as 0.
SColor ParseNumberList(const u8* text, u32 length);
// The hexadecimal field's text read back: RRGGBB; unreadable text reads as 0.
SColor ParseHexColor(const u8* text, u32 length);

// What the fields and labels show: "RRGGBB" (six upper-case digits), "R, G, B" in decimal, and a
// channel as a percentage ("100%"; channel x 20 / 51). Each returns the length written, within size.
u32 FormatHexColor(SColor color, u8* out, u32 size);
u32 FormatDecimalColor(SColor color, u8* out, u32 size);
u32 FormatPercent(u8 channel, u8* out, u32 size);
}  // namespace UColorChooser
