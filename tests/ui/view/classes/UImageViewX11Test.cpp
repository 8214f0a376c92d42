// The image view on a real X server with pictures made by ImageMagick: the colour count against
// identify, Get Info, a picture pasted from another program cropped and reduced with both notices,
// Copy read by another client, the alerts, the keys, the context menu, and screenshots of centred
// pictures in white bands.
#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/UResource.h"
#include "graphics/UImage.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UScrollPane.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/ViewX11Support.h"
#include "ui/X11Host.h"
#include "ui/view/classes/UImageView.h"
#include "ui/view/classes/UViewClasses.h"
#include "support/ClipboardPictures.h"
#include "support/UiTestSupport.h"

using namespace ZqwViewX11;
using ZqwClipboardTest::SRgbPicture;

namespace {

// The SWindow comes first, so that the SWindow* returned by UView::NewWindowFromResource can be
// cast to SImages*. The view pointers behind it are filled in while the window is built, through
// the offsets in kBindings.
struct SImages {
    SWindow window;
    SView* icon;   // changes allowed, pasted pictures reduced, at most 32 x 32
    SView* pict;   // changes allowed, scroll bars, at least 8 x 8
    SView* lock;   // no changes
};

// Each row ties a view code of the window resource to the member that receives its pointer. A view
// added to SImages needs a row here too, or its pointer is not bound.
constexpr SViewBinding kBindings[] = {
    {FourCC("icon"), offsetof(SImages, icon)},
    {FourCC("pict"), offsetof(SImages, pict)},
    {FourCC("lock"), offsetof(SImages, lock)},
};

// The shell's command -v prints where convert lies, or nothing when there is none, so the search
// for the word in its output tells the two apart.
bool HaveImageMagick() {
    return access("/usr/bin/identify", X_OK) == 0 && access("/usr/bin/compare", X_OK) == 0 &&
           RunTool("command -v convert").find("convert") != std::string::npos;
}

// Tool output ends with a line feed that would spoil comparisons and numbers. The emptiness test
// must come before back(), which has no meaning on an empty string.
std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// ImageMagick makes the file; the picture is read back as raw RGB bytes.
bool Make(const std::string& path, const std::string& convertArguments) {
    RunTool("convert " + convertArguments + " -alpha off -depth 8 " + path);
    return access(path.c_str(), R_OK) == 0;
}

// Raw RGB data has no header, so the size is asked of identify first and decides how many bytes to
// expect: a 33 x 10 picture must give 33 * 10 * 3 = 990. On failure the width and height may
// already be set while the pixels are still the old ones.
bool Load(const std::string& path, SRgbPicture* out) {
    const std::string size = Trim(RunTool("identify -format '%w %h' " + path));
    if (std::sscanf(size.c_str(), "%d %d", &out->width, &out->height) != 2) return false;
    FILE* f = popen(("convert " + path + " -alpha off -depth 8 rgb:-").c_str(), "r");
    if (!f) return false;
    std::vector<u8> rgb(size_t(out->width) * size_t(out->height) * 3);
    const size_t got = fread(rgb.data(), 1, rgb.size(), f);
    pclose(f);
    // A short read means convert failed or the sizes disagree; the pixels are replaced only after
    // this test.
    if (got != rgb.size()) return false;
    out->pixels.clear();
    // Three bytes become one 0xRRGGBB value, so 0, 0, 128 gives 0x000080.
    for (size_t i = 0; i < rgb.size(); i += 3) out->pixels.push_back(u32(rgb[i]) << 16 | u32(rgb[i + 1]) << 8 | rgb[i + 2]);
    return true;
}

// Makes a new port, which the caller must either hand to a view or dispose of. The tests do the
// first through SetImageViewImage, and the colour count test does the second.
SImagePort* ToPort(const SRgbPicture& p) {
    SImagePort* port = UImage::New(p.width, p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const u32 c = p.At(x, y);
            UImage::PutPixel(port, x, y, UColor::Make(u8(c >> 16), u8(c >> 8), u8(c)));
        }
    return port;
}

// A port's pixel as 0xRRGGBB (its bytes are A, R, G, B in memory).
u32 PortRgb(const SImagePort* port, int x, int y) {
    // Read as a little-endian word, the alpha byte is the lowest and blue the highest. For example
    // 0x332211FF holds A = FF, R = 11, G = 22, B = 33 and gives 0x112233.
    const u32 c = UImage::GetPixel(port, x, y);
    return ((c >> 8) & 0xFF) << 16 | ((c >> 16) & 0xFF) << 8 | (c >> 24);
}

// The reverse of Load: each 0xRRGGBB value is split into three bytes and written as a PNG, so that
// the ImageMagick tools can judge a picture that came from the clipboard.
bool SavePicture(const std::string& path, const SRgbPicture& p) {
    std::vector<u8> rgb;
    for (u32 c : p.pixels) {
        rgb.push_back(u8(c >> 16));
        rgb.push_back(u8(c >> 8));
        rgb.push_back(u8(c));
    }
    return ZqwTestPng::Write(path, p.width, p.height, rgb.data());
}

// The leading zero keeps std::stoul from throwing when identify prints nothing: the result is then
// 0, while "2" becomes "02" and still reads as 2.
u32 Colours(const std::string& path) { return u32(std::stoul("0" + Trim(RunTool("identify -format %k '" + path + "'")))); }

class ImageViewX11Test : public ViewX11Test {
protected:
    // The order matters: the view classes and the resource container must be in place before the
    // window is built from its resource, and the window must be active before a test types keys.
    void SetUp() override {
        ViewX11Test::SetUp();
        // A skip or a fatal failure inside the base SetUp leaves only that function, so it has to
        // be asked for here before the display is used.
        if (IsSkipped() || HasFatalFailure()) return;
        if (!HaveImageMagick()) GTEST_SKIP() << "no ImageMagick";
        UViewClasses::RegisterStandard();
        UResource::SetContainer(ZqwUiTest::LayoutFixtures().data(), u32(ZqwUiTest::LayoutFixtures().size()));
        WindowMessages().clear();
        // The size passed is that of SImages, not of SWindow, which leaves room for the bound view
        // pointers behind the window record.
        window_ = UView::NewWindowFromResource(sizeof(SImages), FourCC("imgs"), kBindings,
                                               sizeof kBindings / sizeof kBindings[0], 0, nullptr);
        s_ = reinterpret_cast<SImages*>(window_);
        UWindow::SetMessageHandler(window_->platformWindow, &RecordWindowMessage, nullptr);
        UWindow::ShowHide(window_->platformWindow, 0x10);
        // Keys sent through the X server go to the window that has the keyboard, so the fixture
        // waits for the server to make this one active.
        ASSERT_TRUE(Until([&] { return UWindow::GetState(window_->platformWindow) == kWindowActive; }));
        Settle(d_);
    }
    // Undoes SetUp in reverse: open messages and the window go while the display is still there,
    // then the container, and the base class last.
    void TearDown() override {
        CloseMessages();
        UView::DisposeWindow(&window_);
        UResource::SetContainer(nullptr, 0);
        ViewX11Test::TearDown();
    }
    SPlatformWindow* Pw() { return window_->platformWindow; }
    SImageView* Of(SView* v) { return reinterpret_cast<SImageView*>(v); }
    std::string Display() const { return getenv("DISPLAY") ? getenv("DISPLAY") : ""; }

