/*
 * Turns a 256-byte entropy pool into random values. GetBytes first mixes system randomness and the
 * buffer's address into the pool, then hashes it into 32-byte blocks and stirs it after each one.
 * GetUInt32 combines a pool hash with a multiplicative generator and feeds its result back through
 * AddEntropy. GetInRange stays apart: it uses only the caller's seed, so equal seeds give equal
 * sequences.
 */
#include "core/URandom.h"

#include <sys/random.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/USHA1.h"
#include "core/UTime.h"

namespace {

SEntropyPool gEntropyPool;
bool gSeededFromSystem = false;

const u8* PoolBytes() { return reinterpret_cast<const u8*>(gEntropyPool.words); }

// The operating system's randomness XORed into the pool: all of it the first time, then eight
// fresh words every time key material is drawn. A failing call leaves the pool's own sources.
void StirFromSystem() {
    u32 fresh[64];
    u32 want = gSeededFromSystem ? 8 : 64;
    ssize_t got;
    do got = getrandom(fresh, want * sizeof(u32), 0);
    while (got < 0 && errno == EINTR);
    if (got > 0) {
        // getrandom may return fewer bytes than asked, so only whole words are mixed in;
        // gSeededFromSystem stays false until one call delivers all 64, and until then each call
        // asks for 64 again.
        u32 words = u32(got) / sizeof(u32);
        for (u32 i = 0; i < words; ++i) gEntropyPool.words[(gEntropyPool.position + i) & 63] ^= fresh[i];
        if (words == 64) gSeededFromSystem = true;
    }
    explicit_bzero(fresh, sizeof fresh);
}

// {24, -2, 0} rotates pool word 24 left by two bits; plusOne is added after the rotation.
struct WordTurn {
    u8 word;
    i8 turn;    // > 0 right, < 0 left
    u8 plusOne;
};
// The pool's eight-word stir after each output block, chosen by the microsecond clock's low bits.
constexpr WordTurn kTurns[4][8] = {
    {{1, 4, 0}, {3, 3, 1}, {10, 1, 0}, {24, -2, 0}, {45, -3, 0}, {48, 1, 0}, {54, -1, 0}, {55, 9, 0}},
    {{6, 1, 0}, {14, -3, 0}, {20, -1, 0}, {23, -5, 0}, {35, -14, 1}, {39, 1, 0}, {52, 1, 0}, {53, -7, 0}},
    {{7, -6, 0}, {0, 1, 0}, {18, 1, 0}, {32, -2, 0}, {35, 1, 0}, {40, -1, 0}, {57, 1, 0}, {63, -3, 1}},
    {{2, -1, 0}, {9, -1, 0}, {21, -1, 0}, {30, 1, 1}, {45, -1, 0}, {49, -1, 0}, {53, 1, 0}, {56, -1, 0}},
};

constexpr bool TurnsAreSound() {
    for (const auto& row : kTurns)
        for (const WordTurn& t : row)
            if (t.word > 63 || t.turn == 0 || t.turn > 31 || t.turn < -31 || t.plusOne > 1) return false;
    return true;
}
static_assert(TurnsAreSound(), "every turn names a pool word and a rotation of 1..31 bits");

}  // namespace

namespace URandom {

i32 GetInRange(u32* seed, i32 low, i32 high) {
    if (!seed) UError::Throw(ErrCode::InvalidValue);
    if (low > high) return 0;
    *seed = *seed * 1103515245u + 12345u;
    // Unsigned arithmetic keeps wide ranges from overflowing: -3..3 gives a span of 7, while
    // INT32_MIN..INT32_MAX wraps to 0.
    u32 span = u32(high) - u32(low) + 1;   // 0 stands for the whole 2^32 range
    u32 offset = span ? *seed % span : *seed;
    return i32(u32(low) + offset);
}

u32 GetUInt32() {
    u32 t = UTime::GetClockMicrosecondFraction();
    u32 h = UMemory::ComputeFnvHash(PoolBytes(), sizeof gEntropyPool.words, t);
    gEntropyPool.state = (gEntropyPool.state ? gEntropyPool.state : t) * 1103515245u + 12345u;
    u32 value = h ^ gEntropyPool.state;
    AddEntropy(value);
    return value;
}

void GetBytes(void* buffer, u32 count) {
    if (!buffer || count == 0) return;
    StirFromSystem();
    AddEntropy(u32(reinterpret_cast<uptr>(buffer)));
    u8* out = static_cast<u8*>(buffer);
    u32* words = gEntropyPool.words;
    while (count) {
        u32 block[8];
        // The digest fills block[0] to block[4]; the CRC, the FNV hash and the XOR fold supply the
        // other three words. A request for 40 bytes takes 32 from the first block and 8 from the
        // second.
        USHA1::Digest(PoolBytes(), sizeof gEntropyPool.words, reinterpret_cast<u8*>(block));
        block[5] = UMemory::ComputeCrc32(PoolBytes(), sizeof gEntropyPool.words, ~words[0]);
        block[6] = UMemory::ComputeFnvHash(PoolBytes(), sizeof gEntropyPool.words, ~words[1]);
        u32 w = ~words[2];
        for (u32 i = 0; i < 64; ++i) w ^= words[i];
        block[7] = w;
        u32 take = count < 32 ? count : 32;
        std::memcpy(out, block, take);
        explicit_bzero(block, sizeof block);
        out += take;
        count -= take;

        // Rotate the pool as a byte string toward higher addresses.
        u8* bytes = reinterpret_cast<u8*>(words);
        u32 by = (w & 1) ? 1 : 2;
        u8 carried[2];
        // The last one or two bytes are saved first, because the overlapping move overwrites them;
        // they then wrap round to the front.
        std::memcpy(carried, bytes + 256 - by, by);
        std::memmove(bytes + by, bytes, 256 - by);
        std::memcpy(bytes, carried, by);

        for (const WordTurn& turn : kTurns[UTime::GetClockMicrosecondFraction() & 3]) {
            u32& v = words[turn.word];
            v = turn.turn > 0 ? std::rotr(v, turn.turn) : std::rotl(v, -turn.turn);
            v += turn.plusOne;
        }
    }
}

void AddEntropy(u32 value) {
    gEntropyPool.words[gEntropyPool.position] ^= value;
    // The value's low six bits pick the next slot, so 0x47 leads to word 7 and the index stays
    // within the pool.
    gEntropyPool.position = u8(value & 63);
}

}  // namespace URandom
