/*
 * Turns a host's drawing objects into a stack of image layers, composes the visible ones for
 * painting, and packs key and mouse events into records. ReadConsoleOpen checks the opening
 * message and OpenConsoleScene stores its result unchecked, so they run in that order.
 * ReadConsoleObjects then walks a block of objects and hands each to its handler. Drawing and
 * deleting gather their changed areas in the scene's pending rectangle, redrawn once when the
 * block ends, while a move redraws at once. The scene owns its layers through plain pointers in an
 * array, and its byte count must follow each layer added or removed.
 */
#include "client/peer/ConsoleProtocol.h"

#include <algorithm>

#include "core/UDebug.h"
#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UString.h"
#include "core/UWire.h"
#include "graphics/UColor.h"
#include "graphics/UImage.h"
#include "platform/UWindowInput.h"

namespace {
constexpr u32 kTag = ModuleTag("BV");
constexpr u32 kCreateMinLength = 20;
constexpr u32 kFixedPolygonPoints = 256;

// The least data length of each drawing object (types 100 to 109); shorter ones are skipped.
constexpr u32 kDrawMinLength[] = {16, 20, 16, 12, 16, 21, 21, 24, 12, 16};

SColor ReadColor(UWire::Reader& in) {
    // One declaration fixes the order of the reads, alpha first. Reads placed in the argument list
    // of Make could run in another order.
    const u8 a = in.U8(), r = in.U8(), g = in.U8(), b = in.U8();
    return UColor::Make(r, g, b, a);
}

SRect ReadRect(UWire::Reader& in) {
    SRect r;
    // The wire carries edges, not a width and height. They are signed, so a layer may start left
    // of or above the window.
    r.left = in.I16();
    r.top = in.I16();
    r.right = in.I16();
    r.bottom = in.I16();
    return r;
}

SConsoleLayer* LayerAt(const SConsoleScene* scene, u32 i) {
    return reinterpret_cast<SConsoleLayer*>(scene->layers.data[i]);
}

u64 LayerBytes(const SRect& r) {
    // Widened to 64 bits because the edges allow sides up to 65,535, and 65,535 x 65,535 x 4 is
    // about 17 billion bytes. An empty rectangle counts as 0.
    return URect::IsEmpty(r) ? 0 : u64(i64(r.right) - r.left) * u64(i64(r.bottom) - r.top) * 4;
}

void DisposeConsoleLayer(SConsoleLayer** ref) {
    if (!*ref) return;
    // The image pointer lives in the layer record, so the image goes first. The caller takes care
    // of the array's entry.
    UImage::Dispose(&(*ref)->image);
    UMemory::Free(ref);
}

void WarnOnce(u8* warned, const SPString& line) {
    if (*warned) return;
    *warned = 1;
    UDebug::WriteText(&line);
}

// A changed area of a layer (its own coordinates), cut to the layer and moved into the window.
void JoinChange(SConsoleScene* scene, const SConsoleLayer* layer, const SRect& local) {
    SRect cut;
    const SRect bounds{0, 0, layer->rect.right - layer->rect.left, layer->rect.bottom - layer->rect.top};
    // For a layer at (100, 50) of 200 by 100, a change {-10, 20, 40, 60} is cut to {0, 20, 40, 60}
    // and joined as {100, 70, 140, 110}. A change wholly outside the layer adds nothing.
    if (!URect::Intersect(&cut, local, bounds)) return;
    const SRect moved{cut.left + layer->rect.left, cut.top + layer->rect.top, cut.right + layer->rect.left,
                      cut.bottom + layer->rect.top};
    URect::Union(&scene->pending, scene->pending, moved);
}

void RedrawNow(SConsoleScene* scene, const SRect& rect) {
    SRect cut;
    // A scene without a callback, or an area outside the window, causes no redraw. The callback
    // gets the address of a local, valid during the call.
    if (!scene->redraw || !URect::Intersect(&cut, rect, SRect{0, 0, scene->width, scene->height})) return;
    scene->redraw(scene->redrawContext, &cut);
}

void FlushPending(SConsoleScene* scene) {
    const SRect pending = scene->pending;
    // Cleared before the callback runs, so an area that fails to redraw isn't carried into the
    // next block.
    scene->pending = SRect{};
    // This runs from a guard, perhaps while another error is on its way out, so an error from the
    // callback must not escape.
    UError::RunCaught([&] { RedrawNow(scene, pending); });
}

void CreateLayer(SConsoleScene* scene, const u8* data, u32 length) {
    // The reads below use 19 bytes: 8 for the rectangle, 4 skipped, 2 for the id, 2 for the flags,
    // 2 skipped and 1 for the kind.
    if (length < kCreateMinLength) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    UWire::Reader in(data, length);
    const SRect rect = ReadRect(in);
    in.Skip(4);
    const u16 id = in.U16();
    const u16 flags = in.U16();
    in.Skip(2);
    const u8 kind = in.U8();
    // An unknown kind is passed over without an error, so the later objects of the block still
    // apply.
    if (kind != kConsolePixelLayer) {
        static constexpr SPString kUnknown = UString::Literal("WARNING:  Unknown Brevanel object type.");
        WarnOnce(&scene->warnedUnknownKind, kUnknown);
        return;
    }
    if (scene->layers.count >= kConsoleMaxLayers) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
    // A layer with an empty rectangle is listed all the same, without an image; drawing into it or
    // from it does nothing.
    const u64 bytes = LayerBytes(rect);
    if (bytes) {
        if (i64(rect.right) - rect.left > kConsoleMaxLayerSide || i64(rect.bottom) - rect.top > kConsoleMaxLayerSide)
            UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
        // Written as a subtraction so the sum can't overflow. The total never exceeds the limit,
        // because each addition has passed this test.
        if (bytes > kConsoleMaxLayerBytes - scene->layerBytes) UError::ThrowAt(ErrCode::LimitExceeded, kTag, __LINE__);
    }
    auto layer = UMemory::AllocClearOwned<SConsoleLayer>(sizeof(SConsoleLayer));
    layer->rect = rect;
    layer->id = id;
    layer->flags = flags;
    layer->kind = kind;
    // Declared after the layer and so destroyed before it: on a throw the image is disposed while
    // the record that points to it still exists.
    UMemory::Guard dropImage([&] { UImage::Dispose(&layer->image); });
    if (bytes) {
        layer->image = UImage::New(rect.right - rect.left, rect.bottom - rect.top);
        UImage::FillAll(layer->image, scene->background);
    }
    // Once the append succeeds the array owns the layer, and both guards let go. The bytes are
    // counted last, so a failed creation leaves the total as it was.
    UArray::AppendWord(&scene->layers, uptr(layer.get()));
    dropImage.Dismiss();
    layer.release();
    scene->layerBytes += bytes;
}

void DeleteLayer(SConsoleScene* scene, const u8* data, u32 length) {
    if (length < 2) return;
    const u16 id = UWire::GetU16(data);
    for (u32 i = 0; i < scene->layers.count; ++i) {
        SConsoleLayer* layer = LayerAt(scene, i);
        if (layer->id != id) continue;
        // The layer's rectangle is already in window coordinates, so it joins directly and not
        // through JoinChange.
        URect::Union(&scene->pending, scene->pending, layer->rect);
        // Moves keep a layer's size, so this takes off exactly what CreateLayer added.
        scene->layerBytes -= LayerBytes(layer->rect);
        // The entry leaves the array before the layer is freed, and the return follows because the
        // later entries have shifted.
        UArray::RemoveWordAt(&scene->layers, i);
        DisposeConsoleLayer(&layer);
        return;
    }
}

void MoveLayer(SConsoleScene* scene, const u8* data, u32 length) {
    if (length < 6) return;
    UWire::Reader in(data, length);
    SConsoleLayer* layer = FindConsoleLayer(scene, in.U16());
    if (!layer) return;
    const i32 left = in.I16(), top = in.I16();
    // Kept because the move overwrites the rectangle, and the place the layer leaves must be
    // redrawn too.
    const SRect old = layer->rect;
    URect::MoveTo(&layer->rect, old, left, top);
    RedrawNow(scene, old);
    RedrawNow(scene, layer->rect);
}

// The area a polygon's points cover, moved by its offset.
SRect PointBounds(const SPoint* points, u32 count, i32 dx, i32 dy) {
    // Needs at least one point. Draw's minimum of 24 bytes for a polygon gives (24 - 12) / 4 = 3.
    SRect r{points[0].x, points[0].y, points[0].x, points[0].y};
    for (u32 i = 1; i < count; ++i) {
        r.left = std::min(r.left, points[i].x);
        r.top = std::min(r.top, points[i].y);
        r.right = std::max(r.right, points[i].x);
        r.bottom = std::max(r.bottom, points[i].y);
    }
    // The right and bottom edges are exclusive, hence the 1. Points from x 2 to 9 with an offset
    // of 5 give left 7 and right 15.
    return SRect{r.left + dx, r.top + dy, r.right + 1 + dx, r.bottom + 1 + dy};
}

void DrawPolygon(SConsoleScene* scene, SConsoleLayer* layer, UWire::Reader& in, u32 length) {
    // The first 12 bytes are the id, 2 skipped bytes, the colour and the offset. A remainder is
    // ignored: 30 bytes give 4 points and leave 2 over.
    const u32 count = (length - 12) / 4;
    if (count > kConsoleMaxPolygonPoints) return;
    const SColor color = ReadColor(in);
    const i32 dx = in.I16(), dy = in.I16();
    SPoint fixed[kFixedPolygonPoints];
    UMemory::Owned<SPoint> allocated;
    SPoint* points = fixed;
    // Up to 256 points stay on the stack; a larger polygon takes a heap buffer that lives until
    // the function returns.
    if (count > kFixedPolygonPoints) {
        allocated = UMemory::AllocOwned<SPoint>(count * u32(sizeof(SPoint)));
        points = allocated.get();
    }
    for (u32 i = 0; i < count; ++i) {
        points[i].x = in.I16();
        points[i].y = in.I16();
    }
    UImage::SetPenColor(layer->image, color);
    UImage::FillPolygon(layer->image, dx, dy, points, count);
    JoinChange(scene, layer, PointBounds(points, count, dx, dy));
}

// Clips a copy within one image to the image on both ends; false when nothing is left.
bool CutCopy(const SImagePort* image, SPoint* dst, SPoint* src, i32* width, i32* height) {
    i32 w = 0, h = 0;
    UImage::GetSize(image, &w, &h);
    // 64-bit working values let the starts be negated and shifted without overflow.
    i64 cw = *width, ch = *height;
    i64 dx = dst->x, dy = dst->y, sx = src->x, sy = src->y;
    // Both ends move by the same shift, so each pixel keeps its partner. In a 100 by 100 image, a
    // copy 20 wide from x 10 to x -5 shifts by 5: it becomes 15 wide, from x 15 to x 0.
    auto cutLow = [](i64* a, i64* b, i64* n) {   // moves both starts up to 0
        const i64 shift = std::max<i64>({0, -*a, -*b});
        *a += shift;
        *b += shift;
        *n -= shift;
    };
    cutLow(&dx, &sx, &cw);
    cutLow(&dy, &sy, &ch);
    // The room left is measured from both starts, as either end can run past the far edge.
    cw = std::min({cw, i64(w) - dx, i64(w) - sx});
    ch = std::min({ch, i64(h) - dy, i64(h) - sy});
    // Nothing has been written back yet, so on false the caller's values are unchanged.
    if (cw <= 0 || ch <= 0) return false;
    *dst = SPoint{i32(dx), i32(dy)};
    *src = SPoint{i32(sx), i32(sy)};
    *width = i32(cw);
    *height = i32(ch);
    return true;
}

void Draw(SConsoleScene* scene, u32 type, const u8* data, u32 length) {
    // The index stays inside the table because ApplyObject lets just this range of types through.
    // The minimums cover the fixed reads of each case below.
    if (length < kDrawMinLength[type - kConsoleFillRect]) return;
    UWire::Reader in(data, length);
    SConsoleLayer* layer = FindConsoleLayer(scene, in.U16());
    if (!layer || layer->kind != kConsolePixelLayer || !layer->image) return;
    SImagePort* image = layer->image;
    switch (type) {
    case kConsoleFillRect: {
        in.Skip(2);
        const SRect r = ReadRect(in);
        UImage::FillRectColor(image, &r, ReadColor(in));
        JoinChange(scene, layer, r);
        break;
    }
    case kConsoleGradient: {
        in.Skip(2);
        const SRect r = ReadRect(in);
        // Read in a statement of its own, so the two colours are taken in wire order.
        const SColor left = ReadColor(in);
        UImage::FillGradient(image, &r, left, ReadColor(in));
        JoinChange(scene, layer, r);
        break;
    }
    case kConsoleFrameRect: {
        // The frame's thickness lies in the two bytes that the fill and gradient objects skip.
        const u16 width = in.U16();
        const SRect r = ReadRect(in);
        UImage::SetPenColor(image, ReadColor(in));
        UImage::FrameRect(image, &r, width);
        JoinChange(scene, layer, r);
        break;
    }
    case kConsolePixel: {
        in.Skip(2);
        const i32 x = in.I16(), y = in.I16();
        UImage::PutPixel(image, x, y, ReadColor(in));
        JoinChange(scene, layer, SRect{x, y, x + 1, y + 1});
        break;
    }
    case kConsoleLine: {
        in.Skip(1);
        const i32 width = in.U8();
        const i32 x0 = in.I16(), y0 = in.I16(), x1 = in.I16(), y1 = in.I16();
        UImage::SetPenColor(image, ReadColor(in));
        UImage::DrawLine(image, x0, y0, x1, y1, width);
        // A wide line reaches past its end points by up to its width.
        const i32 reach = width > 1 ? width : 0;
        JoinChange(scene, layer,
                   SRect{std::min(x0, x1) - reach, std::min(y0, y1) - reach, std::max(x0, x1) + 1 + reach,
                         std::max(y0, y1) + 1 + reach});
        break;
    }
    case kConsoleText:
    case kConsoleWrappedText: {
        const u16 flags = in.U16();
        const SRect r = ReadRect(in);
        in.Skip(8);
        // The fixed part takes 20 bytes and the minimum is 21, so there is at least one byte of
        // text and no wrap below zero.
        const u32 n = length - 20;
        const u8* text = in.Bytes(n);
        SRect saved;
        UImage::GetClip(image, &saved);
        // The clip belongs to the layer's image and would limit later objects too, so it is put
        // back even when drawing the text throws.
        UMemory::Guard restore([&] { UImage::SetClip(image, &saved); });
        UImage::IntersectClip(image, &r);
        if (type == kConsoleText) UImage::DrawText(image, 0, &r, text, n, flags);
        else UImage::DrawWrappedText(image, 0, &r, text, n, flags);
        JoinChange(scene, layer, r);
        break;
    }
    case kConsolePolygon:
        in.Skip(2);
        DrawPolygon(scene, layer, in, length);
        break;
    case kConsoleFloodFill: {
        in.Skip(2);
        const i32 x = in.I16(), y = in.I16();
        SRect bounds{};
        // The fill itself reports the area it covered, since the object names just a starting
        // point.
        if (UImage::FloodFill(image, x, y, ReadColor(in), &bounds)) JoinChange(scene, layer, bounds);
        break;
    }
    case kConsoleCopyRect: {
        in.Skip(2);
        SPoint dst, src;
        dst.x = in.I16();
        dst.y = in.I16();
        src.x = in.I16();
        src.y = in.I16();
        i32 w = in.U16(), h = in.U16();
        // Cuts both ends first, so the copy stays in the image and the joined change is the area
        // really written.
        if (!CutCopy(image, &dst, &src, &w, &h)) break;
        UImage::CopyImage(image, &dst, image, &src, w, h);
        JoinChange(scene, layer, SRect{dst.x, dst.y, dst.x + w, dst.y + h});
        break;
    }
    default: break;
    }
}

void ApplyObject(SConsoleScene* scene, u32 type, const u8* data, u32 length) {
    // Other types have no effect; ReadConsoleObjects still steps over them by their length.
    if (type == kConsoleCreateLayer) CreateLayer(scene, data, length);
    else if (type == kConsoleDeleteLayer) DeleteLayer(scene, data, length);
    else if (type == kConsoleMoveLayer) MoveLayer(scene, data, length);
    else if (type >= kConsoleFillRect && type <= kConsoleCopyRect) Draw(scene, type, data, length);
}

void WriteDrawError(SConsoleScene* scene, const SError& error) {
    // Layers are composed at each repaint, so a failing one would otherwise fill the log. The flag
    // is set before the text is made.
    if (scene->warnedDrawError) return;
    scene->warnedDrawError = 1;
    u8 id[255];
    SPString text{};
    UString::CopyFromBuffer(&text, id, UError::FormatId(&error, id, sizeof id));
    UDebug::WriteFormat("Error drawing Brevanel object (%#s)", &text);
}
}  // namespace

