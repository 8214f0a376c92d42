#pragma once
// Drag and drop between the program and the desktop. This platform delivers no drags: the queries
// raise 0x10004 and accepting or refusing a drop does nothing.
#include "core/Types.h"

struct SDrag;          // a drag passing over a window
struct SDragItems;     // what a view offers to drag out
struct SFileRef;

struct SDragText {
    const u8* text;
    u32 length;
};

namespace UDragDrop {
void StartDrag(const SDragItems* items);
SDragText GetDroppedText(SDrag* drag);
bool DragHasText(SDrag* drag);
SFileRef* GetDroppedFiles(SDrag* drag);    // the first dropped file; the caller disposes it
bool DragHasFiles(SDrag* drag);
void AcceptDrop(SDrag* drag);
void RefuseDrop(SDrag* drag);
}  // namespace UDragDrop
