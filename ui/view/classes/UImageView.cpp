/*
 * Lets the user look at one picture in a scroll pane, zoom it, and exchange it through the
 * clipboard. Menu choices and shortcut keys both become a message to HandleImageViewCommand, which
 * closes the context menu and runs the command. A command that alters the picture brings the pane
 * up to date first and tells the owner last, because the owner may dispose the view in answer. The
 * pane calls back for drawing and mouse clicks, and those callbacks must cope with a view still
 * being built. The view owns its pane, its picture and its menu.
 */
#include "ui/view/classes/UImageView.h"

#include <cstring>
#include <memory>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UWire.h"
#include "graphics/UImage.h"
#include "platform/UWindow.h"
#include "platform/UWindowInput.h"
#include "ui/dialogs/UMessageWindow.h"
#include "ui/menus/UMenu.h"
#include "ui/models/UKeyboard.h"
#include "ui/models/UScrollPane.h"

namespace {

constexpr u32 kTag = ModuleTag("VIM");
constexpr u32 kDataSize = 40;
constexpr u8 kImageBorder = 0;
constexpr u32 kImageBackground = 10;
constexpr u32 kCountLimit = 1000001;     // Get Info says "1000000+" past a million colours
// Reaches to the largest coordinate, so invalidating it covers the content whatever its present
// size.
constexpr SRect kAllContent = {0, 0, 0x7fffffff, 0x7fffffff};

struct PortDeleter {
    // The disposer wants the address of a pointer and is given that of the local copy; the
    // unique_ptr gives up its own.
    void operator()(SImagePort* p) const { UImage::Dispose(&p); }
};
using OwnedPort = std::unique_ptr<SImagePort, PortDeleter>;

// In table order; the main keyboard's "+" is Shift with the "=" key, so it has a row of its own.
constexpr SKeyShortcut kShortcuts[] = {
    {kImagePaste, 'v', kModHotKey},
    {kImageCopy, 'c', kModHotKey},
    {kImageCut, 'x', kModHotKey},
    {kImageClear, 42, kShortcutKeyCode},    // Backspace
    {kImageClear, 83, kShortcutKeyCode},    // keypad Clear
    {kImageClear, 76, kShortcutKeyCode},    // Delete
    {kImageGetInfo, 'i', kModHotKey},
    {kImageZoomIn, '+', 0},
    {kImageZoomOut, '-', 0},
    {kImageZoomIn, '=', kModShift},
};

void Dispose(SView* view);

SImageView* Fields(SView* view) { return reinterpret_cast<SImageView*>(view); }

// For the entry points that need a finished view. The cast in Fields is only valid once the class
// test has passed, so anything else raises here.
SImageView* AsImage(void* view) {
    SView* v = UView::Check(view, kTag);
    if (!UImageView::IsImageView(v)) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return Fields(v);
}

// The pane's callbacks also run while the creator builds the view, before its class is set: null then.
SImageView* Building(void* view) {
    SView* v = UView::Check(view, kTag);
    if (!v->viewClass) return nullptr;
    if (!UImageView::IsImageView(v)) UError::ThrowAt(ErrCode::InvalidObject, kTag, __LINE__);
    return Fields(v);
}

void RedrawAll(SImageView* iv) {
    if (iv->scroller.pane) UScrollPane::InvalidateContent(iv->scroller.pane, &kAllContent);
}

// The content takes the size of the magnified picture: 200 x 100 at zoom 3 gives 600 x 300, at
// zoom 0 it stays 200 x 100, and no picture gives 0 x 0. The redraw is asked for separately, since
// a new picture of the same size alters no dimension but must still be painted.
void Layout(SImageView* iv) {
    if (!iv->scroller.pane) return;
    u32 w = 0, h = 0;
    if (iv->image) {
        w = u32(iv->image->pixmap.width);
        h = u32(iv->image->pixmap.height);
        if (iv->zoom >= 2) {
            w *= u32(iv->zoom);
            h *= u32(iv->zoom);
        }
    }
    UScrollPane::SetContentSize(iv->scroller.pane, w, h, 0);
    RedrawAll(iv);
}

// The pane with the view's callbacks; the caller disposes the view on a failure.
void Build(SView* view, u32 paneFlags) {
    SImageView* iv = Fields(view);
    // The fixed flags are added to whatever the caller or the class data asked for, so no layout
    // can leave them out.
    iv->scroller.pane = UScrollPane::New(&view->bounds, paneFlags | kImagePaneFlags, kImageBorder, kImageBackground,
                                         &UView::ScrollerPaneInvalidated, view);
    UScrollPane::SetDrawPartCallback(iv->scroller.pane, &UView::DrawImageViewPart, view);
    UScrollPane::SetPartMouseCallback(iv->scroller.pane, &UView::ImageViewPartMouse, view);
    UScrollPane::SetDrawState(iv->scroller.pane, UScrollerView::DrawStateOf(view->state));
}

// Turns the stored 0 into a real bound. Left at 0, a maximum would make Paste see every picture as
// too big and crop it to nothing.
u32 Limit(u32 value) { return value ? value : kImageNoLimit; }

// ---- texts

struct SText {
    // A string under construction: each call appends and returns the same object, so a sentence
    // with numbers in it can be written as one chain.
    SPString s;
    explicit SText(const char* text) { UString::FromCString(&s, text, 255); }
    SText& Add(const char* text) {
        UString::AppendBytes(&s, text, u32(std::strlen(text)));
        return *this;
    }
    SText& Number(u64 value) {
        UString::AppendUnsigned64(&s, value, 0);
        return *this;
    }
    SText& Size(u64 bytes) {
        UString::AppendByteSize(&s, bytes);
        return *this;
    }
};

void Show(u32 beep, u32 icon, const char* title, const SPString* text) {
    const SText t(title);
    UMessageWindow::ShowMessage(beep, icon, &t.s, text, 0);
}
void Alert(const char* title, const char* text) {
    const SText t(text);
    Show(1, 1, title, &t.s);
}
void Notice(const char* title, const SPString* text) { Show(0, 3, title, text); }

constexpr char kNotAllowed[] = "Modification not allowed.";

// ---- the user's changes

// The picture is gone: the content is emptied, the change marked and told last, since the
// handler may dispose the window and the view with it.
void Changed(SImageView* iv) {
    // The state bit goes on before the message, so a handler that looks at the view already finds
    // it marked.
    iv->scroller.header.state |= kViewChanged;
    UView::SendMessage(&iv->scroller.header, iv->scroller.header.command, kMessageImageChanged, 0, 0, 0, 0);
}

// Layout reads the image pointer right after the disposal and depends on its being null by then;
// the content becomes 0 x 0.
void DropPicture(SImageView* iv) {
    UImage::Dispose(&iv->image);
    Layout(iv);
}

void GetInfo(SImageView* iv) {
    if (!iv->image) return Alert("Cannot Get Info", "There is no image.");
    SPString text;
    UImageView::BuildInfoText(iv->image, &text);
    Show(0, 2, "Image Info", &text);
}

// An empty view ignores the command silently, while a picture that may not be changed brings an
// alert.
void Cut(SImageView* iv) {
    if (!iv->image) return;
    if (!(iv->permissions & kImageMayChange)) return Alert("Cannot Cut", kNotAllowed);
    // The clipboard is filled first: if that raises, the view still has its picture.
    UWindow::SetClipboardPicture(iv->image, nullptr);
    DropPicture(iv);
    Changed(iv);
}

// Copying alters nothing, so it needs no permission.
void Copy(SImageView* iv) {
    if (iv->image) UWindow::SetClipboardPicture(iv->image, nullptr);
}

// The clipboard picture is checked, cropped and reduced while the old one stays in place. Every
// early return or error before the exchange therefore leaves the view as it was, and OwnedPort
// frees the newcomer.
void Paste(SImageView* iv) {
    if (!(iv->permissions & kImageMayChange)) return Alert("Cannot Paste", kNotAllowed);
    SRect bounds;
    OwnedPort p(UWindow::GetClipboardPicture(0, &bounds));
    if (!p) return Alert("Cannot Paste", "There is no image on the clipboard.");
    const u32 w = u32(p->pixmap.width), h = u32(p->pixmap.height);
    // One short side is enough to refuse: with a minimum of 32 x 32, a 100 x 20 picture is turned
    // away. The test comes before cropping, so it judges the picture as it was copied.
    if (w < iv->minWidth || h < iv->minHeight) {
        SText text("Minimum size is ");
        text.Number(iv->minWidth).Add("x").Number(iv->minHeight).Add(" pixels.");
        return Show(1, 1, "Cannot Paste", &text.s);
    }
    if (w > iv->maxWidth || h > iv->maxHeight) {
        // Each side is limited by itself. With a maximum of 640 x 480, an 800 x 300 picture
        // becomes 640 x 300.
        const i32 cw = i32(w < iv->maxWidth ? w : iv->maxWidth), ch = i32(h < iv->maxHeight ? h : iv->maxHeight);
        OwnedPort cropped(UImage::New(cw, ch));
        UImage::CopyImage(cropped.get(), nullptr, p.get(), nullptr, cw, ch);
        p = std::move(cropped);
        SText text("The image was cropped to ");
        text.Number(u32(cw)).Add("x").Number(u32(ch)).Add(" pixels because it was bigger than the maximum allowed here.");
        Notice("Cropped", &text.s);
    }
    // Counting up to 257 is enough to tell whether there are more than 256 colours. It runs after
    // the crop, so colours found only in the part cut off do not force a reduction.
    if ((iv->permissions & kImageReducePasted) && UImage::CountColors(p.get(), nullptr, 257) > 256) {
        UImageView::ReduceTo256Colors(p.get());
        const SText text("The image was reduced to 256 colors, which is the maximum allowed here.");
        Notice("Reduced", &text.s);
    }
    // From here nothing of the old picture is kept; release hands the new one to the view, so the
    // smart pointer will not free it as well.
    UImage::Dispose(&iv->image);
    iv->image = p.release();
    Layout(iv);
    Changed(iv);
}

// Like Cut, but the clipboard keeps what it had.
void Clear(SImageView* iv) {
    if (!iv->image) return;
    if (!(iv->permissions & kImageMayChange)) return Alert("Cannot Clear", kNotAllowed);
    DropPicture(iv);
    Changed(iv);
}

// Without a picture there is nothing to reduce (the count of a missing picture would raise).
void Reduce(SImageView* iv) {
    if (!iv->image) return;
    // A picture of exactly 256 colours is left alone with an alert; the 257th colour makes the
    // reduction run.
    if (UImage::CountColors(iv->image, nullptr, 257) <= 256)
        return Alert("Cannot Reduce", "Image is already \xE2\x89\xA4" "256 colors.");
    UImageView::ReduceTo256Colors(iv->image);
    // The pixels change but the dimensions do not, so a redraw is enough and the layout stands.
    RedrawAll(iv);
    UView::SendMessage(&iv->scroller.header, iv->scroller.header.command, kMessageImageChanged, 0, 0, 0, 0);
}

void Command(SImageView* iv, u32 command) {
    SView* view = &iv->scroller.header;
    const int zoom = iv->zoom;   // in int, so that 127 + 1 is clamped rather than wrapped
    switch (command) {
    case kImageGetInfo: GetInfo(iv); break;
    case kImageCut: Cut(iv); break;
    case kImageCopy: Copy(iv); break;
    case kImagePaste: Paste(iv); break;
    case kImageClear: Clear(iv); break;
    case kImageReduce: Reduce(iv); break;
    // Actual size is kept as 0, so the first step in goes straight to 2, as 1 would be stored as 0
    // again. Going out, 2 gives 1, which becomes 0, and a further step gives -1, which is clamped
    // back to 0.
    case kImageZoomIn: UView::SetImageViewZoom(view, zoom == 0 ? 2 : zoom + 1); break;
    case kImageZoomOut: UView::SetImageViewZoom(view, zoom - 1); break;
    default: break;
    }
}

// Dresses a key command as a menu choice, so both take the same path, which also disposes a
// context menu the view still holds. Code 1 serves because the handler turns back only the cancel
// code.
void SendCommand(SView* view, u32 command) {
    SViewMessage m = {};
    m.context = uptr(view);
    m.sender = uptr(view);
    m.command = command;
    m.code = 1;
    UView::HandleImageViewCommand(view, &m);
}

// ---- the context menu

void AddItem(SMenu* menu, u32 command, const char* text, u32 flags, u16 key) {
    const u32 shortcut = key ? kModHotKey | kModControl : 0;
    UMenu::AppendItemText(menu, command, reinterpret_cast<const u8*>(text), u32(std::strlen(text)), flags | shortcut, 0,
                          key);
}

// Builds the menu anew for each click, so its items follow the picture and permissions of the
// moment. With a picture but no right to change it, Get Info and Copy can be chosen while Cut,
// Paste and Clear are disabled. With the right but no picture, only Paste can.
void OpenMenu(SImageView* iv, const SInputEvent* event) {
    SView* view = &iv->scroller.header;
    const u32 noImage = iv->image ? 0 : kMenuItemDisabled;
    const u32 noChange = iv->permissions & kImageMayChange ? 0 : kMenuItemDisabled;
    SMenu* menu = UMenu::New(&UView::HandleImageViewCommand, view, 0);
    iv->popUpMenu = menu;   // owned by the view from here on, whatever fails below
    AddItem(menu, kImageGetInfo, "Get Info", noImage, 0);
    UMenu::AppendSeparator(menu);
    // The zoom items appear only if the pane has a scroll bar flag for at least one direction.
    if (iv->scroller.pane && (UScrollPane::GetFlags(iv->scroller.pane) & (kPaneHBar | kPaneVBar))) {
        AddItem(menu, kImageZoomIn, "Zoom In", noImage, 0);
        AddItem(menu, kImageZoomOut, "Zoom Out", noImage, 0);
        UMenu::AppendSeparator(menu);
    }
    AddItem(menu, kImageCut, "Cut", noImage | noChange, 'X');
    AddItem(menu, kImageCopy, "Copy", noImage, 'C');
    AddItem(menu, kImagePaste, "Paste", noChange, 'V');
    UMenu::AppendSeparator(menu);
    AddItem(menu, kImageClear, "Clear", noImage | noChange, 0);
    // Only where the user changes the picture and nothing reduces it on the way in.
    if ((iv->permissions & (kImageMayChange | kImageReducePasted)) == kImageMayChange) {
        UMenu::AppendSeparator(menu);
        AddItem(menu, kImageReduce, "Reduce to 256 Colors", noImage, 0);
    }
    i32 x = 0, y = 0;
    UView::GetScrollerContentOrigin(view, &x, &y);
    // The offset is added to a copy, as the event is the caller's. With the content origin at 300,
    // 200 a click at 15, 10 opens the menu at 315, 210.
    SInputEvent at = *event;
    at.x = x + event->x;   // the event is in content coordinates; the menu wants the screen's
    at.y = y + event->y;
    // The view keeps the menu after this call. HandleImageViewCommand, the next context click or
    // the view's disposal frees it.
    UMenu::PopUp(menu, &at, nullptr, 0);
}

// ---- operation slots

struct SImageData {
    u32 permissions = 0, paneFlags = 0, minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
};

// Six words are read, 24 bytes, yet all 40 must be there: shorter data yields the zero defaults
// rather than a partly filled set.
SImageData ReadImageData(const u8* data, u32 length) {
    SImageData d;
    if (!data || length < kDataSize) return d;
    UWire::Reader in(data, length);
    d.permissions = in.U32();
    d.paneFlags = in.U32();
    d.minWidth = in.U32();
    d.minHeight = in.U32();
    d.maxWidth = in.U32();
    d.maxHeight = in.U32();
    return d;
}

// The limits and permissions are stored before the pane is built, since the pane may call back
// into the view during Build. A minimum of 0 needs no conversion, as no picture is smaller.
void InitFromData(SView* view, const u8* data, u32 length, u8) {
    const SImageData d = ReadImageData(data, length);
    SImageView* iv = Fields(view);
    view->state |= kViewFocusable;
    iv->permissions = d.permissions;
    iv->minWidth = d.minWidth;
    iv->minHeight = d.minHeight;
    iv->maxWidth = Limit(d.maxWidth);
    iv->maxHeight = Limit(d.maxHeight);
    Build(view, d.paneFlags);
}

// The pane goes first, because its callbacks draw the picture and open the menu that are freed
// after it. The creator's guard also calls this when no pane could be made. IsImageView recognises
// the class by this function's address.
void Dispose(SView* view) {
    SImageView* iv = Fields(view);
    UScrollPane::Dispose(&iv->scroller.pane);
    UImage::Dispose(&iv->image);
    UMenu::Dispose(&iv->popUpMenu);
}

// The pane sees the key first and what it uses goes no further. The enabled test comes after it,
// so a disabled view can still be scrolled but runs no command.
void KeyDown(SView* view, const SInputEvent* event) {
    SImageView* iv = Fields(view);
    if (!iv->scroller.pane || UScrollPane::HandleKey(iv->scroller.pane, event)) return;
    if (!(view->state & kViewEnabled)) return;
    if (const u32 command = UKeyboard::FindKeyShortcut(event, kShortcuts, u32(sizeof kShortcuts / sizeof kShortcuts[0])))
        SendCommand(view, command);
}

// Holding "+" or "-" zooms step by step.
void KeyRepeat(SView* view, const SInputEvent* event) {
    SImageView* iv = Fields(view);
    if (!iv->scroller.pane) return;
    UScrollPane::HandleKey(iv->scroller.pane, event);
    if (!(view->state & kViewEnabled)) return;
    if (event->character == '+') SendCommand(view, kImageZoomIn);
    else if (event->character == '-') SendCommand(view, kImageZoomOut);
}

// Starts from the scroller's table, so the slots not replaced below keep the scroller's behaviour.
constexpr SViewClass MakeImageClass() {
    SViewClass c = UView::MakeClass(UScrollerView::ClassTable(), UImageView::kCode, sizeof(SImageView));
    c.InitFromData = &InitFromData;
    c.Dispose = &Dispose;
    c.KeyDown = &KeyDown;
    c.KeyRepeat = &KeyRepeat;
    return c;
}

constexpr SViewClass kImageClass = MakeImageClass();

}  // namespace

