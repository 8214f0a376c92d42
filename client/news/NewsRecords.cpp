/*
 * Converts between the byte records of the news transactions and the newsgroup entries a server
 * connection keeps, each with its own message list. Requests are written into the caller's buffer;
 * replies and events have their lengths checked before their fields are used. The entries live in
 * one array, which a new group list replaces as a whole, so a pointer to an entry lasts only until
 * the old array is freed. Events go in two steps: ReadNewsEvent decodes one and looks up its
 * group, then an Apply function changes the group from it.
 */
#include "client/news/NewsRecords.h"

#include <cstring>

#include "client/core/RecordLists.h"
#include "client/news/MessageStack.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "core/UWire.h"

namespace {

constexpr u32 kTag = ModuleTag("N");

// "Newsgroup List" entries: the texts' lengths at 22 and 23.
constexpr SRecordListShape kGroupEntryShape = {kNewsgroupEntryHeader, {22, 23}, 2, kMaxNewsgroups};

// Copies at most max bytes, and fewer when the limit would split a character: with max 63, a
// two-byte character starting at byte 62 is dropped and the length is 62. max must fit both the
// string's text and its one-byte length.
void CopyCut(SPString* out, const u8* text, u32 length, u32 max) {
    const u32 n = UText::CutToCharBoundary(text, length < max ? length : max);
    out->len = u8(n);
    if (n) std::memcpy(out->text, text, n);
}

// Rounds up to a multiple of 4: 32 stays 32, 33 becomes 36.
u32 Pad4(u32 n) { return (n + 3) & ~3u; }

// The fields of one message record (608's entries and 610).
struct SMessageFields {
    STime date;
    u32 groupId, messageId;
    // These point into the record, so they are good only while the reply's data is.
    const u8 *name, *login, *subject, *body;
    u32 nameLength, loginLength, subjectLength, bodyLength;
    u32 size;   // the header and the texts, unpadded
};

// Fills f when the record's header and texts lie within length.
bool ReadMessage(const u8* p, u32 length, SMessageFields* f) {
    // Checked first because the text lengths are themselves in the header; the second check below
    // then covers the texts. On false, f may be partly filled and must not be used.
    if (length < kNewsMessageHeader) return false;
    f->date = UWire::GetU64(p);
    f->groupId = UWire::GetU32(p + 8);
    f->messageId = UWire::GetU32(p + 12);
    f->bodyLength = UWire::GetU16(p + 24);
    f->nameLength = p[28];
    f->loginLength = p[29];
    f->subjectLength = p[30];
    // At most 32 + 3 * 255 + 65535 = 66332, so the sum can't overflow.
    f->size = kNewsMessageHeader + f->nameLength + f->loginLength + f->subjectLength + f->bodyLength;
    if (length < f->size) return false;
    f->name = p + kNewsMessageHeader;
    f->login = f->name + f->nameLength;
    f->subject = f->login + f->loginLength;
    f->body = f->subject + f->subjectLength;
    return true;
}

// The position decides the place: 0 is the top, the list's count is below the last message.
u32 AddOnTop(SMessageStack* list, u32 position, const SMessageFields& f) {
    return AddStackMessage(list, position, f.messageId, f.date, f.name, f.nameLength, f.login, f.loginLength, f.subject,
                           f.subjectLength, f.body, f.bodyLength);
}

// Makes the list on first need. Its empty bounds do for now, since a view sizes the list when it
// is attached.
SMessageStack* ListOf(SNewsgroupEntry* group) {
    if (!group->messages) {
        const SRect none = {0, 0, 0, 0};
        group->messages = CreateMessageStack(&none, 0, nullptr, nullptr);
    }
    return group->messages;
}

// The group must have a list already; callers go through ListOf first.
u16 CountOf(SNewsgroupEntry* group) { return u16(GetStackCount(group->messages)); }

}  // namespace

SNewsgroupEntry* FindNewsgroup(SServerNews* news, u32 groupId) {
    if (!news) return nullptr;
    for (u32 i = 0; i < news->groupCount; ++i)
        if (news->groups[i].groupId == groupId) return &news->groups[i];
    return nullptr;
}

bool UpdateServerUnread(SServerNews* news) {
    u8 unread = 0;
    // Stops at the first unread group and reduces its mark to 0 or 1, so that the comparison below
    // sees only real changes.
    for (u32 i = 0; i < news->groupCount && !unread; ++i) unread = news->groups[i].unread ? 1 : 0;
    if (unread == news->unreadNews) return false;
    news->unreadNews = unread;
    return true;
}

