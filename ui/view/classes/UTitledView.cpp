/*
 * Edits the title and font of a view through a plain cast to STitledView, so callers must pass
 * only views whose record starts with that layout. Text and class data both become titles through
 * NewTitle. SetText and font changes invalidate the view, while Adopt and ReadTitle leave drawing
 * to the caller.
 */
#include "ui/view/classes/UTitledView.h"

#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UText.h"
#include "graphics/UFontDesc.h"
#include "ui/view/classes/UViewPress.h"

namespace {
STitledView* Fields(SView* view) { return reinterpret_cast<STitledView*>(view); }
}  // namespace

namespace UTitledView {

SPString* NewTitle(const u8* bytes, u32 length) {
    if (!bytes || !length) return nullptr;
    if (length > 255) length = UText::CutToCharBoundary(bytes, 255);
    return UString::NewFromBuffer(bytes, length);
}

void ReplaceFont(SView* view, SFontDesc* field, SFontDesc font, bool retain) {
    if (font == *field) return;
    // The new reference is taken before the old one goes, and the field is overwritten only once
    // both steps are done.
    SFontDesc kept = retain ? UFontDesc::Retain(font) : UFontDesc::Copy(font);
    UFontDesc::Release(field);
    *field = kept;
    UViewPress::Invalidate(view);
}

void SetFont(SView* view, SFontDesc font, bool retain) { ReplaceFont(view, &Fields(view)->font, font, retain); }

SFontDesc GetFont(SView* view) { return Fields(view)->font; }

void SetText(SView* view, const u8* bytes, u32 length) {
    STitledView* t = Fields(view);
    // Built before the old title is freed, so bytes may point into the current title, as returned
    // by TitleText.
    SPString* title = NewTitle(bytes, length);
    UMemory::Free(&t->title);
    t->title = title;
    UViewPress::Invalidate(view);
}

u32 GetText(SView* view, u8* buffer, u32 capacity) {
    const SPString* title = Fields(view)->title;
    if (!title || !buffer) return 0;
    return UString::CopyToBuffer(title, buffer, capacity);
}

void Dispose(SView* view) {
    STitledView* t = Fields(view);
    UMemory::Free(&t->title);
    UFontDesc::Release(&t->font);
}

void Adopt(SView* view, const SPString* title, SFontDesc font) {
    STitledView* t = Fields(view);
    // Nothing is released first, so the record must not own a title or font yet; either would
    // leak.
    t->font = font;
    t->title = UString::Duplicate(title);
}

bool ReadTitle(SView* view, const u8* data, u32 length, u32 offset) {
    if (!data || length <= offset) return false;
    const u32 n = data[offset];
    // Subtracting avoids overflow: with length 10 and offset 4, n may be at most 5.
    if (n > length - offset - 1) return false;
    STitledView* t = Fields(view);
    UMemory::Free(&t->title);
    t->title = NewTitle(data + offset + 1, n);
    return true;
}

const u8* TitleText(const SView* view, u32* length) {
    const SPString* title = reinterpret_cast<const STitledView*>(view)->title;
    *length = title ? title->len : 0;
    return title ? title->text : nullptr;
}

}  // namespace UTitledView
