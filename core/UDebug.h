#pragma once
// Debug output: one line of at most 255 bytes handed to the platform's debug message writer.
#include "core/Types.h"

namespace UDebug {
using WriterProc = void (*)(const u8* text, u32 length);

void WriteText(const SPString* text);
void WriteBytes(const u8* text, u32 length);   // the same for a text that may exceed 255 bytes
void SetWriter(WriterProc proc);               // the platform's start-up installs its writer
void AppendToJournal(const u8* text, u32 length);  // one line to the debug journal when open
}  // namespace UDebug
