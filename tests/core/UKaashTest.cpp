#include "core/UKaash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/UDebug.h"
#include "core/UError.h"
#include "ErrorCode.h"

namespace {

struct Key {
    u8 b[4];
};
Key K(u32 v) { return {{u8(v >> 24), u8(v >> 16), u8(v >> 8), u8(v)}}; }

std::vector<std::string> gDebugLines;
void Capture(const u8* text, u32 length) { gDebugLines.emplace_back(reinterpret_cast<const char*>(text), length); }

// Indexes from oldest to newest.
std::vector<u32> Order(SKaash* c) {
    std::vector<u32> out;
    u32 i = kKaashNone;
    u8 *key, *data;
    while (UKaash::GetNextItem(c, &i, &key, &data)) out.push_back(i);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(data, nullptr);
    return out;
}

TEST(Kaash, NewChecksSizes) {
    struct Case {
        u32 key, data, capacity;
        bool ok;
    };
    constexpr Case kCases[] = {
        {4, 8, 128, true},     {1, 0, 1, true},       {65534, 0, 1, false},  // item size over the limit
        {0, 4, 4, false},      {4, 4, 0, false},      {4, 4, 65535, false},
        {65535, 0, 1, false},  {4, 65535, 1, false},  {4, 65520, 1, true},
        {4, 4, 65534, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.key << "/" << c.data << "/" << c.capacity);
        SKaash* cache = nullptr;
        u32 code = ErrorCodeOf([&] { cache = UKaash::New(c.key, c.data, c.capacity); });
        EXPECT_EQ(code, c.ok ? 0u : ErrCode::InvalidValue);
        if (cache) {
            EXPECT_EQ(UKaash::GetCapacity(cache), c.capacity);
            EXPECT_EQ(UKaash::GetCount(cache), 0u);
        }
        UKaash::Dispose(&cache);
        EXPECT_EQ(cache, nullptr);
    }
}

TEST(Kaash, ReplacesLeastRecentlyUsed) {
    enum Touch { kNone, kFind, kLock };
    for (Touch t : {kNone, kFind, kLock}) {
        SCOPED_TRACE(int(t));
        SKaash* c = UKaash::New(4, 4, 2);
        Key k1 = K(1), k2 = K(2), k3 = K(3);
        Key d1 = K(0x11), d2 = K(0x22), d3 = K(0x33);
        UKaash::Add(c, k1.b, d1.b, 0);
        UKaash::Add(c, k2.b, d2.b, 0);
        if (t == kFind) {
            EXPECT_NE(UKaash::Find(c, k1.b, nullptr, 0), kKaashNone);
        }
        if (t == kLock) {
            // Lock K1 without making it newer than K2 afterwards: K2 is touched last.
            UKaash::Find(c, k1.b, nullptr, 1);
            UKaash::Find(c, k2.b, nullptr, 0);
        }
        UKaash::Add(c, k3.b, d3.b, 0);
        EXPECT_EQ(UKaash::GetCount(c), 2u);
        bool k1Kept = t != kNone;
        EXPECT_EQ(UKaash::Contains(c, k1.b), k1Kept);
        EXPECT_EQ(UKaash::Contains(c, k2.b), !k1Kept);
        u8* data = nullptr;
        ASSERT_NE(UKaash::Find(c, k3.b, &data, 0), kKaashNone);
        EXPECT_EQ(std::memcmp(data, d3.b, 4), 0);
        UKaash::Dispose(&c);
    }
}

TEST(Kaash, AllLockedRaisesAndLeavesCacheUnchanged) {
    gDebugLines.clear();
    UDebug::SetWriter(&Capture);
    SKaash* c = UKaash::New(4, 0, 3);
    for (u32 i = 0; i < 3; ++i) UKaash::Add(c, K(i).b, nullptr, 1);
    std::vector<u32> before = Order(c);
    EXPECT_EQ(ErrorCodeOf([&] { UKaash::Add(c, K(9).b, nullptr, 0); }), 0x1000fu);
    ASSERT_EQ(gDebugLines.size(), 1u);
    EXPECT_EQ(gDebugLines[0], "UKaash - all items are locked!!");
    EXPECT_EQ(Order(c), before);
    EXPECT_FALSE(UKaash::Contains(c, K(9).b));

    u8 was = 9;
    EXPECT_NE(UKaash::Unlock(c, K(1).b, &was), kKaashNone);
    EXPECT_EQ(was, 1);
    UKaash::Unlock(c, K(1).b, &was);
    EXPECT_EQ(was, 0);
    UKaash::Add(c, K(9).b, nullptr, 0);   // the one unlocked item goes
    EXPECT_FALSE(UKaash::Contains(c, K(1).b));
    EXPECT_TRUE(UKaash::Contains(c, K(0).b));
    EXPECT_TRUE(UKaash::Contains(c, K(9).b));
    UKaash::Dispose(&c);
    UDebug::SetWriter(nullptr);
}

TEST(Kaash, RemoveFreesAndReuses) {
    SKaash* c = UKaash::New(4, 4, 4);
    u32 a = UKaash::Add(c, K(1).b, K(10).b, 0);
    UKaash::Add(c, K(2).b, K(20).b, 0);
    EXPECT_EQ(UKaash::Remove(c, K(7).b), kKaashNone);
    EXPECT_EQ(UKaash::Remove(c, nullptr), kKaashNone);
    EXPECT_EQ(UKaash::Remove(nullptr, K(1).b), kKaashNone);
    EXPECT_EQ(UKaash::Remove(c, K(1).b), a);
    EXPECT_EQ(UKaash::GetCount(c), 1u);
    u8* key = nullptr;
    u8* data = UKaash::GetItemData(c, a, &key);
    const u8 zero[4] = {};
    EXPECT_EQ(std::memcmp(key, zero, 4), 0);
    EXPECT_EQ(std::memcmp(data, zero, 4), 0);
    EXPECT_EQ(UKaash::Add(c, K(3).b, K(30).b, 0), a);   // the freed item heads the free list
    EXPECT_EQ(Order(c).size(), 2u);
    EXPECT_EQ(UKaash::GetItemKey(c, 4, &data), nullptr);
    EXPECT_EQ(data, nullptr);
    UKaash::Dispose(&c);
}

TEST(Kaash, SetOverwritesAndIterationFollowsRecency) {
    SKaash* c = UKaash::New(4, 4, 8);
    for (u32 i = 0; i < 5; ++i) UKaash::Add(c, K(i).b, K(i * 10).b, 0);
    u32 i2 = UKaash::Set(c, K(2).b, K(99).b, 0);
    EXPECT_EQ(UKaash::GetCount(c), 5u);
    UKaash::GetIndex(c, K(0).b);
    std::vector<u32> keys;
    for (u32 i : Order(c)) keys.push_back(UKaash::GetItemKey(c, i, nullptr)[3]);
    EXPECT_EQ(keys, (std::vector<u32>{1, 3, 4, 2, 0}));
    u8* data = nullptr;
    EXPECT_EQ(UKaash::Find(c, K(2).b, &data, 0), i2);
    EXPECT_EQ(data[3], 99);
    EXPECT_EQ(UKaash::Find(c, K(77).b, &data, 0), kKaashNone);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(UKaash::Find(c, nullptr, &data, 0), kKaashNone);

    UKaash::UnlinkItem(c, i2);
    EXPECT_EQ(Order(c).size(), 4u);

    int marker;
    UKaash::SetUserData(c, &marker);
    EXPECT_EQ(UKaash::GetUserData(c), &marker);
    UKaash::Dispose(&c);
}

// Many keys through a small cache, checked against a model of recency order.
TEST(Kaash, RandomisedAgainstModel) {
    SKaash* c = UKaash::New(3, 4, 17);
    std::vector<u32> model;   // keys, oldest first
    u32 seed = 12345;
    for (int step = 0; step < 20000; ++step) {
        seed = seed * 1103515245u + 12345u;
        u32 k = (seed >> 8) % 40;
        u8 key[3] = {u8(k), u8(k * 7), 0x5A};
        auto it = std::find(model.begin(), model.end(), k);
        switch ((seed >> 20) % 3) {
        case 0: {
            u8 data[4] = {u8(k), 0, 0, 0};
            UKaash::Set(c, key, data, 0);
            if (it != model.end()) model.erase(it);
            else if (model.size() == 17) model.erase(model.begin());
            model.push_back(k);
            break;
        }
        case 1: {
            u8* data = nullptr;
            bool hit = UKaash::Find(c, key, &data, 0) != kKaashNone;
            ASSERT_EQ(hit, it != model.end());
            if (hit) {
                ASSERT_EQ(data[0], u8(k));
                model.erase(it);
                model.push_back(k);
            }
            break;
        }
        default:
            ASSERT_EQ(UKaash::Remove(c, key) != kKaashNone, it != model.end());
            if (it != model.end()) model.erase(it);
        }
        ASSERT_EQ(UKaash::GetCount(c), model.size());
    }
    std::vector<u32> order;
    for (u32 i : Order(c)) order.push_back(UKaash::GetItemKey(c, i, nullptr)[0]);
    EXPECT_EQ(order, model);
    UKaash::Dispose(&c);
}

TEST(Kaash, BadObjects) {
    SKaash* c = UKaash::New(4, 4, 2);
    Key k = K(1);
    EXPECT_EQ(ErrorCodeOf([&] { UKaash::Add(c, nullptr, k.b, 0); }), ErrCode::InvalidValue);
    EXPECT_EQ(ErrorCodeOf([&] { UKaash::Add(c, k.b, nullptr, 0); }), ErrCode::InvalidValue);
    SKaash* copy = c;
    UKaash::Dispose(&c);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(ErrorCodeOf([&] { UKaash::GetCount(nullptr); }), ErrCode::InvalidObject);
    EXPECT_EQ(ErrorCodeOf([&] { UKaash::Find(nullptr, k.b, nullptr, 0); }), ErrCode::InvalidObject);
    UKaash::Dispose(nullptr);
    (void)copy;
}

}  // namespace
