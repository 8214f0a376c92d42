#pragma once
// Font descriptors: every view and drawing call names its font by an SFontDesc. A value below 256
// is a built-in font id (0 and unknown ids: the application default font); any other value points
// to a reference-counted SFontObject over built-in data or a font file of the "Fonts" folder.
#include "core/Types.h"
#include "graphics/UBuiltinFont.h"
#include "graphics/UColor.h"

using SFontDesc = uptr;

// One font file loaded from the "Fonts" folder, shared by all objects that use it.
struct SFontFileRecord {
    SFontFileRecord* next;
    SPString name;
    u8* data;           // the whole file, owned
    u32 size;
    u32 refCount;       // objects using it
};

// The creation record. family may instead hold a built-in id below 256 (see FamilyId).
struct SFontSpec {
    const SPString* family;
    const SPString* style;
    u16 size;
    u16 alignment;      // 1 left, 4 right, 16 centre
    u32 flags;          // kept and flattened only
    SColor color;
    SColor color2;      // kept and flattened only
    u16 themeColorIndex;
    u16 builtinId;
    u16 styleA;         // kept and flattened (as one byte) only
    u16 styleB;
    u32 extra;          // kept and flattened only
};

struct SFontObject {
    const SPString* family;   // always null
    const SPString* style;    // always null
    u16 size;                 // of the strike in use
    u16 alignment;
    u32 flags;
    SColor color;
    SColor color2;
    u16 themeColorIndex;
    u16 builtinId;            // the id the object was made from, else 0
    u16 styleA;
    u16 styleB;
    u32 extra;
    u32 magic;
    const u8* data;           // "%FNT" data in use
    u32 strike;               // offset of the strike record in data
    SFontFileRecord* file;    // or null
    u32 refCount;
};

constexpr u32 kFontObjectMagic = 0x6aba021a;
constexpr u32 kFlatFontHeader = 44;

namespace UFontDesc {
inline const SPString* FamilyId(u8 id) { return reinterpret_cast<const SPString*>(uptr(id)); }

SFontDesc New(const SFontSpec* spec);
SFontDesc NewFromFields(const SPString* family, const SPString* style, u16 size, u32 flags, u16 alignment, SColor color);
SFontDesc NewFromData(const u8* data, u32 size, const SFontSpec* spec);   // data owned and kept by the caller
SFontDesc Copy(SFontDesc font);
SFontDesc Retain(SFontDesc font);
void Release(SFontDesc* font);                                           // clears *font first

bool SetSize(SFontDesc font, u16 size);                                  // → whether it changed
u16 GetSize(SFontDesc font);
void SetFlags(SFontDesc font, u32 flags);
u32 GetFlags(SFontDesc font);
void SetColor(SFontDesc font, SColor color);
SColor GetColor(SFontDesc font);
void SetColor2(SFontDesc font, SColor color);
SColor GetColor2(SFontDesc font);
void SetThemeColorIndex(SFontDesc font, u16 index);
u16 GetThemeColorIndex(SFontDesc font);
void SetAlignment(SFontDesc font, u16 alignment);
u16 GetAlignment(SFontDesc font);
void SetExtra(SFontDesc font, u32 extra);
u32 GetExtra(SFontDesc font);
const u8* GetFontData(SFontDesc font, u32* strike);
u32 GetFamilyName(SFontDesc font, u8* buffer, u32 capacity, u16* size);

u32 MeasureText(SFontDesc font, const u8* text, u32 length);
u32 FitText(SFontDesc font, const u8* text, u32 length, i32 maxWidth, u32* width);
u32 BreakLine(SFontDesc font, const u8* text, u32 length, i32 width);   // bytes of the next line
u32 GetOffsetAtX(SFontDesc font, const u8* text, u32 length, i32 x);
u32 GetLineHeight(SFontDesc font);
u32 GetTextHeight(SFontDesc font);

u32 Flatten(SFontDesc font, u8* buffer, u32 capacity);
SFontDesc Unflatten(const u8* record, u32 size, u32* recordSize);

SFontChoiceList* ListFamilies(SFontDesc font, u32 unused, u32* byteCount);
SFontChoiceList* ListSizes(SFontDesc font, u32 unused, u32* byteCount);
void FillFamilyMenu(SMenu* menu, SFontDesc font);
void FillSizeMenu(SMenu* menu, SFontDesc font);
void SetDefaultFont(SFontDesc font);

SFontFileRecord* FindLoadedFile(const SPString* name);
SFontFileRecord* LoadFontFile(const SPString* name);                    // null when absent or refused
bool IsAcceptableFileName(const u8* name, u32 length);                   // no "/", ".", ".." or NUL

}  // namespace UFontDesc
