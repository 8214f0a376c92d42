// Twofish and SHA-1 against nettle in the same run. Compare the bytes_per_second of each Ours/Nettle
// pair; the "ratio" counters of the *Ratio runs give our throughput over nettle's directly.
#include <benchmark/benchmark.h>
#include <nettle/sha1.h>
#include <nettle/twofish.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/UEncrypt.h"
#include "core/USHA1.h"
#include "core/UTwofish.h"

namespace {

// A multiple of the 16-byte Twofish block, 65,536 blocks in all, so no buffer ends in a partial
// block.
constexpr u32 kMiB = 1 << 20;

// Repeatable test data from a linear congruential generator that wraps at 32 bits: the same seed
// gives the same bytes. The top byte is taken because the low bits of such a generator repeat
// after short periods. Seed 7 steps to 3429651764, whose top byte is 204.
std::vector<u8> Bytes(u32 n, u32 seed) {
    std::vector<u8> v(n);
    for (u32 i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        v[i] = u8(seed >> 24);
    }
    return v;
}

const std::vector<u8> kKey = Bytes(32, 7);

// Refuse to time anything if the two implementations disagree.
bool SameAsNettle() {
    // Each round uses its own key, block and message, all derived from the round number, so a
    // disagreement shows up again on the next run.
    for (u32 round = 0; round < 64; ++round) {
        std::vector<u8> key = Bytes(32, round), block = Bytes(16, round + 1000);
        STwofishContext ours;
        twofish_ctx theirs;
        UTwofish::SetKey(&ours, key.data());
        twofish256_set_key(&theirs, key.data());
        // Sized for the 20-byte digest; the Twofish check uses just the first 16 bytes.
        u8 a[20], b[20];
        UTwofish::EncryptBlock(&ours, block.data(), a);
        twofish_encrypt(&theirs, 16, b, block.data());
        if (std::memcmp(a, b, 16)) return false;
        // Lengths run from 0 to 2331. As 37 is odd, the 64 rounds hit each remainder modulo
        // SHA-1's 64-byte block once, which covers the empty message and each way the final
        // padding can fall.
        std::vector<u8> message = Bytes(round * 37, round);
        USHA1::Digest(message.data(), u32(message.size()), a);
        sha1_ctx sha;
        sha1_init(&sha);
        sha1_update(&sha, message.size(), message.data());
        sha1_digest(&sha, 20, b);
        if (std::memcmp(a, b, 20)) return false;
    }
    return true;
}
// The check runs while the program's globals are initialised, before main starts the benchmarks,
// so a mismatch ends the process with status 1 and no timings appear.
const bool kAgree = [] {
    if (!SameAsNettle()) {
        std::fprintf(stderr, "our Twofish or SHA-1 disagrees with nettle\n");
        std::exit(1);
    }
    return true;
}();

void BM_TwofishEncrypt_Ours(benchmark::State& state) {
    std::vector<u8> in = Bytes(kMiB, 1), out(kMiB);
    STwofishContext c;
    // The key is set up outside the loop, so the throughput covers encryption alone; key setup has
    // its own benchmarks.
    UTwofish::SetKey(&c, kKey.data());
    for (auto _ : state) {
        UEncrypt::EncryptBuffer(&c, out.data(), in.data(), kMiB, 0);
        benchmark::DoNotOptimize(out.data());
    }
    // The product is taken in 64 bits, since 4,096 iterations of 1 MiB already reach 2^32 bytes.
    state.SetBytesProcessed(i64(state.iterations()) * kMiB);
}
void BM_TwofishEncrypt_Nettle(benchmark::State& state) {
    std::vector<u8> in = Bytes(kMiB, 1), out(kMiB);
    twofish_ctx c;
    twofish256_set_key(&c, kKey.data());
    for (auto _ : state) {
        // Nettle takes the length first, then destination and source, and needs a length that is a
        // multiple of 16.
        twofish_encrypt(&c, kMiB, out.data(), in.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(i64(state.iterations()) * kMiB);
}
void BM_TwofishDecrypt_Ours(benchmark::State& state) {
    // The input is not the output of an encryption. A block cipher can decrypt any 16-byte block,
    // so pseudo-random bytes serve as well.
    std::vector<u8> in = Bytes(kMiB, 1), out(kMiB);
    STwofishContext c;
    UTwofish::SetKey(&c, kKey.data());
    for (auto _ : state) {
        UEncrypt::DecryptBuffer(&c, out.data(), in.data(), kMiB);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(i64(state.iterations()) * kMiB);
}
void BM_TwofishDecrypt_Nettle(benchmark::State& state) {
    std::vector<u8> in = Bytes(kMiB, 1), out(kMiB);
    twofish_ctx c;
    twofish256_set_key(&c, kKey.data());
    for (auto _ : state) {
        twofish_decrypt(&c, kMiB, out.data(), in.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(i64(state.iterations()) * kMiB);
}
void BM_TwofishKeySetup_Ours(benchmark::State& state) {
    STwofishContext c;
    std::vector<u8> key = kKey;
    for (auto _ : state) {
        // A different key each time, so no setup can be reused from the iteration before. The byte
        // wraps from 255 to 0, which is harmless here.
        key[0]++;
        UTwofish::SetKey(&c, key.data());
        benchmark::DoNotOptimize(&c);
    }
    state.SetItemsProcessed(i64(state.iterations()));
}
void BM_TwofishKeySetup_Nettle(benchmark::State& state) {
    twofish_ctx c;
    std::vector<u8> key = kKey;
    for (auto _ : state) {
        key[0]++;
        twofish256_set_key(&c, key.data());
        benchmark::DoNotOptimize(&c);
    }
    // One item is one key setup, so the rate reads as setups per second.
    state.SetItemsProcessed(i64(state.iterations()));
}
void BM_SHA1_Ours(benchmark::State& state) {
    std::vector<u8> in = Bytes(kMiB, 2);
    u8 digest[20];
    for (auto _ : state) {
        USHA1::Digest(in.data(), kMiB, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(i64(state.iterations()) * kMiB);
}
void BM_SHA1_Nettle(benchmark::State& state) {
    std::vector<u8> in = Bytes(kMiB, 2);
    u8 digest[20];
    for (auto _ : state) {
        // The context starts afresh in each iteration, so the time covers a whole hash: init,
        // update and the final padding.
        sha1_ctx c;
        sha1_init(&c);
        sha1_update(&c, kMiB, in.data());
        sha1_digest(&c, 20, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(i64(state.iterations()) * kMiB);
}

// Our time and nettle's for the same work, measured alternately in one run; ratio > 1: we are faster.
void BM_TwofishEncryptRatio(benchmark::State& state) {
    std::vector<u8> in = Bytes(kMiB, 1), out(kMiB);
    STwofishContext ours;
    twofish_ctx theirs;
    UTwofish::SetKey(&ours, kKey.data());
    twofish256_set_key(&theirs, kKey.data());
    // Both sides read the same input and write to the same output buffer, so they work on the same
    // memory; the key schedules are ready before timing starts.
    BenchRatio::Measure(
        state, [&] { UEncrypt::EncryptBuffer(&ours, out.data(), in.data(), kMiB, 0); },
        [&] { twofish_encrypt(&theirs, kMiB, out.data(), in.data()); });
}
// As in the encryption ratio, the two sides share their buffers and take turns within each
// iteration.
void BM_TwofishDecryptRatio(benchmark::State& state) {
    std::vector<u8> in = Bytes(kMiB, 1), out(kMiB);
    STwofishContext ours;
    twofish_ctx theirs;
    UTwofish::SetKey(&ours, kKey.data());
    twofish256_set_key(&theirs, kKey.data());
    BenchRatio::Measure(
        state, [&] { UEncrypt::DecryptBuffer(&ours, out.data(), in.data(), kMiB); },
        [&] { twofish_decrypt(&theirs, kMiB, out.data(), in.data()); });
}
void BM_TwofishKeySetupRatio(benchmark::State& state) {
    STwofishContext ours;
    twofish_ctx theirs;
    std::vector<u8> key = kKey;
    BenchRatio::Measure(
        state,
        [&] {
            // One setup is short beside the cost of reading the clock, so each timing covers 256
            // of them. Both sides run key[1] from 0 to 255 and so set up the same keys.
            for (int i = 0; i < 256; ++i) {
                key[1] = u8(i);
                UTwofish::SetKey(&ours, key.data());
                benchmark::DoNotOptimize(&ours);
            }
        },
        [&] {
            for (int i = 0; i < 256; ++i) {
                key[1] = u8(i);
                twofish256_set_key(&theirs, key.data());
                benchmark::DoNotOptimize(&theirs);
            }
        });
}
void BM_SHA1Ratio(benchmark::State& state) {
    std::vector<u8> in = Bytes(kMiB, 2);
    u8 digest[20];
    BenchRatio::Measure(
        state, [&] { USHA1::Digest(in.data(), kMiB, digest); },
        [&] {
            // Declared inside the timed call so that nettle's side includes its own
            // initialisation.
            sha1_ctx c;
            sha1_init(&c);
            sha1_update(&c, kMiB, in.data());
            sha1_digest(&c, 20, digest);
        });
    benchmark::DoNotOptimize(digest);
}

}  // namespace

// Each Ours run is registered right before its Nettle twin, so the two stand next to each other in
// the output.
BENCHMARK(BM_TwofishEncrypt_Ours);
BENCHMARK(BM_TwofishEncrypt_Nettle);
BENCHMARK(BM_TwofishDecrypt_Ours);
BENCHMARK(BM_TwofishDecrypt_Nettle);
BENCHMARK(BM_TwofishKeySetup_Ours);
BENCHMARK(BM_TwofishKeySetup_Nettle);
BENCHMARK(BM_SHA1_Ours);
BENCHMARK(BM_SHA1_Nettle);
BENCHMARK(BM_TwofishEncryptRatio);
BENCHMARK(BM_TwofishDecryptRatio);
BENCHMARK(BM_TwofishKeySetupRatio);
BENCHMARK(BM_SHA1Ratio);
