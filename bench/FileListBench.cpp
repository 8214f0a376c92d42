// Server folder listings. A "File List" reply of about 1 MiB (14,500 items with 15-byte names;
// one reply carries at most 1 MiB) read into its item block (texts formatted: sizes, types, dates) against walking the
// same records with UWire::Reader alone, with the heap bytes each item keeps; and sorting the
// rows of the largest listing (65,535 items) by name with the one heap sort against std::sort
// with the same comparison. "ratio" is the reference's time over ours: above 1 means we are faster.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/BenchRatio.h"
#include "client/files/FileListings.h"
#include "core/UArray.h"
#include "core/UMemory.h"
#include "core/UText.h"
#include "core/UWire.h"

namespace {

std::vector<u8> Reply(u32 count) {
    std::vector<u8> b(4);
    UWire::PutU32(b.data(), count);
    for (u32 i = 0; i < count; ++i) {
        char name[16];
        const int n = std::snprintf(name, sizeof name, "file%07u.txt", (i * 7919u) % 10000000u);
        const size_t at = b.size();
        b.resize(at + ((56 + size_t(n) + 3) & ~size_t(3)));
        UWire::PutU64(&b[at], u64(i) * 1021);
        UWire::PutU64(&b[at + 8], 3900000000000ULL + u64(i) * 60000);
        UWire::PutU32(&b[at + 32], i % 10 ? 0x01 : 0x02);
        UWire::PutU16(&b[at + 46], u16(i % 100));
        b[at + 52] = u8(i % 3 ? 0 : 35);
        b[at + 53] = u8(n);
        std::memcpy(&b[at + 56], name, size_t(n));
    }
    return b;
}

// The reference: every record's fields and texts read, nothing formatted or kept.
u64 WalkRecords(const std::vector<u8>& reply) {
    UWire::Reader in(reply.data(), reply.size());
    const u32 count = in.U32();
    u64 sum = 0;
    for (u32 i = 0; i < count; ++i) {
        sum += in.U64() + in.U64();
        in.Skip(16);
        sum += in.U32();
        in.Skip(10);
        sum += in.U16() + in.U16();
        in.Skip(2);
        sum += in.U8();
        const u32 n = in.U8(), t = in.U8(), x = in.U8();
        const u8* name = in.Bytes(n);
        sum += name[0];
        in.Skip(t + x);
        const u32 pad = ((56 + n + t + x + 3) & ~3u) - (56 + n + t + x);
        in.Skip(pad < in.Remaining() ? pad : in.Remaining());
    }
    return sum;
}

void BM_FileListRead(benchmark::State& state) {
    const std::vector<u8> reply = Reply(u32(state.range(0)));
    u64 keep = 0;
    BenchRatio::Measure(
        state,
        [&] {
            u32 count = 0;
            SServerItem* items = ParseFolderListing(reply.data(), u32(reply.size()), &count);
            keep += count;
            UMemory::Free(&items);
        },
        [&] { keep += WalkRecords(reply); });
    benchmark::DoNotOptimize(keep);
    // Large blocks come from mmap: count both arenas.
    const auto heap = [] {
        const struct mallinfo2 m = mallinfo2();
        return double(m.uordblks + m.hblkhd);
    };
    const double before = heap();
    u32 count = 0;
    SServerItem* items = ParseFolderListing(reply.data(), u32(reply.size()), &count);
    state.counters["bytes_per_item"] = (heap() - before) / double(count);
    state.counters["reply_bytes"] = double(reply.size());
    UMemory::Free(&items);
}
BENCHMARK(BM_FileListRead)->Arg(14500)->Unit(benchmark::kMillisecond);

int ByName(void*, uptr a, uptr b) {
    const SPString* x = reinterpret_cast<const SServerItem*>(a)->name;
    const SPString* y = reinterpret_cast<const SServerItem*>(b)->name;
    const int c = UText::Compare(x->text, x->len, y->text, y->len, 0);
    return c ? c : a < b ? -1 : a > b ? 1 : 0;
}

void BM_FileListSortByName(benchmark::State& state) {
    const std::vector<u8> reply = Reply(kFileListMaxItems);
    u32 count = 0;
    UMemory::Owned<SServerItem> items(ParseFolderListing(reply.data(), u32(reply.size()), &count));
    std::vector<uptr> base(count), rows(count);
    for (u32 i = 0; i < count; ++i) base[i] = uptr(&items.get()[i]);
    BenchRatio::Measure(
        state,
        [&] {
            rows = base;
            UArray::HeapSort(rows.data(), count, &ByName, nullptr);
        },
        [&] {
            rows = base;
            std::sort(rows.begin(), rows.end(), [](uptr a, uptr b) { return ByName(nullptr, a, b) < 0; });
        });
    state.counters["rows"] = double(count);
}
BENCHMARK(BM_FileListSortByName)->Unit(benchmark::kMillisecond);

// A find keystroke over a 17,000-item folder: the rows kept by the name filter (as the list
// refills) against a bare loop of UText::Find over the same names.
void BM_FileListFindKeystroke(benchmark::State& state) {
    const std::vector<u8> reply = Reply(17000);
    u32 count = 0;
    UMemory::Owned<SServerItem> items(ParseFolderListing(reply.data(), u32(reply.size()), &count));
    const u8 pattern[] = {'7', '7'};
    std::vector<uptr> rows(count);
    u32 kept = 0, found = 0;
    BenchRatio::Measure(
        state,
        [&] {
            kept = 0;
            for (u32 i = 0; i < count; ++i) {
                const SServerItem& it = items.get()[i];
                if (UText::Find(pattern, 2, it.name->text, it.name->len, true)) rows[kept++] = uptr(&it);
            }
            UArray::HeapSort(rows.data(), kept, &ByName, nullptr);
        },
        [&] {
            found = 0;
            for (u32 i = 0; i < count; ++i)
                if (UText::Find(pattern, 2, items.get()[i].name->text, items.get()[i].name->len, true)) ++found;
        });
    state.counters["kept"] = double(kept);
}
BENCHMARK(BM_FileListFindKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
