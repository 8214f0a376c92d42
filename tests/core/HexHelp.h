#pragma once
// Test bytes written as text: hex to bytes and back for the known-answer tables, and a length-
// prefixed string from a std::string and back.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/Types.h"

inline std::vector<u8> FromHex(const char* hex) {
    std::vector<u8> out;
    auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (; hex[0] && hex[1]; hex += 2) out.push_back(u8(nibble(hex[0]) << 4 | nibble(hex[1])));
    return out;
}

inline std::string ToHex(const u8* bytes, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += kDigits[bytes[i] >> 4];
        s += kDigits[bytes[i] & 15];
    }
    return s;
}

// The first 255 bytes of s as a length-prefixed string.
inline SPString P(const std::string& s) {
    SPString p{};
    p.len = u8(std::min<size_t>(s.size(), 255));
    std::memcpy(p.text, s.data(), p.len);
    return p;
}

inline std::string S(const SPString& p) { return std::string(reinterpret_cast<const char*>(p.text), p.len); }
inline std::string S(const SPString* p) { return S(*p); }
