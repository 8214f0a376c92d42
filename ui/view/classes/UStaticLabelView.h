#pragma once
// "KLBL", the static label: wrapped text that stays in the caller's or the layout's memory (the
// view keeps the pointer, never a copy), drawn in theme colour 5 unless the font has its own.
// Class data: 2 reserved bytes, text-drawing flags (2), 6 reserved, text length (2), the text.
#include "ui/view/UView.h"

struct SStaticLabelView {
    SView header;
    const u8* text;                // not owned
    u32 length;
    u32 drawFlags;                 // UImage::DrawText flags; 0 the font's alignment
    SFontDesc font;                // one reference owned
};

// The text and flags of a label's class data; false (nothing set) when short or the text runs past.
bool ReadLabelData(const u8* data, u32 length, const u8** text, u32* textLength, u32* drawFlags);
// Label drawing shared with "LABL".
void DrawLabelText(SImagePort* image, const SRect* bounds, SFontDesc font, const u8* text, u32 length, u32 drawFlags);

namespace UStaticLabelView {
constexpr u32 kCode = FourCC("KLBL");
const SViewClass* GetClass();
}  // namespace UStaticLabelView

namespace UView {
// The text's bytes (length byte excluded) must outlive the view; the font is taken over.
SView* NewStaticLabel(SView* parent, const SRect* rect, u32 options, const SPString* text, SFontDesc font);
}  // namespace UView
