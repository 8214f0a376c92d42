#include "core/UDebug.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/UFormat.h"
#include "platform/USound.h"

namespace {
UDebug::WriterProc gWriter = nullptr;
constexpr u32 kLineLimit = 255;
constexpr u32 kFormatLimit = 32767;

// Stand-in until UJournalFile lands: a plain append-only file with a byte order mark when new.
int gJournal = -1;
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
        if (gJournal >= 0) close(gJournal);
        gJournal = -1;
        return;
    }
    if (gJournal >= 0) return;
    int fd = open("Debug Journal.txt", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    struct stat info;
    if (fstat(fd, &info) == 0 && info.st_size == 0) {
        static const u8 kByteOrderMark[3] = {0xEF, 0xBB, 0xBF};
        if (write(fd, kByteOrderMark, 3) != 3) {
            close(fd);
            return;
        }
    }
    gJournal = fd;
}

void AppendToJournal(const u8* text, u32 length) {
    if (gJournal < 0 || !text) return;
    u8 line[4096];
    u32 n = length < sizeof line - 1 ? length : u32(sizeof line - 1);
    std::memcpy(line, text, n);
    line[n++] = '\n';
    if (write(gJournal, line, n) < 0) {
        // A full disk loses debug lines, nothing else.
    }
}

}  // namespace UDebug
