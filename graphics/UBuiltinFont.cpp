/*
 * Reads bitmap fonts in place: nothing is unpacked, and the routines go by byte offsets from the
 * data pointer to a face, a strike, a glyph record and its bitmap rows. Data from outside passes
 * Validate first, because the look-ups rely on the counts and offsets it has tested. FindStrike
 * turns a style and size into the strike offset that measuring, fitting and drawing take. These
 * three choose glyphs through the same LookUp, so measured and drawn widths agree. FindById falls
 * back on the two default font globals, which are shared with the code that sets the default.
 */
#include "graphics/UBuiltinFont.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "core/UArray.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UMenuOps.h"
#include "core/UText.h"
#include "core/UWire.h"

// The converted fonts (generated at build time into the resource library).
extern const unsigned char kFontQuillenta[];
extern const size_t kFontQuillentaSize;
extern const unsigned char kFontHollowTide[];
extern const size_t kFontHollowTideSize;
extern const unsigned char kFontVermoli[];
extern const size_t kFontVermoliSize;
extern const unsigned char kFontBrisketLune[];
extern const size_t kFontBrisketLuneSize;

// Borrowed, not owned: whatever data is put here must stay alive for as long as it is the default.
const u8* gDefaultFontData = kFontQuillenta;
u8 gDefaultFontSize = 0;  // 0: the first strike