void ReadConsoleOpen(const SConsoleScene* scene, const u8* data, u32 length, SConsoleOpenRecord* out) {
    if (!scene || !out) UError::Throw(ErrCode::InvalidValue);
    if (!data || length < kConsoleOpenMinSize) UError::ThrowAt(ErrCode::Corrupt, kTag, __LINE__);
    UWire::Reader in(data, length);
    const i32 width = in.U16(), height = in.U16();
    if (width < kConsoleMinWidth || width > kConsoleMaxWidth || height < kConsoleMinHeight ||
        height > kConsoleMaxHeight)
        UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    // A scene takes one opening; DisposeConsoleScene resets the flag. This function writes to the
    // output record alone and leaves the scene as it was.
    if (scene->opened) UError::ThrowAt(ErrCode::ProtocolBreach, kTag, __LINE__);
    out->width = width;
    out->height = height;
    // The window keeps its background opaque; layers are cleared to the same colour.
    out->background = UColor::WithAlpha(ReadColor(in), 0);
}

void OpenConsoleScene(SConsoleScene* scene, const SConsoleOpenRecord* open, ConsoleRedrawProc redraw,
                      void* context) {
    scene->width = open->width;
    scene->height = open->height;
    scene->background = open->background;
    scene->redraw = redraw;
    scene->redrawContext = context;
    scene->opened = 1;
}