    // The open message windows with this title, found among the server's top-level windows.
    std::vector<SMessageWindow*> Messages(const std::string& title) {
        std::vector<SMessageWindow*> found;
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        // XQueryTree returns zero on failure, and the list is then empty, just as when no window
        // matches.
        if (!XQueryTree(d_, DefaultRootWindow(d_), &root, &parent, &children, &count)) return found;
        for (unsigned i = 0; i < count; ++i) {
            // The root's children include windows of other programs, for which the lookup gives no
            // platform window; those are passed over.
            SPlatformWindow* w = UWindow::FindByXWindow(children[i]);
            if (!w || std::string(reinterpret_cast<const char*>(w->title.text), w->title.len) != title) continue;
            auto* m = static_cast<SMessageWindow*>(w->refcon);
            // The refcon of a window can point to something other than a message, so the magic
            // number is checked before the pointer is kept.
            if (m && m->magic == kMessageWindowMagic) found.push_back(m);
        }
        // Xlib allocates the list of children, and the caller must release it with XFree.
        if (children) XFree(children);
        return found;
    }
    // Searches again on each turn of Until, because the alert opens some time after the key.
    // Returns null when the message does not appear in time, which callers check or pass on to
    // TextOf.
    SMessageWindow* WaitForMessage(const std::string& title) {
        SMessageWindow* m = nullptr;
        Until([&] {
            std::vector<SMessageWindow*> all = Messages(title);
            m = all.empty() ? nullptr : all.front();
            return m != nullptr;
        });
        return m;
    }
    // A missing message reads as an empty text, so a comparison fails with a readable difference
    // instead of a crash.
    static std::string TextOf(const SMessageWindow* m) {
        return m ? std::string(reinterpret_cast<const char*>(m->text), m->textLength) : std::string();
    }
    // Closes the messages with the titles listed here. A test that raises a new title must add it,
    // or that window stays open for the steps that follow. Each inner loop runs over a list
    // gathered beforehand, so disposing of a window does not disturb it.
    void CloseMessages() {
        for (const char* t : {"Image Info", "Cropped", "Reduced", "Cannot Cut", "Cannot Paste", "Cannot Clear",
                              "Cannot Reduce", "Cannot Get Info"})
            for (SMessageWindow* m : Messages(t)) UMessageWindow::Dispose(&m);
        Settle(d_);
    }
    // A key typed into the view with the keyboard focus; waits for the messages to settle.
    void Type(SView* v, const std::string& keys) {
        if (UWindow::GetState(Pw()) != kWindowActive) {   // an alert took the keyboard
            UWindow::ShowHide(Pw(), 0x10);
            Until([&] { return UWindow::GetState(Pw()) == kWindowActive; });
            Settle(d_);
        }
        UView::SetFocus(v);
        // Cleared after the focus change and just before the key, so what is recorded afterwards
        // comes from this key. Counts in the tests are therefore per call of Type, not per test.
        WindowMessages().clear();
        Run("key " + keys);
        // The condition is never met, so Until runs for its whole allowance and events are handled
        // meanwhile. This is what lets a test claim that no message came.
        Until([] { return false; }, 3);
    }
    // Picks the image-changed messages of one view, told by its command number: 301 is the icon
    // view and 302 the pict view.
    std::vector<SViewMessage> Changes(u32 command) {
        std::vector<SViewMessage> got;
        for (const SViewMessage& m : WindowMessages())
            if (m.command == command && m.code == kMessageImageChanged) got.push_back(m);
        return got;
    }
    // Every pixel of the view's content against the picture centred in white (zoom 0 or 2..127).
    u32 WrongPixels(SView* v, const XwdImage& shot, const SRgbPicture& p, i32 zoom, std::string* where) {
        SRect c;
        UScrollPane::GetContentRect(Of(v)->scroller.pane, &c);
        // Zoom 0 stands for natural size, so it is replaced by 1 before sizes are multiplied: a 30
        // x 20 picture at zoom 3 covers 90 x 60.
        const i32 z = zoom ? zoom : 1, pw = p.width * z, ph = p.height * z;
        // The content rectangle is in window coordinates while the screenshot includes the frame,
        // so both margins are added to each lookup.
        const i32 ml = Pw()->marginLeft, mt = Pw()->marginTop;
        // The first pixel that is not white, searched row by row, is taken as the picture's
        // corner. The picture passed in must therefore not have a white top-left pixel.
        i32 left = -1, top = -1;
        for (i32 y = c.top; y < c.bottom && left < 0; ++y)
            for (i32 x = c.left; x < c.right; ++x)
                if (shot.At(x + ml, y + mt) != 0xFFFFFF) {
                    left = x, top = y;
                    break;
                }
        // Nothing but white was found. The largest u32 cannot be mistaken for a match, and the
        // band text stays as it was.
        if (left < 0) return u32(-1);
        const i32 lb = left - c.left, rb = c.right - left - pw, tb = top - c.top, bb = c.bottom - top - ph;
        *where = "bands " + std::to_string(lb) + " " + std::to_string(rb) + " " + std::to_string(tb) + " " +
                 std::to_string(bb);
        // Opposite bands may differ by one pixel, because an odd remainder cannot be halved: 20
        // wide in a content of 61 leaves 20 and 21. A larger difference counts as one wrong pixel.
        u32 wrong = std::abs(lb - rb) > 1 || std::abs(tb - bb) > 1 ? 1 : 0;
        for (i32 y = c.top; y < c.bottom; ++y)
            for (i32 x = c.left; x < c.right; ++x) {
                const bool inside = x >= left && x < left + pw && y >= top && y < top + ph;
                // Each picture pixel covers z x z screen pixels, and the integer division finds
                // it: at zoom 3 the screen offset 7 belongs to picture pixel 2.
                const u32 want = inside ? p.At((x - left) / z, (y - top) / z) : 0xFFFFFF;
                wrong += shot.At(x + ml, y + mt) != want;
            }
        return wrong;
    }
    SWindow* window_ = nullptr;
    SImages* s_ = nullptr;
};

}  // namespace

