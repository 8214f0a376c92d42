/*
 * Collects the type, name, address, login and password of a connection, typed by hand or taken
 * from a pasted URL, and hands them to ConnectTo. Typed and pasted values meet in the window's
 * fields, which ConnectFromWindow reads back; OpenUrl skips the window and passes the parsed parts
 * straight on. The open window is reached through app->connectWindow, which is cleared when that
 * window is disposed. The password goes on as a passphrase key, and the local copies of both are
 * wiped on leaving, also when ConnectTo throws. InstallConnectionWindowHooks lends windows to the
 * connection code, which calls them through function pointers.
 */
#include "client/core/ConnectWindow.h"

#include <cstddef>
#include <cstring>

#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/Connections.h"
#include "client/core/ErrorWindow.h"
#include "client/core/MainWindow.h"
#include "core/UEncrypt.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UText.h"
#include "platform/USound.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "platform/net/UNetAddress.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UEditText.h"
#include "ui/models/UKeyboard.h"
#include "ui/models/UPasswordBox.h"
#include "ui/view/UView.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UPasswordView.h"
#include "ui/view/classes/UPopupMenuButtonView.h"
#include "ui/view/classes/UTextEditView.h"

namespace {

constexpr u32 kConnectLayout = FourCC("knkt");
constexpr u32 kConnectingLayout = FourCC("kntg");
constexpr u32 kAddressMax = 256;

// Each pair ties a view's tag in the layout to the field that holds its pointer. A field moved
// within the struct follows by itself through offsetof; a changed tag must change in the layout
// too.
constexpr SViewBinding kConnectBindings[] = {
    {FourCC("kntr"), offsetof(SConnectWindow, root)},   {FourCC("type"), offsetof(SConnectWindow, type)},
    {FourCC("naam"), offsetof(SConnectWindow, name)},   {FourCC("addr"), offsetof(SConnectWindow, address)},
    {FourCC("lgin"), offsetof(SConnectWindow, login)},  {FourCC("pasw"), offsetof(SConnectWindow, password)},
};
constexpr SViewBinding kConnectingBindings[] = {
    {FourCC("name"), offsetof(SConnectingWindow, nameLabel)},
    {FourCC("addr"), offsetof(SConnectingWindow, addressLabel)},
    {FourCC("stat"), offsetof(SConnectingWindow, statusLabel)},
};

struct SScheme {
    const char* text;
    u8 type;
};
// In this order: a longer scheme before the one it starts with.
constexpr SScheme kSchemes[] = {
    {"zqwserver:", ConnectType::Server}, {"zqwtracker:", ConnectType::Tracker}, {"zqwclient:", ConnectType::Client},
    {"zqwdcc:", ConnectType::Client},    {"zqw:", ConnectType::AutoDetect},
};

// The cast back from SWindow relies on window being the first member of SConnectWindow. Null when
// no Connect window is open, which the callers take as nothing to do or as the cue to make one.
SConnectWindow* ConnectWindowOf(SClientApp* app) {
    SWindow* w = app->connectWindow;
    return UView::IsWindowRecord(w, sizeof(SConnectWindow)) ? reinterpret_cast<SConnectWindow*>(w) : nullptr;
}

SMenu* MenuOf(SView* popup) { return reinterpret_cast<SPopupMenuButtonView*>(popup)->menu; }

// The ConnectType value serves unchanged as the menu's selection, and ConnectFromWindow reads it
// back the same way, so the menu's items must keep the numbering of ConnectType.
void SelectType(SView* popup, u8 type) {
    UMenu::SetSelection(MenuOf(popup), type);
    UView::InvalidateRect(popup, &popup->bounds);
}

// The key of a typed password, or the stored key while the password view is unset.
void KeyOf(SConnectWindow* w, SPassphraseKey* key) {
    // Unset and empty differ here: a box that is set but holds no characters gives the key of zero
    // bytes, not the stored key. The copy takes sizeof *key bytes from storedKey, so the two sizes
    // must stay in step.
    SPasswordBox* box = UPasswordView::BoxOf(w->password);
    if (UPasswordBox::IsUnset(box)) {
        std::memcpy(key, w->storedKey, sizeof *key);
        return;
    }
    u8 value[kPasswordMaxLength];
    UMemory::Guard wipe([&value] { UMemory::Wipe(value, sizeof value); });
    const u32 n = UPasswordBox::CopyValue(box, value, sizeof value);
    UEncrypt::MakePassphraseKey(value, n, key);
}

void DisposeConnectWindow(SClientApp* app, SConnectWindow* w) {
    // The key is wiped while the record still exists, and the application's pointer is cleared
    // before the disposal, so that no command can reach the window through it afterwards.
    UMemory::Wipe(w->storedKey, sizeof w->storedKey);
    if (app->connectWindow == &w->window) app->connectWindow = nullptr;
    SWindow* window = &w->window;
    UView::DisposeWindow(&window);
}

// --- The records' window hooks. ---

SConnectingWindow* MakeConnectingWindow(SConnRecord*) { return CreateConnectingWindow(); }

SMessageWindow* ShowMessageWindow(void* owner, const SMessageDesc* desc) {
    bool commands = false;
    // Both 0 and 0xFFFFFFFF mean no command: ShowConnectionMessage writes 0xFFFFFFFF for a button
    // without one and leaves the other entries 0. The LAN warning has no owner but carries 356 and
    // 357, so it takes the New path; the "already connected" warning has neither and takes
    // ShowDesc.
    for (u32 c : desc->commands) commands = commands || (c != 0 && c != 0xFFFFFFFF);
    // A message that only informs closes itself; one with commands answers through the handler.
    return owner || commands ? UMessageWindow::New(nullptr, owner, desc) : UMessageWindow::ShowDesc(desc);
}

// --- Commands. ---

void OpenConnectWindowCommand(SClientApp* app, const SViewMessage*) { OpenConnectWindow(app); }

// The context must be the window that is open now; a command sent by another window is dropped.
void ConnectCommand(SClientApp* app, const SViewMessage* m) {
    SConnectWindow* w = ConnectWindowOf(app);
    if (w && m->context == uptr(w)) ConnectFromWindow(app);
}

void CloseCommand(SClientApp* app, const SViewMessage* m) {
    SConnectWindow* w = ConnectWindowOf(app);
    if (w && m->context == uptr(w)) CloseConnectWindow(app);
}

constexpr SCommandEntry kCommands[] = {
    {350, &OpenConnectWindowCommand},
    {351, &ConnectCommand},
    {352, &CloseCommand},
};

}  // namespace

