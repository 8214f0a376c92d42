#pragma once
// "BUTN", the push button: a titled bevel that reports a click (code 1, or 2 with Option) when a
// mouse button is released over it. Class data: 10 reserved bytes, a flags byte (0x1 the
// default-button ring) and the length-prefixed title.
#include "ui/view/classes/UTitledView.h"

struct SButtonView {
    SView header;
    SPString* title;
    SFontDesc font;
};

namespace UButtonView {
constexpr u32 kCode = FourCC("BUTN");
const SViewClass* GetClass();
void InitFromData(SView* view, const u8* data, u32 length, u8 version);
}  // namespace UButtonView

namespace UView {
// The title is copied, the font taken over (released when the view goes).
SView* NewButton(SView* parent, const SRect* rect, u32 options, u32 command, const SPString* title, SFontDesc font);
void SetButtonDefault(SView* view, bool ring);   // class flag 0x20; invalidates when it changed
}  // namespace UView
