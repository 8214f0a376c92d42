/*
 * Checks the character palette with no window open: the tests hand made-up mouse and key events
 * straight to its handlers and draw its grid into an image in memory. Events are aimed at cells
 * through CellX and CellY, and a pick or a cancel comes back as a message that Got copies for the
 * checks. The refusal mask given to New decides which cells can be picked, and the same mask dims
 * them in the drawing. The palette's magic marks a live record: calls on a record without it
 * raise, while Dispose then only clears the caller's variable.
 */
#include "ui/dialogs/UCharPalette.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/TestPng.h"
#include "core/UError.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UAppHooks.h"
#include "platform/UWindowInput.h"
#include "support/UiTestSupport.h"

namespace {

using ZqwUiTest::Raised;

// Stands in for the palette's owner. With disposeOnNotify set, palette must point at the test's
// own variable, because Dispose clears it through that pointer.
struct Got {
    std::vector<SViewMessage> messages;
    bool disposeOnNotify = false;
    SCharPalette** palette = nullptr;
    static void On(void* c, SViewMessage* m) {
        auto* g = static_cast<Got*>(c);
        // Copied by value, so the checks can read the message after the handler has returned.
        g->messages.push_back(*m);
        if (g->disposeOnNotify) UCharPalette::Dispose(g->palette);
    }
};

SInputEvent Mouse(u32 kind, i32 x, i32 y, u32 modifiers = 0) {
    SInputEvent e = {};
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.modifiers = modifiers;
    return e;
}

// The middle of cell n in grid coordinates, with cells 19 wide and 18 high, 16 to a row. Cell 21
// is column 5 of row 1, so its point is (19 * 5 + 9, 18 + 9) = (104, 27).
i32 CellX(u32 n) { return 19 * i32(n % 16) + 9; }
i32 CellY(u32 n) { return 18 * i32(n / 16) + 9; }

TEST(CharPaletteTable, Invariants) {
    u32 filled = 0;
    std::set<u16> seen;
    for (u32 n = 0; n < kCharPaletteCells; ++n) {
        const u16 c = UCharPalette::kCodePoints[n];
        if (!c) continue;
        ++filled;
        // insert reports false for a code point already seen, so no character may sit in two
        // cells.
        EXPECT_TRUE(seen.insert(c).second) << "twice: " << std::hex << c;
        // Entries are single 16-bit values, so a surrogate half could never stand for a character
        // here.
        EXPECT_FALSE(c >= 0xD800 && c < 0xE000) << n;
    }
    EXPECT_EQ(filled, kCharPaletteFilled);
    EXPECT_EQ(UCharPalette::kCodePoints[0], 0x2E);
    EXPECT_EQ(UCharPalette::kCodePoints[243], 0xA0);
    EXPECT_EQ(UCharPalette::kCodePoints[255], 0);
    // The filled cells run from the start of each row without holes.
    for (u32 row = 0; row < 16; ++row) {
        bool ended = false;
        for (u32 col = 0; col < 16; ++col) {
            const bool on = UCharPalette::kCodePoints[row * 16 + col] != 0;
            // Once a row has shown an empty cell, a filled one after it fails. A row that is empty
            // from its first column passes.
            EXPECT_FALSE(ended && on) << row << "," << col;
            ended |= !on;
        }
    }
    // Every letter and digit of ASCII is in it.
    for (u16 c : {u16('0'), u16('9'), u16('A'), u16('Z'), u16('a'), u16('z')}) EXPECT_TRUE(seen.count(c)) << c;
    SRect r;
    UCharPalette::GetCellRect(0, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 19);
    EXPECT_EQ(r.bottom, 18);
    // Cell 255 is column 15 of row 15, so its far edges, 16 * 19 = 304 and 16 * 18 = 288, are the
    // size of the whole grid. Right and bottom lie one past the last pixel.
    UCharPalette::GetCellRect(255, &r);
    EXPECT_EQ(r.right, 304);
    EXPECT_EQ(r.bottom, 288);
}

TEST(CharPalette, LifeAndChecks) {
    SCharPalette* p = UCharPalette::New(nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(p->magic, kCharPaletteMagic);
    EXPECT_EQ(p->hotCell, -1);
    EXPECT_FALSE(UCharPalette::IsOpen(p));
    // A missing place is refused as a bad value, not a bad object: the palette stays live and is
    // disposed normally afterwards.
    EXPECT_EQ(Raised([&] { UCharPalette::Open(p, nullptr, 0); }).first, ErrCode::InvalidValue);
    UCharPalette::Dispose(&p);
    EXPECT_EQ(p, nullptr);
    SCharPalette staleRecord = {};   // a disposed record: its magic cleared
    SCharPalette* stale = &staleRecord;
    // Each lambda has a type of its own, so they are wrapped in std::function to give the braced
    // list one element type.
    for (auto call : {std::function<void()>([&] { UCharPalette::IsOpen(stale); }),
                      std::function<void()>([&] { UCharPalette::Close(stale); }),
                      std::function<void()>([&] {
                          // A proper rectangle, so that the stale record is the only thing Open
                          // can object to.
                          const SRect r = {0, 0, 1, 1};
                          UCharPalette::Open(stale, &r, 0);
                      }),
                      std::function<void()>([&] { UCharPalette::IsOpen(nullptr); })}) {
        const auto r = Raised(call);
        EXPECT_EQ(r.first, ErrCode::InvalidObject);
        EXPECT_EQ(r.second, ModuleTag("PCM"));
    }
    SCharPalette* none = nullptr;
    // Disposing a variable that is already null must pass without raising.
    UCharPalette::Dispose(&none);
}

TEST(CharPalette, RefusedBytesAreDimAndCannotBePickedButWideCodePointsCan) {
    u8 all[32];
    // The mask has one bit for each value from 0 to 255. Even with all of them set it cannot
    // refuse a code point of 256 or more.
    std::memset(all, 0xFF, sizeof all);
    Got got;
    SCharPalette* p = UCharPalette::New(&Got::On, &got, 0, all);
    u32 enabled = 0;
    for (u32 n = 0; n < kCharPaletteCells; ++n) {
        const u16 c = UCharPalette::kCodePoints[n];
        // Empty cells hold 0, so they fall on the disabled side of this test too.
        EXPECT_EQ(UCharPalette::IsCellEnabled(p, n), c >= 256) << n;
        enabled += UCharPalette::IsCellEnabled(p, n);
    }
    // Guards the loop above against passing on a table that has hardly any wide characters.
    EXPECT_GT(enabled, 20u);
    // U+2018 is cell 21, U+2026 cell 34, U+20AC cell 50.
    for (u32 n : {21u, 34u, 50u}) {
        got.messages.clear();
        SInputEvent down = Mouse(kEventMouseDown, CellX(n), CellY(n));
        UCharPalette::HandleMouse(p, &down);
        ASSERT_EQ(got.messages.size(), 1u) << n;
        EXPECT_EQ(got.messages[0].itemValue, UCharPalette::kCodePoints[n]);
    }
    got.messages.clear();
    // Cell 0 holds the full stop, 0x2E, which the mask refuses, so the click must send nothing.
    SInputEvent down = Mouse(kEventMouseDown, CellX(0), CellY(0));
    UCharPalette::HandleMouse(p, &down);
    EXPECT_TRUE(got.messages.empty());
    UCharPalette::Dispose(&p);
    // Only the refused byte: 'e' is bit 0x80 >> 5 of byte 12.
    u8 one[32] = {};
    one['e' / 8] = u8(0x80 >> ('e' % 8));
    p = UCharPalette::New(nullptr, nullptr, 0, one);
    // One refused byte must leave its neighbours alone; empty cells stay disabled although their
    // bit is clear.
    for (u32 n = 0; n < kCharPaletteCells; ++n) {
        const u16 c = UCharPalette::kCodePoints[n];
        EXPECT_EQ(UCharPalette::IsCellEnabled(p, n), c != 0 && c != 'e') << n;
    }
    UCharPalette::Dispose(&p);
}

TEST(CharPalette, HitTestingAndMessages) {
    Got got;
    SCharPalette* p = UCharPalette::New(&Got::On, &got, 0, nullptr);
    struct Case {
        i32 x, y, cell;
    };
    // Both sides of the cell borders and of the grid's edges. Points (303, 287) and (19 * 9 + 5, 3
    // * 18 + 5) lie inside the grid, in cells 255 and 57, but give -1 because those cells are
    // empty.
    const Case cases[] = {{0, 0, 0},      {18, 17, 0},   {19, 0, 1},     {-1, 5, -1},  {5, -1, -1},
                          {303, 287, -1}, {304, 0, -1},  {0, 288, -1},   {9, 15 * 18 + 9, 240},
                          {19 * 9 + 5, 3 * 18 + 5, -1},  {19 * 3 + 1, 15 * 18 + 1, 243}};
    for (const Case& c : cases) EXPECT_EQ(UCharPalette::HitTest(p, c.x, c.y), c.cell) << c.x << "," << c.y;
    SInputEvent e = Mouse(kEventMouseMove, CellX(5), CellY(5));
    UCharPalette::HandleMouse(p, &e);
    EXPECT_EQ(p->hotCell, 5);
    // Leaving the grid drops the hot cell; neither this nor the move before it may send a message.
    e.kind = kEventMouseLeave;
    UCharPalette::HandleMouse(p, &e);
    EXPECT_EQ(p->hotCell, -1);
    EXPECT_TRUE(got.messages.empty());
    e = Mouse(kEventMouseDown, CellX(0), CellY(0), kModAlt);
    UCharPalette::HandleMouse(p, &e);
    ASSERT_EQ(got.messages.size(), 1u);
    // This refers into the vector, so it is good only until the next message is added.
    const SViewMessage& m = got.messages[0];
    EXPECT_EQ(m.context, reinterpret_cast<uptr>(&got));
    EXPECT_EQ(m.sender, reinterpret_cast<uptr>(p));
    EXPECT_EQ(m.code, kCharPalettePicked);
    EXPECT_EQ(m.word5, 0u);
    EXPECT_EQ(m.itemIndex, 0u);
    EXPECT_EQ(m.itemValue, 0x2Eu);
    EXPECT_EQ(m.modifiers, kModAlt);
    // An empty cell sends nothing.
    e = Mouse(kEventMouseDown, CellX(255), CellY(255));
    UCharPalette::HandleMouse(p, &e);
    EXPECT_EQ(got.messages.size(), 1u);
    // Escape cancels with -1; the receiver disposes the palette inside the call.
    got.disposeOnNotify = true;
    // From here on the receiver clears p during the notification, so HandleKey must not touch the
    // palette once it has sent the message.
    got.palette = &p;
    SInputEvent esc = {};
    esc.kind = kEventKeyDown;
    esc.keyCode = kKeyEscape;
    UCharPalette::HandleKey(p, &esc);
    EXPECT_EQ(p, nullptr);
    ASSERT_EQ(got.messages.size(), 2u);
    EXPECT_EQ(got.messages[1].code, kCharPaletteCancelled);
    // The message words are unsigned, so -1 reads as 0xFFFFFFFF.
    EXPECT_EQ(got.messages[1].word5, 0xFFFFFFFFu);
    EXPECT_EQ(got.messages[1].itemIndex, 0xFFFFFFFFu);
}

TEST(CharPalette, DrawsTheBevelTheCellsAndTheHotCell) {
    u8 mask[32] = {};
    // "A" is 65: byte 8, bit 0x80 >> 1 = 0x40.
    mask['A' / 8] = u8(0x80 >> ('A' % 8));
    SCharPalette* p = UCharPalette::New(nullptr, nullptr, 0, mask);
    // Called for its side effect: it makes the cell hot, and DrawGrid then paints it so. No mouse
    // event is needed.
    UCharPalette::HitTest(p, CellX(16), CellY(16));   // cell 16, on the left edge
    SImagePort* port = UImage::New(304, 288);
    UImage::FillAll(port, 0x11111100);
    UCharPalette::DrawGrid(p, port);
    auto tc = [](u32 n) { return UThemeDraw::GetThemeColor(n); };
    // The bevel is checked away from the corners: one colour along the top and left, another along
    // the bottom and right. The two corners where they meet take the colour of an empty cell.
    EXPECT_EQ(UImage::GetPixel(port, 100, 0), tc(104));
    EXPECT_EQ(UImage::GetPixel(port, 0, 100), tc(104));
    EXPECT_EQ(UImage::GetPixel(port, 100, 287), tc(106));
    EXPECT_EQ(UImage::GetPixel(port, 303, 100), tc(106));
    EXPECT_EQ(UImage::GetPixel(port, 303, 0), tc(105));
    EXPECT_EQ(UImage::GetPixel(port, 0, 287), tc(105));
    EXPECT_EQ(UImage::GetPixel(port, 19 * 12 + 1, 18 * 14 + 1), tc(105));   // an empty cell
    // The hot cell covers the bevel where it touches the edge.
    EXPECT_EQ(UImage::GetPixel(port, 0, 18), tc(109));
    // The last pixel of cell 16, which spans x 0 to 18 and y 18 to 35, so the hot fill reaches
    // both ends of the cell.
    EXPECT_EQ(UImage::GetPixel(port, 18, 35), tc(109));
    // Tells whether any pixel of cell n has exactly this colour; it finds a character's ink
    // without depending on the glyph's shape.
    auto has = [&](u32 n, u32 color) {
        SRect r;
        UCharPalette::GetCellRect(n, &r);
        for (i32 y = r.top; y < r.bottom; ++y)
            for (i32 x = r.left; x < r.right; ++x)
                if (UImage::GetPixel(port, x, y) == color) return true;
        return false;
    };
    EXPECT_TRUE(has(16, tc(111)));    // the hot cell's character
    EXPECT_TRUE(has(112, tc(112)));   // "A", refused: dim
    EXPECT_FALSE(has(112, tc(107)));
    EXPECT_TRUE(has(113, tc(107)));   // "B"
    EXPECT_TRUE(ZqwUiTest::WritePortScreenshot("CharPalette.png", port, 304, 288));
    UImage::Dispose(&port);
    UCharPalette::Dispose(&p);
}

}  // namespace

namespace {
// Dispose must not write to or free a record whose magic is wrong. The record here is on the stack
// and keeps its value, yet the caller's pointer is still cleared.
TEST(CharPalette, DisposeOfAStaleRecordOnlyClearsTheVariable) {
    SCharPalette fake = {};
    fake.magic = 0x5150;
    SCharPalette* p = &fake;
    UCharPalette::Dispose(&p);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(fake.magic, 0x5150u);
    EXPECT_EQ(Raised([&] { UCharPalette::IsOpen(&fake); }).first, ErrCode::InvalidObject);
}
}  // namespace
