/*
 * Cuts text to a byte limit without splitting a character.
 */
#include "client/admin/RecordText.h"

#include <cstring>

#include "core/UText.h"

u32 CutTextLength(const u8* text, u32 length, u32 max) {
    if (length <= max) return length;
    return UText::CutToCharBoundary(text, max);
}

u32 SetCutText(SPString* dst, const u8* text, u32 length, u32 max) {
    // The length byte of an SPString can't count beyond 255.
    if (max > 255) max = 255;
    const u32 n = text ? CutTextLength(text, length, max) : 0;
    if (n) std::memcpy(dst->text, text, n);
    dst->len = u8(n);
    return n;
}
