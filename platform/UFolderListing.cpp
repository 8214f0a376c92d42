/*
 * Walks a folder tree in small steps and records the items found in one flat, growing memory block
 * that can be kept, handed over and read back. Start writes the header and the root record, Step
 * keeps one frame per open folder while AppendEntry adds records parent first, and Finish appends
 * an index of name masks and record offsets. Until Finish fills in the header count, lookups
 * through the index find no entries. Because a subtree is one unbroken run of entries, NextChild
 * and Search can skip or scan it using the descendant count alone.
 */
#include "platform/UFolderListing.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "core/UArray.h"
#include "core/UError.h"
#include "core/UFileType.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "core/UWire.h"
#include "platform/UTimer.h"

namespace {
constexpr u32 kTag = ModuleTag("FCT");
constexpr u32 kMagic = 0x9AEAE7D3;
constexpr u32 kFileMagic = FourCC("%FlZ");
// First four bytes of the block; NewFromData refuses data that starts with anything else.
constexpr u32 kHeaderSize = 48;
// Header bytes in use: magic at 0, version at 4, category code at 7, entry count at 8, index
// offset at 12, listing time at 16. The first record follows at 48.
constexpr u32 kRecordSize = 44;
// Size of the frame stack, so the root plus 47 nested folders can be open at once.
constexpr u32 kMaxDepth = 48;
// Idle must stay 0, because a new listing comes from cleared memory and its state is not set
// separately.
constexpr u8 kStateIdle = 0, kStateFirstNotice = 1, kStateListing = 2, kStateRecording = 3, kStateDone = 255;

// One open folder on the way down from the root. The frame owns the folder reference, the raw
// listing block and the sorted pointer array.
struct SFrame {
    SFileRef* folder;
    void* listing;
    // Sorted pointers into the listing block, so they are valid only as long as that block is.
    SFileInfo** entries;
    // Next entry to record; it survives while a subfolder is walked, so the parent resumes where
    // it stopped.
    u32 next;
    u32 count;
    u32 entryIndex;
    // Kept as an offset rather than a pointer, since the data block can move when it grows.
    u32 recordOffset;
    // Running byte total when the folder was entered; the difference on leaving is the folder's
    // size.
    u64 totalAtEntry;
    u64 device;          // identity of the folder, for the link-loop check
    u64 inode;
};
}  // namespace

struct SFolderListing {
    u32 magic;
    FolderNoticeProc noticeProc;
    void* noticeContext;
    u32 flags;
    u8* data;
    // Bytes written so far. It must not exceed capacity, as free space is computed by unsigned
    // subtraction.
    u32 used;
    u32 capacity;
    // Sum of the sizes of file entries only; folders get theirs from differences of this total.
    u64 totalBytes;
    u32 count;
    u8 state;
    // Index of the current frame, not the number of frames: 0 means the root folder is being
    // worked on.
    u8 depth;
    u8 progressChanged;
    u64 lastProgressReport;
    SFrame frames[kMaxDepth];
    SPString currentName;
};

