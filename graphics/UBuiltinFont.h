#pragma once
// Bitmap fonts in the "%FNT" format: the four fonts the program carries, and every routine that reads
// such data in place (validation, face and strike choice, glyph look-up, measuring, fitting, drawing,
// size lists). A font in use is named by its data pointer and the byte offset of one strike record.
#include "core/Types.h"
#include "core/URect.h"
#include "graphics/UColor.h"
#include "graphics/UPixmap.h"

// One row of a font choice list. The strings lie in the same block behind the rows.
struct SFontChoice {
    u32 value;
    u32 flags;              // always 0
    const SPString* text;
};

// One heap block, freed by the caller with UMemory::Free; the rows follow the header.
struct SFontChoiceList {
    i32 selected;           // -1 = none
    u32 count;
};
static_assert(sizeof(SFontChoiceList) % alignof(SFontChoice) == 0);

inline SFontChoice* FontChoiceRows(SFontChoiceList* list) { return reinterpret_cast<SFontChoice*>(list + 1); }
inline const SFontChoice* FontChoiceRows(const SFontChoiceList* list) {
    return reinterpret_cast<const SFontChoice*>(list + 1);
}

struct SMenu;

// The application default font: used for every built-in id outside the id table.
extern const u8* gDefaultFontData;
extern u8 gDefaultFontSize;

namespace UBuiltinFont {
constexpr u32 kHeaderSize = 184;
constexpr u32 kFaceSize = 84;
constexpr u32 kStrikeSize = 24;
constexpr u32 kGlyphSize = 16;
constexpr u32 kMissingGlyph = 26;
constexpr u32 kMaxGlyphs = 16777215;

const u8* Quillenta();
const u8* HollowTide();
const u8* Vermoli();
const u8* BrisketLune();
u32 DataSize(const u8* builtinData);   // byte count of one of the four; 0 for other data

const u8* FindById(u32 id, u32* strike, u8* size);           // size out: the size asked
const u8* FindByName(const SPString* name);                  // null when none
bool Validate(const u8* data, u32 size, u32* error);          // error out: 0 or the code
u32 FindStrike(const u8* data, const SPString* style, u32 size, u8* strikeSize);
const u8* FindGlyph(u32 codePoint, const u8* glyphTable, u32 glyphCount);
const u8* LookUpGlyph(const u8* data, u32 strike, u32 codePoint);   // the record drawn and measured

u32 MeasureText(const u8* data, u32 strike, const u8* text, u32 length);
u32 FitText(const u8* data, u32 strike, const u8* text, u32 length, i32 maxWidth, u32* width);
// One line with its top-left corner at pen, cut to the clip (null: the whole pixmap). Ink pixels get
// the colour: stored as it is at 32 bits, as x1R5G5B5 at 16, as the nearest table entry at 8; other
// depths get nothing.
void DrawText(const u8* data, u32 strike, SPixmap* pixmap, SPoint pen, const SRect* clip, const u8* text,
              u32 length, SColor color);
// The same walk for callers that paint the ink their own way: span(context, x0, y, x1, value) for every
// run of ink pixels of a row, x1 exclusive, cut to area (which the caller keeps inside its buffer).
void PaintText(const u8* data, u32 strike, const SRect* area, SPoint pen, const u8* text, u32 length,
               UPixmap::SpanProc span, void* context, u32 value);

u8 GetStrikeSize(const u8* data, u32 strike);
u32 GetLineHeight(const u8* data, u32 strike);               // size + extra spacing
const SPString* GetFamilyName(const u8* data);

SFontChoiceList* ListSizes(const u8* data, const SPString* style, u32 currentSize, u32* byteCount);
// Through the menu operations of core/UMenuOps.h; nothing is added before the menu module installs them.
void FillSizeMenu(SMenu* menu, const u8* data, const SPString* style, u32 currentSize);
}  // namespace UBuiltinFont
