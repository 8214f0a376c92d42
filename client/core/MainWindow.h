#pragma once
// The main window, the client's home: the banner with the current server's icon, the Commands
// menu (the open connections, a submenu each, then the program's commands), the Connect button
// with the address book on its context click, the buttons that open the other windows, the
// Messages button whose light blinks while messages wait, and the connection and transfer
// counters. Layout "maan" (a column, 168 x 282) or, with "Small Button Bar", "mnsm" (a row of
// buttons without texts, 540 x 40). It also keeps the running online time.
#include "core/Types.h"
#include "core/URect.h"
#include "graphics/UFontDesc.h"
#include "platform/PixelRecords.h"
#include "ui/view/UViewWindow.h"
#include "ui/view/classes/UIconButtonView.h"

struct SClientApp;
struct SConnRecord;
struct SMenu;
struct STimer;

struct SMainWindow {
    SWindow window;
    SView* serverIcon;             // made in the banner's place
    SView* commandsButton;         // "kmds"
    SView* connectButton;          // "knkt"
    SView* connectionCount;        // "kknt"
    SView* transferCount;          // "tknt"
    SView* messagesButton;         // made in the Messages button's place
    SView* bannerHolder;           // "sikn"
    SView* messagesHolder;         // "msgs"
    SClientApp* app;               // for the menus' callbacks
};

// The Messages button, class "MyBB": an icon button with a status light.
struct SMessagesButton {
    SIconButtonView button;        // the icon button's fields, which its operations read
    u32 light;                     // the light's picture: 6 off, 7 and 8 the blink phases
    STimer* blinkTimer;
    u8 blinking;
};

// The server icon view, class "MySI": a pixmap centred in the view.
struct SServerIconView {
    SView header;
    SPixmap pixmap;
};

namespace MessagesLight {
constexpr u32 Off = 6;
constexpr u32 On = 7;
constexpr u32 OnOther = 8;
constexpr u32 kBlinkMs = 1000;
constexpr i32 kSize = 16;
constexpr i32 kNarrow = 40;      // narrower buttons show only the light, centred
constexpr i32 kLeft = 110;       // else the light's left edge from the button's
}  // namespace MessagesLight

constexpr i32 kBannerWidth = 152, kBannerHeight = 40;
constexpr u32 kBannerColors = 200;

// The main window, hidden: small builds "mnsm".
SMainWindow* CreateMainWindow(SClientApp* app, u8 small);

// The menus' callbacks (context: the main window record).
void FillConnectionsMenu(void* context, SMenu* menu, u32 modifiers, bool opening);
void FillConnectionSubmenu(void* context, SMenu* menu, u32 item, SMenu* submenu, u32 modifiers);
void FillAddressBookMenu(void* context, SMenu* menu, u32 modifiers, bool opening);

SView* CreateServerIconView(SView* parent, const SRect* bounds, u32 options);
void ShowDefaultServerIcon(SView* view);
// The picture in an icon view (null: the default); the view keeps the header, the caller keeps the
// palette and pixels alive while it shows them.
void ShowServerIconPixmap(SView* view, const SPixmap* pixmap);
bool IsShowingServerIcon(SView* view, const SPixmap* pixmap);
// The server's icon in the banner; anything but a server with an icon shows the default picture.
void ShowServerIcon(SClientApp* app, SConnRecord* record);
// The built-in banner: 152 x 40, 8 bits, 200 colours.
const SPixmap* GetDefaultServerIcon();

SView* CreateMessagesButton(SView* parent, const SRect* bounds, u32 options, u32 command, const SPString* title,
                            u32 icon, u32 style, u32 flags);
// On: blinks 7 and 8 each second; off: 6. Only a change redraws the light.
void SetMessagesLight(SView* button, u8 on);
// The light's rectangle, in the coordinates of the button's bounds (its parent's).
SRect MessagesLightRect(const SView* button);

// Both counters and the online time; called whenever a connection record or a transfer is made,
// changes state or goes.
void UpdateActivityCounts(SClientApp* app);

// The commands of the main window (300), added by client/Features.cpp.
void AddMainWindowCommands();