TEST_F(ImageViewX11Test, ColourCountEqualsIdentify) {
    // The pictures run from two flat colours through a gradient to random noise, so both very
    // small and large counts are compared.
    const struct { const char* name; const char* arguments; } kPictures[] = {
        {"image-view-count-two.png", "-size 33x10 xc:white -fill black -draw 'rectangle 0,0 10,9'"},
        {"image-view-gradient.png", "-size 64x64 gradient:red-blue"},
        {"image-view-plasma.png", "-seed 7 -size 64x64 plasma:fractal"},
        {"image-view-checks.png", "-size 40x30 pattern:checkerboard"},
        {"image-view-noise.png", "-seed 3 -size 80x60 xc:gray +noise Random"},
    };
    for (const auto& p : kPictures) {
        SCOPED_TRACE(p.name);
        ASSERT_TRUE(Make(p.name, p.arguments));
        SRgbPicture rgb;
        ASSERT_TRUE(Load(p.name, &rgb));
        SImagePort* port = ToPort(rgb);
        const u32 identified = Colours(p.name);
        // Colours gives 0 when the tool prints nothing, and this tells that case from a real
        // disagreement.
        EXPECT_GT(identified, 0u);
        // The largest picture here has 80 x 60 = 4800 pixels, so no count can come near the
        // 10000000 passed as the last argument.
        EXPECT_EQ(UImage::CountColors(port, nullptr, 10000000), identified);
        UImage::Dispose(&port);
    }
}

