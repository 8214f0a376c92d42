/*
 * Draws wrapped text whose bytes belong to someone else. The view holds a pointer and a length,
 * taken from class data, from the creator's string or from SetText; the font reference is what
 * Dispose has to release. ReadLabelData and DrawLabelText take plain values instead of a view, so
 * another label class can share the record layout and the drawing.
 */
#include "ui/view/classes/UStaticLabelView.h"

#include <algorithm>
#include <cstring>

#include "core/UWire.h"
#include "graphics/UImage.h"
#include "ui/view/classes/UTitledView.h"
#include "ui/view/classes/UViewPress.h"

namespace {

constexpr u32 kTag = ModuleTag("VL");
constexpr u32 kLabelTextColor = 5;

SStaticLabelView* Fields(SView* view) { return reinterpret_cast<SStaticLabelView*>(view); }

void InitFromData(SView* view, const u8* data, u32 length, u8) {
    SStaticLabelView* l = Fields(view);
    // The result can be ignored: a rejected record writes none of the three fields.
    ReadLabelData(data, length, &l->text, &l->length, &l->drawFlags);
}

void Draw(SView* view, SImagePort* image, const SRect*, uptr) {
    SStaticLabelView* l = Fields(view);
    DrawLabelText(image, &view->bounds, l->font, l->text, l->length, l->drawFlags);
}

void Dispose(SView* view) { UFontDesc::Release(&Fields(view)->font); }

void SetFont(SView* view, SFontDesc font, bool retain) {
    UTitledView::ReplaceFont(view, &Fields(view)->font, font, retain);
}

SFontDesc GetFont(SView* view) { return Fields(view)->font; }

void SetText(SView* view, const u8* bytes, u32 length) {
    SStaticLabelView* l = Fields(view);
    // Compares the pointer and length, not the bytes, so a call with the same pair does not
    // redraw.
    if (bytes == l->text && length == l->length) return;
    // Either argument being empty empties both fields, so text and length always agree on whether
    // there is anything to draw.
    l->text = length ? bytes : nullptr;
    l->length = bytes ? length : 0;
    UViewPress::Invalidate(view);
}

u32 GetText(SView* view, u8* buffer, u32 capacity) {
    SStaticLabelView* l = Fields(view);
    if (!buffer || !l->text) return 0;
    // Cuts at capacity by bytes, adds no terminator and returns the number copied.
    const u32 n = std::min(capacity, l->length);
    std::memcpy(buffer, l->text, n);
    return n;
}

constexpr SViewClass MakeStaticLabelClass() {
    SViewClass c = UView::MakeClass(UView::PlainClassTable(), UStaticLabelView::kCode, sizeof(SStaticLabelView));
    c.flags = kClassSetTextKeepsPointer;
    c.InitFromData = &InitFromData;
    c.Dispose = &Dispose;
    c.Draw = &Draw;
    c.SetFont = &SetFont;
    c.GetFont = &GetFont;
    c.SetText = &SetText;
    c.GetText = &GetText;
    return c;
}

constexpr SViewClass kStaticLabelClass = MakeStaticLabelClass();

}  // namespace

bool ReadLabelData(const u8* data, u32 length, const u8** text, u32* textLength, u32* drawFlags) {
    if (!data || length < 12) return false;
    const u32 n = UWire::GetU16(data + 10);
    // Subtracting from length cannot wrap, since at least 12 is known by now. A 20-byte record
    // allows a text of up to 8 bytes.
    if (n > length - 12) return false;
    *drawFlags = UWire::GetU16(data + 2);
    *text = n ? data + 12 : nullptr;
    *textLength = n;
    return true;
}

void DrawLabelText(SImagePort* image, const SRect* bounds, SFontDesc font, const u8* text, u32 length, u32 drawFlags) {
    UImage::SetPenThemeColor(image, kLabelTextColor);
    // Comes after the theme colour so that a colour of the font's own replaces it.
    UImage::SetPenColorFromFont(image, font);
    if (!text || !length) return;
    const u32 flags = drawFlags ? drawFlags : UFontDesc::GetAlignment(font);
    // A label that cannot show all of its text ends on a whole character with an ellipsis.
    UImage::DrawWrappedText(image, font, bounds, text, length, flags | UImage::kTextWholeLines);
}

namespace UStaticLabelView {
const SViewClass* GetClass() { return &kStaticLabelClass; }
}  // namespace UStaticLabelView

namespace UView {

SView* NewStaticLabel(SView* parent, const SRect* rect, u32 options, const SPString* text, SFontDesc font) {
    SView* view = BeginView(sizeof(SStaticLabelView), parent, rect, options, kTag);
    SStaticLabelView* l = Fields(view);
    // No reference is added here: the caller's passes to the view, and Dispose gives it back.
    l->font = font;
    if (text && text->len) {
        l->text = text->text;
        l->length = text->len;
    }
    view->viewClass = &kStaticLabelClass;
    return view;
}

}  // namespace UView
