/*
 * Builds the main window and keeps its changing parts up to date. The layout supplies two holder
 * views, and the server icon and the Messages button are made at their bounds from classes
 * registered on first use. The menus are not kept in step with the connections: callbacks rebuild
 * them on opening from the app's connection list, and the items carry connection ids. Other code
 * reaches the window through app->mainWindow, which may be null. The counters remember in the app
 * record what they last showed, and the same update measures the online time.
 */
#include "client/core/MainWindow.h"

#include <cstddef>
#include <cstring>

#include "client/core/AboutWindow.h"
#include "client/core/AddressBook.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "client/core/MessagesWindow.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UResource.h"
#include "core/UString.h"
#include "core/UTime.h"
#include "core/UWire.h"
#include "graphics/UIconFile.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UTimer.h"
#include "platform/UWindow.h"
#include "ui/menus/UMenu.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UIconPopupMenuButtonView.h"
#include "ui/view/classes/UTitledView.h"

namespace {

constexpr u32 kTag = ModuleTag("MW");
constexpr u32 kMessagesCode = FourCC("MyBB");
constexpr u32 kServerIconCode = FourCC("MySI");
constexpr u32 kBannerId = FourCC("banr");
constexpr u32 kMenuFlags = kMenuCommands | kMenuTallRows;   // 9
// A stretch this long is a clock that jumped, not time online.
constexpr u32 kLongestStretch = 31536001;

// The byte 0x10 (a glyph of the built-in fonts) and " ZQW".
constexpr SPString kTitle = {5, {0x10, ' ', 'Z', 'Q', 'W'}};

// A pair names a view of the layout and the field that receives it. The order of the pairs is
// free, but a field must hold an SView pointer.
constexpr SViewBinding kBindings[] = {
    {FourCC("kmds"), offsetof(SMainWindow, commandsButton)},  {FourCC("knkt"), offsetof(SMainWindow, connectButton)},
    {FourCC("kknt"), offsetof(SMainWindow, connectionCount)}, {FourCC("tknt"), offsetof(SMainWindow, transferCount)},
    {FourCC("sikn"), offsetof(SMainWindow, bannerHolder)},    {FourCC("msgs"), offsetof(SMainWindow, messagesHolder)},
};

// The menu pictures of the record kinds.
constexpr u32 kPictureConnecting = 0x54;
constexpr u32 kPictureDirect = 0x5a;
constexpr u32 kPictureOther = 0x5c;

// Pairs a connection kind with the menu resource for its submenu. A kind without a row here gets a
// single disabled item in FillConnectionSubmenu, so a new kind needs a row.
struct SKindMenu {
    u32 kind;
    u32 menu;
};
constexpr SKindMenu kKindMenus[] = {
    {ConnectionKind::Connecting, FourCC("absk")}, {ConnectionKind::Server, FourCC("svrk")},
    {ConnectionKind::Direct, FourCC("klik")},     {ConnectionKind::Tracker, FourCC("trkk")},
    {ConnectionKind::Console, FourCC("gcnk")},
};

void AppendDisabled(SMenu* menu, const char* text) {
    UMenu::AppendItemText(menu, 0, reinterpret_cast<const u8*>(text), u32(std::strlen(text)), kMenuItemDisabled, 0, 0);
}

// The menu callbacks get their window as an untyped pointer. It is checked as a window record of
// the right size before use, and on null the callbacks leave the menu alone.
SMainWindow* MainOf(void* context) {
    auto* w = static_cast<SMainWindow*>(context);
    return w && UView::IsWindowRecord(w, sizeof(SMainWindow)) ? w : nullptr;
}

// The class code is compared before the cast, because the menu field exists only in the popup
// button's record. A layout with another kind of view in that place throws here, while the window
// is being built.
SMenu* MenuOf(SView* view) {
    UView::Check(view, kTag);
    if (UView::GetClassCode(view) != UIconPopupMenuButtonView::kCode)
        UError::ThrowAt(0x10017, kTag, __LINE__);
    return reinterpret_cast<SIconPopupMenuButtonView*>(view)->menu;
}

// ---- the built-in banner

struct SBanner {
    SPixmap pixmap;
    SColor colors[kBannerColors];
    u8 pixels[kBannerWidth * kBannerHeight];
};

// Read once from the "IKON" resource "banr": one entry of 8 bits over exactly 200 colours.
const SBanner& Banner() {
    // The language runs this initialiser once. If it throws, the static stays unmade and the next
    // call tries again.
    static SBanner banner = [] {
        SBanner b = {};
        u32 size = 0;
        const void* data = UResource::Get(FourCC("IKON"), kBannerId, &size);
        const SIconEntry* e = data ? UIconFile::GetEntry(data, size, 0) : nullptr;
        // paletteLast is the index of the last colour, not a count, so 200 colours read as 199.
        // The sizes must match exactly, because the copies below use the fixed sizes of SBanner
        // and not those of the entry.
        if (!e || !UIconFile::IsEntryValid(e, data, size) || UWire::GetU16(e->width) != kBannerWidth ||
            UWire::GetU16(e->height) != kBannerHeight || e->bits != 8 || e->paletteLast != kBannerColors - 1)
            UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
        const u8* at = static_cast<const u8*>(data) + UWire::GetU32(e->offset);
        // The palette's words are 00 RR GG BB: in memory, the colours' own A, R, G, B.
        std::memcpy(b.colors, at, sizeof b.colors);
        // The pixels follow the palette directly: 200 colours of 4 bytes take 800 bytes, then come
        // 152 x 40 = 6080 bytes of pixels.
        std::memcpy(b.pixels, at + sizeof b.colors, sizeof b.pixels);
        return b;
    }();
    // The pixmap points into the static record itself, so it is filled in here and not in the
    // initialiser, where the pointers would lead to the local b. Later calls write the same values
    // again.
    banner.pixmap = {kBannerWidth, kBannerHeight, 8, u32(kBannerWidth), kBannerColors, 0, banner.pixels, banner.colors};
    return banner;
}

// ---- the server icon view

void DrawServerIcon(SView* view, SImagePort* port, const SRect*, uptr) {
    const SPixmap& p = reinterpret_cast<SServerIconView*>(view)->pixmap;
    // A pixmap without pixels draws nothing.
    if (!p.pixels) return;
    const SRect& r = view->bounds;
    // Half of the spare room goes on the left and top: in a view 160 wide, a picture 152 wide
    // starts 4 from the left edge.
    const SPoint at = {r.left + ((r.right - r.left) - p.width) / 2, r.top + ((r.bottom - r.top) - p.height) / 2};
    UImage::DrawPixmap(port, &at, &p, nullptr, p.width, p.height);
}

// ---- the Messages button

SMessagesButton* ButtonOf(SView* view) {
    UView::Check(view, kTag);
    if (UView::GetClassCode(view) != kMessagesCode) UError::ThrowAt(0x10017, kTag, __LINE__);
    return reinterpret_cast<SMessagesButton*>(view);
}

// Draws from the view's present size, so the same button serves both layouts. From 40 wide it has
// its icon and title; below that, info keeps neither and only the light is added.
void DrawMessagesButton(SView* view, SImagePort* port, const SRect*, uptr) {
    auto* b = reinterpret_cast<SMessagesButton*>(view);
    SThemeIconButtonInfo info = {};
    info.state = view->classFlags;
    info.font = b->button.font;
    info.style = b->button.style;
    if (view->bounds.right - view->bounds.left >= MessagesLight::kNarrow) {
        info.icon = b->button.icon;
        info.text = UTitledView::TitleText(view, &info.length);
    } else {
        // Only bit 0x8 is cleared, and only in this drawing's copy: a style of 0x2a is drawn as
        // 0x22, while the button keeps 0x2a.
        info.style &= ~u32(0x8);
    }
    UThemeDraw::DrawIconButton(port, &view->bounds, &info);
    // The light is drawn after the button, so that it lies on top of it.
    const SRect light = MessagesLightRect(view);
    UThemeDraw::DrawStatusLight(port, &light, b->light);
}

// The timer goes first, since its refcon is this view and a later tick would reach a disposed
// record. This function fills the class's Dispose slot, so it has to call the titled view's
// dispose itself.
void DisposeMessagesButton(SView* view) {
    UTimer::Dispose(&reinterpret_cast<SMessagesButton*>(view)->blinkTimer);
    UTitledView::Dispose(view);
}

// Redraws only the light's rectangle, so a blink leaves the rest of the button alone. It uses the
// same rectangle as the drawing, and the two must stay equal or parts of the old light would
// remain.
void InvalidateLight(SView* view) {
    const SRect r = MessagesLightRect(view);
    UView::InvalidateRect(view, &r);
}

// The timer's tick. Light 7 becomes 8, and any other value becomes 7. The blinking field is left
// alone, as only SetMessagesLight changes it.
void Blink(void* refcon, STimer*) {
    auto* view = static_cast<SView*>(refcon);
    SMessagesButton* b = ButtonOf(view);
    b->light = b->light == MessagesLight::On ? MessagesLight::OnOther : MessagesLight::On;
    InvalidateLight(view);
}

// ---- commands

// "Messages": the private messages window comes forward and the light stops.
void MessagesCommand(SClientApp* app, const SViewMessage*) { ShowMessagesWindow(app); }

constexpr SCommandEntry kCommands[] = {
    {300, &MessagesCommand},
};

}  // namespace

