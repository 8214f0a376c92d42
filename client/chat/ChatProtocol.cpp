/*
 * Converts chat transactions between their wire bytes and the structs the client uses. A reader
 * checks the fixed header and the text lengths against the size received, then hands out pointers
 * into the input. A builder checks the room, writes into the caller's buffer and answers the
 * length, and a sender passes that buffer to the transport. No state is kept between calls, so a
 * reader's results last just as long as the bytes they came from.
 */
#include "client/chat/ChatProtocol.h"

#include <cstring>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "core/UWire.h"
#include "platform/net/UTransport.h"

namespace {

constexpr u32 kTag = ModuleTag("CHP");

// Taking the bytes also moves the reader on, so texts must be read in their wire order.
SChatText TextAt(UWire::Reader& in, u32 n) {
    const u8* p = in.Bytes(n);
    return {p, n};
}

// A length of 0 skips the copy, so data may then be null.
u32 Put(const u8* data, u32 length, u8* out, u32 size) {
    if (length > size) return 0;
    if (length) std::memcpy(out, data, length);
    return length;
}

}  // namespace

// Raises on a record too short to be read instead of answering false as the event readers do. The
// fields are gathered in a local and copied to out at the end, so a raise leaves out untouched.
void ReadChatWindowInfo(const u8* data, u32 length, bool createReply, SChatWindowInfo* out) {
    if (!data || length < kChatInfoHeader) UError::ThrowAt(0x40074, kTag, __LINE__);
    UWire::Reader in(data, length, kTag);
    SChatWindowInfo r = {};
    r.topicTime = in.U64();
    r.chatId = in.U32();
    r.joinWord = in.U32();
    in.Skip(4);
    r.flags = in.U16();
    r.memberCount = in.U16();
    in.Skip(6);
    // One length byte per text, in the order IRC server, IRC channel, name, topic, setter and a
    // sixth that is counted but not read. The texts themselves follow in a different order, name
    // first.
    u8 lengths[6];
    in.Copy(lengths, 6);
    // Sums in 64 bits: nothing wraps.
    const u64 members = 4ull * r.memberCount;
    // The bytes a record must have at least. With 3 members and a name of 5 bytes that is 36 + 12
    // + 5 = 53.
    u64 need = kChatInfoHeader + members + lengths[2];
    if (!createReply) need += u64(lengths[0]) + lengths[1] + lengths[3] + lengths[4] + lengths[5];
    if (need > length) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    r.members = in.Bytes(u32(members));
    r.name = TextAt(in, lengths[2]);
    // The texts after the name in their order: topic, setter, IRC server, IRC channel.
    const u8 order[4] = {lengths[3], lengths[4], lengths[0], lengths[1]};
    SChatText* texts[4] = {&r.topic, &r.setter, &r.ircServer, &r.ircChannel};
    // Stops at the first text that does not fit instead of skipping it, since where each later
    // text starts depends on the one before. Those not reached stay empty.
    for (u32 i = 0; i < 4; ++i) {
        if (order[i] > in.Remaining()) break;   // only a 216 gets here
        *texts[i] = TextAt(in, order[i]);
    }
    *out = r;
}

// The ids are still big-endian bytes of the message, so they are decoded on each call. An index
// past the end answers 0.
u32 ChatMemberAt(const SChatWindowInfo* info, u32 index) {
    return index < info->memberCount ? UWire::GetU32(info->members + 4 * index) : 0;
}

bool ReadChatMemberEvent(const u8* data, u32 length, SChatMemberEvent* out) {
    if (!data || length < kChatEventMin) return false;
    UWire::Reader in(data, length, kTag);
    out->chatId = in.U32();
    out->userId = in.U32();
    out->value = in.U8();
    return true;
}

// Exactly 12 bytes is a header without text and is refused, so a line that is accepted has at
// least one byte of text.
bool ReadChatLine(const u8* data, u32 length, SChatLine* out) {
    if (!data || length <= kChatEventMin) return false;
    UWire::Reader in(data, length, kTag);
    out->chatId = in.U32();
    out->senderId = in.U32();
    out->flags = in.U16();
    in.Skip(2);
    out->text = TextAt(in, u32(in.Remaining()));
    return true;
}

