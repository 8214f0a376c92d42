/*
 * Checks that UWire's Reader and Writer use big-endian order and stay within their buffer. A
 * Reader keeps one offset that a successful read advances, and a Writer a length in the same way.
 * The round trip must read back in the order of writing, as the bytes carry no types.
 */
#include "core/UWire.h"

#include <gtest/gtest.h>

#include "core/UError.h"
#include "ErrorCode.h"

namespace {

TEST(Wire, ReaderIsBigEndianAndBounded) {
    const u8 data[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    UWire::Reader in(data, sizeof data);
    EXPECT_EQ(in.U16(), 0x1234);
    EXPECT_EQ(in.U32(), 0x56789ABCu);
    EXPECT_EQ(in.U8(), 0xDE);
    EXPECT_EQ(in.U64(), 0xF001020304050607ull);
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(ErrorCodeOf([&] { in.U8(); }), ErrCode::Corrupt);

    UWire::Reader short_(data, 3);
    EXPECT_EQ(ErrorCodeOf([&] { short_.U32(); }), ErrCode::Corrupt);
    EXPECT_EQ(short_.Offset(), 0u);  // a failed read consumes nothing
    // The largest length must be compared with what remains; added to a nonzero offset it would
    // wrap.
    EXPECT_EQ(ErrorCodeOf([&] { short_.Bytes(size_t(-1)); }), ErrCode::Corrupt);
    EXPECT_EQ(ErrorCodeOf([&] { short_.Seek(4); }), ErrCode::Corrupt);
    short_.Seek(3);
    EXPECT_EQ(short_.Remaining(), 0u);

    UWire::Reader none(nullptr, 100);
    EXPECT_EQ(none.Remaining(), 0u);
}

TEST(Wire, WriterRoundTripsAndRefusesOverflow) {
    u8 buf[15];
    UWire::Writer out(buf, sizeof buf);
    out.U16(0xBEEF);
    out.U32(0x01020304);
    out.U8(7);
    out.U64(0x1122334455667788ull);
    EXPECT_EQ(out.Length(), 15u);
    EXPECT_EQ(ErrorCodeOf([&] { out.U8(1); }), ErrCode::BufferTooSmall);

    UWire::Reader in(buf, sizeof buf);
    EXPECT_EQ(in.U16(), 0xBEEF);
    EXPECT_EQ(in.U32(), 0x01020304u);
    EXPECT_EQ(in.U8(), 7);
    EXPECT_EQ(in.U64(), 0x1122334455667788ull);
}

}  // namespace
