/*
 * Builds and reads private message records and formats what the windows show, keeping no state:
 * results go to the caller's buffers. For a conversation, MakeMessageEntry joins a rule of
 * underscores, the line from FormatMessageHeader and the trimmed text, and AddToConversation
 * appends that entry and cuts old ones. The two depend on each other, because the cut looks for
 * the newline and underscore with which a later entry begins.
 */
#include "client/core/PrivateMessages.h"

#include <cstring>

#include "core/UError.h"
#include "core/UText.h"
#include "core/UTime.h"
#include "core/UWire.h"

namespace {

constexpr u32 kTag = ModuleTag("PMR");
constexpr u32 kHeaderTimeFlags = 0x3040;

u32 Min(u32 a, u32 b) { return a < b ? a : b; }

}  // namespace

u32 BuildPrivateMessage(u32 addressee, const u8* text, u32 length, u8* out, u32 size) {
    // Clipped to the limit first, then back to a character boundary, so a multi-byte character is
    // not split. out must hold 16 bytes more than the clipped text.
    const u32 n = text ? UText::CutToCharBoundary(text, Min(length, kPrivateMessageMax)) : 0;
    UWire::Writer w(out, size, kTag);
    w.U32(addressee);
    w.Zeros(12);
    w.Bytes(text, n);
    return u32(w.Length());
}

bool ReadIncomingMessage(const u8* data, u32 length, u32* sender, const u8** text, u32* textLength) {
    if (!data || length <= kPrivateMessageHead) return false;
    UWire::Reader r(data, length, kTag);
    *sender = r.U32();
    // These are the 12 bytes that BuildPrivateMessage fills with zeros. The text length must be
    // taken before Bytes consumes the remainder.
    r.Skip(12);
    *textLength = u32(r.Remaining());
    *text = r.Bytes(r.Remaining());
    return true;
}

