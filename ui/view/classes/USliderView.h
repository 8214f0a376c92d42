#pragma once
// "SLDR", the slider: a thumb dragged along a track. A press on the thumb keeps where it was
// grabbed; a press on the track jumps the value to the point. The value follows the pointer all
// the time, but the slider reports a change (code 3, word 6 the modifiers) only while state 0x1000
// is clear: it sets the bit with the message, and the owner clears it once it has read the value.
// Class flag 0x1 is set while the thumb is dragged, 0x20 selects the larger thumb.
// Class data: value, maximum, 3 reserved bytes, flags (0x1 larger thumb); at least 12 bytes, else
// the fields stay 0.
#include "ui/view/UView.h"

struct SSliderView {
    SView header;
    u32 value;
    u32 maximum;
    i32 grabOffset;                // where in the thumb it was grabbed, from mouse down to mouse up
};

namespace USliderView {
constexpr u32 kCode = FourCC("SLDR");
constexpr u32 kDataSize = 12;
constexpr u8 kDataLargeThumb = 0x1;
const SViewClass* GetClass();
}  // namespace USliderView

namespace UView {
void RegisterSlider();
SView* NewSlider(SView* parent, const SRect* rect, u32 options, u32 command, u32 value, u32 maximum);
}  // namespace UView
