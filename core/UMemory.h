#pragma once
// The counted allocator: every block the framework and the client take comes from here. Beside it
// the byte toolkit: ranges, bit maps, a tokenizer, record search and sort, checksums and an arena.
// Outside the rows that say otherwise, pointers must be valid and counts are trusted.
#include <memory>
#include <utility>

#include "core/Types.h"
#include "core/UList.h"

struct STokenizer;
using TokenScanProc = const u8* (*)(STokenizer* tokenizer, u32* length, u8* delimiter);

// The calls of a record's own that are running (UMemory::CallHold).
struct SCallCount {
    u16 depth;
    u8 freeWhenIdle;    // disposed during one of them: the outermost frees it
    u8 reserved;
};

// A scan over caller-owned bytes; declared on the stack, owns nothing.
struct STokenizer {
    TokenScanProc scan;
    const u8* position;
    const u8* end;
    u32 flags;
    u8 delimiters[32];   // bit b of byte b >> 3 under 1 << (b & 7)
};

// Tokenizer modes (InitTokenizer flags).
constexpr u32 kTokenSkipRuns = 0x1;   // runs of delimiters are skipped
constexpr u32 kTokenSplit = 0x3;      // fields between delimiters, empty ones included

// Many small blocks freed together. Each block is {next link, usable size, the bytes}.
struct SMemArena {
    u32 magic;
    SLinkedList used;
    SLinkedList free;
    u8* current;
    u32 left;        // bytes left in the current block
    u32 freeBytes;   // usable bytes held in free blocks
    u32 blockSize;
};

using RecordCompareProc = int (*)(void* context, const void* a, const void* b);

