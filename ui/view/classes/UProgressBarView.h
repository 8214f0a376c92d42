#pragma once
// "PRGS", the progress bar: a 64-bit value out of a 64-bit maximum, shown as a fill with its
// percentage. It takes no input. SetProgress repaints only the part that changed (the whole bar
// when the maximum changes). Class data: value, maximum (u64 each), 4 reserved bytes; at least
// 20 bytes, else both stay 0 until the owner sets them.
#include "ui/view/UView.h"

struct SProgressBarView {
    SView header;
    u64 value;
    u64 maximum;
};

namespace UProgressBarView {
constexpr u32 kCode = FourCC("PRGS");
constexpr u32 kDataSize = 20;
const SViewClass* GetClass();
}  // namespace UProgressBarView

namespace UView {
void RegisterProgressBar();
SView* NewProgressBar(SView* parent, const SRect* rect, u32 options);   // 0 of 1000
void SetProgress(SView* view, u64 value, u64 maximum);                   // "PRGS" only, else 0x10017
}  // namespace UView
