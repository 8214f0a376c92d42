#pragma once
// The process's frame: entry, platform start-up, signals, the platform hooks, the exit path,
// the two standard-error lines and the errno mapping.
#include "core/Types.h"
#include "core/UError.h"

struct SPlatformHooks {
    void (*AtExit)();                                       // the socket layer closes every socket
    void (*PumpEvents)();                                   // first step of every loop pass
    bool (*EventsPending)();                                // true: the pass polls without waiting
    void (*ShowError)(const SError* error, const SPString* prefix);
    void (*ShowDebugMessage)(const u8* text, u32 length);
    void (*AppNameChanged)();
};

extern SPlatformHooks gPlatformHooks;

struct SProgramFolder {
    char* path;    // absolute, no trailing slash
    u32 length;
};

// Options and state set by start-up and the signal handlers; read by later layers.
extern SPString gProgramFileName;           // at most 63 bytes
extern SProgramFolder gProgramFolder;
extern u8 gOutputSilenced;
extern u8 gRaiseOnFrameClick;               // "--rwofc"
extern u8 gRaiseOnContentClick;             // "--rwocc"
extern volatile u8 gSigTermReceived;
extern volatile u8 gSigChldReceived;

namespace USystem {
using EntryProc = void (*)();
using SignalProc = void (*)(int);

// The whole of main: start-up, then the entry (the client's main function), then the exit path.
// A normal quit exits 0; a start-up failure or an uncaught error exits 1.
[[noreturn]] void RunMain(int argc, char** argv, EntryProc entry);

void Startup(u32 argc, char** argv);
void EnterProgramDirectory(const char* argv0);
int InstallSignalHandler(int signal, SignalProc handler);   // prepares the loop's wake pipe first; -1 on failure
void HandleSigTerm(int);
void HandleSigChld(int);
void HandleSigHup(int);

[[noreturn]] void ExitProgram();
[[noreturn]] void ExitAfterFatalError();   // the at-exit hook, then status 1
void ReportError(const SError* error, const SPString* prefix);   // the default error display
void WriteDebugMessage(const u8* text, u32 length);
u32 ErrnoToErrorCode(int error);
[[noreturn]] void ThrowErrno(int error, u32 tag, u32 line);
[[noreturn]] void ThrowErrnoWithText(int error, const char* text, u32 tag, u32 line);
[[noreturn]] void ThrowLastErrno(u32 tag, u32 line);
[[noreturn]] void ThrowLastErrnoWithText(const char* text, u32 tag, u32 line);
u32 CopyBounded(const u8* source, u32 length, u8* destination, u32 capacity);

void DefaultPumpEvents();
bool DefaultEventsPending();

// Console (standard input as line events, standard output writers).
using ConsoleLineProc = void (*)(void* context, const u8* text, u32 length);
void StartConsoleInput(ConsoleLineProc proc, void* context);
void WriteOutput(const u8* bytes, u32 length);
void WriteOutputLine(const SPString* text);
// "<date and time> [tag] text" and a line feed; tag cut to 64 bytes, text to 512, on characters.
void WriteLogLine(const u8* tag, u32 tagLength, const u8* text, u32 textLength);
char* ReverseText(char* text);
}  // namespace USystem