void ReadConsoleObjects(SConsoleScene* scene, const u8* data, u32 length) {
    if (!scene) UError::Throw(ErrCode::InvalidValue);
    if (!data) return;
    // Runs on a throw as well, so the objects applied before a bad one still reach the window.
    UMemory::Guard flush([scene] { FlushPending(scene); });
    for (u32 pos = 0; length - pos >= 4;) {
        const u32 header = UWire::GetU32(data + pos);
        // The low 22 bits hold the data length and the top 10 the type: 0x19000010 is type 100
        // with 16 bytes.
        const u32 dataLength = header & 0x3FFFFF;
        // The 4-byte header plus the data, rounded up to a multiple of 4: 5 bytes of data take 12,
        // and 16 take 20.
        const u32 size = (dataLength + 7) & ~3u;
        // An object that runs past the block ends the walk without an error. This test also keeps
        // pos within length, so the subtraction in the loop can't wrap.
        if (size > length - pos) break;
        ApplyObject(scene, header >> 22, data + pos + 4, dataLength);
        pos += size;
    }
}

// Creation doesn't refuse a repeated id, so the earliest layer that has it is found. The scene
// keeps ownership of the result.
SConsoleLayer* FindConsoleLayer(const SConsoleScene* scene, u16 id) {
    for (u32 i = 0; i < scene->layers.count; ++i)
        if (LayerAt(scene, i)->id == id) return LayerAt(scene, i);
    return nullptr;
}

