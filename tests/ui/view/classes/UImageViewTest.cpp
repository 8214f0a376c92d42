// The image view without a window system: its class data, disposal, zoom, drawing on white, the
// Get Info text, the reduction, the shortcuts, the context menu and the changes it reports.
#include "ui/view/classes/UImageView.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/UResource.h"
#include "core/UWire.h"
#include "graphics/UImage.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UKeyboard.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/ViewTestSupport.h"
#include "ui/view/classes/UViewClasses.h"
#include "support/UiTestSupport.h"

using namespace ZqwViewTest;

namespace {

constexpr SRect kRect = {0, 0, 60, 40};

// Valid because the SView header is the first thing in SImageView; the tests use it to read fields
// directly.
SImageView* Fields(SView* v) { return reinterpret_cast<SImageView*>(v); }

// A picture whose every pixel has its own colour (as long as it has at most 65536 pixels per row band).
SImagePort* Picture(i32 w, i32 h, u32 colours = 0) {
    SImagePort* p = UImage::New(w, h);
    u32 i = 0;
    for (i32 y = 0; y < h; ++y)
        for (i32 x = 0; x < w; ++x, ++i) {
            // With a colour count the index wraps, so 33 x 10 with 2 colours alternates 0 and 1.
            // With 0 it runs on through blue, green and red: pixel 256 becomes (0, 1, 0).
            const u32 c = colours ? i % colours : i;
            UImage::PutPixel(p, x, y, UColor::Make(u8(c >> 16), u8(c >> 8), u8(c)));
        }
    return p;
}

// Builds a view from a class record: a plain view of the image view's instance size is given its
// class first, since InitFromData is reached through that class.
SView* FromData(Host& host, const std::vector<u8>& data, u8 version = 0) {
    SView* v = UView::NewPlainView(UImageView::GetClass()->instanceSize, host.view(), &kRect, kViewOptVisible);
    v->viewClass = UImageView::GetClass();
    v->viewClass->InitFromData(v, data.data(), u32(data.size()), version);
    return v;
}

std::vector<u8> ClassData(u32 permissions, u32 paneFlags, u32 minW, u32 minH, u32 maxW, u32 maxH) {
    // The six words fill bytes 0 to 23; the remaining 16 bring the record to the 40 bytes
    // InitFromData asks for.
    std::vector<u8> d(40, 0xEE);   // the reserved bytes are not read
    const u32 words[] = {permissions, paneFlags, minW, minH, maxW, maxH};
    for (u32 i = 0; i < 6; ++i) UWire::PutU32(d.data() + 4 * i, words[i]);
    return d;
}

// Sends the view the message a menu choice would send, with the view itself as context and sender.
// Code 1 lets the command run; kMenuCancelled makes it a cancelled menu.
void Choose(SView* v, u32 command, u32 code = 1) {
    SViewMessage m = {};
    m.context = m.sender = uptr(v);
    m.command = command;
    m.code = code;
    UView::HandleImageViewCommand(v, &m);
}

std::string Info(SImagePort* p) {
    SPString s;
    UImageView::BuildInfoText(p, &s);
    // The text is counted, so the length is passed on instead of relying on a terminator.
    return std::string(reinterpret_cast<const char*>(s.text), s.len);
}

// Drops the lowest byte of the pixel and leaves 0xRRGGBB, so white compares as 0xFFFFFF.
u32 Rgb(SImagePort* port, i32 x, i32 y) { return UImage::GetPixel(port, x, y) >> 8; }

}  // namespace

TEST(UImageView, ClassDataAtEveryLength) {
    const std::vector<u8> full = ClassData(0x3, 0x3, 8, 9, 32, 0);
    // Lengths 0 to 44: below 40 nothing is read and the defaults stay, at 40 the record is read,
    // and from 41 on the extra bytes change nothing.
    for (u32 n = 0; n <= full.size() + 4; ++n) {
        SCOPED_TRACE(n);
        // The copy stops at the end of the full record; the next line adds 0x55 bytes for the
        // longer lengths.
        std::vector<u8> part(full.begin(), full.begin() + std::min<size_t>(n, full.size()));
        if (n > full.size()) part.resize(n, 0x55);
        Host host;
        // The version changes along with the length, and no expected value depends on it.
        SView* v = FromData(host, part, u8(n));
        SImageView* iv = Fields(v);
        const bool read = n >= 40;
        EXPECT_EQ(iv->permissions, read ? 3u : 0u);
        EXPECT_EQ(iv->minWidth, read ? 8u : 0u);
        EXPECT_EQ(iv->minHeight, read ? 9u : 0u);
        EXPECT_EQ(iv->maxWidth, read ? 32u : kImageNoLimit);
        EXPECT_EQ(iv->maxHeight, kImageNoLimit) << "0 is no limit";
        // The pane must exist even for a record that is too short, and kImagePaneFlags are set in
        // it whatever the record says.
        ASSERT_NE(iv->scroller.pane, nullptr);
        EXPECT_EQ(UScrollPane::GetFlags(iv->scroller.pane), (read ? 0x3u : 0u) | kImagePaneFlags);
        EXPECT_EQ(UScrollPane::GetBackgroundIndex(iv->scroller.pane), 10u);
        EXPECT_TRUE(v->state & kViewFocusable);
        UView::DisposeView(&v);
    }
}

