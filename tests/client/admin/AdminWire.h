#pragma once
// Builders of the administration replies a server sends, written from the record layouts, for the
// tests, the fuzzers' seeds and the benchmark.
#include <cstring>
#include <string>
#include <vector>

#include "core/Types.h"

namespace AdminWire {

struct Bytes : std::vector<u8> {
    Bytes& U8(u32 v) { push_back(u8(v)); return *this; }
    Bytes& U16(u32 v) { return U8(v >> 8).U8(v); }
    Bytes& U32(u32 v) { return U16(v >> 16).U16(v); }
    Bytes& U64(u64 v) { return U32(u32(v >> 32)).U32(u32(v)); }
    Bytes& Zeros(size_t n) { insert(end(), n, 0); return *this; }
    Bytes& Text(const std::string& s) { insert(end(), s.begin(), s.end()); return *this; }
    Bytes& Raw(const void* p, size_t n) {
        insert(end(), static_cast<const u8*>(p), static_cast<const u8*>(p) + n);
        return *this;
    }
    Bytes& Append(const std::vector<u8>& other) { insert(end(), other.begin(), other.end()); return *this; }
    Bytes& Pad4() { return Zeros((4 - size() % 4) % 4); }
};

// One "Account Class List" entry (48-byte header, name, a second text, padded).
inline Bytes ClassEntry(const u8 map[16], u64 modified, u8 r, u8 g, u8 b, const std::string& name,
                        const std::string& second = "") {
    Bytes e;
    e.Raw(map, 16).U64(modified).Zeros(17).U8(r).U8(g).U8(b).U8(u8(name.size())).U8(u8(second.size())).Zeros(2);
    return e.Text(name).Text(second).Pad4();
}

// One "Account List" entry (40-byte header, login, name, padded).
inline Bytes AccountEntry(u64 modified, u64 lastLogin, u32 flags, u8 classIndex, const std::string& login,
                          const std::string& name, u8 r = 0, u8 g = 0, u8 b = 0) {
    Bytes e;
    e.U64(modified).U64(lastLogin).Zeros(8).U32(flags).Zeros(4).U8(classIndex).U8(r).U8(g).U8(b);
    e.U8(u8(login.size())).U8(u8(name.size())).Zeros(2);
    return e.Text(login).Text(name).Pad4();
}

// One "Folder Access List" entry (20-byte header, name, owner login, description, padded).
inline Bytes FolderEntry(u32 flags, const std::string& name, const std::string& owner, const std::string& desc) {
    Bytes e;
    e.U32(flags).Zeros(13).U8(u8(name.size())).U8(u8(owner.size())).U8(u8(desc.size()));
    return e.Text(name).Text(owner).Text(desc).Pad4();
}

// Texts as records hold them, and back.
inline SPString Text(const std::string& s) {
    SPString p{};
    p.len = u8(s.size());
    std::memcpy(p.text, s.data(), s.size());
    return p;
}
inline std::string Str(const u8* p, u32 n) { return std::string(reinterpret_cast<const char*>(p), n); }
inline std::string Str(const SPString& p) { return Str(p.text, p.len); }

// A list reply: the count, then the entries.
inline Bytes List(u32 count, const std::vector<Bytes>& entries) {
    Bytes reply;
    reply.U32(count);
    for (const Bytes& e : entries) reply.Append(e);
    return reply;
}

}  // namespace AdminWire
