/*
 * Implements file references and, on top of them, opening, creating, saving, renaming, trash,
 * volume and folder-notice operations with POSIX calls. A folder argument is a real reference or a
 * small special pointer value; together with a packed path and a name it becomes one path string,
 * which is checked with stat and wrapped in a new reference. A reference stores its path as text,
 * so code that moves an item must replace that text afterwards. Folder watches share a queue and a
 * delivery list, served by one deferred task that Init creates.
 */
#include "platform/UFileSys.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/UDeferredTask.h"
#include "core/UError.h"
#include "core/UFileType.h"
#include "core/UFlatStrings.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "core/UWire.h"
#include "platform/UOutsidePrograms.h"
#include "platform/UProcess.h"
#include "platform/USystem.h"

// A live reference has kMagic in magic. Its path is a separate zero-terminated block, except for a
// volume, whose path lies in the same allocation right after the record. Regular files are worked
// on through fd; folders and links keep fd at -1 and are worked on through the path.
struct SFileRef {
    u32 magic;
    char* path;
    u32 pathLength;
    i32 fd;                    // -1 when none
    u32 kind;
    // For an opened file these are the flags with the default access filled in; for folders and
    // links they are the caller's flags unchanged.
    u32 openFlags;
    SEventSourceId watchSource;
    FolderNoticeProc watchProc;
    void* watchContext;
    SFileRef* nextVolume;
    SFileRef* nextWatch;       // link of the notice list it is on
    // WatchFolder sets 1 and TakeFolderChanged ends it; RewatchFolder sets 5 and TakeFolderChanges
    // ends it. Both take calls return the state to 0.
    u8 watchState;             // 0 idle, 1 first notice pending, 5 notice asked again
    // Set just before the callback runs; until then the take calls return false.
    u8 watchChanged;
    u8 isVolume;
    u8 watchList;              // 0 none, 1 queue, 2 delivery
    u32 volumeCategory;
};

namespace {
constexpr u32 kTag = ModuleTag("F");
constexpr u32 kMagic = 0x1CA6C39A;
constexpr u64 kEpochOffset = 2208988800ull;   // seconds from 1900 to 1970

enum : u32 {
    kErrMissingItem = 0x30066,
    kErrMissingFile = 0x30067,
    kErrMissingFolder = 0x30068,
    kErrExpectedFile = 0x3006a,
    kErrExpectedFolder = 0x3006b,
    kErrAliasTarget = 0x3006d,
    kErrNameTaken = 0x30073,
    kErrInvalidName = 0x30076,
    kErrAccessDenied = 0x30077,
    kErrMissingVolume = 0x3007a,
};

// A list linked through nextWatch. A reference has one link and one watchList mark, so it can be
// on one list at a time.
struct SList {
    SFileRef* head = nullptr;
    SFileRef* tail = nullptr;
};

u8 gFileSysStarted = 0;
SDeferredTask* gWatchTask = nullptr;
SList gWatchQueue;
SList gWatchDelivery;
SFileRef* gVolumeList = nullptr;

[[noreturn]] void Fail(u32 code, u32 line) { UError::ThrowAt(code, kTag, line); }
[[noreturn]] void FailErrno(u32 line) { USystem::ThrowLastErrno(kTag, line); }
[[noreturn]] void FailErrnoValue(int e, u32 line) { USystem::ThrowErrno(e, kTag, line); }

// Pointer values 0 to 255 and the topmost 256 values are codes, not addresses. This test has to
// come before a field of the reference is read.
bool IsSpecial(const SFileRef* ref) {
    uptr v = reinterpret_cast<uptr>(ref);
    return v < 256 || v >= uptr(-256);
}

// The tests run in this order so that magic is read only through a pointer that can be an address.
// Null and special values raise InvalidObject, so functions that accept a special value must
// handle it before calling this.
SFileRef* Check(const SFileRef* ref) {
    if (!ref || IsSpecial(ref) || ref->magic != kMagic) Fail(ErrCode::InvalidObject, __LINE__);
    return const_cast<SFileRef*>(ref);
}

// Gives milliseconds since 1900. Time 0 becomes 2208988800000, and a time before 1970 works too:
// -1 wraps in the unsigned sum to 2208988799 seconds, which gives 2208988799000.
u64 ToSTime(time_t seconds) { return (u64(i64(seconds)) + kEpochOffset) * 1000; }

// Does not take the reference off another list; the caller must have done that, because
// overwriting nextWatch would cut the other list's chain.
void ListAppend(SList* list, SFileRef* ref, u8 which) {
    ref->nextWatch = nullptr;
    if (list->tail) list->tail->nextWatch = ref;
    else list->head = ref;
    list->tail = ref;
    ref->watchList = which;
}

void ListRemove(SList* list, SFileRef* ref) {
    SFileRef* prev = nullptr;
    for (SFileRef* r = list->head; r; prev = r, r = r->nextWatch) {
        if (r != ref) continue;
        if (prev) prev->nextWatch = r->nextWatch;
        else list->head = r->nextWatch;
        // When the last element goes, prev is the new tail; for a list of one it is null, which
        // leaves head and tail both empty.
        if (list->tail == r) list->tail = prev;
        r->nextWatch = nullptr;
        r->watchList = 0;
        return;
    }
}

void Unlist(SFileRef* ref) {
    if (ref->watchList == 1) ListRemove(&gWatchQueue, ref);
    else if (ref->watchList == 2) ListRemove(&gWatchDelivery, ref);
}

// --- Paths -------------------------------------------------------------------------------------

struct SItem {
    // Points into the caller's packed block, so an item can be used only while that block lives.
    const u8* text;
    u32 length;
};

// A packed path's items; a block the flat-string rules reject is corrupt.
std::vector<SItem> ReadPackedPath(const u8* packed, u32 length) {
    std::vector<SItem> items;
    // No packed path is a valid input and means the folder itself.
    if (!packed || length == 0) return items;
    // The loop below steps from item to item without bounds checks and relies on this validation.
    if (!UFlatStrings::Validate(packed, length, nullptr)) Fail(ErrCode::Corrupt, __LINE__);
    u32 count = UWire::GetU16(packed);
    items.reserve(count);
    // An item is two bytes, a length byte and the text. An item at offset 2 with 4 text bytes
    // therefore puts the next one at 2 + 3 + 4 = 9.
    for (u32 i = 0, at = UFlatStrings::GetItemOffset(packed, 0); i < count; ++i) {
        u32 n = packed[at + 2];
        items.push_back({packed + at + 3, n});
        at += 3 + n;
    }
    return items;
}

// The base path of a folder value and the items of the packed path that follow it.
bool ResolveFolder(SFileRef* value, const u8* packed, u32 packedLength, std::string* base, std::vector<SItem>* items) {
    *items = ReadPackedPath(packed, packedLength);
    // The values 2 and -2 both mean the root, and 5 takes its base from the path's first item. The
    // remaining values from 1 to 255 mean the program's folder, so 2 and 5 have to be tested
    // before that range. Everything else, null included, goes through Check.
    uptr v = reinterpret_cast<uptr>(value);
    if (v == uptr(-2) || v == 2) {
        *base = "/";
    } else if (v == 5) {
        if (items->empty() || (*items)[0].length == 0) Fail(kErrMissingVolume, __LINE__);
        // The first item is taken whole, slashes included, and then removed. The items "/mnt/disk"
        // and "a" give the base "/mnt/disk" with "a" left to append.
        base->assign(reinterpret_cast<const char*>((*items)[0].text), (*items)[0].length);
        items->erase(items->begin());
    } else if (v >= 1 && v < 256) {
        // An unknown program folder returns false instead of raising, so that the caller can
        // choose the error code that fits its operation.
        if (!gProgramFolder.path || gProgramFolder.length == 0) return false;
        base->assign(gProgramFolder.path, gProgramFolder.length);
    } else {
        SFileRef* ref = Check(value);
        base->assign(ref->path, ref->pathLength);
    }
    return !base->empty();
}

// Accepts 1 to 255 bytes without a slash or a zero byte. The names "." and ".." are refused
// because they would lead to the folder itself or out of it.
bool ValidName(const u8* name, u32 length) {
    if (length < 1 || length > 255) return false;
    if (length == 1 && name[0] == '.') return false;
    if (length == 2 && name[0] == '.' && name[1] == '.') return false;
    for (u32 i = 0; i < length; ++i)
        if (name[i] == '/' || name[i] == 0) return false;
    return true;
}

// Joins base, items and name; false when it cannot be built, *invalidName when a name is at fault.
bool AppendPathItems(std::string base, const std::vector<SItem>& items, const SPString* name, std::string* out,
                     bool* invalidName) {
    *invalidName = false;
    bool hasName = name && name->len;
    if (base.empty()) return false;
    // Drops the trailing slash so that the joins below do not double it; a base of "/" alone is
    // kept.
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string path = base;
    for (size_t i = 0; i < items.size(); ++i) {
        // A bad last component without a name after it is the caller's new name, so it counts as
        // an invalid name. A bad one further up is a folder that cannot exist and is reported with
        // the caller's missing code.
        if (!ValidName(items[i].text, items[i].length)) {
            *invalidName = i + 1 == items.size() && !hasName;
            return false;
        }
        // The base "/" already ends in a slash, so "/" and "etc" give "/etc", while "/home" and
        // "etc" give "/home/etc".
        if (path.back() != '/') path += '/';
        path.append(reinterpret_cast<const char*>(items[i].text), items[i].length);
    }
    if (hasName) {
        if (!ValidName(name->text, name->len)) {
            *invalidName = true;
            return false;
        }
        if (items.empty() || path.back() != '/') path += '/';
        path.append(reinterpret_cast<const char*>(name->text), name->len);
    }
    // Paths longer than 65535 bytes count as unbuildable, not as an invalid name.
    if (path.size() > 0xFFFF) return false;
    *out = path;
    return true;
}

// Base missing raises missingCode; an unbuildable path raises 0x30076 or missingCode.
std::string BuildPath(SFileRef* value, const u8* packed, u32 packedLength, const SPString* name, u32 missingCode,
                      u32 line) {
    std::string base, path;
    std::vector<SItem> items;
    // The line passed in is the caller's, so the error points at the operation and not at this
    // helper.
    if (!ResolveFolder(value, packed, packedLength, &base, &items)) Fail(missingCode, line);
    bool invalid = false;
    if (!AppendPathItems(base, items, name, &path, &invalid)) Fail(invalid ? kErrInvalidName : missingCode, line);
    return path;
}

// Makes a reference from a finished path without looking at the disk. The kind stays 0 and no
// descriptor is opened; the caller fills these in.
SFileRef* NewRef(const std::string& path, u32 flags) {
    auto ref = UMemory::AllocClearOwned<SFileRef>(sizeof(SFileRef));
    ref->path = static_cast<char*>(UMemory::Alloc(u32(path.size() + 1)));
    std::memcpy(ref->path, path.c_str(), path.size() + 1);
    ref->pathLength = u32(path.size());
    // The cleared record holds 0 here, which is a real descriptor number, and DisposeRef would
    // close it.
    ref->fd = -1;
    ref->openFlags = flags;
    ref->magic = kMagic;
    return ref.release();
}

// Disposes the half-made reference when the body raises.
template <class Body>
SFileRef* Completed(SFileRef* ref, Body body) {
    // If the body raises, the guard closes a descriptor it may have opened and frees the record
    // with its path. After Dismiss the reference belongs to the caller.
    UMemory::Guard undo([&ref] { UFileSys::DisposeRef(&ref); });
    body(ref);
    undo.Dismiss();
    return ref;
}

u32 KindOfLink(const char* path) {
    struct stat t;
    // stat follows the link, so a failure for whatever reason, a missing target or a folder that
    // may not be searched, makes the link count as broken.
    if (stat(path, &t) != 0) return kItemBrokenLink;
    return S_ISDIR(t.st_mode) ? kItemFolderLink : kItemLink;
}

// Needs the result of lstat: with stat a link would already have been followed and the first test
// could not match. Sockets and pipes fall through to kItemFile.
u32 KindOf(const char* path, const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return KindOfLink(path);
    if (S_ISDIR(st.st_mode)) return kItemFolder;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return kItemDevice;
    return kItemFile;
}

u32 ApplyDefaultAccess(u32 flags) {
    // With none of the low four bits set the caller named no access. 0x13 asks for reading and
    // writing (3), and its 0x10 bit permits OpenDescriptor to fall back to read-only.
    if (!(flags & 0xF)) flags |= 0x13;
    return flags;
}

// Opens the descriptor as the flags say; descriptor 0 is as good as any other. With a folder
// descriptor, name is opened in it, with the extra open bits (O_NOFOLLOW: a link is 0x30073).
void OpenDescriptor(SFileRef* ref, u32 flags, bool create, int folder = AT_FDCWD, const char* name = nullptr,
                    int extra = 0) {
    flags = ApplyDefaultAccess(flags);
    const char* at = name ? name : ref->path;
    // Both low bits give read and write, bit 2 alone gives write-only, and the rest is read-only.
    // Flags of 0 have become 0x13 above and so ask for read and write.
    int mode = (flags & 3) == 3 ? O_RDWR : ((flags & 2) ? O_WRONLY : O_RDONLY);
    if (flags & kOpenAppend) mode |= O_APPEND;
    if (create) mode |= O_CREAT;
    int fd = openat(folder, at, mode | extra | O_CLOEXEC, 0600);
    // The second try without write access is made only when the flags have both the write bit and
    // 0x10 and the refusal was EACCES. The reference's flags still show write access then, so code
    // that must know asks the descriptor, as ReplaceContents does.
    if (fd < 0 && (flags & 0x12) == 0x12 && errno == EACCES)
        fd = openat(folder, at, O_RDONLY | (create ? O_CREAT : 0) | extra | O_CLOEXEC, 0600);
    if (fd < 0 && errno == ELOOP && (extra & O_NOFOLLOW)) Fail(kErrNameTaken, __LINE__);
    if (fd < 0) FailErrno(__LINE__);
    ref->fd = fd;
    ref->kind = kItemFile;
    ref->openFlags = flags;
}

bool IsMissingErrno(int e) { return e == ENOENT || e == ENOTDIR; }

void WriteAll(int fd, const u8* data, u32 length) {
    // A regular file takes everything in one call unless it runs out of room; the loop only
    // carries on after a partial write instead of calling it an error.
    while (length) {
        errno = EIO;
        ssize_t n = write(fd, data, length);
        // An interrupted call has written nothing, so the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) FailErrno(__LINE__);
        // A write that makes no progress is turned into an I/O error; otherwise the loop would
        // repeat it without end.
        if (n == 0) FailErrnoValue(EIO, __LINE__);
        data += n;
        length -= u32(n);
    }
}

// Folders, links and closed files have no descriptor and are refused. The access mode is not
// tested here: a read-only descriptor fails at the write itself.
void CheckWritable(SFileRef* ref, u32 flags) {
    if (ref->fd < 0) Fail(kErrExpectedFile, __LINE__);
    if (flags & kSecondFork) Fail(ErrCode::Unsupported, __LINE__);
}

// Gives the length of the last component and its position, ignoring one trailing slash: "/a/b/"
// gives length 1 and start 3. The path "/" gives length 0, which callers must expect.
u32 LastComponent(const char* path, u32 length, u32* start) {
    u32 end = length;
    if (end > 1 && path[end - 1] == '/') --end;
    u32 s = end;
    while (s > 0 && path[s - 1] != '/') --s;
    *start = s;
    return end - s;
}

// Position of the "/" that ends the folder part, ignoring a trailing "/"; 0 when none but the
// leading one.
u32 FolderPartEnd(const char* path, u32 length) {
    // "/a/b" gives 2, so the first two bytes, "/a", are the folder. "/a" gives 0, which callers
    // building a folder path turn into "/".
    u32 end = length;
    if (end > 1 && path[end - 1] == '/') --end;
    while (end > 0 && path[end - 1] != '/') --end;
    return end > 0 ? end - 1 : 0;
}

// A save writes ".<name>.saving-<pid>-XXXXXX" next to the file (the name cut to 200 bytes): listings
// leave such names out, and the next save of the file removes those whose writer is gone.
constexpr char kSaveMark[] = ".saving-";
// sizeof counts the ending zero, which is not part of the mark.
constexpr u32 kSaveMarkLength = sizeof kSaveMark - 1;
// The dot, 200 name bytes, the mark of 8, up to 10 digits and the last 7 bytes make 226, which
// stays below the usual limit of 255 bytes for a file name.
constexpr u32 kSaveNameLimit = 200;

// The writer's process id when the name has the temporary form, else 0.
i32 SaveTemporaryWriter(const char* name, u32 length) {
    // "." + at least one byte + mark + at least one digit + "-" + six random bytes.
    if (length < 1 + 1 + kSaveMarkLength + 1 + 7 || name[0] != '.' || name[length - 7] != '-') return 0;
    // For ".a.saving-12-abcdef", 19 bytes long, digitsEnd is 12. The scan back over the digits
    // stops at 10, the mark is found at 2, and the result is 12.
    u32 digitsEnd = length - 7;
    u32 at = digitsEnd;
    while (at > 0 && name[at - 1] >= '0' && name[at - 1] <= '9') --at;
    // At most ten digits are accepted, so the sum below cannot overflow 64 bits. The lower bound
    // on the position leaves room for the dot, one name byte and the mark.
    if (at == digitsEnd || digitsEnd - at > 10 || at < 1 + 1 + kSaveMarkLength) return 0;
    if (std::memcmp(name + at - kSaveMarkLength, kSaveMark, kSaveMarkLength) != 0) return 0;
    u64 pid = 0;
    for (u32 i = at; i < digitsEnd; ++i) pid = pid * 10 + u64(name[i] - '0');
    // Zero or a number beyond INT32_MAX is no process id. It must not reach kill, where 0 and
    // negative values address process groups.
    return pid == 0 || pid > u64(INT32_MAX) ? 0 : i32(pid);
}

// A temporary whose writer has ended. Our own process is never inside a save when it looks, so
// its own leftovers are stale too.
bool IsStaleWriter(i32 pid) {
    if (pid == getpid()) return true;
    // Signal 0 delivers nothing and just tests whether the process exists. A failure with EPERM
    // means it exists under another user, so only ESRCH counts as ended.
    return kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the stale temporaries of one file's saves from its folder; failures leave them.
void RemoveStaleSaves(const std::string& folder, const char* name, u32 nameLength) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (dirent* e = readdir(dir)) {
        const char* n = e->d_name;
        u32 len = u32(strlen(n));
        // The mark must follow the name directly, so a save of "a" leaves the temporaries of "ab"
        // alone. The length test comes first and keeps both comparisons inside the entry's name.
        if (len < 1 + nameLength + kSaveMarkLength || n[0] != '.' || std::memcmp(n + 1, name, nameLength) != 0 ||
            std::memcmp(n + 1 + nameLength, kSaveMark, kSaveMarkLength) != 0)
            continue;
        // The comparison above checked only the beginning of the name; this call also requires the
        // digits and the ending.
        i32 pid = SaveTemporaryWriter(n, len);
        if (pid && IsStaleWriter(pid)) unlinkat(dirfd(dir), n, 0);
    }
    closedir(dir);
}

// Returns the number of bytes copied, not the full length, and adds no ending zero. A result equal
// to capacity may therefore be a cut text.
u32 CopyOut(const void* text, u32 length, u8* buffer, u32 capacity) {
    if (!buffer) return 0;
    u32 n = length < capacity ? length : capacity;
    if (n) std::memcpy(buffer, text, n);
    return n;
}

// A null destination is ignored, which lets callers pass optional outputs straight through. The
// limit must not exceed 255, since the length is stored in one byte.
void SetText(SPString* s, const void* text, u32 length, u32 limit) {
    if (!s) return;
    if (length > limit) length = limit;
    s->len = u8(length);
    if (length) std::memcpy(s->text, text, length);
}

void ReplacePath(SFileRef* ref, const std::string& path) { UFileSys::SetPath(ref, reinterpret_cast<const u8*>(path.data()), u32(path.size())); }

// Renames without replacing an existing item.
void RenameNoReplace(const char* from, const char* to) {
    // The flag makes the kernel check and rename in one step, so an item that appears at the last
    // moment is not overwritten.
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return;
    if (errno == EEXIST) Fail(kErrNameTaken, __LINE__);
    // EINVAL and ENOSYS say that the file system or the kernel does not know the flag; then the
    // target is checked first and renamed to in a second step. lstat makes a dangling link count
    // as a taken name.
    if (errno != EINVAL && errno != ENOSYS) FailErrno(__LINE__);
    struct stat st;
    if (lstat(to, &st) == 0) Fail(kErrNameTaken, __LINE__);
    if (rename(from, to) != 0) FailErrno(__LINE__);
}

void DeliverTask(void*, SDeferredTask*) { UFileSys::DeliverFolderNotices(); }

// Finds the reference by its event source on either list. It returns right after the call, because
// the callback may unlink or dispose references and the links of this walk would no longer hold.
void DispatchWatch(SEventSourceId id, u32, u32 flags) {
    for (SList* list : {&gWatchQueue, &gWatchDelivery})
        for (SFileRef* r = list->head; r; r = r->nextWatch)
            if (r->watchSource == id) {
                UFileSys::HandleWatchEvent(id, r, flags);
                return;
            }
}

// The callback may dispose the reference, so callers must not touch it after this returns.
void CallNotice(SFileRef* ref, u32 word) {
    UError::RunCaught([&] { ref->watchProc(ref->watchContext, ref, kFolderChanged, word); });
}

}  // namespace


