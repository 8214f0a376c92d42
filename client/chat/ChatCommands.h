#pragma once
// What a chat line starting with "/" or "\" does instead of being sent, and the word that changes
// the look when it is sent.
#include "core/Types.h"

struct SClientApp;

constexpr u32 kUnknownCommandLimit = 16;   // a longer unknown command goes out as text
constexpr u32 kPinkWordWindow = 48;        // sent bytes searched for the pink word

// line: the entry's text (at most 255 bytes, first byte "/" or "\"); on return the text the entry
// shows instead (empty, or filled by the command). skip: the bytes of the entry not sent when the
// rest goes out as an emote (0: nothing goes). Handled: the line was a command (false: send the
// entry as typed).
bool ParseChatCommand(SClientApp* app, SPString* line, u32* skip);
// Whether the first 48 bytes of a sent text hold the pink word.
bool HoldsPinkWord(const u8* text, u32 length);
