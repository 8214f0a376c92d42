// Window layouts of arbitrary bytes: the header checks refuse them before any window exists (no X
// server here, so a layout that passes them stops at the window), and their view records are
// built under a detached container. Nothing outlives the input: a leaked block traps.
#include <cstring>
#include <vector>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UWire.h"
#include "ui/view/UContainerView.h"
#include "ui/view/UViewLayout.h"
#include "ui/view/classes/UViewClasses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    std::vector<u8> copy(data, data + size);   // exactly the input: reads past it are caught
    u32 before = 0, after = 0;
    UViewClasses::RegisterStandard();
    UMemory::GetBlockCount(&before);
    try {
        UView::BuildWindowFromLayout(64, copy.data(), u32(size), 0, nullptr, 0, 0, nullptr);
    } catch (const SError&) {
    }
    // The records alone, from the first record's place when the header says where, else from 0.
    u32 first = 0;
    if (size >= 48) {
        const u64 at = (48 + u64(UWire::GetU32(copy.data() + 28)) + 3) & ~u64(3);
        if (at <= size) first = u32(at);
    }
    const SRect rect = {0, 0, 200, 100};
    SContainerView* root = UContainerView::New(nullptr, &rect, 0x100);
    try {
        u32 used = 0;
        UView::BuildViewFromRecord(&root->header, copy.data() + first, u32(size - first), 0, nullptr, nullptr, 0, &used);
        if (used > size - first) __builtin_trap();
        UView::SetStateBits(&root->header, 7, 6);
        const SRect grown = {0, 0, 260, 130};
        UView::SetBounds(&root->header, &grown);
    } catch (const SError&) {
    }
    // Every layout-readable class's class data, from the input's start, at every length.
    static const u32 kCodes[] = {FourCC("BUTN"), FourCC("IBTN"), FourCC("INVB"), FourCC("TIKB"),
                                 FourCC("KLBL"), FourCC("LABL"), FourCC("BOX!"), FourCC("SEPR"),
                                 FourCC("SLDR"), FourCC("SPRZ"), FourCC("PRGS"), FourCC("IMGS"),
                                 FourCC("PASW"), FourCC("HTKY"), FourCC("MBAR"), FourCC("PBBR"),
                                 FourCC("KOLR"), FourCC("FNTC"),
                                 FourCC("BPMN"), FourCC("IPMN"), FourCC("IKON"), FourCC("SIKN")};
    const u32 most = size < 300 ? u32(size) : 300;
    for (u32 code : kCodes) {
        const SViewClass* c = UView::GetClassByCode(code);
        if (!c) __builtin_trap();
        for (u32 n = 0; n <= most; ++n) {
            std::vector<u8> part(copy.begin(), copy.begin() + n);
            SView* view = UView::BeginView(c->instanceSize, &root->header, &rect, 0x100, 0);
            view->viewClass = c;
            try {
                if (c->InitFromData) c->InitFromData(view, part.data(), n, n ? part[0] : 0);
            } catch (const SError&) {
            }
            UView::DisposeView(&view);
        }
    }
    SView* v = &root->header;
    UView::DisposeView(&v);
    UMemory::GetBlockCount(&after);
    if (after != before) __builtin_trap();
    return 0;
}