namespace UFileSys {

// Can be called repeatedly; WatchFolder does so itself. The flag is set last, so a start that
// raised is tried again by the next call.
void Init() {
    if (gFileSysStarted) return;
    gWatchTask = UDeferredTask::New(&DeliverTask, nullptr, 0);
    UEventLoop::SetDispatcher(kSourceFolderWatch, &DispatchWatch);
    gFileSysStarted = 1;
}

// Null and special values are ignored. A record with a foreign magic is not freed; only the
// caller's pointer is cleared. Otherwise the descriptor, the list membership, the event source,
// the path and the record go in turn.
void DisposeRef(SFileRef** refVar) {
    if (!refVar || !*refVar || IsSpecial(*refVar)) return;
    SFileRef* ref = *refVar;
    if (ref->magic != kMagic) {
        *refVar = nullptr;
        return;
    }
    // Volume references are shared through gVolumeList and outlive their users, so both the record
    // and the caller's pointer stay as they are.
    if (ref->isVolume) return;
    *refVar = nullptr;
    if (ref->fd >= 0) close(ref->fd);
    // The lists hold plain pointers, so the reference has to leave them before its memory is
    // freed.
    Unlist(ref);
    if (ref->watchSource) UEventLoop::UnregisterSource(ref->watchSource);
    UMemory::Free(&ref->path);
    ref->magic = 0;
    UMemory::Free(&ref);
}

// The text stays the reference's own and is valid until its path is replaced or the reference is
// disposed.
const char* GetPath(const SFileRef* ref, u32* lengthOut) {
    const SFileRef* r = Check(ref);
    if (lengthOut) *lengthOut = r->pathLength;
    return r->path;
}

// Changes the text alone: nothing is renamed on disk, and the kind and an open descriptor stay as
// they were.
void SetPath(SFileRef* ref, const u8* text, u32 length) {
    SFileRef* r = Check(ref);
    // A volume's path is part of the record's own allocation and cannot be freed separately.
    if (r->isVolume) Fail(kErrExpectedFile, __LINE__);
    // The copy is made before the old path is freed, so text may point into the old path, and a
    // failed allocation leaves the reference unchanged.
    char* copy = static_cast<char*>(UMemory::Alloc(length + 1));
    if (length) std::memcpy(copy, text, length);
    copy[length] = 0;
    UMemory::Free(&r->path);
    r->path = copy;
    r->pathLength = length;
}

// The reference stays usable through its path: size and information calls then ask by path, while
// reads and writes raise kErrExpectedFile.
void CloseFile(SFileRef* ref) {
    SFileRef* r = Check(ref);
    if (r->fd >= 0) close(r->fd);
    r->fd = -1;
}

u32 GetKind(const SFileRef* ref) { return Check(ref)->kind; }
u32 GetOpenFlags(const SFileRef* ref) { return Check(ref)->openFlags; }
int GetDescriptor(const SFileRef* ref) { return Check(ref)->fd; }

u8* GetSpecialFolderPath(SFileRef* value, u8* buffer, u32 capacity, u32* lengthOut) {
    if (lengthOut) *lengthOut = 0;
    // Of the special values only -2 has a path here; the value 2, which ResolveFolder also takes
    // as the root, gives null. The text gets no ending zero, so callers need lengthOut.
    if (reinterpret_cast<uptr>(value) != uptr(-2) || !buffer || capacity < 1) return nullptr;
    buffer[0] = '/';
    if (lengthOut) *lengthOut = 1;
    return buffer;
}

bool IsValidName(const u8* name, u32 length) { return name && ValidName(name, length); }

// Changes the text in place and returns its length, cut to 255. "a/b" becomes "a-b", "." becomes
// "-" and ".." becomes "-.". An empty text stays empty and is still no valid name.
u32 SanitizeName(u8* text, u32 length) {
    if (!text) return 0;
    if (length > 255) length = 255;
    if (length == 1 && text[0] == '.') {
        text[0] = '-';
        return 1;
    }
    if (length == 2 && text[0] == '.' && text[1] == '.') {
        text[0] = '-';
        return 2;
    }
    for (u32 i = 0; i < length; ++i)
        if (text[i] == '/' || text[i] == 0) text[i] = '-';
    return length;
}

// --- Opening and creating --------------------------------------------------------------------

SFileRef* OpenItem(SFileRef* folder, const u8* packed, u32 packedLength, const SPString* name, u32 flags) {
    std::string path = BuildPath(folder, packed, packedLength, name, kErrMissingItem, __LINE__);
    struct stat st;
    // lstat describes a link as a link and does not follow it, so a broken link can be opened as
    // an item too.
    if (lstat(path.c_str(), &st) != 0) {
        if (IsMissingErrno(errno)) {
            // The flag covers an item that is missing on disk. An error raised while the path was
            // built still reaches the caller, unlike in OpenFile and OpenFolder.
            if (flags & kOpenMissingGivesNull) return nullptr;
            Fail(kErrMissingItem, __LINE__);
        }
        FailErrno(__LINE__);
    }
    return Completed(NewRef(path, flags), [&](SFileRef* ref) {
        // Folders and links get just a kind, and a regular file is opened. Devices, pipes and
        // sockets are refused before an open call could block on them or act on them.
        if (S_ISDIR(st.st_mode)) ref->kind = kItemFolder;
        else if (S_ISLNK(st.st_mode)) ref->kind = KindOfLink(ref->path);
        else if (S_ISREG(st.st_mode)) OpenDescriptor(ref, flags, false);
        else Fail(kErrAccessDenied, __LINE__);
    });
}

SFileRef* OpenFile(SFileRef* folder, const u8* packed, u32 packedLength, const SPString* name, u32 flags) {
    std::string path;
    try {
        path = BuildPath(folder, packed, packedLength, name, kErrMissingFile, __LINE__);
    } catch (const SError& e) {
        // A base folder that cannot be found counts as missing as well and gives null with the
        // flag. An invalid name has another code and is raised all the same.
        if (e.code == kErrMissingFile && (flags & kOpenMissingGivesNull)) return nullptr;
        throw;
    }
    struct stat st;
    // stat follows links, so a link to a file opens that file while the reference keeps the link's
    // path.
    if (stat(path.c_str(), &st) != 0) {
        if (!IsMissingErrno(errno)) FailErrno(__LINE__);
        if (flags & kOpenMissingGivesNull) return nullptr;
        Fail(kErrMissingFile, __LINE__);
    }
    // Checked before opening, since opening a pipe can wait for its other end.
    if (!S_ISREG(st.st_mode)) Fail(kErrExpectedFile, __LINE__);
    return Completed(NewRef(path, flags), [&](SFileRef* ref) { OpenDescriptor(ref, flags, false); });
}

SFileRef* OpenFolder(SFileRef* folder, const u8* packed, u32 packedLength, const SPString* name, u32 flags) {
    std::string path;
    try {
        path = BuildPath(folder, packed, packedLength, name, kErrMissingFolder, __LINE__);
    } catch (const SError& e) {
        if (e.code == kErrMissingFolder && (flags & kOpenMissingGivesNull)) return nullptr;
        throw;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (!IsMissingErrno(errno)) FailErrno(__LINE__);
        if (flags & kOpenMissingGivesNull) return nullptr;
        Fail(kErrMissingFolder, __LINE__);
    }
    if (!S_ISDIR(st.st_mode)) Fail(kErrExpectedFolder, __LINE__);
    // No descriptor is held for a folder. Later calls go by the path, so a folder moved by someone
    // else is no longer found through this reference.
    SFileRef* ref = NewRef(path, flags);
    ref->kind = kItemFolder;
    return ref;
}

SFileRef* OpenSpecialFolder(u32 number, u32 flags) {
    // Keeps the number inside the range that pointer codes use. The number 5 also needs a volume
    // item, which is not passed here, so it raises kErrMissingVolume.
    if (number < 1 || number > 255) Fail(kErrMissingFolder, __LINE__);
    return OpenFolder(FolderValue(number), nullptr, 0, nullptr, flags);
}

}  // namespace UFileSys