TEST_F(ImageViewX11Test, GetInfoOfATwoColourPicture) {
    ASSERT_TRUE(Make("image-view-info-two.png", "-size 33x10 xc:white -fill navy -draw 'rectangle 0,0 10,9'"));
    SRgbPicture rgb;
    ASSERT_TRUE(Load("image-view-info-two.png", &rgb));
    ASSERT_EQ(Colours("image-view-info-two.png"), 2u);
    UView::SetImageViewImage(s_->pict, ToPort(rgb));
    Type(s_->pict, "ctrl+i");
    SMessageWindow* m = WaitForMessage("Image Info");
    ASSERT_NE(m, nullptr);
    // The sizes follow from 33 x 10: at four bytes a pixel that is 1320 bytes, or 1.28K, shown cut
    // to 1.2K. At one bit a pixel, 33 bits padded to 8 bytes a row give 80, and two four-byte
    // colours make it 88.
    EXPECT_EQ(TextOf(m), "Width:  33\nHeight:  10\nColor Count:  2\nFull Color Size:  1.2K\nIndexed Color Size:  88 (1 bpp)");
    // Information has icon 2 and no beep; the notices in the paste test have icon 3, and the
    // alerts have icon 1 with a beep.
    EXPECT_EQ(m->icon, 2u);
    EXPECT_EQ(m->beep, 0u);
    Until([] { return false; }, 3);
    XwdImage shot;
    ASSERT_TRUE(ReadXwd(m->window->xWindow, &shot));
    EXPECT_TRUE(WriteScreenshot("image-view-info.png", shot));
    EXPECT_TRUE(WindowMessages().empty()) << "Get Info changes nothing";
}