TEST(UImageView, DisposeOnAZeroFilledInstanceAndARunTimeCopy) {
    const u32 before = LiveBlocks();
    // Without InitFromData there is no pane, picture or menu, so disposal has to accept all three
    // as null.
    SView* v = UView::BeginView(sizeof(SImageView), nullptr, &kRect, 0, 0);
    v->viewClass = UImageView::GetClass();
    UView::DisposeView(&v);
    // Static, since views of this class point to it until they are disposed. Its instances are 16
    // bytes longer than SImageView, as those of a class extended at run time would be.
    static const SViewClass copy = UView::MakeClass(*UImageView::GetClass(), FourCC("xIMG"), sizeof(SImageView) + 16);
    SView* c = UView::BeginView(copy.instanceSize, nullptr, &kRect, 0, 0);
    c->viewClass = &copy;
    UView::DisposeView(&c);
    // A run-time copy with its pane, picture and open menu gives them all back.
    SView* full = UView::BeginView(copy.instanceSize, nullptr, &kRect, 0, 0);
    full->viewClass = &copy;
    // No data at all still creates the pane, as the zero length in the test above shows; the
    // picture and the menu come on top of it.
    copy.InitFromData(full, nullptr, 0, 0);
    UView::SetImageViewImage(full, Picture(5, 5));
    // Button 2 makes this a context click, which opens the menu. It is left open on purpose, so
    // that DisposeView has to free it too.
    SInputEvent e = Mouse(kEventMouseDown, 2, 2, 2);
    UView::ImageViewPartMouse(full, kPartContent, kEventMouseDown, &e);
    EXPECT_NE(Fields(full)->popUpMenu, nullptr);
    UView::DisposeView(&full);
    EXPECT_EQ(LiveBlocks(), before);
}

TEST(UImageView, RegisteredAndDeadViewsRefused) {
    UViewClasses::RegisterStandard();
    EXPECT_EQ(UView::GetClassByCode(FourCC("IMGS")), UImageView::GetClass());
    // A zeroed record that was never set up as a view, unlike the plain view below, which is alive
    // but of the wrong class. Both must give InvalidObject.
    SPlainView dead = {};
    EXPECT_EQ(ErrorOf([&] { UView::SetImageViewZoom(&dead.header, 2); }), ErrCode::InvalidObject);
    // The message is null, so the view has to be checked before the message is read.
    EXPECT_EQ(ErrorOf([&] { UView::HandleImageViewCommand(&dead.header, nullptr); }), ErrCode::InvalidObject);
    Host host;
    SView* plain = UView::NewPlainView(sizeof(SPlainView), host.view(), &kRect, 0);
    EXPECT_EQ(ErrorOf([&] { UView::SetImageViewImage(plain, nullptr); }), ErrCode::InvalidObject);
    UView::DisposeView(&plain);
}

TEST(UImageView, TheLayoutsClassItems) {
    UViewClasses::RegisterStandard();
    const std::vector<u8>& all = ZqwUiTest::LayoutFixtures();
    UResource::SetContainer(all.data(), u32(all.size()));
    u32 size = 0;
    const auto* p = static_cast<const u8*>(UResource::Get(UView::kLayoutType, FourCC("imgs"), &size));
    ASSERT_NE(p, nullptr);
    // Copied out, because the container is let go on the next line while the bytes are still
    // needed to build the views.
    const std::vector<u8> b(p, p + size);
    UResource::SetContainer(nullptr, 0);
    // The first view record follows 48 bytes plus the length stored at offset 28, rounded up to a
    // multiple of 4: a length of 5 gives 53, and so 56.
    const u32 first = (48 + UWire::GetU32(b.data() + 28) + 3) & ~3u;
    u32 used = 0;
    SView* root = UView::BuildViewFromRecord(nullptr, b.data() + first, u32(b.size() - first), 0, nullptr, nullptr, 0, &used);
    ASSERT_NE(root, nullptr);
    struct Want { char id[5]; u32 permissions, pane, minW, minH, maxW, maxH, command; };
    // The pane column includes kImagePaneFlags because the view adds them to the flags of its
    // record; "pict" also has the two lowest bits set.
    const Want kWants[] = {
        {"icon", 3, kImagePaneFlags, 0, 0, 32, 32, 301},
        {"pict", 1, kImagePaneFlags | 3, 8, 8, kImageNoLimit, kImageNoLimit, 302},
        {"lock", 0, kImagePaneFlags, 0, 0, kImageNoLimit, kImageNoLimit, 303},
    };
    for (const Want& w : kWants) {
        SCOPED_TRACE(w.id);
        SView* v = root->viewClass->FindChildById(root, FourCC(w.id));
        ASSERT_NE(v, nullptr);
        // Checked before the cast in Fields, which would read foreign memory for a view of another
        // class.
        ASSERT_TRUE(UImageView::IsImageView(v));
        SImageView* iv = Fields(v);
        EXPECT_EQ(iv->permissions, w.permissions);
        EXPECT_EQ(UScrollPane::GetFlags(iv->scroller.pane), w.pane);
        EXPECT_EQ(iv->minWidth, w.minW);
        EXPECT_EQ(iv->minHeight, w.minH);
        EXPECT_EQ(iv->maxWidth, w.maxW);
        EXPECT_EQ(iv->maxHeight, w.maxH);
        EXPECT_EQ(v->command, w.command);
    }
    UView::DisposeView(&root);
}

