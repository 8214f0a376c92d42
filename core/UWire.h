#pragma once
// The one bounds-checked big-endian reader and writer that every parser of outside bytes uses.
// An overrun raises 0x1000a "Data is corrupt." (reader) or 0x1001a "Buffer too small." (writer).
#include "core/Types.h"

namespace UWire {

inline u16 GetU16(const u8* p) { return u16((u16(p[0]) << 8) | p[1]); }
inline u32 GetU32(const u8* p) { return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3]; }
inline u64 GetU64(const u8* p) { return (u64(GetU32(p)) << 32) | GetU32(p + 4); }
inline void PutU16(u8* p, u16 v) { p[0] = u8(v >> 8); p[1] = u8(v); }
inline void PutU32(u8* p, u32 v) { p[0] = u8(v >> 24); p[1] = u8(v >> 16); p[2] = u8(v >> 8); p[3] = u8(v); }
inline void PutU64(u8* p, u64 v) { PutU32(p, u32(v >> 32)); PutU32(p + 4, u32(v)); }

class Reader {
public:
    Reader(const void* data, size_t size, u32 tag = 0)
        : p_(static_cast<const u8*>(data)), size_(data ? size : 0), tag_(tag) {}

    u8 U8() { return *Take(1); }
    u16 U16() { return GetU16(Take(2)); }
    u32 U32() { return GetU32(Take(4)); }
    u64 U64() { return GetU64(Take(8)); }
    i16 I16() { return i16(U16()); }
    i32 I32() { return i32(U32()); }
    const u8* Bytes(size_t n) { return Take(n); }      // a view into the input
    void Copy(void* dst, size_t n);
    void Skip(size_t n) { Take(n); }
    void Need(size_t n) const;                          // raises unless n bytes remain
    void Seek(size_t offset);                           // raises past the end

    size_t Remaining() const { return size_ - pos_; }
    size_t Offset() const { return pos_; }
    const u8* Here() const { return p_ + pos_; }

private:
    const u8* Take(size_t n);
    const u8* p_;
    size_t size_;
    size_t pos_ = 0;
    u32 tag_;
};

class Writer {
public:
    Writer(void* data, size_t capacity, u32 tag = 0)
        : p_(static_cast<u8*>(data)), cap_(data ? capacity : 0), tag_(tag) {}

    void U8(u8 v) { *Take(1) = v; }
    void U16(u16 v) { PutU16(Take(2), v); }
    void U32(u32 v) { PutU32(Take(4), v); }
    void U64(u64 v) { PutU64(Take(8), v); }
    void Bytes(const void* src, size_t n);
    void Zeros(size_t n);
    u8* Reserve(size_t n) { return Take(n); }          // n bytes the caller fills in place

    size_t Length() const { return pos_; }
    size_t Remaining() const { return cap_ - pos_; }
    u8* Here() { return p_ + pos_; }

private:
    u8* Take(size_t n);
    u8* p_;
    size_t cap_;
    size_t pos_ = 0;
    u32 tag_;
};

}  // namespace UWire