namespace {

// A descriptor closed on every way out.
struct SDescriptor {
    int fd = -1;
    explicit SDescriptor(int d) : fd(d) {}
    ~SDescriptor() {
        if (fd >= 0) close(fd);
    }
    // Two copies would close the same number twice, and the second close could hit a descriptor
    // opened in between.
    SDescriptor(const SDescriptor&) = delete;
    SDescriptor& operator=(const SDescriptor&) = delete;
    // The new descriptor must already be open when this is called: the walk opens the next folder
    // relative to the old one, which is closed here.
    void Reset(int d) {
        if (fd >= 0) close(fd);
        fd = d;
    }
};

// Looks at the name itself in the open folder, so a dangling link is recognised too.
bool IsLinkAt(int folder, const char* name) {
    struct stat st;
    return fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// The place a no-follow create works in: the folder holding the new item, reached one component at
// a time from the folder value's own path without following a link, and the new item's name.
struct SNoFollowPlace {
    SDescriptor folder{-1};
    std::string leaf;
};

void OpenNoFollowPlace(SFileRef* value, const u8* packed, u32 packedLength, const SPString* name,
                       SNoFollowPlace* place) {
    std::string base;
    std::vector<SItem> items;
    if (!ResolveFolder(value, packed, packedLength, &base, &items)) Fail(kErrMissingFolder, __LINE__);
    // With a name, the packed items are all folders to walk through. Without one the last item is
    // the new name: for "a" and "b" the walk opens "a" and the leaf is "b".
    if (name && name->len) {
        place->leaf.assign(reinterpret_cast<const char*>(name->text), name->len);
    } else if (!items.empty()) {
        place->leaf.assign(reinterpret_cast<const char*>(items.back().text), items.back().length);
        items.pop_back();
    } else {
        Fail(kErrInvalidName, __LINE__);   // nothing below the folder to create
    }
    // The base path is opened in the ordinary way, links included; the rule against links starts
    // with the first component below it.
    place->folder.Reset(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (place->folder.fd < 0) {
        if (IsMissingErrno(errno)) Fail(kErrMissingFolder, __LINE__);
        FailErrno(__LINE__);
    }
    for (const SItem& item : items) {
        const std::string component(reinterpret_cast<const char*>(item.text), item.length);
        // Opening relative to the parent's descriptor ties the walk to the folders it has already
        // opened, even when one of them is renamed or exchanged meanwhile.
        const int next = openat(place->folder.fd, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // Saved because the link test makes a system call of its own, which may change errno.
            // The link test goes first, since a refused link could otherwise look like a missing
            // folder.
            const int e = errno;
            if (IsLinkAt(place->folder.fd, component.c_str())) Fail(kErrNameTaken, __LINE__);
            if (IsMissingErrno(e)) Fail(kErrMissingFolder, __LINE__);
            FailErrnoValue(e, __LINE__);
        }
        place->folder.Reset(next);
    }
}

// The path is the one CreateFile already built and checked, and it becomes the reference's text.
// The file itself is made through the folder descriptor and the leaf.
SFileRef* CreateFileNoFollow(const std::string& path, SFileRef* value, const u8* packed, u32 packedLength,
                             const SPString* name, u32 flags) {
    SNoFollowPlace place;
    OpenNoFollowPlace(value, packed, packedLength, name, &place);
    const int at = place.folder.fd;
    const char* leaf = place.leaf.c_str();
    struct stat st;
    // O_EXCL makes the open fail when an item appears under the name after the check below,
    // instead of opening that item.
    int extra = O_NOFOLLOW | O_EXCL;
    if (fstatat(at, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode)) Fail(kErrNameTaken, __LINE__);
        // Replacing has precedence when both flags are given. The name is removed first, so the
        // exclusive create that follows finds it free.
        if (flags & kCreateReplace) {
            if (unlinkat(at, leaf, 0) != 0) FailErrno(__LINE__);
        } else if (flags & kCreateOpenExisting) {
            // An existing file is to be opened, so O_EXCL has to go; O_NOFOLLOW stays and still
            // refuses a link put there since the check.
            extra = O_NOFOLLOW;
        } else {
            Fail(kErrNameTaken, __LINE__);
        }
    }
    return Completed(NewRef(path, flags), [&](SFileRef* ref) { OpenDescriptor(ref, flags, true, at, leaf, extra); });
}

void CreateFolderNoFollow(SFileRef* value, const u8* packed, u32 packedLength, const SPString* name, u32 flags) {
    SNoFollowPlace place;
    OpenNoFollowPlace(value, packed, packedLength, name, &place);
    const int at = place.folder.fd;
    const char* leaf = place.leaf.c_str();
    struct stat st;
    if (fstatat(at, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISDIR(st.st_mode)) Fail(kErrNameTaken, __LINE__);   // a link too
        // For folders, opening the existing one has precedence over replacing it, the reverse of
        // the order for files.
        if (flags & kCreateOpenExisting) return;
        // A folder that is not empty is not replaced; it is reported as the name being taken.
        if (!(flags & kCreateReplace)) FailErrnoValue(EEXIST, __LINE__);
        if (unlinkat(at, leaf, AT_REMOVEDIR) != 0) FailErrnoValue(EEXIST, __LINE__);
    }
    // mkdirat does not follow a link under the new name; an item that appears there after the
    // check makes it fail with EEXIST.
    if (mkdirat(at, leaf, 0700) != 0) FailErrno(__LINE__);
}

}  // namespace

namespace UFileSys {

SFileRef* CreateFile(SFileRef* folder, const u8* packed, u32 packedLength, const SPString* name, u32 flags,
                     const void* required) {
    // The pointer is tested for null here and is not used otherwise.
    if (!required) Fail(ErrCode::InvalidValue, __LINE__);
    std::string path = BuildPath(folder, packed, packedLength, name, kErrMissingFolder, __LINE__);
    // The path was built before this branch, so invalid names are refused in the same way for both
    // kinds of creation.
    if (flags & kCreateNoFollow) return CreateFileNoFollow(path, folder, packed, packedLength, name, flags);
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        if (flags & kCreateReplace) {
            // Folders and devices are not replaced. For a link, unlink removes the link itself and
            // leaves its target alone.
            if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) Fail(kErrNameTaken, __LINE__);
            if (unlink(path.c_str()) != 0) FailErrno(__LINE__);
        } else if (!(flags & kCreateOpenExisting) || !S_ISREG(st.st_mode)) {
            // Without a flag an existing item is refused, and with kCreateOpenExisting anything
            // but a regular file is, a link included, because lstat did not follow it.
            Fail(kErrNameTaken, __LINE__);
        }
    }
    return Completed(NewRef(path, flags), [&](SFileRef* ref) { OpenDescriptor(ref, flags, true); });
}