// The run-time classes are made on first use: copies of registered descriptors with some slots
// replaced, registered once.
namespace {

const SViewClass* MessagesButtonClass() {
    static const SViewClass* registered = [] {
        // The descriptor is static because its address is registered and returned, so it has to
        // outlive this initialiser. The size given is that of the whole SMessagesButton, which
        // makes room for the light and timer behind the icon button's fields.
        static SViewClass c = UView::MakeClass(*UIconButtonView::GetClass(), kMessagesCode, sizeof(SMessagesButton));
        c.Draw = &DrawMessagesButton;
        c.Dispose = &DisposeMessagesButton;
        UView::RegisterClass(&c);
        return &c;
    }();
    return registered;
}

const SViewClass* RegisteredServerIconClass() {
    static const SViewClass* registered = [] {
        static SViewClass c = UView::MakeClass(*UView::GetPlainViewClass(), kServerIconCode, sizeof(SServerIconView));
        c.Draw = &DrawServerIcon;
        UView::RegisterClass(&c);
        return &c;
    }();
    return registered;
}

// A view made in a holder's place: the holder's parent, bounds and anchors.
SRect PlaceOf(SView* holder, u32* options) {
    *options = kViewOptVisible | holder->anchors;
    return holder->bounds;
}

}  // namespace