u32 TrimTrailingNewlines(const u8* text, u32 length) {
    while (length && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    return length;
}

bool IsOnlyNewlines(const u8* text, u32 length) { return !text || TrimTrailingNewlines(text, length) == 0; }

u32 FormatMessageHeader(bool broadcast, const u8* author, u32 authorLength, u8* out, u32 size) {
    u8 header[kMessageHeaderMax + 1];
    UWire::Writer w(header, kMessageHeaderMax, kTag);
    if (broadcast) w.Bytes("BROADCAST ", 10);
    w.U8('<');
    w.Bytes(author, author ? UText::CutToCharBoundary(author, Min(authorLength, kMessageAuthorMax)) : 0);
    w.Bytes("> ", 2);
    u8 time[64];
    const u32 t = UTime::FormatCurrentTime(time, sizeof time, kHeaderTimeFlags);
    // One byte is held back for the newline, so a long time text is shortened and the header still
    // ends its line.
    w.Bytes(time, Min(t, u32(w.Remaining() - 1)));
    w.U8('\n');
    const u32 n = u32(w.Length());
    if (n > size) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
    std::memcpy(out, header, n);
    return n;
}

u32 MessageRuleLength(SFontDesc font, const u8* header, u32 headerLength) {
    const u8 underscore = '_';
    const u32 one = UFontDesc::MeasureText(font, &underscore, 1);
    if (!one) return kMessageRuleMax;
    const u32 n = TrimTrailingNewlines(header, headerLength);
    const u32 width = UFontDesc::MeasureText(font, header, n);
    // Rounds up so that the rule is at least as wide as the header, unless the maximum stops it:
    // width 205 with underscores of 8 gives 212 / 8 = 26, which covers 208.
    return Min((width + one - 1) / one, kMessageRuleMax);
}

void MakeMessageEntry(SFontDesc font, bool first, bool broadcast, const u8* author, u32 authorLength, const u8* text,
                      u32 length, SByteArray* entry) {
    u8 header[kMessageHeaderMax];
    const u32 headerLength = FormatMessageHeader(broadcast, author, authorLength, header, sizeof header);
    u8 rule[kMessageRuleMax + 2];
    // The header has to exist before the rule, whose length is measured from it in the same font.
    const u32 ruleLength = MessageRuleLength(font, header, headerLength);
    std::memset(rule, '_', ruleLength);
    rule[ruleLength] = '\n';
    UArray::Truncate(entry, 0);
    const u32 textLength = text ? TrimTrailingNewlines(text, length) : 0;
    UArray::Reserve(entry, 1 + ruleLength + 1 + headerLength + textLength);
    if (!first) UArray::AppendBytes(entry, "\n", 1);
    UArray::AppendBytes(entry, rule, ruleLength + 1);
    UArray::AppendBytes(entry, header, headerLength);
    if (textLength) UArray::AppendBytes(entry, text, textLength);
}

u32 AddToConversation(SByteArray* conversation, const u8* entry, u32 length, u32 cap) {
    UArray::AppendBytes(conversation, entry, length);
    if (conversation->length <= cap) return 0;
    // The oldest whole messages go: the new front is the rule after the first newline past the excess.
    const u32 excess = conversation->length - cap;
    const u8* d = conversation->data;
    // If no entry starts past the excess, the whole conversation goes. Otherwise, with a cap of
    // 100 and 130 bytes, the search starts at 30; a newline at 44 before an underscore gives a cut
    // of 45 and leaves 85. The return value is the number of bytes removed from the front.
    u32 cut = conversation->length;
    for (u32 i = excess; i + 1 < conversation->length; ++i)
        if (d[i] == '\n' && d[i + 1] == '_') {
            cut = i + 1;
            break;
        }
    UArray::DeleteBytes(conversation, 0, cut);
    return cut;
}

u32 FormatBroadcastTitle(u32 senderId, const SPString* senderName, const SPString* serverName, u8* out, u32 size) {
    UWire::Writer w(out, size, kTag);
    w.Bytes("Broadcast from ", 15);
    if (senderId == 0) w.Bytes("Server", 6);
    else if (!senderName) w.Bytes("UnknownUser!", 12);
    else w.Bytes(senderName->text, UText::CutToCharBoundary(senderName->text, Min(senderName->len, kBroadcastNameMax)));
    w.Bytes(" @ ", 3);
    if (serverName) w.Bytes(serverName->text, UText::CutToCharBoundary(serverName->text, Min(serverName->len, u32(w.Remaining()))));
    return u32(w.Length());
}

u32 FormatBroadcastText(const u8* text, u32 length, u8* out, u32 size) {
    // The byte limit applies first, then the line limit. The newline that reaches the limit is
    // dropped too: with a limit of 3, "a\nb\nc\nd" would end after "c".
    u32 n = text ? UText::CutToCharBoundary(text, Min(length, kBroadcastShownMax)) : 0;
    for (u32 i = 0, lines = 0; i < n; ++i)
        if (text[i] == '\n' && ++lines == kBroadcastShownLines) {
            n = i;
            break;
        }
    UWire::Writer w(out, size, kTag);
    w.Bytes(text, n);
    w.Bytes("\n(", 2);
    u8 time[64];
    const u32 t = UTime::FormatCurrentTime(time, sizeof time, kHeaderTimeFlags);
    w.Bytes(time, t);
    w.U8(')');
    return u32(w.Length());
}

u32 MakeEmoteText(const u8* ownName, u32 nameLength, const u8* text, u32 length, u8* out, u32 size) {
    UWire::Writer w(out, size, kTag);
    w.Bytes("*** ", 4);
    w.Bytes(ownName, ownName ? UText::CutToCharBoundary(ownName, Min(nameLength, kEmoteNameMax)) : 0);
    // A text that begins with an apostrophe joins the name: "'s away" gives "*** Bob's away",
    // while "waves" gives "*** Bob waves".
    if (!(length && text[0] == '\'')) w.U8(' ');
    // The text gets what the stars and name leave of the limit, so BuildPrivateMessage need not
    // clip the result again.
    const u32 room = kPrivateMessageMax - u32(w.Length());
    w.Bytes(text, text ? UText::CutToCharBoundary(text, Min(length, room)) : 0);
    return u32(w.Length());
}
