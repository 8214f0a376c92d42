/*
 * Checks the display protocol's decoding and encoding against hand-worked records and a second
 * decoder. Compressed runs are first decoded straight into pixel arrays, with spare pixels behind
 * them to show writes past the end. The fixture then sends whole update records through
 * ReadDisplayUpdate into one frame that lives for the length of a test, so later updates build on
 * earlier ones. The remaining tests read the control flag from parameter records and turn mouse
 * and key events into input records, where a returned kind of 0 means there is nothing to send.
 */
#include "client/peer/DisplayProtocol.h"

#include <gtest/gtest.h>

#include <random>

#include "ErrorCode.h"
#include "client/peer/PeerTestHelp.h"
#include "core/UWire.h"
#include "graphics/UColor.h"
#include "support/DisplayRunsReference.h"

namespace {
constexpr u16 K = 0x0101;   // what a pixel held before the update

struct RunCase {
    const char* name;
    std::vector<u8> stream;
    u32 count;
    // Pixels the stream got past, including those a marker left alone; less than count when the
    // stream ends early.
    u32 passed;
    std::vector<u16> pixels;   // the first pixels afterwards; the rest keep K
};

// A word with its top bit clear is one pixel. With it set, the low 15 bits are a first colour and
// the next word picks the form: top bit clear gives a run length, otherwise a second colour
// follows. 0xB005 has length 3 in bits 12-14 and pattern bits 101, so colours 1 and 2 give 2, 1,
// 2. 0xFFFF gives 7, plus 8 from the top bit of 0x8002, making 15. Length 0, as in 0x8014, means a
// bitmap of 20 bits, held in two further words.
const RunCase kRunCases[] = {
    {"literals", Words({0x1234, 0x7C00}), 4, 2, {0x1234, 0x7C00, K, K}},
    {"literal marker keeps the pixel", Words({0x6C59, 0x0002}), 2, 2, {K, 0x0002}},
    {"run of 16", Words({0x801F, 0x0010}), 16, 16, std::vector<u16>(16, 0x001F)},
    {"run of the marker keeps 16", Words({0xEC59, 0x0010, 0x0003}), 17, 17,
     [] { std::vector<u16> v(16, K); v.push_back(3); return v; }()},
    {"run cut to the pixels left", Words({0x8001, 0x0010}), 5, 5, {1, 1, 1, 1, 1}},
    {"run of none", Words({0x8001, 0x0000, 0x0002}), 2, 1, {2, K}},
    {"pattern 101", Words({0x8001, 0xB005, 0x0002}), 4, 3, {2, 1, 2, K}},
    {"pattern of 15 takes its length's top bit from Q", Words({0x8001, 0xFFFF, 0x8002}), 15, 15,
     {1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
    {"pattern cut to the pixels left", Words({0x8001, 0xB005, 0x0002}), 2, 2, {2, 1}},
    {"pattern with the marker as its second colour", Words({0x8001, 0xB005, 0x6C59}), 3, 3, {K, 1, K}},
    {"pattern of two markers keeps everything", Words({0xEC59, 0xB007, 0xEC59}), 3, 3, {K, K, K}},
    {"bitmap of 20 takes two words of bits", Words({0x8001, 0x8014, 0x0002, 0xA5FF, 0xF000, 0x0003}), 22, 21,
     {2, 1, 2, 1, 1, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, K}},
    {"bitmap of none", Words({0x8001, 0x8000, 0x0002, 0x0005}), 2, 1, {5, K}},
    {"bitmap with the marker as its first colour", Words({0xEC59, 0x8003, 0x0002, 0xA000}), 3, 3, {2, K, 2}},
    {"bitmap cut by the end", Words({0x8001, 0x8014, 0x0002, 0xA5FF}), 30, 0, {K}},
    {"run cut by the end", Words({0x0001, 0x8002}), 4, 1, {1, K}},
    {"pattern cut by the end", Words({0x0004, 0x8001, 0xB005}), 4, 1, {4, K}},
    {"odd last byte", {0x00, 0x07, 0x7C}, 2, 1, {7, K}},
    {"no pixels wanted", Words({0x0001}), 0, 0, {K}},
    {"empty stream", {}, 3, 0, {K, K, K}},
};

TEST(DisplayRuns, EveryFormAndEdge) {
    for (const RunCase& c : kRunCases) {
        SCOPED_TRACE(c.name);
        // Four extra pixels holding K follow the count, so a run or pattern that isn't cut at the
        // count shows up as a changed pixel.
        std::vector<u16> frame(c.count + 4, K);
        EXPECT_EQ(DecodeDisplayRuns(c.stream.data(), u32(c.stream.size()), frame.data(), c.count), c.passed);
        for (size_t i = 0; i < frame.size(); ++i)
            EXPECT_EQ(frame[i], i < c.pixels.size() ? c.pixels[i] : K) << "pixel " << i;
    }
}

// Wire words are big-endian: 7C 00 is 0x7C00, whose five red bits are all set and widen to 255.
// With the bytes swapped it would be 0x007C, which has no red at all.
TEST(DisplayRuns, PureRedOnTheWireIsPureRedOnScreen) {
    const std::vector<u8> wire = {0x7C, 0x00};
    u16 pixel = 0;
    DecodeDisplayRuns(wire.data(), 2, &pixel, 1);
    EXPECT_EQ(UColor::From555(pixel), UColor::Make(255, 0, 0));
}

// Random streams of every form, long and short, against the plain decoder.
TEST(DisplayRuns, AgreesWithThePlainDecoder) {
    // The fixed seed makes each run draw the same streams, so a reported round number can be
    // reproduced.
    std::mt19937 engine(47);
    auto rng = [&engine] { return u32(engine()); };
    for (int round = 0; round < 3000; ++round) {
        std::vector<u8> stream;
        const int forms = int(rng() % 40);
        for (int f = 0; f < forms; ++f) {
            // A plain 15-bit draw would hit one given value about once in 32768, so a quarter of
            // the colours are forced to the marker.
            const u32 p = rng() % 4 == 0 ? kDisplayUnchanged : rng() & 0x7FFF;
            const u32 p2 = rng() % 4 == 0 ? kDisplayUnchanged : rng() & 0x7FFF;
            switch (rng() % 4) {
            case 0: Append(&stream, Words({p})); break;
            case 1: Append(&stream, Words({0x8000 | p, rng() % 70})); break;
            // The random top bit beside p2 varies the high bit of the pattern length, which
            // travels in the second colour's word.
            case 2: Append(&stream, Words({0x8000 | p, 0x8000 | (rng() & 0x7FFF), (rng() & 0x8000) | p2})); break;
            default: {
                const u32 b = rng() % 60;
                Append(&stream, Words({0x8000 | p, 0x8000 | b, (rng() & 0x8000) | p2}));
                // Rounds up to whole words of bits: 16 pixels take one word, 17 take two and 0
                // take none.
                for (u32 i = 0; i < (b + 15) / 16; ++i) Append(&stream, Words({rng() & 0xFFFF}));
            }
            }
        }
        // The new size is below the old one, so at least one byte goes, and an odd size leaves
        // half a word at the end. The empty check also keeps the modulo from dividing by zero.
        if (rng() % 3 == 0 && !stream.empty()) stream.resize(rng() % stream.size());   // cut anywhere
        const u32 count = rng() % 600;
        // The extra element exposes a write past count, and keeps data() pointing at real storage
        // when count is 0.
        std::vector<u16> ours(count + 1), theirs(count + 1);
        // Both buffers start with the same random pixels; over a plain black background, painting
        // black instead of keeping a pixel would go unnoticed.
        for (u32 i = 0; i <= count; ++i) ours[i] = theirs[i] = u16(rng() & 0x7FFF);
        const u32 a = DecodeDisplayRuns(stream.data(), u32(stream.size()), ours.data(), count);
        const u32 b = ReferenceDecodeDisplayRuns(stream.data(), u32(stream.size()), theirs.data(), count);
        ASSERT_EQ(a, b) << "round " << round;
        ASSERT_EQ(ours, theirs) << "round " << round;
    }
}

// Builds an update record: six big-endian 16-bit words, 12 bytes in all, for size and dirty
// rectangle, then the pixel stream.
std::vector<u8> Update(u16 w, u16 h, SRect dirty, const std::vector<u8>& stream) {
    std::vector<u8> out = Words({w, h, u32(dirty.left), u32(dirty.top), u32(dirty.right), u32(dirty.bottom)});
    Append(&out, stream);
    return out;
}

class DisplayFrameTest : public ::testing::Test {
protected:
    // Runs even after a failed ASSERT, so the frame's pixels are released whichever way the test
    // ends.
    void TearDown() override { DisposeDisplayFrame(&frame); }
    // Indexes by width rather than rowBytes, so it holds only for rows without padding: (3, 1) in
    // a frame 4 wide is element 7. There is no bounds check.
    u16 Pixel(i32 x, i32 y) const { return reinterpret_cast<const u16*>(frame.pixmap.pixels)[y * frame.pixmap.width + x]; }
    void Apply(const std::vector<u8>& data) { ReadDisplayUpdate(&frame, data.data(), u32(data.size()), &change); }
    SDisplayFrame frame{};
    SDisplayChange change{};
};

TEST_F(DisplayFrameTest, FirstUpdateMakesTheFrameAndPaintsIt) {
    // The run of 4 fills the top row and the four single words fill the second, putting the marker
    // at (2, 1).
    Apply(Update(4, 2, {0, 0, 4, 2}, Words({0x8000 | 0x7C00, 4, 0x001F, 0x03E0, 0x6C59, 0x0001})));
    EXPECT_TRUE(change.resized);
    EXPECT_EQ(frame.pixmap.depth, 16u);
    EXPECT_EQ(frame.pixmap.rowBytes, 8u);
    EXPECT_EQ(Pixel(3, 0), 0x7C00);
    EXPECT_EQ(Pixel(0, 1), 0x001F);
    EXPECT_EQ(Pixel(2, 1), 0) << "the marker leaves the new frame's black";
    EXPECT_EQ(Pixel(3, 1), 1);
    EXPECT_EQ(change.dirty.right, 4);
}

TEST_F(DisplayFrameTest, SameSizeKeepsPixelsUnderMarkersAndANewSizeStartsBlack) {
    Apply(Update(2, 2, {0, 0, 2, 2}, Words({0x8000 | 0x1111, 4})));
    u8* before = frame.pixmap.pixels;
    // The stream starts at the frame's first pixel, not at the dirty rectangle's corner: the
    // marker run passes (0, 0), (1, 0) and (0, 1), and 0x2222 lands on (1, 1).
    Apply(Update(2, 2, {1, 1, 2, 2}, Words({0xEC59, 3, 0x2222})));
    EXPECT_FALSE(change.resized);
    EXPECT_EQ(frame.pixmap.pixels, before);
    EXPECT_EQ(Pixel(0, 0), 0x1111);
    EXPECT_EQ(Pixel(1, 1), 0x2222);
    // Only markers are sent, so the zeros read below come from the new frame itself and not from
    // the stream.
    Apply(Update(3, 1, {0, 0, 3, 1}, Words({0xEC59, 3})));
    EXPECT_TRUE(change.resized);
    for (i32 x = 0; x < 3; ++x) EXPECT_EQ(Pixel(x, 0), 0);
}

TEST_F(DisplayFrameTest, DirtyRectangleIsCutToTheFrame) {
    struct Case { SRect dirty, cut; };
    // A rectangle that is inverted or wholly outside the 4 x 4 frame becomes all zeros, not a
    // clipped remainder such as {9, 0, 4, 4}.
    const Case cases[] = {
        {{1, 1, 100, 100}, {1, 1, 4, 4}},
        {{0, 0, 4, 4}, {0, 0, 4, 4}},
        {{3, 3, 1, 1}, {0, 0, 0, 0}},
        {{9, 0, 12, 4}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // One marker word is enough: a stream shorter than the frame is accepted, whereas a bare
        // 12-byte header is refused.
        Apply(Update(4, 4, c.dirty, Words({0x6C59})));
        EXPECT_EQ(change.dirty.left, c.cut.left);
        EXPECT_EQ(change.dirty.top, c.cut.top);
        EXPECT_EQ(change.dirty.right, c.cut.right);
        EXPECT_EQ(change.dirty.bottom, c.cut.bottom);
    }
}

TEST_F(DisplayFrameTest, RefusedRecordsChangeNothing) {
    Apply(Update(2, 2, {0, 0, 2, 2}, Words({0x8000 | 0x0777, 4})));
    u8* before = frame.pixmap.pixels;
    struct Case { const char* name; std::vector<u8> data; u32 code; };
    // A length error and a size error have different codes. 65535 x 65535 at two bytes a pixel is
    // over 8 billion bytes, more than 32 bits can hold.
    const Case cases[] = {
        {"12 bytes", Update(2, 2, {0, 0, 2, 2}, {}), 0x40074},
        {"nothing", {}, 0x40074},
        {"8193 wide", Update(8193, 1, {0, 0, 1, 1}, Words({0})), 0x1000e},
        {"65535 x 65535", Update(65535, 65535, {0, 0, 1, 1}, Words({0})), 0x1000e},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorCodeOf([&] { Apply(c.data); }), c.code);
        EXPECT_EQ(frame.pixmap.pixels, before);
        EXPECT_EQ(frame.pixmap.width, 2);
        EXPECT_EQ(Pixel(1, 1), 0x0777);
    }
    // Comes after the loop because it succeeds and replaces the 2 x 2 frame that the refused
    // records must leave intact. A code of 0 means no error was raised.
    EXPECT_EQ(ErrorCodeOf([&] { Apply(Update(8192, 1, {0, 0, 1, 1}, Words({0x0001}))); }), 0u) << "8192 is allowed";
    EXPECT_EQ(Pixel(0, 0), 1);
}

TEST_F(DisplayFrameTest, EmptyScreenHasNoPixels) {
    Apply(Update(2, 2, {0, 0, 2, 2}, Words({0x8001, 4})));
    // A 0 x 0 size is a valid update, not an error: it drops the earlier pixels, and the dirty
    // rectangle is cut to nothing.
    Apply(Update(0, 0, {0, 0, 5, 5}, Words({0x8001, 4})));
    EXPECT_TRUE(change.resized);
    EXPECT_FALSE(HasDisplayPixels(&frame));
    EXPECT_TRUE(URect::IsEmpty(change.dirty));
}

TEST(DisplayParams, ControlBitAndShortRecords) {
    // The flag is the lowest bit of the first four bytes; `off` sets the other 31 bits to show
    // that they don't count.
    const std::vector<u8> on = Words({0, 1, 0, 0, 0, 0, 0, 0}), off = Words({0xFFFF, 0xFFFE, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(ReadDisplayParams(on.data(), 16));
    EXPECT_FALSE(ReadDisplayParams(off.data(), 16));
    // The flag's bytes are present here, yet 15 bytes are still refused: the full 16 are required.
    EXPECT_EQ(ErrorCodeOf([&] { ReadDisplayParams(on.data(), 15); }), 0x40074u);
    EXPECT_EQ(ErrorCodeOf([&] { ReadDisplayParams(nullptr, 0); }), 0x40074u);
}

TEST(DisplayInput, MouseRecords) {
    struct Case {
        const char* name;
        SInputEvent event;
        u8 kind;
        u16 x, y, wheel;
        u8 button;
    };
    // Against a 100 x 50 frame the last valid point is (99, 49). Presses and moves outside are
    // dropped, but a release is clamped, (150, -30) becoming (99, 0), so a drag that ends outside
    // still sends its button up. A wheel delta of -120 is stored as 65536 - 120 = 0xFF88, and the
    // event's wheel button, 4 or 5, is sent as 0.
    const Case cases[] = {
        {"down", MouseEvent(kEventMouseDown, 10, 20, 1), 1, 10, 20, 0, 1},
        {"up, right button", MouseEvent(kEventMouseUp, 10, 20, 2), 2, 10, 20, 0, 2},
        {"enter", MouseEvent(kEventMouseEnter, 5, 6, 0), 3, 5, 6, 0, 0},
        {"move", MouseEvent(kEventMouseMove, 99, 49, 0), 3, 99, 49, 0, 0},
        {"leave", MouseEvent(kEventMouseLeave, 5, 6, 0), 0, 0, 0, 0, 0},
        {"wheel away", MouseEvent(kEventWheel, 7, 8, 4, 120), 4, 7, 8, 120, 0},
        {"wheel toward", MouseEvent(kEventWheel, 7, 8, 5, -120), 4, 7, 8, 0xFF88, 0},
        {"wheel release half", MouseEvent(kEventWheel, 7, 8, 4, 120, 1), 0, 0, 0, 0, 0},
        {"down off the frame", MouseEvent(kEventMouseDown, 100, 5, 1), 0, 0, 0, 0, 0},
        {"move off the frame", MouseEvent(kEventMouseMove, -1, 5, 0), 0, 0, 0, 0, 0},
        {"up off the frame is clamped", MouseEvent(kEventMouseUp, 150, -30, 3), 2, 99, 0, 0, 3},
        {"key", KeyEvent(kEventKeyDown, 'a', 4), 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        u8 out[kDisplayInputRecordSize];
        // The filler is non-zero so that a field left unwritten can't pass for an expected zero.
        std::fill_n(out, sizeof out, 0xEE);
        ASSERT_EQ(MakeDisplayMouseRecord(&c.event, 100, 50, out), c.kind);
        if (!c.kind) continue;
        EXPECT_EQ(UWire::GetU32(out), kModShift);
        EXPECT_EQ(UWire::GetU16(out + 4), c.x);
        EXPECT_EQ(UWire::GetU16(out + 6), c.y);
        EXPECT_EQ(UWire::GetU16(out + 8), c.wheel);
        EXPECT_EQ(out[10], c.button);
        EXPECT_EQ(out[11], c.kind);
    }
    const SInputEvent down = MouseEvent(kEventMouseDown, 0, 0);
    u8 out[kDisplayInputRecordSize];
    // With a width and height of 0 even (0, 0) lies outside.
    EXPECT_EQ(MakeDisplayMouseRecord(&down, 0, 0, out), 0) << "no frame, nothing to point at";
}

TEST(DisplayInput, KeyRecords) {
    struct Case { SInputEvent event; u8 kind; };
    // 0x1F600 doesn't fit the 16-bit character field, so 0xF600 is what gets sent.
    const Case cases[] = {
        {KeyEvent(kEventKeyDown, 'a', 4), 1},
        {KeyEvent(kEventKeyUp, 'A', 4, kModShift), 2},
        {KeyEvent(kEventKeyDown, 0x1F600, 0), 1},
        {MouseEvent(kEventMouseDown, 1, 1), 0},
    };
    for (const Case& c : cases) {
        u8 out[kDisplayInputRecordSize];
        std::fill_n(out, sizeof out, 0xEE);
        ASSERT_EQ(MakeDisplayKeyRecord(&c.event, out), c.kind);
        if (!c.kind) continue;
        EXPECT_EQ(UWire::GetU32(out), c.event.modifiers);
        EXPECT_EQ(UWire::GetU16(out + 4), u16(c.event.character)) << "the character's low 16 bits";
        EXPECT_EQ(UWire::GetU16(out + 6), c.event.keyCode);
        // The OR is zero only if each of the three bytes is, which proves the 0xEE filler was
        // overwritten.
        EXPECT_EQ(out[8] | out[9] | out[10], 0);
        EXPECT_EQ(out[11], c.kind);
    }
}
}  // namespace