u32 BuildGroupRequest(u32 groupId, u8 out[4]) {
    UWire::PutU32(out, groupId);
    return 4;
}

u32 BuildMessageRequest(u32 groupId, u32 messageId, u8 out[8]) {
    UWire::PutU32(out, groupId);
    UWire::PutU32(out + 4, messageId);
    return 8;
}

u32 BuildNewsgroupRecord(const SNewsgroupRecord& record, u8* out, u32 capacity) {
    const u32 nameLength = CutTextLength(record.name, kNewsgroupNameMax);
    const u32 descriptionLength = CutTextLength(record.description, kNewsgroupDescriptionMax);
    // The zero runs put the fields where ReadNewsgroupInfo reads them: the read map at 4 + 20 =
    // 24, the post map at 28, the archive size at 32 + 18 = 50, the text lengths at 52 + 8 = 60
    // and 61, the texts at 64. The longest record takes 64 + 63 + 127 = 254 bytes.
    UWire::Writer w(out, capacity, kTag);
    w.U32(record.groupId);
    w.Zeros(20);
    w.Bytes(record.read.bytes, 4);
    w.Bytes(record.post.bytes, 4);
    w.Zeros(18);
    w.U16(record.archiveSize);
    w.Zeros(8);
    w.U8(u8(nameLength));
    w.U8(u8(descriptionLength));
    w.Zeros(2);
    w.Bytes(record.name.text, nameLength);
    w.Bytes(record.description.text, descriptionLength);
    return u32(w.Length());
}

// A body of line feeds alone gives 0. With length 0 the body isn't read, so it may be null, as
// BuildPost allows.
u32 TrimPostBody(const u8* body, u32 length) {
    while (length && body[length - 1] == '\n') --length;
    return length;
}

u32 BuildPost(u32 groupId, const u8* subject, u32 subjectLength, const u8* body, u32 bodyLength, u8* out) {
    if (!body) bodyLength = 0;
    if (!subject) subjectLength = 0;
    if (bodyLength > kPostBodyMax) bodyLength = UText::CutToCharBoundary(body, kPostBodyMax);
    // Trimmed after the cut, since cutting a long body can leave line feeds at its new end.
    bodyLength = TrimPostBody(body, bodyLength);
    if (bodyLength == 0) return 0;
    if (subjectLength > kPostSubjectMax) subjectLength = UText::CutToCharBoundary(subject, kPostSubjectMax);
    // The fixed fields take 4 + 8 + 2 + 1 + 1 = 16 bytes, which is kPostHeader, so the largest
    // post exactly fills kPostMax.
    UWire::Writer w(out, kPostMax, kTag);
    w.U32(groupId);
    w.Zeros(8);
    w.U16(u16(bodyLength));
    w.U8(u8(subjectLength));
    w.U8(0);
    w.Bytes(subject, subjectLength);
    w.Bytes(body, bodyLength);
    return u32(w.Length());
}

