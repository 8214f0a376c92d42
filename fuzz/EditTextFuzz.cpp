// Outside bytes (a clipboard or the wire can bring invalid UTF-8) edited into an engine: every edit
// keeps the incremental line table equal to a full wrap and the selection ordered, inside the text
// and never inside a well-formed character.
#include <cstring>

#include "core/UError.h"
#include "core/UText.h"
#include "ui/models/UEditText.h"

namespace {

bool Inside(const u8* text, u32 length, u32 offset) {
    for (u32 k = 1; k <= 3 && k <= offset && offset < length; ++k) {
        u32 consumed = 0;
        u32 c = UText::DecodeUtf8(text + offset - k, length - (offset - k), &consumed);
        if (c != UText::kReplacementChar && consumed > k) return true;
    }
    return false;
}

void Check(SEditText* e, SEditText* twin) {
    u32 n = 0;
    const u8* p = UEditText::GetTextPtr(e, &n, nullptr);
    UEditText::SetText(twin, p, n);
    u32 a = 0, b = 0;
    const u32* s = UEditText::GetLineStarts(e, &a);
    const u32* t = UEditText::GetLineStarts(twin, &b);
    if (a != b || std::memcmp(s, t, a * sizeof(u32)) != 0) __builtin_trap();
    UEditText::GetSelection(e, &a, &b);
    if (a > b || b > n || Inside(p, n, a) || Inside(p, n, b)) __builtin_trap();
}

}  // namespace

// Byte 0: the width. Then commands of 4 bytes: op, offset, count, piece length; the piece follows.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 14) return 0;
    const SRect bounds = {0, 0, 1 + data[0], 4000};
    SEditText* e = UEditText::New(&bounds, 0);
    SEditText* twin = UEditText::New(&bounds, 0);
    for (size_t i = 1; i + 4 <= size;) {
        const u8 op = data[i], at = data[i + 1], count = data[i + 2];
        u32 piece = data[i + 3];
        i += 4;
        if (piece > size - i) piece = u32(size - i);
        const u8* bytes = data + i;
        i += piece;
        const u32 n = UEditText::GetTextLength(e);
        const u32 offset = n ? at % (n + 1) : 0;
        switch (op % 6) {
        case 0: UEditText::InsertText(e, offset, bytes, piece, op & 8); break;
        case 1: UEditText::DeleteText(e, offset, count, op & 8); break;
        case 2: UEditText::ReplaceText(e, offset, count, bytes, piece, op & 8); break;
        case 3: UEditText::SetSelection(e, offset, offset + count); break;
        case 4: UEditText::MoveText(e, offset, count, at, op & 8); break;
        default: {
            u8 copy[256];
            std::memcpy(copy, bytes, piece);
            const SPString set = {u8(count % 8), {'0', '1', 'a', ' ', 0xC3, 0xA9, '\n', '/'}};
            UEditText::SetCharacterFilter(e, &set, op & 8);
            const u32 kept = UEditText::FilterText(e, copy, piece);
            if (kept > piece) __builtin_trap();
            const bool masked = e->state & EditState::MaskInForce;
            if (masked && kept && (UText::AnalyseText(copy, kept) & UText::kTextInvalid)) __builtin_trap();
            UEditText::InsertText(e, offset, copy, kept, true);
            UEditText::SetCharacterFilter(e, nullptr, true);
            break;
        }
        }
        Check(e, twin);
    }
    UEditText::Dispose(&twin);
    UEditText::Dispose(&e);
    return 0;
}
