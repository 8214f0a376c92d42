#pragma once
// Texts of the administration records: a field read from outside bytes is kept up to its limit,
// cut after a whole character so that a cut never leaves half a character behind.
#include "core/Types.h"

// Sets dst to at most max (≤ 255) bytes of text; answers the length kept.
u32 SetCutText(SPString* dst, const u8* text, u32 length, u32 max);
// The longest prefix of at most max bytes that ends after a whole character.
u32 CutTextLength(const u8* text, u32 length, u32 max);
