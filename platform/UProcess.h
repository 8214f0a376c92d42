#pragma once
// Other processes and the running system: running a program and collecting its output, the
// system's description, the process list, signals, shutdown and the memory size. Children are
// started with posix_spawn and reaped by the main event loop.
#include "core/Types.h"

// One record of USystem::GetProcessList; the texts lie in the same block.
struct SProcessInfo {
    i32 pid;
    u8 cpuPercent;        // 255 when absent
    u8 memPercent;        // 255 when absent
    u8 reserved[2];
    u64 startTime;        // STime; 0 when it could not be read
    u32 cpuSeconds;       // CPU time as a duration
    u32 reserved2;
    const SPString* user;
    const SPString* command;
};

// Flags of USystem::ShutdownComputer and USystem::SignalProcess.
constexpr u32 kShutdownHalt = 0x1;
constexpr u32 kShutdownRestart = 0x2;
constexpr u32 kSignalKill = 0x1;

namespace USystem {
// Runs argv[0] with argv (null-terminated) and returns everything it wrote to its standard
// output; the caller frees the buffer (null with length 0 when it wrote nothing).
u8* RunProgramCaptureOutput(char** argv, u32* length);
// Starts argv[0] with argv without waiting, in folder (null: this folder); the child's id.
i32 StartProgram(char* const* argv, const char* folder);
// Starts argv[0] with argv without waiting, its input empty, its output into a pipe whose
// non-blocking reading end comes back in *output (the caller closes it), leading a process group
// of its own (so the caller can end it with what it started); the child's id.
i32 StartProgramReading(char* const* argv, i32* output);
u32 GetSystemDescription(u32* flags, u8* text);          // text: an SPString or null; returns 1000
void* GetProcessList(u32* size);                          // {u32 0, u32 count, records, texts}; caller frees
void SignalProcess(i32 pid, u32 reserved, u32 flags);
void ShutdownComputer(u32 flags);
void GetMemoryInfo(u64* used, u64* total, u64* third, u64* fourth);
void YieldProcessor();

// Notices that only matter on systems with a tray or task bar; they do nothing here.
void NotifyWindowDismissed();
void NotifyStartupOption();
void NotifyIncomingEvent();
void NotifyWindowHidden();
}  // namespace USystem
