#pragma once
// Private messages as records: the wire forms of "Send Private Message" (300), "Incoming Private
// Message" (301) and "Rcv Broadcast Message" (155), and the conversation text each user record
// keeps. A conversation holds, per message, a newline (not before the first), a rule of
// underscores as wide as the header, a newline, the header and the text without its trailing
// newlines. The windows that show conversations are client/core/MessagesWindow.h.
#include "core/Types.h"
#include "core/UArray.h"
#include "graphics/UFontDesc.h"

constexpr u32 kPrivateMessageMax = 16384;       // the text of one 300
constexpr u32 kPrivateMessageHead = 16;         // id and 12 bytes before the text
constexpr u32 kMessageAuthorMax = 64;           // bytes of the author's name in a header
constexpr u32 kMessageHeaderMax = 255;
constexpr u32 kMessageRuleMax = 100;
constexpr u32 kConversationCap = 1u << 20;      // a conversation keeps its newest MiB
constexpr u32 kEmoteNameMax = 32;               // the own name in a "*** name " prefix

namespace MessageTransaction {
constexpr u32 SendPrivate = 300;
constexpr u32 IncomingPrivate = 301;
constexpr u32 Broadcast = 155;
}  // namespace MessageTransaction

// 300 into out (16 + length bytes; the text is cut to 16384 on a character): the bytes written.
u32 BuildPrivateMessage(u32 addressee, const u8* text, u32 length, u8* out, u32 size);
// 301 and 155: false for 16 bytes or fewer. The text points into data.
bool ReadIncomingMessage(const u8* data, u32 length, u32* sender, const u8** text, u32* textLength);

// The length without trailing newlines.
u32 TrimTrailingNewlines(const u8* text, u32 length);
// True when the text is empty or only newlines.
bool IsOnlyNewlines(const u8* text, u32 length);
// "BROADCAST " for a broadcast, "<" + author (64 bytes at most, on a character) + "> " + the
// current local time (date and 12-hour time with seconds) + newline; at most 255 bytes.
u32 FormatMessageHeader(bool broadcast, const u8* author, u32 authorLength, u8* out, u32 size);
// The rule's underscores: the header's width over one underscore's in the font, rounded up, at most 100.
u32 MessageRuleLength(SFontDesc font, const u8* header, u32 headerLength);
// One message as the conversation holds it, into entry (emptied first): leading newline unless
// first, rule, newline, header, the text without trailing newlines.
void MakeMessageEntry(SFontDesc font, bool first, bool broadcast, const u8* author, u32 authorLength, const u8* text,
                      u32 length, SByteArray* entry);
// Appends an entry to a conversation; past the cap the oldest whole messages go (the cut falls
// on the start of a rule, so the conversation again begins with one). The bytes dropped from the
// front (0 when none).
u32 AddToConversation(SByteArray* conversation, const u8* entry, u32 length, u32 cap = kConversationCap);

constexpr u32 kBroadcastWindowsMax = 20;
constexpr u32 kBroadcastShownMax = 512;         // bytes of a broadcast in its window
constexpr u32 kBroadcastShownLines = 16;        // the text before this newline
constexpr u32 kBroadcastNameMax = 24;

// "Broadcast from " + the name (24 bytes at most, on a character), "UnknownUser!" for an unknown
// non-zero id or "Server" for id 0, then " @ " and the server's name.
u32 FormatBroadcastTitle(u32 senderId, const SPString* senderName, const SPString* serverName, u8* out, u32 size);
// The text cut to 512 bytes (on a character) and before its 16th newline, then a newline and
// "(" + the current time as in message headers + ")".
u32 FormatBroadcastText(const u8* text, u32 length, u8* out, u32 size);

// "*** " + own name (32 bytes at most, on a character) + " " (left out before an apostrophe) +
// text, into out: the text is cut on a character so that the whole stays within 16384 bytes.
u32 MakeEmoteText(const u8* ownName, u32 nameLength, const u8* text, u32 length, u8* out, u32 size);
