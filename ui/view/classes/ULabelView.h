#pragma once
// "LABL", the label that keeps its own copy of its text: wrapped text in theme colour 5 (unless the
// font has its own colour). A Control-click or a right click on a label with text offers "Copy Text
// To Clipboard" and "Save Text Clipping...". Class data as "KLBL".
#include "ui/view/UView.h"

struct SMenu;

struct SLabelView {
    SView header;
    u8* text;                      // owned; null when empty
    u32 length;
    u32 drawFlags;
    SFontDesc font;                // one reference owned
    SMenu* contextMenu;            // owned while open
};

namespace ULabelView {
constexpr u32 kCode = FourCC("LABL");
constexpr u32 kCopyCommand = 1;
constexpr u32 kSaveClippingCommand = 2;
const SViewClass* GetClass();
void HandleContextChoice(void* label, SViewMessage* message);   // the context menu's handler
}  // namespace ULabelView

namespace UView {
SView* NewLabel(SView* parent, const SRect* rect, u32 options, const SPString* text, SFontDesc font);
void AppendLabelText(SView* view, const u8* bytes, u32 length);   // "LABL" only (else 0x10017)
}  // namespace UView