void LoadNewsgroupList(SServerNews* news, const u8* data, u32 length, const SRect* listBounds, SFontDesc font,
                       SNewsgroupArray* old) {
    if (!news || !old) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    *old = {};
    u32 count = data && length >= 4 ? UWire::GetU32(data) : 0;
    if (count > kMaxNewsgroups) count = kMaxNewsgroups;
    // Every entry is checked before the array is made.
    u32 at = 4;
    for (u32 i = 0; i < count; ++i) {
        // The header must be present before the entry's size can be read from it. at never passes
        // length, because each size added has been checked to fit, so length - at can't wrap.
        if (length - at < kNewsgroupEntryHeader) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
        const u32 size = RecordEntrySize(data + at, kGroupEntryShape);
        if (length - at < size) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
        at += size;
    }
    SNewsgroupArray fresh = {};
    UMemory::Guard undo([&fresh] { FreeNewsgroups(&fresh); });
    if (count) {
        // Cleared memory leaves each group unloaded, read and without an edit window.
        fresh.entries = static_cast<SNewsgroupEntry*>(UMemory::AllocClear(u32(count * sizeof(SNewsgroupEntry))));
        const SRect none = {0, 0, 0, 0};
        at = 4;
        for (u32 i = 0; i < count; ++i) {
            const u8* p = data + at;
            SNewsgroupEntry& g = fresh.entries[i];
            g.kind = kNewsgroupKind;
            g.groupId = UWire::GetU32(p + 8);
            g.messageCount = UWire::GetU16(p + 16);
            CopyCut(&g.name, p + kNewsgroupEntryHeader, p[22], kNewsgroupNameMax);
            // The description starts after the name's full length in the record, even when the
            // copied name was cut shorter.
            CopyCut(&g.description, p + kNewsgroupEntryHeader + p[22], p[23], kNewsgroupDescriptionMax);
            g.server = news;
            g.messages = CreateMessageStack(listBounds ? listBounds : &none, 0, nullptr, nullptr);
            // Raised as soon as the entry has its list, so that if a later step raises, the guard
            // frees exactly the lists made so far.
            fresh.count = i + 1;
            SetMessageStackFont(g.messages, font);
            at += RecordEntrySize(p, kGroupEntryShape);
        }
    }
    undo.Dismiss();
    // A group still listed keeps its open edit window.
    for (u32 i = 0; i < fresh.count; ++i)
        for (u32 k = 0; k < news->groupCount; ++k) {
            SNewsgroupEntry& was = news->groups[k];
            if (was.groupId != fresh.entries[i].groupId || !was.editWindow) continue;
            fresh.entries[i].editWindow = was.editWindow;
            // Each window ends up in one array only: a window still set in *old belongs to a group
            // that is no longer listed.
            was.editWindow = nullptr;
        }
    *old = {news->groups, news->groupCount};
    // unreadNews isn't touched here; UpdateServerUnread derives it from the new entries.
    news->groups = fresh.entries;
    news->groupCount = fresh.count;
}

u32 BuildReplySubject(const u8* subject, u32 length, u8* out) {
    if (!out || (length && !subject)) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // The limit applies to the subject before the prefix, so the result is at most 4 + 200 bytes.
    if (length > kReplySubjectMax) length = UText::CutToCharBoundary(subject, kReplySubjectMax);
    static const u8 kRe[] = {'R', 'e', ':', ' '};
    // Keeps prefixes from piling up: "Hello" becomes "Re: Hello", while "re: Hello" is copied as
    // it is.
    const bool replied = length >= 4 && UText::Equal(subject, 4, kRe, 4, true);
    const u32 lead = replied ? 0 : 4;
    if (lead) UMemory::Copy(out, kRe, 4);
    if (length) UMemory::Copy(out + lead, subject, length);
    return lead + length;
}

void FreeNewsgroups(SNewsgroupArray* array) {
    if (!array) return;
    for (u32 i = 0; i < array->count; ++i) FreeMessageStack(&array->entries[i].messages);
    UMemory::Free(&array->entries);
    // With the count at 0, a second call has no lists to go through.
    array->count = 0;
}

void FreeServerNews(SServerNews* news) {
    if (!news) return;
    SNewsgroupArray groups = {news->groups, news->groupCount};
    // The server lets go of the array before any list is freed, so a lookup in the meantime finds
    // no group.
    news->groups = nullptr;
    news->groupCount = 0;
    news->unreadNews = 0;
    FreeNewsgroups(&groups);
}

void ReadNewsgroupInfo(const u8* data, u32 length, SNewsgroupRecord* out) {
    // The order of the tests matters: bytes 60 and 61 are read only once the 64-byte header is
    // known to be there.
    if (!data || length < kNewsgroupRecordHeader || length < kNewsgroupRecordHeader + data[60] + data[61])
        UError::ThrowAt(kBadReply, kTag, __LINE__);
    if (!out) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    SNewsgroupRecord r = {};
    r.groupId = UWire::GetU32(data);
    std::memcpy(r.read.bytes, data + 24, 4);
    std::memcpy(r.post.bytes, data + 28, 4);
    r.archiveSize = UWire::GetU16(data + 50);
    CopyCut(&r.name, data + kNewsgroupRecordHeader, data[60], kNewsgroupNameMax);
    // The offset uses the name's length in the record, not the cut one: after a 70-byte name,
    // stored as 63, the description is still at 64 + 70 = 134.
    CopyCut(&r.description, data + kNewsgroupRecordHeader + data[60], data[61], kNewsgroupDescriptionMax);
    *out = r;
}

