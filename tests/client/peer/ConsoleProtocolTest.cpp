#include "client/peer/ConsoleProtocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ErrorCode.h"
#include "client/peer/PeerTestHelp.h"
#include "core/UDebug.h"
#include "core/UWire.h"
#include "graphics/UColor.h"
#include "graphics/UImage.h"

namespace {
constexpr SColor kRed = UColor::Make(255, 0, 0), kGreen = UColor::Make(0, 255, 0), kBlue = UColor::Make(0, 0, 255);
constexpr SColor kBack = UColor::Make(0x11, 0x22, 0x33);

// An object's data, written field by field as the host lays it out.
struct Data {
    std::vector<u8> v;
    Data& U8(u32 x) { v.push_back(u8(x)); return *this; }
    Data& U16(u32 x) { return U8(x >> 8).U8(x); }
    Data& U32(u32 x) { return U16(x >> 16).U16(x); }
    Data& Rect(i32 l, i32 t, i32 r, i32 b) { return U16(u16(l)).U16(u16(t)).U16(u16(r)).U16(u16(b)); }
    Data& Color(SColor c) { return U8(UColor::Alpha(c)).U8(UColor::Red(c)).U8(UColor::Green(c)).U8(UColor::Blue(c)); }
    Data& Zeros(u32 n) { v.insert(v.end(), n, 0); return *this; }
};

// One object: its header, its data and the padding to the next.
std::vector<u8> Obj(u32 type, const Data& d) {
    std::vector<u8> out = Data().U32(type << 22 | u32(d.v.size())).v;
    Append(&out, d.v);
    out.resize((d.v.size() + 7) & ~size_t(3));
    return out;
}
std::vector<u8> Create(u16 id, i32 l, i32 t, i32 r, i32 b, u16 flags = kConsoleLayerVisible, u8 kind = 1) {
    return Obj(kConsoleCreateLayer, Data().Rect(l, t, r, b).Zeros(4).U16(id).U16(flags).Zeros(2).U8(kind).Zeros(1));
}
std::vector<u8> Fill(u16 id, i32 l, i32 t, i32 r, i32 b, SColor c) {
    return Obj(kConsoleFillRect, Data().U16(id).Zeros(2).Rect(l, t, r, b).Color(c));
}
std::vector<u8> Pixel(u16 id, i32 x, i32 y, SColor c) {
    return Obj(kConsolePixel, Data().U16(id).Zeros(2).U16(u16(x)).U16(u16(y)).Color(c));
}
std::vector<u8> Stream(std::initializer_list<std::vector<u8>> objects) {
    std::vector<u8> out;
    for (const auto& o : objects) Append(&out, o);
    return out;
}

std::vector<std::string> gDebugLines;
void CollectDebug(const u8* text, u32 length) { gDebugLines.emplace_back(reinterpret_cast<const char*>(text), length); }

class ConsoleSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        gDebugLines.clear();
        UDebug::SetWriter(CollectDebug);
    }
    void TearDown() override {
        UDebug::SetWriter(nullptr);
        DisposeConsoleScene(&scene);
    }
    void Open(i32 w = 640, i32 h = 480) {
        const std::vector<u8> open = Data().U16(u16(w)).U16(u16(h)).Color(kBack).Zeros(16).v;
        SConsoleOpenRecord rec;
        ReadConsoleOpen(&scene, open.data(), u32(open.size()), &rec);
        OpenConsoleScene(&scene, &rec, Record, this);
    }
    void Read(const std::vector<u8>& s) { ReadConsoleObjects(&scene, s.data(), u32(s.size())); }
    u32 Read(const std::vector<u8>& s, u32) { return ErrorCodeOf([&] { Read(s); }); }
    SColor LayerPixel(u16 id, i32 x, i32 y) { return UImage::GetPixel(FindConsoleLayer(&scene, id)->image, x, y); }
    static void Record(void* self, const SRect* r) { static_cast<ConsoleSceneTest*>(self)->redraws.push_back(*r); }
    void ExpectRedraws(std::initializer_list<SRect> rects) {
        ASSERT_EQ(redraws.size(), rects.size());
        size_t i = 0;
        for (const SRect& r : rects) {
            EXPECT_EQ(redraws[i].left, r.left) << "redraw " << i;
            EXPECT_EQ(redraws[i].top, r.top) << "redraw " << i;
            EXPECT_EQ(redraws[i].right, r.right) << "redraw " << i;
            EXPECT_EQ(redraws[i].bottom, r.bottom) << "redraw " << i;
            ++i;
        }
        redraws.clear();
    }

    SConsoleScene scene{};
    std::vector<SRect> redraws;
};