const u8* FieldText(SView* field, u32* length) {
    return UEditText::GetTextPtr(UTextEditView::EditOf(field), length, nullptr);
}

void SetField(SView* field, const u8* text, u32 length) {
    SEditText* edit = UTextEditView::EditOf(field);
    UEditText::SetText(edit, text, length);
    // An empty selection at the end of the text is the caret.
    UEditText::SetSelection(edit, length, length);
    UView::InvalidateRect(field, &field->bounds);
}

void OpenConnectWindow(SClientApp* app) {
    // A window already open keeps what was typed in it, its type and its focus; it is merely shown
    // again.
    if (SConnectWindow* w = ConnectWindowOf(app)) {
        UWindow::ShowHide(w->window.platformWindow, 0x10);
        return;
    }
    SConnectWindow* w = CreateConnectWindow();
    SelectType(w->type, ConnectType::Server);
    FocusConnectWindowField(w);
    // Set after the window is made and prepared, so an error on the way leaves the application
    // without a pointer to a half-made window.
    app->connectWindow = &w->window;
    UWindow::ShowHide(w->window.platformWindow, 0x10);
}

SConnectWindow* CreateConnectWindow() {
    auto* w = reinterpret_cast<SConnectWindow*>(UView::NewWindowFromResource(
        sizeof(SConnectWindow), kConnectLayout, kConnectBindings, sizeof kConnectBindings / sizeof kConnectBindings[0],
        0, nullptr));
    UWindow::SetKeyHandler(w->window.platformWindow, &ConnectWindowKey);
    return w;
}

void FocusConnectWindowField(SConnectWindow* w) {
    UView::CheckWindow(w);
    u32 address = 0, login = 0;
    FieldText(w->address, &address);
    FieldText(w->login, &login);
    SPasswordBox* box = UPasswordView::BoxOf(w->password);
    SView* focus = w->address;
    if (address == 0) focus = w->address;
    else if (login == 0) focus = w->login;
    else if (!UPasswordBox::IsUnset(box) && UPasswordBox::GetLength(box) > 0) focus = w->password;
    UView::SetFocus(focus);
}