// Makes an empty new file under the name of an existing regular one and moves the old file to the
// trash. The new file is opened under a temporary name and renamed afterwards, so the returned
// descriptor already belongs to the file that ends up with the name.
SFileRef* CreateInPlaceOf(SFileRef* folder, const SPString* name, u32 flags) {
    const std::string path = BuildPath(folder, nullptr, 0, name, kErrMissingFolder, __LINE__);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) FailErrno(__LINE__);
    if (!S_ISREG(st.st_mode)) Fail(kErrNameTaken, __LINE__);
    u32 nameStart;
    u32 nameLength = LastComponent(path.c_str(), u32(path.size()), &nameStart);
    const u32 cut = FolderPartEnd(path.c_str(), u32(path.size()));
    const std::string where = cut ? path.substr(0, cut) : std::string("/");
    if (nameLength > kSaveNameLimit) nameLength = kSaveNameLimit;
    // Clears what earlier interrupted saves of the same file left behind, before a temporary of
    // the same form is added.
    RemoveStaleSaves(where, path.c_str() + nameStart, nameLength);
    std::string temp = where + "/." + path.substr(nameStart, nameLength) + kSaveMark + std::to_string(getpid()) +
                       "-XXXXXX";
    // Made first: on a full disk this fails and nothing else has happened.
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) FailErrno(__LINE__);
    // mkostemp serves to reserve a unique name. The file is opened again below, so that the
    // descriptor has the access the caller's flags ask for.
    close(fd);
    // The guards undo in reverse order: the old file returns from the trash, its reference and the
    // new one are disposed, and the temporary is deleted last.
    UMemory::Guard dropTemp([&temp] { unlink(temp.c_str()); });
    SFileRef* made = Completed(NewRef(temp, flags), [&](SFileRef* ref) { OpenDescriptor(ref, flags, false); });
    UMemory::Guard disposeMade([&made] { DisposeRef(&made); });
    // A bare reference without a descriptor is enough for MoveToTrash. That call rewrites
    // old->path to the place in the trash, and the restore guard renames back from there.
    SFileRef* old = NewRef(path, 0);
    UMemory::Guard disposeOld([&old] { DisposeRef(&old); });
    MoveToTrash(old);
    {
        // The old file comes back from the trash when the new one cannot take its name.
        UMemory::Guard restore([&] { rename(old->path, path.c_str()); });
        // The name was vacated by the move to the trash, so a plain rename is used here.
        if (rename(temp.c_str(), path.c_str()) != 0) FailErrno(__LINE__);
        restore.Dismiss();
    }
    // The temporary name no longer exists after the rename, and there is nothing left for this
    // guard to delete.
    dropTemp.Dismiss();
    ReplacePath(made, path);
    disposeMade.Dismiss();
    return made;
}

SFileRef* CreateFolder(SFileRef* folder, const u8* packed, u32 packedLength, const SPString* name, u32 flags) {
    std::string path = BuildPath(folder, packed, packedLength, name, kErrMissingFolder, __LINE__);
    const char* p = path.c_str();
    if (flags & kCreateNoFollow) {
        CreateFolderNoFollow(folder, packed, packedLength, name, flags);
    } else if (flags & kCreateOpenExisting) {
        struct stat st;
        // stat follows links, so a link to a folder is accepted as the existing folder here; the
        // no-follow variant refuses it.
        if (stat(p, &st) == 0) {
            if (!S_ISDIR(st.st_mode)) Fail(kErrNameTaken, __LINE__);
        } else if (mkdir(p, 0700) != 0) {
            FailErrno(__LINE__);
        }
    } else if (mkdir(p, 0700) != 0) {
        // Saved because rmdir below sets errno anew, while the error to report is the one from the
        // first mkdir.
        int e = errno;
        // A folder that is not empty is not replaced; it is reported as the name being taken.
        if (!(flags & kCreateReplace) || e != EEXIST) FailErrnoValue(e, __LINE__);
        if (rmdir(p) != 0) FailErrnoValue(e, __LINE__);
        if (mkdir(p, 0700) != 0) FailErrno(__LINE__);
    }
    SFileRef* ref = NewRef(path, flags);
    ref->kind = kItemFolder;
    return ref;
}

SFileRef* CreateAlias(SFileRef* folder, const u8* packed, u32 packedLength, const SPString* name, u32 flags,
                      const SFileRef* target) {
    const SFileRef* t = Check(target);
    std::string path = BuildPath(folder, packed, packedLength, name, kErrMissingFolder, __LINE__);
    // The link's text is the target's path as the reference holds it. symlink does not check that
    // the target exists, and it fails when the new name is already taken.
    if (symlink(t->path, path.c_str()) != 0) FailErrno(__LINE__);
    SFileRef* ref = NewRef(path, flags);
    ref->kind = kItemLink;
    return ref;
}

// Answers false instead of raising: for an unknown base, a corrupt packed path, an unbuildable
// name or a failed stat. A link whose target is gone does not exist by this test, since stat
// follows it.
bool Exists(SFileRef* folder, const u8* packed, u32 packedLength, const SPString* name) {
    std::string base, path;
    std::vector<SItem> items;
    try {
        if (!ResolveFolder(folder, packed, packedLength, &base, &items)) return false;
    } catch (const SError&) {
        return false;
    }
    bool invalid;
    if (!AppendPathItems(base, items, name, &path, &invalid)) return false;
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// --- Reading and writing ---------------------------------------------------------------------

u64 GetSize(SFileRef* ref, u32 flags) {
    SFileRef* r = Check(ref);
    if (flags & kSecondFork) return 0;
    struct stat st;
    // An open file is asked through its descriptor and so gives the right size even after its name
    // was moved. A reference without one is asked by path, links followed.
    if (r->fd >= 0 ? fstat(r->fd, &st) != 0 : stat(r->path, &st) != 0) FailErrno(__LINE__);
    return u64(st.st_size);
}

namespace {
// The byte count that can be read at offset, or 0.
u32 ReadableLength(SFileRef* r, u64 offset, u32 length) {
    struct stat st;
    if (fstat(r->fd, &st) != 0) FailErrno(__LINE__);
    u64 size = u64(st.st_size);
    if (offset >= size) return 0;
    // For a size of 100, offset 90 with length 20 gives 10, and offset 100 gave 0 above. The
    // subtraction avoids offset + length, which could overflow.
    if (length > size - offset) length = u32(size - offset);
    return length;
}

u32 ReadBytes(SFileRef* r, u64 offset, void* buffer, u32 length) {
    // off_t is signed, so a larger offset would turn negative in the cast.
    if (offset > u64(INT64_MAX)) FailErrnoValue(EINVAL, __LINE__);
    ssize_t n;
    // pread leaves the descriptor's file position alone, so reads do not disturb each other; an
    // interrupted call is repeated.
    do n = pread(r->fd, buffer, length, off_t(offset));
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        // The descriptor is open at this point, so EBADF means that it was opened without read
        // access.
        if (errno == EBADF) Fail(kErrAccessDenied, __LINE__);
        FailErrno(__LINE__);
    }
    return u32(n);
}
}  // namespace

// On entry *length is the wanted count, on return the count read. Null with length 0 means that
// there is nothing at the offset, which is how reading in pieces ends. The caller frees the block.
u8* ReadAt(SFileRef* ref, u64 offset, u32* length, u32 flags) {
    SFileRef* r = Check(ref);
    if (!length) Fail(ErrCode::InvalidValue, __LINE__);
    if (r->fd < 0) Fail(kErrExpectedFile, __LINE__);
    // The wish is saved and the output cleared before the reads that can fail, so after an error
    // the caller sees length 0.
    u32 want = *length;
    *length = 0;
    if (flags & kSecondFork) return nullptr;
    want = ReadableLength(r, offset, want);
    if (want == 0) return nullptr;
    auto block = UMemory::AllocOwned<u8>(want);
    // The file may have become shorter since its size was taken, so fewer bytes can arrive than
    // the block has room for.
    u32 got = ReadBytes(r, offset, block.get(), want);
    if (got == 0) return nullptr;
    *length = got;
    return block.release();
}

u32 ReadAtInto(SFileRef* ref, u64 offset, void* buffer, u32 length, u32 flags) {
    SFileRef* r = Check(ref);
    if (r->fd < 0) Fail(kErrExpectedFile, __LINE__);
    // Tested before the buffer, so a null buffer is accepted for a length of 0.
    if ((flags & kSecondFork) || length == 0) return 0;
    if (!buffer) Fail(ErrCode::InvalidValue, __LINE__);
    length = ReadableLength(r, offset, length);
    if (length == 0) return 0;
    return ReadBytes(r, offset, buffer, length);
}

// Writing beyond the end leaves a gap that reads as zeros. On a file opened with kOpenAppend the
// system writes at the end, whatever offset is given.
void WriteAt(SFileRef* ref, u64 offset, const void* data, u32 length, u32 flags) {
    SFileRef* r = Check(ref);
    if (length == 0) return;
    CheckWritable(r, flags);
    if (!data) Fail(ErrCode::InvalidValue, __LINE__);
    if (offset > u64(INT64_MAX) || lseek(r->fd, off_t(offset), SEEK_SET) < 0) FailErrno(__LINE__);
    WriteAll(r->fd, static_cast<const u8*>(data), length);
}

void WriteAtAndFree(SFileRef* ref, u64 offset, void** data, u32 length, u32 flags) {
    // The block is taken over and the caller's pointer cleared before anything can raise, so the
    // block is freed on success and on failure and the caller must not free it again.
    UMemory::Owned<void> block(data ? *data : nullptr);
    if (data) *data = nullptr;
    WriteAt(ref, offset, block.get(), length, flags);
}

// Replaces the whole file by writing a temporary next to it and renaming that over the target. The
// reference ends up on the new file; other descriptors and hard links of the old file keep the old
// contents.
u32 ReplaceContents(SFileRef* ref, const void* data, u32 length, u32 flags) {
    SFileRef* r = Check(ref);
    if (length == 0 || !data) Fail(ErrCode::InvalidValue, __LINE__);
    CheckWritable(r, flags);
    int access = fcntl(r->fd, F_GETFL);
    if (access < 0) FailErrno(__LINE__);
    // The rename would work even for a file opened read-only, because it needs rights on the
    // folder and not on the file. The access is therefore checked here, also for a file that fell
    // back to read-only when it was opened.
    if ((access & O_ACCMODE) == O_RDONLY) FailErrnoValue(EBADF, __LINE__);
    struct stat st;
    if (fstat(r->fd, &st) != 0) FailErrno(__LINE__);
    // The new contents go to a sibling of the real file (links followed), which is renamed over it
    // only once every byte is on disk: a full disk or an I/O error leaves the old contents whole.
    char* real = realpath(r->path, nullptr);
    // Writing to the resolved path keeps a link in place and replaces the file it leads to. When
    // the path cannot be resolved, the stored one is used.
    std::string target = real ? real : r->path;
    free(real);
    u32 cut = FolderPartEnd(target.c_str(), u32(target.size()));
    u32 nameStart;
    u32 nameLength = LastComponent(target.c_str(), u32(target.size()), &nameStart);
    std::string folder = cut ? target.substr(0, cut) : std::string("/");
    if (nameLength > kSaveNameLimit) nameLength = kSaveNameLimit;
    RemoveStaleSaves(folder, target.c_str() + nameStart, nameLength);
    std::string temp = folder + "/." + target.substr(nameStart, nameLength) + kSaveMark +
                       std::to_string(getpid()) + "-XXXXXX";
    // Without a sibling (a folder we may not write, a full disk) the save is refused: rewriting in
    // place would leave a mixed file behind a crash or a failed write.
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) FailErrno(__LINE__);
    {
        UMemory::Guard undo([&] {
            close(fd);
            unlink(temp.c_str());
        });
        // mkostemp creates the file for its owner alone, so the old file's permission bits have to
        // be copied.
        if (fchmod(fd, st.st_mode & 07777) != 0) FailErrno(__LINE__);
        if (fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Keeping the owner needs privileges; the mode was kept above.
        }
        WriteAll(fd, static_cast<const u8*>(data), length);
        // The data must be on disk before the rename; otherwise a crash could leave the name on a
        // file whose contents were not yet written.
        if (fsync(fd) != 0) FailErrno(__LINE__);
        if (rename(temp.c_str(), target.c_str()) != 0) FailErrno(__LINE__);
        // The temporary name is gone and the descriptor is still needed below, so neither part of
        // the undo may run.
        undo.Dismiss();
    }
    // Syncing the folder makes the rename itself last through a crash. A failure here is ignored,
    // as the new contents are already in place.
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    // The reference keeps its descriptor number, now naming the new file.
    if (access & O_APPEND) fcntl(fd, F_SETFL, O_APPEND);
    // Code that keeps the descriptor number goes on working. If the number cannot be taken over,
    // the reference changes to the new one. The file position is behind the written bytes in both
    // cases.
    if (dup3(fd, r->fd, O_CLOEXEC) < 0) {
        close(r->fd);
        r->fd = fd;
    } else {
        close(fd);
    }
    return length;
}