TEST_F(ConsoleSceneTest, OpenRecordChecks) {
    struct Case { const char* name; std::vector<u8> data; u32 code; };
    auto open = [](u32 w, u32 h, u32 size = 24) {
        std::vector<u8> d = Data().U16(w).U16(h).U8(0xFF).U8(0x11).U8(0x22).U8(0x33).Zeros(16).v;
        d.resize(size);
        return d;
    };
    const Case cases[] = {
        {"23 bytes", open(640, 480, 23), 0x1000a},
        {"63 wide", open(63, 480), 0x10002},
        {"4097 wide", open(4097, 480), 0x10002},
        {"15 high", open(640, 15), 0x10002},
        {"4097 high", open(640, 4097), 0x10002},
        {"smallest", open(64, 16), 0},
        {"largest", open(4096, 4096), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SConsoleOpenRecord rec{};
        EXPECT_EQ(ErrorCodeOf([&] { ReadConsoleOpen(&scene, c.data.data(), u32(c.data.size()), &rec); }), c.code);
        if (c.code) continue;
        EXPECT_EQ(rec.background, UColor::Make(0x11, 0x22, 0x33)) << "transparency cleared, R G B as sent";
    }
    Open();
    EXPECT_EQ(scene.width, 640);
    const std::vector<u8> again = open(640, 480);
    SConsoleOpenRecord rec{};
    EXPECT_EQ(ErrorCodeOf([&] { ReadConsoleOpen(&scene, again.data(), 24, &rec); }), 0x10003u) << "a second open";
}

TEST_F(ConsoleSceneTest, ObjectFraming) {
    Open();
    // Type 3 with L = 4: the next object starts 8 bytes after its header.
    std::vector<u8> s = Create(1, 0, 0, 10, 10);
    Append(&s, {0x00, 0xC0, 0x00, 0x04, 0x00, 0x09, 0x00, 0x00});
    Append(&s, Fill(1, 0, 0, 2, 2, kRed));
    // A length that is not a multiple of 4 is padded; the object after it still lands.
    Append(&s, Obj(kConsolePixel, Data().U16(1).Zeros(2).U16(5).U16(5).Color(kGreen).U8(0xAA)));
    // An unknown type is skipped.
    Append(&s, Obj(50, Data().Zeros(9)));
    Append(&s, Obj(1023, Data()));
    Append(&s, Pixel(1, 6, 6, kBlue));
    // The last object runs past the end: it and what follows are dropped.
    std::vector<u8> cut = Pixel(1, 7, 7, kRed);
    cut.resize(cut.size() - 2);
    Append(&s, cut);
    EXPECT_EQ(Read(s, 0), 0u);
    EXPECT_EQ(LayerPixel(1, 1, 1), kRed);
    EXPECT_EQ(LayerPixel(1, 5, 5), kGreen);
    EXPECT_EQ(LayerPixel(1, 6, 6), kBlue);
    EXPECT_EQ(LayerPixel(1, 7, 7), kBack);
    ExpectRedraws({{0, 0, 7, 7}});
    EXPECT_EQ(Read({0x00, 0x00, 0x00}, 0), 0u) << "under 4 bytes is an empty stream";
    ExpectRedraws({});
}

TEST_F(ConsoleSceneTest, CreateLayerRules) {
    Open();
    EXPECT_EQ(Read(Create(1, 0, 0, 5000, 10), 0), 0x1000eu);
    EXPECT_EQ(Read(Create(1, 0, 0, 4097, 1), 0), 0x1000eu);
    EXPECT_EQ(Read(Create(1, -4096, 0, 0, 1), 0), 0u);
    EXPECT_EQ(Read(Create(2, 30, 30, 30, 40), 0), 0u) << "an empty rectangle";
    SConsoleLayer* empty = FindConsoleLayer(&scene, 2);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->image, nullptr);
    Read(Fill(2, 0, 0, 10, 10, kRed));   // nothing to draw on
    std::vector<u8> shortCreate = Create(3, 0, 0, 4, 4);
    shortCreate[3] = 19;
    EXPECT_EQ(Read(shortCreate, 0), 0x1000au);
    Read(Stream({Create(4, 0, 0, 4, 4, 8, 2), Create(5, 0, 0, 4, 4, 8, 0)}));
    EXPECT_EQ(FindConsoleLayer(&scene, 4), nullptr);
    EXPECT_EQ(FindConsoleLayer(&scene, 5), nullptr);
    ASSERT_EQ(gDebugLines.size(), 1u) << "the warning goes out once per connection";
    EXPECT_EQ(gDebugLines[0], "WARNING:  Unknown Brevanel object type.");
    EXPECT_EQ(scene.layers.count, 2u);
    ExpectRedraws({});   // creating shows nothing
}

