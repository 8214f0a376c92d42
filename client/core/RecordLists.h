#pragma once
// List replies of the server protocol kept as received: a u32 count (none when the reply holds 4 bytes
// or fewer), then the entries back to back, each a fixed header ending in one length byte per text,
// the texts, padded to a multiple of 4. The entries go into an SVarArray, one item per entry.
#include "core/Types.h"

struct SVarArray;

// A record shorter than its fixed header: "Received data that was invalid according to the protocol."
constexpr u32 kBadReply = 0x40074;

struct SRecordListShape {
    u32 header;            // fixed bytes before the texts
    u8 lengthOffsets[4];   // where the text lengths stand in the header
    u8 lengthCount;
    u32 maxCount;          // a larger count is corrupt
};

// The padded size of the entry at `entry` (which holds at least shape.header bytes).
u32 RecordEntrySize(const u8* entry, const SRecordListShape& shape);

// Empties entries, then fills them from the reply. A count above the shape's limit, fewer than a
// header's bytes left before all entries are read, or an entry larger than what is left raises
// 0x1000a, and entries stay empty. Bytes after the last entry are ignored.
void LoadRecordList(SVarArray* entries, const u8* data, u32 length, const SRecordListShape& shape);

// Sets `flag` in the u32 at flagsOffset of the first entry whose header and texts fit and whose first
// text is exactly these bytes. Its index, or -1 for none.
i32 MarkListEntry(SVarArray* entries, const SRecordListShape& shape, u32 flagsOffset, u32 flag, const u8* text,
                  u32 length);

// The length a text is written with into a record: at most max bytes, cut after a whole character.
u8 CutTextLength(const SPString& text, u32 max);
u32 CutTextLength(const u8* text, u32 length, u32 max);
// A text read from a record, kept up to max (at most 255) bytes, cut after a whole character;
// answers the length kept.
u32 SetCutText(SPString* dst, const u8* text, u32 length, u32 max);
