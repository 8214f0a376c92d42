#pragma once
// Test records of the administration transactions, written field by field as a server writes them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/HexHelp.h"
#include "core/Types.h"
#include "core/UText.h"
#include "ui/models/UColumnHeader.h"
#include "ui/models/UListModel.h"

// Big-endian bytes appended one field at a time.
struct Bytes {
    std::vector<u8> b;
    Bytes& U8(u32 v) { b.push_back(u8(v)); return *this; }
    Bytes& U16(u32 v) { return U8(v >> 8).U8(v); }
    Bytes& U32(u32 v) { return U16(v >> 16).U16(v); }
    Bytes& U64(u64 v) { return U32(u32(v >> 32)).U32(u32(v)); }
    Bytes& Text(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); return *this; }
    Bytes& Raw(const std::vector<u8>& v) { b.insert(b.end(), v.begin(), v.end()); return *this; }
    Bytes& Zeros(size_t n) { b.insert(b.end(), n, 0); return *this; }
    Bytes& Pad4() { return Zeros((4 - b.size() % 4) % 4); }
    size_t size() const { return b.size(); }
    const u8* data() const { return b.data(); }
    u32 length() const { return u32(b.size()); }
};

// A flattened string list of the given items.
inline std::vector<u8> FlatList(const std::vector<std::string>& items) {
    Bytes out;
    out.U16(u32(items.size()));
    for (const std::string& s : items) out.U16(0).U8(u32(s.size())).Text(s);
    return out.b;
}

inline std::string Str(const u8* text, u32 length) { return std::string(reinterpret_cast<const char*>(text), length); }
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
