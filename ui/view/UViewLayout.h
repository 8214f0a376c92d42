#pragma once
// The reader of "VWIN" window layouts: the window's rect, style, size limits, background, close
// command and title, and a tree of view records, each naming its class by code with its bounds,
// id, command, flags, anchors and class data. The reader builds the window object and every view
// and stores the views the owner asks for into the owner's record through a binding table.
// Layouts are our own data (resources/, compiled by tools/), but the reader checks every length.
#include "ui/view/UViewWindow.h"

// One binding: the view of this id is stored as a pointer at this byte offset of the owner's
// record, an offsetof of one of the owner's fields after the SWindow header.
struct SViewBinding {
    u32 viewId;
    u32 offset;
};

namespace UView {
constexpr u32 kLayoutMagic = FourCC("%QAA");
constexpr u32 kLayoutType = FourCC("VWIN");
constexpr u32 kLayoutHeaderSize = 48;
constexpr u32 kLayoutMinWindowData = 44;
constexpr u32 kViewRecordSize = 40;
constexpr u32 kLayoutMaxDepth = 16;   // nesting past this is refused as corrupt

// Fetches the "VWIN" resource (missing: 0x10011) and builds it with a null extra argument.
SWindow* NewWindowFromResource(u32 recordSize, u32 layoutId, const SViewBinding* bindings, u32 bindingCount,
                               u32 reserved, const SPString* title);
// A failure leaves nothing behind. A binding inside the SWindow header, past the record or not
// pointer-aligned raises 0x10002 before anything is built; a given title replaces the layout's.
SWindow* BuildWindowFromLayout(u32 recordSize, const void* data, u32 length, uptr extra,
                               const SViewBinding* bindings, u32 bindingCount, u32 reserved, const SPString* title);
// Builds one record with its children under parent (a live host, or null); consumed gets the
// bytes used. window (or null) receives the bindings.
SView* BuildViewFromRecord(SView* parent, const void* record, u32 remaining, uptr extra, SWindow* window,
                           const SViewBinding* bindings, u32 bindingCount, u32* consumed);
}  // namespace UView