TEST_F(ImageViewX11Test, ABigColourfulPicturePastedFromAnotherProgramIsCroppedAndReduced) {
    ASSERT_TRUE(Make("image-view-paste.png", "-seed 11 -size 64x64 plasma:fractal"));
    // The source must have more than 256 colours and be larger than 32 x 32, or one of the two
    // notices would have no cause.
    ASSERT_GT(Colours("image-view-paste.png"), 256u);
    SRgbPicture rgb;
    ASSERT_TRUE(Load("image-view-paste.png", &rgb));
    int ready = -1;
    // Another process owns the clipboard here, so the paste has to go through the X selection
    // protocol and cannot use a picture held by this program.
    const pid_t owner = ZqwClipboardTest::OfferPicture(Display(), rgb, 1, &ready);
    ASSERT_GT(owner, 0);
    // The owner must hold the selection before ctrl+v is sent, otherwise the paste would find the
    // clipboard as it was before.
    ASSERT_TRUE(ZqwClipboardTest::ReadyWithin(ready));
    Type(s_->icon, "ctrl+v");
    SMessageWindow* cropped = WaitForMessage("Cropped");
    SMessageWindow* reduced = WaitForMessage("Reduced");
    // The owner has to live until the paste has read its data, which the two notices show. It is
    // ended before the assertions on them, so a missing notice does not leave the process running,
    // and waitpid collects it.
    kill(owner, SIGKILL);
    waitpid(owner, nullptr, 0);
    ASSERT_NE(cropped, nullptr);
    ASSERT_NE(reduced, nullptr);
    EXPECT_EQ(TextOf(cropped), "The image was cropped to 32x32 pixels because it was bigger than the maximum allowed here.");
    EXPECT_EQ(TextOf(reduced), "The image was reduced to 256 colors, which is the maximum allowed here.");
    for (SMessageWindow* m : {cropped, reduced}) {
        EXPECT_EQ(m->icon, 3u);
        EXPECT_EQ(m->beep, 0u);
    }
    // Cropping and reducing belong to one paste, so the window hears of one change and not two.
    EXPECT_EQ(Changes(301).size(), 1u);
    EXPECT_TRUE(s_->icon->state & kViewChanged);

    SImagePort* pasted = Of(s_->icon)->image;
    ASSERT_NE(pasted, nullptr);
    ASSERT_EQ(pasted->pixmap.width, 32);
    ASSERT_EQ(pasted->pixmap.height, 32);
    ASSERT_TRUE(ZqwUiTest::WritePortScreenshot("image-view-pasted.png", pasted, 32, 32));
    const std::string pastedPng = "'" + ZqwTestPng::ScreenshotPath("image-view-pasted.png") + "'";
    EXPECT_EQ(Trim(RunTool("identify -format '%w %h' " + pastedPng)), "32 32");
    EXPECT_LE(Colours(ZqwTestPng::ScreenshotPath("image-view-pasted.png")), 256u);
    // The lower bound catches a reduction that is far too coarse, which the limit of 256 alone
    // would let through.
    EXPECT_GT(Colours(ZqwTestPng::ScreenshotPath("image-view-pasted.png")), 16u);
    // The top-left part of the original, close to it after the reduction.
    RunTool("convert image-view-paste.png -crop 32x32+0+0 +repage image-view-paste-crop.png");
    // compare writes the figure to the error stream, hence 2>&1, and null: throws the difference
    // picture away. PSNR is in decibels and higher means closer.
    const std::string psnr = RunTool("compare -metric PSNR image-view-paste-crop.png " + pastedPng + " null: 2>&1");
    EXPECT_GT(std::atof(psnr.c_str()), 28.0) << psnr;
    // The same comparison with the bottom-right quarter must come out worse, which shows that the
    // paste kept the top-left part and not just similar colours.
    const std::string elsewhere =
        RunTool("convert image-view-paste.png -crop 32x32+32+32 +repage image-view-paste-other.png; "
                "compare -metric PSNR image-view-paste-other.png " + pastedPng + " null: 2>&1");
    EXPECT_LT(std::atof(elsewhere.c_str()), std::atof(psnr.c_str())) << "the crop is the top-left part";

    // The notices as the user sees them, the top one first, then the window with the picture.
    XwdImage shot;
    // Each notice is photographed and then closed, so that the one beneath it is uncovered for the
    // next round.
    const char* names[] = {"image-view-reduced-notice.png", "image-view-cropped-notice.png"};
    SMessageWindow* shown[] = {reduced, cropped};
    for (int i = 0; i < 2; ++i) {
        Until([] { return false; }, 5);
        ASSERT_TRUE(ReadXwd(shown[i]->window->xWindow, &shot));
        EXPECT_TRUE(WriteScreenshot(names[i], shot));
        // Dispose is given the array entry, so reduced and cropped still hold the old addresses
        // and must not be used after this loop.
        UMessageWindow::Dispose(&shown[i]);
    }
    UWindow::ShowHide(Pw(), 0x10);
    Until([&] { return UWindow::GetState(Pw()) == kWindowActive; });
    Until([] { return false; }, 5);
    ASSERT_TRUE(ReadXwd(Pw()->xWindow, &shot));
    EXPECT_TRUE(WriteScreenshot("image-view-pasted-window.png", shot));
    // The expected picture is taken from the view's own port, since the reduction changed the
    // colours. What is checked here is the drawing and the centring, not the reduction.
    SRgbPicture shownPicture;
    shownPicture.width = shownPicture.height = 32;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) shownPicture.pixels.push_back(PortRgb(pasted, x, y));
    std::string where;
    EXPECT_EQ(WrongPixels(s_->icon, shot, shownPicture, 0, &where), 0u) << where;
}