// The two length bytes lie at offsets 24 and 25 and are checked before out is written. The reader
// takes the first 16 bytes and then seeks to 28, where the topic starts.
bool ReadChatTopicChange(const u8* data, u32 length, SChatTopicChange* out) {
    if (!data || length < kChatTopicChangedHeader) return false;
    const u32 topicLength = data[24], setterLength = data[25];
    if (kChatTopicChangedHeader + topicLength + setterLength > length) return false;
    UWire::Reader in(data, length, kTag);
    out->time = in.U64();
    out->chatId = in.U32();
    out->setterId = in.U32();
    in.Seek(kChatTopicChangedHeader);
    out->topic = TextAt(in, topicLength);
    out->setter = TextAt(in, setterLength);
    return true;
}

// The three length bytes at 24 to 26 are for message, name and topic, the order in which the texts
// follow from offset 28. Being single bytes they add at most 765, so the sum can't wrap.
bool ReadChatInvitation(const u8* data, u32 length, SChatInvitationRecord* out) {
    if (!data || length < kChatInvitationHeader) return false;
    const u32 lengths[3] = {data[24], data[25], data[26]};
    if (kChatInvitationHeader + lengths[0] + lengths[1] + lengths[2] > length) return false;
    UWire::Reader in(data, length, kTag);
    out->chatId = in.U32();
    out->joinWord = in.U32();
    out->inviterId = in.U32();
    in.Skip(2);
    out->invitedCount = in.U16();
    out->memberCount = in.U16();
    in.Seek(kChatInvitationHeader);
    out->message = TextAt(in, lengths[0]);
    out->name = TextAt(in, lengths[1]);
    out->topic = TextAt(in, lengths[2]);
    return true;
}

bool ReadChatDeleted(const u8* data, u32 length, u32* chatId, u32* deleterId) {
    if (!data || length < kChatDeletedMin) return false;
    *chatId = UWire::GetU32(data);
    *deleterId = UWire::GetU32(data + 4);
    return true;
}

u32 ReadChatDccAddress(const u8* data, u32 length, u32 offset, SChatDccAddress* out) {
    // The offset is compared with the length first; otherwise the subtraction would wrap and an
    // offset past the end would look like plenty of room.
    if (!data || offset > length || length - offset < kChatDccRecordMin) return 0;
    const u8* r = data + offset;
    // Records are padded to a multiple of 4: text lengths of 9 and 0 make 25 bytes, and the next
    // record starts 28 further on.
    const u64 size = (16ull + r[14] + r[15] + 3) & ~3ull;
    // The size without padding is what must fit, so the last record may come without its padding.
    if (16ull + r[14] + r[15] > length - offset) return 0;
    out->userId = UWire::GetU32(r);
    out->address = {r + 16, r[14]};
    const u64 next = offset + size;
    // A next offset past the end becomes the length itself. The following call then finds no bytes
    // left and answers 0, which ends a caller's loop.
    return next >= length ? length : u32(next);
}

void WriteSendChatHeader(u8 out[kSendChatHeader], u32 chatId, bool emote) {
    UWire::Writer w(out, kSendChatHeader, kTag);
    w.U32(chatId);
    w.U32(0);
    w.U16(emote ? kChatTextEmote : 0);
    w.U16(0);
}

u32 BuildChatTextRequest(u32 chatId, bool emote, const u8* text, u32 length, u8* out, u32 size) {
    // The size is checked first so that the subtraction can't wrap. An empty text is allowed and
    // gives the bare 12-byte header.
    if (size < kSendChatHeader || length > size - kSendChatHeader) return 0;
    WriteSendChatHeader(out, chatId, emote);
    return kSendChatHeader + Put(text, length, out + kSendChatHeader, length);
}

u32 BuildChatTopicRequest(u32 chatId, const u8* topic, u32 length, u8* out, u32 size) {
    const u32 n = length > kChatTopicMax ? UText::CutToCharBoundary(topic, kChatTopicMax) : length;
    if (size < 12 + n) return 0;
    UWire::Writer w(out, size, kTag);
    w.U32(chatId);
    w.U32(0);
    w.U16(0);
    w.U8(u8(n));
    w.U8(0);
    if (n) w.Bytes(topic, n);
    return u32(w.Length());
}

