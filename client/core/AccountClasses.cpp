/*
 * Turns the server's account class list into an array of fixed-size records held on the
 * connection, and swaps that array when a new list arrives. RequestAccountClasses asks for the
 * list; HandleAccountClassList parses the reply completely, installs the result and then runs the
 * refresh steps against it. The array and its count on SServerConn change together, and the
 * connection owns the block until a newer list or FreeAccountClasses releases it.
 */
#include "client/core/AccountClasses.h"

#include <cstring>

#include "client/core/AppTables.h"
#include "client/core/Connections.h"
#include "client/core/RecordLists.h"
#include "core/UError.h"
#include "core/UText.h"
#include "core/UTime.h"
#include "core/UWire.h"
#include "graphics/UColor.h"
#include "platform/net/UTransport.h"

namespace {
constexpr u32 kTag = ModuleTag("ACL");
constexpr u32 kDateFlags = 0x3020;   // local time, short date
constexpr u32 kDateTextMax = 39;

constexpr SRecordListShape kShape = {kClassListEntryHeader, {44, 45}, 2, kMaxAccountClasses};

// A longer text is cut back to a character boundary, so no multi-byte character is split. The
// caller's max must fit both the length byte and the target's text; the class name passes 63.
void CopyCut(SPString* out, const u8* text, u32 length, u32 max) {
    if (length > max) length = UText::CutToCharBoundary(text, max);
    out->len = u8(length);
    std::memcpy(out->text, text, length);
}
}  // namespace

UMemory::Owned<SAccountClass> ParseAccountClassList(const u8* data, u32 length, u32* countOut) {
    UWire::Reader in(data, length, kTag);
    const u32 count = length > 4 ? in.U32() : 0;
    if (count == 0) {
        *countOut = 0;
        return nullptr;
    }
    if (count > kShape.maxCount) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    auto classes = UMemory::AllocClearOwned<SAccountClass>(count * sizeof(SAccountClass));
    for (u32 i = 0; i < count; ++i) {
        // The fixed header must be known to be present before the name length at byte 44 is read;
        // the second check then covers the entry's full size.
        in.Need(kClassListEntryHeader);
        const u8* entry = in.Here();
        const u32 nameLength = entry[44];
        const u32 size = RecordEntrySize(entry, kShape);
        in.Need(size);
        SAccountClass& c = classes.get()[i];
        std::memcpy(c.privileges.bytes, entry, sizeof c.privileges.bytes);
        c.color = UColor::Make(entry[41], entry[42], entry[43]);
        CopyCut(&c.name, entry + kClassListEntryHeader, nameLength, kClassNameMax);
        c.dateText.len = u8(UTime::FormatTime(UWire::GetU64(entry + 16), c.dateText.text, kDateTextMax, kDateFlags));
        in.Skip(size);
    }
    *countOut = count;
    return classes;
}

const SAccountClass* GetAccountClass(const SAccountClass* classes, u32 count, u32 index) {
    return classes && index < count ? &classes[index] : nullptr;
}

u32 RequestAccountClasses(SServerConn* server) {
    if (!server) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    return UTransport::Send(server->head.transport, kTypeGetAccountClassList, 0, nullptr, 0);
}

void HandleAccountClassList(SClientApp* app, SServerConn* server, u32 id, const u8* data, u32 length) {
    u32 count = 0;
    UMemory::Owned<SAccountClass> classes = ParseAccountClassList(data, length, &count);
    // The views still point at the old array until their step gives them the new one.
    UMemory::Owned<SAccountClass> old(server->accountClasses);
    // An empty list is a normal result: the pointer becomes null and the count 0, and
    // GetAccountClass then answers null for every index.
    server->accountClasses = classes.release();
    server->accountClassCount = count;
    // A step that fails is reported; the others still run.
    for (const SClassListStep& step : AppTables::ClassListSteps())
        UError::RunCaught([&] { step.run(app, server, id); });
}

void FreeAccountClasses(SServerConn* server) {
    UMemory::Free(&server->accountClasses);
    server->accountClassCount = 0;
}
