#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/UDebug.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "graphics/UImage.h"
#include "ErrorCode.h"

namespace {
struct Port {
    SImagePort* p;
    Port(i32 w, i32 h, SColor fill = 0) : p(UImage::New(w, h)) {
        for (i32 y = 0; y < h; ++y)
            for (i32 x = 0; x < w; ++x) UImage::PutPixel(p, x, y, fill);
    }
    ~Port() { UImage::Dispose(&p); }
    void Put(i32 x, i32 y, SColor c) { UImage::PutPixel(p, x, y, c); }
};

// A picture of `count` distinct colours, one per pixel, then repeated.
void FillDistinct(Port& port, i32 w, i32 h, u32 count) {
    for (i32 y = 0; y < h; ++y)
        for (i32 x = 0; x < w; ++x) {
            const u32 i = u32(y * w + x) % count;
            port.Put(x, y, UColor::Make(u8(i * 7), u8(i * 13 + 5), u8(i / 3 * 29)));
        }
}

// Reads a binary PPM from a command's output.
bool ReadPpm(const std::string& command, i32* w, i32* h, std::vector<u8>* rgb) {
    FILE* f = popen(command.c_str(), "r");
    if (!f) return false;
    int maxval = 0;
    const bool ok = std::fscanf(f, "P6 %d %d %d", w, h, &maxval) == 3 && maxval == 255 && std::fgetc(f) != EOF;
    if (ok) {
        rgb->resize(size_t(*w) * size_t(*h) * 3);
        if (std::fread(rgb->data(), 1, rgb->size(), f) != rgb->size()) rgb->clear();
    }
    pclose(f);
    return ok && !rgb->empty();
}

std::string RunText(const std::string& command) {
    std::string out;
    FILE* f = popen(command.c_str(), "r");
    if (!f) return out;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
    return out;
}

SImagePort* PortFromRgb(i32 w, i32 h, const std::vector<u8>& rgb) {
    SImagePort* p = UImage::New(w, h);
    for (i32 y = 0; y < h; ++y)
        for (i32 x = 0; x < w; ++x) {
            const u8* c = &rgb[(size_t(y) * w + x) * 3];
            UImage::PutPixel(p, x, y, UColor::Make(c[0], c[1], c[2]));
        }
    return p;
}

// Mean squared error per channel of the picture mapped to its nearest palette entries.
double MappedError(const std::vector<u8>& rgb, const SColor* palette, u32 count) {
    double sum = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        double best = 1e30;
        for (u32 k = 0; k < count; ++k) {
            const double dr = rgb[i] - UColor::Red(palette[k]), dg = rgb[i + 1] - UColor::Green(palette[k]),
                         db = rgb[i + 2] - UColor::Blue(palette[k]);
            best = std::min(best, dr * dr + dg * dg + db * db);
        }
        sum += best;
    }
    return sum / double(rgb.size());
}

double ImageError(const std::vector<u8>& a, const std::vector<u8>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return sum / double(a.size());
}

std::vector<std::string> gDebugLines;
void CaptureDebug(const u8* text, u32 length) { gDebugLines.emplace_back(reinterpret_cast<const char*>(text), length); }
}  // namespace

TEST(ImageReduce, CountsAndCollects) {
    Port one(9, 7, UColor::Make(10, 20, 30));
    EXPECT_EQ(UImage::CountColors(one.p, nullptr, 100), 1u);
    SColor pal[4] = {};
    ASSERT_EQ(UImage::BuildPalette(one.p, nullptr, pal, 4), 1u);
    EXPECT_EQ(pal[0], UColor::Make(10, 20, 30));

    // Empty rectangles, a maximum of 0, a rectangle cut to the image, the origin applied.
    const SRect empty{3, 3, 3, 9};
    EXPECT_EQ(UImage::CountColors(one.p, &empty, 10), 0u);
    EXPECT_EQ(UImage::CountColors(one.p, nullptr, 0), 0u);
    Port grid(10, 10);
    FillDistinct(grid, 10, 10, 100);
    const SRect huge{-50, -50, 500, 500};
    EXPECT_EQ(UImage::CountColors(grid.p, &huge, 1000), 100u);
    EXPECT_EQ(UImage::CountColors(grid.p, nullptr, 37), 37u);   // stops at the maximum
    UImage::SetOrigin(grid.p, 5, 0);
    const SRect firstCol{-5, 0, -4, 10};                       // buffer column 0
    EXPECT_EQ(UImage::CountColors(grid.p, &firstCol, 1000), 10u);
    UImage::SetOrigin(grid.p, 0, 0);

    // A takes part only with keepTransparency.
    Port alpha(2, 1);
    alpha.Put(0, 0, UColor::Make(1, 2, 3, 0));
    alpha.Put(1, 0, UColor::Make(1, 2, 3, 200));
    EXPECT_EQ(UImage::CountColors(alpha.p, nullptr, 10), 1u);
    UImage::SetKeepTransparency(alpha.p, 1);
    EXPECT_EQ(UImage::CountColors(alpha.p, nullptr, 10), 2u);

    Port bad(1, 1);
    bad.p->magic = 0;
    EXPECT_EQ(ErrorCodeOf([&] { UImage::CountColors(bad.p, nullptr, 1); }), ErrCode::InvalidObject);
    bad.p->magic = kImagePortMagic;
}

