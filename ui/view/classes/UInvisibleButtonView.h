#pragma once
// "INVB", the invisible button: a click area that draws nothing. Options: 0x1 double-click mode
// (code 5 on a double click, single clicks ignored), 0x2 report entering (13), 0x4 leaving (14).
// Class data: options, 4 reserved bytes (at least 8 bytes, else no options).
#include "ui/view/UView.h"

constexpr u32 kInvisibleDoubleClick = 0x1;
constexpr u32 kInvisibleReportEnter = 0x2;
constexpr u32 kInvisibleReportLeave = 0x4;

struct SInvisibleButtonView {
    SView header;
    u32 options;
};

namespace UInvisibleButtonView {
constexpr u32 kCode = FourCC("INVB");
const SViewClass* GetClass();
}  // namespace UInvisibleButtonView

namespace UView {
void RegisterInvisibleButton();
SView* NewInvisibleButton(SView* parent, const SRect* rect, u32 options, u32 command, u32 buttonOptions);
}  // namespace UView
