// MSGW blocks from outside: the reader either raises one of its errors or gives a description whose
// strings and text lie inside the block, which lays out, writes back the same fields and reads again.
#include <cstring>
#include <initializer_list>

#include "core/UError.h"
#include "core/UMemory.h"
#include "ui/dialogs/UMessageWindow.h"

namespace {

bool Inside(const u8* data, size_t size, const void* p, size_t n) {
    const u8* b = static_cast<const u8*>(p);
    return b >= data && b <= data + size && n <= size_t(data + size - b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    SMessageDesc d;
    try {
        UMessageWindow::ParseResource(data, u32(size), &d);
    } catch (const SError& e) {
        if (e.code != 0x1000a && e.code != 0x10009 && e.code != 0x10008) __builtin_trap();
        return 0;
    }
    for (const SPString* s : {d.labels[0], d.labels[1], d.labels[2], d.labels[3], d.title})
        if (!Inside(data, size, s, 1) || !Inside(data, size, s, 1 + size_t(s->len))) __builtin_trap();
    if (!Inside(data, size, d.messageText, d.messageLength)) __builtin_trap();
    d.flags |= MessageFlag::Hidden;
    SMessageWindow* mw = UMessageWindow::New(nullptr, nullptr, &d);
    if (mw->textLength > kMessageMaxText) __builtin_trap();
    UMessageWindow::Dispose(&mw);
    u32 outSize = 0;
    u8* block = UMessageWindow::MakeResource(&d, &outSize);
    SMessageDesc back;
    UMessageWindow::ParseResource(block, outSize, &back);
    if (back.flags != d.flags || back.messageLength > kMessageMaxText) __builtin_trap();
    if (d.messageLength <= kMessageMaxText && back.messageLength != d.messageLength) __builtin_trap();
    UMemory::Free(&block);
    return 0;
}