TEST_F(ImageViewX11Test, CopyIsReadByAnotherClient) {
    ASSERT_TRUE(Make("image-view-copy.png", "-seed 5 -size 50x30 plasma:fractal"));
    SRgbPicture rgb;
    ASSERT_TRUE(Load("image-view-copy.png", &rgb));
    UView::SetImageViewImage(s_->lock, ToPort(rgb));   // copying needs no permission
    const Atom clipboard = XInternAtom(d_, "CLIPBOARD", False);
    // The earlier owner is remembered because the clipboard may already have one; only a different
    // window proves that the copy took place.
    const Window before = XGetSelectionOwner(d_, clipboard);
    Type(s_->lock, "ctrl+c");
    ASSERT_TRUE(Until([&] {
        const Window now = XGetSelectionOwner(d_, clipboard);
        return now != None && now != before;
    }));
    ZqwUiX11::Child targets("xclip -o -selection clipboard -target TARGETS");
    ASSERT_TRUE(targets.Finish());
    EXPECT_NE(targets.text.find("PIXMAP"), std::string::npos) << targets.text;
    SRgbPicture got;
    // This program now owns the selection and must answer the other client's requests, so its
    // events are pumped while that client reads.
    ASSERT_TRUE(ZqwClipboardTest::ReadPictureAsOtherClient(Display(), [] { UWindow::PumpEvents(); }, &got));
    ASSERT_TRUE(SavePicture("image-view-copied.png", got));
    EXPECT_EQ(Trim(RunTool("identify -format '%w %h' image-view-copied.png")), "50 30");
    // AE counts the pixels that differ, so "0" means the copy is exact.
    EXPECT_EQ(Trim(RunTool("compare -metric AE image-view-copy.png image-view-copied.png null: 2>&1")), "0");
    EXPECT_TRUE(WindowMessages().empty()) << "Copy changes nothing";
    EXPECT_NE(Of(s_->lock)->image, nullptr);
}

TEST_F(ImageViewX11Test, CutThenPasteBackThroughTheClipboard) {
    ASSERT_TRUE(Make("image-view-cut.png", "-size 20x12 gradient:yellow-green"));
    SRgbPicture rgb;
    ASSERT_TRUE(Load("image-view-cut.png", &rgb));
    UView::SetImageViewImage(s_->pict, ToPort(rgb));
    Type(s_->pict, "ctrl+x");
    ASSERT_TRUE(Until([&] { return Of(s_->pict)->image == nullptr; }));
    EXPECT_EQ(Changes(302).size(), 1u);
    EXPECT_TRUE(s_->pict->state & kViewChanged);
    // The flag set by the cut is put back by hand, so the paste starts from an unchanged view.
    s_->pict->state &= u16(~kViewChanged);
    Type(s_->pict, "ctrl+v");
    ASSERT_TRUE(Until([&] { return Of(s_->pict)->image != nullptr; }));
    EXPECT_EQ(Changes(302).size(), 1u);
    EXPECT_TRUE(Messages("Cropped").empty());
    EXPECT_TRUE(Messages("Reduced").empty()) << "this view does not reduce";
    SImagePort* back = Of(s_->pict)->image;
    ASSERT_EQ(back->pixmap.width, 20);
    // This view does not reduce, so the gradient must come back from the clipboard exactly, pixel
    // for pixel.
    u32 wrong = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) wrong += PortRgb(back, x, y) != rgb.At(x, y);
    EXPECT_EQ(wrong, 0u);
    Type(s_->pict, "BackSpace");
    EXPECT_TRUE(Until([&] { return Of(s_->pict)->image == nullptr; }));
    EXPECT_EQ(Changes(302).size(), 1u);
}

