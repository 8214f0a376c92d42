// The address book's stored forms on any bytes: the first byte picks format 1, format 2 or a single
// record. Whatever loads decodes record by record, sorts by every column and filters, and nothing is
// read outside a record.
#include <vector>

#include "client/Features.h"
#include "client/core/AddressBook.h"
#include "client/core/AppTables.h"
#include "client/core/ClientApp.h"
#include "core/UError.h"
#include "core/UIdStore.h"
#include "core/UMemory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SClientApp* app = [] {
        AddFeatures();
        AppTables::Assemble();
        return new SClientApp();
    }();
    if (size == 0 || size > (1 << 20)) return 0;
    const std::vector<u8> bytes(data + 1, data + size);
    const u8 mode = data[0] % 3;
    if (mode == 2) {
        SAddressBookEntry e;
        if (DecodeAddressBookRecord(bytes.data(), u32(bytes.size()), &e)) {
            const SEntryText* texts[] = {&e.name, &e.description, &e.comment, &e.address, &e.login};
            for (const SEntryText* t : texts)
                if (t->text + t->length > bytes.data() + bytes.size()) __builtin_trap();
        }
        return 0;
    }
    try {
        LoadAddressBook(app, bytes.data(), u32(bytes.size()), mode + 1);
    } catch (const SError&) {
    }
    const EntryCompareProc columns[] = {&CompareEntryNames, &CompareEntryTypes, &CompareEntryDescriptions,
                                     &CompareEntryLastConnects, &CompareEntryConnects};
    for (EntryCompareProc compare : columns) {
        u32 count = 0;
        UMemory::Owned<u32> ids(ListAddressBookIds(app->addressBook, bytes.data(), bytes.size() > 3 ? 3 : 0, compare, &count));
    }
    if (app->addressBook && UIdStore::GetCount(app->addressBook)) NoteSuccessfulConnect(app, UIdStore::GetIdAt(app->addressBook, 0));
    UIdStore::Dispose(&app->addressBook);
    return 0;
}