u32 ReplaceContentsAndFree(SFileRef* ref, void** data, u32 length, u32 flags) {
    // Ownership passes as in WriteAtAndFree. A null block is reported by ReplaceContents as an
    // invalid value.
    UMemory::Owned<void> block(data ? *data : nullptr);
    if (data) *data = nullptr;
    return ReplaceContents(ref, block.get(), length, flags);
}

u32 Append(SFileRef* ref, const void* data, u32 length, u32 flags) {
    SFileRef* r = Check(ref);
    if (length == 0 || !data) Fail(ErrCode::InvalidValue, __LINE__);
    CheckWritable(r, flags);
    // The seek puts the bytes at the end even when the file was not opened with kOpenAppend.
    if (lseek(r->fd, 0, SEEK_END) < 0) FailErrno(__LINE__);
    WriteAll(r->fd, static_cast<const u8*>(data), length);
    return length;
}

u32 AppendAndFree(SFileRef* ref, void** data, u32 length, u32 flags) {
    UMemory::Owned<void> block(data ? *data : nullptr);
    if (data) *data = nullptr;
    return Append(ref, block.get(), length, flags);
}

void TruncateTo(SFileRef* ref, u64 size) {
    SFileRef* r = Check(ref);
    if (r->fd < 0) Fail(kErrExpectedFile, __LINE__);
    struct stat st;
    if (fstat(r->fd, &st) != 0) FailErrno(__LINE__);
    // Only shortens: a file of 100 bytes cut to 200 stays at 100 and is not filled up.
    if (u64(st.st_size) > size && ftruncate(r->fd, off_t(size)) != 0) FailErrno(__LINE__);
}

// --- Information -----------------------------------------------------------------------------

namespace {
u32 CountEntries(const char* path) {
    DIR* d = opendir(path);
    if (!d) return 0;
    u32 n = 0;
    while (readdir(d)) ++n;
    closedir(d);
    // readdir also delivers "." and "..", so 5 entries mean 3 items. The result can be higher than
    // the length of a listing, since temporaries of saves are counted here too.
    return n > 1 ? n - 2 : n;
}
}  // namespace

// The three pointers are the caller's buffers, passed in through the record itself. They are kept
// over the clearing, and a null one stays null and is skipped later.
void ClearInfo(SFileInfo* info) {
    SPString* name = info->name;
    SPString* type = info->typeName;
    SPString* comment = info->comment;
    std::memset(info, 0, sizeof *info);
    info->name = name;
    info->typeName = type;
    info->comment = comment;
}

void GetInfo(SFileRef* ref, SFileInfo* info) {
    SFileRef* r = Check(ref);
    if (!info) Fail(ErrCode::InvalidValue, __LINE__);
    ClearInfo(info);
    SPString* name = info->name;
    SPString* type = info->typeName;
    SPString* comment = info->comment;
    struct stat st;
    u32 start;
    u32 nameLength = LastComponent(r->path, r->pathLength, &start);
    // An open file is described through its descriptor with the kind it was opened with. Otherwise
    // lstat looks at the path, so a link is described itself, except that its kind tells where it
    // leads.
    if (r->fd >= 0) {
        if (fstat(r->fd, &st) != 0) FailErrno(__LINE__);
        info->kind = r->kind;
    } else {
        if (lstat(r->path, &st) != 0) FailErrno(__LINE__);
        info->kind = KindOf(r->path, st);
        if (info->kind & (kItemFolder | 64)) info->itemCount = CountEntries(r->path);
    }
    info->size = u64(st.st_size);
    info->modified = ToSTime(st.st_mtime);
    info->statusChanged = ToSTime(st.st_ctime);
    SetText(name, r->path + start, nameLength, 255);
    if (type) type->len = u8(UFileType::GetTypeNameOfFile(reinterpret_cast<const u8*>(r->path + start), nameLength,
                                                           info->kind, type->text, 63));
    if (comment) comment->len = 0;
}

void GetTimes(SFileRef* ref, u64* modified, u64* statusChanged, u64* accessed) {
    SFileRef* r = Check(ref);
    struct stat st;
    // Without a descriptor a link's own times are given, not those of its target. Outputs that are
    // null are skipped.
    if (r->fd >= 0 ? fstat(r->fd, &st) != 0 : lstat(r->path, &st) != 0) FailErrno(__LINE__);
    if (modified) *modified = ToSTime(st.st_mtime);
    if (statusChanged) *statusChanged = ToSTime(st.st_ctime);
    if (accessed) *accessed = ToSTime(st.st_atime);
}

u32 GetName(SFileRef* ref, u8* buffer, u32 capacity) {
    if (reinterpret_cast<uptr>(ref) == uptr(-2)) return CopyOut("/", 1, buffer, capacity);
    SFileRef* r = Check(ref);
    u32 start;
    u32 n = LastComponent(r->path, r->pathLength, &start);
    // A path of "/" has no last component, so the root is named "/" here as it is for the special
    // value.
    if (n == 0) return CopyOut("/", 1, buffer, capacity);
    return CopyOut(r->path + start, n, buffer, capacity);
}

u32 GetParentName(SFileRef* ref, u8* buffer, u32 capacity) {
    SFileRef* r = Check(ref);
    // "/a/b/c" gives 4, and the last component of the first four bytes is "b". An item directly
    // under the root gives 0 and no name.
    u32 end = FolderPartEnd(r->path, r->pathLength);
    if (end == 0) return 0;
    u32 start;
    u32 n = LastComponent(r->path, end, &start);
    return CopyOut(r->path + start, n, buffer, capacity);
}

u32 GetTypeName(SFileRef* ref, u8* buffer, u32 capacity) {
    SFileRef* r = Check(ref);
    u32 start;
    u32 n = LastComponent(r->path, r->pathLength, &start);
    return UFileType::GetTypeNameOfFile(reinterpret_cast<const u8*>(r->path + start), n, r->kind, buffer, capacity);
}

u32 GetCategory(SFileRef* ref) {
    if (reinterpret_cast<uptr>(ref) == uptr(-2)) return 61;
    SFileRef* r = Check(ref);
    // A volume's category was fixed when its mount line was read; for other items it is derived
    // from the type name.
    if (r->isVolume) return r->volumeCategory;
    u8 type[64];
    u32 n = GetTypeName(r, type, sizeof type);
    return UFileType::GetCategory(type, n);
}

// Comments are not stored on this platform: reading gives an empty one and setting does nothing.
u32 GetComment(SFileRef*, SPString* comment) {
    if (comment) comment->len = 0;
    return 0;
}

void SetComment(SFileRef*, const SPString*) {}

u32 GetOwner(SFileRef* ref, SPString* owner, SPString* group) {
    SFileRef* r = Check(ref);
    struct stat st;
    if (r->fd >= 0 ? fstat(r->fd, &st) != 0 : lstat(r->path, &st) != 0) FailErrno(__LINE__);
    // One buffer serves both lookups. That works because the user's name is copied out before the
    // group lookup overwrites it.
    char buf[4096];
    if (owner) {
        passwd pw, *found = nullptr;
        owner->len = 0;
        // An id without an entry, as on a disk from another machine, leaves the name empty and is
        // no error.
        if (getpwuid_r(st.st_uid, &pw, buf, sizeof buf, &found) == 0 && found)
            SetText(owner, pw.pw_name, u32(strlen(pw.pw_name)), 255);
    }
    if (group) {
        group->len = 0;
        struct group gr, *found = nullptr;
        if (getgrgid_r(st.st_gid, &gr, buf, sizeof buf, &found) == 0 && found)
            SetText(group, gr.gr_name, u32(strlen(gr.gr_name)), 255);
    }
    // The whole mode word is returned, with the file type bits above the permission bits.
    return u32(st.st_mode);
}

void SetOwnerAndMode(SFileRef* ref, u32 modeMask, u32 modeBits, const SPString* owner, const SPString* group) {
    SFileRef* r = Check(ref);
    // chown takes -1 to mean leave unchanged, so a name that was not given needs no case of its
    // own. Both names are looked up before anything is changed; an unknown group therefore leaves
    // the owner as it was.
    uid_t uid = uid_t(-1);
    gid_t gid = gid_t(-1);
    char buf[4096];
    if (owner && owner->len) {
        std::string n(reinterpret_cast<const char*>(owner->text), owner->len);
        passwd pw, *found = nullptr;
        int e = getpwnam_r(n.c_str(), &pw, buf, sizeof buf, &found);
        // These lookups return 0 with no entry found when the name does not exist, and an error
        // number when the lookup itself failed.
        if (!found) e ? FailErrnoValue(e, __LINE__) : Fail(ErrCode::NoSuchItem, __LINE__);
        uid = pw.pw_uid;
    }
    if (group && group->len) {
        std::string n(reinterpret_cast<const char*>(group->text), group->len);
        struct group gr, *found = nullptr;
        int e = getgrnam_r(n.c_str(), &gr, buf, sizeof buf, &found);
        if (!found) e ? FailErrnoValue(e, __LINE__) : Fail(ErrCode::NoSuchItem, __LINE__);
        gid = gr.gr_gid;
    }
    if ((uid != uid_t(-1) || gid != gid_t(-1)) && chown(r->path, uid, gid) != 0) FailErrno(__LINE__);
    if (modeMask) {
        struct stat st;
        // Read after chown, which may clear the set-id bits, so that the new mode starts from what
        // is there now.
        if (stat(r->path, &st) != 0) FailErrno(__LINE__);
        // Only the bits in modeMask change: mode 0644 with mask 022 and bits 020 becomes 0664.
        mode_t mode = mode_t((st.st_mode & ~modeMask) | (modeBits & modeMask)) & 07777;
        if (chmod(r->path, mode) != 0) FailErrno(__LINE__);
    }
}

// Compares the path texts byte by byte. Two links to one file, or the same folder with and without
// a trailing slash, count as different.
bool IsSameItem(const SFileRef* a, const SFileRef* b) {
    const SFileRef* x = Check(a);
    const SFileRef* y = Check(b);
    return x->pathLength == y->pathLength && std::memcmp(x->path, y->path, x->pathLength) == 0;
}

// --- Changing items --------------------------------------------------------------------------

void DeleteFile(SFileRef* ref) {
    SFileRef* r = Check(ref);
    // The descriptor is closed first and stays closed even when the deletion is then refused. The
    // reference itself remains and is still the caller's to dispose.
    CloseFile(r);
    if (r->kind == kItemFolder) Fail(kErrExpectedFile, __LINE__);
    if (unlink(r->path) != 0) FailErrno(__LINE__);
}

void DeleteFolder(SFileRef* ref) {
    SFileRef* r = Check(ref);
    if (r->fd >= 0) Fail(kErrExpectedFile, __LINE__);
    // Removes an empty folder only; one with contents raises the system's error.
    if (rmdir(r->path) != 0) FailErrno(__LINE__);
}

