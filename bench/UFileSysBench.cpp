// Folder listing and chunked file I/O, each beside the outside tool that does the same work.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchFolder.h"
#include "core/UMemory.h"
#include "core/UWire.h"
#include "platform/UFileSys.h"

namespace {

constexpr u32 kEntries = 100000;
constexpr u32 kChunk = 64 * 1024;
constexpr u32 kChunks = 1024;   // 64 MiB

// Made on first use and shared by all the benchmarks here; the paths built below it are valid
// until the process exits.
SBenchFolder& Folder() {
    static SBenchFolder folder;
    return folder;
}

// Fills the folder once, on the first call. Callers ask for it before their timing loop, so
// creating the files is not measured.
const std::string& BigFolder() {
    static std::string dir = [] {
        std::string d = Folder().path + "/many";
        mkdir(d.c_str(), 0755);
        for (u32 i = 0; i < kEntries; ++i) {
            // Every third file from entry-0 on is a .png, 33,334 in all; the rest are .txt.
            std::string f = d + "/entry-" + std::to_string(i) + (i % 3 ? ".txt" : ".png");
            int fd = open(f.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0) close(fd);
        }
        return d;
    }();
    return dir;
}

// Splits path at its last slash and passes the parent as a packed path with a single component.
// For "/tmp/b/data.bin" the component is "/tmp/b", the name is "data.bin" and the packed form is 2
// + 3 + 6 = 11 bytes. The caller disposes of the reference.
SFileRef* OpenAbsolute(const std::string& path, bool folder) {
    std::vector<u8> packed(2);
    UWire::PutU16(packed.data(), 1);
    std::string base = path.substr(0, path.rfind('/'));
    std::string name = path.substr(path.rfind('/') + 1);
    // The component's length is one byte, as is the name's below, so neither may exceed 255 bytes.
    packed.insert(packed.end(), {0, 0, u8(base.size())});
    packed.insert(packed.end(), base.begin(), base.end());
    SPString n{};
    n.len = u8(name.size());
    memcpy(n.text, name.data(), n.len);
    if (folder) return UFileSys::OpenFolder(PackedBaseFolder(), packed.data(), u32(packed.size()), &n, 0);
    return UFileSys::CreateFile(PackedBaseFolder(), packed.data(), u32(packed.size()), &n, kCreateOpenExisting, "data");
}

void BM_ListFolder100k(benchmark::State& state) {
    SFileRef* ref = OpenAbsolute(BigFolder(), true);
    for (auto _ : state) {
        u32 size = 0;
        void* block = UFileSys::ListFolder(ref, 0, &size);
        benchmark::DoNotOptimize(block);
        // Freed inside the loop, so the time covers the block's whole life and memory does not
        // grow with the iterations.
        UMemory::Free(&block);
    }
    UFileSys::DisposeRef(&ref);
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ListFolder100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindPrintf100k(benchmark::State& state) {
    // Asking for size and modification time makes find read each entry's metadata and not just its
    // name. The time also includes starting a shell and find itself.
    std::string cmd = "find '" + BigFolder() + "' -maxdepth 1 -printf '%s %T@ %y %f\\n' > /dev/null";
    for (auto _ : state) benchmark::DoNotOptimize(system(cmd.c_str()));
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_FindPrintf100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// Written whole before any benchmark uses it, so that a read run placed first (interleaved
// runs) reads the full 64 MiB and not an empty file.
const std::string& DataFile() {
    static std::string path = [] {
        std::string p = Folder().path + "/data.bin";
        std::vector<u8> chunk(kChunk, 0x5A);
        int fd = open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        // A failed open skips the loop and a short write ends it; the path is returned either way.
        for (u32 i = 0; fd >= 0 && i < kChunks; ++i)
            if (write(fd, chunk.data(), kChunk) != ssize_t(kChunk)) break;
        if (fd >= 0) close(fd);
        return p;
    }();
    return path;
}

// Calling DataFile here creates the full file before timing starts, so each iteration overwrites
// 64 MiB in place and does not extend the file.
void BM_WriteAt64KiB(benchmark::State& state) {
    SFileRef* ref = OpenAbsolute(DataFile(), false);
    std::vector<u8> chunk(kChunk, 0x5A);
    for (auto _ : state)
        for (u32 i = 0; i < kChunks; ++i) UFileSys::WriteAt(ref, u64(i) * kChunk, chunk.data(), kChunk, 0);
    UFileSys::DisposeRef(&ref);
    // The 64-bit cast keeps the byte total from wrapping: at 64 MiB per iteration, 64 iterations
    // already reach 2^32.
    state.SetBytesProcessed(state.iterations() * i64(kChunk) * kChunks);
}
BENCHMARK(BM_WriteAt64KiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DdWrite64KiB(benchmark::State& state) {
    // conv=notrunc stops dd from cutting the file to zero first, so it overwrites existing data as
    // WriteAt does and leaves the size intact for the read benchmarks.
    std::string cmd = "dd if=/dev/zero of='" + DataFile() + "' bs=64k count=" + std::to_string(kChunks) +
                      " conv=notrunc status=none";
    for (auto _ : state) benchmark::DoNotOptimize(system(cmd.c_str()));
    state.SetBytesProcessed(state.iterations() * i64(kChunk) * kChunks);
}
BENCHMARK(BM_DdWrite64KiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadAt64KiB(benchmark::State& state) {
    SFileRef* ref = OpenAbsolute(DataFile(), false);
    // One buffer takes every chunk, so this loop allocates nothing per read, much as dd reuses its
    // 64 KiB block.
    std::vector<u8> chunk(kChunk);
    for (auto _ : state)
        for (u32 i = 0; i < kChunks; ++i) benchmark::DoNotOptimize(UFileSys::ReadAtInto(ref, u64(i) * kChunk, chunk.data(), kChunk, 0));
    UFileSys::DisposeRef(&ref);
    state.SetBytesProcessed(state.iterations() * i64(kChunk) * kChunks);
}
BENCHMARK(BM_ReadAt64KiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DdRead64KiB(benchmark::State& state) {
    // Writing to /dev/null discards the data, which leaves the reads, plus the start of the shell
    // and dd, as the measured cost.
    std::string cmd = "dd if='" + DataFile() + "' of=/dev/null bs=64k count=" + std::to_string(kChunks) + " status=none";
    for (auto _ : state) benchmark::DoNotOptimize(system(cmd.c_str()));
    state.SetBytesProcessed(state.iterations() * i64(kChunk) * kChunks);
}
BENCHMARK(BM_DdRead64KiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
