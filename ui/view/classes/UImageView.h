#pragma once
// "IMGS", the image view: one 32-bit picture in a scroller, centred on white, optionally drawn
// magnified by a whole zoom factor. The user inspects it and replaces it through the clipboard
// under the limits the layout sets: a minimum and a maximum size and an optional reduction to 256
// colours. A context click and the keyboard offer Get Info, Cut, Copy, Paste, Clear, Reduce to 256
// Colors, Zoom In and Zoom Out. After the user changed the picture (Cut, Paste, Clear, Reduce) the
// view sends code 0 with its command; the owner reads the picture from the view when it saves.
//
// Class data (big-endian, 40 bytes; anything shorter reads as 40 zero bytes, any version):
// u32 permissions, u32 pane flags (0x7d00 added), u32 minimum width, u32 minimum height,
// u32 maximum width, u32 maximum height (0: no limit), 16 reserved.
#include "ui/view/classes/UScrollerView.h"

struct SImagePort;
struct SMenu;
struct SKeyShortcut;

struct SImageView {
    SScrollerView scroller;
    SImagePort* image;             // owned; null none
    SMenu* popUpMenu;              // the open context menu, owned; null none
    u32 permissions;               // kImage*
    u32 minWidth, minHeight;       // the smallest picture Paste takes
    u32 maxWidth, maxHeight;       // larger pasted pictures are cropped; kImageNoLimit none
    i8 zoom;                       // 0 actual size, 2..127 each pixel a zoom x zoom block
};

// Permission flags.
constexpr u32 kImageMayChange = 0x1;        // Cut, Paste, Clear and Reduce
constexpr u32 kImageReducePasted = 0x2;     // pasted pictures of more than 256 colours are reduced

constexpr u32 kImagePaneFlags = 0x7d00;     // added to every image view's pane flags
constexpr u32 kImageNoLimit = 0x7fffffff;
constexpr i32 kImageMaxZoom = 127;

// Commands of the context menu and the shortcuts.
constexpr u32 kImageGetInfo = 1;
constexpr u32 kImageCut = 2;
constexpr u32 kImageCopy = 3;
constexpr u32 kImagePaste = 4;
constexpr u32 kImageClear = 5;
constexpr u32 kImageReduce = 6;
constexpr u32 kImageZoomIn = 7;
constexpr u32 kImageZoomOut = 8;

constexpr u32 kMessageImageChanged = 0;

namespace UImageView {
constexpr u32 kCode = FourCC("IMGS");
const SViewClass* GetClass();
bool IsImageView(const SView* view);                        // the class or a run-time copy of it
const SKeyShortcut* GetShortcuts(u32* count);
// The Get Info text of a picture: size, colour count and the full and indexed sizes.
void BuildInfoText(const SImagePort* image, SPString* out);
// Leaves the picture 32-bit with at most 256 distinct colours, from a palette built for it.
void ReduceTo256Colors(SImagePort* image);
}  // namespace UImageView

namespace UView {
void RegisterImageView();
SView* NewImageView(SView* parent, const SRect* rect, u32 options, u32 command, u32 paneFlags, u32 permissions);
// The view takes the image over (the old one is disposed); the same image does nothing.
void SetImageViewImage(SView* view, SImagePort* image);
SImagePort* TakeImageViewImage(SView* view);                // the caller owns it; null none
void ClearImageViewImage(SView* view);
void SetImageViewZoom(SView* view, i32 zoom);               // clamped to 0..127; 1 is stored as 0
void LayoutImageView(SView* view);                          // content size from the picture and zoom
// The context menu's handler and the shortcuts' target: word 3 the command; code 10 does nothing.
void HandleImageViewCommand(void* view, SViewMessage* message);
void DrawImageViewPart(void* view, u32 part, u8 drawState, SImagePort* port, const SRect* partBounds,
                       const SRect* update, void* argument);
void ImageViewPartMouse(void* view, u32 part, u32 kind, SInputEvent* event);
}  // namespace UView