void DrawConsoleLayer(const SConsoleLayer* layer, SImagePort* image) {
    if (!layer->image) return;
    const SPoint at{layer->rect.left, layer->rect.top};
    UImage::CopyImage(image, &at, layer->image, nullptr, layer->rect.right - layer->rect.left,
                      layer->rect.bottom - layer->rect.top);
}

void CompositeConsoleLayers(SConsoleScene* scene, SImagePort* image, const SRect* rect) {
    if (!scene || !image || !rect) return;
    SRect saved;
    UImage::GetClip(image, &saved);
    UMemory::Guard restore([&] { UImage::SetClip(image, &saved); });
    UImage::IntersectClip(image, rect);
    SRect clip;
    UImage::GetClip(image, &clip);
    if (URect::IsEmpty(clip)) return;
    // Array order is stacking order: a later layer covers an earlier one.
    for (u32 i = 0; i < scene->layers.count; ++i) {
        const SConsoleLayer* layer = LayerAt(scene, i);
        SRect overlap;
        if (!(layer->flags & kConsoleLayerVisible) || !URect::Intersect(&overlap, layer->rect, clip)) continue;
        // Each layer is caught on its own, so one that fails doesn't keep those above it from
        // being drawn.
        UError::RunCaught(
            [&] {
                // Set from the clip saved above and not intersected again, because the previous
                // layer's overlap is still in force.
                UImage::SetClip(image, &overlap);
                DrawConsoleLayer(layer, image);
            },
            [&](const SError& e) { WriteDrawError(scene, e); });
    }
}