void ConnectWindowKey(void* refcon, const SInputEvent* event) {
    auto* w = static_cast<SConnectWindow*>(refcon);
    if (!UView::IsWindowRecord(w, sizeof(SConnectWindow)) || !event) return;
    // A paste that filled the fields ends here, else the URL's text would also be pasted into the
    // field that has the focus. Any other key, and a Control-V without a connection URL, goes on
    // to the standard handling.
    if (event->kind == kEventKeyDown &&
        PasteConnectUrl(event, w->type, w->name, w->address, w->login, w->password))
        return;
    UView::HandleWindowKey(&w->window, event);
}

i32 ConnectUrlType(const u8* text, u32 length) {
    if (!text) return -1;
    for (const SScheme& s : kSchemes) {
        const u32 n = u32(std::strlen(s.text));
        // The length test comes first, so that a short text is not read past its end. For
        // "ZQWDCC:host" the first three schemes fail, then the 7 bytes of "zqwdcc:" match ignoring
        // case and the answer is Client.
        if (length >= n && UText::Equal(text, n, reinterpret_cast<const u8*>(s.text), n, true)) return s.type;
    }
    return -1;
}

bool ReadConnectUrl(const u8* text, u32 length, u8* type, SUrlParts* parts) {
    if (!text) return false;
    // Trimming moves the local pointer and length, not the caller's, and the parts point into the
    // caller's buffer, which must outlive them.
    UText::Trim(&text, &length);
    const i32 scheme = ConnectUrlType(text, length);
    // The scheme is tested before the parse, so a URL of another kind, such as a web address, is
    // refused here and pastes as plain text. The type is written on success alone.
    if (scheme < 0 || !UNetAddress::ParseUrl(text, length, 0, parts)) return false;
    *type = u8(scheme);
    return true;
}

bool PasteConnectUrl(const SInputEvent* event, SView* type, SView* name, SView* address, SView* login,
                     SView* password) {
    // Tested before the clipboard is fetched, since this runs for each key down in the window.
    if (!event || !UKeyboard::IsKeyShortcut(event, 'v', kModHotKey)) return false;
    u32 length = 0;
    UMemory::Owned<u8> clip(UWindow::GetClipboardText(0, &length));
    if (!clip) return false;
    // The clipboard's copy of a password goes with the copy.
    UMemory::Guard wipe([&] { UMemory::Wipe(clip.get(), length); });
    u8 scheme = 0;
    SUrlParts parts;
    // Nothing in the window has been touched up to here, so a refused text leaves the fields as
    // they were.
    if (!ReadConnectUrl(clip.get(), length, &scheme, &parts)) return false;
    SelectType(type, scheme);
    // With the name empty, ConnectTo names the connection after its address, so a name typed
    // earlier does not stick to the pasted one.
    SetField(name, nullptr, 0);
    SetField(address, parts.host.text, parts.host.length);
    SetField(login, parts.user.text, parts.user.length);
    // The password as typing it would give it (Latin-1); a text no typing could give, as it is.
    u8 value[kPasswordMaxLength];
    // Declared after the clipboard's owner and its guard, so this copy is wiped first, then the
    // clipboard's text, and its memory is released last.
    UMemory::Guard wipeValue([&value] { UMemory::Wipe(value, sizeof value); });
    u32 n = 0;
    if (!UPasswordBox::ConvertPastedText(parts.password.text, parts.password.length, value, &n)) {
        // The unconverted password is cut to the buffer's size; a longer one loses its end.
        n = parts.password.length < kPasswordMaxLength ? parts.password.length : kPasswordMaxLength;
        if (n) std::memcpy(value, parts.password.text, n);
    }
    UPasswordBox::SetValue(UPasswordView::BoxOf(password), value, n);
    UView::InvalidateRect(password, &password->bounds);
    return true;
}

