#pragma once
// A table of (offset, byte) that a written record must hold, checked in one call.
#include <gtest/gtest.h>

#include <initializer_list>

#include "core/Types.h"

struct SByteAt {
    u32 offset;
    u8 value;
};

inline void ExpectBytes(const u8* record, std::initializer_list<SByteAt> bytes) {
    for (const SByteAt& b : bytes) EXPECT_EQ(record[b.offset], b.value) << "at offset " << b.offset;
}
inline void ExpectZeros(const u8* record, u32 from, u32 to) {
    for (u32 i = from; i < to; ++i) EXPECT_EQ(record[i], 0) << "at offset " << i;
}