TEST(ImageReduce, CollectionOrderIsSlotThenNewestFirst) {
    // 30 × 30 pixels: 256 slots. Colours all with A = 0 share slot 0 of a plain modulus chain, so
    // the order is the reverse of discovery; colours with A = 1..3 follow in their own slots.
    Port port(30, 30, UColor::Make(0, 0, 0, 0));
    for (i32 x = 0; x < 30; ++x) {
        const SColor c = UColor::Make(u8(x + 1), 0, 0, u8(x % 4));
        port.Put(x, 0, c);
    }
    UImage::SetKeepTransparency(port.p, 1);
    SColor got[64];
    const u32 n = UImage::CollectColors(port.p, nullptr, got, 64);
    ASSERT_EQ(n, 31u);   // 30 plus the black fill
    // Black (rows 1 on) is discovered after every colour of row 0, so it heads slot 0.
    std::vector<SColor> expect{0};
    for (u32 slot = 0; slot < 4; ++slot)
        for (i32 x = 29; x >= 0; --x)
            if (u32(x % 4) == slot) expect.push_back(UColor::Make(u8(x + 1), 0, 0, u8(slot)));
    EXPECT_EQ(std::vector<SColor>(got, got + n), expect);

    // Asking for fewer stops the scan: the first five discovered colours, in chain order.
    ASSERT_EQ(UImage::CollectColors(port.p, nullptr, got, 5), 5u);
    const SColor first5[] = {UColor::Make(5, 0, 0, 0), UColor::Make(1, 0, 0, 0), UColor::Make(2, 0, 0, 1),
                             UColor::Make(3, 0, 0, 2), UColor::Make(4, 0, 0, 3)};
    EXPECT_EQ(std::vector<SColor>(got, got + 5), std::vector<SColor>(first5, first5 + 5));
}

TEST(ImageReduce, ManyColoursInOneSlotStayFast) {
    // 512 × 512 distinct colours with A = 0: a chain keyed by colour mod 8192 would hold them all in
    // 32 chains of 8192; the set answers in linear time.
    Port port(512, 512);
    for (i32 y = 0; y < 512; ++y)
        for (i32 x = 0; x < 512; ++x) port.Put(x, y, UColor::Make(u8(x), u8(y), u8((x >> 8) | ((y >> 8) << 1))));
    EXPECT_EQ(UImage::CountColors(port.p, nullptr, 0xFFFFFFFF), 512u * 512u);
}

TEST(ImageReduce, PaletteChoice) {
    Port hundred(20, 20);
    FillDistinct(hundred, 20, 20, 100);
    SColor all[257], pal[16];
    ASSERT_EQ(UImage::CollectColors(hundred.p, nullptr, all, 257), 100u);
    ASSERT_EQ(UImage::BuildPalette(hundred.p, nullptr, pal, 16), 16u);
    EXPECT_EQ(std::vector<SColor>(pal, pal + 16), std::vector<SColor>(all, all + 16));

    Port many(20, 20);
    FillDistinct(many, 20, 20, 300);
    ASSERT_EQ(UImage::CountColors(many.p, nullptr, 1000), 300u);
    const u32 n = UImage::BuildPalette(many.p, nullptr, pal, 16);
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, 16u);
    SColor opt[16];
    ASSERT_EQ(UImage::BuildOptimalPalette(many.p, nullptr, opt, 16), n);
    EXPECT_EQ(std::vector<SColor>(pal, pal + n), std::vector<SColor>(opt, opt + n));
    for (u32 k = 0; k < n; ++k) EXPECT_EQ(UColor::Alpha(pal[k]), 0);
    EXPECT_EQ(UImage::BuildOptimalPalette(many.p, nullptr, opt, 0), 0u);
}

