#pragma once
// "IPMN", the pop-up icon button: an icon button that opens a menu and can also act as a plain
// button. Style bits beyond the icon button's: 0x100 an Option-click is a button press (code 2)
// instead of opening the menu; 0x200 only a context click opens the menu, a plain click is a
// press (code 1). With either bit menu choices arrive with code 6. The icon setters of the icon
// button take this class too (its icon and style sit where the icon button keeps them).
// Class data: icon, style, "MENU" id (0: an empty menu), the empty menu's flags, 15 reserved
// bytes, then the menu title (ignored when it runs past the data).
#include "ui/view/UView.h"

struct SMenu;

constexpr u32 kIconStyleOptionPress = 0x100;
constexpr u32 kIconStyleContextMenu = 0x200;
constexpr u32 kPopupChoiceCode = 6;

struct SIconPopupMenuButtonView {
    SView header;
    SMenu* menu;                   // owned
    SFontDesc font;                // one reference owned
    u32 icon;                      // as the icon button's
    u32 style;
    u8 placement;                  // UMenu::PopUp mode; 0 unless the owner sets it
    u8 pressMode;                  // 0 the menu is in charge, 2 a click tracked as a button press
};

namespace UIconPopupMenuButtonView {
constexpr u32 kCode = FourCC("IPMN");
constexpr u8 kPressTracked = 2;
const SViewClass* GetClass();
}  // namespace UIconPopupMenuButtonView

namespace UView {
void RegisterIconPopupMenuButton();
// An empty command menu (flags 1) titled with the text; the font is taken over.
SView* NewIconPopupMenuButton(SView* parent, const SRect* rect, u32 options, u32 command, const SPString* title,
                              u32 icon, u32 style, SFontDesc font);
}  // namespace UView