SImagePort* PaintConsoleArea(SConsoleScene* scene, const SRect* rect, SColor background) {
    if (!scene || !rect || URect::IsEmpty(*rect)) return nullptr;
    SImagePort* image = UImage::New(rect->right - rect->left, rect->bottom - rect->top);
    // Disposes the image if composing throws; on success the caller owns it.
    UMemory::Guard drop([&] { UImage::Dispose(&image); });
    // Lets the layers be drawn in window coordinates: for an area that starts at (40, 30), that
    // point falls on the image's first pixel.
    UImage::SetOrigin(image, -rect->left, -rect->top);
    UImage::FillAll(image, UColor::WithAlpha(background, 0));
    CompositeConsoleLayers(scene, image, rect);
    drop.Dismiss();
    return image;
}

void DisposeConsoleScene(SConsoleScene* scene) {
    if (!scene) return;
    for (u32 i = 0; i < scene->layers.count; ++i) {
        SConsoleLayer* layer = LayerAt(scene, i);
        DisposeConsoleLayer(&layer);
    }
    // The array holds just the addresses, so it goes after the layers it leads to.
    UArray::FreeWords(&scene->layers);
    *scene = SConsoleScene{};
}

u8 MakeConsoleKeyRecord(const SInputEvent* event, u8 out[kConsoleInputRecordSize]) {
    if (!event || !out) return 0;
    // Other kinds of event give 0 and leave the output untouched.
    const u8 kind = event->kind == kEventKeyDown ? kConsoleKeyDown : event->kind == kEventKeyUp ? kConsoleKeyUp : 0;
    if (!kind) return 0;
    UWire::Writer w(out, kConsoleInputRecordSize);
    // The fields fill 16 bytes, with the kind at offset 14. The time keeps its low 32 bits.
    w.U32(u32(event->time));
    w.U32(event->modifiers);
    w.U32(event->character);
    w.U16(u16(event->keyCode));
    w.U8(kind);
    w.U8(0);
    return kind;
}