TEST_F(ImageViewX11Test, AlertsTheUserSees) {
    ASSERT_TRUE(Make("image-view-small.png", "-size 4x4 xc:red"));
    SRgbPicture small;
    ASSERT_TRUE(Load("image-view-small.png", &small));
    // The view is named by a pointer to member, so a row can choose one without an SImages at
    // hand; s_->*c.view turns it into the real view.
    struct Case {
        const char* what;
        SView* SImages::*view;
        const char* keys;
        const char* title;
        const char* text;
    };
    const Case kCases[] = {
        {"cut, locked", &SImages::lock, "ctrl+x", "Cannot Cut", "Modification not allowed."},
        {"paste, locked", &SImages::lock, "ctrl+v", "Cannot Paste", "Modification not allowed."},
        {"clear, locked", &SImages::lock, "Delete", "Cannot Clear", "Modification not allowed."},
        {"below the minimum", &SImages::pict, "ctrl+v", "Cannot Paste", "Minimum size is 8x8 pixels."},
        {"info of nothing", &SImages::icon, "ctrl+i", "Cannot Get Info", "There is no image."},
    };
    UView::SetImageViewImage(s_->lock, ToPort(small));
    // A 4 x 4 picture is on the clipboard for all the rows. The locked view must refuse it for
    // lack of permission, and the pict view because it is smaller than 8 x 8.
    UWindow::SetClipboardPicture(Of(s_->lock)->image, nullptr);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        SView* v = s_->*c.view;
        SImagePort* before = Of(v)->image;
        Type(v, c.keys);
        SMessageWindow* m = WaitForMessage(c.title);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(TextOf(m), c.text);
        EXPECT_EQ(m->icon, 1u);
        EXPECT_EQ(m->beep, 1u);
        EXPECT_EQ(Of(v)->image, before) << "the picture is unchanged";
        EXPECT_TRUE(WindowMessages().empty());
        // "Cannot Paste" appears in two rows, so a message left open would be found again by the
        // later one.
        CloseMessages();
    }
    // An empty clipboard.
    const Atom clipboard = XInternAtom(d_, "CLIPBOARD", False);
    const Window before = XGetSelectionOwner(d_, clipboard);
    // xclip takes the clipboard with plain text only, which makes a selection that has an owner
    // but no picture. With -quiet it stays in the foreground and keeps serving.
    ZqwUiX11::Child text("printf x | xclip -quiet -selection clipboard -target UTF8_STRING -i");
    ASSERT_TRUE(Until([&] {
        const Window now = XGetSelectionOwner(d_, clipboard);
        return now != None && now != before;
    }));
    Type(s_->pict, "ctrl+v");
    EXPECT_EQ(TextOf(WaitForMessage("Cannot Paste")), "There is no image on the clipboard.");
    CloseMessages();
    // Reduce of a picture with few colours, from the menu of a view that may change its picture.
    UView::SetImageViewImage(s_->pict, ToPort(small));
    // The command goes straight to the handler without opening a menu, so the message the menu
    // would send is built by hand.
    SViewMessage reduce = {};
    reduce.command = kImageReduce;
    reduce.code = 1;
    UView::HandleImageViewCommand(s_->pict, &reduce);
    SMessageWindow* m = WaitForMessage("Cannot Reduce");
    ASSERT_NE(m, nullptr);
    // The three bytes are the UTF-8 form of the less-or-equal sign. The literal is split after
    // them because a hex escape runs on over hex digits and would swallow the 256.
    EXPECT_EQ(TextOf(m), "Image is already \xE2\x89\xA4" "256 colors.");
    Until([] { return false; }, 3);
    XwdImage shot;
    ASSERT_TRUE(ReadXwd(m->window->xWindow, &shot));
    EXPECT_TRUE(WriteScreenshot("image-view-cannot-reduce.png", shot));
}

TEST_F(ImageViewX11Test, PlusAndMinusOnBothKeyboards) {
    ASSERT_TRUE(Make("image-view-zoom.png", "-size 10x8 gradient:white-black"));
    SRgbPicture rgb;
    ASSERT_TRUE(Load("image-view-zoom.png", &rgb));
    UView::SetImageViewImage(s_->pict, ToPort(rgb));
    // Zoom goes from 0 to 2 and back with no step at 1, since 0 already is natural size. A minus
    // at 0 stays there, and the equal key does not zoom.
    const struct { const char* keys; i8 zoom; } kSteps[] = {
        {"plus", 2}, {"KP_Add", 3}, {"plus", 4}, {"minus", 3}, {"KP_Subtract", 2}, {"minus", 0}, {"KP_Subtract", 0},
        {"equal", 0},
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.keys);
        Type(s_->pict, s.keys);
        Until([&] { return Of(s_->pict)->zoom == s.zoom; });
        EXPECT_EQ(Of(s_->pict)->zoom, s.zoom);
        u32 w = 0, h = 0;
        UScrollPane::GetContentSize(Of(s_->pict)->scroller.pane, &w, &h);
        // The scrolled content grows with the zoom: a width of 10 gives 30 at zoom 3 and stays 10
        // at zoom 0.
        EXPECT_EQ(w, 10u * (s.zoom ? u32(s.zoom) : 1));
    }
}

