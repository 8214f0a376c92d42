#pragma once
// What the server administration tests share beside the reply builders: flattened paths, row texts
// and a list model with its column header.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/admin/AdminWire.h"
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