u8 MakeConsoleMouseRecord(const SInputEvent* event, i32 width, i32 height, u8 out[kConsoleInputRecordSize]) {
    if (!event || !out) return 0;
    u8 kind = 0;
    if (event->kind == kEventMouseDown) kind = kConsoleMouseDown;
    else if (event->kind == kEventMouseUp) kind = kConsoleMouseUp;
    else if (event->kind == kEventWheel && !event->wheelRelease) kind = kConsoleMouseWheel;   // one record a notch
    // An empty area is refused here also because the clamp below needs an upper bound of at least
    // 0.
    if (!kind || width <= 0 || height <= 0) return 0;
    i32 x = event->x, y = event->y;
    if (x < 0 || y < 0 || x >= width || y >= height) {
        // Only the release of a drag that ended outside matters to the host.
        if (kind != kConsoleMouseUp) return 0;
        // The release is moved to the nearest pixel inside: in 640 by 480, (700, -3) becomes (639,
        // 0).
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
    }
    // Also 16 bytes, but the kind lies at offset 13, unlike in a key record.
    UWire::Writer w(out, kConsoleInputRecordSize);
    w.U32(u32(event->time));
    w.U32(event->modifiers);
    w.U16(u16(x));
    w.U16(u16(y));
    w.U8(kind == kConsoleMouseWheel ? 0 : event->button);
    w.U8(kind);
    // A negative turn is stored in two's complement, so -1 goes out as 65,535.
    w.U16(kind == kConsoleMouseWheel ? u16(event->wheelDelta) : 0);
    return kind;
}
