/*
 * Text, template and printf-style output all end in WriteBytes, which passes the line to the
 * installed writer or drops it when there is none. The journal is a separate path: EnableJournal
 * opens or closes the handle through the hook table, and AppendToJournal writes only while that
 * handle is set. Writer, hooks and handle are shared state without locking.
 */
#include "core/UDebug.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/UError.h"
#include "core/UFormat.h"

namespace {
UDebug::WriterProc gWriter = nullptr;
constexpr u32 kLineLimit = 255;
constexpr u32 kFormatLimit = 32767;

void* OpenNoJournal() { return nullptr; }
void AppendNowhere(void*, const u8*, u32) {}
void CloseNothing(void** journal) { *journal = nullptr; }
void Silent() {}
constexpr SDebugHooks kDefaultHooks = {&OpenNoJournal, &AppendNowhere, &CloseNothing, &Silent};
SDebugHooks gHooks = kDefaultHooks;

void* gDebugJournal = nullptr;
}  // namespace

namespace UDebug {

void WriteText(const SPString* text) {
    if (text) WriteBytes(text->text, text->len);
}

void WriteBytes(const u8* text, u32 length) {
    if (gWriter && text && length) gWriter(text, length);
}

void SetWriter(WriterProc proc) { gWriter = proc; }

void SetHooks(const SDebugHooks* hooks) {
    // Starting from the defaults leaves no entry null, so callers use the hooks unchecked. A table
    // with only Beep set still gets a journal that never opens.
    gHooks = kDefaultHooks;
    if (!hooks) return;
    if (hooks->OpenJournal) gHooks.OpenJournal = hooks->OpenJournal;
    if (hooks->AppendJournalLine) gHooks.AppendJournalLine = hooks->AppendJournalLine;
    if (hooks->CloseJournal) gHooks.CloseJournal = hooks->CloseJournal;
    if (hooks->Beep) gHooks.Beep = hooks->Beep;
}

void WriteTemplate(const SPString* templateText, const SFormatParam* params, u32 count) {
    try {
        if (!templateText) return;
        u8 line[kLineLimit];
        u32 n = UFormat::FormatTemplate(params, count, templateText->text, templateText->len, line, sizeof line);
        WriteBytes(line, n);
    } catch (...) {
        gHooks.Beep();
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
        gHooks.Beep();
    }
    // Both the normal path and the handler reach this point, so va_end always pairs with va_start.
    va_end(args);
}

void ReportAssertion(const char* file, u32 line) {
    WriteFormat("ASSERTION FAILED:  %s  #%u", file ? file : "", line);
}

void EnableJournal(u8 on) {
    if (!on) {
        if (gDebugJournal) gHooks.CloseJournal(&gDebugJournal);
        gDebugJournal = nullptr;
        return;
    }
    if (gDebugJournal) return;
    // A null result, as from the default hook, leaves the journal closed and a later call tries
    // again. An error raised here reaches the caller with the handle still null.
    gDebugJournal = gHooks.OpenJournal();
}

void AppendToJournal(const u8* text, u32 length) {
    if (!gDebugJournal || !text) return;
    try {
        gHooks.AppendJournalLine(gDebugJournal, text, length);
    } catch (const SError&) {
        // A full disk loses debug lines, nothing else.
    }
}

}  // namespace UDebug
