// A console connection's messages from arbitrary bytes on a windowless scene: open records and
// object streams in any order, then a composition of the whole window. The limits hold after every
// message: at most 1024 layers, 256 MiB of layer pixels, images the size of their rectangles, and
// redraws inside the window.
#include <algorithm>
#include <cstdlib>

#include "client/peer/ConsoleProtocol.h"
#include "core/UError.h"
#include "core/UWire.h"
#include "graphics/UImage.h"

namespace {
void CheckRedraw(void* context, const SRect* r) {
    const auto* scene = static_cast<const SConsoleScene*>(context);
    if (URect::IsEmpty(*r) || r->left < 0 || r->top < 0 || r->right > scene->width || r->bottom > scene->height)
        std::abort();
}

void CheckScene(const SConsoleScene& scene) {
    if (scene.layers.count > kConsoleMaxLayers || scene.layerBytes > kConsoleMaxLayerBytes) std::abort();
    u64 bytes = 0;
    for (u32 i = 0; i < scene.layers.count; ++i) {
        const auto* layer = reinterpret_cast<const SConsoleLayer*>(scene.layers.data[i]);
        const i64 w = i64(layer->rect.right) - layer->rect.left, h = i64(layer->rect.bottom) - layer->rect.top;
        if (!layer->image) {
            if (w > 0 && h > 0) std::abort();
            continue;
        }
        i32 iw = 0, ih = 0;
        UImage::GetSize(layer->image, &iw, &ih);
        if (iw != w || ih != h || w > kConsoleMaxLayerSide || h > kConsoleMaxLayerSide) std::abort();
        bytes += u64(w) * u64(h) * 4;
    }
    if (bytes != scene.layerBytes) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SConsoleScene scene{};
    UWire::Reader in(data, size);
    try {
        while (in.Remaining() >= 4) {
            const u8 type = in.U8();
            const u32 length = u32(std::min<size_t>(in.U16() << 2, in.Remaining()));
            const u8* message = in.Bytes(length);
            try {
                if (type == 0) {
                    SConsoleOpenRecord open{};
                    ReadConsoleOpen(&scene, message, length, &open);
                    OpenConsoleScene(&scene, &open, CheckRedraw, &scene);
                } else {
                    ReadConsoleObjects(&scene, message, length);
                }
            } catch (const SError&) {
            }
            CheckScene(scene);
        }
    } catch (const SError&) {
    }
    if (scene.opened) {
        const SRect all{0, 0, scene.width, scene.height};
        SImagePort* image = PaintConsoleArea(&scene, &all, 0);
        UImage::Dispose(&image);
    }
    DisposeConsoleScene(&scene);
    return 0;
}
