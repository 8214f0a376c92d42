/*
 * Turns a compiled layout block into a live window. BuildWindowFromLayout checks the header and
 * the binding table, creates the window, applies its settings and then builds the single top-level
 * record under it. BuildRecord makes the views: it calls itself for the children and reports the
 * bytes it used, which is how a parent finds the next record. Guards own whatever is half built,
 * so an exception on the way disposes it.
 */
#include "ui/view/UViewLayout.h"

#include <memory>

#include "core/UError.h"
#include "core/UMemory.h"
#include "core/UResource.h"
#include "core/UWire.h"
#include "graphics/UColor.h"
#include "platform/UWindow.h"

namespace {

constexpr u32 kTag = ModuleTag("V");
constexpr u16 kRecordVisible = 0x8, kRecordEnabled = 0x10, kRecordFocus = 0x4;

[[noreturn]] void Corrupt(u32 line) { UError::ThrowAt(ErrCode::Corrupt, kTag, line); }

// Records start on multiples of 4: 45 becomes 48, 48 stays 48. The sum is 64-bit, so a length near
// the u32 limit cannot wrap to a small one.
u64 RoundUp4(u64 n) { return (n + 3) & ~u64(3); }

struct FreeBlock {
    void operator()(u8* p) const { UMemory::Free(&p); }
};

// Disposes a view that its parent already holds, unless released.
struct ViewGuard {
    SView* view;
    ~ViewGuard() {
        if (view) UView::DisposeView(&view);
    }
};

struct WindowGuard {
    SWindow* window;
    ~WindowGuard() {
        if (window) UView::DisposeWindow(&window);
    }
};

// The offset must be past the SWindow header, pointer-aligned and leave room for a whole pointer.
// With 8-byte pointers and a 400-byte record, 392 is the last that fits; the 64-bit sum keeps a
// huge offset from wrapping.
bool BindingFits(const SViewBinding& b, u32 recordSize) {
    return b.offset >= sizeof(SWindow) && b.offset % alignof(SView*) == 0 &&
           u64(b.offset) + sizeof(SView*) <= recordSize;
}

void CheckBindings(const SViewBinding* bindings, u32 count, u32 recordSize) {
    if (count && !bindings) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
    for (u32 i = 0; i < count; ++i)
        if (!BindingFits(bindings[i], recordSize)) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
}

// Stores the pointer at the first binding with the view's id; an id of 0 is never bound. When two
// views share an id, the one built later overwrites the earlier.
void Bind(SView* view, SWindow* window, const SViewBinding* bindings, u32 count) {
    if (!window || !bindings || !view->viewId) return;
    for (u32 i = 0; i < count; ++i) {
        if (bindings[i].viewId != view->viewId) continue;
        // Checked here as well, since BuildViewFromRecord does not run CheckBindings.
        if (!BindingFits(bindings[i], window->recordSize)) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
        SView* field = view;
        UMemory::Copy(reinterpret_cast<u8*>(window) + bindings[i].offset, &field, sizeof field);
        return;
    }
}

SView* BuildRecord(SView* parent, const u8* record, u32 remaining, uptr extra, SWindow* window,
                   const SViewBinding* bindings, u32 bindingCount, u32* consumed, u32 depth) {
    if (depth >= UView::kLayoutMaxDepth) Corrupt(__LINE__);
    // 1. The record, its class data and the padding fit.
    if (remaining < UView::kViewRecordSize || !record) Corrupt(__LINE__);
    UWire::Reader in(record, remaining, kTag);
    const u32 code = in.U32();
    SRect bounds;
    bounds.left = in.I16();
    bounds.top = in.I16();
    bounds.right = in.I16();
    bounds.bottom = in.I16();
    const u32 viewId = in.U32();
    const u32 command = in.U32();
    const u32 dataLength = in.U32();
    in.Skip(8);
    const u16 flags = in.U16();
    const u8 version = in.U8();
    const u8 anchors = in.U8();
    in.Skip(2);
    const u16 childCount = in.U16();
    if (dataLength > remaining) Corrupt(__LINE__);
    const u64 headerAndData = RoundUp4(u64(UView::kViewRecordSize) + dataLength);
    if (headerAndData > remaining) Corrupt(__LINE__);

    // 2. The class.
    const SViewClass* viewClass = UView::GetClassByCode(code);
    if (!viewClass) UError::ThrowAt(0x10017, kTag, __LINE__);

    // 3. The instance, zero-filled, from the record.
    const u32 size = viewClass->instanceSize < sizeof(SView) ? u32(sizeof(SView)) : viewClass->instanceSize;
    std::unique_ptr<u8, FreeBlock> block(static_cast<u8*>(UMemory::AllocClear(size)));
    auto* view = reinterpret_cast<SView*>(block.get());
    view->magic = kViewMagic;
    view->bounds = bounds;
    view->viewId = viewId;
    view->command = command;
    view->anchors = anchors;
    // Bits 0x8 and 0x10 go into the state as they stand. The focus bit 0x4 is held back for
    // SetFocus, once the class data is in: flags 0x1C give 0x18 here, plus the hidden bit.
    view->state = u16((flags & (kRecordVisible | kRecordEnabled)) | kViewWindowHidden);

    // 4. Into the parent.
    if (parent) {
        SView* host = UView::Check(parent, kTag);
        if (!host->viewClass || !host->viewClass->AddChild) UError::ThrowAt(ErrCode::InvalidValue, kTag, __LINE__);
        // The view has no class yet while AddChild runs, and the block still owns its memory: if
        // this throws, the bytes are simply freed.
        host->viewClass->AddChild(host, view);
        view->parent = host;
    }
    // A parent may hold the view now, so a later failure must go through DisposeView instead of
    // freeing the bytes.
    ViewGuard guard = {reinterpret_cast<SView*>(block.release())};

    // 5 to 7. The class, its data, the focus.
    view->viewClass = viewClass;
    if (viewClass->InitFromData) viewClass->InitFromData(view, record + UView::kViewRecordSize, dataLength, version);
    if (flags & kRecordFocus) UView::SetFocus(view);

    // 8. The children, each with the host as parent. A class without a host has none: a record
    // claiming some would have its children read as siblings.
    u64 used = headerAndData;
    SView* host = UView::GetChildHost(view);
    if (childCount && !host) Corrupt(__LINE__);
    for (u32 i = 0; i < childCount; ++i) {
        u32 childBytes = 0;
        // Each child is checked against what is left, so used stays within remaining and the
        // subtraction cannot wrap.
        BuildRecord(host, record + used, u32(remaining - used), extra, window, bindings, bindingCount, &childBytes,
                    depth + 1);
        used += childBytes;
    }

    // 9, 10. Bound once built, children first; the bytes used.
    Bind(view, window, bindings, bindingCount);
    if (consumed) *consumed = u32(used);
    guard.view = nullptr;
    return view;
}

}  // namespace

