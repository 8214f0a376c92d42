#pragma once
// "KOLR", the colour button: a well showing a colour. A click opens the colour chooser on it (or
// brings the open one forward); when the user confirms a different colour the button keeps it,
// marks itself changed (0x1000) and sends (command, 3, word 6 the chooser's modifiers, word 7 the
// colour). Class data: the colour as a big-endian word (A, R, G, B) and 4 reserved bytes.
#include "ui/view/UView.h"

struct SColorChooser;

struct SColorButtonView {
    SView header;
    SColor color;                  // owners may write it, then invalidate the view
    SColorChooser* chooser;        // the open chooser, or null
};

namespace UColorButtonView {
constexpr u32 kCode = FourCC("KOLR");
constexpr u32 kChooserCommand = 1000;
const SViewClass* GetClass();
void InitFromData(SView* view, const u8* data, u32 length, u8 version);
// The chooser's answer; context is the button.
void ColorChosen(void* view, SViewMessage* message);
}  // namespace UColorButtonView

namespace UView {
void RegisterColorButton();
SView* NewColorButton(SView* parent, const SRect* rect, u32 options, u32 command, SColor color);
}  // namespace UView