TEST_F(ConsoleSceneTest, LayerCountAndPixelCaps) {
    Open();
    std::vector<u8> many;
    for (u32 i = 0; i < kConsoleMaxLayers; ++i) Append(&many, Create(u16(i), 0, 0, 1, 1));
    EXPECT_EQ(Read(many, 0), 0u);
    EXPECT_EQ(Read(Stream({Create(5000, 0, 0, 0, 0), Fill(0, 0, 0, 1, 1, kRed)}), 0), 0x1000eu);
    EXPECT_EQ(LayerPixel(0, 0, 0), kBack) << "the rest of the stream is dropped";
    DisposeConsoleScene(&scene);

    Open();
    for (u16 i = 0; i < 4; ++i) ASSERT_EQ(Read(Create(i, 0, 0, 4096, 4096), 0), 0u);
    EXPECT_EQ(scene.layerBytes, kConsoleMaxLayerBytes);
    EXPECT_EQ(Read(Create(9, 0, 0, 1, 1), 0), 0x1000eu);
    Read(Obj(kConsoleDeleteLayer, Data().U16(0)));
    EXPECT_EQ(Read(Create(9, 0, 0, 1, 1), 0), 0u) << "deleting gives the pixels back";
}

TEST_F(ConsoleSceneTest, ChangedAreasJoinOneRedrawPerStream) {
    Open(640, 480);
    Read(Stream({Create(1, 100, 50, 200, 150), Create(2, 0, 0, 50, 50)}));
    Read(Fill(1, 1, 2, 5, 6, kRed));
    ExpectRedraws({{101, 52, 105, 56}});
    Read(Obj(kConsoleLine, Data().U16(2).U8(0).U8(1).U16(0).U16(5).U16(10).U16(5).Color(kRed)));
    ExpectRedraws({{0, 5, 11, 6}});
    Read(Stream({Pixel(2, 3, 4, kRed), Pixel(2, 20, 1, kRed), Pixel(1, 0, 0, kRed)}));
    ExpectRedraws({{3, 1, 101, 51}});
    // Cut to the layer: a fill past its edge and a copy half outside.
    Read(Fill(2, 40, 40, 90, 90, kRed));
    ExpectRedraws({{40, 40, 50, 50}});
    Read(Obj(kConsoleCopyRect, Data().U16(2).Zeros(2).U16(40).U16(45).U16(0).U16(0).U16(30).U16(30)));
    ExpectRedraws({{40, 45, 50, 50}});
    // A polygon's points, moved by its offset; a flood's filled region.
    Read(Obj(kConsolePolygon, Data().U16(2).Zeros(2).Color(kGreen).U16(10).U16(20).U16(0).U16(0).U16(8).U16(0).U16(0)
                                  .U16(5)));
    ExpectRedraws({{10, 20, 19, 26}});
    Read(Obj(kConsoleFloodFill, Data().U16(1).Zeros(2).U16(50).U16(50).Color(kBlue)));
    ExpectRedraws({{100, 50, 200, 150}});
    // Deleting redraws the layer's place; moving redraws old and new at once.
    Read(Obj(kConsoleDeleteLayer, Data().U16(2)));
    ExpectRedraws({{0, 0, 50, 50}});
    Read(Obj(kConsoleMoveLayer, Data().U16(1).U16(600).U16(10)));
    ExpectRedraws({{100, 50, 200, 150}, {600, 10, 640, 110}});
    EXPECT_EQ(FindConsoleLayer(&scene, 1)->rect.right, 700) << "the size is kept";
    Read(Obj(kConsoleMoveLayer, Data().U16(77).U16(0).U16(0)));
    ExpectRedraws({});
}

