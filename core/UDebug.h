#pragma once
// Debug output: one line of at most 255 bytes handed to the platform's debug message writer, from a
// text, a caret template or a printf-style format; and the debug journal.
#include "core/Types.h"

struct SFormatParam;

// What debug output needs of the file and sound layers, installed by the platform's start-up
// (USystem::InstallCoreHooks). Without it there is no journal (EnableJournal opens nothing) and a
// failed formatted write is silent.
struct SDebugHooks {
    void* (*OpenJournal)();                                   // "Debug Journal.txt"; may raise
    void (*AppendJournalLine)(void* journal, const u8* text, u32 length);   // may raise
    void (*CloseJournal)(void** journal);
    void (*Beep)();
};

namespace UDebug {
using WriterProc = void (*)(const u8* text, u32 length);

void SetHooks(const SDebugHooks* hooks);       // null: the defaults above

void WriteText(const SPString* text);
void WriteBytes(const u8* text, u32 length);   // the same for a text that may exceed 255 bytes
void SetWriter(WriterProc proc);               // the platform's start-up installs its writer
// These two never raise: a failure in formatting or writing only sounds the alert.
void WriteTemplate(const SPString* templateText, const SFormatParam* params, u32 count);
void WriteFormat(const char* format, ...);
void ReportAssertion(const char* file, u32 line);  // "ASSERTION FAILED:  file  #line"

// "Debug Journal.txt" in the program's folder, which start-up makes the working folder.
void EnableJournal(u8 on);
void AppendToJournal(const u8* text, u32 length);  // one line to the debug journal when open

}  // namespace UDebug