namespace {
constexpr u32 kTag = ModuleTag("RF");

using UWire::GetU16;
using UWire::GetU32;

enum class Family : u8 { Quillenta, HollowTide, Vermoli, BrisketLune };

// The size is a request passed to FindStrike, so a family without that exact strike yields another
// one.
struct SFontIdEntry {
    u8 id;
    Family family;
    u8 size;
};

// Built-in font ids; every other id names the application default font.
constexpr SFontIdEntry kFontIds[] = {
    {5, Family::HollowTide, 15},
    {6, Family::HollowTide, 12},
    {100, Family::Quillenta, 15},
    {101, Family::BrisketLune, 15},
    {102, Family::HollowTide, 15},
    {103, Family::HollowTide, 12},
    {104, Family::Vermoli, 12},
};

const u8* DataOf(Family f) {
    switch (f) {
        case Family::Quillenta: return kFontQuillenta;
        case Family::HollowTide: return kFontHollowTide;
        case Family::Vermoli: return kFontVermoli;
        case Family::BrisketLune: return kFontBrisketLune;
    }
    return kFontQuillenta;
}



// The font's own byte count, which may be smaller than the buffer but not larger once Validate has
// passed it.
u32 TotalSize(const u8* data) { return GetU32(data + 8); }

// Finds a face by exact style name, byte for byte. A null, empty or unknown style gives the first
// face, so the result is usable without a test.
u32 FaceOffset(const u8* data, const SPString* style) {
    u32 faces = data[7];
    if (style && style->len)
        for (u32 i = 0; i < faces; ++i) {
            // A face keeps its style name at byte 20, length byte first. For face 1 that is 184 +
            // 84 + 20 = 288.
            const u8* name = data + UBuiltinFont::kHeaderSize + i * UBuiltinFont::kFaceSize + 20;
            if (name[0] == style->len && std::memcmp(name + 1, style->text, style->len) == 0)
                return UBuiltinFont::kHeaderSize + i * UBuiltinFont::kFaceSize;
        }
    return UBuiltinFont::kHeaderSize;
}

// The record that is drawn and measured for one character.
inline const u8* LookUp(const u8* table, u32 count, u32 c) {
    // Codes up to 255 index the table directly, so 'A' (65) lies at byte 65 * 16 = 1040. This
    // needs the 256 leading records that Validate insists on.
    const u8* rec = c <= 255 ? table + c * UBuiltinFont::kGlyphSize : UBuiltinFont::FindGlyph(c, table, count);
    if (!rec) return table + UBuiltinFont::kMissingGlyph * UBuiltinFont::kGlyphSize;
    // An advance of 0 marks a character without a glyph. Line feed is let through, so a zero
    // advance stays zero instead of becoming the width of the missing glyph.
    if (rec[12] == 0 && c != 10) return table + UBuiltinFont::kMissingGlyph * UBuiltinFont::kGlyphSize;
    return rec;
}

struct StrikeView {
    const u8* table;
    u32 count;
};

// The glyph table offset in the strike record counts from the start of the font data, not from the
// strike.
inline StrikeView ViewStrike(const u8* data, u32 strike) {
    return {data + GetU32(data + strike + 20), GetU32(data + strike + 16)};
}

// Walks one line of text from the pen (its top-left corner) and hands every glyph row that lies in
// the area to row(y, bits, gx, x0, x1): bit (x - gx) of bits, most significant first, is pixel x's
// ink, for x from x0 to x1 - 1. The area must lie inside the target buffer.
template <class Row>
void WalkText(const u8* data, u32 strike, const SRect& area, SPoint pen, const u8* text, u32 length, Row row) {
    if (!data || !text || !length) return;
    u32 total = TotalSize(data);
    // The first test keeps the unsigned subtraction in the second from wrapping.
    if (strike > total || total - strike < UBuiltinFont::kStrikeSize) return;
    // Advances and glyph offsets are unsigned bytes, so no ink lies left of the pen, and a pen at
    // the right edge draws nothing.
    if (area.left >= area.right || area.top >= area.bottom || pen.x >= area.right) return;

    StrikeView v = ViewStrike(data, strike);
    i64 x = pen.x;
    for (u32 pos = 0, n = 0; pos < length && x < area.right; pos += n) {
        u32 c = UText::DecodeUtf8(text + pos, length - pos, &n);
        const u8* g = LookUp(v.table, v.count, c);
        u32 w = g[8], h = g[9];
        // A glyph without ink, such as a space may be, skips the bitmap but still moves the pen
        // below.
        if (w && h) {
            // Only glyphs with ink read bitmap bytes, so only they must lie inside the data.
            u32 bits = GetU32(g + 4);
            // Rows are padded to whole bytes: a glyph 9 pixels wide takes (9 + 7) / 8 = 2 bytes a
            // row.
            u32 rowBytes = (w + 7) / 8;
            // The sum is taken in 64 bits so that it cannot wrap. A bitmap outside the data ends
            // the line here; glyphs before it have been drawn.
            if (bits > total || u64(bits) + u64(rowBytes) * h > total) return;
            i64 gx = x + g[10], gy = i64(pen.y) + g[11];
            i64 x0 = std::max<i64>(gx, area.left), x1 = std::min<i64>(gx + w, area.right);
            i64 y0 = std::max<i64>(gy, area.top), y1 = std::min<i64>(gy + h, area.bottom);
            // The row index counts from the glyph's top edge, so a glyph cut at the top starts
            // with the right bitmap row.
            if (x0 < x1)
                for (i64 y = y0; y < y1; ++y) row(y, data + bits + u64(y - gy) * rowBytes, gx, x0, x1);
        }
        x += g[12];
    }
}

// The leftmost pixel is the high bit: bit 10 is tested in byte 1 with mask 0x80 >> 2 = 0x20.
inline bool Inked(const u8* bits, u32 bit) { return (bits[bit >> 3] & (0x80 >> (bit & 7))) != 0; }

// Calls ink(x) for every ink pixel x of a glyph row from x0 to x1 - 1. Rows of up to 64 pixels are
// taken as one word, so only the ink pixels cost anything.
template <class Ink>
inline void ForEachInk(const u8* bits, i64 gx, i64 x0, i64 x1, Ink ink) {
    // Counted from the glyph's left edge and not from x0, because the word below is loaded from
    // the row's first byte.
    const i64 end = x1 - gx;
    if (end > 64) {
        for (i64 x = x0; x < x1; ++x)
            if (Inked(bits, u32(x - gx))) ink(x);
        return;
    }
    // Example: gx 10, x0 12, x1 15 and row byte 10110100. The shift by 2 gives 110100, the cut to
    // 3 pixels leaves 110, and ink is called for 12 and 13.
    u64 m = 0;
    // Loads just the bytes that hold pixels before x1, so nothing past the end of the row is read.
    for (i64 i = 0, n = (end + 7) / 8; i < n; ++i) m |= u64(bits[i]) << (56 - 8 * i);
    m <<= (x0 - gx);                                    // bit 63 is pixel x0
    const i64 count = x1 - x0;
    // A count of 64 must skip this: shifting a 64-bit word by 64 is undefined.
    if (count < 64) m &= ~(~u64(0) >> count);          // nothing at or past x1
    // The loop test also guards __builtin_clzll, whose result is undefined for 0.
    while (m) {
        const int z = __builtin_clzll(m);
        ink(x0 + z);
        m &= ~(u64(1) << (63 - z));
    }
}

}  // namespace

