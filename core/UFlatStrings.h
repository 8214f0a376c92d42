#pragma once
// SFlatStrings: a flattened list of short strings in one big-endian block, used for server paths
// (one item per folder name). Layout: u16 item count, then per item a u16 (written 0, ignored),
// a u8 length and the bytes. A valid list has 1 to 1024 non-empty items and is at least 6 bytes.
// Readers stop where the next item would leave the block; new blocks come from UMemory::Alloc and
// belong to the caller.
#include "core/Types.h"

struct SMenu;
struct SFileRef;

namespace UFlatStrings {
constexpr u32 kMaxItems = 1024;
constexpr u32 kMinSize = 6;

bool Validate(const u8* list, u32 size, u32* length);   // length: the offset past the last item
// Copies the last item's text (at most max bytes) and points at its length byte; 0 for a list that
// is short, empty or has an item running past the size.
u32 GetLastItem(const u8* list, u32 size, u8* out, u32 max, const u8** lengthByte);
// Offset of item n (2 for n = 0, the end for n at or beyond the count). Only for a list that has
// passed Validate: it has no size to check against.
u32 GetItemOffset(const u8* list, u32 n);
// The items of a, then of b, then extra (left out when empty); null and size 0 when there are none.
u8* Concatenate(const u8* a, u32 sizeA, const u8* b, u32 sizeB, const SPString* extra, u32* sizeOut);
// The pieces between delimiters (ASCII); leading and trailing delimiters are skipped; null and size 0
// when nothing is left.
u8* Split(u8 delimiter, const u8* text, u32 length, u32* sizeOut);
// The items separated by the delimiter; room for a delimiter after each item is needed.
u32 Join(u8 delimiter, const u8* list, u32 size, u8* out, u32 outSize);
// Inserts the items at the menu's current end, each before the one inserted earlier, so the list's
// last item comes first.
void AddItemsToMenu(const u8* list, u32 size, SMenu* menu, bool skipLast);
// The file reference's path as a list (the file layer's encoding); without an installed encoder
// (the platform's start-up installs UFileSys::EncodeRef) nothing is added.
void AddPathToMenu(const SFileRef* ref, SMenu* menu, bool skipLast);
using PathEncoderProc = u8* (*)(SFileRef* ref, u32 word, u32* sizeOut);   // a UMemory block or null
void SetPathEncoder(PathEncoderProc proc);
}  // namespace UFlatStrings