TEST(UImageView, ZoomIsZeroOrTwoToOneHundredTwentySeven) {
    Host host;
    SView* v = UView::NewImageView(host.view(), &kRect, kViewOptVisible, 0, kPaneHBar | kPaneVBar, 0);
    SImageView* iv = Fields(v);
    // Width and height differ, so a mix-up of the two would show in the content size.
    UView::SetImageViewImage(v, Picture(3, 2));
    // Zoom is kept in an i8. Everything up to 1 is stored as 0, actual size, and everything above
    // 127 as 127, since 128 would not fit the type.
    const struct { i32 set; i8 stored; } kSet[] = {{2, 2}, {1, 0}, {-5, 0}, {5, 5}, {127, 127}, {128, 127}, {100000, 127}, {0, 0}};
    for (const auto& c : kSet) {
        SCOPED_TRACE(c.set);
        UView::SetImageViewZoom(v, c.set);
        EXPECT_EQ(iv->zoom, c.stored);
        u32 w = 0, h = 0;
        UScrollPane::GetContentSize(iv->scroller.pane, &w, &h);
        // A stored 0 counts as factor 1. For the 3 x 2 picture, zoom 5 gives a content size of 15
        // x 10 and zoom 127 gives 381 x 254.
        const u32 factor = c.stored ? u32(c.stored) : 1;
        EXPECT_EQ(w, 3 * factor);
        EXPECT_EQ(h, 2 * factor);
    }
    // The commands step through the same values; 127 + 1 stays 127 and 2 - 1 is actual size.
    const struct { i8 from; u32 command; i8 to; } kSteps[] = {
        {0, kImageZoomIn, 2},   {2, kImageZoomIn, 3},     {126, kImageZoomIn, 127}, {127, kImageZoomIn, 127},
        {127, kImageZoomOut, 126}, {3, kImageZoomOut, 2}, {2, kImageZoomOut, 0},    {0, kImageZoomOut, 0},
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(testing::Message() << int(s.from) << " command " << s.command);
        // Each step starts from a zoom set directly, so one wrong step does not spoil the next.
        // The value 1 is skipped both ways: from 0 in to 2, and from 2 out to 0.
        UView::SetImageViewZoom(v, s.from);
        Choose(v, s.command);
        EXPECT_EQ(iv->zoom, s.to);
    }
    EXPECT_TRUE(host.messages.empty()) << "zooming changes no picture";
    UView::DisposeView(&v);
}

TEST(UImageView, TakeClearAndSetTheImage) {
    const u32 before = LiveBlocks();
    {
        // The inner scope ends the host before the blocks are counted again.
        Host host;
        SView* v = UView::NewImageView(host.view(), &kRect, kViewOptVisible, 0, 0, 0);
        SImageView* iv = Fields(v);
        SImagePort* p = Picture(7, 4);
        UView::SetImageViewImage(v, p);
        UView::SetImageViewImage(v, p);   // the same picture: kept, not disposed
        EXPECT_EQ(iv->image, p);
        u32 w = 0, h = 0;
        UScrollPane::GetContentSize(iv->scroller.pane, &w, &h);
        EXPECT_EQ(w, 7u);
        // Taking hands the picture to the caller and empties the view: a second take returns null
        // and the content size drops to 0 by 0. The caller must dispose the picture or, as below,
        // give it back.
        SImagePort* taken = UView::TakeImageViewImage(v);
        EXPECT_EQ(taken, p);
        EXPECT_EQ(UView::TakeImageViewImage(v), nullptr);
        UScrollPane::GetContentSize(iv->scroller.pane, &w, &h);
        EXPECT_EQ(w + h, 0u);
        UView::SetImageViewImage(v, taken);
        UView::SetImageViewImage(v, Picture(2, 2));   // the old one is disposed
        // Clear disposes the 2 x 2 picture instead of handing it out; the block count at the end
        // would show it if it stayed behind.
        UView::ClearImageViewImage(v);
        EXPECT_EQ(iv->image, nullptr);
        UView::DisposeView(&v);
    }
    EXPECT_EQ(LiveBlocks(), before);
}

