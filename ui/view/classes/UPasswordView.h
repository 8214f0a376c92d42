#pragma once
// "PASW", the password field: a password box (64 bytes at most, one dot per byte, a sunken well)
// that can take the focus. Every key down marks the view changed by the user (0x1000) and, with a
// command, sends (command, 3). Owners read and set the secret through the box. No class data: the
// box is made in InitFromData, so a layout record works as well as the creator.
#include "ui/view/UView.h"

struct SPasswordBox;

struct SPasswordView {
    SView header;
    SPasswordBox* box;             // owned; its bounds follow the view's
};

namespace UPasswordView {
constexpr u32 kCode = FourCC("PASW");
const SViewClass* GetClass();
SPasswordBox* BoxOf(SView* view);  // 0x10019 unless a live password field
}  // namespace UPasswordView

namespace UView {
void RegisterPasswordView();
SView* NewPasswordView(SView* parent, const SRect* rect, u32 options);
}  // namespace UView