TEST(ImageReduce, WuEdgeCases) {
    // Two colours apart in the top six bits, asked for 8: exactly those two.
    Port two(4, 4, UColor::Make(200, 10, 10, 77));
    for (i32 x = 0; x < 4; ++x) two.Put(x, 0, UColor::Make(10, 120, 240));
    SColor out[8];
    const SRect whole{0, 0, 4, 4};
    ASSERT_EQ(UImage::QuantizeWu(two.p, &whole, out, 8), 2u);
    std::set<SColor> got(out, out + 2);
    EXPECT_EQ(UColor::Alpha(out[0]) | UColor::Alpha(out[1]), 0);
    EXPECT_EQ(got, (std::set<SColor>{UColor::Make(200, 10, 10), UColor::Make(10, 120, 240)}));

    // Two colours that share their top six bits: one entry, their mean, and no bogus box.
    gDebugLines.clear();
    UDebug::SetWriter(&CaptureDebug);
    Port near(2, 1);
    near.Put(0, 0, UColor::Make(100, 48, 8));
    near.Put(1, 0, UColor::Make(102, 50, 10));
    const SRect r2{0, 0, 2, 1};
    EXPECT_EQ(UImage::QuantizeWu(near.p, &r2, out, 8), 1u);
    EXPECT_EQ(out[0], UColor::Make(101, 49, 9));
    UDebug::SetWriter(nullptr);
    EXPECT_TRUE(gDebugLines.empty());

    // A rectangle of buffer coordinates is cut to the image.
    const SRect outside{4, 4, 10, 10};
    EXPECT_EQ(UImage::QuantizeWu(two.p, &outside, out, 8), 0u);
}

