#pragma once
// Checks an owner's bindings against a compiled "VWIN" layout: every id the owner binds names a
// record of the class the owner's field expects (the record bound last, as the reader binds).
// Owners of layouts call it from their own tests with their binding table.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/Types.h"
#include "core/UWire.h"

namespace ZqwLayoutCheck {

// The owner's expectation of one bound field.
struct SBoundClass {
    u32 viewId;
    u32 classCode;
};

inline std::string CodeText(u32 code) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) s += char(code >> shift);
    return s;
}

// id -> class code of every record, in binding order (children before their parent).
inline bool WalkRecord(const u8* p, u64 left, std::map<u32, u32>* ids, u64* used, int depth) {
    if (depth > 16 || left < 40) return false;
    const u32 d = UWire::GetU32(p + 20);
    const u64 head = (40 + u64(d) + 3) & ~u64(3);
    if (head > left) return false;
    u64 at = head;
    for (u32 i = 0, n = UWire::GetU16(p + 38); i < n; ++i) {
        u64 child = 0;
        if (!WalkRecord(p + at, left - at, ids, &child, depth + 1)) return false;
        at += child;
    }
    if (u32 id = UWire::GetU32(p + 12)) (*ids)[id] = UWire::GetU32(p);
    *used = at;
    return true;
}

inline testing::AssertionResult CheckBindings(const void* layout, u32 length, const SBoundClass* expected,
                                              u32 count) {
    const auto* p = static_cast<const u8*>(layout);
    if (!p || length < 48 || UWire::GetU32(p) != 0x25514141 || UWire::GetU32(p + 8) != 0x5657494E)
        return testing::AssertionFailure() << "not a VWIN layout";
    const u64 first = (48 + u64(UWire::GetU32(p + 28)) + 3) & ~u64(3);
    std::map<u32, u32> ids;
    u64 used = 0;
    if (first > length || !WalkRecord(p + first, length - first, &ids, &used, 0))
        return testing::AssertionFailure() << "the layout's records do not add up";
    for (u32 i = 0; i < count; ++i) {
        auto it = ids.find(expected[i].viewId);
        if (it == ids.end())
            return testing::AssertionFailure() << "no record has the id " << CodeText(expected[i].viewId);
        if (it->second != expected[i].classCode)
            return testing::AssertionFailure() << CodeText(expected[i].viewId) << " is a " << CodeText(it->second)
                                               << ", the owner expects a " << CodeText(expected[i].classCode);
    }
    return testing::AssertionSuccess();
}

}  // namespace ZqwLayoutCheck