void LoadNewsMessages(SNewsgroupEntry* group, const u8* data, u32 length) {
    if (!group) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (!data || length < kNewsMessagesHeader) UError::ThrowAt(kBadReply, kTag, __LINE__);
    const u32 flags = UWire::GetU32(data + 4);
    u32 count = UWire::GetU32(data + 12);
    // The server's count reserves no more than the reply can hold.
    const u32 room = (length - kNewsMessagesHeader) / kNewsMessageHeader;
    if (count > room) count = room;
    SMessageStack* list = ListOf(group);
    // The old messages go here, before the new ones are checked, so a corrupt reply doesn't bring
    // them back.
    ResetMessageStack(list, count < kMaxStackMessages ? count : kMaxStackMessages);
    SetStackState(list, StackState::Empty);
    SetStackPermissions(list, flags & kNewsMayPost, flags & kNewsMayDelete);
    group->messageCount = 0;
    // Tests the server's own count, not the limited one: a reply that claims messages but has room
    // for none goes on and ends as corrupt.
    if (UWire::GetU32(data + 12) == 0) {
        // Flags 0x1 and 0x3 give PostOnly; 0x5, which may also read, and 0 stay Empty.
        if ((flags & kNewsMayPost) && !(flags & kNewsMayRead)) SetStackState(list, StackState::PostOnly);
        return;
    }
    // The messages that fit, then each on top in turn: added from the last, each below the others,
    // so the list is laid out once whatever the count.
    UMemory::Owned<u32> offsets(count ? static_cast<u32*>(UMemory::Alloc(count * 4)) : nullptr);
    u32 fitting = 0, at = kNewsMessagesHeader;
    // A count above what the reply has room for is corrupt from the start, but the messages that
    // fit are still added before the error is raised.
    bool corrupt = UWire::GetU32(data + 12) > count;
    SMessageFields f;
    while (fitting < count) {
        // f.size is valid only when ReadMessage succeeds, hence the order. The padding must fit
        // too, which keeps at within length for the next round.
        if (!ReadMessage(data + at, length - at, &f) || length - at < Pad4(f.size)) {
            corrupt = true;
            break;
        }
        offsets.get()[fitting++] = at;
        at += Pad4(f.size);
    }
    const u32 kept = fitting < kMaxStackMessages ? fitting : kMaxStackMessages;
    for (u32 k = 0; k < kept; ++k) {
        // For messages A, B, C the offsets are taken as C, B, A and each is added at the bottom,
        // so C ends on top. When more fit than the list may hold, the earliest are left out.
        const u32 offset = offsets.get()[fitting - 1 - k];
        // The result needs no check: the same bytes passed in the loop above.
        ReadMessage(data + offset, length - offset, &f);
        AddOnTop(list, GetStackCount(list), f);
    }
    // Set before the raise, so the count matches the list even after a corrupt reply.
    group->messageCount = CountOf(group);
    if (corrupt) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
}

SNewsgroupEntry* AddNewsMessage(SServerNews* news, const u8* data, u32 length) {
    SMessageFields f;
    if (!data || !ReadMessage(data, length, &f)) return nullptr;
    SNewsgroupEntry* group = FindNewsgroup(news, f.groupId);
    if (!group) return nullptr;
    AddOnTop(ListOf(group), 0, f);
    group->messageCount = CountOf(group);
    return group;
}

bool ReadNewsEvent(SServerNews* news, const u8* data, u32 length, SNewsEvent* out) {
    if (!data || length < kNewsEventSize || !out) return false;
    out->groupId = UWire::GetU32(data);
    out->messageId = UWire::GetU32(data + 4);
    out->count = u16(UWire::GetU32(data + 8));
    // An unknown group leaves this null and the event still counts as read; both Apply functions
    // allow for it.
    out->group = FindNewsgroup(news, out->groupId);
    return true;
}

void ApplyNewsMessageDeleted(const SNewsEvent& event) {
    SNewsgroupEntry* group = event.group;
    if (!group) return;
    if (group->messages) {
        const i32 at = FindStackMessage(group->messages, event.messageId);
        // A message that isn't in the list, as when the group was never loaded, is passed over.
        if (at >= 0) RemoveStackMessage(group->messages, u32(at));
    }
    // Taken from the event, not from the list, which may hold fewer messages than the server.
    group->messageCount = event.count;
}

bool ApplyNewsMessagePosted(SServerNews* news, const SNewsEvent& event) {
    if (event.group) {
        event.group->messageCount = event.count;
        event.group->unread = 1;
    }
    // True only when the byte goes from 0 to 1, so further posts return false until it is cleared.
    // An event for an unknown group sets it too.
    if (!news || news->unreadNews) return false;
    news->unreadNews = 1;
    return true;
}