TEST_F(ConsoleSceneTest, StreamBeforeOpenBuildsLayersAndRedrawsNothing) {
    Read(Stream({Create(1, 0, 0, 10, 10), Fill(1, 0, 0, 10, 10, kRed)}));
    EXPECT_EQ(LayerPixel(1, 4, 4), kRed);
    EXPECT_TRUE(URect::IsEmpty(scene.pending));
    Open();
    ExpectRedraws({});
}

TEST_F(ConsoleSceneTest, AnErrorMidStreamStillRedrawsWhatWasDone) {
    Open();
    Read(Create(1, 0, 0, 10, 10));
    EXPECT_EQ(Read(Stream({Fill(1, 0, 0, 3, 3, kRed), Create(2, 0, 0, 5000, 1), Fill(1, 5, 5, 9, 9, kRed)}), 0),
              0x1000eu);
    ExpectRedraws({{0, 0, 3, 3}});
    EXPECT_EQ(LayerPixel(1, 6, 6), kBack);
}

TEST_F(ConsoleSceneTest, ShortAndStrayDrawingObjectsAreSkipped) {
    Open();
    Read(Create(1, 0, 0, 10, 10));
    const u32 minimum[] = {16, 20, 16, 12, 16, 21, 21, 24, 12, 16};
    for (u32 t = kConsoleFillRect; t <= kConsoleCopyRect; ++t) {
        SCOPED_TRACE(t);
        Data d;
        d.U16(1).Zeros(minimum[t - kConsoleFillRect] - 3);
        EXPECT_EQ(Read(Obj(t, d), 0), 0u);
        Data stray;
        stray.U16(99).Zeros(minimum[t - kConsoleFillRect] + 2);
        EXPECT_EQ(Read(Obj(t, stray), 0), 0u);
    }
    ExpectRedraws({});
    for (i32 y = 0; y < 10; ++y)
        for (i32 x = 0; x < 10; ++x) ASSERT_EQ(LayerPixel(1, x, y), kBack);
}

TEST_F(ConsoleSceneTest, OverlappingCopyEqualsACopyThroughATemporary) {
    Open();
    Read(Create(1, 0, 0, 16, 16));
    std::vector<u8> s;
    for (i32 y = 0; y < 16; ++y)
        for (i32 x = 0; x < 16; ++x) Append(&s, Pixel(1, x, y, UColor::Make(u8(x * 16), u8(y * 16), 7)));
    Read(s);
    SColor before[16][16];
    for (i32 y = 0; y < 16; ++y)
        for (i32 x = 0; x < 16; ++x) before[y][x] = LayerPixel(1, x, y);
    struct Case { i32 dx, dy, sx, sy, w, h; };
    const Case cases[] = {{3, 2, 0, 0, 10, 10}, {0, 0, 3, 2, 10, 10}, {-2, 5, 4, 4, 12, 12}, {1, 0, 0, 0, 16, 1}};
    for (const Case& c : cases) {
        SColor expect[16][16];
        std::copy(&before[0][0], &before[0][0] + 256, &expect[0][0]);
        for (i32 y = 0; y < c.h; ++y)
            for (i32 x = 0; x < c.w; ++x) {
                const i32 tx = c.dx + x, ty = c.dy + y, fx = c.sx + x, fy = c.sy + y;
                if (tx >= 0 && ty >= 0 && tx < 16 && ty < 16 && fx >= 0 && fy >= 0 && fx < 16 && fy < 16)
                    expect[ty][tx] = before[fy][fx];
            }
        Read(Obj(kConsoleCopyRect, Data().U16(1).Zeros(2).U16(u16(c.dx)).U16(u16(c.dy)).U16(u16(c.sx)).U16(u16(c.sy))
                                      .U16(u32(c.w)).U16(u32(c.h))));
        for (i32 y = 0; y < 16; ++y)
            for (i32 x = 0; x < 16; ++x) ASSERT_EQ(LayerPixel(1, x, y), expect[y][x]) << x << "," << y;
        for (i32 y = 0; y < 16; ++y)   // back to the start for the next case
            for (i32 x = 0; x < 16; ++x) UImage::PutPixel(FindConsoleLayer(&scene, 1)->image, x, y, before[y][x]);
    }
}

