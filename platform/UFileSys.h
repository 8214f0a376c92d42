#pragma once
// The file-system layer: references to files, folders, links and volumes by absolute path, file
// I/O at 64-bit offsets, item information, folders, the trash, volumes, documents and the
// one-shot folder notices delivered on the next loop pass.
#include "core/Types.h"
#include "core/UFileType.h"
#include "platform/UEventLoop.h"

struct SFileRef;

// Item kinds, also used in SFileInfo.
constexpr u32 kItemFile = 1;
constexpr u32 kItemFolder = 2;
constexpr u32 kItemLink = 4;
constexpr u32 kItemVolume = 8;
constexpr u32 kItemDevice = 16;
constexpr u32 kItemBrokenLink = 36;    // link + 32
constexpr u32 kItemFolderLink = 68;    // link + 64

// Open flags.
constexpr u32 kOpenRead = 0x0001;
constexpr u32 kOpenWrite = 0x0002;
constexpr u32 kOpenReadOnlyFallback = 0x0010;
constexpr u32 kOpenMissingGivesNull = 0x0020;
constexpr u32 kCreateReplace = 0x0040;
constexpr u32 kCreateOpenExisting = 0x0080;
constexpr u32 kOpenAppend = 0x0200;
// Create: below the folder value, no component may be a link (each is opened from its folder's
// descriptor without following); a link anywhere there raises 0x30073 and nothing is written.
// The folder value itself is the caller's and is followed.
constexpr u32 kCreateNoFollow = 0x1000;
constexpr u32 kSecondFork = 0x4000;    // I/O flag: files here have no second fork

// Listing flag.
constexpr u32 kListSorted = 0x2;

// Folder notice message.
constexpr u32 kFolderChanged = 33;

// SFileInfo, the item information record, is core/UFileType.h's (the folder sort reads it).

// One mounted volume of UFileSys::ListVolumes.
struct SVolumeInfo {
    u64 capacityA;        // all bits set: not known here
    u64 capacityB;        // all bits set
    u32 reserved4to7[4];
    u32 allOnes8;         // all bits set
    u32 deviceKind;       // 0x500 CD-ROM, 0x400 hard disk, 0x700 floppy, 0x200 network, 0 other
    u32 reserved10;
    u32 itemKind;         // 136: a volume
    u32 category;         // 63 CD-ROM, 65 floppy, 62 network, 61 others
    u32 reserved13to16[4];
    SPString* name;       // the mount path, at most 255 bytes
    SPString* fsType;     // at most 63 bytes
    SPString* comment;    // empty
    SFileRef* ref;        // the volume's reference, or kRootFolder
};

using FolderNoticeProc = void (*)(void* context, SFileRef* ref, u32 message, u32 word);

// Folder values: a reference, or one of these small numbers passed as a pointer.
inline SFileRef* FolderValue(uptr value) { return reinterpret_cast<SFileRef*>(value); }
inline SFileRef* RootFolder() { return FolderValue(uptr(-2)); }        // also 2
inline SFileRef* PackedBaseFolder() { return FolderValue(5); }         // first packed item is the base
inline SFileRef* ProgramFolder() { return FolderValue(1); }            // also 3, 4, 6..255

