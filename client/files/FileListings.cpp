/*
 * Caches the folder listings of each server connection and turns the server's replies into rows
 * ready to draw. GetFolderListing returns a cached listing or makes one and sends the request; the
 * reply is matched by its pending id, parsed into a single block of items and texts, and announced
 * through the ListingChanged hook. The connection owns one reference to each listing and the views
 * add theirs with HoldFolderListing, so a listing outlives its views until trimming or teardown.
 * The remaining functions prepare names for display, choose the rows a command acts on and pack
 * the chosen items for sending.
 */
#include "client/files/FileListings.h"

#include <cstddef>

#include "client/core/AppTables.h"
#include "client/core/Connections.h"
#include "client/core/ServerDispatcher.h"
#include "core/UError.h"
#include "core/UFileType.h"
#include "core/UFlatStrings.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "core/UTime.h"
#include "core/UWire.h"
#include "platform/net/UTransport.h"

namespace {

constexpr u32 kTag = ModuleTag("FLS");
constexpr u32 kDateFlags = 0x3020;   // short date, hours and minutes, local time
constexpr u32 kLabelColorBase = 183;
constexpr u32 kNoBreakSpaceColor = 8;

SFileListingHooks gHooks{};
// Goes up by one whenever a listing is made or held, so a smaller stamp means a listing shown
// longer ago.
u32 gShownClock = 0;

SServerListing* FirstListing(SServerConn* server) { return static_cast<SServerListing*>(server->folderListings.head); }

void Unlink(SServerConn* server, SServerListing* listing) {
    server->folderListings.linkOffset = offsetof(SServerListing, next);
    UList::Remove(&server->folderListings, listing);
}

// The items and their texts share one block, so freeing items releases the texts as well.
void FreeListing(SServerListing* listing) {
    UMemory::Free(&listing->path);
    UMemory::Free(&listing->items);
    UMemory::Free(&listing);
}

u32 SendFileListRequest(SServerConn* server, const u8* path, u32 pathLength) {
    // Throws before anything is sent; callers change the listing's waiting state only after this
    // returns.
    if (!server->head.transport) UError::ThrowAt(ErrCode::NotInitialized, kTag, __LINE__);
    return UTransport::Send(server->head.transport, kFileListType, 0, path, pathLength);
}

// Past the bound of idle listings (only the connection holds them, none waits), the least
// recently shown goes: reopening its folder asks again.
void TrimIdleListings(SServerConn* server) {
    u32 idle = 0;
    SServerListing* oldest = nullptr;
    for (SServerListing* l = FirstListing(server); l; l = l->next) {
        // A count of 1 is the connection's own reference, so anything above it means a view still
        // uses the listing. A waiting one stays because its reply must find it, which also
        // protects the listing GetFolderListing has just added.
        if (l->references > 1 || l->waiting) continue;
        ++idle;
        if (!oldest || l->shownStamp < oldest->shownStamp) oldest = l;
    }
    // At most one listing goes per call.
    if (idle <= kMaxIdleListings || !oldest) return;
    Unlink(server, oldest);
    FreeListing(oldest);
}

// Appends one text of at most max bytes as a length byte and its bytes at the block's offset.
u32 PutText(u8* block, u32 at, const u8* text, u32 length, u32 max) {
    // Longer text is cut without an error. The result is the offset of the next text: 5 bytes put
    // at 100 return 106.
    if (length > max) length = max;
    block[at] = u8(length);
    if (length) UMemory::Copy(block + at + 1, text, length);
    return at + 1 + length;
}

// The texts are bare pointers with separate lengths; ParseFolderListing copies them into its own
// block.
struct SRecordView {
    u64 size, time;
    u32 kind;
    u16 folderCount, icon;
    u8 typeNumber;
    const u8* name;
    const u8* typeName;
    u8 nameLength, typeLength;
};

// One record at the reader's place; the reader moves past its padding (an exact fit at the end
// is accepted).
SRecordView ReadRecord(UWire::Reader& in) {
    if (in.Remaining() < kFileListRecordFixed) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    SRecordView r{};
    r.size = in.U64();
    r.time = in.U64();
    in.Skip(16);
    r.kind = in.U32();
    in.Skip(10);
    r.folderCount = in.U16();
    r.icon = in.U16();
    in.Skip(2);
    r.typeNumber = in.U8();
    r.nameLength = in.U8();
    r.typeLength = in.U8();
    const u8 third = in.U8();
    // Summed as u32, since three byte lengths can pass 255. The third text is counted and skipped
    // but not kept.
    const u32 texts = u32(r.nameLength) + r.typeLength + third;
    // Records are padded to a multiple of 4. The fixed fields read above take 56 bytes, so with 5
    // bytes of text the record has 61, is rounded up to 64, and 3 bytes of padding follow.
    const u32 padded = ((kFileListRecordFixed + texts + 3) & ~3u) - kFileListRecordFixed;
    if (in.Remaining() < texts) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    r.name = in.Bytes(r.nameLength);
    r.typeName = in.Bytes(r.typeLength);
    in.Skip(third);
    const u32 pad = padded - texts;
    // The last record may end without its padding, so no more is skipped than is left.
    in.Skip(pad < in.Remaining() ? pad : in.Remaining());
    return r;
}

// The texts of one item: 256 for the name, 64 for each of the three others.
constexpr u32 kTextRoomPerItem = 256 + 3 * (1 + kFileTextMax);

}  // namespace

