#pragma once
// "HOLD": a place in a layout for a view the owner makes by code. It is built like any record
// and bound to an owner field by its id, but stays hidden whatever its record says; the owner
// takes its parent, bounds and anchors for its own view. Layouts only: there is no creator.
#include "ui/view/UView.h"

struct SPlaceholderView {
    SView header;
    u32 ownerWords[2];             // from the class data; 0 when the layout gives none
};

namespace UPlaceholderView {
constexpr u32 kCode = FourCC("HOLD");
const SViewClass* GetClass();
}  // namespace UPlaceholderView
