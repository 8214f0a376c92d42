// The account list at its largest: a 65,535-entry "Account List" parsed and its rows rebuilt, and the
// rebuild of one find keystroke, against a std::vector of entry pointers filtered with the same
// case-insensitive search and sorted by std::sort with the same comparator.
// "ratio" is the baseline's time over ours: above 1 means we are faster.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "client/admin/AccountRecords.h"
#include "core/UText.h"
#include "core/UVarArray.h"
#include "core/UWire.h"
#include "tests/client/admin/AdminWire.h"

namespace {

constexpr u32 kEntries = 65535;

// The reply is built once, on the first call, and both benchmarks share it. The fixed seed keeps
// the data repeatable, and since the bytes live until the program ends, pointers into them stay
// valid.
const AdminWire::Bytes& Reply() {
    static const AdminWire::Bytes reply = [] {
        std::mt19937 random(11);
        const char* syllables[] = {"ad", "min", "bo", "car", "ol", "da", "ve", "ro", "ot", "ze", "ki", "mu"};
        std::vector<AdminWire::Bytes> entries;
        entries.reserve(kEntries);
        for (u32 i = 0; i < kEntries; ++i) {
            std::string login, name;
            for (int k = 0; k < 3; ++k) login += syllables[random() % 12];
            // The index makes the logins differ: the syllables hold no digits, so two logins with
            // different numbers can't be equal.
            login += std::to_string(i);
            for (int k = 0; k < 2; ++k) name += syllables[random() % 12];
            // Subtracting 32 turns the first letter into a capital ('a', 97, becomes 'A', 65). It
            // works because the syllables are all lower-case ASCII, and it gives the
            // case-insensitive search mixed case to handle.
            name[0] = char(name[0] - 32);
            entries.push_back(AdminWire::AccountEntry(random(), random() % 3 ? random() : 0, random() % 4,
                                                      u8(random() % 6), login, name));
        }
        return AdminWire::List(kEntries, entries);
    }();
    return reply;
}

// Returns one shared table. A further call writes the same four names again, so callers may hold
// the pointer across calls.
SAccountClass* Classes() {
    static SAccountClass classes[4] = {};
    const char* names[] = {"Guest", "Admin", "Staff", "Users"};
    for (int i = 0; i < 4; ++i) {
        // The length is stored apart and just the characters are copied, without the closing zero:
        // "Guest" gives len 5.
        classes[i].name.len = u8(std::strlen(names[i]));
        std::memcpy(classes[i].name.text, names[i], classes[i].name.len);
    }
    return classes;
}

// The baseline's own reading of the reply: pointers to the entries.
std::vector<const u8*> ParseToPointers(const AdminWire::Bytes& reply) {
    std::vector<const u8*> out;
    // The entries begin after the 4-byte count.
    const u8* p = reply.data() + 4;
    const u8* end = reply.data() + reply.size();
    // The loop ends at the stated count, or earlier once fewer than the 40 fixed bytes of an entry
    // are left.
    for (u32 i = 0, n = UWire::GetU32(reply.data()); i < n && end - p >= 40; ++i) {
        out.push_back(p);
        // An entry is 40 bytes plus its two texts, whose lengths are at 36 and 37, rounded up to a
        // multiple of 4. Lengths 9 and 5 make 54, so the next entry starts 56 bytes on.
        p += (40 + p[36] + p[37] + 3) & ~3u;
    }
    return out;
}

// Equal logins fall back to the address, which is their order in the reply. std::sort isn't
// stable, so without this the order of equal rows would be open.
bool LoginBefore(const u8* a, const u8* b) {
    const int c = UText::Compare(a + 40, a[36], b + 40, b[36], 0);
    return c != 0 ? c < 0 : a < b;
}

bool Holds(const u8* entry, const SAccountClass* classes, const u8* find, u32 findLength) {
    // The remainder keeps the index inside the four classes, since the reference is formed before
    // the value is tested. A value of 6 refers to class 2 here, but the test below then leaves the
    // class name out of the search.
    const SPString& className = classes[entry[32] % 4].name;
    return UText::Find(find, findLength, entry + 40, entry[36], true) ||
           UText::Find(find, findLength, entry + 40 + entry[36], entry[37], true) ||
           (entry[32] < 4 && UText::Find(find, findLength, className.text, className.len, true));
}

void BM_AccountListParseAndRebuild(benchmark::State& state) {
    const AdminWire::Bytes& reply = Reply();
    SAccountClass* classes = Classes();
    SVarArray* entries = UVarArray::New();
    BenchRatio::Measure(
        state,
        [&] {
            LoadAccountEntries(entries, reply.data(), u32(reply.size()));
            u32 rows = 0;
            // A null find text of length 0 asks for the rows without a filter.
            auto index = BuildAccountRows(entries, classes, 4, kAccountOrders[kAccountLogin], nullptr, 0, &rows);
            benchmark::DoNotOptimize(index.get());
        },
        [&] {
            std::vector<const u8*> pointers = ParseToPointers(reply);
            std::vector<u8> copy(reply.begin() + 4, reply.end());   // the entries are kept, as ours are
            std::sort(pointers.begin(), pointers.end(), LoginBefore);
            benchmark::DoNotOptimize(pointers.data());
            benchmark::DoNotOptimize(copy.data());
        });
    UVarArray::Dispose(&entries);
}
BENCHMARK(BM_AccountListParseAndRebuild)->Unit(benchmark::kMillisecond);

void BM_AccountFindKeystroke(benchmark::State& state) {
    // The text as it grows while "adm" is typed; the benchmark's argument picks how far the typing
    // has got.
    static const char* kFind[] = {"a", "ad", "adm"};
    const u8* find = reinterpret_cast<const u8*>(kFind[state.range(0)]);
    const u32 findLength = u32(std::strlen(kFind[state.range(0)]));
    const AdminWire::Bytes& reply = Reply();
    SAccountClass* classes = Classes();
    SVarArray* entries = UVarArray::New();
    // Loading happens before the measurement, so the ratio covers just the filtering and sorting
    // of one keystroke.
    LoadAccountEntries(entries, reply.data(), u32(reply.size()));
    const std::vector<const u8*> all = ParseToPointers(reply);
    u32 kept = 0;
    BenchRatio::Measure(
        state,
        [&] {
            auto index = BuildAccountRows(entries, classes, 4, kAccountOrders[kAccountLogin], find, findLength, &kept);
            benchmark::DoNotOptimize(index.get());
        },
        [&] {
            // The vector starts empty in each iteration, so its growth counts towards the
            // baseline's time.
            std::vector<const u8*> rows;
            for (const u8* e : all)
                if (Holds(e, classes, find, findLength)) rows.push_back(e);
            std::sort(rows.begin(), rows.end(), LoginBefore);
            benchmark::DoNotOptimize(rows.data());
        });
    // The count left by the last iteration; the entries and the find text don't change between
    // iterations.
    state.counters["rows"] = kept;
    UVarArray::Dispose(&entries);
}
// The range must match the indexes of kFind, 0 to 2.
BENCHMARK(BM_AccountFindKeystroke)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
