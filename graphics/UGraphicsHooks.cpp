/*
 * Gathers theme drawing functions and image port functions in one SWindowHooks table and hands it
 * over in a single call. The two local functions are adapters: they fit the copy and draw calls of
 * UImage to the shorter argument lists used by the hooks.
 */
#include "graphics/UGraphicsHooks.h"

#include "core/UMemory.h"
#include "graphics/UImage.h"
#include "graphics/appearance/UThemeDraw.h"
#include "platform/UWindowHooks.h"

namespace {

// With no area the whole port is cloned. Otherwise the area is first cut to the image, so an area
// wholly outside gives null rather than an empty port.
SImagePort* CopyPicture(const SImagePort* port, const SRect* area) {
    if (!area) return UImage::Clone(port);
    SRect r = *area;
    UImage::ClampRectToImage(port, &r);
    if (r.right <= r.left || r.bottom <= r.top) return nullptr;
    SImagePort* copy = UImage::New(r.right - r.left, r.bottom - r.top);
    // Disposes the half-made copy if CopyImage throws; once dismissed, the copy goes to the
    // caller.
    UMemory::Guard dispose([&copy] { UImage::Dispose(&copy); });
    const SPoint at = {0, 0}, from = {r.left, r.top};
    UImage::CopyImage(copy, &at, port, &from, r.right - r.left, r.bottom - r.top);
    dispose.Dismiss();
    return copy;
}

void DrawPixmapInPicture(SImagePort* port, const SPixmap* pixmap) {
    const SPoint origin = {0, 0};
    UImage::DrawPixmap(port, &origin, pixmap, &origin, pixmap->width, pixmap->height);
}

}  // namespace

namespace UGraphicsHooks {

void Install() {
    SWindowHooks hooks = {};
    hooks.GetFrameMargins = &UThemeDraw::GetWindowFrameMargins;
    hooks.DrawFrame = &UThemeDraw::DrawWindowFrame;
    hooks.DrawGrowBox = &UThemeDraw::DrawGrowBox;
    hooks.HitTestFrame = &UThemeDraw::HitTestWindowFrame;
    hooks.GetFramePartRect = &UThemeDraw::GetWindowFramePartRect;
    hooks.HasFramePart = &UThemeDraw::HasWindowFramePart;
    hooks.GetThemeColor = &UThemeDraw::GetThemeColor;
    hooks.GetColorTable = &UThemeDraw::GetColorTable;
    hooks.CopyPicture = &CopyPicture;
    hooks.NewPicture = &UImage::New;
    hooks.DrawPixmapInPicture = &DrawPixmapInPicture;
    hooks.DisposePicture = &UImage::Dispose;
    UWindowHooks::Install(&hooks);
}

}  // namespace UGraphicsHooks
