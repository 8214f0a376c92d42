#pragma once
// "ANIM", the base of frame animations: counts frames on a timer (500 ms unless the owner changes
// the interval) and repaints; a class derived from it draws the current frame. The timer is made
// with the view but started by the owner (UTimer::Start(view's timer, interval, 1)). The class is
// not among the standard registrations: its users register it.
#include "ui/view/UView.h"

struct STimer;

struct SAnimationView {
    SView header;
    void* frames;                  // owned (UMemory), freed with the view
    u32 frameCount;
    u32 frame;                     // the current one
    u32 interval;                  // ms
    STimer* timer;                 // owned
};

namespace UAnimationView {
constexpr u32 kCode = FourCC("ANIM");
constexpr u32 kInterval = 500;
const SViewClass* GetClass();
void Tick(void* view, STimer* timer);   // the timer's callback: the next frame, 0 after the last
}  // namespace UAnimationView

namespace UView {
void RegisterAnimationView();
SView* NewAnimationView(SView* parent, const SRect* rect, u32 options);
}  // namespace UView
