#pragma once
// "IBTN", the icon button: an icon (a theme picture number with style 0x20, else an IKON id) with
// an optional title. Plain buttons click on release like push buttons; toggle buttons
// (0x40) flip and report on every press; sticky buttons (0x80) press and report on the press and
// stay pressed until the owner releases them. Class data: icon, style, 11 reserved bytes, title.
#include "ui/view/classes/UTitledView.h"

constexpr u32 kIconStylePicture = 0x20;
constexpr u32 kIconStyleToggle = 0x40;
constexpr u32 kIconStyleSticky = 0x80;

struct SIconButtonView {
    SView header;
    SPString* title;
    SFontDesc font;
    u32 icon;                      // theme picture with style 0x20, else IKON id
    u32 style;
};

namespace UIconButtonView {
constexpr u32 kCode = FourCC("IBTN");
const SViewClass* GetClass();
// The slots the pop-up icon button shares.
void InitFromData(SView* view, const u8* data, u32 length, u8 version);
void Draw(SView* view, SImagePort* image, const SRect* clip, uptr argument);
void StateChanged(SView* view, u16 old, u16 now);
}  // namespace UIconButtonView

namespace UView {
void RegisterIconButton();
SView* NewIconButton(SView* parent, const SRect* rect, u32 options, u32 command, const SPString* title, u32 icon,
                     u32 style, SFontDesc font);
// These take "IBTN" and "IPMN" views only (else 0x10017), invalidate when something changed and
// answer whether it did.
bool SetIconButtonIcon(SView* view, u32 icon);        // an IKON id: clears style 0x20
// Stores the colour in the icon word and sets style 0x20. The themed drawing reads 0x20 as a
// picture number and draws no swatch, so a colour word (past the 192 pictures) shows no icon.
bool SetIconButtonColor(SView* view, SColor color);
bool SetIconButtonStyle(SView* view, u32 style);
u32 GetIconButtonStyle(SView* view);
bool SetIconButtonPressed(SView* view, bool pressed); // toggle or sticky styles only, else false
}  // namespace UView