TEST(UImageView, DrawsThePictureCentredInWhiteBands) {
    struct Case { i32 w, h, zoom; };
    // Odd and even sizes are mixed, because an odd remainder cannot be halved: 57 spare pixels
    // split into 28 and 29, which is why the bands may differ by one.
    const Case kCases[] = {{10, 6, 0}, {10, 6, 3}, {1, 1, 0}, {33, 10, 2}, {9, 5, 4}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " zoom " << c.zoom);
        Host host;
        const SRect r = {0, 0, 90, 60};
        SView* v = UView::NewImageView(host.view(), &r, kViewOptVisible, 0, 0, 0);
        // With 200 colours only the blue byte is used, up to 199, so no pixel of the picture is
        // white and the search for its corner below can rely on that.
        SImagePort* picture = Picture(c.w, c.h, 200);
        UView::SetImageViewImage(v, picture);
        UView::SetImageViewZoom(v, c.zoom);
        SImagePort* port = UImage::New(90, 60);
        // Magenta is neither white nor a colour of the picture, so any content pixel the view
        // leaves unpainted is counted as wrong.
        UImage::FillAll(port, UColor::Make(255, 0, 255));
        UView::Draw(v, port, nullptr, 0);
        if (c.zoom == 3) ZqwUiTest::WritePortScreenshot("image-view-zoom3.png", port, 90, 60);
        // The pane's own content rectangle is used, because the view's bounds need not all be
        // content.
        SRect content;
        UScrollPane::GetContentRect(Fields(v)->scroller.pane, &content);
        const i32 z = c.zoom ? c.zoom : 1, pw = c.w * z, ph = c.h * z;
        // The picture's place: the first pixel that is not white.
        i32 left = -1, top = -1;
        // Rows are searched from the top, and the outer loop ends once left is set. Since every
        // picture pixel differs from white, the first hit is the picture's top-left corner.
        for (i32 y = content.top; y < content.bottom && left < 0; ++y)
            for (i32 x = content.left; x < content.right; ++x)
                if (Rgb(port, x, y) != 0xFFFFFF) {
                    left = x, top = y;
                    break;
                }
        // With nothing found, left is still -1 and all the sums below would be meaningless.
        ASSERT_GE(left, 0);
        const i32 leftBand = left - content.left, rightBand = content.right - (left + pw);
        const i32 topBand = top - content.top, bottomBand = content.bottom - (top + ph);
        EXPECT_LE(std::abs(leftBand - rightBand), 1) << leftBand << " " << rightBand;
        EXPECT_LE(std::abs(topBand - bottomBand), 1) << topBand << " " << bottomBand;
        u32 wrong = 0;
        for (i32 y = content.top; y < content.bottom; ++y)
            for (i32 x = content.left; x < content.right; ++x) {
                const bool inside = x >= left && x < left + pw && y >= top && y < top + ph;
                // Dividing by the zoom maps a block of screen pixels to one source pixel: at zoom
                // 3, offsets 6 to 8 all read source pixel 2.
                const u32 want = inside ? Rgb(picture, (x - left) / z, (y - top) / z) : 0xFFFFFF;
                wrong += Rgb(port, x, y) != want;
            }
        EXPECT_EQ(wrong, 0u);
        UImage::Dispose(&port);
        UView::DisposeView(&v);
    }
}

TEST(UImageView, ABiggerPictureScrollsWithoutBands) {
    Host host;
    SView* v = UView::NewImageView(host.view(), &kRect, kViewOptVisible, 0, kPaneHBar | kPaneVBar, 0);
    // At 100 x 80 the picture exceeds the 60 x 40 view both ways, and its 8000 pixels all differ,
    // so an error of a single pixel shows.
    SImagePort* picture = Picture(100, 80);
    UView::SetImageViewImage(v, picture);
    SScrollPane* pane = Fields(v)->scroller.pane;
    SRect content;
    UScrollPane::GetContentRect(pane, &content);
    SImagePort* port = UImage::New(60, 40);
    for (const SPoint scroll : {SPoint{0, 0}, SPoint{10, 5}, SPoint{30, 30}}) {
        SCOPED_TRACE(testing::Message() << scroll.x << "," << scroll.y);
        UScrollPane::ScrollTo(pane, u32(scroll.x), u32(scroll.y));
        u32 sx = 0, sy = 0;
        // The position is read back, so the expected pixels follow where the pane really stands
        // and not what was asked for.
        UScrollPane::GetScrollPos(pane, &sx, &sy);
        // Filled anew each round, so that pixels left from the previous position cannot pass for
        // fresh drawing.
        UImage::FillAll(port, UColor::Make(255, 0, 255));
        UView::Draw(v, port, nullptr, 0);
        u32 wrong = 0;
        // Each content pixel must come from the picture, moved by the scroll position. White bands
        // would count as wrong here.
        for (i32 y = content.top; y < content.bottom; ++y)
            for (i32 x = content.left; x < content.right; ++x)
                wrong += Rgb(port, x, y) != Rgb(picture, x - content.left + i32(sx), y - content.top + i32(sy));
        EXPECT_EQ(wrong, 0u);
    }
    UImage::Dispose(&port);
    UView::DisposeView(&v);
}

