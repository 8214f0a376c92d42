#pragma once
// An append-only text journal on disk. Writes always start on a 4 KiB boundary: the last, partly
// filled page is kept in memory and written again together with the new bytes.
#include "core/Types.h"

struct SJournalFile;
struct SFileRef;

constexpr u32 kJournalAddByteOrderMark = 0x1;   // Open: a new, empty file starts with EF BB BF

namespace UJournalFile {
SJournalFile* Open(SFileRef* folder, const u8* packed, u32 packedLength, const SPString* name,
                   const SPString* typeName, u32 flags);     // typeName null: "text/plain"
void Append(SJournalFile* journal, const void* bytes, u32 count);
void AppendLine(SJournalFile* journal, const u8* text, u32 length, u32 timeFlags);   // "time  text\n"
u64 GetLength(const SJournalFile* journal);
void Dispose(SJournalFile** ref);
}  // namespace UJournalFile