TEST_F(ImageViewX11Test, TheContextMenuZoomsAndShowsItsDisabledItems) {
    ASSERT_TRUE(Make("image-view-menu.png", "-size 24x16 gradient:orange-purple"));
    SRgbPicture rgb;
    ASSERT_TRUE(Load("image-view-menu.png", &rgb));
    UView::SetImageViewImage(s_->lock, ToPort(rgb));
    // Each view gets a port of its own made from the same pixels.
    UView::SetImageViewImage(s_->pict, ToPort(rgb));
    // The locked view: Cut, Paste and Clear disabled, no Reduce.
    const SRect& lb = s_->lock->bounds;
    Run("mousemove " + At(Pw(), (lb.left + lb.right) / 2, (lb.top + lb.bottom) / 2) + " click 3");
    // The menu counts as open once it has a window as well, because the window is what gets
    // photographed.
    ASSERT_TRUE(Until([&] { return Of(s_->lock)->popUpMenu && UMenu::GetPopUpWindow(Of(s_->lock)->popUpMenu); }));
    SMenu* menu = Of(s_->lock)->popUpMenu;
    // The locked view offers 7 items, against 12 in the view whose picture may be changed.
    EXPECT_EQ(UMenu::GetItemCount(menu), 7u);
    SPlatformWindow* mw = UMenu::GetPopUpWindow(menu);
    Until([] { return false; }, 3);
    XwdImage shot;
    ASSERT_TRUE(ReadXwd(mw->xWindow, &shot));
    EXPECT_TRUE(WriteScreenshot("image-view-menu-locked.png", shot));
    Run("key Escape");
    ASSERT_TRUE(Until([&] { return Of(s_->lock)->popUpMenu == nullptr; }));

    // The view with bars: Control-click, then Zoom In (the third row).
    const SRect& pb = s_->pict->bounds;
    Run("mousemove " + At(Pw(), (pb.left + pb.right) / 2, (pb.top + pb.bottom) / 2) + " keydown ctrl click 1 keyup ctrl");
    ASSERT_TRUE(Until([&] { return Of(s_->pict)->popUpMenu && UMenu::GetPopUpWindow(Of(s_->pict)->popUpMenu); }));
    menu = Of(s_->pict)->popUpMenu;
    ASSERT_EQ(UMenu::GetItemCount(menu), 12u);
    mw = UMenu::GetPopUpWindow(menu);
    Until([] { return false; }, 3);
    ASSERT_TRUE(ReadXwd(mw->xWindow, &shot));
    EXPECT_TRUE(WriteScreenshot("image-view-menu-open.png", shot));
    SRect c;
    UWindow::GetContentRect(mw, &c, nullptr, nullptr);
    const u32 row = menu->itemHeight;
    // Aims at the middle of the third row: with rows 20 high that is 2 * 20 + 10 = 50 below the
    // top of the content. The 20 to the right only has to land inside the menu.
    Run("mousemove " + std::to_string(c.left + 20) + " " + std::to_string(c.top + i32(2 * row + row / 2)) + " click 1");
    ASSERT_TRUE(Until([&] { return Of(s_->pict)->popUpMenu == nullptr; }));
    EXPECT_EQ(Of(s_->pict)->zoom, 2);
}

TEST_F(ImageViewX11Test, PicturesCentredInWhiteBandsAndZoomed) {
    ASSERT_TRUE(Make("image-view-icon.png", "-seed 2 -size 20x12 plasma:fractal"));
    ASSERT_TRUE(Make("image-view-big.png", "-size 30x20 gradient:cyan-magenta"));
    SRgbPicture icon, big;
    ASSERT_TRUE(Load("image-view-icon.png", &icon));
    ASSERT_TRUE(Load("image-view-big.png", &big));
    UView::SetImageViewImage(s_->icon, ToPort(icon));
    UView::SetImageViewImage(s_->pict, ToPort(big));
    // At zoom 3 the 30 x 20 picture becomes 90 x 60, which still leaves bands around it.
    UView::SetImageViewZoom(s_->pict, 3);
    Until([] { return false; }, 5);
    XwdImage shot;
    ASSERT_TRUE(ReadXwd(Pw()->xWindow, &shot));
    ASSERT_TRUE(WriteScreenshot("image-view-window.png", shot));
    std::string where;
    EXPECT_EQ(WrongPixels(s_->icon, shot, icon, 0, &where), 0u) << where;
    EXPECT_EQ(WrongPixels(s_->pict, shot, big, 3, &where), 0u) << where;
    // The empty view is white through its content.
    SRect c;
    UScrollPane::GetContentRect(Of(s_->lock)->scroller.pane, &c);
    u32 notWhite = 0;
    for (i32 y = c.top; y < c.bottom; ++y)
        for (i32 x = c.left; x < c.right; ++x) notWhite += shot.At(x + Pw()->marginLeft, y + Pw()->marginTop) != 0xFFFFFF;
    EXPECT_EQ(notWhite, 0u);

    // At zoom 12 the picture outgrows the view: no bands.
    UView::SetImageViewZoom(s_->pict, 12);
    Until([] { return false; }, 5);
    ASSERT_TRUE(ReadXwd(Pw()->xWindow, &shot));
    ASSERT_TRUE(WriteScreenshot("image-view-window-zoom12.png", shot));
    UScrollPane::GetContentRect(Of(s_->pict)->scroller.pane, &c);
    u32 wrong = 0;
    for (i32 y = c.top; y < c.bottom; ++y)
        for (i32 x = c.left; x < c.right; ++x)
            wrong += shot.At(x + Pw()->marginLeft, y + Pw()->marginTop) != big.At((x - c.left) / 12, (y - c.top) / 12);
    EXPECT_EQ(wrong, 0u);
}