namespace UImageView {

const SViewClass* GetClass() { return &kImageClass; }

bool IsImageView(const SView* view) {
    const SViewClass* c = view ? view->viewClass : nullptr;
    // A copied class has another address but the same Dispose, and so passes even with other slots
    // changed. A copy that replaces Dispose is no longer taken for an image view.
    return c && (c == &kImageClass || c->Dispose == &Dispose);
}

const SKeyShortcut* GetShortcuts(u32* count) {
    if (count) *count = u32(sizeof kShortcuts / sizeof kShortcuts[0]);
    return kShortcuts;
}

// Describes a picture the caller must supply: only a null output is tolerated, the image is read
// at once.
void BuildInfoText(const SImagePort* image, SPString* out) {
    if (!out) return;
    const u32 w = u32(image->pixmap.width), h = u32(image->pixmap.height);
    // Counting stops at 1000001, the least that proves there are more than a million, and that
    // value only selects the text below.
    const u32 n = UImage::CountColors(image, nullptr, kCountLimit);
    SText t("Width:  ");
    t.Number(w).Add("\nHeight:  ").Number(h).Add("\nColor Count:  ");
    if (n > 1000000) t.Add("1000000+");
    else t.Number(n);
    // The product is formed in 64 bits, since width x height x 4 can pass 32. A 640 x 480 picture
    // comes to 1228800 bytes.
    t.Add("\nFull Color Size:  ").Size(u64(w) * h * 4).Add("\nIndexed Color Size:  ");
    // Takes the smallest of 1, 2, 4 or 8 bits per pixel that can number the colours, pads each row
    // to 4 bytes and adds 4 bytes per palette entry. For 10 x 5 pixels in 16 colours, 4 bits
    // apply: the width rounds up to 16 pixels, 8 bytes a row, so 40 bytes of rows and 64 of
    // palette make 104.
    if (n <= 256) {
        u32 bpp;
        u64 rowBytes;
        if (n < 3) bpp = 1, rowBytes = ((u64(w) + 31) & ~u64(31)) / 8;
        else if (n < 5) bpp = 2, rowBytes = ((u64(w) + 15) & ~u64(15)) / 4;
        else if (n < 17) bpp = 4, rowBytes = ((u64(w) + 7) & ~u64(7)) / 2;
        else bpp = 8, rowBytes = (u64(w) + 3) & ~u64(3);
        t.Size(rowBytes * h + u64(n) * 4).Add(" (").Number(bpp).Add(" bpp)");
    } else {
        t.Add("n/a");
    }
    *out = t.s;
}

// The picture is mapped to palette indices in a scratch pixmap and then drawn back over itself, so
// the port, its size and the pointers to it stay as they were.
void ReduceTo256Colors(SImagePort* image) {
    const i32 w = image->pixmap.width, h = image->pixmap.height;
    SColor palette[256];
    const u32 n = UImage::BuildOptimalPalette(image, nullptr, palette, 256);
    if (n == 0) return;
    // Rows are padded to a multiple of 4 bytes, so a width of 5 takes 8.
    const u64 rowBytes = (u64(w) + 3) & ~u64(3);
    const u64 bytes = rowBytes * u64(h);
    // Checked in 64 bits because the allocation takes a 32-bit size; a narrowed product would give
    // too small a buffer.
    if (bytes > 0xFFFFFFFFu) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
    UMemory::Owned<u8> pixels = UMemory::AllocOwned<u8>(u32(bytes));
    SPixmap indexed = {};
    indexed.width = w;
    indexed.height = h;
    indexed.depth = 8;
    indexed.rowBytes = u32(rowBytes);
    indexed.colorCount = n;
    // The pixmap borrows both the scratch buffer and the palette on the stack; they must outlive
    // the two calls below.
    indexed.pixels = pixels.get();
    indexed.colors = palette;
    UImage::CopyToIndexedPixmap(&indexed, nullptr, image, nullptr, w, h);
    UImage::DrawPixmap(image, nullptr, &indexed, nullptr, w, h);
}

}  // namespace UImageView