namespace UFileSys {
void Init();                                  // once; AppMain calls it before the window system
void DisposeRef(SFileRef** ref);              // volume references and special values are kept

// Accessors.
const char* GetPath(const SFileRef* ref, u32* lengthOut);
void SetPath(SFileRef* ref, const u8* text, u32 length);
void CloseFile(SFileRef* ref);
u32 GetKind(const SFileRef* ref);
u32 GetOpenFlags(const SFileRef* ref);
int GetDescriptor(const SFileRef* ref);       // -1 when none
u8* GetSpecialFolderPath(SFileRef* value, u8* buffer, u32 capacity, u32* lengthOut);

// Names.
bool IsValidName(const u8* name, u32 length);
u32 SanitizeName(u8* text, u32 length);

// Opening and creating; every failure disposes the half-made reference first.
SFileRef* OpenItem(SFileRef* folder, const u8* packed, u32 packedLength, const SPString* name, u32 flags);
SFileRef* OpenFile(SFileRef* folder, const u8* packed, u32 packedLength, const SPString* name, u32 flags);
SFileRef* OpenFolder(SFileRef* folder, const u8* packed, u32 packedLength, const SPString* name, u32 flags);
SFileRef* OpenSpecialFolder(u32 number, u32 flags);
SFileRef* CreateFile(SFileRef* folder, const u8* packed, u32 packedLength, const SPString* name, u32 flags,
                     const void* required);
// A new empty file in the place of an existing regular file of that name, which goes into the
// trash: the new file is made beside it first (under a save's temporary name), then the old one is
// moved into the trash (MoveToTrash) and the new one takes its name. When any step fails the old
// file is where it was, nothing new is left, and the error passes on. Anything but a regular file
// of that name: 0x30073.
SFileRef* CreateInPlaceOf(SFileRef* folder, const SPString* name, u32 flags);
SFileRef* CreateFolder(SFileRef* folder, const u8* packed, u32 packedLength, const SPString* name, u32 flags);
SFileRef* CreateAlias(SFileRef* folder, const u8* packed, u32 packedLength, const SPString* name, u32 flags,
                      const SFileRef* target);
bool Exists(SFileRef* folder, const u8* packed, u32 packedLength, const SPString* name);

// Reading and writing.
u64 GetSize(SFileRef* ref, u32 flags);
u8* ReadAt(SFileRef* ref, u64 offset, u32* length, u32 flags);   // caller frees; null at the end
u32 ReadAtInto(SFileRef* ref, u64 offset, void* buffer, u32 length, u32 flags);
void WriteAt(SFileRef* ref, u64 offset, const void* data, u32 length, u32 flags);
void WriteAtAndFree(SFileRef* ref, u64 offset, void** data, u32 length, u32 flags);
// Writes a sibling file and renames it over the old one: a failure leaves the old contents, and
// where no sibling can be made (a folder we may not write) the save is refused. The sibling is
// named ".<name>.saving-<pid>-XXXXXX"; listings leave such names out, and the next save of the
// file removes those whose writer has ended.
u32 ReplaceContents(SFileRef* ref, const void* data, u32 length, u32 flags);
u32 ReplaceContentsAndFree(SFileRef* ref, void** data, u32 length, u32 flags);
u32 Append(SFileRef* ref, const void* data, u32 length, u32 flags);
u32 AppendAndFree(SFileRef* ref, void** data, u32 length, u32 flags);
void TruncateTo(SFileRef* ref, u64 size);

// Information.
void ClearInfo(SFileInfo* info);                  // all zero but the caller's name, type and comment buffers
void GetInfo(SFileRef* ref, SFileInfo* info);
void GetTimes(SFileRef* ref, u64* modified, u64* statusChanged, u64* accessed);
u32 GetName(SFileRef* ref, u8* buffer, u32 capacity);          // "/" for the root
u32 GetParentName(SFileRef* ref, u8* buffer, u32 capacity);
u32 GetTypeName(SFileRef* ref, u8* buffer, u32 capacity);
u32 GetCategory(SFileRef* ref);
u32 GetComment(SFileRef* ref, SPString* comment);               // always empty
void SetComment(SFileRef* ref, const SPString* comment);        // does nothing
u32 GetOwner(SFileRef* ref, SPString* owner, SPString* group);  // the mode bits
void SetOwnerAndMode(SFileRef* ref, u32 modeMask, u32 modeBits, const SPString* owner, const SPString* group);
bool IsSameItem(const SFileRef* a, const SFileRef* b);         // equal paths

// Changing items.
void DeleteFile(SFileRef* ref);
void DeleteFolder(SFileRef* ref);
void RenameText(SFileRef* ref, const u8* name, u32 length);
void Rename(SFileRef* ref, const SPString* name);
void MoveTo(SFileRef* ref, const SFileRef* folder);
void MoveAndRename(SFileRef* ref, const SFileRef* folder, const SPString* name);
void SetTypeByExtension(SFileRef* ref, u32 typeCode, u32 creatorCode);
bool ResolveAlias(SFileRef* ref, u32 flags);

// Folders and paths.
SFileRef* GetParentFolder(SFileRef* value, u32 flags);
// Caller frees; null when empty. Items gone by the time they are examined are left out.
void* ListFolder(SFileRef* ref, u32 flags, u32* sizeOut);
u8* EncodeRef(SFileRef* ref, u32 word, u32* sizeOut);            // caller frees
u32 GetHomeFolder(u8* buffer, u32 capacity);

// Trash.
// Into $HOME/.Trash, or, when that is on another volume, into ".Trash-<uid>" (made 0700) at the top
// of the item's own volume; when neither takes it, the item stays and 0x30078 is raised.
void MoveToTrash(SFileRef* ref);
i32 EmptyTrash();   // the home trash and the volumes' own; the child's process id

// Volumes.
void* ListVolumes(u32 word, u32* sizeOut);                        // caller frees
bool ParseMountLine(const u8* line, u32 length, SVolumeInfo* out, SPString* name, SPString* type);
SFileRef* GetVolumeRef(const u8* mountPath, u32 length, u32 category);
SFileRef* GetVolumeOf(SFileRef* ref);
void GetVolumeInfo(SFileRef* ref, SVolumeInfo* info);

// Documents and programs.
void OpenWithDesktop(SFileRef* ref);   // an executable regular file is started, anything else opened
void OpenDocument(SFileRef* ref);      // always the desktop opener: never started, whatever its mode
void RevealInFileManager(SFileRef* value);
bool LaunchProgram(SFileRef* ref);

// Folder notices.
SFileRef* WatchFolder(FolderNoticeProc proc, void* context, SFileRef* folder, const u8* packed,
                      u32 packedLength, const SPString* name, u32 flags);
bool TakeFolderChanged(SFileRef* ref);
void RewatchFolder(SFileRef* ref);
bool TakeFolderChanges(SFileRef* ref, void** listingOut, u32* sizeOut);
void DeliverFolderNotices();
void HandleWatchEvent(SEventSourceId id, SFileRef* ref, u32 flags);
}  // namespace UFileSys