TEST(ImageReduce, CopyToIndexedPixmap) {
    const SColor table[4] = {UColor::Make(0, 0, 0), UColor::Make(255, 255, 255), UColor::Make(255, 0, 0),
                             UColor::Make(0, 0, 255)};
    Port port(5, 2);
    const SColor row0[5] = {0, UColor::Make(250, 250, 250), UColor::Make(200, 10, 0), UColor::Make(0, 0, 200),
                            UColor::Make(250, 250, 250)};
    for (i32 x = 0; x < 5; ++x) port.Put(x, 0, row0[x]), port.Put(x, 1, row0[4 - x]);

    struct Case {
        u32 depth;
        u8 expect[2][2];   // first two bytes of each row
    };
    // Indices row 0: 0 1 2 3 1, row 1: 1 3 2 1 0; packed from the most significant bits, the
    // bits past the copied range keep the fill 0xFF.
    const Case cases[] = {
        {8, {{0, 1}, {1, 3}}},
        {4, {{0x01, 0x23}, {0x13, 0x21}}},
        {2, {{0x1B, 0x7F}, {0x79, 0x3F}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        u8 pixels[2 * 8];
        std::memset(pixels, 0xFF, sizeof pixels);
        SColor colors[4];
        std::memcpy(colors, table, sizeof colors);
        SPixmap pm{5, 2, c.depth, 8, 4, 0, pixels, colors};
        UImage::CopyToIndexedPixmap(&pm, nullptr, port.p, nullptr, 5, 2);
        for (int y = 0; y < 2; ++y) {
            EXPECT_EQ(pixels[y * 8], c.expect[y][0]);
            EXPECT_EQ(pixels[y * 8 + 1], c.expect[y][1]);
        }
        if (c.depth == 8) {
            EXPECT_EQ(pixels[4], 1);
        }
    }

    // 1 bit: two entries; a destination offset keeps the neighbouring bits; clipping at the edges.
    u8 bits[2] = {0x00, 0x00};
    SColor bw[2] = {UColor::Make(0, 0, 0), UColor::Make(255, 255, 255)};
    SPixmap pm1{12, 1, 1, 2, 2, 0, bits, bw};
    const SPoint at{3, 0};
    UImage::CopyToIndexedPixmap(&pm1, &at, port.p, nullptr, 100, 1);   // 5 pixels land at 3..7
    EXPECT_EQ(bits[0], 0x09);   // indices 0 1 0 0 1 in bits 3..7
    EXPECT_EQ(bits[1], 0x00);

    // Black always takes the precomputed index of colour 0, whatever its slot holds.
    SColor inverse[2] = {UColor::Make(255, 255, 255), UColor::Make(0, 0, 0)};
    u8 one[8] = {};
    SPixmap pm8{5, 1, 8, 8, 2, 0, one, inverse};
    UImage::CopyToIndexedPixmap(&pm8, nullptr, port.p, nullptr, 5, 1);
    EXPECT_EQ(one[0], 1);

    SPixmap deep{5, 1, 24, 16, 0, 0, one, nullptr};
    EXPECT_EQ(ErrorCodeOf([&] { UImage::CopyToIndexedPixmap(&deep, nullptr, port.p, nullptr, 5, 1); }),
              ErrCode::InvalidValue);
    EXPECT_EQ(ErrorCodeOf([&] { UImage::CopyToIndexedPixmap(nullptr, nullptr, port.p, nullptr, 5, 1); }),
              ErrCode::InvalidValue);
}

TEST(ImageReduce, AgainstImageMagick) {
    if (access("/usr/bin/convert", X_OK) != 0) GTEST_SKIP() << "ImageMagick's convert is not installed";
    struct Case {
        const char* picture;
    };
    const Case cases[] = {{"rose:"}, {"logo:"}, {"-size 160x120 -seed 5 plasma:fractal"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        i32 w = 0, h = 0;
        std::vector<u8> rgb;
        ASSERT_TRUE(ReadPpm(std::string("/usr/bin/convert ") + c.picture + " -depth 8 ppm:-", &w, &h, &rgb));
        SImagePort* port = PortFromRgb(w, h, rgb);
        const u32 theirs = u32(std::stoul(RunText(std::string("/usr/bin/convert ") + c.picture +
                                                  " -depth 8 ppm:- | /usr/bin/identify -format %k -")));
        EXPECT_EQ(UImage::CountColors(port, nullptr, 0xFFFFFFFF), theirs);

        // Reduced to 16 and 256 colours, our palette maps the picture about as closely as theirs.
        for (u32 n : {16u, 256u}) {
            SCOPED_TRACE(n);
            SColor pal[256];
            const u32 k = UImage::BuildOptimalPalette(port, nullptr, pal, n);
            ASSERT_GE(k, 1u);
            ASSERT_LE(k, n);
            std::vector<u8> reduced;
            i32 rw = 0, rh = 0;
            ASSERT_TRUE(ReadPpm(std::string("/usr/bin/convert ") + c.picture + " -dither None -colors " +
                                    std::to_string(n) + " -depth 8 ppm:-",
                                &rw, &rh, &reduced));
            ASSERT_EQ(reduced.size(), rgb.size());
            const double ours = MappedError(rgb, pal, k), ref = ImageError(rgb, reduced);
            EXPECT_LE(ours, ref * 1.5 + 1.0) << "ours " << ours << " theirs " << ref;

            // Through the indexed pixmap every pixel takes its nearest entry.
            std::vector<u8> idx(size_t(w) * h);
            SPixmap pm{w, h, 8, u32(w), k, 0, idx.data(), pal};
            UImage::CopyToIndexedPixmap(&pm, nullptr, port, nullptr, w, h);
            std::vector<u8> back(rgb.size());
            for (size_t i = 0; i < idx.size(); ++i) {
                ASSERT_LT(idx[i], k);
                back[3 * i] = UColor::Red(pal[idx[i]]);
                back[3 * i + 1] = UColor::Green(pal[idx[i]]);
                back[3 * i + 2] = UColor::Blue(pal[idx[i]]);
            }
            // The nearest entry is chosen by the sum of channel distances, not squares: close.
            EXPECT_LE(ImageError(rgb, back), ours * 1.1 + 0.01);
        }
        UImage::Dispose(&port);
    }
}

TEST(ImageReduce, LargeBrightPictureKeepsItsSums) {
    // 9.4 M white pixels: each channel sums to 2.4e9, past a 32-bit signed sum.
    SImagePort* port = UImage::New(4096, 2304);
    UPixmap::FillAll(&port->pixmap, UColor::kWhite);
    UImage::PutPixel(port, 0, 0, UColor::Make(0, 0, 0));
    SColor out[4];
    const SRect whole{0, 0, 4096, 2304};
    ASSERT_EQ(UImage::QuantizeWu(port, &whole, out, 4), 2u);
    EXPECT_EQ(std::set<SColor>(out, out + 2), (std::set<SColor>{UColor::kWhite, UColor::kBlack}));
    UImage::Dispose(&port);
}