SMainWindow* CreateMainWindow(SClientApp* app, u8 small) {
    const u32 layout = small ? FourCC("mnsm") : FourCC("maan");
    auto* w = reinterpret_cast<SMainWindow*>(UView::NewWindowFromResource(
        sizeof(SMainWindow), layout, kBindings, sizeof kBindings / sizeof kBindings[0], 0, &kTitle));
    SWindow* window = &w->window;
    // Until Dismiss, an exception in any step below disposes the half-built window. The steps can
    // throw, for example MenuOf on a button of the wrong class.
    UMemory::Guard drop([&window] { UView::DisposeWindow(&window); });
    w->app = app;
    u32 options = 0;
    SRect place = PlaceOf(w->bannerHolder, &options);
    // The new view gets the holder's parent, because the holder's bounds are in that parent's
    // coordinates.
    w->serverIcon = CreateServerIconView(w->bannerHolder->parent, &place, options);
    place = PlaceOf(w->messagesHolder, &options);
    static const SPString kMessages = UString::Literal("Messages");
    // Command 300 is the one this file's table gives to MessagesCommand.
    w->messagesButton = CreateMessagesButton(w->messagesHolder->parent, &place, options, 300, &kMessages, 0x59, 0x2a, 0);
    // Both menus get the window record as context, and the callbacks check it again through MainOf
    // on each use.
    UMenu::SetPopUpCallback(MenuOf(w->commandsButton), &FillConnectionsMenu, w);
    UMenu::SetPopUpCallback(MenuOf(w->connectButton), &FillAddressBookMenu, w);
    drop.Dismiss();
    return w;
}

// Rebuilds the Commands menu when it opens; the call with opening false changes nothing. Old items
// go first, or a second opening would list the connections twice. The connections come before the
// items of the resource.
void FillConnectionsMenu(void* context, SMenu* menu, u32, bool opening) {
    SMainWindow* w = MainOf(context);
    if (!opening || !w || !UMenu::IsMenu(menu)) return;
    UMenu::RemoveAllItems(menu);
    UMenu::SetSubmenuCallback(menu, &FillConnectionSubmenu, w);
    UMenu::SetFlags(menu, kMenuFlags);
    if (!w->app->connections.head) AppendDisabled(menu, "(not connected)");
    for (auto* r = static_cast<SConnRecord*>(w->app->connections.head); r; r = r->next) {
        // The item's value is the record's id and not its address. The submenu looks the id up
        // again, so a connection that went while the menu was open is noticed.
        const u32 i = UMenu::AppendItem(menu, 0, &r->name, kMenuItemSubmenu, r->id, 0);
        UMenu::SetItemIcon(menu, i,
                           r->kind == ConnectionKind::Connecting ? kPictureConnecting
                           : r->kind == ConnectionKind::Direct   ? kPictureDirect
                                                                 : kPictureOther);
    }
    u32 count = 0;
    UMenu::InsertItemsFromResource(menu, u32(-1), FourCC("maan"), &count);
}