namespace {

// Guards the public calls against null and against objects whose magic does not match. It also
// drops const, so readers and writers can share it.
SFolderListing* Check(const SFolderListing* l) {
    if (!l || l->magic != kMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return const_cast<SFolderListing*>(l);
}

// Maps a character to one of 32 classes, one per bit of a name mask, or 255 for none. Case and
// accents are folded: 'E', 'e' and 0xE9 all give 4. Digits share one class, as do several
// punctuation marks, so equal classes do not mean equal characters.
u8 ClassOf(u8 c) {
    if (c >= 'a' && c <= 'z') return u8(c - 'a');
    if (c >= 'A' && c <= 'Z') return u8(c - 'A');
    if (c >= '0' && c <= '9') return 26;
    switch (c) {
        case ' ': return 27;
        case '.': return 28;
        case '-': return 29;
        case '!': case '&': case '*': case '/': case '?': return 30;
        case '(': case ')': case '[': case ']': case '{': case '}': return 31;
    }
    if ((c >= 0xC0 && c <= 0xC6) || (c >= 0xE0 && c <= 0xE6)) return 'a' - 'a';
    if (c == 0xC7 || c == 0xE7) return 'c' - 'a';
    if ((c >= 0xC8 && c <= 0xCB) || (c >= 0xE8 && c <= 0xEB)) return 'e' - 'a';
    if ((c >= 0xCC && c <= 0xCF) || (c >= 0xEC && c <= 0xEF)) return 'i' - 'a';
    if (c == 0xD1 || c == 0xF1) return 'n' - 'a';
    if ((c >= 0xD2 && c <= 0xD6) || c == 0xD8 || (c >= 0xF2 && c <= 0xF6) || c == 0xF8) return 'o' - 'a';
    if ((c >= 0xD9 && c <= 0xDC) || (c >= 0xF9 && c <= 0xFC)) return 'u' - 'a';
    if (c == 0xDD || c == 0xFD || c == 0xFF || c == 0x9F) return 'y' - 'a';
    return 255;
}

// The text sort order, exact on ties.
int CompareNames(const SPString* a, const SPString* b) {
    return UText::Compare(a ? a->text : nullptr, a ? a->len : 0, b ? b->text : nullptr, b ? b->len : 0, 0);
}

bool ContainsFolded(const u8* text, u32 n, const u8* what, u32 w) {
    return w == 0 || UText::Find(what, w, text, n, true) != nullptr;
}

// Makes room for need more bytes. Capacity rises by 0x20000 up to 0x100000 and by 0x40000 beyond
// that, and is refused before it could pass 0x7FFFFFFF. The block may move, so pointers into
// l->data must be taken again afterwards.
void Grow(SFolderListing* l, u32 need) {
    while (l->capacity - l->used < need) {
        u32 step = l->capacity <= 0x100000 ? 0x20000 : 0x40000;
        if (l->capacity > 0x7FFFFFFFu - step) UError::ThrowAt(ErrCode::OutOfMemory, kTag, __LINE__);
        l->data = static_cast<u8*>(UMemory::Resize(l->data, l->capacity + step));
        l->capacity += step;
    }
}

// A record that lies wholly inside the block, found through the index.
struct SRecord {
    u32 offset;
    u64 size, modified, changed;
    u32 kind, descendants, parent;
    u8 typeNumber, typeLength, nameLength, commentLength;
    // The three text pointers refer to the listing's own block and are not terminated; use them
    // with their lengths, and not after the block has moved or been freed.
    const u8* name;
    const u8* type;
    const u8* comment;
};

u32 HeaderCount(const SFolderListing* l) { return UWire::GetU32(l->data + 8); }

// Reads the fixed 44 bytes in the order AppendEntry writes them, then checks that the three texts
// fit in what remains. The offset is 64-bit, so adding the record size cannot wrap even for a
// damaged 32-bit offset.
bool RecordAtOffset(const SFolderListing* l, u64 offset, SRecord* r) {
    if (offset < kHeaderSize || offset + kRecordSize > l->used) return false;
    UWire::Reader in(l->data, l->used, kTag);
    in.Seek(size_t(offset));
    r->offset = u32(offset);
    r->size = in.U64();
    r->modified = in.U64();
    r->changed = in.U64();
    r->kind = in.U32();
    r->descendants = in.U32();
    r->parent = in.U32();
    // The four zero bytes that AppendEntry writes after the parent.
    in.Skip(4);
    r->typeNumber = in.U8();
    r->typeLength = in.U8();
    r->nameLength = in.U8();
    r->commentLength = in.U8();
    if (u32(r->nameLength) + r->typeLength + r->commentLength > in.Remaining()) return false;
    r->name = in.Bytes(r->nameLength);
    r->type = in.Bytes(r->typeLength);
    r->comment = in.Bytes(r->commentLength);
    return true;
}

// The index is two tables of 32-bit values, masks first and record offsets second, hence 8 bytes
// per entry. The sum is done in 64 bits so that a huge count cannot wrap and pass.
bool IndexOk(const SFolderListing* l) {
    if (!l->data || l->used < kHeaderSize) return false;
    u64 count = HeaderCount(l), at = UWire::GetU32(l->data + 12);
    return at + 8 * count <= l->used;
}

bool Record(const SFolderListing* l, u32 index, SRecord* r) {
    if (!IndexOk(l) || index >= HeaderCount(l)) return false;
    u64 count = HeaderCount(l), at = UWire::GetU32(l->data + 12);
    // Skips the mask table to reach the offsets. With 3 entries and an index at 200, the offset of
    // entry 1 is read at 200 + 12 + 4 = 216.
    return RecordAtOffset(l, UWire::GetU32(l->data + at + 4 * count + 4 * u64(index)), r);
}

// Does no checking of its own: the caller must have passed IndexOk and kept index below the header
// count.
u32 IndexMask(const SFolderListing* l, u32 index) { return UWire::GetU32(l->data + UWire::GetU32(l->data + 12) + 4 * u64(index)); }

// A type text stored in the record wins and is cut to the capacity; otherwise the name is looked
// up by the type number.
u32 TypeNameOf(const SRecord& r, u8* buffer, u32 capacity) {
    if (r.typeLength) {
        u32 n = r.typeLength < capacity ? r.typeLength : capacity;
        std::memcpy(buffer, r.type, n);
        return n;
    }
    return UFileType::GetTypeName(r.typeNumber, buffer, capacity, nullptr);
}

// Copies a record into the caller's info. The three strings are optional, and only those that info
// points at are filled.
void Decode(const SRecord& r, SFileInfo* info) {
    if (!info) return;
    UFileSys::ClearInfo(info);
    SPString* name = info->name;
    SPString* type = info->typeName;
    SPString* comment = info->comment;
    info->size = r.size;
    info->modified = r.modified;
    info->statusChanged = r.changed;
    info->kind = r.kind;
    if (name) {
        name->len = r.nameLength;
        std::memcpy(name->text, r.name, r.nameLength);
    }
    if (type) type->len = u8(TypeNameOf(r, type->text, 63));
    if (comment) {
        comment->len = r.commentLength;
        std::memcpy(comment->text, r.comment, r.commentLength);
    }
}

// Releases what the frame owns and zeroes it, so a later Dispose does not release the same things
// again.
void DisposeFrame(SFrame* f) {
    UFileSys::DisposeRef(&f->folder);
    UMemory::Free(&f->listing);
    UMemory::Free(&f->entries);
    *f = SFrame{};
}

// Uses stat, which follows links, so a link to a folder yields the identity of its target. The
// loop check depends on that.
bool ItemIdentity(SFileRef* ref, u64* device, u64* inode) {
    struct stat st;
    if (stat(UFileSys::GetPath(ref, nullptr), &st) != 0) return false;
    *device = u64(st.st_dev);
    *inode = u64(st.st_ino);
    return true;
}

SFrame OpenFrame(SFolderListing* l, SFileRef* parent, const SPString* name) {
    SFrame f{};
    f.folder = UFileSys::WatchFolder(l->noticeProc, l->noticeContext, parent, nullptr, 0, name, 1);
    if (!ItemIdentity(f.folder, &f.device, &f.inode)) f.device = f.inode = ~u64(0);
    return f;
}

// A folder that went away after its parent was listed: it stays in the listing, empty.
bool IsGone(const SError& e) { return e.code == 0x30066 || e.code == 0x30068 || e.code == 0x3006b; }

// Copies only the bytes in use; a null source gives an empty name.
void SetName(SPString* dst, const SPString* src) {
    dst->len = src ? src->len : 0;
    if (dst->len) std::memcpy(dst->text, src->text, dst->len);
}

}  // namespace

namespace UFolderListing {

// Sets one bit for each character class present. "Ab 1" gives bits 0, 1, 27 and 26, that is
// 0x0C000003. Characters without a class set no bit, so they cannot cause a wrong rejection in
// Search.
u32 GetNameMask(const u8* name, u32 length) {
    u32 mask = 0;
    for (u32 i = 0; i < length; ++i) {
        u8 c = ClassOf(name[i]);
        if (c != 255) mask |= 1u << c;
    }
    return mask;
}

// Wraps an existing block without copying it, or makes an empty listing ready for Start when
// length is 0. On success the listing owns data and Dispose frees it; if a check throws, ownership
// has not passed.
SFolderListing* NewFromData(u8* data, u32 length, u32 flags) {
    if (length) {
        if (!data) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
        UWire::Reader in(data, length, kTag);
        if (length < kHeaderSize) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
        if (in.U32() != kFileMagic) UError::ThrowAt(ErrCode::BadFormat, kTag, __LINE__);
        if (in.U16() != 1) UError::ThrowAt(ErrCode::BadVersion, kTag, __LINE__);
        in.Skip(2);
        u64 count = in.U32(), at = in.U32();
        // Both values are 64-bit here, so the index end is compared without overflow.
        if (count > length || at > length || at + 8 * count > length) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    }
    auto* l = static_cast<SFolderListing*>(UMemory::AllocClear(sizeof(SFolderListing)));
    l->flags = flags;
    if (length) {
        l->data = data;
        l->used = l->capacity = length;
        l->count = HeaderCount(l);
        // Loaded data counts as finished, so Start refuses it and IsBusy is false.
        l->state = kStateDone;
    }
    l->magic = kMagic;
    return l;
}

// Clears the caller's pointer first, then the magic, before freeing. Frames still open from an
// unfinished walk are released too.
void Dispose(SFolderListing** ref) {
    if (!ref || !*ref) return;
    SFolderListing* l = *ref;
    *ref = nullptr;
    if (l->magic != kMagic) return;
    l->magic = 0;
    UMemory::Free(&l->data);
    for (SFrame& f : l->frames) DisposeFrame(&f);
    UMemory::Free(&l);
}

// Begins a listing: writes the header, records the folder as entry 0 and opens it as the first
// frame. It needs an idle listing without data. The returned reference still belongs to the frame
// and is disposed of when the walk finishes or the listing is disposed.
SFileRef* Start(SFolderListing* listing, SFileRef* folder, FolderNoticeProc proc, void* context) {
    SFolderListing* l = Check(listing);
    if (!folder || !proc) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (l->data || l->state != kStateIdle) UError::ThrowAt(ErrCode::ProtocolBreach, kTag, __LINE__);
    l->noticeProc = proc;
    l->noticeContext = context;
    // A failed start leaves the listing empty, ready for another.
    UMemory::Guard undo([l] {
        UMemory::Free(&l->data);
        l->used = l->capacity = 0;
        l->count = 0;
    });
    l->data = static_cast<u8*>(UMemory::AllocClear(0x20000));
    l->capacity = 0x20000;
    l->used = kHeaderSize;
    UWire::PutU32(l->data, kFileMagic);
    UWire::PutU16(l->data + 4, 1);
    UWire::PutU64(l->data + 16, UTimer::GetCurrentTime());
    SPString name, type, comment;
    SFileInfo info{};
    info.name = &name;
    info.typeName = &type;
    info.comment = &comment;
    UFileSys::GetInfo(folder, &info);
    l->totalBytes = 0;
    l->count = 0;
    // The root names itself as parent, so code that climbs upwards must stop at index 0.
    u32 offset = AppendEntry(l, &info, 0);
    u32 category = UFileSys::GetCategory(folder);
    // Any category other than 61 and 63 is stored as 1, which GetSummary reports as 40.
    l->data[7] = category == 61 ? 2 : (category == 63 ? 3 : 1);
    SFrame f = OpenFrame(l, folder, nullptr);
    f.entryIndex = 0;
    f.recordOffset = offset;
    f.totalAtEntry = 0;
    l->frames[0] = f;
    // The calls that can fail are behind us, so the state changes only once the block and the
    // first frame are in place.
    undo.Dismiss();
    l->state = kStateFirstNotice;
    l->depth = 0;
    l->currentName.len = 0;
    l->progressChanged = 0;
    l->lastProgressReport = 0;
    return l->frames[0].folder;
}

// Advances the walk without waiting. A result of 1 means call again later, either because nothing
// has arrived yet or because a subfolder was just opened; 0 comes from the call that completes the
// root. Each folder passes through first notice, listing and recording, and finishing a subfolder
// resumes its parent within the same call.
u32 Step(SFolderListing* listing) {
    SFolderListing* l = Check(listing);
    for (;;) {
        SFrame* f = &l->frames[l->depth];
        bool finished = false;
        if (l->state == kStateFirstNotice) {
            if (!UFileSys::TakeFolderChanged(f->folder)) return 1;
            // A folder that matches one above it is finished at once: its entry stays in the
            // listing with no descendants and a size of 0.
            if ((l->flags & kListingFollowLinks) && l->depth != 0) {
                // A link back to a folder on the way down would be walked for ever: the folder's
                // identity (device and inode) is compared with every folder above it.
                for (u32 d = 0; d < l->depth && !finished; ++d)
                    finished = l->frames[d].device == f->device && l->frames[d].inode == f->inode;
            }
            if (!finished) {
                UFileSys::RewatchFolder(f->folder);
                l->state = kStateListing;
                return 1;
            }
        } else if (l->state == kStateListing) {
            void* block = nullptr;
            u32 size = 0;
            bool gone = false;
            try {
                if (!UFileSys::TakeFolderChanges(f->folder, &block, &size)) return 1;
            } catch (const SError& e) {
                // Only a folder below the root may vanish quietly; for the root itself the error
                // goes to the caller.
                if (l->depth == 0 || !IsGone(e)) throw;
                gone = true;
            }
            if (gone || !block) {
                finished = true;
            } else {
                // Handed to the frame before anything else can throw, so the block is released
                // with the frame.
                f->listing = block;
                // The block starts with 8 bytes, the second 32-bit value being the entry count;
                // the SFileInfo records follow.
                f->count = reinterpret_cast<u32*>(block)[1];
                auto* records = reinterpret_cast<SFileInfo*>(static_cast<u8*>(block) + 8);
                f->entries = static_cast<SFileInfo**>(UMemory::Alloc(u32(f->count * sizeof(SFileInfo*))));
                for (u32 i = 0; i < f->count; ++i) f->entries[i] = &records[i];
                // Sorts pointers instead of records. This order decides the order of siblings in
                // the finished listing.
                UArray::HeapSort(
                    reinterpret_cast<uptr*>(f->entries), f->count,
                    [](void*, uptr a, uptr b) {
                        return CompareNames(reinterpret_cast<const SFileInfo*>(a)->name,
                                            reinterpret_cast<const SFileInfo*>(b)->name);
                    },
                    nullptr);
                f->next = 0;
                l->state = kStateRecording;
            }
        } else if (l->state != kStateRecording) {
            // An idle or finished listing has nothing to do, and this answer is 1 as well; IsBusy
            // tells the cases apart.
            return 1;
        }
        if (!finished && l->state == kStateRecording) {
            // With link following on, entries carrying bit 64 are opened like folders.
            u32 leadMask = kItemFolder | ((l->flags & kListingFollowLinks) ? 64u : 0u);
            while (f->next < f->count) {
                SFileInfo* e = f->entries[f->next];
                u32 offset = AppendEntry(l, e, f->entryIndex);
                if (e->kind & leadMask) {
                    if (u32(l->depth) + 1 >= kMaxDepth) UError::ThrowAt(0x30079, kTag, __LINE__);
                    // Advances before opening, so the parent goes on with the next sibling whether
                    // the child is walked or turns out to be gone.
                    ++f->next;
                    SFrame g;
                    try {
                        g = OpenFrame(l, f->folder, e->name);
                    } catch (const SError& error) {
                        if (!IsGone(error)) throw;
                        continue;
                    }
                    // AppendEntry has just counted this entry, so its index is one less than the
                    // count.
                    g.entryIndex = l->count - 1;
                    g.recordOffset = offset;
                    g.totalAtEntry = l->totalBytes;
                    // The child is walked before the parent's next entry is recorded, which keeps
                    // each subtree in one run.
                    l->frames[++l->depth] = g;
                    l->state = kStateFirstNotice;
                    SetName(&l->currentName, e->name);
                    l->progressChanged = 1;
                    return 1;
                }
                ++f->next;
            }
            finished = true;
        }
        if (!finished) return 1;
        // The folder is done: its descendants and size, then back to its parent in this step.
        UWire::PutU32(l->data + f->recordOffset + 28, l->count - f->entryIndex - 1);
        // Byte 0 of the record holds the size and byte 28 the descendants. For a folder at entry 5
        // with the count now 9, the descendants are 9 - 5 - 1 = 3. The size is what the running
        // total gained since entry and replaces the one first recorded.
        UWire::PutU64(l->data + f->recordOffset, l->totalBytes - f->totalAtEntry);
        DisposeFrame(f);
        if (l->depth == 0) {
            Finish(l);
            l->state = kStateDone;
            return 0;
        }
        --l->depth;
        l->state = kStateRecording;
    }
}

bool IsBusy(const SFolderListing* listing) {
    const SFolderListing* l = Check(listing);
    return l->state != kStateIdle && l->state != kStateDone;
}

// Fills the requested values on every call; the result tells whether a newly entered folder is
// worth showing. An interval of 0 turns the time limit off.
bool GetProgress(SFolderListing* listing, SPString* name, u32* count, u64* bytes, u32 intervalMs) {
    SFolderListing* l = Check(listing);
    if (name) SetName(name, &l->currentName);
    if (count) *count = l->count;
    if (bytes) *bytes = l->totalBytes;
    bool changed = l->progressChanged;
    l->progressChanged = 0;
    if (changed && intervalMs) {
        u64 now = UTimer::GetMilliseconds();
        // Zero means nothing was reported yet, so the first change gets through. With an interval
        // of 500, a change 300 ms after the last report returns false.
        if (l->lastProgressReport && now - l->lastProgressReport < intervalMs) return false;
        l->lastProgressReport = now;
    }
    return changed;
}

// The block stays owned by the listing and may move while the walk is still adding entries.
u8* GetData(const SFolderListing* listing, u32* sizeOut) {
    const SFolderListing* l = Check(listing);
    if (sizeOut) *sizeOut = l->used;
    return l->data;
}

// Passes ownership of the block to the caller and leaves the listing without data. The state is
// unchanged, so a finished listing cannot be started again.
u8* TakeData(SFolderListing* listing, u32* sizeOut) {
    SFolderListing* l = Check(listing);
    u8* data = l->data;
    if (sizeOut) *sizeOut = data ? l->used : 0;
    l->data = nullptr;
    l->used = l->capacity = 0;
    return data;
}

// Reads the root record directly at its fixed offset, without the index. If no root record can be
// read, the requested values are all 0.
void GetSummary(const SFolderListing* listing, u32* category, u64* totalBytes, u32* itemCount, u64* listedTime,
                u64* modified) {
    const SFolderListing* l = Check(listing);
    SRecord r{};
    bool ok = l->data && l->used > 91 && RecordAtOffset(l, kHeaderSize, &r);
    u8 code = ok ? l->data[7] : 0;
    if (category) *category = !ok ? 0 : (code == 2 ? 61 : (code == 3 ? 63 : (code == 1 ? 40 : 0)));
    if (totalBytes) *totalBytes = ok ? r.size : 0;
    if (itemCount) *itemCount = ok ? r.descendants : 0;
    if (listedTime) *listedTime = ok ? UWire::GetU64(l->data + 16) : 0;
    if (modified) *modified = ok ? r.modified : 0;
}

// For an index that cannot be read it returns false and leaves the outputs untouched.
bool GetEntryInfo(const SFolderListing* listing, u32 index, SFileInfo* info, u32* descendants) {
    const SFolderListing* l = Check(listing);
    SRecord r;
    if (!Record(l, index, &r)) return false;
    Decode(r, info);
    if (descendants) *descendants = r.descendants;
    return true;
}

bool GetEntryKind(const SFolderListing* listing, u32 index, u32* kind) {
    const SFolderListing* l = Check(listing);
    SRecord r;
    if (!Record(l, index, &r)) return false;
    if (kind) *kind = r.kind;
    return true;
}

// Steps through the direct children of parent. Set the cursor to 0 to begin; it then holds the
// index of the child returned, and becomes ~0 at the end, after which further calls keep returning
// false.
bool NextChild(const SFolderListing* listing, u32 parent, u32* cursor, SFileInfo* info) {
    const SFolderListing* l = Check(listing);
    if (!cursor) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    u64 candidate;
    if (*cursor == 0) {
        candidate = u64(parent) + 1;
    } else {
        SRecord cur;
        if (*cursor == ~u32(0) || !Record(l, *cursor, &cur)) {
            *cursor = ~u32(0);
            return false;
        }
        // Jumps over the whole subtree of the current child. A folder at entry 1 with 3
        // descendants occupies entries 1 to 4, so the next sibling can only be entry 5.
        candidate = u64(*cursor) + 1 + ((cur.kind & (kItemFolder | 64)) ? cur.descendants : 0);
    }
    SRecord r;
    // Past the last child the candidate belongs to another parent, and this comparison ends the
    // iteration.
    if (candidate < HeaderCount(l) && IndexOk(l) && Record(l, u32(candidate), &r) && r.parent == parent &&
        candidate != parent) {
        *cursor = u32(candidate);
        Decode(r, info);
        return true;
    }
    *cursor = ~u32(0);
    return false;
}

bool GetParentEntry(const SFolderListing* listing, u32 index, u32* parentOut, SFileInfo* info) {
    const SFolderListing* l = Check(listing);
    if (parentOut) *parentOut = ~u32(0);
    SRecord r, p;
    // The root has no parent to report, and a parent that does not precede its child is rejected
    // as damaged data.
    if (index == 0 || !Record(l, index, &r) || r.parent >= index || !Record(l, r.parent, &p)) return false;
    if (parentOut) *parentOut = r.parent;
    Decode(p, info);
    return true;
}

// Builds a path block from the root down to the entry: a 16-bit count, then for each name a 16-bit
// zero, a length byte and the text. Names of 1 and 2 bytes give 2 + 4 + 5 = 11 bytes. The caller
// owns the block; an unreadable chain or one longer than 256 names gives null.
u8* GetEntryPath(const SFolderListing* listing, u32 index, u32* sizeOut) {
    const SFolderListing* l = Check(listing);
    if (sizeOut) *sizeOut = 0;
    SRecord chain[256];
    u32 n = 0;
    u64 total = 2;
    SRecord r;
    if (!Record(l, index, &r)) return nullptr;
    for (;;) {
        if (n == 0xFFFF || n >= sizeof chain / sizeof chain[0]) return nullptr;
        chain[n++] = r;
        total += 3 + r.nameLength;
        if (index == 0) break;
        // Parents always come before their children, so the chain ends.
        if (r.parent >= index || !Record(l, r.parent, &r)) return nullptr;
        // r already holds the parent's record here, so the index comes from the saved child.
        index = chain[n - 1].parent;
    }
    u8* block = static_cast<u8*>(UMemory::Alloc(u32(total)));
    UWire::Writer out(block, size_t(total), kTag);
    out.U16(u16(n));
    // The chain was collected from the entry upwards, so it is written backwards to put the root
    // first.
    for (u32 i = n; i-- > 0;) {
        out.U16(0);
        out.U8(chain[i].nameLength);
        out.Bytes(chain[i].name, chain[i].nameLength);
    }
    if (sizeOut) *sizeOut = u32(total);
    return block;
}

// Returns the index of the first matching child, or 0 for none. Zero is unambiguous because the
// root is nobody's child.
u32 FindChildByName(const SFolderListing* listing, u32 parent, const u8* name, u32 length, u32 ignoreCase) {
    const SFolderListing* l = Check(listing);
    u32 cursor = 0;
    SPString n;
    SFileInfo info{};
    info.name = &n;
    while (NextChild(l, parent, &cursor, &info)) {
        if (UText::Equal(n.text, n.len, name, length, ignoreCase != 0)) return cursor;
    }
    return 0;
}

// Scans the descendants of start, excluding start itself, and returns the indexes that meet every
// condition. The cheap mask test runs first, and the texts are compared only for entries that pass
// it and the ranges.
u32* Search(const SFolderListing* listing, u32 start, const SListingSearch* spec, u32* countOut) {
    const SFolderListing* l = Check(listing);
    if (countOut) *countOut = 0;
    if (!spec) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (!l->data || l->used < kHeaderSize || !IndexOk(l)) return nullptr;
    u32 count = HeaderCount(l);
    if (start >= count) UError::ThrowAt(ErrCode::NoSuchItem, kTag, __LINE__);
    SRecord top;
    if (!Record(l, start, &top)) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    bool whole = spec->options & 1;
    u32 required = GetNameMask(spec->nameText.text, spec->nameText.len);
    // Words are matched separately, so a name need not contain the space: "foo bar" also finds
    // "barfoo".
    if (!whole) required &= ~(1u << 27);
    // Words of the name text.
    struct SWord {
        const u8* text;
        u32 length;
    } words[128];
    u32 wordCount = 0;
    if (whole) {
        words[wordCount++] = {spec->nameText.text, spec->nameText.len};
    } else {
        for (u32 i = 0; i < spec->nameText.len;) {
            while (i < spec->nameText.len && spec->nameText.text[i] == ' ') ++i;
            u32 s = i;
            while (i < spec->nameText.len && spec->nameText.text[i] != ' ') ++i;
            if (i > s && wordCount < 128) words[wordCount++] = {spec->nameText.text + s, i - s};
        }
    }
    // Two zeros mean no limit. The bounds are inclusive and may come in either order, so 10 and 5
    // accept 5 to 10.
    auto inRange = [](u64 v, u64 a, u64 b) {
        if (a == 0 && b == 0) return true;
        u64 lo = a < b ? a : b, hi = a < b ? b : a;
        return v >= lo && v <= hi;
    };
    u32 limit = spec->maxResults ? spec->maxResults : 1000;
    u64 end = u64(start) + top.descendants;
    // Keeps a damaged descendant count from leading the scan past the last entry.
    if (end >= count) end = count - 1;
    UMemory::Owned<u32> results;
    u32 found = 0, capacity = 0;
    for (u64 i = u64(start) + 1; i <= end && found < limit; ++i) {
        // A name lacking one of the required classes cannot contain the text, so its record is not
        // even decoded.
        if ((IndexMask(l, u32(i)) & required) != required) continue;
        SRecord r;
        if (!Record(l, u32(i), &r)) continue;
        if (!inRange(r.size, spec->sizeA, spec->sizeB) || !inRange(r.modified, spec->modifiedA, spec->modifiedB) ||
            !inRange(r.changed, spec->changedA, spec->changedB))
            continue;
        if (spec->typeText.len) {
            u8 type[64];
            u32 tn = TypeNameOf(r, type, sizeof type);
            if (!ContainsFolded(type, tn, spec->typeText.text, spec->typeText.len)) continue;
        }
        bool all = true;
        for (u32 w = 0; w < wordCount && all; ++w) all = ContainsFolded(r.name, r.nameLength, words[w].text, words[w].length);
        if (!all) continue;
        if (found == capacity) {
            capacity = capacity ? capacity * 2 : 16;
            auto* grown = static_cast<u32*>(UMemory::Resize(results.get(), capacity * 4));
            results.release();   // Resize moved it
            results.reset(grown);
        }
        results.get()[found++] = u32(i);
    }
    if (countOut) *countOut = found;
    return results.release();
}

// Adds one record at the end of the block and returns its offset, which Step needs later to fill
// in the folder's totals. The parent must already be recorded, since the readers expect lower
// indexes for parents.
u32 AppendEntry(SFolderListing* listing, const SFileInfo* info, u32 parent) {
    SFolderListing* l = Check(listing);
    if (!info) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // The largest record is 44 + 3 * 255 + 3 = 812 bytes, so 1024 free bytes are enough for any
    // entry.
    if (l->capacity - l->used < 1024) Grow(l, 1024);
    const SPString* name = info->name;
    const SPString* type = info->typeName;
    const SPString* comment = info->comment;
    u16 number = type ? UFileType::GetTypeNumber(type->text, type->len) : 0;
    // The type text is stored only when it has no number and the flag asks for it.
    u8 typeLength = (number == 0 && (l->flags & kListingStoreTypes) && type) ? type->len : 0;
    u8 commentLength = ((l->flags & kListingStoreComments) && comment) ? comment->len : 0;
    u8 nameLength = name ? name->len : 0;
    if (number > 255) number = 0;
    // Rounds up to a multiple of 4. A name of 5 bytes alone needs 49 bytes and takes 52. Finish
    // repeats this formula to find the next record, so both must change together.
    u32 length = (kRecordSize + nameLength + typeLength + commentLength + 3) & ~3u;
    u32 offset = l->used;
    u8* p = l->data + offset;
    // Zeroes the tail before the fields are written, so padding bytes have a fixed value and real
    // data overwrites the rest.
    UWire::PutU32(p + length - 4, 0);
    UWire::Writer out(p, length, kTag);
    out.U64(info->size);
    out.U64(info->modified);
    out.U64(info->statusChanged);
    out.U32(info->kind);
    // Placeholder for the descendants, filled in by Step when a folder is done.
    out.U32(0);
    out.U32(parent);
    out.U32(0);
    out.U8(u8(number));
    out.U8(typeLength);
    out.U8(nameLength);
    out.U8(commentLength);
    if (nameLength) out.Bytes(name->text, nameLength);
    if (typeLength) out.Bytes(type->text, typeLength);
    if (commentLength) out.Bytes(comment->text, commentLength);
    l->used += length;
    if (info->kind & kItemFile) l->totalBytes += info->size;
    ++l->count;
    return offset;
}

// Appends the index and publishes the count in the header. It must follow the last AppendEntry,
// since the records have to stay contiguous up to the index.
void Finish(SFolderListing* listing) {
    SFolderListing* l = Check(listing);
    u64 need = u64(l->count) * 8;
    if (need > 0x7FFFFFFFu) UError::ThrowAt(ErrCode::OutOfMemory, kTag, __LINE__);
    if (l->capacity - l->used < need) {
        l->data = static_cast<u8*>(UMemory::Resize(l->data, u32(l->used + need)));
        l->capacity = u32(l->used + need);
    }
    u32 indexAt = l->used;
    UWire::PutU32(l->data + 8, l->count);
    UWire::PutU32(l->data + 12, indexAt);
    u32 offset = kHeaderSize;
    for (u32 i = 0; i < l->count; ++i) {
        // Bytes 41, 42 and 43 of a record are the type, name and comment lengths; the name text
        // comes directly after the fixed part.
        u8 nameLength = l->data[offset + 42];
        u32 length = (kRecordSize + nameLength + l->data[offset + 41] + l->data[offset + 43] + 3) & ~3u;
        UWire::PutU32(l->data + indexAt + 4 * i, GetNameMask(l->data + offset + kRecordSize, nameLength));
        // The offsets form the second table, starting right after the last mask.
        UWire::PutU32(l->data + indexAt + 4 * (l->count + i), offset);
        offset += length;
    }
    l->used = u32(indexAt + need);
}

}  // namespace UFolderListing