void ConnectFromWindow(SClientApp* app) {
    SConnectWindow* w = ConnectWindowOf(app);
    if (!w) return;
    // 1
    u32 addressLength = 0;
    const u8* address = FieldText(w->address, &addressLength);
    // The cut may fall a little short of 256 bytes, so as not to split a character. ConnectTo
    // trims the address and applies its own limit afterwards.
    if (addressLength > kAddressMax) addressLength = UText::CutToCharBoundary(address, kAddressMax);
    if (addressLength == 0) {
        USound::Beep();
        return;
    }
    // 2
    if (std::memchr(address, '@', addressLength)) {
        static const SPString kText = UString::Literal(
            "The address that you have entered appears to be an e-mail address.  E-mail addresses cannot be used "
            "here, you must use an IP address only.  For more information, see the documentation or FAQ on the "
            "website.");
        UMessageWindow::ShowMessage(1, 1, nullptr, &kText, 0);
        return;
    }
    // 3: the login in lower case.
    u32 loginLength = 0;
    const u8* typed = FieldText(w->login, &loginLength);
    u8 login[256];
    // An empty login skips the conversion and is passed on with length 0, so the unfilled buffer
    // is not read. A login over kLoginMax is not cut here: ConnectTo throws and the window stays
    // open for correction.
    loginLength = loginLength ? UText::ToLower(typed, loginLength, login, sizeof login) : 0;
    // 4
    SPassphraseKey key;
    UMemory::Guard wipe([&key] { UMemory::Wipe(&key, sizeof key); });
    KeyOf(w, &key);
    // 5, 6
    u32 nameLength = 0;
    const u8* name = FieldText(w->name, &nameLength);
    // A negative selection means that none is chosen and counts as Server.
    const i32 type = UMenu::GetSelection(MenuOf(w->type));
    // The name and address still point into the fields' own text, so the fields must not change
    // before this call. If it throws, the disposal below is skipped while the guard still wipes
    // the key.
    ConnectTo(app, name, nameLength, address, addressLength, u8(type < 0 ? ConnectType::Server : type), login,
              loginLength, reinterpret_cast<const u8*>(&key), w->addressBookId, w->addressBookFlags);
    // 7: the window goes only once the connection is made.
    DisposeConnectWindow(app, w);
}

void CloseConnectWindow(SClientApp* app) {
    if (SConnectWindow* w = ConnectWindowOf(app)) DisposeConnectWindow(app, w);
}

// The window comes without a record or texts: ConnectTo links it to its record and fills the name
// and address labels, and FreeConnection disposes it with the record.
SConnectingWindow* CreateConnectingWindow() {
    return reinterpret_cast<SConnectingWindow*>(UView::NewWindowFromResource(
        sizeof(SConnectingWindow), kConnectingLayout, kConnectingBindings,
        sizeof kConnectingBindings / sizeof kConnectingBindings[0], 0, nullptr));
}

void OpenUrl(void* context, const u8* text, u32 length) {
    auto* app = context ? static_cast<SClientApp*>(context) : &gClientApp;
    SUrlParts parts;
    if (!text || !UNetAddress::ParseUrl(text, length, 0, &parts)) return;
    SPassphraseKey key;
    UMemory::Guard wipe([&key] { UMemory::Wipe(&key, sizeof key); });
    UEncrypt::MakePassphraseKey(parts.password.text, parts.password.length, &key);
    // Looks for the word anywhere in the scheme, unlike ConnectUrlType, which wants one of the
    // five schemes at the start of the text.
    const auto has = [&](const char* word) {
        const u32 n = u32(std::strlen(word));
        return UText::Find(reinterpret_cast<const u8*>(word), n, parts.scheme.text, parts.scheme.length, true) != nullptr;
    };
    // Server stands when the scheme holds none of the words and the host has no port, because
    // Auto-Detect has no default port and ConnectTo would refuse it. So a "zqw:" URL with host
    // "example.org" connects as Server on port 10700, while "example.org:5000" goes as
    // Auto-Detect. A pasted "zqw:" URL selects Auto-Detect in both cases.
    u8 type = ConnectType::Server;
    if (has("tracker")) type = ConnectType::Tracker;
    else if (has("client") || has("dcc")) type = ConnectType::Client;
    else if (has("server")) type = ConnectType::Server;
    else if (parts.host.length && std::memchr(parts.host.text, ':', parts.host.length)) type = ConnectType::AutoDetect;
    ConnectTo(app, nullptr, 0, parts.host.text, parts.host.length, type, parts.user.text, parts.user.length,
              reinterpret_cast<const u8*>(&key), 0, 0);
}

// To be run before the first ConnectTo: the connection code skips a hook that is null, so a
// connection would start without its Connecting window and its errors would go unreported.
void InstallConnectionWindowHooks() {
    SConnectionWindowHooks& h = ConnectionWindowHooks();
    h.CreateConnectingWindow = &MakeConnectingWindow;
    h.UpdateActivityCounts = &UpdateActivityCounts;
    h.ShowMessage = &ShowMessageWindow;
    h.ReportLocalError = &ReportLocalError;
    h.ReportServerError = &ReportServerError;
}

void AddConnectWindowCommands() { AppTables::Add(kCommands); }