// Fills the submenu of one item from the item's value. Value 0 gives the connect menu with the
// address book entries, so a connection may not have the id 0. Any other value is a connection id,
// and its record's kind selects the resource.
void FillConnectionSubmenu(void* context, SMenu* menu, u32 item, SMenu* submenu, u32) {
    SMainWindow* w = MainOf(context);
    if (!w || !UMenu::IsMenu(menu) || !UMenu::IsMenu(submenu)) return;
    const u32 id = UMenu::GetItemValue(menu, item);
    if (id == 0) {
        FillConnectMenuWithEntries(w->app, submenu);
        return;
    }
    SConnRecord* r = FindConnection(w->app, id);
    if (!r) {
        AppendDisabled(submenu, "(disconnected)");
        return;
    }
    // Stays 0 when no row of the table has this kind.
    u32 resource = 0;
    for (const SKindMenu& k : kKindMenus)
        if (k.kind == r->kind) resource = k.menu;
    if (!resource) {
        AppendDisabled(submenu, "WTF?!");
        return;
    }
    u32 count = 0;
    const u32 first = UMenu::InsertItemsFromResource(submenu, u32(-1), resource, &count);
    UMenu::SetFlags(submenu, kMenuFlags);
    // The inserted items all get the connection's id as their value, which ties a chosen command
    // to this connection.
    if (count) UMenu::SetItemValues(submenu, first, count, id);
}

// The address book menu of the Connect button, emptied and rebuilt on opening, so entries changed
// since the last time are shown. FillConnectionSubmenu uses the same filler for its items with
// value 0.
void FillAddressBookMenu(void* context, SMenu* menu, u32, bool opening) {
    SMainWindow* w = MainOf(context);
    if (!opening || !w || !UMenu::IsMenu(menu)) return;
    UMenu::RemoveAllItems(menu);
    FillConnectMenuWithEntries(w->app, menu);
}

SView* CreateServerIconView(SView* parent, const SRect* bounds, u32 options) {
    SView* view = UView::NewViewOfClass(RegisteredServerIconClass(), parent, bounds, options, kTag);
    ShowDefaultServerIcon(view);
    return view;
}

const SPixmap* GetDefaultServerIcon() { return &Banner().pixmap; }

void ShowDefaultServerIcon(SView* view) {
    UView::Check(view, kTag);
    auto* v = reinterpret_cast<SServerIconView*>(view);
    const SPixmap* banner = GetDefaultServerIcon();
    // The banner is one static record, so equal pixel pointers mean it is already shown and no
    // redraw is needed.
    if (v->pixmap.pixels == banner->pixels) return;
    v->pixmap = *banner;
    UView::InvalidateRect(view, &view->bounds);
}

void ShowServerIconPixmap(SView* view, const SPixmap* pixmap) {
    if (!pixmap) {
        ShowDefaultServerIcon(view);
        return;
    }
    UView::Check(view, kTag);
    auto* v = reinterpret_cast<SServerIconView*>(view);
    // There is no test for an unchanged picture here: a caller that has changed the pixels in
    // place gets its redraw by passing the same pixmap again.
    v->pixmap = *pixmap;
    UView::InvalidateRect(view, &view->bounds);
}

// Compares the pixel pointers, not the pictures: an equal image in other memory counts as
// different. A null pixmap gives false, even while the default is shown.
bool IsShowingServerIcon(SView* view, const SPixmap* pixmap) {
    UView::Check(view, kTag);
    return pixmap && reinterpret_cast<SServerIconView*>(view)->pixmap.pixels == pixmap->pixels;
}

// Does nothing without a main window. The kind is tested before the cast, since only a server's
// record has the serverIcon field; a null record, such as that of a user whose server is gone,
// leads to the default picture.
void ShowServerIcon(SClientApp* app, SConnRecord* record) {
    if (!app->mainWindow || !app->mainWindow->serverIcon) return;
    const SPixmap* icon = record && record->kind == ConnectionKind::Server
                              ? reinterpret_cast<SServerConn*>(record)->serverIcon
                              : nullptr;
    ShowServerIconPixmap(app->mainWindow->serverIcon, icon);
}

