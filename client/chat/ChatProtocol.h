#pragma once
// The chat transactions (200 to 223) as the client writes and reads them. Numbers are big-endian;
// requests are not padded. Readers point into the bytes they read (valid while those are) and
// check sizes before anything is taken: a "Chat Window Info" or "Create Private Chat (R)" shorter
// than its 36-byte header raises 0x40074, one shorter than its texts 0x1000a; the events answer
// false when they are short, and their handlers ignore them. Nothing here knows a chat record.
#include "core/Types.h"

struct STransportConn;

namespace ChatTransaction {
constexpr u32 CreatePrivateChat = 200;
constexpr u32 DeleteChat = 201;
constexpr u32 JoinChat = 202;
constexpr u32 ChatWindowInfo = 203;
constexpr u32 LeaveChat = 204;
constexpr u32 ChatUserJoined = 205;
constexpr u32 ChatUserDeparted = 206;
constexpr u32 SendChatText = 207;
constexpr u32 ReceiveChatText = 208;
constexpr u32 SetChatTopic = 209;
constexpr u32 ChatTopicChanged = 210;
constexpr u32 ChatInvite = 211;
constexpr u32 ChatInvitation = 212;
constexpr u32 MustJoinChat = 213;
constexpr u32 GetChatList = 214;
constexpr u32 ChatList = 215;
constexpr u32 CreatePrivateChatReply = 216;
constexpr u32 ChatDeleted = 221;
constexpr u32 GetChatDccAddresses = 222;
constexpr u32 ChatDccAddresses = 223;
}  // namespace ChatTransaction

constexpr u32 kPublicChatId = 1;
constexpr u32 kChatNameMax = 63;
constexpr u32 kChatTopicMax = 255;
constexpr u32 kChatMessageMax = 255;
constexpr u32 kChatInviteMax = 64;              // users one "Chat Invite" names
constexpr u32 kChatInfoHeader = 36;             // 203, 216
constexpr u32 kChatEventMin = 12;               // 205, 206; 208 needs more
constexpr u32 kChatTopicChangedHeader = 28;
constexpr u32 kChatInvitationHeader = 28;
constexpr u32 kChatDeletedMin = 8;
constexpr u32 kChatDccRecordMin = 17;
constexpr u32 kSendChatHeader = 12;
constexpr u32 kMaxChatRequest = 0x100000;       // the largest message the client sends
constexpr u16 kChatTextEmote = 0x0001;
constexpr u16 kChatFlagVoice = 0x0002;
constexpr u16 kChatFlagInterview = 0x0004;      // also set on IRC gateways: no join lines
constexpr u8 kChatJoinQuiet = 0x01;
constexpr u8 kChatDepartSilent = 9;

struct SChatText {
    const u8* text;
    u32 length;
};

// "Chat Window Info" (203) and "Create Private Chat (R)" (216).
struct SChatWindowInfo {
    u64 topicTime;
    u32 chatId;
    u32 joinWord;                  // 216 only
    u16 flags;
    u16 memberCount;
    const u8* members;             // memberCount big-endian u32 user ids
    SChatText name, topic, setter, ircServer, ircChannel;
};
// createReply: 216, which needs only the name to fit (the later texts are empty unless they fit).
void ReadChatWindowInfo(const u8* data, u32 length, bool createReply, SChatWindowInfo* out);
u32 ChatMemberAt(const SChatWindowInfo* info, u32 index);

// "Chat User Joined" (205, value: the join flags) and "Chat User Departed" (206, the reason).
struct SChatMemberEvent {
    u32 chatId;
    u32 userId;
    u8 value;
};
bool ReadChatMemberEvent(const u8* data, u32 length, SChatMemberEvent* out);

// "Receive Chat Text" (208): more than 12 bytes.
struct SChatLine {
    u32 chatId;
    u32 senderId;
    u16 flags;
    SChatText text;
};
bool ReadChatLine(const u8* data, u32 length, SChatLine* out);

// "Chat Topic Changed" (210): 28 bytes and both texts.
struct SChatTopicChange {
    u64 time;
    u32 chatId;
    u32 setterId;
    SChatText topic, setter;
};
bool ReadChatTopicChange(const u8* data, u32 length, SChatTopicChange* out);

// "Chat Invitation" (212): 28 bytes and the three texts.
struct SChatInvitationRecord {
    u32 chatId;
    u32 joinWord;
    u32 inviterId;
    u16 invitedCount;
    u16 memberCount;
    SChatText message, name, topic;
};
bool ReadChatInvitation(const u8* data, u32 length, SChatInvitationRecord* out);

// "Chat Deleted" (221): at least 8 bytes.
bool ReadChatDeleted(const u8* data, u32 length, u32* chatId, u32* deleterId);

// One record of "Chat DCC Addresses" (223) at offset: the offset of the next, or 0 when fewer than
// 17 bytes remain or the record does not fit (reading stops there).
struct SChatDccAddress {
    u32 userId;
    SChatText address;
};
u32 ReadChatDccAddress(const u8* data, u32 length, u32 offset, SChatDccAddress* out);

// ---- requests: each builder writes into out (its size given) and answers the length, 0 when it
// does not fit; the senders send it on the connection.
void WriteSendChatHeader(u8 out[kSendChatHeader], u32 chatId, bool emote);
u32 BuildChatTextRequest(u32 chatId, bool emote, const u8* text, u32 length, u8* out, u32 size);
// The topic cut to 255 bytes on a character.
u32 BuildChatTopicRequest(u32 chatId, const u8* topic, u32 length, u8* out, u32 size);
// 1 to 64 ids (else 0); the message cut to 255 bytes on a character.
u32 BuildChatInviteRequest(u32 chatId, const u32* userIds, u32 count, const u8* message, u32 length, u8* out,
                           u32 size);

void SendJoinChat(STransportConn* transport, u32 chatId, u32 joinWord);
// 201, 204, 218 and 222: the chat id alone.
void SendChatIdRequest(STransportConn* transport, u32 type, u32 chatId);
void SendChatLine(STransportConn* transport, u32 chatId, bool emote, const u8* text, u32 length);
void SendChatTopic(STransportConn* transport, u32 chatId, const u8* topic, u32 length);
void SendChatInviteRequest(STransportConn* transport, u32 chatId, const u32* userIds, u32 count, const u8* message,
                           u32 length);
// "Create Private Chat" (200): the transaction id it took.
u32 SendCreatePrivateChat(STransportConn* transport);

// A received text as log lines: trailing newlines dropped, the prefix (a newline and the sender)
// before it and in place of every newline, C2 A0 as one blank; at most 100 lines, cut where the
// next byte or prefix does not fit, always on a whole character. The bytes written.
u32 QuoteLines(const u8* text, u32 length, const u8* prefix, u32 prefixLength, u8* out, u32 size);
constexpr u32 kQuotedMax = 4096;
constexpr u32 kQuotedLinesMax = 100;
