/*
 * Keeps the file's partly filled last page in memory between appends. Open loads that tail, Append
 * joins it with new bytes for one write and then works out the next tail, and AppendLine builds a
 * stamped line and hands it to Append. Between calls, the first pageUsed bytes of page equal the
 * file's bytes from length - pageUsed on, so nothing else may change the file while it is open.
 */
#include "platform/UJournalFile.h"

#include <cstring>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "core/UTime.h"
#include "platform/UFileSys.h"

namespace {
constexpr u32 kTag = ModuleTag("JF");
constexpr u32 kMagic = 0x3E8D96E9;
constexpr u32 kPage = 4096;
constexpr u32 kMaxLineText = 3964;
constexpr u32 kOpenBits = 139;   // read, write, access, open an existing file
}  // namespace

struct SJournalFile {
    u32 magic;
    SFileRef* file;
    u64 length;
    u32 pageUsed;
    u8 page[kPage];
};

namespace {
SJournalFile* Check(const SJournalFile* j) {
    if (!j || j->magic != kMagic) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return const_cast<SJournalFile*>(j);
}
}  // namespace

namespace UJournalFile {

SJournalFile* Open(SFileRef* folder, const u8* packed, u32 packedLength, const SPString* name,
                   const SPString* typeName, u32 flags) {
    static const SPString kTextPlain = {10, {'t', 'e', 'x', 't', '/', 'p', 'l', 'a', 'i', 'n'}};
    auto owned = UMemory::AllocClearOwned<SJournalFile>(sizeof(SJournalFile));
    SJournalFile* j = owned.get();
    // Declared after owned, so on a failure it runs first, while the record still exists; owned
    // then frees the memory.
    UMemory::Guard undo([j] {
        UFileSys::DisposeRef(&j->file);
        j->magic = 0;
    });
    j->file = UFileSys::CreateFile(folder, packed, packedLength, name, kOpenBits, typeName ? typeName : &kTextPlain);
    j->length = UFileSys::GetSize(j->file, 0);
    j->pageUsed = u32(j->length % kPage);
    // A file of 10000 bytes has pageUsed 1808, so the tail is read from offset 8192.
    if (j->pageUsed && UFileSys::ReadAtInto(j->file, j->length - j->pageUsed, j->page, j->pageUsed, 0) != j->pageUsed)
        UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    // Set before the mark is added, since Append checks it.
    j->magic = kMagic;
    if ((flags & kJournalAddByteOrderMark) && j->length == 0) {
        static const u8 kMark[] = {0xEF, 0xBB, 0xBF};
        Append(j, kMark, sizeof kMark);
    }
    undo.Dismiss();
    return owned.release();
}

void Append(SJournalFile* journal, const void* bytes, u32 count) {
    SJournalFile* j = Check(journal);
    if (count == 0) return;
    if (!bytes) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    u32 p = j->pageUsed;
    // Keeps p + count and the rounding up to a whole page within u32.
    if (count > 0x7FFFFFFFu - kPage) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
    u32 total = p + count;
    void* buffer = UMemory::Alloc((total + kPage - 1) & ~(kPage - 1));
    std::memcpy(buffer, j->page, p);
    std::memcpy(static_cast<u8*>(buffer) + p, bytes, count);
    UFileSys::WriteAtAndFree(j->file, j->length - p, &buffer, total, 0);
    // Updated after the write, so an error raised there leaves length and page describing the old
    // tail.
    j->length += count;
    u32 newUsed = total % kPage;
    // With p 4000 and count 200, newUsed is 104 and the last 104 new bytes become the tail. With p
    // 100 and count 50, newUsed is 150, more than count, so the bytes join the old tail.
    if (count >= newUsed) std::memcpy(j->page, static_cast<const u8*>(bytes) + count - newUsed, newUsed);
    else std::memcpy(j->page + p, bytes, count);
    j->pageUsed = newUsed;
}

void AppendLine(SJournalFile* journal, const u8* text, u32 length, u32 timeFlags) {
    SJournalFile* j = Check(journal);
    if (!text) length = 0;
    UText::Trim(&text, &length);
    // 4095 bytes in all: time, two blanks, the longest kept text and the newline.
    u8 line[128 + 2 + kMaxLineText + 1];
    u32 n = UTime::FormatCurrentTime(line, 128, timeFlags ? timeFlags : 0x3020);
    line[n++] = ' ';
    line[n++] = ' ';
    u32 keep = length <= kMaxLineText ? length : UText::CutToCharBoundary(text, kMaxLineText);
    if (keep) std::memcpy(line + n, text, keep);
    n += keep;
    line[n++] = '\n';
    Append(j, line, n);
}

u64 GetLength(const SJournalFile* journal) { return Check(journal)->length; }

void Dispose(SJournalFile** ref) {
    if (!ref || !*ref) return;
    SJournalFile* j = *ref;
    *ref = nullptr;
    // A record without the mark is left alone, though the caller's pointer is already cleared.
    if (j->magic != kMagic) return;
    j->magic = 0;
    UFileSys::DisposeRef(&j->file);
    UMemory::Free(&j);
}

}  // namespace UJournalFile