namespace UView {

SWindow* NewWindowFromResource(u32 recordSize, u32 layoutId, const SViewBinding* bindings, u32 bindingCount,
                               u32 reserved, const SPString* title) {
    u32 size = 0;
    const void* data = UResource::Get(kLayoutType, layoutId, &size);
    return BuildWindowFromLayout(recordSize, data, size, 0, bindings, bindingCount, reserved, title);
}

SWindow* BuildWindowFromLayout(u32 recordSize, const void* data, u32 length, uptr extra,
                               const SViewBinding* bindings, u32 bindingCount, u32 reserved, const SPString* title) {
    if (recordSize < sizeof(SWindow)) recordSize = sizeof(SWindow);
    const auto* p = static_cast<const u8*>(data);
    // 1. The header, in this order.
    if (!p || length < 8) Corrupt(__LINE__);
    // Eight bytes are enough for these two tests, so a 10-byte block with a wrong magic raises
    // BadFormat, not Corrupt. Later fields are read only once the full header is known to be
    // there.
    if (UWire::GetU32(p) != kLayoutMagic) UError::ThrowAt(ErrCode::BadFormat, kTag, __LINE__);
    if (UWire::GetU16(p + 4) != 1) UError::ThrowAt(ErrCode::BadVersion, kTag, __LINE__);
    if (length < kLayoutHeaderSize || UWire::GetU32(p + 8) != kLayoutType) Corrupt(__LINE__);
    const u32 windowData = UWire::GetU32(p + 28);
    if (windowData < kLayoutMinWindowData || windowData > length) Corrupt(__LINE__);
    const u64 firstRecord = RoundUp4(u64(kLayoutHeaderSize) + windowData);
    if (firstRecord > length) Corrupt(__LINE__);
    // The title lies inside the window data, not only inside the resource.
    constexpr u32 kTitleAt = 91;
    if (kTitleAt + 1u > length) Corrupt(__LINE__);
    // The length byte at 91 is the last byte of the smallest window data (48 + 44 = 92). A title
    // of 10 characters ends at 102 and so needs window data of at least 54.
    const u64 titleEnd = u64(kTitleAt) + 1 + p[kTitleAt];
    if (titleEnd > length || titleEnd > u64(kLayoutHeaderSize) + windowData) Corrupt(__LINE__);
    CheckBindings(bindings, bindingCount, recordSize);

    // 2. Rect and title.
    UWire::Reader in(p + 12, 8, kTag);
    SRect content;
    content.left = in.I16();
    content.top = in.I16();
    content.right = in.I16();
    content.bottom = in.I16();
    SPString layoutTitle = {};
    layoutTitle.len = p[kTitleAt];
    UMemory::Copy(layoutTitle.text, p + kTitleAt + 1, layoutTitle.len);

    // 3. The window.
    WindowGuard guard = {NewWindow(recordSize, &content, UWire::GetU32(p + 48), reserved, title ? title : &layoutTitle)};
    SWindow* w = guard.window;
    SPlatformWindow* pw = w->platformWindow;

    // 4. Its settings.
    w->closeCommand = UWire::GetU32(p + 52);
    UWindow::SetExtraWord(pw, UWire::GetU32(p + 56));
    const u16 minW = UWire::GetU16(p + 60), minH = UWire::GetU16(p + 62);
    const u16 maxW = UWire::GetU16(p + 64), maxH = UWire::GetU16(p + 66);
    if (minW || minH || maxW || maxH) UWindow::SetSizeLimits(pw, minW, minH, maxW, maxH);
    const u8 kind = p[68];
    // Kind 0 is a colour given by the next three bytes, 2 leaves the background alone, and another
    // value is itself the theme colour number.
    if (kind == 0) UWindow::SetBackgroundColor(pw, UColor::Make(p[69], p[70], p[71], p[68]));
    else if (kind != 2) UWindow::SetBackgroundThemeColor(pw, kind);

    // 5. The one top-level record becomes the root.
    BuildRecord(AsHost(w), p + firstRecord, u32(length - firstRecord), extra, w, bindings, bindingCount, nullptr, 0);
    guard.window = nullptr;
    return w;
}

SView* BuildViewFromRecord(SView* parent, const void* record, u32 remaining, uptr extra, SWindow* window,
                           const SViewBinding* bindings, u32 bindingCount, u32* consumed) {
    if (window) CheckWindow(window);
    return BuildRecord(parent, static_cast<const u8*>(record), remaining, extra, window, bindings, bindingCount,
                       consumed, 0);
}

}  // namespace UView
