#include "core/UDebug.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/UError.h"
#include "core/UFormat.h"
#include "platform/UFileSys.h"
#include "platform/UJournalFile.h"
#include "platform/USound.h"

namespace {
UDebug::WriterProc gWriter = nullptr;
constexpr u32 kLineLimit = 255;
constexpr u32 kFormatLimit = 32767;

SJournalFile* gDebugJournal = nullptr;
}  // namespace

namespace UDebug {

void WriteText(const SPString* text) {
    if (text) WriteBytes(text->text, text->len);
}

void WriteBytes(const u8* text, u32 length) {
    if (gWriter && text && length) gWriter(text, length);
}

void SetWriter(WriterProc proc) { gWriter = proc; }

void WriteTemplate(const SPString* templateText, const SFormatParam* params, u32 count) {
    try {
        if (!templateText) return;
        u8 line[kLineLimit];
        u32 n = UFormat::FormatTemplate(params, count, templateText->text, templateText->len, line, sizeof line);
        WriteBytes(line, n);
    } catch (...) {
        USound::Beep();
    }
}

void WriteFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    try {
        if (format) {
            u8 line[kLineLimit];
            u32 n = UFormat::VSPrintf(args, format, kFormatLimit, line, sizeof line);
            WriteBytes(line, n);
        }
    } catch (...) {
        USound::Beep();
    }
    va_end(args);
}

void ReportAssertion(const char* file, u32 line) {
    WriteFormat("ASSERTION FAILED:  %s  #%u", file ? file : "", line);
}

void EnableJournal(u8 on) {
    if (!on) {
        UJournalFile::Dispose(&gDebugJournal);
        return;
    }
    if (gDebugJournal) return;
    static const SPString kName = {17, {'D', 'e', 'b', 'u', 'g', ' ', 'J', 'o', 'u', 'r', 'n', 'a', 'l', '.', 't', 'x', 't'}};
    static const SPString kType = {10, {'t', 'e', 'x', 't', '/', 'p', 'l', 'a', 'i', 'n'}};
    gDebugJournal = UJournalFile::Open(ProgramFolder(), nullptr, 0, &kName, &kType, kJournalAddByteOrderMark);
}

void AppendToJournal(const u8* text, u32 length) {
    if (!gDebugJournal || !text) return;
    try {
        UJournalFile::AppendLine(gDebugJournal, text, length, 0);
    } catch (const SError&) {
        // A full disk loses debug lines, nothing else.
    }
}

}  // namespace UDebug