TEST_F(ConsoleSceneTest, TextTakesThePenOfTheLastColourSetting) {
    Open();
    Read(Create(1, 0, 0, 60, 20));
    const Data text = Data().U16(1).U16(0).Rect(0, 0, 60, 20).Color(kBlue).Zeros(4);
    auto count = [&](SColor c) {   // left of the frame
        int n = 0;
        for (i32 y = 0; y < 20; ++y)
            for (i32 x = 0; x < 50; ++x) n += LayerPixel(1, x, y) == c;
        return n;
    };
    Read(Stream({Obj(kConsoleFrameRect, Data().U16(1).U16(1).Rect(50, 0, 60, 5).Color(kRed)),
                 Fill(1, 55, 15, 60, 20, kGreen),   // fills leave the pen alone
                 Obj(kConsoleText, Data(text).U8('W').U8('W').U8('W'))}));
    EXPECT_GT(count(kRed), 10) << "the text in the frame's colour, not the bytes 12-19";
    EXPECT_EQ(count(kBlue), 0);
    Data clipped = Data().U16(1).U16(0).Rect(0, 0, 3, 20).Zeros(8);
    Read(Stream({Fill(1, 0, 0, 60, 20, kBack), Obj(kConsoleText, clipped.U8('W').U8('W'))}));
    for (i32 y = 0; y < 20; ++y)
        for (i32 x = 3; x < 60; ++x) ASSERT_EQ(LayerPixel(1, x, y), kBack) << "text is cut to its rectangle";
}

TEST_F(ConsoleSceneTest, PolygonsOfThreeAndThreeHundredPointsAndTooMany) {
    Open();
    Read(Create(1, 0, 0, 100, 100));
    Read(Obj(kConsolePolygon,
             Data().U16(1).Zeros(2).Color(kRed).U16(0).U16(0).U16(10).U16(10).U16(30).U16(10).U16(10).U16(30)));
    EXPECT_EQ(LayerPixel(1, 12, 12), kRed);
    EXPECT_EQ(LayerPixel(1, 28, 28), kBack);
    Data ring = Data().U16(1).Zeros(2).Color(kGreen).U16(50).U16(50);
    for (int i = 0; i < 300; ++i) {   // a 300-gon of radius 40 around the offset
        const double a = i * 6.283185307179586 / 300;
        ring.U16(u16(i16(std::lround(40 * std::cos(a))))).U16(u16(i16(std::lround(40 * std::sin(a)))));
    }
    redraws.clear();
    Read(Obj(kConsolePolygon, ring));
    EXPECT_EQ(LayerPixel(1, 50, 50), kGreen);
    EXPECT_EQ(LayerPixel(1, 2, 98), kBack);
    ExpectRedraws({{10, 10, 91, 91}});
    Data huge = Data().U16(1).Zeros(2).Color(kBlue).U16(0).U16(0);
    for (u32 i = 0; i <= kConsoleMaxPolygonPoints; ++i) huge.U16(i % 3 ? 99 : 0).U16(i % 2 ? 99 : 0);
    Read(Obj(kConsolePolygon, huge));
    EXPECT_EQ(LayerPixel(1, 50, 50), kGreen) << "more than 65536 points are skipped";
    ExpectRedraws({});
}

