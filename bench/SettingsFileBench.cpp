// The settings file with a 10,000-entry address book: a save and a load against the id store's own
// Flatten and Unflatten and one ReplaceContents of those bytes (so the ratio is what the file's
// blocks, scramble and sealed keys cost over the store alone); and the address book's rebuild for
// each typed character of a find text against a UText::Find loop over the same texts and one
// std::sort of the hits. "ratio" is the baseline's time over ours: above 1 means we are faster.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchFolder.h"
#include "bench/BenchRatio.h"
#include "client/Features.h"
#include "client/core/AddressBook.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "client/core/SettingsFile.h"
#include "core/UIdStore.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UText.h"
#include "graphics/UFontDesc.h"
#include "platform/UFileSys.h"
#include "platform/USystem.h"
#include "ui/models/UListModel.h"

namespace {

constexpr u32 kEntries = 10000;

struct Texts {
    std::string name, description;
};

// A book of 10,000 entries with names and descriptions of made-up words, half with passwords.
const std::vector<Texts>& BookTexts() {
    static const std::vector<Texts> texts = [] {
        std::mt19937 random(7);
        const char* syllables[] = {"ka", "ri", "zen", "mo", "tal", "ve", "ent", "ra", "dor", "lu", "pex", "ny"};
        std::vector<Texts> out(kEntries);
        for (u32 i = 0; i < kEntries; ++i) {
            for (int k = 0; k < 3; ++k) out[i].name += syllables[random() % 12];
            out[i].name[0] = char(out[i].name[0] - 32);
            out[i].name += " " + std::to_string(i);
            for (int k = 0; k < 5; ++k) out[i].description += std::string(syllables[random() % 12]) + " ";
        }
        return out;
    }();
    return texts;
}

void FillBook(SClientApp* app) {
    for (u32 i = 0; i < kEntries; ++i) {
        const Texts& t = BookTexts()[i];
        u8 key[32];
        for (u32 k = 0; k < 32; ++k) key[k] = u8(i * 31 + k * 7 + 1);
        SAddressBookEntry e = {};
        e.name = {reinterpret_cast<const u8*>(t.name.data()), u32(t.name.size())};
        e.description = {reinterpret_cast<const u8*>(t.description.data()), u32(t.description.size())};
        e.address = {reinterpret_cast<const u8*>("192.0.2.10:10700"), 16};
        e.login = {reinterpret_cast<const u8*>("guest"), 5};
        e.key = key;
        e.type = AddressType::Server;
        e.connectCount = i;
        EncodeAddressBookRecord(app, 0, &e);
    }
}

struct Setup {
    SBenchFolder program, config;
    Setup() {
        static bool added = [] {
            AddFeatures();
            AppTables::Assemble();
            return true;
        }();
        (void)added;
        gProgramFolder.path = const_cast<char*>(program.Path().c_str());
        gProgramFolder.length = u32(program.Path().size());
        setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    }
};

void Clear(SClientApp* app) {
    UIdStore::Dispose(&app->addressBook);
    for (SFontDesc* f : {&app->titleFont, &app->chatFont, &app->fileListFont, &app->userListFont}) UFontDesc::Release(f);
}

void BM_SettingsSaveAndLoad(benchmark::State& state) {
    Setup setup;
    SClientApp app = {};
    SetAppDefaults(&app);
    FillBook(&app);
    SClientApp loaded = {};
    const SPString name = UString::Literal("store.flat");
    SFileRef* ref = UFileSys::CreateFile(ProgramFolder(), nullptr, 0, &name, kCreateOpenExisting | kOpenRead | kOpenWrite, "data");
    BenchRatio::Measure(
        state,
        [&] {
            MarkSettingsChanged(&app);
            SaveSettings(&app);
            Clear(&loaded);
            SetAppDefaults(&loaded);
            LoadSettings(&loaded);
            benchmark::DoNotOptimize(loaded.addressBook);
        },
        [&] {
            const u32 size = UIdStore::GetFlatSize(app.addressBook);
            UMemory::Owned<u8> flat = UMemory::AllocOwned<u8>(size);
            UIdStore::Flatten(app.addressBook, flat.get(), size);
            UFileSys::ReplaceContents(ref, flat.get(), size, 0);
            u32 length = size;
            UMemory::Owned<u8> back(UFileSys::ReadAt(ref, 0, &length, 0));
            SIdStore* store = UIdStore::Unflatten(back.get(), length);
            UIdStore::Dispose(&store);
        });
    state.counters["entries"] = UIdStore::GetCount(loaded.addressBook);
    UFileSys::DisposeRef(&ref);
    Clear(&loaded);
    Clear(&app);
}
BENCHMARK(BM_SettingsSaveAndLoad)->Unit(benchmark::kMillisecond);

// The rows a find text leaves: the store's filter and the name column's order, into a list model's
// rows as the window's rebuild puts them.
void BM_AddressBookFindKeystroke(benchmark::State& state) {
    static const char* kFind[] = {"e", "en", "ent", "ent "};
    const char* find = kFind[state.range(0)];
    const u32 findLength = u32(std::strlen(find));
    Setup setup;
    SClientApp app = {};
    SetAppDefaults(&app);
    FillBook(&app);
    const SRect bounds = {0, 0, 400, 300};
    SListModel* model = UListModel::New(&bounds, 0);
    std::vector<const Texts*> all;
    for (const Texts& t : BookTexts()) all.push_back(&t);
    u32 kept = 0;
    const auto* f = reinterpret_cast<const u8*>(find);
    BenchRatio::Measure(
        state,
        [&] {
            UMemory::Owned<u32> ids(ListAddressBookIds(app.addressBook, f, findLength, &CompareEntryNames, &kept));
            UListModel::DeleteRows(model, 0, UListModel::GetRowCount(model));
            std::vector<void*> items(kept);
            for (u32 i = 0; i < kept; ++i) items[i] = reinterpret_cast<void*>(uptr(ids.get()[i]));
            if (kept) UListModel::InsertRows(model, 0, items.data(), kept, 18);
        },
        [&] {
            std::vector<const Texts*> rows;
            for (const Texts* t : all)
                if (UText::Find(f, findLength, reinterpret_cast<const u8*>(t->name.data()), u32(t->name.size()), true) ||
                    UText::Find(f, findLength, reinterpret_cast<const u8*>(t->description.data()),
                                u32(t->description.size()), true))
                    rows.push_back(t);
            std::sort(rows.begin(), rows.end(), [](const Texts* a, const Texts* b) {
                return UText::Compare(reinterpret_cast<const u8*>(a->name.data()), u32(a->name.size()),
                                      reinterpret_cast<const u8*>(b->name.data()), u32(b->name.size()), 0) < 0;
            });
            benchmark::DoNotOptimize(rows.data());
        });
    state.counters["rows"] = kept;
    UListModel::Dispose(&model);
    Clear(&app);
}
BENCHMARK(BM_AddressBookFindKeystroke)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
