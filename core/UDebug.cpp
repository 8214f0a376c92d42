#include "core/UDebug.h"

namespace {
UDebug::WriterProc gWriter = nullptr;
}

namespace UDebug {

void WriteText(const SPString* text) {
    if (text) WriteBytes(text->text, text->len);
}

void WriteBytes(const u8* text, u32 length) {
    if (gWriter && text && length) gWriter(text, length);
}

void SetWriter(WriterProc proc) { gWriter = proc; }

// Stand-in until the journal file lands: the debug journal is never open.
void AppendToJournal(const u8*, u32) {}

}  // namespace UDebug
