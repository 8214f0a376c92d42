#pragma once
// The chat scrambler: while the application's chat key is not 0, the lines sent to a server chat
// have their listed words swapped through a built-in word list and every other letter, digit and
// the pair ^ " replaced within its class by a permutation the key picks, and end with the mark
// C2 A0. It keeps casual readers out and nothing more: 65,536 keys and a fixed substitution are
// no secrecy, and nothing calls it private.
//
// Texts split into tokens: each of the 29 delimiters is a token of its own, the runs between them
// are words. The word list is a resource kept with its bits inverted: lines of a plain word, a
// blank and its swap, each ending in LF.
#include "core/Types.h"

struct STransportConn;

constexpr u8 kScrambleMark[2] = {0xC2, 0xA0};
constexpr u8 kUnscrambledLead[2] = {0x10, 0x20};   // before every unscrambled line

// The tables once (the word list restored and indexed), then the maps for the key.
void InitChatScrambler(u16 key);
// Tokens through the forward map or the word swaps; a token that would not fit in out size - 2
// ends the text there. The mark is always written (size at least 2). The bytes written.
u32 ScrambleChatText(u16 key, const u8* text, u32 length, u8* out, u32 size);
// The text without its mark: 10 20 first, then the tokens back through the inverse map or the
// swaps; a token that does not fit ends the text. The bytes written, the lead included (0 when
// size is below 2).
u32 UnscrambleChatText(u16 key, const u8* text, u32 length, u8* out, u32 size);
// "Send Chat Text" (207) of the scrambled text on the connection.
void SendScrambledChat(u16 key, STransportConn* transport, u32 chatId, bool emote, const u8* text, u32 length);
// Each byte replaced by the byte the last key's forward map sends to it (no word swaps; out holds
// length bytes). Beeps and answers 0 when no maps were ever built.
u32 UnscrambleChatChars(const u8* text, u32 length, u8* out);
// The class's permutation for the key into both maps.
void ShuffleCharClass(u16 key, const u8* chars, u32 count, u8 forward[256], u8 inverse[256]);
