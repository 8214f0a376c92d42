#pragma once
// "TIKB", the check box, with a radio look (class flag 0x20). A click goes mixed -> unchecked ->
// checked and reports (code 3, word 7 the new value). Radio buttons are check boxes linked into a
// ring through their next-radio fields: clicking a member checks it, unchecks the others and
// reports word 7 = 0; clicking the checked one says nothing. Pressing and releasing repaint the
// box only. Class data: 14 reserved bytes, flags (0x1 radio look, 0x2 checked, 0x4 mixed), title.
#include "ui/view/classes/UTitledView.h"

struct SCheckBoxView {
    SView header;
    SPString* title;
    SFontDesc font;
    SView* nextRadio;              // the next member of its ring, or null
};

namespace UCheckBoxView {
constexpr u32 kCode = FourCC("TIKB");
const SViewClass* GetClass();
void GetBoxRect(SView* view, SRect* out);
}  // namespace UCheckBoxView

namespace UView {
void RegisterCheckBox();
// state 1 checked, 2 mixed, 0 neither; title copied, font taken over.
SView* NewCheckBox(SView* parent, const SRect* rect, u32 options, u32 command, const SPString* title, u32 state,
                   SFontDesc font);
// 2 mixed, 0 unchecked, anything else checked; invalidates the box when it changed. Any class but
// "TIKB" raises 0x10017.
bool SetCheckBoxState(SView* view, u32 state);
u32 GetCheckBoxState(SView* view);   // 0, 1 checked, 2 mixed
// Links the members into a ring in the given order (each names the next, the last the first).
void LinkRadioRing(SView* const* members, u32 count);
}  // namespace UView