SFileListingHooks& FileListingHooks() { return gHooks; }

SServerListing* FindCachedListing(SServerConn* server, const u8* path, u32 pathLength) {
    if (!server) return nullptr;
    // Two empty paths match by length alone, as the root may have no path bytes to compare.
    for (SServerListing* l = FirstListing(server); l; l = l->next)
        if (l->pathLength == pathLength && (pathLength == 0 || UMemory::Equal(l->path, path, pathLength))) return l;
    return nullptr;
}

SServerListing* GetFolderListing(SServerConn* server, const u8* path, u32 pathLength, const SPString* extra) {
    if (!server) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    u32 joinedLength = 0;
    UMemory::Owned<u8> joined(UFlatStrings::Concatenate(path, pathLength, nullptr, 0, extra, &joinedLength));
    // A cached listing comes back at once, with no new request and no added reference; a caller
    // that keeps it must call HoldFolderListing.
    if (SServerListing* cached = FindCachedListing(server, joined.get(), joinedLength)) return cached;
    UMemory::Owned<SServerListing> entry = UMemory::AllocClearOwned<SServerListing>(sizeof(SServerListing));
    entry->references = 1;
    // Sent before the entry joins the list: if the send throws, the entry and the path are freed
    // and no listing is left waiting for a reply that can't come.
    entry->pendingId = SendFileListRequest(server, joined.get(), joinedLength);
    entry->waiting = 1;
    entry->path = joined.release();
    entry->pathLength = joinedLength;
    entry->shownStamp = ++gShownClock;
    server->folderListings.linkOffset = offsetof(SServerListing, next);
    SServerListing* made = entry.release();
    UList::Prepend(&server->folderListings, made);
    TrimIdleListings(server);
    return made;
}

bool RefreshFolderListing(SServerConn* server, SServerListing* listing) {
    // One request at a time: a second would overwrite pendingId, and the first reply would then
    // match nothing.
    if (!server || !listing || listing->waiting) return false;
    listing->pendingId = SendFileListRequest(server, listing->path, listing->pathLength);
    listing->waiting = 1;
    return true;
}

void HoldFolderListing(SServerListing* listing) {
    if (!listing) return;
    ++listing->references;
    listing->shownStamp = ++gShownClock;
}

void ReleaseFolderListing(SServerConn* server, SServerListing* listing) {
    if (!listing || listing->references == 0) return;
    // A view's release normally takes the count from 2 to 1 and the listing stays cached. Only
    // giving up the last reference unlinks and frees it.
    if (--listing->references) return;
    if (server) Unlink(server, listing);
    FreeListing(listing);
}

void ReleaseFolderListings(SServerConn* server) {
    if (!server) return;
    server->folderListings.linkOffset = offsetof(SServerListing, next);
    while (auto* l = static_cast<SServerListing*>(UList::RemoveFirst(&server->folderListings))) {
        // The views let go of theirs before the connection's teardown reaches the listings.
        l->references = 0;
        FreeListing(l);
    }
}

