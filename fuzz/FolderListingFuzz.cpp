// "%FlZ" folder-tree listings from arbitrary bytes: the format checks and every reader.
#include <cstring>

#include "core/UError.h"
#include "core/UMemory.h"
#include "platform/UFolderListing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 1 << 20) return 0;
    // When NewFromData raises, this copy still belongs to the caller and is freed in the catch;
    // once it succeeds, only Dispose is called and the block must not be freed here.
    u8* block = static_cast<u8*>(UMemory::AllocCopy(data, u32(size)));
    SFolderListing* l = nullptr;
    try {
        l = UFolderListing::NewFromData(block, u32(size), 0);
    } catch (const SError&) {
        UMemory::Free(&block);
        return 0;
    }
    SPString name, type, comment;
    SFileInfo info{};
    // The info record holds pointers to its strings, so these locals are attached before the
    // record goes to a reader.
    info.name = &name;
    info.typeName = &type;
    info.comment = &comment;
    // Indices 0 to 63 are asked for whatever the listing holds, so a short listing also gets
    // indices past its last entry.
    for (u32 i = 0; i < 64; ++i) {
        u32 desc = 0, kind = 0, parent = 0;
        UFolderListing::GetEntryInfo(l, i, &info, &desc);
        UFolderListing::GetEntryKind(l, i, &kind);
        UFolderListing::GetParentEntry(l, i, &parent, &info);
        u32 pathSize = 0;
        u8* path = UFolderListing::GetEntryPath(l, i, &pathSize);
        UMemory::Free(&path);
        u32 cursor = 0;
        // The cursor carries the walk from call to call; the limit of 64 ends it even if NextChild
        // keeps finding children.
        for (int n = 0; n < 64 && UFolderListing::NextChild(l, i, &cursor, &info); ++n) {
        }
        UFolderListing::FindChildByName(l, i, reinterpret_cast<const u8*>("a"), 1, 1);
    }
    u32 category = 0, items = 0;
    u64 bytes = 0, listed = 0, modified = 0;
    UFolderListing::GetSummary(l, &category, &bytes, &items, &listed, &modified);
    SListingSearch spec{};
    spec.nameText.len = 3;
    memcpy(spec.nameText.text, "a b", 3);
    // Search has its own try so that an error from it still reaches Dispose below.
    try {
        u32 count = 0;
        u32* found = UFolderListing::Search(l, 0, &spec, &count);
        UMemory::Free(&found);
    } catch (const SError&) {
    }
    UFolderListing::Dispose(&l);
    return 0;
}
