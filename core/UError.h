#pragma once
// SError, the one exception type, its throwers, its two text forms and the reporting entry.
#include "core/Types.h"

struct SError {
    u32 code = 0;                 // class × 65536 + number
    const char* text = nullptr;   // place text; shown instead of the tag when not empty
    u32 tag = 0;                  // raising module's tag (ModuleTag)
    u32 line = 0;                 // raising statement's line
    u32 flags = 0;                // kErrorSilent, kErrorFatal
    i32 osError = 0;              // errno behind the error
    u32 extra = 0;                // transaction type of a failed request
    u32 reserved = 0;
    u8 detail[64] = {};           // length byte + at most 63 bytes
};

constexpr u32 kErrorSilent = 0x80;  // already shown: the default display skips it
constexpr u32 kErrorFatal = 0x40;   // the default display ends the process

// Codes used across modules.
namespace ErrCode {
constexpr u32 Unknown = 0x10001;
constexpr u32 InvalidValue = 0x10002;
constexpr u32 ProtocolBreach = 0x10003;
constexpr u32 Unimplemented = 0x10004;
constexpr u32 Unsupported = 0x10005;
constexpr u32 TimedOut = 0x10006;
constexpr u32 Aborted = 0x10007;
constexpr u32 BadVersion = 0x10008;
constexpr u32 BadFormat = 0x10009;
constexpr u32 Corrupt = 0x1000a;
constexpr u32 OutOfRange = 0x1000b;
constexpr u32 NoSuchItem = 0x1000c;
constexpr u32 DuplicateItem = 0x1000d;
constexpr u32 LimitExceeded = 0x1000e;
constexpr u32 InvalidObject = 0x10019;
constexpr u32 BufferTooSmall = 0x1001a;
constexpr u32 UnknownOsError = 0x1001b;
constexpr u32 NotInitialized = 0x1001c;
constexpr u32 ReEntry = 0x1001d;
constexpr u32 InvalidName = 0x1001e;
constexpr u32 OutOfMemory = 0x20065;
}  // namespace ErrCode

namespace UError {
using MessageHook = u8 (*)(void* context, u32 code, u8* buffer, u32 capacity);
using ReportHook = void (*)(void* context, SError* copy);

[[noreturn]] void Throw(u32 code);
[[noreturn]] void ThrowAt(u32 code, u32 tag, u32 line);
[[noreturn]] void ThrowWithText(u32 code, const char* text, u32 line);
[[noreturn]] void ThrowWithFlags(u32 code, const char* text, u32 line, u32 flags);
[[noreturn]] void ThrowWithTextAt(u32 code, const char* text, u32 tag, u32 line);
[[noreturn]] void ThrowRecord(const SError* error);

u32 FormatId(const SError* error, u8* out, u32 capacity);               // "ID 3/102 [2] @ F5"
u32 FormatMessage(const SError* error, u32 ignored, u8* out, u32 capacity);
u32 LookUpBuiltinText(u32 code, const u8** text);                       // 0 when the code has none

void Report(const SError* error);
void SetMessageHook(MessageHook proc, void* context);
void SetReportHook(ReportHook proc, void* context);

// The display used when no report hook is installed; the platform's start-up installs its own.
using DisplayProc = void (*)(const SError* error, const SPString* prefix);
void SetDefaultDisplay(DisplayProc proc);

void SetDetail(SError* error, const u8* text, u32 length);              // cut to 63 bytes

// The one "run a callback, report an SError, swallow anything else" of the callbacks the loop runs
// (dispatchers, timers, deferred tasks, hooks, handlers, notices). The second form hands an SError to
// the caller's own rule instead: kSwallowErrors drops it, a view reports it its own way.
template <class F, class R>
void RunCaught(F&& f, R&& onError) {
    try {
        f();
    } catch (const SError& e) {
        onError(e);
    } catch (...) {
    }
}
template <class F>
void RunCaught(F&& f) {
    RunCaught(f, [](const SError& e) { Report(&e); });
}
inline constexpr auto kSwallowErrors = [](const SError&) {};

}  // namespace UError
