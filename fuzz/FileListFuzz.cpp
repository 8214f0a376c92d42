// "File List" replies from any bytes: every item read stays inside its block, its texts within
// their limits, and its display name inside its name; the same bytes as an item set's folder path
// and names build a set or raise, never more.
#include <cstring>

#include "client/files/FileListings.h"
#include "core/UError.h"
#include "core/UMemory.h"

namespace {

void CheckItems(const SServerItem* items, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        const SServerItem& item = items[i];
        if (item.sizeText->len > kFileTextMax || item.typeText->len > kFileTextMax || item.dateText->len > kFileTextMax)
            __builtin_trap();
        const SItemDisplayName d = GetItemDisplayName(item.name->text, item.name->len, item.kind);
        if (d.text < item.name->text || d.text + d.length > item.name->text + item.name->len) __builtin_trap();
        if (IsFolderLike(item.kind) && item.size != 0) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    u32 count = 0;
    SServerItem* items = nullptr;
    try {
        items = ParseFolderListing(data, u32(size), &count);
    } catch (const SError& e) {
        if (e.code != 0x1000a) __builtin_trap();
    }
    if (items) CheckItems(items, count);
    else if (count) __builtin_trap();
    UMemory::Free(&items);

    // Display names of the raw bytes, with the first four as a kind word.
    if (size >= 4) {
        u32 kind = 0;
        std::memcpy(&kind, data, 4);
        const SItemDisplayName d = GetItemDisplayName(data + 4, u32(size - 4), kind);
        if (d.length > size - 4) __builtin_trap();
    }
    // An item set of a path taken from the bytes and one name per 16 bytes that follow.
    if (size >= 2) {
        const u32 pathLength = u32(data[0]) < size - 1 ? data[0] : u32(size - 1);
        SPString names[8];
        const SPString* pointers[8];
        u32 n = 0;
        for (size_t at = 1 + pathLength; at + 1 < size && n < 8; at += 16, ++n) {
            names[n].len = u8((size - at - 1) < 15 ? size - at - 1 : 15);
            std::memcpy(names[n].text, data + at + 1, names[n].len);
            pointers[n] = &names[n];
        }
        u32 setSize = 0;
        u8* set = nullptr;
        try {
            set = BuildItemSet(data + 1, pathLength, pointers, n, &setSize);
        } catch (const SError& e) {
            if (e.code != 0x1000a && e.code != 0x1000c) __builtin_trap();
        }
        UMemory::Free(&set);
    }
    return 0;
}
