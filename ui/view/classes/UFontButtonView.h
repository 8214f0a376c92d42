#pragma once
// "FNTC", the font button: a push button showing its font's family and size ("(none)" without a
// font), drawn in that font. A click opens the font chooser on it (or brings the open one forward);
// whenever the chooser hands a font back the button keeps it, marks itself changed (0x1000) and
// sends (command, 3, word 6 the chooser's modifiers). The font is set and read with UView::SetFont
// and UView::GetFont. No class data.
#include "ui/view/classes/UTitledView.h"

struct SFontChooser;

struct SFontButtonView {
    STitledView titled;            // the shared font slot; the title stays empty
    SFontChooser* chooser;         // the open chooser, or null
};

namespace UFontButtonView {
constexpr u32 kCode = FourCC("FNTC");
constexpr u32 kChooserCommand = 1000;
const SViewClass* GetClass();
// "Family, size" with the family's file-name extension removed, or "(none)"; the length written.
u32 GetLabel(SView* view, u8* out, u32 capacity);
// The chooser's answer; context is the button.
void FontChosen(void* view, SViewMessage* message);
}  // namespace UFontButtonView

namespace UView {
void RegisterFontButton();
SView* NewFontButton(SView* parent, const SRect* rect, u32 options, u32 command);   // without a font
}  // namespace UView