namespace UView {

void RegisterImageView() { RegisterClass(&kImageClass); }

SView* NewImageView(SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags, u32 permissions) {
    SView* view = BeginView(sizeof(SImageView), parent, rect, options, kTag);
    // While it is being built the view has no class, so its own Dispose slot cannot be found
    // through it. The guard therefore calls Dispose itself before freeing the view.
    UMemory::Guard undo([&view] {
        Dispose(view);
        UView::DisposeView(&view);
    });
    SImageView* iv = Fields(view);
    view->state |= kViewFocusable;
    view->command = command;
    iv->permissions = permissions;
    // This way of making a view sets no maximum; without these values the cleared fields would
    // crop each pasted picture to nothing.
    iv->maxWidth = kImageNoLimit;
    iv->maxHeight = kImageNoLimit;
    Build(view, paneFlags);
    // Until this line Building returns null and the pane's callbacks do nothing, which keeps them
    // off a half-made view.
    view->viewClass = &kImageClass;
    undo.Dismiss();
    return view;
}

void SetImageViewImage(SView* view, SImagePort* image) {
    SImageView* iv = AsImage(view);
    // Handing in the present picture must stop here, or the next line would dispose the very image
    // about to be kept. A null image empties the view. The owner made the change itself, so no
    // message is sent.
    if (iv->image == image) return;
    UImage::Dispose(&iv->image);
    iv->image = image;
    Layout(iv);
}

SImagePort* TakeImageViewImage(SView* view) {
    SImageView* iv = AsImage(view);
    SImagePort* image = iv->image;
    if (!image) return nullptr;
    // Cleared before the layout, so the content shrinks to nothing and the view no longer disposes
    // what the caller now owns.
    iv->image = nullptr;
    Layout(iv);
    return image;
}

void ClearImageViewImage(SView* view) {
    SImageView* iv = AsImage(view);
    if (!iv->image) return;
    DropPicture(iv);
}

void SetImageViewZoom(SView* view, i32 zoom) {
    SImageView* iv = AsImage(view);
    if (zoom < 0) zoom = 0;
    if (zoom > kImageMaxZoom) zoom = kImageMaxZoom;
    // Actual size has one stored form, so the comparison below sees 1 and 0 as equal. -1 ends as 0
    // and 200 as 127, which still fits the i8.
    if (zoom == 1) zoom = 0;
    if (iv->zoom == zoom) return;
    iv->zoom = i8(zoom);
    // With no picture the factor is only remembered; the layout that comes with the next picture
    // applies it.
    if (iv->image) Layout(iv);
}

void LayoutImageView(SView* view) { Layout(AsImage(view)); }

void HandleImageViewCommand(void* view, SViewMessage* message) {
    SImageView* iv = AsImage(view);
    // The menu goes before anything else, on a cancel too. It cannot wait until after the command,
    // whose message to the owner may dispose the view.
    UMenu::Dispose(&iv->popUpMenu);
    if (!message) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    if (message->code == kMenuCancelled) return;
    Command(iv, message->command);
}

void DrawImageViewPart(void* view, u32 part, u8, SImagePort* port, const SRect* partBounds, const SRect* update,
                       void*) {
    if (part != kPartContent || !port) return;
    SImageView* iv = Building(view);
    if (!iv) return;
    // The port is shared with the pane, so its pen colour is put back on both ways out.
    const SColor pen = UImage::GetPenColor(port);
    UImage::SetPenColor(port, UColor::kWhite);
    if (!iv->image) {
        if (update) UImage::FillBox(port, update->left, update->top, update->right, update->bottom);
        UImage::SetPenColor(port, pen);
        return;
    }
    const i32 zoom = iv->zoom >= 2 ? iv->zoom : 1;
    const SRect picture = {0, 0, iv->image->pixmap.width * zoom, iv->image->pixmap.height * zoom};
    SRect r;
    // Centres the magnified picture in the part, and the four white strips cover only what lies
    // around it. In a 300 x 200 part, a 100 x 50 picture sits at 100, 75 to 200, 125, with strips
    // of 75 rows above and below and 100 columns at each side.
    URect::CenterIn(&r, picture, *partBounds);
    const SRect& b = *partBounds;
    UImage::FillBox(port, b.left, b.top, b.right, r.top);         // above
    UImage::FillBox(port, b.left, r.top, r.left, r.bottom);       // left
    UImage::FillBox(port, r.right, r.top, b.right, r.bottom);     // right
    UImage::FillBox(port, b.left, r.bottom, b.right, b.bottom);   // below
    UImage::SetPenColor(port, pen);
    const SPoint at = {r.left, r.top};
    if (zoom == 1) UImage::CopyImage(port, &at, iv->image, nullptr, iv->image->pixmap.width, iv->image->pixmap.height);
    else UImage::DrawMagnified(port, &at, iv->image, nullptr, u32(zoom));
}

void ImageViewPartMouse(void* view, u32 part, u32 kind, SInputEvent* event) {
    if (part != kPartContent || kind != kEventMouseDown || !event) return;
    // A context click is button 2, or any button with Control held.
    if (!(event->modifiers & kModControl) && event->button != 2) return;
    SImageView* iv = Building(view);
    if (!iv) return;
    // An older menu is dropped before OpenMenu overwrites the pointer, and also when the view is
    // disabled and no new one opens.
    UMenu::Dispose(&iv->popUpMenu);
    if (iv->scroller.header.state & kViewEnabled) OpenMenu(iv, event);
}

}  // namespace UView