TEST(UImageView, GetInfoTextAndTheIndexedSizeArithmetic) {
    struct Case { i32 w, h; u32 colours; const char* text; };
    // The depth is 1, 2, 4 or 8 bits for up to 2, 4, 16 or 256 colours, and n/a above that. Rows
    // are padded to 4 bytes and each colour used adds 4 more. So 33 x 10 with 2 colours takes 8
    // bytes a row, 80 in all, plus 8 for the colours: 88. For 17 x 3, going from 4 colours to 3
    // saves 4 bytes, 40 against 36.
    const Case kCases[] = {
        {33, 10, 2, "Width:  33\nHeight:  10\nColor Count:  2\nFull Color Size:  1.2K\nIndexed Color Size:  88 (1 bpp)"},
        {1, 1, 1, "Width:  1\nHeight:  1\nColor Count:  1\nFull Color Size:  4\nIndexed Color Size:  8 (1 bpp)"},
        {17, 3, 4, "Width:  17\nHeight:  3\nColor Count:  4\nFull Color Size:  204\nIndexed Color Size:  40 (2 bpp)"},
        {17, 3, 3, "Width:  17\nHeight:  3\nColor Count:  3\nFull Color Size:  204\nIndexed Color Size:  36 (2 bpp)"},
        {9, 2, 5, "Width:  9\nHeight:  2\nColor Count:  5\nFull Color Size:  72\nIndexed Color Size:  36 (4 bpp)"},
        {9, 2, 16, "Width:  9\nHeight:  2\nColor Count:  16\nFull Color Size:  72\nIndexed Color Size:  80 (4 bpp)"},
        {16, 2, 17, "Width:  16\nHeight:  2\nColor Count:  17\nFull Color Size:  128\nIndexed Color Size:  100 (8 bpp)"},
        {16, 16, 256, "Width:  16\nHeight:  16\nColor Count:  256\nFull Color Size:  1.0K\nIndexed Color Size:  1.2K (8 bpp)"},
        {257, 1, 257, "Width:  257\nHeight:  1\nColor Count:  257\nFull Color Size:  1.0K\nIndexed Color Size:  n/a"},
        {1000, 1000, 0, "Width:  1000\nHeight:  1000\nColor Count:  1000000\nFull Color Size:  3.8M\nIndexed Color Size:  n/a"},
        {1001, 1000, 0, "Width:  1001\nHeight:  1000\nColor Count:  1000000+\nFull Color Size:  3.8M\nIndexed Color Size:  n/a"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        SImagePort* p = Picture(c.w, c.h, c.colours);
        // Sizes are cut to one decimal, not rounded: 33 x 10 x 4 = 1320 bytes is 1.289K and prints
        // as 1.2K. The colour count is exact up to 1000000; 1001 x 1000 pixels, all different, go
        // past that and get the plus sign.
        EXPECT_EQ(Info(p), c.text);
        UImage::Dispose(&p);
    }
}

TEST(UImageView, ReductionLeavesAtMost256ColoursNearTheOriginal) {
    for (const u32 colours : {257u, 4096u, 0u}) {
        SCOPED_TRACE(colours);
        SImagePort* p = UImage::New(64, 64);
        for (i32 y = 0; y < 64; ++y)
            for (i32 x = 0; x < 64; ++x) {
                // Red and green alone already make all 4096 pixels different. The count only
                // changes the blue pattern: with 257, pixel (1, 4) has index 257 and starts again
                // at 0, while the other two values never wrap.
                const u32 i = colours ? u32(y * 64 + x) % colours : u32(y * 64 + x);
                UImage::PutPixel(p, x, y, UColor::Make(u8(x * 4), u8(y * 4), u8((i * 37) & 0x3F)));
            }
        // The reduction works in place, so the original has to be copied first to have something
        // to compare with.
        SImagePort* original = UImage::Clone(p);
        // Makes sure there is something to reduce; a picture with 256 colours or fewer would prove
        // nothing.
        ASSERT_GT(UImage::CountColors(p, nullptr, 100000), 256u);
        UImageView::ReduceTo256Colors(p);
        EXPECT_LE(UImage::CountColors(p, nullptr, 100000), 256u);
        u64 error = 0;
        for (i32 y = 0; y < 64; ++y)
            for (i32 x = 0; x < 64; ++x) {
                const u32 a = Rgb(p, x, y), b = Rgb(original, x, y);
                // Adds up the differences of the three channels, one byte per shift of 0, 8 and
                // 16.
                for (int s = 0; s < 24; s += 8) error += u64(std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
            }
        // There are 64 x 64 x 3 = 12288 channel values, so the summed error must stay below 12 x
        // 12288 = 147456.
        EXPECT_LT(error / (64 * 64 * 3), 12u) << "the mean channel error stays small";
        UImage::Dispose(&original);
        UImage::Dispose(&p);
    }
}

TEST(UImageView, TheShortcutTable) {
    u32 count = 0;
    const SKeyShortcut* table = UImageView::GetShortcuts(&count);
    struct Case { const char* what; u32 keyCode, character, modifiers, command; };
    // A command of 0 means that no shortcut matches. Modifiers have to fit exactly: an extra Shift
    // turns both Control-V and Backspace into no match. Keypad Clear comes without a character, so
    // only its key code can identify it.
    const Case kCases[] = {
        {"Control-V", 0x19, 'v', kModControl | kModHotKey, kImagePaste},
        {"Control-C", 0x06, 'c', kModControl | kModHotKey, kImageCopy},
        {"Control-X", 0x1B, 'x', kModControl | kModHotKey, kImageCut},
        {"Control-I", 0x0C, 'i', kModControl | kModHotKey, kImageGetInfo},
        {"Command-I", 0x0C, 'i', kModCommand | kModHotKey, kImageGetInfo},
        {"Backspace", 42, 8, 0, kImageClear},
        {"keypad Clear", 83, 0, 0, kImageClear},
        {"Delete", 76, 127, 0, kImageClear},
        {"keypad +", 0x57, '+', 0, kImageZoomIn},
        {"main +: Shift and =", 0x2E, '+', kModShift, kImageZoomIn},
        {"main -", 0x2D, '-', 0, kImageZoomOut},
        {"keypad -", 0x56, '-', 0, kImageZoomOut},
        {"= alone", 0x2E, '=', 0, 0},
        {"v alone", 0x19, 'v', 0, 0},
        {"Control-Shift-V", 0x19, 'V', kModControl | kModHotKey | kModShift, 0},
        {"Shift-Backspace", 42, 8, kModShift, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const SInputEvent e = Key(c.keyCode, c.character, c.modifiers);
        EXPECT_EQ(UKeyboard::FindKeyShortcut(&e, table, count), c.command);
    }
}

TEST(UImageView, KeysZoomAnEnabledViewAndRepeatsStepOn) {
    Host host;
    SView* v = UView::NewImageView(host.view(), &kRect, kViewOptVisible, 0, kPaneHBar | kPaneVBar, 0);
    SImageView* iv = Fields(v);
    UView::SetImageViewImage(v, Picture(4, 4));
    // Plus comes from the main keyboard with Shift and minus from the keypad, so both ways of
    // typing reach the zoom commands.
    const SInputEvent plus = Key(0x2E, '+', kModShift), minus = Key(0x56, '-');
    UView::KeyDown(v, &plus);
    EXPECT_EQ(iv->zoom, 2);
    const SInputEvent repeat = Key(0x57, '+', 0, kEventKeyRepeat);
    // A repeat steps just like a first press: the key down went from 0 to 2, and the two repeats
    // go on to 3 and 4.
    UView::KeyRepeat(v, &repeat);
    UView::KeyRepeat(v, &repeat);
    EXPECT_EQ(iv->zoom, 4);
    UView::KeyDown(v, &minus);
    EXPECT_EQ(iv->zoom, 3);
    // Disabling must stop both the first press and the repeats, so the zoom stays at the 3 that
    // minus left.
    UView::SetEnabled(v, false);
    UView::KeyDown(v, &plus);
    UView::KeyRepeat(v, &repeat);
    EXPECT_EQ(iv->zoom, 3) << "a disabled view takes no shortcut";
    UView::DisposeView(&v);
}

TEST(UImageView, TheContextMenuAndItsDisabledItems) {
    struct Item { const char* text; u32 command; bool enabled; };
    struct Case {
        const char* what;
        u32 permissions, paneFlags;
        bool picture;
        std::vector<Item> items;   // separators as ""
    };
    // The zoom items appear when the pane has either bar, and Reduce only when permissions are
    // exactly 1. Get Info, Copy and the zoom items need a picture, Paste needs permission bit 1,
    // and Cut and Clear need both. With permissions 2 alone, then, even Paste is disabled.
    const std::vector<Case> kCases = {
        {"changes allowed, bars, a picture", 1, kPaneHBar | kPaneVBar, true,
         {{"Get Info", 1, true}, {"", 0, false}, {"Zoom In", 7, true}, {"Zoom Out", 8, true}, {"", 0, false},
          {"Cut", 2, true}, {"Copy", 3, true}, {"Paste", 4, true}, {"", 0, false}, {"Clear", 5, true},
          {"", 0, false}, {"Reduce to 256 Colors", 6, true}}},
        {"changes allowed, no picture", 1, kPaneVBar, false,
         {{"Get Info", 1, false}, {"", 0, false}, {"Zoom In", 7, false}, {"Zoom Out", 8, false}, {"", 0, false},
          {"Cut", 2, false}, {"Copy", 3, false}, {"Paste", 4, true}, {"", 0, false}, {"Clear", 5, false},
          {"", 0, false}, {"Reduce to 256 Colors", 6, false}}},
        {"user icon: reduced on paste, no bars", 3, 0, true,
         {{"Get Info", 1, true}, {"", 0, false}, {"Cut", 2, true}, {"Copy", 3, true}, {"Paste", 4, true},
          {"", 0, false}, {"Clear", 5, true}}},
        {"locked", 0, kPaneHBar, true,
         {{"Get Info", 1, true}, {"", 0, false}, {"Zoom In", 7, true}, {"Zoom Out", 8, true}, {"", 0, false},
          {"Cut", 2, false}, {"Copy", 3, true}, {"Paste", 4, false}, {"", 0, false}, {"Clear", 5, false}}},
        {"reduce only", 2, 0, false,
         {{"Get Info", 1, false}, {"", 0, false}, {"Cut", 2, false}, {"Copy", 3, false}, {"Paste", 4, false},
          {"", 0, false}, {"Clear", 5, false}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Host host;
        SView* v = UView::NewImageView(host.view(), &kRect, kViewOptVisible, 0, c.paneFlags, c.permissions);
        SImageView* iv = Fields(v);
        if (c.picture) UView::SetImageViewImage(v, Picture(5, 5));
        // Button 1 with Control held counts as a context click.
        SInputEvent click = Mouse(kEventMouseDown, 3, 3, 1, kModControl);
        UView::ImageViewPartMouse(v, kPartContent, kEventMouseDown, &click);
        ASSERT_NE(iv->popUpMenu, nullptr);
        SMenu* menu = iv->popUpMenu;
        // Fatal on a mismatch, since the loop pairs items with the menu by index.
        ASSERT_EQ(UMenu::GetItemCount(menu), c.items.size());
        for (u32 i = 0; i < c.items.size(); ++i) {
            SCOPED_TRACE(i);
            const Item& want = c.items[i];
            // Empty text marks a separator, which has no text, command or state to compare.
            if (!*want.text) {
                EXPECT_TRUE(UMenu::IsSeparator(menu, i));
                continue;
            }
            u8 text[64];
            const u32 n = UMenu::GetItemText(menu, i, text, sizeof text);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(text), n), want.text);
            EXPECT_EQ(UMenu::GetItemCommand(menu, i), want.command);
            EXPECT_EQ(UMenu::IsItemEnabled(menu, i), want.enabled);
        }
        // A cancelled menu is disposed and nothing else happens.
        Choose(v, kImageClear, kMenuCancelled);
        EXPECT_EQ(iv->popUpMenu, nullptr);
        // The cancelled message carried the Clear command, yet the picture stays: the cancel code
        // wins over the command.
        EXPECT_EQ(iv->image != nullptr, c.picture);
        UView::DisposeView(&v);
    }
}

TEST(UImageView, OnlyAContextClickOnTheContentOfAnEnabledViewOpensTheMenu) {
    Host host;
    SView* v = UView::NewImageView(host.view(), &kRect, kViewOptVisible, 0, 0, 1);
    SImageView* iv = Fields(v);
    // Three clicks: plain button 1 must not open the menu, while button 2 and Control with button
    // 1 must, if the event, the part and the view's state allow it.
    SInputEvent plain = Mouse(kEventMouseDown, 3, 3, 1, 0), right = Mouse(kEventMouseDown, 3, 3, 2, 0);
    SInputEvent control = Mouse(kEventMouseDown, 3, 3, 1, kModControl);
    UView::ImageViewPartMouse(v, kPartContent, kEventMouseDown, &plain);
    EXPECT_EQ(iv->popUpMenu, nullptr);
    // The right button, but on mouse up, and below it on the scroll bar: neither may open a menu.
    UView::ImageViewPartMouse(v, kPartContent, kEventMouseUp, &right);
    EXPECT_EQ(iv->popUpMenu, nullptr);
    UView::ImageViewPartMouse(v, kPartVBar, kEventMouseDown, &right);
    EXPECT_EQ(iv->popUpMenu, nullptr);
    UView::ImageViewPartMouse(v, kPartContent, kEventMouseDown, &right);
    // Kept so that the check after the next click can tell whether this menu was disposed when its
    // successor opened.
    SMenu* first = iv->popUpMenu;
    EXPECT_NE(first, nullptr);
    UView::ImageViewPartMouse(v, kPartContent, kEventMouseDown, &control);
    EXPECT_NE(iv->popUpMenu, nullptr);
    EXPECT_FALSE(UMenu::IsMenu(first)) << "the previous menu is disposed";
    UView::SetEnabled(v, false);
    UView::ImageViewPartMouse(v, kPartContent, kEventMouseDown, &control);
    EXPECT_EQ(iv->popUpMenu, nullptr) << "a disabled view disposes the old menu and opens none";
    UView::DisposeView(&v);
}

TEST(UImageView, ClearAndReduceReportCodeZero) {
    Host host;
    SView* v = UView::NewImageView(host.view(), &kRect, kViewOptVisible, 77, 0, kImageMayChange);
    SImageView* iv = Fields(v);
    // Well above 256, so Reduce has real work to do and reports a change.
    UView::SetImageViewImage(v, Picture(40, 20));   // 800 colours
    Choose(v, kImageReduce);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].code, kMessageImageChanged);
    EXPECT_EQ(host.messages[0].command, 77u);
    // The owner can tell which view changed from the sender, and what it stands for from the
    // command 77 given at creation.
    EXPECT_EQ(host.messages[0].sender, uptr(v));
    EXPECT_FALSE(v->state & kViewChanged) << "Reduce does not mark the view changed";
    EXPECT_LE(UImage::CountColors(iv->image, nullptr, 1000), 256u);
    // Reducing changes colours and not dimensions, so the picture keeps its width of 40.
    EXPECT_EQ(iv->image->pixmap.width, 40);
    // Emptied between the steps, so that each one is held to exactly one message of its own.
    host.messages.clear();
    Choose(v, kImageClear);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].code, kMessageImageChanged);
    EXPECT_TRUE(v->state & kViewChanged);
    EXPECT_EQ(iv->image, nullptr);
    // Both start at 1, so a call that wrote nothing would fail the check for zero.
    u32 w = 1, h = 1;
    UScrollPane::GetContentSize(iv->scroller.pane, &w, &h);
    EXPECT_EQ(w + h, 0u);
    host.messages.clear();
    // Without a picture, Cut, Clear and Reduce do nothing.
    for (u32 command : {kImageCut, kImageClear, kImageReduce, kImageCopy}) Choose(v, command);
    EXPECT_TRUE(host.messages.empty());
    UView::DisposeView(&v);
}