namespace UMemory {
void* Alloc(u32 size);                              // size 0 raises 0x10002; not cleared
void* AllocCopy(const void* source, u32 size);
void* AllocClear(u32 size);
void* AllocAligned(u32 size);                       // on 64 bytes, for pixel blocks; freed as any other
void  FreeBlock(void** ref);                        // clears *ref first; null *ref is left alone
void* Resize(void* block, u32 size);                // null+0 → null; p+0 frees; keeps contents
void  GetBlockCount(u32* out);                      // live blocks; null out is ignored

template <class T>
inline void Free(T** ref) { FreeBlock(reinterpret_cast<void**>(ref)); }

// Owners: a block of this allocator held until it is handed over (release()) or freed on the way
// out, error or not. Nothing inside a module frees by hand on an error path.
struct Deleter {
    void operator()(void* block) const { FreeBlock(&block); }
};
template <class T = u8>
using Owned = std::unique_ptr<T, Deleter>;
template <class T = u8>
Owned<T> AllocOwned(u32 size) { return Owned<T>(static_cast<T*>(Alloc(size))); }
template <class T = u8>
Owned<T> AllocClearOwned(u32 size) { return Owned<T>(static_cast<T*>(AllocClear(size))); }

// A guard that undoes a half-done step on the way out, unless the step succeeded and said so
// (Dismiss). The undo must not raise.
template <class F>
class Guard {
public:
    explicit Guard(F undo) : undo_(std::move(undo)) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() {
        if (armed_) undo_();
    }
    void Dismiss() { armed_ = false; }

private:
    F undo_;
    bool armed_ = true;
};

// A record whose operations call out to code that may dispose it (an owner's callback) embeds an
// SCallCount named `calls`, and each such operation holds a CallHold while it runs. Disposed
// meanwhile, the record is taken apart and its magic cleared at once, but its block is freed when
// the outermost hold goes: an operation that comes back from calling out reads the magic to learn
// that the record is gone, from memory that is still the record's (docs/architecture.md).
template <class T>
void FreeRecordBlock(T* record) { Free(&record); }

template <class T, void (*FreeRecord)(T*) = &FreeRecordBlock<T>>
class CallHold {
public:
    explicit CallHold(T* record) : record_(record) { ++record_->calls.depth; }
    CallHold(const CallHold&) = delete;
    CallHold& operator=(const CallHold&) = delete;
    ~CallHold() {
        if (--record_->calls.depth == 0 && record_->calls.freeWhenIdle) FreeRecord(record_);
    }

private:
    T* record_;
};

// The last step of a record's Dispose: frees it now, or leaves that to the outermost hold.
template <class T, void (*FreeRecord)(T*) = &FreeRecordBlock<T>>
void FreeWhenIdle(T* record) {
    if (record->calls.depth) record->calls.freeWhenIdle = 1;
    else FreeRecord(record);
}

// Ranges and arrays.
u32 Copy(void* destination, const void* source, u32 count);   // overlap allowed; returns count
void Fill(void* p, u32 count, u8 value);
void FillSpan(void* p, u32 count, u8 value);
void Fill16(void* p, u32 count, u16 value);                   // count values
void Fill32(void* p, u32 count, u32 value);
void Fill32Span(void* p, u32 count, u32 value);
void Clear(void* p, u32 count);
void Wipe(void* p, u32 count);                                // for secrets: never optimised away
void FillRandom(void* p, u32 count);                          // quick pseudo-random, not for keys
void Swap(void* a, void* b, u32 count);
bool Equal(const void* a, const void* b, u32 count);          // count 0 or a == b: true; a null: false
int Compare(const void* a, const void* b, u32 count);         // -1, 0, 1 on unsigned bytes
int CompareSized(const void* a, u32 aLength, const void* b, u32 bLength);   // shorter prefix first
const u8* Search(const void* pattern, u32 patternLength, const void* buffer, u32 length);
const u8* FindByte(u8 value, const void* p, u32 count);
const u8* FindLastByte(u8 value, const void* p, u32 count);
const u8* FindOtherByte(u8 value, const void* p, u32 count);
u32 CountByte(u8 value, const void* p, u32 count);
const u16* FindU16(u16 value, const u16* array, u32 count);
const u16* FindLastU16(u16 value, const u16* array, u32 count);
const u32* FindU32(u32 value, const u32* array, u32 count);
const u32* FindLastU32(u32 value, const u32* array, u32 count);
u32 CStringLength(const char* text);                          // null gives 0

// Bit maps, most significant bit first: bit i is byte i >> 3 under 0x80 >> (i & 7).
void SetBits(u8* map, u32 first, u32 count, bool value);
u32 MeasureSetBitRun(const u8* map, u32 first, u32 maximum);
u32 MeasureClearBitRun(const u8* map, u32 first, u32 maximum);
u32 CountBits(u32 value);
u32 CountLeadingZeros(u32 value);                             // 32 for 0

// Tokenizer. NextToken returns the token's start or null at the end; *delimiter is the delimiter
// byte when the token is one, else 0. Both outputs are always written.
void InitTokenizer(STokenizer* tokenizer, const void* text, u32 length, const SPString* delimiters, u32 flags);
const u8* NextToken(STokenizer* tokenizer, u32* length, u8* delimiter);
void SetTokenizerPosition(STokenizer* tokenizer, const void* position);   // clamped to the end
const u8* ScanWithDelimiters(STokenizer* tokenizer, u32* length, u8* delimiter);
const u8* ScanSkipRuns(STokenizer* tokenizer, u32* length, u8* delimiter);
const u8* ScanSplit(STokenizer* tokenizer, u32* length, u8* delimiter);

// Records. Compare results: negative when a sorts before b.
const void* BinarySearch(const void* key, const void* base, u32 count, u32 recordSize, RecordCompareProc compare,
                         void* context);
bool SearchSortedWords(u32 key, const u32* sorted, u32 count, u32* index);   // index: match or insertion point
void Sort(void* base, u32 count, u32 recordSize, RecordCompareProc compare, void* context);   // heap sort

// Checksums, continued from the caller's running value so that data can come in pieces.
u32 ComputeCrc32(const void* p, u32 count, u32 value);        // 0x04C11DB7, MSB first, no inversions
u32 ComputeAdler32(const void* p, u32 count, u32 value);      // start from 1
u32 ComputeFnvHash(const void* p, u32 count, u32 seed);       // FNV-1, 32 bits

// Arena.
SMemArena* NewArena(u32 initialSize, u32 blockSize);          // block size 0 means 4096
void DisposeArena(SMemArena** ref);
void ResetArena(SMemArena* arena);                            // everything handed out becomes invalid
void ReserveArena(SMemArena* arena, u32 bytes);
void* AllocFromArena(SMemArena* arena, u32 size);             // rounded up to 8
void* AllocCopyFromArena(SMemArena* arena, const void* source, u32 size);
void* AllocClearFromArena(SMemArena* arena, u32 size);
}  // namespace UMemory