SView* CreateMessagesButton(SView* parent, const SRect* bounds, u32 options, u32 command, const SPString* title,
                            u32 icon, u32 style, u32) {
    SView* view = UView::NewViewOfClass(MessagesButtonClass(), parent, bounds, options, kTag);
    // Disposes the view if a later step throws.
    UMemory::Guard drop([&view] { UView::DisposeView(&view); });
    auto* b = reinterpret_cast<SMessagesButton*>(view);
    view->command = command;
    UTitledView::Adopt(view, title, 0);
    b->button.icon = icon;
    b->button.style = style;
    b->light = MessagesLight::Off;
    // The timer is only made here. SetMessagesLight starts and stops it.
    b->blinkTimer = UTimer::New(&Blink, view);
    drop.Dismiss();
    return view;
}

// Used for both drawing and redrawing. A button 152 x 24 has its light at 110 from the left and
// (24 - 16) / 2 = 4 from the top; one 30 wide has it at (30 - 16) / 2 = 7 from the left.
SRect MessagesLightRect(const SView* button) {
    const i32 w = button->bounds.right - button->bounds.left, h = button->bounds.bottom - button->bounds.top;
    const i32 left = button->bounds.left + (w >= MessagesLight::kNarrow ? MessagesLight::kLeft : (w - MessagesLight::kSize) / 2);
    const i32 top = button->bounds.top + (h - MessagesLight::kSize) / 2;
    return {left, top, left + MessagesLight::kSize, top + MessagesLight::kSize};
}

void SetMessagesLight(SView* button, u8 on) {
    SMessagesButton* b = ButtonOf(button);
    if (on) {
        // A light that blinks already is left to its timer. Starting again for a further message
        // would reset the phase and the wait.
        if (b->blinking) return;
        b->blinking = 1;
        b->light = MessagesLight::On;
        UTimer::Start(b->blinkTimer, MessagesLight::kBlinkMs, 1);
    } else {
        // Light off and not blinking means there is nothing to stop or redraw, so callers may turn
        // it off as often as they like.
        if (!b->blinking && b->light == MessagesLight::Off) return;
        b->blinking = 0;
        b->light = MessagesLight::Off;
        UTimer::Stop(b->blinkTimer);
    }
    InvalidateLight(button);
}

// Compares the present counts with those last shown and sets only the texts that changed. It then
// opens or closes the online stretch, which covers the time with at least one connection of
// whatever kind.
void UpdateActivityCounts(SClientApp* app) {
    SMainWindow* w = app->mainWindow;
    // The counters hold at 65535.
    auto shown = [](u32 n) { return u16(n > 0xFFFF ? 0xFFFF : n); };
    // Values are compared after the limit is applied: a step from 70000 to 70001 is 65535 both
    // times and sets no text.
    const u16 transfers = shown(AppTables::Services().CountActiveTransfers(app));
    if (transfers != app->transferCountShown) {
        app->transferCountShown = transfers;
        if (w) UView::SetTextToUnsigned(w->transferCount, transfers, 0);
    }
    const u32 connections = app->connections.count;
    if (shown(connections) != app->connectionCountShown) {
        app->connectionCountShown = shown(connections);
        if (w) UView::SetTextToUnsigned(w->connectionCount, app->connectionCountShown, 0);
    }
    SAppStatistics& s = app->statistics;
    // The stretch ends with the last connection, so overlapping ones count once: with one open
    // from second 100 to 200 and another from 150 to 300, 200 seconds are added.
    if (connections == 0 && s.stretchStart) {
        const u32 stretch = UTime::GetSecondsSince(s.stretchStart);
        // A stretch of 31536000 seconds still counts and one more second drops it. The start is
        // cleared in both cases, so the next connection begins a new stretch.
        if (stretch < kLongestStretch) s.secondsOnline += stretch;
        s.stretchStart = 0;
        UpdateAboutStatistics(app);
    } else if (connections && !s.stretchStart) {
        // 0 means no stretch: a clock that reads 0 starts one at 1.
        const u64 now = UTimer::GetSeconds();
        s.stretchStart = u32(now) ? u32(now) : 1;
    }
}

void AddMainWindowCommands() { AppTables::Add(kCommands); }