namespace {
// A host whose owner disposes the view when it reports a change, as a window closing on it would.
void DisposeOnChange(SView* host, SView* sender, SViewMessage* m) {
    HostMessage(host, sender, m);
    if (m->code == kMessageImageChanged) UView::DisposeView(&sender);
}
constexpr SViewClass MakeDisposingHost() {
    // A copy of the normal host class in which only ChildMessage is replaced, so everything else
    // behaves as in the other tests.
    SViewClass c = kHostClass;
    c.ChildMessage = &DisposeOnChange;
    return c;
}
constexpr SViewClass kDisposingHost = MakeDisposingHost();
}  // namespace

TEST(UImageView, NothingIsTouchedAfterTheOwnerDisposesTheViewOnCodeZero) {
    const u32 before = LiveBlocks();
    // Two ways to the report: Clear goes through KeyDown and Reduce through the menu command. On
    // the way back from the owner, neither path may touch the view again.
    for (const u32 command : {kImageClear, kImageReduce}) {
        SCOPED_TRACE(command);
        Host host;
        // Must be set before the command is sent, as the host's class decides which ChildMessage
        // receives the report.
        host.record.header.viewClass = &kDisposingHost;
        SView* v = UView::NewImageView(host.view(), &kRect, kViewOptVisible, 5, 0, kImageMayChange);
        UView::SetImageViewImage(v, Picture(30, 30));   // 900 colours
        const SInputEvent backspace = Key(42, 8);
        if (command == kImageClear) UView::KeyDown(v, &backspace);
        else Choose(v, command);
        ASSERT_EQ(host.messages.size(), 1u);
        // Only the host is looked at here, not v, which the owner has already disposed. For the
        // same reason the loop has no DisposeView of its own.
        EXPECT_EQ(host.record.child, nullptr) << "the view is gone";
    }
    // Shows that the view, its pane and its picture were all freed, although the disposal happened
    // in the middle of the view's own command.
    EXPECT_EQ(LiveBlocks(), before);
}