SServerItem* ParseFolderListing(const u8* data, u32 length, u32* count) {
    *count = 0;
    // Too short for a count, or a count of 0, gives null and no items: an empty folder, not an
    // error.
    if (!data || length < 4) return nullptr;
    UWire::Reader in(data, length, kTag);
    const u32 n = in.U32();
    if (n == 0) return nullptr;
    // Dividing the bytes left bounds n without a product that could overflow: 112 bytes left hold
    // at most two 56-byte records. This comes before the allocation, so a false count can't ask
    // for a huge block.
    if (n > kFileListMaxItems || n > in.Remaining() / kFileListRecordFixed)
        UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    const u32 recordBytes = n * u32(sizeof(SServerItem));
    // Room for the worst case, 448 bytes of text per item. PutText cuts to the same limits, so the
    // loop below needs no check of its own.
    const u64 room = u64(recordBytes) + u64(n) * kTextRoomPerItem;
    UMemory::Owned<u8> block = UMemory::AllocOwned<u8>(u32(room));
    auto* items = reinterpret_cast<SServerItem*>(block.get());
    // The texts' offsets stand in the pointer fields until the block is final.
    struct Offsets {
        u32 name, size, type, date;
    };
    // Offsets are kept apart because the Resize at the end may move the block, and addresses taken
    // before it would then point to the old place.
    UMemory::Owned<Offsets> offsets = UMemory::AllocOwned<Offsets>(n * u32(sizeof(Offsets)));
    u32 at = recordBytes;
    u8 text[256];
    for (u32 i = 0; i < n; ++i) {
        const SRecordView r = ReadRecord(in);
        SServerItem& item = items[i];
        item.kind = r.kind;
        item.time = r.time;
        item.folderCount = r.folderCount;
        Offsets& o = offsets.get()[i];
        o.name = at;
        at = PutText(block.get(), at, r.name, r.nameLength, 255);
        o.size = at;
        u32 sizeLength = 0;
        if (IsFolderLike(r.kind)) {
            // A folder shows its item count in place of a size: 12 gives "[12]", 4 bytes long.
            // With an unknown count the text stays empty.
            item.size = 0;
            if (r.folderCount != kUnknownItemCount) {
                text[0] = '[';
                sizeLength = 1 + UText::FormatUnsigned(r.folderCount, text + 1, 16, 0);
                text[sizeLength++] = ']';
            }
        } else {
            item.size = r.size;
            if (r.size == kUnknownSize) text[0] = '-', sizeLength = 1;
            else sizeLength = UText::FormatByteSize(r.size, text, kFileTextMax);
        }
        at = PutText(block.get(), at, text, sizeLength, kFileTextMax);
        o.type = at;
        u16 category = kUnknownCategory;
        // A type number takes both the name and the category from UFileType; without one, the
        // server's own type text is used.
        if (r.typeNumber) {
            const u32 typeLength = UFileType::GetTypeName(r.typeNumber, text, sizeof text, &category);
            at = PutText(block.get(), at, text, typeLength, kFileTextMax);
        } else {
            at = PutText(block.get(), at, r.typeName, r.typeLength, kFileTextMax);
        }
        // A folder the server names no icon for still looks like a folder.
        if (!r.typeNumber && IsFolderLike(r.kind)) category = kFolderCategory;
        // The server's icon wins, and the category is used only when it sends 0.
        item.icon = r.icon ? r.icon : category;
        o.date = at;
        const u32 dateLength = UTime::FormatTime(r.time, text, kFileTextMax + 1, kDateFlags);
        at = PutText(block.get(), at, text, dateLength, kFileTextMax);
    }
    // Gives back the unused room: at is now the number of bytes really written.
    u8* final = static_cast<u8*>(UMemory::Resize(block.release(), at));
    items = reinterpret_cast<SServerItem*>(final);
    for (u32 i = 0; i < n; ++i) {
        const Offsets& o = offsets.get()[i];
        // Each text was stored as a length byte followed by its bytes, so its address can be read
        // directly as an SPString.
        items[i].name = reinterpret_cast<const SPString*>(final + o.name);
        items[i].sizeText = reinterpret_cast<const SPString*>(final + o.size);
        items[i].typeText = reinterpret_cast<const SPString*>(final + o.type);
        items[i].dateText = reinterpret_cast<const SPString*>(final + o.date);
    }
    *count = n;
    return items;
}

void ReadFolderListing(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length) {
    // Listings that wait for nothing have a pendingId of 0, so an id of 0 would match one of them
    // by mistake.
    if (!server || id == 0) return;
    SServerListing* listing = FirstListing(server);
    while (listing && listing->pendingId != id) listing = listing->next;
    if (!listing) return;
    // The wait ends before parsing, so a reply that throws doesn't leave the listing waiting, and
    // RefreshFolderListing can ask again.
    listing->pendingId = 0;
    listing->waiting = 0;
    // The windows hear of it either way: a corrupt reply ends the wait with the old items shown.
    UMemory::Guard tell([&] {
        if (gHooks.ListingChanged) gHooks.ListingChanged(app, server, listing);
    });
    u32 count = 0;
    SServerItem* items = ParseFolderListing(data, length, &count);
    // The old items are freed only after the new ones parsed; the guard then calls the hook as the
    // function leaves, with the new items in place.
    UMemory::Free(&listing->items);
    listing->items = items;
    listing->itemCount = count;
}

u32 FolderListingFailed(SClientApp* app, SServerConn* server, u32 id) {
    if (!server || id == 0) return kFileListType;
    for (SServerListing* l = FirstListing(server); l; l = l->next) {
        if (l->pendingId != id) continue;
        l->pendingId = 0;
        l->waiting = 0;
        if (gHooks.ListingChanged) gHooks.ListingChanged(app, server, l);
        // The search ends with the match, so the list isn't walked on after the hook has run. The
        // old items stay.
        break;
    }
    return kFileListType;
}

