#include "core/UMemory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/UError.h"

namespace {

u32 Count() {
    u32 n = 0;
    UMemory::GetBlockCount(&n);
    return n;
}

TEST(Memory, ZeroSizeAllocationsRaiseInvalidValueWithoutPlace) {
    for (auto f : {+[] { UMemory::Alloc(0); }, +[] { UMemory::AllocClear(0); },
                   +[] { UMemory::AllocCopy("x", 0); }}) {
        try {
            f();
            FAIL() << "no error";
        } catch (const SError& e) {
            EXPECT_EQ(e.code, ErrCode::InvalidValue);
            EXPECT_EQ(e.tag, 0u);
            EXPECT_EQ(e.line, 0u);
        }
    }
}

TEST(Memory, LiveBlockCountFollowsAllocAndFree) {
    u32 before = Count();
    void* a = UMemory::Alloc(10);
    auto* b = static_cast<u8*>(UMemory::AllocClear(16));
    char* c = static_cast<char*>(UMemory::AllocCopy("hello", 6));
    EXPECT_EQ(Count(), before + 3);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(b[i], 0);
    EXPECT_STREQ(c, "hello");

    UMemory::Free(&a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(Count(), before + 2);
    UMemory::Free(&a);  // a null variable is left alone
    EXPECT_EQ(Count(), before + 2);
    UMemory::Free(&b);
    UMemory::Free(&c);
    EXPECT_EQ(Count(), before);
}

TEST(Memory, ResizeCases) {
    u32 before = Count();
    EXPECT_EQ(UMemory::Resize(nullptr, 0), nullptr);
    EXPECT_EQ(Count(), before);

    auto* p = static_cast<char*>(UMemory::Resize(nullptr, 4));
    EXPECT_EQ(Count(), before + 1);
    std::memcpy(p, "abcd", 4);
    p = static_cast<char*>(UMemory::Resize(p, 1 << 20));
    EXPECT_EQ(Count(), before + 1);
    EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);

    EXPECT_EQ(UMemory::Resize(p, 0), nullptr);
    EXPECT_EQ(Count(), before);
}

}  // namespace