void RenameText(SFileRef* ref, const u8* name, u32 length) {
    SFileRef* r = Check(ref);
    if (!IsValidName(name, length)) Fail(kErrInvalidName, __LINE__);
    if (r->isVolume) Fail(kErrExpectedFile, __LINE__);
    // Keeps the path up to and including the slash before the last component: "/a/b" leaves "/a/",
    // to which the new name is added.
    u32 end = r->pathLength;
    if (end > 1 && r->path[end - 1] == '/') --end;
    while (end > 0 && r->path[end - 1] != '/') --end;
    if (end == 0) Fail(kErrMissingItem, __LINE__);
    std::string path(r->path, end);
    path.append(reinterpret_cast<const char*>(name), length);
    // The stored path is replaced only after the rename succeeded, so a failure leaves the
    // reference naming the item where it still is.
    RenameNoReplace(r->path, path.c_str());
    ReplacePath(r, path);
}

void Rename(SFileRef* ref, const SPString* name) {
    if (!name) Fail(ErrCode::InvalidValue, __LINE__);
    RenameText(ref, name->text, name->len);
}

void MoveAndRename(SFileRef* ref, const SFileRef* folder, const SPString* name) {
    SFileRef* r = Check(ref);
    const SFileRef* f = Check(folder);
    if (r->isVolume) Fail(kErrExpectedFile, __LINE__);
    std::string path(f->path, f->pathLength);
    // Normalises the folder so that exactly one slash is added; the root stays "/" and gets none.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path != "/") path += '/';
    if (name) {
        if (!IsValidName(name->text, name->len)) Fail(kErrInvalidName, __LINE__);
        path.append(reinterpret_cast<const char*>(name->text), name->len);
    } else {
        // Without a new name the item keeps its own.
        u32 start;
        u32 n = LastComponent(r->path, r->pathLength, &start);
        path.append(r->path + start, n);
    }
    // A rename cannot cross to another volume: the system's error is raised, and nothing is
    // copied.
    RenameNoReplace(r->path, path.c_str());
    ReplacePath(r, path);
}

void MoveTo(SFileRef* ref, const SFileRef* folder) { MoveAndRename(ref, folder, nullptr); }

void SetTypeByExtension(SFileRef* ref, u32 typeCode, u32 creatorCode) {
    SFileRef* r = Check(ref);
    if (r->isVolume) Fail(kErrExpectedFile, __LINE__);
    if (r->kind & 0x46) return;
    u8 type[64];
    u32 tn = UFileType::GetTypeNameOfMacType(typeCode, creatorCode, type, sizeof type);
    SPString ext;
    ext.len = u8(UFileType::CopyTypeExtension(type, tn, ext.text, 255));
    if (ext.len == 0) return;   // an unknown type keeps the name it has
    SPString name;
    name.len = u8(GetName(r, name.text, 255));
    UFileType::ReplaceExtension(&name, &ext);
    u8 current[255];
    u32 cn = GetName(r, current, sizeof current);
    // An unchanged name must stop here, because the rename without replacing would find the item's
    // own name and report it as taken.
    if (cn == name.len && std::memcmp(current, name.text, cn) == 0) return;
    RenameText(r, name.text, name.len);
}

// Follows one link and stores its target as the reference's path; an item that is no link is left
// unchanged and also gives true. The target may be a link again, but stat below makes sure that
// the chain ends at an existing item.
bool ResolveAlias(SFileRef* ref, u32) {
    SFileRef* r = Check(ref);
    if (r->isVolume) Fail(kErrExpectedFile, __LINE__);
    struct stat st;
    if (lstat(r->path, &st) != 0) FailErrno(__LINE__);
    if (!S_ISLNK(st.st_mode)) return true;
    char text[2048];
    ssize_t n = readlink(r->path, text, 2047);
    if (n <= 0) Fail(kErrAliasTarget, __LINE__);
    std::string target(text, size_t(n));
    // A relative link text counts from the link's own folder.
    if (target[0] != '/') {
        // For a link "/a/l" with the text "x/y" the result is "/a/x/y". For "/l" end is 0, so the
        // one byte "/" is taken without another slash, which gives "/x/y".
        u32 end = FolderPartEnd(r->path, r->pathLength);
        target = std::string(r->path, end ? end : 1) + (end ? "/" : "") + target;
    }
    struct stat t;
    if (stat(target.c_str(), &t) != 0) Fail(kErrAliasTarget, __LINE__);
    ReplacePath(r, target);
    r->kind = S_ISDIR(t.st_mode) ? kItemFolder : ((S_ISCHR(t.st_mode) || S_ISBLK(t.st_mode)) ? kItemDevice : kItemFile);
    return true;
}

}  // namespace UFileSys

// --- Folders, trash, volumes, documents and notices ------------------------------------------