u32 BuildChatInviteRequest(u32 chatId, const u32* userIds, u32 count, const u8* message, u32 length, u8* out,
                           u32 size) {
    // The count is limited before it is multiplied, so the size sum below stays small.
    if (!userIds || count == 0 || count > kChatInviteMax) return 0;
    const u32 n = length > kChatMessageMax ? UText::CutToCharBoundary(message, kChatMessageMax) : length;
    // 16 bytes of header, 4 per id and the message: 3 ids and 10 bytes of message need 38.
    if (size < 16 + 4 * count + n) return 0;
    UWire::Writer w(out, size, kTag);
    w.U32(chatId);
    w.U32(0);
    w.U16(u16(count));
    w.Zeros(5);
    w.U8(u8(n));
    for (u32 i = 0; i < count; ++i) w.U32(userIds[i]);
    if (n) w.Bytes(message, n);
    return u32(w.Length());
}

void SendJoinChat(STransportConn* transport, u32 chatId, u32 joinWord) {
    u8 data[8];
    UWire::PutU32(data, chatId);
    UWire::PutU32(data + 4, joinWord);
    UTransport::Send(transport, ChatTransaction::JoinChat, 0, data, sizeof data);
}

void SendChatIdRequest(STransportConn* transport, u32 type, u32 chatId) {
    u8 data[4];
    UWire::PutU32(data, chatId);
    UTransport::Send(transport, type, 0, data, sizeof data);
}

void SendChatLine(STransportConn* transport, u32 chatId, bool emote, const u8* text, u32 length) {
    // Besides keeping to the largest request, the limit makes sure that header plus length can't
    // wrap in the allocation below.
    if (length > kMaxChatRequest - kSendChatHeader) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
    UMemory::Owned<u8> buffer(static_cast<u8*>(UMemory::Alloc(kSendChatHeader + length)));
    const u32 n = BuildChatTextRequest(chatId, emote, text, length, buffer.get(), kSendChatHeader + length);
    UTransport::Send(transport, ChatTransaction::SendChatText, 0, buffer.get(), n);
}

void SendChatTopic(STransportConn* transport, u32 chatId, const u8* topic, u32 length) {
    // Room for the longest topic after its cut, so the builder can't answer 0 here.
    u8 data[12 + kChatTopicMax];
    const u32 n = BuildChatTopicRequest(chatId, topic, length, data, sizeof data);
    UTransport::Send(transport, ChatTransaction::SetChatTopic, 0, data, n);
}

void SendChatInviteRequest(STransportConn* transport, u32 chatId, const u32* userIds, u32 count, const u8* message,
                           u32 length) {
    u8 data[16 + 4 * kChatInviteMax + kChatMessageMax];
    const u32 n = BuildChatInviteRequest(chatId, userIds, count, message, length, data, sizeof data);
    // The buffer holds the largest request, so 0 can only mean null ids, no ids or more than 64.
    if (!n) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    UTransport::Send(transport, ChatTransaction::ChatInvite, 0, data, n);
}

// The id returned is how the reply is later matched to the window that asked for the chat.
u32 SendCreatePrivateChat(STransportConn* transport) {
    return UTransport::Send(transport, ChatTransaction::CreatePrivateChat, 0, nullptr, 0);
}

// With the prefix "\n <X> ", the text "a\nb\n" loses its last newline and becomes "\n <X> a\n <X>
// b", 14 bytes. Lines end at "\n" alone; a "\r" is copied like other bytes.
u32 QuoteLines(const u8* text, u32 length, const u8* prefix, u32 prefixLength, u8* out, u32 size) {
    if (!out || !prefix || prefixLength > size) return 0;
    while (length && text[length - 1] == '\n') --length;
    // The first prefix is written before any text is looked at, so a text that is empty or just
    // newlines still gives one line.
    std::memcpy(out, prefix, prefixLength);
    u32 written = prefixLength, lines = 1, lineStart = written;
    for (u32 i = 0; i < length; ++i) {
        const u8 b = text[i];
        if (b == '\n') {
            if (lines == kQuotedLinesMax || prefixLength > size - written) break;
            std::memcpy(out + written, prefix, prefixLength);
            written += prefixLength;
            lineStart = written;
            ++lines;
            continue;
        }
        if (written == size) {
            // cut by the room: the last line ends on a whole character
            return lineStart + UText::CutToCharBoundary(out + lineStart, written - lineStart);
        }
        if (b == 0xC2 && i + 1 < length && text[i + 1] == 0xA0) {
            out[written++] = ' ';
            ++i;
            continue;
        }
        out[written++] = b;
    }
    return written;
}
