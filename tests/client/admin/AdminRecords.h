#pragma once
// What the server administration tests share beside the reply builders: flattened paths, row texts,
// a list model with its column header and the settings window's values over two such lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/admin/AdminWire.h"
#include "client/admin/ServerSettingsRecord.h"
#include "client/admin/TrackerEntry.h"
#include "core/HexHelp.h"
#include "core/Types.h"
#include "core/UText.h"
#include "ui/models/UColumnHeader.h"
#include "ui/models/UListModel.h"

using AdminWire::Bytes;
using AdminWire::Str;

// A flattened string list of the given items.
inline Bytes FlatList(const std::vector<std::string>& items) {
    Bytes out;
    out.U16(u32(items.size()));
    for (const std::string& s : items) out.U16(0).U8(u32(s.size())).Text(s);
    return out;
}

inline std::string Str(const STextField& f) { return Str(f.text, f.length); }

// A list model and a column header over the given specs, freed at the end of the test.
struct ListFixture {
    SListModel* list = nullptr;
    SColumnHeader* header = nullptr;
    ListFixture(const SColumnSpec* specs, u32 count, u32 rowHeight, ListDisposeItemProc dispose) {
        const SRect bounds{0, 0, 800, 600};
        list = UListModel::New(&bounds, 0);
        UListModel::SetRowHeight(list, rowHeight);
        if (dispose) UListModel::SetDisposeItemCallback(list, dispose, nullptr);
        if (specs) header = UColumnHeader::New(nullptr, specs, count, nullptr, nullptr);
    }
    ~ListFixture() {
        UListModel::Dispose(&list);
        UColumnHeader::Dispose(&header);
    }
    u32 Rows() const { return UListModel::GetRowCount(list); }
    template <class T>
    T* Item(u32 row) const { return static_cast<T*>(UListModel::GetItem(list, row)); }
};

// The settings window's values over two lists of its own.
struct Settings {
    ListFixture trackers{nullptr, 0, 18, FreeTrackerListItem};
    ListFixture allowDeny{nullptr, 0, 18, FreeAllowDenyListItem};
    SServerSettings values;
    Settings() { InitServerSettings(&values, trackers.list, allowDeny.list); }
    ~Settings() { ClearServerSettings(&values); }
    std::vector<u8> Write() {
        u32 length = 0;
        UMemory::Owned<u8> record = WriteServerSettings(&values, &length);
        return std::vector<u8>(record.get(), record.get() + length);
    }
    void Read(const std::vector<u8>& b) { ReadServerSettings(&values, b.data(), u32(b.size())); }
    const STrackerEntryItem* Tracker(u32 row) const { return trackers.Item<STrackerEntryItem>(row); }
    SAllowDenyItem* Entry(u32 row) const { return allowDeny.Item<SAllowDenyItem>(row); }
    SAllowDenyItem* AddEntry(const char* name, const char* address, u16 allow) {
        SAllowDenyItem* e = NewAllowDenyItem();
        e->name = P(name);
        e->address = P(address);
        e->allow = allow;
        void* one = e;
        UListModel::InsertRows(allowDeny.list, allowDeny.Rows(), &one, 1, 18);
        return e;
    }
};
