/*
 * Loads, applies and records the look the interface draws with. A block of appearance data, from a
 * scheme or a file, passes through Adopt, which installs it in UInterface before the manager takes
 * ownership; the built-in look has no block. FillMenu and SelectFromMenu depend on the same menu
 * layout, where an item's index and value decide its source. Save and Restore carry only the
 * scheme id and the name, so the data itself is rebuilt or read again. The message procedure and
 * the download address are shared by all managers.
 */
#include "ui/appearance/UAppearance.h"

#include <cstring>

#include "core/UError.h"
#include "core/UFileType.h"
#include "core/UMemory.h"
#include "core/UResource.h"
#include "core/UString.h"
#include "core/UWire.h"
#include "graphics/appearance/UInterface.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UFileSys.h"
#include "platform/UProcess.h"
#include "platform/net/USocket.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/menus/UMenu.h"

namespace {

constexpr u32 kTag = ModuleTag("APS");
constexpr u32 kSchemeType = FourCC("SCHM");
constexpr u8 kPrefsMagic[4] = {0xB7, 0x1A, 0x00, 0x02};

// The order is fixed by the scheme ids: entry id - 1 names scheme id, which is also its menu index
// and its resource id. "Oxygen" is entry 7, so id 8.
const char* const kSchemeNames[kSchemeCount] = {
    "Alternate Romp",          "Amber CRT",          "Blue Jeans",       "Blue Tram Café",
    "Bubblegum Crisis",        "Chocolate Raspberry", "Mach Lavender",   "Oxygen",
    "Sunset Chiaroscuro",      "Techno Electric",    "The Dream Scheme (Blue)", "The Dream Scheme (Green)",
    "The Dream Scheme (Purple)", "Tropical Water",   "Turquoise Hilites",
};
const char kBuiltinName[] = "Vudo Virezudidov";

void ShowDefault(u32 beep, u32 icon, const SPString* title, const SPString* message) {
    UMessageWindow::ShowMessage(beep, icon, title, message, 0);
}
// Both the restore error and the wrong-system notice go through this pointer, which is never null
// because SetMessageProc puts the default back.
UAppearance::MessageProc gShow = &ShowDefault;
SPString gDownload = {};

SAppearanceManager* Check(SAppearanceManager* m) {
    if (!m || m->magic != kAppearanceManagerMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return m;
}

// Cuts the text at 95 bytes, the most that the saved record has room for.
void SetName(SAppearanceManager* m, const u8* text, u32 length) {
    if (length > kAppearanceMaxName) length = kAppearanceMaxName;
    m->name.len = u8(length);
    std::memcpy(m->name.text, text, length);
}

// A name that stays inside "Appearances": not empty, no "/", not "." or "..".
bool IsPlainName(const u8* text, u32 length) {
    // The upper limit also lets callers store the length in one byte.
    if (length == 0 || length > kAppearanceMaxName) return false;
    if (std::memchr(text, '/', length)) return false;
    if ((length == 1 && text[0] == '.') || (length == 2 && text[0] == '.' && text[1] == '.')) return false;
    return true;
}

// The whole file, at most 32 MiB: a larger one is refused before anything is read.
UMemory::Owned<u8> ReadWhole(SFileRef* folder, const SPString* name, u32* sizeOut) {
    SFileRef* ref = UFileSys::OpenFile(folder, nullptr, 0, name, 0);
    // The guard closes the file on each way out, including the throws below.
    UMemory::Guard close([&ref] { UFileSys::DisposeRef(&ref); });
    const u64 size = UFileSys::GetSize(ref, 0);
    // The test is made on the 64-bit size, before it is narrowed to u32, so a huge file cannot
    // wrap round to a small length.
    if (size > kAppearanceMaxFileSize) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
    if (size == 0) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    UMemory::Owned<u8> data = UMemory::AllocOwned(u32(size));
    // A short read, as when the file shrinks after its size was taken, is reported as corrupt
    // instead of passing on a partly filled buffer.
    if (UFileSys::ReadAtInto(ref, 0, data.get(), u32(size), 0) != u32(size))
        UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    *sizeOut = u32(size);
    return data;
}

UMemory::Owned<u8> ReadAppearanceFile(const u8* text, u32 length, u32* sizeOut) {
    // A name of 96 bytes or more gives OutOfRange; an empty one, "." or ".." or one with a slash
    // gives InvalidName. The check comes before the folder is opened.
    if (!IsPlainName(text, length)) UError::ThrowAt(length > kAppearanceMaxName ? ErrCode::OutOfRange : ErrCode::InvalidName, kTag, __LINE__);
    SPString folderName = UString::Literal("Appearances");
    SFileRef* folder = UFileSys::OpenFolder(ProgramFolder(), nullptr, 0, &folderName, 0);
    UMemory::Guard close([&folder] { UFileSys::DisposeRef(&folder); });
    SPString name = {};
    name.len = u8(length);
    std::memcpy(name.text, text, length);
    return ReadWhole(folder, &name, sizeOut);
}

// Installs the data and makes it the current data; the old data is freed only afterwards.
void Adopt(SAppearanceManager* m, UMemory::Owned<u8> data, u32 size) {
    // If this throws, the local owner frees the new block and the manager still holds its old one.
    // Once it returns, drawing no longer depends on the old block.
    UInterface::SetAppearanceData(data.get(), size);
    u8* old = m->data;
    m->data = data.release();
    m->size = size;
    UMemory::Free(&old);
}

void InstallBuiltin(SAppearanceManager* m) {
    // The interface must let go of the block before it is freed on the next line.
    UInterface::SetAppearanceData(nullptr, 0);
    UMemory::Free(&m->data);
    m->size = 0;
}

void InstallScheme(SAppearanceManager* m, u32 id) {
    u32 size = 0;
    UMemory::Owned<u8> data(UAppearance::MakeBuiltinData(id, &size, nullptr));
    Adopt(m, std::move(data), size);
}

// The item of the look in force: by name, or item 0 for the built-in look.
void SelectCurrent(SAppearanceManager* m, SMenu* popup) {
    if (m->name.len == 0) {
        UMenu::SetSelection(popup, 0);
        return;
    }
    const u32 count = UMenu::GetItemCount(popup);
    for (u32 i = 0; i < count; ++i) {
        u8 text[256];
        const u32 length = UMenu::GetItemText(popup, i, text, sizeof text);
        if (m->name.len && length == m->name.len && std::memcmp(text, m->name.text, length) == 0 &&
            !UMenu::IsSeparator(popup, i)) {
            UMenu::SetSelection(popup, i);
            return;
        }
    }
    // No item carries the name, for instance because the file has left the folder, so no index is
    // given.
    UMenu::SetSelection(popup, u32(-1));
}

void ShowRestoreError(const SError& e) {
    static const char kLead[] = "An error occurred while loading the Appearance file:\n\n";
    u8 text[512];
    // The lead is 54 bytes without its terminator, so up to 201 bytes of the error text fit in the
    // 255 that an SPString can hold; the rest is cut off.
    const u32 lead = u32(sizeof kLead - 1);
    std::memcpy(text, kLead, lead);
    const u32 n = UError::FormatMessage(&e, 0, text + lead, u32(sizeof text) - lead);
    SPString message = {};
    message.len = u8(std::min<u32>(lead + n, 255));
    std::memcpy(message.text, text, message.len);
    SPString title = UString::Literal("Error");
    gShow(1, 3, &title, &message);
}

}  // namespace

namespace UAppearance {

const char* GetSchemeName(u32 id) { return id >= 1 && id <= kSchemeCount ? kSchemeNames[id - 1] : nullptr; }

SAppearanceManager* New() {
    auto* m = static_cast<SAppearanceManager*>(UMemory::AllocClear(sizeof(SAppearanceManager)));
    m->magic = kAppearanceManagerMagic;
    return m;
}

void Dispose(SAppearanceManager** ref) {
    if (!ref) return;
    SAppearanceManager* m = *ref;
    *ref = nullptr;
    // Only a block with the right magic is taken apart. The caller's pointer has already been
    // cleared by then.
    if (!m || m->magic != kAppearanceManagerMagic) return;
    // Errors are swallowed here so that the frees below still run.
    if (m->data) UError::RunCaught([] { UInterface::SetAppearanceData(nullptr, 0); }, UError::kSwallowErrors);
    UMemory::Free(&m->data);
    m->magic = 0;
    UMemory::Free(&m);
}

void FillMenu(SAppearanceManager* m, SMenu* popup) {
    Check(m);
    if (!popup) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    UMenu::RemoveAllItems(popup);
    void* block = nullptr;
    u32 size = 0;
    bool listed = false;
    // A missing or unreadable folder is not an error for the menu: listed stays false and the
    // schemes are offered instead. It is set last, after both the opening and the listing have
    // succeeded.
    UError::RunCaught([&] {
        SPString folderName = UString::Literal("Appearances");
        SFileRef* folder = UFileSys::OpenFolder(ProgramFolder(), nullptr, 0, &folderName, 0);
        UMemory::Guard close([&folder] { UFileSys::DisposeRef(&folder); });
        block = UFileSys::ListFolder(folder, 0, &size);
        listed = true;
    }, UError::kSwallowErrors);
    // The names read in the loop below lie behind this block's records, so it is held until the
    // function ends.
    UMemory::Guard freeBlock([&block] { UMemory::Free(&block); });
    // The listing calls pipes and sockets files too; only what opens as a regular file is offered.
    auto isRegular = [](const SPString* name) {
        bool regular = false;
        // Opening serves as the test: if either the folder or the file fails to open, the error is
        // swallowed and regular stays false.
        UError::RunCaught([&] {
            SPString folderName = UString::Literal("Appearances");
            SFileRef* folder = UFileSys::OpenFolder(ProgramFolder(), nullptr, 0, &folderName, 0);
            UMemory::Guard closeFolder([&folder] { UFileSys::DisposeRef(&folder); });
            SFileRef* file = UFileSys::OpenFile(folder, nullptr, 0, name, 0);
            UFileSys::DisposeRef(&file);
            regular = true;
        }, UError::kSwallowErrors);
        return regular;
    };
    UMenu::AppendItemText(popup, 0, reinterpret_cast<const u8*>(kBuiltinName), u32(sizeof kBuiltinName - 1), 0, 0, 0);
    if (listed) {
        UMenu::AppendSeparator(popup);
        // The block starts with 8 bytes whose second word is the record count; the records follow.
        // A null or shorter block counts as an empty folder, leaving only the built-in item and
        // the separator.
        const u32 count = block && size >= 8 ? static_cast<u32*>(block)[1] : 0;
        const auto* records = reinterpret_cast<const SFileInfo*>(static_cast<u8*>(block) + 8);
        for (u32 i = 0; i < count; ++i) {
            const u32 kind = records[i].kind;
            // Plain files and links pass; folders and other kinds are dropped. Links are listed
            // without the opening test, so a broken one shows its error only when chosen.
            if (kind != kItemFile && !(kind & kItemLink)) continue;
            const SPString* name = records[i].name;
            if (!name || (kind == kItemFile && !isRegular(name))) continue;
            UMenu::AppendItemText(popup, 0, name->text, name->len, 0, kAppearanceFileValue, 0);
        }
    } else {
        // Item 0 is already in place, so scheme id lands at menu index id. SelectFromMenu relies
        // on this and passes the index on as the scheme id.
        for (u32 id = 1; id <= kSchemeCount; ++id)
            UMenu::AppendItemText(popup, 0, reinterpret_cast<const u8*>(kSchemeNames[id - 1]),
                                  u32(std::strlen(kSchemeNames[id - 1])), 0, 0, 0);
        UMenu::AppendSeparator(popup);
        static const u8 kMore[] = "More...";
        UMenu::AppendItemText(popup, 0, kMore, 7, 0, kAppearanceMoreValue, 0);
    }
    SelectCurrent(m, popup);
}

// Each branch installs the look first and changes the name and id afterwards, so a throw leaves
// the record of the old look intact. The guard then runs on the way out and selects whichever look
// the manager now names.
void SelectFromMenu(SAppearanceManager* m, SMenu* popup, u32 index) {
    Check(m);
    if (!popup) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // A refused or failed choice leaves the item of the look in force selected.
    UMemory::Guard reselect([m, popup] {
        // The popup is tested again because messages or other calls made in between may have
        // disposed it.
        if (UMenu::IsMenu(popup)) SelectCurrent(m, popup);
    });
    // This is a four-character code, not a menu position, so it must be handled before the index
    // is validated.
    if (index == kSchemePink) {
        InstallScheme(m, kSchemePink);
        m->name.len = 0, m->schemeId = 0;
        return;
    }
    if (index == 0) {
        InstallBuiltin(m);
        m->name.len = 0, m->schemeId = 0;
        return;
    }
    if (!UMenu::IsValidIndex(popup, index)) UError::ThrowAt(ErrCode::NoSuchItem, kTag, __LINE__);
    u8 text[256];
    const u32 length = UMenu::GetItemText(popup, index, text, sizeof text);
    const u32 value = UMenu::GetItemValue(popup, index);
    // Value 0 marks a scheme, 109 the "More..." item, and other values an appearance file whose
    // item text is its file name.
    if (value == 0) {
        if (index > kSchemeCount) UError::ThrowAt(ErrCode::NoSuchItem, kTag, __LINE__);
        InstallScheme(m, index);
        SetName(m, text, length);
        m->schemeId = u8(index);
        return;
    }
    if (value == kAppearanceMoreValue) {
        if (gDownload.len)
            UError::RunCaught([] { USocket::OpenUrl(gDownload.text, gDownload.len); }, UError::kSwallowErrors);
        return;
    }
    u32 size = 0;
    UMemory::Owned<u8> data = ReadAppearanceFile(text, length, &size);
    // The user has already been told by the message, so this returns normally with the old look
    // still in force.
    if (IsForOtherSystem(data.get(), size, true)) return;
    Adopt(m, std::move(data), size);
    SetName(m, text, length);
    m->schemeId = 0;
}

// The layout ends exactly at 116 bytes: 21 bytes up to the text, then 95 for the name. For
// "Oxygen", byte 16 is 8, byte 20 is 6 and the text fills bytes 21 to 26; the cleared block
// supplies the zeros.
u8* Save(SAppearanceManager* m, u32* sizeOut) {
    Check(m);
    u8* record = static_cast<u8*>(UMemory::AllocClear(kAppearancePrefsSize));
    std::memcpy(record, kPrefsMagic, 4);
    record[16] = m->schemeId;
    const u32 length = std::min<u32>(m->name.len, kAppearanceMaxName);
    record[20] = u8(length);
    std::memcpy(record + 21, m->name.text, length);
    if (sizeOut) *sizeOut = kAppearancePrefsSize;
    return record;
}

void Restore(SAppearanceManager* m, const void* record, u32 size) {
    Check(m);
    // A missing, short or foreign record is ignored without a message; a longer one is accepted
    // and its tail is not read.
    if (!record || size < kAppearancePrefsSize) return;
    UWire::Reader r(record, size, kTag);
    if (std::memcmp(r.Bytes(4), kPrefsMagic, 4) != 0) return;
    // 4 + 12 bytes lead to the id at 16, and 3 more to the length at 20. The reader must take
    // these in order.
    r.Skip(12);
    const u8 id = r.U8();
    r.Skip(3);
    u32 length = r.U8();
    if (length > kAppearanceMaxName) length = kAppearanceMaxName;
    const u8* name = r.Bytes(kAppearanceMaxName);
    // Nothing is reloaded when the record matches the look in force. A new manager is all zeros,
    // so a record of the built-in look also ends here.
    if (id == m->schemeId && length == m->name.len && std::memcmp(name, m->name.text, length) == 0) return;
    m->schemeId = id;
    SetName(m, name, length);
    UError::RunCaught([&] {
        // The id wins over the name: a scheme is rebuilt from its id, and its name serves only to
        // find the menu item. An unknown id throws in MakeBuiltinData and ends in the error
        // message.
        if (id) {
            InstallScheme(m, id);
        } else if (length) {
            u32 bytes = 0;
            UMemory::Owned<u8> data = ReadAppearanceFile(name, length, &bytes);
            Adopt(m, std::move(data), bytes);
        } else {
            InstallBuiltin(m);
        }
    }, [](const SError& e) { ShowRestoreError(e); });
}

// Changes only the data, not the name or id, so the menu and the saved record do not show that
// this file was loaded.
void LoadStartupFile(SAppearanceManager* m) {
    Check(m);
    UError::RunCaught([&] {
        SPString name = UString::Literal("Appearance.vum");
        u32 size = 0;
        UMemory::Owned<u8> data = ReadWhole(ProgramFolder(), &name, &size);
        if (IsForOtherSystem(data.get(), size, false)) return;
        Adopt(m, std::move(data), size);
    }, UError::kSwallowErrors);
}

// Unpacks the scheme's resource straight into the colour area of a new block, then writes the
// header fields around it. The block has a fixed size and is cleared, so colours the scheme does
// not supply stay zero.
u8* MakeBuiltinData(u32 schemeId, u32* sizeOut, u32* countOut) {
    if (!((schemeId >= 1 && schemeId <= kSchemeCount) || schemeId == kSchemePink))
        UError::ThrowAt(ErrCode::NoSuchItem, kTag, __LINE__);
    u32 packedSize = 0;
    const u8* packed = static_cast<const u8*>(UResource::Get(kSchemeType, schemeId, &packedSize));
    if (!packed) UError::ThrowAt(ErrCode::NoSuchItem, kTag, __LINE__);
    UMemory::Owned<u8> data = UMemory::AllocClearOwned(kAppearanceBuiltinDataSize);
    u8* d = data.get();
    u32 count = 0;
    if (!UnpackColors(packed, packedSize, reinterpret_cast<u32*>(d + UInterface::kAppearanceHeaderSize), &count))
        UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    UWire::PutU32(d, FourCC("%VUM"));
    UWire::PutU16(d + 4, 1);
    d[126] = 1;
    // Offset 60 holds where the colours begin and offset 64 their length in bytes: 221 colours
    // give 884, which with the 136-byte header makes 1020.
    UWire::PutU32(d + 60, UInterface::kAppearanceHeaderSize);
    UWire::PutU32(d + 64, 4 * count);
    if (sizeOut) *sizeOut = kAppearanceBuiltinDataSize;
    if (countOut) *countOut = count;
    return data.release();
}

// The packed form is two count bytes, n palette entries of 3 bytes, then m one-byte indexes into
// that palette. The count is set to 0 first, so it is defined even when this returns false.
bool UnpackColors(const u8* packed, u32 length, u32* colorsOut, u32* countOut) {
    if (countOut) *countOut = 0;
    if (!packed || !colorsOut || length < 16) return false;
    const u64 n = packed[0], m = packed[1];
    // The total is checked before any entry is read: n = 16 and m = 221 need 2 + 48 + 221 = 271
    // bytes. The upper limit on m keeps the writes inside the caller's array.
    if (m < 204 || m > kThemeColorCount || length < 2 + 3 * n + m) return false;
    const u8* palette = packed + 2;
    const u8* index = palette + 3 * n;
    for (u64 k = 0; k < m; ++k) {
        const u32 i = index[k];
        u8 word[4] = {0, 0, 0, 0};
        // Index 2 takes palette bytes 6, 7 and 8. An index beyond the palette gives a zero word
        // instead of reading past it.
        if (i < n) word[1] = palette[3 * i], word[2] = palette[3 * i + 1], word[3] = palette[3 * i + 2];
        std::memcpy(colorsOut + k, word, 4);
    }
    if (countOut) *countOut = u32(m);
    return true;
}

bool IsForOtherSystem(const void* data, u32 size, bool showMessage) {
    // False means only that no mismatch was found: data that is too short or lacks the mark also
    // passes, and is left for the installer to judge.
    if (!data || size < UInterface::kAppearanceHeaderSize) return false;
    const u8* d = static_cast<const u8*>(data);
    if (UWire::GetU32(d) != FourCC("%VUM")) return false;
    const u32 code = UWire::GetU32(d + 8);
    if (code == 0) return false;
    u32 flags = 0;
    const u32 version = USystem::GetSystemDescription(&flags, nullptr);
    bool other = false;
    // Code 0 and codes other than these two are accepted everywhere. The first needs both the flag
    // and a version of at least 10000; the second needs only its flag.
    if (code == FourCC("MACX")) other = !((flags & 0x10) && version > 9999);
    else if (code == FourCC("MSFT")) other = !(flags & 0x100);
    if (other && showMessage) {
        SPString message = UString::Literal("This appearance file cannot be used on your current operating system.");
        gShow(1, 1, nullptr, &message);
    }
    return other;
}

void SetDownloadAddress(const u8* text, u32 length) {
    if (length > 255) length = 255;
    // Null text clears the address whatever the length. Longer text is cut at 255 bytes, the most
    // a length byte can state.
    gDownload.len = u8(text ? length : 0);
    if (text) std::memcpy(gDownload.text, text, gDownload.len);
}

void SetMessageProc(MessageProc proc) { gShow = proc ? proc : &ShowDefault; }

}  // namespace UAppearance