TEST_F(ConsoleSceneTest, CompositionPaintsVisibleLayersInOrderOverTheBackground) {
    Open(80, 20);
    Read(Stream({Create(1, 0, 0, 20, 20), Fill(1, 0, 0, 20, 20, kRed), Create(2, 10, 0, 30, 20, 0),
                 Fill(2, 0, 0, 20, 20, kGreen), Create(3, 15, 5, 25, 10), Fill(3, 0, 0, 10, 5, kBlue)}));
    const SRect area{5, 0, 40, 20};
    SImagePort* image = PaintConsoleArea(&scene, &area, UColor::WithAlpha(kBack, 0xFF));
    ASSERT_NE(image, nullptr);
    i32 w = 0, h = 0;
    UImage::GetSize(image, &w, &h);
    EXPECT_EQ(w, 35);
    EXPECT_EQ(UImage::GetPixel(image, 5, 0), kRed) << "window coordinates";
    EXPECT_EQ(UImage::GetPixel(image, 12, 2), kRed) << "layer 2 is hidden";
    EXPECT_EQ(UImage::GetPixel(image, 16, 6), kBlue) << "layer 3 on top";
    EXPECT_EQ(UImage::GetPixel(image, 30, 3), kBack) << "the background, opaque";
    EXPECT_EQ(UImage::GetPixel(image, 39, 19), kBack);
    UImage::Dispose(&image);
    const SRect none{3, 3, 3, 9};
    EXPECT_EQ(PaintConsoleArea(&scene, &none, kBack), nullptr);
}

TEST(ConsoleInput, KeyRecords) {
    const SInputEvent down = KeyEvent(kEventKeyDown, 0x1F600, 4, kModControl);
    const SInputEvent up = KeyEvent(kEventKeyUp, 'a', 4);
    const SInputEvent other = MouseEvent(kEventMouseDown, 0, 0);
    u8 out[kConsoleInputRecordSize];
    ASSERT_EQ(MakeConsoleKeyRecord(&down, out), 1);
    EXPECT_EQ(UWire::GetU32(out), 0x00000042u) << "the event time's low 32 bits";
    EXPECT_EQ(UWire::GetU32(out + 4), kModControl);
    EXPECT_EQ(UWire::GetU32(out + 8), 0x1F600u) << "the whole character";
    EXPECT_EQ(UWire::GetU16(out + 12), 4);
    EXPECT_EQ(out[14], 1);
    EXPECT_EQ(out[15], 0);
    ASSERT_EQ(MakeConsoleKeyRecord(&up, out), 2);
    EXPECT_EQ(out[14], 2);
    EXPECT_EQ(MakeConsoleKeyRecord(&other, out), 0);
}

TEST(ConsoleInput, MouseRecords) {
    struct Case {
        const char* name;
        SInputEvent event;
        u8 kind;
        u16 x, y;
        u8 button;
        u16 wheel;
    };
    const Case cases[] = {
        {"down", MouseEvent(kEventMouseDown, 10, 20, 1), 5, 10, 20, 1, 0},
        {"up, middle", MouseEvent(kEventMouseUp, 10, 20, 3), 6, 10, 20, 3, 0},
        {"wheel away", MouseEvent(kEventWheel, 1, 2, 4, 120), 10, 1, 2, 0, 120},
        {"wheel toward", MouseEvent(kEventWheel, 1, 2, 5, -120), 10, 1, 2, 0, 0xFF88},
        {"wheel release half", MouseEvent(kEventWheel, 1, 2, 4, 120, 1), 0, 0, 0, 0, 0},
        {"enter", MouseEvent(kEventMouseEnter, 1, 2, 0), 0, 0, 0, 0, 0},
        {"leave", MouseEvent(kEventMouseLeave, 1, 2, 0), 0, 0, 0, 0, 0},
        {"move", MouseEvent(kEventMouseMove, 1, 2, 0), 0, 0, 0, 0, 0},
        {"down outside", MouseEvent(kEventMouseDown, 640, 2, 1), 0, 0, 0, 0, 0},
        {"up outside is clamped", MouseEvent(kEventMouseUp, -5, 900, 1), 6, 0, 479, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        u8 out[kConsoleInputRecordSize];
        ASSERT_EQ(MakeConsoleMouseRecord(&c.event, 640, 480, out), c.kind);
        if (!c.kind) continue;
        EXPECT_EQ(UWire::GetU32(out), 0x23456789u);
        EXPECT_EQ(UWire::GetU32(out + 4), kModShift);
        EXPECT_EQ(UWire::GetU16(out + 8), c.x);
        EXPECT_EQ(UWire::GetU16(out + 10), c.y);
        EXPECT_EQ(out[12], c.button);
        EXPECT_EQ(out[13], c.kind);
        EXPECT_EQ(UWire::GetU16(out + 14), c.wheel);
    }
}
}  // namespace
