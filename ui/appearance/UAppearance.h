#pragma once
// The appearance manager: the program's look chosen in the appearance menu (the built-in look,
// a built-in colour scheme, or an appearance file from the "Appearances" folder beside the
// program), applied, saved in and restored from the settings file, and checked for the system.
#include "core/Types.h"

struct SMenu;

constexpr u32 kAppearanceManagerMagic = 0xaab8d4db;
constexpr u32 kAppearancePrefsSize = 116;
constexpr u32 kAppearanceMaxName = 95;
constexpr u32 kAppearanceMaxFileSize = 0x2000000;   // 32 MiB
constexpr u32 kAppearanceBuiltinDataSize = 1020;    // header + 221 colours
constexpr u32 kAppearanceMoreValue = 109;           // "More..."
constexpr u32 kAppearanceFileValue = 256;
constexpr u32 kSchemePink = FourCC("pink");
constexpr u32 kSchemeCount = 15;

struct SAppearanceManager {
    u32 magic;
    SPString name;      // at most 95 bytes: the file name or the scheme's menu text
    u8* data;           // the current appearance data, owned; null for the built-in look
    u32 size;
    u8 schemeId;        // 0 unless a built-in scheme is in force
};

namespace UAppearance {

using MessageProc = void (*)(u32 beep, u32 icon, const SPString* title, const SPString* message);

SAppearanceManager* New();
// Installs the built-in look before freeing the data, so nothing draws from freed memory; a
// pointer to anything else is only cleared.
void Dispose(SAppearanceManager** ref);

// Folder "Appearances" present: "Vudo Virezudidov" (value 0), a separator, one item per regular
// file or link (value 256). Missing: the built-in look and the fifteen schemes (value 0), a
// separator, "More..." (value 109). The item of the look in force is selected.
void FillMenu(SAppearanceManager* m, SMenu* popup);
// index: the item, or kSchemePink. Read and validation errors reach the caller with the previous
// look in force (and its item selected again); a file for another system shows its message.
void SelectFromMenu(SAppearanceManager* m, SMenu* popup, u32 index);

// The 116-byte record: B7 1A 00 02, zeros, scheme id at 16, name (length byte, text) at 20.
u8* Save(SAppearanceManager* m, u32* sizeOut);   // caller frees
// Errors are shown ("An error occurred while loading the Appearance file:" and the error).
void Restore(SAppearanceManager* m, const void* record, u32 size);
void LoadStartupFile(SAppearanceManager* m);     // "Appearance.vum" beside the program; errors silent

// Ids 1 to 15 and kSchemePink, else 0x1000c. A new 1020-byte block (caller frees).
u8* MakeBuiltinData(u32 schemeId, u32* sizeOut, u32* countOut);
// colours out: room for 221 SColor words (bytes 00 R G B).
bool UnpackColors(const u8* packed, u32 length, u32* colorsOut, u32* countOut);
bool IsForOtherSystem(const void* data, u32 size, bool showMessage);

// The download page "More..." opens: a setting, empty by default (then nothing opens).
void SetDownloadAddress(const u8* text, u32 length);
// Where messages go; null restores UMessageWindow::ShowMessage.
void SetMessageProc(MessageProc proc);
const char* GetSchemeName(u32 id);               // 1 to 15, else null

}  // namespace UAppearance