namespace UBuiltinFont {

const u8* Quillenta() { return kFontQuillenta; }
const u8* HollowTide() { return kFontHollowTide; }
const u8* Vermoli() { return kFontVermoli; }
const u8* BrisketLune() { return kFontBrisketLune; }

// Compares addresses, not contents, so a copy of a built-in font counts as other data.
u32 DataSize(const u8* d) {
    if (d == kFontQuillenta) return u32(kFontQuillentaSize);
    if (d == kFontHollowTide) return u32(kFontHollowTideSize);
    if (d == kFontVermoli) return u32(kFontVermoliSize);
    if (d == kFontBrisketLune) return u32(kFontBrisketLuneSize);
    return 0;
}

// Starts from the default font and lets a table entry replace it, so an unknown id still gives a
// font.
const u8* FindById(u32 id, u32* strike, u8* size) {
    const u8* data = gDefaultFontData;
    u8 asked = gDefaultFontSize;
    for (const SFontIdEntry& e : kFontIds)
        if (e.id == id) {
            data = DataOf(e.family);
            asked = e.size;
            break;
        }
    // With no style given, the strike comes from the first face.
    if (strike) *strike = FindStrike(data, nullptr, asked, nullptr);
    if (size) *size = asked;
    return data;
}

// The match is exact, including case.
const u8* FindByName(const SPString* name) {
    if (!name || !name->len) return nullptr;
    for (Family f : {Family::Quillenta, Family::BrisketLune, Family::HollowTide, Family::Vermoli}) {
        const SPString* family = GetFamilyName(DataOf(f));
        if (family->len == name->len && std::memcmp(family->text, name->text, name->len) == 0) return DataOf(f);
    }
    return nullptr;
}

// The tests throw, and the catch at the end turns the error into a code, so one exit serves them
// all.
bool Validate(const u8* data, u32 size, u32* error) {
    u32 code = 0;
    try {
        if (!data || size < kHeaderSize) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
        UWire::Reader head(data, size, kTag);
        if (head.U32() != FourCC("%FNT")) UError::ThrowAt(ErrCode::BadFormat, kTag, __LINE__);
        if (head.U16() != 2) UError::ThrowAt(ErrCode::BadVersion, kTag, __LINE__);
        head.Skip(1);
        u32 faces = head.U8();
        u32 total = head.U32();
        // Byte 24 is the length of the family name. With at most 63 bytes of text the name ends
        // before byte 88.
        head.Seek(24);
        if (head.U8() > 63) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
        // The second name starts at byte 88; 1 + 95 bytes take it to the end of the 184-byte
        // header.
        head.Seek(88);
        if (head.U8() > 95) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
        // Bytes behind the font are allowed, but a font cut short is refused.
        if (total > size) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
        // From here on the total size field bounds everything.
        UWire::Reader in(data, total, kTag);
        if (faces < 1 || u64(kHeaderSize) + u64(kFaceSize) * faces > total) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
        for (u32 f = 0; f < faces; ++f) {
            in.Seek(kHeaderSize + f * kFaceSize + 11);
            u32 strikes = in.U8();
            u32 table = in.U32();
            in.Seek(kHeaderSize + f * kFaceSize + 20);
            u32 styleLength = in.U8();
            // At least one strike is required because FindStrike subtracts 1 from the count. A
            // style name of up to 63 bytes fills the face record exactly: 20 + 1 + 63 = 84.
            if (strikes < 1 || table > total || u64(table) + u64(kStrikeSize) * strikes > total || styleLength > 63)
                UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
            for (u32 s = 0; s < strikes; ++s) {
                in.Seek(table + s * kStrikeSize + 16);
                u32 glyphs = in.U32();
                u32 glyphTable = in.U32();
                // The upper limit keeps glyph index * 16 within 32 bits for the look-ups. Bitmap
                // offsets are not visited here; WalkText tests them while drawing.
                if (glyphs < 256 || glyphs > kMaxGlyphs || u64(glyphTable) + u64(kGlyphSize) * glyphs > total)
                    UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
            }
        }
    } catch (const SError& e) {
        code = e.code;
    }
    if (error) *error = code;
    return code == 0;
}

// Takes the first strike in table order that is at least the size asked, so strikes belong in
// ascending order. With 9, 12 and 15, asking 13 gives 15, and so does asking 20. The count must
// not be 0.
u32 FindStrike(const u8* data, const SPString* style, u32 size, u8* strikeSize) {
    const u8* face = data + FaceOffset(data, style);
    u32 count = face[11];
    u32 table = GetU32(face + 12);
    u32 chosen = table + (count - 1) * kStrikeSize;  // none large enough: the largest
    for (u32 i = 0; i < count; ++i)
        if (data[table + i * kStrikeSize] >= size) {
            chosen = table + i * kStrikeSize;
            break;
        }
    if (strikeSize) *strikeSize = data[chosen];
    return chosen;
}

const u8* FindGlyph(u32 c, const u8* table, u32 count) {
    // Without the direct entries there is no sorted part either, and count - 256 would wrap.
    if (count < 256) return nullptr;
    if (c <= 255) return table + c * kGlyphSize;
    // Past the 256 direct entries the glyphs are sorted by character.
    const u8* rest = table + 256 * kGlyphSize;
    u32 i;
    // The search covers just the records behind the first 256, so the index it gives counts from
    // rest.
    const bool found = UArray::SearchBy(
        count - 256,
        [&](u32 at) {
            const u32 have = GetU32(rest + at * kGlyphSize);
            return c < have ? -1 : c > have ? 1 : 0;
        },
        &i, UArray::kSearchAny);
    return found ? rest + i * kGlyphSize : nullptr;
}

const u8* LookUpGlyph(const u8* data, u32 strike, u32 c) {
    StrikeView v = ViewStrike(data, strike);
    return LookUp(v.table, v.count, c);
}

u32 MeasureText(const u8* data, u32 strike, const u8* text, u32 length) {
    StrikeView v = ViewStrike(data, strike);
    u64 width = 0;
    for (u32 pos = 0, n = 0; pos < length; pos += n) {
        u32 c = UText::DecodeUtf8(text + pos, length - pos, &n);
        width += LookUp(v.table, v.count, c)[12];
    }
    // A width beyond 32 bits is held at the maximum instead of wrapping to a small number.
    return width > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(width);
}

u32 FitText(const u8* data, u32 strike, const u8* text, u32 length, i32 maxWidth, u32* width) {
    StrikeView v = ViewStrike(data, strike);
    i64 sum = 0;
    u32 pos = 0;
    while (pos < length) {
        u32 n = 0;
        u32 c = UText::DecodeUtf8(text + pos, length - pos, &n);
        u32 advance = LookUp(v.table, v.count, c)[12];
        // Stops before the character that would pass the limit, so none is split and an exact fit
        // is kept. Advances 6, 7, 6 with a limit of 13 take two characters.
        if (sum + advance > maxWidth) break;
        sum += advance;
        pos += n;
    }
    if (width) *width = u32(sum);
    return pos;
}

void DrawText(const u8* data, u32 strike, SPixmap* pm, SPoint pen, const SRect* clip, const u8* text, u32 length,
              SColor color) {
    if (!pm || !UPixmap::IsValid(pm)) return;
    // WalkText needs an area inside the buffer, so even the caller's clip is cut to the pixmap.
    SRect area = clip ? *clip : SRect{0, 0, pm->width, pm->height};
    area.left = std::max(area.left, 0);
    area.top = std::max(area.top, 0);
    area.right = std::min(area.right, pm->width);
    area.bottom = std::min(area.bottom, pm->height);
    u8* const pixels = pm->pixels;
    const u32 rowBytes = pm->rowBytes;
    switch (pm->depth) {
        case 32:
            WalkText(data, strike, area, pen, text, length, [=](i64 y, const u8* bits, i64 gx, i64 x0, i64 x1) {
                u8* out = pixels + u64(y) * rowBytes;
                // The colour word is already in the pixmap's byte order, and memcpy needs no
                // aligned address.
                ForEachInk(bits, gx, x0, x1, [&](i64 x) { std::memcpy(out + 4 * x, &color, 4); });
            });
            break;
        case 16: {
            // The colour is converted once, before the walk, and not for each pixel.
            const u16 v = UColor::To555(color);
            WalkText(data, strike, area, pen, text, length, [=](i64 y, const u8* bits, i64 gx, i64 x0, i64 x1) {
                u8* out = pixels + u64(y) * rowBytes;
                ForEachInk(bits, gx, x0, x1, [&](i64 x) { std::memcpy(out + 2 * x, &v, 2); });
            });
            break;
        }
        case 8: {
            const u8 v = UPixmap::InverseMapIndex(pm->colors, pm->colorCount, color);
            WalkText(data, strike, area, pen, text, length, [=](i64 y, const u8* bits, i64 gx, i64 x0, i64 x1) {
                u8* out = pixels + u64(y) * rowBytes;
                ForEachInk(bits, gx, x0, x1, [&](i64 x) { out[x] = v; });
            });
            break;
        }
        default: break;  // no glyph copy for this depth
    }
}

void PaintText(const u8* data, u32 strike, const SRect* area, SPoint pen, const u8* text, u32 length,
               UPixmap::SpanProc span, void* context, u32 value) {
    if (!area || !span) return;
    WalkText(data, strike, *area, pen, text, length, [=](i64 y, const u8* bits, i64 gx, i64 x0, i64 x1) {
        for (i64 x = x0; x < x1;) {
            if (!Inked(bits, u32(x - gx))) {
                ++x;
                continue;
            }
            // Ink at pixels 3, 4 and 5 followed by a blank gives one call with x0 3 and x1 6.
            i64 run = x;
            while (++x < x1 && Inked(bits, u32(x - gx))) {}
            span(context, i32(run), i32(y), i32(x), value);
        }
    });
}

u8 GetStrikeSize(const u8* data, u32 strike) { return data[strike]; }

u32 GetLineHeight(const u8* data, u32 strike) { return u32(data[strike]) + data[strike + 1]; }

// Points into the font data and lives no longer than it does.
const SPString* GetFamilyName(const u8* data) { return reinterpret_cast<const SPString*>(data + 24); }

SFontChoiceList* ListSizes(const u8* data, const SPString* style, u32 currentSize, u32* byteCount) {
    if (!data) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    const u8* face = data + FaceOffset(data, style);
    u32 count = face[11];
    u32 table = GetU32(face + 12);
    constexpr u32 kMaxText = 7;  // decimal digits of a size byte, with room to spare
    // An upper bound: header, rows, then strings of a length byte and up to 7 digits. A size byte
    // needs 3 digits at most.
    u32 blockSize = u32(sizeof(SFontChoiceList) + count * (sizeof(SFontChoice) + 1 + kMaxText));
    auto* list = static_cast<SFontChoiceList*>(UMemory::AllocClear(blockSize));
    list->selected = -1;
    list->count = count;
    SFontChoice* rows = FontChoiceRows(list);
    u8* strings = reinterpret_cast<u8*>(rows + count);
    for (u32 i = 0; i < count; ++i) {
        u8 size = data[table + i * kStrikeSize];
        auto* text = reinterpret_cast<SPString*>(strings);
        text->len = u8(UText::FormatUnsigned(size, text->text, kMaxText, 0));
        rows[i] = {size, 0, text};
        strings += 1 + text->len;
        if (size == currentSize) list->selected = i32(i);
    }
    u32 used = u32(strings - reinterpret_cast<u8*>(list));
    if (used > blockSize) {
        UMemory::Free(&list);
        UError::ThrowAt(ErrCode::Unknown, kTag, __LINE__);
    }
    // The bytes in use, which is less than was allocated because the digit strings are short.
    if (byteCount) *byteCount = used;
    return list;
}

void FillSizeMenu(SMenu* menu, const u8* data, const SPString* style, u32 currentSize) {
    if (!data || !menu) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    const SMenuOps* ops = UMenuOps::Get();
    if (!ops) return;  // no menu module: nothing to fill
    const u8* face = data + FaceOffset(data, style);
    u32 count = face[11];
    u32 table = GetU32(face + 12);
    i32 selected = -1;
    for (u32 i = 0; i < count; ++i) {
        u8 size = data[table + i * kStrikeSize];
        SPString text;
        text.len = u8(UText::FormatUnsigned(size, text.text, 7, 0));
        u32 index = ops->InsertItemText(menu, u32(-1), 0, text.text, text.len, 0, size, 0);
        if (size == currentSize) selected = i32(index);
    }
    // The selection waits until the items are in; a size the face lacks leaves it untouched.
    if (selected >= 0) ops->SetSelection(menu, u32(selected));
}


}  // namespace UBuiltinFont