// Trims a name for drawing by moving the start and length within the caller's text, which must
// outlive the result. The order matters, as each cut exposes the next ending: for an alias,
// "01~Docs.lnk" loses ".lnk", then "01~", and leaves "Docs".
SItemDisplayName GetItemDisplayName(const u8* name, u32 length, u32 kind) {
    SItemDisplayName d{name, name ? length : 0, 16, false, false};
    if (LabelOfKind(kind)) d.color = kLabelColorBase + LabelOfKind(kind);
    const u8* t = d.text;
    u32 n = d.length;
    if ((kind & (FileKind::Alias | FileKind::FolderAlias)) && n >= 5 && t[n - 4] == '.' &&
        UText::ToLowerChar(t[n - 3]) == 'l' && UText::ToLowerChar(t[n - 2]) == 'n' && UText::ToLowerChar(t[n - 1]) == 'k')
        n -= 4;
    // Cuts from the last '[' on: "Uploads [drop]" keeps its first 8 bytes, the space included. A
    // name whose only '[' is its first character stays whole.
    if ((kind & FileKind::ShowsBracket) && n >= 4 && t[n - 1] == ']') {
        u32 open = n - 1;
        while (open > 0 && t[open] != '[') --open;
        if (open > 0 && t[open] == '[') n = open;
    }
    // Two digits and '~' are dropped only when something follows them, so "01~" alone is kept.
    if (n > 3 && t[0] >= '0' && t[0] <= '9' && t[1] >= '0' && t[1] <= '9' && t[2] == '~') t += 3, n -= 3;
    if (n && t[n - 1] == '\t') {
        --n;
        d.centred = true;
    } else if (n >= 2 && t[n - 2] == 0xC2 && t[n - 1] == 0xA0) {
        n -= 2;
        d.color = kNoBreakSpaceColor;
    }
    if (n == 1 && t[0] == ' ') d.blank = true;
    d.text = t;
    d.length = n;
    return d;
}

u8* BuildItemSet(const u8* folderPath, u32 pathLength, const SPString* const* names, u32 count, u32* size) {
    *size = 0;
    if (count == 0) UError::ThrowAt(ErrCode::NoSuchItem, kTag, __LINE__);
    if (count > UFlatStrings::kMaxItems || (pathLength && !UFlatStrings::Validate(folderPath, pathLength, nullptr)))
        UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    // The root is written as two zero bytes, and two more hold the item count. Each item adds 3
    // bytes and its name, so "a" and "bcd" in the root make 4 + 4 + 6 = 14.
    u64 bytes = (pathLength ? pathLength : 2) + 2;
    for (u32 i = 0; i < count; ++i) {
        // Every name is checked before the block is allocated; a missing or empty one refuses the
        // whole set.
        if (!names[i] || names[i]->len == 0) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
        bytes += 3 + names[i]->len;
    }
    UMemory::Owned<u8> set = UMemory::AllocOwned<u8>(u32(bytes));
    UWire::Writer out(set.get(), bytes, kTag);
    if (pathLength) out.Bytes(folderPath, pathLength);
    else out.U16(0);
    out.U16(u16(count));
    for (u32 i = 0; i < count; ++i) {
        out.U16(0);
        out.U8(names[i]->len);
        out.Bytes(names[i]->text, names[i]->len);
    }
    *size = u32(bytes);
    return set.release();
}

// A pointer row outside the selection stands alone: with 2 and 5 selected, row 7 gives just 7,
// while row 5 gives 2 and 5. The caller's array needs room for the whole selection, and for at
// least one row.
u32 ChooseItemRows(u32 pointerRow, bool pointerRowSelected, const u32* selected, u32 selectedCount, u32* out) {
    if (pointerRow != kNoPointerRow && !pointerRowSelected) {
        out[0] = pointerRow;
        return 1;
    }
    if (selectedCount == 0) UError::ThrowAt(ErrCode::NoSuchItem, kTag, __LINE__);
    UMemory::Copy(out, selected, selectedCount * u32(sizeof(u32)));
    return selectedCount;
}

namespace {

u32 FileListFailed(SClientApp* app, SServerConn* server, const SError*) {
    // The error handler isn't handed the request id, so it is taken from the dispatcher.
    return FolderListingFailed(app, server, FailedRequestId());
}

void ReleaseListingsStep(SClientApp*, SServerConn* server, u8) { ReleaseFolderListings(server); }

constexpr SReplyHandler kReplies[] = {{kFileListReplyType, &ReadFolderListing}};
constexpr SFailedRequest kFailed[] = {{kFileListType, &FileListFailed}};
constexpr STeardownStep kTeardown[] = {{TeardownStep::FolderListings, &ReleaseListingsStep}};

}  // namespace

void AddFileListingHandlers() {
    AppTables::Add(kReplies);
    AppTables::Add(kFailed);
    AppTables::Add(kTeardown);
}
