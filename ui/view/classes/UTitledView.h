#pragma once
// The title and font every titled class keeps right after its header (push, icon and pop-up
// buttons, check boxes, group boxes), and the four slots they share: SetFont, GetFont, SetText,
// GetText. A title is at most 255 bytes, cut on a character boundary; length 0 leaves none.
#include "ui/view/UView.h"

struct STitledView {
    SView header;
    SPString* title;               // owned; null none
    SFontDesc font;                // one reference owned; 0 the default font
};

namespace UTitledView {
void SetFont(SView* view, SFontDesc font, bool retain);   // a new reference; invalidates when it differs
// The same for a font field of any view class: the field takes a new reference, the old one goes.
void ReplaceFont(SView* view, SFontDesc* field, SFontDesc font, bool retain);
SFontDesc GetFont(SView* view);
void SetText(SView* view, const u8* bytes, u32 length);   // replaces the title, invalidates
u32 GetText(SView* view, u8* buffer, u32 capacity);
void Dispose(SView* view);                                // frees the title, releases the font

// Creators: the title copied, the font taken over as given.
void Adopt(SView* view, const SPString* title, SFontDesc font);
// The length-prefixed title at offset of class data; a title running past the data reads as none.
bool ReadTitle(SView* view, const u8* data, u32 length, u32 offset);
SPString* NewTitle(const u8* bytes, u32 length);          // null for 0; cut to 255 on a boundary
const u8* TitleText(const SView* view, u32* length);
}  // namespace UTitledView