namespace {
constexpr u32 kMaxVolumes = 28;
// Limits type names in listings, which keeps their text area small; GetInfo allows 63 bytes.
constexpr u32 kListingTypeLimit = 48;

std::string PathOfValue(SFileRef* value) {
    std::string base;
    std::vector<SItem> items;
    if (!ResolveFolder(value, nullptr, 0, &base, &items)) Fail(kErrMissingFolder, __LINE__);
    return base;
}

std::string HomeFolder() {
    u8 buf[1024];
    u32 n = UFileSys::GetHomeFolder(buf, sizeof buf);
    return std::string(reinterpret_cast<const char*>(buf), n);
}

// Runs the mount program and gives its output; the caller frees it.
u8* RunMount(u32* length) {
    // The program is run without arguments, so that it prints the table of mounted volumes.
    char* argv[] = {const_cast<char*>(UOutsidePrograms::GetPath(EOutsideProgram::Mount)), nullptr};
    return USystem::RunProgramCaptureOutput(argv, length);
}

// Mount output prints paths as they are, blanks included; some forms escape a blank as \040.
std::string Unescape(const u8* p, u32 n) {
    std::string s;
    for (u32 i = 0; i < n; ++i) {
        // The first digit may be at most 3, so the value fits a byte. "\040" gives 0 * 64 + 4 * 8
        // + 0 = 32, a blank. A backslash without three such digits is copied as it is.
        if (p[i] == '\\' && i + 3 < n && p[i + 1] >= '0' && p[i + 1] <= '3' &&
            p[i + 2] >= '0' && p[i + 2] <= '7' && p[i + 3] >= '0' && p[i + 3] <= '7') {
            s += char((p[i + 1] - '0') * 64 + (p[i + 2] - '0') * 8 + (p[i + 3] - '0'));
            i += 3;
        } else {
            s += char(p[i]);
        }
    }
    return s;
}

struct SMountLine {
    // The device and the type point into the line and last as long as it does; the path is a copy
    // because unescaping changes it.
    const u8* device;
    u32 deviceLength;
    std::string path;
    const u8* type;
    u32 typeLength;
};

const u8* FindLast(const u8* p, u32 n, const char* what, u32 from) {
    u32 w = u32(strlen(what));
    // Without this test the unsigned subtraction below would wrap around.
    if (n < w) return nullptr;
    // Comparing before counting down lets the search include position from itself and end without
    // going below zero. With 10 bytes and a text of 6 it starts at 4.
    for (u32 i = n - w + 1; i-- > from;)
        if (std::memcmp(p + i, what, w) == 0) return p + i;
    return nullptr;
}

// Splits "device on path type fstype (options)" or "device on path (fstype,options)". The path
// runs to the last " type " or the last " (", so mount points with blanks come out whole.
bool SplitMountLine(const u8* line, u32 length, SMountLine* out) {
    u32 i = 0;
    while (i < length && line[i] == ' ') ++i;
    u32 ds = i;
    while (i < length && line[i] != ' ') ++i;
    out->device = line + ds;
    out->deviceLength = i - ds;
    out->type = nullptr;
    out->typeLength = 0;
    if (out->deviceLength == 0) return false;
    while (i < length && line[i] == ' ') ++i;
    if (length - i < 3 || std::memcmp(line + i, "on ", 3) != 0) return false;
    i += 3;
    while (i < length && line[i] == ' ') ++i;
    u32 ps = i;
    u32 pe = length;
    // The line "/dev/sda1 on /mnt/my disk type ext4 (rw)" gives the path "/mnt/my disk" and the
    // type "ext4". The 6 below is the length of " type ".
    if (const u8* t = FindLast(line, length, " type ", ps)) {
        pe = u32(t - line);
        u32 ts = pe + 6;
        while (ts < length && line[ts] == ' ') ++ts;
        u32 te = ts;
        while (te < length && line[te] != ' ') ++te;
        out->type = line + ts;
        out->typeLength = te - ts;
    } else if (const u8* q = FindLast(line, length, " (", ps)) {
        // In the second form the type is the first word in the parentheses: "(hfs,local)" gives
        // "hfs". If neither form is found, the path runs to the end of the line and the type stays
        // empty.
        pe = u32(q - line);
        u32 ts = pe + 2;
        u32 te = ts;
        while (te < length && line[te] != ')' && line[te] != ',' && line[te] != ' ' && line[te] != '(') ++te;
        out->type = line + ts;
        out->typeLength = te - ts;
    }
    while (pe > ps && (line[pe - 1] == ' ' || line[pe - 1] == '\r')) --pe;
    out->path = Unescape(line + ps, pe - ps);
    return !out->path.empty();
}

bool Contains(const u8* p, u32 n, const char* what) {
    u32 w = u32(strlen(what));
    for (u32 i = 0; i + w <= n; ++i)
        if (std::memcmp(p + i, what, w) == 0) return true;
    return false;
}

bool StartsWith(const u8* p, u32 n, const char* what) {
    u32 w = u32(strlen(what));
    return n >= w && std::memcmp(p, what, w) == 0;
}

// Moves the item into the trash folder (ending in "/") under its name, or its name and 2 to 30
// when taken; 0, or the errno of the failed rename. The item is left where it was on a failure.
int MoveIntoTrash(SFileRef* r, const std::string& trash, const std::string& item) {
    const std::string base = trash + item;
    struct stat st;
    // The number goes after the whole name, so a second "a.txt" becomes "a.txt2".
    for (u32 i = 1; i <= 30; ++i) {
        std::string candidate = i == 1 ? base : base + std::to_string(i);
        // lstat: a dangling link in the trash is an item too, and must not be replaced.
        if (lstat(candidate.c_str(), &st) == 0) continue;
        if (rename(r->path, candidate.c_str()) != 0) return errno;
        // The reference now names the item in the trash; CreateInPlaceOf depends on this to bring
        // the file back.
        ReplacePath(r, candidate);
        return 0;
    }
    // Raised instead of returned as an errno, so MoveToTrash does not go on to another trash when
    // the names are used up.
    Fail(kErrNameTaken, __LINE__);
}

// Uses the effective user, the one that new files belong to and that IsOwnTrash compares with.
std::string TrashNameOfUser() { return ".Trash-" + std::to_string(geteuid()); }

// A volume's trash is ours only as a real folder owned by us and closed to others: a link or
// another user's folder in a shared volume's top folder is not used.
bool IsOwnTrash(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && !(st.st_mode & 077);
}

// The trash at the top of the volume holding path (the highest folder on the same device), made
// 0700 when missing; empty when there is none to use.
std::string VolumeTrash(const std::string& path) {
    // The search starts at the item's folder, not at the item, which may itself be a link or a
    // mount point.
    u32 end = FolderPartEnd(path.c_str(), u32(path.size()));
    std::string top = end ? path.substr(0, end) : std::string("/");
    struct stat st;
    if (stat(top.c_str(), &st) != 0) return std::string();
    const dev_t device = st.st_dev;
    // Climbs while the parent is on the same device. With a volume mounted at "/mnt/disk", an item
    // in "/mnt/disk/a" climbs to "/mnt/disk" and stops, because "/mnt" has another device number.
    while (top != "/") {
        end = FolderPartEnd(top.c_str(), u32(top.size()));
        const std::string up = end ? top.substr(0, end) : std::string("/");
        if (stat(up.c_str(), &st) != 0 || st.st_dev != device) break;
        top = up;
    }
    const std::string trash = (top == "/" ? std::string() : top) + "/" + TrashNameOfUser();
    // An existing folder is fine at this point; whether it may be used is decided by IsOwnTrash,
    // which also checks a folder just made.
    if (mkdir(trash.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    return IsOwnTrash(trash) ? trash : std::string();
}

// The volumes' trash folders of this user that exist, from the mount table; none when the mount
// program cannot run (the home trash is emptied all the same).
std::vector<std::string> VolumeTrashes() {
    std::vector<std::string> out;
    u32 length = 0;
    UMemory::Owned<u8> owned(nullptr);
    try {
        owned.reset(RunMount(&length));
    } catch (const SError&) {
        return out;
    }
    const u8* raw = owned.get();
    for (u32 i = 0, start = 0; i < length; ++i) {
        if (raw[i] != '\n') continue;
        SMountLine m;
        // The split line points into the output, which owned keeps alive until the function
        // returns.
        if (SplitMountLine(raw + start, i - start, &m) && !m.path.empty() && m.path[0] == '/') {
            const std::string trash = (m.path == "/" ? std::string() : m.path) + "/" + TrashNameOfUser();
            // The mount table can list one mount point more than once, so a folder already found
            // is not added again.
            if (IsOwnTrash(trash) && std::find(out.begin(), out.end(), trash) == out.end()) out.push_back(trash);
        }
        start = i + 1;
    }
    return out;
}

// The mount path holds the item when it is a prefix ending at a component boundary.
bool HoldsPath(const char* mount, u32 mountLength, const char* path, u32 pathLength) {
    // The root needs its own case, because its path ends in the slash that the boundary test looks
    // for.
    if (mountLength == 1 && mount[0] == '/') return pathLength > 0 && path[0] == '/';
    if (mountLength > 1 && mount[mountLength - 1] == '/') --mountLength;
    if (mountLength > pathLength || std::memcmp(mount, path, mountLength) != 0) return false;
    // "/mnt/a" holds "/mnt/a" and "/mnt/a/x" but not "/mnt/ab".
    return mountLength == pathLength || path[mountLength] == '/';
}

}  // namespace

namespace UFileSys {

SFileRef* GetParentFolder(SFileRef* value, u32 flags) {
    std::string path = PathOfValue(value);
    u32 end = FolderPartEnd(path.c_str(), u32(path.size()));
    if (end == 0) {
        if (flags & kOpenMissingGivesNull) return nullptr;
        Fail(kErrMissingFolder, __LINE__);
    }
    // The parent comes from the path text alone and is not looked up on disk, so a folder that is
    // gone shows up only at the next operation.
    SFileRef* ref = NewRef(path.substr(0, end), flags);
    ref->kind = kItemFolder;
    return ref;
}

// Returns one block: eight bytes of header with the count in the second word, the records, then
// the texts that the records point to. The caller frees it with a single call. An empty folder
// gives null and size 0.
void* ListFolder(SFileRef* ref, u32 flags, u32* sizeOut) {
    SFileRef* r = Check(ref);
    if (sizeOut) *sizeOut = 0;
    if (r->pathLength == 0) Fail(ErrCode::Unknown, __LINE__);
    DIR* dir = opendir(r->path);
    if (!dir) FailErrno(__LINE__);
    std::string work(r->path, r->pathLength);
    if (work.back() != '/') work += '/';
    size_t baseLength = work.size();
    std::vector<SFileInfo> entries;
    std::vector<u8> strings;
    std::vector<u32> nameAt;
    {
        // Closes the folder on normal exit and when an entry raises.
        UMemory::Guard closer([dir] { closedir(dir); });
        while (dirent* e = readdir(dir)) {
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            u32 len = u32(strlen(n));
            if (SaveTemporaryWriter(n, len)) continue;
            if (len > 255) len = 255;
            SFileInfo info = {};
            // One string serves for the entries' paths: it is cut back to the folder part before
            // the next name is added.
            work.resize(baseLength);
            work.append(n, len);
            struct stat st;
            if (lstat(work.c_str(), &st) != 0) {
                if (errno == ENOENT) continue;   // gone since it was read: not listed
                FailErrno(__LINE__);
            }
            info.kind = KindOf(work.c_str(), st);
            // The contents of folders are not counted here, as that would open each of them;
            // 0xFFFF marks the count as not taken. GetInfo counts.
            info.itemCount = (info.kind & (kItemFolder | 64)) ? 0xFFFF : 0;
            info.size = u64(st.st_size);
            info.modified = ToSTime(st.st_mtime);
            info.statusChanged = ToSTime(st.st_ctime);
            // An offset is noted instead of a pointer, because the text vector moves while it
            // grows.
            nameAt.push_back(u32(strings.size()));
            strings.push_back(u8(len));
            strings.insert(strings.end(), n, n + len);
            u8 type[kListingTypeLimit];
            u32 tn = UFileType::GetTypeNameOfFile(reinterpret_cast<const u8*>(n), len, info.kind, type, sizeof type);
            strings.push_back(u8(tn));
            strings.insert(strings.end(), type, type + tn);
            strings.push_back(0);   // empty comment
            entries.push_back(info);
        }
    }
    if (entries.empty()) return nullptr;
    // Added up in 64 bits, so that the limit is compared with the true sum before it is narrowed
    // for the allocation.
    u64 size = 8 + u64(entries.size()) * sizeof(SFileInfo) + strings.size();
    if (size > 0x7FFFFFFFu) Fail(ErrCode::LimitExceeded, __LINE__);
    u8* block = static_cast<u8*>(UMemory::Alloc(u32(size)));
    u32* header = reinterpret_cast<u32*>(block);
    header[0] = 0;
    header[1] = u32(entries.size());
    auto* records = reinterpret_cast<SFileInfo*>(block + 8);
    u8* text = block + 8 + entries.size() * sizeof(SFileInfo);
    std::memcpy(text, strings.data(), strings.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        records[i] = entries[i];
        // Name, type and comment follow one another, each with its length byte in front. From a
        // name of 2 bytes the type is 3 bytes further on.
        u8* p = text + nameAt[i];
        records[i].name = reinterpret_cast<SPString*>(p);
        p += 1 + p[0];
        records[i].typeName = reinterpret_cast<SPString*>(p);
        p += 1 + p[0];
        records[i].comment = reinterpret_cast<SPString*>(p);
    }
    if (flags & kListSorted) UFileType::SortFolderItems(block);
    if (sizeOut) *sizeOut = u32(size);
    return block;
}

// Turns the path into a packed path: a 16-bit count, then for each component two zero bytes, a
// length byte and the text, the form that ReadPackedPath reads. The caller frees the block.
u8* EncodeRef(SFileRef* ref, u32, u32* sizeOut) {
    SFileRef* r = Check(ref);
    if (sizeOut) *sizeOut = 0;
    const char* p = r->path;
    u32 n = r->pathLength;
    // The slashes at both ends separate nothing and would otherwise count as empty components. The
    // root is left with length 0 and is written as one empty item.
    if (n && p[0] == '/') ++p, --n;
    if (n && p[n - 1] == '/') --n;
    u32 items = 1;
    for (u32 i = 0; i < n; ++i)
        if (p[i] == '/') ++items;
    if (items > 0xFFFF) Fail(ErrCode::Corrupt, __LINE__);
    // An upper bound, since n includes the slashes between components. "usr/lib" reserves 7 + 6 +
    // 2 = 15 bytes and uses 14; the true length is taken from the writer afterwards.
    u32 size = n + 3 * items + 2;
    u8* block = static_cast<u8*>(UMemory::Alloc(size));
    try {
        UWire::Writer out(block, size, kTag);
        out.U16(u16(items));
        u32 s = 0;
        // Runs one step past the text, so that the last component, which has no slash after it, is
        // written too.
        for (u32 i = 0; i <= n; ++i) {
            if (i < n && p[i] != '/') continue;
            u32 len = i - s;
            out.U16(0);
            out.U8(u8(len > 255 ? 255 : len));
            out.Bytes(p + s, len > 255 ? 255 : len);
            s = i + 1;
        }
        size = u32(out.Length());
    } catch (...) {
        UMemory::Free(&block);
        Fail(ErrCode::Corrupt, __LINE__);
    }
    if (sizeOut) *sizeOut = size;
    return block;
}

u32 GetHomeFolder(u8* buffer, u32 capacity) {
    std::string home;
    // When the program runs with another user's rights, HOME still belongs to the user who started
    // it, so the account entry of the effective user is asked first. HOME is used when that gives
    // nothing.
    if (geteuid() != getuid()) {
        char buf[4096];
        passwd pw, *found = nullptr;
        if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && pw.pw_dir && pw.pw_dir[0])
            home = pw.pw_dir;
    }
    if (home.empty()) {
        const char* env = getenv("HOME");
        if (!env || !env[0]) Fail(kErrMissingFolder, __LINE__);
        home = env;
    }
    // Callers add "/..." themselves. A home of "/" becomes empty, and the result is still a
    // correct path.
    if (home.back() == '/') home.pop_back();
    return CopyOut(home.data(), u32(home.size()), buffer, capacity);
}

void MoveToTrash(SFileRef* ref) {
    SFileRef* r = Check(ref);
    if (r->isVolume) Fail(kErrExpectedFile, __LINE__);
    u8 name[255];
    // The name is copied first, because the reference's path changes with the move.
    const std::string item(reinterpret_cast<const char*>(name), GetName(r, name, sizeof name));
    std::string trash = HomeFolder();
    if (trash.size() > 512) trash.resize(512);
    trash += "/.Trash/";
    // The result is ignored: the folder usually exists already, and a real failure shows up in the
    // rename that follows.
    mkdir(trash.c_str(), 0700);
    const int e = MoveIntoTrash(r, trash, item);
    if (e == 0) return;
    // EXDEV says that the trash is on another volume, where rename cannot move the item; other
    // errors would not go away with a second trash.
    if (e != EXDEV) FailErrnoValue(e, __LINE__);
    // The home trash is on another volume: the item's own volume keeps a trash of its own.
    const std::string own = VolumeTrash(std::string(r->path, r->pathLength));
    // If the volume has no usable trash or the rename into it fails, the first reason, EXDEV, is
    // reported and the item stays where it is.
    if (own.empty() || MoveIntoTrash(r, own + "/", item) != 0) FailErrnoValue(EXDEV, __LINE__);
}

// Starts one remove program for the home trash and the volume trashes. The folders themselves go
// too; MoveToTrash makes them again when needed. The result is what StartProgram returns.
i32 EmptyTrash() {
    std::vector<std::string> trashes = {HomeFolder() + "/.Trash"};
    for (std::string& t : VolumeTrashes()) trashes.push_back(std::move(t));
    std::vector<char*> argv = {const_cast<char*>(UOutsidePrograms::GetPath(EOutsideProgram::Remove)),
                               const_cast<char*>("-R")};
    // The argument list points into these strings, so the vector must not change from here until
    // the program is started.
    for (std::string& t : trashes) argv.push_back(t.data());
    argv.push_back(nullptr);
    return USystem::StartProgram(argv.data(), nullptr);
}

bool ParseMountLine(const u8* line, u32 length, SVolumeInfo* out, SPString* name, SPString* type) {
    if (!out) Fail(ErrCode::InvalidValue, __LINE__);
    std::memset(out, 0, sizeof *out);
    if (!line) return false;
    SMountLine m;
    if (!SplitMountLine(line, length, &m)) return false;
    // Entries without a real device and the process file system are mounts but no volumes to show,
    // so they are left out.
    if (m.deviceLength == 4 && std::memcmp(m.device, "none", 4) == 0) return false;
    if (m.path == "/proc" || m.path.compare(0, 6, "/proc/") == 0) return false;
    u32 kindCode = 0, category = 61;
    // The first match decides, so a device with "cdrom" in its name is not classed by its prefix.
    // A device that matches nothing keeps kind 0 and category 61.
    if (Contains(m.device, m.deviceLength, "cdrom")) kindCode = 0x500, category = 63;
    else if (StartsWith(m.device, m.deviceLength, "/dev/hd")) kindCode = 0x400, category = 61;
    else if (StartsWith(m.device, m.deviceLength, "/dev/fd")) kindCode = 0x700, category = 65;
    else if (Contains(m.device, m.deviceLength, "@")) kindCode = 0x200, category = 62;
    // This also enters the volume in gVolumeList, from which GetVolumeOf later answers.
    out->ref = GetVolumeRef(reinterpret_cast<const u8*>(m.path.data()), u32(m.path.size()), category);
    SetText(name, m.path.data(), u32(m.path.size()), 255);
    SetText(type, m.type, m.typeLength, 63);
    // The mount line contains no sizes, so the capacities are set to all ones instead of a
    // misleading 0.
    out->capacityA = out->capacityB = ~u64(0);
    out->allOnes8 = ~u32(0);
    out->deviceKind = kindCode;
    out->itemKind = 136;
    out->category = category;
    return true;
}

void* ListVolumes(u32, u32* sizeOut) {
    if (sizeOut) *sizeOut = 0;
    u32 length = 0;
    std::vector<SVolumeInfo> records;
    std::vector<u8> strings;
    {
        UMemory::Owned<u8> owned(RunMount(&length));
        const u8* raw = owned.get();
        u32 start = 0;
        // Stops at kMaxVolumes records. Lines that are skipped do not count towards the limit.
        for (u32 i = 0; i < length && records.size() < kMaxVolumes; ++i) {
            if (raw[i] != '\n') continue;
            SVolumeInfo v;
            SPString name, type;
            if (ParseMountLine(raw + start, i - start, &v, &name, &type)) {
                // Until the final block exists, the three pointer fields hold offsets into
                // strings, since that vector moves while it grows. The last loop turns them into
                // addresses.
                v.name = reinterpret_cast<SPString*>(uptr(strings.size()));
                // Copies the length byte and the text in one go, which relies on text lying
                // directly behind len in SPString.
                strings.insert(strings.end(), &name.len, name.text + name.len);
                v.fsType = reinterpret_cast<SPString*>(uptr(strings.size()));
                strings.insert(strings.end(), &type.len, type.text + type.len);
                v.comment = reinterpret_cast<SPString*>(uptr(strings.size()));
                strings.push_back(0);
                records.push_back(v);
            }
            start = i + 1;
        }
    }
    u32 size = u32(8 + records.size() * sizeof(SVolumeInfo) + strings.size());
    // Unlike ListFolder, this returns a block even without entries; its count is then 0.
    u8* block = static_cast<u8*>(UMemory::AllocClear(size));
    reinterpret_cast<u32*>(block)[1] = u32(records.size());
    auto* out = reinterpret_cast<SVolumeInfo*>(block + 8);
    u8* text = block + 8 + records.size() * sizeof(SVolumeInfo);
    if (!strings.empty()) std::memcpy(text, strings.data(), strings.size());
    for (size_t i = 0; i < records.size(); ++i) {
        out[i] = records[i];
        out[i].name = reinterpret_cast<SPString*>(text + uptr(records[i].name));
        out[i].fsType = reinterpret_cast<SPString*>(text + uptr(records[i].fsType));
        out[i].comment = reinterpret_cast<SPString*>(text + uptr(records[i].comment));
    }
    if (sizeOut) *sizeOut = size;
    return block;
}

// Gives one shared reference per mount path. It stays in gVolumeList and DisposeRef leaves it
// alone, so callers may keep the pointer. The category given at the first call for a path is the
// one that stays.
SFileRef* GetVolumeRef(const u8* mountPath, u32 length, u32 category) {
    if (!mountPath || length == 0) Fail(ErrCode::InvalidValue, __LINE__);
    if (length == 1 && mountPath[0] == '/') return RootFolder();
    for (SFileRef* v = gVolumeList; v; v = v->nextVolume)
        if (v->pathLength == length && std::memcmp(v->path, mountPath, length) == 0) return v;
    // The record and its path share one cleared block; the extra byte is the path's ending zero.
    auto* v = static_cast<SFileRef*>(UMemory::AllocClear(u32(sizeof(SFileRef) + length + 1)));
    v->path = reinterpret_cast<char*>(v + 1);
    std::memcpy(v->path, mountPath, length);
    v->pathLength = length;
    v->fd = -1;
    v->kind = kItemVolume;
    v->isVolume = 1;
    v->volumeCategory = category;
    v->magic = kMagic;
    SFileRef** tail = &gVolumeList;
    while (*tail) tail = &(*tail)->nextVolume;
    *tail = v;
    return v;
}

SFileRef* GetVolumeOf(SFileRef* ref) {
    if (reinterpret_cast<uptr>(ref) == uptr(-2)) return ref;
    SFileRef* r = Check(ref);
    if (r->isVolume) return r;
    SFileRef* best = nullptr;
    // Of the mounts that hold the path the longest is the right one: for "/mnt/a/x", "/mnt/a" wins
    // over "/mnt". Only volumes already registered by reading mount lines are known here; without
    // a match the root is returned.
    for (SFileRef* v = gVolumeList; v; v = v->nextVolume)
        if (HoldsPath(v->path, v->pathLength, r->path, r->pathLength) && (!best || v->pathLength > best->pathLength))
            best = v;
    return best ? best : RootFolder();
}

void GetVolumeInfo(SFileRef* ref, SVolumeInfo* info) {
    if (!info) Fail(ErrCode::InvalidValue, __LINE__);
    std::string path = reinterpret_cast<uptr>(ref) == uptr(-2) ? std::string("/") : std::string(Check(ref)->path);
    // Saved because ParseMountLine clears the record. They are put back before the possible error
    // below, so the caller gets the buffers back either way.
    SPString* name = info->name;
    SPString* type = info->fsType;
    SPString* comment = info->comment;
    u32 length = 0;
    UMemory::Owned<u8> owned(RunMount(&length));
    const u8* raw = owned.get();
    const u8* bestLine = nullptr;
    u32 bestLength = 0;
    size_t bestPath = 0;
    for (u32 i = 0, start = 0; i < length; ++i) {
        if (raw[i] != '\n') continue;
        SMountLine m;
        // Looks for the longest mount path that holds the item. The comparison is strict, so of
        // two lines with the same path the first one stays.
        if (SplitMountLine(raw + start, i - start, &m) &&
            HoldsPath(m.path.data(), u32(m.path.size()), path.data(), u32(path.size())) &&
            (!bestLine || m.path.size() > bestPath)) {
            bestLine = raw + start;
            bestLength = i - start;
            bestPath = m.path.size();
        }
        start = i + 1;
    }
    const bool ok = bestLine && ParseMountLine(bestLine, bestLength, info, name, type);
    // The chosen line points into the output, so it can be freed only after the line has been
    // parsed.
    owned.reset();
    info->name = name;
    info->fsType = type;
    info->comment = comment;
    if (comment) comment->len = 0;
    if (!ok) Fail(kErrMissingVolume, __LINE__);
}

bool LaunchProgram(SFileRef* ref) {
    SFileRef* r = Check(ref);
    struct stat st;
    if (stat(r->path, &st) != 0) FailErrno(__LINE__);
    // Runs regular files with at least one of the three execute bits set; false lets the caller
    // treat the item as a document.
    if (!S_ISREG(st.st_mode) || !(st.st_mode & 0111)) return false;
    // The system refuses to execute a file that is open for writing, so the reference's own
    // descriptor has to be closed first.
    CloseFile(r);
    u32 end = FolderPartEnd(r->path, r->pathLength);
    // The program starts in its own folder.
    std::string folder = end ? std::string(r->path, end) : std::string("/");
    char* argv[] = {r->path, nullptr};
    USystem::StartProgram(argv, folder.c_str());
    return true;
}

void OpenWithDesktop(SFileRef* ref) {
    SFileRef* r = Check(ref);
    if (LaunchProgram(r)) return;
    OpenDocument(r);
}

void OpenDocument(SFileRef* ref) {
    SFileRef* r = Check(ref);
    std::string url = "file:" + std::string(r->path, r->pathLength);
    // Keeps the argument to at most 4095 bytes.
    if (url.size() > 4095) url.resize(4095);
    char* argv[] = {const_cast<char*>(UOutsidePrograms::GetPath(EOutsideProgram::Opener)),
                    const_cast<char*>("openURL"), url.data(), nullptr};
    USystem::StartProgram(argv, nullptr);
}

void RevealInFileManager(SFileRef* value) {
    SFileRef* parent = GetParentFolder(value, 1);
    // The parent reference is made here, so it is disposed here too, also when opening it raises.
    UMemory::Guard dispose([&parent] { DisposeRef(&parent); });
    OpenDocument(parent);
}

SFileRef* WatchFolder(FolderNoticeProc proc, void* context, SFileRef* folder, const u8* packed, u32 packedLength,
                      const SPString* name, u32 flags) {
    if (!proc) Fail(ErrCode::InvalidValue, __LINE__);
    // The deferred task must exist before it is scheduled below.
    Init();
    SFileRef* ref = OpenFolder(folder, packed, packedLength, name, flags);
    if (!ref) return nullptr;
    ref->watchProc = proc;
    ref->watchContext = context;
    // The first notice comes with the next deferred pass, without a change having happened, so the
    // caller can read the folder's initial state from its callback. Disposing the returned
    // reference ends the watch.
    ref->watchState = 1;
    ref->watchChanged = 0;
    UDeferredTask::Schedule(gWatchTask);
    ListAppend(&gWatchQueue, ref, 1);
    return ref;
}

bool TakeFolderChanged(SFileRef* ref) {
    SFileRef* r = Check(ref);
    // Valid only between WatchFolder and the first taken notice. Once this has returned true, the
    // state is 0 and another call raises ProtocolBreach.
    if (r->watchState != 1) Fail(ErrCode::ProtocolBreach, __LINE__);
    if (!r->watchChanged) return false;
    r->watchState = 0;
    return true;
}

void RewatchFolder(SFileRef* ref) {
    SFileRef* r = Check(ref);
    // The previous notice must have been taken before another can be asked for.
    if (r->watchState != 0 || !r->watchProc) Fail(ErrCode::ProtocolBreach, __LINE__);
    // The reference has a single list link, so it must be off both lists before it is appended.
    Unlist(r);
    UDeferredTask::Schedule(gWatchTask);
    ListAppend(&gWatchQueue, r, 1);
    r->watchState = 5;
    r->watchChanged = 0;
}

bool TakeFolderChanges(SFileRef* ref, void** listingOut, u32* sizeOut) {
    SFileRef* r = Check(ref);
    if (listingOut) *listingOut = nullptr;
    if (sizeOut) *sizeOut = 0;
    if (r->watchState != 5) Fail(ErrCode::ProtocolBreach, __LINE__);
    if (!r->watchChanged) return false;
    // The state returns to idle before the listing is read, so if that raises, the caller can
    // still ask again with RewatchFolder.
    r->watchState = 0;
    u32 size = 0;
    // An empty folder gives true with a null listing and size 0, which the caller must not take
    // for no change. Otherwise the caller frees the listing.
    void* listing = ListFolder(r, 0, &size);
    if (listingOut) *listingOut = listing;
    else UMemory::Free(&listing);
    if (sizeOut) *sizeOut = size;
    return true;
}

void DeliverFolderNotices() {
    // Notices asked for by the callbacks wait for the next pass.
    while (SFileRef* r = gWatchQueue.head) {
        // The queue is moved over completely before the first callback runs. A callback that asks
        // again goes to the queue and waits; with a single list, this loop would then never end.
        ListRemove(&gWatchQueue, r);
        ListAppend(&gWatchDelivery, r, 2);
    }
    while (SFileRef* r = gWatchDelivery.head) {
        // Taken off the list before the call, so the callback may dispose the reference or queue
        // it again. If it disposes another waiting one, Unlist removes that from the delivery
        // list.
        ListRemove(&gWatchDelivery, r);
        r->watchChanged = 1;
        if (r->watchProc) CallNotice(r, 0);
    }
}

void HandleWatchEvent(SEventSourceId, SFileRef* ref, u32 flags) {
    SFileRef* r = Check(ref);
    // An idle reference has no notice outstanding, and events other than forced ones are ignored.
    if (r->watchState == 0 || !(flags & kEventForced) || !r->watchProc) return;
    r->watchChanged = 1;
    CallNotice(r, kEventForced);
}

}  // namespace UFileSys
