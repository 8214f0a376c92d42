/*
 * Turns the application's remembered state into one binary image and back. Saving copies the open
 * windows' state into the application's fields, writes the blocks one after another, then fills in
 * the header with their offsets and lengths, scrambles the image and puts it in place of the old
 * file. Loading undoes the scramble, checks the header and gives the blocks to separate readers,
 * so damage in one does not stop the next. The fields inside a block carry no names, so a Write
 * function and its Read partner must go through the same fields in the same order and widths.
 */
#include "client/core/SettingsFile.h"

#include <cstring>

#include "client/core/AddressBook.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/MainWindow.h"
#include "client/core/RecordLists.h"
#include "client/core/SettingsConstants.h"
#include "client/core/StoredKeys.h"
#include "client/core/UserIcons.h"
#include "core/UError.h"
#include "core/UIdStore.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UWire.h"
#include "graphics/UFontDesc.h"
#include "platform/UFileSys.h"
#include "platform/UTimer.h"
#include "platform/UWindow.h"
#include "ui/appearance/UAppearance.h"
#include "ui/models/UColumnHeader.h"
#include "ui/palette/UWindowPalette.h"
#include "ui/view/UViewWindow.h"

namespace SC = SettingsConstants;

namespace {

constexpr u32 kTag = ModuleTag("STG");

constexpr u32 kMagic = FourCC("%ZQW");
constexpr u32 kKind = FourCC("STNG");
constexpr u16 kVersion = 2;
constexpr u32 kEntries = 12;
// Eight bytes an entry, so twelve entries fill bytes 16 to 111. The version bytes at 116 to 127
// then end the 128-byte header exactly; a thirteenth entry would run into them.
constexpr u32 kTable = 16;
constexpr u32 kVersionBytes = 116;

// The block table's entries and the version each is written with (and read only with).
enum : u32 { kFixed = 0, kIdentity = 1, kBook = 7, kAppearance = 8, kStatistics = 9, kReserved = 10, kFonts = 11 };
// Indexed by entry number. Entries 2 to 6 are never begun by BuildSettingsImage, so they are saved
// with offset, length and version 0. The address book is written as version 2, but
// ReadSettingsImage takes version 1 as well.
constexpr u8 kBlockVersions[kEntries] = {3, 1, 0, 0, 0, 0, 0, 2, 1, 1, 1, 1};

// The fixed part of the identity block, before the icon, name and description: 8 + 4 + 4 + 1 + 1 +
// 2 + 8 + 1 + 1 + 2 bytes. It changes with the fields WriteIdentity puts there.
constexpr u32 kIdentityHeader = 32;
constexpr u32 kStatisticsSize = 56;
constexpr u32 kFontRecordMax = 512;
constexpr u32 kEmptyFontMax = 16;
constexpr u32 kStretchLimit = 31536001;   // seconds: a longer stretch is a clock fault, not online time

// Option bits the option word keeps; the others live as bytes (bits 0, 1, 2, 3, 5, 6, 8) and in the
// connection monitor's details flag (bit 9).
constexpr u32 kOptionMask = 0x003FFC90;
// Indexed like optionBytes. Together with the mask's bits 4, 7 and 10 to 21 and the monitor's bit
// 9, these cover bits 0 to 21 with no overlap; a new option must not reuse one of them. Bits 22 to
// 31 are dropped both on saving and on loading.
constexpr u8 kOptionByteBits[7] = {0, 1, 2, 3, 5, 6, 8};
constexpr u32 kMonitorDetailsBit = 9;

constexpr char kFileName[] = "ZQW.stg";
constexpr char kFileType[] = "data";

// --- Rectangles and texts --------------------------------------------------------------------------

i16 Clamp16(i32 v) { return i16(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// Four signed 16-bit values, 8 bytes in all. Clamping keeps an extreme coordinate on its own side:
// 40000 is stored as 32767, where a plain cast would come back as -25536.
void PutRect(UWire::Writer& w, const SRect& r) {
    w.U16(u16(Clamp16(r.left)));
    w.U16(u16(Clamp16(r.top)));
    w.U16(u16(Clamp16(r.right)));
    w.U16(u16(Clamp16(r.bottom)));
}

SRect GetRect(UWire::Reader& in) {
    SRect r;
    r.left = in.I16();
    r.top = in.I16();
    r.right = in.I16();
    r.bottom = in.I16();
    return r;
}

// An SPString field of `field` bytes: the length byte and at most field - 1 bytes of text.
void PutStringField(UWire::Writer& w, const SPString& s, u32 field) {
    // The text must leave room for the length byte, or the zero count below would wrap around. Ten
    // bytes of text in a 64-byte field give 1 + 10 + 53, so the fields after it keep their offsets
    // whatever the text.
    const u32 n = CutTextLength(s.text, s.len, field - 1);
    w.U8(u8(n));
    w.Bytes(s.text, n);
    w.Zeros(field - 1 - n);
}

void GetStringField(UWire::Reader& in, SPString* s, u32 field) {
    const u8* f = in.Bytes(field);
    // The length byte comes from the file and may claim more than the field holds: 200 in a
    // 64-byte field is taken as 63.
    const u32 n = f[0] < field - 1 ? f[0] : field - 1;
    SetCutText(s, f + 1, n, field - 1);
}

// --- Windows -----------------------------------------------------------------------------------------

// A window's content rectangle into kept, when the window is there.
void TakePlace(SWindow* window, SRect* kept) {
    // Without a window, kept stays as it was, so a place read from the file survives a run in
    // which that window was never made.
    if (window && window->platformWindow) UWindow::GetContentRect(window->platformWindow, kept, nullptr, nullptr);
}

// A saved place applies when its top is not 0 (a window never placed saves zeros).
void ApplyPlace(SWindow* window, const SRect& place, SRect* kept) {
    *kept = place;
    // The place is stored in kept before this test, so it is remembered even when there is no
    // window to move yet. Empty and inverted rectangles are never applied.
    if (!window || place.top == 0 || place.right <= place.left || place.bottom <= place.top) return;
    UView::SetWindowBounds(window, &place, 0, nullptr);
}

// Pairs a window's field with the field that keeps its place, as member pointers, so that saving
// and loading can loop over the same list.
struct SCorePlace {
    SWindow* SClientApp::*window;
    SRect SClientApp::*kept;
};

// The windows client/core holds places of; the fixed block keeps them at F + 8, 16, 24, 48 and 56.
constexpr SCorePlace kAddressBookPlace = {&SClientApp::addressBookWindow, &SClientApp::addressBookPlace};
constexpr SCorePlace kTransfersPlace = {&SClientApp::transfersWindow, &SClientApp::transfersPlace};
constexpr SCorePlace kMessagesPlace = {&SClientApp::messagesWindow, &SClientApp::messagesPlace};
constexpr SCorePlace kNewsPlace = {&SClientApp::newsWindow, &SClientApp::newsPlace};
constexpr SCorePlace kUsersPlace = {&SClientApp::usersWindow, &SClientApp::usersPlace};
// ReadFixed pairs its places array with this one by index, so both must list the windows in the
// same order.
constexpr SCorePlace kCorePlaces[] = {kAddressBookPlace, kTransfersPlace, kMessagesPlace, kNewsPlace, kUsersPlace};

// What the open windows show, into the fields the file keeps.
void TakeWindowState(SClientApp* app) {
    // Runs before the image is built because the Write functions take these values from the
    // application's fields, not from the windows.
    AppTables::RunStartupSteps(app, kSettingsSaveStep);
    if (app->mainWindow && app->mainWindow->window.platformWindow) {
        SRect r;
        UWindow::GetContentRect(app->mainWindow->window.platformWindow, &r, nullptr, nullptr);
        app->mainWindowLeft = r.left;
        app->mainWindowTop = r.top;
    }
    for (const SCorePlace& p : kCorePlaces) TakePlace(app->*p.window, &(app->*p.kept));
    SColumnHeader* header = nullptr;
    GetAddressBookStore(app, &header);
    // A layout larger than the field is not saved, and the columns kept before stay. Clearing
    // first means a shorter layout leaves no bytes of the old one behind it.
    if (header && UColumnHeader::GetLayoutSize(header) <= sizeof app->addressBookColumns) {
        std::memset(app->addressBookColumns, 0, sizeof app->addressBookColumns);
        UColumnHeader::SaveLayout(header, app->addressBookColumns, sizeof app->addressBookColumns);
    }
}

// --- Blocks ------------------------------------------------------------------------------------------

u32 OptionBitsOf(const SClientApp* app) {
    // For example, options 0x90 with optionBytes[4] set (bit 5, 0x20) and the monitor details
    // shown (bit 9, 0x200) gives 0x2B0. SetOptionBits takes the same word apart again.
    u32 bits = app->options & kOptionMask;
    for (u32 i = 0; i < 7; ++i)
        if (app->optionBytes[i]) bits |= 1u << kOptionByteBits[i];
    if (app->monitorDetailsShown) bits |= 1u << kMonitorDetailsBit;
    return bits;
}

void SetOptionBits(SClientApp* app, u32 bits) {
    app->options = bits & kOptionMask;
    for (u32 i = 0; i < 7; ++i) app->optionBytes[i] = u8((bits >> kOptionByteBits[i]) & 1);
    app->monitorDetailsShown = u8((bits >> kMonitorDetailsBit) & 1);
}

// Must write exactly kSettingsFixedSize bytes, since ReadSettingsImage refuses a shorter block and
// ReadFixed goes by position. The two window coordinates and four zeros take bytes 0 to 7, and
// thirteen rectangles take 8 to 111. When a field is added, take its bytes from a run of zeros so
// that the later ones do not move.
void WriteFixed(UWire::Writer& w, SClientApp* app, const u8* secretMark) {
    w.U16(u16(Clamp16(app->mainWindowLeft)));
    w.U16(u16(Clamp16(app->mainWindowTop)));
    w.Zeros(4);
    PutRect(w, app->addressBookPlace);
    PutRect(w, app->transfersPlace);
    PutRect(w, app->messagesPlace);
    PutRect(w, app->windowPlaces[0]);   // file browser
    PutRect(w, app->windowPlaces[1]);   // chat
    PutRect(w, app->newsPlace);
    PutRect(w, app->usersPlace);
    PutRect(w, app->windowPlaces[2]);   // tracker
    SRect palette;
    // Asked of the palette itself at each save: unlike the other rectangles here, this one has no
    // field in the application.
    UWindowPalette::GetBounds(&palette, nullptr);
    PutRect(w, palette);
    PutRect(w, app->historyWindowPlace);
    PutRect(w, app->monitorWindowPlace);
    PutRect(w, app->voiceWindowPlace);
    PutRect(w, app->windowPlaces[3]);   // mini-monitor
    // Byte 112 of the block, where ReadSettingsImage looks for the mark before any other field is
    // read. The mark and the zeros after it always take 28 bytes together.
    if (secretMark) w.Bytes(secretMark, kKeySecretMarkSize);
    else w.Zeros(kKeySecretMarkSize);
    w.Zeros(28 - kKeySecretMarkSize);
    w.U16(app->launcherKey);
    w.U16(app->launcherModifiers);
    w.U32(app->dccPort);
    w.U32(app->windowsAtStart);
    w.U16(app->newsPaneSize);
    w.U16(app->monitorRefreshPeriod);
    w.U32(OptionBitsOf(app));
    w.U16(app->soundVolume);
    w.U16(0);
    w.U16(app->filesPaneSize);
    w.U16(app->trackerPaneSize);
    w.U16(app->chatPaneSizes[0]);
    w.U16(app->chatPaneSizes[1]);
    w.U16(app->messagesPaneSizes[0]);
    w.U16(app->messagesPaneSizes[1]);
    // Brings identityFlags to byte 183, so the sound list name starts at 184.
    w.Zeros(7);
    w.U8(app->identityFlags);
    PutStringField(w, app->soundListName, 64);
    w.Bytes(app->filesColumns, 32);
    w.Bytes(app->historyColumns, 32);
    w.Bytes(app->addressBookColumns, 32);
    w.Bytes(app->trackerColumns[0], 32);
    w.Bytes(app->trackerColumns[1], 32);
    w.Bytes(app->monitorColumns, 64);
    w.Bytes(app->newsColumns, 32);
    w.U32(app->voiceInputDevice);
    w.U32(app->voiceOutputDevice);
    w.U16(app->voiceRate);
    w.U16(app->voiceLatency);
    w.U16(app->voiceSensitivity);
    w.U16(app->pushToTalkKey);
    w.U16(app->pushToTalkModifiers);
    // Fills the block from byte 522 to its full 532.
    w.Zeros(10);
}

void ReadFixed(SClientApp* app, const u8* block) {
    UWire::Reader in(block, kSettingsFixedSize, kTag);
    app->mainWindowLeft = in.I16();
    app->mainWindowTop = in.I16();
    in.Skip(4);
    // Declarators in one declaration are initialised from left to right, so the rectangles are
    // read in file order. As arguments of one call they could be read in any order. They wait in
    // locals until the whole block is read, and only then are windows moved.
    const SRect addressBook = GetRect(in), transfers = GetRect(in), messages = GetRect(in);
    app->windowPlaces[0] = GetRect(in);
    app->windowPlaces[1] = GetRect(in);
    const SRect news = GetRect(in), users = GetRect(in);
    app->windowPlaces[2] = GetRect(in);
    const SRect palette = GetRect(in);
    app->historyWindowPlace = GetRect(in);
    app->monitorWindowPlace = GetRect(in);
    app->voiceWindowPlace = GetRect(in);
    app->windowPlaces[3] = GetRect(in);
    // The secret's mark and the zeros after it; ReadSettingsImage has already copied the mark.
    in.Skip(28);
    app->launcherKey = in.U16();
    app->launcherModifiers = in.U16();
    const u32 port = in.U32();
    // Port 0, 65535 and anything larger give way to the default; 65534 is the highest port taken
    // from the file.
    app->dccPort = port >= 1 && port <= 65534 ? port : kDefaultDccPort;
    app->windowsAtStart = in.U32();
    app->newsPaneSize = in.U16();
    app->monitorRefreshPeriod = in.U16();
    SetOptionBits(app, in.U32());
    app->soundVolume = in.U16();
    in.Skip(2);
    app->filesPaneSize = in.U16();
    app->trackerPaneSize = in.U16();
    app->chatPaneSizes[0] = in.U16();
    app->chatPaneSizes[1] = in.U16();
    app->messagesPaneSizes[0] = in.U16();
    app->messagesPaneSizes[1] = in.U16();
    in.Skip(7);
    app->identityFlags = in.U8();
    GetStringField(in, &app->soundListName, 64);
    in.Copy(app->filesColumns, 32);
    in.Copy(app->historyColumns, 32);
    in.Copy(app->addressBookColumns, 32);
    in.Copy(app->trackerColumns[0], 32);
    in.Copy(app->trackerColumns[1], 32);
    in.Copy(app->monitorColumns, 64);
    in.Copy(app->newsColumns, 32);
    app->voiceInputDevice = in.U32();
    app->voiceOutputDevice = in.U32();
    app->voiceRate = in.U16();
    app->voiceLatency = in.U16();
    app->voiceSensitivity = in.U16();
    app->pushToTalkKey = in.U16();
    app->pushToTalkModifiers = in.U16();

    // The windows made before the file was read take their places now; the others, later.
    const SRect places[] = {addressBook, transfers, messages, news, users};
    for (u32 i = 0; i < 5; ++i) ApplyPlace(app->*kCorePlaces[i].window, places[i], &(app->*kCorePlaces[i].kept));
    SColumnHeader* header = nullptr;
    GetAddressBookStore(app, &header);
    // The columns are in the application's field by now, so without a header the saved layout is
    // still kept for the next save.
    if (header) UColumnHeader::RestoreLayout(header, app->addressBookColumns, sizeof app->addressBookColumns);
    UWindowPalette::SetSavedPosition(&palette);
}

// Gives the cut lengths along with the block's size rounded up to a multiple of 4.
// BuildSettingsImage sizes the buffer with it and WriteIdentity fills the block by it, so both
// must use this one computation. A 5-byte name with no icon or description gives 32 + 5 = 37,
// rounded to 40.
u32 IdentitySize(const SClientApp* app, u32* icon, u32* name, u32* description) {
    *icon = app->iconLength <= kUserIconCapacity ? app->iconLength : kUserIconCapacity;
    *name = CutTextLength(app->userName.text, app->userName.len, kUserNameMax);
    *description = CutTextLength(app->description.text, app->description.len, kDescriptionMax);
    return (kIdentityHeader + *icon + *name + *description + 3) & ~3u;
}

void WriteIdentity(UWire::Writer& w, const SClientApp* app) {
    u32 icon, name, description;
    const u32 size = IdentitySize(app, &icon, &name, &description);
    w.Zeros(8);
    w.Bytes(&app->nameForeground, 4);   // bytes A, R, G, B as the colour keeps them
    w.Bytes(&app->nameBackground, 4);
    w.U8(0);
    w.U8(app->miniIcon);
    w.U16(u16(icon));
    w.Zeros(8);
    // Both lengths are stored as one byte, so kUserNameMax and kDescriptionMax must not go above
    // 255.
    w.U8(u8(name));
    w.U8(u8(description));
    w.U16(0);
    w.Bytes(app->userIcon, icon);
    w.Bytes(app->userName.text, name);
    w.Bytes(app->description.text, description);
    // Zero to three bytes, up to the size IdentitySize gave.
    w.Zeros(size - kIdentityHeader - icon - name - description);
}

// An icon the users' lists could not draw keeps the built-in one.
bool IsUserIcon(const u8* icon, u32 length) {
    // Decoding is the test: only the verdict is used. The colour table is lent to the decoder and
    // ends with this call.
    SColor colors[256];
    SPixmap pixmap = {};
    pixmap.colors = colors;
    return DecodeUserIcon(&pixmap, icon, length);
}

void ReadIdentity(SClientApp* app, const u8* block, u32 length) {
    UWire::Reader in(block, length, kTag);
    in.Skip(8);
    SColor foreground, background;
    in.Copy(&foreground, 4);
    in.Copy(&background, 4);
    in.Skip(1);
    const u8 miniIcon = in.U8();
    const u32 icon = in.U16();
    in.Skip(8);
    const u32 name = in.U8();
    const u32 description = in.U8();
    in.Skip(2);
    // Every text lies in the block (the table said so) before anything changes.
    const u8* iconBytes = in.Bytes(icon);
    const u8* nameBytes = in.Bytes(name);
    const u8* descriptionBytes = in.Bytes(description);
    app->nameForeground = foreground;
    app->nameBackground = background;
    app->miniIcon = app->savedMiniIcon = miniIcon;
    // An icon that is too long is cut to the capacity and then judged in its cut form, as that is
    // what would be kept. If it fails, the old icon and its length stay, while the colours and
    // texts are still taken.
    const u32 kept = icon <= kUserIconCapacity ? icon : kUserIconCapacity;
    if (IsUserIcon(iconBytes, kept)) {
        std::memcpy(app->userIcon, iconBytes, kept);
        app->iconLength = kept;
    }
    SetCutText(&app->userName, nameBytes, name, kUserNameMax);
    SetCutText(&app->description, descriptionBytes, description, kDescriptionMax);
}

void WriteStatistics(UWire::Writer& w, SClientApp* app) {
    SAppStatistics& s = app->statistics;
    // A running online stretch is counted up to now and starts again.
    if (s.stretchStart) {
        // A start of 0 means no stretch is running. With a start of 1000 and a time of 1600, 600
        // seconds are added and the start moves to 1600, so the next save does not count them
        // again.
        const u64 now = UTimer::GetSeconds();
        // A clock set back gives 0 instead of a huge unsigned difference.
        const u64 elapsed = now > s.stretchStart ? now - s.stretchStart : 0;
        // The limit is one second above 365 days, so a stretch of exactly 365 days still counts; a
        // longer one is dropped whole, not cut.
        if (elapsed < kStretchLimit) s.secondsOnline += u32(elapsed);
        // A time of 0 is kept as 1, since 0 would end the running stretch.
        s.stretchStart = now ? u32(now) : 1;
    }
    w.U32(s.messagesSent);
    w.U32(s.filesDownloaded);
    w.U32(s.filesUploaded);
    w.U32(0);
    w.U64(s.bytesSent);
    w.U64(s.bytesDownloaded);
    w.U64(s.bytesUploaded);
    w.U64(0);
    w.U32(s.secondsOnline);
    w.U32(s.extrasFound);
}

void ReadStatistics(SClientApp* app, const u8* block) {
    UWire::Reader in(block, kStatisticsSize, kTag);
    SAppStatistics& s = app->statistics;
    s.messagesSent = in.U32();
    s.filesDownloaded = in.U32();
    s.filesUploaded = in.U32();
    in.Skip(4);
    s.bytesSent = in.U64();
    s.bytesDownloaded = in.U64();
    s.bytesUploaded = in.U64();
    in.Skip(8);
    s.secondsOnline = in.U32();
    s.extrasFound = in.U32();
}

// Records are packed with no length in front: the reader learns each size from Unflatten. max must
// not exceed kFontRecordMax, the size of the local buffer.
void WriteFont(UWire::Writer& w, SFontDesc font, u32 max) {
    u8 record[kFontRecordMax];
    const u32 n = UFontDesc::Flatten(font, record, max);
    w.Bytes(record, n);
}

// The four fonts are taken together or not at all: a bad record leaves every one as it was.
void ReadFonts(SClientApp* app, const u8* block, u32 length) {
    SFontDesc fonts[4] = {};
    // Releases the fonts made so far when a later record raises. Those not reached are still 0.
    UMemory::Guard release([&fonts] {
        for (SFontDesc& f : fonts) UFontDesc::Release(&f);
    });
    u32 at = 0;
    for (SFontDesc& f : fonts) {
        u32 size = 0;
        f = UFontDesc::Unflatten(block + at, length - at, &size);
        // Stepping by a size of 0 would read the same record again, and one larger than the bytes
        // left would carry the next read past the block.
        if (size == 0 || size > length - at) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
        at += size;
    }
    SFontDesc* targets[4] = {&app->titleFont, &app->chatFont, &app->fileListFont, &app->userListFont};
    for (u32 i = 0; i < 4; ++i) {
        // The application gives up its old font and takes over the new one. Clearing the local
        // entry leaves one owner, so no font is released twice.
        UFontDesc::Release(targets[i]);
        *targets[i] = fonts[i];
        fonts[i] = 0;
    }
    release.Dismiss();
}

// A view into the image that owns nothing; it holds only as long as the image does.
struct SBlock {
    const u8* bytes;
    u32 length;
};

// The blocks the table gives that lie wholly in the image with the version expected of them.
bool FindBlock(const u8* image, u32 size, u32 entry, SBlock* out) {
    const u8* e = image + kTable + 8 * entry;
    const u64 offset = UWire::GetU32(e);
    const u64 length = UWire::GetU32(e + 4);
    // Added in 64 bits so that the sum cannot wrap: offset 16 with length 0xFFFFFFF8 would come to
    // 8 in 32 bits and pass. A length of 0 does pass, which is why callers test the length they
    // need.
    if (offset > size || offset + length > size) return false;
    out->bytes = image + offset;
    out->length = u32(length);
    return true;
}

bool FindBlock(const u8* image, u32 size, u32 entry, u8 version, SBlock* out) {
    return image[kVersionBytes + entry] == version && FindBlock(image, size, entry, out);
}

// Each block is read by itself: one that raises leaves its own fields and nothing else.
template <class Body>
void ReadBlock(Body body) {
    UError::RunCaught(body, UError::kSwallowErrors);
}

}  // namespace

void MarkSettingsChanged(SClientApp* app) { app->settingsChanged = 1; }

void ScrambleSettings(u8* image, u32 size) {
    u32 x = SC::kScrambleSeed;
    // Written as a subtraction because at never passes size, while at + 4 could wrap. With 10
    // bytes, the groups at 0 and 4 are changed and bytes 8 and 9 stay.
    for (u32 at = 0; size - at >= 4; at += 4) {
        x = x * SC::kScrambleMultiplier + SC::kScrambleIncrement;
        UWire::PutU32(image + at, UWire::GetU32(image + at) ^ x);
    }
}

u8* BuildSettingsImage(SClientApp* app, u32* sizeOut) {
    // Comes before anything is measured or written, so that the image shows the windows as they
    // are now.
    TakeWindowState(app);
    SIdStore* store = GetAddressBookStore(app, nullptr);
    u32 icon, name, description;
    const u32 identity = IdentitySize(app, &icon, &name, &description);
    const u32 book = UIdStore::GetFlatSize(store);
    u32 appearanceSize = 0;
    UMemory::Owned<u8> appearance(app->appearance ? UAppearance::Save(app->appearance, &appearanceSize) : nullptr);
    if (!appearance) appearanceSize = 0;
    // An upper bound, as each font record counts at its largest; the real length is taken from the
    // writer at the end. The sum is 64-bit so that big parts cannot wrap it below the limit.
    const u64 capacity = u64(kSettingsHeaderSize) + kSettingsFixedSize + identity + book + appearanceSize +
                         kStatisticsSize + 4 * kFontRecordMax + 2 * kEmptyFontMax;
    if (capacity > kSettingsFileLimit) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);

    // The secret the stored keys are sealed with; without one they are saved as not known.
    u8 secret[kKeySecretSize];
    // Set up before the secret is made, so the local copy is wiped on every way out, including an
    // error raised further down.
    UMemory::Guard wipe([&secret] { UMemory::Wipe(secret, sizeof secret); });
    const bool sealed = MakeKeySecret(secret);
    u8 mark[kKeySecretMarkSize];
    // Without a secret the mark stays unset, so it may be used only where sealed is true;
    // WriteFixed then gets null and writes zeros.
    if (sealed) GetKeySecretMark(secret, mark);

    UMemory::Owned<u8> image = UMemory::AllocClearOwned<u8>(u32(capacity));
    UWire::Writer w(image.get(), u32(capacity), kTag);
    u32 offsets[kEntries] = {}, lengths[kEntries] = {};
    // Blocks are located by the writer's position, so each begin needs its end before the next
    // block starts.
    auto begin = [&](u32 entry) { offsets[entry] = u32(w.Length()); };
    auto end = [&](u32 entry) { lengths[entry] = u32(w.Length()) - offsets[entry]; };

    // Holds the header's place. It is filled in last, because offsets and lengths are known only
    // once the blocks are written.
    w.Zeros(kSettingsHeaderSize);
    begin(kFixed);
    WriteFixed(w, app, sealed ? mark : nullptr);
    end(kFixed);
    begin(kIdentity);
    WriteIdentity(w, app);
    end(kIdentity);
    begin(kBook);
    // The store is flattened straight into the image and its keys are sealed there, before the
    // image is handed to the caller.
    u8* flat = w.Reserve(book);
    UIdStore::Flatten(store, flat, book);
    SealFlatStoreKeys(flat, book, sealed ? secret : nullptr);
    end(kBook);
    begin(kAppearance);
    if (appearanceSize) w.Bytes(appearance.get(), appearanceSize);
    end(kAppearance);
    // Begun and ended at once: a valid offset with length 0. It stands before the statistics
    // although its number is higher; readers go by the table, so the order in the file is free.
    begin(kReserved);
    end(kReserved);
    begin(kStatistics);
    WriteStatistics(w, app);
    end(kStatistics);
    begin(kFonts);
    // The order must match the targets in ReadFonts, since nothing in the block says which font is
    // which. ReadFonts stops after these four and does not look at the two empty records that
    // follow.
    for (SFontDesc f : {app->titleFont, app->chatFont, app->fileListFont, app->userListFont})
        WriteFont(w, f, kFontRecordMax);
    WriteFont(w, 0, kEmptyFontMax);
    WriteFont(w, 0, kEmptyFontMax);
    end(kFonts);

    u8* h = image.get();
    UWire::PutU32(h, kMagic);
    UWire::PutU32(h + 4, kKind);
    UWire::PutU16(h + 8, kVersion);
    for (u32 i = 0; i < kEntries; ++i) {
        UWire::PutU32(h + kTable + 8 * i, offsets[i]);
        UWire::PutU32(h + kTable + 8 * i + 4, lengths[i]);
        h[kVersionBytes + i] = kBlockVersions[i];
    }
    *sizeOut = u32(w.Length());
    return image.release();
}

void ReadSettingsImage(SClientApp* app, const u8* image, u32 size) {
    if (size < kSettingsHeaderSize) return;
    if (UWire::GetU32(image) != kMagic || UWire::GetU32(image + 4) != kKind || UWire::GetU16(image + 8) != kVersion)
        return;
    SBlock b;
    // The secret's mark stands in the fixed block whatever its version: it says how the keys are kept.
    u8 mark[kKeySecretMarkSize];
    const bool marked = FindBlock(image, size, kFixed, &b) && b.length >= 120;
    if (marked) std::memcpy(mark, b.bytes + 112, kKeySecretMarkSize);
    else std::memset(mark, 0xFF, kKeySecretMarkSize);   // no fixed block: no key can be trusted

    // A longer block is accepted and only its first 532 bytes are read.
    if (FindBlock(image, size, kFixed, kBlockVersions[kFixed], &b) && b.length >= kSettingsFixedSize)
        ReadBlock([&] { ReadFixed(app, b.bytes); });
    if (FindBlock(image, size, kIdentity, kBlockVersions[kIdentity], &b) && b.length >= kIdentityHeader)
        ReadBlock([&] { ReadIdentity(app, b.bytes, b.length); });
    // The address book comes in either stored form, named by its version byte.
    const u8 bookVersion = image[kVersionBytes + kBook];
    if ((bookVersion == 1 || bookVersion == 2) && FindBlock(image, size, kBook, &b))
        ReadBlock([&] {
            // The book must be loaded first, as the keys are opened inside the loaded store. If
            // loading raises, the key step is skipped with it.
            LoadAddressBook(app, b.bytes, b.length, bookVersion);
            u8 secret[kKeySecretSize];
            UMemory::Guard wipe([&secret] { UMemory::Wipe(secret, sizeof secret); });
            const bool found = ReadKeySecret(secret);
            OpenStoreKeys(app->addressBook, mark, found ? secret : nullptr);
        });
    // The length is tested because a client without an appearance saves this block empty.
    if (app->appearance && FindBlock(image, size, kAppearance, kBlockVersions[kAppearance], &b) && b.length)
        ReadBlock([&] { UAppearance::Restore(app->appearance, b.bytes, b.length); });
    if (FindBlock(image, size, kStatistics, kBlockVersions[kStatistics], &b) && b.length >= kStatisticsSize)
        ReadBlock([&] { ReadStatistics(app, b.bytes); });
    if (FindBlock(image, size, kFonts, kBlockVersions[kFonts], &b) && b.length)
        ReadBlock([&] { ReadFonts(app, b.bytes, b.length); });
}

void LoadSettings(SClientApp* app) {
    app->settingsChanged = 0;
    UError::RunCaught(
        [&] {
            const SPString name = UString::Literal(kFileName);
            SFileRef* ref = UFileSys::OpenFile(ProgramFolder(), nullptr, 0, &name, kOpenRead | kOpenMissingGivesNull);
            if (!ref) return;
            UMemory::Guard close([&ref] { UFileSys::DisposeRef(&ref); });
            // Asks for one byte more than the limit, so a file that is too large shows itself by a
            // size of 33554433 instead of passing as a file cut at 33554432.
            u32 size = kSettingsFileLimit + 1;
            UMemory::Owned<u8> image(UFileSys::ReadAt(ref, 0, &size, 0));
            if (!image || size > kSettingsFileLimit || size < kSettingsHeaderSize) return;
            ScrambleSettings(image.get(), size);
            ReadSettingsImage(app, image.get(), size);
        },
        UError::kSwallowErrors);
}

void SaveSettings(SClientApp* app) {
    if (!app->settingsChanged) return;
    // Opened as it is (never emptied first) and replaced whole: a crash or a failed write leaves
    // the old file, and a folder we may not write refuses the save before a secret is made.
    const SPString name = UString::Literal(kFileName);
    // Errors from here on are not caught, unlike in LoadSettings: the caller must be ready for
    // them.
    SFileRef* ref = UFileSys::CreateFile(ProgramFolder(), nullptr, 0, &name, kCreateOpenExisting | kOpenRead | kOpenWrite,
                                         kFileType);
    UMemory::Guard close([&ref] { UFileSys::DisposeRef(&ref); });
    u32 size = 0;
    void* image = BuildSettingsImage(app, &size);
    UMemory::Owned<u8> owned(static_cast<u8*>(image));
    ScrambleSettings(owned.get(), size);
    // Ownership goes to ReplaceContentsAndFree, so the guard must let go first or the image would
    // be freed twice.
    image = owned.release();
    UFileSys::ReplaceContentsAndFree(ref, &image, size, 0);
    // Reached only when nothing raised, so a failed save leaves the flag set and the next call
    // tries again.
    app->settingsChanged = 0;
}
